/*
 * Checks the analysis part of the legacy records: the keywords for enum values, the table of gamma
 * factors, the analysis parameters and the task that holds them. Records are written to memory,
 * read back with the same file type and compared field by field, so writer and reader are tested
 * as a pair. Further tests fix what a task's setters reset, and what remains untouched when a
 * write or a read fails.
 */
#include "VmUtil/StringConv.h"
#include "legacy/AnalEnums.h"
#include "legacy/AnalParam.h"
#include "legacy/AnalTask.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"
#include "results/ModuleRecordHeader.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using namespace Kavro::LegacyData;
using namespace Kavro::LegacyData::Pellix;
using Kavro::Data::Design::CGamma;
using Kavro::LegacyData::Design::CAnalGamma;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::MemoryRead;
using Kavro::LegacyTest::MemoryWrite;

// Returns the message of a runtime_error thrown by the callable, or a marker text when it returns
// normally, so one comparison checks both that it throws and what it says. An exception of another
// type is not caught here and fails the test.
template <class F> std::string ThrownText(F&& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "<nothing thrown>";
}

TEST(AnalEnumsTest, SolutionTexts)
{
    // Each row is checked in three directions: value to keyword, value to description and keyword
    // back to value.
    const struct
    {
        int value;
        const wchar_t* keyword;
        const wchar_t* desc;
    } rows[] = {
        {0, L"NO_SOLN", L"<solution>"},
        {1, L"ULS", L"ULS Strength"},
        {2, L"SLS", L"SLS Loads"},
        {3, L"GENERAL", L"General Analysis"},
        {4, L"MYYMZZ", L"Moment Interaction"},
        {5, L"NM", L"Force/Moment Interaction"},
        {6, L"MKAPPA", L"Moment/Stiffness Interaction"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.value);
        const auto s = static_cast<Soln>(row.value);
        EXPECT_EQ(SolutionString(s), row.keyword);
        EXPECT_EQ(SolutionDesc(s), row.desc);
        EXPECT_EQ(SolutionID(row.keyword, SOLN_NONE), s);
    }
    // Besides its own keyword a solution can have aliases. Letter case and surrounding spaces do
    // not matter.
    EXPECT_EQ(SolutionID(L"ULS_STRENGTH", SOLN_NONE), SOLN_ULS);
    EXPECT_EQ(SolutionID(L"sls_load", SOLN_NONE), SOLN_SLS);
    // This alias leads to the general analysis and not to the strength solution, although its text
    // begins with ULS.
    EXPECT_EQ(SolutionID(L" ULS_LOAD ", SOLN_NONE), SOLN_GENERAL);
    EXPECT_EQ(SolutionID(L"uls  ", SOLN_NONE), SOLN_ULS);
    // Empty text gives the fallback passed as second argument, while unknown text throws, as the
    // last line of this test shows.
    EXPECT_EQ(SolutionID(L"", SOLN_NM), SOLN_NM);
    // An out-of-range value has an empty description but no keyword: asking for the keyword
    // throws, so a bad value cannot get into a record as text.
    EXPECT_EQ(SolutionDesc(static_cast<Soln>(7)), L"");
    EXPECT_EQ(ThrownText([] { SolutionString(static_cast<Soln>(7)); }), "Invalid solution option");
    EXPECT_EQ(ThrownText([] { SolutionID(L"ULSX", SOLN_NONE); }), "Invalid solution string");
}

