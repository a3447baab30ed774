/*
 * Checks how CPxFile turns settings modules of several layouts into a CPellixData model. Most
 * tests build the bytes by hand: they start from a file with an empty history, append the module
 * under test, pass it to the fixture's Read and compare the model. A scripted message box takes
 * the place of the real one, so its recorded calls show whether a module was taken quietly or
 * reported. The last tests go the other way, writing current settings and reading them back.
 */
#include "VmData/CCountry.h"
#include "VmData/CSecLoad.h"
#include "VmData/CUnitSet.h"
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/ModelData.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "legacy/Spec.h"
#include "legacy/ViewSpec.h"
#include "win32/ServiceDoubles.h"

#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Kavro::CPxFile;
using Kavro::Data::CCover;
using Kavro::Data::CUnit;
using Kavro::Data::Key;
using Kavro::Data::Design::CConcCode;
using Kavro::Data::FileIO::CDataFile;
using Kavro::Data::FileIO::CMemoryStream;
using Kavro::Data::FileIO::FILEMODE_READ;
using Kavro::Data::FileIO::FILEMODE_WRITE;
using Kavro::Data::Pellix::CSpec;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyData::Pellix::CViewSpec;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::Win32::IMessageBox;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;

// Gives the header the running program's own version, so the file itself is neither older nor
// newer than the program and a message can be put down to the module under test. Callers append
// their modules to the returned writer.
FixtureWriter StartEmptyHistoryFile()
{
    FixtureWriter writer;
    writer.Header(Kavro::CProgTitles().FullVersion());
    writer.Module(10, 0, 1).End();
    return writer;
}

// An analysis-settings record of the layout below version 7 (versions 2 to 6): its own
// version, bending axes, cover, cover to nominal, surface tolerance, aggregate (from 5), beta,
// k (from 3), strip, phi method (from 4), end mark.
FixtureWriter& OldSpecRecord(FixtureWriter& writer, int version)
{
    // The optional fields carry no marker in the stream, so `version` must match the version of
    // the enclosing module. Version 2 yields seven values, version 5 ten. The caller has already
    // written the module header, the lead value and the code; this adds the rest and closes the
    // module.
    writer.Int(version).Int(1).Float(0.045f).Float(0.0f).Float(0.003f);
    if (version >= 5)
        writer.Float(0.025f);
    writer.Float(0.6f);
    if (version >= 3)
        writer.Float(1.15f);
    writer.Bool(true);
    if (version >= 4)
        writer.String(L"PHI_ACI440");
    return writer.End();
}

// Appends a complete design code module. Besides testing the code itself, it serves as a probe
// after a module that is skipped or dropped: if its code reaches the model, reading went on.
FixtureWriter& CodeModule(FixtureWriter& writer, const std::wstring& name,
                          const std::wstring& country)
{
    return writer.Module(400001, 1, 7).String(name).String(country).End();
}

// The fixture is built afresh for each test, but loops within a test share one `box`. Read refills
// the answers and leaves `calls` as it is, so the calls add up over a test, and a check for
// exactly one call relies on the earlier passes having been quiet.
class SettingsModulesTest : public ::testing::Test
{
protected:
    // Reads the file into `model`; every question is answered Yes.
    int Read(const FixtureWriter& writer, CPellixData& model)
    {
        // Declared before `file` so that it outlives it: the data file works through a pointer to
        // this stream.
        CMemoryStream stream(writer.Bytes());
        CPxFile file;
        file.SetData(&model);
        file.SetFile(CDataFile(&stream, 0, FILEMODE_READ));
        // Replaces answers left over from an earlier read, so each read starts with the same
        // eight.
        box->answers.assign(8, IDYES);
        // The result is 1 even when a module is refused, as the tests for newer and faulty modules
        // expect, so check `box->calls` as well.
        return file.ReadDataModules();
    }

    std::shared_ptr<ScriptedMessageBox> box = std::make_shared<ScriptedMessageBox>();
    // Must come after `box`, which initialises it. Members are destroyed in reverse order, so the
    // service registration ends before this reference to the box is released.
    ScopedService<IMessageBox> scope{box};
};

