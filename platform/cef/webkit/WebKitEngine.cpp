/*
 * Runs the browser-process side of the browser interface on WebKitGTK: it puts web views into
 * child windows, turns WebKit's signals into handler calls and serves custom schemes from
 * registered factories. UseWebKitEngine installs the engine, and Initialize must succeed before a
 * browser can be created. Messages for a page are queued by Post and sent from DoMessageLoopWork.
 * Shutdown closes the views, drops the context and then waits for WebKit's helper processes, which
 * the second half finds through /proc and kills once the time limit has passed.
 */
#include "cef/webkit/WebKitEngine.h"

#include "VmUtil/Library.h"
#include "cef/webkit/UserMessage.h"
#include "mfc/App.h"
#include "mfc/Wnd.h"
#include "mfc/gtk/GtkBackend.h"
#include "win32/Log.h"

#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <link.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using Kavro::Win32::Log;
using Kavro::Win32::LogLevel;

namespace Kavro::Cef
{
namespace
{

class WebKitEngine;
class WebKitBrowser;

// Null becomes an empty string, since building a std::string from a null pointer is undefined.
std::string Utf8(const char* text)
{
    return text ? std::string(text) : std::string();
}

/// CEF zoom levels are steps of 20 per cent.
constexpr double kZoomStep = 1.2;

// One object stands for the page's main frame for the whole life of its browser. Others may hold
// it longer, so the pointer back is cleared by the browser's destructor and each method checks it
// under the mutex.
class WebKitFrame final : public CefFrame
{
public:
    explicit WebKitFrame(WebKitBrowser* browser) : m_browser(browser) {}

    bool IsValid() override;
    bool IsMain() override { return true; }
    CefString GetIdentifier() override { return "main"; }
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;
    CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
    void LoadURL(const CefString& url) override;
    void Copy() override;
    void SelectAll() override;
    void ViewSource() override {}
    void SendProcessMessage(CefProcessId targetProcess,
                            CefRefPtr<CefProcessMessage> message) override;

    void Detach()
    {
        std::lock_guard lock(m_mutex);
        m_browser = nullptr;
    }

private:
    std::mutex m_mutex; // guards m_browser for the calls from other threads
    WebKitBrowser* m_browser;
    IMPLEMENT_REFCOUNTING(WebKitFrame);
};

/// The child window that holds a browser's view; its end ends the browser.
class BrowserWindow final : public CWnd
{
public:
    // The browser owns this window, so the pointer back is a plain one; Forget has to cut it
    // before the browser goes.
    explicit BrowserWindow(WebKitBrowser* browser) : m_browser(browser) {}
    // After this, size and destroy messages no longer reach the browser. It is called where the
    // browser is ending or could not be completed.
    void Forget() { m_browser = nullptr; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    WebKitBrowser* m_browser;
};

// Browser and host in one object. It is reference-counted and can outlive its view: Close ends the
// view and leaves m_view null, and the methods that work on the view test for that.
class WebKitBrowser final : public CefBrowser, public CefBrowserHost
{
public:
    WebKitBrowser(WebKitEngine& engine, CefRefPtr<CefClient> client)
        : m_engine(engine), m_client(std::move(client)), m_frame(new WebKitFrame(this))
    {
    }
    ~WebKitBrowser() override;

    bool Make(const CefWindowInfo& windowInfo, WebKitWebContext* context, bool developerExtras);
    void Start(const CefString& url);
    /// Ends the view (main thread); the browser object stays until its last reference.
    void Close();
    WebKitWebView* View() const { return m_view; }
    WebKitEngine& Engine() { return m_engine; }
    CefRefPtr<CefFrame> Frame() const { return m_frame.get(); }
    void Resize(int width, int height);

    // Signals.
    gboolean DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void LoadChanged(WebKitLoadEvent event);
    gboolean LoadFailed(const char* uri, GError* error);
    gboolean ContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit);
    gboolean UserMessage(WebKitUserMessage* message);

    // CefBrowser.
    bool IsValid() override { return m_view != nullptr; }
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    int GetIdentifier() override { return m_identifier; }
    bool IsSame(CefRefPtr<CefBrowser> that) override
    {
        return that && that->GetIdentifier() == m_identifier;
    }
    CefRefPtr<CefFrame> GetMainFrame() override { return m_frame.get(); }
    void Reload() override
    {
        if (m_view)
            webkit_web_view_reload(m_view);
    }
    void ReloadIgnoreCache() override
    {
        if (m_view)
            webkit_web_view_reload_bypass_cache(m_view);
    }
    bool IsLoading() override { return m_view && webkit_web_view_is_loading(m_view); }

    // CefBrowserHost.
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    HWND GetWindowHandle() override { return m_window ? m_window->GetSafeHwnd() : nullptr; }
    CefRefPtr<CefClient> GetClient() override { return m_client; }
    void CloseBrowser(bool forceClose) override
    {
        (void)forceClose;
        // Destroying the window sends WM_DESTROY, which BrowserWindow turns into Close, so both
        // branches end there. Without a live window, Close is called directly.
        if (m_window && m_window->GetSafeHwnd())
            m_window->DestroyWindow();
        else
            Close();
    }
    void Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) override;
    void StopFinding(bool clearSelection) override;
    void Print() override;
    void PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                    CefRefPtr<CefPdfPrintCallback> callback) override;
    // The inverse of SetZoomLevel: a WebKit factor of 1.44 gives log(1.44) / log(1.2) = 2. A
    // closed view reports 0, which is the unzoomed level.
    double GetZoomLevel() override
    {
        return m_view ? std::log(webkit_web_view_get_zoom_level(m_view)) / std::log(kZoomStep)
                      : 0.0;
    }
    // Turns steps into WebKit's factor: level 0 gives 1.0, level 2 gives 1.2 squared, or 1.44, and
    // level -1 gives about 0.83.
    void SetZoomLevel(double zoomLevel) override
    {
        if (m_view)
            webkit_web_view_set_zoom_level(m_view, std::pow(kZoomStep, zoomLevel));
    }
    void ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient>, const CefBrowserSettings&,
                      const CefPoint&) override
    {
        if (!m_view)
            return;
        // The inspector opens only if Make switched the developer extras on, which Initialize ties
        // to a debugging port.
        WebKitSettings* settings = webkit_web_view_get_settings(m_view);
        if (webkit_settings_get_enable_developer_extras(settings))
            webkit_web_inspector_show(webkit_web_view_get_inspector(m_view));
    }

    void CopyCommand()
    {
        if (m_view)
            webkit_web_view_execute_editing_command(m_view, WEBKIT_EDITING_COMMAND_COPY);
    }
    void SelectAllCommand()
    {
        if (m_view)
            webkit_web_view_execute_editing_command(m_view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    }
    std::string Uri() const { return m_view ? Utf8(webkit_web_view_get_uri(m_view)) : ""; }

private:
    CefRefPtr<CefRequest> MakeRequest(const std::string& url, cef_resource_type_t type) const;

    // A plain reference, so the engine has to outlive its browsers.
    WebKitEngine& m_engine;
    CefRefPtr<CefClient> m_client;
    CefRefPtr<WebKitFrame> m_frame;
    std::unique_ptr<BrowserWindow> m_window;
    // Set by Make and null again after Close. Between the two, this object holds one reference to
    // the widget.
    WebKitWebView* m_view = nullptr;
    // The page identifier, which the web process sees too. It is kept after Close, so IsSame still
    // works for a closed browser.
    int m_identifier = 0;
    // The text of the running search, which Find compares to tell whether it may continue. Empty
    // after StopFinding.
    std::string m_findText;
    IMPLEMENT_REFCOUNTING(WebKitBrowser);
};

