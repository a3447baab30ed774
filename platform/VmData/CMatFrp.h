#pragma once

#include "VmData/CMat.h"

namespace Kavro::Data::Design
{

/// An FRP component grade (laminates, wraps): Strength the characteristic tensile strength
/// [Pa], Ce the environmental factor, EpsilonU the design rupture strain.
class CMatFrp : public CMat
{
public:
    CMatFrp();
    /// A grade from its JSON (toJson's form); see CMatConc's constructor.
    CMatFrp(const rapidjson::Value& definition, const CConcCodeData* code);

    double Strength() const { return m_f; }
    void SetStrength(double value) { m_f = value; }
    double Ce() const { return m_ce; }
    void SetCe(double value) { m_ce = value; }
    double EpsilonU() const { return m_epsilonU; }
    void SetEpsilonU(double value) { m_epsilonU = value; }
    /// Strain factor of a load state (1 ULS, 2 SLS): the design rupture strain is
    /// Strength x Psi / E, so Psi = Ce / gammaF(state), with an unset Ce (0 or less) taken as 1.
    double Psi(int state) const
    {
        const double ce = m_ce > 0.0 ? m_ce : 1.0;
        const double gamma = m_gamma.F(state);
        return gamma > 0.0 ? ce / gamma : ce;
    }
    /// Bond factor (dimensionless).
    double Bond() const { return m_bond; }
    void SetBond(double value) { m_bond = value; }

    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator,
                            const CConcCodeData* code = nullptr) const override;

protected:
    const char* StrengthKey() const override { return "strength"; }
    std::vector<DefinitionMember> KindMembers() const override
    {
        return {{"ce", MemberForm::Number},
                {"epsilonU", MemberForm::Number},
                {"bond", MemberForm::Number}};
    }
    const char* StrengthFactorKey() const override { return "ce"; }
    double HeldValue(const char* key) const override
    {
        return std::string_view(key) == "ce" ? m_ce : CMat::HeldValue(key);
    }
    std::vector<MemberLimit> KindLimits() const override;
    void WriteKind(rapidjson::Value& out,
                   rapidjson::Document::AllocatorType& allocator) const override;
    void ReadKind(const rapidjson::Value& definition) override;
    std::vector<MatModel> OfferedModels(const CConcCodeData& code, int state,
                                        int sign) const override;

private:
    double m_ce = 1.0;
    double m_epsilonU = 0.0;
    double m_bond = 1.0;
};

} // namespace Kavro::Data::Design
