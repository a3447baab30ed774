/*
 * Checks how an analysis task is written to JSON, read back, refused, copied, moved and queried
 * about its cases. Two helpers carry much of the work: one turns a task into text, the other
 * builds a task filled with non-default values, so whole tasks can be compared as strings. Reading
 * goes through the constructor that takes a parsed document, and malformed input is expected to
 * surface as a runtime_error with an exact message. Ownership of the result is watched through the
 * use count of a shared pointer. The tests share no state, so they can run in any order.
 */
#include "model/AnalysisTask.h"

#include "ModelTestSupport.h"
#include "VmUtil/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace AnalysisTaskTestLocal
{
using namespace Kavro::Data::Pellix9;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;

namespace
{
using Kavro::ModelTest::Parse;

// Turns a task into JSON text for comparison. Note that the argument order differs from toJson:
// the component count comes second here and last there.
std::string Text(const AnalysisTask& task, std::uint64_t componentCount = 0,
                 bool withoutCases = false, bool withoutOutputOptions = false)
{
    // Exists for its allocator, which provides the memory of the JSON value. It has to outlive
    // that value, and does, because the text is complete before the function returns.
    rapidjson::Document document;
    return GetJsonStringUtf8(
        task.toJson(document.GetAllocator(), withoutCases, withoutOutputOptions, componentCount));
}

/// A task with every input member set away from its default.
AnalysisTask FullTask()
{
    // The round-trip, copy and move tests all start from this task. An input member left at its
    // default here could be lost by any of those operations without the text comparison noticing.
    AnalysisTask task;
    task.m_action = Kavro::Data::LOADACTION_DEFORMATION;
    task.m_state = Kavro::Data::LOADSTATE_ULS_SLS;
    // Each strain or curvature value has its own flag. The kyy direction is left unset on purpose
    // of contrast: the round trip checks that its flag stays false.
    task.m_constraint.exSet = true;
    task.m_constraint.ex = 0.0005;
    task.m_constraint.kzzSet = true;
    task.m_constraint.kzz = -0.01;
    // Keys are zero-based component indices, while the JSON ids count from 1. Index 2 is left out,
    // so the map has a gap that must survive the round trip.
    task.m_component_active_states = {{0, true}, {1, false}, {3, true}};
    // Turns the ULS outputs off and the SLS ones on; the next line then switches a single ULS
    // output back on, so that one group holds mixed values.
    task.m_output_options = OutputOptions(false, true);
    task.m_output_options.uls.neutralAxis = true;
    task.addCase(AnalysisCase(Vec3<double>(0.001, 0.0, 0.002)));
    // A case with no input sits between two real ones, so a reader that skipped it would shift the
    // third case away from index 2.
    task.addCase();
    task.addCase(AnalysisCase(Vec3<double>(-0.0035, 0.01, 0.0)));
    task.m_code_options.SetCrackEqn(Kavro::Data::Design::CrackEqn::EC2_7_9);
    task.m_code_options.SetCrackCalc(Kavro::Data::Design::CRACK_CALC_CODE);
    task.m_code_options.SetCnom(0.035);
    task.m_code_options.SetCoverFactor(2.5);
    task.m_code_options.SetMqMgRatio(0.7);
    task.m_creep_coefficients = {{0, 2.0}, {2, 1.5}};
    task.m_has_preload = true;
    task.m_preload.taskRef = 1;
    task.m_preload.caseRef = 2;
    task.m_preload.componentPrestrains[0].ulsPrestrain = Deformation(0.0002, 0.0, 0.0);
    task.m_load_term = Kavro::Data::LOADTERM_LONG_SHORT;
    // The two escaped bytes are one UTF-8 letter. The escape ends correctly because the following
    // t is no hexadecimal digit; a digit or a letter from a to f there would be taken into it.
    task.m_user_notes = "Pier 3 \xc3\xa9tage";
    task.m_preload_incl_curv = true;
    return task;
}

/// 8-4-4-4-12 lower-case hexadecimal digits, version digit 4, variant digit 8, 9, a or b.
bool IsVersionFourGuid(const std::string& guid)
{
    // Must come first: the fixed positions read below, up to index 23, exist only once the length
    // is known.
    if (guid.size() != 36)
        return false;
    for (std::size_t i = 0; i < guid.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = guid[i];
        // At the four dash positions anything but a dash fails; elsewhere anything but a digit or
        // a to f fails. An upper-case A is therefore refused.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    // Index 14 opens the third group and holds the version; index 19 opens the fourth and holds
    // the variant.
    return guid[14] == '4' && std::string("89ab").find(guid[19]) != std::string::npos;
}

/// Stands in for a solved result: the task only holds, shares and releases the pointer, so an
/// aliasing pointer to another object is enough to watch the sharing (never dereferenced).
std::shared_ptr<AnalysisResult> FakeResult(const std::shared_ptr<int>& owner)
{
    // The aliasing constructor shares the count of the owner but stores another pointer. Each task
    // holding the result thus adds one to owner.use_count(), and the stored pointer is non-null as
    // long as the owner points to something.
    return std::shared_ptr<AnalysisResult>(owner, reinterpret_cast<AnalysisResult*>(owner.get()));
}
} // namespace

TEST(AnalysisTask, DefaultTaskJson)
{
    const AnalysisTask task;
    // The expected text is compared character by character, so the member order and the number
    // format, such as 0.0, are part of what is pinned here.
    const std::string codeOptions =
        R"({"userDefinedPhiLower":0.0,"userDefinedPhiHigher":0.0,)"
        R"("userDefinedStrainLower":0.0,"userDefinedStrainHigher":0.0})";
    // Cases are requested, yet no "cases" member is expected, because the list is empty.
    // Constraint, preload, creep coefficients and notes are likewise left out at their defaults,
    // while the component array is written even when empty.
    EXPECT_EQ(Text(task, 0, false, true),
              R"({"action":"LOAD","state":"ULS","preloadInclCurv":false,"codeOptions":)" +
                  codeOptions + R"(,"loadTerm":"SHORT","componentActiveStates":[]})");

    // With no switches of its own, the task writes one active entry per component counted: 3 gives
    // the ids 1, 2 and 3.
    const auto withCount = Parse(Text(task, 3));
    ASSERT_TRUE(withCount.HasMember("outputOptions"));
    const auto& states = withCount["componentActiveStates"];
    ASSERT_EQ(states.Size(), 3u);
    for (rapidjson::SizeType i = 0; i < 3; ++i)
    {
        EXPECT_EQ(states[i]["componentID"].GetInt(), static_cast<int>(i) + 1);
        EXPECT_TRUE(states[i]["activeState"].GetBool());
    }
}

TEST(AnalysisTask, OwnSwitchesWinOverTheComponentCount)
{
    AnalysisTask task;
    // Index 1 appears as id 2. The closing bracket in the expected text shows that it is the sole
    // entry: the count of 5 adds no entries for the other components.
    task.m_component_active_states = {{1, false}};
    EXPECT_THAT(
        Text(task, 5),
        ::testing::HasSubstr(R"("componentActiveStates":[{"componentID":2,"activeState":false}])"));
}

TEST(AnalysisTask, EveryOptionRoundTrips)
{
    const AnalysisTask task = FullTask();
    const std::string text = Text(task, 4);
    const AnalysisTask back(Parse(text));
    // Equal texts alone would not reveal a member that is never written at all, so the fields read
    // back are also checked one by one below.
    EXPECT_EQ(Text(back, 4), text);

    EXPECT_EQ(back.m_action, Kavro::Data::LOADACTION_DEFORMATION);
    EXPECT_EQ(back.m_state, Kavro::Data::LOADSTATE_ULS_SLS);
    EXPECT_TRUE(back.m_constraint.exSet);
    EXPECT_FALSE(back.m_constraint.kyySet);
    // Compared exactly, without a tolerance: the text has to carry enough digits to restore the
    // same double.
    EXPECT_EQ(back.m_constraint.kzz, -0.01);
    // The gap at index 2 is still there although the text was written with a count of 4, since the
    // task's own switches take precedence.
    EXPECT_EQ(back.m_component_active_states, task.m_component_active_states);
    EXPECT_TRUE(back.m_output_options.uls.neutralAxis);
    EXPECT_FALSE(back.m_output_options.uls.loads);
    EXPECT_TRUE(back.m_output_options.sls.rebar);
    ASSERT_EQ(back.m_cases.size(), 3u);
    EXPECT_EQ(back.m_cases[2].m_input, Vec3<double>(-0.0035, 0.01, 0.0));
    EXPECT_EQ(back.m_code_options.CrackEqn(), Kavro::Data::Design::CrackEqn::EC2_7_9);
    EXPECT_EQ(back.m_code_options.Cnom(), 0.035);
    EXPECT_EQ(back.m_creep_coefficients, task.m_creep_coefficients);
    EXPECT_TRUE(back.m_has_preload);
    EXPECT_EQ(back.m_preload.taskRef, 1);
    EXPECT_EQ(back.m_preload.caseRef, 2);
    EXPECT_EQ(back.m_load_term, Kavro::Data::LOADTERM_LONG_SHORT);
    EXPECT_EQ(back.m_user_notes, task.m_user_notes);
    EXPECT_TRUE(back.m_preload_incl_curv);
    // The identity does not travel through the JSON: a task that is read gets a GUID of its own.
    EXPECT_NE(back.GUID(), task.GUID());

    const auto reduced = Parse(Text(task, 4, true, true));
    EXPECT_FALSE(reduced.HasMember("cases"));
    EXPECT_FALSE(reduced.HasMember("outputOptions"));
}

TEST(AnalysisTask, MissingReferencesLeaveTheDefaults)
{
    // Comparing the complete text shows that input of this kind changes no written member, not
    // just the preload flag.
    const std::string defaultText = Text(AnalysisTask());
    // These inputs are accepted silently rather than refused. A preload counts as absent when a
    // reference is missing or negative, so -3 with 1 gives none; a reference of 0 is treated
    // differently, as PreloadNeedsReferencesFromOne shows.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"not an object", R"([1, 2, 3])"},
        {"preload without references", R"({"preload": {"caseRef": 2}})"},
        {"preload references unset", R"({"preload": {"taskRef": -1, "caseRef": -1}})"},
        {"preload reference negative", R"({"preload": {"taskRef": -3, "caseRef": 1}})"},
    };
    for (const auto& [name, json] : cases)
    {
        SCOPED_TRACE(name);
        const AnalysisTask task(Parse(json));
        EXPECT_EQ(Text(task), defaultText);
        EXPECT_FALSE(task.m_has_preload);
    }
}

TEST(AnalysisTask, MembersOfAnotherFormOrUnknownTextsAreRefusedByName)
{
    // Each pair holds the input and the complete message. Texts must match exactly, including case
    // and spacing, a null is refused rather than read as missing, and 1.0 does not pass as a whole
    // number. Array positions in a path count from 0, as in componentActiveStates[0], whereas
    // cases are numbered from 1, so the second one is reported as "Case 2".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"action": "deformation"})",
         R"("action" is none of the texts it may take: "LOAD" or "DEFORMATION")"},
        {R"({"action": "Deformation"})",
         R"("action" is none of the texts it may take: "LOAD" or "DEFORMATION")"},
        {R"({"action": 0})", R"("action" is a number, not a string)"},
        {R"({"state": 2})", R"("state" is a number, not a string)"},
        {R"({"state": "ULS  + SLS"})",
         R"("state" is none of the texts it may take: "ULS", "SLS" or "ULS + SLS")"},
        {R"({"state": "ALL"})",
         R"("state" is none of the texts it may take: "ULS", "SLS" or "ULS + SLS")"},
        {R"({"preload": [1, 2]})", R"("preload" is an array, not an object)"},
        {R"({"preload": {"taskRef": "1", "caseRef": 1}})",
         R"("preload.taskRef" is a string, not a whole number)"},
        {R"({"preload": {"taskRef": 1.0, "caseRef": 1}})",
         R"("preload.taskRef" is not a whole number from -2147483648 to 2147483647 written )"
         R"(without a fraction or exponent)"},
        {R"({"preload": {"taskRef": null, "caseRef": 1}})",
         R"("preload.taskRef" is null, not a whole number)"},
        {R"({"preload": {"taskRef": 1, "caseRef": 1, "componentPrestrains": [{"componentID": 1,
            "ulsPrestrain": {"ex": "0.001"}}]}})",
         R"("preload.componentPrestrains[0].ulsPrestrain.ex" is a string, not a number)"},
        {R"({"preloadInclCurv": 1})", R"("preloadInclCurv" is a number, not true or false)"},
        {R"({"constraint": 0.001})", R"("constraint" is a number, not an object)"},
        {R"({"constraint": {"ex": "0.1"}})", R"("constraint.ex" is a string, not a number)"},
        {R"({"constraint": {"kyy": null}})", R"("constraint.kyy" is null, not a number)"},
        {R"({"outputOptions": true})", R"("outputOptions" is a boolean, not an object)"},
        {R"({"outputOptions": {"uls": {"loads": 1}}})",
         R"("outputOptions.uls.loads" is a number, not true or false)"},
        {R"({"codeOptions": "EC2"})", R"("codeOptions" is a string, not an object)"},
        {R"({"codeOptions": {"Cnom": "30"}})", R"("codeOptions.Cnom" is a string, not a number)"},
        {R"({"codeOptions": {"crackEqn": "nonsense"}})",
         R"("codeOptions.crackEqn" is none of the texts it may take: "24", "Equation 24", )"
         R"("BS5400_24", "26", "Equation 26", "BS5400_26", "7.9", "Equation 7.9", "EC2_7_9", )"
         R"("7.18", "Equation 7.18", "EC2_7_18" or "UNSET")"},
        {R"({"codeOptions": {"crackCalc": ""}})",
         R"("codeOptions.crackCalc" is none of the texts it may take: "LOCAL" or "CODE")"},
        {R"({"loadTerm": "long"})",
         R"("loadTerm" is none of the texts it may take: "SHORT", "LONG", "INTER" or )"
         R"("LONG_SHORT")"},
        {R"({"loadTerm": "PERMANENT"})",
         R"("loadTerm" is none of the texts it may take: "SHORT", "LONG", "INTER" or )"
         R"("LONG_SHORT")"},
        {R"({"loadTerm": 2})", R"("loadTerm" is a number, not a string)"},
        {R"({"userNotes": 5})", R"("userNotes" is a number, not a string)"},
        {R"({"componentActiveStates": {"activeState": false}})",
         R"("componentActiveStates" is an object, not an array)"},
        {R"({"componentActiveStates": [{"activeState": 0}]})",
         R"("componentActiveStates[0].activeState" is a number, not true or false)"},
        {R"({"componentActiveStates": [{"componentID": 0, "activeState": false}]})",
         R"("componentActiveStates[0].componentID" is below 1: components count from 1)"},
        {R"({"creepCoefficients": [{"componentID": -1, "creepCoefficient": 2.0}]})",
         R"("creepCoefficients[0].componentID" is below 1: components count from 1)"},
        {R"({"creepCoefficients": [{"creepCoefficient": "2"}]})",
         R"("creepCoefficients[0].creepCoefficient" is a string, not a number)"},
        {R"({"cases": {"load": {"fx": 1}}})", R"("cases" is an object, not an array)"},
        {R"({"cases": [{"load": {"fx": -100000, "myy": "-50000"}}]})",
         R"(Case 1: "load.myy" is a string, not a number)"},
        {R"({"cases": [{"load": {"fx": 1}}, 7]})", "Case 2: the case is a number, not an object"},
        {R"({"action": "DEFORMATION", "cases": [{"load": {"fx": 1}}]})",
         R"(Case 1: "load" is given in a deformation task's case)"},
    };
    for (const auto& [json, message] : cases)
    {
        SCOPED_TRACE(json);
        try
        {
            const AnalysisTask task(Parse(json));
            // Reached only when the constructor did not throw, which means the faulty input was
            // accepted.
            ADD_FAILURE() << "read without a word";
        }
        catch (const std::runtime_error& error)
        {
            // The whole message is compared, so a change to its wording or to the list of
            // permitted texts has to be made in the table too.
            EXPECT_STREQ(error.what(), message);
        }
    }
}

