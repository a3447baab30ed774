/*
 * Turns the numbers of the data library's enumerations into keywords or display names, and
 * keywords back into numbers, by searching small constant tables from the top. Most public
 * functions only pass their table to one of two shared templates, one for each direction.
 * Reinforcement definitions and material models add their own steps around that search, and bar
 * types use a plain switch. The narrow-text overloads widen their text and call the wide ones, so
 * each matching rule exists once. Nothing here changes after start-up, and a failed search gives
 * an empty text or the caller's fallback, not an exception.
 */
#include "VmData/Enums.h"

#include "VmUtil/StringConv.h"

#include <cwctype>
#include <span>

namespace Kavro::Data
{
namespace
{

// One row of a table. The text points at a string literal, so it stays valid for the whole run.
template <class E> struct TextOf
{
    E value;
    const wchar_t* text;
};

// The first row with the value wins, so where a value has several spellings the top one is the
// text written out. A value without a row gives the empty text: LoadStateString(0) is empty
// because LOADSTATE_NONE has no row.
template <class E> KavroString<wchar_t> TextFor(std::span<const TextOf<E>> table, int value)
{
    for (const auto& entry : table)
    {
        if (entry.value == value)
            return KavroString<wchar_t>(entry.text);
    }
    return {};
}

template <class E>
E ValueFor(std::span<const TextOf<E>> table, std::wstring_view text, int fallback)
{
    const std::wstring_view trimmed = TrimView(text);
    for (const auto& entry : table)
    {
        if (EqualNoCase(trimmed, entry.text))
            return entry.value;
    }
    // The fallback is cast without a check, so a caller may pass a number outside the enumeration
    // to recognise an unknown text.
    return static_cast<E>(fallback);
}

constexpr TextOf<LoadAction> kLoadActions[] = {
    {LOADACTION_DEFORMATION, L"DEFORMATION"},
    {LOADACTION_LOAD, L"LOAD"},
};

// The order of the two combined rows matters: both spellings read back as 3, but 3 is written as
// the upper one, with the blanks.
constexpr TextOf<LoadState> kLoadStates[] = {
    {LOADSTATE_ULS, L"ULS"},
    {LOADSTATE_SLS, L"SLS"},
    {LOADSTATE_ULS_SLS, L"ULS + SLS"},
    {LOADSTATE_ULS_SLS, L"ULS+SLS"},
};

constexpr TextOf<LoadTerm> kLoadTerms[] = {
    {LOADTERM_SHORT, L"SHORT"},
    {LOADTERM_LONG, L"LONG"},
    {LOADTERM_INTER, L"INTER"},
    {LOADTERM_LONG_SHORT, L"LONG_SHORT"},
};

// Display texts only. LoadTermID searches kLoadTerms, so "Short term" does not read back through
// it.
constexpr TextOf<LoadTerm> kLoadTermLabels[] = {
    {LOADTERM_SHORT, L"Short term"},
    {LOADTERM_LONG, L"Long term"},
    {LOADTERM_INTER, L"Intermediate"},
    {LOADTERM_LONG_SHORT, L"Long and short term"},
};

constexpr TextOf<LoadSign> kLoadSigns[] = {
    {LOADSIGN_TENSION, L"TENSION"},
    {LOADSIGN_COMPRESSION, L"COMPRESSION"},
    {LOADSIGN_BOTH, L"BOTH"},
};

// Zero has a row here, so TaskString(0) gives "NONE" and not the empty text.
constexpr TextOf<TaskStatus> kTaskStatuses[] = {
    {TASKSTATUS_NONE, L"NONE"},
    {TASKSTATUS_DEFINED, L"DEFINED"},
    {TASKSTATUS_ANALYSED, L"ANALYSED"},
    {TASKSTATUS_FAILED, L"FAILED"},
};

constexpr TextOf<BendOp> kBendOps[] = {
    {BENDOP_BIAXIAL, L"BIAXIAL"},
    {BENDOP_UNIAXIAL, L"UNIAXIAL"},
};

constexpr TextOf<Surface> kSurfaces[] = {
    {SURFACE_TOP, L"TOP"},
    {SURFACE_BOTTOM, L"BOTTOM"},
    {SURFACE_LEFT, L"LEFT"},
    {SURFACE_RIGHT, L"RIGHT"},
};

// 7 and 8 have no rows, having no enumerators; RebarDefnString and RebarDefnID handle them before
// they search this table.
constexpr TextOf<RebarDefn> kRebarDefns[] = {
    {REBAR_UNDEF, L"UNDEF"}, {REBAR_POINT, L"POINT"},       {REBAR_LINE, L"LINE"},
    {REBAR_ARC, L"ARC"},     {REBAR_CIRCLE, L"CIRCLE"},     {REBAR_CORNER, L"CORNER"},
    {REBAR_BEAM, L"BEAM"},   {REBAR_RECT_COL, L"RECT_COL"}, {REBAR_CIRC_COL, L"CIRC_COL"},
    {REBAR_SLAB, L"SLAB"},   {REBAR_PERIM, L"PERIM"},       {REBAR_LINK, L"LINK"},
};

struct MatModelText
{
    MatModel value;
    const wchar_t* keyword;
    const wchar_t* name;
};

// Keyword and display name share a row, so a new model needs one entry for both directions.
// MATMODEL_NONE has no row and therefore gives empty texts.
constexpr MatModelText kMatModels[] = {
    {MATMODEL_VOID, L"VOID", L"None"},
    {MATMODEL_EXPLICIT, L"EXPLICIT", L"Explicit"},
    {MATMODEL_EXPLICIT_ENV, L"EXPLICIT_ENV", L"Explicit envelope"},
    {MATMODEL_LINEAR, L"LINEAR", L"Linear"},
    {MATMODEL_ELAS_PLAS, L"ELAS_PLAS", L"Elastic-plastic"},
    {MATMODEL_ELAS_HARD, L"ELAS_HARD", L"Elastic-hardening"},
    {MATMODEL_NO_COMPRESSION, L"NO_COMPRESSION", L"No compression"},
    {MATMODEL_PRESTRESS, L"PRESTRESS", L"Prestress (trilinear)"},
    {MATMODEL_PROG_YIELD, L"PROG_YIELD", L"Progressive yield"},
    {MATMODEL_BS5400_BAR, L"BS5400_BAR", L"Curved-knee bar"},
    {MATMODEL_PARK, L"PARK", L"Park"},
    {MATMODEL_ASTM_STRAND, L"ASTM_STRAND", L"Strand power law"},
    {MATMODEL_ELAS_PLAS_TEN, L"ELAS_PLAS_TEN", L"Elastic-plastic, tension only"},
    {MATMODEL_RECT_PARABOLA, L"RECT_PARABOLA", L"Parabola-rectangle"},
    {MATMODEL_RECTANGLE, L"RECTANGLE", L"Rectangular block"},
    {MATMODEL_BILINEAR, L"BILINEAR", L"Bilinear"},
    {MATMODEL_POPOVICS, L"POPOVICS", L"Popovics"},
    {MATMODEL_FIB_SCHEMATIC, L"FIB_SCHEMATIC", L"Schematic (fib)"},
    {MATMODEL_RECT_AISC, L"RECT_AISC", L"Rectangular block, full depth"},
    {MATMODEL_BS8110_PT2, L"BS8110_PT2", L"Tension stiffening (BS 8110-2)"},
    {MATMODEL_NO_TENSION, L"NO_TENSION", L"No tension"},
    {MATMODEL_INTERPOLATED, L"INTERPOLATED", L"Interpolated (uncracked/cracked)"},
    {MATMODEL_TR59, L"TR59", L"Tension stiffening (TR59)"},
    {MATMODEL_PD6687, L"PD6687", L"Tension stiffening (PD 6687)"},
    {MATMODEL_EC2_CONFINED, L"EC2_CONFINED", L"Confined (EC2)"},
    {MATMODEL_MANDER, L"MANDER", L"Mander"},
    {MATMODEL_MANDER_CONFINED, L"MANDER_CONFINED", L"Mander confined"},
    {MATMODEL_RIGID_PLAS, L"RIGID_PLAS", L"Rigid-plastic"},
};

} // namespace

KavroString<wchar_t> LoadActionString(int action)
{
    // The enumeration is named explicitly because a template argument cannot be deduced through
    // the conversion from array to span.
    return TextFor<LoadAction>(kLoadActions, action);
}

LoadAction LoadActionID(std::wstring_view text, int fallback)
{
    return ValueFor<LoadAction>(kLoadActions, text, fallback);
}

KavroString<wchar_t> LoadStateString(int state)
{
    return TextFor<LoadState>(kLoadStates, state);
}

LoadState LoadStateID(std::wstring_view text, int fallback)
{
    return ValueFor<LoadState>(kLoadStates, text, fallback);
}

LoadState LoadStateID(std::string_view text, int fallback)
{
    // A temporary made by the conversion lives until the end of this full expression, so the view
    // is valid throughout the call.
    return LoadStateID(std::wstring_view(to_wstring(text)), fallback);
}

KavroString<wchar_t> LoadTermString(int term)
{
    return TextFor<LoadTerm>(kLoadTerms, term);
}

LoadTerm LoadTermID(std::wstring_view text, int fallback)
{
    return ValueFor<LoadTerm>(kLoadTerms, text, fallback);
}

LoadTerm LoadTermID(std::string_view text, int fallback)
{
    return LoadTermID(std::wstring_view(to_wstring(text)), fallback);
}

KavroString<wchar_t> LoadTermLabel(int term)
{
    return TextFor<LoadTerm>(kLoadTermLabels, term);
}

KavroString<wchar_t> LoadSignString(int sign)
{
    return TextFor<LoadSign>(kLoadSigns, sign);
}

LoadSign LoadSignID(std::wstring_view text, int fallback)
{
    return ValueFor<LoadSign>(kLoadSigns, text, fallback);
}

KavroString<wchar_t> TaskString(int status)
{
    return TextFor<TaskStatus>(kTaskStatuses, status);
}

TaskStatus TaskID(std::wstring_view text, int fallback)
{
    return ValueFor<TaskStatus>(kTaskStatuses, text, fallback);
}

KavroString<wchar_t> BendOpString(int bending)
{
    return TextFor<BendOp>(kBendOps, bending);
}

BendOp BendOpID(std::wstring_view text, int fallback)
{
    return ValueFor<BendOp>(kBendOps, text, fallback);
}

KavroString<wchar_t> SurfaceString(int surface)
{
    return TextFor<Surface>(kSurfaces, surface);
}

Surface SurfaceID(std::wstring_view text, int fallback)
{
    return ValueFor<Surface>(kSurfaces, text, fallback);
}

KavroString<wchar_t> RebarDefnString(int definition)
{
    // The bar-description rows along one face have no enumerator of their own.
    if (definition == 7)
        return L"TOP";
    if (definition == 8)
        return L"BOTTOM";
    return TextFor<RebarDefn>(kRebarDefns, definition);
}

KavroString<wchar_t> RebarDefnName(int definition)
{
    // Delegates so that name and keyword cannot drift apart, 7 and 8 included.
    return RebarDefnString(definition);
}

RebarDefn RebarDefnID(std::wstring_view text, int fallback)
{
    std::wstring_view trimmed = TrimView(text);
    constexpr std::wstring_view prefix = L"REBAR_";
    // The size must exceed the prefix's, so a bare "REBAR_" is left whole and ends at the
    // fallback. " rebar_line " trims to ten characters, loses six and leaves "line", which matches
    // REBAR_LINE, 2.
    if (trimmed.size() > prefix.size() && EqualNoCase(trimmed.substr(0, prefix.size()), prefix))
        trimmed.remove_prefix(prefix.size());
    // Tested after the prefix is removed, so "REBAR_TOP" gives 7 too. The cast is well defined
    // because the enumeration has a fixed underlying type of int.
    if (EqualNoCase(trimmed, L"TOP"))
        return static_cast<RebarDefn>(7);
    if (EqualNoCase(trimmed, L"BOTTOM"))
        return static_cast<RebarDefn>(8);
    return ValueFor<RebarDefn>(kRebarDefns, trimmed, fallback);
}

RebarDefn RebarDefnID(std::string_view text, int fallback)
{
    return RebarDefnID(std::wstring_view(to_wstring(text)), fallback);
}

// Has its own loop because the rows of kMatModels carry two texts and do not fit TextFor.
KavroString<wchar_t> MatModelString(int model)
{
    for (const auto& entry : kMatModels)
    {
        if (entry.value == model)
            return KavroString<wchar_t>(entry.keyword);
    }
    return {};
}

KavroString<wchar_t> MatModelName(int model)
{
    for (const auto& entry : kMatModels)
    {
        if (entry.value == model)
            return KavroString<wchar_t>(entry.name);
    }
    return {};
}

MatModel MatModelID(std::wstring_view text, int fallback)
{
    for (const auto& entry : kMatModels)
    {
        if (text == entry.keyword)
            return entry.value;
    }
    // Runs only when no keyword matched exactly, so an exact match always wins over one differing
    // in case. "park" misses the first pass and gives MATMODEL_PARK, 11, here.
    for (const auto& entry : kMatModels)
    {
        if (EqualNoCase(text, entry.keyword))
            return entry.value;
    }
    return static_cast<MatModel>(fallback);
}

MatModel MatModelID(std::string_view text, int fallback)
{
    return MatModelID(std::wstring_view(to_wstring(text)), fallback);
}

// Does not check that the result is a known keyword, and keeps its letter case: " matmodel_park "
// becomes "park", which MatModelID then finds in its second pass.
KavroString<wchar_t> MapMatModel(std::wstring_view name)
{
    std::wstring_view trimmed = TrimView(name);
    constexpr std::wstring_view prefix = L"MATMODEL_";
    if (trimmed.size() > prefix.size() && EqualNoCase(trimmed.substr(0, prefix.size()), prefix))
        trimmed.remove_prefix(prefix.size());
    return KavroString<wchar_t>(trimmed);
}

// Takes bare numbers, so the cases must stay in step with the bar type numbers that callers hold.
KavroString<wchar_t> BarTypeString(int type)
{
    switch (type)
    {
    case 1:
        return KavroString<wchar_t>(L"STEEL");
    case 2:
        return KavroString<wchar_t>(L"TENDON");
    case 3:
        return KavroString<wchar_t>(L"FRP");
    default:
        return {};
    }
}

} // namespace Kavro::Data
