#include "VmUtil/Version.h"

#include "VmUtil/StringConv.h"

#include <cstdlib>

namespace Kavro::Util
{

CVersion::CVersion(std::string_view text)
{
    size_t start = 0;
    while (start <= text.size())
    {
        size_t dot = text.find('.', start);
        if (dot == std::string_view::npos)
            dot = text.size();
        const std::string part(text.substr(start, dot - start));
        m_parts.push_back(static_cast<int>(std::strtol(part.c_str(), nullptr, 10)));
        start = dot + 1;
    }
}

CVersion::CVersion(std::wstring_view text) : CVersion(std::string_view(to_string(text)))
{
}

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

} // namespace Kavro::Util
