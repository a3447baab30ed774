/*
 * Exercises the text record format in both directions: a model is filled, written as text by one
 * CPxTextFile, read by another into a second model, and the two models are compared field by
 * field. Smaller tests feed handwritten text to the reader to pin down the line grammar, the typed
 * fields and the records it refuses. A CPxTextFile works on the model given to SetData, so that
 * call comes before a read or write that is meant to succeed. Apart from the last test, which uses
 * real files, text travels through memory buffers.
 */
#include "legacy/PxTextFile.h"
#include "legacy/PellixData.h"
#include "legacy/TextBuffer.h"

#include "VmUtil/StringConv.h"
#include "legacy/LegacyTestSupport.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Kavro::CPxTextFile;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::Pellix::CSpec;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::Quiet;
using Kavro::Util::CTextBuffer;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;
using String = Kavro::KavroString<wchar_t>;

// A text file whose reader hands every record line to a hook before the dispatcher sees it, and
// whose writer can put extra records in front of SPEC.
class Probe : public CPxTextFile
{
public:
    // Optional. Called when the key has been read but the fields of its line have not, so the hook
    // can take them through the Probe it is handed.
    std::function<void(Probe&, const String&)> onKey;
    // Optional. In a full write its records land between UNIT and SPEC.
    std::function<void(Probe&)> beforeSpec;

    // A false from the base means there are no more records; that call is neither recorded nor
    // passed to the hook.
    bool ReadKey(String& key) override
    {
        if (!CPxTextFile::ReadKey(key))
            return false;
        keys.push_back(key);
        if (onKey)
            onKey(*this, key);
        return true;
    }
    void WriteKey(const String& key) override
    {
        // The hook must not call WriteKey with SPEC itself, as that would come back here and
        // recurse without end. Other keys are fine.
        if (key == L"SPEC" && beforeSpec)
            beforeSpec(*this);
        CPxTextFile::WriteKey(key);
    }
    /// Every field left on the current line.
    std::vector<String> Fields(size_t count)
    {
        // Reads exactly count times. Past the end of the line ReadString gives empty strings
        // instead of failing, so K,a,b with a count of 3 yields a, b and an empty string.
        std::vector<String> fields;
        for (size_t i = 0; i < count; ++i)
            fields.push_back(ReadString(false));
        return fields;
    }
    // Keys in reading order, whether or not the dispatcher knows them. Nothing clears the list, so
    // a second read on the same Probe would add to it.
    std::vector<String> keys;
};

// A line end separates two lines rather than closing one. Hence empty text is one empty line, and
// "a\nb\n" gives a, b and a last empty line.
TEST(TextBuffer, ReadLineSplitsAtLineEnds)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    };
    const std::vector<Case> cases = {
        {L"", {L""}},
        {L"a", {L"a"}},
        {L"a\nb", {L"a", L"b"}},
        {L"a\nb\n", {L"a", L"b", L""}},
        {L"\n\n", {L"", L"", L""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.text));
        CTextBuffer buffer;
        buffer.SetBuffer(c.text);
        std::vector<std::wstring> lines;
        CString line;
        while (buffer.ReadLine(line))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        // The call that fails also clears its argument: after the text "a" the variable held a,
        // and it must be empty once ReadLine has returned false.
        EXPECT_TRUE(line.empty());
        // A copy takes the read position along with the text, so a copy of a used-up buffer has
        // nothing left to read either.
        const CTextBuffer copy = buffer;
        EXPECT_FALSE(copy.ReadLine(line));
    }
}

