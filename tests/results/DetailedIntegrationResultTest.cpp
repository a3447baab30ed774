/*
 * Checks how result objects start out and carry values over: a detailed result built from a plain
 * one takes its values and leaves the rest at their defaults, and the serviceability response
 * keeps its slots apart, also when copied.
 */
#include "results/DetailedIntegrationResult.h"
#include "results/SlsResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace Kavro::Data::Pellix9;

// Compares exactly, since an untouched deformation is expected to hold plain zeros rather than
// computed values.
void ExpectZero(const Deformation& deformation)
{
    EXPECT_EQ(deformation.ex, 0.0);
    EXPECT_EQ(deformation.kyy, 0.0);
    EXPECT_EQ(deformation.kzz, 0.0);
}
} // namespace

TEST(DetailedIntegrationResult, BuiltFromAResultKeepsItsFiveMembers)
{
    // Each member gets a different value, so a mix-up between two of them would show.
    IntegrationResult base;
    base.deformation = Deformation(1e-3, 2e-3, 3e-3);
    base.load.fx = 7.0;
    base.deformationUtilisation = 0.8;
    base.utilisation = 0.4;
    base.reductionFactor = 0.7;

    const DetailedIntegrationResult detailed(base);
    EXPECT_EQ(detailed.deformation.Vector(), Vec3<double>(1e-3, 2e-3, 3e-3));
    EXPECT_EQ(detailed.load.fx, 7.0);
    EXPECT_EQ(detailed.deformationUtilisation, 0.8);
    EXPECT_EQ(detailed.utilisation, 0.4);
    EXPECT_EQ(detailed.reductionFactor, 0.7);
    EXPECT_FALSE(detailed.converged);
    EXPECT_TRUE(detailed.componentDetails.empty());
    ExpectZero(detailed.deformationAtFailure);

    const DetailedIntegrationResult fresh;
    // NaN marks a utilisation not yet computed. It compares unequal even to itself, so an equality
    // check could not be used.
    EXPECT_TRUE(std::isnan(fresh.utilisation));
    EXPECT_EQ(fresh.reductionFactor, 1.0);
}

TEST(SlsResponse, HoldsFourIndependentSlots)
{
    SlsResponse response;
    response[kSlsShortTermUncracked].converged = true;
    response[kSlsCracked].load.fx = 3.0;
    const SlsResponse copy = response;
    EXPECT_TRUE(copy[kSlsShortTermUncracked].converged);
    EXPECT_FALSE(copy[kSlsUncracked].converged);
    EXPECT_EQ(copy[kSlsCracked].load.fx, 3.0);
}
