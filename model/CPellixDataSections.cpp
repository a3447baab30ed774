// The document's sections: adding, replacing, looking up and deleting them, the solver's copy
// of a section for one task, change detection against another document, and the material
// references of the section JSON.

#include "model/CPellixData.h"
#include "model/CheckedAt.h"
#include "model/CPositionRebar.h"

#include "VmData/CConcCode.h"
#include "VmData/Enums.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/detail/JsonRead.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace Kavro::Data
{

namespace
{
using Pellix9::AnalysisTask;
using Pellix9::PellixSection;

/// Input values of a case below this magnitude count as zero.
constexpr double kEmptyInput = 1e-10;

/// The grade at `index` of `list`, or null for an index outside it (an unmatched name leaves
/// -1 in a section).
template <class Grade> const Grade* Find(const std::vector<Grade>& list, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

using Pellix9::detail::View;

bool IsStringMember(const rapidjson::Value& object, const char* key)
{
    const auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsString();
}

/// A JSON number as a grade index: an integer as it is, another number cut to its whole part;
/// -1 (no grade) for a number beyond int's range.
int AsIndex(const rapidjson::Value& number)
{
    if (number.IsInt())
        return number.GetInt();
    const double value = number.GetDouble();
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return -1;
    return static_cast<int>(value);
}

/// The "components" array of a section object, or null.
rapidjson::Value* Components(rapidjson::Value& json)
{
    if (!json.IsObject())
        return nullptr;
    const auto member = json.FindMember("components");
    if (member == json.MemberEnd() || !member->value.IsArray())
        return nullptr;
    return &member->value;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
    {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

bool EqualsNoCase(std::string_view text, std::string_view other)
{
    return text.size() == other.size() && StartsWithNoCase(text, other);
}

std::string Text(const rapidjson::Value& value)
{
    return Util::JSONUtility::GetJsonStringUtf8(value);
}

/// The text of a grade's change-detection document, or of an empty object when there is no
/// such grade.
template <class Grade, class Write>
std::string GradeText(const std::vector<Grade>& list, int index, Write write)
{
    const Grade* grade = Find(list, index);
    if (grade == nullptr)
        return "{}";
    return Text(write(*grade));
}

/// Areas equal when exactly equal or closer than the relative tolerance of the overlay.
bool SameArea(double a, double b)
{
    if (a == b)
        return true;
    const double tolerance = std::max(1e-6, (std::abs(a) + std::abs(b)) * 0.01 / 200.0);
    return std::abs(a - b) < tolerance;
}
} // namespace

// Adding, replacing and looking up --------------------------------------------------------------

Pellix9::PellixSection& CPellixData::AddSection()
{
    return m_sections.emplace_back();
}

Pellix9::PellixSection& CPellixData::AddSection(CSection section)
{
    ConvertBarLabelToGrade(section);
    // Put together as the project file and the page's sections are read, each component's bars
    // moving with it: stored in the coordinates of its own profile, a bar placed by hand would
    // be read back from the file over the placed outlines, off its place in the concrete.
    section.ComputeCompoundGeometry();
    return m_sections.emplace_back(section);
}

Pellix9::PellixSection& CPellixData::AddSection(Pellix9::PellixSection section)
{
    ConvertBarLabelToGrade(section.m_section);
    section.m_section.ComputeCompoundGeometry();
    for (AnalysisTask& task : section.m_tasks)
        task.RefreshGUID();
    return m_sections.emplace_back(std::move(section));
}

namespace
{
/// Adds the tasks of a section object to `section`. A task that holds a member in a form its
/// reader cannot take is refused, named by its number.
void AddTasksFromJson(Pellix9::PellixSection& section, const rapidjson::Value& json)
{
    const rapidjson::Value* tasks = Util::JSONUtility::FindMember(json, "tasks");
    if (tasks == nullptr)
        return;
    if (!tasks->IsArray())
        Util::JSONUtility::RefuseMemberForm("tasks", *tasks, "an array");
    int number = 0;
    for (const rapidjson::Value& element : tasks->GetArray())
    {
        const std::string where = "Task " + std::to_string(++number) + ": ";
        if (!element.IsObject())
            throw std::runtime_error(where + "the task is " +
                                     Util::JSONUtility::JsonKindName(element) +
                                     ", not an object");
        try
        {
            section.AddTask(AnalysisTask(element));
        }
        catch (const std::runtime_error& error)
        {
            throw std::runtime_error(where + error.what());
        }
    }
}
} // namespace

namespace
{
/// Where each component of `before` went in `after`: its place there, or -1 when it is gone.
/// A component keeps its identity through one message when the message can say which one it
/// is, asked in this order: its name, material, grade and profile (which holds its place in the
/// section) all equal; its name and material, where no other component before or after carries
/// that name (its grade or profile edited); its material, grade and profile (renamed); its name
/// alone (edited copies sharing one name). Of components alike in that, the first left in
/// `before` is the first left in `after`: a message cannot say which of two copies it meant. A
/// component that none of these finds again is a new one, never another's that was deleted.
std::vector<int> ComponentPlaces(const CSection& before, const CSection& after)
{
    const int count = before.NumComponent();
    const int newCount = after.NumComponent();
    std::vector<int> places(static_cast<std::size_t>(count), -1);
    std::vector<bool> taken(static_cast<std::size_t>(newCount), false);
    const auto match = [&](const auto& same)
    {
        for (int i = 0; i < count; ++i)
        {
            if (places[static_cast<std::size_t>(i)] != -1)
                continue;
            for (int j = 0; j < newCount; ++j)
            {
                if (taken[static_cast<std::size_t>(j)] ||
                    !same(before.Component(i), after.Component(j)))
                    continue;
                places[static_cast<std::size_t>(i)] = j;
                taken[static_cast<std::size_t>(j)] = true;
                break;
            }
        }
    };
    const auto sameDefinition = [](const CSecComp& a, const CSecComp& b)
    {
        return a.MaterialType() == b.MaterialType() && a.MaterialGrade() == b.MaterialGrade() &&
               a.Description() == b.Description();
    };
    const auto carriers = [](const CSection& section, const CSecComp& component)
    {
        const std::vector<CSecComp>& components = section.Components();
        return std::count_if(components.begin(), components.end(),
                             [&](const CSecComp& other) { return other.Name() == component.Name(); });
    };
    match([&](const CSecComp& a, const CSecComp& b)
          { return a.Name() == b.Name() && sameDefinition(a, b); });
    match(
        [&](const CSecComp& a, const CSecComp& b)
        {
            return a.Name() == b.Name() && a.MaterialType() == b.MaterialType() &&
                   carriers(before, a) == 1 && carriers(after, b) == 1;
        });
    match(sameDefinition);
    match([](const CSecComp& a, const CSecComp& b) { return a.Name() == b.Name(); });
    return places;
}

/// True when every component stayed where it was and none was added.
bool Unmoved(const std::vector<int>& places, int newCount)
{
    if (static_cast<int>(places.size()) != newCount)
        return false;
    for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i] != static_cast<int>(i))
            return false;
    return true;
}

/// `byComponent` with each entry moved from its component's former place to its new one; the
/// entries of a component that is gone, and of none of the former components, are dropped, so
/// that a component added in their place starts with nothing stored.
template <class Value>
std::map<int, Value> Moved(const std::map<int, Value>& byComponent, const std::vector<int>& places)
{
    std::map<int, Value> moved;
    for (const auto& [component, value] : byComponent)
    {
        if (component < 0 || component >= static_cast<int>(places.size()))
            continue;
        if (const int place = places[static_cast<std::size_t>(component)]; place >= 0)
            moved[place] = value;
    }
    return moved;
}

/// What a task holds for one component, prestrains as the page's copy of them reads (six
/// decimals).
struct ComponentInputs
{
    bool included = true;
    double creep = 0.0;
    std::string prestrains;
    std::string adjustedPrestrains;

    bool operator==(const ComponentInputs&) const = default;
};

std::string PrestrainsText(const std::map<int, Pellix9::ComponentPrestrains>& byComponent,
                           int component)
{
    const auto found = byComponent.find(component);
    if (found == byComponent.end())
        return {};
    // Written under one number: the text compares the prestrains, not where they stand.
    rapidjson::Document document;
    return Text(found->second.toJson(document.GetAllocator(), 0));
}

ComponentInputs InputsOf(const AnalysisTask& task, int component)
{
    return {task.IncludesComponent(component), task.CreepCoefficient(component),
            PrestrainsText(task.m_preload.componentPrestrains, component),
            PrestrainsText(task.m_preload.adjustedComponentPrestrains, component)};
}

/// Adds to `numbers` every component number `task` holds anything for.
void AddNumbersHeld(const AnalysisTask& task, std::set<int>& numbers)
{
    const auto add = [&](const auto& byComponent)
    {
        for (const auto& entry : byComponent)
            numbers.insert(entry.first);
    };
    add(task.m_component_active_states);
    add(task.m_creep_coefficients);
    add(task.m_preload.componentPrestrains);
    add(task.m_preload.adjustedComponentPrestrains);
}

/// True when `sent` holds, for each of the `count` components and every other number either
/// task holds anything for, what `held` holds for it (prestrains as the page's copy reads
/// them): the page sent the task back as it had it, not renumbered for the components it sends.
bool SentBackAsHeld(const AnalysisTask& sent, const AnalysisTask& held, int count)
{
    std::set<int> numbers;
    for (int c = 0; c < count; ++c)
        numbers.insert(c);
    AddNumbersHeld(sent, numbers);
    AddNumbersHeld(held, numbers);
    return std::all_of(numbers.begin(), numbers.end(),
                       [&](int c) { return InputsOf(sent, c) == InputsOf(held, c); });
}

/// `byComponent` without the entries of numbers that name no component of `count`.
template <class Value>
std::map<int, Value> OnComponents(const std::map<int, Value>& byComponent, int count)
{
    std::map<int, Value> kept;
    for (const auto& [component, value] : byComponent)
        if (component >= 0 && component < count)
            kept.emplace(component, value);
    return kept;
}

/// Bars are held about the centroid of the whole section, which moves when a component is
/// deleted, added or reshaped. A component that keeps its profile and comes back with the bars
/// it has in `before` (as the page sends a component it did not touch) keeps them where they
/// are on it; bars sent otherwise are taken as sent.
void KeepReturnedBarsInPlace(const CSection& before, CSection& after,
                             const std::vector<int>& places)
{
    // Far below any drawing's precision, above the rounding of a length unit's conversion.
    constexpr double kSamePlace = 1e-9;
    for (std::size_t i = 0; i < places.size(); ++i)
    {
        if (places[i] < 0)
            continue;
        const CSecComp& held = before.Component(static_cast<int>(i));
        CSecComp& sent = after.Component(places[i]);
        if (!held.ConcreteExist() || !sent.ConcreteExist() ||
            held.Description() != sent.Description())
            continue;
        const std::vector<CBar>& heldBars = held.Concrete().Bars();
        std::vector<CBar> bars = sent.Concrete().Bars();
        const bool returned =
            std::equal(heldBars.begin(), heldBars.end(), bars.begin(), bars.end(),
                       [&](const CBar& a, const CBar& b)
                       {
                           const Vec2<double> d = a.Position() - b.Position();
                           return std::abs(d.x) < kSamePlace && std::abs(d.y) < kSamePlace;
                       });
        const Vec2<double> shift = sent.UserOrigin(0.0) - held.UserOrigin(0.0);
        if (!returned || (shift.x == 0.0 && shift.y == 0.0))
            continue;
        for (CBar& bar : bars)
            bar.SetPosition(bar.Position() + shift);
        sent.Concrete().SetBars(std::move(bars));
    }
}

/// The page sends a section's tasks with the section whenever it changes it, either as it had
/// them or already renumbered for the components it sends. A task of `after` that the section
/// held at its place and that comes back as held is carried over by identity: its switches,
/// creep coefficients and preload prestrains move with their components, a component that is
/// gone takes its entries along, a new one starts included with nothing stored. Any other task
/// is numbered by the components sent and is taken as sent, less entries that name none of them.
void MoveTaskComponents(const Pellix9::PellixSection& before, Pellix9::PellixSection& after,
                        const std::vector<int>& places)
{
    // The tasks sent for a section that had no components can only mean the ones it gets.
    const int count = before.m_section.NumComponent();
    const int newCount = after.m_section.NumComponent();
    if (count == 0 || Unmoved(places, newCount))
        return;
    for (std::size_t t = 0; t < after.m_tasks.size(); ++t)
    {
        AnalysisTask& task = after.m_tasks[t];
        if (t < before.Tasks().size() && SentBackAsHeld(task, before.Tasks()[t], count))
        {
            task.m_component_active_states = Moved(task.m_component_active_states, places);
            task.m_creep_coefficients = Moved(task.m_creep_coefficients, places);
            task.m_preload.componentPrestrains = Moved(task.m_preload.componentPrestrains, places);
            task.m_preload.adjustedComponentPrestrains =
                Moved(task.m_preload.adjustedComponentPrestrains, places);
            continue;
        }
        task.m_component_active_states = OnComponents(task.m_component_active_states, newCount);
        task.m_creep_coefficients = OnComponents(task.m_creep_coefficients, newCount);
        task.m_preload.componentPrestrains =
            OnComponents(task.m_preload.componentPrestrains, newCount);
        task.m_preload.adjustedComponentPrestrains =
            OnComponents(task.m_preload.adjustedComponentPrestrains, newCount);
    }
}
} // namespace

void CPellixData::setSection(int index, const rapidjson::Value& json)
{
    // Growing towards a negative index would never end.
    if (index < 0)
        throw std::out_of_range("Cannot set a section at a negative index");

    // The corrections write text with the copy's allocator; the caller's value stays as it is.
    rapidjson::Document copy;
    copy.CopyFrom(json, copy.GetAllocator());
    CheckMaterialNames(copy);
    ChangeMaterialNamesToIndices(copy);
    ApplySpiralLinkCorrection(copy, copy.GetAllocator());

    // Built completely before the document changes, so a failing reader leaves it untouched.
    CSection definition(copy, SectionJsonUnits());
    CheckBarGrades(definition);
    ConvertBarLabelToGrade(definition);
    const PellixSection* stored =
        sectionExist(index) ? &m_sections[static_cast<std::size_t>(index)] : nullptr;
    std::vector<int> places;
    if (stored != nullptr)
    {
        places = ComponentPlaces(stored->m_section, definition);
        KeepReturnedBarsInPlace(stored->m_section, definition, places);
    }
    PellixSection replacement(definition);
    AddTasksFromJson(replacement, copy);
    if (stored != nullptr)
        MoveTaskComponents(*stored, replacement, places);

    while (!sectionExist(index))
        AddSection();
    m_sections[static_cast<std::size_t>(index)] = std::move(replacement);
}

Pellix9::PellixSection CPellixData::section(rapidjson::Value& json)
{
    CheckMaterialNames(json);
    ChangeMaterialNamesToIndices(json);
    CSection definition(json, SectionJsonUnits());
    CheckBarGrades(definition);
    ConvertBarLabelToGrade(definition);
    PellixSection result(definition);
    AddTasksFromJson(result, json);
    return result;
}

Pellix9::PellixSection& CPellixData::getSection(int index)
{
    return At(m_sections, index);
}

const Pellix9::PellixSection& CPellixData::getSection(int index) const
{
    return At(m_sections, index);
}

const Pellix9::PellixSection& CPellixData::Section(int index) const
{
    if (!sectionExist(index))
        throw std::range_error("Section does not exist");
    return m_sections[static_cast<std::size_t>(index)];
}

bool CPellixData::sectionExist(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_sections.size();
}

CSection CPellixData::cSection(int index) const
{
    return getSection(index).m_section;
}

Pellix9::AnalysisTask& CPellixData::Task(int section, int task)
{
    return getSection(section).Task(task);
}

int CPellixData::TotalTasksCount() const
{
    std::size_t count = 0;
    for (const PellixSection& section : m_sections)
        count += section.Tasks().size();
    return static_cast<int>(count);
}

int CPellixData::TotalValidCasesCount() const
{
    int count = 0;
    for (const PellixSection& section : m_sections)
        count += section.TotalValidCasesCount();
    return count;
}

void CPellixData::ClearSections()
{
    m_sections.clear();
}

void CPellixData::DeleteSection(int index)
{
    if (!sectionExist(index))
        throw std::runtime_error("Cannot delete a section that does not exist");
    m_sections.erase(m_sections.begin() + index);
}

bool CPellixData::IsCaseInputEmpty(int section, int task, int iCase) const
{
    const AnalysisTask& analysisTask = At(getSection(section).Tasks(), task);
    const Vec3<double>& input = At(analysisTask.m_cases, iCase).m_input;
    return std::abs(input.x) < kEmptyInput && std::abs(input.y) < kEmptyInput &&
           std::abs(input.z) < kEmptyInput;
}

// The solver's section --------------------------------------------------------------------------

Pellix9::PellixSection CPellixData::SolverSection(int iSection, int iTask) const
{
    return SolverSection(getSection(iSection), iTask);
}

Pellix9::PellixSection CPellixData::SolverSection(const Pellix9::PellixSection& section,
                                                  int iTask) const
{
    const AnalysisTask& task = At(section.Tasks(), iTask);
    CSection reduced;
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        if (task.IncludesComponent(i))
            reduced.AddComponent(section.m_section.Component(i));
    }
    if (reduced.NumComponent() == 0)
        throw std::runtime_error("There are no active components to solve");
    reduced.ComputeCompoundGeometry();
    reduced.OverlayComponents();

    // Bars given directly (not from bar inputs) are kept by the generation.
    // Helpers of its own: the analysis pass reduces its sections here while the page's replies
    // may rebuild the document's.
    const Kavro::Pellix::CPositionRebar positions(MakeRebarHelper(), MakeBarHelper(),
                                                  Design::CConcCode(m_codes.concrete.CodeId(), -1),
                                                  Units());
    positions.GenerateRebar(reduced);
    return PellixSection(reduced);
}

// Change detection ------------------------------------------------------------------------------

rapidjson::Document CPellixData::sectionJsonDocument(const Pellix9::PellixSection& section)
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    const Util::CRebarHelper helper = MakeRebarHelper();
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("section",
                       section.toJson(allocator, SectionJsonUnits(), helper, true, true),
                       allocator);
    document.AddMember("units", Units().toJson(allocator), allocator);
    document.AddMember("codes", m_codes.toJson(allocator), allocator);
    return document;
}

