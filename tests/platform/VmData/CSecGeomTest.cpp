#include "VmData/CSecGeom.h"
#include "VmData/CSection.h"
#include "VmData/SectionCalc.h"
#include "VmDataTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace CSecGeomTestLocal
{
using namespace Kavro;
using namespace Kavro::Data;

namespace
{
using Kavro::VmDataTest::kExact;

// Relative tolerance for values compared across the 72-sided circle or a numerical quadrature.
constexpr double kQuadrature = 1e-9;

CSecGeom Geometry(const std::string& description, bool centre = true)
{
    CSecGeom geometry;
    geometry.SetFromDesc(description, centre, 0.0);
    return geometry;
}

/// Second moment of a b × h rectangle about its own centroidal axis parallel to b.
double RectI(double b, double h)
{
    return b * h * h * h / 12.0;
}

} // namespace

TEST(CSecGeomTest, RectangleDepthAlongZWidthAlongY)
{
    // "STD R 500 250": 0.5 m deep (z), 0.25 m wide (y), centred on the origin.
    const CSecGeom geometry = Geometry("STD R 500 250");
    const GeomProperties p = geometry.Properties();
    EXPECT_NEAR(p.area, 0.125, kExact);
    EXPECT_NEAR(p.centroid.x, 0.0, kExact);
    EXPECT_NEAR(p.centroid.y, 0.0, kExact);
    EXPECT_NEAR(p.iyy, RectI(0.25, 0.5), kExact);
    EXPECT_NEAR(p.izz, RectI(0.5, 0.25), kExact);
    EXPECT_NEAR(p.iyz, 0.0, kExact);
    EXPECT_NEAR(p.perimeter, 1.5, kExact);
    const auto box = geometry.EnclosingBox(0.0, SECREF_SECTION);
    EXPECT_NEAR(box.first.x, -0.25, kExact);   // zMin
    EXPECT_NEAR(box.first.y, 0.25, kExact);    // zMax
    EXPECT_NEAR(box.second.x, -0.125, kExact); // yMin
    EXPECT_NEAR(box.second.y, 0.125, kExact);  // yMax
    EXPECT_FALSE(geometry.IsClockwise(0));
}

TEST(CSecGeomTest, ProfileUnits)
{
    for (const auto& [text, area] : {std::pair<std::string, double>{"STD R 500 250", 0.125},
                                     {"STD R 50 25 (cm)", 0.125},
                                     {"STD (m) R 0.5 0.25", 0.125},
                                     {"std r 500 250 (MM)", 0.125},
                                     {"Rect 50 25 (cm) ", 0.125}})
    {
        SCOPED_TRACE(text);
        EXPECT_NEAR(Geometry(text).Properties().area, area, kExact);
    }
}

TEST(CSecGeomTest, CircleMatchesItsPolygonAndTheClosedForm)
{
    const double r = 0.9;
    const int n = CSecGeom::kCircleSegments;
    const GeomProperties p = Geometry("STD C 1800").Properties();
    // A regular n-gon of circumradius r: A = n r² sin(2π/n) / 2,
    // I = n r⁴ sin(2π/n) (2 + cos(2π/n)) / 24 about any centroidal axis.
    const double angle = 2.0 * std::numbers::pi / n;
    EXPECT_NEAR(p.area, n * r * r * std::sin(angle) / 2.0, kExact);
    const double polygonI = n * std::pow(r, 4) * std::sin(angle) * (2.0 + std::cos(angle)) / 24.0;
    EXPECT_NEAR(p.iyy, polygonI, kExact);
    EXPECT_NEAR(p.izz, polygonI, kExact);
    EXPECT_NEAR(p.iyz, 0.0, kExact);
    // The 72-gon falls short of π r⁴ / 4 by about (4/3)(π/n)² ≈ 0.25 %.
    const double circleI = std::numbers::pi * std::pow(r, 4) / 4.0;
    EXPECT_NEAR(p.iyy / circleI, 1.0 - 4.0 / 3.0 * std::pow(std::numbers::pi / n, 2), 1e-5);
    EXPECT_LT(p.iyy, circleI);
}

TEST(CSecGeomTest, TSectionAgainstHandValues)
{
    // "STD T 600 400 100 200": flange 400 × 100 on top, web 200 × 500; millimetres.
    // Parts about the bottom-of-box origin shifted to the box centre (z from -300 to 300):
    // flange A 40000 at z 250, web A 100000 at z -50 -> A 140000, cz = 5e6 / 140000.
    const double aFlange = 40000e-6;
    const double aWeb = 100000e-6;
    const double cz = (aFlange * 0.25 + aWeb * -0.05) / (aFlange + aWeb);
    const double iyy = RectI(0.4, 0.1) + aFlange * std::pow(0.25 - cz, 2) + RectI(0.2, 0.5) +
                       aWeb * std::pow(-0.05 - cz, 2);
    const double izz = RectI(0.1, 0.4) + RectI(0.5, 0.2);
    const CSecGeom geometry = Geometry("STD T 600 400 100 200");
    const GeomProperties p = geometry.Properties();
    EXPECT_NEAR(p.area, 0.14, kExact);
    EXPECT_NEAR(p.iyy, iyy, kExact);
    EXPECT_NEAR(p.izz, izz, kExact);
    // Centred on its centroid; the user's origin (the box centre) lies at -cz.
    EXPECT_NEAR(p.centroid.y, 0.0, kExact);
    EXPECT_NEAR(geometry.UserOrigin().y, -cz, kExact);
    EXPECT_NEAR(geometry.Centroid().y, cz, kExact);
    // Equal-area axis 150 mm below the flange: Zp = 40000·200 + 30000·75 + 70000·175 mm³.
    EXPECT_NEAR(SectionCalc::PlasticModulus(geometry.Polygons(), true), 22.5e6 * 1e-9, 1e-12);
    EXPECT_NEAR(SectionCalc::EqualAreaAxis(geometry.Polygons(), true), 0.05 - cz, 1e-12);
}

TEST(CSecGeomTest, LSectionAgainstHandValues)
{
    // The L of the reference sections: an 800 × 300 top part centred at (0, 150) and a
    // 400 × 300 leg centred at (-200, -150); millimetres.
    const std::string text =
        "GEO P M(0.|0.) L(400.|0.) L(400.|300.) L(-400.|300.) L(-400.|-300.) L(0.|-300.)";
    const double a1 = 0.24;
    const double a2 = 0.12;
    const double cy = (a1 * 0.0 + a2 * -0.2) / (a1 + a2);
    const double cz = (a1 * 0.15 + a2 * -0.15) / (a1 + a2);
    const double iyy = RectI(0.8, 0.3) + a1 * std::pow(0.15 - cz, 2) + RectI(0.4, 0.3) +
                       a2 * std::pow(-0.15 - cz, 2);
    const double izz = RectI(0.3, 0.8) + a1 * std::pow(0.0 - cy, 2) + RectI(0.3, 0.4) +
                       a2 * std::pow(-0.2 - cy, 2);
    const double iyz = a1 * (0.0 - cy) * (0.15 - cz) + a2 * (-0.2 - cy) * (-0.15 - cz);
    const CSecGeom geometry = Geometry(text, false);
    const GeomProperties p = geometry.Properties();
    EXPECT_NEAR(p.area, 0.36, kExact);
    EXPECT_NEAR(p.centroid.x, cy, kExact);
    EXPECT_NEAR(p.centroid.y, cz, kExact);
    EXPECT_NEAR(p.iyy, iyy, kExact);
    EXPECT_NEAR(p.izz, izz, kExact);
    EXPECT_NEAR(p.iyz, iyz, kExact);
    // Principal values from the Mohr circle of the hand values.
    const double radius = std::hypot((iyy - izz) / 2.0, iyz);
    EXPECT_NEAR(p.iuu, (iyy + izz) / 2.0 + radius, kExact);
    EXPECT_NEAR(p.ivv, (iyy + izz) / 2.0 - radius, kExact);
    // Rotating the section by -angle makes the product moment vanish.
    CSecGeom rotated = geometry;
    rotated.RotateBy(-p.angle);
    const GeomProperties q = rotated.Properties();
    EXPECT_NEAR(q.iyz, 0.0, kExact);
    EXPECT_NEAR(q.iyy, p.iuu, kExact);
}

TEST(CSecGeomTest, HoleSubtracts)
{
    const CSecGeom geometry =
        Geometry("GEO P M(0|0) L(100|0) L(100|100) L(0|100) M(25|25) L(75|25) L(75|75) L(25|75)");
    ASSERT_EQ(geometry.NumPolygon(), 2);
    EXPECT_FALSE(geometry.IsClockwise(0));
    EXPECT_TRUE(geometry.IsClockwise(1)); // given counter-clockwise, stored clockwise
    EXPECT_TRUE(geometry.Polygon(1).IsVoid());
    const GeomProperties p = geometry.Properties();
    EXPECT_NEAR(p.area, 0.01 - 0.0025, kExact);
    EXPECT_NEAR(p.iyy, RectI(0.1, 0.1) - RectI(0.05, 0.05), kExact);
    EXPECT_NEAR(p.perimeter, 0.4 + 0.2, kExact);

    // The plus shape of the reference sections: 400 × 800 + 2 × 200 × 400 less a 200 × 200 hole.
    const CSecGeom plus = Geometry(
        "GEO P M(-200.|400.) L(200.|400.) L(200.|200.) L(400.|200.) L(400.|-200.) L(200.|-200.) "
        "L(200.|-400.) L(-200.|-400.) L(-200.|-200.) L(-400.|-200.) L(-400.|200.) L(-200.|200.) "
        "M(100.|100.) L(-100.|100.) L(-100.|-100.) L(100.|-100.)");
    EXPECT_NEAR(plus.Properties().area, 0.32 + 0.16 - 0.04, kExact);
}

TEST(CSecGeomTest, VertexOrderAndStartDoNotMatter)
{
    const std::string forms[] = {
        "GEO P M(0|0) L(400|0) L(400|300) L(-400|300) L(-400|-300) L(0|-300)",
        "GEO P M(0|-300) L(-400|-300) L(-400|300) L(400|300) L(400|0) L(0|0)", // clockwise
        "GEO P M(400|300) L(-400|300) L(-400|-300) L(0|-300) L(0|0) L(400|0)", // other start
        "GEO P M(0|0) L(400|0) L(400|300) L(-400|300) L(-400|-300) L(0|-300) L(0|0)"}; // closed
    const GeomProperties reference = Geometry(forms[0], false).Properties();
    for (const auto& text : forms)
    {
        SCOPED_TRACE(text);
        const CSecGeom geometry = Geometry(text, false);
        EXPECT_FALSE(geometry.IsClockwise(0));
        const GeomProperties p = geometry.Properties();
        EXPECT_NEAR(p.area, reference.area, kExact);
        EXPECT_NEAR(p.centroid.x, reference.centroid.x, kExact);
        EXPECT_NEAR(p.centroid.y, reference.centroid.y, kExact);
        EXPECT_NEAR(p.iyy, reference.iyy, kExact);
        EXPECT_NEAR(p.izz, reference.izz, kExact);
        EXPECT_NEAR(p.iyz, reference.iyz, kExact);
    }
}

TEST(CSecGeomTest, TransformGroupMovesAndTurnsButKeepsCentroidalValues)
{
    const std::string base = "GEO P M(0|0) L(400|0) L(400|300) L(-400|300) L(-400|-300) L(0|-300)";
    const GeomProperties reference = Geometry(base, false).Properties();

    // Translation: the centroid moves by T (profile unit), the centroidal values stay.
    const GeomProperties moved = Geometry(base + " [T(1000|-500)]", false).Properties();
    EXPECT_NEAR(moved.centroid.x, reference.centroid.x + 1.0, kExact);
    EXPECT_NEAR(moved.centroid.y, reference.centroid.y - 0.5, kExact);
    EXPECT_NEAR(moved.iyy, reference.iyy, 1e-10);
    EXPECT_NEAR(moved.iyz, reference.iyz, 1e-10);

    // Rotation by 90° counter-clockwise: (y, z) -> (-z, y), so Iyy and Izz swap, Iyz changes sign.
    const GeomProperties turned = Geometry(base + " [ R(90) ]", false).Properties();
    EXPECT_NEAR(turned.centroid.x, -reference.centroid.y, kExact);
    EXPECT_NEAR(turned.centroid.y, reference.centroid.x, kExact);
    EXPECT_NEAR(turned.iyy, reference.izz, kExact);
    EXPECT_NEAR(turned.izz, reference.iyy, kExact);
    EXPECT_NEAR(turned.iyz, -reference.iyz, kExact);
    // Any rotation keeps the principal values.
    const GeomProperties oblique = Geometry(base + " [R(33.3)]", false).Properties();
    EXPECT_NEAR(oblique.iuu, reference.iuu, kExact);
    EXPECT_NEAR(oblique.ivv, reference.ivv, kExact);

    // Reflections: H mirrors z, V mirrors y; the outline stays counter-clockwise.
    const CSecGeom mirrored = Geometry(base + " [hv]", false);
    EXPECT_FALSE(mirrored.IsClockwise(0));
    EXPECT_NEAR(mirrored.Properties().centroid.x, -reference.centroid.x, kExact);
    EXPECT_NEAR(mirrored.Properties().centroid.y, -reference.centroid.y, kExact);
    EXPECT_NEAR(Geometry(base + " [H]", false).Properties().iyz, -reference.iyz, kExact);

    // Groups act one after the other: turn by 90 degrees, then move by (1000, 0) mm; the
    // normalised form a migration writes reads the same.
    for (const std::string& text :
         {base + " [R(90)] [T(1000|0)]", base + "  [ R(90.000000) T(1000.000000|0.000000) ] "})
    {
        SCOPED_TRACE(text);
        const GeomProperties both = Geometry(text, false).Properties();
        EXPECT_NEAR(both.centroid.x, -reference.centroid.y + 1.0, kExact);
        EXPECT_NEAR(both.centroid.y, reference.centroid.x, kExact);
    }
    // Moving first, then turning, turns the move as well.
    const GeomProperties moveThenTurn = Geometry(base + "[T(1000|0)][R(90)]", false).Properties();
    EXPECT_NEAR(moveThenTurn.centroid.x, -reference.centroid.y, kExact);
    EXPECT_NEAR(moveThenTurn.centroid.y, reference.centroid.x + 1.0, kExact);
}

TEST(CSecGeomTest, CentringKeepsTheUserOrigin)
{
    const CSecGeom geometry = Geometry("STD R 500 250 [T(100|50)]", true);
    EXPECT_NEAR(geometry.SectionCentroid().x, 0.0, kExact);
    EXPECT_NEAR(geometry.SectionCentroid().y, 0.0, kExact);
    // The user's (0, 0) is 0.1 m left of and 0.05 m below the rectangle's centre.
    EXPECT_NEAR(geometry.UserOrigin().x, -0.1, kExact);
    EXPECT_NEAR(geometry.UserOrigin().y, -0.05, kExact);
    EXPECT_NEAR(geometry.Centroid().x, 0.1, kExact);
    const auto box = geometry.EnclosingBox(0.0, SECREF_USER);
    EXPECT_NEAR(box.second.x, 0.1 - 0.125, kExact);
    EXPECT_NEAR(box.first.y, 0.05 + 0.25, kExact);
}

TEST(CSecGeomTest, PlasticElasticShearAndTorsionOfARectangle)
{
    const double b = 0.25;
    const double h = 0.5;
    const auto polygons = Geometry("STD R 500 250 [R(30) T(77|-12)]").Polygons();
    const auto upright = Geometry("STD R 500 250").Polygons();
    EXPECT_NEAR(SectionCalc::PlasticModulus(upright, true), b * h * h / 4.0, 1e-14);
    EXPECT_NEAR(SectionCalc::PlasticModulus(upright, false), h * b * b / 4.0, 1e-14);
    EXPECT_NEAR(SectionCalc::ElasticModulus(upright, true, false), b * h * h / 6.0, 1e-14);
    EXPECT_NEAR(SectionCalc::ElasticModulus(upright, false, false), h * b * b / 6.0, 1e-14);
    // About the principal axes a turned rectangle has its upright values.
    EXPECT_NEAR(SectionCalc::ElasticModulus(polygons, true, true), b * h * h / 6.0, 1e-12);
    EXPECT_NEAR(SectionCalc::RadiusOfGyration(upright, true, false), h / std::sqrt(12.0), 1e-14);
    // Shear area of a rectangle from the parabolic shear flow: 5/6 A.
    EXPECT_NEAR(SectionCalc::ShearFactor(upright, true), 5.0 / 6.0, kQuadrature);
    EXPECT_NEAR(SectionCalc::ShearFactor(upright, false), 5.0 / 6.0, kQuadrature);
    // Saint-Venant torsion of a 2:1 rectangle: beta = 0.2287 (tables), J = beta h b³.
    EXPECT_NEAR(SectionCalc::TorsionConstant(upright) / (h * b * b * b), 0.2287, 1e-4);
    EXPECT_NEAR(SectionCalc::TorsionConstant(polygons) / (h * b * b * b), 0.2287, 1e-4);
}

TEST(CSecGeomTest, TorsionOfSolidOutlinesByTheStressFunction)
{
    // Ellipse with semi-axes a, b: J = π a³ b³ / (a² + b²). The 72-gon's J falls short of the
    // ellipse's by about twice its area shortfall, 2 (2/3)(π/n)² ≈ 0.25 %.
    const double a = 0.5;
    const double b = 0.25;
    const double exact = std::numbers::pi * std::pow(a * b, 3) / (a * a + b * b);
    const double j = SectionCalc::TorsionConstant(Geometry("STD E 500 1000").Polygons());
    EXPECT_NEAR(j / exact, 1.0 - 4.0 / 3.0 * std::pow(std::numbers::pi / 72.0, 2), 5e-4);
    // Turning a shape with re-entrant corners changes the grid, not the answer.
    const double upright =
        SectionCalc::TorsionConstant(Geometry("STD T 600 400 100 200").Polygons());
    const double turned =
        SectionCalc::TorsionConstant(Geometry("STD T 600 400 100 200 [R(30)]").Polygons());
    EXPECT_NEAR(turned / upright, 1.0, 5e-3);
    // Roark's formula for a T (flange a × b = 400 × 100, web c × d = 500 × 200, mm):
    // K1 = a b³ [1/3 - 0.21 (b/a)(1 - b⁴/(12 a⁴))], K2 = c d³ [1/3 - 0.105 (d/c)(1 - d⁴/(192 c⁴))],
    // junction α D⁴ with α = 0.15 b/d, D = (b² + d²/4) / b; quoted to a few per cent.
    const double k1 =
        0.4 * std::pow(0.1, 3) * (1.0 / 3 - 0.21 * 0.25 * (1 - std::pow(0.25, 4) / 12));
    const double k2 =
        0.5 * std::pow(0.2, 3) * (1.0 / 3 - 0.105 * 0.4 * (1 - std::pow(0.4, 4) / 192));
    const double junction = 0.15 * 0.5 * std::pow((0.01 + 0.01) / 0.1, 4);
    EXPECT_NEAR(upright / (k1 + k2 + junction), 1.0, 0.03);
}

TEST(CSecGeomTest, TorsionOfCircleAndTube)
{
    // Saint-Venant's formula is exact for a circle: J = Ip of the polygon.
    const GeomProperties solid = Geometry("STD C 1000").Properties();
    EXPECT_NEAR(SectionCalc::TorsionConstant(Geometry("STD C 1000").Polygons()) /
                    (solid.iyy + solid.izz),
                1.0, 1e-4);
    // A tube: Ip of the tube (the smaller of Ip and Bredt's value).
    const GeomProperties tube = Geometry("STD CHS 500 20").Properties();
    EXPECT_NEAR(SectionCalc::TorsionConstant(Geometry("STD CHS 500 20").Polygons()) /
                    (tube.iyy + tube.izz),
                1.0, 1e-12);
    const double r = 0.25;
    const double ri = 0.23;
    EXPECT_NEAR(tube.iyy + tube.izz, std::numbers::pi * (std::pow(r, 4) - std::pow(ri, 4)) / 2.0,
                (std::pow(r, 4) - std::pow(ri, 4)) * 0.01);
}

TEST(CSecGeomTest, StandardShapesHaveTheirAreas)
{
    struct Case
    {
        const char* text;
        double area; // m², by hand
    };
    const double pi = std::numbers::pi;
    const int n = CSecGeom::kCircleSegments;
    const double polygonFactor = n * std::sin(2.0 * pi / n) / (2.0 * pi); // n-gon / circle
    const Case cases[] = {
        {"STD RHS 400 200 20", 0.4 * 0.2 - 0.36 * 0.16},
        {"STD I 500 300 20 10", 2 * 0.3 * 0.02 + 0.46 * 0.01},
        {"STD L 200 100 10 20", 0.1 * 0.01 + 0.19 * 0.02},
        {"STD E 400 200", pi * 0.2 * 0.1 * polygonFactor},
        {"STD CHS 400 50", pi * (0.04 - 0.0225) * polygonFactor},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const CSecGeom geometry = Geometry(c.text);
        EXPECT_TRUE(geometry.hasValidPolygons());
        EXPECT_NEAR(geometry.Properties().area, c.area, 1e-12);
    }
    // Oval and rounded rectangle: inscribed arcs fall short of the exact round parts.
    EXPECT_NEAR(Geometry("STD OVAL 200 500").Properties().area,
                0.3 * 0.2 + pi * 0.01 * polygonFactor, 1e-12);
    EXPECT_NEAR(Geometry("STD RC 400 300 50").Properties().area,
                0.4 * 0.3 - 0.01 + pi * 0.0025 * polygonFactor, 1e-12);
}

TEST(CSecGeomTest, RejectedDescriptionsNameTheToken)
{
    struct Case
    {
        const char* text;
        const char* expected; // part of the message
    };
    const Case cases[] = {
        {"", "empty description ''"},
        {"XYZ R 10 10", "expected STD, GEO or RECT, found 'XYZ'"},
        {"STD Q 10", "unknown standard shape 'Q'"},
        {"STD", "missing shape after 'STD'"},
        {"STD R 10", "missing dimension after '10'"},
        {"STD R 10 20 30", "unexpected token '30'"},
        {"STD R 10 abc", "not a number 'abc'"},
        {"STD R 10 nan", "not a number 'nan'"},
        {"STD R -10 20", "dimension must be positive '-10'"},
        {"STD C 100 (yd)", "unknown unit '(yd)'"},
        {"STD C 100 (mm) (cm)", "second unit '(cm)'"},
        {"STD CHS 100 60", "wall thickness must be less than the radius '60'"},
        {"GEO Q M(0|0)", "expected P after 'GEO'"},
        {"GEO P", "no points after 'P'"},
        {"GEO P L(0|0) L(1|0) L(1|1)", "a loop must start with M(y|z) 'L(0|0)'"},
        {"GEO P M(0|0) L(1,0) L(1|1)", "malformed point 'L(1,0)'"},
        {"GEO P M(0|0) X(1|0) L(1|1)", "expected M(y|z) or L(y|z) 'X(1|0)'"},
        {"GEO P M(0|0) L(1|0)", "a loop needs at least three points 'M(0|0)'"},
        {"GEO P M(0|0) L(1|1) L(1|0) L(0|1)", "outline crosses itself 'M(0|0)'"},
        {"GEO P M(0|0) L(10|0) L(10|10) L(0|10) M(20|20) L(30|20) L(30|30)",
         "hole is not inside its outline 'M(20|20)'"},
        {"STD R 10 20 [R(45)", "unclosed transform group '[R(45)'"},
        {"STD R 10 20 [R(45)] x", "unexpected text after the transform group 'x'"},
        {"STD R 10 20 ]", "unexpected ']'"},
        {"STD R 10 20 [R(4) [T(1|2)]", "unclosed transform group '[R(4) [T(1|2)]'"},
        {"STD R 10 20 [X(1)]", "unknown transform 'X(1)'"},
        {"STD R 10 20 [T(1)]", "malformed translation 'T(1)'"},
        {"STD R 10 20 [R(abc)]", "malformed rotation 'R(abc)'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CSecGeom geometry = Geometry("STD R 500 250");
        std::string message;
        try
        {
            geometry.SetFromDesc(std::string(c.text), true, 0.0);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& error)
        {
            message = error.what();
        }
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(message.rfind("Invalid geometry description '" + std::string(c.text) + "'", 0),
                  0u)
            << message;
        // A rejected description leaves the geometry as it was.
        EXPECT_EQ(geometry.UserDesc(), "STD R 500 250");
        EXPECT_NEAR(geometry.Properties().area, 0.125, kExact);
        EXPECT_FALSE(CSecGeom::IsDescriptionValid(c.text));
    }
}

TEST(CSecGeomTest, DescriptionWithUnitAppended)
{
    EXPECT_EQ(Geometry("STD R 500 250 [R(90)]").DescriptionWithUnitAppended(L"(cm)", false),
              "STD R 500 250 (cm) [R(90)]");
    EXPECT_EQ(Geometry("STD R 500 250").DescriptionWithUnitAppended(L"mm", false),
              "STD R 500 250 (mm)");
    EXPECT_EQ(Geometry("STD R 50 25 (cm)").DescriptionWithUnitAppended(L"mm", false),
              "STD R 50 25 (cm)");
}

// A profile without a unit is in millimetres; a unit of its own anywhere among its tokens
// counts, a translation's numbers do not.
TEST(CSecGeomTest, ProfileUnitFactor)
{
    const std::pair<const char*, double> cases[] = {
        {"STD R 500 250", 0.001},
        {"STD%R%500%250 [T(10|0)]", 0.001},
        {"GEO P M(0|0) L(10|0) L(10|10)", 0.001},
        {"STD R 50 25 (cm) [R(90)]", 0.01},
        {"STD R(m) 0.5 0.25", 1.0},
        {"GEO P (in) M(0|0) L(10|0) L(10|10)", 0.0254},
        {"STD%C%(FT)%2", 0.3048},
        {"STD R 500 250 (yd)", 0.0},
    };
    for (const auto& [text, factor] : cases)
        EXPECT_EQ(CSecGeom::ProfileUnitFactor(text), factor) << text;
    // The default is the unit the reader takes: 500 x 250 without a unit is 0.125 m².
    EXPECT_NEAR(Geometry("STD R 500 250").Properties().area, 0.125, kExact);
    EXPECT_EQ(std::wstring(CSecGeom::kProfileDefaultUnit), L"mm");
}

// Standard profiles come back in the "%" form older files hold and the bar-group rules test
// ("STD%C" is a circular column); the stored text stays the user's.
TEST(CSecGeomTest, StandardProfilesDescribeThemselvesCanonically)
{
    struct Case
    {
        const char* given;
        const char* full;
        const char* profile;
    };
    const Case cases[] = {
        {"STD C 600", "STD%C%600", "STD%C%600"},
        {"std c(mm) 600", "STD%C%(mm)%600", "STD%C%(mm)%600"},
        {"STD%C%600", "STD%C%600", "STD%C%600"},
        {"RECT 500 250", "STD%R%500%250", "STD%R%500%250"},
        {"STD R 500 250 [T(100|0)]", "STD%R%500%250[T(100|0)]", "STD%R%500%250"},
        {"GEO P M(0|0) L(100|0) L(100|100)", "GEO P M(0|0) L(100|0) L(100|100)",
         "GEO P M(0|0) L(100|0) L(100|100)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        const CSecGeom geometry = Geometry(c.given);
        EXPECT_EQ(geometry.Description(true), c.full);
        EXPECT_EQ(geometry.Description(false), c.profile);
        EXPECT_EQ(geometry.UserDesc(), c.given);
        // The canonical text makes the same section.
        const CSecGeom again = Geometry(geometry.Description(true));
        EXPECT_NEAR(again.Properties().area, geometry.Properties().area, kExact);
        EXPECT_NEAR(again.UserOrigin().x, geometry.UserOrigin().x, kExact);
        EXPECT_NEAR(again.UserOrigin().y, geometry.UserOrigin().y, kExact);
    }
}

TEST(CPolygonTest, PointInsideAndEdgeIntersection)
{
    const CPolygon square({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, POLY_SOLID, 1e-6);
    EXPECT_TRUE(square.PointInside({0.5, 0.5}, false));
    EXPECT_FALSE(square.PointInside({1.5, 0.5}, true));
    EXPECT_TRUE(square.PointInside({1.0, 0.5}, true));
    EXPECT_FALSE(square.PointInside({1.0, 0.5}, false));
    EXPECT_FALSE(square.PointInside({}, true));

    double t = 0;
    double u = 0;
    ASSERT_TRUE(CEdge({0, 0}, {2, 0}).Intersect(CEdge({1, -1}, {1, 3}), t, u));
    EXPECT_NEAR(t, 0.5, kExact);
    EXPECT_NEAR(u, 0.25, kExact);
    EXPECT_FALSE(CEdge({0, 0}, {1, 0}).Intersect(CEdge({0, 1}, {1, 1}), t, u));

    // Offsetting a square inwards by 0.1 leaves a 0.8 square.
    EXPECT_NEAR(square.Offset(0.1).Area(), 0.64, kExact);
}

TEST(CSecGeomTest, SetPolygonsKeepsOrientationAndMarksClockwiseAsHoles)
{
    // An integrator replacing the polygons with refined copies of its own must keep the
    // holes subtracting, whatever type the copies carry.
    CSecGeom geometry;
    geometry.SetPolygons(
        {CPolygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, POLY_SOLID),
         CPolygon({{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}}, POLY_SOLID)},
        0.0, 1.0);
    EXPECT_TRUE(geometry.Polygon(1).IsVoid());
    EXPECT_NEAR(geometry.Properties().area, 0.75, kExact);
}

TEST(CSecGeomTest, ShearFactorOfAFineOutlineStaysCheapAndRight)
{
    // 3000 points, as an imported drawing may give: more levels than the quadrature takes.
    std::vector<Vec2<double>> points;
    for (int i = 0; i < 3000; ++i)
    {
        const double angle = 2.0 * std::numbers::pi * i / 3000;
        points.push_back({0.5 * std::cos(angle), 0.5 * std::sin(angle)});
    }
    const std::vector<CPolygon> circle{CPolygon(points, POLY_SOLID)};
    // A circle's factor from the parabolic shear flow is 0.9 (within the even-level quadrature).
    EXPECT_NEAR(SectionCalc::ShearFactor(circle, true), 0.9, 1e-4);
}

namespace
{

/// Area integrals about the origin of an axis-parallel rectangle y0..y1 × z0..z1, by the closed
/// forms ∫ dA = b h, ∫ z² dA = b (z1³ - z0³) / 3, ∫ y z dA = (y1² - y0²)(z1² - z0²) / 4.
AreaIntegrals RectIntegrals(double y0, double y1, double z0, double z1)
{
    AreaIntegrals r;
    r.area = (y1 - y0) * (z1 - z0);
    r.sy = (y1 * y1 - y0 * y0) / 2.0 * (z1 - z0);
    r.sz = (y1 - y0) * (z1 * z1 - z0 * z0) / 2.0;
    r.iyy = (y1 - y0) * (z1 * z1 * z1 - z0 * z0 * z0) / 3.0;
    r.izz = (y1 * y1 * y1 - y0 * y0 * y0) / 3.0 * (z1 - z0);
    r.iyz = (y1 * y1 - y0 * y0) * (z1 * z1 - z0 * z0) / 4.0;
    return r;
}

AreaIntegrals Minus(AreaIntegrals a, const AreaIntegrals& b)
{
    a.area -= b.area;
    a.sy -= b.sy;
    a.sz -= b.sz;
    a.iyy -= b.iyy;
    a.izz -= b.izz;
    a.iyz -= b.iyz;
    return a;
}

/// Expects the properties of `p` to be those of the region with integrals `r` about the origin,
/// to `relative` of the larger second moment (the product moment may be zero).
void ExpectProperties(const GeomProperties& p, const AreaIntegrals& r, double relative)
{
    const double cy = r.sy / r.area;
    const double cz = r.sz / r.area;
    const double iyy = r.iyy - cz * cz * r.area;
    const double izz = r.izz - cy * cy * r.area;
    const double iyz = r.iyz - cy * cz * r.area;
    const double scale = std::max(std::abs(iyy), std::abs(izz));
    EXPECT_NEAR(p.area, r.area, relative * r.area);
    EXPECT_NEAR(p.iyy, iyy, relative * std::abs(iyy));
    EXPECT_NEAR(p.izz, izz, relative * std::abs(izz));
    EXPECT_NEAR(p.iyz, iyz, relative * scale);
}

std::vector<Vec2<double>> RectPoints(double y0, double y1, double z0, double z1, bool ccw)
{
    std::vector<Vec2<double>> points{{y0, z0}, {y1, z0}, {y1, z1}, {y0, z1}};
    if (!ccw)
        std::reverse(points.begin(), points.end());
    return points;
}

} // namespace

TEST(CSecGeomTest, SetPolygonsNormalisesOrientationWhateverTheCallerGives)
{
    // An outline 600 × 400 mm with an off-centre 200 × 100 mm hole, so that every second moment
    // and the product moment depend on the hole being subtracted.
    const AreaIntegrals expected =
        Minus(RectIntegrals(0.0, 0.6, 0.0, 0.4), RectIntegrals(0.1, 0.3, 0.1, 0.2));
    for (const bool outlineCcw : {true, false})
    {
        for (const bool holeCcw : {true, false})
        {
            SCOPED_TRACE(std::string("outline ") + (outlineCcw ? "ccw" : "cw") + ", hole " +
                         (holeCcw ? "ccw" : "cw"));
            CSecGeom geometry;
            auto outline = RectPoints(0.0, 0.6, 0.0, 0.4, outlineCcw);
            outline.push_back(outline.front()); // a closing point adds nothing
            geometry.SetPolygons({CPolygon(outline, POLY_SOLID),
                                  CPolygon(RectPoints(0.1, 0.3, 0.1, 0.2, holeCcw), POLY_VOID)});
            ASSERT_EQ(geometry.NumPolygon(), 2);
            EXPECT_EQ(geometry.Polygon(0).NumPoint(), 4);
            EXPECT_FALSE(geometry.IsClockwise(0));
            EXPECT_TRUE(geometry.IsClockwise(1));
            EXPECT_TRUE(geometry.Polygon(1).IsVoid());
            EXPECT_TRUE(geometry.hasValidPolygons());
            ExpectProperties(geometry.Properties(), expected, 1e-12);
        }
    }
}

TEST(CSecGeomTest, SetPolygonsRefusesWhatCannotBeASection)
{
    struct Case
    {
        const char* name;
        std::vector<CPolygon> polygons;
        const char* expected;
    };
    const CPolygon outline(RectPoints(0, 1, 0, 1, true), POLY_SOLID);
    const Case cases[] = {
        {"hole outside its outline",
         {outline, CPolygon(RectPoints(2, 3, 0, 1, false), POLY_VOID)},
         "Invalid section polygons: hole is not inside its outline (polygon 1)"},
        {"hole crossing its outline",
         {outline, CPolygon(RectPoints(0.5, 1.5, 0.2, 0.8, true), POLY_VOID)},
         "Invalid section polygons: hole crosses or touches its outline (polygon 1)"},
        {"hole equal to its outline",
         {outline, CPolygon(RectPoints(0, 1, 0, 1, true), POLY_VOID)},
         "Invalid section polygons: hole equals its outline (polygon 1)"},
        {"holes overlapping",
         {outline, CPolygon(RectPoints(0.1, 0.6, 0.1, 0.6, false), POLY_VOID),
          CPolygon(RectPoints(0.4, 0.9, 0.4, 0.9, false), POLY_VOID)},
         "Invalid section polygons: holes cross or overlap (polygon 2)"},
        {"two outlines overlapping",
         {outline, CPolygon(RectPoints(0.5, 1.5, 0.5, 1.5, true), POLY_SOLID)},
         "Invalid section polygons: outline crosses or overlaps another outline (polygon 1)"},
        {"bow-tie",
         {CPolygon({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, POLY_SOLID)},
         "Invalid section polygons: outline crosses itself (polygon 0)"},
        {"not a number",
         {CPolygon({{0, 0}, {1, 0}, {}}, POLY_SOLID)},
         "Invalid section polygons: outline has a coordinate that is not finite (polygon 0)"},
        {"a hole first",
         {CPolygon(RectPoints(0, 1, 0, 1, false), POLY_VOID)},
         "Invalid section polygons: a hole comes before any outline (polygon 0)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSecGeom geometry = Geometry("STD R 500 250");
        try
        {
            geometry.SetPolygons(c.polygons);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ(error.what(), c.expected);
        }
        // Refused polygons change nothing.
        EXPECT_NEAR(geometry.Properties().area, 0.125, kExact);
    }
}

TEST(CSecGeomTest, RefusedGeometryFromDescriptions)
{
    struct Case
    {
        const char* text;
        const char* expected; // the message after the quoted description
    };
    const Case cases[] = {
        {"STD R 500 250 [R(1e308)]", "rotation too large 'R(1e308)'"},
        {"STD R 500 250 [T(1e300|1e300)]",
         "coordinates too large after the transform 'T(1e300|1e300)'"},
        {"STD R 500 250 [T(1e200|0)] [T(1e200|0)]",
         "coordinates too large after the transform 'T(1e200|0)'"},
        {"GEO P M(0|0) L(1e200|0) L(1e200|1e200) L(0|1e200)",
         "outline has coordinates so large that its area or second moments overflow 'M(0|0)'"},
        {"STD R 1e300 1e300",
         "outline has coordinates so large that its area or second moments overflow 'R'"},
        {"STD R 1e-300 1e-300", "outline has no area 'R'"},
        // An area of 5e-304 m², too thin to be told from a line.
        {"STD R 500 1e-300", "outline is less than 0.001 mm across 'R'"},
        {"STD R 1e-12 300", "outline is less than 0.001 mm across 'R'"},
        {"STD R 0.000001 0.000001", "outline is less than 0.001 mm across 'R'"},
        {"RECT 1e-300 1e-300", "outline has no area 'RECT'"},
        {"GEO P M(0|0) L(100|0) L(200|0)", "outline has no area 'M(0|0)'"},
        {"GEO P M(0|0) L(200|200) L(200|0) L(0|100)", "outline crosses or touches itself 'M(0|0)'"},
        {"GEO P M(0|0) L(100|0) L(100|100) L(0|100) M(50|50) L(150|50) L(150|60) L(50|60)",
         "hole crosses or touches its outline 'M(50|50)'"},
        {"GEO P M(0|0) L(100|0) L(100|100) L(0|100) M(100|100) L(100|0) L(0|0) L(0|100)",
         "hole equals its outline 'M(100|100)'"},
        {"GEO P M(0|0) L(100|0) L(100|100) L(0|100) M(10|10) L(60|10) L(60|60) L(10|60) "
         "M(40|40) L(90|40) L(90|90) L(40|90)",
         "holes cross or overlap 'M(40|40)'"},
        {"GEO P M(0|0) L(100|0) L(100|100) L(0|100) M(10|10) L(90|10) L(90|90) L(10|90) "
         "M(40|40) L(60|40) L(60|60) L(40|60)",
         "hole lies inside another hole 'M(40|40)'"},
        {"GEO P M(0|0) L(100|0) L(100|100) L(0|100) M(0|50) L(50|0) L(100|50) L(50|100)",
         "holes cut the material apart 'M(0|0)'"},
        {"GEO P M(0|0) L(10|0) L(10|10) L(0|10) M(20|20) L(30|20) L(30|30)",
         "hole is not inside its outline 'M(20|20)'"},
    };
    CUnit units;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string expected =
            "Invalid geometry description '" + std::string(c.text) + "': " + c.expected;
        CSecGeom geometry = Geometry("STD R 500 250");
        try
        {
            geometry.SetFromDesc(std::string(c.text), true, 0.0);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), expected);
        }
        EXPECT_NEAR(geometry.Properties().area, 0.125, kExact);
        std::string message;
        EXPECT_FALSE(CSecGeom::IsDescriptionValid(c.text, &message));
        EXPECT_EQ(message, c.expected);

        // The same profile in a section's JSON.
        rapidjson::Document document;
        document.SetObject();
        rapidjson::Value component(rapidjson::kObjectType);
        component.AddMember("material", "concrete", document.GetAllocator());
        component.AddMember("profile", rapidjson::Value(c.text, document.GetAllocator()),
                            document.GetAllocator());
        rapidjson::Value components(rapidjson::kArrayType);
        components.PushBack(component, document.GetAllocator());
        document.AddMember("components", components, document.GetAllocator());
        try
        {
            const CSection section(document, units);
            ADD_FAILURE() << "accepted from JSON";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), expected);
        }
    }
}

