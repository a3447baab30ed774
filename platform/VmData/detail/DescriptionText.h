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

/// What reading a number from a text gave.
enum class NumberRead
{
    ok,
    notANumber, ///< the text is not a decimal number
    notFinite,  ///< "inf", "nan" and the like
    outOfRange, ///< a decimal number beyond the range of a double
};

/// A decimal number filling the whole text. `value` is set only when the result is `ok`.
inline NumberRead ReadNumber(const std::string& text, double& value)
{
    if (text.empty())
        return NumberRead::notANumber;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    double parsed = 0.0;
    const auto result = std::from_chars(first, last, parsed);
    if (result.ptr != last)
        return NumberRead::notANumber;
    if (result.ec == std::errc::result_out_of_range)
        return NumberRead::outOfRange;
    if (result.ec != std::errc())
        return NumberRead::notANumber;
    if (!std::isfinite(parsed))
        return NumberRead::notFinite;
    value = parsed;
    return NumberRead::ok;
}

/// A decimal number filling the whole text; finite only. `value` is unchanged on failure.
inline bool ParseNumber(const std::string& text, double& value)
{
    return ReadNumber(text, value) == NumberRead::ok;
}

/// The reason to give for a text that held no acceptable number: "number out of range" when
/// some run of number characters in it ("1e999" in "M(1e999|0)") is a decimal number beyond
/// the range of a double, else `otherwise`.
inline std::string NumberReason(const std::string& text, const std::string& otherwise)
{
    const auto numberChar = [](char c)
    { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-'; };
    for (std::size_t i = 0; i < text.size();)
    {
        if (!numberChar(text[i]))
        {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && numberChar(text[end]))
            ++end;
        double ignored = 0.0;
        const NumberRead read = ReadNumber(text.substr(i, end - i), ignored);
        if (read == NumberRead::outOfRange)
            return "number out of range";
        i = end;
    }
    return otherwise;
}

/// A whole number written as decimal digits only (leading zeros allowed: "0004" is 4).
/// `outOfRange` is set when it is greater than `limit`; false when the text is not digits.
inline bool ReadDigits(const std::string& text, long long limit, long long& value, bool& outOfRange)
{
    if (text.empty())
        return false;
    long long parsed = 0;
    outOfRange = false;
    for (char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        if (!outOfRange)
        {
            parsed = parsed * 10 + (c - '0');
            outOfRange = parsed > limit;
        }
    }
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
