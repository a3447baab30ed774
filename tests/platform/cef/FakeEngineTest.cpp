// The fake engine: start-up, browsers and their navigation, the process-message queue, the
// renderer's JavaScript model and the page helpers.

#include "cef/FakeEngine.h"
#include "mfc/HeadlessBackend.h"
#include "mfc/Wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace
{

using Kavro::Cef::FakeEngine;
using Kavro::Cef::JsThrow;

// Drives the fake engine through the public CEF calls and checks what its handlers were told. The
// fixture holds a TestApp for the process-wide hooks and a TestClient for the browser's, and both
// record their calls in plain vectors that the tests compare. Start initialises the engine and
// registers EchoFactory for the "test" scheme, and must run before Open, which creates a browser
// inside the host window. Process messages and print results are queued, and arrive only when a
// test calls CefDoMessageLoopWork.
class PumpRequests : public CefBrowserProcessHandler
{
public:
    void OnScheduleMessagePumpWork(std::int64_t delayMs) override
    {
        // Messages may be sent from several threads at once, and sending requests work, so the
        // writer and Count take the same mutex.
        std::lock_guard lock(mutex);
        delays.push_back(delayMs);
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex);
        return delays.size();
    }
    std::mutex mutex;
    std::vector<std::int64_t> delays;
    IMPLEMENT_REFCOUNTING(PumpRequests);
};

/// A renderer that answers "call" [name, text] by calling the page's registered function.
class TestRenderer : public CefRenderProcessHandler
{
public:
    void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override
    {
        // Creation and release go into one list, so a test can check their order across frames.
        events.push_back("created " + frame->GetURL().ToString());
        lastContext = context;
    }
    void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override
    {
        events.push_back("released " + frame->GetURL().ToString());
        EXPECT_TRUE(context->IsValid()) << "released contexts are told before they end";
    }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                  CefProcessId source,
                                  CefRefPtr<CefProcessMessage> message) override
    {
        EXPECT_EQ(source, PID_BROWSER);
        // Recorded before the name is looked at, so every message is listed, handled or not. The
        // form is name:first:second, for example "m:2:17"; an argument that is not there reads as
        // empty text.
        received.push_back(message->GetName().ToString() + ":" +
                           message->GetArgumentList()->GetString(0).ToString() + ":" +
                           message->GetArgumentList()->GetString(1).ToString());
        if (message->GetName() != CefString("call"))
            return false;
        CefRefPtr<CefV8Context> context = frame->GetV8Context();
        // The first argument names a function on the page's global object, and the second becomes
        // its only parameter.
        CefRefPtr<CefV8Value> function =
            context->GetGlobal()->GetValue(message->GetArgumentList()->GetString(0));
        if (!function)
            return false;
        // The return value is dropped. A page function that wants to answer sends a message of its
        // own, as "greet" does.
        function->ExecuteFunctionWithContext(
            context, nullptr, {CefV8Value::CreateString(message->GetArgumentList()->GetString(1))});
        return true;
    }
    std::vector<std::string> events;
    std::vector<std::string> received;
    CefRefPtr<CefV8Context> lastContext;
    IMPLEMENT_REFCOUNTING(TestRenderer);
};

class TestApp : public CefApp
{
public:
    // The handlers are created with the app and returned from the getters each time, so tests read
    // the same objects the engine calls.
    TestApp() : pump(new PumpRequests()), renderer(new TestRenderer()) {}
    void OnBeforeCommandLineProcessing(const CefString& type,
                                       CefRefPtr<CefCommandLine> commandLine) override
    {
        // Receives the process type: empty for the browser process, "renderer" for a child started
        // with --type=renderer.
        types.push_back(type.ToString());
        // Added with its dashes but looked up as "from-app": switch names match with or without
        // them.
        commandLine->AppendSwitch("--from-app");
    }
    void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override
    {
        // The registrar is lent for this call only, so nothing keeps it.
        registrar->AddCustomScheme("test", CEF_SCHEME_OPTION_STANDARD);
    }
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return pump; }
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return renderer; }

    CefRefPtr<PumpRequests> pump;
    CefRefPtr<TestRenderer> renderer;
    std::vector<std::string> types;
    IMPLEMENT_REFCOUNTING(TestApp);
};

