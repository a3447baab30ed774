#pragma once

#include "PxExport.h"
#include "VmData/Enums.h"
#include "VmUtil/Unit.h"
#include "model/Deformation.h"
#include "model/OutputOptions.h"
#include "model/PellixLoad.h"
#include "results/CaseDetails.h"

#include <optional>
#include <string>
#include <vector>

namespace Kavro
{

/// One case of a block of a task's case table copied as text.
struct ClipboardCaseData
{
    Data::LoadAction loadAction = Data::LOADACTION_DEFORMATION;
    Data::Pellix9::PellixLoad load;
    Data::Pellix9::Deformation deformation;
    bool ulsPresent = false;
    Data::Pellix9::CaseULSDetails uls;
    Data::Pellix9::UlsOutputOptions ulsOptions;
    bool slsPresent = false;
    Data::Pellix9::CaseSLSDetails sls;
    Data::Pellix9::SlsOutputOptions slsOptions;
    bool showOnlyCrackedSls = false;
    bool calculateCracked = false;
};

/// Whether the serviceability values shown are the cracked ones only, and whether cracked
/// values are computed at all.
struct SlsCrackingOptions
{
    bool showOnlyCracked = false;
    bool calculateCracked = false;
};

/// Which stress-strain summaries are shown.
struct StressStrainComponents
{
    bool concrete = false;
    bool rebar = false;
};

/// Tab-separated text of a block of a task's case table, one row per case and one cell per
/// value, in the display units of the unit set: forces, moments, stresses, strains, curvatures
/// and lengths (section-dimension unit) converted; utilisations, ratios, the phi factor and zeta
/// as they are; neutral-axis angles in degrees. Numbers are written with 6 significant digits;
/// "-" stands for a value that does not exist.
class PELLIXLOGIC_API TaskDataToClipboardFormatter
{
public:
    /// The unit set must outlive the formatter.
    explicit TaskDataToClipboardFormatter(const Data::CUnit& units);

    /// The cells from column `startCol` to `endCol` (inclusive) of each case, in order; an empty
    /// entry gives a row of `endCol - startCol` empty cells.
    std::string FormatTaskData(const std::vector<std::optional<ClipboardCaseData>>& cases,
                               int startCol, int endCol) const;
    /// Cells joined by tabs and rows by CR LF, with nothing after the last cell or row.
    static std::string FormatRows(const std::vector<std::vector<std::string>>& rows);

private:
    using Cells = std::vector<std::string>;

    void BuildInputColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildULSColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildUlsForceColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildUlsStrainColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildUlsUtilisationColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildUlsConcreteStressStrainColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildUlsRebarStressStrainColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildSLSColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildSlsForceColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildSlsStrainColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildSlsStiffnessColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildSlsCrackingColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildSlsStressStrainColumnsImpl(const ClipboardCaseData& data, bool concrete,
                                         Cells& cells) const;
    void BuildSlsConcreteStressStrainColumns(const ClipboardCaseData& data, Cells& cells) const;
    void BuildSlsRebarStressStrainColumns(const ClipboardCaseData& data, Cells& cells) const;
    void AddStressStrainSummaryColumns(const Data::Pellix9::StressStrainSummary& summary,
                                       StressStrainComponents components, Cells& cells) const;
    void AddNeutralAxisInfo(const Data::Pellix9::Deformation& deformation, bool dashed,
                            Cells& cells) const;
    void AddDeformationInfo(const Data::Pellix9::Deformation& deformation, bool dashed,
                            Cells& cells) const;
    void AddLoadInfo(const Data::Pellix9::PellixLoad& load, bool dashed, Cells& cells) const;
    std::string Number(double value, Dimension dimension) const;
    std::string Curvature(double value) const;

    const Data::CUnit& m_units;
};

} // namespace Kavro
