/*
 * Covers the text helpers: UTF-8 to wide text and back, numbers to text and back, and the string
 * class KavroString. Conversions between encodings do not fail; what cannot be represented turns
 * into U+FFFD. Parsing a number is strict instead: StringTo returns false and leaves its output as
 * it was. The case tables run one input through several functions, so that each result is also
 * checked against its inverse.
 */
#include "VmUtil/StringConv.h"
#include "VmUtil/KavroString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace Kavro
{
namespace
{

// UTF-8 bytes are written out so that the test does not depend on the source encoding.
TEST(StringConv, Utf8RoundTripsEveryPlane)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    // The case with the NUL passes a length of 3 to both constructors; without it the strings
    // would end after the "a".
    const Case cases[] = {
        {"ascii", "C30/37", L"C30/37"},
        {"two bytes (é, µ)", "\xC3\xA9\xC2\xB5", {wchar_t(0xE9), wchar_t(0xB5)}},
        {"three bytes (‰, ε, €)",
         "\xE2\x80\xB0\xCE\xB5\xE2\x82\xAC",
         {wchar_t(0x2030), wchar_t(0x3B5), wchar_t(0x20AC)}},
        {"four bytes (U+1F600, U+10FFFF)",
         "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         {wchar_t(0x1F600), wchar_t(0x10FFFF)}},
        {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"empty", "", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_wstring(c.utf8), c.wide);
        EXPECT_EQ(to_string(c.wide), c.utf8);
        EXPECT_EQ(cstr(c.utf8), c.wide);
    }
}

TEST(StringConv, InvalidUtf8BecomesReplacementCharacters)
{
    constexpr wchar_t kBad = 0xFFFD;
    struct Case
    {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    // Each invalid byte gives its own replacement in these cases: the two bytes E2 82 give two, F4
    // 90 80 80 gives four. A decoder that replaces a truncated sequence as one unit would fail
    // here. The literals are split before "b" because b is a hex digit and would otherwise become
    // part of the escape.
    const Case cases[] = {
        {"stray continuation",
         "a\x80"
         "b",
         {L'a', kBad, L'b'}},
        {"truncated at end", "a\xE2\x82", {L'a', kBad, kBad}},
        {"truncated before ASCII",
         "\xE2\x82"
         "b",
         {kBad, kBad, L'b'}},
        {"overlong slash", "\xC0\xAF", {kBad, kBad}},
        {"surrogate half", "\xED\xA0\x80", {kBad, kBad, kBad}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
        {"invalid lead",
         "\xFF"
         "x",
         {kBad, L'x'}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_wstring(c.utf8), c.wide);
        // The repaired text is valid UTF-8 and decodes to the same characters.
        const std::string repaired = RepairUtf8(c.utf8);
        EXPECT_EQ(to_wstring(repaired), c.wide);
        // A second trip through wide text must change nothing, so repaired text is stable.
        EXPECT_EQ(to_string(to_wstring(repaired)), repaired);
    }
}

TEST(StringConv, WideValuesThatAreNotCharactersBecomeReplacement)
{
    // D800 is a surrogate and 110000 is one past the last code point, 10FFFF. Holding the latter
    // needs a wchar_t wider than 16 bits.
    const std::wstring wide = {L'a', wchar_t(0xD800), wchar_t(0x110000), L'z'};
    EXPECT_EQ(to_string(wide), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(StringConv, NumbersToTextAndBack)
{
    struct Case
    {
        double value;
        const wchar_t* text;
    };
    // The text is the shortest that reads back to the same double: 0.3 stays short, while 0.1 +
    // 0.2 needs 17 digits. Negative zero is written as "0"; the comparison after reading still
    // holds because -0.0 == 0.0.
    const Case cases[] = {{0.3, L"0.3"},    {-0.0, L"0"},    {250000.0, L"250000"},
                          {1e-5, L"1e-05"}, {-2.5, L"-2.5"}, {0.1 + 0.2, L"0.30000000000000004"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(StringFrom(c.value), c.text);
        double back = 0.0;
        ASSERT_TRUE(StringTo(StringFrom(c.value), back));
        EXPECT_EQ(back, c.value);
    }
    EXPECT_EQ(StringFrom(std::nan("")), L"NaN");
    EXPECT_EQ(StringFrom(-INFINITY), L"-Inf");
    EXPECT_EQ(StringFrom(42), L"42");
}

TEST(StringConv, StringToRejectsAnythingButANumber)
{
    double d = 7.0;
    int i = 7;
    // 1e400 is beyond the range of a double and counts as a failure, not as infinity. A decimal
    // comma, a doubled sign and hex notation are refused as well.
    for (const wchar_t* text : {L"", L"  ", L"1.5x", L"1,5", L"--1", L"++1", L"1e400", L"0x10"})
    {
        SCOPED_TRACE(to_string(text));
        EXPECT_FALSE(StringTo(text, d));
    }
    // 2147483648 and -2147483649 are each one step outside a 32-bit int. The last text is an
    // Arabic-Indic digit: only ASCII digits count.
    for (const wchar_t* text : {L"1.5", L"2147483648", L"-2147483649", L"12 3", L"٣"})
    {
        SCOPED_TRACE(to_string(text));
        EXPECT_FALSE(StringTo(text, i));
    }
    // Both variables still hold the 7 they started with after all the failed calls.
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(i, 7);
    ASSERT_TRUE(StringTo(L" +2.5e3 ", d));
    EXPECT_EQ(d, 2500.0);
    ASSERT_TRUE(StringTo(L"-2147483648", i));
    // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would not be
    // an int literal.
    EXPECT_EQ(i, -2147483647 - 1);
}

TEST(StringConv, StringToIgnoresTheCLocale)
{
    // A decimal-comma locale must not change how "0.5" reads; skip where none is installed.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // When setlocale returns null the locale is unchanged, so skipping here leaves nothing to
    // restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    double d = 0.0;
    const bool read = StringTo(L"0.5", d);
    // The old locale is put back before the checks so that later tests do not run with a decimal
    // comma. Its name was copied into a string because a later setlocale call may overwrite the
    // returned buffer.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_TRUE(read);
    EXPECT_EQ(d, 0.5);
}

TEST(StringConv, RemoveAndUpperCase)
{
    std::wstring text = L"a--b----c";
    // Counts occurrences that do not overlap: one after "a" and two after "b" make 3.
    EXPECT_EQ(remove(text, L"--"), 3);
    EXPECT_EQ(text, L"abc");
    EXPECT_EQ(remove(text, L""), 0);

    std::wstring wide = {L'a', L'z', wchar_t(0xE9), L'1'};
    Util::UpperCaseString(wide);
    // Only ASCII letters change here: U+00E9 stays, whereas KavroString::MakeUpper maps it to
    // U+00C9.
    EXPECT_EQ(wide, (std::wstring{L'A', L'Z', wchar_t(0xE9), L'1'}));
}

TEST(KavroString, CStringStyleOperations)
{
    KavroString<wchar_t> text(L"  Grade C30  ");
    // Trim changes the object itself; the checks below rely on the 9 characters that are left.
    EXPECT_EQ(text.Trim(), L"Grade C30");
    EXPECT_EQ(text.GetLength(), 9);
    EXPECT_EQ(text.Left(5), L"Grade");
    EXPECT_EQ(text.Right(3), L"C30");
    // Counts out of range are clamped: a negative one gives empty text, one past the length gives
    // the whole text.
    EXPECT_EQ(text.Left(-1), L"");
    EXPECT_EQ(text.Right(100), L"Grade C30");
    EXPECT_EQ(text.Mid(6), L"C30");
    EXPECT_EQ(text.Mid(100), L"");
    EXPECT_EQ(text.CompareNoCase(L"GRADE c30"), 0);
    // With case ignored the texts first differ at "3" against "4", so the result is negative.
    EXPECT_LT(text.CompareNoCase(L"grade c4"), 0);
    EXPECT_NE(text.Compare(L"GRADE C30"), 0);
    KavroString<wchar_t> copy = text;
    EXPECT_EQ(copy.Replace(L"C30", L"C30/37"), 1);
    EXPECT_EQ(copy, L"Grade C30/37");
    KavroString<wchar_t> repeated(L"aaa");
    // Inserted text is not searched again: three matches turn "aaa" into six characters, and the
    // call ends.
    EXPECT_EQ(repeated.Replace(L"a", L"aa"), 3);
    EXPECT_EQ(repeated, L"aaaaaa");
    EXPECT_TRUE(KavroString<wchar_t>().IsEmpty());
    EXPECT_EQ(KavroString<wchar_t>(L"MiXed").MakeLower(), L"mixed");
    EXPECT_EQ(KavroString<wchar_t>(L"MiXed").MakeUpper(), L"MIXED");
}

TEST(KavroString, CaseMappingCoversNonAsciiWhateverTheLocale)
{
    // É/é and Ε/ε (Greek epsilon): grade names are not ASCII-only.
    const std::wstring upper = {wchar_t(0xC9), wchar_t(0x395)};
    const std::wstring lower = {wchar_t(0xE9), wchar_t(0x3B5)};
    EXPECT_EQ(KavroString<wchar_t>(upper).MakeLower(), lower);
    EXPECT_EQ(KavroString<wchar_t>(lower).MakeUpper(), upper);
    EXPECT_EQ(KavroString<wchar_t>(upper).CompareNoCase(lower), 0);
    // An em space (U+2003) is a blank for Trim.
    KavroString<wchar_t> padded(std::wstring{wchar_t(0x2003), L'x', L'\t'});
    EXPECT_EQ(padded.Trim(), L"x");
}

} // namespace
} // namespace Kavro
