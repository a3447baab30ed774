#pragma once

#include "PxExport.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro::Data::Design
{

/// The crack-width equation of a task.
class PXDATA_API CrackEqn
{
public:
    enum Value : std::uint8_t
    {
        UNSET = 0,
        BS5400_24 = 1, ///< BS 5400 equation 24
        BS5400_26 = 2, ///< BS 5400 equation 26
        EC2_7_9 = 3,   ///< EN 1992-1-1 equation 7.9
        EC2_7_18 = 4,  ///< EN 1992-1-1 equation 7.18
    };

    CrackEqn() = default;
    CrackEqn(Value value) : m_value(value) {} // NOLINT: implicit by design
    /// From any of the number, name or identifier texts of a value, without regard to ASCII
    /// case ("7.9", "Equation 7.9", "EC2_7_9"); any other text gives UNSET.
    explicit CrackEqn(std::string text);

    operator Value() const { return m_value; } // NOLINT: implicit by design

    /// "UNSET", "BS5400_24", "BS5400_26", "EC2_7_9", "EC2_7_18".
    std::string ToString() const;
    /// "UNSET", "Equation 24", "Equation 26", "Equation 7.9", "Equation 7.18".
    std::string CrackEqnName() const;
    /// "UNSET", "24", "26", "7.9", "7.18".
    std::string CrackEqnNumString() const;
    /// The equation number (24.0, 26.0, 7.9, 7.18); 0.0 for UNSET.
    double CrackEqnNum() const;

private:
    Value m_value = UNSET;
};

/// Where crack widths are worked out.
enum CrackCalc : std::int32_t
{
    CRACK_CALC_LOCAL = 0, ///< "LOCAL"
    CRACK_CALC_CODE = 1,  ///< "CODE"
};

} // namespace Kavro::Data::Design

namespace Kavro::Data::Pellix9
{

/// User-defined capacity reduction factors (phi) at a lower and a higher strain. A value counts
/// as set only when it is greater than 1e-7.
struct PXDATA_API UserDefinedReductionFactors
{
    bool strainLowerSet = false;
    double strainLower = 0.0;
    bool strainHigherSet = false;
    double strainHigher = 0.0;
    bool phiLowerSet = false;
    double phiLower = 0.0;
    bool phiHigherSet = false;
    double phiHigher = 0.0;

    UserDefinedReductionFactors() = default;
    /// Reads "userDefinedPhiLower", "userDefinedPhiHigher", "userDefinedStrainLower",
    /// "userDefinedStrainHigher" where present as numbers.
    explicit UserDefinedReductionFactors(const rapidjson::Value& json);
};

/// Crack-width and capacity-reduction settings of a task under its design code. The getters give
/// the values whatever the flags say: the defaults are the values the solver works with.
struct PXDATA_API TaskCodeOptions
{
    UserDefinedReductionFactors userDefinedFactors;
    bool crackEqnSet = false;
    Design::CrackEqn crackEqn = Design::CrackEqn::BS5400_24;
    bool crackCalcSet = false;
    Design::CrackCalc crackCalc = Design::CRACK_CALC_LOCAL;
    bool cnomSet = false;
    double cnom = 0.0; ///< nominal cover (m)
    bool coverFactorSet = false;
    double coverFactor = 5.0;
    bool mqMgRatioSet = false;
    double mqMgRatio = 1.0; ///< ratio of quasi-permanent to total moment

    TaskCodeOptions() = default;
    /// Defaults, then every member present. A member missing keeps its default.
    /// @throws Util::JSONUtility::MemberFormError for a member of another JSON type, and for a
    ///         "crackEqn" or "crackCalc" text that names no equation or calculation (the empty
    ///         text included): taken as none, it would give crack widths of 0 or a calculation
    ///         the user did not choose, and the next save would write it. "UNSET", the text the
    ///         writer gives an unset equation, reads as one.
    explicit TaskCodeOptions(const rapidjson::Value& json);

    /// Set members first, then the four user-defined values, always. Non-finite numbers are
    /// written as "-".
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;

    Design::CrackEqn CrackEqn() const { return crackEqn; }
    Design::CrackCalc CrackCalc() const { return crackCalc; }
    double Cnom() const { return cnom; }
    double CoverFactor() const { return coverFactor; }
    double MqMgRatio() const { return mqMgRatio; }
    bool CrackEqnIsSet() const { return crackEqnSet; }
    bool CnomIsSet() const { return cnomSet; }
    bool CoverFactorIsSet() const { return coverFactorSet; }
    bool MqMgRatioIsSet() const { return mqMgRatioSet; }
    /// Any of the four user-defined factors is set.
    bool IsUserDefinedFactorSet() const;

    void SetCrackEqn(Design::CrackEqn value);
    void SetCrackCalc(Design::CrackCalc value);
    void SetCnom(double value);
    void SetCoverFactor(double value);
    void SetMqMgRatio(double value);

    /// "LOCAL", "CODE"; "" for any other value.
    static std::string CrackCalcString(Design::CrackCalc value);
    /// Upper-cases `text` in place, then "LOCAL" gives LOCAL, "CODE" gives CODE, anything else
    /// LOCAL.
    static Design::CrackCalc CrackCalcID(std::string& text);

    /// The texts "crackEqn" may take, whatever their ASCII case: the number, name and identifier
    /// of each equation.
    static const std::vector<std::string>& CrackEqnTexts();
    /// The texts "crackCalc" may take, whatever their ASCII case.
    static const std::vector<std::string>& CrackCalcTexts();
    /// Whether `text` names an equation (any of CrackEqnTexts, whatever its ASCII case).
    static bool IsCrackEqnText(std::string_view text);
    /// Whether `text` names a calculation (any of CrackCalcTexts, whatever its ASCII case).
    static bool IsCrackCalcText(std::string_view text);
};

} // namespace Kavro::Data::Pellix9
