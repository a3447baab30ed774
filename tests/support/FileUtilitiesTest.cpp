/*
 * Checks path splitting, file and folder queries, folder creation, wildcard search and the UTF-16
 * text file writer. Path splitting works on text alone, while tests that create files use a
 * temporary folder that the fixture makes and removes around each of them. Written text files are
 * read back as raw bytes, so that the byte-order mark and line ends count too. Failures show as
 * false, as an empty result or, from the writer, as a CFileException.
 */
#include "support/FileUtilities.h"
#include "support/Maintenance.h"

#include "SupportTestSupport.h"
#include "VmUtil/StringConv.h"
#include "win32/Folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

using Dunmere::SupportTest::W;
namespace fs = std::filesystem;
using Kavro::to_wstring;

class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pxfiles-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        // Owner rights come back first, because entries in a folder without write permission
        // cannot be removed. Tests without such a folder just leave an error in `error`, which is
        // ignored.
        fs::permissions(m_root / "locked", fs::perms::owner_all, error);
        fs::remove_all(m_root, error);
    }
    fs::path m_root;
};

std::vector<unsigned char> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives little-endian UTF-16 without a mark: u"A" becomes 41 00. Surrogate pairs are already two
// units in the input, so they need no special step.
std::vector<unsigned char> Utf16(const char16_t* text)
{
    std::vector<unsigned char> bytes;
    for (; *text != 0; ++text)
    {
        bytes.push_back(static_cast<unsigned char>(*text & 0xFF));
        bytes.push_back(static_cast<unsigned char>(*text >> 8));
    }
    return bytes;
}

TEST(PathTexts, SplitAsTheRunTimeSplitsPaths)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* parent;
        const wchar_t* title;
        const wchar_t* nameWithoutExe;
    };
    // A dot starts an extension only in the last part, so /a.d/readme keeps the title readme. The
    // parent is taken from GetFolder's result, which ends in a separator here unless it is empty:
    // /a/b/ gives /a/, and the root stays its own parent.
    const Case cases[] = {
        {L"/a/b.txt", L"/a/", L"/", L"b", L"b.txt"},
        {L"b.txt", L"", L"", L"b", L"b.txt"},
        {L"/a/b/", L"/a/b/", L"/a/", L"", L""},
        {L"/a.d/b.e/x.exe", L"/a.d/b.e/", L"/a.d/", L"x", L"x"},
        {L"/a.d/readme", L"/a.d/", L"/", L"readme", L"readme"},
        {L"/", L"/", L"/", L"", L""},
        {L"/top", L"/", L"/", L"top", L"top"},
        {L"", L"", L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << Kavro::to_string(c.path));
        EXPECT_EQ(GetFolder(c.path), c.folder);
        EXPECT_EQ(GetParentFolder(GetFolder(c.path)), c.parent);
        EXPECT_EQ(GetFileTitle(c.path), c.title);
        EXPECT_EQ(GetFileNameWithExtension(c.path, L".exe"), c.nameWithoutExe);
        EXPECT_EQ(GetDriveLetter(c.path), 0);
    }
    // The extension to drop compares exactly; an empty one drops nothing.
    EXPECT_EQ(GetFileNameWithExtension(L"/p/x.exe", L".EXE"), L"x.exe");
    EXPECT_EQ(GetFileNameWithExtension(L"/p/x.exe", L""), L"x.exe");
    // Without its trailing separator the last part counts as a file name.
    EXPECT_EQ(GetParentFolder(L"/a/b"), L"/a/");
}

TEST(PathTexts, FullPathResolvesDotsInTheText)
{
    // The part `b/..` cancels out in the text, so the folders need not exist. An empty path stays
    // empty instead of becoming the current folder.
    EXPECT_EQ(GetFullPath(L"/a/./b/../c.txt"), L"/a/c.txt");
    EXPECT_EQ(GetFullPath(L"x.txt"), W(fs::current_path() / "x.txt"));
    EXPECT_EQ(GetFullPath(L""), L"");
}

TEST_F(TempFolder, LongPathIsTheRealPathOfAnExistingFile)
{
    fs::create_directory(m_root / "real");
    std::ofstream(m_root / "real" / "f.txt") << "x";
    fs::create_directory_symlink(m_root / "real", m_root / "link");
    // The expected path is canonical, because the temporary folder itself may lie behind a link.
    const std::wstring real = W(fs::canonical(m_root / "real" / "f.txt"));
    EXPECT_EQ(GetLongPath(W(m_root / "link" / "f.txt")), real);
    EXPECT_EQ(GetLongPath(W(m_root / "real" / "." / "f.txt")), real);
    // Unlike GetFullPath, which works on the name alone, this needs the file to exist.
    EXPECT_EQ(GetLongPath(W(m_root / "missing.txt")), L"");
}

