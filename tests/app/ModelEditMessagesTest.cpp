// The page's model edits (units, codes, grades and their curves, sections, components, tasks,
// case input and creep curves) on the fake browser engine with a page that records every call,
// and the edits made while a background analysis pass computes.

#include "SolvedBeam.h"
#include "SanitizerShare.h"
#include "Sanitizers.h"

#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "VmUtil/Json.h"
#include "model/AnalysisTask.h"
#include "results/AnalysisResult.h"
#include "win32/Log.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

namespace Pellix::Testing
{
namespace
{

using Kavro::Data::CPellixData;
using Kavro::Data::CUnit;
using Kavro::Data::Pellix9::AnalysisTask;

/// Loads within the beam's capacity (N, N·m, tension positive).
const std::vector<Vec3<double>> kEditLoads = {
    {-500e3, -50e3, 0.0}, {0.0, -60e3, 0.0}, {-200e3, 0.0, 20e3}, {-800e3, -30e3, 5e3}};

/// A 300 x 500 C30/37 beam with three 20 mm bars at the bottom and two at the top, and one
/// "ULS + SLS" load task with kEditLoads.
void BuildEditBeam(Kavro::PellixApp& app)
{
    // FindMaterial returns a pair whose second part is the grade's index, and grades are passed on
    // by index from here. Looking both up by name keeps the beam independent of where the design
    // code's list puts them.
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(200);
    const int concrete = data.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"B500B", Kavro::MAT_REINFORCEMENT).second;
    Kavro::Data::CSecComp beam(Kavro::MAT_CONCRETE, 0);
    beam.SetFromDesc(std::string("STD R 500 300"));
    beam.SetMaterialGrade(concrete);
    // Positions and diameters are given in metres, while the profile text above is in millimetres:
    // 0.020 here is the 20 that a group description would state. The top bars are 12 mm.
    // BarsGivenOneByOneAreKept works out its reinforcement percentage from exactly these five
    // bars, so a change here changes its numbers.
    beam.SetBars({Bar(-0.1, -0.2, 0.020, rebar), Bar(0.0, -0.2, 0.020, rebar),
                  Bar(0.1, -0.2, 0.020, rebar), Bar(-0.1, 0.2, 0.012, rebar),
                  Bar(0.1, 0.2, 0.012, rebar)});
    Kavro::Data::CSection geometry(L"beam");
    geometry.AddComponent(beam);
    app.AddSection(geometry);
    // The order matters: the section must be in the project before a task can be added to section
    // 0, and the task must exist before its load state and its cases can be set. The loop then
    // fills cases 0 to 3 with the four loads in order, so that kEditLoads[i] is the input of case
    // i in the tests below.
    app.addTask(0);
    data.getSection(0).Task(0).m_state = Kavro::Data::LOADSTATE_ULS_SLS;
    for (std::size_t i = 0; i < kEditLoads.size(); ++i)
        app.setCaseInput(0, 0, static_cast<int>(i), kEditLoads[i]);
}

/// The beam, solved once for the whole program.
const Kavro::PellixApp& SolvedEditBeam()
{
    // A static local initialised by a lambda is built on the first call and kept, so one solution
    // serves every test that asks for it. It is const because it is shared: tests work on the copy
    // that Load makes, and a change made to this object would reach all later tests.
    static const Kavro::PellixApp solved = []
    {
        Kavro::PellixApp app;
        BuildEditBeam(app);
        app.SolveTask(app.pData()->getSection(0), 0);
        return app;
    }();
    return solved;
}

// Builds the text under which the recording page stores a notification, so that a test can compare
// a whole call: Snackbar("error", "x") gives "snackbar error: x". The kind and the wording are
// both part of the comparison.
std::string Snackbar(const char* kind, const std::string& text)
{
    return std::string("snackbar ") + kind + ": " + text;
}

/// The failure text of a message whose payload names nothing.
std::string Refused(const std::string& message, const std::string& what)
{
    // With an empty `what` the result ends just after the colon and serves as a prefix. Tests then
    // write calls[0].rfind(Refused(message, ""), 0) == 0, which is true only when the call starts
    // with that text, and so check that a message was refused without fixing the reason.
    return Snackbar("error", "The message \"" + message + "\" could not be carried out: " + what);
}

// Fixture that starts each test from its own copy of the solved beam, treated as saved. A test
// typically sends a message, compares the recorded page calls in order, and then looks at the
// project through Data() and Task(). A result still present in Task(0) means that the edit cleared
// nothing, and an unchanged fileString(true) that it stored nothing.
class ModelEditTest : public PageMessageTest
{
protected:
    // The base class goes first, because the window and the project that Load writes into must
    // exist. Refreshing the saved text comes last, so that the loaded beam, and not the project
    // that was there before, is what later edits are measured against.
    void SetUp() override
    {
        PageMessageTest::SetUp();
        Load(SolvedEditBeam());
        window->RefreshSavedModelText();
    }

    // The observer is removed before the window is taken down, since a test's observer holds
    // references to locals that are gone by now. The continue flag is static and outlives the
    // window; it is set back to true so that a pause left behind by one test cannot hold up the
    // analysis of the next.
    void TearDown() override
    {
        Pellix::ObserveAnalysisSteps(nullptr);
        TakeDown();
        CPellixData::m_continue_case_analysis = true;
    }

    // Load assigns into this same object, so Data() may be called at any time, but a reference to
    // a section or a task taken before a Load must not be used after it. Tests that load in a loop
    // therefore fetch sections and tasks anew on every turn.
    CPellixData& Data() { return *Facade().pData(); }
    // The index counts from 0 within section 0. The references stored in a preload count from 1,
    // so Task(0) is the task that m_preload.taskRef 1 names.
    AnalysisTask& Task(int iTask) { return Data().getSection(0).Task(iTask); }

    /// The project becomes an independent copy of `source`, its tasks sharing the results.
    void Load(const Kavro::PellixApp& source)
    {
        // The pause and the queue lock are both held until the assignment is done, because the
        // analysis thread reads the project and the queue that are being replaced. The pause is
        // asked for first, so that any waiting it involves does not happen with the queue mutex
        // held.
        const AnalysisCasePauser pause;
        const std::unique_lock queue(CPellixData::m_cases_queue_mutex);
        Data() = CPellixData(*source.pData());
    }

    /// A second task preloaded from case `preloadCase` (from 1) of the first.
    void AddTaskPreloadedFrom(int preloadCase)
    {
        // The copy gets an identity of its own, or two tasks of the section would answer to one
        // GUID, and drops the result it shares with the first task. Both references count from 1:
        // AddTaskPreloadedFrom(2) makes the new task depend on m_cases[1] of Task(0), which then
        // can be neither cleared nor deleted.
        AnalysisTask task = Data().getSection(0).Tasks().at(0);
        task.RefreshGUID();
        task.m_result.reset();
        task.m_has_preload = true;
        task.m_preload.taskRef = 1;
        task.m_preload.caseRef = preloadCase;
        Facade().addTask(0, task);
    }

    /// Sends one page message that queues cases of one task, waits until the analysis thread
    /// has analysed them and gone idle, and lets the browser deliver its replies as well: the
    /// page calls, the thread's among them. The thread has no work before.
    Calls SendAndAnalyse(const std::wstring& name, const std::wstring& payload)
    {
        // The watch is created before the message is sent, so that a pass starting at once is
        // still seen from its beginning. The wait uses EXPECT_TRUE because the ASSERT macros
        // return without a value and cannot be used in a function that returns one.
        AnalysisWatch watch;
        Send(name, payload);
        EXPECT_TRUE(watch.WaitForIdleAfterPass()) << "the queued cases were not analysed";
        headless.RunUntilIdle();
        // Returns everything recorded so far and not the result of Send, which was taken before
        // the analysis thread had answered.
        return pageCalls;
    }

    // Keeps the order and the repeats, so a comparison of names still checks the sequence of the
    // calls and how often each came. Only the arguments are left out.
    static Calls Names(const Calls& calls)
    {
        Calls names;
        for (const std::string& call : calls)
            names.push_back(NameOf(call));
        return names;
    }

    /// The replies that clear the results of task `iTask` of section 0 (its case inputs left
    /// out).
    Calls Cleared(int iTask)
    {
        // The last line carries the GUID the task has at the time of this call. Where an edit may
        // give the task another identity, the expected calls must be built before the message is
        // sent. "setCaseOutput" stands without its argument and matches only calls that went
        // through WithoutCaseOutputs.
        const std::string indices = "\"iSec\":0,\"iTask\":" + std::to_string(iTask);
        return {"clearTaskResults {" + indices + "}", "setCaseOutput",
                "clearProgressStatus {" + indices + ",\"guid\":\"" + Task(iTask).GUID() + "\"}"};
    }

    /// The project's units in the page's form, {"force": {"label": "kN"}, ...}, with the force
    /// unit `force` unless it is null, and the members of `extra` merged in.
    std::wstring UnitsPayload(const char* force, const char* extra)
    {
        // The project's units arrive as name and label pairs, and the message wants an object for
        // each quantity. Every part is copied with the payload's own allocator, because rapidjson
        // values refer to memory of the allocator they were made with and must not outlive it.
        rapidjson::Document payload(rapidjson::kObjectType);
        auto& allocator = payload.GetAllocator();
        const rapidjson::Value units = Data().UnitsToJson(allocator);
        for (const auto& unit : units.GetObject())
        {
            rapidjson::Value entry(rapidjson::kObjectType);
            entry.AddMember("label", rapidjson::Value(unit.value, allocator), allocator);
            payload.AddMember(rapidjson::Value(unit.name, allocator), entry, allocator);
        }
        // The "force" member must exist at this point, since rapidjson's operator[] may not be
        // used for a missing name; the loop above has added it. SetString with an allocator copies
        // the text, so the caller's buffer need not live on.
        if (force != nullptr)
            payload["force"]["label"].SetString(force, allocator);
        // A quantity that the project does not have, such as "weight", first gets an empty object,
        // so `extra` can also bring in unknown names. For a known one the members are put beside
        // the label: {"force":{"precision":3}} turns {"label":"kN"} into
        // {"label":"kN","precision":3}.
        rapidjson::Document more = Parse(extra);
        for (auto& member : more.GetObject())
        {
            if (!payload.HasMember(member.name))
                payload.AddMember(rapidjson::Value(member.name, allocator),
                                  rapidjson::Value(rapidjson::kObjectType), allocator);
            // AddMember appends without looking for the name, so a "label" in `extra` would end up
            // in the object twice. Another force unit is therefore given through `force`.
            for (auto& inner : member.value.GetObject())
                payload[member.name].AddMember(rapidjson::Value(inner.name, allocator),
                                               rapidjson::Value(inner.value, allocator), allocator);
        }
        return Kavro::Util::JSONUtility::GetJsonString(payload);
    }

    /// `calls` with each "setCaseOutput" argument dropped.
    static Calls WithoutCaseOutputs(Calls calls)
    {
        // Works on its own copy of the list, which was passed by value, and keeps one entry for
        // each call. The position and the number of the outputs still count in a comparison.
        for (std::string& call : calls)
            if (NameOf(call) == "setCaseOutput")
                call = "setCaseOutput";
        return calls;
    }
};

// Units and codes ---------------------------------------------------------------------------

TEST_F(ModelEditTest, UnitsClearResultsOnlyWhenTheyChangeAndPrecisionsAreKeptEitherWay)
{
    // With "precision":3 in both payloads, the two cases differ only in the force unit. That
    // separates the two effects: a precision concerns display and must leave the results alone,
    // while another unit clears them.
    struct Case
    {
        const char* name;
        /// The force unit sent; nothing: the project's.
        const char* force;
        bool unitsChange;
    };
    const Case cases[] = {
        {"the project's own units", nullptr, false},
        {"kip for the force", "kip", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The project is loaded again for each case, because an edit that clears the results would
        // leave the following case nothing to clear.
        Load(SolvedEditBeam());
        const CUnit before = Data().Units();
        const Calls calls = WithoutCaseOutputs(
            Send(L"_setUnits", UnitsPayload(c.force, R"({"force":{"precision":3}})")));
        // Without a change only the finishing "setLoading" is expected. With one, the three
        // clearing calls come first and "setSections" follows, so the page drops the old results
        // before it receives sections in the new units.
        Calls expected;
        if (c.unitsChange)
        {
            expected = Cleared(0);
            expected.push_back("setSections");
        }
        expected.push_back("setLoading");
        EXPECT_EQ(Names(calls), Names(expected));
        if (c.unitsChange)
        {
            // The names compared above do not show whose results were cleared. The first three
            // calls are therefore compared whole, with the section and task indices and the GUID.
            EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3), Cleared(0));
        }
        EXPECT_EQ(Data().Units() != before, c.unitsChange);
        EXPECT_EQ(static_cast<bool>(Task(0).m_result), !c.unitsChange);
        EXPECT_EQ(Data().UnitPrecisions().at("force"), 3);
    }
}

// Precisions that cannot be used are passed over one by one and do not refuse the message:
// "weight" is not a quantity of the project, 2.5 is not whole and "4" is a string. The valid 5 for
// the strain in the same payload is still stored, and the answer is the finishing step alone.
TEST_F(ModelEditTest, APrecisionIsTakenOnlyForAKnownQuantityAsAnInteger)
{
    const auto before = Data().UnitPrecisions();
    EXPECT_EQ(
        Send(L"_setUnits",
             UnitsPayload(nullptr, R"({"weight":{"precision":4},"stress":{"precision":2.5},)"
                                   R"("length":{"precision":"4"},"strain":{"precision":5}})")),
        Calls{kFinished});
    auto expected = before;
    expected["strain"] = 5;
    EXPECT_EQ(Data().UnitPrecisions(), expected);
}

