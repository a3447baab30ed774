// The browser control and its client handler on the fake engine.

#include "BrowserTestSupport.h"
#include "browser/ClientHandler.h"
#include "win32/Log.h"
#include "win32/ServiceDoubles.h"

#include <thread>

namespace
{

using Kavro::Browser::Testing::BrowserTest;
using Kavro::Browser::Testing::RecordingHandler;
using Kavro::Cef::FakeEngine;

/// Records what the renderer gets from ExecuteJavaScript.
class RecordingRenderer : public CefRenderProcessHandler
{
public:
    // Flattens a message to its name and first two arguments with spaces between, such as
    // "execute_javascript_string showText plain". The worker thread test takes these lines apart
    // again, so the format matters there.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                  CefRefPtr<CefProcessMessage> message) override
    {
        calls.push_back(message->GetName().ToString() + " " +
                        message->GetArgumentList()->GetString(0).ToString() + " " +
                        message->GetArgumentList()->GetString(1).ToString());
        return true;
    }
    std::vector<std::string> calls;
    IMPLEMENT_REFCOUNTING(RecordingRenderer);
};

/// Sees the creation structure the control's window gets.
class StyleProbe : public CChromiumCtrl
{
public:
    // Reads the style on WM_CREATE, when lParam points to the creation structure, and then passes
    // the message on. Without the call to the base class the control would never do its own work.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CREATE)
            createdStyle = static_cast<DWORD>(reinterpret_cast<LPCREATESTRUCT>(lParam)->style);
        return CChromiumCtrl::WindowProc(message, wParam, lParam);
    }
    DWORD createdStyle = 0;
};

