/*
 * Checks that legacy project files are read into the right sections, grades, bars, covers and load
 * cases, and that this content survives saving and changes of units. The tests describe a project
 * with plain spec structs, and FixtureWriter turns those into a file with the header first, then
 * the grades, then the components. Smaller tests read the bytes in memory through Opened and
 * compare descriptions, records and messages. The later ones write the file to a temporary folder
 * and drive a PellixApp through open, save, unit change and solve. Lengths in the specs are
 * metres, while bar texts are in the project's section unit, so the expected strings hold
 * converted numbers such as 0.15 to 150.
 */
#include "LegacyTestSupport.h"

#include "VmData/CBarInput.h"
#include "VmData/CSecCompConc.h"
#include "VmData/CSecGeom.h"
#include "VmUtil/StringConv.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace Kavro::LegacyTest
{
namespace
{

using namespace Kavro::Data;
using Pellix9::LegacyFileReader;

// A concrete and a reinforcement grade that sections refer to as grade 1 of their kind.
void Grades(FixtureWriter& f)
{
    // The names given here are what the name lookups and the expected bar texts in the tests below
    // rely on, so renaming a grade means changing those strings too. There is exactly one grade of
    // each kind, which makes an index of 2 out of range.
    ConcreteSpec concrete;
    concrete.common.name = L"C40 site";
    f.GradeModule(400201, 12, {[=](FixtureWriter& w) { w.ConcreteBody(concrete); }});
    RebarSpec rebar;
    rebar.common.name = L"B500 site";
    rebar.common.e = 200e9f;
    rebar.common.uls.compression = rebar.common.uls.tension = L"ELAS_PLAS";
    rebar.common.uls.gammaF = 1.15f;
    // The copy comes after the curve shapes and the factor are set, so the serviceability state
    // takes over both ELAS_PLAS curves and then differs only in its factor, 1.0 against 1.15.
    rebar.common.sls = rebar.common.uls;
    rebar.common.sls.gammaF = 1.0f;
    f.GradeModule(400202, 12, {[=](FixtureWriter& w) { w.RebarBody(rebar); }});
}

BarSpec PointBar(float y, float z)
{
    BarSpec bar;
    bar.type = L"GRP_POINT";
    // The six numbers are three coordinate pairs. A point uses only the first, a line the first
    // two, and an arc all three in the order p1, p2, p3, where p3 lies between the ends.
    bar.points = {y, z, 0, 0, 0, 0};
    return bar;
}

/// A file holding the grades and one components module of `version`.
FixtureWriter ComponentsFile(const std::vector<ComponentSpec>& components, int version = 16)
{
    // Version 16 stores group and bar types as text. Tests that need the numeric types pass a
    // version below 8.
    FixtureWriter fixture;
    fixture.Header();
    Grades(fixture);
    fixture.ComponentsModule(version, components);
    return fixture;
}

// Reads a fixture in its constructor and keeps the results together. Because the read is over when
// the constructor returns, a temporary fixture can be passed. It asserts nothing itself: a test
// has to check ok before it looks at the document, and can print the message if the read failed.
struct Opened
{
    explicit Opened(const FixtureWriter& fixture) : stream(fixture.Bytes())
    {
        ok = reader.ReadStream(stream, document, message);
    }
    // Both indices count from zero, and at() throws for one that is out of range, so a missing
    // section fails the test instead of reading past the end. The reference points into the
    // document and must not outlive this object.
    const Reinforcement& Bars(int section = 0, int component = 0) const
    {
        return document.Sections()
            .at(static_cast<size_t>(section))
            .m_section.Components()
            .at(static_cast<size_t>(component))
            .Concrete()
            .GetReinforcement();
    }
    Data::FileIO::CMemoryStream stream;
    LegacyFileReader reader;
    CPellixData document;
    KavroString<wchar_t> message;
    bool ok = false;
};

// The group is a line but its three bars are points, and the expected texts say POINT: the type of
// the bar decides the description, not that of its group. The component sets no grade of its own
// and still gets the concrete grade of the fixture.
TEST(LegacySections, ConcreteRectangleWithALineOfThreeBars)
{
    // (The document's helpers are refreshed below, so the opened reader is not const.)
    ComponentSpec component;
    GroupSpec group;
    group.type = L"GRP_LINE";
    group.bars = {PointBar(-0.15f, -0.2f), PointBar(0.0f, -0.2f), PointBar(0.15f, -0.2f)};
    component.groups = {group};
    const FixtureWriter fixture = ComponentsFile({component});
    Opened opened(fixture);
    ASSERT_TRUE(opened.ok) << to_string(opened.message);
    ASSERT_EQ(opened.document.NumSections(), 1);
    const auto& components = opened.document.Sections()[0].m_section.Components();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_TRUE(components[0].IsConcrete());
    EXPECT_EQ(opened.document.ConcreteMaterial(components[0].MaterialGrade()).Name(), L"C40 site");
    const auto& inputs = opened.Bars().BarInputs();
    ASSERT_EQ(inputs.size(), 3u) << to_string(opened.message);
    const double y[] = {-0.15, 0.0, 0.15};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Coordinates are written in millimetres, so y = -0.15 m and z = -0.2 m give "-150,-200".
        // The grade name stands in quotes, followed by the diameter of 16.
        EXPECT_EQ(inputs[i].Description(), L"POINT (mm)  " +
                                               std::wstring(i == 0   ? L"-150"
                                                            : i == 1 ? L"0"
                                                                     : L"150") +
                                               L",-200 \"B500 site\"16");
        // GenerateLayers changes the input it is called on, and the inputs of the document are
        // only reachable as const here, so a copy is used.
        CBarInput input = inputs[i];
        input.GenerateLayers(opened.document.GenerateRebarHelper(),
                             opened.document.GenerateBarHelper(), 0.0);
        ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
        ASSERT_EQ(input.Layers().size(), 1u);
        ASSERT_EQ(input.Layers()[0].points.size(), 1u);
        // The file holds single-precision numbers, and 0.15f is about 6e-9 away from 0.15, so the
        // position is compared to 1e-7 and not exactly.
        EXPECT_NEAR(input.Layers()[0].points[0].x, y[i], 1e-7);
        EXPECT_NEAR(input.Layers()[0].points[0].y, -0.2, 1e-7);
        EXPECT_NEAR(input.Layers()[0].diameter, 0.016, 1e-9);
    }
}

// A prestress is a strain, a force or a stress. A bar line of an older file that gives a
// prestress with any other action keeps its bars, but not silently without their prestress: the
// reader says so.
TEST(LegacySections, APrestressOfNoKnownActionIsNamed)
{
    // Three bars separate the cases: a known action with a value, an unknown action with a value,
    // and an unknown action whose value is left at its default. Only the second may produce the
    // note.
    ComponentSpec component;
    GroupSpec group;
    BarSpec force = PointBar(-0.15f, -0.2f);
    force.prestressAction = 1;
    force.prestress = 1000.0f;
    BarSpec unknown = PointBar(0.0f, -0.2f);
    unknown.prestressAction = 7;
    unknown.prestress = 1000.0f;
    BarSpec none = PointBar(0.15f, -0.2f);
    none.prestressAction = 7;
    group.bars = {force, unknown, none};
    component.groups = {group};
    Opened opened(ComponentsFile({component}));
    ASSERT_TRUE(opened.ok) << to_string(opened.message);
    const auto& inputs = opened.Bars().BarInputs();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].PreStress().Action(), 1);
    // The sign is turned on reading: 1000 in the file becomes -1000 in the document.
    EXPECT_EQ(inputs[0].PreStress().Value(), -1000.0);
    EXPECT_FALSE(inputs[1].PreStress().IsSet());
    EXPECT_FALSE(inputs[2].PreStress().IsSet());
    const std::string message = to_string(opened.message);
    const std::string note = "has a prestress of action 7, which is no kind of prestress";
    // The position is kept so that the last check can search again from one character further on.
    // A second hit there would mean the bar without a prestress value was reported as well.
    const std::size_t at = message.find(note);
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_NE(message.find("0,-200"), std::string::npos) << "names the bar line: " << message;
    EXPECT_EQ(message.find(note, at + 1), std::string::npos) << "once: " << message;
}

