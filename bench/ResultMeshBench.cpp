// Building the interaction geometry of the test rectangle and answering loads with strain planes:
// wall time and the number of integrator calls, which dominate a real solve.

#include "VmGeom/Geometry3D.h"
#include "results/ResultMesh.h"
#include "results/detail/Parallel.h"
#include "support/TestIntegrator.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <memory>
#include <random>
#include <vector>

namespace
{

using Kavro::Data::Pellix9::Deformation;
using Kavro::Data::Pellix9::IntegrationResult;
using Kavro::Data::Pellix9::PellixLoad;
using Kavro::Data::Pellix9::ResultMesh;
using Kavro::Tests::IntegratorOptions;
using Kavro::Tests::IntegratorProbe;
using Kavro::Tests::TestIntegrator;

constexpr double kWidth = 0.3;
constexpr double kDepth = 0.5;

// The probe is shared with the caller, who reads its integration count after the build. release()
// hands the integrator to the mesh as a raw pointer, so nothing in this function deletes it.
std::unique_ptr<ResultMesh> BuildMesh(int refinementPoints,
                                      const std::shared_ptr<IntegratorProbe>& probe)
{
    IntegratorOptions options;
    options.refinementPoints = refinementPoints;
    return std::make_unique<ResultMesh>(
        TestIntegrator::Rectangle(kWidth, kDepth, {}, options, probe).release());
}

/// Loads spread through the volume: fractions of the loads of random limit planes.
std::vector<PellixLoad> Loads(const TestIntegrator& section, int count)
{
    // The fixed seed gives the same draws on every call, so runs with different thread counts on
    // equal meshes search the same loads.
    std::mt19937 random(1000);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> fraction(0.05, 0.95);
    const Vec3<double> limits = section.GetDeformationLimits();
    std::vector<PellixLoad> loads;
    for (int i = 0; i < count; ++i)
    {
        const Deformation d(unit(random) * limits.x, unit(random) * limits.y,
                            unit(random) * limits.z);
        // Dividing by its utilisation stretches or shrinks the random plane to the limit: a plane
        // at 0.4 is multiplied by 2.5. The fraction then scales the load of that limit plane, not
        // its strains, so a draw of 0.5 gives half the limit load.
        loads.push_back(section.LoadOf(d / section.UtilisationOf(d)) * fraction(random));
    }
    return loads;
}

void BuildRectangleMesh(benchmark::State& state)
{
    // One probe serves all iterations and its count keeps growing; kAvgIterations below divides
    // it, so 9000 calls over 3 builds are reported as 3000.
    const auto probe = std::make_shared<IntegratorProbe>();
    std::uint64_t points = 0;
    for (auto _ : state)
    {
        // The mesh lives inside the loop body, so its destruction is timed along with its
        // construction.
        const auto mesh = BuildMesh(static_cast<int>(state.range(0)), probe);
        points = mesh->m_volume.PointCount();
        benchmark::DoNotOptimize(points);
    }
    state.counters["integrations"] = benchmark::Counter(
        static_cast<double>(probe->integrations.load()), benchmark::Counter::kAvgIterations);
    state.counters["volumePoints"] = static_cast<double>(points);
}
BENCHMARK(BuildRectangleMesh)->Arg(150)->Arg(500)->Unit(benchmark::kMillisecond);

/// Arguments: refinement points of the mesh, threads of the pool during the search (0: all).
void Answer1000Loads(benchmark::State& state)
{
    const auto probe = std::make_shared<IntegratorProbe>();
    const auto mesh = BuildMesh(static_cast<int>(state.range(0)), probe);
    // The cast is unchecked and holds only because BuildMesh puts a TestIntegrator into the mesh.
    // The reference must not outlive the mesh.
    const auto& section = *static_cast<const TestIntegrator*>(mesh->m_integrator);
    const std::vector<PellixLoad> loads = Loads(section, 1000);
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1))
                                           : tbb::info::default_concurrency();
    // Set after the mesh is built, so the limit leaves the build alone and governs the searches
    // until the function returns.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads));
    // Taken after the build and the drawing of loads, so that neither enters the reported count.
    // With 5000 calls here and 25000 at the end of two iterations, the report is 10000 per
    // iteration.
    const std::uint64_t buildCalls = probe->integrations;
    int found = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter reports the loads found in the last pass, at most
        // 1000, and not a sum over iterations.
        found = 0;
        for (const PellixLoad& load : loads)
        {
            bool f = false;
            const IntegrationResult r = mesh->GetResponseTo(load, f);
            benchmark::DoNotOptimize(r);
            found += f ? 1 : 0;
        }
    }
    state.counters["integrations"] =
        benchmark::Counter(static_cast<double>(probe->integrations.load() - buildCalls),
                           benchmark::Counter::kAvgIterations);
    state.counters["found"] = found;
    state.counters["threads"] = threads;
    // Wall time of one load, in seconds (shown with its unit).
    state.counters["perLoad"] = benchmark::Counter(
        static_cast<double>(loads.size()), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(Answer1000Loads)
    ->ArgNames({"points", "threads"})
    ->Args({150, 1})
    ->Args({150, 0})
    ->Args({500, 1})
    ->Args({500, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// Point location in the volume of the rectangle: all tetrahedra holding a load (through the
/// index), per load.
void LocateLoads(benchmark::State& state)
{
    const auto probe = std::make_shared<IntegratorProbe>();
    const auto mesh = BuildMesh(150, probe);
    const auto& section = *static_cast<const TestIntegrator*>(mesh->m_integrator);
    const std::vector<PellixLoad> loads = Loads(section, 1000);
    // Grows over all iterations and is not reported; it gives the lookups a result that the
    // optimiser has to keep.
    std::size_t hits = 0;
    for (auto _ : state)
    {
        for (const PellixLoad& load : loads)
            hits += mesh->m_volume.GetInterpolatedResults(load).size();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["tetrahedra"] = static_cast<double>(mesh->m_volume.TetraCount());
    // The rate is loads times iterations over elapsed time, and kInvert turns it into seconds per
    // load: 1000 loads, 2 iterations and 4 s give 500 per second, hence 0.002 s. Without
    // UseRealTime the elapsed time is the main thread's CPU time.
    state.counters["perLoad"] = benchmark::Counter(
        static_cast<double>(loads.size()), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(LocateLoads)->Unit(benchmark::kMillisecond);

/// The grain of the volume's parallel loops: containment tests of the volume's tetrahedra,
/// `range(0)` of them, on the calling thread (range(1) = 0) or on the pool (1).
void ContainmentLoop(benchmark::State& state)
{
    const auto probe = std::make_shared<IntegratorProbe>();
    // Static, so the first call builds the mesh and later calls, for other arguments or iteration
    // counts, reuse it. Only the first call's probe reaches the integrator.
    static const auto mesh = BuildMesh(150, probe);
    const auto& volume = mesh->m_volume;
    const auto count = static_cast<std::size_t>(state.range(0));
    // Needs a volume of at least eight points.
    const PellixLoad load = volume.PointLoad(7) * 0.5;
    // The modulo wraps round the tetrahedra when more tests are asked for than the volume has:
    // with 5000 of them, test 5001 takes number 1. The pool may run this from several threads at
    // once, so it only reads shared data and keeps the weights local.
    const auto test = [&](std::size_t i)
    {
        const auto& t = volume.Faces()[i % volume.Faces().size()].m_vertices;
        std::array<double, 4> w{};
        return Kavro::isInTetrahedron(volume.PointLoad(t[0]).Vector(),
                                      volume.PointLoad(t[1]).Vector(),
                                      volume.PointLoad(t[2]).Vector(),
                                      volume.PointLoad(t[3]).Vector(), load.Vector(), w);
    };
    for (auto _ : state)
    {
        if (state.range(1) == 0)
        {
            std::size_t hits = 0;
            for (std::size_t i = 0; i < count; ++i)
                hits += test(i) ? 1 : 0;
            benchmark::DoNotOptimize(hits);
        }
        else
        {
            // The pool branch takes the size of a selection, where the serial branch only adds up
            // a count, so its time includes gathering the chosen indices.
            benchmark::DoNotOptimize(
                Kavro::Data::Pellix9::detail::ParallelSelect(count, test).size());
        }
    }
}
// Real time is needed for the comparison, since the calling thread's CPU time would miss work done
// by the pool's other threads.
BENCHMARK(ContainmentLoop)
    ->ArgNames({"tests", "pool"})
    ->ArgsProduct({{256, 2048, 16384, 65536}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
