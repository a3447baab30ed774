/*
 * Starts the Chromium engine and looks after the cache folder that each run creates under the
 * temporary directory. Start first lets CEF do any sub-process work and leaves by exception in a
 * sub-process; the browser process goes on to create its folder, choose a locale, initialize the
 * engine and register the custom scheme. CreateCacheFolder marks the folder with the process id,
 * and RemoveLeftCacheFolders uses that mark to delete folders whose process has ended. The sweep
 * recognizes folders by the exact name form that MakeCacheFolderPath produces, so the two must
 * change together.
 */
#include "browser/ChromiumContext.h"

#include "browser/ChromiumCtrl.h"
#include "browser/CustomSchemeHandler.h"
#include "browser/KavroCefApp.h"
#include "cef/Cef.h"
#include "win32/CommandLine.h"
#include "win32/Environment.h"
#include "win32/Log.h"
#include "win32/Module.h"
#include "win32/VersionInfo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <thread>

namespace Kavro::Browser
{
namespace
{

/// A language of two or three letters, with an optional country of two or three letters or
/// digits after "_".
bool IsLocaleName(std::string_view text)
{
    // Compares ASCII ranges directly, so the result doesn't depend on the C locale of the process.
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isAlnum = [&](char c) { return isAlpha(c) || (c >= '0' && c <= '9'); };
    // Without "_" the split is npos and substr returns the whole text as the language. "en_US"
    // splits into "en" and "US" and passes, as does "es_419"; "en_" fails on its empty country and
    // "zh_Hans" on its four letters.
    const std::size_t split = text.find('_');
    const std::string_view language = text.substr(0, split);
    if (language.size() < 2 || language.size() > 3 ||
        !std::all_of(language.begin(), language.end(), isAlpha))
        return false;
    if (split == std::string_view::npos)
        return true;
    const std::string_view country = text.substr(split + 1);
    return country.size() >= 2 && country.size() <= 3 &&
           std::all_of(country.begin(), country.end(), isAlnum);
}

/// Marks a new cache folder with this process's id, so that a later start can tell a folder
/// left by a run that has ended from one in use. Without the mark the folder is only never
/// swept by others.
void WriteCacheOwner(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / kCacheOwnerFile;
    const std::string text = std::to_string(::getpid()) + "\n";
    // O_EXCL makes the call fail if the name already exists, so an existing file is neither
    // overwritten nor followed as a link.
    const int handle =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = handle >= 0 && ::write(handle, text.data(), text.size()) ==
                                            static_cast<ssize_t>(text.size());
    if (handle >= 0)
        ::close(handle);
    if (!written)
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                          "The cache folder " + Kavro::Win32::LogSafe(folder.string()) +
                              " could not be marked as this run's; a later start will not "
                              "remove it if this run leaves it behind");
}

/// The id the owner file of `folder` holds; empty when it holds no plain number.
std::string CacheOwner(const std::filesystem::path& folder)
{
    std::ifstream file(folder / kCacheOwnerFile, std::ios::binary);
    std::string text;
    std::getline(file, text);
    // A missing file also ends up as empty text, which HasProcessEnded answers with false, so an
    // unmarked folder is kept. Only the length is checked here; HasProcessEnded checks for digits.
    return text.size() <= 18 ? text : std::string();
}

} // namespace

