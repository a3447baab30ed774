#include "VmUtil/Json.h"

#include "VmUtil/StringConv.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Kavro
{
namespace
{
/// Writes every non-finite number as "-": a document built by hand may still hold one.
class FiniteWriter : public rapidjson::Writer<rapidjson::StringBuffer>
{
public:
    using Writer::Writer;
    bool Double(double d)
    {
        if (!std::isfinite(d))
            return String("-", 1, false);
        return Writer::Double(d);
    }
};
} // namespace

rapidjson::Value CStrToRJ(std::wstring_view text, rapidjson::Document::AllocatorType& allocator)
{
    const std::string utf8 = to_string(text);
    rapidjson::Value value;
    value.SetString(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()), allocator);
    return value;
}

namespace Util::JSONUtility
{
std::string GetJsonStringUtf8(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    FiniteWriter writer(buffer);
    // With non-finite numbers taken care of, the writer has no reason left to stop; a cut
    // text must never pass for a whole one.
    if (!value.Accept(writer))
        throw std::runtime_error("JSONUtility::GetJsonString: the JSON writer stopped after " +
                                 std::to_string(buffer.GetSize()) + " characters");
    // Strings parsed from outside are not checked for UTF-8; the text handed on always is.
    return RepairUtf8(std::string_view(buffer.GetString(), buffer.GetSize()));
}

std::wstring GetJsonString(const rapidjson::Value& value)
{
    return to_wstring(GetJsonStringUtf8(value));
}

rapidjson::Value JsonNumber(double value)
{
    if (!std::isfinite(value))
        return rapidjson::Value("-");
    return rapidjson::Value(value);
}

std::wstring GetString(const rapidjson::Value& object, const char* key, std::wstring_view fallback)
{
    if (object.IsObject())
    {
        const auto member = object.FindMember(key);
        if (member != object.MemberEnd() && member->value.IsString())
            return to_wstring(
                std::string_view(member->value.GetString(), member->value.GetStringLength()));
    }
    return std::wstring(fallback);
}
const char* JsonKindName(const rapidjson::Value& value)
{
    switch (value.GetType())
    {
    case rapidjson::kNullType:
        return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return "a boolean";
    case rapidjson::kObjectType:
        return "an object";
    case rapidjson::kArrayType:
        return "an array";
    case rapidjson::kStringType:
        return "a string";
    case rapidjson::kNumberType:
        return "a number";
    }
    return "a value";
}

} // namespace Util::JSONUtility

} // namespace Kavro