/*
 * Checks the JSON and compiled case results of a solved beam against closed-form strength and
 * against each other. Free functions derive the beam's moment capacity by strain compatibility,
 * independently of the solver, and a builder makes the same beam as an unsolved project for a
 * given list of loads. The fixture solves one such project once and shares it between tests, which
 * read it or clear its result cache; a test that needs other loads, an unsolved task or a damaged
 * result builds its own project. Units are N, m and Pa, with tension positive in loads.
 */
#include "LogicTestSupport.h"

#include "VmUtil/Json.h"
#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <tbb/global_control.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>


namespace
{

using Kavro::Tests::kB;
using Kavro::Tests::kEs;
using Kavro::Tests::kFcd;
using Kavro::Tests::kH;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

// The beam: 300 wide by 500 deep, three 20 mm bars at the bottom and two 12 mm bars at the
// top, their centres 50 mm from the faces; C30/37 and B500B under EC2 (UK annex).
constexpr double kCover = 0.05;
constexpr double kBottomBar = 0.020;
constexpr double kTopBar = 0.012;

// ---- Closed-form strength (EN 1992-1-1 3.1.7, 3.2.7) --------------------------------------
// Parabola-rectangle with fcd = 0.85 fck / 1.5, n = 2, εc2 = 0.002, εcu2 = 0.0035; bars
// elastic-plastic at fyd = 500 / 1.15 MPa with Es = 200 GPa (with the inclined branch to
// k fyk / γs at εuk = 0.05 when the grade has it).
constexpr double kEc2 = 0.002;
constexpr double kEcu2 = 0.0035;
constexpr double kFyd = 500e6 / 1.15;
// Yield strain, about 434.8 MPa / 200 GPa = 0.00217.
constexpr double kEyd = kFyd / kEs;

// Takes compressive strain as positive, the opposite of the sign used for loads; concrete in
// tension carries nothing. At e = 0.001, r is 0.5 and the stress is 0.75 fcd.
double ConcreteStress(double e)
{
    if (e <= 0.0)
        return 0.0;
    if (e >= kEc2)
        return kFcd;
    const double r = 1.0 - e / kEc2;
    return kFcd * (1.0 - r * r);
}

// Works on the magnitude and puts the sign back at the end, so tension and compression behave
// alike. The inclined branch starts at fyd at the yield strain and climbs to 1.08 · 500 / 1.15 =
// 469.6 MPa at a strain of 0.05; strains beyond that are not cut off.
double BarStress(double e, bool inclined)
{
    const double magnitude = std::fabs(e);
    double stress = kEs * magnitude;
    if (magnitude > kEyd)
    {
        stress = kFyd;
        if (inclined)
            stress += (1.08 * 500e6 / 1.15 - kFyd) / (0.05 - kEyd) * (magnitude - kEyd);
    }
    return std::copysign(stress, e);
}

/// (fx, myy) at failure with the top fibre at εcu2 and the neutral axis `x` below it,
/// tension positive.
std::pair<double, double> FailureLoad(double x, bool inclined)
{
    // Integrating the parabola-rectangle over the depth x gives, with r = 0.571, a mean stress of
    // 0.81 fcd acting 0.416 x below the top. This holds only while the neutral axis is within the
    // section, so x must be above 0 and at most kH.
    const double r = kEc2 / kEcu2;
    const double block = kB * x * kFcd * (1.0 - r / 3.0);
    const double depth = x * (0.5 - r / 3.0 + r * r / 12.0) / (1.0 - r / 3.0);
    double force = block;
    double moment = block * (kH / 2 - depth);
    const auto addBars = [&](double z, double diameter, int count)
    {
        // Plane sections: strain falls linearly from εcu2 at the top to zero at depth x. With x =
        // 0.1 the bottom bars, 0.45 deep, are at 0.0035 · (0.1 - 0.45) / 0.1 = -0.01225, and the
        // top bars, 0.05 deep, at 0.00175.
        const double strain = kEcu2 * (x - (kH / 2 - z)) / x;
        const double area = count * std::numbers::pi * diameter * diameter / 4.0;
        // The block already counts concrete where the bars sit, so its stress is taken off to
        // avoid counting that area twice. For bars in tension the deduction is zero.
        const double stress = BarStress(strain, inclined) - ConcreteStress(strain);
        force += area * stress;
        moment += area * stress * z;
    };
    addBars(-(kH / 2 - kCover), kBottomBar, 3);
    addBars(kH / 2 - kCover, kTopBar, 2);
    // The sums are compression positive; negating both gives the project's sign, so bending that
    // compresses the top has a negative myy.
    return {-force, -moment};
}

/// The pure-bending moment capacity, by bisection on the neutral-axis depth for fx = 0.
double PureBendingMoment(bool inclined)
{
    // The bracket starts above zero because the bar strain divides by x. At 0.01 the bars' tension
    // outweighs the small block, and at kH the section is in net compression, so fx changes sign
    // between them.
    double lo = 0.01;
    double hi = kH;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        // Net tension means the compression zone is too shallow, so the root lies deeper.
        if (FailureLoad(mid, inclined).first > 0.0)
            lo = mid;
        else
            hi = mid;
    }
    return FailureLoad(0.5 * (lo + hi), inclined).second;
}

