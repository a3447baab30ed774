/*
 * Writes one component's geometric properties as nested JSON groups, each built by a small helper,
 * with the area tested first because it decides whether anything is written at all.
 */
#include "model/SectionProperties.h"

#include "VmUtil/Json.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace Kavro::Data::Pellix9
{
namespace
{
// StringRef stores the key's pointer without copying, so keys must live as long as the JSON value;
// the calls below pass string literals, which do. Members keep the order of the list.
rapidjson::Value Group(std::initializer_list<std::pair<const char*, double>> members,
                       rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value object(rapidjson::kObjectType);
    for (const auto& [key, value] : members)
        object.AddMember(rapidjson::StringRef(key), Util::JSONUtility::JsonNumber(value),
                         allocator);
    return object;
}
} // namespace

rapidjson::Value SectionProperties::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    if (!std::isfinite(area))
        return object;
    // Needs no JsonNumber, being known to be finite here. An area of 0 is finite too, so a
    // default-constructed object still writes every group.
    object.AddMember("area", area, allocator);
    object.AddMember("localAxis", Group({{"iyy", iyy}, {"izz", izz}, {"iyz", iyz}}, allocator),
                     allocator);
    object.AddMember("principalAxis",
                     Group({{"iuu", iuu}, {"ivv", ivv}, {"angle", angle}}, allocator), allocator);
    object.AddMember("shear", Group({{"ky", ky}, {"kz", kz}}, allocator), allocator);
    object.AddMember("torsion", Group({{"j", j}}, allocator), allocator);
    object.AddMember("elastic", Group({{"zy", zy}, {"zz", zz}}, allocator), allocator);
    object.AddMember("plastic", Group({{"zpy", zpy}, {"zpz", zpz}}, allocator), allocator);
    object.AddMember("centroid", Group({{"cy", cy}, {"cz", cz}}, allocator), allocator);
    object.AddMember("radiusOfGyration", Group({{"ry", ry}, {"rz", rz}}, allocator), allocator);
    object.AddMember("physical", Group({{"surfaceArea", surfaceArea}}, allocator), allocator);
    return object;
}

} // namespace Kavro::Data::Pellix9
