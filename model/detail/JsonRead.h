#pragma once

#include "VmUtil/Json.h"

#include <rapidjson/document.h>

#include <string_view>

namespace Kavro::Data::Pellix9::detail
{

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

/// The number member `key` of `object` as a double: 0 when `object` is not an object or the
/// member is missing, NaN for the "-" the writer gives a value that is not finite. Any other
/// form is refused (Util::JSONUtility::MemberFormError).
inline double NumberOrZero(const rapidjson::Value& object, const char* key)
{
    return Util::JSONUtility::NumberMember(object, key).value_or(0.0);
}

/// Runs `read`; a member refused inside it is named from the object that holds `outer`.
template <class Read>
decltype(auto) Within(std::string_view outer, Read&& read)
{
    try
    {
        return read();
    }
    catch (const Util::JSONUtility::MemberFormError& error)
    {
        throw error.Within(outer);
    }
}

} // namespace Kavro::Data::Pellix9::detail