/// A client that lets everything through except the URLs it is told to refuse.
class TestClient : public CefClient,
                   public CefRequestHandler,
                   public CefResourceRequestHandler,
                   public CefLoadHandler,
                   public CefContextMenuHandler
{
public:
    // One object plays every handler role. Each getter hands out another reference to it, counted
    // by the single IMPLEMENT_REFCOUNTING below.
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefResourceRequestHandler>
    GetResourceRequestHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                              bool, bool, const CefString&, bool&) override
    {
        return this;
    }
    bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request,
                        bool, bool) override
    {
        // True refuses the navigation. The comparison is with the whole URL, not a prefix.
        return request->GetURL() == refuseBrowse;
    }
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                            CefRefPtr<CefRequest> request,
                                            CefRefPtr<CefCallback> callback) override
    {
        // Noted before the decision, so refused requests are listed too.
        resources.push_back(request->GetURL().ToString());
        if (request->GetURL() == refuseResource)
        {
            callback->Cancel();
            return RV_CANCEL;
        }
        return RV_CONTINUE;
    }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override
    {
        loadEnds.push_back(status);
    }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId source,
                                  CefRefPtr<CefProcessMessage> message) override
    {
        EXPECT_EQ(source, PID_RENDERER);
        messages.push_back(message->GetName().ToString() + ":" +
                           message->GetArgumentList()->GetString(0).ToString());
        return true;
    }
    void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                             CefRefPtr<CefContextMenuParams>,
                             CefRefPtr<CefMenuModel> model) override
    {
        // Removes the entries the engine put in, which leaves the client's own item as the only
        // one.
        model->Clear();
        model->AddItem(7, "Mine");
    }
    bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                              CefRefPtr<CefContextMenuParams>, int commandId,
                              cef_event_flags_t) override
    {
        // True means the command was handled. The id must match the one given to AddItem above.
        return commandId == 7;
    }

    CefString refuseBrowse;
    CefString refuseResource;
    std::vector<std::string> resources;
    std::vector<int> loadEnds;
    std::vector<std::string> messages;
    IMPLEMENT_REFCOUNTING(TestClient);
};

/// Serves "<path>" as text/html with the body "page:<path>".
class EchoHandler : public CefResourceHandler
{
public:
    // Setting handle to true says the answer is decided at once, so the callback is not needed.
    // The body has to be built here, because GetResponseHeaders reports its size before any Read.
    bool Open(CefRefPtr<CefRequest> request, bool& handle, CefRefPtr<CefCallback>) override
    {
        handle = true;
        CefURLParts parts;
        CefParseURL(request->GetURL(), parts);
        body = "page:" + parts.path.ToString();
        return true;
    }
    void GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& length,
                            CefString&) override
    {
        // 201 rather than the usual 200, so a test that sees it knows the status came from this
        // handler.
        response->SetStatus(201);
        response->SetMimeType("text/html");
        length = static_cast<std::int64_t>(body.size());
    }
    bool Read(void* out, int wanted, int& bytesRead, CefRefPtr<CefResourceReadCallback>) override
    {
        // Hands out at most what is left. With 11 bytes read 3 at a time the pieces are 3, 3, 3
        // and 2; a further call copies nothing and returns false, which ends the body.
        bytesRead = std::min<int>(wanted, static_cast<int>(body.size() - offset));
        std::memcpy(out, body.data() + offset, static_cast<std::size_t>(bytesRead));
        offset += static_cast<std::size_t>(bytesRead);
        return bytesRead > 0;
    }
    void Cancel() override {}
    std::string body;
    // Moves forward only, so a handler can serve its body once. EchoFactory therefore creates a
    // new one for each request.
    std::size_t offset = 0;
    IMPLEMENT_REFCOUNTING(EchoHandler);
};

class EchoFactory : public CefSchemeHandlerFactory
{
public:
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                         const CefString&, CefRefPtr<CefRequest>) override
    {
        return new EchoHandler();
    }
    IMPLEMENT_REFCOUNTING(EchoFactory);
};

class FakeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSW info{};
        info.lpfnWndProc = &DefWindowProcW;
        info.hInstance = AfxGetInstanceHandle();
        info.lpszClassName = L"PxCefTestHost";
        ASSERT_TRUE(AfxRegisterClass(&info));
        ASSERT_TRUE(host.CreateEx(0, L"PxCefTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                  nullptr, nullptr));
    }
    void TearDown() override
    {
        // The order matters: the browser reference goes first, then the window that contains the
        // browser, and the engine last, since CEF expects its objects to be released before
        // CefShutdown.
        browser = nullptr;
        host.DestroyWindow();
        // Also runs after tests that never initialised the engine or have already shut it down, so
        // CefShutdown must accept both.
        CefShutdown();
    }

    void Start()
    {
        CefSettings settings;
        // With the external pump the engine asks for work through OnScheduleMessagePumpWork and
        // the test decides when a step runs.
        settings.external_message_pump = 1;
        ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app, nullptr));
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("test", "", new EchoFactory()));
    }

    // Creation is synchronous: when this returns, the page has gone through the client's handlers,
    // and tests check the records straight away.
    CefRefPtr<CefBrowser> Open(const char* url)
    {
        CefWindowInfo info;
        info.style = WS_CHILD | WS_VISIBLE;
        info.parent_window = host.GetSafeHwnd();
        info.bounds = {0, 0, 640, 480};
        return CefBrowserHost::CreateBrowserSync(info, client, url, CefBrowserSettings(), nullptr,
                                                 nullptr);
    }

    // Members are initialised in the order they are declared, so the headless back-end and the
    // fake engine are in place before the window, app and client are made.
    Kavro::Mfc::HeadlessBackend& headless = Kavro::Mfc::UseHeadlessBackend();
    FakeEngine& engine = Kavro::Cef::UseFakeEngine();
    CWnd host;
    CefRefPtr<TestApp> app = new TestApp();
    CefRefPtr<TestClient> client = new TestClient();
    CefRefPtr<CefBrowser> browser;
};

TEST_F(FakeEngineTest, ExecuteProcessAnswersForSubProcessesOnly)
{
    engine.SetSubProcessExitCode(3);
    const char* browserArgs[] = {"/opt/pellix", "--flag"};
    // -1 tells the caller that this is the browser process and it should carry on. With --type on
    // the command line the result is the child's exit code instead, and the program would end with
    // it.
    EXPECT_EQ(CefExecuteProcess(CefMainArgs(2, const_cast<char**>(browserArgs)), app, nullptr), -1);
    const char* childArgs[] = {"/opt/pellix", "--type=renderer"};
    EXPECT_EQ(CefExecuteProcess(CefMainArgs(2, const_cast<char**>(childArgs)), app, nullptr), 3);
    EXPECT_EQ(app->types.back(), "renderer");
}

TEST_F(FakeEngineTest, InitializeRecordsSettingsRunsHooksAndCanFail)
{
    // The failed start comes first, to show that it leaves the engine uninitialised and that a
    // second attempt with the same arguments can succeed.
    engine.FailInitialize(true);
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    settings.locale = "en_GB";
    EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, app, nullptr));
    EXPECT_FALSE(engine.IsInitialized());
    engine.FailInitialize(false);
    EXPECT_TRUE(CefInitialize(CefMainArgs(), settings, app, nullptr));
    // LOGSEVERITY_DISABLE has the value 99 in CEF.
    EXPECT_EQ(engine.Settings().log_severity, 99);
    EXPECT_EQ(engine.Settings().locale.ToString(), "en_GB");
    EXPECT_EQ(app->types.back(), "");
    EXPECT_TRUE(engine.BrowserCommandLine()->HasSwitch("from-app"));
    // One entry although CefInitialize was called twice: the failed attempt leaves no duplicate
    // behind.
    ASSERT_EQ(engine.RegisteredSchemes().size(), 1u);
    EXPECT_EQ(engine.RegisteredSchemes()[0].first.ToString(), "test");
    CefShutdown();
    EXPECT_FALSE(engine.IsInitialized());
}

