/*
 * Connects page script with native code inside the renderer process, using one table of registered
 * page functions and one queue of waiting calls. A native message becomes a page call, which runs
 * at once if its function is registered and is queued if not; setNativeCallback fills the table
 * and then replays the queue. In the other direction, setBrowserCallback creates functions that
 * turn their first argument into text and send it to the browser process. Both directions use
 * InvokeCallback, so the JSON helpers are ordinary table entries which the page must register
 * itself. The handlers hold a plain pointer to the app object, which must outlive them.
 */
#include "browser/CefRendererApp.h"

#include "browser/NavigationFilter.h"
#include "win32/Log.h"

#include <algorithm>

using Kavro::Win32::Log;
using Kavro::Win32::LogLevel;
using Kavro::Win32::LogSafe;

namespace
{

// Both helpers are looked up in `callbacks` under the browser's id like other page functions, so
// the page has to pass them to setNativeCallback first.
const CefString kParseJson("parseJson");
const CefString kJsonStringify("jsonStringify");

// Only logs. The caller still has to return without delivering or sending anything.
void Drop(const std::string& why)
{
    Log(LogLevel::Warning, "Page bridge: " + why);
}

} // namespace

CCefRendererApp::CCefRendererApp(std::wstring applicationScheme)
    : m_applicationScheme(std::move(applicationScheme))
{
}

// Reads the frame's URL anew at each call, so the answer can change when the frame navigates. A
// null frame gives false.
bool CCefRendererApp::IsBridgeFrame(CefRefPtr<CefFrame> frame) const
{
    return frame && frame->IsMain() &&
           Kavro::Browser::IsApplicationOrigin(frame->GetURL().ToWString(), m_applicationScheme);
}

void CCefRendererApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefV8Context> context)
{
    // The functions are put on the global object while the context is being created, before the
    // page's own scripts can look for them.
    if (IsBridgeFrame(frame) && context)
    {
        CefRefPtr<CefV8Value> global = context->GetGlobal();
        global->SetValue(
            "setNativeCallback",
            CefV8Value::CreateFunction("setNativeCallback", new CSetNativeCallbackHandler(this)),
            V8_PROPERTY_ATTRIBUTE_NONE);
        global->SetValue("setBrowserCallback",
                         CefV8Value::CreateFunction("setBrowserCallback",
                                                    new CSetBrowserCallbackRegisterHandler(this)),
                         V8_PROPERTY_ATTRIBUTE_NONE);
    }
    // Outside the bridge check and sent through the main frame, even when the context belongs to a
    // subframe. The message has no arguments, so it doesn't tell which frame it was.
    if (browser)
        browser->GetMainFrame()->SendProcessMessage(PID_BROWSER,
                                                    CefProcessMessage::Create("context_created"));
}

void CCefRendererApp::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                        CefRefPtr<CefV8Context> context)
{
    // Matches by context, not by browser: if a new document has already registered the same name,
    // that entry holds the new context and survives the release of the old one. Waiting calls are
    // left alone, so they can still reach the browser's next document.
    std::erase_if(callbacks, [&context](const auto& entry)
                  { return entry.second.first && entry.second.first->IsSame(context); });
}

void CCefRendererApp::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser)
{
    if (!browser)
        return;
    const int id = browser->GetIdentifier();
    // The second half of the key is the browser id. Both containers are cleared, since nothing can
    // register for this id any more and its waiting calls would only use up the shared limit.
    std::erase_if(callbacks, [id](const auto& entry) { return entry.first.second == id; });
    std::erase_if(pendingCalls, [id](const PendingPageCall& call) { return call.browserId == id; });
}

bool CCefRendererApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                               CefProcessId, CefRefPtr<CefProcessMessage> message)
{
    if (!message || !browser)
        return false;
    const CefString name = message->GetName();
    // The two messages have the same layout, function name and then text; they differ only in
    // whether the text goes through "parseJson".
    const bool json = name == CefString("execute_javascript_json");
    if (!json && name != CefString("execute_javascript_string"))
        return false;
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // The page function's result is discarded here; no reply goes back to the browser process.
    DispatchPageCall(browser, arguments->GetString(0), arguments->GetString(1), json);
    return true;
}

void CCefRendererApp::RegisterCallback(const CallbackKey& key, const CallbackValue& value)
{
    // std::map::emplace leaves an existing entry as it is, so without the erase a second
    // registration would keep the old function and its old context.
    callbacks.erase(key);
    callbacks.emplace(key, value);
}

