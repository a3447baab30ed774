/*
 * Keeps the ordered analysis tasks of one section definition, answers questions that need both,
 * and writes the two together as JSON. Tasks name each other by position, counted from 1 in
 * preload references but from 0 in index parameters, so deleting a task renumbers the references
 * and the preload query adds 1 before comparing. Writing starts from the definition's own JSON and
 * appends tasks, extents and per-component properties. The RapidJSON values built here take memory
 * from the caller's allocator and must not outlive it.
 */
#include "model/PellixSection.h"

#include "VmUtil/Json.h"
#include "VmUtil/MatType.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace Kavro::Data::Pellix9
{
namespace
{
using Util::JSONUtility::JsonNumber;

/// Creep coefficients closer than this count as equal.
constexpr double kCreepTolerance = 1e-6;

// The section plane is y-z, but a Vec2 names its parts x and y: the point (0.15, 0.3) becomes
// {"y": 0.15, "z": 0.3}. Bar positions and the centroid shift alike.
rapidjson::Value PointJson(const Vec2<double>& point, rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("y", JsonNumber(point.x), allocator);
    object.AddMember("z", JsonNumber(point.y), allocator);
    return object;
}

rapidjson::Value LinksOfComponent(const CSecComp& component,
                                  rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value links(rapidjson::kArrayType);
    for (const auto& link : component.Links())
    {
        rapidjson::Value object(rapidjson::kObjectType);
        object.AddMember("grade", link.grade, allocator);
        object.AddMember("diameter", JsonNumber(link.diameter), allocator);
        object.AddMember("path", Utf8ToRJ(link.path, allocator), allocator);
        // RapidJSON's PushBack and AddMember take over the value handed to them and leave the
        // source null, so an object must be complete before it is added.
        links.PushBack(object, allocator);
    }
    return links;
}

/// Bars with a position that is not a number or without a positive diameter are left out.
rapidjson::Value BarsOfComponent(const std::vector<CBar>& bars,
                                 rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value array(rapidjson::kArrayType);
    for (const auto& bar : bars)
    {
        const Vec2<double>& position = bar.Position();
        // One NaN coordinate makes the whole sum NaN, so a single test covers both; an infinite
        // one passes and is left to JsonNumber. The negated comparison also catches a NaN
        // diameter, which `<= 0.0` would let through.
        if (std::isnan(std::sqrt(position.x * position.x + position.y * position.y)) ||
            !(bar.Diameter() > 0.0))
            continue;
        rapidjson::Value object(rapidjson::kObjectType);
        object.AddMember("groupId", bar.groupId(), allocator);
        object.AddMember("grade", bar.Grade(), allocator);
        object.AddMember("diameter", JsonNumber(bar.Diameter()), allocator);
        object.AddMember("y", JsonNumber(position.x), allocator);
        object.AddMember("z", JsonNumber(position.y), allocator);
        array.PushBack(object, allocator);
    }
    return array;
}
} // namespace

PellixSection::PellixSection() : m_section(KavroString<wchar_t>()) {}

PellixSection::PellixSection(const CSection& section) : m_section(section) {}

// Delegating to the default constructor first means that a value that is not an object leaves a
// complete, empty section. A definition without a "tasks" array is accepted too, with no tasks.
PellixSection::PellixSection(const rapidjson::Value& json, const CUnit& units) : PellixSection()
{
    if (!json.IsObject())
        return;
    m_section = CSection(json, units);
    const auto tasks = json.FindMember("tasks");
    if (tasks == json.MemberEnd() || !tasks->value.IsArray())
        return;
    for (const auto& element : tasks->value.GetArray())
    {
        // Other elements are passed over, so task positions count only the objects: an object, a
        // number and an object give tasks 0 and 1.
        if (element.IsObject())
            m_tasks.emplace_back(element);
    }
}

PellixSection::PellixSection(PellixSection&& other) noexcept
    : m_section(std::move(other.m_section)), m_tasks(std::move(other.m_tasks))
{
    // The standard promises only a valid but unspecified state for a moved-from object; clearing
    // makes the empty task list certain.
    other.m_tasks.clear();
}

PellixSection& PellixSection::operator=(PellixSection&& other) noexcept
{
    // Without this test a self-move would reach the `clear` below and empty the section's own
    // tasks.
    if (this == &other)
        return *this;
    m_section = std::move(other.m_section);
    m_tasks = std::move(other.m_tasks);
    other.m_tasks.clear();
    return *this;
}

bool PellixSection::IsTaskIndex(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_tasks.size();
}

AnalysisTask& PellixSection::AddTask()
{
    return AddTask(AnalysisTask());
}

AnalysisTask& PellixSection::AddTask(const AnalysisTask& task)
{
    // `task` may be an element of this same list, as push_back copies it correctly even when the
    // vector reallocates. It must not be read afterwards, since the reference may then dangle.
    m_tasks.push_back(task);
    m_tasks.back().RefreshGUID();
    return m_tasks.back();
}

void PellixSection::UpdateTask(int index, const AnalysisTask& task)
{
    if (!IsTaskIndex(index))
        throw std::runtime_error("Cannot update a non-existant task");
    // Assigned field by field because copying the whole object would also replace the stored GUID
    // and results. A new input field of the task has to be added to this list, or edits to it are
    // lost here.
    AnalysisTask& stored = m_tasks[static_cast<std::size_t>(index)];
    stored.m_action = task.m_action;
    stored.m_state = task.m_state;
    stored.m_has_preload = task.m_has_preload;
    stored.m_preload = task.m_preload;
    stored.m_preload_incl_curv = task.m_preload_incl_curv;
    stored.m_constraint = task.m_constraint;
    stored.m_output_options = task.m_output_options;
    stored.m_code_options = task.m_code_options;
    stored.m_cases = task.m_cases;
    stored.m_creep_coefficients = task.m_creep_coefficients;
    stored.m_component_active_states = task.m_component_active_states;
    stored.m_load_term = task.m_load_term;
    stored.m_user_notes = task.m_user_notes;
}

void PellixSection::DeleteTask(int index)
{
    if (!IsTaskIndex(index))
        throw std::runtime_error("Cannot delete a non-existant task");
    // Preload references name tasks by position (from 1): the later tasks move up one place, so
    // the references to them follow; a reference to the deleted task would name another one.
    const int deleted = index + 1;
    // The scan finishes before anything is changed, so a refusal needs no undoing. Only active
    // preloads block the deletion, and the task's reference to itself is ignored.
    for (std::size_t other = 0; other < m_tasks.size(); ++other)
        if (static_cast<int>(other) != index && m_tasks[other].m_has_preload &&
            m_tasks[other].m_preload.taskRef == deleted)
            throw std::runtime_error("Cannot delete the task " + std::to_string(deleted) +
                                     " as it is referenced in another task(s).");
    m_tasks.erase(m_tasks.begin() + index);
    for (AnalysisTask& task : m_tasks)
    {
        // Deleting index 1 gives `deleted` = 2: a reference to 3 becomes 2 and a reference to 1
        // stays. Switched-off preloads are renumbered as well, so they still name the same task if
        // switched on later.
        int& reference = task.m_preload.taskRef;
        if (reference > deleted)
            --reference;
        else if (reference == deleted) // a preload switched off: it no longer names a task
            reference = -1;
    }
}

AnalysisTask& PellixSection::Task(int index)
{
    if (!IsTaskIndex(index))
        throw std::runtime_error("The task does not exist");
    return m_tasks[static_cast<std::size_t>(index)];
}

void PellixSection::ClearTasks()
{
    m_tasks.clear();
}

int PellixSection::TotalValidCasesCount() const
{
    int total = 0;
    for (const auto& task : m_tasks)
        total += task.ValidCasesCount();
    return total;
}

// Results are stored as they come, with no test for NaN or infinity; SectionProperties::toJson
// deals with those when writing. The component index is not checked here.
SectionProperties PellixSection::ComponentProperties(int componentIndex) const
{
    constexpr double kOffset = 0.0;
    const int i = componentIndex;
    SectionProperties properties;
    properties.area = m_section.A(kOffset, i);
    properties.iyy = m_section.Iyy(kOffset, i);
    properties.izz = m_section.Izz(kOffset, i);
    properties.iyz = m_section.Iyz(kOffset, i);
    properties.iuu = m_section.Iuu(kOffset, i);
    properties.ivv = m_section.Ivv(kOffset, i);
    properties.angle = m_section.Angle(kOffset, i);
    properties.ky = m_section.Kyy(kOffset, i);
    properties.kz = m_section.Kzz(kOffset, i);
    properties.j = m_section.J(kOffset, i);
    properties.zy = m_section.Zyy(kOffset, i, false);
    properties.zz = m_section.Zzz(kOffset, i, false);
    properties.zpy = m_section.Zpy(kOffset, i);
    properties.zpz = m_section.Zpz(kOffset, i);
    const Vec2<double> centroid = m_section.GeometricCentroid(kOffset, i);
    properties.cy = centroid.x;
    properties.cz = centroid.y;
    properties.ry = m_section.Ry(kOffset, i, false);
    properties.rz = m_section.Rz(kOffset, i, false);
    properties.surfaceArea = m_section.SurfAreaPerL(kOffset, i);
    return properties;
}

bool PellixSection::hasConcreteComponent(int taskIndex) const
{
    const AnalysisTask& task = m_tasks[static_cast<std::size_t>(taskIndex)];
    for (int i = 0; i < m_section.NumComponent(); ++i)
    {
        if (task.IncludesComponent(i) && m_section.Component(i).MaterialType() == MAT_CONCRETE)
            return true;
    }
    return false;
}

bool PellixSection::IsCaseUsedForComponentPreload(const int& taskIndex, const int& caseIndex) const
{
    // Only tasks after `taskIndex` are scanned, so the last task gives false. Case 2 of task 0 is
    // in use when a later task has an active preload with taskRef 1 and caseRef 3.
    for (std::size_t later = static_cast<std::size_t>(taskIndex) + 1; later < m_tasks.size();
         ++later)
    {
        const AnalysisTask& task = m_tasks[later];
        if (task.m_has_preload && task.m_preload.taskRef == taskIndex + 1 &&
            task.m_preload.caseRef == caseIndex + 1)
            return true;
    }
    return false;
}

bool PellixSection::IsCommonActiveComponentFound(int taskA, int taskB) const
{
    if (!IsTaskIndex(taskA) || !IsTaskIndex(taskB))
        throw std::out_of_range(
            "task parameter to check the common active component is out of range");
    const AnalysisTask& a = m_tasks[static_cast<std::size_t>(taskA)];
    const AnalysisTask& b = m_tasks[static_cast<std::size_t>(taskB)];
    for (int i = 0; i < m_section.NumComponent(); ++i)
    {
        if (a.IncludesComponent(i) && b.IncludesComponent(i))
            return true;
    }
    return false;
}

// The load terms can settle the answer before any creep coefficient is read. Coefficients are
// compared only where both tasks include the component, so two long-term tasks with none in common
// give true.
bool PellixSection::DoesPreloadedTaskHasSameCreep(int taskP, int taskQ) const
{
    const AnalysisTask& p = m_tasks[static_cast<std::size_t>(taskP)];
    const AnalysisTask& q = m_tasks[static_cast<std::size_t>(taskQ)];
    if (p.m_load_term != q.m_load_term)
        return false;
    if (p.m_load_term == Data::LOADTERM_SHORT)
        return true;
    for (int i = 0; i < m_section.NumComponent(); ++i)
    {
        if (!p.IncludesComponent(i) || !q.IncludesComponent(i))
            continue;
        // Exact equality is tried first so that two equal infinities match, as their difference is
        // NaN and would fail the tolerance. Of finite values, 1.5 and 1.5000005 count as equal
        // (5e-7 apart), 1.5 and 1.50001 do not.
        const double creepP = p.CreepCoefficient(i);
        const double creepQ = q.CreepCoefficient(i);
        // A NaN on either side fails the "close enough" test and so counts as differing.
        if (creepP != creepQ && !(std::abs(creepP - creepQ) < kCreepTolerance))
            return false;
    }
    return true;
}

rapidjson::Value PellixSection::toJson(rapidjson::Document::AllocatorType& allocator,
                                       const CUnit& units, const Util::CRebarHelper& rebarHelper,
                                       bool withoutCases, bool withoutOutputOptions) const
{
    // The members below are appended to the definition's own object. AddMember does not look for
    // an existing key, so none of these names may also be one that the definition writes.
    rapidjson::Value object = m_section.toJson(allocator, units, rebarHelper);
    if (!m_tasks.empty())
    {
        const auto componentCount = static_cast<std::uint64_t>(m_section.NumComponent());
        rapidjson::Value tasks(rapidjson::kArrayType);
        for (const auto& task : m_tasks)
            tasks.PushBack(
                task.toJson(allocator, withoutCases, withoutOutputOptions, componentCount),
                allocator);
        object.AddMember("tasks", tasks, allocator);
    }
    object.AddMember("rebarPercentage", JsonNumber(m_section.RebarPercentage()), allocator);
    object.AddMember("extents", extentsToJson(allocator), allocator);
    object.AddMember("properties", propertiesToJson(allocator), allocator);
    return object;
}

rapidjson::Value PellixSection::extentsToJson(rapidjson::Document::AllocatorType& allocator) const
{
    // The box holds the z range first and the y range second.
    const auto [zRange, yRange] = m_section.EnclosingBox(0.0, SECREF_SECTION);
    // Within each range `x` is the lower and `y` the upper bound: a z range (-0.3, 0.3) and a y
    // range (-0.15, 0.15) give yMin -0.15 and zMax 0.3.
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("yMin", JsonNumber(yRange.x), allocator);
    object.AddMember("yMax", JsonNumber(yRange.y), allocator);
    object.AddMember("zMin", JsonNumber(zRange.x), allocator);
    object.AddMember("zMax", JsonNumber(zRange.y), allocator);
    return object;
}

rapidjson::Value
PellixSection::propertiesToJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value array(rapidjson::kArrayType);
    for (int i = 0; i < m_section.NumComponent(); ++i)
    {
        const CSecComp& component = m_section.Component(i);
        // Skipped components leave no gap, so a position in this array is not a component index:
        // if only component 0 lacks polygons, element 0 describes component 1.
        if (!component.hasPolygons())
            continue;
        rapidjson::Value object(rapidjson::kObjectType);
        // Each component's own properties, also when a component without polygons came before.
        object.AddMember("analysis", ComponentProperties(i).toJson(allocator), allocator);
        object.AddMember("paths", PolygonsToJson(allocator, component.Polygons(0.0)), allocator);
        // `Concrete()` is read only behind this test, here and in LinksToJson. "links" is written
        // even when empty; "bars" needs at least one bar, yet is an empty array if BarsOfComponent
        // leaves them all out.
        if (component.ConcreteExist())
        {
            object.AddMember("links", LinksOfComponent(component, allocator), allocator);
            const auto& bars = component.Concrete().Bars();
            if (!bars.empty())
                object.AddMember("bars", BarsOfComponent(bars, allocator), allocator);
        }
        array.PushBack(object, allocator);
    }
    return array;
}

