// Files: bytes, text lines, errors, a record file over a CFile, and finding files.

#include "mfc/File.h"

#include "VmData/DataFile.h"
#include "platform/win32/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

using Kavro::Win32::Testing::TempFolder;

// Binary mode keeps the line ends as they are on disk, so WritesTextExactly can compare the real
// bytes.
std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before a test opens the path. Empty input still creates the file, which the CFileFind test uses.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CFile, WritesReadsAndSeeks)
{
    TempFolder folder;
    const std::wstring path = (folder.path() / "a file.bin").wstring();
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("0123456789", 10);
        EXPECT_EQ(file.GetLength(), 10u);
        EXPECT_EQ(file.GetFileName(), L"a file.bin");
        file.Close();
    }
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Seek returns the new absolute position: three back from the end of 10 bytes is 7, so the
    // next read finds only "789" although it asks for 16.
    EXPECT_EQ(file.Seek(-3, CFile::end), 7u);
    EXPECT_EQ(file.Read(buffer, 16), 3u) << "a short read at the end";
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    EXPECT_EQ(file.Seek(3, CFile::current), 5u);
    file.SeekToBegin();
    EXPECT_EQ(file.GetPosition(), 0u);
    EXPECT_THROW(file.Write("x", 1), CFileException) << "opened for reading only";
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    // modeNoTruncate keeps what is there.
    CFile append(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    EXPECT_EQ(append.GetLength(), 10u);
}

TEST(CFile, OpenFailuresFillTheExceptionOrThrow)
{
    TempFolder folder;
    struct Case
    {
        std::filesystem::path path;
        UINT flags;
        int cause;
    };
    // A missing parent folder reports the same cause as a missing file, even with modeCreate,
    // while opening a folder as a file reports accessDenied.
    const Case cases[] = {
        {folder.path() / "missing.pxs", CFile::modeRead, CFileException::fileNotFound},
        {folder.path() / "no" / "folder.pxs", CFile::modeCreate | CFile::modeWrite,
         CFileException::fileNotFound},
        {folder.path(), CFile::modeRead, CFileException::accessDenied},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.string());
        CFile file;
        CFileException error;
        // The same failure is tried in three ways: Open with an exception object fills it, Open
        // without one only returns FALSE, and the constructor, having no result to return, throws.
        EXPECT_FALSE(file.Open(c.path.wstring().c_str(), c.flags, &error));
        EXPECT_EQ(error.m_cause, c.cause);
        EXPECT_EQ(error.m_strFileName, c.path.wstring());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.Open(c.path.wstring().c_str(), c.flags)) << "no exception object";
        EXPECT_THROW(CFile(c.path.wstring().c_str(), c.flags), CFileException);
    }
    // A file that was never opened throws on use instead of reporting zero bytes or a zero length.
    CFile closed;
    char byte = 0;
    EXPECT_THROW(closed.Read(&byte, 1), CFileException);
    EXPECT_THROW(closed.GetLength(), CFileException);
}

TEST(CFile, CarriesARecordFile)
{
    TempFolder folder;
    const std::wstring path = (folder.path() / "model.dat").wstring();
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // The record works through a pointer to the file, so the file is declared first and
        // outlives it.
        Kavro::Data::FileIO::CDataFile record(&file, Kavro::Data::FileIO::FILETYPE_BINARY,
                                              Kavro::Data::FileIO::FILEMODE_WRITE);
        record.WriteSignature();
        record.WriteInt(42);
        record.WriteDouble(0.1);
        record.WriteString(L"Section \u00e9");
        file.Close();
    }
    CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    Kavro::Data::FileIO::CDataFile record(&file);
    // The reads must follow the order of the writes: signature, int, double, string.
    record.ReadSignature();
    EXPECT_EQ(record.ReadInt(), 42);
    // Exact equality is intended: 0.1 has no exact binary form, so a value rounded on its way
    // through the file would fail here.
    EXPECT_EQ(record.ReadDouble(), 0.1);
    EXPECT_EQ(record.ReadString(), L"Section \u00e9");
    EXPECT_THROW(record.ReadInt(), std::runtime_error) << "past the end";
}