TEST(AnalEnumsTest, FixAnalysisOptionAndPhiTexts)
{
    EXPECT_EQ(FixString(0), L"FIX_N");
    EXPECT_EQ(FixString(1), L"FIX_M");
    EXPECT_EQ(FixString(2), L"FIX_NM");
    EXPECT_EQ(FixDesc(2), L"Constant eccentricity");
    EXPECT_EQ(FixDesc(3), L"");
    // FIX_ECC is a second spelling for the value 2, whose own keyword is FIX_NM.
    EXPECT_EQ(FixID(L" fix_ecc", 0), 2);
    // What the writer stores for 2 reads back.
    EXPECT_EQ(FixID(L"FIX_NM", 0), 2);
    EXPECT_EQ(FixID(L"", 1), 1);
    // For the value 0 the flag chooses whether the axial force is labelled P or N.
    EXPECT_EQ(CAnalTask::FixParamDesc(0, true), L"Constant P");
    EXPECT_EQ(CAnalTask::FixParamDesc(0, false), L"Constant N");
    EXPECT_EQ(CAnalTask::FixParamDesc(1, false), L"Constant M");
    EXPECT_EQ(CAnalTask::FixParamDesc(3, false), L"");
    EXPECT_EQ(ThrownText([] { FixString(3); }), "Invalid fix option");
    EXPECT_EQ(ThrownText([] { FixID(L"FIX_X", 0); }), "Invalid fix string");

    EXPECT_EQ(AnalOpString(ANALOP_AT_LOAD), L"AT_LOAD");
    EXPECT_EQ(AnalOpDesc(ANALOP_AT_LIMIT), L"at limit");
    EXPECT_EQ(AnalOpDesc(static_cast<AnalOp>(2)), L"");
    EXPECT_EQ(AnalOpID(L"at_limit", ANALOP_AT_LOAD), ANALOP_AT_LIMIT);
    EXPECT_EQ(ThrownText([] { AnalOpString(static_cast<AnalOp>(2)); }), "Invalid analysis option");
    EXPECT_EQ(ThrownText([] { AnalOpID(L"LIMIT", ANALOP_AT_LOAD); }),
              "Invalid analysis option string");

    EXPECT_EQ(Kavro::Data::TaskString(Kavro::Data::TASKSTATUS_DEFINED), L"DEFINED");
    EXPECT_EQ(Kavro::Data::TaskID(L" analysed ", 1), Kavro::Data::TASKSTATUS_ANALYSED);
    // Unlike the other keyword lookups in this test, an unknown task status does not throw but
    // gives DEFINED.
    EXPECT_EQ(Kavro::Data::TaskID(L"DONE", 1), Kavro::Data::TASKSTATUS_DEFINED);

    EXPECT_EQ(PhiCalcString(PHICALC_USER), L"PHI_USER");
    EXPECT_EQ(PhiCalcLabel(PHICALC_IGNORE), L"Ignore");
    EXPECT_EQ(PhiCalcLabel(static_cast<PhiCalc>(3)), L"");
    EXPECT_EQ(PhiCalcID(L"phi_code", PHICALC_USER), PHICALC_CODE);
    EXPECT_EQ(ThrownText([] { PhiCalcID(L"PHI", PHICALC_CODE); }), "Invalid phi option");
}

