#pragma once

// Small text operations: printf-style formatting into a new wide string, numbers to text and
// back, the number patterns built when the library is loaded, and splitting at delimiters.
//
// Formats are those of swprintf: a wide string argument is "%ls" (a "%s" would read a narrow
// string), a 64-bit number "%lld" or "%llu". Formats written for Windows are rewritten where
// they stand.

#include <cstdarg>
#include <cstdint>
#include <locale>
#include <regex>
#include <string>
#include <vector>

namespace Dunmere
{

/// The formatted text. An unusable format, or a text beyond 16 million characters, gives an
/// empty string.
std::wstring FormatString(const wchar_t* format, ...);
std::wstring FormatStringV(const wchar_t* format, va_list arguments);

/// The decimal text of a number. The five forms keep the argument types of the Windows
/// originals (int, long, unsigned long and the two 64-bit types); each formats its type at its
/// full width here, where long is 64 bits.
std::wstring NumberToString(int value);
std::wstring NumberToString(long value);
std::wstring NumberToString(unsigned long value);
std::wstring NumberToString(long long value);
std::wstring NumberToString(unsigned long long value);

/// Reads a decimal number that takes up the whole text (leading blanks and a sign allowed, as
/// wcstol reads them); an empty text reads as 0. A value beyond the 32-bit range is clamped to
/// it. False, with `value` unchanged, when anything is left over.
bool StringToInt(const wchar_t* text, std::int32_t& value);

/// Reads an optional minus sign directly followed by decimal digits and nothing else (no
/// blanks, no plus sign). A value beyond the 64-bit range is clamped to it. False, with `value`
/// unchanged, for any other text.
bool StringToInt64(const wchar_t* text, std::int64_t& value);

/// The tokens between runs of any of the delimiter characters, in order; never an empty token.
std::vector<std::wstring> Tokenize(const wchar_t* input, const wchar_t* delimiters);

/// The integer pattern "^-?\b\d+\b$".
const std::wregex& GetIntegerRegex();
/// The real-number pattern, its text and compiled form; the decimal separator is the user's.
const std::wstring& GetRealNumberPattern();
const std::wregex& GetRealNumberRegex();

/// The real-number pattern text for a decimal separator.
std::wstring MakeRealNumberPattern(wchar_t decimalSeparator);
/// Rebuilds the real-number pattern with the decimal separator of the user's default locale.
/// When that locale cannot be built (not set up on this machine), the full stop stays.
void BuildRealNumberRegex();
/// Rebuilds it with the decimal separator of `locale`.
void BuildRealNumberRegex(const std::locale& locale);

} // namespace Dunmere
