#pragma once

// The application objects start-up gives the browser engine: CKavroCefApp in every process, and
// its browser-process handler CCefBrowserApp, which owns the hidden message-pump window.

#include "PxExport.h"
#include "browser/CefRendererApp.h"
#include "browser/MessagePump.h"
#include "cef/CefBrowser.h"

#include <memory>
#include <string>

class VMCHROMIUM_API CCefBrowserApp : public CefBrowserProcessHandler
{
public:
    /// Registers the class "CefMessagePump" when needed and makes the hidden pump window
    /// (UI thread). Throws the framework's resource exception when the class cannot be had.
    CCefBrowserApp();
    ~CCefBrowserApp() override;

    void GetCookieableSchemes(std::vector<CefString>& schemes, bool& includeDefaults) override;
    void OnContextInitialized() override;
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override;
    bool OnAlreadyRunningAppRelaunch(CefRefPtr<CefCommandLine> commandLine,
                                     const CefString& currentDirectory) override;
    /// Posts the work request to the pump window; any thread, never waits.
    void OnScheduleMessagePumpWork(std::int64_t delayMs) override;
    CefRefPtr<CefClient> GetDefaultClient() override;

    /// The hidden pump window.
    std::unique_ptr<CMessagePump> pump;

private:
    IMPLEMENT_REFCOUNTING(CCefBrowserApp);
};

class VMCHROMIUM_API CKavroCefApp : public CefApp
{
public:
    CKavroCefApp(CefRefPtr<CCefBrowserApp> browser, CefRefPtr<CCefRendererApp> renderer,
                 bool schemeEnabled, std::wstring schemeName);

    /// Adds the engine switches every process runs with.
    void OnBeforeCommandLineProcessing(const CefString& processType,
                                       CefRefPtr<CefCommandLine> commandLine) override;
    /// Registers the custom scheme (standard, secure, CORS and fetch enabled) when it is enabled
    /// and named.
    void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override;
    CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override;
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override;

    CefRefPtr<CCefBrowserApp> browserApp;
    CefRefPtr<CCefRendererApp> rendererApp;
    bool customSchemeEnabled;
    std::wstring customSchemeName;

    /// The scheme options: standard 1, secure 8, CORS-enabled 16, fetch-enabled 64.
    static constexpr int kCustomSchemeOptions =
        CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_SECURE | CEF_SCHEME_OPTION_CORS_ENABLED |
        CEF_SCHEME_OPTION_FETCH_ENABLED;

private:
    IMPLEMENT_REFCOUNTING(CKavroCefApp);
};
