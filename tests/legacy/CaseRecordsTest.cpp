/*
 * Checks how CAnalCase keeps its values and how it stores them: in the current binary record, in
 * the keyword form, and in the binary layouts of record versions 7 to 13. The round trips write
 * one filled case to memory, read the bytes back through the stream constructor and compare field
 * by field, leaving out what a form does not hold. Old and malformed records are laid out by hand,
 * in the order in which the reader takes the fields. Writer and reader must be given the same form
 * number. Several tests also check where the stream stands afterwards, because one field read with
 * the wrong width shifts all that follow.
 */
#include "VmUtil/StringConv.h"
#include "legacy/AnalTask.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace Kavro::LegacyData::Pellix;
using Kavro::LegacyData::Design::CRACKEQ_1;
using Kavro::LegacyData::Design::DURATION_INSTANTANEOUS;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::MemoryRead;
using Kavro::LegacyTest::MemoryWrite;
using Kavro::LegacyTest::RecordReader;

CAnalCase FullCase(Kavro::LoadState state, Kavro::LoadTerm term)
{
    CAnalCase c(L"Case 3", state, term);
    c.SetSection(2);
    c.SetLoadDesc(Kavro::Data::CCaseDesc(L"1.35 L1 + 1.5 L2"));
    c.SetPrestressFactor(0.9);
    c.SetConstraintCase(4);
    c.SetCreepCoef(0, 2.5);
    c.SetCreepCoef(1, 1.5);
    c.SetZetaMin(2, 0.25);
    // Indices 0 and 2 are never set. Growing the list fills such gaps with true, so these two
    // calls leave four entries: true, false, true, true.
    c.SetActive(1, false);
    c.SetActive(3, true);
    c.SetMqMgRatio(0.6);
    c.SetCrackEqn(CRACKEQ_1);
    c.SetCNom(0.04);
    c.SetDurationFact(DURATION_INSTANTANEOUS);
    c.SetMEqeMEd(2, 0.55);
    c.SetMEqeMEd(3, 0.65);
    c.SetPhi(0.85f);
    return c;
}

// Tells ExpectSameCaseRecord which fields the stored form can give back, so that a field the form
// leaves out is not compared with a value that was never written.
enum class Fields
{
    All,        // the binary record
    KeywordUls, // the keyword form of a strength case
    KeywordSls, // the keyword form of a serviceability case
};

// Compares with exact equality, also for doubles, so the keyword form has to give back the same
// bits and not just a close value. The constraint case is not compared here; the binary round trip
// checks it on its own.
void ExpectSameCaseRecord(const CAnalCase& read, const CAnalCase& c, Fields fields = Fields::All)
{
    EXPECT_EQ(read.Name(), c.Name());
    EXPECT_EQ(read.Section(), c.Section());
    EXPECT_EQ(read.State(), c.State());
    EXPECT_EQ(read.LoadDesc(), c.LoadDesc());
    EXPECT_EQ(read.PrestressFactor(), c.PrestressFactor());
    if (fields != Fields::KeywordSls)
    {
        EXPECT_EQ(read.MEqeMEd(2), c.MEqeMEd(2));
        EXPECT_EQ(read.MEqeMEd(3), c.MEqeMEd(3));
        EXPECT_EQ(read.Phi(), c.Phi());
    }
    if (fields == Fields::KeywordUls)
        return;
    EXPECT_EQ(read.Term(), c.Term());
    EXPECT_EQ(read.NumCreepCoef(), c.NumCreepCoef());
    // The loop runs over the expected list, and the index is printed on failure. If the read list
    // is shorter, CreepCoef returns 0.0 past its end, so the missing entries are reported as well.
    for (int i = 0; i < c.NumCreepCoef(); ++i)
        EXPECT_EQ(read.CreepCoef(i), c.CreepCoef(i)) << i;
    EXPECT_EQ(read.NumZetaMin(), c.NumZetaMin());
    for (int i = 0; i < c.NumZetaMin(); ++i)
        EXPECT_EQ(read.ZetaMin(i), c.ZetaMin(i)) << i;
    EXPECT_EQ(read.NumActive(), c.NumActive());
    for (int i = 0; i < c.NumActive(); ++i)
        EXPECT_EQ(read.IsActive(i), c.IsActive(i)) << i;
    EXPECT_EQ(read.MqMgRatio(), c.MqMgRatio());
    EXPECT_EQ(read.CrackEqn(), c.CrackEqn());
    EXPECT_EQ(read.CNom(), c.CNom());
    EXPECT_EQ(read.DurationFact(), c.DurationFact());
}

