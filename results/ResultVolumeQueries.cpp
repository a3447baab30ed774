// Read-only queries of a built result volume: point location and interpolation, utilisation and
// boundary crossings along rays, moment ranges and ratios, interaction-diagram cuts and JSON.

#include "results/ResultVolume.h"

#include "VmGeom/Geometry3D.h"
#include "VmNumeric/Numeric.h"
#include "results/PlaneSection.h"
#include "results/ResultSurface.h"
#include "results/detail/Parallel.h"
#include "results/detail/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Kavro::Data::Pellix9
{

namespace
{

using detail::kInfinity;
using detail::kNaN;
using detail::kZeroLoad;
using detail::Length;

// Each component is tested on its own and the axial force plays no part, so a pure axial load
// counts as zero moment. Callers return early on it, because such a load gives no direction for a
// ray at constant axial force.
bool IsZeroMoment(const PellixLoad& load)
{
    return std::abs(load.myy) < kZeroLoad && std::abs(load.mzz) < kZeroLoad;
}

/// Below this many tests a loop runs on the calling thread: measured on the rectangle fixture,
/// a containment test costs about 10 ns and handing a loop to the pool tens of microseconds on
/// a loaded machine, and when many loads are searched at once the loads own the cores.
constexpr std::size_t kParallelGrain = 16384;

/// The indices i in [0, count) for which `test(i)` holds, ascending: on the pool above the
/// grain size, else here.
template <class Test>
void Select(std::size_t count, const Test& test, std::vector<std::uint32_t>& indices)
{
    // Cleared on entry so that callers can pass a reused buffer; clearing keeps its capacity. The
    // positions are stored in 32 bits, so `count` must stay below 2^32.
    indices.clear();
    if (count < kParallelGrain)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            if (test(i))
                indices.push_back(static_cast<std::uint32_t>(i));
        }
        return;
    }
    // While it waits for the pool, this thread may run another search's task, which reuses the
    // per-thread buffers: `indices` is filled only once the pool is done.
    const std::vector<std::size_t> selected = detail::ParallelSelect(count, test);
    // The clear at the top is not enough on this path: a task run on this thread during the wait
    // may have left its own hits in the same buffer.
    indices.clear();
    for (const std::size_t i : selected)
        indices.push_back(static_cast<std::uint32_t>(i));
}

} // namespace

// ---- point location and interpolation over tetrahedra ----

std::pair<bool, std::array<double, 4>> ResultVolume::isInFace(PellixLoad load, TetraFace face) const
{
    // Barycentric weights in raw load coordinates, in the order of `m_vertices`. The interpolation
    // pairs weight k with vertex k, so the corners must be passed in that order.
    std::array<double, 4> weights{};
    const auto& v = face.m_vertices;
    const bool inside = Kavro::isInTetrahedron(
        m_results[v[0]].load.Vector(), m_results[v[1]].load.Vector(), m_results[v[2]].load.Vector(),
        m_results[v[3]].load.Vector(), load.Vector(), weights);
    return {inside, weights};
}

namespace
{

/// False only where the containment test is false as well, at a fraction of its cost.
bool MayContain(const std::vector<IntegrationResult>& points, const TetraFace& face,
                const PellixLoad& load)
{
    // A true answer settles nothing, so callers follow it with isInFace; a false one lets them
    // skip the full test.
    const auto& v = face.m_vertices;
    return Kavro::mayBeInTetrahedron(points[v[0]].load.Vector(), points[v[1]].load.Vector(),
                                     points[v[2]].load.Vector(), points[v[3]].load.Vector(),
                                     load.Vector());
}

} // namespace

