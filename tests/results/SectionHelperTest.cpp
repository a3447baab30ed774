/*
 * Checks how SectionHelper lays out bars, finds the largest crack width and builds sections, both
 * fixed reference shapes and sections read from text descriptions. The section tests follow one
 * path: a CPellixData supplies grade names or labels, a SectionHelper function turns them into a
 * section or component, and the test reads back its grades, geometry and bars. Text descriptions
 * give lengths in millimetres, while the results are compared in metres. The tests share no state,
 * so they can run in any order.
 */
#include "results/SectionHelper.h"

#include "model/CPellixData.h"

#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix::CCrack;
using Kavro::Data::Pellix9::ComponentData;
using Kavro::Data::Pellix9::SectionHelper;

// Compares by index, so the order of the points counts as well as their places. The tolerance
// absorbs the rounding of sines and cosines, which rarely give an exact 0 or 1.
void ExpectPoints(const std::vector<Vec2<double>>& actual,
                  const std::vector<Vec2<double>>& expected)
{
    // Must come before the loop: on a mismatch it leaves this helper, so actual is never read past
    // its end. It does not end the calling test, which goes on to its next check.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-12);
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-12);
    }
}

// Bar descriptions carry the grade in quotes with the diameter right after it, as in "label"16.
// The result is narrow so that callers can join it to plain literals before widening the whole
// text.
std::string Quoted(const std::wstring& grade)
{
    return "\"" + to_string(grade) + "\"";
}

// Bar layouts --------------------------------------------------------------------------------

TEST(SectionHelperLayouts, LineSpreadsBarsEvenlyBetweenBothEnds)
{
    // Both ends carry a bar, so the step is the length over count - 1: 1.0 / 2 = 0.5 here, and 0.3
    // / 3 = 0.1 for the four bars below.
    ExpectPoints(SectionHelper::getBarPositionsFromLine({0.0, 0.0}, {1.0, 0.0}, 3),
                 {{0.0, 0.0}, {0.5, 0.0}, {1.0, 0.0}});
    ExpectPoints(SectionHelper::getBarPositionsFromLine({0.2, -0.1}, {0.2, 0.2}, 4),
                 {{0.2, -0.1}, {0.2, 0.0}, {0.2, 0.1}, {0.2, 0.2}});
    // One bar sits at the start; fewer gives none (no division by count - 1 = 0).
    ExpectPoints(SectionHelper::getBarPositionsFromLine({0.3, 0.4}, {1.0, 0.0}, 1), {{0.3, 0.4}});
    EXPECT_TRUE(SectionHelper::getBarPositionsFromLine({0.0, 0.0}, {1.0, 0.0}, 0).empty());
    EXPECT_TRUE(SectionHelper::getBarPositionsFromLine({0.0, 0.0}, {1.0, 0.0}, -2).empty());
}

