/*
 * Tests the checks a section or a task must pass before it is solved, mostly by comparing whole
 * message lists, so wording, order and number of messages are all fixed here. Table-driven tests
 * build a small project per case, break one thing in it and run the check; an empty expected list
 * means the check must pass. The preload tests share one fixture whose first task carries
 * ready-made result meshes and whose second task takes its preload from the first. Task, case and
 * component indices count from 0 in calls, while messages and preload references count from 1. The
 * last test solves a real column instead, because it needs a load that lies within capacity and
 * yet has no strain plane.
 */
#include "LogicTestSupport.h"

#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "support/TestIntegrator.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Tests;
using Kavro::Data::Pellix9::AnalysisCase;
using Kavro::Data::Pellix9::AnalysisResult;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ResultMesh;

using Messages = std::vector<std::string>;

// Depth comes first, then width, in millimetres: the section is 0.5 m deep and 0.3 m wide. The
// nominal cover cases rely on this, since a cover of 0.5 m passes and 0.51 m is refused.
const char* const kRect = "STD R 500 300";

// Section checks ------------------------------------------------------------------------------

TEST(StringifyVectorInts, JoinsWithCommasAndAFinalAnd)
{
    // An empty list gives an empty text, not an error.
    EXPECT_EQ(PellixApp::StringifyVectorInts({}), "");
    EXPECT_EQ(PellixApp::StringifyVectorInts({3}), "3");
    EXPECT_EQ(PellixApp::StringifyVectorInts({1, 2}), "1 and 2");
    // Commas separate all numbers but the last two, which "and" joins with no comma before it. The
    // section checks word their component lists the same way.
    EXPECT_EQ(PellixApp::StringifyVectorInts({1, 2, 4}), "1, 2 and 4");
    EXPECT_EQ(PellixApp::StringifyVectorInts({1, 2, 4, 10}), "1, 2, 4 and 10");
}

// Bars of a grade the code builds no law for carry no stress: the section is refused, the
// component and the grade named with the members to mend.
TEST(SectionChecks, BarsOfAGradeWithoutALawAreRefusedNamingTheGrade)
{
    PellixApp app;
    CPellixData& data = *app.pData();
    // A reference into the project's own grade list, so the edits below change the very grade that
    // the bars refer to by index 1.
    Design::CMatRebar& grade = data.getMaterials()->reinforcement[1];
    // The model decides the wording. With no segments and a model the code cannot build, the
    // message blames the model; the cases further down clear the segments only, and their message
    // says that saving and opening again rebuilds the curve.
    grade.SetModelInfo(LOADSTATE_ULS, Design::CMatModel(MATMODEL_BILINEAR));
    grade.Curve(LOADSTATE_ULS).SetSegments({});
    const std::string name = to_string(grade.Name());
    CSection s;
    CSecComp component = Component(MAT_CONCRETE, kRect, 2);
    CBar bar;
    bar.SetDiameter(0.016);
    bar.SetGrade(1);
    // Two bars of the same faulty grade must still give a single message, which the size check
    // below relies on.
    component.SetBars({bar, bar});
    s.AddComponent(component);
    app.AddSection(s);
    Messages errs;
    EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0));
    ASSERT_EQ(errs.size(), 1u) << ::testing::PrintToString(errs);
    EXPECT_TRUE(errs[0].starts_with("Component 1, its bars of grade '" + name +
                                    "': the design code can build no ULS law for it from the "
                                    "model BILINEAR in compression"))
        << errs[0];
    // The message must also give the path of the member as the project file spells it, so that the
    // user can find what to mend.
    EXPECT_NE(errs[0].find("\"ULS.compression.model\""), std::string::npos) << errs[0];
}

