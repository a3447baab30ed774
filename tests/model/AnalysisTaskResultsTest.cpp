/*
 * Checks how an analysis task computes, caches and charts the results of its cases, for strength
 * and for serviceability. The meshes are built once from a test integrator whose loads can also be
 * worked out in closed form, which gives the tests an independent answer to compare with. A case's
 * result passes from its input through a mesh to a plane, then into the task's cache, and a fake
 * crack analyser records what it is asked on the way. Later tests sort the cases into slices by
 * moment angle and by axial force. The meshes are shared between tests, so a test that needs a
 * different volume builds its own mesh.
 */
#include "ModelTestSupport.h"
#include "model/AnalysisTask.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "support/TestIntegrator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using Kavro::ModelTest::Load;
using namespace Kavro::Data::Pellix9;
using Kavro::Data::Pellix::CCrack;
using Kavro::Tests::IntegratorOptions;
using Kavro::Tests::IntegratorProbe;
using Kavro::Tests::PlasticMaterial;
using Kavro::Tests::TestIntegrator;

// The default limit of the fake analyser. No strain is greater than infinity, so a plane is
// rejected only after a test lowers the limit.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// A crack-width analyser that records how it is asked. Its cracks are fixed, plus, when
/// `planeDependent` is set, one whose width follows the cracked plane's curvature.
class FakeCrackAnalyser final : public Kavro::Tarnex::Pellix9::CrackWidthAnalayser
{
public:
    const std::map<int, std::vector<CCrack>>
    CrackResults(const SlsDeformation& deformation) const override
    {
        // The override is const and may run on several threads at once, so the counters are
        // mutable atomics.
        ++crackCalls;
        {
            // The planes are several numbers written together. The mutex keeps two threads from
            // mixing their values, and a test that reads them takes it too.
            const std::lock_guard lock(mutex);
            lastPlanes = deformation;
        }
        // Works on a copy, so the crack added below belongs to this call alone and the fixed
        // cracks do not grow from call to call.
        auto results = cracks;
        if (planeDependent)
        {
            CCrack crack;
            // Ties the width to the plane, so a wrong plane gives a wrong width. A curvature of
            // 0.0009 gives 0.000009, and the factor 1.7 makes it 0.0000153.
            crack.SetCrackWidth(std::abs(deformation[kSlsCracked].kyy) * 0.01);
            crack.SetFactor(1.7);
            results[9].push_back(crack);
        }
        return results;
    }
    bool IsDeformationValidForCrackAnalysis(const SlsDeformation& deformation) const override
    {
        ++validityCalls;
        // Only the strain of the uncracked plane decides. Written as a negated comparison, it also
        // accepts a strain that is not a number.
        return !(deformation[kSlsUncracked].ex > rejectAboveEx);
    }

    std::map<int, std::vector<CCrack>> cracks;
    bool planeDependent = false;
    double rejectAboveEx = kInfinity;
    mutable std::atomic<int> crackCalls{0};
    mutable std::atomic<int> validityCalls{0};
    mutable std::mutex mutex;
    mutable SlsDeformation lastPlanes;
};

CCrack Crack(double width, double factor)
{
    CCrack crack;
    crack.SetCrackWidth(width);
    crack.SetFactor(factor);
    return crack;
}

/// The meshes of one solved rectangle 0.3 m x 0.5 m: strength, uncracked and cracked
/// serviceability (the cracked section barely carries tension), built once for all tests.
class TaskResults : public ::testing::Test
{
protected:
    // Solving a mesh is the costly part, so it is done once for the suite. The tests treat these
    // three meshes as read-only.
    static void SetUpTestSuite()
    {
        IntegratorOptions options;
        options.refinementPoints = 120;
        s_ulsProbe = std::make_shared<IntegratorProbe>();
        // Only the strength mesh gets the probe, so its count is not disturbed by serviceability
        // work. The release call gives up the unique pointer's ownership as the integrator is
        // passed to the mesh.
        s_uls = std::make_shared<ResultMesh>(
            TestIntegrator::Rectangle(0.3, 0.5, {}, options, s_ulsProbe).release());
        s_uncracked = std::make_shared<ResultMesh>(
            TestIntegrator::Rectangle(0.3, 0.5, {}, options).release());
        PlasticMaterial noTension;
        noTension.tensionStrength = 0.5e6;
        s_cracked = std::make_shared<ResultMesh>(
            TestIntegrator::Rectangle(0.3, 0.5, noTension, options).release());
    }
    // Static members would otherwise keep the meshes until the program ends.
    static void TearDownTestSuite()
    {
        s_uls.reset();
        s_uncracked.reset();
        s_cracked.reset();
    }

    static const TestIntegrator& UlsSection()
    {
        // The cast is valid because SetUpTestSuite built this mesh from a TestIntegrator. A mesh
        // with another kind of integrator must not be read this way.
        return *static_cast<const TestIntegrator*>(s_uls->m_integrator);
    }

