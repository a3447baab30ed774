/*
 * Checks how concrete, reinforcement, steel and FRP grades, and references to them, are read from
 * older record files and written back. Reading plays the part of the module loop: NextModule reads
 * a header and passes its version on, Dispatch picks the operation for the key, and ReadAll
 * repeats both to the end. Spec structs say what a record holds, FixtureWriter helpers lay it out,
 * and the Expect functions compare the grade with the same spec, allowing for fields that an older
 * version lacks. Operations answer 0 for success, 2 for something newer than they know and 3 for
 * failure. Tests that may show a message put a ScriptedMessageBox in place first and look at its
 * calls.
 */
#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/DataFile.h"
#include "VmData/Enums.h"
#include "VmData/FileStream.h"
#include "VmData/ModelData.h"
#include "VmUtil/StringConv.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Version.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestSupport.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "mfc/App.h"
#include "results/ModuleRecordHeader.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Kavro::CPxFile;
using Kavro::KavroString;
using Kavro::MatType;
using Kavro::Data::Design::CMat;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Design::CMatFrp;
using Kavro::Data::Design::CMatModel;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CMatSteel;
using Kavro::Data::Design::CSegment;
using Kavro::Data::FileIO::CDataFile;
using Kavro::Data::FileIO::CMemoryStream;
using Kavro::Data::FileIO::FILEMODE_READ;
using Kavro::Data::FileIO::FILEMODE_WRITE;
using Kavro::Data::FileIO::FILETYPE_BINARY;
using Kavro::Data::FileIO::FILETYPE_TEXT;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::GradeCommonSpec;
using Kavro::LegacyTest::GradeConcreteSpec;
using Kavro::LegacyTest::GradeCurveSpec;
using Kavro::LegacyTest::GradeFrpSpec;
using Kavro::LegacyTest::GradeOldRebarSpec;
using Kavro::LegacyTest::GradeRebarSpec;
using Kavro::LegacyTest::GradeSteelSpec;
using Kavro::LegacyTest::Named;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;

// Both texts are compared whole with what the message box was given, so a change of wording in the
// reader has to be made here as well.
constexpr const wchar_t* kConcreteReset =
    L"Grades C110 and C120 are not available in TR49\nGrade reset to C100";
constexpr const wchar_t* kRebarReset =
    L"Grade 500H is not available in BS8110 or BS5400\nGrade reset to 460T";

// A value as a float holds it.
double F(double value)
{
    // Files hold most values as 32-bit floats while the grades keep doubles. 0.2 comes back as
    // about 0.200000003, so an expected value has to be narrowed in the same way before an exact
    // comparison.
    return static_cast<float>(value);
}

// The module operations take the version of the module being read from the loop; here the tests
// set it as the loop would after reading the header.
class TestFile : public CPxFile
{
public:
    // Has to be called anew for every module; otherwise an operation would judge a record by the
    // version of the module before it.
    void SetModuleVersion(int version) { m_moduleVersion = version; }
};

// A record file read from bytes, with the model attached.
struct Reading
{
    // Reads nothing yet, not even a signature, so tests can also pass bare references without any
    // file around them. `model` may be null.
    Reading(const std::vector<std::uint8_t>& bytes, CPellixData* model, int type = FILETYPE_BINARY)
        : stream(std::make_unique<CMemoryStream>(bytes))
    {
        CDataFile data(stream.get(), type, FILEMODE_READ);
        file.SetFile(data);
        file.SetData(model);
    }
    // Reads the next module header as the loop does; false at the end of the file.
    bool NextModule()
    {
        if (!file.File().ReadHeader(key, count, version, name))
            return false;
        // The version goes to two places: the record file and the operations' own member. Setting
        // just one would leave the other at the module before.
        file.File().SetVersion(version, false);
        file.SetModuleVersion(version);
        return true;
    }
    // The operation the loop calls for the module just read.
    int Dispatch()
    {
        // Keys 400202 and 2046 share an operation. The key does not tell the two reinforcement
        // layouts apart, because 400202 also occurs with the old one; the module version does.
        switch (key)
        {
        case 400201:
            return file.Concrete(count);
        case 400202:
        case 2046:
            return file.Rebar(count);
        case 400204:
            return file.Steel(count);
        case 400205:
            return file.FRPolymer(count);
        default:
            // An unexpected key is reported as a test failure; -1 is none of the answers the tests
            // expect from an operation.
            ADD_FAILURE() << "module " << key;
            return -1;
        }
    }
    // Reads every module of the file; the results in order.
    std::vector<int> ReadAll()
    {
        // Goes on after an operation that failed. ReadHeader then has to find the next header
        // although the module before it was left half read.
        std::vector<int> results;
        while (NextModule())
            results.push_back(Dispatch());
        return results;
    }

    // Declared before `file`, which works on it through a pointer, so it is destroyed after it. As
    // it lives on the heap, its address stays the same when a Reading is moved.
    std::unique_ptr<CMemoryStream> stream;
    TestFile file;
    Kavro::Data::Key key = 0;
    int count = 0;
    int version = 0;
    KavroString<wchar_t> name;
};

// A module file under way: the record file's signature, then what the test writes.
FixtureWriter ModuleFile()
{
    FixtureWriter out;
    out.Raw({0x89, 'P', 'X', 'R', 'F', '\r', '\n', 0x1a});
    return out;
}

// A model whose code holds 12 concrete grades ("CC1"...; the second "C30/37"), 101
// reinforcement grades, 3 steel and 2 FRP grades.
CPellixData CodeModel(int concrete = 12, int rebar = 101)
{
    // Twelve concrete and 101 reinforcement grades just reach the highest positions that old names
    // lead to, -12 and -101. Tests pass smaller numbers to make those positions missing.
    CPellixData model;
    for (int i = 1; i <= concrete; ++i)
        model.CodeConcMat().push_back(
            Named<CMatConc>(i == 2 ? L"C30/37" : L"CC" + std::to_wstring(i)));
    for (int i = 1; i <= rebar; ++i)
        model.CodeRebarMat().push_back(Named<CMatRebar>(L"RB" + std::to_wstring(i)));
    for (const wchar_t* name : {L"S235", L"S275", L"S355"})
        model.CodeSteelMat().push_back(Named<CMatSteel>(name));
    for (const wchar_t* name : {L"CFRP 1", L"CFRP 2"})
        model.CodeFrpMat().push_back(Named<CMatFrp>(name));
    return model;
}

// One grade reference as a file stores it. A number above 0 comes back as it is, 0 becomes -1, and
// a number below 0 means a grade of the design code, found by the name behind it and answered as
// its negated position.
struct Reference
{
    MatType type;
    int stored;
    const wchar_t* name; ///< written after a stored number below 0
    int expected;
};

FixtureWriter ReferenceFile(const std::vector<Reference>& rows)
{
    FixtureWriter out;
    for (const Reference& row : rows)
    {
        out.Int(row.stored);
        // A name follows a negative number only. A reader that looked for one after 0 or 5 would
        // swallow the next row.
        if (row.stored < 0)
            out.String(row.name);
    }
    // A sentinel: whatever a row did not read shows up here.
    out.Int(4242);
    return out;
}

// For a code grade the name decides and not the stored number: -7 with C30/37 gives -2, because
// that grade is second in the code table. The sentinel at the end shows that each row took exactly
// its own bytes.
TEST(GradeReferenceTest, PositiveZeroAndCodeGradesByName)
{
    CPellixData model = CodeModel();
    const std::vector<Reference> rows = {
        {Kavro::MAT_CONCRETE, 5, L"", 5},
        {Kavro::MAT_CONCRETE, 0, L"", -1},
        {Kavro::MAT_CONCRETE, -7, L"C30/37", -2},
        {Kavro::MAT_REINFORCEMENT, -1, L"RB101", -101},
        {Kavro::MAT_STEEL, -1, L"S355", -3},
        {Kavro::MAT_FRP, -9, L"CFRP 2", -2},
        // Another type takes the stored number as it is, its name read all the same.
        {static_cast<MatType>(0), -4, L"anything", -4},
    };
    Reading in(ReferenceFile(rows).Bytes(), &model);
    for (const Reference& row : rows)
    {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(in.file.ReadMaterial(row.type), row.expected);
    }
    EXPECT_EQ(in.file.ReadInt(), 4242);
    EXPECT_TRUE(in.file.GradeMessages().empty());
    EXPECT_EQ(in.file.ModulesSkipped(), 0);
}

