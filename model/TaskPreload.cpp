/*
 * Turns a task's preload, meaning its two references and two maps of component prestrains, into
 * JSON and back. Components are keyed from 0 in memory but numbered from 1 as "componentID" in the
 * JSON, and the shift is made here in both directions. Reading starts from the defaults of the
 * types, so a missing member keeps its default. A prestrain element without a usable ID stops the
 * read with an error that names its place, such as "componentPrestrains[2].componentID".
 */
#include "model/TaskPreload.h"

#include "model/detail/JsonRead.h"

#include <optional>
#include <string>

namespace Kavro::Data::Pellix9
{
namespace
{
using Pellix9::detail::Within;
namespace Json = Util::JSONUtility;

// `value` is both the default and the result: when the member is missing it keeps what the
// caller's object already held.
void ReadBool(const rapidjson::Value& json, const char* key, bool& value)
{
    value = Json::BoolMember(json, key).value_or(value);
}

/// A missing member reads as a zero plane.
Deformation ReadDeformation(const rapidjson::Value& json, const char* key)
{
    if (const auto* member = Json::ObjectMember(json, key); member != nullptr)
        return Within(key, [&] { return Deformation(*member); });
    return Deformation();
}

// A missing array leaves `prestrains` as it was. ID 3 is stored under key 2; when two elements
// give the same ID, the later one replaces the earlier.
void ReadPrestrainArray(const rapidjson::Value& json, const char* key,
                        std::map<int, ComponentPrestrains>& prestrains)
{
    const auto* array = Json::ArrayMember(json, key);
    if (array == nullptr)
        return;
    rapidjson::SizeType at = 0;
    for (const auto& element : array->GetArray())
    {
        // The position is part of the name so that a refusal inside the element points to it; `at`
        // advances here, once per element.
        const std::string where = std::string(key) + "[" + std::to_string(at++) + "]";
        if (!element.IsObject())
            Json::RefuseMemberForm(where, element, "an object");
        const std::optional<int> id = Within(where, [&] { return Json::IntMember(element, "componentID"); });
        // Component IDs count from 1; 0 or less would become a negative component index.
        if (!id || *id < 1)
            throw Json::MemberFormError(where + ".componentID",
                                        id ? "is below 1: components count from 1"
                                           : "is missing: no component is named");
        prestrains[*id - 1] = Within(where, [&] { return ComponentPrestrains(element); });
    }
}

// The map is walked in ascending key order, so the elements come out sorted by component whatever
// order they were read in.
rapidjson::Value PrestrainArray(const std::map<int, ComponentPrestrains>& prestrains,
                                rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value array(rapidjson::kArrayType);
    for (const auto& [index, prestrain] : prestrains)
        array.PushBack(prestrain.toJson(allocator, index), allocator);
    return array;
}
} // namespace

// Any value that is not an object leaves the defaults. Both serviceability forms are read whatever
// `isInterpolatedType` says; the flag decides which one is written.
ComponentPrestrains::ComponentPrestrains(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    ulsPrestrain = ReadDeformation(json, "ulsPrestrain");
    slsPrestrain = ReadDeformation(json, "slsPrestrain");
    ReadBool(json, "isConcreteOnlyStrain", isConcreteOnlyStrain);
    ReadBool(json, "isInterpolatedType", isInterpolatedType);
    if (const auto* pair = Json::ObjectMember(json, "InterpolatedPrestrain"); pair != nullptr)
    {
        Within("InterpolatedPrestrain",
               [&]
               {
                   interpolatedPrestrain.uncracked = ReadDeformation(*pair, "uncracked");
                   interpolatedPrestrain.cracked = ReadDeformation(*pair, "cracked");
               });
    }
}

rapidjson::Value ComponentPrestrains::toJson(rapidjson::Document::AllocatorType& allocator,
                                             int componentIndex) const
{
    constexpr bool kRounded = true;
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("componentID", componentIndex + 1, allocator);
    object.AddMember("isInterpolatedType", isInterpolatedType, allocator);
    object.AddMember("isConcreteOnlyStrain", isConcreteOnlyStrain, allocator);
    object.AddMember("ulsPrestrain", ulsPrestrain.toJson(allocator, kRounded), allocator);
    // Only the form in use is written. The other one is not kept in the JSON and reads back as
    // zero planes.
    if (isInterpolatedType)
    {
        rapidjson::Value pair(rapidjson::kObjectType);
        pair.AddMember("uncracked", interpolatedPrestrain.uncracked.toJson(allocator, kRounded),
                       allocator);
        pair.AddMember("cracked", interpolatedPrestrain.cracked.toJson(allocator, kRounded),
                       allocator);
        object.AddMember("InterpolatedPrestrain", pair, allocator);
    }
    else
    {
        object.AddMember("slsPrestrain", slsPrestrain.toJson(allocator, kRounded), allocator);
    }
    return object;
}

TaskPreload::TaskPreload(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    // The stored flag is read but its value dropped: `IsActive` works it out from the two
    // references, so it cannot disagree with them.
    static_cast<void>(Json::BoolMember(json, "active"));
    taskRef = Json::IntMember(json, "taskRef").value_or(taskRef);
    caseRef = Json::IntMember(json, "caseRef").value_or(caseRef);
    ReadPrestrainArray(json, "componentPrestrains", componentPrestrains);
    ReadPrestrainArray(json, "adjustedComponentPrestrains", adjustedComponentPrestrains);
}

rapidjson::Value TaskPreload::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("active", IsActive(), allocator);
    object.AddMember("taskRef", taskRef, allocator);
    object.AddMember("caseRef", caseRef, allocator);
    object.AddMember("componentPrestrains", PrestrainArray(componentPrestrains, allocator),
                     allocator);
    object.AddMember("adjustedComponentPrestrains",
                     PrestrainArray(adjustedComponentPrestrains, allocator), allocator);
    return object;
}

} // namespace Kavro::Data::Pellix9