rapidjson::Document CPellixData::concreteMaterialJsonDocument(const Design::CMatConc& grade) const
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("concreteMaterial", grade.toJson(allocator, code.get()), allocator);
    return document;
}

rapidjson::Document CPellixData::steelMaterialJsonDocument(const Design::CMatSteel& grade) const
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("steelMaterial", grade.Design::CMat::toJson(allocator, code.get()),
                       allocator);
    return document;
}

rapidjson::Document CPellixData::frpMaterialJsonDocument(const Design::CMatFrp& grade) const
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("frpMaterial", grade.toJson(allocator, code.get()), allocator);
    return document;
}

rapidjson::Document CPellixData::rebarMaterialJsonDocument(const Design::CMatRebar& grade) const
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("rebarMaterial", grade.toJson(allocator, code.get()), allocator);
    return document;
}

bool CPellixData::IsSectionDataChanged(int index, CPellixData& other)
{
    if (!sectionExist(index) || !other.sectionExist(index))
        return true;
    const PellixSection& mine = m_sections[static_cast<std::size_t>(index)];
    const PellixSection& theirs = other.m_sections[static_cast<std::size_t>(index)];
    if (Text(sectionJsonDocument(mine)) != Text(other.sectionJsonDocument(theirs)))
        return true;

    const Pellix9::Materials& a = *m_materials;
    const Pellix9::Materials& b = *other.m_materials;
    const auto gradeChanged = [](const auto& listA, const auto& listB, int grade, auto write)
    { return GradeText(listA, grade, write) != GradeText(listB, grade, write); };
    const auto concrete = [this](const Design::CMatConc& g)
    { return concreteMaterialJsonDocument(g); };
    const auto steel = [this](const Design::CMatSteel& g) { return steelMaterialJsonDocument(g); };
    const auto frp = [this](const Design::CMatFrp& g) { return frpMaterialJsonDocument(g); };
    const auto rebar = [this](const Design::CMatRebar& g) { return rebarMaterialJsonDocument(g); };

    for (const CSecComp& component : mine.m_section.Components())
    {
        const int grade = component.MaterialGrade();
        bool changed = false;
        switch (component.MaterialType())
        {
        case MAT_STEEL:
            changed = gradeChanged(a.steel, b.steel, grade, steel);
            break;
        case MAT_CONCRETE:
            changed = gradeChanged(a.concrete, b.concrete, grade, concrete);
            break;
        case MAT_FRP:
            changed = gradeChanged(a.frp, b.frp, grade, frp);
            break;
        default:
            break;
        }
        if (changed)
            return true;
        if (!component.ConcreteExist())
            continue;
        for (const CBar& bar : component.Concrete().Bars())
        {
            if (gradeChanged(a.reinforcement, b.reinforcement, bar.Grade(), rebar))
                return true;
        }
    }
    return false;
}