// Gives each test a host window of 800 by 600 and a recording handler. The controls are locals of
// the test bodies, so they are gone before TearDown destroys the host they were children of.
class ChromiumCtrlTest : public BrowserTest
{
public:
    void SetUp() override
    {
        // The class has to be registered before CreateEx can find it by name.
        CChromiumCtrl::RegisterWindowClass(L"PxBrowserTestHost");
        ASSERT_TRUE(host.CreateEx(0, L"PxBrowserTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                  600, nullptr, nullptr));
    }
    void TearDown() override { host.DestroyWindow(); }

    /// Makes `control` show `url` in the host.
    void Make(CChromiumCtrl& control, const std::wstring& url, DWORD style = WS_CHILD | WS_VISIBLE)
    {
        ChromiumSettings settings;
        settings.url = url;
        // A plain pointer to the fixture's member, which outlives the controls the tests make.
        settings.messageHandler = &handler;
        // A failed ASSERT in a helper leaves only the helper, not the test that called it.
        ASSERT_TRUE(control.Create(&host, style, settings));
    }

    /// Sends a page message as the renderer would, from `frame`.
    void SendPageMessage(CefRefPtr<CefFrame> frame, const char* name, const char* text)
    {
        CefRefPtr<CefProcessMessage> message =
            CefProcessMessage::Create("execute_native_code_from_javascript");
        message->GetArgumentList()->SetString(0, name);
        message->GetArgumentList()->SetString(1, text);
        frame->SendProcessMessage(PID_BROWSER, message);
        // Works off what is queued in the headless window system, so a test can look at the
        // handler as soon as this returns.
        headless.RunUntilIdle();
    }

    CWnd host;
    RecordingHandler handler;
};

TEST_F(ChromiumCtrlTest, AControlShowsItsPageOverItsWholeClientArea)
{
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    StyleProbe control;
    // Scroll bars are asked for on purpose. The control must drop both styles before its window is
    // made and still keep WS_CHILD.
    Make(control, CChromiumCtrl::GetCustomSchemeEntryUrl(),
         WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
    EXPECT_EQ(control.createdStyle & (WS_VSCROLL | WS_HSCROLL), 0u);
    EXPECT_NE(control.createdStyle & WS_CHILD, 0u);
    ASSERT_TRUE(control.IsBrowserCreated());
    EXPECT_EQ(engine.LastWindowInfo().runtime_style, CEF_RUNTIME_STYLE_ALLOY);
    EXPECT_EQ(engine.LastWindowInfo().parent_window, control.GetSafeHwnd());
    // The test's settings serve a folder that does not exist.
    EXPECT_EQ(handler.loadEnds, std::vector<int>{404});

    const HWND browserWindow = control.GetBrowser()->GetHost()->GetWindowHandle();
    EXPECT_EQ(GetParent(browserWindow), control.GetSafeHwnd());
    // Two sizes show that the browser window follows each change, not just the first.
    // GetWindowRect gives screen coordinates, and the expected corner is 0, 0 because host and
    // control are both placed there.
    for (const auto& [width, height] : {std::pair{400, 250}, std::pair{640, 480}})
    {
        control.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER);
        RECT rect{};
        GetWindowRect(browserWindow, &rect);
        EXPECT_EQ(CRect(rect), CRect(0, 0, width, height));
    }
}

TEST_F(ChromiumCtrlTest, PageMessagesComeOnlyFromTheApplicationsMainFrame)
{
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    std::vector<std::string> logged;
    auto previousSink = Kavro::Win32::SetLogSink(
        [&](Kavro::Win32::LogLevel, const std::string& line) { logged.push_back(line); });

    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    CefRefPtr<CefBrowser> browser = control.GetBrowser();
    // The accepted case comes first: main frame and the application's own origin. Name and text
    // must arrive unchanged.
    SendPageMessage(browser->GetMainFrame(), "getResultMesh", "{\"iSec\":0}");
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_EQ(handler.messages[0].first, L"getResultMesh");
    EXPECT_EQ(handler.messages[0].second, L"{\"iSec\":0}");

    // This frame has the same origin as the page, so only its being a sub-frame can be the reason
    // for dropping its message.
    CefRefPtr<CefFrame> sub = engine.AddSubFrame(browser, "pellix://app/frame.html");
    ASSERT_TRUE(sub);
    SendPageMessage(sub, "_newFile", "");
    EXPECT_EQ(handler.messages.size(), 1u) << "a sub-frame's message is dropped";

    // The reverse case: a main frame with the right scheme, but with the host elsewhere instead of
    // app. The scheme alone is therefore not enough.
    CChromiumCtrl foreign;
    Make(foreign, L"pellix://elsewhere/index.html");
    ASSERT_TRUE(foreign.GetBrowser());
    SendPageMessage(foreign.GetBrowser()->GetMainFrame(), "_newFile", "");
    EXPECT_EQ(handler.messages.size(), 1u) << "a foreign origin's message is dropped";
    // One line for each of the two dropped messages, and none for the accepted one.
    EXPECT_EQ(logged.size(), 2u);

    CefRefPtr<CefClient> client = browser->GetHost()->GetClient();
    // Called directly on the client to see its return value: a message name it does not handle
    // gives false.
    EXPECT_FALSE(client->OnProcessMessageReceived(browser, browser->GetMainFrame(), PID_RENDERER,
                                                  CefProcessMessage::Create("context_created")));
    Kavro::Win32::SetLogSink(previousSink);
}

TEST_F(ChromiumCtrlTest, SystemBrowserLinksGoToTheOpenerAndNeverLoad)
{
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    auto opener = std::make_shared<Kavro::Win32::Testing::RecordingUrlOpener>();
    // Puts the recording opener in place of the real service while this object lives, so no
    // browser is started.
    Kavro::Win32::Testing::ScopedService<Kavro::Win32::IUrlOpener> scoped(opener);
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    struct Case
    {
        const char* name;
        const wchar_t* url;
        std::vector<std::string> opened;
    } cases[] = {
        {"localhost https",
         L"https://localhost/help?target=system-browser",
         {"https://localhost/help"}},
        {"foreign host", L"https://evil.example/x?target=system-browser", {}},
        {"only the suffix", L"?target=system-browser", {}},
        {"file URL", L"file:///etc/passwd?target=system-browser", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The opener is shared by all cases, so each starts with an empty list.
        opener->urls.clear();
        control.LoadURL(c.url);
        EXPECT_EQ(opener->urls, c.opened);
        // A refused link is not loaded in the control instead: the page from the start stays in
        // all four cases.
        EXPECT_EQ(control.GetBrowser()->GetMainFrame()->GetURL().ToString(),
                  "pellix://app/index.html");
    }
}

TEST_F(ChromiumCtrlTest, SchemeQueriesFollowTheSettings)
{
    struct Case
    {
        const char* name;
        bool enabled;
        const wchar_t* scheme;
        const wchar_t* lower;
        const wchar_t* entry;
    } cases[] = {
        {"capitals kept in the entry URL", true, L"PelliX", L"pellix", L"PelliX://app/index.html"},
        {"disabled", false, L"PelliX", L"pellix", L""},
        {"unnamed", true, L"", L"", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto settings = ProgramSettings();
        settings.customSchemeEnabled = c.enabled;
        settings.customSchemeName = c.scheme;
        ASSERT_TRUE(CChromiumCtrl::Init(settings));
        // No control has been made here. The static query follows the context, so it is true after
        // Init and false again after Shutdown.
        EXPECT_TRUE(CChromiumCtrl::_IsBrowserCreated());
        EXPECT_EQ(CChromiumCtrl::IsCustomSchemeEnabled(), c.enabled);
        // The name comes back in lower case, and also when the scheme is disabled. The entry URL
        // differs on both counts: it keeps the capitals, and it is empty unless the scheme is both
        // enabled and named.
        EXPECT_EQ(CChromiumCtrl::GetCustomSchemeName(), c.lower);
        EXPECT_EQ(CChromiumCtrl::GetCustomSchemeEntryUrl(), c.entry);
        CChromiumCtrl::Shutdown();
        EXPECT_FALSE(CChromiumCtrl::_IsBrowserCreated());
    }
}

TEST_F(ChromiumCtrlTest, CommandsWithoutAContextOrBrowserDoNothing)
{
    std::vector<std::string> logged;
    auto previousSink = Kavro::Win32::SetLogSink(
        [&](Kavro::Win32::LogLevel, const std::string& line) { logged.push_back(line); });
    {
        // Before Init the engine makes no browser.
        CChromiumCtrl control;
        // Creating the control succeeds even without a context; only the browser inside it is
        // missing.
        Make(control, L"pellix://app/index.html");
        EXPECT_FALSE(control.IsBrowserCreated());
        control.Find("x", true, false, false);
        control.Copy();
        control.Print();
        // Called twice to show that the log line is not repeated. The count of one covers the
        // whole block, so the other commands add no line either.
        control.ExecuteJavaScript("setLoading", "{}", true);
        control.ExecuteJavaScript("setLoading", "{}", true);
        control.Reload();
        control.ZoomBy(1.0);
        EXPECT_EQ(logged.size(), 1u) << "the missing browser is logged once";
    }
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    CefRefPtr<CefBrowser> browser = control.GetBrowser();
    control.Find("abc", true, false, true);
    control.ClearFindResults();
    control.Copy();
    control.SelectAll();
    control.Print();
    // ZoomBy adds to the current level, so two steps of 0.5 give 0.5 and then 1. SetZoomLevel
    // replaces the level, so the last call gives -1 and not 0.
    control.ZoomBy(0.5);
    control.ZoomBy(0.5);
    control.SetZoomLevel(-1);
    // The fake engine writes flags as 1 and 0, so Find with true, false, true is recorded as
    // 1,0,1. That makes eight calls, the number the check after Shutdown compares with.
    EXPECT_EQ(
        FakeEngine::Calls(browser),
        (std::vector<std::string>{"Find(abc,1,0,1)", "StopFinding(1)", "Copy", "SelectAll", "Print",
                                  "SetZoomLevel(0.5)", "SetZoomLevel(1)", "SetZoomLevel(-1)"}));
    CChromiumCtrl::Shutdown();
    // The control outlives its context here. The commands must return without reaching the engine,
    // and the reference held in browser still lets the test read the recorded calls.
    control.Find("abc", true, false, true);
    control.Copy();
    control.Print();
    EXPECT_EQ(FakeEngine::Calls(browser).size(), 8u) << "guarded commands after Shutdown";
    EXPECT_FALSE(control.IsBrowserCreated());
    Kavro::Win32::SetLogSink(previousSink);
}

TEST_F(ChromiumCtrlTest, CallsFromWorkerThreadsReachThePageInOrder)
{
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    CefRefPtr<RecordingRenderer> renderer = new RecordingRenderer();
    engine.SetRenderHandler(renderer);
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    // The last argument selects the message: true sends the text as JSON, false as a plain string.
    // The first two expected lines below show both.
    control.ExecuteJavaScript("setLoading", "{\"status\":false}", true);
    control.ExecuteJavaScript("showText", "plain", false);
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t)
        workers.emplace_back(
            [&control, t]()
            {
                for (int i = 0; i < 100; ++i)
                    control.ExecuteJavaScript("setCaseOutput" + std::to_string(t),
                                              std::to_string(i), true);
            });
    // Both threads use the control by reference and must have ended before it goes. The queue is
    // worked off only after that, on the test's own thread.
    for (auto& worker : workers)
        worker.join();
    headless.RunUntilIdle();
    // Two calls from this thread and a hundred from each of two workers make 202. It is an ASSERT
    // because the lines below index into the list.
    ASSERT_EQ(renderer->calls.size(), 202u);
    EXPECT_EQ(renderer->calls[0], "execute_javascript_json setLoading {\"status\":false}");
    EXPECT_EQ(renderer->calls[1], "execute_javascript_string showText plain");
    // Holds the number expected next from each worker. The two may interleave in any way, but each
    // one's own calls must arrive as 0, 1, 2 and so on.
    int next[2] = {0, 0};
    for (std::size_t i = 2; i < renderer->calls.size(); ++i)
    {
        const std::string& call = renderer->calls[i];
        // In "execute_javascript_json setCaseOutput1 37" the last space stands before 37 and the
        // character in front of it is 1, so this is worker 1 and its next number must be 37.
        // Reading one character is enough only while the worker numbers have a single digit.
        const std::size_t space = call.rfind(' ');
        const int thread = call[space - 1] - '0';
        EXPECT_EQ(std::stoi(call.substr(space + 1)), next[thread]++) << call;
    }
}

TEST_F(ChromiumCtrlTest, MenuAndLoadEventsReachTheHandler)
{
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    CChromiumCtrl control;
    Make(control, L"pellix://app/index.html");
    CefRefPtr<CefBrowser> browser = control.GetBrowser();
    engine.RightClick(browser);
    EXPECT_EQ(handler.menus.size(), 1u);
    // The recording handler returns true for command 1, which ends the matter: no engine call is
    // recorded for it.
    EXPECT_TRUE(engine.ChooseMenuCommand(browser, 1)) << "the handler's own command";
    // The handler is asked first here too. It returns false, and only then does the client handler
    // carry out its own command.
    EXPECT_TRUE(engine.ChooseMenuCommand(browser, CClientHandler::kCommandViewSource));
    EXPECT_TRUE(engine.ChooseMenuCommand(browser, CClientHandler::kCommandShowDevTools));
    // Neither the handler nor the client handler takes command 5, so the engine is told that it
    // was not handled.
    EXPECT_FALSE(engine.ChooseMenuCommand(browser, 5));
    // All four commands reached the handler, including the two that the client handler then
    // carried out.
    EXPECT_EQ(handler.commands, (std::vector<int>{1, 26550, 26551, 5}));
    const auto calls = FakeEngine::Calls(browser);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ViewSource");
    EXPECT_EQ(calls[1], "ShowDevTools(DevTools)");
    ASSERT_TRUE(engine.LastDevTools());
    // The developer tools belong to the browser's window and share its client, so their events go
    // through the same client handler.
    EXPECT_EQ(engine.LastDevTools()->windowInfo.parent_window,
              browser->GetHost()->GetWindowHandle());
    EXPECT_EQ(engine.LastDevTools()->windowInfo.bounds.x, CW_USEDEFAULT);
    EXPECT_EQ(engine.LastDevTools()->client.get(), browser->GetHost()->GetClient().get());

    // A refused navigation is reported as a load error and cancelled.
    control.LoadURL("https://example.com/");
    // The refused address reaches the handler exactly once, with the code for an aborted load and
    // the URL that was asked for.
    ASSERT_EQ(handler.errors.size(), 1u);
    EXPECT_EQ(handler.errors[0].first, ERR_ABORTED);
    EXPECT_EQ(handler.errors[0].second, L"https://example.com/");
}

} // namespace
