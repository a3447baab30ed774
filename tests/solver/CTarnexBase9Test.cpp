/*
 * Checks the geometry, strain and material queries of CTarnexBase9 against values worked out by
 * hand. A typical test turns a text description into a component with Geometry, wraps it as
 * component 0 with With, builds a View from those settings, and then queries it with an angle or a
 * strain plane. Descriptions are in millimetres, results in metres, and compression is positive
 * for strain and stress. Bar forces come from one smooth, invertible steel law, which LawStress
 * states in closed form and TestRebar states as curve segments, so the two must change together.
 * Tests on concrete curves fill in the concrete materials themselves, because With supplies
 * reinforcement only.
 */
#include "SolverTestSupport.h"

#include "solver/CTarnexBase9.h"

#include "solver/NeutralAxisFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CSegment;
using Kavro::Data::Pellix::SolverComponent;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Tarnex::NeutralAxisFrame;
using Kavro::Tarnex::SECOPT_POINTS;
using namespace Kavro::Tarnex::Pellix9;

namespace
{

using Kavro::SolverTests::Bar;
using Kavro::SolverTests::kPi;

/// Exposes the protected grade look-ups.
class View : public CTarnexBase9
{
public:
    using CTarnexBase9::ConcreteMaterial;
    using CTarnexBase9::CTarnexBase9;
    using CTarnexBase9::ReinforcementMaterial;
};

// Reinforcement law of the tests, compression positive and point-symmetric:
// sigma = b e + a e |e| on |e| <= 0.004, with b = 200 GPa and a = -20 000 GPa.
constexpr double kLawB = 200e9;
// Negative, so the law softens: at e = 0.004 it gives 800 - 320 = 480 MPa. The slope b + 2 a |e|
// is still 40 GPa there, so stress keeps rising with strain and each stress on the range belongs
// to one strain. The pre-strain test relies on that to invert the law.
constexpr double kLawA = -20e12;
// The factor e |e| keeps the sign of e, which makes the law odd. The range is not enforced here,
// so callers must stay within 0.004, where the curve of TestRebar ends.
double LawStress(double e)
{
    return kLawB * e + kLawA * e * std::fabs(e);
}

CMatRebar TestRebar()
{
    CMatRebar rebar;
    rebar.SetE(kLawB);
    CMatCurveParam curve(L"test bar");
    // For negative strain e |e| equals -e^2, so the quadratic coefficient changes sign on this
    // segment while the linear one stays. Both segments pass through zero at e = 0, which keeps
    // the curve continuous.
    curve.AddSegment(CSegment(-0.004, 0.0, -kLawA, kLawB, 0.0));
    curve.AddSegment(CSegment(0.0, 0.004, kLawA, kLawB, 0.0));
    // Both load states get the same law, so expected bar stresses do not depend on the state a
    // query uses.
    rebar.SetCurve(LOADSTATE_ULS, curve);
    rebar.SetCurve(LOADSTATE_SLS, curve);
    return rebar;
}

CSecComp Geometry(const std::string& description, int type = MAT_CONCRETE)
{
    CSecComp component(type, 0);
    component.SetFromDesc(description, false);
    return component;
}

// The component and the steel grade both get key 0, the index the tests pass to their queries. No
// concrete material is entered, so a concrete look-up needs an entry added by the test first.
SolverSettings With(const CSecComp& component)
{
    SolverSettings settings;
    settings.loadState = LOADSTATE_SLS;
    settings.components.emplace(0, SolverComponent(component, Deformation(), true));
    settings.reinforcementMaterials.emplace(0, TestRebar());
    return settings;
}

// An L: the long leg along y at the bottom, 400 by 100 mm, the short leg up the left side to
// z = 300 mm.
const char* const kL = "GEO P M(0|0) L(400|0) L(400|100) L(100|100) L(100|300) L(0|300)";

/// The strain plane axial + kyy z + kzz y whose curvature normal to the axis is `k` at `angle`.
CSecPlane SecPlane(double axial, double k, double angle)
{
    // Values 3 and 4 are the polar form of the two curvatures: kyy = k cos(angle) and kzz = -k
    // sin(angle). For example, kyy = 0.004 with kzz = -0.003 is k = 0.005 at atan2(0.003, 0.004).
    CSecPlane plane;
    plane.SetValue(0, axial);
    plane.SetValue(4, angle);
    plane.SetValue(3, k);
    return plane;
}

} // namespace

