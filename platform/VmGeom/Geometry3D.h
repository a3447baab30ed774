#pragma once

#include "VmUtil/Vec.h"

#include <array>

namespace Kavro
{

/// Tolerance of `isInTetrahedron` on each barycentric weight: a point counts as inside while
/// every weight is at least -kTetrahedronTolerance. Weights are ratios of volumes, so the
/// tolerance is relative to the tetrahedron's size.
inline constexpr double kTetrahedronTolerance = 1e-9;

/// Tolerance of `intersect3D_RayTriangle` on the barycentric weights of a crossing when its
/// flag is true: a crossing within this fraction outside an edge or a corner still counts.
inline constexpr double kRayTriangleTolerance = 1e-9;

namespace detail
{

/// The determinant and the barycentric weights w1, w2, w3 of `point` in the tetrahedron, as
/// `isInTetrahedron` works them out (it calls this, so both always agree to the bit).
inline void TetrahedronWeights(const Vec3<double>& p0, const Vec3<double>& p1,
                               const Vec3<double>& p2, const Vec3<double>& p3,
                               const Vec3<double>& point, double& det, double& w1, double& w2,
                               double& w3)
{
    const Vec3<double> a = p1 - p0;
    const Vec3<double> b = p2 - p0;
    const Vec3<double> c = p3 - p0;
    const Vec3<double> d = point - p0;
    det = a.cross(b).dot(c);
    // Cramer's rule for d = w1 a + w2 b + w3 c.
    w1 = d.cross(b).dot(c) / det;
    w2 = a.cross(d).dot(c) / det;
    w3 = a.cross(b).dot(d) / det;
}

} // namespace detail

/// False only where `isInTetrahedron` is false too, at a fraction of its cost: a weight it
/// computes lies below the tolerance. For the scans of many tetrahedra, which then ask
/// `isInTetrahedron` only about those that pass.
inline bool mayBeInTetrahedron(const Vec3<double>& p0, const Vec3<double>& p1,
                               const Vec3<double>& p2, const Vec3<double>& p3,
                               const Vec3<double>& point)
{
    double det;
    double w1;
    double w2;
    double w3;
    detail::TetrahedronWeights(p0, p1, p2, p3, point, det, w1, w2, w3);
    return !(w1 < -kTetrahedronTolerance || w2 < -kTetrahedronTolerance ||
             w3 < -kTetrahedronTolerance || 1.0 - w1 - w2 - w3 < -kTetrahedronTolerance);
}

/// Whether `point` lies in the tetrahedron (p0, p1, p2, p3), faces, edges and corners included
/// (within kTetrahedronTolerance). `weights` receives the barycentric weights w0..w3 of the
/// point for p0..p3: they sum to 1 and w0 p0 + w1 p1 + w2 p2 + w3 p3 = point. A degenerate
/// (flat) tetrahedron contains nothing; its weights are then all zero.
bool isInTetrahedron(const Vec3<double>& p0, const Vec3<double>& p1, const Vec3<double>& p2,
                     const Vec3<double>& p3, const Vec3<double>& point,
                     std::array<double, 4>& weights);

/// Crossing of the half-line that starts at ray[0] and passes through ray[1] (and goes on
/// beyond it) with the triangle (triangle[0], triangle[1], triangle[2]).
///
/// Returns true when the half-line meets the triangle; `point` then receives the crossing.
/// Crossings behind ray[0] never count; a crossing exactly at ray[0] does. A ray parallel to
/// the triangle's plane, a degenerate triangle and a degenerate ray (ray[0] = ray[1]) give
/// false.
///
/// `inclusive`: true counts crossings on the triangle's edges and corners, within a relative
/// tolerance kRayTriangleTolerance on the weights, so that a ray through an edge shared by two
/// triangles of a closed surface is never lost between them. False counts only crossings whose
/// weights are all non-negative as computed, without tolerance.
/// On false `point` is left unchanged.
bool intersect3D_RayTriangle(const std::array<Vec3<double>, 2>& ray,
                             const std::array<Vec3<double>, 3>& triangle, Vec3<double>& point,
                             bool inclusive);

/// As above; `weights` also receives the barycentric weights (x, y, z for triangle[0], [1],
/// [2]) of the crossing, which sum to 1 and reproduce `point` from the corners. On false both
/// outputs are left unchanged.
bool intersect3D_RayTriangle(const std::array<Vec3<double>, 2>& ray,
                             const std::array<Vec3<double>, 3>& triangle, Vec3<double>& point,
                             Vec3<double>& weights, bool inclusive);

namespace Util
{

/// The smallest singular value of a 4 x 4 matrix (row-major), by a Jacobi singular value
/// decomposition. A measure of how far the matrix is from singular.
double SmallestSingularValue(const std::array<std::array<double, 4>, 4>& matrix);

} // namespace Util

} // namespace Kavro
