#include "model/TaskPreload.h"

#include "model/detail/JsonRead.h"

namespace Kavro::Data::Pellix9
{
namespace
{
using Pellix9::detail::Member;

void ReadBool(const rapidjson::Value& json, const char* key, bool& value)
{
    if (const auto* member = Member(json, key); member != nullptr && member->IsBool())
        value = member->GetBool();
}

/// A missing member, or one that is not an object, reads as a zero plane.
Deformation ReadDeformation(const rapidjson::Value& json, const char* key)
{
    if (const auto* member = Member(json, key); member != nullptr)
        return Deformation(*member);
    return Deformation();
}

void ReadPrestrainArray(const rapidjson::Value& json, const char* key,
                        std::map<int, ComponentPrestrains>& prestrains)
{
    const auto* array = Member(json, key);
    if (array == nullptr || !array->IsArray())
        return;
    for (const auto& element : array->GetArray())
    {
        const auto* id = Member(element, "componentID");
        if (id == nullptr || !id->IsInt())
            continue;
        // Component IDs count from 1; 0 or less would become a negative component index.
        const int componentId = id->GetInt();
        if (componentId < 1)
            continue;
        prestrains[componentId - 1] = ComponentPrestrains(element);
    }
}

rapidjson::Value PrestrainArray(const std::map<int, ComponentPrestrains>& prestrains,
                                rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value array(rapidjson::kArrayType);
    for (const auto& [index, prestrain] : prestrains)
        array.PushBack(prestrain.toJson(allocator, index), allocator);
    return array;
}
} // namespace

ComponentPrestrains::ComponentPrestrains(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    ulsPrestrain = ReadDeformation(json, "ulsPrestrain");
    slsPrestrain = ReadDeformation(json, "slsPrestrain");
    ReadBool(json, "isConcreteOnlyStrain", isConcreteOnlyStrain);
    ReadBool(json, "isInterpolatedType", isInterpolatedType);
    if (const auto* pair = Member(json, "InterpolatedPrestrain");
        pair != nullptr && pair->IsObject())
    {
        interpolatedPrestrain.uncracked = ReadDeformation(*pair, "uncracked");
        interpolatedPrestrain.cracked = ReadDeformation(*pair, "cracked");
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
    if (const auto* task = Member(json, "taskRef"); task != nullptr && task->IsInt())
        taskRef = task->GetInt();
    if (const auto* taskCase = Member(json, "caseRef"); taskCase != nullptr && taskCase->IsInt())
        caseRef = taskCase->GetInt();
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
