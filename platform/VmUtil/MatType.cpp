/*
 * Turns material names into type numbers and back. Text is first reduced to a bare key, then
 * compared with a fixed table in which several spellings may share one type; the way back is a
 * separate switch that yields one label per type. A new type therefore needs both a table entry
 * and a case.
 */
#include "VmUtil/MatType.h"

#include "VmUtil/StringConv.h"

#include <string>

namespace Kavro
{
namespace
{
// A key holding a capital, blank, hyphen or underscore could never match, because lookups compare
// it with reduced text.
struct MatTypeName
{
    const wchar_t* key; ///< lower case, separators removed
    MatType type;
};

// Labels first: MatTypeLabel reads them back through the same table.
constexpr MatTypeName kNames[] = {
    {L"steel", MAT_STEEL},
    {L"concrete", MAT_CONCRETE},
    {L"frp", MAT_FRP},
    {L"reinforcement", MAT_REINFORCEMENT},
    {L"rebar", MAT_REINFORCEMENT},
    {L"reference", MAT_REFERENCE},
    {L"steelrebar", MAT_REBAR_STEEL},
    {L"steelreinforcement", MAT_REBAR_STEEL},
    {L"prestresstendon", MAT_REBAR_TENDON},
    {L"prestressingtendon", MAT_REBAR_TENDON},
    {L"tendon", MAT_REBAR_TENDON},
    {L"frprebar", MAT_REBAR_FRP},
    {L"frpreinforcement", MAT_REBAR_FRP},
};

// Separators go wherever they stand, not just at the ends: " Steel_Re-bar" becomes "steelrebar".
std::wstring Key(std::wstring_view text)
{
    std::wstring key;
    key.reserve(text.size());
    for (wchar_t c : text)
    {
        if (c == L' ' || c == L'_' || c == L'-' || detail::IsSpace(c))
            continue;
        key += detail::ToLower(c);
    }
    return key;
}
} // namespace

MatType MatTypeID(std::wstring_view text, int fallback)
{
    // The whole key must match, so "steel bar" or empty text gives the fallback.
    const std::wstring key = Key(text);
    for (const auto& name : kNames)
        if (key == name.key)
            return name.type;
    return static_cast<MatType>(fallback);
}

MatType MatTypeID(std::string_view utf8, int fallback)
{
    // The temporary wide string outlives the call that views it.
    return MatTypeID(std::wstring_view(to_wstring(utf8)), fallback);
}

KavroString<wchar_t> MatTypeLabel(int type)
{
    switch (type)
    {
    case MAT_STEEL:
        return KavroString<wchar_t>(L"Steel");
    case MAT_CONCRETE:
        return KavroString<wchar_t>(L"Concrete");
    case MAT_FRP:
        return KavroString<wchar_t>(L"FRP");
    case MAT_REINFORCEMENT:
        return KavroString<wchar_t>(L"Reinforcement");
    case MAT_REFERENCE:
        return KavroString<wchar_t>(L"Reference");
    case MAT_REBAR_STEEL:
        return KavroString<wchar_t>(L"Steel rebar");
    case MAT_REBAR_TENDON:
        return KavroString<wchar_t>(L"Prestress tendon");
    case MAT_REBAR_FRP:
        return KavroString<wchar_t>(L"FRP rebar");
    default:
        return {};
    }
}

} // namespace Kavro