TEST(CStdioFile, ReadsLinesOfEitherLineEnd)
{
    TempFolder folder;
    const auto path = folder.path() / "legacy.txt";
    WriteBytes(path, "first\r\nsecond\n\nlast \xc3\xa9 no end");
    CStdioFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(path.wstring().c_str(),
                          CFile::typeText | CFile::shareExclusive | CFile::modeRead, &error));
    std::vector<std::wstring> lines;
    CString line;
    while (file.ReadString(line))
        lines.push_back(line);
    const std::vector<std::wstring> expected = {L"first", L"second", L"", L"last \u00e9 no end"};
    EXPECT_EQ(lines, expected);
    // The call that finds no more lines also clears the string, so the last line does not linger
    // in it.
    EXPECT_TRUE(line.empty());

    // Reading lines and bytes mix: the position is the logical one.
    file.SeekToBegin();
    ASSERT_TRUE(file.ReadString(line));
    // "first" and its CRLF take 5 + 2 = 7 bytes, so the position counts the raw line end that
    // ReadString strips, and the byte read starts at "second".
    EXPECT_EQ(file.GetPosition(), 7u);
    char bytes[6] = {};
    EXPECT_EQ(file.Read(bytes, 6), 6u);
    EXPECT_EQ(std::string(bytes, 6), "second");
}

TEST(CStdioFile, WritesTextExactly)
{
    TempFolder folder;
    const auto path = folder.path() / "out.txt";
    {
        CStdioFile file(path.wstring().c_str(),
                        CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        file.WriteString(L"KEY value\n");
        file.WriteString(L"\u00e9");
        file.Close();
    }
    EXPECT_EQ(Contents(path), "KEY value\n\xc3\xa9");
}

TEST(CFileFind, FindsMatchesInNameOrder)
{
    TempFolder folder;
    // Created out of name order and with mixed case: *.pxs must also match A.PXS and the folder
    // sub.pxs, but not c.txt.
    WriteBytes(folder.path() / "b.pxs", "");
    WriteBytes(folder.path() / "A.PXS", "");
    WriteBytes(folder.path() / "c.txt", "");
    std::filesystem::create_directory(folder.path() / "sub.pxs");

    CFileFind finder;
    ASSERT_TRUE(finder.FindFile((folder.path() / "*.pxs").wstring().c_str()));
    std::vector<std::wstring> names;
    std::vector<bool> directories;
    BOOL more = TRUE;
    while (more)
    {
        // FindNextFile loads an entry and tells whether another follows, so the entry must be used
        // even when it returns FALSE. The three matches give TRUE, TRUE, FALSE.
        more = finder.FindNextFile();
        names.push_back(finder.GetFileName());
        directories.push_back(finder.IsDirectory() != FALSE);
        EXPECT_FALSE(finder.IsDots());
    }
    const std::vector<std::wstring> expected = {L"A.PXS", L"b.pxs", L"sub.pxs"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(directories, (std::vector<bool>{false, false, true}));
    // The finder still stands on the last entry after the loop.
    EXPECT_EQ(finder.GetFilePath(), (folder.path() / "sub.pxs").wstring());
    EXPECT_EQ(finder.GetFileTitle(), L"sub");

    EXPECT_FALSE(finder.FindFile((folder.path() / "*.dxf").wstring().c_str()));
    EXPECT_FALSE(finder.FindFile((folder.path() / "missing" / "*.*").wstring().c_str()));
    ASSERT_TRUE(finder.FindFile((folder.path() / "*.*").wstring().c_str()));
    // Starts at 1 because the final call returns FALSE yet delivers an entry: three TRUE results
    // plus one make the three files and the folder.
    int count = 1;
    while (finder.FindNextFile())
        ++count;
    EXPECT_EQ(count, 4);
}

} // namespace
