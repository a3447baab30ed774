#pragma once

// Path texts, file and folder tests, folder creation, file search, special folders, Unicode
// text files and starting processes.
//
// Paths are wide strings in this system's form: '/' separates folders, and there are no drive
// letters. A path splits as the run time's path splitter splits one: a directory part up to
// and including the last '/', then the file name, whose extension runs from its last '.'. The
// root "/" is its own parent.

#include "support/GenericException.h"

#include <sys/types.h>

#include <list>
#include <set>
#include <string>

namespace Dunmere
{

/// The directory part, ending with '/' when the path has one; empty for a bare file name.
std::wstring GetFolder(const std::wstring& path);
/// One trailing '/' removed, then GetFolder of that: the folder above. The root stays "/".
std::wstring GetParentFolder(const std::wstring& folder);
/// The file name without its extension.
std::wstring GetFileTitle(const std::wstring& path);
/// The file name and its extension; the extension is left off when it equals
/// `extensionToDrop` exactly (letter case counts).
std::wstring GetFileNameWithExtension(const std::wstring& path,
                                      const std::wstring& extensionToDrop);
/// Always 0: paths here have no drive.
wchar_t GetDriveLetter(const std::wstring& path);
/// The absolute form, with "." and ".." parts resolved in the text (links are not followed);
/// the input unchanged when it is empty or the current folder cannot be read.
std::wstring GetFullPath(const std::wstring& path);
/// The real path of an existing file or folder (links followed); empty when there is none.
std::wstring GetLongPath(const std::wstring& path);

/// An existing file (not a folder) that opens for reading.
bool FileExists(const std::wstring& path);
/// An existing file that opens for writing.
bool IsFileWritable(const std::wstring& path);
/// An existing folder.
bool DirectoryExists(const std::wstring& path);
/// An existing folder in which this process may create files. The current folder is left alone
/// and nothing is written.
bool IsDirectoryWritable(const std::wstring& path);

namespace DunmereFile
{
/// Creates the folder and any missing folder above it, outermost first, with `mode` (null:
/// 0777, less the umask). True when the folder exists afterwards, through this call, another
/// process, or because it already did; false for an empty path.
bool RecursiveCreateDirectory(std::wstring path, const mode_t* mode = nullptr);
} // namespace DunmereFile

/// Adds the full path of every entry matching `pattern` to `found` (which is not emptied
/// first). The wildcards '*' and '?' stand in the last part of the pattern only, and match
/// with letter case as the file system does.
void FindFiles(const std::wstring& pattern, std::set<std::wstring>& found);

/// The special folder of a CSIDL kind (see win32/Folders.h), with a trailing '/' when asked;
/// empty when there is none.
std::wstring GetSpecialFolder(int csidl, bool addSeparator);

/// The system's text for the calling thread's last error (errno), blanks trimmed at both ends.
std::wstring GetLastErrorText();

/// "CompanyName" and "ProductName" of the running module's version data.
std::wstring GetVersionCompanyName();
std::wstring GetVersionProductName();

namespace Util
{
/// Starts a program; true when it was started.
///
/// The command line is a program and its arguments. The program is either the text between a
/// leading double quote and the next one (no closing quote: nothing is started, false), or the
/// text up to the first blank or tab; it must be an absolute path. The rest is split into
/// arguments as the Microsoft C run time splits a command line:
/// - arguments are separated by blanks and tabs outside double quotes;
/// - a double quote opens or closes a quoted part, in which blanks belong to the argument; it
///   is not part of the argument, and "" makes an empty argument;
/// - 2n backslashes before a double quote give n backslashes and the quote opens or closes;
///   2n+1 backslashes before one give n backslashes and a literal double quote;
/// - other backslashes are literal.
/// Each argument reaches the program exactly; no shell is involved.
///
/// `startFolder` null or empty: the current folder. `environment` is a block of "NAME=value"
/// entries, each ended by a NUL, the block ended by a further NUL; null: this process's
/// environment. `hidden` has no meaning here (there is no console window to hide).
bool executeApplication(const wchar_t* commandLine, const wchar_t* startFolder = nullptr,
                        bool wait = false, bool hidden = false,
                        const wchar_t* environment = nullptr);

/// The program and the argument vector of a command line by the rule above; false when the
/// program's closing quote is missing.
bool SplitCommandLine(const std::wstring& commandLine, std::wstring& program,
                      std::list<std::wstring>& arguments);
} // namespace Util

/// A failed open, write or close of a file: the run time's error number and the path.
class CFileException : public CExceptionBase
{
public:
    CFileException(int error, const std::wstring& path);
    ~CFileException() override;

    /// Throws the exception for `error` and `path`.
    [[noreturn]] static void ThrowErrno(int error, const std::wstring& path);

    int GetErrno() const { return m_iErrno; }
    const std::wstring& GetFileName() const { return m_sFileName; }

    /// "<system text> (<path>)."
    bool BuildMessage(std::wstring& message) const override;

private:
    int m_iErrno;
    std::wstring m_sFileName;
};

/// Unicode text files: UTF-16 little-endian, a byte-order mark at the start of a new (or empty)
/// file, each line ended by CR LF (as is each line break inside a line's text), characters
/// beyond U+FFFF as surrogate pairs. The file is replaced, or appended to (created when
/// missing). With `followLinks` false, a symbolic link at `path` is not followed and the write
/// fails. A failed open, write or close throws CFileException.
void WriteTextLines(const std::wstring& path, const std::list<std::wstring>& lines, bool append,
                    bool followLinks = true);
void AppendTextLines(const std::wstring& path, const std::list<std::wstring>& lines);
void WriteTextFile(const std::wstring& path, const std::list<std::wstring>& lines);

} // namespace Dunmere
