#pragma once

// The user services the shell and the browser host call: clipboard text, message boxes, file
// dialogs, opening a link in the system browser, opening a file the program wrote, and
// starting a process. Each is a small interface with a replaceable current implementation
// (GetService / SetService); ServiceDoubles.h has recording doubles for tests. The defaults
// here need no user interface:
//
//   clipboard     text kept inside this process
//   message box   the text is logged; the answer is the one that changes nothing (OK for a
//                 plain box, Cancel when there is one, else No, else Abort)
//   file dialog   cancelled
//   URL opener    /usr/bin/xdg-open with the URL as its one argument
//   file opener   /usr/bin/xdg-open with the path as its one argument
//   launcher      posix_spawn of the program with the argument vector
//
// Whatever the implementation, links and processes go through the checked entry points below
// (OpenUrl, OpenWrittenFile, LaunchProcess): only absolute http, https and mailto URLs are
// opened, and nothing ever passes through a shell.

#include "win32/Types.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Message box types and answers (Windows' values).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace Kavro::Win32
{

class IClipboard
{
public:
    virtual ~IClipboard() = default;
    /// Replaces the clipboard's text; false when it could not be set.
    virtual bool SetText(const std::wstring& text) = 0;
    /// The clipboard's text; nothing when it holds none or cannot be read.
    virtual std::optional<std::wstring> GetText() = 0;
};

class IMessageBox
{
public:
    virtual ~IMessageBox() = default;
    /// Shows `text` with `caption` and the buttons and icon of `type` (MB_*); the button
    /// chosen (ID*).
    virtual int Show(const std::wstring& text, const std::wstring& caption, UINT type) = 0;
};

struct FileDialogRequest
{
    bool open = true;              ///< an open dialog, else a save dialog
    std::wstring defaultExtension; ///< without the dot ("pxs"), added to a name without one
    std::wstring filter;           ///< MFC filter text: "Label|patterns|...||"
    std::wstring path;             ///< initial file name or folder; "*.pxs" asks for a pick
};

class IFileDialog
{
public:
    virtual ~IFileDialog() = default;
    /// The chosen full path, or nothing when the user cancelled.
    virtual std::optional<std::wstring> Show(const FileDialogRequest& request) = 0;
};

class IUrlOpener
{
public:
    virtual ~IUrlOpener() = default;
    /// Opens a URL that OpenUrl has checked in the system browser (or mail program).
    virtual bool Open(const std::string& url) = 0;
};

class IFileOpener
{
public:
    virtual ~IFileOpener() = default;
    /// Opens a file that OpenWrittenFile has checked with the program the desktop gives it.
    virtual bool Open(const std::filesystem::path& file) = 0;
};

struct LaunchOptions
{
    std::filesystem::path workingFolder; ///< empty: the current folder
    bool wait = false;                   ///< wait for the process to end
    /// "NAME=value" entries; nothing: this process's environment.
    std::optional<std::vector<std::string>> environment;
};

struct LaunchResult
{
    bool started = false;
    int error = 0; ///< errno of a start that failed
    pid_t process = -1;
    int exitStatus = -1; ///< with wait: the exit code, or 128 + the signal that ended it
};

class IProcessLauncher
{
public:
    virtual ~IProcessLauncher() = default;
    /// Starts `program` (an absolute path) with argv[0] = the program and then `arguments`,
    /// each passed exactly as given. A process not waited for is reaped in the background.
    virtual LaunchResult Launch(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments,
                                const LaunchOptions& options) = 0;
};

/// The current implementation of a service: the one set last, else the default.
template <class Service> std::shared_ptr<Service> GetService();
/// Sets the implementation of a service and returns the one before; null restores the default.
template <class Service> std::shared_ptr<Service> SetService(std::shared_ptr<Service> service);

/// Whether `url` is an absolute http or https URL with a host.
bool IsWebUrl(std::string_view url);
/// Whether `url` may be opened: an absolute http or https URL with a host, or a mailto URL with
/// an address, printable ASCII only, at most 8192 characters.
bool IsOpenableUrl(std::string_view url);
/// Opens a checked URL with the current IUrlOpener; anything else is refused, logged and
/// answered false.
bool OpenUrl(std::string_view url);
bool OpenUrl(std::wstring_view url);
/// Opens a file the program wrote: an absolute path of an existing regular file; anything else
/// is refused and logged.
bool OpenWrittenFile(const std::filesystem::path& file);
/// Starts a process with the current IProcessLauncher; a program path that is not absolute is
/// refused (error EINVAL) and logged.
LaunchResult LaunchProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const LaunchOptions& options = {});

/// One entry of an MFC filter text: its label and its patterns ("*.pxs").
struct FileFilter
{
    std::wstring label;
    std::vector<std::wstring> patterns;
};
/// The entries of an MFC filter text ("Pellix files(*.pxs) | *.pxs||"), labels and patterns
/// trimmed; an entry without patterns is dropped.
std::vector<FileFilter> ParseFileFilter(std::wstring_view filter);
/// `path` with "." and `extension` added when its file name has no extension.
std::wstring ApplyDefaultExtension(const std::wstring& path, std::wstring_view extension);

} // namespace Kavro::Win32
