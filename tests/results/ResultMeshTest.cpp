#include "ResultsTestSupport.h"

#include "results/ResultMesh.h"
#include "support/TestIntegrator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>

namespace
{

using Kavro::ResultsTests::kInfinity;
using Kavro::ResultsTests::Load;

using namespace Kavro::Data::Pellix9;
using Kavro::Tests::IntegratorOptions;
using Kavro::Tests::IntegratorProbe;
using Kavro::Tests::PlasticMaterial;
using Kavro::Tests::TestIntegrator;

// The test rectangle: 0.3 m wide (y) by 0.5 m deep (z) of the default material
// (E 20 GPa, fc 20 MPa, ft 10 MPa, ultimate strains -0.0035 and 0.01).
constexpr double kWidth = 0.3;
constexpr double kDepth = 0.5;

// ---- hand calculation of the rectangle under a plane that varies across one side ----
//
// The law: sigma = -fc for e < -fc/E, E e between, ft above ft/E. With the strain linear across a
// side of length h from e0 to e1, z = -h/2 + h (e - e0) / (e1 - e0), so with
// I0 = integral sigma de and I1 = integral e sigma de between e0 and e1:
//   N = b h / (e1 - e0) I0,
//   M = b h / (e1 - e0) [(-h/2 - h e0 / (e1 - e0)) I0 + h / (e1 - e0) I1].
// N depends only on (e0, e1); M is proportional to b h^2 for bending across h.

/// integral of e^power sigma(e) from a to b, piece by piece of the law.
double StressIntegral(double a, double b, int power, const PlasticMaterial& m)
{
    const double ec = m.compressionStrength / m.modulus;
    const double et = m.tensionStrength / m.modulus;
    const auto piece = [&](double lo, double hi, double constant, double slope)
    {
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        if (hi <= lo)
            return 0.0;
        // integral of e^power (constant + slope e)
        const auto antiderivative = [&](double e)
        {
            return constant * std::pow(e, power + 1) / (power + 1) +
                   slope * std::pow(e, power + 2) / (power + 2);
        };
        return antiderivative(hi) - antiderivative(lo);
    };
    return piece(-1.0, -ec, -m.compressionStrength, 0.0) + piece(-ec, et, 0.0, m.modulus) +
           piece(et, 1.0, m.tensionStrength, 0.0);
}

/// (N, M) of a b x h rectangle whose strain runs from e0 at z = -h/2 to e1 at z = +h/2 (e0 != e1).
std::pair<double, double> HandLoad(double e0, double e1, double b, double h,
                                   const PlasticMaterial& m)
{
    const double lo = std::min(e0, e1);
    const double hi = std::max(e0, e1);
    const double sign = e1 > e0 ? 1.0 : -1.0;
    const double i0 = sign * StressIntegral(lo, hi, 0, m);
    const double i1 = sign * StressIntegral(lo, hi, 1, m);
    const double d = e1 - e0;
    const double n = b * h / d * i0;
    const double moment = b * h / d * ((-h / 2 - h * e0 / d) * i0 + h / d * i1);
    return {n, moment};
}

/// Smallest distance from `p` to the polylines of `curves`, with fx scaled by `axialScale`
/// and the moments by `momentScale`.
double DistanceToCurves(const std::vector<LoadCurve>& curves, const PellixLoad& p,
                        double axialScale, double momentScale)
{
    const auto scaled = [&](const PellixLoad& q)
    { return Vec3<double>(q.fx / axialScale, q.myy / momentScale, q.mzz / momentScale); };
    const Vec3<double> target = scaled(p);
    double best = kInfinity;
    for (const LoadCurve& curve : curves)
    {
        const std::size_t n = curve.points.size();
        const std::size_t segments = curve.closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i)
        {
            const Vec3<double> a = scaled(curve.points[i]);
            const Vec3<double> b = scaled(curve.points[(i + 1) % n]);
            const Vec3<double> ab = b - a;
            const double t = std::clamp((target - a).dot(ab) / ab.squaredNorm(), 0.0, 1.0);
            best = std::min(best, (a + ab * t - target).norm());
        }
    }
    return best;
}