TEST(AnalGammaTest, KeysDecodeAndAbsentSetsAreNeutral)
{
    // A key packs three numbers into decimal places: record times 10000, plus bar type times 100,
    // plus material type. Record 2, material 6 and bar 2 give 20000 + 200 + 6 = 20206.
    EXPECT_EQ(CAnalGamma::Key(2, 6, 2), 20206u);
    // Not each bar type is kept in the key. Bar 5 with material 6 and bar 1 with material 2 are
    // both stored as 0, so such entries share the key of bar 0.
    EXPECT_EQ(CAnalGamma::Key(2, 6, 5), 20006u);
    EXPECT_EQ(CAnalGamma::Key(3, 2, 1), 30002u);
    const struct
    {
        unsigned key;
        unsigned record, mat, bar;
    } rows[] = {{20306, 2, 6, 3}, {20006, 2, 6, 0}, {30002, 3, 2, 0}, {20206, 2, 6, 2}};
    // Taking a key apart gives the stored bar type, not the one first passed in: 20006 yields bar
    // 0 even if it was built from bar 5.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(CAnalGamma::Record(row.key), row.record);
        EXPECT_EQ(CAnalGamma::TypeMat(row.key), row.mat);
        EXPECT_EQ(CAnalGamma::TypeBar(row.key), row.bar);
    }
    CAnalGamma table;
    EXPECT_TRUE(table.IsDefault(nullptr, 1));
    // A key that is not in the table gives four factors of 1, so callers need not check for it
    // before they apply the factors.
    EXPECT_EQ(table.Gamma(12345u), CGamma(1, 1, 1, 1));
    table.SetGamma(2, 6, 2, CGamma(1.15, 1.0, 1.0, 1.0));
    EXPECT_TRUE(table.GammaExist(20206u));
    // F counts from 1: F(1) is the 1.15 passed first and F(2) the value after it.
    EXPECT_EQ(table.Gamma(2, 6, 2).F(1), 1.15);
    EXPECT_EQ(table.Gamma(2, 6, 2).F(2), 1.0);
    // The second argument selects what is looked at. The entry just set makes the answer false for
    // 1, while 2 is still at its defaults.
    EXPECT_FALSE(table.IsDefault(nullptr, 1));
    EXPECT_TRUE(table.IsDefault(nullptr, 2));
    // With a null first argument this overload brings the entry back to neutral, replacing the
    // 1.15 set above.
    table.SetGamma(nullptr, 1, 0, 2, 6, 2);
    EXPECT_EQ(table.Gamma(20206u), CGamma(1, 1, 1, 1));
    EXPECT_EQ(CAnalGamma::Strength({3.0, 4.0}), 3.0);
    EXPECT_EQ(CAnalGamma::Modulus({3.0, 4.0}), 4.0);
}

TEST(AnalParamTest, DefaultsAndRoundTrip)
{
    const CAnalParam defaults;
    EXPECT_EQ(defaults.NumIter(), 2400);
    EXPECT_EQ(defaults.EC2_7_19_Beta(), 0.5);
    EXPECT_EQ(defaults.BS5400_CoverFactor(), 5.0);
    // The three-argument constructor leaves the remaining fields at their defaults, as the cover
    // factor of 5.0 shows.
    const CAnalParam three(100, true, 0.25);
    EXPECT_EQ(three.NumIter(), 100);
    EXPECT_TRUE(three.LimitStep());
    EXPECT_EQ(three.Perturbation(), 0.25);
    EXPECT_EQ(three.BS5400_CoverFactor(), 5.0);

    for (const int type : {0, 1})
    {
        SCOPED_TRACE(type);
        // The values differ from the defaults checked above (500 against 2400, 3.5 against 5.0),
        // so a field missing from the record would show up as its default after reading.
        CAnalParam param(500, true, 1e-3);
        param.SetInteractive(true);
        param.SetEC2Zeta(0.4);
        param.SetEC2_7_19_Beta(1.0);
        param.SetEC2_Crack(2);
        param.SetBS5400_CoverFactor(3.5);
        param.SetAS3600_Method(1);
        MemoryWrite out(type);
        param.Write(out.file);
        // The reader must be given the type used for writing, since the bytes are laid out
        // differently for each type.
        MemoryRead in(out.Bytes(), type);
        const CAnalParam read(in.file);
        EXPECT_EQ(read.NumIter(), 500);
        EXPECT_TRUE(read.LimitStep());
        // Compared exactly on purpose: a decimal value such as 1e-3 has to come back as the same
        // double for both types.
        EXPECT_EQ(read.Perturbation(), 1e-3);
        EXPECT_TRUE(read.Interactive());
        EXPECT_EQ(read.EC2Zeta(), 0.4);
        EXPECT_EQ(read.EC2_7_19_Beta(), 1.0);
        EXPECT_EQ(read.EC2_Crack(), 2);
        EXPECT_EQ(read.BS5400_CoverFactor(), 3.5);
        EXPECT_EQ(read.AS3600_Method(), 1);
    }
}