TEST_F(TempFolder, ExistenceAndWritability)
{
    std::ofstream(m_root / "file.txt") << "x";
    fs::create_directory(m_root / "folder");
    EXPECT_TRUE(FileExists(W(m_root / "file.txt")));
    EXPECT_TRUE(IsFileWritable(W(m_root / "file.txt")));
    EXPECT_FALSE(FileExists(W(m_root / "folder")));
    EXPECT_FALSE(IsFileWritable(W(m_root / "folder")));
    EXPECT_TRUE(DirectoryExists(W(m_root / "folder")));
    EXPECT_TRUE(IsDirectoryWritable(W(m_root / "folder")));
    EXPECT_FALSE(DirectoryExists(W(m_root / "file.txt")));
    EXPECT_FALSE(IsDirectoryWritable(W(m_root / "file.txt")));
    for (const char* missing : {"missing", "missing/deeper"})
    {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(FileExists(W(m_root / missing)));
        EXPECT_FALSE(IsFileWritable(W(m_root / missing)));
        EXPECT_FALSE(DirectoryExists(W(m_root / missing)));
        EXPECT_FALSE(IsDirectoryWritable(W(m_root / missing)));
    }
    EXPECT_FALSE(DirectoryExists(L""));
    // Testing left no file behind and did not move the current folder.
    const fs::path here = fs::current_path();
    EXPECT_TRUE(IsDirectoryWritable(W(m_root)));
    EXPECT_EQ(fs::current_path(), here);
    // A default-constructed iterator is the end, so the distance is the number of entries left in
    // the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "folder"), {}), 0);
    // The file's content is untouched by the writability test.
    EXPECT_EQ(fs::file_size(m_root / "file.txt"), 1u);
}