// The first number of the description is the height along z and the second the width along y.
// Turning the neutral axis by 90 degrees therefore changes the depth from 0.5 to 0.3.
TEST(CTarnexBase9, DepthOfACentredRectangle)
{
    const View view(With(Geometry("STD R 500 300")));
    EXPECT_NEAR(view.Depth(0.0), 0.5, 1e-12);
    EXPECT_NEAR(view.MaxPosValue(0.0), 0.25, 1e-12);
    EXPECT_NEAR(view.MinPosValue(0.0, SECOPT_POINTS), -0.25, 1e-12);
    EXPECT_NEAR(view.Depth(kPi / 2.0), 0.3, 1e-12);
}

TEST(CTarnexBase9, ExtremeFibresOfAnLSection)
{
    const View view(With(Geometry(kL)));
    // The outline is taken unrotated, because the point numbers stored in the limits are used
    // below to index it.
    const CPolygon outline = view.Component(0).Polygon(0, 0.0);
    const double s30 = 0.5;
    const double c30 = std::sqrt(3.0) / 2.0;
    // Across the neutral axis the coordinate is z cos a - y sin a. At 30 degrees the extremes
    // are single corners; at 0, 90 and 180 degrees two corners tie on each side.
    struct Case
    {
        double degrees;
        double topValue;
        double bottomValue;
    };
    // At 180 degrees the coordinate is -z, so the bottom edge becomes the top fibre with value 0
    // and the upper edge gives -0.3. At 90 degrees it is -y, which runs from 0 at the left side to
    // -0.4 at the right.
    const Case cases[] = {
        {0.0, 0.3, 0.0},
        {30.0, 0.3 * c30, -0.4 * s30},
        {90.0, 0.0, -0.4},
        {180.0, 0.0, -0.3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.degrees) + " degrees");
        const double angle = c.degrees * kPi / 180.0;
        const CSecLimit top = view.MaxPos(angle);
        const CSecLimit bottom = view.MinPos(angle, SECOPT_POINTS);
        EXPECT_NEAR(top.Value(), c.topValue, 1e-12);
        EXPECT_NEAR(bottom.Value(), c.bottomValue, 1e-12);
        EXPECT_EQ(top.Type(), 1);
        EXPECT_EQ(top.Comp(), 0);
        EXPECT_EQ(bottom.Type(), 1);
        EXPECT_EQ(bottom.Poly(), 0);
        // The recorded corners are the extreme ones.
        const Vec2<double>& topPoint = outline.Point(top.Point());
        const Vec2<double>& bottomPoint = outline.Point(bottom.Point());
        EXPECT_NEAR(topPoint.y * std::cos(angle) - topPoint.x * std::sin(angle), c.topValue, 1e-12);
        EXPECT_NEAR(bottomPoint.y * std::cos(angle) - bottomPoint.x * std::sin(angle),
                    c.bottomValue, 1e-12);
        EXPECT_NEAR(view.Depth(angle), c.topValue - c.bottomValue, 1e-12);
        // Only this angle has a single corner on each side, so only here can the corner itself be
        // compared. Corner (0, 0.3) gives 0.260 against 0.210 for its neighbour (0.1, 0.3), and
        // (0.4, 0) gives -0.2, a depth of 0.460.
        if (c.degrees == 30.0)
        {
            EXPECT_EQ(topPoint, Vec2<double>(0.0, 0.3));
            EXPECT_EQ(bottomPoint, Vec2<double>(0.4, 0.0));
        }
    }
    EXPECT_EQ(view.MaxPosComp(0.0), 0);
}