// None of these names is in the code table of the model, so each has to be translated to a fixed
// position. C25_8110 gives -1 and C100_5400 gives -12. Grades C110 and C120 no longer exist and
// fall back to -12 with a message, as 500T falls back to -2.
TEST(GradeReferenceTest, EveryOldNameMapsToTodaysCodeGrade)
{
    const auto box = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> scoped(box);
    CPellixData model = CodeModel();
    const Kavro::MatType c = Kavro::MAT_CONCRETE;
    const Kavro::MatType r = Kavro::MAT_REINFORCEMENT;
    const struct
    {
        MatType type;
        const wchar_t* name;
        int expected;
        const wchar_t* message;
    } rows[] = {
        {c, L"C25_8110", -1, nullptr},          {c, L"C25_5400", -1, nullptr},
        {c, L"C30_8110", -2, nullptr},          {c, L"C30_5400", -2, nullptr},
        {c, L"C35_8110", -3, nullptr},          {c, L"C35_5400", -3, nullptr},
        {c, L"C40_8110", -4, nullptr},          {c, L"C40_5400", -4, nullptr},
        {c, L"C45_8110", -5, nullptr},          {c, L"C45_5400", -5, nullptr},
        {c, L"C50_8110", -6, nullptr},          {c, L"C50_5400", -6, nullptr},
        {c, L"C55_8110", -7, nullptr},          {c, L"C55_5400", -7, nullptr},
        {c, L"C60_8110", -8, nullptr},          {c, L"C60_5400", -8, nullptr},
        {c, L"C70_8110", -9, nullptr},          {c, L"C70_5400", -9, nullptr},
        {c, L"C80_8110", -10, nullptr},         {c, L"C80_5400", -10, nullptr},
        {c, L"C90_8110", -11, nullptr},         {c, L"C90_5400", -11, nullptr},
        {c, L"C100_8110", -12, nullptr},        {c, L"C100_5400", -12, nullptr},
        {c, L"C110_8110", -12, kConcreteReset}, {c, L"C120_8110", -12, kConcreteReset},
        {c, L"C110_5400", -12, kConcreteReset}, {c, L"C120_5400", -12, kConcreteReset},
        {r, L"250R_8110", -1, nullptr},         {r, L"250_HK8110", -1, nullptr},
        {r, L"250R_5400", -1, nullptr},         {r, L"460T_8110", -2, nullptr},
        {r, L"425_HK8110", -2, nullptr},        {r, L"460T_5400", -2, nullptr},
        {r, L"500T_8110", -2, kRebarReset},     {r, L"500T_5400", -2, kRebarReset},
        {r, L"460_HK8110", -3, nullptr},        {r, L"1770_8110", -101, nullptr},
        {r, L"1770_HK8110", -101, nullptr},     {r, L"1770_5400", -101, nullptr},
    };
    FixtureWriter out;
    for (const auto& row : rows)
        out.Int(-1).String(row.name);
    Reading in(out.Bytes(), &model);
    int skipped = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(Kavro::to_string(row.name));
        // The number of boxes before the call shows whether this very row brought one up.
        const size_t shown = box->calls.size();
        EXPECT_EQ(in.file.ReadMaterial(row.type), row.expected);
        if (row.message == nullptr)
        {
            EXPECT_EQ(box->calls.size(), shown);
            continue;
        }
        ++skipped;
        ASSERT_EQ(box->calls.size(), shown + 1);
        EXPECT_EQ(box->calls.back().text, row.message);
        // The low four bits of a message box type hold the buttons; the mask leaves out icon and
        // other flags.
        EXPECT_EQ(box->calls.back().type & 0xFu, static_cast<unsigned>(MB_OK));
    }
    EXPECT_EQ(in.file.ModulesSkipped(), skipped);
    // Four rows for C110 and C120 and two for 500T. Each reset counts as one skipped module, which
    // is why the count is not zero although no module was skipped as a whole.
    EXPECT_EQ(skipped, 6);
    EXPECT_TRUE(in.file.GradeMessages().empty());
}

// An unknown name is no failure and shows no box at once. It gives kUnresolvedGrade and adds one
// message to a list, and reading goes on behind the name.
TEST(GradeReferenceTest, UnknownNamesStayUnresolvedAndAreListed)
{
    const auto box = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> scoped(box);
    CPellixData model = CodeModel();
    const std::vector<Reference> rows = {
        {Kavro::MAT_CONCRETE, -1, L"C45_7777", CPxFile::kUnresolvedGrade},
        // Names compare exactly: another case is another name.
        {Kavro::MAT_CONCRETE, -1, L"c25_8110", CPxFile::kUnresolvedGrade},
        {Kavro::MAT_REINFORCEMENT, -1, L"B500X", CPxFile::kUnresolvedGrade},
        {Kavro::MAT_STEEL, -1, L"S460", CPxFile::kUnresolvedGrade},
        {Kavro::MAT_FRP, -2, L"", CPxFile::kUnresolvedGrade},
    };
    Reading in(ReferenceFile(rows).Bytes(), &model);
    for (const Reference& row : rows)
        EXPECT_EQ(in.file.ReadMaterial(row.type), row.expected);
    // The names were read although nothing matched them.
    EXPECT_EQ(in.file.ReadInt(), 4242);
    const auto& messages = in.file.GradeMessages();
    ASSERT_EQ(messages.size(), rows.size());
    EXPECT_NE(messages[0].find(L"Concrete grade \"C45_7777\""), std::wstring::npos);
    EXPECT_NE(messages[2].find(L"Reinforcement grade \"B500X\""), std::wstring::npos);
    EXPECT_NE(messages[3].find(L"Steel grade \"S460\""), std::wstring::npos);
    // An empty name is listed as well, with nothing between the quotes.
    EXPECT_NE(messages[4].find(L"FRP grade \"\""), std::wstring::npos);
    EXPECT_TRUE(box->calls.empty());
    EXPECT_EQ(in.file.ModulesSkipped(), 0);
}

// Translating an old name is not enough; the position has to exist in the code table. With 11
// concrete grades C90 is found at -11, but C100 needs position 12 and stays unresolved. The
// reinforcement table is empty in both runs.
TEST(GradeReferenceTest, OldNameBeyondTheCodeTableStaysUnresolved)
{
    const auto box = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> scoped(box);
    for (const int concrete : {0, 11})
    {
        SCOPED_TRACE(concrete);
        CPellixData model = CodeModel(concrete, 0);
        const std::vector<Reference> rows = {
            {Kavro::MAT_CONCRETE, -1, L"C100_5400", CPxFile::kUnresolvedGrade},
            {Kavro::MAT_CONCRETE, -1, L"C90_5400", concrete >= 11 ? -11 : 0},
            {Kavro::MAT_REINFORCEMENT, -1, L"250R_8110", CPxFile::kUnresolvedGrade},
        };
        Reading in(ReferenceFile(rows).Bytes(), &model);
        for (const Reference& row : rows)
            EXPECT_EQ(in.file.ReadMaterial(row.type), row.expected);
        EXPECT_EQ(in.file.ReadInt(), 4242);
        // C100 and 250R are missing in both runs, which makes two messages; with an empty concrete
        // table C90 is the third.
        EXPECT_EQ(in.file.GradeMessages().size(), concrete >= 11 ? 2u : 3u);
    }
}

