#pragma once

#include "PxExport.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CSecComp.h"
#include "VmData/Enums.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "solver/SolverSettings.h"

#include <mutex>
#include <utility>

namespace Kavro::Tarnex::Pellix9
{

/// The solver's entry points. No instances: every member is static.
class TARNEX_API Solver
{
public:
    Solver& operator=(const Solver&) { return *this; }
    Solver& operator=(Solver&&) noexcept { return *this; }

    /// Whether component `component` of task `iTask` is preloaded: the task has a preload and
    /// the earlier task it names includes the component.
    /// @throws std::out_of_range "invalid vector subscript" when the preload names a task
    /// beyond the section's tasks.
    static bool DoesPreloadComponentExists(int iTask, const Data::Pellix9::PellixSection& section,
                                           int component);
    /// Works out and stores the preload prestrains of one component from the earlier task's
    /// results. Not available yet: every call throws std::logic_error, so a preloaded task is
    /// refused rather than solved without its preload.
    static Data::CSecComp GetPreloadComponent(const Data::CPellixData& data, int iTask,
                                              const Data::Pellix9::PellixSection& section,
                                              int component, const Data::CSecComp& current);

protected:
    /// The settings of task `iTask` of `section` for one analysis part. `term` 0 and `state` 0
    /// take the task's own. Gathering runs under one process-wide mutex and removes, from the
    /// task's two component-prestrain maps, the entries of components that are not preloaded.
    /// @throws std::invalid_argument "Cannot get solver settings for ULS + SLS load state" for
    /// state 3; std::runtime_error "The task does not exist" for an index outside the tasks;
    /// what the preload and the document's grade look-ups throw.
    static SolverSettings GetSolverSettings(const Data::CPellixData& data,
                                            Data::Pellix9::PellixSection& section, int iTask,
                                            SolutionType type, Data::LoadTerm term,
                                            Data::LoadState state);
    /// (whether the axial capacity is capped, the cap's factor): capped for the strength part of
    /// an ACI or AASHTO task with an active concrete component, with the code's factor for spiral
    /// links when every included concrete component has them; otherwise (false, 1.0).
    /// @throws std::out_of_range "invalid vector subscript" for an index outside the tasks.
    static std::pair<bool, double> GetReducedAxial(const Data::Design::CConcCodeData* codeData,
                                                   const Data::CPellixData& data,
                                                   const Data::Pellix9::PellixSection& section,
                                                   int iTask, SolutionType type);

private:
    Solver() = default;

    static bool IsReducedAxialCapacity(const Data::CPellixData& data,
                                       const Data::Pellix9::PellixSection& section, int iTask,
                                       SolutionType type);
    /// Serialises the gathering of settings across the process.
    static std::mutex& SettingsMutex();
};

} // namespace Kavro::Tarnex::Pellix9
