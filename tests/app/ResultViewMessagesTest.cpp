// The page's result view messages on the fake browser engine with a page that records every
// call: checks, result requests, interaction curves, charts, case details, the case report, the
// CSV export and the print-report size check.

#include "ShellTestSupport.h"
#include "SolvedBeam.h"
#include "UnicodeNames.h"

#include "VmData/VmSentry.h"
#include "VmUtil/PathText.h"
#include "logic/CsvBuilder.h"
#include "model/LoadCurveToJson.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "solver/CKappaEIChart.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <numbers>

namespace Pellix::Testing
{
namespace
{

using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::LoadCurveToJson;
using Kavro::Data::Pellix9::ResultVolume;
using Kavro::Win32::Testing::RecordingFileOpener;

// The message counts tasks from one, so this text belongs to requests with iTask 0. The tests that
// drop the first task's results compare it whole, so a change of wording on the application side
// shows up here.
const std::string kNoResults =
    "snackbar error: Unable to fetch data because task 1 does not contain results.";

// Writes a value as compact JSON text. EveryIndexFromThePageIsCheckedBeforeUse uses it to turn a
// payload it has parsed and altered back into the text of a message.
std::string Stringify(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The names come in the order in which the members were added, because rapidjson keeps that order.
// Comparing the result with a list therefore pins the order of the members as well as their
// presence. The value must be an object, so callers assert IsObject first.
std::vector<std::string> KeysOf(const rapidjson::Value& object)
{
    std::vector<std::string> keys;
    for (const auto& member : object.GetObject())
        keys.emplace_back(member.name.GetString());
    return keys;
}

/// The snackbar that lists check errors.
std::string CheckErrorsText(const std::vector<std::string>& errors)
{
    // One error takes the singular heading and two or more the plural one. Each error follows on a
    // line of its own, with the line break put before it, so the text does not end in a break.
    std::string text =
        errors.size() == 1
            ? "snackbar error: Please fix following error before viewing the results : "
            : "snackbar error: Please fix following errors before viewing the results : ";
    for (const std::string& error : errors)
        text += "\n" + error;
    return text;
}

// Fixture for the result view tests. A test loads a solved beam, changes the project directly
// where it needs to, sends one page message and compares the calls the page recorded. Expected
// errors, curves and case details are mostly worked out from the same project through the facade
// or the result classes, so the tests pin what is sent and in which order rather than the numbers
// of the solver.
class ResultViewMessagesTest : public PageMessageTest
{
protected:
    // The analysis flag is static and outlives the fixture. It is put back to true after the
    // takedown, so that the next test in the same process does not start with case analysis
    // switched off.
    void TearDown() override
    {
        TakeDown();
        CPellixData::m_continue_case_analysis = true;
    }

public:
    // Data and Task are public because the case tables hold lambdas that take a
    // ResultViewMessagesTest&. The body of a test is a member of a derived class, and C++ does not
    // let it reach protected members through a reference to the base.
    CPellixData& Data() { return *Facade().pData(); }
    // Looks only in section 0, the one the tests work on. The index counts from zero as in the
    // page's messages, while error texts and preload references count from one.
    AnalysisTask& Task(int iTask = 0) { return Data().getSection(0).Task(iTask); }

protected:
    /// The project becomes an independent copy of the solved beam, its task sharing the
    /// results; the window counts it as analysed. Without `keepCases` the task has no cases, so
    /// that a solve queues nothing for the analysis thread.
    void LoadSolvedBeam(bool keepCases = true)
    {
        // Solved before the pause below: the solve's edits pause by themselves.
        const Kavro::PellixApp& solved = SolvedBeam();
        {
            // The project is replaced while the analysis is paused and the case queue is locked,
            // so that the analysis thread does not work on cases of the project being overwritten.
            // The lock is declared last and so released first, before the pause ends. The inner
            // braces end both before the window is told of the new project.
            const AnalysisCasePauser pause;
            const std::unique_lock queue(CPellixData::m_cases_queue_mutex);
            Data() = CPellixData(*solved.pData());
        }
        if (!keepCases)
            Task().m_cases.clear();
        // Comes after the cases may have been cleared, so that the project the window counts as
        // analysed is the one the test goes on with. In the other order, clearing the cases would
        // come as a change after that point.
        window->ResetSolvedModel(Data());
    }

    /// A second task like the first, with a GUID of its own.
    void AddSecondTask()
    {
        // The GUID is renewed on the copy, before it joins the section, so that the section does
        // not hold two tasks with the same one.
        AnalysisTask copy = Task(0);
        copy.RefreshGUID();
        Facade().addTask(0, copy);
    }

    /// The argument of the one call of `name` among `calls`.
    static rapidjson::Document Reply(const Calls& calls, const std::string& name)
    {
        // Looks the call up by its name without the argument. The count is a non-fatal
        // expectation, so a missing call still returns: the caller gets a null document and stops
        // at its own IsObject assertion. With several calls of the name the first is returned and
        // the expectation fails.
        const auto found = std::find_if(calls.begin(), calls.end(),
                                        [&](const std::string& c) { return NameOf(c) == name; });
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [&](const std::string& c) { return NameOf(c) == name; }),
                  1)
            << name;
        return found == calls.end() ? rapidjson::Document() : ArgumentOf(*found);
    }

    static Calls Names(const Calls& calls)
    {
        // Drops the arguments, for sequences where only the order of the calls matters and an
        // argument such as a whole mesh would be too long to spell out.
        Calls names;
        for (const std::string& call : calls)
            names.push_back(NameOf(call));
        return names;
    }

