#include "results/ResultMesh.h"

#include "results/detail/Numbers.h"
#include "results/detail/Parallel.h"
#include "results/detail/PlaneCorrection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace Kavro::Data::Pellix9
{

using Tarnex::Pellix9::Integrator;

namespace
{

using detail::kInfinity;
using detail::kNaN;
using detail::Length;
constexpr double kDegree = std::numbers::pi / 180.0;

/// How close to 1 the strain utilisation of a limit plane is brought (and, relative to the
/// capped force, the axial force of a plane at the cap), by at most kLimitSteps integrations,
/// the first kRescalings of them rescaling the plane by its utilisation.
constexpr double kLimitTolerance = 1e-12;
constexpr int kLimitSteps = 100;
constexpr int kRescalings = 8;

/// The failure point on a ray: first kRayCoarseLevels halvings of the bracket, then at most
/// kRayIterations polishing steps from each start, each moving the weights of the plane among
/// the crossed facet's corner planes by at most kRayMaxMove (derivatives, where needed, by
/// steps of kRayStep in those weights), then, if need be, up to kRayFineLevels further
/// halvings. Done when the reduced load's distance from the ray, over its length, is at most
/// kRayTolerance; a point within kRayAccept is still taken (its error along the ray is of that
/// order, far below the 1e-3 asked of a failure load).
constexpr int kRayCoarseLevels = 5;
constexpr int kRayIterations = 20;
constexpr int kRayFineLevels = 24;
constexpr double kRayMaxMove = 0.5;
constexpr double kRayStep = 1e-6;
constexpr double kRayTolerance = 1e-10;
constexpr double kRayAccept = 1e-5;
/// A plane whose reduced load lies this near the ray (its distance over its length) and that
/// no search closes on the ray seeds a search of the loads on the ray the section carries,
/// from the kRaySeeds farthest of them; a load is carried where a plane within the strain
/// limits gives it to kRayCarried of its length.
constexpr double kRaySeed = 1e-3;
/// Where nothing closed on the ray, the facet's nearest plane seeds that search within
/// kRayFallbackSeed; the plane found there, within kRayAtLimits of the strain limits, is closed
/// on by limit planes of directions kRayAboutPlane about its own.
constexpr double kRayFallbackSeed = 0.2;
constexpr std::size_t kRayFallbackSeeds = 4;
constexpr double kRayAtLimits = 1e-6;
constexpr double kRayAboutPlane = 1e-3;
/// A family of planes carrying one load: where the load's Jacobian has a singular value at most
/// this share of its largest. Beside a kink, where differences still mix its two sides, a
/// family's is a few parts in a million; the tension corner's other planes give some in ten
/// thousand.
constexpr double kRayFamilyFlat = 1e-4;
constexpr std::size_t kRaySeeds = 2;
constexpr double kRayCarried = 1e-8;
/// Where no seed leads to a load carried, the section is loaded along the ray from nothing to
/// kRayFromNothing of the farthest seed's reach, and stepped out from there by kRayFromNothingStep
/// of it first.
constexpr double kRayFromNothing = 0.5;
constexpr double kRayFromNothingStep = 0.1;
/// Newton's steps of one such load and halvings of one step.
constexpr int kRayNewtonSteps = 16;
constexpr int kRayNewtonHalvings = 10;
/// The longest of those steps, in units of the deformation limits.
constexpr double kRayLongestStep = 0.1;
/// The share of a seed's plane that Newton's steps start from where they fail from the plane.
constexpr double kRayWithinLimits = 0.95;
/// A point on the ray nearer than this share of the crossed facet's reach lies inside the
/// volume: the surface folds there, and the search goes on for the outer crossing.
constexpr double kRayInnerShare = 0.999;
/// A crossing nearer than this share of the crossed facet's reach is one of a fold of the
/// surface deep within the volume (8).
constexpr double kRayFoldShare = 0.9;
/// The spacing of the finer net scanned about a crossing (radians, in coordinates scaled by the
/// deformation limits): its 8 steps span 0.4°, the width of the loops a bar entering the stress
/// block puts in the surface.
constexpr double kRayScanStep = 0.05 * std::numbers::pi / 180.0;
/// Scanned planes nearest the ray that Newton's steps start from.
constexpr std::size_t kRayScanStarts = 4;
/// Nodes of a net of directions nearest the ray that Broyden's steps start from, and how many
/// where neither the facet nor a triangle of the net closed on the ray.
constexpr std::size_t kRayNetStarts = 4;
constexpr std::size_t kRayNetStartsWhereNone = 12;
/// Triangles of a net with a corner where many directions carry one load, and a corner within
/// kRayFanNear of the ray, are halved into four, at most kRayFanLevels times.
constexpr double kRayFanNear = 0.25;
constexpr int kRayFanLevels = 4;
/// So are triangles near the ray whose loads, seen along it, lie within kRayNearSide of their
/// longest side of it, and parts within kRayBulgeMargin times the bulge of their halved
/// triangle's sides.
constexpr double kRayNearSide = 0.5;
constexpr double kRayBulgeMargin = 2.0;
/// Nodes of a net whose loads lie this near each other (over the volume's size) carry one load.
constexpr double kNetCollapsed = 1e-9;
/// A node of a net whose polish stalls within kRayDampedFrom of the ray is polished by damped
/// steps as well: at most kRayDampedIterations of them, the damping (over the derivatives' size)
/// starting at kRayDamping and raised at most kRayDampedTrials times a step.
constexpr double kRayDampedFrom = 0.05;
constexpr int kRayDampedIterations = 40;
constexpr double kRayDamping = 1e-3;
constexpr int kRayDampedTrials = 12;
/// Rings of kRayRingPlanes planes about a crossing, their radii in steps of the finer net,
/// asked for a sheet of the surface beyond a step. A crossing predicted farther out than
/// kRayFarther of this one's reach, kRayStepApart of those steps from it and more than
/// kRayBendShare of the plane's own distance (what the sheet's bend may put there), is closed
/// on by at most kRayChordSteps chord steps, each halved at most kRayChordHalvings times; at
/// most kRayStepCandidates of them, the farthest first.
constexpr std::array<double, 3> kRayRings{8.0, 16.0, 32.0};
constexpr int kRayRingPlanes = 12;
constexpr double kRayFarther = 1e-9;
constexpr double kRayStepApart = 0.02;
constexpr double kRayBendShare = 0.1;
constexpr int kRayChordSteps = 12;
constexpr int kRayChordHalvings = 6;
constexpr std::size_t kRayStepCandidates = 3;
/// The step of the derivatives that predict where planes beyond a step cross the ray, as a share
/// of the scan's step.
constexpr double kRaySheetStep = 1.0 / 256.0;
/// Planes of nearly uniform compression probed around the axis at the axial cap: kCapRing of
/// them, tilted by kCapRingTilt (in coordinates scaled by the deformation limits).
constexpr int kCapRing = 12;
constexpr double kCapRingTilt = 1e-3;
/// A strain utilisation of the plane of no strain above which a second net of directions
/// starts from a plane within the limits.
constexpr double kShiftNetAbove = 0.5;

/// No cap on the axial capacity.
const std::pair<bool, double> kNoCap{false, 1.0};

/// The search of the plane of the largest reduced reach among those whose loads lie on a ray:
/// at most kFactorRounds moves, each along a direction that changes the load by at most
/// kFactorFlat of its length per unit of plane (scaled by the deformation limits), brought to the
/// farthest plane within the strain limits whose load stays on the ray (within kFactorOnRay of
/// its length, or as closely as the first plane's), by kFactorHalvings halvings. Differences are
/// taken by steps of kFactorStep of the plane's size.
constexpr int kFactorRounds = 8;
constexpr double kFactorFlat = 1e-6;
constexpr double kFactorOnRay = 5e-11;
/// A family's line is first followed while its load lies within kFactorNearRay of the ray.
constexpr double kFactorNearRay = 1e-6;
/// How far a family's line is followed at most, in planes scaled by the deformation limits (a
/// plane at them is about as large as the limits' own).
constexpr double kFactorReach = 4.0;
/// A family met beside a kink may meet the ray nearer than the plane the search started from, by
/// at most kFactorNearer of its reach.
constexpr double kFactorNearer = 1e-5;
constexpr int kFactorHalvings = 40;
constexpr double kFactorStep = 1e-7;
/// A direction in which the load changes by at most kFactorNearlyFlat of the most it changes in
/// any is looked at from planes kFactorBeside (of the plane's size) either side of it.
constexpr double kFactorNearlyFlat = 1e-2;
constexpr std::array<double, 3> kFactorBeside{1e-4, 1e-3, 1e-2};
/// Steps by which a plane is brought back onto the ray, at most.
constexpr int kFactorBackSteps = 6;
/// How far along a family found beside a kink (of the plane's size) its planes are brought
/// back onto the ray from.
constexpr std::array<double, 2> kFactorAlong{1e-2, 1e-1};
/// A factor larger by less than this is no gain.
constexpr double kFactorGain = 1e-12;

/// The eigenvalues of a symmetric 3×3 matrix, ascending, with their unit eigenvectors, by
/// Jacobi's rotations.
void SymmetricEigen(std::array<std::array<double, 3>, 3> a, std::array<double, 3>& values,
                    std::array<Vec3<double>, 3>& vectors)
{
    std::array<std::array<double, 3>, 3> v{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    for (int sweep = 0; sweep < 50; ++sweep)
    {
        const double off = std::abs(a[0][1]) + std::abs(a[0][2]) + std::abs(a[1][2]);
        const double diagonal = std::abs(a[0][0]) + std::abs(a[1][1]) + std::abs(a[2][2]);
        if (!(off > 1e-18 * diagonal))
            break;
        for (int p = 0; p < 2; ++p)
        {
            for (int q = p + 1; q < 3; ++q)
            {
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) /
                                 (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < 3; ++k)
                {
                    const double kp = a[k][p];
                    const double kq = a[k][q];
                    a[k][p] = c * kp - s * kq;
                    a[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 3; ++k)
                {
                    const double pk = a[p][k];
                    const double qk = a[q][k];
                    a[p][k] = c * pk - s * qk;
                    a[q][k] = s * pk + c * qk;
                }
                for (int k = 0; k < 3; ++k)
                {
                    const double kp = v[k][p];
                    const double kq = v[k][q];
                    v[k][p] = c * kp - s * kq;
                    v[k][q] = s * kp + c * kq;
                }
            }
        }
    }
    std::array<int, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int i, int j) { return a[i][i] < a[j][j]; });
    for (std::size_t k = 0; k < 3; ++k)
    {
        const auto i = static_cast<std::size_t>(order[k]);
        values[k] = a[i][i];
        vectors[k] = Vec3<double>(v[0][i], v[1][i], v[2][i]);
    }
}

/// The eigenvalues of JᵀJ, ascending, with their eigenvectors, for the Jacobian J of columns
/// `columns`: the squares of J's singular values and its right singular vectors.
void NormalEigen(const std::array<Vec3<double>, 3>& columns, std::array<double, 3>& values,
                 std::array<Vec3<double>, 3>& vectors)
{
    std::array<std::array<double, 3>, 3> normal{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            normal[i][j] = columns[i].dot(columns[j]);
    SymmetricEigen(normal, values, vectors);
}

/// Axial force of the pure compression failure point (N, negative).
double CompressionFailureForce(const UniaxialDeformationResults& uniaxial)
{
    return uniaxial[0].load.fx;
}

Deformation Scaled(const Deformation& d, const Vec3<double>& limits)
{
    return Deformation(d.ex * limits.x, d.kyy * limits.y, d.kzz * limits.z);
}

/// A trial plane of the search for a ray's failure point: its weights among the planes of the
/// crossed facet's corners (of the second and third corner), its reduced result, and its
/// reduced load's components across the ray and along it (in coordinates scaled by the
/// volume's extent); misfit = the distance from the ray over the load's length, +infinity for
/// a plane that could not be made or whose load points away from the ray. The result keeps no
/// component records: nothing reads them, and trials are copied often.
struct RayTrial
{
    Vec2<double> w{0.0, 0.0};
    IntegrationResult result;
    /// The reduced load that the plane itself carries: the result's load, but across a step at
    /// the axial cap (`stepped`), where the result's load is the point of the step at the capped
    /// force.
    PellixLoad carried;
    /// The plane's load before any reduction (the point of the step at the cap, where stepped).
    PellixLoad plain;
    bool stepped = false;
    Vec2<double> across{0.0, 0.0};
    double reach = 0.0;
    double misfit = kInfinity;
    /// Whether the plane could be made (its load may still point away from the ray).
    bool made = false;
};

/// Whether the loads of the three trials, seen along the ray, surround it (within a small
/// slack for the bend of the surface): `at` receives the weights of the second and third corner
/// at which their linear image meets the ray.
bool Surrounds(const std::array<RayTrial, 3>& t, Vec2<double>& at)
{
    for (const RayTrial& trial : t)
    {
        if (!trial.made)
            return false;
    }
    const Vec2<double> e1 = t[1].across - t[0].across;
    const Vec2<double> e2 = t[2].across - t[0].across;
    const double det = e1.cross(e2);
    if (!(std::abs(det) > 0.0) || !std::isfinite(det))
        return false;
    const Vec2<double> to = -t[0].across;
    at = Vec2<double>(to.cross(e2) / det, e1.cross(to) / det);
    constexpr double kSlack = 1e-3;
    return at.x >= -kSlack && at.y >= -kSlack && at.x + at.y <= 1.0 + kSlack;
}

/// How far the ray passes from the triangle of the three trials' loads, seen along it (0 where
/// they surround it), and the triangle's longest side; infinite where a trial was not made or
/// its load points away from the ray.
std::pair<double, double> ImageDistance(const std::array<RayTrial, 3>& t)
{
    for (const RayTrial& trial : t)
    {
        if (!trial.made || !(trial.reach > 0.0))
            return {kInfinity, 0.0};
    }
    double side = 0.0;
    for (std::size_t k = 0; k < 3; ++k)
        side = std::max(side, (t[(k + 1) % 3].across - t[k].across).norm());
    Vec2<double> at;
    if (Surrounds(t, at))
        return {0.0, side};
    double distance = kInfinity;
    for (std::size_t k = 0; k < 3; ++k)
    {
        const Vec2<double>& a = t[k].across;
        const Vec2<double> e = t[(k + 1) % 3].across - a;
        const double length2 = e.dot(e);
        const double s = length2 > 0.0 ? std::clamp(-a.dot(e) / length2, 0.0, 1.0) : 0.0;
        distance = std::min(distance, (a + e * s).norm());
    }
    return {distance, side};
}

/// A bracket [below, above] of the root of an increasing function of a scale, narrowed by the
/// Illinois variant of regula falsi: the value kept at an end is halved each time that end
/// stays, so that neither end sticks.
class Bracket
{
public:
    /// Records the value at `s`, below the root when negative.
    void Record(double s, double value)
    {
        if (value < 0.0)
        {
            if (s >= m_below)
            {
                m_aboveValue *= m_lastSide < 0 ? 0.5 : 1.0;
                m_below = s;
                m_belowValue = value;
                m_lastSide = -1;
            }
        }
        else if (s <= m_above)
        {
            m_belowValue *= m_lastSide > 0 ? 0.5 : 1.0;
            m_above = s;
            m_aboveValue = value;
            m_lastSide = 1;
        }
    }
    bool Found() const { return std::isfinite(m_above); }
    bool Inside(double s) const { return s > m_below && s < m_above; }
    double Middle() const { return 0.5 * (m_below + m_above); }
    /// Where the chord between the ends meets zero.
    double Next() const
    {
        const double next =
            m_below - m_belowValue * (m_above - m_below) / (m_aboveValue - m_belowValue);
        return Inside(next) ? next : Middle();
    }
    /// Whether the ends are as close as the scale's rounding lets them be.
    bool Closed() const { return Found() && m_above - m_below <= 1e-15 * m_above; }

private:
    double m_below = 0.0;
    double m_belowValue = -1.0;
    double m_above = kInfinity;
    double m_aboveValue = 0.0;
    int m_lastSide = 0;
};

/// Two unit vectors perpendicular to the unit vector `v` and to each other.
std::pair<Vec3<double>, Vec3<double>> Perpendiculars(const Vec3<double>& v)
{
    // The axis least aligned with v keeps the first one well conditioned.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
    {
        if (std::abs(v[k]) < std::abs(v[axis]))
            axis = k;
    }
    Vec3<double> e(0.0, 0.0, 0.0);
    e[axis] = 1.0;
    const Vec3<double> first = (e - v * v.dot(e)).normalized();
    return {first, v.cross(first)};
}

/// The two results of one direction of the volume build: a point at the strain limit and one
/// inside the volume.
void SampleDirection(const Integrator& integrator, const Vec3<double>& direction, std::size_t index,
                     const Vec3<double>& limits, const std::pair<bool, double>& cap,
                     double compressionFailureForce, DetailedIntegrationResult& limitPoint,
                     DetailedIntegrationResult& innerPoint)
{
    Deformation d = Scaled(Deformation(direction), {limits.x, limits.y, limits.z});
    DetailedIntegrationResult r = integrator.Integrate(d);
    d = d * (0.999 / r.deformationUtilisation);
    r = integrator.Integrate(d);
    for (int step = 0;
         step < 20 && (r.deformationUtilisation > 1.0 || r.deformationUtilisation < 0.99); ++step)
    {
        d = d * (0.999 / r.deformationUtilisation);
        r = integrator.Integrate(d);
    }

    double axial = r.load.fx;
    if (cap.first && axial < 0.0)
    {
        const DetailedIntegrationResult first = r;
        const double tolerance = 0.002 * std::abs(axial);
        const double capped = compressionFailureForce * cap.second;
        const auto atCap = [&] { return axial == capped || std::abs(axial - capped) < tolerance; };
        // Only a point just beyond the cap is pulled onto it; one far beyond is left for
        // admission to drop.
        if (capped > axial && axial > 1.03 * capped)
        {
            double factor = 0.98;
            for (int step = 0; step < 50 && !atCap(); ++step)
            {
                d = d * factor;
                r = integrator.Integrate(d);
                axial = r.load.fx;
                if (axial >= capped)
                    factor = 1.02;
            }
        }
        if (!atCap())
            r = first;
    }
    limitPoint = r;

    const double k = static_cast<double>(index % 4 + 1);
    d = d * (0.9 / (k * k));
    innerPoint = integrator.Integrate(d);
}

} // namespace

// ---- construction ----

ResultMesh::ResultMesh(Integrator* integrator)
try : m_integrator(integrator), m_volume(GenerateResultVolume(integrator)),
    m_unreducedVolume(m_volume), m_surfaces(GenerateResultSurfaces(integrator))
{
    m_cap = m_integrator->ReduceAxialCapacity();
    m_capForce = CompressionFailureForce(m_volume.UniaxialResults()) * m_cap.second;
    if (m_integrator->ShouldApplyReductionFactors())
    {
        // The surfaces are reduced while the volume they are given for reference is still
        // unreduced.
        m_integrator->ApplyReductionFactors(m_volume, m_surfaces);
        m_integrator->ApplyReductionFactors(m_volume);
        m_volume.RecalculateOutputRange();
    }
}
catch (...)
{
    // The destructor does not run for a mesh that was never complete; the mesh owns the
    // integrator from the call on, so it is released here.
    delete integrator;
}

ResultMesh::~ResultMesh()
{
    delete m_integrator;
}

ResultVolume ResultMesh::GenerateResultVolume(Integrator* integrator)
{
    ResultVolume volume = InitialiseMesh(integrator);
    if (volume.PointCount() == 0)
        throw std::runtime_error("Result volume could not be generated");
    volume.GenerateBoundarySurface();
    volume.GenerateMesh();
    volume.Complete();
    return volume;
}

ResultVolume ResultMesh::InitialiseMesh(Integrator* integrator)
{
    const Vec3<double> limits = integrator->GetDeformationLimits();
    const int n = integrator->surfaceRefinementPoints();
    const UniaxialDeformationResults uniaxial = integrator->GetUniaxialDeformationResults();
    const std::pair<bool, double> cap = integrator->ReduceAxialCapacity();

    ResultVolume volume(limits, uniaxial);
    volume.AddResult(integrator->Integrate(Deformation(0.0, 0.0, 0.0)), kNoCap);

    const std::vector<Vec3<double>> directions = GeneratePointsOnUnitSphere(n, true, cap);
    std::vector<DetailedIntegrationResult> results(2 * directions.size());
    const double compressionFailureForce = CompressionFailureForce(uniaxial);
    detail::ParallelForIndex(directions.size(),
                             [&](std::size_t i)
                             {
                                 SampleDirection(*integrator, directions[i], i, limits, cap,
                                                 compressionFailureForce, results[2 * i],
                                                 results[2 * i + 1]);
                             });
    for (const DetailedIntegrationResult& r : results)
        volume.AddResult(r, cap);
    return volume;
}

std::vector<Vec3<double>> ResultMesh::GeneratePointsOnUnitSphere(int n, bool withCircles,
                                                                 const std::pair<bool, double>& cap)
{
    constexpr double pi = std::numbers::pi;
    std::vector<Vec3<double>> points;

    // Regular placement: rings of equal area per point.
    const double area = 4.0 * pi / n;
    const double spacing = std::sqrt(area);
    const int ringCount = static_cast<int>(std::ceil(pi / spacing));
    for (int m = 0; m < ringCount; ++m)
    {
        const double theta = pi * (m + 0.5) / ringCount;
        const int perRing =
            static_cast<int>(std::ceil(2.0 * pi * pi * std::sin(theta) / (ringCount * area)));
        for (int j = 0; j < perRing; ++j)
        {
            const double phi = 2.0 * pi * j / perRing;
            points.emplace_back(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                std::cos(theta));
        }
    }

    if (withCircles)
    {
        for (int step = 0; step <= 144; ++step)
        {
            const double degrees = 2.5 * step;
            const double f = degrees * kDegree;
            points.emplace_back(std::cos(f), std::sin(f), 0.0);
            if (step % 2 == 0)
            {
                points.emplace_back(0.0, std::cos(f), std::sin(f));
                points.emplace_back(std::cos(f), 0.0, std::sin(f));
            }
        }
    }

    if (cap.first)
    {
        const double v = cap.second;
        if (v > 1.0 || v < -1.0)
            throw std::invalid_argument("Point is outside the unit sphere");
        const double high = std::asin(std::min(v + 0.12, 1.0)) / kDegree;
        const double low = std::asin(std::max(v - 0.12, -1.0)) / kDegree;
        if (high > low)
        {
            for (double latitude = low; latitude == low || latitude < high; latitude += 2.0)
            {
                const double lambda = latitude * kDegree;
                for (int psiStep = 0; psiStep <= 36; ++psiStep)
                {
                    const double psi = 10.0 * psiStep * kDegree;
                    points.emplace_back(-std::sin(lambda), std::cos(psi) * std::cos(lambda),
                                        std::sin(psi) * std::cos(lambda));
                }
            }
        }
    }

    // The first of near-duplicate directions stays, so the same input always gives the same
    // list.
    std::vector<Vec3<double>> distinct;
    distinct.reserve(points.size());
    for (const Vec3<double>& p : points)
    {
        const bool duplicate =
            std::any_of(distinct.begin(), distinct.end(),
                        [&](const auto& q) { return (p - q).squaredNorm() < 1e-8; });
        if (!duplicate)
            distinct.push_back(p);
    }
    return distinct;
}

std::map<ResultSurface::Type, ResultSurface>
ResultMesh::GenerateResultSurfaces(Integrator* integrator)
{
    std::map<ResultSurface::Type, ResultSurface> surfaces;
    surfaces.emplace(ResultSurface::NO_TENSION, NoTensionSurface(integrator));
    surfaces.emplace(ResultSurface::NO_COMPRESSION, NoCompressionSurface(integrator));
    if (integrator->CanYield())
        surfaces.emplace(ResultSurface::BALANCED_YIELD, BlancedYieldSurface(integrator));
    if (integrator->CanCrack())
        surfaces.emplace(ResultSurface::CRACKING, CrackingSurface(integrator));
    return surfaces;
}

ResultSurface ResultMesh::GenerateSurface(Integrator* integrator, const Deformation& apex,
                                          const StrainLimitedDeformation& limits)
{
    const ResultCurve curve = GenerateCurve(integrator, limits);
    ResultSurface surface;
    for (const auto& [theta, result] : curve.Points())
        surface.AddPoint(Vec2<double>(std::cos(theta), -std::sin(theta)), result);
    surface.AddPoint(Vec2<double>(0.0, 0.0), integrator->Integrate(apex));

    for (auto keys = surface.RefinementKeys(); !keys.empty(); keys = surface.RefinementKeys())
    {
        for (const Vec2<double>& key : keys)
        {
            const Deformation rim = limits.LimitingDeformation(-std::atan2(key.y, key.x));
            const double radius = std::hypot(key.x, key.y);
            const Deformation d = apex + (rim - apex) * radius;
            surface.AddPoint(key, integrator->Integrate(d));
        }
    }
    return surface;
}

ResultCurve ResultMesh::GenerateCurve(Integrator* integrator,
                                      const StrainLimitedDeformation& limits)
{
    constexpr double pi = std::numbers::pi;
    ResultCurve curve;
    for (const double theta : {0.0, pi / 2.0, pi, 3.0 * pi / 2.0, 2.0 * pi})
        curve.AddPoint(theta, integrator->Integrate(limits.LimitingDeformation(theta)));
    for (auto keys = curve.RefinementKeys(); !keys.empty(); keys = curve.RefinementKeys())
    {
        for (const double theta : keys)
            curve.AddPoint(theta, integrator->Integrate(limits.LimitingDeformation(theta)));
    }
    return curve;
}

ResultSurface ResultMesh::CrackingSurface(Integrator* integrator)
{
    const StrainLimitedDeformation limits = integrator->UltimateCrackingLimits();
    return GenerateSurface(integrator, Deformation(limits.TensionStrainLimit(), 0.0, 0.0), limits);
}

ResultSurface ResultMesh::NoTensionSurface(Integrator* integrator)
{
    return GenerateSurface(integrator, Deformation(0.0, 0.0, 0.0), integrator->NoTensionLimits());
}

ResultSurface ResultMesh::NoCompressionSurface(Integrator* integrator)
{
    return GenerateSurface(integrator, Deformation(0.0, 0.0, 0.0),
                           integrator->NoCompressionLimits());
}

ResultSurface ResultMesh::BlancedYieldSurface(Integrator* integrator)
{
    return GenerateSurface(integrator, Deformation(0.0, 0.0, 0.0),
                           integrator->BalancedYieldStrainLimits());
}

// ---- queries ----

bool ResultMesh::IsLoadWithinTolerance(const PellixLoad& a, const PellixLoad& target,
                                       double* distance)
{
    const double axialDifference = a.fx - target.fx;
    const double myyDifference = a.myy - target.myy;
    const double mzzDifference = a.mzz - target.mzz;
    const double momentDifference = std::hypot(myyDifference, mzzDifference);
    const double moment = std::hypot(target.myy, target.mzz);
    if (distance != nullptr)
        *distance = std::sqrt(axialDifference * axialDifference + myyDifference * myyDifference +
                              mzzDifference * mzzDifference);
    // The floor of 100 is in base units (N, N·m): small loads are answered to 100 N.
    return std::abs(axialDifference) < std::max(100.0, 0.01 * std::abs(target.fx)) &&
           momentDifference < std::max(100.0, 0.01 * moment);
}

DetailedIntegrationResult ResultMesh::Integrate(const Deformation& deformation, bool withDetails,
                                                bool quick) const
{
    DetailedIntegrationResult result = m_integrator->Integrate(deformation);
    if (quick)
        m_integrator->ApplyQuickReductionFactor(result, m_unreducedVolume);
    else
        m_integrator->ApplyReductionFactor(result, m_unreducedVolume);
    if (withDetails)
        GetBoundaryConditionDetails(result.load, result);
    return result;
}

DetailedIntegrationResult ResultMesh::GetResponseTo(Deformation deformation) const
{
    return Integrate(deformation, true);
}

DetailedIntegrationResult ResultMesh::GetBalancedYieldResponse(double angle) const
{
    return m_integrator->GetBalancedYieldResponse(angle);
}

void ResultMesh::GetBoundaryConditionDetails(PellixLoad load,
                                             DetailedIntegrationResult& result) const
{
    SetFailureDetails(FacetOnRay(load), load, result);
}

void ResultMesh::GetStrengthFailureDetails(PellixLoad load, DetailedIntegrationResult& result,
                                           bool factorAtFailure) const
{
    const RayFailure failure = FailureOnRay(load);
    SetFailureDetails(failure, load, result);
    if (factorAtFailure && failure.found)
        result.reductionFactor = failure.point.reductionFactor;
}

ResultMesh::RayFailure ResultMesh::FacetOnRay(const PellixLoad& load) const
{
    // The failure point and the utilisation come from one crossing of the boundary.
    RayFailure failure;
    failure.found = m_volume.BoundaryCrossing(load, failure.point, failure.utilisation);
    return failure;
}

void ResultMesh::SetFailureDetails(const RayFailure& failure, PellixLoad load,
                                   DetailedIntegrationResult& result) const
{
    result.load = load;
    result.loadAtFailure = PellixLoad();
    result.deformationAtFailure = Deformation();
    result.utilisation = 0.0;
    if (Length(load) < 1e-10)
        return;
    if (failure.found)
    {
        result.loadAtFailure = failure.point.load;
        result.deformationAtFailure = failure.point.deformation;
    }
    result.utilisation = failure.utilisation;
}

DetailedIntegrationResult ResultMesh::LimitPlane(const Deformation& direction,
                                                 std::optional<PellixLoad>* stepped,
                                                 const Deformation& origin) const
{
    const auto at = [&](double scale)
    { return m_integrator->Integrate(Deformation(origin.Vector() + direction.Vector() * scale)); };

    // The strain limits: the utilisation grows with the scale, in proportion unless a limit
    // depends on the curvature or a prestrain is present, so the scale of utilisation 1 comes
    // from rescaling and, where that is slow, from the bracket it leaves.
    double scale = 1.0;
    DetailedIntegrationResult r = at(scale);
    Bracket bracket;
    bool reached = false;
    for (int step = 0; step < kLimitSteps; ++step)
    {
        const double u = r.deformationUtilisation;
        if (!std::isfinite(u) || !std::isfinite(scale) || !(scale > 0.0))
            break;
        if (std::abs(u - 1.0) <= kLimitTolerance || bracket.Closed())
        {
            reached = true;
            break;
        }
        bracket.Record(scale, u - 1.0);
        scale = step < kRescalings || !bracket.Found() ? (u > 0.0 ? scale / u : 2.0 * scale)
                                                       : bracket.Next();
        if (bracket.Found() && !bracket.Inside(scale))
            scale = bracket.Middle();
        r = at(scale);
    }
    // A plane a rounding beyond the limit is not at it: a law that ends at its strain limit (a
    // bar's rupture strain, the concrete's crushing strain) carries nothing past its end, so
    // there the fibre drops out and the plane's load falls deep inside the volume. The plane
    // given is the last one within the limits, pulled back by a few roundings where needed.
    for (int step = 0; reached && r.deformationUtilisation > 1.0 && step < kLimitSteps; ++step)
    {
        scale *= 1.0 - std::ldexp(std::max(r.deformationUtilisation - 1.0, 0x1p-52), step);
        r = at(scale);
    }
    if (!reached || !(r.deformationUtilisation <= 1.0))
    {
        DetailedIntegrationResult none;
        none.deformation = Deformation(kNaN, kNaN, kNaN);
        none.deformationUtilisation = kInfinity;
        return none;
    }
    if (!m_cap.first || !(r.load.fx < m_capForce))
        return r;

    // The axial cap: a plane beyond the capped compression force is pulled back onto it, to
    // the scale at which its axial force is the capped force.
    Bracket cap;
    DetailedIntegrationResult inner = at(0.0);
    if (!(inner.load.fx > m_capForce))
        return r;
    DetailedIntegrationResult outer = r;
    cap.Record(0.0, m_capForce - inner.load.fx);
    cap.Record(scale, m_capForce - r.load.fx);
    for (int step = 0; step < kLimitSteps && !cap.Closed(); ++step)
    {
        const double next = cap.Next();
        const DetailedIntegrationResult trial = at(next);
        const double excess = m_capForce - trial.load.fx;
        if (std::abs(excess) <= kLimitTolerance * std::abs(m_capForce))
            return trial;
        cap.Record(next, excess);
        (excess < 0.0 ? inner : outer) = trial;
    }
    // The axial force jumps across the capped force here (a law with a step: a plane of nearly
    // uniform strain puts the whole stress block on at once). The capacity is still bounded by
    // the cap, not by the inner side of the step, which may lie far inside it: the point of the
    // step at the capped force, between two planes that differ by a rounding.
    const double jump = outer.load.fx - inner.load.fx;
    if (!(jump < 0.0))
        return inner;
    const double t = std::clamp((m_capForce - inner.load.fx) / jump, 0.0, 1.0);
    // The outer plane does not carry that point: it carries its own load, beyond the cap.
    if (stepped != nullptr)
        *stepped = outer.load;
    outer.load = PellixLoad(inner.load.Vector() + (outer.load.Vector() - inner.load.Vector()) * t);
    return outer;
}

ResultMesh::RayFailure ResultMesh::FailureOnRay(const PellixLoad& load) const
{
    RayFailure failure;
    const double length = Length(load);
    if (length < 1e-10)
    {
        failure.utilisation = 0.0;
        return failure;
    }
    // Loads are compared in coordinates scaled by the volume's extent, so that forces and
    // moments weigh alike; planes are combined in coordinates scaled by the deformation limits.
    const auto [upper, lower] = m_volume.GetOutputRange();
    Vec3<double> extent;
    for (int k = 0; k < 3; ++k)
    {
        extent[k] = std::max(std::abs(upper[k]), std::abs(lower[k]));
        if (!(extent[k] > 0.0) || !std::isfinite(extent[k]))
            extent[k] = 1.0;
    }
    const Vec3<double> limits = m_volume.DeformationLimits();
    const auto scaled = [&](const PellixLoad& l)
    { return Vec3<double>(l.fx / extent.x, l.myy / extent.y, l.mzz / extent.z); };
    const Vec3<double> ray = scaled(load);
    const double rayLength = ray.norm();
    const Vec3<double> along = ray / rayLength;
    const auto [across1, across2] = Perpendiculars(along);

    // The facet the ray crosses: its corners' planes as directions from `facetOrigin`, their
    // reduction factors, and the ray's weights among them.
    ResultVolume::BoundaryResult crossing;
    IntegrationResult facet;
    std::array<Vec3<double>, 3> corners;
    std::array<double, 3> facetWeights{};
    std::array<double, 3> cornerFactors{};
    Deformation facetOrigin;
    if (m_volume.FindBoundaryCrossing(load, crossing, facet))
    {
        facetWeights = crossing.m_weights;
        for (std::size_t k = 0; k < 3; ++k)
        {
            const IntegrationResult& vertex = m_volume.Results()[crossing.m_face.m_vertices[k]];
            cornerFactors[k] = vertex.reductionFactor;
            const Deformation& d = vertex.deformation;
            const Vec3<double> q(d.ex / limits.x, d.kyy / limits.y, d.kzz / limits.z);
            corners[k] = q / q.norm();
        }
    }
    else
    {
        // A ray that meets no facet of the volume (its triangulation leaves a hole where the
        // limit planes bunch, as about a strand near its law's end) is still asked of the section:
        // the triangle of a net of directions whose limit loads surround the ray farthest out
        // stands for the facet.
        double farthest = 0.0;
        const DirectionNet* chosen = nullptr;
        std::array<int, 3> chosenCell{};
        Vec2<double> chosenAt;
        for (const bool shifted : {false, true})
        {
            const DirectionNet& net = Net(shifted);
            for (const std::array<int, 3>& cell : net.triangles)
            {
                std::array<RayTrial, 3> trials;
                std::array<double, 3> reach{};
                for (std::size_t k = 0; k < 3; ++k)
                {
                    const Vec3<double> p =
                        scaled(net.limits[static_cast<std::size_t>(cell[k])].load);
                    trials[k].across = Vec2<double>(p.dot(across1), p.dot(across2));
                    reach[k] = p.dot(along);
                    trials[k].made = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
                }
                Vec2<double> at;
                if (!Surrounds(trials, at))
                    continue;
                const double reachAt =
                    reach[0] * (1.0 - at.x - at.y) + reach[1] * at.x + reach[2] * at.y;
                if (reachAt > farthest)
                {
                    farthest = reachAt;
                    chosen = &net;
                    chosenCell = cell;
                    chosenAt = at;
                }
            }
        }
        if (chosen == nullptr)
            return failure;
        facetWeights = {1.0 - chosenAt.x - chosenAt.y, chosenAt.x, chosenAt.y};
        facetOrigin = chosen->origin;
        facet = IntegrationResult();
        facet.reductionFactor = 0.0;
        for (std::size_t k = 0; k < 3; ++k)
        {
            const auto i = static_cast<std::size_t>(chosenCell[k]);
            IntegrationResult vertex = chosen->limits[i];
            m_integrator->ApplyReductionFactor(vertex, m_unreducedVolume);
            cornerFactors[k] = vertex.reductionFactor;
            corners[k] = chosen->directions[i];
            facet.deformation += vertex.deformation * facetWeights[k];
            facet.load += vertex.load * facetWeights[k];
            facet.deformationUtilisation += vertex.deformationUtilisation * facetWeights[k];
            facet.reductionFactor += vertex.reductionFactor * facetWeights[k];
        }
    }
    for (const Vec3<double>& corner : corners)
    {
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !std::isfinite(corner.z))
        {
            failure.found = true;
            failure.point = facet;
            failure.utilisation = length / Length(facet.load);
            KeepFacetPlaneIfCarried(failure.point);
            return failure;
        }
    }
    failure.found = true;
    failure.point = facet;
    failure.utilisation = length / Length(facet.load);
    // The factor interpolated over the facet, kept within its corners' (the weights' rounding
    // would take a factor at the code's floor a little below it).
    failure.point.reductionFactor =
        std::clamp(failure.point.reductionFactor,
                   *std::min_element(cornerFactors.begin(), cornerFactors.end()),
                   *std::max_element(cornerFactors.begin(), cornerFactors.end()));

    // Planes at the axial cap met on the way, for step 6.
    std::vector<RayTrial> onCap;
    const auto atCap = [&](const RayTrial& t)
    {
        const double phi = t.result.reductionFactor;
        return m_cap.first && t.made && phi > 0.0 &&
               std::abs(t.result.load.fx / phi - m_capForce) <= 1e-9 * std::abs(m_capForce);
    };
    // The trial of the direction q (in coordinates scaled by the deformation limits), at the
    // weights w.
    // The trial of an unreduced limit plane `limit` (`own`: the load it carries where it is
    // the outer plane of a step at the cap), reduced where `reduce` is set.
    const auto makeTrial = [&](const IntegrationResult& limit, const std::optional<PellixLoad>& own,
                               const Vec2<double>& w, bool reduce)
    {
        RayTrial trial;
        trial.w = w;
        trial.result = limit;
        if (!std::isfinite(trial.result.deformation.ex))
            return trial;
        trial.plain = trial.result.load;
        if (reduce)
            m_integrator->ApplyReductionFactor(trial.result, m_unreducedVolume);
        trial.stepped = own.has_value();
        trial.carried = trial.stepped ? PellixLoad(own->Vector() * trial.result.reductionFactor)
                                      : trial.result.load;
        const Vec3<double> p = scaled(trial.result.load);
        trial.across = Vec2<double>(p.dot(across1), p.dot(across2));
        trial.reach = p.dot(along);
        trial.made = std::isfinite(trial.across.x) && std::isfinite(trial.across.y) &&
                     std::isfinite(trial.reach);
        const double pointLength = p.norm();
        if (trial.reach > 0.0 && std::isfinite(pointLength))
            trial.misfit = std::hypot(trial.across.x, trial.across.y) / pointLength;
        if (reduce && atCap(trial))
            onCap.push_back(trial);
        return trial;
    };
    // The plane the directions of trials start from: the facet's, and the net's own while
    // closing on its cells.
    Deformation origin = facetOrigin;
    const auto evaluateDirection =
        [&](const Vec3<double>& q, const Vec2<double>& w, bool reduce = true)
    {
        const double size = q.norm();
        if (!(size > 1e-12) || !std::isfinite(size))
        {
            RayTrial trial;
            trial.w = w;
            return trial;
        }
        std::optional<PellixLoad> own;
        const DetailedIntegrationResult limit = LimitPlane(
            Deformation(q.x / size * limits.x, q.y / size * limits.y, q.z / size * limits.z), &own,
            origin);
        return makeTrial(limit, own, w, reduce);
    };
    // Trials are reduced as they are made, but where a search closes on the ray with planes
    // unreduced (a factor scales a load along its own direction and so moves no crossing).
    bool reduceTrials = true;
    const auto evaluateWeights = [&](const Vec2<double>& w, bool reduce)
    {
        return evaluateDirection(
            corners[0] * (1.0 - w.x - w.y) + corners[1] * w.x + corners[2] * w.y, w, reduce);
    };
    const auto evaluate = [&](const Vec2<double>& w) { return evaluateWeights(w, reduceTrials); };

    // The surface may fold (a plane whose compression reaches only a corner can carry a load on
    // the ray at a fraction of the capacity, its bars at their limit): more than one plane then
    // puts its load on the ray, and the section fails at the outermost of them, never within
    // the volume. Of the planes on the ray, the farthest is kept.
    const double facetReach = scaled(facet.load).dot(along);
    const auto onRay = [](const RayTrial& t) { return t.misfit <= kRayAccept; };
    const auto inner = [&](const RayTrial& t)
    { return onRay(t) && t.reach < kRayInnerShare * facetReach; };
    RayTrial best = evaluate(Vec2<double>(facetWeights[1], facetWeights[2]));
    const auto consider = [&](const RayTrial& t)
    {
        // Points on the ray within kRayInnerShare of each other lie on one sheet of the
        // surface, where the nearer to the ray is the better.
        const bool sheets = onRay(t) && onRay(best) &&
                            std::abs(t.reach - best.reach) > (1.0 - kRayInnerShare) * facetReach;
        // Two planes whose loads both lie on the ray to the search's precision are two
        // crossings of a surface that folds, however near each other: the outer one is where
        // the section fails, whichever the search met first.
        const bool crossings = t.misfit <= kRayTolerance && best.misfit <= kRayTolerance;
        if (sheets || crossings ? t.reach > best.reach : t.misfit < best.misfit)
            best = t;
    };

    // 1. Bracketing: of the four halves of a triangle of weights, the one whose corners' loads,
    // seen along the ray, still surround it. Where the surface is flat (a plateau where every
    // bar has yielded) or folds, a derivative misleads; the bracket does not.
    const std::array<RayTrial, 3> facetCorners{evaluate(Vec2<double>(0.0, 0.0)),
                                               evaluate(Vec2<double>(1.0, 0.0)),
                                               evaluate(Vec2<double>(0.0, 1.0))};
    std::array<RayTrial, 3> triangle = facetCorners;
    // A crossing deep within the facet's reach is one of a fold of the surface where the
    // factor is one all over the facet; where the factor differs between the facet's corners
    // and the crossing (AS 3600-2001's step at ku 0.4, a factor growing with the bars' strain),
    // the reduced surface dips by the factor alone and folds nothing.
    const auto withinFold = [&](const RayTrial& t)
    {
        const auto factor = [](const RayTrial& r)
        {
            const double phi = r.result.reductionFactor;
            return std::isfinite(phi) && phi > 0.0 ? phi : 1.0;
        };
        for (const RayTrial& corner : facetCorners)
        {
            if (corner.made && std::abs(factor(corner) - factor(t)) > 1e-9)
                return false;
        }
        return t.reach < kRayFoldShare * facetReach;
    };
    Vec2<double> inside;
    bool bracketed = Surrounds(triangle, inside);
    const auto estimate = [&]
    {
        const Vec2<double>& a = triangle[0].w;
        consider(evaluate(a + (triangle[1].w - a) * inside.x + (triangle[2].w - a) * inside.y));
    };
    const auto subdivide = [&]
    {
        const RayTrial ab = evaluate((triangle[0].w + triangle[1].w) * 0.5);
        const RayTrial bc = evaluate((triangle[1].w + triangle[2].w) * 0.5);
        const RayTrial ca = evaluate((triangle[2].w + triangle[0].w) * 0.5);
        for (const RayTrial* t : {&ab, &bc, &ca})
            consider(*t);
        const std::array<std::array<RayTrial, 3>, 4> halves{
            {{triangle[0], ab, ca}, {ab, triangle[1], bc}, {ca, bc, triangle[2]}, {ab, bc, ca}}};
        double deepest = -kInfinity;
        std::size_t chosen = halves.size();
        Vec2<double> chosenInside;
        for (std::size_t k = 0; k < halves.size(); ++k)
        {
            Vec2<double> at;
            if (!Surrounds(halves[k], at))
                continue;
            const double depth = std::min({at.x, at.y, 1.0 - at.x - at.y});
            if (depth > deepest)
            {
                deepest = depth;
                chosen = k;
                chosenInside = at;
            }
        }
        if (chosen == halves.size())
            return false;
        triangle = halves[chosen];
        inside = chosenInside;
        return true;
    };
    for (int level = 0; bracketed && level < kRayCoarseLevels && best.misfit > kRayTolerance;
         ++level)
        bracketed = subdivide();
    if (bracketed)
        estimate();

    // 2. Polish: Broyden steps on the weights from a start, each backed off until it brings the
    // load nearer the ray; the model is the secant of a triangle of trials where one is given,
    // else derivatives, which are also taken afresh where the model stops helping.
    const auto polish = [&](RayTrial current, const std::array<RayTrial, 3>* secant)
    {
        std::array<double, 4> model{};
        const auto secantModel = [&](const std::array<RayTrial, 3>& t)
        {
            // J (w1 - w0) = r1 - r0 and J (w2 - w0) = r2 - r0.
            const Vec2<double> dw1 = t[1].w - t[0].w;
            const Vec2<double> dw2 = t[2].w - t[0].w;
            const Vec2<double> dr1 = t[1].across - t[0].across;
            const Vec2<double> dr2 = t[2].across - t[0].across;
            const double det = dw1.cross(dw2);
            if (!t[0].made || !t[1].made || !t[2].made || !(std::abs(det) > 0.0) ||
                !std::isfinite(det))
                return false;
            // The inverse of [dw1 dw2] is [[dw2.y, -dw2.x], [-dw1.y, dw1.x]] / det.
            model = {(dr1.x * dw2.y - dr2.x * dw1.y) / det, (dr2.x * dw1.x - dr1.x * dw2.x) / det,
                     (dr1.y * dw2.y - dr2.y * dw1.y) / det, (dr2.y * dw1.x - dr1.y * dw2.x) / det};
            return std::isfinite(model[0] + model[1] + model[2] + model[3]);
        };
        const auto derivativeModel = [&]
        {
            const RayTrial first = evaluate(current.w + Vec2<double>(kRayStep, 0.0));
            const RayTrial second = evaluate(current.w + Vec2<double>(0.0, kRayStep));
            if (!first.made || !second.made)
                return false;
            model = {(first.across.x - current.across.x) / kRayStep,
                     (second.across.x - current.across.x) / kRayStep,
                     (first.across.y - current.across.y) / kRayStep,
                     (second.across.y - current.across.y) / kRayStep};
            return true;
        };
        if (!current.made)
            return current;
        bool fresh = false;
        bool haveModel = secant != nullptr && secantModel(*secant);
        if (!haveModel)
            haveModel = fresh = derivativeModel();
        for (int iteration = 0;
             haveModel && iteration < kRayIterations && current.misfit > kRayTolerance; ++iteration)
        {
            const double determinant = model[0] * model[3] - model[1] * model[2];
            Vec2<double> step(
                -(model[3] * current.across.x - model[1] * current.across.y) / determinant,
                -(model[0] * current.across.y - model[2] * current.across.x) / determinant);
            const double stepLength = std::hypot(step.x, step.y);
            if (!std::isfinite(stepLength))
                step = Vec2<double>(0.0, 0.0);
            else if (stepLength > kRayMaxMove)
                step = step * (kRayMaxMove / stepLength);
            bool improved = false;
            for (double fraction = 1.0; step.dot(step) > 0.0 && fraction > 1.0 / 64.0;
                 fraction *= 0.5)
            {
                const RayTrial next = evaluate(current.w + step * fraction);
                if (!(next.misfit < current.misfit))
                    continue;
                // Broyden's update of the model along the step taken.
                const Vec2<double> taken = next.w - current.w;
                const double squared = taken.dot(taken);
                const Vec2<double> miss(
                    next.across.x - current.across.x - (model[0] * taken.x + model[1] * taken.y),
                    next.across.y - current.across.y - (model[2] * taken.x + model[3] * taken.y));
                model[0] += miss.x * taken.x / squared;
                model[1] += miss.x * taken.y / squared;
                model[2] += miss.y * taken.x / squared;
                model[3] += miss.y * taken.y / squared;
                current = next;
                improved = true;
                fresh = false;
                break;
            }
            if (improved)
                continue;
            if (fresh || !derivativeModel())
                break;
            fresh = true;
        }
        return current;
    };
    consider(polish(best, &triangle));

    // Where the loads about the ray lie nearly in one plane with it (close to the tension corner,
    // where the planes' loads fan out from one point), the derivatives are nearly singular: a
    // Newton's step runs along the valley of the misfit, far off, and the polish stalls. Damped
    // steps (Levenberg and Marquardt's) follow the valley to its crossing.
    const auto polishDamped = [&](RayTrial current)
    {
        double damping = kRayDamping;
        for (int iteration = 0;
             current.made && iteration < kRayDampedIterations && current.misfit > kRayTolerance;
             ++iteration)
        {
            const RayTrial first = evaluate(current.w + Vec2<double>(kRayStep, 0.0));
            const RayTrial second = evaluate(current.w + Vec2<double>(0.0, kRayStep));
            if (!first.made || !second.made)
                break;
            const Vec2<double> c1 = (first.across - current.across) * (1.0 / kRayStep);
            const Vec2<double> c2 = (second.across - current.across) * (1.0 / kRayStep);
            // J^T J and J^T r.
            const double a11 = c1.dot(c1);
            const double a12 = c1.dot(c2);
            const double a22 = c2.dot(c2);
            const Vec2<double> g(c1.dot(current.across), c2.dot(current.across));
            const double scale = a11 + a22;
            if (!(scale > 0.0) || !std::isfinite(scale))
                break;
            bool moved = false;
            for (int trial = 0; trial < kRayDampedTrials && !moved; ++trial)
            {
                const double b11 = a11 + damping * scale;
                const double b22 = a22 + damping * scale;
                const double det = b11 * b22 - a12 * a12;
                Vec2<double> step(-(b22 * g.x - a12 * g.y) / det, -(b11 * g.y - a12 * g.x) / det);
                const double size = step.norm();
                if (!std::isfinite(size))
                    break;
                if (size > kRayMaxMove)
                    step = step * (kRayMaxMove / size);
                const RayTrial next = evaluate(current.w + step);
                if (next.misfit < current.misfit)
                {
                    current = next;
                    damping = std::max(damping / 4.0, 1e-12);
                    moved = true;
                }
                else
                    damping *= 8.0;
            }
            if (!moved)
                break;
        }
        return current;
    };

    // 3. Where the polish stalls (a kink or a step of the surface), a bracket goes on halving,
    // estimating within each triangle: a small one around the best point where its loads
    // surround the ray, else what is left of the first.
    for (double radius = 1e-6; best.misfit > kRayTolerance && radius < 0.1; radius *= 10.0)
    {
        std::array<RayTrial, 3> around{evaluate(best.w + Vec2<double>(radius, 0.0)),
                                       evaluate(best.w + Vec2<double>(-0.5, 0.75) * radius),
                                       evaluate(best.w + Vec2<double>(-0.5, -0.75) * radius)};
        Vec2<double> at;
        if (Surrounds(around, at))
        {
            triangle = around;
            inside = at;
            bracketed = true;
            break;
        }
    }
    for (int level = 0; bracketed && level < kRayFineLevels && best.misfit > kRayTolerance; ++level)
    {
        bracketed = subdivide();
        if (bracketed)
            estimate();
    }

    // 4. Last, a polish from each corner of the facet: where the facet's planes bunch into a
    // plateau (every bar yielded), the crossing may lie beyond the facet's own planes.
    // A crossing found may not be the outermost where the surface folds (a reduction factor
    // that grows as the planes strain the bars more, a law with a step): the search from the
    // corners looks for one farther out, and the outer one is kept.
    for (const RayTrial& corner : facetCorners)
    {
        if (onRay(best) && !inner(best) && !(best.misfit <= kRayTolerance))
            break;
        consider(polish(corner, nullptr));
    }

    // 5. A surface that folds within a facet crosses the ray more than once a hair apart (a
    // composite section's limit planes, met 0.4° apart): the search meets one crossing, and
    // which one depends on the facet it started from, that is, on how the section is drawn.
    // The planes about the crossing found (a grid of weights a fiftieth of the facet either
    // way) are scanned for another, and a triangle of them that surrounds the ray is closed on
    // as the first one was; the outer crossing is kept. A factor scales a load along its own
    // direction and so moves no crossing: the scan integrates the planes unreduced, and
    // reduces only the triangles that surround the ray.
    if (best.misfit <= kRayTolerance && best.made)
    {
        const Vec2<double> centre = best.w;
        constexpr int kScan = 4;
        constexpr double kScanReach = 0.02;
        constexpr int kSide = 2 * kScan + 1;
        std::array<RayTrial, kSide * kSide> grid;
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                grid[static_cast<std::size_t>(i * kSide + j)] = evaluateWeights(
                    centre + Vec2<double>(i - kScan, j - kScan) * (kScanReach / kScan), false);
        const auto at = [&](int i, int j) -> const RayTrial&
        { return grid[static_cast<std::size_t>(i * kSide + j)]; };
        for (int i = 0; i + 1 < kSide; ++i)
        {
            for (int j = 0; j + 1 < kSide; ++j)
            {
                const std::array<std::array<RayTrial, 3>, 2> cell{
                    {{at(i, j), at(i + 1, j), at(i, j + 1)},
                     {at(i + 1, j + 1), at(i, j + 1), at(i + 1, j)}}};
                for (const std::array<RayTrial, 3>& unreduced : cell)
                {
                    Vec2<double> weights;
                    if (!(unreduced[0].reach > 0.0 && unreduced[1].reach > 0.0 &&
                          unreduced[2].reach > 0.0) ||
                        !Surrounds(unreduced, weights))
                        continue;
                    const Vec2<double>& a = unreduced[0].w;
                    const Vec2<double> w =
                        a + (unreduced[1].w - a) * weights.x + (unreduced[2].w - a) * weights.y;
                    if (std::hypot(w.x - centre.x, w.y - centre.y) < 1e-9)
                        continue;
                    triangle = {evaluate(unreduced[0].w), evaluate(unreduced[1].w),
                                evaluate(unreduced[2].w)};
                    const RayTrial start = evaluate(w);
                    consider(start);
                    consider(polish(start, &triangle));
                }
            }
        }
    }

    // A trial reduced by its factor, the reach and the load across the ray with it.
    const auto reduceOnRay = [&](RayTrial t)
    {
        if (!t.made)
            return t;
        // Other planes may carry the same load with a larger factor: the largest stands.
        if (m_integrator->FactorFollowsStrains() && !t.stepped && t.misfit <= kRayAccept)
        {
            IntegrationResult unreduced = t.result;
            unreduced.load = t.plain;
            unreduced.reductionFactor = 1.0;
            const IntegrationResult raised = HighestFactorPlane(unreduced, t.plain, extent, along);
            if (raised.deformation.Vector() != t.result.deformation.Vector())
            {
                t.result.deformation = raised.deformation;
                t.result.deformationUtilisation = raised.deformationUtilisation;
                t.plain = raised.load;
                const Vec3<double> p = scaled(t.plain);
                const double pointLength = p.norm();
                t.misfit = std::hypot(p.dot(across1), p.dot(across2)) / pointLength;
            }
        }
        const Vec3<double> p = scaled(t.plain);
        const double plainReach = p.dot(along);
        IntegrationResult atRay = t.result;
        // A load without moment has its factor from its own point on the ray: its plane's moment
        // is a rounding, of either sign, and the factor of AS 3600 would turn on it. So is the
        // axial force of a plane on the ray of a load without one: AS 3600 gives a compression,
        // however slight, the factor of its balanced load, and a tension or none that of
        // bending. Elsewhere the factor is the plane's own.
        atRay.load = load.myy == 0.0 && load.mzz == 0.0
                         ? PellixLoad(load.Vector() * (plainReach / rayLength))
                         : t.plain;
        if (load.fx == 0.0)
            atRay.load.fx = 0.0;
        atRay.reductionFactor = 1.0;
        m_integrator->ApplyReductionFactor(atRay, m_unreducedVolume);
        const double phi = atRay.reductionFactor;
        const double before = t.result.reductionFactor;
        if (t.stepped && before > 0.0)
            t.carried = PellixLoad(t.carried.Vector() * (phi / before));
        else if (!t.stepped)
            t.carried = PellixLoad(t.plain.Vector() * phi);
        t.result.load = PellixLoad(t.plain.Vector() * phi);
        t.result.reductionFactor = phi;
        t.reach = plainReach * phi;
        t.across = Vec2<double>(p.dot(across1), p.dot(across2)) * phi;
        return t;
    };

    // Planes near the ray that could not be closed on it (8), and how many of them are tried.
    std::vector<RayTrial> seeds;
    std::size_t seedsTried = kRaySeeds;

    // 7. The outermost crossing. The search above starts from the facet the ray crosses, and
    // where the surface folds (a law that ends, a prestrain near its law's end, a factor that
    // grows as the bars strain more) it may close on an inner crossing, or on none, depending
    // on the facet, that is, on how the section is drawn. Every triangle of the net of
    // directions whose unreduced limit loads surround the ray brackets a crossing; each is
    // closed on the ray, unreduced, and reduced once there. The outermost crossing is kept.
    {
        const RayTrial facetBest = best;
        // The net is asked where the search from the facet closed on no crossing, or on one
        // deep within the facet; a crossing it closed on is looked about (below).
        const bool closedOnFacet = facetBest.misfit <= kRayAccept && !withinFold(facetBest);
        const std::array<Vec3<double>, 3> facetDirections = corners;
        const std::array<RayTrial, 3> facetTriangle = triangle;
        const Vec2<double> facetInside = inside;
        const bool facetBracketed = bracketed;
        std::vector<RayTrial> crossings;
        // Planes near the ray, though not within kRaySeed of it, that could not be closed on it.
        std::vector<RayTrial> fartherSeeds;
        // The plane each crossing's direction starts from.
        std::vector<Deformation> crossingOrigins;
        // A plane near the ray that could not be closed on it seeds step 8; one farther off does
        // so only where nothing closed on the ray.
        const auto addSeed = [&](const RayTrial& t)
        {
            if (!t.made || !(t.reach > 0.0))
                return;
            if (t.misfit <= kRaySeed)
                seeds.push_back(t);
            else if (t.misfit <= kRayFallbackSeed)
                fartherSeeds.push_back(t);
        };
        if (facetBest.misfit > kRayTolerance)
            addSeed(facetBest);
        // The facet's own planes carry loads of the section near the ray as well: its corners,
        // and its crossing's plane where that lies within the strain limits.
        for (const RayTrial& corner : facetCorners)
            addSeed(corner);
        {
            const DetailedIntegrationResult within = m_integrator->Integrate(facet.deformation);
            if (within.deformationUtilisation <= 1.0)
                addSeed(makeTrial(within, std::nullopt, Vec2<double>(kNaN, kNaN), false));
        }
        reduceTrials = false;
        // Closes on the ray within the triangle of directions `directions` whose trials `cell`
        // surround it at `at`; a crossing found is kept, a plane near the ray that could not be
        // closed on seeds step 8.
        const auto closeCell =
            [&](std::array<RayTrial, 3> cell, const std::array<Vec3<double>, 3>& directions)
        {
            cell[0].w = Vec2<double>(0.0, 0.0);
            cell[1].w = Vec2<double>(1.0, 0.0);
            cell[2].w = Vec2<double>(0.0, 1.0);
            Vec2<double> at;
            if (!Surrounds(cell, at))
                return;
            const double reachAt =
                cell[0].reach * (1.0 - at.x - at.y) + cell[1].reach * at.x + cell[2].reach * at.y;
            if (!(reachAt > 0.0))
                return;
            corners = directions;
            best = RayTrial();
            for (const RayTrial& corner : cell)
                consider(corner);
            triangle = cell;
            inside = at;
            bracketed = true;
            estimate();
            for (int level = 0;
                 bracketed && level < kRayCoarseLevels && best.misfit > kRayTolerance; ++level)
            {
                bracketed = subdivide();
                if (bracketed)
                    estimate();
            }
            if (best.misfit > kRayTolerance)
                consider(polish(best, bracketed ? &triangle : nullptr));
            for (int level = 0; bracketed && level < kRayFineLevels && best.misfit > kRayTolerance;
                 ++level)
            {
                bracketed = subdivide();
                if (bracketed)
                    estimate();
            }
            // The axial cap is a face of its own, with one factor all over it (6): a plane at the
            // cap, or the outer plane of a step across it, is left to it.
            if (best.stepped || atCap(best))
                return;
            if (best.misfit <= kRayAccept && best.reach > 0.0)
            {
                crossings.push_back(best);
                crossingOrigins.push_back(origin);
            }
            else
                addSeed(best);
        };
        if (closedOnFacet)
        {
            crossings.push_back(facetBest);
            crossingOrigins.push_back(origin);
        }
        // Where a fibre is near its limit with no strain (a strand prestrained near its law's
        // end), a face of planes with that fibre at its limit is seen from no strain edge on,
        // and the net from a plane within the limits is asked as well.
        std::vector<const DirectionNet*> nets;
        if (!closedOnFacet)
            nets.push_back(&Net(false));
        if (const DirectionNet& shifted = Net(true); shifted.shifted)
            nets.push_back(&shifted);
        for (const DirectionNet* net : nets)
        {
            origin = net->origin;
            std::vector<RayTrial> nodes(net->directions.size());
            for (std::size_t i = 0; i < nodes.size(); ++i)
                nodes[i] =
                    makeTrial(net->limits[i], net->stepped[i], Vec2<double>(0.0, 0.0), false);
            for (const std::array<int, 3>& cellIndex : net->triangles)
            {
                std::array<RayTrial, 3> cell;
                std::array<Vec3<double>, 3> directions;
                for (std::size_t k = 0; k < 3; ++k)
                {
                    const auto index = static_cast<std::size_t>(cellIndex[k]);
                    cell[k] = nodes[index];
                    directions[k] = net->directions[index];
                }
                closeCell(cell, directions);
            }
            // Where many directions carry one load (the tension corner of the volume: every bar
            // yielded, the concrete cracked), a triangle with a corner there is no image of its
            // planes: those between its corners leave the corner, and the ray may cross them
            // where no triangle of corners surrounds it, or where one does only by a rounding.
            // Such triangles near the ray are halved into four, again where a part still has a
            // corner there, and every part that surrounds the ray is closed on. So are triangles
            // whose corners' loads pass near the ray without surrounding it, or surround it where
            // the planes between them do not (the loads about the ray lie nearly in one plane
            // with it): a part is halved again while it lies nearer the ray than the planes
            // between its parent's corners stray from their straight sides.
            const double collapse = kNetCollapsed * std::max((upper - lower).norm(), 1.0);
            const auto fanNearRay = [&](const std::array<RayTrial, 3>& cell)
            {
                double nearest = kInfinity;
                for (const RayTrial& t : cell)
                    if (t.made && t.reach > 0.0)
                        nearest = std::min(nearest, t.misfit);
                return nearest <= kRayFanNear;
            };
            using Flags = std::array<bool, 3>;
            const std::function<void(const std::array<RayTrial, 3>&,
                                     const std::array<Vec3<double>, 3>&, const Flags&, int)>
                fan = [&](const std::array<RayTrial, 3>& cell,
                          const std::array<Vec3<double>, 3>& directions, const Flags& corner,
                          int level)
            {
                std::array<Vec3<double>, 3> middles;
                std::array<RayTrial, 3> between;
                for (std::size_t k = 0; k < 3; ++k)
                {
                    middles[k] = (directions[k] + directions[(k + 1) % 3]).normalized();
                    between[k] = evaluateDirection(middles[k], Vec2<double>(0.0, 0.0), false);
                }
                const std::array<std::array<RayTrial, 3>, 4> parts{
                    {{cell[0], between[0], between[2]},
                     {between[0], cell[1], between[1]},
                     {between[2], between[1], cell[2]},
                     {between[0], between[1], between[2]}}};
                const std::array<std::array<Vec3<double>, 3>, 4> partDirections{
                    {{directions[0], middles[0], middles[2]},
                     {middles[0], directions[1], middles[1]},
                     {middles[2], middles[1], directions[2]},
                     {middles[0], middles[1], middles[2]}}};
                // A middle lies in that region where its load is that of a corner in it.
                Flags middle{};
                for (std::size_t k = 0; k < 3; ++k)
                    for (std::size_t c = 0; c < 3; ++c)
                        middle[k] = middle[k] ||
                                    (corner[c] && between[k].made &&
                                     (between[k].plain.Vector() - cell[c].plain.Vector()).norm() <=
                                         collapse);
                const std::array<Flags, 4> partCorners{{{corner[0], middle[0], middle[2]},
                                                        {middle[0], corner[1], middle[1]},
                                                        {middle[2], middle[1], corner[2]},
                                                        {middle[0], middle[1], middle[2]}}};
                // How far the planes between the corners leave the corners' triangle, seen along
                // the ray: a part nearer the ray than that may hold a crossing its corners do not
                // surround.
                double bulge = 0.0;
                for (std::size_t k = 0; k < 3; ++k)
                    if (between[k].made)
                        bulge = std::max(bulge, (between[k].across -
                                                 (cell[k].across + cell[(k + 1) % 3].across) * 0.5)
                                                    .norm());
                for (std::size_t p = 0; p < 4; ++p)
                {
                    closeCell(parts[p], partDirections[p]);
                    const int at = partCorners[p][0] + partCorners[p][1] + partCorners[p][2];
                    if (level + 1 < kRayFanLevels &&
                        ((at > 0 && at < 3 && fanNearRay(parts[p])) ||
                         ImageDistance(parts[p]).first <= kRayBulgeMargin * bulge))
                        fan(parts[p], partDirections[p], partCorners[p], level + 1);
                }
            };
            for (const std::array<int, 3>& cellIndex : net->triangles)
            {
                Flags corner{};
                std::array<RayTrial, 3> cell;
                std::array<Vec3<double>, 3> directions;
                for (std::size_t k = 0; k < 3; ++k)
                {
                    const auto index = static_cast<std::size_t>(cellIndex[k]);
                    corner[k] = net->collapsed[index] != 0;
                    cell[k] = nodes[index];
                    directions[k] = net->directions[index];
                }
                const int at = corner[0] + corner[1] + corner[2];
                const auto [distance, side] = ImageDistance(cell);
                if ((at > 0 && at < 3 && fanNearRay(cell)) ||
                    (fanNearRay(cell) && distance <= kRayNearSide * side))
                    fan(cell, directions, corner, 0);
            }
            // Whether a triangle of the net surrounds the ray turns, where a law steps, on which
            // side of a step its corners fall, and so on roundings of the section's drawing:
            // Broyden's steps start from the nodes nearest the ray as well, each within a
            // triangle of its own; from more of them where no triangle closed on the ray.
            std::vector<std::size_t> near;
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (nodes[i].made && nodes[i].reach > 0.0 && std::isfinite(nodes[i].misfit) &&
                    !nodes[i].stepped)
                    near.push_back(i);
            const std::size_t starts =
                std::min(crossings.empty() ? kRayNetStartsWhereNone : kRayNetStarts, near.size());
            std::partial_sort(
                near.begin(), near.begin() + static_cast<std::ptrdiff_t>(starts), near.end(),
                [&](std::size_t a, std::size_t b) { return nodes[a].misfit < nodes[b].misfit; });
            for (std::size_t n = 0; n < starts; ++n)
            {
                const std::size_t i = near[n];
                const auto holds = std::find_if(
                    net->triangles.begin(), net->triangles.end(),
                    [&](const std::array<int, 3>& t)
                    { return std::find(t.begin(), t.end(), static_cast<int>(i)) != t.end(); });
                if (holds == net->triangles.end())
                    continue;
                std::array<Vec3<double>, 3> around{net->directions[i], {}, {}};
                std::size_t k = 1;
                for (const int v : *holds)
                    if (static_cast<std::size_t>(v) != i)
                        around[k++] = net->directions[static_cast<std::size_t>(v)];
                corners = around;
                RayTrial start = nodes[i];
                start.w = Vec2<double>(0.0, 0.0);
                best = start;
                consider(polish(start, nullptr));
                if (best.misfit > kRayTolerance && best.misfit <= kRayDampedFrom)
                    consider(polishDamped(best));
                // Closed on to the search's precision only: a point accepted short of it lies off
                // along the ray by about as much, which would set one drawing apart.
                if (best.misfit <= kRayTolerance && best.reach > 0.0 && !best.stepped &&
                    !atCap(best))
                {
                    crossings.push_back(best);
                    crossingOrigins.push_back(origin);
                }
            }
        }
        // The surface may fold within a triangle of the net (the bars of a round section make
        // its moment curve loop a little about the ray): the planes about each crossing found
        // are scanned on a finer net, and every triangle of it that surrounds the ray is closed
        // on as well.
        const std::size_t netCrossings = crossings.size();
        for (std::size_t c = 0; c < netCrossings; ++c)
        {
            // A crossing closed on from several cells about one node is scanned about once.
            const auto sameScan = [&](std::size_t other)
            {
                return crossingOrigins[other].Vector() == crossingOrigins[c].Vector() &&
                       (crossings[other].result.deformation.Vector() -
                        crossings[c].result.deformation.Vector())
                               .norm() <= 1e-12 * crossings[c].result.deformation.Vector().norm();
            };
            bool scanned = false;
            for (std::size_t other = 0; other < c && !scanned; ++other)
                scanned = sameScan(other);
            if (scanned)
                continue;
            origin = crossingOrigins[c];
            const Vec3<double> d = crossings[c].result.deformation.Vector() - origin.Vector();
            const Vec3<double> centre =
                Vec3<double>(d.x / limits.x, d.y / limits.y, d.z / limits.z).normalized();
            if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z))
                continue;
            const auto [side1, side2] = Perpendiculars(centre);
            constexpr int kScan = 4;
            constexpr int kSide = 2 * kScan + 1;
            std::array<Vec3<double>, kSide * kSide> scanDirections;
            std::array<RayTrial, kSide * kSide> scan;
            for (int i = 0; i < kSide; ++i)
            {
                for (int j = 0; j < kSide; ++j)
                {
                    const auto k = static_cast<std::size_t>(i * kSide + j);
                    scanDirections[k] = (centre + side1 * ((i - kScan) * kRayScanStep) +
                                         side2 * ((j - kScan) * kRayScanStep))
                                            .normalized();
                    scan[k] = evaluateDirection(scanDirections[k], Vec2<double>(0.0, 0.0), false);
                }
            }
            const auto node = [&](int i, int j) { return static_cast<std::size_t>(i * kSide + j); };
            for (int i = 0; i + 1 < kSide; ++i)
            {
                for (int j = 0; j + 1 < kSide; ++j)
                {
                    const std::array<std::array<std::size_t, 3>, 2> halves{
                        {{node(i, j), node(i + 1, j), node(i, j + 1)},
                         {node(i + 1, j + 1), node(i, j + 1), node(i + 1, j)}}};
                    for (const std::array<std::size_t, 3>& half : halves)
                        closeCell({scan[half[0]], scan[half[1]], scan[half[2]]},
                                  {scanDirections[half[0]], scanDirections[half[1]],
                                   scanDirections[half[2]]});
                }
            }
            // Where the surface steps (a bar entering the stress block), a crossing on the far
            // side of a step may lie where no triangle of the scan surrounds the ray: Newton's
            // steps start from the scanned planes nearest the ray as well.
            std::array<std::size_t, kSide * kSide> order;
            for (std::size_t k = 0; k < order.size(); ++k)
                order[k] = k;
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b)
                      { return scan[a].misfit < scan[b].misfit; });
            for (std::size_t n = 0; n < kRayScanStarts; ++n)
            {
                const std::size_t k = order[n];
                if (!(scan[k].misfit <= kRaySeed) || !(scan[k].reach > 0.0))
                    break;
                const int i = static_cast<int>(k) / kSide;
                const int j = static_cast<int>(k) % kSide;
                const int i1 = i + 1 < kSide ? i + 1 : i - 1;
                const int j1 = j + 1 < kSide ? j + 1 : j - 1;
                corners = {scanDirections[k], scanDirections[node(i1, j)],
                           scanDirections[node(i, j1)]};
                RayTrial start = scan[k];
                start.w = Vec2<double>(0.0, 0.0);
                best = start;
                consider(polish(start, nullptr));
                if (best.misfit <= kRayAccept && best.reach > 0.0 && !best.stepped && !atCap(best))
                {
                    crossings.push_back(best);
                    crossingOrigins.push_back(origin);
                }
            }
            // Where a bar enters a stress block with a step, the surface steps: beyond the step
            // lies a sheet that is this crossing's own moved by the bar's displaced concrete, a
            // load that is the same all along the step. The two sheets overlap about the ray, and
            // the other one may cross it farther out, beyond a step that neither the scan's
            // triangles nor Newton's steps cross. Planes beyond a step are known by where this
            // crossing's derivatives, applied to their loads, put their own crossing; the scan's
            // planes and rings of planes farther out are asked, and a crossing predicted farther
            // out is closed on by those derivatives, on its own sheet.
            if (LawsStep())
            {
                const RayTrial& middle = scan[node(kScan, kScan)];
                const auto direction = [&](const Vec2<double>& at)
                { return (centre + side1 * at.x + side2 * at.y).normalized(); };
                // The derivatives by steps a small share of the scan's, each on the side whose
                // difference is the smaller: a step between two planes makes theirs large, and
                // steps may lie as close together as the scan's own, so that differences over
                // the scan's steps would cross one either way.
                std::array<Vec2<double>, 2> columns{};
                std::array<double, 2> slopes{};
                bool derived = middle.made;
                const double h = kRayScanStep * kRaySheetStep;
                for (int axis = 0; axis < 2 && derived; ++axis)
                {
                    double smallest = kInfinity;
                    for (const double sign : {1.0, -1.0})
                    {
                        const Vec2<double> at =
                            axis == 0 ? Vec2<double>(sign * h, 0.0) : Vec2<double>(0.0, sign * h);
                        const RayTrial t =
                            evaluateDirection(direction(at), Vec2<double>(0.0, 0.0), false);
                        if (!t.made)
                            continue;
                        const Vec2<double> column = (t.across - middle.across) * (sign / h);
                        if (column.norm() < smallest)
                        {
                            smallest = column.norm();
                            columns[static_cast<std::size_t>(axis)] = column;
                            slopes[static_cast<std::size_t>(axis)] =
                                (t.reach - middle.reach) * (sign / h);
                        }
                    }
                    derived = std::isfinite(smallest);
                }
                const double det = columns[0].cross(columns[1]);
                if (derived && std::abs(det) > 0.0 && std::isfinite(det))
                {
                    // The crossing that the plane at `at` predicts on its own sheet.
                    const auto predict = [&](const Vec2<double>& at, const RayTrial& t) {
                        return at - Vec2<double>(t.across.cross(columns[1]) / det,
                                                 columns[0].cross(t.across) / det);
                    };
                    struct Candidate
                    {
                        Vec2<double> at;
                        RayTrial trial;
                        Vec2<double> predicted;
                        double reach;
                    };
                    std::vector<Candidate> candidates;
                    const auto offer = [&](const Vec2<double>& at, const RayTrial& t)
                    {
                        if (!t.made || !(t.reach > 0.0) || t.stepped)
                            return;
                        const Vec2<double> predicted = predict(at, t);
                        const Vec2<double> moved = predicted - at;
                        const double reach = t.reach + slopes[0] * moved.x + slopes[1] * moved.y;
                        // A crossing of another sheet lies apart from this one by more than
                        // the sheet's bend puts a prediction, and farther out.
                        if (predicted.norm() >
                                std::max(kRayStepApart * kRayScanStep, kRayBendShare * at.norm()) &&
                            predicted.norm() <= kRayRings.back() * kRayScanStep &&
                            reach > middle.reach * (1.0 + kRayFarther) && std::isfinite(reach))
                            candidates.push_back({at, t, predicted, reach});
                    };
                    for (int i = 0; i < kSide; ++i)
                        for (int j = 0; j < kSide; ++j)
                            offer(Vec2<double>(i - kScan, j - kScan) * kRayScanStep,
                                  scan[node(i, j)]);
                    for (const double ring : kRayRings)
                    {
                        for (int k = 0; k < kRayRingPlanes; ++k)
                        {
                            const double angle = 2.0 * std::numbers::pi * k / kRayRingPlanes;
                            const Vec2<double> at = Vec2<double>(std::cos(angle), std::sin(angle)) *
                                                    (ring * kRayScanStep);
                            offer(at,
                                  evaluateDirection(direction(at), Vec2<double>(0.0, 0.0), false));
                        }
                    }
                    std::sort(candidates.begin(), candidates.end(),
                              [](const Candidate& a, const Candidate& b)
                              { return a.reach > b.reach; });
                    std::vector<Vec2<double>> tried;
                    for (const Candidate& candidate : candidates)
                    {
                        if (tried.size() >= kRayStepCandidates)
                            break;
                        bool near = false;
                        for (const Vec2<double>& other : tried)
                            near = near || (other - candidate.predicted).norm() <=
                                               kRayStepApart * kRayScanStep;
                        if (near)
                            continue;
                        tried.push_back(candidate.predicted);
                        // Chord steps by this crossing's derivatives, each halved until the
                        // plane it reaches predicts the same crossing (lies on the same sheet):
                        // nearer the one predicted than this crossing is, which a plane back on
                        // this crossing's sheet predicts.
                        Vec2<double> at = candidate.at;
                        RayTrial t = candidate.trial;
                        Vec2<double> predicted = candidate.predicted;
                        for (int step = 0; step < kRayChordSteps && t.misfit > kRayTolerance;
                             ++step)
                        {
                            Vec2<double> to = predicted;
                            bool moved = false;
                            for (int half = 0; half < kRayChordHalvings && !moved; ++half)
                            {
                                const RayTrial next =
                                    evaluateDirection(direction(to), Vec2<double>(0.0, 0.0), false);
                                if (next.made && next.reach > 0.0)
                                {
                                    const Vec2<double> again = predict(to, next);
                                    if ((again - predicted).norm() <=
                                        0.5 * std::min((predicted - at).norm(), predicted.norm()))
                                    {
                                        at = to;
                                        t = next;
                                        predicted = again;
                                        moved = true;
                                    }
                                }
                                to = (at + to) * 0.5;
                            }
                            if (!moved)
                                break;
                        }
                        // Where the chord steps stall (a kink of the sheet, where its derivatives
                        // are not this crossing's), Broyden's steps from the nearest plane.
                        if (t.made && t.misfit > kRayTolerance && t.misfit <= kRaySeed)
                        {
                            corners = {direction(at),
                                       direction(at + Vec2<double>(kRayScanStep, 0.0)),
                                       direction(at + Vec2<double>(0.0, kRayScanStep))};
                            t.w = Vec2<double>(0.0, 0.0);
                            const RayTrial polished = polish(t, nullptr);
                            if (polished.misfit < t.misfit)
                                t = polished;
                        }
                        // Only a crossing closed on to the search's precision is another sheet's:
                        // a plane near the ray on the near side of a step proves nothing farther.
                        if (t.misfit <= kRayTolerance && t.reach > 0.0 && !t.stepped && !atCap(t))
                        {
                            crossings.push_back(t);
                            crossingOrigins.push_back(origin);
                        }
                    }
                }
            }
        }
        reduceTrials = true;
        origin = facetOrigin;
        corners = facetDirections;
        triangle = facetTriangle;
        inside = facetInside;
        bracketed = facetBracketed;
        best = facetBest.misfit <= kRayAccept ? reduceOnRay(facetBest) : facetBest;
        for (const RayTrial& found : crossings)
        {
            const RayTrial reduced = reduceOnRay(found);
            // A point accepted short of the search's precision lies off along the ray by more
            // than its distance from it where the surface meets the ray at a glancing angle
            // (near the tension corner): a crossing closed on within kRayInnerShare of it is the
            // same crossing, and stands for it.
            const bool exact = reduced.misfit <= kRayTolerance;
            const bool same = std::abs(reduced.reach - best.reach) <=
                              (1.0 - kRayInnerShare) * std::max(reduced.reach, best.reach);
            if (!(best.misfit <= kRayAccept) ||
                (same && exact != (best.misfit <= kRayTolerance) ? exact
                                                                 : reduced.reach > best.reach))
                best = reduced;
        }
        // Where nothing closed on the ray, the planes about the crossing may put their loads
        // nearly in one plane with it over a sliver of directions too thin for any net (a
        // tension-controlled section whose bars have all yielded but a few): the facet's nearest
        // plane, however far off, seeds the search of the loads the section carries (8).
        if (!(best.misfit <= kRayAccept))
        {
            seedsTried += kRayFallbackSeeds;
            seeds.insert(seeds.end(), fartherSeeds.begin(), fartherSeeds.end());
        }
    }

    // 8. A crossing that no plane at the limits closes on: the surface steps across the ray
    // (a prestrain at its law's end: planes that strain the strand further carry nothing more,
    // those that ease it are held by the concrete alone), and the section's capacity on the ray
    // is a face of planes with the strand at its end, none of them a plane at the limits of its
    // own direction. A plane near the ray proves what it carries; from the load on the ray just
    // within it, the loads farther out are asked of the section itself: carried where a plane
    // within the strain limits gives the load (Newton's steps from the last plane that carried
    // one), and the bracket between the farthest load carried and the nearest one not is closed.
    if (!seeds.empty())
    {
        const auto integrateUnreduced = [this](const Deformation& plane) -> IntegrationResult
        { return m_integrator->Integrate(plane); };
        // Newton's steps from `plane` towards the plane that gives the load on the ray at
        // `reach`, each halved until it brings the load nearer within the strain limits. The
        // differences of the Jacobian are taken on the side within the limits: a plane at the
        // strand's end strained a little further drops the strand's force altogether.
        const auto carriedAt = [&](double reach, Deformation& plane)
        {
            const PellixLoad target(load.Vector() * (reach / rayLength));
            const double tolerance = kRayCarried * std::max(target.Vector().norm(), 1.0);
            // The axial cap bounds the capacity as the strain limits do.
            if (m_cap.first && target.fx < m_capForce)
                return false;
            IntegrationResult at = integrateUnreduced(plane);
            if (!(at.deformationUtilisation <= 1.0))
                return false;
            double distance = detail::Distance(at.load, target);
            for (int step = 0; step < kRayNewtonSteps && !(distance <= tolerance); ++step)
            {
                std::array<std::array<double, 3>, 3> jacobian{};
                // The utilisation's gradient: where a limit holds the plane already (a strand
                // at its end), a step is kept along that limit.
                Vec3<double> gradient(0.0, 0.0, 0.0);
                for (int k = 0; k < 3; ++k)
                {
                    double h = detail::kDifferenceStep * limits[k];
                    Vec3<double> shifted = at.deformation.Vector();
                    shifted[k] += h;
                    IntegrationResult r = integrateUnreduced(Deformation(shifted));
                    if (!(r.deformationUtilisation <= 1.0))
                    {
                        h = -h;
                        shifted[k] = at.deformation.Vector()[k] + h;
                        r = integrateUnreduced(Deformation(shifted));
                    }
                    gradient[k] = (r.deformationUtilisation - at.deformationUtilisation) / h;
                    const Vec3<double> column = (r.load.Vector() - at.load.Vector()) * (1.0 / h);
                    for (int i = 0; i < 3; ++i)
                        jacobian[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                            column[i];
                }
                const Vec3<double> excess = target.Vector() - at.load.Vector();
                Vec3<double> change;
                if (!detail::Solve3(jacobian, {excess.x, excess.y, excess.z}, change))
                    break;
                // Where the Jacobian is nearly singular (every fibre on a plateau but a thin
                // one, close to the squash load) its step would leave the strain limits many
                // times over: it is kept within a tenth of them, then halved.
                {
                    const double size =
                        Vec3<double>(change.x / limits.x, change.y / limits.y, change.z / limits.z)
                            .norm();
                    if (size > kRayLongestStep)
                        change = change * (kRayLongestStep / size);
                }
                bool moved = false;
                const double gradientSize = gradient.dot(gradient);
                for (int half = 0; half < kRayNewtonHalvings && !moved; ++half)
                {
                    IntegrationResult next =
                        integrateUnreduced(Deformation(at.deformation.Vector() + change));
                    const double rise = gradient.dot(change);
                    if (!(next.deformationUtilisation <= 1.0) && rise > 0.0 && gradientSize > 0.0 &&
                        std::isfinite(gradientSize))
                    {
                        // Along the limit, a little within it.
                        const Vec3<double> kept =
                            change - gradient * (rise * (1.0 + 1e-6) / gradientSize);
                        next = integrateUnreduced(Deformation(at.deformation.Vector() + kept));
                    }
                    const double nextDistance = detail::Distance(next.load, target);
                    if (next.deformationUtilisation <= 1.0 && nextDistance < distance)
                    {
                        at = next;
                        distance = nextDistance;
                        moved = true;
                    }
                    change = change * 0.5;
                }
                if (!moved)
                    break;
            }
            if (!(distance <= tolerance))
            {
                // Where Newton's steps stall (a law's kink or step across the plane), the
                // descent on the strain energy, which such steps do not mislead.
                const detail::Sample closed = detail::CloseOnLoad(
                    integrateUnreduced, target, limits,
                    {at.deformation, at.load, at.deformationUtilisation, distance});
                if (!(closed.utilisation <= 1.0) || !(closed.distance <= tolerance))
                    return false;
                plane = closed.deformation;
                return true;
            }
            plane = at.deformation;
            return true;
        };
        const double bestPlainReach =
            best.misfit <= kRayAccept ? scaled(best.plain).dot(along) : 0.0;
        std::sort(seeds.begin(), seeds.end(),
                  [&](const RayTrial& a, const RayTrial& b)
                  { return scaled(a.plain).dot(along) > scaled(b.plain).dot(along); });
        // A plane met twice (a corner of the facet that is also a node of the net, to a few
        // roundings) is one seed.
        seeds.erase(std::unique(seeds.begin(), seeds.end(),
                                [&](const RayTrial& a, const RayTrial& b)
                                { return (scaled(a.plain) - scaled(b.plain)).norm() <= 1e-9; }),
                    seeds.end());
        // From `plane`, which carries the load on the ray at `carried`: out until a load is not
        // carried, by a first step of `firstStep` of it, then halving; the plane at the bracket's
        // outer end is the failure point where it lies beyond the best found. `farOff`: what led
        // to it lay farther off the ray than a seed near it.
        bool anyCarried = false;
        // The differences of `of` (a vector of a plane's integration) over the plane's three
        // components, scaled by the deformation limits, at `here`, each taken on the side within
        // the limits: a law that ends at its limit drops the fibre beyond it.
        const auto differences = [&](const IntegrationResult& here, const auto& of)
        {
            std::array<Vec3<double>, 3> columns;
            const Vec3<double> at = of(here);
            for (int k = 0; k < 3; ++k)
            {
                double h = detail::kDifferenceStep;
                Vec3<double> shifted = here.deformation.Vector();
                shifted[k] += h * limits[k];
                IntegrationResult r = m_integrator->Integrate(Deformation(shifted));
                if (!(r.deformationUtilisation <= 1.0))
                {
                    h = -h;
                    shifted[k] = here.deformation.Vector()[k] + h * limits[k];
                    r = m_integrator->Integrate(Deformation(shifted));
                }
                columns[static_cast<std::size_t>(k)] = (of(r) - at) * (1.0 / h);
            }
            return columns;
        };
        // Newton's steps from `start` onto a plane at the strain limits whose load lies on the
        // ray, its reach left free; the plane's trial, reduced, made only where they close on it.
        // The plane is sought a rounding within the limits: a law that ends at its limit (the
        // concrete's crushing strain) drops its fibre a rounding beyond.
        const double limitWithin = 1.0 - kLimitTolerance;
        const auto limitOnRay = [&](const IntegrationResult& start)
        {
            const auto miss = [&](const IntegrationResult& r)
            {
                const Vec3<double> p = scaled(r.load);
                return Vec3<double>(p.dot(across1), p.dot(across2),
                                    r.deformationUtilisation - limitWithin);
            };
            IntegrationResult at = start;
            Vec3<double> off = miss(at);
            const auto closedOn = [&]
            {
                return std::hypot(off.x, off.y) <= kRayTolerance * scaled(at.load).dot(along) &&
                       std::abs(off.z) <= 0.5 * kLimitTolerance;
            };
            for (int step = 0; step < kRayNewtonSteps && !closedOn(); ++step)
            {
                const std::array<Vec3<double>, 3> columns = differences(at, miss);
                std::array<std::array<double, 3>, 3> jacobian{};
                for (std::size_t i = 0; i < 3; ++i)
                    for (std::size_t k = 0; k < 3; ++k)
                        jacobian[i][k] = columns[k][static_cast<int>(i)];
                Vec3<double> change;
                if (!detail::Solve3(jacobian, {-off.x, -off.y, -off.z}, change))
                    break;
                // Along a family out to the limits: at most the limits' own size at a time.
                if (change.norm() > 1.0)
                    change = change * (1.0 / change.norm());
                change = Scaled(Deformation(change), limits).Vector();
                bool moved = false;
                for (int half = 0; half < kRayNewtonHalvings && !moved; ++half)
                {
                    IntegrationResult next =
                        m_integrator->Integrate(Deformation(at.deformation.Vector() + change));
                    // A step beyond the limits (another fibre reaching its limit first) is
                    // shortened to where the chord of the utilisation meets the limit: within
                    // it, as the utilisation is convex along the step.
                    for (int chord = 0;
                         chord < kRayChordSteps && next.deformationUtilisation > 1.0 &&
                         at.deformationUtilisation < limitWithin;
                         ++chord)
                    {
                        change =
                            change * ((limitWithin - at.deformationUtilisation) /
                                      (next.deformationUtilisation - at.deformationUtilisation));
                        next =
                            m_integrator->Integrate(Deformation(at.deformation.Vector() + change));
                    }
                    const Vec3<double> nextOff = miss(next);
                    if (nextOff.norm() < off.norm())
                    {
                        at = next;
                        off = nextOff;
                        moved = true;
                    }
                    change = change * 0.5;
                }
                if (!moved)
                    break;
            }
            // The axial cap bounds the capacity as the strain limits do: a crossing at or beyond
            // it is the cap's (6).
            if (!closedOn() || at.deformationUtilisation > 1.0 ||
                (m_cap.first && !(at.load.fx > m_capForce + 1e-9 * std::abs(m_capForce))))
                return RayTrial();
            return reduceOnRay(makeTrial(at, std::nullopt, Vec2<double>(kNaN, kNaN), false));
        };
        // The direction, scaled by the deformation limits, in which the load of `plane` does not
        // change, where there is one: at the plane, or at planes a little beside it. At the
        // bracket's end a bar lies at its yield strain, and the differences there may be those
        // of the side where it has not yielded; a family of planes carrying one load shows whole
        // only a little beyond.
        const auto familyOf = [&](const Deformation& plane, Vec3<double>& family)
        {
            const auto scaledLoadOf = [&](const IntegrationResult& r) { return scaled(r.load); };
            const auto eigenAt = [&](const Deformation& d, std::array<double, 3>& values,
                                     std::array<Vec3<double>, 3>& vectors)
            {
                const IntegrationResult here = m_integrator->Integrate(d);
                if (!(here.deformationUtilisation <= 1.0))
                    return false;
                NormalEigen(differences(here, scaledLoadOf), values, vectors);
                return std::isfinite(values[0] + values[1] + values[2]) && values[2] > 0.0;
            };
            const auto flatness = [](const std::array<double, 3>& values)
            { return std::sqrt(std::max(values[0], 0.0) / values[2]); };
            std::array<double, 3> values{};
            std::array<Vec3<double>, 3> vectors;
            if (!eigenAt(plane, values, vectors))
                return false;
            double flattest = flatness(values);
            family = vectors[0];
            const double size =
                Vec3<double>(plane.ex / limits.x, plane.kyy / limits.y, plane.kzz / limits.z)
                    .norm();
            for (std::size_t k = 0; k < 2 && flattest > kRayFamilyFlat; ++k)
            {
                for (const double beside : kFactorBeside)
                {
                    for (const double way : {1.0, -1.0})
                    {
                        if (flattest <= kRayFamilyFlat)
                            break;
                        const Vec3<double> moved = vectors[k] * (way * beside * size);
                        std::array<double, 3> besideValues{};
                        std::array<Vec3<double>, 3> besideVectors;
                        if (eigenAt(Deformation(plane.Vector() +
                                                Scaled(Deformation(moved), limits).Vector()),
                                    besideValues, besideVectors) &&
                            flatness(besideValues) < flattest)
                        {
                            flattest = flatness(besideValues);
                            family = besideVectors[0];
                        }
                    }
                }
            }
            return flattest <= kRayFamilyFlat;
        };
        const auto extendFrom = [&](Deformation plane, double carried, double firstStep,
                                    bool farOff, const Vec2<double>& w)
        {
            // Out until a load is not carried, then halving.
            double step = firstStep * carried;
            double refused = kInfinity;
            for (int expand = 0; expand < 40 && !std::isfinite(refused); ++expand)
            {
                Deformation trial = plane;
                if (carriedAt(carried + step, trial))
                {
                    carried += step;
                    plane = trial;
                    step *= 2.0;
                }
                else
                    refused = carried + step;
            }
            for (int halving = 0;
                 halving < 60 && std::isfinite(refused) && refused - carried > 1e-10 * refused;
                 ++halving)
            {
                const double middle = 0.5 * (carried + refused);
                Deformation trial = plane;
                if (carriedAt(middle, trial))
                {
                    carried = middle;
                    plane = trial;
                }
                else
                    refused = middle;
            }
            const DetailedIntegrationResult at = m_integrator->Integrate(plane);
            RayTrial found = reduceOnRay(makeTrial(at, std::nullopt, w, false));
            // The plane on the bracket's outer end carries the crossing to the bracket's width:
            // where a seed far off the ray led to it, and it lies at the strain limits, the limit
            // planes about its direction close on the crossing itself.
            if (farOff && found.misfit > kRayTolerance && found.misfit <= kRayAccept &&
                std::abs(at.deformationUtilisation - 1.0) <= kRayAtLimits)
            {
                origin = facetOrigin;
                const Vec3<double> q((plane.ex - origin.ex) / limits.x,
                                     (plane.kyy - origin.kyy) / limits.y,
                                     (plane.kzz - origin.kzz) / limits.z);
                const double size = q.norm();
                if (size > 0.0 && std::isfinite(size))
                {
                    const auto [e1, e2] = Perpendiculars(q / size);
                    corners = {q / size, q / size + e1 * kRayAboutPlane,
                               q / size + e2 * kRayAboutPlane};
                    const RayTrial start = evaluateWeights(Vec2<double>(0.0, 0.0), false);
                    const RayTrial closed = polish(start, nullptr);
                    if (closed.misfit <= kRayTolerance && !closed.stepped && !atCap(closed))
                    {
                        const RayTrial reduced = reduceOnRay(closed);
                        if (std::abs(reduced.reach - found.reach) <=
                            (1.0 - kRayInnerShare) * found.reach)
                            found = reduced;
                    }
                }
            }
            // A bracket that ends within the strain limits ends where Newton's steps gave out,
            // not the section: close to the tension corner or the squash load (every bar
            // yielded, the concrete cracked or at its block) a family of planes carries nearly
            // one load, and the loads a little farther out along the ray are carried by planes
            // at the family's end, at the limits, which steps towards one load at a time, across
            // a Jacobian nearly singular, do not reach. Newton's steps from the bracket's plane
            // onto the planes at the limits whose loads lie on the ray, the reach left free,
            // follow the family there: a crossing of the surface found so is the failure point
            // where it lies farther out.
            if (at.deformationUtilisation < 1.0 - kRayAtLimits)
            {
                Vec3<double> family;
                if (familyOf(plane, family))
                {
                    for (const double way : {1.0, -1.0})
                    {
                        std::optional<PellixLoad> own;
                        const DetailedIntegrationResult end =
                            LimitPlane(Scaled(Deformation(family * way), limits), &own, plane);
                        if (own || !std::isfinite(end.deformation.ex))
                            continue;
                        const RayTrial closed = limitOnRay(end);
                        if (closed.made &&
                            (!(found.misfit <= kRayAccept) || closed.reach > found.reach))
                            found = closed;
                    }
                }
            }
            // A seed far off the ray stands where nothing closed on it, and the facet's crossing
            // would stand for the failure point. A load carried short of that (the end of a
            // bracket whose Newton's steps gave out) does not replace it; a plane at the strain
            // limits closed on the ray does, as the surface's own point, which no plane carries
            // beyond where the facet bulges out (a factor that drops where the bars strain less).
            const bool onSurface =
                found.misfit <= kRayTolerance &&
                std::abs(found.result.deformationUtilisation - 1.0) <= kRayAtLimits;
            if (found.misfit <= kRayAccept &&
                (!(best.misfit <= kRayAccept) || found.reach > best.reach) &&
                (!farOff || onSurface || found.reach / rayLength > 1.0 / failure.utilisation))
                best = found;
        };
        for (std::size_t k = 0; k < seeds.size() && k < seedsTried; ++k)
        {
            const RayTrial& seed = seeds[k];
            const double seedReach = scaled(seed.plain).dot(along);
            if (!(seedReach > bestPlainReach))
                continue;
            // The load on the ray just within the seed's.
            Deformation plane = seed.result.deformation;
            double carried = 0.0;
            // From the seed's own plane, and then from one scaled a little within the limits:
            // Newton's steps from a plane at the limits that must move within them meet every
            // fibre at its limit there as a kink.
            for (int attempt = 0; attempt < 8 && !(carried > 0.0); ++attempt)
            {
                const double reach =
                    seedReach *
                    (1.0 - std::min(0.9, 2.0 * seed.misfit * std::pow(3.0, attempt % 4)));
                Deformation trial = attempt < 4 ? seed.result.deformation
                                                : seed.result.deformation * kRayWithinLimits;
                if (reach > 0.0 && carriedAt(reach, trial))
                {
                    carried = reach;
                    plane = trial;
                }
            }
            if (!(carried > 0.0))
                continue;
            anyCarried = true;
            extendFrom(plane, carried, std::max(8.0 * seed.misfit, 1e-7), seed.misfit > kRaySeed,
                       seed.w);
        }
        // Where no seed led to a load the section carries (planes at the limits whose loads lie
        // beside the ray, from which Newton's steps towards it fail), the section is loaded
        // along the ray from nothing to a share of the seeds' reach, and the bracket closed
        // from there.
        if (!anyCarried && !seeds.empty() && !(best.misfit <= kRayAccept))
        {
            const double reach = kRayFromNothing * scaled(seeds.front().plain).dot(along);
            bool reached = false;
            const detail::Sample followed = detail::FollowRay(
                integrateUnreduced, PellixLoad(load.Vector() * (reach / rayLength)),
                detail::ScaleOf(m_volume), limits, reached);
            Deformation plane = followed.deformation;
            if (reached && reach > 0.0 && carriedAt(reach, plane))
                extendFrom(plane, reach, kRayFromNothingStep, true, Vec2<double>(kNaN, kNaN));
        }
    }

    // A crossing deep within the facet the ray crosses, whose corners are loads the section
    // carries at its limits, is one of a fold of the surface (a strand strained past its law's
    // end, carrying nothing, with the concrete at its limit): a capacity on the ray at a share
    // of what the planes around it carry, not where the section fails. Where nothing farther out
    // could be closed on, the facet's crossing stands for the failure point, as where the ray
    // meets no plane at all.
    if (best.misfit <= kRayAccept && withinFold(best))
        best.misfit = kInfinity;
    if (best.misfit <= kRayAccept)
    {
        // The plane's reduced load lies on the ray to within the tolerance: the failure point
        // is where its reach along the ray puts it.
        double fraction = best.reach / rayLength;
        // The axial cap is a flat face with one factor all over it: a plane on it whose load lies
        // a little off the ray still puts the ray's crossing where the axial force is the capped
        // force, and not where the plane's reach would.
        if (atCap(best) && load.fx < 0.0)
            fraction = best.result.reductionFactor * m_capForce / load.fx;
        failure.point = best.result;
        failure.point.load = PellixLoad(load.Vector() * fraction);
        failure.point.utilisation = kNaN;
        failure.utilisation = 1.0 / fraction;
        // A point of a step at the axial cap lies on the ray, but its plane carries a load of
        // its own beyond the cap: the point is on the surface only as its plane carries it, and
        // where that is farther than the load search accepts no plane is given.
        failure.exact = !best.stepped;
        if (best.stepped && !IsLoadWithinTolerance(best.carried, failure.point.load, nullptr))
            failure.point.deformation = Deformation(kNaN, kNaN, kNaN);
        return failure;
    }
    if (!bracketed && m_cap.first && load.fx < 0.0 && !onCap.empty())
    {
        // 6. The axial cap: a flat face, where the reduction factor is the same all over it,
        // whose points are not all reached by planes. Close to uniform compression the stress
        // block comes on all at once, so that no plane gives a load on the cap within some
        // distance of the axis: the planes of nearly uniform strain give a ring around it, the
        // uniform one its centre. Where the ray crosses a triangle of the centre and two planes
        // at the cap, it crosses the cap there (the face holds its points' hull). A few planes
        // of nearly uniform strain around the centre join those that the search met.
        const Vec3<double> uniform(-1.0, 0.0, 0.0);
        const RayTrial centre = evaluateDirection(uniform, Vec2<double>(kNaN, kNaN));
        for (int k = 0; k < kCapRing; ++k)
        {
            const double angle = 2.0 * std::numbers::pi * k / kCapRing;
            evaluateDirection(uniform + Vec3<double>(0.0, std::cos(angle), std::sin(angle)) *
                                            kCapRingTilt,
                              Vec2<double>(kNaN, kNaN));
        }
        if (atCap(centre))
        {
            const double phi = centre.result.reductionFactor;
            for (std::size_t i = 0; i < onCap.size() && !bracketed; ++i)
            {
                for (std::size_t j = i + 1; j < onCap.size() && !bracketed; ++j)
                {
                    const std::array<RayTrial, 3> fan{centre, onCap[i], onCap[j]};
                    if (onCap[i].result.reductionFactor != phi ||
                        onCap[j].result.reductionFactor != phi || !Surrounds(fan, inside))
                        continue;
                    triangle = fan;
                    bracketed = true;
                }
            }
        }
    }
    if (bracketed)
    {
        // The surface steps across the ray (a material law with a step, such as the stress
        // block where a bar enters it): no plane reaches the ray, and the failure point is
        // where the ray crosses the step, between planes that differ by a rounding.
        const double w0 = 1.0 - inside.x - inside.y;
        const auto mix = [&](const auto& get) {
            return get(triangle[0]) * w0 + get(triangle[1]) * inside.x +
                   get(triangle[2]) * inside.y;
        };
        const double reach = mix([](const RayTrial& t) { return t.reach; });
        if (reach > 0.0)
        {
            const double fraction = reach / rayLength;
            failure.point.load = PellixLoad(load.Vector() * fraction);
            // The factor of the planes either side of the step, which differ as little as the
            // planes do; kept within theirs, as the weights may reach a little outside the
            // triangle.
            double lowest = kInfinity;
            double highest = -kInfinity;
            for (const RayTrial& t : triangle)
            {
                lowest = std::min(lowest, t.result.reductionFactor);
                highest = std::max(highest, t.result.reductionFactor);
            }
            failure.point.reductionFactor = std::clamp(
                mix([](const RayTrial& t) { return t.result.reductionFactor; }), lowest, highest);
            // A mixture of the planes either side would carry neither side's load. The plane
            // given is the side's own whose load lies nearest the point, where it carries the
            // point as closely as the load search accepts a plane (a narrow step, where a bar
            // enters the stress block); where the step is wide (the block coming on over the
            // whole section at once, the axial cap in between) no plane carries the point, and
            // none is given.
            failure.point.deformation = Deformation(kNaN, kNaN, kNaN);
            double nearest = kInfinity;
            for (const RayTrial& t : triangle)
            {
                double distance = kInfinity;
                if (IsLoadWithinTolerance(t.carried, failure.point.load, &distance) &&
                    distance < nearest)
                {
                    nearest = distance;
                    failure.point.deformation = t.result.deformation;
                }
            }
            failure.point.deformationUtilisation = 1.0;
            failure.point.utilisation = kNaN;
            failure.utilisation = 1.0 / fraction;
            return failure;
        }
    }
    KeepFacetPlaneIfCarried(failure.point);
    return failure;
}

