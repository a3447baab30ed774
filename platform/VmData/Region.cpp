/*
 * Checks and cuts polygon regions by handing them to Boost.Geometry and translating the answers
 * back. A region is a flat list in which each outline is followed by its holes; Group turns it
 * into Boost polygons and keeps the list indices, so that a fault can name its polygon. CheckRing
 * and CheckRegion run cheap tests first and then Boost's validity test, whose failure FaultVisitor
 * records. Difference returns its pieces in the same list layout, and SidesAlongOthers finds
 * neighbouring sides through a spatial index.
 */
#include "VmData/detail/Region.h"

// Boost's math constants pull in a header Boost itself marks as deprecated, and g++ 12 takes the
// envelope state that Boost's overlay starts empty and fills on first use for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The overlay of Boost 1.74 rescales doubles to an integer grid unless told not to, which moves
// the crossing points by up to 1e-8 of the extent; later Boost releases no longer rescale.
#ifndef BOOST_GEOMETRY_NO_ROBUSTNESS
#define BOOST_GEOMETRY_NO_ROBUSTNESS
#endif
#ifndef BOOST_ALLOW_DEPRECATED_HEADERS
#define BOOST_ALLOW_DEPRECATED_HEADERS
#endif
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/buffer.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/difference.hpp>
#include <boost/geometry/algorithms/envelope.hpp>
#include <boost/geometry/algorithms/is_valid.hpp>
#include <boost/geometry/algorithms/within.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/geometry/strategies/buffer.hpp>
#include <boost/geometry/strategies/strategies.hpp>
#include <boost/range/begin.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace Kavro::Data::detail
{

namespace
{

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using BPoint = bg::model::d2::point_xy<double>;
/// Outlines counter-clockwise, holes clockwise, rings closed: the order `CSecGeom` stores.
using BPolygon = bg::model::polygon<BPoint, false, true>;
using BRing = BPolygon::ring_type;
using BMulti = bg::model::multi_polygon<BPolygon>;
using BBox = bg::model::box<BPoint>;

// A closed Boost ring repeats its first point at the end, so the 3 points of a triangle become 4.
// An empty polygon gives an empty ring.
BRing ToRing(const CPolygon& polygon)
{
    BRing ring;
    ring.reserve(polygon.Points().size() + 1);
    for (const auto& point : polygon.Points())
        ring.emplace_back(point.x, point.y);
    if (!polygon.Points().empty())
        ring.push_back(ring.front());
    return ring;
}

// DropRepeatedPoints takes the closing point off again: a square that arrives as 5 points leaves
// with 4.
CPolygon FromRing(const BRing& ring, int type)
{
    std::vector<Vec2<double>> points;
    points.reserve(ring.size());
    for (const auto& point : ring)
        points.push_back({point.x(), point.y()});
    CPolygon polygon(std::move(points), type);
    DropRepeatedPoints(polygon);
    return polygon;
}

/// A region as Boost polygons, with the index in the list of each outline and hole.
struct Grouped
{
    BMulti multi;
    std::vector<std::vector<int>> source; ///< [polygon][0] outline, [polygon][1 + k] hole k
};

/// Outlines each followed by their holes; a hole before any outline is left out and reported
/// through `orphan`.
Grouped Group(const std::vector<CPolygon>& polygons, int* orphan = nullptr)
{
    // A list of outline, hole, hole, outline gives two polygons with the sources {0, 1, 2} and
    // {3}. A hole belongs to the last outline before it, so the order of the list carries meaning.
    Grouped grouped;
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        const CPolygon& polygon = polygons[i];
        if (!polygon.IsVoid())
        {
            grouped.multi.emplace_back();
            grouped.multi.back().outer() = ToRing(polygon);
            grouped.source.push_back({static_cast<int>(i)});
        }
        else if (grouped.multi.empty())
        {
            // Keeps only the first such hole, provided the caller has set the variable to a
            // negative number.
            if (orphan != nullptr && *orphan < 0)
                *orphan = static_cast<int>(i);
        }
        else
        {
            grouped.multi.back().inners().push_back(ToRing(polygon));
            grouped.source.back().push_back(static_cast<int>(i));
        }
    }
    return grouped;
}

bool IntegralsFinite(const AreaIntegrals& integrals)
{
    return std::isfinite(integrals.area) && std::isfinite(integrals.sy) &&
           std::isfinite(integrals.sz) && std::isfinite(integrals.iyy) &&
           std::isfinite(integrals.izz) && std::isfinite(integrals.iyz);
}

/// Every point on the line through the first point and the point farthest from it.
bool AllOnOneLine(const std::vector<Vec2<double>>& points)
{
    // The list must not be empty. The farthest point gives the longest direction, so rounding
    // between close neighbours does not set the line.
    const Vec2<double>& first = points.front();
    Vec2<double> direction{0.0, 0.0};
    for (const auto& point : points)
        if ((point - first).norm() > direction.norm())
            direction = point - first;
    const double length = direction.norm();
    if (length == 0.0)
        return true;
    // The cross product is both lengths times the sine of the angle, so this bounds the sine at
    // 1e-12 whatever the size of the shape. A point equal to the first compares 0 > 0 and passes.
    for (const auto& point : points)
        if (std::abs(direction.cross(point - first)) > 1e-12 * length * (point - first).norm())
            return false;
    return true;
}

/// Records the first failure that `boost::geometry::is_valid` meets, and for crossings the two
/// sides concerned.
class FaultVisitor
{
public:
    bg::validity_failure_type failure = bg::no_failure;
    // Filled only for self-intersections; after another failure the two identifiers say nothing.
    bg::segment_identifier first;
    bg::segment_identifier second;

    // Boost passes the failure as template argument with zero, one or two further items, hence
    // three overloads. Returning false makes the shape invalid.
    template <bg::validity_failure_type Failure> bool apply() { return Record(Failure); }

    template <bg::validity_failure_type Failure, typename Data> bool apply(const Data& data)
    {
        // Has to be decided at compile time, because the data is a range of turns for this failure
        // and other types need not have these members. The first turn is enough to name two sides.
        if constexpr (Failure == bg::failure_self_intersections)
        {
            const auto& turn = *boost::begin(data);
            first = turn.operations[0].seg_id;
            second = turn.operations[1].seg_id;
        }
        return Record(Failure);
    }

    template <bg::validity_failure_type Failure, typename Data1, typename Data2>
    bool apply(const Data1&, const Data2&)
    {
        return Record(Failure);
    }

private:
    bool Record(bg::validity_failure_type found)
    {
        // Repeated points change no area integral and are allowed.
        if (found == bg::failure_duplicate_points)
            found = bg::no_failure;
        failure = found;
        return found == bg::no_failure;
    }
};

std::optional<RegionFault> Fault(std::string reason, int polygon)
{
    return RegionFault{std::move(reason), polygon};
}

/// The hole of `grouped` that lies outside its outline (there are no crossings).
int HoleOutside(const Grouped& grouped)
{
    for (size_t m = 0; m < grouped.multi.size(); ++m)
    {
        const BPolygon& polygon = grouped.multi[m];
        // The outline is tested without its holes. With them, a hole's corner would lie on the
        // polygon's own border, count as covered but not as within, and decide nothing.
        BPolygon outline;
        outline.outer() = polygon.outer();
        for (size_t k = 0; k < polygon.inners().size(); ++k)
        {
            for (const auto& point : polygon.inners()[k])
            {
                // Without crossings, one corner strictly inside settles the whole hole. A corner
                // on the outline settles nothing, so the next one is tried.
                if (bg::within(point, outline))
                    break;
                if (!bg::covered_by(point, outline))
                    return grouped.source[m][k + 1];
            }
        }
    }
    return -1;
}

/// A hole lying inside another hole of the same outline.
int HoleInsideHole(const Grouped& grouped)
{
    for (size_t m = 0; m < grouped.multi.size(); ++m)
    {
        const auto& inners = grouped.multi[m].inners();
        std::vector<BBox> boxes;
        for (const auto& ring : inners)
            boxes.push_back(bg::return_envelope<BBox>(ring));
        for (size_t a = 0; a < inners.size(); ++a)
        {
            for (size_t b = 0; b < inners.size(); ++b)
            {
                // A hole inside another has its box inside the other's box, so a pair that fails
                // this needs no point tests.
                if (a == b || !bg::covered_by(boxes[a], boxes[b]))
                    continue;
                BPolygon outer;
                // Holes run clockwise and an outer ring counter-clockwise, so the points are taken
                // in reverse.
                outer.outer().assign(inners[b].rbegin(), inners[b].rend());
                for (const auto& point : inners[a])
                {
                    if (bg::within(point, outer))
                        return grouped.source[m][a + 1];
                    if (!bg::covered_by(point, outer))
                        break;
                }
            }
        }
    }
    return -1;
}

/// A polygon with a corner where its sides turn straight back (neighbours of equal points
/// skipped); -1 when none is found.
int WithSpike(const std::vector<CPolygon>& polygons)
{
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        // A copy without repeats is needed, since a side of no length has dot product 0 and would
        // hide the turn at its corner.
        CPolygon polygon = polygons[i];
        DropRepeatedPoints(polygon);
        const auto& p = polygon.Points();
        const size_t n = p.size();
        for (size_t k = 0; k < n; ++k)
        {
            const Vec2<double> a = p[k] - p[(k + n - 1) % n];
            const Vec2<double> b = p[(k + 1) % n] - p[k];
            // Corners (0,0), (2,0), (1,0) give sides (2,0) and (-1,0): cross product 0, dot
            // product -2, a spike. A corner on a straight run has a positive dot product instead.
            // The test is exact, so a turn that is only nearly straight back is not found.
            if (a.cross(b) == 0.0 && a.dot(b) < 0.0)
                return static_cast<int>(i);
        }
    }
    return -1;
}

