#pragma once

#include "PxExport.h"
#include "VmData/Enums.h"
#include "model/TaskCodeOptions.h"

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
} // namespace PhiMethod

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
};

/// Phi rules of AASHTO LRFD (stresses in pascals).
class TARNEX_API CPhiAASHTO
{
public:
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
};

} // namespace Kavro::Tarnex
