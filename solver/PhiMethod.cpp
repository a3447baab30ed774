#include "solver/PhiMethod.h"

#include <cmath>
#include <stdexcept>

namespace Kavro::Tarnex
{

namespace
{

constexpr double kTensionControlledPhi = 0.9;

/// (compression-controlled factor tied, spiral, tension-controlled strain limit) of a method.
struct AciMethod
{
    double tied;
    double spiral;
    double strainLimit;
};

// ACI 318-05 9.3.2, ACI 318-14/-19 21.2.2, ACI 318 Appendix C, ACI 440.2R.
AciMethod MethodValues(PhiMethod::Method method, double ey)
{
    switch (method)
    {
    case PhiMethod::PHI_ACI318:
        return {0.65, 0.7, 0.005};
    case PhiMethod::PHI_ACI318_14:
        return {0.65, 0.75, 0.005};
    case PhiMethod::PHI_ACI318_19:
        return {0.65, 0.75, ey + 0.003};
    case PhiMethod::PHI_ACI318_C:
        return {0.7, 0.75, 0.005};
    case PhiMethod::PHI_ACI440:
        return {0.7, 0.7, std::fmax(0.005, 2.0 * ey)};
    default:
        throw std::runtime_error("invalid phi method");
    }
}

// 60, 75 and 100 ksi in pascals.
constexpr double k60ksi = 413685437.59068;
constexpr double k75ksi = 517106796.98835;
constexpr double k100ksi = 689475729.3177999;

bool AtLeast100ksi(double fy)
{
    return fy > k100ksi ||
           std::fabs(fy - k100ksi) < std::fmax(1e-6, (std::fabs(fy) + k100ksi) * 0.01 / 200.0);
}

} // namespace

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

double CPhiACI318::Phi_PlainConcrete(PhiMethod::Method method)
{
    switch (method)
    {
    case PhiMethod::PHI_ACI318:
        return 0.55;
    case PhiMethod::PHI_ACI318_14:
    case PhiMethod::PHI_ACI318_19:
        return 0.6;
    case PhiMethod::PHI_ACI318_C:
    case PhiMethod::PHI_ACI440:
        return 0.65;
    default:
        throw std::runtime_error("invalid phi method");
    }
}

double CPhiACI318::Phi_SteelReinforcement(PhiMethod::Method method, const double& et,
                                          const double& ey, bool spiral,
                                          const Data::Pellix9::UserDefinedReductionFactors& user)
{
    const AciMethod values = MethodValues(method, ey);
    const double phic = spiral ? values.spiral : values.tied;
    double lower = user.strainLowerSet ? user.strainLower : ey;
    double higher = user.strainHigherSet ? user.strainHigher : values.strainLimit;
    if (lower > higher)
    {
        lower = ey;
        higher = values.strainLimit;
    }
    double phiLower = user.phiLowerSet ? user.phiLower : phic;
    double phiHigher = user.phiHigherSet ? user.phiHigher : kTensionControlledPhi;
    if (phiLower > phiHigher)
    {
        phiLower = phic;
        phiHigher = kTensionControlledPhi;
    }
    if (et < lower)
        return phiLower;
    if (et > higher)
        return phiHigher;
    return phiLower + (et - lower) * (phiHigher - phiLower) / (higher - lower);
}

double CPhiACI318::CalcPhiSteel(const double& et, double ey)
{
    if (et > 2.0 * ey)
        return 0.9;
    if (et > ey)
        return 0.75 + (et - ey) * 0.15 / ey;
    return 0.75;
}

double CPhiAASHTO::Phi_PlainConcrete()
{
    return 0.55;
}

double CPhiAASHTO::strainLimitCompressionControlled(bool prestressed, double fy)
{
    if (prestressed || fy <= k60ksi)
        return 0.002;
    if (AtLeast100ksi(fy))
        return 0.004;
    return ((k100ksi - fy) * 0.002 + (fy - k60ksi) * 0.004) / 275790291.7271199;
}

double CPhiAASHTO::strainLimitTensionControlled(bool prestressed, double fy)
{
    if (prestressed || fy <= k75ksi)
        return 0.005;
    if (AtLeast100ksi(fy))
        return 0.008;
    return ((fy - k75ksi) * 0.008 + (k100ksi - fy) * 0.005) / 172368932.32944995;
}

double CPhiAASHTO::Phi_SteelReinforcement(const double& et, double fy, bool prestressed,
                                          const Data::Pellix9::UserDefinedReductionFactors& user)
{
    const double defaultLower = strainLimitCompressionControlled(prestressed, fy);
    const double defaultHigher = strainLimitTensionControlled(prestressed, fy);
    double lower = user.strainLowerSet ? user.strainLower : defaultLower;
    double higher = user.strainHigherSet ? user.strainHigher : defaultHigher;
    if (lower > higher)
    {
        lower = defaultLower;
        higher = defaultHigher;
    }
    const double defaultPhiHigher = prestressed ? 1.0 : 0.9;
    double phiLower = user.phiLowerSet ? user.phiLower : 0.75;
    double phiHigher = user.phiHigherSet ? user.phiHigher : defaultPhiHigher;
    if (phiLower > phiHigher)
    {
        phiLower = 0.75;
        phiHigher = defaultPhiHigher;
    }
    if (et < lower)
        return phiLower;
    if (et > higher)
        return phiHigher;
    return ((higher - et) * phiLower + (et - lower) * phiHigher) / (higher - lower);
}

} // namespace Kavro::Tarnex
