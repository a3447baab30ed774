#pragma once

#include "PxExport.h"
#include "VmData/CPolygon.h"
#include "VmData/CRebarHelper.h"
#include "VmData/CSection.h"
#include "VmUtil/Unit.h"
#include "model/AnalysisTask.h"
#include "model/SectionProperties.h"

#include <rapidjson/document.h>

#include <vector>

namespace Kavro::Data::Pellix9
{

/// One cross-section of the project: its definition and the ordered analysis tasks run on it. A
/// task's position in the list is its task index (preload references count from 1).
///
/// No lock of its own: edits run while the background analysis is paused. References returned by
/// the task operations are invalidated by any later addition or deletion of a task.
class PXDATA_API PellixSection
{
public:
    /// An unnamed empty definition, no tasks.
    PellixSection();
    /// A copy of `section`, no tasks.
    explicit PellixSection(const CSection& section);
    /// The definition from the data library's reader, then every object element of "tasks".
    /// Only the failures of the definition's own reader are thrown.
    PellixSection(const rapidjson::Value& json, const CUnit& units);
    PellixSection(const PellixSection&) = default;
    PellixSection& operator=(const PellixSection&) = default;
    /// The source is left with no tasks.
    PellixSection(PellixSection&& other) noexcept;
    PellixSection& operator=(PellixSection&& other) noexcept;
    ~PellixSection() = default;

    const std::vector<AnalysisTask>& Tasks() const { return m_tasks; }
    /// Appends a default task.
    AnalysisTask& AddTask();
    /// Appends a copy of `task` with a fresh GUID; `task` is unchanged.
    AnalysisTask& AddTask(const AnalysisTask& task);
    /// Copies the inputs of `task` into task `index`, keeping its GUID, result, caches, slices
    /// and analysed list. Throws std::runtime_error "Cannot update a non-existant task".
    void UpdateTask(int index, const AnalysisTask& task);
    /// Removes task `index`; the later tasks move up one place and the preload references to
    /// them are counted down with them. Throws std::runtime_error "Cannot delete a non-existant
    /// task", and "Cannot delete the task <index + 1> as it is referenced in another task(s)."
    /// while another task's preload names it (the section is then unchanged).
    void DeleteTask(int index);
    /// Throws std::runtime_error "The task does not exist".
    AnalysisTask& Task(int index);
    void ClearTasks();
    /// Sum of the valid cases of all tasks.
    int TotalValidCasesCount() const;

    /// Geometric properties of component `componentIndex`.
    SectionProperties ComponentProperties(int componentIndex) const;
    /// True when a component that task `taskIndex` includes is concrete. The index is not checked.
    bool hasConcreteComponent(int taskIndex) const;
    /// True when a later task is preloaded from case `caseIndex` of task `taskIndex` (both from 0).
    bool IsCaseUsedForComponentPreload(const int& taskIndex, const int& caseIndex) const;
    /// True when some component is included in both tasks. Throws std::out_of_range "task
    /// parameter to check the common active component is out of range".
    bool IsCommonActiveComponentFound(int taskA, int taskB) const;
    /// Same load term and, unless both are short term, creep coefficients within 1e-6 on every
    /// component both include. The indices are not checked.
    bool DoesPreloadedTaskHasSameCreep(int taskP, int taskQ) const;

    /// The definition's members, then "tasks" (when any), "rebarPercentage", "extents",
    /// "properties".
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                            const Util::CRebarHelper& rebarHelper, bool withoutCases,
                            bool withoutOutputOptions) const;
    /// {"yMin", "yMax", "zMin", "zMax"} of the enclosing box (m).
    rapidjson::Value extentsToJson(rapidjson::Document::AllocatorType& allocator) const;
    /// One element per component with polygons: its own properties, paths, links and bars.
    rapidjson::Value propertiesToJson(rapidjson::Document::AllocatorType& allocator) const;
    /// One element per polygon: "isVoid" and its points without NaN coordinates.
    rapidjson::Value PolygonsToJson(rapidjson::Document::AllocatorType& allocator,
                                    const std::vector<CPolygon>& polygons) const;
    /// One element per concrete component with polygons: "iComp" and its link bar inputs.
    rapidjson::Value LinksToJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                                 const Util::CRebarHelper& rebarHelper) const;

    CSection m_section;
    std::vector<AnalysisTask> m_tasks;

private:
    bool IsTaskIndex(int index) const;
};

} // namespace Kavro::Data::Pellix9
