/*
 * Derives the direction and signed origin distance of the neutral axis from a plane's axial strain
 * and two curvatures.
 */
#include "logic/NeutralAxisCalculator.h"

#include <cmath>
#include <limits>

namespace Kavro
{

namespace
{
constexpr double kNoCurvature = 1e-10;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

NeutralAxisData
NeutralAxisCalculator::ComputeNeutralAxisData(const Data::Pellix9::Deformation& deformation)
{
    return {ComputeNeutralAxisAngle(deformation), ComputeNeutralAxisOffset(deformation)};
}

double NeutralAxisCalculator::ComputeNeutralAxisAngle(const Data::Pellix9::Deformation& deformation)
{
    // atan2(0, 0) gives 0, which would pass for a real direction, hence NaN.
    if (std::abs(deformation.kyy) < kNoCurvature && std::abs(deformation.kzz) < kNoCurvature)
        return kNaN;
    return std::atan2(deformation.kzz, deformation.kyy);
}

double
NeutralAxisCalculator::ComputeNeutralAxisOffset(const Data::Pellix9::Deformation& deformation)
{
    const double curvature = std::hypot(deformation.kyy, deformation.kzz);
    if (std::abs(curvature) < kNoCurvature)
        return kNaN;
    // With ex = 0.001, kyy = 0.003 and kzz = 0.004, the curvature is 0.005 and the offset -0.2.
    return -deformation.ex / curvature;
}

} // namespace Kavro
