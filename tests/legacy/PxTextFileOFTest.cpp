/*
 * Checks the text form of a model, comma-separated records such as CONCRETE, SECTION and SECT_BAR,
 * in both directions. A typical test builds a CPellixData, writes it with one CPxTextFileOF, reads
 * the text into a second model with another, and compares the two; several then write the second
 * model again and compare the texts. The file object works on the model given by SetData, so that
 * call comes before the reading and writing. A record that cannot be used is dropped while
 * BufferRead still returns true, so the tests judge a read by what the model holds afterwards.
 */
#include "legacy/PxTextFileOF.h"
#include "legacy/PellixData.h"

#include "VmData/CMatModel.h"
#include "VmData/Enums.h"
#include "VmUtil/StringConv.h"
#include "legacy/LegacyTestSupport.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Kavro::CPxTextFileOF;
using Kavro::Data::CTableD;
using Kavro::Data::CUnit;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatModel;
using Kavro::Data::Design::CMatRebar;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::Quiet;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;
using String = Kavro::KavroString<wchar_t>;

// Opens the protected parts: the model keyword check, and a record "REF" of grade references
// that reads and writes through the form's own reference fields.
class OFProbe : public CPxTextFileOF
{
public:
    /// Module 2 writes section `index` as if it had two span positions.
    int WriteModule(int module, int index) override
    {
        // The record writers return 0 for success, the opposite of WriteModule itself, which
        // returns 1. They run in the order section, cover, link, bar groups for one position
        // before the next, and the first that fails ends the module with 0.
        if (module == 2)
        {
            for (int p = 0; p < 2; ++p)
                if (Sections(index, p) != 0 || SecCover(index, p) != 0 || SecLink(index, p) != 0 ||
                    SecGroup(index, p) != 0)
                    return 0;
            return 1;
        }
        return WriteReferences(module, index);
    }

    using CPxTextFileOF::CheckMaterialModel;
    using CPxTextFileOF::ModelKeywords;

    // References with their material types, in the order in which the fields of the REF line are
    // to be written.
    std::vector<std::pair<int, Kavro::MatType>> refsToWrite;
    // One type for each field of the REF line, in the line's order, because ReadMaterial is told
    // the type and the text itself does not carry it.
    std::vector<Kavro::MatType> typesToRead;
    // Results are appended for each REF record, so a test that reads twice with one probe has to
    // clear this in between.
    std::vector<int> refsRead;

    int WriteReferences(int module, int index)
    {
        // Module 1 is the probe's own record. Other numbers, such as 400201 for concrete, go on to
        // the base class, so the probe can still write the ordinary modules.
        if (module != 1)
            return CPxTextFileOF::WriteModule(module, index);
        WriteKey(L"REF");
        for (const auto& [ref, type] : refsToWrite)
            WriteMaterial(ref, type);
        WriteStr(L"\n");
        return 1;
    }

protected:
    KeyAction Dispatch(const String& key, int index) override
    {
        // Keys other than REF go to the base class, which keeps the probe able to read a complete
        // text.
        if (key != L"REF")
            return CPxTextFileOF::Dispatch(key, index);
        for (const auto type : typesToRead)
            refsRead.push_back(ReadMaterial(type));
        return KeyAction::Handled;
    }
};

// Splits at every line feed without looking at quotes, so a quoted field with a line break in it
// would come out as two entries. A line feed at the very end adds no empty entry: a text of two
// ended lines gives two.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wstringstream in(text);
    for (std::wstring line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// The line of `text` that starts with `key` and a comma; empty when there is none.
std::wstring LineOf(const std::wstring& text, const std::wstring& key)
{
    // The search from position 0 can only match at the start of the line, and the comma keeps a
    // key from matching a longer one that begins the same way. The first match is returned, so for
    // SECTION that is the line of the lowest section written.
    for (const auto& line : Lines(text))
        if (line.rfind(key + L",", 0) == 0)
            return line;
    return {};
}

/// Strain in m/m and stress in Pa: the curve text shows the model's own numbers.
CUnit PlainUnits()
{
    // A new CUnit shows strain in per mille, so without these settings the texts below would hold
    // 1 where the table holds 0.001.
    CUnit units;
    EXPECT_TRUE(units.SetUnitString(Kavro::DIM_STRAIN, L"m/m"));
    EXPECT_TRUE(units.SetUnitString(Kavro::DIM_STRESS, L"Pa"));
    return units;
}

// Builds a table on axes 13 and 7, the strain and stress axes here, which are the same two numbers
// that the tests hand to TableString and TableFromString. The points keep the order given.
CTableD Curve(std::initializer_list<std::pair<double, double>> points)
{
    CTableD table(13, 7);
    for (const auto& [x, y] : points)
        table.Add(x, y);
    return table;
}

TEST(PxTextFileOF, CheckMaterialModel)
{
    OFProbe file;
    ASSERT_EQ(file.ModelKeywords().size(), 28u);
    EXPECT_EQ(file.ModelKeywords().front(), L"VOID");
    EXPECT_EQ(file.ModelKeywords().back(), L"RIGID_PLAS");
    // RECT_PARABOLA is also the fallback, so this line alone does not show that case is ignored.
    // It is not: Mander and MANDER with a trailing space both fall back, hence a keyword has to
    // match exactly.
    EXPECT_EQ(file.CheckMaterialModel(L"rect_parabola"), L"RECT_PARABOLA");
    EXPECT_EQ(file.CheckMaterialModel(L"MANDER"), L"MANDER");
    EXPECT_EQ(file.CheckMaterialModel(L"Mander"), L"RECT_PARABOLA");
    EXPECT_EQ(file.CheckMaterialModel(L""), L"RECT_PARABOLA");
    EXPECT_EQ(file.CheckMaterialModel(L"MANDER "), L"RECT_PARABOLA");
    // Every model the program knows by keyword is one of the table's.
    for (int model = 1; model <= Kavro::Data::kMatModelLast; ++model)
    {
        const String keyword = Kavro::Data::MatModelString(model);
        EXPECT_EQ(file.CheckMaterialModel(keyword), keyword) << model;
    }
}

TEST(PxTextFileOF, TableString)
{
    const CTableD table = Curve({{0.001, 20}, {0.0035, 20}});
    // The separator stands between the two numbers of a point and is a semicolon unless the caller
    // passes another; the points themselves are parted by a space.
    EXPECT_EQ(Kavro::TableString(table, PlainUnits(), 13, 7), L"(0.001;20) (0.0035;20)");
    EXPECT_EQ(Kavro::TableString(table, PlainUnits(), 13, 7, L','), L"(0.001,20) (0.0035,20)");
    // A new unit set shows strain in per mille: 0.001 * 1000 and 0.0035 * 1000.
    EXPECT_EQ(Kavro::TableString(table, CUnit(), 13, 7), L"(1;20) (3.5;20)");
    // Five significant digits, in the C locale's form.
    EXPECT_EQ(Kavro::TableString(Curve({{0.00123456, 2.0e7}}), PlainUnits(), 13, 7),
              L"(0.0012346;2e+07)");
    // An empty table gives an empty text, and TableFromString takes an empty text back as a table
    // without points, so the two stay in step.
    EXPECT_EQ(Kavro::TableString(CTableD(13, 7), PlainUnits(), 13, 7), L"");
}

TEST(PxTextFileOF, TableFromString)
{
    struct Case
    {
        const wchar_t* text;
        // With the semicolon as separator a comma is taken too, as in (1,2) (3,4), but a space
        // alone is not: (1 2) fails.
        wchar_t listSeparator;
        bool ok;
        // When the read fails, these are the points found before the fault, and they stay in the
        // table. For (1;2) (3;x) the result is false and the table holds the one point 1, 2, so a
        // caller has to look at the result and not at the size.
        std::vector<std::pair<double, double>> points;
    };
    const std::vector<Case> cases = {
        {L"(0.0035;20)", L';', true, {{0.0035, 20}}},
        {L"(0.0035, 20)", L';', true, {{0.0035, 20}}},
        {L"\"(0.0035;20) (0.01;25)\"", L';', true, {{0.0035, 20}, {0.01, 25}}},
        {L"  (1,2) (3,4)  ", L';', true, {{1, 2}, {3, 4}}},
        {L"(1|2)", L'|', true, {{1, 2}}},
        {L"", L';', true, {}},
        {L"\"\"", L';', true, {}},
        {L"(0.0035;20", L';', false, {}},
        {L"(1;2) (3;x)", L';', false, {{1, 2}}},
        {L"(1;2) 3;4)", L';', false, {{1, 2}}},
        {L")1;2(", L';', false, {}},
        {L"(1;inf)", L';', false, {}},
        {L"(1 2)", L';', false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.text));
        CTableD table(13, 7);
        table.Add(9, 9); // emptied first
        // The table is cleared even when the text turns out to be bad: the point 9, 9 must be gone
        // in the failing cases as well.
        EXPECT_EQ(Kavro::TableFromString(c.text, PlainUnits(), 13, 7, table, c.listSeparator),
                  c.ok);
        ASSERT_EQ(table.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i)
        {
            EXPECT_EQ(table[i].x, c.points[i].first);
            EXPECT_EQ(table[i].y, c.points[i].second);
        }
    }
    // Numbers in the units' units: per mille and MPa back to strain and Pa.
    CUnit units;
    units.SetUnitkNm();
    CTableD table(13, 7);
    ASSERT_TRUE(Kavro::TableFromString(L"(3.5;20)", units, 13, 7, table));
    ASSERT_EQ(table.size(), 1u);
    // Here the numbers go through unit factors, 3.5 / 1000 and 20 * 1e6, so a rounding difference
    // in the last digits is allowed. The cases above use m/m and Pa and can be compared exactly.
    EXPECT_DOUBLE_EQ(table[0].x, 0.0035);
    EXPECT_DOUBLE_EQ(table[0].y, 20e6);
}