/// The tolerance of a found response: within the load tolerance or, when the search settled
/// for its best plane, closer than max(0.025 |load|, 500).
bool WithinSearchTolerance(const PellixLoad& integrated, const PellixLoad& target)
{
    double distance = 0.0;
    return ResultMesh::IsLoadWithinTolerance(integrated, target, &distance) ||
           distance < std::max(0.025 * target.Vector().norm(), 500.0);
}

/// A fraction in [low, high] of the load of a limit plane in a random direction.
PellixLoad RandomLoad(const TestIntegrator& section, std::mt19937& random, double low, double high)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> fraction(low, high);
    const Vec3<double> limits = section.GetDeformationLimits();
    const Deformation d(unit(random) * limits.x, unit(random) * limits.y, unit(random) * limits.z);
    return section.LoadOf(d / section.UtilisationOf(d)) * fraction(random);
}

// ---- the shared rectangle mesh: built once for the suite ----

class RectangleMesh : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_probe = std::make_shared<IntegratorProbe>();
        IntegratorOptions options;
        options.refinementPoints = 150;
        s_mesh = std::make_unique<ResultMesh>(
            TestIntegrator::Rectangle(kWidth, kDepth, {}, options, s_probe).release());
    }
    static void TearDownTestSuite()
    {
        s_mesh.reset();
        s_probe.reset();
    }

    static const TestIntegrator& Section()
    {
        return *static_cast<const TestIntegrator*>(s_mesh->m_integrator);
    }

    /// Searches `load`, and when found checks that the reported plane carries it.
    static bool SearchAndCheck(const ResultMesh& mesh, const TestIntegrator& section,
                               const PellixLoad& load)
    {
        bool found = false;
        const IntegrationResult result = mesh.GetResponseTo(load, found);
        if (found)
        {
            const PellixLoad integrated = section.ReducedLoadOf(result.deformation);
            EXPECT_TRUE(WithinSearchTolerance(integrated, load))
                << "load (" << load.fx << ", " << load.myy << ", " << load.mzz
                << ") integrates to (" << integrated.fx << ", " << integrated.myy << ", "
                << integrated.mzz << ")";
        }
        return found;
    }

    static inline std::shared_ptr<IntegratorProbe> s_probe;
    static inline std::unique_ptr<ResultMesh> s_mesh;
};

TEST_F(RectangleMesh, HoldsAVolumeAndEverySurface)
{
    const ResultMesh& mesh = *s_mesh;
    EXPECT_GT(mesh.m_volume.PointCount(), 500u);
    EXPECT_GT(mesh.m_volume.FaceCount(), 0u);
    EXPECT_GT(mesh.m_volume.TetraCount(), 0u);
    ASSERT_EQ(mesh.m_surfaces.size(), 4u);
    for (const auto& [type, surface] : mesh.m_surfaces)
        EXPECT_GT(surface.FaceCount(), 0u) << ResultSurface::TypeName(type).c_str();
    // No reduction: both volumes hold the same loads.
    ASSERT_EQ(mesh.m_unreducedVolume.PointCount(), mesh.m_volume.PointCount());
    for (std::uint64_t i = 0; i < mesh.m_volume.PointCount(); ++i)
        ASSERT_EQ(mesh.m_unreducedVolume.PointLoad(i).Vector(),
                  mesh.m_volume.PointLoad(i).Vector());
    // Pure compression -fc A and pure tension ft A are the extreme axial forces.
    const auto [max, min] = mesh.m_volume.GetOutputRange();
    EXPECT_NEAR(min.x, -20e6 * kWidth * kDepth, 1e-6 * 3e6);
    EXPECT_NEAR(max.x, 10e6 * kWidth * kDepth, 1e-6 * 1.5e6);
}

TEST_F(RectangleMesh, LoadsInsideAreFoundAndCarried)
{
    // The load of a random limit plane lies on the (convex) interaction surface, so a fraction
    // of it lies inside; below 0.85 it is inside the faceted volume too. The search must find
    // each and its plane must carry the load. Fixed seed.
    const TestIntegrator& section = Section();
    std::mt19937 random(20261214);
    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SearchAndCheck(*s_mesh, section, RandomLoad(section, random, 0.05, 0.85)));
    }
}

