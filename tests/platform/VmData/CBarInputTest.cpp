#include "VmData/CBarInput.h"
#include "VmData/CBarGroup.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CReinfGen.h"
#include "VmData/CSecComp.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace CBarInputTestLocal
{
using namespace Kavro;
using namespace Kavro::Data;

namespace
{

// Positions come from a handful of additions and trigonometric calls on O(1) m values.
constexpr double kPosition = 1e-12;

struct Helpers
{
    Util::CRebarHelper rebar;
    Util::CBarHelper bar;
    Helpers()
    {
        rebar.AddRebarGrade(0, L"Grade 500", L"H", 0x1000, 200e9, 500e6, 0.05, 7850, 1.2e-5);
        rebar.AddRebarGrade(3, L"B500B", L"", 0x1000, 200e9, 500e6, 0.05, 7850, 1.2e-5);
    }
};

CBarInput HelperInput(const std::wstring& text)
{
    static const Helpers helpers;
    return CBarInput(text, helpers.rebar, helpers.bar, 0.0);
}

/// A 250 wide × 500 deep concrete rectangle centred on the origin with 40 mm cover.
CSecComp Rectangle(const std::string& description = "STD R 500 250")
{
    CSecComp component(MAT_CONCRETE, 0);
    component.SetFromDesc(description, true, 0.0);
    component.SetCover(CCover(0.04));
    return component;
}

std::vector<Vec2<double>> Place(const std::vector<std::wstring>& texts, CSecComp& component,
                                bool relativeToCentroid = true)
{
    std::vector<CBarInput> inputs;
    for (const auto& text : texts)
        inputs.push_back(HelperInput(text));
    Rebar::CReinfGen generator(0);
    generator.setRelativeToCentroid(relativeToCentroid);
    generator.setBarInput(inputs);
    generator.SetRootComponent(component);
    std::vector<Vec2<double>> points;
    for (const auto& group : generator.getBars(component))
        for (int i = 0; i < group.NumBar(); ++i)
            points.push_back(group.BarCoor(i));
    return points;
}

void ExpectPoints(const std::vector<Vec2<double>>& actual,
                  const std::vector<Vec2<double>>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].x, expected[i].x, kPosition);
        EXPECT_NEAR(actual[i].y, expected[i].y, kPosition);
    }
}

} // namespace

