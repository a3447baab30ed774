/*
 * Checks how the analysis modules of a legacy project file are read and written. Most tests build
 * file bytes with FixtureWriter, let ModuleRun find a module by its key and call the matching
 * CPxFile method, then look at the CPellixData it filled; others write a model and read it back.
 * The module methods return 0 for success, 2 for a module version that is too new and 3 for a
 * failure, while saving or opening a whole file returns 1 for success. The last tests save a
 * complete model, reopen it and then damage its bytes.
 */
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"
#include "legacy/ModuleRun.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::LegacyData;
using namespace Kavro::LegacyData::Pellix;
using Kavro::Data::Key;
using Kavro::Data::FileIO::CDataFile;
using Kavro::Data::FileIO::CMemoryStream;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::MemoryWrite;
using Kavro::LegacyTest::ModuleKeys;
using Kavro::LegacyTest::ModuleRun;
using Kavro::LegacyTest::OldCaseSpec;

std::vector<std::uint8_t> Bytes(FixtureWriter& w)
{
    return w.Bytes();
}

/// Writes through `op` into a fresh record file of `type` and returns the bytes.
std::vector<std::uint8_t> Written(CPellixData& data, const std::function<int(CPxFile&)>& op,
                                  int type = 0, int* result = nullptr)
{
    MemoryWrite out(type);
    // The data and the file must both be set before the operation runs. The data is passed by
    // address, so the caller's model has to live as long as px is used.
    CPxFile px;
    px.SetData(&data);
    px.SetFile(out.file);
    const int r = op(px);
    // Callers that only want the bytes leave the pointer null.
    if (result != nullptr)
        *result = r;
    return out.Bytes();
}

// These wrappers give the module methods one common signature, so that ModuleRun and the test
// tables can call any of them. The number is the count of objects in the module.
const auto kSLS = [](CPxFile& px, int n) { return px.AnalCasesSLS(n); };
const auto kULS = [](CPxFile& px, int n) { return px.AnalCasesULS(n); };
const auto kCases = [](CPxFile& px, int n) { return px.AnalCases(n); };
const auto kTasks = [](CPxFile& px, int n) { return px.AnalTasks(n); };

// A case whose term code 1 reads as short-term. It has three creep values and LongCase has one, so
// a reader that assumes a fixed number of them would lose its place in the second case.
OldCaseSpec ShortCase()
{
    OldCaseSpec spec;
    spec.name = L"Quasi-permanent";
    spec.prestress = 0.9f;
    spec.mqmg = 0.75f;
    spec.crackEqn = 1;
    // These values are exact in binary, so they can be compared with EXPECT_EQ after the change
    // from float to double. A factor such as 0.9f needs EXPECT_FLOAT_EQ.
    spec.creep = {1.5f, 2.0f, 2.5f};
    spec.cnom = 0.035f;
    spec.term = 1;
    spec.description = L"1.0 L1 + 0.3 L2";
    return spec;
}

// Its term code 2 reads as long-term, so the rule that zeroes the creep of short-term cases must
// leave its 1.75 alone.
OldCaseSpec LongCase()
{
    OldCaseSpec spec;
    spec.name = L"Frequent";
    spec.prestress = 1.1f;
    spec.mqmg = 0.5f;
    spec.crackEqn = 0;
    spec.creep = {1.75f};
    spec.cnom = 0.04f;
    spec.term = 2;
    spec.description = L"L3";
    return spec;
}

