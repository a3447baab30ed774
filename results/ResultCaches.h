#pragma once

#include "PxExport.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "results/SlsDeformation.h"

#include <limits>
#include <optional>

namespace Kavro::Data::Pellix9
{

/// One cached strength result of a case: the strain plane found and its moment ratio, and, where
/// given, the failure point and utilisation of the load they were worked out for.
class PXDATA_API ULSResultCache
{
public:
    /// The failure point on the ray through `load` and the utilisation of `load`.
    struct Failure
    {
        PellixLoad load;
        PellixLoad loadAtFailure;
        Pellix9::Deformation deformationAtFailure;
        double utilisation = 0.0;
        /// The factor that reduced the capacity at the failure point: the load's own.
        double reductionFactor = std::numeric_limits<double>::quiet_NaN();
    };

    /// Zero deformation; the moment ratio is NaN (not computed).
    ULSResultCache() = default;
    ULSResultCache(const Pellix9::Deformation& deformationValue, const double& momentRatioValue)
        : deformation(deformationValue), momentRatio(momentRatioValue)
    {
    }
    ULSResultCache(const Pellix9::Deformation& deformationValue, const double& momentRatioValue,
                   const Failure& failureValue)
        : deformation(deformationValue), momentRatio(momentRatioValue), failure(failureValue)
    {
    }

    const Pellix9::Deformation& Deformation() const { return deformation; }
    const double& MomentRatio() const { return momentRatio; }
    /// The failure details kept for `load`, when they were kept for exactly that load.
    const Failure* FailureOf(const PellixLoad& load) const
    {
        if (!failure || failure->load.fx != load.fx || failure->load.myy != load.myy ||
            failure->load.mzz != load.mzz)
            return nullptr;
        return &*failure;
    }

private:
    Pellix9::Deformation deformation;
    double momentRatio = std::numeric_limits<double>::quiet_NaN();
    std::optional<Failure> failure;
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