TEST(CBarInputTest, AcceptsTheFormsTheModelBuilds)
{
    struct Case
    {
        const wchar_t* text;
        int definition;
        int count;
        int bundle;
        int grade;
        double diameter; // m
        double pitch;    // m
    };
    const Case cases[] = {
        {L"LINE (mm)  -100,-200 100,-200  3H20", REBAR_LINE, 3, 1, 0, 0.020, 0.0},
        {L"LINE (mm)  0,0 1000,0  4(2)\"B500B\"16-200", REBAR_LINE, 4, 2, 3, 0.016, 0.2},
        {L"LINE (cm) 0,0 100,0 4 H 1.6", REBAR_LINE, 4, 1, 0, 0.016, 0.0},
        {L"POINT (mm)  0,0 H20", REBAR_POINT, 0, 1, 0, 0.020, 0.0},
        {L"POINT 10,10 -10,10 2H12", REBAR_POINT, 2, 1, 0, 0.012, 0.0},
        {L"CIRCLE (mm)  0,0 714 0  24\"B500B\"40", REBAR_CIRCLE, 24, 1, 3, 0.040, 0.0},
        {L"ARC (mm)  0,0 500 30 90  5H16", REBAR_ARC, 5, 1, 0, 0.016, 0.0},
        {L"PERIM (mm)    8H16", REBAR_PERIM, 8, 1, 0, 0.016, 0.0},
        {L"TOP (mm) 4H#5", kRebarTop, 4, 1, 0, 0.625 * 0.0254, 0.0},
        {L"bottom 2H12", kRebarBottom, 2, 1, 0, 0.012, 0.0},
        {L"LINK H10", REBAR_LINK, 0, 1, 0, 0.010, 0.0},
        {L"LINK \"Grade 500\"10S", REBAR_LINK, 0, 1, 0, 0.010, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(to_string(c.text));
        const CBarInput input = HelperInput(c.text);
        ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
        EXPECT_EQ(input.RebarDefinition(), c.definition);
        ASSERT_EQ(input.Layers().size(), 1u);
        const BarLayer& layer = input.Layers()[0];
        EXPECT_EQ(layer.count, c.count);
        EXPECT_EQ(layer.bundle, c.bundle);
        EXPECT_EQ(layer.grade, c.grade);
        EXPECT_NEAR(layer.diameter, c.diameter, 1e-15);
        EXPECT_NEAR(layer.pitch, c.pitch, 1e-15);
    }
    EXPECT_TRUE(HelperInput(L"LINK H10S").Layers()[0].spiral);
    EXPECT_FALSE(HelperInput(L"LINK H10").Layers()[0].spiral);
}

TEST(CBarInputTest, RejectedDescriptionsNameTheToken)
{
    struct Case
    {
        const wchar_t* text;
        const char* expected;
        /// More than one description may give: it cannot be made at all.
        bool beyondLimits = false;
    };
    const Case cases[] = {
        {L"", "empty description ''"},
        {L"BUNDLE 0,0 H20", "unknown keyword 'BUNDLE'"},
        {L"LINE (yd) 0,0 1,0 2H20", "unknown unit '(yd)'"},
        {L"LINE 0,0 3H20", "malformed point '3H20'"},
        {L"LINE 0,0", "missing point after '0,0'"},
        {L"LINE 0;0 1,0 2H20", "malformed point '0;0'"},
        {L"POINT H20", "missing point after 'POINT'"},
        {L"CIRCLE 0,0 -5 4H20", "radius must be positive '-5'"},
        {L"ARC 0,0 500 30 5H16", "not a number '5H16'"},
        {L"ARC 0,0 500 30", "an arc needs centre, radius, start and sweep after '30'"},
        {L"LINE 0,0 1,0", "missing bar text after '1,0'"},
        {L"LINE 0,0 1,0 3(0)H20", "bundle size out of range (1 to 10) '(0)'"},
        {L"LINE 0,0 1,0 3(11)H20", "bundle size out of range (1 to 10) '(11)'", true},
        {L"LINE 0,0 1,0 10001H20", "bar count out of range (1 to 10000) '10001'", true},
        {L"LINE 0,0 1,0 2147483647H20", "bar count out of range (1 to 10000) '2147483647'", true},
        {L"LINE 0,0 1,0 3(2H20", "unclosed bundle size in '3(2H20'"},
        {L"LINE 0,0 1,0 320", "missing grade in '320'"},
        {L"LINE 0,0 1,0 3H", "missing bar size in '3H'"},
        {L"LINE 0,0 1,0 3H20-", "bad pitch '-'"},
        {L"LINE 0,0 1,0 3H20x", "unexpected text 'x'"},
        {L"LINE 0,0 1,0 3H20S", "spiral mark on a bar that is not a link 'S'"},
        {L"LINE 0,0 1,0 3X20", "unknown reinforcement grade 'X'"},
        // A grade's text is its name or label exactly: in another case it is another text.
        {L"LINE 0,0 1,0 3h20",
         "unknown reinforcement grade 'h' (a grade's name or label counts in its own case: 'H' "
         "names a grade)"},
        {L"LINE 0,0 1,0 3\"b500b\"20",
         "unknown reinforcement grade 'b500b' (a grade's name or label counts in its own case: "
         "'B500B' names a grade)"},
        {L"LINE 0,0 1,0 3H#99", "unknown bar size '#99'"},
        {L"POINT 0,0 1,1 3H20", "count differs from the number of points '3H20'"},
        {L"LINK 2H10", "a link takes no count or bundle '2H10'"},
        {L"LINE 0,0 1,0 3\"B500B16", "unclosed or empty grade text in"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(to_string(c.text));
        const CBarInput input = HelperInput(c.text);
        EXPECT_FALSE(input.IsDescriptionValid());
        EXPECT_EQ(input.IsBeyondLimits(), c.beyondLimits);
        EXPECT_TRUE(input.Layers().empty());
        EXPECT_NE(input.ErrorMessage().find(c.expected), std::string::npos) << input.ErrorMessage();
        EXPECT_EQ(
            input.ErrorMessage().rfind("Invalid bar description '" + to_string(c.text) + "'", 0),
            0u);
    }
}

TEST(CBarInputTest, WithoutHelpersTheGradeStaysOpen)
{
    const CBarInput input(L"LINE 0,0 1,0 3Q20");
    EXPECT_TRUE(input.IsDescriptionValid());
    EXPECT_EQ(input.Layers()[0].grade, -1);
    CBarInput resolved = input;
    resolved.GenerateLayers(Helpers().rebar, Helpers().bar, 0.0);
    EXPECT_FALSE(resolved.IsDescriptionValid());
}

TEST(CBarInputTest, DescriptionFromInfoRewritesInTheGivenUnitAndGrade)
{
    CUnit units;
    ASSERT_TRUE(units.SetUnitString(DIM_SECTION, L"mm"));
    const Helpers helpers;
    const auto parts = HelperInput(L"LINE (cm) -10,-20 10,-20 3(2)\"Grade 500\"2.5-12.5")
                           .DescriptionFromInfo(units, helpers.rebar);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], L"LINE (mm)");
    EXPECT_EQ(parts[1], L"-100,-200 100,-200");
    EXPECT_EQ(parts[2], L"3(2)H25-125"); // the grade's label replaces its name
    const CBarInput again(parts[0] + L" " + parts[1] + L" " + parts[2], helpers.rebar, helpers.bar,
                          0.0);
    EXPECT_TRUE(again.IsDescriptionValid());
    EXPECT_NEAR(again.Layers()[0].points[1].x, 0.1, 1e-15);

    const auto link = HelperInput(L"LINK H10S").DescriptionFromInfo(units, helpers.rebar);
    EXPECT_EQ(link[0] + L" " + link[1] + L" " + link[2], L"LINK (mm)  H10S");
    EXPECT_TRUE(HelperInput(link[0] + L" " + link[1] + L" " + link[2]).IsDescriptionValid());
}

