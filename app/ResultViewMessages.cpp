// Result view messages. Rows without a body of their own yet end with the finishing step.

#include "app/MainWindow.h"

CMainWindow::RowEnd CMainWindow::HandlePrintReport(const std::wstring& /*name*/,
                                                   rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleUpdateTask2dOptions(const std::wstring& /*name*/,
                                                           rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleTask2dChartActivated(const std::wstring& /*name*/,
                                                            rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleUpdateTaskMoreCharts(const std::wstring& /*name*/,
                                                            rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandlePreSolutionChecks(const std::wstring& /*name*/,
                                                         rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetResultMesh(const std::wstring& /*name*/,
                                                     rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetCaseDetails(const std::wstring& /*name*/,
                                                      rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleCreateCsv(const std::wstring& /*name*/,
                                                 rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetCaseReportData(const std::wstring& /*name*/,
                                                         rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}
