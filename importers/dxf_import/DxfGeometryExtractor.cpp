/*
 * Converts raw entities into polygons and circles, looking up an extractor by entity type and
 * letting it append to one shared result. An extractor reads the entity's tag list, checks it and
 * adds a shape only after the checks have passed; a rejected entity leaves a diagnostic instead,
 * and work goes on with the next one. The polyline path depends on its order: vertices are read,
 * flags and declared count are checked, and only then is a repeated closing vertex removed. The
 * extractors hold no data of their own, so nothing carries over from one entity to the next.
 */
#include "importers/dxf_import/DxfGeometryExtractor.h"

#include "importers/dxf_import/detail/DxfText.h"

#include <cmath>
#include <utility>

namespace Kavro::dxf_import
{
namespace
{

constexpr double kClosureTolerance = 1e-6; // drawing units, in plan
constexpr double kBulgeTolerance = 1e-6;   // a bulge this small is a straight segment

// These two names serve as lookup keys, as the types `CreateExtractor` accepts and as the type
// shown in diagnostics.
const char* const kPolylineType = "LWPOLYLINE";
const char* const kCircleType = "CIRCLE";
const char* const kValidDxfHint = "Ensure the DXF file is a valid ASCII DXF.";
const char* const kVertexPairsHint = "Ensure the DXF file contains valid vertex coordinate pairs.";

// The line reported is that of the entity's opening tag, not of the tag at fault; messages quote
// the offending value where there is one.
DxfDiagnostic EntityError(const DxfEntity& entity, const char* type, std::string message,
                          std::string suggestion)
{
    return DxfDiagnostic{kDxfError, entity.lineNumber, type, entity.layer, std::move(message),
                         std::move(suggestion)};
}

std::string ParseMessage(const char* what, const std::string& text)
{
    return std::string("Could not parse ") + what + " value '" + text + "' as a number.";
}

} // namespace

// ----- PolylineExtractor -----------------------------------------------------------------------

void PolylineExtractor::Extract(const DxfEntity& entity, DxfExtractionResult& result) const
{
    std::optional<std::vector<Vec3<double>>> vertices = ExtractVertices(entity, result.diagnostics);
    if (!vertices)
    {
        return;
    }
    int flags = 0;
    if (!TryExtractFlags(entity, flags, result.diagnostics))
    {
        return;
    }
    // Compares with the vertices as written, so it must precede the removal below. A square
    // written with its first corner repeated declares 5 and has 5 here; after the removal it has 4
    // and would be rejected.
    if (!VertexCountMatches(entity, vertices->size(), result.diagnostics))
    {
        return;
    }
    // The test runs on the full list before the last vertex goes. The answer has to be kept, since
    // the shortened list no longer shows that the outline was closed.
    const bool closedByVertex =
        RemoveDuplicateLastVertexIfClosed(*vertices, IsClosedByVertex(*vertices));
    // Checked after the removal, so two coinciding points, which shrink to one, are rejected as
    // well. An entity with no vertices and no group 90 also ends here.
    if (vertices->size() < 2)
    {
        result.diagnostics.push_back(
            EntityError(entity, kPolylineType, "Polyline has fewer than 2 vertices.",
                        "Ensure the polyline contains at least two vertex coordinate pairs."));
        return;
    }
    Polygon polygon;
    polygon.vertices = std::move(*vertices);
    polygon.layer = entity.layer;
    polygon.isClosed = IsPolylineClosed(flags, closedByVertex);
    result.polygons.push_back(std::move(polygon));
}

std::optional<std::vector<Vec3<double>>>
PolylineExtractor::ExtractVertices(const DxfEntity& entity,
                                   std::vector<DxfDiagnostic>& diagnostics) const
{
    std::vector<Vec3<double>> vertices;
    // `hasX` stays true after the first group 10, while `hasY` starts again with each vertex;
    // together they tell whether `pending` is empty, half read or complete.
    Vec3<double> pending{0.0, 0.0, 0.0};
    bool hasX = false;
    bool hasY = false;
    // Returns `nullopt` so that a caller can report and leave in one statement; vertices read up
    // to then are discarded.
    const auto fail = [&](std::string message)
    {
        diagnostics.push_back(EntityError(entity, kPolylineType, std::move(message),
                                          kVertexPairsHint));
        return std::nullopt;
    };

    for (const DxfTag& tag : entity.tags)
    {
        switch (tag.groupCode)
        {
        case 10:
        {
            // Tested before the new X is stored, which would otherwise overwrite a vertex that
            // never got its Y.
            if (hasX && !hasY)
            {
                return fail("Group-code 10 (X) encountered twice without an intervening "
                            "group-code 20 (Y).");
            }
            if (hasX && hasY)
            {
                vertices.push_back(pending);
            }
            const std::optional<double> x = TryParseDouble(tag.value);
            if (!x)
            {
                return fail(ParseMessage("X", tag.value));
            }
            // Y and Z go back to 0 as well, so a vertex without group 30 gets height 0 and not the
            // height of the vertex before it.
            pending = Vec3<double>{*x, 0.0, 0.0};
            hasX = true;
            hasY = false;
            break;
        }
        case 20:
        {
            if (!hasX)
            {
                return fail("Group-code 20 (Y) encountered without a preceding group-code 10 "
                            "(X).");
            }
            const std::optional<double> y = TryParseDouble(tag.value);
            if (!y)
            {
                return fail(ParseMessage("Y", tag.value));
            }
            pending.y = *y;
            hasY = true;
            break;
        }
        case 30:
        {
            if (!hasX)
            {
                return fail("Group-code 30 (Z) encountered without a preceding group-code 10 "
                            "(X).");
            }
            const std::optional<double> z = TryParseDouble(tag.value);
            if (!z)
            {
                return fail(ParseMessage("Z", tag.value));
            }
            pending.z = *z;
            break;
        }
        case 42:
        {
            const std::optional<double> bulge = TryParseDouble(tag.value);
            if (!bulge)
            {
                return fail(ParseMessage("bulge", tag.value));
            }
            // The sign of a bulge only gives the direction of the arc, so its size is compared:
            // -0.5 rejects the polyline, while an explicit 0 passes as a straight segment.
            if (std::fabs(*bulge) > kBulgeTolerance)
            {
                diagnostics.push_back(
                    EntityError(entity, kPolylineType,
                                "Bulge value detected (bulge=" + detail::FormatNumber(*bulge) +
                                    "). Arcs are not supported in v1.",
                                "Convert all arcs to straight segments before exporting."));
                return std::nullopt;
            }
            break;
        }
        default:
            break;
        }
    }
    // The last vertex has no group 10 after it to store it, so it is added here.
    if (hasX && hasY)
    {
        vertices.push_back(pending);
    }
    else if (hasX)
    {
        return fail("Trailing group-code 10 (X) without a following group-code 20 (Y).");
    }
    return vertices;
}

bool PolylineExtractor::TryExtractFlags(const DxfEntity& entity, int& flags,
                                        std::vector<DxfDiagnostic>& diagnostics)
{
    // Cleared first, so a polyline without group 70 counts as open unless its vertices close it.
    flags = 0;
    for (const DxfTag& tag : entity.tags)
    {
        if (tag.groupCode != 70)
        {
            continue;
        }
        const std::optional<std::int32_t> parsed = TryParseInt(tag.value);
        if (!parsed)
        {
            diagnostics.push_back(EntityError(entity, kPolylineType,
                                              "Could not parse flags (group-code 70) value '" +
                                                  tag.value + "' as an integer.",
                                              kValidDxfHint));
            return false;
        }
        // The first group 70 decides; later ones are not read.
        flags = *parsed;
        return true;
    }
    return true;
}

bool PolylineExtractor::VertexCountMatches(const DxfEntity& entity, std::size_t count,
                                           std::vector<DxfDiagnostic>& diagnostics)
{
    for (const DxfTag& tag : entity.tags)
    {
        if (tag.groupCode != 90)
        {
            continue;
        }
        // A count that disagrees with the vertices means a truncated or garbled entity: which of
        // the two is right cannot be told, so the polyline is not used.
        const std::optional<std::int32_t> declared = TryParseInt(tag.value);
        if (!declared)
        {
            diagnostics.push_back(EntityError(entity, kPolylineType,
                                              "Could not parse vertex count (group-code 90) "
                                              "value '" +
                                                  tag.value + "' as an integer.",
                                              kValidDxfHint));
            return false;
        }
        // Negative counts are turned away before the cast, which would wrap -1 to the largest
        // `size_t`.
        if (*declared < 0 || static_cast<std::size_t>(*declared) != count)
        {
            diagnostics.push_back(EntityError(
                entity, kPolylineType,
                "Polyline declares " + std::to_string(*declared) +
                    " vertices (group-code 90) but has " + std::to_string(count) + ".",
                "Export the polyline again so that its vertex count matches its vertices."));
            return false;
        }
        return true;
    }
    return true;
}

bool PolylineExtractor::IsClosedByVertex(const std::vector<Vec3<double>>& vertices)
{
    // With one vertex, front and back are the same element at distance 0, which would pass for a
    // closed outline; with none, they may not be accessed.
    if (vertices.size() < 2)
    {
        return false;
    }
    // Z is left out, so ends that meet in plan but differ in height still count as closed. A gap
    // of 0.0000005 closes the outline, a gap of 0.001 does not.
    const double dx = vertices.back().x - vertices.front().x;
    const double dy = vertices.back().y - vertices.front().y;
    return std::sqrt(dx * dx + dy * dy) < kClosureTolerance;
}

bool PolylineExtractor::RemoveDuplicateLastVertexIfClosed(std::vector<Vec3<double>>& vertices,
                                                          bool closedByVertex)
{
    // The size is tested again because this method can be called on its own with any flag, and
    // `pop_back` on an empty vector is undefined. Only one vertex goes, even if several at the end
    // coincide.
    if (closedByVertex && vertices.size() >= 2)
    {
        vertices.pop_back();
    }
    return closedByVertex;
}

bool PolylineExtractor::IsPolylineClosed(int flags, bool closedByVertex)
{
    // Other bits may be set alongside, so bit 0 is masked out: 129 & 1 is 1 and closed, 128 & 1 is
    // 0 and leaves the decision to the vertices.
    return (flags & 1) != 0 || closedByVertex;
}

// ----- CircleExtractor -------------------------------------------------------------------------

void CircleExtractor::Extract(const DxfEntity& entity, DxfExtractionResult& result) const
{
    Vec3<double> center{0.0, 0.0, 0.0};
    double radius = 0.0;
    bool hasX = false;
    bool hasY = false;
    bool hasRadius = false;

    for (const DxfTag& tag : entity.tags)
    {
        // The branches choose where the number goes, its name for the error message and the flag
        // to set, so parsing and error handling are written once below.
        double* target = nullptr;
        const char* what = nullptr;
        bool* seen = nullptr;
        if (tag.groupCode == 10)
        {
            target = &center.x;
            what = "X";
            seen = &hasX;
        }
        else if (tag.groupCode == 20)
        {
            target = &center.y;
            what = "Y";
            seen = &hasY;
        }
        else if (tag.groupCode == 30)
        {
            // `seen` stays null because Z is optional: without group 30 the centre keeps height 0.
            target = &center.z;
            what = "Z";
        }
        else if (tag.groupCode == 40)
        {
            target = &radius;
            what = "radius";
            seen = &hasRadius;
        }
        else
        {
            continue;
        }
        const std::optional<double> number = TryParseDouble(tag.value);
        if (!number)
        {
            result.diagnostics.push_back(
                EntityError(entity, kCircleType, ParseMessage(what, tag.value), kValidDxfHint));
            return;
        }
        *target = *number;
        if (seen != nullptr)
        {
            *seen = true;
        }
    }

    // Only reports; each caller has to return after it, which also limits a circle to one
    // diagnostic.
    const auto reject = [&](std::string message, const char* suggestion)
    {
        result.diagnostics.push_back(
            EntityError(entity, kCircleType, std::move(message), suggestion));
    };
    if (!hasX)
    {
        reject("Missing mandatory group-code 10 (center X).", kValidDxfHint);
        return;
    }
    if (!hasY)
    {
        reject("Missing mandatory group-code 20 (center Y).", kValidDxfHint);
        return;
    }
    // Comes before the range check, since the initial radius of 0 would otherwise be reported as a
    // non-positive radius rather than a missing one.
    if (!hasRadius)
    {
        reject("Missing mandatory group-code 40 (radius).", kValidDxfHint);
        return;
    }
    if (!(radius > 0.0)) // also catches a radius that is not a number
    {
        reject("Circle has non-positive radius (" + detail::FormatNumber(radius) + ").",
               "Ensure the circle has a valid positive radius.");
        return;
    }
    result.circles.push_back(Circle{center, radius, entity.layer});
}

// ----- DxfGeometryExtractor --------------------------------------------------------------------

DxfGeometryExtractor::DxfGeometryExtractor()
{
    // A further entity type needs a line here and a branch in `CreateExtractor`. With only this
    // line, a null pointer would be stored, and `Extract` calls through the stored pointer without
    // testing it.
    m_extractors.emplace(kPolylineType, CreateExtractor(kPolylineType));
    m_extractors.emplace(kCircleType, CreateExtractor(kCircleType));
}

DxfExtractionResult DxfGeometryExtractor::Extract(const std::vector<DxfEntity>& entities) const
{
    DxfExtractionResult result;
    for (const DxfEntity& entity : entities)
    {
        const auto found = m_extractors.find(entity.type);
        if (found != m_extractors.end())
        {
            found->second->Extract(entity, result);
            continue;
        }
        // Only a warning, one for each such entity; the remaining entities are still read.
        result.diagnostics.push_back(
            DxfDiagnostic{kDxfWarning, entity.lineNumber, entity.type, entity.layer,
                          "Unsupported entity type '" + entity.type + "' ignored.",
                          "Consider using only supported entity types."});
    }
    return result;
}

std::unique_ptr<IEntityExtractor> DxfGeometryExtractor::CreateExtractor(std::string_view type)
{
    // Compares the text, not the pointers, because `type` is a `string_view`.
    if (type == kPolylineType)
    {
        return std::make_unique<PolylineExtractor>();
    }
    if (type == kCircleType)
    {
        return std::make_unique<CircleExtractor>();
    }
    return nullptr;
}

} // namespace Kavro::dxf_import
