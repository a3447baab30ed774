// Solving and publishing tasks, clearing results, progress and case details, and the background
// analysis of queued cases, on the fake browser engine with a page that records every call.

#include "ShellTestSupport.h"
#include "SolvedBeam.h"

#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "VmUtil/Json.h"
#include "model/AnalysisTask.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace Pellix::Testing
{
namespace
{

using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisTask;

/// How long an operation that must wait is watched before it counts as waiting.
constexpr std::chrono::milliseconds kWaitingWatch{150};

/// A copy of task 0 without results, with a GUID of its own, preloaded from case `preloadCase`
/// (counted from 1) of task `preloadTask` (counted from 1) unless they are 0.
AnalysisTask CopyOfFirstTask(const CPellixData& data, int preloadTask, int preloadCase)
{
    // The task is copied by value, so the reset below leaves task 0 its result. With (1, 2) the
    // copy is preloaded from case 2 of task 1; with (0, 0) the preload is off and both references
    // are -1. The section must already hold a task, since at(0) throws otherwise.
    AnalysisTask task = data.getSection(0).Tasks().at(0);
    task.RefreshGUID();
    task.m_result.reset();
    task.m_has_preload = preloadTask > 0;
    task.m_preload.taskRef = preloadTask > 0 ? preloadTask : -1;
    task.m_preload.caseRef = preloadTask > 0 ? preloadCase : -1;
    return task;
}

/// Lets the analysis thread through once the test opens it.
class Gate
{
public:
    // The flag stays set, so a Pass that comes after Open returns at once, and one gate serves any
    // number of later passes.
    void Open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        // Notified after the lock is released, so that the woken thread does not run straight into
        // a mutex still held here.
        m_opened.notify_all();
    }
    // The wait ends after kLimit even if nobody opens the gate, so a failed test cannot hold the
    // analysis thread for good. The predicate also covers spurious wakes and a gate opened
    // earlier.
    void Pass()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait_for(lock, kLimit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// A reset sends "setCaseOutput" too, with the case inputs alone; the "results" member tells
// analysed batches from those.
bool IsCaseResults(const std::string& call)
{
    return NameOf(call) == "setCaseOutput" && ArgumentOf(call).HasMember("results");
}

// Drives the main window's result operations and reads what reached the page from `pageCalls`. The
// analysis of queued cases runs on its own thread: `watch` tells a test which step that thread has
// reached and can run a function there, and a gate passed in such a function holds the thread
// until the test opens it. A test usually loads a project, clears `pageCalls`, starts an
// operation, and then pumps the page before it compares the calls.
class ResultOperationsTest : public PageMessageTest
{
protected:
    // The gates open first, because the analysis thread may still be held in one when a test ends
    // early, and taking down the window would then have to wait for it. The pause flag is static
    // and would carry a test's lowered value into the next one.
    void TearDown() override
    {
        for (Gate& gate : gates)
            gate.Open();
        TakeDown();
        CPellixData::m_continue_case_analysis = true;
        InjectFacadeFailure(FacadeCall::SolveTask, "");
        InjectFacadeFailure(FacadeCall::GetCaseResults, "");
    }

    CPellixData& Data() { return *Facade().pData(); }

    /// The project becomes an independent copy of `source`, its tasks sharing the results.
    void Load(const Kavro::PellixApp& source)
    {
        // The pauser comes before the queue mutex, the same order as in
        // APauseWaitsForARunningPass. Keep it: a thread that took them the other way round could
        // block against one that takes them like this.
        const AnalysisCasePauser pause;
        const std::unique_lock queue(CPellixData::m_cases_queue_mutex);
        Data() = CPellixData(*source.pData());
    }

    /// Pumps the page until `count` case results have come.
    bool WaitForCaseResults(std::size_t count)
    {
        // More results than asked for also end the wait, so a test that needs an exact number must
        // check it afterwards. The cast matches the signed count that std::count_if returns.
        return headless.RunUntil(
            [&]
            {
                return std::count_if(pageCalls.begin(), pageCalls.end(), IsCaseResults) >=
                       static_cast<std::ptrdiff_t>(count);
            },
            kLimit);
    }

    /// The case results sent, in order.
    std::vector<rapidjson::Document> CaseResults() const
    {
        std::vector<rapidjson::Document> results;
        for (const std::string& call : pageCalls)
            if (IsCaseResults(call))
                results.push_back(ArgumentOf(call));
        return results;
    }

    // The case indices are counted from 0 and keep the order of the output. The output must have a
    // "results" array, which IsCaseResults has checked for the documents from CaseResults.
    static std::vector<int> CasesOf(const rapidjson::Document& output)
    {
        std::vector<int> cases;
        for (const auto& result : output["results"].GetArray())
            cases.push_back(result["iCase"].GetInt());
        return cases;
    }

    Calls Names() const
    {
        Calls names;
        for (const std::string& call : pageCalls)
            names.push_back(NameOf(call));
        return names;
    }

    void Pump() { headless.RunUntilIdle(); }

    // Members of the fixture rather than locals of a test, since the functions given to `watch`
    // run on the analysis thread and may still use a gate after the test body has returned.
    AnalysisWatch watch;
    std::array<Gate, 2> gates;
};

// Solving and publishing --------------------------------------------------------------------

TEST_F(ResultOperationsTest, AnalysingATaskSolvesPublishesAndQueuesItsCasesInBatches)
{
    BuildBeam(Facade(), 7);
    // Fixes the batch size, which would otherwise depend on the machine that runs the test.
    window->SetAnalysisHardwareThreads(4);
    EXPECT_TRUE(window->IsSectionChangedSinceSolve(0));

    pageCalls.clear();
    window->AnalyseTask(0, 0, true, false);
    // Seven cases, two at a time, make four outputs: three full batches and one with the last
    // case.
    ASSERT_TRUE(WaitForCaseResults(4));

    // The first validity and the loading message open the solve, the next three calls are the
    // reset of the old results, and then come the solver section and the mesh. The last validity
    // already belongs to the first batch of cases.
    const Calls published = {"setTaskValidity",        "setLoading",          "clearTaskResults",
                             "setCaseOutput",          "clearProgressStatus", "setSolverSection",
                             "setTaskInteractionMesh", "setTaskValidity"};
    const Calls names = Names();
    // Checked before the prefix is cut out, as the iterator would run past the end of a shorter
    // list. Calls of later batches may follow, so only the prefix is compared.
    ASSERT_GE(names.size(), published.size());
    EXPECT_EQ(Calls(names.begin(), names.begin() + published.size()), published);
    EXPECT_EQ(pageCalls[1],
              R"(setLoading {"status":true,"message":"Analysing Task 1...","delay":0})");
    EXPECT_EQ(std::count(names.begin(), names.end(), "snackbar"), 0);

    // Index 5 is "setSolverSection" in the order just checked.
    const rapidjson::Document solverSection = ArgumentOf(pageCalls[5]);
    std::vector<std::string> keys;
    for (const auto& member : solverSection.GetObject())
        keys.emplace_back(member.name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"solverSection", "iSec", "iTask"}));

    // On a machine of 4 hardware threads the cases come two at a time, each batch after the
    // task's validity and progress, and as the facade works them out.
    const std::vector<rapidjson::Document> results = CaseResults();
    ASSERT_EQ(results.size(), 4u);
    const std::vector<std::vector<int>> batches = {{0, 1}, {2, 3}, {4, 5}, {6}};
    for (std::size_t i = 0; i < batches.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(CasesOf(results[i]), batches[i]);
        rapidjson::Document expected(rapidjson::kObjectType);
        std::string error;
        // The expected JSON is worked out afresh by the facade for the same batch, so the test
        // holds no numbers of its own and compares the window's output with its source.
        ASSERT_TRUE(Facade().GetCaseResults(0, 0, batches[i], expected, error, false)) << error;
        EXPECT_TRUE(SameJson(results[i], expected));
    }
    const auto firstOutput = std::find_if(pageCalls.begin(), pageCalls.end(), IsCaseResults);
    // Two calls must precede the first output, or the iterators below would point before the
    // beginning.
    ASSERT_GE(firstOutput - pageCalls.begin(), 2);
    EXPECT_EQ(NameOf(*(firstOutput - 2)), "setTaskValidity");
    EXPECT_EQ(NameOf(*(firstOutput - 1)), "setProgressStatus");

    EXPECT_FALSE(window->IsSectionChangedSinceSolve(0));
    // Even a new name counts as a change of the section, without any change to its shape or loads.
    Facade().pData()->getSection(0).m_section.SetName(L"renamed beam");
    EXPECT_TRUE(window->IsSectionChangedSinceSolve(0));
}

TEST_F(ResultOperationsTest, ATaskWithoutCasesIsSolvedAndPublishedButNothingIsQueued)
{
    BuildBeam(Facade(), 0);
    pageCalls.clear();
    window->AnalyseTask(0, 0, true, false);
    Pump();
    // The same calls as for a task with cases, less the closing "setTaskValidity", which comes
    // with a batch and here there is none.
    EXPECT_EQ(Names(),
              (Calls{"setTaskValidity", "setLoading", "clearTaskResults", "setCaseOutput",
                     "clearProgressStatus", "setSolverSection", "setTaskInteractionMesh"}));
    EXPECT_TRUE(Data().getSection(0).Tasks()[0].m_result);
    // Solving the task is what brings the section up to date; no case needs to have been analysed.
    EXPECT_FALSE(window->IsSectionChangedSinceSolve(0));
}

TEST_F(ResultOperationsTest, TheMeshCarriesTheCrackingSurfaceOnceForTheCodesThatCheckCracks)
{
    using Kavro::Data::ConcCode;
    struct Case
    {
        const char* name;
        ConcCode code;
        bool preload;
        bool concreteActive;
        // The keys expected after the five common ones, in the order they are sent. A task with a
        // preload sends none of them.
        std::vector<std::string> surfaces;
        /// The uncracked serviceability mesh is replaced by one without a cracking surface.
        bool noCrackingSurface = false;
    };
    const std::vector<std::string> strength = {"NO_TENSION_SURFACE", "NO_COMPRESSION_SURFACE",
                                               "BALANCED_YIELD_SURFACE"};
    std::vector<std::string> withCracking = strength;
    withCracking.push_back("CRACKING_SURFACE");
    const Case cases[] = {
        {"EC2", Kavro::Data::CODE_EC2_GB_04, false, true, withCracking},
        {"CSA S6", Kavro::Data::CODE_CSA_S6_14, false, true, withCracking},
        {"IRC 112", Kavro::Data::CODE_IRC112_2020, false, true, withCracking},
        {"ACI 318", Kavro::Data::CODE_ACI318_11, false, true, strength},
        {"AS 3600", Kavro::Data::CODE_AS3600_18, false, true, strength},
        {"a task with a preload", Kavro::Data::CODE_EC2_GB_04, true, true, {}},
        {"no concrete in the task", Kavro::Data::CODE_EC2_GB_04, false, false, strength},
        {"an uncracked mesh without a cracking surface", Kavro::Data::CODE_EC2_GB_04, false, true,
         strength, true},
    };
    // Loaded once for all cases, so changes add up from one to the next. The code, preload and
    // active state are set anew each time, but the replaced result stays; the case that replaces
    // it therefore has to be the last.
    Load(SolvedBeam());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Data().SetConcreteCode(c.code);
        AnalysisTask& task = Data().getSection(0).Task(0);
        task.m_has_preload = c.preload;
        task.m_component_active_states[0] = c.concreteActive;
        if (c.noCrackingSurface)
        {
            // Load shares the results with the project it copied from, so the result is copied
            // before it is changed. Written in place, the change would reach other tests that use
            // the same beam.
            auto result = std::make_shared<Kavro::Data::Pellix9::AnalysisResult>(*task.m_result);
            // The strength mesh takes the place of the uncracked one, as a mesh that has no
            // cracking surface.
            result->m_slsUncracked = result->m_uls;
            task.m_result = result;
        }
        pageCalls.clear();
        window->SendTaskInteractionMesh(0, 0);
        Pump();
        ASSERT_EQ(pageCalls.size(), 1u);
        ASSERT_EQ(NameOf(pageCalls[0]), "setTaskInteractionMesh");
        const rapidjson::Document mesh = ArgumentOf(pageCalls[0]);
        std::vector<std::string> keys;
        for (const auto& member : mesh.GetObject())
            keys.emplace_back(member.name.GetString());
        std::vector<std::string> expected = {"iSec", "iTask", "solutionULS", "minAxial",
                                             "maxAxial"};
        expected.insert(expected.end(), c.surfaces.begin(), c.surfaces.end());
        // The lists are compared whole and in order. RapidJSON keeps repeated members when an
        // object is walked, so a surface written twice would show up as an extra key.
        EXPECT_EQ(keys, expected);
        // The axial range is the strength volume's: compression below, tension above.
        EXPECT_LT(mesh["minAxial"].GetDouble(), 0.0);
        EXPECT_GT(mesh["maxAxial"].GetDouble(), 0.0);
    }
}