TEST(AnalysisModulesTest, OldServiceabilityCasesFollowTheHighestCaseAndMakeOneTask)
{
    const struct
    {
        int version;
        bool zeroShortCreep; // versions up to 6 zero the creep of short-term cases
        bool hasTerm;        // versions before 3 store no term: the case is long-term
        bool hasCover;       // versions before 2 store no cover
    } rows[] = {{13, false, true, true}, {7, false, true, true}, {6, true, true, true},
                {5, true, true, true},   {3, true, true, true},  {2, true, false, true},
                {1, true, false, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        FixtureWriter w;
        w.Header();
        LegacyTest::OldServiceCasesModule(w, row.version, {ShortCase(), LongCase()});

        CPellixData data;
        // The new cases must be numbered after the highest one present, which is 4, and so become
        // 5 and 6. In the same way the task after number 2 becomes 3.
        data.SetAnalCase(4, CAnalCase(L"Existing", Data::LOADSTATE_ULS, Data::LOADTERM_SHORT));
        data.AnalTasks()[2] = CAnalTask(1, SOLN_ULS);
        // The task made from the cases takes the current section of the state, so a value other
        // than 1 is set here.
        data.State().SetSection(2);
        ModuleRun run(Bytes(w), data);
        ASSERT_EQ(run.Read(400415, kSLS), 0);

        ASSERT_EQ(data.AnalCaseMap().size(), 3u);
        const CAnalCase& first = data.AnalCaseMap().at(5);
        const CAnalCase& second = data.AnalCaseMap().at(6);
        EXPECT_EQ(first.Name(), L"Quasi-permanent");
        EXPECT_EQ(second.Name(), L"Frequent");
        EXPECT_EQ(first.State(), Data::LOADSTATE_SLS);
        EXPECT_EQ(second.State(), Data::LOADSTATE_SLS);
        EXPECT_FLOAT_EQ(first.PrestressFactor(), 0.9f);
        EXPECT_FLOAT_EQ(first.MqMgRatio(), 0.75f);
        EXPECT_EQ(first.CrackEqn(), Design::CRACKEQ_1);
        EXPECT_EQ(first.LoadDesc().Description(), L"1.0 L1 + 0.3 L2");
        EXPECT_EQ(second.LoadDesc().Description(), L"L3");
        // A version without a stored cover gives 0, not a default cover.
        EXPECT_FLOAT_EQ(first.CNom(), row.hasCover ? 0.035f : 0.0f);
        EXPECT_EQ(first.Term(), row.hasTerm ? Data::LOADTERM_SHORT : Data::LOADTERM_LONG);
        EXPECT_EQ(second.Term(), Data::LOADTERM_LONG);
        ASSERT_EQ(first.NumCreepCoef(), 3);
        // Creep is zeroed only when the stored term says short. Version 5 turns 1.5 into 0, but
        // version 1 is also below 7 and keeps 1.5, because without a term the case counts as
        // long-term.
        const bool zeroed = row.zeroShortCreep && row.hasTerm;
        EXPECT_EQ(first.CreepCoef(0), zeroed ? 0.0 : 1.5);
        EXPECT_EQ(first.CreepCoef(2), zeroed ? 0.0 : 2.5);
        ASSERT_EQ(second.NumCreepCoef(), 1);
        EXPECT_EQ(second.CreepCoef(0), 1.75);

        ASSERT_EQ(data.AnalTasks().size(), 2u);
        const CAnalTask& task = data.AnalTasks().at(3);
        EXPECT_EQ(task.Name(), L"SLS Analysis");
        // The name has to reach the three chart specs as well as the task.
        EXPECT_EQ(task.SpecNM().Name(), L"SLS Analysis");
        EXPECT_EQ(task.SpecMyyMzz().Name(), L"SLS Analysis");
        EXPECT_EQ(task.SpecMKappa().Name(), L"SLS Analysis");
        EXPECT_EQ(task.Section(), 2);
        EXPECT_EQ(task.SpecNM().Section(), 2);
        EXPECT_EQ(task.Solution(), SOLN_SLS);
        EXPECT_EQ(task.AnalCase(), (std::vector<int>{5, 6}));
        // The new task also becomes the current one.
        EXPECT_EQ(data.State().Task(), 3);
    }
}

TEST(AnalysisModulesTest, OldStrengthCasesMakeAStrengthTask)
{
    for (const int version : {1, 2})
    {
        SCOPED_TRACE(version);
        FixtureWriter w;
        w.Header();
        LegacyTest::OldStrengthCasesModule(w, version, {ShortCase(), LongCase()});

        // With an empty model the numbering of both cases and tasks starts at 1.
        CPellixData data;
        ModuleRun run(Bytes(w), data);
        ASSERT_EQ(run.Read(400416, kULS), 0);
        ASSERT_EQ(data.AnalCaseMap().size(), 2u);
        const CAnalCase& first = data.AnalCaseMap().at(1);
        EXPECT_EQ(first.Name(), L"Quasi-permanent");
        EXPECT_EQ(first.State(), Data::LOADSTATE_ULS);
        EXPECT_FLOAT_EQ(first.PrestressFactor(), 0.9f);
        EXPECT_EQ(first.LoadDesc().Description(), L"1.0 L1 + 0.3 L2");
        EXPECT_EQ(data.AnalCaseMap().at(2).LoadDesc().Description(), L"L3");
        ASSERT_EQ(data.AnalTasks().size(), 1u);
        const CAnalTask& task = data.AnalTasks().at(1);
        EXPECT_EQ(task.Name(), L"ULS Analysis");
        EXPECT_EQ(task.Solution(), SOLN_ULS);
        EXPECT_EQ(task.AnalCase(), (std::vector<int>{1, 2}));
        EXPECT_EQ(data.State().Task(), 1);
    }
}

// A module that announces no objects is read successfully, but it must not make an empty task or
// change which task is current.
TEST(AnalysisModulesTest, OldCaseModuleWithoutObjectsAddsNoTask)
{
    for (const Key key : {400415, 400416})
    {
        SCOPED_TRACE(key);
        FixtureWriter w;
        w.Header();
        // The arguments after the key are the object count and the module version.
        w.Module(key, 0, 2);
        CPellixData data;
        data.State().SetTask(7);
        ModuleRun run(Bytes(w), data);
        // Both wrappers capture nothing, so the conditional can turn them into one function
        // pointer type. A capture in either would stop this from compiling.
        ASSERT_EQ(run.Read(key, key == 400415 ? kSLS : kULS), 0);
        EXPECT_TRUE(data.AnalTasks().empty());
        EXPECT_EQ(data.State().Task(), 7);
    }
}

// Objects in these modules must be numbered 1, 2 and so on without a gap. The second one here says
// 5 where 2 is due.
TEST(AnalysisModulesTest, OldCaseOutOfOrderKeepsEarlierCasesAndMakesNoTask)
{
    for (const Key key : {400415, 400416})
    {
        SCOPED_TRACE(key);
        FixtureWriter w;
        w.Header();
        w.Module(key, 2, 1);
        w.Int(1).String(L"First");
        // The two modules hold different fields in version 1, so each key needs its own record.
        // Neither has a cover or a term.
        if (key == 400415)
            w.Float(1.0f).Float(1.0f).Int(0).Int(0).String(L"").String(L"L1");
        else
            w.Float(1.0f).String(L"L1");
        w.End();
        w.Int(5).String(L"Second").End();
        CPellixData data;
        ModuleRun run(Bytes(w), data);
        // The failure comes after the first case was stored, so that case remains. The task is
        // made once the whole list has been read, which is why none appears and the current task
        // stays 0.
        EXPECT_EQ(run.Read(key, key == 400415 ? kSLS : kULS), 3);
        ASSERT_EQ(data.AnalCaseMap().size(), 1u);
        EXPECT_EQ(data.AnalCaseMap().at(1).Name(), L"First");
        EXPECT_TRUE(data.AnalTasks().empty());
        EXPECT_EQ(data.State().Task(), 0);
    }
}

// Reading into a model that already has cases replaces them one number at a time, so a failure
// halfway leaves a mixture. This test fixes what that mixture is.
TEST(AnalysisModulesTest, FailingCaseLeavesEarlierCasesAndDeletesTheCaseOfItsNumber)
{
    FixtureWriter w;
    w.Header();
    w.Module(400432, 2, 13);
    w.Int(1);
    LegacyTest::CaseRecord(w, LongCase(), L"SLS");
    w.End();
    w.Int(3);
    w.Record(14, 400432).String(L"From a newer program").End(); // a record version this reads not
    w.End();

    CPellixData data;
    // The file also has a case 3, but it cannot be read: the stored case is removed and not kept
    // as if it were the one from the file. Case 8 does not occur in the file and stays, so cases 1
    // and 8 remain.
    data.SetAnalCase(3, CAnalCase(L"Stored before", Data::LOADSTATE_ULS, Data::LOADTERM_SHORT));
    data.SetAnalCase(8, CAnalCase(L"Untouched", Data::LOADSTATE_ULS, Data::LOADTERM_SHORT));
    ModuleRun run(Bytes(w), data);
    EXPECT_EQ(run.Read(400432, kCases), 3);
    ASSERT_EQ(data.AnalCaseMap().size(), 2u);
    EXPECT_EQ(data.AnalCaseMap().at(1).Name(), L"Frequent");
    EXPECT_EQ(data.AnalCaseMap().at(8).Name(), L"Untouched");
}

/// A model with cases and tasks of every kind of field the records carry.
CPellixData AnalysisModel()
{
    CPellixData data;
    CAnalCase sls(L"Characteristic", Data::LOADSTATE_SLS, Data::LOADTERM_LONG);
    sls.SetSection(2);
    sls.SetLoadDesc(Data::CCaseDesc(L"1.0 L1 + 1.0 L2"));
    sls.SetPrestressFactor(1.1);
    sls.SetConstraintCase(4);
    sls.SetCreepCoef(0, 2.25);
    sls.SetCreepCoef(1, 1.5);
    sls.SetZetaMin(0, 0.125);
    sls.SetActive(1, false);
    sls.SetMqMgRatio(0.625);
    sls.SetCrackEqn(Design::CRACKEQ_1);
    sls.SetCNom(0.045);
    sls.SetDurationFact(Design::DURATION_INSTANTANEOUS);
    sls.SetMEqeMEd(2, 0.5);
    sls.SetMEqeMEd(3, 0.25);
    sls.SetPhi(0.875f);
    data.SetAnalCase(1, sls);
    CAnalCase uls(L"Strength", Data::LOADSTATE_ULS, Data::LOADTERM_SHORT);
    uls.SetLoadDesc(Data::CCaseDesc(L"1.35 L1 + 1.5 L2"));
    // The case numbers 1, 3 and 7 leave gaps, so a reader that numbers the cases afresh would not
    // pass.
    data.SetAnalCase(3, uls);
    // An empty name has to survive the round trip too.
    data.SetAnalCase(7, CAnalCase(L"", Data::LOADSTATE_ULS, Data::LOADTERM_SHORT));

    CAnalTask strength(L"Strength check", 2, SOLN_ULS, false);
    strength.AddAnalCase(3);
    strength.AddAnalCase(7);
    strength.SetFixParam(1);
    strength.SetComponent(1);
    strength.SetCnom(0.03);
    data.AnalTasks()[2] = strength;
    // A chart task without any cases, next to a strength task with two.
    CAnalTask chart(L"Interaction", 1, SOLN_NM, true);
    chart.SetStatus(Data::TASKSTATUS_DEFINED);
    data.AnalTasks()[5] = chart;
    return data;
}

// Compares field by field so that a failure names the field. The ASSERT lines leave only this
// helper, and the calling test goes on with its next case.
void ExpectSameCase(const CAnalCase& a, const CAnalCase& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Section(), b.Section());
    EXPECT_EQ(a.State(), b.State());
    EXPECT_EQ(a.Term(), b.Term());
    EXPECT_EQ(a.LoadDesc(), b.LoadDesc());
    EXPECT_EQ(a.PrestressFactor(), b.PrestressFactor());
    EXPECT_EQ(a.ConstraintCase(), b.ConstraintCase());
    // The counts are compared first, because the loops use the count of one case to index both.
    ASSERT_EQ(a.NumCreepCoef(), b.NumCreepCoef());
    for (int i = 0; i < a.NumCreepCoef(); ++i)
        EXPECT_EQ(a.CreepCoef(i), b.CreepCoef(i));
    ASSERT_EQ(a.NumZetaMin(), b.NumZetaMin());
    for (int i = 0; i < a.NumZetaMin(); ++i)
        EXPECT_EQ(a.ZetaMin(i), b.ZetaMin(i));
    ASSERT_EQ(a.NumActive(), b.NumActive());
    for (int i = 0; i < a.NumActive(); ++i)
        EXPECT_EQ(a.IsActive(i), b.IsActive(i));
    EXPECT_EQ(a.MqMgRatio(), b.MqMgRatio());
    EXPECT_EQ(a.CrackEqn(), b.CrackEqn());
    EXPECT_EQ(a.CNom(), b.CNom());
    EXPECT_EQ(a.DurationFact(), b.DurationFact());
    // Indexes 2 and 3 are the ones AnalysisModel sets.
    EXPECT_EQ(a.MEqeMEd(2), b.MEqeMEd(2));
    EXPECT_EQ(a.MEqeMEd(3), b.MEqeMEd(3));
    EXPECT_EQ(a.Phi(), b.Phi());
}

