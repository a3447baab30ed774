/*
 * Runs LegacyFileReader over small files, built with FixtureWriter or byte by byte, and checks the
 * success flag, the message and the resulting document. The message has two roles: after a failed
 * read it is the error, after a successful one it is empty or a warning that lists modules passed
 * over. Where a failed read must leave the caller's document alone, a test takes a snapshot of a
 * DistinctDocument before the read and compares it afterwards, so a partly converted document
 * would show. Tests of success look at the units and the design code, which fall back to a new
 * document's values where the file gives none.
 */
#include "LegacyTestSupport.h"

#include <gtest/gtest.h>

#include "VmUtil/StringConv.h"

#include <climits>
#include <cstring>
#include <functional>

namespace Kavro::LegacyTest
{
namespace
{

using Data::CPellixData;
using Data::CUnit;

// Builds the exact warning text for a list of module names. Each name is followed by a space, the
// last one included, so Alpha and Beta end the text as "Alpha Beta ". The tests compare whole
// strings, so the trailing space, the order and repeated names all count.
std::wstring NotRead(std::initializer_list<const wchar_t*> names)
{
    std::wstring text = L"The following module(s) could not be read: ";
    for (const wchar_t* name : names)
        text += std::wstring(name) + L" ";
    return text;
}

// The path points into a temporary folder where nothing was saved, so the open itself fails before
// any byte is read.
TEST(LegacyFileReader, MissingFileIsNotOpened)
{
    TempFolder folder;
    CPellixData document = DistinctDocument();
    const DocumentSnapshot before(document);
    Data::Pellix9::LegacyFileReader reader;
    KavroString<wchar_t> error;
    EXPECT_FALSE(reader.ReadFile((folder / "absent.pxf").wstring(), document, error));
    EXPECT_EQ(error, L"The specified file could not be opened");
    EXPECT_EQ(DocumentSnapshot(document), before);
}

TEST(LegacyFileReader, DosEraFilesAreRefusedWhateverFollows)
{
    // The mark is "KAVRO" at offset 2, so the tail starts at offset 7. The empty tail checks a
    // file that ends right behind the mark. The escape \x02 ends at the K because K is no hex
    // digit; a mark starting with a letter from A to F would be swallowed by the escape.
    for (const std::string tail : {"", "garbage that follows", "\x89PXRF\r\n\x1a"})
    {
        SCOPED_TRACE(tail);
        TempFolder folder;
        const std::string text = "\x01\x02KAVRO" + tail;
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const auto path = SaveBytes(folder / "old.dat", bytes);
        CPellixData document = DistinctDocument();
        const DocumentSnapshot before(document);
        Data::Pellix9::LegacyFileReader reader;
        KavroString<wchar_t> error;
        EXPECT_FALSE(reader.ReadFile(path.wstring(), document, error));
        EXPECT_EQ(error, L"This is a DOS file and cannot be read by this version of Pellix");
        EXPECT_EQ(DocumentSnapshot(document), before);
    }
}

TEST(LegacyFileReader, NearMissesOfTheDosMarkAreNotDosFiles)
{
    // "KAVRO" one place later, or with one letter differing, is no DOS mark: such files fail
    // as files without a header, not with the DOS message.
    for (const std::string bytes : {"xxxKAVRO", "xxKAVRX", "xxkavro"})
    {
        SCOPED_TRACE(bytes);
        TempFolder folder;
        const auto path =
            SaveBytes(folder / "f.dat", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        CPellixData document;
        Data::Pellix9::LegacyFileReader reader;
        KavroString<wchar_t> error;
        EXPECT_FALSE(reader.ReadFile(path.wstring(), document, error));
        // Just these two conditions are held, so the wording of the header error may change
        // without breaking this test.
        EXPECT_NE(error, L"This is a DOS file and cannot be read by this version of Pellix");
        EXPECT_FALSE(error.empty());
    }
}

// The lowest readable version here is 8.4, compared part by part as whole numbers. 8.10 is
// readable because 10 is greater than 4, although as a decimal it would lie below 8.4; 7.12 is
// refused because its first part is already too low. An empty version counts as 0.0.
TEST(LegacyFileReader, VersionsArePartsNotDecimals)
{
    struct Case
    {
        const wchar_t* version;
        bool readable;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"8.3", false, L"8.3"},      {L"8.3.9.9", false, L"8.3"},  {L"7.12", false, L"7.12"},
        {L"8.4", true, nullptr},      {L"8.10", true, nullptr},     {L"8.4.1", true, nullptr},
        {L"9.0.2.17", true, nullptr}, {L"10.1.0.0", true, nullptr}, {L"", false, L"0.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.version));
        FixtureWriter fixture;
        fixture.Header(c.version);
        CPellixData document = DistinctDocument();
        const DocumentSnapshot before(document);
        const ReadOutcome outcome = ReadFixture(fixture, document);
        EXPECT_EQ(outcome.ok, c.readable);
        if (c.readable)
        {
            EXPECT_EQ(outcome.message, L"");
        }
        else
        {
            EXPECT_EQ(outcome.message,
                      std::wstring(L"Current version of Pellix cannot open Pellix ") + c.shown +
                          L" file");
            EXPECT_EQ(DocumentSnapshot(document), before);
        }
    }
}

// A successful read replaces what the caller's document held, even where the file says nothing.
// Titles and version come from the header; units, design code and sections must be those of a new
// document and not what DistinctDocument put there.
TEST(LegacyFileReader, FileWithoutModulesGivesHeaderTitlesAndNewDocumentDefaults)
{
    FixtureWriter fixture;
    fixture.Header(L"8.4.0.0");
    CPellixData document = DistinctDocument();
    const ReadOutcome outcome = ReadFixture(fixture, document);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message, L"");
    const CPellixData fresh;
    EXPECT_EQ(document.Title(), FixtureWriter::DefaultTitles());
    EXPECT_EQ(document.Units(), fresh.Units());
    EXPECT_EQ(document.concreteCode().String(), L"EC2_GB_04");
    EXPECT_EQ(document.NumSections(), 0);
    EXPECT_EQ(document.ProgTitle().FullVersion(), L"8.4.0.0");
}

// An unknown module does not stop the read; its name is noted, so a good module between two
// unknown ones leaves the order Alpha, Beta. The same list is the error text in the first half of
// the test and a warning in the second.
TEST(LegacyFileReader, UnknownModulesAreListedInFileOrder)
{
    // Two unknown modules and then a module that fails: the failure carries the list.
    FixtureWriter failing;
    // The last module has the key of the units module but holds a text where a number is due, so
    // the read fails there. The units module before it was read without trouble, yet the snapshot
    // must still match: nothing may reach the document until the whole file has been read.
    failing.Header()
        .OpaqueModule(912345, L"Alpha")
        .UnitsModule(4, {1, 0, 2, 2, 1, 2, 0})
        .OpaqueModule(912346, L"Beta")
        .Module(400002, 1, 4)
        .Int(1)
        .String(L"not a selection");
    CPellixData document = DistinctDocument();
    const DocumentSnapshot before(document);
    ReadOutcome outcome = ReadFixture(failing, document);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, NotRead({L"Alpha", L"Beta"}));
    EXPECT_EQ(DocumentSnapshot(document), before);

