// Grades a user writes into a project file by hand, giving their strength and a few members:
// what they leave out is what the design code gives a grade of that strength, so they solve
// as the same grade given whole.

#include "LogicTestSupport.h"

#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace Kavro::Tests::HandWrittenGrade
{
using namespace Kavro::Data;

struct Outcome
{
    bool status = false;
    double utilisation = std::numeric_limits<double>::quiet_NaN();
};

class HandWrittenGrade : public FolderTest
{
protected:
    HandWrittenGrade() : FolderTest("hand-written-grade") {}

    /// Opens a project of a plain 300 x 500 mm rectangle in the concrete grade `grade` (a grade
    /// object named "U") under EC2 with the UK annex and solves its pure compressions `loads`
    /// (N, each a magnitude: the file gives compression as a negative axial force); the open's
    /// refusal in `refusal`.
    std::vector<Outcome> Solve(const std::string& grade, const std::vector<double>& loads,
                               std::string& refusal)
    {
        std::string cases;
        for (const double load : loads)
            cases += (cases.empty() ? "" : ", ") + std::string(R"({"load": {"fx": )") +
                     std::to_string(-load) + R"(, "myy": 0, "mzz": 0}})";
        const std::filesystem::path file = folder / "hand.pxs";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << R"({"codes": {"concrete": "EC2_GB_04"}, "materials": {"concrete": [)" << grade
            << R"(]}, "sections": [{"name": "plain", "components": [{"name": "C", "material": )"
            << R"("concrete", "grade": "U", "profile": "STD R 500 300"}], "tasks": [{"action": )"
            << R"("LOAD", "state": "ULS", "cases": [)" << cases << "]}]}]}";
        PellixApp app;
        refusal.clear();
        if (!app.Open(file, refusal).opened)
            return {};
        std::vector<std::string> errs;
        EXPECT_TRUE(app.preSolutionChecksPassed(errs, 0, 0)) << errs.front();
        CPellixData& data = *app.pData();
        app.SolveTask(data.getSection(0), 0);
        rapidjson::Document results(rapidjson::kObjectType);
        std::string err;
        std::vector<int> all(loads.size());
        for (std::size_t c = 0; c < all.size(); ++c)
            all[c] = static_cast<int>(c);
        EXPECT_TRUE(app.GetCaseResults(0, 0, all, results, err, false)) << err;
        std::vector<Outcome> outcomes;
        for (const rapidjson::Value& result : results["results"].GetArray())
            outcomes.push_back({result["status"].IsBool() && result["status"].GetBool(),
                                result["utilisation"].IsNumber()
                                    ? result["utilisation"].GetDouble()
                                    : std::numeric_limits<double>::quiet_NaN()});
        return outcomes;
    }
};

// A concrete grade of 34.47 MPa written with its modulus, its kind and its ultimate strain, and
// without the strain limit of uniform compression "epsilonCax" nor its partial factors. The
// strain limit was read as 0, so that a pure compression of 500 kN had no strain plane (status
// false, utilisation 0.03), and the strength was taken without its partial factor. The code's
// values are taken now: the section resists fcd A under uniform compression, as the grade
// given with "epsilonCax" 0.002 and "gammaF" [1.5, 1] does.
TEST_F(HandWrittenGrade, AConcreteGradeWithoutItsAxialStrainLimitTakesTheCodes)
{
    const std::string given =
        R"({"name": "U", "fc": 34.47e6, "E": 27e9, "gradeType": 1, "epsilonCult": 0.0035)";
    const std::vector<double> loads = {500e3, 1000e3};
    std::string refusal;
    const std::vector<Outcome> part = Solve(given + "}", loads, refusal);
    ASSERT_EQ(refusal, "");
    const std::vector<Outcome> whole =
        Solve(given + R"(, "epsilonCax": 0.002, "gammaF": [1.5, 1.0]})", loads, refusal);
    ASSERT_EQ(refusal, "");
    ASSERT_EQ(part.size(), loads.size());
    ASSERT_EQ(whole.size(), loads.size());
    // EN 1992-1-1 3.1.6 (3.15), UK NA: fcd = 0.85 fck / 1.5 = 19.533 MPa; 6.1(5): uniform
    // compression to eps_c2 = 0.002 (Table 3.1, fck <= 50 MPa), where the parabola of 3.1.7
    // reaches fcd, so N_Rd = fcd A = 19.533 MPa x 0.15 m2 = 2.93 MN.
    const double capacity = 0.85 * 34.47e6 / 1.5 * 0.3 * 0.5;
    // The volume's facets lie within a part in a thousand of the exact limit.
    constexpr double kVolumeTolerance = 1e-3;
    for (std::size_t c = 0; c < loads.size(); ++c)
    {
        SCOPED_TRACE("N = " + std::to_string(loads[c]) + " N");
        EXPECT_TRUE(part[c].status);
        EXPECT_NEAR(part[c].utilisation, loads[c] / capacity,
                    kVolumeTolerance * loads[c] / capacity);
        EXPECT_EQ(part[c].status, whole[c].status);
        EXPECT_NEAR(part[c].utilisation, whole[c].utilisation, 1e-10);
    }
}

} // namespace Kavro::Tests::HandWrittenGrade
