#include "importers/dxf_import/DxfSectionValidator.h"

#include "importers/dxf_import/detail/DxfText.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace Kavro::dxf_import
{
namespace
{

constexpr double kFlatnessTolerance = 1e-6; // mm, |z| allowed off the XY plane
const char* const kFlatHint = "Ensure all geometry is in the XY plane (Z=0).";

DxfDiagnostic ValidationError(const char* type, const std::string& layer, std::string message,
                              const char* suggestion)
{
    return DxfDiagnostic{kDxfError, 0, type, layer, std::move(message), suggestion};
}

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

} // namespace

std::vector<DxfDiagnostic> DxfSectionValidator::Validate(const SectionGeometry& geometry) const
{
    std::vector<DxfDiagnostic> diagnostics;
    if (!ValidateOuterPresence(geometry, diagnostics))
    {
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
    ValidatePolygonShape(geometry.outer, "OUTER", diagnostics);
}

void DxfSectionValidator::ValidateHolePolygons(const SectionGeometry& geometry,
                                               std::vector<DxfDiagnostic>& diagnostics)
{
    const bool containment = IsContainmentChecked(geometry.outer);
    for (const Polygon& hole : geometry.holes)
    {
        if (hole.vertices.empty())
        {
            continue;
        }
        ValidatePolygonShape(hole, "HOLES", diagnostics);
        if (!containment)
        {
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
        maxAbsZ = std::max(maxAbsZ, std::fabs(vertex.z));
        allFinite = allFinite && std::isfinite(vertex.x) && std::isfinite(vertex.y) &&
                    std::isfinite(vertex.z);
    }
    if (maxAbsZ > kFlatnessTolerance)
    {
        diagnostics.push_back(ValidationError(
            "LWPOLYLINE", layerName,
            "Non-zero Z coordinate detected (max |Z|=" + detail::FormatNumber(maxAbsZ) + ").",
            kFlatHint));
    }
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
    for (std::size_t i = 0, j = vertices.size() - 1; i < vertices.size(); j = i++)
    {
        const Vec3<double>& a = vertices[i];
        const Vec3<double>& b = vertices[j];
        if ((a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y))
        {
            const double crossingX = a.x + (point.y - a.y) / (b.y - a.y) * (b.x - a.x);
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
