#pragma once

#include "VmUtil/KavroString.h"

#include <vector>

namespace Kavro
{

/// Splits a name made unique with a bracketed number ("C30/37 [3]": base "C30/37", number 3).
/// A name without such a suffix is its own base with number 1, so that the second of two equal
/// names becomes "name [2]". The number must be a whole decimal of at most nine digits after
/// one blank and "["; anything else counts as part of the base.
KavroString<wchar_t> BaseOfUniqueName(const KavroString<wchar_t>& name, int& number);

/// Makes `text` differ from every entry of `list` other than position `i` (one-based; 0 for
/// none): when another entry equals it, the text becomes its base (`BaseOfUniqueName`), a blank
/// and "[m + 1]", m the greatest number among the entries with that base, counted on until no
/// entry bears it. An empty text stays empty.
void SetUniqueString(const std::vector<KavroString<wchar_t>>& list, KavroString<wchar_t>& text,
                     int i);

/// The letter text of a component index: 0 "A" to 25 "Z", then "AA", "AB" and on; empty for a
/// negative index.
KavroString<wchar_t> CompString(int index);

} // namespace Kavro
