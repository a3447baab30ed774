#include "logic/PellixApp.h"

#include "VmData/CConcCode.h"
#include "VmData/CSecComp.h"
#include "VmData/ModelData.h"
#include "VmUtil/Json.h"
#include "logic/ConvertByUnit.h"
#include "logic/MaterialCurveImporter.h"
#include "model/CPositionRebar.h"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace Kavro
{

using Data::CPellixData;
using Data::Pellix9::AnalysisTask;
using Data::Pellix9::PellixSection;

double ConvertByUnit(const Data::CUnit& units, Dimension quantity, const double& value)
{
    return value * units.Conversion(quantity);
}

void PellixApp::ReplaceDocument(const CPellixData& document)
{
    const AnalysisCasePauser pause;
    // The queue is part of the document, and a worker takes its batches under this lock alone.
    const std::unique_lock queueLock(CPellixData::m_cases_queue_mutex);
    m_data = document;
}

void PellixApp::New()
{
    ReplaceDocument(CPellixData());
}

void PellixApp::New(const KavroString<wchar_t>& codeName, const Data::CUnit& units)
{
    ReplaceDocument(CPellixData(codeName, units));
}

void PellixApp::SetUserDefinedGradesToSections(CPellixData& data)
{
    data.SetUserDefinedGradesToSections();
}

void PellixApp::setTitles(const rapidjson::Value& value)
{
    m_data.SetTitle(CTitles(value));
}

void PellixApp::setUnits(const rapidjson::Value& value)
{
    m_data.SetUnits(CPellixData::UnitsFromJson(value));
}

void PellixApp::setCodes(const rapidjson::Value& value)
{
    m_data.SetCodes(value);
}

int PellixApp::setGrade(const rapidjson::Value& value)
{
    const int kept = m_data.EditGrade(value);
    const auto grade = value.IsObject() ? value.FindMember("iGrade") : value.MemberEnd();
    const bool moved = kept >= 0 && grade != value.MemberEnd() && grade->value.IsNumber() &&
                       grade->value.GetDouble() != kept;
    // The bars are made again from the descriptions, which now name the user grade.
    if (moved)
        for (Data::Pellix9::PellixSection& section : m_data.Sections())
            generateRebar(section);
    return kept;
}

void PellixApp::resetGrade(MatType type, int index)
{
    m_data.ResetGrade(type, index);
}

bool PellixApp::setExplicitCurve(MatType type, int index, Data::LoadState state,
                                 Data::LoadSign sign, std::string& text, std::string& err)
{
    MaterialCurveImporter importer(m_data, type, index, state, sign, err);
    return importer.ImportPointsFromText(text);
}

bool PellixApp::importExplicitCurve(MatType type, int index, Data::LoadState state,
                                    Data::LoadSign sign, const std::filesystem::path& path,
                                    std::string& err)
{
    MaterialCurveImporter importer(m_data, type, index, state, sign, err);
    return importer.ImportPointsFromFile(path);
}

// Sections ---------------------------------------------------------------------------------------

PellixSection& PellixApp::AddSection(Data::CSection section)
{
    AnalysisCasePauser pause;
    return m_data.AddSection(std::move(section));
}

void PellixApp::setSection(int index, const rapidjson::Value& value)
{
    AnalysisCasePauser pause;
    // A section whose bars cannot be placed is refused whole: the sections stay as they were.
    std::vector<PellixSection> before = m_data.Sections();
    try
    {
        m_data.setSection(index, value);
        generateRebar(m_data.getSection(index));
        if (const std::vector<std::string> beyond =
                m_data.PrestressBeyondLaws(m_data.getSection(index));
            !beyond.empty())
            throw std::runtime_error(beyond.front());
    }
    catch (...)
    {
        m_data.Sections() = std::move(before);
        throw;
    }
}

PellixSection PellixApp::section(rapidjson::Value& value)
{
    PellixSection built = m_data.section(value);
    generateRebar(built);
    return built;
}

void PellixApp::deleteSection(int index)
{
    AnalysisCasePauser pause;
    m_data.DeleteSection(index);
    m_data.RequeueLastAnalysedCases(index);
}

rapidjson::Value PellixApp::sectionProperties(int index,
                                              rapidjson::Document::AllocatorType& allocator)
{
    return m_data.getSection(index).propertiesToJson(allocator);
}

rapidjson::Value PellixApp::SectionLinksToJson(int index,
                                               rapidjson::Document::AllocatorType& allocator)
{
    const Data::CUnit units = m_data.Units();
    // A reply made after the edit's pause has ended: it builds its own helper rather than
    // rebuild the document's, which the analysis pass may be reading.
    const Util::CRebarHelper rebarHelper = m_data.MakeRebarHelper();
    return m_data.getSection(index).LinksToJson(allocator, units, rebarHelper);
}

double PellixApp::rebarPercentage(int index)
{
    return m_data.getSection(index).m_section.RebarPercentage();
}

void PellixApp::generateRebar(PellixSection& target)
{
    GenerateRebarIn(m_data, target);
}

void PellixApp::GenerateRebarIn(Data::CPellixData& data, PellixSection& target)
{
    const Data::CUnit units = data.Units();
    const Data::Design::CConcCode code(static_cast<int>(data.CodePointer()->CodeID()), -1);
    // Helpers of its own: a copy of a section is laid out without any pause, and the document's
    // helpers are the paused edits' alone.
    const Pellix::CPositionRebar positioner(data.MakeRebarHelper(), data.MakeBarHelper(), code,
                                            units);
    positioner.GenerateRebar(target.m_section);
}

namespace
{
/// A bar input rebuilt from its own information, in millimetres, its grade written as the
/// current lists name it. An input that is not valid gives no information and is kept as
/// written. A bar size named in a size table the current code does not have ("#5" after a US
/// code) is written as its diameter, which every code reads.
Data::CBarInput RebuiltFromInfo(const Data::CBarInput& input, const Util::CRebarHelper& rebarHelper,
                                const Util::CBarHelper& barHelper)
{
    Data::CBarInput source = input;
    std::vector<Data::BarLayer> layers = source.Layers();
    for (Data::BarLayer& layer : layers)
        if (!layer.sizeText.empty() && std::isnan(barHelper.FindBarSize(layer.sizeText.c_str())))
            layer.sizeText.clear();
    source.SetLayers(std::move(layers));
    Data::CUnit millimetres;
    millimetres.SetUnitString(DIM_SECTION, L"mm");
    const std::vector<std::wstring> parts = source.DescriptionFromInfo(millimetres, rebarHelper);
    if (parts.size() < 3)
        return input;
    Data::CBarInput rebuilt(parts[0] + L" " + parts[1] + L" " + parts[2], rebarHelper, barHelper,
                            0.0);
    rebuilt.SetPreStress(input.PreStress());
    return rebuilt;
}
} // namespace

void PellixApp::updateSections(bool updateGrades, std::wstring unitText)
{
    // A profile without a unit is in millimetres whatever the project's units, so after a change
    // of units it is the millimetre that such a profile is given: the unit text (the section
    // unit before the change) would rescale it by that unit's ratio to the millimetre.
    if (!unitText.empty())
        unitText = Data::CSecGeom::kProfileDefaultUnit;
    const Util::CRebarHelper rebarHelper = m_data.MakeRebarHelper();
    const Util::CBarHelper barHelper = m_data.MakeBarHelper();
    for (PellixSection& each : m_data.Sections())
    {
        // A description that names its unit already keeps its text and its geometry. Once one
        // changes, the section is laid out again as the project reader lays it out: every
        // component from its description, placed in the section, and the bars placed anew from
        // their descriptions. Moving the placed bars along with the new outline instead shifts
        // them by the outline's centroid (by its round-off for a symmetric profile), and the
        // next save writes other coordinates than the save after opening would. Bars placed by
        // hand keep their section coordinates, as the reader reads them over the placed
        // outlines.
        bool redescribed = false;
        if (!unitText.empty())
            for (const Data::CSecComp& component : each.m_section.Components())
                if (!component.UserDesc().empty() &&
                    component.DescriptionWithUnitAppended(unitText, false) != component.UserDesc())
                    redescribed = true;
        std::vector<std::vector<Data::CBar>> placed;
        if (redescribed)
            for (const Data::CSecComp& component : each.m_section.Components())
                placed.push_back(component.ConcreteExist() ? component.Concrete().Bars()
                                                           : std::vector<Data::CBar>());
        for (Data::CSecComp& component : each.m_section.Components())
        {
            if (redescribed && !component.UserDesc().empty())
                component.SetFromDesc(component.DescriptionWithUnitAppended(unitText, false), true);
            if (!component.ConcreteExist())
                continue;
            Data::Reinforcement reinforcement = component.Concrete().GetReinforcement();
            for (Data::CBarInput& input : reinforcement.BarInputs())
            {
                input.SetUpdateGrade(updateGrades);
                if (updateGrades)
                    input = RebuiltFromInfo(input, rebarHelper, barHelper);
            }
            component.Concrete().SetReinforcement(reinforcement);
        }
        // After a change of code the bars are placed anew from the rebuilt inputs, as opening
        // the project places them: the placed bars would otherwise keep the former code's
        // grades until the next edit or the next opening.
        if (updateGrades && !redescribed)
            GenerateRebarIn(m_data, each);
        if (redescribed)
        {
            each.m_section.ComputeCompoundGeometry();
            std::vector<Data::CSecComp>& components = each.m_section.Components();
            for (std::size_t c = 0; c < components.size() && c < placed.size(); ++c)
                if (components[c].ConcreteExist())
                    components[c].Concrete().SetBars(placed[c]);
            GenerateRebarIn(m_data, each);
        }
    }
}

// Tasks and cases --------------------------------------------------------------------------------

void PellixApp::addTask(int iSec, const AnalysisTask& task)
{
    AnalysisCasePauser pause;
    m_data.getSection(iSec).AddTask(task);
}

void PellixApp::addTask(int iSec)
{
    AnalysisCasePauser pause;
    m_data.getSection(iSec).AddTask();
}

void PellixApp::updateTask(int iSec, int iTask, const AnalysisTask& task)
{
    PellixSection& target = m_data.getSection(iSec);
    if (iTask >= static_cast<int>(target.Tasks().size()))
        return;
    AnalysisCasePauser pause;
    target.UpdateTask(iTask, task);
}

void PellixApp::deleteTask(int iSec, int iTask)
{
    if (iTask >= static_cast<int>(m_data.getSection(iSec).Tasks().size()))
        return;
    // Clearing the queue pauses by itself; the pause is not recursive, so it comes first.
    m_data.ClearTaskCasesFromAnalysisQueue(iSec, iTask, true);
    AnalysisCasePauser pause;
    m_data.getSection(iSec).DeleteTask(iTask);
    m_data.RequeueLastAnalysedCases(iSec, iTask);
}

void PellixApp::setCaseInput(int iSec, int iTask, int iCase, Vec3<double> input)
{
    // Growth past the end is what the page relies on; an index before the start is a caller's
    // fault that would otherwise write outside the lists.
    if (iSec < 0 || iTask < 0 || iCase < 0)
        throw std::out_of_range("Section, task and case indices must not be negative");
    while (m_data.NumSections() < iSec + 1)
        m_data.AddSection();
    AnalysisTask& task = m_data.getSection(iSec).Task(iTask);
    while (static_cast<int>(task.m_cases.size()) < iCase + 1)
        task.addCase();
    task.m_cases[static_cast<std::size_t>(iCase)].m_input = input;
}

bool PellixApp::IsTaskReferenced(int iSec, int iTask)
{
    const std::vector<AnalysisTask>& tasks = m_data.getSection(iSec).Tasks();
    for (std::size_t later = static_cast<std::size_t>(iTask) + 1; later < tasks.size(); ++later)
    {
        const AnalysisTask& task = tasks[later];
        if (task.m_has_preload && task.m_preload.taskRef == iTask + 1)
            return true;
    }
    return false;
}

bool PellixApp::AreTasksEqual(const AnalysisTask& a, const AnalysisTask& b,
                              bool ignoreOutputOptions)
{
    const auto text = [ignoreOutputOptions](const AnalysisTask& task)
    {
        rapidjson::Document document;
        document.SetObject();
        document.AddMember("taskData",
                           task.toJson(document.GetAllocator(), true, ignoreOutputOptions, 0),
                           document.GetAllocator());
        return Util::JSONUtility::GetJsonString(document);
    };
    return text(a) == text(b);
}

} // namespace Kavro