// Another code clears the results and then answers with the materials and sections. The code
// the project has changes nothing: its user grade stays and no result is cleared.
TEST_F(ModelEditTest, CodesClearResultsThenSendMaterialsAndSections)
{
    struct Case
    {
        const char* name;
        const char* code;
        bool changes;
    };
    const Case cases[] = {{"the code the project has", "EC2_GB_04", false},
                          {"another annex", "EC2_DE_04", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(SolvedEditBeam());
        // Both cases depend on the starting code, so it is checked first. If the beam were built
        // under another one, "the code the project has" would really be a change.
        ASSERT_EQ(Kavro::to_string(Data().concreteCode().String()), "EC2_GB_04");
        // The user grade gives the message something to lose: it must survive when the code stays
        // the same and is gone when the code changes, as TotalNonStandardGrades shows below. The
        // text is taken after this step, so that the added grade counts as part of the starting
        // state.
        Send(L"_addMaterial", LR"({"type":"concrete"})");
        const std::wstring before = Facade().fileString(true);
        const Calls calls = WithoutCaseOutputs(
            Send(L"_setCodes", Wide(std::string(R"({"concrete":")") + c.code + "\"}")));
        // The conditional needs the same type on both sides, hence the explicit empty Calls. The
        // five names that follow are expected in both cases: the page is sent materials and
        // sections again even when the code is the one it had.
        Calls expected = c.changes ? Names(Cleared(0)) : Calls{};
        for (const char* name : {"setMaterialsfromPellix", "setCodeStrings",
                                 "setUsedMaterialsfromPellix", "setSections", "setLoading"})
            expected.push_back(name);
        EXPECT_EQ(Names(calls), expected);
        EXPECT_EQ(static_cast<bool>(Task(0).m_result), !c.changes);
        EXPECT_EQ(Data().TotalNonStandardGrades(), c.changes ? 0 : 1);
        // The comparison is made inside the macro and set against !c.changes, so one line asserts
        // equal texts for the first case and different texts for the second.
        EXPECT_EQ(Facade().fileString(true) == before, !c.changes);
    }
}

// A code without a grade of the kind of bars the sections hold (FRP bars under EC2) is refused
// before any result is cleared, naming the grade and the section, and changes nothing.
TEST_F(ModelEditTest, ACodeWithoutAGradeForTheBarsIsRefusedBeforeResultsAreCleared)
{
    // ACI318_19 is chosen because its list has a grade named GFRP, which one of the beam's bars
    // can then take. The index stays at -1 if the name is not found, and the assertion below stops
    // the test before that value is used as an index.
    Send(L"_setCodes", LR"({"concrete":"ACI318_19"})");
    int gfrp = -1;
    for (int g = 0; g < Data().NumGrade(Kavro::MAT_REINFORCEMENT); ++g)
        if (Data().ReinforcementMaterial(g).Name() == L"GFRP")
            gfrp = g;
    ASSERT_GE(gfrp, 0);
    // The grade is set directly in the model and not through a message, so the task has to be
    // solved afterwards. Without a result here, the final check that the refused change cleared
    // nothing would prove nothing.
    Data().getSection(0).m_section.Component(0).Concrete().Bars()[0].SetGrade(gfrp);
    Facade().SolveTask(Data().getSection(0), 0);
    ASSERT_TRUE(Task(0).m_result);
    // The setup has itself changed the project. Refreshing the saved text and taking back the
    // modified flag make the last assertion speak only of the refused message.
    window->RefreshSavedModelText();
    window->SetModified(false);
    const std::wstring text = Facade().fileString(true);

    const Calls calls = Send(L"_setCodes", LR"({"concrete":"EC2_GB_04"})");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], Refused("_setCodes", "The design code EC2_GB_04 has no FRP reinforcement "
                                             "grade for the bars of grade GFRP in section 1: "
                                             "change or delete those bars first."));
    EXPECT_EQ(calls[1], kFinished);
    // The texts are compared with == inside EXPECT_TRUE, so that a failure does not print the
    // whole project twice.
    EXPECT_TRUE(Facade().fileString(true) == text);
    EXPECT_TRUE(Task(0).m_result);
    EXPECT_FALSE(window->IsModified());
}

// Grades ------------------------------------------------------------------------------------

TEST_F(ModelEditTest, SettingAGradeClearsResultsFirstAndNamesAnUnknownKind)
{
    // The answer is the name of the fourth call, the one just after the results are cleared. All
    // three payloads share the rest of the sequence, because a kind that is not recognised is
    // found out only after the clearing.
    struct Case
    {
        const char* name;
        const char* payload;
        const char* answer;
    };
    const Case cases[] = {
        {"concrete", R"({"material":"concrete","iGrade":0})", "setMaterialGrade"},
        {"an unknown kind", R"({"material":"timber","iGrade":0})", "snackbar"},
        {"no kind", R"({"iGrade":0})", "snackbar"},
    };
    for (const wchar_t* message : {L"_setGrade", L"_resetGrade"})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(Kavro::to_string(message) + ", " + c.name);
            Load(SolvedEditBeam());
            const Calls calls = WithoutCaseOutputs(Send(message, Wide(c.payload)));
            // Guards the positions read below: calls 0 to 2 clear the results, call 3 is the
            // answer, and the last two are "setSections" and the finishing step.
            ASSERT_GE(calls.size(), 5u);
            EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3), Cleared(0));
            EXPECT_EQ(NameOf(calls[3]), c.answer);
            if (std::string(c.answer) == "snackbar")
            {
                EXPECT_EQ(calls[3], Snackbar("error", "Unrecognised material type"));
            }
            EXPECT_EQ(NameOf(calls[calls.size() - 2]), "setSections");
            EXPECT_EQ(calls.back(), kFinished);
            // The result is gone for the unknown and the missing kind as well, unlike the case of
            // an index outside the list, which is refused before anything is cleared.
            EXPECT_FALSE(Task(0).m_result);
        }
}

TEST_F(ModelEditTest, AGradeIndexOutsideItsListChangesNothing)
{
    // The list's length is the first index past its end, so with n grades the valid indices are 0
    // to n - 1 and n itself must be refused. The values around it cover a negative, a fractional
    // and the largest 32-bit index, and a number written as a string.
    const int grades = Data().NumGrade(Kavro::MAT_CONCRETE);
    for (const std::string& index : {std::string("-1"), std::string("0.5"), std::to_string(grades),
                                     std::string("2147483647"), std::string("\"0\"")})
        for (const char* message : {"_setGrade", "_resetGrade", "_pasteMatCurvePoints"})
        {
            SCOPED_TRACE(std::string(message) + " " + index);
            // One payload serves all three messages: the grade messages read the kind from
            // "material" and the curve message from "materialType". The members a message does not
            // use are simply extra.
            const Calls calls =
                Send(Wide(message), Wide(R"({"material":"concrete","materialType":"concrete",)"
                                         R"("loadState":"ULS","sign":"COMPRESSION","iGrade":)" +
                                         index + "}"));
            if (index == "\"0\"")
            {
                // Not a number: the curve message's tested member is missing.
                if (std::string(message) == "_pasteMatCurvePoints")
                {
                    // Here the page gets no call at all, not even the finishing step, so the
                    // checks that follow for a refused message are skipped. The two grade messages
                    // with the same string index do go on to those checks.
                    EXPECT_EQ(calls, Calls{});
                    continue;
                }
            }
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0].rfind(Refused(message, "The page's message "), 0), 0u) << calls[0];
            EXPECT_EQ(calls[1], kFinished);
            EXPECT_TRUE(Task(0).m_result);
            // An index that is out of range must be found before the clipboard is opened, so the
            // count of reads stays at zero for the curve message too.
            EXPECT_EQ(clipboard->reads, 0);
        }
}

TEST_F(ModelEditTest, CurvePointsFromAFileOrTheClipboard)
{
    // The points are written as lines of two numbers with Windows line ends, compression being
    // negative in both columns. `good` has three points and makes a curve; `tooFew` has only one,
    // which cannot define a line.
    const fs::path file = m_root / "points.txt";
    const std::string good = "0 0\r\n-1 -20\r\n-3.5 -30\r\n";
    const std::string tooFew = "0 0\r\n";
    struct Case
    {
        const char* name;
        const wchar_t* message;
        /// The file's or the clipboard's text; nothing: the dialog is cancelled or the
        /// clipboard holds no text.
        std::optional<std::string> text;
        // The three successful or tried spellings "compression", "COMPRESSION" and "Compression"
        // show that the letter case of the sign does not matter.
        std::string sign;
        // The finishing step is left out here and added in the loop, since all cases end with it.
        Calls expected;
    };
    const std::string setGrade = "setMaterialGrade";
    const Case cases[] = {
        {"a file", L"_importMatCurvePoints", good, "compression", {setGrade}},
        {"a file of one point",
         L"_importMatCurvePoints",
         tooFew,
         "COMPRESSION",
         {Snackbar("info", "Not enough valid points to define stress-strain curve")}},
        {"no file",
         L"_importMatCurvePoints",
         std::nullopt,
         "COMPRESSION",
         {Snackbar("error", "Unable to import points")}},
        {"pasted", L"_pasteMatCurvePoints", good, "Compression", {setGrade}},
        {"one pasted point",
         L"_pasteMatCurvePoints",
         tooFew,
         "COMPRESSION",
         {Snackbar("info", "Not enough valid points to define stress-strain curve")}},
        {"nothing to paste",
         L"_pasteMatCurvePoints",
         std::nullopt,
         "COMPRESSION",
         {Snackbar("error", "Unable to paste points")}},
    };
    // The curve goes to a grade of the user's own, which is appended to the list and so has the
    // last index. On a standard grade the paste would make a further grade and send more calls
    // than the table expects.
    Send(L"_addMaterial", LR"({"type":"concrete"})");
    const std::string userGrade = std::to_string(Data().NumGrade(Kavro::MAT_CONCRETE) - 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both fakes are emptied before each case. The check for exactly one dialog request then
        // counts this case only, and a case without text meets a clipboard that holds none.
        dialogs->requests.clear();
        clipboard->content.reset();
        if (c.message == std::wstring(L"_importMatCurvePoints"))
        {
            if (c.text)
            {
                Kavro::Win32::Testing::WriteFile(file, *c.text);
                // The fake dialog hands out the answers queued here. In the case without a file
                // nothing is queued, so the dialog ends as if the user had cancelled it.
                dialogs->answers.push_back(file.wstring());
            }
        }
        else if (c.text)
            clipboard->content = Wide(*c.text);
        // A grade of the user's own: a standard grade keeps the code's law (see
        // ACurvePastedOnAStandardGradeIsKeptInAUserGradeTheSectionsUse).
        const Calls calls =
            Send(c.message, Wide(R"({"materialType":"concrete","iGrade":)" + userGrade +
                                 R"(,"loadState":"ULS","sign":")" + c.sign + "\"}"));
        ASSERT_FALSE(calls.empty());
        Calls names;
        // Two kinds of calls that are not the point of this test are dropped. A notification is
        // kept whole, because its wording is what tells too few points from nothing to paste,
        // while other calls are reduced to their names.
        for (const std::string& call : calls)
            if (NameOf(call) != "setUsedMaterialsfromPellix" &&
                NameOf(call) != "clearSectionResults")
                names.push_back(NameOf(call) == "snackbar" ? call : NameOf(call));
        Calls expected = c.expected;
        expected.push_back("setLoading");
        EXPECT_EQ(names, expected);
        if (c.message == std::wstring(L"_importMatCurvePoints"))
        {
            ASSERT_EQ(dialogs->requests.size(), 1u);
            // An import must show one dialog for opening, not for saving, with these file types.
            // The filter string separates descriptions and patterns by bars and ends with two of
            // them.
            EXPECT_TRUE(dialogs->requests[0].open);
            EXPECT_EQ(dialogs->requests[0].defaultExtension, L"txt");
            EXPECT_EQ(dialogs->requests[0].filter,
                      L"Text File (*.txt)|*.txt|CSV (Comma delimited) (*.csv)|*.csv||");
        }
    }
    // The curve reached the grade: compression positive in the grade's units.
    EXPECT_TRUE(window->IsModified());
}

// An unusable curve message can end in two ways. A sign that is neither tension nor compression
// yields no call at all, whereas an unknown material kind or load state yields the finishing step
// alone. In neither case is the clipboard read or a dialog opened, although the clipboard holds
// points that could be used.
TEST_F(ModelEditTest, ACurveOfAnUnknownSignEndsSilentlyAndUnknownKindsOnlyTestModification)
{
    clipboard->content = L"0 0\r\n-1 -20\r\n";
    EXPECT_EQ(
        Send(L"_pasteMatCurvePoints",
             LR"({"materialType":"concrete","iGrade":0,"loadState":"ULS","sign":"sideways"})"),
        Calls{});
    EXPECT_EQ(Send(L"_pasteMatCurvePoints",
                   LR"({"materialType":"timber","iGrade":0,"loadState":"ULS","sign":"TENSION"})"),
              Calls{kFinished});
    EXPECT_EQ(Send(L"_importMatCurvePoints",
                   LR"({"materialType":"steel","iGrade":0,"loadState":"none","sign":"TENSION"})"),
              Calls{kFinished});
    EXPECT_EQ(clipboard->reads, 0);
    EXPECT_TRUE(dialogs->requests.empty());
}

TEST_F(ModelEditTest, GradesAreAddedDuplicatedAndDeleted)
{
    // New grades are appended, so the count before the edit is the index of the first grade added.
    // With n concretes the new grade is n, its duplicate companion n + 1, and after both are
    // deleted the count must be n again.
    const int concretes = Data().NumGrade(Kavro::MAT_CONCRETE);
    // The text is left without its closing brace because two expected calls continue it
    // differently: the first with the "isNew" member, the deletion with the brace alone.
    const std::string added = R"({"material":"concrete","iGrade":)" + std::to_string(concretes);

    Calls calls = Send(L"_addMaterial", LR"({"type":"concrete"})");
    EXPECT_EQ(Names(calls), (Calls{"setMaterialGrade", "setUsedMaterialsfromPellix",
                                   "setIsNewToMaterial", "setLoading"}));
    EXPECT_EQ(calls[2], "setIsNewToMaterial " + added + R"(,"isNew":true})");
    ASSERT_EQ(Data().NumGrade(Kavro::MAT_CONCRETE), concretes + 1);
    // The name is made by the program, so it has to be read from the model while the grade still
    // exists; the deletion below is addressed by name and not by index.
    const std::string name = Kavro::to_string(Data().Grade(Kavro::MAT_CONCRETE, concretes).Name());

    // A duplicate is announced like a new grade but without "setIsNewToMaterial", so the page does
    // not treat it as one still being defined.
    calls = Send(L"_addMaterial", Wide(R"({"gradeName":"C30/37","isDuplicate":true})"));
    EXPECT_EQ(Names(calls),
              (Calls{"setMaterialGrade", "setUsedMaterialsfromPellix", "setLoading"}));
    ASSERT_EQ(Data().NumGrade(Kavro::MAT_CONCRETE), concretes + 2);
    const std::string copy =
        Kavro::to_string(Data().Grade(Kavro::MAT_CONCRETE, concretes + 1).Name());

    calls = Send(L"_deleteGrade", Wide(R"({"name":")" + name + "\"}"));
    EXPECT_EQ(Names(calls),
              (Calls{"deleteGradeFromList", "setSections", "snackbar", "setLoading"}));
    EXPECT_EQ(calls[0], "deleteGradeFromList " + added + "}");
    EXPECT_EQ(calls[2], Snackbar("success", "User-defined grade " + name + " has been deleted"));
    ASSERT_EQ(Data().NumGrade(Kavro::MAT_CONCRETE), concretes + 1);
    // Removing grade n moves the duplicate from n + 1 down to n. Indices held across a deletion
    // would therefore name another grade or none.
    EXPECT_EQ(Kavro::to_string(Data().Grade(Kavro::MAT_CONCRETE, concretes).Name()), copy);

    // With "isNew" the deletion takes back a grade that the user was still adding, and the success
    // notification is left out.
    calls = Send(L"_deleteGrade", Wide(R"({"name":")" + copy + R"(","isNew":true})"));
    EXPECT_EQ(Names(calls), (Calls{"deleteGradeFromList", "setSections", "setLoading"}));
    EXPECT_EQ(Data().NumGrade(Kavro::MAT_CONCRETE), concretes);

    // A grade the beam uses, and one that does not exist: the text, no finishing step.
    for (const wchar_t* refused : {LR"({"name":"C30/37"})", LR"({"name":"no such grade"})"})
    {
        // These refusals differ from the usual pattern: the single call is the error text and no
        // finishing step follows. The size check makes sure that there is a reason after the
        // prefix.
        calls = Send(L"_deleteGrade", refused);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind("snackbar error: ", 0), 0u) << calls[0];
        EXPECT_GT(calls[0].size(), std::string("snackbar error: ").size());
        EXPECT_EQ(Data().NumGrade(Kavro::MAT_CONCRETE), concretes);
    }
}