// The country may be a short code or a full name, and case and surrounding blanks don't matter: "
// gb " gives 43, the same as EC2_GB_04 by name. An empty country or one without an annex leaves
// the generic 7, a code other than the generic Eurocode ignores the country, and an unknown name
// gives 0. None of these raises a message.
TEST_F(SettingsModulesTest, GenericEurocodeWithACountryBecomesItsAnnex)
{
    struct Case
    {
        std::wstring name;
        std::wstring country;
        int code;
    };
    const Case cases[] = {
        {L"EC2_04", L"DK", 39},        {L"EC2_04", L"FR", 42},      {L"EC2_04", L"DE", 38},
        {L"EC2_04", L"IT", 45},        {L"EC2_04", L"NL", 46},      {L"EC2_04", L"SG", 49},
        {L"EC2_04", L"Singapore", 49}, {L"EC2_04", L"ES", 40},      {L"EC2_04", L" gb ", 43},
        {L"EC2_04", L"", 7},           {L"EC2_04", L"US", 7},       {L"BS8110_97", L"FR", 5},
        {L"EC2_GB_04", L"", 43},       {L"NO_SUCH_CODE", L"GB", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.name + L" " + c.country));
        FixtureWriter writer = StartEmptyHistoryFile();
        CodeModule(writer, c.name, c.country);
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_EQ(model.DesignCode().CodeId(), c.code);
        EXPECT_TRUE(box->calls.empty());
    }
    // Ties in with the next test, where a stored 200 is raised to this 201 and still keeps the
    // generic code.
    EXPECT_EQ(Kavro::Data::CCountry::GetCode(L"Singapore"), 201);
}

// Integer-coded files number countries by an older list, so stored numbers from 69 up are raised
// by one before the annex is looked up. A stored 80 becomes 81 and gives code 42, while 65 stays
// 65 and gives 39.
TEST_F(SettingsModulesTest, IntegerCodedAnalysisSettingsTakeTheAnnexOfTheRaisedCountry)
{
    struct Case
    {
        int code;
        int country; ///< as stored
        int expected;
    };
    const Case cases[] = {
        {7, 80, 42},  // raised to 81, France
        {7, 65, 39},  // not raised, Denmark
        {7, 87, 38},  // raised to 88, Germany
        {7, 88, 7},   // raised to 89: no annex
        {7, 232, 43}, // raised to 233, United Kingdom
        {7, 201, 7},  // raised to 202: no annex
        {7, 200, 7},  // raised to 201: Singapore is not looked up for these files
        {7, 207, 7},  // raised to 208: nor Spain
        {7, 7, 7},    // below the first country
        {7, 250, 7},  // beyond the list
        {5, 80, 5},   // not a Eurocode
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.country));
        FixtureWriter writer = StartEmptyHistoryFile();
        // Lead value, code and country come first in this layout, then the settings record with
        // its own version.
        writer.Module(400012, 1, 5).Int(5).Int(c.code).Int(c.country);
        OldSpecRecord(writer, 5);
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_TRUE(box->calls.empty());
        EXPECT_EQ(model.DesignCode().CodeId(), c.expected);
        // Shows that the fields after the code and country were read in step. The file holds a
        // float, so the expected value is 0.025f widened to double, which is not equal to the
        // double 0.025.
        EXPECT_EQ(model.SpecPellix().Aggregate(), static_cast<double>(0.025f));
    }
    // Pins the boundary that the table leaves open: 68 is the last number kept, 69 the first one
    // raised.
    EXPECT_EQ(CPxFile::OldCountryNumber(68), 68);
    EXPECT_EQ(CPxFile::OldCountryNumber(69), 70);
}

