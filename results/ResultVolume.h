#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"
#include "results/DetailedIntegrationResult.h"
#include "results/IntegrationResult.h"
#include "results/TetraFace.h"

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

    /// Admits or drops a point (the mesh and the boundary stay as they are): drops one with
    /// deformation utilisation over 1.000001, one beyond the capped compression capacity
    /// (`axialCap` = (capped?, fraction of the pure-compression failure force)) and a zero load
    /// with non-zero utilisation; marks one at the cap as failing (1) and one outside the
    /// deformation-limit ellipsoid below failure with 10.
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
    /// max(0, largest). Writes only the mutable range.
    void RecalculateOutputRange() const;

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

private:
    friend struct ResultVolumeTestAccess;

    void RecalculateForceNormalisationFactors();
    void MoveReferencePointBy(const Vec2<double>& offset);
    void checkRange(IntegrationResult& result);
    void Circumsphere(TetraFace& face);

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
    UniaxialDeformationResults m_uniaxialResults;
    std::vector<TriFace> m_boundaryFaces;
};

} // namespace Kavro::Data::Pellix9
