// Result operations of the window: solving a task and publishing its geometry, clearing
// results, the error messages of result requests, progress, and the JSON of one case's details.

#include "app/MainWindow.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "app/PagePayload.h"
#include "app/ShellHelpers.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "usage/PellixLogger.h"

#include <rapidjson/document.h>

using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ResultSurface;

namespace
{

using Pellix::TaskReply;
using Pellix::Text;

// Both indices count from 0. The section is tested first because its tasks may be asked for only
// once iSec is known to be in range.
bool IsTaskOf(const CPellixData& data, int iSec, int iTask)
{
    return iSec >= 0 && iSec < data.NumSections() && iTask >= 0 &&
           iTask < static_cast<int>(data.getSection(iSec).Tasks().size());
}

} // namespace

// Checks a task, solves it if `solve` is set, and queues its cases for analysis. A solve clears
// the old results, runs with the case analysis paused, and is then published to the page. Without
// `solve` the cases are queued only against results that are already there. A std::exception on
// the way ends in a snackbar and the task's results are cleared, so the caller gets no failure
// back.
void CMainWindow::AnalyseTask(int iSec, int iTask, bool solve, bool inputTypeChanged)
{
    try
    {
        Kavro::PellixApp& facade = Facade();
        CPellixData& data = *facade.pData();

        // A preload is taken from the results of its reference task: one not yet solved (as
        // every task is after opening a file) is solved first, with its own checks and replies.
        if (solve && IsTaskOf(data, iSec, iTask))
        {
            const AnalysisTask& task = data.getSection(iSec).Task(iTask);
            // taskRef counts from 1: 2 means the task at index 1, and 0 gives -1, which the test
            // below rejects. Only an earlier task is accepted, so the recursion moves towards
            // index 0 and ends.
            const int reference = task.m_preload.taskRef - 1;
            if (task.m_has_preload && reference >= 0 && reference < iTask &&
                !data.getSection(iSec).Task(reference).m_result)
                AnalyseTask(iSec, reference, true, false);
        }

        std::vector<std::string> errors;
        // An invalid section index goes to the check that takes no task; otherwise `solve` decides
        // which of the two task checks runs.
        const bool valid = !facade.isValidSectionIndex(iSec)
                               ? facade.preSolutionChecksPassed(errors, iSec)
                           : solve ? facade.solveChecksPassed(errors, iSec, iTask)
                                   : facade.preSolutionChecksPassed(errors, iSec, iTask);
        SendTaskValidity(iSec, iTask, valid);
        if (!valid)
        {
            ReportCheckErrors(errors);
            // The checks can fail because the indices themselves are wrong, while the clean-up
            // below needs a task that exists.
            if (!IsTaskOf(data, iSec, iTask))
                return;
            // Stands before the pause and not inside it, because the reset pauses by itself.
            ResetTaskResults(iSec, iTask);
            {
                // The analysis thread reads the tasks while it runs.
                const AnalysisCasePauser pause;
                // Emptied before SendTaskPreloadInfo, so that the page gets the preload without
                // the old prestrains.
                data.getSection(iSec).Task(iTask).m_preload.componentPrestrains.clear();
            }
            SendTaskPreloadInfo(iSec, iTask);
            return;
        }

        if (solve)
        {
            Kavro::Data::PellixLogger::LogAnalysisEvent(&data, iSec, iTask);
            SetLoading(true, "Analysing Task " + std::to_string(iTask + 1) + "...");
            // Outside the pause below: the clear pauses by itself, and pauses do not nest.
            ResetTaskResults(iSec, iTask);
            data.PrioritisePreLoadCaseToAnalyse(iSec, iTask);
            {
                const AnalysisCasePauser pause;
                // An exception here or in the solve ends the pause as the block is left, and the
                // catch below deals with both in the same way.
                Pellix::detail::ThrowInjectedFailure(Pellix::FacadeCall::SolveTask);
                facade.SolveTask(data.getSection(iSec), iTask);
                // A copy of its own, so that later grade edits of the project show as changes.
                m_analysedSnapshot = CPellixData(data);
            }
            SendSolverSection(iSec, iTask);
            // Throws if the solve left no strength results; the cases are then not queued and the
            // catch below reports the task.
            SendTaskInteractionMesh(iSec, iTask);
            SendTaskPreloadInfo(iSec, iTask);
        }

        const AnalysisTask& task = data.getSection(iSec).Task(iTask);
        const std::vector<int> cases = task.GetTaskCasesIndices();
        // A task without results has nothing to analyse its cases against: they are queued
        // once it is solved.
        if (!cases.empty() && (solve || task.m_result))
            QueueCasesForAnalysis(iSec, iTask, cases, solve || inputTypeChanged);
    }
    catch (const std::exception& error)
    {
        // The text of the exception picks the message: a volume that could not be generated is put
        // down to the input, anything else is shown with its own text. Task numbers shown to the
        // user count from 1.
        const std::string what = error.what();
        const std::string number = std::to_string(iTask + 1);
        if (what.find("Result volume could not be generated") != std::string::npos)
            ShowSnackbar(
                "Unable to analyse task " + number + ", please re-check the input parameters.", 1);
        else
            ShowSnackbar("Unknown exception thrown from task " + number + " : " + what, 1);
        // Drops what a broken-off solve may have left, so that a later call does not take the task
        // for a solved one.
        Facade().pData()->ClearTaskResults(iSec, iTask);
    }
}

