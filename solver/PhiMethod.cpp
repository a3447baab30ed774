#include "solver/PhiMethod.h"

#include <stdexcept>

namespace Kavro::Tarnex
{

PhiMethod::Method CPhiACI318::GetPhiCalculationMethod(Data::ConcCode code)
{
    switch (static_cast<int>(code))
    {
    case 3:
    case 9:
    case 17:
    case 18:
    case 21:
    case 22:
    case 24:
    case 25:
        return PhiMethod::PHI_ACI318;
    case 33:
    case 34:
        return PhiMethod::PHI_ACI318_14;
    case 35:
    case 36:
        return PhiMethod::PHI_ACI318_19;
    default:
        throw std::invalid_argument("Code paramter is invalid");
    }
}

} // namespace Kavro::Tarnex