TEST_F(FakeEngineTest, ABrowserLoadsThroughTheHandlersAndTheSchemeFactory)
{
    Start();
    browser = Open("test://app/index.html");
    ASSERT_TRUE(browser);
    EXPECT_NE(browser->GetIdentifier(), 0);
    EXPECT_EQ(GetParent(browser->GetHost()->GetWindowHandle()), host.GetSafeHwnd());
    // Already filled without a work step, because the load happens inside Open.
    EXPECT_EQ(client->resources, std::vector<std::string>{"test://app/index.html"});
    EXPECT_EQ(client->loadEnds, std::vector<int>{201});
    EXPECT_EQ(app->renderer->events, std::vector<std::string>{"created test://app/index.html"});

    // The last argument is the size of each read, so the 11-byte body arrives in four pieces. The
    // extension plays no part in the type: EchoHandler always answers text/html.
    const auto fetched =
        engine.Fetch(browser->GetMainFrame(), "test://app/a.css", RT_STYLESHEET, 3);
    EXPECT_EQ(fetched.status, 201);
    EXPECT_EQ(fetched.mimeType, "text/html");
    EXPECT_EQ(fetched.body, "page:/a.css");
    EXPECT_EQ(fetched.length, 11);
    EXPECT_EQ(fetched.pieces, 4);

    client->refuseResource = "test://app/no.png";
    EXPECT_TRUE(engine.Fetch(browser->GetMainFrame(), "test://app/no.png", RT_IMAGE).cancelled);

    // A refused navigation leaves the document as it was.
    client->refuseBrowse = "test://app/other.html";
    browser->GetMainFrame()->LoadURL("test://app/other.html");
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "test://app/index.html");
    // One error in total, after a cancelled fetch and a refused navigation.
    EXPECT_EQ(engine.LoadErrors().size(), 1u);
}

TEST_F(FakeEngineTest, AReloadReleasesTheOldContextBeforeMakingTheNewOne)
{
    Start();
    browser = Open("test://app/index.html");
    // Keeping a reference keeps the object, not the context: after the reload it can still be
    // asked, and answers that it is no longer valid.
    CefRefPtr<CefV8Context> first = browser->GetMainFrame()->GetV8Context();
    CefRefPtr<CefFrame> sub = engine.AddSubFrame(browser, "test://other/frame.html");
    ASSERT_TRUE(sub);
    EXPECT_FALSE(sub->IsMain());
    browser->Reload();
    EXPECT_FALSE(first->IsValid());
    EXPECT_TRUE(browser->GetMainFrame()->GetV8Context()->IsValid());
    // Contexts end from the inside out, the sub-frame before the main frame, and all of them
    // before the new one is made. The sub-frame does not come back, since the test added it and
    // the page does not contain it.
    EXPECT_EQ(app->renderer->events, (std::vector<std::string>{"created test://app/index.html",
                                                               "created test://other/frame.html",
                                                               "released test://other/frame.html",
                                                               "released test://app/index.html",
                                                               "created test://app/index.html"}));
    EXPECT_EQ(FakeEngine::Calls(browser), std::vector<std::string>{"Reload"});
}

TEST_F(FakeEngineTest, APageFunctionAnswersANativeCallWithAMessage)
{
    Start();
    // Set before Open, because the page loads during that call and the function has to be there
    // when the message arrives.
    engine.SetPageScript(
        [this](CefRefPtr<CefFrame> frame)
        {
            engine.DefinePageFunction(
                frame, "greet",
                [frame](const CefV8ValueList& arguments) -> CefRefPtr<CefV8Value>
                {
                    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("reply");
                    reply->GetArgumentList()->SetString(
                        0, "hello " + arguments.at(0)->GetStringValue().ToString());
                    frame->SendProcessMessage(PID_BROWSER, reply);
                    return nullptr;
                });
        });
    browser = Open("test://app/index.html");
    CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create("call");
    // The layout TestRenderer expects: the function's name first, then the text to pass to it.
    call->GetArgumentList()->SetString(0, "greet");
    call->GetArgumentList()->SetString(1, "world");
    browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, call);
    EXPECT_TRUE(client->messages.empty()) << "nothing arrives before a work step";
    // Sending a message must ask for a work step, or an application with an external pump would
    // not know there is something to deliver.
    EXPECT_GE(app->pump->Count(), 1u);
    CefDoMessageLoopWork(); // the call reaches the renderer, which queues the reply
    // A step delivers only what was queued before it began. The reply was queued during the first
    // step, so it needs a second one; without that limit, messages that answer each other could
    // keep one step running forever.
    EXPECT_TRUE(client->messages.empty());
    CefDoMessageLoopWork();
    EXPECT_EQ(client->messages, std::vector<std::string>{"reply:hello world"});
}

