// The strength answer of a load is where its ray leaves the section's capacity: the outermost
// crossing of the ray with the failure surface, whatever facet of the meshed volume the search
// starts from. Projects written by a tester outside the project (tests/data/strength-outermost-
// crossing, see PROVENANCE.md) hold sections drawn several ways (as drawn, turned, mirrored,
// moved, their loads turned alike) and beams whose strands are prestrained ever nearer their
// law's end. Opened and solved as a user would, the drawings of one section give the same
// utilisation, factor and failure point to 1e-6, a capacity along a prestrain moves no more
// than its neighbours show, and a load without moment takes the factor of one.

#include "BuildTree.h"
#include "CapacitySweep.h"
#include "LogicTestSupport.h"
#include "SanitizerShare.h"

#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

// A named namespace: the unity build puts several test files into one translation unit.
namespace Kavro::Tests::OutermostCrossing
{
using namespace Kavro::Data;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// What a strength case gives: utilisation, factor (NaN where the code has none or the load
/// fails), the failure point's axial force and moment (N, N·m; the moment's size, which a turn
/// or a mirror keeps).
struct Answer
{
    bool status = false;
    double utilisation = kNaN;
    double factor = kNaN;
    double axial = kNaN;
    double moment = kNaN;
};

double Member(const rapidjson::Value& object, const char* key)
{
    if (!object.IsObject() || !object.HasMember(key) || !object[key].IsNumber())
        return key[0] == 'f' || key[0] == 'm' ? 0.0 : kNaN;
    return object[key].GetDouble();
}

/// Every case of the first task of every section of the project, section by section.
std::vector<std::vector<Answer>> Solve(const std::string& file)
{
    std::vector<std::vector<Answer>> sections;
    PellixApp app;
    std::string refusal;
    const std::filesystem::path path =
        InSourceTree("tests/data/strength-outermost-crossing/" + file);
    if (!app.Open(path, refusal).opened)
    {
        ADD_FAILURE() << file << " does not open: " << refusal;
        return sections;
    }
    CPellixData& data = *app.pData();
    for (int s = 0; s < data.NumSections(); ++s)
    {
        app.SolveTask(data.getSection(s), 0);
        rapidjson::Document doc;
        doc.SetObject();
        std::string err;
        EXPECT_TRUE(
            app.GetCaseResults(s, 0, data.Task(s, 0).GetTaskCasesIndices(), doc, err, false))
            << err;
        std::vector<Answer> answers;
        if (doc.HasMember("results"))
        {
            for (const rapidjson::Value& result : doc["results"].GetArray())
            {
                Answer answer;
                answer.status = result.HasMember("status") && result["status"].IsBool() &&
                                result["status"].GetBool();
                answer.utilisation = Member(result, "utilisation");
                if (result.HasMember("reductionFactor") && result["reductionFactor"].IsNumber())
                    answer.factor = result["reductionFactor"].GetDouble();
                if (result.HasMember("loadAtFailure"))
                {
                    const rapidjson::Value& at = result["loadAtFailure"];
                    answer.axial = Member(at, "fx");
                    answer.moment = std::hypot(Member(at, "myy"), Member(at, "mzz"));
                }
                answers.push_back(answer);
            }
        }
        sections.push_back(answers);
    }
    return sections;
}

bool Near(double a, double b, double tolerance, double scale)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::abs(a - b) <= tolerance * std::max({std::abs(a), std::abs(b), scale});
}

/// Where `drawn` differs from `base` by more than 1e-6.
void ExpectSame(const Answer& base, const Answer& drawn)
{
    EXPECT_EQ(drawn.status, base.status);
    EXPECT_TRUE(Near(drawn.utilisation, base.utilisation, 1e-6, 0.0))
        << drawn.utilisation << " drawn, " << base.utilisation << " as first drawn";
    EXPECT_TRUE(Near(drawn.factor, base.factor, 1e-6, 0.0))
        << drawn.factor << " drawn, " << base.factor << " as first drawn";
    const double size = std::hypot(base.axial, base.moment);
    EXPECT_TRUE(Near(drawn.axial, base.axial, 1e-6, size) &&
                Near(drawn.moment, base.moment, 1e-6, size))
        << "failure (" << drawn.axial << ", " << drawn.moment << ") drawn, (" << base.axial << ", "
        << base.moment << ") as first drawn";
}

/// The files whose sections are drawings of one section with the same cases.
struct Drawings
{
    std::vector<const char*> files;
};

