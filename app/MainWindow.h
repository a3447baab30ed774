#pragma once

// The program's main window: it hosts the browser that shows the page, hears the browser's
// events and the page's messages, keeps what the shell needs between messages, and owns the
// background analysis thread and the section-catalogue task.

#include "browser/ChromiumCtrl.h"
#include "browser/ChromiumMessageHandler.h"
#include "logic/PellixApp.h"
#include "mfc/FrameWnd.h"
#include "model/CPellixData.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CMainWindow : public CFrameWnd, public CChromiumMessageHandler
{
public:
    /// How long the idle analysis thread waits before it looks at the queue again.
    static constexpr std::chrono::milliseconds kIdleAnalysisWait{1000};

    /// A window not yet made; Create makes it. It deletes itself when its window ends.
    CMainWindow();
    /// Stops and joins the analysis thread when the window ended without a close request.
    ~CMainWindow() override;

    // Browser events and page messages (UI thread).
    /// Empties the menu: the page has no native context menu.
    void OnBeforeContextMenu(CefRefPtr<CefContextMenuParams> params,
                             CefRefPtr<CefMenuModel> model) override;
    /// Not handled here (false).
    bool OnContextMenuCommand(CefRefPtr<CefContextMenuParams> params, int commandId,
                              cef_event_flags_t eventFlags) override;
    /// The page-message dispatcher.
    void ExecuteNativeCodeFromJavaScript(std::wstring functionName, std::wstring jsonText) override;
    void OnLoadError(CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode, std::wstring errorText,
                     std::wstring failedUrl) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;

    /// Starts the task that builds the section catalogue, replacing an earlier one.
    void PrepareSectionCatalogue();
    /// The catalogue text {"catalogues": ...}, the same on every call once the task has ended;
    /// "" when the task failed (logged) or was never started. Waits for the task (UI thread).
    std::wstring GetSectionCatalogue();

    /// Opens a project file (UI thread).
    void OpenFile(const std::wstring& path);

    // Page replies; any thread.
    /// "setSaveChangesDialog" {"displayDialog": true, "action": action}.
    void ShowSaveChangesDialog(const std::string& action);

    // State between messages (UI thread).
    void SetFileName(const std::wstring& fileName) { m_fileName = fileName; }
    void SetFilePath(const std::wstring& filePath) { m_filePath = filePath; }
    /// The saved model text becomes the project's file text as it stands now.
    void RefreshSavedModelText();
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    void SetExitConfirmed(bool confirmed) { m_exitConfirmed = confirmed; }
    /// The application name, with " (development)" in development builds (UTF-8).
    const std::string& GetProgramTitle() const { return m_programTitle; }

    CChromiumCtrl& GetBrowserControl() { return m_browser; }

    // For the analysis thread.
    /// Whether the analysis thread is to go on (any thread).
    bool IsAnalysisRunning() const { return m_run.load(); }
    /// One pass over the analysis queue; false when there was nothing to analyse.
    bool AnalyseQueuedCases();
    /// Waits until `timeout` has passed or the analysis thread is to stop.
    void WaitForAnalysisWork(std::chrono::milliseconds timeout);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    /// The browser fills the client area.
    afx_msg void OnSize(UINT kind, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* deviceContext);
    /// A modified project, not yet given up by the user, only asks the page for its
    /// save-changes dialog; otherwise the analysis queue is emptied, the thread stopped and the
    /// window destroyed.
    afx_msg void OnClose();

    DECLARE_MESSAGE_MAP()

private:
    /// Throws std::system_error when no thread can be started.
    void StartAnalysisThread();
    /// Lowers the run flag, wakes the thread and joins it.
    void StopAnalysisThread();

    CChromiumCtrl m_browser;
    std::future<std::wstring> m_sectionCatalogue;
    std::string m_programTitle;
    std::wstring m_fileName;
    std::wstring m_filePath;
    std::wstring m_savedModelText;
    bool m_modified = false;
    bool m_exitConfirmed = false;
    /// The project as it stood when its results were last computed.
    Kavro::Data::CPellixData m_analysedSnapshot;
    /// Distinct pre-solution error texts of one series of result requests.
    std::vector<std::string> m_preSolutionErrors;
    std::atomic<bool> m_run{true};
    std::thread m_analysisThread;

    /// The catalogue text once it has been taken from the task.
    std::optional<std::wstring> m_sectionCatalogueText;
    /// Wakes the idle analysis thread when it is to stop.
    std::mutex m_idleMutex;
    std::condition_variable m_idleWake;
};

/// The body of the main window's analysis thread. `cell` is a heap cell holding the window;
/// the thread frees it. Answers 0.
unsigned CaseAnalysisThreadProc(void* cell);

namespace Pellix
{
/// For tests: the next `count` starts of an analysis thread fail as when the system has no
/// resources for another thread. 0 ends the injection.
void InjectAnalysisThreadStartFailures(int count);
} // namespace Pellix