// Runs on one object from top to bottom, so each expectation depends on the calls before it.
// Moving a setter changes the values expected further down.
TEST(AnalCaseTest, AccessorRules)
{
    CAnalCase c;
    EXPECT_EQ(c.State(), Kavro::Data::LOADSTATE_ULS);
    EXPECT_EQ(c.Term(), Kavro::Data::LOADTERM_SHORT);
    EXPECT_EQ(c.PrestressFactor(), 1.0);
    EXPECT_EQ(c.MEqeMEd(2), 0.7);
    EXPECT_TRUE(c.CodePhi());
    c.SetActive(2, true);
    EXPECT_EQ(c.NumActive(), 3);
    // An index past the end counts as active, which is why a gap filled by SetActive reads true as
    // well.
    EXPECT_TRUE(c.IsActive(40));
    c.SetActive(0, false);
    c.SetActive(4, false);
    EXPECT_EQ(c.NumActive(), 5);
    EXPECT_FALSE(c.IsActive(0));
    EXPECT_TRUE(c.IsActive(3));
    EXPECT_FALSE(c.IsActive(4));
    // Index -1 addresses the whole list: the five entries become false and the list does not grow.
    // SetCreepCoef follows the same convention further down.
    c.SetActive(-1, false);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(c.IsActive(i));

    // Setting index 1 of an empty list gives 0.0 and 3.0. Creep gaps are filled with zero, and
    // reading past the end gives zero too.
    c.SetCreepCoef(1, 3.0);
    EXPECT_EQ(c.NumCreepCoef(), 2);
    EXPECT_EQ(c.CreepCoef(0), 0.0);
    EXPECT_EQ(c.CreepCoef(3), 0.0);
    c.SetCreepCoef(-1, 2.0);
    EXPECT_EQ(c.CreepCoef(0), 2.0);
    EXPECT_EQ(c.CreepCoef(1), 2.0);
    c.SetMEqeMEd(3, 0.5);
    c.SetMEqeMEd(7, 0.1); // no such direction
    EXPECT_EQ(c.MEqeMEd(2), 0.7);
    EXPECT_EQ(c.MEqeMEd(3), 0.5);
    // Reading an unknown direction falls back to the value of direction 3, here 0.5, while the
    // write to direction 7 above changed nothing.
    EXPECT_EQ(c.MEqeMEd(7), 0.5);
    // The effective ratio is the moment ratio times the creep coefficient, here 0.7 * 2.0 = 1.4.
    // Both coefficients are 2.0 at this point, so it must run before the list is changed again.
    EXPECT_DOUBLE_EQ(c.EffCreepRatio(2), 0.7 * 2.0);
    EXPECT_DOUBLE_EQ(c.EffCreepRatio(3), 0.5 * 2.0);
    c.DeleteCreepCoef(0);
    EXPECT_EQ(c.NumCreepCoef(), 1);

    EXPECT_EQ(c.Kt(), 0.4);
    EXPECT_EQ(c.Beta(), 0.5);
    // Kt and Beta follow from the duration setting and are not set themselves: switching to
    // instantaneous loading moves them from 0.4 and 0.5 to 0.6 and 1.0.
    c.SetDurationFact(DURATION_INSTANTANEOUS);
    EXPECT_EQ(c.Kt(), 0.6);
    EXPECT_EQ(c.Beta(), 1.0);

    // SetUls can be called on a const case, and the value is then seen through the original
    // object. Index 8 is stored, while index 9 is ignored and reads as 0.0.
    const CAnalCase& constant = c;
    constant.SetUls(8, 4.5);
    constant.SetUls(9, 1.0);
    EXPECT_EQ(c.Uls(8), 4.5);
    EXPECT_EQ(c.Uls(9), 0.0);
    c.SetIgnorePhi();
    EXPECT_TRUE(c.IgnorePhi() && !c.UserPhi());
}

