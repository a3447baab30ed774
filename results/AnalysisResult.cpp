/*
 * Gathers the serviceability answers of one analysis task from up to four meshes, as full
 * responses or as bare strain planes. The response getters differ only in the query they hand to
 * one shared helper, which runs the meshes in parallel and then fills the slots. The plane getters
 * work on the calling thread and mark a missing long-term mesh with an infinite plane. In both
 * forms the long-term slots are filled first, because a missing short-term mesh borrows from them.
 */
#include "results/AnalysisResult.h"

#include "ParallelSections.h"
#include "results/detail/Numbers.h"

#include <limits>

namespace Kavro::Data::Pellix9
{

namespace
{

using detail::kInfinity;

/// The plane of a slot whose mesh is absent.
Deformation InfinitePlane()
{
    return {kInfinity, kInfinity, kInfinity};
}

/// The four meshes in the order of the sections: uncracked, cracked, short-term uncracked,
/// short-term cracked, each with the slot it feeds.
struct MeshSlot
{
    const ResultMesh* mesh;
    // Passed on to the query only. Answers are placed by position in the table, so the table order
    // and the assignments after the parallel run must agree.
    std::size_t slot;
};

/// Runs `query(mesh, slot)` for every present mesh in its own parallel section and places the
/// answers into the slots; a slot of an absent short-term mesh repeats its long-term slot, and
/// an absent cracked or uncracked mesh leaves a default result.
template <class Query>
SlsResponse RespondInSections(const AnalysisResult& result, const Query& query)
{
    const std::array<MeshSlot, 4> meshes{{
        {result.m_slsUncracked.get(), kSlsUncracked},
        {result.m_slsCracked.get(), kSlsCracked},
        {result.m_slsShortTermUncracked.get(), kSlsShortTermUncracked},
        {result.m_slsShortTermCracked.get(), kSlsShortTermCracked},
    }};
    std::array<DetailedIntegrationResult, 4> answers;
    const auto section = [&](std::size_t k)
    {
        // `k` is captured by value because it is a parameter that ends when `section` returns; the
        // rest refers to locals that outlive the run.
        return [&, k]
        {
            // Each section writes its own element of `answers`, so no lock is needed.
            if (meshes[k].mesh != nullptr)
                answers[k] = query(*meshes[k].mesh, meshes[k].slot);
        };
    };
    Kavro::Parallel::RunSections(section(0), section(1), section(2), section(3));

    SlsResponse response;
    response[kSlsUncracked] = std::move(answers[0]);
    response[kSlsCracked] = std::move(answers[1]);
    // The fallback copies from `response`, not from `answers[0]`, which has already been moved
    // from.
    response[kSlsShortTermUncracked] =
        meshes[2].mesh != nullptr ? std::move(answers[2]) : response[kSlsUncracked];
    response[kSlsShortTermCracked] =
        meshes[3].mesh != nullptr ? std::move(answers[3]) : response[kSlsCracked];
    return response;
}

} // namespace

SlsResponse AnalysisResult::GetSlsResponse(const PellixLoad& load)
{
    return RespondInSections(*this, [&load](const ResultMesh& mesh, std::size_t)
                             { return mesh.GetResponseTo(load); });
}

SlsResponse AnalysisResult::GetSlsResponse(const Pellix9::Deformation& deformation)
{
    return RespondInSections(*this, [&deformation](const ResultMesh& mesh, std::size_t)
                             { return mesh.GetResponseTo(deformation); });
}

SlsResponse AnalysisResult::GetSlsResponse(const SLSResultCache& cache)
{
    const SlsDeformation& planes = cache.Deformation();
    SlsResponse response =
        RespondInSections(*this, [&planes](const ResultMesh& mesh, std::size_t slot)
                          { return mesh.GetResponseTo(planes[slot]); });
    // Has to follow the integration, which replaces whole results. A slot borrowed from a
    // long-term mesh still gets the flag cached for its own slot.
    for (std::size_t slot = 0; slot < 4; ++slot)
        response[slot].converged = cache.Convergence()[slot];
    return response;
}

SlsDeformation AnalysisResult::GetSlsDeformation(const PellixLoad& load)
{
    const auto planeOf = [&load](const std::shared_ptr<ResultMesh>& mesh)
    {
        // Filled by the search and not passed on, so callers receive the plane alone.
        bool found = false;
        return mesh->GetResponseTo(load, found).deformation;
    };
    SlsDeformation planes;
    planes[kSlsUncracked] = m_slsUncracked ? planeOf(m_slsUncracked) : InfinitePlane();
    planes[kSlsCracked] = m_slsCracked ? planeOf(m_slsCracked) : InfinitePlane();
    // With only a cracked mesh present, both uncracked slots become infinite and both cracked
    // slots hold the same plane.
    planes[kSlsShortTermUncracked] =
        m_slsShortTermUncracked ? planeOf(m_slsShortTermUncracked) : planes[kSlsUncracked];
    planes[kSlsShortTermCracked] =
        m_slsShortTermCracked ? planeOf(m_slsShortTermCracked) : planes[kSlsCracked];
    return planes;
}

SlsDeformation AnalysisResult::GetSlsDeformation(const SlsResponse& response)
{
    SlsDeformation planes;
    // `GetSlsResponse` leaves a default result for an absent mesh, so the mesh pointer, not the
    // plane, decides when infinity is used.
    planes[kSlsUncracked] = m_slsUncracked ? response[kSlsUncracked].deformation : InfinitePlane();
    planes[kSlsCracked] = m_slsCracked ? response[kSlsCracked].deformation : InfinitePlane();
    planes[kSlsShortTermUncracked] = m_slsShortTermUncracked
                                         ? response[kSlsShortTermUncracked].deformation
                                         : planes[kSlsUncracked];
    planes[kSlsShortTermCracked] =
        m_slsShortTermCracked ? response[kSlsShortTermCracked].deformation : planes[kSlsCracked];
    return planes;
}

} // namespace Kavro::Data::Pellix9
