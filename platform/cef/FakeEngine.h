#pragma once

// The fake browser engine: in-process and deterministic, for the unit tests of the browser host
// and the shell. What it does in place of the real engine:
//
// - CefExecuteProcess answers -1 unless the process's command line (the main arguments, else
//   GetCommandLineW) carries "--type=", and then the exit code set with SetSubProcessExitCode.
// - CefInitialize records the settings, runs the app's command-line and scheme-registration
//   hooks (for the browser process, type ""), and fails when asked to (FailInitialize).
// - CreateBrowserSync makes a browser with a new identifier and a child window of the given
//   parent; it runs the navigation through the client's request handlers, fetches the document
//   through the scheme factory registered for its scheme (a "file" URL from the disk, any other
//   scheme answers 200 with an empty body), creates the main frame's JavaScript context
//   (OnContextCreated; the old one gets OnContextReleased first on reload and navigation), runs
//   the page script, and reports OnLoadEnd with the document's status. A navigation that a
//   handler cancels reports OnLoadError ERR_ABORTED and leaves the document as it was.
// - Process messages in both directions, and the PDF callbacks, go through one locked FIFO. A
//   send never waits; it asks for a work step through OnScheduleMessagePumpWork(0) on the
//   sending thread. CefDoMessageLoopWork (UI thread) delivers what was queued when it began.
// - PrintToPDF writes a small valid PDF (or fails when asked) and calls back from a work step.
// - Find, copy, select-all, print, zoom, reload, source view and developer tools are recorded.
//
// The renderer is in the same process and thread: its handler is the app's render-process
// handler, its JavaScript the small value model of CefV8.h. The page is played by the test:
// page functions are C++ lambdas (throw JsThrow to throw in JavaScript).