TEST(GradeReferenceTest, OldNumericReferences)
{
    const auto box = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> scoped(box);
    const Kavro::MatType c = Kavro::MAT_CONCRETE;
    const Kavro::MatType r = Kavro::MAT_REINFORCEMENT;
    // Numbers from before names were stored. Concrete has two runs of 14: -15 to -28 repeat -1 to
    // -14, so -25 becomes -11, and the last two of each run are reset to -12 with a message.
    // Reinforcement has runs of four: -1, -5 and -9 give -1, and -4, -8 and -12 give -101. The
    // third of a run differs: -3 and -11 are reset to -2, but -7 gives -3. Numbers beyond the last
    // run, -29 and -13, give -1.
    const struct
    {
        MatType type;
        int stored;
        int expected;
        const wchar_t* message;
    } rows[] = {
        {c, 7, 7, nullptr},
        {c, 0, -1, nullptr},
        {c, -1, -1, nullptr},
        {c, -11, -11, nullptr},
        {c, -12, -12, nullptr},
        {c, -13, -12, kConcreteReset},
        {c, -14, -12, kConcreteReset},
        {c, -15, -1, nullptr},
        {c, -25, -11, nullptr},
        {c, -26, -12, nullptr},
        {c, -27, -12, kConcreteReset},
        {c, -28, -12, kConcreteReset},
        {c, -29, -1, nullptr},
        {r, -1, -1, nullptr},
        {r, -5, -1, nullptr},
        {r, -9, -1, nullptr},
        {r, -2, -2, nullptr},
        {r, -3, -2, kRebarReset},
        {r, -6, -2, nullptr},
        {r, -10, -2, nullptr},
        {r, -11, -2, kRebarReset},
        {r, -7, -3, nullptr},
        {r, -4, -101, nullptr},
        {r, -8, -101, nullptr},
        {r, -12, -101, nullptr},
        {r, -13, -1, nullptr},
        {Kavro::MAT_STEEL, -9, -9, nullptr},
    };
    // Without a model to ask, and with one whose code holds every grade named: the same.
    for (const bool withModel : {false, true})
    {
        SCOPED_TRACE(withModel);
        // Both passes share one box, so the calls of the first are dropped before the second.
        box->calls.clear();
        CPellixData model = CodeModel();
        FixtureWriter out;
        for (const auto& row : rows)
            out.Int(row.stored);
        // Without a model there is no table to check a position against, and the mapped number is
        // answered as it is.
        Reading in(out.Bytes(), withModel ? &model : nullptr);
        int skipped = 0;
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.stored);
            const size_t shown = box->calls.size();
            EXPECT_EQ(in.file.ReadOldMaterial(row.type), row.expected);
            if (row.message == nullptr)
            {
                EXPECT_EQ(box->calls.size(), shown);
                continue;
            }
            ++skipped;
            ASSERT_EQ(box->calls.size(), shown + 1);
            EXPECT_EQ(box->calls.back().text, row.message);
        }
        EXPECT_EQ(in.file.ModulesSkipped(), skipped);
        EXPECT_TRUE(in.file.GradeMessages().empty());
    }
}

// Here the tables are too short: -25 maps to concrete 11 of 3 and -4 to reinforcement 101 of 2, so
// both stay unresolved and are listed. -2 maps to a position that exists.
TEST(GradeReferenceTest, OldNumericReferenceToAMissingCodeGradeStaysUnresolved)
{
    CPellixData model = CodeModel(3, 2);
    FixtureWriter out;
    out.Int(-25).Int(-4).Int(-2);
    Reading in(out.Bytes(), &model);
    EXPECT_EQ(in.file.ReadOldMaterial(Kavro::MAT_CONCRETE), CPxFile::kUnresolvedGrade);
    EXPECT_EQ(in.file.ReadOldMaterial(Kavro::MAT_REINFORCEMENT), CPxFile::kUnresolvedGrade);
    EXPECT_EQ(in.file.ReadOldMaterial(Kavro::MAT_CONCRETE), -2);
    EXPECT_EQ(in.file.GradeMessages().size(), 2u);
}

// Stored types are translated one by one, and a number without a meaning, such as 6, 7 or -1,
// gives MAT_NOTFOUND.
TEST(MapMatTypeTest, OldStoredTypes)
{
    const struct
    {
        int stored;
        MatType expected;
    } rows[] = {{0, Kavro::MAT_CONCRETE},    {1, Kavro::MAT_STEEL},    {2, Kavro::MAT_FRP},
                {100, Kavro::MAT_REFERENCE}, {7, Kavro::MAT_NOTFOUND}, {-1, Kavro::MAT_NOTFOUND},
                {6, Kavro::MAT_NOTFOUND}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(CPxFile::MapMatType(row.stored), row.expected);
    }
    // The enum's own numbers differ from the stored ones: 2 becomes 5 and 100 becomes 256. A
    // stored type must therefore not be cast straight to MatType.
    EXPECT_EQ(static_cast<int>(CPxFile::MapMatType(2)), 5);
    EXPECT_EQ(static_cast<int>(CPxFile::MapMatType(100)), 256);
}

// These operations exist but do no work: four answer 0 and MaterialDesign answers 3, whether the
// file is open for reading or writing.
TEST(MaterialModulesTest, OperationsNoModuleLeadsTo)
{
    CPellixData model;
    for (const int mode : {FILEMODE_READ, FILEMODE_WRITE})
    {
        CMemoryStream stream;
        CPxFile file;
        file.SetFile(CDataFile(&stream, FILETYPE_BINARY, mode));
        file.SetData(&model);
        EXPECT_EQ(file.MatConcrete(1), 0);
        EXPECT_EQ(file.MatRebar(1), 0);
        EXPECT_EQ(file.MatSteel(1), 0);
        EXPECT_EQ(file.MatFrp(1), 0);
        EXPECT_EQ(file.MaterialDesign(1), 3);
        // Reading from the empty stream did not fail and writing left it empty, so neither mode
        // touched it.
        EXPECT_EQ(stream.Length(), 0u);
    }
}

// ---- grade records read from fixture layouts ----

GradeCommonSpec Common(int number, int recordVersion, const std::wstring& name)
{
    GradeCommonSpec c;
    c.number = number;
    c.recordVersion = recordVersion;
    c.name = name;
    // The tables have 2, 1, 3 and 1 points with different values, so one that ends up in the wrong
    // slot is noticed.
    c.tables[0].points = {{0.001f, 20e6f}, {0.0035f, 25e6f}};
    c.tables[1].points = {{0.002f, 10e6f}};
    c.tables[2].points = {{-0.0001f, -2e6f}, {-0.0002f, -1e6f}, {-0.0003f, 0.0f}};
    // A different pair of dimensions for this table, to show that they are taken from the record
    // table by table.
    c.tables[2].x = L"STRAIN";
    c.tables[2].y = L"FORCE";
    c.tables[3].points = {{-0.00005f, -1e6f}};
    // A segment of kind 1 stores five values: lower, upper, A, B and C. Kind 2 leaves out the
    // upper end and stores four, so its 20e6 is C.
    c.uls.segments = {{1, {0.0f, 0.002f, -5e12f, 2e10f, 0.0f}}, {2, {0.002f, 0.0f, 0.0f, 20e6f}}};
    c.uls.compression = L"RECT_PARABOLA";
    c.uls.compressionNumber = 25; // the number that follows a model name replaces it
    c.uls.tension = L"NO_TENSION";
    c.uls.tensionNumber = 21;
    c.sls.compression = L"LINEAR";
    c.sls.compressionNumber = 4;
    // A name that is no model. The number behind it has to be read all the same but must not be
    // used.
    c.sls.tension = L"none of the models";
    c.sls.tensionNumber = -1;
    // Elastic, plastic and failure strain, each as a pair with compression first and tension
    // second.
    c.sls.strains = {0.0004f, 0.0001f, 0.0008f, 0.0002f, 0.0016f, 0.0004f};
    c.sls.gammaF = 1.0f;
    c.sls.gammaE = 1.0f;
    c.sls.segments = {{1, {-0.0001f, 0.0016f, 0.0f, 3e10f, 0.0f}}};
    return c;
}

