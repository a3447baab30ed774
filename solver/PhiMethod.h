#pragma once

#include "PxExport.h"
#include "VmData/Enums.h"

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
};

} // namespace Kavro::Tarnex