// Components and sections -------------------------------------------------------------------

TEST_F(ModelEditTest, AComponentIsOfferedOnlyToASectionThatPassesItsChecks)
{
    // Two sections that fail the checks in different numbers are built: a component without a
    // profile gives one error, and a section with an unknown grade index and a component of no
    // particular material gives three. The beam itself passes, so all three outcomes of the
    // message are covered.
    Kavro::Data::CSection unshaped(L"unshaped");
    unshaped.AddComponent(Kavro::Data::CSecComp(Kavro::MAT_CONCRETE, 0));
    Facade().AddSection(unshaped);
    Kavro::Data::CSection mixed(L"mixed");
    Kavro::Data::CSecComp ungraded(Kavro::MAT_CONCRETE, 0);
    ungraded.SetFromDesc(std::string("STD R 500 300"));
    ungraded.SetMaterialGrade(999);
    mixed.AddComponent(ungraded);
    mixed.AddComponent(Kavro::Data::CSecComp(Kavro::MAT_ANY, 0));
    Facade().AddSection(mixed);

    // Asks the program for the errors instead of spelling them out. The test then fixes how the
    // message is put together and stays valid when the wording of a single check changes.
    const auto errorsOf = [this](int iSec)
    {
        std::vector<std::string> errors;
        Facade().preSolutionChecksPassed(errors, iSec);
        return errors;
    };
    ASSERT_EQ(errorsOf(1).size(), 1u);
    ASSERT_EQ(errorsOf(2).size(), 3u);
    const std::string fix = "please fix before before adding a new component: ";
    // The sentence is in the plural for several errors and in the singular for one. A space
    // follows every error, the last one included, which is why the expected single text also ends
    // with a space.
    std::string three = "The following errors were found, " + fix;
    for (const std::string& error : errorsOf(2))
        three += error + " ";

    // A section that passes has its results cleared before the page is told to add the component,
    // because the results belong to the section without it.
    EXPECT_EQ(WithoutCaseOutputs(Send(L"_addComponent", LR"({"iSec":0})")),
              (Calls{Cleared(0)[0], Cleared(0)[1], Cleared(0)[2], R"(addNewComponent {"iSec":0})",
                     kFinished}));
    EXPECT_FALSE(Task(0).m_result);
    // A JSON number written as 1.0 is accepted as index 1, since it has a whole value. Among the
    // refused values below, 0.5 does not, and 3 is one past the last of the three sections.
    EXPECT_EQ(
        Send(L"_addComponent", LR"({"iSec":1.0})"),
        (Calls{Snackbar("error", "The following error was found, " + fix + errorsOf(1)[0] + " "),
               kFinished}));
    EXPECT_EQ(Send(L"_addComponent", LR"({"iSec":2})"),
              (Calls{Snackbar("error", three), kFinished}));
    for (const wchar_t* bad : {LR"({"iSec":-1})", LR"({"iSec":0.5})", LR"({"iSec":3})"})
    {
        const Calls calls = Send(L"_addComponent", bad);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind(Refused("_addComponent", "The page's message has \"iSec\""), 0),
                  0u)
            << calls[0];
    }
}

TEST_F(ModelEditTest, ASectionIsAnsweredWithItsDataAndClearedOnlyWhenItsDefinitionChanges)
{
    // The sections are written to JSON once, and the payloads are made by printing the first of
    // them. `same` must be printed before the profile is changed, because `taller` is made by
    // editing the same document in place.
    rapidjson::Document sections(rapidjson::kArrayType);
    sections.CopyFrom(Data().SectionsToJson(sections.GetAllocator(), true),
                      sections.GetAllocator());
    const std::string same = Kavro::Util::JSONUtility::GetJsonStringUtf8(sections[0]);
    sections[0]["components"][0]["profile"] = "STD R 600 300";
    const std::string taller = Kavro::Util::JSONUtility::GetJsonStringUtf8(sections[0]);

    struct Case
    {
        const char* name;
        std::string payload;
        // The section the message names. Index 0 changes the beam; index 1 equals the number of
        // sections and therefore creates a new one.
        int iSec;
        bool cleared;
    };
    const Case cases[] = {
        {"no definition", R"({"iSec":0,"template":"rectangle"})", 0, false},
        {"the same definition", R"({"iSec":0,"definition":)" + same + "}", 0, false},
        {"a taller beam", R"({"iSec":0,"definition":)" + taller + "}", 0, true},
        {"a duplicate as a new section",
         R"({"iSec":1,"isDuplicate":true,"iSecOrigin":0,"definition":)" + same + "}", 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(SolvedEditBeam());
        // The project as its definition builds it, analysed as it stands.
        rapidjson::Document stored = Parse(same);
        // The beam built in code is first replaced by the one its own definition produces. The
        // case of "the same definition" then compares like with like, and a value that does not
        // pass through JSON unchanged could not look like an edit.
        Facade().setSection(0, stored);
        {
            // Setting the section does not leave the result of the solved beam in place, so it is
            // put back by hand. The analysis thread may read the task, hence the pause around the
            // assignment.
            const AnalysisCasePauser pause;
            Task(0).m_result = SolvedEditBeam().pData()->getSection(0).Tasks()[0].m_result;
        }
        // The window is told to take the project as it stands now as the solved one, after both
        // the section and its result are in place.
        window->ResetSolvedModel(Data());
        // The results cleared are those of the task as it was; the identities sent are those
        // of the tasks the section has afterwards.
        Calls expected;
        if (c.cleared && c.iSec == 0)
            expected = Cleared(0);
        const Calls calls = WithoutCaseOutputs(Send(L"_setSection", Wide(c.payload)));
        const std::vector<AnalysisTask>& tasks = Data().getSection(c.iSec).Tasks();
        ASSERT_EQ(tasks.size(), 1u);
        expected.push_back("setTaskGuidInUI {\"iSec\":" + std::to_string(c.iSec) +
                           R"(,"iTask":0,"guid":")" + tasks[0].GUID() + "\"}");
        // After the expected calls come exactly three more: the section's data, the used materials
        // and the finishing step. The data call is therefore at index expected.size().
        ASSERT_EQ(calls.size(), expected.size() + 3);
        EXPECT_EQ(Calls(calls.begin(), calls.begin() + expected.size()), expected);
        const std::string& data = calls[expected.size()];
        ASSERT_EQ(NameOf(data), "setSectionData");
        // The keys are collected in the order in which they were sent and compared as a list. A
        // cleared section is marked by "clearTaskResults", which has to be the first member.
        std::vector<std::string> keys;
        const rapidjson::Document sent = ArgumentOf(data);
        for (const auto& member : sent.GetObject())
            keys.emplace_back(member.name.GetString());
        std::vector<std::string> expectedKeys = {"iSec", "properties", "extents", "rebarPercentage",
                                                 "sectionLinks"};
        if (c.cleared)
            expectedKeys.insert(expectedKeys.begin(), "clearTaskResults");
        EXPECT_EQ(keys, expectedKeys);
        EXPECT_EQ(sent["iSec"].GetInt(), c.iSec);
        EXPECT_EQ(NameOf(calls[expected.size() + 1]), "setUsedMaterialsfromPellix");
        EXPECT_EQ(calls.back(), kFinished);
        // The duplicate is reported as cleared because the new section has no results, but the
        // section it was copied from keeps its own. Only the taller beam loses the result of
        // section 0.
        EXPECT_EQ(static_cast<bool>(Task(0).m_result), !(c.cleared && c.iSec == 0));
        EXPECT_EQ(Data().NumSections(), c.iSec + 1);
    }
    // The taller beam is stored: its extents are those of a 600 mm depth.
    Load(SolvedEditBeam());
    Send(L"_setSection", Wide(R"({"iSec":0,"definition":)" + taller + "}"));
    const rapidjson::Document extents = [&]
    {
        rapidjson::Document document;
        document.CopyFrom(Data().getSection(0).extentsToJson(document.GetAllocator()),
                          document.GetAllocator());
        return document;
    }();
    // The extents are in metres while the profile is in millimetres, so a depth of 600 becomes
    // 0.6.
    EXPECT_NEAR(extents["zMax"].GetDouble() - extents["zMin"].GetDouble(), 0.6, 1e-12);
}

TEST_F(ModelEditTest, BarsGivenOneByOneAreKept)
{
    // The beam's bars are its own (it has no bar group); the first bottom bar becomes 25 mm.
    rapidjson::Document sections(rapidjson::kArrayType);
    sections.CopyFrom(Data().SectionsToJson(sections.GetAllocator(), true),
                      sections.GetAllocator());
    rapidjson::Value& component = sections[0]["components"][0];
    // The edit below relies on the bars being listed one by one and on there being no group, since
    // it changes one entry of "bars".
    ASSERT_EQ(component["bars"].Size(), 5u);
    EXPECT_EQ(component["reinforcement"]["groups"].Size(), 0u);
    // JSON carries the diameter in millimetres and the model in metres, so the 25.0 written here
    // is read back as 0.025.
    component["bars"][0]["diameter"] = 25.0;
    const std::string definition = Kavro::Util::JSONUtility::GetJsonStringUtf8(sections[0]);

    const Calls calls = Send(L"_setSection", Wide(R"({"iSec":0,"definition":)" + definition + "}"));
    // The call is looked up by name, as its position depends on how many clearing calls come
    // before it.
    const auto data =
        std::find_if(calls.begin(), calls.end(),
                     [](const std::string& call) { return NameOf(call) == "setSectionData"; });
    ASSERT_NE(data, calls.end());
    const std::vector<Kavro::Data::CBar>& bars =
        Data().getSection(0).m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_DOUBLE_EQ(bars[0].Diameter(), 0.025);
    // 25, 20, 20 mm at the bottom and 12, 12 mm at the top in 500 × 300 mm:
    // π · (156.25 + 2 · 100 + 2 · 36) / 150 000 = 0.8969 %.
    EXPECT_NEAR(ArgumentOf(*data)["rebarPercentage"].GetDouble(),
                100.0 * std::numbers::pi * 428.25 / 150000.0, 1e-9);
}

// One section exists, so index 0 edits it and index 1 adds one. Beyond that, 2 would leave a gap,
// -1 and 0.5 are no indices, and 1e9 is far outside. Index 1 without a definition has nothing to
// build from, and a duplicate cannot name section 3 as its origin.
TEST_F(ModelEditTest, ASectionIndexThatNamesNoSectionChangesNothing)
{
    rapidjson::Document sections(rapidjson::kArrayType);
    sections.CopyFrom(Data().SectionsToJson(sections.GetAllocator(), true),
                      sections.GetAllocator());
    const std::string definition = Kavro::Util::JSONUtility::GetJsonStringUtf8(sections[0]);
    const std::wstring text = Facade().fileString(true);
    for (const std::string& payload :
         {R"({"iSec":-1,"definition":)" + definition + "}",
          R"({"iSec":0.5,"definition":)" + definition + "}",
          R"({"iSec":2,"definition":)" + definition + "}",
          R"({"iSec":1e9,"definition":)" + definition + "}", std::string(R"({"iSec":1})"),
          R"({"iSec":0,"isDuplicate":true,"iSecOrigin":3,"definition":)" + definition + "}"})
    {
        // Only the start of the payload goes into the trace: it holds the index, while the
        // definition after it is long.
        SCOPED_TRACE(payload.substr(0, 40));
        const Calls calls = Send(L"_setSection", Wide(payload));
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind(Refused("_setSection", ""), 0), 0u) << calls[0];
        EXPECT_EQ(calls[1], kFinished);
        EXPECT_EQ(Facade().fileString(true), text);
        EXPECT_TRUE(Task(0).m_result);
    }
}

// Tasks -------------------------------------------------------------------------------------

TEST_F(ModelEditTest, SectionsAndTasksAreAddedAndDeletedOnlyAtIndicesThatExist)
{
    // The task to add is the beam's own, written to JSON, so the definition is valid and only the
    // index can be the reason for a refusal.
    rapidjson::Document definition(rapidjson::kObjectType);
    definition.CopyFrom(Task(0).toJson(definition.GetAllocator(), false, false, 1),
                        definition.GetAllocator());
    const std::string task = Kavro::Util::JSONUtility::GetJsonStringUtf8(definition);

    EXPECT_EQ(Send(L"_addTask", Wide(R"({"iSec":3,"taskDefinition":)" + task + "}")),
              (Calls{Refused("_addTask", "The page's message has \"iSec\" 3, which names "
                                         "nothing (1 to choose from)."),
                     kFinished}));
    EXPECT_EQ(Send(L"_addTask", Wide(R"({"iSec":"0","taskDefinition":)" + task + "}")),
              (Calls{Refused("_addTask", "The page's message has no number \"iSec\"."),
                     kFinished}));
    ASSERT_EQ(Data().getSection(0).Tasks().size(), 1u);
    // The new task goes to the end of the list. Its GUID is made by the program, so the expected
    // call is put together from the stored task after the message was carried out.
    Calls calls = Send(L"_addTask", Wide(R"({"iSec":0,"taskDefinition":)" + task + "}"));
    ASSERT_EQ(Data().getSection(0).Tasks().size(), 2u);
    EXPECT_EQ(calls,
              (Calls{R"(setTaskGuidInUI {"iSec":0,"iTask":1,"guid":")" + Task(1).GUID() + "\"}",
                     kFinished}));

    // There are now three tasks, the third preloaded from the first. That makes the first one
    // undeletable, while the second, which no task refers to, can be deleted below.
    AddTaskPreloadedFrom(1);
    EXPECT_EQ(Send(L"_deleteTask", LR"({"iSec":0,"iTask":0})"),
              (Calls{Snackbar("error",
                              "Cannot delete the task 1 as it is referenced in another task(s)."),
                     kFinished}));
    // The valid task indices are 0 to 2, so 3 is the first one outside; the others are a negative
    // index, a section that does not exist and an index written as a string.
    for (const wchar_t* bad : {LR"({"iSec":0,"iTask":3})", LR"({"iSec":0,"iTask":-1})",
                               LR"({"iSec":1,"iTask":0})", LR"({"iSec":0,"iTask":"1"})"})
    {
        calls = Send(L"_deleteTask", bad);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind(Refused("_deleteTask", "The page's message has"), 0), 0u)
            << calls[0];
    }
    ASSERT_EQ(Data().getSection(0).Tasks().size(), 3u);
    EXPECT_EQ(Send(L"_deleteTask", LR"({"iSec":0,"iTask":1})"), Calls{kFinished});
    EXPECT_EQ(Data().getSection(0).Tasks().size(), 2u);

    for (const wchar_t* bad : {LR"({"iSec":1})", LR"({"iSec":-1})", LR"({"iSec":"0"})"})
    {
        const Calls refused = Send(L"_deleteSection", bad);
        ASSERT_EQ(refused.size(), 2u);
        EXPECT_EQ(refused[0].rfind(Refused("_deleteSection", "The page's message has"), 0), 0u)
            << refused[0];
        EXPECT_EQ(Data().NumSections(), 1);
    }
    // Deleting the last section is allowed and leaves an empty project. The used materials are
    // sent again, since the section no longer uses any.
    EXPECT_EQ(Names(Send(L"_deleteSection", LR"({"iSec":0})")),
              (Calls{"setUsedMaterialsfromPellix", "setLoading"}));
    EXPECT_EQ(Data().NumSections(), 0);
}