// Finds the first stored tetrahedron holding the load. `face` and `weights` are written only on a
// hit, so after false they still have the caller's values.
bool ResultVolume::findFace(PellixLoad load, TetraFace& face, std::array<double, 4>& weights) const
{
    // The candidates come in stored order, so the first that contains the load is the first a
    // scan of all tetrahedra would find.
    const auto test = [&](std::size_t i)
    {
        // The cheap rejection comes first because most of the cost lies in the full test, which
        // also works out the weights.
        if (!MayContain(m_results, m_tetrahedra[i], load))
            return false;
        const auto [inside, w] = isInFace(load, m_tetrahedra[i]);
        if (!inside)
            return false;
        face = m_tetrahedra[i];
        weights = w;
        return true;
    };
    // Without a current index its candidates could miss tetrahedra, so the whole list is scanned
    // with the same test, which gives the same first hit.
    if (!tetraIndexCurrent())
    {
        for (std::size_t i = 0; i < m_tetrahedra.size(); ++i)
        {
            if (test(i))
                return true;
        }
        return false;
    }
    // Kept per thread so that repeated searches reuse its memory. The loop below does not go
    // through Select, so it never waits for the pool and no other search can refill the buffer
    // while it is being read.
    thread_local std::vector<std::uint32_t> candidates;
    m_tetraIndex.Candidates(load.Vector(), candidates);
    for (const std::uint32_t i : candidates)
    {
        if (test(i))
            return true;
    }
    return false;
}

// Sums each quantity over the four corners, weighted by the barycentric weights. With weights of
// 0.25 and corner deformation utilisations of 0.2, 0.4, 0.6 and 0.8 the result is 0.5. The load
// and deformation utilisation sums start from what a default IntegrationResult holds, so those
// defaults have to be zero. The utilisation and reduction factor are not interpolated.
IntegrationResult ResultVolume::getInterpolatedResult(const TetraFace& face,
                                                      const std::array<double, 4>& weights) const
{
    IntegrationResult result;
    result.deformation = Deformation(0.0, 0.0, 0.0);
    for (int k = 0; k < 4; ++k)
    {
        const IntegrationResult& vertex = m_results[face.m_vertices[k]];
        result.deformation += vertex.deformation * weights[k];
        result.load += vertex.load * weights[k];
        result.deformationUtilisation += vertex.deformationUtilisation * weights[k];
    }
    return result;
}

// The returned load is the caller's own and not the interpolated one, so rounding in the weights
// cannot shift it. Only the deformation and its utilisation are taken from the tetrahedron.
IntegrationResult ResultVolume::GetInterpolatedResult(PellixLoad load) const
{
    IntegrationResult result;
    result.load = load;
    TetraFace face;
    std::array<double, 4> weights{};
    if (findFace(load, face, weights))
    {
        const IntegrationResult interpolated = getInterpolatedResult(face, weights);
        result.deformation = interpolated.deformation;
        result.deformationUtilisation = interpolated.deformationUtilisation;
    }
    else if (Length(load) >= kZeroLoad)
    {
        // NaN strains and an infinite utilisation mark a load the mesh does not reach, so a
        // comparison with a limit of 1 rejects it. A load shorter than the zero threshold skips
        // this branch and keeps the default result.
        result.deformation = Deformation(kNaN, kNaN, kNaN);
        result.deformationUtilisation = kInfinity;
    }
    return result;
}