// True only when the system reports that no such process exists. Every doubtful case gives false,
// because the caller deletes folders on true.
bool HasProcessEnded(std::string_view id)
{
    // Eighteen digits always fit in a long long, so std::stoll below cannot throw for being out of
    // range.
    if (id.empty() || id.size() > 18 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long long process = std::stoll(std::string(id));
    // Zero must not reach kill, where it means the caller's whole process group; a number beyond
    // pid_t would be changed by the cast and name another process.
    if (process <= 0 || process > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 only tests for existence and sends nothing. A process of another user fails with
    // EPERM and so counts as running, as does a new process that has been given the old id.
    return ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

// Returns how many folders were deleted completely. A folder goes only if its name has the right
// form, it is a real directory and its owner process has ended.
int RemoveLeftCacheFolders(const std::wstring& prefix)
{
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    // With an empty prefix, any directory whose name is 16 lower-case letters or digits would
    // become a candidate.
    if (error || prefix.empty())
        return 0;
    const std::string start = CefString(prefix).ToString();
    const auto isCacheName = [&](const std::string& name)
    {
        // The length test comes first and keeps the iterator arithmetic in range. For the prefix
        // "app-" a name must have 4 + 16 = 20 characters.
        return name.size() == start.size() + 16 && name.starts_with(start) &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start.size()), name.end(),
                           [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    };
    int removed = 0;
    // Other programs make and remove entries here all the time: a read that fails ends the
    // sweep with what it has done (the next start sweeps again), never with an exception.
    for (std::filesystem::directory_iterator it(temporary, error), end; !error && it != end;
         it.increment(error))
    {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code each;
        // A link is never followed: only a folder itself is taken.
        if (!isCacheName(entry.path().filename().native()) ||
            !std::filesystem::is_directory(entry.symlink_status(each)) ||
            !HasProcessEnded(CacheOwner(entry.path())))
            continue;
        // On an error remove_all returns the largest uintmax_t, which is also above zero, hence
        // the extra test of `each`. Zero without an error means the folder had already gone; that
        // is neither counted nor logged.
        if (std::filesystem::remove_all(entry.path(), each) > 0 && !each)
            ++removed;
        else if (each)
            Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                              "A cache folder of an earlier run could not be deleted: " +
                                  Kavro::Win32::LogSafe(entry.path().string()) + ": " +
                                  each.message());
    }
    return removed;
}

// Blocks the calling thread while it retries: the waits grow from 20 to 180 ms and add up to 900
// ms if all ten attempts fail.
bool RemoveCacheFolder(const std::filesystem::path& folder)
{
    constexpr int kAttempts = 10;
    std::error_code error;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
        error.clear();
        std::filesystem::remove_all(folder, error);
        std::error_code ignored;
        // Success is judged by whether the path is gone, not by the error, so a folder that never
        // existed gives true on the first attempt. symlink_status looks at the path itself, not at
        // a link's target.
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ignored)))
            return true;
    }
    Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                      "The cache folder could not be removed: " +
                          Kavro::Win32::LogSafe(folder.string()) +
                          (error ? ": " + error.message() : std::string()));
    return false;
}

// The first variable that is set and not empty decides, even if its value is unusable: LC_ALL=C
// gives an empty result although LANG may hold "de_DE".
std::string LocaleFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const std::optional<std::string> value = Kavro::Win32::ReadEnvironment(name);
        if (!value || value->empty())
            continue;
        // Cuts off the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE" and "sr_RS@latin"
        // becomes "sr_RS". With neither present the whole value is kept.
        std::string text = value->substr(0, value->find_first_of(".@"));
        if (text == "C" || text == "POSIX")
            return {};
        return IsLocaleName(text) ? text : std::string();
    }
    return {};
}

bool IsDevelopmentBuild()
{
    return Kavro::Win32::GetBuildVersion().specialBuild == L"Development";
}

// Port 0 keeps Chromium's remote debugging off, so a configured port has an effect in development
// builds only.
int RemoteDebuggingPortFor(int port, bool developmentBuild)
{
    return developmentBuild ? port : 0;
}

std::filesystem::path CreateCacheFolder(const std::wstring& prefix)
{
    // A separator in the prefix would put the folder somewhere other than directly in the
    // temporary directory, where the sweep doesn't look.
    if (prefix.find_first_of(L"/\\") != std::wstring::npos || prefix == L"." || prefix == L"..")
        throw std::invalid_argument("The cache folder prefix must be a plain name");
    // The name is random, so a clash with an existing path is all but impossible; a few draws
    // settle it without ever taking over a folder someone else made.
    for (int attempt = 0;; ++attempt)
    {
        const std::filesystem::path path = MakeCacheFolderPath(prefix);
        // mkdir creates the folder and tests for a clash in a single step, and it fails on an
        // existing link too. Mode 0700 keeps other users out from the start.
        if (::mkdir(path.c_str(), 0700) == 0)
        {
            WriteCacheOwner(path);
            return path;
        }
        // Saved at once, since later library calls may change errno.
        const int error = errno;
        // Only a name clash is worth another draw; other errors, such as a missing permission,
        // throw right away. Attempts run from 0 to 16, so the 17th clash throws as well.
        if (error != EEXIST || attempt >= 16)
            throw std::filesystem::filesystem_error(
                "create_directory", path, std::error_code(error, std::generic_category()));
    }
}

} // namespace Kavro::Browser

