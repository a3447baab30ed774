// One exact integration of the bench section under a strain plane that puts the neutral axis
// through the section at an angle: the cost of every point of the interaction geometry.

#include "BenchSection.h"
#include "solver/CIntegration9.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace
{

using Kavro::Data::Pellix9::Deformation;
using Kavro::Tarnex::Pellix9::CIntegration9;

void IntegrateBenchSection(benchmark::State& state)
{
    const auto settings = Kavro::Bench::BenchSectionSettings();
    const CIntegration9 integrator(settings);
    // Top corner at about 3.5‰ in compression, bending about both axes.
    const Deformation deformation(0.001, -0.012, 0.004);
    std::size_t edges = 0;
    for (const auto& polygon : settings.components.at(0).Polygons(0.0))
        edges += static_cast<std::size_t>(polygon.NumPoint());
    const std::size_t bars = settings.components.at(0).Concrete().Bars().size();
    for (auto _ : state)
    {
        auto result = integrator.Integrate(deformation);
        benchmark::DoNotOptimize(result);
    }
    state.counters["edges"] = benchmark::Counter(static_cast<double>(edges));
    state.counters["bars"] = benchmark::Counter(static_cast<double>(bars));
    state.counters["edges/s"] = benchmark::Counter(static_cast<double>(edges * state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["bars/s"] = benchmark::Counter(static_cast<double>(bars * state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(IntegrateBenchSection);

} // namespace
