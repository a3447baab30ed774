#include "importers/dxf_import/detail/DxfText.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace Kavro::dxf_import
{
namespace
{

// Layer names the classifier gives a meaning, in the order users are told about them.
constexpr std::array<std::string_view, 5> kKnownLayerNames = {"OUTER", "HOLES", "REBAR", "IGNORE",
                                                              "0"};

// The C conversions follow the process locale; drawings always use a decimal point, so the
// numbers are read in a locale of their own that never changes after it is made.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::optional<std::int32_t> TryParseInt(std::string_view text)
{
    const std::string copy(text); // strtol needs a terminated text
    const char* begin = copy.c_str();
    char* end = nullptr;
    errno = 0;
    const long number = strtol_l(begin, &end, 10, ClassicLocale());
    if (end == begin || *end != '\0' || errno == ERANGE ||
        number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
    {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

std::optional<double> TryParseDouble(std::string_view text)
{
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    errno = 0;
    const double number = strtod_l(begin, &end, ClassicLocale());
    if (end == begin || *end != '\0' || errno == ERANGE)
    {
        return std::nullopt;
    }
    return number;
}

namespace detail
{

std::string FormatNumber(double value)
{
    // Enough for the longest shortest form of a double ("-2.2250738585072014e-308").
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
    {
        return "?";
    }
    return std::string(buffer.data(), end);
}

std::string ToUpperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
        {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

bool IsKnownLayer(std::string_view upperLayer)
{
    for (const std::string_view name : kKnownLayerNames)
    {
        if (upperLayer == name)
        {
            return true;
        }
    }
    return false;
}

} // namespace detail
} // namespace Kavro::dxf_import