    /// A task of the given action with these case inputs and all three meshes.
    static AnalysisTask Task(Kavro::Data::LoadAction action,
                             const std::vector<Vec3<double>>& inputs,
                             std::shared_ptr<FakeCrackAnalyser> analyser = nullptr)
    {
        AnalysisTask task;
        task.m_action = action;
        for (const auto& input : inputs)
            task.addCase(AnalysisCase(input));
        // Each task gets its own result object around the shared meshes, so a test can reset one
        // of its mesh pointers without affecting other tests.
        auto result = std::make_shared<AnalysisResult>();
        result->m_uls = s_uls;
        result->m_slsUncracked = s_uncracked;
        result->m_slsCracked = s_cracked;
        result->m_crackWidthAnalyser = std::move(analyser);
        task.m_result = std::move(result);
        return task;
    }

    static inline std::shared_ptr<IntegratorProbe> s_ulsProbe;
    static inline std::shared_ptr<ResultMesh> s_uls;
    static inline std::shared_ptr<ResultMesh> s_uncracked;
    static inline std::shared_ptr<ResultMesh> s_cracked;
};

// ---- strength ----

TEST_F(TaskResults, StrengthCacheHitRepeatsTheFirstComputation)
{
    const PellixLoad load = Load(-0.83e6, 61.3e3, -17.9e3);
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {load.Vector()});
    // The cache is empty, so this call searches for the plane even though the cache is allowed,
    // and stores what it finds.
    const UlSResult first = task.ULSResult(0, true);
    ASSERT_TRUE(first.response.converged);
    EXPECT_EQ(first.response.load.Vector(), load.Vector());
    // The plane found carries the load: checked by integrating it again in closed form.
    EXPECT_TRUE(ResultMesh::IsLoadWithinTolerance(UlsSection().LoadOf(first.response.deformation),
                                                  load, nullptr));
    EXPECT_TRUE(std::isfinite(first.momentRatio));
    EXPECT_TRUE(task.DoesULSCacheExist(0));
    EXPECT_TRUE(task.IsCaseAnalysed(0));

    // A hit neither searches nor seeks the failure point on the load's ray again: it integrates
    // the plane once, and the failure point and utilisation kept with it are those of the
    // case's load, as at the first time.
    const auto beforeHit = s_ulsProbe->integrations.load();
    // The probe's count before and after this call isolates the work of the hit from the search
    // that preceded it.
    const UlSResult hit = task.ULSResult(0, true);
    EXPECT_EQ(s_ulsProbe->integrations.load() - beforeHit, 1u);
    EXPECT_EQ(hit.response.deformation.Vector(), first.response.deformation.Vector());
    EXPECT_EQ(hit.momentRatio, first.momentRatio);
    EXPECT_EQ(hit.response.load.Vector(), load.Vector());
    EXPECT_EQ(hit.response.utilisation, first.response.utilisation);
    EXPECT_EQ(hit.response.loadAtFailure.Vector(), first.response.loadAtFailure.Vector());
    EXPECT_EQ(hit.response.deformationAtFailure.Vector(),
              first.response.deformationAtFailure.Vector());

    // A case whose load changed after its plane was kept has the failure point of its new
    // load, found on that load's ray, as a fresh search gives it.
    const PellixLoad moved = Load(-0.5e6, 40e3, 10e3);
    // Changing the input directly does not clear the cache. The kept plane is found by the case's
    // index and not by its load, so the next call still returns the old plane.
    task.m_cases[0].m_input = moved.Vector();
    const UlSResult stale = task.ULSResult(0, true);
    EXPECT_EQ(stale.response.deformation.Vector(), first.response.deformation.Vector());
    const DetailedIntegrationResult fresh = s_uls->GetStrengthResponseTo(moved);
    EXPECT_EQ(stale.response.load.Vector(), moved.Vector());
    EXPECT_EQ(stale.response.utilisation, fresh.utilisation);
    EXPECT_EQ(stale.response.loadAtFailure.Vector(), fresh.loadAtFailure.Vector());
    // Guards the comparisons above: if both loads had the same failure point, they would pass
    // without showing that it was found anew.
    EXPECT_NE(stale.response.loadAtFailure.Vector(), first.response.loadAtFailure.Vector());
}

TEST_F(TaskResults, AFailingCaseIsNeverCached)
{
    // 1.2 times the failure load on the ray through a load inside the volume.
    const PellixLoad inside = Load(-0.9e6, 80e3, 25e3);
    const PellixLoad failure = s_uls->GetStrengthResponseTo(inside).loadAtFailure;
    // Scaling the failure load by 1.2 stays on the same ray, so the utilisation, load over failure
    // load, has to come out as 1.2.
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {(failure * 1.2).Vector()});
    for (const bool useCache : {false, true})
    {
        SCOPED_TRACE(useCache);
        const UlSResult result = task.ULSResult(0, useCache);
        EXPECT_NEAR(result.response.utilisation, 1.2, 1e-6);
        EXPECT_TRUE(result.response.IsFail());
        // The case counts as analysed although nothing is cached, so the two records cannot stand
        // in for each other.
        EXPECT_TRUE(task.IsCaseAnalysed(0));
        EXPECT_FALSE(task.DoesULSCacheExist(0));
    }
}