/// The same corners in any order and from any start.
bool SamePoints(const CPolygon& a, const CPolygon& b)
{
    if (a.NumPoint() != b.NumPoint())
        return false;
    auto sorted = [](std::vector<Vec2<double>> points)
    {
        // Sorting by x, then y, removes the effect of start corner and direction; the coordinates
        // must then match exactly.
        std::sort(points.begin(), points.end(),
                  [](const Vec2<double>& p, const Vec2<double>& q)
                  { return std::tie(p.x, p.y) < std::tie(q.x, q.y); });
        return points;
    };
    const auto pa = sorted(a.Points());
    const auto pb = sorted(b.Points());
    return std::equal(pa.begin(), pa.end(), pb.begin(),
                      [](const auto& p, const auto& q) { return p.x == q.x && p.y == q.y; });
}

} // namespace

// Removes points exactly equal to the one before, also across the closing corner: A, A, B, A
// becomes A, B. Equal points that are not neighbours stay.
void DropRepeatedPoints(CPolygon& polygon)
{
    const auto& points = polygon.Points();
    std::vector<Vec2<double>> kept;
    kept.reserve(points.size());
    for (const auto& point : points)
        if (kept.empty() || !(point.x == kept.back().x && point.y == kept.back().y))
            kept.push_back(point);
    // The size test keeps a lone point from being compared with itself and removed.
    while (kept.size() > 1 && kept.front().x == kept.back().x && kept.front().y == kept.back().y)
        kept.pop_back();
    if (kept.size() != points.size())
        polygon = CPolygon(std::move(kept), polygon.Type(), polygon.Tolerance());
}