// Compares the task's own fields. Chart specs and analysis parameters are left out here; they are
// compared in the round trip of the task record.
void ExpectSameTask(const CAnalTask& a, const CAnalTask& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Solution(), b.Solution());
    EXPECT_EQ(a.FixParam(), b.FixParam());
    EXPECT_EQ(a.Section(), b.Section());
    EXPECT_EQ(a.Component(), b.Component());
    EXPECT_EQ(a.Cnom(), b.Cnom());
    EXPECT_EQ(a.AnalCase(), b.AnalCase());
    EXPECT_EQ(a.Interactive(), b.Interactive());
    EXPECT_EQ(a.Status(), b.Status());
}

TEST(AnalysisModulesTest, CasesAndTasksWrittenByTheModelReadBackEqual)
{
    // Both file types are run, because cases have a different form in a text file than in a binary
    // one.
    for (const int type : {Data::FileIO::FILETYPE_BINARY, Data::FileIO::FILETYPE_TEXT})
    {
        SCOPED_TRACE(type);
        CPellixData data = AnalysisModel();
        // The calls for old serviceability cases and for results are made too, to show that they
        // add no module when writing: the key list below names just cases and tasks.
        const std::vector<std::uint8_t> bytes = Written(
            data,
            [&](CPxFile& px)
            { return px.AnalCases(3) + px.AnalTasks(2) + px.AnalCasesSLS(0) + px.AnalResults(0); },
            type);

        // One module each: the records the objects open are nested in it.
        EXPECT_EQ(ModuleKeys(bytes, type), (std::vector<Key>{400432, 400431}));

        CPellixData read;
        ModuleRun run(bytes, read, type);
        ASSERT_EQ(run.Read(400432, kCases), 0);
        // The count comes from the module header and must equal the number of objects given when
        // writing.
        EXPECT_EQ(run.Count(), 3);
        ASSERT_EQ(run.Read(400431, kTasks), 0);
        EXPECT_EQ(run.Count(), 2);
        EXPECT_EQ(run.Next(), 0); // nothing else was written

        ASSERT_EQ(read.AnalCaseMap().size(), 3u);
        for (const auto& [number, analCase] : data.AnalCaseMap())
        {
            SCOPED_TRACE(number);
            // Checked before at() is called, so a missing number is reported as a failed test and
            // not as an out_of_range exception.
            ASSERT_EQ(read.AnalCaseMap().count(number), 1u);
            const CAnalCase& back = read.AnalCaseMap().at(number);
            // A binary file carries each field that the helper compares, so the full comparison
            // applies there.
            if (type == Data::FileIO::FILETYPE_BINARY)
            {
                ExpectSameCase(back, analCase);
            }
            else
            {
                // The keyword form of a case in a text file holds fewer fields.
                EXPECT_EQ(back.Name(), analCase.Name());
                EXPECT_EQ(back.State(), analCase.State());
                EXPECT_EQ(back.LoadDesc(), analCase.LoadDesc());
                EXPECT_EQ(back.PrestressFactor(), analCase.PrestressFactor());
            }
        }
        ASSERT_EQ(read.AnalTasks().size(), 2u);
        for (const auto& [number, task] : data.AnalTasks())
        {
            SCOPED_TRACE(number);
            ASSERT_EQ(read.AnalTasks().count(number), 1u);
            ExpectSameTask(read.AnalTasks().at(number), task);
        }

        // What was read writes the same file again.
        EXPECT_EQ(Written(
                      read, [&](CPxFile& px) { return px.AnalCases(3) + px.AnalTasks(2); }, type),
                  bytes);
    }
}

