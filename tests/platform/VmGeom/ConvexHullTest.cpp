#include "VmGeom/ConvexHull.h"
#include "VmGeom/Geometry3D.h"
#include "VmGeom/Tetrahedron3DMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace
{

using Kavro::Util::CConvexHull;
using Kavro::Util::Mesh::CTetrahedron3DMesh;
using Points = std::vector<Vec3<double>>;

// Relative tolerance of volume sums: rounding of a few thousand triple products.
constexpr double kVolumeTolerance = 1e-9;

/// Points spread evenly over the unit sphere (golden-angle spiral).
Points SpherePoints(int count)
{
    Points points;
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const double r = std::sqrt(1.0 - z * z);
        points.emplace_back(r * std::cos(golden * i), r * std::sin(golden * i), z);
    }
    return points;
}

/// A 5 x 5 x 5 grid of the unit cube: 98 points lie in the six faces without being corners,
/// 27 lie inside.
Points CubeGrid()
{
    Points points;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                points.emplace_back(i * 0.25, j * 0.25, k * 0.25);
    return points;
}

Points RandomPoints(int count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Points points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(uniform(generator), uniform(generator), uniform(generator));
    return points;
}

/// Checks that the triangles close a surface of genus 0 whose outward side sees every point.
void ExpectClosedHullOf(const Points& points, const CConvexHull& hull)
{
    const auto& triangles = hull.getHullTriangles();
    ASSERT_FALSE(triangles.empty());
    std::map<std::pair<int, int>, int> directedEdges;
    std::set<int> corners;
    for (const auto& t : triangles)
    {
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_GE(t[k], 0);
            ASSERT_LT(t[k], static_cast<int>(points.size()));
            corners.insert(t[k]);
            ++directedEdges[{t[k], t[(k + 1) % 3]}];
        }
    }
    // Closed and consistently turned: each directed edge once, its reverse exactly once.
    for (const auto& [edge, count] : directedEdges)
    {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(directedEdges.count({edge.second, edge.first}), 1u)
            << edge.first << "-" << edge.second;
    }
    const long long vertices = static_cast<long long>(corners.size());
    const long long edges = static_cast<long long>(directedEdges.size()) / 2;
    const long long faces = static_cast<long long>(triangles.size());
    EXPECT_EQ(vertices - edges + faces, 2);

    // Every input point lies on the inner side of every (outward) triangle plane.
    for (const auto& t : triangles)
    {
        const Vec3<double> normal =
            (points[t[1]] - points[t[0]]).cross(points[t[2]] - points[t[0]]);
        const double length = normal.norm();
        if (length < 1e-12)
            continue; // a sliver of a triangulated flat facet has no direction of its own
        for (const auto& p : points)
            EXPECT_LE((p - points[t[0]]).dot(normal) / length, 1e-9);
    }
}

TEST(ConvexHull, PointsOnSphereGiveClosedHullContainingAll)
{
    const Points points = SpherePoints(400);
    const CConvexHull hull(points);
    ExpectClosedHullOf(points, hull);
    // Every point of a sphere is a corner: V = 400, so F = 2V - 4.
    EXPECT_EQ(hull.getHullTriangles().size(), 796u);
    // The inscribed polyhedron's volume approaches 4π/3 from below.
    EXPECT_LT(hull.Volume(), 4.0 * std::numbers::pi / 3.0);
    EXPECT_GT(hull.Volume(), 0.98 * 4.0 * std::numbers::pi / 3.0);
}

