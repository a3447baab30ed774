#include "VmUtil/UniqueName.h"

namespace Kavro
{

KavroString<wchar_t> BaseOfUniqueName(const KavroString<wchar_t>& name, int& number)
{
    number = 1;
    const size_t open = name.rfind(L" [");
    if (open == KavroString<wchar_t>::npos || name.size() < open + 4 || name.back() != L']')
        return name;
    const size_t first = open + 2;
    const size_t last = name.size() - 1; // the closing bracket
    if (last - first > 9)
        return name;
    int value = 0;
    for (size_t i = first; i < last; ++i)
    {
        const wchar_t c = name[i];
        if (c < L'0' || c > L'9')
            return name;
        value = value * 10 + static_cast<int>(c - L'0');
    }
    number = value;
    return KavroString<wchar_t>(name.substr(0, open));
}

} // namespace Kavro
