#pragma once

#include "PxExport.h"
#include "model/Stiffness.h"
#include "results/CCrack.h"
#include "results/DetailedIntegrationResult.h"

#include <map>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// The solver's serviceability check of a case: a detailed result with its crack results, the
/// cracking utilisation of the uncracked response and the stiffness (load / deformation).
struct PXDATA_API ServiceabilityIntegrationResult : DetailedIntegrationResult
{
    /// Crack results by component index.
    std::map<int, std::vector<Pellix::CCrack>> crackResults;
    /// Cracking utilisation of the uncracked response.
    double crackingUtilisation = 0.0;
    /// Load divided by deformation, component-wise.
    Stiffness stiffness;

    /// Copies `result`; no cracks, zero cracking utilisation and zero stiffness.
    explicit ServiceabilityIntegrationResult(const DetailedIntegrationResult& result);
    ServiceabilityIntegrationResult(const ServiceabilityIntegrationResult&) = default;
    ServiceabilityIntegrationResult(ServiceabilityIntegrationResult&&) = default;
    ServiceabilityIntegrationResult& operator=(const ServiceabilityIntegrationResult&) = default;
    ServiceabilityIntegrationResult& operator=(ServiceabilityIntegrationResult&&) = default;
    ~ServiceabilityIntegrationResult() = default;

    /// The widest crack over all components in ascending order, each list in order; the first of
    /// equally wide cracks wins. A default crack when none is wider than it.
    Pellix::CCrack GetMaximumWidthCrack();
};

} // namespace Kavro::Data::Pellix9