TEST(CTarnexBase9, SkewPlaneStrainIsLinearAcrossTheNeutralAxis)
{
    const CSecComp l = Geometry(kL);
    const View view(With(l));
    // Kyy = 0.004, Kzz = -0.003: k = 0.005, neutral axis at atan2(0.003, 0.004).
    const CSecPlane plane(0.0007, Vec2<double>(0.004, -0.003));
    const double angle = plane.Value(4);
    ASSERT_NEAR(angle, std::atan2(0.003, 0.004), 1e-15);
    ASSERT_NEAR(plane.Value(3), 0.005, 1e-15);
    const NeutralAxisFrame frame(plane);

    CSecComp turned = l;
    // Turning the outline by -angle makes the neutral axis horizontal, so the y of a turned corner
    // is its distance across that axis. This gives a second route to the result of view.Rotate.
    turned.RotateBy(-angle);
    const CPolygon original = l.Polygon(0, 0.0);
    const CPolygon rotated = turned.Polygon(0, 0.0);
    ASSERT_EQ(original.NumPoint(), rotated.NumPoint());
    for (int k = 0; k < original.NumPoint(); ++k)
    {
        SCOPED_TRACE(k);
        const Vec2<double>& p = original.Point(k);
        const double across = view.Rotate(p, angle).y;
        EXPECT_NEAR(across, rotated.Point(k).y, 1e-12);
        EXPECT_NEAR(frame.Across(p), across, 1e-15);
        // Corner (0.4, 0) lies 0 * 0.8 - 0.4 * 0.6 = -0.24 across the axis, so its strain is
        // 0.0007 - 0.0012 = -0.0005. The plane gives the same directly: 0.0007 - 0.003 * 0.4.
        EXPECT_NEAR(plane.StrainAt(p), 0.0007 + 0.005 * across, 1e-15);
    }
    // The direction of growth, and the neutral axis along it carry no strain.
    const Vec2<double> direction = frame.Direction();
    EXPECT_NEAR(direction.x, std::cos(angle + kPi / 2.0), 1e-15);
    EXPECT_NEAR(direction.y, std::sin(angle + kPi / 2.0), 1e-15);
    EXPECT_NEAR(view.NeutralAxisOffset(plane), -0.0007 / 0.005, 1e-15);
    // The offset is -0.14 along (-0.6, 0.8), which is the point (0.084, -0.112). The curvatures
    // contribute -0.000448 and -0.000252 there and cancel the axial 0.0007.
    EXPECT_NEAR(plane.StrainAt(direction * view.NeutralAxisOffset(plane)), 0.0, 1e-15);
    // Without curvature there is no neutral axis, and the answer is NaN rather than an infinite
    // distance, so a caller has to test for it.
    EXPECT_TRUE(std::isnan(view.NeutralAxisOffset(CSecPlane(0.001, Vec2<double>(0.0, 0.0)))));
    // An angle below the tolerance leaves the point as it is.
    const Vec2<double> p(0.123, -0.456);
    EXPECT_EQ(view.Rotate(p, 1e-11), p);
}

TEST(CTarnexBase9, TrimmedPolygonCutsAtTheLimitStrain)
{
    const View view(With(Geometry("STD R 500 300")));
    // Strain 0.01 z: the part at 0.001 or more is z >= 0.1, a 300 by 150 mm strip.
    const CSecPlane flat(0.0, Vec2<double>(0.01, 0.0));
    // The rectangle runs from z = -0.25 to 0.25, so the cut at z = 0.1 leaves 0.15 above and 0.35
    // below. The two parts add up to the whole section.
    EXPECT_NEAR(view.TrimmedPolygon(0, flat, 0.001, true).Area(), 0.3 * 0.15, 1e-12);
    EXPECT_NEAR(view.TrimmedPolygon(0, flat, 0.001, false).Area(), 0.3 * 0.35, 1e-12);

    const CSecPlane skew = SecPlane(0.0002, 0.008, 0.6);
    // The cut lies at (-0.0004 - 0.0002) / 0.008 = -0.075 across the axis. The corners lie at
    // about 0.122 and 0.291 on either side of zero, so none falls on the cut and each part keeps
    // two of them.
    const double limit = -0.0004;
    for (const bool above : {true, false})
    {
        SCOPED_TRACE(above);
        const CPolygon trimmed = view.TrimmedPolygon(0, skew, limit, above);
        int atLimit = 0;
        for (const auto& point : trimmed.Points())
        {
            const double strain = skew.StrainAt(point);
            if (std::fabs(strain - limit) < 1e-12)
                ++atLimit;
            else
                EXPECT_EQ(strain > limit, above);
        }
        // A straight cut through a convex outline meets its boundary twice, so each part gains
        // exactly two points at the limit strain.
        EXPECT_EQ(atLimit, 2);
    }
    // A limit below every strain keeps everything above it and nothing below.
    EXPECT_EQ(view.TrimmedPolygon(0, flat, -1.0, true).NumPoint(), 4);
    // The part that vanishes comes back as a polygon without points, not as a sliver along an
    // edge.
    EXPECT_EQ(view.TrimmedPolygon(0, flat, -1.0, false).NumPoint(), 0);
}