// A preload stores its source as a position, so deleting a task in front of the source has to
// lower the stored number. Here the reference 2 becomes 1 when task 1 goes. If it stayed at 2, the
// remaining second task would name itself.
TEST_F(ModelEditTest, DeletingAnEarlierTaskKeepsLaterPreloadsOnTheirTask)
{
    // Task 2 is a copy of task 1; task 3 is preloaded from case 1 of task 2.
    AnalysisTask copy = Task(0);
    copy.m_result.reset();
    Facade().addTask(0, copy);
    AnalysisTask preloaded = copy;
    preloaded.m_has_preload = true;
    // Counts from 1, so this names Task(1), the copy added just before.
    preloaded.m_preload.taskRef = 2;
    preloaded.m_preload.caseRef = 1;
    Facade().addTask(0, preloaded);
    // The GUID is remembered because positions shift: after the deletion the source must be found
    // at index 0, under the same identity.
    const std::string source = Task(1).GUID();

    // The deletion goes through because nothing refers to the first task; the only preload names
    // the second.
    EXPECT_EQ(Send(L"_deleteTask", LR"({"iSec":0,"iTask":0})"), Calls{kFinished});
    ASSERT_EQ(Data().getSection(0).Tasks().size(), 2u);
    EXPECT_EQ(Task(0).GUID(), source);
    EXPECT_EQ(Task(1).m_preload.taskRef, 1) << "the preload still names the task it came from";
    // So the task it comes from now counts as referenced, and stays.
    EXPECT_EQ(Send(L"_deleteTask", LR"({"iSec":0,"iTask":0})"),
              (Calls{Snackbar("error",
                              "Cannot delete the task 1 as it is referenced in another task(s)."),
                     kFinished}));
    EXPECT_EQ(Data().getSection(0).Tasks().size(), 2u);
}

// Case input --------------------------------------------------------------------------------

TEST_F(ModelEditTest, CaseInputChangesOnlyWhatIsGivenAndQueuesOnlyATaskWithResults)
{
    struct Case
    {
        const char* name;
        std::string payload;
        // Decides two things at once: whether the task has results to clear and whether the
        // changed case is queued. A task that has not been analysed stays that way until the user
        // asks for it.
        bool withResults;
        /// The case that changes and its new input; none: nothing changes.
        std::optional<std::pair<int, Vec3<double>>> change;
        bool queued;
    };
    const Vec3<double> first = kEditLoads[0];
    // Components that are missing keep their value, and a component given as text counts as not
    // given: "z":"8" leaves 0 and "x":"1" changes nothing. Index 4 follows the last of the four
    // cases and appends a fifth, whose missing components start at zero.
    const Case cases[] = {
        {"x of a case with results", R"([{"iSec":0,"iTask":0,"iCase":0,"x":-1000}])", true,
         std::pair{0, Vec3<double>{-1000.0, first.y, first.z}}, true},
        {"x of a case without results", R"([{"iSec":0,"iTask":0,"iCase":0,"x":-1000}])", false,
         std::pair{0, Vec3<double>{-1000.0, first.y, first.z}}, false},
        {"a new case past the end", R"([{"iSec":0,"iTask":0,"iCase":4,"y":7,"z":"8"}])", false,
         std::pair{4, Vec3<double>{0.0, 7.0, 0.0}}, false},
        {"nothing given", R"([{"iSec":0,"iTask":0,"iCase":0,"x":"1"}])", true, std::nullopt, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(SolvedEditBeam());
        if (!c.withResults)
            Task(0).m_result.reset();
        // The number of cases is noted before the message, so that the growth can be told apart
        // from a change in place.
        const std::size_t before = Task(0).m_cases.size();
        // The analysis thread's own replies (results, progress, validity) are left out; a
        // queued task is told its validity first. They are waited for, so that none comes late
        // among the next case's.
        const Calls replies = c.queued ? SendAndAnalyse(L"sendCaseDefinitions", Wide(c.payload))
                                       : Send(L"sendCaseDefinitions", Wide(c.payload));
        Calls calls;
        bool validityTold = false;
        // The validity reply is noted instead of kept, and the outputs and progress of the
        // analysis are dropped. What remains are the replies to the edit itself. The validity must
        // have been sent exactly when the case was queued.
        for (const std::string& call : replies)
            if (NameOf(call) == "setTaskValidity")
                validityTold = true;
            else if (NameOf(call) != "setCaseOutput" && NameOf(call) != "setProgressStatus")
                calls.push_back(call);
        EXPECT_EQ(validityTold, c.queued);
        Calls expected;
        if (c.change)
            expected.push_back("setCaseInputs " +
                               Kavro::to_string(Data().SetCaseInputsOnly(0, 0, {c.change->first})));
        expected.push_back(kFinished);
        // The page's own stringify may write numbers differently: compare names, then inputs.
        EXPECT_EQ(Names(calls), Names(expected));
        if (c.change)
        {
            const Vec3<double> input =
                Task(0).m_cases.at(static_cast<std::size_t>(c.change->first)).m_input;
            EXPECT_EQ(input.x, c.change->second.x);
            EXPECT_EQ(input.y, c.change->second.y);
            EXPECT_EQ(input.z, c.change->second.z);
            // The list grows just as far as the index needs: case 0 leaves max(4, 1) = 4 cases,
            // and case 4 gives max(4, 5) = 5.
            EXPECT_EQ(Task(0).m_cases.size(),
                      std::max(before, static_cast<std::size_t>(c.change->first) + 1));
        }
        else
            EXPECT_EQ(Task(0).m_cases[0].m_input.x, first.x);
    }
}

TEST_F(ModelEditTest, EachCaseGoesToTheSectionAndTaskItsElementNames)
{
    // Section 0: the load task and a deformation task; section 1: a copy of the load task.
    AnalysisTask deformation = Task(0);
    // The deformation task is a copy with the same case inputs, so that its inputs can be checked
    // against the load values even though they are read as deformations.
    deformation.m_action = Kavro::Data::LOADACTION_DEFORMATION;
    deformation.m_result.reset();
    Facade().addTask(0, deformation);
    Facade().AddSection(Data().getSection(0).m_section);
    Facade().addTask(1, Task(0));
    {
        // Without results nothing is queued, so the replies are the inputs' alone.
        const AnalysisCasePauser pause;
        // The results were copied along with the tasks, so they are dropped in both sections,
        // under a pause because the analysis thread might be reading them.
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < static_cast<int>(Data().getSection(s).Tasks().size()); ++t)
                Data().getSection(s).Task(t).m_result.reset();
    }
    // Returns the input by value, so a comparison does not depend on the case list staying where
    // it is. The at() call throws for a case that does not exist.
    const auto input = [&](int s, int t, int c)
    { return Data().getSection(s).Task(t).m_cases.at(static_cast<std::size_t>(c)).m_input; };

    // The third element names no section or task: it belongs to the first element's.
    const Calls calls =
        Send(L"sendCaseDefinitions",
             LR"([{"iSec":0,"iTask":0,"iCase":0,"x":-1000},{"iSec":1,"iTask":0,"iCase":1,"y":7},)"
             LR"({"iCase":2,"z":9},{"iSec":0,"iTask":1,"iCase":0,"x":-0.002}])");
    // One reply per task, in the order the message names them (the page's own stringify may
    // write numbers differently: the arguments are compared as JSON values).
    ASSERT_EQ(Names(calls),
              (Calls{"setCaseInputs", "setCaseInputs", "setCaseInputs", "setLoading"}));
    EXPECT_EQ(calls.back(), kFinished);
    // The two cases of task 1 in section 0 are joined in one reply, at the place where that task
    // was first named. The third element goes with the first one's task and not with that of the
    // element just before it, so the list is {0, 2} and not {1, 2} for section 1.
    const std::wstring expected[] = {Data().SetCaseInputsOnly(0, 0, {0, 2}),
                                     Data().SetCaseInputsOnly(1, 0, {1}),
                                     Data().SetCaseInputsOnly(0, 1, {0})};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(ArgumentOf(calls[i]) == Parse(Kavro::to_string(expected[i]))) << calls[i];
    EXPECT_EQ(input(0, 0, 0), (Vec3<double>{-1000.0, kEditLoads[0].y, kEditLoads[0].z}));
    EXPECT_EQ(input(0, 0, 1), kEditLoads[1]);
    EXPECT_EQ(input(0, 0, 2), (Vec3<double>{kEditLoads[2].x, kEditLoads[2].y, 9.0}));
    EXPECT_EQ(input(1, 0, 0), kEditLoads[0]);
    EXPECT_EQ(input(1, 0, 1), (Vec3<double>{kEditLoads[1].x, 7.0, kEditLoads[1].z}));
    EXPECT_EQ(input(0, 1, 0), (Vec3<double>{-0.002, kEditLoads[0].y, kEditLoads[0].z}));
    EXPECT_EQ(input(0, 1, 1), kEditLoads[1]);

    // An element naming a task that does not exist refuses the whole message.
    const Calls bad =
        Send(L"sendCaseDefinitions",
             LR"([{"iSec":0,"iTask":0,"iCase":0,"x":-5},{"iSec":1,"iTask":1,"iCase":0}])");
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].rfind(Refused("sendCaseDefinitions", "The page's message has"), 0), 0u)
        << bad[0];
    // The first element of the refused message was valid and would have set -5. The value of -1000
    // from the earlier message shows that all elements are checked before one is applied.
    EXPECT_EQ(input(0, 0, 0).x, -1000.0);
}

TEST_F(ModelEditTest, ACaseThatPreloadsAnotherTaskIsNotCleared)
{
    // The preload names case 2, counted from 1, which is index 1 in the message below. An input of
    // zeros stands for deleting a case; 1e-11 and -0.0 are taken as zero as well. Since another
    // task starts from this case, the input and the result are kept and the user gets a
    // notification instead.
    AddTaskPreloadedFrom(2);
    const Vec3<double> kept = Task(0).m_cases[1].m_input;
    EXPECT_EQ(Send(L"sendCaseDefinitions",
                   LR"([{"iSec":0,"iTask":0,"iCase":1,"x":0,"y":1e-11,"z":-0.0}])"),
              (Calls{Snackbar("info", "Case 2 of task 1 cannot be deleted as it is referenced "
                                      "in another task."),
                     kFinished}));
    EXPECT_EQ(Task(0).m_cases[1].m_input.x, kept.x);
    EXPECT_EQ(Task(0).m_cases[1].m_input.y, kept.y);
    EXPECT_TRUE(Task(0).m_result);
}

TEST_F(ModelEditTest, ACaseIndexFarPastTheEndIsRefusedBeforeAnythingGrows)
{
    // With four cases the first refused index is 4 + 100000 = 100004. The largest accepted one is
    // 100003, which gives a list of 100004 cases, as the end of the test checks.
    const std::string limit = std::to_string(4 + 100000);
    for (const std::string& iCase : {std::string("2147483647"), std::string("-1"), limit,
                                     std::string("1.5"), std::string("\"1\"")})
    {
        SCOPED_TRACE(iCase);
        // The first element is valid, so a check made only on reaching the second would already
        // have changed case 0. Both the number of cases and its input are compared afterwards.
        const Calls calls =
            Send(L"sendCaseDefinitions",
                 Wide(R"([{"iSec":0,"iTask":0,"iCase":0,"x":-1},{"iSec":0,"iTask":0,"iCase":)" +
                      iCase + R"(,"x":-2}])"));
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind("snackbar error: The page's message has ", 0), 0u) << calls[0];
        EXPECT_EQ(calls[1], kFinished);
        EXPECT_EQ(Task(0).m_cases.size(), kEditLoads.size());
        EXPECT_EQ(Task(0).m_cases[0].m_input.x, kEditLoads[0].x);
    }
    // The largest index allowed grows the list to it.
    Task(0).m_result.reset();
    // The results were removed just before, so that this large edit is not queued for analysis.
    Send(L"sendCaseDefinitions",
         Wide(R"([{"iSec":0,"iTask":0,"iCase":)" + std::to_string(4 + 99999) + R"(,"x":-2}])"));
    EXPECT_EQ(Task(0).m_cases.size(), kEditLoads.size() + 100000);
    // A task or section that does not exist.
    for (const wchar_t* bad :
         {LR"([{"iSec":0,"iTask":1,"iCase":0}])", LR"([{"iSec":-1,"iTask":0,"iCase":0}])"})
    {
        const Calls calls = Send(L"sendCaseDefinitions", bad);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind(Refused("sendCaseDefinitions", "The page's message has"), 0), 0u)
            << calls[0];
    }
    // An object in place of the array of cases yields no call, not even the finishing step.
    EXPECT_EQ(Send(L"sendCaseDefinitions", LR"({"iSec":0,"iTask":0})"), Calls{});
}

// Creep curves ------------------------------------------------------------------------------