TEST_F(TempFolder, ReadOnlyFileAndFolderAreNotWritable)
{
    // Root passes permission checks whatever the write bits say, so the expectations below would
    // fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    std::ofstream(m_root / "ro.txt") << "x";
    fs::permissions(m_root / "ro.txt", fs::perms::owner_read);
    fs::create_directory(m_root / "locked");
    // Read and execute without write: the folder can be found and entered, but nothing can be
    // created in it.
    fs::permissions(m_root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(FileExists(W(m_root / "ro.txt")));
    EXPECT_FALSE(IsFileWritable(W(m_root / "ro.txt")));
    EXPECT_TRUE(DirectoryExists(W(m_root / "locked")));
    EXPECT_FALSE(IsDirectoryWritable(W(m_root / "locked")));
    EXPECT_FALSE(DunmereFile::RecursiveCreateDirectory(W(m_root / "locked" / "a" / "b")));
}

TEST_F(TempFolder, RecursiveCreateDirectoryMakesEveryLevel)
{
    const fs::path deep = m_root / "one" / "two" / "three" / "four";
    EXPECT_TRUE(DunmereFile::RecursiveCreateDirectory(W(deep) + L"/"));
    EXPECT_TRUE(fs::is_directory(deep));
    // Already there, through a trailing separator or not.
    EXPECT_TRUE(DunmereFile::RecursiveCreateDirectory(W(deep)));
    // The root already exists, which counts as success; an empty path names nothing and fails.
    EXPECT_TRUE(DunmereFile::RecursiveCreateDirectory(L"/"));
    EXPECT_FALSE(DunmereFile::RecursiveCreateDirectory(L""));
    // A file in the way.
    std::ofstream(m_root / "plain") << "x";
    EXPECT_FALSE(DunmereFile::RecursiveCreateDirectory(W(m_root / "plain" / "sub")));
    // The mode asked for is applied (less the umask, which leaves owner bits alone).
    const mode_t mode = 0700;
    ASSERT_TRUE(DunmereFile::RecursiveCreateDirectory(W(m_root / "private"), &mode));
    EXPECT_EQ(fs::status(m_root / "private").permissions(), fs::perms::owner_all);
}

TEST_F(TempFolder, FindFilesAddsFullPathsInOrder)
{
    // The `*` also matches nothing at all, so .log is found. The name d.log.old is not, because
    // the pattern has to cover the whole name, nor is e.LOG, because case counts. Folders match as
    // well as files, as sub.log shows.
    for (const char* name : {"b.log", "a.log", "c.txt", "d.log.old", ".log", "e.LOG"})
        std::ofstream(m_root / name) << "x";
    fs::create_directory(m_root / "sub.log");
    // The entry put in beforehand must survive, since FindFiles adds to the set rather than
    // replacing it.
    std::set<std::wstring> found{L"/already/there"};
    FindFiles(W(m_root) + L"/*.log", found);
    const std::set<std::wstring> expected{L"/already/there", W(m_root / ".log"),
                                          W(m_root / "a.log"), W(m_root / "b.log"),
                                          W(m_root / "sub.log")};
    EXPECT_EQ(found, expected);
    std::set<std::wstring> single;
    FindFiles(W(m_root) + L"/?.txt", single);
    EXPECT_EQ(single, std::set<std::wstring>{W(m_root / "c.txt")});
    std::set<std::wstring> none;
    FindFiles(W(m_root) + L"/missing/*.log", none);
    EXPECT_TRUE(none.empty());
}

TEST(SpecialFolders, TrailingSeparatorOnlyWhenAsked)
{
    const std::wstring folder =
        W(Kavro::Win32::GetSpecialFolder(Kavro::Win32::CSIDL_PROGRAM_FILES));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(GetSpecialFolder(Kavro::Win32::CSIDL_PROGRAM_FILES, false), folder);
    EXPECT_EQ(GetSpecialFolder(Kavro::Win32::CSIDL_PROGRAM_FILES, true), folder + L"/");
    EnableAssertions();
    // Dropping earlier records makes the count below belong to the one failing lookup, whose
    // result stays empty even though a separator was asked for.
    TakeRecordedAssertions();
    EXPECT_EQ(GetSpecialFolder(0x7777, true), L"");
    EXPECT_EQ(TakeRecordedAssertions().size(), 1u);
}

TEST(LastErrorText, DescribesErrnoTrimmed)
{
    // Set right before the call, since other library calls in between could change errno.
    errno = ENOENT;
    EXPECT_EQ(GetLastErrorText(), L"No such file or directory");
}

TEST_F(TempFolder, TextFilesAreUtf16WithMarkAndCrLf)
{
    const fs::path file = m_root / "log.txt";
    WriteTextFile(W(file), {L"A", L"\u00e9\U0001F600"});
    std::vector<unsigned char> expected{0xFF, 0xFE};
    for (const auto& part : {Utf16(u"A\r\n"), Utf16(u"\u00e9\U0001F600\r\n")})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(ReadBytes(file), expected);
    // U+1F600 is the surrogate pair D83D DE00.
    const std::vector<unsigned char> pair{0x3D, 0xD8, 0x00, 0xDE};
    // The mark takes 2 bytes, "A\r\n" takes 6 and U+00E9 takes 2, so the pair starts at byte 10.
    EXPECT_EQ(std::vector<unsigned char>(expected.begin() + 10, expected.begin() + 14), pair);

    // Appending adds no second byte-order mark.
    AppendTextLines(W(file), {L"z"});
    const auto appended = Utf16(u"z\r\n");
    expected.insert(expected.end(), appended.begin(), appended.end());
    EXPECT_EQ(ReadBytes(file), expected);

    // Replacing starts over with the mark.
    WriteTextFile(W(file), {L""});
    // One empty line is still a line, so CR LF follows the mark.
    EXPECT_EQ(ReadBytes(file), (std::vector<unsigned char>{0xFF, 0xFE, '\r', 0, '\n', 0}));

    // Appending to a missing file creates it, with the mark.
    AppendTextLines(W(m_root / "new.txt"), {L"n"});
    EXPECT_EQ(ReadBytes(m_root / "new.txt"),
              (std::vector<unsigned char>{0xFF, 0xFE, 'n', 0, '\r', 0, '\n', 0}));
}

TEST_F(TempFolder, FailedOpenThrowsWithPathAndErrno)
{
    const std::wstring path = W(m_root / "missing" / "x.txt");
    // Replacing and appending must fail alike when the file cannot be opened, and neither may
    // create the missing folder.
    for (const bool append : {false, true})
    {
        SCOPED_TRACE(append);
        try
        {
            WriteTextLines(path, {L"x"}, append);
            ADD_FAILURE() << "no exception";
        }
        catch (const CFileException& caught)
        {
            EXPECT_EQ(caught.GetErrno(), ENOENT);
            EXPECT_EQ(caught.GetFileName(), path);
            std::wstring message;
            ASSERT_TRUE(caught.BuildMessage(message));
            EXPECT_NE(message.find(path), std::wstring::npos);
        }
    }
    EXPECT_FALSE(fs::exists(m_root / "missing"));
}

TEST_F(TempFolder, FullDiskShowsAsAFileException)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The device opens normally and refuses the data with ENOSPC, so the failure turns up at
    // writing or flushing and must not be lost there.
    EXPECT_THROW(AppendTextLines(L"/dev/full", {L"x"}), CFileException);
}

} // namespace
} // namespace Dunmere
