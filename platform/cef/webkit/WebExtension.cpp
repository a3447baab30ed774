// The web-process extension of the WebKitGTK engine: it plays the engine's renderer process.
// The bridge's CCefRendererApp runs here unchanged, over JavaScriptCore values shaped like the
// engine layer's V8 ones:
//
// - "window-object-cleared" of the default script world is OnContextCreated (the frame's
//   previous context gets OnContextReleased first); a page that goes is OnBrowserDestroyed;
// - process messages are WebKitUserMessages both ways;
// - "send-request" runs every sub-resource through the navigation filter; what it refuses is
//   not loaded.
//
// A browser's identifier is its page identifier, the same number the browser process sees.
// Everything here runs on the web process's main thread.

#include "browser/CefRendererApp.h"
#include "browser/NavigationFilter.h"
#include "cef/Cef.h"
#include "cef/webkit/UserMessage.h"
#include "win32/Log.h"

#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Gives an owned copy of a C string. Null becomes empty, because building a std::string from a
// null pointer is undefined and a WebKit getter such as a page's URI can return null.
std::string Utf8(const char* text)
{
    return text ? std::string(text) : std::string();
}

class JscBrowser;
class JscValue;

// Declared ahead of JscValue because JscContext::GetGlobal needs it first. It takes over the
// reference the caller holds on the value, so the caller must not release it afterwards.
CefRefPtr<CefV8Value> Wrap(JSCValue* value);

// Holds a copy of the message, so it stays readable after the JavaScriptCore exception has been
// cleared from its context.
class JscException final : public CefV8Exception
{
public:
    explicit JscException(std::string message) : m_message(std::move(message)) {}
    CefString GetMessage() override { return m_message; }

private:
    std::string m_message;
    IMPLEMENT_REFCOUNTING(JscException);
};

// The wrapper for one WebKitFrame. Both pointers are borrowed: JscBrowser::ForgetFrame calls
// Detach when the native frame goes, and a holder that still has the wrapper then gets empty
// answers and drops its messages.
class JscFrame final : public CefFrame
{
public:
    JscFrame(JscBrowser* browser, WebKitFrame* frame) : m_browser(browser), m_frame(frame) {}

    bool IsValid() override { return m_frame != nullptr; }
    bool IsMain() override { return m_frame && webkit_frame_is_main_frame(m_frame); }
    CefString GetIdentifier() override
    {
        return m_frame ? std::to_string(webkit_frame_get_id(m_frame)) : std::string();
    }
    CefString GetURL() override { return m_frame ? Utf8(webkit_frame_get_uri(m_frame)) : ""; }
    CefRefPtr<CefBrowser> GetBrowser() override;
    CefRefPtr<CefV8Context> GetV8Context() override { return m_context; }
    void LoadURL(const CefString&) override {}
    void Copy() override {}
    void SelectAll() override {}
    void ViewSource() override {}
    void SendProcessMessage(CefProcessId targetProcess,
                            CefRefPtr<CefProcessMessage> message) override;

    WebKitFrame* Native() const { return m_frame; }
    // Cuts every link at once. Dropping m_context also breaks a reference cycle, since the frame
    // holds its context and the JscContext holds its frame; without this neither would be freed.
    void Detach()
    {
        m_frame = nullptr;
        m_browser = nullptr;
        m_context = nullptr;
    }
    // Set by WindowObjectCleared and null until the first script context of the frame exists. The
    // static_casts to JscContext rely on nothing else being stored here.
    CefRefPtr<CefV8Context> m_context;

private:
    JscBrowser* m_browser;
    WebKitFrame* m_frame;
    IMPLEMENT_REFCOUNTING(JscFrame);
};

// Pairs one JSCContext with the frame it belongs to. WindowObjectCleared is where these are made,
// and the wrapper is afterwards found through Renderer::contexts.
class JscContext final : public CefV8Context
{
public:
    // Adds a reference of its own, so the caller still has to release the one it was given.
    JscContext(JSCContext* context, CefRefPtr<JscFrame> frame)
        : m_context(JSC_CONTEXT(g_object_ref(context))), m_frame(std::move(frame))
    {
    }
    ~JscContext() override
    {
        if (m_context)
            g_object_unref(m_context);
    }

