/*
 * Takes the main window from creation to close and owns its two background jobs. OnCreate starts
 * the section-catalogue task, then the browser, then the analysis thread; OnClose empties the
 * queue, joins the thread and only then lets the window go. The catalogue travels through a future
 * into a cached text that later calls reuse. The analysis thread is stopped through the run flag,
 * which is lowered under the idle mutex.
 */
#include "app/MainWindow.h"

#include "VmData/DataStartup.h"
#include "VmData/ModelData.h"
#include "VmData/SectDB.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "app/PellixUI.h"
#include "mfc/App.h"
#include "win32/Log.h"

#include <rapidjson/document.h>

#include <memory>
#include <system_error>

namespace
{

/// A visible child window (WS_CHILD | WS_VISIBLE); the low word is left to the control's class.
constexpr DWORD kBrowserStyle = 0x50000188;

std::atomic<int> g_threadStartFailuresToInject{0};

} // namespace

namespace Pellix
{
void InjectAnalysisThreadStartFailures(int count)
{
    // A negative count is stored as 0, which ends the injection.
    g_threadStartFailuresToInject.store(count > 0 ? count : 0);
}
} // namespace Pellix

BEGIN_MESSAGE_MAP(CMainWindow, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow()
{
    // After a normal close OnClose has already joined the thread, and nothing is left to do.
    if (!m_analysisThread.joinable())
        return;
    // An exception leaving a destructor ends the program, so a failed join is logged instead.
    try
    {
        StopAnalysisThread();
    }
    catch (const std::exception& error)
    {
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Error,
                          std::string("The analysis thread could not be joined: ") + error.what());
    }
}

int CMainWindow::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CFrameWnd::OnCreate(createStruct) == -1)
        return -1;

    const std::wstring entryUrl = CChromiumCtrl::GetCustomSchemeEntryUrl();

    const CWinApp* app = AfxGetApp();
    const std::wstring appName =
        app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : L"";
    // Keeps the data library up while the window starts what uses it.
    const Kavro::VmData::CStartupController dataLibrary(appName.c_str(), AfxGetInstanceHandle());

    std::wstring title = appName;
    if (Kavro::CProgTitles::IsDevelopmentVersion())
        title += L" (development)";
    m_programTitle = Kavro::to_string(title);

    ChromiumSettings settings;
    settings.url = entryUrl;
    settings.messageHandler = this;

    // Started before the browser exists, so the task is already there when the page first asks;
    // GetSectionCatalogue answers an empty text for a task never started.
    PrepareSectionCatalogue();

    // A window without its browser still opens: it shows no page.
    const int browserCreated = m_browser.Create(this, kBrowserStyle, settings);

    try
    {
        StartAnalysisThread();
    }
    catch (const std::system_error& error)
    {
        // Without its analysis thread the program cannot serve the page: it ends, with word.
        AfxMessageBox(
            Kavro::to_wstring(std::string("The background analysis could not be started: ") +
                              error.what())
                .c_str(),
            MB_ICONERROR);
        // Returning -1 from OnCreate makes the creation of the window fail.
        return -1;
    }
    return browserCreated;
}

void CMainWindow::OnSize(UINT /*kind*/, int /*cx*/, int /*cy*/)
{
    // Size messages can arrive while the window is still being created, before the browser has a
    // window of its own.
    if (m_browser.GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    m_browser.SetWindowPos(nullptr, client.left, client.top, client.Width(), client.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CMainWindow::OnEraseBkgnd(CDC* deviceContext)
{
    // The browser covers the whole client area.
    if (deviceContext != nullptr)
        return FALSE;
    return CFrameWnd::OnEraseBkgnd(deviceContext);
}

void CMainWindow::OnClose()
{
    if (m_modified && !m_exitConfirmed)
    {
        // The page's dialog comes back with "saveAndExit" or "_exitWithoutSaving".
        ShowSaveChangesDialog("exit");
        return;
    }
    if (CPellixUI* ui = GetPellixUI())
        ui->m_pellixApp.pData()->ClearAllCasesFromAnalysisQueue();
    // The thread works with this window, so it must be joined before the base class destroys the
    // window, which ends this object too.
    StopAnalysisThread();
    CFrameWnd::OnClose();
}

void CMainWindow::OnBeforeContextMenu(CefRefPtr<CefContextMenuParams> /*params*/,
                                      CefRefPtr<CefMenuModel> model)
{
    // CEF shows no context menu for an empty model.
    if (model)
        model->Clear();
}

bool CMainWindow::OnContextMenuCommand(CefRefPtr<CefContextMenuParams> /*params*/,
                                       int /*commandId*/, cef_event_flags_t /*eventFlags*/)
{
    return false;
}

void CMainWindow::OnLoadError(CefRefPtr<CefFrame> /*frame*/, cef_errorcode_t /*errorCode*/,
                              std::wstring /*errorText*/, std::wstring /*failedUrl*/)
{
}

void CMainWindow::OnLoadEnd(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                            int /*httpStatusCode*/)
{
}

void CMainWindow::PrepareSectionCatalogue()
{
    // Dropped first, or GetSectionCatalogue would go on answering with the earlier text.
    m_sectionCatalogueText.reset();
    // Replacing a future made by std::async waits for its task, so a second call blocks until the
    // earlier build has ended. The lambda captures nothing and so does not touch the window.
    m_sectionCatalogue = std::async(
        std::launch::async,
        []
        {
            rapidjson::Document document(rapidjson::kObjectType);
            auto& allocator = document.GetAllocator();
            document.AddMember("catalogues", Kavro::CSectDB::toJson(allocator), allocator);
            return Kavro::Util::JSONUtility::GetJsonString(document);
        });
}

std::wstring CMainWindow::GetSectionCatalogue()
{
    if (m_sectionCatalogueText)
        return *m_sectionCatalogueText;
    if (!m_sectionCatalogue.valid())
        return std::wstring();
    try
    {
        // A future gives its value only once and is invalid afterwards, hence the cached text.
        m_sectionCatalogueText = m_sectionCatalogue.get();
    }
    catch (const std::exception& error)
    {
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Error,
                          std::string("The section catalogue could not be made: ") + error.what());
        // The failure is cached as an empty text, because the return below dereferences the
        // optional.
        m_sectionCatalogueText = std::wstring();
    }
    return *m_sectionCatalogueText;
}

void CMainWindow::RefreshSavedModelText()
{
    if (CPellixUI* ui = GetPellixUI())
        m_savedModelText = ui->m_pellixApp.fileString(true);
}

void CMainWindow::StartAnalysisThread()
{
    if (g_threadStartFailuresToInject.load() > 0)
    {
        --g_threadStartFailuresToInject;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    // The unique_ptr frees the cell if the std::thread constructor throws. It is released only
    // after the start, which is fine even if the thread already runs, since release does not touch
    // the cell.
    auto cell = std::make_unique<CMainWindow*>(this);
    m_analysisThread = std::thread(&CaseAnalysisThreadProc, static_cast<void*>(cell.get()));
    // The thread owns the cell from here.
    cell.release();
}

void CMainWindow::StopAnalysisThread()
{
    {
        // Under the lock, so that a thread about to wait sees the flag before it sleeps.
        std::lock_guard lock(m_idleMutex);
        m_run.store(false);
    }
    m_idleWake.notify_all();
    // The test lets OnClose and the destructor both come here: the second call finds nothing to
    // join. The join waits for a pass under way to end.
    if (m_analysisThread.joinable())
        m_analysisThread.join();
}