TEST(PxTextFileGrammar, LinesGiveKeysAndFields)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<std::wstring> keys;
        std::vector<std::wstring> fields; // the fields of the first key
    };
    // Blank lines and lines whose first visible character is an exclamation mark give no key. A
    // backslash at the end of a line joins the next one, whose leading blanks and commas are
    // dropped: b followed by ",,c,d" becomes the fields bc and d. A backslash ending a comment
    // joins nothing. Plain fields are trimmed, but a key keeps its trailing blank, as in "unit ".
    // Inside quotes a comma is text, and a backslash introduces a quote, a backslash or a line
    // end.
    const std::vector<Case> cases = {
        {L"\n   \n! comment\n  !x,y\nK,a,b", {L"K"}, {L"a", L"b", L""}},
        {L"K, a ,b\\\n   ,,c,d", {L"K"}, {L"a", L"bc", L"d"}},
        {L"K,a,\\\n  ,b", {L"K"}, {L"a", L"b", L""}},
        {L"! comment \\\nK,1", {L"K"}, {L"1", L"", L""}},
        {L"K", {L"K"}, {L"", L"", L""}},
        {L"K,,x", {L"K"}, {L"", L"x", L""}},
        {L"unit ,x\nA\r\nB,1\r\n", {L"unit ", L"A", L"B"}, {L"x", L"", L""}},
        {L"K,\"a,b\",c", {L"K"}, {L"a,b", L"c", L""}},
        {L"K,\"q\\\"\\\\\\n\",c", {L"K"}, {L"q\"\\\n", L"c", L""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.text));
        Probe probe;
        CPellixData model;
        probe.SetData(&model);
        std::vector<String> fields;
        probe.onKey = [&](Probe& p, const String&)
        {
            // Fields(3) returns three entries even for a bare key, so after the first key this is
            // no longer empty and later keys cannot overwrite the result.
            if (fields.empty())
                fields = p.Fields(3);
        };
        EXPECT_TRUE(probe.BufferRead(c.text, false));
        EXPECT_EQ(std::vector<std::wstring>(probe.keys.begin(), probe.keys.end()), c.keys);
        EXPECT_EQ(std::vector<std::wstring>(fields.begin(), fields.end()), c.fields);
    }
}

