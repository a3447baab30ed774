#pragma once

#include "VmData/CConcCode.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Kavro::Data::Design
{

namespace detail
{
struct CodeParams;
struct FamilyTables;
} // namespace detail

/// Parameters of a concrete law for one strength, partial factor and alpha factor (stresses in
/// Pa, strains dimensionless, compression positive).
struct ConcLaw
{
    double fd = 0.0;               ///< peak/plateau stress of the parabola and bilinear laws
    double block = 0.0;            ///< intensity of the rectangular block
    double beta = 1.0;             ///< block depth factor (lambda, beta1, gamma, ...)
    double eps2 = 0.002;           ///< strain at the peak of the parabola
    double epsu2 = 0.0035;         ///< ultimate strain of the parabola
    double n = 2.0;                ///< exponent of the parabola
    double eps3 = 0.00175;         ///< end of the bilinear law's elastic branch
    double epsu3 = 0.0035;         ///< ultimate strain of the bilinear law and the block
    double epsCaxParabola = 0.002; ///< uniform-compression limit with the parabola
    double epsCaxBlock = 0.00175;  ///< uniform-compression limit with the block or bilinear law
};

/// The design-code data of one code: standard grades, material laws and curves, model lists and
/// the code values the solver asks for. Made by ConcCodePtr; the caller owns it.
/// Units: SI (Pa, m); strains dimensionless; curves compression positive.
class CConcCodeData
{
public:
    /// Content of code `code`; codes that are not offered get the content of EC2_GB_04 but
    /// report `code`.
    explicit CConcCodeData(int code);
    virtual ~CConcCodeData();
    CConcCodeData(const CConcCodeData&) = delete;
    CConcCodeData& operator=(const CConcCodeData&) = delete;

    /// The code this object reports.
    const CConcCode& Code() const { return m_code; }
    ConcCode CodeID() const { return m_code.Code(); }

    using ModelList = std::vector<std::pair<MatModel, KavroString<wchar_t>>>;

    // --- standard grades -------------------------------------------------------------------
    virtual int NumConcGrades() const;
    /// All reinforcement grades: steel bars, then tendons, then FRP bars.
    virtual int NumRebarGrades() const;
    virtual int NumSteelRebarGrades() const;
    virtual int NumTendonGrades() const;
    virtual int NumFrpRebarGrades() const;
    virtual int NumSteelGrades() const;
    virtual int NumFrpGrades() const;
    virtual bool HasTendonGrades() const { return NumTendonGrades() > 0; }
    virtual bool HasFrpRebarGrades() const { return NumFrpRebarGrades() > 0; }

    /// Replace `list` by the standard grades of that kind.
    virtual void ConcGrades(std::vector<CMatConc>& list) const;
    virtual void RebarGrades(std::vector<CMatRebar>& list) const;
    virtual void SteelGrades(std::vector<CMatSteel>& list, double thickness = 0.0) const;
    virtual void FrpGrades(std::vector<CMatFrp>& list) const;

    /// The standard grade at index i; a default grade of the kind (no name, no curve) for an
    /// index outside the list. The reference lives as long as this object.
    virtual const CMatConc& ConcGrade(int i) const;
    virtual CMatConc CreateConcGrade(int i) const { return ConcGrade(i); }
    virtual const CMatRebar& RebarGrade(int i) const;
    /// `thickness` [m] is accepted for the callers' form; nominal values apply.
    virtual const CMatSteel& SteelGrade(int i, double thickness = 0.0) const;
    virtual const CMatFrp& FrpGrade(int i) const;
    /// n = -(i+1) selects standard index i.
    virtual CMatSteel CreateSteelGrade(int n, double thickness = 0.0) const;
    virtual CMatFrp CreateFrpGrade(int n) const;
    /// The second argument CreateSteelGrade takes for n (0.0).
    virtual double SteelGradeValue(int n) const;

    virtual bool IsConcGradeName(const KavroString<wchar_t>& name) const;
    virtual bool IsRebarGradeName(const KavroString<wchar_t>& name) const;
    virtual bool IsSteelGradeName(const KavroString<wchar_t>& name) const;
    virtual bool IsFrpGradeName(const KavroString<wchar_t>& name) const;

    /// Some standard grade of the kind has the grade's name (exact) and is basic-equal to it.
    virtual bool IsStandardGrade(const CMatConc& grade) const;
    virtual bool IsStandardGrade(const CMatRebar& grade) const;
    virtual bool IsStandardGrade(const CMatSteel& grade, double thickness) const;
    virtual bool IsStandardGrade(const CMatFrp& grade) const;
    /// The same against the standard grade at `index` (not changed).
    virtual bool IsStandardGrade(const CMatConc& grade, int& index) const;
    virtual bool IsStandardGrade(const CMatRebar& grade, int& index) const;
    virtual bool IsStandardGrade(const CMatSteel& grade, int& index, double thickness) const;
    virtual bool IsStandardGrade(const CMatFrp& grade, int& index) const;
    /// i < list size, same name as list[i] and basic-equal to it.
    virtual bool IsStandardGrade(int i, const CMatRebar& grade,
                                 const std::vector<CMatRebar>& list) const;
    virtual bool IsStandardGrade(int i, const CMatSteel& grade,
                                 const std::vector<CMatSteel>& list) const;
    virtual bool IsStandardGrade(int i, const CMatFrp& grade,
                                 const std::vector<CMatFrp>& list) const;

    /// Index of the standard grade with the largest strength not above the given one
    /// (relative slack 1e-6); 0 when none. Steel ties go to the nearest EpsilonU.
    virtual int ConcGradeIndex(double fc, bool flag = true) const;
    virtual int SteelGradeIndex(double fy, double epsilonU, bool flag = true) const;
    virtual int FrpGradeIndex(double strength, bool flag = true) const;

    /// Index -> label of the standard reinforcement grades.
    virtual std::map<int, KavroString<wchar_t>> StandardRebarGradeLabels() const;
    /// Product-standard titles of a material type (2 concrete, 1 steel, 6 bars, 0x1100 tendons,
    /// 0x1200 FRP bars, 5 FRP) as JSON array text.
    virtual KavroString<wchar_t> CodeMatStrings(int type) const;
    /// Bar sizes: (name, nominal diameter [m]).
    virtual std::vector<std::pair<KavroString<wchar_t>, double>> BarSizes() const;

    // --- concrete values (fc = the grade's Fc [Pa]) ----------------------------------------
    virtual double ConcE(double fc, double rho) const;
    /// Design strengths of the law for `model`, times the factor `m` (m < 0: the default 1).
    virtual double ConcFcd(double fc, MatModel model, double u, double m) const;
    virtual double ConcFcdFactor() const;
    virtual double ConcFcdc(double fc, double m) const;
    virtual double ConcFcdt(double fc, double m) const;
    virtual double ConcFct(double fc) const;
    virtual double ConcFcfib(double fc) const;
    virtual double ConcEmEsecant(double fc) const;
    virtual double ConcEpsilonCtran(double fc) const;
    virtual double ConcBeta(double fc) const;
    virtual double ConcEpsilonPlasUls(double fc, MatModel model, double sigma2,
                                      double nOverride = -1.0) const;
    virtual double ConcEpsilonFailUls(double fc, MatModel model, double sigma2) const;
    virtual double ConcEpsilonPlasSls(double fc, MatModel model) const;
    virtual double ConcEpsilonFailSls(double fc, MatModel model) const;
    virtual double ConcEpsilonCax(double fc, MatModel model, double sigma2) const;
    /// Law parameters for strength fc [Pa], partial factor gamma and alpha factor u (u <= 0.1:
    /// the family's own).
    virtual ConcLaw ConcLawParams(double fc, double gamma, double u) const;

    // --- curves -----------------------------------------------------------------------------
    /// Builds the curve of info's load state for info's models and stores it with the models
    /// and characteristic strains in the grade. False (grade unchanged) when the grade has no
    /// strength or a model has no meaning for the material and side.
    virtual bool SetConcCurve(CMatConc& grade, const CMatInfo& info) const;
    virtual bool SetRebarCurve(CMatRebar& grade, const CMatInfo& info) const;
    virtual bool SetSteelCurve(CMatSteel& grade, const CMatInfo& info) const;
    virtual bool SetFrpCurve(CMatFrp& grade, const CMatInfo& info) const;
    /// The operation of the grade's material type (1, 2, 5, 6).
    virtual bool SetCurve(CMat& grade, const CMatInfo& info) const;
    /// The operation of material type `type` (1, 2, 5, 6); false when the grade is not of that
    /// kind.
    virtual bool SetCurve(CMat& grade, MatType type, const CMatInfo& info) const;

    // --- model lists ------------------------------------------------------------------------
    /// Concrete models of a limit state (1, 2) and direction (2 compression, 1 tension).
    virtual ModelList ConcModels(int state, int direction) const;
    /// Reinforcement models of a kind (1 steel bar, 2 tendon, 3 FRP bar).
    virtual ModelList RebarModels(int kind) const;
    virtual ModelList SteelModels() const;
    virtual ModelList FrpModels() const;

    // --- values the solver asks for ---------------------------------------------------------
    /// r = max(0, 1 - EpsilonCax / EpsilonCult) of the grade for EC2, IS 456 and AS codes.
    virtual double ConcreteRatio(const CMatConc& grade) const;
    /// -Fct/E of the grade (negative).
    virtual double CrackingStrain(const CMatConc& grade) const;
    /// Axial-capacity factor: ACI and AASHTO 0.85 (spiral) / 0.80 (tied); 1 otherwise.
    virtual double AxialCapacityFactor(bool spiral) const;
    /// Crack-spacing factors; a negative k1 or k2 leaves the factor to the method.
    virtual double k1() const;
    virtual double k2() const;
    /// k3 for cover c [m].
    virtual double k3(double cover) const;
    virtual double k4() const;
    /// Mean modulus [Pa] for the cylinder strength fc [Pa].
    virtual double Ecm(double fc) const;
    /// Plastic strain of a bar, Fy/(gamma E) (gamma < 0: the family's bar factor).
    virtual double RebarEpsilonPlasC(double fy, double e, double gamma) const;
    /// Design strength of a bar, Fy/gamma (gamma < 0: the family's bar factor).
    virtual double RebarFyd(double fy, double gamma) const;
    /// Compression design strength of a bar: the same fd as in tension.
    virtual double RebarFydc(double fy, double gamma) const;
    /// Plastic (yield) strain of a bar in tension, fd/E: the same as in compression.
    virtual double RebarEpsilonPlas(double fy, double e, double gamma) const;

    // --- completion of grades read from older project files ---------------------------------
    // An adjustment builds the curve of the info's load state for its models; where the models
    // have no meaning for the code the curve read stays. The final step then fills what the
    // curves determine and the grade still lacks (a strain of 0 counts as missing), so that
    // values the file carried are kept.
    virtual void AdjustConcGrade(CMatConc& grade, const CMatInfo& info) const;
    virtual void FinishConcGrade(CMatConc& grade) const;
    virtual void AdjustRebarGrade(CMatRebar& grade, const CMatInfo& info) const;
    virtual void FinishRebarGrade(CMatRebar& grade) const;
    virtual void AdjustSteelGrade(CMatSteel& grade, const CMatInfo& info) const;
    virtual void FinishSteelGrade(CMatSteel& grade) const;
    virtual void AdjustFrpGrade(CMatFrp& grade, const CMatInfo& info) const;
    virtual void FinishFrpGrade(CMatFrp& grade) const;
    /// The family's bar partial factor (1 for the phi and scaled codes).
    double RebarGamma() const;

protected:
    /// Completes a concrete grade the way an edit does (moduli, design values, strains, curves).
    void CompleteConcGrade(CMatConc& grade) const;
    void CompleteRebarGrade(CMatRebar& grade) const;
    void CompleteSteelGrade(CMatSteel& grade) const;
    void CompleteFrpGrade(CMatFrp& grade) const;

private:
    CConcCode m_code;
    const detail::CodeParams* m_params;
    const detail::FamilyTables* m_tables;
    std::vector<CMatConc> m_conc;
    std::vector<CMatRebar> m_rebar;
    std::vector<CMatSteel> m_steel;
    std::vector<CMatFrp> m_frp;
};

/// A new code-data object for `code`; the caller owns and deletes it.
CConcCodeData* ConcCodePtr(int code);
CConcCodeData* ConcCodePtr(ConcCode code);

} // namespace Kavro::Data::Design