TEST_F(RectangleMesh, NamedLoadsAreFound)
{
    const TestIntegrator& section = Section();
    const double nc = -20e6 * kWidth * kDepth;
    const struct
    {
        const char* name;
        PellixLoad load;
    } cases[] = {
        {"pure compression", Load(0.5 * nc, 0, 0)},
        {"pure tension", Load(0.5e6, 0, 0)},
        {"bending about y", Load(0, 120e3, 0)},
        {"bending about z", Load(0, 0, -70e3)},
        {"compression and bending about y", Load(0.4 * nc, -150e3, 0)},
        {"skew bending with compression", Load(0.3 * nc, 80e3, 50e3)},
        {"skew bending with tension", Load(0.3e6, -40e3, 30e3)},
        {"small load under the absolute floor", Load(50, 20, -10)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SearchAndCheck(*s_mesh, section, c.load));
        const DetailedIntegrationResult details = s_mesh->GetResponseTo(c.load);
        EXPECT_TRUE(details.converged);
        EXPECT_EQ(details.load.Vector(), c.load.Vector());
        EXPECT_LE(details.deformationUtilisation, 1.0);
        EXPECT_LT(details.utilisation, 1.0);
        // The failure point lies on the ray through the integrated load, which is within 1 %
        // (or 100 N) of the requested one: the two rays differ by at most a few hundredths.
        const Vec3<double> failure = details.loadAtFailure.Vector();
        EXPECT_LT(failure.cross(c.load.Vector()).norm(),
                  0.03 * failure.norm() * c.load.Vector().norm());
        EXPECT_GT(failure.dot(c.load.Vector()), 0.0);
    }
}

TEST_F(RectangleMesh, LoadsNearTheBoundaryKeepTheInvariant)
{
    // Near the boundary the meshed volume may miss a load that the section can carry; whatever
    // the search reports as found must still be carried.
    const TestIntegrator& section = Section();
    std::mt19937 random(7);
    int found = 0;
    constexpr int kLoads = 30;
    for (int i = 0; i < kLoads; ++i)
    {
        SCOPED_TRACE(i);
        found += SearchAndCheck(*s_mesh, section, RandomLoad(section, random, 0.93, 0.995)) ? 1 : 0;
    }
    EXPECT_GT(found, kLoads / 2);
}

TEST_F(RectangleMesh, LoadsOutsideAreNotSearched)
{
    const TestIntegrator& section = Section();
    // A limit plane's load pushed out by 30 %: beyond the failure boundary.
    const Deformation limit = Deformation(-0.001, -0.02, 0.005);
    const PellixLoad boundary = section.LoadOf(limit / section.UtilisationOf(limit));
    const struct
    {
        const char* name;
        PellixLoad load;
    } cases[] = {
        {"30 % beyond a limit plane", boundary * 1.3},
        {"far outside", Load(-10e6, 2e6, 1e6)},
        {"tension beyond the tension capacity", Load(2e6, 0, 0)},
    };
    // The section's limit planes over a net of directions are worked out once for the mesh, by
    // the first query that asks where a ray leaves the surface: asked first here, so that the
    // counts below compare the two queries alone.
    s_mesh->GetStrengthResponseTo(cases[0].load);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::uint64_t callsBefore = s_probe->integrations;
        bool found = true;
        const IntegrationResult result = s_mesh->GetResponseTo(c.load, found);
        const std::uint64_t calls = s_probe->integrations - callsBefore;
        EXPECT_FALSE(found);
        EXPECT_TRUE(result.utilisation > 1.0) << result.utilisation;
        // The facets cut across the section's surface, so the surface itself is asked where the
        // load's ray leaves it, as the strength query asks it; no plane is searched.
        const std::uint64_t strengthBefore = s_probe->integrations;
        s_mesh->GetStrengthResponseTo(c.load);
        EXPECT_EQ(calls, s_probe->integrations - strengthBefore)
            << "no integration beyond the failure point's for a load outside";

        const DetailedIntegrationResult details = s_mesh->GetResponseTo(c.load);
        EXPECT_FALSE(details.converged);
        EXPECT_EQ(details.deformationUtilisation, kInfinity);
        EXPECT_EQ(details.load.Vector(), c.load.Vector());
        EXPECT_TRUE(details.utilisation > 1.0);
    }
}

