#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace Kavro
{

/// Wide text as a JSON string value (UTF-8), copied into `allocator`.
rapidjson::Value CStrToRJ(std::wstring_view text, rapidjson::Document::AllocatorType& allocator);

namespace Util::JSONUtility
{
/// The compact JSON text of a value, as wide text. Non-finite numbers never reach the text: they
/// are written as the string "-" (see JsonNumber), and invalid UTF-8 inside strings becomes
/// U+FFFD, so the result is always valid JSON. Throws std::runtime_error should the writer stop
/// anyway (a text cut short is never returned).
std::wstring GetJsonString(const rapidjson::Value& value);
/// The same as UTF-8.
std::string GetJsonStringUtf8(const rapidjson::Value& value);

/// A number as a JSON value; NaN and infinities become the string "-", because a JSON number
/// cannot hold them and rapidjson's writer would cut the text.
rapidjson::Value JsonNumber(double value);

/// Wide text of a string member, or `fallback` when absent or not a string.
std::wstring GetString(const rapidjson::Value& object, const char* key,
                       std::wstring_view fallback = {});

/// The member `key` of an object, or null when `object` is not an object or has no such member.
inline const rapidjson::Value* Member(const rapidjson::Value& object, const char* key)
{
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

inline rapidjson::Value* Member(rapidjson::Value& object, const char* key)
{
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

/// The member `key` when it is a string, else null.
inline const rapidjson::Value* StringMember(const rapidjson::Value& object, const char* key)
{
    const rapidjson::Value* value = Member(object, key);
    return value != nullptr && value->IsString() ? value : nullptr;
}

/// The UTF-8 text of a string value, embedded zeros included.
inline std::string_view View(const rapidjson::Value& text)
{
    return {text.GetString(), text.GetStringLength()};
}
} // namespace Util::JSONUtility

} // namespace Kavro