/// A project with the beam and one "ULS + SLS" load task, short term.
PellixApp BeamProject(const std::vector<Vec3<double>>& loads)
{
    PellixApp app;
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(200);
    const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    const double z = kH / 2 - kCover;
    const Kavro::Tests::PlacedBar bars[] = {{-0.1, -z, kBottomBar}, {0.0, -z, kBottomBar},
                                            {0.1, -z, kBottomBar},  {-0.1, z, kTopBar},
                                            {0.1, z, kTopBar}};
    Kavro::Tests::AddBarredSection(app, L"beam", "STD R 500 300", concrete, bars, rebar);
    app.addTask(0);
    // Taken after addTask, which creates the task it refers to. The task is returned unsolved, and
    // callers that need stored results must call SolveTask themselves.
    AnalysisTask& task = data.getSection(0).Task(0);
    task.m_state = LOADSTATE_ULS_SLS;
    for (std::size_t i = 0; i < loads.size(); ++i)
        app.setCaseInput(0, 0, static_cast<int>(i), loads[i]);
    return app;
}

/// Case 0 compression with bending, 1 pure bending, 2 zero, 3 compression with bending about
/// z, 4 far beyond the axial capacity.
const std::vector<Vec3<double>> kLoads = {{-500e3, -50e3, 0.0},
                                          {0.0, -60e3, 0.0},
                                          {0.0, 0.0, 0.0},
                                          {-200e3, 0.0, 20e3},
                                          {-1e9, 0.0, 0.0}};

// Tests must leave the shared document's loads and result as they are, since the others rely on
// them. Clearing the result cache is harmless, as answers are then worked out again.
class CaseResults : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Assigned, not copy-made: a copy-made document drops the refinement setting.
        s_app = std::make_unique<PellixApp>();
        *s_app = BeamProject(kLoads);
        s_app->SolveTask(s_app->pData()->getSection(0), 0);
    }
    static void TearDownTestSuite() { s_app.reset(); }

    static rapidjson::Document Ask(PellixApp& app, const std::vector<int>& cases, bool force,
                                   bool expectOk = true)
    {
        rapidjson::Document doc;
        // A default rapidjson document is null, and members can be looked up or added only on an
        // object.
        doc.SetObject();
        std::string err;
        // An ASSERT would not compile here, as it returns without a value from a function that
        // must return the document.
        EXPECT_EQ(app.GetCaseResults(0, 0, cases, doc, err, force), expectOk) << err;
        s_lastError = err;
        return doc;
    }
    static std::string Text(const rapidjson::Value& value)
    {
        return Util::JSONUtility::GetJsonStringUtf8(value);
    }

    static inline std::unique_ptr<PellixApp> s_app;
    // The message from the latest Ask, kept because Ask returns only the document; read it before
    // asking again.
    static inline std::string s_lastError;
};

TEST_F(CaseResults, CasesComeInTheOrderAsked)
{
    const rapidjson::Document doc = Ask(*s_app, {3, 0}, false);
    // Must stop the test on failure: rapidjson's operator[] asserts when a const document lacks
    // the member.
    ASSERT_TRUE(doc.HasMember("results"));
    EXPECT_EQ(doc["iSec"].GetInt(), 0);
    EXPECT_EQ(doc["iTask"].GetInt(), 0);
    const auto results = doc["results"].GetArray();
    ASSERT_EQ(results.Size(), 2U);
    EXPECT_EQ(results[0]["iCase"].GetInt(), 3);
    EXPECT_EQ(results[1]["iCase"].GetInt(), 0);
    EXPECT_TRUE(results[0]["status"].GetBool());
    EXPECT_TRUE(results[0].HasMember("crackedStatus"));
}

TEST_F(CaseResults, NoCasesGiveAnEmptyList)
{
    const rapidjson::Document doc = Ask(*s_app, {}, false);
    ASSERT_TRUE(doc.HasMember("results"));
    EXPECT_TRUE(doc["results"].IsArray());
    EXPECT_EQ(doc["results"].Size(), 0U);
}

