/*
 * Wraps one embedded browser in a child window and runs the start and end of the process-wide
 * browser context. Init has to succeed before a control is created; Create then passes the
 * settings through window creation to OnCreate, which makes the browser and stores it in m_browser
 * under the mutex. Commands fetch it back through GetBrowser: one group silently needs both the
 * context and a browser, the other goes through BrowserFor and logs the first skip. Shutdown
 * drains the engine's pending work, stops it and then removes the cache folder, in that order.
 */
#include "browser/ChromiumCtrl.h"

#include "browser/ClientHandler.h"
#include "browser/PrintPreview.h"
#include "cef/Cef.h"
#include "win32/Log.h"

#include <cwctype>
#include <exception>
#include <string>

// Shared by every control. Shutdown resets the flag and the folder path but leaves the settings as
// they were.
CChromiumContext CChromiumCtrl::chromiumContext;

BEGIN_MESSAGE_MAP(CChromiumCtrl, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

CChromiumCtrl::CChromiumCtrl()
{
    // A window can only be created from a registered class, so both are ready before Create can
    // run. Later controls find them registered and change nothing.
    RegisterWindowClass(L"ChromiumCtrl");
    RegisterWindowClass(L"PrintPreview");
}

CChromiumCtrl::~CChromiumCtrl()
{
    // GetBrowser may be running on another thread. Only the control's own reference is dropped
    // here; a caller that already holds a copy keeps the browser object alive.
    std::lock_guard lock(m_browserMutex);
    m_browser = nullptr;
}

int CChromiumCtrl::Create(CWnd* parent, DWORD style, const ChromiumSettings& settings)
{
    // Only the address of the settings travels, through the creation parameter to OnCreate.
    // WM_CREATE is handled before CreateEx returns, so the settings object itself need not live
    // longer than this call.
    return CreateEx(0, L"ChromiumCtrl", L"", style & ~(WS_HSCROLL | WS_VSCROLL), CRect(), parent, 0,
                    const_cast<ChromiumSettings*>(&settings));
}

// Windows takes -1 as a failed creation and destroys the window. Both 0 and 1 let it live, so a
// browser that could not be made leaves a working window without one.
int CChromiumCtrl::OnCreate(LPCREATESTRUCT createStruct)
{
    if (Default() == -1)
        return -1;
    // Null when the window was created without settings; the browser then gets an empty URL and no
    // message handler.
    const auto* settings = static_cast<const ChromiumSettings*>(createStruct->lpCreateParams);
    const std::wstring url = settings ? settings->url : std::wstring();
    CefRefPtr<CClientHandler> client =
        new CClientHandler(this, settings ? settings->messageHandler : nullptr, url);
    // Made before the lock is taken: the mutex is not recursive, so a callback on this thread that
    // asked for GetBrowser during creation would otherwise block forever. Such a callback sees
    // null instead.
    CefRefPtr<CefBrowser> browser = CreateBrowserAsChild(this, client.get(), url);
    {
        std::lock_guard lock(m_browserMutex);
        m_browser = browser;
    }
    // Files dragged onto the page are the host's to take: this window system gives the
    // engine's window no drop target of its own, so there is nothing to revoke.
    return browser ? 1 : 0;
}

void CChromiumCtrl::OnSize(UINT kind, int cx, int cy)
{
    CWnd::OnSize(kind, cx, cy);
    CefRefPtr<CefBrowser> browser = GetBrowser();
    // Sizing messages can arrive while the window is still being created, before there is a
    // browser to fit.
    if (!browser)
        return;
    const HWND window = browser->GetHost()->GetWindowHandle();
    CRect rect;
    GetClientRect(&rect);
    HDWP positions = BeginDeferWindowPos(1);
    positions = DeferWindowPos(positions, window, nullptr, rect.left, rect.top, rect.Width(),
                               rect.Height(), SWP_NOZORDER);
    // DeferWindowPos gives null when it fails, and the batch is then gone and must not be ended.
    if (positions)
        EndDeferWindowPos(positions);
}

CefRefPtr<CefBrowser> CreateBrowserAsChild(CWnd* parent, CefRefPtr<CefClient> client,
                                           const std::wstring& url)
{
    CRect rect;
    parent->GetClientRect(&rect);
    CefWindowInfo windowInfo;
    windowInfo.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;
    windowInfo.parent_window = parent->GetSafeHwnd();
    windowInfo.bounds = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    windowInfo.runtime_style = CEF_RUNTIME_STYLE_ALLOY;
    CefBrowserSettings browserSettings;
    // The two null arguments mean no extra data for the renderer and the global request context,
    // so browsers made here share cookies and cache.
    return CefBrowserHost::CreateBrowserSync(windowInfo, client, url, browserSettings, nullptr,
                                             nullptr);
}

CefRefPtr<CefBrowser> CChromiumCtrl::GetBrowser() const
{
    // The copy is taken under the lock and holds its own reference, so the caller can go on using
    // the browser after the lock is released.
    std::lock_guard lock(m_browserMutex);
    return m_browser;
}

bool CChromiumCtrl::IsGuardOpen() const
{
    // The context flag closes the guard after Shutdown even for a control that still holds its
    // browser.
    return chromiumContext.initialized && GetBrowser() != nullptr;
}

bool CChromiumCtrl::IsBrowserCreated() const
{
    return IsGuardOpen();
}

CefRefPtr<CefBrowser> CChromiumCtrl::BrowserFor(const char* command)
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    // The exchange returns the old value, so of several threads arriving together just one logs.
    // The flag is not set back: after a skipped Reload, a skipped LoadURL is silent.
    if (!browser && !m_loggedMissingBrowser.exchange(true))
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                          std::string("Browser command skipped, the control has no browser: ") +
                              command);
    return browser;
}

