/*
 * Checks which serviceability mesh answers each of the four slots when a result is asked about a
 * load, a plane or a cache of planes. A fixture builds four meshes once; the tests put subsets of
 * them into a fresh result and compare its slots with a table of expected sources. Integration
 * counters are shared by the suite and keep rising, so a test reads them just before a query and
 * compares the difference. The last test stands apart and follows one mesh through copy and move.
 */
#include "ResultsTestSupport.h"

#include "results/AnalysisResult.h"
#include "support/TestIntegrator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{

using Kavro::ResultsTests::kInfinity;
using Kavro::ResultsTests::Load;

using namespace Kavro::Data::Pellix9;
using Kavro::Tests::IntegratorOptions;
using Kavro::Tests::IntegratorProbe;
using Kavro::Tests::PlasticMaterial;
using Kavro::Tests::TestIntegrator;

/// The four serviceability meshes, each of a different rectangle so that every slot's answer
/// shows which mesh gave it.
enum Mesh
{
    kNone = -1,
    // The values index s_meshes, s_probes and SlotCase::present, and their order differs from that
    // of the slots: uncracked is mesh 0 but slot 1.
    kUncracked = 0,
    kCracked = 1,
    kShortUncracked = 2,
    kShortCracked = 3,
};

// Compares without tolerance, because both sides are meant to come from the same calculation on
// the same mesh or to be plain defaults.
void ExpectSameResult(const DetailedIntegrationResult& actual,
                      const DetailedIntegrationResult& expected)
{
    EXPECT_EQ(actual.deformation.Vector(), expected.deformation.Vector());
    EXPECT_EQ(actual.load.Vector(), expected.load.Vector());
    EXPECT_EQ(actual.deformationUtilisation, expected.deformationUtilisation);
    // NaN is unequal to itself, so a plain EXPECT_EQ would fail on two matching NaN utilisations.
    if (std::isnan(expected.utilisation))
        EXPECT_TRUE(std::isnan(actual.utilisation));
    else
        EXPECT_EQ(actual.utilisation, expected.utilisation);
    EXPECT_EQ(actual.reductionFactor, expected.reductionFactor);
    EXPECT_EQ(actual.loadAtFailure.Vector(), expected.loadAtFailure.Vector());
    EXPECT_EQ(actual.deformationAtFailure.Vector(), expected.deformationAtFailure.Vector());
    EXPECT_EQ(actual.converged, expected.converged);
}

class ServiceabilityResult : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IntegratorOptions options;
        options.refinementPoints = 100;
        const std::array<std::pair<double, double>, 4> sizes{
            {{0.3, 0.5}, {0.25, 0.45}, {0.35, 0.55}, {0.2, 0.4}}};
        for (std::size_t k = 0; k < 4; ++k)
        {
            s_probes[k] = std::make_shared<IntegratorProbe>();
            // release() gives up the integrator to the mesh. The probe stays with the fixture as
            // well, so its counters can be read from outside.
            s_meshes[k] = std::make_shared<ResultMesh>(
                TestIntegrator::Rectangle(sizes[k].first, sizes[k].second, {}, options, s_probes[k])
                    .release());
        }
    }
    static void TearDownTestSuite()
    {
        for (auto& mesh : s_meshes)
            mesh.reset();
    }

    // The result shares the fixture's meshes instead of copying them, so the probes see its
    // integrations. The argument is indexed by Mesh, not by slot.
    static AnalysisResult WithMeshes(const std::array<bool, 4>& present)
    {
        AnalysisResult result;
        if (present[kUncracked])
            result.m_slsUncracked = s_meshes[kUncracked];
        if (present[kCracked])
            result.m_slsCracked = s_meshes[kCracked];
        if (present[kShortUncracked])
            result.m_slsShortTermUncracked = s_meshes[kShortUncracked];
        if (present[kShortCracked])
            result.m_slsShortTermCracked = s_meshes[kShortCracked];
        return result;
    }

    // The index must be 0 to 3, since kNone would reach outside the array. The unchecked cast
    // holds because SetUpTestSuite builds these meshes from TestIntegrator objects.
    static const TestIntegrator& Section(int mesh)
    {
        return *static_cast<const TestIntegrator*>(s_meshes[mesh]->m_integrator);
    }

    static inline std::array<std::shared_ptr<ResultMesh>, 4> s_meshes;
    static inline std::array<std::shared_ptr<IntegratorProbe>, 4> s_probes;
};

/// Which meshes are present, and which mesh feeds each slot (0 cracked, 1 uncracked,
/// 2 short-term cracked, 3 short-term uncracked), as the slot table of the result fixes it.
struct SlotCase
{
    const char* name;
    std::array<bool, 4> present; // uncracked, cracked, short-term uncracked, short-term cracked
    std::array<int, 4> source;   // by slot
};

