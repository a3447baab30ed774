/*
 * Turns the free text of a load description into one factor for each load case it names.
 * CaseFactors scans the text from left to right with a single cursor and gathers the terms in a
 * map. CaseFactor builds that map again on each call for set 0, so a caller that needs many
 * factors does better to keep the map.
 */
#include "VmData/CCaseDesc.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace Kavro::Data
{
namespace
{

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

std::map<int, double> CCaseDesc::CaseFactors() const
{
    std::map<int, double> factors;
    // Blanks do not separate anything: "1.35 L1" is "1.35L1".
    std::wstring text = m_description;
    std::erase_if(text, [](wchar_t c) { return c == L' ' || c == L'\t'; });
    const auto digit = [&](size_t at) { return at < text.size() && IsDigit(text[at]); };
    size_t start = 0;
    while (start < text.size())
    {
        size_t at = start;
        const bool negative = text[at] == L'-';
        if (negative)
            ++at;
        const size_t numberStart = at;
        while (digit(at))
            ++at;
        if (at < text.size() && text[at] == L'.')
        {
            ++at;
            while (digit(at))
                ++at;
        }
        const size_t numberEnd = at;
        // A failed match moves on by one character, not past the number, so a term may begin
        // inside rejected text: "1.2.3L4" ends up as factor 2.3 for load case 4.
        if (!(at < text.size() && text[at] == L'L' && digit(at + 1)))
        {
            ++start;
            continue;
        }
        const size_t idStart = ++at;
        while (digit(at))
            ++at;
        start = at;
        const std::wstring number = text.substr(numberStart, numberEnd - numberStart);
        double factor = 1.0;
        if (number.find_first_of(L"0123456789") != std::wstring::npos)
            factor = std::wcstod(number.c_str(), nullptr);
        if (negative)
            factor = -factor;
        const std::wstring id = text.substr(idStart, at - idStart);
        // INT_MAX has ten digits, so a longer id is dropped unread, even one padded with zeros,
        // and wcstoll cannot overflow.
        if (id.size() > 10)
            continue;
        const long long loadCase = std::wcstoll(id.c_str(), nullptr, 10);
        if (loadCase > INT_MAX)
            continue;
        factors[static_cast<int>(loadCase)] += factor;
    }
    return factors;
}

double CCaseDesc::CaseFactor(int set, int loadCase) const
{
    if (set != 0)
        return 0.0;
    const auto factors = CaseFactors();
    const auto it = factors.find(loadCase);
    return it == factors.end() ? 0.0 : it->second;
}

} // namespace Kavro::Data
