/*
 * Tests for a cross-section built from one or more components, checked against areas, second
 * moments, centroids and boxes worked out by hand. A typical test turns profile texts into
 * components, adds them to a section, places them with ComputeCompoundGeometry, cuts them with
 * OverlayComponents and then queries the result. The order matters: a freshly read component sits
 * on its own centroid, and the overlay lets later components take material from earlier ones. In
 * the property queries an index from 0 up picks one component and -1 the whole section. Further
 * tests write a section to JSON and read it back, and pin the exact error texts for malformed
 * input. The tests share no state beyond the small helpers; each builds its own section.
 */
#include "VmData/CSection.h"

#include "VmData/CReinfGen.h"
#include "VmData/SectionCalc.h"
#include "VmDataTestSupport.h"
#include "VmUtil/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace CSectionTestLocal
{
using namespace Kavro;
using namespace Kavro::Data;

namespace
{
using Kavro::VmDataTest::kExact;

// Builds a component of the given material type from a profile text. Sizes without a unit are
// millimetres and "(m)" switches to metres, while the resulting properties are in metres. For "STD
// R" the depth along z comes before the width along y, so "STD R 500 250" is 0.5 m deep and 0.25 m
// wide. A trailing "[T(y|z)]" shifts the shape from the user origin.
CSecComp Component(int type, const std::string& description)
{
    CSecComp component(type, 0);
    component.SetFromDesc(description, true, 0.0);
    return component;
}

} // namespace

TEST(CSectionTest, ComponentAndSectionProperties)
{
    CSection section;
    // The section starts empty, so setting index 0 has to create the component as well as fill it.
    section.SetComponent(0, Component(MAT_CONCRETE, "STD R 500 250"));
    const double b = 0.25;
    const double h = 0.5;
    // With b = 0.25 and h = 0.5 the area is 0.125 m². Bending about y works over the depth h, so
    // Iyy carries h³ and Izz carries b³; swapping the two sizes in the profile text would make
    // these checks fail.
    EXPECT_NEAR(section.A(0.0, 0), b * h, kExact);
    EXPECT_NEAR(section.Iyy(0.0, 0), b * h * h * h / 12, kExact);
    EXPECT_NEAR(section.Izz(0.0, 0), h * b * b * b / 12, kExact);
    EXPECT_NEAR(section.Iyz(0.0, 0), 0.0, kExact);
    // The rectangle is symmetric about y and z, so its principal axes coincide with them: Iuu
    // equals Iyy, Ivv equals Izz and the angle is 0.
    EXPECT_NEAR(section.Iuu(0.0, 0), b * h * h * h / 12, kExact);
    EXPECT_NEAR(section.Ivv(0.0, 0), h * b * b * b / 12, kExact);
    EXPECT_NEAR(section.Angle(0.0, 0), 0.0, kExact);
    EXPECT_NEAR(section.Zyy(0.0, 0, false), b * h * h / 6, kExact);
    EXPECT_NEAR(section.Zzz(0.0, 0, false), h * b * b / 6, kExact);
    EXPECT_NEAR(section.Zpy(0.0, 0), b * h * h / 4, kExact);
    EXPECT_NEAR(section.Zpz(0.0, 0), h * b * b / 4, kExact);
    // 5/6 is the classic shear area factor of a solid rectangle.
    EXPECT_NEAR(section.Kyy(0.0, 0), 5.0 / 6.0, 1e-9);
    EXPECT_NEAR(section.Ry(0.0, 0, false), h / std::sqrt(12.0), kExact);
    EXPECT_NEAR(section.Rz(0.0, 0, false), b / std::sqrt(12.0), kExact);
    EXPECT_NEAR(section.SurfAreaPerL(0.0, 0), 2 * (b + h), kExact);
    EXPECT_NEAR(section.GeometricCentroid(0.0, -1).x, 0.0, kExact);
    // No such component: NaN, never a number that looks real.
    EXPECT_TRUE(std::isnan(section.A(0.0, 5)));
    EXPECT_TRUE(std::isnan(section.J(0.0, 5)));

    // The pair holds two ranges, not two corner points: first is (min z, max z) and second is (min
    // y, max y). So first.x is -h/2 = -0.25 and second.y is b/2 = 0.125.
    const auto box = section.EnclosingBox(0.0, SECREF_SECTION);
    EXPECT_NEAR(box.first.x, -0.25, kExact);
    EXPECT_NEAR(box.second.y, 0.125, kExact);
}

TEST(CSectionTest, CompoundGeometryPlacesComponentsByTheirUserOrigins)
{
    // Two 100 mm squares drawn side by side; each is centred on its own centroid when read.
    CSection section;
    section.AddComponent(Component(MAT_CONCRETE, "STD R 100 100"));
    section.AddComponent(Component(MAT_STEEL, "STD R 100 100 [T(100|0)]"));
    EXPECT_NEAR(section.GeometricCentroid(0.0, 1).x, 0.0, kExact); // still on top of each other
    // The second square is drawn 100 mm to the right of the first and both have the same area, so
    // the common centroid lies at 50 mm. Measured from there the squares sit at -0.05 and +0.05.
    section.ComputeCompoundGeometry();
    EXPECT_NEAR(section.GeometricCentroid(0.0, -1).x, 0.0, kExact);
    EXPECT_NEAR(section.GeometricCentroid(0.0, 0).x, -0.05, kExact);
    EXPECT_NEAR(section.GeometricCentroid(0.0, 1).x, 0.05, kExact);
    // Both share the user origin, 50 mm left of the new centroid.
    EXPECT_NEAR(section.Component(0).UserOrigin().x, -0.05, kExact);
    EXPECT_NEAR(section.Component(1).UserOrigin().x, -0.05, kExact);
    // About the common centroid: 2 × (b h³/12) for y; for z parallel axes add A d².
    EXPECT_NEAR(section.Izz(0.0, -1), 2 * (std::pow(0.1, 4) / 12 + 0.01 * 0.05 * 0.05), kExact);
    // Computing again changes nothing.
    section.ComputeCompoundGeometry();
    EXPECT_NEAR(section.GeometricCentroid(0.0, 0).x, -0.05, kExact);
}

// Checks areas only. The second component always keeps its full area; just the first one loses
// what the second covers.
TEST(CSectionTest, LaterComponentsCutEarlierOnes)
{
    struct Case
    {
        const char* name;
        const char* first;
        const char* second;
        // A negative value in either area field means "same as before the overlay". The tube uses
        // it because its area depends on how circles are approximated by polygons.
        double firstArea;  // m², by hand
        double secondArea; // m²
    };
    // Half overlap: the squares span -50 to 50 and 0 to 100, so a strip of 50 by 100 mm = 0.005 m²
    // is left. Concave cutter: the L shape has 0.5 + 0.25 = 0.75 m² and covers one quarter of the
    // unit square, which leaves 0.75 too. Hollow cutter: its 200 mm outline removes 0.04 m², but
    // its 100 mm opening keeps 0.01 m² of the first component.
    const Case cases[] = {
        {"embedded steel makes a hole", "STD R 500 500", "STD R 100 100", 0.25 - 0.01, 0.01},
        {"apart: no change", "STD R 100 100", "STD R 100 100 [T(300|0)]", 0.01, 0.01},
        {"half overlap", "STD R 100 100", "STD R 100 100 [T(50|0)]", 0.005, 0.01},
        {"concave cutter takes a quarter", "GEO P (m) M(0|0) L(1|0) L(1|1) L(0|1)",
         "GEO P (m) M(0.5|0.5) L(1.5|0.5) L(1.5|1) L(1|1) L(1|1.5) L(0.5|1.5)", 0.75, 0.75},
        {"tube cut by its concrete fill keeps its area", "STD CHS 400 10", "STD C 380", -1.0, -1.0},
        {"cutter hole gives material back", "STD R 500 500", "STD RHS 200 200 50",
         0.25 - 0.04 + 0.01, 0.04 - 0.01},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSection section;
        section.AddComponent(Component(MAT_CONCRETE, c.first));
        section.AddComponent(Component(MAT_STEEL, c.second));
        // Moves each shape to its drawn offset before the cut. As read, both are centred on their
        // own centroids, so the "apart" pair would lie on top of each other.
        section.ComputeCompoundGeometry();
        const double before0 = section.A(0.0, 0);
        const double before1 = section.A(0.0, 1);
        section.OverlayComponents();
        EXPECT_NEAR(section.A(0.0, 0), c.firstArea < 0 ? before0 : c.firstArea, 1e-10);
        EXPECT_NEAR(section.A(0.0, 1), c.secondArea < 0 ? before1 : c.secondArea, 1e-10);
    }
}

TEST(CSectionTest, OverlayOfAConcavePieceKeepsExactCentroid)
{
    CSection section;
    section.AddComponent(Component(MAT_CONCRETE, "GEO P (m) M(0|0) L(1|0) L(1|1) L(0|1)"));
    section.AddComponent(Component(MAT_STEEL, "GEO P (m) M(0.5|0.5) L(1.5|0.5) L(1.5|1) L(1|1) "
                                              "L(1|1.5) L(0.5|1.5)"));
    section.ComputeCompoundGeometry();
    section.OverlayComponents();
    // The square less its top-right quarter: centroid (0.5 - 0.25·0.75) / 0.75 in both
    // directions, in the user's coordinates.
    const Vec2<double> centroid = section.Component(0).Centroid();
    // The full square contributes 1 · 0.5 and the lost quarter 0.25 · 0.75 = 0.1875, so the
    // centroid is 0.3125 / 0.75 ≈ 0.4167.
    EXPECT_NEAR(centroid.x, (0.5 - 0.25 * 0.75) / 0.75, 1e-10);
    EXPECT_NEAR(centroid.y, (0.5 - 0.25 * 0.75) / 0.75, 1e-10);
}

TEST(CSectionTest, EmbeddedComponentFacesAreInternal)
{
    CSection section;
    section.AddComponent(Component(MAT_CONCRETE, "STD R 500 500"));
    section.AddComponent(Component(MAT_STEEL, "STD R 100 100"));
    section.ComputeCompoundGeometry();
    section.OverlayComponents();
    const CSecComp& concrete = section.Component(0);
    // Polygon 0 is the outer boundary and polygon 1 the hole left by the steel. The assertion
    // stops the test here if the hole is missing, because the loop below asks for faces of polygon
    // 1.
    ASSERT_EQ(concrete.NumPolygon(), 2);
    // The steel covers ±0.05 m around the origin, so that point belongs to the steel and no longer
    // to the concrete, while 0.2 is still within the concrete's ±0.25.
    EXPECT_FALSE(concrete.IsPointInside({0.0, 0.0}));
    EXPECT_TRUE(concrete.IsPointInside({0.2, 0.0}));
    EXPECT_TRUE(section.Component(1).IsPointInside({0.0, 0.0}));
    // A face is internal when it borders another component. That holds for the four sides of the
    // hole and the four steel sides lying against them, but not for the outer sides of the
    // concrete.
    for (int side = 0; side < 4; ++side)
    {
        EXPECT_FALSE(concrete.IsInternalFace(0, side));
        EXPECT_TRUE(concrete.IsInternalFace(1, side));
        EXPECT_TRUE(section.Component(1).IsInternalFace(0, side));
    }
}

TEST(CSectionTest, RebarPercentageAndPreload)
{
    CSection section;
    CSecComp concrete = Component(MAT_CONCRETE, "STD R 500 250");
    std::vector<CBar> bars(4);
    // All four bars may share one position, since the percentage depends on their areas and not on
    // where they lie.
    for (auto& bar : bars)
    {
        bar.SetDiameter(0.02);
        bar.SetPosition({0.0, 0.0});
    }
    concrete.SetBars(bars);
    section.AddComponent(concrete);
    section.AddComponent(Component(MAT_STEEL, "STD R 100 10 [T(0|400)]"));
    // 4 π (0.01)² / 0.125 × 100; the steel plate does not count.
    EXPECT_NEAR(section.RebarPercentage(), 400.0 * std::numbers::pi * 1e-4 / 0.125, 1e-12);
    EXPECT_FALSE(section.HasAnyComponentBarPreLoaded());
    // One preloaded bar out of four is enough to turn the answer to true.
    bars[2].SetPreload(Preload(PRELOAD_FORCE, 1000.0));
    section.Component(0).SetBars(bars);
    EXPECT_TRUE(section.HasAnyComponentBarPreLoaded());
    // A section without components must give exactly 0. A NaN from dividing by a zero area would
    // fail this comparison.
    EXPECT_EQ(CSection().RebarPercentage(), 0.0);
}

// Builds a section with every kind of data the JSON has to carry, writes it, reads it back and
// writes it again. The fields get distinctive values, such as grades 2 and 1, so that a default
// after reading, like the -1 for a missing grade, would show up.
TEST(CSectionTest, JsonRoundTripInUserUnits)
{
    CUnit units;
    units.SetUnitkNm(); // section dimensions in mm
    Util::CRebarHelper rebarHelper;
    rebarHelper.AddRebarGrade(0, L"Grade 500", L"H", 0x1000, 200e9, 500e6, 0.05, 7850, 1.2e-5);
    Util::CBarHelper barHelper;

    CSection section(L"Column");
    CSecComp concrete = Component(MAT_CONCRETE, "STD R 500 250");
    concrete.SetMaterialGrade(2);
    concrete.SetCover(CCover(0.04));
    Reinforcement reinforcement;
    reinforcement.SetCover(0.035);
    CBarInput perimeter(L"PERIM 6H16", rebarHelper, barHelper, 0.0);
    // The prestress has to be set before the next statement, because the braced list there copies
    // the bar input.
    perimeter.SetPreStress(CPreStress(2, 5e8, 1.0, true));
    reinforcement.SetBarInputs({CBarInput(L"LINK H10S", rebarHelper, barHelper, 0.0), perimeter});
    concrete.Concrete().SetReinforcement(reinforcement);
    section.AddComponent(concrete);
    section.AddComponent(Component(MAT_STEEL, "STD R 100 10 [T(0|300)]"));
    section.Component(1).SetMaterialGrade(1);
    section.ComputeCompoundGeometry();

    // Bars from the generator, so that the JSON carries real positions.
    Rebar::CReinfGen generator(0);
    // The layers are generated on a copy of the inputs, so the reinforcement already stored in the
    // section is not altered by this loop.
    std::vector<CBarInput> inputs = reinforcement.BarInputs();
    for (auto& input : inputs)
        input.GenerateLayers(rebarHelper, barHelper, 0.0);
    // The generator needs both the inputs with their layers and the root component before it is
    // asked for bars.
    generator.setBarInput(inputs);
    generator.SetRootComponent(section.Component(0));
    std::vector<CBar> bars;
    // Each group has one diameter and several coordinates; the loops flatten them into single
    // bars.
    for (const auto& group : generator.getBars(section.Component(0)))
        for (int i = 0; i < group.NumBar(); ++i)
        {
            CBar bar;
            bar.SetDiameter(group.Bar());
            bar.SetPosition(group.BarCoor(i));
            bars.push_back(bar);
        }
    // "PERIM 6H16" yields six bars, and the link adds none to the count.
    ASSERT_EQ(bars.size(), 6u);
    section.Component(0).SetBars(bars);

    // The JSON value keeps its memory in this document's allocator, so the document must outlive
    // it.
    rapidjson::Document document;
    const rapidjson::Value json = section.toJson(document.GetAllocator(), units, rebarHelper);
    const std::string text = Util::JSONUtility::GetJsonStringUtf8(json);
    // Lengths are in mm: the cover of 40 mm is written as 40.
    EXPECT_NE(text.find("\"top\":40"), std::string::npos) << text;
    EXPECT_NE(text.find("\"material\":\"concrete\""), std::string::npos);
    EXPECT_NE(text.find("\"type\":\"LINK\",\"description\":\"LINK H10S\""), std::string::npos);

    // Reading needs only the value and the units, not the rebar helper. The same units must be
    // used as for writing, otherwise all lengths would be scaled wrongly.
    const CSection back(json, units);
    ASSERT_EQ(back.NumComponent(), 2);
    EXPECT_EQ(back.Name(), L"Column");
    EXPECT_EQ(back.Component(0).MaterialGrade(), 2);
    EXPECT_EQ(back.Component(1).MaterialType(), MAT_STEEL);
    EXPECT_NEAR(back.Component(0).Cover().Top(), 0.04, 1e-15);
    EXPECT_NEAR(back.Component(0).Concrete().GetReinforcement().Cover(), 0.035, 1e-15);
    ASSERT_EQ(back.Component(0).Concrete().GetReinforcement().BarInputs().size(), 2u);
    EXPECT_EQ(back.Component(0).Concrete().GetReinforcement().BarInputs()[1].PreStress(),
              perimeter.PreStress());
    // Positions are converted to millimetres and back, which can round the last digits, hence the
    // tolerance.
    for (size_t i = 0; i < bars.size(); ++i)
    {
        EXPECT_NEAR(back.Component(0).Concrete().Bars()[i].Position().x, bars[i].Position().x,
                    1e-12);
        EXPECT_NEAR(back.Component(0).Concrete().Bars()[i].Position().y, bars[i].Position().y,
                    1e-12);
    }
    // The offset of the steel plate has to survive as well; the test does not call
    // ComputeCompoundGeometry on the section that was read.
    EXPECT_NEAR(back.GeometricCentroid(0.0, 1).y, section.GeometricCentroid(0.0, 1).y, 1e-12);
    // Writing again gives the same text.
    rapidjson::Document again;
    // Comparing the whole text also catches a written field that was lost or changed in reading
    // but has no check of its own above.
    EXPECT_EQ(
        Util::JSONUtility::GetJsonStringUtf8(back.toJson(again.GetAllocator(), units, rebarHelper)),
        text);
}

TEST(CSectionTest, JsonReaderRefusesWrongFormsAndBadProfiles)
{
    CUnit units;
    rapidjson::Document document;
    // The smallest useful input: name and grade may be left out and become an empty text and -1.
    // The profile of 100 by 10 mm gives 0.001 m².
    document.Parse(R"({"components": [{"material": "steel", "profile": "STD R 100 10"}]})");
    const CSection section(document, units);
    ASSERT_EQ(section.NumComponent(), 1);
    EXPECT_EQ(section.Name(), L"");
    EXPECT_EQ(section.Component(0).MaterialGrade(), -1);
    EXPECT_NEAR(section.A(0.0, 0), 0.001, kExact);

    // Pairs of input and exact message. Paths in the messages count from zero, as in
    // "components[0]" and "links[0].diameter", whereas an unnamed component is numbered from one:
    // the second entry is "component 2".
    const std::pair<const char*, const char*> refused[] = {
        {R"({"name": 5})", R"(Invalid section: "name" is a number, not a string)"},
        {R"({"components": [7]})", R"(Invalid section: "components[0]" is a number, not an object)"},
        {R"({"components": [{"name": "W", "material": "steel", "grade": "S355"}]})",
         R"(Invalid component 'W': "grade" is a string, not a whole number)"},
        {R"({"components": [{"name": "W", "material": "wood"}]})",
         R"(Invalid component 'W': "material" is none of the texts it may take: "steel", )"
         R"("concrete", "frp", "reinforcement", "reference" or "")"},
        {R"({"components": [{"name": "W", "material": "concrete", "profile": "STD R 100 10",
            "cover": {"top": "50"}}]})",
         R"(Invalid component 'W': "cover.top" is a string, not a number)"},
        {R"({"components": [{"name": "W", "material": "concrete", "profile": "STD R 100 10",
            "links": [{"diameter": "10"}]}]})",
         R"(Invalid component 'W': "links[0].diameter" is a string, not a number)"},
        // A component without a name is named by its number.
        {R"({"components": [{"name": "A", "material": "steel", "profile": "STD R 100 10"},
            {"material": "steel", "grade": "S355"}]})",
         R"(Invalid component 2 (it has no name): "grade" is a string, not a whole number)"},
    };
    for (const auto& [json, message] : refused)
    {
        SCOPED_TRACE(json);
        document.Parse(json);
        // Caught by hand rather than with EXPECT_THROW, so that the message can be compared too.
        try
        {
            const CSection read(document, units);
            // A non-fatal failure, so the remaining cases still run when one input is wrongly
            // accepted.
            ADD_FAILURE() << "read without a word";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), message);
        }
    }

    // The JSON is well formed here, but the profile text names no known shape; that must throw too
    // instead of giving a component without geometry.
    document.Parse(R"({"components": [{"material": "concrete", "profile": "STD X 1"}]})");
    EXPECT_THROW(CSection(document, units), std::runtime_error);
    // An array at the root is not an error: it reads as a section without components.
    document.Parse("[]");
    EXPECT_EQ(CSection(document, units).NumComponent(), 0);
}