TEST_F(RectangleMesh, UtilisationOfBoundaryPoints)
{
    const ResultVolume& volume = s_mesh->m_volume;
    // The centroid of a boundary face lies on the boundary: utilisation 1 to rounding.
    for (std::uint64_t f = 0; f < volume.FaceCount(); f += 37)
    {
        PellixLoad centroid;
        for (std::uint64_t j = 0; j < 3; ++j)
            centroid += volume.PointLoad(volume.FaceVertex(f, j)) * (1.0 / 3.0);
        EXPECT_NEAR(volume.GetUtilisation(centroid), 1.0, 1e-9) << "face " << f;
        EXPECT_NEAR(volume.GetUtilisation(centroid * 2.0), 2.0, 1e-9) << "face " << f;
    }
    // The load of an exact limit plane lies on the convex interaction surface; the boundary
    // faces are chords between such points, so the volume lies inside it: utilisation 1 or a
    // little more (the facets of this resolution stay within 5 %).
    const TestIntegrator& section = Section();
    for (const Deformation& d : {Deformation(-0.0035, 0.0, 0.0), Deformation(0.0, 0.027, 0.0),
                                 Deformation(-0.001, -0.01, 0.02), Deformation(0.004, 0.01, 0.01)})
    {
        const double utilisation =
            volume.GetUtilisation(section.LoadOf(d / section.UtilisationOf(d)));
        EXPECT_GE(utilisation, 1.0 - 1e-9);
        EXPECT_LE(utilisation, 1.05);
    }
}

TEST_F(RectangleMesh, MomentRangesCrossAnEvenNumberOfTimes)
{
    const double nc = -20e6 * kWidth * kDepth;
    for (double fraction : {-0.9, -0.6, -0.3, 0.0, 0.2, 0.4})
    {
        const double fx = fraction < 0 ? fraction * -nc : fraction * 1.5e6;
        for (double angle = 0.0; angle < 2 * std::numbers::pi; angle += 0.7)
        {
            SCOPED_TRACE(::testing::Message() << "fx " << fx << " angle " << angle);
            const PellixLoad load = Load(fx, 1e4 * std::cos(angle), 1e4 * std::sin(angle));
            std::vector<std::pair<double, double>> ranges;
            ASSERT_NO_THROW(ranges = s_mesh->m_volume.CalculateMomentRanges(load));
            // A convex volume holds one interval through the axis.
            ASSERT_EQ(ranges.size(), 1u);
            EXPECT_LT(ranges[0].first, 0.0);
            EXPECT_GT(ranges[0].second, 0.0);
            const double ratio = s_mesh->m_volume.CalculateMomentRatio(load);
            EXPECT_NEAR(ratio, 1e4 / ranges[0].second, 1e-12);
        }
    }
}

TEST_F(RectangleMesh, AxialMomentCutMatchesTheHandCurve)
{
    // The cut at angle 0 (mzz = 0) against limit planes of bending about y, worked out by the
    // closed form above: the top at -0.0035 with the bottom from +0.01 to -0.0035, the bottom
    // at +0.01 with the top from -0.0035 to +0.01, and the same turned over.
    const PlasticMaterial m;
    const auto plane = ResultVolume::AxialMomentInteractionPlane(0.0);
    const auto curves = s_mesh->m_volume.IntersectionCurves(plane.first, plane.second);
    ASSERT_FALSE(curves.empty());
    const double axialScale = 20e6 * kWidth * kDepth;
    const auto [nBalanced, mBalanced] = HandLoad(0.01, -0.0035, kWidth, kDepth, m);
    const double momentScale = std::abs(mBalanced);
    // Sanity of the hand formula: at (e0, e1) = (0.01, -0.0035) the top is compressed, so the
    // moment about y is negative; a uniform strain has no moment.
    EXPECT_LT(mBalanced, 0.0);

    std::vector<std::pair<double, double>> faces;
    for (double e0 : {0.01, 0.006, 0.003, 0.001, 0.0, -0.0005, -0.002, -0.003})
        faces.emplace_back(e0, -0.0035);
    for (double e1 : {-0.003, -0.001, 0.0, 0.002, 0.006, 0.0099})
        faces.emplace_back(0.01, e1);
    for (const auto& [e0, e1] : faces)
    {
        for (bool turned : {false, true})
        {
            const auto [n, moment] =
                turned ? HandLoad(e1, e0, kWidth, kDepth, m) : HandLoad(e0, e1, kWidth, kDepth, m);
            SCOPED_TRACE(::testing::Message()
                         << "faces " << e0 << ", " << e1 << " N " << n << " M " << moment);
            // The cut interpolates between sampled limit points: 1 % of the scales.
            EXPECT_LT(DistanceToCurves(curves, Load(n, moment, 0.0), axialScale, momentScale),
                      0.01);
        }
    }
    // The hand formula itself against the exact integration of the test section: strain 0.01
    // at z = -h/2 and -0.0035 at z = +h/2 is ex = (0.01 - 0.0035) / 2, kyy = -0.0135 / h.
    const PellixLoad exact =
        Section().LoadOf(Deformation((0.01 - 0.0035) / 2, (-0.0035 - 0.01) / kDepth, 0.0));
    EXPECT_NEAR(exact.fx, nBalanced, 1e-6 * axialScale);
    EXPECT_NEAR(exact.myy, mBalanced, 1e-6 * momentScale);
}

