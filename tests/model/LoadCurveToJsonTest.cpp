/*
 * Pins down the JSON text and numbers that a LoadCurveToJson converter produces from load points.
 * Each test builds a converter from a unit set, which fixes the scale factors, and then passes it
 * curves, each a list of points with a closed flag, or numbered case points. A boolean and an
 * angle choose which load components become x and y. The resulting values take their memory from a
 * rapidjson Document's allocator, so that document has to outlive them.
 */
#include "model/LoadCurveToJson.h"

#include "ModelTestSupport.h"
#include "VmUtil/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Kavro::Data::CUnit;
using Kavro::Data::Pellix9::LoadCurve;
using Kavro::Data::Pellix9::LoadCurveToJson;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::ModelTest::KnmUnits;
using Kavro::ModelTest::Load;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;

TEST(LoadCurveJson, CurvesAndSeparators)
{
    const LoadCurveToJson toJson{CUnit()}; // SI: factors 1
    const PellixLoad p = Load(0.0, 1.0, 2.0);
    const PellixLoad q = Load(0.0, 3.0, 4.0);
    const PellixLoad r = Load(0.0, 5.0, 6.0);
    const std::string pText = R"({"x":1.0,"y":2.0})";
    const std::string qText = R"({"x":3.0,"y":4.0})";
    const std::string rText = R"({"x":5.0,"y":6.0})";
    struct Row
    {
        const char* name;
        std::vector<LoadCurve> curves;
        std::string expected;
    };
    // Curves are joined into one flat array, so null is the only mark between them. Closing
    // repeats the first point: {p, q} gives p, q, p, and even the single point {r} gives r, r. A
    // closed curve without points has nothing to repeat and adds nothing.
    const std::vector<Row> rows{
        {"no curve", {}, "[]"},
        {"open curve of three",
         {{{p, q, r}, false}},
         "[" + pText + "," + qText + "," + rText + "]"},
        {"closed curve of three ends on its first point",
         {{{p, q, r}, true}},
         "[" + pText + "," + qText + "," + rText + "," + pText + "]"},
        {"closed curve without points", {{{}, true}}, "[]"},
        {"two curves are separated by one null",
         {{{p, p}, false}, {{q, q}, false}},
         "[" + pText + "," + pText + ",null," + qText + "," + qText + "]"},
        {"closed curves close before the null",
         {{{p, q}, true}, {{r}, true}},
         "[" + pText + "," + qText + "," + pText + ",null," + rText + "," + rText + "]"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        rapidjson::Document document;
        // The angle 0.3 is deliberately not zero: with the flag false it must have no effect, and
        // x and y stay myy and mzz.
        EXPECT_EQ(GetJsonStringUtf8(toJson(row.curves, document.GetAllocator(), false, 0.3)),
                  row.expected);
    }
}

TEST(LoadCurveJson, ChartPlanesAndUnits)
{
    const LoadCurveToJson toJson{KnmUnits()};
    const double pi = std::numbers::pi;
    struct Row
    {
        const char* name;
        PellixLoad load;
        bool alongAngle;
        double angle;
        double x;
        double y;
    };
    // Inputs are in N and N·m, so each expected value is the component times 0.001. At pi/6 the
    // moment is projected on the angle: 0.8660 * 800 + 0.5 * 600 = 992.8 N·m, which gives x =
    // 0.9928, while the axial 3000 N gives y = 3.0.
    const std::vector<Row> rows{
        {"moment 800 N·m is 0.8 kN·m", Load(0.0, 800.0, 0.0), false, 0.0, 0.8, 0.0},
        {"moments ignore the angle and the axial force", Load(-5000.0, 800.0, -300.0), false, 1.2,
         0.8, -0.3},
        {"angle 0: myy against the axial force", Load(-2000.0, 800.0, 600.0), true, 0.0, 0.8, -2.0},
        {"angle pi/2: mzz against the axial force", Load(-2000.0, 800.0, 600.0), true, pi / 2, 0.6,
         -2.0},
        {"angle pi/6", Load(3000.0, 800.0, 600.0), true, pi / 6,
         (std::cos(pi / 6) * 800.0 + std::sin(pi / 6) * 600.0) * 0.001, 3.0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        rapidjson::Document document;
        const rapidjson::Value points =
            toJson({{{row.load}, false}}, document.GetAllocator(), row.alongAngle, row.angle);
        // Fatal on purpose: the lines below index element 0, which must exist.
        ASSERT_EQ(points.Size(), 1U);
        EXPECT_NEAR(points[0]["x"].GetDouble(), row.x, 1e-12);
        EXPECT_NEAR(points[0]["y"].GetDouble(), row.y, 1e-12);
    }
}

TEST(LoadCurveJson, NonFiniteValuesAreNotWrittenAsNumbers)
{
    const LoadCurveToJson toJson{CUnit()};
    rapidjson::Document document;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At angle 0 the infinite myy goes to x and the NaN axial force to y. JSON has no number for
    // either, so both must come out as the text "-".
    const rapidjson::Value points =
        toJson({{{Load(nan, std::numeric_limits<double>::infinity(), 1.0)}, false}},
               document.GetAllocator(), true, 0.0);
    EXPECT_EQ(GetJsonStringUtf8(points), R"([{"x":"-","y":"-"}])");
}

TEST(LoadCurveJson, CasePoints)
{
    const LoadCurveToJson toJson{KnmUnits()};
    rapidjson::Document document;
    // The first number of a pair is written as caseIndex. The cases are out of numeric order to
    // show that the output follows the input order and does not sort or renumber.
    const std::vector<std::pair<int, PellixLoad>> cases{
        {7, Load(0.0, 1500.0, 0.0)},
        {2, Load(-2000.0, 0.0, 5e-11)},
    };
    const rapidjson::Value points =
        toJson.GetAnalysisCasesCurve(cases, true, 0.0, document.GetAllocator());
    // "load" stays in base units and leaves out components below 1e-10.
    EXPECT_EQ(GetJsonStringUtf8(points),
              R"([{"x":1.5,"y":0.0,"caseIndex":7,"load":{"myy":1500.0}},)"
              R"({"x":0.0,"y":-2.0,"caseIndex":2,"load":{"fx":-2000.0}}])");
    EXPECT_EQ(
        GetJsonStringUtf8(toJson.GetAnalysisCasesCurve({}, false, 0.0, document.GetAllocator())),
        "[]");
}

TEST(LoadCurveJson, CopiesKeepTheUnits)
{
    const LoadCurveToJson original{KnmUnits()};
    // Starts with factors of 1, so an assignment that failed to carry the units over would show up
    // as x = 800.0 instead of 0.8.
    LoadCurveToJson copy{CUnit()};
    copy = original;
    LoadCurveToJson constructed(original);
    for (const LoadCurveToJson* converter : {&copy, &constructed})
    {
        rapidjson::Document document;
        EXPECT_EQ(GetJsonStringUtf8((*converter)({{{Load(0.0, 800.0, 0.0)}, false}},
                                                 document.GetAllocator(), false, 0.0)),
                  R"([{"x":0.8,"y":0.0}])");
    }
}

} // namespace