void CChromiumCtrl::Find(const CefString& text, bool forward, bool matchCase, bool findNext)
{
    if (IsGuardOpen())
        GetBrowser()->GetHost()->Find(text, forward, matchCase, findNext);
}

void CChromiumCtrl::ClearFindResults()
{
    if (IsGuardOpen())
        GetBrowser()->GetHost()->StopFinding(true);
}

void CChromiumCtrl::Copy()
{
    if (IsGuardOpen())
        GetBrowser()->GetMainFrame()->Copy();
}

void CChromiumCtrl::SelectAll()
{
    if (IsGuardOpen())
        GetBrowser()->GetMainFrame()->SelectAll();
}

void CChromiumCtrl::Print()
{
    if (IsGuardOpen())
        GetBrowser()->GetHost()->Print();
}

void CChromiumCtrl::ExecuteJavaScript(const CefString& functionName, const CefString& argument,
                                      bool json)
{
    CefRefPtr<CefBrowser> browser = BrowserFor("ExecuteJavaScript");
    if (!browser)
        return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(json ? "execute_javascript_json" : "execute_javascript_string");
    // The list belongs to the message, so setting entries fills the message itself. The receiver
    // must read the same order: function name at 0, argument at 1.
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    arguments->SetString(0, functionName);
    arguments->SetString(1, argument);
    browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
}

void CChromiumCtrl::LoadURL(const CefString& url)
{
    if (CefRefPtr<CefBrowser> browser = BrowserFor("LoadURL"))
        browser->GetMainFrame()->LoadURL(url);
}

void CChromiumCtrl::Reload()
{
    if (CefRefPtr<CefBrowser> browser = BrowserFor("Reload"))
        browser->Reload();
}

void CChromiumCtrl::ReloadIgnoreCache()
{
    if (CefRefPtr<CefBrowser> browser = BrowserFor("ReloadIgnoreCache"))
        browser->ReloadIgnoreCache();
}

void CChromiumCtrl::ZoomBy(double delta)
{
    // Levels are logarithmic, with 0 as 100 %: a delta of 0.5 on level 1.0 sets 1.5, not 50 %
    // more.
    if (CefRefPtr<CefBrowser> browser = BrowserFor("ZoomBy"))
        browser->GetHost()->SetZoomLevel(browser->GetHost()->GetZoomLevel() + delta);
}

