/*
 * Holds the table that turns a bar size name into a diameter in metres, filled either from
 * built-in metric and US sizes or from a design code.
 */
#include "VmData/CBarHelper.h"

#include "VmData/CConcCodeData.h"

#include <algorithm>
#include <cwctype>
#include <limits>

namespace Kavro::Util
{

CBarHelper::CBarHelper()
{
    SetBarSizes();
}

void CBarHelper::SetBarSizes()
{
    m_sizes.clear();
    for (int mm : {6, 8, 10, 12, 16, 20, 25, 28, 32, 40, 50})
        m_sizes.push_back({KavroString<wchar_t>(std::to_wstring(mm)), mm / 1000.0});
    // Nominal diameters of the US bar designations, inches.
    const std::pair<const wchar_t*, double> us[] = {
        {L"#3", 0.375},  {L"#4", 0.500},  {L"#5", 0.625}, {L"#6", 0.750},
        {L"#7", 0.875},  {L"#8", 1.000},  {L"#9", 1.128}, {L"#10", 1.270},
        {L"#11", 1.410}, {L"#14", 1.693}, {L"#18", 2.257}};
    for (const auto& [name, inches] : us)
        m_sizes.push_back({KavroString<wchar_t>(name), inches * 0.0254});
}

// The new table is built aside, so a code without sizes ends with the default table and not an
// empty one.
void CBarHelper::SetBarSizes(const Data::Design::CConcCodeData& code)
{
    std::vector<BarSize> sizes;
    for (const auto& [name, diameter] : code.BarSizes())
        sizes.push_back({name, diameter});
    if (sizes.empty())
        SetBarSizes();
    else
        m_sizes = std::move(sizes);
}

// The first match wins. Lengths are compared first, which keeps `std::equal` inside both texts.
// NaN marks an unknown name, which `CBarInput::Parse` detects with `std::isfinite`.
double CBarHelper::FindBarSize(std::wstring_view name) const
{
    for (const auto& size : m_sizes)
    {
        if (size.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), size.name.begin(),
                       [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); }))
            return size.diameter;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace Kavro::Util
