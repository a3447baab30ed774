/*
 * Receives the engine's callbacks for one browser, passes them to the host's message handler and
 * decides what the page may load or call. A navigation first meets OnBeforeBrowse, which diverts
 * system-browser links; what remains reaches OnBeforeResourceLoad, where the request's facts are
 * checked against the current rules. Page messages reach the host only from the main frame of an
 * application origin. The host handler is optional, and without it events are dropped while the
 * filtering still works.
 */
#include "browser/ClientHandler.h"

#include "browser/ChromiumCtrl.h"
#include "cef/Cef.h"
#include "win32/Log.h"
#include "win32/Services.h"

using Kavro::Win32::Log;
using Kavro::Win32::LogLevel;
using Kavro::Win32::LogSafe;

namespace
{

// Copies what the rules need out of the engine's objects, so the checks work on plain values. The
// request must not be null, which both callers test first. Without a frame, frameUrl stays empty
// and hasFrame tells this apart from a frame whose URL is empty.
Kavro::Browser::RequestFacts FactsOf(CefRefPtr<CefRequest> request, CefRefPtr<CefFrame> frame)
{
    Kavro::Browser::RequestFacts facts;
    facts.url = request->GetURL().ToWString();
    facts.resourceType = request->GetResourceType();
    facts.hasFrame = frame != nullptr;
    if (frame)
        facts.frameUrl = frame->GetURL().ToWString();
    facts.referrerUrl = request->GetReferrerURL().ToWString();
    facts.firstPartyUrl = request->GetFirstPartyForCookies().ToWString();
    return facts;
}

} // namespace

// The file path is worked out once from the URL the browser opens with, and stays the same
// wherever the page navigates later.
CClientHandler::CClientHandler(CChromiumCtrl* owner, CChromiumMessageHandler* handler,
                               std::wstring ownUrl)
    : m_owner(owner), m_handler(handler), m_ownFilePath(Kavro::Browser::FilePathOfUrl(ownUrl))
{
}

CClientHandler::~CClientHandler() = default;

const std::set<std::wstring>& CClientHandler::allowedHosts()
{
    return Kavro::Browser::AllowedHosts();
}

// The engine asks the client for each kind of handler; a null answer here would switch off the
// matching callbacks below.
CefRefPtr<CefContextMenuHandler> CClientHandler::GetContextMenuHandler()
{
    return this;
}

CefRefPtr<CefLoadHandler> CClientHandler::GetLoadHandler()
{
    return this;
}

CefRefPtr<CefRequestHandler> CClientHandler::GetRequestHandler()
{
    return this;
}

bool CClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                              CefProcessId, CefRefPtr<CefProcessMessage> message)
{
    // False tells the engine that the message was not handled here; other message names are left
    // alone.
    if (!message || message->GetName() != CefString("execute_native_code_from_javascript"))
        return false;
    const std::wstring sender = frame ? frame->GetURL().ToWString() : std::wstring();
    // Both conditions must hold: a sub-frame is turned away even when its own URL is an
    // application origin. Without a frame the sender is empty and the message is dropped too.
    if (!frame || !frame->IsMain() ||
        !Kavro::Browser::IsApplicationOrigin(sender, CChromiumCtrl::GetCustomSchemeName()))
    {
        Log(LogLevel::Warning, "Page message dropped: it came from " +
                                   LogSafe(CefString(sender).ToString()) +
                                   (frame && !frame->IsMain() ? " (a sub-frame)" : ""));
        // A dropped message still counts as handled, so nothing else takes it up.
        return true;
    }
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // Entry 0 is the function name and entry 1 the JSON text, the same order ExecuteJavaScript
    // uses in the other direction.
    if (m_handler)
        m_handler->ExecuteNativeCodeFromJavaScript(arguments->GetString(0).ToWString(),
                                                   arguments->GetString(1).ToWString());
    return true;
}

void CClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                         CefRefPtr<CefContextMenuParams> params,
                                         CefRefPtr<CefMenuModel> model)
{
    if (m_handler)
        m_handler->OnBeforeContextMenu(params, model);
}

bool CClientHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                          CefRefPtr<CefContextMenuParams> params, int commandId,
                                          cef_event_flags_t eventFlags)
{
    // The host is asked first and can replace a built-in command by answering true for its id; the
    // built-in ones run only when it declines or there is no host handler.
    if (m_handler && m_handler->OnContextMenuCommand(params, commandId, eventFlags))
        return true;
    return RunBuiltInMenuCommand(browser, commandId);
}