TEST_F(RectangleMesh, MomentMomentCutMatchesTheHandCurve)
{
    // At the axial force of the limit plane with faces (0.01, -0.0035), bending about y reaches
    // |M| = b h^2 g and bending about z |M| = h b^2 g from the same face strains, g = |M| / (b
    // h^2).
    const PlasticMaterial m;
    const auto [n, moment] = HandLoad(0.01, -0.0035, kWidth, kDepth, m);
    const double aboutY = std::abs(moment);
    const double aboutZ = aboutY * kWidth / kDepth;
    const auto plane = ResultVolume::MomentMomentInteractionPlane(n);
    const auto curves = s_mesh->m_volume.IntersectionCurves(plane.first, plane.second);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_TRUE(curves[0].closed);
    const double axialScale = 20e6 * kWidth * kDepth;
    for (const PellixLoad& p :
         {Load(n, aboutY, 0), Load(n, -aboutY, 0), Load(n, 0, aboutZ), Load(n, 0, -aboutZ)})
    {
        SCOPED_TRACE(::testing::Message() << "(" << p.myy << ", " << p.mzz << ")");
        EXPECT_LT(DistanceToCurves(curves, p, axialScale, aboutY), 0.015);
    }
}

TEST_F(RectangleMesh, ResponseToAGivenPlane)
{
    const DetailedIntegrationResult zero = s_mesh->GetResponseTo(Deformation(0.0, 0.0, 0.0));
    EXPECT_EQ(zero.load.Vector(), Vec3<double>(0.0, 0.0, 0.0));
    EXPECT_EQ(zero.utilisation, 0.0);
    EXPECT_EQ(zero.loadAtFailure.Vector(), Vec3<double>(0.0, 0.0, 0.0));
    EXPECT_FALSE(zero.converged);

    // Uniform strain -0.0005 is elastic: fx = E e A = 20e9 x -0.0005 x 0.15 = -1.5e6 N.
    const DetailedIntegrationResult axial = s_mesh->GetResponseTo(Deformation(-0.0005, 0, 0));
    EXPECT_NEAR(axial.load.fx, -1.5e6, 1e-6);
    EXPECT_NEAR(axial.loadAtFailure.fx, -20e6 * kWidth * kDepth, 1.0);
    EXPECT_NEAR(axial.utilisation, 0.5, 1e-9);

    // The balanced-yield response is the integrator's own.
    const DetailedIntegrationResult balanced = s_mesh->GetBalancedYieldResponse(0.3);
    const Deformation expected = Section().BalancedYieldStrainLimits().LimitingDeformation(0.3);
    EXPECT_EQ(balanced.deformation.Vector(), expected.Vector());
}