// Owns the WebKit context and knows all open browsers. The mutex covers the queue, the pump
// handler and the factories, which Post and the scheme methods touch; the members before it are
// used without a lock.
class WebKitEngine final : public Engine, public std::enable_shared_from_this<WebKitEngine>
{
public:
    // Shutdown may have been called before; it then finds no browsers and no context and does not
    // wait again.
    ~WebKitEngine() override { Shutdown(); }

    int ExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>) override
    {
        // WebKit starts its own processes; this program is only ever the browser process.
        return -1;
    }
    bool Initialize(const CefMainArgs& args, const CefSettings& settings,
                    CefRefPtr<CefApp> application) override;
    void Shutdown() override;
    void DoMessageLoopWork() override;
    bool RegisterSchemeHandlerFactory(const CefString& schemeName, const CefString& domainName,
                                      CefRefPtr<CefSchemeHandlerFactory> factory) override;
    bool ClearSchemeHandlerFactories() override
    {
        std::lock_guard lock(m_mutex);
        m_factories.clear();
        return true;
    }
    CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo,
                                            CefRefPtr<CefClient> client, const CefString& url,
                                            const CefBrowserSettings& settings) override;
    // The renderer runs in the web processes, never here.
    CefRefPtr<CefV8Context> CurrentContext() override { return nullptr; }
    CefRefPtr<CefV8Context> EnteredContext() override { return nullptr; }
    CefRefPtr<CefV8Value> CreateValue(int, bool, double, const CefString&,
                                      CefRefPtr<CefV8Handler>) override
    {
        return nullptr;
    }

    /// Queues work for the main thread and asks for a work step; any thread, never waits.
    void Post(std::function<void()> work);
    // Called by Close. A browser that was not listed, because Make failed, changes nothing.
    void Forget(WebKitBrowser* browser) { std::erase(m_browsers, browser); }
    void ServeScheme(WebKitURISchemeRequest* request);

private:
    // Non-null between a successful Initialize and Shutdown; other methods read it as the sign
    // that the engine runs.
    WebKitWebContext* m_context = nullptr;
    WebKitWebsiteDataManager* m_dataManager = nullptr;
    CefRefPtr<CefApp> m_app;
    // The first scheme the app registers, in lower case. It is handed to the web processes as
    // their start data.
    std::string m_applicationScheme;
    // A scheme is registered with WebKit once for a context; this set remembers which were, while
    // their factories may still be replaced.
    std::set<std::string> m_servedSchemes;
    bool m_developerExtras = false;
    bool m_inspectorServer = false;
    // Plain pointers without a reference. They stay good because Close, which the destructor also
    // runs, removes the entry.
    std::vector<WebKitBrowser*> m_browsers;

    std::mutex m_mutex; // guards the members below
    std::deque<std::function<void()>> m_queue;
    CefRefPtr<CefBrowserProcessHandler> m_pumpHandler;
    // Keyed by the scheme in lower case, the form in which RegisterSchemeHandlerFactory stores it.
    std::map<std::string, CefRefPtr<CefSchemeHandlerFactory>> m_factories;
};

// Weak, so that a scheme callback arriving late can tell that the engine has gone without keeping
// it alive.
std::weak_ptr<WebKitEngine> currentEngine;

/// The folders of the libraries loaded into this process that are not the system's.
std::set<std::filesystem::path> ProgramLibraryFolders()
{
    std::set<std::filesystem::path> folders;
    // A result other than 0 would stop the walk over the loaded libraries, so each path of the
    // callback returns 0.
    dl_iterate_phdr(
        +[](dl_phdr_info* info, std::size_t, void* data) -> int
        {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            // The main program comes with an empty name and the kernel's own library with one that
            // has no folder; neither adds anything.
            if (name.empty() || name.front() != '/')
                return 0;
            // So /opt/app/lib/libx.so adds /opt/app/lib, while /usr/lib/libc.so.6 is passed over.
            for (const char* system : {"/usr/", "/lib/", "/lib64/", "/lib32/", "/etc/"})
                if (name.starts_with(system))
                    return 0;
            static_cast<std::set<std::filesystem::path>*>(data)->insert(
                std::filesystem::path(name).parent_path());
            return 0;
        },
        &folders);
    return folders;
}

/// Whether a process's command line (its arguments, each ended by a NUL) names one of WebKit's
/// helper programs: the helper itself, or the sandbox that runs it.
bool NamesEngineHelper(const std::string& commandLine)
{
    std::size_t start = 0;
    while (start < commandLine.size())
    {
        // The last argument may lack its NUL; it then reaches to the end of the text.
        std::size_t end = commandLine.find('\0', start);
        if (end == std::string::npos)
            end = commandLine.size();
        std::string_view argument(commandLine.data() + start, end - start);
        // Only the file name counts, so the folder the helper was started from does not matter.
        if (const std::size_t slash = argument.rfind('/'); slash != std::string_view::npos)
            argument.remove_prefix(slash + 1);
        // 13 is the length of "WebKit" plus "Process", so something must stand between them:
        // "WebKitWebProcess" has 16 characters and passes, a bare "WebKitProcess" does not. Every
        // argument is tested because a sandbox carries the helper's path further back in its
        // command line.
        if (argument.size() > 13 && argument.starts_with("WebKit") && argument.ends_with("Process"))
            return true;
        start = end + 1;
    }
    return false;
}

/// The text of a file of /proc, or empty when it cannot be read whole. A process may end at any
/// moment: its files then fail to open, or a read of one already open fails (ESRCH), which a
/// file stream would throw from; either way the process is gone, never an error.
std::string ReadProcFile(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor out of a program that another thread may start meanwhile.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    std::string text;
    char buffer[4096];
    // Files of /proc do not tell their length beforehand, so the text is read until a read gives
    // 0.
    for (;;)
    {
        const ssize_t size = ::read(file, buffer, sizeof buffer);
        if (size > 0)
        {
            text.append(buffer, static_cast<std::size_t>(size));
            continue;
        }
        // A signal interrupted the read before anything arrived; it is simply tried again.
        if (size < 0 && errno == EINTR)
            continue;
        // Part of a file could be mistaken for the whole, so a failed read throws away what was
        // collected.
        if (size < 0)
            text.clear();
        break;
    }
    ::close(file);
    return text;
}

// Frame.

bool WebKitFrame::IsValid()
{
    // The lock keeps Detach from clearing the pointer between the test and the call.
    std::lock_guard lock(m_mutex);
    return m_browser && m_browser->IsValid();
}

CefString WebKitFrame::GetURL()
{
    std::lock_guard lock(m_mutex);
    return m_browser ? CefString(m_browser->Uri()) : CefString();
}

// Gives a counted reference, so the browser stays alive for the caller after the lock is released.
// Null once the browser has gone.
CefRefPtr<CefBrowser> WebKitFrame::GetBrowser()
{
    std::lock_guard lock(m_mutex);
    return m_browser;
}