    // The opener is declared before the service that is given it, because members are initialised
    // in the order of declaration. The test keeps its own pointer so that it can read which files
    // were opened.
    std::shared_ptr<RecordingFileOpener> opener = std::make_shared<RecordingFileOpener>();
    ScopedService<Kavro::Win32::IFileOpener> openerService{opener};
};

// Checks and result requests ------------------------------------------------------------------

TEST_F(ResultViewMessagesTest, SectionChecksAnswerWhetherTheSectionCanBeSolved)
{
    LoadSolvedBeam();
    EXPECT_EQ(Send(L"preSolutionChecks", LR"({"iSec":0})"),
              (Calls{R"(setSectionChecksStatus {"iSec":0,"checksPassed":true})", kFinished}));

    // A component without a grade.
    Data().getSection(0).m_section.Component(0).SetMaterialGrade(-1);
    std::vector<std::string> errors;
    // The expected texts come from the facade's own check of the same section. The test thus pins
    // how they are shown and that the failed status still reaches the page after them, not their
    // wording.
    ASSERT_FALSE(Facade().preSolutionChecksPassed(errors, 0));
    EXPECT_EQ(Send(L"preSolutionChecks", LR"({"iSec":0})"),
              (Calls{CheckErrorsText(errors),
                     R"(setSectionChecksStatus {"iSec":0,"checksPassed":false})", kFinished}));
}

TEST_F(ResultViewMessagesTest, AResultRequestSolvesOnlyAChangedSectionOrATaskWithoutResults)
{
    // A solve is compared by names only, since the section and mesh arguments are large. A request
    // that needs no solve is compared in full: it gets the task's validity and the finishing step,
    // and no mesh is sent again.
    const Calls solved = {"setTaskValidity",  "setTaskValidity",        "setLoading",
                          "clearTaskResults", "setCaseOutput",          "clearProgressStatus",
                          "setSolverSection", "setTaskInteractionMesh", "setLoading"};
    const Calls unchanged = {R"(setTaskValidity {"iSec":0,"iTask":0,"isValid":true})", kFinished};
    struct Case
    {
        const char* name;
        std::function<void(ResultViewMessagesTest&)> change;
        bool solves;
    };
    // The two changes cover separate reasons to solve. A new name alone makes the section differ
    // from the one counted as analysed, although the results are still there. Dropping the results
    // leaves the section as it was, and their absence alone must lead to a solve.
    const Case cases[] = {
        {"nothing changed", [](ResultViewMessagesTest&) {}, false},
        {"the section renamed",
         [](ResultViewMessagesTest& t) { t.Data().getSection(0).m_section.SetName(L"renamed"); },
         true},
        {"the task's results dropped",
         [](ResultViewMessagesTest& t) { t.Data().ClearTaskResults(0, 0); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The beam is loaded afresh for each row, so that neither a change nor a solve of an
        // earlier row decides this one. It has no cases, which keeps the analysis thread from
        // adding calls to the recorded sequence.
        LoadSolvedBeam(false);
        c.change(*this);
        const Calls calls = Send(L"getResultMesh", LR"({"iSec":0,"iTask":0})");
        if (!c.solves)
        {
            EXPECT_EQ(calls, unchanged);
            continue;
        }
        EXPECT_EQ(Names(calls), solved);
        EXPECT_TRUE(Task().m_result);
        // The solve is now the section's last: a second request sends nothing more.
        EXPECT_EQ(Send(L"getResultMesh", LR"({"iSec":0,"iTask":0})"), unchanged);
    }
}

TEST_F(ResultViewMessagesTest, ASeriesOfResultRequestsListsItsOwnErrorsOnce)
{
    LoadSolvedBeam(false);
    AddSecondTask();
    // Each task gets a wrong factor of its own, phiLower in the first and strainLower in the
    // second, so that each has an error the other lacks. Together with the shared section error
    // this gives the series something to add and something to leave out.
    Task(0).m_code_options.userDefinedFactors.phiLower = -0.5;
    Task(1).m_code_options.userDefinedFactors.strainLower = -0.5;
    // The same section error for both tasks.
    Data().getSection(0).m_section.Component(0).SetMaterialGrade(-1);
    std::vector<std::string> first;
    std::vector<std::string> second;
    ASSERT_FALSE(Facade().preSolutionChecksPassed(first, 0, 0));
    ASSERT_FALSE(Facade().preSolutionChecksPassed(second, 0, 1));
    // The series lists the errors of task 2 that task 1 did not have.
    std::vector<std::string> series = first;
    for (const std::string& error : second)
        if (std::find(first.begin(), first.end(), error) == first.end())
            series.push_back(error);
    // These two bounds check the set-up. Below the sum, at least one error is common to both
    // tasks; above the first count, the second task adds at least one. With two errors each and
    // one in common, the series has 3, which is less than 4 and more than 2.
    ASSERT_LT(series.size(), first.size() + second.size());
    ASSERT_GT(series.size(), first.size());
    // This error must be missing from the first reply, while the second reply must still hold the
    // errors of the first. Together they show that the list is emptied when a series starts and
    // kept between its requests.
    window->AddResultError("an error of an earlier series");

    Calls calls = Send(L"getResultMesh", LR"({"iSec":0,"iTask":0})");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], R"(setTaskValidity {"iSec":0,"iTask":0,"isValid":false})");
    EXPECT_EQ(calls[1], CheckErrorsText(first));
    // Failed checks also clear the task's results and the case output on the page. The names hold
    // no setSolverSection and no setTaskInteractionMesh, which is how a refusal differs from a
    // solve.
    EXPECT_EQ(Names(Calls(calls.begin() + 2, calls.end())),
              (Calls{"clearTaskResults", "setCaseOutput", "clearProgressStatus", "setLoading"}));
    EXPECT_FALSE(Task(0).m_result);

    calls = Send(L"getResultMesh", LR"({"iSec":0,"iTask":1})");
    ASSERT_GE(calls.size(), 2u);
    // The second snackbar repeats the errors of the first task and adds the new ones, so the
    // message shows the whole series so far. The error common to both tasks appears once.
    EXPECT_EQ(calls[1], CheckErrorsText(series));
    EXPECT_EQ(window->ResultErrors(), series);
}

// The page asks for the results of a chain of preloads whose middle task fails its checks: the
// task preloaded from it is refused at once in the checks' words, before anything is solved,
// and the first task keeps its results.
TEST_F(ResultViewMessagesTest, ATaskPreloadedFromATaskThatFailsItsChecksIsRefusedAtOnce)
{
    LoadSolvedBeam();
    // Makes a copy of the first task without results that takes its preload from case 1 of the
    // given task. References count from one, so taskRef 1 means Task(0) and taskRef 2 means
    // Task(1).
    const auto preloaded = [&](int taskRef)
    {
        AnalysisTask copy = Task(0);
        copy.RefreshGUID();
        copy.m_result.reset();
        copy.m_has_preload = true;
        copy.m_preload.taskRef = taskRef;
        copy.m_preload.caseRef = 1;
        // The copies get a load term that differs from the first task's, which is what makes task
        // 2 fail. Task 3 has the same term as task 2, so it does not fail for that reason but
        // because the case it refers to has no result.
        copy.m_load_term = Kavro::Data::LOADTERM_LONG;
        return copy;
    };
    Facade().addTask(0, preloaded(1));
    Facade().addTask(0, preloaded(2));
    // Holding the pointer lets the end of the test compare identity. An equal result from a new
    // solve would be another object and would fail the comparison.
    const std::shared_ptr<Kavro::Data::Pellix9::AnalysisResult> first = Task(0).m_result;

    const std::string middle = "Error from task 2: Different load term or creep coefficients are "
                               "not allowed between the current (Task 2) and the referenced task "
                               "(Task 1)";
    const std::string last = "Error from task 3: Case 1 of task 2 is not valid for component "
                             "preload, as it doesn't have result";
    Calls calls = Send(L"getResultMesh", LR"({"iSec":0,"iTask":1})");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], R"(setTaskValidity {"iSec":0,"iTask":1,"isValid":false})");
    EXPECT_EQ(calls[1], CheckErrorsText({middle}));

    calls = Send(L"getResultMesh", LR"({"iSec":0,"iTask":2})");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], R"(setTaskValidity {"iSec":0,"iTask":2,"isValid":false})");
    // Both requests belong to one series, so the error of task 2 is listed again in front of that
    // of task 3.
    EXPECT_EQ(calls[1], CheckErrorsText({middle, last}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         R"(setTaskValidity {"iSec":0,"iTask":2,"isValid":false})"),
              1);
    // Searching backwards from position 0 can match only at the start, so this counts the calls
    // that begin by switching the loading indicator on. A solve would send one.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c)
                            { return c.rfind(R"(setLoading {"status":true)", 0) == 0; }),
              0)
        << "nothing is solved";
    EXPECT_EQ(Task(0).m_result, first);
    EXPECT_FALSE(Task(1).m_result);
    EXPECT_FALSE(Task(2).m_result);
}

