#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace Kavro
{

/// Wide text as a JSON string value (UTF-8), copied into `allocator`.
rapidjson::Value CStrToRJ(std::wstring_view text, rapidjson::Document::AllocatorType& allocator);

/// UTF-8 text as a JSON string value, copied into `allocator`.
inline rapidjson::Value Utf8ToRJ(std::string_view utf8,
                                 rapidjson::Document::AllocatorType& allocator)
{
    return rapidjson::Value(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()), allocator);
}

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

/// "a string", "an array": the JSON form of a value, for a message that says what was found.
const char* JsonKindName(const rapidjson::Value& value);

/// Wide text of a string member, or `fallback` when absent or not a string.
std::wstring GetString(const rapidjson::Value& object, const char* key,
                       std::wstring_view fallback = {});
} // namespace Util::JSONUtility

} // namespace Kavro