bool CPellixData::IsComponentOverlappedInStages(int section, int taskA, int taskB) const
{
    if (!sectionExist(section))
        throw std::out_of_range("section index is out of range to check the components overlap");
    return IsComponentOverlappedInStages(m_sections[static_cast<std::size_t>(section)], taskA,
                                         taskB);
}

bool CPellixData::IsComponentOverlappedInStages(const PellixSection& stored, int taskA,
                                                int taskB) const
{
    const auto tasks = static_cast<int>(stored.Tasks().size());
    if (taskA < 0 || taskA >= tasks || taskB < 0 || taskB >= tasks)
        throw std::out_of_range("task index is out of range to check the components overlap");

    const PellixSection first = SolverSection(stored, taskA);
    const PellixSection second = SolverSection(stored, taskB);
    const AnalysisTask& a = stored.Tasks()[static_cast<std::size_t>(taskA)];
    const AnalysisTask& b = stored.Tasks()[static_cast<std::size_t>(taskB)];
    int inA = -1;
    int inB = -1;
    for (int i = 0; i < stored.m_section.NumComponent(); ++i)
    {
        const bool includedA = a.IncludesComponent(i);
        const bool includedB = b.IncludesComponent(i);
        inA += includedA ? 1 : 0;
        inB += includedB ? 1 : 0;
        if (!includedA || !includedB)
            continue;
        const CSecComp& componentA = first.m_section.Component(inA);
        const CSecComp& componentB = second.m_section.Component(inB);
        const std::vector<CPolygon> polygonsA = componentA.Polygons(0.0);
        const std::vector<CPolygon> polygonsB = componentB.Polygons(0.0);
        if (polygonsA.size() != polygonsB.size())
            return true;
        for (int j = 0; j < static_cast<int>(polygonsA.size()); ++j)
        {
            if (!SameArea(componentA.Area(j), componentB.Area(j)))
                return true;
        }
    }
    return false;
}