TEST_F(RectangleMesh, ADetailedResponseIsThePlaneOfItsLoad)
{
    // The search accepts any plane within 1 % of the load, and where in that band it stops
    // depends on the volume's points, which lie in the section's own axes. What is read off the
    // plane (the cracking strain, a crack width) must not: the response with details is the
    // plane of the load itself. Loads of planes worked out by the closed form above, each across
    // the depth (bending about y) and across the width (bending about z), with the concrete
    // crushed on one face, elastic, or yielding in tension on the other:
    //   across z, strain e0 at z = -h/2 and e1 at z = +h/2: ex = (e0 + e1) / 2,
    //     kyy = (e1 - e0) / h, kzz = 0, (fx, myy) = HandLoad(e0, e1, b, h);
    //   across y, strain e0 at y = -b/2 and e1 at y = +b/2 (the strain is ex - kzz y):
    //     kzz = (e0 - e1) / b, and mzz = -integral sigma y dA = -M of HandLoad(e0, e1, h, b).
    const PlasticMaterial m;
    const struct
    {
        double e0;
        double e1;
    } faces[] = {{-0.0016, 0.0002}, {-0.0004, 0.0006}, {-0.0012, -0.0001}, {0.0007, -0.0013}};
    for (const auto& face : faces)
    {
        for (bool acrossY : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "faces " << face.e0 << ", " << face.e1
                                              << (acrossY ? " across y" : " across z"));
            const double ex = 0.5 * (face.e0 + face.e1);
            Deformation expected(ex, (face.e1 - face.e0) / kDepth, 0.0);
            PellixLoad load;
            if (acrossY)
            {
                expected = Deformation(ex, 0.0, (face.e0 - face.e1) / kWidth);
                const auto [n, moment] = HandLoad(face.e0, face.e1, kDepth, kWidth, m);
                load = Load(n, 0.0, -moment);
            }
            else
            {
                const auto [n, moment] = HandLoad(face.e0, face.e1, kWidth, kDepth, m);
                load = Load(n, moment, 0.0);
            }
            const DetailedIntegrationResult response = s_mesh->GetResponseTo(load);
            ASSERT_TRUE(response.converged);
            // Strains at a metre from the origin: the plane's own scale.
            const double scale = std::abs(expected.ex) + std::hypot(expected.kyy, expected.kzz);
            EXPECT_NEAR(response.deformation.ex, expected.ex, 1e-6 * scale);
            EXPECT_NEAR(response.deformation.kyy, expected.kyy, 1e-6 * scale);
            EXPECT_NEAR(response.deformation.kzz, expected.kzz, 1e-6 * scale);
        }
    }
}

TEST_F(RectangleMesh, ConcurrentSearchesOnOneMesh)
{
    const TestIntegrator& section = Section();
    const PellixLoad loads[] = {Load(-1.2e6, 90e3, -20e3), Load(0.2e6, -30e3, 25e3),
                                Load(-0.5e6, 0, 60e3), Load(-2e6, -40e3, -30e3)};
    std::vector<std::thread> threads;
    std::array<bool, 4> found{};
    for (std::size_t t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                bool f = false;
                const IntegrationResult r = s_mesh->GetResponseTo(loads[t], f);
                found[t] = f && WithinSearchTolerance(section.LoadOf(r.deformation), loads[t]);
            });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < 4; ++t)
        EXPECT_TRUE(found[t]) << "load " << t;
}

// ---- tolerance ----

TEST(ResultMeshTolerance, IsLoadWithinTolerance)
{
    const struct
    {
        const char* name;
        PellixLoad a;
        PellixLoad target;
        bool within;
    } cases[] = {
        {"axial floor 100, inside", Load(1099, 0, 0), Load(1000, 0, 0), true},
        {"axial floor 100, strict", Load(1100, 0, 0), Load(1000, 0, 0), false},
        {"relative tolerances", Load(50400, 3050, 4050), Load(50000, 3000, 4000), true},
        {"moment 113 over its floor", Load(50400, 3080, 4080), Load(50000, 3000, 4000), false},
        {"moment 1 % of 1e6", Load(0, 1e6 + 9999, 0), Load(0, 1e6, 0), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultMesh::IsLoadWithinTolerance(c.a, c.target, nullptr), c.within);
    }
    double distance = 0.0;
    ResultMesh::IsLoadWithinTolerance(Load(50400, 3050, 4050), Load(50000, 3000, 4000), &distance);
    EXPECT_NEAR(distance, std::sqrt(400.0 * 400 + 50 * 50 + 50 * 50), 1e-9);
}

