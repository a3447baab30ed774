/*
 * Checks how a ResultVolume admits points, tracks its load range, builds and refines its
 * tetrahedral mesh, and wraps the failure points in a closed boundary surface. Small helpers make
 * points with known loads, deformations and utilisations, and a struct with access to private
 * members exposes the geometry routines. A volume is filled through AddResult, which filters, then
 * meshed or given its boundary; Add inserts unfiltered and repairs a mesh that already exists.
 * Mesh vertices are indices into Results(), so the tests depend on the order in which points are
 * added. Expected values come from hand-sized shapes or from an independent convex hull.
 */
#include "ResultsTestSupport.h"

#include "results/ResultVolume.h"

#include "VmGeom/ConvexHull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <set>

namespace Kavro::Data::Pellix9
{

/// Reaches the private members the tests check.
struct ResultVolumeTestAccess
{
    // Hands out the live vector by reference, so that a test can swap the mesh under a volume
    // without touching its points.
    static std::vector<TetraFace>& Tetrahedra(ResultVolume& v) { return v.m_tetrahedra; }
    static const Vec3<double>& Factors(const ResultVolume& v) { return v.m_normalisationFactors; }
    static void Circumsphere(ResultVolume& v, TetraFace& t) { v.Circumsphere(t); }
    static void Move(ResultVolume& v, const Vec2<double>& d) { v.MoveReferencePointBy(d); }
    // Here and below the face is taken by value, which gives the member a named object to work on
    // and lets tests pass temporaries such as TetraFace(0, 2, 1, 3).
    static double PerimeterTet(ResultVolume& v, TetraFace t) { return v.facePerimeter(t); }
    static double PerimeterTri(ResultVolume& v, TriFace t) { return v.facePerimeter(t); }
    static double Area(ResultVolume& v, TriFace t) { return v.faceArea(t); }
    static double Volume(ResultVolume& v, TetraFace t) { return v.tetraVolume(t); }
    static double LibraryVolume(ResultVolume& v, TetraFace t) { return v.faceVolume(t); }
    static double Flatness(ResultVolume& v, TetraFace t) { return v.faceFlatness(t); }
    static bool EqualPoints(ResultVolume& v, TetraFace t) { return v.faceHasApproxEqualPoints(t); }
    static bool ZeroArea(ResultVolume& v, TriFace t, double tol)
    {
        return v.faceHasApproxZeroArea(t, tol);
    }
};

} // namespace Kavro::Data::Pellix9

namespace
{

using Kavro::ResultsTests::kInfinity;

using namespace Kavro::Data::Pellix9;
using Access = ResultVolumeTestAccess;

// Arithmetic on coordinates of order 1 (or scaled exactly): a few roundings.
constexpr double kVolumeTolerance = 1e-9;

// The value u goes to deformationUtilisation, the one that admission and the boundary read; the
// separate utilisation field keeps its default.
IntegrationResult Point(Vec3<double> load, Vec3<double> deformation, double u)
{
    IntegrationResult r;
    r.load = PellixLoad(load);
    r.deformation = Deformation(deformation);
    r.deformationUtilisation = u;
    return r;
}

/// A linear stand-in section: the load is the deformation times 1000 (limits (1, 1, 1)).
IntegrationResult Linear(Vec3<double> deformation, double u)
{
    // A deformation of (0.5, 0, 0) gives the load (500, 0, 0), half of the axial failure load of
    // UnitVolume().
    return Point(deformation * 1000.0, deformation, u);
}

// Entry 0 is the compression failure and entry 1 the tension failure. A compression cap scales
// entry 0, so swapping the two would change which points are admitted.
UniaxialDeformationResults Uniaxial(double compressionFx, double tensionFx)
{
    UniaxialDeformationResults u;
    u[0].load = PellixLoad(Vec3<double>(compressionFx, 0, 0));
    u[1].load = PellixLoad(Vec3<double>(tensionFx, 0, 0));
    return u;
}

// The axial failures are symmetric, so the middle from which the boundary directions are taken is
// the origin.
ResultVolume UnitVolume()
{
    return ResultVolume({1.0, 1.0, 1.0}, Uniaxial(-1000.0, 1000.0));
}

// Spreads count distinct points over the unit sphere along a golden-angle spiral. The half step
// keeps z off the poles: count = 4 gives z = 0.75, 0.25, -0.25, -0.75. Lying on a sphere, every
// point is a corner of the hull, which the hull and boundary tests rely on.
std::vector<Vec3<double>> SpherePoints(int count)
{
    std::vector<Vec3<double>> points;
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const double r = std::sqrt(1.0 - z * z);
        points.emplace_back(r * std::cos(golden * i), r * std::sin(golden * i), z);
    }
    return points;
}