#include "cef/Cef.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Kavro::Cef
{

/// Thrown by a page function to throw in JavaScript.
struct JsThrow
{
    std::string message;
};

/// A page function: the arguments in, the result out (null: undefined).
using PageFunction = std::function<CefRefPtr<CefV8Value>(const CefV8ValueList& arguments)>;

struct FetchResult
{
    bool cancelled = false; ///< refused by OnBeforeResourceLoad
    bool answered = false;  ///< a response came (a handler, the disk or the network stand-in)
    int status = 0;
    std::string mimeType;
    std::int64_t length = -1; ///< the length the handler announced
    std::string body;
    int pieces = 0; ///< Read calls that gave bytes
    std::multimap<CefString, CefString> headers;
};

namespace detail
{
class FakeBrowser;
}

class FakeEngine final : public Engine, public std::enable_shared_from_this<FakeEngine>
{
public:
    FakeEngine() = default;
    ~FakeEngine() override;

    // Process start-up.
    void SetSubProcessExitCode(int code) { m_subProcessExitCode = code; }
    /// The next CefInitialize calls fail (after running the app's hooks).
    void FailInitialize(bool fail) { m_failInitialize = fail; }
    bool IsInitialized() const { return m_initialized; }
    const CefSettings& Settings() const { return m_settings; }
    /// The command line the app's OnBeforeCommandLineProcessing got in CefInitialize.
    CefRefPtr<CefCommandLine> BrowserCommandLine() const { return m_commandLine; }
    std::vector<std::pair<CefString, int>> RegisteredSchemes() const { return m_schemes; }
    /// The command line of a new child process after OnBeforeChildProcessLaunch.
    CefRefPtr<CefCommandLine> LaunchChildProcess(const CefString& type);
    /// The engine calls in order: "ExecuteProcess", "Initialize", "DoMessageLoopWork",
    /// "Shutdown", "RegisterSchemeHandlerFactory <scheme>".
    std::vector<std::string> Events() const;
    int WorkSteps() const { return m_workSteps; }
    /// Run at the start of every work step, inside CefDoMessageLoopWork.
    void SetWorkStepHook(std::function<void()> hook) { m_workStepHook = std::move(hook); }
    CefRefPtr<CefSchemeHandlerFactory> SchemeFactory(const CefString& scheme) const;
    /// The number of queued deliveries (any thread).
    std::size_t QueuedWork() const;

    // Browsers.
    /// The next CreateBrowserSync answers null.
    void FailNextBrowser() { m_failNextBrowser = true; }
    std::vector<CefRefPtr<CefBrowser>> Browsers() const;
    /// What the browser's host and frames were asked to do, in order ("Find(text,1,0,1)",
    /// "StopFinding(1)", "Copy", "SelectAll", "Print", "SetZoomLevel(1.5)", "Reload",
    /// "ReloadIgnoreCache", "LoadURL(url)", "ViewSource", "ShowDevTools(name)",
    /// "PrintToPDF(path)").
    static std::vector<std::string> Calls(CefRefPtr<CefBrowser> browser);
    /// The PDF prints after this fail (nothing written, ok false).
    void FailPdf(bool fail) { m_failPdf = fail; }
    /// The settings of every PrintToPDF call of any browser, in order.
    const std::vector<CefPdfPrintSettings>& PdfSettings() const { return m_pdfSettings; }
    void NotePdfSettings(const CefPdfPrintSettings& settings) { m_pdfSettings.push_back(settings); }
    struct DevToolsRequest
    {
        CefWindowInfo windowInfo;
        CefRefPtr<CefClient> client;
        CefPoint inspectAt;
    };
    /// The last ShowDevTools request, if any.
    const std::optional<DevToolsRequest>& LastDevTools() const { return m_devTools; }
    void NoteDevTools(DevToolsRequest request) { m_devTools = std::move(request); }
    /// The window information CreateBrowserSync got last.
    const CefWindowInfo& LastWindowInfo() const { return m_lastWindowInfo; }
    /// The context events in order: "created <url>" and "released <url>", main frames and
    /// sub-frames alike.
    std::vector<std::string> ContextEvents() const { return m_contextEvents; }
    /// The names of the messages delivered to the browser process, in order (any thread).
    std::vector<std::string> BrowserMessages() const;
    void NoteBrowserMessage(const std::string& name);
    /// Load errors reported: "<code> <url>".
    std::vector<std::string> LoadErrors() const { return m_loadErrors; }

    // The page.
    /// Plays the renderer with this handler instead of the app's (null: the app's again).
    void SetRenderHandler(CefRefPtr<CefRenderProcessHandler> handler)
    {
        m_renderOverride = handler;
    }
    /// Run after OnContextCreated for every new context (each frame, each reload).
    void SetPageScript(std::function<void(CefRefPtr<CefFrame> frame)> script)
    {
        m_pageScript = std::move(script);
    }
    /// Adds a sub-frame showing `url` to the browser's main frame; its navigation goes through
    /// the handlers like any other. Null when it was refused.
    CefRefPtr<CefFrame> AddSubFrame(CefRefPtr<CefBrowser> browser, const CefString& url);
    /// Calls the global function `name` of the frame's context. Null when the global is not a
    /// function, the context is gone, or the function threw (LastException).
    CefRefPtr<CefV8Value> CallGlobal(CefRefPtr<CefFrame> frame, const CefString& name,
                                     const CefV8ValueList& arguments);
    std::string LastException() const { return m_lastException; }
    /// Sets a global of the frame's context to a page function.
    void DefinePageFunction(CefRefPtr<CefFrame> frame, const CefString& name,
                            PageFunction function);
    /// A function value backed by a page function.
    static CefRefPtr<CefV8Value> MakePageFunction(const CefString& name, PageFunction function);
    /// Fetches `url` as `frame`'s document would: the request handlers, then the scheme factory
    /// (or the disk for "file", or an empty 200). The body is read in pieces of `pieceSize`.
    FetchResult Fetch(CefRefPtr<CefFrame> frame, const CefString& url, cef_resource_type_t type,
                      int pieceSize = 4096);
    /// Opens the context menu on the main frame: the client's OnBeforeContextMenu gets a menu
    /// with back, forward and reload; the model after it is returned.
    CefRefPtr<CefMenuModel> RightClick(CefRefPtr<CefBrowser> browser,
                                       CefContextMenuParams::Values where = {});
    /// Chooses a menu command: the client's OnContextMenuCommand; its answer.
    bool ChooseMenuCommand(CefRefPtr<CefBrowser> browser, int commandId);

    // Values of the page.
    /// JSON text to a value; throws JsThrow for text that is not JSON.
    static CefRefPtr<CefV8Value> ParseJson(const CefString& text);
    /// A value as JSON text (JSON.stringify's rules; undefined and functions as "null" inside
    /// arrays, left out of objects).
    static CefString Stringify(CefRefPtr<CefV8Value> value);

    // Engine.
    int ExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application) override;
    bool Initialize(const CefMainArgs& args, const CefSettings& settings,
                    CefRefPtr<CefApp> application) override;
    void Shutdown() override;
    void DoMessageLoopWork() override;
    bool RegisterSchemeHandlerFactory(const CefString& schemeName, const CefString& domainName,
                                      CefRefPtr<CefSchemeHandlerFactory> factory) override;
    bool ClearSchemeHandlerFactories() override;
    CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo,
                                            CefRefPtr<CefClient> client, const CefString& url,
                                            const CefBrowserSettings& settings) override;
    CefRefPtr<CefV8Context> CurrentContext() override;
    CefRefPtr<CefV8Context> EnteredContext() override;
    CefRefPtr<CefV8Value> CreateValue(int kind, bool boolValue, double number,
                                      const CefString& text,
                                      CefRefPtr<CefV8Handler> handler) override;

    // For the fake's own objects.
    /// Queues work for the next work step and asks for one (any thread).
    void Post(std::function<void()> work);
    CefRefPtr<CefRenderProcessHandler> RenderHandler() const;
    void PushContext(CefRefPtr<CefV8Context> context);
    void PopContext();
    void NoteContext(const std::string& event) { m_contextEvents.push_back(event); }
    void NoteLoadError(const std::string& error) { m_loadErrors.push_back(error); }
    void RunPageScript(CefRefPtr<CefFrame> frame);
    bool PdfFails() const { return m_failPdf; }
    void Forget(detail::FakeBrowser* browser);
    void SetLastException(std::string message) { m_lastException = std::move(message); }