TEST_F(ResultOperationsTest, SolveFailuresNameTheTaskDropItsResultsAndQueueNothing)
{
    struct Case
    {
        const char* name;
        // The text the injected failure carries. The one about the result volume is turned into
        // advice to the user; any other text is passed on behind the task number.
        std::string what;
        std::string shown;
    };
    const Case cases[] = {
        {"no volume", "Result volume could not be generated",
         "snackbar error: Unable to analyse task 1, please re-check the input parameters."},
        {"anything else", "the solver gave up",
         "snackbar error: Unknown exception thrown from task 1 : the solver gave up"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Loaded again for each case, because the failed solve drops the results and the second
        // case must also start from a solved task.
        Load(SolvedBeam());
        InjectFacadeFailure(FacadeCall::SolveTask, c.what);
        pageCalls.clear();
        window->AnalyseTask(0, 0, true, false);
        Pump();
        const Calls names = Names();
        // The old results are already cleared when the solve fails, so the first five calls are
        // those of a good solve. The message then stands where the solver section and the mesh
        // would follow.
        EXPECT_EQ(names, (Calls{"setTaskValidity", "setLoading", "clearTaskResults",
                                "setCaseOutput", "clearProgressStatus", "snackbar"}));
        EXPECT_EQ(pageCalls.back(), c.shown);
        EXPECT_FALSE(Data().getSection(0).Tasks()[0].m_result);
        // A task left marked as in progress after a failure would look busy with nothing working
        // on it.
        EXPECT_FALSE(Data().IsTaskInProgress(Data().getSection(0).Tasks()[0].GUID()));
    }
}

TEST_F(ResultOperationsTest, FailedChecksResetTheTaskAndEveryTaskPreloadedFromIt)
{
    Load(SolvedBeam());
    CPellixData& data = Data();
    // Task 2 from task 1, task 3 from task 2, task 4 on its own.
    Facade().addTask(0, CopyOfFirstTask(data, 1, 1));
    // This makes a chain: task 3 depends on task 1 only by way of task 2, so its reset shows that
    // dependants are followed beyond the first step.
    Facade().addTask(0, CopyOfFirstTask(data, 2, 1));
    Facade().addTask(0, CopyOfFirstTask(data, 0, 0));
    // The copies come without results. They get those of task 1, so that a reset can be seen on
    // each and task 4 can be seen to keep its own.
    for (int t = 1; t < 4; ++t)
        data.getSection(0).Task(t).m_result = data.getSection(0).Tasks()[0].m_result;
    // Gives task 2 a prestrain entry, so that the empty list at the end shows a real clearing.
    data.getSection(0).Task(1).m_preload.componentPrestrains[0] = {};
    // The negative factor is what the check refuses; its text appears in the expected message as
    // the error from task 2.
    data.getSection(0).Task(1).m_code_options.userDefinedFactors.phiLower = -0.5;

    // Builds the three calls of a reset, for index 1 starting with clearTaskResults
    // {"iSec":0,"iTask":1}. It is called before the analysis, so the expected inputs and GUID come
    // from the untouched tasks.
    const auto resetOf = [&](int iTask)
    {
        const std::string guid = data.getSection(0).Tasks()[static_cast<std::size_t>(iTask)].GUID();
        const std::string t = std::to_string(iTask);
        return Calls{R"(clearTaskResults {"iSec":0,"iTask":)" + t + "}",
                     "setCaseOutput " + Kavro::to_string(data.SetCaseInputsOnly(0, iTask, {})),
                     R"(clearProgressStatus {"iSec":0,"iTask":)" + t + R"(,"guid":")" + guid +
                         R"("})"};
    };
    Calls expected = {R"(setTaskValidity {"iSec":0,"iTask":1,"isValid":false})",
                      "snackbar error: Please fix following error before viewing the results "
                      ": \nError from task 2: phi factors should not be negative"};
    // Indices 1 and 2 are the failed task and the one preloaded from it. The preload information
    // follows after both resets and is sent for the failed task alone.
    for (int t : {1, 2})
    {
        const Calls reset = resetOf(t);
        expected.insert(expected.end(), reset.begin(), reset.end());
    }
    const std::string preload =
        R"(setTaskPreloadInfo {"iSec":0,"iTask":1,"taskPreload":{"active":true,"taskRef":1,)"
        R"("caseRef":1,"componentPrestrains":[],"adjustedComponentPrestrains":[]}})";
    expected.push_back(preload);

    pageCalls.clear();
    window->AnalyseTask(0, 1, true, false);
    Pump();
    // The inputs sent are the cases' own: compare them as JSON.
    ASSERT_EQ(pageCalls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i]);
        // The snackbar entry is plain text, so it is compared as it stands. The others are split
        // into name and argument, and RapidJSON compares objects without regard to the order of
        // their members.
        if (NameOf(expected[i]) == "snackbar")
            EXPECT_EQ(pageCalls[i], expected[i]);
        else
        {
            EXPECT_EQ(NameOf(pageCalls[i]), NameOf(expected[i]));
            EXPECT_TRUE(ArgumentOf(pageCalls[i]) == ArgumentOf(expected[i]));
        }
    }
    const auto& tasks = data.getSection(0).Tasks();
    EXPECT_TRUE(tasks[0].m_result);
    EXPECT_FALSE(tasks[1].m_result);
    EXPECT_FALSE(tasks[2].m_result);
    EXPECT_TRUE(tasks[3].m_result);
    EXPECT_TRUE(tasks[1].m_preload.componentPrestrains.empty());
}