TEST(PxTextFileGrammar, TypedFields)
{
    struct Case
    {
        const wchar_t* field;
        bool ok;
        bool value;
    };
    // An empty field counts as true. Words outside the yes/no and true/false families are refused,
    // and so is the digit 1.
    const std::vector<Case> bools = {
        {L"Y", true, true},      {L"yes", true, true},     {L"TRUE", true, true},
        {L"", true, true},       {L"N", true, false},      {L"No", true, false},
        {L"false", true, false}, {L"maybe", false, false}, {L"1", false, false},
    };
    for (const auto& c : bools)
    {
        SCOPED_TRACE(Kavro::to_string(c.field));
        Probe probe;
        CPellixData model;
        probe.SetData(&model);
        bool ok = false;
        bool value = false;
        probe.onKey = [&](Probe& p, const String&)
        {
            // The exception is caught inside the hook so that the refusal is seen at the field
            // itself; BufferRead then carries on and still returns true.
            try
            {
                value = p.ReadBool();
                ok = true;
            }
            catch (const std::runtime_error&)
            {
                ok = false;
            }
        };
        EXPECT_TRUE(probe.BufferRead(String(L"K,") + c.field, false));
        EXPECT_EQ(ok, c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
    }

    Probe probe;
    CPellixData model;
    probe.SetData(&model);
    // The start values differ from zero, so a zero afterwards can only have come from reading an
    // empty field.
    int i = -1;
    double d = -1;
    float f = -1;
    bool badInt = false;
    probe.onKey = [&](Probe& p, const String&)
    {
        // The order of the reads matters: the first three take the three empty fields of
        // "K,,,,x1", which leaves x1 for the fourth.
        i = p.ReadInt();
        d = p.ReadDouble();
        f = p.ReadFloat();
        try
        {
            p.ReadInt();
        }
        catch (const std::runtime_error&)
        {
            badInt = true;
        }
    };
    EXPECT_TRUE(probe.BufferRead(L"K,,,,x1", false));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(badInt);

    // Numbers that are not finite are refused, also when only the float overflows.
    for (const wchar_t* field : {L"nan", L"inf", L"-Inf", L"1e39"})
    {
        SCOPED_TRACE(Kavro::to_string(field));
        bool refused = false;
        Probe check;
        check.SetData(&model);
        check.onKey = [&](Probe& p, const String&)
        {
            try
            {
                // 1e39 is an ordinary double but lies above the largest float, about 3.4e38, so
                // only ReadFloat can be expected to refuse it. The view compares the characters,
                // not the pointers.
                if (std::wstring_view(field) == L"1e39")
                    p.ReadFloat();
                else
                    p.ReadDouble();
            }
            catch (const std::runtime_error&)
            {
                refused = true;
            }
        };
        EXPECT_TRUE(check.BufferRead(String(L"K,") + field, false));
        EXPECT_TRUE(refused);
    }
}

TEST(PxTextFile, UnrecognisedKeysAreCounted)
{
    Quiet quiet;
    CPxTextFile file;
    CPellixData model;
    file.SetData(&model);
    // Known keys match in either case, as analysis and PELLIX show. BAR stands after END and is
    // not counted, because END stops the reading. An unknown key does not make BufferRead return
    // false.
    EXPECT_TRUE(file.BufferRead(L"unit ,kN\nUNITS\nFOO,1\nanalysis\nPELLIX\nEND\nBAR", false));
    EXPECT_EQ(file.NumUnrecognised(), 3); // a blank before the separator, UNITS, FOO
    // Each read starts the count again, so the 3 from before must not show here.
    EXPECT_TRUE(file.BufferRead(L"!\n! ZRV Data Output\n!\nEND\n", false));
    EXPECT_EQ(file.NumUnrecognised(), 0);
    // Unknown keys are reported through the count alone, with no message box.
    EXPECT_TRUE(quiet.boxes->calls.empty());
}

TEST(PxTextFile, HeaderRecordsAndEnd)
{
    CPellixData model;
    model.SetDesignCode(CConcCode(5, -1)); // neither a Eurocode nor an ACI code
    CPxTextFile file;
    file.SetData(&model);
    CString text;
    ASSERT_TRUE(file.BufferWrite(text));
    const std::wstring head = L"!\n! ZRV Data Output\n!\nUNIT,";
    ASSERT_EQ(text.substr(0, head.size()), head);
    // With fewer than four characters the subtraction below would wrap around and substr would
    // throw, so the test has to stop here.
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), L"END\n");
    // UNIT, SPEC, END after the three header lines; SPEC of such a code has six fields.
    std::vector<std::wstring> lines;
    std::wstringstream in(text);
    // Unlike CTextBuffer, getline gives no empty line after the final line end, so the count below
    // is six and not seven.
    for (std::wstring line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].substr(0, 5), L"SPEC,");
    // A comma stands in front of each field, so six commas mean six fields.
    EXPECT_EQ(std::count(lines[4].begin(), lines[4].end(), L','), 6);

    // Each write starts afresh.
    CString again;
    ASSERT_TRUE(file.BufferWrite(again));
    EXPECT_EQ(again, text);

    CString code;
    // This overload writes one kind of record, chosen by its number. The full write above has no
    // DES_CODE line, so this is the way to get one.
    ASSERT_TRUE(file.BufferWrite(400002, 0, code));
    EXPECT_EQ(code.substr(0, 9), L"DES_CODE,");
    CString none;
    // A number that yields no record returns false and leaves the text empty.
    EXPECT_FALSE(file.BufferWrite(400001, 0, none));
    EXPECT_TRUE(none.empty());
}

