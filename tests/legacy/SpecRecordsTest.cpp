/*
 * Checks how the analysis settings, the view records and the phi keywords are written and read. A
 * test either lets a record write itself through MemoryWrite or lays down its fields by hand with
 * FixtureWriter, then gives the bytes to a CDataFile over a CMemoryStream. The module header has
 * to be consumed and its version set on the file before a CSpec or CViewSpec is built from it,
 * because the version picks the layout. CViewSettings differs: it carries a version of its own,
 * which its constructor reads.
 */
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"
#include "legacy/PhiMethod.h"
#include "legacy/Spec.h"
#include "legacy/ViewSpec.h"

#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Kavro::Data::PhiMethod;
using Kavro::Data::FileIO::CDataFile;
using Kavro::Data::FileIO::CMemoryStream;
using Kavro::Data::FileIO::FILEMODE_READ;
using Kavro::Data::Pellix::CSpec;
using Kavro::LegacyData::Pellix::CViewSettings;
using Kavro::LegacyData::Pellix::CViewSpec;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::MemoryWrite;

// Reads `bytes` as the module loop does: the next module header, whose version the record
// file is then set to.
struct ModuleHeaderReader
{
    // Builds the stream from the bytes and the file on top of it, then reads one header. Without a
    // header it throws std::runtime_error, the same type a faulty record gives, so a test that
    // expects a throw must make sure the header itself is readable.
    explicit ModuleHeaderReader(std::vector<std::uint8_t> bytes, int type = 0)
        : stream(std::move(bytes)), file(&stream, type, FILEMODE_READ)
    {
        int count = 0;
        Kavro::KavroString<wchar_t> name;
        if (!file.ReadHeader(key, count, version, name))
            throw std::runtime_error("no module");
        // Must come before any record is built from the file, which would otherwise not know the
        // layout to read.
        file.SetVersion(version, false);
    }
    // Keep this above `file`: members are built in declaration order, and the file is given this
    // stream's address.
    CMemoryStream stream;
    CDataFile file;
    Kavro::Data::Key key = 0;
    int version = 0;
};

// Compares with exact equality, so a double has to come back bit for bit, from the text form too.
// The checks do not stop at the first difference, and a setting added to CSpec needs a line here
// to be covered.
void ExpectSameSpec(const CSpec& a, const CSpec& b)
{
    EXPECT_EQ(a.BendingAxes(), b.BendingAxes());
    EXPECT_EQ(a.Cover(), b.Cover());
    EXPECT_EQ(a.CoverCnom(), b.CoverCnom());
    EXPECT_EQ(a.SurfTol(), b.SurfTol());
    EXPECT_EQ(a.Aggregate(), b.Aggregate());
    EXPECT_EQ(a.Strip(), b.Strip());
    EXPECT_EQ(a.Beta(), b.Beta());
    EXPECT_EQ(a.K(), b.K());
    EXPECT_EQ(a.PhiOption(), b.PhiOption());
}

