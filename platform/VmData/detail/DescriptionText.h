#pragma once

// Text helpers shared by the readers of geometry and bar descriptions.

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace Kavro::Data::detail
{

/// ASCII letters upper-cased; other bytes unchanged.
inline std::string Upper(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// A decimal number filling the whole text; finite only. `value` is unchanged on failure.
inline bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    double parsed = 0.0;
    const auto result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

/// At most the first `limit` characters of a text quoted in a message (UTF-8 sequences are not
/// cut), with "..." when it was cut: descriptions from files may be very long.
inline std::string Excerpt(const std::string& text, std::size_t limit = 200)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "...";
}

/// Metres per unit of a length-unit text without parentheses ("mm", "cm", "m", "in", "ft", any
/// case); 0 for an unknown text.
inline double UnitFactor(const std::string& unit)
{
    const std::string u = Upper(unit);
    if (u == "MM")
        return 0.001;
    if (u == "CM")
        return 0.01;
    if (u == "M")
        return 1.0;
    if (u == "IN")
        return 0.0254;
    if (u == "FT")
        return 0.3048;
    return 0.0;
}

} // namespace Kavro::Data::detail
