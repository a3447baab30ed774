// The failure point on a load's ray is one point of the strength volume's boundary, whatever
// the size of the load: rays aimed where the search meets degenerate spots of the volume (lines
// of action through bars and bar layers, where the limit planes turn about a bar at its strain
// limit; the volume's own vertices and the midpoints of its edges), each load at sizes from a
// twentieth to twice the capacity, against each other and, in the moment planes, against the
// boundary traced on the section's own integration.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"
#include "TestNames.h"

#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Named apart: the logic tests compile in batches, and their files' helpers share names.
namespace boundary_rays
{

using Kavro::Tests::BarLine;
using Kavro::Tests::JoinedBars;
using Kavro::Tests::kPi;
using Kavro::Tests::OrdinaryConcreteGrade;
using Kavro::Tests::OrdinaryRebarGrade;
using Kavro::Tests::PlacedBar;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

struct RaySection
{
    const char* name;
    std::vector<Kavro::Tests::SectionPart> parts;
    /// Where the section puts no moment about the other axis for a curvature about one: y
    /// mirrored (bending about y stays in the plane mzz = 0), z mirrored.
    bool mirroredInY;
    bool mirroredInZ;
    /// Lines of action through the section with no bar on them (the flanges of a steel I).
    std::vector<std::array<double, 2>> steelPoints;
};

std::vector<RaySection> Sections()
{
    std::vector<PlacedBar> ring;
    for (int i = 0; i < 8; ++i)
        ring.push_back({0.19 * std::cos(2.0 * kPi * i / 8.0), 0.19 * std::sin(2.0 * kPi * i / 8.0),
                        0.02});
    std::vector<PlacedBar> column;
    for (const double y : {-0.14, 0.0, 0.14})
        for (const double z : {-0.14, 0.0, 0.14})
            if (y != 0.0 || z != 0.0)
                column.push_back({y, z, 0.025});
    return {
        {"300 x 500 beam, 3 T20 bottom, 2 T12 top",
         {{MAT_CONCRETE, "STD R 500 300",
           JoinedBars({BarLine(-0.1, 0.1, -0.2, 3, 0.02), BarLine(-0.1, 0.1, 0.2, 2, 0.012)})}},
         true,
         false,
         {}},
        {"400 x 400 column, 8 T25 all round",
         {{MAT_CONCRETE, "STD R 400 400", column}},
         true,
         true,
         {}},
        {"T-beam, web 300 x 450, flange 800 x 150",
         {{MAT_CONCRETE,
           "GEO P M(-150|-300) L(150|-300) L(150|150) L(400|150) L(400|300) L(-400|300) "
           "L(-400|150) L(-150|150)",
           JoinedBars(
               {BarLine(-0.1, 0.1, -0.25, 4, 0.025), BarLine(-0.35, 0.35, 0.25, 5, 0.012)})}},
         true,
         false,
         {}},
        {"500 circle, 8 T20", {{MAT_CONCRETE, "STD C 500", ring}}, true, true, {}},
        {"steel I 400 x 250",
         {{MAT_STEEL, "STD I 400 250 20 12", {}}},
         true,
         true,
         {{0.0, 0.19}, {0.0, -0.19}, {0.125, 0.19}, {-0.125, -0.19}}},
        {"slab 1200 x 150 on a steel I 400 x 250",
         {{MAT_CONCRETE, "GEO P M(-600|200) L(600|200) L(600|350) L(-600|350)",
           JoinedBars({BarLine(-0.55, 0.55, 0.3, 6, 0.012), BarLine(-0.55, 0.55, 0.25, 4, 0.016)})},
          {MAT_STEEL, "STD I 400 250 20 12", {}}},
         true,
         false,
         {{0.0, -0.19}}},
    };
}

struct RayCode
{
    const char* name;
    const wchar_t* code;
};

// The codes whose volumes differ in shape: EC2's unreduced volume, ACI 318's reduced by a
// factor that varies with the tensile strain and capped in compression, AS 3600's reduced by
// its own factor, BS 5400's own laws.
const RayCode kCodes[] = {
    {"EC2", L"EC2_GB_04"}, {"ACI 318M-19", L"ACI318M_19"}, {"AS 3600-2018", L"AS3600_18"},
    {"BS 5400", L"BS5400"}};

class Project
{
public:
    Project(const wchar_t* code, const RaySection& section) : m_app(std::make_unique<PellixApp>())
    {
        Kavro::Tests::SolvePartsSection(*m_app, code, section.parts, LOADSTATE_ULS);
    }