TEST(PhiMethodTest, TextsAndIdentifiers)
{
    // The last three rows show that the undefined value, a negative number and one past the end
    // share the same texts.
    const struct
    {
        int value;
        const wchar_t* keyword;
        const wchar_t* label;
    } rows[] = {
        {0, L"PHI_ACI318", L"ACI 318 Fig. R9.3.2"},
        {1, L"PHI_ACI318_C", L"ACI 318 Fig. RC.3.2"},
        {2, L"PHI_ACI440", L"ACI 440.2R-02 Fig. 9.1"},
        {3, L"PHI_UNDEF", L"undefined"},
        {-1, L"PHI_UNDEF", L"undefined"},
        {7, L"PHI_UNDEF", L"undefined"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(Kavro::Data::PhiMethodString(row.value), row.keyword);
        EXPECT_EQ(Kavro::Data::PhiMethodLabel(row.value), row.label);
        // Numbers 0 to 2 stand for themselves and others become 3, so both -1 and 7 give 3.
        EXPECT_EQ(Kavro::Data::PhiOption(row.value),
                  row.value >= 0 && row.value <= 2 ? row.value : 3);
    }
    // Counts the methods that have a chart; PHI_UNDEF, value 3, is not among them.
    EXPECT_EQ(Kavro::Data::NumPhiOption(), 3);
    using Kavro::Data::PhiMethodID;
    // Surrounding blanks and letter case do not matter. The fallback differs from the expected
    // method, so returning it by mistake would fail here.
    EXPECT_EQ(PhiMethodID(L" phi_aci318_c ", Kavro::Data::PHI_ACI318), Kavro::Data::PHI_ACI318_C);
    EXPECT_EQ(PhiMethodID(L"PHI_ACI440", Kavro::Data::PHI_ACI318), Kavro::Data::PHI_ACI440);
    EXPECT_EQ(PhiMethodID(L"  ", Kavro::Data::PHI_ACI440), Kavro::Data::PHI_ACI440);
    // The keyword every method outside the charts is written with reads back.
    EXPECT_EQ(PhiMethodID(L"PHI_UNDEF", Kavro::Data::PHI_ACI318), Kavro::Data::PHI_UNDEF);
    // Only blank text takes the fallback; other text that is no keyword throws. "PHI_ACI" is
    // merely the start of valid keywords, and "0" is a method's number, not its name.
    for (const wchar_t* bad : {L"PHI_CLASSIC", L"PHI_ACI", L"0"})
    {
        SCOPED_TRACE(Kavro::to_string(bad));
        try
        {
            PhiMethodID(bad, Kavro::Data::PHI_ACI318);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Invalid phi option");
        }
    }
}

// The parameter is the file type: 0 for binary, 1 for text.
class SpecRoundTripTest : public ::testing::TestWithParam<int>
{
};

TEST_P(SpecRoundTripTest, FieldByFieldAtVersion7)
{
    // Each value set below differs from the default of a new CSpec (cover 0.045 against 0.0, K 1.2
    // against 1.08), so a field lost on the way cannot pass by chance.
    CSpec spec;
    spec.SetBendingAxes(Kavro::Data::BENDOP_UNIAXIAL);
    spec.SetCover(0.045);
    spec.SetCoverCnom(false);
    spec.SetSurfTol(0.0015);
    spec.SetAggregate(0.032);
    spec.SetStrip(true);
    spec.SetBeta(0.85);
    spec.SetK(1.2);
    spec.SetPhiOption(Kavro::Data::PHI_ACI440);

    MemoryWrite out(GetParam());
    spec.Write(out.file);
    ModuleHeaderReader in(out.stream.Bytes(), GetParam());
    EXPECT_EQ(in.key, 400012);
    EXPECT_EQ(in.version, GetParam() == 0 ? 7 : 1);
    // The text form numbers its module versions apart: its current number reads the newest
    // layout.
    const CSpec read(in.file);
    ExpectSameSpec(read, spec);
    EXPECT_TRUE(read.Uniaxial());
    EXPECT_FALSE(read.CoverCnom());
    // The record must also consume its own end, or the next module header would be looked for at
    // the wrong place.
    EXPECT_EQ(in.file.Remaining(), 0u);
}

TEST_P(SpecRoundTripTest, PhiMethodWithoutChartReadsBack)
{
    CSpec spec;
    // PHI_UNDEF is not the default, so a reader that quietly fell back to PHI_ACI318 would be
    // noticed.
    spec.SetPhiOption(Kavro::Data::PHI_UNDEF);
    MemoryWrite out(GetParam());
    spec.Write(out.file);
    ModuleHeaderReader in(out.stream.Bytes(), GetParam());
    EXPECT_EQ(CSpec(in.file).PhiOption(), Kavro::Data::PHI_UNDEF);
}

INSTANTIATE_TEST_SUITE_P(BinaryAndText, SpecRoundTripTest, ::testing::Values(0, 1),
                         [](const auto& param) { return param.param == 0 ? "Binary" : "Text"; });

TEST(SpecRecordTest, DefaultsAndCoverToNominalStoredAsNumber)
{
    const CSpec spec;
    EXPECT_TRUE(spec.Biaxial());
    EXPECT_EQ(spec.Cover(), 0.0);
    EXPECT_TRUE(spec.CoverCnom());
    EXPECT_EQ(spec.SurfTol(), 0.002);
    EXPECT_EQ(spec.Aggregate(), 0.02);
    EXPECT_FALSE(spec.Strip());
    EXPECT_EQ(spec.Beta(), 0.5);
    EXPECT_EQ(spec.K(), 1.08);
    EXPECT_EQ(spec.PhiOption(), Kavro::Data::PHI_ACI318);
    EXPECT_EQ(CSpec::KeyID(), 400012);
    EXPECT_EQ(CSpec::Version(), Kavro::Util::CVersion(7, 1));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The flag is stored as a double and is on for whatever differs from zero. NaN compares
    // unequal to 0.0, so 0.5, NaN and -1.0 give true and only 0.0 gives false.
    for (const double stored : {0.5, 0.0, nan, -1.0})
    {
        SCOPED_TRACE(stored);
        FixtureWriter writer;
        writer.Header().Module(400012, 1, 7);
        // Field order of version 7: bending axes, cover, nominal cover flag, surface tolerance,
        // aggregate, beta, K, strip, phi keyword.
        writer.String(L"BIAXIAL").Double(0.03).Double(stored).Double(0.002).Double(0.02);
        writer.Double(0.5).Double(1.08).Bool(false).String(L"PHI_ACI318").End();
        ModuleHeaderReader in(writer.Bytes());
        EXPECT_EQ(CSpec(in.file).CoverCnom(), stored != 0.0);
    }
}

// The analysis settings record as the older programs wrote it, version `version` below 7.
FixtureWriter OldSpec(int version)
{
    FixtureWriter writer;
    writer.Header().Module(400012, 1, version);
    // These layouts repeat the version inside the record, keep the bending axes as a number
    // instead of a keyword, and hold reals as floats.
    writer.Int(version).Int(1).Float(0.04f).Float(0.0f).Float(0.003f);
    // The fields carry no tags, so each one must sit exactly here in the sequence. Version 3, for
    // example, has K and the strip flag but neither aggregate nor phi keyword.
    if (version >= 5)
        writer.Float(0.025f);
    writer.Float(0.75f);
    if (version >= 3)
        writer.Float(1.5f);
    if (version >= 2)
        writer.Bool(true);
    if (version >= 4)
        writer.String(L"PHI_ACI318_C");
    writer.End();
    writer.Module(400433, 1, 1).Int(0).End(); // the next module must still be found
    return writer;
}

TEST(SpecRecordTest, OlderLayoutsReadTheFieldsOfTheirVersion)
{
    const struct
    {
        int version;
        // Float literals widened to double on purpose: the record holds floats, and 0.025f widened
        // is not equal to 0.025. A field its version lacks reads as zero or false, not as the
        // CSpec default (aggregate 0.0, not 0.02); only the phi method falls back to PHI_ACI318.
        double aggregate;
        double k;
        bool strip;
        PhiMethod phi;
    } rows[] = {
        {6, 0.025f, 1.5f, true, Kavro::Data::PHI_ACI318_C},
        {5, 0.025f, 1.5f, true, Kavro::Data::PHI_ACI318_C},
        {4, 0.0, 1.5f, true, Kavro::Data::PHI_ACI318_C},
        {3, 0.0, 1.5f, true, Kavro::Data::PHI_ACI318},
        {2, 0.0, 0.0, true, Kavro::Data::PHI_ACI318},
        {1, 0.0, 0.0, false, Kavro::Data::PHI_ACI318},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        ModuleHeaderReader in(OldSpec(row.version).Bytes());
        const CSpec spec(in.file);
        EXPECT_TRUE(spec.Uniaxial());
        EXPECT_EQ(spec.Cover(), static_cast<double>(0.04f));
        EXPECT_FALSE(spec.CoverCnom());
        EXPECT_EQ(spec.SurfTol(), static_cast<double>(0.003f));
        EXPECT_EQ(spec.Aggregate(), row.aggregate);
        // 0.75 is exact in binary, so no widening cast is needed here.
        EXPECT_EQ(spec.Beta(), 0.75);
        EXPECT_EQ(spec.K(), row.k);
        EXPECT_EQ(spec.Strip(), row.strip);
        EXPECT_EQ(spec.PhiOption(), row.phi);
        Kavro::Data::Key key = 0;
        int count = 0;
        int version = 0;
        Kavro::KavroString<wchar_t> name;
        // Finding the following header proves that the read stopped at the record's end, whatever
        // the layout's length.
        ASSERT_TRUE(in.file.ReadHeader(key, count, version, name));
        EXPECT_EQ(key, 400433);
    }
}

TEST(SpecRecordTest, OtherFileTypesChangeNothing)
{
    FixtureWriter writer;
    writer.Header().Module(400012, 1, 7).String(L"UNIAXIAL").Double(1.0).End();
    ModuleHeaderReader in(writer.Bytes());
    // Switched only after the header was read as binary. Type 2 is neither binary nor text, so
    // Read must leave both the settings and the file position alone.
    in.file.SetType(2);
    CSpec spec;
    spec.SetCover(0.05);
    const auto before = in.file.Offset();
    spec.Read(in.file);
    EXPECT_EQ(spec.Cover(), 0.05);
    EXPECT_TRUE(spec.Biaxial());
    EXPECT_EQ(in.file.Offset(), before);

    MemoryWrite out;
    // Measured before the write instead of assuming zero, so that bytes the helper may already
    // have put in the stream do not count.
    const auto size = out.stream.Bytes().size();
    out.file.SetType(2);
    spec.Write(out.file);
    EXPECT_EQ(out.stream.Bytes().size(), size);
}

TEST(SpecRecordTest, UnknownPhiKeywordOrTruncatedRecordThrows)
{
    FixtureWriter bad;
    bad.Header().Module(400012, 1, 7).String(L"BIAXIAL");
    // Six doubles fill cover, nominal cover flag, surface tolerance, aggregate, beta and K, which
    // leaves the phi keyword as the one wrong field.
    for (int i = 0; i < 6; ++i)
        bad.Double(0.1);
    bad.Bool(false).String(L"PHI_CLASSIC").End();
    ModuleHeaderReader badIn(bad.Bytes());
    EXPECT_THROW(CSpec{badIn.file}, std::runtime_error);

    MemoryWrite out;
    CSpec().Write(out.file);
    const std::vector<std::uint8_t>& whole = out.stream.Bytes();
    // Cut inside the fields: every cut after the module header fails the record.
    ModuleHeaderReader probe(whole);
    // The offset just behind the header. Cuts start here because ModuleHeaderReader throws the
    // same type, and a shorter cut would pass without testing the record.
    const size_t fieldsStart = probe.file.Offset();
    // Stops before the cut that drops just the last byte: with 100 bytes the longest piece tried
    // has 98. No claim is made for 99.
    for (size_t cut = fieldsStart; cut + 1 < whole.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        EXPECT_THROW(
            {
                ModuleHeaderReader in(
                    std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
                CSpec{in.file};
            },
            std::runtime_error);
    }
}

TEST(ViewSpecTest, DefaultsAndClearAllKeepsFontLinkDisplayAndColours)
{
    CViewSpec view;
    EXPECT_EQ(view.FontFace(), L"Arial");
    EXPECT_EQ(view.LinkDisplay(), 1);
    EXPECT_EQ(CViewSpec::NumLabel(), 23);
    view.SetColourSec(0xFF0000);
    view.SetColourBar(0x00FF00);
    view.SetLinkDisplay(2);
    view.SetFontFace(L"Consolas");
    view.SetShrink(0.2f);
    view.SetPrintScale(50.0f);
    for (int i = 0; i < 23; ++i)
        view.SetLabel(i, true);
    // Valid indices run from 0 to 22. Setting one outside is ignored, and asking for it gives
    // false.
    view.SetLabel(23, true);
    view.SetLabel(-1, true);
    EXPECT_FALSE(view.Label(23));
    EXPECT_FALSE(view.Label(-1));
    view.ClearAll();
    for (int i = 0; i < 23; ++i)
        EXPECT_FALSE(view.Label(i)) << i;
    EXPECT_EQ(view.Shrink(), 0.0f);
    EXPECT_EQ(view.PrintScale(), 0.0f);
    EXPECT_EQ(view.ColourSec(), 0xFF0000);
    EXPECT_EQ(view.ColourBar(), 0x00FF00);
    EXPECT_EQ(view.LinkDisplay(), 2);
    EXPECT_EQ(view.FontFace(), L"Consolas");
}

TEST(ViewSpecTest, RoundTripWithoutLinkDisplay)
{
    for (const int type : {0, 1})
    {
        SCOPED_TRACE(type);
        CViewSpec view;
        view.SetColourSec(12);
        view.SetColourBar(-3);
        view.SetShrink(0.125f);
        view.SetPrintScale(20.0f);
        view.SetFontFace(L"Segoe UI");
        // Differs from the default of 1, so reading back 1 shows that the value was not stored.
        view.SetLinkDisplay(0);
        // Switches on 0, 3, 6 and so on up to 21, a pattern in which a shift by one or two places
        // would show.
        for (int i = 0; i < 23; i += 3)
            view.SetLabel(i, true);
        MemoryWrite out(type);
        view.Write(out.file);
        ModuleHeaderReader in(out.stream.Bytes(), type);
        EXPECT_EQ(in.key, 400433);
        const CViewSpec read(in.file);
        for (int i = 0; i < 23; ++i)
            EXPECT_EQ(read.Label(i), i % 3 == 0) << i;
        EXPECT_EQ(read.ColourSec(), 12);
        EXPECT_EQ(read.ColourBar(), -3);
        EXPECT_EQ(read.Shrink(), 0.125f);
        EXPECT_EQ(read.PrintScale(), 20.0f);
        EXPECT_EQ(read.FontFace(), L"Segoe UI");
        // Not in the record: the default stays.
        EXPECT_EQ(read.LinkDisplay(), 1);
    }
}

TEST(ViewSpecTest, TwentyFiveStoredSwitchesSetTheTwentyThreeKnownOnes)
{
    FixtureWriter writer;
    writer.Header().Module(400433, 1, 1);
    // The last number is the count of switches that follow. The two surplus ones must be read and
    // dropped, or the colours 1 and 2 behind them would be read from the wrong place.
    writer.Int(0).Bool(true).Float(0.0f).Bool(true).Int(25);
    for (int i = 0; i < 25; ++i)
        writer.Bool(true);
    writer.Int(1).Int(2).Float(0.5f).Bool(false).Float(10.0f).String(L"Arial").End();
    ModuleHeaderReader in(writer.Bytes());
    const CViewSpec view(in.file);
    for (int i = 0; i < 23; ++i)
        EXPECT_TRUE(view.Label(i)) << i;
    EXPECT_FALSE(view.Label(23));
    EXPECT_EQ(view.ColourSec(), 1);
    EXPECT_EQ(view.ColourBar(), 2);
    EXPECT_EQ(view.PrintScale(), 10.0f);
}

TEST(ViewSpecTest, NewerModuleOrOversizedCountFails)
{
    FixtureWriter newer;
    newer.Header().Module(400433, 1, 2).Int(0).End();
    ModuleHeaderReader newerIn(newer.Bytes());
    EXPECT_THROW(CViewSpec{newerIn.file}, std::runtime_error);

    FixtureWriter huge;
    huge.Header().Module(400433, 1, 1).Int(0).Bool(true).Float(0.0f).Bool(true);
    // The count is the largest signed 32-bit number while a single switch follows; it must end in
    // a std::runtime_error.
    huge.Int(2147483647).Bool(true).End();
    ModuleHeaderReader hugeIn(huge.Bytes());
    EXPECT_THROW(CViewSpec{hugeIn.file}, std::runtime_error);
}

TEST(ViewSettingsTest, DisplayTexts)
{
    EXPECT_EQ(CViewSettings::DisplayString(0), L"DSP_HIDE");
    EXPECT_EQ(CViewSettings::DisplayString(1), L"DSP_SHOW_OPAQUE");
    EXPECT_EQ(CViewSettings::DisplayString(2), L"DSP_SHOW_TRANSP");
    EXPECT_EQ(CViewSettings::DisplayString(3), L"");
    EXPECT_EQ(CViewSettings::DisplayString(-1), L"");
    // Blanks and case are ignored and the DSP_ prefix is optional, but the rest must be complete:
    // "TRANSP" lacks SHOW_ and "DSP_" has nothing behind it, so both return the fallback. Unlike
    // PhiMethodID, unknown text does not throw.
    const struct
    {
        const wchar_t* text;
        int fallback;
        int expected;
    } rows[] = {
        {L" show_transp ", 0, 2}, {L"", 1, 1},
        {L"HIDE", 2, 0},          {L"dsp_hide", 2, 0},
        {L"SHOW_OPAQUE", 0, 1},   {L"DSP_SHOW_OPAQUE", 0, 1},
        {L"TRANSP", 0, 0},        {L"DSP_", 2, 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(Kavro::to_string(row.text));
        EXPECT_EQ(CViewSettings::DisplayID(row.text, row.fallback), row.expected);
    }
}

TEST(ViewSettingsTest, RoundTripAndDefaults)
{
    const CViewSettings defaults;
    EXPECT_EQ(defaults.ShowLegend(), 1);
    EXPECT_EQ(defaults.Legend(), 0.05f);
    EXPECT_EQ(defaults.ShowTitle(), 1);
    EXPECT_EQ(defaults.Title(), 0.012f);
    EXPECT_EQ(defaults.BgColour(), 0);
    EXPECT_FALSE(defaults.Negative());
    EXPECT_EQ(CViewSettings::KeyID(), 400434);

    for (const int type : {0, 1})
    {
        SCOPED_TRACE(type);
        CViewSettings settings;
        settings.SetShowLegend(0);
        settings.SetLegend(0.1f);
        settings.SetShowTitle(2);
        settings.SetTitle(0.02f);
        settings.SetBgColour(0xFFFFFF);
        settings.SetNegative(true);
        MemoryWrite out(type);
        settings.Write(out.file);
        // The stored version is the record's header, which the record reads itself.
        CMemoryStream stream(out.stream.Bytes());
        CDataFile file(&stream, type, FILEMODE_READ);
        // Only the signature is skipped, since Write put no module header in front of this record.
        file.ReadSignature();
        const CViewSettings read(file);
        EXPECT_EQ(read.ShowLegend(), 0);
        EXPECT_EQ(read.Legend(), 0.1f);
        EXPECT_EQ(read.ShowTitle(), 2);
        EXPECT_EQ(read.Title(), 0.02f);
        EXPECT_EQ(read.BgColour(), 0xFFFFFF);
        EXPECT_TRUE(read.Negative());
        const CViewSettings copy = read;
        EXPECT_EQ(copy.BgColour(), 0xFFFFFF);
    }
}

TEST(ViewSettingsTest, UnknownDisplayTextsTakeTheDefaultAndANewerRecordFails)
{
    FixtureWriter writer;
    writer.Header().Module(400434, 1, 1);
    // The leading 1 is the record's own version, followed by background colour, legend text and
    // size, title text and size, and the negative flag, for which "Y" means true.
    writer.Int(1)
        .Int(7)
        .String(L"SOMETIMES")
        .Float(0.2f)
        .String(L"")
        .Float(0.3f)
        .String(L"Y")
        .End();
    CMemoryStream stream(writer.Bytes());
    CDataFile file(&stream, 0, FILEMODE_READ);
    Kavro::Data::Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KavroString<wchar_t> name;
    ASSERT_TRUE(file.ReadHeader(key, count, version, name));
    const CViewSettings read(file);
    EXPECT_EQ(read.BgColour(), 7);
    EXPECT_EQ(read.ShowLegend(), 1);
    EXPECT_EQ(read.ShowTitle(), 1);
    EXPECT_TRUE(read.Negative());

    FixtureWriter newer;
    // The module version is still 1; it is the record's own version, 2, that is too new.
    newer.Header().Module(400434, 1, 1).Int(2).Int(0).End();
    CMemoryStream newerStream(newer.Bytes());
    CDataFile newerFile(&newerStream, 0, FILEMODE_READ);
    ASSERT_TRUE(newerFile.ReadHeader(key, count, version, name));
    EXPECT_THROW(CViewSettings{newerFile}, std::runtime_error);
}

} // namespace
