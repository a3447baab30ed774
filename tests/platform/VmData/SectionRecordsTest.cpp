/*
 * Checks that sections survive being stored as keyed records, and that bar groups turn their
 * definitions into bar positions. EveryKind builds a section of concrete, steel and FRP, Written
 * serialises it to memory, and ReadModule takes the header, hands its version to the file and
 * constructs a section from what follows. The tests compare both formats, nest one record in
 * another, cut files short, and run CBarGroup::Generate on simple shapes with positions worked out
 * by hand.
 */
#include "VmData/CBarGroup.h"
#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "VmData/DataFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace SectionRecordsTestLocal
{
using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::FileIO;

namespace
{

// The description gives depth before width in millimetres: 400 along z and 200 along y, so the
// faces lie at z = ±0.2 m and y = ±0.1 m.
CSecComp Rectangle(const char* description = "STD R 400 200")
{
    CSecComp component(MAT_CONCRETE);
    component.SetFromDesc(std::string(description), true, 0.0);
    return component;
}

// `bar` is the diameter in metres. No reference point is set here, and an unset one reads as NaN,
// so definitions that need points must get them from the caller.
CBarGroup Group(int definition, int bundles, double bar)
{
    CBarGroup group;
    group.SetDefinition(definition);
    group.SetNumBundle(bundles);
    group.SetBar(bar);
    return group;
}

/// A section with a component of every kind the records hold.
CSection EveryKind()
{
    CSection section(L"Every kind");
    section.SetMemberType(MEMBER_BEAM);
    section.PushRec(3);

    CSecComp concrete = Rectangle();
    concrete.SetName(L"Web");
    // The negative grade must keep its sign through the file; it is read back as -2.
    concrete.MatDesign(MAT_CONCRETE, -2);
    CCover cover(0.03);
    // The bottom differs from the other faces, so a record that kept a single cover value would be
    // noticed.
    cover.SetBottom(0.045);
    concrete.SetCover(cover);
    concrete.SetAggregate(0.02);
    CLink link(-1, 0, true, false);
    link.SetBar(0, 0.01);
    concrete.SetLink(link);
    CSmeared smeared;
    smeared.SetMat(-3);
    smeared.SetRebar(2);
    concrete.SetSmeared(smeared);
    // The two groups differ in definition, diameter (16 and 20 mm), material (-1 and -2) and
    // prestress (125000 and 250000), so mixing them up on reading shows.
    for (int g = 0; g < 2; ++g)
    {
        CBarGroup group = Group(g == 0 ? REBAR_LINE : REBAR_POINT, 3, 0.016 + 0.004 * g);
        group.SetMaterial(-1 - g);
        group.SetCode(L'H');
        // Only points 0 and 1 are set; point 2 stays NaN, and the record has to carry that as
        // well.
        group.SetRefPt(0, {-0.05, -0.15});
        group.SetRefPt(1, {0.05, -0.15});
        group.SetPreStress(CPreStress(1, 125000.0 * (g + 1), 0.9, g == 0));
        group.AddBarCoor({0.25, -0.5});
        concrete.GeneralRebar(false).AddGroup(group, concrete);
    }
    CBarLayout layout;
    layout.SetGrade(-2);
    layout.SetDefinition(REBAR_BEAM);
    layout.SetBar(0.02);
    layout.SetNumBar(4);
    concrete.SetBarLayout(layout);
    Reinforcement reinforcement;
    // Sets the top cover alone; the reading test checks that this value survives while IsCoverSet
    // stays false.
    reinforcement.SetTopCover(0.035);
    CBarInput input(L"LINE -50,-150 50,-150 3 H16");
    input.SetPreStress(CPreStress(2, 1e8, 1.0, true));
    reinforcement.AddBarInput(input);
    concrete.Concrete().SetReinforcement(reinforcement);
    CBar bar;
    bar.SetGrade(2);
    bar.SetDiameter(0.016);
    bar.SetPosition({0.01, -0.15});
    bar.SetPreload(Preload(PRELOAD_FORCE, 2500.0));
    bar.SetLabel(L"B500B");
    concrete.SetBars({bar});
    concrete.SetHole(0, CSecHole("STD C 50"));
    section.AddComponent(concrete);

    CSecComp steel(MAT_STEEL);
    steel.SetFromDesc(std::string("STD I 300 150 10 7"), false, 0.0);
    steel.SetOffset({0.0, 0.4});
    steel.SetName(L"Girder");
    steel.SetSteel(CSecCompSteel());
    steel.SetMaterialGrade(-3);
    section.AddComponent(steel);

    CSecComp frp(MAT_FRP);
    // A strip 2 mm deep and 100 mm wide, moved down by 201 mm. It reaches from z = -0.202 to
    // -0.200 m and so touches the underside of the concrete at -0.2 m, which gives the section an
    // internal face.
    frp.SetFromDesc(std::string("STD R 2 100 [T(0|-201)]"), false, 0.0);
    frp.SetMaterialGrade(1);
    section.AddComponent(frp);
    // Comes after the last AddComponent, because an internal face depends on the neighbouring
    // components being present.
    section.SetInternalFaces();
    return section;
}

// The signature goes first, ahead of any record. The result is the whole file image, which the
// tests can compare, cut or read again.
std::vector<std::uint8_t> Written(const CSection& section, int type)
{
    CMemoryStream stream;
    CDataFile file(&stream, type, FILEMODE_WRITE);
    file.WriteSignature();
    section.Write(file, false);
    return stream.Bytes();
}

/// Reads the one module 2051 of `bytes`.
CSection ReadModule(const std::vector<std::uint8_t>& bytes, int type)
{
    CMemoryStream stream(bytes);
    CDataFile file(&stream, type, FILEMODE_READ);
    Key key = 0;
    int count = 0;
    int version = 0;
    KavroString<wchar_t> name;
    // A file without a section module raises the same exception type as a damaged record, so
    // callers need to expect only one.
    if (!file.ReadHeader(key, count, version, name) || key != 2051 || count != 1)
        throw std::runtime_error("no section module");
    // The constructor reads according to the version held by the file, so the version from the
    // header must be set before it runs.
    file.SetVersion(version);
    return CSection(file);
}

} // namespace

TEST(SectionRecordsTest, EveryComponentKindReadsBackAsWritten)
{
    // Text must restore the doubles as exactly as binary does: the checks below use EXPECT_EQ
    // without a tolerance.
    for (int type : {FILETYPE_BINARY, FILETYPE_TEXT})
    {
        SCOPED_TRACE(type);
        const CSection section = EveryKind();
        const std::vector<std::uint8_t> bytes = Written(section, type);
        const CSection read = ReadModule(bytes, type);
        // Written again, the read section gives the same bytes: nothing was lost on the way.
        EXPECT_EQ(Written(read, type), bytes);

        EXPECT_EQ(read.Recs(), std::vector<int>{3});
        EXPECT_EQ(read.Name(), L"Every kind");
        EXPECT_EQ(read.MemberType(), MEMBER_BEAM);
        ASSERT_EQ(read.NumComponent(), 3);
        const CSecComp& concrete = read.Component(0);
        EXPECT_EQ(concrete.Name(), L"Web");
        EXPECT_EQ(concrete.MaterialGrade(), -2);
        EXPECT_EQ(concrete.Cover().Bottom(), 0.045);
        EXPECT_EQ(concrete.Aggregate(), 0.02);
        EXPECT_TRUE(concrete.GetLink().Spiral());
        EXPECT_EQ(concrete.GetLink().Bar(0), 0.01);
        EXPECT_EQ(concrete.GetLink().Mat(), -1);
        EXPECT_EQ(concrete.Smeared().Mat(), -3);
        ASSERT_EQ(concrete.Concrete().GeneralRebar().NumGroup(), 2);
        // Group g = 1 of EveryKind: material -1 - 1 = -2, bar 0.016 + 0.004 = 0.02 and prestress
        // force 125000 x 2 = 250000.
        const CBarGroup& second = concrete.Concrete().GeneralRebar().Groups()[1];
        EXPECT_EQ(second.Material(), -2);
        EXPECT_EQ(second.Bar(), 0.02);
        EXPECT_EQ(second.Code(), L'H');
        EXPECT_EQ(second.PreStress(), CPreStress(1, 250000.0, 0.9, false));
        EXPECT_EQ(second.RefPt(1).x, 0.05);
        // NaN compares unequal to itself, so the unset point needs isnan instead of EXPECT_EQ.
        EXPECT_TRUE(std::isnan(second.RefPt(2).x));
        EXPECT_EQ(second.BarCoor(0).y, -0.5);
        EXPECT_EQ(concrete.Concrete().TemplateRebar().Layout().Grade(), -2);
        EXPECT_TRUE(concrete.Concrete().TemplateRebar().IsTemplate());
        ASSERT_EQ(concrete.Concrete().GetReinforcement().BarInputs().size(), 1u);
        EXPECT_TRUE(concrete.Concrete().GetReinforcement().BarInputs()[0].IsDescriptionValid());
        EXPECT_FALSE(concrete.Concrete().GetReinforcement().IsCoverSet());
        EXPECT_EQ(concrete.Concrete().GetReinforcement().TopCover(), 0.035);
        EXPECT_EQ(concrete.Concrete().Bars(), section.Component(0).Concrete().Bars());
        ASSERT_EQ(concrete.Holes().size(), 1u);
        EXPECT_EQ(concrete.Holes()[0].Description(), "STD C 50");
        EXPECT_EQ(read.Component(1).MaterialType(), MAT_STEEL);
        EXPECT_TRUE(read.Component(1).SteelExist());
        EXPECT_EQ(read.Component(2).MaterialType(), MAT_FRP);
        for (int c = 0; c < 3; ++c)
        {
            // The outlines are compared point by point, so their order and starting point must
            // survive too.
            const auto polygons = read.Component(c).Polygons();
            const auto expected = section.Component(c).Polygons();
            ASSERT_EQ(polygons.size(), expected.size());
            for (size_t p = 0; p < polygons.size(); ++p)
            {
                EXPECT_EQ(polygons[p].Points(), expected[p].Points());
                EXPECT_EQ(polygons[p].Type(), expected[p].Type());
            }
            EXPECT_EQ(read.Component(c).UserOrigin(), section.Component(c).UserOrigin());
            EXPECT_EQ(read.Component(c).Description(), section.Component(c).Description());
        }
        // The strip's upper edge lies against the concrete. Which of the four edges that is
        // depends on the order of the points, so any one of them will do.
        EXPECT_TRUE(
            read.Component(2).IsInternalFace(0, 0) || read.Component(2).IsInternalFace(0, 1) ||
            read.Component(2).IsInternalFace(0, 2) || read.Component(2).IsInternalFace(0, 3));
    }
}

// Follows one stream through two modules: an outer one that holds a complete section, then a
// separate cover record. The reader must take them in exactly the order in which they were
// written.
TEST(SectionRecordsTest, NestedSectionAndPerPartRecordsCarryTheirRecordNumbers)
{
    CMemoryStream stream;
    CDataFile writer(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
    writer.WriteSignature();
    CKeyParam module;
    module.key = 400106;
    module.count = 1;
    module.version = Util::CVersion(15, 1);
    writer.WriteHeader(module, false);
    EveryKind().Write(writer, false); // nested inside the open module record
    // Closes the outer module, so the cover that follows becomes a record of its own instead of
    // part of it.
    writer.WriteEnd(false);
    CCover cover(0.04);
    // Record numbers keep the order in which they were pushed: 2 then 1 reads back as {2, 1}.
    cover.PushRec(2);
    cover.PushRec(1);
    cover.Write(writer); // a module 2059 of its own

    CMemoryStream in(stream.Bytes());
    CDataFile reader(&in, FILETYPE_BINARY, FILEMODE_READ);
    Key key = 0;
    int count = 0;
    int version = 0;
    KavroString<wchar_t> name;
    ASSERT_TRUE(reader.ReadHeader(key, count, version, name));
    EXPECT_EQ(key, 400106);
    CSection section;
    // Read on an existing section handles the nested record; unlike for a module, the caller reads
    // no header and sets no version for it.
    section.Read(reader, false);
    EXPECT_EQ(section.NumComponent(), 3);
    // The end of the outer module has to be consumed before the next header can be read.
    reader.ReadEnd(false, false);
    ASSERT_TRUE(reader.ReadHeader(key, count, version, name));
    EXPECT_EQ(key, 2059);
    reader.SetVersion(version);
    const CCover read(reader, false);
    EXPECT_EQ(read.Recs(), (std::vector<int>{2, 1}));
    EXPECT_EQ(read.Left(), 0.04);
    // Only indices 0 and 1 exist; asking past them yields 0 and does not throw.
    EXPECT_EQ(read.Rec(2), 0);
    // Running out of records at a clean end is reported as false, not as an exception.
    EXPECT_FALSE(reader.ReadHeader(key, count, version, name));
}

TEST(SectionRecordsTest, DamagedRecordsThrowRuntimeErrorsAndNothingElse)
{
    const std::vector<std::uint8_t> bytes = Written(EveryKind(), FILETYPE_BINARY);
    // Every shorter file fails with a record-file error.
    for (size_t size = 0; size < bytes.size(); size += 7)
    {
        SCOPED_TRACE(size);
        // The lengths run 0, 7, 14 and so on, always short of the full file. An odd step makes the
        // cuts fall at varying offsets inside the 4 and 8 byte values.
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        EXPECT_THROW(ReadModule(cut, FILETYPE_BINARY), std::runtime_error);
    }
    // A newer layout is refused.
    CMemoryStream stream(bytes);
    CDataFile file(&stream, FILETYPE_BINARY, FILEMODE_READ);
    Key key = 0;
    int count = 0;
    int version = 0;
    KavroString<wchar_t> name;
    ASSERT_TRUE(file.ReadHeader(key, count, version, name));
    // Replaces the version taken from the header; the bytes themselves are intact, so the refusal
    // can come only from the version.
    file.SetVersion(3);
    // The braces matter: CSection(file) as a statement would declare a new, empty section called
    // `file` and read nothing.
    EXPECT_THROW(CSection{file}, std::runtime_error);
}

// Runs each definition through Generate and compares the bars with positions found by hand. In the
// Vec2 values x holds the section's y and y its z.
TEST(SectionRecordsTest, BarGroupsPlaceTheirBarsForEveryDefinition)
{
    // A 200 mm wide (y), 400 mm deep (z) rectangle centred on the origin, cover 30 mm, no
    // link: bars of 20 mm sit 40 mm in from each face.
    CSecComp rectangle = Rectangle();
    rectangle.SetCover(CCover(0.03));
    CSecComp circle = Rectangle("STD C 400");
    circle.SetCover(CCover(0.03));
    struct Case
    {
        const char* name;
        CBarGroup group;
        // Points at `rectangle` or `circle` above, which outlive the table.
        const CSecComp* component;
        std::vector<Vec2<double>> expected;
    };
    // Works on its own copy of the group and sets the points from index 0 upwards; those beyond
    // the list stay unset.
    auto with = [](CBarGroup group, std::vector<Vec2<double>> points, int bundle = 1)
    {
        for (size_t i = 0; i < points.size(); ++i)
            group.SetRefPt(static_cast<int>(i), points[i]);
        group.SetNumInBundle(bundle);
        return group;
    };
    // Radius of the bar circle in the 400 mm round section: radius less cover less half a bar,
    // 0.16 m.
    const double r = 0.2 - 0.03 - 0.01;
    // A bundle of two 20 mm bars puts them side by side, 10 mm either side of the point. An arc
    // runs between its first two points, and the third selects the side it passes through. A
    // circle starts at its first point, here in steps of 90 degrees. In the rectangle the
    // outermost bars sit at 0.1 - 0.04 = 0.06 and 0.2 - 0.04 = 0.16. CORNER fills its four corners
    // even with 0 bundles, whereas a LINE with 0 bundles gives no bars.
    const std::vector<Case> cases = {
        {"POINT bundle of 2",
         with(Group(REBAR_POINT, 1, 0.02), {{0.0, 0.0}}, 2),
         &rectangle,
         {{-0.01, 0.0}, {0.01, 0.0}}},
        {"LINE",
         with(Group(REBAR_LINE, 3, 0.02), {{-0.05, -0.1}, {0.05, -0.1}}),
         &rectangle,
         {{-0.05, -0.1}, {0.0, -0.1}, {0.05, -0.1}}},
        {"ARC counter-clockwise",
         with(Group(REBAR_ARC, 3, 0.02), {{0.1, 0.0}, {-0.1, 0.0}, {0.0, 0.1}}),
         &rectangle,
         {{0.1, 0.0}, {0.0, 0.1}, {-0.1, 0.0}}},
        {"ARC clockwise",
         with(Group(REBAR_ARC, 3, 0.02), {{0.1, 0.0}, {-0.1, 0.0}, {0.0, -0.1}}),
         &rectangle,
         {{0.1, 0.0}, {0.0, -0.1}, {-0.1, 0.0}}},
        {"CIRCLE about point 2",
         with(Group(REBAR_CIRCLE, 4, 0.02), {{0.0, 0.1}, {0.0, 0.0}}),
         &rectangle,
         {{0.0, 0.1}, {-0.1, 0.0}, {0.0, -0.1}, {0.1, 0.0}}},
        {"PERIM",
         Group(REBAR_PERIM, 4, 0.02),
         &rectangle,
         {{0.06, -0.16}, {0.06, 0.16}, {-0.06, 0.16}, {-0.06, -0.16}}},
        {"RECT_COL",
         Group(REBAR_RECT_COL, 4, 0.02),
         &rectangle,
         {{0.06, -0.16}, {0.06, 0.16}, {-0.06, 0.16}, {-0.06, -0.16}}},
        {"CORNER",
         Group(REBAR_CORNER, 0, 0.02),
         &rectangle,
         {{0.06, -0.16}, {0.06, 0.16}, {-0.06, 0.16}, {-0.06, -0.16}}},
        {"TOP", Group(7, 2, 0.02), &rectangle, {{-0.06, 0.16}, {0.06, 0.16}}},
        {"BOTTOM", Group(8, 2, 0.02), &rectangle, {{-0.06, -0.16}, {0.06, -0.16}}},
        {"BEAM", Group(REBAR_BEAM, 2, 0.02), &rectangle, {{-0.06, -0.16}, {0.06, -0.16}}},
        {"SLAB",
         Group(REBAR_SLAB, 3, 0.02),
         &rectangle,
         {{-0.06, -0.16}, {0.0, -0.16}, {0.06, -0.16}}},
        {"CIRC_COL",
         Group(REBAR_CIRC_COL, 4, 0.02),
         &circle,
         {{r, 0.0}, {0.0, r}, {-r, 0.0}, {0.0, -r}}},
        {"no bundles", with(Group(REBAR_LINE, 0, 0.02), {{0.0, 0.0}, {0.1, 0.0}}), &rectangle, {}},
        {"UNDEF", Group(REBAR_UNDEF, 3, 0.02), &rectangle, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Generate stores the positions in the group, so it needs a copy of the constant case.
        CBarGroup group = c.group;
        group.Generate(*c.component, 0, 0, true, false);
        // Stops here on a wrong count, since the loop below only checks that each bar has an
        // expected position.
        ASSERT_EQ(group.NumBar(), static_cast<int>(c.expected.size()));
        for (int i = 0; i < group.NumBar(); ++i)
        {
            // Bars may come in any order, so each is searched for among the expected points, to
            // within 1e-9 m.
            bool found = false;
            for (const auto& point : c.expected)
                found = found || ((group.BarCoor(i) - point).norm() < 1e-9);
            EXPECT_TRUE(found) << group.BarCoor(i).x << "," << group.BarCoor(i).y;
        }
    }

    // The group's own cover places it: 50 mm from the top face.
    CBarGroup top = Group(7, 1, 0.02);
    // Overrides the 30 mm of the component, giving 0.2 - 0.05 - 0.01 = 0.14 instead of 0.16.
    top.SetCover(0.05);
    top.Generate(rectangle, 0, 0, true, false);
    ASSERT_EQ(top.NumBar(), 1);
    EXPECT_NEAR(top.BarCoor(0).y, 0.2 - 0.05 - 0.01, 1e-12);

    // Not replacing adds to the positions held.
    top.Generate(rectangle, 0, 0, false, false);
    // One bar held plus one generated again; the coinciding position is not merged.
    EXPECT_EQ(top.NumBar(), 2);

    // A line needs both end points. The second is still NaN, and Generate refuses it instead of
    // placing bars at NaN.
    CBarGroup bad = Group(REBAR_LINE, 2, 0.02);
    bad.SetRefPt(0, {0.0, 0.0});
    EXPECT_THROW(bad.Generate(rectangle, 0, 0, true, false), std::runtime_error);
    // Eleven bars in a single bundle are refused, although the point itself is valid.
    CBarGroup wide = with(Group(REBAR_POINT, 1, 0.02), {{0.0, 0.0}}, 11);
    EXPECT_THROW(wide.Generate(rectangle, 0, 0, true, false), std::runtime_error);
}

} // namespace SectionRecordsTestLocal