TEST(AnalysisModulesTest, ModelWithoutCasesOrTasksWritesNoModule)
{
    CPellixData data;
    // A newly made file may already hold bytes of its own, so the result is compared with such a
    // file and not with an empty vector.
    const MemoryWrite empty;
    // Starts at a value that is not a success code, so the 0 checked below must have come from the
    // calls.
    int result = -1;
    EXPECT_EQ(Written(
                  data, [&](CPxFile& px) { return px.AnalCases(0) + px.AnalTasks(0); }, 0, &result),
              empty.Bytes());
    EXPECT_EQ(result, 0);
}

TEST(AnalysisModulesTest, ATaskThatCannotBeWrittenFailsTheModule)
{
    CPellixData data;
    CAnalTask task(1, SOLN_ULS);
    // The setter takes the 7, but no keyword exists for it: 0, 1 and 2 are the fix options with
    // one. The record then throws while being written, and the module method has to turn that into
    // its return code 3.
    task.SetFixParam(7);
    data.AnalTasks()[1] = task;
    int result = -1;
    Written(
        data, [&](CPxFile& px) { return px.AnalTasks(1); }, 0, &result);
    EXPECT_EQ(result, 3);
}

// A count from a damaged file must not be used to reserve memory up front. Reading has to stop
// with an error as soon as the objects run out.
TEST(AnalysisModulesTest, HugeCountsFailWithoutAllocating)
{
    const struct
    {
        Key key;
        std::function<int(CPxFile&, int)> op;
    } rows[] = {{400432, kCases}, {400431, kTasks}, {400415, kSLS}, {400416, kULS}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.key);
        FixtureWriter w;
        w.Header();
        w.Module(row.key, 1, 1).Int(1).End();
        CPellixData data;
        ModuleRun run(Bytes(w), data);
        // Next opens the module, so the method can be called directly with a count of INT_MAX in
        // place of the 1 in the header.
        ASSERT_EQ(run.Next(), row.key);
        EXPECT_EQ(row.op(run.Px(), INT_MAX), 3);
        EXPECT_TRUE(data.AnalCaseMap().empty());
        EXPECT_TRUE(data.AnalTasks().empty());
    }
}