TEST_F(SettingsModulesTest, AnalysisSettingsOfEachOldLayout)
{
    {
        SCOPED_TRACE("version 6: code by name");
        FixtureWriter writer = StartEmptyHistoryFile();
        // Version 6 stores the code and country as text where version 5 stores integers; the
        // settings record after them is built the same way.
        writer.Module(400012, 1, 6).Int(5).String(L"EC2_04").String(L"FR");
        OldSpecRecord(writer, 6);
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_EQ(model.DesignCode().CodeId(), 42);
        const CSpec spec = model.SpecPellix();
        EXPECT_TRUE(spec.Uniaxial());
        EXPECT_EQ(spec.Cover(), static_cast<double>(0.045f));
        // This layout stores the flag as a float, and 0.0 reads as false. Versions 0 and 1 below
        // store it as a bool.
        EXPECT_FALSE(spec.CoverCnom());
        EXPECT_EQ(spec.K(), static_cast<double>(1.15f));
        EXPECT_TRUE(spec.Strip());
        EXPECT_EQ(spec.PhiOption(), Kavro::Data::PHI_ACI440);
    }
    for (const int version : {0, 1})
    {
        SCOPED_TRACE(version);
        FixtureWriter writer = StartEmptyHistoryFile();
        // These two versions have no inner version number: the settings follow straight after the
        // code and country. A country of -1 leaves code 5 unchanged.
        writer.Module(400012, 1, version).Int(5).Int(5).Int(-1);
        writer.Int(1).Float(0.035f).Bool(false).Float(0.004f).Float(0.7f).End();
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_TRUE(box->calls.empty());
        EXPECT_EQ(model.DesignCode().CodeId(), 5);
        const CSpec spec = model.SpecPellix();
        EXPECT_TRUE(spec.Uniaxial());
        EXPECT_EQ(spec.Cover(), static_cast<double>(0.035f));
        EXPECT_FALSE(spec.CoverCnom());
        EXPECT_EQ(spec.SurfTol(), static_cast<double>(0.004f));
        EXPECT_EQ(spec.Beta(), static_cast<double>(0.7f));
        // Aggregate, strip, k and the phi option are absent from this layout, so these are the
        // values the model must show when the file says nothing about them.
        EXPECT_EQ(spec.Aggregate(), 0.02);
        EXPECT_FALSE(spec.Strip());
        EXPECT_EQ(spec.K(), 1.08);
        EXPECT_EQ(spec.PhiOption(), Kavro::Data::PHI_ACI318);
    }
    {
        SCOPED_TRACE("lead value other than 5: passed over silently");
        FixtureWriter writer = StartEmptyHistoryFile();
        writer.Module(400012, 1, 5).Int(4).Int(5).Int(80);
        OldSpecRecord(writer, 5);
        // The skipped module names code 5 and a cover of 0.045. Ending up with code 6 and a cover
        // of 0 shows that nothing of it was kept and that the next module was still read.
        CodeModule(writer, L"BS5400", L"");
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_TRUE(box->calls.empty());
        EXPECT_EQ(model.DesignCode().CodeId(), 6);
        EXPECT_EQ(model.SpecPellix().Cover(), 0.0);
    }
    {
        SCOPED_TRACE("version 8: newer");
        FixtureWriter writer = StartEmptyHistoryFile();
        writer.Module(400012, 1, 8).Int(5).End();
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        ASSERT_EQ(box->calls.size(), 1u);
        // `rfind` with position 0 can match only at the start, so this is a test for a prefix; the
        // rest of the message is free to change.
        EXPECT_EQ(box->calls[0].text.rfind(L"Design settings module\n\nThis module was "
                                           L"written by a newer version of ZRV",
                                           0),
                  0u)
            << Kavro::to_string(box->calls[0].text);
    }
}

