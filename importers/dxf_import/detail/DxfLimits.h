#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace Kavro::dxf_import::detail
{

// Bounds on what one import holds in memory, whatever the size or shape of the text. A drawing
// of one cross-section stays far below each of them; beyond them reading stops with an Error.

/// Longest line read, in characters (DXF strings are at most a few thousand characters).
inline constexpr std::size_t kMaxLineLength = 65536;

/// Most lines read; the line numbers are 32-bit.
inline constexpr std::int32_t kMaxLineCount = std::numeric_limits<std::int32_t>::max();

/// Most entities collected from the ENTITIES section.
inline constexpr std::size_t kMaxEntityCount = 50000;

/// Most tags collected inside entities, over all entities.
inline constexpr std::size_t kMaxEntityTagCount = 250000;

/// Most characters of text (types, layers, values) collected inside entities.
inline constexpr std::size_t kMaxEntityTextBytes = 16u * 1024u * 1024u;

} // namespace Kavro::dxf_import::detail
