#include "app/MainWindow.h"

bool CMainWindow::AnalyseQueuedCases()
{
    // Queued cases are not analysed in the background yet: the thread only waits.
    return false;
}
