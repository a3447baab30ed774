// Print preview on the fake engine: the PDF of the page in a top-level window of its own, one
// file per preview, deleted with its window.

#include "BrowserTestSupport.h"
#include "browser/NavigationFilter.h"
#include "browser/PrintPreview.h"
#include "platform/win32/TestSupport.h"
#include "win32/ServiceDoubles.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Kavro::Browser::Testing::BrowserTest;
using Kavro::Browser::Testing::EndedProcess;
using Kavro::Browser::Testing::RecordingHandler;
using Kavro::Cef::FakeEngine;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;

// Reads exactly five bytes. A missing or shorter file makes the read fail, so the stream tests
// false and the answer is an empty string, never a partly filled buffer.
std::string Head(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(5, '\0');
    file.read(head.data(), 5);
    return file ? head : std::string();
}

// The temporary stream closes at the end of the statement, so the file is on disk when this
// returns.
void Touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

class PrintPreviewTest : public BrowserTest
{
public:
    // The engine is not started here: each test calls Init itself, because one needs a control
    // made before Init and another needs files in the folder first.
    void SetUp() override
    {
        CChromiumCtrl::RegisterWindowClass(L"PxBrowserTestHost");
        ASSERT_TRUE(host.CreateEx(0, L"PxBrowserTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                  600, nullptr, nullptr));
    }
    // Previews are top-level windows, so destroying the host would not take them along. They are
    // closed here so that a test that stopped early leaves none for the next test's Previews() to
    // find.
    void TearDown() override
    {
        for (HWND preview : Previews())
            ::DestroyWindow(preview);
        host.DestroyWindow();
    }

    // The configured path lies in the test's own temporary folder. It is only the base for names:
    // each preview gets a numbered file beside it.
    ChromiumContextSettings Settings() const
    {
        ChromiumContextSettings settings = ProgramSettings();
        settings.printPreviewPdfPath = CefString(base.string());
        return settings;
    }

    void Make(CChromiumCtrl& control)
    {
        ChromiumSettings settings;
        settings.url = L"pellix://app/index.html";
        // The control gets a plain pointer, so the handler is a fixture member, which outlives the
        // controls the tests declare locally.
        settings.messageHandler = &handler;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(control.Create(&host, WS_CHILD | WS_VISIBLE, settings));
    }

    /// The top-level windows of class "PrintPreview", oldest first.
    static std::vector<HWND> Previews()
    {
        std::vector<HWND> found;
        // Each search starts after the window found last, and the loop ends when no further window
        // of the class is found.
        for (HWND window = ::FindWindowExW(nullptr, nullptr, L"PrintPreview", nullptr); window;
             window = ::FindWindowExW(nullptr, window, L"PrintPreview", nullptr))
            found.push_back(window);
        return found;
    }

    // Null when the CWnd behind the handle is of another class. Shown() uses the result unchecked,
    // so pass it only handles from Previews().
    static CPrintPreviewFrame* Frame(HWND window)
    {
        return dynamic_cast<CPrintPreviewFrame*>(CWnd::FromHandle(window));
    }

    /// The file the preview's browser shows.
    static fs::path Shown(HWND window)
    {
        CefRefPtr<CefBrowser> browser = Frame(window)->m_ctrl.GetBrowser();
        // Without a browser the answer is an empty path, which makes the caller's comparison fail
        // instead of crashing the test.
        if (!browser)
            return {};
        return fs::path(
            CefString(Kavro::Browser::FilePathOfUrl(browser->GetMainFrame()->GetURL().ToWString()))
                .ToString());
    }

    /// The paths of the PDF prints asked of `browser`.
    static std::vector<fs::path> Printed(CefRefPtr<CefBrowser> browser)
    {
        std::vector<fs::path> paths;
        // "PrintToPDF(" has 11 characters and the closing bracket is one more, hence 11 and size -
        // 12. "PrintToPDF(/t/a.pdf)" has 20 characters, so 8 are taken from position 11:
        // "/t/a.pdf".
        for (const std::string& call : FakeEngine::Calls(browser))
            if (call.starts_with("PrintToPDF(") && call.ends_with(")"))
                paths.emplace_back(call.substr(11, call.size() - 12));
        return paths;
    }

    Kavro::Win32::Testing::TempFolder folder;
    // Members are initialised in the order they are declared, so this must stay after the folder
    // it is built from.
    fs::path base = folder.path() / "Print preview.pdf";
    // The fixture keeps its own pointer to the scripted boxes, so that tests can count and read
    // the messages the user would have seen. It must be declared before the service that takes it.
    std::shared_ptr<ScriptedMessageBox> boxes = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> boxService{boxes};
    CWnd host;
    RecordingHandler handler;
};

TEST_F(PrintPreviewTest, APreviewShowsItsOwnFileInATopLevelWindowThatDeletesItOnClosing)
{
    ASSERT_TRUE(CChromiumCtrl::Init(Settings()));
    CChromiumCtrl control;
    Make(control);
    // The call hands the print to the engine at once, so its path can be read before the message
    // loop has run.
    control.PrintPreview();
    const std::vector<fs::path> printed = Printed(control.GetBrowser());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].parent_path(), folder.path());
    EXPECT_NE(printed[0], base);
    EXPECT_TRUE(Previews().empty()) << "the window waits for the engine's answer";