TEST_F(ModelEditTest, CreepCurvesAreMadeForEachNamedGrade)
{
    // Builds the reply from the program's own curve and then prints and parses it. The numbers
    // have then gone through text just like those the page received, and the two documents can be
    // compared exactly.
    const auto expectedFor = [this](double coefficient)
    {
        rapidjson::Document reply(rapidjson::kArrayType);
        auto& allocator = reply.GetAllocator();
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember(
            "creepCurve",
            Data().CreepCurve(std::string("C30/37"), coefficient, 1.0).curvesToJson(allocator),
            allocator);
        entry.AddMember("gradeName", "C30/37", allocator);
        reply.PushBack(entry, allocator);
        return Parse(Kavro::Util::JSONUtility::GetJsonStringUtf8(reply));
    };
    // Of the four elements only the first names a grade. An empty definition, an element without a
    // definition and a bare number are passed over without an error, so the reply holds one entry.
    const std::string curves =
        R"("curvesToUpdate":[{"definition":{"name":"C30/37"}},{"definition":{}},{"other":1},5])";
    struct Case
    {
        const char* name;
        const char* coefficient;
        // The coefficient that the curve is expected to be made with: a value that is not a number
        // counts as 0 and is not refused.
        double used;
    };
    const Case cases[] = {{"two", "2", 2.0}, {"not a number", "\"2\"", 0.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Calls calls =
            Send(L"_updateCreepCurves",
                 Wide("{" + curves + R"(,"creepCoefficient":)" + c.coefficient + "}"));
        ASSERT_EQ(calls.size(), 2u);
        ASSERT_EQ(NameOf(calls[0]), "setCreepCurve");
        const rapidjson::Document sent = ArgumentOf(calls[0]);
        const rapidjson::Document expected = expectedFor(c.used);
        ASSERT_TRUE(sent.IsArray());
        ASSERT_EQ(sent.Size(), 1u);
        EXPECT_TRUE(sent == expected) << calls[0];
        EXPECT_EQ(calls[1], kFinished);
    }
    // A number outside the range is refused as a whole, unlike one written as text. A list that is
    // not an array, as in the following message, is treated as empty and answered with an empty
    // reply.
    EXPECT_EQ(Send(L"_updateCreepCurves", Wide("{" + curves + R"(,"creepCoefficient":-0.5})")),
              (Calls{Refused("_updateCreepCurves",
                             "The page's message has a creep coefficient that is -0.5; a "
                             "creep coefficient is a number from 0 to 100."),
                     kFinished}));
    EXPECT_EQ(Send(L"_updateCreepCurves", LR"({"curvesToUpdate":{},"creepCoefficient":1})"),
              (Calls{"setCreepCurve []", kFinished}));
}

// Edits while a pass computes ---------------------------------------------------------------

TEST_F(ModelEditTest, AnEditWaitsForTheRunningPassWhichComputesWithTheOldModel)
{
    // Each case pairs an edit with a quantity of the model read by a running pass. The test holds
    // the pass at its checking step, sends the edit from this thread, and lets the pass go on only
    // when the edit has asked for a pause. What the pass then reads must still be the value from
    // before the edit.
    struct Case
    {
        const char* name;
        const wchar_t* message;
        std::string payload;
        /// What the pass sees of the model (read on the analysis thread while it holds the
        /// section-and-task lock).
        std::function<double(CPellixData&)> probe;
    };
    const Case cases[] = {
        {"case input", L"sendCaseDefinitions", R"([{"iSec":0,"iTask":0,"iCase":0,"x":-1}])",
         [](CPellixData& data) { return data.getSection(0).Tasks()[0].m_cases[0].m_input.x; }},
        {"units", L"_setUnits", Kavro::to_string(UnitsPayload("kip", "{}")),
         [](CPellixData& data) { return data.Units().Conversion(Kavro::DIM_FORCE); }},
        {"a new grade", L"_addMaterial", R"({"type":"concrete"})",
         [](CPellixData& data) { return double(data.NumGrade(Kavro::MAT_CONCRETE)); }},
        {"a grade", L"_setGrade", R"({"material":"concrete","iGrade":0})",
         [](CPellixData& data) { return double(data.NumSections()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(SolvedEditBeam());
        // A single hardware thread keeps the analysis to one worker, so that there is one pass to
        // hold and watch.
        window->SetAnalysisHardwareThreads(1);
        const double before = c.probe(Data());

        // The mutex guards `open` and `checking`, the two signals between the threads: the pass
        // sets `checking` when it has arrived, and the helper below sets `open` to let it go on.
        // `seen` holds what the pass read and also marks that it has done so.
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool checking = false;
        std::optional<double> seen;
        Pellix::ObserveAnalysisSteps(
            [&](AnalysisStep step)
            {
                // Only the first checking step is held. An edit may queue cases of its own, and a
                // later pass would otherwise replace `seen` with a value of the new model.
                if (step != AnalysisStep::Checking || seen)
                    return;
                std::unique_lock lock(mutex);
                checking = true;
                changed.notify_all();
                // The wait is limited by kLimit, so a missing signal makes the test fail and does
                // not hang the analysis thread. The probe is read after the wait, while the edit
                // is already asking for its pause, which is the moment when a missing lock would
                // show.
                changed.wait_for(lock, kLimit, [&] { return open; });
                seen = c.probe(Data());
            });
        window->QueueCasesForAnalysis(0, 0, {0}, false);
        {
            // The edit must not be sent before the pass is at its checking step, or there would be
            // no running pass to wait for.
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, kLimit, [&] { return checking; }));
        }
        // Lets the pass go on once the edit has asked for its pause.
        std::future<bool> opener =
            std::async(std::launch::async,
                       [&]
                       {
                           const auto end = std::chrono::steady_clock::now() + kLimit;
                           while (CPellixData::m_continue_case_analysis.load() &&
                                  std::chrono::steady_clock::now() < end)
                               std::this_thread::yield();
                           // Distinguishes the two ways out of the loop: true if an edit asked for
                           // a pause, false if the time ran out. The pass is released in both
                           // cases.
                           const bool paused = !CPellixData::m_continue_case_analysis.load();
                           {
                               // The flag is set under the mutex, so that the change cannot fall
                               // between the waiting thread's test of its condition and its going
                               // to sleep, where the notification would be lost.
                               const std::lock_guard lock(mutex);
                               open = true;
                           }
                           changed.notify_all();
                           return paused;
                       });
        Send(c.message, Wide(c.payload));
        // Waiting for the helper comes before the observer is removed and before the locals go out
        // of scope, since both refer to them.
        EXPECT_TRUE(opener.get()) << "the edit did not wait for the pass";
        Pellix::ObserveAnalysisSteps(nullptr);
        ASSERT_TRUE(seen);
        EXPECT_EQ(*seen, before);
    }
}

/// The edit beam with 500 user reinforcement grades "G0" to "G499" (copies of B500B, each
/// labelled with its name) and a second section, a beam whose bar group names "G499", with a
/// load task of kEditLoads; both solved once for the whole program.
const Kavro::PellixApp& SolvedBeamsWithManyGrades()
{
    // Built once and shared like the simple beam; solving two sections and adding 500 grades would
    // be too slow to repeat in every round.
    static const Kavro::PellixApp solved = []
    {
        Kavro::PellixApp app;
        BuildEditBeam(app);
        CPellixData& data = *app.pData();
        const int b500b = data.FindMaterial(L"B500B", Kavro::MAT_REINFORCEMENT).second;
        // The grades come after those of the code, which puts "G499" at the end of a long list.
        // Looking it up by name takes correspondingly long, and that widens the time in which a
        // reply and a pass read the list together.
        for (int g = 0; g < 500; ++g)
        {
            Kavro::Data::Design::CMatRebar grade = data.ReinforcementMaterial(b500b);
            const std::wstring name = L"G" + std::to_wstring(g);
            // Name and label are both set: bars can name their grade by either, and 500 copies
            // with the label of B500B could not be told apart.
            grade.SetName(name);
            grade.SetLabel(name);
            data.AddGrade(grade, false);
        }
        Kavro::Data::CSecComp beam(Kavro::MAT_CONCRETE, 0);
        beam.SetFromDesc(std::string("STD R 500 300"));
        beam.SetMaterialGrade(data.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second);
        Kavro::Data::Reinforcement reinforcement;
        // The description is in millimetres and asks for three 20 mm bars of grade G499 on the
        // line from (-100, -200) to (100, -200). The grade is part of the text and has to be
        // looked up whenever bars are made from it.
        reinforcement.BarInputs().emplace_back(L"LINE -100,-200 100,-200 3 \"G499\"20",
                                               data.GenerateRebarHelper(),
                                               data.GenerateBarHelper(), 0.0);
        beam.Concrete().SetReinforcement(reinforcement);
        Kavro::Data::CSection geometry(L"grouped");
        geometry.AddComponent(beam);
        app.AddSection(geometry);
        // The bars are made from the group once the section is in the project, as the call takes
        // the stored section. The cases are set and solved only after that, so the results include
        // the bars.
        app.generateRebar(data.getSection(1));
        app.addTask(1);
        for (std::size_t i = 0; i < kEditLoads.size(); ++i)
            app.setCaseInput(1, 0, static_cast<int>(i), kEditLoads[i]);
        for (int s = 0; s < 2; ++s)
            app.SolveTask(app.pData()->getSection(s), 0);
        return app;
    }();
    return solved;
}

// While passes check and analyse the queued cases of both sections, the page sends, over and
// over, every message whose reply reads sections, grades or tasks. Each reply reads what a pass
// reads without writing it (the thread sanitizer reports nothing), and no pass refuses the
// valid tasks: a pass reads the reinforcement grades of the bar group's "G499" while the
// replies are made.
TEST_F(ModelEditTest, RepliesMadeWhilePassesRunNeitherRaceNorRefuseAValidTask)
{
    // The thread sanitizer, which this test is for, sends every message in three rounds; the
    // address sanitizer, where a pass costs tens of times more, half of them in one round, the
    // half turning from run to run.
#if defined(PX_THREAD_SANITIZER)
    constexpr int kRounds = 3;
    const Kavro::Tests::SanitizerShare share(1);
#elif defined(PX_ADDRESS_SANITIZER)
    constexpr int kRounds = 1;
    const Kavro::Tests::SanitizerShare share(2);
#else
    // In a plain build the passes are cheap, so all messages are sent in six rounds, which gives
    // the threads more chances to meet.
    constexpr int kRounds = 6;
    const Kavro::Tests::SanitizerShare share(1);
#endif
    SCOPED_TRACE(share.Trace());
    Load(SolvedBeamsWithManyGrades());
    // The grade is found by name in the loaded copy. The assertion makes sure that it was found
    // and is not the first grade, as its index goes into a message below.
    const int g499 = Data().FindMaterial(L"G499", Kavro::MAT_REINFORCEMENT).second;
    ASSERT_GT(g499, 0);
    rapidjson::Document sections(rapidjson::kArrayType);
    sections.CopyFrom(Data().SectionsToJson(sections.GetAllocator(), true),
                      sections.GetAllocator());
    const std::string grouped = Kavro::Util::JSONUtility::GetJsonStringUtf8(sections[1]);
    // A function and not a fixed text, because the task is written from the project as it is when
    // a round begins.
    const auto taskPayload = [&]
    {
        rapidjson::Document payload(rapidjson::kObjectType);
        auto& allocator = payload.GetAllocator();
        rapidjson::Value definition = Data().Task(1, 0).toJson(allocator, false, false, 1);
        definition.AddMember("iSec", 1, allocator);
        definition.AddMember("iTask", 0, allocator);
        payload.AddMember("taskDefinition", definition, allocator);
        return Kavro::Util::JSONUtility::GetJsonStringUtf8(payload);
    };
    // Loading the preferences turns the project back to SI units after each change to kip.
    {
        // The project is set to SI units before the preferences are saved, so that
        // "_loadUnitPreferences" later undoes the change to kip. Otherwise the units would differ
        // only the first time and the following rounds would test less.
        CUnit si;
        si.SetUnitSi();
        const AnalysisCasePauser pause;
        Data().SetUnits(si);
    }
    Send(L"_saveUnitPreferences", LR"({"unitPreset":"SI"})");

    // Shortens the thread's sleep so that it takes queued cases almost at once and passes overlap
    // with the messages. The setting is global to the program and is put back near the end of the
    // test.
    Pellix::SetAnalysisIdleWait(std::chrono::milliseconds(1));
    window->SetAnalysisHardwareThreads(4);
    Calls calls;
    // Created before the first round, so that it counts the steps of all passes, which the checks
    // at the end rely on.
    AnalysisWatch watch;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        // Each round starts from the solved project, because the messages of the round before have
        // changed units, grades and the design code.
        Load(SolvedBeamsWithManyGrades());
        // Plain requests alternate with edits, and "_setSection" without a definition only asks
        // for the section's data. That request is repeated after the edits, so the section is read
        // in the state each of them leaves. The change of code comes late, as it affects most of
        // the project.
        const std::pair<std::wstring, std::string> messages[] = {
            {L"_setSection", R"({"iSec":1,"definition":)" + grouped + "}"},
            {L"getMaterials", ""},
            {L"getUsedMaterials", ""},
            {L"_updateTask", taskPayload()},
            {L"_setSection", R"({"iSec":1})"},
            {L"_setUnits", Kavro::to_string(UnitsPayload("kip", "{}"))},
            {L"_setSection", R"({"iSec":1,"definition":)" + grouped + "}"},
            {L"_loadUnitPreferences", ""},
            {L"_setGrade", R"({"material":"reinforcement","iGrade":)" + std::to_string(g499) + "}"},
            {L"_setSection", R"({"iSec":1})"},
            {L"_resetGrade", R"({"material":"reinforcement","iGrade":1})"},
            {L"_setSection", R"({"iSec":0})"},
            {L"_setCodes", R"({"concrete":"EC2_DE_04"})"},
            {L"_setSection", R"({"iSec":1})"},
        };
        // Each message is sent with cases queued, which the thread, waking every millisecond,
        // takes while the message is carried out; an edit that clears results empties the
        // queue, which the next message fills again.
        for (std::size_t m = 0; m < std::size(messages); ++m)
        {
            if (!share.Takes(m))
                continue;
            const auto& [message, payload] = messages[m];
            // All four cases of the first task are queued in both sections, so a pass reads the
            // bars placed one by one as well as those of the group.
            for (int s = 0; s < 2; ++s)
                Data().QueueCasesToAnalyse(s, 0, {0, 1, 2, 3});
            const Calls sent = Send(message, Wide(payload));
            calls.insert(calls.end(), sent.begin(), sent.end());
        }
    }
    // The last passes end and their replies arrive.
    const int idle = watch.Count(AnalysisStep::Idle);
    EXPECT_TRUE(watch.WaitFor(AnalysisStep::Idle, idle + 2));
    headless.RunUntilIdle();
    calls.insert(calls.end(), pageCalls.begin(), pageCalls.end());
    Pellix::SetAnalysisIdleWait(CMainWindow::kIdleAnalysisWait);
    // Proves that passes really ran beside the messages. Without it the test would succeed even if
    // the thread had done nothing.
    EXPECT_GT(watch.Count(AnalysisStep::Checking), kRounds);
    int validities = 0;
    for (const std::string& call : calls)
    {
        // These four texts are the ways a disturbed pass or reply would show: a valid task called
        // invalid, a check that asks for a fix, an exception without a name and a refused message.
        EXPECT_EQ(call.find("\"isValid\":false"), std::string::npos) << call;
        EXPECT_EQ(call.find("snackbar error: Please fix"), std::string::npos) << call;
        EXPECT_EQ(call.find("Unknown exception"), std::string::npos) << call;
        EXPECT_EQ(call.find("could not be carried out"), std::string::npos) << call;
        validities += NameOf(call) == "setTaskValidity" ? 1 : 0;
    }
    // More validity replies than rounds must have arrived, so that the absence of an invalid one
    // above means something.
    EXPECT_GT(validities, kRounds);
}

// Each payload is valid JSON of the wrong type: an array, a number or a string in place of an
// object, or a member of the wrong type. Some are answered with a notification and others with
// nothing but the finishing step, so only the last call is checked, together with the unchanged
// project.
TEST_F(ModelEditTest, PayloadsOfTheWrongShapeEndWithTheFinishingStepAndChangeNothing)
{
    const std::wstring text = Facade().fileString(true);
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"_setUnits", L"[1]"},
        {L"_setCodes", L"5"},
        {L"_setGrade", L"[]"},
        {L"_resetGrade", L"\"concrete\""},
        {L"_addMaterial", L"5"},
        {L"_addMaterial", L"{\"type\":7}"},
        {L"_addTask", L"{\"iSec\":0.0,\"taskDefinition\":5}"},
        {L"_deleteGrade", L"{\"name\":5}"},
        {L"_updateCreepCurves",
         L"{\"curvesToUpdate\":[{\"definition\":5}],\"creepCoefficient\":1}"},
    };
    for (const auto& [message, payload] : cases)
    {
        SCOPED_TRACE(Kavro::to_string(message) + " " + Kavro::to_string(payload));
        const Calls calls = Send(message, payload);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), kFinished);
    }
    EXPECT_EQ(Facade().fileString(true), text);
    EXPECT_TRUE(Task(0).m_result);
}