    // Turns false at Invalidate, although the JSCContext stays referenced until destruction. A
    // holder of an outdated context can so see that it is over, while Native() still works as the
    // map key for removing it.
    bool IsValid() override { return m_context != nullptr && m_valid; }
    CefRefPtr<CefBrowser> GetBrowser() override
    {
        return m_frame ? m_frame->GetBrowser() : nullptr;
    }
    CefRefPtr<CefFrame> GetFrame() override { return m_frame.get(); }
    // JavaScriptCore returns the global object with a full reference, which Wrap takes over. An
    // invalidated context gives null.
    CefRefPtr<CefV8Value> GetGlobal() override
    {
        return m_valid ? Wrap(jsc_context_get_global_object(m_context)) : nullptr;
    }
    bool Enter() override;
    bool Exit() override;
    // Comparing addresses is enough, because lookups hand out the stored wrapper and do not make a
    // second one for the same context.
    bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }

    JSCContext* Native() const { return m_context; }
    void Invalidate() { m_valid = false; }

private:
    JSCContext* m_context;
    CefRefPtr<JscFrame> m_frame;
    bool m_valid = true;
    IMPLEMENT_REFCOUNTING(JscContext);
};

/// The web process's renderer state.
struct Renderer
{
    CefRefPtr<CCefRendererApp> app;
    // Empty when no custom scheme is in use; SendRequest then switches the custom-scheme rule off.
    std::wstring scheme;
    // Filled by BrowserOf and emptied by the weak-reference callback that PageCreated installs.
    std::map<guint64, CefRefPtr<JscBrowser>> browsers;
    /// Every live context by its JavaScriptCore context.
    std::map<JSCContext*, CefRefPtr<JscContext>> contexts;
    /// Contexts entered explicitly (ExecuteFunctionWithContext, Enter).
    std::vector<CefRefPtr<JscContext>> entered;
};
// Null until the entry function at the end makes it. The signal handlers are connected after that,
// so they use it without a check.
Renderer* renderer = nullptr;

// Owns the JscFrame wrappers of one page and releases their contexts in order. The page pointer is
// borrowed and goes null in Detach, after which the object can still be held by others.
class JscBrowser final : public CefBrowser
{
public:
    // The identifier is copied here because it is still asked for after the page has gone, for
    // instance by IsSame or during OnBrowserDestroyed.
    explicit JscBrowser(WebKitWebPage* page)
        : m_page(page), m_identifier(static_cast<int>(webkit_web_page_get_id(page)))
    {
    }

    bool IsValid() override { return m_page != nullptr; }
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    int GetIdentifier() override { return m_identifier; }
    bool IsSame(CefRefPtr<CefBrowser> that) override
    {
        return that && that->GetIdentifier() == m_identifier;
    }
    CefRefPtr<CefFrame> GetMainFrame() override
    {
        if (!m_page)
            return nullptr;
            // Still the one way to the main frame of a page in this API version.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        WebKitFrame* main = webkit_web_page_get_main_frame(m_page);
#pragma GCC diagnostic pop
        // The main frame's wrapper may be made by this very call; it then has no context until the
        // window object is cleared.
        return main ? FrameOf(main) : nullptr;
    }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    bool IsLoading() override
    {
        return false;
    }

