// Result operations of the window. Rows without a body of their own yet end with the finishing
// step.

#include "app/MainWindow.h"

CMainWindow::RowEnd
CMainWindow::HandleFetchTaskAnalysisProgressStatus(const std::wstring& /*name*/,
                                                   rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}