// Runs with two load terms because the description part of the record can depend on the term:
// OldCase puts a second text after the first one for LONG_SHORT. Nothing may remain in the stream
// after reading, so writer and reader have to agree on that part.
TEST(AnalCaseTest, BinaryRecordRoundTripFieldByField)
{
    for (const Kavro::LoadTerm term :
         {Kavro::Data::LOADTERM_LONG, Kavro::Data::LOADTERM_LONG_SHORT})
    {
        SCOPED_TRACE(term);
        const CAnalCase c = FullCase(Kavro::Data::LOADSTATE_SLS, term);
        MemoryWrite out;
        c.Write(out.file);
        MemoryRead in(out.Bytes());
        const CAnalCase read(in.file);
        ExpectSameCaseRecord(read, c);
        EXPECT_EQ(read.ConstraintCase(), 4);
        EXPECT_EQ(in.file.Remaining(), 0u);
    }
    // An empty description is stored as "none" and reads back empty.
    CAnalCase empty(L"E", Kavro::Data::LOADSTATE_ULS, Kavro::Data::LOADTERM_SHORT);
    MemoryWrite out;
    empty.Write(out.file);
    MemoryRead in(out.Bytes());
    EXPECT_TRUE(CAnalCase(in.file).LoadDesc().Description().empty());
}

TEST(AnalCaseTest, KeywordFormIsWrittenAndReadWithOneFieldList)
{
    for (const Kavro::LoadState state : {Kavro::Data::LOADSTATE_ULS, Kavro::Data::LOADSTATE_SLS})
    {
        SCOPED_TRACE(state);
        const CAnalCase c = FullCase(state, Kavro::Data::LOADTERM_SHORT);
        // The argument 1 selects the keyword form. The reader below needs the same number, or it
        // would take the bytes for a binary record.
        MemoryWrite out(1);
        c.Write(out.file);
        MemoryRead in(out.Bytes(), 1);
        const CAnalCase read(in.file);
        EXPECT_EQ(in.file.Remaining(), 0u);
        // The strength form carries no creep, zeta, active, crack or duration fields, and its
        // reader sets the first creep coefficient to 0; the serviceability form carries no
        // moment ratios and no phi.
        ExpectSameCaseRecord(
            read, c, state == Kavro::Data::LOADSTATE_ULS ? Fields::KeywordUls : Fields::KeywordSls);
        if (state == Kavro::Data::LOADSTATE_ULS)
        {
            EXPECT_EQ(read.CreepCoef(0), 0.0);
        }
    }
    CAnalCase both(L"B", Kavro::Data::LOADSTATE_ULS_SLS, Kavro::Data::LOADTERM_SHORT);
    MemoryWrite out(1);
    // The size is taken before the call instead of assumed to be zero. A case for both limit
    // states has no keyword form, and Write must refuse it before it puts out a single byte, so
    // that no partial record is left in the stream.
    const size_t before = out.Bytes().size();
    EXPECT_THROW(both.Write(out.file), std::runtime_error);
    EXPECT_EQ(out.Bytes().size(), before);
}

// The records are written field by field because Write cannot produce a state name such as BOTH.
// All rows share one layout and differ only in the state, the crack code and the duration name.
TEST(AnalCaseTest, KeywordFormRejectsUnknownCodes)
{
    const struct
    {
        const wchar_t* state;
        int crack;
        const wchar_t* duration;
    } rows[] = {{L"BOTH", 24, L"DUR_NORM"}, {L"SLS", 25, L"DUR_NORM"}, {L"SLS", 26, L"LONGER"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << Kavro::to_string(row.state) << " " << row.crack);
        MemoryWrite out(1);
        out.file.WriteString(L"C");
        out.file.WriteInt(1);
        out.file.WriteString(row.state);
        out.file.WriteString(L"LONG");
        out.file.WriteString(L"none");
        out.file.WriteDouble(1.0);
        for (int i = 0; i < 3; ++i)
            out.file.WriteInt(0);
        out.file.WriteDouble(1.0);
        out.file.WriteInt(row.crack);
        out.file.WriteDouble(0.03);
        out.file.WriteString(row.duration);
        out.file.WriteEnd(false);
        MemoryRead in(out.Bytes(), 1);
        CAnalCase c;
        EXPECT_THROW(c.Read(in.file), std::runtime_error);
    }
}

