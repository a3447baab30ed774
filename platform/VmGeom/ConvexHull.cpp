#include "ConvexHull.h"

#include "QhullRun.h"

#include <stdexcept>
#include <utility>

namespace Kavro::Util
{

CConvexHull::CConvexHull(const std::vector<Vec3<double>>& points)
{
    // Qt triangulates merged (non-simplicial) facets, so the surface stays closed when many
    // points lie in one facet.
    const auto facets = detail::RunQhull(points, "Qt", false, "Convex hull");
    m_triangles.reserve(facets.size());

    Vec3<double> centre(0.0, 0.0, 0.0);
    for (const auto& p : points)
        centre += p;
    centre /= static_cast<double>(points.size());

    for (const auto& facet : facets)
    {
        if (facet.vertices.size() != 3)
            throw std::runtime_error("Convex hull: a facet with " +
                                     std::to_string(facet.vertices.size()) +
                                     " corners was not triangulated");
        std::array<int, 3> triangle{facet.vertices[0], facet.vertices[1], facet.vertices[2]};
        const Vec3<double>& p0 = points[triangle[0]];
        const Vec3<double>& p1 = points[triangle[1]];
        const Vec3<double>& p2 = points[triangle[2]];
        // Qhull's facet normal points outwards; turn the corners to agree with it.
        if ((p1 - p0).cross(p2 - p0).dot(facet.normal) < 0.0)
            std::swap(triangle[1], triangle[2]);
        const Vec3<double> a = points[triangle[0]] - centre;
        const Vec3<double> b = points[triangle[1]] - centre;
        const Vec3<double> c = points[triangle[2]] - centre;
        m_volume += a.dot(b.cross(c)) / 6.0;
        m_triangles.push_back(triangle);
    }
}

} // namespace Kavro::Util