TEST(ResultVolume, AdmissionOfPoints)
{
    // When admitted is false nothing is stored, so storedU is not read and its 0 has no meaning.
    struct Case
    {
        const char* name;
        double fx;
        double u;
        std::pair<bool, double> cap;
        Vec3<double> deformation;
        bool admitted;
        double storedU;
    };
    // The deformation (0.1, 0.1, 0) has squared length 0.02, well within the unit ellipsoid, while
    // (1, 1, 0) has 2 and lies outside. Outside, a utilisation above 0.985 is kept and one of
    // 0.985 or less is stored as 10. Near the cap the utilisation is raised to 1: -798.5 is 1.5
    // from -800, within 0.2 % (1.6), but -790 is not and keeps its 0.9.
    const Vec3<double> inside(0.1, 0.1, 0.0);
    // Pure compression failure fx = -1000; the cap 0.8 makes c = -800, 0.99875 c = -799.
    const std::vector<Case> cases{
        {"utilisation just within", 10, 1.0000005, {false, 1.0}, inside, true, 1.0000005},
        {"utilisation over", 10, 1.000002, {false, 1.0}, inside, false, 0},
        {"beyond the cap", -801, 0.9, {true, 0.8}, inside, false, 0},
        {"just inside the cap", -799.5, 0.9, {true, 0.8}, inside, true, 1.0},
        {"within 0.2 % of the cap", -798.5, 0.9, {true, 0.8}, inside, true, 1.0},
        {"clear of the cap", -790, 0.9, {true, 0.8}, inside, true, 0.9},
        {"tension is not capped", 5000, 0.9, {true, 0.8}, inside, true, 0.9},
        {"cap off", -900, 0.9, {false, 0.8}, inside, true, 0.9},
        {"outside the ellipsoid", 10, 0.5, {false, 1.0}, {1.0, 1.0, 0.0}, true, 10.0},
        {"outside the ellipsoid at failure", 10, 1.0, {false, 1.0}, {1.0, 1.0, 0.0}, true, 1.0},
        // A limit plane as the volume's build scales it, and the least utilisation on the
        // boundary: both are failure points, whatever the size of their plane.
        {"outside the ellipsoid, scaled to its limit", 10, 0.999, {false, 1.0}, {1.0, 1.0, 0.0},
         true, 0.999},
        {"outside the ellipsoid, just on the boundary", 10, 0.9851, {false, 1.0},
         {1.0, 1.0, 0.0}, true, 0.9851},
        {"outside the ellipsoid, just below the boundary", 10, 0.985, {false, 1.0},
         {1.0, 1.0, 0.0}, true, 10.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh volume for each case, so that the tested point, if admitted, is result 0.
        ResultVolume volume = UnitVolume();
        volume.AddResult(Point({c.fx, 1.0, 1.0}, c.deformation, c.u), c.cap);
        ASSERT_EQ(volume.Results().size(), c.admitted ? 1u : 0u);
        if (c.admitted)
        {
            EXPECT_EQ(volume.Results()[0].deformationUtilisation, c.storedU);
        }
    }

    ResultVolume volume = UnitVolume();
    volume.AddResult(Point({0, 0, 0}, {0, 0, 0}, 0.0), {false, 1.0});
    volume.AddResult(Point({0, 0, 0}, {0, 0, 0}, 0.5), {false, 1.0});
    EXPECT_EQ(volume.Results().size(), 1u); // the zero load enters only as the origin
    volume.Add(Point({0, 0, 0}, {0, 0, 0}, 0.5));
    EXPECT_EQ(volume.Results().size(), 2u); // insertion does not filter
    // Add had no mesh to repair, so it stored the point and made no tetrahedra.
    EXPECT_TRUE(volume.Faces().empty());
}

// Each factor is 1 over the largest absolute load on its axis. The range starts at -1 to 1 and
// only grows while points arrive; Complete() then measures it again from the stored points alone.
TEST(ResultVolume, RangeAndNormalisationFactors)
{
    ResultVolume volume = UnitVolume();
    volume.AddResult(Point({0.5, -0.5, 0.25}, {0, 0, 0}, 0.5), {false, 1.0});
    EXPECT_EQ(Access::Factors(volume), Vec3<double>(1.0, 1.0, 1.0)); // within the start range
    volume.AddResult(Point({3000, 0, -10}, {0, 0, 0}, 0.5), {false, 1.0});
    volume.Add(Point({-2000, 0, 4}, {0, 0, 0}, 0.5));
    // On fx 3000 outweighs 2000, on mzz 10 outweighs 4, and myy never left the start range, so its
    // factor stays 1.
    EXPECT_EQ(Access::Factors(volume), Vec3<double>(1.0 / 3000, 1.0, 0.1));
    auto [high, low] = volume.GetOutputRange();
    EXPECT_EQ(high, Vec3<double>(3000, 1, 4));
    EXPECT_EQ(low, Vec3<double>(-2000, -1, -10));

    // The stored myy values are -0.5, 0 and 0. With the start range gone they span -0.5 to 0, and
    // the factor becomes 1 / 0.5 = 2.
    volume.Complete();
    std::tie(high, low) = volume.GetOutputRange();
    EXPECT_EQ(high, Vec3<double>(3000, 0, 4));
    EXPECT_EQ(low, Vec3<double>(-2000, -0.5, -10));
    EXPECT_EQ(Access::Factors(volume), Vec3<double>(1.0 / 3000, 2.0, 0.1));

    ResultVolume flat = UnitVolume();
    flat.AddResult(Point({5, 0, 1}, {0, 0, 0}, 0.5), {false, 1.0});
    flat.Complete();
    EXPECT_EQ(flat.GetOutputRange().second.x, 0.0); // all fx positive: the lower corner is 0
    EXPECT_EQ(Access::Factors(flat).y, kInfinity);   // every myy is 0

    // Moving the reference point by (0.5, 0.25): myy += fx 0.25, mzz += fx 0.5.
    ResultVolume moved = UnitVolume();
    moved.AddResult(Point({100, 0, 0}, {0.001, 0.002, 0.003}, 0.5), {false, 1.0});
    // The axial strain moves with the curvatures, paired as the moments are: ex = 0.001 + 0.5 *
    // 0.003 + 0.25 * 0.002 = 0.003.
    Access::Move(moved, {0.5, 0.25});
    EXPECT_NEAR(moved.Results()[0].deformation.ex, 0.003, 1e-15);
    EXPECT_EQ(moved.Results()[0].load.myy, 25.0);
    EXPECT_EQ(moved.Results()[0].load.mzz, 50.0);
    // The range follows the moved loads (100, 25, 50) without a call to Complete().
    EXPECT_EQ(Access::Factors(moved), Vec3<double>(0.01, 0.04, 0.02));
}

// Inserting a point removes the tetrahedra whose circumsphere holds it and joins the point to each
// outer face of the cavity left behind.
TEST(ResultVolume, InsertionReplacesTheCavity)
{
    ResultVolume volume = UnitVolume();
    volume.AddResult(Linear({0, 0, 0}, 0.0), {false, 1.0});
    volume.AddResult(Linear({0.5, 0, 0}, 0.5), {false, 1.0});
    volume.AddResult(Linear({0, 0.5, 0}, 0.5), {false, 1.0});
    volume.AddResult(Linear({0, 0, 0.5}, 0.5), {false, 1.0});
    volume.GenerateMesh();
    ASSERT_EQ(volume.Faces().size(), 1u);
    // The circumsphere of the corner tetrahedron has centre (0.25, 0.25, 0.25).
    EXPECT_NEAR(volume.Faces()[0].m_centre.x, 0.25, kVolumeTolerance);
    // The corners lie at 0.5 in deformation and at 500 in load, so a centre at 0.25 shows that the
    // spheres are measured in deformation space.
    EXPECT_NEAR(volume.Faces()[0].m_radius, std::sqrt(3.0) * 0.25, kVolumeTolerance);

    // The point is 0.15 * sqrt(3) = 0.26 from the centre, inside the radius 0.433, so the single
    // tetrahedron goes and its four faces are each joined to the new point.
    volume.Add(Linear({0.1, 0.1, 0.1}, 0.3));
    const auto& tetrahedra = volume.Faces();
    ASSERT_EQ(tetrahedra.size(), 4u);
    // One per face, each ending with the new point; faces in ascending order of their keys
    // ("0+1+2" < "0+1+3" < "0+2+3" < "1+2+3").
    std::vector<std::set<int>> faces;
    // The first four points have the indices 0 to 3, hence 4 for the new one. A set ignores the
    // order of corners within a face, while the vector still checks the order of the faces.
    for (const auto& t : tetrahedra)
    {
        EXPECT_EQ(t.m_vertices[3], 4);
        faces.push_back({t.m_vertices[0], t.m_vertices[1], t.m_vertices[2]});
    }
    EXPECT_EQ(faces, (std::vector<std::set<int>>{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}));

    // A tetrahedron with radius 11 goes at the next insertion wherever the point lies.
    TetraFace huge(0, 1, 2, 3);
    // The centre is about 174 away from the point inserted below, far more than 11, so the sphere
    // test alone would keep this tetrahedron; its size is what removes it.
    huge.m_radius = 11.0;
    huge.m_centre = {100, 100, 100};
    Access::Tetrahedra(volume) = {huge};
    volume.Add(Linear({-0.4, -0.4, -0.4}, 0.3));
    for (const auto& t : volume.Faces())
        EXPECT_EQ(t.m_vertices[3], 5);
    EXPECT_EQ(volume.Faces().size(), 4u);
}

// Checks after many insertions that the mesh is still Delaunay, that no tetrahedron is turned over
// and that together they fill the hull exactly.
TEST(ResultVolume, BowyerWatsonKeepsTheEmptySphereProperty)
{
    ResultVolume volume = UnitVolume();
    std::vector<Vec3<double>> initial = SpherePoints(60);
    for (const auto& p : initial)
        volume.AddResult(Linear(p * 0.9, 1.0), {false, 1.0});
    volume.AddResult(Linear({0, 0, 0}, 0.0), {false, 1.0});
    volume.GenerateMesh();

    // The fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 generator(2024);
    std::uniform_real_distribution<double> unit(-0.75, 0.75);
    // Insertion re-meshes inside the mesh; stay well within the hull of the sphere points.
    for (int inserted = 0; inserted < 150;)
    {
        const Vec3<double> p(unit(generator), unit(generator), unit(generator));
        // The corners of the sampling cube reach 0.75 * sqrt(3) = 1.3, beyond the sphere points at
        // 0.9. Rejected samples do not count towards the 150.
        if (p.norm() >= 0.75)
            continue;
        volume.Add(Linear(p, 0.5));
        ++inserted;
    }
    // 60 sphere points, the origin and 150 insertions; none was refused.
    ASSERT_EQ(volume.Results().size(), 211u);

    std::vector<Vec3<double>> points;
    for (const auto& r : volume.Results())
        points.push_back(r.deformation.Vector());
    double sum = 0.0;
    for (auto t : volume.Faces())
    {
        // Stored circumsphere is that of the corners.
        const Vec3<double> centre = t.m_centre;
        const double radius = t.m_radius;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR((points[t.m_vertices[k]] - centre).norm(), radius, kVolumeTolerance);
        // Empty: no point strictly inside, by brute force.
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_GE((points[i] - centre).norm(), radius * (1.0 - 1e-9)) << "point " << i;
        // All tetrahedra keep the mesher's turn, so none overlaps another.
        const double volume6 = (points[t.m_vertices[1]] - points[t.m_vertices[0]])
                                   .cross(points[t.m_vertices[2]] - points[t.m_vertices[0]])
                                   .dot(points[t.m_vertices[3]] - points[t.m_vertices[0]]);
        // Positive volumes alone would still allow gaps or overlaps between neighbours; the
        // comparison of their sum with the hull below covers those.
        EXPECT_GT(volume6, 0.0);
        sum += volume6 / 6.0;
    }
    std::vector<Vec3<double>> hullPoints;
    for (const auto& p : initial)
        hullPoints.push_back(p * 0.9);
    // The initial points suffice for the hull, since the origin and the inserted points lie inside
    // it.
    const double hullVolume = Kavro::Util::CConvexHull(hullPoints).Volume();
    EXPECT_NEAR(sum, hullVolume, 1e-9 * hullVolume);
}

TEST(ResultVolume, MeshFillsTheHullOfTheLoads)
{
    ResultVolume volume = UnitVolume();
    std::mt19937 generator(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Vec3<double>> loads;
    for (int i = 0; i < 300; ++i)
    {
        // The loads made from this differ widely in scale, up to 1e6 on fx but only about 2e4 on
        // the moments, so the mesher has to cope with very unequal axes.
        const Vec3<double> d(unit(generator) * 0.5, unit(generator) * 0.5, unit(generator) * 0.5);
        // Loads not proportional to deformations: the mesh is built on the loads.
        const Vec3<double> load(d.x * 2e6, d.y * 3e4 + d.x * 1e4, d.z * 5e4);
        // Each point is admitted (utilisation 0.5, no cap), so a mesh vertex index addresses this
        // vector as well as the volume's results.
        loads.push_back(load);
        volume.AddResult(Point(load, d, 0.5), {false, 1.0});
    }
    volume.GenerateMesh();
    double sum = 0.0;
    for (const auto& t : volume.Faces())
    {
        const Vec3<double> p0 = loads[t.m_vertices[0]];
        // The signed volume is summed on purpose: a tetrahedron with the opposite turn would
        // subtract and miss the hull's volume.
        sum += (loads[t.m_vertices[1]] - p0)
                   .cross(loads[t.m_vertices[2]] - p0)
                   .dot(loads[t.m_vertices[3]] - p0) /
               6.0;
    }
    const double hullVolume = Kavro::Util::CConvexHull(loads).Volume();
    EXPECT_NEAR(sum, hullVolume, 1e-9 * hullVolume);
}

TEST(ResultVolume, BoundarySurfaceThroughTheFailurePoints)
{
    // Failure points on an ellipsoid around the centre of the axial failure points (fx from
    // -1000 to 1000), interior points below failure, and points just off the band.
    ResultVolume volume = UnitVolume();
    // These are added first and so take the indices 0 to 79, which the check on the largest corner
    // index needs.
    const auto sphere = SpherePoints(80);
    for (const auto& p : sphere)
        volume.AddResult(Point({p.x * 1000, p.y * 200, p.z * 150}, p * 0.5, 1.0), {false, 1.0});
    for (const auto& p : SpherePoints(20))
    {
        // The deformations stay inside the unit ellipsoid; outside it both utilisations would be
        // stored as 10. The value 0.985 sits exactly on the limit, which does not count as
        // failure.
        volume.AddResult(Point({p.x * 500, p.y * 100, p.z * 75}, p * 0.25, 0.985), {false, 1.0});
        volume.AddResult(Point({p.x * 500, p.y * 100, p.z * 75}, p * 0.25, 0.5), {false, 1.0});
    }
    // A failure candidate exactly at the centre has the direction (0, 0, 0), inside the hull.
    volume.Add(Point({0, 0, 0}, {0, 0, 0.001}, 0.9851));
    // Needs only the stored points; no mesh has been generated here.
    volume.GenerateBoundarySurface();

    const auto& faces = volume.BoundaryFaces();
    ASSERT_FALSE(faces.empty());
    // Counts directed edges, so that (a, b) and (b, a) are separate keys.
    std::map<std::pair<int, int>, int> edges;
    std::set<int> corners;
    for (const auto& f : faces)
    {
        for (int k = 0; k < 3; ++k)
        {
            ++edges[{f.m_vertices[k], f.m_vertices[(k + 1) % 3]}];
            corners.insert(f.m_vertices[k]);
        }
    }
    // In a closed surface with one consistent turn, two neighbouring faces run along their shared
    // edge in opposite directions: each directed edge occurs once and so does its reverse. A hole
    // or a flipped face breaks this.
    for (const auto& [edge, count] : edges)
    {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
    // Exactly the 80 failure points are corners: 0.985 and the centre point are not.
    EXPECT_EQ(corners.size(), 80u);
    EXPECT_LT(*corners.rbegin(), 80);
    // Euler's formula for a closed triangulated surface: V - E + F = 2 and 3F = 2E give F = 2V -
    // 4, here 156.
    EXPECT_EQ(faces.size(), 2u * 80 - 4);
}

// Perimeters are measured on normalised loads, areas and volumes on the loads as they stand. The
// deformations are all zero and play no part.
TEST(ResultVolume, ShapeMeasures)
{
    ResultVolume volume = UnitVolume();
    volume.AddResult(Point({0, 0, 0}, {0, 0, 0}, 0.0), {false, 1.0});
    volume.AddResult(Point({2, 0, 0}, {0, 0, 0}, 0.5), {false, 1.0});
    volume.AddResult(Point({0, 2, 0}, {0, 0, 0}, 0.5), {false, 1.0});
    volume.AddResult(Point({0, 0, 2}, {0, 0, 0}, 0.5), {false, 1.0});
    // Halfway between points 1 and 2, so it is collinear with them and coplanar with the origin:
    // the degenerate case for the checks below.
    volume.AddResult(Point({1, 1, 0}, {0, 0, 0}, 0.5), {false, 1.0});
    // Factors 1/2 after the range grew to 2: normalised corners at 0 and 1.
    ASSERT_EQ(Access::Factors(volume), Vec3<double>(0.5, 0.5, 0.5));
    const TetraFace corner(0, 1, 2, 3);
    // Six edges: three of normalised length 2 * 0.5 = 1 along the axes and three of sqrt(2)
    // between their ends.
    EXPECT_NEAR(Access::PerimeterTet(volume, corner), 3.0 + 3.0 * std::sqrt(2.0), kVolumeTolerance);
    EXPECT_NEAR(Access::PerimeterTri(volume, TriFace({1, 2, 3})), 3.0 * std::sqrt(2.0),
                kVolumeTolerance);
    EXPECT_NEAR(Access::Area(volume, TriFace({0, 1, 2})), 2.0, kVolumeTolerance);
    // A sixth of 2 * 2 * 2, unscaled. The sign follows the turn of the corners, so swapping two of
    // them below gives the negative.
    EXPECT_NEAR(Access::Volume(volume, corner), 8.0 / 6.0, kVolumeTolerance);
    EXPECT_NEAR(Access::Volume(volume, TetraFace(0, 2, 1, 3)), -8.0 / 6.0, kVolumeTolerance);
    EXPECT_NEAR(Access::LibraryVolume(volume, corner), 8.0 / 6.0, kVolumeTolerance);
    EXPECT_GT(Access::Flatness(volume, corner), 0.1);
    // (0, 1, 2, 4): all four in the plane mzz = 0.
    EXPECT_NEAR(Access::Flatness(volume, TetraFace(0, 1, 2, 4)), 0.0, kVolumeTolerance);
    EXPECT_FALSE(Access::EqualPoints(volume, corner));
    // Corner 0 is named twice, so two corners coincide.
    EXPECT_TRUE(Access::EqualPoints(volume, TetraFace(0, 1, 2, 0)));
    EXPECT_TRUE(Access::ZeroArea(volume, TriFace({1, 2, 4}), 1e-9));
    EXPECT_FALSE(Access::ZeroArea(volume, TriFace({0, 1, 2}), 1e-9));
}

} // namespace
