#pragma once

#include "importers/dxf_import/DxfImportResult.h"

#include <string>
#include <vector>

namespace Kavro::dxf_import
{

/// Checks a built section in millimetres: every polygon flat (|z| <= 1e-6 mm), of at least 3
/// vertices and closed; every circle centre flat; every coordinate and radius finite; a closed
/// outline of at least 3 finite vertices neither without area (all on one line) nor crossing or
/// touching itself (a zero-area outline off one line crosses itself); and, when
/// the outline is closed with at least 3 vertices, every hole vertex, circular-hole centre and
/// rebar centre inside it. Only those points are tested: a circle or hole edge that crosses the
/// outline passes. Every diagnostic is an Error with line 0 and the canonical layer name. Holds
/// no data; changes nothing.
class DxfSectionValidator
{
public:
    /// The findings, outline first, then each hole, each circular hole, each rebar.
    std::vector<DxfDiagnostic> Validate(const SectionGeometry& geometry) const;

    /// True when the outline has vertices; otherwise appends "No OUTER boundary polygon found.".
    static bool ValidateOuterPresence(const SectionGeometry& geometry,
                                      std::vector<DxfDiagnostic>& diagnostics);
    static void ValidateOuterBoundary(const SectionGeometry& geometry,
                                      std::vector<DxfDiagnostic>& diagnostics);
    static void ValidateHolePolygons(const SectionGeometry& geometry,
                                     std::vector<DxfDiagnostic>& diagnostics);
    static void ValidateCircularHoles(const SectionGeometry& geometry,
                                      std::vector<DxfDiagnostic>& diagnostics);
    static void ValidateRebars(const SectionGeometry& geometry,
                               std::vector<DxfDiagnostic>& diagnostics);

    /// Flatness, at least 3 vertices, closure and finite coordinates of one polygon.
    static void ValidatePolygonShape(const Polygon& polygon, const std::string& layerName,
                                     std::vector<DxfDiagnostic>& diagnostics);

    /// Flatness of the centre and finite centre and radius of one circle.
    static void ValidateCircleShape(const Circle& circle, const std::string& layerName,
                                    std::vector<DxfDiagnostic>& diagnostics);

    /// Even-odd ray test in plan; points on the lower and left edges of an axis-aligned
    /// rectangle count as inside, on its upper and right edges as outside. False for fewer than
    /// 3 vertices.
    static bool IsPointInsidePolygon(const Vec2<double>& point, const Polygon& polygon);

    /// The point test on the centre; the radius plays no part.
    static bool IsCircleInsidePolygon(const Circle& circle, const Polygon& polygon);
};

} // namespace Kavro::dxf_import