// A missing short-term mesh is replaced by the long-term one of the same kind, but an uncracked
// mesh does not stand in for a cracked one. With the uncracked mesh alone, slots 1 and 3 are fed
// by it and slots 0 and 2 stay empty.
const SlotCase kSlotCases[] = {
    {"none", {false, false, false, false}, {kNone, kNone, kNone, kNone}},
    {"uncracked only", {true, false, false, false}, {kNone, kUncracked, kNone, kUncracked}},
    {"uncracked and cracked",
     {true, true, false, false},
     {kCracked, kUncracked, kCracked, kUncracked}},
    {"all four", {true, true, true, true}, {kCracked, kUncracked, kShortCracked, kShortUncracked}},
};

/// The slot of a mesh's own cached plane.
constexpr std::array<std::size_t, 4> kOwnSlot{kSlsUncracked, kSlsCracked, kSlsShortTermUncracked,
                                              kSlsShortTermCracked};

// Gets the planes in two ways, straight from the load and from a response already at hand; both
// must match the response.
TEST_F(ServiceabilityResult, SlotsOfTheResponseToALoad)
{
    const PellixLoad load = Load(-0.61e6, 23.7e3, -8.3e3);
    for (const SlotCase& c : kSlotCases)
    {
        SCOPED_TRACE(c.name);
        AnalysisResult result = WithMeshes(c.present);
        EXPECT_EQ(result.hasUnCrackedResult(), c.present[kUncracked]);
        EXPECT_EQ(result.hasCrackedResult(), c.present[kCracked]);
        const SlsResponse response = result.GetSlsResponse(load);
        const SlsDeformation planes = result.GetSlsDeformation(load);
        const SlsDeformation planesOfResponse = result.GetSlsDeformation(response);
        for (std::size_t slot = 0; slot < 4; ++slot)
        {
            SCOPED_TRACE("slot " + std::to_string(slot));
            const int source = c.source[slot];
            // An empty slot looks different in the two forms: the response holds a default result,
            // whereas the planes hold infinity as the mark for no answer.
            if (source == kNone)
            {
                ExpectSameResult(response[slot], DetailedIntegrationResult());
                EXPECT_EQ(planes[slot].Vector(), Vec3<double>(kInfinity, kInfinity, kInfinity));
                EXPECT_EQ(planesOfResponse[slot].Vector(),
                          Vec3<double>(kInfinity, kInfinity, kInfinity));
                continue;
            }
            ExpectSameResult(response[slot], s_meshes[source]->GetResponseTo(load));
            EXPECT_TRUE(response[slot].converged);
            // The plane found carries the load on that mesh's own section.
            const PellixLoad carried = Section(source).LoadOf(response[slot].deformation);
            EXPECT_TRUE(ResultMesh::IsLoadWithinTolerance(carried, load, nullptr));
            EXPECT_EQ(planes[slot].Vector(), response[slot].deformation.Vector());
            EXPECT_EQ(planesOfResponse[slot].Vector(), response[slot].deformation.Vector());
        }
    }
}

TEST_F(ServiceabilityResult, SlotsOfTheResponseToAPlane)
{
    const Deformation plane(-0.0002, 0.0011, -0.0004);
    for (const SlotCase& c : kSlotCases)
    {
        SCOPED_TRACE(c.name);
        AnalysisResult result = WithMeshes(c.present);
        const SlsResponse response = result.GetSlsResponse(plane);
        for (std::size_t slot = 0; slot < 4; ++slot)
        {
            SCOPED_TRACE("slot " + std::to_string(slot));
            const int source = c.source[slot];
            if (source == kNone)
            {
                ExpectSameResult(response[slot], DetailedIntegrationResult());
                continue;
            }
            EXPECT_EQ(response[slot].deformation.Vector(), plane.Vector());
            // The integration of the plane on the source's section, worked out in closed form.
            const PellixLoad expected = Section(source).LoadOf(plane);
            // The tolerance is relative, so it would shrink to zero and demand an exact match if
            // an expected component were zero.
            EXPECT_NEAR(response[slot].load.fx, expected.fx, 1e-6 * std::abs(expected.fx));
            EXPECT_NEAR(response[slot].load.myy, expected.myy, 1e-6 * std::abs(expected.myy));
            EXPECT_NEAR(response[slot].load.mzz, expected.mzz, 1e-6 * std::abs(expected.mzz));
            // The flag stays false for a plane given directly, whereas the load query above
            // expects true.
            EXPECT_FALSE(response[slot].converged);
        }
    }
}