/// The JSON text of `value` after `change` was made to a copy of it.
std::string
Changed(const rapidjson::Value& value,
        const std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)>& change)
{
    // The change is made to a deep copy, so one valid document can serve many cases without one
    // alteration carrying over to the next. The function also receives the copy's allocator,
    // because new strings and members must live as long as the copy.
    rapidjson::Document copy;
    copy.CopyFrom(value, copy.GetAllocator());
    change(copy, copy.GetAllocator());
    return Kavro::Util::JSONUtility::GetJsonStringUtf8(copy);
}

TEST_F(ModelEditTest, MalformedEditsAreRefusedWholeAndChangeNothing)
{
    // The valid starting points are the beam's section and its task as JSON. Each payload made
    // from them has one thing wrong, so the refusal can be put down to that.
    rapidjson::Document project;
    project.CopyFrom(Data().SectionsToJson(project.GetAllocator(), true), project.GetAllocator());
    const rapidjson::Value& section = project[0];
    rapidjson::Document taskJson;
    taskJson.CopyFrom(Task(0).toJson(taskJson.GetAllocator(), false, false, 1),
                      taskJson.GetAllocator());
    // The update message finds its task by these two members inside the definition, so they are
    // added to what the task writes of itself.
    taskJson.AddMember("iSec", 0, taskJson.GetAllocator());
    taskJson.AddMember("iTask", 0, taskJson.GetAllocator());
    using Allocator = rapidjson::Document::AllocatorType;
    const auto sectionWith = [&](auto change)
    { return R"({"iSec":0,"definition":)" + Changed(section, change) + "}"; };
    const auto taskWith = [&](auto change)
    { return R"({"taskDefinition":)" + Changed(taskJson, change) + "}"; };
    const auto component = [](rapidjson::Value& s) -> rapidjson::Value&
    { return s["components"][0]; };
    // Ten million characters as a unit label, to check that a value of any length is refused like
    // a short one. The traces and failure texts below are cut for the same reason.
    const std::string huge(10'000'000, 'N');

    struct Case
    {
        const wchar_t* message;
        std::string payload;
    };
    const Case cases[] = {
        {L"_setSection", R"({"iSec":0,"definition":5})"},
        {L"_setSection", R"({"iSec":0,"definition":[]})"},
        {L"_setSection", R"({"iSec":0,"definition":"section"})"},
        {L"_setSection", R"({"iSec":0,"definition":{}})"},
        {L"_setSection",
         sectionWith([](rapidjson::Value& s, Allocator&) { s["components"].SetInt(5); })},
        {L"_setSection",
         sectionWith([&](rapidjson::Value& s, Allocator&) { component(s)["profile"].SetInt(5); })},
        {L"_setSection", sectionWith(
                             [&](rapidjson::Value& s, Allocator& a)
                             {
                                 rapidjson::Value group(rapidjson::kObjectType);
                                 group.AddMember("type", "LINE", a);
                                 group.AddMember("description", 5, a);
                                 component(s)["reinforcement"]["groups"].PushBack(group, a);
                             })},
        {L"_setSection", sectionWith([&](rapidjson::Value& s, Allocator&)
                                     { component(s)["bars"][1].SetString("bar"); })},
        {L"_setSection", sectionWith([](rapidjson::Value& s, Allocator&)
                                     { s["tasks"][0]["cases"][1].SetArray(); })},
        {L"_addTask", R"({"iSec":0,"taskDefinition":5})"},
        {L"_addTask", R"({"iSec":0,"taskDefinition":[]})"},
        {L"_updateTask", taskWith(
                             [](rapidjson::Value& t, Allocator& a)
                             {
                                 // The changed notes are a valid edit next to a case index that is
                                 // not. They must not be stored either, which the comparison of
                                 // the project text would show. The old member is removed first,
                                 // since AddMember would leave two of the same name.
                                 t.RemoveMember("userNotes");
                                 t.AddMember("userNotes", "changed", a);
                                 t["cases"].SetArray();
                                 rapidjson::Value entry(rapidjson::kObjectType);
                                 entry.AddMember("iCase", 2147483647, a);
                                 t["cases"].PushBack(entry, a);
                             })},
        {L"_updateTask", taskWith([](rapidjson::Value& t, Allocator&) { t["state"].SetInt(5); })},
        {L"_updateTask",
         taskWith([](rapidjson::Value& t, Allocator& a) { t["state"].SetString("USL", a); })},
        {L"_updateTask", taskWith([](rapidjson::Value& t, Allocator&)
                                  { t["cases"][0]["load"]["fx"].SetBool(true); })},
        {L"_setTitles",
         R"({"jobTitle":5,"subTitle":6,"calcHeading":7,"jobNumber":8,"initials":9})"},
        {L"_setTitles", R"({"jobTitle":"Bridge","subTitle":[],"calcHeading":{},"jobNumber":null,)"
                        R"("initials":true})"},
        {L"_setUnits", R"({"force":null,"length":null,"sectionDims":null,"stress":null,)"
                       R"("mass":null,"strain":null,"temperature":null})"},
        {L"_setUnits", Kavro::to_string(UnitsPayload(huge.c_str(), "{}"))},
        {L"_setUnits", Kavro::to_string(UnitsPayload(nullptr, R"({"force":{"precision":-2}})"))},
        {L"_setUnits",
         Kavro::to_string(UnitsPayload(nullptr, R"({"force":{"precision":2147483647}})"))},
        {L"_setCodes", R"({"concrete":5})"},
        {L"_setCodes", R"({"concrete":["EC2_GB_04"]})"},
        {L"_setCodes", R"({})"},
        {L"_setCodes", R"({"concrete":"EC9_XX"})"},
    };
    // Under a sanitizer, where loading the solved beam costs tens of times more, half of the
    // edits, turning from run to run.
    const Kavro::Tests::SanitizerShare share(2);
    SCOPED_TRACE(share.Trace());
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        if (!share.Takes(i))
            continue;
        const Case& c = cases[i];
        Load(SolvedEditBeam());
        // Every edit is measured against a freshly loaded project that counts as saved, so a
        // refusal that set the modified flag would be noticed for the very edit that caused it.
        window->RefreshSavedModelText();
        const std::wstring text = Facade().fileString(true);
        const std::string message = Kavro::to_string(c.message);
        SCOPED_TRACE(message + " " + c.payload.substr(0, 120));
        const Calls calls = Send(c.message, Wide(c.payload));
        ASSERT_FALSE(calls.empty());
        // Exactly two calls: the refusal and the finishing step. A clearing call would come in
        // between or before and make the count larger.
        EXPECT_EQ(calls.size(), 2u) << calls.front().substr(0, 300);
        EXPECT_EQ(calls.front().rfind(Refused(message, ""), 0), 0u) << calls.front().substr(0, 300);
        EXPECT_EQ(calls.back(), kFinished);
        EXPECT_EQ(Facade().fileString(true), text);
        // Refused before anything was cleared.
        const auto& tasks = Data().getSection(0).Tasks();
        EXPECT_TRUE(tasks.size() == 1 && tasks[0].m_result);
        EXPECT_FALSE(window->IsModified());
    }
}

// A crack equation or calculation the program does not know would be taken as none (crack
// widths of 0, or the local calculation) and saved so: every task edit refuses it whole.
TEST_F(ModelEditTest, CrackTextsNamingNoChoiceAreRefusedAndChangeNothing)
{
    rapidjson::Document project;
    project.CopyFrom(Data().SectionsToJson(project.GetAllocator(), true), project.GetAllocator());
    const rapidjson::Value& section = project[0];
    rapidjson::Document taskJson;
    taskJson.CopyFrom(Task(0).toJson(taskJson.GetAllocator(), false, false, 1),
                      taskJson.GetAllocator());
    // There are two forms of the task: "_addTask" takes the section index outside the definition,
    // while "_updateTask" expects both indices inside it. The copy is made before they are added,
    // so that `taskJson` stays clean for the first.
    rapidjson::Document updateJson;
    updateJson.CopyFrom(taskJson, updateJson.GetAllocator());
    updateJson.AddMember("iSec", 0, updateJson.GetAllocator());
    updateJson.AddMember("iTask", 0, updateJson.GetAllocator());
    using Allocator = rapidjson::Document::AllocatorType;
    const auto withOption = [](const char* member, const std::string& text)
    {
        // Returns the change to be made and does not make it, so the same alteration can be
        // applied to a task on its own and to one inside a section. The text is captured by value,
        // because the returned function is used after the call has ended; `member` must point to a
        // lasting string.
        return [member, text](rapidjson::Value& task, Allocator& a)
        {
            rapidjson::Value& options = task["codeOptions"];
            options.RemoveMember(member);
            options.AddMember(rapidjson::Value(member, a), rapidjson::Value(text.c_str(), a), a);
        };
    };
    // The refusal lists every accepted spelling, so these two texts must match the program's lists
    // in content and order.
    const std::string equations =
        R"(which is none of "24", "Equation 24", "BS5400_24", "26", "Equation 26", "BS5400_26", )"
        R"("7.9", "Equation 7.9", "EC2_7_9", "7.18", "Equation 7.18", "EC2_7_18", "UNSET".)";
    const std::string calculations = R"(which is none of "LOCAL", "CODE".)";
    struct Text
    {
        const char* member;
        const char* text;
    };
    // Next to plain nonsense there are near misses: a trailing space, a hyphen for an underscore
    // and one letter too many. They show that a text has to match completely, apart from the
    // letter case tested at the end.
    const Text refused[] = {
        {"crackEqn", "nonsense"},     {"crackEqn", ""},       {"crackEqn", "UNSET "},
        {"crackEqn", "Equation 24 "}, {"crackEqn", "EC2-7.9"}, {"crackCalc", "nonsense"},
        {"crackCalc", ""},            {"crackCalc", "LOCALE"},
    };
    for (const Text& t : refused)
    {
        const auto change = withOption(t.member, t.text);
        const std::string list = std::string(t.member) == "crackEqn" ? equations : calculations;
        // The message names the place of the value as a path in the payload:
        // "taskDefinition.codeOptions.crackEqn" for a single task, but
        // "definition.tasks[0].codeOptions.crackEqn" for one inside a section.
        const auto has = [&](const std::string& path)
        {
            return "The page's message has \"" + std::string(t.text) + "\" as \"" + path +
                   ".codeOptions." + t.member + "\", " + list;
        };
        const struct
        {
            const wchar_t* message;
            std::string payload;
            std::string refusal;
        } edits[] = {
            {L"_updateTask", R"({"taskDefinition":)" + Changed(updateJson, change) + "}",
             has("taskDefinition")},
            {L"_addTask", R"({"iSec":0,"taskDefinition":)" + Changed(taskJson, change) + "}",
             has("taskDefinition")},
            {L"_setSection",
             R"({"iSec":0,"definition":)" +
                 Changed(section, [&](rapidjson::Value& s, Allocator& a)
                         { change(s["tasks"][0], a); }) +
                 "}",
             has("definition.tasks[0]")},
        };
        for (const auto& edit : edits)
        {
            Load(SolvedEditBeam());
            window->RefreshSavedModelText();
            const std::wstring before = Facade().fileString(true);
            const std::string message = Kavro::to_string(edit.message);
            SCOPED_TRACE(message + " " + t.member + " \"" + t.text + "\"");
            const Calls calls = Send(edit.message, Wide(edit.payload));
            ASSERT_EQ(calls.size(), 2u) << calls.front().substr(0, 300);
            // The refusal is compared as a whole and not by its start, as the path and the list of
            // choices are what this test is about.
            EXPECT_EQ(calls.front(), Refused(message, edit.refusal));
            EXPECT_EQ(calls.back(), kFinished);
            EXPECT_EQ(Facade().fileString(true), before);
            EXPECT_EQ(Data().getSection(0).Tasks().size(), 1u);
            EXPECT_TRUE(Task(0).m_result);
            EXPECT_FALSE(window->IsModified());
        }
    }

    // Any ASCII case names the choice, as the project file reads it.
    Load(SolvedEditBeam());
    // A spelling in lower case is accepted for both options, and the stored values below are those
    // of the listed names "Equation 26" and "CODE".
    Send(L"_updateTask",
         Wide(R"({"taskDefinition":)" +
              Changed(updateJson,
                      [&](rapidjson::Value& task, Allocator& a)
                      {
                          withOption("crackEqn", "equation 26")(task, a);
                          withOption("crackCalc", "code")(task, a);
                      }) +
              "}"));
    EXPECT_EQ(Task(0).m_code_options.CrackEqn(), Kavro::Data::Design::CrackEqn::BS5400_26);
    EXPECT_EQ(Task(0).m_code_options.CrackCalc(), Kavro::Data::Design::CRACK_CALC_CODE);
}

// A precision of -1 is a request of its own: it removes the entry, so the quantity is absent from
// the map and not stored as -1. The 15 for the length is accepted in the same message, while -2
// and 2147483647 are refused in MalformedEditsAreRefusedWholeAndChangeNothing.
TEST_F(ModelEditTest, APrecisionOfMinusOneLeavesTheQuantityWithoutOne)
{
    // Both quantities get a value first, so that the removal of one and the replacement of the
    // other can be seen.
    Data().SetUnitPrecision("force", 3);
    Data().SetUnitPrecision("length", 2);
    EXPECT_EQ(Send(L"_setUnits", UnitsPayload(nullptr, R"({"force":{"precision":-1},)"
                                                       R"("length":{"precision":15}})")),
              Calls{kFinished});
    EXPECT_EQ(Data().UnitPrecisions().count("force"), 0u);
    EXPECT_EQ(Data().UnitPrecisions().at("length"), 15);
}

