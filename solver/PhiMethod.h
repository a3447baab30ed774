#pragma once

#include "PxExport.h"
#include "VmData/Enums.h"
#include "VmUtil/KavroString.h"
#include "model/TaskCodeOptions.h"

#include <exception>
#include <string>

namespace Kavro::Tarnex
{

/// Phi (strength-reduction) methods of the ACI family.
namespace PhiMethod
{
enum Method : int
{
    PHI_UNDEF = -1,
    PHI_ACI318 = 0,    ///< "ACI 318 Fig. R9.3.2"
    PHI_ACI318_14 = 1, ///< "PHI_ACI318_14 Fig. R21.2.2b"
    PHI_ACI318_19 = 2, ///< "PHI_ACI318_19 Fig R21.2.2b"
    PHI_ACI318_C = 3,  ///< "ACI 318 Fig. RC.3.2"
    PHI_ACI440 = 4,    ///< "ACI 440.2R-02 Fig. 9.1"
};

/// The method of an identifier ("PHI_ACI318", ...), trimmed and compared upper-cased; the
/// default for an empty text.
/// @throws InvalidPhiOption for any other text.
TARNEX_API Method PhiMethodID(KavroString<wchar_t> text, Method defaultMethod);
/// The identifier of a method; "PHI_UNDEF" outside the table.
TARNEX_API KavroString<wchar_t> PhiMethodString(Method method);
/// The label of a method; "undefined" outside the table.
TARNEX_API KavroString<wchar_t> PhiMethodLabel(Method method);
/// The number of methods offered: 5.
TARNEX_API int NumPhiOption();
/// The method of value i.
TARNEX_API Method PhiOption(int i);
} // namespace PhiMethod

/// A phi-method identifier that names no method; what() is "Invalid phi option".
class TARNEX_API InvalidPhiOption : public std::exception
{
public:
    InvalidPhiOption() = default;
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text = "Invalid phi option";
};

/// Phi rules of ACI 318.
class TARNEX_API CPhiACI318
{
public:
    /// The phi method of an ACI code: the 318-02 to 318-11 editions use the figure of ACI 318-05
    /// 9.3.2, 318-14 and 318-19 their own Fig. R21.2.2b.
    /// @throws std::invalid_argument "Code paramter is invalid" for a code outside the family.
    static PhiMethod::Method GetPhiCalculationMethod(Data::ConcCode code);
    /// The factor of plain concrete under the method.
    /// @throws std::runtime_error "invalid phi method" for a method outside the table.
    static double Phi_PlainConcrete(PhiMethod::Method method);
    /// The factor of a section whose extreme tension steel has the net tensile strain `et`
    /// (yield strain `ey`): the compression-controlled factor up to the compression-controlled
    /// strain limit, 0.9 beyond the tension-controlled one, linear between. User limits and
    /// factors replace the method's where given and in order (lower not above higher).
    /// @throws std::runtime_error "invalid phi method" for a method outside the table.
    static double Phi_SteelReinforcement(PhiMethod::Method method, const double& et,
                                         const double& ey, bool spiral,
                                         const Data::Pellix9::UserDefinedReductionFactors& user);
    /// The factor of a steel member by its net tensile strain: 0.75 up to yield, 0.9 beyond
    /// twice the yield strain, linear between.
    static double CalcPhiSteel(const double& et, double ey);
    /// The factor of a section reinforced with FRP bars whose extreme bar has the net tensile
    /// strain `et` (failure strain `efu`): the method's compression-controlled factor up to
    /// efu / 1.4, 0.5 from efu, linear between.
    /// @throws std::runtime_error "invalid phi method" for a method outside the table.
    static double Phi_FrpReinforcement(PhiMethod::Method method, const double& et,
                                       const double& efu, bool spiral);
};

/// Phi rules of AASHTO LRFD (stresses in pascals).
class TARNEX_API CPhiAASHTO
{
public:
    static double Phi_CompressionControlledConcrete();
    static double Phi_TensionControlledConcrete(bool prestressed);
    static double Phi_PlainConcrete();
    /// The net tensile strain at which a section stops being compression-controlled.
    static double strainLimitCompressionControlled(bool prestressed, double fy);
    /// The net tensile strain from which a section is tension-controlled.
    static double strainLimitTensionControlled(bool prestressed, double fy);
    /// The factor for the net tensile strain `et` of the extreme tension steel of yield stress
    /// `fy`: 0.75 when compression-controlled, 0.9 (1.0 prestressed) when tension-controlled,
    /// linear between; user limits and factors replace these where given and in order.
    static double Phi_SteelReinforcement(const double& et, double fy, bool prestressed,
                                         const Data::Pellix9::UserDefinedReductionFactors& user);
    /// The factor for FRP bars: 0.75 up to efu / 1.4, 0.5 from efu, linear between.
    static double Phi_FrpReinforcement(const double& et, const double& efu);
    /// The factor of a steel member: `phiLower` (0.75 when not above 1e-7) up to yield,
    /// `phiHigher` (0.9 likewise) beyond twice the yield strain, linear between; both defaults
    /// when the two are in the wrong order.
    static double CalcPhiSteel(const double& et, double ey, double phiLower, double phiHigher);
};

/// Phi rules of AS 3600 (2001, 2009 and 2018). Loads are tension-positive: `nu` > 0 is axial
/// tension. The fields describe the component and the section capacities the rules scale by.
class TARNEX_API CPhiAS3600
{
public:
    void SetPlain(bool plain) { m_plain = plain; }
    void SetMu0(double mu0) { m_mu0 = mu0; }
    void SetMud(double mud) { m_mud = mud; }
    void SetNu(double nu) { m_nu = nu; }
    void SetNub(double nub) { m_nub = nub; }
    void SetNu0t(double nu0t) { m_nu0t = nu0t; }
    void SetClassL(bool classL) { m_classL = classL; }

    /// AS 3600-2001 Table 2.3: a user factor (not 0) replaces the rule.
    double Phi01(double phiUser, double nu, double mu, double ku) const;
    /// AS 3600-2009 Table 2.2.2.
    double Phi09(double phiUser, double nu, double mu, double kuo) const;
    /// AS 3600-2018 Table 2.2.2.
    double Phi18(double phiUser, double nu, double mu, double kuo) const;

private:
    bool m_plain = false;
    double m_mu0 = 0.0;
    double m_mud = 0.0;
    double m_nu = 0.0;
    double m_nub = 0.0;
    double m_nu0t = 0.0;
    bool m_classL = false;
};

} // namespace Kavro::Tarnex
