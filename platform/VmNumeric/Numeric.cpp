#include "VmNumeric/Numeric.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace Kavro::Numeric
{

double Round(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled))
        return value;
    return std::round(scaled) / scale;
}

double FormatAngle(double angle)
{
    if (!std::isfinite(angle))
        return angle;
    constexpr double kFullTurn = 2.0 * std::numbers::pi;
    double wrapped = std::fmod(angle, kFullTurn);
    if (wrapped < 0.0)
        wrapped += kFullTurn;
    // fmod of a tiny negative angle plus a full turn can round up to exactly 2π.
    if (wrapped >= kFullTurn)
        wrapped = 0.0;
    return wrapped;
}

double TriangleArea(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c)
{
    return 0.5 * (b - a).cross(c - a).norm();
}

double TriangleArea(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c)
{
    return 0.5 * std::abs((b - a).cross(c - a));
}

double TetrahedronVolume(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                         const Vec3<double>& d)
{
    return std::abs((b - a).dot((c - a).cross(d - a))) / 6.0;
}

Vec3<double> SphereCentre(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                          const Vec3<double>& d)
{
    // Relative to a, the centre x solves 2 (p - a)·x = |p - a|² for p = b, c, d (Cramer's rule).
    const Vec3<double> u = b - a;
    const Vec3<double> v = c - a;
    const Vec3<double> w = d - a;
    const double det = 2.0 * u.dot(v.cross(w));
    const double scale = u.norm() * v.norm() * w.norm();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    if (!(std::abs(det) > 1e-14 * scale) || scale == 0.0)
        return {kInf, kInf, kInf};
    const Vec3<double> x =
        (v.cross(w) * u.squaredNorm() + w.cross(u) * v.squaredNorm() + u.cross(v) * w.squaredNorm()) /
        det;
    return a + x;
}

Vec2<double> CircleCentre(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c)
{
    const Vec2<double> u = b - a;
    const Vec2<double> v = c - a;
    const double det = 2.0 * u.cross(v);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    if (!(std::abs(det) > 1e-14 * u.norm() * v.norm()))
        return {kInf, kInf};
    const double uu = u.dot(u);
    const double vv = v.dot(v);
    return {a.x + (v.y * uu - u.y * vv) / det, a.y + (u.x * vv - v.x * uu) / det};
}

bool LineIntersect(const Vec2<double>& a1, const Vec2<double>& a2, const Vec2<double>& b1,
                   const Vec2<double>& b2, Vec2<double>& crossing)
{
    const Vec2<double> r = a2 - a1;
    const Vec2<double> s = b2 - b1;
    const double denominator = r.cross(s);
    if (!(std::abs(denominator) > 1e-14 * r.norm() * s.norm()))
        return false;
    const double t = (b1 - a1).cross(s) / denominator;
    crossing = a1 + r * t;
    return true;
}

} // namespace Kavro::Numeric
