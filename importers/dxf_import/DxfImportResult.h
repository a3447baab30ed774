#pragma once

#include "PxExport.h"
#include "importers/dxf_import/detail/DxfVec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kavro::dxf_import
{

/// Drawing units of the DXF header variable $INSUNITS that the importer keeps. Every other code
/// (miles included) is `Unknown`.
enum class DxfUnit : std::int32_t
{
    Unknown = -1,    ///< not given or not recognised; millimetres are assumed
    Unitless = 0,    ///< drawing says it has no units; millimetres are assumed
    Inches = 1,      ///< 25.4 mm
    Feet = 2,        ///< 304.8 mm
    Millimetres = 4, ///< 1 mm
    Centimetres = 5, ///< 10 mm
    Metres = 6,      ///< 1000 mm
};

/// Severity of a `DxfDiagnostic`.
enum DxfSeverity : std::int32_t
{
    kDxfInfo = 0,
    kDxfWarning = 1,
    kDxfError = 2,
};

/// One finding of the import, shown to the user with a hint on how to fix the drawing.
struct DxfDiagnostic
{
    std::int32_t severity = kDxfInfo; ///< 0 Info, 1 Warning, 2 Error
    std::int32_t lineNumber = 0;      ///< 1-based line of the entity's group-code line; 0 if none
    std::string entityType;           ///< "LWPOLYLINE", "CIRCLE", another entity type, or empty
    std::string layer;                ///< layer as written, a canonical layer name, or empty
    std::string message;              ///< text shown to the user
    std::string suggestion;           ///< how to fix the drawing
};

/// A polyline of the drawing. Coordinates in drawing units until the importer scales them, then
/// in millimetres. A last vertex that repeated the first has been removed.
struct Polygon
{
    std::vector<Vec3<double>> vertices; ///< x, y, z in drawing order
    std::string layer;                  ///< layer name exactly as written in the drawing
    bool isClosed = false;              ///< closed flag set or first and last vertex coincided
};

/// A circle of the drawing: a circular hole or a reinforcement bar (diameter = 2 * radius).
struct Circle
{
    Vec3<double> center{0.0, 0.0, 0.0}; ///< centre x, y, z
    double radius = 0.0;                ///< radius, same unit as the centre
    std::string layer;                  ///< layer name exactly as written in the drawing
};

/// The imported cross-section.
struct SectionGeometry
{
    Polygon outer;                     ///< the one outer boundary
    std::vector<Polygon> holes;        ///< hole outlines
    std::vector<Circle> circularHoles; ///< circular holes
    std::vector<Circle> rebars;        ///< one circle per reinforcement bar
};

/// What an import gives back: the section in millimetres when it succeeded, and every finding.
struct DxfImportResult
{
    bool success = false;                          ///< true only when no diagnostic is an Error
    SectionGeometry geometry;                      ///< in mm; empty unless `success`
    DxfUnit sourceUnits = DxfUnit::Unknown;        ///< units decided for the drawing
    DxfUnit importedUnits = DxfUnit::Millimetres;  ///< units of `geometry`, always millimetres
    std::vector<DxfDiagnostic> diagnostics;        ///< every finding, in the order raised
};

} // namespace Kavro::dxf_import
