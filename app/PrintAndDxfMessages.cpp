// Print and DXF import messages. Rows without a body of their own yet end with the finishing step.

#include "app/MainWindow.h"

CMainWindow::RowEnd CMainWindow::HandlePrint(const std::wstring& /*name*/,
                                             rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleImportDxfSection(const std::wstring& /*name*/,
                                                        rapidjson::Document& /*payload*/)
{
    return RowEnd::Finish;
}
