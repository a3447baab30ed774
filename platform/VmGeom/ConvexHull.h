#pragma once

#include "VmUtil/Vec.h"

#include <array>
#include <vector>

namespace Kavro::Util
{

/// The convex hull of a set of 3-D points as a closed surface of triangles.
///
/// Every triangle holds three indices into the input list and turns counter-clockwise seen from
/// outside the hull (its normal (p1 - p0) x (p2 - p0) points outwards). The triangles close the
/// surface: every edge is shared by exactly two of them. Duplicate points, interior points and
/// points lying in a hull facet are allowed; they are simply not used as corners.
///
/// The hull is computed in the constructor; the object is then read-only and may be read from
/// several threads. Separate objects may be built concurrently.
class CConvexHull
{
public:
    /// Builds the hull. Throws std::invalid_argument when a coordinate is not finite, and
    /// std::runtime_error when the points span no volume (fewer than four points, or all of them
    /// coplanar or collinear) or the hull cannot be computed.
    explicit CConvexHull(const std::vector<Vec3<double>>& points);

    /// The hull triangles, indices into the input list, outward-facing.
    const std::vector<std::array<int, 3>>& getHullTriangles() const { return m_triangles; }

    /// The enclosed volume (same units as the points, cubed).
    double Volume() const { return m_volume; }

private:
    std::vector<std::array<int, 3>> m_triangles;
    double m_volume = 0.0;
};

} // namespace Kavro::Util
