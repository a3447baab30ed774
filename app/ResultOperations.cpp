// Result operations of the window. Rows without a body of their own yet end with the finishing
// step.

#include "app/MainWindow.h"

#include "VmUtil/Json.h"

#include <rapidjson/document.h>

CMainWindow::RowEnd
CMainWindow::HandleFetchTaskAnalysisProgressStatus(const std::wstring& /*name*/,
                                                   rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

void CMainWindow::ResetTaskResults(int iSec, int iTask)
{
    Kavro::Data::CPellixData& data = *Facade().pData();
    if (iSec < 0 || iSec >= data.NumSections() || iTask < 0)
        return;
    const int taskCount = static_cast<int>(data.getSection(iSec).Tasks().size());
    if (iTask >= taskCount)
        return;
    data.ClearTaskResults(iSec, iTask);
    SendClearTaskResults(iSec, iTask);
    SendCaseInputsAsOutput(iSec, iTask);
    ClearProgressStatus(iSec, iTask);
    // A task preloaded from this one was solved on its results.
    for (int later = iTask + 1; later < taskCount; ++later)
    {
        const Kavro::Data::Pellix9::AnalysisTask& task = data.getSection(iSec).Tasks()[later];
        if (task.m_has_preload && task.m_preload.taskRef == iTask + 1)
            ResetTaskResults(iSec, later);
    }
}

void CMainWindow::SendClearTaskResults(int iSec, int iTask)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("iSec", iSec, allocator);
    document.AddMember("iTask", iTask, allocator);
    m_browser.ExecuteJavaScript("clearTaskResults",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

void CMainWindow::SendCaseInputsAsOutput(int iSec, int iTask)
{
    m_browser.ExecuteJavaScript("setCaseOutput",
                                Facade().pData()->SetCaseInputsOnly(iSec, iTask, {}), true);
}
