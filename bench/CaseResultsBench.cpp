// Case results of a request of 1000 load cases, through the facade's GetCaseResults: the task of
// the solve benchmark ("ULS + SLS" load task, long term, creep 2.0, on the 300 x 500 bench
// section with EC2 C30/37 and B500B), its cases spread inside the strength volume with a fixed
// seed. Runs with a cold cache (emptied before each request) and a warm one, each with the system
// thread pool limited to 1 and 2 threads and with all of them: the limit the program's parallel
// work obeys. Reports the wall time per 1000 cases and per case, the processor time of all
// threads per case, the integrations per case of the strength and the two long-term
// serviceability meshes, and the cache hits per request.

#include "VmData/CSection.h"
#include "bench/BenchProject.h"
#include "bench/CountingIntegrator.h"
#include "logic/PellixApp.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "solver/CIntegration9.h"
#include "solver/Solver.h"

#include "bench/ProcessTimes.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::IntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::ResultMesh;
using Kavro::Data::Pellix9::ResultSurface;
using Kavro::Data::Pellix9::ResultVolume;
using Kavro::Data::Pellix9::StrainLimitedDeformation;
using Kavro::Data::Pellix9::UniaxialDeformationResults;
using Kavro::Tarnex::Pellix9::CIntegration9;
using Kavro::Tarnex::Pellix9::Solver;

constexpr int kCases = 1000;

using Kavro::Data::Counting::CountingIntegrator;
using Kavro::Data::Counting::SettingsProbe;

/// The solved bench task with 1000 cases, its strength and long-term serviceability meshes
/// rebuilt on counting integrators. Made once for every run.
struct Bench
{
    PellixApp app;
    std::atomic<std::uint64_t> integrations{0};
    std::vector<int> cases;

    Bench()
    {
        CPellixData& data = *app.pData();
        AnalysisTask& task = Kavro::Bench::MakeBenchProject(app, LOADSTATE_ULS_SLS);
        task.m_load_term = LOADTERM_LONG;
        task.m_creep_coefficients[0] = 2.0;
        app.SolveTask(data.getSection(0), 0);

        Pellix9::AnalysisResult& result = *task.m_result;
        const auto counted = [&](Tarnex::Pellix9::SolutionType type, MatTension tension)
        {
            auto inner = std::make_unique<CIntegration9>(SettingsProbe::GetSolverSettings(
                data, data.getSection(0), 0, type, LOADTERM_TASK,
                type == Tarnex::Pellix9::Strength ? LOADSTATE_ULS : LOADSTATE_SLS));
            inner->SetTension(tension);
            return std::make_shared<ResultMesh>(
                new CountingIntegrator(std::move(inner), integrations));
        };
        result.m_uls = counted(Tarnex::Pellix9::Strength, MATTENSION_CRACKED);
        result.m_slsUncracked =
            counted(Tarnex::Pellix9::ServiceabilityUncracked, MATTENSION_UNCRACKED);
        result.m_slsCracked = counted(Tarnex::Pellix9::ServiceabilityCracked, MATTENSION_CRACKED);

        // Directions drawn uniformly; each load a random fraction of the way to the boundary.
        std::mt19937_64 draw(20261214);
        std::normal_distribution<double> normal;
        std::uniform_real_distribution<double> fraction(0.05, 0.95);
        const ResultMesh& strength = *result.m_uls;
        while (static_cast<int>(task.m_cases.size()) < kCases)
        {
            // Scale the moments so that the directions spread over the volume's shape.
            const PellixLoad direction(
                Vec3<double>{normal(draw) * 1e6, normal(draw) * 1e5, normal(draw) * 1e5});
            const double utilisation = strength.GetResponseTo(direction).utilisation;
            if (!std::isfinite(utilisation) || utilisation <= 0.0)
                continue;
            const double scale = fraction(draw) / utilisation;
            task.addCase(Pellix9::AnalysisCase(
                Vec3<double>{direction.fx * scale, direction.myy * scale, direction.mzz * scale}));
        }
        cases.resize(kCases);
        std::iota(cases.begin(), cases.end(), 0);
    }

    AnalysisTask& Task() { return app.pData()->getSection(0).Task(0); }
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

using Kavro::Bench::ProcessCpuSeconds;

void CaseResults(benchmark::State& state, bool warm)
{
    Bench& bench = TheBench();
    std::optional<tbb::global_control> limit;
    if (state.range(0) > 0)
        limit.emplace(tbb::global_control::max_allowed_parallelism,
                      static_cast<std::size_t>(state.range(0)));
    if (warm)
    {
        rapidjson::Document doc;
        doc.SetObject();
        std::string err;
        bench.app.GetCaseResults(0, 0, bench.cases, doc, err, false);
    }
    std::uint64_t integrations = 0;
    double hits = 0;
    double wall = 0.0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        if (!warm)
        {
            state.PauseTiming();
            bench.Task().ClearResultCache();
            state.ResumeTiming();
        }
        int cached = 0;
        for (int c : bench.cases)
            cached += bench.Task().DoesULSCacheExist(c) ? 1 : 0;
        const std::uint64_t before = bench.integrations.load();
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        rapidjson::Document doc;
        doc.SetObject();
        std::string err;
        if (!bench.app.GetCaseResults(0, 0, bench.cases, doc, err, false))
            state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(doc);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuBefore;
        integrations += bench.integrations.load() - before;
        hits += cached;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["integrationsPerCase"] = static_cast<double>(integrations) / iterations / kCases;
    state.counters["cacheHits"] = hits / iterations;
    state.counters["msPerCase"] = 1e3 * wall / iterations / kCases;
    state.counters["cpuMsPerCase"] = 1e3 * cpu / iterations / kCases;
    state.SetLabel(std::string(warm ? "warm" : "cold") + ", " +
                   (state.range(0) == 0 ? std::string("all") : std::to_string(state.range(0))) +
                   " thread(s); wall time per 1000 cases");
}

BENCHMARK_CAPTURE(CaseResults, cold, false)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(CaseResults, warm, true)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