ConcurrentVector<IntegrationResult>
ResultVolume::GetInterpolatedResults(const PellixLoad& load) const
{
    // Only the candidates of the index are tested; those that hold the load are interpolated in
    // stored order, the order a scan of all tetrahedra gives.
    thread_local std::vector<std::uint32_t> hits;
    // Both branches leave tetrahedron indices in `hits`, in ascending stored order, so the
    // interpolation below need not know which one ran.
    if (tetraIndexCurrent())
    {
        // Named through a reference: in a lambda run on a pool thread the thread_local's own
        // name would mean that thread's buffer.
        thread_local std::vector<std::uint32_t> buffer;
        m_tetraIndex.Candidates(load.Vector(), buffer);
        // A list long enough for the pool is copied: this thread may run another search's task
        // meanwhile, which would refill the per-thread buffer.
        std::vector<std::uint32_t> owned;
        // Uses the same limit as Select. A shorter list is tested on this thread without waiting,
        // so it can be read straight from the buffer and needs no copy.
        if (buffer.size() >= kParallelGrain)
            owned = buffer;
        // `owned` is empty exactly when the list was short, since a copied list has at least
        // kParallelGrain entries. Both operands are lvalues of one type, so the reference binds to
        // one of them without a further copy.
        const std::vector<std::uint32_t>& candidates = owned.empty() ? buffer : owned;
        Select(
            candidates.size(),
            [&](std::size_t k)
            {
                const TetraFace& t = m_tetrahedra[candidates[k]];
                return MayContain(m_results, t, load) && isInFace(load, t).first;
            },
            hits);
        // Select returned positions in the candidate list; this turns them into tetrahedron
        // indices. With candidates {4, 9, 17} and hits {0, 2} the result is {4, 17}, still in
        // stored order.
        for (std::uint32_t& hit : hits)
            hit = candidates[hit];
    }
    else
    {
        Select(
            m_tetrahedra.size(),
            [&](std::size_t i)
            {
                const TetraFace& t = m_tetrahedra[i];
                return MayContain(m_results, t, load) && isInFace(load, t).first;
            },
            hits);
    }
    ConcurrentVector<IntegrationResult> results;
    for (const std::uint32_t i : hits)
    {
        // Select hands back indices only, so the weights are worked out again here, at the cost of
        // one more test per hit.
        const std::array<double, 4> weights = isInFace(load, m_tetrahedra[i]).second;
        const IntegrationResult interpolated = getInterpolatedResult(m_tetrahedra[i], weights);
        // A fresh result is filled instead of returning `interpolated`, so that the interpolated
        // load is left out and the load member keeps its default.
        IntegrationResult result;
        result.deformation = interpolated.deformation;
        result.deformationUtilisation = interpolated.deformationUtilisation;
        results.push_back(result);
    }
    return results;
}

// ---- boundary crossings ----

std::pair<bool, std::array<double, 3>> ResultVolume::isInBoundaryFace(PellixLoad load, TriFace face,
                                                                      bool constantAxial,
                                                                      bool reverse) const
{
    // Tests one face against a ray. For constant axial force the triangle is shifted by -fx, which
    // moves the point (fx, 0, 0) to the origin, and the ray runs along the moment alone. For a
    // load (500, 30, 40) a corner at fx = 800 moves to 300 and the ray goes through (0, 30, 40).
    // Barycentric weights do not change under a shift, so they hold for the stored, unshifted
    // corners too.
    std::array<Vec3<double>, 3> triangle;
    for (int k = 0; k < 3; ++k)
        triangle[k] = m_results[face.m_vertices[k]].load.Vector();
    Vec3<double> through = load.Vector();
    if (constantAxial)
    {
        for (auto& corner : triangle)
            corner.x -= load.fx;
        through = reverse ? Vec3<double>(0.0, -load.myy, -load.mzz)
                          : Vec3<double>(0.0, load.myy, load.mzz);
    }
    const std::array<Vec3<double>, 2> ray{Vec3<double>(0.0, 0.0, 0.0), through};
    Vec3<double> crossing(0.0, 0.0, 0.0);
    Vec3<double> weights(0.0, 0.0, 0.0);
    if (Kavro::intersect3D_RayTriangle(ray, triangle, crossing, weights, true))
        return {true, {weights.x, weights.y, weights.z}};
    return {false, {0.0, 0.0, 0.0}};
}

std::pair<bool, std::array<double, 3>> ResultVolume::isInBoundaryFace(PellixLoad load, TriFace face,
                                                                      bool constantAxial) const
{
    return isInBoundaryFace(load, face, constantAxial, false);
}