TEST(AnalysisTask, PreloadNeedsReferencesFromOne)
{
    const AnalysisTask preloaded(Parse(R"({"preload": {"taskRef": 1, "caseRef": 3,
        "componentPrestrains": [{"componentID": 1, "ulsPrestrain": {"ex": 0.001}}]}})"));
    EXPECT_TRUE(preloaded.m_has_preload);
    EXPECT_EQ(preloaded.m_preload.caseRef, 3);
    EXPECT_EQ(preloaded.m_preload.componentPrestrains.size(), 1u);

    // A reference of 0 names nothing, but the file asks for a preload: it is kept for the checks
    // before solving to refuse, and written back as read.
    for (const auto& [taskRef, caseRef] : {std::pair{0, 0}, {0, 1}, {1, 0}})
    {
        SCOPED_TRACE(std::to_string(taskRef) + "/" + std::to_string(caseRef));
        const std::string json = R"({"preload": {"taskRef": )" + std::to_string(taskRef) +
                                 R"(, "caseRef": )" + std::to_string(caseRef) + "}}";
        const AnalysisTask zero(Parse(json.c_str()));
        EXPECT_TRUE(zero.m_has_preload);
        EXPECT_EQ(zero.m_preload.taskRef, taskRef);
        EXPECT_EQ(zero.m_preload.caseRef, caseRef);
        const auto written = Parse(Text(zero));
        ASSERT_TRUE(written.HasMember("preload"));
        // With a 0 among the references the preload is written as inactive, but the object itself
        // stays in the file.
        EXPECT_FALSE(written["preload"]["active"].GetBool());
        // Reading it back shows that "active": false does not discard the preload; the references
        // decide whether there is one.
        const AnalysisTask back(written);
        EXPECT_TRUE(back.m_has_preload);
        EXPECT_EQ(Text(back), Text(zero));
    }
    const AnalysisTask unset(Parse(R"({"preload": {"taskRef": -1, "caseRef": -1}})"));
    EXPECT_FALSE(unset.m_has_preload);
}

