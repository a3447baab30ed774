/*
 * Converts crack equations and a task's design-code options between typed values and text or JSON.
 * One table supplies the texts of each equation, both for writing and for recognising input in any
 * letter case. Each option pairs a value with a flag for whether it was given; the writer consults
 * the flag, except for the four user-defined factors, which it writes regardless. Choice texts are
 * checked before conversion, since the conversions themselves accept any text.
 */
#include "model/TaskCodeOptions.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/detail/JsonRead.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace Kavro::Data::Design
{
namespace
{
struct CrackEqnTexts
{
    const char* identifier;
    const char* name;
    const char* number;
};

// Rows are found by casting CrackEqn::Value to an index and back, so their order must follow the
// enumerators, with the unset row first. Identifiers must be in upper case, as the constructor
// compares them as they stand with upper-cased input.
constexpr std::array<CrackEqnTexts, 5> kCrackEqnTexts{{
    {"UNSET", "UNSET", "UNSET"},
    {"BS5400_24", "Equation 24", "24"},
    {"BS5400_26", "Equation 26", "26"},
    {"EC2_7_9", "Equation 7.9", "7.9"},
    {"EC2_7_18", "Equation 7.18", "7.18"},
}};

const CrackEqnTexts& TextsOf(CrackEqn::Value value)
{
    // A value outside the table, negative ones included since the cast makes them huge, falls back
    // to the unset row.
    const auto index = static_cast<std::size_t>(value);
    return index < kCrackEqnTexts.size() ? kCrackEqnTexts[index] : kCrackEqnTexts[0];
}
} // namespace

CrackEqn::CrackEqn(std::string text)
{
    Util::UpperCaseString(text);
    // Row 0 is skipped because a text without a match leaves the value unset anyway. "equation
    // 7.9", "7.9" and "ec2_7_9" all reach row 3.
    for (std::size_t index = 1; index < kCrackEqnTexts.size(); ++index)
    {
        std::string name = kCrackEqnTexts[index].name;
        Util::UpperCaseString(name);
        if (text == kCrackEqnTexts[index].number || text == name ||
            text == kCrackEqnTexts[index].identifier)
        {
            m_value = static_cast<Value>(index);
            return;
        }
    }
}

std::string CrackEqn::ToString() const
{
    return TextsOf(m_value).identifier;
}

std::string CrackEqn::CrackEqnName() const
{
    return TextsOf(m_value).name;
}

std::string CrackEqn::CrackEqnNumString() const
{
    return TextsOf(m_value).number;
}

double CrackEqn::CrackEqnNum() const
{
    const std::string number = CrackEqnNumString();
    // `std::stod` would throw on "UNSET", so that text is caught first and gives 0; "7.18" gives
    // 7.18.
    return number == "UNSET" ? 0.0 : std::stod(number);
}

} // namespace Kavro::Data::Design

namespace Kavro::Data::Pellix9
{
namespace
{
constexpr double kUserFactorSetThreshold = 1e-7;


void ReadUserFactor(const rapidjson::Value& json, const char* key, bool& isSet, double& value)
{
    const std::optional<double> given = Util::JSONUtility::NumberMember(json, key);
    // "-", a value that was not finite, leaves the factor unset.
    if (!given || std::isnan(*given))
        return;
    value = *given;
    // The value is stored either way, but at or below the threshold it counts as unset: 0.65 is
    // set, 0 is not. toJson writes the four factors even when unset, so a 0 written for an unset
    // factor reads back as unset.
    isSet = value > kUserFactorSetThreshold;
}

void ReadNumber(const rapidjson::Value& json, const char* key, bool& isSet, double& value)
{
    const std::optional<double> given = Util::JSONUtility::NumberMember(json, key);
    if (!given || std::isnan(*given))
        return;
    value = *given;
    // Unlike a user factor, any number counts as given, 0 included, as toJson writes these members
    // only when their flag is set.
    isSet = true;
}

} // namespace

UserDefinedReductionFactors::UserDefinedReductionFactors(const rapidjson::Value& json)
{
    ReadUserFactor(json, "userDefinedPhiLower", phiLowerSet, phiLower);
    ReadUserFactor(json, "userDefinedPhiHigher", phiHigherSet, phiHigher);
    ReadUserFactor(json, "userDefinedStrainLower", strainLowerSet, strainLower);
    ReadUserFactor(json, "userDefinedStrainHigher", strainHigherSet, strainHigher);
}

TaskCodeOptions::TaskCodeOptions(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    if (const auto eqn = Util::JSONUtility::TextMember(json, "crackEqn"))
    {
        // "UNSET" passes this test, so the flag can be set while the equation is unset; toJson
        // then writes "UNSET" back.
        if (!IsCrackEqnText(*eqn))
            Util::JSONUtility::RefuseChoice("crackEqn", CrackEqnTexts());
        crackEqnSet = true;
        crackEqn = Design::CrackEqn(std::string(*eqn));
    }
    if (const auto calc = Util::JSONUtility::TextMember(json, "crackCalc"))
    {
        // Checked first because CrackCalcID turns every text other than "CODE" into the local
        // calculation, so a misspelling would go unnoticed.
        if (!IsCrackCalcText(*calc))
            Util::JSONUtility::RefuseChoice("crackCalc", CrackCalcTexts());
        crackCalcSet = true;
        // A copy, since CrackCalcID upper-cases its argument in place.
        std::string text(*calc);
        crackCalc = CrackCalcID(text);
    }
    ReadNumber(json, "Cnom", cnomSet, cnom);
    ReadNumber(json, "coverFactor", coverFactorSet, coverFactor);
    ReadNumber(json, "MqMgRatio", mqMgRatioSet, mqMgRatio);
    userDefinedFactors = UserDefinedReductionFactors(json);
}

rapidjson::Value TaskCodeOptions::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    using Util::JSONUtility::JsonNumber;
    rapidjson::Value object(rapidjson::kObjectType);
    if (crackEqnSet)
        object.AddMember("crackEqn", Utf8ToRJ(crackEqn.CrackEqnName(), allocator), allocator);
    if (crackCalcSet)
        object.AddMember("crackCalc", Utf8ToRJ(CrackCalcString(crackCalc), allocator), allocator);
    if (cnomSet)
        object.AddMember("Cnom", JsonNumber(cnom), allocator);
    if (coverFactorSet)
        object.AddMember("coverFactor", JsonNumber(coverFactor), allocator);
    if (mqMgRatioSet)
        object.AddMember("MqMgRatio", JsonNumber(mqMgRatio), allocator);
    object.AddMember("userDefinedPhiLower", JsonNumber(userDefinedFactors.phiLower), allocator);
    object.AddMember("userDefinedPhiHigher", JsonNumber(userDefinedFactors.phiHigher), allocator);
    object.AddMember("userDefinedStrainLower", JsonNumber(userDefinedFactors.strainLower),
                     allocator);
    object.AddMember("userDefinedStrainHigher", JsonNumber(userDefinedFactors.strainHigher),
                     allocator);
    return object;
}