TEST(AnalTaskTest, AccessorRules)
{
    CAnalTask task(L"Pier", 3, SOLN_NM, true);
    EXPECT_EQ(task.Name(), L"Pier");
    // The constructor passes the name, the section and the advanced flag on to the chart specs.
    // Each of these lines checks one of them on a different spec.
    EXPECT_EQ(task.SpecNM().Name(), L"Pier");
    EXPECT_EQ(task.SpecMKappa().Section(), 3);
    EXPECT_TRUE(task.SpecMyyMzz().Advanced());
    EXPECT_TRUE(task.CodePhi());
    // The base pointer leads to the spec inside the task that fits its solution, not to a copy, so
    // it must not be used after the task is gone.
    EXPECT_EQ(task.ChartBase(), &static_cast<const Kavro::Data::CChart&>(task.SpecNM()));

    // The three phi modes exclude each other, and setting a phi value switches to the user mode by
    // itself.
    task.SetIgnorePhi();
    EXPECT_TRUE(task.IgnorePhi());
    EXPECT_FALSE(task.UserPhi());
    task.SetPhi(0.9f);
    EXPECT_TRUE(task.UserPhi());
    EXPECT_FALSE(task.CodePhi() || task.IgnorePhi());

    // Writing past the end grows the list and fills the gap with zeros: index 5 in an empty list
    // gives six entries.
    task.SetAnalCase(5, 9);
    EXPECT_EQ(task.AnalCase(), (std::vector<int>{0, 0, 0, 0, 0, 9}));
    // The argument is a position in the list, not a case number.
    task.DeleteAnalCase(0);
    EXPECT_EQ(task.AnalCase(), (std::vector<int>{0, 0, 0, 0, 9}));
    task.SetInactive({2, 4});
    task.SetComponent(2);
    task.SetSection(3); // the same section keeps cases and inactive set
    EXPECT_EQ(task.NumAnalCase(), 5);
    EXPECT_EQ(task.Inactive().size(), 2u);
    // The component goes back to 0 even though the section did not change.
    EXPECT_EQ(task.Component(), 0);
    task.SetComponent(2);
    task.SetSection(4);
    EXPECT_EQ(task.NumAnalCase(), 0);
    EXPECT_TRUE(task.Inactive().empty());
    EXPECT_EQ(task.Component(), 0);
    // A new section is passed on to the chart specs too, so they stay in step with the task.
    EXPECT_EQ(task.SpecNM().Section(), 4);

    task.AddAnalCase(7);
    task.SetState(Kavro::Data::LOADSTATE_SLS);
    task.SetAnalOption(ANALOP_AT_LOAD);
    // A change of solution drops the cases. Moving to the general analysis keeps the state and the
    // analysis option chosen before.
    task.SetSolution(SOLN_GENERAL);
    EXPECT_EQ(task.NumAnalCase(), 0);
    EXPECT_TRUE(task.IsSLS());
    EXPECT_EQ(task.AnalOption(), ANALOP_AT_LOAD);
    task.AddAnalCase(7);
    task.SetSolution(SOLN_GENERAL); // the same solution keeps the cases
    EXPECT_EQ(task.NumAnalCase(), 1);
    // Here the state returns to ULS and the option to the limit, which the move to the general
    // analysis did not do.
    task.SetSolution(SOLN_SLS);
    EXPECT_TRUE(task.IsULS());
    EXPECT_EQ(task.AnalOption(), ANALOP_AT_LIMIT);
    // A task whose solution is not a chart has no chart base, so callers must check for null.
    EXPECT_EQ(task.ChartBase(), nullptr);
    EXPECT_FALSE(task.IsChart());
}