    WebKitWebPage* Page() const
    {
        return m_page;
    }
    // Gives the one wrapper kept for a frame and makes it on first request. The weak reference is
    // added once for each new entry, and it is balanced either by firing or by the weak_unref in
    // Detach.
    CefRefPtr<JscFrame> FrameOf(WebKitFrame* frame)
    {
        auto& slot = m_frames[frame];
        if (!slot)
        {
            slot = new JscFrame(this, frame);
            // Frames are not reference-counted by WebKit's API in a way we can keep; forget
            // ours when the frame object goes.
            g_object_weak_ref(G_OBJECT(frame), &JscBrowser::FrameGone, this);
        }
        return slot;
    }
    // GLib calls this while the frame is being disposed. The address is passed on because it is
    // the key under which the wrapper is stored.
    static void FrameGone(gpointer data, GObject* gone)
    {
        static_cast<JscBrowser*>(data)->ForgetFrame(reinterpret_cast<WebKitFrame*>(gone));
    }
    // Ends one frame's wrapper: out of the map first, then the context's release is announced,
    // then the links are cut. A frame that is not in the map is ignored.
    void ForgetFrame(WebKitFrame* frame)
    {
        const auto found = m_frames.find(frame);
        if (found == m_frames.end())
            return;
        // This reference keeps the wrapper alive past the erase, which may have dropped the last
        // one.
        CefRefPtr<JscFrame> gone = found->second;
        m_frames.erase(found);
        if (gone->m_context && renderer)
        {
            auto* context = static_cast<JscContext*>(gone->m_context.get());
            // Told before Invalidate and Detach, so that the app still finds a valid context with
            // its frame and browser attached.
            renderer->app->OnContextReleased(this, gone.get(), gone->m_context);
            context->Invalidate();
            // The context object is still held by the frame here, so its native pointer can serve
            // as the key; Detach lets go of it afterwards.
            renderer->contexts.erase(context->Native());
        }
        gone->Detach();
    }
    // Ends all frames when the page goes. The caller must hold a reference to this browser, as the
    // page callback does.
    void Detach()
    {
        for (auto& [frame, object] : m_frames)
        {
            // The weak references carry this object as their data. Were they left in place, a
            // frame that outlives the browser would call FrameGone with a dangling pointer.
            g_object_weak_unref(G_OBJECT(frame), &JscBrowser::FrameGone, this);
            (void)object;
        }
        std::vector<WebKitFrame*> frames;
        // The keys are copied first because ForgetFrame erases from m_frames, which would
        // invalidate the iterator of a loop over the map itself.
        for (auto& entry : m_frames)
            frames.push_back(entry.first);
        for (WebKitFrame* frame : frames)
            ForgetFrame(frame);
        // From here on GetMainFrame gives null and SendProcessMessage of any frame drops its
        // message.
        m_page = nullptr;
    }

private:
    WebKitWebPage* m_page;
    int m_identifier;
    // Keyed by address, so an entry has to go together with its native frame: a later frame could
    // be given the same address.
    std::map<WebKitFrame*, CefRefPtr<JscFrame>> m_frames;
    IMPLEMENT_REFCOUNTING(JscBrowser);
};

CefRefPtr<CefBrowser> JscFrame::GetBrowser()
{
    return m_browser;
}

// Sends to the browser process and drops the message silently when it is meant for another
// process, is null, or comes from a detached frame or page.
void JscFrame::SendProcessMessage(CefProcessId targetProcess, CefRefPtr<CefProcessMessage> message)
{
    if (targetProcess != PID_BROWSER || !message || !m_browser || !m_browser->Page())
        return;
    WebKitUserMessage* userMessage =
        webkit_user_message_new(message->GetName().ToString().c_str(),
                                Kavro::Cef::detail::ArgumentsToVariant(message->GetArgumentList()));
    // The new message has a floating reference, which this call takes over, so nothing is released
    // here. No callback is given, as no reply is expected.
    webkit_web_page_send_message_to_view(m_browser->Page(), userMessage, nullptr, nullptr, nullptr);
}

// Contexts nest: each Enter pushes one entry, and the top one decides where CreateValue makes its
// values.
bool JscContext::Enter()
{
    renderer->entered.push_back(this);
    return true;
}

// Leaves only when this context is on top, otherwise the stack stays as it is. After A.Enter() and
// B.Enter(), A.Exit() gives false; B.Exit() followed by A.Exit() both succeed.
bool JscContext::Exit()
{
    if (renderer->entered.empty() || renderer->entered.back().get() != this)
        return false;
    renderer->entered.pop_back();
    return true;
}

// Finds the context for new values. One that was entered explicitly wins over the one whose script
// is calling native code; with neither, the result is null.
CefRefPtr<JscContext> CurrentJscContext()
{
    if (!renderer)
        return nullptr;
    if (!renderer->entered.empty())
        return renderer->entered.back();
    // Null outside a callback from JavaScript. Null is not a key in the map, so the lookup then
    // simply finds nothing.
    JSCContext* current = jsc_context_get_current();
    const auto found = renderer->contexts.find(current);
    return found != renderer->contexts.end() ? found->second : nullptr;
}

/// A function made by native code: its handler and name.
struct NativeFunction
{
    // This reference keeps the handler alive as long as the JavaScript function can still be
    // called.
    CefRefPtr<CefV8Handler> handler;
    CefString name;
};