bool CClientHandler::RunBuiltInMenuCommand(CefRefPtr<CefBrowser> browser, int commandId)
{
    if (!browser)
        return false;
    switch (commandId)
    {
    case kCommandViewSource:
        browser->GetMainFrame()->ViewSource();
        return true;
    case kCommandShowDevTools:
    {
        CefRefPtr<CefBrowserHost> host = browser->GetHost();
        CefWindowInfo windowInfo;
        windowInfo.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
        windowInfo.bounds = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
        windowInfo.parent_window = host->GetWindowHandle();
        windowInfo.window_name = "DevTools";
        // The tools window gets the same client as the page, so its events and requests pass
        // through this class as well. The point 0,0 counts as empty, meaning no element is picked
        // for inspection.
        host->ShowDevTools(windowInfo, host->GetClient(), CefBrowserSettings(), CefPoint{0, 0});
        return true;
    }
    default:
        return false;
    }
}

void CClientHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                 cef_errorcode_t errorCode, const CefString& errorText,
                                 const CefString& failedUrl)
{
    if (m_handler)
        m_handler->OnLoadError(frame, errorCode, errorText.ToWString(), failedUrl.ToWString());
}

void CClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               int httpStatusCode)
{
    if (m_handler)
        m_handler->OnLoadEnd(browser, frame, httpStatusCode);
}

bool CClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, bool, bool)
{
    const std::wstring url = request->GetURL().ToWString();
    // A link for the system browser is never shown here, whatever the allow-list says.
    if (Kavro::Browser::IsSystemBrowserLink(url))
    {
        // The target is empty when the link is refused. Opened or refused, the answer is true,
        // which cancels the navigation in this browser.
        if (const auto target = Kavro::Browser::SystemBrowserTarget(url, allowedHosts()))
            Kavro::Win32::OpenUrl(std::wstring_view(*target));
        else
            Log(LogLevel::Warning,
                "System-browser link refused: " + LogSafe(request->GetURL().ToString()));
        return true;
    }
    // Anything else goes on to the resource stage, where the allow-list cancels what it
    // refuses.
    (void)frame;
    return false;
}

CefRefPtr<CefResourceRequestHandler>
CClientHandler::GetResourceRequestHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                          CefRefPtr<CefRequest>, bool, bool, const CefString&,
                                          bool&)
{
    // Answering with this object for every request is what brings each load to
    // OnBeforeResourceLoad; null would leave it to the engine's default handling.
    return this;
}

cef_return_value_t CClientHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser>,
                                                        CefRefPtr<CefFrame> frame,
                                                        CefRefPtr<CefRequest> request,
                                                        CefRefPtr<CefCallback> callback)
{
    // The engine calls this on its IO thread, not the main thread. The check therefore reads only
    // the own file path, set in the constructor, and context settings that are fixed once start-up
    // is over.
    if (IsAllowedRequest(request, frame))
        return RV_CONTINUE;
    if (callback)
        callback->Cancel();
    return RV_CANCEL;
}

// Built anew for each check from the process-wide settings and this browser's own file path. The
// scheme name arrives lower-cased, whatever case the settings hold.
Kavro::Browser::FilterRules CClientHandler::Rules() const
{
    Kavro::Browser::FilterRules rules;
    rules.customSchemeEnabled = CChromiumCtrl::IsCustomSchemeEnabled();
    rules.customSchemeName = CChromiumCtrl::GetCustomSchemeName();
    rules.ownFilePath = m_ownFilePath;
    rules.build = Kavro::Browser::CurrentBuildKind();
    return rules;
}

bool CClientHandler::IsAllowedRequest(CefRefPtr<CefRequest> request,
                                      CefRefPtr<CefFrame> frame) const
{
    // A null request is refused, and the short circuit keeps FactsOf from touching it.
    return request && Kavro::Browser::IsAllowedRequest(FactsOf(request, frame), Rules());
}

bool CClientHandler::IsCustomSchemeRequestAllowed(CefRefPtr<CefRequest> request,
                                                  CefRefPtr<CefFrame> frame,
                                                  const std::wstring& scheme)
{
    // Needs no client object: the scheme comes from the caller, so neither the own file path nor
    // the build kind is passed on.
    return request && Kavro::Browser::IsCustomSchemeRequestAllowed(FactsOf(request, frame), scheme);
}

bool CClientHandler::HasScheme(const CefString& url, const std::wstring& scheme)
{
    return Kavro::Browser::HasScheme(url.ToWString(), scheme);
}