TEST(CTarnexBase9, ComponentPolygonReachesTheHoleThroughACut)
{
    const View view(With(Geometry("GEO P M(0|0) L(400|0) L(400|300) L(0|300) "
                                  "M(100|100) L(300|100) L(300|200) L(100|200)")));
    ASSERT_EQ(view.Component(0).NumPolygon(), 2);
    // The description lists the hole in the same turning sense as the outer outline, yet the
    // component holds it clockwise. The opposite sense is what makes its area count as negative
    // below.
    ASSERT_TRUE(view.Component(0).IsClockwise(1));
    const CPolygon keyhole = view.ComponentPolygon(0);
    // Four outer corners, four hole corners and two repeated points that close the cut. The cut is
    // walked both ways and adds no area, leaving 0.12 - 0.02 = 0.10.
    EXPECT_EQ(keyhole.NumPoint(), 4 + 4 + 2);
    EXPECT_NEAR(keyhole.SignedArea(), 0.4 * 0.3 - 0.2 * 0.1, 1e-12);
    EXPECT_EQ(keyhole.Tolerance(), 0.001);
    // The extreme fibres of a component are read from that polygon.
    const CSecPlane plane(0.0, Vec2<double>(0.01, 0.0));
    // The strain here is 0.01 * 0 = 0, so no part of the section is stretched. Extreme tension
    // thus means the lowest strain, whatever its sign.
    EXPECT_NEAR(view.ExtremeTensionPosition(0, plane).y, 0.0, 1e-12);
    EXPECT_NEAR(view.ExtremeCompressionPosition(0, plane).y, 0.3, 1e-12);
    // A polygon without points has no extreme fibre and yields NaN coordinates.
    EXPECT_TRUE(std::isnan(view.ExtremeTensionPosition(plane, CPolygon(0.001)).x));
}

TEST(CTarnexBase9, CentroidOfReinforcementInTensionIsForceWeighted)
{
    CSecComp rectangle = Geometry("STD R 500 300");
    rectangle.SetBars({Bar(-0.1, -0.2, 0.020), Bar(0.1, -0.15, 0.016), Bar(0.0, 0.2, 0.020)});
    const View view(With(rectangle));
    // Strain 0.01 z: the bottom bars are at -0.002 and -0.0015, the top one in compression.
    const CSecPlane plane(0.0, Vec2<double>(0.01, 0.0));
    const double a1 = kPi * 0.020 * 0.020 / 4.0;
    const double a2 = kPi * 0.016 * 0.016 / 4.0;
    // The stresses are -320 and -255 MPa, the forces about -100.5 and -51.3 kN. Both are negative,
    // so the sign cancels in the quotients, giving a centroid near y = -0.032, z = -0.183.
    const double f1 = a1 * LawStress(-0.002);
    const double f2 = a2 * LawStress(-0.0015);
    const double y = (f1 * -0.1 + f2 * 0.1) / (f1 + f2);
    const double z = (f1 * -0.2 + f2 * -0.15) / (f1 + f2);

    Vec2<double> centroid;
    double strain = 0.0;
    double area = 0.0;
    ASSERT_TRUE(view.CentroidOfReinforcementInTension(centroid, strain, area, plane, 0));
    EXPECT_NEAR(centroid.x, y, 1e-12);
    EXPECT_NEAR(centroid.y, z, 1e-12);
    EXPECT_NEAR(strain, 0.01 * z, 1e-15);
    // The area is the plain sum of the tension bars, although the position is weighted by force.
    EXPECT_NEAR(area, a1 + a2, 1e-15);

    // A uniform compression has nothing in tension.
    EXPECT_FALSE(view.CentroidOfReinforcementInTension(
        centroid, strain, area, CSecPlane(0.001, Vec2<double>(0.0, 0.0)), 0));
    // The outputs still hold the results of the first call, so these checks show that a false
    // return also resets them to zero.
    EXPECT_EQ(centroid, Vec2<double>(0.0, 0.0));
    EXPECT_EQ(strain, 0.0);
    EXPECT_EQ(area, 0.0);
}

