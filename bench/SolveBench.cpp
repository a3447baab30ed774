// Solving a task end to end: a "ULS + SLS" load task, long term, creep 2.0, on the bench
// section (300 x 500, 3 bars of 20 mm at the bottom and 2 of 12 mm at the top, EC2 C30/37 and
// B500B). Wall time per solve with one thread and with all of them, and for each of the five
// meshes of such a task the number of integrations its build needs and its result points.

#include "VmData/CSection.h"
#include "VmUtil/Unit.h"
#include "bench/BenchSection.h"
#include "bench/CountingIntegrator.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "results/ResultMesh.h"
#include "solver/CIntegration9.h"
#include "solver/Solver.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::DetailedIntegrationResult;
using Kavro::Data::Pellix9::IntegrationResult;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Data::Pellix9::ResultMesh;
using Kavro::Data::Pellix9::ResultSurface;
using Kavro::Data::Pellix9::ResultVolume;
using Kavro::Data::Pellix9::StrainLimitedDeformation;
using Kavro::Data::Pellix9::UniaxialDeformationResults;
using Kavro::Tarnex::Pellix9::CIntegration9;
using Kavro::Tarnex::Pellix9::Solver;
using Kavro::Tarnex::Pellix9::SolverSettings;

struct Project
{
    CPellixData data{L"EC2_GB_04", CUnit()};
    PellixSection section;

    Project()
    {
        const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
        const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
        CSection geometry(L"bench");
        geometry.AddComponent(Kavro::Bench::BenchBeam(concrete, rebar));
        section = PellixSection(geometry);
        Pellix9::AnalysisTask& task = section.AddTask();
        task.m_action = LOADACTION_LOAD;
        task.m_state = LOADSTATE_ULS_SLS;
        task.m_load_term = LOADTERM_LONG;
        task.m_creep_coefficients[0] = 2.0;
    }
};

/// Runs the solver with one thread: the system pool, which the parallel sections run on too,
/// limited to one.
class OneThread
{
public:
    OneThread() : m_pool(tbb::global_control::max_allowed_parallelism, 1) {}
    OneThread(const OneThread&) = delete;
    OneThread& operator=(const OneThread&) = delete;

private:
    tbb::global_control m_pool;
};

void SolveTask(benchmark::State& state)
{
    Project project;
    std::optional<OneThread> single;
    if (state.range(0) == 1)
        single.emplace();
    for (auto _ : state)
    {
        Solver::SolveTask(project.data, project.section, 0);
        benchmark::DoNotOptimize(project.section.Task(0).m_result.get());
    }
    state.SetLabel(state.range(0) == 1 ? "one thread" : "all threads");
}
BENCHMARK(SolveTask)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

using Kavro::Data::Counting::CountingIntegrator;
using Kavro::Data::Counting::SettingsProbe;

/// One mesh of the solved task, as the solve makes it: (part, load term, tension).
void BuildMesh(benchmark::State& state, Tarnex::Pellix9::SolutionType type, LoadTerm term,
               MatTension tension)
{
    Project project;
    const SolverSettings settings = SettingsProbe::GetSolverSettings(
        project.data, project.section, 0, type, term,
        type == Tarnex::Pellix9::Strength ? LOADSTATE_ULS : LOADSTATE_SLS);
    std::atomic<std::uint64_t> count{0};
    std::uint64_t points = 0;
    for (auto _ : state)
    {
        auto inner = std::make_unique<CIntegration9>(settings);
        inner->SetTension(tension);
        const ResultMesh mesh(new CountingIntegrator(std::move(inner), count));
        points = mesh.m_volume.PointCount();
        benchmark::DoNotOptimize(points);
    }
    state.counters["integrations"] =
        benchmark::Counter(static_cast<double>(count.load()), benchmark::Counter::kAvgIterations);
    state.counters["resultPoints"] = static_cast<double>(points);
}
BENCHMARK_CAPTURE(BuildMesh, strength, Tarnex::Pellix9::Strength, LOADTERM_TASK, MATTENSION_CRACKED)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BuildMesh, uncracked, Tarnex::Pellix9::ServiceabilityUncracked, LOADTERM_TASK,
                  MATTENSION_UNCRACKED)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BuildMesh, cracked, Tarnex::Pellix9::ServiceabilityCracked, LOADTERM_TASK,
                  MATTENSION_CRACKED)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BuildMesh, shortTermUncracked, Tarnex::Pellix9::ServiceabilityUncracked,
                  LOADTERM_SHORT, MATTENSION_UNCRACKED)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BuildMesh, shortTermCracked, Tarnex::Pellix9::ServiceabilityUncracked,
                  LOADTERM_SHORT, MATTENSION_CRACKED)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
