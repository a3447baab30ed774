/*
 * Checks the point-in-tetrahedron and ray-triangle queries against hand-computed answers and
 * against the geometry itself. The table tests compare the returned verdict and then rebuild the
 * point from the returned weights, so a weight given to the wrong corner shows up even where the
 * verdict is right. Another test shoots rays at an edge shared by two triangles, and the last one
 * checks the smallest singular value of two 4 x 4 matrices.
 */
#include "VmGeom/Geometry3D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Barycentric arithmetic on coordinates of order 1: a few roundings.
constexpr double kTolerance = 1e-12;

// No corner is the origin: a corner at zero would drop out of the weighted sum and leave its
// weight checked by the total alone.
const Vec3<double> kP0(1.0, 1.0, 1.0);
const Vec3<double> kP1(3.0, 1.0, 1.0);
const Vec3<double> kP2(1.0, 4.0, 1.0);
const Vec3<double> kP3(1.0, 1.0, 5.0);

TEST(IsInTetrahedron, WeightsSumToOneAndReproduceThePoint)
{
    struct Case
    {
        const char* name;
        Vec3<double> point;
        // Boundary points count as inside: the corner, face and edge rows expect true.
        bool inside;
    };
    // The tetrahedron spans 2, 3 and 4 along the axes from (1, 1, 1): a point
    // (1 + 2a, 1 + 3b, 1 + 4c) has the weights (1 - a - b - c, a, b, c).
    const std::vector<Case> cases{
        {"interior", {1.0 + 2 * 0.2, 1.0 + 3 * 0.3, 1.0 + 4 * 0.1}, true},
        {"corner", kP2, true},
        {"on a face", {1.0 + 2 * 0.5, 1.0 + 3 * 0.5, 1.0}, true},
        {"on an edge", {2.0, 1.0, 1.0}, true},
        {"just outside the slanted face", {1.0 + 2 * 0.4, 1.0 + 3 * 0.4, 1.0 + 4 * 0.2000001},
         false},
        {"behind a face", {1.5, 1.5, 0.999}, false},
        {"far away", {-10.0, 5.0, 3.0}, false},
    };
    for (const auto& c : cases)
    {
        // The narrowest miss has a = b = 0.4 and c = 0.2000001, so the first weight is -1e-7:
        // tiny, but far above rounding error, and it must decide the verdict.
        SCOPED_TRACE(c.name);
        std::array<double, 4> w{};
        EXPECT_EQ(Kavro::isInTetrahedron(kP0, kP1, kP2, kP3, c.point, w), c.inside);
        // The weights must be right for outside points too. (1.5, 1.5, 0.999) has a = 0.25, b =
        // 1/6 and c = -0.00025; the negative weight marks it as outside, yet all four still sum to
        // one.
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, kTolerance);
        const Vec3<double> back = kP0 * w[0] + kP1 * w[1] + kP2 * w[2] + kP3 * w[3];
        EXPECT_NEAR(back.x, c.point.x, kTolerance);
        EXPECT_NEAR(back.y, c.point.y, kTolerance);
        EXPECT_NEAR(back.z, c.point.z, kTolerance);
    }
    std::array<double, 4> w{};
    // Here a = 0.4 / 2, b = 0.9 / 3 and c = 0.4 / 4, which leaves 0.4 for the first corner. The
    // weights follow the order of the corner arguments.
    ASSERT_TRUE(Kavro::isInTetrahedron(kP0, kP1, kP2, kP3, {1.4, 1.9, 1.4}, w));
    EXPECT_NEAR(w[0], 0.4, kTolerance);
    EXPECT_NEAR(w[1], 0.2, kTolerance);
    EXPECT_NEAR(w[2], 0.3, kTolerance);
    EXPECT_NEAR(w[3], 0.1, kTolerance);
}

