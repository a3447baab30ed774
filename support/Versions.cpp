#include "support/Versions.h"

#include "VmUtil/StringConv.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace Dunmere
{

namespace
{

struct OsVersion
{
    unsigned platformId;
    unsigned major;
    unsigned minor;
    unsigned build;
};

// What the version query answers here: the NT platform id and a current version.
constexpr OsVersion kThisSystem{2, 10, 0, 0};

} // namespace

std::wstring GetMachineName()
{
    // Host names are at most HOST_NAME_MAX bytes; gethostname may leave a cut name without
    // its terminator, so the buffer keeps one more NUL of its own.
    std::vector<char> name(HOST_NAME_MAX + 2, '\0');
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return L"Unknown";
    name.back() = '\0';
    return Kavro::to_wstring(name.data());
}

bool IsOperatingSystem(int kind)
{
    const OsVersion& v = kThisSystem;
    const bool nt = v.platformId == 2;
    switch (kind)
    {
    case 0:
        return nt;
    case 1:
        return nt && v.major == 3 && v.minor == 51;
    case 2:
        return nt && v.major == 4;
    case 3:
        return nt && v.major == 4 && v.minor == 0;
    case 4:
        return nt && v.major == 4 && v.minor == 0 && v.build == 1381;
    case 5:
        return nt && v.major == 5;
    case 6:
        return nt && v.major == 5 && v.minor == 0;
    case 7:
        return nt && v.major == 5 && v.minor == 1;
    case 8:
        return v.platformId == 1;
    case 10:
    case 11:
        return v.platformId == 1 && v.major > 3 && v.minor != 0;
    default:
        return false;
    }
}

} // namespace Dunmere
