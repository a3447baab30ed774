#pragma once

// Whether a capacity along a sweep of one input (a prestrain, as a share of its law's end) moves
// as its neighbours show. A capacity lost where the search misses the failure surface's outermost
// crossing drops by a step that neither neighbouring step shows, or goes back and forth between
// two answers from one step to the next; a capacity that bends, however steeply, moves step by
// step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace Kavro::Tests::CapacitySweep
{

/// The search's precision, as a share of the capacity: it takes a crossing whose load lies within
/// 1e-5 of its length from the ray, and where the surface meets the ray at a slant the point lies
/// off along the ray by a few times that.
inline constexpr double kStill = 3e-5;
/// A step beyond this share of the capacity counts in a flicker.
inline constexpr double kFlicker = 3e-5;

/// Where the capacities `capacity` at the increasing inputs `at` (one capacity each) are not
/// continuous, each fault as a sentence naming its inputs and capacities:
/// - a step beyond twice what the larger rate of its neighbouring steps (a step over its input's
///   step) gives over its own input's step, by more than `kStill` of the capacity;
/// - two steps in a row the opposite way, both beyond `kFlicker` of the capacity (a capacity that
///   falls and then stays within the search's precision is no flicker).
/// `of` names what the inputs are ("of the law's end").
inline std::vector<std::string> Faults(const std::vector<double>& at,
                                       const std::vector<double>& capacity,
                                       const std::string& of = "of the law's end")
{
    std::vector<std::string> faults;
    if (at.size() != capacity.size())
    {
        faults.push_back("the sweep has " + std::to_string(at.size()) + " inputs but " +
                         std::to_string(capacity.size()) + " capacities");
        return faults;
    }
    const auto rate = [&](std::size_t k)
    { return std::abs(capacity[k + 1] - capacity[k]) / (at[k + 1] - at[k]); };
    for (std::size_t k = 0; k + 1 < capacity.size(); ++k)
    {
        double neighbours = 0.0;
        if (k > 0)
            neighbours = std::max(neighbours, rate(k - 1));
        if (k + 2 < capacity.size())
            neighbours = std::max(neighbours, rate(k + 1));
        const double step = std::abs(capacity[k + 1] - capacity[k]);
        if (!(step <= 2.0 * neighbours * (at[k + 1] - at[k]) + kStill * capacity[k]))
        {
            std::ostringstream text;
            text.precision(10);
            text << "from " << at[k] << " to " << at[k + 1] << " " << of
                 << " the capacity goes from " << capacity[k] << " to " << capacity[k + 1]
                 << ", a step of its own";
            faults.push_back(text.str());
        }
        if (k > 0)
        {
            const double before = capacity[k] - capacity[k - 1];
            const double after = capacity[k + 1] - capacity[k];
            if (before * after < 0.0 &&
                std::min(std::abs(before), std::abs(after)) > kFlicker * capacity[k])
            {
                std::ostringstream text;
                text.precision(10);
                text << "the capacity goes " << capacity[k - 1] << ", " << capacity[k] << ", "
                     << capacity[k + 1] << " at " << at[k - 1] << ", " << at[k] << ", " << at[k + 1]
                     << " " << of << ", back and forth";
                faults.push_back(text.str());
            }
        }
    }
    return faults;
}

/// A failure for each fault `Faults` finds.
inline void ExpectContinuous(const std::vector<double>& at, const std::vector<double>& capacity,
                             const std::string& of = "of the law's end")
{
    for (const std::string& fault : Faults(at, capacity, of))
        ADD_FAILURE() << fault;
}

} // namespace Kavro::Tests::CapacitySweep