// Fills the fields that a CONCRETE line carries, with curves for compression in state 1 and for
// tension in state 2, so one round trip covers both signs.
CMatConc ConcreteGrade(const wchar_t* name)
{
    CMatConc grade;
    grade.SetName(name);
    grade.SetType(1);
    grade.SetFc(32e6);
    grade.SetFct(3.1e6);
    grade.SetFcdt(1.7e6);
    grade.SetE(33.345e9);
    grade.SetEpsilonCult(0.0035, true);
    grade.SetGammaF(1.5);
    grade.SetModelInfo(
        1, CMatModel::FromInts(Kavro::Data::MATMODEL_EXPLICIT, Kavro::Data::MATMODEL_NO_TENSION));
    // The first index is the state and the second the sign: 1 is tension, 2 is compression. A
    // curve reaches the text only if the model of the same state and sign is an explicit one, so
    // SetModelInfo and SetTable have to agree.
    grade.SetTable(1, 2, Curve({{0, 0}, {0.002, 20e6}, {0.0035, 20e6}}));
    grade.SetModelInfo(
        2, CMatModel::FromInts(Kavro::Data::MATMODEL_POPOVICS, Kavro::Data::MATMODEL_EXPLICIT_ENV));
    grade.SetTable(2, 1, Curve({{0, 0}, {0.0001, 3e6}}));
    grade.SetLight(true);
    grade.SetRho(1800.5);
    grade.SetNu(0.2);
    grade.SetAlpha(1e-5);
    grade.SetAggregate(0.016);
    grade.SetBeta(0.85);
    return grade;
}

// State 1 has an explicit compression curve and state 2 has models without one, so the round trip
// passes both forms of the model fields.
CMatRebar RebarGrade(const wchar_t* name)
{
    CMatRebar grade(1);
    grade.SetName(name);
    grade.SetFy(500e6);
    grade.SetE(200e9);
    grade.SetEpsilonU(0.0225);
    grade.SetGammaF(1.15);
    grade.SetGammaE(1.05);
    grade.SetModelInfo(
        1, CMatModel::FromInts(Kavro::Data::MATMODEL_EXPLICIT, Kavro::Data::MATMODEL_ELAS_PLAS));
    grade.SetTable(1, 2, Curve({{0, 0}, {0.0025, 500e6}, {0.0225, 540e6}}));
    grade.SetModelInfo(
        2, CMatModel::FromInts(Kavro::Data::MATMODEL_ELAS_HARD, Kavro::Data::MATMODEL_ELAS_HARD));
    grade.SetXi(0.8);
    return grade;
}

// Here a is the model that was written and b the one read back. Plain numbers are compared without
// a tolerance, so the text has to carry them in full, such as 33345000000 for E.
void ExpectSameConcrete(const CMatConc& a, const CMatConc& b)
{
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.Type(), a.Type());
    EXPECT_EQ(b.Fc(), a.Fc());
    EXPECT_EQ(b.Fct(), a.Fct());
    EXPECT_EQ(b.Fcdt(true), a.Fcdt(true));
    EXPECT_EQ(b.E(), a.E());
    EXPECT_EQ(b.EpsilonCult(true), a.EpsilonCult(true));
    EXPECT_EQ(b.Gamma().F(1), a.Gamma().F(1));
    for (const int state : {1, 2})
    {
        SCOPED_TRACE(state);
        EXPECT_EQ(b.ModelInfo(state), a.ModelInfo(state));
        for (const int sign : {1, 2})
        {
            // Picks the model that governs this curve, since each state has one for compression
            // and one for tension.
            const int model =
                sign == 2 ? a.ModelInfo(state).CompressionId() : a.ModelInfo(state).TensionId();
            if (model == 2 || model == 3)
            {
                // Curve numbers are written with five significant digits, so a grade compared here
                // must not use more: 0.00123456 would come back as 0.0012346.
                EXPECT_EQ(b.Table(state, sign), a.Table(state, sign)) << sign;
            }
            else
            {
                // Without an explicit model no curve is written, so the grade read back must have
                // none. With ConcreteGrade that is the case for tension in state 1, whose model is
                // MATMODEL_NO_TENSION.
                EXPECT_TRUE(b.Table(state, sign).empty()) << sign;
            }
        }
    }
    EXPECT_EQ(b.IsLight(), a.IsLight());
    EXPECT_EQ(b.Rho(), a.Rho());
    EXPECT_EQ(b.Nu(), a.Nu());
    EXPECT_EQ(b.Alpha(), a.Alpha());
    EXPECT_EQ(b.Aggregate(), a.Aggregate());
    EXPECT_EQ(b.Beta(), a.Beta());
}

void ExpectSameRebar(const CMatRebar& a, const CMatRebar& b)
{
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.Fy(), a.Fy());
    EXPECT_EQ(b.E(), a.E());
    EXPECT_EQ(b.EpsilonU(), a.EpsilonU());
    EXPECT_EQ(b.Gamma().F(1), a.Gamma().F(1));
    EXPECT_EQ(b.Gamma().E(1), a.Gamma().E(1));
    for (const int state : {1, 2})
    {
        SCOPED_TRACE(state);
        EXPECT_EQ(b.ModelInfo(state), a.ModelInfo(state));
        // RebarGrade gives a curve to the compression side only, so that is the side to compare,
        // and only where its model is explicit.
        if (a.ModelInfo(state).CompressionId() == 2)
        {
            EXPECT_EQ(b.Table(state, 2), a.Table(state, 2));
        }
    }
    EXPECT_EQ(b.Xi(), a.Xi());
}