// Like the interpolation over a tetrahedron, but over three corners and with the reduction factor
// as well. The face's deformation, load and deformation utilisation sums start from the defaults
// of IntegrationResult, which have to be zero.
IntegrationResult ResultVolume::getInterpolatedResult(const TriFace& face,
                                                      const std::array<double, 3>& weights) const
{
    IntegrationResult result;
    // Set to zero so that the weighted sum below does not start from the default factor.
    result.reductionFactor = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const IntegrationResult& vertex = m_results[face.m_vertices[k]];
        result.deformation += vertex.deformation * weights[k];
        result.load += vertex.load * weights[k];
        result.deformationUtilisation += vertex.deformationUtilisation * weights[k];
        result.reductionFactor += vertex.reductionFactor * weights[k];
    }
    // A point on the boundary has no utilisation until a load is compared with it; callers such as
    // BoundaryCrossing work that out from the two lengths.
    result.utilisation = kNaN;
    return result;
}

IntegrationResult ResultVolume::getInterpolatedResult(const BoundaryResult& boundary) const
{
    return getInterpolatedResult(boundary.m_face, boundary.m_weights);
}

// Looks for the crossing with the smallest ratio of load length to crossing length, which is the
// farthest one. For a load of length 100 with crossings at 200 and 400 the ratios are 0.5 and
// 0.25, and the second wins. At constant axial force all crossings share the same fx, so the
// longest one also has the largest moment.
bool ResultVolume::findBoundaryFace(PellixLoad load, TriFace& face, std::array<double, 3>& weights,
                                    bool constantAxial) const
{
    const double length = Length(load);
    double best = kInfinity;
    bool found = false;
    const auto visit = [&](const TriFace& candidate)
    {
        const auto [crossed, w] = isInBoundaryFace(load, candidate, constantAxial, false);
        if (!crossed)
            return;
        found = true;
        // The farthest crossing wins: a star-shaped volume seen from a point off its centre can
        // be crossed more than once along one ray.
        const double ratio = length / Length(getInterpolatedResult(candidate, w).load);
        // Equality lets a later face replace an earlier one at the same distance, for instance
        // where the ray meets a shared edge. It also accepts a crossing at the origin, whose
        // infinite ratio equals the starting value of `best`.
        if (ratio <= best)
        {
            best = ratio;
            face = candidate;
            weights = w;
        }
    };
    // Rays from the origin go through the index by direction; its candidates come in stored
    // order, so that ties go to the later face as in a scan of all faces.
    if (!constantAxial && faceIndexCurrent())
    {
        thread_local std::vector<std::uint32_t> candidates;
        m_faceIndex.Candidates(load.Vector(), candidates);
        for (const std::uint32_t i : candidates)
            visit(m_boundaryFaces[i]);
    }
    else
    {
        for (const TriFace& candidate : m_boundaryFaces)
            visit(candidate);
    }
    // A ray from the origin that meets no boundary face passes a fold of the boundary that lies
    // behind the origin; the triangulation seen from the origin closes every direction.
    if (!found && !constantAxial)
    {
        for (const TriFace& candidate : m_originFaces)
            visit(candidate);
    }
    return found;
}

void ResultVolume::ExtractBoundaryIntersection(const TriFace& face,
                                               std::pair<bool, std::array<double, 3>>& crossing,
                                               std::vector<BoundaryResult>& results) const
{
    for (const BoundaryResult& existing : results)
    {
        if (existing.m_face.isDuplicate(face))
            return;
    }
    results.push_back({face, crossing.second});
}

// The farthest crossing found by findBoundaryFace, interpolated from the corners of its face.
// Callers that must not throw use IsInBoundary, FindBoundaryCrossing or BoundaryCrossing, which
// run the same search.
IntegrationResult ResultVolume::GetBoundaryCondition(PellixLoad load, bool constantAxial) const
{
    if (Length(load) < kZeroLoad)
        throw std::range_error("A zero load vector has no boundary condition");
    TriFace face;
    std::array<double, 3> weights{};
    if (!findBoundaryFace(load, face, weights, constantAxial))
        throw std::runtime_error("Could not find a boundary face for the given load.");
    return getInterpolatedResult(face, weights);
}

