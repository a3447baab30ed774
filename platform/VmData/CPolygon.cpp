/*
 * Provides the plane geometry of section outlines and holes: area integrals, point tests,
 * transformations, offsetting and clipping. Points are (y, z) but sit in Vec2's x and y fields, so
 * `.x` is y and `.y` is z throughout. Orientation carries meaning: Integrals gives a clockwise
 * ring negative values, from which SignedArea, Orient and Reflect work, and Offset takes its
 * direction from the point order. Nothing is cached, so each query walks the points again. Offset
 * and ClipHalfPlane return new polygons with the same type and tolerance, while the
 * transformations change the points in place.
 */
#include "VmData/CPolygon.h"

#include "VmData/detail/Region.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Kavro::Data
{

bool CEdge::Intersect(const CEdge& other, double& t, double& u) const
{
    const Vec2<double> d1 = m_end - m_start;
    const Vec2<double> d2 = other.m_end - other.m_start;
    const double denominator = d1.cross(d2);
    const double scale = d1.norm() * d2.norm();
    // The cross product over the two lengths is the sine of the angle between the lines, so the
    // limit is relative and does not depend on the edge lengths.
    if (scale == 0.0 || std::abs(denominator) <= 1e-14 * scale)
        return false;
    const Vec2<double> offset = other.m_start - m_start;
    // From start + t d1 = other.start + u d2, crossing with d2 removes u and crossing with d1
    // removes t. For (0,0)-(2,0) and (1,-1)-(1,3) the denominator is 8, t = 4/8 = 0.5 and u = 2/8
    // = 0.25. Neither is limited to 0..1, so a caller wanting a crossing within the segments must
    // check both.
    t = offset.cross(d2) / denominator;
    u = offset.cross(d1) / denominator;
    return true;
}

double CEdge::DistanceTo(const Vec2<double>& point) const
{
    const Vec2<double> d = m_end - m_start;
    const double lengthSquared = d.dot(d);
    if (lengthSquared == 0.0)
        return (point - m_start).norm();
    // t is the foot of the perpendicular along the edge; clamping it makes an end point the
    // nearest one when the foot falls outside.
    const double t = std::clamp((point - m_start).dot(d) / lengthSquared, 0.0, 1.0);
    return (point - (m_start + d * t)).norm();
}

AreaIntegrals& AreaIntegrals::operator+=(const AreaIntegrals& other)
{
    area += other.area;
    sy += other.sy;
    sz += other.sz;
    iyy += other.iyy;
    izz += other.izz;
    iyz += other.iyz;
    return *this;
}

CPolygon::CPolygon(double tolerance, int type) : m_type(type), m_tolerance(tolerance) {}

CPolygon::CPolygon(std::vector<Vec2<double>> points, int type, double tolerance)
    : m_points(std::move(points)), m_type(type), m_tolerance(tolerance)
{
}

const Vec2<double>& CPolygon::Point(int i) const
{
    // With NDEBUG the assert is gone and the index is unchecked, so the caller must keep it in
    // range.
    assert(i >= 0 && i < NumPoint() && "polygon point index out of range");
    return m_points[static_cast<size_t>(i)];
}

void CPolygon::SetPoint(int i, const Vec2<double>& point)
{
    assert(i >= 0 && i < NumPoint() && "polygon point index out of range");
    m_points[static_cast<size_t>(i)] = point;
}

CEdge CPolygon::Edge(int i) const
{
    const int n = NumPoint();
    return CEdge(Point(i), Point((i + 1) % n));
}

double CPolygon::SignedArea() const
{
    return Integrals().area;
}

double CPolygon::Area() const
{
    return std::abs(SignedArea());
}

AreaIntegrals CPolygon::Integrals() const
{
    // Green's theorem over each side; the sums are exact for straight sides. Coordinates are taken
    // relative to the first point to keep the products small for sections far from the origin,
    // then moved back with the parallel-axis relations.
    AreaIntegrals local;
    const size_t n = m_points.size();
    if (n < 3)
        return local;
    const Vec2<double> base = m_points[0];
    for (size_t i = 0; i < n; ++i)
    {
        const Vec2<double> p = m_points[i] - base;
        const Vec2<double> q = m_points[(i + 1) % n] - base;
        // Twice the signed area of the triangle base, p, q; each integral below weights this same
        // term, and the divisors after the loop complete the formulas.
        const double cross = p.x * q.y - q.x * p.y;
        local.area += cross;
        local.sy += (p.x + q.x) * cross;
        local.sz += (p.y + q.y) * cross;
        local.izz += (p.x * p.x + p.x * q.x + q.x * q.x) * cross;
        local.iyy += (p.y * p.y + p.y * q.y + q.y * q.y) * cross;
        local.iyz += (p.x * q.y + 2.0 * p.x * p.y + 2.0 * q.x * q.y + q.x * p.y) * cross;
    }
    local.area /= 2.0;
    local.sy /= 6.0;
    local.sz /= 6.0;
    local.izz /= 12.0;
    local.iyy /= 12.0;
    local.iyz /= 24.0;

    AreaIntegrals result;
    const double by = base.x;
    const double bz = base.y;
    result.area = local.area;
    result.sy = local.sy + by * local.area;
    result.sz = local.sz + bz * local.area;
    // The first point is not the centroid, so the terms with the local first moments do not
    // vanish. For the unit square from (1,1) to (2,2), local izz = 1/3 and sy = 1/2, giving 1/3 +
    // 2 * 1/2 + 1 = 7/3.
    result.izz = local.izz + 2.0 * by * local.sy + by * by * local.area;
    result.iyy = local.iyy + 2.0 * bz * local.sz + bz * bz * local.area;
    result.iyz = local.iyz + by * local.sz + bz * local.sy + by * bz * local.area;
    return result;
}

Vec2<double> CPolygon::Centroid() const
{
    const AreaIntegrals integrals = Integrals();
    if (integrals.area == 0.0)
        return {};
    // Both integrals carry the sign of the orientation, so it cancels and a clockwise ring gives
    // the same centroid.
    return {integrals.sy / integrals.area, integrals.sz / integrals.area};
}

double CPolygon::Perimeter() const
{
    double length = 0.0;
    for (int i = 0; i < NumPoint(); ++i)
        length += Edge(i).Length();
    return length;
}

bool CPolygon::PointOnBoundary(const Vec2<double>& point) const
{
    for (int i = 0; i < NumPoint(); ++i)
        if (Edge(i).DistanceTo(point) <= m_tolerance)
            return true;
    return false;
}

bool CPolygon::PointInside(const Vec2<double>& point, bool boundaryInside) const
{
    const size_t n = m_points.size();
    if (n < 3 || !point.isValid())
        return false;
    // Must come before the crossing count, which could fall either way for a point on a side.
    if (PointOnBoundary(point))
        return boundaryInside;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const Vec2<double>& a = m_points[i];
        const Vec2<double>& b = m_points[j];
        // The strict comparison on both ends counts a corner level with the point once, not twice,
        // and skips level sides, so the division below never has a zero divisor.
        if ((a.y > point.y) != (b.y > point.y))
        {
            const double yCross = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (point.x < yCross)
                inside = !inside;
        }
    }
    return inside;
}