TEST(CTarnexBase9, BarPreStrainReadsTheCurve)
{
    const View view(With(Geometry("STD R 500 300")));
    // On the tension side sigma = b e + |a| e^2; a stress s < 0 is reached at
    // e = (-b + sqrt(b^2 + 4 |a| s)) / (2 |a|).
    auto strainAt = [](double s)
    { return (-kLawB + std::sqrt(kLawB * kLawB + 4.0 * -kLawA * s)) / (2.0 * -kLawA); };
    const double area = kPi * 0.02 * 0.02 / 4.0;
    struct Case
    {
        const char* name;
        Preload preload;
        double factor;
        double strain;
    };
    // A positive preload means tension and gives a negative strain. 300 MPa gives about -0.001838,
    // and half of it -0.000817 rather than -0.000919, because the factor scales the stress before
    // the curve is inverted. A strain preload is scaled directly, and PRELOAD_NONE ignores its
    // value.
    const Case cases[] = {
        {"stress", Preload(PRELOAD_STRESS, 300e6), 1.0, strainAt(-300e6)},
        {"stress, half", Preload(PRELOAD_STRESS, 300e6), 0.5, strainAt(-150e6)},
        {"force", Preload(PRELOAD_FORCE, 100e3), 1.0, strainAt(-100e3 / area)},
        {"strain", Preload(PRELOAD_STRAIN, 0.001), 2.0, -0.002},
        {"none", Preload(PRELOAD_NONE, 0.001), 1.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBar bar = Bar(0.0, 0.0, 0.02);
        bar.SetPreload(c.preload);
        const double strain = view.BarPreStrain(bar, LOADSTATE_SLS, c.factor);
        EXPECT_NEAR(strain, c.strain, 1e-12);
        EXPECT_NEAR(view.BarPreStrain(bar, c.factor), c.strain, 1e-12);
        EXPECT_NEAR(view.BarPreStress(bar, LOADSTATE_SLS, c.factor), LawStress(c.strain), 1e-3);
    }
    // The stress preload is met again on the curve.
    EXPECT_NEAR(LawStress(strainAt(-300e6)), -300e6, 1e-3);
}

TEST(CTarnexBase9, BarStressesAndExtremeBars)
{
    CSecComp rectangle = Geometry("STD R 500 300");
    rectangle.SetBars({Bar(-0.1, -0.2, 0.020), Bar(0.1, -0.15, 0.016), Bar(0.0, 0.2, 0.020)});
    const View view(With(rectangle));
    const CSecPlane plane(0.0, Vec2<double>(0.01, 0.0));
    const std::pair<double, double> stress = view.StressInBar(0, 0, plane);
    EXPECT_NEAR(stress.first, LawStress(-0.002), 1e-3);
    // The second value is the slope of the law at zero strain, not the tangent at the bar's
    // strain, which would be 120 GPa at -0.002.
    EXPECT_EQ(stress.second, kLawB);

    // The bottom half holds the first two bars; the first carries the greater stress.
    const CPolygon bottom({{-0.15, -0.25}, {0.15, -0.25}, {0.15, 0.0}, {-0.15, 0.0}}, POLY_SOLID);
    // The first index is the bar with the greatest tension and the second the one with the least.
    // The top bar lies outside the polygon and is left out.
    EXPECT_EQ(view.ExtremeBarIndices(0, bottom, plane), std::make_pair(0, 1));
    EXPECT_EQ(view.StressInExtremeBar(0, bottom, plane), view.StressInBar(0, 0, plane));
    const CPolygon empty({{1.0, 1.0}, {2.0, 1.0}, {2.0, 2.0}}, POLY_SOLID);
    // No bar inside gives -1 for both indices, so they must be checked before use. The stress
    // query answers the same case with zeros.
    EXPECT_EQ(view.ExtremeBarIndices(0, empty, plane), std::make_pair(-1, -1));
    EXPECT_EQ(view.StressInExtremeBar(0, empty, plane), std::make_pair(0.0, 0.0));

    const Vec2<double> steel = view.EffectiveSteelPosition(0, bottom, plane);
    // Squared diameters stand in for areas, since pi / 4 cancels in the quotient.
    const double f1 = 0.020 * 0.020 * LawStress(-0.002);
    const double f2 = 0.016 * 0.016 * LawStress(-0.0015);
    EXPECT_NEAR(steel.y, (f1 * -0.2 + f2 * -0.15) / (f1 + f2), 1e-12);
}

TEST(CTarnexBase9, ConcreteCurveIsTheCopyOfTheComponentAndTension)
{
    SolverSettings settings;
    settings.loadState = LOADSTATE_SLS;
    // The keys 0 and 2 leave a gap, so a look-up by position instead of by key would show up.
    for (const int component : {0, 2})
    {
        settings.components.emplace(
            component, SolverComponent(Geometry("STD R 500 300"), Deformation(), true));
        for (const MatTension tension : {MATTENSION_CRACKED, MATTENSION_UNCRACKED})
        {
            // Each copy carries its component and tension in the name of its SLS curve, so the
            // name shows which copy was picked. The ULS name is shared and shows only the load
            // state.
            CMatConc copy;
            copy.Curve(LOADSTATE_ULS).SetName(L"uls");
            copy.Curve(LOADSTATE_SLS)
                .SetName(L"sls " + std::to_wstring(component) + L" " + std::to_wstring(tension));
            settings.concreteMaterials[0][component].emplace(tension, copy);
        }
    }
    View view(settings);
    EXPECT_TRUE(view.IsCracked());
    EXPECT_EQ(view.ComponentMatCurve(2, LOADSTATE_SLS).Name(), L"sls 2 0");
    view.SetTension(MATTENSION_UNCRACKED);
    EXPECT_FALSE(view.IsCracked());
    EXPECT_EQ(view.ComponentMatCurve(2, LOADSTATE_SLS).Name(), L"sls 2 1");
    EXPECT_EQ(view.ComponentMatCurve(0, LOADSTATE_SLS).Name(), L"sls 0 1");
    EXPECT_EQ(view.ComponentMatCurve(2, LOADSTATE_ULS).Name(), L"uls");
    // The view is uncracked by now, yet the look-up by grade alone returns the cracked copy of
    // component 0. It does not follow SetTension.
    EXPECT_EQ(view.ConcreteMaterial(0).Curve(LOADSTATE_SLS).Name(), L"sls 0 0");
    // Without a load state the result is an empty curve, not an exception.
    EXPECT_TRUE(view.ComponentMatCurve(2, LOADSTATE_NONE).Name().empty());
    EXPECT_EQ(view.ComponentMatCurve(2, LOADSTATE_NONE).NumSegment(), 0);
    EXPECT_EQ(view.SolverComponentCount(), 2);

    // Copies share the code data and keep the tension in force.
    const View copy = view;
    EXPECT_EQ(copy.Tension(), MATTENSION_UNCRACKED);
}

namespace
{
// std::out_of_range derives from std::logic_error, so the first two handlers do not overlap; the
// general one has to stay last or it would hide them. Passing false for outOfRange means any other
// standard exception with the right text, not strictly a runtime_error.
template <class Call>
void ExpectError(const char* name, Call call, const std::string& message, bool outOfRange)
{
    SCOPED_TRACE(name);
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_TRUE(outOfRange);
        EXPECT_EQ(error.what(), message);
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_FALSE(outOfRange);
        EXPECT_EQ(error.what(), message);
    }
    catch (const std::exception& error)
    {
        EXPECT_FALSE(outOfRange);
        EXPECT_EQ(error.what(), message);
    }
}
} // namespace