TEST(AnalysisModulesTest, NewerModulesAnswerTwoBeforeReadingAnything)
{
    // For the two old case modules the version is one more than the newest read elsewhere in these
    // tests: 13 for 400415 and 2 for 400416.
    const struct
    {
        Key key;
        int version;
        std::function<int(CPxFile&, int)> op;
    } rows[] = {{400432, 14, kCases}, {400431, 2, kTasks}, {400415, 14, kSLS}, {400416, 3, kULS}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.key);
        FixtureWriter w;
        w.Header();
        w.Module(row.key, 1, row.version).Int(1).End();
        // A readable module follows the one that is refused, to show that the file is still at a
        // usable position.
        LegacyTest::OldStrengthCasesModule(w, 1, {LongCase()});
        CPellixData data;
        ModuleRun run(Bytes(w), data);
        EXPECT_EQ(run.Read(row.key, row.op), 2);
        EXPECT_TRUE(data.AnalCaseMap().empty());
        // The module's content was left as it was: the loop passes over it to the next module.
        EXPECT_EQ(run.Read(400416, kULS), 0);
        EXPECT_EQ(data.AnalCaseMap().size(), 1u);
    }
}

// These modules have readers that accept them without using their content. Success therefore means
// only that the file can go on to the next module.
TEST(AnalysisModulesTest, OldResultAndChartModulesArePassedOver)
{
    const struct
    {
        Key key;
        // The chart methods take no count, so their wrappers leave the number unused to fit the
        // common signature.
        std::function<int(CPxFile&, int)> op;
    } rows[] = {{400104, [](CPxFile& px, int n) { return px.Pellix1(n); }},
                {400501, [](CPxFile& px, int n) { return px.SecRes(n); }},
                {400503, [](CPxFile& px, int) { return px.ChartNM(); }},
                {400502, [](CPxFile& px, int) { return px.ChartMKappa(); }},
                {400504, [](CPxFile& px, int) { return px.ChartMxMy(); }}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.key);
        FixtureWriter w;
        w.Header();
        // The content is arbitrary to the reader, which must get past it without understanding it.
        w.OpaqueModule(row.key, L"Old results");
        LegacyTest::OldStrengthCasesModule(w, 1, {LongCase()});
        CPellixData data;
        ModuleRun run(Bytes(w), data);
        EXPECT_EQ(run.Read(row.key, row.op), 0);
        EXPECT_EQ(run.Read(400416, kULS), 0);
        EXPECT_EQ(data.AnalCaseMap().size(), 1u);

        // Writing writes nothing.
        const MemoryWrite empty;
        // A count of 1 is passed although nothing is written, so the silence does not depend on
        // the count being 0.
        EXPECT_EQ(Written(data, [&](CPxFile& px) { return row.op(px, 1); }), empty.Bytes());
    }
}