TEST(CReinfGenTest, LinesCirclesArcsAndBundlesAgainstHandCoordinates)
{
    CSecComp component = Rectangle();
    // Three bars from (-100, -200) to (100, -200) mm about the centroid.
    ExpectPoints(Place({L"LINE (mm) -100,-200 100,-200 3H20"}, component),
                 {{-0.1, -0.2}, {0.0, -0.2}, {0.1, -0.2}});
    // With a 60 mm pitch and no count: as many as fit in 200 mm, from the start: 4.
    ExpectPoints(Place({L"LINE (mm) -100,-200 100,-200 H20-60"}, component),
                 {{-0.1, -0.2}, {-0.04, -0.2}, {0.02, -0.2}, {0.08, -0.2}});
    // Bundles of two 20 mm bars touch, centred on each position along the line.
    ExpectPoints(Place({L"LINE 0,0 100,0 2(2)H20"}, component),
                 {{-0.01, 0.0}, {0.01, 0.0}, {0.09, 0.0}, {0.11, 0.0}});
    // Four bars on a 300 mm circle starting at 90 degrees (from +y towards +z).
    ExpectPoints(Place({L"CIRCLE 0,0 300 90 4H20"}, component),
                 {{0.0, 0.3}, {-0.3, 0.0}, {0.0, -0.3}, {0.3, 0.0}});
    // Three bars over a quarter arc of radius 100 from 0 degrees: 0, 45, 90 degrees.
    const double r = 0.1 / std::sqrt(2.0);
    ExpectPoints(Place({L"ARC 0,0 100 0 90 3H12"}, component), {{0.1, 0.0}, {r, r}, {0.0, 0.1}});
}

