#pragma once

#include "VmData/CMat.h"

namespace Kavro::Data::Design
{

/// A concrete grade. Fc is the characteristic strength in the code's convention [Pa]: Type 1
/// cylinder (f'c, fck), Type 0 cube (fcu). Strains are positive magnitudes of compression.
class CMatConc : public CMat
{
public:
    CMatConc();
    /// A grade from its JSON (toJson's form). Without stored curves the curves are built with
    /// `code` (when given) for the grade's models. Throws std::runtime_error for a malformed
    /// stored curve.
    CMatConc(const rapidjson::Value& definition, const CConcCodeData* code);

    double Fc() const { return m_f; }
    void SetFc(double value) { m_f = value; }
    /// 0 cube strength, 1 cylinder strength.
    int Type() const { return m_type; }
    void SetType(int type) { m_type = type; }
    /// Tension model of a load state.
    MatModel Tension(LoadState state) const { return ModelInfo(state).Tension(); }
    MatModel Tension(int state) const { return ModelInfo(state).Tension(); }

    /// Cracking tensile strength [Pa].
    double Fct() const { return m_fct; }
    void SetFct(double value) { m_fct = value; }
    double Fcd() const { return m_fcd; }
    void SetFcd(double value) { m_fcd = value; }
    double Fcdc() const { return m_fcdc; }
    void SetFcdc(double value) { m_fcdc = value; }
    double Fcdt(bool = true) const { return m_fcdt; }
    void SetFcdt(double value) { m_fcdt = value; }
    double Fcfib() const { return m_fcfib; }
    void SetFcfib(double value) { m_fcfib = value; }
    double EmEsecant() const { return m_emEsecant; }
    void SetEmEsecant(double value) { m_emEsecant = value; }
    double EpsilonCtran() const { return m_epsilonCtran; }
    void SetEpsilonCtran(double value) { m_epsilonCtran = value; }
    double Beta() const { return m_beta; }
    void SetBeta(double value) { m_beta = value; }
    /// Confined strength f'cc [Pa] of the Mander model (0 = unset).
    double Fcc() const { return m_fcc; }
    void SetFcc(double value) { m_fcc = value; }
    /// Lateral confining stress sigma2 [Pa] of the EC2 confined model (0 = unconfined).
    double ConfiningStress() const { return m_confiningStress; }
    void SetConfiningStress(double value) { m_confiningStress = value; }

    double EpsilonCplas(bool = true) const { return m_epsilonCplas; }
    void SetEpsilonCplas(double value, bool = true) { m_epsilonCplas = value; }
    /// Ultimate compressive strain of the ULS curve (one value; the flag is ignored).
    double EpsilonCult(bool = true) const { return m_epsilonCult; }
    void SetEpsilonCult(double value, bool = true) { m_epsilonCult = value; }
    double EpsilonCpeak() const { return m_epsilonCpeak; }
    void SetEpsilonCpeak(double value) { m_epsilonCpeak = value; }
    double EpsilonCmax() const { return m_epsilonCmax; }
    void SetEpsilonCmax(double value) { m_epsilonCmax = value; }
    /// Strain limit under uniform compression (one value; the flag is ignored).
    double EpsilonCax(bool = false) const { return m_epsilonCax; }
    void SetEpsilonCax(double value, bool = false) { m_epsilonCax = value; }
    double EpsilonCplas_c() const { return m_epsilonCplasC; }
    void SetEpsilonCplas_c(double value) { m_epsilonCplasC = value; }
    double EpsilonCu_c() const { return m_epsilonCuC; }
    void SetEpsilonCu_c(double value) { m_epsilonCuC = value; }
    double EpsilonCax_c() const { return m_epsilonCaxC; }
    void SetEpsilonCax_c(double value) { m_epsilonCaxC = value; }

