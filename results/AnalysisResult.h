#pragma once

#include "PxExport.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "results/CrackWidthAnalayser.h"
#include "results/ResultCaches.h"
#include "results/ResultMesh.h"
#include "results/SlsDeformation.h"
#include "results/SlsResponse.h"

#include <memory>

namespace Kavro::Data::Pellix9
{

/// What a solve leaves behind for one analysis task: the interaction meshes of its analysis
/// parts and its crack-width analyser. The solver fills a fresh result from its own parallel
/// sections, each writing its own members; afterwards the result is only read, by many threads
/// at once.
///
/// The four serviceability meshes feed the slots of `SlsResponse` and `SlsDeformation`:
/// slot 0 from the cracked mesh, slot 1 from the uncracked one, slot 2 from the short-term
/// cracked mesh (else a copy of slot 0), slot 3 from the short-term uncracked mesh (else a copy
/// of slot 1). An absent cracked or uncracked mesh gives a default result, or the plane
/// (+inf, +inf, +inf) among strain planes.
///
/// Copies share the meshes and the analyser.
struct PXDATA_API AnalysisResult
{
    /// Uncracked serviceability mesh (concrete in tension included).
    std::shared_ptr<ResultMesh> m_slsUncracked;
    /// Cracked serviceability mesh (concrete in tension left out).
    std::shared_ptr<ResultMesh> m_slsCracked;
    /// Uncracked mesh of the short-term load term, for a long-term task.
    std::shared_ptr<ResultMesh> m_slsShortTermUncracked;
    /// Cracked mesh of the short-term load term, for a long-term task.
    std::shared_ptr<ResultMesh> m_slsShortTermCracked;
    /// The strength mesh.
    std::shared_ptr<ResultMesh> m_uls;
    /// The task's crack-width analyser; null when the design code has none.
    std::shared_ptr<Tarnex::Pellix9::CrackWidthAnalayser> m_crackWidthAnalyser;

    AnalysisResult() = default;
    AnalysisResult(const AnalysisResult&) = default;
    AnalysisResult(AnalysisResult&&) noexcept = default;
    AnalysisResult& operator=(const AnalysisResult&) = default;
    AnalysisResult& operator=(AnalysisResult&&) noexcept = default;
    /// Releases the analyser, the strength mesh, then the serviceability meshes from the
    /// short-term cracked one back to the uncracked one (reverse declaration order).
    ~AnalysisResult() = default;

    bool hasUnCrackedResult() { return m_slsUncracked != nullptr; }
    bool hasCrackedResult() { return m_slsCracked != nullptr; }

    /// The four serviceability responses to `load`: each present mesh runs its load search with
    /// details, the four in parallel sections. Exceptions of a search are rethrown here after
    /// all four have ended.
    SlsResponse GetSlsResponse(const PellixLoad& load);
    /// The four responses to the plane `deformation`: each present mesh integrates it with the
    /// reduction and failure details, in parallel sections.
    SlsResponse GetSlsResponse(const Pellix9::Deformation& deformation);
    /// The responses rebuilt from a cached result: each present mesh integrates the cached plane
    /// of its own slot (no search), in parallel sections; then `converged` of every slot is set
    /// to the cache's flag of that slot.
    SlsResponse GetSlsResponse(const SLSResultCache& cache);
    /// The four planes that answer `load`, one mesh after the other on the calling thread.
    SlsDeformation GetSlsDeformation(const PellixLoad& load);
    /// The planes of `response`; which slots are taken is decided by the meshes present, not by
    /// the response's contents.
    SlsDeformation GetSlsDeformation(const SlsResponse& response);
};

} // namespace Kavro::Data::Pellix9
