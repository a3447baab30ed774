#include "VmUtil/Json.h"

#include "VmUtil/StringConv.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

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
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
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
            return to_wstring(std::string_view(member->value.GetString(),
                                               member->value.GetStringLength()));
    }
    return std::wstring(fallback);
}
} // namespace Util::JSONUtility

} // namespace Kavro
