/*
 * Converts the reinforcement settings to and from JSON. Covers are held in metres, so writing
 * multiplies them by the section-dimension factor and reading divides by the same factor, while
 * the bar groups are handed to CBarInput. Reading starts from a default object and fills it in
 * step by step; a refused member ends it with an exception, so the caller never gets a half-filled
 * result.
 */
#include "VmData/Reinforcement.h"

#include "VmUtil/Json.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace Kavro::Data
{

// The result takes its memory from the allocator and must not be used after the allocator is gone.
rapidjson::Value Reinforcement::toJson(rapidjson::Document::AllocatorType& allocator,
                                       const CUnit& units,
                                       const Util::CRebarHelper& rebarHelper) const
{
    const double factor = units.Conversion(DIM_SECTION);
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("kind", m_kind, allocator);
    object.AddMember("positioning", m_positioning, allocator);
    // JSON has no form for NaN or infinity, so such a cover is left out like an unset one and
    // reads back as not set.
    if (m_coverSet && std::isfinite(m_cover))
        object.AddMember("cover", m_cover * factor, allocator);
    if (m_topCoverSet && std::isfinite(m_topCover))
        object.AddMember("topCover", m_topCover * factor, allocator);
    if (m_bottomCoverSet && std::isfinite(m_bottomCover))
        object.AddMember("bottomCover", m_bottomCover * factor, allocator);
    rapidjson::Value groups(rapidjson::kArrayType);
    for (const auto& input : m_inputs)
        groups.PushBack(input.toJson(allocator, units, rebarHelper), allocator);
    // AddMember moves the array into the object and leaves groups null, so the array has to be
    // complete by now.
    object.AddMember("groups", groups, allocator);
    return object;
}

Reinforcement Reinforcement::FromJson(const rapidjson::Value& value, const CUnit& units)
{
    Reinforcement result;
    // A reinforcement, a group list or a group of another form would be read as none, and the
    // component then solved without the bars it describes.
    namespace Json = Util::JSONUtility;
    if (!value.IsObject())
    {
        try
        {
            Json::RefuseMemberForm("reinforcement", value, "an object");
        }
        catch (const Json::MemberFormError& error)
        {
            throw std::runtime_error(error.what());
        }
    }
    const double factor = units.Conversion(DIM_SECTION);
    // A member of another form is refused: read as its default it would place other bars.
    const auto within = [](auto read)
    {
        try
        {
            return read();
        }
        catch (const Json::MemberFormError& error)
        {
            throw std::runtime_error(error.Within("reinforcement").what());
        }
    };
    // An absent member keeps the default of the new object: kind 1 here, positioning 0 below.
    result.m_kind = within([&] { return Json::IntMember(value, "kind"); }).value_or(result.m_kind);
    result.m_positioning =
        within([&] { return Json::IntMember(value, "positioning"); }).value_or(result.m_positioning);
    // A cover that is set must be a length: bars are placed from it.
    auto cover = [&](const char* key, void (Reinforcement::*set)(double))
    {
        const std::optional<double> given = within([&] { return Json::NumberMember(value, key); });
        if (!given)
            return;
        // With a factor of 1000, a given 40 becomes 0.04 m. The check follows the division so that
        // it also catches a quotient that is not finite; 0 passes and counts as set.
        const double metres = *given / factor;
        if (!std::isfinite(metres) || metres < 0.0)
            throw std::runtime_error(std::string("reinforcement \"") + key +
                                     "\" is not a finite length of at least 0");
        (result.*set)(metres);
    };
    cover("cover", &Reinforcement::SetCover);
    cover("topCover", &Reinforcement::SetTopCover);
    cover("bottomCover", &Reinforcement::SetBottomCover);
    // The lookup by name below requires the member to exist. Absent groups mean no bars, whereas a
    // null is present and is refused as not an array.
    if (!value.HasMember("groups"))
        return result;
    const rapidjson::Value& groups = value["groups"];
    if (!groups.IsArray())
        within([&]() -> int { Json::RefuseMemberForm("groups", groups, "an array"); });
    for (rapidjson::SizeType i = 0; i < groups.Size(); ++i)
    {
        if (!groups[i].IsObject())
            within([&]() -> int
                   {
                       Json::RefuseMemberForm("groups[" + std::to_string(i) + "]", groups[i],
                                              "an object");
                   });
        // The error gains its path from the inside out: the inner catch adds the group index, then
        // within adds the reinforcement and turns it into a std::runtime_error. Groups keep their
        // array order.
        result.m_inputs.push_back(within(
            [&]
            {
                try
                {
                    return CBarInput::FromJson(groups[i]);
                }
                catch (const Json::MemberFormError& error)
                {
                    throw error.Within("groups[" + std::to_string(i) + "]");
                }
            }));
    }
    return result;
}

} // namespace Kavro::Data