// Wraps one JavaScript value. The handler is known only to the wrapper that CreateValue makes for
// a new function; a wrapper made later for the same function, say by GetValue, has no
// NativeFunction.
class JscValue final : public CefV8Value
{
public:
    // Adds its own reference and leaves the caller's alone. Use Take where the caller's reference
    // is to be handed over.
    explicit JscValue(JSCValue* value, NativeFunction* native = nullptr)
        : m_value(JSC_VALUE(g_object_ref(value))), m_native(native)
    {
    }
    ~JscValue() override { g_object_unref(m_value); }

    JSCValue* Native() const { return m_value; }

    bool IsValid() override { return true; }
    bool IsUndefined() override { return jsc_value_is_undefined(m_value); }
    bool IsNull() override { return jsc_value_is_null(m_value); }
    bool IsBool() override { return jsc_value_is_boolean(m_value); }
    // The range is tested before the cast, because converting a double outside int is undefined.
    // So 3.0 passes, 3.5 fails as it differs from 3, 2147483648.0 fails the range, and NaN fails
    // every comparison.
    bool IsInt() override
    {
        if (!jsc_value_is_number(m_value))
            return false;
        const double number = jsc_value_to_double(m_value);
        return number >= -2147483648.0 && number <= 2147483647.0 &&
               number == static_cast<double>(static_cast<int>(number));
    }
    // True for whole numbers too: 5 is both an int and a double here, so a caller that tells them
    // apart has to ask IsInt first.
    bool IsDouble() override { return jsc_value_is_number(m_value); }
    bool IsString() override { return jsc_value_is_string(m_value); }
    // Arrays and functions are objects as well in JavaScript, so the property methods below work
    // on them too.
    bool IsObject() override { return jsc_value_is_object(m_value); }
    bool IsArray() override { return jsc_value_is_array(m_value); }
    bool IsFunction() override { return jsc_value_is_function(m_value); }
    // Different JSCValue objects can stand for one JavaScript value, so equal pointers are just
    // the quick answer. Otherwise Object.is decides, for which NaN equals NaN but 0 differs from
    // -0. Null or a foreign value type gives false.
    bool IsSame(CefRefPtr<CefV8Value> that) override
    {
        auto* other = dynamic_cast<JscValue*>(that.get());
        if (!other)
            return false;
        if (other->m_value == m_value)
            return true;
        JSCValue* same = jsc_value_function_call(
            jsc_context_evaluate(jsc_value_get_context(m_value), "Object.is", -1), JSC_TYPE_VALUE,
            m_value, JSC_TYPE_VALUE, other->m_value, G_TYPE_NONE);
        const bool result = same && jsc_value_to_boolean(same);
        if (same)
            g_object_unref(same);
        return result;
    }

    bool GetBoolValue() override { return jsc_value_to_boolean(m_value); }
    int GetIntValue() override { return jsc_value_to_int32(m_value); }
    double GetDoubleValue() override { return jsc_value_to_double(m_value); }
    // Gives text for real strings only: a number yields an empty string and is not converted as
    // JavaScript would do.
    CefString GetStringValue() override
    {
        if (!jsc_value_is_string(m_value))
            return CefString();
        gchar* text = jsc_value_to_string(m_value);
        CefString result(text ? text : "");
        g_free(text);
        return result;
    }

