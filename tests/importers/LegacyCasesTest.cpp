/*
 * Checks how a legacy reader turns stored loads and load case records into the analysis tasks of a
 * section. Records come either straight from setters or from module bytes that a fixture writer
 * builds and ReadStream parses. BuildLoads must then run before a description such as
 * "1.35L1+1.5L2" can be resolved to a vector. AddUlsTasks and AddSlsTasks take the records of one
 * section index and put cases with matching properties into a shared task. Terms or records that
 * cannot be used are reported through Warnings, and unreadable modules through the message of
 * ReadStream.
 */
#include "LegacyTestSupport.h"

#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kavro::LegacyTest
{
namespace
{

using namespace Kavro::Data;
using Pellix9::AnalysisTask;
using Pellix9::LegacyCaseRecord;
using Pellix9::LegacyFileReader;
using Pellix9::LegacyLoadRecord;
using Pellix9::LegacySlsCaseRecord;
using Pellix9::PellixSection;

/// A section of `components` concrete components and no tasks.
PellixSection SectionOf(int components)
{
    CSection definition;
    for (int i = 0; i < components; ++i)
        definition.AddComponent(CSecComp(MAT_CONCRETE, 0));
    return PellixSection(definition);
}

// Values go in as stored, before the sign change of BuildLoads, so Load(1, -10, 0, 5) later acts
// as (10, 0, 5). Kind 1 makes the record a load; kind 2 would be left out.
LegacyLoadRecord Load(int identifier, double x, double y, double z, int kind = 1)
{
    LegacyLoadRecord record;
    record.identifier = identifier;
    record.kind = kind;
    record.values = Vec3<double>(x, y, z);
    return record;
}

// The section index keeps its default, which the tests below rely on to match section 0. The "Case
// " prefix makes the name differ from the description, so a warning shows which of the two it
// quotes.
LegacyCaseRecord Case(const std::wstring& description, float value = 0.0f,
                      LoadState state = LOADSTATE_ULS, LoadTerm term = LOADTERM_SHORT)
{
    LegacyCaseRecord record;
    record.name = L"Case " + description;
    record.description = description;
    record.taskValue = value;
    record.state = state;
    record.term = term;
    return record;
}

void ExpectVector(const Pellix9::AnalysisCase& c, double x, double y, double z)
{
    EXPECT_NEAR(c.m_input.x, x, 1e-12);
    EXPECT_NEAR(c.m_input.y, y, 1e-12);
    EXPECT_NEAR(c.m_input.z, z, 1e-12);
}

TEST(LegacyCases, CaseFromDescription)
{
    // Stored loads; the reader turns (x, y, z) into (-x, -y, z).
    LegacyFileReader reader;
    reader.SetLoadRecords(
        {Load(1, -10, 0, 5), Load(2, 0, -2, 1), Load(3, 4, 4, 4), Load(4, 1, 2, 3)});
    reader.BuildLoads();
    struct Row
    {
        const wchar_t* description;
        double x, y, z;
    };
    // After the sign change L1 is (10, 0, 5), L2 (0, 2, 1), L3 (-4, -4, 4) and L4 (-1, -2, 3).
    // "L3-L4" therefore gives (-3, -2, 1). The rows also cover a missing factor, a factor without
    // a leading zero, a leading minus, a repeated load and blanks between the parts.
    const Row rows[] = {
        {L"1.35L1+1.5L2", 1.35 * 10 + 1.5 * 0, 1.35 * 0 + 1.5 * 2, 1.35 * 5 + 1.5 * 1},
        {L"L3-L4", -4 - (-1), -4 - (-2), 4 - 3},
        {L"- L2", 0, -2, -1},
        {L".5L1", 5, 0, 2.5},
        {L"-.5L1", -5, 0, -2.5},
        {L"2L1+L1", 30, 0, 15},
        {L" 1.35 L1 + 1.5 L2 ", 13.5, 3, 8.25},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(to_string(row.description));
        AnalysisTask task;
        ASSERT_TRUE(reader.AddCaseFromDescription(task, Case(row.description)));
        ASSERT_EQ(task.m_cases.size(), 1u);
        ExpectVector(task.m_cases[0], row.x, row.y, row.z);
    }
    AnalysisTask task;
    // A text without any load term returns false and must leave the task without a case, so a
    // caller can skip the record.
    EXPECT_FALSE(reader.AddCaseFromDescription(task, Case(L"dead load only")));
    EXPECT_TRUE(task.m_cases.empty());
}

TEST(LegacyCases, LoadsModuleKeepsLoadsWithTheSignRule)
{
    FixtureWriter fixture;
    // Each entry is identifier, kind, then x, y, z. Kinds 0 and 1 both become loads. The second
    // entry for 5 has very different values, so a lookup that took the last one would show up at
    // once.
    fixture.Header().LoadsModule(
        3, {{5, 1, -10, 2, 3}, {6, 0, 1, 1, 1}, {7, 2, 9, 9, 9}, {5, 1, 100, 100, 100}});
    Data::FileIO::CMemoryStream stream(fixture.Bytes());
    LegacyFileReader reader;
    CPellixData document;
    KavroString<wchar_t> message;
    ASSERT_TRUE(reader.ReadStream(stream, document, message)) << to_string(message);
    // All four entries are kept as records, including the strain plane and the duplicate; sorting
    // out happens later in BuildLoads. The three loads after it still include both entries for 5.
    ASSERT_EQ(reader.LoadRecords().size(), 4u);
    reader.BuildLoads();
    ASSERT_EQ(reader.Loads().size(), 3u); // kind 2 is no load
    struct Row
    {
        const wchar_t* description;
        double x, y, z;
    };
    // L5 is stored twice: the first counts. L7 is a strain plane: no load, the term adds nothing.
    for (const Row row : {Row{L"L5", 10, -2, 3}, Row{L"L6", -1, -1, 1}, Row{L"L5+L7", 10, -2, 3}})
    {
        SCOPED_TRACE(to_string(row.description));
        AnalysisTask task;
        // An unknown load does not reject the case: "L5+L7" still returns true and equals L5
        // alone, and the gap is reported only as a warning.
        ASSERT_TRUE(reader.AddCaseFromDescription(task, Case(row.description)));
        ExpectVector(task.m_cases.at(0), row.x, row.y, row.z);
    }
    EXPECT_NE(reader.Warnings().find(L"no load L7"), std::wstring::npos)
        << to_string(reader.Warnings());

    // Versions 1 and 2 carry a flag and a double; version 4 is not read.
    for (int version : {1, 2})
    {
        FixtureWriter old;
        old.Header().LoadsModule(version, {{8, 1, 1, 2, 3}});
        Data::FileIO::CMemoryStream oldStream(old.Bytes());
        LegacyFileReader oldReader;
        ASSERT_TRUE(oldReader.ReadStream(oldStream, document, message)) << to_string(message);
        ASSERT_EQ(oldReader.LoadRecords().size(), 1u) << version;
        // Records hold the raw values; z is the component that the sign rule leaves alone.
        EXPECT_EQ(oldReader.LoadRecords()[0].values.z, 3.0);
    }
    FixtureWriter newer;
    newer.Header().LoadsModule(4, {{8, 1, 1, 2, 3}});
    Data::FileIO::CMemoryStream newerStream(newer.Bytes());
    LegacyFileReader newerReader;
    // An unreadable module does not fail the whole read. ReadStream returns true, and the message
    // alone tells that the module was left out.
    ASSERT_TRUE(newerReader.ReadStream(newerStream, document, message));
    EXPECT_TRUE(newerReader.LoadRecords().empty());
    EXPECT_EQ(message, L"The following module(s) could not be read: Strain planes ");
}

TEST(LegacyCases, StrengthTasks)
{
    LegacyFileReader reader;
    reader.SetLoadRecords({Load(1, -10, 0, 5), Load(2, 0, -2, 1)});
    reader.BuildLoads();
    // A case joins a task only if value, state and term all agree, and tasks appear in the order
    // of their first case. The fifth record still finds the first task although two others were
    // opened in between, so the search is not limited to the latest task.
    std::vector<LegacyCaseRecord> records = {
        Case(L"L1", 0.5f),
        Case(L"L2", 0.5f),                                // joins the first task
        Case(L"L1", 0.5f, LOADSTATE_ULS, LOADTERM_LONG),  // another term
        Case(L"L2", 0.5f, LOADSTATE_SLS, LOADTERM_SHORT), // another state
        Case(L"L1+L2", 0.5f),                             // joins the first task
        Case(L"no terms", 0.75f),                         // no case, no task
    };
    reader.SetUlsCaseRecords(records);
    PellixSection section = SectionOf(1);
    reader.AddUlsTasks(section, 0);
    ASSERT_EQ(section.Tasks().size(), 3u);
    EXPECT_EQ(section.Tasks()[0].m_cases.size(), 3u); // L1, L2 and L1+L2 at 0.5
    EXPECT_EQ(section.Tasks()[1].m_load_term, LOADTERM_LONG);
    EXPECT_EQ(section.Tasks()[2].m_state, LOADSTATE_SLS);
    EXPECT_DOUBLE_EQ(section.Tasks()[0].m_task_value, 0.5);
    EXPECT_NE(reader.Warnings().find(L"Case \"Case no terms\" names no load"), std::wstring::npos);

    // Values are compared to 1e-10: a task value 2e-10 away opens a task of its own.
    LegacyFileReader close;
    close.SetLoadRecords({Load(1, -10, 0, 5)});
    close.BuildLoads();
    LegacyCaseRecord near = Case(L"L1", 0.0f);
    LegacyCaseRecord far = Case(L"L1", 0.0f);
    // The difference has to be tested next to zero: a float near 0.5 moves in steps of about 6e-8
    // and could not hold a distance of 2e-10.
    far.taskValue = 2e-10f;
    close.SetUlsCaseRecords({near, Case(L"2L1", 0.0f), far});
    PellixSection other = SectionOf(1);
    close.AddUlsTasks(other, 0);
    ASSERT_EQ(other.Tasks().size(), 2u);
    EXPECT_EQ(other.Tasks()[0].m_cases.size(), 2u);

    // Records of another section are not this section's.
    PellixSection second = SectionOf(1);
    // The second argument selects the records by their stored section index; these records carry
    // 0, so asking for 1 finds none.
    close.AddUlsTasks(second, 1);
    EXPECT_TRUE(second.Tasks().empty());
}

TEST(LegacyCases, StrengthCaseModules)
{
    const CaseSpec a{12, L"A", L"ULS", 0, 0.0f, 0.0f, {}, L"SHORT", L"L1", L""};
    // This object has version 11 and the one above version 12; both are readable in one module.
    // Only this one has component values and a second description.
    const CaseSpec b{11, L"B", L"ULS", 0, 0.0f, 0.0f, {1.0f, 2.0f}, L"LONG_SHORT", L"L1", L"L2"};
    FixtureWriter fixture;
    fixture.Header().CasesModule(400416, 3, {a, b});
    {
        const std::vector<std::uint8_t>& bytes = fixture.Bytes();
        Data::FileIO::CMemoryStream stream(bytes);
        LegacyFileReader reader;
        CPellixData document;
        KavroString<wchar_t> message;
        ASSERT_TRUE(reader.ReadStream(stream, document, message)) << to_string(message);
        ASSERT_EQ(reader.UlsCaseRecords().size(), 2u);
        const LegacyCaseRecord& second = reader.UlsCaseRecords()[1];
        EXPECT_EQ(second.name, L"B");
        EXPECT_EQ(second.term, LOADTERM_LONG_SHORT);
        EXPECT_EQ(second.secondDescription, L"L2");
        EXPECT_EQ(second.section, 0);
    }
    // Version 2: the records are consumed and none is kept.
    FixtureWriter old;
    // The units module follows on purpose. It can be read only if the skipped case records were
    // consumed to their exact length, so the strain unit below shows that the stream position was
    // right.
    old.Header().CasesModule(400416, 2, {a, b}).UnitsModule(4, {1, 0, 2, 2, 1, 2, 1});
    Data::FileIO::CMemoryStream oldStream(old.Bytes());
    LegacyFileReader oldReader;
    CPellixData document;
    KavroString<wchar_t> message;
    ASSERT_TRUE(oldReader.ReadStream(oldStream, document, message)) << to_string(message);
    EXPECT_TRUE(oldReader.UlsCaseRecords().empty());
    EXPECT_EQ(document.Units().UnitString(DIM_STRAIN, false), L"%");

    // An object of version 13 ends the module's reader; the next module is still read.
    CaseSpec newer = a;
    newer.objectVersion = 13;
    FixtureWriter ended;
    // The unreadable object sits between two good ones: the record before it is kept, while the
    // one after it is lost, which leaves one record.
    ended.Header().CasesModule(400416, 3, {a, newer, b}).UnitsModule(4, {1, 0, 2, 2, 1, 2, 1});
    Data::FileIO::CMemoryStream endedStream(ended.Bytes());
    LegacyFileReader endedReader;
    ASSERT_TRUE(endedReader.ReadStream(endedStream, document, message)) << to_string(message);
    EXPECT_EQ(endedReader.UlsCaseRecords().size(), 1u);
    EXPECT_EQ(document.Units().UnitString(DIM_STRAIN, false), L"%");
    EXPECT_EQ(message, L"The following module(s) could not be read: Strength cases ");
}

LegacySlsCaseRecord Sls(const std::wstring& description, float ratio, std::vector<float> creep = {})
{
    LegacySlsCaseRecord record;
    // The cast to a reference assigns just the base part of the record. A cast to a value would
    // fill a temporary and leave this record unchanged.
    static_cast<LegacyCaseRecord&>(record) = Case(description, 0.0f, LOADSTATE_SLS, LOADTERM_LONG);
    record.mqMgRatio = ratio;
    record.componentValues = std::move(creep);
    return record;
}

TEST(LegacyCases, ServiceabilityTasksByCodeFamily)
{
    struct Row
    {
        int code;
        bool equationSet;
        Design::CrackEqn equation;
        bool ratioSet;
    };
    // The code number decides which options a task receives. The Eurocode group gets a crack
    // equation only, the BS 5400 group also gets the moment ratio, and ACI gets neither. The
    // enumerator in the ACI row is never compared, because its equationSet is false.
    const Row rows[] = {
        {43, true, Design::CrackEqn::EC2_7_9, false},    // EC2, UK annex
        {60, true, Design::CrackEqn::EC2_7_9, false},    // EN 1992-2
        {28, true, Design::CrackEqn::EC2_7_9, false},    // IRC:112-2011
        {6, true, Design::CrackEqn::BS5400_24, true},    // BS 5400-4
        {27, true, Design::CrackEqn::BS5400_24, true},   // IRS bridge rules
        {35, false, Design::CrackEqn::BS5400_24, false}, // ACI 318-19: no crack equation
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.code);
        LegacyFileReader reader;
        reader.SetLoadRecords({Load(1, -10, 0, 5)});
        reader.BuildLoads();
        // Both records have the same ratio, so they share one task even for the codes where the
        // ratio separates tasks.
        reader.SetSlsCaseRecords({Sls(L"L1", 0.5f), Sls(L"2L1", 0.5f)});
        PellixSection section = SectionOf(1);
        reader.AddSlsTasks(section, 0, Design::CConcCode(row.code, -1));
        ASSERT_EQ(section.Tasks().size(), 1u);
        const AnalysisTask& task = section.Tasks()[0];
        EXPECT_EQ(task.m_cases.size(), 2u);
        EXPECT_EQ(task.m_code_options.CrackEqnIsSet(), row.equationSet);
        if (row.equationSet)
        {
            EXPECT_EQ(task.m_code_options.CrackEqn(), row.equation);
        }
        EXPECT_EQ(task.m_code_options.MqMgRatioIsSet(), row.ratioSet);
        if (row.ratioSet)
        {
            EXPECT_DOUBLE_EQ(task.m_code_options.MqMgRatio(), 0.5);
            // The nominal cover is set explicitly to zero together with the ratio, so checking the
            // value alone would not show that the option was set.
            EXPECT_TRUE(task.m_code_options.CnomIsSet());
            EXPECT_EQ(task.m_code_options.Cnom(), 0.0);
        }
    }
}

TEST(LegacyCases, ServiceabilityGrouping)
{
    // BS 5400: a ratio of 0.5 does not join a task of 0.6.
    LegacyFileReader reader;
    reader.SetLoadRecords({Load(1, -10, 0, 5)});
    reader.BuildLoads();
    // The third record matches the first one and must join its task, past the 0.5 task opened in
    // between. That gives two cases at 0.6 and one at 0.5.
    reader.SetSlsCaseRecords({Sls(L"L1", 0.6f), Sls(L"L1", 0.5f), Sls(L"2L1", 0.6f)});
    PellixSection bs = SectionOf(1);
    reader.AddSlsTasks(bs, 0, Design::CConcCode(6, -1));
    ASSERT_EQ(bs.Tasks().size(), 2u);
    EXPECT_EQ(bs.Tasks()[0].m_cases.size(), 2u);
    EXPECT_NEAR(bs.Tasks()[1].m_code_options.MqMgRatio(), 0.5, 1e-7);

    // Creep coefficients per component, compared over the shorter of the two lists (two
    // components): a third value does not matter, a different second value does.
    LegacyFileReader creep;
    creep.SetLoadRecords({Load(1, -10, 0, 5)});
    creep.BuildLoads();
    // The first record opens a task and the second joins it, since 9 and 3 lie beyond the two
    // components. The third differs at 1.0 against 1.5 and opens another. The empty list has
    // nothing to compare, so it agrees with both tasks and goes to the first.
    creep.SetSlsCaseRecords({Sls(L"L1", 0.0f, {2.0f, 1.5f, 9.0f}),
                             Sls(L"L1", 0.0f, {2.0f, 1.5f, 3.0f}), Sls(L"L1", 0.0f, {2.0f, 1.0f}),
                             Sls(L"L1", 0.0f, {})});
    PellixSection two = SectionOf(2);
    creep.AddSlsTasks(two, 0, Design::CConcCode(43, -1));
    ASSERT_EQ(two.Tasks().size(), 2u);
    EXPECT_EQ(two.Tasks()[0].m_cases.size(), 3u); // the record without values agrees
    // The task keeps the list of the record that opened it, all three values included; joining
    // records do not overwrite it. The index is zero-based, so coefficient 2 is the 9.0 of the
    // first record and not the 3.0 of the second.
    EXPECT_EQ(two.Tasks()[0].m_creep_coefficients.size(), 3u);
    EXPECT_DOUBLE_EQ(two.Tasks()[0].CreepCoefficient(2), 9.0);
    EXPECT_DOUBLE_EQ(two.Tasks()[1].CreepCoefficient(1), 1.0);
}

TEST(LegacyCases, ServiceabilityCaseModules)
{
    // Object version 11 has no ratio: 0. Module versions below 11 keep no record.
    const CaseSpec eleven{11, L"S11", L"SLS", 0, 0.0f, 0.7f, {2.0f}, L"LONG", L"L1", L""};
    const CaseSpec twelve{12, L"S12", L"SLS", 0, 0.0f, 0.7f, {2.0f}, L"LONG", L"L1", L""};
    for (int version : {10, 11, 12})
    {
        SCOPED_TRACE(version);
        FixtureWriter fixture;
        fixture.Header().CasesModule(400415, version, {eleven, twelve});
        Data::FileIO::CMemoryStream stream(fixture.Bytes());
        LegacyFileReader reader;
        CPellixData document;
        KavroString<wchar_t> message;
        ASSERT_TRUE(reader.ReadStream(stream, document, message)) << to_string(message);
        if (version < 11)
        {
            // An old module still counts as read, but yields no records, so the indexed checks
            // further down have to be skipped.
            EXPECT_TRUE(reader.SlsCaseRecords().empty());
            continue;
        }
        ASSERT_EQ(reader.SlsCaseRecords().size(), 2u);
        EXPECT_EQ(reader.SlsCaseRecords()[0].mqMgRatio, 0.0f);
        EXPECT_FLOAT_EQ(reader.SlsCaseRecords()[1].mqMgRatio, 0.7f);
        EXPECT_EQ(reader.SlsCaseRecords()[1].componentValues, std::vector<float>{2.0f});
        EXPECT_EQ(reader.SlsCaseRecords()[1].state, LOADSTATE_SLS);
        EXPECT_EQ(reader.SlsCaseRecords()[1].term, LOADTERM_LONG);
    }
}

TEST(LegacyCases, FactorsThatAreNoNumberAreDroppedAndReported)
{
    LegacyFileReader reader;
    reader.SetLoadRecords({Load(1, -10, 0, 5), Load(2, 0, -2, 1)});
    reader.BuildLoads();
    AnalysisTask task;
    // Four hundred nines are about 1e400, beyond the largest double of about 1.8e308, so the
    // factor has no finite value.
    const std::wstring huge(400, L'9');
    ASSERT_TRUE(reader.AddCaseFromDescription(task, Case(huge + L"L1+L2")));
    ASSERT_EQ(task.m_cases.size(), 1u);
    // Only the L1 term is dropped. The case survives with L2 alone, which is (0, 2, 1) after the
    // sign change.
    ExpectVector(task.m_cases[0], 0, 2, 1);
    EXPECT_NE(reader.Warnings().find(L"the term L1 is not a number"), std::wstring::npos)
        << to_string(reader.Warnings());
    // An identifier beyond any int names no load.
    AnalysisTask other;
    // Twenty nines do not fit into 64 bits either. The term must add nothing, rather than wrap
    // around to the identifier of an existing load.
    ASSERT_TRUE(reader.AddCaseFromDescription(other, Case(L"L99999999999999999999+L2")));
    ExpectVector(other.m_cases.at(0), 0, 2, 1);
}

} // namespace
} // namespace Kavro::LegacyTest
