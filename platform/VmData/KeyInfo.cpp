#include "VmData/KeyInfo.h"

#include "VmUtil/StringConv.h"

namespace Kavro::Data
{
namespace
{

struct KeyEntry
{
    Key key;
    int binaryVersion;
    int textVersion;
    const wchar_t* name;
};

// Names and current versions of the modules this library and its callers write or read.
constexpr KeyEntry kKeys[] = {
    {10, 1, 1, L"History"},
    {300001, 1, 1, L"Strain plane"},
    {300002, 1, 1, L"Section limit"},
    {300003, 1, 1, L"Section stress"},
    {400001, 1, 1, L"Design code"},
    {400002, 1, 1, L"Units"},
    {400004, 2, 1, L"Cover"},
    {400010, 3, 1, L"Analysis settings"},
    {400012, 7, 1, L"Design settings"},
    {400016, 1, 1, L"Program state"},
    {400104, 1, 1, L"Section results"},
    {400106, 15, 1, L"Sections"},
    {400110, 1, 1, L"Constraints"},
    {400111, 1, 1, L"Loads"},
    {400113, 1, 1, L"Applied strains"},
    {400201, 1, 1, L"Concrete grades"},
    {400202, 1, 1, L"Reinforcement grades"},
    {400204, 1, 1, L"Steel grades"},
    {400205, 1, 1, L"FRP grades"},
    {400400, 1, 1, L"Load titles"},
    {400411, 2, 1, L"Strain planes"},
    {400412, 1, 1, L"Reference point"},
    {400415, 13, 1, L"Serviceability cases"},
    {400416, 2, 1, L"Strength cases"},
    {400430, 1, 1, L"Analysis parameters"},
    {400431, 1, 1, L"Analysis tasks"},
    {400432, 13, 1, L"Analysis cases"},
    {400433, 1, 1, L"View layout"},
    {400434, 1, 1, L"View settings"},
    {400435, 5, 1, L"Moment chart data"},
    {400436, 4, 1, L"N-M chart data"},
    {400437, 4, 1, L"M-kappa chart data"},
    {400601, 2, 1, L"Natural parameters"},
    {400510, 1, 1, L"Analysis results"},
    {402000, 1, 1, L"Result"},
    {402001, 1, 1, L"Analysis result"},
    {402002, 3, 1, L"Crack"},
    {402003, 6, 1, L"EC2 crack"},
};

} // namespace

CKeyParam KeyInfo(Key key)
{
    CKeyParam param;
    param.key = key;
    for (const auto& entry : kKeys)
    {
        if (entry.key == key)
        {
            param.version = Util::CVersion(entry.binaryVersion, entry.textVersion);
            param.name = entry.name;
            return param;
        }
    }
    param.name = L"Module " + to_wstring(std::to_string(key));
    return param;
}

} // namespace Kavro::Data