TEST_F(CaseResults, ZeroAndFailedCases)
{
    const rapidjson::Document doc = Ask(*s_app, {2, 4}, false);
    const rapidjson::Value& zero = doc["results"][0];
    // GetInt requires the value to be stored as an integer, so a zero load must give integer 0 and
    // not 0.0.
    EXPECT_EQ(zero["utilisation"].GetInt(), 0);
    EXPECT_FALSE(zero.HasMember("status"));
    EXPECT_STREQ(zero["crackedStatus"].GetString(), "UNDEFINED");

    const rapidjson::Value& failed = doc["results"][1];
    EXPECT_FALSE(failed["status"].GetBool());
    // The concrete carries about 0.3 · 0.5 · 17 MPa = 2.55 MN, so 1000 MN is past failure by a
    // wide margin.
    EXPECT_GE(failed["utilisation"].GetDouble(), 1.0);
    EXPECT_FALSE(failed.HasMember("deformation"));
    EXPECT_FALSE(failed.HasMember("stressStrainSummary"));
    EXPECT_TRUE(failed.HasMember("loadAtFailure"));
}

TEST_F(CaseResults, HalfThePureBendingCapacityUsesHalfOfIt)
{
    const int rebar =
        s_app->pData()->getSection(0).m_section.Component(0).Concrete().Bars()[0].Grade();
    // The closed form must follow the same steel branch as the grade in the library, or the two
    // capacities would differ by more than the mesh error.
    const bool inclined =
        s_app->pData()->ReinforcementMaterial(rebar).Model(LOADSTATE_ULS).Tension() ==
        MATMODEL_ELAS_HARD;
    const double capacity = PureBendingMoment(inclined);
    // Guards the sign and size before the load is built from it. The horizontal branch gives x of
    // about 0.085 and a capacity near -169 kN·m, so the applied moment is about -85 kN·m.
    ASSERT_LT(capacity, -100e3);

    PellixApp app = BeamProject({{0.0, 0.5 * capacity, 0.0}});
    app.SolveTask(app.pData()->getSection(0), 0);
    const rapidjson::Document doc = Ask(app, {0}, false);
    const rapidjson::Value& result = doc["results"][0];
    // The mesh reproduces the boundary within 1 %.
    EXPECT_NEAR(result["utilisation"].GetDouble(), 0.5, 0.01);

    const rapidjson::Value& plane = result["deformation"];
    const Deformation deformation(plane["ex"].GetDouble(), plane["kyy"].GetDouble(),
                                  plane["kzz"].GetDouble());
    const ResultMesh& mesh = *app.pData()->getSection(0).Task(0).m_result->m_uls;
    // Round trip: the reported plane, integrated again on the strength mesh, must carry the load
    // that was applied, so a right utilisation with a wrong plane still fails.
    const DetailedIntegrationResult back = mesh.GetResponseTo(deformation);
    EXPECT_TRUE(ResultMesh::IsLoadWithinTolerance(
        back.load, PellixLoad(Vec3<double>{0.0, 0.5 * capacity, 0.0}), nullptr))
        << back.load.fx << " " << back.load.myy << " " << back.load.mzz;
}

TEST_F(CaseResults, OneTwoAndEightThreadsGiveTheSameTextEveryTime)
{
    // Repeated cases too: two threads may compute the same uncached case at once.
    const std::vector<int> request = {0, 1, 2, 3, 4, 1, 0};
    std::vector<std::string> texts;
    // Eight threads run twice because a race may show in one run and not the next.
    for (const std::size_t threads : {1, 2, 8, 8, 1})
    {
        // The limit lasts until the end of this iteration and counts the calling thread, so 1
        // means serial.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        // Without this, every pass after the first would be answered from the cache and would test
        // no threading.
        s_app->pData()->getSection(0).Task(0).ClearResultCache();
        texts.push_back(Text(Ask(*s_app, request, false)));
        // Answered from the cache this time.
        texts.push_back(Text(Ask(*s_app, request, false)));
    }
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_EQ(texts[0], texts[i]) << i;
}

TEST_F(CaseResults, AnUnsolvedTaskIsSolvedOnACopy)
{
    PellixApp unsolved = BeamProject(kLoads);
    const rapidjson::Document doc = Ask(unsolved, {0, 1, 3}, false);
    EXPECT_EQ(unsolved.pData()->getSection(0).Task(0).m_result, nullptr)
        << "the document's task is left alone";

    // Makes the shared project work the cases out afresh, so the comparison does not use answers
    // cached by an earlier test.
    s_app->pData()->getSection(0).Task(0).ClearResultCache();
    const rapidjson::Document solved = Ask(*s_app, {0, 1, 3}, false);
    EXPECT_EQ(Text(doc["results"]), Text(solved["results"]));
}

