// Print and DXF import messages.

#include "app/MainWindow.h"

// The row adds no check or catch of its own: an exception from PrintFromPage goes on to whoever
// dispatched the message.
CMainWindow::RowEnd CMainWindow::HandlePrint(const std::wstring& /*name*/,
                                             rapidjson::Document& payload)
{
    PrintFromPage(payload);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleImportDxfSection(const std::wstring& /*name*/,
                                                        rapidjson::Document& payload)
{
    ImportDxfSection(payload);
    return RowEnd::Finish;
}
