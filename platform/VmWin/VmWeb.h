#pragma once

// The maker's web addresses.

#include "VmUtil/KavroString.h"

namespace Kavro::VmWeb
{

/// The maker's home page: the installation setting "HomePage" (an http or https address), empty
/// when the installation names none.
KavroString<wchar_t> KavroHomePage();

} // namespace Kavro::VmWeb