namespace
{
/// The least mean width of an outline or hole, in metres.
constexpr double kLeastWidth = 1e-6;

/// The checks of one polygon that need no overlay machinery: points, finiteness, area, width.
std::optional<RegionFault> CheckRingAlone(const CPolygon& polygon)
{
    // Count and finiteness come first because the later tests rely on them. The reasons have no
    // subject and the index is -1; CheckRegion supplies both.
    const auto& points = polygon.Points();
    if (points.size() < 3)
        return Fault("needs at least three points", -1);
    for (const auto& point : points)
        if (!point.isValid())
            return Fault("has a coordinate that is not finite", -1);
    const AreaIntegrals integrals = polygon.Integrals();
    if (!IntegralsFinite(integrals))
        return Fault("has coordinates so large that its area or second moments overflow", -1);
    // Zero area has two causes: points on one line, or lobes that cancel, as in the bow-tie (0,0),
    // (1,1), (1,0), (0,1). The second is reported as a crossing.
    if (!(integrals.area != 0.0))
    {
        if (AllOnOneLine(points))
            return Fault("has no area", -1);
        return Fault("crosses itself", -1);
    }
    // Its area over its largest extent is its mean width across. Below a micrometre the
    // section's strain planes and load points lose every digit that tells them apart.
    double yMin = points.front().x, yMax = yMin, zMin = points.front().y, zMax = zMin;
    for (const auto& point : points)
    {
        yMin = std::min(yMin, point.x);
        yMax = std::max(yMax, point.x);
        zMin = std::min(zMin, point.y);
        zMax = std::max(zMax, point.y);
    }
    // A strip 1 m long and 0.5e-6 m wide has area 5e-7 against a limit of about 1e-6 and is
    // refused; at 2e-6 m wide it passes.
    if (std::fabs(integrals.area) < kLeastWidth * std::hypot(yMax - yMin, zMax - zMin))
        return Fault("is less than 0.001 mm across", -1);
    return std::nullopt;
}
} // namespace