// Each row builds one section and lists the exact messages it must give, in order. A change of
// wording in the checks has to be made here too.
TEST(SectionChecks, MessagesOfEachKindOfFault)
{
    struct Case
    {
        // Shown by SCOPED_TRACE when a row fails, as the loop below would otherwise not tell which
        // one it was.
        const char* name;
        /// Builds the one section of the project.
        std::function<CSection(CPellixData&)> section;
        // Empty for a section that must pass: the loop compares the returned answer with
        // expected.empty() as well as the messages with this list.
        Messages expected;
    };
    // Index 2 in the project's concrete list is the grade that the curve messages below call
    // C20/25, so a change in the order of that list breaks those rows.
    const auto concrete = [](CPellixData&) { return Component(MAT_CONCRETE, kRect, 2); };
    const std::vector<Case> cases = {
        {"a sound section",
         [&](CPellixData& data)
         {
             CSection s;
             s.AddComponent(concrete(data));
             s.AddComponent(Component(MAT_STEEL, "STD R 100 100", 0));
             return s;
         },
         {}},
        {"components 1 and 3 without a type",
         [&](CPellixData& data)
         {
             // A component of type 0 and one of the reinforcement type both count as having no
             // material type: reinforcement is no type for a component itself. Indices 0 and 2 are
             // reported as 1 and 3.
             CSection s;
             s.AddComponent(Component(0, kRect));
             s.AddComponent(concrete(data));
             s.AddComponent(Component(MAT_REINFORCEMENT, kRect));
             return s;
         },
         {"Components 1 and 3 have no material types."}},
        {"component 2 without a type",
         [&](CPellixData& data)
         {
             CSection s;
             s.AddComponent(concrete(data));
             s.AddComponent(Component(0, kRect));
             return s;
         },
         {"Component 2 has no material type."}},
        {"components 1, 2 and 5 without a type",
         [&](CPellixData& data)
         {
             // Three faulty components with sound ones between them share one message, with the
             // plural wording. A single faulty component takes the singular, as in the row above.
             CSection s;
             s.AddComponent(Component(0, kRect));
             s.AddComponent(Component(0, kRect));
             s.AddComponent(concrete(data));
             s.AddComponent(concrete(data));
             s.AddComponent(Component(0, kRect));
             return s;
         },
         {"Components 1, 2 and 5 have no material types."}},
        {"grades negative and beyond the list are reported by the grade check only",
         [&](CPellixData& data)
         {
             // Valid grade indices run from 0 to NumGrade - 1, so -1 and NumGrade are the nearest
             // wrong values on either side. The curve check must stay silent about both, since
             // there is no grade whose curves it could look at.
             CSection s;
             s.AddComponent(Component(MAT_CONCRETE, kRect, -1));
             s.AddComponent(Component(MAT_FRP, kRect, data.NumGrade(MAT_FRP)));
             return s;
         },
         {"Components 1 and 2 do not have valid material grades."}},
        {"one grade beyond the list",
         [&](CPellixData& data)
         {
             CSection s;
             s.AddComponent(Component(MAT_STEEL, kRect, data.NumGrade(MAT_STEEL)));
             return s;
         },
         {"Component 1 does not have a valid material grade."}},
        {"a grade without serviceability curve segments",
         [&](CPellixData& data)
         {
             // Clears the curve in this row's own project; the loop makes a new one for each row,
             // so the next row finds the grade whole. A curve fault gives a summary line first and
             // then a line with the reason for the component.
             data.getMaterials()->concrete[2].Curve(LOADSTATE_SLS).SetSegments({});
             CSection s;
             s.AddComponent(concrete(data));
             return s;
         },
         {"Component 1 does not have valid material curves.",
          "Component 1: grade 'C20/25': its SLS curve holds no segments, so it has no SLS law; "
          "saved and opened again, the design code builds it."}},
        {"two grades without strength curve segments",
         [&](CPellixData& data)
         {
             // One grade is emptied but two components use it: the summary names both in one line,
             // and the reason is repeated for each component instead of once for the grade.
             data.getMaterials()->concrete[2].Curve(LOADSTATE_ULS).SetSegments({});
             CSection s;
             s.AddComponent(concrete(data));
             s.AddComponent(concrete(data));
             return s;
         },
         {"Components 1 and 2 do not have valid material curves.",
          "Component 1: grade 'C20/25': its ULS curve holds no segments, so it has no ULS law; "
          "saved and opened again, the design code builds it.",
          "Component 2: grade 'C20/25': its ULS curve holds no segments, so it has no ULS law; "
          "saved and opened again, the design code builds it."}},
        {"components without polygons",
         [&](CPellixData& data)
         {
             CSection s;
             s.AddComponent(concrete(data));
             s.AddComponent(Component(MAT_CONCRETE, "", 2));
             return s;
         },
         {"Component 2 is invalid: it has no profile."}},
        {"an invalid bar description",
         [&](CPellixData& data)
         {
             // The first bar input is good and the second is not. The message must therefore say
             // "bar input 2", counting from 1, and quote the faulty text with the part that could
             // not be read.
             CSection s;
             CSecComp component = concrete(data);
             AddBarInput(component, "LINE -100,-200 100,-200 3 " + BarGrade(data, 1) + "16");
             AddBarInput(component, "LINE nonsense");
             s.AddComponent(component);
             return s;
         },
         {"Rebar definition is invalid. Please revise rebar grade and definition. Component 1, bar "
          "input 2: Invalid bar description 'LINE nonsense': malformed point 'nonsense'."}},
        {"a grade the project does not have",
         [&](CPellixData& data)
         {
             // The description is well formed and fails only when its grade name is looked up in
             // the project, so the message gives the unknown name instead of a malformed part.
             CSection s;
             CSecComp component = concrete(data);
             AddBarInput(component, "PERIM 4 \"No such grade\"16");
             s.AddComponent(component);
             return s;
         },
         {"Rebar definition is invalid. Please revise rebar grade and definition. Component 1, bar "
          "input 1: Invalid bar description 'PERIM 4 \"No such grade\"16': unknown reinforcement "
          "grade 'No such grade'."}},
        {"more bars than a solve can hold",
         [&](CPellixData& data)
         {
             // One bar more than the limit of 250000, so the row also fixes that the limit itself
             // is meant to be allowed by the words "at most". The bars are set directly, without a
             // description to be parsed.
             CSection s;
             CSecComp component = concrete(data);
             CBar bar;
             bar.SetDiameter(0.001);
             component.SetBars(std::vector<CBar>(250001, bar));
             s.AddComponent(component);
             return s;
         },
         {"The section has 250001 bars; at most 250000 can be solved."}},
        {"every check runs whatever the earlier ones found",
         [&](CPellixData&)
         {
             // Shows the order of the checks: types, grades, profiles, then bars. Component 1 has
             // no type and is left out of the grade message, and the bad grade of component 2
             // gives no curve message.
             CSection s;
             s.AddComponent(Component(0, ""));
             CSecComp component = Component(MAT_CONCRETE, "", -1);
             AddBarInput(component, "LINE nonsense");
             s.AddComponent(component);
             return s;
         },
         {"Component 1 has no material type.", "Component 2 does not have a valid material grade.",
          "Component 1 is invalid: it has no profile.",
          "Component 2 is invalid: it has no profile.",
          "Rebar definition is invalid. Please revise rebar grade and definition. Component 2, "
          "bar input 1: Invalid bar description 'LINE nonsense': malformed point 'nonsense'."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PellixApp app;
        // The section is built from the data of the same project it is added to, so changes a row
        // makes to the grades are in force when the check runs.
        app.AddSection(c.section(*app.pData()));
        Messages errs;
        // The answer and the messages must agree: true exactly when no message is given.
        EXPECT_EQ(app.preSolutionChecksPassed(errs, 0), c.expected.empty());
        EXPECT_EQ(errs, c.expected);
    }
}

TEST(SectionChecks, AnInvalidSectionGivesOneMessage)
{
    PellixApp app;
    app.AddSection(CSection());
    // The project holds one section, so only index 0 is valid. The message adds 1 to the index,
    // which turns -1, 1 and 7 into section numbers 0, 2 and 8.
    for (int iSec : {-1, 1, 7})
    {
        SCOPED_TRACE(iSec);
        Messages errs;
        EXPECT_FALSE(app.preSolutionChecksPassed(errs, iSec));
        EXPECT_EQ(errs, Messages{std::to_string(iSec + 1) + " is not a valid section number."});
        // For an invalid section the helpers answer false and leave the list empty. A caller must
        // not read an empty list as "no component is at fault" without looking at the answer too.
        std::vector<int> comps;
        EXPECT_FALSE(app.allComponentsHaveMaterialType(iSec, comps));
        EXPECT_FALSE(app.allComponentsHavePolygons(iSec, comps));
        EXPECT_TRUE(comps.empty());
    }
}

// The answer depends on the whole list, including what the caller put there before. Callers that
// want the verdict on one section or task must pass in an empty list.
TEST(SectionChecks, MessagesAlreadyPresentMakeTheAnswerFalse)
{
    PellixApp app;
    CSection s;
    s.AddComponent(Component(MAT_CONCRETE, kRect, 2));
    app.AddSection(s);
    app.addTask(0);
    Messages errs{"from before"};
    EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0));
    EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0, 0));
    EXPECT_EQ(errs, Messages{"from before"});
    // The same project passes with an empty list, which proves that the old message alone made the
    // two answers above false.
    Messages none;
    EXPECT_TRUE(app.preSolutionChecksPassed(none, 0, 0));
}

