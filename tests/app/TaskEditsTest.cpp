// Task edits from the page on a beam with a steel plate below it and a task preloaded from the
// first: an edit is stored and used, or refused whole in the words of the task checks.

#include "SanitizerShare.h"
#include "SolvedBeam.h"

#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "VmUtil/Json.h"
#include "model/AnalysisTask.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "solver/Solver.h"
#include "solver/SolverSettings.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Pellix::Testing
{
namespace
{

using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisTask;

/// The beam of SolvedBeam with a 300 x 10 S355 plate glued under it (component 2), and task 2
/// preloaded from case 1 of task 1. Task 1 includes the beam only, task 2 both.
void BuildPlatedBeam(Kavro::PellixApp& app)
{
    BuildBeam(app, 4);
    CPellixData& data = *app.pData();
    Kavro::Data::CSecComp plate(Kavro::MAT_STEEL, 0);
    plate.SetFromDesc(std::string("STD R 10 300"));
    plate.SetMaterialGrade(data.FindMaterial(L"S355", Kavro::MAT_STEEL).second);
    plate.SetUserOrigin({0.0, 0.255});
    data.getSection(0).m_section.AddComponent(plate);
    AnalysisTask& first = data.getSection(0).Task(0);
    first.m_component_active_states = {{0, true}, {1, false}};

    AnalysisTask second = first;
    second.RefreshGUID();
    second.m_component_active_states = {{0, true}, {1, true}};
    second.m_has_preload = true;
    second.m_preload.taskRef = 1;
    second.m_preload.caseRef = 1;
    app.addTask(0, second);
}

class TaskEditTest : public PageMessageTest
{
protected:
    void SetUp() override
    {
        PageMessageTest::SetUp();
        Kavro::PellixApp built;
        BuildPlatedBeam(built);
        {
            const AnalysisCasePauser pause;
            const std::unique_lock queue(CPellixData::m_cases_queue_mutex);
            Data() = CPellixData(*built.pData());
        }
        window->RefreshSavedModelText();
    }

    void TearDown() override
    {
        TakeDown();
        CPellixData::m_continue_case_analysis = true;
    }

    CPellixData& Data() { return *Facade().pData(); }
    AnalysisTask& Task(int iTask) { return Data().getSection(0).Task(iTask); }

    /// "_updateTask" with `task` as task `iTask` of section 1, as the page writes it.
    std::wstring UpdatePayload(const AnalysisTask& task, int iTask, bool solve = false)
    {
        rapidjson::Document payload(rapidjson::kObjectType);
        auto& a = payload.GetAllocator();
        rapidjson::Value definition = task.toJson(a, false, false, 2);
        definition.AddMember("iSec", 0, a);
        definition.AddMember("iTask", iTask, a);
        payload.AddMember("taskDefinition", definition, a);
        if (solve)
            payload.AddMember("solveTask", true, a);
        return Kavro::Util::JSONUtility::GetJsonString(payload);
    }

    static std::vector<std::string> Snackbars(const Calls& calls)
    {
        std::vector<std::string> shown;
        for (const std::string& call : calls)
            if (NameOf(call) == "snackbar")
                shown.push_back(call);
        return shown;
    }

    /// The project saved and opened again in a program of its own is the project.
    void ExpectReopensTheSame(const std::string& name)
    {
        const fs::path file = m_root / name;
        std::string reason;
        ASSERT_TRUE(Facade().Save(file, false, reason)) << reason;
        Kavro::PellixApp other;
        std::string error;
        ASSERT_TRUE(other.Open(file, error).opened) << error;
        EXPECT_EQ(other.fileString(true), Facade().fileString(true));
    }

    /// Saves the project and opens it again: every task without results, as after opening.
    void SaveAndReopen(const char* name)
    {
        const fs::path file = m_root / name;
        std::string reason;
        ASSERT_TRUE(Facade().Save(file, false, reason)) << reason;
        std::string error;
        ASSERT_TRUE(Facade().Open(file, error).opened) << error;
    }
};

std::string Refusal(const std::string& what)
{
    return "snackbar error: The message \"_updateTask\" could not be carried out: " + what;
}

TEST_F(TaskEditTest, AnEditNoSolveCouldAcceptIsRefusedWholeInTheWordsOfTheCheck)
{
    // Prestrains from an earlier solve, which a stored edit would have cleared.
    Task(1).m_preload.componentPrestrains[0].ulsPrestrain.ex = -1e-4;
    struct Case
    {
        const char* name;
        std::function<void(AnalysisTask&)> edit;
        std::string words;
    };
    const std::string p = "Error from task 2: ";
    const std::vector<Case> cases = {
        {"a preload case that does not exist",
         [](AnalysisTask& t) { t.m_preload.caseRef = 99; },
         p + "Case 99 is not available from the given task for component preload."},
        {"every component switched off",
         [](AnalysisTask& t) {
             t.m_component_active_states = {{0, false}, {1, false}};
         },
         p + "There are no active components to solve. " + p +
             "Task 2 is not a valid because it doesn't share active components with the "
             "reference task 1 for component preload."},
        {"creep -1 on a long term",
         [](AnalysisTask& t) {
             t.m_load_term = Kavro::Data::LOADTERM_LONG;
             t.m_creep_coefficients = {{0, -1.0}};
         },
         p + "the creep coefficient of component 1 is -1; a creep coefficient is a number from 0 "
             "to 100. " +
             p +
             "Different load term or creep coefficients are not allowed between the current "
             "(Task 2) and the referenced task (Task 1)."},
        {"components the reference task does not share",
         [](AnalysisTask& t) {
             t.m_component_active_states = {{0, false}, {1, true}};
         },
         p + "Task 2 is not a valid because it doesn't share active components with the "
             "reference task 1 for component preload."},
        {"a long term whose creep differs from the reference's",
         [](AnalysisTask& t) {
             t.m_load_term = Kavro::Data::LOADTERM_LONG;
             t.m_creep_coefficients = {{0, 2.0}};
         },
         p + "Different load term or creep coefficients are not allowed between the current "
             "(Task 2) and the referenced task (Task 1)."},
        {"a negative nominal cover", [](AnalysisTask& t) { t.m_code_options.SetCnom(-0.03); },
         p + "the nominal cover Cnom should not be negative."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring text = Facade().fileString(true);
        AnalysisTask edited = Task(1);
        c.edit(edited);
        const Calls calls = Send(L"_updateTask", UpdatePayload(edited, 1));
        ASSERT_EQ(calls.size(), 2u) << calls.front();
        EXPECT_EQ(calls[0], Refusal(c.words));
        EXPECT_EQ(calls[1], R"(setLoading {"status":false,"message":"","delay":0})");
        EXPECT_EQ(Facade().fileString(true), text);
        EXPECT_EQ(Task(1).m_preload.componentPrestrains.size(), 1u);
    }
}

TEST_F(TaskEditTest, AnEditRightAfterOpeningIsStoredWithoutAnErrorAndSolvesItsReferenceFirst)
{
    SaveAndReopen("plated.pxs");
    ASSERT_EQ(Data().getSection(0).Tasks().size(), 2u);
    ASSERT_FALSE(Task(0).m_result);

    // Task 2 with the plate switched off: stored, and an unsolved task 1 is no error.
    AnalysisTask edited = Task(1);
    edited.m_component_active_states = {{0, true}, {1, false}};
    Calls calls = Send(L"_updateTask", UpdatePayload(edited, 1));
    EXPECT_EQ(Snackbars(calls), std::vector<std::string>{});
    EXPECT_FALSE(Task(1).IncludesComponent(1));
    SaveAndReopen("plated.pxs");
    EXPECT_FALSE(Task(1).IncludesComponent(1));
    EXPECT_TRUE(Task(1).IncludesComponent(0));

    // Solving task 2 solves task 1 first, whose results give task 2 its prestrains.
    AnalysisTask noted = Task(1);
    noted.m_user_notes = "solve";
    calls = Send(L"_updateTask", UpdatePayload(noted, 1, true));
    EXPECT_EQ(Snackbars(calls), std::vector<std::string>{});
    const auto solving = [&](const char* number)
    {
        return std::find(calls.begin(), calls.end(),
                         std::string(R"(setLoading {"status":true,"message":"Analysing Task )") +
                             number + R"(...","delay":0})");
    };
    ASSERT_NE(solving("1"), calls.end());
    ASSERT_NE(solving("2"), calls.end());
    EXPECT_LT(solving("1"), solving("2"));
    EXPECT_TRUE(Task(0).m_result);
    EXPECT_TRUE(Task(1).m_result);
    EXPECT_EQ(Task(1).m_preload.adjustedComponentPrestrains.count(0), 1u);
}

TEST_F(TaskEditTest, ABarPlacedByHandBesideBarGroupsIsRefusedNotDropped)
{
    const int b500 = Data().FindMaterial(L"B500B", Kavro::MAT_REINFORCEMENT).second;
    const std::string label = Kavro::to_string(Data().ReinforcementMaterial(b500).Label());
    const auto definition = [&](const std::string& bars)
    {
        return Wide(R"({"iSec":1,"definition":{"name":"Column","components":[
            {"material":"concrete","grade":"C30/37","profile":"STD R 500 300",
             "reinforcement":{"groups":[{"type":"POINT","description":"POINT -100,-200 \")" +
                    label + R"(\"20"}]},"bars":[)" + bars + "]}]}}");
    };
    const std::string made = R"({"y":-100,"z":-200,"diameter":20,"grade":)" +
                             std::to_string(b500) + "}";
    const std::string byHand = R"({"y":0,"z":0,"diameter":16,"grade":)" + std::to_string(b500) +
                               "}";

    // A bar beside the group's: refused, and no section is added.
    const std::wstring text = Facade().fileString(true);
    Calls calls = Send(L"_setSection", definition(made + "," + byHand));
    ASSERT_EQ(calls.size(), 2u) << Kavro::to_string(definition(made + "," + byHand));
    EXPECT_EQ(calls[0],
              "snackbar error: The message \"_setSection\" could not be carried out: Component 1 "
              "has bar groups and a bar placed by hand (bar 2): the groups make every bar of a "
              "component that has them, so the bar would be lost. Place it with a bar group, or "
              "remove the component's bar groups.");
    EXPECT_EQ(Facade().fileString(true), text);

    // The bar the group makes, sent back as the page shows it: stored.
    calls = Send(L"_setSection", definition(made));
    EXPECT_EQ(Snackbars(calls), std::vector<std::string>{});
    ASSERT_EQ(Data().NumSections(), 2);
    EXPECT_EQ(Data().getSection(1).m_section.Component(0).Concrete().Bars().size(), 1u);
}

