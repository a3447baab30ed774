// The strength mesh of the bench task (300 x 500, 3 bars of 20 mm at the bottom and 2 of 12 mm at
// the top, EC2 C30/37 and B500B; the strength part of a "ULS + SLS" long-term task): the time to
// build it, and the time and integrations of the search for the strain plane that answers a load.
//
// The load searches run one load at a time on one thread of the pool (pin the program to one core
// with taskset for figures that others' work does not disturb). Loads are drawn with a fixed seed:
// directions spread over all octants, each a random fraction from 0.05 to 1.3 of the way to the
// failure boundary along its ray, so that some lie outside the volume. The loads are answered by
// the plain search and by the strength results' route, which also finds the failure point of each
// load's ray on the section's own surface. Each load is timed on its own, in wall time and in the
// thread's CPU time (which leaves out the time the thread waited for a core on a busy machine);
// the report gives the median, mean, 99th percentile and maximum over the loads, the slowest over
// the median, and the integrations of the slowest load and of all.

#include "bench/BenchSection.h"
#include "bench/CountingIntegrator.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "results/ResultMesh.h"
#include "solver/CIntegration9.h"
#include "solver/Solver.h"
#include "VmData/CSection.h"
#include "VmUtil/Unit.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Counting::CountingIntegrator;
using Kavro::Data::Counting::SettingsProbe;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ResultMesh;
using Kavro::Tarnex::Pellix9::CIntegration9;
using Kavro::Tarnex::Pellix9::SolverSettings;

/// The strength settings of the bench task.
SolverSettings StrengthSettings()
{
    CPellixData data{L"EC2_GB_04", CUnit()};
    const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    CSecComp beam(MAT_CONCRETE, 0);
    if (!beam.SetFromDesc(std::string("STD R 500 300")))
        throw std::runtime_error("bench section outline");
    beam.SetMaterialGrade(concrete);
    std::vector<CBar> bars = {Bench::BenchBar(-0.1, -0.2, 0.020), Bench::BenchBar(0.0, -0.2, 0.020),
                              Bench::BenchBar(0.1, -0.2, 0.020), Bench::BenchBar(-0.1, 0.2, 0.012),
                              Bench::BenchBar(0.1, 0.2, 0.012)};
    for (CBar& bar : bars)
        bar.SetGrade(rebar);
    beam.SetBars(bars);
    CSection geometry(L"bench");
    geometry.AddComponent(beam);
    PellixSection section(geometry);
    Pellix9::AnalysisTask& task = section.AddTask();
    task.m_action = LOADACTION_LOAD;
    task.m_state = LOADSTATE_ULS_SLS;
    task.m_load_term = LOADTERM_LONG;
    task.m_creep_coefficients[0] = 2.0;
    return SettingsProbe::GetSolverSettings(data, section, 0, Tarnex::Pellix9::Strength,
                                            LOADTERM_TASK, LOADSTATE_ULS);
}

std::unique_ptr<ResultMesh> StrengthMesh(std::atomic<std::uint64_t>& count)
{
    return std::make_unique<ResultMesh>(
        new CountingIntegrator(std::make_unique<CIntegration9>(StrengthSettings()), count));
}

/// The mesh the searches run on, built once.
struct SearchFixture
{
    std::atomic<std::uint64_t> integrations{0};
    std::unique_ptr<ResultMesh> mesh = StrengthMesh(integrations);
};

SearchFixture& Fixture()
{
    static SearchFixture fixture;
    return fixture;
}

std::vector<PellixLoad> Loads(const ResultMesh& mesh, int count)
{
    std::mt19937_64 draw(70);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> fraction(0.05, 1.3);
    std::vector<PellixLoad> loads;
    loads.reserve(count);
    while (static_cast<int>(loads.size()) < count)
    {
        // The moments scaled so that the directions spread over the volume's shape.
        const PellixLoad direction(
            Vec3<double>{normal(draw) * 1e6, normal(draw) * 1e5, normal(draw) * 1e5});
        const double utilisation = mesh.m_volume.GetUtilisation(direction);
        if (!std::isfinite(utilisation) || utilisation <= 0.0)
            continue;
        loads.push_back(direction * (fraction(draw) / utilisation));
    }
    return loads;
}

/// CPU time of the calling thread: unlike wall time, it leaves out the time the thread waited
/// for a core taken by other work on the machine.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Percentile(const std::vector<double>& sorted, double p)
{
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(at, sorted.size() - 1)];
}