std::wstring CPellixData::SetCaseInputsOnly(int section, int task,
                                            const std::vector<int>& cases) const
{
    const AnalysisTask& analysisTask = At(getSection(section).Tasks(), task);
    const std::vector<int> indices = cases.empty() ? analysisTask.GetTaskCasesIndices() : cases;

    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    rapidjson::Value inputs(rapidjson::kArrayType);
    for (const int k : indices)
    {
        if (k < 0 || static_cast<std::size_t>(k) >= analysisTask.m_cases.size())
            throw std::runtime_error("Case index does not exist in the given task");
        rapidjson::Value input = analysisTask.m_cases[static_cast<std::size_t>(k)].toJson(
            analysisTask.m_action, allocator);
        input.AddMember("iCase", k, allocator);
        inputs.PushBack(input, allocator);
    }
    document.AddMember("iSec", section, allocator);
    document.AddMember("iTask", task, allocator);
    document.AddMember("inputs", inputs, allocator);
    return Util::JSONUtility::GetJsonString(document);
}

bool CPellixData::HasMaterialModel(const Pellix9::PellixSection& section, int task, LoadState state,
                                   MatModel model) const
{
    const AnalysisTask& analysisTask = At(section.Tasks(), task);
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        const CSecComp& component = section.m_section.Component(i);
        if (!analysisTask.IncludesComponent(i) || !component.IsConcrete())
            continue;
        const Design::CMatConc* grade = Find(m_materials->concrete, component.MaterialGrade());
        if (grade != nullptr && grade->ModelInfo(state).Tension() == model)
            return true;
    }
    return false;
}

