/*
 * Checks that a serviceability result built from a detailed one carries over its load and
 * convergence flag and starts with no cracks and zero stiffness, and that its widest-crack query
 * goes through the components in ascending order and keeps the first of equal widths.
 */
#include "results/ServiceabilityIntegrationResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace Kavro::Data::Pellix9;
using Kavro::Data::Pellix::CCrack;

CCrack Crack(int component, int bar, double width)
{
    CCrack crack;
    crack.SetBarRef(component, bar);
    crack.SetCrackWidth(width);
    return crack;
}
} // namespace

TEST(ServiceabilityIntegrationResult, StartsFromTheDetailedResultOnly)
{
    DetailedIntegrationResult detailed;
    detailed.load.fx = 12.0;
    detailed.converged = true;
    const ServiceabilityIntegrationResult result(detailed);
    EXPECT_EQ(result.load.fx, 12.0);
    EXPECT_TRUE(result.converged);
    EXPECT_TRUE(result.crackResults.empty());
    EXPECT_EQ(result.crackingUtilisation, 0.0);
    EXPECT_EQ(result.stiffness.EA, 0.0);
    EXPECT_EQ(result.stiffness.EIzz, 0.0);
}

TEST(ServiceabilityIntegrationResult, WidestCrackFirstOfEqualsWins)
{
    struct Case
    {
        std::string name;
        std::map<int, std::vector<CCrack>> cracks;
        int component;
        int bar;
        double width;
    };
    // A default crack supplies the expected references for the cases in which nothing beats the
    // default, so the table does not depend on which numbers a fresh crack holds.
    const CCrack none;
    // std::map sorts by component, so the 0.2 of component 0 is met before the 0.2 of component 1
    // although it is listed second. In the last case 0.0 and -0.1 are not wider than the starting
    // 0.0.
    const std::vector<Case> cases = {
        {"no cracks", {}, none.Comp(), none.Bar(), 0.0},
        {"equal widths: lower component first",
         {{1, {Crack(1, 0, 0.2)}}, {0, {Crack(0, 3, 0.2)}}},
         0,
         3,
         0.2},
        {"wider later in a list",
         {{0, {Crack(0, 0, 0.1), Crack(0, 1, 0.3), Crack(0, 2, 0.3)}}},
         0,
         1,
         0.3},
        {"wider in a later component",
         {{0, {Crack(0, 0, 0.1)}}, {4, {Crack(4, 2, 0.25)}}},
         4,
         2,
         0.25},
        {"none wider than the default",
         {{2, {Crack(2, 0, 0.0), Crack(2, 1, -0.1)}}},
         none.Comp(),
         none.Bar(),
         0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ServiceabilityIntegrationResult result{DetailedIntegrationResult()};
        result.crackResults = c.cracks;
        const CCrack widest = result.GetMaximumWidthCrack();
        EXPECT_EQ(widest.Comp(), c.component);
        EXPECT_EQ(widest.Bar(), c.bar);
        EXPECT_EQ(widest.Width(false), c.width);
    }
}
