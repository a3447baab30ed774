// Material and unit-preference messages. Rows without a body of their own yet end with the
// finishing step.

#include "app/MainWindow.h"

CMainWindow::RowEnd CMainWindow::HandleGetMaterials(const std::wstring& /*name*/,
                                                    rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetUsedMaterials(const std::wstring& /*name*/,
                                                        rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleLoadUnitPreferences(const std::wstring& /*name*/,
                                                           rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSaveCodePreference(const std::wstring& /*name*/,
                                                          rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleSaveUnitPreferences(const std::wstring& /*name*/,
                                                           rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}
