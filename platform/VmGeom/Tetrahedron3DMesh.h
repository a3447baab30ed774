#pragma once

#include "VmUtil/Vec.h"

#include <array>
#include <vector>

namespace Kavro::Util::Mesh
{

/// A tetrahedral mesh (3-D Delaunay triangulation) of a point set.
///
/// The tetrahedra fill the convex hull of the points without overlapping. Each holds four
/// indices into the input list, ordered so that its signed volume
/// ((p1 - p0) x (p2 - p0)) . (p3 - p0) is positive; tetrahedra of zero volume, which the
/// triangulation of co-spherical points can produce, are left out as they fill nothing.
/// Duplicate points are used once.
///
/// The mesh is computed in `getTetrahedronMesh`; separate objects may work concurrently.
class CTetrahedron3DMesh
{
public:
    /// Keeps a copy of the points.
    explicit CTetrahedron3DMesh(std::vector<Vec3<double>> points);

    /// The tetrahedra. Throws std::invalid_argument when a coordinate is not finite and
    /// std::runtime_error when the points span no volume (fewer than four points, or all
    /// coplanar) or the triangulation fails.
    std::vector<std::array<int, 4>> getTetrahedronMesh() const;

private:
    std::vector<Vec3<double>> m_points;
};

} // namespace Kavro::Util::Mesh