// Task checks ---------------------------------------------------------------------------------

TEST(TaskChecks, TaskIndexComponentsAndPhiFactors)
{
    // Each row edits the second of two tasks and lists the exact messages expected, so the task
    // number in the messages is tested as well.
    struct Case
    {
        const char* name;
        std::function<void(AnalysisTask&)> edit;
        Messages expected;
    };
    const std::string p = "Error from task 2: ";
    const auto factors =
        [](double strainLower, double strainHigher, double phiLower, double phiHigher)
    {
        // Captures the four numbers by value, because the returned function is stored in the table
        // and runs after this call has ended.
        return [=](AnalysisTask& task)
        {
            Pellix9::UserDefinedReductionFactors& f = task.m_code_options.userDefinedFactors;
            f.strainLower = strainLower;
            // A value counts as set only above 1e-7, so zero and negative values are left marked
            // as not set. With -0.001 the flag is false and the message is still expected: the
            // sign check looks at the value, whereas the comparison of lower with higher strain
            // needs both flags.
            f.strainLowerSet = strainLower > 1e-7;
            f.strainHigher = strainHigher;
            f.strainHigherSet = strainHigher > 1e-7;
            f.phiLower = phiLower;
            f.phiLowerSet = phiLower > 1e-7;
            f.phiHigher = phiHigher;
            f.phiHigherSet = phiHigher > 1e-7;
        };
    };
    const std::vector<Case> cases = {
        {"a sound task", [](AnalysisTask&) {}, {}},
        {"no active component",
         [](AnalysisTask& task) {
             // Keyed by component index from 0. The section has one component, so switching it off
             // leaves the task nothing to solve.
             task.m_component_active_states = {{0, false}};
         },
         {p + "There are no active components to solve"}},
        {"phi lower above phi higher",
         factors(0.0, 0.0, 0.9, 0.75),
         {p + "compression controlled phi should not be greater than tension controlled phi"}},
        {"phi above 1",
         factors(0.0, 0.0, 1.2, 1.2),
         {p + "phi factors should not be greater than 1"}},
        {"phi lower above higher and above 1",
         factors(0.0, 0.0, 1.3, 1.2),
         {p + "compression controlled phi should not be greater than tension controlled phi",
          p + "phi factors should not be greater than 1"}},
        {"a negative strain limit, though not set",
         factors(-0.001, 0.0, 0.0, 0.0),
         {p + "strain limit should not be negative"}},
        {"a negative phi",
         factors(0.0, 0.0, 0.0, -0.5),
         {p + "phi factors should not be negative"}},
        {"strain lower above strain higher",
         factors(0.005, 0.002, 0.0, 0.0),
         {p + "compression controlled strain limit should not be greater than tension "
              "controlled strain limit"}},
        {"strain lower above higher only when both are set", factors(0.005, 0.0, 0.0, 0.0), {}},
        // The crack-width options are read by the solver whether set or not.
        {"a negative nominal cover",
         [](AnalysisTask& task) { task.m_code_options.SetCnom(-0.01); },
         {p + "the nominal cover Cnom should not be negative"}},
        // The section is 0.5 m deep: a cover beyond it would make BS 5400-4 equation 24's
        // denominator 1 + 2 (acr - cmin) / (h - x) negative.
        {"a nominal cover beyond the section",
         [](AnalysisTask& task) { task.m_code_options.SetCnom(0.51); },
         {p + "the nominal cover Cnom should not be larger than the section"}},
        {"a nominal cover as deep as the section",
         [](AnalysisTask& task) { task.m_code_options.SetCnom(0.5); },
         {}},
        {"a zero cover factor",
         [](AnalysisTask& task) { task.m_code_options.SetCoverFactor(0.0); },
         {p + "the cover factor should be greater than 0"}},
        {"a negative Mq/Mg ratio",
         [](AnalysisTask& task) { task.m_code_options.SetMqMgRatio(-1.0); },
         {p + "the Mq/Mg moment ratio should not be negative"}},
        {"no live load moment",
         [](AnalysisTask& task) { task.m_code_options.SetMqMgRatio(0.0); },
         {}},
        // It was passed over: the long-term task was solved without the creep the user gave.
        {"a creep coefficient of a component the section does not have",
         [](AnalysisTask& task) {
             // Keys are component indices from 0, so 98 is reported as component 99. The entry for
             // component 0 is valid and must add no message of its own.
             task.m_creep_coefficients = {{0, 2.0}, {98, 2.0}};
         },
         {p + "the creep coefficient of component 99 is given for a component the section "
              "does not have; it has 1 component."}},
        {"a creep coefficient of the section's component",
         [](AnalysisTask& task) {
             task.m_creep_coefficients = {{0, 2.0}};
         },
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PellixApp app;
        CSection s;
        s.AddComponent(Component(MAT_CONCRETE, kRect, 2));
        app.AddSection(s);
        app.addTask(0);
        app.addTask(0);
        // Edits the task in place in the project, since the check reads it from there. Index 1 is
        // the task that the messages call task 2.
        c.edit(app.pData()->getSection(0).Task(1));
        Messages errs;
        EXPECT_EQ(app.preSolutionChecksPassed(errs, 0, 1), c.expected.empty());
        EXPECT_EQ(errs, c.expected);
    }
}

TEST(TaskChecks, AnInvalidTaskGivesOneMessage)
{
    PellixApp app;
    CSection s;
    // The component has no material type, which would normally give a section message. Only the
    // message about the task number is expected, so an invalid task number must end the checks
    // before the section is looked at.
    s.AddComponent(Component(0, kRect));
    app.AddSection(s);
    app.addTask(0);
    Messages errs;
    EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0, 2));
    EXPECT_EQ(errs, Messages{"Error from task 3: 3 is not a valid task number for Section 1."});
    // Called directly, the single checks throw on a task index that does not exist instead of
    // adding a message. Whoever calls them must check the range first, as preSolutionChecksPassed
    // has to do.
    EXPECT_THROW(app.isAtleastOneComponentEnabled(0, 2), std::out_of_range);
    EXPECT_THROW(app.CheckCustomPhiFactors(0, 2, errs), std::out_of_range);
    EXPECT_THROW(app.CheckForComponentPreloadInputValidity(0, 2, errs), std::out_of_range);
}