// True says that the ray through the load meets the boundary, not that the load lies inside it: a
// load at twice the failure load gives true as well. GetUtilisation tells how far along the ray
// the load is.
bool ResultVolume::IsInBoundary(PellixLoad load, bool constantAxial) const
{
    if (Length(load) < kZeroLoad)
        return false;
    TriFace face;
    std::array<double, 3> weights{};
    return findBoundaryFace(load, face, weights, constantAxial);
}

bool ResultVolume::FindBoundaryCrossing(const PellixLoad& load, BoundaryResult& crossing,
                                        IntegrationResult& point) const
{
    if (Length(load) < kZeroLoad)
        return false;
    TriFace face;
    std::array<double, 3> weights{};
    if (!findBoundaryFace(load, face, weights, false))
        return false;
    // Written only after the search has succeeded, through locals, so that the caller's values
    // survive a false return.
    crossing = {face, weights};
    point = getInterpolatedResult(face, weights);
    return true;
}

// `utilisation` is written on every path, `failure` only when the result is true. A load of length
// 300 with its failure point at length 400 gives 0.75.
bool ResultVolume::BoundaryCrossing(PellixLoad load, IntegrationResult& failure,
                                    double& utilisation) const
{
    const double length = Length(load);
    if (length < kZeroLoad)
    {
        utilisation = 0.0;
        return false;
    }
    TriFace face;
    std::array<double, 3> weights{};
    if (!findBoundaryFace(load, face, weights, false))
    {
        utilisation = kInfinity;
        return false;
    }
    failure = getInterpolatedResult(face, weights);
    utilisation = length / Length(failure.load);
    return true;
}

double ResultVolume::GetUtilisation(PellixLoad load) const
{
    const double length = Length(load);
    // Must come before the call below: std::range_error derives from std::runtime_error, so the
    // handler would turn the exception for a zero load into an infinite utilisation.
    if (length < kZeroLoad)
        return 0.0;
    try
    {
        return length / Length(GetBoundaryCondition(load, false).load);
    }
    catch (const std::runtime_error&)
    {
        // No boundary face on the ray: the load can never be reached.
        return kInfinity;
    }
}

// ---- moments at constant axial force ----

std::vector<std::pair<double, double>>
ResultVolume::CalculateMomentRanges(const PellixLoad& load) const
{
    // Collects the signed crossings of the line with the boundary, merges those that coincide and
    // pairs the rest into intervals.
    if (IsZeroMoment(load))
        return {};
    // The same axial force with the moment turned round. Its ray covers the half of the line that
    // the load's own ray leaves out, and its crossings are stored as negative values.
    const PellixLoad opposite(Vec3<double>(load.fx, -load.myy, -load.mzz));
    std::vector<double> crossings;
    for (const TriFace& face : m_boundaryFaces)
    {
        auto crossing = isInBoundaryFace(load, face, true, false);
        if (crossing.first)
        {
            const PellixLoad at = getInterpolatedResult(face, crossing.second).load;
            crossings.push_back(std::hypot(at.myy, at.mzz));
            continue;
        }
        crossing = isInBoundaryFace(opposite, face, true, false);
        if (crossing.first)
        {
            const PellixLoad at = getInterpolatedResult(face, crossing.second).load;
            crossings.push_back(-std::hypot(at.myy, at.mzz));
        }
    }
    // Sorting puts equal crossings next to each other for the merge below and orders the rest
    // along the line for pairing.
    std::sort(crossings.begin(), crossings.end());
    std::vector<double> distinct;
    for (double value : crossings)
    {
        // A line through a shared edge or corner meets several faces at one point, which would
        // upset the even count. Values within 0.001 of the last one kept are merged: -120, 79.9999
        // and 80.0002 become -120 and 79.9999. The equality test also covers equal infinities,
        // whose difference is NaN.
        if (!distinct.empty() &&
            (value == distinct.back() || std::abs(value - distinct.back()) < 0.001))
            continue;
        distinct.push_back(value);
    }
    // One crossing means that the line only touches the volume, so no interval lies inside; it is
    // let through before the check for an odd count.
    if (distinct.size() == 1)
        return {};
    if (distinct.size() % 2 != 0)
        throw std::runtime_error(
            "the moment vector should always cross the closed boundary volume an even number of "
            "times");
    std::vector<std::pair<double, double>> ranges;
    // In sorted order the line enters the volume at one crossing and leaves it at the next. From
    // -120, -50, 30 and 80 come the intervals (-120, -50) and (30, 80); the gap between them lies
    // outside.
    for (std::size_t i = 0; i + 1 < distinct.size(); i += 2)
    {
        if (std::abs(distinct[i + 1] - distinct[i]) >= 1e-10)
            ranges.emplace_back(distinct[i], distinct[i + 1]);
    }
    return ranges;
}

