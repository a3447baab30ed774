/*
 * Converts two sets of output flags, strength (uls) and serviceability (sls), to and from JSON and
 * tells whether a set asks for anything. OutputOptions hands each half its own sub-object; the
 * halves read their flags through SetSettingFromJson, which falls back on the value already there,
 * and write them through AddBool. The key strings in a half's reader and its toJson must match for
 * a written selection to read back. pointResults takes part in neither direction, so a selection
 * that goes through JSON comes back with it false.
 */
#include "model/OutputOptions.h"

#include "model/detail/JsonRead.h"

namespace Kavro::Data::Pellix9
{
namespace
{
// StringRef keeps the pointer and does not copy the characters, so the key must outlive the JSON
// value. The string literals passed here do; a key built at run time would leave the member's name
// dangling.
void AddBool(rapidjson::Value& object, const char* key, bool value,
             rapidjson::Document::AllocatorType& allocator)
{
    object.AddMember(rapidjson::StringRef(key), rapidjson::Value(value), allocator);
}
} // namespace

void BaseOutputOptions::SetSettingFromJson(bool& setting, const rapidjson::Value& json,
                                           const char* key)
{
    // The present value is the fallback, so the outcome depends on what the setting held before
    // the call.
    setting = Util::JSONUtility::BoolMember(json, key).value_or(setting);
}

UlsOutputOptions::UlsOutputOptions(bool flag)
    : pointResults(flag), loads(flag), deformations(flag), neutralAxis(flag), loadAtFailure(flag),
      failureDeformations(flag), utilisation(flag), reductionFactor(flag), concrete(flag),
      rebar(flag)
{
}

// The default member initialisers run before this body, so loads starts true: an empty object
// still selects loads, and turning it off takes an explicit false.
UlsOutputOptions::UlsOutputOptions(const rapidjson::Value& json)
{
    SetSettingFromJson(loads, json, "loads");
    SetSettingFromJson(deformations, json, "deformations");
    SetSettingFromJson(neutralAxis, json, "neutralAxis");
    SetSettingFromJson(loadAtFailure, json, "loadAtFailure");
    SetSettingFromJson(failureDeformations, json, "failureDeformations");
    SetSettingFromJson(utilisation, json, "utilisation");
    SetSettingFromJson(reductionFactor, json, "reductionFactor");
    SetSettingFromJson(concrete, json, "concrete");
    SetSettingFromJson(rebar, json, "rebar");
}

// False flags are written as well as true ones. This matters for loads, whose default is true: if
// a false were left out, reading the JSON back would select it again.
rapidjson::Value UlsOutputOptions::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    AddBool(object, "loads", loads, allocator);
    AddBool(object, "deformations", deformations, allocator);
    AddBool(object, "neutralAxis", neutralAxis, allocator);
    AddBool(object, "loadAtFailure", loadAtFailure, allocator);
    AddBool(object, "failureDeformations", failureDeformations, allocator);
    AddBool(object, "utilisation", utilisation, allocator);
    AddBool(object, "reductionFactor", reductionFactor, allocator);
    AddBool(object, "concrete", concrete, allocator);
    AddBool(object, "rebar", rebar, allocator);
    return object;
}

// A new flag must be added here by hand, as well as to the flag constructor, the JSON reader and
// toJson.
bool UlsOutputOptions::IsAnyOptionSelected() const
{
    return pointResults || loads || deformations || neutralAxis || loadAtFailure ||
           failureDeformations || utilisation || concrete || rebar;
}

SlsOutputOptions::SlsOutputOptions(bool flag)
    : deformationsUncracked(flag), deformationsCracked(flag), interpolatedDeformations(flag),
      stiffness(flag), cracking(flag), neutralAxis(flag), loadsUncracked(flag), loadsCracked(flag),
      pointResults(flag), concrete(flag), rebar(flag)
{
}

SlsOutputOptions::SlsOutputOptions(const rapidjson::Value& json)
{
    SetSettingFromJson(deformationsUncracked, json, "deformationsUncracked");
    SetSettingFromJson(deformationsCracked, json, "deformationsCracked");
    SetSettingFromJson(interpolatedDeformations, json, "interpolatedDeformations");
    SetSettingFromJson(stiffness, json, "stiffness");
    SetSettingFromJson(cracking, json, "cracking");
    SetSettingFromJson(neutralAxis, json, "neutralAxis");
    SetSettingFromJson(loadsUncracked, json, "loadsUncracked");
    SetSettingFromJson(loadsCracked, json, "loadsCracked");
    SetSettingFromJson(concrete, json, "concrete");
    SetSettingFromJson(rebar, json, "rebar");
}

rapidjson::Value SlsOutputOptions::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    AddBool(object, "deformationsUncracked", deformationsUncracked, allocator);
    AddBool(object, "deformationsCracked", deformationsCracked, allocator);
    AddBool(object, "interpolatedDeformations", interpolatedDeformations, allocator);
    AddBool(object, "stiffness", stiffness, allocator);
    AddBool(object, "cracking", cracking, allocator);
    AddBool(object, "neutralAxis", neutralAxis, allocator);
    AddBool(object, "loadsUncracked", loadsUncracked, allocator);
    AddBool(object, "loadsCracked", loadsCracked, allocator);
    AddBool(object, "concrete", concrete, allocator);
    AddBool(object, "rebar", rebar, allocator);
    return object;
}

// Unlike in the strength half, each of the eleven flags counts here, so stiffness alone is enough.
bool SlsOutputOptions::IsAnyOptionSelected() const
{
    return deformationsUncracked || deformationsCracked || interpolatedDeformations || stiffness ||
           cracking || neutralAxis || loadsUncracked || loadsCracked || pointResults || concrete ||
           rebar;
}

OutputOptions::OutputOptions(bool flag) : uls(flag), sls(flag) {}

OutputOptions::OutputOptions(bool ulsFlag, bool slsFlag) : uls(ulsFlag), sls(slsFlag) {}

// A half that is read is built anew and replaces the default half whole. For {"uls": {"loads":
// false}}, uls ends with nothing selected and sls keeps its defaults.
OutputOptions::OutputOptions(const rapidjson::Value& json)
{
    using Util::JSONUtility::ObjectMember;
    if (const auto* ulsJson = ObjectMember(json, "uls"))
        uls = detail::Within("uls", [&] { return UlsOutputOptions(*ulsJson); });
    if (const auto* slsJson = ObjectMember(json, "sls"))
        sls = detail::Within("sls", [&] { return SlsOutputOptions(*slsJson); });
}

rapidjson::Value OutputOptions::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    const BaseOutputOptions& ulsHalf = uls;
    const BaseOutputOptions& slsHalf = sls;
    object.AddMember("uls", ulsHalf.toJson(allocator), allocator);
    object.AddMember("sls", slsHalf.toJson(allocator), allocator);
    return object;
}

} // namespace Kavro::Data::Pellix9
