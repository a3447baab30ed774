#pragma once

#include "PxExport.h"
#include "VmData/CBar.h"
#include "VmData/Enums.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "results/CaseDetails.h"
#include "results/DetailedIntegrationResult.h"
#include "results/SlsResponse.h"

#include <optional>
#include <utility>
#include <vector>

namespace Kavro
{

/// Strains and stresses at the outline corners and bars of a case's components, with each
/// component's preload prestrain and each bar's own prestress, and the extremes per case.
///
/// Strains and stresses are tension positive, in base units (strain as a ratio, Pa, N); the
/// material curves are read compression positive. Only reads the document; may run on several
/// threads at once.
class PELLIXLOGIC_API StressStrainCalculator
{
public:
    using ComponentDetails = Data::Pellix9::DetailedIntegrationResult::ComponentDetails;

    /// The document must outlive the calculator.
    explicit StressStrainCalculator(const Data::CPellixData& data);

    /// Point and bar results of the strength answer, with the plane stored in `details`, for
    /// every component the task includes.
    /// @throws std::out_of_range when `result` has no details for an included component.
    void AddUlsPointResults(const Data::Pellix9::PellixSection& section,
                            Data::Pellix9::CaseULSDetails& details,
                            const Data::Pellix9::DetailedIntegrationResult& result,
                            const Data::Pellix9::AnalysisTask& task) const;
    /// The extremes of the strength answer with `result`'s own plane: concrete components'
    /// corners widen the "concrete" ranges, bars the "rebar" ranges.
    /// @throws std::out_of_range as `AddUlsPointResults`.
    void ComputeUlsSummary(const Data::Pellix9::PellixSection& section,
                           Data::Pellix9::CaseULSDetails& details,
                           const Data::Pellix9::DetailedIntegrationResult& result,
                           const Data::Pellix9::AnalysisTask& task) const;
    /// Uncracked and (when the task computes them) cracked point and bar results of task
    /// `iTask` of section `iSec`.
    void AddSlsPointResults(int iSec, int iTask, const Data::Pellix9::SlsResponse& response,
                            Data::Pellix9::CaseSLSDetails& details) const;
    void AddSlsPointResults(const Data::Pellix9::PellixSection& section, int iTask,
                            const Data::Pellix9::SlsResponse& response,
                            Data::Pellix9::CaseSLSDetails& details) const;
    /// The uncracked and (when computed) cracked extremes.
    void ComputeSlsSummary(int iSec, int iTask, const Data::Pellix9::SlsResponse& response,
                           Data::Pellix9::CaseSLSDetails& details) const;
    void ComputeSlsSummary(const Data::Pellix9::PellixSection& section, int iTask,
                           const Data::Pellix9::SlsResponse& response,
                           Data::Pellix9::CaseSLSDetails& details) const;

    /// The strain the bar's own prestress takes out of it in `loadState` (a stress or force
    /// preload through the bar grade's curve, a strain preload as it is; 0 for none).
    double BarPreStrain(const Data::CBar& bar, Data::LoadState loadState) const;
    /// The plane's strain at `point` (y, z), plus the component's own prestrain plane when the
    /// task preloads component `iComp`.
    static double PointStrainWithPrestrain(const Data::Pellix9::Deformation& deformation,
                                           const Vec2<double>& point,
                                           const Data::Pellix9::AnalysisTask& task, int iComp,
                                           const ComponentDetails& componentDetails);
    /// The plane's strain at the bar less its prestrain, plus the component's prestrain plane
    /// when the task preloads the component and the preload reaches the bars.
    double BarStrainWithPrestrain(const Data::CBar& bar,
                                  const Data::Pellix9::Deformation& deformation,
                                  Data::LoadState loadState,
                                  const Data::Pellix9::AnalysisTask& task, int iComp,
                                  const ComponentDetails& componentDetails) const;
    /// Whether the task computes cracked serviceability answers: a component it includes uses
    /// the BS 8110 or the interpolated serviceability tension model.
    bool ShouldCalculateCracked(const Data::Pellix9::PellixSection& section, int iTask) const;
    /// (grade name, material word "concrete", "steel" or "FRP") of a component's grade.
    std::pair<KavroString<wchar_t>, KavroString<wchar_t>> GetGradeAndType(int iGrade,
                                                                          int type) const;

private:
    struct SlsContext
    {
        const Data::CSecComp* component = nullptr;
        const Data::Pellix9::SlsResponse* response = nullptr;
        const Data::Pellix9::AnalysisTask* task = nullptr;
        int index = 0;
        std::optional<ComponentDetails> uncracked;
        std::optional<ComponentDetails> cracked;
        bool calculateCracked = false;
    };

    std::vector<SlsContext> SlsContexts(const Data::Pellix9::PellixSection& section, int iTask,
                                        const Data::Pellix9::SlsResponse& response) const;
    void AddSlsComponentPointResults(const SlsContext& context,
                                     Data::Pellix9::CaseSLSDetails& details) const;
    void AddSlsComponentBarResults(const SlsContext& context,
                                   Data::Pellix9::CaseSLSDetails& details) const;
    void UpdateSlsConcreteSummary(const SlsContext& context,
                                  Data::Pellix9::SlsStressStrainSummary& summary) const;
    void UpdateSlsRebarSummary(const SlsContext& context,
                               Data::Pellix9::SlsStressStrainSummary& summary) const;

    const Data::CPellixData& m_data;
};

} // namespace Kavro
