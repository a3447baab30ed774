#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"
#include "results/ConcurrentVector.h"
#include "results/DetailedIntegrationResult.h"
#include "results/IntegrationResult.h"
#include "results/LoadCurve.h"
#include "results/TetraFace.h"
#include "results/VolumeIndex.h"

#include <rapidjson/document.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// The strength (failure) volume of one analysis part in load space: integration results
/// (strain plane and load) meshed into tetrahedra, with a closed triangulated boundary through
/// the points at failure.
///
/// Three coordinate systems see the same points: normalised deformation coordinates (the
/// deformation divided by the deformation limits; insertion and circumspheres live here, the
/// deformation-limit ellipsoid is the unit ball), load coordinates (raw (fx, myy, mzz); the
/// initial mesh, point location and boundary crossings) and normalised load coordinates (the
/// load times the force normalisation factors; boundary directions and shape measures).
///
/// Loads and deformations in base units, tension-positive. A plain value; no lock. Mutating
/// members need exclusive access; const queries may run concurrently.
class PXDATA_API ResultVolume
{
public:
    /// No points; output range (-1, -1, -1) to (1, 1, 1); normalisation factors (1, 1, 1).
    /// `deformationLimits` (ex, kyy, kzz), each positive, scale deformations into normalised
    /// coordinates; `uniaxialResults` elements 0 and 1 are the pure compression and tension
    /// failure points.
    ResultVolume(Vec3<double> deformationLimits, const UniaxialDeformationResults& uniaxialResults);

    /// Empties the volume to what the constructor leaves, with the deformation limits and
    /// uniaxial results of `like` (shared, not copied). Keeps the room the volume had, so that
    /// a volume refilled many times allocates nothing once it has grown.
    void Reset(const ResultVolume& like);

    /// Admits or drops a point (the mesh and the boundary stay as they are): drops one with
    /// deformation utilisation over 1.000001, one beyond the capped compression capacity
    /// (`axialCap` = (capped?, fraction of the pure-compression failure force)) and a zero load
    /// with non-zero utilisation; marks one at the cap as failing (1) and one outside the
    /// deformation-limit ellipsoid below the failure boundary (utilisation 0.985 or less) with
    /// 10.
    void AddResult(IntegrationResult result, const std::pair<bool, double>& axialCap);

    /// Appends the point and re-meshes the cavity of tetrahedra whose circumsphere holds it
    /// (Bowyer-Watson in normalised deformation coordinates). Without tetrahedra the point is
    /// only appended. The boundary stays as it is.
    void Add(IntegrationResult result);

    /// Appends a tetrahedron unchanged (no circumsphere; indices not checked: the caller keeps
    /// them below the number of points).
    void AddFace(const TetraFace& face);

    /// Rebuilds the boundary faces: the convex hull of the directions, from the centre of the
    /// two axial failure points, of the points with 0.985 < utilisation <= 1 (normalised load
    /// coordinates). Throws std::runtime_error when those directions span no volume.
    void GenerateBoundarySurface();

    /// Rebuilds the tetrahedra: a Delaunay mesh of all point loads, circumspheres in
    /// normalised deformation coordinates. Throws std::runtime_error when the loads span no
    /// volume.
    void GenerateMesh();

    /// Recomputes the output range exactly, then the normalisation factors.
    void Complete();

    /// The output range from the points: each component from min(0, smallest) to
    /// max(0, largest). Writes only mutable members: the range, and the indices of point
    /// location and ray crossings, rebuilt here because loads scaled in place (the capacity
    /// reduction) are followed by this call.
    void RecalculateOutputRange() const;

    /// The deformation limits (ex, kyy, kzz) given at construction.
    const Vec3<double>& DeformationLimits() const { return m_deformationLimits; }
    /// The points; a point's index is its position and never changes.
    const std::vector<IntegrationResult>& Results() const { return m_results; }
    /// The tetrahedra.
    const std::vector<TetraFace>& Faces() const { return m_tetrahedra; }
    /// The triangles of the closed boundary surface, as `GenerateBoundarySurface` left them.
    const std::vector<TriFace>& BoundaryFaces() const { return m_boundaryFaces; }
    /// (maximum corner, minimum corner) of the output range.
    std::pair<Vec3<double>, Vec3<double>> GetOutputRange() const
    {
        return {m_outputMax, m_outputMin};
    }
    /// The six uniaxial failure results given at construction.
    const UniaxialDeformationResults& UniaxialResults() const { return *m_uniaxialResults; }

    // ---- Queries (ResultVolumeQueries.cpp). None changes the volume; all may run on one
    // volume from several threads at once while nothing mutates it. ----