// ---- directions on the unit sphere ----

TEST(UnitSphereDirections, RegularPlacementCirclesAndCap)
{
    const auto one = ResultMesh::GeneratePointsOnUnitSphere(1, false, {false, 1.0});
    ASSERT_EQ(one.size(), 2u);
    EXPECT_NEAR(one[0].x, 1.0, 1e-12);
    EXPECT_NEAR(one[1].x, -1.0, 1e-12);

    EXPECT_EQ(ResultMesh::GeneratePointsOnUnitSphere(100, false, {false, 1.0}).size(), 106u);

    // 145 + 73 + 73 circle directions join the 106; 0 and 360 degrees coincide on each circle,
    // the circles share the axis directions, and the regular equator ring lies on the first.
    const auto circles = ResultMesh::GeneratePointsOnUnitSphere(100, true, {false, 1.5});
    EXPECT_LT(circles.size(), 106u + 291u - 3u - 6u - 18u + 1u);
    for (std::size_t i = 0; i < circles.size(); ++i)
    {
        EXPECT_NEAR(circles[i].norm(), 1.0, 1e-12);
        for (std::size_t j = i + 1; j < circles.size(); ++j)
            ASSERT_GE((circles[i] - circles[j]).norm(), 1e-4) << i << ", " << j;
    }
    const auto near = [&](const Vec3<double>& p)
    {
        return std::any_of(circles.begin(), circles.end(),
                           [&](const Vec3<double>& q) { return (p - q).norm() < 1e-4; });
    };
    constexpr double degree = std::numbers::pi / 180;
    for (double f = 0.0; f <= 360.0; f += 2.5)
    {
        EXPECT_TRUE(near({std::cos(f * degree), std::sin(f * degree), 0.0})) << f;
        if (std::fmod(f, 5.0) == 0.0)
        {
            EXPECT_TRUE(near({0.0, std::cos(f * degree), std::sin(f * degree)})) << f;
            EXPECT_TRUE(near({std::cos(f * degree), 0.0, std::sin(f * degree)})) << f;
        }
    }

    // Cap 0.8: rings from asin(0.68) = 42.84 to asin(0.92) = 66.93 degrees every 2 degrees:
    // 13 rings of 37 directions, of which psi = 0 and 360 coincide.
    const auto capped = ResultMesh::GeneratePointsOnUnitSphere(1, false, {true, 0.8});
    EXPECT_EQ(capped.size(), 2u + 13u * 36u);
    for (std::size_t i = 2; i < capped.size(); ++i)
    {
        EXPECT_LE(-capped[i].x, 0.92 + 1e-12);
        EXPECT_GE(-capped[i].x, 0.68 - 1e-12);
    }

    for (double fraction : {1.5, -1.2})
    {
        try
        {
            (void)ResultMesh::GeneratePointsOnUnitSphere(10, true, {true, fraction});
            FAIL() << fraction;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "Point is outside the unit sphere");
        }
    }
}

// ---- building: surfaces, reduction, ownership, failures ----