// Clears the results in the data first and then brings the page into line: results, case outputs
// and progress. Indices that name no task do nothing, so callers need not test them. It must not
// be called while an AnalysisCasePauser is alive, since the clear pauses by itself.
void CMainWindow::ResetTaskResults(int iSec, int iTask)
{
    CPellixData& data = *Facade().pData();
    if (!IsTaskOf(data, iSec, iTask))
        return;
    data.ClearTaskResults(iSec, iTask);
    SendClearTaskResults(iSec, iTask);
    SendCaseInputsAsOutput(iSec, iTask);
    ClearProgressStatus(iSec, iTask);

    // Results computed on top of this task's are stale as well.
    const std::vector<AnalysisTask>& tasks = data.getSection(iSec).Tasks();
    for (int later = iTask + 1; later < static_cast<int>(tasks.size()); ++later)
    {
        const AnalysisTask& task = tasks[static_cast<std::size_t>(later)];
        // taskRef counts from 1, so a reset of index 0 reaches the later tasks with taskRef 1 and,
        // through the recursion, those preloaded from them in turn. Only higher indices are
        // visited, so the recursion ends.
        if (task.m_has_preload && task.m_preload.taskRef == iTask + 1)
            ResetTaskResults(iSec, later);
    }
}

// A preloaded task can be reset more than once: if index 1 is preloaded from index 0, the reset of
// 0 already covers it and the loop then comes to it again. The repeat finds the results already
// cleared.
void CMainWindow::ResetAllTaskResults()
{
    const CPellixData& data = *Facade().pData();
    for (int iSec = 0; iSec < data.NumSections(); ++iSec)
        for (int iTask = 0; iTask < static_cast<int>(data.getSection(iSec).Tasks().size()); ++iTask)
            ResetTaskResults(iSec, iTask);
}

// Sends the strength volume and its axial range, and for a task without preload the surfaces as
// well. It throws for a task that has no strength results, so it belongs after a successful solve.
void CMainWindow::SendTaskInteractionMesh(int iSec, int iTask)
{
    const CPellixData& data = *Facade().pData();
    const PellixSection& section = data.getSection(iSec);
    const AnalysisTask& task = section.Tasks().at(static_cast<std::size_t>(iTask));
    if (!task.m_result || !task.m_result->m_uls)
        throw std::runtime_error("Task " + std::to_string(iTask + 1) +
                                 " holds no strength results to show.");
    const Kavro::Data::Pellix9::ResultMesh& uls = *task.m_result->m_uls;

    rapidjson::Document reply = TaskReply(iSec, iTask);
    auto& allocator = reply.GetAllocator();
    reply.AddMember("solutionULS", uls.m_volume.Json(allocator), allocator);
    // The pair comes as maximum first, then minimum; exchanging the two names would exchange
    // minAxial and maxAxial on the page.
    const auto [maximum, minimum] = uls.m_volume.GetOutputRange();
    reply.AddMember("minAxial", minimum.x, allocator);
    reply.AddMember("maxAxial", maximum.x, allocator);

    if (!task.m_has_preload)
    {
        // The cracking surface shown is the uncracked serviceability mesh's, for the codes
        // whose crack checks start from it; it is given once.
        const ResultSurface* cracking = nullptr;
        const auto& code = data.concreteCode();
        const auto& uncracked = task.m_result->m_slsUncracked;
        // If one of these conditions fails, `cracking` stays null and the loop below sends the
        // strength mesh's own cracking surface, if it has one.
        if (uncracked && section.hasConcreteComponent(iTask) &&
            (code.IsEurocode() || code.IsCSA_S6() || code.IsIRC112()))
            if (const auto found = uncracked->m_surfaces.find(ResultSurface::CRACKING);
                found != uncracked->m_surfaces.end())
                cracking = &found->second;

        for (const auto& [type, surface] : uls.m_surfaces)
        {
            // AddMember does not look for an existing name, so without this skip the reply could
            // carry the cracking surface twice.
            if (type == ResultSurface::CRACKING && cracking != nullptr)
                continue;
            const std::string key = Kavro::to_string(ResultSurface::TypeName(type)) + "_SURFACE";
            // `key` lives for one round only, so the name has to be copied with the allocator and
            // not referenced.
            reply.AddMember(rapidjson::Value(key.c_str(), allocator), surface.ToJson(allocator),
                            allocator);
        }
        if (cracking != nullptr)
            reply.AddMember("CRACKING_SURFACE", cracking->ToJson(allocator), allocator);
    }
    m_browser.ExecuteJavaScript("setTaskInteractionMesh", Text(reply), true);
}

