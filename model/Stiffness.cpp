/*
 * Reads and writes the three stiffnesses as JSON, under the same three keys in both directions.
 */
#include "model/Stiffness.h"

#include "VmUtil/Json.h"
#include "model/detail/JsonRead.h"

namespace Kavro::Data::Pellix9
{

Stiffness::Stiffness(const rapidjson::Value& value)
    : EA(detail::NumberOrZero(value, "EA")), EIyy(detail::NumberOrZero(value, "EIyy")),
      EIzz(detail::NumberOrZero(value, "EIzz"))
{
    // This list has to name each key read above and written by toJson, otherwise the type's own
    // output would count as unknown.
    Util::JSONUtility::RefuseUnknownMembers(value, {"EA", "EIyy", "EIzz"});
}

rapidjson::Value Stiffness::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    using Util::JSONUtility::JsonNumber;
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("EA", JsonNumber(EA), allocator);
    object.AddMember("EIyy", JsonNumber(EIyy), allocator);
    object.AddMember("EIzz", JsonNumber(EIzz), allocator);
    return object;
}

} // namespace Kavro::Data::Pellix9
