// Read-only queries of a built result volume: point location and interpolation, utilisation and
// boundary crossings along rays, moment ranges and ratios, interaction-diagram cuts and JSON.

#include "results/ResultVolume.h"

#include "VmGeom/Geometry3D.h"
#include "VmNumeric/Numeric.h"
#include "results/PlaneSection.h"
#include "results/ResultSurface.h"
#include "results/detail/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Kavro::Data::Pellix9
{

namespace
{

constexpr double kZeroLoad = 1e-10;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Length(const PellixLoad& load)
{
    return load.Vector().norm();
}

bool IsZeroMoment(const PellixLoad& load)
{
    return std::abs(load.myy) < kZeroLoad && std::abs(load.mzz) < kZeroLoad;
}

} // namespace

// ---- point location and interpolation over tetrahedra ----

std::pair<bool, std::array<double, 4>> ResultVolume::isInFace(PellixLoad load, TetraFace face) const
{
    std::array<double, 4> weights{};
    const auto& v = face.m_vertices;
    const bool inside = Kavro::isInTetrahedron(
        m_results[v[0]].load.Vector(), m_results[v[1]].load.Vector(), m_results[v[2]].load.Vector(),
        m_results[v[3]].load.Vector(), load.Vector(), weights);
    return {inside, weights};
}

bool ResultVolume::findFace(PellixLoad load, TetraFace& face, std::array<double, 4>& weights) const
{
    for (const TetraFace& tetrahedron : m_tetrahedra)
    {
        const auto [inside, w] = isInFace(load, tetrahedron);
        if (inside)
        {
            face = tetrahedron;
            weights = w;
            return true;
        }
    }
    return false;
}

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
        result.deformation = Deformation(kNaN, kNaN, kNaN);
        result.deformationUtilisation = kInfinity;
    }
    return result;
}

ConcurrentVector<IntegrationResult>
ResultVolume::GetInterpolatedResults(const PellixLoad& load) const
{
    // The containment tests run in parallel; the few hits are interpolated afterwards, in the
    // stored order of the tetrahedra, on the calling thread.
    const std::vector<std::size_t> hits = detail::ParallelSelect(
        m_tetrahedra.size(), [&](std::size_t i) { return isInFace(load, m_tetrahedra[i]).first; });
    ConcurrentVector<IntegrationResult> results;
    for (const std::size_t i : hits)
    {
        const std::array<double, 4> weights = isInFace(load, m_tetrahedra[i]).second;
        const IntegrationResult interpolated = getInterpolatedResult(m_tetrahedra[i], weights);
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

IntegrationResult ResultVolume::getInterpolatedResult(const TriFace& face,
                                                      const std::array<double, 3>& weights) const
{
    IntegrationResult result;
    result.reductionFactor = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const IntegrationResult& vertex = m_results[face.m_vertices[k]];
        result.deformation += vertex.deformation * weights[k];
        result.load += vertex.load * weights[k];
        result.deformationUtilisation += vertex.deformationUtilisation * weights[k];
        result.reductionFactor += vertex.reductionFactor * weights[k];
    }
    result.utilisation = kNaN;
    return result;
}

IntegrationResult ResultVolume::getInterpolatedResult(const BoundaryResult& boundary) const
{
    return getInterpolatedResult(boundary.m_face, boundary.m_weights);
}

bool ResultVolume::findBoundaryFace(PellixLoad load, TriFace& face, std::array<double, 3>& weights,
                                    bool constantAxial) const
{
    const double length = Length(load);
    double best = kInfinity;
    bool found = false;
    for (const TriFace& candidate : m_boundaryFaces)
    {
        const auto [crossed, w] = isInBoundaryFace(load, candidate, constantAxial, false);
        if (!crossed)
            continue;
        found = true;
        // The farthest crossing wins: a star-shaped volume seen from a point off its centre can
        // be crossed more than once along one ray.
        const double ratio = length / Length(getInterpolatedResult(candidate, w).load);
        if (ratio <= best)
        {
            best = ratio;
            face = candidate;
            weights = w;
        }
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

bool ResultVolume::IsInBoundary(PellixLoad load, bool constantAxial) const
{
    if (Length(load) < kZeroLoad)
        return false;
    TriFace face;
    std::array<double, 3> weights{};
    return findBoundaryFace(load, face, weights, constantAxial);
}

double ResultVolume::GetUtilisation(PellixLoad load) const
{
    const double length = Length(load);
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
    if (IsZeroMoment(load))
        return {};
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
    std::sort(crossings.begin(), crossings.end());
    std::vector<double> distinct;
    for (double value : crossings)
    {
        if (!distinct.empty() &&
            (value == distinct.back() || std::abs(value - distinct.back()) < 0.001))
            continue;
        distinct.push_back(value);
    }
    if (distinct.size() == 1)
        return {};
    if (distinct.size() % 2 != 0)
        throw std::runtime_error(
            "the moment vector should always cross the closed boundary volume an even number of "
            "times");
    std::vector<std::pair<double, double>> ranges;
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
        if (!(low.fx < load.fx && load.fx < high.fx))
            return kInfinity;
        const auto ranges = CalculateMomentRanges(load);
        if (ranges.size() != 1)
            return kInfinity;
        const double ratio = std::hypot(load.myy, load.mzz) / ranges.front().second;
        return ratio < 0.0 ? kInfinity : ratio;
    }
    catch (const std::exception&)
    {
        // A ratio that cannot be worked out is one that cannot be reached.
        return kInfinity;
    }
}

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
    rapidjson::Value json(rapidjson::kObjectType);
    rapidjson::Value factors(rapidjson::kObjectType);
    factors.AddMember("x", m_normalisationFactors.x, allocator);
    factors.AddMember("y", m_normalisationFactors.y, allocator);
    factors.AddMember("z", m_normalisationFactors.z, allocator);
    json.AddMember("normalisationFactors", factors, allocator);

    rapidjson::Value vertices(rapidjson::kArrayType);
    vertices.Reserve(static_cast<rapidjson::SizeType>(m_results.size()), allocator);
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
    adjacent.push_back(containing);
    const std::vector<std::size_t> sharing = detail::ParallelSelect(
        m_tetrahedra.size(),
        [&](std::size_t i)
        {
            int shared = 0;
            for (int a : m_tetrahedra[i].m_vertices)
                shared += static_cast<int>(
                    std::count(containing.m_vertices.begin(), containing.m_vertices.end(), a));
            return shared >= 2;
        });
    for (const std::size_t i : sharing)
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
        ResultVolume volume(m_deformationLimits, m_uniaxialResults);
        for (int index : tetrahedron.m_vertices)
            volume.AddResult(m_results[index], {false, 1.0});
        // A vertex inserted beyond the deformation limits is refused here; a tetrahedron
        // (0, 1, 2, 3) over fewer than four points would name points that do not exist.
        if (volume.Results().size() != 4)
            continue;
        volume.AddFace(TetraFace(0, 1, 2, 3));
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

} // namespace Kavro::Data::Pellix9