namespace
{

/// Area integrals about the origin of the user's drawing; rectangles by their closed forms
/// (∫ z² dA = b (z1³ - z0³) / 3, ∫ y z dA = (y1² - y0²)(z1² - z0²) / 4), added with a sign.
struct Integrals
{
    // Mind the subscripts: sy is ∫ y dA and sz is ∫ z dA, but iyy is ∫ z² dA and izz is ∫ y² dA,
    // as second moments are named after the axis of bending.
    double area = 0, sy = 0, sz = 0, iyy = 0, izz = 0, iyz = 0;

    // A sign of -1 takes the rectangle away, and returning the object allows chaining. The unit
    // square less its top-right quarter gives area 1 - 0.25 = 0.75 and sy = 0.5 - 0.1875 = 0.3125.
    Integrals& Rect(double y0, double y1, double z0, double z1, double sign = 1.0)
    {
        area += sign * (y1 - y0) * (z1 - z0);
        sy += sign * (y1 * y1 - y0 * y0) / 2.0 * (z1 - z0);
        sz += sign * (y1 - y0) * (z1 * z1 - z0 * z0) / 2.0;
        iyy += sign * (y1 - y0) * (z1 * z1 * z1 - z0 * z0 * z0) / 3.0;
        izz += sign * (y1 * y1 * y1 - y0 * y0 * y0) / 3.0 * (z1 - z0);
        iyz += sign * (y1 * y1 - y0 * y0) * (z1 * z1 - z0 * z0) / 4.0;
        return *this;
    }
    /// A rectangle of width b (along y) and depth h (along z) centred on (y, z).
    Integrals& Centred(double b, double h, double y, double z, double sign = 1.0)
    {
        return Rect(y - b / 2, y + b / 2, z - h / 2, z + h / 2, sign);
    }
};

/// A regular n-gon of circumradius r centred on the origin, by its closed forms
/// A = n r² sin(2π/n) / 2 and I = n r⁴ sin(2π/n) (2 + cos(2π/n)) / 24 about any centroidal axis.
Integrals Polygon(double r, double sign = 1.0)
{
    // Uses the same number of segments as the geometry code, because the formulas of a true circle
    // would differ from the polygon by far more than the tolerance of 1e-12. As a check of the
    // formulas, n = 4 gives A = 2r² and I = r⁴/3, which are those of a square with side r√2. The
    // first moments and iyz stay 0 by symmetry.
    const int n = CSecGeom::kCircleSegments;
    const double angle = 2.0 * std::numbers::pi / n;
    Integrals result;
    result.area = sign * n * r * r * std::sin(angle) / 2.0;
    result.iyy = result.izz =
        sign * n * std::pow(r, 4) * std::sin(angle) * (2 + std::cos(angle)) / 24;
    return result;
}

// Joins two shapes about the same origin. Adding a polygon of negative sign to a larger one gives
// a ring.
Integrals operator+(Integrals a, const Integrals& b)
{
    a.area += b.area;
    a.sy += b.sy;
    a.sz += b.sz;
    a.iyy += b.iyy;
    a.izz += b.izz;
    a.iyz += b.iyz;
    return a;
}

/// Area and centroidal second moments of component `c` against `expected`, to `relative`.
void ExpectComponent(const CSection& section, int c, const Integrals& expected, double relative)
{
    // The expected integrals are about the user origin, so they are moved to the centroid by the
    // parallel axis theorem. For the unit square less a quarter, iyy is 0.1875 and cz is 0.4167,
    // which leaves 0.1875 - 0.1302 ≈ 0.0573. The expected area must not be zero.
    const double cy = expected.sy / expected.area;
    const double cz = expected.sz / expected.area;
    const double iyy = expected.iyy - cz * cz * expected.area;
    const double izz = expected.izz - cy * cy * expected.area;
    const double iyz = expected.iyz - cy * cz * expected.area;
    EXPECT_NEAR(section.A(0.0, c), expected.area, relative * expected.area);
    EXPECT_NEAR(section.Iyy(0.0, c), iyy, relative * iyy);
    EXPECT_NEAR(section.Izz(0.0, c), izz, relative * izz);
    // Iyz is 0 for symmetric shapes, so a tolerance relative to itself would vanish; the larger
    // second moment sets the scale instead.
    EXPECT_NEAR(section.Iyz(0.0, c), iyz, relative * std::max(iyy, izz));
    // The centroid in the user's coordinates, which the overlay does not move.
    const Vec2<double> centroid = section.Component(c).Centroid();
    // A centroid coordinate can be 0 as well, so the root of the area serves as the length to
    // which the tolerance refers.
    const double size = std::sqrt(expected.area);
    EXPECT_NEAR(centroid.x, cy, relative * size);
    EXPECT_NEAR(centroid.y, cz, relative * size);
}

} // namespace

