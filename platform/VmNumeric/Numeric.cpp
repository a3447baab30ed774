#include "VmNumeric/Numeric.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>

namespace Kavro
{
namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
// Relative size below which a determinant counts as zero: the points are then coplanar
// (collinear, parallel) to within rounding of the products that form it.
constexpr double kSingular = 1e-14;
} // namespace

double Round(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // Round the shortest decimal text that reads back to the value: that is the number the user
    // typed and sees, so 2.675 rounds to 2.68 although its binary value lies just below.
    char text[64];
    const auto written =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::scientific);
    assert(written.ec == std::errc() && "64 characters hold any double");
    const std::string_view scientific(text, static_cast<size_t>(written.ptr - text));
    const size_t exponentAt = scientific.find('e');
    const bool negative = scientific.front() == '-';
    std::string digits;
    for (char c : scientific.substr(0, exponentAt))
        if (c >= '0' && c <= '9')
            digits += c;
    // The exponent reads "+03" or "-05"; from_chars takes no '+'.
    const char* exponentText = scientific.data() + exponentAt + 1;
    if (*exponentText == '+')
        ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, scientific.data() + scientific.size(), exponent);
    // value = 0.d1 d2 d3 ... × 10^(exponent + 1): keep the digits down to the wanted place.
    const long long keep = static_cast<long long>(exponent) + 1 + decimals;
    if (keep >= static_cast<long long>(digits.size()))
        return value;
    if (keep < 0)
        return 0.0;
    std::string kept = digits.substr(0, static_cast<size_t>(keep));
    if (digits[static_cast<size_t>(keep)] >= '5')
    {
        // Halves and above go away from zero: add one unit in the last kept place.
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9')
            kept[--i] = '0';
        if (i == 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i - 1];
    }
    if (kept.empty() || kept.find_first_not_of('0') == std::string::npos)
        return 0.0;
    const std::string rounded =
        (negative ? "-" : "") + kept + "e" + std::to_string(-static_cast<long long>(decimals));
    double result = value;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
    return result;
}

double FormatAngle(double angle)
{
    if (!std::isfinite(angle))
        return angle;
    constexpr double kFullTurn = 2.0 * std::numbers::pi;
    double wrapped = std::fmod(angle, kFullTurn);
    if (wrapped < 0.0)
        wrapped += kFullTurn;
    // A tiny negative angle plus a full turn rounds to exactly 2π, which is one turn too many.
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

double TetrahedronVolume(double ax, double ay, double az, double bx, double by, double bz,
                         double cx, double cy, double cz, double dx, double dy, double dz)
{
    return TetrahedronVolume({ax, ay, az}, {bx, by, bz}, {cx, cy, cz}, {dx, dy, dz});
}

bool SphereCentre(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                  const Vec3<double>& d, Vec3<double>& centre)
{
    // Relative to a, the centre x solves 2 (p - a)·x = |p - a|² for p = b, c, d (Cramer's rule).
    const Vec3<double> u = b - a;
    const Vec3<double> v = c - a;
    const Vec3<double> w = d - a;
    const double det = 2.0 * u.dot(v.cross(w));
    const double scale = u.norm() * v.norm() * w.norm();
    if (!std::isfinite(det) || !std::isfinite(scale) || !(std::abs(det) > kSingular * scale))
    {
        centre = {kInf, kInf, kInf};
        return false;
    }
    const Vec3<double> x = (v.cross(w) * u.squaredNorm() + w.cross(u) * v.squaredNorm() +
                            u.cross(v) * w.squaredNorm()) /
                           det;
    centre = a + x;
    return true;
}

Vec3<double> SphereCentre(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                          const Vec3<double>& d)
{
    Vec3<double> centre;
    SphereCentre(a, b, c, d, centre);
    return centre;
}

Vec2<double> CircleCentre(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c)
{
    const Vec2<double> u = b - a;
    const Vec2<double> v = c - a;
    const double det = 2.0 * u.cross(v);
    const double scale = u.norm() * v.norm();
    if (!std::isfinite(det) || !std::isfinite(scale) || !(std::abs(det) > kSingular * scale))
        return {kInf, kInf};
    const double uu = u.dot(u);
    const double vv = v.dot(v);
    return {a.x + (v.y * uu - u.y * vv) / det, a.y + (u.x * vv - v.x * uu) / det};
}

bool LineIntersect(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c,
                   const Vec2<double>& direction, Vec2<double>& crossing)
{
    const Vec2<double> side = c - b;
    const double denominator = direction.cross(side);
    const double scale = direction.norm() * side.norm();
    if (!std::isfinite(denominator) || !std::isfinite(scale) ||
        !(std::abs(denominator) > kSingular * scale))
        return false;
    // a + t·direction lies on the line through b and c when (a + t·direction - b) × side = 0.
    const double t = (b - a).cross(side) / denominator;
    const Vec2<double> point = a + direction * t;
    if (!point.isValid())
        return false;
    crossing = point;
    return true;
}

} // namespace Kavro