TEST(PxTextFileOF, ConcreteModelFields)
{
    CPellixData model;
    CMatConc grade = ConcreteGrade(L"C32/40");
    // ConcreteGrade gave state 1 a compression curve. With the compression model now 0 that curve
    // must not show up in the text.
    grade.SetModelInfo(1, CMatModel::FromInts(0, Kavro::Data::MATMODEL_EXPLICIT));
    // The curve follows the model's units while the plain fields stay in SI: strain 0.0001 becomes
    // 0.1 per mille inside the curve, but the ultimate strain is still written as 0.0035.
    grade.SetTable(1, 1, Curve({{0, 0}, {0.0001, 3e6}}));
    grade.SetModelInfo(2, CMatModel::FromInts(Kavro::Data::MATMODEL_MANDER, 99));
    model.SetConcMat(1, grade);
    CPxTextFileOF file;
    file.SetData(&model);
    CString text;
    // Writes record 1 of the concrete module alone, so the text has neither the header lines nor
    // END.
    ASSERT_TRUE(file.BufferWrite(400201, 1, text));
    // A model without a keyword goes out as the fallback, without a curve; the tension curve
    // of state 1 goes with its field (strain in per mille, stress in Pa).
    EXPECT_EQ(text, L"CONCRETE,1,\"C32/40\",CYL,32000000,3100000,1700000,33345000000,0.0035,1.5,"
                    L"RECT_PARABOLA,EXPLICIT:(0;0) (0.1;3e+06),MANDER,RECT_PARABOLA,LIGHT,1800.5,"
                    L"0.2,1e-05,0.016,0.85\n");
}

TEST(PxTextFileOF, ConcreteFieldsRead)
{
    struct Case
    {
        const wchar_t* type;
        const wchar_t* weight;
        // False means that the whole record is dropped. An unknown or empty strength type does
        // that, and so does an unknown weight word, but an empty weight stands for normal weight.
        // Upper and lower case are the same here, unlike in the model keywords.
        bool ok;
        int storedType;
        bool light;
    };
    const std::vector<Case> cases = {
        {L"CUBE", L"NORM", true, 0, false},       {L"cyl", L"", true, 1, false},
        {L"Cylinder", L"normal", true, 1, false}, {L"CUBE", L"lightweight", true, 0, true},
        {L"CUBES", L"NORM", false, 0, false},     {L"", L"NORM", false, 0, false},
        {L"CUBE", L"HEAVY", false, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(String(c.type) + L"/" + c.weight));
        CPellixData model;
        CPxTextFileOF file;
        file.SetData(&model);
        // Nine fields between the strength and the weight are left empty. They still take up their
        // places, otherwise the weight and the density 2400 would land in the wrong fields.
        ASSERT_TRUE(file.BufferRead(String(L"CONCRETE,2,\"My C\",") + c.type + L",30e6,,,,,,,,,," +
                                        c.weight + L",2400",
                                    false));
        // A refused record is not an unrecognised one: its key is known, so the count stays 0 and
        // only the missing grade shows the refusal.
        EXPECT_EQ(file.NumUnrecognised(), 0);
        if (!c.ok)
        {
            EXPECT_EQ(model.NumConcMat(), 0);
            continue;
        }
        // The record's number is its place in the table, so number 2 read into an empty model
        // makes a table of two, the first being an unfilled grade.
        ASSERT_EQ(model.NumConcMat(), 2);
        const CMatConc& grade = model.ConcMat(2);
        EXPECT_EQ(grade.Name(), L"My C");
        EXPECT_EQ(grade.Type(), c.storedType);
        EXPECT_EQ(grade.Fc(), 30e6);
        EXPECT_EQ(grade.IsLight(), c.light);
        EXPECT_EQ(grade.Rho(), 2400);
    }
}

TEST(PxTextFileOF, ConcreteRecordNumbers)
{
    CPellixData model;
    model.SetConcMat(1, ConcreteGrade(L"A"));
    CPxTextFileOF file;
    file.SetData(&model);
    ASSERT_TRUE(file.BufferRead(L"CONCRETE,0,B,CUBE\nCONCRETE,-1,B,CUBE\n"
                                L"CONCRETE,2000000000,B,CUBE\nCONCRETE,3,\"C\",CUBE",
                                false));
    // The numbers 0, -1 and 2000000000 are refused; the last would otherwise ask for a table of
    // that size. Number 3 is taken, and the gap at 2 is filled with a grade without a name.
    ASSERT_EQ(model.NumConcMat(), 3);
    EXPECT_EQ(model.ConcMat(3).Name(), L"C");
    EXPECT_EQ(model.ConcMat(2).Name(), L"");
}

TEST(PxTextFileOF, RebarReadsXiAndOlderLines)
{
    CPellixData model;
    CPxTextFileOF file;
    file.SetData(&model);
    ASSERT_TRUE(file.BufferRead(L"REBAR,1,\"B500B\",500e6,200e9,0.05,1.15,1,ELAS_PLAS,"
                                L"EXPLICIT:(0;0) (2.5;500000000),0\n"
                                L"REBAR,2,x,500e6,200e9,0.05,1.15,1,ELAS_PLAS,ELAS_PLAS,0.7,"
                                L"LINEAR,BOGUS",
                                false));
    // The second line, with LINEAR and BOGUS after the 0.7, is dropped whole, so only the first
    // grade is there.
    ASSERT_EQ(model.NumRebarMat(), 1);
    const CMatRebar& grade = model.RebarMat(1);
    // The first line ends in 0, and the grade still comes out with a Xi of 1.0.
    EXPECT_EQ(grade.Xi(), 1.0);
    EXPECT_EQ(grade.Name(), L"B500B");
    // One model for both signs in a line of the older form; the curve is the compression one.
    EXPECT_EQ(grade.ModelInfo(1), CMatModel(Kavro::Data::MATMODEL_ELAS_PLAS));
    EXPECT_EQ(grade.ModelInfo(2), CMatModel(Kavro::Data::MATMODEL_EXPLICIT));
    // The strain in the text is in per mille, the unit of a new model: 2.5 / 1000 = 0.0025. The
    // stress is already in Pa.
    EXPECT_EQ(grade.Table(2, 2), Curve({{0, 0}, {0.0025, 500e6}}));
}

TEST(PxTextFileOF, GradeReferences)
{
    CPellixData model;
    CMatConc code1 = ConcreteGrade(L"C25/30");
    CMatConc code2 = ConcreteGrade(L"C30/37");
    // A negative reference counts through the code grades from 1, so -1 is C25/30, the first of
    // this list, and -2 is C30/37. A positive one is the number of a user grade.
    model.CodeConcMat() = {code1, code2};
    CMatRebar codeBar = RebarGrade(L"B500B");
    model.CodeRebarMat() = {codeBar};
    // A user grade bearing a code grade's name does not take the code grade's references.
    model.SetConcMat(1, ConcreteGrade(L"C30/37"));
    model.SetConcMat(2, ConcreteGrade(L"Mine, 2"));

    OFProbe writer;
    writer.SetData(&model);
    // Code grades go out by name and user grades by number, so -2 becomes C30/37 and 2 stays 2.
    // There is no seventh code grade, so -7 is written as the number. The last entry, of type
    // MAT_REFERENCE, writes no field at all, which is why six references give five fields.
    writer.refsToWrite = {{-2, Kavro::MAT_CONCRETE},      {2, Kavro::MAT_CONCRETE},
                          {-1, Kavro::MAT_REINFORCEMENT}, {-7, Kavro::MAT_CONCRETE},
                          {0, Kavro::MAT_STEEL},          {-1, Kavro::MAT_REFERENCE}};
    CString text;
    ASSERT_TRUE(writer.BufferWrite(1, 0, text));
    EXPECT_EQ(text, L"REF,C30/37,2,B500B,-7,0\n");

    OFProbe reader;
    reader.SetData(&model);
    reader.typesToRead = {Kavro::MAT_CONCRETE, Kavro::MAT_CONCRETE, Kavro::MAT_REINFORCEMENT,
                          Kavro::MAT_CONCRETE, Kavro::MAT_STEEL};
    ASSERT_TRUE(reader.BufferRead(text, false));
    // C30/37 comes back as -2 although user grade 1 has the same name: a name is looked for among
    // the code grades before the user grades.
    EXPECT_EQ(reader.refsRead, (std::vector<int>{-2, 2, -1, -7, 0}));

    // Texts written by hand: names without regard to case, user grades too, else 0.
    reader.refsRead.clear();
    // The quotes keep the comma inside the name, so it matches user grade 2. An unknown name gives
    // 0, but the number 12 is kept as it is, even though the model has no such steel grade.
    ASSERT_TRUE(reader.BufferRead(L"REF,c25/30,\"mine, 2\",b500b,nothing,12", false));
    EXPECT_EQ(reader.refsRead, (std::vector<int>{-1, 2, -1, 0, 12}));
}