// Component preload ---------------------------------------------------------------------------

/// Two concrete rectangles: a large one and a small one inside it that cuts it where both are
/// active. Task 1 is solved (meshes of the exactly integrable 0.3 m x 0.5 m rectangle) and has
/// one case, a compression well inside the volume.
class PreloadChecks : public ::testing::Test
{
public:
    // The meshes are built once for the whole suite and shared by its tests. A test that needs
    // other results must put a new or copied AnalysisResult into the task and must not alter
    // s_result, or the tests after it would see the change.
    static void SetUpTestSuite()
    {
        IntegratorOptions options;
        options.refinementPoints = 80;
        s_result = std::make_shared<AnalysisResult>();
        s_result->m_uls = std::make_shared<ResultMesh>(
            TestIntegrator::Rectangle(0.3, 0.5, {}, options).release());
        s_result->m_slsUncracked = std::make_shared<ResultMesh>(
            TestIntegrator::Rectangle(0.3, 0.5, {}, options).release());
    }
    static void TearDownTestSuite() { s_result.reset(); }

    // Besides the framework, the table tests call this by hand after replacing app with a new one.
    // It must therefore build everything from an empty project and rely on nothing left from an
    // earlier row.
    void SetUp() override
    {
        CSection s;
        s.AddComponent(Component(MAT_CONCRETE, kRect, 2));
        s.AddComponent(Component(MAT_CONCRETE, "STD R 100 100", 2));
        app.AddSection(s);
        app.addTask(0);
        app.addTask(0);
        // Taken after both tasks have been added, so that no task is added while the reference is
        // held.
        AnalysisTask& reference = Task(0);
        reference.m_component_active_states = {{0, true}, {1, false}};
        // A preload needs serviceability results besides the strength results; a reference task of
        // the strength state alone is refused in a row below.
        reference.m_state = LOADSTATE_ULS_SLS;
        // Compression is negative: 200 kN with a moment of 10 kNm. At 20 MPa the 0.3 m x 0.5 m
        // rectangle carries 20 MPa x 0.15 m2 = 3000 kN in pure compression, so the case uses a
        // small part of it.
        reference.addCase(AnalysisCase({-200e3, 10e3, 0.0}));
        reference.m_result = s_result;
        // The preloaded task includes only the large rectangle unless a case says otherwise.
        Task(1).m_component_active_states = {{0, true}, {1, false}};
        Preload(1, 1);
    }

    // Counts from 0, while Preload and the messages count from 1: Task(0) is "task 1". The
    // reference it returns belongs to the current app and must not be kept once app is replaced.
    AnalysisTask& Task(int index) { return app.pData()->getSection(0).Task(index); }

    /// Switches the preload of task 2 on, referring to task `task` and case `caseNumber`.
    void Preload(int task, int caseNumber)
    {
        // Always written to task 2. The numbers are stored as given, with no range check, so tests
        // can store references such as 0 or the task itself.
        Task(1).m_preload.taskRef = task;
        Task(1).m_preload.caseRef = caseNumber;
        Task(1).m_has_preload = true;
    }

