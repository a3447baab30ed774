#pragma once

#include "importers/dxf_import/DxfEntityCollector.h"
#include "importers/dxf_import/DxfImportResult.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kavro::dxf_import
{

/// Shapes read from the entities, in the order of their entities, and what was wrong.
struct DxfExtractionResult
{
    std::vector<Polygon> polygons;
    std::vector<Circle> circles;
    std::vector<DxfDiagnostic> diagnostics;
};

/// Reads one kind of entity.
class IEntityExtractor
{
public:
    virtual ~IEntityExtractor() = default;

    /// Appends to `result` either one shape or the diagnostics that reject the entity.
    virtual void Extract(const DxfEntity& entity, DxfExtractionResult& result) const = 0;
};

/// LWPOLYLINE: vertices from groups 10, 20, 30; closed by flag 70 bit 0 or by a last vertex that
/// repeats the first within 1e-6 drawing units in plan; any bulge (group 42), or a vertex count
/// (group 90) other than the number of vertices read, rejects it.
class PolylineExtractor final : public IEntityExtractor
{
public:
    void Extract(const DxfEntity& entity, DxfExtractionResult& result) const override;

    /// False (diagnostic appended) when group 70 cannot be read; `flags` is 0 without group 70.
    static bool TryExtractFlags(const DxfEntity& entity, int& flags,
                                std::vector<DxfDiagnostic>& diagnostics);

    /// True without group 90 or when its first value equals `count` (the vertices as written,
    /// a repeated closing vertex included); otherwise false with an Error appended.
    static bool VertexCountMatches(const DxfEntity& entity, std::size_t count,
                                   std::vector<DxfDiagnostic>& diagnostics);

    /// At least 2 vertices, first and last closer than 1e-6 in plan.
    static bool IsClosedByVertex(const std::vector<Vec3<double>>& vertices);

    /// Removes the last vertex when `closedByVertex` and at least 2 remain; returns the flag.
    static bool RemoveDuplicateLastVertexIfClosed(std::vector<Vec3<double>>& vertices,
                                                  bool closedByVertex);

    /// Bit 0 of the flags set, or closed by vertex.
    static bool IsPolylineClosed(int flags, bool closedByVertex);

private:
    std::optional<std::vector<Vec3<double>>>
    ExtractVertices(const DxfEntity& entity, std::vector<DxfDiagnostic>& diagnostics) const;
};

/// CIRCLE: centre from groups 10, 20, 30, radius from group 40, which must be above 0.
class CircleExtractor final : public IEntityExtractor
{
public:
    void Extract(const DxfEntity& entity, DxfExtractionResult& result) const override;
};

/// Hands each entity to the extractor registered for its type (exact, case-sensitive match);
/// other types are reported and left out. Layers are not looked at here.
class DxfGeometryExtractor
{
public:
    /// Registers "LWPOLYLINE" and "CIRCLE".
    DxfGeometryExtractor();
    DxfGeometryExtractor(DxfGeometryExtractor&&) noexcept = default;
    DxfGeometryExtractor& operator=(DxfGeometryExtractor&&) noexcept = default;
    DxfGeometryExtractor(const DxfGeometryExtractor&) = delete;
    DxfGeometryExtractor& operator=(const DxfGeometryExtractor&) = delete;
    ~DxfGeometryExtractor() = default;

    /// Shapes and diagnostics of all entities, in their order. Never throws for bad content.
    DxfExtractionResult Extract(const std::vector<DxfEntity>& entities) const;

    /// A new extractor for "LWPOLYLINE" or "CIRCLE"; null for any other type.
    static std::unique_ptr<IEntityExtractor> CreateExtractor(std::string_view type);

private:
    std::unordered_map<std::string, std::unique_ptr<IEntityExtractor>> m_extractors;
};

} // namespace Kavro::dxf_import
