/*
 * Pins down how DXF text turns into numbers and tags: which texts parse as integers or doubles,
 * how numbers are written in messages, and how the tokenizer pairs lines into a group code and a
 * value. The tokenizer tests feed a string through AllTags, which drains the tokenizer and can
 * hand back its read failure.
 */
#include "importers/dxf_import/DxfTokenizer.h"
#include "importers/dxf_import/detail/DxfText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Kavro::dxf_import
{
namespace
{

// Next returns no value both at the end of the text and after a read error, so ReadFailure is
// asked once the loop has ended to tell the two apart.
std::vector<DxfTag> AllTags(const std::string& text,
                            std::optional<DxfDiagnostic>* failure = nullptr)
{
    std::istringstream in(text);
    DxfTokenizer tokenizer(in);
    std::vector<DxfTag> tags;
    while (std::optional<DxfTag> tag = tokenizer.Next())
    {
        tags.push_back(*tag);
    }
    if (failure != nullptr)
    {
        *failure = tokenizer.ReadFailure();
    }
    return tags;
}

TEST(DxfNumberParsing, IntegersAreWholeBase10TextsWithin32Bits)
{
    struct Case
    {
        const char* text;
        std::optional<std::int32_t> expected;
    };
    // Both 32-bit limits parse, and one past the maximum gives no value instead of wrapping. The
    // trailing space in "5 " is refused, so trimming has to happen before this call.
    const Case cases[] = {
        {"+5", 5},          {"-2", -2},
        {"0", 0},           {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"5.0", std::nullopt}, {"0x10", std::nullopt},
        {"5 ", std::nullopt},  {"", std::nullopt},
        {"abc", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TryParseInt(c.text), c.expected);
    }
}

TEST(DxfNumberParsing, DoublesFollowStrtodAndRejectTrailingTextAndOverflow)
{
    struct Case
    {
        const char* text;
        std::optional<double> expected;
    };
    // "0x1p3" is a hexadecimal float, 1 times 2 to the power 3, hence 8. A written infinity is
    // accepted while the overflowing 1e400 is not, so a parsed value can still be non-finite.
    const Case cases[] = {
        {"1e3", 1000.0},       {"-.5", -0.5},          {"0x1p3", 8.0},
        {"0.3", 0.3},          {"inf", INFINITY},      {"-INF", -INFINITY},
        {"1,5", std::nullopt}, {"1.5m", std::nullopt}, {"", std::nullopt},
        {"1e400", std::nullopt}, {"12 ", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TryParseDouble(c.text), c.expected);
    }
    // NaN is unequal to itself, so it cannot go through the equality check of the table.
    const std::optional<double> nan = TryParseDouble("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(DxfNumberParsing, NumbersInMessagesAreShortestRoundTripText)
{
    struct Case
    {
        double value;
        const char* expected;
    };
    // The shorter of fixed and exponent form wins: 100000 becomes "1e+05", five characters instead
    // of six.
    const Case cases[] = {{2.0, "2"},         {0.25, "0.25"}, {1e-7, "1e-07"}, {-0.5, "-0.5"},
                          {0.5, "0.5"},       {-1.0, "-1"},   {0.0, "0"},      {-2.5, "-2.5"},
                          {100000.0, "1e+05"}, {0.1, "0.1"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(detail::FormatNumber(c.value), c.expected);
    }
}

TEST(DxfTokenizer, TrimsSpacesAndTabsOnly)
{
    // The space inside "My Layer" survives, since only the ends of a line are trimmed.
    const std::vector<DxfTag> tags = AllTags("  10\t\n My Layer \t\n");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].groupCode, 10);
    EXPECT_EQ(tags[0].value, "My Layer");
    EXPECT_EQ(tags[0].lineNumber, 1);
}

TEST(DxfTokenizer, CrLfAndLfGiveTheSameTagsButCrCrLfKeepsOneCr)
{
    const std::vector<DxfTag> lf = AllTags("0\nSECTION\n2\nENTITIES\n");
    const std::vector<DxfTag> crlf = AllTags("0\r\nSECTION\r\n2\r\nENTITIES\r\n");
    ASSERT_EQ(lf.size(), 2u);
    ASSERT_EQ(crlf.size(), 2u);
    for (std::size_t i = 0; i < lf.size(); ++i)
    {
        EXPECT_EQ(lf[i].groupCode, crlf[i].groupCode);
        EXPECT_EQ(lf[i].value, crlf[i].value);
        EXPECT_EQ(lf[i].lineNumber, crlf[i].lineNumber);
    }
    // One CR before the line feed is taken as part of the line ending; the second stays in the
    // value because trimming covers only spaces and tabs.
    const std::vector<DxfTag> crcr = AllTags("8\nOUTER\r\r\n");
    ASSERT_EQ(crcr.size(), 1u);
    EXPECT_EQ(crcr[0].value, "OUTER\r");
}

TEST(DxfTokenizer, BadOrEmptyCodeLinesGiveMinusOne)
{
    // The pairs are "abc" with "x", an empty line with "y", and " 7 8" with "z". A bad code still
    // uses up its value line, so the following pairs stay aligned.
    const std::vector<DxfTag> tags = AllTags("abc\nx\n\ny\n 7 8\nz\n");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].groupCode, -1);
    EXPECT_EQ(tags[1].groupCode, -1);
    EXPECT_EQ(tags[2].groupCode, -1);
    EXPECT_EQ(tags[1].value, "y");
}

TEST(DxfTokenizer, TextEndingAfterACodeLineGivesALastTagWithEmptyValue)
{
    const std::vector<DxfTag> tags = AllTags("0\nSECTION\n2");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[1].groupCode, 2);
    EXPECT_EQ(tags[1].value, "");
    EXPECT_EQ(tags[1].lineNumber, 3);
}

TEST(DxfTokenizer, LineNumbersCountEveryLine)
{
    const std::vector<DxfTag> tags = AllTags("0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n");
    // A tag carries the line of its code, not of its value, so three pairs give 1, 3 and 5.
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].lineNumber, 1);
    EXPECT_EQ(tags[1].lineNumber, 3);
    EXPECT_EQ(tags[2].lineNumber, 5);
}

TEST(DxfTokenizer, AnOverlongLineStopsReadingWithAnError)
{
    // Line 3 holds 65537 characters, one more than a line may have.
    const std::string text = "0\nSECTION\n" + std::string(65537, '7') + "\nx\n0\nEOF\n";
    std::optional<DxfDiagnostic> failure;
    // Only the pair before the long line comes back; the well-formed 0 and EOF after it are never
    // reached.
    const std::vector<DxfTag> tags = AllTags(text, &failure);
    ASSERT_EQ(tags.size(), 1u);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->severity, 2);
    EXPECT_EQ(failure->lineNumber, 3);
    EXPECT_EQ(failure->message, "Line is longer than 65536 characters; reading stopped.");

    // Exactly 65536 characters are still read.
    std::optional<DxfDiagnostic> none;
    const std::vector<DxfTag> fits = AllTags("999\n" + std::string(65536, 'a') + "\n", &none);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0].value.size(), 65536u);
    EXPECT_FALSE(none.has_value());
}

TEST(DxfTokenizer, AValueLineCutOffByTheLengthBoundGivesNoTag)
{
    std::optional<DxfDiagnostic> failure;
    const std::vector<DxfTag> tags = AllTags("8\n" + std::string(70000, 'L') + "\n", &failure);
    EXPECT_TRUE(tags.empty());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->lineNumber, 2);
}

} // namespace
} // namespace Kavro::dxf_import