    // The same modules in a file that reads to its end: it opens, and the list is a warning.
    FixtureWriter reading;
    reading.Header().OpaqueModule(912345, L"Alpha").OpaqueModule(912346, L"Beta");
    reading.UnitsModule(4, {1, 0, 2, 2, 1, 2, 0});
    outcome = ReadFixture(reading, document);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message, NotRead({L"Alpha", L"Beta"}));
    EXPECT_EQ(document.Units().UnitString(DIM_FORCE, false), L"kN");
}

// These keys are passed over without a warning, unlike 912345 and 912346 in the test above. The
// units module behind them must still be read, which works only if each skipped body was left at
// its exact end. Force selection 2 comes out as MN.
TEST(LegacyFileReader, PassedOverAndSkippedModulesAreNotReported)
{
    FixtureWriter fixture;
    fixture.Header();
    for (const Data::Key key :
         {10, 400001, 400004, 400009, 400011, 400014, 400601, 400013, 400101, 400105, 400107,
          400220, 400400, 400406, 400412, 400423, 400500, 400504})
        fixture.OpaqueModule(key, L"M" + std::to_wstring(key));
    fixture.UnitsModule(3, {2, 1, 2, 2, 0, 1});
    CPellixData document;
    const ReadOutcome outcome = ReadFixture(fixture, document);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message, L"");
    EXPECT_EQ(document.Units().UnitString(DIM_FORCE, false), L"MN");
}