// The bars run counter-clockwise from the start point in steps of 360 / count degrees. The start
// below the centre matters because an arc cosine alone gives 90 degrees for both (0, 1) and (0,
// -1). The last case has radius 2 around (1, 0), so its angles 0, 90, 180 and 270 show that the
// centre is added back.
TEST(SectionHelperLayouts, CircleStartsAtTheGivenPointWhateverItsQuadrant)
{
    const struct
    {
        const char* name;
        Vec2<double> start;
        Vec2<double> centre;
        std::vector<Vec2<double>> expected;
    } cases[] = {
        // 90, 180, 270 and 360 degrees on the unit circle.
        {"above", {0.0, 1.0}, {0.0, 0.0}, {{0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}, {1.0, 0.0}}},
        // Started below the centre: 270, 360, 450 and 540 degrees, not the mirror image.
        {"below", {0.0, -1.0}, {0.0, 0.0}, {{0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}}},
        {"off the origin",
         {3.0, 0.0},
         {1.0, 0.0},
         {{3.0, 0.0}, {1.0, 2.0}, {-1.0, 0.0}, {1.0, -2.0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectPoints(SectionHelper::getBarPositionsFromCircle(c.start, c.centre, 4), c.expected);
    }
    EXPECT_TRUE(SectionHelper::getBarPositionsFromCircle({0.0, 1.0}, {0.0, 0.0}, 0).empty());

    // 3 bars from 225 degrees on a circle of radius sqrt(2): 225, 345 and 465 degrees.
    const double r = std::sqrt(2.0);
    // The step is 360 / 3 = 120 degrees. The angles are left above 360 because sine and cosine
    // repeat, and the points stay in the order in which the bars are expected.
    std::vector<Vec2<double>> three;
    for (const double degrees : {225.0, 345.0, 465.0})
    {
        const double a = degrees * std::numbers::pi / 180.0;
        three.push_back({r * std::cos(a), r * std::sin(a)});
    }
    ExpectPoints(SectionHelper::getBarPositionsFromCircle({-1.0, -1.0}, {0.0, 0.0}, 3), three);
}

// With a radius of zero there is no direction from the centre to the start point, so the call must
// throw rather than return bars. The message text is compared too, so rewording it breaks this
// test.
TEST(SectionHelperLayouts, CircleStartedAtItsCentreHasNoStartAngle)
{
    try
    {
        (void)SectionHelper::getBarPositionsFromCircle({0.5, 0.5}, {0.5, 0.5}, 4);
        // Reached only if the call returns normally. An exception of a type not derived from
        // std::runtime_error passes the handler below and fails the test as well.
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "ArcCos: function value out of range");
    }
}

// The flag decides whether each width is multiplied by its factor before the comparison, which can
// change the crack that wins. Without factors 0.3e-3 is largest; with them 0.25e-3 * 1.7 =
// 0.425e-3 overtakes it.
TEST(SectionHelperLayouts, LargestCrackWidth)
{
    auto crack = [](double width, double factor)
    {
        CCrack result;
        result.SetCrackWidth(width);
        result.SetFactor(factor);
        return result;
    };
    // Zero is the lower bound of the result: it is returned for an empty map, and a negative width
    // does not pull it below zero.
    EXPECT_EQ(SectionHelper::getMaxCrackWidth({}, false), 0.0);
    EXPECT_EQ(SectionHelper::getMaxCrackWidth({{0, {crack(-0.1, 1.0)}}}, false), 0.0);
    // The largest value is sought across all keys, and the empty list under key 5 must add
    // nothing.
    const std::map<int, std::vector<CCrack>> cracks{
        {0, {crack(0.2e-3, 1.0), crack(0.3e-3, 1.0)}},
        {3, {crack(0.25e-3, 1.7)}},
        {5, {}},
    };
    EXPECT_DOUBLE_EQ(SectionHelper::getMaxCrackWidth(cracks, false), 0.3e-3);
    EXPECT_DOUBLE_EQ(SectionHelper::getMaxCrackWidth(cracks, true), 0.25e-3 * 1.7);
}

// Reference sections -------------------------------------------------------------------------

TEST(SectionHelperSections, RectangleBarsDependOnTheDesignCode)
{
    const struct
    {
        const wchar_t* code;
        // Compared with the first coordinate of Position(), once negative and once positive, as
        // the two bars mirror each other.
        double y;
    } cases[] = {{L"HKCP_07", 0.066}, {L"EC2_GB_04", 0.072}, {L"HKCP_04", 0.072}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(to_string(c.code));
        // Created anew for each case because the design code is passed to the constructor.
        CPellixData data(c.code, CUnit());
        // The names are taken from grade 1, so the helper's lookup by name must lead back to index
        // 1, which the grade checks below confirm.
        const std::wstring concrete = data.ConcreteMaterial(1).Name();
        const std::wstring rebar = data.ReinforcementMaterial(1).Name();
        const CSection section = SectionHelper::testSection_Rect(&data, concrete, rebar);
        ASSERT_EQ(section.NumComponent(), 1);
        const CSecComp& component = section.Component(0);
        EXPECT_TRUE(section.Name().empty());
        EXPECT_EQ(component.MaterialType(), MAT_CONCRETE);
        EXPECT_EQ(component.MaterialGrade(), 1);
        EXPECT_NEAR(component.Area(0), 0.25 * 0.5, 1e-12);
        const std::vector<CBar>& bars = component.Concrete().Bars();
        ASSERT_EQ(bars.size(), 2U);
        EXPECT_EQ(bars[0].Position(), Vec2<double>(-c.y, -0.199));
        EXPECT_EQ(bars[1].Position(), Vec2<double>(c.y, -0.199));
        for (const CBar& bar : bars)
        {
            EXPECT_EQ(bar.Diameter(), 0.02);
            EXPECT_EQ(bar.Grade(), 1);
        }
    }
}

TEST(SectionHelperSections, ReferenceSectionsHoldTheirBarsAndOutlines)
{
    CPellixData data;
    // Concrete uses grade 3 and reinforcement grade 2, so swapping the two names inside a maker
    // would show up in the grade checks.
    const std::wstring concrete = data.ConcreteMaterial(3).Name();
    const std::wstring rebar = data.ReinforcementMaterial(2).Name();
    using Maker = CSection (*)(CPellixData*, KavroString<wchar_t>, KavroString<wchar_t>);
    const struct
    {
        const char* name;
        Maker make;
        std::size_t bars;
        double diameter;
        double area; // net area of the concrete, m^2
        // A hole counts as a polygon of its own, so the plus has two: its outline and the square
        // opening.
        int polygons;
    } cases[] = {
        {"bundles", &SectionHelper::testSection_Rect_Bundles, 28, 0.032, 1.0 * 0.85, 1},
        {"circle", &SectionHelper::testSection_Circ, 24, 0.04, 0.0, 1},
        // 800 x 600 less the 400 x 300 notch.
        {"L-shape", &SectionHelper::testSection_Lshape, 8, 0.02, 0.48 - 0.12, 1},
        // Two 800 x 400 arms less their 400 x 400 crossing, less the 200 x 200 hole.
        {"plus", &SectionHelper::testSection_Plus, 24, 0.02, 0.64 - 0.16 - 0.04, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CSection section = c.make(&data, concrete, rebar);
        ASSERT_EQ(section.NumComponent(), 1);
        const CSecComp& component = section.Component(0);
        EXPECT_EQ(component.MaterialGrade(), 3);
        EXPECT_EQ(component.NumPolygon(), c.polygons);
        // An area of 0.0 marks a case that is not compared here. The circle's area depends on its
        // number of segments and is checked in the test of its bars.
        if (c.area > 0.0)
        {
            EXPECT_NEAR(section.A(0.0, 0), c.area, 1e-9);
        }
        const std::vector<CBar>& bars = component.Concrete().Bars();
        ASSERT_EQ(bars.size(), c.bars);
        for (const CBar& bar : bars)
        {
            EXPECT_EQ(bar.Diameter(), c.diameter);
            EXPECT_EQ(bar.Grade(), 2);
        }
    }
}

// The 28 bars form two lines of 14, at y = -0.349 and then 0.349. Within a line the seven first
// bars come before their seven partners, so bar line + i belongs with bar line + 7 + i.
TEST(SectionHelperSections, BundlesPairEveryBarWithOneAlongY)
{
    CPellixData data;
    const CSection section = SectionHelper::testSection_Rect_Bundles(&data, L"C30/37", L"B500B");
    const std::vector<CBar>& bars = section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 28U);
    for (std::size_t line : {0U, 14U})
    {
        for (std::size_t i = 0; i < 7; ++i)
        {
            SCOPED_TRACE(line + i);
            const Vec2<double>& first = bars[line + i].Position();
            const Vec2<double>& partner = bars[line + 7 + i].Position();
            // Seven bars leave six gaps over 0.85 m, so the first bars run from -0.441 to 0.409.
            EXPECT_NEAR(first.x, -0.441 + i * 0.85 / 6.0, 1e-12);
            // The bars of this section are 0.032 m thick, so a distance of 0.0325 m leaves 0.5 mm
            // between the two of a pair.
            EXPECT_NEAR(partner.x - first.x, 0.0325, 1e-12);
            EXPECT_EQ(partner.y, first.y);
            EXPECT_EQ(first.y, line == 0 ? -0.349 : 0.349);
        }
    }
}

TEST(SectionHelperSections, CircleBarsLieOnTheirRadiusFromTheTop)
{
    CPellixData data;
    const CSection section = SectionHelper::testSection_Circ(&data, L"C30/37", L"B500B");
    const std::vector<CBar>& bars = section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 24U);
    EXPECT_NEAR(bars[0].Position().x, 0.0, 1e-12);
    EXPECT_NEAR(bars[0].Position().y, 0.714, 1e-12);
    for (std::size_t i = 0; i < bars.size(); ++i)
    {
        SCOPED_TRACE(i);
        // 24 bars are 15 degrees apart, counter-clockwise from the top: bar 6 is at 180 degrees,
        // that is at (-0.714, 0).
        const double angle = std::numbers::pi / 2.0 + i * std::numbers::pi / 12.0;
        EXPECT_NEAR(bars[i].Position().x, 0.714 * std::cos(angle), 1e-12);
        EXPECT_NEAR(bars[i].Position().y, 0.714 * std::sin(angle), 1e-12);
    }
    // The 1800 mm circle is drawn as a polygon whose corners lie on the circle.
    const int n = CSecGeom::kCircleSegments;
    // A regular polygon with n corners at radius r has the area n / 2 * r^2 * sin(2 pi / n), here
    // with r = 0.9 and r^2 = 0.81. It is smaller than pi r^2, so the formula for a true circle
    // would not fit.
    EXPECT_NEAR(section.Component(0).Area(0), n / 2.0 * 0.81 * std::sin(2.0 * std::numbers::pi / n),
                1e-9);
}

// An unknown name neither throws nor leaves a negative index. Zero is also the index of a real
// grade, so a caller cannot tell a failed lookup from the grade alone.
TEST(SectionHelperSections, UnknownGradeNamesGiveGradeZero)
{
    CPellixData data;
    const CSection section = SectionHelper::testSection_Rect(&data, L"no such", L"none either");
    EXPECT_EQ(section.Component(0).MaterialGrade(), 0);
    EXPECT_EQ(section.Component(0).Concrete().Bars()[0].Grade(), 0);
}

TEST(SectionHelperSections, SteelAndFrpPlates)
{
    CPellixData data;
    const CSecComp steel = SectionHelper::testComponent_Steel(&data, data.SteelMaterial(1).Name());
    EXPECT_EQ(steel.MaterialType(), MAT_STEEL);
    EXPECT_EQ(steel.MaterialGrade(), 1);
    EXPECT_FALSE(steel.ConcreteExist());
    // The expected area is only 0.001 m^2, hence a tighter tolerance than for the concrete
    // sections.
    EXPECT_NEAR(steel.Area(0), 0.1 * 0.01, 1e-15);
    const CSecComp frp = SectionHelper::testComponent_FRP(&data, data.FrpMaterial(1).Name());
    EXPECT_EQ(frp.MaterialType(), MAT_FRP);
    EXPECT_EQ(frp.MaterialGrade(), 1);
}

// Sections from descriptions -----------------------------------------------------------------

TEST(SectionHelperSections, BarDescriptionsArePlacedAndInvalidOnesLeftOut)
{
    CPellixData data;
    const std::wstring label = data.ReinforcementMaterial(1).Label();
    // The first text gives a start, an end, a count, then grade and diameter, and makes three
    // bars. The second cannot be read and must be skipped without stopping the build.
    const std::vector<KavroString<wchar_t>> bars{
        to_wstring("LINE -100,-200 100,-200 3 " + Quoted(label) + "16"), L"nonsense"};
    const CSection section =
        SectionHelper::testSection(&data, L"C30/37", L"STD R 500 300", bars, 0.03, true);
    const CSecComp& component = section.Component(0);
    EXPECT_EQ(component.Cover(), CCover(0.03));
    const std::vector<CBar>& placed = component.Concrete().Bars();
    ASSERT_EQ(placed.size(), 3U);
    // These are the expected first coordinates, compared with Position().x: -100, 0 and 100 mm.
    const double y[] = {-0.1, 0.0, 0.1};
    for (std::size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(placed[i].Position().x, y[i], 1e-12);
        EXPECT_NEAR(placed[i].Position().y, -0.2, 1e-12);
        EXPECT_EQ(placed[i].Diameter(), 0.016);
        EXPECT_EQ(placed[i].Grade(), 1);
    }
}

TEST(SectionHelperSections, PositionsMeasuredFromTheCentroidOrTheDescriptionsOrigin)
{
    CPellixData data;
    // A 400 x 200 mm rectangle drawn from (0, 0): its centroid is at (200, 100) mm.
    const std::wstring geometry = L"GEO P M(0.|0.) L(400.|0.) L(400.|200.) L(0.|200.)";
    const std::vector<KavroString<wchar_t>> bars{
        to_wstring("POINT 50,50 " + Quoted(data.ReinforcementMaterial(0).Label()) + "20")};
    const struct
    {
        bool relative;
        Vec2<double> expected; // from the centroid, m
    } cases[] = {{true, {0.05, 0.05}}, {false, {-0.15, -0.05}}};
    // When relative, the bar keeps its 50, 50 mm as a distance from the centroid. Otherwise the
    // centroid is subtracted: 50 - 200 = -150 and 50 - 100 = -50 mm.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.relative);
        const CSection section =
            SectionHelper::testSection(&data, L"C30/37", geometry, bars, 0.03, c.relative);
        const std::vector<CBar>& placed = section.Component(0).Concrete().Bars();
        ASSERT_EQ(placed.size(), 1U);
        EXPECT_NEAR(placed[0].Position().x, c.expected.x, 1e-12);
        EXPECT_NEAR(placed[0].Position().y, c.expected.y, 1e-12);
        EXPECT_EQ(placed[0].Grade(), 0);
    }
}

