#pragma once

// The renderer half of the page protocol. The page gets two functions, setNativeCallback (it
// registers the page functions native code may call) and setBrowserCallback (it makes functions
// whose calls become page messages to native code). Native calls whose function is not
// registered yet wait, per browser, until it is. JSON crosses as text, turned into values and
// back by the page's own "parseJson" and "jsonStringify".
//
// Only the main frame of a document of the application's origin (the custom scheme, host "app")
// gets the bridge; every context still announces itself with "context_created". Registrations
// end with their context. Whatever the page does wrong (a missing or throwing helper, wrong
// argument types), a call is dropped and logged and nothing is sent.
//
// Written against the engine-shaped interface only, so that every engine runs this same code.
// Threads: the renderer's main thread only.

#include "PxExport.h"
#include "cef/CefBrowser.h"

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// A native call that waits for its page function.
struct VMCHROMIUM_API PendingPageCall
{
    CefString name;
    CefString text;
    bool json = false;
    /// The browser it came for; it waits for that browser's registration only.
    int browserId = 0;
};

class VMCHROMIUM_API CCefRendererApp : public CefRenderProcessHandler
{
public:
    using CallbackKey = std::pair<CefString, int>;
    using CallbackValue = std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>>;

    /// At most this many calls wait; beyond it the oldest is dropped.
    static constexpr std::size_t kMaxPendingCalls = 1000;

    /// `applicationScheme`: the custom scheme, lower-case; empty gives no page the bridge.
    explicit CCefRendererApp(std::wstring applicationScheme = {});

    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefProcessId sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    /// Replaces the entry of `key`.
    void RegisterCallback(const CallbackKey& key, const CallbackValue& value);
    /// Calls the page function `name` of the browser with `text` (parsed by "parseJson" when
    /// `json`), or queues the call until it is registered. The function's result, or null.
    CefRefPtr<CefV8Value> DispatchPageCall(CefRefPtr<CefBrowser> browser, const CefString& name,
                                           const CefString& text, bool json);
    /// Runs the registered function in its context with `value`; null when there is none, its
    /// context is gone, or it threw.
    CefRefPtr<CefV8Value> InvokeCallback(int browserId, const CefString& name,
                                         CefRefPtr<CefV8Value> value);
    /// Delivers the browser's waiting calls whose functions are registered now, in order.
    void ReplayPendingCalls(CefRefPtr<CefBrowser> browser);
    /// Whether a frame gets the bridge: the main frame showing the application's origin.
    bool IsBridgeFrame(CefRefPtr<CefFrame> frame) const;

    std::map<CallbackKey, CallbackValue> callbacks;
    std::vector<PendingPageCall> pendingCalls;

private:
    bool IsReady(const PendingPageCall& call) const;
    CefRefPtr<CefV8Value> Deliver(int browserId, const CefString& name, const CefString& text,
                                  bool json);

    std::wstring m_applicationScheme;
    IMPLEMENT_REFCOUNTING(CCefRendererApp);
};

/// setNativeCallback of the global object.
class VMCHROMIUM_API CSetNativeCallbackHandler : public CefV8Handler
{
public:
    explicit CSetNativeCallbackHandler(CCefRendererApp* app) : m_app(app) {}
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                 const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                 CefString& exception) override;

private:
    CCefRendererApp* m_app;
    IMPLEMENT_REFCOUNTING(CSetNativeCallbackHandler);
};

/// setBrowserCallback of the global object.
class VMCHROMIUM_API CSetBrowserCallbackRegisterHandler : public CefV8Handler
{
public:
    explicit CSetBrowserCallbackRegisterHandler(CCefRendererApp* app) : m_app(app) {}
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                 const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                 CefString& exception) override;

private:
    CCefRendererApp* m_app;
    IMPLEMENT_REFCOUNTING(CSetBrowserCallbackRegisterHandler);
};

/// The functions setBrowserCallback makes: each call sends a page message.
class VMCHROMIUM_API CSetBrowserCallbackHandler : public CefV8Handler
{
public:
    explicit CSetBrowserCallbackHandler(CCefRendererApp* app) : m_app(app) {}
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                 const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                 CefString& exception) override;

private:
    CCefRendererApp* m_app;
    IMPLEMENT_REFCOUNTING(CSetBrowserCallbackHandler);
};