TEST_F(TaskResults, UseCacheFalseStillRefreshesTheCache)
{
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {Vec3<double>(-0.5e6, 40e3, 10e3)});
    const Deformation stale(-0.0001, 0.0002, 0.0);
    // Plants a plane and a ratio that no search would give for this load, so a result read from
    // the cache is easy to recognise.
    task.m_uls_cache[0] = ULSResultCache(stale, 7.0);
    const UlSResult fromCache = task.ULSResult(0, true);
    EXPECT_EQ(fromCache.response.deformation.Vector(), stale.Vector());
    EXPECT_EQ(fromCache.momentRatio, 7.0);

    // The argument only forbids reading: the case is searched again and the planted entry is
    // overwritten with the new plane and ratio.
    const UlSResult fresh = task.ULSResult(0, false);
    EXPECT_NE(fresh.response.deformation.Vector(), stale.Vector());
    EXPECT_EQ(task.m_uls_cache.at(0).Deformation().Vector(), fresh.response.deformation.Vector());
    EXPECT_EQ(task.m_uls_cache.at(0).MomentRatio(), fresh.momentRatio);
    EXPECT_EQ(task.ULSResult(0, true).response.deformation.Vector(),
              fresh.response.deformation.Vector());
}

TEST_F(TaskResults, DeformationTaskIntegratesTheCasePlane)
{
    const Deformation plane(-0.0004, 0.0012, -0.0003);
    AnalysisTask task = Task(Kavro::Data::LOADACTION_DEFORMATION, {plane.Vector()});
    // The case input is itself the plane, so there is no search and the plane comes back exactly.
    // The load comes from integrating the mesh, so it is compared with the closed form to one part
    // in a million.
    const UlSResult result = task.ULSResult(0, false);
    EXPECT_EQ(result.response.deformation.Vector(), plane.Vector());
    const PellixLoad expected = UlsSection().LoadOf(plane);
    EXPECT_NEAR(result.response.load.fx, expected.fx, 1e-6 * std::abs(expected.fx));
    EXPECT_NEAR(result.response.load.myy, expected.myy, 1e-6 * std::abs(expected.myy));
    EXPECT_NEAR(result.response.load.mzz, expected.mzz, 1e-6 * std::abs(expected.mzz));
    EXPECT_DOUBLE_EQ(result.response.deformationUtilisation, UlsSection().UtilisationOf(plane));
}

TEST_F(TaskResults, MissingPartsAndBadIndices)
{
    // This task has no result object at all, so the queries answer false and the computing calls
    // throw.
    AnalysisTask unsolved;
    unsolved.addCase(AnalysisCase(Vec3<double>(1e3, 0, 0)));
    EXPECT_FALSE(unsolved.HasULSResult());
    EXPECT_FALSE(unsolved.HasSLSCrackedResult());
    EXPECT_FALSE(unsolved.HasSLSUncrackedResult());
    EXPECT_THROW(unsolved.ULSResult(0, false), std::runtime_error);
    EXPECT_THROW(unsolved.SLSResult(0, false, false, false), std::runtime_error);
    EXPECT_THROW(unsolved.Caclulate2DInteractionSlices(), std::runtime_error);
    EXPECT_THROW((void)unsolved.AxialForceSliceIndex(0.0), std::runtime_error);

    AnalysisTask withoutUls = Task(Kavro::Data::LOADACTION_LOAD, {Vec3<double>(1e3, 0, 0)});
    // Here the result object exists and only the strength mesh is gone. The serviceability queries
    // must still answer true.
    withoutUls.m_result->m_uls.reset();
    EXPECT_FALSE(withoutUls.HasULSResult());
    EXPECT_TRUE(withoutUls.HasSLSCrackedResult());
    EXPECT_TRUE(withoutUls.HasSLSUncrackedResult());
    try
    {
        (void)withoutUls.ULSResult(0, false);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        // The message has to name the part that is absent; its remaining wording is left free.
        EXPECT_NE(std::string(error.what()).find("ULS"), std::string::npos) << error.what();
    }

    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {Vec3<double>(1e3, 0, 0)});
    // One index on each side of the only valid one, 0.
    for (const int index : {-1, 1})
    {
        EXPECT_THROW(task.ULSResult(index, false), std::out_of_range);
        EXPECT_THROW(task.SLSResult(index, true, true, false), std::out_of_range);
    }
    // The failed calls must not leave a trace: no case is marked as analysed and neither cache has
    // gained an entry.
    EXPECT_EQ(task.AnalysedCasesCount(), 0);
    EXPECT_TRUE(task.m_uls_cache.empty());
    EXPECT_TRUE(task.m_sls_cache.empty());
}

// ---- serviceability ----