// Interaction curves -----------------------------------------------------------------------------

TEST_F(ResultViewMessagesTest, InteractionCurvesAreCutByThePlaneThePageAsksFor)
{
    using Kavro::Data::ConcCode;
    // One row is a message and the plane it should lead to. With alongAngle the plane follows the
    // moment angle and axial is not used for it; without it the plane lies at a fixed axial force
    // and angle stays zero.
    struct Case
    {
        const char* name;
        const char* options;
        bool alongAngle;
        double angle; ///< radians
        double axial;
        ConcCode code;
        bool preload;
        std::vector<std::string> keys;
    };
    // The lists build on one another: four members for a task with a preload, three more curves
    // without a preload, and CRACKING as an eighth. Of the rows without a preload, only the ACI
    // 318 one expects no CRACKING. The order counts, because KeysOf returns the members as they
    // were added.
    const std::vector<std::string> plain = {"iSec", "iTask", "capacity", "cases"};
    std::vector<std::string> surfaces = plain;
    for (const char* key : {"NO_TENSION", "NO_COMPRESSION", "BALANCED_YIELD"})
        surfaces.emplace_back(key);
    std::vector<std::string> cracking = surfaces;
    cracking.emplace_back("CRACKING");
    // The page sends degrees and newtons. The plane needs radians, so 30 in the message stands
    // beside pi / 6 in the row, and -500000 is the -500 kN of the name.
    const Case cases[] = {
        {"NM at 30 degrees, EC2", R"({"type":"NM","momentAngle":30})", true, std::numbers::pi / 6,
         0.0, Kavro::Data::CODE_EC2_GB_04, false, cracking},
        {"NM at 0 degrees, CSA S6", R"({"type":"NM","momentAngle":0})", true, 0.0, 0.0,
         Kavro::Data::CODE_CSA_S6_14, false, cracking},
        {"MM at zero axial force, IRC 112", R"({"type":"MM","axial":0})", false, 0.0, 0.0,
         Kavro::Data::CODE_IRC112_2020, false, cracking},
        {"MM at -500 kN, ACI 318", R"({"type":"MM","axial":-500000})", false, 0.0, -500e3,
         Kavro::Data::CODE_ACI318_11, false, surfaces},
        {"a task with a preload", R"({"type":"NM","momentAngle":30})", true, std::numbers::pi / 6,
         0.0, Kavro::Data::CODE_EC2_GB_04, true, plain},
    };
    LoadSolvedBeam();
    // Task 2 is preloaded by case 1 of task 1 and shares its results.
    AddSecondTask();
    Task(1).m_has_preload = true;
    Task(1).m_preload.taskRef = 1;
    Task(1).m_preload.caseRef = 1;
    Task(1).m_result = Task(0).m_result;
    // Activating the chart of a task that has results sends no curves, only the finishing step.
    // The curves come with the options message below.
    for (const wchar_t* payload : {LR"({"iSec":0,"iTask":0})", LR"({"iSec":0,"iTask":1})"})
        EXPECT_EQ(Send(L"_task2dChartActivated", payload), Calls{kFinished});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The code is switched on the loaded project between rows. The two calls expected below
        // also show that no new solve follows, so the rows are all cut from the results loaded at
        // the start.
        Data().SetConcreteCode(c.code);
        const int iTask = c.preload ? 1 : 0;
        Kavro::VmSentry::ClearBreadcrumbs();
        const Calls calls =
            Send(L"_updateTask2dOptions", Wide(R"({"iSec":0,"iTask":)" + std::to_string(iTask) +
                                               R"(,"options":)" + std::string(c.options) + "}"));
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], kFinished);
        EXPECT_EQ(Kavro::VmSentry::Breadcrumbs(),
                  (std::vector<Kavro::VmSentry::Breadcrumb>{
                      {"feature_used", "SectionResults.InteractionDiagram"}}));
        const rapidjson::Document reply = Reply(calls, "setTaskInteractionCurves");
        ASSERT_TRUE(reply.IsObject());
        EXPECT_EQ(KeysOf(reply), c.keys);

        // Both functions give a plane as a point and a normal. The capacity volume and the
        // surfaces are cut by this one plane, so the curves in a reply belong together.
        const auto [point, normal] = c.alongAngle
                                         ? ResultVolume::AxialMomentInteractionPlane(c.angle)
                                         : ResultVolume::MomentMomentInteractionPlane(c.axial);
        const auto& result = *Task(iTask).m_result;
        const LoadCurveToJson writer(Data().Units());
        rapidjson::Document expected(rapidjson::kObjectType);
        auto& allocator = expected.GetAllocator();
        // The expected curve is cut from the task's own volume and written by the same converter
        // in the project's units. This checks that the message picks the right plane, angle and
        // result. The assertion that follows keeps two empty curves from passing as equal.
        const auto capacity = result.m_uls->m_volume.IntersectionCurves(point, normal);
        ASSERT_FALSE(capacity.empty());
        EXPECT_TRUE(
            SameJson(reply["capacity"], writer(capacity, allocator, c.alongAngle, c.angle)));
        const auto casePoints = c.alongAngle ? Task(iTask).CasePointsForMomentAngle(c.angle)
                                             : Task(iTask).CasePointsForAxialForce(c.axial);
        // None of the beam's loads lies at 30 degrees; every other plane holds some.
        EXPECT_EQ(casePoints.empty(), c.alongAngle && c.angle > 0.0);
        EXPECT_TRUE(SameJson(reply["cases"], writer.GetAnalysisCasesCurve(casePoints, c.alongAngle,
                                                                          c.angle, allocator)));
        // A surface the reply does not carry is passed over, since the list of keys has already
        // been compared. CRACKING is left out here because its curve comes from the uncracked
        // serviceability result and not from the strength result this loop walks.
        for (const auto& [type, surface] : result.m_uls->m_surfaces)
        {
            const std::string key =
                Kavro::to_string(Kavro::Data::Pellix9::ResultSurface::TypeName(type));
            if (reply.HasMember(key.c_str()) && key != "CRACKING")
            {
                EXPECT_TRUE(
                    SameJson(reply[key.c_str()], writer(surface.IntersectionCurves(point, normal),
                                                        allocator, c.alongAngle, c.angle)))
                    << key;
            }
        }
        // The lookup by at() throws if the uncracked result has no cracking surface, so a reply
        // that has the curve without its source fails the test.
        if (reply.HasMember("CRACKING"))
        {
            EXPECT_TRUE(SameJson(reply["CRACKING"],
                                 writer(result.m_slsUncracked->m_surfaces
                                            .at(Kavro::Data::Pellix9::ResultSurface::CRACKING)
                                            .IntersectionCurves(point, normal),
                                        allocator, c.alongAngle, c.angle)));
        }
    }
}

