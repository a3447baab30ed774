/*
 * Tests how CPxFile reads and writes section modules, from present-day sections to the older
 * layouts and the modules that carry a single part. Bytes come either from WriteSections, which
 * saves a model, or from a FixtureWriter begun by Start. ModuleReader then reads them one module
 * at a time into a CPellixData, and the tests check the result code, the error text and the model.
 * Old layouts also need the section database, which DatabaseFixture sets up and which has to live
 * as long as the reading. Several tests reuse one model over their cases, so the order of those
 * cases matters.
 */
#include "LegacyFixtureWriter.h"
#include "VmData/CSecDB.h"
#include "VmData/SectDB.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "platform/win32/TestSupport.h"
#include "win32/Registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::FileIO;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::OldGroupSpec;
using Kavro::LegacyTest::OldLinkSpec;
using Kavro::LegacyTest::OldSectionSpec;

/// Reads the modules of some bytes one at a time, as the module loop does.
class ModuleReader : public CPxFile
{
public:
    // The base class is constructed before `m_stream`, so the file can be attached only here in
    // the body. It refers to the member by address, which means that a ModuleReader must not be
    // copied or moved.
    ModuleReader(const std::vector<std::uint8_t>& bytes, CPellixData& model) : m_stream(bytes)
    {
        SetData(&model);
        SetFile(CDataFile(&m_stream, FILETYPE_BINARY, FILEMODE_READ));
    }

    /// Reads the next module header; its key, and the record count in `count`.
    Key Next(int& count)
    {
        Key key = 0;
        int version = 0;
        KavroString<wchar_t> name;
        // Without a further header the key is 0, which ReadNext turns into -1.
        if (!m_file.ReadHeader(key, count, version, name))
            return 0;
        // The version goes to the file and to the base class before the operation runs, because
        // the meaning of the data depends on it. An old bar group, for instance, gives different
        // results for versions 12 and 14.
        m_file.SetVersion(version);
        m_moduleVersion = version;
        return key;
    }

    /// The operation of the next module's key.
    int ReadNext()
    {
        int count = 0;
        // Hands the header's record count to the operation and returns its result: 0 for success,
        // and in these tests 2 or 3 for a refusal. The -1 is distinct from those and covers both
        // an unknown key and the end of the data.
        switch (Next(count))
        {
        case 2051:
            return Section(count);
        case 2052:
            return SectionComp(count);
        case 2054:
            return SectionConc(count);
        case 2055:
            return SectionSteel(count);
        case 2058:
            return SectionLink(count);
        case 2059:
            return SectionCover(count);
        case 2060:
            return SectionGroup(count);
        case 2061:
            return SectionTmpl(count);
        case 2062:
            return SectionSmear(count);
        case 2063:
            return SectionHole(count);
        case 400106:
            return Pellix2(count);
        default:
            return -1;
        }
    }

private:
    CMemoryStream m_stream;
};