// Compares the part that all four kinds of grade share. The spec always holds every field; the
// record and material versions in it decide which of them the file really had.
void ExpectCommon(const CMat& grade, const GradeCommonSpec& spec)
{
    EXPECT_EQ(grade.Name(), spec.name);
    EXPECT_EQ(grade.E(), F(spec.e));
    // Density and thermal coefficient: see each kind (older concrete records hold their own).
    if (spec.materialVersion > 1)
    {
        EXPECT_EQ(grade.Nu(), F(spec.nu));
    }
    // The tables in their slots: compression ULS, SLS; tension ULS, SLS.
    const int slots[4][2] = {{1, 2}, {2, 2}, {1, 1}, {2, 1}};
    for (int t = 0; t < 4; ++t)
    {
        SCOPED_TRACE(t);
        const auto& table = grade.Table(slots[t][0], slots[t][1]);
        // Tables came with material version 3. For an older one the grade's tables must be empty,
        // even though the spec lists points.
        if (spec.materialVersion <= 2)
        {
            EXPECT_TRUE(table.empty());
            continue;
        }
        const auto& points = spec.tables[static_cast<size_t>(t)].points;
        ASSERT_EQ(table.size(), points.size());
        for (size_t k = 0; k < points.size(); ++k)
        {
            EXPECT_EQ(table[k].x, static_cast<double>(points[k].first));
            EXPECT_EQ(table[k].y, static_cast<double>(points[k].second));
        }
        // The dimensions are compared only for a table that has points.
        if (!points.empty())
        {
            EXPECT_EQ(table.XDimension(),
                      Kavro::Data::CUnit::DimensionID(spec.tables[static_cast<size_t>(t)].x));
            EXPECT_EQ(table.YDimension(),
                      Kavro::Data::CUnit::DimensionID(spec.tables[static_cast<size_t>(t)].y));
        }
    }
    // State 1 is the ultimate and state 2 the serviceability curve, so the index is the state less
    // one.
    const GradeCurveSpec* curves[2] = {&spec.uls, &spec.sls};
    for (int state = 1; state <= 2; ++state)
    {
        SCOPED_TRACE(state);
        const GradeCurveSpec& c = *curves[state - 1];
        const CMatCurveParam& curve = grade.Curve(state);
        EXPECT_TRUE(curve.Name().empty());
        // The stored number counts only if its name is a known model. RECT_PARABOLA with 25 gives
        // 25, while the unknown name with -1 gives 0.
        const auto model = [](const std::wstring& name, int number)
        { return Kavro::Data::MatModelID(name, 0) > 0 ? number : 0; };
        EXPECT_EQ(curve.MatModel(), CMatModel::FromInts(model(c.compression, c.compressionNumber),
                                                        model(c.tension, c.tensionNumber)));
        EXPECT_EQ(curve.EpsilonElas(2), F(c.strains[0]));
        EXPECT_EQ(curve.EpsilonElas(1), F(c.strains[1]));
        EXPECT_EQ(curve.EpsilonPlas(2), F(c.strains[2]));
        EXPECT_EQ(curve.EpsilonPlas(1), F(c.strains[3]));
        EXPECT_EQ(curve.EpsilonFail(2), F(c.strains[4]));
        EXPECT_EQ(curve.EpsilonFail(1), F(c.strains[5]));
        EXPECT_EQ(grade.Gamma().F(state), F(c.gammaF));
        EXPECT_EQ(grade.Gamma().E(state), F(c.gammaE));
        ASSERT_EQ(curve.NumSegment(), static_cast<int>(c.segments.size()));
        for (int k = 0; k < curve.NumSegment(); ++k)
        {
            const auto& v = c.segments[static_cast<size_t>(k)].values;
            const CSegment& s = curve.Segment(k);
            const bool range = c.segments[static_cast<size_t>(k)].kind == 1;
            // Where A stands in the stored values: behind lower and upper for kind 1, right behind
            // lower for kind 2. B and C follow it in both.
            const size_t at = range ? 2 : 1;
            EXPECT_EQ(s.Lower(), F(v[0]));
            EXPECT_EQ(s.Upper(), range ? F(v[1]) : 0.0);
            EXPECT_EQ(s.A(), F(v[at]));
            EXPECT_EQ(s.B(), F(v[at + 1]));
            EXPECT_EQ(s.C(), F(v[at + 2]));
        }
    }
}

// The expected values depend on two versions. Record version 9 brought Fcdt and version 6 the
// confining stress; a grade from before then reads 0 for them.
void ExpectConcrete(const CMatConc& g, const GradeConcreteSpec& s)
{
    const int b = s.common.recordVersion;
    ExpectCommon(g, s.common);
    // The last value of the common part means something else for each kind of grade: here a
    // concrete strain, for the other three the ultimate strain.
    EXPECT_EQ(g.EpsilonCult(true), F(s.common.closing));
    // CUBE is type 0, and any other name in the spec is expected as type 1.
    EXPECT_EQ(g.Type(), s.type == L"CUBE" ? 0 : 1);
    EXPECT_EQ(g.Fc(), F(s.fc));
    EXPECT_EQ(g.Fcd(), F(s.fcd));
    EXPECT_EQ(g.Fcdc(), F(s.fcdc));
    EXPECT_EQ(g.Fct(), F(s.fct));
    EXPECT_EQ(g.Fcdt(), b > 8 ? F(s.fcdt) : 0.0);
    EXPECT_EQ(g.EpsilonCax(false), F(s.epsCax));
    EXPECT_EQ(g.EpsilonCtran(), F(s.epsCtran));
    const bool constants = s.common.materialVersion > 1;
    // Before record version 7 concrete stored density and, further down, the thermal coefficient
    // itself. From 7 on they come from the common part, which has them from material version 2;
    // failing that, the default of a new grade stays.
    EXPECT_EQ(g.Rho(), b < 7 ? F(s.rho) : (constants ? F(s.common.rho) : CMatConc().Rho()));
    EXPECT_EQ(g.IsLight(), s.light);
    EXPECT_EQ(g.Aggregate(), F(s.aggregate));
    EXPECT_EQ(g.XoverDMax(), F(s.xOverDMax));
    EXPECT_EQ(g.Beta(), F(s.beta));
    EXPECT_EQ(g.Shrink(), F(s.shrink));
    EXPECT_EQ(g.Alpha(), b < 7 ? F(s.alpha) : (constants ? F(s.common.alpha) : CMatConc().Alpha()));
    EXPECT_EQ(g.ConfiningStress(), b >= 6 ? F(s.confining) : 0.0);
}

// The rows pair record versions with material versions, so that the places where the layout
// changes are met on both sides. Each file holds two grades, which shows whether the first was
// read at the right length.
TEST(MaterialModulesTest, ConcreteGradesFieldByField)
{
    const struct
    {
        int recordVersion;
        int materialVersion;
        bool lightAsText;
    } rows[] = {{9, 3, false}, {8, 3, true}, {6, 2, false}, {5, 1, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.recordVersion);
        GradeConcreteSpec first;
        first.common = Common(2, row.recordVersion, L"C40 user");
        first.common.materialVersion = row.materialVersion;
        first.lightAsText = row.lightAsText;
        // Differs from the first in type, light flag and strength, so values left over from the
        // first grade would show.
        GradeConcreteSpec second = first;
        second.common.number = 4;
        second.common.name = L"C50 cube";
        second.type = L"CUBE";
        second.light = false;
        second.fc = 60e6f;
        FixtureWriter out = ModuleFile();
        Kavro::LegacyTest::GradeModuleFile(
            out, 400201, 5,
            {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeConcrete(w, first); },
             [&](FixtureWriter& w) { Kavro::LegacyTest::GradeConcrete(w, second); }},
            true);
        out.OpaqueModule(400999, L"Next");

        CPellixData model;
        Reading in(out.Bytes(), &model);
        ASSERT_TRUE(in.NextModule());
        EXPECT_EQ(in.Dispatch(), 0);
        // Grades 2 and 4 make the table four long. The positions between are filled with default
        // grades, which have no name.
        ASSERT_EQ(model.NumConcMat(), 4);
        ExpectConcrete(model.ConcMat(2), first);
        ExpectConcrete(model.ConcMat(4), second);
        EXPECT_TRUE(model.ConcMat(1).Name().empty());
        // The module is read to its end: the next header follows.
        ASSERT_TRUE(in.NextModule());
        EXPECT_EQ(in.key, 400999);
    }
}

// Fields that came later have a neutral value when the record lacks them: Khard and Xi are 1
// before version 8, FrpCe is 1 before version 9.
void ExpectRebar(const CMatRebar& g, const GradeRebarSpec& s)
{
    const int b = s.common.recordVersion;
    ExpectCommon(g, s.common);
    EXPECT_EQ(g.Rho(), F(s.common.rho));
    EXPECT_EQ(g.Alpha(), F(s.common.alpha));
    EXPECT_EQ(g.EpsilonU(), F(s.common.closing));
    // The bar type is stored by name from record version 9 on; older records have none and give
    // type 1.
    EXPECT_EQ(g.Type(), b > 8 ? Kavro::Data::Design::BarTypeID(s.kind, 1) : 1);
    EXPECT_EQ(g.Fy(), F(s.fy));
    EXPECT_EQ(g.Khard(), b >= 8 ? F(s.khard) : 1.0);
    EXPECT_EQ(g.Fyd(), F(s.fyd));
    EXPECT_EQ(g.Fydc(), F(s.fydc));
    EXPECT_EQ(g.Flim(), F(s.flim));
    EXPECT_EQ(g.EpsilonPlas(), F(s.epsPlas));
    EXPECT_EQ(g.BetaComp(), F(s.betaComp));
    EXPECT_EQ(g.BetaTens(), F(s.betaTens));
    EXPECT_EQ(g.Eta1(), F(s.eta1));
    EXPECT_EQ(g.Eta2(), F(s.eta2));
    EXPECT_EQ(g.K1(), F(s.k1));
    EXPECT_EQ(g.Xi(), b >= 8 ? F(s.xi) : 1.0);
    EXPECT_EQ(g.FrpCe(), b >= 9 ? F(s.ce) : 1.0);
}