TEST_F(CaseResults, AForcedSolveReportsItsOwnResults)
{
    // A document result whose strength mesh was lost cannot answer; the forced solve can.
    PellixApp broken = BeamProject(kLoads);
    // The result object is duplicated before its mesh is dropped, so the shared project keeps its
    // own mesh.
    AnalysisTask& task = broken.pData()->getSection(0).Task(0);
    task.m_result =
        std::make_shared<AnalysisResult>(*s_app->pData()->getSection(0).Task(0).m_result);
    task.m_result->m_uls.reset();
    // Holding the old result keeps its address from being reused, so the pointer comparison at the
    // end is meaningful.
    const std::shared_ptr<AnalysisResult> kept = task.m_result;

    rapidjson::Document failed = Ask(broken, {1, 0}, false, false);
    // Messages count cases from 1, so index 1 is "case 2". Only the first case asked for is named,
    // though index 0 is requested as well.
    EXPECT_EQ(s_lastError, "Unable to get results for case 2");
    EXPECT_TRUE(failed.HasMember("iSec"));
    EXPECT_TRUE(failed.HasMember("iTask"));
    EXPECT_FALSE(failed.HasMember("results"));

    const rapidjson::Document forced = Ask(broken, {1, 0}, true);
    ASSERT_EQ(forced["results"].Size(), 2U);
    EXPECT_TRUE(forced["results"][0]["status"].GetBool());
    // The forced solve answers from its own result and neither replaces nor repairs the
    // document's.
    EXPECT_EQ(broken.pData()->getSection(0).Task(0).m_result, kept);
    EXPECT_EQ(kept->m_uls, nullptr);
}

TEST_F(CaseResults, ACompileNamesEveryCaseItCouldNotWorkOut)
{
    std::vector<PellixApp::CaseSlot> slots;
    std::string err;
    EXPECT_TRUE(s_app->CompileCaseResults(0, 0, {1, 0}, err, slots, OutputOptions(true)));
    EXPECT_EQ(err, "");
    EXPECT_EQ(slots.size(), 2U);

    // Without its strength mesh the result answers no case.
    PellixApp broken = BeamProject(kLoads);
    AnalysisTask& task = broken.pData()->getSection(0).Task(0);
    task.m_result =
        std::make_shared<AnalysisResult>(*s_app->pData()->getSection(0).Task(0).m_result);
    task.m_result->m_uls.reset();
    // Emptied by hand, as the first call left two slots and the check below expects none after a
    // failure.
    slots.clear();
    EXPECT_FALSE(broken.CompileCaseResults(0, 0, {3, 0}, err, slots, OutputOptions(true)));
    // Every failed case is named, counted from 1 and in the order asked: indices 3 and 0 become 4
    // and 1.
    EXPECT_EQ(err, "Unable to get results for cases 4, 1");
    EXPECT_TRUE(slots.empty());
    // Even the zero-load case needs the strength mesh. The exact match below also shows that the
    // earlier message is replaced, not added to.
    EXPECT_FALSE(broken.CompileCaseResults(0, 0, {2}, err, slots, OutputOptions(true)));
    EXPECT_EQ(err, "Unable to get results for case 3");
}

TEST_F(CaseResults, DetailsOfInvalidIndicesAreDefaults)
{
    const UlsOutputOptions uls(true);
    const SlsOutputOptions sls(true);
    // Each entry has one index out of range: a second section, a second task, the first case past
    // the five loads, and a negative section.
    for (const auto& [iSec, iTask, iCase] :
         std::vector<std::tuple<int, int, int>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {-1, 0, 0}})
    {
        SCOPED_TRACE(std::to_string(iSec) + " " + std::to_string(iTask) + " " +
                     std::to_string(iCase));
        const CaseULSDetails u = s_app->CaseULSDetails(iSec, iTask, iCase, uls, false);
        EXPECT_FALSE(u.status);
        EXPECT_TRUE(u.pointResults.empty());
        const CaseSLSDetails s = s_app->CaseSLSDetails(iSec, iTask, iCase, sls, false);
        EXPECT_EQ(s.crackedStatus, UNDEFINED);
    }
    // The indices are valid here, so the default status comes from the options built with false.
    const CaseULSDetails none = s_app->CaseULSDetails(0, 0, 0, UlsOutputOptions(false), false);
    EXPECT_FALSE(none.status);
}

} // namespace
