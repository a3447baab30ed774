// The WebKitGTK engine under a virtual display: the browser host's own start-up, filter,
// scheme server and bridge over the real engine, on the fixture page of tests/data/webfixture.

#include "cef/webkit/WebKitEngine.h"
#include "../../mfc/gtk/GtkTestSupport.h"
#include "BuildTree.h"
#include "ProcessFiles.h"
#include "browser/ChromiumCtrl.h"
#include "browser/PrintPreview.h"
#include "mfc/FrameWnd.h"
#include "mfc/HeadlessBackend.h"
#include "win32/Services.h"

#include <rapidjson/document.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Kavro::Mfc::Testing::RunUntil;

// What the engine does in its own processes (start a web process, load a page, print): sized
// for a machine busy with other builds, and raised with the tests' time factor by RunUntil.
constexpr std::chrono::milliseconds kEngineLimit = 60s;

const std::wstring kEntry = L"pellix://app/index.html";

class Recorder : public CChromiumMessageHandler
{
public:
    void OnBeforeContextMenu(CefRefPtr<CefContextMenuParams>, CefRefPtr<CefMenuModel>) override {}
    bool OnContextMenuCommand(CefRefPtr<CefContextMenuParams>, int, cef_event_flags_t) override
    {
        return false;
    }
    void ExecuteNativeCodeFromJavaScript(std::wstring name, std::wstring text) override
    {
        messages.emplace_back(CefString(name).ToString(), CefString(text).ToString());
    }
    void OnLoadError(CefRefPtr<CefFrame>, cef_errorcode_t code, std::wstring,
                     std::wstring url) override
    {
        errors.emplace_back(code, CefString(url).ToString());
    }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override
    {
        loadEnds.push_back(status);
    }

    /// The first page message whose JSON has `key`, parsed; null when none came.
    const rapidjson::Document* Find(const char* key)
    {
        for (const auto& [name, text] : messages)
        {
            auto document = std::make_unique<rapidjson::Document>();
            document->Parse(text.c_str());
            if (!document->HasParseError() && document->IsObject() && document->HasMember(key))
            {
                parsed.push_back(std::move(document));
                return parsed.back().get();
            }
        }
        return nullptr;
    }

    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<int> loadEnds;
    std::vector<std::unique_ptr<rapidjson::Document>> parsed;
};

class PdfDone : public CefPdfPrintCallback
{
public:
    void OnPdfPrintFinished(const CefString& path, bool ok) override
    {
        donePath = path.ToString();
        result = ok;
        done = true;
    }
    bool done = false;
    bool result = false;
    std::string donePath;
    IMPLEMENT_REFCOUNTING(PdfDone);
};

/// The number of this process's child processes (the engine's web and network processes).
int ChildProcesses()
{
    const std::vector<Kavro::Tests::ProcessStat> processes = Kavro::Tests::MachineProcesses();
    return static_cast<int>(std::count_if(processes.begin(), processes.end(),
                                          [](const Kavro::Tests::ProcessStat& process)
                                          { return process.parent == ::getpid(); }));
}