    // Running the loop delivers the engine's answer, and only then does the window open.
    headless.RunUntilIdle();
    const std::vector<HWND> previews = Previews();
    ASSERT_EQ(previews.size(), 1u);
    const HWND preview = previews[0];
    EXPECT_EQ(::GetParent(preview), nullptr);
    wchar_t title[32] = {};
    ::GetWindowTextW(preview, title, 32);
    EXPECT_STREQ(title, L"Print Preview");
    // WS_OVERLAPPEDWINDOW is several bits together. Comparing the masked style with the whole
    // value asks for all of them; a test for non-zero would pass with just one.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(preview, GWL_STYLE)) & WS_OVERLAPPEDWINDOW,
              static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_TRUE(::IsWindowVisible(preview));
    ASSERT_NE(Frame(preview), nullptr);
    EXPECT_TRUE(Frame(preview)->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_STREQ(Frame(preview)->GetRuntimeClass()->m_lpszClassName, "CPrintPreviewFrame");
    // The path the frame holds, the file its browser shows and the path the engine was asked to
    // print to must all be one file, or closing would delete the wrong one.
    EXPECT_EQ(fs::path(CefString(Frame(preview)->m_pdfPath).ToString()), printed[0]);
    EXPECT_EQ(Shown(preview), printed[0]);
    EXPECT_EQ(Head(printed[0]), "%PDF-");
    // The default page setup: every field zero or empty.
    ASSERT_EQ(engine.PdfSettings().size(), 1u);
    EXPECT_EQ(engine.PdfSettings()[0].landscape, 0);
    EXPECT_EQ(engine.PdfSettings()[0].scale, 0.0);
    EXPECT_TRUE(boxes->calls.empty());

    // Its browser fills it.
    CRect client;
    ::GetClientRect(preview, &client);
    CRect inner;
    Frame(preview)->m_ctrl.GetClientRect(&inner);
    EXPECT_EQ(inner.Width(), client.Width());
    EXPECT_EQ(inner.Height(), client.Height());

    // Closing the main window's control leaves the preview open.
    control.DestroyWindow();
    EXPECT_TRUE(::IsWindow(preview));

    ::SendMessageW(preview, WM_CLOSE, 0, 0);
    // SendMessage returns after the window has handled WM_CLOSE, so window and file must both be
    // gone here without running the loop.
    EXPECT_FALSE(::IsWindow(preview));
    EXPECT_FALSE(fs::exists(printed[0]));
}

TEST_F(PrintPreviewTest, TwoPreviewsHaveTwoFilesAndClosingOneLeavesTheOther)
{
    ASSERT_TRUE(CChromiumCtrl::Init(Settings()));
    CChromiumCtrl control;
    Make(control);
    control.PrintPreview();
    // The second preview is asked for before the first has been answered, so its file must get a
    // different name while no preview window is open yet.
    control.PrintPreview();
    headless.RunUntilIdle();
    const std::vector<fs::path> printed = Printed(control.GetBrowser());
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_NE(printed[0], printed[1]);
    const std::vector<HWND> previews = Previews();
    ASSERT_EQ(previews.size(), 2u);
    // The windows are matched to the prints by order, which shows that each answer opened the file
    // of its own request.
    EXPECT_EQ(Shown(previews[0]), printed[0]);
    EXPECT_EQ(Shown(previews[1]), printed[1]);

    ::SendMessageW(previews[0], WM_CLOSE, 0, 0);
    EXPECT_FALSE(fs::exists(printed[0]));
    EXPECT_EQ(Head(printed[1]), "%PDF-");
    EXPECT_EQ(Previews(), std::vector<HWND>{previews[1]});
}

TEST_F(PrintPreviewTest, AFailedPrintOpensNothingAndTellsTheUserOnce)
{
    ASSERT_TRUE(CChromiumCtrl::Init(Settings()));
    CChromiumCtrl control;
    Make(control);
    engine.FailPdf(true);
    control.PrintPreview();
    headless.RunUntilIdle();
    // One print was asked for: a failure is reported, not tried again.
    EXPECT_EQ(Printed(control.GetBrowser()).size(), 1u);
    EXPECT_TRUE(Previews().empty());
    ASSERT_EQ(boxes->calls.size(), 1u);
    EXPECT_NE(boxes->calls[0].type & MB_ICONERROR, 0u);
    EXPECT_NE(boxes->calls[0].text.find(L"print preview"), std::wstring::npos);
    // A failed print must not leave a file behind either, not even a partial one.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(PrintPreviewTest, SettingsReachTheEngineUnchanged)
{
    ASSERT_TRUE(CChromiumCtrl::Init(Settings()));
    CChromiumCtrl control;
    Make(control);
    // The values all differ from the zero defaults, so a field dropped on the way would show.
    CefPdfPrintSettings settings;
    settings.landscape = 1;
    settings.scale = 0.5;
    settings.margin_type = 2;
    control.PrintPreview(settings);
    ASSERT_EQ(engine.PdfSettings().size(), 1u);
    EXPECT_EQ(engine.PdfSettings()[0].landscape, 1);
    EXPECT_EQ(engine.PdfSettings()[0].scale, 0.5);
    EXPECT_EQ(engine.PdfSettings()[0].margin_type, 2);
    // Lets the pending print finish within the test, so that TearDown finds its window and
    // destroys it.
    headless.RunUntilIdle();
}

TEST_F(PrintPreviewTest, NothingHappensWithoutAContextOrABrowserOrAPath)
{
    {
        // Before Init the engine makes no browser.
        CChromiumCtrl control;
        // Creating the control succeeds without a context; it merely has no browser. Both forms of
        // PrintPreview must then do nothing, without a message.
        Make(control);
        control.PrintPreview();
        control.PrintPreview(CefPdfPrintSettings());
    }
    headless.RunUntilIdle();
    EXPECT_TRUE(engine.PdfSettings().empty());
    EXPECT_TRUE(Previews().empty());
    EXPECT_TRUE(boxes->calls.empty());

    // Without a folder for its file the user is told, and nothing is printed.
    ChromiumContextSettings noPath = Settings();
    noPath.printPreviewPdfPath = CefString();
    ASSERT_TRUE(CChromiumCtrl::Init(noPath));
    CChromiumCtrl control;
    Make(control);
    control.PrintPreview();
    headless.RunUntilIdle();
    EXPECT_TRUE(engine.PdfSettings().empty());
    EXPECT_TRUE(Previews().empty());
    // The calls before Init added no message, so this one comes from the missing path.
    EXPECT_EQ(boxes->calls.size(), 1u);

    // The control outlives the engine here, and a print asked for after Shutdown must still be
    // harmless.
    CChromiumCtrl::Shutdown();
    control.PrintPreview();
    EXPECT_TRUE(engine.PdfSettings().empty());
}

TEST_F(PrintPreviewTest, StartingRemovesThePreviewFilesOfRunsThatHaveEnded)
{
    // No process holds this id any more, so files carrying it count as left over. The test's own
    // id stands for a copy that is still running.
    const std::string ended = std::to_string(EndedProcess());
    const std::string self = std::to_string(::getpid());
    struct Case
    {
        std::string name;
        bool removed;
    };
    // Three forms are removed: the bare name, the name with one number, and the name with the id
    // of an ended process and a counter. Of those kept, process 1 runs as long as the system does,
    // 0 is no process's id, and the twenty-digit number is too large for 64 bits. The others miss
    // the pattern, some by a single character or by the case of a letter.
    const Case cases[] = {
        {"Print preview.pdf", true},
        {"Print preview " + ended + "-1.pdf", true},
        {"Print preview " + ended + "-12.pdf", true},
        {"Print preview 1.pdf", true}, // an earlier version's
        {"Print preview 12.pdf", true},
        {"Print preview " + self + "-1.pdf", false}, // a running copy's
        {"Print preview 1-1.pdf", false},
        {"Print preview 0-1.pdf", false},
        {"Print preview " + ended + "-.pdf", false},
        {"Print preview -" + ended + "-1.pdf", false},
        {"Print preview " + ended + "-1-1.pdf", false},
        {"Print preview 99999999999999999999-1.pdf", false},
        {"Print preview x.pdf", false},
        {"Print preview .pdf", false},
        {"Print preview 3.pdf.bak", false},
        {"Print preview 3 .pdf", false},
        {"Report.pdf", false},
        {"print preview 2.pdf", false},
    };
    for (const Case& c : cases)
        Touch(folder.path() / c.name);
    // The name fits a form that is removed, but it is a folder, so it must stay.
    fs::create_directory(folder.path() / "Print preview 4.pdf");
    // Init itself clears the folder, so the files have to exist before it is called.
    ASSERT_TRUE(CChromiumCtrl::Init(Settings()));
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(folder.path() / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(folder.path() / "Print preview 4.pdf"));
}

TEST_F(PrintPreviewTest, AnotherRunningCopysPreviewIsLeftToIt)
{
    // This process plays the copy that shows a preview; a second copy starts beside it.
    const fs::path shown = Kavro::Browser::NextPreviewPath(base);
    Touch(shown);
    // The result counts the files removed. The name carries the id of this process, which is
    // running, so there are none.
    EXPECT_EQ(Kavro::Browser::RemoveLeftPreviewFiles(base), 0);
    EXPECT_TRUE(fs::exists(shown));
}

TEST(PrintPreviewPaths, NumbersGoBeforeTheExtensionAndSkipFilesThatExist)
{
    EXPECT_EQ(Kavro::Browser::NumberedPreviewPath("/a/Print preview.pdf", 4711, 3),
              fs::path("/a/Print preview 4711-3.pdf"));
    // The dot in the folder "b.c" does not start an extension: the file name has none, so the
    // numbers go at its end.
    EXPECT_EQ(Kavro::Browser::NumberedPreviewPath("/a/b.c/preview", 7, 1),
              fs::path("/a/b.c/preview 7-1"));
    // An empty base gives an empty path, not a file name made of numbers alone.
    EXPECT_EQ(Kavro::Browser::NumberedPreviewPath("", 7, 1), fs::path());
    EXPECT_EQ(Kavro::Browser::NextPreviewPath(""), fs::path());

    Kavro::Win32::Testing::TempFolder folder;
    const fs::path base = folder.path() / "p.pdf";
    // The counter may have moved on in earlier tests of the same process, so the test reads the
    // number it got instead of expecting 1.
    const fs::path first = Kavro::Browser::NextPreviewPath(base);
    const std::string name = first.stem().string();
    const std::string self = std::to_string(::getpid());
    // With process id 4711 and number 5 the stem is "p 4711-5": the part up to and including the
    // last hyphen is "p 4711-", and the number after it is 5.
    ASSERT_EQ(name.substr(0, name.rfind('-') + 1), "p " + self + "-");
    const unsigned number = static_cast<unsigned>(std::stoul(name.substr(name.rfind('-') + 1)));
    // Files of the next numbers, as a file left of an earlier process of the same id would be.
    for (unsigned n = number + 1; n <= number + 3; ++n)
        Touch(Kavro::Browser::NumberedPreviewPath(base, ::getpid(), n));
    // After number 5, files 6, 7 and 8 exist and the next path is 9. Number 5 is not given out
    // again although no file of that name was ever made.
    EXPECT_EQ(Kavro::Browser::NextPreviewPath(base),
              Kavro::Browser::NumberedPreviewPath(base, ::getpid(), number + 4));
}

} // namespace