void ResultMesh::KeepFacetPlaneIfCarried(IntegrationResult& point) const
{
    // The crossing of a facet stands in for a failure point that the surface did not give: its
    // plane, interpolated between the facet's corners, is given only where it carries the point.
    const DetailedIntegrationResult carried = Integrate(point.deformation, false);
    if (!IsLoadWithinTolerance(carried.load, point.load, nullptr))
        point.deformation = Deformation(kNaN, kNaN, kNaN);
}

IntegrationResult ResultMesh::HighestFactorPlane(const IntegrationResult& start,
                                                 const PellixLoad& asked,
                                                 const Vec3<double>& extent,
                                                 const Vec3<double>& along) const
{
    // Planes in coordinates scaled by the deformation limits, loads by the volume's extent.
    const Vec3<double> limits = m_volume.DeformationLimits();
    const auto plane = [&](const Vec3<double>& q) { return Scaled(Deformation(q), limits); };
    const auto scaledLoad = [&](const PellixLoad& l)
    { return Vec3<double>(l.fx / extent.x, l.myy / extent.y, l.mzz / extent.z); };
    const auto acrossOf = [&](const Vec3<double>& v) { return v - along * along.dot(v); };
    const auto factorOf = [&](const Vec3<double>& q)
    {
        IntegrationResult r;
        r.deformation = plane(q);
        r.load = asked;
        m_integrator->ApplyReductionFactor(r, m_unreducedVolume);
        return r.reductionFactor;
    };

    const Deformation& d0 = start.deformation;
    const Vec3<double> q0(d0.ex / limits.x, d0.kyy / limits.y, d0.kzz / limits.z);
    const Vec3<double> load0 = scaledLoad(start.load);
    const double size = q0.norm();
    const double loadSize = load0.norm();
    if (!(size > 0.0) || !std::isfinite(size) || !(loadSize > 0.0) || !std::isfinite(loadSize))
        return start;
    const double utilisationLimit = std::max(1.0, start.deformationUtilisation);
    const double offRay =
        std::max(kFactorOnRay, acrossOf(load0).norm() / loadSize * (1.0 + kFactorOnRay));
    // Within the strain limits, with the load on the ray as closely as the first plane's; the
    // integration into `kept` and the load's (unreduced) reach along the ray into `reach`.
    const auto carries = [&](const Vec3<double>& q, IntegrationResult* kept, double* reach)
    {
        const DetailedIntegrationResult r = m_integrator->Integrate(plane(q));
        const Vec3<double> l = scaledLoad(r.load);
        if (!(r.deformationUtilisation <= utilisationLimit) ||
            !(acrossOf(l).norm() <= offRay * loadSize))
            return false;
        if (kept != nullptr)
            *kept = r;
        if (reach != nullptr)
            *reach = l.dot(along);
        return true;
    };

    // The load's Jacobian at a plane, relative to the load's and the plane's sizes, with its
    // differences taken on the side within the limits (a bar strained past its law's end drops
    // its force altogether); the eigenvalues of JᵀJ, ascending, with their eigenvectors; and the
    // directions in which the load does not change.
    struct Linear
    {
        Vec3<double> load;
        std::array<Vec3<double>, 3> columns;
        std::array<double, 3> values{};
        std::array<Vec3<double>, 3> vectors;
        std::vector<Vec3<double>> flat;
        double Singular(std::size_t k) const { return std::sqrt(std::max(values[k], 0.0)); }
    };
    const double h = kFactorStep * size;
    const auto linearAt = [&](const Vec3<double>& at)
    {
        Linear l;
        const Vec3<double> here = scaledLoad(m_integrator->Integrate(plane(at)).load);
        l.load = here / loadSize;
        for (int k = 0; k < 3; ++k)
        {
            Vec3<double> e(0.0, 0.0, 0.0);
            e[k] = h;
            const DetailedIntegrationResult ahead = m_integrator->Integrate(plane(at + e));
            const Vec3<double> change =
                ahead.deformationUtilisation <= utilisationLimit
                    ? scaledLoad(ahead.load) - here
                    : here - scaledLoad(m_integrator->Integrate(plane(at - e)).load);
            l.columns[static_cast<std::size_t>(k)] = change / h * (size / loadSize);
        }
        NormalEigen(l.columns, l.values, l.vectors);
        for (std::size_t k = 0; k < 3; ++k)
        {
            if (l.Singular(k) <= kFactorFlat * std::max(l.Singular(2), 1.0))
                l.flat.push_back(l.vectors[k]);
        }
        return l;
    };
    // The least change of the plane at `at` that brings its load onto the ray, by the Jacobian
    // there (exact within one piece of the laws, where the load is linear).
    const auto backOnRay = [&](const Vec3<double>& at, const Linear& l)
    {
        std::array<Vec3<double>, 3> columns;
        for (std::size_t k = 0; k < 3; ++k)
            columns[k] = acrossOf(l.columns[k]);
        std::array<double, 3> values{};
        std::array<Vec3<double>, 3> vectors;
        NormalEigen(columns, values, vectors);
        const Vec3<double> miss = acrossOf(l.load);
        const Vec3<double> pulled(columns[0].dot(miss), columns[1].dot(miss), columns[2].dot(miss));
        const double largest = std::sqrt(std::max(values[2], 0.0));
        Vec3<double> change(0.0, 0.0, 0.0);
        for (std::size_t k = 0; k < 3; ++k)
        {
            if (std::sqrt(std::max(values[k], 0.0)) > kFactorFlat * std::max(largest, 1.0))
                change = change - vectors[k] * (vectors[k].dot(pulled) / values[k]);
        }
        return at + change * size;
    };

    IntegrationResult best = start;
    Vec3<double> q = q0;
    double bestFactor = factorOf(q0);
    double bestValue = bestFactor * load0.dot(along);
    for (int round = 0; round < kFactorRounds; ++round)
    {
        Linear here = linearAt(q);
        // On a kink (a bar just at its yield strain, where a family of planes carrying one load
        // ends) the differences mix both sides, and the family's direction shows only as one in
        // which the load changes little. The planes a little along it, either way, show the
        // family whole: a plane there, or farther along the family, brought back onto the ray
        // lies in it, and is where the search goes on from.
        for (std::size_t k = 0; k < 3 && here.flat.empty(); ++k)
        {
            if (!(here.Singular(k) <= kFactorNearlyFlat * here.Singular(2)))
                continue;
            for (std::size_t a = 0; a < kFactorBeside.size() && here.flat.empty(); ++a)
            {
                for (const double side : {1.0, -1.0})
                {
                    const Vec3<double> at = q + here.vectors[k] * (side * kFactorBeside[a] * size);
                    const Linear beside = linearAt(at);
                    if (beside.flat.empty())
                        continue;
                    std::vector<Vec3<double>> starts{at};
                    for (const Vec3<double>& f : beside.flat)
                        for (const double reach : kFactorAlong)
                            for (const double way : {1.0, -1.0})
                                starts.push_back(q + f * (way * reach * size));
                    for (const Vec3<double>& from : starts)
                    {
                        Vec3<double> back = from;
                        Linear there = from == at ? beside : linearAt(from);
                        for (int step = 0;
                             step < kFactorBackSteps && !carries(back, nullptr, nullptr); ++step)
                        {
                            back = backOnRay(back, there);
                            there = linearAt(back);
                        }
                        double reach = 0.0;
                        if (there.flat.empty() || !carries(back, nullptr, &reach))
                            continue;
                        // Where the family meets the ray a little nearer, its factor must make
                        // up for it.
                        if (!(reach >= load0.dot(along) * (1.0 - kFactorNearer)))
                            continue;
                        q = back;
                        here = there;
                        break;
                    }
                    if (!here.flat.empty())
                        break;
                }
            }
        }
        const std::vector<Vec3<double>>& flat = here.flat;
        if (flat.empty())
            break;

        // The factor's and the utilisation's gradients within those directions.
        const auto gradient = [&](const auto& of)
        {
            Vec3<double> g(0.0, 0.0, 0.0);
            for (const Vec3<double>& f : flat)
                g = g + f * ((of(q + f * h) - of(q - f * h)) / (2.0 * h));
            return g;
        };
        const Vec3<double> ascent = gradient(factorOf);
        const Vec3<double> rising =
            gradient([&](const Vec3<double>& at)
                     { return m_integrator->Integrate(plane(at)).deformationUtilisation; });
        std::vector<Vec3<double>> directions;
        if (ascent.norm() > 0.0)
        {
            directions.push_back(ascent);
            // Along the limit the plane lies at.
            if (rising.norm() > 0.0)
                directions.push_back(ascent - rising * (ascent.dot(rising) / rising.dot(rising)));
        }
        // A factor at a kink (the bar that governs changing) has no slope to follow: a single
        // direction is tried both ways.
        if (flat.size() == 1)
        {
            directions.push_back(flat[0]);
            directions.push_back(flat[0] * -1.0);
        }

        bool moved = false;
        Vec3<double> bestAt = q;
        // The farthest share of `size` along `unit` from q for which `holds`, by halving.
        const auto farthest = [&](const Vec3<double>& unit, const auto& holds)
        {
            double lo = 0.0;
            double hi = kFactorReach * std::max(size, 1.0);
            if (holds(q + unit * hi))
                return hi;
            for (int halving = 0; halving < kFactorHalvings && hi - lo > kFactorGain * size;
                 ++halving)
            {
                const double mid = 0.5 * (lo + hi);
                (holds(q + unit * mid) ? lo : hi) = mid;
            }
            return lo;
        };
        const auto nearRay = [&](const Vec3<double>& at)
        {
            const DetailedIntegrationResult r = m_integrator->Integrate(plane(at));
            return r.deformationUtilisation <= utilisationLimit &&
                   acrossOf(scaledLoad(r.load)).norm() <= kFactorNearRay * loadSize;
        };
        const auto onRay = [&](const Vec3<double>& at) { return carries(at, nullptr, nullptr); };
        for (const Vec3<double>& direction : directions)
        {
            if (!(direction.norm() > 0.0))
                continue;
            // The direction, found by differences, is only near the family's: the farthest plane
            // near the ray along it, a little within the limits and brought back onto the ray,
            // lies on the family's line, which is then followed exactly.
            const double loose = farthest(direction / direction.norm(), nearRay);
            if (!(loose > 0.0))
                continue;
            Vec3<double> end = q + direction / direction.norm() * (loose * kRayWithinLimits);
            for (int step = 0; step < kFactorBackSteps && !onRay(end); ++step)
                end = backOnRay(end, linearAt(end));
            if (!onRay(end) || !((end - q).norm() > 0.0))
                continue;
            const Vec3<double> unit = (end - q) / (end - q).norm();
            const double lo = farthest(unit, onRay);
            if (!(lo > 0.0))
                continue;
            // The factor need not grow all the way (two groups of bars may govern in turn).
            for (const double share : {1.0, 0.5, 0.25})
            {
                const Vec3<double> at = q + unit * (lo * share);
                const double factor = factorOf(at);
                IntegrationResult kept;
                double reach = 0.0;
                if (factor > bestFactor + kFactorGain && carries(at, &kept, &reach) &&
                    factor * reach > bestValue)
                {
                    bestFactor = factor;
                    bestValue = factor * reach;
                    bestAt = at;
                    best = kept;
                    moved = true;
                }
            }
        }
        if (!moved)
            break;
        q = bestAt;
    }
    return best;
}