double ResultVolume::CalculateMomentRatio(const PellixLoad& load) const
{
    if (IsZeroMoment(load))
        return kInfinity;
    try
    {
        const double angle = Kavro::FormatAngle(std::atan2(-load.mzz, load.myy));
        const auto [low, high] = GetPeakAxialResponse(angle);
        // Both bounds are strict, so an axial force exactly at a peak gives infinity. Written as a
        // negation so that a NaN on either side ends here too.
        if (!(low.fx < load.fx && load.fx < high.fx))
            return kInfinity;
        const auto ranges = CalculateMomentRanges(load);
        if (ranges.size() != 1)
            return kInfinity;
        // A moment of 40 in the range (-120, 80) gives 0.5. If the whole range lies opposite the
        // load's moment, as in (-120, -50), the upper end is negative and the ratio of -0.8
        // becomes infinity.
        const double ratio = std::hypot(load.myy, load.mzz) / ranges.front().second;
        return ratio < 0.0 ? kInfinity : ratio;
    }
    catch (const std::exception&)
    {
        // A ratio that cannot be worked out is one that cannot be reached.
        return kInfinity;
    }
}

// Scans the points of every curve in the cut and returns whole loads, so the moments at the two
// peaks come back with the axial forces. A point at exactly fx = 0 belongs to the low side.
std::pair<PellixLoad, PellixLoad> ResultVolume::GetPeakAxialResponse(double angle) const
{
    const auto [point, normal] = AxialMomentInteractionPlane(angle);
    PellixLoad low;
    PellixLoad high;
    bool haveLow = false;
    bool haveHigh = false;
    for (const LoadCurve& curve : IntersectionCurves(point, normal))
    {
        for (const PellixLoad& p : curve.points)
        {
            if (p.fx <= 0.0)
            {
                // The flag lets the first point on this side in whatever its value; without it a
                // point would have to beat the default load, which is no point of the cut.
                if (!haveLow || p.fx < low.fx)
                {
                    low = p;
                    haveLow = true;
                }
            }
            else if (!haveHigh || p.fx > high.fx)
            {
                high = p;
                haveHigh = true;
            }
        }
    }
    return {low, high};
}

std::pair<PellixLoad, PellixLoad> ResultVolume::AxialMomentInteractionPlane(double angle)
{
    // The normal is (0, -sin, cos) of the angle, a unit vector at right angles to both the fx axis
    // and the direction (cos, sin) in the moment plane. At angle 0 the plane is mzz = 0, at a
    // quarter turn it is myy = 0.
    return {PellixLoad(Vec3<double>(0.0, 0.0, 0.0)),
            PellixLoad(Vec3<double>(0.0, std::sin(-angle), std::cos(-angle)))};
}