// The module version stays 6 throughout; the version inside each record selects the fields.
TEST(MaterialModulesTest, ReinforcementGradesOfTheCurrentLayout)
{
    for (const int b : {10, 9, 8, 7})
    {
        SCOPED_TRACE(b);
        GradeRebarSpec spec;
        spec.common = Common(1, b, L"B500 FRP");
        FixtureWriter out = ModuleFile();
        Kavro::LegacyTest::GradeModuleFile(
            out, 400202, 6, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeRebar(w, spec); }});
        CPellixData model;
        Reading in(out.Bytes(), &model);
        EXPECT_EQ(in.ReadAll(), std::vector<int>{0});
        ASSERT_EQ(model.NumRebarMat(), 1);
        ExpectRebar(model.RebarMat(1), spec);
        if (b > 8)
        {
            // Compared with a plain number as well, because ExpectRebar takes its expected type
            // from BarTypeID and would go along with a wrong mapping there.
            EXPECT_EQ(model.RebarMat(1).Type(), 3);
        }
    }
}

// Module versions 1 to 5 use the old layout, under either key. The grades are written as number 3
// and then number 1, so each has to be stored by its number and not in the order of the file.
TEST(MaterialModulesTest, ReinforcementGradesOfTheOldLayout)
{
    for (const Kavro::Data::Key key : {2046, 400202})
        for (const int v : {1, 2, 3, 4, 5})
        {
            SCOPED_TRACE(key);
            SCOPED_TRACE(v);
            GradeOldRebarSpec first;
            first.number = 3;
            GradeOldRebarSpec second = first;
            second.number = 1;
            second.name = L"Old rebar 2";
            second.fy = 250e6f;
            // Old model codes are not the present numbers: 404 is expected to become 4 and 8 to
            // become 1, as the table of expected grades below says.
            second.ulsCompression = 404;
            second.ulsTension = 8;
            FixtureWriter out = ModuleFile();
            Kavro::LegacyTest::GradeModuleFile(
                out, key, v,
                {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeOldRebar(w, v, first); },
                 [&](FixtureWriter& w) { Kavro::LegacyTest::GradeOldRebar(w, v, second); }});
            CPellixData model;
            Reading in(out.Bytes(), &model);
            EXPECT_EQ(in.ReadAll(), std::vector<int>{0});
            ASSERT_EQ(model.NumRebarMat(), 3);
            const struct
            {
                const CMatRebar& grade;
                const GradeOldRebarSpec& spec;
                int ulsCompression;
                int ulsTension;
            } grades[] = {{model.RebarMat(3), first, 5, 6}, {model.RebarMat(1), second, 4, 1}};
            for (const auto& [g, s, ulsCompression, ulsTension] : grades)
            {
                EXPECT_EQ(g.Name(), s.name);
                EXPECT_EQ(g.Type(), 1);
                EXPECT_EQ(g.Fy(), F(s.fy));
                EXPECT_EQ(g.E(), F(s.e));
                // Each module version added something: 2 the ultimate strain, 3 the first curve, 4
                // the partial factor and 5 the second curve. Below that version the default is
                // expected.
                EXPECT_EQ(g.EpsilonU(), v >= 2 ? F(s.epsU) : 0.0);
                EXPECT_EQ(g.BetaComp(), F(s.betaComp));
                EXPECT_EQ(g.BetaTens(), F(s.betaTens));
                EXPECT_EQ(g.Gamma().F(1), v >= 4 ? F(s.gamma) : 1.0);
                const CMatModel uls =
                    v >= 3 ? CMatModel::FromInts(ulsCompression, ulsTension) : CMatModel();
                // Stored codes 1 and 8 stand for LINEAR and VOID.
                const CMatModel sls = v >= 5 ? CMatModel::FromInts(4, 1) : CMatModel();
                EXPECT_EQ(g.ModelInfo(1), uls);
                EXPECT_EQ(g.ModelInfo(2), sls);
                // The curves bring their segments with them, so a version without the curve has no
                // segment either.
                ASSERT_EQ(g.Curve(1).NumSegment(), v >= 3 ? 1 : 0);
                ASSERT_EQ(g.Curve(2).NumSegment(), v >= 5 ? 1 : 0);
                if (v >= 5)
                {
                    const CSegment& segment = g.Curve(2).Segment(0);
                    EXPECT_EQ(segment.Lower(), F(-0.002));
                    EXPECT_EQ(segment.B(), F(2e11));
                }
            }
        }
}

// Record version 2 added two fields to steel and one to FRP. Version 1 leaves the steel fields at
// 0 and the FRP factor at the value of a new grade.
TEST(MaterialModulesTest, SteelAndFrpGrades)
{
    for (const int b : {1, 2})
    {
        SCOPED_TRACE(b);
        GradeSteelSpec steel;
        steel.common = Common(2, b, L"S355 user");
        // The shared closing value is the ultimate strain for both kinds; different numbers keep
        // the two apart.
        steel.common.closing = 0.15f;
        GradeFrpSpec frp;
        frp.common = Common(1, b, L"CFRP user");
        frp.common.closing = 0.017f;
        FixtureWriter out = ModuleFile();
        Kavro::LegacyTest::GradeModuleFile(
            out, 400204, 1, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeSteel(w, steel); }});
        Kavro::LegacyTest::GradeModuleFile(
            out, 400205, 1, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeFrp(w, frp); }});
        CPellixData model;
        Reading in(out.Bytes(), &model);
        EXPECT_EQ(in.ReadAll(), (std::vector<int>{0, 0}));
        ASSERT_EQ(model.NumSteelMat(), 2);
        const CMatSteel& s = model.SteelMat(2);
        ExpectCommon(s, steel.common);
        EXPECT_EQ(s.Rho(), F(steel.common.rho));
        EXPECT_EQ(s.Alpha(), F(steel.common.alpha));
        EXPECT_EQ(s.EpsilonU(), F(0.15));
        EXPECT_EQ(s.Fy(), F(steel.fy));
        EXPECT_EQ(s.Fu(), F(steel.fu));
        EXPECT_EQ(s.EpsilonP(), b >= 2 ? F(steel.epsP) : 0.0);
        EXPECT_EQ(s.Eh(), b >= 2 ? F(steel.eh) : 0.0);
        ASSERT_EQ(model.NumFrpMat(), 1);
        const CMatFrp& f = model.FrpMat(1);
        ExpectCommon(f, frp.common);
        EXPECT_EQ(f.Rho(), F(frp.common.rho));
        EXPECT_EQ(f.EpsilonU(), F(0.017));
        EXPECT_EQ(f.Strength(), F(frp.strength));
        EXPECT_EQ(f.Bond(), F(frp.bond));
        EXPECT_EQ(f.Ce(), b >= 2 ? F(frp.ce) : CMatFrp().Ce());
    }
}

// The number is used as a position in a table, so it has to lie between 1 and kMaxPosition.
// INT_MAX would otherwise ask for a huge table, and 0 or a negative number has no place in one.
TEST(MaterialModulesTest, GradeNumberOutsideTheTableLimitFailsTheModule)
{
    for (const int number : {INT_MAX, CPellixData::kMaxPosition + 1, 0, -1, INT_MIN})
    {
        SCOPED_TRACE(number);
        GradeSteelSpec good;
        good.common = Common(1, 2, L"Kept");
        GradeSteelSpec bad;
        bad.common = Common(number, 2, L"Bad");
        FixtureWriter out = ModuleFile();
        Kavro::LegacyTest::GradeModuleFile(
            out, 400204, 1,
            {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeSteel(w, good); },
             [&](FixtureWriter& w) { Kavro::LegacyTest::GradeSteel(w, bad); }});
        // The old reinforcement layout stores its number too and must apply the same limits, so it
        // gets a module of its own with the same bad number.
        GradeOldRebarSpec old;
        old.number = number;
        Kavro::LegacyTest::GradeModuleFile(
            out, 2046, 5, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeOldRebar(w, 5, old); }});
        CPellixData model;
        Reading in(out.Bytes(), &model);
        // One answer for each module: the second is still found and judged after the first has
        // failed.
        EXPECT_EQ(in.ReadAll(), (std::vector<int>{3, 3}));
        // What came before stays; nothing grew.
        ASSERT_EQ(model.NumSteelMat(), 1);
        EXPECT_EQ(model.SteelMat(1).Name(), L"Kept");
        EXPECT_EQ(model.NumRebarMat(), 0);
    }
}

