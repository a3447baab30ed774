#pragma once

// Enumerations of the data library and their texts.
//
// The enumerations are plain (unscoped) with an int underlying type because their numbers are part
// of the files and messages: tasks, grades and records store them as 32-bit integers and compare
// them with numbers. Enumerators carry a prefix so that they do not collide in the namespace.
//
// Text functions come in pairs: `...String` (or `...Name`) gives the text of a value, `...ID`
// turns a text back. Both take plain ints as well as the enumerations, as the files and callers
// hold the numbers. The ID functions compare the text with leading and trailing white space
// removed and without regard to ASCII letter case, and give the fallback for any text they do
// not know. A value without a text gives the empty text.

#include "VmUtil/KavroString.h"
#include "VmUtil/MatType.h"

#include <string_view>

namespace Kavro
{
namespace Data
{

// The material type belongs to the utility library; the data library names it as its own.
using Kavro::MatType;
using Kavro::MatTypeID;
using Kavro::MatTypeLabel;

/// What the cases of a task hold.
enum LoadAction : int
{
    LOADACTION_DEFORMATION = 0, ///< strain planes, "DEFORMATION"
    LOADACTION_LOAD = 1,        ///< loads, "LOAD"
};

/// Limit state of an analysis or of a grade's curve.
enum LoadState : int
{
    LOADSTATE_NONE = 0,
    LOADSTATE_ULS = 1,     ///< "ULS": strength
    LOADSTATE_SLS = 2,     ///< "SLS": serviceability
    LOADSTATE_ULS_SLS = 3, ///< "ULS + SLS": both
};

/// Load duration of a serviceability analysis.
enum LoadTerm : int
{
    LOADTERM_TASK = 0,       ///< no term of its own: take the task's (solver settings only)
    LOADTERM_SHORT = 1,      ///< "SHORT"
    LOADTERM_LONG = 2,       ///< "LONG"
    LOADTERM_INTER = 3,      ///< "INTER": intermediate
    LOADTERM_LONG_SHORT = 4, ///< "LONG_SHORT": long-term part plus short-term part
};

/// Side of a material curve.
enum LoadSign : int
{
    LOADSIGN_NONE = 0,
    LOADSIGN_TENSION = 1,     ///< "TENSION"
    LOADSIGN_COMPRESSION = 2, ///< "COMPRESSION"
    LOADSIGN_BOTH = 3,        ///< "BOTH"
};

/// Concrete tension behaviour of an analysis.
enum MatTension : int
{
    MATTENSION_CRACKED = 0,   ///< that of the cracked analyses
    MATTENSION_UNCRACKED = 1, ///< that of the uncracked analyses
};

/// How far an analysis task has come.
enum TaskStatus : int
{
    TASKSTATUS_NONE = 0,     ///< "NONE": not set up
    TASKSTATUS_DEFINED = 1,  ///< "DEFINED": set up, not analysed
    TASKSTATUS_ANALYSED = 2, ///< "ANALYSED": results held
    TASKSTATUS_FAILED = 3,   ///< "FAILED": the analysis failed
};

/// Bending of an analysis: about both axes or about one.
enum BendOp : int
{
    BENDOP_BIAXIAL = 0,  ///< "BIAXIAL"
    BENDOP_UNIAXIAL = 1, ///< "UNIAXIAL"
};

/// Face of a section on which a crack is examined.
enum Surface : int
{
    SURFACE_NONE = 0,
    SURFACE_TOP = 1,    ///< "TOP"
    SURFACE_BOTTOM = 2, ///< "BOTTOM"
    SURFACE_LEFT = 3,   ///< "LEFT"
    SURFACE_RIGHT = 4,  ///< "RIGHT"
};

/// Kind of a bar group or of a reinforcement arrangement. The numbers are those of the files;
/// numbers without an enumerator are not used.
enum RebarDefn : int
{
    REBAR_UNDEF = 0,     ///< "UNDEF"
    REBAR_POINT = 1,     ///< "POINT": single bars at points
    REBAR_LINE = 2,      ///< "LINE": bars along a line
    REBAR_ARC = 3,       ///< "ARC": bars along an arc
    REBAR_CIRCLE = 4,    ///< "CIRCLE": bars around a circle
    REBAR_CORNER = 6,    ///< "CORNER": bars in the corners
    REBAR_BEAM = 15,     ///< "BEAM": beam arrangement
    REBAR_RECT_COL = 16, ///< "RECT_COL": rectangular column arrangement
    REBAR_CIRC_COL = 17, ///< "CIRC_COL": circular column arrangement
    REBAR_SLAB = 18,     ///< "SLAB": slab arrangement
    REBAR_PERIM = 20,    ///< "PERIM": bars around the perimeter
    REBAR_LINK = 23,     ///< "LINK": a link (stirrup) group
};

/// Stress-strain law of a material curve side. 0 is "no model"; the keyword of each value is its
/// `MatModelString`, the display name its `MatModelName`.
enum MatModel : int
{
    MATMODEL_NONE = 0,
    MATMODEL_VOID = 1,             ///< "VOID": no stress
    MATMODEL_EXPLICIT = 2,         ///< "EXPLICIT": point table
    MATMODEL_EXPLICIT_ENV = 3,     ///< "EXPLICIT_ENV": point table, envelope
    MATMODEL_LINEAR = 4,           ///< "LINEAR"
    MATMODEL_ELAS_PLAS = 5,        ///< "ELAS_PLAS"
    MATMODEL_ELAS_HARD = 6,        ///< "ELAS_HARD"
    MATMODEL_NO_COMPRESSION = 7,   ///< "NO_COMPRESSION"
    MATMODEL_PRESTRESS = 8,        ///< "PRESTRESS": trilinear tendon law
    MATMODEL_PROG_YIELD = 9,       ///< "PROG_YIELD"
    MATMODEL_BS5400_BAR = 10,      ///< "BS5400_BAR": curved-knee bar
    MATMODEL_PARK = 11,            ///< "PARK"
    MATMODEL_ASTM_STRAND = 12,     ///< "ASTM_STRAND"
    MATMODEL_ELAS_PLAS_TEN = 13,   ///< "ELAS_PLAS_TEN"
    MATMODEL_RECT_PARABOLA = 14,   ///< "RECT_PARABOLA"
    MATMODEL_RECTANGLE = 15,       ///< "RECTANGLE"
    MATMODEL_BILINEAR = 16,        ///< "BILINEAR"
    MATMODEL_POPOVICS = 17,        ///< "POPOVICS"
    MATMODEL_FIB_SCHEMATIC = 18,   ///< "FIB_SCHEMATIC"
    MATMODEL_RECT_AISC = 19,       ///< "RECT_AISC"
    MATMODEL_BS8110_PT2 = 20,      ///< "BS8110_PT2"
    MATMODEL_NO_TENSION = 21,      ///< "NO_TENSION"
    MATMODEL_INTERPOLATED = 22,    ///< "INTERPOLATED"
    MATMODEL_TR59 = 23,            ///< "TR59"
    MATMODEL_PD6687 = 24,          ///< "PD6687"
    MATMODEL_EC2_CONFINED = 25,    ///< "EC2_CONFINED"
    MATMODEL_MANDER = 26,          ///< "MANDER"
    MATMODEL_MANDER_CONFINED = 27, ///< "MANDER_CONFINED"
    MATMODEL_RIGID_PLAS = 28,      ///< "RIGID_PLAS"
};

/// Number of the last material model.
inline constexpr int kMatModelLast = MATMODEL_RIGID_PLAS;

/// Design code numbers. The key texts ("EC2_GB_04", ...) belong to the design-code class; numbers
/// without an enumerator are not offered.
enum ConcCode : int
{
    CODE_NONE = 0,
    CODE_ACI318_02 = 3,
    CODE_AS3600_01 = 4,
    CODE_BS8110_97 = 5,
    CODE_BS5400 = 6,
    CODE_EC2_04 = 7,
    CODE_HKCP_87 = 8,
    CODE_ACI318M_02 = 9,
    CODE_BS8110_85 = 10,
    CODE_BS8110_05 = 11,
    CODE_HKCP_04 = 12,
    CODE_HKSDM_02 = 13,
    CODE_IS456_2000 = 14,
    CODE_BS5400_IAN70_06 = 15,
    CODE_HKCP_07 = 16,
    CODE_ACI318_05 = 17,
    CODE_ACI318M_05 = 18,
    CODE_BS_EC2_PD_06 = 19,
    CODE_BS_EC2_PD_10 = 20,
    CODE_ACI318_08 = 21,
    CODE_ACI318M_08 = 22,
    CODE_AS3600_09 = 23,
    CODE_ACI318_11 = 24,
    CODE_ACI318M_11 = 25,
    CODE_AASHTO_LRFD_17 = 26,
    CODE_IRSBridge_97 = 27,
    CODE_IRC112_2011 = 28,
    CODE_IRC112_2020 = 29,
    CODE_CSA_A23_3_04 = 30,
    CODE_CSA_A23_3_14 = 31,
    CODE_CSA_S6_14 = 32,
    CODE_ACI318_14 = 33,
    CODE_ACI318M_14 = 34,
    CODE_ACI318_19 = 35,
    CODE_ACI318M_19 = 36,
    CODE_AS3600_18 = 37,
    CODE_EC2_DE_04 = 38,
    CODE_EC2_DK_04 = 39,
    CODE_EC2_ES_04 = 40,
    CODE_EC2_FR_04 = 42,
    CODE_EC2_GB_04 = 43,
    CODE_EC2_IT_04 = 45,
    CODE_EC2_NL_04 = 46,
    CODE_EC2_SG_04 = 49,
    CODE_EC2_2_05 = 60,
};

/// "DEFORMATION" or "LOAD"; other values give "".
KavroString<wchar_t> LoadActionString(int action);
/// The action of a text; `fallback` for any other text.
LoadAction LoadActionID(std::wstring_view text, int fallback);

/// "ULS", "SLS" or "ULS + SLS"; other values give "".
KavroString<wchar_t> LoadStateString(int state);
/// The state of a text ("ULS", "SLS", "ULS + SLS"; the combined text also without the spaces);
/// `fallback` for any other text.
LoadState LoadStateID(std::wstring_view text, int fallback);
LoadState LoadStateID(std::string_view text, int fallback);

/// "SHORT", "LONG", "INTER" or "LONG_SHORT" for 1 to 4; other values give "".
KavroString<wchar_t> LoadTermString(int term);
/// The term of a text; `fallback` for any other text.
LoadTerm LoadTermID(std::wstring_view text, int fallback);
LoadTerm LoadTermID(std::string_view text, int fallback);
/// Display label of a term ("Short term", "Long term", "Intermediate", "Long and short term").
KavroString<wchar_t> LoadTermLabel(int term);

/// "TENSION", "COMPRESSION" or "BOTH"; other values give "".
KavroString<wchar_t> LoadSignString(int sign);
/// The sign of a text; `fallback` for any other text.
LoadSign LoadSignID(std::wstring_view text, int fallback);

/// "NONE", "DEFINED", "ANALYSED" or "FAILED"; other values give "".
KavroString<wchar_t> TaskString(int status);
/// The status of a text; `fallback` for any other text.
TaskStatus TaskID(std::wstring_view text, int fallback);

/// "BIAXIAL" or "UNIAXIAL"; other values give "".
KavroString<wchar_t> BendOpString(int bending);
/// The bending of a text; `fallback` for any other text.
BendOp BendOpID(std::wstring_view text, int fallback);

/// "TOP", "BOTTOM", "LEFT" or "RIGHT"; other values give "".
KavroString<wchar_t> SurfaceString(int surface);
/// The surface of a text; `fallback` for any other text.
Surface SurfaceID(std::wstring_view text, int fallback);

/// Keyword of a rebar definition ("POINT", ..., "LINK"; 7 "TOP" and 8 "BOTTOM", the rows along
/// one face); a number without one gives "".
KavroString<wchar_t> RebarDefnString(int definition);
/// Name of a rebar definition; the same keyword as `RebarDefnString` (the JSON "type" of a group).
KavroString<wchar_t> RebarDefnName(int definition);
/// The definition of a keyword. A leading "REBAR_" is accepted ("REBAR_LINE" is "LINE"), as older
/// files write it; "TOP" and "BOTTOM" give 7 and 8; `fallback` for any other text.
RebarDefn RebarDefnID(std::wstring_view text, int fallback);
RebarDefn RebarDefnID(std::string_view text, int fallback);

/// Keyword of a material model ("RECT_PARABOLA"); 0 and unknown numbers give "".
KavroString<wchar_t> MatModelString(int model);
/// Display name of a material model ("Parabola-rectangle"); 0 and unknown numbers give "".
KavroString<wchar_t> MatModelName(int model);
/// The model of a keyword: the exact keyword first, then the keyword without regard to case;
/// `fallback` for any other text.
MatModel MatModelID(std::wstring_view text, int fallback);
MatModel MatModelID(std::string_view text, int fallback);
/// The keyword an older file's model name stands for, to hand to `MatModelID`: the name without
/// surrounding blanks and without a leading "MATMODEL_" (the enumerator's own spelling, which
/// some older writers stored).
KavroString<wchar_t> MapMatModel(std::wstring_view name);

/// Keyword of a reinforcement grade's bar type (`CMatRebar::Type`): "STEEL" (1), "TENDON" (2),
/// "FRP" (3); other values give "".
KavroString<wchar_t> BarTypeString(int type);

} // namespace Data

// The enumerations are also known directly in Kavro, as the model code names them there.
using Data::BendOp;
using Data::TaskID;
using Data::TaskStatus;
using Data::TaskString;
using Data::BendOpID;
using Data::BendOpString;
using Data::ConcCode;
using Data::LoadAction;
using Data::LoadSign;
using Data::LoadState;
using Data::LoadTerm;
using Data::MatModel;
using Data::MatTension;
using Data::RebarDefn;
using Data::Surface;

using Data::BarTypeString;
using Data::LoadActionID;
using Data::LoadActionString;
using Data::LoadSignID;
using Data::LoadSignString;
using Data::LoadStateID;
using Data::LoadStateString;
using Data::LoadTermID;
using Data::LoadTermLabel;
using Data::LoadTermString;
using Data::MatModelID;
using Data::MatModelName;
using Data::MatModelString;
using Data::RebarDefnID;
using Data::RebarDefnName;
using Data::RebarDefnString;
using Data::SurfaceID;
using Data::SurfaceString;

} // namespace Kavro