TEST(PxTextFile, SpecAndUnitsReadBack)
{
    struct Case
    {
        int code;
        Kavro::Data::PhiMethod phi;
    };
    const std::vector<Case> cases = {
        {7, Kavro::Data::PHI_ACI318}, {3, Kavro::Data::PHI_ACI318_C}, {3, Kavro::Data::PHI_ACI440},
        {3, Kavro::Data::PHI_UNDEF},  {5, Kavro::Data::PHI_ACI318},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code * 10 + c.phi);
        CPellixData model;
        model.SetDesignCode(CConcCode(c.code, -1));
        CSpec spec;
        spec.SetBendingAxes(Kavro::Data::BENDOP_UNIAXIAL);
        spec.SetCover(0.035);
        spec.SetSurfTol(0.0015);
        spec.SetAggregate(0.01);
        spec.SetStrip(true);
        spec.SetBeta(c.code == 7 ? 0.45 : 0.5);
        spec.SetK(c.code == 7 ? 1.1 : 1.08);
        spec.SetPhiOption(c.phi);
        model.SetSpecPellix(spec);
        Kavro::Data::CUnit units;
        units.SetUnitKipin();
        model.SetUnits(units);

        CPxTextFile writer;
        writer.SetData(&model);
        CString text;
        ASSERT_TRUE(writer.BufferWrite(text));

        // Starts with a design code that no row uses, so the code found after reading must have
        // come from the text.
        CPellixData back(CConcCode(10, -1));
        CPxTextFile reader;
        reader.SetData(&back);
        ASSERT_TRUE(reader.BufferRead(text, false));
        EXPECT_EQ(reader.NumUnrecognised(), 0);
        EXPECT_EQ(back.DesignCode().Code(), c.code);
        const CSpec got = back.SpecPellix();
        EXPECT_EQ(got.BendingAxes(), spec.BendingAxes());
        // Exact comparison on purpose: values such as 0.035 must come through the text unchanged
        // to the last bit, although the model is set to kip and inch units.
        EXPECT_EQ(got.Cover(), spec.Cover());
        EXPECT_EQ(got.SurfTol(), spec.SurfTol());
        EXPECT_EQ(got.Aggregate(), spec.Aggregate());
        EXPECT_EQ(got.Strip(), spec.Strip());
        EXPECT_EQ(got.Beta(), spec.Beta());
        EXPECT_EQ(got.K(), spec.K());
        // Code 3 has to bring back whichever option was set, PHI_UNDEF included. A row with any
        // other code is expected to end at PHI_ACI318.
        EXPECT_EQ(got.PhiOption(), c.code == 3 ? c.phi : Kavro::Data::PHI_ACI318);
        for (const int kind : {1, 2, 6, 7, 3, 9})
            EXPECT_EQ(back.Units().UnitString(kind, false), units.UnitString(kind, false));
    }
}

TEST(PxTextFile, TextsKeepTheRecordStructure)
{
    // Each awkward name could upset the record if written bare. "A\nSECTION,1,X" would start a new
    // record, a trailing backslash would join the next line, and "  padded " would lose its
    // blanks, since the reader trims unquoted fields.
    const std::vector<std::wstring> names = {
        L"plain", L"a,b", L"say \"hi\"", L"two\nlines", L"A\nSECTION,1,X", L"!x",
        L"x\\",   L"",    L"  padded ",  L"\"",         L"cr\r\n",
    };
    CPellixData model;
    Probe writer;
    writer.SetData(&model);
    writer.beforeSpec = [&](Probe& p)
    {
        // Written as raw text, while WriteString below supplies the comma in front of each field
        // by itself.
        p.WriteStr(L"NAMES");
        for (const auto& name : names)
            p.WriteString(name, false);
        p.WriteString(L"quoted", true);
        // The record has to be ended by hand, otherwise SPEC would continue on the same line and
        // be lost as a key.
        p.WriteStr(L"\n");
    };
    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));

    CPellixData back;
    Probe reader;
    reader.SetData(&back);
    std::vector<String> got;
    reader.onKey = [&](Probe& p, const String& key)
    {
        // Asks for one field more than the names and "quoted" together. That last one must come
        // back empty, which shows that no name was split in two.
        if (key == L"NAMES")
            got = p.Fields(names.size() + 2);
    };
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 1); // NAMES only: no SECTION came out of a name
    const std::vector<std::wstring> keys(reader.keys.begin(), reader.keys.end());
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"UNIT", L"NAMES", L"SPEC", L"END"}));
    ASSERT_EQ(got.size(), names.size() + 2);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(got[i], names[i]) << i;
    EXPECT_EQ(got[names.size()], L"quoted");
    EXPECT_EQ(got[names.size() + 1], L"");
}