std::optional<RegionFault> CheckRing(const CPolygon& polygon)
{
    if (auto fault = CheckRingAlone(polygon))
        return fault;
    const double area = polygon.SignedArea();
    BPolygon single;
    single.outer() = ToRing(polygon);
    // Boost expects an outer ring to run counter-clockwise and would report a clockwise one as a
    // fault. A closed ring stays closed when reversed.
    if (area < 0.0)
        std::reverse(single.outer().begin(), single.outer().end());
    FaultVisitor visitor;
    if (bg::is_valid(single, visitor, bg::default_strategy()))
        return std::nullopt;
    switch (visitor.failure)
    {
    case bg::failure_few_points:
        return Fault("needs at least three points", -1);
    case bg::failure_invalid_coordinate:
        return Fault("has a coordinate that is not finite", -1);
    case bg::failure_spikes:
        return Fault("doubles back on itself", -1);
    case bg::failure_self_intersections:
        return Fault("crosses or touches itself", -1);
    default:
        return Fault("has no area", -1);
    }
}

// Shrinks the outline by the inset and looks whether area is left. A 10 by 10 square with inset 4
// leaves 2 by 2 and has room; with inset 5 at most a rounding sliver remains, and it has none.
// Where no verdict can be had, the answer is true.
bool HasRoomInside(const CPolygon& outline, double inset)
{
    // The negated comparison sends NaN here too, along with zero and negative insets.
    if (!(inset > 0.0))
        return true;
    BPolygon polygon;
    polygon.outer() = ToRing(outline);
    if (outline.SignedArea() < 0.0)
        std::reverse(polygon.outer().begin(), polygon.outer().end());
    const double whole = bg::area(polygon);
    // An outline whose area overflows is for the finiteness checks to refuse.
    if (!std::isfinite(whole))
        return true;
    try
    {
        BMulti inner;
        namespace strategy = bg::strategy::buffer;
        bg::buffer(polygon, inner, strategy::distance_symmetric<double>(-inset),
                   strategy::side_straight(), strategy::join_miter(), strategy::end_flat(),
                   strategy::point_square());
        // What is left of an outline whose width is twice the inset is a sliver of rounding.
        const double left = bg::area(inner);
        return !std::isfinite(left) || left > whole * 1e-12;
    }
    catch (const std::exception&)
    {
        return true;
    }
}

// The products can overflow although the diameter and both coordinates are finite, so each one is
// formed and tested by itself.
bool BarIntegralsFinite(const Vec2<double>& position, double diameter)
{
    const double area = std::numbers::pi * diameter * diameter / 4.0;
    const double y = position.x;
    const double z = position.y;
    return std::isfinite(area) && std::isfinite(area * y) && std::isfinite(area * z) &&
           std::isfinite(area * y * y) && std::isfinite(area * z * z) &&
           std::isfinite(area * y * z);
}

