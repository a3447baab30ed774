/*
 * Turns sorted shapes into one section, or into a diagnostic when the outline is missing or
 * ambiguous. Both failing paths return before anything is moved, so the caller's shapes are then
 * still whole.
 */
#include "importers/dxf_import/SectionBuilder.h"

#include <string>
#include <utility>

namespace Kavro::dxf_import
{

std::optional<SectionGeometry> SectionBuilder::Build(ClassifiedGeometry&& classified,
                                                     std::vector<DxfDiagnostic>& diagnostics) const
{
    const std::size_t count = classified.outerCandidates.size();
    if (count == 0)
    {
        diagnostics.push_back(
            DxfDiagnostic{kDxfError, 0, "", "OUTER", "No OUTER boundary polygon found.",
                          "Add exactly one closed LWPOLYLINE on the OUTER layer."});
        return std::nullopt;
    }
    if (count > 1)
    {
        // Candidates come from OUTER and 0 together: one polyline on each gives a count of 2 and
        // ends here.
        diagnostics.push_back(DxfDiagnostic{
            kDxfError, 0, "", "OUTER",
            "Multiple OUTER boundary polygons found (" + std::to_string(count) + ").",
            "Ensure exactly one LWPOLYLINE is on the OUTER layer."});
        return std::nullopt;
    }
    SectionGeometry geometry;
    // front() needs a non-empty list, which the checks above ensure.
    geometry.outer = std::move(classified.outerCandidates.front());
    geometry.holes = std::move(classified.holePolygons);
    geometry.circularHoles = std::move(classified.circularHoles);
    geometry.rebars = std::move(classified.rebars);
    return geometry;
}

} // namespace Kavro::dxf_import
