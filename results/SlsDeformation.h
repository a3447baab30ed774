#pragma once

#include "model/Deformation.h"

#include <array>

namespace Kavro::Data::Pellix9
{

// The four serviceability answers of a task always come in these slots. A task without the
// short-term meshes repeats the cracked and uncracked answers in slots 2 and 3.
inline constexpr int kSlsCracked = 0;            ///< the cracked response
inline constexpr int kSlsUncracked = 1;          ///< the uncracked response
inline constexpr int kSlsShortTermCracked = 2;   ///< short-term cracked (else the cracked one)
inline constexpr int kSlsShortTermUncracked = 3; ///< short-term uncracked (else the uncracked one)

/// The strain planes of the four serviceability answers, by slot.
struct SlsDeformation
{
    std::array<Deformation, 4> deformations{};

    Deformation& operator[](std::size_t slot) { return deformations[slot]; }
    const Deformation& operator[](std::size_t slot) const { return deformations[slot]; }
};

/// Whether each of the four serviceability answers was found, by slot.
struct SlsConvergence
{
    std::array<bool, 4> converged{};

    bool& operator[](std::size_t slot) { return converged[slot]; }
    bool operator[](std::size_t slot) const { return converged[slot]; }
};

} // namespace Kavro::Data::Pellix9