TEST(PxTextFileOF, HeaderAndModuleTable)
{
    CPellixData model;
    CPxTextFileOF file;
    file.SetData(&model);
    CString text;
    ASSERT_TRUE(file.BufferWrite(text));
    const auto lines = Lines(text);
    // An empty model still gives three comment lines, the four records TITLE, UNIT, PELLIX_SPEC
    // and DES_CODE, and END. Tables without entries add no lines.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], L"!");
    EXPECT_EQ(lines[1], L"! ZRV Data Output");
    EXPECT_EQ(lines[2], L"!");
    EXPECT_EQ(lines[3], L"TITLE,,,,,");
    EXPECT_EQ(lines[4].substr(0, 5), L"UNIT,");
    EXPECT_EQ(lines[5].substr(0, 12), L"PELLIX_SPEC,");
    EXPECT_EQ(lines[6].substr(0, 9), L"DES_CODE,");
    EXPECT_EQ(lines[7], L"END");
    CString none;
    // These calls have nothing to write in this form, which they report by false, and they leave
    // the text empty.
    EXPECT_FALSE(file.BufferWrite(400001, 0, none));
    EXPECT_FALSE(file.BufferWrite(400204, 1, none));
    EXPECT_TRUE(none.empty());
}

TEST(PxTextFileOF, FileAndGradeRecordsReadBack)
{
    CPellixData model;
    model.SetDesignCode(CConcCode(7, -1));
    Kavro::CTitles titles;
    // The titles hold the characters that could break a line apart: the comma between fields,
    // quotes, a line break, a leading ! as in the header's comment lines, and a backslash at the
    // end of a field.
    titles.SetJobTitle(L"Bridge, deck");
    titles.SetSubTitle(L"");
    titles.SetCalcHeading(L"Pier \"P2\"\nheadstock");
    titles.SetJobNumber(L"!42");
    titles.SetInitials(L"ab\\");
    model.SetTitle(titles);
    CUnit units;
    units.SetUnitkNm();
    // The curves are written in this unit, so a strain of 0.0035 goes out as 0.35. The UNIT line
    // stands before the grades in the text; with the units unknown at that point the curves would
    // be read to the wrong scale.
    units.SetUnitString(Kavro::DIM_STRAIN, L"%");
    model.SetUnits(units);
    Kavro::Data::Pellix::CSpec spec;
    spec.SetBendingAxes(Kavro::Data::BENDOP_UNIAXIAL);
    spec.SetCover(0.0425);
    spec.SetCoverCnom(false);
    spec.SetSurfTol(0.0015);
    spec.SetAggregate(0.01);
    spec.SetStrip(true);
    spec.SetBeta(0.45);
    spec.SetK(1.1);
    model.SetSpecPellix(spec);
    model.SetConcMat(1, ConcreteGrade(L"C32/40 mixed Case"));
    model.SetConcMat(2, ConcreteGrade(L"a,\"b\""));
    model.SetRebarMat(1, RebarGrade(L"B500B"));
    model.SetRebarMat(2, RebarGrade(L"Tendon\\"));

    CPxTextFileOF writer;
    writer.SetData(&model);
    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));

    // Starts from another code than the one written, so finding 7 afterwards shows that the
    // DES_CODE record was really applied.
    CPellixData back(CConcCode(3, -1));
    CPxTextFileOF reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    EXPECT_EQ(back.Title(), titles);
    EXPECT_EQ(back.DesignCode().Code(), 7);
    EXPECT_EQ(back.Units(), units);
    const auto got = back.SpecPellix();
    EXPECT_EQ(got.BendingAxes(), spec.BendingAxes());
    EXPECT_EQ(got.Cover(), spec.Cover());
    EXPECT_EQ(got.CoverCnom(), spec.CoverCnom());
    EXPECT_EQ(got.SurfTol(), spec.SurfTol());
    EXPECT_EQ(got.Aggregate(), spec.Aggregate());
    EXPECT_EQ(got.Strip(), spec.Strip());
    EXPECT_EQ(got.Beta(), spec.Beta());
    EXPECT_EQ(got.K(), spec.K());
    ASSERT_EQ(back.NumConcMat(), 2);
    ASSERT_EQ(back.NumRebarMat(), 2);
    for (int i = 1; i <= 2; ++i)
    {
        SCOPED_TRACE(i);
        ExpectSameConcrete(model.ConcMat(i), back.ConcMat(i));
        ExpectSameRebar(model.RebarMat(i), back.RebarMat(i));
    }

    // Written again, the text is the same.
    CPxTextFileOF again;
    again.SetData(&back);
    CString rewritten;
    ASSERT_TRUE(again.BufferWrite(rewritten));
    // Equal texts also cover what the comparisons above leave out, and show that reading and
    // writing once more changes nothing.
    EXPECT_EQ(rewritten, text);
}

TEST(PxTextFileOF, BadRecordsLeaveTheModel)
{
    Quiet quiet;
    CPellixData model(CConcCode(7, -1));
    CPxTextFileOF file;
    file.SetData(&model);
    // Each of these records has a fault of its own, and none may stop the read or the records
    // after it. A short TITLE is not refused: the fields it lacks are left empty.
    ASSERT_TRUE(file.BufferRead(L"DES_CODE,NO SUCH CODE,UK\nPELLIX_SPEC,BIAXIAL,0.03,maybe\n"
                                L"REBAR,1,x,abc\nTITLE,a,b\nUNIT,kN,furlong",
                                false));
    EXPECT_EQ(file.NumUnrecognised(), 0);
    EXPECT_EQ(model.DesignCode().Code(), 7);
    // The cover 0.03 stands before the faulty field, so this shows that the record is applied only
    // once it has been read as a whole.
    EXPECT_EQ(model.SpecPellix().Cover(), Kavro::Data::Pellix::CSpec().Cover());
    EXPECT_EQ(model.NumRebarMat(), 0);
    EXPECT_EQ(model.Title().JobTitle(), L"a");
    EXPECT_EQ(model.Title().Initials(), L"");
    // A unit the tables do not hold keeps the new set's unit.
    EXPECT_EQ(model.Units().UnitString(1, false), L"kN");
    EXPECT_EQ(model.Units().UnitString(2, false), CUnit().UnitString(2, false));
    // Faults in single records are passed over in silence; a message box appears only when the
    // reader itself fails, as in ReadErrorOutsideARecord.
    EXPECT_TRUE(quiet.boxes->calls.empty());
}

} // namespace