const ResultMesh::RefinementBase& ResultMesh::Base() const
{
    std::call_once(m_baseOnce,
                   [this]
                   {
                       const Vec3<double> limits = m_integrator->GetDeformationLimits();
                       auto base = std::make_unique<RefinementBase>(RefinementBase{
                           ResultVolume(limits, m_integrator->GetUniaxialDeformationResults()),
                           m_integrator->Integrate(Deformation(0.0, 0.0, 0.0)),
                           {}});
                       const Vec3<double> axes[] = {{0.0, 0.0, 1.0}, {0.0, 0.0, -1.0},
                                                    {1.0, 0.0, 0.0}, {-1.0, 0.0, 0.0},
                                                    {0.0, 1.0, 0.0}, {0.0, -1.0, 0.0}};
                       for (std::size_t i = 0; i < 6; ++i)
                       {
                           Deformation d = Scaled(Deformation(axes[i]), limits);
                           DetailedIntegrationResult r = m_integrator->Integrate(d);
                           d = d * (0.999 / r.deformationUtilisation);
                           r = m_integrator->Integrate(d);
                           for (int step = 0; step < 20 && r.deformationUtilisation > 1.0; ++step)
                           {
                               d = d * (0.999 / r.deformationUtilisation);
                               r = m_integrator->Integrate(d);
                           }
                           base->axisProbes[i] = r;
                       }
                       m_base = std::move(base);
                   });
    return *m_base;
}