bool CPellixData::ShouldCalculateCracked(const Pellix9::PellixSection& section, int task) const
{
    return HasMaterialModel(section, task, LOADSTATE_SLS, MATMODEL_BS8110_PT2) ||
           HasMaterialModel(section, task, LOADSTATE_SLS, MATMODEL_INTERPOLATED);
}

// Material references in section JSON -----------------------------------------------------------

void CPellixData::ChangeMaterialNamesToIndices(rapidjson::Value& json) const
{
    rapidjson::Value* components = Components(json);
    if (components == nullptr)
        return;
    for (rapidjson::Value& component : components->GetArray())
    {
        if (!component.IsObject() || !IsStringMember(component, "grade") ||
            !IsStringMember(component, "material"))
            continue;
        const MatType type = MatTypeID(View(component["material"]), 0);
        const int index = m_materials->GradeIndex(type, cstr(View(component["grade"])));
        component["grade"].SetInt(index);
    }
}

void CPellixData::CheckMaterialNames(const rapidjson::Value& json) const
{
    if (!json.IsObject())
        return;
    const auto list = json.FindMember("components");
    if (list == json.MemberEnd() || !list->value.IsArray())
        return;
    int number = 0;
    for (const rapidjson::Value& component : list->value.GetArray())
    {
        ++number;
        if (!component.IsObject() || !IsStringMember(component, "material") ||
            !component.HasMember("grade"))
            continue;
        const MatType type = MatTypeID(View(component["material"]), 0);
        if (type != MAT_CONCRETE && type != MAT_STEEL && type != MAT_FRP &&
            type != MAT_REINFORCEMENT)
            continue;
        const auto label = component.FindMember("name");
        const std::string componentName = label != component.MemberEnd() && label->value.IsString()
                                              ? std::string(View(label->value).substr(0, 64))
                                              : std::string();
        const std::string which =
            "Invalid component " +
            (componentName.empty() ? std::to_string(number) + " (it has no name)"
                                   : "'" + componentName + "'") +
            ": \"grade\" ";
        const std::string material(View(component["material"]));
        const rapidjson::Value& grade = component["grade"];
        // A grade by its index, as the program's own text for change detection gives it: -1
        // is a component whose grade is yet to be chosen; an index beyond the list would be
        // saved as that, the empty name.
        if (grade.IsInt())
        {
            const int count = NumGrade(type);
            if (grade.GetInt() < -1 || grade.GetInt() >= count)
                throw std::runtime_error(which + std::to_string(grade.GetInt()) + " is no " +
                                         material + " grade: the project has " +
                                         std::to_string(count) + " " + material + " grades, 0 to " +
                                         std::to_string(count - 1) + " (-1 for none chosen)");
            continue;
        }
        if (!grade.IsString())
            continue;
        const std::string_view name = View(grade);
        const int index = m_materials->GradeIndex(type, cstr(name));
        // A name that names no grade would leave the component without one; the empty name is
        // a component whose grade is yet to be chosen.
        if (index < 0 && !name.empty())
        {
            const std::string_view shown = name.substr(0, 64);
            throw std::runtime_error(which + "'" + std::string(shown) +
                                     (name.size() > shown.size() ? "..." : "") + "' names no " +
                                     material + " grade of the project");
        }
    }
}

