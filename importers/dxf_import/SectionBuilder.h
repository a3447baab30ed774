#pragma once

#include "importers/dxf_import/DxfImportResult.h"
#include "importers/dxf_import/SectionLayerClassifier.h"

#include <optional>
#include <vector>

namespace Kavro::dxf_import
{

/// Assembles the section from classified shapes. Holds no data.
class SectionBuilder
{
public:
    /// The section when there is exactly one outer candidate; otherwise nothing, with an Error
    /// appended to `diagnostics`. Closure, vertex count and containment are not checked here.
    std::optional<SectionGeometry> Build(ClassifiedGeometry&& classified,
                                         std::vector<DxfDiagnostic>& diagnostics) const;
};

} // namespace Kavro::dxf_import
