#include "app/MainWindow.h"

void CMainWindow::OpenFile(const std::wstring& /*path*/)
{
    // Project files are not opened from the window yet.
}
