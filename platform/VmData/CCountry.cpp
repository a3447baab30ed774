/*
 * Translates between country numbers and their names or abbreviations through a fixed table of
 * thirteen rows that is scanned from the top. Text to number goes through Trim and EqualsNoCase;
 * number to text goes through Find, whose pointer refers to the static table and so needs no
 * release. No state changes here, so the calls may come in any order.
 */
#include "VmData/CCountry.h"

#include <array>

namespace Kavro::Data
{
namespace
{

struct CountryRow
{
    int code;
    const wchar_t* abbrev;
    const wchar_t* name;
};

// Size of the numbering, not of kCountries: most numbers below 250 have no row, so a number within
// the range can still give empty text.
constexpr int kNumCountry = 250;

constexpr std::array<CountryRow, 13> kCountries = {{
    {14, L"AU", L"Australia"},
    {41, L"CA", L"Canada"},
    {65, L"DK", L"Denmark"},
    {81, L"FR", L"France"},
    {88, L"DE", L"Germany"},
    {100, L"HK", L"Hong Kong"},
    {104, L"IN", L"India"},
    {113, L"IT", L"Italy"},
    {159, L"NL", L"Netherlands"},
    {201, L"SG", L"Singapore"},
    {208, L"ES", L"Spain"},
    {233, L"GB", L"United Kingdom"},
    {234, L"US", L"United States"},
}};

// Characters outside a to z pass unchanged, so accented letters have to match exactly and the
// result does not depend on the locale.
wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

std::wstring_view Trim(std::wstring_view text)
{
    const auto blank = [](wchar_t c)
    { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Find(233) gives the GB row; Find(0) gives a null pointer, which Abbrev and Name turn into an
// empty string.
const CountryRow* Find(int code)
{
    for (const CountryRow& row : kCountries)
        if (row.code == code)
            return &row;
    return nullptr;
}

} // namespace

int CCountry::GetCode(std::wstring_view text)
{
    const std::wstring_view trimmed = Trim(text);
    if (trimmed.empty())
        return -1;
    for (const CountryRow& row : kCountries)
        if (EqualsNoCase(trimmed, row.abbrev) || EqualsNoCase(trimmed, row.name))
            return row.code;
    return -1;
}

int CCountry::NumCountry()
{
    return kNumCountry;
}

KavroString<wchar_t> CCountry::Abbrev(int code)
{
    const CountryRow* row = Find(code);
    return row ? KavroString<wchar_t>(row->abbrev) : KavroString<wchar_t>();
}

KavroString<wchar_t> CCountry::Name(int code)
{
    const CountryRow* row = Find(code);
    return row ? KavroString<wchar_t>(row->name) : KavroString<wchar_t>();
}

} // namespace Kavro::Data