TEST_F(FakeEngineTest, MessagesFromFourThreadsArriveInEachThreadsOrderWithoutWaiting)
{
    Start();
    browser = Open("test://app/index.html");
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    // Guards finished, which the workers raise and the waiting UI thread reads.
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    bool allSentWhileBusy = false;
    std::size_t queuedWhileBusy = 0;
    // The UI thread is busy inside a work step while the workers send.
    engine.SetWorkStepHook(
        [&]()
        {
            // Takes the hook out first, so that the second work step below does not start the
            // workers again.
            engine.SetWorkStepHook(nullptr);
            std::vector<std::thread> workers;
            for (int t = 0; t < kThreads; ++t)
                workers.emplace_back(
                    [&, t, frame = browser->GetMainFrame()]()
                    {
                        for (int i = 0; i < kPerThread; ++i)
                        {
                            CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("m");
                            message->GetArgumentList()->SetString(0, std::to_string(t));
                            message->GetArgumentList()->SetString(1, std::to_string(i));
                            frame->SendProcessMessage(PID_RENDERER, message);
                        }
                        std::lock_guard lock(mutex);
                        ++finished;
                        done.notify_all();
                    });
            {
                std::unique_lock lock(mutex);
                // If sending needed the UI thread, which is busy here, finished would stay below 4
                // and this would give false after 60 seconds.
                allSentWhileBusy = done.wait_for(lock, std::chrono::seconds(60),
                                                 [&]() { return finished == kThreads; });
            }
            for (auto& worker : workers)
                worker.join();
            // Counted after the joins and still inside the step, so 4 x 200 = 800 messages must
            // all be waiting.
            queuedWhileBusy = engine.QueuedWork();
        });
    CefDoMessageLoopWork();
    EXPECT_TRUE(allSentWhileBusy);
    // Nothing was delivered on the senders' threads.
    EXPECT_EQ(queuedWhileBusy, static_cast<std::size_t>(kThreads * kPerThread));
    // Delivers what was queued while the first step was running.
    CefDoMessageLoopWork();
    ASSERT_EQ(app->renderer->received.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Each thread's messages keep their order; the threads interleave freely.
    std::vector<int> next(kThreads, 0);
    for (const std::string& entry : app->renderer->received)
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        ASSERT_EQ(entry.rfind("m:", 0), 0u);
        // Starts at 2 to pass the first colon. In "m:2:17" the split is at 3, which gives thread 2
        // and index 17.
        const std::size_t split = entry.find(':', 2);
        const int thread = std::stoi(entry.substr(2, split - 2));
        const int index = std::stoi(entry.substr(split + 1));
        // next holds the index expected from each thread. A lost, repeated or reordered message
        // breaks the match at once, and at() rejects a thread number outside 0 to 3.
        ASSERT_EQ(index, next.at(static_cast<std::size_t>(thread))) << "thread " << thread;
        ++next[static_cast<std::size_t>(thread)];
    }
    EXPECT_GE(app->pump->Count(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST_F(FakeEngineTest, PrintToPdfWritesAFileAndCallsBackInAWorkStep)
{
    struct Callback : CefPdfPrintCallback
    {
        void OnPdfPrintFinished(const CefString& path, bool ok) override
        {
            results.emplace_back(path.ToString(), ok);
        }
        std::vector<std::pair<std::string, bool>> results;
        IMPLEMENT_REFCOUNTING(Callback);
    };
    Start();
    browser = Open("test://app/index.html");
    // The process id keeps test programs that run at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("px_cef_test_" + std::to_string(::getpid()) + ".pdf");
    CefRefPtr<Callback> callback = new Callback();
    browser->GetHost()->PrintToPDF(path.string(), CefPdfPrintSettings(), callback);
    // The result is never reported from inside PrintToPDF, so a caller may finish its own set-up
    // before the callback comes.
    EXPECT_TRUE(callback->results.empty());
    CefDoMessageLoopWork();
    ASSERT_EQ(callback->results.size(), 1u);
    EXPECT_TRUE(callback->results[0].second);
    std::ifstream file(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(content.find("%%EOF"), std::string::npos);
    // Removed now so that the check at the end shows the failed print wrote nothing to the same
    // path.
    std::filesystem::remove(path);

    engine.FailPdf(true);
    browser->GetHost()->PrintToPDF(path.string(), CefPdfPrintSettings(), callback);
    CefDoMessageLoopWork();
    // A failure is reported too, and once, so a caller waiting for the callback does not wait
    // forever.
    ASSERT_EQ(callback->results.size(), 2u);
    EXPECT_FALSE(callback->results[1].second);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FakeEngineTest, HostCommandsAreRecordedAndTheMenuHookRuns)
{
    Start();
    browser = Open("test://app/index.html");
    browser->GetHost()->Find("abc", true, false, true);
    browser->GetHost()->StopFinding(true);
    browser->GetMainFrame()->Copy();
    browser->GetHost()->SetZoomLevel(1.5);
    EXPECT_DOUBLE_EQ(browser->GetHost()->GetZoomLevel(), 1.5);
    // Flags are recorded as 0 or 1 in argument order. Reading the zoom level leaves no entry; only
    // commands do.
    EXPECT_EQ(FakeEngine::Calls(browser),
              (std::vector<std::string>{"Find(abc,1,0,1)", "StopFinding(1)", "Copy",
                                        "SetZoomLevel(1.5)"}));
    // Runs the client's OnBeforeContextMenu and returns the model as the client left it.
    CefRefPtr<CefMenuModel> model = engine.RightClick(browser);
    ASSERT_EQ(model->GetCount(), 1u);
    EXPECT_EQ(model->GetCommandIdAt(0), 7);
    EXPECT_TRUE(engine.ChooseMenuCommand(browser, 7));
    EXPECT_FALSE(engine.ChooseMenuCommand(browser, 8));
}

TEST_F(FakeEngineTest, TheJavaScriptModelKeepsKeyOrderAndReportsThrows)
{
    Start();
    browser = Open("test://app/index.html");
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    // The input has "é" as raw UTF-8 and U+2028 as a JSON escape. Stringify writes both as raw
    // characters, so text can differ from its source and still be equal in value.
    CefRefPtr<CefV8Value> parsed =
        FakeEngine::ParseJson("{\"z\":1,\"a\":[true,null,\"\xC3\xA9\\u2028\"],\"m\":{\"q\":2.5}}");
    std::vector<CefString> keys;
    parsed->GetKeys(keys);
    ASSERT_EQ(keys.size(), 3u);
    // Keys come back in the order they were written; sorted, "a" would be first.
    EXPECT_EQ(keys[0].ToString(), "z");
    EXPECT_EQ(keys[1].ToString(), "a");
    EXPECT_EQ(FakeEngine::Stringify(parsed).ToString(),
              "{\"z\":1,\"a\":[true,null,\"\xC3\xA9\xE2\x80\xA8\"],\"m\":{\"q\":2.5}}");
    EXPECT_THROW(FakeEngine::ParseJson("{"), JsThrow);

    engine.DefinePageFunction(frame, "boom",
                              [](const CefV8ValueList&) -> CefRefPtr<CefV8Value>
                              { throw JsThrow{"Error: boom"}; });
    // A throw does not leave CallGlobal: it becomes a null result, with the text kept in
    // LastException. A missing function also gives null, so null alone does not say which of the
    // two happened.
    EXPECT_EQ(engine.CallGlobal(frame, "boom", {}), nullptr);
    EXPECT_EQ(engine.LastException(), "Error: boom");
    EXPECT_EQ(engine.CallGlobal(frame, "missing", {}), nullptr);
    // Code that runs inside a call sees its context as the current one.
    engine.DefinePageFunction(
        frame, "where",
        [frame](const CefV8ValueList&) -> CefRefPtr<CefV8Value>
        {
            return CefV8Value::CreateBool(
                CefV8Context::GetCurrentContext()->IsSame(frame->GetV8Context()));
        });
    CefRefPtr<CefV8Value> where = engine.CallGlobal(frame, "where", {});
    ASSERT_TRUE(where);
    EXPECT_TRUE(where->GetBoolValue());
    // The context is left again after each call, including the one to "boom" that ended with a
    // throw.
    EXPECT_FALSE(CefV8Context::InContext());
}

} // namespace
