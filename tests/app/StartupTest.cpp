// Start-up and exit of the program on the headless window system and the fake browser engine.

#include "ShellTestSupport.h"

#include "VmData/ModelData.h"
#include "VmData/RegPaths.h"
#include "VmUtil/Library.h"
#include "VmWin/StartupController.h"
#include "VmWin/VmWeb.h"
#include "app/NewCommandLineInfo.h"
#include "app/PageFunctionNames.h"
#include "browser/ChromiumCtrl.h"

// Last: the server's system headers define macros (DELETE) that the registry names.
#include "analytics/RecordingServer.h"

#include <algorithm>
#include <stdexcept>

namespace Pellix::Testing
{
namespace
{

using kavro::posthog::test::RecordingServer;

// The comparison is of whole strings, so an event recorded with an argument has to be asked for
// with it: "RegisterSchemeHandlerFactory pellix" is found, the bare function name would not be.
bool Contains(const std::vector<std::string>& events, const std::string& event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

std::wstring ProgramDescription()
{
    return Kavro::CProgTitles().Description();
}

// One full run from start-up to exit. The two installation texts go in before Start because
// start-up reads them: the product GUID comes back from the maker's controller and the home page
// from the jump list.
TEST_F(ShellTest, StartUpBringsUpTheBrowserProfileJumpListAndMainWindow)
{
    SetInstallationText(L"ProductGuid", L"6f1c2b3a-0d4e-4f5a-8b6c-7d8e9f0a1b2c");
    SetInstallationText(L"HomePage", L"https://www.kavro.example/");
    ASSERT_TRUE(Start());

    // The title replaces the framework's application name.
    EXPECT_EQ(std::wstring(app->m_pszAppName), ProgramDescription());

    // The browser context, with the program's settings, before any window.
    const std::vector<std::string> events = engine.Events();
    // Fatal, because the next two lines index the first two events. More events may follow, so
    // only the minimum is required.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "ExecuteProcess");
    EXPECT_EQ(events[1], "Initialize");
    EXPECT_TRUE(Contains(events, "RegisterSchemeHandlerFactory pellix"));
    const ChromiumContextSettings& settings = CChromiumCtrl::chromiumContext.settings;
    const std::wstring outputFolder = Kavro::CRegPaths::GetPath(3);
    // The file name below is appended without a separator, so the expected path is right only if
    // the folder text already ends in one.
    ASSERT_FALSE(outputFolder.empty());
    EXPECT_EQ(settings.printPreviewPdfPath.ToWString(), outputFolder + L"Print preview.pdf");
    EXPECT_EQ(settings.remoteDebuggingPort, 8081);
    EXPECT_EQ(settings.cacheFolderPrefix, L"kavro_chromium_cache_");
    EXPECT_TRUE(settings.customSchemeEnabled);
    EXPECT_EQ(settings.customSchemeName, L"pellix");
    EXPECT_EQ(settings.customSchemeFolder, Kavro::Utils::getLibraryDirectory() + L"/dist");

    // The support library is up, through the program's controller of the product.
    EXPECT_TRUE(Dunmere::G_bLibraryInitialised);
    EXPECT_EQ(Dunmere::G_sApplicationName, L"Pellix");
    ASSERT_TRUE(app->m_pStartupController);
    EXPECT_EQ(Pellix::CStartupController::UseCount(), 1);
    const Kavro::VmWin::CStartupController& maker = app->m_pStartupController->MakerController();
    // The installed GUID is extended with a suffix, so the controller's text is not equal to the
    // one set at the top of the test.
    EXPECT_EQ(maker.ProductGuid(), L"6f1c2b3a-0d4e-4f5a-8b6c-7d8e9f0a1b2c-10-1");
    EXPECT_EQ(maker.Product(), L"Pellix");
    EXPECT_EQ(maker.Instance(), AfxGetInstanceHandle());
    EXPECT_EQ(maker.Flags(), 1);

    // Profile under the maker's name, with a recent-file list of six.
    EXPECT_EQ(std::wstring(app->m_pszRegistryKey), L"Kavro");
    ASSERT_NE(app->m_pRecentFileList, nullptr);
    EXPECT_EQ(app->m_pRecentFileList->GetSize(), 6);

    // Comparing the complete list fixes the order of the calls and rules out extra ones. The
    // task's target is the HomePage text set above.
    EXPECT_EQ(CJumpList::RecordedCalls(),
              (std::vector<std::wstring>{
                  L"InitializeList", L"AddKnownCategory|1", L"AddKnownCategory|2",
                  L"AddTask|https://www.kavro.example/||Visit Kavro website||0", L"CommitList"}));

    // The main window: titled, styled, iconed, shown, the browser over its client area.
    CMainWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(::IsWindow(window->GetSafeHwnd()));
    wchar_t title[64];
    window->GetWindowTextW(title, 64);
    EXPECT_EQ(std::wstring(title), ProgramDescription());
    // WS_VISIBLE is masked out because visibility has its own check on the next line; the
    // remaining style bits must match exactly, with none added.
    EXPECT_EQ(window->GetStyle() & ~WS_VISIBLE, 0xCF0000u);
    EXPECT_TRUE(window->IsWindowVisible());
    // WM_GETICON returns the handle as an LRESULT, hence the cast. The check relies on loading the
    // same resource twice giving the same handle.
    EXPECT_EQ(window->SendMessage(WM_GETICON, ICON_BIG),
              reinterpret_cast<LRESULT>(LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(101))));
    EXPECT_EQ(headless.UpdateCount(window->GetSafeHwnd()), 1);
    // The suffix is worked out from the build, so the test passes for development and released
    // versions. Only GetProgramTitle carries it; the window caption checked above does not.
    const std::string development =
        Kavro::CProgTitles::IsDevelopmentVersion() ? " (development)" : "";
    EXPECT_EQ(window->GetProgramTitle(), Kavro::to_string(ProgramDescription()) + development);

    CChromiumCtrl& browser = window->GetBrowserControl();
    ASSERT_TRUE(browser.IsBrowserCreated());
    EXPECT_EQ(browser.GetParent(), window);
    // Comparing with both bits demands both. A test for a nonzero result would also pass for a
    // child window that is hidden.
    EXPECT_EQ(browser.GetStyle() & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(browser.GetBrowser()->GetMainFrame()->GetURL().ToString(), "pellix://app/index.html");

    // Closing the unchanged project ends the window; the exit sequence then ends the rest.
    window->SendMessage(WM_CLOSE);
    // SendMessage returns only after the close has been handled, so the result can be checked at
    // once. From here on neither the window pointer nor the browser reference may be used.
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_TRUE(Contains(engine.Events(), "Shutdown"));
    EXPECT_FALSE(CChromiumCtrl::_IsBrowserCreated());
    EXPECT_FALSE(Dunmere::G_bLibraryInitialised);
    EXPECT_EQ(Pellix::CStartupController::UseCount(), 0);
    EXPECT_TRUE(messageBoxes->calls.empty());
}

// Each pass starts a new program object, so the reporter's state cannot carry over from the pass
// before. The address is set in both passes, to an empty text in the first, and before Start,
// which decides whether reporting begins.
TEST_F(ShellTest, CrashReportingStartsOnlyWithAnAddress)
{
    struct Case
    {
        const char* name;
        std::wstring address;
        bool on;
    };
    const Case cases[] = {
        {"no address", L"", false},
        {"an address", L"https://0123456789abcdef0123456789abcdef@crash.example/7", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetInstallationText(L"CrashReportAddress", c.address);
        app = std::make_unique<CPellixUI>();
        ASSERT_TRUE(Start());
        EXPECT_EQ(app->m_crashReporter.IsInitialised(), c.on);
        TakeDown();
    }
}

// The analytics settings are the same in kind for all three cases, so only the identification can
// make the difference between logging and silence.
TEST_F(ShellTest, UsageIsLoggedOnlyForAnInstallationIdentifiedAsReleased)
{
    struct Case
    {
        const char* name;
        Identification identification;
        bool logged;
    };
    const Case cases[] = {
        {"no identification", Identification::Missing, false},
        {"development release", Identification::Development, false},
        {"release", Identification::Release, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A server for each pass keeps requests of an earlier pass out of the count, and its URL
        // has to be stored again each time.
        RecordingServer server;
        SetInstallationText(L"AnalyticsHost", Kavro::to_wstring(server.Url()));
        SetInstallationText(L"AnalyticsProjectKey",
                            L"phc_T3stK3y0nlyF0rL00pbackXyZ0123456789abcdefg");
        SetInstallationText(L"UserIdNamespace", L"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
        SetInstallationText(L"MailDomain", L"example.com");
        app = std::make_unique<CPellixUI>();
        Identify(c.identification);
        ASSERT_TRUE(Start());
        // The exit sequence stops the logger, which sends what it still holds before it ends.
        TakeDown();
        // A single request of any sort counts as logging; what the requests contain is not
        // examined here.
        EXPECT_EQ(!server.Records().empty(), c.logged);
        EXPECT_TRUE(messageBoxes->calls.empty());
    }
}

// The order is proved by a snapshot: an observer on the library's steps notes, at the first step
// of its stopping, what has already been shut down. The checks after ExitInstance then read the
// notes, since by that time everything is down and the order could no longer be seen.
TEST_F(ShellTest, ExitStopsTheBrowserThenLoggingThenTheControllerThenTheLibrary)
{
    RecordingServer server;
    SetInstallationText(L"AnalyticsHost", Kavro::to_wstring(server.Url()));
    SetInstallationText(L"AnalyticsProjectKey", L"phc_T3stK3y0nlyF0rL00pbackXyZ0123456789abcdefg");
    SetInstallationText(L"UserIdNamespace", L"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    Identify(Identification::Release);
    ASSERT_TRUE(Start());
    MainWindow()->SendMessage(WM_CLOSE);
    ASSERT_EQ(app->m_pMainWnd, nullptr);

    // What had happened by the time the library began to stop.
    bool seen = false;
    bool browserDown = false;
    bool controllerReleased = false;
    std::size_t requestsWhenLibraryStopped = 0;
    // Installed only after start-up, which reports library steps too. Set earlier, it would take
    // its snapshot while the library was starting.
    Dunmere::detail::SetLibraryStepObserver(
        [&](const wchar_t*)
        {
            // Only the first step counts. A later one would overwrite the snapshot and could hide
            // something that was shut down too late.
            if (seen)
                return;
            seen = true;
            browserDown =
                Contains(engine.Events(), "Shutdown") && !CChromiumCtrl::_IsBrowserCreated();
            controllerReleased = Kavro::VmWin::CStartupController::UseCount() == 0;
            requestsWhenLibraryStopped = server.Records().size();
        });
    EXPECT_EQ(app->ExitInstance(), 0);
    // Tells an observer that was never called apart from one that found the browser or the
    // controller still up; both would leave the flags below false.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(browserDown);
    EXPECT_TRUE(controllerReleased);
    // Logging had stopped (and sent everything) before the library stopped.
    EXPECT_GT(requestsWhenLibraryStopped, 0u);
    // Equal counts mean that no request arrived once the library began to stop. The check above
    // keeps this from passing trivially with 0 against 0.
    EXPECT_EQ(server.Records().size(), requestsWhenLibraryStopped);
}

// The failure is made by throwing from the library's step observer while the first controller
// starts the library. A standard exception must show its own text, anything else a fixed one, and
// both must leave nothing running.
TEST_F(ShellTest, AFailingControllerEndsStartUpWithAnErrorBox)
{
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        std::wstring text;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("Licence check refused"); },
         L"Licence check refused"},
        {"other exception", [] { throw 42; }, L"Unknown exception!!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared so that the count of one below covers this pass alone.
        messageBoxes->calls.clear();
        app = std::make_unique<CPellixUI>();
        Dunmere::detail::SetLibraryStepObserver(
            [&c](const wchar_t* step)
            {
                if (std::wstring(step) == L"name")
                    c.fail();
            });
        // The framework runs the exit sequence once more after the failed start.
        EXPECT_EQ(Run({}), CPellixUI::kStartupFailedExitCode);
        // The observer holds a reference to this pass's case, so it is removed before the pass
        // ends.
        Dunmere::detail::SetLibraryStepObserver(nullptr);

        ASSERT_EQ(messageBoxes->calls.size(), 1u);
        EXPECT_EQ(messageBoxes->calls[0].text, c.text);
        EXPECT_EQ(messageBoxes->calls[0].type, MB_ICONERROR);
        EXPECT_EQ(messageBoxes->calls[0].caption, ProgramDescription());
        EXPECT_EQ(app->m_pMainWnd, nullptr);
        EXPECT_FALSE(app->m_pStartupController);
        EXPECT_EQ(Pellix::CStartupController::UseCount(), 0);
        EXPECT_FALSE(Dunmere::G_bLibraryInitialised);
        EXPECT_FALSE(CChromiumCtrl::_IsBrowserCreated());
        EXPECT_EQ(headless.WindowCount(), 0u);
        // Running the exit sequence yet again must still report the failed start rather than turn
        // it into an exit code of 0.
        EXPECT_EQ(app->ExitInstance(), CPellixUI::kStartupFailedExitCode);
        // Assigning a new program in the next pass would construct it before destroying the old
        // one; the reset keeps the two from existing together.
        app.reset();
    }
}

// Code 3 shows that the sub-process's own code is passed on. Code 0 shows that a successful
// sub-process also ends the program instead of letting start-up go on.
TEST_F(ShellTest, ABrowserSubProcessEndsWithItsOwnCodeAndMakesNothing)
{
    for (const int code : {0, 3})
    {
        SCOPED_TRACE(code);
        app = std::make_unique<CPellixUI>();
        Kavro::Win32::SetProcessCommandLine(L"/opt/kavro/Pellix --type=renderer");
        engine.SetSubProcessExitCode(code);
        // With an address set, an ordinary start would turn crash reporting on, so the check below
        // shows that the sub-process ends before that point.
        SetInstallationText(L"CrashReportAddress", L"https://0123456789abcdef@crash.example/7");
        EXPECT_EQ(Run({"--type=renderer"}), code);
        EXPECT_EQ(headless.WindowCount(), 0u);
        EXPECT_FALSE(engine.IsInitialized());
        EXPECT_FALSE(app->m_crashReporter.IsInitialised());
        EXPECT_FALSE(app->m_pStartupController);
        EXPECT_FALSE(Dunmere::G_bLibraryInitialised);
        EXPECT_EQ(app->m_pRecentFileList, nullptr);
        EXPECT_TRUE(CJumpList::RecordedCalls().empty());
        EXPECT_TRUE(messageBoxes->calls.empty());
        app.reset();
    }
}

TEST_F(ShellTest, ABrowserThatCannotStartEndsTheProgramWithAnErrorBox)
{
    engine.FailInitialize(true);
    EXPECT_EQ(Run({}), CPellixUI::kStartupFailedExitCode);
    ASSERT_EQ(messageBoxes->calls.size(), 1u);
    EXPECT_EQ(messageBoxes->calls[0].type, MB_ICONERROR);
    // Only this part of the message is required, so the text around it may change.
    EXPECT_NE(messageBoxes->calls[0].text.find(L"CefInitialize failed"), std::wstring::npos);
    EXPECT_EQ(headless.WindowCount(), 0u);
    EXPECT_FALSE(Dunmere::G_bLibraryInitialised);
}

// One injected failure is enough to end start-up. It has to be set before Run, and the checks at
// the end cover the undoing of what was already up.
TEST_F(ShellTest, AnAnalysisThreadThatCannotStartEndsTheProgramWithAnErrorBox)
{
    Pellix::InjectAnalysisThreadStartFailures(1);
    EXPECT_EQ(Run({}), CPellixUI::kStartupFailedExitCode);
    ASSERT_EQ(messageBoxes->calls.size(), 1u);
    EXPECT_EQ(messageBoxes->calls[0].type, MB_ICONERROR);
    EXPECT_NE(messageBoxes->calls[0].text.find(L"background analysis could not be started"),
              std::wstring::npos);
    // The window and its browser are gone, and so is everything start-up brought up.
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_EQ(headless.WindowCount(), 0u);
    EXPECT_TRUE(engine.Browsers().empty());
    EXPECT_FALSE(CChromiumCtrl::_IsBrowserCreated());
    EXPECT_FALSE(Dunmere::G_bLibraryInitialised);
}

TEST_F(ShellTest, TheSupportLibraryStartsWithTheFirstControllerAndStopsWithTheLast)
{
    std::vector<std::wstring> steps;
    Dunmere::detail::SetLibraryStepObserver([&steps](const wchar_t* step)
                                            { steps.emplace_back(step); });
    // Captures the list by reference, so each call counts the steps recorded up to that moment.
    const auto count = [&steps](const wchar_t* step)
    { return std::count(steps.begin(), steps.end(), std::wstring(step)); };
    {
        // The inner scope ends both controllers at its closing brace. While they live, "name" has
        // been reported once, so the second did not start the library again, and "identification",
        // a step of stopping, not at all.
        Pellix::CStartupController first(L"guid", AfxGetInstanceHandle());
        Pellix::CStartupController second(L"guid", AfxGetInstanceHandle());
        EXPECT_EQ(Pellix::CStartupController::UseCount(), 2);
        EXPECT_EQ(count(L"name"), 1);
        EXPECT_EQ(count(L"identification"), 0);
    }
    EXPECT_EQ(Pellix::CStartupController::UseCount(), 0);
    EXPECT_EQ(count(L"identification"), 1);
    EXPECT_FALSE(Dunmere::G_bLibraryInitialised);

    // A start that throws leaves nothing counted: the next controller starts the library.
    Dunmere::detail::SetLibraryStepObserver([](const wchar_t*)
                                            { throw std::runtime_error("refused"); });
    EXPECT_THROW(Pellix::CStartupController(L"guid", AfxGetInstanceHandle()), std::runtime_error);
    EXPECT_EQ(Pellix::CStartupController::UseCount(), 0);
    // The maker's controller keeps a count of its own, which must fall back to 0 along with the
    // product's.
    EXPECT_EQ(Kavro::VmWin::CStartupController::UseCount(), 0u);
    // The throwing observer has to go first, or the controller below would fail in the same way.
    Dunmere::detail::SetLibraryStepObserver(nullptr);
    {
        Pellix::CStartupController again(L"guid", AfxGetInstanceHandle());
        EXPECT_TRUE(Dunmere::G_bLibraryInitialised);
    }
}

TEST_F(ShellTest, CommandLineMarksRenderersAndNamesTheProjectFile)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> arguments;
        bool renderer;
        std::optional<std::wstring> projectFile;
    };
    // Only the exact type "renderer" behind two dashes marks a renderer. Blanks around a project
    // name are trimmed but those inside stay, so "  beam 2.pxs\t" gives "beam 2.pxs"; a name with
    // nothing left counts as no project.
    const Case cases[] = {
        {"nothing", {}, false, std::nullopt},
        {"a renderer", {L"--type=renderer", L"--lang=en"}, true, std::nullopt},
        {"another sub-process", {L"--type=gpu-process"}, false, std::nullopt},
        {"one dash is no renderer", {L"-type=renderer"}, false, std::nullopt},
        {"a project", {L"/home/jsmith/beam.pxs"}, false, L"/home/jsmith/beam.pxs"},
        {"a padded project", {L"  beam 2.pxs\t"}, false, L"beam 2.pxs"},
        {"an empty name", {L""}, false, std::nullopt},
        {"a blank name", {L"   "}, false, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> arguments = c.arguments;
        // The first argument is the program's own path, which parsing skips. Without it the case's
        // first argument would be taken for the path and lost.
        arguments.insert(arguments.begin(), L"/opt/kavro/Pellix");
        app->SetCommandLine(arguments);
        // A new object for each case, so that a renderer mark or file name from the last one does
        // not linger.
        CNewCommandLineInfo info;
        app->ParseCommandLine(info);
        EXPECT_EQ(info.IsRendererProcess(), c.renderer);
        EXPECT_EQ(Pellix::CommandLineProjectFile(info), c.projectFile);
    }
}

TEST_F(ShellTest, StartUpWithABlankProjectNameShowsAnEmptyProject)
{
    ASSERT_TRUE(Start({L"   "}));
    ASSERT_NE(MainWindow(), nullptr);
    EXPECT_TRUE(MainWindow()->IsWindowVisible());
    EXPECT_EQ(app->m_pellixApp.pData()->NumSections(), 0);
}

TEST_F(ShellTest, RecentFilesKeepSixMostRecentFirstInTheProfile)
{
    // Before start-up there is no list to read or add to.
    EXPECT_TRUE(GetRecentFileList(*app).empty());
    AddToRecentFileList(*app, L"/p/ignored.pxs");
    EXPECT_TRUE(GetRecentFileList(*app).empty());

    ASSERT_TRUE(Start());
    // An unused list still reads as six entries, all empty, so a caller must expect empty names.
    EXPECT_EQ(GetRecentFileList(*app), std::vector<KavroString<wchar_t>>(6));
    // Seven names go into six places, so project1 drops out and the list runs from 7 down to 2.
    // Adding project5 again then only moves it: 5, 7, 6, 4, 3, 2, with nothing more lost.
    for (int i = 1; i <= 7; ++i)
        app->m_pRecentFileList->Add((L"/p/project" + std::to_wstring(i) + L".pxs").c_str());
    // An entry already listed moves to the top.
    AddToRecentFileList(*app, L"/p/project5.pxs");
    const std::vector<KavroString<wchar_t>> expected = {L"/p/project5.pxs", L"/p/project7.pxs",
                                                        L"/p/project6.pxs", L"/p/project4.pxs",
                                                        L"/p/project3.pxs", L"/p/project2.pxs"};
    EXPECT_EQ(GetRecentFileList(*app), expected);

    // Written at once: a new start reads the same list back.
    TakeDown();
    // A new program object holds no list of its own, so the equal list below can only have come
    // from the profile.
    app = std::make_unique<CPellixUI>();
    ASSERT_TRUE(Start());
    EXPECT_EQ(GetRecentFileList(*app), expected);
}

// The names are spelled out here because the page finds its functions by text. The leading
// underscore belongs to the first name only, and a changed constant must fail here.
TEST(PageFunctionNames, AreTheNamesThePageKnows)
{
    EXPECT_EQ(Pellix::kAddMaterialName, L"_addMaterial");
    EXPECT_EQ(Pellix::kSetIsNewToMaterialName, L"setIsNewToMaterial");
    EXPECT_EQ(Pellix::kDeleteGradeFromListName.ToString(), "deleteGradeFromList");
}

} // namespace
} // namespace Pellix::Testing