TEST(CReinfGenTest, APitchGivingTooManyPositionsIsRefusedNamingTheInput)
{
    CSecComp component = Rectangle();
    // 1 m at 0.05 mm would be 20001 positions; the bar line around the rectangle (about 1.27 m)
    // at 0.0001 mm some 12.7 million.
    const std::pair<const wchar_t*, std::string> refused[] = {
        {L"LINE 0,0 1000,0 H20-0.05",
         "Cannot place bar input 1 'LINE 0,0 1000,0 H20-0.05' of component 1: the pitch fits "
         "more than 10000 bar positions on the line"},
        {L"PERIM H20-0.0001", "Cannot place bar input 1 'PERIM H20-0.0001' of component 1: the "
                              "pitch fits more than 10000 bar positions around the bar line"},
    };
    for (const auto& [text, message] : refused)
    {
        SCOPED_TRACE(to_string(text));
        try
        {
            Place({text}, component);
            ADD_FAILURE() << "placed";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_EQ(Place({L"LINE 0,0 1000,0 H20-0.2"}, component).size(), 5001u);
}

TEST(CReinfGenTest, CentroidOrUserOrigin)
{
    // The rectangle is translated by (100, 50) mm and centred: its user origin lies at
    // (-0.1, -0.05) in section coordinates.
    CSecComp component = Rectangle("STD R 500 250 [T(100|50)]");
    ExpectPoints(Place({L"POINT 10,20 H20"}, component, true), {{0.01, 0.02}});
    ExpectPoints(Place({L"POINT 10,20 H20"}, component, false), {{-0.09, -0.03}});
}

TEST(CReinfGenTest, PerimeterFacesAndLinksFollowTheCover)
{
    CSecComp component = Rectangle();
    // Bar line: cover 40 + link 10 + half bar 8 = 58 mm inside: y = ±0.067, z = ±0.192.
    // Eight bars: the four corners, then one in the middle of each side (largest remainders
    // give the two short sides their bar as well).
    const double y = 0.125 - 0.058;
    const double z = 0.25 - 0.058;
    ExpectPoints(Place({L"LINK H10", L"PERIM 8H16"}, component),
                 {{-y, -z}, {0.0, -z}, {y, -z}, {y, 0.0}, {y, z}, {0.0, z}, {-y, z}, {-y, 0.0}});
    // Top face: three bars from left to right 58 mm inside; bottom likewise.
    ExpectPoints(Place({L"LINK H10", L"TOP 3H16"}, component), {{-y, z}, {0.0, z}, {y, z}});
    ExpectPoints(Place({L"LINK H10", L"BOTTOM 2H16"}, component), {{-y, -z}, {y, -z}});
    // Without a link the bars come 10 mm closer to the faces.
    CSecComp unlinked = Rectangle();
    ExpectPoints(Place({L"BOTTOM 2H16"}, unlinked),
                 {{-y - 0.01, -z - 0.01}, {y + 0.01, -z - 0.01}});

    // The link loop runs 40 + 5 mm inside the faces, round the outline.
    Place({L"LINK H10", L"PERIM 4H16"}, component);
    ASSERT_EQ(component.GetLink().NumLinkZone(), 1);
    const CLinkZone& zone = component.GetLink().LinkZone(0);
    EXPECT_NEAR(zone.diameter, 0.01, 1e-15);
    ASSERT_EQ(zone.loops.size(), 1u);
    EXPECT_EQ(LoopPath(zone.loops[0]), "M -0.080000 -0.205000 L 0.080000 -0.205000 L 0.080000 "
                                       "0.205000 L -0.080000 0.205000 L -0.080000 -0.205000");
    EXPECT_FALSE(component.GetLink().Spiral());

    // A circle gets a loop of two half-circle arcs.
    CSecComp circle = Rectangle("STD C 1000");
    Place({L"LINK H10S"}, circle);
    EXPECT_TRUE(circle.GetLink().Spiral());
    EXPECT_EQ(LoopPath(circle.GetLink().LinkZone(0).loops[0]),
              "M 0.455000 0.000000 A 0.455000 0.455000 0 0 1 -0.455000 0.000000 A 0.455000 "
              "0.455000 0 0 1 0.455000 0.000000");
}

TEST(CReinfGenTest, PerimeterOfACircleIsEvenlySpaced)
{
    // No corners on a 72-gon: positions every quarter of the bar line from its first corner
    // point, which lies on +y. The bar line is the polygon moved 40 + 10 mm inwards: its corner
    // points lie at (R cos(π/n) - 0.05) / cos(π/n) from the centre.
    CSecComp circle = Rectangle("STD C 1000");
    const double half = std::numbers::pi / CSecGeom::kCircleSegments;
    const double r = (0.5 * std::cos(half) - 0.05) / std::cos(half);
    ExpectPoints(Place({L"PERIM 4H20"}, circle), {{r, 0.0}, {0.0, r}, {-r, 0.0}, {0.0, -r}});
}

TEST(CReinfGenTest, GroupsCarryGradeSizePrestressAndId)
{
    CSecComp component = Rectangle();
    CBarInput first = HelperInput(L"LINE 0,0 100,0 2\"B500B\"16");
    first.SetPreStress(CPreStress(1, 1000.0, 1.0, true));
    const CBarInput second = HelperInput(L"POINT 0,0 H25");
    Rebar::CReinfGen generator(0);
    generator.setBarInput({first, second});
    generator.SetRootComponent(component);
    const auto groups = generator.getBars(component);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].Material(), 3);
    EXPECT_NEAR(groups[0].Bar(), 0.016, 1e-15);
    EXPECT_EQ(groups[0].PreStress().Action(), 1);
    EXPECT_EQ(groups[0].groupId(), 0);
    EXPECT_EQ(groups[1].groupId(), 1);
    EXPECT_EQ(groups[1].NumBar(), 1);
    // Without LINK inputs the component's link is left alone.
    EXPECT_EQ(component.GetLink().NumLinkZone(), 0);
}