    bool HasValue(const CefString& key) override
    {
        return IsObject() && jsc_value_object_has_property(m_value, key.ToString().c_str());
    }
    CefRefPtr<CefV8Value> GetValue(const CefString& key) override
    {
        if (!IsObject())
            return nullptr;
        return Take(jsc_value_object_get_property(m_value, key.ToString().c_str()));
    }
    // A negative index is refused before the cast, which would turn -1 into 4294967295.
    CefRefPtr<CefV8Value> GetValue(int index) override
    {
        if (!IsObject() || index < 0)
            return nullptr;
        return Take(jsc_value_object_get_property_at_index(m_value, static_cast<guint>(index)));
    }
    // Without attributes this is a plain assignment; with them the property is defined anew
    // through a descriptor. A null or foreign value, or a target that is not an object, gives
    // false.
    bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                  cef_v8_propertyattribute_t attribute) override
    {
        auto* given = dynamic_cast<JscValue*>(value.get());
        if (!IsObject() || !given)
            return false;
        if (attribute == V8_PROPERTY_ATTRIBUTE_NONE)
            jsc_value_object_set_property(m_value, key.ToString().c_str(), given->m_value);
        else
        {
            // The given attributes take rights away while JavaScriptCore's flags grant them, so
            // each test is negated. READONLY alone leaves configurable and enumerable; READONLY
            // with DONTENUM leaves configurable.
            int flags = JSC_VALUE_PROPERTY_CONFIGURABLE;
            if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY))
                flags |= JSC_VALUE_PROPERTY_WRITABLE;
            if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM))
                flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
            jsc_value_object_define_property_data(m_value, key.ToString().c_str(),
                                                  static_cast<JSCValuePropertyFlags>(flags),
                                                  given->m_value);
        }
        return true;
    }
    bool SetValue(int index, CefRefPtr<CefV8Value> value) override
    {
        auto* given = dynamic_cast<JscValue*>(value.get());
        if (!IsObject() || !given || index < 0)
            return false;
        jsc_value_object_set_property_at_index(m_value, static_cast<guint>(index), given->m_value);
        return true;
    }
    // Appends to what the caller's list already holds. An object without enumerable properties may
    // give a null array, which both the loop and g_strfreev accept.
    bool GetKeys(std::vector<CefString>& keys) override
    {
        if (!IsObject())
            return false;
        gchar** names = jsc_value_object_enumerate_properties(m_value);
        for (gchar** name = names; name && *name; ++name)
            keys.emplace_back(*name);
        g_strfreev(names);
        return true;
    }
    int GetArrayLength() override
    {
        if (!IsArray())
            return 0;
        JSCValue* length = jsc_value_object_get_property(m_value, "length");
        const int result = jsc_value_to_int32(length);
        g_object_unref(length);
        return result;
    }

    // A native function answers with the name it was created under; another function is asked for
    // its "name" property, and anything else has an empty name.
    CefString GetFunctionName() override
    {
        if (m_native)
            return m_native->name;
        return IsFunction() ? GetValue("name")->GetStringValue() : CefString();
    }
    // Null for a function that the page's own script defined.
    CefRefPtr<CefV8Handler> GetFunctionHandler() override
    {
        return m_native ? m_native->handler : nullptr;
    }
    // Calls through the function's own "call" method, as that takes the receiver as first
    // argument. Null means that the value is no function or that the script threw; HasException
    // tells which.
    CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                          const CefV8ValueList& arguments) override
    {
        if (!IsFunction())
            return nullptr;
        JSCContext* context = jsc_value_get_context(m_value);
        auto* self = dynamic_cast<JscValue*>(object.get());
        // Function.prototype.call gives the call its "this".
        JSCValue* undefined = jsc_value_new_undefined(context);
        std::vector<JSCValue*> values;
        // The receiver comes first: calling f with object o and arguments 1 and 2 builds {o, 1,
        // 2}, which runs f.call(o, 1, 2). Without an object, "this" is undefined.
        values.push_back(self ? self->m_value : undefined);
        for (const auto& argument : arguments)
        {
            auto* given = dynamic_cast<JscValue*>(argument.get());
            // An argument that cannot be passed becomes undefined instead of being left out, so
            // that the ones after it keep their positions.
            values.push_back(given ? given->m_value : undefined);
        }
        // An exception left over from earlier would otherwise be taken for one of this call.
        jsc_context_clear_exception(context);
        JSCValue* result = jsc_value_object_invoke_methodv(
            m_value, "call", static_cast<guint>(values.size()), values.data());
        // Released after the call, because the list borrows it without a reference of its own.
        g_object_unref(undefined);
        if (JSCException* exception = jsc_context_get_exception(context))
        {
            // The text is copied before the next line clears the exception from the context.
            m_exception = new JscException(Utf8(jsc_exception_get_message(exception)));
            jsc_context_clear_exception(context);
            if (result)
                g_object_unref(result);
            return nullptr;
        }
        return Take(result);
    }
    // The entered context decides where values made during the call belong; the call itself runs
    // in the function's own context. An invalid context is refused before anything is entered, so
    // Enter and Exit stay paired.
    CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                     CefRefPtr<CefV8Value> object,
                                                     const CefV8ValueList& arguments) override
    {
        if (!context || !context->IsValid())
            return nullptr;
        context->Enter();
        CefRefPtr<CefV8Value> result = ExecuteFunction(object, arguments);
        context->Exit();
        return result;
    }
    bool HasException() override { return m_exception != nullptr; }
    CefRefPtr<CefV8Exception> GetException() override { return m_exception; }
    bool ClearException() override
    {
        m_exception = nullptr;
        return true;
    }

    // Adopts the caller's reference: the wrapper adds one and the given one is dropped, which
    // leaves the count unchanged. Null passes through as null.
    static CefRefPtr<CefV8Value> Take(JSCValue* value)
    {
        if (!value)
            return nullptr;
        CefRefPtr<CefV8Value> wrapped = new JscValue(value);
        g_object_unref(value);
        return wrapped;
    }

