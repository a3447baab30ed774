#pragma once

// An exactly integrable section for the tests of the interaction geometry: a union of
// axis-parallel rectangles of one elastic-perfectly-plastic material with strain limits.
// Every load it gives is exact (closed-form polygon moments), so a strain plane reported by a
// search can be checked by integrating it again.

#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "results/Integrator.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kavro::Tests
{

using Data::Pellix9::Deformation;
using Data::Pellix9::PellixLoad;

/// One rectangle of the section, in metres (y across, z up).
struct RectanglePart
{
    double yMin = 0.0;
    double yMax = 0.0;
    double zMin = 0.0;
    double zMax = 0.0;
};

/// Elastic-perfectly-plastic law, tension-positive strain: sigma = E eps between -fc/E and ft/E,
/// -fc below, ft above (Pa). Ultimate strains: -ultimateCompression and +ultimateTension.
struct PlasticMaterial
{
    double modulus = 20e9;
    double compressionStrength = 20e6;
    double tensionStrength = 10e6;
    double ultimateCompression = 0.0035;
    double ultimateTension = 0.01;
};

/// What a test may want to watch from outside while a mesh owns the integrator.
struct IntegratorProbe
{
    /// Calls of Integrate so far.
    std::atomic<std::uint64_t> integrations{0};
    /// Set when the integrator is destroyed.
    std::atomic<int> destructions{0};
    /// When positive, the call of Integrate with this number (1-based) throws
    /// std::runtime_error "test integrator failure".
    std::atomic<std::uint64_t> throwAtCall{0};
};

/// Options of the integrator beyond its section.
struct IntegratorOptions
{
    /// Directions wanted on the unit sphere.
    int refinementPoints = 150;
    /// Capacity reduction factor applied to every load; 1 means no reduction is asked for.
    double reductionFactor = 1.0;
    /// The axial compression cap (flag, fraction of the pure compression force).
    std::pair<bool, double> axialCap{false, 1.0};
    bool canCrack = true;
    bool canYield = true;
};

class TestIntegrator final : public Tarnex::Pellix9::Integrator
{
public:
    TestIntegrator(std::vector<RectanglePart> parts, PlasticMaterial material,
                   IntegratorOptions options, std::shared_ptr<IntegratorProbe> probe);
    ~TestIntegrator() override;

    /// A width (y) by depth (z) rectangle centred on the origin.
    static std::unique_ptr<TestIntegrator>
    Rectangle(double width, double depth, const PlasticMaterial& material,
              const IntegratorOptions& options, std::shared_ptr<IntegratorProbe> probe = nullptr);

    /// An L: a flange width x flangeDepth on top of a web webWidth x depth at its left edge
    /// (origin at the bottom left corner of the web). Unsymmetric about both axes.
    static std::unique_ptr<TestIntegrator> LShape(double width, double depth, double webWidth,
                                                  double flangeDepth,
                                                  const PlasticMaterial& material,
                                                  const IntegratorOptions& options,
                                                  std::shared_ptr<IntegratorProbe> probe = nullptr);

    /// A T: a flange width x flangeDepth centred on top of a web webWidth x depth (origin at the
    /// bottom centre of the web). Symmetric about the z axis only, so bending about a skew axis
    /// couples both moments with the axial force.
    static std::unique_ptr<TestIntegrator> TShape(double width, double depth, double webWidth,
                                                  double flangeDepth,
                                                  const PlasticMaterial& material,
                                                  const IntegratorOptions& options,
                                                  std::shared_ptr<IntegratorProbe> probe = nullptr);

    /// Exact stress resultant of the plane (unreduced): fx = integral sigma, myy = integral
    /// sigma z, mzz = -integral sigma y.
    PellixLoad LoadOf(const Deformation& deformation) const;
    /// The largest ratio of a corner strain to its ultimate limit.
    double UtilisationOf(const Deformation& deformation) const;
    /// The reduced load of the plane, as the mesh sees a fresh integration.
    PellixLoad ReducedLoadOf(const Deformation& deformation) const
    {
        return LoadOf(deformation) * m_options.reductionFactor;
    }
    const IntegratorOptions& Options() const { return m_options; }

    Data::Pellix9::DetailedIntegrationResult
    Integrate(const Data::Pellix9::Deformation& deformation) const override;
    Data::Pellix9::StrainLimitedDeformation UltimateStrainLimits() const override;
    Data::Pellix9::StrainLimitedDeformation NoTensionLimits() const override;
    Data::Pellix9::StrainLimitedDeformation BalancedYieldStrainLimits() const override;
    Data::Pellix9::StrainLimitedDeformation UltimateCrackingLimits() const override;
    Data::Pellix9::StrainLimitedDeformation NoCompressionLimits() const override;
    int surfaceRefinementPoints() const override { return m_options.refinementPoints; }
    bool CanCrack() const override { return m_options.canCrack; }
    bool CanYield() const override { return m_options.canYield; }
    Vec3<double> GetDeformationLimits() const override;
    Data::Pellix9::UniaxialDeformationResults GetUniaxialDeformationResults() const override;
    void ApplyReductionFactors(
        const Data::Pellix9::ResultVolume& volume,
        const std::map<Data::Pellix9::ResultSurface::Type, Data::Pellix9::ResultSurface>& surfaces)
        const override;
    void ApplyReductionFactors(const Data::Pellix9::ResultVolume& volume) const override;
    void ApplyReductionFactor(const Data::Pellix9::IntegrationResult& result,
                              const Data::Pellix9::ResultVolume& volume) const override;
    Data::Pellix9::DetailedIntegrationResult GetBalancedYieldResponse(double angle) const override;
    bool ShouldApplyReductionFactors() const override { return m_options.reductionFactor != 1.0; }
    std::pair<bool, double> ReduceAxialCapacity() const override { return m_options.axialCap; }

private:
    Data::Pellix9::StrainLimitedDeformation CornerLimits(double tension, double compression) const;

    std::vector<RectanglePart> m_parts;
    PlasticMaterial m_material;
    IntegratorOptions m_options;
    std::shared_ptr<IntegratorProbe> m_probe;
};

} // namespace Kavro::Tests
