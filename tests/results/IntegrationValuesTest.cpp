#include "ResultsTestSupport.h"

#include "results/IntegrationResult.h"
#include "results/ResultCaches.h"
#include "results/StrainLimitedDeformation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using namespace Kavro::Data::Pellix9;

using Kavro::ResultsTests::kNaN;

constexpr double kInf = std::numeric_limits<double>::infinity();
/// Hand values below carry at most a few roundings of numbers near 1e-3.
constexpr double kStrainTolerance = 1e-12;
/// Loads of order 100 after a product or two.
constexpr double kLoadTolerance = 1e-9;

void ExpectDeformation(const Deformation& actual, double ex, double kyy, double kzz)
{
    EXPECT_NEAR(actual.ex, ex, kStrainTolerance);
    EXPECT_NEAR(actual.kyy, kyy, kStrainTolerance);
    EXPECT_NEAR(actual.kzz, kzz, kStrainTolerance);
}
} // namespace

TEST(IntegrationResult, DefaultsAreUnreducedAndNotComputed)
{
    const IntegrationResult result;
    EXPECT_EQ(result.deformationUtilisation, 0.0);
    EXPECT_TRUE(std::isnan(result.utilisation));
    EXPECT_EQ(result.reductionFactor, 1.0);
    EXPECT_FALSE(result.IsFail());
}

TEST(IntegrationResult, IsFailOnlyBeyondTheLimitAndIgnoresNaN)
{
    struct Case
    {
        const char* name;
        double deformationUtilisation;
        double utilisation;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"both at the limit", 1.0, 1.0, false},
        {"deformation just beyond", 1.0000001, kNaN, true},
        {"load just beyond", 0.5, 1.0000001, true},
        // Limits are found to about 1e-10: a plane or load at one, to a rounding, is not beyond.
        {"deformation at the limit to a rounding", std::nextafter(1.0, 2.0), kNaN, false},
        {"both at the limit to the search's precision", 1.0 + 1e-12, 1.0 + 5e-11, false},
        {"deformation beyond the search's precision", 1.0 + 1e-9, kNaN, true},
        {"load beyond, deformation zero", 0.0, 1.5, true},
        {"not found", kInf, kNaN, true},
        {"both NaN", kNaN, kNaN, false},
        {"both inside", 0.5, 0.99, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntegrationResult result;
        result.deformationUtilisation = c.deformationUtilisation;
        result.utilisation = c.utilisation;
        EXPECT_EQ(result.IsFail(), c.fails);
    }
}

TEST(IntegrationResult, ReductionFactorReplacesRatherThanCompounds)
{
    IntegrationResult result;
    result.deformation = Deformation(0.001, 0.002, 0.003);
    result.load.fx = 100.0;
    result.load.myy = 10.0;
    result.load.mzz = -20.0;
    const IntegrationResult& view = result;

    view.ApplyReductionFactor(0.65);
    EXPECT_NEAR(result.load.fx, 65.0, kLoadTolerance);
    EXPECT_NEAR(result.load.myy, 6.5, kLoadTolerance);
    EXPECT_NEAR(result.load.mzz, -13.0, kLoadTolerance);
    EXPECT_EQ(result.reductionFactor, 0.65);
    ExpectDeformation(result.deformation, 0.001, 0.002, 0.003);

    // 65 × 0.9 = 58.5, 6.5 × 0.9 = 5.85, −13 × 0.9 = −11.7: the factor applies to the load as it
    // stands and is recorded as 0.9, not 0.585.
    view.ApplyReductionFactor(0.9);
    EXPECT_NEAR(result.load.fx, 58.5, kLoadTolerance);
    EXPECT_NEAR(result.load.myy, 5.85, kLoadTolerance);
    EXPECT_NEAR(result.load.mzz, -11.7, kLoadTolerance);
    EXPECT_EQ(result.reductionFactor, 0.9);
}