    // Runs the preload check alone on task 2, so faults that the section check or the other task
    // checks would report do not mix with its messages.
    Messages Check()
    {
        Messages errs;
        app.CheckForComponentPreloadInputValidity(0, 1, errs);
        return errs;
    }

    static inline std::shared_ptr<AnalysisResult> s_result;
    PellixApp app;
};

TEST_F(PreloadChecks, EachBranchGivesItsMessage)
{
    struct Case
    {
        const char* name;
        std::function<void(PreloadChecks&)> edit;
        Messages expected;
    };
    const std::string p = "Error from task 2: ";
    const std::vector<Case> cases = {
        {"a valid preload", [](PreloadChecks&) {}, {}},
        {"switched off", [](PreloadChecks& f) { f.Task(1).m_has_preload = false; }, {}},
        {"reference task 0",
         [](PreloadChecks& f) { f.Preload(0, 1); },
         {p + "Task 0 is not a valid task for component preload"}},
        {"reference to itself",
         [](PreloadChecks& f) { f.Preload(2, 1); },
         {p + "Task 2 is not a valid task. Only the tasks priors to the current task are valid "
              "for component preload"}},
        {"no shared active component",
         [](PreloadChecks& f) {
             // Task 1 has only component 1 active and task 2 now only component 2, so they have no
             // component in common that could pass on its strains.
             f.Task(1).m_component_active_states = {{0, false}, {1, true}};
         },
         {p + "Task 2 is not a valid because it doesn't share active components with the "
              "reference task 1 for component preload"}},
        {"case 0",
         [](PreloadChecks& f) { f.Preload(1, 0); },
         {p + "Case 0 is not a valid case number for component preload"}},
        {"a case the reference task lacks",
         [](PreloadChecks& f) { f.Preload(1, 2); },
         {p + "Case 2 is not available from the given task for component preload"}},
        // Not yet solved (as after opening a file): the reference is solved before this task.
        {"a reference task not yet solved", [](PreloadChecks& f) { f.Task(0).m_result.reset(); },
         {}},
        {"a reference task not yet solved that computes no serviceability",
         [](PreloadChecks& f) {
             // An unsolved reference is normally accepted, because it can be solved first. In the
             // strength state alone that solve would give no serviceability results, so the check
             // can refuse the preload already now.
             f.Task(0).m_result.reset();
             f.Task(0).m_state = LOADSTATE_ULS;
         },
         {p + "Case 1 of task 1 is not valid for component preload, as it doesn't have result"}},
        // The case has its result, of a load far beyond what the section carries.
        {"a reference case that fails",
         [](PreloadChecks& f) {
             // A million kN against a capacity of about 3000 kN. The results remain in place, so
             // the message must speak of failing and not of a missing result.
             f.Task(0).m_cases[0].m_input = {-1e9, 0.0, 0.0};
         },
         {p + "Case 1 of task 1 is not valid for component preload, as it fails at ULS"}},
        // Within the strength volume of the 0.3 m x 0.5 m rectangle, but beyond a serviceability
        // volume of 0.1 m x 0.1 m, which carries 20 MPa · 0.01 m² = 200 kN in pure compression:
        // 200 kN with a moment is more.
        {"a reference case that fails at SLS",
         [](PreloadChecks& f) {
             IntegratorOptions options;
             options.refinementPoints = 80;
             auto result = std::make_shared<AnalysisResult>();
             // A new result object that keeps the shared strength mesh and replaces only the
             // serviceability mesh. The case passes at ULS, which leaves SLS as the only possible
             // reason for the refusal.
             result->m_uls = f.s_result->m_uls;
             result->m_slsUncracked = std::make_shared<ResultMesh>(
                 TestIntegrator::Rectangle(0.1, 0.1, {}, options).release());
             f.Task(0).m_result = result;
         },
         {p + "Case 1 of task 1 is not valid for component preload, as it fails at SLS"}},
        {"a different load term",
         [](PreloadChecks& f) { f.Task(1).m_load_term = LOADTERM_LONG; },
         {p + "Different load term or creep coefficients are not allowed between the current "
              "(Task 2) and the referenced task (Task 1)"}},
        {"a component that cuts the reference's components",
         [](PreloadChecks& f) {
             // Component 2 lies inside component 1 and cuts it, but was not active when the
             // reference task was computed. The strains of that task belong to the uncut
             // rectangle.
             f.Task(1).m_component_active_states = {{0, true}, {1, true}};
         },
         {p + "Additional enabled component(s) from the task 2 overlaps with enabled components "
              "of the reference task 1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rows change the project through the fixture, so each starts from a new app set up again.
        // Without this a row would inherit the faults of the rows before it.
        app = PellixApp();
        SetUp();
        c.edit(*this);
        EXPECT_EQ(Check(), c.expected);
    }
}

TEST_F(PreloadChecks, PreloadMessagesComeBeforeTheSectionMessages)
{
    // The section itself is sound, so the full check must give the preload message and nothing
    // else.
    Preload(0, 1);
    Messages errs;
    EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0, 1));
    EXPECT_EQ(errs,
              Messages{"Error from task 2: Task 0 is not a valid task for component preload"});
}