/// The settings the solver gathers for the strength part of a task.
struct TaskEditSettingsProbe : Kavro::Tarnex::Pellix9::Solver
{
    static Kavro::Tarnex::Pellix9::SolverSettings Strength(const CPellixData& data,
                                                          Kavro::Data::Pellix9::PellixSection& section,
                                                          int iTask)
    {
        return GetSolverSettings(data, section, iTask, Kavro::Tarnex::Pellix9::Strength,
                                 Kavro::Data::LOADTERM_TASK, Kavro::Data::LOADSTATE_ULS);
    }
};

TEST_F(TaskEditTest, EveryTaskOptionAndPreloadMemberIsUsedOrRefused)
{
    // Task 1 solved once: the preload of task 2 is worked out from its results.
    Facade().SolveTask(Data().getSection(0), 0);
    using Settings = Kavro::Tarnex::Pellix9::SolverSettings;
    struct Member
    {
        const char* name;
        /// Where the member sits in the task's JSON: "codeOptions", "preload" or "creep".
        const char* where;
        /// The value the task and the solver's settings hold for it.
        std::function<double(const AnalysisTask&, const Settings&)> used;
        double valid;
        /// Of 0, -1, the smallest subnormal and 1e308, those refused (by index).
        std::vector<int> refused;
    };
    using T = const AnalysisTask&;
    using S = const Settings&;
    const std::vector<Member> members = {
        // A cover beyond the 0.51 m deep section makes BS 5400-4 equation 24 meaningless.
        {"Cnom", "codeOptions", [](T t, S s) { return t.m_code_options.Cnom() == s.cnom ? s.cnom : -9; },
         0.04, {1, 3}},
        {"coverFactor", "codeOptions",
         [](T t, S s) { return t.m_code_options.CoverFactor() == s.coverFactor ? s.coverFactor : -9; },
         3.0, {0, 1}},
        {"MqMgRatio", "codeOptions",
         [](T t, S s) { return t.m_code_options.MqMgRatio() == s.mqMgRatio ? s.mqMgRatio : -9; },
         0.5, {1}},
        {"userDefinedPhiLower", "codeOptions",
         [](T, S s) { return s.userReductionFactors.phiLower; }, 0.65, {1, 3}},
        {"userDefinedPhiHigher", "codeOptions",
         [](T, S s) { return s.userReductionFactors.phiHigher; }, 0.9, {1, 3}},
        {"userDefinedStrainLower", "codeOptions",
         [](T, S s) { return s.userReductionFactors.strainLower; }, 0.002, {1}},
        {"userDefinedStrainHigher", "codeOptions",
         [](T, S s) { return s.userReductionFactors.strainHigher; }, 0.005, {1}},
        // A creep coefficient above 100 folds the creep curve.
        {"creepCoefficient", "creep",
         [](T, S s) { return s.creepCoefficients.count(0) ? s.creepCoefficients.at(0) : 0.0; },
         1.5, {1, 3}},
    };
    const double values[] = {0.0, -1.0, std::numeric_limits<double>::denorm_min(), 1e308};

    // Under a sanitizer, where a save and an opening cost tens of times more, a share of the
    // values, turning from run to run and from member to member. Each member's valid value is
    // always sent last: it puts the member back, so that the next members are tried from the
    // settings the whole sweep meets.
    const Kavro::Tests::SanitizerShare share(2);
    SCOPED_TRACE(share.Trace());
    int file = 0;
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        const Member& m = members[i];
        for (int k = 0; k <= 4; ++k)
        {
            if (k < 4 && !share.Takes(i * 5 + static_cast<std::size_t>(k)))
                continue;
            const double value = k < 4 ? values[k] : m.valid;
            SCOPED_TRACE(std::string(m.name) + " = " + std::to_string(value));
            const bool refused = std::find(m.refused.begin(), m.refused.end(), k) != m.refused.end();
            rapidjson::Document payload(rapidjson::kObjectType);
            auto& a = payload.GetAllocator();
            rapidjson::Value definition = Task(1).toJson(a, false, false, 2);
            definition.AddMember("iSec", 0, a);
            definition.AddMember("iTask", 1, a);
            if (std::string(m.where) == "creep")
            {
                rapidjson::Value entry(rapidjson::kObjectType);
                entry.AddMember("componentID", 1, a);
                entry.AddMember("creepCoefficient", value, a);
                rapidjson::Value list(rapidjson::kArrayType);
                list.PushBack(entry, a);
                definition.RemoveMember("creepCoefficients");
                definition.AddMember("creepCoefficients", list, a);
                // Creep is compared with the reference's only on long terms.
            }
            else
            {
                definition["codeOptions"].RemoveMember(m.name);
                definition["codeOptions"].AddMember(rapidjson::StringRef(m.name), value, a);
            }
            payload.AddMember("taskDefinition", definition, a);
            const std::wstring before = Facade().fileString(true);
            const Calls calls =
                Send(L"_updateTask", Kavro::Util::JSONUtility::GetJsonString(payload));
            if (refused)
            {
                ASSERT_FALSE(calls.empty());
                EXPECT_EQ(calls[0].rfind(Refusal("Error from task 2: "), 0), 0u) << calls[0];
                EXPECT_EQ(Facade().fileString(true), before);
                continue;
            }
            EXPECT_EQ(Snackbars(calls), std::vector<std::string>{});
            // Used: the settings of the next solve hold it.
            Kavro::Data::Pellix9::PellixSection working = Data().getSection(0);
            const Settings settings = TaskEditSettingsProbe::Strength(Data(), working, 1);
            EXPECT_EQ(m.used(Task(1), settings), value);
            // Equal after saving and opening again.
            ExpectReopensTheSame("sweep" + std::to_string(file++) + ".pxs");
        }
    }
}