// The engine is started once for the program, as the program itself does: a start spawns the
// engine's network process, and its end waits for all the engine's processes to go, which on a
// busy machine costs seconds. Each test has a view of its own (with its own web process) in a
// window of its own.
class WebKitEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!Kavro::Mfc::Testing::DisplayAvailable())
            return;
        backend = &Kavro::Mfc::UseGtkBackend();
        Kavro::Cef::UseWebKitEngine();
        ChromiumContextSettings settings;
        // No inspector server: its fixed port would tie this program to any other that runs
        // the engine on the machine at the same time (another clone's tests), whose server
        // this program's web processes would then connect to.
        settings.remoteDebuggingPort = 0;
        settings.customSchemeEnabled = true;
        settings.customSchemeName = L"pellix";
        settings.customSchemeFolder = Kavro::Tests::InSourceTree("tests/data/webfixture").wstring();
        gchar* folder = g_dir_make_tmp("pellix-preview-XXXXXX", nullptr);
        if (folder == nullptr)
            return;
        previewFolder = folder;
        g_free(folder);
        settings.printPreviewPdfPath = CefString((previewFolder / "preview.pdf").string());
        started = CChromiumCtrl::Init(settings);
    }

    static void TearDownTestSuite()
    {
        if (backend == nullptr)
            return;
        const std::filesystem::path cache = CChromiumCtrl::chromiumContext.cacheFolder;
        if (CChromiumCtrl::_IsBrowserCreated())
        {
            CChromiumCtrl::Shutdown();
            // The engine's end waits for its processes, which write into the cache folder as
            // long as they run: once it returns, none runs and the folder is gone for good.
            EXPECT_EQ(Kavro::Cef::RunningEngineProcesses(), std::vector<long>());
            EXPECT_FALSE(cache.empty() || std::filesystem::exists(cache))
                << "the cache folder " << cache << " is still there";
        }
        if (!previewFolder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(previewFolder, ignored);
        }
        Kavro::Cef::SetEngine(nullptr);
        // The engine's processes end with their views and the engine's context; they may
        // linger a little after that.
        EXPECT_TRUE(RunUntil([] { return ChildProcesses() == 0; }, kEngineLimit))
            << ChildProcesses() << " engine processes outlived their views";
        // Back to the headless back-end, which the framework needs no display for.
        Kavro::Mfc::UseHeadlessBackend();
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        backend = nullptr;
    }

    void SetUp() override
    {
        PX_REQUIRE_DISPLAY();
        ASSERT_TRUE(started) << "the engine did not start";
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, L"Pellix web fixture", WS_OVERLAPPEDWINDOW,
                                  CRect(0, 0, 800, 600)));
        frame->ShowWindow(SW_SHOW);
        control = new CChromiumCtrl;
        ChromiumSettings browserSettings;
        browserSettings.url = kEntry;
        browserSettings.messageHandler = &recorder;
        ASSERT_TRUE(control->Create(frame, WS_CHILD | WS_VISIBLE, browserSettings));
        control->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
        ASSERT_TRUE(control->IsBrowserCreated());
    }

    void TearDown() override
    {
        if (control)
        {
            control->DestroyWindow();
            delete control;
        }
        // A frame ends itself with its window.
        if (frame)
            frame->DestroyWindow();
        while (HWND preview = ::FindWindowW(L"PrintPreview", nullptr))
            ::DestroyWindow(preview);
    }

    bool WaitReady()
    {
        return RunUntil([this] { return recorder.Find("ready") != nullptr; }, kEngineLimit);
    }

    std::string Uri()
    {
        const char* uri = webkit_web_view_get_uri(View());
        return uri ? uri : "";
    }

    std::string Title()
    {
        const char* title = webkit_web_view_get_title(View());
        return title ? title : "";
    }

    /// The web view inside a control's browser window.
    WebKitWebView* ViewOf(CChromiumCtrl& of)
    {
        GtkWidget* holder = backend->ClientWidget(of.GetBrowser()->GetHost()->GetWindowHandle());
        GList* children = gtk_container_get_children(GTK_CONTAINER(holder));
        WebKitWebView* view = children ? WEBKIT_WEB_VIEW(children->data) : nullptr;
        g_list_free(children);
        return view;
    }

    WebKitWebView* View() { return ViewOf(*control); }

    /// The text pdftotext finds in a PDF; nothing when it cannot run.
    static std::optional<std::string> PdfText(const std::filesystem::path& path, std::string& why)
    {
        gchar* out = nullptr;
        gint status = -1;
        const std::string pathText = path.string();
        const gchar* argv[] = {"pdftotext", pathText.c_str(), "-", nullptr};
        GError* error = nullptr;
        if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                          nullptr, nullptr, &out, nullptr, &status, &error))
        {
            why = error ? error->message : "pdftotext did not run";
            if (error)
                g_error_free(error);
            return std::nullopt;
        }
        std::string text = out ? out : "";
        g_free(out);
        return text;
    }

    static inline Kavro::Mfc::GtkBackend* backend = nullptr;
    static inline bool started = false;
    static inline std::filesystem::path previewFolder;
    CFrameWnd* frame = nullptr;
    CChromiumCtrl* control = nullptr;
    Recorder recorder;
};