// Builds a task with values that differ from the defaults in the chart specs as well as in the
// task, so that the round trip can show which fields the record carries.
CAnalTask FullTask(Soln solution)
{
    CAnalTask task(L"Deck task", 2, solution, true);
    task.SetFixParam(2);
    task.SetComponent(3);
    task.SetCnom(0.035);
    // The numbers are added in falling order to show that the record keeps the order of the list
    // and does not sort it.
    task.AddAnalCase(4);
    task.AddAnalCase(1);
    task.SetStatus(Kavro::Data::TASKSTATUS_ANALYSED);
    CAnalParam param(100, true, 0.5);
    param.SetAS3600_Method(1);
    task.SetAnalParam(param);
    // Not in the record.
    task.SetState(Kavro::Data::LOADSTATE_SLS);
    task.SetAnalOption(ANALOP_AT_LOAD);
    task.SetPhi(0.8f);
    task.SetInactive({1});
    CAnalGamma gamma;
    gamma.SetGamma(1, 2, 0, CGamma(1.5, 1.0, 1.0, 1.0));
    task.SetGamma(gamma);

    Kavro::Data::CNMChart nm;
    nm.SetInclStrain(true);
    nm.SetCaseStrain(2);
    nm.SetDesign(false);
    nm.SetAngle(0.5);
    nm.SetPhi(0.65);
    task.SetSpecNM(nm);
    Kavro::Data::CMomChart mom;
    std::vector<int> cases{3, 1};
    mom.SetCases(cases);
    mom.SetNumPoint(36);
    mom.SetPhi(0.9);
    // One text holds several axial forces separated by spaces. This one gives three, the last of
    // them -1000000.
    EXPECT_TRUE(mom.SetAxial(L"0 250000 -1e6", Kavro::Data::CUnit()));
    task.SetSpecMyyMzz(mom);
    Kavro::Data::CMKChart mk;
    mk.SetNumPoint(12);
    mk.SetTerm(Kavro::Data::LOADTERM_LONG);
    // Setting index 1 directly makes the list two entries long, which the round trip checks
    // through NumCreep.
    mk.SetCreep(1, 2.5);
    mk.SetMmax(3e5);
    mk.SetMqMg(0.3);
    EXPECT_TRUE(mk.SetAxial(L"1000", Kavro::Data::CUnit()));
    task.SetSpecMKappa(mk);
    return task;
}

TEST(AnalTaskTest, RecordRoundTripForEachChartKind)
{
    // SOLN_ULS stands for the tasks without a chart. The other three solutions each have their own
    // chart spec to compare.
    for (const int type : {0, 1})
        for (const Soln solution : {SOLN_MYYMZZ, SOLN_NM, SOLN_MKAPPA, SOLN_ULS})
        {
            SCOPED_TRACE(::testing::Message() << "type " << type << " solution " << solution);
            const CAnalTask task = FullTask(solution);
            MemoryWrite out(type);
            task.Write(out.file);
            MemoryRead in(out.Bytes(), type);
            const CAnalTask read(in.file);
            // The reader has to use up exactly what the writer stored. A leftover or missing byte
            // would put the next record in a file out of step.
            EXPECT_EQ(in.file.Remaining(), 0u);
            EXPECT_EQ(read.Name(), L"Deck task");
            EXPECT_EQ(read.Solution(), solution);
            EXPECT_EQ(read.FixParam(), 2);
            EXPECT_EQ(read.Section(), 2);
            EXPECT_EQ(read.Component(), 3);
            EXPECT_EQ(read.Cnom(), 0.035);
            EXPECT_EQ(read.AnalCase(), (std::vector<int>{4, 1}));
            EXPECT_TRUE(read.Interactive());
            EXPECT_EQ(read.Status(), Kavro::Data::TASKSTATUS_ANALYSED);
            EXPECT_EQ(read.AnalParam().NumIter(), 100);
            EXPECT_EQ(read.AnalParam().AS3600_Method(), 1);
            // Not carried by the record: state, option, phi, inactive set, factor table.
            EXPECT_TRUE(read.IsULS());
            EXPECT_EQ(read.AnalOption(), ANALOP_AT_LIMIT);
            EXPECT_TRUE(read.CodePhi());
            EXPECT_TRUE(read.Inactive().empty());
            EXPECT_TRUE(read.Gamma().IsEmpty());
            if (solution == SOLN_NM)
            {
                EXPECT_TRUE(read.SpecNM().InclStrain());
                EXPECT_EQ(read.SpecNM().CaseStrain(), 2);
                EXPECT_FALSE(read.SpecNM().Design());
                EXPECT_EQ(read.SpecNM().Angle(), 0.5);
                EXPECT_EQ(read.SpecNM().Phi(), 0.65);
                // The chart record carries only the kind's own fields.
                EXPECT_EQ(read.SpecNM().Name(), L"");
                // The task itself was on section 2, so after a read the name and the section must
                // be taken from the task and not from its chart spec.
                EXPECT_EQ(read.SpecNM().Section(), 1);
            }
            if (solution == SOLN_MYYMZZ)
            {
                EXPECT_EQ(read.SpecMyyMzz().Cases(), (std::vector<int>{3, 1}));
                EXPECT_EQ(read.SpecMyyMzz().NumPoint(), 36);
                EXPECT_EQ(read.SpecMyyMzz().Phi(), 0.9);
                ASSERT_EQ(read.SpecMyyMzz().NumAxial(), 3);
                EXPECT_EQ(read.SpecMyyMzz().Axial(2), -1e6f);
            }
            if (solution == SOLN_MKAPPA)
            {
                EXPECT_EQ(read.SpecMKappa().NumPoint(), 12);
                EXPECT_EQ(read.SpecMKappa().Term(), Kavro::Data::LOADTERM_LONG);
                EXPECT_EQ(read.SpecMKappa().NumCreep(), 2);
                EXPECT_EQ(read.SpecMKappa().Creep(1), 2.5);
                EXPECT_EQ(read.SpecMKappa().Mmax(), 3e5);
                EXPECT_EQ(read.SpecMKappa().MqMg(), 0.3);
                EXPECT_EQ(read.SpecMKappa().Axial(0), 1000.0);
            }
        }
}

