// The data library's crash reporter, start-up controller, per-user paths and profile catalogue.

#include "VmData/DataStartup.h"
#include "VmData/RegPaths.h"
#include "VmData/SectDB.h"
#include "VmData/VmSentry.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

namespace
{

// Two separate reporters are used, so the refused start of the first and the accepted start of the
// second are each asked of a fresh object. An empty address is reported by the return value and
// must not throw.
TEST(VmSentry, EmptyAddressLeavesReportingOff)
{
    Kavro::VmSentry off;
    EXPECT_FALSE(off.InitSentry(L"", false));
    EXPECT_FALSE(off.IsInitialised());
    Kavro::VmSentry on;
    EXPECT_TRUE(
        on.InitSentry(L"https://0123456789abcdef0123456789abcdef@crash.example.com/1", false));
}

TEST(VmSentry, BreadcrumbRingStaysBoundedAndKeepsTheNewest)
{
    // The breadcrumbs are reached through static calls and outlive a test, so they are cleared
    // first; otherwise crumbs left by earlier code would upset the exact size of 1 below.
    Kavro::VmSentry::ClearBreadcrumbs();
    Kavro::VmSentry::CreateBreadcrumb("feature_used", "first");
    ASSERT_EQ(Kavro::VmSentry::Breadcrumbs().size(), 1u);
    EXPECT_EQ(Kavro::VmSentry::Breadcrumbs()[0].category, "feature_used");
    EXPECT_EQ(Kavro::VmSentry::Breadcrumbs()[0].name, "first");

    // Several times the capacity and a remainder, so the ring wraps more than once and does not
    // stop on a multiple of its size. With a capacity of 100, 305 crumbs would be added here and
    // f205 to f304 would have to remain, oldest at the front.
    const std::size_t total = Kavro::VmSentry::kBreadcrumbCapacity * 3 + 5;
    for (std::size_t i = 0; i < total; ++i)
        Kavro::VmSentry::CreateBreadcrumb("feature_used", "f" + std::to_string(i));
    const auto crumbs = Kavro::VmSentry::Breadcrumbs();
    ASSERT_EQ(crumbs.size(), Kavro::VmSentry::kBreadcrumbCapacity);
    EXPECT_EQ(crumbs.back().name, "f" + std::to_string(total - 1));
    EXPECT_EQ(crumbs.front().name,
              "f" + std::to_string(total - Kavro::VmSentry::kBreadcrumbCapacity));
    Kavro::VmSentry::ClearBreadcrumbs();
}

TEST(DataStartupController, CountsUsersAndKeepsTheUtilityLibraryUp)
{
    // Other holders may already be alive in the process, so the counts are compared with these
    // starting values and not with zero.
    const unsigned data = Kavro::VmData::CStartupController::UseCount();
    const unsigned utility = Kavro::VmUtil::CStartupController::UseCount();
    {
        Kavro::VmData::CStartupController controller(L"Pellix", nullptr);
        EXPECT_EQ(controller.Name(), L"Pellix");
        // A copy must count as a user of its own in both libraries, hence the rise by 2. If
        // copying did not count, destroying both objects would take off more than was added.
        const Kavro::VmData::CStartupController copy(controller);
        EXPECT_EQ(Kavro::VmData::CStartupController::UseCount(), data + 2);
        EXPECT_EQ(Kavro::VmUtil::CStartupController::UseCount(), utility + 2);
    }
    EXPECT_EQ(Kavro::VmData::CStartupController::UseCount(), data);
    EXPECT_EQ(Kavro::VmUtil::CStartupController::UseCount(), utility);
}

TEST(RegPaths, PerUserFoldersUnderTheXdgFolders)
{
    // mkdtemp writes the folder's final name over the six X characters, so the string must be
    // writable and root can only be taken from it after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "px-regpaths-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    // The value is copied because setenv may invalidate the pointer getenv returned. Afterwards
    // the pointer is only compared with null, which tells an unset variable from an empty one.
    const char* old = ::getenv("XDG_DATA_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);

    // The folder does not exist under the new root, so the stat below shows that asking for the
    // path also creates it, parents included. A folder path ends in a slash; the file path of
    // index 4 does not.
    const std::wstring output = Kavro::CRegPaths::GetPath(3);
    EXPECT_EQ(output, (root / "data" / "Kavro" / "Pellix" / "Output").wstring() + L"/");
    struct stat info
    {
    };
    ASSERT_EQ(::stat((root / "data" / "Kavro" / "Pellix" / "Output").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner has full access, and
    // group and others have none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Kavro::CRegPaths::GetPath(4),
              (root / "data" / "Kavro" / "Pellix" / "Sections.db").wstring());
    EXPECT_TRUE(Kavro::CRegPaths::GetPath(99).empty());
    EXPECT_TRUE(Kavro::CRegPaths::GetPath(-1).empty());

    // The environment belongs to the whole process, so later tests would otherwise look in the
    // folder removed below. A variable that was unset is unset again, not set to an empty text.
    if (old != nullptr)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(root);
}

TEST(SectDB, CatalogueInMetres)
{
    // The document only lends its allocator. It is declared first so that it outlives the value
    // whose memory it holds.
    rapidjson::Document document;
    const rapidjson::Value catalogues = Kavro::CSectDB::toJson(document.GetAllocator());
    ASSERT_TRUE(catalogues.IsArray());
    // One set serves every catalogue, so a name repeated in another catalogue is caught as well as
    // one repeated within its own.
    std::set<std::string> names;
    bool foundIpe200 = false;
    for (const auto& catalogue : catalogues.GetArray())
    {
        ASSERT_TRUE(catalogue["profiles"].IsArray());
        for (const auto& profile : catalogue["profiles"].GetArray())
        {
            const std::string name = profile["name"].GetString();
            SCOPED_TRACE(name);
            EXPECT_TRUE(names.insert(name).second) << "duplicate profile";
            const double h = profile["h"].GetDouble();
            const double b = profile["b"].GetDouble();
            const double tw = profile["tw"].GetDouble();
            const double tf = profile["tf"].GetDouble();
            // Metres, and a shape that closes: the web fits inside the flange, the flanges
            // inside the depth.
            EXPECT_GT(h, 0.05);
            EXPECT_LT(h, 1.0);
            EXPECT_LT(tw, b);
            EXPECT_LT(2.0 * tf, h);
            // The ranges above would let a wrong table row or a swapped pair of dimensions
            // through; one profile with known dimensions, 200 mm read as 0.200, pins both the unit
            // and the members.
            if (name == "IPE 200")
            {
                foundIpe200 = true;
                EXPECT_DOUBLE_EQ(h, 0.200);
                EXPECT_DOUBLE_EQ(b, 0.100);
                EXPECT_DOUBLE_EQ(tw, 0.0056);
                EXPECT_DOUBLE_EQ(tf, 0.0085);
            }
        }
    }
    // Without this flag a catalogue lacking the profile would skip the exact checks and still
    // pass.
    EXPECT_TRUE(foundIpe200);
}

} // namespace
