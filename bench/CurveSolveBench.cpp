// Solving a task whose concrete has a pasted explicit curve, against the number of the curve's
// points: the "ULS" load task of the bench section (300 x 500, 3 bars of 20 mm at the bottom and
// 2 of 12 mm at the top, EC2 C30/37 and B500B), with C30/37's ultimate compression curve replaced
// by the parabola-rectangle of EN 1992-1-1 3.1.7 (fcd 20 MPa, 0.2 % and 0.35 %) sampled at n
// points, pasted through the facade as a user would. Wall time per solve, with the number of
// points as the complexity argument, so that the fitted growth shows in the report. Also the
// paste itself, typed from the origin outwards and from the curve's end inwards.

#include "VmData/CSection.h"
#include "bench/BenchProject.h"
#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::AnalysisTask;

/// The parabola-rectangle as typed lines "strain,stress" (m/m, MPa, compression negative),
/// from the origin to 0.35 % in `points` equal steps of strain.
std::string ParabolaRectangle(int points)
{
    std::string text;
    char line[64];
    for (int i = 0; i < points; ++i)
    {
        const double e = 0.0035 * i / (points - 1);
        const double r = e < 0.002 ? 1.0 - (1.0 - e / 0.002) * (1.0 - e / 0.002) : 1.0;
        std::snprintf(line, sizeof line, "%.17g,%.17g\n", -e, -20.0 * r);
        text += line;
    }
    return text;
}

/// B500B's design law of EN 1992-1-1 3.2.7 (b), typed in tension: elastic (Es 200 GPa) to
/// fyd 435 MPa, level to 2.25 %, in `points` equal steps of strain.
std::string ElasticPlastic(int points)
{
    std::string text;
    char line[64];
    for (int i = 0; i < points; ++i)
    {
        const double e = 0.0225 * i / (points - 1);
        std::snprintf(line, sizeof line, "%.17g,%.17g\n", e, std::fmin(200000.0 * e, 435.0));
        text += line;
    }
    return text;
}

struct Project
{
    PellixApp app;
    int concrete = 0;
    int rebar = 0;

    Project()
    {
        Kavro::Bench::MakeBenchProject(app, LOADSTATE_ULS);
        CPellixData& data = *app.pData();
        // The pasted points are read in MPa and m/m.
        CUnit units = data.Units();
        units.SetUnitString(DIM_STRESS, L"MPa");
        units.SetUnitString(DIM_STRAIN, L"m/m");
        data.SetUnits(units);
        concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
        rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    }

    void Paste(const std::string& points) { Paste(MAT_CONCRETE, LOADSIGN_COMPRESSION, points); }

    void Paste(MatType type, LoadSign sign, const std::string& points)
    {
        std::string text = points;
        std::string error;
        if (!app.setExplicitCurve(type, type == MAT_CONCRETE ? concrete : rebar, LOADSTATE_ULS,
                                  sign, text, error))
            throw std::runtime_error("the bench curve was refused: " + error);
    }
};

void SolveWithCurve(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    Project project;
    project.Paste(ParabolaRectangle(points));
    for (auto _ : state)
    {
        project.app.SolveTask(project.app.pData()->getSection(0), 0);
        benchmark::DoNotOptimize(project.app.pData()->getSection(0).Task(0).m_result.get());
    }
    state.SetComplexityN(points);
}
BENCHMARK(SolveWithCurve)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

/// The same with B500B's curve pasted instead, which each of the five bars reads.
void SolveWithBarCurve(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    Project project;
    project.Paste(MAT_REINFORCEMENT, LOADSIGN_TENSION, ElasticPlastic(points));
    for (auto _ : state)
    {
        project.app.SolveTask(project.app.pData()->getSection(0), 0);
        benchmark::DoNotOptimize(project.app.pData()->getSection(0).Task(0).m_result.get());
    }
    state.SetComplexityN(points);
}
BENCHMARK(SolveWithBarCurve)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

void PasteCurve(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::string text = ParabolaRectangle(points);
    Project project;
    for (auto _ : state)
        project.Paste(text);
    state.SetComplexityN(points);
}
BENCHMARK(PasteCurve)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

/// The same points typed from the curve's end inwards, line for line in the reverse order.
void PasteCurveInwards(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::string outwards = ParabolaRectangle(points);
    std::string text;
    for (std::size_t end = outwards.size(); end > 0;)
    {
        const std::size_t start = outwards.rfind('\n', end - 2) + 1;
        text.append(outwards, start, end - start);
        end = start;
    }
    Project project;
    for (auto _ : state)
        project.Paste(text);
    state.SetComplexityN(points);
}
BENCHMARK(PasteCurveInwards)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

} // namespace