private:
    // An owned reference. It keeps the JavaScript value from being collected, and with a function
    // also the NativeFunction that m_native points to.
    JSCValue* m_value;
    NativeFunction* m_native; // owned by the JavaScript function
    // Set by ExecuteFunction when the script throws, and kept until ClearException or until a
    // later call throws again.
    CefRefPtr<CefV8Exception> m_exception;
    IMPLEMENT_REFCOUNTING(JscValue);
};

CefRefPtr<CefV8Value> Wrap(JSCValue* value)
{
    return JscValue::Take(value);
}

// The entry from JavaScript into native code for every function CreateValue makes. It wraps the
// arguments, runs the handler and turns its result or exception text back into JavaScript terms.
JSCValue* CallNative(GPtrArray* arguments, gpointer data)
{
    auto* native = static_cast<NativeFunction*>(data);
    JSCContext* context = jsc_context_get_current();
    CefV8ValueList list;
    // The array owns its elements; each wrapper adds a reference of its own, so a handler may keep
    // an argument beyond the call.
    for (guint index = 0; arguments && index < arguments->len; ++index)
        list.push_back(new JscValue(JSC_VALUE(g_ptr_array_index(arguments, index))));
    CefRefPtr<CefV8Value> result;
    CefString exception;
    native->handler->Execute(native->name, nullptr, list, result, exception);
    // Exception text takes precedence over any result: the script sees a thrown error, and the
    // undefined returned here is just a filler.
    if (!exception.empty())
    {
        jsc_context_throw(context, exception.ToString().c_str());
        return jsc_value_new_undefined(context);
    }
    auto* value = dynamic_cast<JscValue*>(result.get());
    // Returned with a reference of its own, which the caller takes.
    return value ? JSC_VALUE(g_object_ref(value->Native())) : jsc_value_new_undefined(context);
}

