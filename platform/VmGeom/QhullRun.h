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

/// `points` times the power of two that brings the largest magnitude of their coordinates into
/// [0.5, 1) (unchanged when all are zero). Such a factor changes no rounding, so whatever is
/// computed from the scaled points is what the points themselves give, while the products that
/// hulls and triangulations form of four or five coordinates can no longer overflow or
/// underflow. Coordinates must be finite.
std::vector<Vec3<double>> ScaledToUnit(const std::vector<Vec3<double>>& points);

/// Whether the points span a volume: four of them, spread as far as they go, enclose a
/// tetrahedron whose height above the plane of the other three exceeds 1e-12 of the largest
/// magnitude of a coordinate. Below that the set is flat to the rounding of its coordinates.
/// Coordinates must be finite.
bool SpansVolume(const std::vector<Vec3<double>>& points);

/// Runs Qhull in 3-D on `points` with the options in `options` (after "qhull "), with a qhT of
/// its own, and returns its simplicial facets. For a Delaunay run only the lower facets are
/// returned. `what` names the caller in messages. The points are checked first and handed to
/// Qhull scaled by `ScaledToUnit`: a non-finite coordinate throws std::invalid_argument, a set
/// that spans no volume (`SpansVolume`) std::runtime_error "<what>: the <n> points span no
/// volume (...)", and a failure of Qhull itself std::runtime_error with Qhull's first line.
std::vector<QhullFacet> RunQhull(const std::vector<Vec3<double>>& points,
                                 const std::string& options, bool delaunay,
                                 const char* what);

} // namespace Kavro::Util::detail
