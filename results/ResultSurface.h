#pragma once

#include "PxExport.h"
#include "VmUtil/KavroString.h"
#include "results/LoadCurve.h"
#include "results/PlaneSection.h"
#include "results/ResultGeometry.h"
#include "results/SurfaceTriangulation.h"

#include <rapidjson/document.h>

#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// A limit surface in load space (N, Myy, Mzz): integration results keyed by points of the
/// unit disc, triangulated by a Delaunay triangulation of the keys and refined where a
/// triangle is large or slender. A key (r cos θ, -r sin θ) is the strain plane the fraction r
/// of the way from the apex deformation (r = 0) to the limiting plane in direction θ (r = 1).
///
/// Queries that need faces build them when stale (see ResultGeometry on threads). Loads in
/// base units, tension-positive as `PellixLoad`.
class PXDATA_API ResultSurface final : public ResultGeometry<Vec2<double>, 2>
{
public:
    /// The limit states a surface stands for. Of a fixed type, so that any number converted to it
    /// is a value of it, which TypeName refuses when it names no limit state.
    enum Type : int
    {
        NO_TENSION = 0,
        NO_COMPRESSION = 1,
        BALANCED_YIELD = 2,
        CRACKING = 3
    };

    /// Empty, threshold 120.
    ResultSurface() { m_threshold = 120.0; }
    ResultSurface(const ResultSurface&) = default;
    ResultSurface(ResultSurface&&) noexcept = default;
    ResultSurface& operator=(const ResultSurface&) = default;
    ResultSurface& operator=(ResultSurface&&) noexcept = default;
    ~ResultSurface() = default;

    /// "NO_TENSION", "NO_COMPRESSION", "BALANCED_YIELD" or "CRACKING"; any other value throws
    /// std::runtime_error "bad result surface type".
    static KavroString<wchar_t> TypeName(Type type);

    /// The surface point along the load's direction (at the load's axial force when
    /// `constantAxial`: the direction of its moment) whose strain plane bends the way the
    /// load's moments push; considers every crossing when `allHits`, only the first otherwise.
    /// A default result when there is none. Throws std::range_error "A zero load vector has no
    /// boundary condition" for a load shorter than 1e-10.
    IntegrationResult GetBoundaryCondition(PellixLoad load, bool constantAxial,
                                           bool allHits) const;

    /// The surface points at the load's axial force, in the direction of its moment and in the
    /// opposite one, whose moment components have the signs of the load's. Throws as above.
    std::vector<IntegrationResult> GetBoundaryConditionForConstAxial(const PellixLoad& load) const;

    /// (moment of the load over the nearest boundary moment, over the farthest) at the load's
    /// axial force: (0, +inf) without crossings; (+inf, ratio) with one. Throws as above.
    std::pair<double, double> CalculateMomentRatios(const PellixLoad& load) const;

    /// Signed boundary moment magnitudes at the load's axial force, ascending, negative for
    /// crossings opposite to the load's moment; values within 0.001 merged. Throws as above.
    std::vector<double> CalculateBoundaryMoments(const PellixLoad& load) const;

    /// The distinct crossings of the half-line from the origin through the load with the
    /// surface, ordered by (fx, myy, mzz).
    std::vector<PellixLoad> IntersectionPoints(const PellixLoad& load) const;

    /// The curves in which the plane through `point` with normal `normal` cuts the surface.
    std::vector<LoadCurve> IntersectionCurves(const PellixLoad& point,
                                              const PellixLoad& normal) const;

    /// {"vertices": [[fx, myy, mzz], ...], "faces": [[i, j, k], ...]}; the faces as they stand
    /// (not built here).
    rapidjson::Value ToJson(rapidjson::MemoryPoolAllocator<>& allocator) const;

private:
    void CreateFaces() const override;
    /// Total area over the face's shape-weighted area in load space scaled by the load
    /// ranges; a degenerate (flat) triangle scores +infinity and is never refined.
    void EvaluateFaces() const override;

    std::vector<IntegrationResult> GetBoundaryIntersections(PellixLoad load, bool constantAxial,
                                                            bool allHits, bool reverse) const;

    /// The triangulation of the keys kept between refinement rounds: the keys added since the
    /// last faces go into it instead of all keys being triangulated again.
    mutable detail::SurfaceTriangulation m_triangulation;
};

/// The curves in which the plane through `point` with normal `normal` cuts a triangle mesh
/// in load space (vertices (fx, myy, mzz), triangles of vertex indices).
PXDATA_API std::vector<LoadCurve>
PlaneSection(const std::vector<std::array<double, 3>>& vertices,
             const std::vector<std::array<int, 3>>& triangles, const PellixLoad& point,
             const PellixLoad& normal);

} // namespace Kavro::Data::Pellix9
