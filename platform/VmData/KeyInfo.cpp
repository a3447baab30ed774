/*
 * Looks up the registered name and current version of a record-file module by its key. The data is
 * one constant table, and KeyInfo searches it and fills a fresh CKeyParam. A key that is not in
 * the table still gets a usable answer, so callers need no separate case for unknown modules.
 */
#include "VmData/KeyInfo.h"

#include "VmUtil/StringConv.h"

namespace Kavro::Data
{
namespace
{

// One row of the table. The two version numbers are separate because a module's binary and text
// forms change independently, as in the Sections row with 15 and 1.
struct KeyEntry
{
    // Has to be unique in the table: the search stops at the first match, so a second row with the
    // same key would have no effect.
    Key key;
    // Becomes the major part of the reported version.
    int binaryVersion;
    // Becomes the minor part of the reported version.
    int textVersion;
    const wchar_t* name;
};

// Names and current versions of the modules this library and its callers write or read. The
// older project files also hold modules that are only passed over today (old section, grade,
// case and chart modules); they are named here so that messages about them read well.
constexpr KeyEntry kKeys[] = {
    {10, 1, 1, L"History"},
    {1002, 1, 1, L"Units (old)"},
    {2043, 1, 1, L"Old module 2043"},
    {2046, 1, 1, L"Reinforcement grades (old)"},
    {2051, 1, 1, L"Section (old)"},
    {2052, 1, 1, L"Section component (old)"},
    {2054, 1, 1, L"Component concrete (old)"},
    {2055, 1, 1, L"Component steel (old)"},
    {2058, 1, 1, L"Component links (old)"},
    {2059, 1, 1, L"Component cover (old)"},
    {2060, 1, 1, L"Component bar group (old)"},
    {2061, 1, 1, L"Component bar template (old)"},
    {300001, 1, 1, L"Strain plane"},
    {300002, 1, 1, L"Section limit"},
    {300003, 1, 1, L"Section stress"},
    {400001, 1, 1, L"Design code"},
    {400002, 1, 1, L"Units"},
    {400004, 2, 1, L"Cover"},
    {400005, 1, 1, L"Old settings 400005"},
    {400006, 1, 1, L"Old settings 400006"},
    {400007, 1, 1, L"Old settings 400007"},
    {400008, 1, 1, L"Old settings 400008"},
    {400009, 1, 1, L"Old settings 400009"},
    {400010, 3, 1, L"Analysis settings"},
    {400011, 1, 1, L"Old settings 400011"},
    {400012, 7, 1, L"Design settings"},
    {400013, 1, 1, L"Old settings 400013"},
    {400014, 1, 1, L"Old settings 400014"},
    {400016, 1, 1, L"Program state"},
    {400101, 1, 1, L"Old section 400101"},
    {400103, 1, 1, L"Old section 400103"},
    {400104, 1, 1, L"Section results"},
    {400105, 1, 1, L"Old section 400105"},
    {400106, 15, 1, L"Sections"},
    {400107, 1, 1, L"Old section 400107"},
    {400110, 1, 1, L"Constraints"},
    {400111, 1, 1, L"Loads"},
    {400113, 1, 1, L"Applied strains"},
    {400201, 1, 1, L"Concrete grades"},
    {400202, 1, 1, L"Reinforcement grades"},
    {400204, 1, 1, L"Steel grades"},
    {400205, 1, 1, L"FRP grades"},
    {400220, 1, 1, L"Old grade table"},
    {400400, 1, 1, L"Load titles"},
    {400401, 1, 1, L"Old load module 400401"},
    {400402, 1, 1, L"Old load module 400402"},
    {400403, 1, 1, L"Old load module 400403"},
    {400404, 1, 1, L"Old load module 400404"},
    {400405, 1, 1, L"Old load module 400405"},
    {400406, 1, 1, L"Old load module 400406"},
    {400411, 2, 1, L"Strain planes"},
    {400412, 1, 1, L"Reference point"},
    {400413, 1, 1, L"Old case module 400413"},
    {400414, 1, 1, L"Old case module 400414"},
    {400415, 13, 1, L"Serviceability cases"},
    {400416, 2, 1, L"Strength cases"},
    {400421, 1, 1, L"Old case module 400421"},
    {400422, 1, 1, L"Old case module 400422"},
    {400423, 1, 1, L"Old case module 400423"},
    {400430, 1, 1, L"Analysis parameters"},
    {400431, 1, 1, L"Analysis tasks"},
    {400432, 13, 1, L"Analysis cases"},
    {400433, 1, 1, L"View layout"},
    {400434, 1, 1, L"View settings"},
    {400435, 5, 1, L"Moment chart data"},
    {400436, 4, 1, L"N-M chart data"},
    {400437, 4, 1, L"M-kappa chart data"},
    {400500, 1, 1, L"Old results 400500"},
    {400501, 1, 1, L"Section results (old)"},
    {400502, 1, 1, L"M-kappa chart (old)"},
    {400503, 1, 1, L"N-M chart (old)"},
    {400504, 1, 1, L"Mx-My chart (old)"},
    {400510, 1, 1, L"Analysis results"},
    {400601, 2, 1, L"Natural parameters"},
    {402000, 1, 1, L"Result"},
    {402001, 1, 1, L"Analysis result"},
    {402002, 3, 1, L"Crack"},
    {402003, 6, 1, L"EC2 crack"},
};

} // namespace

CKeyParam KeyInfo(Key key)
{
    // The record count and the storage name keep their defaults of 0 and empty on both ways out;
    // the table knows neither.
    CKeyParam param;
    param.key = key;
    // A plain search from the top, so the ascending order of the keys is a help to readers and
    // nothing here depends on it.
    for (const auto& entry : kKeys)
    {
        if (entry.key == key)
        {
            // Key 400106 gives version 15.1 and key 402003 gives 6.1. Raising a number in the
            // table changes what is reported for that key at once.
            param.version = Util::CVersion(entry.binaryVersion, entry.textVersion);
            param.name = entry.name;
            return param;
        }
    }
    // The version stays at the default 1.1, and the number goes into the name so that a message
    // can still tell which module is meant: key 12345 gives "Module 12345".
    param.name = L"Module " + to_wstring(std::to_string(key));
    return param;
}

} // namespace Kavro::Data