/// Arguments: the number of loads; the route (0: `GetResponseTo`, the search with the failure
/// point where the ray crosses a facet; 1: `GetStrengthResponseTo`, the strength results' search
/// with the failure point on the section's own surface).
void SearchLoads(benchmark::State& state)
{
    SearchFixture& fixture = Fixture();
    const ResultMesh& mesh = *fixture.mesh;
    const std::vector<PellixLoad> loads = Loads(mesh, static_cast<int>(state.range(0)));
    const bool strength = state.range(1) != 0;
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    std::vector<double> seconds(loads.size());
    std::vector<double> cpu(loads.size());
    std::vector<std::uint64_t> calls(loads.size());
    // The first search on a mesh works out what every refinement volume starts from; a load
    // searched once before the timing keeps that out of the per-load figures.
    benchmark::DoNotOptimize(mesh.GetResponseTo(loads.front()));
    int converged = 0;
    for (auto _ : state)
    {
        converged = 0;
        for (std::size_t i = 0; i < loads.size(); ++i)
        {
            const std::uint64_t before = fixture.integrations.load();
            const double cpuStart = ThreadSeconds();
            const auto start = std::chrono::steady_clock::now();
            const DetailedIntegrationResult r = strength
                                                    ? mesh.GetStrengthResponseTo(loads[i])
                                                    : mesh.GetResponseTo(loads[i]);
            const auto end = std::chrono::steady_clock::now();
            cpu[i] = ThreadSeconds() - cpuStart;
            benchmark::DoNotOptimize(r);
            seconds[i] = std::chrono::duration<double>(end - start).count();
            calls[i] = fixture.integrations.load() - before;
            converged += r.converged ? 1 : 0;
        }
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const double median = Percentile(sorted, 0.5);
    const auto slowest = static_cast<std::size_t>(
        std::max_element(seconds.begin(), seconds.end()) - seconds.begin());
    state.counters["median_ms"] = median * 1e3;
    state.counters["mean_ms"] =
        std::accumulate(seconds.begin(), seconds.end(), 0.0) / static_cast<double>(seconds.size()) *
        1e3;
    state.counters["p99_ms"] = Percentile(sorted, 0.99) * 1e3;
    state.counters["max_ms"] = sorted.back() * 1e3;
    state.counters["max_over_median"] = sorted.back() / median;
    state.counters["slowest_integrations"] = static_cast<double>(calls[slowest]);
    state.counters["integrations_per_load"] =
        static_cast<double>(std::accumulate(calls.begin(), calls.end(), std::uint64_t{0})) /
        static_cast<double>(calls.size());
    std::sort(cpu.begin(), cpu.end());
    state.counters["cpu_median_ms"] = Percentile(cpu, 0.5) * 1e3;
    state.counters["cpu_max_ms"] = cpu.back() * 1e3;
    state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99) * 1e3;
    state.counters["cpu_max_over_median"] = cpu.back() / Percentile(cpu, 0.5);
    state.counters["converged"] = converged;
    state.SetLabel(std::string(strength ? "strength route" : "facet route") +
                   ", one thread; per-load times over " + std::to_string(loads.size()) + " loads");
}
BENCHMARK(SearchLoads)
    ->ArgNames({"loads", "strength"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// A load that once took thousands of integrations: a tension force with small moments.
void SearchHardLoad(benchmark::State& state)
{
    SearchFixture& fixture = Fixture();
    const ResultMesh& mesh = *fixture.mesh;
    const PellixLoad load(
        Vec3<double>{268252.73745417979, -15188.254085848561, -6362.2801558129049});
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    std::uint64_t calls = 0;
    for (auto _ : state)
    {
        const std::uint64_t before = fixture.integrations.load();
        const DetailedIntegrationResult r = mesh.GetResponseTo(load);
        benchmark::DoNotOptimize(r);
        calls = fixture.integrations.load() - before;
        state.counters["converged"] = r.converged ? 1 : 0;
    }
    state.counters["integrations"] = static_cast<double>(calls);
}
BENCHMARK(SearchHardLoad)->Unit(benchmark::kMillisecond);

/// Argument: threads of the pool (0: all).
void BuildStrengthMesh(benchmark::State& state)
{
    std::unique_ptr<tbb::global_control> limit;
    if (state.range(0) > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                      static_cast<std::size_t>(state.range(0)));
    std::atomic<std::uint64_t> count{0};
    std::uint64_t points = 0;
    for (auto _ : state)
    {
        const auto mesh = StrengthMesh(count);
        points = mesh->m_volume.PointCount();
        benchmark::DoNotOptimize(points);
    }
    state.counters["integrations"] =
        benchmark::Counter(static_cast<double>(count.load()), benchmark::Counter::kAvgIterations);
    state.counters["volumePoints"] = static_cast<double>(points);
    state.SetLabel(state.range(0) == 1 ? "one thread" : "all threads");
}
BENCHMARK(BuildStrengthMesh)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();


} // namespace