TEST(CTarnexBase9, Errors)
{
    SolverSettings settings = With(Geometry("STD R 500 300"));
    settings.components.emplace(3,
                                SolverComponent(Geometry("STD R 100 100", 6), Deformation(), true));
    // The single entry is grade 0, component 0, cracked. Each concrete look-up below misses it at
    // a different level, and the message names the level that failed.
    settings.concreteMaterials[0][0].emplace(MATTENSION_CRACKED, CMatConc());
    const View view(settings);
    const CSecPlane plane(0.0, Vec2<double>(0.01, 0.0));
    // The polygon covers the whole section, so the missing tension steel comes from the component
    // having no bars, not from the clipping.
    const CPolygon anywhere({{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}}, POLY_SOLID);

    ExpectError(
        "grade", [&] { view.ConcreteMaterial(1, 0, MATTENSION_CRACKED); },
        "Material index not found", false);
    ExpectError(
        "grade, any component", [&] { view.ConcreteMaterial(1); }, "Material index not found",
        false);
    ExpectError(
        "component", [&] { view.ConcreteMaterial(0, 2, MATTENSION_CRACKED); },
        "Component index not found", false);
    ExpectError(
        "tension", [&] { view.ConcreteMaterial(0, 0, MATTENSION_UNCRACKED); },
        "Tension type not found", false);
    ExpectError(
        "tension through the curve",
        [&]
        {
            // SetTension changes the object, so this case uses its own view and leaves the shared
            // const one cracked.
            View uncracked(settings);
            uncracked.SetTension(MATTENSION_UNCRACKED);
            uncracked.ComponentMatCurve(0, LOADSTATE_SLS);
        },
        "Tension type not found", false);
    ExpectError(
        "material type", [&] { view.ComponentMatCurve(3, LOADSTATE_ULS); }, "invalid material type",
        false);
    ExpectError(
        "material type, SLS", [&] { view.ComponentMatCurve(3, LOADSTATE_SLS); },
        "invalid material type", false);
    ExpectError(
        "missing component", [&] { view.Component(1); }, "invalid map<K, T> key", true);
    ExpectError(
        "missing rebar grade", [&] { view.ReinforcementMaterial(7); }, "invalid map<K, T> key",
        true);
    ExpectError(
        "no tension steel", [&] { view.EffectiveSteelPosition(0, anywhere, plane); },
        "There is no tension steel", false);
    EXPECT_EQ(view.ComponentMatModel(3, LOADSTATE_ULS), Design::CMatModel(0));
    // Component 3 throws for ULS and SLS but not here: without a load state the empty curve is
    // returned despite the material type.
    EXPECT_TRUE(view.ComponentMatCurve(3, LOADSTATE_NONE).Name().empty());
}

