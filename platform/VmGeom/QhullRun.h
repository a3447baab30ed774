#pragma once

// Internal to VmGeom: one reentrant Qhull run per call.

#include "VmUtil/Vec.h"

#include <string>
#include <vector>

namespace Kavro::Util::detail
{

/// One simplicial facet of a Qhull result: the input indices of its corners and, for a hull,
/// its outward normal.
struct QhullFacet
{
    std::vector<int> vertices;
    Vec3<double> normal;
};

/// Runs Qhull in 3-D on `points` with the options in `options` (after "qhull "), with a qhT of
/// its own, and returns its simplicial facets. For a Delaunay run only the lower facets are
/// returned. `what` names the caller in messages. Throws std::invalid_argument for a
/// non-finite coordinate and std::runtime_error when Qhull fails (for example on flat input).
std::vector<QhullFacet> RunQhull(const std::vector<Vec3<double>>& points,
                                 const std::string& options, bool delaunay,
                                 const char* what);

} // namespace Kavro::Util::detail