TEST_F(ResultOperationsTest, AllTasksAreResetInOrder)
{
    Load(SolvedBeam());
    Facade().addTask(0, CopyOfFirstTask(Data(), 0, 0));
    pageCalls.clear();
    window->ResetAllTaskResults();
    Pump();
    // The second task never had results, and yet it is reset with the same three calls as the
    // first.
    EXPECT_EQ(Names(), (Calls{"clearTaskResults", "setCaseOutput", "clearProgressStatus",
                              "clearTaskResults", "setCaseOutput", "clearProgressStatus"}));
    // Index 3 is the first call of the second task, after the three of the first.
    EXPECT_EQ(pageCalls[3], R"(clearTaskResults {"iSec":0,"iTask":1})");
    EXPECT_FALSE(Data().getSection(0).Tasks()[0].m_result);
}

// Messages, progress and case JSON ----------------------------------------------------------

TEST_F(ResultOperationsTest, CheckErrorsAreShownOnePerLine)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> errors;
        Calls shown;
    };
    // No errors give no message at all, one error gives the singular wording, and two give the
    // plural with a line break between them.
    const Case cases[] = {
        {"none", {}, {}},
        {"one",
         {"Component 1 has no material type."},
         {"snackbar error: Please fix following error before viewing the results : \nComponent 1 "
          "has no material type."}},
        {"two",
         {"A.", "B."},
         {"snackbar error: Please fix following errors before viewing the results : \nA.\nB."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pageCalls.clear();
        window->ReportCheckErrors(c.errors);
        Pump();
        EXPECT_EQ(pageCalls, c.shown);
    }
    pageCalls.clear();
    // The argument is an index counted from 0, while the message counts tasks from 1: 2 is shown
    // as task 3.
    window->ReportMissingResults(2);
    Pump();
    EXPECT_EQ(
        pageCalls,
        Calls{"snackbar error: Unable to fetch data because task 3 does not contain results."});

    for (const char* error : {"A.", "B.", "A."})
        window->AddResultError(error);
    // The second "A." is dropped, and the errors keep the order in which they first came.
    EXPECT_EQ(window->ResultErrors(), (std::vector<std::string>{"A.", "B."}));
}

TEST_F(ResultOperationsTest, ProgressIsSentForTheTasksThePayloadNames)
{
    Load(SolvedBeam());
    Facade().addTask(0, CopyOfFirstTask(Data(), 0, 0));
    const auto& tasks = Data().getSection(0).Tasks();
    // The solved beam has twelve cases, all done. A task without results gets
    // "clearProgressStatus" in place of a count of 0.
    const std::string solved = R"(setProgressStatus {"iSec":0,"iTask":0,"guid":")" +
                               tasks[0].GUID() + R"(","completed":12,"total":12})";
    const std::string unsolved =
        R"(clearProgressStatus {"iSec":0,"iTask":1,"guid":")" + tasks[1].GUID() + R"("})";
    struct Case
    {
        const char* name;
        std::wstring payload;
        Calls expected;
    };
    // An index that is left out widens the request: without "iTask" it covers the section's tasks,
    // without "iSec" the sections too. An index out of range sends no progress and no error. The
    // finishing call comes in each case, even after a payload of the wrong type.
    const Case cases[] = {
        {"a task with results", LR"({"iSec":0,"iTask":0})", {solved, kFinished}},
        {"a task without results", LR"({"iSec":0,"iTask":1})", {unsolved, kFinished}},
        {"a task beyond the section's", LR"({"iSec":0,"iTask":2})", {kFinished}},
        {"a section beyond the project's", LR"({"iSec":1})", {kFinished}},
        {"a section", LR"({"iSec":0})", {solved, unsolved, kFinished}},
        {"every section", L"{}", {solved, unsolved, kFinished}},
        {"a section index that is text",
         LR"({"iSec":"0"})",
         {"snackbar error: The message \"_fetchTaskAnalysisProgressStatus\" could not be carried "
          "out: The page's message has a string as \"iSec\" where an integer is expected.",
          kFinished}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(L"_fetchTaskAnalysisProgressStatus", c.payload), c.expected);
    }
}