// Only builds a path and creates nothing. Throws if the temporary directory cannot be determined.
std::filesystem::path MakeCacheFolderPath(const std::wstring& prefix)
{
    static const std::wstring kAlphabet = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 generator(device());
    // Both bounds are included, so for the 36 characters the index runs from 0 to 35.
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::wstring name = prefix;
    for (int i = 0; i < 16; ++i)
        name += kAlphabet[pick(generator)];
    return std::filesystem::temp_directory_path() / CefString(name).ToString();
}

void CChromiumContext::Start(const ChromiumContextSettings& given)
{
    settings = given;

    CefRefPtr<CCefBrowserApp> browserApp = new CCefBrowserApp();
    // The bridge serves the application's own pages only, so it knows the scheme.
    CefRefPtr<CCefRendererApp> rendererApp = new CCefRendererApp(
        given.customSchemeEnabled ? CChromiumCtrl::GetCustomSchemeName() : std::wstring());
    CefRefPtr<CKavroCefApp> app = new CKavroCefApp(
        browserApp, rendererApp, given.customSchemeEnabled, given.customSchemeName);

    const CefMainArgs mainArgs(GetModuleHandleW(nullptr));
    // In a sub-process this call blocks until its work is done; in the browser process it returns
    // -1 at once. It therefore has to come before everything that only the browser process may do.
    const int exitCode = CefExecuteProcess(mainArgs, app, nullptr);

    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    const std::wstring processLine = GetCommandLineW();
    if (!processLine.empty())
        commandLine->InitFromString(processLine);
    // A sub-process has done its work once CefExecuteProcess returns; whatever its exit code,
    // it must not go on as a second browser process.
    if (commandLine->HasSwitch("type"))
        throw ChromiumContextInitFailed("CefExecuteProcess returned " + std::to_string(exitCode),
                                        exitCode);

    // Tested before the cache folder is created, so a refused second start leaves no folder
    // behind.
    if (initialized)
        throw ChromiumContextInitFailed("CChromiumContext is already initialized");

    CefSettings cefSettings;
    cefSettings.no_sandbox = 1;
    cefSettings.multi_threaded_message_loop = 0;
    // CEF runs no message loop of its own here; the host has to call CefDoMessageLoopWork when CEF
    // schedules work.
    cefSettings.external_message_pump = 1;
    cefSettings.log_severity = LOGSEVERITY_DISABLE;
    cefSettings.remote_debugging_port = Kavro::Browser::RemoteDebuggingPortFor(
        given.remoteDebuggingPort, Kavro::Browser::IsDevelopmentBuild());
    const std::filesystem::path folder = Kavro::Browser::CreateCacheFolder(given.cacheFolderPrefix);
    cefSettings.root_cache_path = CefString(folder.string());
    const std::string locale = Kavro::Browser::LocaleFromEnvironment();
    // With no usable locale both fields stay empty and the choice is left to Chromium's defaults.
    if (locale.empty())
    {
        cefSettings.locale.clear();
        cefSettings.accept_language_list.clear();
    }
    else
    {
        cefSettings.locale = locale;
        cefSettings.accept_language_list = locale;
    }

    initialized = CefInitialize(mainArgs, cefSettings, app, nullptr);
    if (!initialized)
    {
        // Errors of this cleanup are ignored so that the caller gets the failed initialization as
        // the reason. The member `cacheFolder` is set only after success and doesn't name the
        // deleted folder.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        throw ChromiumContextInitFailed("CefInitialize failed");
    }
    cacheFolder = folder;

    // Comes after CefInitialize because the factory is registered with the global request context,
    // which exists only once CEF is running.
    if (given.customSchemeEnabled && !given.customSchemeName.empty())
        CefRegisterSchemeHandlerFactory(given.customSchemeName, CefString(),
                                        new CCustomSchemeHandlerFactory(given.customSchemeFolder));
}
