// Validity of fine outlines and the overlay of a fine steel component over concrete: both must
// stay near n log n in the number of points, whatever a drawing or a description holds.

#include "VmData/CSection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Kavro;
using namespace Kavro::Data;

namespace
{

/// A regular n-gon of circumradius 0.5 m.
CPolygon RegularPolygon(int n)
{
    std::vector<Vec2<double>> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double angle = 2.0 * std::numbers::pi * i / n;
        points.push_back({0.5 * std::cos(angle), 0.5 * std::sin(angle)});
    }
    return CPolygon(std::move(points), POLY_SOLID);
}

/// A star of n corners, alternately 0.2 m and 0.12 m from its centre.
CPolygon Star(int n)
{
    std::vector<Vec2<double>> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double angle = 2.0 * std::numbers::pi * i / n;
        const double radius = i % 2 == 0 ? 0.2 : 0.12;
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return CPolygon(std::move(points), POLY_SOLID);
}

void BM_ValidityOfRegularPolygon(benchmark::State& state)
{
    const std::vector<CPolygon> polygons{RegularPolygon(static_cast<int>(state.range(0)))};
    for (auto _ : state)
    {
        CSecGeom geometry;
        geometry.SetPolygons(polygons);
        benchmark::DoNotOptimize(geometry.NumPolygon());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ValidityOfRegularPolygon)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_OverlayOfStarOverRectangle(benchmark::State& state)
{
    CSection section;
    CSecComp concrete(MAT_CONCRETE, 0);
    concrete.SetFromDesc("STD R 800 600", true, 0.0);
    CSecComp steel(MAT_STEEL, 0);
    steel.SetPolygons({Star(static_cast<int>(state.range(0)))});
    section.AddComponent(concrete);
    section.AddComponent(steel);
    section.ComputeCompoundGeometry();
    for (auto _ : state)
    {
        CSection overlaid = section;
        overlaid.OverlayComponents();
        benchmark::DoNotOptimize(overlaid.Component(0).NumPolygon());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OverlayOfStarOverRectangle)
    ->Arg(400)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
