/*
 * Checks the three-component value types for deformations, loads and stiffnesses, and the analysis
 * case that wraps one input vector. The first tests send values to the section plane and back and
 * exercise the component-wise operators. The later ones write values as JSON and compare the exact
 * text, then read JSON back, including input of the wrong form. Writers and readers have to agree
 * on two conventions: small load components are left out, and a value that is not finite is
 * written as "-".
 */
#include "VmUtil/Json.h"
#include "model/AnalysisCase.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "model/Stiffness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace LoadValuesTestLocal
{
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;

namespace
{

// Values are copied or negated, never computed: exact equality holds.
constexpr double kExact = 0.0;
// Sine and cosine of pi/2 are within a few ulps of 1 and 0.
constexpr double kTrig = 1e-12;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Parse errors are not reported, so the text passed in must be valid JSON. The document is
// returned by move, since rapidjson documents cannot be copied.
rapidjson::Document ParseUnchecked(const char* text)
{
    rapidjson::Document document;
    document.Parse(text);
    return document;
}

} // namespace

// The sign rule: the plane negates the axial value and the first curvature, keeps the second.
TEST(SignRuleTest, ConversionsAgainstThePlane)
{
    struct Case
    {
        const char* name;
        Vec3<double> values; // (ex, kyy, kzz) or (fx, myy, mzz)
    };
    const Case cases[] = {
        {"all positive", {0.001, 0.0002, 0.0003}},
        {"mixed signs", {-0.0035, 0.004, -0.001}},
        {"axial only", {2e-3, 0.0, 0.0}},
        {"load-sized", {1500.0, -2.5e5, 3.0e4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // For the first row, (0.001, 0.0002, 0.0003) becomes the plane (-0.001, -0.0002, 0.0003).
        const Deformation d(c.values);
        const CSecPlane plane = d.cSecPlane();
        EXPECT_EQ(plane.Axial(), -c.values.x);
        EXPECT_EQ(plane.Kyy(), -c.values.y);
        EXPECT_EQ(plane.Kzz(), c.values.z);
        // The way back applies the same two negations again, so they cancel without rounding and
        // the original numbers return exactly.
        const Deformation back(plane);
        EXPECT_NEAR(back.ex, d.ex, kExact);
        EXPECT_NEAR(back.kyy, d.kyy, kExact);
        EXPECT_NEAR(back.kzz, d.kzz, kExact);

        // The strain at a point is the same quantity with the opposite sign in the plane.
        const Vec2<double> point(0.2, -0.35);
        // For the first row the strain is 0.001 - 0.0003 * 0.2 - 0.0002 * 0.35 = 0.00087, and the
        // plane gives -0.00087. In the load-sized row the strain is about 83000, where
        // neighbouring doubles lie much further apart than 1e-15, so there both sides must agree
        // bit for bit.
        EXPECT_NEAR(plane.StrainAt(point), -d.StrainAt(point), 1e-15);

        // Loads follow the same rule as deformations: Curv().x carries the negated myy and
        // Curv().y carries mzz unchanged.
        const PellixLoad load(c.values);
        const CSecPlane force = load.cSecForce();
        EXPECT_EQ(force.Axial(), -c.values.x);
        EXPECT_EQ(force.Curv().x, -c.values.y);
        EXPECT_EQ(force.Curv().y, c.values.z);
        const PellixLoad loadBack(force);
        EXPECT_EQ(loadBack.Vector(), load.Vector());
    }
    // A plane built from its components by hand gives the negated pair.
    const Deformation fromPlane(CSecPlane(Vec3<double>(0.001, 0.002, 0.003)));
    EXPECT_EQ(fromPlane.Vector(), Vec3<double>(-0.001, -0.002, 0.003));
    const PellixLoad fromForce(CSecPlane(Vec3<double>(10.0, 20.0, 30.0)));
    EXPECT_EQ(fromForce.Vector(), Vec3<double>(-10.0, -20.0, 30.0));
}

TEST(DeformationTest, StrainAtAndArithmetic)
{
    const Deformation d(0.001, 0.0002, 0.0003);
    // 0.001 - 0.0003*2 + 0.0002*5 = 0.001 - 0.0006 + 0.001
    EXPECT_NEAR(d.StrainAt({2.0, 5.0}), 0.0014, 1e-15);

    Deformation a(1.0, 2.0, 3.0);
    const Deformation copy = a += Deformation(1.0, 1.0, 1.0);
    EXPECT_EQ(a.Vector(), Vec3<double>(2.0, 3.0, 4.0));
    EXPECT_EQ(copy.Vector(), a.Vector());
    a.ex = 10.0; // the returned value is a separate copy
    EXPECT_EQ(copy.ex, 2.0);

    Deformation b(2.0, 4.0, 8.0);
    // Division and multiplication by a vector work component by component, so dividing by equal
    // components gives 1 in each place.
    b /= Vec3<double>(2.0, 4.0, 8.0);
    EXPECT_EQ(b.Vector(), Vec3<double>(1.0, 1.0, 1.0));
    b *= Vec3<double>(3.0, 4.0, 5.0);
    EXPECT_EQ(b.Vector(), Vec3<double>(3.0, 4.0, 5.0));
    EXPECT_EQ((b * 2.0 - Deformation(1.0, 1.0, 1.0)).Vector(), Vec3<double>(5.0, 7.0, 9.0));
}

TEST(PellixLoadTest, To2DAndStiffness)
{
    const PellixLoad load(Vec3<double>(100.0, 20.0, 30.0));
    // With the flag set, x is myy * cos(angle) + mzz * sin(angle) and y is the axial force. Angle
    // 0 therefore picks out myy = 20, and pi/2 picks out mzz = 30 apart from a tiny remainder of
    // the cosine.
    const Vec2<double> atZero = load.To2D(true, 0.0);
    EXPECT_NEAR(atZero.x, 20.0, kTrig);
    EXPECT_NEAR(atZero.y, 100.0, kExact);
    const Vec2<double> atRight = load.To2D(true, std::numbers::pi / 2);
    EXPECT_NEAR(atRight.x, 30.0, kTrig);
    EXPECT_EQ(load.To2D(false, 1.0), Vec2<double>(20.0, 30.0));

    // Each load component is divided by its own deformation component: 100 / 0.5 = 200 and 30 / 2
    // = 15.
    const Stiffness s = load / Deformation(0.5, 0.0, 2.0);
    EXPECT_EQ(s.EA, 200.0);
    EXPECT_EQ(s.EIyy, kInf); // no guard: 20 / 0
    EXPECT_EQ(s.EIzz, 15.0);

    // Adding to a default-constructed load must give exactly the added load, which also shows that
    // the default is zero.
    PellixLoad sum;
    const PellixLoad copy = sum += load;
    EXPECT_EQ(sum.Vector(), load.Vector());
    EXPECT_EQ(copy.Vector(), load.Vector());
    EXPECT_EQ((load * Vec3<double>(1.0, 2.0, 3.0)).Vector(), Vec3<double>(100.0, 40.0, 90.0));
}

TEST(LoadValuesJsonTest, WritesExactText)
{
    // Declared before the rows, so it is destroyed after them; the values in the rows use its
    // allocator.
    rapidjson::Document document;
    auto& allocator = document.GetAllocator();
    struct Case
    {
        const char* name;
        // A rapidjson value can be moved but not copied. The rows therefore sit in a plain array,
        // where each is built in place; the initializer list of a std::vector would need copies.
        rapidjson::Value value;
        std::string expected;
    };
    // Loads and deformations differ in what they leave out. A load drops a component whose
    // magnitude is below 1e-10, so 9.9e-11 goes while 1e-10 and -1e-10 stay, and a NaN is kept as
    // "-". A deformation writes its three members even when they are zero. Its second argument
    // turns on rounding to 6 places: 0.00123456789 becomes 0.001235.
    Case cases[] = {
        {"load leaves out small components",
         AnalysisCase(Vec3<double>(1500.0, 2.5e-12, -30.0)).toJson(LOADACTION_LOAD, allocator),
         R"({"load":{"fx":1500.0,"mzz":-30.0}})"},
        {"deformation writes non-finite as dash",
         AnalysisCase(Vec3<double>(0.001, kNaN, 0.0)).toJson(LOADACTION_DEFORMATION, allocator),
         R"({"deformation":{"ex":0.001,"kyy":"-","kzz":0.0}})"},
        {"zero load is empty", PellixLoad().toJson(allocator), "{}"},
        {"threshold is inclusive",
         PellixLoad(Vec3<double>(1e-10, 9.9e-11, -1e-10)).toJson(allocator),
         R"({"fx":1e-10,"mzz":-1e-10})"},
        {"NaN load component is written",
         PellixLoad(Vec3<double>(kNaN, 0.0, 0.0)).toJson(allocator), R"({"fx":"-"})"},
        {"infinite curvature", Deformation(0.0, kInf, 0.0).toJson(allocator, false),
         R"({"ex":0.0,"kyy":"-","kzz":0.0})"},
        {"rounding to 6 places", Deformation(0.00123456789, -0.5, 2.0).toJson(allocator, true),
         R"({"ex":0.001235,"kyy":-0.5,"kzz":2.0})"},
        {"stiffness", Stiffness(kInf, 2e9, 3e9).toJson(allocator),
         R"({"EA":"-","EIyy":2000000000.0,"EIzz":3000000000.0})"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetJsonStringUtf8(c.value), c.expected);
    }
}

TEST(LoadValuesJsonTest, ReadersTakeNumbersOnly)
{
    struct Case
    {
        const char* name;
        const char* json;
        Vec3<double> expected;
    };
    // Input that is not an object gives zeros without an error, and so does each missing member.
    // Integers are accepted as well as doubles.
    const Case deformations[] = {
        {"array", "[1, 2, 3]", {0, 0, 0}},
        {"string", "\"x\"", {0, 0, 0}},
        {"null", "null", {0, 0, 0}},
        {"partial", R"({"ex": 2})", {2, 0, 0}},
        {"integer and double", R"({"ex": 1, "kyy": 0.5, "kzz": -3})", {1, 0.5, -3}},
    };
    for (const Case& c : deformations)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Deformation(ParseUnchecked(c.json)).Vector(), c.expected);
    }
    // A member of another form is refused by name; a written "-" reads back as the value that
    // was not finite.
    EXPECT_THROW(Deformation(ParseUnchecked(R"({"ex": 1, "kyy": {}, "kzz": 4})")),
                 Kavro::Util::JSONUtility::MemberFormError);
    // Caught by hand because the message itself is compared. Since "fx" is valid here, the error
    // has to name "mzz", the member that was refused.
    try
    {
        PellixLoad(ParseUnchecked(R"({"fx": 5, "mzz": "7"})"));
        ADD_FAILURE() << "read without a word";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), R"("mzz" is a string, not a number)");
    }
    // The writer uses "-" for infinity as well as NaN, but the reader turns it into NaN, so an
    // infinite stiffness does not come back as infinity.
    EXPECT_TRUE(std::isnan(Deformation(ParseUnchecked(R"({"ex": "-", "kzz": 4})")).ex));
    EXPECT_TRUE(std::isnan(Stiffness(ParseUnchecked(R"({"EA":"-","EIyy":2e9,"EIzz":3e9})")).EA));
    EXPECT_EQ(Stiffness(ParseUnchecked(R"({"EA":"-","EIyy":2e9,"EIzz":3e9})")).EIzz, 3e9);
    EXPECT_EQ(PellixLoad(ParseUnchecked("{}")).Vector(), Vec3<double>(0, 0, 0));
}

