#pragma once

// The program's main window: it hosts the browser that shows the page, hears the browser's
// events and the page's messages, keeps what the shell needs between messages, and owns the
// background analysis thread and the section-catalogue task.

#include "app/DxfImport.h"
#include "browser/ChromiumCtrl.h"
#include "browser/ChromiumMessageHandler.h"
#include "logic/PellixApp.h"
#include "mfc/FrameWnd.h"
#include "model/CPellixData.h"
#include "model/OutputOptions.h"
#include "results/CaseDetails.h"

#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

    /// Answers the page's "_importDxfSection" request with "setDxfSectionImportResult", reading
    /// the drawing with `importer` (null: the logic library's) (UI thread).
    void ImportDxfSection(const rapidjson::Value& request,
                          std::shared_ptr<Kavro::IDxfSectionImporter> importer = nullptr);
    /// Answers the page's "_print" request: a print preview of the page, in landscape for a case
    /// report; other origins log their report options first (UI thread).
    void PrintFromPage(const rapidjson::Value& payload);

    /// Replaces the project by a new one (UI thread); `payload` is the calling message's.
    void NewFile(const rapidjson::Value& payload);

    // Page replies; any thread. Each call is queued for the page and never waited for.
    /// "snackbar" {"text", "type"}: kind 0 "success", 1 "error", 3 "warning", any other "info".
    /// `text` is UTF-8.
    void ShowSnackbar(const std::string& text, int kind);
    /// "setLoading" {"status", "message", "delay": 0}; `message` is UTF-8.
    void SetLoading(bool status, const std::string& message);
    /// "setSaveChangesDialog" {"displayDialog": true, "action": action}.
    void ShowSaveChangesDialog(const std::string& action);
    /// "setFileIdentity" {"fileName", "filePath"} of the window's file identity.
    void SendFileIdentity();
    /// "navigateTo" {"where": where}.
    void NavigateTo(const std::wstring& where);
    /// "setShowIntro" {"showIntro": false}.
    void SendShowIntro();
    /// "_sendFile" with the project's file text.
    void SendFile();
    /// "setSpecification" {"concrete": the project's design-code name}.
    void SendSpecification();
    /// "setProgressStatus" with the progress of the task `taskGuid`.
    /// @throws what CPellixData::SetTaskProgressParameters throws for a task that is gone.
    void SendProgressStatus(const std::string& taskGuid);
    /// "clearProgressStatus" {"iSec", "iTask", "guid"}.
    /// @throws std::runtime_error for a section or task that does not exist.
    void ClearProgressStatus(int iSec, int iTask);
    /// "setTaskValidity" {"iSec", "iTask", "isValid"}.
    void SendTaskValidity(int iSec, int iTask, bool valid);

    // File identity and the window title (UI thread).
    /// A modal open or save dialog for one file. Cancelled: false, `path` unchanged; otherwise
    /// `path` becomes the chosen full path. `path` starts as the initial file name ("*.pxs"
    /// asks for a pick).
    bool ShowFileDialog(bool open, const std::wstring& defaultExtension, const std::wstring& filter,
                        std::wstring& path);
    /// Modified := the project's file text differs from the saved model text; renews the title.
    void UpdateModifiedState();
    /// "<file name>[*] - <program title>", or the program title alone for an unnamed project.
    void UpdateWindowTitle();
    /// The analysed snapshot becomes an independent copy of `data`.
    void ResetSolvedModel(const Kavro::Data::CPellixData& data);
    /// "setMigrationGradesFlag" {}: the opened project's grades were migrated.
    void SendMigrationGradesFlag();

    // Sections and tasks (UI thread).
    /// Puts the section built from `definition` in place of the analysed snapshot's section
    /// `iSec` and answers whether the project's section `iSec` differs from it; true, nothing
    /// staged, when the snapshot has no such section. `definition` is not changed.
    /// @throws what building the section throws; the snapshot is then unchanged.
    bool StageSectionDefinition(int iSec, const rapidjson::Value& definition);
    /// "setTaskGuidInUI" {"iSec", "iTask", "guid"}.
    /// @throws std::out_of_range for a section or task that does not exist.
    void SendTaskGuid(int iSec, int iTask);
    /// `SendTaskGuid` for every task of section `iSec` in order.
    /// @throws std::out_of_range for a section that does not exist.
    void SendTaskGuids(int iSec);
    /// "setCaseInputs" {"iSec", "iTask", "inputs"} of those cases of the task (all for none).
    /// @throws std::out_of_range for a section or task that does not exist;
    /// std::runtime_error for a case the task does not have.
    void SendCaseInputs(int iSec, int iTask, const std::vector<int>& cases);
    /// The page's "_updateTask" {"taskDefinition": the task with its "iSec" and "iTask",
    /// "solveTask"?}: replaces the task's definition, and analyses it again where the change
    /// asks for it. An input-type change is refused while the task's cases are being analysed
    /// or while the task fails its checks.
    /// @throws Pellix::BadPageMember for a definition that is not an object or names no task.
    void UpdateTask(const rapidjson::Value& payload);

    // State between messages (UI thread).
    const std::wstring& GetFileName() const { return m_fileName; }
    const std::wstring& GetFilePath() const { return m_filePath; }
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

    // Results of tasks (UI thread unless said).
    /// Checks task `iTask` of section `iSec` and tells the page whether it is valid. A task that
    /// fails its checks loses its results (and so do the tasks preloaded from it) and its
    /// preload's component prestrains. Otherwise, with `solve`, the task is solved, its solver
    /// section, interaction mesh and preload are sent, and all its cases are queued for the
    /// analysis thread, the tasks preloaded from a changed case following when `solve` or
    /// `inputTypeChanged` is set. Every std::exception is caught and shown with the task's
    /// number; the task's results are then dropped and nothing is queued.
    void AnalyseTask(int iSec, int iTask, bool solve, bool inputTypeChanged);
    /// Drops the task's results, tells the page ("clearTaskResults", "setCaseOutput" with the
    /// case inputs, "clearProgressStatus"), and does the same for every later task of the section
    /// preloaded from it, recursively. Nothing for a section or task that does not exist.
    void ResetTaskResults(int iSec, int iTask);
    /// ResetTaskResults for every task of every section, in index order.
    void ResetAllTaskResults();
    /// ResetTaskResults for every task of section `iSec` in order; nothing for a section that
    /// does not exist.
    void ClearResultsOfSection(int iSec);
    /// "setTaskInteractionMesh": the strength volume with its axial range, and, for a task
    /// without a preload, the limit surfaces. The task must hold results.
    void SendTaskInteractionMesh(int iSec, int iTask);
    /// "setSolverSection": the section reduced to the components the task includes.
    void SendSolverSection(int iSec, int iTask);
    /// "setTaskPreloadInfo", for a task with a preload only.
    /// @throws std::out_of_range for a task index outside the section's tasks.
    void SendTaskPreloadInfo(int iSec, int iTask);
    /// "clearTaskResults" {"iSec", "iTask"}.
    void SendClearTaskResults(int iSec, int iTask);
    /// "setCaseOutput" with the inputs of all the task's cases and no results.
    void SendCaseInputsAsOutput(int iSec, int iTask);
    /// The error snackbar of a task that holds no results (any thread).
    void ReportMissingResults(int iTask);
    /// One error snackbar listing `errors`, one per line; nothing for none (any thread).
    void ReportCheckErrors(const std::vector<std::string>& errors);
    /// Keeps `error` among the result errors unless it is there already.
    void AddResultError(const std::string& error);
    /// The distinct errors kept by AddResultError, in the order they came.
    const std::vector<std::string>& ResultErrors() const { return m_preSolutionErrors; }
    /// Whether section `iSec` differs from its state at the last solve (true when either the
    /// project or that state lacks it). Waits for a running analysis batch.
    bool IsSectionChangedSinceSolve(int iSec);
    /// Recomputes the task's two-dimensional interaction slices; nothing is sent. Waits for a
    /// running analysis batch.
    void CalculateTaskInteractionSlices(int iSec, int iTask);
    /// The progress of one task: nothing for indices out of range, "clearProgressStatus" for a
    /// task without results, otherwise "setProgressStatus".
    void SendAnalysisProgress(int iSec, int iTask);
    /// The progress of every task of section `iSec`, in index order.
    void SendAnalysisProgress(int iSec);
    /// The progress of every task of every section, in index order.
    void SendAnalysisProgress();
    /// Adds "iSec", "iTask", "iCase", then "ULS" when the task computes strength results and
    /// "SLS" when it computes serviceability results, with those options.
    void BuildCaseDetailsJson(rapidjson::Value& object, int iSec, int iTask, int iCase,
                              rapidjson::Document::AllocatorType& allocator,
                              const Kavro::Data::Pellix9::UlsOutputOptions& ulsOptions,
                              const Kavro::Data::Pellix9::SlsOutputOptions& slsOptions);
    /// Adds "ULS" (when `task` computes strength results) and "SLS" (when it computes
    /// serviceability results) of one compiled case to `object`.
    static void AddCaseReportDetails(rapidjson::Value& object,
                                     const Kavro::Data::Pellix9::AnalysisTask& task,
                                     const std::pair<Kavro::Data::Pellix9::CaseULSDetails,
                                                     Kavro::Data::Pellix9::CaseSLSDetails>& details,
                                     rapidjson::Document::AllocatorType& allocator);

    // Background case analysis.
    /// Checks the task and tells the page whether it is valid; a valid task that holds results
    /// gets the valid ones of `cases` queued for the analysis thread (the others leave the
    /// queue). With `preloadFollowUp`, every later task of the section preloaded from one of the
    /// queued cases is analysed again (AnalyseTask with solve) (UI thread).
    void QueueCasesForAnalysis(int iSec, int iTask, std::vector<int> cases, bool preloadFollowUp);
    /// One analysis pass over the cases `cases` of the task `taskGuid`: waits while an edit
    /// pauses the analysis, checks the task, computes the cases and sends them to the page with
    /// the task's progress. A task gone from the queue ends the pass quietly; any
    /// std::exception ends it with an error snackbar naming the task (analysis thread).
    void AnalyseCaseBatch(const std::string& taskGuid, const std::vector<int>& cases);
    /// Whether the analysis thread is to go on (any thread).
    bool IsAnalysisRunning() const { return m_run.load(); }
    /// Takes one batch from the queue and analyses it; false when the queue was empty
    /// (analysis thread).
    bool AnalyseQueuedCases();
    /// Waits until `timeout` has passed, cases were queued since the last look at the queue, or
    /// the analysis thread is to stop (any thread). Whether the wait ended before its timeout.
    bool WaitForAnalysisWork(std::chrono::milliseconds timeout);
    /// The number of hardware threads the batch size follows; 0 (the default) for this
    /// machine's (any thread).
    void SetAnalysisHardwareThreads(unsigned count) { m_hardwareThreads.store(count); }

    // Materials and units for the page (UI thread).
    /// "setMaterialsfromPellix" {"materials"}, then `SendCodeStrings`.
    void SendMaterials();
    /// "setUsedMaterialsfromPellix" {"usedMaterials"}.
    void SendUsedMaterials();
    /// "setCodeStrings": the design code's product-standard titles per material kind.
    void SendCodeStrings();
    /// "setMaterialGrade" for grade `index` of `type`, then the used materials and
    /// "clearSectionResults" for each section that uses the grade. Nothing at all for a
    /// negative index or one past the end of the grade list.
    void SendMaterialGrade(Kavro::MatType type, int index);
    /// "clearSectionResults" {"iSec"}.
    void SendClearSectionResults(int iSec);
    /// "setIsNewToMaterial" {"material", "iGrade", "isNew": true}.
    void SendIsNewToMaterial(const std::pair<Kavro::MatType, int>& grade);
    /// The text {"material", "iGrade"} that tells the page a grade was deleted.
    static std::wstring BuildDeletedGradeJson(const std::pair<Kavro::MatType, int>& grade);
    /// "setUnitsWithPrecisions" {"units", "preset", "precisisons"}: the project's units, the
    /// preset name and a copy of `precisions`.
    void SendUnitsWithPrecisions(const std::string& preset, const rapidjson::Value& precisions);
    /// Replaces the project by a new one made from the user's stored design code and units and
    /// sends "setSpecification" and "setUnitsWithPrecisions"; false, with the default project
    /// made and nothing sent, when no design code the data library offers is stored.
    bool NewProjectFromPreferences();

    // Sections and results for the page (UI thread).
    /// "setSections" with every section, grades named.
    void SendSections();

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
    // The page-message dispatcher. Each row of its table handles the messages of one or more
    // names; the handler gets the name and the parsed payload (an empty document for the rows
    // that read none).

    /// How a row ends.
    enum class RowEnd
    {
        /// The finishing step follows: "setLoading" {status false}.
        Finish,
        /// Nothing follows. Also the answer of rows after which the window may be gone: the
        /// dispatcher then touches nothing of it.
        NoFinish
    };
    using RowHandler = RowEnd (CMainWindow::*)(const std::wstring& name,
                                               rapidjson::Document& payload);
    struct PageRow;
    /// The rows in the order their names are tested.
    static const std::vector<PageRow>& PageRows();
    /// Finds, parses and runs the row of one message.
    RowEnd DispatchPageMessage(const std::wstring& name, const std::wstring& jsonText);
    /// Logs an exception that left a row and tells the user. Never throws.
    void ReportFailedMessage(const std::wstring& name, const std::string& what) noexcept;
    /// The facade of the running application. Throws std::runtime_error when there is none.
    Kavro::PellixApp& Facade() const;

    // Rows, in table order. Those without a body of their own yet end with the finishing step.
    RowEnd HandleGetProgramInfo(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleGetRecentFiles(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSaveHideWhatsNewPreference(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleGetMaterials(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleGetUsedMaterials(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleGetSectionCatalogue(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleLoadUnitPreferences(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleNew(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandlePrint(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleOpen(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSave(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleCopyTaskData(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSaveCodePreference(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSaveUnitPreferences(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandlePrintReport(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleMatCurvePoints(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSetTitles(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSetUnits(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSetCodes(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSetGrade(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleResetGrade(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleAddComponent(const std::wstring& name, rapidjson::Document& payload);
    /// "_setSection" {"iSec", "definition": the section with its "components" and "tasks"}.
    /// The page sends a task either as it has it (numbered by the components the section held)
    /// or renumbered for the components it sends; the one rule both meet: a task sent back
    /// with the per-component data the project holds for it is carried over by identity, each
    /// switch, creep coefficient and prestrain with its component; any other task is in the
    /// order of the components sent and is taken as sent. A component is known by its name,
    /// material, grade and profile; then by a name that one held and one sent component carry
    /// (edited); then by material, grade and profile (renamed); then by a shared name (edited
    /// copies). Copies the message cannot tell apart pair in order. A component known by none
    /// of these is new: included in every task, without creep coefficient or prestrain
    /// (`CPellixData::setSection`).
    RowEnd HandleSetSection(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleDeleteSection(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleAddTask(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleUpdateTask(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleUpdateTask2dOptions(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleTask2dChartActivated(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleUpdateTaskMoreCharts(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleDeleteTask(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleCopyText(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandlePreSolutionChecks(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleGetResultMesh(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleSendCaseDefinitions(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleGetCaseDetails(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleCreateCsv(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleGetCaseReportData(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleUpdateCreepCurves(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleOpenHyperlink(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleExitWithoutSaving(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleDeleteGrade(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleGetClipboardData(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleImportDxfSection(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleFetchTaskAnalysisProgressStatus(const std::wstring& name,
                                                 rapidjson::Document& payload);
    RowEnd HandleLogAnalysisTabSelectEvent(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleLogResultsViewEvent(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleLogResultsManipulateEvent(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleLogResultsExportEvent(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleAddMaterial(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleLogAddMaterialEvent(const std::wstring& name, rapidjson::Document& payload);
    RowEnd HandleLogUpdateMaterialEvent(const std::wstring& name, rapidjson::Document& payload);

    /// The save sequence of the messages whose names begin with "save".
    RowEnd SaveSequence(const std::wstring& name, const rapidjson::Value& payload);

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
    std::atomic<unsigned> m_hardwareThreads{0};
    std::thread m_analysisThread;

    /// The catalogue text once it has been taken from the task.
    std::optional<std::wstring> m_sectionCatalogueText;
    /// Wakes the idle analysis thread when cases are queued or it is to stop.
    std::mutex m_idleMutex;
    std::condition_variable m_idleWake;
    /// Cases were queued since the analysis thread last looked at the queue (m_idleMutex).
    bool m_workQueued = false;
};

/// The body of the main window's analysis thread. `cell` is a heap cell holding the window;
/// the thread frees it. Answers 0.
unsigned CaseAnalysisThreadProc(void* cell);

namespace Pellix
{
/// For tests: the next `count` starts of an analysis thread fail as when the system has no
/// resources for another thread. 0 ends the injection.
void InjectAnalysisThreadStartFailures(int count);

/// The points of the analysis thread's work that tests can watch.
enum class AnalysisStep
{
    /// The queue was empty; the thread is about to wait for work.
    Idle,
    /// A batch was taken from the queue; its pass has not begun.
    BatchTaken,
    /// A pass found the analysis paused and is about to wait for the pause to end.
    Paused,
    /// A pass holds the section-and-task lock, is not paused and is about to check the task.
    Checking,
    /// A pass ended, whatever its outcome, and let go of its locks.
    PassEnded,
    /// The idle wait ran to its end with no cases queued and no stop asked for.
    IdleWaitExpired
};
/// For tests: `observer` is called on the analysis thread at every step, one call at a time
/// (null: nobody). Replacing it waits for a call under way to return.
void ObserveAnalysisSteps(std::function<void(AnalysisStep)> observer);
/// For tests: how long the idle analysis thread waits before it looks at the queue again, from
/// its next wait on (CMainWindow::kIdleAnalysisWait until a test sets another).
void SetAnalysisIdleWait(std::chrono::milliseconds wait);

/// The facade calls of the window that tests can make fail.
enum class FacadeCall
{
    /// The solve of AnalyseTask.
    SolveTask,
    /// The case results of an analysis pass.
    GetCaseResults
};
/// For tests: the next `call` throws std::runtime_error(`what`) instead of running; an empty
/// `what` ends the injection.
void InjectFacadeFailure(FacadeCall call, const std::string& what);

namespace detail
{
/// Throws, once, the failure injected for `call`; nothing when none is.
void ThrowInjectedFailure(FacadeCall call);
} // namespace detail
} // namespace Pellix
