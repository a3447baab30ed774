/*
 * Turns dotted version text into a list of numbers, and orders and prints versions from that list.
 * Parsing accepts any text, as a part without leading digits becomes 0. Apart from this, it maps
 * fixed name identifiers to their text.
 */
#include "VmUtil/Version.h"

#include "VmUtil/StringConv.h"

#include <cctype>
#include <climits>
#include <stdexcept>
#include <string>

namespace Kavro
{
namespace Util
{
namespace
{
// Leading blanks are skipped and reading stops at the first other character: " 10b3" gives 10,
// while "b3", "-5" and an empty part give 0.
int ParsePart(std::string_view part)
{
    size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i])))
        ++i;
    long long value = 0;
    for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i)
    {
        value = value * 10 + (part[i] - '0');
        // A version number from a file may be garbage; clamp rather than overflow.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}
} // namespace

CVersion::CVersion(std::string_view text)
{
    // Each dot ends a part and the rest forms the last one, so "8..2" gives 8, 0, 2 and an empty
    // text gives the single part 0.
    size_t start = 0;
    while (true)
    {
        const size_t dot = text.find('.', start);
        m_parts.push_back(ParsePart(text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start)));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
}

CVersion::CVersion(std::wstring_view text) : CVersion(std::string_view(to_string(text))) {}

std::wstring CVersion::String() const
{
    std::wstring text;
    for (size_t i = 0; i < m_parts.size(); ++i)
    {
        if (i > 0)
            text += L'.';
        text += std::to_wstring(m_parts[i]);
    }
    return text;
}

// The first differing part decides. Versions that compare equal may still print differently, as
// "8.4" and "8.4.0" do.
std::strong_ordering CVersion::operator<=>(const CVersion& other) const
{
    const size_t n = std::max(m_parts.size(), other.m_parts.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (auto order = Part(i) <=> other.Part(i); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

} // namespace Util

KavroString<wchar_t> JsonName(JsonNameID id)
{
    switch (id)
    {
    case JSON_NAME_PELLIX_RESULTS:
        return KavroString<wchar_t>(L"PellixResults");
    }
    throw std::invalid_argument("JsonName: no name for identifier " +
                                std::to_string(static_cast<int>(id)));
}

} // namespace Kavro