std::pair<PellixLoad, PellixLoad> ResultVolume::MomentMomentInteractionPlane(double axial)
{
    return {PellixLoad(Vec3<double>(axial, 0.0, 0.0)), PellixLoad(Vec3<double>(1.0, 0.0, 0.0))};
}

std::vector<LoadCurve> ResultVolume::IntersectionCurves(const PellixLoad& point,
                                                        const PellixLoad& normal) const
{
    if (m_boundaryFaces.empty())
        return {};
    std::vector<std::array<double, 3>> vertices;
    // Every point is passed, not just those on the boundary, because the faces refer to points by
    // their position in `m_results`.
    vertices.reserve(m_results.size());
    for (const IntegrationResult& r : m_results)
        vertices.push_back({r.load.fx, r.load.myy, r.load.mzz});
    std::vector<std::array<int, 3>> triangles;
    triangles.reserve(m_boundaryFaces.size());
    for (const TriFace& face : m_boundaryFaces)
        triangles.push_back(face.m_vertices);
    return PlaneSection(vertices, triangles, point, normal);
}

// ---- JSON, counts and accessors ----

rapidjson::Value ResultVolume::Json(rapidjson::MemoryPoolAllocator<>& allocator) const
{
    // The arrays and members live in the caller's allocator, so it has to outlive the returned
    // value. AddMember and PushBack move their argument and leave it null, which is why each value
    // is filled before it is attached.
    rapidjson::Value json(rapidjson::kObjectType);
    rapidjson::Value factors(rapidjson::kObjectType);
    factors.AddMember("x", m_normalisationFactors.x, allocator);
    factors.AddMember("y", m_normalisationFactors.y, allocator);
    factors.AddMember("z", m_normalisationFactors.z, allocator);
    json.AddMember("normalisationFactors", factors, allocator);

    rapidjson::Value vertices(rapidjson::kArrayType);
    // Reserved up front because a pool allocator does not give back the blocks that a growing
    // array leaves behind.
    vertices.Reserve(static_cast<rapidjson::SizeType>(m_results.size()), allocator);
    // Points inside the volume are written too; dropping them would shift the positions that the
    // face indices refer to.
    for (const IntegrationResult& r : m_results)
    {
        rapidjson::Value vertex(rapidjson::kArrayType);
        vertex.PushBack(r.load.fx, allocator);
        vertex.PushBack(r.load.myy, allocator);
        vertex.PushBack(r.load.mzz, allocator);
        vertices.PushBack(vertex, allocator);
    }
    json.AddMember("vertices", vertices, allocator);

    rapidjson::Value faces(rapidjson::kArrayType);
    faces.Reserve(static_cast<rapidjson::SizeType>(m_boundaryFaces.size()), allocator);
    for (const TriFace& face : m_boundaryFaces)
    {
        rapidjson::Value triangle(rapidjson::kArrayType);
        for (int index : face.m_vertices)
            triangle.PushBack(index, allocator);
        faces.PushBack(triangle, allocator);
    }
    json.AddMember("faces", faces, allocator);
    return json;
}

bool ResultVolume::withinOutputRange(PellixLoad& load) const
{
    // The bounds are inclusive: with the starting range of -1 to 1, a component of exactly 1 is
    // within.
    const Vec3<double> v = load.Vector();
    for (int k = 0; k < 3; ++k)
    {
        if (v[k] < m_outputMin[k] || v[k] > m_outputMax[k])
            return false;
    }
    return true;
}

std::uint64_t ResultVolume::TetraCount() const
{
    return m_tetrahedra.size();
}

std::uint64_t ResultVolume::PointCount() const
{
    return m_results.size();
}

const PellixLoad& ResultVolume::PointLoad(std::uint64_t i) const
{
    // The reference points into `m_results`, so it holds only until the volume is next changed.
    return m_results[i].load;
}