namespace
{

using Kavro::Data::CCover;
using Kavro::Data::CLink;
using Kavro::Data::CSecComp;
using Kavro::Data::CSection;

// Makes a section with one component from a profile text such as RECT 500 300. A negative grade
// refers to a code grade, as in the grade references. The member type is 2, which ConcreteSection
// later changes to 3.
CSection SolidSection(const wchar_t* name, int type, const char* profile, int grade)
{
    CSection section{String(name)};
    CSecComp component(type, 0);
    component.SetFromDesc(std::string(profile));
    component.SetMaterialGrade(grade);
    section.SetComponent(0, component);
    section.SetMemberType(2);
    return section;
}

CSection ConcreteSection(const wchar_t* name)
{
    CSection section = SolidSection(name, Kavro::MAT_CONCRETE, "RECT 500 300", 1);
    CSecComp& component = section.Component(0);
    component.SetZeta(0.4);
    component.SetAggregate(0.014);
    // The 2 comes back as the last field of the written line, SECT_LINK,1,0.01,DISCRETE,2.
    CLink link(2, 0, false, false);
    link.SetBar(0, 0.01);
    component.SetLink(link);
    CCover cover(0.04);
    // One side differs from the rest, so a single uniform value could not carry this cover.
    cover.SetBottom(0.05);
    component.SetCover(cover);
    section.SetMemberType(3);
    return section;
}

void ExpectSameSection(const CSection& a, const CSection& b)
{
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.MemberType(), a.MemberType());
    // The loop reads components of b by the indices of a, so the counts must agree first. In a
    // helper ASSERT leaves only the helper, and the calling test goes on. Bar groups are not
    // compared here; BarGroupsReadBack does that itself.
    ASSERT_EQ(b.NumComponent(), a.NumComponent());
    for (int j = 0; j < a.NumComponent(); ++j)
    {
        SCOPED_TRACE(j);
        const CSecComp& x = a.Component(j);
        const CSecComp& y = b.Component(j);
        EXPECT_EQ(y.MaterialType(), x.MaterialType());
        EXPECT_EQ(y.MaterialGrade(), x.MaterialGrade());
        EXPECT_EQ(y.UserDesc(), x.UserDesc());
        EXPECT_EQ(y.Offset().x, x.Offset().x);
        EXPECT_EQ(y.Offset().y, x.Offset().y);
        EXPECT_EQ(y.Cover(), x.Cover());
        EXPECT_EQ(y.Zeta(), x.Zeta());
        EXPECT_EQ(y.Aggregate(), x.Aggregate());
        EXPECT_EQ(y.GetLink().Bar(0), x.GetLink().Bar(0));
        EXPECT_EQ(y.GetLink().Mat(), x.GetLink().Mat());
        EXPECT_EQ(y.GetLink().Spiral(), x.GetLink().Spiral());
    }
}

/// A model with a section of every kind; grade 1 of each user table and code grades.
CPellixData SectionModel()
{
    CPellixData model;
    model.SetConcMat(1, ConcreteGrade(L"C30/37"));
    model.SetRebarMat(1, RebarGrade(L"B500B"));
    model.SetRebarMat(2, RebarGrade(L"B500C"));
    Kavro::Data::Design::CMatSteel steel;
    steel.SetName(L"S355");
    // The steel section below refers to this grade as -1. The text carries only its name, so a
    // model that reads it needs the same code grades set beforehand.
    model.CodeSteelMat() = {steel};
    Kavro::Data::Design::CMatFrp frp;
    frp.SetName(L"CFRP");
    model.SetFrpMat(1, frp);

    model.SetSection(1, ConcreteSection(L"Beam, B1 [mixed Case]"));
    model.SetSection(2, SolidSection(L"Steel column", Kavro::MAT_STEEL, "STD C 300", -1));
    model.SetSection(3, SolidSection(L"Strip", Kavro::MAT_FRP, "RECT 1.2 50", 1));
    CSection composite{String(L"Composite")};
    for (int j = 0; j < 2; ++j)
    {
        CSecComp component(0, 0);
        // Gives the places 0.25 and 0.5 in x. These values are exact in binary, so they can be
        // compared without a tolerance after the round trip.
        component.SetOffset({0.25 * (j + 1), -0.125});
        composite.SetComponent(j, component);
    }
    model.SetSection(4, composite);
    return model;
}

} // namespace

TEST(PxTextFileOFSections, ReadBackEqual)
{
    CPellixData model = SectionModel();
    // The composite's components are references to other sections.
    CSection composite = model.Section(4);
    for (auto& component : composite.Components())
        component.SetMaterialType(Kavro::MAT_REFERENCE);
    model.SetSection(4, composite);

    CPxTextFileOF writer;
    writer.SetData(&model);
    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));
    // The writer adds the span position to the name, and the comma in the name makes it quote the
    // two together. The reader takes [midspan] off again.
    EXPECT_EQ(LineOf(text, L"SECTION").substr(0, 47),
              L"SECTION,1,\"Beam, B1 [mixed Case][midspan]\",CONC");
    EXPECT_EQ(LineOf(text, L"SECT_LINK"), L"SECT_LINK,1,0.01,DISCRETE,2");

    CPellixData back;
    back.CodeSteelMat() = model.CodeSteelMat();
    CPxTextFileOF reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    ASSERT_EQ(back.NumSection(), 4);
    // Section 4 is left out because it is a composite, whose line gives a material type and an
    // offset per component instead of a profile; those are checked below.
    for (int i = 1; i <= 3; ++i)
    {
        SCOPED_TRACE(i);
        ExpectSameSection(model.Section(i), back.Section(i));
    }
    // A composite keeps its components' places.
    ASSERT_EQ(back.Section(4).NumComponent(), 2);
    EXPECT_EQ(back.Section(4).MaterialType(1), Kavro::MAT_REFERENCE);
    EXPECT_EQ(back.Section(4).Component(1).Offset().x, 0.5);
    EXPECT_EQ(back.Section(4).Component(1).Offset().y, -0.125);

    CPxTextFileOF again;
    again.SetData(&back);
    CString rewritten;
    ASSERT_TRUE(again.BufferWrite(rewritten));
    // LineOf returns the first match, so this compares the line of section 1.
    EXPECT_EQ(LineOf(rewritten, L"SECTION"), LineOf(text, L"SECTION"));
}

