#pragma once

#include "VmData/CMatCurveParam.h"
#include "VmData/CMatModel.h"
#include "VmData/CTableT.h"
#include "VmData/Enums.h"
#include "VmUtil/Entity.h"
#include "VmUtil/MatType.h"

#include <rapidjson/document.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kavro::Data::Design
{

class CConcCodeData;

/// Largest main strength (and ultimate strength) a grade may have [Pa]: above every material of
/// the codes (the strongest fibres stay below 7 GPa), and far below where the section's load
/// points lose their precision.
inline constexpr double kMaxGradeStrength = 10e9;
/// Largest modulus of elasticity a grade may have [Pa] (carbon fibre stays below 700 GPa).
inline constexpr double kMaxGradeModulus = 1000e9;
/// Smallest design strength a grade may have [Pa]: far below every structural material, and far
/// enough above 0 that the section's load points of the grade keep a volume beside those of the
/// other components.
inline constexpr double kMinGradeStrength = 1e3;
/// Smallest design modulus of elasticity a grade may have [Pa].
inline constexpr double kMinGradeModulus = 1e6;
/// Smallest and largest strain a grade's law may be given (failure, plateau and characteristic
/// strains): 1.0 is the strain of a side that never fails, so a law ends before it.
inline constexpr double kMinGradeStrain = 1e-6;
inline constexpr double kMaxGradeStrain = 1.0;

/// Partial factors of a grade per load state (1 ULS, 2 SLS): F divides strengths, E divides
/// stiffnesses. Defaults 1.0.
class CGamma
{
public:
    CGamma() = default;
    /// Factors on strength and on modulus for strength (ULS) and serviceability (SLS):
    /// (strength ULS, modulus ULS, strength SLS, modulus SLS).
    CGamma(double fUls, double eUls, double fSls, double eSls) : m_f{fUls, fSls}, m_e{eUls, eSls}
    {
    }
    double F(int state) const { return m_f[Index(state)]; }
    double E(int state) const { return m_e[Index(state)]; }
    double F(LoadState state) const { return F(static_cast<int>(state)); }
    double E(LoadState state) const { return E(static_cast<int>(state)); }
    void SetF(int state, double value) { m_f[Index(state)] = value; }
    void SetE(int state, double value) { m_e[Index(state)] = value; }
    bool operator==(const CGamma& other) const = default;

private:
    static size_t Index(int state) { return state == 2 ? 1 : 0; }
    std::array<double, 2> m_f{1.0, 1.0};
    std::array<double, 2> m_e{1.0, 1.0};
};

/// A material grade: name, material type, the main strength F (concrete Fc, bars and steel Fy,
/// FRP Strength) [Pa], modulus E [Pa], density Rho [kg/m3], thermal expansion Alpha [1/K],
/// Poisson's ratio Nu, partial factors, and per load state (1 ULS, 2 SLS) one stress-strain
/// curve with its material models and one explicit point table per load sign (1 tension,
/// 2 compression; strain, stress [Pa], compression positive).
class CMat : public NamedEntity
{
public:
    explicit CMat(MatType material = static_cast<MatType>(0));
    ~CMat() override = default;
    CMat(const CMat&) = default;
    CMat& operator=(const CMat&) = default;

    MatType Material() const { return static_cast<MatType>(m_material); }
    int MaterialId() const { return m_material; }

    /// Main strength [Pa].
    double F() const { return m_f; }
    void SetF(double value) { m_f = value; }
    double E() const { return m_e; }
    void SetE(double value) { m_e = value; }
    /// Shear modulus [Pa].
    double G() const { return m_g; }
    void SetG(double value) { m_g = value; }
    double Rho() const { return m_rho; }
    void SetRho(double value) { m_rho = value; }
    double Alpha() const { return m_alpha; }
    void SetAlpha(double value) { m_alpha = value; }
    double Nu() const { return m_nu; }
    void SetNu(double value) { m_nu = value; }

    const CGamma& Gamma() const { return m_gamma; }
    CGamma& Gamma() { return m_gamma; }
    /// Strength partial factor of the ULS state.
    void SetGammaF(double value) { m_gamma.SetF(1, value); }
    /// Stiffness partial factor of the ULS state.
    void SetGammaE(double value) { m_gamma.SetE(1, value); }

    /// The curve of a load state (1 ULS, 2 SLS; any other answers the ULS curve).
    const CMatCurveParam& Curve(LoadState state) const { return m_curves[Index(state)]; }
    CMatCurveParam& Curve(LoadState state) { return m_curves[Index(state)]; }
    const CMatCurveParam& Curve(int state) const { return m_curves[Index(state)]; }
    CMatCurveParam& Curve(int state) { return m_curves[Index(state)]; }
    void SetCurve(LoadState state, const CMatCurveParam& curve) { Curve(state) = curve; }
    void SetCurve(int state, const CMatCurveParam& curve) { Curve(state) = curve; }

    /// The material models of a load state (those of its curve).
    const CMatModel& ModelInfo(LoadState state) const { return Curve(state).MatModel(); }
    const CMatModel& ModelInfo(int state) const { return Curve(state).MatModel(); }
    void SetModelInfo(LoadState state, const CMatModel& model) { Curve(state).SetMatModel(model); }
    void SetModelInfo(int state, const CMatModel& model) { Curve(state).SetMatModel(model); }
    /// Sets the model of one sign (3: both) of a load state.
    void SetModel(LoadState state, LoadSign sign, MatModel model);
    /// The material models of a load state (same as ModelInfo).
    const CMatModel& Model(LoadState state) const { return ModelInfo(state); }
    void SetModel(LoadState state, const CMatModel& model) { SetModelInfo(state, model); }

    /// Explicit point table of a load state and sign (1 tension, 2 compression).
    const CTableD& Table(LoadState state, LoadSign sign) const
    {
        return m_tables[Index(state)][SignIndex(sign)];
    }
    const CTableD& Table(int state, int sign) const
    {
        return Table(static_cast<LoadState>(state), static_cast<LoadSign>(sign));
    }
    void SetTable(LoadState state, LoadSign sign, const CTableD& table);
    void SetTable(int state, int sign, const CTableD& table)
    {
        SetTable(static_cast<LoadState>(state), static_cast<LoadSign>(sign), table);
    }

    /// The grade's own JSON: every property, the models with their tables and the two curves
    /// ("curves"), numbers in rapidjson's shortest round-trip form, so that reading it back
    /// gives an equal grade. `code` may be null.
    virtual rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator,
                                    const CConcCodeData* code = nullptr) const;
    /// {"ULS": curve, "SLS": curve} in the form of CMatCurveParam::curvesToJson.
    rapidjson::Value curvesToJson(rapidjson::Document::AllocatorType& allocator) const;
    /// Takes the properties a definition holds (see toJson for the keys); absent members leave
    /// the property unchanged. Curves are not read. The definition is checked first, and a
    /// refused one throws std::runtime_error "Invalid grade '<name>': <reason>" before anything
    /// changes: a member of `DefinitionMembers` present in another JSON form than its own (a
    /// number member may also hold the text "-", which stands for a value that was not
    /// finite; the partial factors "gammaF" and "gammaE" are an array of two numbers, ULS and
    /// SLS); a strength or modulus (`PositiveKeys`) that is not a finite number above 0, or
    /// above `kMaxGradeStrength` (strengths) or `kMaxGradeModulus` ("E"); a partial factor
    /// that is not a finite number above 0; and a design value of a load state, a strength
    /// (times `StrengthFactorKey` when above 1) over "gammaF" or "E" over "gammaE", above the
    /// same bounds, from the values the definition gives and, for the others, those the grade
    /// holds; and a point of a side's "points" that is not [strain, stress], two finite
    /// numbers, or whose strain lies beyond `kMaxGradeStrain` or stress beyond
    /// `kMaxGradeStrength` (either sign).
    virtual void SetBasicParameters(const rapidjson::Value& definition);
    /// What `SetBasicParameters` would refuse of `definition` for the ranges of the kind's
    /// members and their order, each reason beginning with the first member it names in quotes;
    /// none when all lie within.
    std::vector<std::string> RangeRefusals(const rapidjson::Value& definition) const;
    /// Why the code builds no law of load state `state` (1 ULS, 2 SLS) for the grade, naming
    /// the members to mend: "the design code can build no ULS law for it from ...".
    std::string NoLawReason(const CConcCodeData& code, int state) const;

protected:
    /// Kind-specific members, written after the common ones and before "curves".
    virtual void WriteKind(rapidjson::Value& out,
                           rapidjson::Document::AllocatorType& allocator) const;
    /// Kind-specific members of a definition.
    virtual void ReadKind(const rapidjson::Value& definition);
    /// Reads the stored curves (member "curves") when present; returns for each load state
    /// (ULS, SLS) whether its curve was read. A stored curve of no segments is not read: it
    /// is given in `empty`.
    std::array<bool, 2> ReadCurves(const rapidjson::Value& definition,
                                   std::array<std::optional<CMatCurveParam>, 2>& empty);
    /// Gives each load state (1 ULS, 2 SLS) its law: the one `build` (state) makes from the
    /// grade's models and members with the code's data, or, where the code builds none (or no
    /// code is given, or the stored curve names no model), the curve the definition stores for
    /// it ("curves.ULS", "curves.SLS") when that has segments. A stored curve is what the
    /// members gave when it was written: after a member is edited it would solve the old law.
    /// A state the code builds no law for is left with a curve of no segments: the grade can
    /// be held and written, and what would solve with it is refused before solving
    /// (`NoLawReason` says why).
    void ReadLaws(const rapidjson::Value& definition, const CConcCodeData* code,
                  const std::function<bool(int)>& build);
    /// Refuses (std::runtime_error naming the grade and the points of the load state's sides) a
    /// law of load state `state` built with a bound or coefficient that is not finite.
    void RefuseUnboundedLaw(int state) const;
    /// The models the code offers the kind in a load state (1 ULS, 2 SLS) and sign (1
    /// tension, 2 compression), for a refusal's message; none when the kind names none.
    virtual std::vector<MatModel> OfferedModels(const CConcCodeData& code, int state,
                                                int sign) const;
    /// What the code's law of the kind needs, for a message: "\"fy\", \"E\" and ...".
    virtual std::string LawNeeds() const;
    /// The JSON key of the main strength of the kind ("fc", "fy", "strength").
    virtual const char* StrengthKey() const { return "f"; }
    /// The strengths and moduli that must be finite and above 0: the main strength and "E",
    /// and what the kind adds.
    virtual std::vector<const char*> PositiveKeys() const { return {StrengthKey(), "E"}; }

    /// The JSON form of a definition member: a number (or the text "-"), a text, true or
    /// false, an object, an array, or the pair of partial factors [ULS, SLS].
    enum class MemberForm
    {
        Number,
        Text,
        Flag,
        Object,
        Array,
        Factors,
    };
    struct DefinitionMember
    {
        const char* key;
        MemberForm form;
    };
    /// The members a definition of the kind is read for, with their forms: the common ones
    /// and, through `KindMembers`, those of the kind.
    std::vector<DefinitionMember> DefinitionMembers() const;
    virtual std::vector<DefinitionMember> KindMembers() const { return {}; }
    /// A number member that the grade's laws or checks read, with the range it must lie in.
    struct MemberLimit
    {
        const char* key;
        double low;
        double high;
        /// The range excludes `low` itself.
        bool lowOpen;
        /// 0 stands for "none" and is taken besides the range.
        bool zeroIsNone;
        /// What the member is, for the refusal.
        const char* meaning;
    };
    /// The ranges of the members (besides `PositiveKeys`) of the kind; the common ones first.
    virtual std::vector<MemberLimit> KindLimits() const;
    /// Pairs of members (first, second) where the first may not be above the second (beyond
    /// round-off); a value of 0 of either stands for "none". Compared where a definition gives
    /// both: a member it leaves out is worked out for the grade it gives.
    virtual std::vector<std::pair<const char*, const char*>> OrderedMembers() const { return {}; }
    /// Pairs of members (first, second) where the first must lie below the second; a value of 0
    /// of either stands for "none". Compared where a definition gives both.
    virtual std::vector<std::pair<const char*, const char*>> BelowMembers() const { return {}; }
    /// Refuses, through `refuse`, a definition with a member outside `KindLimits` or a pair out
    /// of the order of `OrderedMembers` or `BelowMembers`.
    void CheckKindLimits(const rapidjson::Value& definition,
                         const std::function<void(const std::string&)>& refuse) const;
    /// The factor that multiplies the main strength in its design value ("ce" of FRP, "frpCe"
    /// of bars), or null.
    virtual const char* StrengthFactorKey() const { return nullptr; }
    /// The value the grade holds for a key of `PositiveKeys` or `StrengthFactorKey`.
    virtual double HeldValue(const char* key) const;

    static size_t Index(LoadState state) { return static_cast<int>(state) == 2 ? 1 : 0; }
    static size_t Index(int state) { return state == 2 ? 1 : 0; }
    static size_t SignIndex(LoadSign sign) { return static_cast<int>(sign) == 2 ? 1 : 0; }

    int m_material = 0;
    double m_f = 0.0;
    double m_e = 0.0;
    double m_g = 0.0;
    double m_rho = 0.0;
    double m_alpha = 0.0;
    double m_nu = 0.0;
    CGamma m_gamma;
    std::array<CMatCurveParam, 2> m_curves;
    std::array<std::array<CTableD, 2>, 2> m_tables;
};

/// Reads a number member; false (value unchanged) when absent or not a number.
bool ReadNumber(const rapidjson::Value& object, const char* key, double& value);
/// Reads an integer member (a number that is integral); false when absent or not integral.
bool ReadInt(const rapidjson::Value& object, const char* key, int& value);

} // namespace Kavro::Data::Design

namespace Kavro::Data::Design
{
/// ULS curves isApprox, SLS curves isApprox, and F, E, Rho, Alpha, Nu approximately equal.
bool IsBasicPropertyEqual(const CMat& a, const CMat& b);
} // namespace Kavro::Data::Design
