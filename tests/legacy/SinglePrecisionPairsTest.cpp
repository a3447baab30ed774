#include "legacy/ChartData.h"
#include "legacy/Charts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using Kavro::Vec2;
using Kavro::Data::CChartPt;
using Kavro::LegacyData::CNMChartData;

// A pair of doubles and the floats nearest to each, written out as literals so that the
// expected values take no conversion of the test's own. The pairs reach the helpers at run time
// (as test parameters), so the optimiser folds none of them away.
struct PairCase
{
    const char* name;
    double x;
    double y;
    float singleX;
    float singleY;
};

std::ostream& operator<<(std::ostream& out, const PairCase& c)
{
    return out << c.name;
}

const PairCase kPairs[] = {
    {"Tenths", 0.1, 0.2, 0.1f, 0.2f},
    {"Thirds", 1.0 / 3.0, -2.0 / 3.0, 0.333333343f, -0.666666687f},
    {"Kilonewtons", 1234.5678, -98765.4321, 1234.5678f, -98765.4321f},
    {"LargeAndSmall", 1.0e10 + 1.0, 3.0e-5, 1.0e10f, 3.0e-5f},
};

class SinglePrecisionPairsTest : public ::testing::TestWithParam<PairCase>
{
};

// Chart points of the oldest records are held in single precision.
TEST_P(SinglePrecisionPairsTest, NMChartUserPointIsRoundedToFloats)
{
    const PairCase& c = GetParam();
    CNMChartData chart(1, 0.0, 1, 0.0, 1.0f, L"N-M");
    chart.AddUserPoint(Vec2<double>(c.x, c.y), L"P");
    const Vec2<double> stored = chart.UserPointValue(0);
    EXPECT_EQ(stored.x, static_cast<double>(c.singleX));
    EXPECT_EQ(stored.y, static_cast<double>(c.singleY));
}

TEST_P(SinglePrecisionPairsTest, ChartPointGivesItsFloatsAndTakesThemBack)
{
    const PairCase& c = GetParam();
    CChartPt point(Vec2<double>(c.x, c.y), L"P");
    const Vec2<float> single = point.FloatCoor();
    EXPECT_EQ(single.x, c.singleX);
    EXPECT_EQ(single.y, c.singleY);

    // Narrowed and widened again in this file, by the header's inline helpers.
    point.SetCoor(point.FloatCoor());
    EXPECT_EQ(point.Coor().x, static_cast<double>(c.singleX));
    EXPECT_EQ(point.Coor().y, static_cast<double>(c.singleY));
}

INSTANTIATE_TEST_SUITE_P(Pairs, SinglePrecisionPairsTest, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<PairCase>& testCase)
                         { return std::string(testCase.param.name); });

} // namespace
