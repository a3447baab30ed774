/*
 * Works on files through POSIX descriptors and turns failed system calls into CFileException.
 * CFile uses the descriptor directly, while CStdioFile reads lines through a buffer, so the
 * kernel's position can run ahead of the logical one by the bytes not yet consumed. Position
 * subtracts that distance, and writing, seeking and closing first go through DiscardReadAhead,
 * which moves the kernel back. CFileFind gathers its matches in FindFile, and FindNextFile must
 * then be called once before the getters answer for the first match.
 */
#include "mfc/File.h"

#include "VmUtil/StringConv.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace
{

std::string Narrow(const std::wstring& text)
{
    return Kavro::to_string(text);
}

// Causes without a case of their own, such as genericException and removeCurrentDir, get the
// unspecified text.
std::wstring CauseText(int cause)
{
    switch (cause)
    {
    case CFileException::none:
        return L"No error occurred.";
    case CFileException::fileNotFound:
        return L"The file could not be located.";
    case CFileException::badPath:
        return L"All or part of the path is invalid.";
    case CFileException::tooManyOpenFiles:
        return L"The permitted number of open files was exceeded.";
    case CFileException::accessDenied:
        return L"The file could not be accessed.";
    case CFileException::invalidFile:
        return L"There was an attempt to use an invalid file handle.";
    case CFileException::directoryFull:
        return L"There are no more directory entries.";
    case CFileException::badSeek:
        return L"There was an error trying to set the file pointer.";
    case CFileException::hardIO:
        return L"There was a hardware error.";
    case CFileException::sharingViolation:
        return L"A sharing violation occurred.";
    case CFileException::lockViolation:
        return L"There was an attempt to lock a region that was already locked.";
    case CFileException::diskFull:
        return L"The disk is full.";
    case CFileException::endOfFile:
        return L"The end of file was reached.";
    default:
        return L"An unspecified error occurred.";
    }
}

} // namespace

// ---- CFileException

CFileException::CFileException(int cause, LONG osError, LPCWSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName != nullptr ? fileName : L"")
{
    // Both texts are built once and kept as members, because what() and Description() hand out
    // pointers into them. Cause fileNotFound with the name "a.txt" gives "The file could not be
    // located. (a.txt)".
    m_description = CauseText(cause);
    if (!m_strFileName.empty())
        m_description += L" (" + m_strFileName + L")";
    m_what = Narrow(m_description);
}

int CFileException::ErrnoToException(int errnum)
{
    switch (errnum)
    {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
        return accessDenied;
    case EBADF:
        return invalidFile;
    // lseek answers ESPIPE on a pipe and EINVAL for a target before the start of the file, so both
    // count as a bad seek.
    case ESPIPE:
    case EINVAL:
        return badSeek;
    case EIO:
        return hardIO;
    case ETXTBSY:
    case EBUSY:
        return sharingViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return diskFull;
    default:
        return genericException;
    }
}

void CFileException::ThrowErrno(int errnum, LPCWSTR fileName)
{
    throw CFileException(ErrnoToException(errnum), errnum, fileName);
}

// ---- CFile

CFile::CFile(LPCWSTR fileName, UINT openFlags)
{
    // A virtual call in a constructor reaches CFile's own version, so this runs CFile::Open even
    // while a CStdioFile is being built. The derived buffer does not exist yet and is not touched.
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        throw error;
}

// Ignores the result of close, since a destructor must not throw. Call Close first when a failure
// there has to be noticed.
CFile::~CFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The old file is closed and m_path replaced before anything is checked, so a failed Open leaves
// the object closed but carrying the new name. Sharing and text or binary bits are not looked at.
BOOL CFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error)
{
    Abort();
    m_path = fileName != nullptr ? fileName : L"";
    int flags = O_CLOEXEC;
    // The low two bits hold the access mode, and the value 3 names none, so it is refused. For
    // example, modeCreate | modeWrite is 0x1001: the mode bits give O_WRONLY, and the create bit
    // adds O_CREAT and O_TRUNC below.
    switch (openFlags & 3u)
    {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        if (error != nullptr)
            *error = CFileException(CFileException::genericException, EINVAL, fileName);
        return FALSE;
    }
    if (openFlags & modeCreate)
    {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    const int fd = m_path.empty() ? -1 : ::open(Narrow(m_path).c_str(), flags, 0666);
    // errno is kept right away, because the fstat below may overwrite it. An empty name never
    // reaches open and is reported as ENOENT.
    const int errnum = m_path.empty() ? ENOENT : errno;
    struct stat info
    {
    };
    // Opening a folder read-only succeeds on POSIX systems, so it has to be detected here, before
    // m_fd takes the descriptor.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    {
        ::close(fd);
        if (error != nullptr)
            *error = CFileException(CFileException::accessDenied, EISDIR, fileName);
        return FALSE;
    }
    if (fd < 0)
    {
        if (error != nullptr)
            *error = CFileException(CFileException::ErrnoToException(errnum), errnum, fileName);
        return FALSE;
    }
    m_fd = fd;
    return TRUE;
}

