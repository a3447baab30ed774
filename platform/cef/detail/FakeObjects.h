/*
 * Models the renderer and browser side of the engine as a small ownership tree: a browser holds
 * its client, its frames and its window, a frame holds the context of its current document, and a
 * context holds the global object from which page values are reached. Links from frame and window
 * back to the browser are plain pointers ended by Detach, while a context's link to its frame is
 * counted and ended by Invalidate. Navigate drives a load through the frame and gives it a new
 * context. Only the frame's browser pointer, its URL and the browser's call list have protection
 * of their own against use from several threads.
 */
#pragma once

// The objects of the fake engine: JavaScript values and contexts of its renderer, and its
// browsers, hosts and frames.

#include "cef/FakeEngine.h"
#include "mfc/Wnd.h"

#include <atomic>
#include <variant>

namespace Kavro::Cef::detail
{

class FakeV8Exception final : public CefV8Exception
{
public:
    explicit FakeV8Exception(CefString message) : m_message(std::move(message)) {}
    CefString GetMessage() override { return m_message; }

private:
    CefString m_message;
    IMPLEMENT_REFCOUNTING(FakeV8Exception);
};

// One class plays every JavaScript type: the kind given at construction decides which of the
// public payload fields mean anything. Getters check the kind and never convert, so a mismatch
// gives false, 0 or an empty string.
class FakeV8Value final : public CefV8Value
{
public:
    explicit FakeV8Value(ValueKind kind) : m_kind(kind) {}

    ValueKind Kind() const { return m_kind; }
    bool m_bool = false;
    // Shared by the int and double kinds, so either kind can be read through both number getters.
    double m_number = 0.0;
    CefString m_text; ///< a string's text, a function's name
    // A vector of pairs rather than a map, so properties keep the order they are stored in instead
    // of being sorted by key.
    std::vector<std::pair<CefString, CefRefPtr<CefV8Value>>> m_properties;
    std::vector<CefRefPtr<CefV8Value>> m_elements;
    CefRefPtr<CefV8Handler> m_handler;
    // The second way to back a function, next to m_handler. GetFunctionHandler reports only
    // m_handler, so a function that has just a page function gives a null handler.
    PageFunction m_pageFunction;

    bool IsValid() override { return true; }
    bool IsUndefined() override { return m_kind == kUndefinedValue; }
    bool IsNull() override { return m_kind == kNullValue; }
    bool IsBool() override { return m_kind == kBoolValue; }
    bool IsInt() override;
    // True for both number kinds, so it doubles as the "is a number" test in GetIntValue and
    // GetDoubleValue.
    bool IsDouble() override { return m_kind == kIntValue || m_kind == kDoubleValue; }
    bool IsString() override { return m_kind == kStringValue; }
    bool IsObject() override
    {
        // Arrays and functions count as objects too, so code that tells the three apart must test
        // IsArray and IsFunction before IsObject.
        return m_kind == kObjectValue || m_kind == kArrayValue || m_kind == kFunctionValue;
    }
    bool IsArray() override { return m_kind == kArrayValue; }
    bool IsFunction() override { return m_kind == kFunctionValue; }
    // Compares identity, not content: two separate values that both hold 1 are not the same.
    bool IsSame(CefRefPtr<CefV8Value> that) override { return that.get() == this; }
    bool GetBoolValue() override { return m_kind == kBoolValue && m_bool; }
    // The cast drops the fraction towards zero: 2.75 gives 2 and -2.75 gives -2.
    int GetIntValue() override { return IsDouble() ? static_cast<int>(m_number) : 0; }
    double GetDoubleValue() override { return IsDouble() ? m_number : 0.0; }
    CefString GetStringValue() override { return IsString() ? m_text : CefString(); }
    bool HasValue(const CefString& key) override;
    CefRefPtr<CefV8Value> GetValue(const CefString& key) override;
    CefRefPtr<CefV8Value> GetValue(int index) override;
    bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                  cef_v8_propertyattribute_t attribute) override;
    bool SetValue(int index, CefRefPtr<CefV8Value> value) override;
    bool GetKeys(std::vector<CefString>& keys) override;
    // A value that is not an array gives 0, just as an empty array does, so only IsArray can tell
    // them apart.
    int GetArrayLength() override { return IsArray() ? static_cast<int>(m_elements.size()) : 0; }
    CefString GetFunctionName() override { return IsFunction() ? m_text : CefString(); }
    CefRefPtr<CefV8Handler> GetFunctionHandler() override { return m_handler; }
    CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                          const CefV8ValueList& arguments) override;
    CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                     CefRefPtr<CefV8Value> object,
                                                     const CefV8ValueList& arguments) override;
    bool HasException() override { return m_exception != nullptr; }
    CefRefPtr<CefV8Exception> GetException() override { return m_exception; }
    bool ClearException() override
    {
        m_exception = nullptr;
        return true;
    }

private:
    ValueKind m_kind;
    CefRefPtr<CefV8Exception> m_exception;
    IMPLEMENT_REFCOUNTING(FakeV8Value);
};

class FakeFrame;

// Context and frame hold counted references to each other, a cycle that would keep both alive for
// good; Invalidate breaks it when the document goes.
class FakeV8Context final : public CefV8Context
{
public:
    FakeV8Context(CefRefPtr<FakeFrame> frame, std::string url);

    bool IsValid() override { return m_valid; }
    CefRefPtr<CefBrowser> GetBrowser() override;
    CefRefPtr<CefFrame> GetFrame() override;
    CefRefPtr<CefV8Value> GetGlobal() override { return m_global; }
    bool Enter() override;
    bool Exit() override;
    bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }

    /// The document is gone: the context stops working and lets go of its frame.
    void Invalidate();
    // The context has its own copy of the URL, apart from the frame's, which SetUrl can change.
    // The reference is good only while the context lives.
    const std::string& Url() const { return m_url; }