TEST_F(ModelEditTest, EveryEditThatChangesTheProjectMarksItModified)
{
    rapidjson::Document taskJson;
    taskJson.CopyFrom(Task(0).toJson(taskJson.GetAllocator(), false, false, 1),
                      taskJson.GetAllocator());
    // Printed before the indices and the notes are added, so this is the form for a new task;
    // `updated` is made from the same document afterwards and is the form for changing the
    // existing one.
    const std::string task = Kavro::Util::JSONUtility::GetJsonStringUtf8(taskJson);
    taskJson.AddMember("iSec", 0, taskJson.GetAllocator());
    taskJson.AddMember("iTask", 0, taskJson.GetAllocator());
    taskJson.RemoveMember("userNotes");
    taskJson.AddMember("userNotes", "changed", taskJson.GetAllocator());
    const std::string updated = Kavro::Util::JSONUtility::GetJsonStringUtf8(taskJson);

    struct Case
    {
        const wchar_t* message;
        std::string payload;
        /// An edit made first, which the project then counts as saved.
        std::function<void()> before;
    };
    const Case cases[] = {
        {L"_setTitles", R"({"jobTitle":"Bridge"})", {}},
        {L"_setUnits", Kavro::to_string(UnitsPayload("kip", "{}")), {}},
        {L"_setCodes", R"({"concrete":"BS8110_97"})", {}},
        {L"_addMaterial", R"({"type":"concrete"})", {}},
        {L"_deleteGrade", "", [this] { Send(L"_addMaterial", LR"({"type":"concrete"})"); }},
        {L"_addTask", R"({"iSec":0,"taskDefinition":)" + task + "}", {}},
        {L"_updateTask", R"({"taskDefinition":)" + updated + "}", {}},
        {L"_deleteSection", R"({"iSec":0})", {}},
        {L"sendCaseDefinitions", R"([{"iSec":0,"iTask":0,"iCase":0,"x":-1000}])", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.message));
        Load(SolvedEditBeam());
        std::string payload = c.payload;
        if (c.before)
        {
            c.before();
            // The grade just added is the last of its kind, so its name can be read from the end
            // of the list.
            const int last = Data().NumGrade(Kavro::MAT_CONCRETE) - 1;
            payload = R"({"name":")" +
                      Kavro::to_string(Data().Grade(Kavro::MAT_CONCRETE, last).Name()) + "\"}";
        }
        // This comes after the preparing edit, which has itself changed the project. The flag
        // checked at the end then belongs to the edit under test.
        window->RefreshSavedModelText();
        window->SetModified(false);
        const std::wstring text = Facade().fileString(true);
        Send(c.message, Wide(payload));
        // Makes sure that the edit had an effect. A message that changed nothing would have no
        // reason to set the flag, and the check below would then point to the wrong cause.
        ASSERT_NE(Facade().fileString(true), text) << "the edit changed nothing";
        EXPECT_TRUE(window->IsModified());
    }
}

TEST_F(ModelEditTest, AHugeValueIsQuotedCutInTheMessageAndTheLog)
{
    // The sink writes into a local list and has to be replaced before the list is destroyed. It is
    // put back right after the message and ahead of the assertions, because a failing ASSERT
    // leaves the function at once.
    std::vector<std::string> lines;
    const Kavro::Win32::LogSink before = Kavro::Win32::SetLogSink(
        [&](Kavro::Win32::LogLevel, const std::string& line) { lines.push_back(line); });
    const std::string huge(10'000'000, 'X');
    const Calls calls = Send(L"_setCodes", Wide(R"({"concrete":")" + huge + "\"}"));
    Kavro::Win32::SetLogSink(before);

    ASSERT_EQ(calls.size(), 2u);
    // The quoted value is cut after 200 characters and marked as cut. The rest of the sentence
    // follows, so the reason is still readable after ten million characters of input.
    const std::string quoted = std::string(200, 'X') + "... (cut)";
    EXPECT_EQ(calls[0], Refused("_setCodes", "The design code " + quoted +
                                                 " is not supported in this version of Pellix."));
    // One line is logged for the refusal. The limit of 400 characters leaves room for the 200
    // quoted ones and the text around them.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(quoted + " is not supported"), std::string::npos);
    EXPECT_LT(lines[0].size(), 400u);
}

// Edits that the project file must hold -------------------------------------------------------

/// The index of grade `name` of `type`.
int GradeIndex(const CPellixData& data, const wchar_t* name, Kavro::MatType type)
{
    // The second part of what FindMaterial returns is the index in the list of that kind; concrete
    // and reinforcement grades are counted separately.
    return data.FindMaterial(name, type).second;
}

/// A C30/37 rectangle with one bar group that names reinforcement grade `rebar` by its label.
rapidjson::Document GroupedSection(const CPellixData& data, int rebar)
{
    // The group names its grade by label, in quotes within the description. For B500B, labelled H,
    // the text reads POINT -100,-200 "H"20: one 20 mm bar, with the position in millimetres.
    const std::string label = Kavro::to_string(data.ReinforcementMaterial(rebar).Label());
    return Parse(R"({"name":"grouped","components":[{"material":"concrete","grade":"C30/37",)"
                 R"("profile":"STD R 500 300","reinforcement":{"groups":[{"type":"POINT",)"
                 R"("description":"POINT -100,-200 \")" +
                 label + R"(\"20"}]}}]})");
}

TEST_F(ModelEditTest, AGradeEditThatTheFileCouldNotHoldIsRefusedWithTheReadersWords)
{
    // The grade edited is a standard one, for which an accepted edit would create a user grade.
    // The unchanged number of grades below therefore shows that none was made for the refused
    // edit.
    const std::string c30 = std::to_string(GradeIndex(Data(), L"C30/37", Kavro::MAT_CONCRETE));
    struct Case
    {
        const char* name;
        std::string definition;
        /// What the refusal says after "Invalid grade '<name>': ".
        const char* why;
    };
    // The two values lie at the ends of the number range: 5e-324 is the smallest positive double,
    // and 1e308 is close to the largest. Both are valid JSON numbers, so only a check of their
    // size can refuse them.
    const Case cases[] = {
        {"a strength that makes E zero", R"({"fc":5e-324})",
         "is below the smallest strength a grade may have"},
        {"an explicit curve of 1e308",
         R"({"ULS":{"compression":{"model":"EXPLICIT","points":[[0,0],[0.001,1e308],)"
         R"([0.0035,1e308]]}}})",
         "point 2 of the \"points\" of the compression side of \"ULS\" is [0.001,1e308]: its "
         "stress lies beyond 1e+10 Pa, the largest strength a grade may have"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(SolvedEditBeam());
        window->RefreshSavedModelText();
        const std::wstring text = Facade().fileString(true);
        const int grades = Data().NumGrade(Kavro::MAT_CONCRETE);
        const Calls calls = Send(L"_setGrade", Wide(R"({"material":"concrete","iGrade":)" + c30 +
                                                    R"(,"definition":)" + c.definition + "}"));
        ASSERT_EQ(calls.size(), 2u) << calls.front();
        EXPECT_EQ(calls[0].rfind(Refused("_setGrade", ""), 0), 0u) << calls[0];
        // The reason is searched for inside the call, as the grade's name stands in front of it.
        EXPECT_NE(calls[0].find(c.why), std::string::npos) << calls[0];
        EXPECT_EQ(calls[1], kFinished);
        EXPECT_EQ(Facade().fileString(true), text);
        EXPECT_EQ(Data().NumGrade(Kavro::MAT_CONCRETE), grades);
        EXPECT_TRUE(Task(0).m_result);
        EXPECT_FALSE(window->IsModified());
    }
}

TEST_F(ModelEditTest, AGradeNameOrLabelThatSectionsCouldNotTellApartIsRefused)
{
    // Two user grades of concrete and two of bars, the second labelled "Q7"; a section whose bar
    // groups name B500B by its label.
    Send(L"_addMaterial", LR"({"type":"concrete"})");
    Send(L"_addMaterial", LR"({"type":"concrete"})");
    const int user = Data().NumGrade(Kavro::MAT_CONCRETE) - 2;
    const std::string concrete = Kavro::to_string(Data().Grade(Kavro::MAT_CONCRETE, user).Name());
    const std::string other = Kavro::to_string(Data().Grade(Kavro::MAT_CONCRETE, user + 1).Name());
    Send(L"_addMaterial", LR"({"type":"rebar","subType":"steel rebar"})");
    Send(L"_addMaterial", LR"({"type":"rebar","subType":"steel rebar"})");
    const int bars = Data().NumGrade(Kavro::MAT_REINFORCEMENT) - 2;
    const std::string barGrade =
        Kavro::to_string(Data().Grade(Kavro::MAT_REINFORCEMENT, bars).Name());
    const std::string otherBars =
        Kavro::to_string(Data().Grade(Kavro::MAT_REINFORCEMENT, bars + 1).Name());
    // The second bar grade is labelled before the table is built, so that "Q7" is already taken
    // when the first one asks for it.
    Send(L"_setGrade", Wide(R"({"material":"reinforcement","iGrade":)" + std::to_string(bars + 1) +
                            R"(,"definition":{"label":"Q7"}})"));
    ASSERT_EQ(Kavro::to_string(Data().ReinforcementMaterial(bars + 1).Label()), "Q7");
    // The edits so far have cleared the results. The task is solved again, because every refusal
    // below is checked for leaving the result in place.
    Facade().SolveTask(Data().getSection(0), 0);
    const int b500 = GradeIndex(Data(), L"B500B", Kavro::MAT_REINFORCEMENT);
    // Index 1 is the number of sections, so this adds a section; its bar group names B500B by
    // label, which the last part of the test needs.
    rapidjson::Document grouped = GroupedSection(Data(), b500);
    Facade().setSection(1, grouped);
    ASSERT_EQ(Data().NumSections(), 2);
    window->RefreshSavedModelText();

    struct Case
    {
        const char* name;
        const char* material;
        int iGrade;
        std::string definition;
        std::string says;
    };
    // The two phrases that the refusals have in common, with the kind and the name of the grade
    // edited. The table adds what was asked for in front and who has it already behind.
    const std::string toConcrete = " cannot be given to the concrete grade " + concrete + ": ";
    const std::string toBars = " cannot be given to the reinforcement grade " + barGrade + ": ";
    const Case cases[] = {
        {"an empty name", "concrete", user, R"({"name":""})", "needs a name"},
        {"a standard grade's name", "concrete", user, R"({"name":"C30/37"})",
         "The name C30/37" + toConcrete + "the concrete grade C30/37 has it"},
        {"another user grade's name", "concrete", user, R"({"name":")" + other + "\"}",
         "The name " + other + toConcrete + "the concrete grade " + other + " has it"},
        {"a reinforcement grade's name", "concrete", user, R"({"name":"B500B"})",
         "The name B500B" + toConcrete + "the reinforcement grade B500B has it"},
        {"a NUL", "concrete", user, R"({"name":"Mine\u0000Yours"})", "control character"},
        {"a bell", "concrete", user, R"({"name":"Mine\u0007"})", "control character"},
        // Bars name their grade by its name or its label: no text may name two bar grades.
        {"a bar grade's name that is a standard grade's label", "reinforcement", bars,
         R"({"name":"H"})",
         "The name H" + toBars + "it is the label of the reinforcement grade B500B"},
        {"a bar grade's name that is another user grade's label", "reinforcement", bars,
         R"({"name":"Q7"})",
         "The name Q7" + toBars + "it is the label of the reinforcement grade " + otherBars},
        {"a standard grade's label", "reinforcement", bars, R"({"label":"H"})",
         "The label H" + toBars + "it is the label of the reinforcement grade B500B"},
        {"another user grade's label", "reinforcement", bars, R"({"label":"Q7"})",
         "The label Q7" + toBars + "it is the label of the reinforcement grade " + otherBars},
        {"a standard grade's name as a label", "reinforcement", bars, R"({"label":"B500A"})",
         "The label B500A" + toBars + "it is the name of the reinforcement grade B500A"},
        {"another user grade's name as a label", "reinforcement", bars,
         R"({"label":")" + otherBars + "\"}",
         "The label " + otherBars + toBars + "it is the name of the reinforcement grade " +
             otherBars},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The project is not loaded again between the cases: a refused edit leaves nothing behind,
        // so all of them can use the same grades. The text is still taken each time, so that a
        // failure is reported for the case that caused it.
        const std::wstring text = Facade().fileString(true);
        const Calls calls =
            Send(L"_setGrade", Wide(std::string(R"({"material":")") + c.material +
                                    R"(","iGrade":)" + std::to_string(c.iGrade) +
                                    R"(,"definition":)" + c.definition + "}"));
        ASSERT_EQ(calls.size(), 2u) << calls.front();
        EXPECT_EQ(calls[0].rfind(Refused("_setGrade", ""), 0), 0u) << calls[0];
        EXPECT_NE(calls[0].find(c.says), std::string::npos) << calls[0];
        EXPECT_EQ(Facade().fileString(true), text);
        EXPECT_TRUE(Task(0).m_result);
    }
    // A free name is taken; a name or label that differs in case only is another text.
    Send(L"_setGrade", Wide(R"({"material":"concrete","iGrade":)" + std::to_string(user) +
                            R"(,"definition":{"name":"My concrete"}})"));
    EXPECT_EQ(Kavro::to_string(Data().Grade(Kavro::MAT_CONCRETE, user).Name()), "My concrete");
    // "b500b" and "q7" differ from B500B and Q7 only in letter case and are accepted, so names and
    // labels are compared exactly, unlike the signs and crack options of other messages.
    Send(L"_setGrade", Wide(R"({"material":"reinforcement","iGrade":)" + std::to_string(bars) +
                            R"(,"definition":{"name":"b500b","label":"q7"}})"));
    EXPECT_EQ(Kavro::to_string(Data().ReinforcementMaterial(bars).Name()), "b500b");
    EXPECT_EQ(Kavro::to_string(Data().ReinforcementMaterial(bars).Label()), "q7");

    // A label that bar groups use goes with them: they name the grade by its new label (the
    // code's grade relabelled lives on in a user grade, which they name), or by its name once
    // it has none, and keep their bar and its strength.
    const auto input = [&]
    {
        // Fetched from the model on every call, because the grade edit may rebuild the section's
        // reinforcement and leave an earlier reference pointing at nothing.
        return Data()
            .getSection(1)
            .m_section.Component(0)
            .Concrete()
            .GetReinforcement()
            .BarInputs()
            .at(0);
    };
    // Returns a copy of the bars, so a bar can be looked at without regard to later edits.
    const auto placed = [&]
    { return Data().getSection(1).m_section.Component(0).Concrete().Bars(); };
    // The strength is noted before the label changes: whatever grade the bar ends up with, it must
    // have the same one.
    const double fy = Data().ReinforcementMaterial(b500).Fy();
    // The turns build on each other. The first relabels the standard grade, which puts the edit in
    // a user grade; the second takes the label away from that user grade. The index is therefore
    // read from the placed bar each time and not taken from `b500`.
    for (const std::string label : {"X", ""})
    {
        SCOPED_TRACE("label \"" + label + "\"");
        ASSERT_EQ(placed().size(), 1u);
        const int grade = placed()[0].Grade();
        const Calls calls = Send(
            L"_setGrade", Wide(R"({"material":"reinforcement","iGrade":)" + std::to_string(grade) +
                               R"(,"definition":{"label":")" + label + R"("}})"));
        ASSERT_FALSE(calls.empty());
        // The edit must have been accepted. If it were refused, the checks after it would look at
        // an unchanged grade and fail for a misleading reason.
        ASSERT_NE(calls[0].rfind(Refused("_setGrade", ""), 0), 0u) << calls[0];
        ASSERT_EQ(placed().size(), 1u);
        const Kavro::Data::Design::CMatRebar& now =
            Data().ReinforcementMaterial(placed()[0].Grade());
        EXPECT_EQ(Kavro::to_string(now.Label()), label);
        EXPECT_EQ(now.Fy(), fy);
        const std::string text = Kavro::to_string(input().Description());
        // Either way of naming the grade is accepted, by label or by name, each in quotes. When
        // the label is empty, only the name can be found in the text.
        EXPECT_TRUE(text.find("\"" + label + "\"") != std::string::npos ||
                    text.find("\"" + Kavro::to_string(now.Name()) + "\"") != std::string::npos)
            << text;
        EXPECT_TRUE(input().IsDescriptionValid()) << text;
    }
}

