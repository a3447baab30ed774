/*
 * Shows that the two abstract interfaces can be implemented, called and destroyed through a base
 * pointer. A small elastic integrator returns loads proportional to the deformation and counts its
 * own destruction in an integer owned by the test, while a crack analyser without cracks answers
 * with an empty map. The test drives both through their interfaces only, so it also fails to
 * compile when a pure virtual method is added or its signature changes.
 */
#include "results/Integrator.h"
#include "results/CrackWidthAnalayser.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace Kavro::Data::Pellix9;
using Kavro::Tarnex::Pellix9::CrackWidthAnalayser;
using Kavro::Tarnex::Pellix9::Integrator;

/// A linear-elastic stand-in: load = stiffness × deformation, utilisation from the plane's
/// length against a limit. Enough to show that the interface can be implemented and owned through
/// its base.
class ElasticIntegrator final : public Integrator
{
public:
    // The counter is borrowed, not owned, and must outlive the integrator because the destructor
    // writes to it.
    explicit ElasticIntegrator(int* destroyed) : m_destroyed(destroyed) {}
    ~ElasticIntegrator() override { ++*m_destroyed; }

    // For ex = 0.0035 and no curvature, fx = 1e9 · 0.0035 = 3.5e6 and the utilisation is 0.0035 /
    // 0.0035 = 1. What is not set here, such as the load utilisation, keeps its default.
    DetailedIntegrationResult Integrate(const Deformation& deformation) const override
    {
        DetailedIntegrationResult result;
        result.deformation = deformation;
        result.load.fx = 1e9 * deformation.ex;
        result.load.myy = 1e8 * deformation.kyy;
        result.load.mzz = 1e8 * deformation.kzz;
        result.deformationUtilisation = deformation.Vector().norm() / 0.0035;
        return result;
    }
    StrainLimitedDeformation UltimateStrainLimits() const override { return {}; }
    StrainLimitedDeformation NoTensionLimits() const override { return {}; }
    StrainLimitedDeformation BalancedYieldStrainLimits() const override { return {}; }
    StrainLimitedDeformation UltimateCrackingLimits() const override { return {}; }
    StrainLimitedDeformation NoCompressionLimits() const override { return {}; }
    int surfaceRefinementPoints() const override { return 1; }
    bool CanCrack() const override { return false; }
    bool CanYield() const override { return false; }
    Vec3<double> GetDeformationLimits() const override { return {0.0035, 0.01, 0.01}; }
    UniaxialDeformationResults GetUniaxialDeformationResults() const override { return {}; }
    void ApplyReductionFactors(const ResultVolume&,
                               const std::map<ResultSurface::Type, ResultSurface>&) const override
    {
    }
    void ApplyReductionFactors(const ResultVolume&) const override {}
    // The result arrives as const but its load still changes, because its own reduction method is
    // callable on a const object. The volume plays no part here.
    void ApplyReductionFactor(const IntegrationResult& result, const ResultVolume&) const override
    {
        result.ApplyReductionFactor(0.9);
    }
    DetailedIntegrationResult GetBalancedYieldResponse(double) const override { return {}; }
    bool ShouldApplyReductionFactors() const override { return true; }
    std::pair<bool, double> ReduceAxialCapacity() const override { return {true, 0.8}; }

private:
    int* m_destroyed;
};

class NoCracks final : public CrackWidthAnalayser
{
public:
    const std::map<int, std::vector<Kavro::Data::Pellix::CCrack>>
    CrackResults(const SlsDeformation&) const override
    {
        return {};
    }
    bool IsDeformationValidForCrackAnalysis(const SlsDeformation& planes) const override
    {
        // Only the uncracked slot decides; the other slots are not looked at.
        return planes[kSlsUncracked].Vector().isValid();
    }
};
} // namespace

TEST(Integrator, OwnedAndReleasedThroughItsInterface)
{
    int destroyed = 0;
    {
        // The inner scope ends the owner's life before the counter is read. Deleting through the
        // base pointer reaches the derived destructor only if the base one is virtual, and a count
        // of exactly one also rules out a second deletion.
        const std::unique_ptr<Integrator> owner(new ElasticIntegrator(&destroyed));
        const DetailedIntegrationResult result = owner->Integrate(Deformation(0.0035, 0.0, 0.0));
        EXPECT_NEAR(result.load.fx, 3.5e6, 1e-6);
        EXPECT_NEAR(result.deformationUtilisation, 1.0, 1e-12);
        // A utilisation of 1 is at the limit, not beyond it, and so is no failure.
        EXPECT_FALSE(result.IsFail());
        EXPECT_EQ(owner->ReduceAxialCapacity().second, 0.8);
    }
    EXPECT_EQ(destroyed, 1);

    const std::shared_ptr<CrackWidthAnalayser> analyser = std::make_shared<NoCracks>();
    SlsDeformation planes;
    // Planes left at their defaults count as valid input.
    EXPECT_TRUE(analyser->IsDeformationValidForCrackAnalysis(planes));
    EXPECT_TRUE(analyser->CrackResults(planes).empty());
}
