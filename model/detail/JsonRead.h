#pragma once

#include <rapidjson/document.h>

namespace Kavro::Data::Pellix9::detail
{

/// The number member `key` of `object` as a double; 0 when `object` is not an object or the member
/// is missing or not a number.
inline double NumberOrZero(const rapidjson::Value& object, const char* key)
{
    if (!object.IsObject())
        return 0.0;
    const auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsNumber())
        return 0.0;
    return member->value.GetDouble();
}

} // namespace Kavro::Data::Pellix9::detail