// Hands the address on as it stands; the conversion of a plain path to a file address happens in
// WebKitBrowser::Start alone.
void WebKitFrame::LoadURL(const CefString& url)
{
    std::lock_guard lock(m_mutex);
    if (m_browser && m_browser->View())
        webkit_web_view_load_uri(m_browser->View(), url.ToString().c_str());
}

void WebKitFrame::Copy()
{
    std::lock_guard lock(m_mutex);
    if (m_browser)
        m_browser->CopyCommand();
}

void WebKitFrame::SelectAll()
{
    std::lock_guard lock(m_mutex);
    if (m_browser)
        m_browser->SelectAllCommand();
}

// Can be called from any thread: it does not touch the view but queues the send. A message for
// another process, a null one, or one from a detached frame is dropped.
void WebKitFrame::SendProcessMessage(CefProcessId targetProcess,
                                     CefRefPtr<CefProcessMessage> message)
{
    if (targetProcess != PID_RENDERER || !message)
        return;
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser)
        return;
    auto* engine = static_cast<WebKitBrowser*>(browser.get());
    // Copied because the caller may go on changing its message before the queued work runs.
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    // The view is the main thread's: the send happens in the next work step.
    engine->Engine().Post(
        [browser, copy]
        {
            auto* target = static_cast<WebKitBrowser*>(browser.get());
            // Tested when the work runs and not when it is queued, as the browser may have been
            // closed in between.
            if (!target->View())
                return;
            WebKitUserMessage* userMessage =
                webkit_user_message_new(copy->GetName().ToString().c_str(),
                                        detail::ArgumentsToVariant(copy->GetArgumentList()));
            // Takes over the floating reference of the new message; no reply is asked for.
            webkit_web_view_send_message_to_page(target->View(), userMessage, nullptr, nullptr,
                                                 nullptr);
        });
}

// Browser window.

LRESULT BrowserWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_browser)
    {
        // WM_SIZE packs the width into the low word and the height into the high one: 0x01E00280
        // means 640 by 480.
        if (message == WM_SIZE)
            m_browser->Resize(LOWORD(lParam), HIWORD(lParam));
        else if (message == WM_DESTROY)
            m_browser->Close();
    }
    // The base class sees each message as well, including those the browser has acted on.
    return CWnd::WindowProc(message, wParam, lParam);
}

// Browser.

WebKitBrowser::~WebKitBrowser()
{
    // Comes first because the view's signals carry this object as their data.
    Close();
    // The window object is destroyed after this body as a member; without Forget, a message during
    // that would reach a browser half destroyed.
    if (m_window)
        m_window->Forget();
    // The frame may be held by others for longer, so its pointer back must go now.
    m_frame->Detach();
}

// Builds the child window, then the view inside it, and connects the signals. It gives false
// before a view exists if the GTK backend, the window class, the window or its widget is missing,
// and the browser must then not be used further.
bool WebKitBrowser::Make(const CefWindowInfo& windowInfo, WebKitWebContext* context,
                         bool developerExtras)
{
    static const wchar_t* const kClassName = L"CefBrowserWindow";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = AfxGetInstanceHandle();
    windowClass.lpszClassName = kClassName;
    Kavro::Mfc::GtkBackend* backend = Kavro::Mfc::CurrentGtkBackend();
    if (!backend || !AfxRegisterClass(&windowClass))
        return false;
    // Kept local until its widget is known, so m_window is set only for a window that can take the
    // view.
    auto window = std::make_unique<BrowserWindow>(this);
    const std::wstring name = windowInfo.window_name.ToWString();
    // The child and visible styles are added to whatever the caller asked for, because the view
    // has to live inside a parent.
    if (!window->CreateEx(windowInfo.ex_style, kClassName, name.c_str(),
                          windowInfo.style | WS_CHILD | WS_VISIBLE, windowInfo.bounds.x,
                          windowInfo.bounds.y, windowInfo.bounds.width, windowInfo.bounds.height,
                          windowInfo.parent_window, windowInfo.menu))
        return false;
    GtkWidget* holder = backend->ClientWidget(window->GetSafeHwnd());
    if (!holder)
    {
        // Forget goes first, so that the WM_DESTROY of the next line is not passed to a browser
        // that has no view.
        window->Forget();
        window->DestroyWindow();
        return false;
    }
    m_window = std::move(window);

    m_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    // A new widget has a floating reference. Sinking it makes it ours, so the view survives its
    // container until Close releases it.
    g_object_ref_sink(m_view);
    // Read once here, because it is still needed after the view has gone.
    m_identifier = static_cast<int>(webkit_web_view_get_page_id(m_view));
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_enable_developer_extras(settings, developerExtras);
    // Scripts cannot open windows by themselves; a request that still comes through ends in
    // DecidePolicy, which refuses it.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // The signals that need the browser carry it as their data, which is how Close disconnects
    // them in one call. A new one that uses the browser has to do the same.
    g_signal_connect(m_view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         return static_cast<WebKitBrowser*>(self)->DecidePolicy(decision, type);
                     }),
                     this);
    g_signal_connect(m_view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self)
                                { static_cast<WebKitBrowser*>(self)->LoadChanged(event); }),
                     this);
    g_signal_connect(m_view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                    gpointer self) -> gboolean {
                         return static_cast<WebKitBrowser*>(self)->LoadFailed(uri, error);
                     }),
                     this);
    g_signal_connect(m_view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult* hit, gpointer self) -> gboolean {
                         return static_cast<WebKitBrowser*>(self)->ContextMenu(menu, hit);
                     }),
                     this);
    g_signal_connect(
        m_view, "user-message-received",
        G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, gpointer self) -> gboolean
                   { return static_cast<WebKitBrowser*>(self)->UserMessage(message); }),
        this);
    // Gets no browser pointer, so the disconnect by data in Close does not cover it; it does
    // nothing but log.
    g_signal_connect(
        m_view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
            Log(LogLevel::Error,
                "The page's web process ended (reason " + std::to_string(reason) + ")");
        }),
        nullptr);

    gtk_container_add(GTK_CONTAINER(holder), GTK_WIDGET(m_view));
    RECT client = m_window->GetSafeHwnd() ? RECT{} : RECT{};
    ::GetClientRect(m_window->GetSafeHwnd(), &client);
    // Gives the view its first size. A WM_SIZE that came while the window was being created found
    // no view and was ignored.
    Resize(client.right - client.left, client.bottom - client.top);
    gtk_widget_show(GTK_WIDGET(m_view));
    return true;
}

// Sizes below 1 are raised to 1, because GTK reads -1 as a request for the widget's natural size.
// Without a view nothing happens.
void WebKitBrowser::Resize(int width, int height)
{
    if (m_view)
        gtk_widget_set_size_request(GTK_WIDGET(m_view), width > 0 ? width : 1,
                                    height > 0 ? height : 1);
}

// Begins the first load. An empty address, or a path that cannot be converted, leaves the view
// blank.
void WebKitBrowser::Start(const CefString& url)
{
    if (!m_view || url.empty())
        return;
    std::string uri = url.ToString();
    // As the engine it stands for, a plain absolute path opens that file.
    if (uri.starts_with("/"))
    {
        gchar* fileUri = g_filename_to_uri(uri.c_str(), nullptr, nullptr);
        uri = fileUri ? fileUri : "";
        g_free(fileUri);
    }
    if (!uri.empty())
        webkit_web_view_load_uri(m_view, uri.c_str());
}

