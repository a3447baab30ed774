#pragma once

// The process-wide browser context: the start-up settings, the context that keeps them, and the
// start-up failure. One context per process, started by CChromiumCtrl::Init before any window is
// made and stopped by CChromiumCtrl::Shutdown at exit.
//
// Threads: Init and Shutdown on the main thread only; the settings copy is fixed once start-up
// is over and may then be read from any thread.

#include "PxExport.h"
#include "cef/CefBase.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

/// The start-up settings handed to CChromiumCtrl::Init.
struct VMCHROMIUM_API ChromiumContextSettings
{
    /// Where print preview writes the PDF it then shows.
    CefString printPreviewPdfPath;
    /// The developer-tools port; used by development builds only, and there only on the
    /// loopback interface. Other builds keep remote debugging off whatever this holds.
    int remoteDebuggingPort = 8081;
    /// First part of the name of this start's cache folder (a plain name, no folder).
    std::wstring cacheFolderPrefix = L"kavro_chromium_cache_";
    bool customSchemeEnabled = false;
    /// Kept as given; the control lower-cases it where it compares.
    std::wstring customSchemeName;
    /// The folder whose files the custom scheme serves.
    std::wstring customSchemeFolder;
};

/// The context of this process.
struct VMCHROMIUM_API CChromiumContext
{
    bool initialized = false;
    ChromiumContextSettings settings;
    /// The cache folder this start made; removed by Shutdown.
    std::filesystem::path cacheFolder;

    /// The start-up sequence; reached through CChromiumCtrl::Init only. Throws
    /// ChromiumContextInitFailed, the file-system error of the temporary folder, or the
    /// framework's resource exception when the pump window's class cannot be registered.
    void Start(const ChromiumContextSettings& settings);
};

/// Start-up failed. In a browser sub-process this carries the sub-process's exit code, with
/// which the process must end.
class VMCHROMIUM_API ChromiumContextInitFailed : public std::runtime_error
{
public:
    explicit ChromiumContextInitFailed(const std::string& message,
                                       std::optional<int> exitCode = std::nullopt)
        : std::runtime_error(message), m_exitCode(exitCode)
    {
    }
    /// The exit code of a finished sub-process; nothing in the browser process.
    std::optional<int> ExitCode() const { return m_exitCode; }

private:
    std::optional<int> m_exitCode;
};

/// The path of a new cache folder: the temporary folder joined with `prefix` and 16 characters
/// drawn from a-z and 0-9. Nothing is created here.
VMCHROMIUM_API std::filesystem::path MakeCacheFolderPath(const std::wstring& prefix);

namespace Kavro::Browser
{

/// The locale text from the environment: the first of LC_ALL, LC_MESSAGES and LANG that is set
/// and not empty, without its code set and modifier ("en_GB.UTF-8" gives "en_GB"). Empty for
/// "C", "POSIX", nothing, or a text that is not a language with an optional country.
std::string LocaleFromEnvironment();

/// Whether this is a development build (the version data's special build).
bool IsDevelopmentBuild();

/// The debugging port handed to the engine: the given one in development builds, else 0 (off).
int RemoteDebuggingPortFor(int port, bool developmentBuild);

/// The file in each cache folder that holds the id of the process that made it.
inline constexpr const char* kCacheOwnerFile = "pellix-process-id";

/// Makes a new cache folder for `prefix` exclusively with mode 0700 (a new name while the one
/// drawn exists), and writes this process's id into its kCacheOwnerFile. Throws
/// std::filesystem::filesystem_error when it cannot be made, and std::invalid_argument for a
/// prefix that is not a plain name.
std::filesystem::path CreateCacheFolder(const std::wstring& prefix);

/// Removes the cache folders for `prefix` in the temporary folder whose making process has
/// ended (its id in kCacheOwnerFile). Those of a running copy of the program, folders without
/// that file and anything else stay. Failures are logged, never thrown. The number removed.
int RemoveLeftCacheFolders(const std::wstring& prefix);

/// Removes this start's cache folder at the end, after the engine's processes have ended. An
/// entry that a process made as it ended can still stop a removal part-way: the removal is
/// taken up again, a few times a moment apart, until the folder is gone. Whether it is; a folder
/// that stays is logged, never thrown.
bool RemoveCacheFolder(const std::filesystem::path& folder);

/// Whether `id` is a process id (digits only) that no running process has.
bool HasProcessEnded(std::string_view id);

} // namespace Kavro::Browser