TEST_F(TaskResults, ServiceabilityResultAndItsCache)
{
    auto analyser = std::make_shared<FakeCrackAnalyser>();
    // The factored widths are 0.0002, 0.00027 and 0.00025. The widest crack before factoring is
    // 0.00025, in the other group, so a maximum taken without factors would pick the wrong crack.
    analyser->cracks[0] = {Crack(0.0002, 1.0), Crack(0.00018, 1.5)};
    analyser->cracks[2] = {Crack(0.00025, 1.0)};
    const PellixLoad load = Load(-0.4e6, 35e3, 5e3);
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {load.Vector()}, analyser);

    const Kavro::Data::Pellix9::SLSResult first = task.SLSResult(0, true, true, true);
    EXPECT_FALSE(first.outOfBounds);
    // The largest factored width: 0.00018 x 1.5 = 0.00027.
    EXPECT_DOUBLE_EQ(first.maxCrackWidth, 0.00027);
    EXPECT_EQ(first.responses[kSlsUncracked].deformation.Vector(),
              s_uncracked->GetResponseTo(load).deformation.Vector());
    EXPECT_EQ(first.responses[kSlsCracked].deformation.Vector(),
              s_cracked->GetResponseTo(load).deformation.Vector());
    EXPECT_TRUE(first.responses[kSlsCracked].converged);
    // The analyser was given the planes of the response (no short-term meshes: slots repeat).
    {
        // The lock sits in its own block so that it is released before the next call on the task.
        // The analyser takes the same mutex, which is not recursive, so holding it longer could
        // deadlock.
        const std::lock_guard lock(analyser->mutex);
        EXPECT_EQ(analyser->lastPlanes[kSlsShortTermCracked].Vector(),
                  first.responses[kSlsCracked].deformation.Vector());
    }
    EXPECT_TRUE(task.DoesSLSCacheExist(0));
    EXPECT_TRUE(task.IsCaseAnalysed(0));
    // The two caches are filled separately: a serviceability result does not count as a strength
    // result.
    EXPECT_FALSE(task.DoesULSCacheExist(0));

    const int crackCalls = analyser->crackCalls.load();
    const Kavro::Data::Pellix9::SLSResult hit = task.SLSResult(0, true, true, true);
    // An unchanged call count is the evidence here, since a recomputed width would have the same
    // value.
    EXPECT_EQ(analyser->crackCalls.load(), crackCalls) << "the width comes from the cache";
    EXPECT_DOUBLE_EQ(hit.maxCrackWidth, 0.00027);
    for (std::size_t slot = 0; slot < 4; ++slot)
    {
        EXPECT_EQ(hit.responses[slot].deformation.Vector(),
                  first.responses[slot].deformation.Vector());
        EXPECT_EQ(hit.responses[slot].converged, first.responses[slot].converged);
    }
}

TEST_F(TaskResults, ServiceabilityOutOfBounds)
{
    auto analyser = std::make_shared<FakeCrackAnalyser>();
    const PellixLoad load = Load(-0.4e6, 35e3, 5e3);

    // No uncracked mesh: its plane is infinite, so the case is out of bounds; the analyser is
    // not asked.
    AnalysisTask noUncracked = Task(Kavro::Data::LOADACTION_LOAD, {load.Vector()}, analyser);
    noUncracked.m_result->m_slsUncracked.reset();
    // The cache is not allowed in this call, so the outcome comes from the mesh that was just
    // removed.
    const Kavro::Data::Pellix9::SLSResult missing = noUncracked.SLSResult(0, true, false, false);
    EXPECT_TRUE(missing.outOfBounds);
    EXPECT_EQ(missing.maxCrackWidth, 0.0);
    EXPECT_EQ(analyser->validityCalls.load(), 0);
    EXPECT_EQ(analyser->crackCalls.load(), 0);

    // Finite planes without crack widths or the cracked check never call the analyser.
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {load.Vector()}, analyser);
    EXPECT_FALSE(task.SLSResult(0, false, false, false).outOfBounds);
    EXPECT_EQ(analyser->validityCalls.load(), 0);
    EXPECT_EQ(analyser->crackCalls.load(), 0);

    // Rejected by the analyser: computed responses first, default ones from the cache.
    analyser->rejectAboveEx = -1.0;
    // With the limit at -1.0, any strain above that is rejected. The cache is cleared so that the
    // next call computes the case, although it is allowed to use the cache.
    task.ClearResultCache();
    const Kavro::Data::Pellix9::SLSResult computed = task.SLSResult(0, true, true, true);
    EXPECT_TRUE(computed.outOfBounds);
    EXPECT_EQ(computed.maxCrackWidth, 0.0);
    // The computed responses are still handed out with the rejection, so a caller must look at
    // outOfBounds and not only at convergence.
    EXPECT_TRUE(computed.responses[kSlsUncracked].converged);
    EXPECT_TRUE(task.DoesSLSCacheExist(0));
    // The rejected case is cached with width zero, which lets the second call report it as out of
    // bounds again.
    EXPECT_EQ(task.m_sls_cache.at(0).MaxCrackWidth(), 0.0);
    const Kavro::Data::Pellix9::SLSResult cached = task.SLSResult(0, true, true, true);
    EXPECT_TRUE(cached.outOfBounds);
    for (const auto& response : cached.responses)
    {
        EXPECT_EQ(response.deformation.Vector(), Vec3<double>(0.0, 0.0, 0.0));
        EXPECT_FALSE(response.converged);
    }
    // Validity is asked first, so a rejected plane does not reach the crack calculation.
    EXPECT_EQ(analyser->crackCalls.load(), 0);
}

