#pragma once

#include "PxExport.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CSecComp.h"
#include "VmData/Enums.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "model/TaskPreload.h"
#include "results/ServiceabilityIntegrationResult.h"
#include "solver/CIntegration9.h"
#include "solver/SolverSettings.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

namespace Kavro::Tarnex::detail
{
class FirstError;
}

namespace Kavro::Tarnex::Pellix9
{

/// The solver's entry points. No instances: every member is static.
class TARNEX_API Solver
{
public:
    Solver& operator=(const Solver&) { return *this; }
    Solver& operator=(Solver&&) noexcept { return *this; }

    /// Most outline points (all polygons of all components together) and most bars a section
    /// may have to be solved. A solve and export of a task of 25 cases takes about 20 kB per
    /// point or bar; at these counts such a task needs about 5 GB, which leaves a 24 GB machine
    /// room for several times as many cases.
    static constexpr std::size_t kMaxSectionPoints = 250000;
    static constexpr std::size_t kMaxSectionBars = 250000;
    /// Empty when the section is within both limits; otherwise the message that gives its
    /// count and the limit it exceeds.
    static std::string SectionSizeProblem(const Data::Pellix9::PellixSection& section);

    /// Solves task `iTask` of `section`: drops the task's old result and fills a new one with
    /// the strength mesh and, when the task computes the serviceability state, the
    /// serviceability meshes and the crack-width analyser. The three analysis parts run at
    /// once; a part that fails leaves its members empty while the others go on.
    /// The caller keeps every other thread away from the section's tasks for the call.
    /// @throws std::length_error with `SectionSizeProblem` for a section beyond the limits,
    /// before anything is made or changed; std::runtime_error "The task does not exist" for an
    /// invalid index (nothing is changed); std::runtime_error with the text of the first part
    /// that failed, after all parts ended (what the others stored stays in the result).
    static void SolveTask(const Data::CPellixData& data, Data::Pellix9::PellixSection& section,
                          int iTask);
    /// The two serviceability parts only, into the task's existing result (made when absent);
    /// the result cache is kept.
    /// @throws as `SolveTask`.
    static void SolveServiceability(const Data::CPellixData& data,
                                    Data::Pellix9::PellixSection& section, int iTask);
    /// The strength part on its own. Its failure is not reported; a section beyond the size
    /// limits is refused as by `SolveTask`.
    static void SolveStrength(const Data::CPellixData& data, Data::Pellix9::PellixSection& section,
                              int iTask);
    /// The integrator of one analysis part in the task's own load term and state.
    /// @throws what `GetSolverSettings` throws (a task whose state is "ULS + SLS" among them).
    static CIntegration9 Integrator(const Data::CPellixData& data,
                                    Data::Pellix9::PellixSection& section, int iTask,
                                    SolutionType type);
    /// Whether some concrete component of the section, included in a task or not, has a grade
    /// whose serviceability tension model is the interpolated one. A grade index outside the
    /// document's concrete grades counts as no model.
    static bool IsInterpolatedModel(const Data::CPellixData& data,
                                    const Data::Pellix9::PellixSection& section);

    /// Whether component `component` of task `iTask` is preloaded: the task has a preload and
    /// the earlier task it names includes the component.
    /// @throws std::out_of_range "invalid vector subscript" when the preload names a task
    /// beyond the section's tasks.
    static bool DoesPreloadComponentExists(int iTask, const Data::Pellix9::PellixSection& section,
                                           int component);
    /// Works out and stores the preload prestrains of one component of task `iTask` from the
    /// earlier task's results, and returns the component as the earlier task's solution holds
    /// it (a default component when the task has no preload or the earlier task leaves the
    /// component out; nothing is stored then). `current` is the component as the later task's
    /// analysis sees it. The entries of the component in both prestrain maps of the task are
    /// made or replaced, so `section` must not be a const object.
    /// @throws std::logic_error "Task id: N is not a valid task number. ..." for a preload that
    /// does not name an earlier task, "Case id: N is not available ..." for a case outside the
    /// earlier task; std::out_of_range "invalid vector subscript" for a task number beyond the
    /// tasks; std::runtime_error naming the earlier task when its results are missing.
    static Data::CSecComp GetPreloadComponent(const Data::CPellixData& data, int iTask,
                                              const Data::Pellix9::PellixSection& section,
                                              int component, const Data::CSecComp& current);
    /// The serviceability answer of a solved task to a load: the governing strain plane
    /// (interpolated or cracked where the task asks for it), the cracking utilisation, the crack
    /// widths and the secant stiffness. A load the uncracked response fails on gives the
    /// infinite plane and zero stiffness.
    /// @throws std::runtime_error naming the task when it has no serviceability results;
    /// "The task does not exist" for an invalid index.
    static Data::Pellix9::ServiceabilityIntegrationResult
    CheckServiceability(const Data::CPellixData& data, Data::Pellix9::PellixSection& section,
                        int iTask, const Data::Pellix9::PellixLoad& load);
    /// The same for a strain plane: the governing load, cracking utilisation, crack widths and
    /// secant stiffness.
    static Data::Pellix9::ServiceabilityIntegrationResult
    CheckServiceability(const Data::CPellixData& data, Data::Pellix9::PellixSection& section,
                        int iTask, const Data::Pellix9::Deformation& deformation);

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

    /// The prestrains moved from component `from` to component `to` (each plane by
    /// `AdjustedPrestrain`; the interpolated pair too when the record has it).
    static Data::Pellix9::ComponentPrestrains
    AdjustedComponentPrestrains(const Data::CSecComp& from, const Data::CSecComp& to,
                                Data::Pellix9::ComponentPrestrains prestrains);
    /// The plane with its curvatures kept and its axial strain taken at the user origin of
    /// `to` seen from that of `from`: 2 e0 − d(o_from − o_to), which is d(o_to − o_from).
    static Data::Pellix9::Deformation AdjustedPrestrain(const Data::CSecComp& from,
                                                        const Data::CSecComp& to,
                                                        Data::Pellix9::Deformation deformation);

private:
    Solver() = default;

    static void SolveStrength(const Data::CPellixData& data, Data::Pellix9::PellixSection& section,
                              int iTask, detail::FirstError& errors);
    static void SolveServiceabilityCracked(const Data::CPellixData& data,
                                           Data::Pellix9::PellixSection& section, int iTask,
                                           detail::FirstError& errors);
    static void SolveServiceabilityUncracked(const Data::CPellixData& data,
                                             Data::Pellix9::PellixSection& section, int iTask,
                                             detail::FirstError& errors);
    /// Empties the task's result pointer.
    static void ClearTaskResults(Data::Pellix9::PellixSection& section, int iTask);

    static bool IsReducedAxialCapacity(const Data::CPellixData& data,
                                       const Data::Pellix9::PellixSection& section, int iTask,
                                       SolutionType type);
    /// Serialises the gathering of settings across the process.
    static std::mutex& SettingsMutex();
};

} // namespace Kavro::Tarnex::Pellix9