TEST(AnalysisTask, ComponentArraysUseIdsOrARunningCounter)
{
    // Entries without an id take the next number of a counter that entries with an id do not
    // advance. The first switch becomes id 1, the second names 5, and the third becomes id 2,
    // giving the keys 0, 4 and 1. For creep, id 2 appears twice and the later 3.5 replaces 1, and
    // id 3 has no coefficient and so leaves no entry.
    const AnalysisTask task(Parse(R"({
        "componentActiveStates": [{"activeState": false}, {"componentID": 5, "activeState": true},
                                  {"activeState": true}],
        "creepCoefficients": [{"creepCoefficient": 1.5},
                              {"componentID": 2, "creepCoefficient": 1},
                              {"componentID": 2, "creepCoefficient": 3.5},
                              {"componentID": 3}]})"));
    EXPECT_EQ(task.m_component_active_states,
              (std::map<int, bool>{{0, false}, {1, true}, {4, true}}));
    EXPECT_EQ(task.m_creep_coefficients, (std::map<int, double>{{0, 1.5}, {1, 3.5}}));
    EXPECT_TRUE(task.IsAnyComponentDisabled());
    EXPECT_FALSE(task.IncludesComponent(0));
    // A component without a switch counts as included, so disabling one takes an explicit false.
    EXPECT_TRUE(task.IncludesComponent(9));
    EXPECT_EQ(task.CreepCoefficient(1), 3.5);
    // A component without an entry reports a coefficient of 0.0 instead of failing.
    EXPECT_EQ(task.CreepCoefficient(9), 0.0);
}