// The module versions are known ones, so the refusal has to come from the version inside the
// record. Each is one above the newest readable: 10 for concrete, 11 for reinforcement and 3 for
// steel. The answer is 2 and no grade is stored.
TEST(MaterialModulesTest, NewerRecordVersionsAreNotReadIntoWrongFields)
{
    const auto module =
        [](Kavro::Data::Key key, int version, std::function<void(FixtureWriter&)> grade)
    {
        FixtureWriter out = ModuleFile();
        Kavro::LegacyTest::GradeModuleFile(out, key, version, {std::move(grade)});
        return out;
    };
    GradeConcreteSpec concrete;
    concrete.common = Common(1, 10, L"C");
    GradeRebarSpec rebar;
    rebar.common = Common(1, 11, L"R");
    GradeSteelSpec steel;
    steel.common = Common(1, 3, L"S");
    GradeFrpSpec frp;
    frp.common = Common(1, 2, L"F");
    // For FRP the record version is fine and the material version of the common part is too new,
    // which has to be noticed just the same.
    frp.common.materialVersion = 4;
    const FixtureWriter files[] = {
        module(400201, 5, [&](FixtureWriter& w) { Kavro::LegacyTest::GradeConcrete(w, concrete); }),
        module(400202, 6, [&](FixtureWriter& w) { Kavro::LegacyTest::GradeRebar(w, rebar); }),
        module(400204, 1, [&](FixtureWriter& w) { Kavro::LegacyTest::GradeSteel(w, steel); }),
        module(400205, 1, [&](FixtureWriter& w) { Kavro::LegacyTest::GradeFrp(w, frp); }),
    };
    for (const FixtureWriter& file : files)
    {
        CPellixData model;
        Reading in(file.Bytes(), &model);
        EXPECT_EQ(in.ReadAll(), std::vector<int>{2});
        EXPECT_EQ(
            model.NumConcMat() + model.NumRebarMat() + model.NumSteelMat() + model.NumFrpMat(), 0);
    }
}

// LINEAR is a known name, so the number behind it is used and checked: 9999 fails the module, and
// the grade is not stored in part. Behind an unknown name a bad number does no harm.
TEST(MaterialModulesTest, ModelNumberOutOfRangeFailsTheModule)
{
    GradeSteelSpec steel;
    steel.common = Common(1, 2, L"S");
    steel.common.sls.compressionNumber = 9999;
    steel.common.sls.compression = L"LINEAR";
    FixtureWriter out = ModuleFile();
    Kavro::LegacyTest::GradeModuleFile(
        out, 400204, 1, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeSteel(w, steel); }});
    CPellixData model;
    Reading in(out.Bytes(), &model);
    EXPECT_EQ(in.ReadAll(), std::vector<int>{3});
    EXPECT_EQ(model.NumSteelMat(), 0);
}

// Older files write a model name with a MATMODEL_ prefix, with blanks around it or in small
// letters. If either name were not recognised, its number would be dropped and the pair would not
// be 5 and 6.
TEST(MaterialModulesTest, OlderModelNamesAreMapped)
{
    GradeSteelSpec steel;
    steel.common = Common(1, 2, L"S");
    steel.common.uls.compression = L" MATMODEL_ELAS_PLAS ";
    steel.common.uls.compressionNumber = 5;
    steel.common.uls.tension = L"elas_hard";
    steel.common.uls.tensionNumber = 6;
    FixtureWriter out = ModuleFile();
    Kavro::LegacyTest::GradeModuleFile(
        out, 400204, 1, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeSteel(w, steel); }});
    CPellixData model;
    Reading in(out.Bytes(), &model);
    EXPECT_EQ(in.ReadAll(), std::vector<int>{0});
    ASSERT_EQ(model.NumSteelMat(), 1);
    EXPECT_EQ(model.SteelMat(1).ModelInfo(1), CMatModel::FromInts(5, 6));
    EXPECT_EQ(Kavro::Data::MapMatModel(L"  MatModel_LINEAR"), L"LINEAR");
    // With nothing behind the prefix there is no name to shorten to, and the text comes back as it
    // was.
    EXPECT_EQ(Kavro::Data::MapMatModel(L"MATMODEL_"), L"MATMODEL_");
}

// There is nowhere to store a grade, so the operation fails with 3 instead of using the null
// model.
TEST(MaterialModulesTest, WithoutAModelNothingIsRead)
{
    GradeSteelSpec steel;
    steel.common = Common(1, 2, L"S");
    FixtureWriter out = ModuleFile();
    Kavro::LegacyTest::GradeModuleFile(
        out, 400204, 1, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeSteel(w, steel); }});
    Reading in(out.Bytes(), nullptr);
    EXPECT_EQ(in.ReadAll(), std::vector<int>{3});
}

// In a text file a curve of version 1 has neither strains nor segments. The record is written out
// by hand, and the strengths behind the curves come out right only if the reader expects nothing
// more in them.
TEST(MaterialModulesTest, ATextCurveOfVersionOneHoldsOnlyItsVersionNameAndEndMark)
{
    CMemoryStream stream;
    {
        CDataFile file(&stream, FILETYPE_TEXT, FILEMODE_WRITE);
        file.WriteSignature();
        file.WriteHeader(
            Kavro::ModuleRecordHeaderWithCount(400204, Kavro::Util::CVersion(1, 1), 1, L"Pellix"),
            false);
        file.WriteInt(1); // number
        file.WriteInt(1); // record version
        file.WriteInt(1); // material version
        file.WriteString(L"Text steel");
        file.WriteFloat(200e9f);
        file.WriteFloat(0.05f);
        for (int state = 0; state < 2; ++state)
        {
            // One curve in full: version, name and end mark.
            file.WriteInt(1);
            file.WriteString(L"unused");
            file.WriteEnd(false);
        }
        file.WriteEnd(false);
        file.WriteFloat(275e6f);
        file.WriteFloat(430e6f);
        file.WriteEnd(false);
    }
    CPellixData model;
    Reading in(stream.Bytes(), &model, FILETYPE_TEXT);
    // Reading leaves the signature alone, so it is taken here before the first header is read.
    in.file.File().ReadSignature();
    EXPECT_EQ(in.ReadAll(), std::vector<int>{0});
    ASSERT_EQ(model.NumSteelMat(), 1);
    EXPECT_EQ(model.SteelMat(1).Name(), L"Text steel");
    // Fu is the last value of the record, so it is right only if all before it was read at the
    // right length.
    EXPECT_EQ(model.SteelMat(1).Fu(), F(430e6));
    // The name "unused" is read and dropped: the curve equals a new one.
    EXPECT_EQ(model.SteelMat(1).Curve(1), CMatCurveParam());
}

// ---- write, then read back ----

CMatCurveParam Curve(int compression, int tension, double scale)
{
    // `scale` stretches all strains, so curves made with different scales differ in every strain.
    // Each value that is not zero passes through F, since the file could not give back a double
    // that does not fit a float.
    CMatCurveParam curve;
    curve.SetMatModel(CMatModel::FromInts(compression, tension));
    curve.SetEpsilon(2, F(0.001 * scale), F(0.002 * scale), F(0.0035 * scale));
    curve.SetEpsilon(1, F(0.0001 * scale), F(0.0002 * scale), F(0.0003 * scale));
    curve.AddSegment(CSegment(F(-0.0003 * scale), 0.0, 0.0, F(3e10), 0.0));
    curve.AddSegment(CSegment(0.0, F(0.002 * scale), F(-5e12), F(2e10), 0.0));
    return curve;
}

// Sets the fields shared by all kinds of grade. The scale differs from grade to grade, so a grade
// that is read into another's place does not compare equal.
void Fill(CMat& grade, const std::wstring& name, double scale)
{
    grade.SetName(name);
    grade.SetE(F(3.2e10 * scale));
    grade.SetNu(F(0.2));
    grade.SetRho(F(2400 * scale));
    grade.SetAlpha(F(1e-5));
    grade.SetCurve(1, Curve(14, 21, scale));
    grade.SetCurve(2, Curve(4, 4, scale * 0.5));
    grade.Gamma().SetF(1, F(1.5));
    grade.Gamma().SetE(1, F(1.2));
    grade.Gamma().SetF(2, F(1.1));
    // State and sign of each table, with sign 2 for compression and 1 for tension, in the same
    // order as in ExpectCommon.
    const int slots[4][2] = {{1, 2}, {2, 2}, {1, 1}, {2, 1}};
    for (int t = 0; t < 4; ++t)
    {
        Kavro::Data::CTableD table(Kavro::DIM_STRAIN, Kavro::DIM_STRESS);
        // Table t gets t + 1 points at a stress of (t + 1) * 1e6, so the last has four points at
        // 4e6. Tables that change places differ in length and in values.
        for (int k = 0; k <= t; ++k)
            table.Add(F(0.001 * (k + 1) * scale), F(1e6 * (t + 1)));
        grade.SetTable(slots[t][0], slots[t][1], table);
    }
}