void CChromiumCtrl::SetZoomLevel(double level)
{
    if (CefRefPtr<CefBrowser> browser = BrowserFor("SetZoomLevel"))
        browser->GetHost()->SetZoomLevel(level);
}

bool CChromiumCtrl::_IsBrowserCreated()
{
    return chromiumContext.initialized;
}

bool CChromiumCtrl::IsCustomSchemeEnabled()
{
    return chromiumContext.settings.customSchemeEnabled;
}

std::wstring CChromiumCtrl::GetCustomSchemeName()
{
    std::wstring name = chromiumContext.settings.customSchemeName;
    // Works on a copy, so "MyApp" is returned as "myapp" while the settings, and the entry URL
    // built from them, keep "MyApp".
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return name;
}

std::wstring CChromiumCtrl::GetCustomSchemeEntryUrl()
{
    const ChromiumContextSettings& settings = chromiumContext.settings;
    if (!settings.customSchemeEnabled || settings.customSchemeName.empty())
        return {};
    return settings.customSchemeName + L"://app/index.html";
}

bool CChromiumCtrl::Init(const ChromiumContextSettings& settings)
{
    if (chromiumContext.initialized)
        return true;
    // A failed start leaves by exception, as does a finished sub-process, so the clean-up below
    // runs only in a browser process whose context is up.
    chromiumContext.Start(settings);
    if (chromiumContext.initialized)
    {
        Kavro::Browser::RemoveLeftPreviewFiles(
            std::filesystem::path(chromiumContext.settings.printPreviewPdfPath.ToString()));
        // The folders of runs that ended before they could remove their own (a crash, a kill).
        Kavro::Browser::RemoveLeftCacheFolders(chromiumContext.settings.cacheFolderPrefix);
    }
    return chromiumContext.initialized;
}

namespace
{

/// Runs one step of the end of the browser context. The program is on its way out: what a step
/// throws is logged, and the steps after it still run.
template <class Step>
void RunEndStep(const char* what, Step&& step) noexcept
{
    try
    {
        step();
        return;
    }
    catch (const std::exception& error)
    {
        // Building the text or writing the log can throw as well; control then falls through to
        // the shorter message below.
        try
        {
            Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                              std::string("The embedded browser's end could not ") + what + ": " +
                                  Kavro::Win32::LogSafe(error.what()));
            return;
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
    }
    // Reached when the step threw something other than a std::exception, or when the fuller
    // message failed. A failure here is swallowed, because an exception leaving a noexcept
    // function would end the program.
    try
    {
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                          std::string("The embedded browser's end could not ") + what);
    }
    catch (...)
    {
    }
}

} // namespace

void CChromiumCtrl::Shutdown()
{
    if (!chromiumContext.initialized)
        return;
    // Gives tasks still queued a chance to run before the engine stops. Each turn is a step of its
    // own, so one that throws does not cost the remaining turns.
    for (int step = 0; step < 10; ++step)
        RunEndStep("run its last work", [] { CefDoMessageLoopWork(); });
    // The engine's end returns once its processes have ended (or were stopped), so nothing
    // writes into the folder after it is removed.
    RunEndStep("stop the engine", [] { CefShutdown(); });
    chromiumContext.initialized = false;
    if (!chromiumContext.cacheFolder.empty())
    {
        RunEndStep("remove its cache folder",
                   [] { Kavro::Browser::RemoveCacheFolder(chromiumContext.cacheFolder); });
        // Forgotten even if the removal failed; a later Init with the same prefix can still pick
        // the folder up once this process has ended.
        chromiumContext.cacheFolder.clear();
    }
}

bool CChromiumCtrl::RegisterWindowClass(const std::wstring& className)
{
    WNDCLASSW existing{};
    // Registering a name twice in one module fails, so an existing class counts as success.
    if (GetClassInfoW(AfxGetInstanceHandle(), className.c_str(), &existing))
        return true;
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = AfxGetInstanceHandle();
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows accepts a system colour index plus one in place of a brush. The added one keeps
    // colour index 0 distinct from a null brush, which means no background.
    windowClass.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className.c_str();
    if (!AfxRegisterClass(&windowClass))
        AfxThrowResourceException();
    return true;
}
