#pragma once

// Exact signs of the orientation and in-circle / in-sphere determinants of points given as
// doubles. Each is first evaluated in double precision with an error bound; only when the bound
// does not settle the sign is the determinant evaluated exactly, as a sum of non-overlapping
// doubles (floating-point expansions). The answer never depends on rounding: triangulations
// built on these tests stay consistent for points in any position, collinear, coplanar,
// co-circular or co-spherical ones included.

namespace Kavro::Geom
{

/// Positive when a, b, c run counter-clockwise, negative when clockwise, zero when collinear.
/// Points are (x, y) pairs.
double Orient2D(const double* a, const double* b, const double* c);

/// Positive when d lies inside the circle through a, b, c (counter-clockwise), negative when
/// outside, zero on it. The sign flips when a, b, c run clockwise.
double InCircle(const double* a, const double* b, const double* c, const double* d);

/// det[a - d; b - d; c - d]: positive when d lies below the plane through a, b, c seen with
/// a, b, c counter-clockwise from above, negative above, zero when coplanar. Points are
/// (x, y, z) triples.
double Orient3D(const double* a, const double* b, const double* c, const double* d);

/// Positive when e lies inside the sphere through a, b, c, d, negative outside, zero on it,
/// for Orient3D(a, b, c, d) positive; the sign flips when it is negative.
double InSphere(const double* a, const double* b, const double* c, const double* d,
                const double* e);

} // namespace Kavro::Geom
