// Result view messages: the checks before solving, the request that starts or reuses a task's
// solution, interaction curves in a plane, the moment-curvature and moment-stiffness charts,
// one case's details, the case report, the CSV export and the print-report size check.
//
// Every index the page sends is checked against the project before it is used: a bad one ends
// the message with an error for the user and the finishing step.

#include "app/MainWindow.h"

#include "VmData/VmSentry.h"
#include "VmUtil/Json.h"
#include "VmUtil/PathText.h"
#include "VmUtil/StringConv.h"
#include "app/PagePayload.h"
#include "app/ShellHelpers.h"
#include "logic/CsvBuilder.h"
#include "model/AnalysisTask.h"
#include "model/LoadCurveToJson.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "solver/CKappaEIChart.h"
#include "usage/PellixLogger.h"
#include "win32/Services.h"

#include <filesystem>
#include <numbers>
#include <system_error>

using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::LoadCurveToJson;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ResultSurface;
using Kavro::Data::Pellix9::ResultVolume;
using Pellix::BadPageMember;
using Pellix::FindMember;
using Pellix::IndexMember;

namespace
{

using Pellix::Breadcrumb;
using Pellix::TaskReply;
using Pellix::Text;

const wchar_t* const kCsvFilter = L"CSV (Comma delimited) (*.csv)|*.csv||";
const wchar_t* const kCsvExtension = L"csv";
/// Asks the user to pick a name when the project has no file of its own yet.
const wchar_t* const kPickCsvFile = L"*.csv";

/// Report options from 50 on select the serviceability half of a key that both halves share.
constexpr int kFirstServiceabilityOptionId = 50;

/// Above this many lines the print preview takes minutes.
constexpr int kLongReportLines = 5000;
/// Above this many lines the print preview is not attempted.
constexpr int kHugeReportLines = 20000;

/// A section and one of its tasks, both named by the page and both checked.
struct TaskRef
{
    int iSec;
    int iTask;
};

int SectionIndex(const CPellixData& data, const rapidjson::Value& payload)
{
    return IndexMember(payload, "iSec", static_cast<std::size_t>(data.NumSections()));
}

int TaskIndex(const CPellixData& data, int iSec, const rapidjson::Value& payload, const char* key)
{
    return IndexMember(payload, key, data.getSection(iSec).Tasks().size());
}

TaskRef TaskOf(const CPellixData& data, const rapidjson::Value& payload)
{
    const int iSec = SectionIndex(data, payload);
    return {iSec, TaskIndex(data, iSec, payload, "iTask")};
}

const AnalysisTask& TaskAt(const CPellixData& data, const TaskRef& ref)
{
    return data.getSection(ref.iSec).Tasks()[static_cast<std::size_t>(ref.iTask)];
}

std::size_t CaseCount(const CPellixData& data, const TaskRef& ref)
{
    return TaskAt(data, ref).m_cases.size();
}

const rapidjson::Value& ArrayMember(const rapidjson::Value& payload, const char* key)
{
    const rapidjson::Value& member = Pellix::AnyMember(payload, key);
    if (!member.IsArray())
        throw BadPageMember(std::string("The page's message has no list as \"") + key + "\".");
    return member;
}

/// The case indices of "casesArray", in order, each a case of the task.
std::vector<int> CaseIndices(const rapidjson::Value& payload, std::size_t caseCount)
{
    std::vector<int> cases;
    for (const rapidjson::Value& entry : ArrayMember(payload, "casesArray").GetArray())
    {
        if (!entry.IsInt())
            throw BadPageMember("The page's message has an entry of \"casesArray\" that is not "
                                "a case index.");
        const int iCase = entry.GetInt();
        if (iCase < 0 || static_cast<std::size_t>(iCase) >= caseCount)
            throw BadPageMember("The page's message has the case index " + std::to_string(iCase) +
                                " in \"casesArray\", which names nothing (" +
                                std::to_string(caseCount) + " to choose from).");
        cases.push_back(iCase);
    }
    return cases;
}

/// The cases that have an input, in order.
std::vector<int> CasesWithInput(const CPellixData& data, const TaskRef& ref,
                                const std::vector<int>& cases)
{
    std::vector<int> kept;
    for (const int iCase : cases)
        if (!data.IsCaseInputEmpty(ref.iSec, ref.iTask, iCase))
            kept.push_back(iCase);
    return kept;
}

/// The task form of the checks; failing, the user is told what to fix.
bool TaskChecksPassed(CMainWindow& window, Kavro::PellixApp& facade, const TaskRef& ref)
{
    std::vector<std::string> errors;
    if (facade.preSolutionChecksPassed(errors, ref.iSec, ref.iTask))
        return true;
    window.ReportCheckErrors(errors);
    return false;
}

bool HoldsStrengthResults(const AnalysisTask& task)
{
    return task.m_result && task.m_result->m_uls;
}

/// The report's output selections: everything but the stress and strain at points, which the
/// stress-strain options of the export switch on for their half.
Kavro::Data::Pellix9::OutputOptions ReportOutputOptions(const rapidjson::Value& exportOptions)
{
    Kavro::Data::Pellix9::OutputOptions options(true);
    options.uls.pointResults = false;
    options.sls.pointResults = false;
    for (const rapidjson::Value& option : exportOptions.GetArray())
    {
        const rapidjson::Value* name = FindMember(option, "varName");
        const rapidjson::Value* id = FindMember(option, "id");
        if (name == nullptr || !name->IsString() || id == nullptr || !id->IsInt())
            continue;
        const std::string key(name->GetString(), name->GetStringLength());
        if (key != "stressStrainProfile" && key != "stressStrainRebar")
            continue;
        if (id->GetInt() < kFirstServiceabilityOptionId)
            options.uls.pointResults = true;
        else
            options.sls.pointResults = true;
    }
    return options;
}

/// The project's file with the extension "csv"; a pick when the project has no file.
std::wstring DefaultCsvPath(const std::filesystem::path& projectFile)
{
    if (projectFile.empty() || projectFile.filename().empty())
        return kPickCsvFile;
    std::filesystem::path csv = projectFile;
    csv.replace_extension(Kavro::PathFromWide(kCsvExtension));
    return Kavro::WideFromPath(csv);
}

/// Writes the builder's lines to `target` through a file beside it, so that a write that fails
/// half-way leaves neither a cut file nor a damaged earlier one.
void SaveCsv(const Kavro::Pellix::CsvBuilder& builder, const std::filesystem::path& target)
{
    const std::filesystem::path partial =
        target.parent_path() / ("." + target.filename().native() + ".part");
    try
    {
        builder.SaveFile(partial);
    }
    catch (...)
    {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
    std::error_code renamed;
    std::filesystem::rename(partial, target, renamed);
    if (renamed)
    {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error(
            "Failed to create the csv file: The file might be in use or access denied.");
    }
}

} // namespace

CMainWindow::RowEnd CMainWindow::HandlePrintReport(const std::wstring& /*name*/,
                                                   rapidjson::Document& payload)
{
    const int lines = Pellix::IntMember(payload, "dataLength");
    if (lines > kHugeReportLines)
    {
        ShowSnackbar("Unable to generate print preview for huge data. Please try to copy & paste "
                     "the data or export to CSV",
                     2);
        return RowEnd::NoFinish;
    }
    if (lines > kLongReportLines)
        ShowSnackbar("Report data contains more than 5000 lines. It may take a few minutes to "
                     "generate the print preview.",
                     2);
    else
        ShowSnackbar("Generating print preview...", 2);
    rapidjson::Document reply(rapidjson::kObjectType);
    reply.AddMember("isPrint", true, reply.GetAllocator());
    m_browser.ExecuteJavaScript("generatePrintPreview", Text(reply), true);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleUpdateTask2dOptions(const std::wstring& /*name*/,
                                                           rapidjson::Document& payload)
{
    Breadcrumb("SectionResults.InteractionDiagram");
    Kavro::PellixApp& facade = Facade();
    const CPellixData& data = *facade.pData();
    const TaskRef ref = TaskOf(data, payload);
    const rapidjson::Value& options = Pellix::ObjectMember(payload, "options");
    const bool alongAngle = Pellix::StringMember(options, "type") == "NM";
    const double angle =
        alongAngle ? Pellix::NumberMember(options, "momentAngle") * std::numbers::pi / 180.0 : 0.0;
    const double axial = alongAngle ? 0.0 : Pellix::NumberMember(options, "axial");

    if (!TaskChecksPassed(*this, facade, ref))
        return RowEnd::Finish;
    const PellixSection& section = data.getSection(ref.iSec);
    const AnalysisTask& task = TaskAt(data, ref);
    if (!HoldsStrengthResults(task))
    {
        ReportMissingResults(ref.iTask);
        return RowEnd::NoFinish;
    }

    const auto [point, normal] = alongAngle ? ResultVolume::AxialMomentInteractionPlane(angle)
                                            : ResultVolume::MomentMomentInteractionPlane(axial);
    const LoadCurveToJson curves(data.Units());
    rapidjson::Document reply = TaskReply(ref.iSec, ref.iTask);
    auto& allocator = reply.GetAllocator();
    {
        // The task's slices and results are what a running analysis pass reads.
        const AnalysisCasePauser pause;
        const Kavro::Data::Pellix9::ResultMesh& uls = *task.m_result->m_uls;
        reply.AddMember(
            "capacity",
            curves(uls.m_volume.IntersectionCurves(point, normal), allocator, alongAngle, angle),
            allocator);
        const auto cases =
            alongAngle ? task.CasePointsForMomentAngle(angle) : task.CasePointsForAxialForce(axial);
        reply.AddMember("cases", curves.GetAnalysisCasesCurve(cases, alongAngle, angle, allocator),
                        allocator);

        if (!task.m_has_preload)
        {
            // The cracking curves are the uncracked serviceability mesh's, for the codes whose
            // crack checks start from it; they are given once.
            const ResultSurface* cracking = nullptr;
            const auto& code = data.concreteCode();
            const auto& uncracked = task.m_result->m_slsUncracked;
            if (uncracked && section.hasConcreteComponent(ref.iTask) &&
                (code.IsEurocode() || code.IsCSA_S6() || code.IsIRC112()))
                if (const auto found = uncracked->m_surfaces.find(ResultSurface::CRACKING);
                    found != uncracked->m_surfaces.end())
                    cracking = &found->second;

            for (const auto& [type, surface] : uls.m_surfaces)
            {
                if (type == ResultSurface::CRACKING && cracking != nullptr)
                    continue;
                const std::string key = Kavro::to_string(ResultSurface::TypeName(type));
                reply.AddMember(
                    rapidjson::Value(key.c_str(), allocator),
                    curves(surface.IntersectionCurves(point, normal), allocator, alongAngle, angle),
                    allocator);
            }
            if (cracking != nullptr)
                reply.AddMember("CRACKING",
                                curves(cracking->IntersectionCurves(point, normal), allocator,
                                       alongAngle, angle),
                                allocator);
        }
    }
    m_browser.ExecuteJavaScript("setTaskInteractionCurves", Text(reply), true);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleTask2dChartActivated(const std::wstring& /*name*/,
                                                            rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    const TaskRef ref = TaskOf(*facade.pData(), payload);
    if (!TaskChecksPassed(*this, facade, ref))
        return RowEnd::Finish;
    if (!HoldsStrengthResults(TaskAt(*facade.pData(), ref)))
    {
        ReportMissingResults(ref.iTask);
        return RowEnd::NoFinish;
    }
    CalculateTaskInteractionSlices(ref.iSec, ref.iTask);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleUpdateTaskMoreCharts(const std::wstring& /*name*/,
                                                            rapidjson::Document& payload)
{
    Breadcrumb("SectionResults.MoreCharts");
    Kavro::PellixApp& facade = Facade();
    const CPellixData& data = *facade.pData();
    const TaskRef ref = TaskOf(data, payload);
    const rapidjson::Value& options = Pellix::ObjectMember(payload, "options");
    const double axial = Pellix::NumberMember(options, "axial");
    const double momentAngle = Pellix::NumberMember(options, "momentAngle");

    if (!TaskChecksPassed(*this, facade, ref))
        return RowEnd::Finish;
    const AnalysisTask& task = TaskAt(data, ref);
    if (!HoldsStrengthResults(task) || !task.HasSLSUncrackedResult())
    {
        ReportMissingResults(ref.iTask);
        return RowEnd::NoFinish;
    }

    rapidjson::Document reply = TaskReply(ref.iSec, ref.iTask);
    auto& allocator = reply.GetAllocator();
    {
        // The chart reads the section and the task's results, as a running analysis pass does.
        const AnalysisCasePauser pause;
        const Kavro::CKappaEIChart chart(data, data.getSection(ref.iSec), ref.iTask, momentAngle,
                                         axial);
        reply.AddMember("MomentStiffness",
                        chart.GetChartPointToJson(allocator, Kavro::MomentStiffness, data.Units()),
                        allocator);
        reply.AddMember("MomentCurvature",
                        chart.GetChartPointToJson(allocator, Kavro::MomentCurvature, data.Units()),
                        allocator);
    }
    reply.AddMember("AxialForce", axial, allocator);
    reply.AddMember("MomentAngle", momentAngle, allocator);
    m_browser.ExecuteJavaScript("setTaskMoreCurves", Text(reply), true);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandlePreSolutionChecks(const std::wstring& /*name*/,
                                                         rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    const int iSec = SectionIndex(*facade.pData(), payload);
    std::vector<std::string> errors;
    const bool passed = facade.preSolutionChecksPassed(errors, iSec);

    rapidjson::Document reply(rapidjson::kObjectType);
    reply.AddMember("iSec", iSec, reply.GetAllocator());
    reply.AddMember("checksPassed", passed, reply.GetAllocator());
    if (!passed)
        ReportCheckErrors(errors);
    m_browser.ExecuteJavaScript("setSectionChecksStatus", Text(reply), true);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetResultMesh(const std::wstring& /*name*/,
                                                     rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    const TaskRef ref = TaskOf(*facade.pData(), payload);
    // A series of requests begins with the first task: earlier errors are not this series'.
    if (ref.iTask == 0)
        m_preSolutionErrors.clear();

    std::vector<std::string> errors;
    const bool passed = facade.preSolutionChecksPassed(errors, ref.iSec, ref.iTask);
    SendTaskValidity(ref.iSec, ref.iTask, passed);
    if (!passed)
    {
        for (const std::string& error : errors)
            AddResultError(error);
        ReportCheckErrors(m_preSolutionErrors);
        ResetTaskResults(ref.iSec, ref.iTask);
        return RowEnd::Finish;
    }
    if (IsSectionChangedSinceSolve(ref.iSec) || !TaskAt(*facade.pData(), ref).m_result)
        AnalyseTask(ref.iSec, ref.iTask, true, false);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetCaseDetails(const std::wstring& /*name*/,
                                                      rapidjson::Document& payload)
{
    Breadcrumb("SectionResults.CaseDetails");
    Kavro::PellixApp& facade = Facade();
    const CPellixData& data = *facade.pData();
    const TaskRef ref = TaskOf(data, payload);
    const int iCase = IndexMember(payload, "iCase", CaseCount(data, ref));
    // Not used here: the page's own number, handed back as it came.
    const bool preloaded = FindMember(payload, "iPreloadedTask") != nullptr;
    const int iPreloadedTask = preloaded ? Pellix::IntMember(payload, "iPreloadedTask") : 0;

    if (!TaskChecksPassed(*this, facade, ref))
        return RowEnd::Finish;
    if (!TaskAt(data, ref).m_result)
    {
        ReportMissingResults(ref.iTask);
        return RowEnd::NoFinish;
    }
    Kavro::Data::PellixLogger::LogResultsViewEvent("CaseDetails", &data, ref.iSec, ref.iTask);

    rapidjson::Document reply(rapidjson::kObjectType);
    auto& allocator = reply.GetAllocator();
    rapidjson::Value details(rapidjson::kObjectType);
    {
        // The details are worked out from the task's results, as a running analysis pass does.
        const AnalysisCasePauser pause;
        BuildCaseDetailsJson(details, ref.iSec, ref.iTask, iCase, allocator,
                             Kavro::Data::Pellix9::UlsOutputOptions(true),
                             Kavro::Data::Pellix9::SlsOutputOptions(true));
    }
    reply.AddMember("caseDetails", details, allocator);
    if (preloaded)
        reply.AddMember("iPreloadedTask", iPreloadedTask, allocator);
    m_browser.ExecuteJavaScript("setCaseDetails", Text(reply), true);
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleCreateCsv(const std::wstring& /*name*/,
                                                 rapidjson::Document& payload)
{
    Breadcrumb("SectionResults.CaseDetails");
    Kavro::PellixApp& facade = Facade();
    const CPellixData& data = *facade.pData();
    const TaskRef ref = TaskOf(data, payload);
    const rapidjson::Value& exportOptions = ArrayMember(payload, "exportOptions");
    const std::vector<int> requested = CaseIndices(payload, CaseCount(data, ref));

    try
    {
        const Kavro::Pellix::CsvBuilder::CsvOptions options =
            Kavro::Pellix::CsvBuilder::GetCsvOptions(exportOptions);
        const std::vector<int> cases = CasesWithInput(data, ref, requested);

        SetLoading(true, "Generating...");
        Kavro::Pellix::CsvBuilder builder(facade);
        {
            // The builder works the cases out from the task's results, as a running analysis
            // pass does.
            const AnalysisCasePauser pause;
            builder.BuildCaseDetails(ref.iSec, ref.iTask, cases, options);
        }
        SetLoading(false, std::string());

        std::wstring path = DefaultCsvPath(data.FilePath());
        if (ShowFileDialog(false, kCsvExtension, kCsvFilter, path))
        {
            const std::filesystem::path file = Kavro::PathFromWide(path);
            SaveCsv(builder, file);
            SetLoading(true, "Opening csv file...");
            // Only the file just written is opened, by its absolute path and without a shell.
            Kavro::Win32::OpenWrittenFile(std::filesystem::absolute(file));
            SetLoading(false, std::string());
        }
    }
    catch (const std::exception& error)
    {
        ShowSnackbar(error.what(), 1);
    }
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetCaseReportData(const std::wstring& /*name*/,
                                                         rapidjson::Document& payload)
{
    Kavro::PellixApp& facade = Facade();
    CPellixData& data = *facade.pData();
    const TaskRef ref = TaskOf(data, payload);
    const rapidjson::Value& exportOptions = ArrayMember(payload, "exportOptions");
    const std::vector<int> requested = CaseIndices(payload, CaseCount(data, ref));
    const bool preview = FindMember(payload, "isReportPreview") != nullptr &&
                         Pellix::BoolMember(payload, "isReportPreview");

    if (preview)
        SetLoading(true, "Generating...");
    const Kavro::Data::Pellix9::OutputOptions options = ReportOutputOptions(exportOptions);
    if (!TaskChecksPassed(*this, facade, ref))
        return RowEnd::Finish;
    const AnalysisTask& task = TaskAt(data, ref);
    if (!task.m_result)
    {
        ReportMissingResults(ref.iTask);
        // The preview turned the busy indicator on: it must not be left on.
        return preview ? RowEnd::Finish : RowEnd::NoFinish;
    }
    const std::vector<int> cases = CasesWithInput(data, ref, requested);

    std::vector<Kavro::PellixApp::CaseSlot> results;
    std::string error;
    bool compiled = false;
    {
        // The cases are worked out from the task's results, as a running analysis pass does.
        const AnalysisCasePauser pause;
        compiled = facade.CompileCaseResults(ref.iSec, ref.iTask, cases, error, results, options);
    }

    rapidjson::Document reply(rapidjson::kObjectType);
    auto& allocator = reply.GetAllocator();
    rapidjson::Value entries(rapidjson::kArrayType);
    for (const Kavro::PellixApp::CaseSlot& result : results)
    {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("iSec", ref.iSec, allocator);
        entry.AddMember("iTask", ref.iTask, allocator);
        entry.AddMember("iCase", result.first, allocator);
        AddCaseReportDetails(entry, task, result.second, allocator);
        entries.PushBack(entry, allocator);
    }
    reply.AddMember("caseDetailsArray", entries, allocator);
    m_browser.ExecuteJavaScript("setCaseReport", Text(reply), true);
    // The report holds the cases that could be worked out; the user is told which are missing.
    if (!compiled)
        ShowSnackbar(error.empty() ? std::string("Unable to get results for every case") : error,
                     1);
    return RowEnd::Finish;
}
