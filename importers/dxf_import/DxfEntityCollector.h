#pragma once

#include "importers/dxf_import/DxfImportResult.h"
#include "importers/dxf_import/DxfTokenizer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kavro::dxf_import
{

/// One entity of the ENTITIES section with its layer and its tags, not yet interpreted.
struct DxfEntity
{
    std::string type;            ///< value of the opening group-0 tag, as written
    std::string layer;           ///< value of the last group-8 tag; empty when none
    std::vector<DxfTag> tags;    ///< every tag after the opening one, in file order
    std::int32_t lineNumber = 0; ///< line of the opening group-0 tag
};

/// What the drawing header says.
struct DxfHeaderData
{
    DxfUnit insUnits = DxfUnit::Unknown; ///< $INSUNITS; Unknown until a value is read
};

/// The header, the entities in file order and the diagnostics of collection.
struct DxfCollectionResult
{
    DxfHeaderData header;
    std::vector<DxfEntity> entities;
    std::vector<DxfDiagnostic> diagnostics;
};

/// Where the collector stands in the section structure of the drawing.
enum class Section : std::int32_t
{
    None = 0,     ///< outside any section
    Header = 1,   ///< HEADER
    Entities = 2, ///< ENTITIES
    Other = 3,    ///< any other named section (TABLES, BLOCKS, ...)
};

/// Walks the tags of a drawing once, takes the units from the header and gathers the entities of
/// the ENTITIES section. Holds no data; calls are independent. Collects at most 50000 entities
/// holding at most 250000 tags and 16 MiB of text; past that, reading stops with an Error.
class DxfEntityCollector
{
public:
    /// Whether the header has just read the name $INSUNITS and waits for its value.
    enum class HeaderParseState : std::int32_t
    {
        Idle = 0,
        AwaitingInsUnits = 1,
    };

    /// Reads tags until the end of the text or the EOF tag. Never throws for bad content.
    DxfCollectionResult Collect(DxfTokenizer& tokenizer) const;

    /// "ENTITIES" and "HEADER" in any letter case give their section; every other name `Other`.
    static Section ClassifySection(const std::string& name);

    /// 0, 1, 2, 4, 5 and 6 give the unit of that code; every other code `Unknown`.
    static DxfUnit ParseUnitCode(int code);

    /// Follows $INSUNITS and its group-70 value inside the HEADER section.
    static void ProcessHeaderTag(const DxfTag& tag, DxfHeaderData& header, HeaderParseState& state,
                                 std::vector<DxfDiagnostic>& diagnostics);

    /// Opens an entity at group 0, otherwise adds the tag to the open entity.
    static void ProcessEntityTag(const DxfTag& tag, std::optional<DxfEntity>& open,
                                 std::vector<DxfEntity>& entities);

    /// Moves an open entity to the end of `entities` and leaves `open` empty.
    static void FlushEntity(std::optional<DxfEntity>& open, std::vector<DxfEntity>& entities);

    /// Group code 0 with the value "EOF".
    static bool IsEofTag(const DxfTag& tag);

    /// In the header, group 0 with "SECTION" or "ENDSEC".
    static bool ShouldResetHeaderState(const DxfTag& tag, Section current);

    /// Applies SECTION, ENDSEC and a section name; true when the tag was used up by that.
    static bool HandleStructuralTag(const DxfTag& tag, Section& section, HeaderParseState& state,
                                    std::optional<DxfEntity>& open,
                                    std::vector<DxfEntity>& entities);
};

} // namespace Kavro::dxf_import