// Each version appends selections, and what a version lacks is filled in. Without a mass selection
// the unit follows the design code: ton for ACI318_02, tonne for EC2_04 and the metric ACI318M_02.
// Bars stay in mm before version 3 and strain in % before version 4. Key 1002 is read like 400002.
TEST_F(SettingsModulesTest, UnitsOfEachVersion)
{
    struct Case
    {
        Key key;
        int version;
        std::wstring code;
        std::wstring mass;
        std::wstring bar;
        std::wstring strain;
    };
    // Selections force kN, length m, section mm, stress MPa, then mass tonne, bar cm, strain
    // by version.
    const Case cases[] = {
        {400002, 1, L"EC2_04", L"tonne", L"mm", L"%"},
        {400002, 1, L"ACI318_02", L"ton", L"mm", L"%"},
        {1002, 1, L"ACI318M_02", L"tonne", L"mm", L"%"},
        {400002, 2, L"ACI318_02", L"lb", L"mm", L"%"},
        {400002, 3, L"EC2_04", L"lb", L"cm", L"%"},
        {400002, 4, L"EC2_04", L"lb", L"cm", L"με"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.version) + " " +
                     Kavro::to_string(c.code));
        FixtureWriter writer = StartEmptyHistoryFile();
        // Written ahead of the units because version 1 takes its mass unit from the design code.
        CodeModule(writer, c.code, L"");
        // Four selections that every version has: force, length, section and stress, in that
        // order.
        writer.Module(c.key, 1, c.version).Int(1).Int(0).Int(2).Int(2);
        if (c.version >= 2)
            writer.Int(2);
        if (c.version >= 3)
            writer.Int(1);
        if (c.version >= 4)
            writer.Int(2);
        writer.End();
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_TRUE(box->calls.empty());
        const CUnit& units = model.Units();
        EXPECT_EQ(units.UnitString(Kavro::DIM_FORCE, false), L"kN");
        EXPECT_EQ(units.UnitString(Kavro::DIM_LENGTH, false), L"m");
        EXPECT_EQ(units.UnitString(Kavro::DIM_SECTION, false), L"mm");
        EXPECT_EQ(units.UnitString(Kavro::DIM_STRESS, false), L"MPa");
        EXPECT_EQ(units.UnitString(Kavro::DIM_MASS, false), c.mass);
        EXPECT_EQ(units.UnitString(Kavro::DIM_BAR, false), c.bar);
        EXPECT_EQ(units.UnitString(Kavro::DIM_STRAIN, false), c.strain);
    }
    {
        SCOPED_TRACE("version 5: newer");
        FixtureWriter writer = StartEmptyHistoryFile();
        writer.Module(400002, 1, 5).Int(1).Int(0).Int(2).Int(2).Int(2).Int(1).Int(2).End();
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_EQ(box->calls.size(), 1u);
        // The newer module is reported once and leaves the units at their defaults, although its
        // first seven values look like version 4.
        EXPECT_EQ(model.Units(), CUnit());
    }
}

// Version 1 has no right cover, so the model's earlier value must survive; version 2 supplies one.
// The file order is top, bottom, left, then two values that appear in none of the checked covers,
// then the right cover.
TEST_F(SettingsModulesTest, CoverOfVersionOneKeepsTheRightCover)
{
    for (const int version : {1, 2})
    {
        SCOPED_TRACE(version);
        FixtureWriter writer = StartEmptyHistoryFile();
        writer.Module(400004, 1, version).Float(0.05f).Float(0.04f).Float(0.03f);
        // Set far from the real covers, so that a reader that took one of these for a side would
        // fail the checks below.
        writer.Float(9.0f).Float(9.0f);
        if (version >= 2)
            writer.Float(0.025f).Bool(false);
        writer.End();
        CPellixData model;
        // Starts with values that differ from those in the file, so a side that was not read shows
        // up. For version 1 the 0.07 has to remain.
        CCover before(0.01);
        before.SetRight(0.07);
        model.SetCover(before);
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_TRUE(box->calls.empty());
        EXPECT_EQ(model.Cover().Top(), static_cast<double>(0.05f));
        EXPECT_EQ(model.Cover().Bottom(), static_cast<double>(0.04f));
        EXPECT_EQ(model.Cover().Left(), static_cast<double>(0.03f));
        EXPECT_EQ(model.Cover().Right(), version == 1 ? 0.07 : static_cast<double>(0.025f));
    }
}