TEST_F(ResultOperationsTest, CaseDetailsCarryThePartsTheTaskComputes)
{
    using Kavro::Data::Pellix9::SlsOutputOptions;
    using Kavro::Data::Pellix9::UlsOutputOptions;
    struct Case
    {
        const char* name;
        Kavro::Data::LoadState state;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"ULS", Kavro::Data::LOADSTATE_ULS, {"iSec", "iTask", "iCase", "ULS"}},
        {"SLS", Kavro::Data::LOADSTATE_SLS, {"iSec", "iTask", "iCase", "SLS"}},
        {"ULS + SLS", Kavro::Data::LOADSTATE_ULS_SLS, {"iSec", "iTask", "iCase", "ULS", "SLS"}},
    };
    Load(SolvedBeam());
    const UlsOutputOptions uls(true);
    const SlsOutputOptions sls(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The load state alone decides the parts; the case and the output options stay the same
        // throughout.
        Data().getSection(0).Task(0).m_state = c.state;
        rapidjson::Document details(rapidjson::kObjectType);
        // The allocator is the document's own. RapidJSON values live in their allocator's memory,
        // so one from a shorter-lived document would leave the details dangling.
        window->BuildCaseDetailsJson(details, 0, 0, 3, details.GetAllocator(), uls, sls);
        std::vector<std::string> keys;
        for (const auto& member : details.GetObject())
            keys.emplace_back(member.name.GetString());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(details["iCase"].GetInt(), 3);

        // The report entry takes the same parts of compiled details.
        rapidjson::Document report(rapidjson::kObjectType);
        // Both parts are compiled whatever the state of the task, so leaving one out of the report
        // is up to AddCaseReportDetails.
        const auto compiled = std::make_pair(Facade().CaseULSDetails(0, 0, 3, uls, true),
                                             Facade().CaseSLSDetails(0, 0, 3, sls, true));
        CMainWindow::AddCaseReportDetails(report, Data().getSection(0).Tasks()[0], compiled,
                                          report.GetAllocator());
        for (const char* part : {"ULS", "SLS"})
        {
            SCOPED_TRACE(part);
            // An assertion, because reading a member that RapidJSON does not find is not allowed,
            // and the comparison below reads from both documents.
            ASSERT_EQ(report.HasMember(part), details.HasMember(part));
            if (report.HasMember(part))
            {
                EXPECT_TRUE(report[part] == details[part]);
            }
        }
    }
}

