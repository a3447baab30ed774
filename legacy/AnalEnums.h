#pragma once

// Option enumerations of the older analysis tasks and cases, with their file keywords
// (...String), their texts for users (...Desc, ...Label) and the readers of the keywords (...ID:
// trimmed, upper-cased, whole texts; an empty text gives the caller's default).

#include "PxExport.h"
#include "VmUtil/KavroString.h"

namespace Kavro::LegacyData
{

/// Analysis option of a general analysis.
enum AnalOp : int
{
    ANALOP_AT_LOAD = 0,  ///< "AT_LOAD"
    ANALOP_AT_LIMIT = 1, ///< "AT_LIMIT"
};

/// "at load", "at limit"; empty for other values.
PXDATA_API KavroString<wchar_t> AnalOpDesc(AnalOp option);
/// "AT_LOAD", "AT_LIMIT"; throws std::runtime_error "Invalid analysis option" otherwise.
PXDATA_API KavroString<wchar_t> AnalOpString(AnalOp option);
/// Throws std::runtime_error "Invalid analysis option string" for an unknown text.
PXDATA_API AnalOp AnalOpID(KavroString<wchar_t> text, AnalOp fallback);

namespace Pellix
{

/// Solution type of a task.
enum Soln : int
{
    SOLN_NONE = 0,    ///< "NO_SOLN"
    SOLN_ULS = 1,     ///< "ULS"
    SOLN_SLS = 2,     ///< "SLS"
    SOLN_GENERAL = 3, ///< "GENERAL"
    SOLN_MYYMZZ = 4,  ///< "MYYMZZ": moment interaction chart
    SOLN_NM = 5,      ///< "NM": force/moment interaction chart
    SOLN_MKAPPA = 6,  ///< "MKAPPA": moment/stiffness chart
};

/// How the strength reduction factor of a task or case is chosen.
enum PhiCalc : int
{
    PHICALC_CODE = 0,   ///< "PHI_CODE"
    PHICALC_IGNORE = 1, ///< "PHI_IGNORE"
    PHICALC_USER = 2,   ///< "PHI_USER"
};

/// Fixed parameter of a chart task.
enum FixParam : int
{
    FIX_N = 0,   ///< "FIX_N": constant force
    FIX_M = 1,   ///< "FIX_M": constant moment
    FIX_ECC = 2, ///< "FIX_NM": constant eccentricity
};

/// "<solution>", "ULS Strength", ...; empty for other values.
PXDATA_API KavroString<wchar_t> SolutionDesc(Soln solution);
/// The keyword; throws std::runtime_error "Invalid solution option" for other values.
PXDATA_API KavroString<wchar_t> SolutionString(Soln solution);
/// Keywords and the older "ULS_STRENGTH", "SLS_LOAD", "ULS_LOAD"; throws std::runtime_error
/// "Invalid solution string" for any other text.
PXDATA_API Soln SolutionID(KavroString<wchar_t> text, Soln fallback);

/// "Constant force", "Constant moment", "Constant eccentricity"; empty for other values.
PXDATA_API KavroString<wchar_t> FixDesc(int fix);
/// "FIX_N", "FIX_M", "FIX_NM"; throws std::runtime_error "Invalid fix option" otherwise.
PXDATA_API KavroString<wchar_t> FixString(int fix);
/// "FIX_N", "FIX_M", and both "FIX_ECC" and "FIX_NM" (what the writer stores) for 2; throws
/// std::runtime_error "Invalid fix string" for any other text.
PXDATA_API int FixID(KavroString<wchar_t> text, int fallback);

/// "Code", "Ignore", "User"; empty for other values.
PXDATA_API KavroString<wchar_t> PhiCalcLabel(PhiCalc calc);
/// "PHI_CODE", "PHI_IGNORE", "PHI_USER"; empty for other values.
PXDATA_API KavroString<wchar_t> PhiCalcString(PhiCalc calc);
/// Throws std::runtime_error "Invalid phi option" for an unknown text.
PXDATA_API PhiCalc PhiCalcID(KavroString<wchar_t> text, PhiCalc fallback);

} // namespace Pellix

namespace Design
{

/// Crack-width equation of a case.
enum CrackEq : int
{
    CRACKEQ_0 = 0, ///< stored as 24 in the keyword form
    CRACKEQ_1 = 1, ///< stored as 26 in the keyword form
};

/// Load duration for crack widths.
enum Duration : int
{
    DURATION_NORMAL = 0,        ///< "DUR_NORM"
    DURATION_INSTANTANEOUS = 1, ///< "DUR_INST"
};

} // namespace Design

} // namespace Kavro::LegacyData