TEST_F(TaskResults, ALoadWhoseUncrackedSearchFoundNoPlaneHasNoServiceabilityAnswer)
{
    // A search that does not settle leaves its best try, a finite plane that is not the case's
    // and has no component records: read as the case's plane it made a loaded section
    // "uncracked" with no crack width. The case is out of bounds instead, both when it is
    // answered from the cache and when a deformation case (whose plane is given, never
    // searched) is not.
    auto analyser = std::make_shared<FakeCrackAnalyser>();
    const PellixLoad load = Load(-0.4e6, 35e3, 5e3);
    const Deformation finite(-0.0002, 0.0009, 0.0001);
    SlsDeformation planes;
    planes.deformations.fill(finite);
    SlsConvergence settled;
    settled.converged.fill(true);
    SlsConvergence unsettled = settled;
    // Only the uncracked slot differs between the two sets. The planes are the same, so a
    // different answer can come from this flag alone.
    unsettled[kSlsUncracked] = false;

    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {load.Vector()}, analyser);
    // Planting the entry avoids having to find a load whose search really fails to settle.
    task.m_sls_cache.insert_or_assign(0, SLSResultCache(planes, unsettled, 0.0));
    const Kavro::Data::Pellix9::SLSResult unanswered = task.SLSResult(0, true, true, true);
    EXPECT_TRUE(unanswered.outOfBounds);
    EXPECT_EQ(unanswered.maxCrackWidth, 0.0);

    // Same planes, now with the uncracked search settled: the case is answered and its width is
    // read from the cache.
    task.m_sls_cache.insert_or_assign(0, SLSResultCache(planes, settled, 0.2e-3));
    const Kavro::Data::Pellix9::SLSResult answered = task.SLSResult(0, true, true, true);
    EXPECT_FALSE(answered.outOfBounds);
    EXPECT_EQ(answered.maxCrackWidth, 0.2e-3);

    AnalysisTask deformation =
        Task(Kavro::Data::LOADACTION_DEFORMATION, {finite.Vector()}, analyser);
    deformation.m_sls_cache.insert_or_assign(0, SLSResultCache(planes, unsettled, 0.0));
    EXPECT_FALSE(deformation.SLSResult(0, true, true, true).outOfBounds);
}

TEST_F(TaskResults, CrackWidthsWithoutAnAnalyserAreZero)
{
    // The default analyser is null. The case must stay within bounds, so no analyser means zero
    // width and not a failed case.
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {Vec3<double>(-0.4e6, 35e3, 5e3)});
    const Kavro::Data::Pellix9::SLSResult result = task.SLSResult(0, true, true, false);
    EXPECT_FALSE(result.outOfBounds);
    EXPECT_EQ(result.maxCrackWidth, 0.0);
}

TEST_F(TaskResults, CrackWidthOfADeformationCaseUsesItsPlane)
{
    auto analyser = std::make_shared<FakeCrackAnalyser>();
    const Deformation plane(-0.0002, 0.0009, 0.0001);
    AnalysisTask task = Task(Kavro::Data::LOADACTION_DEFORMATION, {plane.Vector()}, analyser);
    // The analyser has no cracks yet, so the maximum is taken over an empty set and has to be
    // zero.
    const Kavro::Data::Pellix9::SLSResult none = task.SLSResult(0, true, true, false);
    EXPECT_EQ(none.maxCrackWidth, 0.0) << "no crack records";
    analyser->planeDependent = true;
    const Kavro::Data::Pellix9::SLSResult result = task.SLSResult(0, true, true, false);
    // The plane's curvature is 0.0009, so the width is 0.0009 x 0.01 x 1.7 = 0.0000153.
    EXPECT_DOUBLE_EQ(result.maxCrackWidth, 0.0009 * 0.01 * 1.7);
    // Held to the end of the test, which is possible because the task is not called again after
    // this.
    const std::lock_guard lock(analyser->mutex);
    EXPECT_EQ(analyser->lastPlanes[kSlsCracked].Vector(), plane.Vector());
    EXPECT_EQ(analyser->lastPlanes[kSlsUncracked].Vector(), plane.Vector());
    // For a deformation case the short-term slots stay zero. For a load case without short-term
    // meshes they repeat the long-term planes.
    EXPECT_EQ(analyser->lastPlanes[kSlsShortTermCracked].Vector(), Vec3<double>(0.0, 0.0, 0.0));
    EXPECT_EQ(analyser->lastPlanes[kSlsShortTermUncracked].Vector(), Vec3<double>(0.0, 0.0, 0.0));
}

