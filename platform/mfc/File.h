#pragma once

// Files shaped like MFC's: CFile (bytes), CStdioFile (text lines), CFileException and CFileFind.
//
// A CFile is a byte file (Data::FileIO::CFileStream), so a record file reads and writes
// through one directly. Paths are wide texts of this system's paths (UTF-8 on disk). Sharing
// flags are accepted and not enforced: files here have no mandatory locks. Text mode does no
// line-end translation on writing ("\n" stays "\n"); reading a line drops a "\r" before the
// "\n", so files written on Windows read the same. Text is UTF-8; bytes that are not become
// U+FFFD.
//
// Errors: the constructor that opens and every Read, Write, Seek and Flush on a failing file
// throw CFileException (by value, a std::exception); Open answers FALSE and fills the
// CFileException it is given instead.

#include "VmData/FileStream.h"
#include "mfc/App.h"

#include <cstdint>
#include <string>
#include <vector>

using LONGLONG = long long;
using ULONGLONG = unsigned long long;

class CFileException : public CException
{
public:
    enum
    {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCWSTR fileName = nullptr);

    const char* what() const noexcept override { return m_what.c_str(); }
    const wchar_t* Description() const noexcept override { return m_description.c_str(); }

    /// The cause for a C run-time error number.
    static int ErrnoToException(int errnum);
    /// Throws the exception of a run-time error number about `fileName`.
    [[noreturn]] static void ThrowErrno(int errnum, LPCWSTR fileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;

private:
    std::wstring m_description;
    std::string m_what;
};

class CFile : public Kavro::Data::FileIO::CFileStream
{
public:
    enum OpenFlags : UINT
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum SeekPosition : UINT
    {
        begin = 0,
        current = 1,
        end = 2
    };

    CFile() = default;
    /// Opens the file; throws CFileException when it cannot.
    CFile(LPCWSTR fileName, UINT openFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile() override;

    /// Opens `fileName` with `openFlags` (mode, sharing, create, text/binary). modeCreate makes
    /// the file and empties it unless modeNoTruncate is given. FALSE with `error` (may be null)
    /// filled when it cannot be opened; an open file is closed first.
    virtual BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr);
    /// Closes; throws CFileException when the last writes could not be completed.
    virtual void Close();
    /// Closes without throwing.
    virtual void Abort();
    virtual void Flush();
    bool IsOpen() const { return m_fd >= 0; }

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    /// Moves the position by `offset` from `from`; the new position.
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    ULONGLONG GetPosition() const { return Position(); }
    ULONGLONG GetLength() const { return Length(); }

    // The byte-file view used by the record file.
    std::uint64_t Position() const override;
    void Seek(std::uint64_t position) override;
    std::uint64_t Length() const override;

    CString GetFilePath() const { return m_path; }
    /// The file name with its extension.
    CString GetFileName() const;

protected:
    /// Drops read-ahead (CStdioFile) before a direct access; the offset of the kernel's
    /// position past the logical one.
    virtual std::uint64_t ReadAhead() const { return 0; }
    virtual void DiscardReadAhead() {}
    void ThrowLastError() const;

    int m_fd = -1;
    CString m_path;
};

class CStdioFile : public CFile
{
public:
    CStdioFile() = default;
    CStdioFile(LPCWSTR fileName, UINT openFlags) : CFile(fileName, openFlags) {}

    BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
    void Close() override;
    void Abort() override;

    /// The next line without its line end; FALSE at the end of the file.
    virtual BOOL ReadString(CString& line);
    /// Writes the text as UTF-8, exactly (a line end only where the text has one).
    virtual void WriteString(LPCWSTR text);

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    using CFile::Seek;

protected:
    std::uint64_t ReadAhead() const override { return m_buffer.size() - m_next; }
    void DiscardReadAhead() override;

private:
    bool Fill();

    std::vector<char> m_buffer;
    std::size_t m_next = 0;
};

/// Finds the files matching a pattern: a folder and a wildcard name ("*" any run of
/// characters, "?" one), matched without regard to letter case as Windows does; "*.*" matches
/// every name. Found in name order; "." and ".." are never found.
class CFileFind
{
public:
    CFileFind() = default;
    virtual ~CFileFind() = default;

    /// Starts a search; FALSE when nothing matches. A null pattern is "*.*" in the current
    /// folder.
    virtual BOOL FindFile(LPCWSTR pattern = nullptr, DWORD flags = 0);
    /// Steps to the next match; FALSE when the match stepped to is the last one (it is still
    /// the current match), as MFC answers.
    virtual BOOL FindNextFile();
    void Close();

    CString GetFileName() const;
    CString GetFilePath() const;
    /// The file name without its extension.
    CString GetFileTitle() const;
    BOOL IsDirectory() const;
    BOOL IsDots() const;

private:
    std::vector<std::wstring> m_matches; ///< full paths
    std::vector<bool> m_directories;
    std::size_t m_next = 0;
    std::ptrdiff_t m_current = -1;
};