namespace
{

/// The number of times the net of directions halves the edges of an icosahedron: 642
/// directions, their neighbours about 7.5° apart.
constexpr int kNetLevels = 3;

/// Uniform strains probed for a law's step on either side of no strain, the intervals of most
/// change halved, how often, and the share of their change a step keeps.
constexpr int kStepProbes = 32;
constexpr int kStepSuspects = 2;
constexpr int kStepHalvings = 24;
constexpr double kStepShare = 1e-3;

/// The directions and triangles of an icosahedron whose edges are halved `levels` times, its
/// points pushed out onto the unit sphere.
void Icosphere(int levels, std::vector<Vec3<double>>& points,
               std::vector<std::array<int, 3>>& triangles)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (Vec3<double>& p : points)
        p = p.normalized();
    triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                 {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                 {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                 {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < levels; ++level)
    {
        std::map<std::pair<int, int>, int> middles;
        const auto middle = [&](int a, int b)
        {
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            const auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            points.push_back(
                ((points[static_cast<std::size_t>(a)] + points[static_cast<std::size_t>(b)]) * 0.5)
                    .normalized());
            const int index = static_cast<int>(points.size()) - 1;
            middles.emplace(key, index);
            return index;
        };
        std::vector<std::array<int, 3>> finer;
        finer.reserve(triangles.size() * 4);
        for (const std::array<int, 3>& t3 : triangles)
        {
            const int ab = middle(t3[0], t3[1]);
            const int bc = middle(t3[1], t3[2]);
            const int ca = middle(t3[2], t3[0]);
            finer.push_back({t3[0], ab, ca});
            finer.push_back({ab, t3[1], bc});
            finer.push_back({ca, bc, t3[2]});
            finer.push_back({ab, bc, ca});
        }
        triangles = std::move(finer);
    }
}

} // namespace

const ResultMesh::DirectionNet& ResultMesh::Net(bool shifted) const
{
    const auto k = static_cast<std::size_t>(shifted);
    std::call_once(
        m_netOnce[k],
        [this, shifted, k]
        {
            auto net = std::make_unique<DirectionNet>();
            const Vec3<double> limits = m_volume.DeformationLimits();
            if (shifted)
            {
                // Halfway to the uniform compression at the limits: as far within the
                // compression limits as within a strand's end, which it eases.
                if (!(m_integrator->Integrate(Deformation()).deformationUtilisation >
                      kShiftNetAbove))
                {
                    m_net[k] = std::move(net);
                    return;
                }
                const Deformation squash = LimitPlane(Deformation(-limits.x, 0.0, 0.0)).deformation;
                if (!std::isfinite(squash.ex) || !(squash.ex < 0.0))
                {
                    m_net[k] = std::move(net);
                    return;
                }
                net->origin = Deformation(0.5 * squash.ex, 0.0, 0.0);
                net->shifted = true;
            }
            Icosphere(kNetLevels, net->directions, net->triangles);
            net->limits.resize(net->directions.size());
            net->stepped.resize(net->directions.size());
            for (std::size_t i = 0; i < net->directions.size(); ++i)
            {
                const Vec3<double>& q = net->directions[i];
                net->limits[i] =
                    LimitPlane(Deformation(q.x * limits.x, q.y * limits.y, q.z * limits.z),
                               &net->stepped[i], net->origin);
            }
            // Nodes in order of their loads, so that equal loads are neighbours; a direction
            // with no plane at its limits carries no load to share.
            const std::size_t count = net->directions.size();
            std::vector<std::size_t> order;
            for (std::size_t i = 0; i < count; ++i)
            {
                const Vec3<double> load = net->limits[i].load.Vector();
                if (std::isfinite(net->limits[i].deformation.ex) && std::isfinite(load.x) &&
                    std::isfinite(load.y) && std::isfinite(load.z))
                    order.push_back(i);
            }
            const auto loadOf = [&](std::size_t i) { return net->limits[i].load.Vector(); };
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return loadOf(a).x < loadOf(b).x; });
            net->collapsed.assign(count, 0);
            const auto [upper, lower] = m_volume.GetOutputRange();
            const double size = std::max((upper - lower).norm(), 1.0);
            for (std::size_t a = 0; a < order.size(); ++a)
            {
                for (std::size_t b = a + 1; b < order.size(); ++b)
                {
                    const Vec3<double> la = loadOf(order[a]);
                    const Vec3<double> lb = loadOf(order[b]);
                    if (lb.x - la.x > kNetCollapsed * size)
                        break;
                    if ((la - lb).norm() <= kNetCollapsed * size)
                    {
                        net->collapsed[order[a]] = 1;
                        net->collapsed[order[b]] = 1;
                    }
                }
            }
            m_net[k] = std::move(net);
        });
    return *m_net[k];
}