/// The installation's section database for the life of the object: a file in a fresh folder
/// named by the installation setting (absent unless `Write` is called).
class DatabaseFixture
{
public:
    DatabaseFixture() : path(hives.folder.path() / "Sections.db")
    {
        HKEY key = nullptr;
        // Only the setting is made here. The file it names appears with `Write`, so a test can
        // also have a setting that points to nothing.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kavro\\Pellix\\Installation", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
        const std::wstring text = path.wstring();
        RegSetValueExW(key, L"SectionDatabase", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    void Write() const
    {
        std::ofstream out(path);
        // Old descriptions find this entry by its first two fields, as in "CAT%OWN%OWN 300". The
        // numbers after them are in millimetres, while the model's lengths are in metres.
        out << "PELLIX SECTION DATABASE 1\nOWN;OWN 300;300;150;10;20;0\n";
    }

    // Must stay ahead of `path`: members are initialised in the order of declaration, and `path`
    // is built from the folder in here.
    Win32::Testing::TempHives hives;
    std::filesystem::path path;
};

/// A fixture writer past the record file's signature.
FixtureWriter Start()
{
    FixtureWriter writer;
    writer.Records([](CDataFile& file) { file.WriteSignature(); }, false);
    return writer;
}

// Also serves to compare whole models: two of them count as equal when they give the same bytes.
std::vector<std::uint8_t> WriteSections(CPellixData& model)
{
    CMemoryStream stream;
    CPxFile file;
    file.SetData(&model);
    file.SetFile(CDataFile(&stream, FILETYPE_BINARY, FILEMODE_WRITE));
    file.File().WriteSignature();
    // A fatal assertion is not possible in a function that returns a value, so a failed write is
    // reported and the bytes so far are still returned.
    EXPECT_EQ(file.Section(model.NumSection()), 0);
    return stream.Bytes();
}

// The default is a rectangle 400 deep and 200 wide, in millimetres.
CSecComp Rectangle(int type, const char* description = "STD R 400 200")
{
    CSecComp component(type);
    component.SetFromDesc(std::string(description), true, 0.0);
    return component;
}

// Builds four sections, numbered from 1 without gaps: concrete with bars, steel, FRP, and a
// composite that reuses the first two components. Tests rely on these numbers, names and contents.
CPellixData ModelOfEveryKind()
{
    CPellixData model;
    CSection concrete(L"Beam");
    CSecComp web = Rectangle(MAT_CONCRETE);
    web.MatDesign(MAT_CONCRETE, 1);
    // Cover and link have to be in place before the groups are generated below, because the bar
    // positions are worked out from them.
    web.SetCover(CCover(0.035));
    CLink link(1, 0, false, false);
    link.SetBar(0, 0.01);
    web.SetLink(link);
    // The first group has definition 8 and 3 bundles, the second runs round the perimeter with 4.
    // Their order is kept, and the tests look up the first as group 0.
    for (int g = 0; g < 2; ++g)
    {
        CBarGroup group;
        group.SetDefinition(g == 0 ? 8 : REBAR_PERIM);
        group.SetNumBundle(3 + g);
        group.SetBar(0.02);
        group.SetMaterial(1);
        group.SetPreStress(CPreStress(1, 1.5e5, 1.0, true));
        // The bars are generated against the web before the group is added to it.
        group.Generate(web, 0, 0, true, false);
        web.GeneralRebar(true).AddGroup(group, web);
    }
    concrete.AddComponent(web);
    model.SetSection(1, concrete);

    CSection steel(L"Girder");
    CSecComp girder = Rectangle(MAT_STEEL, "STD I 300 150 12 8");
    girder.SetSteel(CSecCompSteel());
    girder.SetMaterialGrade(2);
    steel.AddComponent(girder);
    model.SetSection(2, steel);

    CSection frp(L"Strip");
    CSecComp strip = Rectangle(MAT_FRP, "STD R 2 100");
    strip.SetMaterialGrade(1);
    frp.AddComponent(strip);
    model.SetSection(3, frp);

    CSection composite(L"Composite");
    // A copy, so the shift applies to the composite alone and section 1 keeps its place.
    CSecComp a = web;
    a.SetOffset({0.0, -0.3});
    composite.AddComponent(a);
    composite.AddComponent(girder);
    // Called once both components are in, since it concerns the section as a whole.
    composite.ComputeCompoundGeometry();
    model.SetSection(4, composite);
    return model;
}

TEST(SectionModulesTest, WrittenSectionsOfEveryKindReadBackEqual)
{
    CPellixData model = ModelOfEveryKind();
    const std::vector<std::uint8_t> bytes = WriteSections(model);

    CPellixData read;
    ModuleReader reader(bytes, read);
    // Each section was written as a module of its own, so four reads succeed and the fifth finds
    // no header.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(reader.ReadNext(), 0) << reader.SectionError();
    EXPECT_EQ(reader.ReadNext(), -1);
    ASSERT_EQ(read.NumSection(), 4);
    // Writing the read model again must give identical bytes, which covers stored values that the
    // checks below do not name.
    EXPECT_EQ(WriteSections(read), bytes);
    EXPECT_EQ(read.Section(1).Name(), L"Beam");
    const CSecComp& web = read.Section(1).Component(0);
    EXPECT_EQ(web.Cover(), CCover(0.035));
    ASSERT_EQ(web.Concrete().GeneralRebar().NumGroup(), 2);
    const CBarGroup& bottom = web.Concrete().GeneralRebar().Groups()[0];
    EXPECT_EQ(bottom.NumBar(), 3);
    EXPECT_EQ(bottom.PreStress(), CPreStress(1, 1.5e5, 1.0, true));
    // 400 deep, cover 35, link 10, bar 20: the bottom row lies 200 - 35 - 10 - 10 mm below.
    EXPECT_NEAR(bottom.BarCoor(0).y, -0.145, 1e-12);
    EXPECT_EQ(read.Section(2).Component(0).MaterialType(), MAT_STEEL);
    EXPECT_TRUE(read.Section(2).Component(0).SteelExist());
    EXPECT_EQ(read.Section(3).Component(0).MaterialType(), MAT_FRP);
    EXPECT_EQ(read.Section(4).NumComponent(), 2);
    EXPECT_EQ(read.Section(4).Component(1).Polygons()[0].Points(),
              model.Section(4).Component(1).Polygons()[0].Points());
}

TEST(SectionModulesTest, TheModuleLoopReadsTheSectionsItWrote)
{
    CPellixData model = ModelOfEveryKind();
    CMemoryStream stream;
    CPxFile writer;
    writer.SetData(&model);
    writer.SetFile(CDataFile(&stream, FILETYPE_BINARY, FILEMODE_WRITE));
    // The module loops report success as 1, whereas the single operations report it as 0.
    ASSERT_EQ(writer.WriteDataModules(), 1);

    CPellixData read;
    CMemoryStream in(stream.Bytes());
    CPxFile reader;
    reader.SetData(&read);
    reader.SetFile(CDataFile(&in, FILETYPE_BINARY, FILEMODE_READ));
    ASSERT_EQ(reader.ReadDataModules(), 1);
    ASSERT_EQ(read.NumSection(), 4);
    EXPECT_EQ(WriteSections(read), WriteSections(model));
}

TEST(SectionModulesTest, Version15ObjectOutOfOrderKeepsTheSectionsBefore)
{
    CPellixData source = ModelOfEveryKind();
    FixtureWriter writer = Start();
    writer.Module(400106, 3, 15);
    // Number 3 is left out. After 1 and 2 the next free place is 3, so the object numbered 4 is
    // refused, while the two sections before it stay in the model.
    for (int stored : {1, 2, 4})
    {
        writer.Int(stored);
        writer.Records([&](CDataFile& file) { source.Section(stored).Write(file, false); }, true);
        writer.End();
    }
    CPellixData model;
    ModuleReader reader(writer.Bytes(), model);
    // This 3 is the result code for a record error, not the count of objects in the header.
    EXPECT_EQ(reader.ReadNext(), 3);
    EXPECT_EQ(reader.SectionError(), "File record error");
    ASSERT_EQ(model.NumSection(), 2);
    EXPECT_EQ(model.Section(1).Name(), L"Beam");
    EXPECT_EQ(model.Section(2).Component(0).MaterialType(), MAT_STEEL);

    FixtureWriter newer = Start();
    // Version 16 is refused with a different code, 2, and leaves the model empty.
    newer.Module(400106, 1, 16).Int(1).End();
    CPellixData untouched;
    ModuleReader newerReader(newer.Bytes(), untouched);
    EXPECT_EQ(newerReader.ReadNext(), 2);
    EXPECT_EQ(untouched.NumSection(), 0);
}

OldSectionSpec Concrete(const std::wstring& description = L"CAT%OWN%OWN 300")
{
    OldSectionSpec spec;
    spec.name = L"Web";
    spec.description = description;
    // Four sides in the order of the old layout; the second, 0.045, comes back as the bottom
    // cover.
    spec.cover = {0.03f, 0.045f, 0.035f, 0.035f};
    spec.aggregate = 0.016f;
    spec.spiral = true;
    return spec;
}

TEST(SectionModulesTest, OldConcreteComponentTakesItsProfileFromTheDatabase)
{
    DatabaseFixture database;
    database.Write();
    OldSectionSpec spec = Concrete();
    OldLinkSpec link;
    link.bar = 0.01f;
    link.material = 2;
    OldGroupSpec line;
    line.bundles = 3;
    // Three pairs of x and y. A line keeps all three, so the 9.0 of the last pair must turn up as
    // point 2.
    line.points = {-0.05f, -0.1f, 0.05f, -0.1f, 9.0f, 9.0f};
    line.action = 2;
    line.exclude = true;
    line.value = 1.2e8f;
    line.xi = 0.5f;
    OldGroupSpec circle;
    circle.definition = L"GRP_CIRCLE";
    // A circle keeps only the first and the last pair. The 7.0 values in the middle are there to
    // show up if the wrong pair is taken.
    circle.points = {0.1f, 0.0f, 7.0f, 7.0f, 0.0f, 0.0f};
    OldGroupSpec top;
    top.definition = L"GRP_TOP";
    link.groups = {line, circle, top};
    OldLinkSpec second;
    // Has no groups of its own. The three groups of the first link must survive even though this
    // link's bar size and grade replace the first one's.
    second.bar = 0.012f;
    second.material = 3;
    spec.links = {link, second};

    // The two versions lie on either side of the change in how the exclude flag is read.
    for (int version : {12, 14})
    {
        SCOPED_TRACE(version);
        FixtureWriter writer = Start();
        writer.OldSectionsModule(version, {spec});
        CPellixData model;
        ModuleReader reader(writer.Bytes(), model);
        ASSERT_EQ(reader.ReadNext(), 0) << reader.SectionError();
        ASSERT_EQ(model.NumSection(), 1);
        const CSection& section = model.Section(1);
        EXPECT_EQ(section.Name(), L"Web");
        ASSERT_EQ(section.NumComponent(), 1);
        const CSecComp& web = section.Component(0);
        EXPECT_EQ(web.MaterialType(), MAT_CONCRETE);
        EXPECT_EQ(web.MaterialGrade(), 1);
        // The database's OWN 300: an I of 300 x 150, flanges 20, web 10 (mm).
        EXPECT_NEAR(web.Properties().area, 2 * 0.15 * 0.02 + (0.3 - 0.04) * 0.01, 1e-12);
        // Old values are stored in single precision, so they are compared as floats; as a double,
        // 0.045f is not equal to 0.045.
        EXPECT_FLOAT_EQ(static_cast<float>(web.Cover().Bottom()), 0.045f);
        EXPECT_FLOAT_EQ(static_cast<float>(web.Aggregate()), 0.016f);
        // Two link entries: the second's bar size and grade stand.
        EXPECT_FLOAT_EQ(static_cast<float>(web.GetLink().Bar(0)), 0.012f);
        EXPECT_EQ(web.GetLink().Mat(), 3);
        EXPECT_TRUE(web.GetLink().Spiral());
        const auto& groups = web.Concrete().GeneralRebar().Groups();
        ASSERT_EQ(groups.size(), 3u);
        EXPECT_EQ(groups[0].Definition(), REBAR_LINE);
        EXPECT_EQ(groups[0].NumBundle(), 3);
        EXPECT_FLOAT_EQ(static_cast<float>(groups[0].RefPt(2).x), 9.0f);
        EXPECT_EQ(groups[0].PreStress().Action(), 2);
        // The flag is set in the data for both versions, but it takes effect only in version 14
        // here; version 12 must give false.
        EXPECT_EQ(groups[0].PreStress().Exclude(), version >= 14);
        EXPECT_FLOAT_EQ(static_cast<float>(groups[0].PreStress().Value()), 1.2e8f);
        EXPECT_FLOAT_EQ(static_cast<float>(groups[0].PreStress().Xi()), 0.5f);
        EXPECT_EQ(groups[0].Code(), L'H');
        // A circle keeps two points, the second the last pair read.
        EXPECT_EQ(groups[1].Definition(), REBAR_CIRCLE);
        EXPECT_FLOAT_EQ(static_cast<float>(groups[1].RefPt(0).x), 0.1f);
        EXPECT_EQ(groups[1].RefPt(1).x, 0.0);
        // NaN marks a point that the group does not use.
        EXPECT_TRUE(std::isnan(groups[1].RefPt(2).x));
        EXPECT_EQ(groups[2].Definition(), 7);
    }
}

TEST(SectionModulesTest, OldNumericTypesAndDefinitions)
{
    DatabaseFixture database;
    // Needed although the descriptions below give their sizes themselves, because an old module
    // fails when the database file is missing.
    database.Write();
    OldSectionSpec concrete = Concrete(L"STD%R%400%200");
    // Version 7 stores numbers where later versions have texts. For the type, 0 is concrete, 1 is
    // steel and 100 is a composite; for the group definition, 4 is the perimeter and 3 a circle.
    concrete.typeNumber = 0;
    OldLinkSpec link;
    OldGroupSpec perimeter;
    perimeter.definitionNumber = 4;
    OldGroupSpec circle;
    circle.definitionNumber = 3;
    // The pairs are (1, 2), (3, 4) and (5, 6). The circle drops the middle one, so its second
    // point has x = 5.
    circle.points = {1, 2, 3, 4, 5, 6};
    link.groups = {perimeter, circle};
    concrete.links = {link};
    OldSectionSpec steel;
    steel.name = L"Plate";
    steel.description = L"STD%R%20%300";
    steel.typeNumber = 1;
    steel.material = 4;
    OldSectionSpec composite;
    composite.name = L"Both";
    composite.typeNumber = 100;
    // Each entry is a section number followed by its x and y offsets. The numbers refer to
    // sections read earlier in the same module, so the composite has to come after them.
    composite.entries = {{1, 0.1f, 0.0f}, {2, 0.0f, 0.25f}};

    FixtureWriter writer = Start();
    writer.OldSectionsModule(7, {concrete, steel, composite});
    CPellixData model;
    ModuleReader reader(writer.Bytes(), model);
    ASSERT_EQ(reader.ReadNext(), 0) << reader.SectionError();
    ASSERT_EQ(model.NumSection(), 3);
    const auto& groups = model.Section(1).Component(0).Concrete().GeneralRebar().Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].Definition(), REBAR_PERIM);
    EXPECT_EQ(groups[1].Definition(), REBAR_CIRCLE);
    EXPECT_EQ(groups[1].RefPt(1).x, 5.0);
    EXPECT_EQ(model.Section(2).Component(0).MaterialType(), MAT_STEEL);
    EXPECT_EQ(model.Section(2).Component(0).MaterialGrade(), 4);
    EXPECT_EQ(model.Section(2).Name(), L"Plate");

