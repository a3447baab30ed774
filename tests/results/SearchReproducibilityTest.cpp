// The same load on the same mesh must always give the same strain plane, whatever the number
// of threads that ran the parallel loops of the build and of the search: engineers compare
// runs, and a plane that changes between them is a wrong number in one of them.

#include "ResultsTestSupport.h"
#include "Sanitizers.h"

#include "results/ResultMesh.h"
#include "support/TestIntegrator.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{

using Kavro::ResultsTests::AllThreads;

using namespace Kavro::Data::Pellix9;
using Kavro::Tests::IntegratorOptions;
using Kavro::Tests::PlasticMaterial;
using Kavro::Tests::TestIntegrator;

// Every round searches all loads with all threads and, in the release build, once more with one
// thread. The sanitizer builds, many times slower, run one round with all threads: they are
// there to check the threads for races, the release build to check the answers for chance.
#if defined(PX_THREAD_SANITIZER) || defined(PX_ADDRESS_SANITIZER)
constexpr int kRounds = 1;
constexpr bool kAlsoOneThread = false;
#else
constexpr int kRounds = 20;
constexpr bool kAlsoOneThread = true;
#endif
constexpr int kLoadCount = 200;

/// The bits of one answer: found, then ex, kyy, kzz of the plane.
using Answer = std::array<std::uint64_t, 4>;

Answer Bits(bool found, const Deformation& d)
{
    return {found ? 1u : 0u, std::bit_cast<std::uint64_t>(d.ex),
            std::bit_cast<std::uint64_t>(d.kyy), std::bit_cast<std::uint64_t>(d.kzz)};
}

std::array<std::uint64_t, 3> LoadBits(const PellixLoad& load)
{
    return {std::bit_cast<std::uint64_t>(load.fx), std::bit_cast<std::uint64_t>(load.myy),
            std::bit_cast<std::uint64_t>(load.mzz)};
}

/// Loads between 5 % and 95 % of the way to the boundary, along the loads of limit planes in
/// random directions: every plane bends about a skew axis and carries an axial force.
std::vector<PellixLoad> Loads(const TestIntegrator& section)
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> fraction(0.05, 0.95);
    const Vec3<double> limits = section.GetDeformationLimits();
    std::vector<PellixLoad> loads;
    for (int i = 0; i < kLoadCount; ++i)
    {
        const Deformation d(unit(random) * limits.x, unit(random) * limits.y,
                            unit(random) * limits.z);
        loads.push_back(section.LoadOf(d / section.UtilisationOf(d)) * fraction(random));
    }
    return loads;
}

std::vector<Answer> SearchAll(const ResultMesh& mesh, const std::vector<PellixLoad>& loads,
                              int threads)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads));
    std::vector<Answer> answers;
    for (const PellixLoad& load : loads)
    {
        bool found = false;
        const IntegrationResult r = mesh.GetResponseTo(load, found);
        answers.push_back(Bits(found, r.deformation));
    }
    return answers;
}

std::unique_ptr<ResultMesh> Build(const std::function<std::unique_ptr<TestIntegrator>()>& make,
                                  int threads)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads));
    return std::make_unique<ResultMesh>(make().release());
}

struct SectionCase
{
    const char* name;
    std::function<std::unique_ptr<TestIntegrator>()> make;
};

std::vector<SectionCase> Sections()
{
    IntegratorOptions options;
    options.refinementPoints = 100;
    return {
        {"L-section", [=] { return TestIntegrator::LShape(0.4, 0.6, 0.15, 0.12, {}, options); }},
        {"T-section", [=] { return TestIntegrator::TShape(0.6, 0.7, 0.2, 0.15, {}, options); }},
    };
}

TEST(SearchReproducibility, SamePlanesWithOneThreadAndWithAll)
{
    const int all = AllThreads();
    for (const SectionCase& section : Sections())
    {
        SCOPED_TRACE(section.name);
        const auto mesh = Build(section.make, 1);

        // The build's own parallel loop: every point of the volume in the same place.
        {
            const auto parallel = Build(section.make, all);
            ASSERT_EQ(parallel->m_volume.PointCount(), mesh->m_volume.PointCount());
            ASSERT_EQ(parallel->m_volume.TetraCount(), mesh->m_volume.TetraCount());
            for (std::uint64_t i = 0; i < mesh->m_volume.PointCount(); ++i)
            {
                ASSERT_EQ(LoadBits(mesh->m_volume.PointLoad(i)),
                          LoadBits(parallel->m_volume.PointLoad(i)))
                    << "point " << i;
            }
        }

        const auto& integrator = *static_cast<const TestIntegrator*>(mesh->m_integrator);
        const std::vector<PellixLoad> loads = Loads(integrator);
        const std::vector<Answer> reference = SearchAll(*mesh, loads, 1);
        // Most loads must be answered, or the comparison below would compare failures only.
        const auto found = std::count_if(reference.begin(), reference.end(),
                                         [](const Answer& a) { return a[0] == 1; });
        EXPECT_GE(found, kLoadCount * 9 / 10);

        for (int round = 0; round < kRounds; ++round)
        {
            for (const int threads : {all, 1})
            {
                if (threads == 1 && !kAlsoOneThread)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << "round " << round << ", " << threads << " threads");
                const std::vector<Answer> answers = SearchAll(*mesh, loads, threads);
                int differing = 0;
                for (std::size_t i = 0; i < loads.size(); ++i)
                {
                    if (answers[i] != reference[i] && ++differing <= 3)
                        ADD_FAILURE() << "load " << i << " (" << loads[i].fx << ", " << loads[i].myy
                                      << ", " << loads[i].mzz << ") answered with another plane";
                }
                ASSERT_EQ(differing, 0);
            }
        }
    }
}

// The T-section's exact loads for a uniform elastic strain e: fx = E e A, myy = E e A zc with
// zc the height of its centroid, mzz = 0 by symmetry.
TEST(SearchReproducibility, TSectionIntegratesByHand)
{
    const PlasticMaterial material;
    const auto section = TestIntegrator::TShape(0.6, 0.7, 0.2, 0.15, material, {});
    const double web = 0.2 * 0.55;
    const double flange = 0.6 * 0.15;
    const double area = web + flange;
    const double centroid = (web * 0.275 + flange * 0.625) / area;
    const double strain = 0.0002; // below both yield strains (0.0005 and 0.001)
    const PellixLoad load = section->LoadOf(Deformation(strain, 0.0, 0.0));
    const double force = material.modulus * strain * area;
    EXPECT_NEAR(load.fx, force, 1e-9 * force);
    EXPECT_NEAR(load.myy, force * centroid, 1e-9 * force);
    EXPECT_NEAR(load.mzz, 0.0, 1e-9 * force);
}

} // namespace