// A composite read with no components is written as a composite of none, and so reads back
// with its name.
TEST(PxTextFileOFSections, ASectionWithoutComponentsReadsBackWithItsName)
{
    CPellixData model;
    CPxTextFileOF file;
    file.SetData(&model);
    ASSERT_TRUE(file.BufferRead(L"SECTION,1,Comp[midspan],COMP,0\n", false));
    ASSERT_EQ(model.NumSection(), 1);
    ASSERT_EQ(model.Section(1).NumComponent(), 0);

    CString written;
    ASSERT_TRUE(file.BufferWrite(written));
    EXPECT_EQ(LineOf(written, L"SECTION"), L"SECTION,1,Comp[midspan],COMP,0");
    CPellixData back;
    CPxTextFileOF reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(written, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    ASSERT_EQ(back.NumSection(), 1);
    EXPECT_EQ(back.Section(1).Name(), L"Comp");
    CString rewritten;
    ASSERT_TRUE(reader.BufferWrite(rewritten));
    // The model that was read writes the very same text, so the count of 0 survives a second trip
    // as well as the first.
    EXPECT_EQ(rewritten, written);
}

// A cover or link line for a section without components gives it a first component of no
// material of its own; the section is still written as a line its reader takes back, with its
// name, and the text written again is the same.
TEST(PxTextFileOFSections, ASectionWithAComponentOfNoMaterialReadsBackWithItsName)
{
    const struct
    {
        const wchar_t* text;
        // When appending, the number in the line is not used: section 3 goes after the sections
        // there are, here none, and becomes section 1. That is where the SECT_COVER,1 line finds
        // it.
        bool append;
        // The end of the line, COMP,1,0,0,0, stands for one component with material 0 at the
        // offset 0, 0.
        const wchar_t* line;
    } cases[] = {
        {L"SECTION,3,Comp[midspan],COMP,0\nSECT_COVER,1,UNIFORM,0.03\n", true,
         L"SECTION,1,Comp[midspan],COMP,1,0,0,0"},
        {L"SECTION,1,Comp[midspan],COMP,0\nSECT_LINK,1,0.01,DISCRETE\n", false,
         L"SECTION,1,Comp[midspan],COMP,1,0,0,0"},
        {L"SECT_COVER,1,UNIFORM,0.03\n", false, L"SECTION,1,[midspan],COMP,1,0,0,0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.text));
        CPellixData model;
        CPxTextFileOF file;
        file.SetData(&model);
        ASSERT_TRUE(file.BufferRead(c.text, c.append));
        CString written;
        ASSERT_TRUE(file.BufferWrite(written));
        EXPECT_EQ(LineOf(written, L"SECTION"), c.line);

        CPellixData back;
        CPxTextFileOF reader;
        reader.SetData(&back);
        ASSERT_TRUE(reader.BufferRead(written, false));
        EXPECT_EQ(reader.NumUnrecognised(), 0);
        ASSERT_EQ(back.NumSection(), 1);
        EXPECT_EQ(back.Section(1).Name(), model.Section(1).Name());
        EXPECT_EQ(back.Section(1).Component(0).Cover(), model.Section(1).Component(0).Cover());
        CString rewritten;
        ASSERT_TRUE(reader.BufferWrite(rewritten));
        EXPECT_EQ(rewritten, written);
    }
}

TEST(PxTextFileOFSections, SpanPositionsAreRecordsOfTheirOwn)
{
    CPellixData model = SectionModel();
    OFProbe writer;
    writer.SetData(&model);
    CString text;
    ASSERT_TRUE(writer.BufferWrite(2, 1, text));
    const auto lines = Lines(text);
    // Two positions with three lines each: section, cover and link.
    ASSERT_EQ(lines.size(), 6u); // no bar groups: no SECT_BAR line
    EXPECT_EQ(lines[0].substr(0, 10), L"SECTION,1,");
    EXPECT_EQ(lines[1].substr(0, 13), L"SECT_COVER,1,");
    EXPECT_EQ(lines[2].substr(0, 12), L"SECT_LINK,1,");
    EXPECT_EQ(lines[3].substr(0, 48), L"SECTION,2,\"Beam, B1 [mixed Case][support]\",CONC,");

    CPellixData back;
    CPxTextFileOF reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    ASSERT_EQ(back.NumSection(), 2);
    EXPECT_EQ(back.Section(1).Name(), L"Beam, B1 [mixed Case]");
    // Only the midspan suffix is dropped on reading. The support suffix stays in the name, so the
    // two records of one section can still be told apart.
    EXPECT_EQ(back.Section(2).Name(), L"Beam, B1 [mixed Case][support]");
    EXPECT_EQ(back.Section(2).Component(0).Cover(), model.Section(1).Component(0).Cover());
}

TEST(PxTextFileOFSections, RecordsOfOneLine)
{
    struct Case
    {
        const wchar_t* text;
        // The size of the table afterwards, not the number of records read: a record numbered 3
        // gives 3, with empty sections before it, and a refused one gives 0.
        int sections;
        std::function<void(const CPellixData&)> check;
    };
    const std::vector<Case> cases = {
        // A cover for a number without a section makes one.
        {L"SECT_COVER,3,VAR,0.01,0.02,0.03,0.04", 3,
         [](const CPellixData& m)
         {
             const CCover& c = m.Section(3).Component(0).Cover();
             EXPECT_EQ(c.Top(), 0.01);
             EXPECT_EQ(c.Right(), 0.04);
             EXPECT_TRUE(m.Section(1).Name().empty());
         }},
        {L"SECT_COVER,1,uni,0.03", 1,
         [](const CPellixData& m) { EXPECT_EQ(m.Section(1).Component(0).Cover(), CCover(0.03)); }},
        {L"SECT_COVER,1,SOME,0.03", 0, nullptr},
        {L"SECT_LINK,1,0.012", 1,
         [](const CPellixData& m)
         {
             // Without a word after the bar size the link counts as a spiral; the word links makes
             // it a discrete one.
             EXPECT_TRUE(m.Section(1).Component(0).GetLink().Spiral());
             EXPECT_EQ(m.Section(1).Component(0).GetLink().Bar(0), 0.012);
         }},
        {L"SECT_LINK,1,0.012,links", 1,
         [](const CPellixData& m) { EXPECT_FALSE(m.Section(1).Component(0).GetLink().Spiral()); }},
        {L"SECT_LINK,1,0.012,HOOPS", 0, nullptr},
        {L"SECTION,1,X,COMP,2000000000", 0, nullptr},
        {L"SECTION,1,X,COMP,2,0,0.1,0.2", 0, nullptr}, // two announced, one given
        {L"SECTION,1,X,COMP,-1", 0, nullptr},
        {L"SECTION,1,X,COMP,1,0,0.1,0.2", 1,
         [](const CPellixData& m) { EXPECT_EQ(m.Section(1).Component(0).Offset().y, 0.2); }},
        {L"SECTION,1,X,TIMBER,RECT 100 100", 0, nullptr},
        {L"SECTION,1,X,,RECT 100 100", 0, nullptr},
        {L"SECTION,1,X,CONC,RECT 100 abc", 0, nullptr},
        {L"SECTION,2000000000,X,CONC,RECT 100 100", 0, nullptr},
        {L"SECTION,2,x[MIDSPAN],conc,RECT 100 100,1,,no,0.3,0.008,0.02", 2,
         [](const CPellixData& m)
         {
             // After the grade come two more fields, then zeta 0.3, link bar 0.008 and aggregate
             // 0.02. The span suffix and the material word are matched in either case.
             const CSecComp& c = m.Section(2).Component(0);
             EXPECT_EQ(m.Section(2).Name(), L"x");
             EXPECT_EQ(m.Section(2).MemberType(), 3);
             EXPECT_EQ(c.MaterialType(), Kavro::MAT_CONCRETE);
             EXPECT_EQ(c.MaterialGrade(), 1);
             EXPECT_EQ(c.Zeta(), 0.3);
             EXPECT_EQ(c.GetLink().Bar(0), 0.008);
             EXPECT_EQ(c.Aggregate(), 0.02);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.text));
        CPellixData model;
        CPxTextFileOF file;
        file.SetData(&model);
        ASSERT_TRUE(file.BufferRead(c.text, false));
        EXPECT_EQ(file.NumUnrecognised(), 0);
        ASSERT_EQ(model.NumSection(), c.sections);
        // Refused records have no check, and calling an empty std::function would throw.
        if (c.check)
            c.check(model);
    }
}

TEST(PxTextFileOFSections, Appending)
{
    const CString text = L"SECTION,1,A,CONC,RECT 100 100\nSECT_COVER,1,UNIFORM,0.05\n"
                         L"SECTION,2,B,STEEL,RECT 100 100\nSECT_LINK,2,0.01,SPIRAL\n";
    // Appending puts the sections after those there are; the other records keep the file's
    // numbers.
    {
        CPellixData model = SectionModel();
        CPxTextFileOF file;
        file.SetData(&model);
        ASSERT_TRUE(file.BufferRead(text, true));
        ASSERT_EQ(model.NumSection(), 6);
        EXPECT_EQ(model.Section(5).Name(), L"A");
        EXPECT_EQ(model.Section(6).Name(), L"B");
        // The cover line says 1 and so changes the section 1 that was already there, not the
        // appended A, which is now number 5.
        EXPECT_EQ(model.Section(1).Component(0).Cover(), CCover(0.05));
    }
    // In the section mode -1 each section and the records after it go after the model's.
    {
        CPellixData model = SectionModel();
        CPxTextFileOF file;
        file.SetData(&model);
        // Must be set before the read, since it decides where the sections go as they are met.
        // Here SECT_COVER,1 follows section A to number 5 and SECT_LINK,2 follows B to number 6.
        file.SetSection(-1);
        ASSERT_TRUE(file.BufferRead(text, false));
        ASSERT_EQ(model.NumSection(), 6);
        EXPECT_EQ(model.Section(5).Name(), L"A");
        EXPECT_EQ(model.Section(5).Component(0).Cover(), CCover(0.05));
        EXPECT_EQ(model.Section(6).Component(0).GetLink().Bar(0), 0.01);
        // Compared with a freshly built model, because the one that was read into can no longer
        // show what the cover was before.
        EXPECT_EQ(model.Section(1).Component(0).Cover(),
                  SectionModel().Section(1).Component(0).Cover());
    }
}

TEST(PxTextFileOF, SectionForcesReadBack)
{
    CPellixData model;
    for (int i = 1; i <= 2; ++i)
    {
        Kavro::Data::CSecLoad load(i + 1, 20 + i);
        load.Plane().SetValue(0, -1.25e6 * i);
        load.Plane().SetValue(1, 3.5e5);
        load.Plane().SetValue(2, 0.1);
        load.SetName(i == 1 ? L"" : L"ULS, 1");
        model.SetLoad(i, load);
    }
    CPxTextFileOF writer;
    writer.SetData(&model);
    CString line;
    ASSERT_TRUE(writer.BufferWrite(400411, 1, line));
    // The fields are the record number, load case 21, the words SECTION and FORCE, section 2, the
    // three values in SI units and the name, which is empty here and still leaves its comma.
    EXPECT_EQ(line, L"SEC_FORCE,1,21,SECTION,FORCE,2,-1250000,350000,0.1,\n");
    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));
    CPellixData back;
    CPxTextFileOF reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    EXPECT_EQ(back.Loads(), model.Loads());
    // An older line (section 0, no name) reads; appending goes after the loads there are.
    ASSERT_TRUE(reader.BufferRead(L"SEC_FORCE,1,5,SECTION,FORCE,0,1,2,3", true));
    // The line's own number is 1, but with append set it becomes load 3 and leaves the first two
    // in place.
    ASSERT_EQ(back.NumLoad(), 3);
    EXPECT_EQ(back.Load(3).LoadCase(), 5);
    EXPECT_EQ(back.Load(3).Plane().Value(2), 3.0);
    ASSERT_TRUE(reader.BufferRead(L"SEC_FORCE,2000000000,5,SECTION,FORCE,0,1,2,3", false));
    EXPECT_EQ(back.NumLoad(), 3);
}