    // Type 100: a section of other sections' first components, named after the component.
    const CSection& both = model.Section(3);
    EXPECT_EQ(both.Name(), L"Both");
    ASSERT_EQ(both.NumComponent(), 2);
    const auto moved = both.Component(0).Polygons()[0].Points();
    const auto original = model.Section(1).Component(0).Polygons()[0].Points();
    ASSERT_EQ(moved.size(), original.size());
    for (size_t k = 0; k < moved.size(); ++k)
    {
        // The offset was stored as a float, and 0.1f differs from 0.1 by about 1.5e-9. The
        // expected value must widen the same float to stay within the tolerance of 1e-12.
        EXPECT_NEAR(moved[k].x, original[k].x + static_cast<double>(0.1f), 1e-12);
        EXPECT_NEAR(moved[k].y, original[k].y, 1e-9);
    }
    EXPECT_EQ(both.Component(1).MaterialType(), MAT_STEEL);
}

TEST(SectionModulesTest, CompositeEntriesMustNameAComponent)
{
    DatabaseFixture database;
    database.Write();
    CPellixData model;
    model.SetSection(1, CSection(L"Empty"));
    // Three ways to miss a component: 0 is below the first section, 2 is beyond the only one
    // present, and 1 exists but has no components.
    for (int number : {0, 2, 1})
    {
        SCOPED_TRACE(number);
        OldSectionSpec composite;
        composite.type = L"Reference";
        composite.entries = {{static_cast<float>(number), 0.0f, 0.0f}};
        FixtureWriter writer = Start();
        writer.OldSectionsModule(13, {composite});
        // Each pass starts from a fresh copy with one section, so the outcome of one number cannot
        // affect the next.
        CPellixData copy = model;
        ModuleReader reader(writer.Bytes(), copy);
        EXPECT_EQ(reader.ReadNext(), 3);
        EXPECT_EQ(copy.NumSection(), 1);
        EXPECT_EQ(copy.Section(1).Name(), L"Empty");
    }
}