rapidjson::Value PellixSection::PolygonsToJson(rapidjson::Document::AllocatorType& allocator,
                                               const std::vector<CPolygon>& polygons) const
{
    rapidjson::Value array(rapidjson::kArrayType);
    for (const auto& polygon : polygons)
    {
        rapidjson::Value object(rapidjson::kObjectType);
        object.AddMember("isVoid", polygon.Type() == POLY_VOID, allocator);
        rapidjson::Value points(rapidjson::kArrayType);
        for (const auto& point : polygon.Points())
        {
            // Infinite coordinates are kept and go through JsonNumber. A polygon that loses all
            // its points still gets an element, so the array matches `polygons` position by
            // position.
            if (std::isnan(point.x) || std::isnan(point.y))
                continue;
            points.PushBack(PointJson(point, allocator), allocator);
        }
        object.AddMember("points", points, allocator);
        array.PushBack(object, allocator);
    }
    return array;
}

rapidjson::Value PellixSection::LinksToJson(rapidjson::Document::AllocatorType& allocator,
                                            const CUnit& units,
                                            const Util::CRebarHelper& rebarHelper) const
{
    rapidjson::Value array(rapidjson::kArrayType);
    for (int i = 0; i < m_section.NumComponent(); ++i)
    {
        const CSecComp& component = m_section.Component(i);
        if (!component.hasPolygons() || !component.ConcreteExist())
            continue;
        rapidjson::Value componentLinks(rapidjson::kArrayType);
        const auto& barInputs = component.Concrete().GetReinforcement().BarInputs();
        for (std::size_t group = 0; group < barInputs.size(); ++group)
        {
            // `iGroup` is the position among all bar inputs, not among the links: for the inputs
            // bar, link, link the entries carry 1 and 2. A component without link inputs still
            // gets its element, with an empty array.
            if (barInputs[group].RebarDefinition() != REBAR_LINK)
                continue;
            rapidjson::Value entry(rapidjson::kObjectType);
            entry.AddMember("iGroup", static_cast<int>(group), allocator);
            entry.AddMember("barInput", barInputs[group].toJson(allocator, units, rebarHelper),
                            allocator);
            componentLinks.PushBack(entry, allocator);
        }
        rapidjson::Value object(rapidjson::kObjectType);
        object.AddMember("iComp", i, allocator);
        object.AddMember("componentLinks", componentLinks, allocator);
        array.PushBack(object, allocator);
    }
    return array;
}

} // namespace Kavro::Data::Pellix9