bool ResultMesh::LawsStep() const
{
    std::call_once(m_lawsStepOnce,
                   [this]
                   {
                       // A law's step shows in the axial force of uniform strains: the force
                       // over an interval that holds a step keeps the step's share however often
                       // the interval is halved, where a smooth law's falls with the interval.
                       const Vec3<double> limits = m_volume.DeformationLimits();
                       const auto axial = [this](double ex)
                       { return m_integrator->Integrate(Deformation(ex, 0.0, 0.0)).load.fx; };
                       for (const double sign : {-1.0, 1.0})
                       {
                           const double end =
                               LimitPlane(Deformation(sign * limits.x, 0.0, 0.0)).deformation.ex;
                           if (!std::isfinite(end))
                               continue;
                           std::array<double, kStepProbes + 1> force{};
                           for (int k = 0; k <= kStepProbes; ++k)
                               force[static_cast<std::size_t>(k)] = axial(end * k / kStepProbes);
                           std::array<int, kStepProbes> order{};
                           for (int k = 0; k < kStepProbes; ++k)
                               order[static_cast<std::size_t>(k)] = k;
                           const auto change = [&](int k) {
                               return std::abs(force[static_cast<std::size_t>(k) + 1] -
                                               force[static_cast<std::size_t>(k)]);
                           };
                           std::partial_sort(order.begin(), order.begin() + kStepSuspects,
                                             order.end(),
                                             [&](int a, int b) { return change(a) > change(b); });
                           for (int n = 0; n < kStepSuspects; ++n)
                           {
                               const int k = order[static_cast<std::size_t>(n)];
                               const double jump = change(k);
                               if (!(jump > 0.0) || !std::isfinite(jump))
                                   continue;
                               double a = end * k / kStepProbes;
                               double b = end * (k + 1) / kStepProbes;
                               double fa = force[static_cast<std::size_t>(k)];
                               double fb = force[static_cast<std::size_t>(k) + 1];
                               for (int half = 0; half < kStepHalvings; ++half)
                               {
                                   const double m = 0.5 * (a + b);
                                   const double fm = axial(m);
                                   if (std::abs(fm - fa) >= std::abs(fb - fm))
                                   {
                                       b = m;
                                       fb = fm;
                                   }
                                   else
                                   {
                                       a = m;
                                       fa = fm;
                                   }
                               }
                               if (std::abs(fb - fa) >= kStepShare * jump)
                               {
                                   m_lawsStep = true;
                                   return;
                               }
                           }
                       }
                   });
    return m_lawsStep;
}

