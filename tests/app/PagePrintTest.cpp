// The page's print message: a print preview of the page, landscape for a case report.

#include "ShellTestSupport.h"

#include "VmData/VmSentry.h"
#include "browser/PrintPreview.h"

#include <rapidjson/document.h>

namespace Pellix::Testing
{
namespace
{

// Sends "_print" messages to a started main window and reads back three traces: the PDF settings
// the test engine collected, the logged breadcrumbs and the open preview windows. Each preview is
// a top-level window that outlasts its message, so the previews are counted once at the end and
// destroyed in TearDown.
class PagePrintTest : public ShellTest
{
protected:
    void TearDown() override
    {
        // A destroyed window is no longer found, so the search starts afresh each time until none
        // is left.
        while (HWND preview = ::FindWindowW(L"PrintPreview", nullptr))
            ::DestroyWindow(preview);
    }

    bool ReportLogged() const
    {
        for (const auto& crumb : Kavro::VmSentry::Breadcrumbs())
            if (crumb.name == "Model.PrintReport")
                return true;
        return false;
    }
};

TEST_F(PagePrintTest, ACaseReportPrintsInLandscapeAndOtherOriginsWithTheDefaults)
{
    ASSERT_TRUE(Start());
    CMainWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    struct Case
    {
        const char* payload;
        bool prints;
        int landscape;
        bool logged;
    };
    const Case cases[] = {
        {R"({"printOrigin":"case_report"})", true, 1, false},
        {R"({"printOrigin":"case_report","options":{"a":true}})", true, 1, false},
        {R"({"printOrigin":"task_report","options":{"showCharts":true}})", true, 0, true},
        {R"({"printOrigin":""})", true, 0, false},
        {R"({"printOrigin":"case_report\u0000x"})", true, 0, false},
        {R"({"printOrigin":5})", false, 0, false},
        {R"({"options":{}})", false, 0, false},
        {R"(["printOrigin"])", false, 0, false},
        {"not json", false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.payload);
        Kavro::VmSentry::ClearBreadcrumbs();
        // The list of settings grows over the cases, so a print shows as one entry more than
        // before.
        const std::size_t before = engine.PdfSettings().size();
        const std::string text = c.payload;
        window->ExecuteNativeCodeFromJavaScript(L"_print", std::wstring(text.begin(), text.end()));
        ASSERT_EQ(engine.PdfSettings().size(), before + (c.prints ? 1 : 0));
        if (c.prints)
        {
            const CefPdfPrintSettings& settings = engine.PdfSettings().back();
            EXPECT_EQ(settings.landscape, c.landscape);
            EXPECT_EQ(settings.scale, 0.0);
            EXPECT_EQ(settings.print_background, 0);
        }
        EXPECT_EQ(ReportLogged(), c.logged);
    }
    headless.RunUntilIdle();
    int previews = 0;
    for (HWND preview = ::FindWindowW(L"PrintPreview", nullptr); preview;
         preview = ::FindWindowExW(nullptr, preview, L"PrintPreview", nullptr))
        ++previews;
    // Five of the nine cases have `prints` set, and their previews are all still open here.
    EXPECT_EQ(previews, 5);
    EXPECT_TRUE(messageBoxes->calls.empty());
}

} // namespace
} // namespace Pellix::Testing
