/*
 * Reads and writes the three input numbers of a case under a member whose name follows from the
 * task's action. The member's object goes through PellixLoad or Deformation, and only the
 * resulting vector is kept; toJson rebuilds the same type from that vector. The action used for
 * writing must therefore be the one used for reading, or the numbers change their meaning.
 */
#include "model/AnalysisCase.h"

#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "model/detail/JsonRead.h"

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
    // A case of the other kind would be read as zero: its values are not dropped unsaid.
    const char* const other = action == LOADACTION_LOAD ? "deformation" : "load";
    // This check comes before the wanted member is looked up, so a load case that holds both
    // "load" and "deformation" throws as well.
    if (detail::Member(value, other) != nullptr)
        throw Util::JSONUtility::MemberFormError(
            other, std::string("is given in a ") +
                       (action == LOADACTION_LOAD ? "load" : "deformation") + " task's case");
    const rapidjson::Value* member = Util::JSONUtility::ObjectMember(value, key);
    if (member == nullptr)
        return;
    m_input = detail::Within(key,
                             [&]
                             {
                                 return action == LOADACTION_LOAD ? PellixLoad(*member).Vector()
                                                                  : Deformation(*member).Vector();
                             });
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
