/*
 * Checks how the platform library finds folders, program paths and the user's name on Linux. Most
 * tests build a `FakeEnvironment` with just the variables of their case and then ask the library,
 * so the results do not hang on the account running them. The state folder tests go further and
 * look at what the call leaves on disk, inside a `TempFolder`: its place, its permissions, and the
 * refusal of anything that is not a real folder.
 */
#include "win32/Folders.h"
#include "TestSupport.h"
#include "win32/Environment.h"
#include "win32/Module.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

namespace Kavro::Win32
{
namespace
{

using Testing::FakeEnvironment;
using Testing::TempFolder;

TEST(Folders, SpecialFoldersFollowTheXdgVariables)
{
    const std::map<std::string, std::string> set = {{"HOME", "/home/ann"},
                                                    {"XDG_CONFIG_HOME", "/cfg"},
                                                    {"XDG_DATA_HOME", "/data"},
                                                    {"XDG_DOCUMENTS_DIR", "/docs"}};
    const std::map<std::string, std::string> unset = {{"HOME", "/home/ann"}};
    // One value without a leading slash, one empty, and one starting with a dot. Each must count
    // as not set, which is why this map is checked against `whenUnset`.
    const std::map<std::string, std::string> relative = {{"HOME", "/home/ann"},
                                                         {"XDG_CONFIG_HOME", "cfg"},
                                                         {"XDG_DATA_HOME", ""},
                                                         {"XDG_DOCUMENTS_DIR", "./docs"}};
    // The user's own folders differ between the two columns; the system-wide ones are the same in
    // both, since the variables must not move them. The two bare numbers at the end stand for
    // kinds that give an empty path.
    const struct
    {
        int kind;
        const char* whenSet;
        const char* whenUnset;
    } table[] = {
        {CSIDL_PERSONAL, "/docs", "/home/ann/Documents"},
        {CSIDL_APPDATA, "/cfg", "/home/ann/.config"},
        {CSIDL_LOCAL_APPDATA, "/data", "/home/ann/.local/share"},
        {CSIDL_COMMON_APPDATA, "/var/lib", "/var/lib"},
        {CSIDL_WINDOWS, "/usr", "/usr"},
        {CSIDL_SYSTEM, "/usr/lib", "/usr/lib"},
        {CSIDL_PROGRAM_FILES, "/opt", "/opt"},
        {CSIDL_PROGRAM_FILES_COMMON, "/usr/share", "/usr/share"},
        {CSIDL_PROGRAM_FILES_COMMONX86, "/usr/share", "/usr/share"},
        {0x0000, "", ""},
        {0x0028, "", ""},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.kind);
        {
            // Each environment lives in its own block, so one is gone before the next is made.
            FakeEnvironment environment(set);
            EXPECT_EQ(GetSpecialFolder(row.kind), row.whenSet);
        }
        {
            FakeEnvironment environment(unset);
            EXPECT_EQ(GetSpecialFolder(row.kind), row.whenUnset);
        }
        {
            // Relative or empty XDG values are not paths the XDG rules accept.
            FakeEnvironment environment(relative);
            EXPECT_EQ(GetSpecialFolder(row.kind), row.whenUnset);
        }
    }
}

TEST(Folders, ProgramAndLibraryPaths)
{
    // On Linux this link leads to the running executable, and `canonical` resolves it to the real
    // path.
    EXPECT_EQ(GetProgramPath(), std::filesystem::canonical("/proc/self/exe"));
    // Code of this program, and code of the platform library.
    static const int marker = 0;
    // The address of a variable is enough to find the file it was loaded from; this one belongs to
    // the test program.
    EXPECT_EQ(GetModulePath(&marker), std::filesystem::canonical("/proc/self/exe"));
    const auto library = GetModulePath(reinterpret_cast<const void*>(&GetSpecialFolder));
    // `rfind` from position 0 is a test of the beginning only, so a version after ".so" is
    // accepted.
    EXPECT_EQ(library.filename().string().rfind("libwin32.so", 0), 0u) << library;
    EXPECT_TRUE(GetModulePath(nullptr).empty());
    // The program's instance handle names the program, not the library that holds it.
    EXPECT_EQ(GetModulePath(GetModuleHandleW(nullptr)),
              std::filesystem::canonical("/proc/self/exe"));
}

TEST(Folders, UserNameAndHome)
{
    {
        // With both set, USERNAME wins; USER counts only when it is alone, as in the next block.
        FakeEnvironment environment({{"USERNAME", "ann"}, {"USER", "bob"}});
        EXPECT_EQ(GetUserName(), "ann");
    }
    {
        FakeEnvironment environment(std::map<std::string, std::string>{{"USER", "bob"}});
        EXPECT_EQ(GetUserName(), "bob");
    }
    {
        // Without either, the account's own name.
        FakeEnvironment environment(std::map<std::string, std::string>{});
        EXPECT_FALSE(GetUserName().empty());
        // HOME is missing here too, yet a home folder must still be found.
        EXPECT_FALSE(GetHomeFolder().empty());
    }
}

TEST(Folders, StateFolderIsCreatedPrivate)
{
    TempFolder folder;
    FakeEnvironment environment(
        std::map<std::string, std::string>{{"XDG_STATE_HOME", (folder.path() / "state").string()}});
    // Only the temporary folder exists so far; the call has to create "state" and "Kavro" within
    // it.
    std::error_code error;
    const auto state = GetUserStateFolder(error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(state, folder.path() / "state" / "Kavro");
    // The word `struct` is needed because a function of the same name hides the type; the empty
    // braces zero it.
    struct stat status
    {
    };
    ASSERT_EQ(::stat(state.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may do everything,
    // others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The parent was made by the same call and must be just as private.
    ASSERT_EQ(::stat(state.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Others' access to an existing folder is taken away.
    ASSERT_EQ(::chmod(state.c_str(), 0755), 0);
    // A second call accepts the folder it finds and returns the same path.
    EXPECT_EQ(GetUserStateFolder(error), state);
    ASSERT_EQ(::stat(state.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(Folders, SymlinkedOrNonFolderStateIsRefused)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.path() / "elsewhere");
    std::filesystem::create_directories(folder.path() / "linked");
    // The link leads to a proper folder, so only a check of the link itself, not of its target,
    // can refuse it.
    std::filesystem::create_directory_symlink(folder.path() / "elsewhere",
                                              folder.path() / "linked" / "Kavro");
    std::filesystem::create_directories(folder.path() / "file");
    Testing::WriteFile(folder.path() / "file" / "Kavro", "not a folder");
    for (const char* state : {"linked", "file"})
    {
        SCOPED_TRACE(state);
        FakeEnvironment environment(std::map<std::string, std::string>{
            {"XDG_STATE_HOME", (folder.path() / state).string()}});
        // A new error object in each round, so the failure of the first cannot stand in for the
        // second.
        std::error_code error;
        EXPECT_TRUE(GetUserStateFolder(error).empty());
        EXPECT_TRUE(error);
    }
}

TEST(Folders, StateFolderDefaultsUnderHome)
{
    TempFolder folder;
    // The relative "rel" is ignored, so the path falls back to ".local/state" below HOME. None of
    // those levels exists yet, and the call must succeed all the same.
    FakeEnvironment environment({{"HOME", folder.path().string()}, {"XDG_STATE_HOME", "rel"}});
    std::error_code error;
    EXPECT_EQ(GetUserStateFolder(error), folder.path() / ".local" / "state" / "Kavro");
    EXPECT_FALSE(error);
}

} // namespace
} // namespace Kavro::Win32