    const ResultMesh& Mesh() const
    {
        return *m_app->pData()->getSection(0).Task(0).m_result->m_uls;
    }

    std::vector<CaseULSDetails> Cases(const std::vector<Vec3<double>>& loads)
    {
        return Kavro::Tests::StrengthDetailsOfCases(*m_app, m_next, loads);
    }

private:
    std::unique_ptr<PellixApp> m_app;
    int m_next = 0;
};

/// The reduced load of the plane `direction` at the section's strain limits, found on the
/// integrator alone: the largest scale whose strain utilisation is at most 1, by bisection.
Vec3<double> LimitLoad(const ResultMesh& mesh, const Deformation& direction)
{
    const auto& integrator = *mesh.m_integrator;
    const auto within = [&](double s)
    { return integrator.Integrate(direction * s).deformationUtilisation <= 1.0; };
    double lo = 0.0;
    double hi = 1.0;
    for (int i = 0; i < 80 && within(hi); ++i)
    {
        lo = hi;
        hi *= 2.0;
    }
    for (int i = 0; i < 80; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (within(mid) ? lo : hi) = mid;
    }
    DetailedIntegrationResult r = integrator.Integrate(direction * lo);
    if (integrator.ShouldApplyReductionFactors())
        integrator.ApplyReductionFactor(r, mesh.m_unreducedVolume);
    return r.load.Vector();
}

/// The boundary of the volume on the ray `ray` in the plane of fx and the moment `axis` (1 for
/// myy, 2 for mzz), traced on the section's own integration: the limit planes of curvature about
/// that axis alone, turned through a full circle of strain directions, give the boundary curve;
/// where their load crosses the ray, the crossing is found by bisection on the turn, and where
/// the load jumps across it (a law with a step), the ray's crossing of the jump. The farthest
/// crossing is the boundary. Empty where the curve leaves the plane (a section that is not
/// mirrored about that axis), and where an axial cap may govern.
std::optional<Vec3<double>> TracedBoundary(const ResultMesh& mesh, const Vec3<double>& ray,
                                           int axis)
{
    const Vec3<double> limits = mesh.m_volume.DeformationLimits();
    const auto load = [&](double angle)
    {
        Vec3<double> q(std::cos(angle) * limits.x, 0.0, 0.0);
        q[axis] = std::sin(angle) * limits[axis];
        return LimitLoad(mesh, Deformation(q));
    };
    const Vec3<double> along = ray / ray.norm();
    const auto across = [&](const Vec3<double>& p) { return p.x * along[axis] - p[axis] * along.x; };
    constexpr int kTurns = 720;
    std::optional<Vec3<double>> farthest;
    Vec3<double> previous = load(0.0);
    double previousAngle = 0.0;
    for (int i = 1; i <= kTurns; ++i)
    {
        const double angle = 2.0 * kPi * i / kTurns;
        const Vec3<double> current = load(angle);
        if (std::abs(current[3 - axis]) > 1e-6 * current.norm())
            return std::nullopt;
        if (across(previous) * across(current) <= 0.0 &&
            (previous.dot(along) > 0.0 || current.dot(along) > 0.0))
        {
            double lo = previousAngle;
            double hi = angle;
            Vec3<double> a = previous;
            Vec3<double> b = current;
            for (int k = 0; k < 60; ++k)
            {
                const double mid = 0.5 * (lo + hi);
                const Vec3<double> m = load(mid);
                if (across(m) * across(a) > 0.0)
                {
                    lo = mid;
                    a = m;
                }
                else
                {
                    hi = mid;
                    b = m;
                }
            }
            // The ray's crossing of the chord between the two sides.
            const double t = across(a) / (across(a) - across(b));
            const Vec3<double> crossing =
                std::isfinite(t) ? a + (b - a) * std::clamp(t, 0.0, 1.0) : a;
            if (crossing.dot(along) > 0.0 &&
                (!farthest || crossing.dot(along) > farthest->dot(along)))
                farthest = crossing;
        }
        previous = current;
        previousAngle = angle;
    }
    // Where an axial cap cuts the volume short of the strain limits, the boundary is the cap's,
    // which CapacityAtAxialCapTest works out by hand: not traced here.
    if (farthest && mesh.m_integrator->ReduceAxialCapacity().first &&
        farthest->x < mesh.m_unreducedVolume.UniaxialResults()[0].load.fx *
                           mesh.m_integrator->ReduceAxialCapacity().second * 0.5)
        return std::nullopt;
    return farthest;
}

struct Ray
{
    std::string name;
    Vec3<double> direction;
    /// The moment plane the ray lies in (1 myy, 2 mzz), or 0.
    int plane = 0;
};

/// Rays through the bars, the bar layers and rows, the given points, and the vertices and edge
/// midpoints of the volume's boundary, both signs of the axial force. A line of action through
/// the point (y, z) has myy = N z and mzz = -N y.
std::vector<Ray> RaysOf(const RaySection& section, const ResultMesh& mesh)
{
    std::vector<std::array<double, 2>> points = section.steelPoints;
    std::vector<double> layers;
    std::vector<double> rows;
    for (const Kavro::Tests::SectionPart& part : section.parts)
    {
        for (const PlacedBar& bar : part.bars)
        {
            points.push_back({bar.y, bar.z});
            layers.push_back(bar.z);
            rows.push_back(bar.y);
        }
    }
    for (const auto& p : section.steelPoints)
    {
        layers.push_back(p[1]);
        rows.push_back(p[0]);
    }
    const auto unique = [](std::vector<double>& v)
    {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end(),
                            [](double a, double b) { return std::abs(a - b) < 1e-9; }),
                v.end());
    };
    unique(layers);
    unique(rows);
    const auto [upper, lower] = mesh.m_volume.GetOutputRange();
    const double axial = std::max(upper.x, -lower.x);
    std::vector<Ray> rays;
    for (const double n : {axial, -axial})
    {
        const std::string sign = n > 0.0 ? "tension" : "compression";
        for (const double z : layers)
            rays.push_back({sign + " through layer z " + std::to_string(z),
                            Vec3<double>(n, n * z, 0.0), section.mirroredInY ? 1 : 0});
        for (const double y : rows)
            rays.push_back({sign + " through row y " + std::to_string(y),
                            Vec3<double>(n, 0.0, -n * y), section.mirroredInZ ? 2 : 0});
        for (const auto& p : points)
        {
            if (p[0] == 0.0 || p[1] == 0.0)
                continue;
            rays.push_back({sign + " through (" + std::to_string(p[0]) + ", " +
                                std::to_string(p[1]) + ")",
                            Vec3<double>(n, n * p[1], -n * p[0])});
        }
    }
    const ResultVolume& volume = mesh.m_volume;
    const std::size_t faces = volume.FaceCount();
    constexpr std::size_t kVolumeRays = 10;
    for (std::size_t k = 0; k < kVolumeRays && faces > 0; ++k)
    {
        const std::size_t f = (k * 7919 + 13) % faces;
        const Vec3<double> a = volume.PointLoad(volume.FaceVertex(f, 0)).Vector();
        const Vec3<double> b = volume.PointLoad(volume.FaceVertex(f, 1)).Vector();
        rays.push_back({"volume vertex " + std::to_string(volume.FaceVertex(f, 0)), a});
        rays.push_back({"volume edge midpoint of face " + std::to_string(f), (a + b) * 0.5});
    }
    return rays;
}