// Old cases are numbered from the highest existing case plus one, and that sum must not overflow.
TEST(AnalysisModulesTest, OldCasesAfterTheGreatestNumberFail)
{
    for (const Key key : {400415, 400416})
    {
        SCOPED_TRACE(key);
        FixtureWriter w;
        w.Header();
        if (key == 400415)
            LegacyTest::OldServiceCasesModule(w, 6, {LongCase()});
        else
            LegacyTest::OldStrengthCasesModule(w, 1, {LongCase()});
        CPellixData data;
        // After INT_MAX there is no next int, and adding 1 would be undefined behaviour. The read
        // has to fail with 3 and leave this one case as it is.
        data.SetAnalCase(INT_MAX, CAnalCase());
        ModuleRun run(Bytes(w), data);
        EXPECT_EQ(run.Read(key, key == 400415 ? kSLS : kULS), 3);
        EXPECT_EQ(data.AnalCaseMap().size(), 1u);
        EXPECT_TRUE(data.AnalTasks().empty());
    }
}

TEST(AnalysisModulesTest, StoredResultsArePassedOverToTheirEndMark)
{
    FixtureWriter w;
    w.Header();
    // Two result sets with the numbers 2 and 5. Their numbers are entered in the model even though
    // their contents are skipped.
    LegacyTest::ResultsModule(w, {2, 5});
    LegacyTest::OldStrengthCasesModule(w, 1, {LongCase()});
    CPellixData data;
    ModuleRun run(Bytes(w), data);
    EXPECT_EQ(run.Read(400510, [](CPxFile& px, int n) { return px.AnalResults(n); }), 0);
    EXPECT_EQ(data.NumAnalResult(), 2);
    EXPECT_TRUE(data.AnalResultExist(2));
    EXPECT_TRUE(data.AnalResultExist(5));
    // This succeeds only if the skip ended exactly behind the results module.
    EXPECT_EQ(run.Read(400416, kULS), 0);
    EXPECT_EQ(data.AnalCaseMap().size(), 1u);

    // Results are not written: a stored result reads back empty.
    const MemoryWrite empty;
    EXPECT_EQ(Written(data, [](CPxFile& px) { return px.AnalResults(2); }), empty.Bytes());
}