// Two concrete, two reinforcement, one steel and one FRP grade with all later fields set, so the
// newest layouts are used in full.
CPellixData GradeModel()
{
    CPellixData model;
    for (int i = 1; i <= 2; ++i)
    {
        const double s = i;
        CMatConc c;
        Fill(c, L"Concrete " + std::to_wstring(i), s);
        // The two grades differ in type and below in the light flag too, so that both values of
        // each are written.
        c.SetType(i == 1 ? 0 : 1);
        c.SetFc(F(40e6 * s));
        c.SetFcd(F(22e6 * s));
        c.SetFcdc(F(21e6 * s));
        c.SetFct(F(3e6 * s));
        c.SetFcdt(F(1.5e6 * s));
        c.SetEpsilonCult(F(0.0035), true);
        c.SetEpsilonCax(F(0.00175), false);
        c.SetEpsilonCtran(F(0.0007));
        c.SetLight(i == 2);
        c.SetAggregate(F(0.02 * s));
        c.SetXoverDMax(F(0.45));
        c.SetBeta(F(0.8));
        c.SetShrink(F(0.0003));
        c.SetConfiningStress(F(2e6 * s));
        model.SetConcMat(i, c);

        // Types 1 and 3, so one of the two would be wrong if the type were not kept.
        CMatRebar r(i == 1 ? 1 : 3);
        Fill(r, L"Rebar " + std::to_wstring(i), s);
        r.SetFy(F(500e6 * s));
        r.SetEpsilonU(F(0.05));
        r.SetKhard(F(1.08), true);
        r.SetFyd(F(434e6));
        r.SetFydc(F(400e6));
        r.SetFlim(F(450e6));
        r.SetEpsilonPlas(F(0.02));
        r.SetBetaComp(F(0.83));
        r.SetBetaTens(F(0.87));
        r.SetEta1(F(0.7));
        r.SetEta2(F(0.9));
        r.SetK1(F(1.6));
        r.SetXi(F(0.5));
        r.SetFrpCe(F(0.75));
        model.SetRebarMat(i, r);
    }
    CMatSteel s;
    // Scales 3 and 4 for steel and FRP continue the 1 and 2 used above, which keeps all shared
    // values apart.
    Fill(s, L"Steel", 3.0);
    s.SetFy(F(355e6));
    s.SetFu(F(510e6));
    s.SetEpsilonU(F(0.15));
    s.SetEpsilonP(F(0.015));
    s.SetEh(F(2e9));
    model.SetSteelMat(1, s);
    CMatFrp f;
    Fill(f, L"FRP", 4.0);
    f.SetStrength(F(2800e6));
    f.SetBond(F(0.9));
    f.SetCe(F(0.85));
    f.SetEpsilonU(F(0.017));
    model.SetFrpMat(1, f);
    return model;
}

// What a text file keeps of a grade: the curves' models without the binary-only fields.
template <class T> T TextForm(T grade)
{
    for (int state = 1; state <= 2; ++state)
    {
        CMatCurveParam curve;
        // Only the pair of model numbers survives; strains and segments are dropped with the old
        // curve.
        curve.SetMatModel(grade.Curve(state).MatModel());
        grade.SetCurve(state, curve);
    }
    // The partial factors are not in a text file either, so they go back to those of a new grade.
    grade.Gamma() = Kavro::Data::Design::CGamma();
    return grade;
}

// Compares the shared fields of two grades, with both curves and the tables for each state and
// sign. The fields of a single kind are left to the caller.
void ExpectSameBase(const CMat& a, const CMat& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.MaterialId(), b.MaterialId());
    EXPECT_EQ(a.F(), b.F());
    EXPECT_EQ(a.E(), b.E());
    EXPECT_EQ(a.Nu(), b.Nu());
    EXPECT_EQ(a.Rho(), b.Rho());
    EXPECT_EQ(a.Alpha(), b.Alpha());
    EXPECT_EQ(a.Gamma(), b.Gamma());
    for (int state = 1; state <= 2; ++state)
    {
        EXPECT_EQ(a.Curve(state), b.Curve(state)) << "curve " << state;
        for (int sign = 1; sign <= 2; ++sign)
            EXPECT_TRUE(a.Table(state, sign) == b.Table(state, sign)) << "table " << state << sign;
    }
}

// Every grade of `written` in `read`, field by field; a text file keeps no binary-only field.
void ExpectSameGrades(const CPellixData& read, const CPellixData& written, bool binary)
{
    // The counts are asserted before any grade is fetched by number. A failed ASSERT leaves only
    // this helper and not the test, so callers have this check as their last step.
    ASSERT_EQ(read.NumConcMat(), 2);
    ASSERT_EQ(read.NumRebarMat(), 2);
    ASSERT_EQ(read.NumSteelMat(), 1);
    ASSERT_EQ(read.NumFrpMat(), 1);
    for (int i = 1; i <= 2; ++i)
    {
        SCOPED_TRACE(i);
        // For a text file the written grade is first cut down to what such a file can hold, so the
        // comparison stays exact in both forms.
        const CMatConc c = binary ? written.ConcMat(i) : TextForm(written.ConcMat(i));
        const CMatConc& rc = read.ConcMat(i);
        ExpectSameBase(rc, c);
        EXPECT_EQ(rc.Type(), c.Type());
        EXPECT_EQ(rc.Fcd(), c.Fcd());
        EXPECT_EQ(rc.Fcdc(), c.Fcdc());
        EXPECT_EQ(rc.Fct(), c.Fct());
        EXPECT_EQ(rc.Fcdt(), c.Fcdt());
        EXPECT_EQ(rc.EpsilonCult(true), c.EpsilonCult(true));
        EXPECT_EQ(rc.EpsilonCax(false), c.EpsilonCax(false));
        EXPECT_EQ(rc.EpsilonCtran(), c.EpsilonCtran());
        EXPECT_EQ(rc.IsLight(), c.IsLight());
        EXPECT_EQ(rc.Aggregate(), c.Aggregate());
        EXPECT_EQ(rc.XoverDMax(), c.XoverDMax());
        EXPECT_EQ(rc.Beta(), c.Beta());
        EXPECT_EQ(rc.Shrink(), c.Shrink());
        EXPECT_EQ(rc.ConfiningStress(), c.ConfiningStress());

        const CMatRebar r = binary ? written.RebarMat(i) : TextForm(written.RebarMat(i));
        const CMatRebar& rr = read.RebarMat(i);
        ExpectSameBase(rr, r);
        EXPECT_EQ(rr.Type(), r.Type());
        EXPECT_EQ(rr.EpsilonU(), r.EpsilonU());
        EXPECT_EQ(rr.Khard(), r.Khard());
        EXPECT_EQ(rr.Fyd(), r.Fyd());
        EXPECT_EQ(rr.Fydc(), r.Fydc());
        EXPECT_EQ(rr.Flim(), r.Flim());
        EXPECT_EQ(rr.EpsilonPlas(), r.EpsilonPlas());
        EXPECT_EQ(rr.BetaComp(), r.BetaComp());
        EXPECT_EQ(rr.BetaTens(), r.BetaTens());
        EXPECT_EQ(rr.Eta1(), r.Eta1());
        EXPECT_EQ(rr.Eta2(), r.Eta2());
        EXPECT_EQ(rr.K1(), r.K1());
        EXPECT_EQ(rr.Xi(), r.Xi());
        EXPECT_EQ(rr.FrpCe(), r.FrpCe());
    }
    const CMatSteel s = binary ? written.SteelMat(1) : TextForm(written.SteelMat(1));
    const CMatSteel& rs = read.SteelMat(1);
    ExpectSameBase(rs, s);
    EXPECT_EQ(rs.Fu(), s.Fu());
    EXPECT_EQ(rs.EpsilonU(), s.EpsilonU());
    EXPECT_EQ(rs.EpsilonP(), s.EpsilonP());
    EXPECT_EQ(rs.Eh(), s.Eh());
    const CMatFrp f = binary ? written.FrpMat(1) : TextForm(written.FrpMat(1));
    const CMatFrp& rf = read.FrpMat(1);
    ExpectSameBase(rf, f);
    EXPECT_EQ(rf.Bond(), f.Bond());
    EXPECT_EQ(rf.Ce(), f.Ce());
    EXPECT_EQ(rf.EpsilonU(), f.EpsilonU());
}

