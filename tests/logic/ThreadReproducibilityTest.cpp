// A circular column drawn with a thousand outline vertices: its strength mesh and its case results
// must come out the same to the last digit whatever the number of threads and however often
// they are worked out. Engineers compare runs; a number that moves between two of them is wrong
// in one.

#include "VmData/CPolygon.h"
#include "VmData/CSection.h"
#include "VmUtil/Json.h"
#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "Sanitizers.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

// The sanitizer builds, many times slower, check fewer cases: they are there for the races.
#if defined(PX_THREAD_SANITIZER) || defined(PX_ADDRESS_SANITIZER)
constexpr int kCases = 6;
constexpr int kRounds = 1;
#else
constexpr int kCases = 40;
constexpr int kRounds = 2;
#endif

/// A 1 m circle of 1000 vertices, 24 bars of 20 mm on a 0.8 m circle, EC2 C30/37 and B500B, one
/// strength task solved with `threads` threads.
std::unique_ptr<PellixApp> SolvedColumn(std::size_t threads)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    auto app = std::make_unique<PellixApp>();
    CUnit units;
    units.SetUnitSi();
    app->New(L"EC2_GB_04", units);
    CPellixData& data = *app->pData();
    const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    std::vector<Vec2<double>> outline;
    for (int i = 0; i < 1000; ++i)
    {
        const double a = 2.0 * std::numbers::pi * i / 1000.0;
        outline.emplace_back(0.5 * std::cos(a), 0.5 * std::sin(a));
    }
    CSecComp column(MAT_CONCRETE, 0);
    column.SetPolygons({CPolygon(outline, POLY_SOLID)});
    column.SetMaterialGrade(concrete);
    std::vector<CBar> bars;
    for (int i = 0; i < 24; ++i)
    {
        const double a = 2.0 * std::numbers::pi * i / 24.0;
        CBar bar;
        bar.SetPosition({0.4 * std::cos(a), 0.4 * std::sin(a)});
        bar.SetDiameter(0.020);
        bar.SetGrade(rebar);
        bars.push_back(bar);
    }
    column.SetBars(bars);
    CSection geometry(L"column");
    geometry.AddComponent(column);
    app->AddSection(geometry);
    app->addTask(0);
    data.getSection(0).Task(0).m_state = LOADSTATE_ULS;
    app->SolveTask(data.getSection(0), 0);
    return app;
}

const ResultMesh& Mesh(PellixApp& app)
{
    return *app.pData()->getSection(0).Task(0).m_result->m_uls;
}

/// Loads in directions spread over all octants, each from 5 % to 110 % of the way to the failure
/// point of its ray: inside the capacity, near the surface and beyond it.
std::vector<int> AddCases(PellixApp& app)
{
    const ResultMesh& mesh = Mesh(app);
    std::vector<int> cases;
    for (int i = 0; i < kCases; ++i)
    {
        // Golden-angle directions, scaled so that forces and moments weigh alike.
        const double z = 1.0 - (2.0 * i + 1.0) / kCases;
        const double r = std::sqrt(1.0 - z * z);
        const double a = i * std::numbers::pi * (3.0 - std::sqrt(5.0));
        const Vec3<double> direction{z * 8e6, r * std::cos(a) * 1e6, r * std::sin(a) * 1e6};
        const double utilisation = mesh.m_volume.GetUtilisation(PellixLoad(direction));
        const double fraction = 0.05 + 1.05 * ((i * 7) % kCases) / kCases;
        app.setCaseInput(0, 0, i, direction * (fraction / utilisation));
        cases.push_back(i);
    }
    return cases;
}

/// The case results' text, worked out afresh with `threads` threads.
std::string CaseText(PellixApp& app, const std::vector<int>& cases, std::size_t threads)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    app.pData()->getSection(0).Task(0).ClearResultCache();
    rapidjson::Document doc;
    doc.SetObject();
    std::string err;
    EXPECT_TRUE(app.GetCaseResults(0, 0, cases, doc, err, false)) << err;
    return Util::JSONUtility::GetJsonStringUtf8(doc["results"]);
}

TEST(ThreadReproducibility, ThousandVertexCircleAnswersAlikeOnOneTwoAndEightThreads)
{
    const auto app = SolvedColumn(1);
    {
        // The mesh built on eight threads has every point where one thread puts it.
        const auto parallel = SolvedColumn(8);
        const ResultVolume& one = Mesh(*app).m_volume;
        const ResultVolume& eight = Mesh(*parallel).m_volume;
        ASSERT_EQ(one.PointCount(), eight.PointCount());
        ASSERT_EQ(one.TetraCount(), eight.TetraCount());
        for (std::uint64_t i = 0; i < one.PointCount(); ++i)
        {
            const Vec3<double> a = one.PointLoad(i).Vector();
            const Vec3<double> b = eight.PointLoad(i).Vector();
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k]))
                    << "point " << i;
        }
    }

    const std::vector<int> cases = AddCases(*app);
    const std::string reference = CaseText(*app, cases, 1);
    ASSERT_NE(reference.find("\"status\""), std::string::npos);
    for (int round = 0; round < kRounds; ++round)
    {
        for (const std::size_t threads : {8, 2, 1, 8})
        {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << threads << " threads");
            const std::string text = CaseText(*app, cases, threads);
            std::size_t at = 0;
            while (at < text.size() && at < reference.size() && text[at] == reference[at])
                ++at;
            EXPECT_EQ(text, reference) << "first difference at character " << at << ": ..."
                                       << text.substr(at > 80 ? at - 80 : 0, 160);
        }
    }
}

} // namespace