TEST(PxTextFile, SteelAndFrpGradesReadBack)
{
    CPellixData model;
    const std::vector<std::wstring> names = {L"S355 mixed Case", L"a,\"b\"\nc", L"!x\\"};
    for (size_t i = 0; i < names.size(); ++i)
    {
        Kavro::Data::Design::CMatSteel steel;
        steel.SetName(names[i]);
        // Each grade gets slightly different numbers, so values swapped between grades would be
        // noticed.
        steel.SetFy(355e6 + static_cast<double>(i));
        steel.SetE(205e9);
        steel.SetEpsilonU(0.05 + 0.001 * static_cast<double>(i));
        model.SetSteelMat(static_cast<int>(i) + 1, steel);
    }
    Kavro::Data::Design::CMatFrp frp;
    frp.SetName(L"Carbon, 1");
    frp.SetStrength(2.8e9);
    frp.SetE(165e9);
    frp.SetEpsilonU(0.017);
    frp.SetBond(0.9);
    model.SetFrpMat(1, frp);

    CPxTextFile writer;
    writer.SetData(&model);
    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));

    CPellixData back;
    CPxTextFile reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    ASSERT_EQ(back.NumSteelMat(), model.NumSteelMat());
    for (int i = 1; i <= model.NumSteelMat(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& a = model.SteelMat(i);
        const auto& b = back.SteelMat(i);
        EXPECT_EQ(b.Name(), a.Name());
        EXPECT_EQ(b.Fy(), a.Fy());
        EXPECT_EQ(b.E(), a.E());
        EXPECT_EQ(b.EpsilonU(), a.EpsilonU());
        EXPECT_EQ(b.ModelInfo(1).Compression(), 5);
    }
    ASSERT_EQ(back.NumFrpMat(), 1);
    EXPECT_EQ(back.FrpMat(1).Name(), frp.Name());
    EXPECT_EQ(back.FrpMat(1).Strength(), frp.Strength());
    EXPECT_EQ(back.FrpMat(1).E(), frp.E());
    EXPECT_EQ(back.FrpMat(1).EpsilonU(), frp.EpsilonU());
    EXPECT_EQ(back.FrpMat(1).Bond(), frp.Bond());

    // Appending numbers the grade after those there are, whatever the file says; otherwise
    // the file's number holds, and a number the table cannot take fails the record.
    ASSERT_TRUE(reader.BufferRead(L"STEEL,1,\"NEW\",1,2,0.1", true));
    EXPECT_EQ(back.NumSteelMat(), 4);
    EXPECT_EQ(back.SteelMat(4).Name(), L"NEW");
    // Only the first of these lines has a usable number, and it replaces grade 2 in place. Numbers
    // 0, 999999999 and -2 fail, each for its own record only: the count stays at 4 and BufferRead
    // still returns true.
    ASSERT_TRUE(reader.BufferRead(L"STEEL,2,\"B2\",1,2,0.1\nSTEEL,0,Z,1,1,1\n"
                                  L"STEEL,999999999,Z,1,1,1\nSTEEL,-2,Z,1,1,1",
                                  false));
    EXPECT_EQ(back.NumSteelMat(), 4);
    EXPECT_EQ(back.SteelMat(2).Name(), L"B2");
}

TEST(PxTextFile, LoadTitlesReadBack)
{
    // "Dead [2]" is there on purpose: it occupies the first suffix that a second "Dead" would
    // otherwise be given further down.
    const std::vector<std::wstring> titles = {
        L"Dead", L"", L"Wind, gusts", L"A\nSECTION,1,X", L"x\\", L"!imposed", L"Dead [2]"};
    CPellixData model;
    for (size_t i = 0; i < titles.size(); ++i)
    {
        String title = titles[i];
        model.SetLoadTitle(static_cast<int>(i) + 1, title);
    }
    CPxTextFile writer;
    writer.SetData(&model);
    CString line;
    ASSERT_TRUE(writer.BufferWrite(400400, 1, line));
    EXPECT_EQ(line, L"LOAD_TITLE,1,Dead\n"); // the number once
    CString none;
    // No title 99 exists, so there is nothing to write.
    EXPECT_FALSE(writer.BufferWrite(400400, 99, none));

    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));
    CPellixData back;
    CPxTextFile reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    ASSERT_EQ(back.NumLoadTitle(), static_cast<int>(titles.size()));
    for (int i = 1; i <= back.NumLoadTitle(); ++i)
        EXPECT_EQ(back.LoadTitle(i), model.LoadTitle(i)) << i;

    // Appending goes after the titles there are, whatever the number; a field that is not a
    // number fails, as does, when not appending, a number the list cannot take; a taken title
    // is made unique.
    ASSERT_TRUE(reader.BufferRead(L"LOAD_TITLE,1,Dead\nLOAD_TITLE,2000000000,Far\n"
                                  L"LOAD_TITLE,x,Bad\nLOAD_TITLE,0,Zero",
                                  true));
    ASSERT_EQ(back.NumLoadTitle(), static_cast<int>(titles.size()) + 3);
    // Both "Dead" and "Dead [2]" are taken, so the search for a free suffix ends at 3.
    EXPECT_EQ(back.LoadTitle(8), L"Dead [3]");
    EXPECT_EQ(back.LoadTitle(9), L"Far");
    EXPECT_EQ(back.LoadTitle(10), L"Zero");
    ASSERT_TRUE(reader.BufferRead(L"LOAD_TITLE,2000000000,Far\nLOAD_TITLE,-1,Neg", false));
    EXPECT_EQ(back.NumLoadTitle(), static_cast<int>(titles.size()) + 3);
}