// Can be reached from CloseBrowser, WM_DESTROY, Shutdown and the destructor, also one after the
// other; the calls after the first find no view and return.
void WebKitBrowser::Close()
{
    if (!m_view)
        return;
    WebKitWebView* view = m_view;
    // Cleared before the widget is taken down, so that anything called back from there already
    // sees a closed browser.
    m_view = nullptr;
    // Done before closing, as the steps below may raise signals that must no longer reach this
    // object.
    g_signal_handlers_disconnect_by_data(view, this);
    webkit_web_view_try_close(view);
    gtk_widget_destroy(GTK_WIDGET(view));
    // Gives back the reference taken by g_object_ref_sink in Make.
    g_object_unref(view);
    // The engine keeps a plain pointer, which would dangle once this object is deleted.
    m_engine.Forget(this);
}

CefRefPtr<CefRequest> WebKitBrowser::MakeRequest(const std::string& url,
                                                 cef_resource_type_t type) const
{
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    request->SetResourceType(type);
    const std::string current = Uri();
    // A main-frame load is its own first party, and so is a request made before anything is
    // loaded; otherwise it is the page now shown.
    request->SetFirstPartyForCookies(type == RT_MAIN_FRAME || current.empty() ? url : current);
    return request;
}

// Puts a navigation to the request handler, then to its resource handler, and applies the outcome.
// Any one refusal is final, and without a handler just new windows are refused.
gboolean WebKitBrowser::DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    // FALSE leaves responses to WebKit's default treatment; the cast below holds for navigation
    // and new-window decisions only.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string url =
        Utf8(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // New windows are never opened; their links still reach the handlers (system-browser
    // links).
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    CefRefPtr<CefRequest> request = MakeRequest(url, RT_MAIN_FRAME);
    // Keeps the browser alive during the handler calls, which may close it.
    CefRefPtr<CefBrowser> self(this);
    CefRefPtr<CefRequestHandler> handler = m_client ? m_client->GetRequestHandler() : nullptr;
    // A new window starts out as refused. The handler is still told of it below, but its consent
    // cannot lift the refusal.
    bool refused = newWindow;
    if (handler)
    {
        const bool gesture = webkit_navigation_action_is_user_gesture(action);
        const bool redirect = webkit_navigation_action_is_redirect(action);
        if (handler->OnBeforeBrowse(self, m_frame.get(), request, gesture, redirect))
            refused = true;
        else if (!refused)
        {
            bool disable = false;
            // Asked only if nothing has refused yet. The two flags say that this is a navigation
            // and not a download.
            CefRefPtr<CefResourceRequestHandler> resources = handler->GetResourceRequestHandler(
                self, m_frame.get(), request, true, false, CefString(), disable);
            // RV_CANCEL is the one answer that refuses; the resource handler is skipped when the
            // request handler set the disable flag.
            if (resources && !disable &&
                resources->OnBeforeResourceLoad(self, m_frame.get(), request,
                                                CefCallback::Create()) == RV_CANCEL)
                refused = true;
        }
    }
    if (refused)
        webkit_policy_decision_ignore(decision);
    else
        webkit_policy_decision_use(decision);
    // TRUE tells WebKit that the decision has been made here.
    return TRUE;
}

// Reports the start and the end of a load; the events between them, redirected and committed, are
// passed over.
void WebKitBrowser::LoadChanged(WebKitLoadEvent event)
{
    CefRefPtr<CefLoadHandler> handler = m_client ? m_client->GetLoadHandler() : nullptr;
    if (!handler || !m_view)
        return;
    CefRefPtr<CefBrowser> self(this);
    if (event == WEBKIT_LOAD_STARTED)
        handler->OnLoadStart(self, m_frame.get(), TT_EXPLICIT);
    else if (event == WEBKIT_LOAD_FINISHED)
    {
        // Stays 0 when the page has no main resource or no response to read a status from.
        int status = 0;
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view))
            if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
                status = static_cast<int>(webkit_uri_response_get_status_code(response));
        handler->OnLoadEnd(self, m_frame.get(), status);
    }
}

// Turns WebKit's error into one of three codes and reports it. WebKit follows a failure with a
// finished event, so the handler gets OnLoadEnd as well.
gboolean WebKitBrowser::LoadFailed(const char* uri, GError* error)
{
    CefRefPtr<CefLoadHandler> handler = m_client ? m_client->GetLoadHandler() : nullptr;
    cef_errorcode_t code = ERR_FAILED;
    // A load that was stopped, or that a policy decision such as ours refused, counts as aborted
    // and not as failed. An unknown scheme has its own code, and everything else remains
    // ERR_FAILED.
    if (error && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                  error->domain == WEBKIT_POLICY_ERROR))
        code = ERR_ABORTED;
    else if (error &&
             g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL))
        code = ERR_UNKNOWN_URL_SCHEME;
    if (handler)
        handler->OnLoadError(this, m_frame.get(), code,
                             CefString(error ? error->message : "load failed"), CefString(uri));
    // The engine's own error page is not shown: the view keeps what it had.
    return TRUE;
}

// Lets the handler prune WebKit's own menu: the entries are mirrored in a model, the handler edits
// that, and the entries it removed are then taken out of the real menu. FALSE shows the menu, TRUE
// suppresses it.
gboolean WebKitBrowser::ContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit)
{
    CefRefPtr<CefContextMenuHandler> handler =
        m_client ? m_client->GetContextMenuHandler() : nullptr;
    if (!handler)
        return FALSE;
    CefContextMenuParams::Values where;
    where.pageUrl = Uri();
    where.frameUrl = where.pageUrl;
    if (hit && webkit_hit_test_result_context_is_link(hit))
    {
        where.typeFlags |= CM_TYPEFLAG_LINK;
        where.linkUrl = Utf8(webkit_hit_test_result_get_link_uri(hit));
    }
    if (hit && webkit_hit_test_result_context_is_selection(hit))
        where.typeFlags |= CM_TYPEFLAG_SELECTION;
    if (hit && webkit_hit_test_result_context_is_editable(hit))
    {
        where.typeFlags |= CM_TYPEFLAG_EDITABLE;
        where.editable = true;
    }
    // The stock action serves as command id and the labels stay empty, so the handler has to
    // recognise entries by id. Entries that share a stock action also share their id.
    CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
    {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        if (webkit_context_menu_item_is_separator(entry))
            model->AddSeparator();
        else
            model->AddItem(static_cast<int>(webkit_context_menu_item_get_stock_action(entry)), "");
    }
    handler->OnBeforeContextMenu(this, m_frame.get(), CefContextMenuParams::Create(where), model);
    // What the handler took out of the model leaves the menu; an empty model shows none.
    std::vector<WebKitContextMenuItem*> removed;
    // The second walk just collects, because removing an entry while following the list would free
    // the link the loop stands on. Separators are left where they are.
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
    {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        if (!webkit_context_menu_item_is_separator(entry) &&
            model->GetIndexOf(static_cast<int>(webkit_context_menu_item_get_stock_action(entry))) <
                0)
            removed.push_back(entry);
    }
    for (WebKitContextMenuItem* entry : removed)
        webkit_context_menu_remove(menu, entry);
    return model->GetCount() == 0 ? TRUE : FALSE;
}

