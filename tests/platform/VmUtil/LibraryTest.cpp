/*
 * Checks how the folder of the calling code is found and how startup controllers share one
 * initialisation. The hooks record their calls in globals, so the tests can compare the exact
 * sequence. The use count and the hooks are static and outlive each test, so the fixture demands a
 * count of zero, installs its hooks, and removes them afterwards.
 */
#include "VmUtil/Library.h"
#include "VmUtil/StartupController.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Kavro
{
namespace
{

TEST(Library, DirectoryOfTheCallerIsTheTestProgramsFolder)
{
    // Code of this test program calls it, so the answer is the program's folder, not the
    // folder of the utility library.
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(Utils::getLibraryDirectoryPath(), program.parent_path());
    EXPECT_EQ(Utils::getLibraryDirectory(), program.parent_path().wstring());
    EXPECT_THROW(Utils::LibraryDirectoryOf(nullptr), std::runtime_error);
}

std::vector<std::string> g_calls;
std::wstring g_name;

void Initialise(const std::wstring& name, void*)
{
    g_calls.push_back("init");
    g_name = name;
}
void Uninitialise() noexcept
{
    g_calls.push_back("uninit");
}
// Stands in for a failing start; it records nothing.
void Refuse(const std::wstring&, void*)
{
    throw std::runtime_error("refused");
}

class StartupControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running on a count left over from
        // elsewhere.
        ASSERT_EQ(VmUtil::CStartupController::UseCount(), 0u);
        g_calls.clear();
        VmUtil::CStartupController::SetHooks(&Initialise, &Uninitialise);
    }
    void TearDown() override { VmUtil::CStartupController::SetHooks(nullptr, nullptr); }
};

TEST_F(StartupControllerTest, FirstUseInitialisesAndLastReleaseUninitialises)
{
    int module = 0;
    {
        VmUtil::CStartupController first(L"Pellix", &module);
        EXPECT_EQ(g_name, L"Pellix");
        {
            VmUtil::CStartupController second(L"Other", nullptr);
            const VmUtil::CStartupController copy(second);
            // The copy counts as a user of its own, next to first and second.
            EXPECT_EQ(VmUtil::CStartupController::UseCount(), 3u);
            EXPECT_EQ(copy.Module(), nullptr);
        }
        // The count fell from 3 to 1, so nothing may be uninitialised yet.
        EXPECT_EQ(g_calls, std::vector<std::string>{"init"});
        EXPECT_EQ(first.Module(), &module);
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init", "uninit"}));
    // A new first user initialises again.
    {
        VmUtil::CStartupController again(nullptr, nullptr);
        // A null name is accepted and reads back as an empty string.
        EXPECT_EQ(again.Name(), L"");
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init", "uninit", "init", "uninit"}));
}

TEST_F(StartupControllerTest, CopyKeepsTheLibraryUntilBothAreGone)
{
    // Allocated with new so that the original can be destroyed before its copy.
    auto* original = new VmUtil::CStartupController(L"Pellix", nullptr);
    const VmUtil::CStartupController copy(*original);
    delete original;
    EXPECT_EQ(g_calls, std::vector<std::string>{"init"});
    EXPECT_EQ(VmUtil::CStartupController::UseCount(), 1u);
}

TEST_F(StartupControllerTest, FailedInitialisationLeavesNoUser)
{
    VmUtil::CStartupController::SetHooks(&Refuse, &Uninitialise);
    EXPECT_THROW(VmUtil::CStartupController(L"Pellix", nullptr), std::runtime_error);
    // No destructor runs for an object whose constructor throws, so the constructor itself must
    // leave the count at zero.
    EXPECT_EQ(VmUtil::CStartupController::UseCount(), 0u);
    // An empty list shows that Uninitialise was not called for a start that never succeeded.
    EXPECT_TRUE(g_calls.empty());
}

} // namespace
} // namespace Kavro