TEST_F(ResultViewMessagesTest, ChartRequestsForATaskWithoutResultsSayWhatIsMissing)
{
    LoadSolvedBeam();
    // The result is copied before a part is removed, because the loaded task shares it with the
    // solved beam. Resetting the part in place would take it from later loads of the beam too.
    // Dropping the whole result, as the next lambda does, only lets go of this task's pointer.
    const auto withoutUncracked = [](ResultViewMessagesTest& t)
    {
        auto result = std::make_shared<Kavro::Data::Pellix9::AnalysisResult>(*t.Task().m_result);
        result->m_slsUncracked.reset();
        t.Task().m_result = result;
    };
    const auto withoutResults = [](ResultViewMessagesTest& t) { t.Task().m_result.reset(); };
    struct Case
    {
        const char* name;
        const wchar_t* message;
        const wchar_t* payload;
        std::function<void(ResultViewMessagesTest&)> change;
    };
    const wchar_t* const interaction =
        LR"({"iSec":0,"iTask":0,"options":{"type":"NM","momentAngle":0}})";
    const wchar_t* const more = LR"({"iSec":0,"iTask":0,"options":{"axial":0,"momentAngle":0}})";
    const Case cases[] = {
        {"interaction curves", L"_updateTask2dOptions", interaction, withoutResults},
        {"chart activation", L"_task2dChartActivated", LR"({"iSec":0,"iTask":0})", withoutResults},
        {"more charts", L"_updateTaskMoreCharts", more, withoutResults},
        {"more charts without an uncracked result", L"_updateTaskMoreCharts", more,
         withoutUncracked},
        {"case details", L"_getCaseDetails", LR"({"iSec":0,"iTask":0,"iCase":0})", withoutResults},
        {"case report", L"_getCaseReportData",
         LR"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0]})", withoutResults},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadSolvedBeam();
        // The change follows the load directly, so the task is missing its results when the
        // message arrives. These views report that and do not solve by themselves.
        c.change(*this);
        // No finishing step: the page keeps its indicator as it was.
        EXPECT_EQ(Send(c.message, c.payload), Calls{kNoResults});
    }
}

TEST_F(ResultViewMessagesTest, FailedChecksStopAResultViewWithTheErrors)
{
    LoadSolvedBeam();
    // The task keeps its results, so the replies below show that the checks are made even when
    // there is something to display. Unlike a request for missing results, a failed check ends
    // with the finishing step.
    Task().m_code_options.userDefinedFactors.phiLower = -0.5;
    std::vector<std::string> errors;
    ASSERT_FALSE(Facade().preSolutionChecksPassed(errors, 0, 0));
    const Calls expected = {CheckErrorsText(errors), kFinished};
    EXPECT_EQ(Send(L"_updateTask2dOptions",
                   LR"({"iSec":0,"iTask":0,"options":{"type":"NM","momentAngle":0}})"),
              expected);
    EXPECT_EQ(Send(L"_task2dChartActivated", LR"({"iSec":0,"iTask":0})"), expected);
    EXPECT_EQ(Send(L"_updateTaskMoreCharts",
                   LR"({"iSec":0,"iTask":0,"options":{"axial":0,"momentAngle":0}})"),
              expected);
    EXPECT_EQ(Send(L"_getCaseDetails", LR"({"iSec":0,"iTask":0,"iCase":0})"), expected);
    EXPECT_EQ(
        Send(L"_getCaseReportData", LR"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0]})"),
        expected);
}