// Hands a message from the web process to the client. TRUE marks it as handled even when there is
// no client.
gboolean WebKitBrowser::UserMessage(WebKitUserMessage* message)
{
    CefRefPtr<CefProcessMessage> received = detail::MessageFromVariant(
        webkit_user_message_get_name(message), webkit_user_message_get_parameters(message));
    if (m_client)
        m_client->OnProcessMessageReceived(this, m_frame.get(), PID_RENDERER, received);
    return TRUE;
}

// Starts a search or steps through the running one. The find controller keeps the state, and
// m_findText tells whether it is still the same search.
void WebKitBrowser::Find(const CefString& searchText, bool forward, bool matchCase, bool findNext)
{
    if (!m_view)
        return;
    WebKitFindController* finder = webkit_web_view_get_find_controller(m_view);
    const std::string text = searchText.ToString();
    // Stepping needs both the flag and the same text. With a different text the call starts a new
    // search, even if findNext is set.
    if (findNext && text == m_findText)
    {
        if (forward)
            webkit_find_controller_search_next(finder);
        else
            webkit_find_controller_search_previous(finder);
        return;
    }
    m_findText = text;
    // Searches wrap at the end of the page; the other two options are added as needed.
    guint32 options = WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (!matchCase)
        options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
    if (!forward)
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    // G_MAXUINT sets no limit on the number of matches.
    webkit_find_controller_search(finder, text.c_str(), options, G_MAXUINT);
}

void WebKitBrowser::StopFinding(bool clearSelection)
{
    (void)clearSelection;
    // Forgotten, so that a later Find with findNext starts afresh instead of stepping through a
    // search that has ended.
    m_findText.clear();
    if (m_view)
        webkit_find_controller_search_finish(webkit_web_view_get_find_controller(m_view));
}

void WebKitBrowser::Print()
{
    if (!m_view)
        return;
    WebKitPrintOperation* operation = webkit_print_operation_new(m_view);
    // Runs the print dialog without a parent window and returns once it is closed.
    webkit_print_operation_run_dialog(operation, nullptr);
    g_object_unref(operation);
}

/// One PDF print: the callback is told once, from "finished" or "failed".
struct PdfJob
{
    // Copied, because printing goes on after the caller's string may have gone.
    std::string path;
    CefRefPtr<CefPdfPrintCallback> callback;
    // Set by "failed". WebKit emits "finished" after it, and that is where the job is reported and
    // deleted, so the failure is merely noted here.
    bool failed = false;
};

// Prints without a dialog to a file and returns before the result is known. The job and the
// operation live until "finished" releases both.
void WebKitBrowser::PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                               CefRefPtr<CefPdfPrintCallback> callback)
{
    auto* job = new PdfJob{path.ToString(), callback};
    if (!m_view)
    {
        // Even without a view the callback comes in a later work step, so the caller is not called
        // back from within its own call.
        m_engine.Post(
            [job]
            {
                if (job->callback)
                    job->callback->OnPdfPrintFinished(job->path, false);
                delete job;
            });
        return;
    }
    WebKitPrintOperation* operation = webkit_print_operation_new(m_view);
    GtkPrintSettings* print = gtk_print_settings_new();
    // The name under which GTK offers its file printer; the format and the address below belong to
    // it.
    gtk_print_settings_set_printer(print, "Print to File");
    gtk_print_settings_set(print, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(job->path.c_str(), nullptr, nullptr);
    gtk_print_settings_set(print, GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri : "");
    g_free(uri);
    // Set in the print settings and again in the page setup, so that the two agree.
    const GtkPageOrientation orientation =
        settings.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT;
    gtk_print_settings_set_orientation(print, orientation);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_orientation(setup, orientation);
    webkit_print_operation_set_print_settings(operation, print);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);
    g_object_unref(print);
    g_signal_connect(operation, "failed",
                     G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data)
                                {
                                    auto* failedJob = static_cast<PdfJob*>(data);
                                    failedJob->failed = true;
                                    Log(LogLevel::Error,
                                        std::string("PDF printing failed: ") +
                                            (error ? error->message : "unknown error"));
                                }),
                     job);
    g_signal_connect(operation, "finished",
                     G_CALLBACK(+[](WebKitPrintOperation* finished, gpointer data)
                                {
                                    auto* doneJob = static_cast<PdfJob*>(data);
                                    // Success is claimed only if no failure was noted and the file
                                    // really exists as a regular file.
                                    const bool ok =
                                        !doneJob->failed &&
                                        g_file_test(doneJob->path.c_str(), G_FILE_TEST_IS_REGULAR);
                                    if (doneJob->callback)
                                        doneJob->callback->OnPdfPrintFinished(doneJob->path, ok);
                                    // The end of the job and, with the next line, of the reference
                                    // held since the operation was made. Neither may be used after
                                    // this handler.
                                    delete doneJob;
                                    g_object_unref(finished);
                                }),
                     job);
    webkit_print_operation_print(operation);
}

// Engine.