private:
    CefRefPtr<FakeFrame> m_frame;
    CefRefPtr<CefV8Value> m_global;
    std::string m_url;
    bool m_valid = true;
    IMPLEMENT_REFCOUNTING(FakeV8Context);
};

/// The browser's window, a child of the host's window; its end closes the browser.
class FakeBrowserWindow final : public CWnd
{
public:
    explicit FakeBrowserWindow(FakeBrowser* browser) : m_browser(browser) {}
    void Detach() { m_browser = nullptr; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Not owned: the browser owns this window through m_window, so Detach must clear the pointer
    // before a browser goes away under a window that can still get messages.
    FakeBrowser* m_browser;
};

class FakeBrowser;

// A frame may outlive its browser when other code still holds a reference. After Detach, IsValid
// is false and Browser gives null.
class FakeFrame final : public CefFrame
{
public:
    FakeFrame(FakeBrowser* browser, bool main, int identifier)
        : m_browser(browser), m_main(main), m_identifier(identifier)
    {
    }

    bool IsValid() override { return m_browser.load() != nullptr; }
    bool IsMain() override { return m_main; }
    CefString GetIdentifier() override { return std::to_string(m_identifier); }
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;
    CefRefPtr<CefV8Context> GetV8Context() override { return m_context; }
    void LoadURL(const CefString& url) override;
    void Copy() override;
    void SelectAll() override;
    void ViewSource() override;
    void SendProcessMessage(CefProcessId targetProcess,
                            CefRefPtr<CefProcessMessage> message) override;

    void SetUrl(const std::string& url);
    std::string Url() const;
    /// Releases the frame's context (OnContextReleased when `notify`).
    void ReleaseContext(bool notify);
    /// A new context for the frame's document (OnContextCreated, then the page script).
    void CreateContext();
    void Detach() { m_browser.store(nullptr); }
    // Load once into a local and test that, since a second call may already give null. The pointer
    // does not keep the browser alive.
    FakeBrowser* Browser() const { return m_browser.load(); }

private:
    std::atomic<FakeBrowser*> m_browser;
    bool m_main;
    int m_identifier;
    // Guards m_url, which cannot be atomic as a string; Url returns a copy, so callers need no
    // lock.
    mutable std::mutex m_urlMutex;
    std::string m_url;
    CefRefPtr<FakeV8Context> m_context;
    IMPLEMENT_REFCOUNTING(FakeFrame);
};

// Browser and host are one object with one reference count, so holding the host from GetHost also
// keeps the browser alive.
class FakeBrowser final : public CefBrowser, public CefBrowserHost
{
public:
    FakeBrowser(std::shared_ptr<FakeEngine> engine, int identifier, CefRefPtr<CefClient> client);
    ~FakeBrowser() override;

    /// Makes the browser's window; false when it cannot be made.
    bool MakeWindow(const CefWindowInfo& windowInfo);
    /// Loads `url` into `frame`: the navigation, the fetch, the new context and the load events.
    /// False when it was cancelled.
    bool Navigate(CefRefPtr<FakeFrame> frame, const std::string& url, bool reload);
    /// The window is gone: contexts released, the renderer told.
    void Close();
    CefRefPtr<FakeFrame> AddSubFrame(const std::string& url);
    void Record(std::string call);
    std::vector<std::string> Calls() const;
    FakeEngine& Engine() const { return *m_engine; }
    CefRefPtr<CefClient> Client() const { return m_client; }

    // CefBrowser.
    bool IsValid() override { return !m_closed; }
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    int GetIdentifier() override { return m_identifier; }
    bool IsSame(CefRefPtr<CefBrowser> that) override
    {
        // Compares identifiers rather than addresses, and a null browser is never the same.
        return that && that->GetIdentifier() == m_identifier;
    }
    CefRefPtr<CefFrame> GetMainFrame() override { return m_mainFrame; }
    void Reload() override;
    void ReloadIgnoreCache() override;
    // Navigate carries a load through to its load events before it returns, so there is no pending
    // state to report.
    bool IsLoading() override { return false; }

    // CefBrowserHost.
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    HWND GetWindowHandle() override;
    CefRefPtr<CefClient> GetClient() override { return m_client; }
    void CloseBrowser(bool forceClose) override;
    void Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) override;
    void StopFinding(bool clearSelection) override;
    void Print() override;
    void PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                    CefRefPtr<CefPdfPrintCallback> callback) override;
    double GetZoomLevel() override;
    void SetZoomLevel(double zoomLevel) override;
    void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                      const CefBrowserSettings& settings,
                      const CefPoint& inspectElementAt) override;

private:
    // Keeps the engine alive as long as the browser. The engine lists its browsers by plain
    // pointer, so this makes no cycle. Being declared first, it is released after the other
    // members.
    std::shared_ptr<FakeEngine> m_engine;
    int m_identifier;
    CefRefPtr<CefClient> m_client;
    CefRefPtr<FakeFrame> m_mainFrame; // set once in the constructor
    std::vector<CefRefPtr<FakeFrame>> m_subFrames;
    std::unique_ptr<FakeBrowserWindow> m_window;
    bool m_closed = false;
    int m_nextFrameId = 2;
    // Mutable so that the const Calls can lock it; Calls hands out a copy of the list.
    mutable std::mutex m_callsMutex;
    std::vector<std::string> m_calls;
    double m_zoomLevel = 0.0;
    IMPLEMENT_REFCOUNTING(FakeBrowser);
};

} // namespace Kavro::Cef::detail