// Stops at the first fault, going from cheap tests to costly ones. Later steps lean on earlier
// ones: Group would drop a leading hole, and Boost is given only finite rings with at least three
// points. An empty list has no fault.
std::optional<RegionFault> CheckRegion(const std::vector<CPolygon>& polygons)
{
    if (polygons.empty())
        return std::nullopt;
    if (polygons.front().IsVoid())
        return Fault("a hole comes before any outline", 0);
    AreaIntegrals total;
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        const char* subject = polygons[i].IsVoid() ? "hole " : "outline ";
        if (auto fault = CheckRingAlone(polygons[i]))
            return Fault(subject + fault->reason, static_cast<int>(i));
        total += polygons[i].Integrals();
    }
    // Each polygon passed this alone, but their sum can still overflow, and then no single polygon
    // is to blame.
    if (!IntegralsFinite(total))
        return Fault("coordinates so large that the area or second moments overflow", -1);

    // A hole equal to its outline leaves nothing; named before the crossing it also is.
    size_t outline = 0;
    for (size_t i = 1; i < polygons.size(); ++i)
    {
        if (!polygons[i].IsVoid())
        {
            outline = i;
            continue;
        }
        const double a = polygons[i].Area();
        const double b = polygons[outline].Area();
        // The areas are a cheap filter before the sorting in SamePoints. They may differ by 1e-12
        // relative, since another start corner or winding can round differently.
        if (std::abs(a - b) <= 1e-12 * b && SamePoints(polygons[i], polygons[outline]))
            return Fault("hole equals its outline", static_cast<int>(i));
    }

    const Grouped grouped = Group(polygons);
    FaultVisitor visitor;
    if (!bg::is_valid(grouped.multi, visitor, bg::default_strategy()))
    {
        switch (visitor.failure)
        {
        case bg::failure_self_intersections:
        {
            const auto& a = visitor.first;
            const auto& b = visitor.second;
            // Boost numbers the outline's ring -1 and the holes from 0, so adding 1 gives the
            // place in source. With sources {0, 1, 2} and {3}, ring 1 of polygon 0 is list entry
            // 2.
            auto index = [&](const bg::segment_identifier& id)
            {
                const auto multi = std::max<bg::signed_size_type>(0, id.multi_index);
                const auto& source = grouped.source[static_cast<size_t>(multi)];
                return source[static_cast<size_t>(id.ring_index + 1)];
            };
            const int later = std::max(index(a), index(b));
            // The order of these tests decides the wording: two polygons, then a ring with itself,
            // then a hole with its outline. What remains is two different holes of one outline.
            if (a.multi_index != b.multi_index)
                return Fault("outline crosses or overlaps another outline", later);
            if (a.ring_index == b.ring_index)
                return Fault(a.ring_index < 0 ? "outline crosses or touches itself"
                                              : "hole crosses or touches itself",
                             later);
            if (a.ring_index < 0 || b.ring_index < 0)
                return Fault("hole crosses or touches its outline", later);
            return Fault("holes cross or overlap", later);
        }
        case bg::failure_interior_rings_outside:
            return Fault("hole is not inside its outline", HoleOutside(grouped));
        case bg::failure_nested_interior_rings:
            return Fault("hole lies inside another hole", HoleInsideHole(grouped));
        case bg::failure_disconnected_interior:
            return Fault("holes cut the material apart", -1);
        case bg::failure_intersecting_interiors:
            return Fault("outline lies inside another outline", -1);
        case bg::failure_spikes:
        {
            // The visitor keeps no position for spikes, so the list is searched again. If the
            // exact test in WithSpike finds none, the index is -1 and the text says outline.
            const int index = WithSpike(polygons);
            const char* subject =
                index >= 0 && polygons[static_cast<size_t>(index)].IsVoid() ? "hole " : "outline ";
            return Fault(std::string(subject) + "doubles back on itself", index);
        }
        case bg::failure_invalid_coordinate:
            return Fault("a coordinate is not finite", -1);
        case bg::failure_few_points:
        case bg::failure_wrong_topological_dimension:
            // Sides so short or so close that the shape cannot be told from a line or a point.
            return Fault("outline has no area", -1);
        default:
            // The polygons are closed and oriented here, so what is left says only that the
            // shape is not one a section can have.
            return Fault("outline is not a shape a section can have", -1);
        }
    }
    if (!(total.area > 0.0))
        return Fault("net area is not positive", -1);
    return std::nullopt;
}