TEST_F(SettingsModulesTest, OldAnalysisSettingsSetOnlyTheSection)
{
    for (const int version : {1, 2, 3})
    {
        SCOPED_TRACE(version);
        FixtureWriter writer = StartEmptyHistoryFile();
        writer.Module(400010, 1, version).Int(4);
        // Version 3 puts one more value directly after the section. A reader that missed it would
        // take 99 for the next field and lose step with the rest.
        if (version >= 3)
            writer.Int(99);
        // The second number is the case count, and that many values follow it: here 3, then 1, 2,
        // 3.
        if (version >= 2)
            writer.Int(1).Int(3).Int(1).Int(2).Int(3);
        writer.End();
        CPellixData model;
        // Non-zero in each field, so the zeros expected below prove that the old module resets the
        // rest of the state instead of leaving it alone.
        model.SetState(CPellixData::CState(1, 2, 3, 4, 5));
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_TRUE(box->calls.empty());
        const CPellixData::CState& state = model.State();
        EXPECT_EQ(state.Section(), 4);
        EXPECT_EQ(state.Component(), 0);
        EXPECT_EQ(state.Case(), 0);
        EXPECT_EQ(state.Task(), 0);
        EXPECT_EQ(state.Status(), 0);
    }
    {
        SCOPED_TRACE("case count beyond the file");
        FixtureWriter writer = StartEmptyHistoryFile();
        // Claims 1000 cases but holds one. The module is reported, and the section of 4 read
        // before the bad count must not reach the model.
        writer.Module(400010, 1, 2).Int(4).Int(1).Int(1000).Int(1).End();
        CPellixData model;
        EXPECT_EQ(Read(writer, model), 1);
        EXPECT_EQ(box->calls.size(), 1u);
        EXPECT_EQ(model.State().Section(), 0);
    }
}

TEST_F(SettingsModulesTest, OldNaturalParametersAreReadAndDropped)
{
    FixtureWriter writer = StartEmptyHistoryFile();
    // The last integer counts the floats that follow, three here. The values have no place in the
    // model, so the test can only see that they raise no message and that the code module after
    // them is still read.
    writer.Module(400601, 1, 2).Int(1).String(L"nat").Int(2).Int(3).Int(3);
    writer.Float(1).Float(2).Float(3);
    CodeModule(writer, L"BS5400", L"");
    // Same layout, but the count of 50 runs past the data.
    writer.Module(400601, 1, 2).Int(1).String(L"nat").Int(2).Int(3).Int(50).Float(1);
    writer.Module(400601, 1, 3).Int(1);
    CPellixData model;
    EXPECT_EQ(Read(writer, model), 1);
    EXPECT_EQ(model.DesignCode().CodeId(), 6);
    // The count beyond the file is faulty; version 3 is newer.
    ASSERT_EQ(box->calls.size(), 2u);
    EXPECT_NE(box->calls[0].text.find(L"could not be read due to errors"), std::wstring::npos);
    EXPECT_NE(box->calls[1].text.find(L"written by a newer version"), std::wstring::npos);
}

// Each settings method must return 0 and write nothing when the mode is neither reading nor
// writing. The file is first opened for writing, so a stray write would land in `stream` and be
// seen.
TEST_F(SettingsModulesTest, OtherModesDoNothing)
{
    CMemoryStream stream;
    CPellixData model;
    CPxFile file;
    file.SetData(&model);
    file.SetFile(CDataFile(&stream, 0, FILEMODE_WRITE));
    file.File().SetMode(static_cast<Kavro::Data::FileIO::FileMode>(2));
    // Calls the methods through member pointers; a new settings method of the same signature can
    // be added to this list.
    for (int (CPxFile::*op)() :
         {&CPxFile::ConcCode, &CPxFile::SpecPellix, &CPxFile::Units, &CPxFile::Cover,
          &CPxFile::Analysis, &CPxFile::State, &CPxFile::View, &CPxFile::NatParam})
        EXPECT_EQ((file.*op)(), 0);
    EXPECT_TRUE(stream.Bytes().empty());
}