bool ResultMesh::RefinementVolume(const ResultVolume& volume, PellixLoad load,
                                  ResultVolume& refined) const
{
    // The deformation limits, the uniaxial results, the origin and the axis probes are the same
    // for every load: they come from the first search.
    const RefinementBase& base = Base();
    refined.Reset(base.blank);
    refined.Add(base.origin);

    const auto around = volume.AllAdjacentTetrahedron(load, true);
    const auto& points = volume.Results();
    // Vertex indices, each once, ascending; the face probes of the containing tetrahedron.
    std::array<int, 4> firstVertices{};
    thread_local std::vector<int> allVertices;
    std::array<IntegrationResult, 4> faceProbes;
    allVertices.clear();
    if (!around.empty())
    {
        const TetraFace& first = around[0];
        for (int i = 0; i < 4; ++i)
        {
            const TriFace face = first.Face(i);
            const Deformation pc = points[face.m_vertices[0]].deformation;
            const Deformation pb = points[face.m_vertices[1]].deformation;
            const Deformation pa = points[face.m_vertices[2]].deformation;
            const Deformation centre = (pa + pb + pc) / 3.0;
            const Vec3<double> across = (pb - centre).Vector().cross((pa - centre).Vector()) * 0.5;
            faceProbes[i] = m_integrator->Integrate(Deformation(across));
        }
        firstVertices = first.m_vertices;
        std::sort(firstVertices.begin(), firstVertices.end());
        for (const TetraFace& tetrahedron : around)
            allVertices.insert(allVertices.end(), tetrahedron.m_vertices.begin(),
                               tetrahedron.m_vertices.end());
        std::sort(allVertices.begin(), allVertices.end());
        allVertices.erase(std::unique(allVertices.begin(), allVertices.end()), allVertices.end());
    }

    // Nothing below runs a loop on the pool, so no other search can take this thread's list
    // meanwhile.
    for (const int index : allVertices)
        refined.AddResult(points[index], kNoCap);
    for (const IntegrationResult& probe : base.axisProbes)
        refined.AddResult(probe, kNoCap);
    if (!around.empty())
    {
        for (const IntegrationResult& probe : faceProbes)
            refined.AddResult(probe, kNoCap);
    }
    // A prestrain near the end of a bar's law leaves every probe that strains the bar further
    // beyond the strain limits, however far it is scaled back, and the probes the volume admits
    // may then lie in one plane or be fewer than four: the volume around the load is the whole
    // interaction volume instead.
    try
    {
        refined.GenerateMesh();
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
    refined.Add(base.origin);
    if (!around.empty())
    {
        for (std::size_t i = 0; i < firstVertices.size(); ++i)
        {
            if (i == 0 || firstVertices[i] != firstVertices[i - 1])
                refined.Add(points[firstVertices[i]]);
        }
    }
    return true;
}

namespace
{

/// Working volumes of the searches on this thread, kept for the next search so that their room
/// is reused. A search that waits for the pool may run another search on the same thread: each
/// search takes a volume of its own off the list and gives it back when it ends.
class WorkingVolume
{
public:
    explicit WorkingVolume(const ResultVolume& like)
    {
        auto& spare = Spare();
        if (spare.empty())
        {
            // Empty from the start: a copy of `like` would copy all its points and tetrahedra,
            // which the search replaces before it reads any.
            m_volume = std::make_unique<ResultVolume>(like.DeformationLimits(),
                                                      UniaxialDeformationResults());
            m_volume->Reset(like);
        }
        else
        {
            m_volume = std::move(spare.back());
            spare.pop_back();
        }
    }
    WorkingVolume(const WorkingVolume&) = delete;
    WorkingVolume& operator=(const WorkingVolume&) = delete;
    ~WorkingVolume()
    {
        // A volume grown beyond a refinement volume (a copy of a whole interaction volume) is
        // not worth keeping its memory for.
        if (m_volume->Faces().capacity() <= kKeptTetrahedra)
            Spare().push_back(std::move(m_volume));
    }
    ResultVolume& operator*() { return *m_volume; }
    ResultVolume* operator->() { return m_volume.get(); }

private:
    static constexpr std::size_t kKeptTetrahedra = 4096;
    static std::vector<std::unique_ptr<ResultVolume>>& Spare()
    {
        thread_local std::vector<std::unique_ptr<ResultVolume>> spare;
        return spare;
    }
    std::unique_ptr<ResultVolume> m_volume;
};

} // namespace

IntegrationResult ResultMesh::SearchLoad(PellixLoad load, bool& found, RayFailure& failure) const
{
    failure = FacetOnRay(load);
    if (!(failure.utilisation > 1.0))
        return Search(load, found, failure);
    // The facets cut across the section's surface, and where the surface bends sharply (a
    // cracked section whose bars yield, tension-stiffened concrete) a facet may cut off a tenth
    // of it and more. The facets lie where the directions over which the volume was sampled
    // put them, and those are fixed in the axes the section is drawn in: a load that the
    // section carries was beyond the boundary in one drawing and answered in another. Whether
    // the load is beyond the capacity is asked of the section itself.
    const RayFailure facet = failure;
    const RayFailure surface = FailureOnRay(load);
    if (!(surface.exact && surface.utilisation <= 1.0))
        return SettleBeyondFacets(load, found, facet, surface, failure);
    failure = surface;
    IntegrationResult searched = Search(load, found, surface);
    if (found)
        return searched;

    // The failure point's plane, scaled down to the load, is a poor start where the response
    // bends sharply. The plane of the same ray's load just within the facets, which the volume
    // answers, is closed on the load on the section instead.
    const double share = kWithinFacets / facet.utilisation;
    RayFailure inner = facet;
    inner.utilisation = kWithinFacets;
    bool innerFound = false;
    const IntegrationResult start = Search(PellixLoad(load.Vector() * share), innerFound, inner);
    if (!innerFound)
        return searched;
    bool closed = false;
    const Deformation plane = ClosedPlane(start.deformation, load, closed);
    if (!closed)
        return searched;
    const DetailedIntegrationResult at = Integrate(plane, false);
    searched.deformation = plane;
    searched.deformationUtilisation = at.deformationUtilisation;
    searched.reductionFactor = at.reductionFactor;
    found = true;
    return searched;
}

IntegrationResult ResultMesh::SettleBeyondFacets(PellixLoad load, bool& found,
                                                 const RayFailure& facet, const RayFailure& surface,
                                                 RayFailure& failure) const
{
    IntegrationResult searched = Search(load, found, facet);
    // Beyond the facets, and the trace of the section's surface on the load's ray did not reach
    // it or stopped short of it: the trace follows one crossing of the ray, to a rounding, and
    // a surface that folds (concrete that softens after cracking) is crossed more than once. A
    // plane well within the strain limits may still carry the load. Before the load is given no
    // answer, its plane is sought on the section's own integration, from the failure point of
    // its ray: the surface's where the trace found one, else the facet's. Loads farther out than
    // the facets may cut off are not sought: they lie beyond the capacity.
    const double beyond =
        std::min(facet.utilisation, surface.found ? surface.utilisation : facet.utilisation);
    if (!(beyond <= kSoughtBeyondFacets))
        return searched;
    const RayFailure& from =
        surface.found && std::isfinite(surface.point.deformation.ex) ? surface : facet;
    const Vec3<double> start = from.point.deformation.Vector();
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(start.z))
        return searched;
    const auto integrate = [this](const Deformation& plane) -> IntegrationResult
    { return Integrate(plane, false); };
    bool answered = false;
    const detail::Sample answer =
        detail::SettleAnswer(integrate, load, detail::ScaleOf(m_volume),
                             Base().blank.DeformationLimits(), from.point.deformation, answered);
    if (!answered)
        return searched;
    const DetailedIntegrationResult at = Integrate(answer.deformation, false);
    searched.deformation = answer.deformation;
    searched.load = load;
    searched.deformationUtilisation = at.deformationUtilisation;
    searched.reductionFactor = at.reductionFactor;
    // A load that a plane carries lies within the capacity: as far as the program finds the
    // capacity on its ray, the load is on it.
    searched.utilisation = 1.0;
    failure.point = at;
    failure.point.load = load;
    failure.found = true;
    failure.exact = true;
    failure.utilisation = 1.0;
    found = true;
    return searched;
}

