#pragma once

// Topology of section regions: validity and overlay of polygon lists, carried by
// Boost.Geometry so that both stay near n log n in the number of points.

#include "VmData/CPolygon.h"

#include <optional>
#include <string>
#include <vector>

namespace Kavro::Data::detail
{

/// Why a polygon list cannot be a section region, and the polygon concerned (index into the
/// list; -1 when the fault belongs to the region as a whole).
struct RegionFault
{
    std::string reason;
    int polygon = -1;
};

/// Drops a closing point equal to the first and points equal to the one before them.
void DropRepeatedPoints(CPolygon& polygon);

/// Checks a region given as outlines (type 0), each followed by its holes (type 1), already
/// oriented (outlines counter-clockwise, holes clockwise): at least three points per polygon,
/// finite coordinates whose area integrals do not overflow, no polygon without area, no side
/// crossing or touching another except at shared corners of neighbours, holes inside their
/// outline and apart from each other, outlines apart, a positive net area. An empty list is a
/// valid (empty) region.
std::optional<RegionFault> CheckRegion(const std::vector<CPolygon>& polygons);

/// One ring alone, orientation ignored: the checks of `CheckRegion` that concern a single
/// polygon.
std::optional<RegionFault> CheckRing(const CPolygon& polygon);

/// Whether the outline `outline` (a valid ring, either orientation) keeps some area when every
/// side moves `inset` metres inwards: false when nothing of it lies farther than `inset` from
/// its boundary. A computation that fails answers true (nothing can be said against it).
bool HasRoomInside(const CPolygon& outline, double inset);

/// Whether a bar of `diameter` (m) at `position` (m) keeps the area integrals the section sums
/// finite (area, first and second moments about the origin), the rule outlines obey too.
bool BarIntegralsFinite(const Vec2<double>& position, double diameter);

/// The material of `region` outside the material of `cutter` (both valid regions as above),
/// as outlines each followed by its holes, oriented. Pieces whose net area is at most
/// `leastArea` (m²) are dropped.
std::vector<CPolygon> Difference(const std::vector<CPolygon>& region,
                                 const std::vector<CPolygon>& cutter, double leastArea);

/// For every side of every polygon of every geometry: whether it lies along a side of a polygon
/// of another geometry (its midpoint within `touch` of that side, the two sides parallel to
/// within `parallel` of the product of their lengths). One list per polygon, sides in point
/// order.
std::vector<std::vector<std::vector<bool>>>
SidesAlongOthers(const std::vector<std::vector<CPolygon>>& geometries, double touch,
                 double parallel);

} // namespace Kavro::Data::detail