/// Sizes of the load on each ray, relative to the capacity: inside, near and beyond it.
constexpr std::array kSizes{0.05, 0.2, 0.36, 0.5, 0.72, 0.97, 1.03, 1.5, 2.0};

/// The rays of the section under the code that `takes` (by their number among the section's
/// rays), each load at every size.
void CheckRays(const RayCode& code, const RaySection& section,
               const std::function<bool(std::size_t)>& takes)
{
    SCOPED_TRACE(std::string(code.name) + ", " + section.name);
    Project project(code.code, section);
    const ResultMesh& mesh = project.Mesh();
    std::vector<Ray> rays;
    std::vector<Vec3<double>> loads;
    const std::vector<Ray> all = RaysOf(section, mesh);
    for (std::size_t k = 0; k < all.size(); ++k)
    {
        const Ray& ray = all[k];
        if (!takes(k) || !(ray.direction.norm() > 0.0) ||
            !mesh.m_volume.IsInBoundary(PellixLoad(ray.direction), false))
            continue;
        // The size of the capacity, near enough to place the loads about it: the crossing of
        // the volume's facets.
        const double capacity =
            mesh.m_volume.GetBoundaryCondition(PellixLoad(ray.direction), false).load.Vector().norm();
        rays.push_back(ray);
        for (const double size : kSizes)
            loads.push_back(ray.direction / ray.direction.norm() * (capacity * size));
    }
    const std::vector<CaseULSDetails> details = project.Cases(loads);
    ASSERT_EQ(details.size(), loads.size());
    for (std::size_t r = 0; r < rays.size(); ++r)
    {
        const Ray& ray = rays[r];
        SCOPED_TRACE(ray.name + " (" + std::to_string(ray.direction.x) + ", " +
                     std::to_string(ray.direction.y) + ", " + std::to_string(ray.direction.z) +
                     ")");
        const CaseULSDetails& first = details[r * kSizes.size()];
        const Vec3<double> failure = first.loadAtFailure.Vector();
        ASSERT_GT(failure.norm(), 0.0);
        const Vec3<double> along = ray.direction / ray.direction.norm();
        // On the ray, pointing its way.
        EXPECT_LT((failure - along * failure.dot(along)).norm(), 1e-6 * failure.norm());
        EXPECT_GT(failure.dot(along), 0.0);
        for (std::size_t s = 0; s < kSizes.size(); ++s)
        {
            const CaseULSDetails& d = details[r * kSizes.size() + s];
            const Vec3<double> load = loads[r * kSizes.size() + s];
            SCOPED_TRACE(::testing::Message() << "size " << kSizes[s] << " (" << load.x << ", "
                                              << load.y << ", " << load.z << ")");
            // One failure point for the whole ray, to the search's precision.
            EXPECT_LT((d.loadAtFailure.Vector() - failure).norm(), 1e-5 * failure.norm())
                << "(" << d.loadAtFailure.fx << ", " << d.loadAtFailure.myy << ", "
                << d.loadAtFailure.mzz << ") against (" << failure.x << ", " << failure.y << ", "
                << failure.z << ")";
            // utilisation x |capacity| = |load|.
            EXPECT_NEAR(d.utilisation * d.loadAtFailure.Vector().norm(), load.norm(),
                        1e-9 * load.norm());
            if (d.utilisation < 0.999)
            {
                EXPECT_TRUE(d.status) << "utilisation " << d.utilisation;
            }
            else if (d.utilisation > 1.001)
            {
                EXPECT_FALSE(d.status) << "utilisation " << d.utilisation;
            }
        }
        if (ray.plane == 0)
            continue;
        const std::optional<Vec3<double>> traced = TracedBoundary(mesh, ray.direction, ray.plane);
        if (!traced)
            continue;
        EXPECT_LT((failure - *traced).norm(), 1e-4 * traced->norm())
            << "(" << failure.x << ", " << failure.y << ", " << failure.z
            << ") against the traced boundary (" << traced->x << ", " << traced->y << ", "
            << traced->z << ")";
    }
}

} // namespace boundary_rays
} // namespace

