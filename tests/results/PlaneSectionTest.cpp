/*
 * Cuts small triangle meshes with a plane, given by a point and a normal, and checks the curves
 * that come back. A single triangle shows the open case and the treatment of a vertex on the
 * plane. The octahedron helpers supply a closed surface for the loop, miss and two-loop cases.
 * Curve and point counts are asserted before any indexing, so a wrong count ends the test first.
 */
#include "results/PlaneSection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using Kavro::Data::Pellix9::PlaneSection;
using Point3 = std::array<double, 3>;

// Interpolation along edges of unit length: a few roundings.
constexpr double kTolerance = 1e-12;

void ExpectPoint(const Point3& actual, const Point3& expected)
{
    EXPECT_NEAR(actual[0], expected[0], kTolerance);
    EXPECT_NEAR(actual[1], expected[1], kTolerance);
    EXPECT_NEAR(actual[2], expected[2], kTolerance);
}

TEST(PlaneSection, OneTriangleWithAVertexOnThePlane)
{
    // The vertex (0, 1, 0) lies on the plane and counts as not positive.
    const auto curves = PlaneSection({{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}},
                                     {0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_FALSE(curves[0].closed);
    ASSERT_EQ(curves[0].points.size(), 2u);
    // Edge 0-1 runs from x = -1 to 1 and crosses halfway; edge 1-2 crosses at its end, vertex 2.
    // Edge 2-0 has no positive end, so it adds no point.
    ExpectPoint(curves[0].points[0], {0, 0, 0});
    ExpectPoint(curves[0].points[1], {0, 1, 0});
}

/// The octahedron with corners at +-1 on each axis, triangles facing outwards.
std::vector<std::array<int, 3>> OctahedronFaces()
{
    // 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z
    return {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
            {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
}
// The order must match the corner numbers used by OctahedronFaces.
const std::vector<Point3> kOctahedron{{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                      {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};

TEST(PlaneSection, ClosedSurfaceGivesClosedCurve)
{
    const auto curves = PlaneSection(kOctahedron, OctahedronFaces(), {0, 0, 0.5}, {0, 0, 1});
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_TRUE(curves[0].closed);
    ASSERT_EQ(curves[0].points.size(), 4u);
    // The four points (+-0.5, 0, 0.5), (0, +-0.5, 0.5), each once, consecutive ones adjacent.
    int found = 0;
    for (const auto& p : curves[0].points)
    {
        EXPECT_NEAR(p[2], 0.5, kTolerance);
        EXPECT_NEAR(std::abs(p[0]) + std::abs(p[1]), 0.5, kTolerance);
        // One bit per expected corner, so 15 means all four were met.
        found |= (p[0] > 0.25 ? 1 : 0) | (p[0] < -0.25 ? 2 : 0) | (p[1] > 0.25 ? 4 : 0) |
                 (p[1] < -0.25 ? 8 : 0);
    }
    EXPECT_EQ(found, 15);
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& a = curves[0].points[i];
        // The modulo also checks the closing segment from point 3 to point 0. Opposite corners
        // would be 1 apart, not sqrt(0.5).
        const auto& b = curves[0].points[(i + 1) % 4];
        EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1]), std::sqrt(0.5), kTolerance);
    }
}

TEST(PlaneSection, PlaneMissingTheMeshGivesNothing)
{
    EXPECT_TRUE(PlaneSection(kOctahedron, OctahedronFaces(), {0, 0, 2}, {0, 0, 1}).empty());
    EXPECT_TRUE(PlaneSection({}, {}, {0, 0, 0}, {1, 0, 0}).empty());
}

TEST(PlaneSection, TwoSeparateLoops)
{
    // Two octahedra side by side, cut through both.
    std::vector<Point3> vertices = kOctahedron;
    for (const auto& v : kOctahedron)
        vertices.push_back({v[0] + 5.0, v[1], v[2]});
    auto faces = OctahedronFaces();
    // Offset 6 skips the first octahedron's vertices: face {0, 2, 4} becomes {6, 8, 10}.
    for (const auto& f : OctahedronFaces())
        faces.push_back({f[0] + 6, f[1] + 6, f[2] + 6});
    // Only the -z corner of each octahedron lies below this plane, so its four edges give four
    // points.
    const auto curves = PlaneSection(vertices, faces, {0, 0, -0.25}, {0, 0, 1});
    ASSERT_EQ(curves.size(), 2u);
    for (const auto& curve : curves)
    {
        EXPECT_TRUE(curve.closed);
        EXPECT_EQ(curve.points.size(), 4u);
    }
}

} // namespace