bool CCefRendererApp::IsReady(const PendingPageCall& call) const
{
    // A JSON call needs two entries. With "update" registered but "parseJson" not, a JSON call to
    // "update" stays queued while a plain string call to it runs.
    return callbacks.contains({call.name, call.browserId}) &&
           (!call.json || callbacks.contains({kParseJson, call.browserId}));
}

// Null can mean that the call was queued as well as that it failed. A call to a registered
// function runs at once, even while calls to other functions are waiting.
CefRefPtr<CefV8Value> CCefRendererApp::DispatchPageCall(CefRefPtr<CefBrowser> browser,
                                                        const CefString& name,
                                                        const CefString& text, bool json)
{
    const PendingPageCall call{name, text, json, browser->GetIdentifier()};
    if (!IsReady(call))
    {
        // The limit covers all browsers together, so the oldest call may belong to another one. At
        // 1000 waiting calls the front goes, leaving 999, and the new call makes it 1000 again.
        if (pendingCalls.size() >= kMaxPendingCalls)
        {
            Drop("too many calls wait for their page functions; dropped the oldest, to \"" +
                 LogSafe(pendingCalls.front().name.ToString()) + "\"");
            pendingCalls.erase(pendingCalls.begin());
        }
        pendingCalls.push_back(call);
        return nullptr;
    }
    return Deliver(call.browserId, name, text, json);
}

CefRefPtr<CefV8Value> CCefRendererApp::Deliver(int browserId, const CefString& name,
                                               const CefString& text, bool json)
{
    CefRefPtr<CefV8Value> value = CefV8Value::CreateString(text);
    if (json)
    {
        // A null pointer means the helper is missing, its context is invalid or it threw. A
        // JavaScript null is a value object of its own and is passed on.
        value = InvokeCallback(browserId, kParseJson, value);
        if (!value)
        {
            Drop("\"parseJson\" gave no value; the call to \"" + LogSafe(name.ToString()) +
                 "\" is dropped");
            return nullptr;
        }
    }
    return InvokeCallback(browserId, name, value);
}

CefRefPtr<CefV8Value> CCefRendererApp::InvokeCallback(int browserId, const CefString& name,
                                                      CefRefPtr<CefV8Value> value)
{
    const auto found = callbacks.find({name, browserId});
    if (found == callbacks.end())
        return nullptr;
    // Copies: the call may replace the registration.
    const CefRefPtr<CefV8Context> context = found->second.first;
    const CefRefPtr<CefV8Value> function = found->second.second;
    // The entry may outlast its context for a moment, so validity is checked before each run
    // rather than at registration only.
    if (!context || !context->IsValid() || !function || !function->IsFunction())
        return nullptr;
    // Enters the stored context itself, which matters for calls that come from a process message,
    // where no script is running. With no object given, the context's global object serves as
    // "this".
    CefRefPtr<CefV8Value> result =
        function->ExecuteFunctionWithContext(context, nullptr, CefV8ValueList{value});
    if (function->HasException())
    {
        Drop("page function \"" + LogSafe(name.ToString()) + "\" threw");
        // The function object stays registered and is used again, so its exception must not remain
        // on it and be taken for one of a later call.
        function->ClearException();
        return nullptr;
    }
    return result;
}

void CCefRendererApp::ReplayPendingCalls(CefRefPtr<CefBrowser> browser)
{
    if (!browser)
        return;
    const int id = browser->GetIdentifier();
    // Taken out first, so that a page function that registers again cannot disturb the walk.
    std::vector<PendingPageCall> ready;
    // Calls still missing a function, and those of other browsers, keep their place in the queue.
    // Each ready call is copied before true is returned, because its slot is then overwritten or
    // destroyed.
    std::erase_if(pendingCalls,
                  [&](const PendingPageCall& call)
                  {
                      if (call.browserId != id || !IsReady(call))
                          return false;
                      ready.push_back(call);
                      return true;
                  });
    // Deliver looks up each function again, so a registration replaced by an earlier call applies
    // to the later ones. A call that finds no function by now is not queued again.
    for (const PendingPageCall& call : ready)
        Deliver(id, call.name, call.text, call.json);
}