bool WebKitEngine::Initialize(const CefMainArgs&, const CefSettings& settings,
                              CefRefPtr<CefApp> application)
{
    // A second start without a Shutdown between is refused, and so is one without the GTK backend
    // that the browser windows need.
    if (m_context || !Kavro::Mfc::CurrentGtkBackend())
        return false;
    m_app = application;
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    // Records what the app registers; the schemes are applied further below, once there is a
    // context to apply them to.
    CefRecordingSchemeRegistrar registrar;
    if (m_app)
    {
        m_app->OnBeforeCommandLineProcessing(CefString(), commandLine);
        m_app->OnRegisterCustomSchemes(&registrar);
    }

    // The root cache folder takes precedence over the plain one. With neither, the start fails
    // before any WebKit object is made.
    const std::string cache = !settings.root_cache_path.empty()
                                  ? settings.root_cache_path.ToString()
                                  : settings.cache_path.ToString();
    if (cache.empty())
        return false;
    if (settings.remote_debugging_port > 0)
    {
        // Development builds only (the settings carry no port otherwise), and never beyond
        // this machine.
        const std::string address = "127.0.0.1:" + std::to_string(settings.remote_debugging_port);
        g_setenv("WEBKIT_INSPECTOR_SERVER", address.c_str(), TRUE);
        m_developerExtras = true;
        m_inspectorServer = true;
    }
    // Data and cache share one folder, which is what lets the caller remove everything in one go
    // afterwards.
    m_dataManager = webkit_website_data_manager_new("base-data-directory", cache.c_str(),
                                                    "base-cache-directory", cache.c_str(), nullptr);
    m_context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", m_dataManager, nullptr));
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    const char* noSandbox = std::getenv(kNoSandboxVariable);
    // Just the exact value "1" switches the sandbox off; unset or anything else leaves it on.
    const bool sandbox = !(noSandbox && std::string(noSandbox) == "1");
    const std::filesystem::path extensions = WebExtensionFolder();
    // WebKit wants this settled before its first web process starts, so it is done while the
    // context has no view.
    webkit_web_context_set_sandbox_enabled(m_context, sandbox);
    if (sandbox)
    {
        // TRUE mounts the folder read-only.
        webkit_web_context_add_path_to_sandbox(m_context, extensions.c_str(), TRUE);
        // The extension links the program's own libraries, which the sandbox must let it read.
        for (const std::filesystem::path& folder : ProgramLibraryFolders())
            webkit_web_context_add_path_to_sandbox(m_context, folder.c_str(), TRUE);
    }
    else
        Log(LogLevel::Warning,
            std::string("The web-process sandbox is off (") + kNoSandboxVariable + "=1)");
    webkit_web_context_set_web_extensions_directory(m_context, extensions.c_str());

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    for (const auto& [scheme, options] : registrar.schemes)
    {
        const std::string name = scheme.ToString();
        // The first scheme in the registrar becomes the application's. The others get their
        // security options but are not passed to the web processes.
        if (m_applicationScheme.empty())
            m_applicationScheme = name;
        if (options & CEF_SCHEME_OPTION_SECURE)
            webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        if (options & CEF_SCHEME_OPTION_CORS_ENABLED)
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    // Lower case, because the case of a URI scheme does not matter and addresses carry it in lower
    // case: "App" becomes "app".
    for (char& c : m_applicationScheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Arrives in the web process as the user data of the extension's entry function, which expects
    // a string.
    webkit_web_context_set_web_extensions_initialization_user_data(
        m_context, g_variant_new_string(m_applicationScheme.c_str()));

    {
        // Locked because Post may read the handler from another thread.
        std::lock_guard lock(m_mutex);
        m_pumpHandler = m_app ? m_app->GetBrowserProcessHandler() : nullptr;
    }
    // Called last and without the lock. The handler may register its scheme factories here, which
    // needs the context and takes the same mutex; a std::mutex locked twice by one thread would
    // hang.
    if (CefRefPtr<CefBrowserProcessHandler> handler =
            m_app ? m_app->GetBrowserProcessHandler() : nullptr)
        handler->OnContextInitialized();
    return true;
}

// Takes the engine down in order: views, queued work, context, helper processes, and then the
// settings, so that Initialize can be called again.
void WebKitEngine::Shutdown()
{
    // Walks a copy, because each Close removes its browser from m_browsers.
    for (WebKitBrowser* browser : std::vector<WebKitBrowser*>(m_browsers))
        browser->Close();
    // Work still queued is dropped without being run. It is moved out under the lock and destroyed
    // outside it, as its destructors may release browsers or call back into the engine.
    std::deque<std::function<void()>> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_queue);
        m_factories.clear();
        m_pumpHandler = nullptr;
    }
    left.clear();
    if (m_context)
        g_object_unref(m_context);
    if (m_dataManager)
        g_object_unref(m_dataManager);
    // Noted before the pointer is cleared. An engine that had no context started no helpers, so
    // there is nothing to wait for.
    const bool started = m_context != nullptr;
    m_context = nullptr;
    m_dataManager = nullptr;
    // The web and network processes go with the context, but not at once; until they have
    // ended they may still write into the cache folder, which the caller removes next.
    if (started)
        AwaitEngineProcessesEnd(kEngineProcessEndLimit);
    // A later context knows none of these schemes, so they have to be registered again.
    m_servedSchemes.clear();
    m_applicationScheme.clear();
    if (m_inspectorServer)
        g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    m_inspectorServer = false;
    m_developerExtras = false;
    m_app = nullptr;
}

void WebKitEngine::Post(std::function<void()> work)
{
    CefRefPtr<CefBrowserProcessHandler> handler;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
        // Copied under the lock and called after it, so the handler may come straight back into
        // the engine without blocking itself.
        handler = m_pumpHandler;
    }
    // A delay of 0 asks for the step as soon as possible. Without a handler the work waits for the
    // next DoMessageLoopWork.
    if (handler)
        handler->OnScheduleMessagePumpWork(0);
}

void WebKitEngine::DoMessageLoopWork()
{
    // Only what was queued when the step began: work that queues more waits for the next step.
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(m_mutex);
        work.swap(m_queue);
    }
    // Run without the lock, so an item may call Post; its new work lands in the emptied queue.
    for (auto& item : work)
        item();
}

// Stores or replaces the factory of a scheme. The domain name is not looked at, so one factory
// serves the whole scheme, and an empty scheme is refused.
bool WebKitEngine::RegisterSchemeHandlerFactory(const CefString& schemeName, const CefString&,
                                                CefRefPtr<CefSchemeHandlerFactory> factory)
{
    std::string scheme = schemeName.ToString();
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (scheme.empty())
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_factories[scheme] = factory;
    }
    // The insert succeeds just the first time, so WebKit sees each scheme once for a context. A
    // factory given later takes effect through the map alone.
    if (m_context && m_servedSchemes.insert(scheme).second)
        webkit_web_context_register_uri_scheme(
            m_context, scheme.c_str(),
            +[](WebKitURISchemeRequest* request, gpointer)
            {
                // The request may come after the engine has gone; it is then answered with an
                // error, since it would otherwise stay open.
                if (auto engine = currentEngine.lock())
                    engine->ServeScheme(request);
                else
                {
                    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED,
                                                        "The browser engine is shut down");
                    webkit_uri_scheme_request_finish_error(request, error);
                    g_error_free(error);
                }
            },
            nullptr, nullptr);
    return true;
}