    bool IsLight() const { return m_light; }
    void SetLight(bool value) { m_light = value; }
    /// Maximum aggregate size [m].
    double Aggregate() const { return m_aggregate; }
    void SetAggregate(double value) { m_aggregate = value; }
    /// Exponent of the parabola as an older project file stored it (0 = the law's own).
    double n() const { return m_n; }
    void Setn(double value) { m_n = value; }
    /// Limit of the neutral-axis depth ratio x/d an older project file stored (0 = none).
    double XoverDMax() const { return m_xOverDMax; }
    void SetXoverDMax(double value) { m_xOverDMax = value; }
    /// Free shrinkage strain an older project file stored (dimensionless).
    double Shrink() const { return m_shrink; }
    void SetShrink(double value) { m_shrink = value; }

    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator,
                            const CConcCodeData* code = nullptr) const override;
    /// Refuses (std::runtime_error naming the grade as `shown`, or by its name when that is
    /// empty) a grade whose ultimate strains lie beyond both the compression side of the laws
    /// it has and `kLargestUnconfinedStrain`: no concrete's law reaches them. A state without a
    /// law is left to the checks before solving.
    void CheckLawReach(const std::string& shown = std::string()) const;
    /// The ultimate strains ("epsilonCult", "epsilonCmax") that lie beyond where the compression
    /// side of the grade's own law fails, each with that strain: a real concrete's strain that
    /// the design code's law does not reach (EN 1992-1-1's 0.0035 under ACI 318's law, which
    /// fails at 0.003). The section is strained to the law's end, not beyond it.
    std::vector<std::pair<std::string, double>> StrainsBeyondLaw() const;
    /// The largest ultimate strain of unconfined concrete in the design codes (EN 1992-1-1
    /// Table 3.1, BS 8110-1 2.5.3: 0.0035); a confined law reaches further.
    static constexpr double kLargestUnconfinedStrain = 0.0035;

protected:
    const char* StrengthKey() const override { return "fc"; }
    std::vector<DefinitionMember> KindMembers() const override;
    std::vector<MemberLimit> KindLimits() const override;
    std::vector<std::pair<const char*, const char*>> OrderedMembers() const override
    {
        // The plateau and the uniform-compression limit start before the law ends; the peak of
        // the serviceability law before its end; so in the confined law.
        return {{"epsilonCplas", "epsilonCult"},
                {"epsilonCax", "epsilonCult"},
                {"epsilonCpeak", "epsilonCmax"},
                {"epsilonCplasConfined", "epsilonCuConfined"},
                {"epsilonCaxConfined", "epsilonCuConfined"}};
    }
    std::vector<std::pair<const char*, const char*>> BelowMembers() const override
    {
        // Concrete cracks far below its crushing strength; the block starts before the law ends.
        return {{"fct", "fc"}, {"epsilonCtran", "epsilonCult"}};
    }
    double HeldValue(const char* key) const override;
    void WriteKind(rapidjson::Value& out,
                   rapidjson::Document::AllocatorType& allocator) const override;
    void ReadKind(const rapidjson::Value& definition) override;
    std::vector<MatModel> OfferedModels(const CConcCodeData& code, int state,
                                        int sign) const override;

private:
    int m_type = 1;
    double m_fct = 0.0;
    double m_fcd = 0.0;
    double m_fcdc = 0.0;
    double m_fcdt = 0.0;
    double m_fcfib = 0.0;
    double m_emEsecant = 0.0;
    double m_epsilonCtran = 0.0;
    double m_beta = 0.0;
    double m_fcc = 0.0;
    double m_confiningStress = 0.0;
    double m_epsilonCplas = 0.0;
    double m_epsilonCult = 0.0;
    double m_epsilonCpeak = 0.0;
    double m_epsilonCmax = 0.0;
    double m_epsilonCax = 0.0;
    double m_epsilonCplasC = 0.0;
    double m_epsilonCuC = 0.0;
    double m_epsilonCaxC = 0.0;
    bool m_light = false;
    double m_aggregate = 0.02;
    double m_n = 0.0;
    double m_xOverDMax = 0.0;
    double m_shrink = 0.0;
};

/// Concrete strength type of a text: "CUBE" 0, "CYLINDER" 1 (case-insensitive, blanks
/// trimmed); `fallback` otherwise.
int ConcTypeID(const KavroString<wchar_t>& text, int fallback);

} // namespace Kavro::Data::Design