IntegrationResult ResultMesh::GetResponseTo(PellixLoad load, bool& found) const
{
    RayFailure failure;
    return SearchLoad(load, found, failure);
}

IntegrationResult ResultMesh::Search(PellixLoad load, bool& found, const RayFailure& failure,
                                     bool quick) const
{
    found = false;
    // The distance below which a search that can refine no further ends: it then stops walking
    // the volume, and whether its plane answers is asked of the section (`SettleAnswer`).
    const double accept = std::max(0.025 * Length(load), 500.0);

    IntegrationResult interp = m_volume.GetInterpolatedResult(load);
    const double utilisation = failure.utilisation;
    interp.utilisation = utilisation;
    if (utilisation > 1.0)
        return interp;
    // A load between a facet and the surface it cuts off lies outside the meshed volume but
    // within the capacity: its plane is sought from the failure point of its ray on.
    const bool seeded = interp.deformationUtilisation == kInfinity;
    if (seeded)
    {
        // Where the facet's crossing is all the ray gives, its plane, scaled to the load, is the
        // start; where the ray meets no facet, the unstrained plane. Whether a plane carries
        // the load is then asked of the section.
        const Deformation start = failure.point.deformation * utilisation;
        const bool fromRay = failure.found && std::isfinite(start.ex) && std::isfinite(start.kyy) &&
                             std::isfinite(start.kzz);
        interp.deformation = fromRay ? start : Deformation(0.0, 0.0, 0.0);
        interp.deformationUtilisation = fromRay ? utilisation : 0.0;
    }

    // A plane is taken from the volume only where it carries the load within the search's
    // tolerance and lies within the strain limits: a plane beyond them carries a load that the
    // section does not.
    const auto within = [&load](const IntegrationResult& r, double* distance)
    { return IsLoadWithinTolerance(r.load, load, distance) && r.deformationUtilisation <= 1.0; };

    // Only the integrated load of `current` is read: the failure point of that load would be
    // three more crossings of the boundary for nothing, and the component records are not kept.
    IntegrationResult current = Integrate(interp.deformation, false, quick);
    // Whether the walk through the volume has ended on a plane that it takes for the answer.
    bool settled = within(current, nullptr);

    // `source` is always the result whose plane gave `current`, so that the plane kept as best
    // is the one whose integration was measured; `bestLoad` is what that integration gave.
    IntegrationResult source = interp;
    IntegrationResult best = interp;
    PellixLoad bestLoad = current.load;
    double bestDistance = kInfinity;
    // The best distance from which the correction of a stalled search last started; it starts
    // again only from a better plane.
    double closedFrom = kInfinity;
    const Vec3<double> limits = Base().blank.DeformationLimits();

    // The interpolation that ends a step names the plane of the step's first candidate, and
    // candidates repeat planes of earlier steps: the last planes integrated are kept, so that no
    // plane is integrated twice in a row of a few. The integrator gives the same answer for the
    // same plane, so this changes no result.
    struct Kept
    {
        Deformation plane;
        IntegrationResult result;
    };
    std::array<Kept, 8> kept;
    std::size_t keptCount = 0;
    const auto integrate = [&](const Deformation& plane) -> IntegrationResult
    {
        const std::size_t n = std::min(keptCount, kept.size());
        for (std::size_t i = 0; i < n; ++i)
        {
            const Deformation& p = kept[i].plane;
            if (p.ex == plane.ex && p.kyy == plane.kyy && p.kzz == plane.kzz)
                return kept[i].result;
        }
        Kept& slot = kept[keptCount++ % kept.size()];
        slot.plane = plane;
        slot.result = Integrate(plane, false, quick);
        return slot.result;
    };

    for (int pass = 0; pass < 2 && !settled; ++pass)
    {
        WorkingVolume working(m_volume);
        if (pass != 0 || !RefinementVolume(m_volume, load, *working))
            *working = m_volume;
        // The failure point of the ray bounds the volume in the load's own direction, so the
        // load always lies within the working volume's points.
        if (failure.exact)
            working->Add(failure.point);
        const int minSteps = pass == 0 ? 5 : 1;
        const std::uint64_t maxTetrahedra =
            std::max<std::uint64_t>(16000, 4 * working->TetraCount());
        PellixLoad inserted;
        detail::Progress progress;
        for (int step = 1;; ++step)
        {
            double distance = kInfinity;
            const bool near = within(current, &distance);
            if (near && step > minSteps)
            {
                best = source;
                bestDistance = distance;
                settled = true;
                break;
            }
            if (distance < bestDistance)
            {
                best = source;
                bestLoad = current.load;
                bestDistance = distance;
            }
            const bool creeping = progress.Creeping(step, bestDistance);
            if (!near && step > 1 && (detail::Stalled(current.load, inserted, load) || creeping))
            {
                // The interpolation has settled on a plane that is not the answer, or circles and
                // gains little: the working volume is too coarse where the section's response
                // bends sharply (yielded bars with cracked concrete), and further steps would
                // only insert such planes again. The best plane so far is corrected on the
                // section itself.
                if (bestDistance < closedFrom)
                {
                    closedFrom = bestDistance;
                    const detail::Sample closest = detail::CloseOnLoad(
                        integrate, load, limits,
                        {best.deformation, bestLoad, best.deformationUtilisation, bestDistance});
                    const bool closed = IsLoadWithinTolerance(closest.load, load, nullptr) &&
                                        closest.utilisation <= 1.0;
                    if (closed || closest.distance < bestDistance)
                    {
                        best = IntegrationResult();
                        best.deformation = closest.deformation;
                        best.load = load;
                        best.deformationUtilisation = closest.utilisation;
                        bestLoad = closest.load;
                        bestDistance = closest.distance;
                    }
                    if (closed)
                    {
                        settled = true;
                        break;
                    }
                }
                settled = accept > bestDistance;
                break;
            }

            working->Add(current);
            inserted = current.load;
            const auto candidates = working->GetInterpolatedResults(load);
            if (candidates.empty())
            {
                settled = accept > bestDistance;
                break;
            }
            bool accepted = false;
            for (const IntegrationResult& candidate : candidates)
            {
                if (candidate.deformationUtilisation == kInfinity)
                    continue;
                current = integrate(candidate.deformation);
                source = candidate;
                double candidateDistance = kInfinity;
                if (within(current, &candidateDistance) && step > minSteps)
                {
                    // An accepted plane is final: a later, worse plane of this pass must not
                    // replace it while the search reports it as found.
                    best = candidate;
                    bestLoad = current.load;
                    bestDistance = candidateDistance;
                    accepted = true;
                    break;
                }
                if (candidateDistance < bestDistance)
                {
                    best = candidate;
                    bestLoad = current.load;
                    bestDistance = candidateDistance;
                }
            }
            if (accepted)
            {
                settled = true;
                break;
            }

            // Nothing changed the working volume since the candidates were listed in stored
            // order: the first tetrahedron holding the load is the first candidate's.
            interp = candidates.front();
            interp.load = load;
            if (interp.deformationUtilisation == kInfinity)
                break;
            const bool tooLarge = working->TetraCount() > maxTetrahedra;
            if ((step > 100 || tooLarge) && accept > bestDistance)
            {
                settled = true;
                break;
            }
            current = integrate(interp.deformation);
            source = interp;
            if (tooLarge || step + 1 >= 400)
                break;
        }
    }

    // Whether the walk settled or not, its plane is the answer only where the section, integrating
    // it, carries the load in each component within the strain limits; otherwise the search goes
    // on from that plane on the section's own integration, and last from the unstrained plane: the
    // volume's interpolation may start the search where the section's response is flat (the bars
    // yielded, the concrete cracked), and where it starts depends on the points of the volume,
    // which lie in the axes the section is drawn in. A load that no plane carries has no answer.
    const detail::Sample answer = detail::SettleAnswer(integrate, load, detail::ScaleOf(m_volume),
                                                       limits, best.deformation, found);
    const auto same = [](const Deformation& a, const Deformation& b)
    { return a.ex == b.ex && a.kyy == b.kyy && a.kzz == b.kzz; };
    if (found && !same(answer.deformation, best.deformation))
    {
        best = IntegrationResult();
        best.deformation = answer.deformation;
        best.load = load;
        best.deformationUtilisation = answer.utilisation;
    }

    best.utilisation = utilisation;
    return best;
}

