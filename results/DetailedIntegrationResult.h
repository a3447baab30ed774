#pragma once

#include "PxExport.h"
#include "VmData/CMatCurveParam.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "results/IntegrationResult.h"
#include "results/SolverComponent.h"

#include <array>
#include <map>

namespace Kavro::Data::Pellix9
{

/// An integration result with the failure point of its load, whether the load search found it,
/// and the solver's per-component record of the integration. Plain value, no locks.
struct PXDATA_API DetailedIntegrationResult : IntegrationResult
{
    /// The solver's record of one component's integration. This library only copies, moves and
    /// destroys it; the meaning of the values is the solver's.
    struct ComponentDetails
    {
        /// Neutral-axis depth over the depth of the centroid of the tensile bar forces.
        double ku = 0.0;
        /// Neutral-axis depth over the depth of the most tensile bar.
        double kuo = 0.0;
        /// Capacity reduction factors of the component, keyed by material type.
        std::map<int, double> reductionFactors;
        /// The stress-strain curve that was integrated.
        Design::CMatCurveParam materialCurve;
        /// The component that was integrated, shared with the integrator and every other record
        /// of it.
        Pellix::SharedSolverComponent component;
        /// Further values of the solver's own.
        std::array<double, 4> solverValues{};
        /// The component's own strain plane, added to the case's plane for this component.
        Deformation prestrain;
    };

    /// Where the ray from the origin through `load` leaves the reduced interaction volume.
    PellixLoad loadAtFailure;
    /// The strain plane at that boundary point.
    Deformation deformationAtFailure;
    /// Whether the load search found the strain plane of this response.
    bool converged = false;
    /// Per-component details, keyed by component index.
    std::map<int, ComponentDetails> componentDetails;

    DetailedIntegrationResult() = default;
    /// Copies the five members of `result`; the rest as the default constructor sets them.
    DetailedIntegrationResult(const IntegrationResult& result); // NOLINT: implicit by design
};

/// The six uniaxial failure results, one pair per deformation component in the order ex, kyy,
/// kzz, each pair negative unit direction first: element 0 is the pure axial compression failure
/// point, element 1 the pure axial tension failure point.
struct PXDATA_API UniaxialDeformationResults
{
    std::array<DetailedIntegrationResult, 6> results;

    DetailedIntegrationResult& operator[](std::size_t index) { return results[index]; }
    const DetailedIntegrationResult& operator[](std::size_t index) const { return results[index]; }
};

} // namespace Kavro::Data::Pellix9
