/*
 * Builds a detailed result from a plain one by copying its base part.
 */
#include "results/DetailedIntegrationResult.h"

namespace Kavro::Data::Pellix9
{

DetailedIntegrationResult::DetailedIntegrationResult(const IntegrationResult& result)
    : IntegrationResult(result)
{
}

} // namespace Kavro::Data::Pellix9
