/*
 * Checks which application.avf is taken for a module and what is read from it: product name,
 * version label, release type and installation type. The fixture makes a temporary tree with a bin
 * folder and a module path inside it; a test writes the file with WriteAvf, builds a
 * CIdentification from that path and compares the getters. Recorded assertions outlast one
 * identification, so tests that look at them drop the old ones first. The last test works on the
 * shared identification, which is released before, during and after use so that it neither sees
 * nor leaves a stale one.
 */
#include "support/InstallationIdentification.h"
#include "support/Maintenance.h"

#include "SupportTestSupport.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Dunmere::Installation
{
namespace
{

using Dunmere::SupportTest::W;
namespace fs = std::filesystem;
using Kavro::to_wstring;

// An "application.avf" with the given strings; a null text leaves the value out.
void WriteAvf(const fs::path& file, const char* productName, const char* specialBuild,
              const char* privateBuild, const char* productVersion = "3.2.0.17")
{
    // The texts are pasted in unescaped, so an argument must not hold a quote or a backslash.
    std::string strings = std::string("\"ProductName\": \"") + productName +
                          "\", \"ProductVersion\": \"" + productVersion + "\"";
    // Null and "" differ here: null omits the key, "" writes it with an empty text. The release
    // type cases use both.
    if (specialBuild != nullptr)
        strings += std::string(", \"SpecialBuild\": \"") + specialBuild + "\"";
    if (privateBuild != nullptr)
        strings += std::string(", \"PrivateBuild\": \"") + privateBuild + "\"";
    std::ofstream(file) << "{ \"format\": \"Kavro version block\", \"version\": 1,\n"
                        << "  \"fileVersion\": \"7.6.5.4\", \"productVersion\": \""
                        << productVersion << "\",\n"
                        << "  \"translations\": [ { \"translation\": \"040904B0\", \"strings\": { "
                        << strings << " } } ] }\n";
}

// Nothing is created at bin/pellix: the tests need the module's path, not a file there.
class Identification : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a
        // modifiable string.
        std::string pattern = (fs::temp_directory_path() / "pxident-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directory(m_root / "bin");
        m_module = W(m_root / "bin" / "pellix");
    }
    void TearDown() override
    {
        // With an error code a failed removal is ignored instead of throwing out of TearDown.
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    fs::path m_root;
    std::wstring m_module;
};

TEST_F(Identification, TheFileBesideTheModuleWinsOverTheOneAbove)
{
    // At first the only file is the one above bin. It stays when the second is written, so the
    // later checks run with both present.
    WriteAvf(m_root / "application.avf", "Above", "Release", "ext");
    {
        const CIdentification above(m_module.c_str());
        ASSERT_TRUE(above.isValid());
        EXPECT_EQ(above.GetAvfPath(), W(m_root / "application.avf"));
        EXPECT_EQ(above.GetProductName(), L"Above");
    }
    WriteAvf(m_root / "bin" / "application.avf", "Beside", "Beta", "int");
    const CIdentification beside(m_module.c_str());
    ASSERT_TRUE(beside.isValid());
    EXPECT_EQ(beside.GetModulePath(), m_module);
    EXPECT_EQ(beside.GetAvfPath(), W(m_root / "bin" / "application.avf"));
    EXPECT_EQ(beside.GetProductName(), L"Beside");
    EXPECT_EQ(beside.GetVersionLabel(), L"3.2");
    EXPECT_EQ(beside.GetReleaseType(), 3);
    EXPECT_EQ(beside.GetInstallationType(), 1);
}

TEST_F(Identification, ReleaseTypesMatchTheTextExactly)
{
    struct Case
    {
        const char* text;
        int type;
        bool development;
    };
    // The near misses (other case, trailing space), the empty text and the missing value must come
    // out as type 0.
    const Case cases[] = {
        {"Development", 1, true},        {"Alpha", 2, false},   {"Beta", 3, false},
        {"Release Candidate", 4, false}, {"Release", 5, false}, {"release ", 0, false},
        {"Release ", 0, false},          {"RELEASE", 0, false}, {"development", 0, false},
        {"DEVELOPMENT", 0, false},       {"", 0, false},        {nullptr, 0, false},
    };
    EnableAssertions();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(none)");
        WriteAvf(m_root / "bin" / "application.avf", "P", c.text, "int");
        // Drops reports from earlier rows, so that the count below covers this row alone.
        TakeRecordedAssertions();
        const CIdentification identification(m_module.c_str());
        ASSERT_TRUE(identification.isValid());
        // Two getters ask about the release type, yet an unknown text must give one report in
        // total, not two.
        EXPECT_EQ(identification.GetReleaseType(), c.type);
        EXPECT_EQ(identification.IsDevelopmentRelease(), c.development);
        // An unknown text is reported when asked about.
        EXPECT_EQ(TakeRecordedAssertions().size(), c.type == 0 ? 1u : 0u);
    }
}

TEST_F(Identification, InstallationTypesMatchTheTextExactly)
{
    struct Case
    {
        const char* text;
        int type;
        bool internal;
    };
    // "site" and "tolvex" are two texts for the same type, 3.
    const Case cases[] = {
        {"int", 1, true},  {"ext", 2, false},  {"site", 3, false},  {"tolvex", 3, false},
        {"Int", 0, false}, {"int ", 0, false}, {nullptr, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(none)");
        WriteAvf(m_root / "bin" / "application.avf", "P", "Release", c.text);
        const CIdentification identification(m_module.c_str());
        ASSERT_TRUE(identification.isValid());
        EXPECT_EQ(identification.GetInstallationType(), c.type);
        EXPECT_EQ(identification.IsInternalInstallation(), c.internal);
    }
}

TEST_F(Identification, MissingOrUnreadableFileGivesAnInvalidIdentification)
{
    EnableAssertions();
    // First without a file, then with one that cannot be parsed.
    for (const bool present : {false, true})
    {
        SCOPED_TRACE(present);
        if (present)
            std::ofstream(m_root / "application.avf") << "{ not a version block";
        TakeRecordedAssertions();
        const CIdentification identification(m_module.c_str());
        EXPECT_FALSE(identification.isValid());
        // A file that is found but not parsed still has its path kept, which tells the two
        // failures apart.
        EXPECT_EQ(identification.GetAvfPath(), present ? W(m_root / "application.avf") : L"");
        EXPECT_FALSE(identification.IsDevelopmentRelease());
        EXPECT_FALSE(identification.IsInternalInstallation());
        EXPECT_EQ(identification.GetProductName(), L"");
        EXPECT_EQ(identification.GetVersionLabel(), L"");
        EXPECT_EQ(identification.GetReleaseType(), 0);
        EXPECT_EQ(identification.GetInstallationType(), 0);
        // The getters may leave several reports; one naming isValid() is enough.
        bool reportedInvalid = false;
        for (const auto& report : TakeRecordedAssertions())
            reportedInvalid = reportedInvalid || report.expression == L"isValid()";
        EXPECT_TRUE(reportedInvalid);
    }
}

// The test program may or may not have an application.avf near it, so validity is compared between
// the two objects and not expected to have a given value.
TEST(IdentificationOfTheRunningModule, NullAndEmptyMeanTheRunningModule)
{
    const CIdentification fromNull(nullptr);
    const CIdentification fromEmpty(L"");
    EXPECT_EQ(fromNull.GetModulePath(), GetRunningModulePath());
    EXPECT_EQ(fromEmpty.GetModulePath(), GetRunningModulePath());
    EXPECT_EQ(fromNull.GetAvfPath(), fromEmpty.GetAvfPath());
    EXPECT_EQ(fromNull.isValid(), fromEmpty.isValid());
}

TEST_F(Identification, SharedIdentificationIsMadeOnceForAllThreads)
{
    WriteAvf(m_root / "bin" / "application.avf", "Shared", "Release", "ext");
    // An identification left by an earlier caller would be handed to the threads instead of a new
    // one.
    ReleaseModuleIdentification();
    constexpr int kThreads = 8;
    // Sized in advance, so the threads write to separate elements and need no lock; the joins
    // below come before the first read.
    std::vector<std::shared_ptr<CIdentification>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, i, this]
                             { seen[i] = GetModuleIdentification(m_module.c_str()); });
    for (auto& thread : threads)
        thread.join();
    // Compares addresses, since separate objects with equal contents would mean it was made more
    // than once.
    for (const auto& identification : seen)
        EXPECT_EQ(identification.get(), seen[0].get());
    EXPECT_EQ(seen[0]->GetModulePath(), m_module);
    // Later calls return the same object whatever module they name.
    EXPECT_EQ(GetModuleIdentification(L"/elsewhere/x").get(), seen[0].get());
    EXPECT_EQ(GetIdentifiedProductName(), L"Shared");

    // The pointers in seen still hold the old object, so its address cannot be reused and the
    // inequality below is a real check for a new object.
    ReleaseModuleIdentification();
    fs::remove(m_root / "bin" / "application.avf");
    EXPECT_EQ(GetIdentifiedProductName(m_module.c_str()), L"");
    EXPECT_NE(GetModuleIdentification().get(), seen[0].get());
    // Leaves no shared identification behind for later tests.
    ReleaseModuleIdentification();
}

} // namespace
} // namespace Dunmere::Installation