// Answers one request from start to end: finds the factory and the browser, lets the handler open,
// reads the whole body into memory and hands WebKit the finished response. Every path has to
// finish the request once, with an error or an answer.
void WebKitEngine::ServeScheme(WebKitURISchemeRequest* request)
{
    const std::string scheme = Utf8(webkit_uri_scheme_request_get_scheme(request));
    CefRefPtr<CefSchemeHandlerFactory> factory;
    {
        // The factory is copied out, so its Create runs without the lock.
        std::lock_guard lock(m_mutex);
        const auto found = m_factories.find(scheme);
        if (found != m_factories.end())
            factory = found->second;
    }
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    CefRefPtr<CefBrowser> browser;
    // Looks up the browser whose view asked. None may match, and the factory then gets a null
    // browser and frame.
    for (WebKitBrowser* candidate : m_browsers)
        if (candidate->View() == view)
            browser = candidate;
    CefRefPtr<CefRequest> cefRequest = CefRequest::Create();
    cefRequest->SetURL(Utf8(webkit_uri_scheme_request_get_uri(request)));
    cefRequest->SetMethod(Utf8(webkit_uri_scheme_request_get_http_method(request)));
    CefRefPtr<CefResourceHandler> handler =
        factory ? factory->Create(browser, browser ? browser->GetMainFrame() : nullptr, scheme,
                                  cefRequest)
                : nullptr;
    auto fail = [request](const char* why)
    {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    };
    if (!handler)
        return fail("No handler for this request");
    bool handleNow = false;
    bool opened = handler->Open(cefRequest, handleNow, CefCallback::Create());
    // A handler that does not settle the matter in Open is asked through ProcessRequest, whose
    // answer replaces the one from Open.
    if (!handleNow)
        opened = handler->ProcessRequest(cefRequest, CefCallback::Create());
    if (!opened)
        return fail("The request was refused");
    CefRefPtr<CefResponse> response = CefResponse::Create();
    // Required by the call but not needed afterwards: the length sent is that of the body actually
    // read.
    std::int64_t length = -1;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);
    std::string body;
    char buffer[16384];
    // Reads in pieces until the handler says no or gives no bytes. A body of 40000 bytes comes as
    // 16384, 16384 and 7232 and ends with the next call.
    for (;;)
    {
        int read = 0;
        if (!handler->Read(buffer, sizeof buffer, read, CefResourceReadCallback::Create()) ||
            read <= 0)
            break;
        body.append(buffer, static_cast<std::size_t>(read));
    }
    // A handler that set no status is taken to have succeeded.
    const int status = response->GetStatus() > 0 ? response->GetStatus() : 200;
    std::string mime = response->GetMimeType().ToString();
    if (mime.empty())
        mime = "application/octet-stream";
    // "text/html" with the charset "utf-8" becomes "text/html; charset=utf-8".
    std::string contentType = mime;
    if (!response->GetCharset().empty())
        contentType += "; charset=" + response->GetCharset().ToString();

    // Copies the body, so the stream does not depend on the local string while WebKit reads it
    // later.
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* answer =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    g_object_unref(stream);
    const std::string statusText = response->GetStatusText().empty()
                                       ? (status == 200 ? "OK" : "Error")
                                       : response->GetStatusText().ToString();
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(status), statusText.c_str());
    webkit_uri_scheme_response_set_content_type(answer, contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", contentType.c_str());
    // A Content-Type among the handler's headers is passed over, whatever its case, because the
    // one put together above is already set.
    for (const auto& [name, value] : response->GetHeaderMap())
        if (g_ascii_strcasecmp(name.ToString().c_str(), "Content-Type") != 0)
            soup_message_headers_replace(headers, name.ToString().c_str(),
                                         value.ToString().c_str());
    // The answer takes ownership of the headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
}

// Makes the window and view and begins loading before it returns. Null means the engine is not
// initialised or the window could not be made.
CefRefPtr<CefBrowser> WebKitEngine::CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                      CefRefPtr<CefClient> client,
                                                      const CefString& url,
                                                      const CefBrowserSettings&)
{
    if (!m_context)
        return nullptr;
    CefRefPtr<WebKitBrowser> browser = new WebKitBrowser(*this, client);
    if (!browser->Make(windowInfo, m_context, m_developerExtras))
        return nullptr;
    // Listed before Start, so that a scheme request from the first load finds its browser.
    m_browsers.push_back(browser.get());
    browser->Start(url);
    return browser.get();
}

} // namespace

std::filesystem::path WebExtensionFolder()
{
    // The address of a function in this library tells where the library was loaded from; the
    // extension's folder lies beside it, wherever the program is installed.
    return Kavro::Utils::LibraryDirectoryOf(reinterpret_cast<const void*>(&UseWebKitEngine)) /
           kWebExtensionFolder;
}

namespace
{

struct ProcessEntry
{
    long parent = 0;
    char state = '?';
};

/// Every process /proc lists, with its parent and state.
std::map<long, ProcessEntry> ProcessTable()
{
    std::map<long, ProcessEntry> table;
    // Entries come and go while the folder is read; a read that fails ends the walk with what
    // was found, the next walk sees the rest.
    std::error_code error;
    // The error-code forms are used because the plain ones would throw when an entry vanishes
    // during the walk.
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error))
    {
        const std::string name = it->path().filename().string();
        // Only names made of digits are processes. At most 18 digits are accepted, which keep
        // std::stol within a 64-bit long.
        if (name.empty() || name.size() > 18 ||
            name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state parent ...": the name may hold spaces and parentheses.
        const std::string stat = ReadProcFile("/proc/" + name + "/stat");
        // The last parenthesis ends the name, whatever the name contains. In "42 (a) b) S 7" the
        // state S stands 2 places after it and the parent 7 stands 4 places after it.
        const std::size_t close = stat.rfind(')');
        // Makes both offsets valid; if the text ends exactly there, strtol reads an empty string
        // and gives 0.
        if (close == std::string::npos || close + 4 > stat.size())
            continue;
        ProcessEntry process;
        process.state = stat[close + 2];
        process.parent = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        table[std::stol(name)] = process;
    }
    return table;
}

bool IsRunning(const ProcessEntry& process)
{
    // A zombie (Z) keeps its entry until its parent reaps it, and X is dead. Counting either as
    // running would make the wait last for a process that does nothing any more.
    return process.state != 'Z' && process.state != 'X';
}

/// This process's children that have not started a program of their own yet: a fork still
/// running this program's file, which WebKit (or a link's launch) is about to replace with the
/// program it starts. What it becomes is not known yet.
std::vector<long> StartingChildren(const std::map<long, ProcessEntry>& table)
{
    std::vector<long> starting;
    struct stat own = {};
    // Without the identity of our own program file nothing can be compared, so no child counts as
    // starting.
    if (::stat("/proc/self/exe", &own) != 0)
        return starting;
    const long self = static_cast<long>(::getpid());
    for (const auto& [pid, process] : table)
    {
        struct stat file = {};
        // Device and inode together identify the file, so a fork is recognised whatever path it
        // was started by. Once the child starts its own program the two differ.
        if (process.parent == self && IsRunning(process) &&
            ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &file) == 0 &&
            file.st_dev == own.st_dev && file.st_ino == own.st_ino)
            starting.push_back(pid);
    }
    return starting;
}

/// Whether `pid` has ended (gone, or a zombie not yet reaped), as /proc tells.
bool HasEnded(long pid)
{
    // An unreadable or shortened entry counts as ended, for ReadProcFile gives empty text when the
    // process has gone.
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
           stat[close + 2] == 'X';
}