private:
    CefRefPtr<CefCommandLine> ProcessCommandLine(const CefMainArgs& args) const;
    void Record(std::string event);

    int m_subProcessExitCode = 0;
    bool m_failInitialize = false;
    bool m_initialized = false;
    bool m_failNextBrowser = false;
    bool m_failPdf = false;
    std::vector<CefPdfPrintSettings> m_pdfSettings;
    CefSettings m_settings;
    CefRefPtr<CefCommandLine> m_commandLine;
    std::vector<std::pair<CefString, int>> m_schemes;
    CefRefPtr<CefApp> m_app;
    CefRefPtr<CefRenderProcessHandler> m_renderOverride;
    int m_workSteps = 0;
    std::function<void()> m_workStepHook;
    CefWindowInfo m_lastWindowInfo;
    std::optional<DevToolsRequest> m_devTools;
    CefRefPtr<CefContextMenuParams> m_menuParams;
    std::vector<std::string> m_contextEvents;
    std::vector<std::string> m_loadErrors;
    std::function<void(CefRefPtr<CefFrame>)> m_pageScript;
    std::string m_lastException;
    std::vector<CefRefPtr<CefV8Context>> m_contextStack;
    std::vector<detail::FakeBrowser*> m_browsers;
    int m_nextBrowserId = 1;

    mutable std::mutex m_mutex; // guards the members below
    std::vector<std::string> m_events;
    std::vector<std::string> m_browserMessages;
    std::deque<std::function<void()>> m_queue;
    CefRefPtr<CefBrowserProcessHandler> m_pumpHandler;
    std::map<CefString, CefRefPtr<CefSchemeHandlerFactory>> m_factories;
};

/// Installs a new fake engine (the one before is shut down) and returns it.
FakeEngine& UseFakeEngine();

} // namespace Kavro::Cef