TEST(AnalysisTask, CasesKeepTheirArrayPositions)
{
    // Cases without a load, or with an empty one, are read as zero input rather than skipped.
    // Other data refers to cases by index, so the load of 10 has to stay at index 1.
    const AnalysisTask task(
        Parse(R"({"cases": [{}, {"load": {"fx": 10}}, {"load": {}}]})"));
    ASSERT_EQ(task.m_cases.size(), 3u);
    EXPECT_EQ(task.m_cases[0].m_input, Vec3<double>(0.0, 0.0, 0.0));
    EXPECT_EQ(task.m_cases[1].m_input, Vec3<double>(10.0, 0.0, 0.0));
    EXPECT_EQ(task.m_cases[2].m_input, Vec3<double>(0.0, 0.0, 0.0));
}

TEST(AnalysisTask, FilterValidCases)
{
    // The inputs sit around the validity limit of 1e-10. In case 3 every component is below it but
    // the length, 6e-11 times the root of 3, is above it, which tells a length test from a test of
    // single components.
    AnalysisTask task;
    task.addCase();                                                // 0: zero
    task.addCase(AnalysisCase(Vec3<double>(5.0, 0.0, 0.0)));       // 1
    task.addCase(AnalysisCase(Vec3<double>(0.0, 0.0, 1e-10)));     // 2: length exactly 1e-10
    task.addCase(AnalysisCase(Vec3<double>(6e-11, 6e-11, 6e-11))); // 3: length ≈ 1.04e-10
    task.addCase(AnalysisCase(Vec3<double>(5e-11, 5e-11, 5e-11))); // 4: length ≈ 0.87e-10

    struct Case
    {
        const char* name;
        std::vector<int> given;
        std::vector<int> valid;
        std::vector<int> invalid;
    };
    // Index 7 lies beyond the last case, 4, and ends up in neither list. The limit itself is
    // valid, as index 2 shows, and repeated indices are returned as often as they were given.
    const std::vector<Case> cases = {
        {"order kept, beyond dropped", {2, 0, 7, 1}, {2, 1}, {0}},
        {"threshold", {4, 3, 2}, {3, 2}, {4}},
        {"repeats kept", {1, 1, 0, 0}, {1, 1}, {0, 0}},
        {"empty", {}, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [valid, invalid] = task.FilterValidCases(c.given);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(invalid, c.invalid);
    }
    // A negative index throws, unlike one that is too large, even when a usable index precedes it.
    EXPECT_THROW(task.FilterValidCases({1, -1}), std::out_of_range);
    // Cases 1, 2 and 3 count as valid; the index list in the next check covers the invalid ones as
    // well.
    EXPECT_EQ(task.ValidCasesCount(), 3);
    EXPECT_EQ(task.GetTaskCasesIndices(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(AnalysisTask, GuidsAreVersionFourAndUnique)
{
    // Both tasks come from the same document, so a difference between their GUIDs cannot stem from
    // the input.
    const auto json = Parse(R"({"action": "LOAD"})");
    const AnalysisTask first(json);
    const AnalysisTask second(json);
    EXPECT_TRUE(IsVersionFourGuid(first.GUID())) << first.GUID();
    EXPECT_NE(first.GUID(), second.GUID());

    // The copy starts with the same GUID, so the inequality below can only come from the refresh.
    AnalysisTask refreshed = first;
    refreshed.RefreshGUID();
    EXPECT_NE(refreshed.GUID(), first.GUID());

    // Drawn from several threads at once (tasks are made on the UI thread and on workers).
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    // The outer vector gets its full size before any thread starts, and each thread appends to its
    // own element, so the lists need no lock. The thread number is captured by value because the
    // loop variable keeps changing.
    std::vector<std::vector<std::string>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&drawn, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    drawn[static_cast<std::size_t>(t)].push_back(AnalysisTask::CreateGUID());
            });
    // The lists may be read only after every thread has finished; destroying a thread that is
    // still joinable would also end the program.
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> unique;
    for (const auto& list : drawn)
    {
        for (const auto& guid : list)
        {
            EXPECT_TRUE(IsVersionFourGuid(guid)) << guid;
            unique.insert(guid);
        }
    }
    // A set drops duplicates, so one repeated GUID among the 8 times 200 drawn would leave fewer
    // than 1600.
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(AnalysisTask, CopySharesTheResultAndKeepsIdentity)
{
    const auto owner = std::make_shared<int>(0);
    AnalysisTask task = FullTask();
    task.m_result = FakeResult(owner);
    // The cache, the analysed list and the moment slices are filled too, since the JSON text
    // compared below is no direct check on them.
    task.m_uls_cache.emplace(0, ULSResultCache(Deformation(0.001, 0.0, 0.0), 0.5));
    task.AddToAnalysedCasesList(0);
    task.m_moment_slices[45] = {0};

    const AnalysisTask copy = task;
    EXPECT_EQ(copy.GUID(), task.GUID());
    EXPECT_EQ(copy.m_result.get(), task.m_result.get());
    EXPECT_EQ(owner.use_count(), 3) << "one owner, the task and its copy";
    EXPECT_EQ(Text(copy, 4), Text(task, 4));
    EXPECT_TRUE(copy.IsCaseAnalysed(0));
    EXPECT_EQ(copy.m_uls_cache.size(), 1u);
    EXPECT_EQ(copy.m_moment_slices, task.m_moment_slices);

    AnalysisTask assigned;
    assigned = task;
    EXPECT_EQ(assigned.GUID(), task.GUID());
    // Owner, task, copy and the assigned task: assignment shares the result just as copy
    // construction does.
    EXPECT_EQ(owner.use_count(), 4);
    // Self-assignment must leave the task intact. An operator that cleared its own members before
    // copying would lose the GUID and the analysed case checked next.
    assigned = static_cast<const AnalysisTask&>(assigned);
    EXPECT_EQ(assigned.GUID(), task.GUID());
    EXPECT_EQ(assigned.AnalysedCasesCount(), 1);

    // Replacing the result of one copy leaves the others on the old one.
    assigned.m_result.reset();
    // Resetting releases one share, taking the count from 4 back to 3, and does not touch the
    // object that the others point to.
    EXPECT_EQ(copy.m_result.get(), task.m_result.get());
    EXPECT_EQ(owner.use_count(), 3);
}

TEST(AnalysisTask, MoveLeavesTheSourceEmpty)
{
    const auto owner = std::make_shared<int>(0);
    AnalysisTask source = FullTask();
    source.m_result = FakeResult(owner);
    source.AddToAnalysedCasesList(2);
    // GUID and text are recorded before the move, because the source no longer has them
    // afterwards.
    const std::string guid = source.GUID();
    const std::string text = Text(source, 4);

    AnalysisTask moved(std::move(source));
    EXPECT_EQ(moved.GUID(), guid);
    EXPECT_EQ(Text(moved, 4), text);
    EXPECT_TRUE(moved.IsCaseAnalysed(2));
    // A moved-from task has an empty GUID, not a fresh one, so it cannot be mistaken for the task
    // that took over its identity.
    EXPECT_TRUE(source.GUID().empty()); // NOLINT: the move leaves an empty task
    EXPECT_EQ(source.m_result, nullptr);
    EXPECT_TRUE(source.m_cases.empty());
    EXPECT_EQ(source.AnalysedCasesCount(), 0);

    AnalysisTask target;
    // The target's own GUID is replaced by the moved one.
    target = std::move(moved);
    EXPECT_EQ(target.GUID(), guid);
    // The owner and the target remain. A higher count would mean that one of the two moves had
    // copied the result and left a share behind.
    EXPECT_EQ(owner.use_count(), 2);
    EXPECT_TRUE(moved.GUID().empty()); // NOLINT
    EXPECT_EQ(moved.m_result, nullptr);
}

TEST(AnalysisTask, AnalysedCasesList)
{
    AnalysisTask task;
    task.AddToAnalysedCasesList(3);
    task.AddToAnalysedCasesList(1);
    // Adding 3 again has no effect, so the count is 2 and one removal is enough to take the case
    // out.
    task.AddToAnalysedCasesList(3);
    EXPECT_EQ(task.AnalysedCasesCount(), 2);
    task.RemoveFromAnalysedCasesList(3);
    // Removing a case that was never added is allowed and changes nothing.
    task.RemoveFromAnalysedCasesList(8);
    EXPECT_FALSE(task.IsCaseAnalysed(3));
    EXPECT_TRUE(task.IsCaseAnalysed(1));
    task.ClearAnalysedCasesList();
    EXPECT_EQ(task.AnalysedCasesCount(), 0);
}

TEST(AnalysisTask, LimitStates)
{
    struct Case
    {
        Kavro::LoadState state;
        bool uls;
        bool sls;
    };
    for (const auto& c : std::vector<Case>{{Kavro::Data::LOADSTATE_ULS, true, false},
                                           {Kavro::Data::LOADSTATE_SLS, false, true},
                                           {Kavro::Data::LOADSTATE_ULS_SLS, true, true}})
    {
        SCOPED_TRACE(c.state);
        AnalysisTask task;
        task.m_state = c.state;
        EXPECT_EQ(task.ComputesULS(), c.uls);
        EXPECT_EQ(task.ComputesSLS(), c.sls);
        // Each state also passes through its JSON text, so the written form has to be one that the
        // reader accepts.
        EXPECT_EQ(AnalysisTask(Parse(Text(task))).m_state, c.state);
    }
}

} // namespace AnalysisTaskTestLocal