std::uint64_t ResultVolume::FaceCount() const
{
    return m_boundaryFaces.size();
}

unsigned int ResultVolume::FaceVertex(std::uint64_t i, std::uint64_t j) const
{
    return static_cast<unsigned int>(m_boundaryFaces[i].m_vertices[j]);
}

// ---- tetrahedra around a load ----

ConcurrentVector<TetraFace> ResultVolume::AllAdjacentTetrahedron(PellixLoad load,
                                                                 bool /*unused*/) const
{
    ConcurrentVector<TetraFace> adjacent;
    TetraFace containing;
    std::array<double, 4> weights{};
    if (!findFace(load, containing, weights))
        return adjacent;
    // The containing tetrahedron goes in first and turns up again in the scan below, as it shares
    // all four vertices with itself. Callers that count or sum over the list have to allow for
    // this.
    adjacent.push_back(containing);
    const auto sharesEdge = [&](const TetraFace& t)
    {
        // Counts common vertex indices. Against a containing tetrahedron (2, 5, 7, 9), the
        // tetrahedron (5, 9, 11, 12) shares two and is kept, while (9, 11, 12, 13) shares one and
        // is not.
        int shared = 0;
        for (int a : t.m_vertices)
            shared += static_cast<int>(
                std::count(containing.m_vertices.begin(), containing.m_vertices.end(), a));
        return shared >= 2;
    };
    thread_local std::vector<std::uint32_t> sharing;
    if (tetraIndexCurrent())
    {
        // A tetrahedron with a vertex of the containing one has that vertex's load in its box.
        std::array<Vec3<double>, 4> corners;
        for (int k = 0; k < 4; ++k)
            corners[k] = m_results[containing.m_vertices[k]].load.Vector();
        thread_local std::vector<std::uint32_t> buffer;
        m_tetraIndex.CandidatesAround(corners, buffer);
        std::vector<std::uint32_t> owned;
        // Copied for the same reason as in GetInterpolatedResults: Select may wait for the pool,
        // and another search on this thread could then refill the buffer.
        if (buffer.size() >= kParallelGrain)
            owned = buffer;
        const std::vector<std::uint32_t>& candidates = owned.empty() ? buffer : owned;
        Select(
            candidates.size(),
            [&](std::size_t k) { return sharesEdge(m_tetrahedra[candidates[k]]); }, sharing);
        // From positions in the candidate list to tetrahedron indices, so that the loop below
        // serves both branches.
        for (std::uint32_t& i : sharing)
            i = candidates[i];
    }
    else
    {
        Select(
            m_tetrahedra.size(), [&](std::size_t i) { return sharesEdge(m_tetrahedra[i]); },
            sharing);
    }
    for (const std::uint32_t i : sharing)
        adjacent.push_back(m_tetrahedra[i]);
    return adjacent;
}

std::vector<ResultVolume> ResultVolume::AllAdjacentTetrahedronVolume(PellixLoad load,
                                                                     bool flag) const
{
    std::vector<ResultVolume> volumes;
    const auto adjacent = AllAdjacentTetrahedron(load, flag);
    for (const TetraFace& tetrahedron : adjacent)
    {
        ResultVolume volume(m_deformationLimits, *m_uniaxialResults);
        // Added without a compression cap. The points are renumbered 0 to 3 in the order of
        // `m_vertices`, so indices in the small volume do not match those of this one.
        for (int index : tetrahedron.m_vertices)
            volume.AddResult(m_results[index], {false, 1.0});
        // A vertex inserted beyond the deformation limits is refused here; a tetrahedron
        // (0, 1, 2, 3) over fewer than four points would name points that do not exist.
        if (volume.Results().size() != 4)
            continue;
        // Only the tetrahedron is added and no boundary is generated, so these volumes serve
        // interpolation; a ray finds no boundary face in them.
        volume.AddFace(TetraFace(0, 1, 2, 3));
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

} // namespace Kavro::Data::Pellix9