TEST_F(ResultViewMessagesTest, MoreChartsCarryBothChartsOfTheDirection)
{
    LoadSolvedBeam();
    const Calls calls =
        Send(L"_updateTaskMoreCharts",
             LR"({"iSec":0,"iTask":0,"options":{"axial":-200000,"momentAngle":0}})");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], kFinished);
    const rapidjson::Document reply = Reply(calls, "setTaskMoreCurves");
    ASSERT_TRUE(reply.IsObject());
    EXPECT_EQ(KeysOf(reply),
              (std::vector<std::string>{"iSec", "iTask", "MomentStiffness", "MomentCurvature",
                                        "AxialForce", "MomentAngle"}));
    EXPECT_EQ(reply["AxialForce"].GetDouble(), -200000.0);
    EXPECT_EQ(reply["MomentAngle"].GetDouble(), 0.0);

    // The chart takes the moment angle before the axial force, the other way round from the
    // message. It is built from the same project and section, and -200e3 is the -200000 N the page
    // sent.
    const Kavro::CKappaEIChart chart(Data(), Data().getSection(0), 0, 0.0, -200e3);
    rapidjson::Document expected;
    auto& allocator = expected.GetAllocator();
    // An empty curve would make the comparisons below pass without showing anything, so the chart
    // must have points first.
    ASSERT_FALSE(chart.GetChartPoint(Kavro::MomentCurvature).empty());
    EXPECT_TRUE(
        SameJson(reply["MomentStiffness"],
                 chart.GetChartPointToJson(allocator, Kavro::MomentStiffness, Data().Units())));
    EXPECT_TRUE(
        SameJson(reply["MomentCurvature"],
                 chart.GetChartPointToJson(allocator, Kavro::MomentCurvature, Data().Units())));
}

// Case details and the case report ----------------------------------------------------------

TEST_F(ResultViewMessagesTest, CaseDetailsCarryEveryOutputAndThePreloadedTaskWhenSent)
{
    LoadSolvedBeam();
    AddSecondTask();
    rapidjson::Document expected;
    rapidjson::Value details(rapidjson::kObjectType);
    // Builds the expected details with every strength and serviceability output switched on. Index
    // 3 is the fourth case. The values live in the memory of the expected document's allocator, so
    // that document must outlive them.
    window->BuildCaseDetailsJson(details, 0, 0, 3, expected.GetAllocator(),
                                 Kavro::Data::Pellix9::UlsOutputOptions(true),
                                 Kavro::Data::Pellix9::SlsOutputOptions(true));
    ASSERT_TRUE(details.HasMember("ULS"));
    ASSERT_TRUE(details.HasMember("SLS"));

    struct Case
    {
        const char* name;
        const wchar_t* payload;
        std::vector<std::string> keys;
    };
    // The optional member appears in the reply only when the page sent it. It does not alter the
    // details, which are compared with the same expected value in both rows.
    const Case cases[] = {
        {"without a preloaded task", LR"({"iSec":0,"iTask":0,"iCase":3})", {"caseDetails"}},
        {"with a preloaded task",
         LR"({"iSec":0,"iTask":0,"iCase":3,"iPreloadedTask":1})",
         {"caseDetails", "iPreloadedTask"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kavro::VmSentry::ClearBreadcrumbs();
        const Calls calls = Send(L"_getCaseDetails", c.payload);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], kFinished);
        const rapidjson::Document reply = Reply(calls, "setCaseDetails");
        ASSERT_TRUE(reply.IsObject());
        EXPECT_EQ(KeysOf(reply), c.keys);
        EXPECT_TRUE(SameJson(reply["caseDetails"], details));
        if (reply.HasMember("iPreloadedTask"))
        {
            EXPECT_EQ(reply["iPreloadedTask"].GetInt(), 1);
        }
        EXPECT_EQ(Kavro::VmSentry::Breadcrumbs(),
                  (std::vector<Kavro::VmSentry::Breadcrumb>{
                      {"feature_used", "SectionResults.CaseDetails"}}));
    }
}

TEST_F(ResultViewMessagesTest, TheCaseReportHasTheCasesWithInputAndTheStressStrainHalfAsked)
{
    struct Case
    {
        const char* name;
        const char* exportOptions;
        bool ulsPoints;
        bool slsPoints;
    };
    // Expected stress-strain points depend on the name and the id together. The rebar option gives
    // the strength half with id 49 and the serviceability half with id 50, and another option
    // gives neither. The last row mixes three entries, one with its id as a string, and expects
    // both halves.
    const Case cases[] = {
        {"no stress-strain option", R"([{"varName":"appliedLoad","id":1}])", false, false},
        {"rebar stress-strain, id 49", R"([{"varName":"stressStrainRebar","id":49}])", true, false},
        {"rebar stress-strain, id 50", R"([{"varName":"stressStrainRebar","id":50}])", false, true},
        {"profile stress-strain, both halves",
         R"([{"varName":"stressStrainProfile","id":0},{"varName":"stressStrainProfile","id":60},)"
         R"({"varName":"stressStrainRebar","id":"49"}])",
         true, true},
    };
    LoadSolvedBeam();
    // Case 3 has no input: it is left out.
    Task().m_cases[2].m_input = {0.0, 0.0, 0.0};
    // The order is the page's own: 4, 2, 0, 1 without the empty case at index 2 leaves 4, 0, 1.
    // The cases are not sorted.
    const std::vector<int> kept = {4, 0, 1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Calls calls =
            Send(L"_getCaseReportData",
                 Wide(R"({"iSec":0,"iTask":0,"exportOptions":)" + std::string(c.exportOptions) +
                      R"(,"casesArray":[4,2,0,1]})"));
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], kFinished);
        const rapidjson::Document reply = Reply(calls, "setCaseReport");
        ASSERT_TRUE(reply.IsObject());
        EXPECT_EQ(KeysOf(reply), std::vector<std::string>{"caseDetailsArray"});

        // Everything else stays switched on, so the export options decide only about the
        // stress-strain points in the report data.
        Kavro::Data::Pellix9::OutputOptions options(true);
        options.uls.pointResults = c.ulsPoints;
        options.sls.pointResults = c.slsPoints;
        std::vector<Kavro::PellixApp::CaseSlot> slots;
        std::string error;
        Facade().CompileCaseResults(0, 0, kept, error, slots, options);
        ASSERT_EQ(slots.size(), kept.size());
        rapidjson::Document expected(rapidjson::kArrayType);
        auto& allocator = expected.GetAllocator();
        for (const auto& slot : slots)
        {
            rapidjson::Value entry(rapidjson::kObjectType);
            entry.AddMember("iSec", 0, allocator);
            entry.AddMember("iTask", 0, allocator);
            entry.AddMember("iCase", slot.first, allocator);
            CMainWindow::AddCaseReportDetails(entry, Task(), slot.second, allocator);
            // PushBack moves the entry into the array and leaves it null, as rapidjson does. That
            // is why the loop makes a new object for each slot.
            expected.PushBack(entry, allocator);
        }
        EXPECT_TRUE(SameJson(reply["caseDetailsArray"], expected));
    }
}

