// A file a user names to be read whole, whatever the path is: each kind of path that is not a
// readable regular file within the size is named with the path and what it is, before a byte is
// read and without waiting on a pipe.

#include "VmUtil/UserFile.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Gives each test an empty folder of its own. The process id in its name keeps test processes that
// run side by side apart, and SetUp first removes what an earlier run with the same id may have
// left.
class UserFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("pellix-user-file-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    /// The message of `ReadUserFile`, or "read: <bytes>" when it reads.
    static std::string Read(const fs::path& path, std::uintmax_t maxBytes)
    {
        // Turning the exception into its message lets one string comparison cover success and
        // failure. An exception that is not a runtime_error passes through and fails the test.
        try
        {
            return "read: " + Kavro::ReadUserFile(path, "a project file", maxBytes);
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
    }

    fs::path folder;
};

TEST_F(UserFile, EachKindOfPathIsNamedWithWhatItIs)
{
    const fs::path file = folder / "ten.pxs";
    // The temporary stream closes at the end of the statement, so all ten bytes are on disk before
    // the size is looked at.
    std::ofstream(file, std::ios::binary) << "0123456789";
    const fs::path pipe = folder / "pipe.pxs";
    // Nobody opens the pipe for writing, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path link = folder / "link.pxs";
    fs::create_symlink(file, link);
    const fs::path dangling = folder / "dangling.pxs";
    fs::create_symlink(folder / "nowhere", dangling);
    const fs::path socketPath = folder / "socket.pxs";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    // The address was zeroed above, so copying at most one byte less than the array holds leaves a
    // terminating NUL.
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding is what creates the socket file; nothing has to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const std::string f = "The file ";
    // The size limit is inclusive: ten bytes pass at 10 and fail at 9. Links are followed, but the
    // message names the path as it was given, so the dangling link is reported under its own name
    // and not its target's. A path that runs through a regular file has its own wording, apart
    // from a plain missing file.
    const struct
    {
        const char* name;
        fs::path path;
        std::uintmax_t maxBytes;
        std::string says;
    } cases[] = {
        {"a regular file", file, 10, "read: 0123456789"},
        {"a link to one", link, 10, "read: 0123456789"},
        {"a file one byte beyond the size", file, 9,
         f + file.string() +
             " is too large to be a project file: it holds 10 bytes, a project file at most 9."},
        {"a folder", folder, 10,
         "The path " + folder.string() + " is a folder, not a project file."},
        {"a device that never ends", "/dev/zero", 1u << 30,
         f + "/dev/zero is a device, not a project file: only a regular file can be read."},
        {"a pipe nothing writes to", pipe, 10,
         f + pipe.string() + " is a pipe, not a project file: only a regular file can be read."},
        {"a socket", socketPath, 10,
         f + socketPath.string() +
             " is a socket, not a project file: only a regular file can be read."},
        {"nothing", folder / "missing.pxs", 10,
         f + (folder / "missing.pxs").string() + " does not exist."},
        {"a link to nothing", dangling, 10, f + dangling.string() + " does not exist."},
        {"a path through a file", file / "x.pxs", 10,
         f + (file / "x.pxs").string() + " does not exist: a part of its path is no folder."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.path, c.maxBytes), c.says);
        // The check alone says the same, and nothing for a file that may be read.
        const std::string problem = Kavro::UserFileProblem(c.path, "a project file", c.maxBytes);
        // rfind with position 0 can match only at the start, so it tests for the prefix: "read:
        // 0123456789" expects an empty problem, while any other text is expected unchanged.
        EXPECT_EQ(problem, c.says.rfind("read: ", 0) == 0 ? std::string() : c.says);
    }
    ::close(sock);
}

TEST_F(UserFile, AFileOfNoBytesAndOneAtTheSizeAreRead)
{
    const fs::path empty = folder / "empty.pxs";
    std::ofstream(empty, std::ios::binary).flush();
    // Zero bytes do not exceed a limit of zero, so the empty file is read and only the prefix
    // remains.
    EXPECT_EQ(Read(empty, 0), "read: ");
    const fs::path big = folder / "big.pxs";
    // The text is long enough that a reader returning only a first small block would be noticed.
    const std::string text(200000, 'x');
    std::ofstream(big, std::ios::binary) << text;
    EXPECT_EQ(Read(big, text.size()), "read: " + text);
}

TEST_F(UserFile, AFileThatCannotBeReadSaysWhy)
{
    // Root is not bound by permission bits, so the read would succeed and there would be no
    // message to check.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const fs::path locked = folder / "locked.pxs";
    std::ofstream(locked, std::ios::binary) << "{}";
    // The permissions go only after the content is written, since opening the file would fail
    // afterwards. TearDown can still delete it, because deletion depends on the folder's
    // permissions.
    fs::permissions(locked, fs::perms::none);
    // Two bytes are well under the limit of 10, so the size cannot be the reason given.
    EXPECT_EQ(Read(locked, 10),
              "The file " + locked.string() + " cannot be read: Permission denied.");
}

} // namespace