// The record grows by one number per version: four in version 1, then mass, bar and strain in
// versions 2, 3 and 4. What an older record lacks is derived or defaulted. Bar takes the section
// unit, so section selection 2 (mm) in the version 2 case also gives mm for bar, while mass and
// strain take defaults.
TEST(LegacyFileReader, UnitsModuleByVersion)
{
    struct Case
    {
        int version;
        std::vector<int> stored; // force, length, section, stress, [mass], [bar], [strain]
        std::vector<std::pair<Dimension, const wchar_t*>> expected;
    };
    const Case cases[] = {
        // Version 2: mass read, bar dimensions follow the section dimensions, strain default.
        {2,
         {1, 0, 2, 2, 1},
         {{DIM_FORCE, L"kN"},
          {DIM_LENGTH, L"m"},
          {DIM_SECTION, L"mm"},
          {DIM_STRESS, L"MPa"},
          {DIM_MASS, L"tonne"},
          {DIM_BAR, L"mm"},
          {DIM_STRAIN, L"‰"}}},
        // Version 3: bar dimensions read on their own.
        {3,
         {4, 4, 3, 6, 3, 1},
         {{DIM_FORCE, L"kip"},
          {DIM_LENGTH, L"ft"},
          {DIM_SECTION, L"in"},
          {DIM_STRESS, L"ksi"},
          {DIM_MASS, L"ton"},
          {DIM_BAR, L"cm"},
          {DIM_STRAIN, L"‰"}}},
        // Version 4: strain read.
        {4,
         {0, 2, 1, 1, 0, 2, 1},
         {{DIM_FORCE, L"N"},
          {DIM_LENGTH, L"mm"},
          {DIM_SECTION, L"cm"},
          {DIM_STRESS, L"kPa"},
          {DIM_MASS, L"kg"},
          {DIM_BAR, L"mm"},
          {DIM_STRAIN, L"%"}}},
        // Version 1: mass at the library default, bar dimensions from the section dimensions.
        {1,
         {2, 3, 3, 2},
         {{DIM_FORCE, L"MN"},
          {DIM_LENGTH, L"in"},
          {DIM_SECTION, L"in"},
          {DIM_MASS, L"kg"},
          {DIM_BAR, L"in"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        FixtureWriter fixture;
        fixture.Header().UnitsModule(c.version, c.stored);
        CPellixData document;
        const ReadOutcome outcome = ReadFixture(fixture, document);
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.message, L"");
        for (const auto& [dimension, text] : c.expected)
            EXPECT_EQ(document.Units().UnitString(dimension, false), text) << dimension;
    }

    // Version 5 is newer than this reader: the units stay a new document's, and the user is told.
    FixtureWriter fixture;
    // Each module passed over adds its own entry, so "Units" appears twice; equal names are not
    // merged. The second entry also shows that the reader got past the version 5 body and went on
    // to the next module.
    fixture.Header().UnitsModule(5, {0, 0, 0, 0, 0, 0, 0}).UnitsModule(6, {});
    CPellixData document;
    const ReadOutcome outcome = ReadFixture(fixture, document);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(document.Units(), CPellixData().Units());
    EXPECT_EQ(outcome.message, NotRead({L"Units", L"Units"}));
}

// Selection 99 stands in the third place, the section dimensions. It costs that one dimension its
// value and adds a warning, while force selection 1 in the same record is still applied as kN and
// the read succeeds.
TEST(LegacyFileReader, UnitSelectionsThisProgramDoesNotOfferAreReported)
{
    FixtureWriter fixture;
    fixture.Header().UnitsModule(4, {1, 0, 99, 2, 1, 2, 0});
    CPellixData document;
    const ReadOutcome outcome = ReadFixture(fixture, document);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message, NotRead({L"Units"}));
    EXPECT_EQ(document.Units().UnitString(DIM_FORCE, false), L"kN");
    EXPECT_EQ(document.Units().UnitString(DIM_SECTION, false), L"m"); // the library default
}

// The code is stored either as a number or as a name with a separate annex. If the module cannot
// be used, the code stays at the new document's EC2_GB_04. The name EC2_04 is combined with a
// known annex, so IT gives EC2_IT_04; PT has no match and leaves plain EC2_04 without a warning,
// and ACI318M_14 ignores its annex.
TEST(LegacyFileReader, DesignCodeModule)
{
    struct Case
    {
        const char* what;
        std::function<void(FixtureWriter&)> write;
        const wchar_t* code;
        // EC2_GB_04 is both a real result, for the name "EC2_04 (GB)", and the fallback after a
        // module is passed over. This flag is what tells the two apart.
        bool reported;
    };
    const Case cases[] = {
        {"number, version 5", [](FixtureWriter& f) { f.CodesModuleByNumber(5, 11); }, L"BS8110_05",
         false},
        {"number, version 1 (no analysis settings record)",
         [](FixtureWriter& f) { f.CodesModuleByNumber(1, 3); }, L"ACI318_02", false},
        {"number with lead 4", [](FixtureWriter& f) { f.CodesModuleByNumber(4, 6, 4); }, L"BS5400",
         false},
        {"lead 3: passed over", [](FixtureWriter& f) { f.CodesModuleByNumber(5, 11, 3); },
         L"EC2_GB_04", true},
        {"number not offered", [](FixtureWriter& f) { f.CodesModuleByNumber(5, 41); }, L"EC2_GB_04",
         true},
        {"EC2_04 (GB)", [](FixtureWriter& f) { f.CodesModuleByName(L"EC2_04 (GB)", L""); },
         L"EC2_GB_04", false},
        {"EC2_04 + IT", [](FixtureWriter& f) { f.CodesModuleByName(L"EC2_04", L"IT"); },
         L"EC2_IT_04", false},
        {"EC2_04 + DE", [](FixtureWriter& f) { f.CodesModuleByName(L"EC2_04", L"DE"); },
         L"EC2_DE_04", false},
        {"EC2_04 + SG", [](FixtureWriter& f) { f.CodesModuleByName(L"EC2_04", L"SG"); },
         L"EC2_SG_04", false},
        {"EC2_04 + PT", [](FixtureWriter& f) { f.CodesModuleByName(L"EC2_04", L"PT"); }, L"EC2_04",
         false},
        {"other name keeps its annex out",
         [](FixtureWriter& f) { f.CodesModuleByName(L"ACI318M_14", L"GB"); }, L"ACI318M_14", false},
        {"version 7 is newer",
         [](FixtureWriter& f) { f.CodesModuleByName(L"ACI318_19", L"", 5, 6, 7); }, L"EC2_GB_04",
         true},
        {"analysis settings record newer than 6: the code stays read",
         [](FixtureWriter& f) { f.CodesModuleByName(L"IS456_2000", L"", 5, 7); }, L"IS456_2000",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FixtureWriter fixture;
        fixture.Header();
        c.write(fixture);
        // A module behind it is still read.
        fixture.UnitsModule(4, {1, 0, 2, 2, 1, 2, 1});
        CPellixData document;
        const ReadOutcome outcome = ReadFixture(fixture, document);
        ASSERT_TRUE(outcome.ok) << Kavro::to_string(outcome.message);
        EXPECT_EQ(document.concreteCode().String(), c.code);
        EXPECT_EQ(outcome.message, c.reported ? NotRead({L"Design settings"}) : L"");
        // Strain selection 1 gives %, whereas a document whose file holds no strain unit shows ‰,
        // so this value can come from nowhere but the module behind the design code.
        EXPECT_EQ(document.Units().UnitString(DIM_STRAIN, false), L"%");
    }
}

// The settings are read past, and the proof is the module behind them: design code number 14 must
// come out as IS456_2000. Version 7 is reported but skipped just as exactly. The same newer record
// inside a design code module gives no warning, as the last case of DesignCodeModule shows.
TEST(LegacyFileReader, OldAnalysisSettingsAreConsumed)
{
    for (int version : {1, 2, 3, 6})
    {
        SCOPED_TRACE(version);
        FixtureWriter fixture;
        fixture.Header().AnalysisModule(version, {1, 2, 3}).CodesModuleByNumber(5, 14);
        CPellixData document;
        const ReadOutcome outcome = ReadFixture(fixture, document);
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.message, L"");
        EXPECT_EQ(document.concreteCode().String(), L"IS456_2000");
    }
    FixtureWriter newer;
    newer.Header().AnalysisModule(7).CodesModuleByNumber(5, 14);
    CPellixData document;
    const ReadOutcome outcome = ReadFixture(newer, document);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message, NotRead({L"Analysis settings"}));
    EXPECT_EQ(document.concreteCode().String(), L"IS456_2000");
}