// Checks the whole array before registering anything. Bad input is logged and still returns true,
// meaning handled, so the page gets undefined and no exception.
bool CSetNativeCallbackHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>,
                                        const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                        CefString&)
{
    if (name != CefString("setNativeCallback"))
        return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    if (!browser)
        return true;
    if (arguments.empty() || !arguments[0] || !arguments[0]->IsArray())
    {
        Drop("setNativeCallback needs an array");
        return true;
    }
    const CefRefPtr<CefV8Value> list = arguments[0];
    std::vector<std::pair<CefString, CefRefPtr<CefV8Value>>> entries;
    for (int index = 0; index < list->GetArrayLength(); ++index)
    {
        CefRefPtr<CefV8Value> element = list->GetValue(index);
        std::vector<CefString> keys;
        if (!element || !element->IsObject() || element->IsArray() || !element->GetKeys(keys) ||
            keys.empty())
        {
            Drop("setNativeCallback: element " + std::to_string(index) +
                 " is not an object with a key");
            return true;
        }
        // Only the first key of each element counts; further keys are ignored.
        CefRefPtr<CefV8Value> function = element->GetValue(keys.front());
        if (!function || !function->IsFunction())
        {
            Drop("setNativeCallback: \"" + LogSafe(keys.front().ToString()) +
                 "\" is not a function");
            return true;
        }
        entries.emplace_back(keys.front(), function);
    }
    const int id = browser->GetIdentifier();
    // All entries are registered before the replay, so a list with "update" ahead of "parseJson"
    // still delivers a waiting JSON call to "update". If a name occurs twice, the last one wins.
    for (const auto& [functionName, function] : entries)
        m_app->RegisterCallback({functionName, id}, {context, function});
    m_app->ReplayPendingCalls(browser);
    return true;
}

bool CSetBrowserCallbackRegisterHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>,
                                                 const CefV8ValueList& arguments,
                                                 CefRefPtr<CefV8Value>&, CefString&)
{
    if (name != CefString("setBrowserCallback"))
        return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    if (!context)
        return true;
    if (arguments.empty() || !arguments[0] || !arguments[0]->IsArray())
    {
        Drop("setBrowserCallback needs an array");
        return true;
    }
    const CefRefPtr<CefV8Value> list = arguments[0];
    // Names are collected first, so one bad element means that no function is created, not even
    // for the valid names before it.
    std::vector<CefString> names;
    for (int index = 0; index < list->GetArrayLength(); ++index)
    {
        CefRefPtr<CefV8Value> element = list->GetValue(index);
        if (!element || !element->IsString() || element->GetStringValue().empty())
        {
            Drop("setBrowserCallback: element " + std::to_string(index) + " is not a name");
            return true;
        }
        names.push_back(element->GetStringValue());
    }
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    // One handler serves all the names; its Execute learns from `name` which function was called.
    // A global property that already has such a name is overwritten.
    CefRefPtr<CSetBrowserCallbackHandler> handler = new CSetBrowserCallbackHandler(m_app);
    for (const CefString& functionName : names)
        global->SetValue(functionName, CefV8Value::CreateFunction(functionName, handler.get()),
                         V8_PROPERTY_ATTRIBUTE_NONE);
    return true;
}

bool CSetBrowserCallbackHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>,
                                         const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                                         CefString&)
{
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    // The origin is checked at each call, not only when the function was made. A missing context
    // also leaves `browser` null, so the context is not used in that case.
    if (!browser || !m_app->IsBridgeFrame(context->GetFrame()))
    {
        Drop("page message \"" + LogSafe(name.ToString()) + "\" from outside the application");
        return true;
    }
    CefString text;
    // Only the first argument is sent. A call without arguments needs no "jsonStringify" and sends
    // an empty text.
    if (!arguments.empty())
    {
        CefRefPtr<CefV8Value> json =
            m_app->InvokeCallback(browser->GetIdentifier(), kJsonStringify, arguments[0]);
        // The helper is page code and may return something other than a string, for example
        // undefined.
        if (!json || !json->IsString())
        {
            Drop("\"jsonStringify\" gave no text; page message \"" + LogSafe(name.ToString()) +
                 "\" is dropped");
            return true;
        }
        text = json->GetStringValue();
    }
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create("execute_native_code_from_javascript");
    // Name first, then text: the same order in which OnProcessMessageReceived reads the calls
    // coming the other way.
    message->GetArgumentList()->SetString(0, name);
    message->GetArgumentList()->SetString(1, text);
    browser->GetMainFrame()->SendProcessMessage(PID_BROWSER, message);
    return true;
}
