#pragma once

// Checks of serviceability answers shared by the logic tests: whether a plane, integrated again
// on the section, carries a load within the answer's tolerance and the strain limits, and the
// same asked of every case of a task's case results.

#include "logic/PellixApp.h"
#include "model/OutputOptions.h"
#include "results/AnalysisResult.h"
#include "results/CaseDetails.h"
#include "results/ResultMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace Kavro::Tests::SlsCases
{

using namespace Kavro::Data::Pellix9;

inline std::string Text(const PellixLoad& l)
{
    std::ostringstream text;
    text.precision(8);
    text << "(" << l.fx << ", " << l.myy << ", " << l.mzz << ")";
    return text.str();
}

inline bool Finite(const Deformation& d)
{
    return std::isfinite(d.ex) && std::isfinite(d.kyy) && std::isfinite(d.kzz);
}

/// Whether `plane`, integrated again on the section of `mesh`, carries `load`: each component
/// within a hundredth of that component of the load (the moment as a vector), or within a
/// hundred-thousandth of the largest force or moment the mesh's volume reaches on any axis,
/// whichever is larger; and whether it lies within the strain limits (utilisation at most 1).
struct Check
{
    bool carries = false;
    bool within = false;
    PellixLoad carried;
    double utilisation = 0.0;
};

inline Check CheckAnswer(const ResultMesh& mesh, const PellixLoad& load, const Deformation& plane)
{
    const auto [upper, lower] = mesh.m_volume.GetOutputRange();
    const double forceReach = std::max(std::abs(upper.x), std::abs(lower.x));
    const double momentReach =
        std::max({std::abs(upper.y), std::abs(lower.y), std::abs(upper.z), std::abs(lower.z)});
    const double forceTolerance = std::max(0.01 * std::abs(load.fx), 1e-5 * forceReach);
    const double momentTolerance =
        std::max(0.01 * std::hypot(load.myy, load.mzz), 1e-5 * momentReach);
    const DetailedIntegrationResult again = mesh.GetResponseTo(plane);
    Check check;
    check.carried = again.load;
    check.utilisation = again.deformationUtilisation;
    check.carries =
        std::abs(again.load.fx - load.fx) <= forceTolerance &&
        std::hypot(again.load.myy - load.myy, again.load.mzz - load.mzz) <= momentTolerance;
    check.within = again.deformationUtilisation <= 1.0;
    return check;
}

/// The meshes of a result by slot (0 cracked, 1 uncracked, 2 and 3 short-term), null where
/// absent.
inline std::array<const ResultMesh*, 4> MeshesBySlot(const AnalysisResult& result)
{
    return {result.m_slsCracked.get(), result.m_slsUncracked.get(),
            result.m_slsShortTermCracked.get(), result.m_slsShortTermUncracked.get()};
}

inline constexpr const char* kSlotNames[] = {"cracked", "uncracked", "short-term cracked",
                                             "short-term uncracked"};

/// The serviceability case results of `loads` on the solved task 0 of section 0 of `app`, as the
/// page asks them: the task's cases replaced by them, every output but the point results.
inline std::vector<Data::Pellix9::CaseSLSDetails>
CompiledSlsCases(PellixApp& app, const std::vector<Data::Pellix9::PellixLoad>& loads)
{
    Data::Pellix9::AnalysisTask& task = app.pData()->getSection(0).Task(0);
    task.m_cases.clear();
    std::vector<int> cases;
    for (std::size_t i = 0; i < loads.size(); ++i)
    {
        app.setCaseInput(0, 0, static_cast<int>(i), loads[i].Vector());
        cases.push_back(static_cast<int>(i));
    }
    task.ClearResultCache();
    Data::Pellix9::OutputOptions options(true);
    options.uls.pointResults = false;
    options.sls.pointResults = false;
    std::string error;
    std::vector<PellixApp::CaseSlot> slots;
    EXPECT_TRUE(app.CompileCaseResults(0, 0, cases, error, slots, options)) << error;
    std::vector<Data::Pellix9::CaseSLSDetails> details(loads.size());
    for (const auto& slot : slots)
        details.at(static_cast<std::size_t>(slot.first)) = slot.second.second;
    return details;
}

/// Checks every case of `details` (the results of `loads`): each finite plane it reports carries
/// its load within the strain limits, a cracked case has its cracked plane, and a case without
/// an answer gives no width. Returns the number of cases answered.
inline int CheckCases(const AnalysisResult& result, const std::vector<PellixLoad>& loads,
               const std::vector<CaseSLSDetails>& details)
{
    const auto meshes = MeshesBySlot(result);
    int answered = 0;
    for (std::size_t i = 0; i < loads.size(); ++i)
    {
        const PellixLoad& load = loads[i];
        const CaseSLSDetails& d = details[i];
        SCOPED_TRACE("load " + Text(load));
        if (d.crackedStatus == OVERLOADED)
        {
            // No answer: no width.
            if (d.maxCrackWidth)
            {
                EXPECT_FALSE(std::isfinite(*d.maxCrackWidth));
            }
            continue;
        }
        if (d.crackedStatus != CRACKED && d.crackedStatus != UNCRACKED)
        {
            ADD_FAILURE() << "status " << CrackedStatusToString(d.crackedStatus);
            continue;
        }
        ++answered;
        for (std::size_t slot = 0; slot < 4; ++slot)
        {
            const Deformation& plane = d.responseDeformations[slot];
            if (meshes[slot] == nullptr || !Finite(plane))
                continue;
            const Check check = CheckAnswer(*meshes[slot], load, plane);
            EXPECT_TRUE(check.carries && check.within)
                << CrackedStatusToString(d.crackedStatus) << ", " << kSlotNames[slot]
                << " plane carrying " << Text(check.carried) << " at a strain utilisation of "
                << check.utilisation;
        }
        // The answer's own planes: the uncracked one always, the cracked one of a cracked case
        // where the code computes it.
        EXPECT_TRUE(Finite(d.responseDeformations[kSlsUncracked]));
        if (d.crackedStatus == CRACKED && meshes[kSlsCracked] != nullptr)
        {
            EXPECT_TRUE(Finite(d.responseDeformations[kSlsCracked]))
                << "a cracked case without its cracked plane";
        }
        if (d.maxCrackWidth)
        {
            EXPECT_TRUE(std::isfinite(*d.maxCrackWidth));
        }
    }
    return answered;
}

} // namespace Kavro::Tests::SlsCases