namespace
{

// Sets two of the three reference points. The third stays not a number and is written as NaN,NaN.
Kavro::Data::CBarGroup LineGroup(int bundles, int inBundle, int grade)
{
    Kavro::Data::CBarGroup group;
    group.SetDefinition(Kavro::Data::REBAR_LINE);
    group.SetBar(0.02);
    group.SetMaterial(grade);
    group.SetNumBundle(bundles);
    group.SetNumInBundle(inBundle);
    group.SetCode(L'A');
    group.SetRefPt(0, {-0.1, -0.2});
    group.SetRefPt(1, {0.1, -0.2});
    return group;
}

/// A bar line of one group on section 1, with the group's bundle and prestress texts.
String BarLine(const String& bundle, const String& prestress)
{
    // Both texts go in as they are, so a prestress such as PRE_SX,0.002,1 fills three fields of
    // the line.
    return L"SECT_BAR,1,1,X,UNDEF,0.01,1,RECT,0,1,LINE,0.02,1,NO," + bundle +
           L",A,-0.1,-0.2,0.1,-0.2,0,0," + prestress;
}

} // namespace

TEST(PxTextFileOFSections, BarGroupsReadBack)
{
    CPellixData model = SectionModel();
    model.CodeRebarMat() = {RebarGrade(L"B500A")};
    CSection section = model.Section(1);
    Kavro::Data::CRebar& rebar = section.Component(0).GeneralRebar(true);
    rebar.SetDefinition(Kavro::Data::REBAR_BEAM);
    rebar.SetArrange(2);
    Kavro::Data::CBarGroup first = LineGroup(3, 2, 2);
    // The last argument has the opposite sense of Exclude(): true gives PRE_FI, which reads back
    // as not excluded, while the false of the second group gives PRE_TX. The first argument picks
    // the letter before it: 0 is S, 1 is F and 2 is T.
    first.SetPreStress(Kavro::Data::CPreStress(1, 1.5e5, 0.9, true));
    Kavro::Data::CBarGroup second = LineGroup(4, 1, -1);
    // A blank code is written in quotes, as " ", so that it is not taken for an empty field.
    second.SetCode(L' ');
    second.SetRefPt(2, {0.0, 0.25});
    second.SetPreStress(Kavro::Data::CPreStress(2, 1.1e9, 1.0, false));
    Kavro::Data::CBarGroup third = LineGroup(2, 1, 1);
    third.SetPreStress(Kavro::Data::CPreStress(0, 0.0, 1.0, true)); // no value: none
    rebar.SetGroup(0, first);
    rebar.SetGroup(1, second);
    rebar.SetGroup(2, third);
    model.SetSection(1, section);

    CPxTextFileOF writer;
    writer.SetData(&model);
    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));
    const std::wstring line = LineOf(text, L"SECT_BAR");
    // Three bundles of two bars are written as 3(2); the second group, with one bar in each
    // bundle, has just 4.
    EXPECT_NE(line.find(L",LINE,0.02,2,NO,3(2),A,-0.1,-0.2,0.1,-0.2,NaN,NaN,PRE_FI,150000,0.9,"),
              std::wstring::npos)
        << Kavro::to_string(line);
    EXPECT_NE(line.find(L",B500A,NO,4,\" \",-0.1,-0.2,0.1,-0.2,0,0.25,PRE_TX,1100000000,1,"),
              std::wstring::npos)
        << Kavro::to_string(line);
    EXPECT_NE(line.find(L",PRE_NONE"), std::wstring::npos);

    CPellixData back;
    // The bar groups and the steel section name code grades, and a name can only be turned back
    // into its negative number if these lists are filled before the read.
    back.CodeRebarMat() = model.CodeRebarMat();
    back.CodeSteelMat() = model.CodeSteelMat();
    CPxTextFileOF reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    ASSERT_EQ(back.NumSection(), model.NumSection());
    ExpectSameSection(model.Section(1), back.Section(1));
    const auto& got = back.Section(1).Component(0).Concrete().GeneralRebar();
    EXPECT_EQ(got.Definition(), Kavro::Data::REBAR_BEAM);
    EXPECT_EQ(got.Arrange(), 2);
    ASSERT_EQ(got.NumGroup(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // The expected groups come from the local section, which rebar still refers to, and not
        // from the copy in the model.
        const auto& a = rebar.Groups()[static_cast<size_t>(i)];
        const auto& b = got.Groups()[static_cast<size_t>(i)];
        EXPECT_EQ(b.Definition(), a.Definition());
        EXPECT_EQ(b.Bar(), a.Bar());
        EXPECT_EQ(b.Material(), a.Material());
        EXPECT_EQ(b.NumBundle(), a.NumBundle());
        EXPECT_EQ(b.NumInBundle(), a.NumInBundle());
        EXPECT_EQ(b.Code(), a.Code());
        // A point not set stays not set.
        for (int k = 0; k < 3; ++k)
        {
            // NaN is not equal even to itself, so the two points are first compared for being set,
            // and their coordinates only if they are.
            EXPECT_EQ(std::isnan(b.RefPt(k).x), std::isnan(a.RefPt(k).x));
            if (!std::isnan(a.RefPt(k).x))
            {
                EXPECT_EQ(b.RefPt(k).x, a.RefPt(k).x);
                EXPECT_EQ(b.RefPt(k).y, a.RefPt(k).y);
            }
        }
        if (a.PreStress().Value() != 0.0)
        {
            EXPECT_EQ(b.PreStress(), a.PreStress());
        }
        else
        {
            // The third group has a force type but the value 0, so it was written as PRE_NONE and
            // comes back without any prestress.
            EXPECT_FALSE(b.PreStress().IsSet());
        }
        // Placed from the line: bundles times bars.
        EXPECT_EQ(b.NumBar(), a.NumBundle() * a.NumInBundle());
    }
}

