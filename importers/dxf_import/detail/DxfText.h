#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kavro::dxf_import
{

/// The whole text as a base-10 32-bit integer, read as `strtol` does in the classic locale;
/// nothing when no digit was read, when anything follows the number or when it is out of range.
std::optional<std::int32_t> TryParseInt(std::string_view text);

/// The whole text as a double, read as `strtod` does in the classic locale (so inf, nan and
/// hexadecimal forms are read); nothing when nothing was read, when anything follows the number
/// or on a range error.
std::optional<double> TryParseDouble(std::string_view text);

namespace detail
{

/// The shortest decimal text that reads back to the same value, in plain or exponent form,
/// whichever is shorter (2 -> "2", 1e-7 -> "1e-07").
std::string FormatNumber(double value);

/// ASCII letters upper-cased, every other byte kept.
std::string ToUpperAscii(std::string_view text);

/// True for the layer names that carry a meaning: "OUTER", "HOLES", "REBAR", "IGNORE", "0".
/// `upperLayer` must already be upper-cased.
bool IsKnownLayer(std::string_view upperLayer);

} // namespace detail
} // namespace Kavro::dxf_import
