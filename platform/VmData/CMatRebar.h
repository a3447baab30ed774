#pragma once

#include "VmData/CMat.h"

namespace Kavro::Data::Design
{

/// A reinforcement grade: Type 1 steel bar, 2 tendon, 3 FRP bar. Fy is the yield or 0.1 % proof
/// stress [Pa] (for BS-style tendons, models 8 and 9, the tensile strength fpu); Fu the tensile
/// strength; Khard = ft/fy; EpsilonUk the characteristic strain at maximum force; EpsilonU and
/// EpsilonUd the ULS failure strain; FrpCe the environmental factor of FRP bars (1 for steel).
class CMatRebar : public CMat
{
public:
    /// A grade of bar type `type` (1, 2 or 3).
    explicit CMatRebar(int type = 1);
    /// A grade from its JSON (toJson's form); see CMatConc's constructor.
    CMatRebar(const rapidjson::Value& definition, const CConcCodeData* code);

    int Type() const { return m_type; }
    void SetType(int type) { m_type = type; }
    /// Sub-type material kind: 4096 steel bar, 4352 tendon, 4608 FRP bar.
    int SubType() const { return m_type == 2 ? 0x1100 : (m_type == 3 ? 0x1200 : 0x1000); }

    const KavroString<wchar_t>& Label() const { return m_label; }
    void SetLabel(const KavroString<wchar_t>& label) { m_label = label; }

    double Fy() const { return m_f; }
    void SetFy(double value) { m_f = value; }
    double Fu() const { return m_fu; }
    void SetFu(double value) { m_fu = value; }
    double Khard() const { return m_khard; }
    /// Sets k = ft/fy (the flag is kept for the callers' form; Eh follows from k).
    void SetKhard(double value, bool = true) { m_khard = value; }
    /// ULS hardening modulus [Pa] of the inclined branch through (EpsilonUk, k Fy / gamma).
    double Eh() const { return HardeningModulus(m_gamma.F(1)); }
    /// Hardening modulus [Pa] for the partial factor gamma.
    double HardeningModulus(double gamma) const;
    /// Sets the ULS hardening modulus by changing k (no change when Fy <= 0 or EpsilonUk is not
    /// beyond the yield strain).
    void SetEh(double value, bool = true);

    double EpsilonU() const { return m_epsilonU; }
    void SetEpsilonU(double value) { m_epsilonU = value; }
    double EpsilonUd() const { return m_epsilonUd; }
    void SetEpsilonUd(double value) { m_epsilonUd = value; }
    double EpsilonUk() const { return m_epsilonUk; }
    void SetEpsilonUk(double value) { m_epsilonUk = value; }
    double FrpCe() const { return m_frpCe; }
    void SetFrpCe(double value) { m_frpCe = value; }
    double Xi() const { return m_xi; }
    void SetXi(double value) { m_xi = value; }
    /// 0 low, 1 normal, 2 high.
    int Ductility() const { return m_ductility; }
    void SetDuctility(int value) { m_ductility = value; }

    // Design values an older project file carries with the grade (0 = unset).
    /// Design strength in tension [Pa].
    double Fyd() const { return m_fyd; }
    void SetFyd(double value) { m_fyd = value; }
    /// Design strength in compression [Pa].
    double Fydc() const { return m_fydc; }
    void SetFydc(double value) { m_fydc = value; }
    /// Stress limit [Pa].
    double Flim() const { return m_flim; }
    void SetFlim(double value) { m_flim = value; }
    /// Yield strain.
    double EpsilonYield() const { return m_epsilonYield; }
    void SetEpsilonYield(double value) { m_epsilonYield = value; }
    /// Plastic strain in tension and in compression.
    double EpsilonPlas() const { return m_epsilonPlas; }
    void SetEpsilonPlas(double value) { m_epsilonPlas = value; }
    double EpsilonPlasComp() const { return m_epsilonPlasComp; }
    void SetEpsilonPlasComp(double value) { m_epsilonPlasComp = value; }
    /// Stress-block factors of the older BS-style design in compression and tension.
    double BetaComp() const { return m_betaComp; }
    void SetBetaComp(double value) { m_betaComp = value; }
    double BetaTens() const { return m_betaTens; }
    void SetBetaTens(double value) { m_betaTens = value; }
    /// Bond factors eta1 and eta2 (EN 1992-1-1 8.4.2).
    double Eta1() const { return m_eta1; }
    void SetEta1(double value) { m_eta1 = value; }
    double Eta2() const { return m_eta2; }
    void SetEta2(double value) { m_eta2 = value; }
    /// Bond coefficient k1 of the crack spacing (EN 1992-1-1 7.3.4(3)): 0.8 high-bond bars,
    /// 1.6 plain surfaces.
    double K1() const { return m_k1; }
    void SetK1(double value) { m_k1 = value; }

    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator,
                            const CConcCodeData* code = nullptr) const override;

protected:
    const char* StrengthKey() const override { return "fy"; }
    std::vector<const char*> PositiveKeys() const override { return {"fy", "E", "fu"}; }
    std::string LawNeeds() const override
    {
        return "\"fy\", \"E\", a failure strain \"epsilonU\" and the partial factors above 0";
    }
    std::vector<DefinitionMember> KindMembers() const override;
    const char* StrengthFactorKey() const override { return "frpCe"; }
    double HeldValue(const char* key) const override;
    std::vector<MemberLimit> KindLimits() const override;
    std::vector<std::pair<const char*, const char*>> OrderedMembers() const override
    {
        // fu / fy is the ratio k that "hardeningParameter" gives, refused below 1: the same
        // quantity takes the same rule whichever member carries it.
        return {{"fy", "fu"}};
    }
    void WriteKind(rapidjson::Value& out,
                   rapidjson::Document::AllocatorType& allocator) const override;
    void ReadKind(const rapidjson::Value& definition) override;
    std::vector<MatModel> OfferedModels(const CConcCodeData& code, int state,
                                        int sign) const override;

private:
    int m_type = 1;
    KavroString<wchar_t> m_label;
    double m_fu = 0.0;
    double m_khard = 1.0;
    double m_epsilonU = 0.0;
    double m_epsilonUd = 0.0;
    double m_epsilonUk = 0.0;
    double m_frpCe = 1.0;
    double m_xi = 1.0;
    int m_ductility = 1;
    double m_fyd = 0.0;
    double m_fydc = 0.0;
    double m_flim = 0.0;
    double m_epsilonYield = 0.0;
    double m_epsilonPlas = 0.0;
    double m_epsilonPlasComp = 0.0;
    double m_betaComp = 0.0;
    double m_betaTens = 0.0;
    double m_eta1 = 1.0;
    double m_eta2 = 1.0;
    double m_k1 = 0.8;
};

/// Bar type of a text: "STEEL", "MT_STEEL", "REBAR", "MT_REBAR" 1; "TENDON", "MT_TENDON",
/// "STRAND", "PRESTRESS" 2; "FRP", "MT_FRP" 3 (case-insensitive); `fallback` otherwise.
int BarTypeID(const KavroString<wchar_t>& text, int fallback);

} // namespace Kavro::Data::Design
