/*
 * Checks a section already scaled to millimetres and gathers an Error for each rule it breaks. A
 * missing outline ends the run at once; otherwise the outline, the hole polygons, the circular
 * holes and the bars are checked in turn. Each shape goes through a common shape check, and holes
 * and bars are then tested for lying inside the outline, provided that the outline is closed and
 * has enough vertices. The area and crossing tests on the outline rely on finite coordinates,
 * which are confirmed just before. The checks do not stop at the first finding, so one shape can
 * give several Errors.
 */
#include "importers/dxf_import/DxfSectionValidator.h"

#include "importers/dxf_import/detail/DxfText.h"

// The same Boost.Geometry settings as the section geometry of the data library (see there).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#ifndef BOOST_GEOMETRY_NO_ROBUSTNESS
#define BOOST_GEOMETRY_NO_ROBUSTNESS
#endif
#ifndef BOOST_ALLOW_DEPRECATED_HEADERS
#define BOOST_ALLOW_DEPRECATED_HEADERS
#endif
#include <boost/geometry/algorithms/is_valid.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace Kavro::dxf_import
{
namespace
{

// The limit is absolute, so it means what it says only after scaling: applied to coordinates in
// metres it would let through 0.001 mm.
constexpr double kFlatnessTolerance = 1e-6; // mm, |z| allowed off the XY plane
const char* const kFlatHint = "Ensure all geometry is in the XY plane (Z=0).";

// The line number is 0 because polygons and circles of the built section no longer carry their
// place in the drawing.
DxfDiagnostic ValidationError(const char* type, const std::string& layer, std::string message,
                              const char* suggestion)
{
    return DxfDiagnostic{kDxfError, 0, type, layer, std::move(message), suggestion};
}

// Gate for the tests against the outline. An open or too short outline has its own Error already;
// without this gate each hole and bar could add a misleading one about lying outside.
bool IsContainmentChecked(const Polygon& outer)
{
    return outer.isClosed && outer.vertices.size() >= 3;
}

DxfDiagnostic NonFiniteError(const char* type, const std::string& layer)
{
    // Infinite or undefined numbers read from the drawing, or scaled past the largest double,
    // would reach the section as garbage.
    return ValidationError(type, layer, "Non-finite coordinate or radius detected.",
                           "Ensure all coordinates and radii are finite numbers.");
}

/// Every vertex within 1e-12 (relative) of the line through the first vertex and the vertex
/// farthest from it.
bool AllOnOneLine(const std::vector<Vec3<double>>& vertices)
{
    // The list must not be empty; the caller makes sure of at least three vertices.
    const Vec3<double>& first = vertices.front();
    double dx = 0.0;
    double dy = 0.0;
    // The farthest vertex gives the longest base line for the test. Taking simply the second
    // vertex would fail when it coincides with the first, since the direction would then be zero.
    for (const Vec3<double>& v : vertices)
    {
        if (std::hypot(v.x - first.x, v.y - first.y) > std::hypot(dx, dy))
        {
            dx = v.x - first.x;
            dy = v.y - first.y;
        }
    }
    const double length = std::hypot(dx, dy);
    for (const Vec3<double>& v : vertices)
    {
        const double ex = v.x - first.x;
        const double ey = v.y - first.y;
        // The cross product equals both lengths times the sine of the angle between them, so this
        // compares the sine with 1e-12 whatever the size of the outline. With the far vertex at
        // (100, 0) from the first and another at (50, 1), it is 100 * 1 - 0 * 50 = 100, far over
        // the limit, so the outline is not a line. If all vertices coincide both sides are 0 and
        // the result is true.
        if (std::fabs(dx * ey - dy * ex) > 1e-12 * length * std::hypot(ex, ey))
        {
            return false;
        }
    }
    return true;
}

/// Twice the signed area in plan, taken about the first vertex.
double TwiceSignedArea(const std::vector<Vec3<double>>& vertices)
{
    // Measuring from the first vertex keeps the products small for a section drawn far from the
    // origin, where large terms that nearly cancel would lose digits.
    const Vec3<double>& base = vertices.front();
    double sum = 0.0;
    for (std::size_t i = 0; i < vertices.size(); ++i)
    {
        const Vec3<double>& p = vertices[i];
        // The index wraps round, so the closing side from the last vertex to the first is included
        // although the first vertex is not repeated in the list.
        const Vec3<double>& q = vertices[(i + 1) % vertices.size()];
        // Positive for counter-clockwise order: a 200 by 100 rectangle drawn that way gives 0 +
        // 20000 + 20000 + 0 = 40000, and -40000 when drawn clockwise.
        sum += (p.x - base.x) * (q.y - base.y) - (q.x - base.x) * (p.y - base.y);
    }
    return sum;
}

/// True when two sides of the closed outline cross or touch other than at the corner that
/// neighbouring sides share (Boost.Geometry's validity test, in n log n).
bool CrossesItself(const std::vector<Vec3<double>>& vertices, bool counterClockwise)
{
    namespace bg = boost::geometry;
    using Point = bg::model::d2::point_xy<double>;
    // The template arguments ask for a counter-clockwise ring (`false`) that repeats its first
    // point at the end (`true`); the steps below bring the vertices into that form.
    bg::model::polygon<Point, false, true> polygon;
    auto& ring = polygon.outer();
    ring.reserve(vertices.size() + 1);
    for (const Vec3<double>& v : vertices)
    {
        ring.emplace_back(v.x, v.y);
    }
    if (!counterClockwise)
    {
        // Turning a clockwise outline round keeps the drawing direction from counting as a
        // validity failure of its own.
        std::reverse(ring.begin(), ring.end());
    }
    ring.push_back(ring.front());
    bg::validity_failure_type failure = bg::no_failure;
    bg::is_valid(polygon, failure);
    // The reason is read instead of the plain yes or no, because only crossings and spikes (a side
    // running back over itself) matter here. Other reasons, such as too few points, do not make
    // the outline self-crossing.
    return failure == bg::failure_self_intersections || failure == bg::failure_spikes;
}

} // namespace

std::vector<DxfDiagnostic> DxfSectionValidator::Validate(const SectionGeometry& geometry) const
{
    std::vector<DxfDiagnostic> diagnostics;
    if (!ValidateOuterPresence(geometry, diagnostics))
    {
        // One Error is enough here: without an outline the remaining checks have nothing to
        // compare with.
        return diagnostics;
    }
    ValidateOuterBoundary(geometry, diagnostics);
    ValidateHolePolygons(geometry, diagnostics);
    ValidateCircularHoles(geometry, diagnostics);
    ValidateRebars(geometry, diagnostics);
    return diagnostics;
}

bool DxfSectionValidator::ValidateOuterPresence(const SectionGeometry& geometry,
                                                std::vector<DxfDiagnostic>& diagnostics)
{
    if (!geometry.outer.vertices.empty())
    {
        return true;
    }
    diagnostics.push_back(ValidationError("", "OUTER", "No OUTER boundary polygon found.",
                                          "Add exactly one closed LWPOLYLINE on the OUTER layer."));
    return false;
}

void DxfSectionValidator::ValidateOuterBoundary(const SectionGeometry& geometry,
                                                std::vector<DxfDiagnostic>& diagnostics)
{
    // Run before the early return below, so an open, short or non-finite outline is still
    // reported.
    ValidatePolygonShape(geometry.outer, "OUTER", diagnostics);
    const std::vector<Vec3<double>>& vertices = geometry.outer.vertices;
    // Only x and y are looked at, because the area and crossing tests work in plan. A NaN makes
    // comparisons false, so the line test could take such an outline for a straight line.
    const bool finite =
        std::all_of(vertices.begin(), vertices.end(),
                    [](const Vec3<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y); });
    if (!IsContainmentChecked(geometry.outer) || !finite)
    {
        return;
    }
    // An outline without area or crossing itself is no cross-section: its area and moments
    // would be nonsense, so it must not leave the importer.
    const double twiceArea = TwiceSignedArea(vertices);
    // Asked before the crossing test because vertices on one line also give zero area and would
    // otherwise be reported as an outline that crosses itself.
    if (AllOnOneLine(vertices))
    {
        diagnostics.push_back(ValidationError(
            "LWPOLYLINE", "OUTER", "OUTER boundary has zero area: its vertices lie on one line.",
            "Draw the outline so that it encloses the cross-section."));
    }
    else if (twiceArea == 0.0 || CrossesItself(vertices, twiceArea > 0.0))
    {
        // Zero area off one line means that loops cancel out. The bow-tie (0,0), (100,100),
        // (100,0), (0,100) sums to -10000 + 10000 = 0, so it is caught without the Boost test; a
        // figure with unequal loops has an area left and is found by that test.
        diagnostics.push_back(ValidationError(
            "LWPOLYLINE", "OUTER", "OUTER boundary crosses itself.",
            "Redraw the outline so that its edges meet only at their shared corners."));
    }
}

