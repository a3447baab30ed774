// Background case analysis: the thread that takes batches of queued cases, the pass that
// computes one batch and sends it to the page, and the queueing of a task's cases.

#include "app/MainWindow.h"

#include "VmUtil/Json.h"
#include "app/PellixUI.h"
#include "win32/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <shared_mutex>

using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisTask;

namespace
{

std::mutex g_observerMutex;
std::function<void(Pellix::AnalysisStep)> g_observer;

std::atomic<std::chrono::milliseconds::rep> g_idleWait{CMainWindow::kIdleAnalysisWait.count()};

std::mutex g_failureMutex;
std::string g_solveFailure;
std::string g_caseResultsFailure;

void Notify(Pellix::AnalysisStep step)
{
    // Held through the call, so that a replaced observer is never called afterwards.
    const std::lock_guard lock(g_observerMutex);
    if (g_observer)
        g_observer(step);
}

} // namespace

/// Throws the failure injected for `call`, once.
void Pellix::detail::ThrowInjectedFailure(FacadeCall call)
{
    std::string what;
    {
        const std::lock_guard lock(g_failureMutex);
        std::string& injected =
            call == Pellix::FacadeCall::SolveTask ? g_solveFailure : g_caseResultsFailure;
        what.swap(injected);
    }
    if (!what.empty())
        throw std::runtime_error(what);
}

namespace
{

/// "Unknown exception thrown from task N : what", or without the task when it is not known.
std::string PassFailureText(int iTask, const std::string& what)
{
    if (iTask < 0)
        return "Unknown exception thrown while analysing queued cases : " + what;
    return "Unknown exception thrown from task " + std::to_string(iTask + 1) + " : " + what;
}

} // namespace

namespace Pellix
{

void ObserveAnalysisSteps(std::function<void(AnalysisStep)> observer)
{
    const std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

void SetAnalysisIdleWait(std::chrono::milliseconds wait)
{
    g_idleWait.store(wait.count());
}

void InjectFacadeFailure(FacadeCall call, const std::string& what)
{
    const std::lock_guard lock(g_failureMutex);
    (call == FacadeCall::SolveTask ? g_solveFailure : g_caseResultsFailure) = what;
}

} // namespace Pellix

unsigned CaseAnalysisThreadProc(void* cell)
{
    const std::unique_ptr<CMainWindow*> owned(static_cast<CMainWindow**>(cell));
    CMainWindow& window = **owned;
    while (window.IsAnalysisRunning())
    {
        if (!window.AnalyseQueuedCases() &&
            !window.WaitForAnalysisWork(std::chrono::milliseconds(g_idleWait.load())))
            Notify(Pellix::AnalysisStep::IdleWaitExpired);
    }
    return 0;
}

bool CMainWindow::WaitForAnalysisWork(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_idleMutex);
    return m_idleWake.wait_for(lock, timeout, [this] { return m_workQueued || !m_run.load(); });
}

bool CMainWindow::AnalyseQueuedCases()
{
    {
        // Cases queued from here on wake the next wait at once.
        const std::lock_guard lock(m_idleMutex);
        m_workQueued = false;
    }
    std::pair<std::string, std::vector<int>> batch;
    try
    {
        CPellixData& data = *Facade().pData();
        bool empty = true;
        {
            const std::shared_lock lock(CPellixData::m_cases_queue_mutex);
            empty = data.m_cases_queue.empty();
        }
        if (empty)
        {
            Notify(Pellix::AnalysisStep::Idle);
            return false;
        }
        const unsigned threads = m_hardwareThreads.load();
        batch = data.PopulateSubCasesIndices(
            threads == 0 ? CPellixData::LogicalThreadCountForCaseAnalysis()
                         : CPellixData::BatchSizeForHardwareThreads(threads));
    }
    catch (const std::exception& error)
    {
        // Without a project there is nothing to analyse: the thread waits as when idle.
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Error,
                          std::string("The analysis queue could not be read: ") + error.what());
        return false;
    }
    // The queue emptied meanwhile, or an entry emptied earlier was let go: no pass.
    if (batch.first.empty() || batch.second.empty())
        return true;
    Notify(Pellix::AnalysisStep::BatchTaken);
    AnalyseCaseBatch(batch.first, batch.second);
    return true;
}

