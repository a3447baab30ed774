// Model edit messages. Rows without a body of their own yet end with the finishing step.

#include "app/MainWindow.h"

CMainWindow::RowEnd CMainWindow::HandleMatCurvePoints(const std::wstring& /*name*/,
                                                      rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetUnits(const std::wstring& /*name*/,
                                                rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetCodes(const std::wstring& /*name*/,
                                                rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetGrade(const std::wstring& /*name*/,
                                                rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleResetGrade(const std::wstring& /*name*/,
                                                  rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleAddComponent(const std::wstring& /*name*/,
                                                    rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSetSection(const std::wstring& /*name*/,
                                                  rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleDeleteSection(const std::wstring& /*name*/,
                                                     rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleAddTask(const std::wstring& /*name*/,
                                               rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleDeleteTask(const std::wstring& /*name*/,
                                                  rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSendCaseDefinitions(const std::wstring& /*name*/,
                                                           rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleUpdateCreepCurves(const std::wstring& /*name*/,
                                                         rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleDeleteGrade(const std::wstring& /*name*/,
                                                   rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleAddMaterial(const std::wstring& /*name*/,
                                                   rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}
