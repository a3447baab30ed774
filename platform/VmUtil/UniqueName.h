#pragma once

#include "VmUtil/KavroString.h"

namespace Kavro
{

/// Splits a name made unique with a bracketed number ("C30/37 [3]": base "C30/37", number 3).
/// A name without such a suffix is its own base with number 1, so that the second of two equal
/// names becomes "name [2]". The number must be a whole decimal of at most nine digits after
/// one blank and "["; anything else counts as part of the base.
KavroString<wchar_t> BaseOfUniqueName(const KavroString<wchar_t>& name, int& number);

} // namespace Kavro
