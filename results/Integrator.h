#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"
#include "model/Deformation.h"
#include "results/DetailedIntegrationResult.h"
#include "results/IntegrationResult.h"
#include "results/ResultSurface.h"
#include "results/StrainLimitedDeformation.h"

#include <map>
#include <utility>

namespace Kavro::Data::Pellix9
{
class ResultVolume;
}

namespace Kavro::Tarnex::Pellix9
{

/// Integrates a section for a strain plane and answers what the interaction geometry needs. The
/// section solver implements it, one per analysis part of a task; a result mesh owns each one and
/// deletes it through the virtual destructor. Every const operation is called from several
/// threads at once: implementations keep them free of unsynchronised shared writes.
/// Loads are tension-positive in N and N·m, deformations strain and 1/m.
class PXDATA_API Integrator
{
public:
    Integrator(const Integrator&) = default;
    Integrator& operator=(const Integrator&) = default;

    /// The section's stress resultant under `deformation`, with the deformation utilisation (1 at
    /// the most critical strain limit, growing about proportionally with the plane); utilisation
    /// NaN, reduction factor 1, failure members zero, `converged` false, one component record per
    /// integrated component.
    virtual Data::Pellix9::DetailedIntegrationResult
    Integrate(const Data::Pellix9::Deformation& deformation) const = 0;
    /// The ultimate strain limits of the section's points.
    virtual Data::Pellix9::StrainLimitedDeformation UltimateStrainLimits() const = 0;
    /// The limits that bound the no-tension surface.
    virtual Data::Pellix9::StrainLimitedDeformation NoTensionLimits() const = 0;
    /// The limits that bound the balanced-yield surface (asked only when CanYield()).
    virtual Data::Pellix9::StrainLimitedDeformation BalancedYieldStrainLimits() const = 0;
    /// The limits that bound the cracking surface (asked only when CanCrack()); their smallest
    /// tension limit is the axial strain at which the section first cracks.
    virtual Data::Pellix9::StrainLimitedDeformation UltimateCrackingLimits() const = 0;
    /// The limits that bound the no-compression surface.
    virtual Data::Pellix9::StrainLimitedDeformation NoCompressionLimits() const = 0;
    /// Number of directions (at least 1) wanted on the unit sphere of deformation directions.
    virtual int surfaceRefinementPoints() const = 0;
    /// Whether the section has a cracking limit.
    virtual bool CanCrack() const = 0;
    /// Whether the section has a yield limit.
    virtual bool CanYield() const = 0;
    /// Positive magnitudes (ex, kyy, kzz) that scale unit directions into trial planes.
    virtual Vec3<double> GetDeformationLimits() const = 0;
    /// The six uniaxial failure results, each at deformation utilisation close to 1.
    virtual Data::Pellix9::UniaxialDeformationResults GetUniaxialDeformationResults() const = 0;
    /// Applies the capacity reduction in place to the points of every surface; `volume` is still
    /// unreduced and given for reference.
    virtual void ApplyReductionFactors(
        const Data::Pellix9::ResultVolume& volume,
        const std::map<Data::Pellix9::ResultSurface::Type, Data::Pellix9::ResultSurface>& surfaces)
        const = 0;
    /// Applies the capacity reduction in place to the points of `volume`.
    virtual void ApplyReductionFactors(const Data::Pellix9::ResultVolume& volume) const = 0;
    /// Applies the reduction factor to one fresh result in place; `volume` is the mesh's
    /// unreduced volume.
    virtual void ApplyReductionFactor(const Data::Pellix9::IntegrationResult& result,
                                      const Data::Pellix9::ResultVolume& volume) const = 0;
    /// Whether `ApplyQuickReductionFactor` differs from `ApplyReductionFactor`: a factor worked
    /// out from the section's own limit planes, which a quicker rule only comes near.
    virtual bool HasQuickReductionFactor() const { return false; }
    /// The factor of the quicker rule, where there is one (`HasQuickReductionFactor`): near the
    /// exact one, for the tries of a search whose answer is then closed with the exact factor.
    virtual void ApplyQuickReductionFactor(const Data::Pellix9::IntegrationResult& result,
                                           const Data::Pellix9::ResultVolume& volume) const
    {
        ApplyReductionFactor(result, volume);
    }
    /// Whether the reduction factor is read from the plane's own strains (the net tensile strain
    /// of its bars) rather than from its load alone: then planes that carry one load may take
    /// different factors.
    virtual bool FactorFollowsStrains() const { return false; }
    /// The integration of the balanced-yield limiting plane for the neutral-axis angle (radians).
    virtual Data::Pellix9::DetailedIntegrationResult
    GetBalancedYieldResponse(double angle) const = 0;
    /// Whether the capacity reduction applies to this integrator's volume.
    virtual bool ShouldApplyReductionFactors() const = 0;
    /// (whether the axial compression capacity is capped, the cap as a fraction in [-1, 1] of the
    /// pure-compression failure force).
    virtual std::pair<bool, double> ReduceAxialCapacity() const = 0;

    /// Called exactly once, by the result mesh that owns the integrator.
    virtual ~Integrator() = default;

protected:
    Integrator() = default;
};

} // namespace Kavro::Tarnex::Pellix9
