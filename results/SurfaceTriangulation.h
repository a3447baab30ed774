#pragma once

// The triangulation of a limit surface's keys, kept from one refinement round to the next: the
// first build is the radial sweep of DelaunayTriangulator over all keys; afterwards each new key
// goes into the triangles there are (a Delaunay insertion with exact predicates) instead of the
// whole set being triangulated again. Internal to the library.

#include "VmUtil/Vec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kavro::Data::Pellix9::detail
{

class SurfaceTriangulation
{
public:
    /// Brings the triangulation up to the first `keys.size()` keys: the keys it holds must be
    /// the leading ones of `keys`, unchanged. A key inside the triangles is inserted; a key on or
    /// beyond the hull, or none held yet, triangulates all keys anew with the sweep. A key equal
    /// to one held (to the sweep's tolerance) belongs to no triangle. Throws what the sweep
    /// throws ("not triangulation" for keys without a seed triangle).
    void Update(const std::vector<Vec2<double>>& keys);

    /// Appends the triangles, three key indices each, every one clockwise, in a fixed order.
    void Triangles(std::vector<std::array<std::uint32_t, 3>>& out) const;

    /// Forgets everything: the next update triangulates anew.
    void Clear();

    /// Number of keys taken in (inserted or found equal to one held).
    std::size_t KeyCount() const { return m_points.size(); }

private:
    struct Triangle
    {
        std::array<int, 3> v;
        /// The neighbour across the edge opposite each vertex, or -1 on the hull.
        std::array<int, 3> n;
    };

    void Rebuild(const std::vector<Vec2<double>>& keys);
    /// False when the key lies on or beyond the hull (the caller then rebuilds).
    bool Insert(int p);
    int NewTriangle(const std::array<int, 3>& v);
    const double* P(int i) const { return m_points[static_cast<std::size_t>(i)].data(); }

    std::vector<std::array<double, 2>> m_points;
    std::vector<Triangle> m_triangles;
    std::vector<char> m_alive;
    std::vector<int> m_mark;
    std::vector<int> m_free;
    std::vector<int> m_cavity;
    std::vector<std::pair<int, int>> m_boundary;
    std::vector<std::array<int, 3>> m_open;
    int m_stamp = 0;
    int m_last = 0;
    /// Squared diagonal of the keys' box at the last sweep: the scale of "equal keys".
    double m_span = 0.0;
};

} // namespace Kavro::Data::Pellix9::detail