TEST(IsInTetrahedron, FlatTetrahedronContainsNothing)
{
    // Starting from ones proves that the call itself writes the zeros.
    std::array<double, 4> w{1, 1, 1, 1};
    // The point lies within the square of the four corners, but without volume the weights are not
    // unique, so the answer must be false.
    EXPECT_FALSE(Kavro::isInTetrahedron({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                        {0.2, 0.2, 0.0}, w));
    EXPECT_EQ(w, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(RayTriangle, HalfLineFromTheFirstPointThroughTheSecond)
{
    // Triangle in the plane x = 2.
    const std::array<Vec3<double>, 3> triangle{
        Vec3<double>(2.0, 0.0, 0.0), Vec3<double>(2.0, 4.0, 0.0), Vec3<double>(2.0, 0.0, 4.0)};
    struct Case
    {
        const char* name;
        // Start point and a second point that only gives the direction; the half-line runs on past
        // it.
        std::array<Vec3<double>, 2> ray;
        // Whether edges and corners count as hits. The rows that pass false aim at the interior or
        // away from the triangle.
        bool inclusive;
        bool hit;
        Vec3<double> crossing;
    };
    const std::vector<Case> cases{
        {"crossing beyond the second point", {{{0, 1, 1}, {1, 1, 1}}}, true, true, {2, 1, 1}},
        {"crossing before the second point", {{{0, 1, 1}, {5, 1, 1}}}, true, true, {2, 1, 1}},
        {"plane behind the start", {{{3, 1, 1}, {4, 1, 1}}}, true, false, {}},
        {"start on the triangle", {{{2, 1, 1}, {3, 1, 1}}}, true, true, {2, 1, 1}},
        {"parallel to the plane", {{{0, 1, 1}, {0, 2, 1}}}, true, false, {}},
        {"degenerate ray", {{{0, 1, 1}, {0, 1, 1}}}, true, false, {}},
        {"misses beside the slanted edge", {{{0, 2.1, 2}, {1, 2.1, 2}}}, true, false, {}},
        {"through an edge, inclusive", {{{0, 2, 2}, {1, 2, 2}}}, true, true, {2, 2, 2}},
        {"through a corner, inclusive", {{{0, 0, 0}, {1, 0, 0}}}, true, true, {2, 0, 0}},
        {"slanted, half-line", {{{0, 0, 0}, {1, 0.5, 0.5}}}, false, true, {2, 1, 1}},
        {"slanted, behind", {{{0, 0, 0}, {-1, -0.5, -0.5}}}, false, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A value off the triangle's plane, so any write to the point on a miss is noticed.
        Vec3<double> point(-7.0, -7.0, -7.0);
        Vec3<double> weights;
        const bool hit =
            Kavro::intersect3D_RayTriangle(c.ray, triangle, point, weights, c.inclusive);
        EXPECT_EQ(hit, c.hit);
        if (!c.hit)
        {
            EXPECT_EQ(point, Vec3<double>(-7.0, -7.0, -7.0)); // left unchanged
            continue;
        }
        EXPECT_NEAR(point.x, c.crossing.x, kTolerance);
        EXPECT_NEAR(point.y, c.crossing.y, kTolerance);
        EXPECT_NEAR(point.z, c.crossing.z, kTolerance);
        EXPECT_NEAR(weights.x + weights.y + weights.z, 1.0, kTolerance);
        // x, y and z weigh the first, second and third vertex: the crossing (2, 1, 1) has the
        // weights 0.5, 0.25 and 0.25.
        const Vec3<double> back =
            triangle[0] * weights.x + triangle[1] * weights.y + triangle[2] * weights.z;
        EXPECT_NEAR(back.x, point.x, kTolerance);
        EXPECT_NEAR(back.y, point.y, kTolerance);
        EXPECT_NEAR(back.z, point.z, kTolerance);

        Vec3<double> pointOnly;
        EXPECT_TRUE(Kavro::intersect3D_RayTriangle(c.ray, triangle, pointOnly, c.inclusive));
        // The overload without weights must agree to the last bit, hence no tolerance.
        EXPECT_EQ(pointOnly, point);
    }
}

TEST(RayTriangle, BothTrianglesFindASharedEdgeWhenInclusive)
{
    // Two triangles sharing the diagonal of the square x = 1, |y|, |z| <= 1; rays through
    // points of the diagonal computed with rounding.
    const std::array<Vec3<double>, 3> a{Vec3<double>(1, -1, -1), Vec3<double>(1, 1, -1),
                                        Vec3<double>(1, 1, 1)};
    const std::array<Vec3<double>, 3> b{Vec3<double>(1, -1, -1), Vec3<double>(1, 1, 1),
                                        Vec3<double>(1, -1, 1)};
    for (int i = 1; i < 50; ++i)
    {
        // The sine term shifts s by at most 1e-13, so the rays do not only meet neat fractions. y
        // and z stay equal, which keeps each ray aimed at the diagonal.
        const double s = -1.0 + 2.0 * i / 50.0 + 1e-13 * std::sin(i);
        const std::array<Vec3<double>, 2> ray{Vec3<double>(0, 0, 0), Vec3<double>(0.3, 0.3 * s,
                                                                                   0.3 * s)};
        Vec3<double> point;
        const bool hitA = Kavro::intersect3D_RayTriangle(ray, a, point, true);
        const bool hitB = Kavro::intersect3D_RayTriangle(ray, b, point, true);
        // The diagonal joins the first and third vertex of a but the first and second of b, so
        // different edge tests must both accept it. If both refused, a ray could slip between the
        // triangles.
        EXPECT_TRUE(hitA && hitB) << s;
    }
}

TEST(SmallestSingularValue, OfKnownMatrices)
{
    // The singular values of a diagonal matrix are the absolute entries, here 4, 3, 0.5 and 2, so
    // -3 must not be taken for the smallest.
    EXPECT_NEAR(Kavro::Util::SmallestSingularValue(
                    {{{4, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 2}}}),
                0.5, kTolerance);
    // Rows of four coplanar points followed by 1: rank 3.
    EXPECT_NEAR(Kavro::Util::SmallestSingularValue(
                    {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}}),
                0.0, kTolerance);
}

} // namespace
