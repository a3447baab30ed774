/*
 * Keeps names in a list distinct by numbered suffixes, and makes letter labels from indexes.
 * SetUniqueString splits names with BaseOfUniqueName to find the greatest number in use, then
 * tests candidates with Taken, which skips the entry's own one-based position.
 */
#include "VmUtil/UniqueName.h"

#include <string>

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
    // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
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

namespace
{

bool Taken(const std::vector<KavroString<wchar_t>>& list, const KavroString<wchar_t>& text, int i)
{
    for (size_t k = 0; k < list.size(); ++k)
        if (static_cast<int>(k) + 1 != i && list[k] == text)
            return true;
    return false;
}

} // namespace

void SetUniqueString(const std::vector<KavroString<wchar_t>>& list, KavroString<wchar_t>& text,
                     int i)
{
    if (text.empty() || !Taken(list, text, i))
        return;
    int number = 0;
    // With the list "A", "A [3]" and the new text "A", the base is "A", the greatest number 3, and
    // the result "A [4]".
    const KavroString<wchar_t> base = BaseOfUniqueName(text, number);
    long long greatest = number;
    for (size_t k = 0; k < list.size(); ++k)
    {
        if (static_cast<int>(k) + 1 == i || list[k].empty())
            continue;
        int other = 0;
        if (BaseOfUniqueName(list[k], other) == base && other > greatest)
            greatest = other;
    }
    KavroString<wchar_t> candidate;
    do
    {
        ++greatest;
        candidate = base + L" [" + std::to_wstring(greatest) + L"]";
    } while (Taken(list, candidate, i));
    text = candidate;
}

KavroString<wchar_t> CompString(int index)
{
    KavroString<wchar_t> text;
    if (index < 0)
        return text;
    long long n = index;
    do
    {
        text.insert(text.begin(), static_cast<wchar_t>(L'A' + n % 26));
        // The minus one is there because no letter stands for zero: 26 gives "A", then 26 / 26 - 1
        // = 0 gives another "A", so the text is "AA"; 701 gives "ZZ".
        n = n / 26 - 1;
    } while (n >= 0);
    return text;
}

} // namespace Kavro
