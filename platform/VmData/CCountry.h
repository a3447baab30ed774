#pragma once

// Countries as the older project files number them. The numbering is that of the older
// programs' country list, `NumCountry()` entries long; this table names the countries the
// design codes and their national annexes refer to.

#include "VmUtil/KavroString.h"

#include <string_view>

namespace Kavro::Data
{

class CCountry
{
public:
    /// The number of a country given by its two-letter abbreviation ("GB") or its name
    /// ("United Kingdom"), trimmed and without regard to ASCII case; -1 for any other text.
    static int GetCode(std::wstring_view text);
    /// Length of the numbering: country numbers run from 0 to NumCountry() - 1.
    static int NumCountry();
    /// Two-letter abbreviation of a numbered country; empty for a number without a country.
    static KavroString<wchar_t> Abbrev(int code);
    /// Name of a numbered country; empty for a number without a country.
    static KavroString<wchar_t> Name(int code);
};

} // namespace Kavro::Data