// Defined after the test. Apart from `units`, its expected values are literals that repeat what
// the test sets, so change both together.
void ExpectReadBack(const CPellixData& model, const CUnit& units);

// Fills a source model with values chosen by hand, writes it in each form and reads it into a new
// model. A field that was not written or not read shows up as a difference.
TEST_F(SettingsModulesTest, SettingsWrittenAreReadBack)
{
    CPellixData source{CConcCode(43, -1)};
    CSpec spec;
    spec.SetBendingAxes(Kavro::Data::BENDOP_UNIAXIAL);
    spec.SetCover(0.03);
    spec.SetCoverCnom(false);
    spec.SetSurfTol(0.001);
    spec.SetAggregate(0.016);
    spec.SetStrip(true);
    spec.SetBeta(0.4);
    spec.SetK(1.15);
    spec.SetPhiOption(Kavro::Data::PHI_ACI318_C);
    source.SetSpecPellix(spec);
    CUnit units;
    units.SetUnitkNm();
    // Comes after the preset, so the preset cannot undo this one change.
    units.SetUnitString(Kavro::DIM_STRAIN, L"%");
    source.SetUnits(units);
    CCover cover(0.04);
    cover.SetRight(0.05);
    cover.SetBottom(0.035);
    source.SetCover(cover);
    CViewSpec view;
    view.SetLabel(0, true);
    view.SetLabel(22, true);
    view.SetColourSec(3);
    view.SetFontFace(L"Consolas");
    source.SetViewSpec(view);
    // The order is section, component, task, case, status. The first four come back as 2, 1, 3, 4,
    // while the status of 5 comes back as 0.
    source.SetState(CPellixData::CState(2, 1, 3, 4, 5));
    Kavro::KavroString<wchar_t> title = L"Imposed";
    source.SetLoadTitle(1, title);
    Kavro::Data::CSecLoad load(1, 1);
    load.SetName(L"Wind");
    // These numbers are exact in binary even in single precision, so comparing whole loads does
    // not depend on rounding.
    load.SetPlane(Kavro::Data::CSecPlane(-1250.0, Kavro::Vec2<double>{35.5, -12.25}));
    source.SetLoad(1, load);
    Kavro::Data::CSecConstraint constraint(1);
    constraint.SetName(L"Fixed axial strain");
    constraint.SetFix(0, true);
    source.SetConstraint(1, constraint);
    Kavro::Data::CAppliedStrain strain(2, 1, 1, 0);
    strain.SetName(L"Shrinkage");
    source.SetAppliedStrain(1, strain);

    // Both forms of the record file; the text form numbers module layouts apart.
    for (const int type : {0, 1})
    {
        SCOPED_TRACE(type);
        CMemoryStream stream;
        CPxFile writer;
        writer.SetData(&source);
        // The same `type` must be used for writing and reading, as it selects the form of the
        // file.
        writer.SetFile(CDataFile(&stream, type, FILEMODE_WRITE));
        ASSERT_EQ(writer.WriteDataModules(), 1);

        // A second stream over a copy of the bytes, so reading starts from the beginning and apart
        // from the writer's position.
        CMemoryStream input(stream.Bytes());
        CPellixData model;
        CPxFile reader;
        reader.SetData(&model);
        reader.SetFile(CDataFile(&input, type, FILEMODE_READ));
        ASSERT_EQ(reader.ReadDataModules(), 1);
        EXPECT_TRUE(box->calls.empty());
        ExpectReadBack(model, units);
        ASSERT_EQ(model.NumLoadTitle(), 1);
        EXPECT_EQ(model.LoadTitle(1), L"Imposed");
        ASSERT_EQ(model.NumLoad(), 1);
        EXPECT_EQ(model.Load(1), load);
        ASSERT_EQ(model.NumConstraint(), 1);
        EXPECT_EQ(model.Constraint(1), constraint);
        ASSERT_EQ(model.NumAppliedStrain(), 1);
        EXPECT_EQ(model.AppliedStrain(1), strain);
    }
}

