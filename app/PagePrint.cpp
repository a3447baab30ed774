/*
 * Opens a print preview at the page's request: landscape for a case report, default settings for
 * anything else, whose report options are logged first. A payload without a string "printOrigin"
 * is ignored silently.
 */
#include "app/MainWindow.h"

#include "app/PellixUI.h"
#include "usage/PellixLogger.h"

#include <cstring>

void CMainWindow::PrintFromPage(const rapidjson::Value& payload)
{
    if (!payload.IsObject())
        return;
    const auto origin = payload.FindMember("printOrigin");
    if (origin == payload.MemberEnd() || !origin->value.IsString())
        return;
    // strcmp stops at the first null character, so the length is compared too and a longer text
    // with an embedded null does not match.
    if (std::strcmp(origin->value.GetString(), "case_report") == 0 &&
        origin->value.GetStringLength() == std::strlen("case_report"))
    {
        // A case report is wider than it is tall.
        CefPdfPrintSettings settings;
        settings.landscape = 1;
        m_browser.PrintPreview(settings);
        return;
    }
    const auto options = payload.FindMember("options");
    if (options != payload.MemberEnd())
    {
        // Without the application object only the logging is skipped; the preview still opens.
        if (CPellixUI* ui = GetPellixUI())
            Kavro::Data::PellixLogger::LogPrintReportOptions(options->value,
                                                             *ui->m_pellixApp.pData());
    }
    m_browser.PrintPreview();
}