TEST(ResultMeshBuild, OptionsOfTheIntegrator)
{
    IntegratorOptions options;
    options.refinementPoints = 30;
    options.canCrack = false;
    options.canYield = false;
    options.reductionFactor = 0.65;
    const ResultMesh mesh(TestIntegrator::Rectangle(kWidth, kDepth, {}, options).release());
    ASSERT_EQ(mesh.m_surfaces.size(), 2u);
    EXPECT_EQ(mesh.m_surfaces.count(ResultSurface::NO_TENSION), 1u);
    EXPECT_EQ(mesh.m_surfaces.count(ResultSurface::NO_COMPRESSION), 1u);
    ASSERT_EQ(mesh.m_volume.PointCount(), mesh.m_unreducedVolume.PointCount());
    for (std::uint64_t i = 0; i < mesh.m_volume.PointCount(); ++i)
    {
        const Vec3<double> reduced = mesh.m_volume.PointLoad(i).Vector();
        const Vec3<double> unreduced = mesh.m_unreducedVolume.PointLoad(i).Vector();
        ASSERT_NEAR((reduced - unreduced * 0.65).norm(), 0.0, 1e-9 * unreduced.norm());
    }
    // The output range follows the reduced loads.
    EXPECT_NEAR(mesh.m_volume.GetOutputRange().second.x, -0.65 * 20e6 * kWidth * kDepth, 1.0);
    // A surface point is reduced once.
    const auto& surface = mesh.m_surfaces.at(ResultSurface::NO_TENSION);
    EXPECT_EQ(surface.Points().front().second.reductionFactor, 0.65);

    // The search answers in reduced loads.
    const auto& section = *static_cast<const TestIntegrator*>(mesh.m_integrator);
    const PellixLoad load = Load(-0.8e6, 40e3, 10e3);
    bool found = false;
    const IntegrationResult r = mesh.GetResponseTo(load, found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(WithinSearchTolerance(section.ReducedLoadOf(r.deformation), load));
}

TEST(ResultMeshBuild, AxialCapKeepsCompressionWithinTheCap)
{
    IntegratorOptions options;
    options.refinementPoints = 30;
    options.axialCap = {true, 0.8};
    const ResultMesh mesh(TestIntegrator::Rectangle(kWidth, kDepth, {}, options).release());
    // c = 0.8 x the pure compression force; admission drops anything beyond it, where the
    // uncapped volume reaches the full -fc A.
    const double cap = 0.8 * -20e6 * kWidth * kDepth;
    EXPECT_GE(mesh.m_volume.GetOutputRange().second.x, cap);
    EXPECT_LT(mesh.m_volume.GetOutputRange().second.x, 0.9 * cap);
    EXPECT_TRUE(mesh.m_volume.GetUtilisation(Load(1.01 * cap, 0, 0)) > 1.0);
}

TEST(ResultMeshBuild, IntegratorIsDeletedOnce)
{
    auto probe = std::make_shared<IntegratorProbe>();
    IntegratorOptions options;
    options.refinementPoints = 10;
    {
        const ResultMesh mesh(
            TestIntegrator::Rectangle(kWidth, kDepth, {}, options, probe).release());
        EXPECT_EQ(probe->destructions, 0);
    }
    EXPECT_EQ(probe->destructions, 1);
}

TEST(ResultMeshBuild, FailedBuildReleasesTheIntegrator)
{
    IntegratorOptions options;
    options.refinementPoints = 10;
    const struct
    {
        const char* name;
        std::uint64_t throwAtCall;
        std::pair<bool, double> cap;
        const char* message;
    } cases[] = {
        // Call 1 integrates the origin on the building thread; later calls run on the pool.
        {"integrator fails on the building thread", 1, {false, 1.0}, "test integrator failure"},
        {"integrator fails on a pool thread", 40, {false, 1.0}, "test integrator failure"},
        {"integrator fails while sampling a surface",
         2000,
         {false, 1.0},
         "test integrator failure"},
        {"axial cap outside the unit sphere", 0, {true, 1.5}, "Point is outside the unit sphere"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto probe = std::make_shared<IntegratorProbe>();
        probe->throwAtCall = c.throwAtCall;
        options.axialCap = c.cap;
        try
        {
            const ResultMesh mesh(
                TestIntegrator::Rectangle(kWidth, kDepth, {}, options, probe).release());
            FAIL() << "the build must fail";
        }
        catch (const std::exception& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(probe->destructions, 1);
    }
}

// ---- an unsymmetric section ----

TEST(LShapeMesh, SearchesKeepTheInvariant)
{
    IntegratorOptions options;
    options.refinementPoints = 100;
    const ResultMesh mesh(TestIntegrator::LShape(0.4, 0.6, 0.15, 0.12, {}, options).release());
    const auto& section = *static_cast<const TestIntegrator*>(mesh.m_integrator);
    std::mt19937 random(42);
    for (int i = 0; i < 15; ++i)
    {
        const PellixLoad load = RandomLoad(section, random, 0.05, 0.8);
        SCOPED_TRACE(i);
        bool found = false;
        const IntegrationResult r = mesh.GetResponseTo(load, found);
        EXPECT_TRUE(found);
        if (found)
        {
            EXPECT_TRUE(WithinSearchTolerance(section.LoadOf(r.deformation), load));
        }
    }
}

} // namespace
