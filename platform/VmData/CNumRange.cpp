/*
 * Converts a list of numbers between text in a unit set and values in base units. SetString splits
 * the text into words, expands ranges and divides by the unit factor; String multiplies by that
 * factor to write the values back. A range therefore comes back as its single values, not as
 * a:b:n.
 */
#include "VmData/CNumRange.h"

#include "VmUtil/StringConv.h"

#include <cmath>
#include <string>

namespace Kavro::Data
{
namespace
{

constexpr int kMaxRangeValues = 1000;

bool IsSeparator(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L',' || c == L';' || c == L'\n' || c == L'\r';
}

} // namespace

// Values keep the order of the text, duplicates included, whatever the two flags say.
bool CNumRange::SetString(const CUnit& units, std::wstring_view text, bool /*sort*/,
                          bool /*unique*/)
{
    double factor = 1.0;
    try
    {
        factor = units.Conversion(m_dimension);
    }
    catch (const std::invalid_argument&)
    {
        return false;
    }
    // The negated comparison refuses NaN as well as zero and negative factors.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return false;
    // Collected aside and moved into m_values at the end, so a bad word halfway leaves the old
    // list intact.
    std::vector<double> values;
    size_t at = 0;
    while (at < text.size())
    {
        if (IsSeparator(text[at]))
        {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        const std::wstring_view word = text.substr(at, end - at);
        at = end;
        const size_t colon = word.find(L':');
        if (colon == std::wstring_view::npos)
        {
            double value = 0.0;
            if (!StringTo(word, value) || !std::isfinite(value))
                return false;
            values.push_back(value / factor);
            continue;
        }
        const size_t second = word.find(L':', colon + 1);
        if (second == std::wstring_view::npos)
            return false;
        double from = 0.0;
        double to = 0.0;
        int count = 0;
        if (!StringTo(word.substr(0, colon), from) ||
            !StringTo(word.substr(colon + 1, second - colon - 1), to) ||
            !StringTo(word.substr(second + 1), count) || !std::isfinite(from) ||
            !std::isfinite(to) || count < 2 || count > kMaxRangeValues)
            return false;
        // Both ends are included: 0:100:5 steps by 100 / 4 and gives 0, 25, 50, 75, 100. The
        // minimum count of 2 keeps the divisor above zero; a start above the end counts down.
        for (int i = 0; i < count; ++i)
            values.push_back((from + (to - from) * i / (count - 1)) / factor);
    }
    m_values = std::move(values);
    return true;
}

KavroString<wchar_t> CNumRange::String(const CUnit& units) const
{
    const double factor = units.Conversion(m_dimension);
    KavroString<wchar_t> text;
    for (const double value : m_values)
    {
        if (!text.empty())
            text += L' ';
        text += StringFrom(value * factor);
    }
    return text;
}

} // namespace Kavro::Data