TEST(SectionHelperSections, PrestressedDescriptionsPreloadEveryBar)
{
    CPellixData data;
    // Grades count from zero, so the last one is the number of grades less one.
    const int tendon = data.NumGrade(MAT_REINFORCEMENT) - 1;
    const std::string grade = Quoted(data.ReinforcementMaterial(tendon).Label());
    // Each description is paired with its own prestress. The first argument selects the kind: 1
    // gives a force and 0 a strain, while a default CPreStress gives no preload. The last
    // description is incomplete, so neither a bar nor its large value may appear in the section.
    const std::vector<std::pair<KavroString<wchar_t>, CPreStress>> bars{
        {to_wstring("LINE -100,-200 100,-200 2 " + grade + "16"),
         CPreStress(1, 150.0e3, 1.0, true)},
        {to_wstring("POINT 0,100 " + grade + "16"), CPreStress(0, 0.004, 1.0, true)},
        {to_wstring("POINT 0,0 " + grade + "16"), CPreStress()},
        {L"POINT", CPreStress(2, 1.0e9, 1.0, true)},
    };
    const CSection section =
        SectionHelper::testSection(&data, L"C30/37", L"STD R 500 300", bars, 0.03);
    const std::vector<CBar>& placed = section.Component(0).Concrete().Bars();
    ASSERT_EQ(placed.size(), 4U);
    // The force stands twice because the line makes two bars and each gets the full 150.0e3, not a
    // share of it. The order is that of the descriptions.
    const Preload expected[] = {{PRELOAD_FORCE, 150.0e3},
                                {PRELOAD_FORCE, 150.0e3},
                                {PRELOAD_STRAIN, 0.004},
                                {PRELOAD_NONE, 0.0}};
    for (std::size_t i = 0; i < placed.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(placed[i].GetPreload(), expected[i]);
        EXPECT_EQ(placed[i].Grade(), tendon);
    }
}