void CPellixData::ChangeMaterialIndicesToNames(rapidjson::Value& json,
                                               rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value* components = Components(json);
    if (components == nullptr)
        return;
    const Pellix9::Materials& materials = *m_materials;
    for (rapidjson::Value& component : components->GetArray())
    {
        if (!component.IsObject() || !component.HasMember("grade") ||
            !component["grade"].IsNumber() || !IsStringMember(component, "material"))
            continue;
        const MatType type = MatTypeID(View(component["material"]), 0);
        const int index = AsIndex(component["grade"]);
        const Design::CMat* grade = nullptr;
        switch (type)
        {
        case MAT_STEEL:
            grade = Find(materials.steel, index);
            break;
        case MAT_CONCRETE:
            grade = Find(materials.concrete, index);
            break;
        case MAT_FRP:
            grade = Find(materials.frp, index);
            break;
        case MAT_REINFORCEMENT:
            grade = Find(materials.reinforcement, index);
            break;
        default:
            break;
        }
        component["grade"] = CStrToRJ(
            grade != nullptr ? std::wstring_view(grade->Name()) : std::wstring_view(), allocator);
    }
}

void CPellixData::CheckBarGrades(const CSection& section) const
{
    const int grades = NumGrade(MAT_REINFORCEMENT);
    for (int c = 0; c < section.NumComponent(); ++c)
    {
        const CSecComp& component = section.Component(c);
        if (!component.ConcreteExist())
            continue;
        const std::string name = to_string(component.Name());
        const std::string which = name.empty()
                                      ? "Invalid component " + std::to_string(c + 1) +
                                            " (it has no name): "
                                      : "Invalid component '" + name + "': ";
        const std::string range = "the project has " + std::to_string(grades) +
                                  " reinforcement grades, 0 to " + std::to_string(grades - 1);
        const std::vector<CBar>& bars = component.Concrete().Bars();
        for (std::size_t b = 0; b < bars.size(); ++b)
        {
            const std::string bar = "bar " + std::to_string(b + 1) + " ";
            // A label names the bar's grade; one that names none would leave the bar with
            // another grade than the one written.
            if (!bars[b].Label().empty())
            {
                if (m_materials->GradeIndex(MAT_REINFORCEMENT, bars[b].Label()) < 0)
                    throw std::runtime_error(
                        which + bar + "\"label\" '" + to_string(bars[b].Label()) +
                        "' names no reinforcement grade (by its name or its label)");
                continue;
            }
            // The solver would look the grade up beyond the list.
            if (bars[b].Grade() >= grades)
                throw std::runtime_error(which + bar + "\"grade\" " +
                                         std::to_string(bars[b].Grade()) +
                                         " is no reinforcement grade: " + range);
        }
        const std::vector<Link>& links = component.Links();
        for (std::size_t k = 0; k < links.size(); ++k)
            if (links[k].grade < 0 || links[k].grade >= grades)
                throw std::runtime_error(which + "link " + std::to_string(k + 1) + " \"grade\" " +
                                         std::to_string(links[k].grade) +
                                         " is no reinforcement grade: " + range);
    }
}

