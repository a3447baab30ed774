#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// Delaunay triangulation of 2-D points (the keys of a limit surface) by a radial sweep around
/// a seed triangle, with an advancing convex hull found through an angular hash and made
/// Delaunay by edge flips over half-edges. O(n log n).
///
/// All the work happens in the constructor; the result is `triangles`. Every triangle turns
/// clockwise with x to the right and y upwards. Points that repeat an earlier point belong to
/// no triangle. Internal to the library; one object per triangulation, not shared.
class DelaunayTriangulator
{
public:
    /// The marker of "no half-edge" and "empty hash entry".
    static constexpr std::size_t INVALID = std::numeric_limits<std::size_t>::max();

    /// Triangulates the points (x0, y0, x1, y1, ...), which are kept by reference for the
    /// object's life. Throws std::runtime_error "not triangulation" when the points have no
    /// seed triangle (all coincide or lie on one line) and "Cannot link edge" on inconsistent
    /// half-edge bookkeeping.
    explicit DelaunayTriangulator(const std::vector<double>& coordinates);

    /// The input coordinates.
    const std::vector<double>& coords;

    /// Three point indices per triangle: the output.
    std::vector<std::size_t> triangles;

    /// For half-edge h (from triangles[h] to the next corner of its triangle) the opposite
    /// half-edge of the neighbouring triangle, or INVALID on the hull.
    std::vector<std::size_t> halfedges;

private:
    std::size_t Legalise(std::size_t a);
    std::size_t HashKey(double x, double y) const;
    std::size_t AddTriangle(std::size_t i0, std::size_t i1, std::size_t i2, std::size_t a,
                            std::size_t b, std::size_t c);
    void Link(std::size_t a, std::size_t b);

    double X(std::size_t i) const { return coords[2 * i]; }
    double Y(std::size_t i) const { return coords[2 * i + 1]; }

    std::vector<std::size_t> m_hullPrev;
    std::vector<std::size_t> m_hullNext;
    std::vector<std::size_t> m_hullTri;
    std::size_t m_hullStart = 0;
    std::vector<std::size_t> m_hash;
    double m_centreX = 0.0;
    double m_centreY = 0.0;
    std::size_t m_hashSize = 0;
    std::vector<std::size_t> m_edgeStack;
    double m_span = 0.0;
};

} // namespace Kavro::Data::Pellix9