TEST_F(WebKitEngineTest, PageMessageReachesTheHandlerWithItsJson)
{
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(recorder.loadEnds.front(), 200);
    EXPECT_TRUE(RunUntil([this] { return Title() == "bridge:yes"; }, kEngineLimit)) << Title();
    control->ExecuteJavaScript("command", R"({"name":"hello"})", true);
    ASSERT_TRUE(RunUntil([this] { return recorder.Find("hello") != nullptr; }, kEngineLimit));
    const auto* hello = recorder.Find("hello");
    EXPECT_STREQ((*hello)["hello"].GetString(), "world");
    EXPECT_STREQ((*hello)["text"].GetString(), "Cross-section sample text for the PDF check");
    // A picture of the whole virtual screen, for a look at the page as it was drawn.
    if (const char* shot = std::getenv("PELLIX_WEBKIT_SCREENSHOT"))
    {
        RunUntil([] { return false; }, 1500ms);
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                        gdk_window_get_height(root));
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(gdk_pixbuf_save(picture, shot, "png", nullptr, nullptr));
        g_object_unref(picture);
    }
    bool named = false;
    for (const auto& [name, text] : recorder.messages)
        if (name == "pageMessage" && text.find("\"hello\":\"world\"") != std::string::npos)
            named = true;
    EXPECT_TRUE(named);
}

TEST_F(WebKitEngineTest, JsonCallBeforeRegistrationArrivesParsedAfterIt)
{
    // Sent at once: the page has not registered "late" and will only when asked.
    control->ExecuteJavaScript("late", R"({"depth":0.5,"bars":[1,2,3]})", true);
    ASSERT_TRUE(WaitReady());
    for (int i = 0; i < 20; ++i)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(recorder.Find("late"), nullptr);
    control->ExecuteJavaScript("command", R"({"name":"registerLate"})", true);
    ASSERT_TRUE(RunUntil([this] { return recorder.Find("late") != nullptr; }, kEngineLimit));
    const auto* late = recorder.Find("late");
    EXPECT_STREQ((*late)["kind"].GetString(), "object");
    EXPECT_DOUBLE_EQ((*late)["late"]["depth"].GetDouble(), 0.5);
    EXPECT_EQ((*late)["late"]["bars"].Size(), 3u);
}

TEST_F(WebKitEngineTest, SchemeAnswersSeenByFetch)
{
    ASSERT_TRUE(WaitReady());
    control->ExecuteJavaScript(
        "command",
        R"({"name":"fetch","urls":["pellix://app/app.js","pellix://app/style.css",)"
        R"("pellix://app/data.json","pellix://app/missing.txt",)"
        R"("pellix://app/..%2f..%2f..%2fetc%2fpasswd"]})",
        true);
    ASSERT_TRUE(RunUntil([this] { return recorder.Find("fetched") != nullptr; }, kEngineLimit));
    const auto& fetched = (*recorder.Find("fetched"))["fetched"];
    ASSERT_EQ(fetched.Size(), 5u);
    struct Expected
    {
        int status;
        const char* type; // the start of the Content-Type
        const char* text; // null: not checked
    };
    const Expected expected[] = {
        {200, "text/javascript", nullptr},
        {200, "text/css", nullptr},
        {200, "application/json", R"({"section": "rectangle", "depth": 0.5, "width": 0.3})"},
        {404, nullptr, "File not found"},
        {404, nullptr, "File not found"},
    };
    for (rapidjson::SizeType i = 0; i < fetched.Size(); ++i)
    {
        SCOPED_TRACE(fetched[i]["url"].GetString());
        EXPECT_EQ(fetched[i]["status"].GetInt(), expected[i].status);
        if (expected[i].type)
        {
            ASSERT_TRUE(fetched[i]["type"].IsString());
            EXPECT_EQ(std::string(fetched[i]["type"].GetString()).rfind(expected[i].type, 0), 0u)
                << fetched[i]["type"].GetString();
        }
        if (expected[i].text)
        {
            EXPECT_NE(std::string(fetched[i]["text"].GetString()).find(expected[i].text),
                      std::string::npos)
                << fetched[i]["text"].GetString();
        }
    }
    EXPECT_EQ(std::string(fetched[4]["text"].GetString()).find("root:"), std::string::npos);
}

TEST_F(WebKitEngineTest, HttpNavigationLoadsNothing)
{
    ASSERT_TRUE(WaitReady());
    const std::size_t ends = recorder.loadEnds.size();
    control->LoadURL("http://example.com/");
    // The view names the asked address at once and its own again when the navigation is
    // refused; a page message sent after that comes back after anything the refused load did.
    EXPECT_TRUE(RunUntil([this] { return Uri() == "pellix://app/index.html"; }, kEngineLimit))
        << Uri();
    control->ExecuteJavaScript("command", R"({"name":"hello"})", true);
    ASSERT_TRUE(RunUntil([this] { return recorder.Find("hello") != nullptr; }, kEngineLimit));
    EXPECT_EQ(Uri(), "pellix://app/index.html");
    EXPECT_EQ(recorder.loadEnds.size(), ends);
}