void CMainWindow::AnalyseCaseBatch(const std::string& taskGuid, const std::vector<int>& cases)
{
    int iTask = -1;
    try
    {
        Kavro::PellixApp& facade = Facade();
        CPellixData& data = *facade.pData();

        // Held for the whole pass: an edit that pauses the analysis waits for it to end.
        std::shared_lock pass(CPellixData::m_section_task_mutex);
        if (!CPellixData::m_continue_case_analysis.load())
        {
            Notify(Pellix::AnalysisStep::Paused);
            CPellixData::m_case_analysis_condition.wait(
                pass, [] { return CPellixData::m_continue_case_analysis.load(); });
        }
        Notify(Pellix::AnalysisStep::Checking);

        bool queued = false;
        {
            const std::shared_lock lock(CPellixData::m_cases_queue_mutex);
            queued = data.m_cases_queue.find(taskGuid) != data.m_cases_queue.end();
        }
        // A task deleted, or its queue emptied, since the batch was taken: nothing to tell.
        if (!queued || !data.DoesTaskGuidExist(taskGuid))
        {
            pass.unlock();
            Notify(Pellix::AnalysisStep::PassEnded);
            return;
        }
        const auto [iSec, taskIndex] = data.SectionTaskReference(taskGuid);
        iTask = taskIndex;

        std::vector<std::string> errors;
        const bool valid = facade.preSolutionChecksPassed(errors, iSec, iTask);
        SendTaskValidity(iSec, iTask, valid);
        const AnalysisTask& task = data.getSection(iSec).Tasks()[static_cast<std::size_t>(iTask)];
        if (!valid)
            ReportCheckErrors(errors);
        else if (!task.m_result)
            ReportMissingResults(iTask);
        else
        {
            rapidjson::Document results(rapidjson::kObjectType);
            std::string error;
            Pellix::detail::ThrowInjectedFailure(Pellix::FacadeCall::GetCaseResults);
            if (!facade.GetCaseResults(iSec, iTask, cases, results, error, false))
                ShowSnackbar(error, 1);
            else
            {
                SendProgressStatus(taskGuid);
                m_browser.ExecuteJavaScript("setCaseOutput",
                                            Kavro::Util::JSONUtility::GetJsonString(results), true);
                const std::unique_lock lock(CPellixData::m_cases_queue_mutex);
                data.m_last_analysed_cases = {taskGuid, cases};
            }
        }
    }
    catch (const std::exception& error)
    {
        // The thread goes on serving the queue; these cases are dropped as after failed checks.
        const std::string text = PassFailureText(iTask, error.what());
        Kavro::Win32::Log(Kavro::Win32::LogLevel::Error, text);
        try
        {
            ShowSnackbar(text, 1);
        }
        catch (const std::exception&)
        {
            Kavro::Win32::Log(Kavro::Win32::LogLevel::Error, "The failure could not be shown.");
        }
    }
    Notify(Pellix::AnalysisStep::PassEnded);
}

void CMainWindow::QueueCasesForAnalysis(int iSec, int iTask, std::vector<int> cases,
                                        bool preloadFollowUp)
{
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();

    std::vector<std::string> errors;
    const bool valid = facade.isValidSectionIndex(iSec)
                           ? facade.preSolutionChecksPassed(errors, iSec, iTask)
                           : facade.preSolutionChecksPassed(errors, iSec);
    SendTaskValidity(iSec, iTask, valid);
    if (!valid)
    {
        ReportCheckErrors(errors);
        return;
    }
    const AnalysisTask& task = data.getSection(iSec).Task(iTask);
    if (!task.m_result)
    {
        ReportMissingResults(iTask);
        return;
    }

    const auto [validCases, invalidCases] = task.FilterValidCases(cases);
    data.RemoveCasesFromAnalysisQueue(iSec, iTask, invalidCases);
    data.QueueCasesToAnalyse(iSec, iTask, validCases);
    {
        const std::lock_guard lock(m_idleMutex);
        m_workQueued = true;
    }
    m_idleWake.notify_all();

    if (!preloadFollowUp)
        return;
    // A later task whose preload case was just queued is solved again with that case's input.
    for (int later = iTask + 1; later < static_cast<int>(data.getSection(iSec).Tasks().size());
         ++later)
    {
        const AnalysisTask& dependent =
            data.getSection(iSec).Tasks()[static_cast<std::size_t>(later)];
        if (!dependent.m_has_preload || dependent.m_preload.taskRef != iTask + 1)
            continue;
        const int preloadCase = dependent.m_preload.caseRef - 1;
        if (std::find(validCases.begin(), validCases.end(), preloadCase) != validCases.end())
            AnalyseTask(iSec, later, true, false);
    }
}
