/*
 * Converts between UTF-8 and wide text and between numbers and text, without consulting the locale
 * the program has set. DecodeUtf8 and AppendUtf8 do the byte work: to_wstring uses the first,
 * to_string the second, and RepairUtf8 chains both. Numbers are formatted by fmt and widened
 * through cstr; reading them goes through ParseNumber, which narrows the text to ASCII first. Case
 * mapping and blank tests share one locale object of their own.
 */
#include "VmUtil/StringConv.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cwctype>
#include <locale.h>
#include <system_error>
#include <wctype.h>

namespace Kavro
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (!IsScalarValue(c))
        c = kReplacement;
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        // U+00E9 shows the split: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give
        // 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// Decodes one code point at `pos`, advancing it; an invalid sequence consumes one byte and
/// gives U+FFFD so that decoding always makes progress.
char32_t DecodeUtf8(std::string_view text, size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
    {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    // Smallest value that needs a sequence of this length. A smaller result is an overlong form:
    // C0 80 decodes to 0, which is below 0x80, and is refused.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        ++pos;
        return kReplacement;
    }
    // Checked before the loop so that it never reads past the end. Only the lead byte is consumed,
    // so a text ending in E2 82 gives two U+FFFD, one for each byte.
    if (pos + static_cast<size_t>(length) > text.size())
    {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[pos + static_cast<size_t>(i)]);
        if ((byte & 0xC0) != 0x80)
        {
            // Steps over the lead byte alone, because the byte that broke the sequence may start a
            // character: C3 41 gives U+FFFD and then "A".
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (byte & 0x3F);
    }
    if (c < minimum || !IsScalarValue(c))
    {
        ++pos;
        return kReplacement;
    }
    pos += static_cast<size_t>(length);
    return c;
}
} // namespace

namespace detail
{
namespace
{
// The locale is made on the first call and kept until the process ends, so callers must not free
// it. A null result is kept too, and then each caller takes its ASCII branch.
locale_t UnicodeLocale()
{
    // Built into glibc since 2.35; without it the mappings fall back to ASCII.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}
} // namespace

wchar_t ToLower(wchar_t c)
{
    if (const locale_t locale = UnicodeLocale())
        return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale));
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

wchar_t ToUpper(wchar_t c)
{
    if (const locale_t locale = UnicodeLocale())
        return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), locale));
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool IsSpace(wchar_t c)
{
    if (const locale_t locale = UnicodeLocale())
        return iswspace_l(static_cast<wint_t>(c), locale) != 0;
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}
} // namespace detail

// The result points into the caller's text and is valid only as long as that text is.
std::wstring_view TrimView(std::wstring_view text)
{
    while (!text.empty() && detail::IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && detail::IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    // Case mapping here is one character to one character, so texts of different length cannot
    // match: "ß" does not equal "SS".
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (detail::ToUpper(a[i]) != detail::ToUpper(b[i]))
            return false;
    }
    return true;
}

std::wstring to_wstring(std::string_view utf8)
{
    std::wstring out;
    // Enough for the whole result, since each decoded character consumes at least one byte.
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();)
        out += static_cast<wchar_t>(DecodeUtf8(utf8, pos));
    return out;
}

std::string to_string(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide)
        AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

KavroString<wchar_t> cstr(std::string_view utf8)
{
    return KavroString<wchar_t>(to_wstring(utf8));
}

// Valid text comes back byte for byte, because the decoder accepts only shortest forms and the
// encoder writes them. An invalid byte grows to the three bytes of U+FFFD, so the result can be
// longer than the input.
std::string RepairUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        AppendUtf8(out, DecodeUtf8(text, pos));
    return out;
}

KavroString<wchar_t> StringFrom(double value)
{
    if (std::isnan(value))
        return KavroString<wchar_t>(L"NaN");
    if (std::isinf(value))
        return KavroString<wchar_t>(value > 0 ? L"Inf" : L"-Inf");
    // fmt's shortest round-trip form; "-0" is shown as "0".
    if (value == 0.0)
        value = 0.0;
    return cstr(fmt::format("{}", value));
}

KavroString<wchar_t> StringFrom(float value)
{
    // Non-finite values go to the double overload so that their spellings are kept in one place.
    if (std::isnan(value) || std::isinf(value))
        return StringFrom(static_cast<double>(value));
    if (value == 0.0f)
        value = 0.0f;
    // Formatted as a float, not widened first: 0.1f gives "0.1", whereas the same value as a
    // double would show the digits of its rounding error.
    return cstr(fmt::format("{}", value));
}

KavroString<wchar_t> StringFrom(int value)
{
    return cstr(fmt::format("{}", value));
}

KavroString<wchar_t> StringFrom(long long value)
{
    return cstr(fmt::format("{}", value));
}

KavroString<wchar_t> StringFrom(size_t value)
{
    return cstr(fmt::format("{}", value));
}

namespace
{
/// The text without surrounding blanks and without one leading '+', as ASCII; empty when any
/// character is outside ASCII (no number holds one).
std::string NumberText(std::wstring_view text)
{
    while (!text.empty() && detail::IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && detail::IsSpace(text.back()))
        text.remove_suffix(1);
    // from_chars does not accept a leading '+', so one is taken off here.
    if (!text.empty() && text.front() == L'+')
        text.remove_prefix(1);
    std::string ascii;
    ascii.reserve(text.size());
    for (wchar_t c : text)
    {
        // wchar_t may be signed, hence the test for values below zero; an embedded null is refused
        // as well.
        if (c <= 0 || c > 0x7F)
            return {};
        ascii += static_cast<char>(c);
    }
    return ascii;
}

// from_chars is independent of the C locale, so a program that sets a locale with a decimal
// comma still reads "0.5" as one half.
template <class T> bool ParseNumber(std::wstring_view text, T& value)
{
    const std::string ascii = NumberText(text);
    // A '+' still in front means that the text had two, as in "++5".
    if (ascii.empty() || ascii.front() == '+')
        return false;
    T parsed{};
    const char* end = ascii.data() + ascii.size();
    const auto [ptr, error] = std::from_chars(ascii.data(), end, parsed);
    // The number must reach the end of the text. "12 kN" stops at the blank, and "1.5" read as an
    // int stops at the point; both are refused.
    if (error != std::errc() || ptr != end)
        return false;
    value = parsed;
    return true;
}
} // namespace

bool StringTo(std::wstring_view text, double& value)
{
    return ParseNumber(text, value);
}

bool StringTo(std::wstring_view text, int& value)
{
    return ParseNumber(text, value);
}

int remove(std::wstring& text, std::wstring_view what)
{
    // An empty pattern is found at every position and erases nothing, so the loop below would
    // never end.
    if (what.empty())
        return 0;
    int count = 0;
    // The search goes on from the place of the erasure, not from the start, so a match that forms
    // across the join is left: removing "ab" from "aabb" leaves "ab" and returns 1.
    for (size_t pos = text.find(what); pos != std::wstring::npos; pos = text.find(what, pos))
    {
        text.erase(pos, what.size());
        ++count;
    }
    return count;
}

namespace Util
{
void UpperCaseString(std::wstring& text)
{
    for (auto& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
}

// Bytes above 0x7F are not touched, so UTF-8 sequences in the text stay intact.
void UpperCaseString(std::string& text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}
} // namespace Util

KavroString<wchar_t> ListSeparator()
{
    return L";";
}

} // namespace Kavro