TEST_F(WebKitEngineTest, OtherHostAndIframeLoadWithoutBridge)
{
    ASSERT_TRUE(WaitReady());
    control->ExecuteJavaScript("command",
                               R"({"name":"iframe","url":"pellix://app/index.html?inner"})", true);
    ASSERT_TRUE(RunUntil([this] { return recorder.Find("iframe") != nullptr; }, kEngineLimit));
    EXPECT_STREQ((*recorder.Find("iframe"))["iframe"].GetString(), "undefined");

    const std::size_t ends = recorder.loadEnds.size();
    control->LoadURL("pellix://other/index.html");
    ASSERT_TRUE(RunUntil([&] { return recorder.loadEnds.size() > ends; }, kEngineLimit));
    EXPECT_EQ(recorder.loadEnds.back(), 200);
    ASSERT_TRUE(RunUntil([this] { return Title() == "bridge:no"; }, kEngineLimit)) << Title();
}

TEST_F(WebKitEngineTest, CallsFromAWorkerThreadArriveInOrder)
{
    ASSERT_TRUE(WaitReady());
    constexpr int kCalls = 50;
    std::thread worker(
        [this]
        {
            for (int n = 0; n < kCalls; ++n)
                control->ExecuteJavaScript("seq",
                                           "{\"n\":" + std::to_string(n) +
                                               ",\"of\":" + std::to_string(kCalls) + "}",
                                           true);
        });
    worker.join();
    ASSERT_TRUE(RunUntil([this] { return recorder.Find("sequence") != nullptr; }, kEngineLimit));
    const auto& sequence = (*recorder.Find("sequence"))["sequence"];
    ASSERT_EQ(sequence.Size(), static_cast<rapidjson::SizeType>(kCalls));
    for (int n = 0; n < kCalls; ++n)
        EXPECT_EQ(sequence[n].GetInt(), n);
}

TEST_F(WebKitEngineTest, PrintToPdfWritesThePage)
{
    ASSERT_TRUE(WaitReady());
    const std::filesystem::path path = std::filesystem::path(g_get_tmp_dir()) /
                                       ("pellix-print-" + std::to_string(getpid()) + ".pdf");
    std::filesystem::remove(path);
    CefRefPtr<PdfDone> done = new PdfDone;
    CefPdfPrintSettings settings;
    settings.landscape = 1;
    control->GetBrowser()->GetHost()->PrintToPDF(path.string(), settings, done.get());
    ASSERT_TRUE(RunUntil([&] { return done->done; }, kEngineLimit));
    EXPECT_TRUE(done->result);
    EXPECT_EQ(done->donePath, path.string());
    std::ifstream file(path, std::ios::binary);
    std::string head(5, '\0');
    file.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");

    gchar* out = nullptr;
    gint status = -1;
    const std::string pathText = path.string();
    const gchar* argv[] = {"pdftotext", pathText.c_str(), "-", nullptr};
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, &error))
    {
        std::filesystem::remove(path);
        GTEST_SKIP() << "pdftotext could not run (install poppler-utils): " << error->message;
    }
    const std::string text = out ? out : "";
    g_free(out);
    EXPECT_NE(text.find("Cross-section sample text for the PDF check"), std::string::npos) << text;
    std::filesystem::remove(path);
}

