/*
 * Wires the engine into the program's own message loop and hands out the process handlers.
 * CKavroCefApp adds the switch that leaves pumping to the program; the engine then reports due
 * work to CCefBrowserApp, which posts it to the pump window made in its constructor. Callbacks
 * with an empty body or a null result leave the engine's defaults in place.
 */
#include "browser/KavroCefApp.h"

#include "browser/ChromiumCtrl.h"

CCefBrowserApp::CCefBrowserApp()
{
    // The class has to exist before CreateEx can name it.
    CChromiumCtrl::RegisterWindowClass(L"CefMessagePump");
    pump = std::make_unique<CMessagePump>();
    pump->CreateEx(0, L"CefMessagePump", L"", WS_OVERLAPPEDWINDOW, CRect(), nullptr, 0);
}

CCefBrowserApp::~CCefBrowserApp() = default;

void CCefBrowserApp::GetCookieableSchemes(std::vector<CefString>&, bool&) {}

void CCefBrowserApp::OnContextInitialized() {}

void CCefBrowserApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine)
{
    commandLine->AppendSwitch("winhttp-proxy-resolver");
}

bool CCefBrowserApp::OnAlreadyRunningAppRelaunch(CefRefPtr<CefCommandLine>, const CefString&)
{
    // False tells the engine that the relaunch was not handled here.
    return false;
}

void CCefBrowserApp::OnScheduleMessagePumpWork(std::int64_t delayMs)
{
    // Posting moves the request to the thread that owns the window, where the pump's timer and
    // flags can be used without a lock. The delay travels in wParam and is read back as signed, so
    // a negative one survives.
    PostMessageW(pump->GetSafeHwnd(), CMessagePump::kPumpWorkMessage, static_cast<WPARAM>(delayMs),
                 0);
}

CefRefPtr<CefClient> CCefBrowserApp::GetDefaultClient()
{
    return nullptr;
}

CKavroCefApp::CKavroCefApp(CefRefPtr<CCefBrowserApp> browser, CefRefPtr<CCefRendererApp> renderer,
                           bool schemeEnabled, std::wstring schemeName)
    : browserApp(std::move(browser)), rendererApp(std::move(renderer)),
      customSchemeEnabled(schemeEnabled), customSchemeName(std::move(schemeName))
{
}

void CKavroCefApp::OnBeforeCommandLineProcessing(const CefString&,
                                                 CefRefPtr<CefCommandLine> commandLine)
{
    commandLine->AppendSwitch("--external-message-pump");
    commandLine->AppendSwitch("--disable-stack-profiler");
    commandLine->AppendSwitchWithValue("--uncaught-exception-stack-size", "0");
    commandLine->AppendSwitchWithValue("--force-light-mode", "1");
    commandLine->AppendSwitch("--disable-profiling");
}

void CKavroCefApp::OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar)
{
    if (customSchemeEnabled && !customSchemeName.empty())
        registrar->AddCustomScheme(customSchemeName, kCustomSchemeOptions);
}

CefRefPtr<CefResourceBundleHandler> CKavroCefApp::GetResourceBundleHandler()
{
    return nullptr;
}

CefRefPtr<CefBrowserProcessHandler> CKavroCefApp::GetBrowserProcessHandler()
{
    return browserApp.get();
}

CefRefPtr<CefRenderProcessHandler> CKavroCefApp::GetRenderProcessHandler()
{
    return rendererApp.get();
}
