/*
 * Converts the phi methods between number, keyword and chart label. PhiMethodString and
 * PhiMethodID must use the same keywords, or stored settings no longer read back.
 */
#include "legacy/PhiMethod.h"

#include "VmUtil/StringConv.h"

#include <stdexcept>
#include <string>

namespace Kavro::Data
{

KavroString<wchar_t> PhiMethodString(int method)
{
    switch (method)
    {
    case PHI_ACI318:
        return L"PHI_ACI318";
    case PHI_ACI318_C:
        return L"PHI_ACI318_C";
    case PHI_ACI440:
        return L"PHI_ACI440";
    default:
        return L"PHI_UNDEF";
    }
}

KavroString<wchar_t> PhiMethodLabel(int method)
{
    switch (method)
    {
    case PHI_ACI318:
        return L"ACI 318 Fig. R9.3.2";
    case PHI_ACI318_C:
        return L"ACI 318 Fig. RC.3.2";
    case PHI_ACI440:
        return L"ACI 440.2R-02 Fig. 9.1";
    default:
        return L"undefined";
    }
}

PhiMethod PhiMethodID(std::wstring_view text, PhiMethod fallback)
{
    std::wstring key(TrimView(text));
    Util::UpperCaseString(key);
    // Tested after trimming, so a text of blanks also gives the fallback.
    if (key.empty())
        return fallback;
    if (key == L"PHI_ACI318")
        return PHI_ACI318;
    if (key == L"PHI_ACI318_C")
        return PHI_ACI318_C;
    if (key == L"PHI_ACI440")
        return PHI_ACI440;
    if (key == L"PHI_UNDEF")
        return PHI_UNDEF;
    throw std::runtime_error("Invalid phi option");
}

PhiMethod PhiOption(int i)
{
    // The range test relies on the chart methods being numbered without gaps: 2 stays PHI_ACI440,
    // while -1 and 7 become PHI_UNDEF.
    return i >= PHI_ACI318 && i <= PHI_ACI440 ? static_cast<PhiMethod>(i) : PHI_UNDEF;
}

int NumPhiOption()
{
    // Has to change together with the enumeration and the range in PhiOption.
    return 3;
}

} // namespace Kavro::Data
