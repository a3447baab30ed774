#pragma once

#include "VmUtil/KavroString.h"

namespace Kavro
{

/// The list separator of number lists in texts such as "(0.001;20)": always ";", whatever the
/// user's locale, so that a decimal comma never splits a number.
KavroString<wchar_t> ListSeparator();

} // namespace Kavro
