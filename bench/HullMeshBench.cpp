// Convex hull and tetrahedral mesh of interaction-volume-sized point sets.

#include "VmGeom/ConvexHull.h"
#include "VmGeom/Tetrahedron3DMesh.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

/// Points like a result volume's: most near a closed surface, the rest inside.
std::vector<Vec3<double>> VolumeLikePoints(int count)
{
    // The fixed seed gives both benchmarks the same points for the same count, so their times can
    // be compared.
    std::mt19937 generator(1234);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> fraction(0.05, 1.0);
    std::vector<Vec3<double>> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
    {
        Vec3<double> p(normal(generator), normal(generator), normal(generator));
        // Normalising three normal draws gives a uniformly spread direction. Even indices stay on
        // the unit sphere and odd ones move inwards to 0.05 to 1 of the radius: of 500 points, 250
        // lie on the surface.
        p = p.normalized() * (i % 2 == 0 ? 1.0 : fraction(generator));
        // Stretches the sphere into an ellipsoid with very unequal axes: (0.6, 0.8, 0) becomes
        // (600000, 160000, 0).
        points.emplace_back(p.x * 1e6, p.y * 2e5, p.z * 1.5e5);
    }
    return points;
}

void BM_ConvexHull(benchmark::State& state)
{
    const auto points = VolumeLikePoints(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        Kavro::Util::CConvexHull hull(points);
        benchmark::DoNotOptimize(hull.getHullTriangles().data());
    }
}

void BM_TetrahedronMesh(benchmark::State& state)
{
    const auto points = VolumeLikePoints(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // The temporary mesh is destroyed within the timed loop, so `auto` without a reference
        // keeps the tetrahedra as a value of their own.
        const auto tetrahedra = Kavro::Util::Mesh::CTetrahedron3DMesh(points).getTetrahedronMesh();
        benchmark::DoNotOptimize(tetrahedra.data());
    }
}

} // namespace

BENCHMARK(BM_ConvexHull)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TetrahedronMesh)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