const std::vector<Drawings>& DrawingFiles()
{
    static const std::vector<Drawings> files = {
        {{"two-part-t-aci318m19-as-drawn.pxs", "two-part-t-aci318m19-turned-90.pxs"}},
        {{"L-column-tension-turned90-utilisation-differs-aci318-19.pxs"}},
        {{"L-column-tension-turned90-ok-becomes-overloaded-as3600-18.pxs"}},
        {{"L-column-tension-turned90-phi-and-utilisation-differ-as3600-01.pxs"}},
        {{"L-column-tension-turned90-utilisation-differs-bs8110-97.pxs"}},
        {{"L-column-0.9-squash-turned90-utilisation-differs-csa-a23-3-14.pxs"}},
        {{"tbeam-0.9-squash-turned90-no-plane-utilisation-differs-as3600-09.pxs"}},
        {{"circle-pure-moment-not-outermost-plane-move-and-turn-differ-as3600-18.pxs"}},
        {{"csa-a23-3-14-column-2500kN-three-drawings.pxs"}},
    };
    return files;
}

class EveryDrawing : public ::testing::TestWithParam<std::size_t>
{
};

// Each drawing of a section gives the answer of the first to 1e-6: utilisation, factor and
// failure point. The L-shaped column under 0.9 of its tension capacity turned a quarter turn
// lost its failure plane and fell to the facet's crossing (AS 3600-2018: a load OK as drawn
// was overloaded turned); the circle's pure moments met the inner of two crossings a bar
// entering the stress block puts on their ray, in half the drawings.
TEST_P(EveryDrawing, GivesTheSameAnswer)
{
    const Drawings& drawings = DrawingFiles()[GetParam()];
    const SanitizerShare share(DrawingFiles().size());
    if (!share.Takes(GetParam()))
        GTEST_SKIP() << "not in this run's share: " << share.Trace();
    std::vector<std::vector<Answer>> all;
    for (const char* file : drawings.files)
    {
        SCOPED_TRACE(file);
        const std::vector<std::vector<Answer>> sections = Solve(file);
        ASSERT_FALSE(sections.empty());
        all.insert(all.end(), sections.begin(), sections.end());
    }
    ASSERT_GE(all.size(), 2u);
    for (std::size_t d = 1; d < all.size(); ++d)
    {
        SCOPED_TRACE("drawing " + std::to_string(d + 1));
        ASSERT_EQ(all[d].size(), all[0].size());
        for (std::size_t c = 0; c < all[0].size(); ++c)
        {
            SCOPED_TRACE("case " + std::to_string(c + 1));
            ExpectSame(all[0][c], all[d][c]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OutermostCrossing, EveryDrawing,
                         ::testing::Range<std::size_t>(0, DrawingFiles().size()));

// A load without moment takes the factor that AS 3600-2018 Table 2.2.2 gives a load without
// bending, 0.65 for a compression, at every prestrain of the T's strands: it hung on the
// curvature of the failure plane, a rounding (1e-15) either way, and gave 0.65, 0.6946, 0.65,
// 0.6952 from one prestrain to the next, with the utilisation following the factor.
TEST(OutermostCrossing, ALoadWithoutMomentTakesTheFactorOfOne)
{
    const std::vector<std::vector<Answer>> sections =
        Solve("tbeam-pure-compression-phi-jumps-with-prestrain-as3600-18.pxs");
    ASSERT_EQ(sections.size(), 4u);
    for (std::size_t s = 0; s < sections.size(); ++s)
    {
        SCOPED_TRACE("prestrain " + std::to_string(s + 1));
        ASSERT_EQ(sections[s].size(), 1u);
        const Answer& a = sections[s][0];
        EXPECT_TRUE(a.status);
        EXPECT_NEAR(a.factor, 0.65, 1e-12);
        // The failure point lies on the load's ray: no moment.
        EXPECT_LE(a.moment, 1e-9 * std::abs(a.axial));
        // Prestrains of 0.94, 0.941, 0.955 and 0.956 of the law's end move the capacity of the
        // uncracked T by little and alike.
        if (s > 0)
        {
            EXPECT_TRUE(Near(a.utilisation, sections[s - 1][0].utilisation, 5e-3, 0.0))
                << a.utilisation << " after " << sections[s - 1][0].utilisation;
        }
    }
}

/// The capacity (1 / utilisation) of case `c` of every section of `file`, with the prestrain
/// share each section's name gives in `shares`.
struct Sweep
{
    const char* file;
    std::vector<double> shares;
};

// Along a prestrain the capacity moves as its neighbours show: no step of it (over the step in
// prestrain) exceeds twice the larger of its neighbours', beyond a millionth of the capacity,
// up to and at the strand law's end. The T-beams lost their failure plane mid-sweep (ACI
// 318-19 and AASHTO: 1 087.5 kN·m at 0.981 of the strand law's end, 906.6 from 0.982 to
// 0.988, 1 077.3 at 0.989), dropped 9 to 30 % within a millionth of the end (ACI 318-19
// 1 063.3 to 837.7 kN·m, CSA A23.3 1 440.7 to 1 311.6) and flickered between 1e-7 steps near
// it (EC2 GB u 0.481 / 0.553).
TEST(OutermostCrossing, TheCapacityAlongAPrestrainMovesAsItsNeighboursShow)
{
    const std::vector<Sweep> sweeps = {
        {"tbeam-prestrain-0.982-0.988-and-at-limit-capacity-drops-aci318-19.pxs",
         {0.981, 0.982, 0.985, 0.988, 0.989, 0.999, 0.9999997, 0.9999998, 1.0}},
        {"tbeam-prestrain-0.982-0.988-and-at-limit-capacity-drops-aashto.pxs",
         {0.981, 0.982, 0.983, 0.985, 0.988, 0.989, 0.999, 0.9999991, 0.9999992, 0.9999997,
          0.9999998, 1.0}},
        {"tbeam-prestrain-0.998-and-at-limit-capacity-drops-csa-a23-3-14.pxs",
         {0.997, 0.998, 0.999, 0.9999999, 1.0}},
        {"tbeam-prestrain-near-limit-capacity-flickers-is456.pxs",
         {0.995, 0.996, 0.997, 0.9999991, 0.9999992, 1.0}},
        {"tbeam-prestrain-near-limit-capacity-flickers-ec2-gb.pxs",
         {0.999, 0.9999991, 0.9999992, 0.9999993, 1.0}},
    };
    const SanitizerShare share(sweeps.size());
    for (std::size_t w = 0; w < sweeps.size(); ++w)
    {
        if (!share.Takes(w))
            continue;
        const Sweep& sweep = sweeps[w];
        SCOPED_TRACE(sweep.file);
        const std::vector<std::vector<Answer>> sections = Solve(sweep.file);
        ASSERT_EQ(sections.size(), sweep.shares.size());
        for (std::size_t c = 0; c < sections[0].size(); ++c)
        {
            SCOPED_TRACE("case " + std::to_string(c + 1));
            std::vector<double> capacity;
            for (std::size_t s = 0; s < sections.size(); ++s)
                capacity.push_back(1.0 / sections[s][c].utilisation);
            CapacitySweep::ExpectContinuous(sweep.shares, capacity);
        }
    }
}

// Strands prestrained to within a rounding of their law's end, and to it: the capacity is that
// of planes with the strand at its end and the concrete within its limit, found where the
// surface steps across the ray, not the inner crossing of planes that strain the strand past its
// end (ACI 318M-19: u 0.821 at 0.9999994 of the end, 1.167 at 0.9999996 and at it; EC2: 0.891
// at 0.999999, 1.096 at the end).
TEST(OutermostCrossing, StrandsAtTheirLawsEndKeepTheCapacityOfStrandsJustShortOfIt)
{
    const std::vector<std::vector<const char*>> series = {
        {"strand-cliff-aci318m19-prestrain-0.9999994-of-limit-u0.821.pxs",
         "strand-cliff-aci318m19-prestrain-0.9999996-of-limit-u1.167.pxs",
         "strand-cliff-aci318m19-prestrain-at-limit-u1.167.pxs"},
        {"strand-cliff-ec2gb-prestrain-0.999999-of-limit-u0.891.pxs",
         "strand-cliff-ec2gb-prestrain-at-limit-u1.096.pxs"}};
    for (const std::vector<const char*>& files : series)
    {
        std::vector<std::vector<Answer>> first;
        for (const char* file : files)
        {
            SCOPED_TRACE(file);
            const std::vector<std::vector<Answer>> sections = Solve(file);
            ASSERT_EQ(sections.size(), 1u);
            if (first.empty())
            {
                first = sections;
                continue;
            }
            ASSERT_EQ(sections[0].size(), first[0].size());
            for (std::size_t c = 0; c < first[0].size(); ++c)
            {
                SCOPED_TRACE("case " + std::to_string(c + 1));
                // Within a millionth of the law's end the capacity moves by less than 1e-4.
                EXPECT_EQ(sections[0][c].status, first[0][c].status);
                EXPECT_TRUE(Near(sections[0][c].utilisation, first[0][c].utilisation, 1e-4, 0.0))
                    << sections[0][c].utilisation << ", not " << first[0][c].utilisation;
                EXPECT_TRUE(Near(sections[0][c].factor, first[0][c].factor, 1e-9, 0.0));
            }
        }
    }
}

} // namespace Kavro::Tests::OutermostCrossing
