/*
 * Sorts polylines and circles into the lists a section is built from, using layer name and entity
 * type together. Both loops follow the same path: upper-case the layer, drop IGNORE, warn about
 * unknown names, then either move the shape into its list or warn that its type does not fit the
 * layer. SectionBuilder takes the result and decides whether the number of outlines is right.
 */
#include "importers/dxf_import/SectionLayerClassifier.h"

#include "importers/dxf_import/detail/DxfText.h"

#include <string>
#include <utility>

namespace Kavro::dxf_import
{
namespace
{

DxfDiagnostic LayerWarning(const char* type, const std::string& layer, std::string message,
                           const char* suggestion)
{
    return DxfDiagnostic{kDxfWarning, 0, type, layer, std::move(message), suggestion};
}

std::string UnknownLayerMessage(const std::string& layer)
{
    return "Entity on unknown layer '" + layer + "'. Skipping.";
}

} // namespace

ClassifiedGeometry SectionLayerClassifier::Classify(DxfExtractionResult&& extracted,
                                                    std::vector<DxfDiagnostic>& diagnostics) const
{
    ClassifiedGeometry classified;
    for (Polygon& polygon : extracted.polygons)
    {
        const std::string upper = detail::ToUpperAscii(polygon.layer);
        // Tested first because IsKnownLayer accepts IGNORE too; without this the polygon would
        // reach the last branch and be reported as a REBAR mismatch.
        if (upper == "IGNORE")
        {
            continue;
        }
        if (!detail::IsKnownLayer(upper))
        {
            // Matching uses the upper-cased copy, while the warning shows the layer as spelled in
            // the drawing.
            diagnostics.push_back(LayerWarning("LWPOLYLINE", polygon.layer,
                                               UnknownLayerMessage(polygon.layer),
                                               "Use layers 0, OUTER, HOLES, REBAR, or IGNORE."));
        }
        else if (upper == "OUTER" || upper == "0")
        {
            classified.outerCandidates.push_back(std::move(polygon));
        }
        else if (upper == "HOLES")
        {
            classified.holePolygons.push_back(std::move(polygon));
        }
        else // REBAR
        {
            // Reached by elimination: a name added to the known layers without a branch of its own
            // here would get this REBAR message.
            diagnostics.push_back(LayerWarning(
                "LWPOLYLINE", polygon.layer,
                "LWPOLYLINE on REBAR layer is unexpected. REBAR should use CIRCLE entities.",
                "Use CIRCLE entities on the REBAR layer for reinforcement bars."));
        }
    }
    for (Circle& circle : extracted.circles)
    {
        const std::string upper = detail::ToUpperAscii(circle.layer);
        if (upper == "IGNORE")
        {
            continue;
        }
        if (!detail::IsKnownLayer(upper))
        {
            diagnostics.push_back(LayerWarning("CIRCLE", circle.layer,
                                               UnknownLayerMessage(circle.layer),
                                               "Use layers HOLES, REBAR, or IGNORE."));
        }
        else if (upper == "HOLES")
        {
            // Moving is fine here because nothing reads the circle again in this pass.
            classified.circularHoles.push_back(std::move(circle));
        }
        else if (upper == "REBAR")
        {
            classified.rebars.push_back(std::move(circle));
        }
        else // OUTER or 0
        {
            diagnostics.push_back(LayerWarning(
                "CIRCLE", circle.layer,
                "CIRCLE on layer " + upper + " is not supported. This layer should only use "
                                             "LWPOLYLINE.",
                "Use a LWPOLYLINE to define the outer boundary."));
        }
    }
    return classified;
}

} // namespace Kavro::dxf_import
