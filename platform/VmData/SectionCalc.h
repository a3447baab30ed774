#pragma once

#include "VmData/CPolygon.h"

#include <vector>

namespace Kavro::Data::SectionCalc
{

/// Section properties of a polygon region (outlines counter-clockwise, holes clockwise, metres)
/// beyond the exact area integrals of `CSecGeom::PropertiesOf`. "About y" means bending about an
/// axis parallel to y through the centroid (stresses vary with z); "about z" likewise with y.

/// Elastic section modulus: second moment over the greatest distance of a vertex from the axis,
/// m³. With `principal`, about the principal axis u (aboutY) or v instead. NaN without area.
double ElasticModulus(const std::vector<CPolygon>& polygons, bool aboutY, bool principal);

/// Radius of gyration sqrt(I / A), m; `principal` as for `ElasticModulus`.
double RadiusOfGyration(const std::vector<CPolygon>& polygons, bool aboutY, bool principal);

/// Plastic section modulus, m³: the first moment of the whole area about the equal-area axis
/// (the line parallel to the bending axis that halves the area), ∫ |z - zp| dA. The axis is found
/// by bisection to machine precision and both halves are integrated exactly by clipping the
/// polygons, so the value is exact for polygons (b h² / 4 for a rectangle).
double PlasticModulus(const std::vector<CPolygon>& polygons, bool aboutY);

/// Height of the equal-area axis: z for aboutY, y otherwise, m.
double EqualAreaAxis(const std::vector<CPolygon>& polygons, bool aboutY);

/// Shear area factor k (shear area = k A) from the elementary shear-flow distribution
/// tau = V Q / (I b) and equal shear strain energy: k = I² / (A ∫ Q² / b dz). Q (first moment of
/// the area beyond the level) and b (width at the level) are exact for polygons; the integral
/// uses Gauss-Legendre quadrature between vertex levels. Gives 5/6 for a rectangle and 0.9 for a
/// circle. Walls inclined to the shear direction are taken by their width across that direction,
/// so a thin circular tube gets 2/3 where the flow along its wall gives 1/2. aboutY: shear along
/// z with Iyy.
double ShearFactor(const std::vector<CPolygon>& polygons, bool aboutY);

/// Torsion constant J, m⁴:
/// - a single rectangle: the exact Saint-Venant series;
/// - any other outline without holes: Prandtl's stress function solved by finite differences on a
///   grid of 100 cells along the longer side, with the Shortley-Weller stencil at the outline
///   (error of order h² away from re-entrant corners: within about 0.01 % for convex shapes,
///   up to about 1 % for shapes with re-entrant corners or parts only a few cells wide);
/// - an outline with holes (approximate): the greater of Saint-Venant's J = A⁴ / (4 π² Ip) and
///   the smaller of the polar moment Ip and Bredt's single-cell value 4 Am² t / Pm, with Am and
///   Pm the mean of the outer and inner area and perimeter and t = (outer area - hole area) / Pm
///   (exact for a circular tube, within about 10 % for compact hollow boxes).
/// Disjoint outlines add their own values.
double TorsionConstant(const std::vector<CPolygon>& polygons);

/// Width of the region along a line at height `level` (z for alongY, else y), m.
double WidthAt(const std::vector<CPolygon>& polygons, double level, bool alongY);

} // namespace Kavro::Data::SectionCalc