TEST(CSecGeomTest, LongDescriptionsAreQuotedShort)
{
    // A fine outline that crosses itself at its end: the message quotes the first 200
    // characters of the description and stays short.
    std::string text = "GEO P M(0|0)";
    for (int i = 1; i < 2000; ++i)
        text += " L(" + std::to_string(i) + "|" + std::to_string(i % 2) + ")";
    text += " L(1000|-5) L(1000|5)";
    std::string message;
    try
    {
        CSecGeom().SetFromDesc(text, true, 0.0);
        ADD_FAILURE() << "accepted";
    }
    catch (const std::runtime_error& error)
    {
        message = error.what();
    }
    EXPECT_EQ(message.rfind("Invalid geometry description '" + text.substr(0, 200) + "...': ", 0),
              0u)
        << message.substr(0, 300);
    EXPECT_LT(message.size(), 400u);
    EXPECT_NE(message.find("crosses"), std::string::npos);
}

TEST(CPolygonTest, ValidityOfSingleOutlines)
{
    EXPECT_TRUE(CPolygon(RectPoints(0, 1, 0, 1, true), POLY_SOLID).IsValid());
    EXPECT_TRUE(CPolygon(RectPoints(0, 1, 0, 1, false), POLY_SOLID).IsValid());
    EXPECT_FALSE(CPolygon({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, POLY_SOLID).IsValid());
    EXPECT_FALSE(CPolygon({{0, 0}, {1, 0}, {2, 0}}, POLY_SOLID).IsValid());
    // Two corners of a figure eight meet at one point.
    EXPECT_FALSE(
        CPolygon({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}, POLY_SOLID)
            .IsValid());
    EXPECT_FALSE(CPolygon({{0, 0}, {1, 0}}, POLY_SOLID).IsValid());
}

} // namespace CSecGeomTestLocal