// The engine as seen from the web process: contexts and values work, while everything about
// starting, browsers and scheme handlers belongs to the browser process and is refused.
class JscEngine final : public Kavro::Cef::Engine
{
public:
    int ExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>) override { return -1; }
    bool Initialize(const CefMainArgs&, const CefSettings&, CefRefPtr<CefApp>) override
    {
        return false;
    }
    void Shutdown() override {}
    void DoMessageLoopWork() override {}
    bool RegisterSchemeHandlerFactory(const CefString&, const CefString&,
                                      CefRefPtr<CefSchemeHandlerFactory>) override
    {
        return false;
    }
    bool ClearSchemeHandlerFactories() override { return false; }
    CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo&, CefRefPtr<CefClient>,
                                            const CefString&, const CefBrowserSettings&) override
    {
        return nullptr;
    }
    CefRefPtr<CefV8Context> CurrentContext() override { return CurrentJscContext().get(); }
    CefRefPtr<CefV8Context> EnteredContext() override { return CurrentJscContext().get(); }
    // Makes a value in the current context and gives null when there is none, as outside both an
    // entered context and a script callback. The new values carry a full reference, which Wrap
    // takes over.
    CefRefPtr<CefV8Value> CreateValue(int kind, bool boolValue, double number,
                                      const CefString& text,
                                      CefRefPtr<CefV8Handler> handler) override
    {
        CefRefPtr<JscContext> current = CurrentJscContext();
        if (!current)
            return nullptr;
        JSCContext* context = current->Native();
        switch (kind)
        {
        case Kavro::Cef::kUndefinedValue:
            return Wrap(jsc_value_new_undefined(context));
        case Kavro::Cef::kNullValue:
            return Wrap(jsc_value_new_null(context));
        case Kavro::Cef::kBoolValue:
            return Wrap(jsc_value_new_boolean(context, boolValue));
        // JavaScript has one number type, so both kinds are made from the same argument.
        case Kavro::Cef::kIntValue:
        case Kavro::Cef::kDoubleValue:
            return Wrap(jsc_value_new_number(context, number));
        case Kavro::Cef::kStringValue:
            return Wrap(jsc_value_new_string(context, text.ToString().c_str()));
        case Kavro::Cef::kObjectValue:
            return Wrap(jsc_value_new_object(context, nullptr, nullptr));
        case Kavro::Cef::kArrayValue:
        {
            // G_TYPE_NONE ends the list of initial elements, which is empty here. For an array,
            // number is the wanted length: 3 gives a length of 3 without any element set.
            JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
            if (number > 0)
            {
                JSCValue* length = jsc_value_new_number(context, number);
                jsc_value_object_set_property(array, "length", length);
                g_object_unref(length);
            }
            return Wrap(array);
        }
        case Kavro::Cef::kFunctionValue:
        {
            if (!handler)
                return nullptr;
            // Belongs to the JavaScript function from the next statement on: the destroy callback
            // deletes it when the function is collected.
            auto* native = new NativeFunction{handler, text};
            JSCValue* function = jsc_value_new_function_variadic(
                context, text.ToString().c_str(), G_CALLBACK(CallNative), native,
                +[](gpointer data) { delete static_cast<NativeFunction*>(data); }, JSC_TYPE_VALUE);
            // Constructed directly and not through Take, so that this wrapper knows its
            // NativeFunction. The constructor added a reference, hence the release that follows.
            CefRefPtr<CefV8Value> wrapped = new JscValue(function, native);
            g_object_unref(function);
            return wrapped;
        }
        default:
            return nullptr;
        }
    }
};

// Gives the one browser object of a page and makes it when needed, so callers do not depend on
// PageCreated having run first.
CefRefPtr<JscBrowser> BrowserOf(WebKitWebPage* page)
{
    auto& slot = renderer->browsers[webkit_web_page_get_id(page)];
    if (!slot)
        slot = new JscBrowser(page);
    return slot;
}

// Replaces the frame's context on each new document. The old one is taken down completely before
// the new one is stored, since both could have the same JSCContext as their key.
void WindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                         gpointer)
{
    CefRefPtr<JscBrowser> browser = BrowserOf(page);
    CefRefPtr<JscFrame> cefFrame = browser->FrameOf(frame);
    if (cefFrame->m_context)
    {
        auto* old = static_cast<JscContext*>(cefFrame->m_context.get());
        // Announced while the old context is still valid and still attached to the frame.
        renderer->app->OnContextReleased(browser.get(), cefFrame.get(), cefFrame->m_context);
        old->Invalidate();
        renderer->contexts.erase(old->Native());
        // Comes last because this may be the final reference to the old context, which the lines
        // above still use.
        cefFrame->m_context = nullptr;
    }
    JSCContext* native = webkit_frame_get_js_context_for_script_world(frame, world);
    CefRefPtr<JscContext> context = new JscContext(native, cefFrame);
    // JscContext holds its own reference, so the one that came with the getter is given back.
    g_object_unref(native);
    renderer->contexts[context->Native()] = context;
    cefFrame->m_context = context.get();
    // Entered for the duration of the callback, so that whatever OnContextCreated builds lands in
    // the new context.
    context->Enter();
    renderer->app->OnContextCreated(browser.get(), cefFrame.get(), context.get());
    context->Exit();
}

/// The engine shows a PDF document with a viewer built into it, whose files it serves itself
/// under a scheme of its own. A page that is a file has been let through by the browser
/// process as the control's own file (print preview), so its viewer may load; no other page
/// gets it.
bool IsPdfViewerOfOwnFile(const std::string& url, const std::string& pageUrl)
{
    static constexpr std::string_view kViewer = "webkit-pdfjs-viewer://pdfjs/";
    return url.starts_with(kViewer) && pageUrl.starts_with("file:///");
}

