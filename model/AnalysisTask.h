#pragma once

#include "PxExport.h"
#include "VmData/Enums.h"
#include "model/AnalysisCase.h"
#include "model/OutputOptions.h"
#include "model/TaskCodeOptions.h"
#include "model/TaskPreload.h"
#include "results/ResultCaches.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

class AnalysisResult;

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
    /// Always 0.0.
    double Phi() const;
    bool ComputesULS() const;
    bool ComputesSLS() const;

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

    /// Guards m_uls_cache, m_sls_cache and m_analysed_cases of every task. A leaf lock: nothing
    /// else is locked or computed while it is held.
    static std::mutex m_cache_mutex;
    static constexpr int m_axial_force_slice_count = 100;
};

} // namespace Kavro::Data::Pellix9
