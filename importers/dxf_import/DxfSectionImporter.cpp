/*
 * Runs the import as a fixed chain: tags are read from the stream, gathered into entities, turned
 * into shapes, sorted by layer and built into one section, which is then scaled and validated.
 * Findings of all stages end up in one list in the result, and that list alone decides success
 * once a section has been built. Scaling has to come before validation because the validator
 * measures in millimetres. Importing from disk only adds checks on the path and then feeds the
 * opened file to the same chain.
 */
#include "importers/dxf_import/DxfSectionImporter.h"

#include "VmUtil/UserFile.h"
#include "importers/dxf_import/DxfEntityCollector.h"
#include "importers/dxf_import/DxfGeometryExtractor.h"
#include "importers/dxf_import/DxfSectionValidator.h"
#include "importers/dxf_import/DxfTokenizer.h"
#include "importers/dxf_import/SectionBuilder.h"
#include "importers/dxf_import/SectionLayerClassifier.h"
#include "importers/dxf_import/detail/DxfText.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace Kavro::dxf_import
{
namespace
{

const char* const kAssumedMillimetresHint =
    "The importer assumed millimetres. Confirm the drawing units are correct.";

// Moves the elements, so their strings are not copied; the source is left with moved-from elements
// and must not be read afterwards.
template <typename T>
void AppendAll(std::vector<T>& target, std::vector<T>&& source)
{
    target.insert(target.end(), std::make_move_iterator(source.begin()),
                  std::make_move_iterator(source.end()));
}

/// Millimetres per drawing unit; sets `sourceUnits` and warns when the units were assumed.
double ApplyUnits(DxfUnit insUnits, DxfImportResult& result)
{
    result.importedUnits = DxfUnit::Millimetres;
    switch (insUnits)
    {
    case DxfUnit::Unitless:
        // The result reports millimetres, the unit assumed, and not the unitless code; the warning
        // is what tells the user that it was an assumption.
        result.sourceUnits = DxfUnit::Millimetres;
        result.diagnostics.push_back(DxfDiagnostic{kDxfWarning, 0, "", "",
                                                   "DXF units are missing or unitless.",
                                                   kAssumedMillimetresHint});
        return 1.0;
    case DxfUnit::Inches:
        result.sourceUnits = insUnits;
        // A side drawn as 10 inches leaves the importer as 10 * 25.4 = 254 mm.
        return 25.4;
    case DxfUnit::Feet:
        result.sourceUnits = insUnits;
        return 304.8;
    case DxfUnit::Millimetres:
        result.sourceUnits = insUnits;
        return 1.0;
    case DxfUnit::Centimetres:
        result.sourceUnits = insUnits;
        return 10.0;
    case DxfUnit::Metres:
        result.sourceUnits = insUnits;
        return 1000.0;
    case DxfUnit::Unknown:
        // Leaves the switch for the fallback below, which also catches a value that matches no
        // enumerator.
        break;
    }
    result.sourceUnits = DxfUnit::Millimetres;
    result.diagnostics.push_back(DxfDiagnostic{kDxfWarning, 0, "", "",
                                               "DXF $INSUNITS unit code is not recognised.",
                                               kAssumedMillimetresHint});
    return 1.0;
}

/// Shapes on IGNORE are not wanted and shapes on unknown layers are left out anyway, so an
/// entity there that cannot be read must not make the whole import fail: it is only reported.
void DowngradeErrorsOfUnusedLayers(std::vector<DxfDiagnostic>& diagnostics)
{
    for (DxfDiagnostic& diagnostic : diagnostics)
    {
        if (diagnostic.severity != kDxfError)
        {
            continue;
        }
        // Upper case makes the comparison ignore case, so a layer written "Ignore" is treated like
        // "IGNORE".
        const std::string upper = detail::ToUpperAscii(diagnostic.layer);
        if (upper == "IGNORE" || !detail::IsKnownLayer(upper))
        {
            diagnostic.severity = kDxfWarning;
        }
    }
}

void Scale(Polygon& polygon, double factor)
{
    for (Vec3<double>& vertex : polygon.vertices)
    {
        vertex.x *= factor;
        vertex.y *= factor;
        // Height is scaled too, because flatness is judged in millimetres: a z of 1e-7 m becomes
        // 1e-4 mm and is then over the validator's limit of 1e-6.
        vertex.z *= factor;
    }
}

void Scale(Circle& circle, double factor)
{
    circle.center.x *= factor;
    circle.center.y *= factor;
    circle.center.z *= factor;
    // The radius takes the same factor as the centre, or a bar would keep its diameter in drawing
    // units.
    circle.radius *= factor;
}

void Scale(SectionGeometry& geometry, double factor)
{
    Scale(geometry.outer, factor);
    for (Polygon& hole : geometry.holes)
    {
        Scale(hole, factor);
    }
    for (Circle& circle : geometry.circularHoles)
    {
        Scale(circle, factor);
    }
    for (Circle& circle : geometry.rebars)
    {
        Scale(circle, factor);
    }
}

// Builds the result for a file that is given up before its text is read: one Error without a line
// number, `success` false and the geometry empty.
DxfImportResult FileFailure(std::string message, const char* suggestion)
{
    DxfImportResult result;
    result.diagnostics.push_back(
        DxfDiagnostic{kDxfError, 0, "", "", std::move(message), suggestion});
    return result;
}

} // namespace

DxfImportResult DxfSectionImporter::ImportFromStream(std::istream& in) const
{
    DxfImportResult result;

    DxfTokenizer tokenizer(in);
    DxfCollectionResult collected = DxfEntityCollector().Collect(tokenizer);
    AppendAll(result.diagnostics, std::move(collected.diagnostics));

    const double factor = ApplyUnits(collected.header.insUnits, result);

    DxfExtractionResult extracted = DxfGeometryExtractor().Extract(collected.entities);
    // The entities are no longer needed once the shapes are extracted, so they are not kept alive
    // through the later stages.
    collected.entities.clear();
    // Done before these findings join the common list, so that errors already raised while
    // collecting entities keep their severity.
    DowngradeErrorsOfUnusedLayers(extracted.diagnostics);
    AppendAll(result.diagnostics, std::move(extracted.diagnostics));

    ClassifiedGeometry classified =
        SectionLayerClassifier().Classify(std::move(extracted), result.diagnostics);
    std::optional<SectionGeometry> geometry =
        SectionBuilder().Build(std::move(classified), result.diagnostics);
    if (!geometry)
    {
        // Without a section there is nothing to scale or validate; `success` keeps its default of
        // false and the findings so far go back to the caller.
        return result;
    }

    // An exact comparison is enough, since the factor is one of the literals returned by
    // `ApplyUnits` and not a computed number.
    if (factor != 1.0)
    {
        Scale(*geometry, factor);
    }
    AppendAll(result.diagnostics, DxfSectionValidator().Validate(*geometry));

    // Looks at the whole list, so an Error from an early stage fails the import even when the
    // built section is valid. Warnings do not count: a drawing without units can still succeed.
    result.success = std::none_of(result.diagnostics.begin(), result.diagnostics.end(),
                                  [](const DxfDiagnostic& d) { return d.severity == kDxfError; });
    if (result.success)
    {
        // Handed over only on success, so a caller never receives coordinates together with an
        // Error.
        result.geometry = std::move(*geometry);
    }
    return result;
}

DxfImportResult DxfSectionImporter::ImportFromFile(const std::filesystem::path& path) const
{
    if (!std::filesystem::exists(path))
    {
        return FileFailure("File not found: " + path.string(),
                           "Check the file path and ensure the file exists.");
    }
    // A folder opens as a stream on this platform but reads as nothing, and a pipe blocks the
    // open until something writes to it: neither is a drawing. The text is read with bounds of
    // its own, so its size sets none here.
    if (const std::string problem =
            UserFileProblem(path, "a drawing", std::numeric_limits<std::uintmax_t>::max());
        !problem.empty() && std::filesystem::exists(path))
    {
        return FileFailure(problem, "Choose a DXF file.");
    }
    // A file that vanished after the first existence test also gets here, and the failed open then
    // reports it.
    std::ifstream in(path);
    if (!in.is_open())
    {
        return FileFailure("Cannot open file: " + path.string(),
                           "Check file permissions and ensure the file is not locked.");
    }
    return ImportFromStream(in);
}

} // namespace Kavro::dxf_import