// Bars made by getRebar keep the order of the positions, and the section built from them must hold
// equal bars, neither moved nor regraded. The grades are checked against the second value of
// FindMaterial, the index.
TEST(SectionHelperSections, SectionFromBarsAndBarsAtPositions)
{
    CPellixData data;
    const std::vector<CBar> bars =
        SectionHelper::getRebar(&data, {{0.1, 0.2}, {-0.1, 0.2}}, 0.025, L"B500C");
    ASSERT_EQ(bars.size(), 2U);
    EXPECT_EQ(bars[1].Position(), Vec2<double>(-0.1, 0.2));
    EXPECT_EQ(bars[1].Diameter(), 0.025);
    EXPECT_EQ(bars[1].Grade(), data.FindMaterial(L"B500C", MAT_REINFORCEMENT).second);

    const CSection section = SectionHelper::testSection(&data, L"C30/37", L"STD R 500 300", bars);
    EXPECT_EQ(section.Component(0).MaterialGrade(),
              data.FindMaterial(L"C30/37", MAT_CONCRETE).second);
    EXPECT_EQ(section.Component(0).Concrete().Bars(), bars);
}

// ComponentData as filled here states no material type, so the type as well as the grade must
// follow from the material name. The components keep the order in which they are passed.
TEST(SectionHelperSections, CompoundSectionGradesEachComponentByName)
{
    CPellixData data;
    const std::wstring label = data.ReinforcementMaterial(1).Label();
    ComponentData steel{L"STD R 100 10 [T(500|0)]", data.SteelMaterial(1).Name(), {}, 0.0};
    ComponentData concrete{
        L"STD R 500 300",
        L"C30/37",
        {to_wstring("LINE -100,-200 100,-200 3 " + Quoted(label) + "16"), L"nonsense"},
        0.04};
    const CSection section = SectionHelper::CompoundSection(&data, {steel, concrete});
    ASSERT_EQ(section.NumComponent(), 2);

    const CSecComp& plate = section.Component(0);
    EXPECT_EQ(plate.MaterialType(), MAT_STEEL);
    EXPECT_EQ(plate.MaterialGrade(), 1);
    EXPECT_FALSE(plate.ConcreteExist());

    const CSecComp& column = section.Component(1);
    EXPECT_EQ(column.MaterialType(), MAT_CONCRETE);
    EXPECT_EQ(column.MaterialGrade(), data.FindMaterial(L"C30/37", MAT_CONCRETE).second);
    ASSERT_TRUE(column.ConcreteExist());
    EXPECT_EQ(column.Cover(), CCover(0.04));
    const Reinforcement& reinforcement = column.Concrete().GetReinforcement();
    EXPECT_EQ(reinforcement.Kind(), 1);
    ASSERT_TRUE(reinforcement.IsCoverSet());
    EXPECT_EQ(reinforcement.Cover(), 0.04);
    // One line description counts as one input although it stands for three bars, and the
    // unreadable text is dropped rather than kept as an invalid input.
    ASSERT_EQ(reinforcement.BarInputs().size(), 1U);
    EXPECT_TRUE(reinforcement.BarInputs()[0].IsDescriptionValid());
    // Templates only: the bars are generated later.
    EXPECT_TRUE(column.Concrete().Bars().empty());
}

} // namespace
