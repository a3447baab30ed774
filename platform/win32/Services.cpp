/*
 * Keeps one current implementation per service in a mutex-guarded slot, filled with a default on
 * first use, and puts checks in front of the calls that open or start something. A link goes from
 * OpenUrl through the URL opener to LaunchProcess and then the launcher; a written file takes the
 * same road from OpenWrittenFile. Replacing the launcher therefore also catches what the default
 * openers start. The slot's lock is released before a service is called, so an implementation may
 * itself ask for services. The text helpers at the end turn MFC filter text into entries and
 * complete file names.
 */
#include "win32/Services.h"

#include "VmUtil/StringConv.h"
#include "win32/Log.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace Kavro::Win32
{

namespace
{

constexpr const char* kDesktopOpener = "/usr/bin/xdg-open";
constexpr std::size_t kMaxUrlLength = 8192;

class MemoryClipboard final : public IClipboard
{
public:
    bool SetText(const std::wstring& text) override
    {
        std::lock_guard lock(m_mutex);
        m_text = text;
        return true;
    }
    std::optional<std::wstring> GetText() override
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    std::optional<std::wstring> m_text;
};

class LoggingMessageBox final : public IMessageBox
{
public:
    int Show(const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        Log(LogLevel::Info,
            "message \"" + LogSafe(to_string(caption)) + "\": " + LogSafe(to_string(text), 2000));
        // The mask drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, and 0x24 & 0xF is 4,
        // which answers IDNO.
        switch (type & MB_TYPEMASK)
        {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        // The remaining defined types, OK/Cancel, Yes/No/Cancel and Retry/Cancel, all have a
        // Cancel button.
        default:
            return IDCANCEL;
        }
    }
};

class CancellingFileDialog final : public IFileDialog
{
public:
    std::optional<std::wstring> Show(const FileDialogRequest&) override
    {
        Log(LogLevel::Info, "no file dialog can be shown; taken as cancelled");
        return std::nullopt;
    }
};

class DesktopUrlOpener final : public IUrlOpener
{
public:
    bool Open(const std::string& url) override
    {
        // Uses the default options, which do not wait: true means that the opener program started,
        // not that the page was shown.
        return LaunchProcess(kDesktopOpener, {url}).started;
    }
};

class DesktopFileOpener final : public IFileOpener
{
public:
    bool Open(const std::filesystem::path& file) override
    {
        return LaunchProcess(kDesktopOpener, {file.string()}).started;
    }
};

class SpawnLauncher final : public IProcessLauncher
{
public:
    LaunchResult Launch(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments,
                        const LaunchOptions& options) override;
};

LaunchResult SpawnLauncher::Launch(const std::filesystem::path& program,
                                   const std::vector<std::string>& arguments,
                                   const LaunchOptions& options)
{
    LaunchResult result;
    std::vector<char*> argv;
    // posix_spawn takes pointers to mutable characters, so the program and arguments are copied.
    // The copies must stay alive and unchanged until the spawn call returns, as argv only points
    // into them.
    std::string argv0 = program.string();
    argv.push_back(argv0.data());
    std::vector<std::string> copies(arguments);
    // Iterates by reference and only after `copies` is complete; growing the vector later could
    // move the strings and leave argv dangling.
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentCopies;
    std::vector<char*> envp;
    // A list that is present but empty gives the child an empty environment, while an absent list
    // lets it inherit this process's.
    if (options.environment)
    {
        environmentCopies = *options.environment;
        for (auto& entry : environmentCopies)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The folder changes in the child only; this process and its other threads keep theirs.
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    // The child starts with no blocked signals and SIGPIPE at its default, whatever this
    // process has set for itself.
    sigset_t signals;
    sigemptyset(&signals);
    // The attribute takes its own copy of the set, so the mask must be stored while the set is
    // still empty, before SIGPIPE is added for the defaults below.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    // Without these flags posix_spawn ignores both signal sets.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t process = -1;
    // The error is the return value; posix_spawn does not report it through errno.
    const int error = posix_spawn(&process, argv0.c_str(), &actions, &attributes, argv.data(),
                                  options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
    {
        result.error = error;
        return result;
    }
    result.started = true;
    result.process = process;
    if (options.wait)
    {
        int status = 0;
        // A signal handler can interrupt the wait, which is then repeated. On another error the
        // result still says started, with exitStatus left at -1.
        while (::waitpid(process, &status, 0) < 0)
            if (errno != EINTR)
                return result;
        // An exit code of 3 is reported as 3; a process ended by signal 9 gives 128 + 9 = 137.
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    else
    {
        // An ended child stays a zombie until someone waits for it, so a detached thread does
        // that. It captures only the process id by value, because this function's locals are gone
        // by the time the child ends.
        std::thread(
            [process]
            {
                int status = 0;
                while (::waitpid(process, &status, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
    }
    return result;
}

template <class Service> struct Slot
{
    std::mutex mutex;
    std::shared_ptr<Service> current;
};

// Gives each service type its own slot. The local static is created on first use, and the language
// makes that creation thread-safe.
template <class Service> Slot<Service>& SlotOf()
{
    static Slot<Service> slot;
    return slot;
}

// Declared without a general body: a new service needs a specialization here and a pair of
// explicit instantiations below.
template <class Service> std::shared_ptr<Service> MakeDefault();
template <> std::shared_ptr<IClipboard> MakeDefault()
{
    return std::make_shared<MemoryClipboard>();
}
template <> std::shared_ptr<IMessageBox> MakeDefault()
{
    return std::make_shared<LoggingMessageBox>();
}
template <> std::shared_ptr<IFileDialog> MakeDefault()
{
    return std::make_shared<CancellingFileDialog>();
}
template <> std::shared_ptr<IUrlOpener> MakeDefault()
{
    return std::make_shared<DesktopUrlOpener>();
}
template <> std::shared_ptr<IFileOpener> MakeDefault()
{
    return std::make_shared<DesktopFileOpener>();
}
template <> std::shared_ptr<IProcessLauncher> MakeDefault()
{
    return std::make_shared<SpawnLauncher>();
}

bool IsSchemeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

/// The URL's scheme in lower case, empty when it has none.
std::string SchemeOf(std::string_view url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (const char c : url.substr(0, colon))
    {
        if (!IsSchemeCharacter(c))
            return {};
        scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    // A scheme must begin with a letter, so "1a:" has none. The string is not empty here, because
    // a colon at 0 was turned away above.
    return (scheme[0] >= 'a' && scheme[0] <= 'z') ? scheme : std::string();
}

bool IsPrintableAscii(std::string_view text)
{
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative. The space, 0x20, is refused along with the control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

std::wstring_view Trim(std::wstring_view text)
{
    return TrimView(text);
}

} // namespace

template <class Service> std::shared_ptr<Service> GetService()
{
    auto& slot = SlotOf<Service>();
    std::lock_guard lock(slot.mutex);
    // The default is built under the lock, so two first callers share one object. A default's
    // constructor must not ask for its own service, as that would lock the same mutex again.
    if (!slot.current)
        slot.current = MakeDefault<Service>();
    // The caller gets shared ownership, so an implementation replaced during a call lives until
    // that call is done.
    return slot.current;
}

template <class Service> std::shared_ptr<Service> SetService(std::shared_ptr<Service> service)
{
    auto& slot = SlotOf<Service>();
    std::lock_guard lock(slot.mutex);
    // After the swap `service` holds the old implementation, which goes to the caller instead of
    // being destroyed under the lock.
    std::swap(slot.current, service);
    return service;
}

// The template bodies are in this source file, so other files can link only to the instantiations
// listed here.
template std::shared_ptr<IClipboard> GetService();
template std::shared_ptr<IMessageBox> GetService();
template std::shared_ptr<IFileDialog> GetService();
template std::shared_ptr<IUrlOpener> GetService();
template std::shared_ptr<IFileOpener> GetService();
template std::shared_ptr<IProcessLauncher> GetService();
template std::shared_ptr<IClipboard> SetService(std::shared_ptr<IClipboard>);
template std::shared_ptr<IMessageBox> SetService(std::shared_ptr<IMessageBox>);
template std::shared_ptr<IFileDialog> SetService(std::shared_ptr<IFileDialog>);
template std::shared_ptr<IUrlOpener> SetService(std::shared_ptr<IUrlOpener>);
template std::shared_ptr<IFileOpener> SetService(std::shared_ptr<IFileOpener>);
template std::shared_ptr<IProcessLauncher> SetService(std::shared_ptr<IProcessLauncher>);

bool IsWebUrl(std::string_view url)
{
    if (url.size() > kMaxUrlLength || !IsPrintableAscii(url))
        return false;
    const std::string scheme = SchemeOf(url);
    if (scheme != "http" && scheme != "https")
        return false;
    const std::string_view rest = url.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//")
        return false;
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    // What comes before the last @ is user information, not host: "user@host:80" becomes
    // "host:80".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // The host ends at the port's colon, except inside an IPv6 literal.
    std::string_view host = authority;
    // "[::1]:80" gives "[::1]". A bracket that is never closed gives an empty host, which is
    // refused below.
    if (!host.empty() && host.front() == '[')
        host = host.substr(0, host.find(']') == std::string_view::npos ? 0 : host.find(']') + 1);
    else
        host = host.substr(0, host.find(':'));
    return !host.empty() && host != "[]";
}

bool IsOpenableUrl(std::string_view url)
{
    if (url.size() > kMaxUrlLength || !IsPrintableAscii(url))
        return false;
    // "mailto:" is 7 characters long, so something must follow it.
    if (SchemeOf(url) == "mailto")
        return url.size() > 7;
    return IsWebUrl(url);
}

bool OpenUrl(std::string_view url)
{
    if (!IsOpenableUrl(url))
    {
        // The link itself is not logged: it may carry a token or an address.
        const std::string scheme = SchemeOf(url);
        Log(LogLevel::Warning,
            "refused to open a link " +
                (scheme.empty() ? std::string("without a scheme")
                                : "of the scheme \"" + LogSafe(scheme, 32) + "\"") +
                " (" + std::to_string(url.size()) +
                " characters): only absolute http, https and mailto "
                "addresses are opened");
        return false;
    }
    return GetService<IUrlOpener>()->Open(std::string(url));
}

bool OpenUrl(std::wstring_view url)
{
    // The converted string is a temporary that lives to the end of this full expression, so the
    // view stays valid throughout the call.
    return OpenUrl(std::string_view(to_string(url)));
}

bool OpenWrittenFile(const std::filesystem::path& file)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link to a regular file is accepted, while folders and
    // devices are not.
    if (!file.is_absolute() || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        Log(LogLevel::Warning, "refused to open \"" + LogSafe(file.string()) +
                                   "\": not the absolute path of an existing file");
        return false;
    }
    return GetService<IFileOpener>()->Open(file);
}

LaunchResult LaunchProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, const LaunchOptions& options)
{
    // The launcher is not called for a refused path; the result keeps started false.
    if (!program.is_absolute())
    {
        Log(LogLevel::Warning, "refused to start \"" + LogSafe(program.string()) +
                                   "\": a program is started by its absolute path only");
        LaunchResult refused;
        refused.error = EINVAL;
        return refused;
    }
    LaunchResult result = GetService<IProcessLauncher>()->Launch(program, arguments, options);
    if (!result.started)
        Log(LogLevel::Warning, "could not start \"" + LogSafe(program.string()) +
                                   "\": " + std::string(std::strerror(result.error)));
    return result;
}

std::vector<FileFilter> ParseFileFilter(std::wstring_view filter)
{
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    // The bound includes the size itself so that an empty last part is kept: "A|*.a||" splits into
    // "A", "*.a", "" and "".
    while (start <= filter.size())
    {
        const std::size_t end = std::min(filter.find(L'|', start), filter.size());
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<FileFilter> filters;
    // Parts are taken in pairs of label and patterns. In the example the second pair is empty and
    // dropped below; a label left without a partner is skipped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    {
        FileFilter entry;
        entry.label = Trim(parts[i]);
        std::wstring_view patterns = parts[i + 1];
        std::size_t from = 0;
        // Splits at semicolons in the same way: "*.a; *.b" gives "*.a" and "*.b", and empty pieces
        // are left out.
        while (from <= patterns.size())
        {
            const std::size_t to = std::min(patterns.find(L';', from), patterns.size());
            const std::wstring_view pattern = Trim(patterns.substr(from, to - from));
            if (!pattern.empty())
                entry.patterns.emplace_back(pattern);
            from = to + 1;
        }
        if (!entry.patterns.empty())
            filters.push_back(std::move(entry));
    }
    return filters;
}

std::wstring ApplyDefaultExtension(const std::wstring& path, std::wstring_view extension)
{
    const std::size_t slash = path.find_last_of(L"/");
    const std::size_t name = slash == std::wstring::npos ? 0 : slash + 1;
    // The search starts after the name's first character, so "/tmp/.profile" with "pxs" becomes
    // "/tmp/.profile.pxs", and a dot in a folder name does not count. A path that is empty or ends
    // in a slash has no name and comes back unchanged.
    if (extension.empty() || name >= path.size() || path.find(L'.', name + 1) != std::wstring::npos)
        return path;
    return path + L"." + std::wstring(extension);
}

} // namespace Kavro::Win32
