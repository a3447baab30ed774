/*
 * Converts analysis options to file keywords and user texts, and keywords back to options. The
 * writing side uses a switch for each option, except for solutions, whose spellings share one
 * table with their reader. The readers normalise the text with Key, return the caller's fallback
 * when nothing is left, and throw when no keyword matches. Some readers accept more spellings than
 * the writers produce, so reading and writing again can change the stored word but not the option.
 */
#include "legacy/AnalEnums.h"

#include "VmUtil/StringConv.h"

#include <stdexcept>
#include <string>

namespace Kavro::LegacyData
{
namespace
{

std::wstring Key(const KavroString<wchar_t>& text)
{
    // The trimmed view is copied into a string of its own because the upper-casing works in place.
    // " at_load " becomes "AT_LOAD", and a text of blanks becomes empty, which the readers treat
    // as not given.
    std::wstring key(TrimView(text));
    Util::UpperCaseString(key);
    return key;
}

} // namespace

KavroString<wchar_t> AnalOpDesc(AnalOp option)
{
    switch (option)
    {
    case ANALOP_AT_LOAD:
        return L"at load";
    case ANALOP_AT_LIMIT:
        return L"at limit";
    // The enum has a fixed int base, so a value cast from an integer can be outside the named ones
    // and reach this branch.
    default:
        return {};
    }
}

KavroString<wchar_t> AnalOpString(AnalOp option)
{
    switch (option)
    {
    case ANALOP_AT_LOAD:
        return L"AT_LOAD";
    case ANALOP_AT_LIMIT:
        return L"AT_LIMIT";
    default:
        throw std::runtime_error("Invalid analysis option");
    }
}

AnalOp AnalOpID(KavroString<wchar_t> text, AnalOp fallback)
{
    const std::wstring key = Key(text);
    if (key.empty())
        return fallback;
    if (key == L"AT_LOAD")
        return ANALOP_AT_LOAD;
    if (key == L"AT_LIMIT")
        return ANALOP_AT_LIMIT;
    throw std::runtime_error("Invalid analysis option string");
}

namespace Pellix
{
namespace
{

struct SolutionRow
{
    Soln value;
    const wchar_t* keyword;
    const wchar_t* desc;
    const wchar_t* older;
};

// Keywords and older spellings must be in upper case, since they are compared with an upper-cased
// key. The older word does not always resemble its row: "uls_load" becomes "ULS_LOAD" and gives
// SOLN_GENERAL, not SOLN_ULS.
constexpr SolutionRow kSolutions[] = {
    {SOLN_NONE, L"NO_SOLN", L"<solution>", nullptr},
    {SOLN_ULS, L"ULS", L"ULS Strength", L"ULS_STRENGTH"},
    {SOLN_SLS, L"SLS", L"SLS Loads", L"SLS_LOAD"},
    {SOLN_GENERAL, L"GENERAL", L"General Analysis", L"ULS_LOAD"},
    {SOLN_MYYMZZ, L"MYYMZZ", L"Moment Interaction", nullptr},
    {SOLN_NM, L"NM", L"Force/Moment Interaction", nullptr},
    {SOLN_MKAPPA, L"MKAPPA", L"Moment/Stiffness Interaction", nullptr},
};

const SolutionRow* FindSolution(int value)
{
    for (const SolutionRow& row : kSolutions)
        if (row.value == value)
            return &row;
    // Callers must test for null; a found row points into the constant table and stays valid.
    return nullptr;
}

} // namespace

KavroString<wchar_t> SolutionDesc(Soln solution)
{
    const SolutionRow* row = FindSolution(solution);
    return row != nullptr ? KavroString<wchar_t>(row->desc) : KavroString<wchar_t>();
}

KavroString<wchar_t> SolutionString(Soln solution)
{
    const SolutionRow* row = FindSolution(solution);
    if (row == nullptr)
        throw std::runtime_error("Invalid solution option");
    // The older spelling is not written: a task read as "SLS_LOAD" is stored as "SLS".
    return row->keyword;
}

Soln SolutionID(KavroString<wchar_t> text, Soln fallback)
{
    const std::wstring key = Key(text);
    if (key.empty())
        return fallback;
    for (const SolutionRow& row : kSolutions)
        if (key == row.keyword || (row.older != nullptr && key == row.older))
            return row.value;
    throw std::runtime_error("Invalid solution string");
}

KavroString<wchar_t> FixDesc(int fix)
{
    switch (fix)
    {
    case FIX_N:
        return L"Constant force";
    case FIX_M:
        return L"Constant moment";
    case FIX_ECC:
        return L"Constant eccentricity";
    default:
        return {};
    }
}

KavroString<wchar_t> FixString(int fix)
{
    switch (fix)
    {
    case FIX_N:
        return L"FIX_N";
    case FIX_M:
        return L"FIX_M";
    case FIX_ECC:
        return L"FIX_NM";
    default:
        throw std::runtime_error("Invalid fix option");
    }
}

int FixID(KavroString<wchar_t> text, int fallback)
{
    const std::wstring key = Key(text);
    if (key.empty())
        return fallback;
    if (key == L"FIX_N")
        return FIX_N;
    if (key == L"FIX_M")
        return FIX_M;
    if (key == L"FIX_ECC" || key == L"FIX_NM")
        return FIX_ECC;
    throw std::runtime_error("Invalid fix string");
}

KavroString<wchar_t> PhiCalcLabel(PhiCalc calc)
{
    switch (calc)
    {
    case PHICALC_CODE:
        return L"Code";
    case PHICALC_IGNORE:
        return L"Ignore";
    case PHICALC_USER:
        return L"User";
    default:
        return {};
    }
}

KavroString<wchar_t> PhiCalcString(PhiCalc calc)
{
    switch (calc)
    {
    case PHICALC_CODE:
        return L"PHI_CODE";
    case PHICALC_IGNORE:
        return L"PHI_IGNORE";
    case PHICALC_USER:
        return L"PHI_USER";
    default:
        // Unlike the other keyword writers this does not throw. PhiCalcID reads the empty text as
        // its fallback.
        return {};
    }
}

PhiCalc PhiCalcID(KavroString<wchar_t> text, PhiCalc fallback)
{
    const std::wstring key = Key(text);
    if (key.empty())
        return fallback;
    if (key == L"PHI_CODE")
        return PHICALC_CODE;
    if (key == L"PHI_IGNORE")
        return PHICALC_IGNORE;
    if (key == L"PHI_USER")
        return PHICALC_USER;
    throw std::runtime_error("Invalid phi option");
}

} // namespace Pellix

} // namespace Kavro::LegacyData