// A binary case record of an older version, as those programs wrote it.
FixtureWriter OldCase(int v, const std::vector<float>& creep, Kavro::LoadTerm term)
{
    FixtureWriter w;
    w.Header().Module(400432, 1, 13).Record(v, 400432);
    // Values whose width depends on the version: 4-byte floats before version 11, doubles from
    // then on. Fields written with Double directly, such as the moment ratios, have the same width
    // in each version that holds them.
    auto real = [&](double value) -> FixtureWriter&
    { return v < 11 ? w.Float(static_cast<float>(value)) : w.Double(value); };
    w.String(L"Old case").String(L"SLS").Int(3);
    real(0.8);
    // Each version test adds or drops fields at a fixed place. The stream has no field names here,
    // so moving one of these blocks would make the reader take one value for another.
    if (v >= 13)
        w.Int(6);
    real(0.75);
    w.Int(1).Int(static_cast<int>(creep.size()));
    for (const float c : creep)
        real(c);
    if (v >= 12)
    {
        w.Int(2).Double(0.1).Double(0.2);
        w.Int(2).Bool(false).Bool(true);
    }
    real(0.035);
    w.String(Kavro::LoadTermString(term)).String(L"L1 + L2");
    // Only the LONG_SHORT term is followed by this second text. The reader has to consume it
    // without using it, as the description is still expected to be "L1 + L2".
    if (term == Kavro::Data::LOADTERM_LONG_SHORT)
        w.String(L"dropped");
    if (v >= 9)
    {
        w.Double(0.5).Double(0.6);
        real(0.9);
        if (v >= 10)
            w.Int(1);
        if (v >= 12)
            w.End();
    }
    else if (v == 8)
    {
        w.Double(0.6).Double(0.8);
    }
    if (v < 12)
        w.End(); // closed by the module operation, not by the record
    // A further module after the record, so the test can tell whether the reader stopped at the
    // right place.
    w.Module(400433, 1, 1).Int(0).End();
    return w;
}

