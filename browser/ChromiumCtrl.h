#pragma once

// The browser control: one browser in a child window of a host window, commands for the page,
// and the program's window onto the process-wide browser context.
//
// Threads: window creation, sizing and the commands on the main thread; ExecuteJavaScript also
// from any other thread (the call is queued, never waited for).

#include "PxExport.h"
#include "browser/ChromiumContext.h"
#include "browser/ChromiumMessageHandler.h"
#include "cef/CefBrowser.h"
#include "mfc/Wnd.h"

#include <atomic>
#include <mutex>
#include <string>

class VMCHROMIUM_API CChromiumCtrl : public CWnd
{
public:
    /// Registers the window classes "ChromiumCtrl" and "PrintPreview" (each once). Throws the
    /// framework's resource exception when a class cannot be registered.
    CChromiumCtrl();
    ~CChromiumCtrl() override;

    /// Makes the control's window (class "ChromiumCtrl", never with scroll bars) and its
    /// browser. Answers the window creation's result; the browser may still be missing.
    int Create(CWnd* parent, DWORD style, const ChromiumSettings& settings);

    // Commands that do nothing unless the context is up and the control has a browser.
    void Find(const CefString& text, bool forward, bool matchCase, bool findNext);
    void ClearFindResults();
    void Copy();
    void SelectAll();
    void Print();
    /// Prints the page to a PDF file of its own (see PrintPreview.h) and, once written, shows it
    /// in a preview window; tells the user when that fails. Returns at once.
    void PrintPreview(const CefPdfPrintSettings& settings);
    /// The same with the engine's default page setup.
    void PrintPreview();

    // Commands for a control with a browser; without one they do nothing and log once.
    /// Calls the page function `functionName` with `argument`, parsed as JSON by the page when
    /// `json` is true. Any thread.
    void ExecuteJavaScript(const CefString& functionName, const CefString& argument, bool json);
    void LoadURL(const CefString& url);
    void Reload();
    void ReloadIgnoreCache();
    void ZoomBy(double delta);
    void SetZoomLevel(double level);

    /// The context is up and the control has a browser.
    bool IsBrowserCreated() const;
    /// The browser, null until the window's creation made one. Any thread.
    CefRefPtr<CefBrowser> GetBrowser() const;

    /// Starts the browser context of this process (main thread). True; or throws
    /// ChromiumContextInitFailed (in a browser sub-process, with its exit code). A second call
    /// while started returns true and changes nothing. A start removes the print preview files
    /// an earlier run left.
    static bool Init(const ChromiumContextSettings& settings);
    /// Stops the context: ten work steps, then the engine's shutdown; removes this start's cache
    /// folder. Does nothing when not started. Throws nothing: a step that fails is logged and
    /// the next one runs, so that the folder goes whatever went wrong before.
    static void Shutdown();

    /// Whether the context is up (no browser is looked at).
    static bool _IsBrowserCreated();
    static bool IsCustomSchemeEnabled();
    /// The scheme name of the settings, lower-cased.
    static std::wstring GetCustomSchemeName();
    /// "<scheme as given>://app/index.html" when the scheme is enabled and named, else empty.
    static std::wstring GetCustomSchemeEntryUrl();

    /// Registers a window class with the control's look (double clicks, arrow cursor, button
    /// face background) unless it exists. True; throws the framework's resource exception when
    /// the registration fails.
    static bool RegisterWindowClass(const std::wstring& className);

    static CChromiumContext chromiumContext;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    afx_msg void OnSize(UINT kind, int cx, int cy);

    DECLARE_MESSAGE_MAP()

private:
    /// The browser when one exists; otherwise logs (once per control) that `command` was
    /// skipped.
    CefRefPtr<CefBrowser> BrowserFor(const char* command);
    bool IsGuardOpen() const;

    mutable std::mutex m_browserMutex;
    CefRefPtr<CefBrowser> m_browser;
    std::atomic<bool> m_loggedMissingBrowser{false};
};

/// Makes a browser as a child of `parent`, over its whole client area.
VMCHROMIUM_API CefRefPtr<CefBrowser> CreateBrowserAsChild(CWnd* parent, CefRefPtr<CefClient> client,
                                                          const std::wstring& url);
