#pragma once

#include "VmUtil/Vec.h"

namespace Kavro
{

/// `value` rounded to `decimals` decimal places, halves away from zero; negative `decimals`
/// round to tens, hundreds, ... The rounding works on the shortest decimal text of the value
/// (the text that reads back to it), so 2.675 gives 2.68 and 1.005 gives 1.01, as by hand; the
/// result is the double nearest the rounded decimal. A result of zero is +0. Non-finite values
/// come back unchanged.
double Round(double value, int decimals);

/// An angle in radians brought into one turn, [0, 2π). Non-finite angles come back unchanged.
double FormatAngle(double angle);

/// Area of the triangle (a, b, c); never negative.
double TriangleArea(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c);
double TriangleArea(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c);

/// Volume of the tetrahedron (a, b, c, d); never negative.
double TetrahedronVolume(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                         const Vec3<double>& d);
/// The same from the twelve coordinates x, y, z of a, b, c and d in that order.
double TetrahedronVolume(double ax, double ay, double az, double bx, double by, double bz,
                         double cx, double cy, double cz, double dx, double dy, double dz);

/// Centre of the sphere through four points. Four coplanar (or coincident, or non-finite)
/// points have no such sphere: every component of the answer is then +infinity, so that a
/// radius taken from it is not finite.
Vec3<double> SphereCentre(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                          const Vec3<double>& d);
/// The same, with the centre written to `centre`; returns false when there is no sphere
/// (`centre` then holds +infinity in every component).
bool SphereCentre(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                  const Vec3<double>& d, Vec3<double>& centre);

/// Centre of the circle through three points; collinear points give +infinity components.
Vec2<double> CircleCentre(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c);

/// Crossing of the infinite line through `a` along `direction` with the infinite line through
/// `b` and `c`. Returns false, leaving `crossing` unchanged, when the lines are parallel, when
/// `direction` is zero or `b` equals `c`, or when an input is not finite.
bool LineIntersect(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c,
                   const Vec2<double>& direction, Vec2<double>& crossing);

} // namespace Kavro