TEST_F(WebKitEngineTest, PrintPreviewShowsThePagesPdfAndDeletesItOnClosing)
{
    ASSERT_TRUE(WaitReady());
    control->PrintPreview();
    HWND preview = nullptr;
    ASSERT_TRUE(RunUntil(
        [&]
        {
            preview = ::FindWindowW(L"PrintPreview", nullptr);
            return preview != nullptr;
        },
        kEngineLimit));
    EXPECT_EQ(::GetParent(preview), nullptr);
    auto* previewFrame = dynamic_cast<CPrintPreviewFrame*>(CWnd::FromHandle(preview));
    ASSERT_NE(previewFrame, nullptr);
    const std::filesystem::path pdf = CefString(previewFrame->m_pdfPath).ToString();
    EXPECT_EQ(pdf.parent_path(), previewFolder);
    std::ifstream file(pdf, std::ios::binary);
    std::string head(5, '\0');
    file.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");

    // The preview's own view shows the file, with the engine's PDF viewer, without a load error.
    ASSERT_TRUE(previewFrame->m_ctrl.IsBrowserCreated());
    WebKitWebView* view = ViewOf(previewFrame->m_ctrl);
    ASSERT_NE(view, nullptr);
    bool failed = false;
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char*, GError*,
                                    gpointer flag) -> gboolean {
                         *static_cast<bool*>(flag) = true;
                         return FALSE;
                     }),
                     &failed);
    ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(view); }, kEngineLimit));
    gchar* expected = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    EXPECT_STREQ(webkit_web_view_get_uri(view), expected);
    g_free(expected);
    EXPECT_FALSE(failed);
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    ASSERT_NE(resource, nullptr);
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    ASSERT_NE(response, nullptr);
    EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "application/pdf");

    std::string why;
    const std::optional<std::string> text = PdfText(pdf, why);
    if (text)
    {
        EXPECT_NE(text->find("Cross-section sample text for the PDF check"), std::string::npos)
            << *text;
    }

    ::SendMessageW(preview, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(preview));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    if (!text)
        GTEST_SKIP() << "pdftotext could not run (install poppler-utils): " << why;
}

} // namespace

#include "cef/webkit/UserMessage.h"

namespace
{

TEST(WebKitUserMessage, ArgumentsSurviveTheRoundTrip)
{
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("execute_javascript_json");
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, "late");
    list->SetString(1, "{\"t\":\"\xc3\xa9\"}");
    list->SetInt(2, -7);
    list->SetBool(3, true);
    list->SetNull(4);
    GVariant* arguments = g_variant_ref_sink(Kavro::Cef::detail::ArgumentsToVariant(list));
    CefRefPtr<CefProcessMessage> back =
        Kavro::Cef::detail::MessageFromVariant("execute_javascript_json", arguments);
    g_variant_unref(arguments);
    EXPECT_EQ(back->GetName().ToString(), "execute_javascript_json");
    CefRefPtr<CefListValue> got = back->GetArgumentList();
    ASSERT_EQ(got->GetSize(), 5u);
    EXPECT_EQ(got->GetString(0).ToString(), "late");
    EXPECT_EQ(got->GetString(1).ToString(), "{\"t\":\"\xc3\xa9\"}");
    EXPECT_EQ(got->GetInt(2), -7);
    EXPECT_TRUE(got->GetBool(3));
    EXPECT_EQ(got->GetType(4), VTYPE_NULL);

    // Parameters of another shape give a message without arguments, never a crash.
    GVariant* wrong = g_variant_ref_sink(g_variant_new_string("not a list"));
    EXPECT_EQ(Kavro::Cef::detail::MessageFromVariant("x", wrong)->GetArgumentList()->GetSize(), 0u);
    g_variant_unref(wrong);
    EXPECT_EQ(Kavro::Cef::detail::MessageFromVariant(nullptr, nullptr)->GetName().ToString(), "");
}

/// A shell under the given command line (its first argument the name it is known by) that reads
/// one line and ends; the line comes when its pipe is closed.
struct Child
{
    explicit Child(std::vector<std::string> arguments)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        input = ends[1];
    }
    ~Child()
    {
        Release();
        Status();
    }
    void Release()
    {
        if (input >= 0)
            ::close(input);
        input = -1;
    }
    /// Reaps the child once and returns its wait status.
    int Status()
    {
        if (pid > 0 && !reaped)
        {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            reaped = true;
        }
        return status;
    }
    bool Listed(const std::vector<long>& running) const
    {
        return std::find(running.begin(), running.end(), pid) != running.end();
    }

    pid_t pid = -1;
    int input = -1;
    int status = 0;
    bool reaped = false;
};