TEST(PxTextFileOFSections, BundleAndPrestressTexts)
{
    struct Case
    {
        // A number of bundles with the bars per bundle in brackets, or 1 without them. A second
        // closing bracket is let through, but an inner number of 0 is not.
        const wchar_t* bundle;
        const wchar_t* prestress;
        bool ok;
        int bundles;
        int inBundle;
        // The value -1 means no prestress; 0, 1 and 2 come from the letters S, F and T.
        int action;
        bool exclude;
    };
    const std::vector<Case> cases = {
        {L"3(2)", L"PRE_NONE", true, 3, 2, -1, false},
        {L"3", L"pre_none", true, 3, 1, -1, false},
        {L"3(2))", L"PRE_SX,0.002,1", true, 3, 2, 0, true},
        {L"3", L"PRE_FI,5e5,0.8", true, 3, 1, 1, false},
        {L"3", L"PRE_TI,1e9,1", true, 3, 1, 2, false},
        {L"3(x)", L"PRE_NONE", false, 0, 0, 0, false},
        {L"(2)", L"PRE_NONE", false, 0, 0, 0, false},
        {L"x", L"PRE_NONE", false, 0, 0, 0, false},
        {L"3(0)", L"PRE_NONE", false, 0, 0, 0, false},
        {L"3", L"PRE_Q", false, 0, 0, 0, false},
        {L"3", L"PRE_SZ,1,1", false, 0, 0, 0, false},
        {L"3", L"PRE_XI,1,1", false, 0, 0, 0, false},
        {L"3", L"", false, 0, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(String(c.bundle) + L" " + c.prestress));
        CPellixData model;
        CPxTextFileOF file;
        file.SetData(&model);
        ASSERT_TRUE(file.BufferRead(BarLine(c.bundle, c.prestress), false));
        if (!c.ok)
        {
            // One bad group drops the whole bar line, so not even the section it names is made.
            EXPECT_EQ(model.NumSection(), 0);
            continue;
        }
        ASSERT_EQ(model.NumSection(), 1);
        const auto& rebar = model.Section(1).Component(0).Concrete().GeneralRebar();
        ASSERT_EQ(rebar.NumGroup(), 1);
        const auto& group = rebar.Groups()[0];
        EXPECT_EQ(group.NumBundle(), c.bundles);
        EXPECT_EQ(group.NumInBundle(), c.inBundle);
        EXPECT_EQ(group.PreStress().Action(), c.action);
        // Without a prestress the exclude flag has no meaning and is not checked.
        if (c.action >= 0)
        {
            EXPECT_EQ(group.PreStress().Exclude(), c.exclude);
        }
    }
}

TEST(PxTextFileOFSections, BarLinesOfOneSection)
{
    // A column arrangement follows the outline of the section it reaches.
    struct Case
    {
        const char* profile;
        int definition;
    };
    const std::vector<Case> cases = {
        {"STD C 500", Kavro::Data::REBAR_CIRC_COL},
        {"RECT 500 300", Kavro::Data::REBAR_RECT_COL},
        {"STD T 500 300 100 50", Kavro::Data::REBAR_UNDEF},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.profile);
        CPellixData model;
        model.SetSection(1, SolidSection(L"X", Kavro::MAT_CONCRETE, c.profile, 1));
        CPxTextFileOF file;
        file.SetData(&model);
        // The second line announces 2000000000 groups and gives part of one. It has to be refused
        // without making room for that many, and must leave what the first line did.
        ASSERT_TRUE(
            file.BufferRead(L"SECT_BAR,1,1,Col,COL,0.01,1,RECT,0,0\n"
                            L"SECT_BAR,1,1,Col,COL,0.01,1,RECT,0,2000000000,LINE,0.02,1,NO,3",
                            false));
        ASSERT_EQ(model.NumSection(), 1);
        // The bar line carries a name too, and it replaces the X that the section had.
        EXPECT_EQ(model.Section(1).Name(), L"Col");
        EXPECT_EQ(model.Section(1).Component(0).Concrete().GeneralRebar().Definition(),
                  c.definition);
        EXPECT_EQ(model.Section(1).Component(0).UserDesc(), c.profile);
    }
}

TEST(PxTextFileOF, WholeModelReadBack)
{
    CPellixData model = SectionModel();
    model.SetDesignCode(CConcCode(7, -1));
    Kavro::CTitles titles;
    titles.SetJobTitle(L"Job, 1");
    titles.SetCalcHeading(L"Heading");
    titles.SetInitials(L"XY");
    model.SetTitle(titles);
    CUnit units;
    // The curves are written in these units and have to come back to the same SI values, so this
    // run covers conversions that the kN and m test does not.
    units.SetUnitKipin();
    model.SetUnits(units);
    model.SetConcMat(2, ConcreteGrade(L"C40/50"));
    CSection section = model.Section(1);
    section.Component(0).GeneralRebar(true).SetGroup(0, LineGroup(5, 1, 2));
    model.SetSection(1, section);
    Kavro::Data::CSecLoad load(1, 3);
    load.Plane().SetValue(0, 2.5e6);
    load.Plane().SetValue(2, -7.5e4);
    model.SetLoad(1, load);

    CPxTextFileOF writer;
    writer.SetData(&model);
    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));
    CPellixData back;
    back.CodeSteelMat() = model.CodeSteelMat();
    CPxTextFileOF reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    EXPECT_EQ(back.Title(), titles);
    EXPECT_EQ(back.DesignCode().Code(), 7);
    EXPECT_EQ(back.Units(), units);
    ASSERT_EQ(back.NumConcMat(), 2);
    ExpectSameConcrete(model.ConcMat(2), back.ConcMat(2));
    ASSERT_EQ(back.NumRebarMat(), 2);
    ExpectSameRebar(model.RebarMat(2), back.RebarMat(2));
    ASSERT_EQ(back.NumFrpMat(), 0); // FRP grades are not part of this form
    ASSERT_EQ(back.NumSection(), model.NumSection());
    // Section 3 still has its FRP grade number 1 afterwards, although the grade itself is not in
    // the text: the number is kept without a grade behind it.
    for (int i = 1; i <= 3; ++i)
        ExpectSameSection(model.Section(i), back.Section(i));
    ASSERT_EQ(back.Section(1).Component(0).Concrete().GeneralRebar().NumGroup(), 1);
    EXPECT_EQ(back.Section(1).Component(0).Concrete().GeneralRebar().Groups()[0].NumBar(), 5);
    EXPECT_EQ(back.Loads(), model.Loads());
}

TEST(PxTextFileOF, ReadErrorOutsideARecord)
{
    // A failure of the reader itself, not of one record, ends the read with the message.
    class Failing : public CPxTextFileOF
    {
    public:
        bool ReadKey(String& key) override
        {
            // ReadKey runs once per record, so the first TITLE is read in full and the failure
            // comes before anything of the second.
            if (++lines == 2)
                throw std::runtime_error("");
            return CPxTextFileOF::ReadKey(key);
        }
        int lines = 0;
    };
    Quiet quiet;
    CPellixData model;
    // A value other than 0, so that the check below shows the read setting the status back even
    // though it fails.
    model.SetStatus(5);
    Failing file;
    file.SetData(&model);
    EXPECT_FALSE(file.BufferRead(L"TITLE,Kept\nTITLE,Never", false));
    // What was read before the failure stays in the model; nothing is rolled back.
    EXPECT_EQ(model.Title().JobTitle(), L"Kept");
    EXPECT_EQ(model.Status(), 0);
    ASSERT_EQ(quiet.boxes->calls.size(), 1u);
    // The exception has an empty message, so the box shows the reader's own general text.
    EXPECT_EQ(quiet.boxes->calls[0].text, L"Error reading the file");
}