TEST_F(TaskResults, ClearingAndRemovingCases)
{
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD,
                             {Vec3<double>(-0.4e6, 35e3, 5e3), Vec3<double>(-0.3e6, -20e3, 5e3)});
    // Fills both caches for both cases, so the removal of one can be compared with the other.
    for (const int i : {0, 1})
    {
        (void)task.ULSResult(i, true);
        (void)task.SLSResult(i, false, true, true);
    }
    task.Caclulate2DInteractionSlices();
    // Copies, taken before the caches are cleared, to compare with afterwards.
    const auto momentSlices = task.m_moment_slices;
    const auto axialSlices = task.m_axial_force_slices;
    EXPECT_FALSE(momentSlices.empty());

    // Removes everything kept for case 0, including its analysed mark, and leaves case 1 alone.
    task.RemoveKeyFromCache(0);
    EXPECT_FALSE(task.DoesULSCacheExist(0));
    EXPECT_FALSE(task.DoesSLSCacheExist(0));
    EXPECT_FALSE(task.IsCaseAnalysed(0));
    EXPECT_TRUE(task.DoesULSCacheExist(1));
    EXPECT_TRUE(task.DoesSLSCacheExist(1));

    task.ClearResultCache();
    EXPECT_FALSE(task.DoesULSCacheExist(1));
    EXPECT_FALSE(task.DoesSLSCacheExist(1));
    EXPECT_EQ(task.AnalysedCasesCount(), 0);
    // Clearing the results does not clear the slices. They change only when they are calculated
    // again.
    EXPECT_EQ(task.m_moment_slices, momentSlices);
    EXPECT_EQ(task.m_axial_force_slices, axialSlices);
}

TEST_F(TaskResults, ManyThreadsGiveTheSingleThreadAnswers)
{
    // Loads spread over the volume, none on a symmetry plane of the section.
    std::vector<Vec3<double>> inputs;
    // The axial force rises from -1600000 to -147300 in steps of 7300, while the moments swing
    // with unrelated periods, so the cases do not repeat one another.
    for (int i = 0; i < 200; ++i)
        inputs.emplace_back(-1.6e6 + 7.3e3 * i, 41e3 * std::sin(0.37 * i + 0.1),
                            13e3 * std::cos(0.53 * i + 0.2));
    auto analyser = std::make_shared<FakeCrackAnalyser>();
    analyser->planeDependent = true;
    // Both runs start from copies of this task, with the same cases and empty caches.
    const AnalysisTask prototype = Task(Kavro::Data::LOADACTION_LOAD, inputs, analyser);

    AnalysisTask single = prototype;
    std::vector<UlSResult> uls;
    std::vector<Kavro::Data::Pellix9::SLSResult> sls;
    for (int i = 0; i < 200; ++i)
    {
        uls.push_back(single.ULSResult(i, true));
        sls.push_back(single.SLSResult(i, true, true, true));
    }

    AnalysisTask shared = prototype;
    // Sized before the threads start, so each thread writes to its own elements and the vectors
    // are not resized under them.
    std::vector<UlSResult> threadedUls(200);
    std::vector<Kavro::Data::Pellix9::SLSResult> threadedSls(200);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Deals the cases out in turn: thread 3 takes 3, 11, 19 and so on up to 195, which
                // is 25 cases. A case belongs to one thread, so what the threads share is the
                // task's caches and the meshes.
                for (int i = t; i < 200; i += 8)
                {
                    threadedUls[i] = shared.ULSResult(i, true);
                    threadedSls[i] = shared.SLSResult(i, true, true, true);
                }
            });
    }
    // The results are read only after all threads have been joined.
    for (auto& thread : threads)
        thread.join();

    // The load search may meet the tetrahedra around a load in any order and then refine from
    // a slightly different start, so planes agree to far below the search tolerance rather
    // than bit for bit.
    const auto expectSamePlane = [](const Deformation& a, const Deformation& b)
    {
        const double scale = std::sqrt(b.ex * b.ex + b.kyy * b.kyy + b.kzz * b.kzz);
        const double gap =
            std::sqrt((a.ex - b.ex) * (a.ex - b.ex) + (a.kyy - b.kyy) * (a.kyy - b.kyy) +
                      (a.kzz - b.kzz) * (a.kzz - b.kzz));
        // The gap is measured against the size of the plane. Less-or-equal is needed for two zero
        // planes, where both sides are zero.
        EXPECT_LE(gap, 1e-6 * scale);
    };
    for (int i = 0; i < 200; ++i)
    {
        SCOPED_TRACE(i);
        expectSamePlane(threadedUls[i].response.deformation, uls[i].response.deformation);
        EXPECT_EQ(threadedUls[i].response.converged, uls[i].response.converged);
        EXPECT_NEAR(threadedUls[i].momentRatio, uls[i].momentRatio, 1e-9);
        // Checks the threaded plane on its own merits too: integrated in closed form, it must
        // carry the load of its case.
        EXPECT_TRUE(ResultMesh::IsLoadWithinTolerance(
            UlsSection().LoadOf(threadedUls[i].response.deformation), PellixLoad(inputs[i]),
            nullptr));
        EXPECT_EQ(threadedSls[i].outOfBounds, sls[i].outOfBounds);
        EXPECT_NEAR(threadedSls[i].maxCrackWidth, sls[i].maxCrackWidth,
                    1e-6 * sls[i].maxCrackWidth);
        for (std::size_t slot = 0; slot < 4; ++slot)
        {
            expectSamePlane(threadedSls[i].responses[slot].deformation,
                            sls[i].responses[slot].deformation);
            EXPECT_EQ(threadedSls[i].responses[slot].converged, sls[i].responses[slot].converged);
        }
    }
    EXPECT_EQ(shared.AnalysedCasesCount(), single.AnalysedCasesCount());
    // Compared with the single run and not with 200, because a failing case is not kept in the
    // strength cache. Serviceability results are kept for each case, hence the fixed number below.
    EXPECT_EQ(shared.m_uls_cache.size(), single.m_uls_cache.size());
    EXPECT_EQ(shared.m_sls_cache.size(), 200u);
}

