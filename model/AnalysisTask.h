#pragma once

#include "PxExport.h"
#include "VmData/Enums.h"
#include "model/AnalysisCase.h"
#include "model/OutputOptions.h"
#include "model/PellixLoad.h"
#include "model/TaskCodeOptions.h"
#include "model/TaskPreload.h"
#include "results/DetailedIntegrationResult.h"
#include "results/ResultCaches.h"
#include "results/SlsDeformation.h"
#include "results/SlsResponse.h"

#include <rapidjson/document.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

struct AnalysisResult;
class ResultMesh;

/// The strength result of a case.
struct PXDATA_API UlSResult
{
    /// The response: strain plane, load, utilisations, reduction factor, failure point.
    DetailedIntegrationResult response;
    /// The moment ratio of the response's load within the strength volume.
    double momentRatio = std::numeric_limits<double>::quiet_NaN();
};

/// The serviceability result of a case.
struct PXDATA_API SLSResult
{
    /// The responses by slot: cracked, uncracked, short-term cracked, short-term uncracked.
    std::array<DetailedIntegrationResult, 4> responses;
    /// The largest crack width (m); 0.0 when not worked out.
    double maxCrackWidth = 0.0;
    /// The case's strain planes lie outside what the serviceability analysis can handle.
    bool outOfBounds = false;
};

/// Optional fixed components of the strain plane of a task; a component whose flag is false is
/// free. Strain and curvature (1/m), tension positive.
struct TaskConstraint
{
    bool exSet = false;
    double ex = 0.0;
    bool kyySet = false;
    double kyy = 0.0;
    bool kzzSet = false;
    double kzz = 0.0;
};

/// One analysis set up on a section: its cases, limit state, load term, preload, constraint,
/// component switches, creep coefficients, result selections and design-code options, with the
/// run-time state of its results.
///
/// Thread rules: the caches and the analysed-cases list of every task are guarded by one static
/// leaf mutex; every other member is read and written without locks (edits run while the
/// background analysis is paused).
class PXDATA_API AnalysisTask
{
public:
    /// A load task (ULS, short term) without cases, with a new GUID.
    AnalysisTask();
    /// Reads a task from its JSON form. Every member is optional; a member of the wrong JSON type
    /// is ignored. Never throws for malformed content. Draws a new GUID.
    explicit AnalysisTask(const rapidjson::Value& json);
    /// Member-wise; the GUID is kept and the result is shared with the source.
    AnalysisTask(const AnalysisTask& other);
    AnalysisTask& operator=(const AnalysisTask& other);
    /// Member-wise; the source is left with empty containers, an empty GUID and no result.
    AnalysisTask(AnalysisTask&& other) noexcept;
    AnalysisTask& operator=(AnalysisTask&& other) noexcept;
    ~AnalysisTask();