// The parameter is the form of the file, binary or text.
class MaterialRoundTripTest : public ::testing::TestWithParam<int>
{
};

// Calls the four writing operations one by one and reads the result module by module. Signature
// and headers are handled by the test here and not by the full loop.
TEST_P(MaterialRoundTripTest, GradesWrittenByTheModelReadBackEqual)
{
    const int type = GetParam();
    const CPellixData written = GradeModel();
    CMemoryStream stream;
    {
        CPxFile out;
        CDataFile file(&stream, type, FILEMODE_WRITE);
        file.WriteSignature();
        out.SetFile(file);
        // SetData wants a pointer it may write through, but the model is a const object: an
        // operation that changed it while writing would cause undefined behaviour.
        out.SetData(const_cast<CPellixData*>(&written));
        EXPECT_EQ(out.Concrete(written.NumConcMat()), 0);
        EXPECT_EQ(out.Rebar(written.NumRebarMat()), 0);
        EXPECT_EQ(out.Steel(written.NumSteelMat()), 0);
        EXPECT_EQ(out.FRPolymer(written.NumFrpMat()), 0);
        // Nothing to write, no module.
        EXPECT_EQ(out.FRPolymer(0), 0);
    }
    CPellixData read;
    Reading in(stream.Bytes(), &read, type);
    in.file.File().ReadSignature();
    std::vector<Kavro::Data::Key> keys;
    while (in.NextModule())
    {
        keys.push_back(in.key);
        EXPECT_EQ(in.Dispatch(), 0);
    }
    // Four keys for five calls, since FRPolymer(0) must not leave a module with count 0 behind.
    EXPECT_EQ(keys, (std::vector<Kavro::Data::Key>{400201, 400202, 400204, 400205}));
    ExpectSameGrades(read, written, type == FILETYPE_BINARY);
}

// Names the two runs Binary and Text in the test output in place of an index.
INSTANTIATE_TEST_SUITE_P(BinaryAndText, MaterialRoundTripTest,
                         ::testing::Values(FILETYPE_BINARY, FILETYPE_TEXT),
                         [](const ::testing::TestParamInfo<int>& param)
                         { return param.param == FILETYPE_BINARY ? "Binary" : "Text"; });

// The same model as in the round trip, but through WriteDataModules and ReadDataModules. The test
// writes no signature and no headers itself; that is up to the loop.
TEST(MaterialModulesTest, SavedModelKeepsItsGradesThroughTheModuleLoop)
{
    const auto box = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> scoped(box);
    CPellixData written = GradeModel();
    CMemoryStream stream;
    {
        CPxFile out;
        out.SetData(&written);
        out.SetFile(CDataFile(&stream, FILETYPE_BINARY, FILEMODE_WRITE));
        // The loop answers 1 for success, where a single operation answers 0.
        ASSERT_EQ(out.WriteDataModules(), 1);
    }
    CPellixData read;
    CMemoryStream in(stream.Bytes());
    CPxFile file;
    file.SetData(&read);
    file.SetFile(CDataFile(&in, FILETYPE_BINARY, FILEMODE_READ));
    EXPECT_EQ(file.ReadDataModules(), 1);
    EXPECT_TRUE(box->calls.empty());
    EXPECT_EQ(file.ModulesSkipped(), 0);
    ExpectSameGrades(read, written, true);
}

// One file with all five grade modules, read by the real loop instead of Reading. This covers the
// choice of operation for each key, which the other tests with older layouts make themselves in
// Dispatch.
TEST(MaterialModulesTest, OlderFileWithEveryGradeKindReadsThroughTheModuleLoop)
{
    const auto box = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> scoped(box);
    FixtureWriter out;
    out.Header(Kavro::CProgTitles().FullVersion());
    out.Module(10, 1, 1).String(L"2010-01-01").String(L"ABC").String(L"8.4.0.0").End();
    GradeConcreteSpec concrete;
    concrete.common = Common(1, 9, L"C40");
    GradeRebarSpec rebar;
    rebar.common = Common(1, 10, L"B500");
    GradeOldRebarSpec old;
    // Number 2, because the grade from module 400202 already takes number 1: both reinforcement
    // modules fill the same table, and the later one must not replace the earlier.
    old.number = 2;
    GradeSteelSpec steel;
    steel.common = Common(1, 2, L"S355");
    GradeFrpSpec frp;
    frp.common = Common(1, 2, L"CFRP");
    Kavro::LegacyTest::GradeModuleFile(
        out, 400201, 5, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeConcrete(w, concrete); }},
        true);
    Kavro::LegacyTest::GradeModuleFile(
        out, 400202, 6, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeRebar(w, rebar); }});
    Kavro::LegacyTest::GradeModuleFile(
        out, 2046, 5, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeOldRebar(w, 5, old); }});
    Kavro::LegacyTest::GradeModuleFile(
        out, 400204, 1, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeSteel(w, steel); }});
    Kavro::LegacyTest::GradeModuleFile(
        out, 400205, 1, {[&](FixtureWriter& w) { Kavro::LegacyTest::GradeFrp(w, frp); }});

    CPellixData model;
    CMemoryStream stream(out.Bytes());
    CPxFile file;
    file.SetData(&model);
    file.SetFile(CDataFile(&stream, FILETYPE_BINARY, FILEMODE_READ));
    EXPECT_EQ(file.ReadDataModules(), 1);
    // No grade was reset or refused on the way, as that would have brought up a box.
    EXPECT_TRUE(box->calls.empty());
    ASSERT_EQ(model.NumConcMat(), 1);
    ExpectConcrete(model.ConcMat(1), concrete);
    ASSERT_EQ(model.NumRebarMat(), 2);
    ExpectRebar(model.RebarMat(1), rebar);
    EXPECT_EQ(model.RebarMat(2).Name(), old.name);
    EXPECT_EQ(model.RebarMat(2).Fy(), F(old.fy));
    ASSERT_EQ(model.NumSteelMat(), 1);
    EXPECT_EQ(model.SteelMat(1).Fu(), F(steel.fu));
    ASSERT_EQ(model.NumFrpMat(), 1);
    EXPECT_EQ(model.FrpMat(1).Ce(), F(frp.ce));
}

// Messages are collected while reading and shown together in a single box, so a file with many
// unknown grades does not bring up one box after another.
TEST(MaterialModulesTest, UnresolvedGradesAreListedOnceAtTheEnd)
{
    const auto box = std::make_shared<ScriptedMessageBox>();
    ScopedService<Kavro::Win32::IMessageBox> scoped(box);
    // ShowGradeMessages cannot be called from outside the class, so a derived class passes the
    // call on.
    class Listing : public CPxFile
    {
    public:
        void Show() const { ShowGradeMessages(); }
    };
    CPellixData model = CodeModel();
    FixtureWriter out;
    for (int i = 1; i <= 12; ++i)
        out.Int(-1).String(L"X" + std::to_wstring(i));
    CMemoryStream stream(out.Bytes());
    Listing file;
    file.SetData(&model);
    file.SetFile(CDataFile(&stream, FILETYPE_BINARY, FILEMODE_READ));
    // With an empty list no box may appear.
    file.Show();
    EXPECT_TRUE(box->calls.empty());
    // Odd numbers are looked up as concrete and even ones as steel, so the list has to keep the
    // order of reading across both kinds.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(file.ReadMaterial(i % 2 == 0 ? Kavro::MAT_STEEL : Kavro::MAT_CONCRETE),
                  CPxFile::kUnresolvedGrade);
    file.Show();
    ASSERT_EQ(box->calls.size(), 1u);
    std::wstring expected = L"The following grade(s) are not available in this design code; "
                            L"the parts that use them have no grade";
    // The box names the first ten grades at most. Of the twelve here X11 and X12 are left out, and
    // a line with dots says that there are more.
    for (int i = 1; i <= 10; ++i)
        expected += std::wstring(L"\n\t") + (i % 2 == 0 ? L"Steel" : L"Concrete") + L" grade \"X" +
                    std::to_wstring(i) + L"\"";
    expected += L"\n\t...";
    EXPECT_EQ(box->calls[0].text, expected);
    EXPECT_EQ(box->calls[0].type & 0xFu, static_cast<unsigned>(MB_OK));
}

} // namespace