TEST(PxTextFile, LoadsConstraintsAndStrainsReadBack)
{
    CPellixData model;
    for (int i = 1; i <= 3; ++i)
    {
        Kavro::Data::CSecLoad load(i, 10 + i);
        load.Plane().SetValue(0, 1.5e5 * i);
        load.Plane().SetValue(1, -2.25e4);
        // One third has no finite decimal form, so the equality below holds only if the text
        // carries enough digits to restore the same double.
        load.Plane().SetValue(2, 1.0 / 3.0);
        // Covers both an empty name and one holding a comma and quotes.
        load.SetName(i == 2 ? L"wind, \"gust\"" : L"");
        model.SetLoad(i, load);
    }
    Kavro::Data::CSecConstraint constraint(2);
    constraint.SetName(L"Fixed N, mixed Case");
    // Directions 0 and 2 are fixed and 1 stays free, so a shift by one place would show.
    constraint.SetFix(0, true);
    constraint.SetFix(2, true);
    constraint.Plane().SetValue(0, 0.001);
    constraint.Plane().SetValue(2, 1e-5);
    model.SetConstraint(1, constraint);
    model.SetConstraint(2, Kavro::Data::CSecConstraint(1));
    Kavro::Data::CAppliedStrain strain(2, 7, 1, 3);
    strain.Plane().SetValue(0, -0.0002);
    strain.Plane().SetValue(1, 0.004);
    model.SetAppliedStrain(1, strain);

    CPxTextFile writer;
    writer.SetData(&model);
    CString text;
    ASSERT_TRUE(writer.BufferWrite(text));
    CPellixData back;
    CPxTextFile reader;
    reader.SetData(&back);
    ASSERT_TRUE(reader.BufferRead(text, false));
    EXPECT_EQ(reader.NumUnrecognised(), 0);
    EXPECT_EQ(back.Loads(), model.Loads());
    EXPECT_EQ(back.Constraints(), model.Constraints());
    EXPECT_EQ(back.AppliedStrains(), model.AppliedStrains());

    // Appending counts each list itself, not the load titles; lines of the older form (no
    // section and name) read; a damaged load line fails only itself.
    String title = L"Only title";
    // Gives the model one title against three loads. If appending went by the titles, the new load
    // would become number 2 and overwrite one instead of becoming number 4.
    back.SetLoadTitle(1, title);
    // The 9 in each line is ignored because the read appends. One strain, one constraint and one
    // load are good, raising the counts from 1, 2 and 3 to 2, 3 and 4. The lines with x, nan and y
    // fail and must leave no half-filled entry behind.
    ASSERT_TRUE(reader.BufferRead(L"LOCK_STRN,9,1,2,0,SECTION,1,2,3\n"
                                  L"CONSTRAINT,9,\"C\",FIXED,1,FREE,0,FREE,0\n"
                                  L"APPL_LOAD,9,4,1,2,3\nAPPL_LOAD,9,4,x,2,3\n"
                                  L"LOCK_STRN,9,1,2,0,SECTION,1,2,nan\nCONSTRAINT,9,D,FIXED,y",
                                  true));
    ASSERT_EQ(back.NumAppliedStrain(), 2);
    ASSERT_EQ(back.NumConstraint(), 3);
    ASSERT_EQ(back.NumLoad(), 4);
    // Traces "LOCK_STRN,9,1,2,0,SECTION,1,2,3": after the number come load case 1 and section 2,
    // the word SECTION turns into ApplyTo 1, and the last three fields are the plane values, with
    // 3 at index 2.
    EXPECT_EQ(back.AppliedStrain(2).LoadCase(), 1);
    EXPECT_EQ(back.AppliedStrain(2).Section(), 2);
    EXPECT_EQ(back.AppliedStrain(2).ApplyTo(), 1);
    EXPECT_EQ(back.AppliedStrain(2).Plane().Value(2), 3.0);
    EXPECT_EQ(back.Constraint(3).Name(), L"C");
    EXPECT_TRUE(back.Constraint(3).Fix(0));
    EXPECT_FALSE(back.Constraint(3).Fix(1));
    EXPECT_EQ(back.Load(4).LoadCase(), 4);
    // The older load line goes straight from the load case to the plane values, so the section
    // stays 0 and the first value is 1, not 2.
    EXPECT_EQ(back.Load(4).Section(), 0);
    EXPECT_EQ(back.Load(4).Plane().Value(0), 1.0);

    // Numbers the lists cannot take fail the record.
    ASSERT_TRUE(reader.BufferRead(L"APPL_LOAD,100001,1,1,1,1\nLOCK_STRN,0,1,1,1,SECTION\n"
                                  L"CONSTRAINT,-5,X",
                                  false));
    EXPECT_EQ(back.NumLoad(), 4);
    EXPECT_EQ(back.NumAppliedStrain(), 2);
    EXPECT_EQ(back.NumConstraint(), 3);
}

