/*
 * Provides path splitting, file and folder checks, wildcard search, command-line handling and the
 * writing of UTF-16LE text files. Path functions mostly work on the text alone through SplitPath,
 * while the checks open the file or folder and let a Descriptor close it. Text output goes from
 * WriteTextLines through OpenTextFile, which adds the byte-order mark, and EncodeLine. Failures
 * there are thrown as CFileException with the errno value, which AppendToLog uses to decide on a
 * retry; the other functions report failure by their return value.
 */
#include "support/FileUtilities.h"

#include "VmUtil/StringConv.h"
#include "support/BaseUtil.h"
#include "support/Diagnostics.h"
#include "support/FileUtilities_TextFiles.h"
#include "support/Maintenance.h"
#include "support/VersionBlock.h"
#include "win32/Folders.h"
#include "win32/Services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace Dunmere
{

namespace
{

std::string Narrow(const std::wstring& text)
{
    return Kavro::to_string(text);
}

struct PathParts
{
    std::wstring directory;
    std::wstring name;
    std::wstring extension;
};

// Cuts at the last slash and then at the last dot of the file name: "/a/b.tar.gz" gives "/a/",
// "b.tar" and ".gz". The separators stay with their parts, so joining the three restores the path.
// A name such as ".profile" is all extension with an empty name.
PathParts SplitPath(const std::wstring& path)
{
    PathParts parts;
    const auto slash = path.rfind(L'/');
    std::wstring file = path;
    if (slash != std::wstring::npos)
    {
        parts.directory = path.substr(0, slash + 1);
        file = path.substr(slash + 1);
    }
    const auto dot = file.rfind(L'.');
    if (dot != std::wstring::npos)
    {
        parts.extension = file.substr(dot);
        file.erase(dot);
    }
    parts.name = file;
    return parts;
}

// Owns one open descriptor and closes it at the end of the scope. A negative value stands for a
// failed open and is not closed. Copying is ruled out because two owners would close the same
// number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Wildcards of the finder: '*' any run of characters, '?' any one.
bool MatchWildcard(const wchar_t* pattern, const wchar_t* name)
{
    // star remembers the last '*' and resume the place in the name where its run ends so far. On a
    // mismatch the run grows by one character and the rest of the pattern is tried again. For
    // "*.log" and "a.lo.log" the first try fails after ".lo", and a later one succeeds at the
    // final ".log". Going back to the last star is enough.
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name != L'\0')
    {
        if (*pattern == L'*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern == L'?' || *pattern == *name)
        {
            ++pattern;
            ++name;
        }
        else if (star != nullptr)
        {
            pattern = star + 1;
            name = ++resume;
        }
        else
            return false;
    }
    // The name is used up; stars left over match an empty run, while other characters left over
    // mean no match.
    while (*pattern == L'*')
        ++pattern;
    return *pattern == L'\0';
}

void AppendUtf16(std::string& bytes, char16_t unit)
{
    // The low byte goes first, as UTF-16LE requires: 0x20AC is stored as AC 20.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
}

// One line as UTF-16LE with CR LF; values that are no Unicode scalar value become U+FFFD.
std::string EncodeLine(const std::wstring& line)
{
    std::string bytes;
    // Two bytes for each character and four for the closing CR LF. Characters that need more just
    // let the string grow.
    bytes.reserve(line.size() * 2 + 4);
    for (const wchar_t character : line)
    {
        // A line break inside the text ends a line of the file as the last one does.
        if (character == L'\n')
        {
            AppendUtf16(bytes, u'\r');
            AppendUtf16(bytes, u'\n');
            continue;
        }
        // Made unsigned so that a negative wchar_t becomes a huge value and is caught by the range
        // test.
        auto value = static_cast<std::uint32_t>(character);
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            value = 0xFFFD;
        if (value > 0xFFFF)
        {
            // A surrogate pair carries the 20 bits left after subtracting 0x10000. For U+1F600
            // that is 0xF600: the upper ten bits 0x3D give 0xD83D, the lower ten 0x200 give
            // 0xDE00.
            value -= 0x10000;
            AppendUtf16(bytes, static_cast<char16_t>(0xD800 + (value >> 10)));
            AppendUtf16(bytes, static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        }
        else
            AppendUtf16(bytes, static_cast<char16_t>(value));
    }
    AppendUtf16(bytes, u'\r');
    AppendUtf16(bytes, u'\n');
    return bytes;
}

} // namespace

std::wstring GetFolder(const std::wstring& path)
{
    return SplitPath(path).directory;
}

// The result keeps its trailing slash: "/a/b" and "/a/b/" both give "/a/". The root is its own
// parent, and a bare name such as "b" gives the empty string.
std::wstring GetParentFolder(const std::wstring& folder)
{
    if (folder == L"/")
        return folder;
    std::wstring path = folder;
    if (!path.empty() && path.back() == L'/')
        path.pop_back();
    if (path.empty() && !folder.empty())
        return L"/";
    return GetFolder(path);
}

std::wstring GetFileTitle(const std::wstring& path)
{
    return SplitPath(path).name;
}

std::wstring GetFileNameWithExtension(const std::wstring& path, const std::wstring& extensionToDrop)
{
    const PathParts parts = SplitPath(path);
    // The extension is compared with its dot and with regard to letter case, so ".log" does not
    // drop ".LOG". An empty extensionToDrop keeps the name whole.
    if (parts.extension == extensionToDrop && !extensionToDrop.empty())
        return parts.name;
    return parts.name + parts.extension;
}

wchar_t GetDriveLetter(const std::wstring& /*path*/)
{
    // Paths here have no drive letters, so zero is returned whatever the path.
    return 0;
}

std::wstring GetFullPath(const std::wstring& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(Narrow(path), error);
    if (error)
        return path;
    // Normalising works on the text: "/a/../b" becomes "/b" without looking at the disk, so the
    // file need not exist and links are not resolved.
    return Kavro::to_wstring(absolute.lexically_normal().string());
}

std::wstring GetLongPath(const std::wstring& path)
{
    // realpath resolves links and fails when a component does not exist. Given a null buffer it
    // allocates the result, which has to be released with free.
    char* resolved = ::realpath(Narrow(path).c_str(), nullptr);
    if (resolved == nullptr)
    {
        PrintDiagnostic(L"*** Failed to obtain long path length (%ls).\n",
                        GetLastErrorText().c_str());
        return std::wstring();
    }
    std::wstring result = Kavro::to_wstring(resolved);
    std::free(resolved);
    return result;
}

bool FileExists(const std::wstring& path)
{
    // Non-blocking, so that a named pipe without a writer does not hold us.
    const Descriptor file(
        ::open(Narrow(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    struct stat status
    {
    };
    // Anything but a folder counts, pipes and devices included. Because the check opens the path
    // for reading, a file this user may not read gives false.
    return ::fstat(file.get(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool IsFileWritable(const std::wstring& path)
{
    // Opened without creating or truncating: the file is left as it was.
    const Descriptor file(
        ::open(Narrow(path).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A folder gives false, because it cannot be opened for writing; so does a named pipe that has
    // no reader.
    return file.get() >= 0;
}

bool DirectoryExists(const std::wstring& path)
{
    if (path.empty())
        return false;
    const Descriptor folder(::open(Narrow(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // O_DIRECTORY makes the open fail on anything but a folder. A link to a folder is followed and
    // counts as one.
    return folder.get() >= 0;
}

bool IsDirectoryWritable(const std::wstring& path)
{
    // Creating a file in a folder takes write and search permission on it; the check also
    // answers false on a read-only file system.
    return DirectoryExists(path) &&
           ::faccessat(AT_FDCWD, Narrow(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

namespace DunmereFile
{

// Works upwards until a folder exists, then creates on the way back. For "/a/b/c" with "/a"
// present, the calls go down to "/a/", which ends the recursion, and then "/a/b" and "/a/b/c" are
// made. A given mode applies to each level created, and the process umask still reduces it.
bool RecursiveCreateDirectory(std::wstring path, const mode_t* mode)
{
    if (path.empty())
        return false;
    if (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    if (DirectoryExists(path))
        return true;
    const std::wstring parent = GetFolder(path);
    // Ends the recursion where there is nothing further up: the root is its own parent, and a
    // relative name without a slash has none.
    if (parent == path || parent.empty())
        return false;
    if (!RecursiveCreateDirectory(parent, mode))
        return false;
    if (::mkdir(Narrow(path).c_str(), mode != nullptr ? *mode : 0777) == 0)
        return true;
    // Someone else may have made it in the meantime: that is as good.
    return errno == EEXIST && DirectoryExists(path);
}

} // namespace DunmereFile

void FindFiles(const std::wstring& pattern, std::set<std::wstring>& found)
{
    const PathParts parts = SplitPath(pattern);
    const std::wstring namePattern = parts.name + parts.extension;
    // A pattern without a folder searches the current one. The full path is used so that the
    // results are absolute.
    const std::wstring folder = GetFullPath(parts.directory.empty() ? L"." : parts.directory);
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(Narrow(folder).c_str()), ::closedir);
    if (!directory)
        return;
    std::wstring prefix = folder;
    if (prefix.empty() || prefix.back() != L'/')
        prefix += L'/';
    // Matches are gathered first, so the caller's set is untouched until the folder has been read.
    // Results are added to what the set already holds. Entries are not tested for their type, so
    // subfolders and names starting with a dot can match too.
    std::vector<std::wstring> matches;
    while (const dirent* entry = ::readdir(directory.get()))
    {
        const std::wstring name = Kavro::to_wstring(entry->d_name);
        if (name == L"." || name == L"..")
            continue;
        if (MatchWildcard(namePattern.c_str(), name.c_str()))
            matches.push_back(prefix + name);
    }
    found.insert(matches.begin(), matches.end());
}

std::wstring GetSpecialFolder(int csidl, bool addSeparator)
{
    std::wstring folder = Kavro::to_wstring(Kavro::Win32::GetSpecialFolder(csidl).string());
    const bool bValid = !folder.empty();
    DUNMERE_ASSERT(bValid && "Unable to obtain shell special folder");
    // Needed before the next step, since back() on an empty string is undefined.
    if (!bValid)
        return folder;
    if (addSeparator && folder.back() != L'/')
        folder += L'/';
    return folder;
}

std::wstring GetLastErrorText()
{
    // errno is saved first, as later library calls may change it.
    const int error = errno;
    char buffer[256] = {};
    // The GNU form returns the text, which need not be in the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return std::wstring(Kavro::TrimView(Kavro::to_wstring(text != nullptr ? text : "")));
}

std::wstring GetVersionCompanyName()
{
    return CVersionBlock::GetString(L"CompanyName");
}

std::wstring GetVersionProductName()
{
    return CVersionBlock::GetString(L"ProductName");
}

namespace Util
{

// Splits in two stages with different rules. The program name ends at its closing quote, or at the
// first blank when unquoted, and backslashes mean nothing special in it. The arguments follow the
// backslash and quote rules below. Given "/opt/my app/run" in quotes, then -f "a b", the program
// is /opt/my app/run and the arguments are -f and a b.
bool SplitCommandLine(const std::wstring& commandLine, std::wstring& program,
                      std::list<std::wstring>& arguments)
{
    program.clear();
    arguments.clear();
    std::size_t position = 0;
    if (!commandLine.empty() && commandLine.front() == L'"')
    {
        const auto closing = commandLine.find(L'"', 1);
        // An unclosed quote around the program fails with both outputs empty. An unclosed quote in
        // an argument is no failure; that argument runs to the end of the line.
        if (closing == std::wstring::npos)
            return false;
        program = commandLine.substr(1, closing - 1);
        position = closing + 1;
    }
    else
    {
        position = commandLine.find_first_of(L" \t");
        if (position == std::wstring::npos)
            position = commandLine.size();
        program = commandLine.substr(0, position);
    }

    const std::size_t size = commandLine.size();
    while (true)
    {
        while (position < size && (commandLine[position] == L' ' || commandLine[position] == L'\t'))
            ++position;
        if (position >= size)
            break;
        std::wstring argument;
        bool quoted = false;
        while (position < size)
        {
            const wchar_t character = commandLine[position];
            if (!quoted && (character == L' ' || character == L'\t'))
                break;
            if (character == L'\\')
            {
                // Backslashes are special only in front of a quote, where each pair becomes one.
                // With three before a quote, one backslash and a literal quote are added; with
                // two, one backslash is added and the quote is left for the next turn, which
                // toggles quoting. In a\b the backslash stays as it is.
                std::size_t count = 0;
                while (position < size && commandLine[position] == L'\\')
                {
                    ++count;
                    ++position;
                }
                if (position < size && commandLine[position] == L'"')
                {
                    argument.append(count / 2, L'\\');
                    if (count % 2 == 1)
                    {
                        argument += L'"';
                        ++position;
                    }
                }
                else
                    argument.append(count, L'\\');
                continue;
            }
            if (character == L'"')
                quoted = !quoted;
            else
                argument += character;
            ++position;
        }
        // Added even when empty, so that a pair of quotes with nothing between them passes an
        // empty argument.
        arguments.push_back(argument);
    }
    return true;
}

bool executeApplication(const wchar_t* commandLine, const wchar_t* startFolder, bool wait,
                        bool /*hidden*/, const wchar_t* environment)
{
    const std::wstring line = commandLine != nullptr ? commandLine : L"";
    std::wstring program;
    std::list<std::wstring> arguments;
    if (!SplitCommandLine(line, program, arguments))
        return false;

    std::vector<std::string> argv;
    for (const auto& argument : arguments)
        argv.push_back(Narrow(argument));
    Kavro::Win32::LaunchOptions options;
    if (startFolder != nullptr)
        options.workingFolder = Narrow(startFolder);
    options.wait = wait;
    if (environment != nullptr)
    {
        std::vector<std::string> entries;
        // The block is a row of NUL-terminated strings closed by an empty one: "A=1", NUL, "B=2",
        // NUL, NUL gives two entries. The step of length plus one passes over the NUL.
        for (const wchar_t* entry = environment; *entry != L'\0'; entry += std::wcslen(entry) + 1)
            entries.push_back(Narrow(entry));
        options.environment = std::move(entries);
    }

    const Kavro::Win32::LaunchResult result =
        Kavro::Win32::LaunchProcess(Narrow(program), argv, options);
    if (result.started)
        return true;
    // GetLastErrorText reads errno, so the launch error has to be put there first.
    errno = result.error;
    const std::wstring details =
        FormatString(L"sExecString = \"%ls\", sStartDir = \"%ls\", Error = \"%ls\"", line.c_str(),
                     startFolder != nullptr ? startFolder : L"", GetLastErrorText().c_str());
    // The details go in as an argument, because a percent sign in the command line would be taken
    // for a conversion if they were the format.
    PrintDiagnostic(L"last error = \"%ls\"\n", details.c_str());
    return false;
}

} // namespace Util

CFileException::CFileException(int error, const std::wstring& path)
    : CExceptionBase(path.c_str()), m_iErrno(error), m_sFileName(path)
{
}

CFileException::~CFileException() = default;

void CFileException::ThrowErrno(int error, const std::wstring& path)
{
    throw CFileException(error, path);
}

bool CFileException::BuildMessage(std::wstring& message) const
{
    char buffer[256] = {};
    const char* text = ::strerror_r(m_iErrno, buffer, sizeof buffer);
    message = Kavro::to_wstring(text != nullptr ? text : "") + L" (" + m_sFileName + L").";
    return true;
}

std::FILE* OpenTextFile(const std::wstring& path, bool append, bool followLinks)
{
    // Appending and truncating exclude each other. O_NOFOLLOW refuses a link at the last component
    // of the path; links among the folders before it are still followed.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : O_TRUNC) |
                      (followLinks ? 0 : O_NOFOLLOW);
    const int descriptor = ::open(Narrow(path).c_str(), flags, 0666);
    if (descriptor < 0)
        CFileException::ThrowErrno(errno, path);
    std::FILE* file = ::fdopen(descriptor, append ? "ab" : "wb");
    if (file == nullptr)
    {
        // Saved because closing may overwrite errno. Until fdopen succeeds the descriptor is ours
        // to close; afterwards it belongs to the stream, and fclose releases both.
        const int error = errno;
        ::close(descriptor);
        CFileException::ThrowErrno(error, path);
    }
    struct stat status
    {
    };
    if (::fstat(::fileno(file), &status) != 0)
    {
        const int error = errno;
        std::fclose(file);
        CFileException::ThrowErrno(error, path);
    }
    // The mark belongs at the very start, so it is written for a new or truncated file and also
    // when appending to one that is empty, but not in front of later records.
    if (status.st_size == 0)
    {
        static const char kByteOrderMark[2] = {'\xFF', '\xFE'};
        if (std::fwrite(kByteOrderMark, 1, 2, file) != 2)
        {
            const int error = errno;
            std::fclose(file);
            CFileException::ThrowErrno(error, path);
        }
    }
    return file;
}

void WriteTextLines(const std::wstring& path, const std::list<std::wstring>& lines, bool append,
                    bool followLinks)
{
    std::FILE* file = OpenTextFile(path, append, followLinks);
    for (const auto& line : lines)
    {
        const std::string bytes = EncodeLine(line);
        // A short write ends the whole call: the stream is closed and the error thrown, with lines
        // already written out left in the file.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        {
            const int error = errno;
            DUNMERE_VERIFY(std::fclose(file) == 0);
            CFileException::ThrowErrno(error, path);
        }
    }
    // Buffered bytes reach the file only here, so a full disk shows at the close.
    if (std::fclose(file) != 0)
        CFileException::ThrowErrno(errno, path);
}

void AppendTextLines(const std::wstring& path, const std::list<std::wstring>& lines)
{
    WriteTextLines(path, lines, true);
}

void WriteTextFile(const std::wstring& path, const std::list<std::wstring>& lines)
{
    WriteTextLines(path, lines, false);
}

} // namespace Dunmere
