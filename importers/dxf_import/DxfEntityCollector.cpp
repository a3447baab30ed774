/*
 * Turns a stream of group-code/value tags into the drawing's units and a list of raw entities, in
 * one forward pass. Each tag is first tested for the end mark, then for section structure, and
 * what remains goes to the header or entity handling of the current section. The static helpers
 * keep no state: the section, the header state and the entity being filled are locals of the
 * collecting loop, passed by reference. An entity stays open until the next group 0 tag, the
 * section's end or the end of reading moves it into the result.
 */
#include "importers/dxf_import/DxfEntityCollector.h"

#include "importers/dxf_import/detail/DxfLimits.h"
#include "importers/dxf_import/detail/DxfText.h"

#include <utility>

namespace Kavro::dxf_import
{
namespace
{

// `what` carries both the number and the noun, so the three limits share one message. Type and
// layer stay blank because the error concerns the drawing as a whole, not one entity.
DxfDiagnostic TooLargeError(std::int32_t lineNumber, std::string what)
{
    return DxfDiagnostic{kDxfError, lineNumber, "", "",
                         "The drawing has more than " + std::move(what) +
                             " in its ENTITIES section; reading stopped.",
                         "Import a drawing that holds only the cross-section."};
}

} // namespace

DxfCollectionResult DxfEntityCollector::Collect(DxfTokenizer& tokenizer) const
{
    DxfCollectionResult result;
    Section section = Section::None;
    HeaderParseState state = HeaderParseState::Idle;
    // Holds a value from an entity's group 0 tag until a flush; each way out of this method
    // flushes it, so the last entity is not lost.
    std::optional<DxfEntity> open;
    // The three counters run over the whole call, not per entity or per section, so many small
    // entities reach a limit just as one huge entity does.
    std::size_t entityCount = 0;
    std::size_t tagCount = 0;
    std::size_t textBytes = 0;

    while (std::optional<DxfTag> tag = tokenizer.Next())
    {
        // Must come before the entity handling, which would take a group 0 "EOF" for the start of
        // a new entity.
        if (IsEofTag(*tag))
        {
            break;
        }
        // SECTION and ENDSEC are group 0 tags too; using them up here keeps them from being opened
        // or counted as entities.
        if (HandleStructuralTag(*tag, section, state, open, result.entities))
        {
            continue;
        }
        switch (section)
        {
        case Section::Header:
            ProcessHeaderTag(*tag, result.header, state, result.diagnostics);
            break;
        case Section::Entities:
        {
            // What an entity keeps is bounded, so that no drawing can make memory grow without
            // limit; a tag outside any entity is dropped and costs nothing.
            if (tag->groupCode == 0)
            {
                // Tested before the increment, so exactly the permitted number of entities is
                // accepted and the next group 0 tag stops reading.
                if (entityCount == detail::kMaxEntityCount)
                {
                    result.diagnostics.push_back(TooLargeError(
                        tag->lineNumber, std::to_string(detail::kMaxEntityCount) + " entities"));
                    // The entity still open was within the limits, so it is kept: the result holds
                    // what was read so far, along with the Error.
                    FlushEntity(open, result.entities);
                    return result;
                }
                ++entityCount;
                textBytes += tag->value.size();
            }
            else if (open)
            {
                ++tagCount;
                // A layer value is stored twice, in the entity's `layer` and again in its tag
                // list, so it counts double: "WALL" adds 8 bytes, while the same text under
                // another group code adds 4.
                textBytes += tag->value.size() * (tag->groupCode == 8 ? 2 : 1);
            }
            if (tagCount > detail::kMaxEntityTagCount)
            {
                result.diagnostics.push_back(TooLargeError(
                    tag->lineNumber, std::to_string(detail::kMaxEntityTagCount) + " tags"));
                FlushEntity(open, result.entities);
                return result;
            }
            if (textBytes > detail::kMaxEntityTextBytes)
            {
                result.diagnostics.push_back(TooLargeError(
                    tag->lineNumber,
                    std::to_string(detail::kMaxEntityTextBytes) + " characters of text"));
                FlushEntity(open, result.entities);
                return result;
            }
            // Reached only after all three limits have been checked, so the tag that goes over a
            // limit is never stored.
            ProcessEntityTag(*tag, open, result.entities);
            break;
        }
        case Section::None:
        case Section::Other:
            break;
        }
    }
    // Closes the last entity when the drawing stops without an ENDSEC.
    FlushEntity(open, result.entities);
    // The loop also ends when the tokenizer gives no further tag because of a failure, so that is
    // asked about afterwards; entities gathered before it remain in the result.
    if (tokenizer.ReadFailure())
    {
        result.diagnostics.push_back(*tokenizer.ReadFailure());
    }
    return result;
}

Section DxfEntityCollector::ClassifySection(const std::string& name)
{
    const std::string upper = detail::ToUpperAscii(name);
    if (upper == "ENTITIES")
    {
        return Section::Entities;
    }
    if (upper == "HEADER")
    {
        return Section::Header;
    }
    // Must differ from `None`: while the section is `None`, a group 2 tag is read as a section
    // name, so group 2 tags inside TABLES, for example, would otherwise switch sections.
    return Section::Other;
}

DxfUnit DxfEntityCollector::ParseUnitCode(int code)
{
    switch (code)
    {
    // Code 0 is a value that was read and names no unit; that is kept apart from `Unknown`, which
    // stands for no value or one not handled here.
    case 0:
        return DxfUnit::Unitless;
    case 1:
        return DxfUnit::Inches;
    case 2:
        return DxfUnit::Feet;
    case 4:
        return DxfUnit::Millimetres;
    case 5:
        return DxfUnit::Centimetres;
    case 6:
        return DxfUnit::Metres;
    default:
        return DxfUnit::Unknown;
    }
}

// A two-step machine, because the variable's name and its value arrive as separate tags:
// 9/"$INSUNITS" moves to waiting, then 70/"4" sets millimetres and returns to idle.
void DxfEntityCollector::ProcessHeaderTag(const DxfTag& tag, DxfHeaderData& header,
                                          HeaderParseState& state,
                                          std::vector<DxfDiagnostic>& diagnostics)
{
    switch (state)
    {
    case HeaderParseState::Idle:
        if (tag.groupCode == 9 && tag.value == "$INSUNITS")
        {
            state = HeaderParseState::AwaitingInsUnits;
        }
        break;
    case HeaderParseState::AwaitingInsUnits:
        if (tag.groupCode == 70)
        {
            if (const std::optional<std::int32_t> code = TryParseInt(tag.value))
            {
                header.insUnits = ParseUnitCode(*code);
            }
            else
            {
                // Set explicitly so that a unit from an earlier $INSUNITS does not survive an
                // unreadable later one.
                header.insUnits = DxfUnit::Unknown;
                diagnostics.push_back(
                    DxfDiagnostic{kDxfWarning, tag.lineNumber, "", "",
                                  "Failed to parse $INSUNITS value '" + tag.value + "'.",
                                  "Ensure $INSUNITS contains a valid integer unit code."});
            }
        }
        // The wait lasts for one tag only, whatever its group code; a later group 70 that belongs
        // to another variable is therefore not read as the unit.
        state = HeaderParseState::Idle;
        break;
    }
}

void DxfEntityCollector::ProcessEntityTag(const DxfTag& tag, std::optional<DxfEntity>& open,
                                          std::vector<DxfEntity>& entities)
{
    if (tag.groupCode == 0)
    {
        // Has to precede `emplace`, which would destroy the entity still held in `open`.
        FlushEntity(open, entities);
        open.emplace();
        open->type = tag.value;
        open->lineNumber = tag.lineNumber;
        return;
    }
    // Tags ahead of the section's first group 0 have no entity to belong to and are dropped.
    if (!open)
    {
        return;
    }
    if (tag.groupCode == 8)
    {
        // A later group 8 overwrites an earlier one; the tag is still added to the list below.
        open->layer = tag.value;
    }
    open->tags.push_back(tag);
}

void DxfEntityCollector::FlushEntity(std::optional<DxfEntity>& open,
                                     std::vector<DxfEntity>& entities)
{
    if (open)
    {
        entities.push_back(std::move(*open));
        // Moving from the value leaves the optional engaged; without the reset, the next flush
        // would append a hollow entity.
        open.reset();
    }
}

bool DxfEntityCollector::IsEofTag(const DxfTag& tag)
{
    return tag.groupCode == 0 && tag.value == "EOF";
}

bool DxfEntityCollector::ShouldResetHeaderState(const DxfTag& tag, Section current)
{
    return current == Section::Header && tag.groupCode == 0 &&
           (tag.value == "SECTION" || tag.value == "ENDSEC");
}

bool DxfEntityCollector::HandleStructuralTag(const DxfTag& tag, Section& section,
                                             HeaderParseState& state,
                                             std::optional<DxfEntity>& open,
                                             std::vector<DxfEntity>& entities)
{
    // Looks at the section as it was before this tag, so it has to run before the branches below
    // change `section`. It ends a wait for a unit value that never came.
    if (ShouldResetHeaderState(tag, section))
    {
        state = HeaderParseState::Idle;
    }
    if (tag.groupCode == 0 && tag.value == "SECTION")
    {
        // The name follows in its own group 2 tag, so the section stays `None` until that arrives.
        section = Section::None;
        return true;
    }
    if (tag.groupCode == 0 && tag.value == "ENDSEC")
    {
        FlushEntity(open, entities);
        section = Section::None;
        return true;
    }
    // Only a group 2 outside a named section counts as a name; inside ENTITIES, group 2 is
    // ordinary entity data and falls through to the caller.
    if (tag.groupCode == 2 && section == Section::None)
    {
        section = ClassifySection(tag.value);
        if (section == Section::Header)
        {
            state = HeaderParseState::Idle;
        }
        return true;
    }
    return false;
}

} // namespace Kavro::dxf_import