void CFile::Close()
{
    DiscardReadAhead();
    if (m_fd < 0)
        return;
    // m_fd is cleared before close is called, so when the failure is thrown the destructor does
    // not close the same number again, which might by then belong to another file.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        CFileException::ThrowErrno(errno, m_path.c_str());
}

void CFile::Abort()
{
    DiscardReadAhead();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CFile::Flush()
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path.c_str());
    // fsync answers EINVAL or EROFS for descriptors that do not support syncing, such as a pipe;
    // that is not treated as a failure.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        ThrowLastError();
}

void CFile::ThrowLastError() const
{
    CFileException::ThrowErrno(errno, m_path.c_str());
}

// Loops because read may deliver fewer bytes than asked. A result below count means the end of the
// file was reached; an error throws even if some bytes have already been stored in the buffer.
size_t CFile::Read(void* buffer, size_t count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path.c_str());
    DiscardReadAhead();
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count)
    {
        const ssize_t got = ::read(m_fd, out + done, count - done);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ThrowLastError();
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, size_t count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path.c_str());
    DiscardReadAhead();
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    // write may take only part of the data, so the rest is offered again from where it stopped.
    // When this throws, earlier parts may already be in the file.
    while (done < count)
    {
        const ssize_t put = ::write(m_fd, in + done, count - done);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            ThrowLastError();
        }
        done += static_cast<size_t>(put);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path.c_str());
    // The logical position must be taken before the read-ahead is dropped and the kernel moved. A
    // move from current is then turned into an absolute target: at logical position 100, an offset
    // of -20 seeks to 80.
    const std::uint64_t logical = Position();
    DiscardReadAhead();
    int whence = SEEK_SET;
    off_t target = static_cast<off_t>(offset);
    if (from == current)
        target = static_cast<off_t>(logical) + static_cast<off_t>(offset);
    else if (from == end)
        whence = SEEK_END;
    else if (from != begin)
        throw CFileException(CFileException::badSeek, EINVAL, m_path.c_str());
    const off_t result = ::lseek(m_fd, target, whence);
    if (result < 0)
        ThrowLastError();
    return static_cast<ULONGLONG>(result);
}

std::uint64_t CFile::Position() const
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path.c_str());
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        ThrowLastError();
    // If the kernel stands at 65536 and 65436 buffered bytes are still unread, the caller's
    // position is 100.
    return static_cast<std::uint64_t>(position) - ReadAhead();
}

// Positions past the end are clamped to the length, unlike the two-argument Seek, which passes
// them on to lseek.
void CFile::Seek(std::uint64_t position)
{
    const std::uint64_t length = Length();
    Seek(static_cast<LONGLONG>(std::min(position, length)), begin);
}

std::uint64_t CFile::Length() const
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path.c_str());
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) != 0)
        ThrowLastError();
    return static_cast<std::uint64_t>(info.st_size);
}

CString CFile::GetFileName() const
{
    const auto slash = m_path.find_last_of(L'/');
    return slash == std::wstring::npos ? m_path : CString(m_path.substr(slash + 1));
}

// ---- CStdioFile

BOOL CStdioFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error)
{
    DiscardReadAhead();
    return CFile::Open(fileName, openFlags, error);
}

void CStdioFile::Close()
{
    CFile::Close();
}

void CStdioFile::Abort()
{
    CFile::Abort();
}

// Moves the kernel back over the bytes that were buffered but not consumed. The count must be
// taken before the buffer is cleared, as ReadAhead is computed from it. With nothing unread no
// lseek is made, so purely sequential use also works where seeking is impossible.
void CStdioFile::DiscardReadAhead()
{
    const std::uint64_t ahead = ReadAhead();
    m_buffer.clear();
    m_next = 0;
    if (ahead > 0 && m_fd >= 0)
        ::lseek(m_fd, -static_cast<off_t>(ahead), SEEK_CUR);
}

// Replaces the buffer, so it may be called only when all of it has been consumed. Answers false at
// the end of the file, with the buffer empty.
bool CStdioFile::Fill()
{
    m_buffer.resize(65536);
    m_next = 0;
    for (;;)
    {
        const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            // The buffer was sized before the read, so it must be emptied here; otherwise
            // ReadAhead would count 65536 bytes that never arrived.
            m_buffer.clear();
            ThrowLastError();
        }
        m_buffer.resize(static_cast<size_t>(got));
        return got > 0;
    }
}