TEST(SectionModulesTest, WithoutADatabaseFileTheFirstOldObjectEndsTheModule)
{
    DatabaseFixture database; // names a file that is not there
    FixtureWriter writer = Start();
    // The description needs no catalogue entry, yet the object is refused: the missing file alone
    // is enough to end the module.
    writer.OldSectionsModule(14, {Concrete(L"STD%R%400%200")});
    CPellixData model;
    ModuleReader reader(writer.Bytes(), model);
    EXPECT_EQ(reader.ReadNext(), 3);
    EXPECT_EQ(model.NumSection(), 0);
}

TEST(SectionModulesTest, PerPartModulesPlaceTheirEntities)
{
    CPellixData model;
    model.SetSection(1, CSection(L"Parts"));
    FixtureWriter writer = Start();
    // Takes the entity by value, so the numbers given to it do not change the caller's object.
    // They are the section, the component within it and, for groups and holes, the place within
    // the component.
    auto part = [&writer](auto entity, std::vector<int> recs)
    {
        entity.SetRecs(recs);
        writer.Records([&](CDataFile& file) { entity.Write(file); }, false);
    };
    CSecComp component = Rectangle(MAT_CONCRETE);
    // The components come first because the later parts are placed into them. Section 1 starts
    // empty, so {1, 1} and then {1, 2} each name its next free place.
    part(component, {1, 1});
    CSecComp plate = Rectangle(MAT_STEEL, "STD R 20 300");
    part(plate, {1, 2});
    CCover cover(0.03);
    part(cover, {1, 1});
    CLink link(2, 0, true, false);
    link.SetBar(0, 0.01);
    part(link, {1, 1});
    CBarGroup group;
    group.SetDefinition(REBAR_LINE);
    group.SetNumBundle(2);
    group.SetBar(0.02);
    group.SetRefPt(0, {-0.05, 0.1});
    group.SetRefPt(1, {0.05, 0.1});
    part(group, {1, 1, 1});
    CBarLayout layout;
    layout.SetGrade(-1);
    layout.SetDefinition(REBAR_BEAM);
    part(layout, {1, 1});
    CSmeared smeared;
    smeared.SetMat(2);
    part(smeared, {1, 1});
    part(CSecHole("STD C 50"), {1, 1, 1});
    part(CSecCompSteel(), {1, 2});
    CSecCompConc concrete;
    part(concrete, {1, 1});

    ModuleReader reader(writer.Bytes(), model);
    // One pass for each of the ten calls of `part` above.
    for (int m = 0; m < 10; ++m)
        EXPECT_EQ(reader.ReadNext(), 0) << m << " " << reader.SectionError();
    const CSection& section = model.Section(1);
    ASSERT_EQ(section.NumComponent(), 2);
    const CSecComp& web = section.Component(0);
    EXPECT_EQ(web.Cover(), CCover(0.03));
    EXPECT_TRUE(web.GetLink().Spiral());
    // The concrete part came last and replaced the one holding the group and layout.
    EXPECT_EQ(web.Concrete().GeneralRebar().NumGroup(), 0);
    // Smeared reinforcement and holes are kept when the concrete part is replaced, so these values
    // from earlier modules are still there.
    EXPECT_EQ(web.Smeared().Mat(), 2);
    ASSERT_EQ(web.Holes().size(), 1u);
    EXPECT_TRUE(section.Component(1).SteelExist());
}

