/*
 * Counts the integrations a result mesh asks for while the solver's integrator still gives the
 * answers. Integrate adds one to a counter and forwards the call; the other overrides forward
 * without counting. The counter belongs to the caller, so several wrappers can add to one total,
 * and a benchmark takes the difference of two readings around the work it measures. The struct at
 * the end makes Solver's settings function callable from outside, which a benchmark needs to build
 * the integrator it wraps.
 */
#pragma once
// The solver's integrator behind a counter of its integrations, for the benchmarks that report how
// many integrations a mesh or a case costs.

#include "results/ResultMesh.h"
#include "solver/CIntegration9.h"
#include "solver/Solver.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace Kavro::Data::Counting
{

using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::IntegrationResult;
using Kavro::Data::Pellix9::ResultSurface;
using Kavro::Data::Pellix9::ResultVolume;
using Kavro::Data::Pellix9::StrainLimitedDeformation;
using Kavro::Data::Pellix9::UniaxialDeformationResults;
using Kavro::Tarnex::Pellix9::CIntegration9;
using Kavro::Tarnex::Pellix9::Solver;

/// The solver's integrator with every call passed through and the integrations counted.
class CountingIntegrator : public Tarnex::Pellix9::Integrator
{
public:
    // Takes ownership of the integrator but only refers to the counter, so `count` must outlive
    // every later call of Integrate. `inner` must not be null, as the calls forward to it without
    // a check.
    CountingIntegrator(std::unique_ptr<CIntegration9> inner, std::atomic<std::uint64_t>& count)
        : m_inner(std::move(inner)), m_count(count)
    {
    }
    DetailedIntegrationResult Integrate(const Deformation& deformation) const override
    {
        // Atomic because meshes may integrate on several threads at once; relaxed order is enough
        // since no other data is published through the count. Adding before the call means that an
        // integration that throws is counted too.
        m_count.fetch_add(1, std::memory_order_relaxed);
        return m_inner->Integrate(deformation);
    }
    StrainLimitedDeformation UltimateStrainLimits() const override
    {
        return m_inner->UltimateStrainLimits();
    }
    StrainLimitedDeformation NoTensionLimits() const override { return m_inner->NoTensionLimits(); }
    StrainLimitedDeformation BalancedYieldStrainLimits() const override
    {
        return m_inner->BalancedYieldStrainLimits();
    }
    StrainLimitedDeformation UltimateCrackingLimits() const override
    {
        return m_inner->UltimateCrackingLimits();
    }
    StrainLimitedDeformation NoCompressionLimits() const override
    {
        return m_inner->NoCompressionLimits();
    }
    int surfaceRefinementPoints() const override { return m_inner->surfaceRefinementPoints(); }
    bool CanCrack() const override { return m_inner->CanCrack(); }
    bool CanYield() const override { return m_inner->CanYield(); }
    Vec3<double> GetDeformationLimits() const override { return m_inner->GetDeformationLimits(); }
    UniaxialDeformationResults GetUniaxialDeformationResults() const override
    {
        return m_inner->GetUniaxialDeformationResults();
    }
    void ApplyReductionFactors(
        const ResultVolume& volume,
        const std::map<ResultSurface::Type, ResultSurface>& surfaces) const override
    {
        m_inner->ApplyReductionFactors(volume, surfaces);
    }
    void ApplyReductionFactors(const ResultVolume& volume) const override
    {
        m_inner->ApplyReductionFactors(volume);
    }
    void ApplyReductionFactor(const IntegrationResult& result,
                              const ResultVolume& volume) const override
    {
        m_inner->ApplyReductionFactor(result, volume);
    }
    // Not counted, although it returns an integration result: whatever the inner object integrates
    // for itself here calls its own Integrate, not the one above.
    DetailedIntegrationResult GetBalancedYieldResponse(double angle) const override
    {
        return m_inner->GetBalancedYieldResponse(angle);
    }
    bool ShouldApplyReductionFactors() const override
    {
        return m_inner->ShouldApplyReductionFactors();
    }
    std::pair<bool, double> ReduceAxialCapacity() const override
    {
        return m_inner->ReduceAxialCapacity();
    }

private:
    std::unique_ptr<CIntegration9> m_inner;
    // Being a reference, it can be increased from the const Integrate.
    std::atomic<std::uint64_t>& m_count;
};

/// Opens the settings of the analysis parts to the benchmark.
struct SettingsProbe : Solver
{
    using Solver::GetSolverSettings;
};

} // namespace Kavro::Data::Counting
