/*
 * Builds a serviceability result on a copied detailed result and searches its crack lists, which
 * start empty and have to be filled before the search can return anything but a default crack.
 */
#include "results/ServiceabilityIntegrationResult.h"

namespace Kavro::Data::Pellix9
{

ServiceabilityIntegrationResult::ServiceabilityIntegrationResult(
    const DetailedIntegrationResult& result)
    : DetailedIntegrationResult(result), stiffness(0.0, 0.0, 0.0)
{
}

Pellix::CCrack ServiceabilityIntegrationResult::GetMaximumWidthCrack()
{
    Pellix::CCrack widest;
    for (const auto& [component, cracks] : crackResults)
    {
        for (const auto& crack : cracks)
        {
            if (crack.Width(false) > widest.Width(false))
                widest = crack;
        }
    }
    return widest;
}

} // namespace Kavro::Data::Pellix9