TEST_F(ResultOperationsTest, InteractionSlicesAreComputedInTheTask)
{
    Load(SolvedBeam());
    // A copy of its own, so that the slices do not reach the other tests' project.
    Data().getSection(0).Task(0) = AnalysisTask(Data().getSection(0).Tasks()[0]);
    // Slices copied along with the task would satisfy the check for moment slices even if nothing
    // were computed.
    Data().getSection(0).Task(0).m_moment_slices.clear();
    window->CalculateTaskInteractionSlices(0, 0);
    EXPECT_FALSE(Data().getSection(0).Tasks()[0].m_moment_slices.empty());
    EXPECT_FALSE(Data().getSection(0).Tasks()[0].m_axial_force_slices.empty());
}

// Background analysis -----------------------------------------------------------------------

TEST_F(ResultOperationsTest, BatchesFollowTheHardwareThreads)
{
    struct Case
    {
        unsigned threads;
        std::vector<std::size_t> sizes;
    };
    // The twelve cases of the beam: 16 threads give a batch of ten and the two left over, 8 give 5
    // + 5 + 2, and 2 threads give twelve batches of one.
    const Case cases[] = {{16, {10, 2}}, {8, {5, 5, 2}}, {2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}};
    Load(SolvedBeam());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.threads);
        window->SetAnalysisHardwareThreads(c.threads);
        // Cleared before the cases are queued, or the outputs of the round before would count
        // towards this wait.
        pageCalls.clear();
        window->QueueCasesForAnalysis(0, 0, Data().getSection(0).Tasks()[0].GetTaskCasesIndices(),
                                      false);
        ASSERT_TRUE(WaitForCaseResults(c.sizes.size()));
        std::vector<std::size_t> sizes;
        std::vector<int> sent;
        for (const rapidjson::Document& output : CaseResults())
        {
            const std::vector<int> batch = CasesOf(output);
            sizes.push_back(batch.size());
            sent.insert(sent.end(), batch.begin(), batch.end());
        }
        EXPECT_EQ(sizes, c.sizes);
        // Joined together, the batches give back the queued list: no case is lost, repeated or
        // moved.
        EXPECT_EQ(sent, Data().getSection(0).Tasks()[0].GetTaskCasesIndices());
    }
}