TEST_F(PreloadChecks, ASolveNeedsTheReferenceSolvedFirst)
{
    // Not yet solved is no error of the task (the solve of task 2 solves task 1 first)...
    Task(0).m_result.reset();
    Messages pending;
    app.preSolutionChecksPassed(pending, 0, 1);
    EXPECT_EQ(pending, Messages{});
    // ...but when the solve is about to start without them, nothing gives the prestrains.
    Messages solving;
    // solveChecksPassed is stricter than preSolutionChecksPassed: it wants the results of the
    // reference to be there, whereas the earlier check accepts a reference that can still be
    // solved.
    EXPECT_FALSE(app.solveChecksPassed(solving, 0, 1));
    EXPECT_EQ(solving, Messages{"Error from task 2: Case 1 of task 1 is not valid for component "
                                "preload, as it doesn't have result"});
    Task(0).m_result = s_result;
    Messages solved;
    EXPECT_TRUE(app.solveChecksPassed(solved, 0, 1));
}

// Task 3 takes its preload from case 1 of task 2, task 2 from case 1 of task 1. A reference not
// yet solved is solved first only when it passes its own checks: one that fails them is
// skipped, and the task preloaded from it has nothing to take, wherever the chain fails.
TEST_F(PreloadChecks, ATaskPreloadedFromATaskThatFailsItsChecksFailsThem)
{
    // The one message expected of task 3 wherever the chain breaks. It names task 2, its direct
    // reference, even when the fault lies in task 1.
    const std::string noResult = "Error from task 3: Case 1 of task 2 is not valid for component "
                                 "preload, as it doesn't have result";
    struct Case
    {
        const char* name;
        std::function<void(PreloadChecks&)> edit;
        Messages third;
    };
    const std::vector<Case> cases = {
        {"a chain that passes", [](PreloadChecks&) {}, {}},
        {"the middle task with another load term",
         [](PreloadChecks& f) { f.Task(1).m_load_term = LOADTERM_LONG; }, {noResult}},
        {"the middle task with a wrong phi factor",
         [](PreloadChecks& f) { f.Task(1).m_code_options.userDefinedFactors.phiLower = -0.5; },
         {noResult}},
        {"the middle task's preload case missing",
         [](PreloadChecks& f) { f.Task(1).m_preload.caseRef = 5; }, {noResult}},
        // A task that fails its checks is never solved.
        {"the first task failing its checks",
         [](PreloadChecks& f)
         {
             f.Task(0).m_code_options.userDefinedFactors.phiLower = -0.5;
             f.Task(0).m_result.reset();
         },
         {noResult}},
        {"the middle task computing no serviceability",
         [](PreloadChecks& f) { f.Task(1).m_state = LOADSTATE_ULS; }, {noResult}},
    };
    // Both rounds must give the same messages: results already held by task 1 do not excuse a
    // fault in task 2.
    for (const bool firstSolved : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (firstSolved ? ", task 1 solved" : ", none solved"));
            app = PellixApp();
            SetUp();
            // Task 2 is itself a reference here, so it must compute serviceability and have a case
            // of its own for task 3 to point at.
            Task(1).m_state = LOADSTATE_ULS_SLS;
            Task(1).addCase(AnalysisCase({-50e3, 5e3, 0.0}));
            // Task 3 starts as a copy of task 2, with its state, active components and preload;
            // the next line points its preload at task 2. The copy is made before the row's edit,
            // so a fault given to task 2 does not also reach task 3.
            app.addTask(0, Task(1));
            Task(2).m_preload.taskRef = 2;
            if (!firstSolved)
                Task(0).m_result.reset();
            // Runs last, after the chain is complete. The row that makes task 1 fail also clears
            // its results itself, so it tests an unsolved task 1 in both rounds.
            c.edit(*this);
            Messages errs;
            EXPECT_EQ(app.preSolutionChecksPassed(errs, 0, 2), c.third.empty());
            EXPECT_EQ(errs, c.third);
            // At the solve, the middle task has been skipped or, in this fixture, not solved:
            // either way it holds no results.
            Messages solving;
            // Fails even for the chain that passes above, because nothing in this test solves task
            // 2.
            EXPECT_FALSE(app.solveChecksPassed(solving, 0, 2));
            EXPECT_EQ(solving, Messages{noResult});
        }
}

// A preload read with a reference of 0 names no task or case, but the file asks for one: the
// task keeps it and the checks refuse the task, where it was once dropped and the task solved
// without it. A reference of -1 is the unset one: no preload, and nothing to refuse.
TEST_F(PreloadChecks, APreloadReadWithAReferenceOfZeroIsRefusedBeforeSolving)
{
    const std::string p = "Error from task 2: ";
    const struct
    {
        int taskRef;
        int caseRef;
        // Whether the task read from the file keeps its preload. Only the pair of -1 reads as no
        // preload; a 0 in either place is kept and then refused.
        bool preloaded;
        Messages expected;
    } cases[] = {
        {0, 0, true, {p + "Task 0 is not a valid task for component preload"}},
        {0, 1, true, {p + "Task 0 is not a valid task for component preload"}},
        {1, 0, true, {p + "Case 0 is not a valid case number for component preload"}},
        {-1, -1, false, {}},
        {1, 1, true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.taskRef) + "/" + std::to_string(c.caseRef));
        // Component numbers in the file count from 1, so componentID 1 is the component the
        // fixture calls 0. The text repeats the fixture's active components, so that only the
        // preload can cause a message.
        rapidjson::Document json;
        json.Parse(R"({"action": "LOAD", "state": "ULS + SLS",
            "componentActiveStates": [{"componentID": 1, "activeState": true},
                                      {"componentID": 2, "activeState": false}],
            "cases": [{"load": {"fx": -50000, "myy": 5000}}]})");
        rapidjson::Value preload(rapidjson::kObjectType);
        preload.AddMember("taskRef", c.taskRef, json.GetAllocator());
        preload.AddMember("caseRef", c.caseRef, json.GetAllocator());
        // AddMember moves the value, so preload is null afterwards; json is the one to use from
        // here on.
        json.AddMember("preload", preload, json.GetAllocator());
        // Replaces task 2 as a whole, which is why the project need not be set up again for each
        // pair.
        app.updateTask(0, 1, AnalysisTask(json));
        EXPECT_EQ(Task(1).m_has_preload, c.preloaded);
        Messages errs;
        EXPECT_EQ(app.preSolutionChecksPassed(errs, 0, 1), c.expected.empty());
        EXPECT_EQ(errs, c.expected);
        // The page's edit of the task is refused in the same words.
        Messages edit;
        // The task is built from the same JSON once more and passed as an edit, without being
        // stored. The answer is not looked at here, only the words.
        app.taskEditChecksPassed(edit, 0, 1, AnalysisTask(json));
        EXPECT_EQ(edit, c.expected);
    }
}