// Gives each test a folder of its own below the system's temporary directory and removes it with
// all its contents afterwards.
class PxTextFileOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test name is part of the folder name, so tests of this fixture do not see each
        // other's files. This matters where directory entries are counted.
        dir = std::filesystem::temp_directory_path() /
              ("pxtext-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static std::string Slurp(const std::filesystem::path& path)
    {
        // Binary mode keeps line ends as they are on disk, so the result can be compared byte for
        // byte. A file that cannot be opened gives an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

TEST_F(PxTextFileOnDisk, WritesReadsAndKeepsTheOldFileOnFailure)
{
    // Collects the message boxes, which are checked near the end, so it has to live as long as the
    // test.
    Quiet quiet;
    const auto path = dir / "model.txt";
    const String wpath = Kavro::to_wstring(path.string());
    CPellixData model;
    model.SetDesignCode(CConcCode(3, -1));
    CPxTextFile file;
    file.SetData(&model);
    ASSERT_EQ(file.OpenWrite(wpath, Kavro::Data::FileIO::FILETYPE_BINARY), 1);
    const std::string saved = Slurp(path);
    // The three header lines make 2 + 18 + 2 = 22 characters, with single line feeds on disk.
    EXPECT_EQ(saved.substr(0, 22), "!\n! ZRV Data Output\n!\n");

    // Buffer use in between does not take later opens away from their file.
    CString text;
    ASSERT_TRUE(file.BufferWrite(text));
    // File and buffer output must be the same text, one narrow and one wide.
    EXPECT_EQ(Kavro::to_string(text), saved);
    CPellixData back(CConcCode(7, -1));
    CPxTextFile reader;
    reader.SetData(&back);
    // Leaves buffer text in the reader first. The OpenRead that follows must turn to the file,
    // which holds code 3, and not go on with this text.
    ASSERT_TRUE(reader.BufferRead(L"DES_CODE,BS 8110-1:1997", false));
    ASSERT_EQ(reader.OpenRead(wpath, Kavro::Data::FileIO::FILETYPE_BINARY), 1);
    EXPECT_EQ(back.DesignCode().Code(), 3);

    // A save that fails on the way (no model) leaves the previous file as it was.
    CPxTextFile broken;
    EXPECT_EQ(broken.OpenWrite(wpath, Kavro::Data::FileIO::FILETYPE_BINARY), 0);
    EXPECT_EQ(Slurp(path), saved);
    // The saved model is the only entry in the folder, so the failed save has left no partial or
    // temporary file next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    // One box in all: the failed save reports once, and the successful write and read before it
    // reported nothing.
    ASSERT_EQ(quiet.boxes->calls.size(), 1u);
    EXPECT_EQ(quiet.boxes->calls[0].text, L"Error encountered when writing file");

    // A file that does not exist is answered with 0, not with an exception.
    EXPECT_EQ(reader.OpenRead(Kavro::to_wstring((dir / "missing").string()),
                              Kavro::Data::FileIO::FILETYPE_BINARY),
              0);
}

} // namespace
