#include "ResultsTestSupport.h"

#include "results/ResultVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace
{

using Kavro::ResultsTests::kInfinity;
using Kavro::ResultsTests::Load;

using namespace Kavro::Data::Pellix9;

// Crossings and interpolations are sums of a few products of numbers near 1000.
constexpr double kQueryTolerance = 1e-9;

/// The octahedron with corners at 1000 on each load axis around the origin; every point's
/// deformation is its load / 1000, so any interpolation gives load / 1000 exactly.
ResultVolume Octahedron()
{
    UniaxialDeformationResults uniaxial;
    uniaxial[0].load = Load(-1000, 0, 0);
    uniaxial[1].load = Load(1000, 0, 0);
    ResultVolume volume({1.0, 1.0, 1.0}, uniaxial);
    const auto add = [&](double fx, double myy, double mzz, double u)
    {
        IntegrationResult r;
        r.load = Load(fx, myy, mzz);
        r.deformation = Deformation(fx / 1000, myy / 1000, mzz / 1000);
        r.deformationUtilisation = u;
        volume.AddResult(r, {false, 1.0});
    };
    add(0, 0, 0, 0.0);
    for (double s : {1000.0, -1000.0})
    {
        add(s, 0, 0, 1.0);
        add(0, s, 0, 1.0);
        add(0, 0, s, 1.0);
    }
    volume.GenerateBoundarySurface();
    volume.GenerateMesh();
    volume.Complete();
    return volume;
}

class VolumeQueries : public ::testing::Test
{
protected:
    const ResultVolume volume = Octahedron();
};

TEST_F(VolumeQueries, CountsAndAccessors)
{
    EXPECT_EQ(volume.PointCount(), 7u);
    EXPECT_EQ(volume.FaceCount(), 8u);  // the octahedron's faces
    EXPECT_EQ(volume.TetraCount(), 8u); // one cone from the origin over each face
    EXPECT_EQ(volume.PointLoad(1).fx, 1000.0);
    for (std::uint64_t i = 0; i < volume.FaceCount(); ++i)
    {
        for (std::uint64_t j = 0; j < 3; ++j)
            EXPECT_GE(volume.FaceVertex(i, j), 1u) << "the origin is not on the boundary";
    }
    const auto [max, min] = volume.GetOutputRange();
    EXPECT_EQ(max.x, 1000.0);
    EXPECT_EQ(min.x, -1000.0);
}

TEST_F(VolumeQueries, UtilisationAlongTheRay)
{
    // The face fx + myy + mzz = 1000 holds (1000/3, 1000/3, 1000/3).
    const double third = 1000.0 / 3.0;
    const struct
    {
        const char* name;
        PellixLoad load;
        double expected;
    } cases[] = {
        {"zero load", Load(0, 0, 0), 0.0},
        {"half way along fx", Load(500, 0, 0), 0.5},
        {"on a face", Load(third, third, third), 1.0},
        {"twice a face point", Load(2 * third, 2 * third, 2 * third), 2.0},
        {"skew: |fx|+|myy|+|mzz| = 2000 is twice out", Load(-1000, 600, -400), 2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(volume.GetUtilisation(c.load), c.expected, kQueryTolerance);
    }
}

TEST_F(VolumeQueries, UtilisationIsInfiniteWithoutBoundary)
{
    UniaxialDeformationResults uniaxial;
    ResultVolume empty({1.0, 1.0, 1.0}, uniaxial);
    EXPECT_EQ(empty.GetUtilisation(Load(1, 0, 0)), kInfinity);
    EXPECT_FALSE(empty.IsInBoundary(Load(1, 0, 0), false));
    EXPECT_TRUE(empty.IntersectionCurves(Load(0, 0, 0), Load(1, 0, 0)).empty());
}

TEST_F(VolumeQueries, OneBoundarySearchGivesThePointAndTheUtilisation)
{
    const double third = 1000.0 / 3.0;
    const struct
    {
        const char* name;
        PellixLoad load;
        bool found;
        double utilisation;
        PellixLoad boundary;
    } cases[] = {
        {"zero load", Load(0, 0, 0), false, 0.0, {}},
        {"half way along fx", Load(500, 0, 0), true, 0.5, Load(1000, 0, 0)},
        {"twice a face point", Load(2 * third, 2 * third, 2 * third), true, 2.0,
         Load(third, third, third)},
        {"skew, outside", Load(-1000, 600, -400), true, 2.0, Load(-500, 300, -200)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntegrationResult boundary;
        double utilisation = -1.0;
        EXPECT_EQ(volume.BoundaryCrossing(c.load, boundary, utilisation), c.found);
        EXPECT_NEAR(utilisation, c.utilisation, kQueryTolerance);
        if (!c.found)
            continue;
        EXPECT_NEAR(boundary.load.fx, c.boundary.fx, kQueryTolerance);
        EXPECT_NEAR(boundary.load.myy, c.boundary.myy, kQueryTolerance);
        EXPECT_NEAR(boundary.load.mzz, c.boundary.mzz, kQueryTolerance);
        // The same numbers as the three separate queries, to the bit.
        EXPECT_TRUE(volume.IsInBoundary(c.load, false));
        const IntegrationResult separate = volume.GetBoundaryCondition(c.load, false);
        EXPECT_EQ(boundary.load.Vector(), separate.load.Vector());
        EXPECT_EQ(boundary.deformation.Vector(), separate.deformation.Vector());
        EXPECT_EQ(utilisation, volume.GetUtilisation(c.load));
        ResultVolume::BoundaryResult crossing;
        IntegrationResult point;
        ASSERT_TRUE(volume.FindBoundaryCrossing(c.load, crossing, point));
        EXPECT_EQ(point.load.Vector(), separate.load.Vector());
        EXPECT_EQ(point.deformation.Vector(), separate.deformation.Vector());
    }

    UniaxialDeformationResults uniaxial;
    const ResultVolume empty({1.0, 1.0, 1.0}, uniaxial);
    IntegrationResult untouched;
    untouched.load = Load(1, 2, 3);
    double utilisation = 0.0;
    EXPECT_FALSE(empty.BoundaryCrossing(Load(1, 0, 0), untouched, utilisation));
    EXPECT_EQ(utilisation, kInfinity);
    EXPECT_EQ(untouched.load.myy, 2.0);
}

TEST_F(VolumeQueries, InterpolationInsideAndOutside)
{
    const IntegrationResult inside = volume.GetInterpolatedResult(Load(200, -300, 100));
    EXPECT_NEAR(inside.deformation.ex, 0.2, kQueryTolerance);
    EXPECT_NEAR(inside.deformation.kyy, -0.3, kQueryTolerance);
    EXPECT_NEAR(inside.deformation.kzz, 0.1, kQueryTolerance);
    // Utilisation interpolates 0 at the origin and 1 on the faces: |load|_1 / 1000.
    EXPECT_NEAR(inside.deformationUtilisation, 0.6, kQueryTolerance);
    EXPECT_EQ(inside.load.myy, -300.0);
    EXPECT_TRUE(std::isnan(inside.utilisation));

    const IntegrationResult outside = volume.GetInterpolatedResult(Load(900, 900, 0));
    EXPECT_TRUE(std::isnan(outside.deformation.ex));
    EXPECT_EQ(outside.deformationUtilisation, kInfinity);
    EXPECT_EQ(outside.load.fx, 900.0);

    // A tiny load off the mesh is the zero plane; an empty volume contains nothing.
    UniaxialDeformationResults uniaxial;
    const ResultVolume empty({1.0, 1.0, 1.0}, uniaxial);
    const IntegrationResult tiny = empty.GetInterpolatedResult(Load(1e-11, 0, 0));
    EXPECT_EQ(tiny.deformation.ex, 0.0);
    EXPECT_EQ(tiny.deformationUtilisation, 0.0);
}

TEST_F(VolumeQueries, AllInterpolationsOnASharedEdge)
{
    // The fx axis is the edge shared by the four cones over the faces with fx > 0.
    const auto results = volume.GetInterpolatedResults(Load(100, 0, 0));
    EXPECT_EQ(results.size(), 4u);
    for (const IntegrationResult& r : results)
    {
        EXPECT_NEAR(r.deformation.ex, 0.1, kQueryTolerance);
        EXPECT_EQ(r.load.fx, 0.0);
        EXPECT_EQ(r.reductionFactor, 1.0);
    }
    EXPECT_TRUE(volume.GetInterpolatedResults(Load(2000, 0, 0)).empty());
}

TEST_F(VolumeQueries, BoundaryCondition)
{
    const IntegrationResult failure = volume.GetBoundaryCondition(Load(100, 100, 0), false);
    EXPECT_NEAR(failure.load.fx, 500.0, kQueryTolerance);
    EXPECT_NEAR(failure.load.myy, 500.0, kQueryTolerance);
    EXPECT_NEAR(failure.deformation.ex, 0.5, kQueryTolerance);
    EXPECT_NEAR(failure.deformationUtilisation, 1.0, kQueryTolerance);
    EXPECT_TRUE(std::isnan(failure.utilisation));

    // At constant axial force 400, the moment direction (0, -1, 0) leaves at myy = -600.
    const IntegrationResult constant = volume.GetBoundaryCondition(Load(400, -1, 0), true);
    EXPECT_NEAR(constant.load.fx, 400.0, kQueryTolerance);
    EXPECT_NEAR(constant.load.myy, -600.0, kQueryTolerance);

    try
    {
        (void)volume.GetBoundaryCondition(Load(0, 0, 0), false);
        FAIL() << "a zero load has no boundary condition";
    }
    catch (const std::range_error& e)
    {
        EXPECT_STREQ(e.what(), "A zero load vector has no boundary condition");
    }
    // No face at an axial force beyond the volume.
    try
    {
        (void)volume.GetBoundaryCondition(Load(1500, 1, 0), true);
        FAIL() << "no boundary face at fx = 1500";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Could not find a boundary face for the given load.");
    }
    EXPECT_FALSE(volume.IsInBoundary(Load(0, 0, 0), false));
    EXPECT_TRUE(volume.IsInBoundary(Load(5000, 0, 1), false));
}

TEST_F(VolumeQueries, MomentRangesAndRatio)
{
    // At fx = 250 the section of the octahedron is the square |myy| + |mzz| <= 750.
    const auto ranges = volume.CalculateMomentRanges(Load(250, 300, 400));
    ASSERT_EQ(ranges.size(), 1u);
    // Along (0.6, 0.8): t (0.6 + 0.8) = 750.
    EXPECT_NEAR(ranges[0].first, -750.0 / 1.4, 1e-6);
    EXPECT_NEAR(ranges[0].second, 750.0 / 1.4, 1e-6);
    EXPECT_NEAR(volume.CalculateMomentRatio(Load(250, 300, 400)), 500.0 / (750.0 / 1.4), 1e-9);
    EXPECT_NEAR(volume.CalculateMomentRatio(Load(0, 100, 0)), 0.1, 1e-12);

    EXPECT_TRUE(volume.CalculateMomentRanges(Load(250, 0, 0)).empty());
    EXPECT_EQ(volume.CalculateMomentRatio(Load(250, 0, 0)), kInfinity);
    // Beyond the peak axial responses no moment can be carried.
    EXPECT_EQ(volume.CalculateMomentRatio(Load(1200, 10, 0)), kInfinity);
    EXPECT_TRUE(volume.CalculateMomentRanges(Load(1200, 10, 0)).empty());
}

TEST_F(VolumeQueries, PeakAxialResponses)
{
    const auto [low, high] = volume.GetPeakAxialResponse(0.3);
    EXPECT_NEAR(low.fx, -1000.0, kQueryTolerance);
    EXPECT_NEAR(high.fx, 1000.0, kQueryTolerance);
}

TEST_F(VolumeQueries, InteractionPlanesAndCuts)
{
    const auto axial0 = ResultVolume::AxialMomentInteractionPlane(0.0);
    EXPECT_EQ(axial0.second.Vector(), Vec3<double>(0.0, -0.0, 1.0));
    const auto axialQuarter = ResultVolume::AxialMomentInteractionPlane(std::numbers::pi / 2);
    EXPECT_EQ(axialQuarter.second.myy, -1.0);
    EXPECT_NEAR(axialQuarter.second.mzz, 0.0, 1e-15);
    const auto mm = ResultVolume::MomentMomentInteractionPlane(-500.0);
    EXPECT_EQ(mm.first.Vector(), Vec3<double>(-500.0, 0.0, 0.0));
    EXPECT_EQ(mm.second.Vector(), Vec3<double>(1.0, 0.0, 0.0));

    // The cut at fx = 500 is the closed square through (500, ±500, 0) and (500, 0, ±500).
    const auto cut = ResultVolume::MomentMomentInteractionPlane(500.0);
    const auto curves = volume.IntersectionCurves(cut.first, cut.second);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_TRUE(curves[0].closed);
    ASSERT_EQ(curves[0].points.size(), 4u);
    for (const PellixLoad& p : curves[0].points)
    {
        EXPECT_NEAR(p.fx, 500.0, kQueryTolerance);
        EXPECT_NEAR(std::abs(p.myy) + std::abs(p.mzz), 500.0, kQueryTolerance);
    }
}

TEST_F(VolumeQueries, Json)
{
    rapidjson::Document document;
    const rapidjson::Value json = volume.Json(document.GetAllocator());
    auto member = json.MemberBegin();
    EXPECT_STREQ(member->name.GetString(), "normalisationFactors");
    EXPECT_DOUBLE_EQ(member->value["x"].GetDouble(), 1.0 / 1000.0);
    EXPECT_STREQ((++member)->name.GetString(), "vertices");
    ASSERT_EQ(member->value.Size(), 7u);
    EXPECT_EQ(member->value[1][0].GetDouble(), 1000.0);
    EXPECT_STREQ((++member)->name.GetString(), "faces");
    ASSERT_EQ(member->value.Size(), 8u);
    EXPECT_TRUE(member->value[0][0].IsInt());

    UniaxialDeformationResults uniaxial;
    const ResultVolume empty({1.0, 1.0, 1.0}, uniaxial);
    const rapidjson::Value none = empty.Json(document.GetAllocator());
    EXPECT_EQ(none["normalisationFactors"]["z"].GetDouble(), 1.0);
    EXPECT_EQ(none["vertices"].Size(), 0u);
    EXPECT_EQ(none["faces"].Size(), 0u);
}

TEST_F(VolumeQueries, AdjacentTetrahedra)
{
    const PellixLoad load = Load(100, 200, 300);
    const auto adjacent = volume.AllAdjacentTetrahedron(load, true);
    ASSERT_FALSE(adjacent.empty());
    const TetraFace first = adjacent[0];
    EXPECT_NE(std::find(first.m_vertices.begin(), first.m_vertices.end(), 0),
              first.m_vertices.end());
    // Every cone holds the origin, so a cone qualifies when its face shares a corner with the
    // containing cone's face: all but the cone over the opposite face. The containing cone is
    // listed first and once more among them.
    EXPECT_EQ(adjacent.size(), 1u + 7u);
    EXPECT_TRUE(volume.AllAdjacentTetrahedron(Load(5000, 0, 0), false).empty());

    const auto volumes = volume.AllAdjacentTetrahedronVolume(load, true);
    ASSERT_EQ(volumes.size(), adjacent.size());
    EXPECT_EQ(volumes[0].PointCount(), 4u);
    EXPECT_EQ(volumes[0].TetraCount(), 1u);
}

TEST(VolumeQueriesOutsideLimits, AdjacentVolumesNeverNameMissingPoints)
{
    // Insertion keeps a point whose utilisation is above 1; the admission rules of a new volume
    // refuse it when a small volume is made of each adjacent tetrahedron.
    ResultVolume volume = Octahedron();
    IntegrationResult beyond;
    beyond.load = Load(100, 100, 100);
    beyond.deformation = Deformation(0.1, 0.1, 0.1);
    beyond.deformationUtilisation = 2.0;
    volume.Add(beyond);

    const PellixLoad load = Load(90, 100, 110);
    const auto adjacent = volume.AllAdjacentTetrahedron(load, false);
    ASSERT_FALSE(adjacent.empty());
    const int inserted = static_cast<int>(volume.Results().size()) - 1;
    const auto namesInserted = [&](const TetraFace& t) {
        return std::find(t.m_vertices.begin(), t.m_vertices.end(), inserted) != t.m_vertices.end();
    };
    const auto withInserted = std::count_if(adjacent.begin(), adjacent.end(), namesInserted);
    ASSERT_GT(withInserted, 0);

    const auto volumes = volume.AllAdjacentTetrahedronVolume(load, false);
    EXPECT_EQ(volumes.size(), adjacent.size() - static_cast<size_t>(withInserted));
    for (const ResultVolume& small : volumes)
    {
        EXPECT_EQ(small.PointCount(), 4u);
        EXPECT_EQ(small.TetraCount(), 1u);
    }
}

} // namespace

// The boundary surface is the hull of the failure points' directions from the middle of the
// pure compression and pure tension points. Where a failure point lies well inside the others
// (a law that softens past its peak, an axial cap), the surface folds, and it can pass between
// that middle and the origin: rays from the origin then meet no face although every direction
// is bounded by failure points around it. Here, around c = (-4000, 0, 0), the tip A lies 5000
// out at -5 degrees in the fx-myy plane and D only 500 out at +5 degrees, so that the surface's
// edge A-D crosses the axis at fx = -3094, behind the origin.
TEST(VolumeQueriesOfAFoldedBoundary, EveryRayFromTheOriginMeetsTheBoundary)
{
    UniaxialDeformationResults uniaxial;
    uniaxial[0].load = Load(-9000, 0, 0);
    uniaxial[1].load = Load(1000, 0, 0);
    ResultVolume volume({1.0, 1.0, 1.0}, uniaxial);
    const auto add = [&](const Vec3<double>& load, double u)
    {
        IntegrationResult r;
        r.load = PellixLoad(load);
        r.deformation = Deformation(load.x / 1e4, load.y / 1e4, load.z / 1e4);
        r.deformationUtilisation = u;
        volume.AddResult(r, {false, 1.0});
    };
    const double turn = 5.0 * std::numbers::pi / 180.0;
    const Vec3<double> c(-4000.0, 0.0, 0.0);
    const Vec3<double> a = c + Vec3<double>(std::cos(turn), -std::sin(turn), 0.0) * 5000.0;
    const Vec3<double> b = c + Vec3<double>(0.0, 5000.0, 0.0);
    add(Vec3<double>(0.0, 0.0, 0.0), 0.0);
    add(a, 1.0);
    add(c + Vec3<double>(std::cos(turn), std::sin(turn), 0.0) * 500.0, 1.0);
    add(b, 1.0);
    add(c + Vec3<double>(0.0, -5000.0, 0.0), 1.0);
    add(c + Vec3<double>(0.0, 0.0, 5000.0), 1.0);
    add(c + Vec3<double>(0.0, 0.0, -5000.0), 1.0);
    add(Vec3<double>(-9000.0, 0.0, 0.0), 1.0);
    volume.GenerateBoundarySurface();
    volume.GenerateMesh();
    volume.Complete();

    // Along +fx the boundary is the edge A-B (the only failure point with fx > 0 is A; the ray
    // lies in the plane mzz = 0 of A and B): myy = 0 at s = -A.myy / (B.myy - A.myy) of the way
    // from A, where fx = A.fx + s (B.fx - A.fx) = 980.973 - 0.080169 * 4980.973 = 581.65.
    const double s = -a.y / (b.y - a.y);
    const double edge = a.x + s * (b.x - a.x);
    EXPECT_NEAR(edge, 581.65, 0.01);
    IntegrationResult boundary;
    double utilisation = 0.0;
    ASSERT_TRUE(volume.BoundaryCrossing(Load(1000, 0, 0), boundary, utilisation));
    EXPECT_NEAR(boundary.load.fx, edge, 1e-6 * edge);
    EXPECT_NEAR(boundary.load.myy, 0.0, 1e-6 * edge);
    EXPECT_NEAR(boundary.load.mzz, 0.0, 1e-6 * edge);
    EXPECT_NEAR(utilisation, 1000.0 / edge, 1e-9);
    EXPECT_NEAR(volume.GetUtilisation(Load(1000, 0, 0)), 1000.0 / edge, 1e-9);

    // Every direction: a failure point on the load's own ray, nearer or farther by the
    // utilisation, the same from each query.
    for (int i = 0; i < 400; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / 400.0;
        const double r = std::sqrt(1.0 - z * z);
        const double phi = i * 2.399963229728653; // the golden angle: an even spread
        const Vec3<double> ray(z * 3000.0, r * std::cos(phi) * 3000.0, r * std::sin(phi) * 3000.0);
        SCOPED_TRACE(i);
        ASSERT_TRUE(volume.IsInBoundary(PellixLoad(ray), false));
        ASSERT_TRUE(volume.BoundaryCrossing(PellixLoad(ray), boundary, utilisation));
        ASSERT_TRUE(std::isfinite(utilisation));
        const Vec3<double> point = boundary.load.Vector();
        EXPECT_NEAR(point.cross(ray).norm() / (point.norm() * ray.norm()), 0.0, 1e-9);
        EXPECT_GT(point.dot(ray), 0.0);
        EXPECT_NEAR(utilisation, ray.norm() / point.norm(), 1e-9 * utilisation);
        EXPECT_EQ(volume.GetUtilisation(PellixLoad(ray)), utilisation);
    }
}