TEST_F(PreloadChecks, AnEditIsCheckedAsItWouldStandAndChangesNothing)
{
    // The project as saved text, compared again at the end: an edit check that stored the proposed
    // task, even for a moment too long, would show up here.
    const std::wstring before = app.fileString(true);
    const AnalysisTask stored = Task(1);
    struct Case
    {
        const char* name;
        std::function<void(AnalysisTask&)> edit;
        // Index 1 stands for replacing task 2. Index 2, one past the last task, stands for
        // appending a new one and must be accepted.
        int iTask;
        Messages expected;
    };
    const std::string p = "Error from task 2: ";
    const std::vector<Case> cases = {
        {"the task as it is", [](AnalysisTask&) {}, 1, {}},
        {"a preload case that does not exist",
         [](AnalysisTask& t) { t.m_preload.caseRef = 99; },
         1,
         {p + "Case 99 is not available from the given task for component preload"}},
        {"every component switched off",
         [](AnalysisTask& t) {
             // Two messages are expected, so the lack of active components does not end the check:
             // the preload is examined as well, and its message comes second.
             t.m_component_active_states = {{0, false}, {1, false}};
         },
         1,
         {p + "There are no active components to solve",
          p + "Task 2 is not a valid because it doesn't share active components with the "
              "reference task 1 for component preload"}},
        {"a long term whose creep differs from the reference's",
         [](AnalysisTask& t) {
             // The reference has the fixture's load term and no creep coefficients, so the edit
             // differs from it in both; a single message covers the two.
             t.m_load_term = LOADTERM_LONG;
             t.m_creep_coefficients = {{0, 2.0}};
         },
         1,
         {p + "Different load term or creep coefficients are not allowed between the current "
              "(Task 2) and the referenced task (Task 1)"}},
        {"a negative creep coefficient",
         [](AnalysisTask& t) { t.m_creep_coefficients = {{0, -1.0}}; },
         1,
         {p + "the creep coefficient of component 1 is -1; a creep coefficient is a number from "
              "0 to " +
          std::to_string(static_cast<int>(AnalysisTask::kMaxCreepCoefficient)) + "."}},
        // The reference's results are not asked at an edit: a case that fails today may not
        // after the reference is edited.
        {"a reference case that fails today",
         [](AnalysisTask& t) { t.m_preload.caseRef = 1; },
         1,
         {}},
        {"a new task appended", [](AnalysisTask&) {}, 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row edits a fresh copy of the stored task, so edits do not add up and the project
        // stays untouched.
        AnalysisTask task = stored;
        c.edit(task);
        // The row is found by its name because its edit can reach only the proposed task, not the
        // reference. If the row is renamed, this comparison must be changed with it, or the load
        // stays within capacity and the row tests nothing.
        if (std::string(c.name) == "a reference case that fails today")
            Task(0).m_cases[0].m_input = {-1e9, 0.0, 0.0};
        Messages errs;
        EXPECT_EQ(app.taskEditChecksPassed(errs, 0, c.iTask, task), c.expected.empty());
        EXPECT_EQ(errs, c.expected);
        // Puts the load back after each row. The comparison of the saved text at the end would
        // fail without it.
        Task(0).m_cases[0].m_input = {-200e3, 10e3, 0.0};
    }
    EXPECT_EQ(app.fileString(true), before);
    EXPECT_EQ(app.pData()->getSection(0).Tasks().size(), 2u);
}

TEST(TaskEditChecks, ASectionWithoutComponentsTakesTasks)
{
    PellixApp app;
    app.AddSection(CSection());
    Messages errs;
    // The section has no tasks, so index 0 means appending the first. A section with no components
    // must not be told that none of them is active, or tasks could not be added before components.
    EXPECT_TRUE(app.taskEditChecksPassed(errs, 0, 0, AnalysisTask()));
    EXPECT_EQ(errs, Messages{});
}

TEST_F(PreloadChecks, ReferenceResultsNeedEveryMeshTheyAreAskedOf)
{
    // Task and case are given here as indices from 0, unlike the numbers stored in a preload. The
    // shared result has no cracked mesh filled in, and the case still counts as valid.
    EXPECT_TRUE(PellixApp::IsPreloadCaseResultsValid(app.pData()->getSection(0), 0, 0));

    // A strength-only reference task has no uncracked serviceability mesh to ask.
    auto strengthOnly = std::make_shared<AnalysisResult>(*s_result);
    // Clears the pointer in the copy only; the mesh lives on in s_result, which the later parts of
    // the test use again.
    strengthOnly->m_slsUncracked.reset();
    Task(0).m_result = strengthOnly;
    EXPECT_FALSE(PellixApp::IsPreloadCaseResultsValid(app.pData()->getSection(0), 0, 0));

    auto serviceabilityOnly = std::make_shared<AnalysisResult>(*s_result);
    serviceabilityOnly->m_uls.reset();
    Task(0).m_result = serviceabilityOnly;
    EXPECT_FALSE(PellixApp::IsPreloadCaseResultsValid(app.pData()->getSection(0), 0, 0));

    Task(0).m_result = s_result;
    // Task 1 has one case and the section two tasks, so case index 1 and task index 2 are the
    // first ones beyond the end. Both throw, so callers must check the numbers first.
    EXPECT_THROW(PellixApp::IsPreloadCaseResultsValid(app.pData()->getSection(0), 0, 1),
                 std::out_of_range);
    EXPECT_THROW(PellixApp::IsPreloadCaseResultsValid(app.pData()->getSection(0), 2, 0),
                 std::out_of_range);
}

TEST_F(PreloadChecks, ACrackedMeshIsAskedOnlyOfLoadCasesOnConcrete)
{
    // A cracked mesh that carries next to nothing fails the reference case.
    IntegratorOptions options;
    options.refinementPoints = 80;
    PlasticMaterial weak;
    // 0.1 MPa over 0.15 m2 carries 15 kN, far less than the 200 kN of the reference case. The
    // strength and uncracked meshes still pass, so only the cracked mesh can fail the case.
    weak.compressionStrength = 0.1e6;
    weak.tensionStrength = 0.01e6;
    auto withCracked = std::make_shared<AnalysisResult>(*s_result);
    withCracked->m_slsCracked =
        std::make_shared<ResultMesh>(TestIntegrator::Rectangle(0.3, 0.5, weak, options).release());
    Task(0).m_result = withCracked;
    EXPECT_FALSE(PellixApp::IsPreloadCaseResultsValid(app.pData()->getSection(0), 0, 0));

    // Without a concrete component in the task the cracked mesh is not asked.
    app.pData()->getSection(0).m_section.Component(0).SetMaterialType(MAT_STEEL);
    // Component 2 is still concrete but is switched off in task 1, so it must not count: what
    // matters is the concrete among the active components.
    EXPECT_TRUE(PellixApp::IsPreloadCaseResultsValid(app.pData()->getSection(0), 0, 0));
}

// AS 3600-2018 5.2 (rectangular stress block: no stress below the start of the block): a
// 600 x 600 column under 3 000 kN of compression is well within its capacity (0.85 fc' alone
// gives 0.85 x 40 MPa x 0.36 m2 = 12 240 kN before any factor), yet no strain plane carries
// it: a uniform strain below the block's start strain leaves the concrete unstressed, and one
// beyond it puts the whole block on. The case does not fail; a task preloaded from it is
// refused for that reason, with what to change, not as a case that fails.
TEST(PreloadFromACaseWithoutAStrengthPlane, IsRefusedNamingTheStrengthLawsStep)
{
    // The fixture is not used, as its ready-made meshes come from a material set directly; this
    // test needs the strength law of a design code and a real solve.
    PellixApp app;
    Data::CUnit units;
    units.SetUnitSi();
    app.New(L"AS3600_18", units);
    // Taken after New, so that it refers to the project just created.
    Data::CPellixData& data = *app.pData();
    // Two rows of three 24 mm bars at 0.24 m from the centre, which is 60 mm in from the faces of
    // the 600 mm column.
    const std::vector<PlacedBar> bars =
        JoinedBars({BarLine(-0.24, 0.24, -0.24, 3, 0.024), BarLine(-0.24, 0.24, 0.24, 3, 0.024)});
    AddBarredSection(app, L"column", "STD R 600 600", OrdinaryConcreteGrade(data), bars,
                     OrdinaryRebarGrade(data));
    app.addTask(0);
    app.setCaseInput(0, 0, 0, {-3000e3, 0.0, 0.0});
    AnalysisTask& reference = data.getSection(0).Task(0);
    // Set before the solve, so that the results include serviceability. Otherwise the preload
    // would be refused for missing results and not for the missing plane.
    reference.m_state = LOADSTATE_ULS_SLS;
    app.SolveTask(data.getSection(0), 0);

    // The case's own strength result: it does not fail, and has no plane.
    Data::Pellix9::UlsOutputOptions options(true);
    // These assertions establish the situation under test: the case has a result, its utilisation
    // is below 1, and the missing plane shows as a strain that is not finite. If any of them
    // fails, the refusal below would have another cause.
    const Data::Pellix9::CaseULSDetails uls = app.CaseULSDetails(0, 0, 0, options, false);
    ASSERT_TRUE(uls.status);
    ASSERT_LT(uls.utilisation, 1.0);
    ASSERT_FALSE(std::isfinite(uls.deformation.ex));

    app.addTask(0);
    AnalysisTask& preloaded = data.getSection(0).Task(1);
    preloaded.m_has_preload = true;
    // Numbers from 1: the first case of the first task, which the calls above address as 0 and 0.
    preloaded.m_preload.taskRef = 1;
    preloaded.m_preload.caseRef = 1;
    Messages errs;
    EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0, 1));
    // Stops the test here if the list is empty, since the next line reads its first entry.
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0],
              "Error from task 2: Case 1 of task 1 is not valid for component preload, as no "
              "strain plane carries its load at ULS under the strength laws of its grades: the "
              "load lies within the capacity, but a law with a step (the rectangular stress "
              "block carries nothing below its start strain) leaves loads that no plane "
              "carries, and the preload takes its strains from that plane. Give the concrete a "
              "ULS law without a step (RECT_PARABOLA) or preload from another case");
}

} // namespace