// ---- slices ----

TEST(TaskSlices, MomentSliceAngleFolding)
{
    // Opposite moments share a slice, so angles are folded by half a turn into the range above -90
    // up to 90. The moments (-1, 1) lie at 135 and give -45, while (0, -1) lies at -90 and gives
    // 90.
    const struct
    {
        double myy;
        double mzz;
        long angle;
    } cases[] = {{1, 0, 0},  {0, 1, 90},   {0, -1, 90},  {-1, 0, 0},
                 {1, 1, 45}, {-1, 1, -45}, {1, -1, -45}, {-1, -1, 45}};
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisTask::MomentSliceAngle(c.myy, c.mzz), c.angle) << c.myy << " " << c.mzz;
}

TEST_F(TaskResults, MomentSlicesOfALoadTask)
{
    // Case 0 has axial force but no moment and belongs to each angle. Case 4 has no axial force
    // and moments too small to give a direction, so it appears nowhere.
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD,
                             {{100, 0, 0}, {0, 1, 1}, {0, -1, 0}, {0, 0, -1}, {0, 1e-11, 1e-11}});
    task.Caclulate2DInteractionSlices();
    // One slice for each whole degree from -90 to 90, both ends included.
    ASSERT_EQ(task.m_moment_slices.size(), 181u);
    for (const auto& [angle, cases] : task.m_moment_slices)
    {
        SCOPED_TRACE(angle);
        std::vector<int> expected{0};
        if (angle == 45)
            expected.push_back(1);
        if (angle == 0)
            expected.push_back(2);
        // The two ends describe the same line through the origin, so a case on it is listed in
        // both, although the folded angle alone would give 90.
        if (angle == 90 || angle == -90)
            expected.push_back(3);
        EXPECT_EQ(cases, expected);
    }
    const auto up = task.CasePointsForMomentAngle(std::numbers::pi / 2);
    const auto down = task.CasePointsForMomentAngle(-std::numbers::pi / 2);
    ASSERT_EQ(up.size(), 2u);
    ASSERT_EQ(down.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ(up[k].first, down[k].first);
        EXPECT_EQ(up[k].second.Vector(), down[k].second.Vector());
    }
    EXPECT_EQ(up[1].first, 3);
    EXPECT_EQ(up[1].second.Vector(), Vec3<double>(0, 0, -1));
    // The look-up does not fold: 135 degrees is outside the stored range and gives no points,
    // although -45 is the same line.
    EXPECT_TRUE(task.CasePointsForMomentAngle(3 * std::numbers::pi / 4).empty());
}

/// A volume whose axial range is [minFx, maxFx]: only its range matters to the axial slices.
ResultVolume AxialRange(double minFx, double maxFx)
{
    ResultVolume volume(Vec3<double>(0.01, 0.1, 0.1), UniaxialDeformationResults());
    for (const double fx : {minFx, maxFx})
    {
        IntegrationResult point;
        point.load = Load(fx, 10.0, -10.0);
        volume.Add(point);
    }
    // The range has to be worked out again after points are added, because the slices are derived
    // from it and not from the points.
    volume.RecalculateOutputRange();
    return volume;
}