void CPellixData::ConvertBarLabelToGrade(CSection& section) const
{
    for (CSecComp& component : section.Components())
    {
        if (!component.ConcreteExist())
            continue;
        for (CBar& bar : component.Concrete().Bars())
        {
            if (bar.Label().empty())
                continue;
            const int grade = m_materials->GradeIndex(MAT_REINFORCEMENT, bar.Label());
            bar.SetGrade(grade > 0 ? grade : 0);
        }
    }
}

void CPellixData::ApplySpiralLinkCorrection(rapidjson::Value& json,
                                            rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value* components = Components(json);
    if (components == nullptr)
        return;
    for (rapidjson::Value& component : components->GetArray())
    {
        if (!component.IsObject() || !IsStringMember(component, "material"))
            continue;
        if (MatTypeID(View(component["material"]), 0) != MAT_CONCRETE ||
            !IsStringMember(component, "profile"))
            continue;
        if (IsComponentShapeSpiralLinkSupported(std::string(View(component["profile"]))))
            continue;
        const auto reinforcement = component.FindMember("reinforcement");
        if (reinforcement == component.MemberEnd() || !reinforcement->value.IsObject())
            continue;
        const auto groups = reinforcement->value.FindMember("groups");
        if (groups == reinforcement->value.MemberEnd() || !groups->value.IsArray())
            continue;
        for (rapidjson::Value& group : groups->value.GetArray())
        {
            if (!group.IsObject() || !IsStringMember(group, "type"))
                continue;
            const std::wstring name = RebarDefnName(RebarDefnID(View(group["type"]), 0));
            if (!EqualsNoCase(to_string(name), "LINK") || !IsStringMember(group, "description"))
                continue;
            const std::string_view description = View(group["description"]);
            if (description.empty() || (description.back() != 'S' && description.back() != 's'))
                continue;
            const std::string shortened(description.substr(0, description.size() - 1));
            group["description"].SetString(
                shortened.data(), static_cast<rapidjson::SizeType>(shortened.size()), allocator);
        }
    }
}

bool CPellixData::IsComponentShapeSpiralLinkSupported(const std::string& profile)
{
    for (const std::string_view prefix : {"std c", "std e", "std chs", "std oval", "std rc"})
    {
        if (StartsWithNoCase(profile, prefix))
            return true;
    }
    return false;
}

namespace
{
/// "1.68e+09 Pa (1680 MPa)": a stress for a message.
std::string StressText(double pascal)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g Pa (%.6g MPa)", pascal, pascal / 1e6);
    return text;
}

/// "Component 1, bar group 2 ("LINE ..."): ", counted from 1, the description cut short.
std::string BarGroupText(std::size_t component, std::size_t group, const CBarInput& input)
{
    std::string description = to_string(input.Description());
    if (description.size() > 60)
        description = description.substr(0, 60) + "...";
    return "Component " + std::to_string(component + 1) + ", bar group " +
           std::to_string(group + 1) + " (\"" + description + "\"): ";
}

/// "1e+06 N": a force for a message.
std::string ForceText(double newton)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g N", newton);
    return text;
}
} // namespace

