#include "Tetrahedron3DMesh.h"

#include "Delaunay3D.h"
#include "QhullRun.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace Kavro::Util::Mesh
{

namespace
{

/// A tetrahedron whose signed volume is below this fraction of the product of its three edge
/// lengths from p0 is flat to rounding and fills nothing.
constexpr double kFlatTolerance = 1e-12;

} // namespace

CTetrahedron3DMesh::CTetrahedron3DMesh(std::vector<Vec3<double>> points)
    : m_points(std::move(points))
{
}

std::vector<std::array<int, 4>> CTetrahedron3DMesh::getTetrahedronMesh() const
{
    for (size_t i = 0; i < m_points.size(); ++i)
    {
        if (!m_points[i].isValid())
            throw std::invalid_argument("Tetrahedral mesh: point " + std::to_string(i) +
                                        " has a coordinate that is not finite");
    }
    // The triangulation and the volumes below are worked out in unit scale: a power of two
    // changes no rounding, and products of coordinates some 1e100 out no longer overflow.
    const std::vector<Vec3<double>> points = detail::ScaledToUnit(m_points);
    std::vector<std::array<int, 4>> cells;
    bool done = false;
    try
    {
        done = detail::DelaunayTetrahedra(points, cells);
    }
    catch (const std::runtime_error&)
    {
        // Inconsistent bookkeeping, which exact predicates should never allow: Qhull decides.
        done = false;
    }
    if (!done)
    {
        // d: Delaunay; Qbb: scale the lifted coordinate for precision; Qt: simplicial output;
        // Qz: a point at infinity so that co-spherical points triangulate reliably. Input that
        // spans no volume ends here, refused before Qhull is asked.
        cells.clear();
        const auto facets = detail::RunQhull(points, "d Qbb Qt Qz", true, "Tetrahedral mesh");
        for (const auto& facet : facets)
        {
            if (facet.vertices.size() != 4)
                throw std::runtime_error("Tetrahedral mesh: a cell with " +
                                         std::to_string(facet.vertices.size()) +
                                         " corners was not triangulated");
            cells.push_back({facet.vertices[0], facet.vertices[1], facet.vertices[2],
                             facet.vertices[3]});
        }
    }
    std::vector<std::array<int, 4>> tetrahedra;
    tetrahedra.reserve(cells.size());
    for (std::array<int, 4> t : cells)
    {
        const Vec3<double> a = points[t[1]] - points[t[0]];
        const Vec3<double> b = points[t[2]] - points[t[0]];
        const Vec3<double> c = points[t[3]] - points[t[0]];
        const double signedVolume = a.cross(b).dot(c);
        if (!(std::abs(signedVolume) > kFlatTolerance * a.norm() * b.norm() * c.norm()))
            continue;
        if (signedVolume < 0.0)
            std::swap(t[2], t[3]);
        tetrahedra.push_back(t);
    }
    return tetrahedra;
}

} // namespace Kavro::Util::Mesh