TEST_F(ResultOperationsTest, TwoQueuedTasksAreServedInTurn)
{
    Load(SolvedBeam());
    Facade().addTask(0, CopyOfFirstTask(Data(), 0, 0));
    // Queued cases need a solved task, and the copy came without results, so it borrows those of
    // the first.
    Data().getSection(0).Task(1).m_result = Data().getSection(0).Tasks()[0].m_result;
    window->SetAnalysisHardwareThreads(4);

    // The first pass is held while both tasks are queued.
    watch.At(AnalysisStep::Checking, [this] { gates[0].Pass(); });
    window->QueueCasesForAnalysis(0, 0, {0}, false);
    // Once the thread is held here it has taken case 0 by itself, so what is queued next cannot
    // join that batch.
    ASSERT_TRUE(watch.WaitFor(AnalysisStep::Checking, 1));
    window->QueueCasesForAnalysis(0, 0, {1, 2, 3, 4}, false);
    window->QueueCasesForAnalysis(0, 1, {1, 2, 3, 4}, false);
    pageCalls.clear();
    gates[0].Open();
    // One output for case 0, and then four cases of each task, two at a time: 1 + 2 + 2 = 5.
    ASSERT_TRUE(WaitForCaseResults(5));

    const std::vector<rapidjson::Document> results = CaseResults();
    EXPECT_EQ(results[0]["iTask"].GetInt(), 0);
    EXPECT_EQ(CasesOf(results[0]), std::vector<int>{0});
    // Starting at 2 leaves open which task follows the held pass. From there the tasks must
    // alternate, either as 0, 1, 0, 1 or as 1, 0, 1, 0.
    for (std::size_t i = 2; i < results.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NE(results[i]["iTask"].GetInt(), results[i - 1]["iTask"].GetInt());
        EXPECT_EQ(CasesOf(results[i]).size(), 2u);
    }
}

TEST_F(ResultOperationsTest, APauseWaitsForARunningPass)
{
    Load(SolvedBeam());
    window->SetAnalysisHardwareThreads(1);
    watch.At(AnalysisStep::Checking, [this] { gates[0].Pass(); });
    window->QueueCasesForAnalysis(0, 0, {0}, false);
    // The pause must begin while a pass is under way; begun earlier, it could hold the lock before
    // the pass and prove nothing.
    ASSERT_TRUE(watch.WaitFor(AnalysisStep::Checking, 1));

    // What the pause finds: the pass's cases recorded as the last analysed ones.
    std::future<std::vector<int>> paused =
        std::async(std::launch::async,
                   [this]
                   {
                       // Runs on a thread of its own, since the pauser blocks until the pass is
                       // over and this test thread has to open the gate. std::launch::async is
                       // needed: a deferred task would not start until get().
                       const AnalysisCasePauser pause;
                       const std::shared_lock queue(CPellixData::m_cases_queue_mutex);
                       return Data().m_last_analysed_cases.second;
                   });
    // Only a timeout shows that the pause is waiting. The watch is short because this time is
    // spent in full on each good run.
    EXPECT_EQ(paused.wait_for(kWaitingWatch), std::future_status::timeout)
        << "paused while a pass was running";
    gates[0].Open();
    ASSERT_EQ(paused.wait_for(kLimit), std::future_status::ready);
    // The recorded cases are read under the pause. An empty or older list would mean that the
    // pauser got through before the pass had written its own.
    EXPECT_EQ(paused.get(), std::vector<int>{0}) << "the pause began before the pass had ended";
    ASSERT_TRUE(WaitForCaseResults(1));
}

