#pragma once

// Internal to VmGeom: a 3-D Delaunay triangulation by incremental insertion (Bowyer-Watson), with
// exact predicates, for the point sets where Qhull's set-up costs more than the work.

#include "VmUtil/Vec.h"

#include <array>
#include <vector>

namespace Kavro::Util::detail
{

/// The tetrahedra of a Delaunay triangulation of `points`, four input indices each; they fill the
/// convex hull. Points are inserted in input order; a point equal to an earlier one is left out.
/// Returns false when the points span no volume (fewer than four distinct points, or all
/// coplanar), leaving `tetrahedra` empty. Coordinates must be finite.
bool DelaunayTetrahedra(const std::vector<Vec3<double>>& points,
                        std::vector<std::array<int, 4>>& tetrahedra);

} // namespace Kavro::Util::detail