// The cache is indexed by slot, but a mesh must work on the plane of its own slot even where its
// answer also fills another.
TEST_F(ServiceabilityResult, ResponseFromACacheTakesEachMeshsOwnPlaneAndTheFlags)
{
    SlsDeformation cachedPlanes;
    cachedPlanes[kSlsCracked] = Deformation(-0.0003, 0.0015, 0.0002);
    cachedPlanes[kSlsUncracked] = Deformation(-0.0001, 0.0004, -0.0001);
    cachedPlanes[kSlsShortTermCracked] = Deformation(-0.0002, 0.0012, 0.0001);
    cachedPlanes[kSlsShortTermUncracked] = Deformation(-0.00015, 0.0005, 0.0);
    SlsConvergence flags;
    flags[0] = true;
    flags[1] = false;
    flags[2] = true;
    flags[3] = false;
    const SLSResultCache cache(cachedPlanes, flags, 0.0002);

    for (const SlotCase& c : kSlotCases)
    {
        SCOPED_TRACE(c.name);
        AnalysisResult result = WithMeshes(c.present);
        const auto before = s_probes[kUncracked]->integrations.load();
        const SlsResponse response = result.GetSlsResponse(cache);
        if (c.present[kUncracked])
        {
            // One integration is enough even when the mesh feeds two slots, as in the uncracked
            // only case. The check has to come before the loop below, which queries the same mesh
            // again.
            EXPECT_EQ(s_probes[kUncracked]->integrations.load(), before + 1) << "no search";
        }
        for (std::size_t slot = 0; slot < 4; ++slot)
        {
            SCOPED_TRACE("slot " + std::to_string(slot));
            // The flag follows the slot and not the mesh, so slots 0 and 2 must read true even
            // with no mesh present.
            EXPECT_EQ(response[slot].converged, flags[slot]);
            const int source = c.source[slot];
            if (source == kNone)
            {
                EXPECT_EQ(response[slot].deformation.Vector(), Vec3<double>(0.0, 0.0, 0.0));
                EXPECT_EQ(response[slot].load.Vector(), Vec3<double>(0.0, 0.0, 0.0));
                continue;
            }
            // A copied slot repeats the answer of its source, which worked on its own plane.
            const Deformation& plane = cachedPlanes[kOwnSlot[source]];
            // In the uncracked only case slot 3 has source 0, whose own slot is kSlsUncracked. The
            // expected plane then starts with -0.0001, not with the -0.00015 cached for slot 3.
            EXPECT_EQ(response[slot].deformation.Vector(), plane.Vector());
            DetailedIntegrationResult expected = s_meshes[source]->GetResponseTo(plane);
            expected.converged = flags[slot];
            ExpectSameResult(response[slot], expected);
        }
    }
}

TEST_F(ServiceabilityResult, PlanesOfAResponseFollowTheMeshesNotTheContents)
{
    SlsResponse response;
    // Slot 0 gets 0.001 and slot 3 gets 0.004, so the slots without a mesh also hold a finite
    // plane, which must be ignored.
    for (std::size_t slot = 0; slot < 4; ++slot)
        response[slot].deformation = Deformation(0.001 * (slot + 1), 0.0, 0.0);
    AnalysisResult result = WithMeshes({true, false, true, false});
    const SlsDeformation planes = result.GetSlsDeformation(response);
    EXPECT_EQ(planes[kSlsCracked].Vector(), Vec3<double>(kInfinity, kInfinity, kInfinity));
    EXPECT_EQ(planes[kSlsUncracked].Vector(), response[kSlsUncracked].deformation.Vector());
    EXPECT_EQ(planes[kSlsShortTermCracked].Vector(), Vec3<double>(kInfinity, kInfinity, kInfinity));
    EXPECT_EQ(planes[kSlsShortTermUncracked].Vector(),
              response[kSlsShortTermUncracked].deformation.Vector());
}

// One failing section must not cut the others short: the exception reaches the caller when all
// four have counted their integration.
TEST_F(ServiceabilityResult, AQueryThatThrowsInASectionIsRethrownAfterTheJoin)
{
    AnalysisResult result = WithMeshes({true, true, true, true});
    const Deformation plane(-0.0002, 0.0011, -0.0004);
    // The cracked mesh's next integration fails; the other three sections still finish.
    s_probes[kCracked]->throwAtCall = s_probes[kCracked]->integrations.load() + 1;
    std::array<std::uint64_t, 4> before{};
    for (std::size_t k = 0; k < 4; ++k)
        before[k] = s_probes[k]->integrations.load();
    try
    {
        (void)result.GetSlsResponse(plane);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "test integrator failure");
    }
    // The probe outlives the test, so the planted failure is cleared before the mesh is used
    // again.
    s_probes[kCracked]->throwAtCall = 0;
    // The cracked mesh is included, because its failing call is counted as well.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(s_probes[k]->integrations.load(), before[k] + 1) << "mesh " << k;
    // The result is still usable.
    EXPECT_EQ(result.GetSlsResponse(plane)[kSlsCracked].deformation.Vector(), plane.Vector());
}

TEST(AnalysisResultValue, CopiesShareAndMovesTakeOver)
{
    AnalysisResult result;
    IntegratorOptions options;
    options.refinementPoints = 10;
    auto probe = std::make_shared<IntegratorProbe>();
    result.m_uls = std::make_shared<ResultMesh>(
        TestIntegrator::Rectangle(0.3, 0.5, {}, options, probe).release());
    AnalysisResult copy = result;
    EXPECT_EQ(copy.m_uls, result.m_uls);
    AnalysisResult moved = std::move(result);
    EXPECT_EQ(moved.m_uls, copy.m_uls);
    EXPECT_EQ(result.m_uls, nullptr); // NOLINT(bugprone-use-after-move): moved-from is empty
    // The two remaining owners let go here, and the count of 1 below shows that the shared
    // integrator was destroyed once, not once per owner.
    copy = AnalysisResult();
    moved = AnalysisResult();
    EXPECT_EQ(probe->destructions.load(), 1);
}

} // namespace