void CMainWindow::SendSolverSection(int iSec, int iTask)
{
    const CPellixData& data = *Facade().pData();
    const PellixSection solverSection = data.SolverSection(iSec, iTask);

    rapidjson::Document reply(rapidjson::kObjectType);
    auto& allocator = reply.GetAllocator();
    reply.AddMember("solverSection",
                    solverSection.toJson(allocator, data.SectionJsonUnits(), data.MakeRebarHelper(),
                                         false, false),
                    allocator);
    reply.AddMember("iSec", iSec, allocator);
    reply.AddMember("iTask", iTask, allocator);
    m_browser.ExecuteJavaScript("setSolverSection", Text(reply), true);
}

// A task without preload sends nothing. The indices must be valid: `at` throws for a task that
// does not exist.
void CMainWindow::SendTaskPreloadInfo(int iSec, int iTask)
{
    const CPellixData& data = *Facade().pData();
    const AnalysisTask& task = data.getSection(iSec).Tasks().at(static_cast<std::size_t>(iTask));
    if (!task.m_has_preload)
        return;
    rapidjson::Document reply = TaskReply(iSec, iTask);
    reply.AddMember("taskPreload", task.m_preload.toJson(reply.GetAllocator()),
                    reply.GetAllocator());
    m_browser.ExecuteJavaScript("setTaskPreloadInfo", Text(reply), true);
}

void CMainWindow::SendClearTaskResults(int iSec, int iTask)
{
    m_browser.ExecuteJavaScript("clearTaskResults", Text(TaskReply(iSec, iTask)), true);
}

void CMainWindow::SendCaseInputsAsOutput(int iSec, int iTask)
{
    m_browser.ExecuteJavaScript("setCaseOutput",
                                Facade().pData()->SetCaseInputsOnly(iSec, iTask, {}), true);
}

void CMainWindow::ReportMissingResults(int iTask)
{
    ShowSnackbar("Unable to fetch data because task " + std::to_string(iTask + 1) +
                     " does not contain results.",
                 1);
}

void CMainWindow::ReportCheckErrors(const std::vector<std::string>& errors)
{
    // An empty list shows nothing; otherwise the errors share one snackbar, one to a line.
    if (errors.empty())
        return;
    std::string text = errors.size() == 1
                           ? "Please fix following error before viewing the results : "
                           : "Please fix following errors before viewing the results : ";
    for (const std::string& error : errors)
        text += "\n" + error;
    ShowSnackbar(text, 1);
}

// Keeps the list free of duplicates and in order of first arrival, so an error raised by several
// requests appears once.
void CMainWindow::AddResultError(const std::string& error)
{
    if (std::find(m_preSolutionErrors.begin(), m_preSolutionErrors.end(), error) ==
        m_preSolutionErrors.end())
        m_preSolutionErrors.push_back(error);
}

// Compares the section with the project copy that AnalyseTask takes at a solve. There is one copy
// for the whole project, so a change is measured from the latest solve, whichever task that was
// for.
bool CMainWindow::IsSectionChangedSinceSolve(int iSec)
{
    CPellixData& data = *Facade().pData();
    // The comparison writes the project's rebar helper, which a running batch reads.
    const AnalysisCasePauser pause;
    return data.IsSectionDataChanged(iSec, m_analysedSnapshot);
}