TEST(AnalysisCaseTest, ReadsTheMemberOfItsAction)
{
    const auto load = ParseUnchecked(R"({"load": {"fx": 1, "myy": 2, "mzz": 3}})");
    const auto deformation = ParseUnchecked(R"({"deformation": {"ex": 4, "kyy": 5, "kzz": 6}})");
    EXPECT_EQ(AnalysisCase(load, LOADACTION_LOAD).m_input, Vec3<double>(1, 2, 3));
    EXPECT_EQ(AnalysisCase(deformation, LOADACTION_DEFORMATION).m_input, Vec3<double>(4, 5, 6));
    // The input of the other kind is not read as zero.
    EXPECT_THROW(AnalysisCase(load, LOADACTION_DEFORMATION), std::runtime_error);
    // An action other than the two named here is not refused; the input just stays zero.
    EXPECT_EQ(AnalysisCase(load, LoadAction(2)).m_input, Vec3<double>(0, 0, 0));
    EXPECT_THROW(AnalysisCase(ParseUnchecked(R"({"load": 5})"), LOADACTION_LOAD),
                 std::runtime_error);
    // A document that is not an object gives zero, unlike an object that lacks the wanted member
    // or holds it in the wrong form, which throws.
    EXPECT_EQ(AnalysisCase(ParseUnchecked("[]"), LOADACTION_LOAD).m_input, Vec3<double>(0, 0, 0));

    // Round trip through the writer.
    rapidjson::Document document;
    // All three components are far above the 1e-10 limit and exact in binary, so nothing is
    // dropped and exact equality is a fair demand.
    const AnalysisCase written(Vec3<double>(-250.0, 12.5, 0.75));
    const rapidjson::Value json = written.toJson(LOADACTION_LOAD, document.GetAllocator());
    EXPECT_EQ(AnalysisCase(json, LOADACTION_LOAD).m_input, written.m_input);
}

} // namespace LoadValuesTestLocal
