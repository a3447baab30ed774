#include "results/ResultCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{

using namespace Kavro::Data::Pellix9;

constexpr double kPi = std::numbers::pi;
// Sums of a handful of unit lengths.
constexpr double kCurveTolerance = 1e-12;

IntegrationResult At(double fx, double myy, double mzz)
{
    IntegrationResult r;
    r.load = PellixLoad(Vec3<double>(fx, myy, mzz));
    return r;
}

TEST(ResultCurve, SquareLoopIsRefinedAtEveryMidpointInFaceOrder)
{
    ResultCurve curve;
    const double keys[] = {0, kPi / 2, kPi, 3 * kPi / 2, 2 * kPi};
    const IntegrationResult loads[] = {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0),
                                       At(0, 0, 0)};
    for (int i = 0; i < 5; ++i)
        curve.AddPoint(keys[i], loads[i]);
    // Four segments of length 1: each scores total / length = 4, below the threshold 20.
    const auto refinement = curve.RefinementKeys();
    ASSERT_EQ(refinement.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(refinement[i], (2 * i + 1) * kPi / 4, kCurveTolerance);
    ASSERT_EQ(curve.FaceCount(), 4u);
    for (const auto& face : curve.Faces())
        EXPECT_NEAR(face.value, 4.0, kCurveTolerance);

    curve.AddPoint(kPi / 4, At(0.5, 0, 0));
    EXPECT_EQ(curve.FaceCount(), 0u); // stale until asked again
    EXPECT_EQ(curve.Faces().size(), 5u);
}

TEST(ResultCurve, RepeatedKeyStaysOutOfTheFaces)
{
    ResultCurve curve;
    curve.AddPoint(1.0, At(1, 0, 0));
    curve.AddPoint(0.0, At(0, 0, 0));
    curve.AddPoint(1.0, At(5, 5, 5));
    const auto& faces = curve.Faces();
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].vertices[0], 1u);
    EXPECT_EQ(faces[0].vertices[1], 0u);

    ResultCurve single;
    single.AddPoint(0.3, At(1, 2, 3));
    EXPECT_TRUE(single.Faces().empty());
    EXPECT_TRUE(single.RefinementKeys().empty());
}

TEST(ResultCurve, PointBudgetCapsTheKeys)
{
    struct Case
    {
        const char* name;
        int points;
        size_t keys;
    };
    // Eleven points on a line make ten equal segments, each scoring 10 (below 20); repeats of
    // key 0 fill the point count without joining a face.
    const std::vector<Case> cases{{"room for two", 998, 2}, {"full", 1000, 0}, {"over", 1005, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResultCurve curve;
        for (int i = 0; i <= 10; ++i)
            curve.AddPoint(i, At(i, 0, 0));
        for (int i = 11; i < c.points; ++i)
            curve.AddPoint(0.0, At(0, 0, 0));
        EXPECT_EQ(curve.RefinementKeys().size(), c.keys);
    }
}

TEST(ResultCurve, CopyKeepsAndMoveTakesThePoints)
{
    ResultCurve curve;
    curve.AddPoint(0.0, At(2, 3, 4));
    curve.AddPoint(1.0, At(5, 1, 6));
    ResultCurve copy = curve;
    EXPECT_EQ(copy.PointCount(), 2u);
    EXPECT_EQ(copy.PointLoad(1).mzz, 6.0);
    ResultCurve moved = std::move(copy);
    EXPECT_EQ(moved.PointCount(), 2u);
    EXPECT_EQ(copy.PointCount(), 0u); // NOLINT: a moved-from curve is left empty
}

TEST(ResultCurve, SegmentWithoutLengthIsNeverRefined)
{
    // All points at one load: every segment has length 0, total 0. Without care 1/0 * 0 would
    // be NaN; the segments score +infinity instead.
    ResultCurve curve;
    curve.AddPoint(0.0, At(1, 1, 1));
    curve.AddPoint(1.0, At(1, 1, 1));
    curve.AddPoint(2.0, At(2, 1, 1));
    const auto& faces = curve.Faces();
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].value, std::numeric_limits<double>::infinity());
    EXPECT_NEAR(faces[1].value, 1.0, kCurveTolerance);
    EXPECT_EQ(curve.RefinementKeys().size(), 1u);
}

} // namespace
