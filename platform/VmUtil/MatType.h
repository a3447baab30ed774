#pragma once

#include "VmUtil/KavroString.h"

#include <string_view>

namespace Kavro
{

/// Material type of a grade or a section component. A plain enumeration on purpose: the values
/// travel as integers through files, JSON and maps, and callers pass literals such as 0 or -2.
enum MatType : int
{
    MAT_ANY = -2,              ///< any type (searches only)
    MAT_NOTFOUND = 0,          ///< no type / not found
    MAT_STEEL = 1,             ///< structural steel
    MAT_CONCRETE = 2,          ///< concrete
    MAT_FRP = 5,               ///< fibre-reinforced polymer (sections)
    MAT_REINFORCEMENT = 6,     ///< reinforcement (bars and tendons)
    MAT_REFERENCE = 256,       ///< a component made of other sections' components
    MAT_REBAR_STEEL = 0x1000,  ///< reinforcement sub-type: steel reinforcing bar (4096)
    MAT_REBAR_TENDON = 0x1100, ///< reinforcement sub-type: prestressing tendon (4352)
    MAT_REBAR_FRP = 0x1200,    ///< reinforcement sub-type: FRP reinforcing bar (4608)
};

/// The material type a text names, or `fallback` when the text names none.
/// Case, surrounding blanks and the separators ' ', '_', '-' are ignored. Accepted texts:
/// "steel"; "concrete"; "frp"; "reinforcement", "rebar"; "steel rebar", "steel reinforcement";
/// "prestress tendon", "prestressing tendon", "tendon"; "frp rebar", "frp reinforcement";
/// "reference".
/// Never throws.
MatType MatTypeID(std::wstring_view text, int fallback);
/// The same for UTF-8 text (JSON strings).
MatType MatTypeID(std::string_view utf8, int fallback);

/// The display label of a type: "Steel", "Concrete", "FRP", "Reinforcement", "Steel rebar",
/// "Prestress tendon", "FRP rebar", "Reference"; empty for any other value (0, -2 included).
/// Its lower case ("steel", "concrete", "frp", "reinforcement") is the material key of the
/// JSON formats, and `MatTypeID` reads every label back to its type.
KavroString<wchar_t> MatTypeLabel(int type);

/// Whether a type has grades of its own (the four main materials; sub-types and references do
/// not).
inline bool IsGradeType(MatType type)
{
    return type == MAT_STEEL || type == MAT_CONCRETE || type == MAT_FRP ||
           type == MAT_REINFORCEMENT;
}

} // namespace Kavro
