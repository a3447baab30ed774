#include "model/AnalysisCase.h"

#include "model/Deformation.h"
#include "model/PellixLoad.h"

namespace Kavro::Data::Pellix9
{

AnalysisCase::AnalysisCase(const rapidjson::Value& value, LoadAction action)
{
    if (!value.IsObject())
        return;
    const char* key = nullptr;
    if (action == LOADACTION_LOAD)
        key = "load";
    else if (action == LOADACTION_DEFORMATION)
        key = "deformation";
    else
        return;
    const auto member = value.FindMember(key);
    if (member == value.MemberEnd() || !member->value.IsObject())
        return;
    m_input = action == LOADACTION_LOAD ? PellixLoad(member->value).Vector()
                                        : Deformation(member->value).Vector();
}

rapidjson::Value AnalysisCase::toJson(LoadAction action,
                                      rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    if (action == LOADACTION_DEFORMATION)
        object.AddMember("deformation", Deformation(m_input).toJson(allocator, false), allocator);
    else
        object.AddMember("load", PellixLoad(m_input).toJson(allocator), allocator);
    return object;
}

} // namespace Kavro::Data::Pellix9