    /// The task's JSON form. `componentCount` gives the switches written when the task holds none
    /// of its own (all on). Non-finite numbers are written as "-".
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator, bool withoutCases,
                            bool withoutOutputOptions, std::uint64_t componentCount) const;

    /// A new random (version 4) GUID: 36 lower-case characters, 8-4-4-4-12. Thread-safe.
    static std::string CreateGUID();
    /// Gives the task a new GUID.
    void RefreshGUID();
    /// The run-time identity of the task (never written to JSON).
    const std::string& GUID() const { return m_guid; }

    /// Appends a zero case.
    void addCase();
    /// Appends `analysisCase`.
    void addCase(AnalysisCase analysisCase);
    /// 0, 1, ..., number of cases − 1.
    std::vector<int> GetTaskCasesIndices() const;
    /// Splits `caseIndices` into (valid, invalid) keeping their order: a case is valid when the
    /// length of its input is at least 1e-10. Indices beyond the cases are dropped; a negative
    /// index throws std::out_of_range.
    std::pair<std::vector<int>, std::vector<int>>
    FilterValidCases(const std::vector<int>& caseIndices) const;
    /// Number of valid cases among all cases.
    int ValidCasesCount() const;
    /// False only when the component's switch is present and off.
    bool IncludesComponent(int componentIndex) const;
    /// True when some component's switch is off.
    bool IsAnyComponentDisabled() const;
    /// The component's creep coefficient; 0.0 when it has none.
    double CreepCoefficient(int componentIndex) const;
    /// The largest creep coefficient a task may give a component.
    static constexpr double kMaxCreepCoefficient = 100.0;
    /// Why `coefficient` cannot be a creep coefficient ("is -1; a creep coefficient is a number
    /// from 0 to 100"), or empty when it can: creep stretches the concrete's strains by
    /// 1 + coefficient, which must stay a finite stretch, not a fold or a collapse.
    static std::string CreepCoefficientProblem(double coefficient);
    /// Always 0.0.
    double Phi() const;
    bool ComputesULS() const;
    bool ComputesSLS() const;

    // ---- Results of the cases ----
    //
    // Without the parts of the result an operation needs, nothing is guessed:
    // - an operation that needs the strength mesh (ULSResult, the slices, AxialForceSliceIndex,
    //   the loads of a deformation task's case points) throws std::runtime_error
    //   "AnalysisTask: the task has no ULS result mesh" (or "... no analysis result" when the
    //   task was never solved) and changes nothing;
    // - SLSResult throws std::runtime_error "AnalysisTask: the task has no analysis result"
    //   when the task was never solved; absent serviceability meshes give default responses
    //   and infinite planes, so such a case is out of bounds;
    // - when crack widths are asked for and the result holds no crack-width analyser, the width
    //   is 0.0 and the analyser's check is passed over (the case is not out of bounds for it).
    // A case index that is negative or not below the number of cases throws std::out_of_range
    // wherever the case's input is read. Nothing is cached when an exception leaves.
    //
    // The cache mutex is held only around look-ups and stores; searches, integrations and crack
    // widths run outside it, so different cases of one task may be asked from several threads
    // at once. Two threads asking for the same uncached case both compute it; the later store
    // wins.

    /// The strength result of a case. With `useCache` a cached strain plane is integrated again
    /// (no search) and returned with its cached moment ratio. Otherwise the case is searched
    /// (load task) or integrated (deformation task); the case enters the analysed list, and the
    /// cache unless the response fails or has no plane (a failing case is never cached).
    /// The failure point is where the ray through the case's load (a load case) or the load of
    /// its plane (a deformation case) leaves the section's own capacity, and the utilisation is
    /// that load's over it. A load within the capacity that no plane carries (a material law
    /// with a step leaves such loads) does not fail: its plane and deformation utilisation are
    /// NaN and its reduction factor is that of its failure point.
    UlSResult ULSResult(int caseIndex, bool useCache);
    /// The serviceability result of a case: the four responses, the largest crack width when
    /// `crackWidths`, and whether the case is out of bounds (uncracked plane not finite,
    /// cracked plane not finite when `cracked`, or, when `crackWidths`, planes the crack-width
    /// analyser rejects). With `useCache` a cached case is rebuilt from its planes; a cached
    /// case that is out of bounds gives four default responses with the flag set.
    Pellix9::SLSResult SLSResult(int caseIndex, bool crackWidths, bool cracked, bool useCache);

    /// The result is set and holds a ULS mesh.
    bool HasULSResult() const;
    /// The result is set and holds a cracked serviceability mesh.
    bool HasSLSCrackedResult() const;
    /// The result is set and holds an uncracked serviceability mesh.
    bool HasSLSUncrackedResult() const;

    /// Empties both caches and the analysed list; the slices stay.
    void ClearResultCache();
    /// Drops one case from both caches and from the analysed list.
    void RemoveKeyFromCache(int caseIndex);
    bool DoesULSCacheExist(int caseIndex) const;
    bool DoesSLSCacheExist(int caseIndex) const;

    // ---- Interaction slices of the two-dimensional charts ----
    //
    // The charted cases are every case of a load task, and those cases of a deformation task
    // that have a strength cache entry. A case whose load is not finite is not charted.

    /// Rebuilds both slice maps from the charted cases: by moment direction (whole degrees,
    /// -90 to 90; a pure axial load enters every one) and by axial force (101 slices over the
    /// strength volume's axial range; none when that range is empty). Needs the ULS mesh; when
    /// it throws, both maps are left as they were.
    void Caclulate2DInteractionSlices();
    /// lround of atan2(mzz, myy) in degrees, folded into (-90, 90]. 0 for a NaN component.
    static long MomentSliceAngle(const double& myy, const double& mzz);
    /// lround((fx - minFx) / step), step = (maxFx - minFx) / 100 over the strength volume's
    /// axial range; not limited to 0 ... 100. -1 when the range is empty (no step) or fx gives
    /// no representable index.
    long AxialForceSliceIndex(const double& fx) const;
    /// The charted cases of the axial slice of `fx` with their loads.
    std::vector<std::pair<int, PellixLoad>> CasePointsForAxialForce(double fx) const;
    /// The charted cases of the moment slice lround(angle in degrees) (not folded) with their
    /// loads.
    std::vector<std::pair<int, PellixLoad>> CasePointsForMomentAngle(double angle) const;

    // Analysed-cases list; each operation takes the cache mutex.
    void AddToAnalysedCasesList(int caseIndex);
    void RemoveFromAnalysedCasesList(int caseIndex);
    void ClearAnalysedCasesList();
    bool IsCaseAnalysed(int caseIndex) const;
    int AnalysedCasesCount() const;

    LoadAction m_action = Data::LOADACTION_LOAD;
    LoadState m_state = Data::LOADSTATE_ULS;
    TaskConstraint m_constraint;
    /// Switch per component index; a component without an entry is included.
    std::map<int, bool> m_component_active_states;
    OutputOptions m_output_options;
    /// The cases; a case's position is its case index.
    std::vector<AnalysisCase> m_cases;
    TaskCodeOptions m_code_options;
    /// Creep coefficient per component index.
    std::map<int, double> m_creep_coefficients;
    /// True only when `m_preload` names a task and a case (both references 1 or more).
    bool m_has_preload = false;
    TaskPreload m_preload;
    LoadTerm m_load_term = Data::LOADTERM_SHORT;
    /// The value by which an older project file grouped its cases into tasks (its cases' prestress
    /// factor). The project file does not carry it; 0 in a new task.
    double m_task_value = 0.0;
    /// Free text of the user (UTF-8).
    std::string m_user_notes;
    bool m_preload_incl_curv = false;
    /// The solved result, shared with copies of the task; null until solved.
    std::shared_ptr<AnalysisResult> m_result;
    /// Interaction slices by moment direction (whole degrees, −90 to 90) to case indices.
    std::map<int, std::vector<int>> m_moment_slices;
    /// Interaction slices by axial force (0 to 100) to case indices.
    std::map<int, std::vector<int>> m_axial_force_slices;
    /// Cached strength results by case index (guarded by m_cache_mutex).
    std::map<int, ULSResultCache> m_uls_cache;
    /// Cached serviceability results by case index (guarded by m_cache_mutex).
    std::map<int, SLSResultCache> m_sls_cache;
    /// Case indices that have been analysed (guarded by m_cache_mutex).
    std::set<int> m_analysed_cases;
    std::string m_guid;