// Builds the file that the prefix test cuts. The count of 3 expected there depends on these three
// modules: another module here would add another place where a cut leaves a valid file.
FixtureWriter ValidFixture()
{
    FixtureWriter fixture;
    fixture.Header(L"8.6.0.0")
        .UnitsModule(4, {1, 0, 2, 2, 1, 2, 1})
        .AnalysisModule(3, {1, 4})
        .CodesModuleByName(L"EC2_04", L"NL");
    return fixture;
}

TEST(LegacyFileReader, EveryPrefixOfAValidFileFailsAndLeavesTheDocument)
{
    const FixtureWriter fixture = ValidFixture();
    {
        // The whole file has to open first; otherwise the failures below could come from a bad
        // fixture and not from the cuts.
        CPellixData document;
        const ReadOutcome outcome = ReadFixture(fixture, document);
        ASSERT_TRUE(outcome.ok);
        ASSERT_EQ(document.concreteCode().String(), L"EC2_NL_04");
    }
    const auto& bytes = fixture.Bytes();
    TempFolder folder;
    const auto path = folder / "prefix.pxf";
    int opened = 0;
    // The loop stops one byte short of the full length, so the complete file, which also opens, is
    // not counted in `opened`. Size 0 gives an empty file, which has to fail.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        SaveBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size));
        CPellixData document = DistinctDocument();
        const DocumentSnapshot before(document);
        Data::Pellix9::LegacyFileReader reader;
        KavroString<wchar_t> error;
        const bool ok = reader.ReadFile(path.wstring(), document, error);
        // A file cut at a module boundary is a shorter valid file; everything else fails.
        if (ok)
        {
            ++opened;
            continue;
        }
        EXPECT_FALSE(error.empty()) << size;
        EXPECT_EQ(DocumentSnapshot(document), before) << size;
    }
    // A file cut right behind the header, the units or the analysis module is a shorter valid
    // file; every other cut fails.
    EXPECT_EQ(opened, 3);
}