TEST_F(ResultViewMessagesTest, AReportPreviewThatEndsEarlyTurnsTheIndicatorOffAgain)
{
    const std::string busy = R"(setLoading {"status":true,"message":"Generating...","delay":0})";
    const wchar_t* const preview =
        LR"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0],"isReportPreview":true})";
    LoadSolvedBeam();
    Task().m_result.reset();
    // A preview switches the indicator on before it looks for results, so here missing results
    // must be followed by the finishing step. Without the preview flag the same request sends the
    // error alone, because it did not touch the indicator.
    EXPECT_EQ(Send(L"_getCaseReportData", preview), (Calls{busy, kNoResults, kFinished}));

    LoadSolvedBeam();
    Task().m_code_options.userDefinedFactors.phiLower = -0.5;
    std::vector<std::string> errors;
    ASSERT_FALSE(Facade().preSolutionChecksPassed(errors, 0, 0));
    EXPECT_EQ(Send(L"_getCaseReportData", preview),
              (Calls{busy, CheckErrorsText(errors), kFinished}));
}

TEST_F(ResultViewMessagesTest, ThePreloadedTaskOfCaseDetailsIsHandedBackAsItCame)
{
    LoadSolvedBeam();
    // The page's own number: not a task of this section, and still answered.
    for (const int given : {-1, 1, 7, 2147483647})
    {
        SCOPED_TRACE(given);
        const Calls calls =
            Send(L"_getCaseDetails", Wide(R"({"iSec":0,"iTask":0,"iCase":0,"iPreloadedTask":)" +
                                          std::to_string(given) + "}"));
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], kFinished);
        const rapidjson::Document reply = Reply(calls, "setCaseDetails");
        ASSERT_TRUE(reply.IsObject());
        ASSERT_TRUE(reply.HasMember("iPreloadedTask"));
        EXPECT_EQ(reply["iPreloadedTask"].GetInt(), given);
    }
    // Only an integer can be handed back as one.
    for (const char* given : {"1.5", R"("1")", "null"})
    {
        SCOPED_TRACE(given);
        const Calls calls =
            Send(L"_getCaseDetails", Wide(R"({"iSec":0,"iTask":0,"iCase":0,"iPreloadedTask":)" +
                                          std::string(given) + "}"));
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind("snackbar error: The message \"_getCaseDetails\" could not be "
                                 "carried out: The page's message has ",
                                 0),
                  0u)
            << calls[0];
        EXPECT_EQ(calls[1], kFinished);
    }
}

TEST_F(ResultViewMessagesTest, ACaseTheReportCouldNotWorkOutIsNamed)
{
    LoadSolvedBeam();
    // A result whose strength mesh was lost answers no strength query: cases 1 and 3 cannot be
    // worked out, and the report says so instead of leaving them out without a word.
    Task().m_result = std::make_shared<Kavro::Data::Pellix9::AnalysisResult>(*Task().m_result);
    // Only the copy made above loses its strength result. The solved beam still shares the
    // original, so other tests find it whole.
    Task().m_result->m_uls.reset();
    const Calls calls = Send(L"_getCaseReportData",
                             LR"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0,2]})");
    ASSERT_EQ(calls.size(), 3u);
    // The report is still sent, with an empty array, before the error. Indices 0 and 2 of the
    // message are named as cases 1 and 3.
    EXPECT_EQ(calls[0], R"(setCaseReport {"caseDetailsArray":[]})");
    EXPECT_EQ(calls[1], "snackbar error: Unable to get results for cases 1, 3");
    EXPECT_EQ(calls[2], kFinished);
}

// The CSV export ------------------------------------------------------------------------------

