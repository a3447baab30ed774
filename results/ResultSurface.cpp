/*
 * Turns sampled integration results into a triangle mesh in load space (fx, myy, mzz) and answers
 * loads by crossing its faces with a ray or a plane. The points' two-dimensional keys are
 * triangulated, and the vertex indices that come back address `m_points`, so the order of the
 * points ties keys, faces and loads together. The queries build the faces when they find none and
 * keep them for later calls. The boundary condition, the constant-axial hits, the moment ratios
 * and the boundary moments all filter or reduce the interpolated hits of
 * `GetBoundaryIntersections`. Plane cuts go through `PlaneSection`, which works on plain vertex
 * and triangle arrays.
 */
#include "results/ResultSurface.h"

#include "VmGeom/Geometry3D.h"
#include "VmNumeric/Numeric.h"
#include "results/DelaunayTriangulator.h"
#include "results/detail/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <tuple>

namespace Kavro::Data::Pellix9
{

namespace
{

using detail::kInfinity;
using detail::kZeroLoad;

/// w0 r0 + w1 r1 + w2 r2, member by member; the load utilisation is not known there.
IntegrationResult Interpolate(const IntegrationResult& r0, const IntegrationResult& r1,
                              const IntegrationResult& r2, const Vec3<double>& w)
{
    IntegrationResult result;
    // With weights that sum to one, the load lies in the flat face: weights 0.5, 0.25, 0.25 on fx
    // 100, 200, 400 give 200. The plane is a linear estimate in the same way, so integrating it
    // need not give back exactly that load.
    result.deformation =
        Deformation(r0.deformation.Vector() * w.x + r1.deformation.Vector() * w.y +
                    r2.deformation.Vector() * w.z);
    result.load = PellixLoad(r0.load.Vector() * w.x + r1.load.Vector() * w.y +
                             r2.load.Vector() * w.z);
    result.deformationUtilisation = r0.deformationUtilisation * w.x +
                                    r1.deformationUtilisation * w.y +
                                    r2.deformationUtilisation * w.z;
    result.reductionFactor =
        r0.reductionFactor * w.x + r1.reductionFactor * w.y + r2.reductionFactor * w.z;
    result.utilisation = std::numeric_limits<double>::quiet_NaN();
    return result;
}

/// Whether two signs (or ratios near 1) agree within a small relative tolerance.
bool ApproxEqual(double a, double c)
{
    // The tolerance is a ten-thousandth of the mean magnitude, but at least 1e-6: two ratios near
    // 0.75 match within 7.5e-5. The equality test comes first because equal infinities differ by
    // NaN. A NaN argument matches nothing.
    return a == c || std::abs(a - c) < std::max(1e-6, (std::abs(a) + std::abs(c)) * 0.01 / 200.0);
}

// The length of the moment vector, without a sign; `CalculateBoundaryMoments` adds the sign from
// the ray's direction.
double MomentMagnitude(const PellixLoad& load)
{
    return std::hypot(load.myy, load.mzz);
}

} // namespace

KavroString<wchar_t> ResultSurface::TypeName(Type type)
{
    switch (type)
    {
    case NO_TENSION:
        return KavroString<wchar_t>(L"NO_TENSION");
    case NO_COMPRESSION:
        return KavroString<wchar_t>(L"NO_COMPRESSION");
    case BALANCED_YIELD:
        return KavroString<wchar_t>(L"BALANCED_YIELD");
    case CRACKING:
        return KavroString<wchar_t>(L"CRACKING");
    }
    throw std::runtime_error("bad result surface type");
}

// Triangulates the keys rather than the loads. The keys are passed in the order of `m_points`, so
// a triangle's indices can be used on `m_points` directly; reordering the points without
// rebuilding would attach faces to the wrong results.
void ResultSurface::CreateFaces() const
{
    if (m_points.size() <= 3)
    {
        m_triangulation.Clear();
        return;
    }
    std::vector<Vec2<double>> keys;
    keys.reserve(m_points.size());
    for (const auto& [key, result] : m_points)
        keys.push_back(key);
    m_triangulation.Update(keys);
    std::vector<std::array<std::uint32_t, 3>> triangles;
    // A triangulation of n points has fewer than 2n triangles, so the list does not have to grow.
    triangles.reserve(2 * m_points.size());
    m_triangulation.Triangles(triangles);
    std::vector<Face> faces(triangles.size());
    for (std::size_t j = 0; j < faces.size(); ++j)
        faces[j].vertices = triangles[j];
    m_faces = std::move(faces);
}

// Scores each face by size and shape, relative to the whole surface: total area / (aspect ratio ×
// face area). The ratio is 1 for an equilateral triangle and grows as the triangle gets thinner.
// An equilateral face with a tenth of the total area scores 10; a face of the same area with ratio
// 5 scores 2. Large or thin faces thus score lowest, and degenerate ones score infinity.
void ResultSurface::EvaluateFaces() const
{
    // Each axis is divided by the surface's extent on it, since forces and moments have different
    // units and one of them would otherwise dominate lengths and areas.
    const Vec3<double> range(std::abs(m_max_load.fx - m_min_load.fx),
                             std::abs(m_max_load.myy - m_min_load.myy),
                             std::abs(m_max_load.mzz - m_min_load.mzz));
    const auto scaled = [&range](const PellixLoad& load) {
        Vec3<double> p = load.Vector();
        for (int k = 0; k < 3; ++k)
        {
            // An axis on which the surface has practically no extent stays unscaled, which avoids
            // a division by zero.
            if (!(range[k] < 1e-10))
                p[k] /= range[k];
        }
        return p;
    };

    double total = 0.0;
    for (auto& face : m_faces)
    {
        const Vec3<double> p0 = scaled(PointLoad(face.vertices[0]));
        const Vec3<double> p1 = scaled(PointLoad(face.vertices[1]));
        const Vec3<double> p2 = scaled(PointLoad(face.vertices[2]));
        const double area = Kavro::TriangleArea(p0, p1, p2);
        const double a = (p1 - p0).norm();
        const double b = (p2 - p1).norm();
        const double c = (p0 - p2).norm();
        const double s = (a + b + c) * 0.5;
        // a·b·c over this product is the circumradius over twice the inradius. For sides of 1, s
        // is 1.5, the product is 8 × 0.5³ = 1 and the ratio is 1.
        const double denominator = 8.0 * (s - a) * (s - b) * (s - c);
        // A flat triangle has no shape factor (a division by zero); it has no area to refine
        // either, and a score that is not a number would break the refinement order.
        const double value = 1.0 / (a * b * c / denominator * area);
        face.value = (denominator > 0.0 && value > 0.0 && std::isfinite(value)) ? value
                                                                                 : kInfinity;
        // One area that is not finite would spoil the total, and with it the score of every other
        // face.
        if (std::isfinite(area))
            total += area;
    }
    for (auto& face : m_faces)
    {
        // Infinity is left alone because, where all the faces are flat, the total is 0 and the
        // product would be NaN.
        if (face.value != kInfinity)
            face.value *= total;
    }
}

// Tests the faces in their stored order, not by distance. Without `allHits` the result is
// therefore the first face found to be crossed, which need not be the nearest one. A load below
// `kZeroLoad` gives no direction and throws.
std::vector<IntegrationResult> ResultSurface::GetBoundaryIntersections(PellixLoad load,
                                                                       bool constantAxial,
                                                                       bool allHits,
                                                                       bool reverse) const
{
    if (load.Vector().norm() < kZeroLoad)
        throw std::range_error("A zero load vector has no boundary condition");
    if (m_faces.empty())
    {
        CreateFaces();
        EvaluateFaces();
    }
    Vec3<double> direction = load.Vector();
    if (reverse)
        direction = -direction;
    // The ray then runs within the plane of constant axial force, along the moments alone.
    if (constantAxial)
        direction.x = 0.0;
    const std::array<Vec3<double>, 2> ray{Vec3<double>(0.0, 0.0, 0.0), direction};

    std::vector<IntegrationResult> hits;
    for (const auto& face : m_faces)
    {
        const IntegrationResult& r0 = m_points[face.vertices[0]].second;
        const IntegrationResult& r1 = m_points[face.vertices[1]].second;
        const IntegrationResult& r2 = m_points[face.vertices[2]].second;
        std::array<Vec3<double>, 3> triangle{r0.load.Vector(), r1.load.Vector(),
                                             r2.load.Vector()};
        if (constantAxial)
        {
            // Moves the plane of the load's axial force through the origin.
            for (auto& vertex : triangle)
                vertex.x -= load.fx;
        }
        Vec3<double> crossing;
        Vec3<double> weights;
        if (Kavro::intersect3D_RayTriangle(ray, triangle, crossing, weights, true))
        {
            // The weights are applied to the unshifted results, so a hit carries its true axial
            // force. For a load with fx = -500, vertices at -400 and -600 are tested at 100 and
            // -100, and the interpolated hit is back at -500.
            hits.push_back(Interpolate(r0, r1, r2, weights));
            if (!allHits)
                break;
        }
    }
    return hits;
}

// Takes the first hit whose curvature points to the same side as the load's, by a strictly
// positive dot product. Without `allHits` there is just one candidate, so a mismatch there ends
// the search. Where nothing qualifies, the result is a default-constructed `IntegrationResult`,
// not an exception.
IntegrationResult ResultSurface::GetBoundaryCondition(PellixLoad load, bool constantAxial,
                                                      bool allHits) const
{
    const auto hits = GetBoundaryIntersections(load, constantAxial, allHits, false);
    const Vec2<double> loadCurvature = load.cSecForce().Curv();
    for (const auto& hit : hits)
    {
        const Vec2<double> hitCurvature = hit.deformation.cSecPlane().Curv();
        if (hitCurvature.x * loadCurvature.x + hitCurvature.y * loadCurvature.y > 0.0)
            return hit;
    }
    return IntegrationResult();
}

// Gathers the hits along the load's moment direction and its opposite at the load's axial force,
// then keeps those whose moment components agree in sign with the load's. For myy = 200, mzz = 0,
// a hit at (350, 0) stays and one at (-350, 0) is dropped.
std::vector<IntegrationResult>
ResultSurface::GetBoundaryConditionForConstAxial(const PellixLoad& load) const
{
    auto hits = GetBoundaryIntersections(load, true, true, false);
    const auto reversed = GetBoundaryIntersections(load, true, true, true);
    hits.insert(hits.end(), reversed.begin(), reversed.end());

    // A zero load component has no sign (0 / 0): it matches only a negligible hit component.
    const auto sameSign = [](double loadComponent, double hitComponent) {
        return std::abs(hitComponent) < 1e-10 ||
               ApproxEqual(loadComponent / std::abs(loadComponent),
                           hitComponent / std::abs(hitComponent));
    };
    std::vector<IntegrationResult> kept;
    for (const auto& hit : hits)
    {
        if (sameSign(load.myy, hit.load.myy) && sameSign(load.mzz, hit.load.mzz))
            kept.push_back(hit);
    }
    return kept;
}

// Compares the load's moment with the smallest and largest boundary moments at its axial force.
// With a moment of 300 and hits at 200 and 400 the pair is (1.5, 0.75): the load lies between the
// two crossings when the first is at least 1 and the second at most 1. Infinity as the first value
// means there is no separate lower crossing; no hits at all give (0, infinity).
std::pair<double, double> ResultSurface::CalculateMomentRatios(const PellixLoad& load) const
{
    const auto hits = GetBoundaryConditionForConstAxial(load);
    if (hits.empty())
        return {0.0, kInfinity};
    const double moment = MomentMagnitude(load);
    if (hits.size() == 1)
        return {kInfinity, moment / MomentMagnitude(hits.front().load)};
    double largest = MomentMagnitude(hits.front().load);
    double smallest = largest;
    for (std::size_t i = 1; i < hits.size(); ++i)
    {
        const double m = MomentMagnitude(hits[i].load);
        if (m >= largest)
            largest = m;
        if (m < smallest)
            smallest = m;
    }
    double first = moment / smallest;
    const double second = moment / largest;
    // Two hits at practically the same moment, as from adjacent faces sharing an edge, count as
    // one crossing, so no lower bound is reported.
    if (ApproxEqual(first, second))
        first = kInfinity;
    return {first, second};
}

// Returns the boundary moments at the load's axial force in ascending order, negative for those on
// the reversed ray.
std::vector<double> ResultSurface::CalculateBoundaryMoments(const PellixLoad& load) const
{
    std::vector<double> moments;
    for (const bool reverse : {false, true})
    {
        for (const auto& hit : GetBoundaryIntersections(load, true, true, reverse))
            moments.push_back(reverse ? -MomentMagnitude(hit.load) : MomentMagnitude(hit.load));
    }
    std::sort(moments.begin(), moments.end());
    std::vector<double> distinct;
    for (const double m : moments)
    {
        // Comparing with the last kept value is enough because the moments are sorted: -350, 200,
        // 200.0004 becomes -350, 200.
        if (distinct.empty() || !(m == distinct.back() || std::abs(m - distinct.back()) < 0.001))
            distinct.push_back(m);
    }
    return distinct;
}

std::vector<PellixLoad> ResultSurface::IntersectionPoints(const PellixLoad& load) const
{
    if (m_faces.empty())
    {
        CreateFaces();
        EvaluateFaces();
    }
    const auto less = [](const PellixLoad& a, const PellixLoad& b) {
        return std::tie(a.fx, a.myy, a.mzz) < std::tie(b.fx, b.myy, b.mzz);
    };
    // The set merges crossings with identical components only, so nearly equal ones remain
    // separate. It also fixes the order of the result: by fx, then myy, then mzz.
    std::set<PellixLoad, decltype(less)> points(less);
    const std::array<Vec3<double>, 2> ray{Vec3<double>(0.0, 0.0, 0.0), load.Vector()};
    for (const auto& face : m_faces)
    {
        const std::array<Vec3<double>, 3> triangle{PointLoad(face.vertices[0]).Vector(),
                                                   PointLoad(face.vertices[1]).Vector(),
                                                   PointLoad(face.vertices[2]).Vector()};
        Vec3<double> crossing;
        if (Kavro::intersect3D_RayTriangle(ray, triangle, crossing, false))
            points.insert(PellixLoad(crossing));
    }
    return {points.begin(), points.end()};
}

// The cut needs just the vertex loads and the face indices, so the face scores play no part here.
std::vector<LoadCurve> ResultSurface::IntersectionCurves(const PellixLoad& point,
                                                         const PellixLoad& normal) const
{
    if (m_faces.empty())
        CreateFaces();
    std::vector<std::array<double, 3>> vertices;
    vertices.reserve(m_points.size());
    for (const auto& [key, result] : m_points)
        vertices.push_back({result.load.fx, result.load.myy, result.load.mzz});
    std::vector<std::array<int, 3>> triangles;
    triangles.reserve(m_faces.size());
    for (const auto& face : m_faces)
        triangles.push_back({static_cast<int>(face.vertices[0]), static_cast<int>(face.vertices[1]),
                             static_cast<int>(face.vertices[2])});
    return PlaneSection(vertices, triangles, point, normal);
}

// Writes the faces as they stand without building them: before they are built, "faces" is an empty
// array. The indices in "faces" count into "vertices", so both must keep the order of `m_points`.
rapidjson::Value ResultSurface::ToJson(rapidjson::MemoryPoolAllocator<>& allocator) const
{
    rapidjson::Value vertices(rapidjson::kArrayType);
    for (const auto& [key, result] : m_points)
    {
        rapidjson::Value vertex(rapidjson::kArrayType);
        vertex.PushBack(result.load.fx, allocator)
            .PushBack(result.load.myy, allocator)
            .PushBack(result.load.mzz, allocator);
        vertices.PushBack(vertex, allocator);
    }
    rapidjson::Value faces(rapidjson::kArrayType);
    for (const auto& face : m_faces)
    {
        rapidjson::Value triangle(rapidjson::kArrayType);
        for (const auto index : face.vertices)
            triangle.PushBack(static_cast<unsigned>(index), allocator);
        faces.PushBack(triangle, allocator);
    }
    rapidjson::Value json(rapidjson::kObjectType);
    json.AddMember("vertices", vertices, allocator);
    json.AddMember("faces", faces, allocator);
    return json;
}

std::vector<LoadCurve> PlaneSection(const std::vector<std::array<double, 3>>& vertices,
                                    const std::vector<std::array<int, 3>>& triangles,
                                    const PellixLoad& point, const PellixLoad& normal)
{
    std::vector<LoadCurve> curves;
    // The `Vec3` arguments select the overload that does the cutting; this one converts its points
    // back to loads and carries over whether each curve is closed.
    for (const auto& section : PlaneSection(vertices, triangles, point.Vector(), normal.Vector()))
    {
        LoadCurve curve;
        curve.closed = section.closed;
        curve.points.reserve(section.points.size());
        for (const auto& p : section.points)
            curve.points.push_back(PellixLoad(Vec3<double>(p[0], p[1], p[2])));
        curves.push_back(std::move(curve));
    }
    return curves;
}

} // namespace Kavro::Data::Pellix9
