#include "browser/ChromiumContext.h"

#include "browser/ChromiumCtrl.h"
#include "browser/CustomSchemeHandler.h"
#include "browser/KavroCefApp.h"
#include "cef/Cef.h"
#include "win32/CommandLine.h"
#include "win32/Environment.h"
#include "win32/Module.h"
#include "win32/VersionInfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace Kavro::Browser
{
namespace
{

/// A language of two or three letters, with an optional country of two or three letters or
/// digits after "_".
bool IsLocaleName(std::string_view text)
{
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isAlnum = [&](char c) { return isAlpha(c) || (c >= '0' && c <= '9'); };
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

} // namespace

std::string LocaleFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const std::optional<std::string> value = Kavro::Win32::ReadEnvironment(name);
        if (!value || value->empty())
            continue;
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

int RemoteDebuggingPortFor(int port, bool developmentBuild)
{
    return developmentBuild ? port : 0;
}

std::filesystem::path CreateCacheFolder(const std::wstring& prefix)
{
    if (prefix.find_first_of(L"/\\") != std::wstring::npos || prefix == L"." || prefix == L"..")
        throw std::invalid_argument("The cache folder prefix must be a plain name");
    // The name is random, so a clash with an existing path is all but impossible; a few draws
    // settle it without ever taking over a folder someone else made.
    for (int attempt = 0;; ++attempt)
    {
        const std::filesystem::path path = MakeCacheFolderPath(prefix);
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        const int error = errno;
        if (error != EEXIST || attempt >= 16)
            throw std::filesystem::filesystem_error(
                "create_directory", path, std::error_code(error, std::generic_category()));
    }
}

} // namespace Kavro::Browser

std::filesystem::path MakeCacheFolderPath(const std::wstring& prefix)
{
    static const std::wstring kAlphabet = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 generator(device());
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

    if (initialized)
        throw ChromiumContextInitFailed("CChromiumContext is already initialized");

    CefSettings cefSettings;
    cefSettings.no_sandbox = 1;
    cefSettings.multi_threaded_message_loop = 0;
    cefSettings.external_message_pump = 1;
    cefSettings.log_severity = LOGSEVERITY_DISABLE;
    cefSettings.remote_debugging_port = Kavro::Browser::RemoteDebuggingPortFor(
        given.remoteDebuggingPort, Kavro::Browser::IsDevelopmentBuild());
    const std::filesystem::path folder = Kavro::Browser::CreateCacheFolder(given.cacheFolderPrefix);
    cefSettings.root_cache_path = CefString(folder.string());
    const std::string locale = Kavro::Browser::LocaleFromEnvironment();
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
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        throw ChromiumContextInitFailed("CefInitialize failed");
    }
    cacheFolder = folder;

    if (given.customSchemeEnabled && !given.customSchemeName.empty())
        CefRegisterSchemeHandlerFactory(given.customSchemeName, CefString(),
                                        new CCustomSchemeHandlerFactory(given.customSchemeFolder));
}