TEST_F(TaskResults, AxialSlicesOverAKnownRange)
{
    // Builds its own mesh, because the next steps replace the volume and the shared meshes must
    // stay as they are.
    IntegratorOptions options;
    options.refinementPoints = 10;
    auto mesh =
        std::make_shared<ResultMesh>(TestIntegrator::Rectangle(0.3, 0.5, {}, options).release());
    mesh->m_volume = AxialRange(-1000.0, 3000.0); // step 40
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {{3000, 0, 1},
                                                            {-1000, 0, 1},
                                                            {1000, 0, 1},
                                                            {3019, 1, 0},
                                                            {3025, 0, 1},
                                                            {1000, 0, 0},
                                                            {0, 0, 0}});
    task.m_result->m_uls = mesh;
    // The index is the distance from the minimum divided by the step, rounded: 3019 gives 4019 /
    // 40 = 100.475, slice 100, while 3025 gives 100.625, slice 101. Below the minimum, -1021 gives
    // -0.525, slice -1.
    const struct
    {
        double fx;
        long slice;
    } indices[] = {{3000, 100}, {-1000, 0}, {1000, 50}, {3019, 100}, {3025, 101}, {-1021, -1}};
    for (const auto& c : indices)
        EXPECT_EQ(task.AxialForceSliceIndex(c.fx), c.slice) << c.fx;

    task.Caclulate2DInteractionSlices();
    // Case 4 falls in slice 101, beyond the range, and is left out. Case 5 has no moment but is
    // kept for its axial force, while case 6, with no load at all, is dropped.
    const std::map<int, std::vector<int>> expected{{0, {1}}, {50, {2, 5}}, {100, {0, 3}}};
    EXPECT_EQ(task.m_axial_force_slices, expected);

    // A look-up need not hit a case's force exactly: 2010 / 40 = 50.25 rounds to slice 50, which
    // holds the cases at 1000.
    const auto points = task.CasePointsForAxialForce(1010.0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].first, 2);
    EXPECT_EQ(points[0].second.Vector(), Vec3<double>(1000, 0, 1));
    // 2000 lies inside the range, at slice 75, but no case is there, so the answer is empty and
    // not an error.
    EXPECT_TRUE(task.CasePointsForAxialForce(2000.0).empty());

    // Without an axial extent there is no step: no slice, and no division by zero.
    mesh->m_volume = AxialRange(0.0, 0.0);
    // The task holds the same mesh through a shared pointer, so it sees the replaced volume at
    // once. The index -1 stands for no slice.
    EXPECT_EQ(task.AxialForceSliceIndex(0.0), -1);
    EXPECT_EQ(task.AxialForceSliceIndex(500.0), -1);
    task.Caclulate2DInteractionSlices();
    // The recalculation drops the old axial slices, while the moment slices, which need no axial
    // step, are still filled.
    EXPECT_TRUE(task.m_axial_force_slices.empty());
    EXPECT_FALSE(task.m_moment_slices.empty());
    EXPECT_TRUE(task.CasePointsForAxialForce(0.0).empty());
}

TEST_F(TaskResults, DeformationTaskChartsOnlyCasesThatPassed)
{
    const Deformation ok(-0.0004, 0.0012, -0.0003);
    // Scales the plane by 1.2 over its own utilisation, to bring it to 1.2 and so past the limit.
    // At a utilisation of 0.8, for example, the factor would be 1.5.
    const Deformation failing = Deformation(-0.0005, 0.004, 0.002) *
                                (1.2 / UlsSection().UtilisationOf({-0.0005, 0.004, 0.002}));
    const Deformation notComputed(-0.0002, -0.001, 0.0);
    AnalysisTask task = Task(Kavro::Data::LOADACTION_DEFORMATION,
                             {ok.Vector(), failing.Vector(), notComputed.Vector()});
    // Only the first two cases are computed. The third is left out on purpose, so the slices must
    // skip it as well as the failing one.
    EXPECT_FALSE(task.ULSResult(0, true).response.IsFail());
    EXPECT_TRUE(task.ULSResult(1, true).response.IsFail());
    task.Caclulate2DInteractionSlices();

    // Collects the cases of both kinds of slice in one set, so a case wrongly charted in either is
    // found.
    std::set<int> charted;
    for (const auto& [angle, cases] : task.m_moment_slices)
        charted.insert(cases.begin(), cases.end());
    for (const auto& [slice, cases] : task.m_axial_force_slices)
        charted.insert(cases.begin(), cases.end());
    EXPECT_EQ(charted, std::set<int>{0});

    const PellixLoad load = UlsSection().LoadOf(ok);
    // The closed-form force is used for the look-up. It may differ slightly from the integrated
    // one, which the slice's rounding is meant to absorb.
    const auto points = task.CasePointsForAxialForce(load.fx);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].first, 0);
    EXPECT_NEAR(points[0].second.myy, load.myy, 1e-6 * std::abs(load.myy));
    // The arguments are in the order that makes a moment about y alone the angle 0, matching
    // MomentSliceAngle.
    const double angle = std::atan2(load.mzz, load.myy);
    EXPECT_EQ(task.CasePointsForMomentAngle(angle).size(), 1u);
}

TEST_F(TaskResults, SlicesWithoutAStrengthMeshAreLeftAsTheyWere)
{
    AnalysisTask task = Task(Kavro::Data::LOADACTION_LOAD, {{0, 1, 1}});
    task.Caclulate2DInteractionSlices();
    const auto before = task.m_moment_slices;
    // The mesh is removed after a first calculation, so there are slices that a failed second one
    // could damage.
    task.m_result->m_uls.reset();
    EXPECT_THROW(task.Caclulate2DInteractionSlices(), std::runtime_error);
    // The exception has to come before the old slices are cleared, or a failed call would leave
    // the charts empty.
    EXPECT_EQ(task.m_moment_slices, before);
}

} // namespace
