#pragma once

// How the strength reduction factor is taken from a chart of the design code.

#include "PxExport.h"
#include "VmUtil/KavroString.h"

#include <string_view>

namespace Kavro::Data
{

enum PhiMethod : int
{
    PHI_ACI318 = 0,   ///< "PHI_ACI318", ACI 318 Fig. R9.3.2
    PHI_ACI318_C = 1, ///< "PHI_ACI318_C", ACI 318 Fig. RC.3.2
    PHI_ACI440 = 2,   ///< "PHI_ACI440", ACI 440.2R-02 Fig. 9.1
    PHI_UNDEF = 3,    ///< "PHI_UNDEF": none of them
};

/// The keyword of a method; "PHI_UNDEF" for 3 and any value outside 0 to 3.
PXDATA_API KavroString<wchar_t> PhiMethodString(int method);
/// The chart a method follows ("ACI 318 Fig. R9.3.2"); "undefined" for any other value.
PXDATA_API KavroString<wchar_t> PhiMethodLabel(int method);
/// The method of a keyword, trimmed and upper-cased: empty gives `fallback`; "PHI_UNDEF" gives 3,
/// so that analysis settings written with no method reads back. Throws std::runtime_error
/// "Invalid phi option" for any other text.
PXDATA_API PhiMethod PhiMethodID(std::wstring_view text, PhiMethod fallback);
/// 0, 1 and 2 as they are; any other value 3.
PXDATA_API PhiMethod PhiOption(int i);
/// Number of the chart methods (3); `PHI_UNDEF` is not one.
PXDATA_API int NumPhiOption();

} // namespace Kavro::Data
