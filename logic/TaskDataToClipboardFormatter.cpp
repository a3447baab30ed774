/*
 * Turns the input and results of analysis cases into tab-separated text, one row per case, cut to
 * a range of columns. FormatTaskData drives it: it builds the full row of each case from input,
 * strength and serviceability groups, slices the rows, and hands them to FormatRows for joining.
 * Each group appends to the same cell list, so the order of the calls is the order of the columns.
 * Where a strength case failed or a serviceability case is overloaded, result groups write as many
 * dashes as they would have written values, which keeps later columns in place.
 */
#include "logic/TaskDataToClipboardFormatter.h"

#include "logic/NeutralAxisCalculator.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace Kavro
{

using Data::Pellix9::Deformation;
using Data::Pellix9::PellixLoad;
using Data::Pellix9::StressStrainSummary;

namespace
{

// Shown in place of a value that is not finite or that a failed or overloaded case does not
// report.
const char* const kDash = "-";
/// More columns than any case table has, whatever output it shows.
constexpr int kMaxTableColumns = 256;

/// A default narrow stream's text: general format, 6 significant digits, the point as decimal
/// separator whatever the global locale.
std::string Plain(double value)
{
    // A new stream picks up the global locale, so the classic one is imbued before anything is
    // written; otherwise a decimal comma or digit grouping could get into the cells. With six
    // significant digits, 1234567 comes out as 1.23457e+06.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// NaN and both infinities become a dash, so such a value still takes up one cell.
std::string PlainOrDash(double value)
{
    return std::isfinite(value) ? Plain(value) : std::string(kDash);
}

// Appends to the end of the row. The count must not be negative, since the cast to an unsigned
// size would turn it into a huge one.
void Dashes(int count, std::vector<std::string>& cells)
{
    cells.insert(cells.end(), static_cast<std::size_t>(count), kDash);
}

} // namespace

TaskDataToClipboardFormatter::TaskDataToClipboardFormatter(const Data::CUnit& units)
    : m_units(units)
{
}

// Scales by the unit factor first and tests for finiteness afterwards, so a product that overflows
// also ends up as a dash.
std::string TaskDataToClipboardFormatter::Number(double value, Dimension dimension) const
{
    return PlainOrDash(value * m_units.Conversion(dimension));
}

// A curvature is strain per length, so it needs both factors: the strain unit's and the reciprocal
// length unit's. Using either one alone would give a wrong number as soon as the other factor is
// not 1.
std::string TaskDataToClipboardFormatter::Curvature(double value) const
{
    return PlainOrDash(value * m_units.Conversion(DIM_STRAIN) *
                       m_units.Conversion(DIM_RECIPROCAL_LENGTH));
}

// Both column bounds are zero-based and inclusive. They count cells across the whole row, input
// columns first, so the same index can mean different things under different options or load
// actions.
std::string TaskDataToClipboardFormatter::FormatTaskData(
    const std::vector<std::optional<ClipboardCaseData>>& cases, int startCol, int endCol) const
{
    // The page's columns are trusted no more than its cases.
    startCol = std::max(startCol, 0);
    // Keeps endCol - startCol from going negative, as it is cast to an unsigned size further down.
    // A reversed selection such as 5 to 2 becomes the single column 5.
    endCol = std::max(endCol, startCol);
    std::vector<std::optional<Cells>> built;
    // Starts at the table limit and only grows, so the clamp below cannot cut off a cell that was
    // really built. With rows of 20 cells and endCol 100000, endCol becomes 255.
    int widest = kMaxTableColumns;
    for (const std::optional<ClipboardCaseData>& entry : cases)
    {
        if (!entry)
        {
            // An empty optional holds the place of a case without input, so the output rows stay
            // in step with the cases.
            built.emplace_back();
            continue;
        }
        Cells cells;
        // The input group comes first for each case, then strength, then serviceability. Changing
        // this order would shift the columns that startCol and endCol select.
        BuildInputColumns(*entry, cells);
        if (entry->ulsPresent)
            BuildULSColumns(*entry, cells);
        if (entry->slsPresent)
            BuildSLSColumns(*entry, cells);
        widest = std::max(widest, static_cast<int>(cells.size()));
        built.push_back(std::move(cells));
    }
    // A selection far past the table's last column selects up to there: the empty rows of
    // cases without input are no wider than a table can be, whatever the page asks for.
    endCol = std::max(std::min(endCol, widest - 1), startCol);
    std::vector<Cells> rows;
    for (std::optional<Cells>& cells : built)
    {
        if (!cells)
        {
            rows.emplace_back(static_cast<std::size_t>(endCol - startCol));
            continue;
        }
        Cells row;
        // Stops at the end of the row as well as at endCol, so a short row gives fewer cells, or
        // none if it ends before startCol. The strings are moved out, so `built` must not be read
        // for its text after this loop.
        for (int col = startCol; col <= endCol && col < static_cast<int>(cells->size()); ++col)
            row.push_back(std::move((*cells)[static_cast<std::size_t>(col)]));
        rows.push_back(std::move(row));
    }
    return FormatRows(rows);
}

// Separators go only between items, so there is no trailing tab or line end: the rows {a, b} and
// {c} give "a\tb\r\nc". An empty row still keeps its line. Cells are copied as they are, so a tab
// or line break inside one would split it.
std::string
TaskDataToClipboardFormatter::FormatRows(const std::vector<std::vector<std::string>>& rows)
{
    std::string text;
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        if (r > 0)
            text += "\r\n";
        for (std::size_t c = 0; c < rows[r].size(); ++c)
        {
            if (c > 0)
                text += '\t';
            text += rows[r][c];
        }
    }
    return text;
}

// Groups ------------------------------------------------------------------------------------------

void TaskDataToClipboardFormatter::AddLoadInfo(const PellixLoad& load, bool dashed,
                                               Cells& cells) const
{
    // Three dashes match the three cells below; the two counts must change together. Dashes
    // returns nothing, so this form just ends the method early.
    if (dashed)
        return Dashes(3, cells);
    cells.push_back(Number(load.fx, DIM_FORCE));
    cells.push_back(Number(load.myy, DIM_MOMENT));
    cells.push_back(Number(load.mzz, DIM_MOMENT));
}

void TaskDataToClipboardFormatter::AddNeutralAxisInfo(const Deformation& deformation, bool dashed,
                                                      Cells& cells) const
{
    if (dashed)
        return Dashes(2, cells);
    const NeutralAxisData axis = NeutralAxisCalculator::ComputeNeutralAxisData(deformation);
    // The angle is converted here from radians to degrees, whatever the chosen units: an angle of
    // pi/2 is shown as 90. A non-finite angle or offset becomes a dash on its own, without
    // affecting the other cell.
    cells.push_back(PlainOrDash(axis.angle * 180.0 / 3.141592653589793));
    cells.push_back(Number(axis.offset, DIM_SECTION));
}

void TaskDataToClipboardFormatter::AddDeformationInfo(const Deformation& deformation, bool dashed,
                                                      Cells& cells) const
{
    // Five is the three strain and curvature cells plus the two from AddNeutralAxisInfo, so a
    // change to that method's width has to be carried over here.
    if (dashed)
        return Dashes(5, cells);
    cells.push_back(Number(deformation.ex, DIM_STRAIN));
    cells.push_back(Curvature(deformation.kyy));
    cells.push_back(Curvature(deformation.kzz));
    AddNeutralAxisInfo(deformation, false, cells);
}

void TaskDataToClipboardFormatter::AddStressStrainSummaryColumns(const StressStrainSummary& summary,
                                                                 StressStrainComponents components,
                                                                 Cells& cells) const
{
    // Writes four cells in either case: minimum and maximum stress, then minimum and maximum
    // strain. Callers rely on this width when they write their own dashes.
    const auto group = [&](bool has, const Data::Pellix9::StressStrain& part)
    {
        if (!has)
            return Dashes(4, cells);
        cells.push_back(Number(part.Stress().Min(), DIM_STRESS));
        cells.push_back(Number(part.Stress().Max(), DIM_STRESS));
        cells.push_back(Number(part.Strain().Min(), DIM_STRAIN));
        cells.push_back(Number(part.Strain().Max(), DIM_STRAIN));
    };
    if (components.concrete)
        group(summary.HasConcrete(), summary.Concrete());
    if (components.rebar)
        group(summary.HasRebar(), summary.Rebar());
}

// Input and strength ------------------------------------------------------------------------------

void TaskDataToClipboardFormatter::BuildInputColumns(const ClipboardCaseData& data,
                                                     Cells& cells) const
{
    // Both branches give three cells, so the result columns start at index 3 for load cases and
    // strain cases alike.
    if (data.loadAction == Data::LOADACTION_LOAD)
        AddLoadInfo(data.load, false, cells);
    else
    {
        cells.push_back(Number(data.deformation.ex, DIM_STRAIN));
        cells.push_back(Curvature(data.deformation.kyy));
        cells.push_back(Curvature(data.deformation.kzz));
    }
}

// The load action decides the first block, since a load case reports deformations and a strain
// case reports loads. The blocks after it are common to both and depend only on the options.
void TaskDataToClipboardFormatter::BuildULSColumns(const ClipboardCaseData& data,
                                                   Cells& cells) const
{
    if (data.loadAction == Data::LOADACTION_LOAD)
        BuildUlsForceColumns(data, cells);
    else
        BuildUlsStrainColumns(data, cells);
    if (data.ulsOptions.utilisation)
        BuildUlsUtilisationColumns(data, cells);
    if (data.ulsOptions.concrete)
        BuildUlsConcreteStressStrainColumns(data, cells);
    if (data.ulsOptions.rebar)
        BuildUlsRebarStressStrainColumns(data, cells);
}

void TaskDataToClipboardFormatter::BuildUlsForceColumns(const ClipboardCaseData& data,
                                                        Cells& cells) const
{
    const bool failed = !data.uls.status;
    if (data.ulsOptions.deformations)
    {
        AddDeformationInfo(data.uls.deformation, failed, cells);
        // The factor has a column only when the deformations are shown too. It is not dashed on
        // failure, only when it is not finite. With both options on, a load case has 3 input cells
        // and 5 deformation cells, so this one is at index 8.
        if (data.ulsOptions.reductionFactor)
            cells.push_back(PlainOrDash(data.uls.phiFactor));
    }
    if (data.ulsOptions.loadAtFailure)
        AddLoadInfo(data.uls.loadAtFailure, failed, cells);
    if (data.ulsOptions.failureDeformations)
        AddDeformationInfo(data.uls.deformationAtFailure, failed, cells);
}

void TaskDataToClipboardFormatter::BuildUlsStrainColumns(const ClipboardCaseData& data,
                                                         Cells& cells) const
{
    const bool failed = !data.uls.status;
    if (data.ulsOptions.neutralAxis)
    {
        // The neutral axis is written even for a failed case, while the loads below are dashed.
        AddNeutralAxisInfo(data.uls.deformation, false, cells);
        if (data.ulsOptions.reductionFactor)
            cells.push_back(PlainOrDash(data.uls.phiFactor));
    }
    if (data.ulsOptions.loads)
        AddLoadInfo(data.uls.load, failed, cells);
}

void TaskDataToClipboardFormatter::BuildUlsUtilisationColumns(const ClipboardCaseData& data,
                                                              Cells& cells) const
{
    const bool failed = !data.uls.status;
    const bool isLoad = data.loadAction == Data::LOADACTION_LOAD;
    cells.push_back(failed ? "Fail" : "Pass");
    // On failure only one of the two utilisations stays: a load case keeps this one and dashes the
    // next, and a strain case does the opposite. A case that passed shows both, and the moment
    // ratio is shown either way.
    cells.push_back(failed && !isLoad ? std::string(kDash) : PlainOrDash(data.uls.utilisation));
    cells.push_back(failed && isLoad ? std::string(kDash)
                                     : PlainOrDash(data.uls.deformationUtilisation));
    cells.push_back(PlainOrDash(data.uls.momentRatio));
}

void TaskDataToClipboardFormatter::BuildUlsConcreteStressStrainColumns(
    const ClipboardCaseData& data, Cells& cells) const
{
    if (!data.uls.status)
        return Dashes(4, cells);
    // The flags are in the order concrete, rebar. Exactly one is set, so one group of four cells
    // is written, matching the four dashes above.
    AddStressStrainSummaryColumns(data.uls.stressStrainSummary, {true, false}, cells);
}

void TaskDataToClipboardFormatter::BuildUlsRebarStressStrainColumns(const ClipboardCaseData& data,
                                                                    Cells& cells) const
{
    if (!data.uls.status)
        return Dashes(4, cells);
    AddStressStrainSummaryColumns(data.uls.stressStrainSummary, {false, true}, cells);
}

// Serviceability ---------------------------------------------------------------------------------

void TaskDataToClipboardFormatter::BuildSLSColumns(const ClipboardCaseData& data,
                                                   Cells& cells) const
{
    if (data.loadAction == Data::LOADACTION_LOAD)
        BuildSlsForceColumns(data, cells);
    else
        BuildSlsStrainColumns(data, cells);
    if (data.slsOptions.stiffness)
        BuildSlsStiffnessColumns(data, cells);
    if (data.slsOptions.cracking)
        BuildSlsCrackingColumns(data, cells);
    if (data.slsOptions.concrete)
        BuildSlsConcreteStressStrainColumns(data, cells);
    if (data.slsOptions.rebar)
        BuildSlsRebarStressStrainColumns(data, cells);
}

void TaskDataToClipboardFormatter::BuildSlsForceColumns(const ClipboardCaseData& data,
                                                        Cells& cells) const
{
    // The one status, crackedStatus, governs all the groups here, so an overloaded case has dashes
    // in the uncracked deformations as well as the cracked ones.
    const bool overloaded = data.sls.crackedStatus == Data::Pellix9::OVERLOADED;
    if (data.slsOptions.deformationsUncracked)
        AddDeformationInfo(data.sls.responseDeformations[Data::Pellix9::kSlsUncracked], overloaded,
                           cells);
    if (data.slsOptions.deformationsCracked)
        AddDeformationInfo(data.sls.responseDeformations[Data::Pellix9::kSlsCracked], overloaded,
                           cells);
    if (data.slsOptions.interpolatedDeformations)
    {
        AddDeformationInfo(data.sls.interpolatedStrain, overloaded, cells);
        // Makes the interpolated group six cells wide: five for the deformation and one for zeta,
        // which is a plain number without unit conversion.
        cells.push_back(overloaded ? std::string(kDash) : PlainOrDash(data.sls.zeta));
    }
}

void TaskDataToClipboardFormatter::BuildSlsStrainColumns(const ClipboardCaseData& data,
                                                         Cells& cells) const
{
    const bool overloaded = data.sls.crackedStatus == Data::Pellix9::OVERLOADED;
    // Unlike the strength columns, the neutral axis of a strain case is dashed here when the case
    // is overloaded.
    if (data.slsOptions.neutralAxis)
        AddNeutralAxisInfo(data.sls.deformation, overloaded, cells);
    if (data.slsOptions.loadsUncracked)
        AddLoadInfo(data.sls.loadUncracked, overloaded, cells);
    if (data.slsOptions.loadsCracked)
        AddLoadInfo(data.sls.loadCracked, overloaded, cells);
}

void TaskDataToClipboardFormatter::BuildSlsStiffnessColumns(const ClipboardCaseData& data,
                                                            Cells& cells) const
{
    if (data.sls.crackedStatus == Data::Pellix9::OVERLOADED)
        return Dashes(3, cells);
    cells.push_back(Number(data.sls.stiffness.EA, DIM_FORCE));
    // Bending stiffness is force times length squared: its own unit, not the moment's.
    cells.push_back(Number(data.sls.stiffness.EIyy, DIM_BENDING_STIFFNESS));
    cells.push_back(Number(data.sls.stiffness.EIzz, DIM_BENDING_STIFFNESS));
}

void TaskDataToClipboardFormatter::BuildSlsCrackingColumns(const ClipboardCaseData& data,
                                                           Cells& cells) const
{
    // The status text is written even for an overloaded case, where it is the cell that tells why
    // others hold dashes. The check that follows guards the dereference of the optional crack
    // width.
    cells.push_back(Data::Pellix9::CrackedStatusToString(data.sls.crackedStatus));
    if (data.sls.maxCrackWidth)
        cells.push_back(data.sls.crackedStatus == Data::Pellix9::OVERLOADED
                            ? std::string(kDash)
                            : Number(*data.sls.maxCrackWidth, DIM_SECTION));
}

// Shared by the concrete and rebar columns; `concrete` picks which material is written. The width
// is four cells when only cracked results are shown, otherwise four for uncracked plus four more
// when cracked results are calculated.
void TaskDataToClipboardFormatter::BuildSlsStressStrainColumnsImpl(const ClipboardCaseData& data,
                                                                   bool concrete,
                                                                   Cells& cells) const
{
    const bool overloaded = data.sls.crackedStatus == Data::Pellix9::OVERLOADED;
    const StressStrainComponents components{concrete, !concrete};
    const Data::Pellix9::SlsStressStrainSummary& summary = data.sls.slsStressStrainSummary;
    if (data.showOnlyCrackedSls)
    {
        if (overloaded)
            return Dashes(4, cells);
        // With a single group to fill, the uncracked summary stands in when there is no cracked
        // one.
        AddStressStrainSummaryColumns(summary.cracked ? *summary.cracked : summary.uncracked,
                                      components, cells);
        return;
    }
    // Must mirror the groups written below: 8 dashes for uncracked and cracked together, 4 for
    // uncracked alone.
    if (overloaded)
        return Dashes(data.calculateCracked ? 8 : 4, cells);
    AddStressStrainSummaryColumns(summary.uncracked, components, cells);
    // Here a missing cracked summary is replaced by a default-constructed one, not by the
    // uncracked values, which already have their own group. The four cells are still written, so
    // the row keeps its width.
    if (data.calculateCracked)
        AddStressStrainSummaryColumns(summary.cracked ? *summary.cracked : StressStrainSummary(),
                                      components, cells);
}

void TaskDataToClipboardFormatter::BuildSlsConcreteStressStrainColumns(
    const ClipboardCaseData& data, Cells& cells) const
{
    BuildSlsStressStrainColumnsImpl(data, true, cells);
}

void TaskDataToClipboardFormatter::BuildSlsRebarStressStrainColumns(const ClipboardCaseData& data,
                                                                    Cells& cells) const
{
    BuildSlsStressStrainColumnsImpl(data, false, cells);
}

} // namespace Kavro