void DxfSectionValidator::ValidateHolePolygons(const SectionGeometry& geometry,
                                               std::vector<DxfDiagnostic>& diagnostics)
{
    const bool containment = IsContainmentChecked(geometry.outer);
    for (const Polygon& hole : geometry.holes)
    {
        if (hole.vertices.empty())
        {
            // A hole without vertices is passed over without a finding.
            continue;
        }
        ValidatePolygonShape(hole, "HOLES", diagnostics);
        if (!containment)
        {
            // The shape findings of the hole stay in the list; only the test against the outline
            // is left out.
            continue;
        }
        for (const Vec3<double>& vertex : hole.vertices)
        {
            if (!IsPointInsidePolygon(Vec2<double>{vertex.x, vertex.y}, geometry.outer))
            {
                diagnostics.push_back(ValidationError(
                    "LWPOLYLINE", "HOLES",
                    "Hole polygon has one or more vertices outside the OUTER boundary.",
                    "Ensure all hole vertices are within the outer boundary (and the hole is "
                    "fully contained)."));
                // One Error per hole is enough, however many of its vertices lie outside.
                break;
            }
        }
    }
}

void DxfSectionValidator::ValidateCircularHoles(const SectionGeometry& geometry,
                                                std::vector<DxfDiagnostic>& diagnostics)
{
    const bool containment = IsContainmentChecked(geometry.outer);
    for (const Circle& circle : geometry.circularHoles)
    {
        ValidateCircleShape(circle, "HOLES", diagnostics);
        // Independent of the shape check above, so a circle off the plane and outside the outline
        // gives two Errors.
        if (containment && !IsCircleInsidePolygon(circle, geometry.outer))
        {
            diagnostics.push_back(ValidationError(
                "CIRCLE", "HOLES", "Circular hole is not inside the OUTER boundary.",
                "Ensure all circular holes are fully contained within the outer boundary."));
        }
    }
}

