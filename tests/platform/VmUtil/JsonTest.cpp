#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Kavro
{
namespace
{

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
    document.AddMember("list", list, allocator);
    document.AddMember("after", 2, allocator);

    const std::string text = Util::JSONUtility::GetJsonStringUtf8(document);
    rapidjson::Document back;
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
    EXPECT_TRUE(Util::JSONUtility::JsonNumber(0.25).IsDouble());
}

TEST(JsonUtility, WideTextSurvivesTheRoundTrip)
{
    const std::wstring name = {L'C', wchar_t(0x2030), L'"', L'\\', L'\n', wchar_t(0x1F600)};
    rapidjson::Document document(rapidjson::kObjectType);
    document.AddMember("name", CStrToRJ(name, document.GetAllocator()), document.GetAllocator());
    const std::wstring text = Util::JSONUtility::GetJsonString(document);

    rapidjson::Document back;
    const std::string utf8 = to_string(text);
    back.Parse(utf8.c_str(), utf8.size());
    ASSERT_FALSE(back.HasParseError());
    EXPECT_EQ(Util::JSONUtility::GetString(back, "name"), name);
    EXPECT_EQ(Util::JSONUtility::GetString(back, "missing", L"none"), L"none");
    EXPECT_EQ(Util::JSONUtility::GetString(rapidjson::Value(3), "name", L"x"), L"x");
}

TEST(JsonUtility, InvalidUtf8FromOutsideIsRepairedInTheText)
{
    rapidjson::Document document;
    // rapidjson does not check UTF-8 unless asked, so a file can bring a bad byte in.
    document.Parse("{\"name\":\"a\xFF"
                   "b\"}");
    ASSERT_FALSE(document.HasParseError());
    const std::string text = Util::JSONUtility::GetJsonStringUtf8(document);
    EXPECT_EQ(text, "{\"name\":\"a\xEF\xBF\xBD"
                    "b\"}");
}

} // namespace
} // namespace Kavro