TEST(CTarnexBase9, TiesKeepTheFirstComponentMet)
{
    SolverSettings settings = With(Geometry("STD R 500 300 [T(400|0)]"));
    settings.components.emplace(5, SolverComponent(Geometry("STD R 500 300"), Deformation(), true));
    settings.components.emplace(
        2, SolverComponent(Geometry("STD R 500 300 [T(800|0)]"), Deformation(), true));
    const View view(settings);
    // The three rectangles differ only in y, so their tops tie at z = 0.25 and their bottoms at
    // -0.25. Component 0 must win both.
    EXPECT_EQ(view.MaxPos(0.0).Comp(), 0);
    EXPECT_EQ(view.MinPos(0.0, SECOPT_POINTS).Comp(), 0);
    EXPECT_NEAR(view.Depth(0.0), 0.5, 1e-12);
    // Across a vertical neutral axis the section spans from y = -0.15 to 0.95.
    EXPECT_EQ(view.MaxPos(-kPi / 2.0).Comp(), 2);
    // At -90 degrees the coordinate is y itself. Component 5 starts at -0.15 and component 2,
    // shifted by 0.8, ends at 0.95, so the depth of 1.1 spans separate components and the gaps
    // between them.
    EXPECT_EQ(view.MinPos(-kPi / 2.0, SECOPT_POINTS).Comp(), 5);
    EXPECT_NEAR(view.Depth(-kPi / 2.0), 1.1, 1e-12);
}
