#include "app/MainWindow.h"

void CMainWindow::ExecuteNativeCodeFromJavaScript(std::wstring /*functionName*/,
                                                  std::wstring /*jsonText*/)
{
    // No page message is answered yet.
}