// Decides on each request of the page: TRUE stops it and FALSE lets it go on. Two exceptions are
// passed first; everything else is put to the filter rules.
gboolean SendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const std::string url = Utf8(webkit_uri_request_get_uri(request));
    const std::string pageUrl = Utf8(webkit_web_page_get_uri(page));
    // The page's own document was let through by the browser process's navigation decision.
    if (url == pageUrl)
        return FALSE;
    if (IsPdfViewerOfOwnFile(url, pageUrl))
        return FALSE;
    Kavro::Browser::RequestFacts facts;
    facts.url = CefString(url).ToWString();
    // The signal does not say what kind of resource is wanted, so every request is judged as a
    // sub-resource.
    facts.resourceType = RT_SUB_RESOURCE;
    facts.frameUrl = CefString(pageUrl).ToWString();
    // A request that is not HTTP has no headers, so null is possible; the referrer then stays
    // unset.
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr)
        facts.referrerUrl = CefString(referrer).ToWString();
    // Before the page has an address of its own, the request counts as its own first party.
    facts.firstPartyUrl = pageUrl.empty() ? facts.url : facts.frameUrl;
    Kavro::Browser::FilterRules rules;
    rules.customSchemeEnabled = !renderer->scheme.empty();
    rules.customSchemeName = renderer->scheme;
    rules.build = Kavro::Browser::CurrentBuildKind();
    if (Kavro::Browser::IsAllowedRequest(facts, rules))
        return FALSE;
    Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                      "Request refused: " + Kavro::Win32::LogSafe(url));
    return TRUE;
}

// Hands a message from the browser process to the app. TRUE tells WebKit that it was handled.
gboolean PageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    CefRefPtr<JscBrowser> browser = BrowserOf(page);
    CefRefPtr<CefProcessMessage> received = Kavro::Cef::detail::MessageFromVariant(
        webkit_user_message_get_name(message), webkit_user_message_get_parameters(message));
    // Values made while a message is handled belong to the main frame's context, as they
    // would in the engine's renderer.
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    CefRefPtr<CefV8Context> context = frame ? frame->GetV8Context() : nullptr;
    // With no context yet, the message is still delivered, but CreateValue then has no entered
    // context to work in.
    if (context)
        context->Enter();
    renderer->app->OnProcessMessageReceived(browser.get(), frame, PID_BROWSER, received);
    if (context)
        context->Exit();
    return TRUE;
}

void PageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    // Makes the browser object right away, so that it exists even if the page runs no script.
    BrowserOf(page);
    g_signal_connect(page, "send-request", G_CALLBACK(SendRequest), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(PageMessage), nullptr);
    // The identifier travels as the callback's data, because the page is already being disposed
    // when the callback runs and should not be asked for it.
    g_object_weak_ref(
        G_OBJECT(page),
        +[](gpointer data, GObject*)
        {
            const guint64 id = static_cast<guint64>(reinterpret_cast<guintptr>(data));
            const auto found = renderer->browsers.find(id);
            if (found == renderer->browsers.end())
                return;
            // Kept by this reference while it leaves the map. Detach then releases the contexts,
            // so the app hears OnContextReleased for each before OnBrowserDestroyed.
            CefRefPtr<JscBrowser> browser = found->second;
            renderer->browsers.erase(found);
            browser->Detach();
            renderer->app->OnBrowserDestroyed(browser.get());
        },
        reinterpret_cast<gpointer>(static_cast<guintptr>(webkit_web_page_get_id(page))));
}

} // namespace

// WebKit looks this exported name up when it loads the extension, so the name and signature are
// fixed.
extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* userData)
{
    // The browser process passes the scheme as a string. Missing data or another type leaves it
    // empty, which means no custom scheme.
    std::string scheme;
    if (userData && g_variant_is_of_type(const_cast<GVariant*>(userData), G_VARIANT_TYPE_STRING))
        scheme = g_variant_get_string(const_cast<GVariant*>(userData), nullptr);
    // State, app and engine are set up before the signals are connected, because the handlers rely
    // on all three.
    renderer = new Renderer;
    renderer->scheme = CefString(scheme).ToWString();
    renderer->app = new CCefRendererApp(renderer->scheme);
    Kavro::Cef::SetEngine(std::make_shared<JscEngine>());
    g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(WindowObjectCleared), nullptr);
}