TEST_F(ResultOperationsTest, APassStartedDuringAPauseWaitsAndChecksTheTaskAgain)
{
    struct Case
    {
        const char* name;
        /// The pass waits for the lock that the pause holds, or finds the pause's flag lowered
        /// before the pause holds the lock.
        bool flagOnly;
    };
    const Case cases[] = {{"the pause holds the lock", false},
                          {"the pause has only lowered its flag", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(SolvedBeam());
        // A copy of its own, whose results the pause drops.
        Data().getSection(0).Task(0) = AnalysisTask(Data().getSection(0).Tasks()[0]);
        pageCalls.clear();
        {
            // Optional, so that the pause can begin before the cases are queued or only after the
            // thread has met the lowered flag. In both cases it ends with this block.
            std::optional<AnalysisCasePauser> pause;
            if (c.flagOnly)
                CPellixData::m_continue_case_analysis = false;
            else
                pause.emplace();
            // The thread is between passes here, so the next batch it takes is one more than the
            // passes that have ended.
            const int before = watch.Count(AnalysisStep::PassEnded);
            window->QueueCasesForAnalysis(0, 0, {0, 1}, false);
            if (c.flagOnly)
            {
                // The thread has seen the lowered flag but nobody holds the lock yet. Taking the
                // pause now covers the gap between the two.
                ASSERT_TRUE(watch.WaitFor(AnalysisStep::Paused, 1));
                pause.emplace();
            }
            else
                ASSERT_TRUE(watch.WaitFor(AnalysisStep::BatchTaken, before + 1));
            // Dropped while the pass waits. A check made before the wait would still have found
            // results, so the pass has to look again once the pause is over.
            Data().getSection(0).Task(0).m_result.reset();
        }
        // The message about missing results shows that the second look took place; the count below
        // shows that no output slipped through with it.
        ASSERT_TRUE(headless.RunUntil(
            [&]
            {
                return std::find(pageCalls.begin(), pageCalls.end(),
                                 "snackbar error: Unable to fetch data because task 1 does not "
                                 "contain results.") != pageCalls.end();
            },
            kLimit));
        EXPECT_EQ(std::count_if(pageCalls.begin(), pageCalls.end(), IsCaseResults), 0);
    }
}

TEST_F(ResultOperationsTest, ATaskDeletedBeforeItsPassEndsQuietly)
{
    Load(SolvedBeam());
    Facade().addTask(0, CopyOfFirstTask(Data(), 0, 0));
    // After the deletion this task moves to index 0 and serves the last part of the test, so it
    // needs results of its own.
    Data().getSection(0).Task(1).m_result = Data().getSection(0).Tasks()[0].m_result;
    window->SetAnalysisHardwareThreads(1);

    watch.At(AnalysisStep::BatchTaken, [this] { gates[0].Pass(); });
    window->QueueCasesForAnalysis(0, 0, {0}, false);
    ASSERT_TRUE(watch.WaitFor(AnalysisStep::BatchTaken, 1));
    // The batch was taken for index 0, which now belongs to another task. A pass that went by the
    // index alone would send that task's results.
    Facade().deleteTask(0, 0);
    Pump();
    // What the deletion itself sends is pumped and discarded, so the calls compared below can come
    // from the held pass only.
    pageCalls.clear();
    gates[0].Open();
    ASSERT_TRUE(watch.WaitFor(AnalysisStep::PassEnded, 1));
    Pump();
    EXPECT_EQ(pageCalls, Calls{});

    // The thread goes on with the next task.
    window->QueueCasesForAnalysis(0, 0, {2}, false);
    ASSERT_TRUE(WaitForCaseResults(1));
    EXPECT_EQ(CasesOf(CaseResults()[0]), std::vector<int>{2});
}

TEST_F(ResultOperationsTest, AFailingPassIsShownAndTheThreadServesTheNextBatch)
{
    Load(SolvedBeam());
    window->SetAnalysisHardwareThreads(1);
    InjectFacadeFailure(FacadeCall::GetCaseResults, "out of memory");
    pageCalls.clear();
    // With one hardware thread these are two passes: case 4 meets the injected failure, and case 5
    // is then analysed as usual.
    window->QueueCasesForAnalysis(0, 0, {4, 5}, false);
    ASSERT_TRUE(WaitForCaseResults(1));
    const auto shown =
        std::find(pageCalls.begin(), pageCalls.end(),
                  "snackbar error: Unknown exception thrown from task 1 : out of memory");
    ASSERT_NE(shown, pageCalls.end());
    const auto output = std::find_if(pageCalls.begin(), pageCalls.end(), IsCaseResults);
    // The error belongs to the earlier pass, so it has to reach the page before the output of the
    // next one.
    EXPECT_LT(shown, output);
    EXPECT_EQ(CasesOf(ArgumentOf(*output)), std::vector<int>{5});
}

TEST_F(ResultOperationsTest, ChangingAPreloadCaseSolvesAgainOnlyTheTaskPreloadedFromIt)
{
    Load(SolvedBeam());
    // Task 2 takes its preload from case 2 of task 1, task 3 from case 1.
    Facade().addTask(0, CopyOfFirstTask(Data(), 1, 2));
    Facade().addTask(0, CopyOfFirstTask(Data(), 1, 1));
    // Index 1 is case 2 in the counting of the preloads, the one task 2 refers to. Task 3 refers
    // to case 1, which stays as it was.
    Facade().setCaseInput(0, 0, 1, {0.0, -65e3, 0.0});

    pageCalls.clear();
    // The last argument is what has the tasks preloaded from these cases solved again; the other
    // tests here queue with false.
    window->QueueCasesForAnalysis(0, 0, {1}, true);
    Pump();
    // Looks for the loading message, which counts tasks from 1, so "2" stands for index 1.
    const auto solving = [this](const char* number)
    {
        return std::find(pageCalls.begin(), pageCalls.end(),
                         std::string(R"(setLoading {"status":true,"message":"Analysing Task )") +
                             number + R"(...","delay":0})") != pageCalls.end();
    };
    EXPECT_TRUE(solving("2"));
    EXPECT_FALSE(solving("3"));
    const Calls names = Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "snackbar"), 0) << pageCalls.back();
    const auto& tasks = Data().getSection(0).Tasks();
    EXPECT_TRUE(tasks[1].m_result);
    // Neither copy had results at the start, so a result on index 2 could come only from solving
    // it without need.
    EXPECT_FALSE(tasks[2].m_result);
    // Its preload was worked out from the changed case.
    EXPECT_FALSE(tasks[1].m_preload.adjustedComponentPrestrains.empty());
}