TEST(SectionModulesTest, PerPartGroupIsPlacedAndErrorsNameTheirCause)
{
    CPellixData model;
    CSection section(L"Parts");
    section.AddComponent(Rectangle(MAT_CONCRETE));
    section.AddComponent(Rectangle(MAT_STEEL, "STD R 20 300"));
    model.SetSection(1, section);

    CBarGroup group;
    group.SetDefinition(REBAR_LINE);
    group.SetNumBundle(3);
    group.SetBar(0.02);
    group.SetRefPt(0, {-0.05, 0.1});
    group.SetRefPt(1, {0.05, 0.1});
    struct Case
    {
        std::vector<int> recs;
        int result;
        const char* error;
    };
    // The cases run in this order on one model. The first two add groups 1 and 2, the third writes
    // group 1 again and adds nothing, and number 4 is refused because the next free place is 3.
    // Component 2 is steel, and an empty list names no section at all.
    const Case cases[] = {
        {{1, 1, 1}, 0, ""},
        {{1, 1, 2}, 0, ""},
        {{1, 1, 1}, 0, ""},
        {{1, 1, 4}, 3, "Non-existent bar group"},
        {{0, 1, 1}, 3, "Non-existent section"},
        {{2, 1, 1}, 3, "Non-existent section"},
        {{1, 3, 1}, 3, "Non-existent component"},
        {{1, 2, 1}, 3, "Non-concrete component"},
        {{}, 3, "Non-existent section"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        CBarGroup entity = group;
        entity.SetRecs(c.recs);
        FixtureWriter writer = Start();
        writer.Records([&](CDataFile& file) { entity.Write(file); }, false);
        ModuleReader reader(writer.Bytes(), model);
        EXPECT_EQ(reader.ReadNext(), c.result);
        EXPECT_EQ(reader.SectionError(), c.error);
    }
    const auto& groups = model.Section(1).Component(0).Concrete().GeneralRebar().Groups();
    // Two groups remain from the nine cases: the repeated number replaced its group, and the
    // refused ones left nothing behind.
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].NumBar(), 3);
    // Three bars from x = -0.05 to 0.05 lie 0.05 apart, so the second is at 0 and the third at the
    // end point.
    EXPECT_NEAR(groups[0].BarCoor(1).x, 0.0, 1e-12);
    EXPECT_NEAR(groups[0].BarCoor(2).x, 0.05, 1e-12);

    // Where a cover names the steel component, or a missing one.
    CCover cover(0.05);
    cover.SetRecs({1, 2});
    FixtureWriter steelCover = Start();
    steelCover.Records([&](CDataFile& file) { cover.Write(file); }, false);
    ModuleReader coverReader(steelCover.Bytes(), model);
    EXPECT_EQ(coverReader.ReadNext(), 3);
    EXPECT_EQ(coverReader.SectionError(), "Non-concrete component");
    CSecCompConc part;
    // Component 5 does not exist. A missing component has its own error text, distinct from that
    // for one of the wrong material.
    part.SetRecs({1, 5});
    FixtureWriter missing = Start();
    missing.Records([&](CDataFile& file) { part.Write(file); }, false);
    ModuleReader missingReader(missing.Bytes(), model);
    EXPECT_EQ(missingReader.ReadNext(), 3);
    EXPECT_EQ(missingReader.SectionError(), "Non-existent component");
}