void DxfSectionValidator::ValidateRebars(const SectionGeometry& geometry,
                                         std::vector<DxfDiagnostic>& diagnostics)
{
    const bool containment = IsContainmentChecked(geometry.outer);
    for (const Circle& circle : geometry.rebars)
    {
        ValidateCircleShape(circle, "REBAR", diagnostics);
        // The same centre test as for circular holes, but reported under REBAR so that the user
        // looks on the right layer.
        if (containment && !IsCircleInsidePolygon(circle, geometry.outer))
        {
            diagnostics.push_back(
                ValidationError("CIRCLE", "REBAR", "Rebar circle is not inside the OUTER boundary.",
                                "Ensure all rebar circles are within the outer boundary."));
        }
    }
}

void DxfSectionValidator::ValidatePolygonShape(const Polygon& polygon,
                                               const std::string& layerName,
                                               std::vector<DxfDiagnostic>& diagnostics)
{
    double maxAbsZ = 0.0;
    bool allFinite = true;
    for (const Vec3<double>& vertex : polygon.vertices)
    {
        // Keeps the largest height, so a polygon gives one flatness Error that names its worst
        // vertex. A NaN does not replace the maximum, because `std::max` keeps its first argument
        // when the comparison is false; `allFinite` catches it instead.
        maxAbsZ = std::max(maxAbsZ, std::fabs(vertex.z));
        allFinite = allFinite && std::isfinite(vertex.x) && std::isfinite(vertex.y) &&
                    std::isfinite(vertex.z);
    }
    // A height of exactly 1e-6 mm still passes.
    if (maxAbsZ > kFlatnessTolerance)
    {
        diagnostics.push_back(ValidationError(
            "LWPOLYLINE", layerName,
            "Non-zero Z coordinate detected (max |Z|=" + detail::FormatNumber(maxAbsZ) + ").",
            kFlatHint));
    }
    // The count is taken after a repeated last vertex was removed: a triangle drawn as A, B, C, A
    // counts 3 and passes, while A, B, A counts 2 and fails.
    if (polygon.vertices.size() < 3)
    {
        diagnostics.push_back(ValidationError(
            "LWPOLYLINE", layerName,
            "Polyline has fewer than 3 vertices (" + std::to_string(polygon.vertices.size()) +
                " found).",
            "Ensure the polyline defines a valid polygon with at least 3 vertices."));
    }
    if (!polygon.isClosed)
    {
        diagnostics.push_back(ValidationError(
            "LWPOLYLINE", layerName,
            "Polyline is not closed (closed flag not set and first/last vertices differ).",
            "Close the polyline in your CAD application or set the closed flag."));
    }
    if (!allFinite)
    {
        diagnostics.push_back(NonFiniteError("LWPOLYLINE", layerName));
    }
}