TEST_F(ResultViewMessagesTest, TheCsvExportWritesWhatTheBuilderMakesAndOpensIt)
{
    const std::string busy = R"(setLoading {"status":true,"message":"Generating...","delay":0})";
    const std::string opening =
        R"(setLoading {"status":true,"message":"Opening csv file...","delay":0})";
    const std::string idle = kFinished;
    const char* const exportOptions =
        R"([{"varName":"appliedLoad","id":1},{"varName":"stiffness","id":50}])";
    const std::wstring payload = Wide(R"({"iSec":0,"iTask":0,"exportOptions":)" +
                                      std::string(exportOptions) + R"(,"casesArray":[0,2,1]})");

    LoadSolvedBeam();
    Task().m_cases[2].m_input = {0.0, 0.0, 0.0};
    const fs::path folder = m_root / "exports";
    fs::create_directories(folder);
    // The project's path decides what the save dialog proposes: the same folder and name with the
    // csv extension, here beam.csv.
    Data().setFilePath(folder / "beam.pxs");

    rapidjson::Document options;
    options.Parse(exportOptions);
    Kavro::Pellix::CsvBuilder builder(Facade());
    // The builder gets the cases 0 and 1 in the page's order 0, 2, 1 without index 2, whose input
    // was set to zero. The file is written once before the rows and stays in the folder, which is
    // why the listing at the end expects it.
    builder.BuildCaseDetails(0, 0, {0, 1}, Kavro::Pellix::CsvBuilder::GetCsvOptions(options));
    builder.SaveFile(folder / "expected.csv");
    const std::string expected = ReadText(folder / "expected.csv");
    // Makes sure the stiffness option had an effect. Otherwise the comparison would also pass if
    // both the builder and the message ignored the export options.
    ASSERT_NE(expected.find("SLS - Stiffness"), std::string::npos);

    struct Case
    {
        const char* name;
        std::optional<std::wstring> answer;
        Calls calls;
        bool written;
        bool earlierFile = false;
    };
    const fs::path chosen = folder / "chosen.csv";
    // The indicator goes on and off again before the outcome of the dialog shows, then once more
    // around opening the file. A cancelled dialog adds only the finishing step, with no error. The
    // folder "missing" is not created, so a file in it cannot be written.
    const Case cases[] = {
        {"a file chosen", chosen.wstring(), Calls{busy, idle, opening, idle, kFinished}, true},
        {"an earlier file replaced", chosen.wstring(), Calls{busy, idle, opening, idle, kFinished},
         true, true},
        {"the dialog cancelled", std::nullopt, Calls{busy, idle, kFinished}, false},
        {"a file that cannot be created", (folder / "missing" / "chosen.csv").wstring(),
         Calls{busy, idle,
               "snackbar error: Failed to create the csv file: The file might be in use or access "
               "denied.",
               kFinished},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removes what an earlier row wrote, so that a file found afterwards comes from this row.
        // Removing a file that is not there is no error.
        fs::remove(chosen);
        if (c.earlierFile)
            Kavro::Win32::Testing::WriteFile(chosen, "an earlier export\n");
        dialogs->requests.clear();
        dialogs->answers = {c.answer};
        opener->files.clear();
        Kavro::VmSentry::ClearBreadcrumbs();

        EXPECT_EQ(Send(L"_createCsv", payload), c.calls);
        ASSERT_EQ(dialogs->requests.size(), 1u);
        const Kavro::Win32::FileDialogRequest& request = dialogs->requests[0];
        // The request must be for saving, with the filter, the extension and the proposed path the
        // project gives.
        EXPECT_FALSE(request.open);
        EXPECT_EQ(request.defaultExtension, L"csv");
        EXPECT_EQ(request.filter, L"CSV (Comma delimited) (*.csv)|*.csv||");
        EXPECT_EQ(request.path, (folder / "beam.csv").wstring());
        EXPECT_EQ(Kavro::VmSentry::Breadcrumbs(),
                  (std::vector<Kavro::VmSentry::Breadcrumb>{
                      {"feature_used", "SectionResults.CaseDetails"}}));
        EXPECT_EQ(fs::exists(chosen), c.written);
        if (c.written)
        {
            EXPECT_EQ(ReadText(chosen), expected);
            EXPECT_EQ(opener->files, std::vector<fs::path>{chosen});
        }
        else
            EXPECT_TRUE(opener->files.empty());
        // Nothing but the files of the test is left in the folder.
        std::vector<fs::path> left;
        // The order of a directory listing is not specified, so the names are sorted before they
        // are compared. A temporary file left behind by the export, after success or failure,
        // would show up as an extra name.
        for (const auto& entry : fs::directory_iterator(folder))
            left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        std::vector<fs::path> expectedLeft = {"expected.csv"};
        // Put in front because the expected list has to be in sorted order too, and "chosen.csv"
        // comes before "expected.csv".
        if (c.written)
            expectedLeft.insert(expectedLeft.begin(), "chosen.csv");
        EXPECT_EQ(left, expectedLeft);
    }
}

TEST_F(ResultViewMessagesTest, TheCsvOfAProjectOfAnyNameIsWrittenBesideItUnderEitherLocale)
{
    LoadSolvedBeam();
    const std::wstring payload = LR"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0]})";
    Kavro::Tests::ForEachNameUnderEachLocale(
        [&](const char* localeName, const Kavro::Tests::UnicodeName& name)
        {
            // The folder as well as the file carries the name under test, and each locale and name
            // pair gets a folder of its own, so a file from an earlier round cannot be taken for
            // this one.
            const fs::path folder = m_root / localeName / name.utf8;
            fs::create_directories(folder);
            Data().setFilePath(folder / (name.utf8 + ".pxs"));
            const fs::path csv = folder / (name.utf8 + ".csv");
            dialogs->requests.clear();
            dialogs->answers = {Kavro::WideFromPath(csv)};
            opener->files.clear();

            // Only the last call is compared, since
            // TheCsvExportWritesWhatTheBuilderMakesAndOpensIt pins the full sequence. What matters
            // here is that the dialog, the written file and the opened file agree on the path.
            EXPECT_EQ(Send(L"_createCsv", payload).back(), kFinished);
            ASSERT_EQ(dialogs->requests.size(), 1u);
            // The dialog starts at the project's own name.
            EXPECT_EQ(dialogs->requests[0].path, Kavro::WideFromPath(csv));
            EXPECT_TRUE(fs::is_regular_file(csv));
            EXPECT_EQ(opener->files, std::vector<fs::path>{csv});
        });
}

TEST_F(ResultViewMessagesTest, ACsvOfAnUnsavedProjectAsksForAName)
{
    LoadSolvedBeam();
    // An empty path stands for a project that has not been saved. There is no folder or name to
    // propose, so the dialog starts with the bare pattern.
    Data().setFilePath({});
    EXPECT_EQ(
        Send(L"_createCsv", LR"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0]})").back(),
        kFinished);
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(dialogs->requests[0].path, L"*.csv");
}

// The print-report size check ---------------------------------------------------------------

TEST_F(ResultViewMessagesTest, APrintReportIsPreviewedUpTo20000Lines)
{
    const std::string preview = R"(generatePrintPreview {"isPrint":true})";
    const std::string longReport =
        "snackbar info: Report data contains more than 5000 lines. It may take a few minutes to "
        "generate the print preview.";
    struct Case
    {
        int lines;
        Calls calls;
    };
    // The rows sit on both sides of each limit. 5000 lines are still previewed with the short note
    // and 5001 with the warning; 20000 are still previewed and 20001 are not. The refusal sends
    // neither the preview nor the finishing step.
    const Case cases[] = {
        {5000, {"snackbar info: Generating print preview...", preview, kFinished}},
        {5001, {longReport, preview, kFinished}},
        {20000, {longReport, preview, kFinished}},
        {20001,
         {"snackbar info: Unable to generate print preview for huge data. Please try to copy & "
          "paste the data or export to CSV"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(Send(L"_printReport", Wide(R"({"dataLength":)" + std::to_string(c.lines) + "}")),
                  c.calls);
    }
}

// Bad indices ------------------------------------------------------------------------------

TEST_F(ResultViewMessagesTest, EveryIndexFromThePageIsCheckedBeforeUse)
{
    struct Row
    {
        const wchar_t* message;
        const char* payload;
        /// The indices it carries, with the first value past the end of each.
        std::vector<std::pair<const char*, int>> indices;
    };
    // The section list has one entry and the task list two, because a second task is added below.
    // The first values past the end are therefore 1 and 2; for the cases it is 12.
    const std::vector<std::pair<const char*, int>> task = {{"iSec", 1}, {"iTask", 2}};
    auto with = [&](std::vector<std::pair<const char*, int>> more)
    {
        std::vector<std::pair<const char*, int>> all = task;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The payloads are valid as they stand, so a refusal can only come from the index changed for
    // the round. iPreloadedTask is not listed although one payload carries it: it is handed back
    // without being looked up in the section.
    const Row rows[] = {
        {L"preSolutionChecks", R"({"iSec":0})", {{"iSec", 1}}},
        {L"getResultMesh", R"({"iSec":0,"iTask":0})", task},
        {L"_task2dChartActivated", R"({"iSec":0,"iTask":0})", task},
        {L"_updateTask2dOptions", R"({"iSec":0,"iTask":0,"options":{"type":"MM","axial":0}})",
         task},
        {L"_updateTaskMoreCharts", R"({"iSec":0,"iTask":0,"options":{"axial":0,"momentAngle":0}})",
         task},
        {L"_getCaseDetails", R"({"iSec":0,"iTask":0,"iCase":0,"iPreloadedTask":1})",
         with({{"iCase", 12}})},
        {L"_createCsv", R"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0]})",
         with({{"casesArray", 12}})},
        {L"_getCaseReportData", R"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0]})",
         with({{"casesArray", 12}})},
    };
    struct Bad
    {
        const char* name;
        std::function<void(rapidjson::Value&, int pastTheEnd, rapidjson::Document::AllocatorType&)>
            set;
    };
    // Covers a value below the range, the first one above it, a number that is not whole, and a
    // digit sent as a string. The allocator is passed along because rapidjson needs it to copy a
    // string into the value.
    const Bad bads[] = {
        {"-1", [](rapidjson::Value& v, int, auto&) { v.SetInt(-1); }},
        {"past the end", [](rapidjson::Value& v, int end, auto&) { v.SetInt(end); }},
        {"1.5", [](rapidjson::Value& v, int, auto&) { v.SetDouble(1.5); }},
        {"a string", [](rapidjson::Value& v, int, auto& a) { v.SetString("0", a); }},
    };
    LoadSolvedBeam();
    AddSecondTask();
    for (const Row& row : rows)
        for (const auto& [key, pastTheEnd] : row.indices)
            for (const Bad& bad : bads)
            {
                const std::string message = Kavro::to_string(row.message);
                SCOPED_TRACE(message + " " + key + " " + bad.name);
                // The payload is parsed again for each round, so just one index is wrong at a time
                // and a bad value does not carry over to the next.
                rapidjson::Document payload;
                payload.Parse(row.payload);
                // For casesArray the first element is replaced, not the array itself. The explicit
                // SizeType is needed because a plain 0 could also be read as a null member name,
                // which makes the subscript ambiguous.
                rapidjson::Value& value = std::string(key) == "casesArray"
                                              ? payload[key][rapidjson::SizeType(0)]
                                              : payload[key];
                bad.set(value, pastTheEnd, payload.GetAllocator());
                dialogs->requests.clear();
                const Calls calls = Send(row.message, Wide(Stringify(payload)));
                ASSERT_EQ(calls.size(), 2u);
                // Only the start of the text is compared, up to the name of the message. The
                // reason after it varies with the index and the kind of bad value.
                EXPECT_EQ(calls[0].rfind("snackbar error: The message \"" + message +
                                             "\" could not be carried out: ",
                                         0),
                          0u)
                    << calls[0];
                EXPECT_EQ(calls[1], kFinished);
                // The CSV export must refuse a bad index before it asks for a file name, so the
                // user does not see a dialog for an export that cannot happen.
                EXPECT_TRUE(dialogs->requests.empty());
            }
    // Nothing was solved, cleared or analysed on the way.
    EXPECT_TRUE(Task(0).m_result);
}

TEST_F(ResultViewMessagesTest, MembersOfAnotherKindAreRefusedWithAnError)
{
    struct Case
    {
        const wchar_t* message;
        const wchar_t* payload;
    };
    // In these rows a member has the wrong kind or is missing: an array for an object, an NM
    // request without its angle, a string for a number, an object for an array, a number for an
    // array, and 1 for a boolean. None of them is converted.
    const Case cases[] = {
        {L"_updateTask2dOptions", LR"({"iSec":0,"iTask":0,"options":[]})"},
        {L"_updateTask2dOptions", LR"({"iSec":0,"iTask":0,"options":{"type":"NM"}})"},
        {L"_updateTaskMoreCharts", LR"({"iSec":0,"iTask":0,"options":{"axial":"0"}})"},
        {L"_createCsv", LR"({"iSec":0,"iTask":0,"exportOptions":{},"casesArray":[0]})"},
        {L"_getCaseReportData", LR"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":0})"},
        {L"_getCaseReportData",
         LR"({"iSec":0,"iTask":0,"exportOptions":[],"casesArray":[0],"isReportPreview":1})"},
        {L"_printReport", LR"({"dataLength":"5000"})"},
    };
    LoadSolvedBeam();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.payload));
        const Calls calls = Send(c.message, c.payload);
        // Two calls mean the error and the finishing step only. For the row with a wrong
        // isReportPreview this also shows that the busy indicator was not switched on before the
        // message was refused.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind("snackbar error: ", 0), 0u) << calls[0];
        EXPECT_EQ(calls[1], kFinished);
    }
}

} // namespace
} // namespace Pellix::Testing
