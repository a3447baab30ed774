#include "support/BaseUtil.h"

#include "support/Maintenance.h"

#include <climits>
#include <cstdarg>
#include <cwchar>
#include <limits>
#include <stdexcept>

namespace Dunmere
{

namespace
{

constexpr std::size_t kMaxFormattedLength = std::size_t{1} << 24;

struct NumberPatterns
{
    NumberPatterns()
        : integer(L"^-?\\b\\d+\\b$"), realPattern(MakeRealNumberPattern(L'.')), real(realPattern)
    {
    }

    std::wregex integer;
    std::wstring realPattern;
    std::wregex real;
};

NumberPatterns& Patterns()
{
    static NumberPatterns patterns;
    return patterns;
}

// The patterns are built when the library is loaded: first with the full stop, then with the
// user's decimal separator.
const bool g_patternsBuilt = []
{
    Patterns();
    BuildRealNumberRegex();
    return true;
}();

} // namespace

std::wstring FormatStringV(const wchar_t* format, va_list arguments)
{
    if (format == nullptr)
        return {};
    std::wstring text(256, L'\0');
    while (true)
    {
        va_list copy;
        va_copy(copy, arguments);
        const int written = std::vswprintf(text.data(), text.size() + 1, format, copy);
        va_end(copy);
        if (written >= 0)
        {
            text.resize(static_cast<std::size_t>(written));
            return text;
        }
        // vswprintf does not tell the length it needed, nor a full buffer from a bad format:
        // grow until the text fits or is beyond any sensible length.
        if (text.size() >= kMaxFormattedLength)
            return {};
        text.resize(text.size() * 4);
    }
}

std::wstring FormatString(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::wstring text = FormatStringV(format, arguments);
    va_end(arguments);
    return text;
}

std::wstring NumberToString(int value)
{
    return FormatString(L"%i", value);
}

std::wstring NumberToString(long value)
{
    return FormatString(L"%ld", value);
}

std::wstring NumberToString(unsigned long value)
{
    return FormatString(L"%lu", value);
}

std::wstring NumberToString(long long value)
{
    return FormatString(L"%lld", value);
}

std::wstring NumberToString(unsigned long long value)
{
    return FormatString(L"%llu", value);
}

bool StringToInt(const wchar_t* text, std::int32_t& value)
{
    if (text == nullptr)
        return false;
    wchar_t* end = nullptr;
    const long number = std::wcstol(text, &end, 10);
    if (end == nullptr || *end != L'\0')
        return false;
    // long is 64 bits here: clamp to the 32-bit range, where wcstol would clamp on Windows.
    if (number > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    else if (number < std::numeric_limits<std::int32_t>::min())
        value = std::numeric_limits<std::int32_t>::min();
    else
        value = static_cast<std::int32_t>(number);
    return true;
}

bool StringToInt64(const wchar_t* text, std::int64_t& value)
{
    if (text == nullptr || !std::regex_match(text, GetIntegerRegex()))
        return false;
    // wcstoll clamps a value beyond the range, as the scanf family does here.
    value = static_cast<std::int64_t>(std::wcstoll(text, nullptr, 10));
    return true;
}

std::vector<std::wstring> Tokenize(const wchar_t* szInput, const wchar_t* szDelimiters)
{
    DUNMERE_ASSERT(szInput != NULL);
    DUNMERE_ASSERT(szDelimiters != NULL && *szDelimiters != L'\0');
    std::vector<std::wstring> tokens;
    if (szInput == nullptr)
        return tokens;
    const std::wstring_view input(szInput);
    const std::wstring_view delimiters(szDelimiters != nullptr ? szDelimiters : L"");
    std::size_t start = input.find_first_not_of(delimiters);
    while (start != std::wstring_view::npos)
    {
        const std::size_t stop = input.find_first_of(delimiters, start);
        tokens.emplace_back(
            input.substr(start, stop == std::wstring_view::npos ? stop : stop - start));
        start = stop == std::wstring_view::npos ? stop : input.find_first_not_of(delimiters, stop);
    }
    return tokens;
}

const std::wregex& GetIntegerRegex()
{
    return Patterns().integer;
}

const std::wstring& GetRealNumberPattern()
{
    return Patterns().realPattern;
}

const std::wregex& GetRealNumberRegex()
{
    return Patterns().real;
}

std::wstring MakeRealNumberPattern(wchar_t decimalSeparator)
{
    return std::wstring(L"^-?[0-9]*\\") + decimalSeparator + L"?[0-9]*([eE][-+]?[0-9]+)?$";
}

void BuildRealNumberRegex()
{
    std::locale user;
    try
    {
        user = std::locale("");
    }
    catch (const std::runtime_error&)
    {
        // The user's locale is not set up on this machine; the full stop stays rather than the
        // library failing to load.
        return;
    }
    BuildRealNumberRegex(user);
}

void BuildRealNumberRegex(const std::locale& locale)
{
    wchar_t separator = L'.';
    if (std::has_facet<std::numpunct<wchar_t>>(locale))
        separator = std::use_facet<std::numpunct<wchar_t>>(locale).decimal_point();
    std::wstring pattern = MakeRealNumberPattern(separator);
    try
    {
        std::wregex compiled(pattern);
        auto& patterns = Patterns();
        patterns.realPattern = std::move(pattern);
        patterns.real = std::move(compiled);
    }
    catch (const std::regex_error&)
    {
        // A separator the pattern grammar cannot take keeps the pattern as it was.
    }
}

} // namespace Dunmere