private:
    void AddCreepCoefficientsMember(rapidjson::Document::AllocatorType& allocator,
                                    rapidjson::Value& object) const;
    void AddComponentActiveStates(rapidjson::Document::AllocatorType& allocator,
                                  rapidjson::Value& object, std::uint64_t componentCount) const;
    void ReadCreepCoefficients(const rapidjson::Value& json);
    void ReadComponentActiveStates(const rapidjson::Value& json);
    static std::map<int, bool> newComponentActiveStates(std::uint64_t count);

    /// The strength mesh of the result; throws std::runtime_error when there is none.
    const ResultMesh& UlsMesh() const;
    /// The result; throws std::runtime_error when the task has none.
    AnalysisResult& Result() const;
    /// The input of a case; throws std::out_of_range for an index outside the cases.
    const Vec3<double>& CaseInput(int caseIndex) const;
    bool IsLoadTask() const { return m_action == Data::LOADACTION_LOAD; }
    /// The strength response of a case without caches.
    DetailedIntegrationResult GetULSResponse(int caseIndex) const;
    /// The serviceability response of a case without caches.
    SlsResponse GetSLSResponse(int caseIndex) const;
    /// The largest factored crack width over all crack records; 0.0 without an analyser.
    double GetMaxCrackWidth(int caseIndex, const SlsResponse& response) const;
    bool DeformationIsOutOfBounds(const SlsDeformation& deformation, bool crackWidths,
                                  bool cracked) const;
    /// Whether a load case has a serviceability search that found no plane, among the searches
    /// of the meshes the case reads (the cracked ones only when `cracked`).
    bool UnansweredLoad(const SlsConvergence& convergence, bool cracked) const;
    /// The load of a charted case: the input of a load task, the integration of the cached
    /// plane of a deformation task; none for a case that is not charted.
    std::optional<PellixLoad> GetLoadForAnalysisCase(int caseIndex) const;
    /// The charted cases in index order with their loads.
    std::vector<std::pair<int, PellixLoad>> ChartedLoads() const;
    void CalculateMomentSlices();
    void CalculateAxialForceSlices();
    /// The charted cases among `caseIndices`, in their order, with their loads.
    std::vector<std::pair<int, PellixLoad>>
    BuildLoadCurve(const std::vector<int>& caseIndices) const;

    /// Guards m_uls_cache, m_sls_cache and m_analysed_cases of every task. A leaf lock: nothing
    /// else is locked or computed while it is held.
    static std::mutex m_cache_mutex;
    static constexpr int m_axial_force_slice_count = 100;
};

} // namespace Kavro::Data::Pellix9