bool CPolygon::IsValid() const
{
    // CheckRing returns an optional that is empty when it finds nothing wrong.
    return !detail::CheckRing(*this).has_value();
}

void CPolygon::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
}

void CPolygon::Orient(bool counterClockwise)
{
    // A ring with zero area has no orientation and is left as it is.
    const double area = SignedArea();
    if ((counterClockwise && area < 0.0) || (!counterClockwise && area > 0.0))
        Reverse();
}

void CPolygon::Translate(const Vec2<double>& shift)
{
    for (auto& point : m_points)
        point += shift;
}

void CPolygon::RotateBy(double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (auto& point : m_points)
        point = {point.x * c - point.y * s, point.x * s + point.y * c};
}

void CPolygon::Reflect(bool mirrorY, bool mirrorZ)
{
    if (!mirrorY && !mirrorZ)
        return;
    // Taken before the points change: one mirroring flips the orientation, two together keep it.
    // When Orient has to reverse the ring, point i becomes point n - 1 - i, so indices held by a
    // caller no longer match.
    const bool counterClockwise = !IsClockwise();
    for (auto& point : m_points)
    {
        if (mirrorY)
            point.x = -point.x;
        if (mirrorZ)
            point.y = -point.y;
    }
    Orient(counterClockwise);
}