// The sweep: every section under every code, one test a pair. Under a sanitizer, where a solve
// and the boundary's trace cost tens of times more (a single trace, the limit planes turned
// through a full circle, takes half a minute on the ring of bars), a share of the pairs and of
// each pair's rays, turning from pair to pair and from run to run; the two strides have no
// common factor, so that the runs meet every ray of every pair between them.
constexpr std::size_t kBoundaryPairStride = 7;
constexpr std::size_t kBoundaryRayStride = 11;

class OnePointOfTheBoundary : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(OnePointOfTheBoundary, ForEveryLoadOnTheRay)
{
    const std::size_t pair = GetParam();
    const Kavro::Tests::SanitizerShare pairs(kBoundaryPairStride);
    if (!pairs.Takes(pair))
        GTEST_SKIP() << "not in this run's share: " << pairs.Trace();
    const Kavro::Tests::SanitizerShare rays(kBoundaryRayStride);
    SCOPED_TRACE(rays.Trace());
    const std::vector<boundary_rays::RaySection> sections = boundary_rays::Sections();
    ASSERT_LT(pair, std::size(boundary_rays::kCodes) * sections.size());
    boundary_rays::CheckRays(boundary_rays::kCodes[pair / sections.size()],
                             sections[pair % sections.size()],
                             [&](std::size_t ray) { return rays.Takes(pair + ray); });
}

INSTANTIATE_TEST_SUITE_P(FailurePointOnRays, OnePointOfTheBoundary,
                         ::testing::Range<std::size_t>(0, std::size(boundary_rays::kCodes) *
                                                              boundary_rays::Sections().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param)
                         {
                             const std::vector<boundary_rays::RaySection> sections =
                                 boundary_rays::Sections();
                             const std::size_t n = sections.size();
                             return Kavro::Tests::TestName(
                                 std::string(boundary_rays::kCodes[param.param / n].name) + "_" +
                                 sections[param.param % n].name);
                         });