DetailedIntegrationResult ResultMesh::GetResponseTo(PellixLoad load) const
{
    bool found = false;
    RayFailure failure;
    const IntegrationResult searched = SearchLoad(load, found, failure);
    DetailedIntegrationResult response(searched);
    const double planeLength = searched.deformation.Vector().norm();
    if (!std::isfinite(planeLength))
        return response;
    // The search accepts any plane within a per cent of the load, and where in that band it
    // stops depends on the points of the volume, which lie in the axes the section is drawn in.
    // What is read off the plane afterwards (whether the concrete cracks, the crack width) can
    // turn on less than that: a case near its cracking load was cracked in one drawing and not
    // in another. The plane found is closed on the load on the section itself.
    if (found)
    {
        // The plane found answers the load; closed on it, it answers it still.
        bool closed = false;
        const Deformation plane = ClosedPlane(searched.deformation, load, closed);
        response = Integrate(closed ? plane : searched.deformation, true);
        // A load beyond the facets has its failure point on the surface that carries it.
        if (failure.exact)
            SetFailureDetails(failure, load, response);
    }
    else
    {
        response.deformationUtilisation = kInfinity;
        SetFailureDetails(failure, load, response);
    }
    response.load = load;
    response.converged = found;
    return response;
}

Deformation ResultMesh::ClosedPlane(const Deformation& start, const PellixLoad& load,
                                    bool& closed) const
{
    const detail::AnswerTolerance tolerance(load, detail::ScaleOf(m_volume));
    const detail::Sample at =
        detail::ClosePlane([this](const Deformation& plane) { return Integrate(plane, false); },
                           load, tolerance, Base().blank.DeformationLimits(), start);
    closed = tolerance.Answers(at.load, at.utilisation);
    return at.deformation;
}

DetailedIntegrationResult ResultMesh::GetStrengthResponseTo(PellixLoad load) const
{
    const RayFailure failure = FailureOnRay(load);
    bool found = false;
    IntegrationResult searched;
    if (m_integrator->HasQuickReductionFactor())
    {
        // The exact factor costs a search of the section's limit planes for every plane tried:
        // the volume is walked with the quicker factor, and the answer is settled on the section
        // with the exact one from the plane the walk ended on (closed from it, and where that
        // fails from the unstrained plane and along the load's ray, as every search ends).
        searched = Search(load, found, failure, true);
        if (!(failure.utilisation > 1.0))
        {
            const detail::Sample settled = detail::SettleAnswer(
                [this](const Deformation& plane) { return Integrate(plane, false); }, load,
                detail::ScaleOf(m_volume), Base().blank.DeformationLimits(), searched.deformation,
                found);
            if (found)
            {
                searched.deformation = settled.deformation;
                searched.deformationUtilisation = settled.utilisation;
            }
        }
    }
    else
        searched = Search(load, found, failure);
    DetailedIntegrationResult response(searched);
    if (found)
    {
        // The search stops anywhere within a per cent of the load; the plane is refined on the
        // section until it carries the load itself, so that what is read off it (the reduction
        // factor above all) does not depend on the drawing.
        const detail::Sample refined = detail::RefineOnLoad(
            [this](const Deformation& plane) { return Integrate(plane, false); }, load,
            detail::AnswerTolerance(load, detail::ScaleOf(m_volume)),
            Base().blank.DeformationLimits(), searched.deformation);
        response = Integrate(refined.deformation, false);
    }
    else
    {
        response.deformationUtilisation = kInfinity;
        response.reductionFactor = 1.0;
    }
    // The load's factor is the one by which its capacity was reduced, that of its failure
    // point: its utilisation is its share of that capacity. The plane that carries a load far
    // inside the capacity strains its bars less, and its own factor (ACI 318's from the strain
    // of the extreme tension steel, AS 3600's from the load's axial force) belongs to no point
    // of the capacity the load is measured against.
    if (failure.found)
        response.reductionFactor = failure.point.reductionFactor;
    // The failure point and utilisation are those of the load asked for, not of the load the
    // plane carries (which differs from it within the search's tolerance); a load beyond the
    // capacity, not searched, still gets the point where it fails.
    SetFailureDetails(failure, load, response);
    response.converged = found;
    return response;
}

} // namespace Kavro::Data::Pellix9