std::vector<std::string>
CPellixData::PrestressBeyondLaws(const Pellix9::PellixSection& section) const
{
    constexpr int kPrestrain = 0;
    constexpr int kPrestressForce = 1;
    constexpr int kPrestressStress = 2;
    std::vector<std::string> messages;
    // Helpers of its own: the document's are rebuilt only under the pause, and a document being
    // opened may not have built them yet.
    const Util::CRebarHelper rebarHelper = MakeRebarHelper();
    const Util::CBarHelper barHelper = MakeBarHelper();
    const std::vector<CSecComp>& components = section.m_section.Components();
    for (std::size_t c = 0; c < components.size(); ++c)
    {
        if (!components[c].ConcreteExist())
            continue;
        Reinforcement reinforcement = components[c].Concrete().GetReinforcement();
        std::vector<CBarInput>& inputs = reinforcement.BarInputs();
        for (std::size_t k = 0; k < inputs.size(); ++k)
        {
            const CPreStress& prestress = inputs[k].PreStress();
            if (prestress.Action() != kPrestrain && prestress.Action() != kPrestressForce &&
                prestress.Action() != kPrestressStress)
                continue;
            inputs[k].GenerateLayers(rebarHelper, barHelper, 0.0);
            if (prestress.Action() == kPrestrain)
            {
                // Tension positive, as the solver takes it: the bars start at minus the value.
                const double strain = -prestress.Value();
                if (strain == 0.0)
                    continue;
                for (const BarLayer& layer : inputs[k].Layers())
                {
                    if (layer.grade < 0 || layer.grade >= NumGrade(MAT_REINFORCEMENT))
                        continue;
                    const Design::CMatRebar& grade = ReinforcementMaterial(layer.grade);
                    const int state = [&]
                    {
                        for (const int s : {1, 2})
                            if (!(strain >= grade.Curve(s).MinStrain() &&
                                  strain <= grade.Curve(s).MaxStrain()))
                                return s;
                        return 0;
                    }();
                    if (state == 0)
                        continue;
                    // A bar strained beyond its law has failed before any load: every case of
                    // the section would be beyond its capacity.
                    const CMatCurveParam& law = grade.Curve(state);
                    const bool tension = strain < 0.0;
                    char text[96];
                    std::snprintf(text, sizeof text, "%.6g", prestress.Value());
                    std::string given = text;
                    std::snprintf(text, sizeof text, "%.6g",
                                  tension ? -law.MinStrain() : law.MaxStrain());
                    messages.push_back(BarGroupText(c, k, inputs[k]) + "the prestrain of " + given +
                                       ", beyond the largest strain that the " +
                                       (state == 1 ? "ULS" : "SLS") + " law of grade '" +
                                       to_string(grade.Name()) + "' reaches in " +
                                       (tension ? "tension" : "compression") + ", " + text +
                                       ": the bars would fail under the prestrain before any "
                                       "load");
                    break;
                }
                continue;
            }
            // One message per group: its first layer and law that cannot take the prestress.
            bool reported = false;
            for (const BarLayer& layer : inputs[k].Layers())
            {
                if (reported)
                    break;
                if (layer.grade < 0 || layer.grade >= NumGrade(MAT_REINFORCEMENT))
                    continue;
                const double area = std::numbers::pi * layer.diameter * layer.diameter / 4.0;
                // Tension positive, as the solver takes it.
                const double stress = prestress.Action() == kPrestressStress
                                          ? prestress.Value()
                                          : prestress.Value() / area;
                if (stress == 0.0)
                    continue;
                const Design::CMatRebar& grade = ReinforcementMaterial(layer.grade);
                for (const int state : {1, 2})
                {
                    const CMatCurveParam& law = grade.Curve(state);
                    // A grade without a law is named as such by the checks.
                    if (law.NumSegment() == 0)
                        continue;
                    const LoadSign sign = stress > 0.0 ? LOADSIGN_TENSION : LOADSIGN_COMPRESSION;
                    // The solver's own inversion: a stress it cannot find a strain for.
                    if (std::isfinite(stress) && law.Strain(-stress) != 0.0)
                        continue;
                    messages.push_back(BarGroupText(c, k, inputs[k]) + "the prestress " +
                                       (prestress.Action() == kPrestressForce
                                            ? "force of " + ForceText(prestress.Value()) +
                                                  " gives a stress of " + StressText(stress)
                                            : "of " + StressText(stress)) +
                                       ", beyond the largest stress that the " +
                                       (state == 1 ? "ULS" : "SLS") + " law of grade '" +
                                       to_string(grade.Name()) + "' reaches in " +
                                       (sign == LOADSIGN_TENSION ? "tension" : "compression") +
                                       ", " + StressText(law.LargestStress(sign)) +
                                       ": a stress the law never reaches has no strain");
                    reported = true;
                    break;
                }
            }
        }
    }
    return messages;
}

} // namespace Kavro::Data
