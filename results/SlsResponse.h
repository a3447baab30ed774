#pragma once

#include "PxExport.h"
#include "results/DetailedIntegrationResult.h"
#include "results/SlsDeformation.h"

#include <array>

namespace Kavro::Data::Pellix9
{

/// The four serviceability responses of a case, by slot (kSlsCracked ... kSlsShortTermUncracked).
struct PXDATA_API SlsResponse
{
    std::array<DetailedIntegrationResult, 4> responses;

    SlsResponse() = default;
    SlsResponse(const SlsResponse&) = default;
    SlsResponse(SlsResponse&&) = default;
    SlsResponse& operator=(const SlsResponse&) = default;
    SlsResponse& operator=(SlsResponse&&) = default;
    /// Destroys the slots from 3 down to 0 (the order std::array gives).
    ~SlsResponse() = default;

    DetailedIntegrationResult& operator[](std::size_t slot) { return responses[slot]; }
    const DetailedIntegrationResult& operator[](std::size_t slot) const { return responses[slot]; }
};

} // namespace Kavro::Data::Pellix9