TEST_F(ResultOperationsTest, ClosingWithAFullQueueStopsAfterTheCurrentBatch)
{
    Load(SolvedBeam());
    window->SetAnalysisHardwareThreads(1);
    // The first pass is held until the window asks the thread to stop. (Waiting for analysis
    // work would not do: cases queued meanwhile end that wait at once.)
    CMainWindow* closing = window;
    watch.At(AnalysisStep::BatchTaken,
             [closing]
             {
                 // The deadline lets the thread go on if the window never asks it to stop, so a
                 // fault ends as a failed check and not as a test that hangs.
                 const auto until = std::chrono::steady_clock::now() + kLimit;
                 while (closing->IsAnalysisRunning() && std::chrono::steady_clock::now() < until)
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
             });
    // Twelve cases, one to a batch, so eleven are still queued when the close begins.
    window->QueueCasesForAnalysis(0, 0, Data().getSection(0).Tasks()[0].GetTaskCasesIndices(),
                                  false);
    ASSERT_TRUE(watch.WaitFor(AnalysisStep::BatchTaken, 1));
    pageCalls.clear();
    EXPECT_EQ(Send(L"_exitWithoutSaving"), Calls{});
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    // One batch taken and one pass ended: the running batch was finished, and none of the
    // remaining eleven was started.
    EXPECT_EQ(watch.Count(AnalysisStep::BatchTaken), 1);
    EXPECT_EQ(watch.Count(AnalysisStep::PassEnded), 1);
}

/// The idle analysis thread waits longer than the test's own limit from its first wait on, so
/// that only a wake can end a wait in time; a wait that runs to its end is a step of its own.
class IdleAnalysisTest : public ResultOperationsTest
{
protected:
    void SetUp() override
    {
        // Set before the base class sets up, since a thread that was already idling would keep the
        // wait it began with.
        SetAnalysisIdleWait(2 * kLimit);
        ResultOperationsTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the thread is gone before the usual wait is put back, and
        // the long one does not carry over to later tests.
        ResultOperationsTest::TearDown();
        SetAnalysisIdleWait(CMainWindow::kIdleAnalysisWait);
    }
};

TEST_F(IdleAnalysisTest, QueuedCasesWakeTheIdleThreadAndAnIdleThreadClosesAtOnce)
{
    Load(SolvedBeam());
    // The thread must be idle before anything is queued. If it were still busy it could find the
    // cases by itself, and the wake would go untested.
    ASSERT_TRUE(watch.WaitFor(AnalysisStep::Idle, 1));
    window->QueueCasesForAnalysis(0, 0, {0}, false);
    ASSERT_TRUE(watch.WaitFor(AnalysisStep::BatchTaken, 1)) << "the queued cases did not wake it";

    // The second idle wait, after the batch, makes sure that the close too meets a sleeping
    // thread.
    ASSERT_TRUE(watch.WaitFor(AnalysisStep::Idle, 2));
    EXPECT_EQ(Send(L"_exitWithoutSaving"), Calls{});
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    // No wait ran to its end, so both the queued cases and the close reached the thread by waking
    // it.
    EXPECT_EQ(watch.Count(AnalysisStep::IdleWaitExpired), 0) << "the close did not wake it";
}

} // namespace
} // namespace Pellix::Testing