TEST(LegacySections, BarTexts)
{
    // One bar line and the part of its description that follows the two end points.
    struct Case
    {
        int count;
        int bundle;
        float pitch;
        bool pitchFlag;
        const wchar_t* text;
    };
    // A single bar is written without a count, a bundle follows the count in parentheses, and the
    // pitch is written only if its flag is set: 0.125 m gives "-125" in the third case and nothing
    // in the fourth. The leading space in the texts with a count is intended, since two spaces
    // then follow the coordinates and only one otherwise.
    const Case cases[] = {
        {1, 1, 0.0f, false, L"\"B500 site\"16"},
        {4, 2, 0.0f, false, L" 4(2)\"B500 site\"16"},
        {3, 1, 0.125f, true, L" 3\"B500 site\"16-125"},
        {3, 1, 0.125f, false, L" 3\"B500 site\"16"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(to_string(c.text));
        BarSpec bar;
        bar.type = L"GRP_LINE";
        bar.count = c.count;
        bar.bundle = c.bundle;
        bar.pitch = c.pitch;
        bar.pitchFlag = c.pitchFlag;
        // Two end points 200 mm apart; the third pair is not used by a line and stays zero.
        bar.points = {-0.1f, 0.0125f, 0.1f, 0.0125f, 0, 0};
        GroupSpec group;
        group.bars = {bar};
        ComponentSpec component;
        component.groups = {group};
        const FixtureWriter fixture = ComponentsFile({component});
        const Opened opened(fixture);
        ASSERT_TRUE(opened.ok) << to_string(opened.message);
        ASSERT_EQ(opened.Bars().BarInputs().size(), 1u) << to_string(opened.message);
        // 0.0125 m keeps its digits: "12.5".
        EXPECT_EQ(opened.Bars().BarInputs()[0].Description(),
                  std::wstring(L"LINE (mm)  -100,12.5 100,12.5 ") + c.text);
    }
}

TEST(LegacySections, GradesNamedInTheFileResolve)
{
    ComponentSpec component;
    // With an index of 0 the grade is found by its name. The same holds for the bar and the link
    // below, so all three ways of naming a grade are covered by one file.
    component.material = 0;
    component.materialName = L"C40 site";
    GroupSpec group;
    BarSpec bar = PointBar(0.0f, 0.0f);
    bar.material = 0;
    bar.materialName = L"B500 site";
    group.bars = {bar};
    group.linkDiameter = 0.01f;
    group.linkMaterial = 0;
    group.linkMaterialName = L"B500 site";
    component.groups = {group};
    const FixtureWriter fixture = ComponentsFile({component});
    const Opened opened(fixture);
    ASSERT_TRUE(opened.ok) << to_string(opened.message);
    const auto& c = opened.document.Sections().at(0).m_section.Components().at(0);
    EXPECT_EQ(opened.document.ConcreteMaterial(c.MaterialGrade()).Name(), L"C40 site");
    // One bar was given but two inputs are expected: a link diameter above zero adds an input of
    // its own, and it stands before the bars. Code that indexes the inputs of a section with links
    // has to allow for this shift.
    ASSERT_EQ(opened.Bars().BarInputs().size(), 2u);
    EXPECT_EQ(opened.Bars().BarInputs()[0].Description(), L"LINK \"B500 site\"10");
}

TEST(LegacySections, GradeIndicesBeyondTheListsFail)
{
    // A component that cannot be read and the exact message the reader must give for it.
    struct Case
    {
        const char* what;
        ComponentSpec component;
        const char* message;
    };
    ComponentSpec concrete;
    // The fixture has one concrete and one reinforcement grade, so index 2 is the first one beyond
    // the list. The link below uses 3 and the bar 2 for the same reason.
    concrete.material = 2;
    ComponentSpec link;
    GroupSpec linkGroup;
    linkGroup.linkDiameter = 0.01f;
    linkGroup.linkMaterial = 3;
    link.groups = {linkGroup};
    ComponentSpec bar;
    GroupSpec barGroup;
    BarSpec wrong = PointBar(0, 0);
    wrong.material = 2;
    barGroup.bars = {wrong};
    bar.groups = {barGroup};
    // The steel and frp components need no wrong index: the fixture writes no grade of either
    // kind, so even the default one cannot be resolved.
    ComponentSpec steel;
    steel.type = L"STEEL";
    steel.description = L"STD I 300 150 10 6";
    ComponentSpec frp;
    frp.type = L"FRP";
    frp.description = L"STD R 1.2 100";
    ComponentSpec unknownName;
    unknownName.material = 0;
    unknownName.materialName = L"No such grade";
    const Case cases[] = {
        {"concrete", concrete, "Unable to read concrete material"},
        {"link", link, "Unable to read link material"},
        {"bar", bar, "Unable to read reinforcement material"},
        {"steel", steel, "Unable to read steel material"},
        {"frp", frp, "Unable to read frp material"},
        {"name", unknownName, "Unable to read concrete material"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const FixtureWriter fixture = ComponentsFile({c.component});
        CPellixData document = DistinctDocument();
        // The snapshot is taken before the read and compared after it. A failing read must leave
        // the caller's document as it was, so a reader that fills the document step by step and
        // gives up halfway would be caught here.
        const DocumentSnapshot before(document);
        const ReadOutcome outcome = ReadFixture(fixture, document);
        EXPECT_FALSE(outcome.ok);
        // The whole message is compared, so an extra warning in front of or behind the error also
        // fails the test.
        EXPECT_EQ(outcome.message, to_wstring(c.message));
        EXPECT_EQ(DocumentSnapshot(document), before);
    }
}

/// A file of a component of the profile `description` and a reference copy of it, its offset
/// 0.1 m along y.
FixtureWriter ReferenceCopyFile(const wchar_t* description)
{
    ComponentSpec base;
    base.description = description;
    ComponentSpec reference;
    reference.type = L"REFERENCE";
    // Both entries point to component 1, the base, counted from one. The first moves its copy by
    // 0.1 m along y and the second leaves it in place, so the section of the reference has two
    // components to compare with each other.
    reference.referencePoints = {{1, 0.1f, 0.0f}, {1, 0.0f, 0.0f}};
    return ComponentsFile({base, reference});
}

TEST(LegacySections, ReferenceComponentsCopyWithTheirOffset)
{
    const FixtureWriter fixture = ReferenceCopyFile(L"STD%R%500%250");
    const Opened opened(fixture);
    ASSERT_TRUE(opened.ok) << to_string(opened.message);
    // The base becomes the first section and the reference the second, with its two copies as
    // components in the order of the entries.
    ASSERT_EQ(opened.document.NumSections(), 2);
    const auto& copies = opened.document.Sections()[1].m_section.Components();
    ASSERT_EQ(copies.size(), 2u);
    // The offset of 0.1 m appears as 100 because the profile has no unit and is therefore in
    // millimetres. The copy with a zero offset gets no translation text at all.
    EXPECT_EQ(copies[0].Description(true), "STD%R%500%250[T(100|0)]");
    EXPECT_EQ(copies[1].Description(true), "STD%R%500%250");
}

// The two covers come from separate groups, so reading the second group must not reset what the
// first one set.
TEST(LegacySections, TopAndBottomGroupsSetBothCovers)
{
    BarSpec top;
    top.type = L"TOP";
    top.count = 3;
    top.cover = 0.05f;
    // Copied before the type and cover are changed, so the bottom bars keep the count of 3.
    BarSpec bottom = top;
    bottom.type = L"BOTTOM";
    bottom.cover = 0.03f;
    GroupSpec a;
    a.bars = {top};
    GroupSpec b;
    b.bars = {bottom};
    ComponentSpec component;
    component.groups = {a, b};
    const FixtureWriter fixture = ComponentsFile({component});
    const Opened opened(fixture);
    ASSERT_TRUE(opened.ok) << to_string(opened.message);
    const Reinforcement& bars = opened.Bars();
    ASSERT_TRUE(bars.IsTopCoverSet());
    ASSERT_TRUE(bars.IsBottomCoverSet());
    // The group's 0.05 m is kept as the top cover. At the bottom the group asks for 0.03 m and the
    // result is 0.04 m, so a group can raise the cover but not bring it below that of the
    // component.
    EXPECT_FLOAT_EQ(bars.TopCover(), 0.05f);
    EXPECT_FLOAT_EQ(bars.BottomCover(), 0.04f); // the component's bottom cover is larger
    EXPECT_EQ(bars.BarInputs().size(), 2u);
}

TEST(LegacySections, CircleAndArcPositions)
{
    // A circle group ("GRP_COL" on a standard circle) whose bars are arcs: the bars go round
    // the circle through p1, p3 and p2.
    BarSpec ring;
    ring.type = L"GRP_ARC";
    ring.count = 8;
    // p1 is (0.35, 0.1), p2 (0.25, 0.2) and p3 (0.15, 0.1), each 0.1 m from the centre. The centre
    // is off the origin on purpose of the check: a reader that assumed the section's centre would
    // not give 250,100.
    ring.points = {0.35f, 0.1f, 0.25f, 0.2f, 0.15f, 0.1f}; // centre (0.25, 0.1), radius 0.1
    GroupSpec column;
    column.type = L"GRP_COL";
    column.bars = {ring};
    ComponentSpec circle;
    circle.description = L"STD%C%800";
    circle.groups = {column};

    // An arc off the origin: centre (1, 1), radius 0.5, from p1 at 0 degrees through p3 at 45
    // degrees to p2 at 90 degrees.
    const float r = 0.5f;
    BarSpec arc;
    arc.type = L"GRP_ARC";
    // Five bars over the quarter circle. The middle point is the third pair, 1 + 0.5 · 0.7071 =
    // 1.3536 in both directions, although it lies between the two ends on the arc.
    arc.count = 5;
    arc.points = {
        1.0f + r, 1.0f, 1.0f, 1.0f + r, 1.0f + r * std::sqrt(0.5f), 1.0f + r * std::sqrt(0.5f)};
    GroupSpec arcs;
    arcs.bars = {arc};
    ComponentSpec rectangle;
    rectangle.description = L"STD R 3000 3000";
    rectangle.groups = {arcs};

    const FixtureWriter fixture = ComponentsFile({circle, rectangle});
    const Opened opened(fixture);
    ASSERT_TRUE(opened.ok) << to_string(opened.message);
    // A column group has type 16 on other profiles and becomes 17 on a circle, see the type table
    // in the next test.
    EXPECT_EQ(opened.reader.SectionRecords()[0].barGroups[0].groupType, 17);
    ASSERT_EQ(opened.Bars(0).BarInputs().size(), 1u) << to_string(opened.message);
    // Both bars are of type GRP_ARC, yet this one is described as a full CIRCLE with centre,
    // radius and count, while the one in the rectangle below stays an ARC with its start and end
    // angle, 0 and 90.
    EXPECT_EQ(opened.Bars(0).BarInputs()[0].Description(),
              L"CIRCLE (mm)  250,100 100 0  8\"B500 site\"16");
    ASSERT_EQ(opened.Bars(1).BarInputs().size(), 1u) << to_string(opened.message);
    EXPECT_EQ(opened.Bars(1).BarInputs()[0].Description(),
              L"ARC (mm)  1000,1000 500 0 90  5\"B500 site\"16");
}

TEST(LegacySections, GroupAndBarTypes)
{
    struct Text
    {
        const wchar_t* text;
        int type;
    };
    // Case and surrounding spaces do not matter, and "PERIM" is accepted without its prefix. An
    // empty or unknown text falls back to 1, the type of a point, whereas the explicit GRP_UNDEF
    // gives 0. GRP_COL stays 16 here because the default profile is not a circle.
    const Text texts[] = {{L"", 1},           {L"GRP_UNDEF", 0},  {L"grp_point", 1},
                          {L" GRP_LINE ", 2}, {L"GRP_ARC", 3},    {L"GRP_CIRCLE", 4},
                          {L"GRP_PERIM", 20}, {L"GRP_CORNER", 6}, {L"GRP_BEAM", 15},
                          {L"GRP_SLAB", 18},  {L"GRP_COL", 16},   {L"PERIM", 20},
                          {L"nonsense", 1}};
    for (const Text& t : texts)
    {
        SCOPED_TRACE(to_string(t.text));
        GroupSpec group;
        group.type = t.text;
        ComponentSpec component;
        component.groups = {group};
        const FixtureWriter fixture = ComponentsFile({component});
        const Opened opened(fixture);
        ASSERT_TRUE(opened.ok) << to_string(opened.message);
        EXPECT_EQ(opened.reader.SectionRecords().at(0).barGroups.at(0).groupType, t.type);
    }
    // Below version 8 the types are numbers.
    const int groups[] = {1, 2, 3, 4, 15, 16, 20, 0, 0};
    // The position in both arrays is the number stored in the file. Groups and bars are numbered
    // differently: a stored 4 is type 15 for a group but 20 for a bar, and 5 is 16 for a group but
    // 0 for a bar. Numbers beyond the known ones give 0.
    const int bars[] = {1, 2, 3, 4, 20, 0, 0, 0, 0};
    for (int stored = 0; stored < 9; ++stored)
    {
        SCOPED_TRACE(stored);
        GroupSpec group;
        // The last pass stores -1 instead of 8, so a negative number is tested as well and must
        // not be used as an index.
        group.typeNumber = stored == 8 ? -1 : stored;
        BarSpec bar = PointBar(0, 0);
        bar.typeNumber = stored == 8 ? -1 : stored;
        group.bars = {bar};
        ComponentSpec component;
        component.groups = {group};
        // Version 7 makes the reader take typeNumber, not the text in type.
        const FixtureWriter fixture = ComponentsFile({component}, 7);
        const Opened opened(fixture);
        ASSERT_TRUE(opened.ok) << to_string(opened.message);
        const auto& read = opened.reader.SectionRecords().at(0).barGroups.at(0);
        EXPECT_EQ(read.groupType, groups[stored]);
        EXPECT_EQ(read.bars.at(0).barType, bars[stored]);
    }
}

TEST(LegacySections, LegacyGeometryDescriptions)
{
    // Reference for the other spellings: the modern form without a unit, whose properties the
    // legacy forms must reproduce.
    CSecGeom plain;
    plain.SetFromDesc(std::string("STD R 500 250"), true, 0.0);
    // These forms differ in the separator, in a unit placed right after the shape, and in case.
    // All mean 500 by 250 mm, so the area is 0.5 · 0.25 = 0.125 m².
    for (const char* text : {"STD%R%500%250", "STD R(mm) 500 250", "std r(MM) 500 250"})
    {
        SCOPED_TRACE(text);
        CSecGeom legacy;
        ASSERT_TRUE(legacy.SetFromDesc(std::string(text), true, 0.0));
        EXPECT_EQ(legacy.Shape(), SHAPE_RECT);
        EXPECT_NEAR(legacy.Properties().area, 0.5 * 0.25, 1e-12);
        EXPECT_NEAR(legacy.Properties().iyy, plain.Properties().iyy, 1e-15);
    }
    // A "GRP_COL" group on a circle is a circular column whichever form names the circle.
    for (const wchar_t* description : {L"STD%C%600", L"STD C 600", L"STD C(mm) 600"})
    {
        SCOPED_TRACE(to_string(description));
        GroupSpec group;
        group.type = L"GRP_COL";
        ComponentSpec component;
        component.description = description;
        component.groups = {group};
        const FixtureWriter fixture = ComponentsFile({component});
        const Opened opened(fixture);
        ASSERT_TRUE(opened.ok) << to_string(opened.message);
        EXPECT_EQ(opened.reader.SectionRecords().at(0).barGroups.at(0).groupType, 17);
    }
}

TEST(LegacySections, RefusedDescriptionsAreWarnings)
{
    // "UNDEF" is no bar description; "CORNER" is one since the older arrangements are read.
    const std::pair<const wchar_t*, bool> cases[] = {{L"GRP_UNDEF", true}, {L"GRP_CORNER", false}};
    for (const auto& [type, warned] : cases)
    {
        SCOPED_TRACE(to_string(std::wstring(type)));
        BarSpec bar;
        bar.type = type;
        bar.count = 4;
        GroupSpec group;
        group.bars = {bar};
        ComponentSpec component;
        component.groups = {group};
        const FixtureWriter fixture = ComponentsFile({component});
        const Opened opened(fixture);
        // A refused bar description does not fail the read. The file still opens, and the refusal
        // is only found in the message.
        ASSERT_TRUE(opened.ok);
        // Drops the four characters "GRP_", because the message quotes the keyword alone, for
        // example UNDEF.
        const std::wstring keyword = std::wstring(type).substr(4);
        EXPECT_EQ(opened.message.find(L"Bar description \"" + keyword) != std::wstring::npos,
                  warned)
            << to_string(opened.message);
    }
}

TEST(LegacySections, TasksOfTheSection)
{
    ComponentSpec component;
    component.groups = {};
    FixtureWriter fixture;
    fixture.Header();
    Grades(fixture);
    // The two equal components become two sections. Case A combines both loads with factors, B
    // uses one load without a factor, and C names load 9, which the loads module does not hold.
    fixture.ComponentsModule(16, {component, component})
        .LoadsModule(3, {{1, 1, -100e3, 20e3, 5e3}, {2, 1, 0, -10e3, 0}})
        .CasesModule(400416, 3,
                     {{12, L"A", L"ULS", 1, 0.0f, 0.0f, {}, L"SHORT", L"1.35L1+1.5L2", L""},
                      {12, L"B", L"ULS", 1, 0.0f, 0.0f, {}, L"SHORT", L"L1", L""},
                      {12, L"C", L"ULS", 0, 0.0f, 0.0f, {}, L"SHORT", L"L9", L""}});
    const Opened opened(fixture);
    ASSERT_TRUE(opened.ok) << to_string(opened.message);
    ASSERT_EQ(opened.document.NumSections(), 2);
    EXPECT_TRUE(opened.document.Sections()[0].Tasks().size() == 1u);
    const auto& tasks = opened.document.Sections()[1].Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_EQ(tasks[0].m_cases.size(), 2u);
    // The axial force and the y moment change sign on reading, the z moment does not. For case A,
    // N is 1.35 · 100 = 135 kN, the y moment is -27 + 15 = -12 kN·m, and the z moment is 1.35 · 5
    // = 6.75 kN·m.
    EXPECT_NEAR(tasks[0].m_cases[0].m_input.x, 1.35 * 100e3, 1e-6);
    EXPECT_NEAR(tasks[0].m_cases[0].m_input.y, 1.35 * -20e3 + 1.5 * 10e3, 1e-6);
    EXPECT_NEAR(tasks[0].m_cases[0].m_input.z, 1.35 * 5e3, 1e-6);
    // The unknown load is reported in the message while the read as a whole still succeeds.
    EXPECT_NE(opened.message.find(L"no load L9"), std::wstring::npos) << to_string(opened.message);
}

// Two separate PellixApp objects are used so that the project read from the legacy file is still
// there, unchanged, when the one read from the saved JSON is compared with it.
TEST(LegacySections, OpenSaveAndReopen)
{
    ComponentSpec component;
    GroupSpec group;
    group.linkDiameter = 0.01f;
    group.bars = {PointBar(-0.15f, -0.2f), PointBar(0.15f, -0.2f)};
    component.groups = {group};
    FixtureWriter fixture;
    fixture.Header();
    Grades(fixture);
    fixture.ComponentsModule(16, {component})
        .LoadsModule(3, {{1, 1, -100e3, 20e3, 5e3}})
        .CasesModule(400416, 3, {{12, L"A", L"ULS", 1, 0.0f, 0.0f, {}, L"SHORT", L"1.5L1", L""}});
    TempFolder folder;
    const auto legacy = fixture.Save(folder / "old.pxf");
    PellixApp app;
    std::string err;
    ASSERT_TRUE(app.Open(legacy, err).opened) << err;
    const auto json = folder / "new.json";
    ASSERT_TRUE(app.Save(json, false));
    PellixApp reopened;
    ASSERT_TRUE(reopened.Open(json, err).opened) << err;
    const CPellixData& a = *app.pData();
    const CPellixData& b = *reopened.pData();
    ASSERT_EQ(a.NumSections(), b.NumSections());
    EXPECT_EQ(a.NumGrade(MAT_CONCRETE), b.NumGrade(MAT_CONCRETE));
    EXPECT_EQ(a.NumGrade(MAT_REINFORCEMENT), b.NumGrade(MAT_REINFORCEMENT));
    for (int s = 0; s < a.NumSections(); ++s)
    {
        // The counts are asserted before each inner loop, so the indexing of the second project
        // stays in range if something was lost in saving.
        const auto& sa = a.Sections()[static_cast<size_t>(s)];
        const auto& sb = b.Sections()[static_cast<size_t>(s)];
        ASSERT_EQ(sa.m_section.NumComponent(), sb.m_section.NumComponent());
        EXPECT_EQ(sa.m_section.Components()[0].Description(true),
                  sb.m_section.Components()[0].Description(true));
        // The link counts as a bar input too, so its text is compared along with those of the two
        // bars.
        const auto& ra = sa.m_section.Components()[0].Concrete().GetReinforcement().BarInputs();
        const auto& rb = sb.m_section.Components()[0].Concrete().GetReinforcement().BarInputs();
        ASSERT_EQ(ra.size(), rb.size());
        for (size_t i = 0; i < ra.size(); ++i)
            EXPECT_EQ(ra[i].Description(), rb[i].Description());
        ASSERT_EQ(sa.Tasks().size(), sb.Tasks().size());
        for (size_t t = 0; t < sa.Tasks().size(); ++t)
        {
            ASSERT_EQ(sa.Tasks()[t].m_cases.size(), sb.Tasks()[t].m_cases.size());
            for (size_t c = 0; c < sa.Tasks()[t].m_cases.size(); ++c)
            {
                EXPECT_NEAR(sa.Tasks()[t].m_cases[c].m_input.x, sb.Tasks()[t].m_cases[c].m_input.x,
                            1e-6);
                EXPECT_NEAR(sa.Tasks()[t].m_cases[c].m_input.y, sb.Tasks()[t].m_cases[c].m_input.y,
                            1e-6);
            }
        }
    }
    EXPECT_NE(a.FindMaterial(L"C40 site", MAT_CONCRETE).first, MAT_NOTFOUND);
    EXPECT_NE(b.FindMaterial(L"C40 site", MAT_CONCRETE).first, MAT_NOTFOUND);
}

// A reference copy's offset is in metres, its translation in the unit of the profile it copies:
// 100 mm, 10 cm, 0.1 m or 3.937 in are all the same 0.1 m.
TEST(LegacySections, AReferenceOffsetIsTranslatedInTheProfilesUnit)
{
    for (const wchar_t* description :
         {L"STD%R%500%250", L"STD R 50 25 (cm)", L"STD R(m) 0.5 0.25", L"STD R 500 250 (in)"})
    {
        SCOPED_TRACE(to_string(description));
        const FixtureWriter fixture = ReferenceCopyFile(description);
        const Opened opened(fixture);
        ASSERT_TRUE(opened.ok) << to_string(opened.message);
        // Both copies are in the same section and have the same profile, so the difference of
        // their centroids is the translation alone, wherever the profile itself lies.
        const auto& copies = opened.document.Sections().at(1).m_section.Components();
        ASSERT_EQ(copies.size(), 2u);
        // Centroids in the user's coordinates, which the translation moves.
        const Vec2<double> moved = copies[0].Centroid();
        const Vec2<double> kept = copies[1].Centroid();
        // The single-precision offset 0.1f, as the file holds it.
        EXPECT_NEAR(moved.x - kept.x, 0.1, 1e-7);
        EXPECT_NEAR(moved.y - kept.y, 0.0, 1e-12);
        // A translation moves the profile and must not scale it, so the areas agree almost to the
        // last digit.
        EXPECT_NEAR(copies[0].Properties().area, copies[1].Properties().area, 1e-15);
    }
}

/// The legacy project of the unit sweep: a 500 x 250 rectangle without a unit (millimetres) with
/// a line of three 16 mm bars 100 mm above its bottom, in the units stored as `units` (force,
/// length, section, stress, mass, bar, strain selections).
std::filesystem::path LegacyUnitProject(const TempFolder& folder, const std::vector<int>& units)
{
    ComponentSpec component;
    component.description = L"STD%R%500%250";
    BarSpec bar;
    bar.type = L"GRP_LINE";
    bar.count = 3;
    // The rectangle is 500 mm high about its centre, so its bottom is at z = -0.25 m and bars at
    // -0.15 m lie 100 mm above it.
    bar.points = {-0.075f, -0.15f, 0.075f, -0.15f, 0, 0};
    GroupSpec group;
    group.bars = {bar};
    component.groups = {group};
    FixtureWriter fixture;
    fixture.Header().UnitsModule(4, units);
    Grades(fixture);
    fixture.ComponentsModule(16, {component});
    // The name is the same for every call, so a later call in the same folder replaces the file of
    // the earlier one.
    return fixture.Save(folder / "units.pxf");
}

std::string LegacyUnitsPayload(const char* force, const char* section, const char* stress)
{
    // Force, section and stress units vary and the others are fixed. The arguments are put between
    // the quotes as they are, so they must be plain text that needs no escaping in JSON.
    return std::string(R"({"force": ")") + force + R"(", "length": "m", "sectionDims": ")" +
           section + R"(", "stress": ")" + stress +
           R"(", "mass": "tonne", "strain": "‰", "temperature": "°C"})";
}

