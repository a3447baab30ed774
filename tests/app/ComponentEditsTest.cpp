// Components deleted, inserted, swapped, renamed, copied and edited through the section the
// page sends ("_setSection"), one edit or several in a message: every task's switches, creep
// coefficients and preload prestrains stay with their component, a new component is included
// with nothing stored, and the tasks check and solve as the same project built directly.

#include "SanitizerShare.h"
#include "SolvedBeam.h"

#include "Sanitizers.h"

#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/AnalysisTask.h"
#include "model/TaskPreload.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Pellix::Testing
{
namespace
{

using Kavro::Data::CPellixData;
using Kavro::Data::CSecComp;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::ComponentPrestrains;

/// A component of the sections under test; the tasks know it by its name.
struct Part
{
    const char* name;
    Kavro::MatType type;
    const wchar_t* grade;
    /// Profile and place, mm (y, z).
    const char* profile;
};

/// A 250 wide, 400 deep beam with three 16 mm bars at the bottom and two 12 mm at the top.
const Part kWeb{"Web", Kavro::MAT_CONCRETE, L"C30/37", "STD R 400 250"};
/// Bonded under the beam.
const Part kFrpPlate{"FRP plate", Kavro::MAT_FRP, L"CFRP E165", "STD R 1.4 200 [T(0|-200.7)]"};
/// On top of the beam.
const Part kTopPlate{"Top plate", Kavro::MAT_STEEL, L"S355", "STD R 10 200 [T(0|205)]"};
/// Against one side of the beam.
const Part kSidePlate{"Side plate", Kavro::MAT_STEEL, L"S355", "STD R 200 8 [T(129|0)]"};

const Part* const kParts[] = {&kWeb, &kFrpPlate, &kTopPlate, &kSidePlate};

using Parts = std::vector<const Part*>;

constexpr int kTasks = 3;

/// N, Myy, Mzz (N, N·m; tension positive), within what the beam with either plate carries.
const std::vector<Vec3<double>> kComponentLoads = {{0.0, -40e3, 0.0}, {-150e3, -30e3, 0.0}};

// What each task holds for a component, by the component's name. Every task is long-term with
// creep 2 on the web; task 1 leaves the FRP plate out; tasks 2 and 3 take their preload from
// cases 1 and 2 of task 1 and hold a prestrain of every component, an axial strain of their own.

bool Included(int iTask, const std::string& name)
{
    return !(iTask == 0 && name == kFrpPlate.name);
}

double Creep(const std::string& name)
{
    return name == kWeb.name ? 2.0 : 0.0;
}

double Prestrain(int iTask, const std::string& name)
{
    const auto part = std::find_if(std::begin(kParts), std::end(kParts),
                                   [&](const Part* p) { return name == p->name; });
    return 1e-5 * (10.0 * iTask + static_cast<double>(part - std::begin(kParts)) + 1.0);
}

std::string ComponentName(const CSecComp& component)
{
    return Kavro::to_string(component.Name());
}

CSecComp MakeComponent(const CPellixData& data, const Part& part)
{
    CSecComp component(part.type, 0);
    component.SetName(Kavro::to_wstring(std::string(part.name)));
    component.SetFromDesc(std::string(part.profile));
    component.SetMaterialGrade(data.FindMaterial(part.grade, part.type).second);
    if (part.type == Kavro::MAT_CONCRETE)
    {
        const int rebar = data.FindMaterial(L"B500B", Kavro::MAT_REINFORCEMENT).second;
        component.SetBars({Bar(-0.08, -0.15, 0.016, rebar), Bar(0.0, -0.15, 0.016, rebar),
                           Bar(0.08, -0.15, 0.016, rebar), Bar(-0.08, 0.15, 0.012, rebar),
                           Bar(0.08, 0.15, 0.012, rebar)});
    }
    return component;
}

/// Refinement of the interaction surfaces, coarser than a project's: the edited and the directly
/// built project are solved alike.
constexpr int kRefinementPoints = 100;

/// Task t of the sections of these tests, without its per-component data: the first solves
/// both limit states, the others preload from its case t.
AnalysisTask StageTask(int t)
{
    AnalysisTask task;
    task.m_state = t == 0 ? Kavro::Data::LOADSTATE_ULS_SLS : Kavro::Data::LOADSTATE_ULS;
    task.m_load_term = Kavro::Data::LOADTERM_LONG;
    if (t > 0)
    {
        task.m_has_preload = true;
        task.m_preload.taskRef = 1;
        task.m_preload.caseRef = t;
    }
    return task;
}

/// The project of one section of `parts` in that order, with the three tasks.
void Build(Kavro::PellixApp& app, const Parts& parts)
{
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(kRefinementPoints);
    Kavro::Data::CSection geometry(L"S1");
    for (const Part* part : parts)
        geometry.AddComponent(MakeComponent(data, *part));
    app.AddSection(geometry);
    for (int t = 0; t < kTasks; ++t)
    {
        AnalysisTask task = StageTask(t);
        for (std::size_t i = 0; i < parts.size(); ++i)
        {
            const int c = static_cast<int>(i);
            const std::string name = parts[i]->name;
            if (!Included(t, name))
                task.m_component_active_states[c] = false;
            if (Creep(name) != 0.0)
                task.m_creep_coefficients[c] = Creep(name);
            if (t > 0)
            {
                ComponentPrestrains prestrain;
                prestrain.ulsPrestrain.ex = Prestrain(t, name);
                task.m_preload.componentPrestrains[c] = prestrain;
                task.m_preload.adjustedComponentPrestrains[c] = prestrain;
            }
        }
        for (const Vec3<double>& load : kComponentLoads)
            task.addCase(Kavro::Data::Pellix9::AnalysisCase(load));
        app.addTask(0, task);
    }
}

/// The components of every part as the page holds them, by name.
const std::map<std::string, std::string>& ComponentTexts()
{
    static const std::map<std::string, std::string> texts = []
    {
        Kavro::PellixApp app;
        Build(app, Parts(std::begin(kParts), std::end(kParts)));
        rapidjson::Document sections(rapidjson::kArrayType);
        sections.CopyFrom(app.pData()->SectionsToJson(sections.GetAllocator(), true),
                          sections.GetAllocator());
        std::map<std::string, std::string> byName;
        for (const rapidjson::Value& component : sections[0]["components"].GetArray())
            byName[component["name"].GetString()] =
                Kavro::Util::JSONUtility::GetJsonStringUtf8(component);
        return byName;
    }();
    return texts;
}

/// How the page sends the tasks with a section whose components it changed.
enum class Sender
{
    /// As they were, by the components' former numbers.
    TasksAsTheyWere,
    /// Each component's entries already under its new number.
    TasksRenumbered,
};

/// Each "componentID" of `entries` (an array) moved from a former component's number to its
/// new one; entries of a component that is gone are dropped.
void Renumber(rapidjson::Value& entries, const std::vector<int>& places)
{
    rapidjson::Value::ValueIterator entry = entries.Begin();
    while (entry != entries.End())
    {
        const int former = (*entry)["componentID"].GetInt() - 1;
        const int place = former < static_cast<int>(places.size()) ? places[former] : -1;
        if (place < 0)
        {
            entry = entries.Erase(entry);
            continue;
        }
        (*entry)["componentID"].SetInt(place + 1);
        ++entry;
    }
}

struct Piece;
struct Message;

class ComponentEditsTest : public PageMessageTest
{
protected:
    void TearDown() override
    {
        TakeDown();
        CPellixData::m_continue_case_analysis = true;
    }

    CPellixData& Data() { return *Facade().pData(); }

    /// The page's project becomes the section of `parts` with its three tasks.
    void Start(const Parts& parts)
    {
        Kavro::PellixApp built;
        Build(built, parts);
        {
            const AnalysisCasePauser pause;
            const std::unique_lock queue(CPellixData::m_cases_queue_mutex);
            Data() = CPellixData(*built.pData());
        }
        window->ResetSolvedModel(Data());
    }

    /// Sends `section` as the definition of the project's section; a page that renumbers the
    /// tasks first moves each component's entries to its new place in `places` (-1: gone).
    /// The message must be taken without a word.
    void SendDefinition(rapidjson::Value& section, Sender sender, const std::vector<int>& places)
    {
        if (sender == Sender::TasksRenumbered)
            for (rapidjson::Value& task : section["tasks"].GetArray())
            {
                for (const char* key : {"componentActiveStates", "creepCoefficients"})
                    if (task.HasMember(key))
                        Renumber(task[key], places);
                if (task.HasMember("preload"))
                    for (const char* key : {"componentPrestrains", "adjustedComponentPrestrains"})
                        Renumber(task["preload"][key], places);
            }
        const Calls calls =
            Send(L"_setSection", Wide(R"({"iSec":0,"definition":)" +
                                      Kavro::Util::JSONUtility::GetJsonStringUtf8(section) + "}"));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), kFinished);
        for (const std::string& call : calls)
            EXPECT_NE(NameOf(call), "snackbar") << call;
    }

    /// The names of the section's components in order.
    Parts Current()
    {
        Parts parts;
        for (const CSecComp& component : Data().getSection(0).m_section.Components())
        {
            const std::string name = ComponentName(component);
            parts.push_back(*std::find_if(std::begin(kParts), std::end(kParts),
                                          [&](const Part* p) { return name == p->name; }));
        }
        return parts;
    }

    /// Sends the section with the components `parts` in that order, the tasks as `sender` sends
    /// them.
    void SendSection(const Parts& parts, Sender sender = Sender::TasksAsTheyWere)
    {
        const Parts before = Current();
        rapidjson::Document sections(rapidjson::kArrayType);
        auto& allocator = sections.GetAllocator();
        sections.CopyFrom(Data().SectionsToJson(allocator, true), allocator);
        rapidjson::Value& section = sections[0];
        // The components the section has as the page holds them; a new one as it makes it.
        std::map<std::string, rapidjson::Value> held;
        for (rapidjson::Value& component : section["components"].GetArray())
            held[component["name"].GetString()] = rapidjson::Value(component, allocator);
        rapidjson::Value components(rapidjson::kArrayType);
        for (const Part* part : parts)
        {
            if (const auto found = held.find(part->name); found != held.end())
            {
                components.PushBack(rapidjson::Value(found->second, allocator), allocator);
                continue;
            }
            rapidjson::Document text = Parse(ComponentTexts().at(part->name));
            components.PushBack(rapidjson::Value(text, allocator), allocator);
        }
        section["components"] = components;
        std::vector<int> places;
        if (sender == Sender::TasksRenumbered)
            for (const Part* part : before)
            {
                const auto found = std::find(parts.begin(), parts.end(), part);
                places.push_back(found == parts.end() ? -1
                                                      : static_cast<int>(found - parts.begin()));
            }
        SendDefinition(section, sender, places);
        ASSERT_EQ(Current(), parts);
    }

    /// Every task holds for each component what it held for it before the edits; `added`
    /// components are included with nothing stored.
    void ExpectTasksFollowTheirComponents(const Parts& added)
    {
        const Kavro::Data::Pellix9::PellixSection& section = Data().getSection(0);
        ASSERT_EQ(section.Tasks().size(), static_cast<std::size_t>(kTasks));
        const int count = section.m_section.NumComponent();
        for (int t = 0; t < kTasks; ++t)
        {
            const AnalysisTask& task = section.Tasks()[static_cast<std::size_t>(t)];
            for (int c = 0; c < count; ++c)
            {
                const std::string name = ComponentName(section.m_section.Component(c));
                SCOPED_TRACE("task " + std::to_string(t + 1) + ", component " +
                             std::to_string(c + 1) + " (" + name + ")");
                const bool isNew = std::any_of(added.begin(), added.end(),
                                               [&](const Part* p) { return name == p->name; });
                EXPECT_EQ(task.IncludesComponent(c), isNew || Included(t, name));
                EXPECT_EQ(task.CreepCoefficient(c), isNew ? 0.0 : Creep(name));
                for (const auto* prestrains : {&task.m_preload.componentPrestrains,
                                               &task.m_preload.adjustedComponentPrestrains})
                {
                    const auto found = prestrains->find(c);
                    if (isNew || t == 0)
                        EXPECT_EQ(prestrains->count(c), 0u) << "a prestrain";
                    else if (found == prestrains->end())
                        ADD_FAILURE() << "no prestrain";
                    else // the page's copy holds six decimals
                        EXPECT_NEAR(found->second.ulsPrestrain.ex, Prestrain(t, name), 1e-12);
                }
            }
            // Nothing is left stored for a component the section no longer has.
            const auto beyond = [&](const auto& byComponent)
            {
                return std::any_of(byComponent.begin(), byComponent.end(),
                                   [&](const auto& entry)
                                   { return entry.first < 0 || entry.first >= count; });
            };
            EXPECT_FALSE(beyond(task.m_component_active_states)) << "task " << t + 1;
            EXPECT_FALSE(beyond(task.m_creep_coefficients)) << "task " << t + 1;
            EXPECT_FALSE(beyond(task.m_preload.componentPrestrains)) << "task " << t + 1;
            EXPECT_FALSE(beyond(task.m_preload.adjustedComponentPrestrains)) << "task " << t + 1;
        }
    }

    /// The page's project becomes the section of `pieces` with its three tasks.
    void StartPieces(const std::vector<Piece>& pieces);
    /// Sends `message` on the section of `held` as the page holds it.
    void SendPieces(const std::vector<Piece>& held, const Message& message);
    /// Every task holds for each component what it held for its id, a new one nothing.
    void ExpectTasksFollowTheirIds(const std::vector<Piece>& pieces);
};

