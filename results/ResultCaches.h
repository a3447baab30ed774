#pragma once

#include "PxExport.h"
#include "model/Deformation.h"
#include "results/SlsDeformation.h"

#include <limits>

namespace Kavro::Data::Pellix9
{

/// One cached strength result of a case: the strain plane found and its moment ratio.
class PXDATA_API ULSResultCache
{
public:
    /// Zero deformation; the moment ratio is NaN (not computed).
    ULSResultCache() = default;
    ULSResultCache(const Pellix9::Deformation& deformationValue, const double& momentRatioValue)
        : deformation(deformationValue), momentRatio(momentRatioValue)
    {
    }

    const Pellix9::Deformation& Deformation() const { return deformation; }
    const double& MomentRatio() const { return momentRatio; }

private:
    Pellix9::Deformation deformation;
    double momentRatio = std::numeric_limits<double>::quiet_NaN();
};

/// One cached serviceability result of a case: the four strain planes, whether each was found,
/// and the largest crack width (metres).
class PXDATA_API SLSResultCache
{
public:
    /// Zero deformations, four false flags, width 0.
    SLSResultCache() = default;
    SLSResultCache(const SlsDeformation& deformationValue, const SlsConvergence& convergenceValue,
                   const double& maxCrackWidthValue)
        : deformation(deformationValue), convergence(convergenceValue),
          maxCrackWidth(maxCrackWidthValue)
    {
    }

    const SlsDeformation& Deformation() const { return deformation; }
    const SlsConvergence& Convergence() const { return convergence; }
    const double& MaxCrackWidth() const { return maxCrackWidth; }

private:
    SlsDeformation deformation;
    SlsConvergence convergence;
    double maxCrackWidth = 0.0;
};

} // namespace Kavro::Data::Pellix9