    /// A boundary face crossed by a ray, with the barycentric weights of the crossing.
    struct BoundaryResult
    {
        TriFace m_face;
        std::array<double, 3> m_weights{};
    };

    /// The plane interpolated at `load` in the first tetrahedron that contains it (deformation
    /// and deformation utilisation; `load` is the given load, utilisation NaN). A non-zero load
    /// outside the mesh gives a NaN deformation and deformation utilisation +infinity; a load
    /// shorter than 1e-10 outside the mesh gives the zero plane.
    IntegrationResult GetInterpolatedResult(PellixLoad load) const;
    /// One interpolation for every tetrahedron that contains `load` (load member zero), among the
    /// index's candidates (on the pool only when very many), listed in stored order, so that a
    /// search taking the first that fits takes the one a scan of all would, with any threads.
    ConcurrentVector<IntegrationResult> GetInterpolatedResults(const PellixLoad& load) const;
    /// |load| over the length of the boundary point on the ray through it: 0 for a load shorter
    /// than 1e-10, 1 on the boundary, +infinity when the ray crosses no boundary face.
    double GetUtilisation(PellixLoad load) const;
    /// The boundary point on the ray from the origin through `load` (constantAxial false) or at
    /// the load's axial force in the direction of its moment (true), the farthest crossing
    /// winning; utilisation NaN. Throws std::range_error "A zero load vector has no boundary
    /// condition" for a load shorter than 1e-10 and std::runtime_error "Could not find a
    /// boundary face for the given load." when no face is crossed.
    IntegrationResult GetBoundaryCondition(PellixLoad load, bool constantAxial) const;
    /// Whether the load is not zero and its ray crosses a boundary face. Never throws.
    bool IsInBoundary(PellixLoad load, bool constantAxial) const;
    /// The boundary face whose crossing `GetBoundaryCondition` (load, false) interpolates, with
    /// the weights of the crossing, and what it gives (`point`); false, both unchanged, where
    /// that throws.
    bool FindBoundaryCrossing(const PellixLoad& load, BoundaryResult& crossing,
                              IntegrationResult& point) const;
    /// IsInBoundary, GetBoundaryCondition and GetUtilisation of a load in one crossing of the
    /// boundary: false for a load shorter than 1e-10 or a ray that crosses no face (utilisation
    /// 0 and +infinity); otherwise true with the failure point and the load's utilisation.
    bool BoundaryCrossing(PellixLoad load, IntegrationResult& failure, double& utilisation) const;
    /// Intervals of the signed moment magnitude (N·m) inside the volume along the line through
    /// (fx, 0, 0) in the direction of the load's moment; negative values lie opposite the
    /// load's moment. Empty for a zero moment or a single crossing. Throws std::runtime_error
    /// "the moment vector should always cross the closed boundary volume an even number of
    /// times" for an odd number of distinct crossings.
    std::vector<std::pair<double, double>> CalculateMomentRanges(const PellixLoad& load) const;
    /// |(myy, mzz)| over the upper end of the single moment range at the load's axial force;
    /// +infinity for a zero moment, an axial force outside the peak axial responses, none or
    /// several ranges, or any failure on the way.
    double CalculateMomentRatio(const PellixLoad& load) const;
    /// (smallest fx among the cut points with fx <= 0, largest fx among those with fx > 0) of
    /// the axial force-moment cut at `angle` (radians); a side without points gives zero.
    std::pair<PellixLoad, PellixLoad> GetPeakAxialResponse(double angle) const;
    /// (point, normal) of the plane holding the fx axis and the moment direction
    /// (cos angle, sin angle).
    static std::pair<PellixLoad, PellixLoad> AxialMomentInteractionPlane(double angle);
    /// (point, normal) of the plane of constant axial force `axial` (N).
    static std::pair<PellixLoad, PellixLoad> MomentMomentInteractionPlane(double axial);
    /// The curves in which the plane through `point` with normal `normal` cuts the boundary.
    std::vector<LoadCurve> IntersectionCurves(const PellixLoad& point,
                                              const PellixLoad& normal) const;
    /// {"normalisationFactors": {"x", "y", "z"}, "vertices": [[fx, myy, mzz], ...] (every
    /// point), "faces": [[i, j, k], ...] (boundary faces)}.
    rapidjson::Value Json(rapidjson::MemoryPoolAllocator<>& allocator) const;
    std::uint64_t TetraCount() const;
    std::uint64_t PointCount() const;
    /// The load of point i; i below PointCount() (not checked).
    const PellixLoad& PointLoad(std::uint64_t i) const;
    /// Number of boundary faces.
    std::uint64_t FaceCount() const;
    /// Point index j (below 3) of boundary face i (below FaceCount()); not checked.
    unsigned int FaceVertex(std::uint64_t i, std::uint64_t j) const;
    /// The tetrahedron that contains `load` first, then (found through the index, listed in
    /// stored order) every tetrahedron sharing at least two vertices with it, itself included.
    /// Empty when no tetrahedron contains the load. The flag has no effect.
    ConcurrentVector<TetraFace> AllAdjacentTetrahedron(PellixLoad load, bool flag) const;
    /// One volume of a single tetrahedron for each element of AllAdjacentTetrahedron.
    std::vector<ResultVolume> AllAdjacentTetrahedronVolume(PellixLoad load, bool flag) const;

private:
    bool withinOutputRange(PellixLoad& load) const;
    bool findFace(PellixLoad load, TetraFace& face, std::array<double, 4>& weights) const;
    /// Whether the indices cover the stored tetrahedra (a volume whose tetrahedra were set
    /// past its members is scanned whole).
    bool tetraIndexCurrent() const;
    bool faceIndexCurrent() const;
    void RebuildIndices() const;
    /// The output range from the points, as RecalculateOutputRange, without the indices.
    void RecomputeRange() const;
    std::pair<bool, std::array<double, 4>> isInFace(PellixLoad load, TetraFace face) const;
    std::pair<bool, std::array<double, 3>> isInBoundaryFace(PellixLoad load, TriFace face,
                                                            bool constantAxial, bool reverse) const;
    std::pair<bool, std::array<double, 3>> isInBoundaryFace(PellixLoad load, TriFace face,
                                                            bool constantAxial) const;
    bool findBoundaryFace(PellixLoad load, TriFace& face, std::array<double, 3>& weights,
                          bool constantAxial) const;
    void ExtractBoundaryIntersection(const TriFace& face,
                                     std::pair<bool, std::array<double, 3>>& crossing,
                                     std::vector<BoundaryResult>& results) const;
    IntegrationResult getInterpolatedResult(const TetraFace& face,
                                            const std::array<double, 4>& weights) const;
    IntegrationResult getInterpolatedResult(const TriFace& face,
                                            const std::array<double, 3>& weights) const;
    IntegrationResult getInterpolatedResult(const BoundaryResult& boundary) const;

private:
    friend struct ResultVolumeTestAccess;