void DxfSectionValidator::ValidateCircleShape(const Circle& circle, const std::string& layerName,
                                              std::vector<DxfDiagnostic>& diagnostics)
{
    const double absZ = std::fabs(circle.center.z);
    // A NaN height compares false here and is reported by the finite test below; an infinite one
    // gives both Errors.
    if (absZ > kFlatnessTolerance)
    {
        diagnostics.push_back(ValidationError(
            "CIRCLE", layerName,
            "Non-zero Z coordinate detected on circle center (|Z|=" + detail::FormatNumber(absZ) +
                ").",
            kFlatHint));
    }
    if (!std::isfinite(circle.center.x) || !std::isfinite(circle.center.y) ||
        !std::isfinite(circle.center.z) || !std::isfinite(circle.radius))
    {
        diagnostics.push_back(NonFiniteError("CIRCLE", layerName));
    }
}

bool DxfSectionValidator::IsPointInsidePolygon(const Vec2<double>& point, const Polygon& polygon)
{
    const std::vector<Vec3<double>>& vertices = polygon.vertices;
    if (vertices.size() < 3)
    {
        return false;
    }
    bool inside = false;
    // `j` trails `i` by one and starts at the last vertex, so the closing side is the first one
    // tested.
    for (std::size_t i = 0, j = vertices.size() - 1; i < vertices.size(); j = i++)
    {
        const Vec3<double>& a = vertices[i];
        const Vec3<double>& b = vertices[j];
        // Each side includes its lower end and excludes its upper end. A ray through a corner
        // where the outline carries on upwards therefore counts it once, and a horizontal side
        // never matches, which keeps the division below from dividing by zero.
        if ((a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y))
        {
            // Where the side meets the height of the point. For the rectangle (0,0), (200,0),
            // (200,100), (0,100) and the point (50, 40), the right side gives 200 + 0.6 * 0 = 200
            // and the left side gives 0.
            const double crossingX = a.x + (point.y - a.y) / (b.y - a.y) * (b.x - a.x);
            // Only crossings to the right of the point count. In that example 50 < 200 flips the
            // result and 50 < 0 does not, so one crossing leaves the point inside.
            if (point.x < crossingX)
            {
                inside = !inside;
            }
        }
    }
    return inside;
}

bool DxfSectionValidator::IsCircleInsidePolygon(const Circle& circle, const Polygon& polygon)
{
    return IsPointInsidePolygon(Vec2<double>{circle.center.x, circle.center.y}, polygon);
}

} // namespace Kavro::dxf_import