TEST_F(TaskEditTest, ThePreloadReferencesAreUsedOrRefused)
{
    Facade().SolveTask(Data().getSection(0), 0);
    struct Case
    {
        const char* member;
        rapidjson::Value (*value)();
        /// Refused: the refusal's start; otherwise empty.
        std::string refusal;
        /// Stored: whether the task keeps a preload, and its case.
        bool preloaded;
        int caseRef;
    };
    const std::string notInteger = "The page's message has a number as \"taskDefinition.preload.";
    const std::vector<Case> cases = {
        // References count from 1: -1 is the unset one, so the task has no preload; 0 names no
        // task or case, and the edit asks for a preload all the same, which the checks refuse.
        {"taskRef", [] { return rapidjson::Value(0); },
         "Error from task 2: Task 0 is not a valid task for component preload", false, 1},
        {"taskRef", [] { return rapidjson::Value(-1); }, "", false, 1},
        {"taskRef", [] { return rapidjson::Value(std::numeric_limits<double>::denorm_min()); },
         notInteger + "taskRef\"", false, 1},
        {"taskRef", [] { return rapidjson::Value(1e308); }, notInteger + "taskRef\"", false, 1},
        {"taskRef", [] { return rapidjson::Value(2); }, "Task 2 cannot take its preload from task 2",
         false, 1},
        {"caseRef", [] { return rapidjson::Value(0); },
         "Error from task 2: Case 0 is not a valid case number for component preload", false, 1},
        {"caseRef", [] { return rapidjson::Value(-1); }, "", false, 1},
        {"caseRef", [] { return rapidjson::Value(std::numeric_limits<double>::denorm_min()); },
         notInteger + "caseRef\"", false, 1},
        {"caseRef", [] { return rapidjson::Value(1e308); }, notInteger + "caseRef\"", false, 1},
        {"caseRef", [] { return rapidjson::Value(5); },
         "Error from task 2: Case 5 is not available from the given task for component preload",
         false, 1},
        {"caseRef", [] { return rapidjson::Value(2); }, "", true, 2},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        const AnalysisTask original = Task(1);
        SCOPED_TRACE(std::string(c.member) + " #" + std::to_string(file));
        rapidjson::Document payload(rapidjson::kObjectType);
        auto& a = payload.GetAllocator();
        rapidjson::Value definition = original.toJson(a, false, false, 2);
        definition.AddMember("iSec", 0, a);
        definition.AddMember("iTask", 1, a);
        definition["preload"][c.member] = c.value();
        payload.AddMember("taskDefinition", definition, a);
        const std::wstring before = Facade().fileString(true);
        const Calls calls = Send(L"_updateTask", Kavro::Util::JSONUtility::GetJsonString(payload));
        if (!c.refusal.empty())
        {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls[0].rfind(Refusal(c.refusal), 0), 0u) << calls[0];
            EXPECT_EQ(Facade().fileString(true), before);
            continue;
        }
        EXPECT_EQ(Snackbars(calls), std::vector<std::string>{});
        ASSERT_EQ(Task(1).m_has_preload, c.preloaded);
        if (c.preloaded)
        {
            EXPECT_EQ(Task(1).m_preload.caseRef, c.caseRef);
            // Used: the next solve's prestrain of the beam is task 1's strength answer to that
            // case (the first task has no preload of its own to add).
            Kavro::Data::Pellix9::PellixSection working = Data().getSection(0);
            TaskEditSettingsProbe::Strength(Data(), working, 1);
            const auto& load = Task(0).m_cases.at(static_cast<std::size_t>(c.caseRef - 1)).m_input;
            const auto expected =
                Task(0).m_result->m_uls->GetResponseTo(Kavro::Data::Pellix9::PellixLoad(load))
                    .deformation;
            const auto& prestrain =
                working.Tasks()[1].m_preload.componentPrestrains.at(0).ulsPrestrain;
            EXPECT_EQ(prestrain.ex, expected.ex);
            EXPECT_EQ(prestrain.kyy, expected.kyy);
            EXPECT_EQ(prestrain.kzz, expected.kzz);
        }
        ExpectReopensTheSame("references" + std::to_string(file++) + ".pxs");
        // Back to the preload from case 1 of task 1.
        const AnalysisCasePauser pause;
        Task(1) = original;
    }
}

} // namespace
} // namespace Pellix::Testing
