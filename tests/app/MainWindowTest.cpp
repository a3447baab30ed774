// The main window on the headless window system and the fake browser engine, with a page that
// records the page functions the program calls.

#include "ShellTestSupport.h"

#include "VmData/CSection.h"

#include <rapidjson/document.h>

namespace Pellix::Testing
{
namespace
{

using Kavro::Cef::FakeEngine;

// SetUp starts the shell and keeps its main window and browser for the test. The page's recorder
// appends to pageCalls while messages are delivered, so a test calls Pump before it looks there.
class MainWindowTest : public ShellTest
{
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp early, and GoogleTest then skips the test body, so the
        // tests need not check window or browser again.
        ASSERT_TRUE(Start());
        window = MainWindow();
        ASSERT_NE(window, nullptr);
        browser = window->GetBrowserControl().GetBrowser();
        ASSERT_TRUE(browser);
        RegisterPage();
    }

    /// The page registers a recorder for each page function the tests expect.
    void RegisterPage()
    {
        CefRefPtr<CefV8Value> entries = CefV8Value::CreateArray(0);
        int index = 0;
        // Captures index by reference, so each call fills the next slot: parseJson goes to 0,
        // setSaveChangesDialog to 1. Each entry is an object with a single property, the function
        // under its own name.
        const auto add = [&](const char* name, CefRefPtr<CefV8Value> function)
        {
            CefRefPtr<CefV8Value> entry = CefV8Value::CreateObject();
            entry->SetValue(name, function, V8_PROPERTY_ATTRIBUTE_NONE);
            entries->SetValue(index++, entry);
        };
        // Answers with a real value and records nothing, so it does not show up in pageCalls.
        add("parseJson", FakeEngine::MakePageFunction(
                             "parseJson", [](const CefV8ValueList& arguments)
                             { return FakeEngine::ParseJson(arguments.at(0)->GetStringValue()); }));
        add("setSaveChangesDialog",
            FakeEngine::MakePageFunction("setSaveChangesDialog",
                                         [this](const CefV8ValueList& arguments)
                                         {
                                             // One string per call: the name, a space and the JSON
                                             // of the first argument. Tests compare that text
                                             // exactly, key order included.
                                             pageCalls.push_back(
                                                 "setSaveChangesDialog " +
                                                 FakeEngine::Stringify(arguments.at(0)).ToString());
                                             return CefRefPtr<CefV8Value>();
                                         }));
        engine.CallGlobal(browser->GetMainFrame(), "setNativeCallback", {entries});
    }

    /// Lets the browser deliver what was sent to the page.
    void Pump() { headless.RunUntilIdle(); }

    CMainWindow* window = nullptr;
    CefRefPtr<CefBrowser> browser;
    std::vector<std::string> pageCalls;
};

TEST_F(MainWindowTest, ClosingAModifiedProjectAsksThePageAndStaysOpen)
{
    window->SetModified(true);
    // SendMessage returns once the handler has run, but the page has its call only after Pump.
    window->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(pageCalls, std::vector<std::string>{
                             R"(setSaveChangesDialog {"displayDialog":true,"action":"exit"})"});
    ASSERT_TRUE(::IsWindow(window->GetSafeHwnd()));
    EXPECT_EQ(app->m_pMainWnd, window);
    EXPECT_TRUE(window->IsAnalysisRunning());
}

TEST_F(MainWindowTest, ClosingOnceExitIsConfirmedEmptiesTheQueueStopsTheThreadAndCloses)
{
    Kavro::PellixApp& facade = app->m_pellixApp;
    facade.AddSection(Kavro::Data::CSection());
    facade.addTask(0);
    facade.pData()->QueueCasesToAnalyse(0, 0, {0, 1, 2});
    // Copied now, because the cases are looked up by this GUID again after the window has closed.
    const std::string guid = facade.pData()->Sections().at(0).Tasks().at(0).GUID();
    ASSERT_TRUE(facade.pData()->IsTaskInProgress(guid));

    // The project is modified as well, so only the confirmation can explain that the page is not
    // asked.
    window->SetModified(true);
    window->SetExitConfirmed(true);
    // The idle thread is woken at once: the close never waits out its idle time.
    window->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_TRUE(pageCalls.empty());
    EXPECT_FALSE(facade.pData()->IsTaskInProgress(guid));
    // After the close the test asks the application and the window system, and no longer goes
    // through window.
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_EQ(headless.WindowCount(), 1u); // the browser's message pump window only
    EXPECT_TRUE(engine.Browsers().empty());
}

TEST_F(MainWindowTest, TheBrowserCoversTheClientAreaAsTheFrameIsResized)
{
    // GetClientRect puts left and top at 0, so the control must start at the client origin and the
    // page must fill the control, whatever the frame's position.
    const auto expectCovered = [this]
    {
        CRect client;
        window->GetClientRect(&client);
        CRect control;
        window->GetBrowserControl().GetWindowRect(&control);
        EXPECT_EQ(control, client);
        CRect page;
        ::GetWindowRect(browser->GetHost()->GetWindowHandle(), &page);
        EXPECT_EQ(page, CRect(0, 0, client.Width(), client.Height()));
    };
    expectCovered();
    // The rectangles serve as position and size: the second puts the frame at 40,30 with 640 by
    // 480. The last tries the smallest frame, 1 by 1.
    for (const CRect& size : {CRect(0, 0, 1000, 700), CRect(40, 30, 680, 510), CRect(0, 0, 1, 1)})
    {
        SCOPED_TRACE(size.Width());
        window->SetWindowPos(nullptr, size.left, size.top, size.Width(), size.Height(),
                             SWP_NOZORDER);
        expectCovered();
    }
}

TEST_F(MainWindowTest, ThePageShowsNoNativeContextMenu)
{
    CefRefPtr<CefMenuModel> menu = engine.RightClick(browser);
    // A menu object does exist; it is its item count that must be zero, and choosing a command
    // from it must fail.
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->GetCount(), 0u);
    EXPECT_FALSE(engine.ChooseMenuCommand(browser, 100));
}

TEST_F(MainWindowTest, TheSectionCatalogueIsAnsweredAlikeEveryTime)
{
    const std::wstring first = window->GetSectionCatalogue();
    const std::wstring second = window->GetSectionCatalogue();
    EXPECT_EQ(second, first);
    rapidjson::Document catalogue;
    catalogue.Parse(Kavro::to_string(first).c_str());
    ASSERT_FALSE(catalogue.HasParseError());
    ASSERT_TRUE(catalogue.IsObject());
    EXPECT_EQ(catalogue.MemberCount(), 1u);
    ASSERT_TRUE(catalogue.HasMember("catalogues"));
    ASSERT_TRUE(catalogue["catalogues"].IsArray());
    EXPECT_FALSE(catalogue["catalogues"].Empty());

    // A new task gives a new text, the same again.
    window->PrepareSectionCatalogue();
    // Compared with the text from before the new preparation, so the content may not depend on
    // which run produced it.
    EXPECT_EQ(window->GetSectionCatalogue(), first);
}

TEST_F(MainWindowTest, TheBackgroundIsLeftToTheBrowser)
{
    // The address of a local serves as a device context handle that is merely not null; the second
    // call passes null to reach the other branch.
    int deviceContext = 0;
    EXPECT_EQ(window->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&deviceContext)), FALSE);
    EXPECT_EQ(window->SendMessage(WM_ERASEBKGND, 0), TRUE); // the framework's own handling
}

} // namespace
} // namespace Pellix::Testing