// Goes beyond the area checks above: each remainder must also match in centroid and second
// moments, which shows that the right piece was removed and not just the right amount.
TEST(CSectionTest, OverlayMatchesTheClosedFormsOfTheRemainders)
{
    struct Case
    {
        const char* name;
        const char* first;
        const char* second;
        Integrals firstExpected; // about the user origin, m
        Integrals secondExpected;
    };
    const Case cases[] = {
        {"embedded steel makes a hole", "STD R 500 500", "STD R 100 100",
         Integrals().Centred(0.5, 0.5, 0, 0).Centred(0.1, 0.1, 0, 0, -1),
         Integrals().Centred(0.1, 0.1, 0, 0)},
        {"apart: no change", "STD R 100 100", "STD R 100 100 [T(300|0)]",
         Integrals().Centred(0.1, 0.1, 0, 0), Integrals().Centred(0.1, 0.1, 0.3, 0)},
        {"half overlap", "STD R 100 100", "STD R 100 100 [T(50|0)]",
         Integrals().Rect(-0.05, 0.0, -0.05, 0.05), Integrals().Centred(0.1, 0.1, 0.05, 0)},
        {"concave cutter takes a quarter", "GEO P (m) M(0|0) L(1|0) L(1|1) L(0|1)",
         "GEO P (m) M(0.5|0.5) L(1.5|0.5) L(1.5|1) L(1|1) L(1|1.5) L(0.5|1.5)",
         Integrals().Rect(0, 1, 0, 1).Rect(0.5, 1, 0.5, 1, -1),
         Integrals().Rect(0.5, 1.5, 0.5, 1).Rect(0.5, 1, 1, 1.5)},
        {"cutter hole gives material back", "STD R 500 500", "STD RHS 200 200 50",
         Integrals().Centred(0.5, 0.5, 0, 0).Centred(0.2, 0.2, 0, 0, -1).Centred(0.1, 0.1, 0, 0),
         Integrals().Centred(0.2, 0.2, 0, 0).Centred(0.1, 0.1, 0, 0, -1)},
        {"an I section off the centre of a rectangle", "STD R 500 300",
         "STD I 200 100 20 10 [T(50|50)]",
         Integrals()
             .Centred(0.3, 0.5, 0, 0)
             .Centred(0.1, 0.02, 0.05, 0.05 + 0.09, -1)
             .Centred(0.1, 0.02, 0.05, 0.05 - 0.09, -1)
             .Centred(0.01, 0.16, 0.05, 0.05, -1),
         Integrals()
             .Centred(0.1, 0.02, 0.05, 0.05 + 0.09)
             .Centred(0.1, 0.02, 0.05, 0.05 - 0.09)
             .Centred(0.01, 0.16, 0.05, 0.05)},
        {"tube cut by its concrete fill keeps its area", "STD CHS 400 10", "STD C 380",
         Polygon(0.2) + Polygon(0.19, -1), Polygon(0.19)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSection section;
        section.AddComponent(Component(MAT_CONCRETE, c.first));
        section.AddComponent(Component(MAT_STEEL, c.second));
        section.ComputeCompoundGeometry();
        section.OverlayComponents();
        ExpectComponent(section, 0, c.firstExpected, 1e-12);
        ExpectComponent(section, 1, c.secondExpected, 1e-12);
        // The cut must also leave well-formed polygons, which matching integrals alone would not
        // prove.
        EXPECT_TRUE(section.Component(0).hasValidPolygons());
    }
}

TEST(CSectionTest, IdenticalComponentsLeaveAnEmptyRemainder)
{
    CSection section;
    section.AddComponent(Component(MAT_CONCRETE, "STD R 100 100"));
    section.AddComponent(Component(MAT_STEEL, "STD R 100 100"));
    section.ComputeCompoundGeometry();
    section.OverlayComponents();
    // The fully covered component stays in the list without polygons. Its properties are exactly
    // 0, not NaN, which is kept for an index that does not exist.
    EXPECT_EQ(section.Component(0).NumPolygon(), 0);
    EXPECT_EQ(section.A(0.0, 0), 0.0);
    EXPECT_EQ(section.Iyy(0.0, 0), 0.0);
    EXPECT_EQ(section.SurfAreaPerL(0.0, 0), 0.0);
    EXPECT_NEAR(section.A(0.0, 1), 0.01, kExact);
    // The shared area counts once in the total: 0 + 0.01 and not 0.02.
    EXPECT_NEAR(section.A(0.0, -1), 0.01, kExact);
    EXPECT_TRUE(std::isnan(section.A(0.0, 2))); // no such component
}

TEST(CSectionTest, EnclosingBoxOfOverlappingComponents)
{
    // Before the overlay the components lie on top of each other; the box still covers both.
    CSection section;
    section.AddComponent(Component(MAT_CONCRETE, "STD R 500 250"));
    section.AddComponent(Component(MAT_STEEL, "STD R 100 400"));
    const auto box = section.EnclosingBox(0.0, SECREF_SECTION);
    // Each range is set by a different component: the concrete is deeper, giving ±0.25 along z,
    // and the steel is wider, giving ±0.2 along y. A box taken from one component alone would fail
    // one of the two pairs.
    EXPECT_NEAR(box.first.x, -0.25, kExact);
    EXPECT_NEAR(box.first.y, 0.25, kExact);
    EXPECT_NEAR(box.second.x, -0.2, kExact);
    EXPECT_NEAR(box.second.y, 0.2, kExact);
}

} // namespace CSectionTestLocal
