#pragma once

// The browser-process client of one browser: forwards context-menu, load and page-message events
// to the host's handler, carries out the view-source and developer-tools commands, decides what
// the browser may load (NavigationFilter.h), and hands system-browser links to the URL opener.
//
// Threads: GetResourceRequestHandler and OnBeforeResourceLoad on the engine's IO thread, the rest
// on the main thread. The filter reads only fixed data, so nothing is locked.

#include "PxExport.h"
#include "browser/ChromiumMessageHandler.h"
#include "browser/NavigationFilter.h"
#include "cef/CefBrowser.h"

#include <set>
#include <string>

class CChromiumCtrl;

class VMCHROMIUM_API CClientHandler : public CefClient,
                                      public CefContextMenuHandler,
                                      public CefLoadHandler,
                                      public CefRequestHandler,
                                      public CefResourceRequestHandler
{
public:
    static constexpr int kCommandViewSource = 26550;
    static constexpr int kCommandShowDevTools = 26551;
    static constexpr const wchar_t* kSystemBrowserSuffix = Kavro::Browser::kSystemBrowserSuffix;

    /// `ownUrl` is the URL the control was created with; when it names a file, that file (and
    /// no other) may be shown.
    CClientHandler(CChromiumCtrl* owner, CChromiumMessageHandler* handler,
                   std::wstring ownUrl = {});
    ~CClientHandler() override;

    /// The hosts http and https URLs may name for the system browser (see NavigationFilter.h).
    static const std::set<std::wstring>& allowedHosts();

    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override;
    CefRefPtr<CefLoadHandler> GetLoadHandler() override;
    CefRefPtr<CefRequestHandler> GetRequestHandler() override;
    /// Page messages are taken only from the main frame of a document of the application's
    /// origin; others are dropped and logged. Other message names answer false.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefProcessId sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params,
                             CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params, int commandId,
                              cef_event_flags_t eventFlags) override;

    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     cef_errorcode_t errorCode, const CefString& errorText,
                     const CefString& failedUrl) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;

    /// A system-browser link is cancelled here (and opened when allowed); anything else goes on
    /// to the resource stage, where OnBeforeResourceLoad decides.
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect) override;
    CefRefPtr<CefResourceRequestHandler>
    GetResourceRequestHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, bool isNavigation, bool isDownload,
                              const CefString& requestInitiator,
                              bool& disableDefaultHandling) override;
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefRequest> request,
                                            CefRefPtr<CefCallback> callback) override;

    bool IsAllowedRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefFrame> frame) const;
    static bool IsCustomSchemeRequestAllowed(CefRefPtr<CefRequest> request,
                                             CefRefPtr<CefFrame> frame, const std::wstring& scheme);
    static bool HasScheme(const CefString& url, const std::wstring& scheme);
    /// The view-source and developer-tools commands; false for any other.
    bool RunBuiltInMenuCommand(CefRefPtr<CefBrowser> browser, int commandId);

    /// The filter rules of this browser under the context's settings.
    Kavro::Browser::FilterRules Rules() const;

private:
    CChromiumCtrl* m_owner;
    CChromiumMessageHandler* m_handler;
    std::wstring m_ownFilePath;

    IMPLEMENT_REFCOUNTING(CClientHandler);
};
