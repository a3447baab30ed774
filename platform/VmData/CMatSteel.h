#pragma once

#include "VmData/CMat.h"

namespace Kavro::Data::Design
{

/// A structural steel grade: Fy yield strength, Fu tensile strength [Pa], EpsilonU the ULS
/// failure strain.
class CMatSteel : public CMat
{
public:
    CMatSteel();
    /// A grade from its JSON (toJson's form); see CMatConc's constructor.
    CMatSteel(const rapidjson::Value& definition, const CConcCodeData* code);

    double Fy() const { return m_f; }
    void SetFy(double value) { m_f = value; }
    double Fu() const { return m_fu; }
    void SetFu(double value) { m_fu = value; }
    double EpsilonU() const { return m_epsilonU; }
    void SetEpsilonU(double value) { m_epsilonU = value; }
    /// Strain at the end of the yield plateau (0 = none).
    double EpsilonP() const { return m_epsilonP; }
    void SetEpsilonP(double value) { m_epsilonP = value; }
    /// Hardening modulus [Pa] an older project file stored beyond the plateau (0 = none).
    double Eh() const { return m_eh; }
    void SetEh(double value) { m_eh = value; }

protected:
    const char* StrengthKey() const override { return "fy"; }
    std::vector<const char*> PositiveKeys() const override { return {"fy", "E", "fu"}; }
    std::vector<DefinitionMember> KindMembers() const override
    {
        return {{"fu", MemberForm::Number},
                {"epsilonU", MemberForm::Number},
                {"epsilonP", MemberForm::Number}};
    }
    double HeldValue(const char* key) const override;
    std::vector<MemberLimit> KindLimits() const override;
    std::vector<std::pair<const char*, const char*>> OrderedMembers() const override
    {
        // The tensile strength is reached at the end of the law; the plateau ends before it.
        return {{"fy", "fu"}, {"epsilonP", "epsilonU"}};
    }
    void WriteKind(rapidjson::Value& out,
                   rapidjson::Document::AllocatorType& allocator) const override;
    void ReadKind(const rapidjson::Value& definition) override;
    std::vector<MatModel> OfferedModels(const CConcCodeData& code, int state,
                                        int sign) const override;

private:
    double m_fu = 0.0;
    double m_epsilonU = 0.0;
    double m_epsilonP = 0.0;
    double m_eh = 0.0;
};

} // namespace Kavro::Data::Design