// Collects bytes up to the newline, refilling as often as a long line needs. The bytes are decoded
// only when the line is whole, so a UTF-8 character split between two fills stays intact.
BOOL CStdioFile::ReadString(CString& line)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path.c_str());
    std::string bytes;
    bool any = false;
    for (;;)
    {
        if (m_next >= m_buffer.size() && !Fill())
            break;
        // Tells an empty line from the end of the file: "\n" alone answers TRUE with an empty
        // text, and a last line without a newline is still delivered.
        any = true;
        const char* start = m_buffer.data() + m_next;
        const char* stop = m_buffer.data() + m_buffer.size();
        const char* newline = std::find(start, stop, '\n');
        bytes.append(start, newline);
        m_next = static_cast<size_t>(newline - m_buffer.data());
        if (newline != stop)
        {
            ++m_next;
            break;
        }
    }
    if (!any)
    {
        line.clear();
        return FALSE;
    }
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    line = Kavro::to_wstring(bytes);
    return TRUE;
}

void CStdioFile::WriteString(LPCWSTR text)
{
    if (text == nullptr)
        throw CFileException(CFileException::genericException, EINVAL, m_path.c_str());
    const std::string bytes = Narrow(text);
    Write(bytes.data(), bytes.size());
}

// Takes buffered bytes first, then reads the rest directly. By then the buffer is used up, so the
// DiscardReadAhead inside CFile::Read moves nothing, and calls may be mixed freely with
// ReadString.
size_t CStdioFile::Read(void* buffer, size_t count)
{
    auto* out = static_cast<char*>(buffer);
    const size_t fromBuffer = std::min(count, static_cast<size_t>(ReadAhead()));
    std::memcpy(out, m_buffer.data() + m_next, fromBuffer);
    m_next += fromBuffer;
    if (fromBuffer == count)
        return count;
    return fromBuffer + CFile::Read(out + fromBuffer, count - fromBuffer);
}

void CStdioFile::Write(const void* buffer, size_t count)
{
    CFile::Write(buffer, count);
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from)
{
    return CFile::Seek(offset, from);
}

// ---- CFileFind

BOOL CFileFind::FindFile(LPCWSTR pattern, DWORD flags)
{
    (void)flags;
    Close();
    const std::filesystem::path full(Narrow(pattern != nullptr && *pattern ? pattern : L"*.*"));
    std::filesystem::path folder = full.parent_path();
    std::string name = full.filename().string();
    // fnmatch would demand a real dot for "*.*" and miss names such as "README".
    if (name == "*.*")
        name = "*";
    std::error_code error;
    const std::filesystem::path searched = folder.empty() ? std::filesystem::path(".") : folder;
    std::vector<std::pair<std::string, bool>> found;
    // A folder that cannot be read ends the loop through the error code instead of throwing, so
    // FindFile then finds nothing and answers FALSE.
    for (auto it = std::filesystem::directory_iterator(searched, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        const std::string entry = it->path().filename().string();
        if (::fnmatch(name.c_str(), entry.c_str(), FNM_CASEFOLD) == 0)
            found.emplace_back(entry, it->is_directory(error));
    }
    std::sort(found.begin(), found.end());
    for (const auto& [entry, directory] : found)
    {
        m_matches.push_back(Kavro::to_wstring((folder / entry).string()));
        m_directories.push_back(directory);
    }
    return m_matches.empty() ? FALSE : TRUE;
}

// With three matches the calls answer TRUE, TRUE, FALSE, and the third match is current after that
// FALSE. A loop must therefore handle the current match before it tests the answer. Further calls
// leave the last match current.
BOOL CFileFind::FindNextFile()
{
    if (m_next >= m_matches.size())
        return FALSE;
    m_current = static_cast<std::ptrdiff_t>(m_next++);
    return m_next < m_matches.size() ? TRUE : FALSE;
}

void CFileFind::Close()
{
    m_matches.clear();
    m_directories.clear();
    m_next = 0;
    m_current = -1;
}

CString CFileFind::GetFilePath() const
{
    return m_current < 0 ? CString() : CString(m_matches[static_cast<size_t>(m_current)]);
}

CString CFileFind::GetFileName() const
{
    const CString path = GetFilePath();
    const auto slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? path : CString(path.substr(slash + 1));
}

CString CFileFind::GetFileTitle() const
{
    const CString name = GetFileName();
    const auto dot = name.find_last_of(L'.');
    // Only the last extension is removed, so "a.tar.gz" becomes "a.tar". A name whose only dot
    // comes first, such as ".profile", is kept whole.
    return dot == std::wstring::npos || dot == 0 ? name : CString(name.substr(0, dot));
}

BOOL CFileFind::IsDirectory() const
{
    return m_current >= 0 && m_directories[static_cast<size_t>(m_current)] ? TRUE : FALSE;
}

// directory_iterator skips "." and "..", so this answers FALSE for the matches FindFile gathers.
BOOL CFileFind::IsDots() const
{
    const CString name = GetFileName();
    return IsDirectory() && (name == L"." || name == L"..") ? TRUE : FALSE;
}
