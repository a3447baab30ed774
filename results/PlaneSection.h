#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"

#include <array>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// One curve of a plane section of a triangle mesh.
struct PXDATA_API PlaneSectionCurve
{
    /// The curve's points in order (x, y, z as the mesh's coordinates).
    std::vector<std::array<double, 3>> points;
    /// True for a loop: the last point closes onto the first, which is not repeated.
    bool closed = false;
};

/// The curves in which the plane through `point` with normal `normal` cuts the triangle mesh
/// (`vertices`, `triangles` of indices into them). A vertex on the plane counts as lying on
/// its negative side. Pieces of the cut are chained across shared edges and chains that meet
/// are merged, so a closed surface gives closed curves. Triangle indices must be valid
/// positions in `vertices` (asserted).
PXDATA_API std::vector<PlaneSectionCurve>
PlaneSection(const std::vector<std::array<double, 3>>& vertices,
             const std::vector<std::array<int, 3>>& triangles, const Vec3<double>& point,
             const Vec3<double>& normal);

} // namespace Kavro::Data::Pellix9