TEST(WebKitEngineProcesses, TheEndWaitsForTheHelpersOnlyAndStopsThoseThatStay)
{
    // The helper itself, the sandbox that runs it (the helper among its arguments), and a
    // program whose name only looks alike.
    Child helper({"/usr/lib/webkit2gtk-4.1/WebKitWebProcess", "-c", "read line"});
    Child sandbox({"/usr/bin/bwrap", "-c", "read line", "/usr/lib/x/WebKitNetworkProcess"});
    Child other({"/usr/bin/WebKitWebProcessor", "-c", "read line", "WebKitProcess"});
    ASSERT_GT(helper.pid, 0);
    ASSERT_GT(sandbox.pid, 0);
    ASSERT_GT(other.pid, 0);
    const auto listed = [](const Child& child)
    { return child.Listed(Kavro::Cef::RunningEngineProcesses()); };
    ASSERT_TRUE(RunUntil([&] { return listed(helper) && listed(sandbox); }, kEngineLimit))
        << "the helpers are not found";
    EXPECT_FALSE(listed(other));

    // A helper that ends by itself is waited for; the wait ends with it.
    helper.Release();
    sandbox.Release();
    EXPECT_TRUE(Kavro::Cef::AwaitEngineProcessesEnd(kEngineLimit));
    EXPECT_TRUE(WIFEXITED(helper.Status()));
    EXPECT_TRUE(WIFEXITED(sandbox.Status()));

    // One that stays beyond the limit is stopped; other programs are left alone.
    Child staying({"/usr/lib/x/WebKitGPUProcess", "-c", "read line"});
    ASSERT_GT(staying.pid, 0);
    ASSERT_TRUE(RunUntil([&] { return listed(staying); }, kEngineLimit));
    EXPECT_FALSE(Kavro::Cef::AwaitEngineProcessesEnd(std::chrono::milliseconds(50)));
    EXPECT_TRUE(WIFSIGNALED(staying.Status()) && WTERMSIG(staying.status) == SIGKILL);
    EXPECT_EQ(::kill(other.pid, 0), 0) << "another program was stopped";
    other.Release();
    EXPECT_TRUE(WIFEXITED(other.Status()));
}

/// A link opener that starts a stand-in for the desktop's browser through the process launcher,
/// as the desktop's opener is started: a shell that starts a helper of its own, named as
/// WebKit's web process is, writes that helper's id into `pidFile` and waits for it. The helper
/// waits for a line from the pipe `fifo`.
class StandInBrowserOpener final : public Kavro::Win32::IUrlOpener
{
public:
    StandInBrowserOpener(std::filesystem::path fifo, std::filesystem::path pidFile)
        : m_fifo(std::move(fifo)), m_pidFile(std::move(pidFile))
    {
    }
    bool Open(const std::string& url) override
    {
        const Kavro::Win32::LaunchResult started = Kavro::Win32::LaunchProcess(
            "/bin/sh", {"-c", R"(sh -c "$1" /usr/lib/x/WebKitWebProcess "$2" & echo $! >"$3"; wait)",
                        "stand-in-browser", R"(read line <"$1")", m_fifo.string(),
                        m_pidFile.string(), url});
        browser = started.process;
        return started.started;
    }

    pid_t browser = -1;

private:
    std::filesystem::path m_fifo;
    std::filesystem::path m_pidFile;
};

TEST(WebKitEngineProcesses, TheEndLeavesTheHelpersOfALaunchedProgramAlone)
{
    char pattern[] = "/tmp/pellix-stand-in-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path fifo = folder / "line";
    const std::filesystem::path pidFile = folder / "helper";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto opener = std::make_shared<StandInBrowserOpener>(fifo, pidFile);
    const auto earlier = Kavro::Win32::SetService<Kavro::Win32::IUrlOpener>(opener);
    const bool opened = Kavro::Win32::OpenUrl(std::string_view("https://example.org/help"));
    Kavro::Win32::SetService<Kavro::Win32::IUrlOpener>(earlier);
    ASSERT_TRUE(opened);

    // The stand-in's helper, once it runs under the name of WebKit's web process.
    pid_t helper = -1;
    const auto running = [&]
    {
        std::ifstream file(pidFile);
        if (!(file >> helper))
            return false;
        const std::string text =
            Kavro::Tests::ReadProcessFile("/proc/" + std::to_string(helper) + "/cmdline")
                .value_or("");
        // The name as an argument of its own: the stand-in's script names it too, inside.
        return text.find(std::string("\0/usr/lib/x/WebKitWebProcess\0", 29)) != std::string::npos;
    };
    ASSERT_TRUE(RunUntil(running, kEngineLimit)) << "the stand-in's helper did not start";

    // Not the engine's: not counted, not waited for (it waits for its line, yet the end finds
    // nothing of its own to wait for) and not stopped.
    const std::vector<long> engine = Kavro::Cef::RunningEngineProcesses();
    EXPECT_EQ(std::count(engine.begin(), engine.end(), static_cast<long>(helper)), 0);
    EXPECT_EQ(std::count(engine.begin(), engine.end(), static_cast<long>(opener->browser)), 0);
    EXPECT_TRUE(Kavro::Cef::AwaitEngineProcessesEnd(kEngineLimit));
    EXPECT_EQ(::kill(helper, 0), 0) << "the stand-in browser's helper was stopped";

    // Its line lets the helper end, and the stand-in with it (the launcher reaps the stand-in,
    // the stand-in its helper).
    const int line = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    EXPECT_EQ(::write(line, "\n", 1), 1);
    ::close(line);
    EXPECT_TRUE(RunUntil([&] { return ::kill(helper, 0) != 0 && ::kill(opener->browser, 0) != 0; },
                         kEngineLimit));
    std::filesystem::remove_all(folder);
}