// An older project in centimetres or inches keeps its section through every change of units:
// its profile, written without a unit, is in millimetres, its bars in the project's unit.
TEST(LegacySections, AProjectInCentimetresOrInchesKeepsItsSectionThroughAChangeOfUnits)
{
    // The stored unit selections of a project together with the names they stand for; the two must
    // agree, since the names are used to build the changes that leave the other units alone.
    struct Project
    {
        const char* name;
        std::vector<int> units;
        const char* force;
        const char* section;
        const char* stress;
    };
    const Project projects[] = {{"centimetres", {1, 0, 1, 2, 1, 1, 0}, "kN", "cm", "MPa"},
                                {"inches", {4, 4, 3, 6, 3, 3, 0}, "kip", "in", "ksi"}};
    TempFolder folder;
    for (const Project& project : projects)
    {
        std::vector<std::string> changes;
        // Each project gets five changes: to the three section units it does not have, then to MN
        // and to GPa. Only one unit differs from the project in each change, so a failure points
        // to that unit.
        for (const char* section : {"mm", "cm", "m", "in"})
            if (std::string(section) != project.section)
                changes.push_back(LegacyUnitsPayload(project.force, section, project.stress));
        changes.push_back(LegacyUnitsPayload("MN", project.section, project.stress));
        changes.push_back(LegacyUnitsPayload(project.force, project.section, "GPa"));
        for (const std::string& change : changes)
        {
            SCOPED_TRACE(std::string(project.name) + " to " + change);
            // A new app and a newly written file for each change, so the changes do not build on
            // one another.
            PellixApp app;
            std::string err;
            ASSERT_TRUE(app.Open(LegacyUnitProject(folder, project.units), err).opened) << err;
            CPellixData& data = *app.pData();
            // Confirms that the stored selection was read as the expected unit; otherwise the
            // sweep below would start from the wrong one and prove nothing.
            ASSERT_EQ(to_string(data.Units().UnitString(DIM_SECTION, false)), project.section);
            data.setSurfaceRefinementPoints(100);
            app.addTask(0);
            app.setCaseInput(0, 0, 0, {-300e3, -40e3, 0.0});
            // Checks the geometry, solves the task and returns the utilisation, so that the same
            // checks run before the change, after it and after reopening. It uses the reference
            // `data` taken before the file is reopened and so relies on Open filling the same
            // document object. The checks inside are EXPECT, because GoogleTest's ASSERT macros
            // cannot be used in a function that returns a value.
            const auto state = [&]
            {
                const CSecComp& component = data.getSection(0).m_section.Component(0);
                // 0.5 m · 0.25 m, and three 16 mm bars 0.15 m below the centroid.
                EXPECT_NEAR(component.Properties().area, 0.125, 1e-15);
                const auto& bars = component.Concrete().Bars();
                EXPECT_EQ(bars.size(), 3u);
                for (const CBar& placed : bars)
                {
                    EXPECT_NEAR(placed.Position().y - component.SectionCentroid().y, -0.15, 1e-7);
                    // The file's single-precision diameter in the project's unit.
                    EXPECT_NEAR(placed.Diameter(), 0.016, 1e-8);
                }
                app.SolveTask(data.getSection(0), 0);
                rapidjson::Document doc;
                doc.SetObject();
                std::string error;
                EXPECT_TRUE(app.GetCaseResults(0, 0, {0}, doc, error, false)) << error;
                return doc["results"][0]["utilisation"].GetDouble();
            };
            const double before = state();
            // Guards the comparisons below, whose tolerance is relative to this value: a
            // utilisation near zero would agree with itself without showing anything.
            ASSERT_GT(before, 0.05);

            // The label has to be taken before setUnits, since updateSections is given the unit
            // the sections had until now and afterwards the old one could no longer be asked for.
            const std::wstring label = data.Units().UnitString(DIM_SECTION, true);
            rapidjson::Document payload;
            payload.Parse(change.c_str());
            app.setUnits(payload);
            app.updateSections(false, label);
            EXPECT_NEAR(state(), before, 1e-9 * before);

            // Saving, opening and saving again must give the same file, so nothing may drift by
            // rounding from one save to the next.
            const auto first = folder / "first.json";
            const auto second = folder / "second.json";
            ASSERT_TRUE(app.Save(first, false));
            ASSERT_TRUE(app.Open(first, err).opened) << err;
            EXPECT_NEAR(state(), before, 1e-9 * before);
            ASSERT_TRUE(app.Save(second, false));
            const auto text = [](const std::filesystem::path& path)
            {
                std::ifstream file(path, std::ios::binary);
                // The extra parentheses around the first iterator are needed; without them C++
                // would read the line as a function declaration.
                std::string whole((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
                // The two files have different names, so each occurrence of a file's own path is
                // removed before the texts are compared. The search starts again after every
                // removal and ends when none is left.
                for (auto at = whole.find(path.string()); at != std::string::npos;
                     at = whole.find(path.string()))
                    whole.erase(at, path.string().size());
                return whole;
            };
            // Compared as a bool so that a difference prints the short note and not the two whole
            // files.
            EXPECT_TRUE(text(first) == text(second)) << "save, open and save differ";
        }
    }
}

/// Section-dimension selections of the units module (m, cm, mm, in), with kN, m and MPa.
struct SectionUnit
{
    const char* name;
    std::vector<int> units;
};
// Only the section and bar selections, third and sixth, change, and they always agree: 2 is mm, 1
// is cm, 0 is m and 3 is in. Millimetres must stay first, because the lengths test takes the first
// entry as its reference.
const SectionUnit kSectionUnits[] = {{"mm", {1, 0, 2, 2, 1, 2, 0}},
                                     {"cm", {1, 0, 1, 2, 1, 1, 0}},
                                     {"m", {1, 0, 0, 2, 1, 0, 0}},
                                     {"in", {1, 0, 3, 2, 1, 3, 0}}};

/// A legacy project (every length in metres, single precision) in the units of `unit`: the
/// 500 x 300 rectangle, 10 mm links, two 16 mm bars on its side faces (y = ±0.15 m) 0.2 m below
/// its centroid, and a line of three 12.5 mm bars at 0.125 m pitch above.
std::filesystem::path LegacyLengthsProject(const TempFolder& folder, const SectionUnit& unit)
{
    ComponentSpec component;
    GroupSpec group;
    group.linkDiameter = 0.01f;
    group.bars = {PointBar(-0.15f, -0.2f), PointBar(0.15f, -0.2f)};
    // Three bars from -0.125 to 0.125 m leave two gaps of 0.125 m, so the pitch and the end points
    // agree. The diameter of 12.5 mm is not a whole number in any of the units.
    BarSpec line;
    line.type = L"GRP_LINE";
    line.count = 3;
    line.diameter = 0.0125f;
    line.pitch = 0.125f;
    line.pitchFlag = true;
    line.points = {-0.125f, 0.2f, 0.125f, 0.2f, 0, 0};
    // Added last, so the inputs come out as the link, the two points and then this line.
    group.bars.push_back(line);
    component.groups = {group};
    FixtureWriter fixture;
    fixture.Header().UnitsModule(4, unit.units);
    Grades(fixture);
    fixture.ComponentsModule(16, {component});
    return fixture.Save(folder / (std::string("lengths-") + unit.name + ".pxf"));
}

/// The bar inputs of the project's first component, each with its layers read.
std::vector<CBarInput> ReadInputs(CPellixData& data)
{
    // A copy on purpose: the layers are generated in it, and the inputs held by the document
    // remain as they were.
    std::vector<CBarInput> inputs = data.getSection(0)
                                        .m_section.Component(0)
                                        .Concrete()
                                        .GetReinforcement()
                                        .BarInputs();
    for (CBarInput& input : inputs)
        input.GenerateLayers(data.GenerateRebarHelper(), data.GenerateBarHelper(), 0.0);
    return inputs;
}

/// The utilisation of the first section under N = -300 kN and M = -150 kN·m, the bars on the
/// side faces in tension.
double Utilisation(PellixApp& app)
{
    // Expects a project without tasks. The task added here is then task 0, which the following
    // calls set, solve and read, so a second call on the same app would not read the task it adds.
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(100);
    app.addTask(0);
    app.setCaseInput(0, 0, 0, {-300e3, -150e3, 0.0});
    app.SolveTask(data.getSection(0), 0);
    rapidjson::Document doc;
    doc.SetObject();
    std::string error;
    EXPECT_TRUE(app.GetCaseResults(0, 0, {0}, doc, error, false)) << error;
    return doc["results"][0]["utilisation"].GetDouble();
}

// The file's lengths are single-precision metres: 0.15f is 0.150000006 m. Written as their
// nearest float in the project's unit they carried that noise into the descriptions (-15.000001
// cm, -5.905512 in), and a bar on a face moved off it. The same project in mm, cm, m and inches
// has the same lengths to the picometre, so the same descriptions in millimetres and the same
// results.
TEST(LegacySections, AProjectHasTheSameLengthsAndResultsInEveryUnit)
{
    // The first bar's description in each unit: 150 mm is 15 cm, 0.15 m and 150 / 25.4 =
    // 5.90551181102... in, 200 mm is 7.87401574803... in, 16 mm 0.62992125984... in; the inch
    // values take the decimals that give the length back within a picometre.
    const std::map<std::string, std::wstring> firstBar = {
        {"mm", L"POINT (mm)  -150,-200 \"B500 site\"16"},
        {"cm", L"POINT (cm)  -15,-20 \"B500 site\"1.6"},
        {"m", L"POINT (m)  -0.15,-0.2 \"B500 site\"0.016"},
        {"in", L"POINT (in)  -5.905511811,-7.874015748 \"B500 site\"0.62992125984"}};
    TempFolder folder;
    std::vector<std::wstring> millimetreTexts;
    std::vector<CBarInput> millimetreInputs;
    double millimetreUtilisation = 0.0;
    Data::CUnit millimetres;
    // All projects are described in this one unit, whatever their own, so that the texts can be
    // compared directly.
    millimetres.SetUnitString(DIM_SECTION, L"mm");
    for (const SectionUnit& unit : kSectionUnits)
    {
        SCOPED_TRACE(unit.name);
        PellixApp app;
        std::string err;
        ASSERT_TRUE(app.Open(LegacyLengthsProject(folder, unit), err).opened) << err;
        CPellixData& data = *app.pData();
        ASSERT_EQ(to_string(data.Units().UnitString(DIM_SECTION, false)), unit.name);
        const std::vector<CBarInput> inputs = ReadInputs(data);
        ASSERT_EQ(inputs.size(), 4u) << "a link and three bar groups";
        // Index 1, since the link comes first.
        EXPECT_EQ(inputs[1].Description(), firstBar.at(unit.name));

        std::vector<std::wstring> texts;
        for (const CBarInput& input : inputs)
        {
            ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
            std::wstring text;
            // The description comes in parts; joining them with a bar keeps the boundaries
            // visible, so text that moved from one part to the next is also noticed.
            for (const std::wstring& part :
                 input.DescriptionFromInfo(millimetres, data.GenerateRebarHelper()))
                text += part + L"|";
            texts.push_back(text);
        }
        const double utilisation = Utilisation(app);
        ASSERT_GT(utilisation, 0.05);
        // The first pass only stores its results as the reference. The list cannot still be empty
        // later, because four inputs were asserted above.
        if (millimetreTexts.empty())
        {
            millimetreTexts = texts;
            millimetreInputs = inputs;
            millimetreUtilisation = utilisation;
            continue;
        }
        // The texts must be identical, while the lengths below may differ by a picometre, which is
        // the rounding left by decimals such as 5.905511811 in.
        EXPECT_EQ(texts, millimetreTexts);
        for (std::size_t i = 0; i < inputs.size(); ++i)
        {
            const BarLayer& layer = inputs[i].Layers().at(0);
            const BarLayer& mm = millimetreInputs[i].Layers().at(0);
            EXPECT_NEAR(layer.diameter, mm.diameter, 1e-12) << i;
            EXPECT_NEAR(layer.pitch, mm.pitch, 1e-12) << i;
            ASSERT_EQ(layer.points.size(), mm.points.size()) << i;
            for (std::size_t k = 0; k < layer.points.size(); ++k)
            {
                EXPECT_NEAR(layer.points[k].x, mm.points[k].x, 1e-12) << i;
                EXPECT_NEAR(layer.points[k].y, mm.points[k].y, 1e-12) << i;
            }
        }
        EXPECT_NEAR(utilisation, millimetreUtilisation, 1e-9 * millimetreUtilisation);
    }
}

// The file's 0.01 m link is a 10 mm link in every unit: after opening, after save and open, and
// after a change of units. A link written without a unit is read in millimetres, so in cm it
// was read as 1 mm and in inches as 0.39 mm.
TEST(LegacySections, ALinkKeepsItsSizeInEveryUnit)
{
    TempFolder folder;
    for (const SectionUnit& unit : kSectionUnits)
    {
        SCOPED_TRACE(unit.name);
        PellixApp app;
        std::string err;
        ASSERT_TRUE(app.Open(LegacyLengthsProject(folder, unit), err).opened) << err;
        // Runs after every step under a trace that names it. The ASSERT and the early return leave
        // only this lambda, so the remaining steps are still tried after a failure.
        const auto linkDiameter = [&](const char* when)
        {
            SCOPED_TRACE(when);
            const std::vector<CBarInput> inputs = ReadInputs(*app.pData());
            EXPECT_FALSE(inputs.empty());
            if (inputs.empty())
                return;
            EXPECT_EQ(inputs[0].RebarDefinition(), REBAR_LINK);
            ASSERT_TRUE(inputs[0].IsDescriptionValid()) << inputs[0].ErrorMessage();
            EXPECT_NEAR(inputs[0].Layers().at(0).diameter, 0.010, 1e-12)
                << to_string(inputs[0].Description());
        };
        linkDiameter("opened");
        const auto saved = folder / "saved.json";
        ASSERT_TRUE(app.Save(saved, false));
        ASSERT_TRUE(app.Open(saved, err).opened) << err;
        linkDiameter("saved and opened");
        // The changes follow one another in the same app, so an error in one would be carried into
        // the next. One pass may set the unit the project already has, which must change nothing
        // either.
        for (const char* section : {"mm", "cm", "in", "m"})
        {
            // Read anew in each pass, as the previous pass has changed the unit that the sections
            // are now in.
            const std::wstring label = app.pData()->Units().UnitString(DIM_SECTION, true);
            rapidjson::Document payload;
            payload.Parse(LegacyUnitsPayload("kN", section, "MPa").c_str());
            app.setUnits(payload);
            app.updateSections(false, label);
            // The temporary string lives until the call has returned, so the pointer passed to the
            // lambda stays valid throughout it.
            linkDiameter((std::string("units changed to ") + section).c_str());
        }
        ASSERT_TRUE(app.Save(saved, false));
        ASSERT_TRUE(app.Open(saved, err).opened) << err;
        linkDiameter("units changed, saved and opened");
    }
}

} // namespace
} // namespace Kavro::LegacyTest