TEST(ConvexHull, DuplicatesInteriorAndCoplanarPointsKeepItClosed)
{
    struct Case
    {
        const char* name;
        Points points;
        double volume;
    };
    Points sphereWithExtras = SpherePoints(200);
    for (int i = 0; i < 200; i += 7)
        sphereWithExtras.push_back(sphereWithExtras[i]); // exact duplicates
    for (const auto& p : SpherePoints(50))
        sphereWithExtras.push_back(p * 0.5); // interior
    sphereWithExtras.emplace_back(0.0, 0.0, 0.0);
    const std::vector<Case> cases{
        {"cube grid, many points in each face", CubeGrid(), 1.0},
        {"sphere with duplicates and interior points", sphereWithExtras,
         CConvexHull(SpherePoints(200)).Volume()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CConvexHull hull(c.points);
        ExpectClosedHullOf(c.points, hull);
        EXPECT_NEAR(hull.Volume(), c.volume, kVolumeTolerance * c.volume);
    }
}

TEST(ConvexHull, InputWithoutVolumeThrows)
{
    struct Case
    {
        const char* name;
        Points points;
    };
    const std::vector<Case> cases{
        {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"coplanar points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.2, 0}}},
        {"collinear points", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
        {"coincident points", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(CConvexHull{c.points}, std::runtime_error);
        EXPECT_THROW(CTetrahedron3DMesh(c.points).getTetrahedronMesh(), std::runtime_error);
    }
    Points withNaN = SpherePoints(10);
    withNaN[3].y = std::nan("");
    EXPECT_THROW(CConvexHull{withNaN}, std::invalid_argument);
    EXPECT_THROW(CTetrahedron3DMesh(withNaN).getTetrahedronMesh(), std::invalid_argument);
}

TEST(TetrahedronMesh, FillsTheHullWithoutOverlap)
{
    struct Case
    {
        const char* name;
        Points points;
    };
    Points sphereAndCentre = SpherePoints(300);
    sphereAndCentre.emplace_back(0.0, 0.0, 0.0);
    Points scaled = RandomPoints(400, 7);
    for (auto& p : scaled)
        p = {p.x * 1e6, p.y * 2e4, p.z * 3e4}; // load-like: force and moments of unlike size
    const std::vector<Case> cases{
        {"random points in a cube", RandomPoints(500, 42)},
        {"co-spherical points with centre", sphereAndCentre},
        {"cube grid (co-spherical and coplanar groups)", CubeGrid()},
        {"anisotropic scales", scaled},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto tetrahedra = CTetrahedron3DMesh(c.points).getTetrahedronMesh();
        ASSERT_FALSE(tetrahedra.empty());
        double sum = 0.0;
        for (const auto& t : tetrahedra)
        {
            const Vec3<double>& p0 = c.points[t[0]];
            const double signedVolume = (c.points[t[1]] - p0)
                                            .cross(c.points[t[2]] - p0)
                                            .dot(c.points[t[3]] - p0) /
                                        6.0;
            EXPECT_GT(signedVolume, 0.0);
            sum += signedVolume;
        }
        const double hullVolume = CConvexHull(c.points).Volume();
        EXPECT_NEAR(sum, hullVolume, kVolumeTolerance * hullVolume);

        // No overlap: a random point of the hull lies strictly inside at most one tetrahedron.
        // Volumes summing to the hull's then also mean there is no gap.
        std::mt19937 generator(3);
        std::uniform_int_distribution<size_t> pick(0, tetrahedra.size() - 1);
        std::uniform_real_distribution<double> unit(0.05, 1.0);
        for (int sample = 0; sample < 200; ++sample)
        {
            const auto& t = tetrahedra[pick(generator)];
            double w[4] = {unit(generator), unit(generator), unit(generator), unit(generator)};
            const double total = w[0] + w[1] + w[2] + w[3];
            Vec3<double> p(0.0, 0.0, 0.0);
            for (int k = 0; k < 4; ++k)
                p += c.points[t[k]] * (w[k] / total);
            int strictlyInside = 0;
            for (const auto& other : tetrahedra)
            {
                std::array<double, 4> weights{};
                if (Kavro::isInTetrahedron(c.points[other[0]], c.points[other[1]],
                                           c.points[other[2]], c.points[other[3]], p, weights) &&
                    weights[0] > 1e-7 && weights[1] > 1e-7 && weights[2] > 1e-7 &&
                    weights[3] > 1e-7)
                    ++strictlyInside;
            }
            EXPECT_EQ(strictlyInside, 1);
        }
    }
}

TEST(TetrahedronMesh, DuplicatePointsAreUsedOnce)
{
    Points points = RandomPoints(60, 5);
    const Points unique = points;
    points.insert(points.end(), unique.begin(), unique.begin() + 20);
    const auto tetrahedra = CTetrahedron3DMesh(points).getTetrahedronMesh();
    double sum = 0.0;
    for (const auto& t : tetrahedra)
        sum += (points[t[1]] - points[t[0]])
                   .cross(points[t[2]] - points[t[0]])
                   .dot(points[t[3]] - points[t[0]]) /
               6.0;
    const double hullVolume = CConvexHull(unique).Volume();
    EXPECT_NEAR(sum, hullVolume, kVolumeTolerance * hullVolume);
}

TEST(ConvexHull, ConcurrentRunsGiveTheSerialAnswers)
{
    // Each run has its own Qhull state, so runs on several threads do not disturb each other.
    std::vector<Points> inputs;
    for (unsigned seed = 0; seed < 8; ++seed)
        inputs.push_back(RandomPoints(300, seed));
    std::vector<std::vector<std::array<int, 3>>> serialHulls;
    std::vector<std::vector<std::array<int, 4>>> serialMeshes;
    for (const auto& points : inputs)
    {
        serialHulls.push_back(CConvexHull(points).getHullTriangles());
        serialMeshes.push_back(CTetrahedron3DMesh(points).getTetrahedronMesh());
    }
    std::vector<std::vector<std::array<int, 3>>> hulls(inputs.size());
    std::vector<std::vector<std::array<int, 4>>> meshes(inputs.size());
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            threads.emplace_back([&, i] {
                for (int repeat = 0; repeat < 5; ++repeat)
                {
                    hulls[i] = CConvexHull(inputs[i]).getHullTriangles();
                    meshes[i] = CTetrahedron3DMesh(inputs[i]).getTetrahedronMesh();
                }
            });
        }
    }
    EXPECT_EQ(hulls, serialHulls);
    EXPECT_EQ(meshes, serialMeshes);
}

} // namespace

TEST(TetrahedronMesh, PointsOfAnySizeAreMeshedOrRefusedNeverCrash)
{
    // Scaling by a power of two changes no rounding, so the mesh of the scaled points is the
    // mesh of the points themselves, however far out or close in they lie.
    const Points points = RandomPoints(300, 11);
    const auto expected = CTetrahedron3DMesh(points).getTetrahedronMesh();
    ASSERT_FALSE(expected.empty());
    for (const int exponent : {350, 200, 100, -100, -300})
    {
        SCOPED_TRACE(exponent);
        Points scaled = points;
        for (auto& p : scaled)
            p = {std::ldexp(p.x, exponent), std::ldexp(p.y, exponent), std::ldexp(p.z, exponent)};
        EXPECT_EQ(CTetrahedron3DMesh(scaled).getTetrahedronMesh(), expected);
        EXPECT_EQ(CConvexHull(scaled).getHullTriangles(), CConvexHull(points).getHullTriangles());
    }
    // Load points of a section whose concrete is 1e100 times too strong: the axial force and
    // the moments lie some 1e106 out.
    Points loads = RandomPoints(400, 13);
    for (auto& p : loads)
        p = {p.x * 1.4e106, p.y * 1e103, p.z * 1.3e105};
    EXPECT_NO_THROW(CTetrahedron3DMesh(loads).getTetrahedronMesh());
    // A slab 1e-15 as thick as it is wide is flat to the rounding of its coordinates.
    Points slab = RandomPoints(200, 17);
    for (auto& p : slab)
        p.z *= 1e-15;
    try
    {
        CTetrahedron3DMesh(slab).getTetrahedronMesh();
        ADD_FAILURE() << "a flat slab was meshed";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Tetrahedral mesh: the 200 points span no volume (they lie in "
                                   "one plane, or too nearly for their coordinates' precision)");
    }
}
