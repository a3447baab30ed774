#pragma once

#include "VmUtil/KavroString.h"

#include <string_view>
#include <vector>

namespace Kavro::Data::Design
{
class CConcCodeData;
}

namespace Kavro::Util
{

/// One bar size: the name a description may use for it and its diameter.
struct BarSize
{
    KavroString<wchar_t> name; ///< "16", "#5"
    double diameter = 0.0;     ///< m
};

/// The bar sizes that bar descriptions may name: the design code's (`SetBarSizes` with the code
/// data) or, until one is given, a default table: metric 6, 8, 10, 12, 16, 20, 25, 28, 32, 40 and
/// 50 mm (named by their millimetres) and the US sizes #3 to #11, #14 and #18 (nominal diameters).
/// Copyable value; not synchronised.
class CBarHelper
{
public:
    /// Holds the default table.
    CBarHelper();

    /// Back to the default table.
    void SetBarSizes();
    /// Replaces the table (the design-code data's sizes).
    void SetBarSizes(std::vector<BarSize> sizes) { m_sizes = std::move(sizes); }
    /// The bar sizes of a design code; a code that lists none leaves the default table.
    void SetBarSizes(const Data::Design::CConcCodeData& code);

    int NumBarSize() const { return static_cast<int>(m_sizes.size()); }
    const std::vector<BarSize>& BarSizes() const { return m_sizes; }
    /// Diameter (m) of a named size, compared without regard to ASCII case; NaN when unknown.
    double FindBarSize(std::wstring_view name) const;

private:
    std::vector<BarSize> m_sizes;
};

} // namespace Kavro::Util