    void RecalculateForceNormalisationFactors();
    void MoveReferencePointBy(const Vec2<double>& offset);
    void checkRange(IntegrationResult& result);
    void Circumsphere(TetraFace& face);
    /// Builds `m_originFaces` over the boundary candidates (indices of points).
    void GenerateOriginFaces(const std::vector<int>& candidates);

    /// Normalised deformation coordinates of point i.
    Vec3<double> NormalisedDeformation(int i) const;
    /// Normalised load coordinates of point i.
    Vec3<double> NormalisedLoad(int i) const;
    Vec3<double> LoadOf(int i) const { return m_results[i].load.Vector(); }

    double facePerimeter(TetraFace& face);
    double facePerimeter(TriFace& face);
    double faceArea(TriFace& face) const;
    double tetraVolume(TetraFace& face) const;
    double faceVolume(TetraFace& face);
    double faceFlatness(TetraFace& face);
    bool faceHasApproxEqualPoints(TriFace& face) const;
    bool faceHasApproxEqualPoints(TetraFace& face) const;
    bool faceHasApproxZeroArea(TriFace& face, double tolerance) const;
    bool faceHasApproxZeroVolume(TetraFace& face, double tolerance) const;

    std::vector<IntegrationResult> m_results;
    std::vector<TetraFace> m_tetrahedra;
    Vec3<double> m_normalisationFactors{1.0, 1.0, 1.0};
    Vec3<double> m_deformationLimits;
    mutable Vec3<double> m_outputMax{1.0, 1.0, 1.0};
    mutable Vec3<double> m_outputMin{-1.0, -1.0, -1.0};
    /// Shared between copies: a copy of the volume (every load search makes one) then copies no
    /// component records.
    std::shared_ptr<const UniaxialDeformationResults> m_uniaxialResults;
    std::vector<TriFace> m_boundaryFaces;
    /// The same failure points closed by the hull of their directions from the origin: every
    /// ray from the origin meets it where the points surround the origin, also where the
    /// boundary faces fold behind the origin. Read only for rays that meet no boundary face.
    std::vector<TriFace> m_originFaces;
    mutable detail::TetraIndex m_tetraIndex;
    mutable detail::RayFaceIndex m_faceIndex;
    mutable std::size_t m_faceIndexCount = 0;
};

} // namespace Kavro::Data::Pellix9