/// The analysis model with a load title, a load, an applied strain and a constraint.
CPellixData SavedModel()
{
    CPellixData model = AnalysisModel();
    KavroString<wchar_t> title = L"Dead load";
    model.SetLoadTitle(1, title);
    Data::CSecLoad load(1, 1);
    load.SetName(L"Self weight");
    load.SetPlane(Data::CSecPlane(2500.0, Vec2<double>{12.5, -3.0}));
    model.SetLoad(1, load);
    Data::CAppliedStrain strain(2, 1, 1, 0);
    strain.SetName(L"Shrinkage");
    strain.Plane().SetValue(0, -3e-4);
    model.SetAppliedStrain(1, strain);
    Data::CSecConstraint constraint(1);
    constraint.SetName(L"Axial strain");
    constraint.SetFix(0, true);
    constraint.Plane().SetValue(0, 1e-4);
    model.SetConstraint(1, constraint);

    // A section and two materials are added so that the saved file holds more than analysis
    // modules, and opening it has to deal with all of them in one pass.
    Data::CSection section(L"Pier");
    section.AddComponent(Data::CSecComp(2));
    section.SetRefPoint(Data::CSecRefPoint(0, Vec2<double>{0.25, -0.125}));
    model.SetSection(1, section);
    Data::Design::CMatConc concrete;
    concrete.SetName(L"C35 site mix");
    concrete.SetFc(35e6);
    model.SetConcMat(1, concrete);
    Data::Design::CMatRebar rebar(1);
    rebar.SetName(L"B500 coil");
    rebar.SetFy(500e6);
    model.SetRebarMat(1, rebar);
    return model;
}