// A count that is negative, or that the remaining bytes cannot satisfy, has to end in an error
// with a message, not in a huge allocation or a very long loop.
TEST(LegacyFileReader, CountsBeyondTheFileAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void(FixtureWriter&)> write;
    };
    const Case cases[] = {
        {"module record count", [](FixtureWriter& f) { f.Module(400201, INT_MAX, 1).End(); }},
        {"analysis case count",
         [](FixtureWriter& f) { f.Module(400010, 1, 2).Int(1).Int(0).Int(INT_MAX).Int(1).End(); }},
        {"negative analysis case count",
         [](FixtureWriter& f) { f.Module(400010, 1, 2).Int(1).Int(0).Int(-5).End(); }},
        {"text length",
         [](FixtureWriter& f) {
             // No End() follows: the reader has to stop at the length, for which just two letters
             // are left.
             f.Module(400012, 1, 6).Int(5).Raw({0xC4, 0xFF, 0xFF, 0xFF, 0x7F, 'E', 'C'});
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FixtureWriter fixture;
        fixture.Header();
        c.write(fixture);
        CPellixData document = DistinctDocument();
        const DocumentSnapshot before(document);
        const ReadOutcome outcome = ReadFixture(fixture, document);
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.message.empty());
        EXPECT_EQ(DocumentSnapshot(document), before);
    }
}

// A double stands where the units record needs another integer. No unknown module comes before it,
// so there is no list to return as in UnknownModulesAreListedInFileOrder, and the message has to
// name the failing module instead.
TEST(LegacyFileReader, AFailureNamesTheModule)
{
    FixtureWriter fixture;
    fixture.Header().Module(400002, 1, 4, L"Units").Int(1).Double(2.0);
    CPellixData document;
    const ReadOutcome outcome = ReadFixture(fixture, document);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find(L"Units"), std::wstring::npos)
        << Kavro::to_string(outcome.message);
}

} // namespace
} // namespace Kavro::LegacyTest

namespace Kavro::LegacyTest
{
namespace
{

// The trace carries the fixture's name, and EXPECT does not end the test, so one run reports each
// fixture that fails to open.
TEST(LegacyFileReader, EverySeedFixtureOpens)
{
    for (const auto& [name, fixture] : SeedFixtures())
    {
        SCOPED_TRACE(name);
        Data::CPellixData document;
        const ReadOutcome outcome = ReadFixture(fixture, document);
        EXPECT_TRUE(outcome.ok) << to_string(outcome.message);
    }
}

} // namespace
} // namespace Kavro::LegacyTest
