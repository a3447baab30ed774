// Solving a task of a section with many outline vertices and many bars: a circle of 1 m diameter
// drawn with n vertices, with b bars of 20 mm on a circle of 0.8 m diameter, EC2 C30/37 and B500B,
// a short-term "ULS + SLS" load task. Wall time per solve (all threads) and the process's peak
// resident memory after the runs; the meshes of the previous solve are released before the next.

#include "VmData/CPolygon.h"
#include "VmData/CSection.h"
#include "VmUtil/Unit.h"
#include "bench/BenchSection.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "solver/Solver.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Tarnex::Pellix9::Solver;

struct Project
{
    CPellixData data{L"EC2_GB_04", CUnit()};
    PellixSection section;

    Project(int vertices, int barCount)
    {
        const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
        const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
        std::vector<Vec2<double>> outline;
        for (int i = 0; i < vertices; ++i)
        {
            const double a = 2.0 * M_PI * i / vertices;
            outline.emplace_back(0.5 * std::cos(a), 0.5 * std::sin(a));
        }
        CSecComp column(MAT_CONCRETE, 0);
        column.SetPolygons({CPolygon(outline, POLY_SOLID)});
        column.SetMaterialGrade(concrete);
        std::vector<CBar> bars;
        for (int i = 0; i < barCount; ++i)
        {
            const double a = 2.0 * M_PI * i / barCount;
            bars.push_back(Bench::BenchBar(0.4 * std::cos(a), 0.4 * std::sin(a), 0.020));
            bars.back().SetGrade(rebar);
        }
        column.SetBars(bars);
        CSection geometry(L"bench");
        geometry.AddComponent(column);
        section = PellixSection(geometry);
        Pellix9::AnalysisTask& task = section.AddTask();
        task.m_action = LOADACTION_LOAD;
        task.m_state = LOADSTATE_ULS_SLS;
        task.m_load_term = LOADTERM_SHORT;
    }
};

double PeakResidentMegabytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        throw std::runtime_error("getrusage failed");
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void SolveLargeSection(benchmark::State& state)
{
    Project project(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        Solver::SolveTask(project.data, project.section, 0);
        benchmark::DoNotOptimize(project.section.Task(0).m_result.get());
        state.PauseTiming();
        project.section.Task(0).m_result.reset();
        state.ResumeTiming();
    }
    state.counters["peakRssMB"] = PeakResidentMegabytes();
}
BENCHMARK(SolveLargeSection)
    ->ArgNames({"vertices", "bars"})
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Args({72, 10000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
