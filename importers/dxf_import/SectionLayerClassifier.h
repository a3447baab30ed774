#pragma once

#include "importers/dxf_import/DxfGeometryExtractor.h"
#include "importers/dxf_import/DxfImportResult.h"

#include <vector>

namespace Kavro::dxf_import
{

/// Extracted shapes sorted by what their layer says they are.
struct ClassifiedGeometry
{
    std::vector<Polygon> outerCandidates; ///< polylines on OUTER or 0
    std::vector<Polygon> holePolygons;    ///< polylines on HOLES
    std::vector<Circle> circularHoles;    ///< circles on HOLES
    std::vector<Circle> rebars;           ///< circles on REBAR
};

/// Sorts shapes by layer (any letter case): OUTER and 0 hold the outline, HOLES the holes, REBAR
/// the bars, IGNORE what is left out silently; other layers are reported and left out. Holds no
/// data.
class SectionLayerClassifier
{
public:
    /// Moves the shapes out of `extracted` (its diagnostics are not looked at) and appends the
    /// Warnings of this step to `diagnostics`: polygons' first, then circles'.
    ClassifiedGeometry Classify(DxfExtractionResult&& extracted,
                                std::vector<DxfDiagnostic>& diagnostics) const;
};

} // namespace Kavro::dxf_import