// Reads one record per version and term and checks what the missing fields become. Before version
// 13 the constraint case is 0, before version 12 the zeta and active lists are empty, and before
// version 10 the duration is 0.
TEST(AnalCaseTest, OlderBinaryLayouts)
{
    const struct
    {
        int version;
        std::vector<float> creep;
        std::vector<double> expectedCreep;
        int constraint;
        int zeta;
        double meqe2, meqe3, phi;
        int duration;
    } rows[] = {
        {13, {1.5f}, {1.5}, 6, 2, 0.5, 0.6, 0.9, 1},
        {12, {1.5f}, {1.5}, 0, 2, 0.5, 0.6, 0.9, 1},
        {11, {1.5f}, {1.5}, 0, 0, 0.5, 0.6, 0.9, 1},
        {10, {1.5f}, {1.5}, 0, 0, 0.5, 0.6, static_cast<double>(0.9f), 1},
        {9, {1.5f}, {1.5}, 0, 0, 0.5, 0.6, static_cast<double>(0.9f), 0},
        // Version 8 holds the effective ratios: divided by the first creep coefficient, which an
        // empty list takes as 2.0.
        {8, {}, {2.0}, 0, 0, 0.6 / 2.0, 0.8 / 2.0, 0.0, 0},
        {8, {1.5f}, {1.5}, 0, 0, 0.6 / 1.5, 0.8 / 1.5, 0.0, 0},
        {7, {}, {2.0}, 0, 0, 0.0, 0.0, 0.0, 0},
    };
    for (const auto& row : rows)
        for (const Kavro::LoadTerm term :
             {Kavro::Data::LOADTERM_LONG, Kavro::Data::LOADTERM_LONG_SHORT})
        {
            SCOPED_TRACE(::testing::Message() << "version " << row.version << " creep "
                                              << row.creep.size() << " term " << term);
            RecordReader in(OldCase(row.version, row.creep, term));
            const CAnalCase c(in.file);
            EXPECT_EQ(c.Name(), L"Old case");
            EXPECT_EQ(c.State(), Kavro::Data::LOADSTATE_SLS);
            EXPECT_EQ(c.Section(), 3);
            // Widening 0.8f to double gives about 0.800000012, which is too far from 0.8 even for
            // EXPECT_DOUBLE_EQ, so the expected value follows the stored width. The 0.75 checked
            // below is exact in both widths and needs no such choice.
            EXPECT_DOUBLE_EQ(c.PrestressFactor(), row.version < 11 ? 0.8f : 0.8);
            EXPECT_EQ(c.ConstraintCase(), row.constraint);
            EXPECT_DOUBLE_EQ(c.MqMgRatio(), 0.75);
            EXPECT_EQ(c.CrackEqn(), CRACKEQ_1);
            ASSERT_EQ(c.NumCreepCoef(), static_cast<int>(row.expectedCreep.size()));
            for (size_t i = 0; i < row.expectedCreep.size(); ++i)
                EXPECT_EQ(c.CreepCoef(static_cast<int>(i)), row.expectedCreep[i]);
            EXPECT_EQ(c.NumZetaMin(), row.zeta);
            EXPECT_EQ(c.NumActive(), row.zeta);
            EXPECT_DOUBLE_EQ(c.CNom(), row.version < 11 ? 0.035f : 0.035);
            EXPECT_EQ(c.Term(), term);
            EXPECT_EQ(c.LoadDesc().Description(), L"L1 + L2");
            EXPECT_DOUBLE_EQ(c.MEqeMEd(2), row.meqe2);
            EXPECT_DOUBLE_EQ(c.MEqeMEd(3), row.meqe3);
            EXPECT_DOUBLE_EQ(c.Phi(), row.phi);
            EXPECT_EQ(c.DurationFact(), row.duration);
            // The module operation closes the record; the next module is still found.
            if (row.version < 12)
                in.file.ReadEnd(false, false);
            Kavro::Data::Key key = 0;
            int count = 0;
            int version = 0;
            Kavro::KavroString<wchar_t> name;
            ASSERT_TRUE(in.file.ReadHeader(key, count, version, name));
            EXPECT_EQ(key, 400433);
        }
}

// Puts a bad count into the creep, zeta or active list in turn while the other two stay empty. As
// doubles, 2147483647 entries would take about 16 GB, so the count has to be refused before memory
// is reserved for it.
TEST(AnalCaseTest, CountsBeyondTheFileFailWithoutAllocating)
{
    for (const int count : {-1, 2147483647})
        for (const int list : {0, 1, 2})
        {
            SCOPED_TRACE(::testing::Message() << "count " << count << " list " << list);
            FixtureWriter w;
            w.Header().Module(400432, 1, 13).Record(13, 400432);
            w.String(L"C").String(L"SLS").Int(1).Double(1.0).Int(0).Double(1.0).Int(0);
            w.Int(list == 0 ? count : 0);
            w.Int(list == 1 ? count : 0);
            w.Int(list == 2 ? count : 0);
            w.Double(0.0).String(L"LONG").String(L"none").End();
            RecordReader in(w);
            CAnalCase c(L"Before", Kavro::Data::LOADSTATE_ULS, Kavro::Data::LOADTERM_SHORT);
            EXPECT_THROW(c.Read(in.file), std::runtime_error);
            // The name "C" comes before the counts in the record, yet the old name is still there.
            // Read must not change the name of an existing case until the lists have been
            // accepted.
            EXPECT_EQ(c.Name(), L"Before");
        }
}

} // namespace
