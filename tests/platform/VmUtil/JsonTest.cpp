/*
 * Exercises the JSON helpers built on rapidjson, from text to document and back. The parsing tests
 * check number types and values and, on failure, the error code, byte offset and member path. The
 * writing tests serialise a document and mostly read it back with plain rapidjson, so the output
 * is judged by a parser other than the helper. Non-finite numbers must come out as the string "-",
 * and bytes that are not UTF-8 as the replacement character.
 */
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include "JsonNumberSpellings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Kavro
{
namespace
{

TEST(JsonUtility, EveryNumberSpellingReadsAsTheNearestDouble)
{
    for (const PellixTest::NumberSpelling& spelling : PellixTest::kNumberSpellings)
    {
        SCOPED_TRACE(spelling.text);
        // The spelling sits inside the second array element, so the reported path has to combine
        // keys with an index: cases[1].load.mzz.
        const std::string text = std::string(R"({"cases": [{"load": {"fx": 1}}, {"load": {"mzz": )") +
                                 spelling.text + "}}]}";
        rapidjson::Document document;
        const Util::JSONUtility::JsonParseResult parsed =
            Util::JSONUtility::ParseJson(document, text);
        // A spelling without an expected value is one the parser must refuse as too big.
        if (!spelling.value)
        {
            EXPECT_EQ(parsed.code, rapidjson::kParseErrorNumberTooBig);
            EXPECT_EQ(parsed.offset, text.find(spelling.text));
            EXPECT_EQ(parsed.member, "cases[1].load.mzz");
            EXPECT_EQ(parsed.Message(), "at byte offset " + std::to_string(parsed.offset) +
                                            ": the number of \"cases[1].load.mzz\" is beyond "
                                            "the largest a double can hold (about 1.8e308)");
            // A failed parse leaves a null document, not the part read before the error.
            EXPECT_TRUE(document.IsNull());
            continue;
        }
        ASSERT_TRUE(parsed) << parsed.Message();
        const rapidjson::Value& mzz = document["cases"][1]["load"]["mzz"];
        ASSERT_TRUE(mzz.IsNumber());
        EXPECT_TRUE(PellixTest::SameDouble(mzz.GetDouble(), *spelling.value))
            << mzz.GetDouble();
    }
}

TEST(JsonUtility, IntegersWrittenAsSuchStayIntegersAndErrorsKeepTheirOffsets)
{
    rapidjson::Document document;
    ASSERT_TRUE(Util::JSONUtility::ParseJson(
        document, R"([2, -0, 2.0, -2147483648, 4294967295, 18446744073709551615, -9223372036854775808])"));
    EXPECT_TRUE(document[0].IsInt());
    // The spelling decides the type, not the value: -0 stays an integer, while 2.0 is a double.
    EXPECT_TRUE(document[1].IsInt());
    EXPECT_FALSE(document[2].IsInt());
    EXPECT_TRUE(document[2].IsDouble());
    // Written as a difference because 2147483648 does not fit an int, so its negation would have a
    // wider type.
    EXPECT_EQ(document[3].GetInt(), -2147483647 - 1);
    EXPECT_TRUE(document[4].IsUint());
    // This is 2^64 - 1; a double has 53 significant bits and would round it to 2^64.
    EXPECT_EQ(document[5].GetUint64(), 18446744073709551615ULL);
    EXPECT_TRUE(document[6].IsInt64());

    // A zero with a large exponent is read again with the exponent's digits zeroed: the offset
    // of a later error is still the offset in the text as given.
    const std::string text = R"({"a": 0e999, "b": [1 2]})";
    const Util::JSONUtility::JsonParseResult parsed = Util::JSONUtility::ParseJson(document, text);
    EXPECT_EQ(parsed.code, rapidjson::kParseErrorArrayMissCommaOrSquareBracket);
    // "2]" occurs once, at byte 21, where a comma or bracket was due after the 1.
    EXPECT_EQ(parsed.offset, text.find("2]"));
    // The document still held the seven numbers of the first parse; the failure must clear them as
    // well.
    EXPECT_TRUE(document.IsNull());

    // A number at the root has no member or index to name, so the path is empty.
    EXPECT_EQ(Util::JSONUtility::ParseJson(document, "1e999").member, "");
    EXPECT_EQ(Util::JSONUtility::ParseJson(document, R"([[0], [1, [2, 1e999]]])").member,
              "[1][1][1]");
}

TEST(JsonUtility, NonFiniteNumbersGiveValidJson)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // Stored directly as doubles, the way a careless writer would.
    document.AddMember("nan", rapidjson::Value(std::nan("")), allocator);
    document.AddMember("inf", rapidjson::Value(std::numeric_limits<double>::infinity()), allocator);
    document.AddMember("minusInf", rapidjson::Value(-std::numeric_limits<double>::infinity()),
                       allocator);
    document.AddMember("viaHelper", Util::JSONUtility::JsonNumber(std::nan("")), allocator);
    rapidjson::Value list(rapidjson::kArrayType);
    list.PushBack(1.5, allocator).PushBack(std::numeric_limits<double>::infinity(), allocator);
    // AddMember moves the value, so list is null from here on and the array is only reachable
    // through the document.
    document.AddMember("list", list, allocator);
    document.AddMember("after", 2, allocator);

    const std::string text = Util::JSONUtility::GetJsonStringUtf8(document);
    rapidjson::Document back;
    // By default rapidjson refuses NaN and Inf as numbers, so a clean parse shows that none
    // reached the text.
    back.Parse(text.c_str(), text.size());
    ASSERT_FALSE(back.HasParseError()) << text;
    EXPECT_STREQ(back["nan"].GetString(), "-");
    EXPECT_STREQ(back["inf"].GetString(), "-");
    EXPECT_STREQ(back["minusInf"].GetString(), "-");
    EXPECT_STREQ(back["viaHelper"].GetString(), "-");
    ASSERT_EQ(back["list"].Size(), 2u);
    EXPECT_EQ(back["list"][0].GetDouble(), 1.5);
    EXPECT_STREQ(back["list"][1].GetString(), "-");
    // Nothing after the first non-finite number was cut.
    EXPECT_EQ(back["after"].GetInt(), 2);

    EXPECT_EQ(Util::JSONUtility::GetJsonString(document), to_wstring(text));
    // Finite values remain numbers; only non-finite ones turn into text.
    EXPECT_TRUE(Util::JSONUtility::JsonNumber(0.25).IsDouble());
}

TEST(JsonUtility, WideTextSurvivesTheRoundTrip)
{
    // Mixes a character of three UTF-8 bytes (U+2030), one of four (U+1F600), and a quote, a
    // backslash and a newline, which JSON must escape.
    const std::wstring name = {L'C', wchar_t(0x2030), L'"', L'\\', L'\n', wchar_t(0x1F600)};
    rapidjson::Document document(rapidjson::kObjectType);
    document.AddMember("name", CStrToRJ(name, document.GetAllocator()), document.GetAllocator());
    const std::wstring text = Util::JSONUtility::GetJsonString(document);

    rapidjson::Document back;
    // The document type reads UTF-8, so the wide text is converted before parsing.
    const std::string utf8 = to_string(text);
    back.Parse(utf8.c_str(), utf8.size());
    ASSERT_FALSE(back.HasParseError());
    EXPECT_EQ(Util::JSONUtility::GetString(back, "name"), name);
    EXPECT_EQ(Util::JSONUtility::GetString(back, "missing", L"none"), L"none");
    // The default is also returned when the value is not an object at all, here the number 3.
    EXPECT_EQ(Util::JSONUtility::GetString(rapidjson::Value(3), "name", L"x"), L"x");
}

TEST(JsonUtility, InvalidUtf8FromOutsideIsRepairedInTheText)
{
    rapidjson::Document document;
    // rapidjson does not check UTF-8 unless asked, so a file can bring a bad byte in.
    document.Parse("{\"name\":\"a\xFF"
                   "b\"}");
    // The bad byte must get through parsing, otherwise the writer below would have nothing to
    // repair.
    ASSERT_FALSE(document.HasParseError());
    const std::string text = Util::JSONUtility::GetJsonStringUtf8(document);
    // 0xFF never occurs in UTF-8 and becomes EF BF BD (U+FFFD), while its neighbours are kept. The
    // literal is split because b is a hex digit and would be read as part of the escape.
    EXPECT_EQ(text, "{\"name\":\"a\xEF\xBF\xBD"
                    "b\"}");
}

} // namespace
} // namespace Kavro