// The end of the program walks every process of the machine, reading the files /proc holds for
// each. On a busy machine processes start and end all the time, and one that ends between the
// open of its file and the read fails the read: that is a process that has ended, never an
// exception, and every child that lives is found by each walk. No display needed: the engine's
// helpers are stood in for by children whose command line names one.
TEST(EngineProcessWalk, FindsEveryLivingHelperWhileProcessesStartAndEndAround)
{
    std::vector<long> helpers;
    for (int i = 0; i < 3; ++i)
    {
        char program[] = "WebKitStandInProcess";
        char seconds[] = "600";
        char* argv[] = {program, seconds, nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
        helpers.push_back(pid);
    }
    std::sort(helpers.begin(), helpers.end());

    // Short-lived processes, each started and reaped: 3000 in all from two threads. Before
    // reads of /proc tolerated an end, about one walk in three hundred threw here.
    constexpr int kSpawnsPerThread = 1500;
    std::atomic<int> spawnersLeft{2};
    std::atomic<int> failedSpawns{0};
    const auto spawn = [&]
    {
        for (int i = 0; i < kSpawnsPerThread; ++i)
        {
            char program[] = "true";
            char* argv[] = {program, nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0)
            {
                ++failedSpawns;
                continue;
            }
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
        --spawnersLeft;
    };
    std::thread first(spawn);
    std::thread second(spawn);

    int walks = 0;
    int thrown = 0;
    int missed = 0;
    std::string firstFault;
    while (spawnersLeft > 0)
    {
        ++walks;
        try
        {
            std::vector<long> found = Kavro::Cef::RunningEngineProcesses();
            std::sort(found.begin(), found.end());
            if (found != helpers && missed++ == 0)
                firstFault = std::to_string(found.size()) + " of the helpers found";
        }
        catch (const std::exception& error)
        {
            if (thrown++ == 0 && firstFault.empty())
                firstFault = error.what();
        }
    }
    first.join();
    second.join();
    for (const long pid : helpers)
    {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        int status = 0;
        ::waitpid(static_cast<pid_t>(pid), &status, 0);
    }

    EXPECT_EQ(failedSpawns, 0);
    EXPECT_GT(walks, 0);
    EXPECT_EQ(thrown, 0) << "of " << walks << " walks; the first: " << firstFault;
    EXPECT_EQ(missed, 0) << "of " << walks << " walks; the first: " << firstFault;
}

// A program being started lets its parent go on before the kernel has laid out its arguments:
// for that moment its command line reads empty. A helper WebKit has only just started is one of
// the engine's all the same, and the end must wait for it. On one processor the parent goes on
// while the child is still starting its program, about every other time.
TEST(EngineProcessWalk, FindsAHelperTheMomentItIsStarted)
{
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
        {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);

    constexpr int kStarts = 200;
    int missed = 0;
    int started = 0;
    for (; started < kStarts; ++started)
    {
        char program[] = "WebKitStandInProcess";
        char seconds[] = "600";
        char* argv[] = {program, seconds, nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) != 0)
            break;
        const std::vector<long> found = Kavro::Cef::RunningEngineProcesses();
        if (found != std::vector<long>{static_cast<long>(pid)})
            ++missed;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(started, kStarts) << "a stand-in helper could not be started";
    EXPECT_EQ(missed, 0) << "of " << started << " helpers just started";
}

} // namespace