namespace
{
/// A component whose polygons are set as given, without the checks of the geometry readers, so
/// that the generator's own defences are what is tested.
class RawComponent : public CSecComp
{
public:
    RawComponent() : CSecComp(MAT_CONCRETE, 0) {}
    void SetRawPolygons(std::vector<CPolygon> polygons)
    {
        m_polygons = std::move(polygons);
        m_internal.clear();
    }
};

/// A counter-clockwise rectangle from (-w/2, -d/2) to (w/2, d/2), metres.
CPolygon RawRectangle(double w, double d)
{
    return CPolygon({{-w / 2, -d / 2}, {w / 2, -d / 2}, {w / 2, d / 2}, {-w / 2, d / 2}},
                    POLY_SOLID);
}

/// The message of the std::runtime_error that placing `text` on `component` throws; empty when
/// nothing is thrown.
std::string PlacementRefusal(const std::wstring& text, CSecComp& component)
{
    Rebar::CReinfGen generator(0);
    generator.setBarInput({HelperInput(text)});
    generator.SetRootComponent(component);
    try
    {
        generator.getBars(component);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return {};
}
} // namespace

TEST(CReinfGenTest, TheHugeRectangleOfTheOverflowIsRefused)
{
    // A 5e307 m square has a finite outline but a perimeter of 2e308 m, beyond the largest
    // double: spreading bars over it once cast NaN to an int and wrote out of bounds.
    CSecComp component(MAT_CONCRETE, 0);
    try
    {
        component.SetFromDesc("STD R 5e307 5e307 (m)", false, 0.0);
    }
    catch (const std::runtime_error&)
    {
        SUCCEED() << "the geometry itself is refused";
        return;
    }
    component.SetCover(CCover(0.04));
    const std::string message = PlacementRefusal(L"PERIM 9H16", component);
    EXPECT_NE(message.find("Cannot place bar input 1 'PERIM 9H16' of component 1: "),
              std::string::npos)
        << message;
}

TEST(CReinfGenTest, NonFiniteLengthsAnglesAndCoversAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        double size;  // m, side of the square outline
        double cover; // m, the component's cover
        double reinforcementCover;
        const wchar_t* text;
        const char* expected;
    };
    const Case cases[] = {
        {"perimeter overflows", 5e307, 0.04, -1.0, L"PERIM 9H16", "perimeter that is not finite"},
        {"perimeter with pitch", 5e307, 0.04, -1.0, L"PERIM H16-200", "not finite"},
        {"top face overflows", 1.5e308, 0.04, -1.0, L"TOP 3H16", "not finite"},
        {"bottom face overflows", 1.5e308, 0.04, -1.0, L"BOTTOM H16-100", "not finite"},
        {"link around it", 1.5e308, 0.04, -1.0, L"LINK H10", "not finite"},
        {"centroid overflows", 1.5e308, 0.04, -1.0, L"POINT 0,0 H16",
         "centroid of the section is not finite"},
        {"infinite cover", 0.5, inf, -1.0, L"PERIM 4H16", "cover"},
        {"NaN cover", 0.5, nan, -1.0, L"TOP 2H16", "cover"},
        {"negative cover", 0.5, -0.01, -1.0, L"PERIM 4H16", "cover"},
        {"NaN reinforcement cover", 0.5, 0.04, nan, L"PERIM 4H16", "cover"},
        {"infinite link cover", 0.5, inf, -1.0, L"LINK H10", "cover"},
        {"line longer than a double", 0.5, 0.04, -1.0, L"LINE (m) -1e308,0 1e308,0 3H16",
         "line length is not finite"},
        {"line by pitch", 0.5, 0.04, -1.0, L"LINE (m) -1e308,0 1e308,0 3H16-100",
         "line length is not finite"},
        {"circle beyond a double", 0.5, 0.04, -1.0, L"CIRCLE (m) 1e308,0 1e308 0 4H16",
         "bar position is not finite"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawComponent component;
        component.SetRawPolygons({RawRectangle(c.size, c.size)});
        component.SetCover(CCover(c.cover));
        if (c.reinforcementCover != -1.0) // -1: the reinforcement sets no cover
        {
            Reinforcement reinforcement;
            reinforcement.SetCover(c.reinforcementCover);
            component.Concrete().SetReinforcement(reinforcement);
        }
        const CLink linkBefore = component.GetLink();
        const std::string message = PlacementRefusal(c.text, component);
        EXPECT_EQ(message.rfind(
                      "Cannot place bar input 1 '" + to_string(c.text) + "' of component 1: ", 0),
                  0u)
            << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(component.GetLink().NumLinkZone(), linkBefore.NumLinkZone());
    }
    // The same inputs on a sound outline place their bars.
    RawComponent sound;
    sound.SetRawPolygons({RawRectangle(0.5, 0.5)});
    sound.SetCover(CCover(0.04));
    for (const wchar_t* text : {L"PERIM 9H16", L"TOP 3H16", L"LINK H10", L"POINT 0,0 H16"})
        EXPECT_EQ(PlacementRefusal(text, sound), "") << to_string(text);
}

TEST(CReinfGenTest, ACoverThatLeavesNoRoomInsideTheOutlineIsRefused)
{
    // A 300 wide × 500 deep rectangle: a bar line lies `inset` = cover + link + d/2 inside every
    // face, so it keeps room only while the inset is below half the width, 0.15 m.
    struct Case
    {
        const char* name;
        const char* profile;
        double cover;                       // m, every face
        std::vector<const wchar_t*> inputs; // the last one is the one placed or refused
        const char* expected;               // empty: placed
    };
    const std::string noRoom = ", which leaves no room inside it";
    const Case cases[] = {
        {"400 mm cover around the perimeter",
         "STD R 500 300",
         0.4,
         {L"PERIM 8H16"},
         "the cover (0.4 m) and half the bar (0.008 m) put the bar line 0.408 m inside the "
         "outline"},
        {"bar line just on the middle line",
         "STD R 500 300",
         0.142,
         {L"PERIM 4H16"},
         "the cover (0.142 m) and half the bar (0.008 m) put the bar line 0.15 m inside the "
         "outline"},
        {"top row under a cover deeper than half the width",
         "STD R 500 300",
         0.2,
         {L"TOP 3H16"},
         "the cover (0.2 m) and half the bar (0.008 m) put the bar line 0.208 m inside the "
         "outline"},
        {"bottom row likewise",
         "STD R 500 300",
         0.2,
         {L"BOTTOM 3H16"},
         "the cover (0.2 m) and half the bar (0.008 m) put the bar line 0.208 m inside the "
         "outline"},
        {"corner bars likewise",
         "STD R 500 300",
         0.2,
         {L"CORNER 0,0 H16"},
         "the cover (0.2 m) and half the bar (0.008 m) put the bar line 0.208 m inside the "
         "outline"},
        {"a link line",
         "STD R 500 300",
         0.4,
         {L"LINK H10"},
         "the cover (0.4 m) and half the link (0.005 m) put the link line 0.405 m inside the "
         "outline"},
        {"the link's own size counts for the bars",
         "STD R 500 300",
         0.135,
         {L"LINK H10", L"PERIM 8H16"},
         "the cover (0.135 m), the link (0.01 m) and half the bar (0.008 m) put the bar line "
         "0.153 m inside the outline"},
        {"a bar circle of a column",
         "STD C 300",
         0.2,
         {L"CIRC_COL 0,0 0,0 0,0 6H16"},
         "the cover (0.2 m) and half the bar (0.008 m) put the bar circle 0.208 m inside the "
         "outline"},
        {"a circular link",
         "STD C 300",
         0.2,
         {L"LINK H10"},
         "the cover (0.2 m) and half the link (0.005 m) put the link line 0.205 m inside the "
         "outline"},
        {"room to spare", "STD R 500 300", 0.13, {L"PERIM 8H16"}, ""},
        {"link and bars that just fit", "STD R 500 300", 0.13, {L"LINK H10", L"PERIM 8H16"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSecComp component(MAT_CONCRETE, 0);
        component.SetFromDesc(c.profile, true, 0.0);
        component.SetCover(CCover(c.cover));
        std::vector<CBarInput> inputs;
        for (const wchar_t* text : c.inputs)
            inputs.push_back(HelperInput(text));
        Rebar::CReinfGen generator(0);
        generator.setBarInput(inputs);
        generator.SetRootComponent(component);
        generator.SetComponentIndex(1);
        std::string message;
        std::vector<CBarGroup> groups;
        try
        {
            groups = generator.getBars(component);
        }
        catch (const std::runtime_error& error)
        {
            message = error.what();
        }
        if (std::string(c.expected).empty())
        {
            EXPECT_EQ(message, "");
            ASSERT_FALSE(groups.empty());
            // Every bar keeps the cover, the link and half its diameter from every face.
            const double inset = c.cover + (c.inputs.size() > 1 ? 0.01 : 0.0) + 0.008 - kPosition;
            for (const auto& point : groups.back().BarCoors())
            {
                EXPECT_LE(std::abs(point.x), 0.15 - inset);
                EXPECT_LE(std::abs(point.y), 0.25 - inset);
            }
            continue;
        }
        const std::string input = to_string(c.inputs.back());
        EXPECT_EQ(message, "Cannot place bar input " + std::to_string(c.inputs.size()) + " '" +
                               input + "' of component 2: " + c.expected + noRoom);
    }
}

TEST(CReinfGenTest, TheComponentsNameIsInTheMessage)
{
    CSecComp component = Rectangle();
    component.SetName(L"Web");
    component.SetCover(CCover(0.3));
    EXPECT_EQ(PlacementRefusal(L"PERIM 4H16", component),
              "Cannot place bar input 1 'PERIM 4H16' of component 1 'Web': the cover (0.3 m) "
              "and half the bar (0.008 m) put the bar line 0.308 m inside the outline, which "
              "leaves no room inside it");
}

TEST(CReinfGenTest, BarsSoFarOutThatTheirIntegralsOverflowAreRefused)
{
    // A 16 mm bar has 2.01e-4 m²: its second moment A·y² passes the largest double (1.8e308)
    // once |y| exceeds about 9.5e155 m. Outlines obey the same rule.
    struct Case
    {
        const char* name;
        const wchar_t* text;
        const char* expected; // empty: placed
    };
    const Case cases[] = {
        {"a point at 1e300 m", L"POINT (m) 1e300,1e300 H16",
         "a bar at (1e+300 m, 1e+300 m) lies so far out that its area integrals overflow"},
        {"a point at 1e300 mm", L"POINT 1e300,-1e300 H16",
         "a bar at (1e+297 m, -1e+297 m) lies so far out that its area integrals overflow"},
        {"a line that reaches there", L"LINE (m) 1,1 -1e300,-1e300 2H16",
         "a bar at (-1e+300 m, -1e+300 m) lies so far out that its area integrals overflow"},
        // cos 45° × 1e200 = 7.07107e199.
        {"an arc of that radius", L"ARC (m) 0,0 1e200 45 90 2H16",
         "a bar at (7.07107e+199 m, 7.07107e+199 m) lies so far out that its area integrals "
         "overflow"},
        {"a point where the moments still fit", L"POINT (m) 1e150,0 H16", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSecComp component = Rectangle();
        const std::string message = PlacementRefusal(c.text, component);
        if (std::string(c.expected).empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_EQ(message, "Cannot place bar input 1 '" + to_string(c.text) +
                                   "' of component 1: " + c.expected);
    }
}

TEST(CReinfGenTest, AnErrorLeavesTheComponentsLinkAsItWas)
{
    // The second input cannot be placed: the link the first one built is not kept either.
    RawComponent component;
    component.SetRawPolygons({RawRectangle(0.5, 0.5)});
    component.SetCover(CCover(0.04));
    Rebar::CReinfGen generator(0);
    generator.setBarInput(
        {HelperInput(L"LINK H10"), HelperInput(L"LINE (m) -1e308,0 1e308,0 3H16")});
    generator.SetRootComponent(component);
    EXPECT_THROW(generator.getBars(component), std::runtime_error);
    EXPECT_EQ(component.GetLink().NumLinkZone(), 0);
}

TEST(CLinkTest, LoopPathOfTheReferenceExample)
{
    CLinkLoop loop;
    loop.AddSegment({0.0, 0.0}, 0.0);
    loop.AddSegment({100.0, 0.0}, 50.0);
    EXPECT_EQ(LoopPath(loop), "M 0.000000 0.000000 L 100.000000 0.000000 A 50.000000 50.000000 "
                              "0 0 1 0.000000 0.000000");
    CLinkLoop single;
    single.AddSegment({1.0, 2.0}, 0.0);
    EXPECT_EQ(LoopPath(single), "");
}

TEST(HelperTest, RebarGradesAndBarSizes)
{
    Util::CRebarHelper helper;
    helper.AddRebarGrade(4, L"Grade 500", L"H", 0x1000, 200e9, 500e6, 0.05, 7850, 1.2e-5);
    Util::RebarGradeInfo code;
    code.index = 0;
    code.name = L"B500B";
    code.tag = L"B";
    helper.SetRebarGrades({code});
    EXPECT_EQ(helper.NumRebarGrade(true), 1);
    EXPECT_EQ(helper.NumRebarGrade(false), 2);
    EXPECT_EQ(helper.RebarGradeTag(0, true), L"B"); // code grades come first
    EXPECT_EQ(helper.FindGrade(L"H"), 4);
    EXPECT_EQ(helper.FindGrade(L"B500B"), 0);
    EXPECT_EQ(helper.FindGrade(L"B"), 0);
    // Exactly: another case is another text, which may be another grade's.
    EXPECT_EQ(helper.FindGrade(L"h"), -1);
    EXPECT_EQ(helper.FindGrade(L"b500b"), -1);
    EXPECT_EQ(helper.FindGrade(L"B500B "), -1);
    EXPECT_EQ(helper.FindGrade(L"X"), -1);
    // For a message: the text a grade has in another case.
    EXPECT_EQ(helper.TextInAnyCase(L"h"), L"H");
    EXPECT_EQ(helper.TextInAnyCase(L"b500B"), L"B500B");
    EXPECT_EQ(helper.TextInAnyCase(L"X"), L"");
    EXPECT_EQ(helper.GradeText(4), L"H");
    helper.SetRebarGrade(0, 7, L"B500B*", L"BB", 0x1000, 0, 0, 0, 0, 0);
    EXPECT_EQ(helper.GradeText(7), L"\"BB\"");
    EXPECT_THROW(helper.Grade(5, false), std::out_of_range);

    const Util::CBarHelper bars;
    EXPECT_NEAR(bars.FindBarSize(L"16"), 0.016, 1e-15);
    EXPECT_NEAR(bars.FindBarSize(L"#5"), 0.015875, 1e-15);
    EXPECT_TRUE(std::isnan(bars.FindBarSize(L"#2")));
}

TEST(HelperTest, HelpersTakeTheDesignCodesLists)
{
    const std::unique_ptr<Design::CConcCodeData> code(Design::ConcCodePtr(CODE_EC2_04));
    ASSERT_NE(code, nullptr);
    std::vector<Design::CMatRebar> grades;
    code->RebarGrades(grades);
    ASSERT_FALSE(grades.empty());
    Util::CRebarHelper rebar;
    rebar.SetRebarGrades(*code, true, true);
    EXPECT_EQ(rebar.NumRebarGrade(true), static_cast<int>(grades.size()));
    // A description naming the first code grade by its name resolves to its index 0.
    const CBarInput input(L"POINT 0,0 \"" + grades[0].Name() + L"\"16", rebar, Util::CBarHelper(),
                          0.0);
    ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
    EXPECT_EQ(input.Layers()[0].grade, 0);

    Util::CBarHelper bars;
    bars.SetBarSizes(*code);
    const auto sizes = code->BarSizes();
    ASSERT_EQ(bars.NumBarSize(),
              sizes.empty() ? Util::CBarHelper().NumBarSize() : static_cast<int>(sizes.size()));
    for (const auto& [name, diameter] : sizes)
        EXPECT_EQ(bars.FindBarSize(name), diameter);
}

TEST(CReinfGenTest, ArrangementsOfOlderFilesPlaceTheirBars)
{
    // Rectangle 250 × 500, cover 40, no link, 16 mm bars: the bar line lies 40 + 8 mm inside.
    const double y = 0.125 - 0.048;
    const double z = 0.25 - 0.048;
    // Circle of 1000, cover 40, 20 mm bars: the bar circle has radius 500 - 40 - 10.
    const double r = 0.45;
    struct Case
    {
        const wchar_t* text;
        int definition;
        const char* shape;
        std::vector<Vec2<double>> expected;
    };
    const Case cases[] = {
        // Every corner of the bar line, whatever the count.
        {L"CORNER (mm) 0,0 H16",
         REBAR_CORNER,
         "STD R 500 250",
         {{-y, -z}, {y, -z}, {y, z}, {-y, z}}},
        // The bottom row, evenly from left to right.
        {L"BEAM 0,0 3H16", REBAR_BEAM, "STD R 500 250", {{-y, -z}, {0.0, -z}, {y, -z}}},
        // The bottom row at a pitch of 70 from the left: -77, -7, 63 (133 lies beyond 77).
        {L"SLAB 0,0 H16-70",
         REBAR_SLAB,
         "STD R 500 250",
         {{-y, -z}, {-y + 0.07, -z}, {-y + 0.14, -z}}},
        // As PERIM: the corners, then the sides in proportion to their lengths.
        {L"RECT_COL 0,0 8H16",
         REBAR_RECT_COL,
         "STD R 500 250",
         {{-y, -z}, {0.0, -z}, {y, -z}, {y, 0.0}, {y, z}, {0.0, z}, {-y, z}, {-y, 0.0}}},
        // Equal angles on the bar circle from +y.
        {L"CIRC_COL 0,0 0,0 0,0 4H20",
         REBAR_CIRC_COL,
         "STD C 1000",
         {{r, 0.0}, {0.0, r}, {-r, 0.0}, {0.0, -r}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(to_string(std::wstring(c.text)));
        const CBarInput input = HelperInput(c.text);
        ASSERT_TRUE(input.IsDescriptionValid()) << input.ErrorMessage();
        EXPECT_EQ(input.RebarDefinition(), c.definition);
        // The keyword names the definition back, as the legacy reader writes it.
        const std::string keyword = to_string(RebarDefnString(c.definition));
        EXPECT_EQ(to_string(std::wstring(c.text)).rfind(keyword + " ", 0), 0u) << keyword;
        CSecComp component = Rectangle(c.shape);
        ExpectPoints(Place({c.text}, component), c.expected);
    }
    // The points the older files wrote are required: CIRC_COL carries three.
    EXPECT_FALSE(HelperInput(L"CIRC_COL 0,0 0,0 4H20").IsDescriptionValid());
    EXPECT_FALSE(HelperInput(L"CORNER H16").IsDescriptionValid());
}

} // namespace CBarInputTestLocal