/// The command line of `pid`, a child of this process that was running when the table was
/// read. A program being started lets its parent go on before the kernel has laid out the new
/// program's arguments, and for that moment its command line reads empty: a helper WebKit has
/// just started would be missed. It is read again until it names its program or the child has
/// ended (a process may also empty its own arguments: then it is given up after a while).
std::string ChildCommandLine(long pid)
{
    const std::string path = "/proc/" + std::to_string(pid);
    // With a pause of 1 ms between them, the attempts add up to at least a second.
    constexpr int kAttempts = 1000;
    for (int attempt = 0;; ++attempt)
    {
        std::string text = ReadProcFile(path + "/cmdline");
        // After the last attempt the text is empty, so the caller takes the child for something
        // other than a helper.
        if (!text.empty() || attempt == kAttempts || HasEnded(pid))
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// The engine's processes in `table` (see RunningEngineProcesses).
std::vector<long> EngineProcesses(const std::map<long, ProcessEntry>& table)
{
    std::map<long, std::vector<long>> children;
    // An entry that names itself as its parent is left out, as it would be its own child.
    for (const auto& [pid, process] : table)
        if (process.parent != pid)
            children[process.parent].push_back(pid);
    // A process that is not in the table has ended (or not begun) for this walk.
    const auto running = [&](long pid)
    {
        const auto process = table.find(pid);
        return process != table.end() && IsRunning(process->second);
    };
    std::vector<long> found;
    std::vector<long> pending;
    // The walk begins at our own direct children that name a helper; children started for other
    // purposes, and all below them, stay out.
    for (const long pid : children[static_cast<long>(::getpid())])
        if (running(pid) && NamesEngineHelper(ChildCommandLine(pid)))
            pending.push_back(pid);
    // Below a helper (or its sandbox) everything is the engine's. The table is read over time,
    // and an id given again meanwhile could make its parents a loop: each process once.
    std::set<long> seen;
    while (!pending.empty())
    {
        const long pid = pending.back();
        pending.pop_back();
        if (!seen.insert(pid).second)
            continue;
        // A process that has ended is not reported, but its children are still followed below, as
        // they may be running.
        if (running(pid))
            found.push_back(pid);
        for (const long child : children[pid])
            pending.push_back(child);
    }
    return found;
}

/// An engine process being waited for: a handle that tells its end (a pidfd), or -1 where the
/// system gives none and the process is looked at again instead.
struct Awaited
{
    int handle = -1;
};

bool HasEnded(long pid, const Awaited& awaited)
{
    if (awaited.handle >= 0)
    {
        // A pidfd becomes readable when its process ends. The timeout of 0 makes this a look and
        // not a wait.
        pollfd ready{awaited.handle, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    return HasEnded(pid);
}

/// Waits until every engine process (and every child that is still starting) has ended, or
/// `deadline`, running the main loop meanwhile: WebKit tells its processes to end from there.
/// The engine's processes are held by their pidfds from when they are first seen, so that a
/// process whose parent ends first (the helper inside a sandbox) is still waited for. On
/// return `awaited` holds those that still run.
bool AwaitEngineProcesses(std::map<long, Awaited>& awaited,
                          std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    // How often a look is taken where no event tells of a change: a child that has not
    // started its program yet, a process without a pidfd.
    static constexpr auto kLook = std::chrono::milliseconds(20);
    for (;;)
    {
        // Read anew in each round, because a starting child may have turned into a helper and
        // helpers may have started others.
        const std::map<long, ProcessEntry> table = ProcessTable();
        for (const long pid : EngineProcesses(table))
            if (!awaited.contains(pid))
            {
                // Gives -1 where the kernel has no such call or the process has just gone;
                // HasEnded then asks /proc instead.
                const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
                if (handle >= 0)
                    ::fcntl(handle, F_SETFD, FD_CLOEXEC);
                awaited[pid] = Awaited{handle};
            }
        for (auto it = awaited.begin(); it != awaited.end();)
        {
            // The handle is closed as soon as its process has ended, and erase gives the next
            // position, so the loop must not advance by itself there.
            if (!HasEnded(it->first, it->second))
            {
                ++it;
                continue;
            }
            if (it->second.handle >= 0)
                ::close(it->second.handle);
            it = awaited.erase(it);
        }
        const std::vector<long> starting = StartingChildren(table);
        // Both must be empty: a child that has not started its program yet could still become a
        // helper.
        if (awaited.empty() && starting.empty())
            return true;
        const auto now = Clock::now();
        // Checked after the look, so even a deadline already past gets one full round. The
        // remaining handles stay open in `awaited` for the caller.
        if (now >= deadline)
            return false;

        // Woken by an end, a look when one is due, the deadline, or the engine's own events.
        bool look = !starting.empty();
        std::vector<GSource*> sources;
        for (const auto& [pid, process] : awaited)
        {
            if (process.handle < 0)
            {
                look = true;
                continue;
            }
            // One source for each process wakes the main loop when that process ends. They are
            // made anew in each round and serve just once.
            GSource* source = g_unix_fd_source_new(process.handle, G_IO_IN);
            // GLib calls an fd source's callback with the fd and condition (GUnixFDSourceFunc).
            const GUnixFDSourceFunc ended = [](int, GIOCondition, gpointer) -> gboolean
            { return G_SOURCE_REMOVE; };
            g_source_set_callback(source, G_SOURCE_FUNC(ended), nullptr, nullptr);
            g_source_attach(source, nullptr);
            sources.push_back(source);
        }
        // Rounded up, because 0.4 ms cut down to 0 would make the loop spin without waiting; it
        // becomes 1 ms.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (look)
            wait = std::min<std::chrono::milliseconds>(wait, kLook);
        // Guarantees that the blocking step below returns, even when no process ends and the
        // engine has no events.
        GSource* timer = g_timeout_source_new(static_cast<guint>(wait.count()));
        g_source_set_callback(
            timer, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, nullptr);
        sources.push_back(timer);
        // Sleeps until any source of the main loop is ready, ours or WebKit's, and runs it.
        g_main_context_iteration(nullptr, TRUE);
        // Then what else is ready, a bounded number of steps so that a source that is always
        // ready cannot hold the wait.
        for (int step = 0; step < 100 && g_main_context_iteration(nullptr, FALSE); ++step)
        {
        }
        for (GSource* source : sources)
        {
            // Sources that fired have already been removed, for which destroying them again does
            // nothing. The unref drops our own reference in either case.
            g_source_destroy(source);
            g_source_unref(source);
        }
    }
}

void StopEngineProcesses(std::map<long, Awaited>& awaited)
{
    // A pidfd names exactly the process it was opened for, even if its number has been given out
    // again. Without one, or if that signal fails, the number is used.
    for (const auto& [pid, process] : awaited)
        if (process.handle < 0 ||
            ::syscall(SYS_pidfd_send_signal, process.handle, SIGKILL, nullptr, 0) != 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// Closes the handles that a wait left open at its deadline; after a wait that ended in success the
// map is already empty.
void Release(std::map<long, Awaited>& awaited)
{
    for (const auto& [pid, process] : awaited)
        if (process.handle >= 0)
            ::close(process.handle);
    awaited.clear();
}

} // namespace

std::vector<long> RunningEngineProcesses()
{
    // A snapshot: a process may end or start right after it was taken.
    return EngineProcesses(ProcessTable());
}

// True only if all ended by themselves within the limit. When any had to be stopped the result is
// false, even if they were gone soon after.
bool AwaitEngineProcessesEnd(std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    std::map<long, Awaited> awaited;
    if (AwaitEngineProcesses(awaited, Clock::now() + limit))
        return true;
    // Counted now, because the second wait removes from `awaited` whatever has ended.
    const std::size_t stopped = awaited.size();
    // The handles from the first wait are reused here and in the second wait, and Release closes
    // what is left of them.
    StopEngineProcesses(awaited);
    // A killed process ends once the kernel lets it go, which a write to a busy disk can hold
    // up; until then it may still make entries in the cache folder, which is removed next.
    const bool ended = AwaitEngineProcesses(awaited, Clock::now() + kStoppedProcessEndLimit);
    Release(awaited);
    Log(LogLevel::Warning,
        "The browser engine's processes had not ended " + std::to_string(limit.count()) +
            " ms after its end: " + std::to_string(stopped) + " of them were stopped" +
            (ended ? "" : ", and not all have ended yet"));
    return false;
}

std::shared_ptr<Engine> UseWebKitEngine()
{
    // Makes and installs the engine but does not start it; Initialize has still to be called.
    auto engine = std::make_shared<WebKitEngine>();
    // Set before the engine is handed out, as the scheme callbacks find it through this pointer.
    currentEngine = engine;
    SetEngine(engine);
    return engine;
}

} // namespace Kavro::Cef