TEST(AnalTaskTest, WriteChecksEveryKeywordBeforeWritingAnything)
{
    // Each row has one bad value and one good one, so both keywords are shown to be checked.
    for (const auto& [fix, solution, text] :
         {std::tuple{3, SOLN_ULS, "Invalid fix option"},
          std::tuple{0, static_cast<Soln>(9), "Invalid solution option"}})
    {
        SCOPED_TRACE(text);
        CAnalTask task(1, solution);
        // The setter accepts any number; the bad value is noticed when its keyword is needed for
        // writing.
        task.SetFixParam(fix);
        MemoryWrite out;
        const size_t before = out.Bytes().size();
        EXPECT_EQ(ThrownText([&] { task.Write(out.file); }), text);
        // Equal sizes mean that not even the record header went out. Half a record would make
        // everything written after it unreadable.
        EXPECT_EQ(out.Bytes().size(), before);
    }
}

TEST(AnalTaskTest, OversizedCaseCountFailsWithoutAllocating)
{
    // A negative count must be refused as well as a huge one: converted to an unsigned size it
    // would also ask for an enormous list.
    for (const int count : {-1, 2147483647})
    {
        SCOPED_TRACE(count);
        MemoryWrite out;
        out.file.WriteHeader(Kavro::ModuleRecordHeader(400431, CAnalTask::Version(), L"Pellix"),
                             false);
        out.file.WriteString(L"T");
        out.file.WriteString(L"ULS");
        out.file.WriteString(L"FIX_N");
        out.file.WriteInt(1);
        out.file.WriteInt(0);
        out.file.WriteDouble(0.0);
        out.file.WriteDouble(0.0);
        // The count claims far more than the single case number that follows, or less than none.
        out.file.WriteInt(count);
        out.file.WriteInt(1);
        out.file.WriteEnd(false);
        MemoryRead in(out.Bytes());
        // The task starts with section 5 and case 3, which differ from the section 1 in the
        // record, so a partly applied read would be visible.
        CAnalTask task(5, SOLN_NM);
        task.AddAnalCase(3);
        EXPECT_THROW(task.Read(in.file), std::runtime_error);
        // A failed read leaves the task as it was.
        EXPECT_EQ(task.Section(), 5);
        EXPECT_EQ(task.AnalCase(), std::vector<int>{3});
    }
}

} // namespace
