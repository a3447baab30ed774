/*
 * Pins down the rounding, angle, area, centre and line helpers with inputs whose answers are
 * known. Rounding is compared exactly, while most geometric results get a tolerance. Sphere
 * centres are judged by their equal distance from the given points, so those tables need no
 * expected centre. Degenerate input is tested as part of the contract: centres come back
 * non-finite, and a failed line intersection leaves its output untouched.
 */
#include "VmNumeric/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace Kavro
{
namespace
{

constexpr double kPi = std::numbers::pi;
// Geometry of unit-sized inputs: a few ulps of rounding per operation.
constexpr double kTol = 1e-12;

TEST(Round, Table)
{
    struct Case
    {
        const char* name;
        double value;
        // Negative counts round to the left of the decimal point: 1250 with -2 gives 1300.
        int decimals;
        double expected;
    };
    const Case cases[] = {
        {"six decimals", 0.0012345678, 6, 0.001235},
        {"six decimals, negative", -0.0012345678, 6, -0.001235},
        {"half away from zero", 0.5, 0, 1.0},
        {"negative half away from zero", -2.5, 0, -3.0},
        {"exact binary half", 0.125, 2, 0.13},
        // 2.675 is stored as 2.67499999999999982 and 1.005 as 1.00499999999999989; both are
        // shown, typed and rounded by hand as halves.
        {"shown as a half", 2.675, 2, 2.68},
        {"shown as a half, below one", 1.005, 2, 1.01},
        {"carry through nines", 9.9995, 3, 10.0},
        {"representation noise", 0.1 + 0.2, 6, 0.3},
        {"beyond the last digit", 0.1 + 0.2, 17, 0.1 + 0.2},
        {"below half of the last place", 0.0004, 3, 0.0},
        {"prestrain", -0.00123456789, 6, -0.001235},
        {"hundreds", 1250.0, -2, 1300.0},
        {"tens, negative", -1234.0, -1, -1230.0},
        {"already round", 0.001, 6, 0.001},
        {"too large to carry a fraction", 1e300, 6, 1e300},
        {"zero", 0.0, 6, 0.0},
    };
    // With 17 decimals, 0.1 + 0.2 (0.30000000000000004) already ends at the last kept digit and
    // must come back unchanged.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The result must be the double nearest the decimal answer, so compare exactly.
        EXPECT_EQ(Round(c.value, c.decimals), c.expected);
    }
    // NaN compares unequal even to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(Round(std::nan(""), 6)));
    EXPECT_EQ(Round(-INFINITY, 2), -INFINITY);
    // EXPECT_EQ treats -0.0 and 0.0 as equal; only the sign bit tells them apart.
    EXPECT_FALSE(std::signbit(Round(-0.0004, 3))) << "a zero result is +0, never -0";
    // A negative half, which goes away from zero, unlike -0.0004 above.
    EXPECT_EQ(Round(-0.0005, 3), -0.001);
}

TEST(FormatAngle, WrapsIntoOneTurn)
{
    struct Case
    {
        const char* name;
        double angle;
        // Lies in [0, 2π): a full turn maps to 0, and -7π plus four turns gives π.
        double expected;
    };
    const Case cases[] = {
        {"zero", 0.0, 0.0},
        {"inside", 1.0, 1.0},
        {"minus a quarter turn", -kPi / 2, 3 * kPi / 2},
        {"atan2 of (0, -1) is pi", std::atan2(0.0, -1.0), kPi},
        {"atan2 of (-0, -1) is -pi", std::atan2(-0.0, -1.0), kPi},
        {"full turn", 2 * kPi, 0.0},
        {"two and a quarter turns", 4.5 * kPi, 0.5 * kPi},
        {"minus three and a half turns", -7 * kPi, kPi},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(FormatAngle(c.angle), c.expected, kTol);
    }
    // A tiny negative angle must not come back as 2π, which lies outside [0, 2π).
    const double tiny = FormatAngle(-1e-20);
    // In double precision 2π - 1e-20 rounds to 2π itself, so adding one turn to a negative angle
    // is not enough to stay below the upper end.
    EXPECT_GE(tiny, 0.0);
    EXPECT_LT(tiny, 2 * kPi);
    EXPECT_TRUE(std::isnan(FormatAngle(std::nan(""))));
}

TEST(Areas, TriangleAndTetrahedron)
{
    // Right triangle with legs 3 and 4: area 6, in any plane and any vertex order.
    EXPECT_NEAR(TriangleArea(Vec3<double>{0, 0, 0}, {3, 0, 0}, {0, 4, 0}), 6.0, kTol);
    // The legs run along z and y in the plane x = 1, so a formula using only x and y would give 0.
    EXPECT_NEAR(TriangleArea(Vec3<double>{1, 1, 1}, {1, 1, 5}, {1, 4, 1}), 6.0, kTol);
    // These vertices run clockwise, where a signed formula would give -6.
    EXPECT_NEAR(TriangleArea(Vec2<double>{0, 4}, {3, 0}, {0, 0}), 6.0, kTol);
    // Corner tetrahedron of the box 1 × 2 × 3: 1·2·3 / 6 = 1, never negative.
    EXPECT_NEAR(TetrahedronVolume(Vec3<double>{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}), 1.0,
                kTol);
    // Swapping the second and third corners turns the triple product from 6 to -6; the volume must
    // stay 1.
    EXPECT_NEAR(TetrahedronVolume(Vec3<double>{0, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 0, 3}), 1.0,
                kTol);
    EXPECT_NEAR(TetrahedronVolume(0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3), 1.0, kTol);
    // All four points have z = 0, and with such small integers the determinant is exactly zero, so
    // no tolerance is needed.
    EXPECT_EQ(TetrahedronVolume(0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0), 0.0);
}

TEST(SphereCentre, EquidistantFromItsFourPoints)
{
    struct Case
    {
        const char* name;
        Vec3<double> p[4];
    };
    // The second row has edges of a few units at coordinates in the thousands, where squaring
    // absolute coordinates would cost digits.
    const Case cases[] = {
        {"corner tetrahedron", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"far from the origin",
         {{1e3, 2e3, -5e2},
          {1e3 + 2, 2e3, -5e2},
          {1e3, 2e3 + 3, -5e2},
          {1e3 + 1, 2e3 + 1, -5e2 + 4}}},
        {"slender", {{0, 0, 0}, {10, 0, 0}, {0, 0.1, 0}, {3, 2, 0.05}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vec3<double> centre;
        ASSERT_TRUE(SphereCentre(c.p[0], c.p[1], c.p[2], c.p[3], centre));
        // The tolerance is relative because a flat tetrahedron can have a huge sphere: the slender
        // row's centre is near (5, 0.05, -172), giving a radius of about 172 although its longest
        // edge is 10.
        const double radius = (centre - c.p[0]).norm();
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR((centre - c.p[i]).norm(), radius, 1e-9 * radius);
    }
    // Closed form: the corner tetrahedron's sphere is centred at (1/2, 1/2, 1/2).
    const Vec3<double> centre = SphereCentre({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    EXPECT_NEAR(centre.x, 0.5, kTol);
    EXPECT_NEAR(centre.y, 0.5, kTol);
    EXPECT_NEAR(centre.z, 0.5, kTol);
}

TEST(SphereCentre, DegeneratePointsGiveANonFiniteCentre)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        Vec3<double> p[4];
    };
    // The tilted row lies in the plane z = x + y, so flatness must be recognised away from the
    // coordinate planes too.
    const Case cases[] = {
        {"coplanar", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
        {"coplanar, tilted", {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}}},
        {"coincident", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
        {"not a number", {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vec3<double> centre;
        EXPECT_FALSE(SphereCentre(c.p[0], c.p[1], c.p[2], c.p[3], centre));
        // One non-finite coordinate is enough to make the norm non-finite, so a caller that
        // ignores the returned false still cannot get a plausible centre.
        EXPECT_FALSE(std::isfinite((centre - c.p[0]).norm()));
        EXPECT_FALSE(SphereCentre(c.p[0], c.p[1], c.p[2], c.p[3]).isValid());
    }
}

TEST(CircleCentre, EquidistantOrNonFinite)
{
    const Vec2<double> a{0, 0}, b{4, 0}, c{0, 2};
    // The angle at a is a right angle, so the centre is the midpoint of b and c, (2, 1).
    const Vec2<double> centre = CircleCentre(a, b, c);
    EXPECT_NEAR(centre.x, 2.0, kTol);
    EXPECT_NEAR(centre.y, 1.0, kTol);
    // (8, 0) is collinear with a and b, and no circle passes through three such points.
    EXPECT_FALSE(CircleCentre(a, b, {8, 0}).isValid());
}

TEST(LineIntersect, LineAlongADirectionAgainstALineThroughTwoPoints)
{
    // The arguments are the point a, the points b and c of the other line, then the direction
    // through a.
    Vec2<double> crossing;
    // Through (0, 1) along (1, 0), against the line through (2, -1) and (2, 5): (2, 1).
    ASSERT_TRUE(LineIntersect({0, 1}, {2, -1}, {2, 5}, {1, 0}, crossing));
    EXPECT_NEAR(crossing.x, 2.0, kTol);
    EXPECT_NEAR(crossing.y, 1.0, kTol);
    // The crossing may lie outside the segment from b to c and behind a.
    ASSERT_TRUE(LineIntersect({5, 5}, {0, 0}, {1, 0}, {1, 1}, crossing));
    EXPECT_NEAR(crossing.x, 0.0, kTol);
    EXPECT_NEAR(crossing.y, 0.0, kTol);

    // A recognisable value that must survive all three failing calls below.
    const Vec2<double> before{-7, -7};
    crossing = before;
    EXPECT_FALSE(LineIntersect({0, 1}, {0, 0}, {3, 0}, {2, 0}, crossing)); // parallel
    EXPECT_FALSE(LineIntersect({0, 1}, {0, 0}, {3, 0}, {0, 0}, crossing)); // no direction
    EXPECT_FALSE(LineIntersect({0, 1}, {2, 2}, {2, 2}, {1, 0}, crossing)); // b equals c
    EXPECT_EQ(crossing, before);
}

} // namespace
} // namespace Kavro