TEST(IntegrationResult, MoveReferencePointByUsesValuesBeforeTheMove)
{
    struct Case
    {
        const char* name;
        Deformation deformation;
        double fx, myy, mzz;
        Vec2<double> offset;
        double ex, myyAfter, mzzAfter;
    };
    const std::vector<Case> cases = {
        // ex = 0.001 + 0.003·0.5 + 0.002·0.25 = 0.003; myy = 100·0.25; mzz = 100·0.5.
        {"positive offset",
         Deformation(0.001, 0.002, 0.003),
         100.0,
         0.0,
         0.0,
         {0.5, 0.25},
         0.003,
         25.0,
         50.0},
        // ex = 0.001 + 0.003·(−0.2) + 0.002·0.4 = 0.0012; myy = 5 + 100·0.4; mzz = −7 + 100·(−0.2).
        {"mixed signs on a loaded point",
         Deformation(0.001, 0.002, 0.003),
         100.0,
         5.0,
         -7.0,
         {-0.2, 0.4},
         0.0012,
         45.0,
         -27.0},
        {"zero offset",
         Deformation(0.001, 0.002, 0.003),
         100.0,
         5.0,
         -7.0,
         {0.0, 0.0},
         0.001,
         5.0,
         -7.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntegrationResult result;
        result.deformation = c.deformation;
        result.load.fx = c.fx;
        result.load.myy = c.myy;
        result.load.mzz = c.mzz;
        result.MoveReferencePointBy(c.offset);
        ExpectDeformation(result.deformation, c.ex, c.deformation.kyy, c.deformation.kzz);
        EXPECT_NEAR(result.load.fx, c.fx, kLoadTolerance);
        EXPECT_NEAR(result.load.myy, c.myyAfter, kLoadTolerance);
        EXPECT_NEAR(result.load.mzz, c.mzzAfter, kLoadTolerance);
    }
}

TEST(ResultCaches, DefaultsAndStoredValues)
{
    const SLSResultCache empty;
    for (std::size_t slot = 0; slot < 4; ++slot)
    {
        ExpectDeformation(empty.Deformation()[slot], 0.0, 0.0, 0.0);
        EXPECT_FALSE(empty.Convergence()[slot]);
    }
    EXPECT_EQ(empty.MaxCrackWidth(), 0.0);

    SlsDeformation planes;
    planes[kSlsUncracked] = Deformation(1e-4, 0.0, 0.0);
    SlsConvergence found;
    found[kSlsUncracked] = true;
    const SLSResultCache stored(planes, found, 0.3e-3);
    EXPECT_EQ(stored.Deformation()[kSlsUncracked].ex, 1e-4);
    EXPECT_TRUE(stored.Convergence()[kSlsUncracked]);
    EXPECT_FALSE(stored.Convergence()[kSlsCracked]);
    EXPECT_EQ(stored.MaxCrackWidth(), 0.3e-3);

    const ULSResultCache uls(Deformation(1e-3, 0.0, 2e-3), 0.25);
    ExpectDeformation(uls.Deformation(), 1e-3, 0.0, 2e-3);
    EXPECT_EQ(uls.MomentRatio(), 0.25);
    ExpectDeformation(ULSResultCache().Deformation(), 0.0, 0.0, 0.0);
}

TEST(StrainLimitedDeformation, EmptyListGivesUnitCurvatureAndInfiniteLimits)
{
    const StrainLimitedDeformation limits;
    for (const double angle : {0.0, 0.3, -2.0})
    {
        SCOPED_TRACE(angle);
        ExpectDeformation(limits.LimitingDeformation(angle), 0.0, 1000.0 * std::cos(angle),
                          1000.0 * std::sin(angle));
    }
    EXPECT_EQ(limits.TensionStrainLimit(), kInf);
    EXPECT_EQ(limits.CompressionStrainLimit(), -kInf);
}

TEST(StrainLimitedDeformation, LimitsAndTheirRemoval)
{
    StrainLimitedDeformation limits;
    limits.Add({0.002, -0.0035}, {0.0, 0.5});
    limits.Add({0.001, -0.002}, {0.0, -0.5});
    EXPECT_EQ(limits.TensionStrainLimit(), 0.001);
    EXPECT_EQ(limits.CompressionStrainLimit(), -0.002);

    StrainLimitedDeformation noTension = limits;
    noTension.SetNoTension();
    EXPECT_EQ(noTension.TensionStrainLimit(), 0.0);
    EXPECT_EQ(noTension.CompressionStrainLimit(), -0.002);

    StrainLimitedDeformation noCompression = limits;
    noCompression.SetNoCompression();
    EXPECT_EQ(noCompression.CompressionStrainLimit(), 0.0);
    EXPECT_EQ(noCompression.TensionStrainLimit(), 0.001);
}

TEST(StrainLimitedDeformation, LimitingDeformationPivotCases)
{
    using Point = std::pair<LimitingStrain, Vec2<double>>;
    const LimitingStrain concrete{0.002, -0.0035};
    struct Case
    {
        std::string name;
        std::vector<Point> points;
        double angle;
        double ex, kyy, kzz;
    };
    // Hand working for the first case (angle 0, coordinate l = z):
    //   top (l = 0.5): m = (−1 − 0.002)/(−0.001 − 0.5) = 2 → a = 2, tension pivot (0.002, 0.5);
    //                  r = (−0.0035 − 0.002)/(0.5 − 0.5) = −∞, ignored.
    //   bottom (l = −0.5): m < 0, ignored; r = (−0.0035 − 0.002)/(−0.5 − 0.5) = 0.0055 → a =
    //   0.0055,
    //                  compression pivot (−0.0035, −0.5).
    //   ex = −0.0035 − (−0.5)(0.0055) = −0.00075.
    // In the other order the bottom point first takes the compression pivot with
    // r = (−0.0035 − 1)/(−0.5 − 0.001) ≈ 2.003, and the top point then gives m = 0.0055.
    //
    // With a third, weaker point in tension at l = 0.4 after the two (tension limit 0.0001):
    //   m = (−0.0035 − 0.0001)/(−0.5 − 0.4) = 0.004 < 0.0055 → a = 0.004, tension pivot moves to
    //   it; ex = −0.0035 + 0.5·0.004 = −0.0015 (strain 0.0001 at z = 0.4, 0.0005 at the top).
    //
    // At angle π/2 the coordinate is l = −y, so points at y = ∓0.5 play the roles of top and
    // bottom and the curvature turns into kzz.
    const double halfPi = std::numbers::pi / 2.0;
    const std::vector<Case> cases = {
        {"top then bottom",
         {{concrete, {0.0, 0.5}}, {concrete, {0.0, -0.5}}},
         0.0,
         -0.00075,
         0.0055,
         0.0},
        {"bottom then top",
         {{concrete, {0.0, -0.5}}, {concrete, {0.0, 0.5}}},
         0.0,
         -0.00075,
         0.0055,
         0.0},
        {"later point tightens the tension pivot",
         {{concrete, {0.0, -0.5}}, {concrete, {0.0, 0.5}}, {{0.0001, -0.0035}, {0.0, 0.4}}},
         0.0,
         -0.0015,
         0.004,
         0.0},
        {"neutral axis at a right angle",
         {{concrete, {-0.5, 0.0}}, {concrete, {0.5, 0.0}}},
         halfPi,
         -0.00075,
         0.0055 * std::cos(halfPi),
         0.0055},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StrainLimitedDeformation limits;
        for (const auto& [strain, position] : c.points)
            limits.Add(strain, position);
        ExpectDeformation(limits.LimitingDeformation(c.angle), c.ex, c.kyy, c.kzz);
    }
}

// The limiting plane of generated sections: concrete corners, bars on, just inside and just
// outside them, and a tendon whose tension limit is nearly used up, each point in every one of
// a few orders. The plane reaches no point beyond its limits, and its curvature is the largest
// that allows: by hand, the plane e = e0 + a l (l across the axis) keeps every point within
// [c_i, t_i] just when, for every pair with l_j > l_i, a (l_j - l_i) <= t_j - c_i, so the largest
// a is the least of (t_j - c_i) / (l_j - l_i) over those pairs.
TEST(StrainLimitedDeformation, LimitingPlaneKeepsEveryPointWithinItsLimitsInAnyOrder)
{
    using Point = std::pair<LimitingStrain, Vec2<double>>;
    const LimitingStrain concrete{0.0001, -0.0035};
    const LimitingStrain bar{0.045, -0.0035};
    const LimitingStrain tendon{0.002, -0.0035};
    std::vector<Point> points;
    for (const Vec2<double> corner : {Vec2<double>(-0.15, -0.25), Vec2<double>(0.15, -0.25),
                                      Vec2<double>(0.15, 0.25), Vec2<double>(-0.15, 0.25)})
        points.push_back({concrete, corner});
    for (const double off : {0.0, 1e-9, -1e-9})
        for (const Vec2<double> corner : {Vec2<double>(-0.15, -0.25), Vec2<double>(0.15, 0.25)})
            points.push_back(
                {bar, Vec2<double>(corner.x + std::copysign(off, corner.x),
                                   corner.y + std::copysign(off, corner.y))});
    points.push_back({tendon, Vec2<double>(0.0, -0.18)});

    // A point near the middle whose compression limit is nearly used up (a prestressed FRP
    // strip): met first, it governs only once the pivots have moved past it.
    points.insert(points.begin(), {LimitingStrain{0.01, -0.0001}, Vec2<double>(0.01, 0.02)});

    for (int variant = 0; variant < 3; ++variant)
    for (int order = 0; order < 6; ++order)
    {
        SCOPED_TRACE("variant " + std::to_string(variant) + ", order " + std::to_string(order));
        std::vector<Point> ordered = points;
        // Rotations and reversals of the list.
        std::rotate(ordered.begin(), ordered.begin() + 3 * order % ordered.size(), ordered.end());
        if (order % 2 == 1)
            std::reverse(ordered.begin(), ordered.end());
        StrainLimitedDeformation limits;
        for (const auto& [strain, position] : ordered)
            limits.Add(strain, position);
        // As given, and as the no-tension and the no-compression surfaces take them.
        std::vector<Point> checked = points;
        if (variant == 1)
        {
            limits.SetNoTension();
            for (auto& point : checked)
                point.first.tension = 0.0;
        }
        if (variant == 2)
        {
            limits.SetNoCompression();
            for (auto& point : checked)
                point.first.compression = 0.0;
        }
        for (int step = 0; step < 72; ++step)
        {
            const double angle = 2.0 * std::numbers::pi * step / 72.0;
            SCOPED_TRACE("angle step " + std::to_string(step));
            const Deformation d = limits.LimitingDeformation(angle);
            const auto across = [&](const Vec2<double>& p)
            { return std::cos(angle) * p.y - std::sin(angle) * p.x; };
            double least = std::numeric_limits<double>::infinity();
            for (const auto& [li, pi] : checked)
                for (const auto& [lj, pj] : checked)
                    if (across(pj) > across(pi))
                        least = std::min(least, (lj.tension - li.compression) /
                                                    (across(pj) - across(pi)));
            EXPECT_NEAR(std::hypot(d.kyy, d.kzz), least, 1e-9 * least);
            for (const auto& [strain, position] : checked)
            {
                const double e = d.ex + d.kyy * position.y - d.kzz * position.x;
                EXPECT_LE(e, strain.tension + 1e-12);
                EXPECT_GE(e, strain.compression - 1e-12);
            }
        }
    }
}