bool TaskCodeOptions::IsUserDefinedFactorSet() const
{
    return userDefinedFactors.strainLowerSet || userDefinedFactors.strainHigherSet ||
           userDefinedFactors.phiLowerSet || userDefinedFactors.phiHigherSet;
}

void TaskCodeOptions::SetCrackEqn(Design::CrackEqn value)
{
    // Value and flag change together, here and in the setters below: a value without its flag
    // would be missing from toJson.
    crackEqn = value;
    crackEqnSet = true;
}

void TaskCodeOptions::SetCrackCalc(Design::CrackCalc value)
{
    crackCalc = value;
    crackCalcSet = true;
}

void TaskCodeOptions::SetCnom(double value)
{
    cnom = value;
    cnomSet = true;
}

void TaskCodeOptions::SetCoverFactor(double value)
{
    coverFactor = value;
    coverFactorSet = true;
}

void TaskCodeOptions::SetMqMgRatio(double value)
{
    mqMgRatio = value;
    mqMgRatioSet = true;
}

std::string TaskCodeOptions::CrackCalcString(Design::CrackCalc value)
{
    switch (value)
    {
    case Design::CRACK_CALC_LOCAL:
        return "LOCAL";
    case Design::CRACK_CALC_CODE:
        return "CODE";
    }
    return "";
}

Design::CrackCalc TaskCodeOptions::CrackCalcID(std::string& text)
{
    Util::UpperCaseString(text);
    return text == "CODE" ? Design::CRACK_CALC_CODE : Design::CRACK_CALC_LOCAL;
}

const std::vector<std::string>& TaskCodeOptions::CrackEqnTexts()
{
    // Built once, on first use, and kept until the program ends, so the returned reference stays
    // valid. Four equations with three texts each and the unset text make 13 entries.
    static const std::vector<std::string> texts = []
    {
        std::vector<std::string> all;
        for (const auto value : {Design::CrackEqn::BS5400_24, Design::CrackEqn::BS5400_26,
                                 Design::CrackEqn::EC2_7_9, Design::CrackEqn::EC2_7_18})
        {
            const Design::CrackEqn eqn(value);
            all.push_back(eqn.CrackEqnNumString());
            all.push_back(eqn.CrackEqnName());
            all.push_back(eqn.ToString());
        }
        // The writer's text of a task whose equation is unset.
        all.push_back(Design::CrackEqn(Design::CrackEqn::UNSET).CrackEqnName());
        return all;
    }();
    return texts;
}

const std::vector<std::string>& TaskCodeOptions::CrackCalcTexts()
{
    static const std::vector<std::string> texts = {CrackCalcString(Design::CRACK_CALC_LOCAL),
                                                   CrackCalcString(Design::CRACK_CALC_CODE)};
    return texts;
}

bool TaskCodeOptions::IsCrackEqnText(std::string_view text)
{
    // Every text the constructor does not know gives UNSET; "UNSET" itself is what the writer
    // gives an unset equation, which the checks before solving refuse where crack widths depend
    // on it.
    std::string upper(text);
    Util::UpperCaseString(upper);
    // The first test is needed because the constructor's result alone cannot tell "unset" from an
    // unknown text.
    return upper == Design::CrackEqn(Design::CrackEqn::UNSET).CrackEqnName() ||
           Design::CrackEqn(std::string(text)) != Design::CrackEqn::UNSET;
}

bool TaskCodeOptions::IsCrackCalcText(std::string_view text)
{
    std::string upper(text);
    Util::UpperCaseString(upper);
    const std::vector<std::string>& known = CrackCalcTexts();
    // Only the input is upper-cased, so CrackCalcString must return upper-case texts for a match.
    return std::find(known.begin(), known.end(), upper) != known.end();
}

} // namespace Kavro::Data::Pellix9
