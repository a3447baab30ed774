#pragma once

#include "VmUtil/KavroString.h"
#include "VmUtil/ListSeparator.h"

#include <string>
#include <string_view>

namespace Kavro
{

/// UTF-8 to wide text. Invalid or truncated sequences, overlong forms and surrogates each become
/// U+FFFD; never throws.
std::wstring to_wstring(std::string_view utf8);
/// Wide text to UTF-8. Values that are not Unicode scalar values (surrogates, > U+10FFFF)
/// become U+FFFD; never throws.
std::string to_string(std::wstring_view wide);
/// UTF-8 text to the system's wide string.
KavroString<wchar_t> cstr(std::string_view utf8);
/// UTF-8 text with every invalid sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view text);

/// Number to wide text: the shortest form that reads back to the same double ("0.3", "1e-05",
/// "250000"); non-finite values give "NaN", "Inf" and "-Inf".
KavroString<wchar_t> StringFrom(double value);
KavroString<wchar_t> StringFrom(float value);
KavroString<wchar_t> StringFrom(int value);
KavroString<wchar_t> StringFrom(long long value);
KavroString<wchar_t> StringFrom(size_t value);

/// Wide text to a number: the whole text, apart from surrounding blanks and one leading '+',
/// must be a decimal number ("-1.5e3"; for double also "inf" and "nan"), independent of the C
/// locale. Returns false and leaves `value` unchanged otherwise, and for a number out of range.
bool StringTo(std::wstring_view text, double& value);
bool StringTo(std::wstring_view text, int& value);

/// `text` without leading and trailing white space (Unicode, independent of the C locale).
std::wstring_view TrimView(std::wstring_view text);
/// Equality ignoring letter case (Unicode simple case mapping, independent of the C locale).
bool EqualNoCase(std::wstring_view a, std::wstring_view b);

/// Removes every occurrence of `what` from `text`; returns the number removed.
int remove(std::wstring& text, std::wstring_view what);

namespace Util
{
/// Upper-cases the ASCII letters of `text` in place; other characters are left alone.
void UpperCaseString(std::wstring& text);
void UpperCaseString(std::string& text);
} // namespace Util

} // namespace Kavro