/// What a run of the section's tasks in order gives: each task's check messages and, for a
/// task that passes them, its cases' results.
struct TaskOutcome
{
    std::vector<std::string> messages;
    struct Case
    {
        bool status;
        double utilisation;
        double ex, kyy, kzz;
    };
    std::vector<Case> cases;
};

std::vector<TaskOutcome> RunTasks(Kavro::PellixApp& app)
{
    std::vector<TaskOutcome> outcomes;
    CPellixData& data = *app.pData();
    for (int t = 0; t < static_cast<int>(data.getSection(0).Tasks().size()); ++t)
    {
        TaskOutcome outcome;
        if (app.solveChecksPassed(outcome.messages, 0, t))
        {
            app.SolveTask(data.getSection(0), t);
            std::vector<int> indices(
                data.getSection(0).Tasks()[static_cast<std::size_t>(t)].m_cases.size());
            std::iota(indices.begin(), indices.end(), 0);
            rapidjson::Document doc(rapidjson::kObjectType);
            std::string err;
            EXPECT_TRUE(app.GetCaseResults(0, t, indices, doc, err, false)) << err;
            for (const rapidjson::Value& r : doc["results"].GetArray())
            {
                TaskOutcome::Case values{r.HasMember("status") && r["status"].GetBool(),
                                         r.HasMember("utilisation") ? r["utilisation"].GetDouble()
                                                                    : -1.0,
                                         0.0, 0.0, 0.0};
                if (r.HasMember("deformation") && r["deformation"].IsObject())
                {
                    values.ex = r["deformation"]["ex"].GetDouble();
                    values.kyy = r["deformation"]["kyy"].GetDouble();
                    values.kzz = r["deformation"]["kzz"].GetDouble();
                }
                outcome.cases.push_back(values);
            }
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

/// Utilisations of the edited and of the directly built section agree to the rounding of the
/// load searches (the edited one's components came through the page's JSON, a last digit off).
constexpr double kRounding = 1e-7;
/// Where a steel plate yields, strain planes a ten-thousandth apart carry the same load, and
/// the search stops at any of them: the planes answering a load agree to a thousandth of the
/// deformation's size.
constexpr double kPlaneRounding = 1e-3;

/// Steel strips on the web's sides yield over their whole depth together, which widens the
/// range of planes carrying the same load: projects whose bars differ in the fourteenth digit
/// of a millimetre were answered with planes 0.7 % apart, their utilisations agreeing to
/// kRounding.
constexpr double kStripPlaneRounding = 1e-2;

void ExpectSameOutcomes(const std::vector<TaskOutcome>& edited,
                        const std::vector<TaskOutcome>& direct,
                        double planeRounding = kPlaneRounding)
{
    ASSERT_EQ(edited.size(), direct.size());
    for (std::size_t t = 0; t < edited.size(); ++t)
    {
        SCOPED_TRACE("task " + std::to_string(t + 1));
        EXPECT_EQ(edited[t].messages, direct[t].messages);
        ASSERT_EQ(edited[t].cases.size(), direct[t].cases.size());
        for (std::size_t i = 0; i < edited[t].cases.size(); ++i)
        {
            SCOPED_TRACE("case " + std::to_string(i + 1));
            const TaskOutcome::Case& a = edited[t].cases[i];
            const TaskOutcome::Case& b = direct[t].cases[i];
            EXPECT_EQ(a.status, b.status);
            if (std::isfinite(b.utilisation))
                EXPECT_NEAR(a.utilisation, b.utilisation,
                            kRounding * std::max(1.0, std::abs(b.utilisation)));
            else
                EXPECT_EQ(a.utilisation, b.utilisation);
            // The plane's size: the largest strain it gives at the section's corners, 0.2 m or
            // so from its centroid.
            constexpr double kHalfDepth = 0.2;
            const double size =
                std::abs(b.ex) + kHalfDepth * (std::abs(b.kyy) + std::abs(b.kzz)) + 1e-9;
            EXPECT_NEAR(a.ex, b.ex, planeRounding * size);
            EXPECT_NEAR(a.kyy, b.kyy, planeRounding * size / kHalfDepth);
            EXPECT_NEAR(a.kzz, b.kzz, planeRounding * size / kHalfDepth);
        }
    }
}

/// The outcome of the project built directly with `parts` in that order.
std::vector<TaskOutcome> DirectOutcome(const Parts& parts, const Parts& added)
{
    Kavro::PellixApp app;
    Build(app, parts);
    // A new component is included in every task, with nothing stored.
    for (AnalysisTask& task : app.pData()->getSection(0).m_tasks)
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (std::find(added.begin(), added.end(), parts[i]) != added.end())
            {
                const int c = static_cast<int>(i);
                task.m_component_active_states.erase(c);
                task.m_creep_coefficients.erase(c);
                task.m_preload.componentPrestrains.erase(c);
                task.m_preload.adjustedComponentPrestrains.erase(c);
            }
    return RunTasks(app);
}


// Generated sequences ---------------------------------------------------------------------------

/// The shapes of the generated sections' components; a geometry edit changes a thickness.
enum class Shape
{
    Web,
    FrpPlate,
    TopPlate,
    Slab,
    Strip,
};

/// A component of a generated sequence, known to the test by `id` whatever the page names it.
/// Ids from kFirstNew on are components new in some message.
struct Piece
{
    int id;
    std::string name;
    Kavro::MatType type;
    Shape shape;
    /// Strips: which of the places on the web's sides.
    int slot = 0;
    /// Geometry edits so far.
    int edits = 0;
    /// Index into the grades of its material (kGrades).
    int grade = 0;
};

constexpr int kFirstNew = 100;

const std::vector<const wchar_t*>& GradesOf(Kavro::MatType type)
{
    static const std::vector<const wchar_t*> concrete = {L"C30/37", L"C35/45", L"C40/50"};
    static const std::vector<const wchar_t*> steel = {L"S355", L"S275"};
    static const std::vector<const wchar_t*> frp = {L"CFRP E165", L"CFRP E210"};
    return type == Kavro::MAT_CONCRETE ? concrete : type == Kavro::MAT_STEEL ? steel : frp;
}

std::string Number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

/// The profile and place, mm (depth, width, then the translation y|z).
std::string Profile(const Piece& piece)
{
    const double e = piece.edits;
    switch (piece.shape)
    {
    case Shape::Web:
        return "STD R 400 250";
    case Shape::FrpPlate:
    {
        const double t = 1.4 - 0.1 * e;
        return "STD R " + Number(t) + " 200 [T(0|" + Number(-200.0 - t / 2) + ")]";
    }
    case Shape::TopPlate:
    {
        const double t = 10.0 + 2.0 * e;
        return "STD R " + Number(t) + " 200 [T(0|" + Number(200.0 + t / 2) + ")]";
    }
    case Shape::Slab:
    {
        const double d = 100.0 + 20.0 * e;
        return "STD R " + Number(d) + " 600 [T(0|" + Number(200.0 + d / 2) + ")]";
    }
    case Shape::Strip:
    {
        const double w = 8.0 + 2.0 * e;
        const double side = piece.slot % 2 == 0 ? 1.0 : -1.0;
        const double z = -150.0 + 45.0 * (piece.slot / 2 % 7);
        return "STD R 40 " + Number(w) + " [T(" + Number(side * (125.0 + w / 2)) + "|" +
               Number(z) + ")]";
    }
    }
    return {};
}

/// Material, grade and profile: what the program knows a renamed component by.
bool SameDefinition(const Piece& a, const Piece& b)
{
    return a.type == b.type && a.grade == b.grade && Profile(a) == Profile(b);
}

// What each task holds for an original component, by its id: task 1 leaves out ids 1 and 4;
// every task gives each its own creep coefficient; tasks 2 and 3 hold a prestrain of each.
bool IncludedById(int iTask, int id)
{
    return !(iTask == 0 && id % 3 == 1);
}

double CreepById(int id)
{
    return 1.0 + 0.1 * id;
}

double PrestrainById(int iTask, int id)
{
    return 1e-5 * (10.0 * iTask + id + 1.0);
}

CSecComp MakePiece(const CPellixData& data, const Piece& piece)
{
    CSecComp component(piece.type, 0);
    component.SetName(Kavro::to_wstring(piece.name));
    component.SetFromDesc(Profile(piece));
    const int grade =
        data.FindMaterial(GradesOf(piece.type).at(static_cast<std::size_t>(piece.grade)), piece.type)
            .second;
    EXPECT_GE(grade, 0) << piece.name;
    component.SetMaterialGrade(grade);
    if (piece.shape == Shape::Web)
    {
        const int rebar = data.FindMaterial(L"B500B", Kavro::MAT_REINFORCEMENT).second;
        component.SetBars({Bar(-0.08, -0.15, 0.016, rebar), Bar(0.0, -0.15, 0.016, rebar),
                           Bar(0.08, -0.15, 0.016, rebar), Bar(-0.08, 0.15, 0.012, rebar),
                           Bar(0.08, 0.15, 0.012, rebar)});
    }
    return component;
}

using Pieces = std::vector<Piece>;

/// The project of one section of `pieces` in that order, with the three tasks holding what
/// they hold for each original component; new ones are included with nothing stored.
void BuildPieces(Kavro::PellixApp& app, const Pieces& pieces)
{
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(kRefinementPoints);
    Kavro::Data::CSection geometry(L"S1");
    for (const Piece& piece : pieces)
        geometry.AddComponent(MakePiece(data, piece));
    app.AddSection(geometry);
    for (int t = 0; t < kTasks; ++t)
    {
        AnalysisTask task = StageTask(t);
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            const int c = static_cast<int>(i);
            const int id = pieces[i].id;
            if (id >= kFirstNew)
                continue;
            if (!IncludedById(t, id))
                task.m_component_active_states[c] = false;
            task.m_creep_coefficients[c] = CreepById(id);
            if (t > 0)
            {
                ComponentPrestrains prestrain;
                prestrain.ulsPrestrain.ex = PrestrainById(t, id);
                task.m_preload.componentPrestrains[c] = prestrain;
                task.m_preload.adjustedComponentPrestrains[c] = prestrain;
            }
        }
        for (const Vec3<double>& load : kComponentLoads)
            task.addCase(Kavro::Data::Pellix9::AnalysisCase(load));
        app.addTask(0, task);
    }
}

/// A component as the page makes a new one.
rapidjson::Value PieceJson(const Piece& piece, rapidjson::Document::AllocatorType& allocator)
{
    Kavro::PellixApp app;
    CPellixData& data = *app.pData();
    Kavro::Data::CSection geometry(L"S1");
    geometry.AddComponent(MakePiece(data, piece));
    app.AddSection(geometry);
    rapidjson::Document sections(rapidjson::kArrayType);
    sections.CopyFrom(data.SectionsToJson(sections.GetAllocator(), true), sections.GetAllocator());
    return rapidjson::Value(sections[0]["components"][0], allocator);
}

/// One message of a sequence: the components as the page sends them, what it did, and how it
/// sends the tasks.
struct Message
{
    Pieces sent;
    std::string edits;
    Sender sender;
};

/// Draws the edits of one message on `held`: one to three of delete, insert (first, between,
/// last), swap, reverse, rename, copy, geometry and grade edit, each drawn again until it is
/// one the message can say: a renamed component is neither edited nor copied in it, and its
/// definition is its own; a copied one is not deleted or renamed, nor is any other component
/// of its definition (which would make the copy a renamed one); new components and new names
/// are never ones the section had.
Message DrawMessage(const Pieces& held, std::mt19937& random, int& nextId, int& nextSlot)
{
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    Message message{held, {}, pick(10) < 3 ? Sender::TasksRenumbered : Sender::TasksAsTheyWere};
    Pieces& sent = message.sent;
    std::set<int> renamed, edited, copied, deleted;
    std::vector<Piece> deletedPieces, copiedDefinitions;
    const auto heldPiece = [&](int id) -> const Piece*
    {
        const auto found =
            std::find_if(held.begin(), held.end(), [&](const Piece& p) { return p.id == id; });
        return found == held.end() ? nullptr : &*found;
    };
    const auto sharesDefinition = [](const std::vector<Piece>& list, const Piece& piece)
    {
        return std::any_of(list.begin(), list.end(),
                           [&](const Piece& p) { return SameDefinition(p, piece); });
    };
    const std::size_t editCount = 1 + pick(3);
    std::size_t done = 0;
    for (int attempt = 0; done < editCount && attempt < 50; ++attempt)
    {
        const std::size_t n = sent.size();
        const std::size_t i = pick(n);
        Piece& piece = sent[i];
        const Piece* before = heldPiece(piece.id);
        std::string edit;
        switch (pick(9))
        {
        case 0: // delete
        {
            if (n <= 2 || piece.shape == Shape::Web || copied.count(piece.id) != 0 ||
                (before != nullptr && sharesDefinition(copiedDefinitions, *before)))
                continue;
            edit = "delete " + piece.name;
            if (before != nullptr)
            {
                deleted.insert(piece.id);
                deletedPieces.push_back(*before);
            }
            sent.erase(sent.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        case 1: // insert
        {
            if (n >= 6)
                continue;
            const std::size_t place = std::vector<std::size_t>{0, n / 2, n}[pick(3)];
            const int id = nextId++;
            const Piece strip{id, "Strip " + std::to_string(id), Kavro::MAT_STEEL, Shape::Strip,
                              nextSlot++};
            edit = "insert " + strip.name + " at " + std::to_string(place + 1);
            sent.insert(sent.begin() + static_cast<std::ptrdiff_t>(place), strip);
            break;
        }
        case 2: // swap
        {
            const std::size_t j = pick(n);
            if (j == i)
                continue;
            edit = "swap " + piece.name + " and " + sent[j].name;
            std::swap(sent[i], sent[j]);
            break;
        }
        case 3:
            edit = "reverse";
            std::reverse(sent.begin(), sent.end());
            break;
        case 4: // rename
        {
            if (before == nullptr || renamed.count(piece.id) || edited.count(piece.id) ||
                copied.count(piece.id) ||
                std::count_if(held.begin(), held.end(),
                              [&](const Piece& p) { return SameDefinition(p, *before); }) != 1)
                continue;
            const std::string name = piece.name + " r" + std::to_string(nextId++);
            edit = "rename " + piece.name + " to " + name;
            piece.name = name;
            renamed.insert(piece.id);
            break;
        }
        case 5: // copy, placed anywhere, of the definition the section held
        {
            if (piece.shape == Shape::Web || n >= 6 || renamed.count(piece.id) != 0)
                continue;
            Piece copy = before != nullptr ? *before : piece;
            if (sharesDefinition(deletedPieces, copy))
                continue;
            if (std::any_of(renamed.begin(), renamed.end(),
                            [&](int id) { return SameDefinition(*heldPiece(id), copy); }))
                continue;
            copy.id = nextId++;
            copy.name = piece.name + " copy " + std::to_string(copy.id);
            copied.insert(piece.id);
            copiedDefinitions.push_back(copy);
            const std::size_t place = pick(n + 1);
            edit = "copy " + piece.name + " to " + std::to_string(place + 1);
            sent.insert(sent.begin() + static_cast<std::ptrdiff_t>(place), copy);
            break;
        }
        case 6: // geometry
        case 7:
        {
            if (piece.shape == Shape::Web || renamed.count(piece.id) != 0)
                continue;
            edit = "reshape " + piece.name;
            ++piece.edits;
            edited.insert(piece.id);
            break;
        }
        default: // grade
        {
            if (renamed.count(piece.id) != 0)
                continue;
            edit = "regrade " + piece.name;
            piece.grade = (piece.grade + 1) % static_cast<int>(GradesOf(piece.type).size());
            edited.insert(piece.id);
            break;
        }
        }
        message.edits += (message.edits.empty() ? "" : ", ") + edit;
        ++done;
    }
    return message;
}

} // namespace

// The section of the report: the web (component 1) and an FRP plate (component 2); task 1 has
// the web on and the plate off, tasks 2 and 3 are preloaded from it with prestrains on both.
TEST_F(ComponentEditsTest, ADeletedOrInsertedComponentTakesNoOtherComponentsTaskData)
{
    struct Case
    {
        const char* name;
        /// The arrangements sent in turn.
        std::vector<Parts> edits;
        Parts added;
        /// The first check message of each task afterwards ("" when it passes).
        std::vector<std::string> first;
    };
    const std::vector<Case> cases = {
        {"the web deleted",
         {{&kFrpPlate}},
         {},
         {"Error from task 1: There are no active components to solve",
          "Error from task 2: Task 2 is not a valid because it doesn't share active components "
          "with the reference task 1 for component preload",
          "Error from task 3: Task 3 is not a valid because it doesn't share active components "
          "with the reference task 1 for component preload"}},
        {"swapped, then the plate deleted", {{&kFrpPlate, &kWeb}, {&kWeb}}, {}, {"", "", ""}},
        {"a steel plate inserted first",
         {{&kTopPlate, &kWeb, &kFrpPlate}},
         {&kTopPlate},
         {"", "", ""}},
        {"the plate deleted, then a steel plate added as component 2",
         {{&kWeb}, {&kWeb, &kTopPlate}},
         {&kTopPlate},
         {"", "", ""}},
        {"a steel plate added as component 3",
         {{&kWeb, &kFrpPlate, &kTopPlate}},
         {&kTopPlate},
         {"", "", ""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start({&kWeb, &kFrpPlate});
        for (const Parts& parts : c.edits)
            SendSection(parts);
        ExpectTasksFollowTheirComponents(c.added);
        for (int t = 0; t < kTasks; ++t)
        {
            std::vector<std::string> errs;
            Facade().preSolutionChecksPassed(errs, 0, t);
            EXPECT_EQ(errs.empty() ? std::string() : errs.front(),
                      c.first[static_cast<std::size_t>(t)])
                << "task " << t + 1;
        }
    }
}

// For sections of two and three components, every delete, insert at each place, swap, and
// delete followed by an add in the deleted component's place, sent by a page that sends the
// tasks as they were and by one that renumbers them itself: each task's data stays with its
// component, and the tasks check and solve as the project built directly in the new order.
TEST_F(ComponentEditsTest, EveryEditOfTheComponentsKeepsEachTasksDataWithItsComponent)
{
    struct Sweep
    {
        Parts parts;
        /// The component that inserts and adds bring.
        const Part* added;
    };
    const Sweep sweeps[] = {{{&kWeb, &kFrpPlate}, &kTopPlate},
                            {{&kWeb, &kFrpPlate, &kTopPlate}, &kSidePlate}};
    struct Edit
    {
        std::string name;
        std::vector<Parts> steps;
        Parts added;
    };
    // Under a sanitizer, where each edit costs tens of times more, a share of the edits is
    // checked and a smaller one solved, turning from run to run (the solves, a tenth, among the
    // edits checked, a half).
    const Kavro::Tests::SanitizerShare checked(2);
    const Kavro::Tests::SanitizerShare solved(10);
    SCOPED_TRACE(solved.Trace());
    std::size_t variant = 0;
    for (const Sweep& sweep : sweeps)
    {
        const Parts& parts = sweep.parts;
        const std::size_t n = parts.size();
        std::vector<Edit> edits;
        for (std::size_t k = 0; k < n; ++k)
        {
            Parts without = parts;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
            edits.push_back({"component " + std::to_string(k + 1) + " deleted", {without}, {}});
            Parts replaced = without;
            replaced.insert(replaced.begin() + static_cast<std::ptrdiff_t>(k), sweep.added);
            edits.push_back({"component " + std::to_string(k + 1) +
                                 " deleted, then one added in "
                                 "its place",
                             {without, replaced},
                             {sweep.added}});
        }
        for (std::size_t place = 0; place <= n; ++place)
        {
            Parts with = parts;
            with.insert(with.begin() + static_cast<std::ptrdiff_t>(place), sweep.added);
            edits.push_back(
                {"one inserted as component " + std::to_string(place + 1), {with}, {sweep.added}});
        }
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
            {
                Parts swapped = parts;
                std::swap(swapped[i], swapped[j]);
                edits.push_back({"components " + std::to_string(i + 1) + " and " +
                                     std::to_string(j + 1) + " swapped",
                                 {swapped},
                                 {}});
            }
        for (const Edit& edit : edits)
        {
            if (!checked.Takes(variant))
            {
                ++variant;
                continue;
            }
            SCOPED_TRACE(std::to_string(n) + " components, " + edit.name);
            std::string renumbered;
            for (const Sender sender : {Sender::TasksRenumbered, Sender::TasksAsTheyWere})
            {
                SCOPED_TRACE(sender == Sender::TasksRenumbered ? "tasks renumbered by the page"
                                                               : "tasks sent as they were");
                Start(parts);
                for (const Parts& step : edit.steps)
                    SendSection(step, sender);
                ExpectTasksFollowTheirComponents(edit.added);
                // The bars too are where the other page's edit put them.
                rapidjson::Document sections(rapidjson::kArrayType);
                sections.CopyFrom(Data().SectionsToJson(sections.GetAllocator(), true),
                                  sections.GetAllocator());
                const std::string components =
                    Kavro::Util::JSONUtility::GetJsonStringUtf8(sections[0]["components"]);
                if (sender == Sender::TasksRenumbered)
                    renumbered = components;
                else
                    EXPECT_EQ(components, renumbered);
            }
            // The solves of the two projects cost most of the sweep.
            if (!solved.Takes(variant++))
                continue;
            Kavro::PellixApp edited;
            *edited.pData() = CPellixData(Data());
            edited.pData()->setSurfaceRefinementPoints(kRefinementPoints);
            ExpectSameOutcomes(RunTasks(edited), DirectOutcome(edit.steps.back(), edit.added));
        }
    }
}

void ComponentEditsTest::StartPieces(const Pieces& pieces)
{
    Kavro::PellixApp built;
    BuildPieces(built, pieces);
    {
        const AnalysisCasePauser pause;
        const std::unique_lock queue(CPellixData::m_cases_queue_mutex);
        Data() = CPellixData(*built.pData());
    }
    window->ResetSolvedModel(Data());
}

void ComponentEditsTest::SendPieces(const Pieces& held, const Message& message)
{
    rapidjson::Document sections(rapidjson::kArrayType);
    auto& allocator = sections.GetAllocator();
    sections.CopyFrom(Data().SectionsToJson(allocator, true), allocator);
    rapidjson::Value& section = sections[0];
    const auto heldPlace = [&](int id)
    {
        const auto found =
            std::find_if(held.begin(), held.end(), [&](const Piece& p) { return p.id == id; });
        return found == held.end() ? -1 : static_cast<int>(found - held.begin());
    };
    rapidjson::Value components(rapidjson::kArrayType);
    for (const Piece& piece : message.sent)
    {
        // A component the section has as the page holds it, with the page's edits; a copy as
        // the page holds the component copied; a new one as the page makes it.
        int place = heldPlace(piece.id);
        if (place < 0)
            place = static_cast<int>(std::find_if(held.begin(), held.end(),
                                                  [&](const Piece& p)
                                                  { return SameDefinition(p, piece); }) -
                                     held.begin());
        if (place < 0 || place >= static_cast<int>(held.size()))
        {
            components.PushBack(PieceJson(piece, allocator), allocator);
            continue;
        }
        const Piece& was = held[static_cast<std::size_t>(place)];
        rapidjson::Value component(section["components"][place], allocator);
        component["name"].SetString(piece.name.c_str(), allocator);
        if (piece.grade != was.grade)
            component["grade"].SetString(
                Kavro::to_string(GradesOf(piece.type)[static_cast<std::size_t>(piece.grade)])
                    .c_str(),
                allocator);
        if (Profile(piece) != Profile(was))
            component["profile"].SetString(Profile(piece).c_str(), allocator);
        components.PushBack(component, allocator);
    }
    section["components"] = components;
    std::vector<int> places;
    if (message.sender == Sender::TasksRenumbered)
        for (const Piece& was : held)
        {
            const auto found = std::find_if(message.sent.begin(), message.sent.end(),
                                            [&](const Piece& p) { return p.id == was.id; });
            places.push_back(found == message.sent.end()
                                 ? -1
                                 : static_cast<int>(found - message.sent.begin()));
        }
    SendDefinition(section, message.sender, places);
}

void ComponentEditsTest::ExpectTasksFollowTheirIds(const Pieces& pieces)
{
    const Kavro::Data::Pellix9::PellixSection& section = Data().getSection(0);
    const int count = section.m_section.NumComponent();
    ASSERT_EQ(count, static_cast<int>(pieces.size()));
    ASSERT_EQ(section.Tasks().size(), static_cast<std::size_t>(kTasks));
    for (int c = 0; c < count; ++c)
        ASSERT_EQ(ComponentName(section.m_section.Component(c)),
                  pieces[static_cast<std::size_t>(c)].name);
    for (int t = 0; t < kTasks; ++t)
    {
        const AnalysisTask& task = section.Tasks()[static_cast<std::size_t>(t)];
        for (int c = 0; c < count; ++c)
        {
            const Piece& piece = pieces[static_cast<std::size_t>(c)];
            SCOPED_TRACE("task " + std::to_string(t + 1) + ", component " + std::to_string(c + 1) +
                         " (" + piece.name + ")");
            const bool isNew = piece.id >= kFirstNew;
            EXPECT_EQ(task.IncludesComponent(c), isNew || IncludedById(t, piece.id));
            EXPECT_EQ(task.CreepCoefficient(c), isNew ? 0.0 : CreepById(piece.id));
            for (const auto* prestrains : {&task.m_preload.componentPrestrains,
                                           &task.m_preload.adjustedComponentPrestrains})
            {
                const auto found = prestrains->find(c);
                if (isNew || t == 0)
                    EXPECT_EQ(prestrains->count(c), 0u) << "a prestrain";
                else if (found == prestrains->end())
                    ADD_FAILURE() << "no prestrain";
                else // the page's copy holds six decimals
                    EXPECT_NEAR(found->second.ulsPrestrain.ex, PrestrainById(t, piece.id), 1e-12);
            }
        }
        const auto beyond = [&](const auto& byComponent)
        {
            return std::any_of(byComponent.begin(), byComponent.end(),
                               [&](const auto& entry)
                               { return entry.first < 0 || entry.first >= count; });
        };
        EXPECT_FALSE(beyond(task.m_component_active_states)) << "task " << t + 1;
        EXPECT_FALSE(beyond(task.m_creep_coefficients)) << "task " << t + 1;
        EXPECT_FALSE(beyond(task.m_preload.componentPrestrains)) << "task " << t + 1;
        EXPECT_FALSE(beyond(task.m_preload.adjustedComponentPrestrains)) << "task " << t + 1;
    }
}

// Sequences of messages over sections of two and three components (concrete and a CFRP plate,
// concrete in two parts, concrete with a steel and a CFRP plate), each message doing one to
// three of delete, insert, swap, reverse, rename, copy, geometry and grade edit, the tasks sent
// as they were or renumbered by the page: after every message each task's data sits on its
// component by identity and new components hold nothing; at the end of each sequence the
// tasks check and solve as the same project built directly.
TEST_F(ComponentEditsTest, SequencesOfMessagesOfSeveralEditsKeepEachTasksDataByIdentity)
{
    const std::vector<Pieces> starts = {
        {{0, "Web", Kavro::MAT_CONCRETE, Shape::Web}, {1, "FRP plate", Kavro::MAT_FRP, Shape::FrpPlate}},
        {{0, "Web", Kavro::MAT_CONCRETE, Shape::Web}, {1, "Slab", Kavro::MAT_CONCRETE, Shape::Slab}},
        {{0, "Web", Kavro::MAT_CONCRETE, Shape::Web},
         {1, "Top plate", Kavro::MAT_STEEL, Shape::TopPlate},
         {2, "FRP plate", Kavro::MAT_FRP, Shape::FrpPlate}},
    };
    constexpr int kSequencesPerStart = 5;
    constexpr int kMessages = 4;
    // Under a sanitizer, where each message costs tens of times more, a share of the sequences,
    // turning from run to run.
    const Kavro::Tests::SanitizerShare share(3);
    SCOPED_TRACE(share.Trace());
    int sequence = 0;
    int messages = 0;
    std::size_t renumbered = 0;
    for (const Pieces& start : starts)
        for (int s = 0; s < kSequencesPerStart; ++s, ++sequence)
        {
            if (!share.Takes(static_cast<std::size_t>(sequence)))
                continue;
            SCOPED_TRACE("sequence " + std::to_string(sequence + 1));
            std::mt19937 random(static_cast<unsigned>(1009 * sequence + 17));
            int nextId = kFirstNew;
            int nextSlot = 0;
            Pieces pieces = start;
            StartPieces(pieces);
            std::string sent;
            for (int m = 0; m < kMessages; ++m)
            {
                const Message message = DrawMessage(pieces, random, nextId, nextSlot);
                SCOPED_TRACE("message " + std::to_string(m + 1) + ": " + message.edits +
                             (message.sender == Sender::TasksRenumbered ? ", tasks renumbered"
                                                                        : ", tasks as they were"));
                renumbered += message.sender == Sender::TasksRenumbered ? 1 : 0;
                ++messages;
                sent += "; " + message.edits;
                SendPieces(pieces, message);
                pieces = message.sent;
                ExpectTasksFollowTheirIds(pieces);
                if (HasFatalFailure())
                    return;
            }
            // The solves cost most of the sweep: every second sequence is solved.
            if (sequence % 2 != 0)
                continue;
            SCOPED_TRACE("after" + sent);
            Kavro::PellixApp edited;
            *edited.pData() = CPellixData(Data());
            edited.pData()->setSurfaceRefinementPoints(kRefinementPoints);
            Kavro::PellixApp direct;
            BuildPieces(direct, pieces);
            ExpectSameOutcomes(RunTasks(edited), RunTasks(direct), kStripPlaneRounding);
        }
    // Both kinds of page were met.
    EXPECT_GT(renumbered, 0u);
    EXPECT_LT(renumbered, static_cast<std::size_t>(messages));
}

} // namespace Pellix::Testing
