#pragma once

// The area a bar's circle shares with a polygon: what the integration and the crack-width
// rules take as the concrete a bar displaces.

#include "VmData/CPolygon.h"
#include "VmUtil/Vec.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace Kavro::Tarnex::detail
{

/// The signed area common to a circle of radius r about the origin and the triangle (origin, p,
/// q), and its first moment about the origin: positive when q lies anticlockwise of p. The edge
/// is cut where it crosses the circle; each piece within the circle adds its triangle, each
/// piece beyond it the sector it spans.
inline std::pair<double, Vec2<double>> CircleTriangleArea(const Vec2<double>& p,
                                                          const Vec2<double>& q, double r)
{
    const Vec2<double> d = q - p;
    const double a = d.dot(d);
    const double b = p.dot(d);
    const double disc = b * b - a * (p.dot(p) - r * r);
    std::array<Vec2<double>, 4> points{p, p, p, p};
    int count = 1;
    if (a > 0.0 && disc > 0.0)
    {
        const double root = std::sqrt(disc);
        for (const double t : {(-b - root) / a, (-b + root) / a})
            if (t > 0.0 && t < 1.0)
                points[static_cast<std::size_t>(count++)] = p + d * t;
    }
    points[static_cast<std::size_t>(count++)] = q;
    double area = 0.0;
    Vec2<double> moment(0.0, 0.0);
    for (int i = 0; i + 1 < count; ++i)
    {
        const Vec2<double>& u = points[static_cast<std::size_t>(i)];
        const Vec2<double>& v = points[static_cast<std::size_t>(i + 1)];
        const Vec2<double> mid = (u + v) * 0.5;
        // A piece lies within the circle when its middle and both its ends do: a side that
        // only touches the circle (its middle on the circle to rounding) lies beyond it.
        const double reach = r * r * (1.0 + 1e-9);
        if (mid.dot(mid) <= r * r && u.dot(u) <= reach && v.dot(v) <= reach)
        {
            const double triangle = 0.5 * u.cross(v);
            area += triangle;
            moment = moment + (u + v) * (triangle / 3.0);
        }
        else
        {
            const double from = std::atan2(u.y, u.x);
            const double to = from + std::atan2(u.cross(v), u.dot(v));
            area += 0.5 * r * r * (to - from);
            moment = moment +
                     Vec2<double>(std::sin(to) - std::sin(from), std::cos(from) - std::cos(to)) *
                         (r * r * r / 3.0);
        }
    }
    return {area, moment};
}

/// The area of the circle of `radius` about `centre` that lies within `polygon`, whichever way
/// the polygon runs; seams that a polygon walks both ways (the cuts to its holes) add nothing.
inline double CircleAreaWithin(const Data::CPolygon& polygon, const Vec2<double>& centre,
                               double radius)
{
    double area = 0.0;
    const int n = polygon.NumPoint();
    for (int k = 0; k < n; ++k)
        area += CircleTriangleArea(polygon.Point(k) - centre, polygon.Point((k + 1) % n) - centre,
                                   radius)
                    .first;
    return std::fabs(area);
}

} // namespace Kavro::Tarnex::detail