// Pauses by itself, so it must not be called while another pause is held.
void CMainWindow::CalculateTaskInteractionSlices(int iSec, int iTask)
{
    CPellixData& data = *Facade().pData();
    // The slices are written into the task, which a running batch copies.
    const AnalysisCasePauser pause;
    data.getSection(iSec).Task(iTask).Caclulate2DInteractionSlices();
}

// Cases are queued only for a solved task, so one without results has no progress to report and
// its status is cleared. Indices that name no task are ignored.
void CMainWindow::SendAnalysisProgress(int iSec, int iTask)
{
    const CPellixData& data = *Facade().pData();
    if (!IsTaskOf(data, iSec, iTask))
        return;
    const AnalysisTask& task = data.getSection(iSec).Tasks()[static_cast<std::size_t>(iTask)];
    if (!task.m_result)
        ClearProgressStatus(iSec, iTask);
    else
        SendProgressStatus(task.GUID());
}

void CMainWindow::SendAnalysisProgress(int iSec)
{
    const CPellixData& data = *Facade().pData();
    // The index can come straight from the page's message, so one out of range is passed over.
    if (iSec < 0 || iSec >= data.NumSections())
        return;
    for (int iTask = 0; iTask < static_cast<int>(data.getSection(iSec).Tasks().size()); ++iTask)
        SendAnalysisProgress(iSec, iTask);
}

void CMainWindow::SendAnalysisProgress()
{
    for (int iSec = 0; iSec < Facade().pData()->NumSections(); ++iSec)
        SendAnalysisProgress(iSec);
}

// Works the details out on the spot, whereas AddCaseReportDetails writes ready-made ones under the
// same "ULS" and "SLS" names. A limit state the task does not compute gets no member, so a reader
// has to test for it.
void CMainWindow::BuildCaseDetailsJson(rapidjson::Value& object, int iSec, int iTask, int iCase,
                                       rapidjson::Document::AllocatorType& allocator,
                                       const Kavro::Data::Pellix9::UlsOutputOptions& ulsOptions,
                                       const Kavro::Data::Pellix9::SlsOutputOptions& slsOptions)
{
    Kavro::PellixApp& facade = Facade();
    const AnalysisTask& task =
        facade.pData()->getSection(iSec).Tasks().at(static_cast<std::size_t>(iTask));
    object.AddMember("iSec", iSec, allocator);
    object.AddMember("iTask", iTask, allocator);
    object.AddMember("iCase", iCase, allocator);
    if (task.ComputesULS())
        object.AddMember(
            "ULS", facade.CaseULSDetails(iSec, iTask, iCase, ulsOptions, true).toJson(allocator),
            allocator);
    if (task.ComputesSLS())
        object.AddMember(
            "SLS", facade.CaseSLSDetails(iSec, iTask, iCase, slsOptions, true).toJson(allocator),
            allocator);
}

// Both halves of the pair are always passed in; the one the task does not compute is ignored. No
// indices are added here.
void CMainWindow::AddCaseReportDetails(
    rapidjson::Value& object, const AnalysisTask& task,
    const std::pair<Kavro::Data::Pellix9::CaseULSDetails, Kavro::Data::Pellix9::CaseSLSDetails>&
        details,
    rapidjson::Document::AllocatorType& allocator)
{
    if (task.ComputesULS())
        object.AddMember("ULS", details.first.toJson(allocator), allocator);
    if (task.ComputesSLS())
        object.AddMember("SLS", details.second.toJson(allocator), allocator);
}

// The members present choose the scope: iSec and iTask report one task, iSec alone reports its
// section, and anything else reports the whole project. An iTask without iSec is therefore
// ignored.
CMainWindow::RowEnd CMainWindow::HandleFetchTaskAnalysisProgressStatus(const std::wstring& /*name*/,
                                                                       rapidjson::Document& payload)
{
    const bool hasSection = Pellix::FindMember(payload, "iSec") != nullptr;
    const bool hasTask = Pellix::FindMember(payload, "iTask") != nullptr;
    if (hasSection && hasTask)
        SendAnalysisProgress(Pellix::IntMember(payload, "iSec"),
                             Pellix::IntMember(payload, "iTask"));
    else if (hasSection)
        SendAnalysisProgress(Pellix::IntMember(payload, "iSec"));
    else
        SendAnalysisProgress();
    return RowEnd::Finish;
}