TEST_F(ModelEditTest, AnEditedStandardGradeIsANewUserGradeTheSectionsUseAtOnce)
{
    const int c30 = GradeIndex(Data(), L"C30/37", Kavro::MAT_CONCRETE);
    const int b500 = GradeIndex(Data(), L"B500B", Kavro::MAT_REINFORCEMENT);
    // The counts before the edits are the indices that the new user grades will get, as grades are
    // appended.
    const int concrete = Data().NumGrade(Kavro::MAT_CONCRETE);
    const int rebar = Data().NumGrade(Kavro::MAT_REINFORCEMENT);

    // The first name the document draws (see the model's grade tests).
    const Calls calls = Send(L"_setGrade", Wide(R"({"material":"concrete","iGrade":)" +
                                                std::to_string(c30) +
                                                R"(,"definition":{"fc":20e6}})"));
    // Counted over the whole list and not looked for at a fixed place, so the user must be told
    // exactly once, wherever the call stands among the others.
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         Snackbar("info", "C30/37 is a standard grade of the design code: the edit "
                                          "is kept in the new grade C30/37 modified-58271, which "
                                          "the sections that used it now use.")),
              1);
    const std::string added = "{\"material\":\"concrete\",\"iGrade\":" +
                              std::to_string(concrete) + ",\"isNew\":true}";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setIsNewToMaterial " + added), 1);
    // The reply gives what was stored: the new grade with the new strength.
    const auto reply = std::find_if(calls.begin(), calls.end(), [](const std::string& call)
                                    { return NameOf(call) == "setMaterialGrade"; });
    ASSERT_NE(reply, calls.end());
    rapidjson::Document grade = Parse(reply->substr(reply->find(' ') + 1).c_str());
    EXPECT_EQ(grade["iGrade"].GetInt(), concrete);
    EXPECT_EQ(grade["definition"]["fc"].GetDouble(), 20e6);
    EXPECT_EQ(calls.back(), kFinished);

    const Kavro::Data::CSecComp& beam = Data().getSection(0).m_section.Components().at(0);
    // The beam was given C30/37 and now has the new index. Its result is gone, since it was
    // computed with the old strength.
    EXPECT_EQ(beam.MaterialGrade(), concrete);
    EXPECT_EQ(Data().ConcreteMaterial(concrete).Fc(), 20e6);
    EXPECT_FALSE(Task(0).m_result);

    // The beam's bars, placed one by one, follow an edit of their grade.
    Send(L"_setGrade", Wide(R"({"material":"reinforcement","iGrade":)" + std::to_string(b500) +
                            R"(,"definition":{"fy":300e6}})"));
    // One grade is added for all bars and not one for each, so every bar of the beam must have the
    // same new index.
    ASSERT_EQ(Data().NumGrade(Kavro::MAT_REINFORCEMENT), rebar + 1);
    for (const Kavro::Data::CBar& bar : Data().getSection(0).m_section.Components().at(0)
                                            .Concrete()
                                            .Bars())
        EXPECT_EQ(bar.Grade(), rebar);
    EXPECT_EQ(Data().ReinforcementMaterial(rebar).Fy(), 300e6);
}

TEST_F(ModelEditTest, ACurvePastedOnAStandardGradeIsKeptInAUserGradeTheSectionsUse)
{
    const int c30 = GradeIndex(Data(), L"C30/37", Kavro::MAT_CONCRETE);
    // The beam's concrete grade, and whether its ULS compression law is the pasted one.
    const auto beamGrade = [this]
    {
        const int grade = Data().getSection(0).m_section.Components().at(0).MaterialGrade();
        const auto& concrete = Data().ConcreteMaterial(grade);
        return std::pair{Kavro::to_string(concrete.Name()),
                         concrete.ModelInfo(Kavro::Data::LOADSTATE_ULS).Compression() ==
                             Kavro::Data::MATMODEL_EXPLICIT};
    };
    ASSERT_EQ(beamGrade(), std::pair(std::string("C30/37"), false));

    clipboard->content = L"0 0\r\n-1 -20\r\n-3.5 -30\r\n";
    const Calls calls =
        Send(L"_pasteMatCurvePoints", Wide(R"({"materialType":"concrete","iGrade":)" +
                                           std::to_string(c30) +
                                           R"(,"loadState":"ULS","sign":"COMPRESSION"})"));
    // The expected text stops before the number in the new name, so the test does not depend on
    // which number is drawn.
    const std::string kept = Snackbar("info", "C30/37 is a standard grade of the design code: "
                                              "the curve is kept in the new grade C30/37 modified-");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [&](const std::string& call)
                            { return call.rfind(kept, 0) == 0; }),
              1);
    const auto pasted = beamGrade();
    EXPECT_TRUE(pasted.second);
    EXPECT_NE(pasted.first, "C30/37");
    EXPECT_FALSE(Task(0).m_result);
    const int grades = Data().NumGrade(Kavro::MAT_CONCRETE);

    // Saved and opened again, the project is the one the user worked with.
    const fs::path file = m_root / "pasted.pxs";
    // Saving and opening go through the file's own format, so the grade, its pasted curve and the
    // beam's use of it must all have been written. Opening replaces the project, and beamGrade and
    // Data() then read the new one.
    std::string reason;
    ASSERT_TRUE(Facade().Save(file, false, reason)) << reason;
    std::string error;
    ASSERT_TRUE(Facade().Open(file, error).opened) << error;
    EXPECT_EQ(beamGrade(), pasted);
    EXPECT_EQ(Data().NumGrade(Kavro::MAT_CONCRETE), grades);

    // A reinforcement grade that bar groups name by its label: refused, nothing changed.
    const int b500 = GradeIndex(Data(), L"B500B", Kavro::MAT_REINFORCEMENT);
    rapidjson::Document grouped = GroupedSection(Data(), b500);
    // Section 0 is replaced by one whose bar group refers to the grade by label. A user grade
    // holding the curve would not be what that label names, so the paste is refused and the user
    // is told how to proceed.
    Facade().setSection(0, grouped);
    const std::wstring text = Facade().fileString(true);
    // Tension is positive, in contrast to the negative compression points used for the concrete.
    clipboard->content = L"0 0\r\n2 400\r\n20 450\r\n";
    const Calls refused =
        Send(L"_pasteMatCurvePoints",
             Wide(R"({"materialType":"reinforcement","iGrade":)" + std::to_string(b500) +
                  R"(,"loadState":"ULS","sign":"TENSION"})"));
    EXPECT_EQ(refused,
              (Calls{Refused("_pasteMatCurvePoints",
                             "B500B is a standard grade of the design code, and bar groups of "
                             "section 1 name it by its label: its curve stays the code's. "
                             "Duplicate the grade, paste the curve on the copy and give the "
                             "groups the copy."),
                     kFinished}));
    EXPECT_EQ(Facade().fileString(true), text);
}

TEST_F(ModelEditTest, ATaskEditIsStoredWithoutAnErrorAndAPreloadComesFromAnEarlierTask)
{
    rapidjson::Document taskJson;
    taskJson.CopyFrom(Task(0).toJson(taskJson.GetAllocator(), false, false, 1),
                      taskJson.GetAllocator());
    // Adds a preload from case 1 of task `taskRef`, counted from 1. A negative `iTask` leaves out
    // the two indices, which gives the form for "_addTask"; otherwise they are added for
    // "_updateTask", with `iTask` counted from 0.
    const auto withPreload = [&](int taskRef, int iTask)
    {
        rapidjson::Document copy;
        copy.CopyFrom(taskJson, copy.GetAllocator());
        auto& a = copy.GetAllocator();
        rapidjson::Value preload(rapidjson::kObjectType);
        preload.AddMember("active", true, a);
        preload.AddMember("taskRef", taskRef, a);
        preload.AddMember("caseRef", 1, a);
        // An existing preload is removed first, because AddMember would add a second member of the
        // same name.
        if (copy.HasMember("preload"))
            copy.RemoveMember("preload");
        copy.AddMember("preload", preload, a);
        if (iTask >= 0)
        {
            copy.AddMember("iSec", 0, a);
            copy.AddMember("iTask", iTask, a);
        }
        return Kavro::Util::JSONUtility::GetJsonStringUtf8(copy);
    };
    // A task without results (as every task is after opening): the edit is stored, no error.
    Task(0).m_result.reset();
    rapidjson::Document notes;
    notes.CopyFrom(taskJson, notes.GetAllocator());
    notes.AddMember("iSec", 0, notes.GetAllocator());
    notes.AddMember("iTask", 0, notes.GetAllocator());
    notes.RemoveMember("userNotes");
    notes.AddMember("userNotes", "checked", notes.GetAllocator());
    Calls sent = Send(L"_updateTask", Wide(R"({"taskDefinition":)" +
                                            Kavro::Util::JSONUtility::GetJsonStringUtf8(notes) +
                                            "}"));
    // No call may be a notification: storing the notes must work without a result to go with them.
    for (const std::string& call : sent)
        EXPECT_NE(NameOf(call), "snackbar") << call;
    EXPECT_EQ(Task(0).m_user_notes, "checked");

    struct Case
    {
        const char* name;
        const wchar_t* message;
        std::string payload;
        const char* says;
    };
    // The section has one task, so a new one would be task 2: a reference to 2 names the task
    // itself, and 99 names nothing. Task 1 has no task before it, which rules out itself and any
    // other source.
    const Case cases[] = {
        {"a new task from task 99", L"_addTask",
         R"({"iSec":0,"taskDefinition":)" + withPreload(99, -1) + "}", "from task 99"},
        {"a new task from itself", L"_addTask",
         R"({"iSec":0,"taskDefinition":)" + withPreload(2, -1) + "}", "from task 2"},
        {"task 1 from itself", L"_updateTask",
         R"({"taskDefinition":)" + withPreload(1, 0) + "}", "the first task"},
        {"task 1 from the later task 2", L"_updateTask",
         R"({"taskDefinition":)" + withPreload(2, 0) + "}", "from task 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring text = Facade().fileString(true);
        const Calls calls = Send(c.message, Wide(c.payload));
        ASSERT_EQ(calls.size(), 2u) << calls.front();
        EXPECT_EQ(calls[0].rfind(Refused(Kavro::to_string(c.message), "Task "), 0), 0u)
            << calls[0];
        EXPECT_NE(calls[0].find(c.says), std::string::npos) << calls[0];
        EXPECT_EQ(Facade().fileString(true), text);
    }
    // From an earlier task: stored.
    Send(L"_addTask", Wide(R"({"iSec":0,"taskDefinition":)" + withPreload(1, -1) + "}"));
    ASSERT_EQ(Data().getSection(0).Tasks().size(), 2u);
    EXPECT_EQ(Task(1).m_preload.taskRef, 1);
}

TEST_F(ModelEditTest, EveryMessageIsAnsweredInTheUsersWords)
{
    // This is 2 to the power of 53, a whole number that a double holds exactly but that is far too
    // large for an int. It must be quoted as it was sent and not as a converted or shortened
    // value.
    const std::string huge = "9007199254740992";
    // The clipboard holds points that could be used, so a refused paste can only be due to the
    // index.
    clipboard->content = L"0 0\r\n-1 -20\r\n";

    struct Case
    {
        const wchar_t* message;
        std::string payload;
        /// The answer's start, before the finishing step.
        std::string answer;
    };
    const Case cases[] = {
        {L"_pasteMatCurvePoints",
         R"({"materialType":"concrete","iGrade":)" + huge + R"(,"loadState":"ULS","sign":"TENSION"})",
         Refused("_pasteMatCurvePoints", "The page's message has \"iGrade\" " + huge)},
        {L"_importMatCurvePoints",
         R"({"materialType":"concrete","iGrade":)" + huge + R"(,"loadState":"ULS","sign":"TENSION"})",
         Refused("_importMatCurvePoints", "The page's message has \"iGrade\" " + huge)},
        {L"_updateCreepCurves", R"({"curvesToUpdate":[],"creepCoefficient":-1})",
         Refused("_updateCreepCurves", "The page's message has a creep coefficient that is -1")},
        {L"_addTask", R"({"iSec":5,"taskDefinition":{}})",
         Refused("_addTask", "The page's message has \"iSec\" 5")},
        {L"_deleteSection", R"({"iSec":5})",
         Refused("_deleteSection", "The page's message has \"iSec\" 5")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.message) + " " + c.payload.substr(0, 80));
        const std::wstring text = Facade().fileString(true);
        const Calls calls = Send(c.message, Wide(c.payload));
        ASSERT_GE(calls.size(), 2u);
        // Only the start of the answer is compared, as the rest of the sentence depends on the
        // range that was allowed.
        EXPECT_EQ(calls[0].rfind(c.answer, 0), 0u) << calls[0];
        EXPECT_EQ(calls.back(), kFinished);
        EXPECT_EQ(Facade().fileString(true), text);
    }
    EXPECT_TRUE(dialogs->requests.empty());

    // A creep curve of a grade that does not exist: none, and a word why.
    const Calls creep = Send(L"_updateCreepCurves",
                             LR"({"curvesToUpdate":[{"definition":{"name":"C99/99"}}],)"
                             LR"("creepCoefficient":2})");
    // The last three calls are compared: an empty reply so that the page is answered, the reason
    // for it, and the finishing step.
    EXPECT_EQ(Calls(creep.end() - 3, creep.end()), (Calls{"setCreepCurve []",
                            Snackbar("error", "No concrete grade is named C99/99: there is no "
                                              "creep curve for it."),
                            kFinished}));

    // The material's name in capitals: the grade is edited.
    const int c30 = GradeIndex(Data(), L"C30/37", Kavro::MAT_CONCRETE);
    // A duplicate is edited because it is a user grade: the new strength is stored in it directly,
    // whereas a standard grade would pass the edit on to a new one with another index.
    Send(L"_addMaterial", LR"({"gradeName":"C30/37","isDuplicate":true})");
    const int copy = Data().NumGrade(Kavro::MAT_CONCRETE) - 1;
    ASSERT_NE(copy, c30);
    Send(L"_setGrade", Wide(R"({"material":"Concrete","iGrade":)" + std::to_string(copy) +
                            R"(,"definition":{"fc":40e6}})"));
    EXPECT_EQ(Data().ConcreteMaterial(copy).Fc(), 40e6);

    // Columns far past the table's end: the cells there are, on the clipboard.
    Load(SolvedEditBeam());
    // A fifth case without input is added, so that the range up to case 4 in the message exists
    // and only the column lies outside the table.
    Task(0).m_cases.emplace_back();
    const Calls copied = Send(
        L"_copyTaskData",
        LR"({"data":{"iSec":0,"iTask":0,"range":{"start":{"case":0,"col":0},)"
        LR"("end":{"case":4,"col":2147483647}},"options":{}}})");
    EXPECT_EQ(copied, (Calls{Snackbar("success", "Data copied to clipboard!"), kFinished}));
    ASSERT_TRUE(clipboard->content);
    // The size shows that the range was cut to the columns that exist. A cell for each of the two
    // thousand million columns asked for would be far beyond this limit.
    EXPECT_LT(clipboard->content->size(), 10000u);
}

} // namespace
} // namespace Pellix::Testing
