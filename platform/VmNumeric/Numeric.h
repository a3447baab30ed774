#pragma once

#include "VmUtil/Vec.h"

namespace Kavro::Numeric
{

/// `value` rounded to `decimals` decimal places, halves away from zero. Negative `decimals`
/// round to tens, hundreds, ...
double Round(double value, int decimals);

/// An angle in radians brought into [0, 2π).
double FormatAngle(double angle);

/// Area of the triangle (a, b, c); never negative.
double TriangleArea(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c);
double TriangleArea(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c);

/// Volume of the tetrahedron (a, b, c, d); never negative.
double TetrahedronVolume(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                         const Vec3<double>& d);

/// Centre of the sphere through four points. Four coplanar (or coincident) points have no such
/// sphere: every component of the answer is then non-finite.
Vec3<double> SphereCentre(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c,
                          const Vec3<double>& d);

/// Centre of the circle through three points; collinear points give non-finite components.
Vec2<double> CircleCentre(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c);

/// Intersection of the infinite lines through (a1, a2) and (b1, b2). Returns false, leaving
/// `crossing` unchanged, when the lines are parallel or a line is degenerate.
bool LineIntersect(const Vec2<double>& a1, const Vec2<double>& a2, const Vec2<double>& b1,
                   const Vec2<double>& b2, Vec2<double>& crossing);

} // namespace Kavro::Numeric