void ExpectReadBack(const CPellixData& model, const CUnit& units)
{
    EXPECT_EQ(model.DesignCode().CodeId(), 43);
    const CSpec read = model.SpecPellix();
    EXPECT_TRUE(read.Uniaxial());
    // Compared with plain doubles, unlike the old layouts: the current settings record must keep
    // full precision in both forms.
    EXPECT_EQ(read.Cover(), 0.03);
    EXPECT_FALSE(read.CoverCnom());
    EXPECT_EQ(read.SurfTol(), 0.001);
    EXPECT_EQ(read.Aggregate(), 0.016);
    EXPECT_TRUE(read.Strip());
    EXPECT_EQ(read.Beta(), 0.4);
    EXPECT_EQ(read.K(), 1.15);
    EXPECT_EQ(read.PhiOption(), Kavro::Data::PHI_ACI318_C);
    EXPECT_EQ(model.Units(), units);
    // Covers are stored in single precision.
    EXPECT_EQ(model.Cover().Top(), static_cast<double>(0.04f));
    EXPECT_EQ(model.Cover().Bottom(), static_cast<double>(0.035f));
    EXPECT_EQ(model.Cover().Left(), static_cast<double>(0.04f));
    EXPECT_EQ(model.Cover().Right(), static_cast<double>(0.05f));
    const CViewSpec readView = model.ViewSpec();
    // Goes through all labels, not just the two that were set, so a label switched on by a shifted
    // index is caught too.
    for (int i = 0; i < CViewSpec::NumLabel(); ++i)
        EXPECT_EQ(readView.Label(i), i == 0 || i == 22) << i;
    EXPECT_EQ(readView.ColourSec(), 3);
    EXPECT_EQ(readView.FontFace(), L"Consolas");
    // The loop resets the status of a file it has read.
    const CPellixData::CState& state = model.State();
    EXPECT_EQ(state.Section(), 2);
    EXPECT_EQ(state.Component(), 1);
    EXPECT_EQ(state.Task(), 3);
    EXPECT_EQ(state.Case(), 4);
    EXPECT_EQ(state.Status(), 0);
}

// Writes the unit set directly, without CPxFile, and reads it back with the version found in its
// header. A change to the integer layout would break the older readers, which is why the version
// is pinned first.
TEST_F(SettingsModulesTest, UnitSetIsReadByTheOlderLayout)
{
    // Version 4 of the unit set is the integer layout: the older readers read it too.
    EXPECT_EQ(Kavro::Data::CUnitSet::Version(), Kavro::Util::CVersion(4, 4));
    CUnit units;
    units.SetUnitKipin();
    CMemoryStream stream;
    CDataFile out(&stream, 0, FILEMODE_WRITE);
    // Written by hand because the unit set is written on its own here, not through
    // WriteDataModules.
    out.WriteSignature();
    Kavro::Data::CUnitSet(units).Write(out);

    CMemoryStream input(stream.Bytes());
    CDataFile in(&input, 0, FILEMODE_READ);
    Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KavroString<wchar_t> name;
    ASSERT_TRUE(in.ReadHeader(key, count, version, name));
    EXPECT_EQ(key, 400002);
    EXPECT_EQ(version, 4);
    // Read is given only the file, so the layout version from the header has to be set on it
    // first.
    in.SetVersion(version);
    // Compares selection indices instead of unit names, since the indices are what this layout
    // stores.
    const CUnit read = Kavro::Data::CUnitSet().Read(in).Units();
    for (const int dimension :
         {Kavro::DIM_FORCE, Kavro::DIM_LENGTH, Kavro::DIM_SECTION, Kavro::DIM_STRESS,
          Kavro::DIM_MASS, Kavro::DIM_BAR, Kavro::DIM_STRAIN})
        EXPECT_EQ(read.GetCurSel(dimension), units.GetCurSel(dimension)) << dimension;
}

} // namespace