TEST(ModuleFileSaveTest, ModelSurvivesASaveAndAReopen)
{
    // Replaces the message box service while scope lives, so no window waits for an answer and the
    // calls are recorded. It is set up before any file is saved or opened.
    auto box = std::make_shared<Win32::Testing::ScriptedMessageBox>();
    const Win32::Testing::ScopedService<Win32::IMessageBox> scope{box};

    CPellixData model = SavedModel();
    const Data::CSecLoad& load = model.Load(1);
    const Data::CAppliedStrain& strain = model.AppliedStrain(1);
    const Data::CSecConstraint& constraint = model.Constraint(1);

    LegacyTest::TempFolder folder;
    const std::filesystem::path path = folder / "project.pxs";
    CPxFile save;
    save.SetData(&model);
    ASSERT_EQ(save.SaveToPath(path), 1);

    // Opened in binary mode, since Windows would otherwise translate line ends and change the
    // bytes.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    // The file object gets only a pointer to this stream. Declaring the stream before the file
    // keeps it alive until the file is gone.
    CMemoryStream stream(bytes);
    CPellixData read;
    CPxFile open;
    open.SetData(&read);
    open.SetFile(CDataFile(&stream, 0, Data::FileIO::FILEMODE_READ));
    ASSERT_EQ(open.ReadDataModules(), 1);
    // An intact file must open without a single question or warning to the user.
    EXPECT_TRUE(box->calls.empty());

    ASSERT_EQ(read.NumSection(), 1);
    EXPECT_EQ(read.Section(1).Name(), L"Pier");
    EXPECT_EQ(read.Section(1).NumComponent(), 1);
    EXPECT_EQ(read.Section(1).RefPoint(), model.Section(1).RefPoint());
    ASSERT_EQ(read.NumConcMat(), 1);
    EXPECT_EQ(read.ConcMat(1).Name(), L"C35 site mix");
    EXPECT_EQ(read.ConcMat(1).Fc(), 35e6);
    ASSERT_EQ(read.NumRebarMat(), 1);
    EXPECT_EQ(read.RebarMat(1).Name(), L"B500 coil");
    EXPECT_EQ(read.RebarMat(1).Fy(), 500e6);
    ASSERT_EQ(read.NumLoadTitle(), 1);
    EXPECT_EQ(read.LoadTitle(1), L"Dead load");
    ASSERT_EQ(read.NumLoad(), 1);
    EXPECT_EQ(read.Load(1), load);
    ASSERT_EQ(read.NumAppliedStrain(), 1);
    EXPECT_EQ(read.AppliedStrain(1), strain);
    ASSERT_EQ(read.NumConstraint(), 1);
    EXPECT_EQ(read.Constraint(1), constraint);
    // Equal sizes together with a lookup of each saved number mean that both models hold exactly
    // the same case numbers.
    ASSERT_EQ(read.AnalCaseMap().size(), model.AnalCaseMap().size());
    for (const auto& [number, analCase] : model.AnalCaseMap())
    {
        SCOPED_TRACE(number);
        ASSERT_TRUE(read.AnalCaseExist(number));
        ExpectSameCase(read.AnalCase(number), analCase);
    }
    ASSERT_EQ(read.AnalTasks().size(), model.AnalTasks().size());
    for (const auto& [number, task] : model.AnalTasks())
    {
        SCOPED_TRACE(number);
        ASSERT_TRUE(read.AnalTaskExist(number));
        ExpectSameTask(read.AnalTask(number), task);
    }
}

TEST(ModuleFileSaveTest, DamagedFilesAreRefusedOrReadInPart)
{
    auto box = std::make_shared<Win32::Testing::ScriptedMessageBox>();
    const Win32::Testing::ScopedService<Win32::IMessageBox> scope{box};
    CPellixData model = SavedModel();
    MemoryWrite out;
    CPxFile save;
    save.SetData(&model);
    // This save goes to memory, so the damaged copies can be made and read without touching the
    // disk.
    save.SetFile(out.file);
    ASSERT_EQ(save.WriteDataModules(), 1);
    const std::vector<std::uint8_t> whole = out.Bytes();

    const auto read = [&](const std::vector<std::uint8_t>& bytes)
    {
        // The answers are filled up again for each read, so questions asked about one damaged copy
        // cannot use up the replies meant for the next.
        box->answers.assign(64, IDYES);
        CMemoryStream stream(bytes);
        // Each read gets an empty model, so the limits below apply to what this copy alone
        // delivered.
        CPellixData data;
        CPxFile open;
        open.SetData(&data);
        open.SetFile(CDataFile(&stream, 0, Data::FileIO::FILEMODE_READ));
        const int result = open.ReadDataModules();
        // Refusal and success are both acceptable for a damaged file; any other result is not.
        EXPECT_TRUE(result == 0 || result == 1);
        // Damage may lose objects but must not invent them: the saved model has one load and three
        // cases.
        EXPECT_LE(data.NumLoad(), 1);
        EXPECT_LE(data.AnalCaseMap().size(), 3u);
    };
    // Cuts and bytes set to 0xFF all over the file (strides prime to the token sizes): a clear
    // refusal or a partial model, never a crash.
    for (size_t cut = 0; cut < whole.size(); cut += 5)
        read(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    for (size_t at = 0; at < whole.size(); at += 11)
    {
        // A fresh copy for each position, so that exactly one byte is overwritten at a time.
        std::vector<std::uint8_t> bytes = whole;
        bytes[at] = 0xFF;
        read(bytes);
    }
}

} // namespace