// Scales about the origin; the tolerance stays in metres and does not scale along.
void CPolygon::Scale(double factor)
{
    for (auto& point : m_points)
        point *= factor;
}

void CPolygon::Bounds(Vec2<double>& least, Vec2<double>& greatest) const
{
    least = {};
    greatest = {};
    for (const auto& point : m_points)
    {
        if (!point.isValid())
            continue;
        // An invalid `least` means that no usable point has been seen yet, so the first one sets
        // both corners.
        if (!least.isValid())
        {
            least = greatest = point;
            continue;
        }
        least = {std::min(least.x, point.x), std::min(least.y, point.y)};
        greatest = {std::max(greatest.x, point.x), std::max(greatest.y, point.y)};
    }
}

CPolygon CPolygon::Offset(double distance) const
{
    CPolygon result(m_tolerance, m_type);
    const int n = NumPoint();
    if (distance == 0.0 || n < 3)
    {
        result.m_points = m_points;
        return result;
    }
    // Each side moves along its left normal: for a counter-clockwise outline that is inwards, for
    // a clockwise hole it is into the material around the hole.
    std::vector<CEdge> moved;
    moved.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const CEdge edge = Edge(i);
        const Vec2<double> d = edge.End() - edge.Start();
        const double length = d.norm();
        // A side this short has no reliable direction; it is dropped, and its neighbours then meet
        // directly.
        if (length <= m_tolerance)
            continue;
        const Vec2<double> normal{-d.y / length, d.x / length};
        moved.emplace_back(edge.Start() + normal * distance, edge.End() + normal * distance);
    }
    const size_t m = moved.size();
    for (size_t i = 0; i < m; ++i)
    {
        const CEdge& previous = moved[(i + m - 1) % m];
        const CEdge& current = moved[i];
        double t = 0.0;
        double u = 0.0;
        // Corner i starts moved side i, which keeps the point order. A counter-clockwise 10 x 10
        // square at the origin with distance 1 has its left side at y = 1 and its bottom at z = 1,
        // so the first corner is (1,1). Parallel neighbours have no crossing, and the moved start
        // point serves instead.
        if (previous.Intersect(current, t, u))
            result.AddPoint(previous.PointAt(t));
        else
            result.AddPoint(current.Start());
    }
    return result;
}

CPolygon CPolygon::ClipHalfPlane(const Vec2<double>& point, const Vec2<double>& normal) const
{
    CPolygon result(m_tolerance, m_type);
    const size_t n = m_points.size();
    if (n == 0)
        return result;
    auto side = [&](const Vec2<double>& p) { return (p - point).dot(normal); };
    for (size_t i = 0; i < n; ++i)
    {
        const Vec2<double>& current = m_points[i];
        const Vec2<double>& next = m_points[(i + 1) % n];
        const double sc = side(current);
        const double sn = side(next);
        if (sc >= 0.0)
            result.AddPoint(current);
        if ((sc >= 0.0) != (sn >= 0.0))
        {
            // The two ends lie on different sides, so sc - sn cannot be zero. With sc = -3 and sn
            // = 1, t = -3 / -4 = 0.75. The length of `normal` cancels, so it need not be a unit
            // vector.
            const double t = sc / (sc - sn);
            result.AddPoint(current + (next - current) * t);
        }
    }
    // Contact at a single corner or along one side can leave fewer than three points, which is
    // returned as an empty polygon.
    if (result.NumPoint() < 3)
        result.DeletePoints();
    return result;
}

std::pair<Vec2<double>, Vec2<double>> BoundsOf(const std::vector<CPolygon>& polygons)
{
    Vec2<double> least;
    Vec2<double> greatest;
    for (const auto& polygon : polygons)
    {
        Vec2<double> a;
        Vec2<double> b;
        polygon.Bounds(a, b);
        // A polygon without a usable point is skipped, so its NaN corners cannot enter the min and
        // max.
        if (!a.isValid())
            continue;
        if (!least.isValid())
        {
            least = a;
            greatest = b;
            continue;
        }
        least = {std::min(least.x, a.x), std::min(least.y, a.y)};
        greatest = {std::max(greatest.x, b.x), std::max(greatest.y, b.y)};
    }
    return {least, greatest};
}

} // namespace Kavro::Data
