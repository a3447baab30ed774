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

    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator,
                            const CConcCodeData* code = nullptr) const override;

protected:
    const char* StrengthKey() const override { return "fy"; }
    std::vector<const char*> PositiveKeys() const override { return {"fy", "E", "fu"}; }
    void WriteKind(rapidjson::Value& out,
                   rapidjson::Document::AllocatorType& allocator) const override;
    void ReadKind(const rapidjson::Value& definition) override;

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
};

/// Bar type of a text: "STEEL", "MT_STEEL", "REBAR", "MT_REBAR" 1; "TENDON", "MT_TENDON",
/// "STRAND", "PRESTRESS" 2; "FRP", "MT_FRP" 3 (case-insensitive); `fallback` otherwise.
int BarTypeID(const KavroString<wchar_t>& text, int fallback);

} // namespace Kavro::Data::Design