// Each piece comes back as an outline followed by its holes, the layout that Group and CheckRegion
// take.
std::vector<CPolygon> Difference(const std::vector<CPolygon>& region,
                                 const std::vector<CPolygon>& cutter, double leastArea)
{
    const Grouped from = Group(region);
    const Grouped by = Group(cutter);
    BMulti remainder;
    if (by.multi.empty())
        remainder = from.multi;
    else
        bg::difference(from.multi, by.multi, remainder);
    std::vector<CPolygon> result;
    for (const auto& polygon : remainder)
    {
        // The area is net of the piece's holes. A piece at or below the limit is dropped together
        // with them.
        if (!(bg::area(polygon) > leastArea))
            continue;
        result.push_back(FromRing(polygon.outer(), POLY_SOLID));
        for (const auto& inner : polygon.inners())
            result.push_back(FromRing(inner, POLY_VOID));
    }
    return result;
}

// Marks sides that run along a side of another geometry; the result is indexed by geometry,
// polygon and side. Only a side's middle is tested: one from 0 to 10 beside one from 0 to 4 has
// its middle at 5, a distance of 1 away, and stays unmarked when touch is below 1.
std::vector<std::vector<std::vector<bool>>>
SidesAlongOthers(const std::vector<std::vector<CPolygon>>& geometries, double touch,
                 double parallel)
{
    struct Side
    {
        size_t geometry;
        CEdge edge;
    };
    std::vector<Side> sides;
    std::vector<std::pair<BBox, size_t>> boxes;
    for (size_t g = 0; g < geometries.size(); ++g)
    {
        for (const auto& polygon : geometries[g])
        {
            for (int s = 0; s < polygon.NumPoint(); ++s)
            {
                const CEdge edge = polygon.Edge(s);
                BBox box(BPoint(std::min(edge.Start().x, edge.End().x),
                                std::min(edge.Start().y, edge.End().y)),
                         BPoint(std::max(edge.Start().x, edge.End().x),
                                std::max(edge.Start().y, edge.End().y)));
                // Must come before the push_back into sides, because the current size is the index
                // that side is about to get.
                boxes.emplace_back(box, sides.size());
                sides.push_back({g, edge});
            }
        }
    }
    const bgi::rtree<std::pair<BBox, size_t>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());

    std::vector<std::vector<std::vector<bool>>> flags(geometries.size());
    // Runs through the flat list in step with the loops below, which must visit geometries,
    // polygons and sides in the same order as those that filled it.
    size_t next = 0;
    std::vector<std::pair<BBox, size_t>> found;
    for (size_t g = 0; g < geometries.size(); ++g)
    {
        for (const auto& polygon : geometries[g])
        {
            std::vector<bool> marks(static_cast<size_t>(polygon.NumPoint()), false);
            for (size_t s = 0; s < marks.size(); ++s, ++next)
            {
                const CEdge& edge = sides[next].edge;
                const Vec2<double> middle = edge.PointAt(0.5);
                // A side within touch of the middle has a box that meets this square, so the
                // search can return extra sides but does not miss a near one.
                const BBox near(BPoint(middle.x - touch, middle.y - touch),
                                BPoint(middle.x + touch, middle.y + touch));
                found.clear();
                tree.query(bgi::intersects(near), std::back_inserter(found));
                for (const auto& [box, index] : found)
                {
                    const Side& other = sides[index];
                    if (other.geometry == g)
                        continue;
                    const Vec2<double> d = edge.End() - edge.Start();
                    const Vec2<double> e = other.edge.End() - other.edge.Start();
                    // The box search only preselects, so the true distance is tested here. The
                    // cross product over both lengths is the sine of the angle: parallel = 0.01
                    // allows about 0.57 degrees, and opposite directions count as parallel.
                    if (other.edge.DistanceTo(middle) <= touch &&
                        std::abs(d.cross(e)) <= parallel * edge.Length() * other.edge.Length())
                    {
                        marks[s] = true;
                        // One neighbour is enough. This leaves only the loop over the search
                        // results, so next still advances for each side.
                        break;
                    }
                }
            }
            flags[g].push_back(std::move(marks));
        }
    }
    return flags;
}

} // namespace Kavro::Data::detail