TEST(SectionModulesTest, PerPartModulesOnlyRead)
{
    CPellixData model;
    CMemoryStream stream;
    CPxFile file;
    file.SetData(&model);
    file.SetFile(CDataFile(&stream, FILETYPE_BINARY, FILEMODE_WRITE));
    // In write mode these operations return 3 without putting a byte into the stream, which the
    // check of the empty stream confirms.
    EXPECT_EQ(file.SectionComp(1), 3);
    EXPECT_EQ(file.SectionGroup(1), 3);
    EXPECT_EQ(file.SectionHole(1), 3);
    EXPECT_EQ(file.SectionLayout(1), 3);
    EXPECT_TRUE(stream.Bytes().empty());
    file.SetFile(CDataFile(&stream, FILETYPE_BINARY, FILEMODE_READ));
    // The same call returns 0 once the file is in read mode, even though the stream is empty.
    EXPECT_EQ(file.SectionLayout(1), 0);
}

TEST(SectionModulesTest, SectionAndHoleNumbersBeyondTheNextPlaceAreRefused)
{
    CPellixData model;
    CSection section(L"Holed");
    section.AddComponent(Rectangle(MAT_CONCRETE));
    struct Case
    {
        int sectionNumber;
        int holeNumber;
        int result;
    };
    // Section 1 is the next place in an empty model, then hole 1, then hole 3 is one too far.
    for (const Case& c : {Case{5, 0, 3}, Case{1, 0, 0}, Case{1, 1, 0}, Case{1, 3, 3}})
    {
        // Joins both numbers into one for the message: section 1 with hole 3 shows as 13.
        SCOPED_TRACE(c.sectionNumber * 10 + c.holeNumber);
        FixtureWriter writer = Start();
        // A hole number of 0 means that the case writes the section itself.
        if (c.holeNumber == 0)
        {
            // Numbered on a copy, so the numbers do not pile up on `section` from one case to the
            // next.
            CSection numbered = section;
            numbered.PushRec(c.sectionNumber);
            writer.Records([&](CDataFile& file) { numbered.Write(file, false); }, false);
        }
        else
        {
            CSecHole hole("STD C 40");
            hole.SetRecs({c.sectionNumber, 1, c.holeNumber});
            writer.Records([&](CDataFile& file) { hole.Write(file); }, false);
        }
        ModuleReader reader(writer.Bytes(), model);
        EXPECT_EQ(reader.ReadNext(), c.result) << reader.SectionError();
    }
    // The refused numbers must leave no gap or empty entry: one section with one hole is all that
    // remains.
    ASSERT_EQ(model.NumSection(), 1);
    EXPECT_EQ(model.Section(1).Component(0).Holes().size(), 1u);
}

} // namespace
