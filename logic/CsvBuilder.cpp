/*
 * Builds the lines of a comma-separated text file from the results of chosen cases of one task,
 * and writes them to disk. BuildCaseDetails checks the indices, stores the facts about the model
 * that the tables depend on, gathers one record per case, and then lets each selected table append
 * its rows to the shared list of lines. SaveFile writes that list as it stands, so it has to
 * follow BuildCaseDetails. Values stay in internal units until a cell is formatted, where they are
 * multiplied by the factor of the display unit. Many tables close with an envelope that repeats
 * the rows holding the largest and smallest values.
 */
#include "logic/CsvBuilder.h"

#include "VmData/Enums.h"
#include "VmUtil/StringConv.h"
#include "logic/PellixApp.h"
#include "results/IntegrationResult.h"
#include "solver/Solver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <system_error>

namespace Kavro::Pellix
{

using Data::Pellix::CCrack;
using Data::Pellix9::BarSLSResult;
using Data::Pellix9::BarULSResult;
using Data::Pellix9::Deformation;
using Data::Pellix9::PellixLoad;
using Data::Pellix9::PointSLSResult;
using Data::Pellix9::PointULSResult;

namespace
{

// These numbers select a quantity in CUnit, both for its conversion factor and for its unit name.
// They have to agree with the numbering used there, since a wrong one would still compile and
// scale a column by the wrong factor.
constexpr int kForce = 1;
constexpr int kLength = 2;
constexpr int kStress = 7;
constexpr int kStrain = 13;
constexpr int kMoment = 112;
constexpr int kBendingStiffness = 119;
constexpr int kArea = 121;
constexpr int kCurvature = 130;

const std::string kDashes(36, '-');
/// The cell of a value that is not a finite number.
const std::string kNoNumber = "-";

std::string Int(int value)
{
    return to_string(StringFrom(value));
}

// The first of equal extremes wins: a later record replaces the candidate only when strictly
// greater (or smaller).
template <class Records, class Value>
std::pair<std::size_t, std::size_t> Extremes(const Records& records, Value value)
{
    // The result is a pair of positions, not values: 5, 9, 9, 2, 2 gives {1, 3}. An empty list
    // gives {0, 0} as well, so a caller must know that there is a record before it uses the
    // positions.
    std::size_t largest = 0;
    std::size_t smallest = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
    {
        if (value(records[i]) > value(records[largest]))
            largest = i;
        if (value(records[i]) < value(records[smallest]))
            smallest = i;
    }
    return {largest, smallest};
}

} // namespace

// Options ---------------------------------------------------------------------------------------

CsvBuilder::ULSOptions::ULSOptions(bool flag)
    : stressStrainProfile(flag), stressStrainRebar(flag), appliedLoad(flag), failureLoad(flag),
      responseDeformation(flag), failureDeformation(flag), appliedDeformation(flag),
      responseLoad(flag)
{
}

// Sets every option to the same value. A new option has to be added here, to
// IsAnySLSOptionSelected and to the names that GetCsvOptions knows.
CsvBuilder::SLSOptions::SLSOptions(bool flag)
    : stressStrainProfile(flag), stressStrainRebar(flag), appliedLoad(flag),
      responseDeformation(flag), interpolatedStrainPlane(flag), appliedDeformation(flag),
      responseLoad(flag), stiffness(flag), crackResults(flag), crackResultsPerFace(flag)
{
}

bool CsvBuilder::CsvOptions::IsAnyULSOptionSelected() const
{
    return uls.stressStrainProfile || uls.stressStrainRebar || uls.appliedLoad || uls.failureLoad ||
           uls.responseDeformation || uls.failureDeformation || uls.appliedDeformation ||
           uls.responseLoad;
}

// BuildCaseDetails asks this before it generates serviceability records, so an option missing from
// the list would not get its table when it is the only one selected.
bool CsvBuilder::CsvOptions::IsAnySLSOptionSelected() const
{
    return sls.stressStrainProfile || sls.stressStrainRebar || sls.appliedLoad ||
           sls.responseDeformation || sls.interpolatedStrainPlane || sls.appliedDeformation ||
           sls.responseLoad || sls.stiffness || sls.crackResults || sls.crackResultsPerFace;
}

// Reads the list of selected outputs and only ever turns flags on, so a repeated entry changes
// nothing. Anything but an array gives the default options, and an entry that is malformed or has
// an unknown name is passed over without an error.
CsvBuilder::CsvOptions CsvBuilder::GetCsvOptions(const rapidjson::Value& exportOptions)
{
    CsvOptions options;
    if (!exportOptions.IsArray())
        return options;
    for (const rapidjson::Value& element : exportOptions.GetArray())
    {
        if (!element.IsObject())
            continue;
        const auto name = element.FindMember("varName");
        const auto id = element.FindMember("id");
        // The tests for MemberEnd come first because a missing member has no value to look at. An
        // id written as "50" or 50.5 fails IsInt, and its entry is skipped.
        if (name == element.MemberEnd() || !name->value.IsString() || id == element.MemberEnd() ||
            !id->value.IsInt())
            continue;
        const std::string key = name->value.GetString();
        // The same name serves both limit states and the id tells them apart: "appliedLoad" with
        // id 49 selects the strength table, with id 50 the serviceability one. Names that belong
        // to one limit state set their flag whatever the id.
        const bool sls = id->value.GetInt() >= 50;
        // Sets one of the two flags, never both; the other keeps the value it had.
        auto both = [&](bool& ulsFlag, bool& slsFlag) { (sls ? slsFlag : ulsFlag) = true; };
        if (key == "stressStrainProfile")
            both(options.uls.stressStrainProfile, options.sls.stressStrainProfile);
        else if (key == "stressStrainRebar")
            both(options.uls.stressStrainRebar, options.sls.stressStrainRebar);
        else if (key == "appliedLoad")
            both(options.uls.appliedLoad, options.sls.appliedLoad);
        else if (key == "appliedDeformation")
            both(options.uls.appliedDeformation, options.sls.appliedDeformation);
        else if (key == "responseDeformation")
            both(options.uls.responseDeformation, options.sls.responseDeformation);
        else if (key == "responseLoad")
            both(options.uls.responseLoad, options.sls.responseLoad);
        else if (key == "failureLoad")
            options.uls.failureLoad = true;
        else if (key == "failureDeformation")
            options.uls.failureDeformation = true;
        else if (key == "interpolatedStrainPlane")
            options.sls.interpolatedStrainPlane = true;
        else if (key == "stiffness")
            options.sls.stiffness = true;
        else if (key == "crackResults")
            options.sls.crackResults = true;
        else if (key == "crackResultsPerFace")
            options.sls.crackResultsPerFace = true;
    }
    return options;
}

// Ends with a separator, as CommonData does, so that a table can append its own column titles
// directly. The three titles here must match the three cells there.
std::string CsvBuilder::CommonInformation::CommonHeading()
{
    return "Section,Task,Case, ";
}

std::string CsvBuilder::CommonInformation::CommonData() const
{
    // The indices count from zero and the file counts from one: section 0, task 2, case 4 becomes
    // "1,3,5,".
    return Int(iSec + 1) + "," + Int(iTask + 1) + "," + Int(iCase + 1) + ",";
}

// Building --------------------------------------------------------------------------------------

const std::vector<std::string>& CsvBuilder::BuildCaseDetails(int iSec, int iTask,
                                                             const std::vector<int>& cases,
                                                             const CsvOptions& options)
{
    // Both indices are checked before anything is changed, so a call that throws leaves the lines
    // of the previous call in place. The returned reference is to the member list, whose content
    // the next call replaces.
    const Data::CPellixData& data = *m_app->pData();
    if (iSec < 0 || iSec >= data.NumSections())
        throw std::out_of_range("invalid vector subscript");
    const auto& section = data.Sections()[static_cast<std::size_t>(iSec)];
    if (iTask < 0 || iTask >= static_cast<int>(section.Tasks().size()))
        throw std::out_of_range("invalid vector subscript");

    // The tables and cell helpers read these members instead of taking them as arguments. They
    // have to be set before any record is generated or any table is built, or the rows would
    // follow the previous section's model.
    m_is_interpolated_model = Tarnex::Pellix9::Solver::IsInterpolatedModel(data, section);
    m_has_bs8110_tension_model = HasBS8110TensionModel(iSec);
    const Data::Pellix9::AnalysisTask& task = section.Tasks()[static_cast<std::size_t>(iTask)];
    // Tested throughout as 1 for a task with applied loads and 0 for one with applied
    // deformations.
    m_task_action = task.m_action == Data::LOADACTION_LOAD ? 1 : 0;
    m_is_strength_reduction = data.concreteCode().IsStrengthReduction();

    // A limit state the task does not solve has no values: its tables are left out rather than
    // filled with figures worked out for the file alone (loads at failure of a serviceability
    // task, zero deformations of a strength task).
    m_lines.clear();
    // The strength records are generated even when no strength table was selected, because
    // GenerateSLSResults takes them as input. For a task that does not solve the strength state,
    // it receives an empty list.
    const bool solvesUls = task.ComputesULS();
    std::vector<ULSCaseInformation> uls;
    if (solvesUls)
        uls = GenerateULSResults(iSec, iTask, cases);
    std::vector<SLSCaseInformation> sls;
    // The list of failed cases is a member and outlives the call. Without this, cases left from an
    // earlier task would be reported for one that has no serviceability results.
    if (!task.ComputesSLS())
        m_failed_cases.clear();
    else if (options.IsAnySLSOptionSelected())
        sls = GenerateSLSResults(iSec, iTask, cases, uls);

    AddUnits();
    // The failed cases come before the tables, so a reader learns first why some cases have no
    // rows there.
    if (!m_failed_cases.empty())
        AddFailedCasesString();

    // The strength tables that list cases write their headings even for an empty list. Replacing
    // the options is therefore what keeps those headings out of the file, not the empty records.
    const ULSOptions u = solvesUls ? options.uls : ULSOptions();
    if (u.appliedLoad)
        BuildULSAppliedLoads(uls);
    if (u.responseDeformation)
        BuildULSDeformationsAtLoads(uls);
    if (u.appliedDeformation)
        BuildULSAppliedDeformations(uls);
    if (u.responseLoad)
        BuildULSLoadsAtDeformations(uls);
    if (u.failureLoad)
        BuildULSLoadsAtFailure(uls);
    if (u.failureDeformation)
        BuildULSDeformationsAtFailure(uls);
    if (u.stressStrainProfile)
        BuildULSProfileStressStrains(uls);
    if (u.stressStrainRebar)
        BuildULSBarStressStrains(uls);

    // There are no records when the task does not solve this state or no such option was selected.
    // Skipping the whole block then avoids headings with nothing below them.
    if (!sls.empty())
    {
        const SLSOptions& s = options.sls;
        if (s.appliedLoad)
            BuildSLSAppliedLoads(sls);
        if (s.responseDeformation)
            BuildSLSDeformationsAtLoads(sls);
        if (s.appliedDeformation)
            BuildSLSAppliedDeformations(sls);
        if (s.responseLoad)
            BuildSLSLoadsAtDeformations(sls);
        if (s.stressStrainProfile)
            BuildProfileSLSStressStrains(sls);
        if (s.stressStrainRebar)
            BuildBarSLSStressStrains(sls);
        if (s.interpolatedStrainPlane)
            BuildSLSInterpolatedStrain(sls);
        if (s.stiffness)
            BuildStiffnessResults(sls);
        if (s.crackResults)
            BuildCrackResults(sls);
    }
    return m_lines;
}

// Replaces an existing file with the lines of the last BuildCaseDetails. Binary mode keeps each
// line end a single '\n' on every platform, where text mode on Windows would write a carriage
// return as well.
void CsvBuilder::SaveFile(const std::filesystem::path& path) const
{
    // A narrow stream of UTF-8 text: a wide stream in the C locale would stop at the first
    // character outside ASCII ("²") and silently drop the rest of the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        throw std::runtime_error(
            "Failed to create the csv file: The file might be in use or access denied.");
    // The stream keeps no reason of its own; the system's (a full disk, a file too large) is
    // the error number its last write or its closing left.
    errno = 0;
    for (const std::string& line : m_lines)
        file << line << '\n';
    // The stream buffers its output, so a full disk may show up only when the rest is flushed
    // here. The state is therefore tested after closing.
    file.close();
    if (file.fail())
    {
        // Copied at once, because building the message calls library functions that may change
        // errno. A value of 0 means that no reason is known, and the message then ends without
        // one.
        const int error = errno;
        throw std::runtime_error(
            "Failed to create the csv file: " + path.string() + " could not be written " +
            (error != 0 ? "completely: " + std::generic_category().message(error) + "."
                        : "completely."));
    }
}

// Looks at the serviceability tension model of each concrete component, and one match is enough
// for the whole section. The answer decides whether SlsPair shows the cracked or the uncracked
// values when the model is not interpolated.
bool CsvBuilder::HasBS8110TensionModel(int iSec)
{
    const Data::CPellixData& data = *m_app->pData();
    if (iSec < 0 || iSec >= data.NumSections())
        throw std::out_of_range("invalid vector subscript");
    const auto section = data.Sections()[static_cast<std::size_t>(iSec)];
    const int grades = data.NumGrade(Kavro::MAT_CONCRETE);
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        const auto& component = section.m_section.Component(i);
        if (component.MaterialType() != Kavro::MAT_CONCRETE)
            continue;
        const int grade = component.MaterialGrade();
        // A component may carry a grade number that the data has no material for. It is passed
        // over, since the number is used as an index just below.
        if (grade < 0 || grade >= grades)
            continue;
        if (data.ConcreteMaterial(grade).Model(Data::LOADSTATE_SLS).Model(Data::LOADSIGN_TENSION) ==
            Data::MATMODEL_BS8110_PT2)
            return true;
    }
    return false;
}

// Units and failed cases ------------------------------------------------------------------------

void CsvBuilder::AddSideHeading(const std::string& title)
{
    m_lines.push_back(" ");
    m_lines.push_back(kDashes);
    m_lines.push_back(title);
    m_lines.push_back(kDashes);
}

// Names the units once for the whole file, as the column titles carry none. Both the names and the
// factors of the cells come from the same CUnit object, so changing the units between building the
// lines and saving them has no effect on the file.
void CsvBuilder::AddUnits()
{
    AddSideHeading("Units");
    const Data::CUnit& units = m_app->pData()->Units();
    const std::string force = to_string(units.UnitString(kForce, false));
    const std::string length = to_string(units.UnitString(kLength, false));
    const std::string stress = to_string(units.UnitString(kStress, false));
    KavroString<wchar_t> strainText = units.UnitString(kStrain, false);
    strainText.Replace(L"\u03b5", L"epsilon");
    strainText.Replace(L"m", L"mille-");
    strainText.Replace(L"\u03bc", L"micro-");
    strainText.Replace(L"\u2030", L"per mille");
    const std::string strain = to_string(strainText);
    const std::string squared = "\u00b2";

    m_lines.push_back("Angle,degrees");
    // Areas are converted as section sizes squared, so their unit is named from that dimension;
    // under a preset whose section sizes are not in the length unit, "length²" would misname them.
    m_lines.push_back("Area," + to_string(units.UnitString(kArea, false)));
    m_lines.push_back("Axial stiffness," + force);
    m_lines.push_back("Bending stiffness," + force + "." + length + squared);
    // A curvature is a strain per length, so its unit is put together from the two names above,
    // with the strain already spelled out.
    m_lines.push_back("Curvature," + strain + "/" + length);
    m_lines.push_back("Force," + force);
    m_lines.push_back("Length," + length);
    m_lines.push_back("Moment," + force + "." + length);
    m_lines.push_back("Strain," + strain);
    m_lines.push_back("Stress," + stress);
}

void CsvBuilder::AddFailedCasesString()
{
    AddSideHeading("SLS results are not available for the following cases");
    m_lines.push_back(GetFailedCasesString());
}

// Writes runs of three or more numbers as a range and everything else singly, with a comma after
// each entry, the last included. The numbers 7, 1, 2, 3, 7, 9, 10 give "1 to 3,7,9,10,". They are
// printed as held, without the + 1 that CommonData applies.
std::string CsvBuilder::GetFailedCasesString() const
{
    // Sorted and without repeats first: ranges are runs of consecutive numbers, which an
    // unsorted list would fake or hide.
    std::vector<int> numbers = m_failed_cases;
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string text;
    for (std::size_t k = 0; k < numbers.size();)
    {
        std::size_t end = k;
        // Checking the size first keeps the look at the next number inside the list.
        while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1)
            ++end;
        // A difference of 2 means three numbers. A pair such as 9, 10 stays below that and is
        // written as two entries.
        if (end - k >= 2)
        {
            text += Int(numbers[k]) + " to " + Int(numbers[end]) + ",";
            k = end + 1;
        }
        else
        {
            text += Int(numbers[k]) + ",";
            // Moves on by one number and not past the run, so the second number of a pair gets its
            // own entry in the next pass.
            ++k;
        }
    }
    return text;
}

// Cells -----------------------------------------------------------------------------------------

double CsvBuilder::Factor(int dimension) const
{
    // Factor from internal to display units, read from the model at each call. A value is to be
    // multiplied by it once, when its cell is written.
    return m_app->pData()->Units().Conversion(dimension);
}

// Callers convert before they call. A NaN or an infinity stays non-finite through the
// multiplication, so the test here still catches it, along with a product that overflows.
std::string CsvBuilder::Num(double value) const
{
    // As the case results' JSON writes it: a value without a number (a strain plane that does
    // not exist, a quotient by zero) is a dash, never a word a spreadsheet takes for text or
    // for a number it is not.
    if (!std::isfinite(value))
        return kNoNumber;
    return to_string(StringFrom(value));
}

// The separator depends on whether any text has been collected, not on the position of the item.
// {"a", "", "b"} gives "a,,b", while an empty first item adds neither a cell nor a separator. An
// item may hold several cells already joined, which many callers use.
std::string CsvBuilder::Join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (const std::string& item : items)
    {
        if (!text.empty())
            text += separator;
        text += item;
    }
    return text;
}

// The wide counterpart, with the same treatment of empty items.
KavroString<wchar_t> CsvBuilder::Join(const std::vector<KavroString<wchar_t>>& items,
                                      const KavroString<wchar_t>& separator)
{
    KavroString<wchar_t> text;
    for (const auto& item : items)
    {
        if (!text.IsEmpty())
            text += separator;
        text += item;
    }
    return text;
}

// Makes one cell of free text such as a type or grade name. Numbers do not pass through here: a
// negative one starts with a minus sign and would be turned into text.
std::string CsvBuilder::TextCell(const KavroString<wchar_t>& text)
{
    std::string cell = to_string(text);
    // A spreadsheet reads text that begins with one of these characters as a formula, and the
    // apostrophe marks it as plain text: =A1 becomes '=A1. It is added before the quoting so that
    // it ends up inside the quotes.
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@'))
        cell.insert(cell.begin(), '\'');
    // A separator, quote or line break would split the cell, so the text is wrapped in quotes and
    // each quote inside is doubled: 5" bar becomes "5"" bar".
    if (cell.find_first_of(",\"\r\n") != std::string::npos)
    {
        std::string quoted = "\"";
        for (const char c : cell)
        {
            if (c == '"')
                quoted += '"';
            quoted += c;
        }
        return quoted + "\"";
    }
    return cell;
}

// Yields three cells in the order of the "Force X,Moment YY,Moment ZZ" titles. Rows of dashes
// elsewhere in the file count on that number.
std::string CsvBuilder::Load_String(const PellixLoad& load) const
{
    return Join({Num(load.fx * Factor(kForce)), Num(load.myy * Factor(kMoment)),
                 Num(load.mzz * Factor(kMoment))},
                ",");
}

// The strain and the two curvatures need different factors, since a curvature is also per length.
std::string CsvBuilder::DeformationString(const Deformation& deformation) const
{
    return Join({Num(deformation.ex * Factor(kStrain)), Num(deformation.kyy * Factor(kCurvature)),
                 Num(deformation.kzz * Factor(kCurvature))},
                ",");
}

std::string CsvBuilder::DeformationWithNeutralAxisString(const Deformation& deformation) const
{
    // The axis is found from the plane alone. For ex 0.001, kyy 0.003 and kzz 0.004 the angle is
    // about 53.13 degrees and the offset is -0.001 / 0.005 = -0.2 in internal length units.
    // Without curvature the division gives an infinity or a NaN, and Num then writes a dash for
    // the offset.
    const double angle = std::atan2(deformation.kzz, deformation.kyy) * 180.0 / std::numbers::pi;
    const double offset = -(deformation.ex / std::sqrt(deformation.kyy * deformation.kyy +
                                                       deformation.kzz * deformation.kzz)) *
                          Factor(kLength);
    return DeformationString(deformation) + "," + Num(angle) + "," + Num(offset);
}

// Zeta has no unit and is written unconverted, as the sixth cell after the plane and its axis.
std::string CsvBuilder::InterpolatedStrainString(const Deformation& deformation, double zeta) const
{
    return DeformationWithNeutralAxisString(deformation) + "," + Num(zeta);
}

// The axial stiffness takes the force factor because strain, by which it is multiplied to give a
// force, is a pure ratio.
std::string CsvBuilder::StiffnessString(const Data::Pellix9::Stiffness& stiffness) const
{
    return Join({Num(stiffness.EA * Factor(kForce)),
                 Num(stiffness.EIyy * Factor(kBendingStiffness)),
                 Num(stiffness.EIzz * Factor(kBendingStiffness))},
                ",");
}

// The x and y of the vector fill the columns titled "Position y" and "Position z". The result is
// two cells with a comma between them, so it must not go through TextCell, which would quote it
// into one.
KavroString<wchar_t> CsvBuilder::PositionString(const Vec2<double>& position) const
{
    return Join({to_wstring(Num(position.x * Factor(kLength))),
                 to_wstring(Num(position.y * Factor(kLength)))},
                KavroString<wchar_t>(L","));
}

// ULS case tables -------------------------------------------------------------------------------

void CsvBuilder::AddLoadLineWithUtilisation(const ULSCaseInformation& record)
{
    // Neither a load nor its utilisation: dashes, not the zeros the record holds in their stead.
    if (!HasLoad(record))
    {
        // Four dashes stand for the three load components and the utilisation, which keeps the
        // columns aligned.
        m_lines.push_back(record.CommonData() + Join(std::vector<std::string>(4, kNoNumber), ","));
        return;
    }
    // The utilisation is held as a ratio and shown as a percentage: 0.85 is written as 85.
    m_lines.push_back(record.CommonData() + Load_String(record.details.load) + "," +
                      Num(record.details.utilisation * 100.0));
}

void CsvBuilder::AddDeformationLineWithUtilisation(const ULSCaseInformation& record)
{
    // Two tables share this row. The one for deformations under applied loads has a reduction
    // factor column and the one for applied deformations has not, so the task's action decides
    // whether the cell is written.
    const bool reductionCell = m_is_strength_reduction && m_task_action == 1;
    if (!HasStrainPlane(record))
    {
        // Neither a plane, nor its neutral axis, nor its utilisation, nor the factor of a plane:
        // dashes, as the case results give none.
        const std::size_t cells = reductionCell ? 7 : 6;
        // Three cells for the plane, two for its neutral axis and one for the utilisation make
        // six; the reduction factor is the seventh.
        m_lines.push_back(record.CommonData() +
                          Join(std::vector<std::string>(cells, kNoNumber), ","));
        return;
    }
    std::string line = record.CommonData() +
                       DeformationWithNeutralAxisString(record.details.deformation) + "," +
                       Num(record.details.deformationUtilisation * 100.0);
    if (reductionCell)
        line += "," + Num(record.details.phiFactor);
    m_lines.push_back(line);
}

// Writes the load at failure, whereas AddLoadLineWithMomentRatio writes the load of the case
// itself. The row still depends on HasLoad, because a failure point is found along the direction
// of the case's load.
void CsvBuilder::AddLoadWithMomentRatio(const ULSCaseInformation& record)
{
    if (!HasLoad(record))
    {
        m_lines.push_back(record.CommonData() + Join(std::vector<std::string>(4, kNoNumber), ","));
        return;
    }
    m_lines.push_back(record.CommonData() + Load_String(record.details.loadAtFailure) + "," +
                      Num(record.details.momentRatio));
}

void CsvBuilder::AddLoadLineWithMomentRatio(const ULSCaseInformation& record)
{
    // The mirror of the test in AddDeformationLineWithUtilisation: here the reduction factor
    // belongs to a task with applied deformations, whose result is the load.
    const bool reductionCell = m_is_strength_reduction && m_task_action == 0;
    if (!HasLoad(record))
    {
        // Three load cells, the utilisation and the moment ratio make five, and the reduction
        // factor would be the sixth.
        m_lines.push_back(record.CommonData() +
                          Join(std::vector<std::string>(reductionCell ? 6 : 5, kNoNumber), ","));
        return;
    }
    // The first item already holds the case numbers and the three load cells, so the join adds
    // separators just for the cells after them.
    std::vector<std::string> cells{record.CommonData() + Load_String(record.details.load),
                                   Num(record.details.utilisation * 100.0),
                                   Num(record.details.momentRatio)};
    if (reductionCell)
        cells.push_back(Num(record.details.phiFactor));
    m_lines.push_back(Join(cells, ","));
}

namespace
{
/// One row per record, then, for three records or more, the envelope: the record with the
/// largest and the one with the smallest value, among the records that have the value (`has`).
/// A case without the value is neither, and where no case has it the table has no envelope.
template <class Builder, class Records, class Value, class Row, class Has>
void CaseTable(Builder& lines, const Records& records, const char* maxLabel, const char* minLabel,
               Value value, Row row, Has has)
{
    for (const auto& record : records)
        row(record);
    // All records count towards the three, with or without the value. If just one of three has it,
    // that record is written under both labels.
    if (records.size() < 3)
        return;
    std::vector<std::size_t> having;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        if (has(records[i]))
            having.push_back(i);
    }
    if (having.empty())
        return;
    // The extremes are positions in the filtered list and have to be mapped back to records. With
    // values in records 0, 2 and 3, a largest of 1 means record 2.
    const auto [largest, smallest] =
        Extremes(having, [&](std::size_t i) { return value(records[i]); });
    // The row callback appends to this same list of lines, so each label lands directly above its
    // row.
    lines.push_back(maxLabel);
    row(records[having[largest]]);
    lines.push_back(minLabel);
    row(records[having[smallest]]);
}

/// A case table whose every record has the value.
template <class Builder, class Records, class Value, class Row>
void CaseTable(Builder& lines, const Records& records, const char* maxLabel, const char* minLabel,
               Value value, Row row)
{
    // Passes a test that accepts each record, so the envelope covers them all.
    CaseTable(lines, records, maxLabel, minLabel, value, row, [](const auto&) { return true; });
}
} // namespace

bool CsvBuilder::HasStrainPlane(const ULSCaseInformation& record) const
{
    // A load case beyond the capacity has a failure point but no plane of its own; its record
    // holds the zero plane in its stead.
    return m_task_action != 1 || record.details.status;
}

bool CsvBuilder::HasLoad(const ULSCaseInformation& record) const
{
    // In a deformation task the load exists only while the plane stays within the strain limits.
    // This is the condition under which the JSON results write a "load" too, so a change to one
    // needs the same change in the other. NaN is tested separately and counts as no load.
    const double limit = record.details.deformationUtilisation;
    return m_task_action == 1 || (!std::isnan(limit) && !Data::Pellix9::IsBeyondLimit(limit));
}

bool CsvBuilder::HasDeformationUtilisation(const ULSCaseInformation& record) const
{
    // A load held where no plane carries it has an infinite one, which is no utilisation.
    return HasStrainPlane(record) && std::isfinite(record.details.deformationUtilisation);
}

// Lists the load of each case with its utilisation. The envelope leaves out records without a
// load, whose utilisation cell is a dash.
void CsvBuilder::BuildULSAppliedLoads(const std::vector<ULSCaseInformation>& uls)
{
    AddSideHeading("ULS - Applied Loads");
    m_lines.push_back(CommonInformation::CommonHeading() +
                      "Force X,Moment YY,Moment ZZ,Load Utilisation %");
    CaseTable(
        m_lines, uls, "Maximum utilisation", "Minimum utilisation",
        [](const ULSCaseInformation& r) { return r.details.utilisation; },
        [this](const ULSCaseInformation& r) { AddLoadLineWithUtilisation(r); },
        // A deformation case's load beyond the capacity has no utilisation the case results
        // give; a load case's is its own, however far beyond.
        [this](const ULSCaseInformation& r)
        { return HasLoad(r) && (m_task_action == 1 || std::isfinite(r.details.utilisation)); });
}

// Lists the plane found for each applied load. The title for the reduction factor depends on the
// design code, and the row adds the matching cell when the task applies loads.
void CsvBuilder::BuildULSDeformationsAtLoads(const std::vector<ULSCaseInformation>& uls)
{
    AddSideHeading("ULS - Deformations under applied loads");
    m_lines.push_back(CommonInformation::CommonHeading() +
                      "Strain X,Curvature YY,Curvature ZZ,Neutral axis angle,Neutral axis "
                      "offset,Deformation utilisation" +
                      (m_is_strength_reduction ? ",Reduction Factor" : ""));
    CaseTable(
        m_lines, uls, "Maximum deformation utilisation", "Minimum deformation utilisation",
        [](const ULSCaseInformation& r) { return r.details.deformationUtilisation; },
        [this](const ULSCaseInformation& r) { AddDeformationLineWithUtilisation(r); },
        [this](const ULSCaseInformation& r) { return HasDeformationUtilisation(r); });
}

// Uses the same rows and the same envelope as the table for applied loads, but its heading has no
// reduction factor, since the plane is an input here and not a result.
void CsvBuilder::BuildULSAppliedDeformations(const std::vector<ULSCaseInformation>& uls)
{
    AddSideHeading("ULS - Applied Deformations");
    m_lines.push_back(CommonInformation::CommonHeading() +
                      "Strain X,Curvature YY,Curvature ZZ,Neutral axis angle, Neutral axis "
                      "offset,Deformation utilisation");
    CaseTable(
        m_lines, uls, "Maximum deformation utilisation", "Minimum deformation utilisation",
        [](const ULSCaseInformation& r) { return r.details.deformationUtilisation; },
        [this](const ULSCaseInformation& r) { AddDeformationLineWithUtilisation(r); },
        [this](const ULSCaseInformation& r) { return HasDeformationUtilisation(r); });
}

// Lists the load that each applied plane produces. The envelope ranks by moment ratio and not by
// the load utilisation shown beside it.
void CsvBuilder::BuildULSLoadsAtDeformations(const std::vector<ULSCaseInformation>& uls)
{
    AddSideHeading("ULS - Loads under applied deformations");
    m_lines.push_back(CommonInformation::CommonHeading() +
                      "Force X,Moment YY,Moment ZZ,Load utilisation %,M/Mu" +
                      (m_is_strength_reduction ? ",Reduction factor" : ""));
    CaseTable(
        m_lines, uls, "Maximum moment ratio", "Minimum moment ratio",
        [](const ULSCaseInformation& r) { return r.details.momentRatio; },
        [this](const ULSCaseInformation& r) { AddLoadLineWithMomentRatio(r); },
        [this](const ULSCaseInformation& r) { return HasLoad(r); });
}

// The envelope compares the same moment ratio as the table of loads under deformations, but its
// rows show the load at failure.
void CsvBuilder::BuildULSLoadsAtFailure(const std::vector<ULSCaseInformation>& uls)
{
    AddSideHeading("ULS - Loads at failure");
    m_lines.push_back(CommonInformation::CommonHeading() + "Force X,Moment YY,Moment ZZ,M/Mu");
    CaseTable(
        m_lines, uls, "Maximum moment ratio", "Minimum moment ratio",
        [](const ULSCaseInformation& r) { return r.details.momentRatio; },
        [this](const ULSCaseInformation& r) { AddLoadWithMomentRatio(r); },
        [this](const ULSCaseInformation& r) { return HasLoad(r); });
}

// This table has no envelope because its rows carry no ratio to rank them by. A case without a
// load gets five dashes, three for the plane and two for its axis.
void CsvBuilder::BuildULSDeformationsAtFailure(const std::vector<ULSCaseInformation>& uls)
{
    AddSideHeading("ULS - Deformations at failure");
    m_lines.push_back(CommonInformation::CommonHeading() +
                      "Strain X,Curvature YY,Curvature ZZ,Neutral axis angle,Neutral axis offset");
    // The failure point is on the ray of the case's load: a case without one has none.
    for (const ULSCaseInformation& r : uls)
        m_lines.push_back(r.CommonData() +
                          (HasLoad(r)
                               ? DeformationWithNeutralAxisString(r.details.deformationAtFailure)
                               : Join(std::vector<std::string>(5, kNoNumber), ",")));
}

// SLS case tables -------------------------------------------------------------------------------

template <class Write> std::string CsvBuilder::SlsPair(Write write) const
{
    // The interpolated model shows both states, uncracked first, and the column titles rely on
    // that order. Any other model shows one state: the cracked one if a concrete component uses
    // the BS 8110 tension model, otherwise the uncracked one. The callback may return several
    // cells but no comma at the end.
    if (m_is_interpolated_model)
        return write(false) + "," + write(true);
    return write(m_has_bs8110_tension_model);
}

namespace
{
// Ten titles for two groups of five cells, in the order in which SlsPair writes the states.
const char* kUncrackedDeformationColumns =
    "Strain X (uncracked),Curvature YY (uncracked),Curvature ZZ (uncracked),Neutral axis angle "
    "(uncracked),Neutral axis offset (uncracked),Strain X (cracked),Curvature YY "
    "(cracked),Curvature ZZ (cracked),Neutral axis angle (cracked),Neutral axis offset (cracked)";
const char* kDeformationColumns =
    "Strain X,Curvature YY,Curvature ZZ,Neutral axis angle,Neutral axis offset";
} // namespace

// The applied load is the same in both states, so it is written once and does not go through
// SlsPair.
void CsvBuilder::BuildSLSAppliedLoads(const std::vector<SLSCaseInformation>& sls)
{
    AddSideHeading("SLS - Applied Loads");
    m_lines.push_back(CommonInformation::CommonHeading() + "Force X,Moment YY,Moment ZZ");
    for (const SLSCaseInformation& r : sls)
        m_lines.push_back(r.CommonData() + Load_String(r.details.load));
}

void CsvBuilder::BuildSLSDeformationsAtLoads(const std::vector<SLSCaseInformation>& sls)
{
    AddSideHeading("SLS - Deformations under applied loads");
    // The choice of titles follows the same flag that SlsPair tests, which keeps five titles over
    // five cells and ten over ten.
    m_lines.push_back(CommonInformation::CommonHeading() + (m_is_interpolated_model
                                                                ? kUncrackedDeformationColumns
                                                                : kDeformationColumns));
    for (const SLSCaseInformation& r : sls)
        m_lines.push_back(
            r.CommonData() +
            SlsPair(
                [&](bool cracked)
                {
                    return DeformationWithNeutralAxisString(
                        r.details.responseDeformations[cracked ? Data::Pellix9::kSlsCracked
                                                               : Data::Pellix9::kSlsUncracked]);
                }));
}

// The plane is given and not computed, so there is one per case whatever the model.
void CsvBuilder::BuildSLSAppliedDeformations(const std::vector<SLSCaseInformation>& sls)
{
    AddSideHeading("SLS - Applied Deformations");
    m_lines.push_back(CommonInformation::CommonHeading() + kDeformationColumns);
    for (const SLSCaseInformation& r : sls)
        m_lines.push_back(r.CommonData() + DeformationWithNeutralAxisString(r.details.deformation));
}

void CsvBuilder::BuildSLSLoadsAtDeformations(const std::vector<SLSCaseInformation>& sls)
{
    AddSideHeading("SLS - Loads under applied deformations");
    m_lines.push_back(
        CommonInformation::CommonHeading() +
        (m_is_interpolated_model
             ? "Force X (uncracked),Moment YY (uncracked),Moment ZZ (uncracked),Force "
               "X (cracked),Moment YY (cracked),Moment ZZ (cracked)"
             : "Force X,Moment YY,Moment ZZ"));
    for (const SLSCaseInformation& r : sls)
        m_lines.push_back(r.CommonData() +
                          SlsPair(
                              [&](bool cracked) {
                                  // The plane is the same for both states, but cracked and
                                  // uncracked sections answer it with different loads.
                                  return Load_String(cracked ? r.details.loadCracked
                                                             : r.details.loadUncracked);
                              }));
}

// The titles are the five of a single plane plus zeta, which match the six cells of
// InterpolatedStrainString.
void CsvBuilder::BuildSLSInterpolatedStrain(const std::vector<SLSCaseInformation>& sls)
{
    AddSideHeading("SLS - Interpolated strain");
    m_lines.push_back(CommonInformation::CommonHeading() + kDeformationColumns + ",zeta");
    for (const SLSCaseInformation& r : sls)
        m_lines.push_back(r.CommonData() +
                          InterpolatedStrainString(r.details.interpolatedStrain, r.details.zeta));
}

// Each record holds one stiffness, so the titles do not change with the model.
void CsvBuilder::BuildStiffnessResults(const std::vector<SLSCaseInformation>& sls)
{
    AddSideHeading("SLS - Stiffness");
    m_lines.push_back(CommonInformation::CommonHeading() +
                      "Axial stiffness,Bending stiffness YY,Bending stiffness ZZ");
    for (const SLSCaseInformation& r : sls)
        m_lines.push_back(r.CommonData() + StiffnessString(r.details.stiffness));
}

// Stress-strain tables --------------------------------------------------------------------------

std::string CsvBuilder::PointULSResultString(const PointULSResult& result) const
{
    // The five items make six cells because the position is two. The caller puts the component
    // number in front of them.
    return Join({TextCell(result.type), TextCell(result.grade),
                 to_string(PositionString(result.position)), Num(result.stress * Factor(kStress)),
                 Num(result.strain * Factor(kStrain))},
                ",");
}

std::string CsvBuilder::PointSLSResultString(const PointSLSResult& result) const
{
    // Type, grade and position do not depend on cracking and are written once. Only the stress and
    // strain after them are repeated for the second state, which gives eight cells under the
    // interpolated model and six otherwise.
    const std::string head = Join(
        {TextCell(result.type), TextCell(result.grade), to_string(PositionString(result.position))},
        ",");
    return head + "," +
           SlsPair(
               [&](bool cracked)
               {
                   return Num((cracked ? result.stressCracked : result.stressUncracked) *
                              Factor(kStress)) +
                          "," +
                          Num((cracked ? result.strainCracked : result.strainUncracked) *
                              Factor(kStrain));
               });
}

std::string CsvBuilder::BarULSResultString(const BarULSResult& result) const
{
    // The bar reference counts from zero, the file from one.
    return Join({Int(result.barRef + 1), TextCell(result.grade),
                 to_string(PositionString(result.position)), Num(result.stress * Factor(kStress)),
                 Num(result.strain * Factor(kStrain)), Num(result.force * Factor(kForce))},
                ",");
}

std::string CsvBuilder::BarSLSResultString(const BarSLSResult& result) const
{
    const std::string head = Join({Int(result.barRef + 1), TextCell(result.grade),
                                   to_string(PositionString(result.position))},
                                  ",");
    return head + "," +
           SlsPair(
               [&](bool cracked)
               {
                   // The three values of one state stay together, so a row under the interpolated
                   // model reads stress, strain, force for uncracked and then the same for
                   // cracked.
                   return Join({Num((cracked ? result.stressCracked : result.stressUncracked) *
                                    Factor(kStress)),
                                Num((cracked ? result.strainCracked : result.strainUncracked) *
                                    Factor(kStrain)),
                                Num((cracked ? result.forceCracked : result.forceUncracked) *
                                    Factor(kForce))},
                               ",");
               });
}

namespace
{
// The comparison value of an SLS record: the larger (for maxima) or smaller (for minima) of the
// two under the interpolated model, else the one the model shows.
struct SlsValue
{
    bool interpolated;
    bool bs8110;
    double operator()(double uncracked, double cracked, bool forMaximum) const
    {
        // With 12 uncracked and 0 cracked, the record competes with 12 for the maximum and with 0
        // for the minimum. Both states are in its row, so the extreme is visible whichever one it
        // came from.
        if (interpolated)
            return forMaximum ? std::max(uncracked, cracked) : std::min(uncracked, cracked);
        return bs8110 ? cracked : uncracked;
    }
};

template <class Records, class Value>
std::pair<std::size_t, std::size_t> SlsExtremes(const Records& records, Value value)
{
    // Works as Extremes does, but the value depends on which end is sought. One record can win
    // both: of the pairs (5, -1) and (3, 2), the first has the largest maximum, 5, and the
    // smallest minimum, -1.
    std::size_t largest = 0;
    std::size_t smallest = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
    {
        if (value(records[i], true) > value(records[largest], true))
            largest = i;
        if (value(records[i], false) < value(records[smallest], false))
            smallest = i;
    }
    return {largest, smallest};
}

// Across cases: the first candidate stays unless a later one is strictly beyond it.
template <class Info, class Better>
const Info& Choose(const std::vector<Info>& candidates, Better better)
{
    // Needs at least one candidate. The callers meet this because a map entry comes into being
    // together with its first candidate. The returned reference points into the given vector and
    // is valid as long as that is.
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (better(candidates[i], candidates[chosen]))
            chosen = i;
    return candidates[chosen];
}

// (uncracked, cracked) compared lexicographically; a NaN never wins.
bool PairGreater(double u1, double c1, double u2, double c2)
{
    // The second values matter only when the first are equal: (2, 5) beats (2, 3), but (1, 9) does
    // not beat (2, 0).
    if (u1 > u2)
        return true;
    if (u1 == u2)
        return c1 > c2;
    return false;
}
} // namespace

// Shared by the four stress and strain tables. Each row set pairs a case's numbers with its
// results per component, held by pointer and reference, so the case records must outlive the call.
// The maxMin callback returns four positions in the order maximum stress, minimum stress, maximum
// strain, minimum strain, which the candidate lists and the labels below follow. Info has to be
// named by the caller, as no argument reveals it.
template <class Info, class Rows, class Cells, class MaxMin>
void CsvBuilder::BuildStressStrainTable(const std::string& title, const std::string& columns,
                                        const Rows& rows, Cells cells, MaxMin maxMin, bool sls)
{
    // Counted in advance so that a section without such results, for example one without bars,
    // gets no heading at all.
    std::size_t n = 0;
    for (const auto& record : rows)
        for (const auto& [component, results] : record.second)
            n += results.size();
    if (n == 0)
        return;
    AddSideHeading(title);
    m_lines.push_back(CommonInformation::CommonHeading() + columns);

    // Candidates per component number: maximum stress, minimum stress, maximum strain,
    // minimum strain.
    std::array<std::map<int, std::vector<Info>>, 4> envelope;
    for (const auto& record : rows)
    {
        const CommonInformation& common = *record.first;
        for (const auto& [component, results] : record.second)
        {
            // An empty list has no position 0, which maxMin would return for it.
            if (results.empty())
                continue;
            for (const auto& result : results)
                m_lines.push_back(common.CommonData() + Int(component + 1) + "," + cells(result));
            const auto picks = maxMin(results);
            // Each case puts forward one candidate per component and extreme, so the final
            // comparison runs over cases and not over all points again. The number is stored
            // counting from one, unlike the component in the rows.
            for (std::size_t g = 0; g < 4; ++g)
                envelope[g][component + 1].emplace_back(common.iSec, common.iTask, common.iCase,
                                                        component + 1, results[picks[g]]);
        }
    }
    // Counts the results of all cases and components together. With one or two rows an envelope
    // would just repeat what stands above it.
    if (n <= 2)
        return;

    static const char* labels[] = {"Maximum stress", "Minimum stress", "Maximum strain",
                                   "Minimum strain"};
    for (std::size_t g = 0; g < 4; ++g)
    {
        m_lines.push_back(labels[g]);
        // The map runs through its keys in ascending order, so each label is followed by one row
        // per component, from the lowest number up.
        for (const auto& [number, candidates] : envelope[g])
        {
            // Even positions are maxima and the first two are stresses, so position 2 is the
            // maximum strain. Reordering the labels would break this arithmetic.
            const bool maximum = g % 2 == 0;
            const bool stress = g < 2;
            const Info& chosen = Choose(
                candidates,
                [&](const Info& a, const Info& b)
                {
                    // Decided at compile time from the members of the record: strength results
                    // have no cracked values, so this branch would not compile for them, nor the
                    // other one for serviceability results.
                    if constexpr (requires { a.result.stressCracked; })
                    {
                        (void)sls;
                        const double ua =
                            stress ? a.result.stressUncracked : a.result.strainUncracked;
                        const double ca = stress ? a.result.stressCracked : a.result.strainCracked;
                        const double ub =
                            stress ? b.result.stressUncracked : b.result.strainUncracked;
                        const double cb = stress ? b.result.stressCracked : b.result.strainCracked;
                        // Swapping the two records turns the test for greater into one for
                        // smaller, still strict, so the earlier case keeps a tie at both ends.
                        return maximum ? PairGreater(ua, ca, ub, cb) : PairGreater(ub, cb, ua, ca);
                    }
                    else
                    {
                        const double va = stress ? a.result.stress : a.result.strain;
                        const double vb = stress ? b.result.stress : b.result.strain;
                        return maximum ? va > vb : va < vb;
                    }
                });
            // The candidate carries the numbers of its own case, so the row tells where the
            // extreme occurs. The component number already counts from one and gets no + 1.
            m_lines.push_back(chosen.CommonData() + Int(number) + "," + cells(chosen.result));
        }
    }
}

void CsvBuilder::BuildULSProfileStressStrains(const std::vector<ULSCaseInformation>& uls)
{
    using Map = std::map<int, std::vector<PointULSResult>>;
    std::vector<std::pair<const CommonInformation*, const Map&>> rows;
    // The loop variable has to be a reference: the address taken here is used later by the table,
    // and a copy would be gone by then.
    for (const auto& r : uls)
        rows.emplace_back(&r, r.details.pointResults);
    BuildStressStrainTable<PointULSResultInformation>(
        "ULS - Profile stress and strain at key points",
        "Component,Type,Grade,Position y,Position z,Stress,Strain", rows,
        [this](const PointULSResult& p) { return PointULSResultString(p); },
        [](const std::vector<PointULSResult>& v)
        {
            const auto s = Extremes(v, [](const PointULSResult& p) { return p.stress; });
            const auto e = Extremes(v, [](const PointULSResult& p) { return p.strain; });
            // The order of the four positions is fixed by BuildStressStrainTable, with both
            // stresses ahead of both strains.
            return std::array<std::size_t, 4>{s.first, s.second, e.first, e.second};
        },
        false);
}

void CsvBuilder::BuildULSBarStressStrains(const std::vector<ULSCaseInformation>& uls)
{
    using Map = std::map<int, std::vector<BarULSResult>>;
    std::vector<std::pair<const CommonInformation*, const Map&>> rows;
    // Collects pointers to the records, as for the profile points, so the list of cases must not
    // change until the table is finished.
    for (const auto& r : uls)
        rows.emplace_back(&r, r.details.barResults);
    BuildStressStrainTable<BarULSResultInformation>(
        "ULS - Reinforcement stress and strain",
        "Component,Bar,Grade,Position y,Position z,Stress,Strain,Force", rows,
        [this](const BarULSResult& p) { return BarULSResultString(p); },
        [](const std::vector<BarULSResult>& v)
        {
            // Bars are ranked by stress and strain alone; the force is shown in the row but has no
            // extreme of its own.
            const auto s = Extremes(v, [](const BarULSResult& p) { return p.stress; });
            const auto e = Extremes(v, [](const BarULSResult& p) { return p.strain; });
            return std::array<std::size_t, 4>{s.first, s.second, e.first, e.second};
        },
        false);
}

void CsvBuilder::BuildProfileSLSStressStrains(const std::vector<SLSCaseInformation>& sls)
{
    using Map = std::map<int, std::vector<PointSLSResult>>;
    std::vector<std::pair<const CommonInformation*, const Map&>> rows;
    for (const auto& r : sls)
        rows.emplace_back(&r, r.details.pointResults);
    // Takes over the two model flags so that the ranking within a case looks at the same states
    // that SlsPair prints.
    const SlsValue value{m_is_interpolated_model, m_has_bs8110_tension_model};
    BuildStressStrainTable<PointSLSResultInformation>(
        "SLS - Profile stress and strain at key points",
        m_is_interpolated_model
            ? "Component,Type,Grade,Position y,Position z,Stress (uncracked),Strain "
              "(uncracked),Stress (cracked),Strain (cracked)"
            : "Component,Type,Grade,Position y,Position z,Stress,Strain",
        rows, [this](const PointSLSResult& p) { return PointSLSResultString(p); },
        [value](const std::vector<PointSLSResult>& v)
        {
            // The flag passed on by SlsExtremes says which end is sought, and under the
            // interpolated model it selects the larger or the smaller of the two states.
            const auto s = SlsExtremes(v, [&](const PointSLSResult& p, bool max)
                                       { return value(p.stressUncracked, p.stressCracked, max); });
            const auto e = SlsExtremes(v, [&](const PointSLSResult& p, bool max)
                                       { return value(p.strainUncracked, p.strainCracked, max); });
            return std::array<std::size_t, 4>{s.first, s.second, e.first, e.second};
        },
        true);
}

void CsvBuilder::BuildBarSLSStressStrains(const std::vector<SLSCaseInformation>& sls)
{
    using Map = std::map<int, std::vector<BarSLSResult>>;
    std::vector<std::pair<const CommonInformation*, const Map&>> rows;
    for (const auto& r : sls)
        rows.emplace_back(&r, r.details.barResults);
    // Built from the same flags as for the profile points, so bars and points of one section are
    // ranked alike.
    const SlsValue value{m_is_interpolated_model, m_has_bs8110_tension_model};
    BuildStressStrainTable<BarSLSResultInformation>(
        "SLS - Reinforcement stress and strain",
        m_is_interpolated_model
            ? "Component,Bar,Grade,Position y,Position z,Stress (uncracked),Strain "
              "(uncracked),Force (uncracked),Stress (cracked),Strain (cracked),Force (cracked)"
            : "Component,Bar,Grade,Position y,Position z,Stress,Strain,Force",
        rows, [this](const BarSLSResult& p) { return BarSLSResultString(p); },
        [value](const std::vector<BarSLSResult>& v)
        {
            const auto s = SlsExtremes(v, [&](const BarSLSResult& p, bool max)
                                       { return value(p.stressUncracked, p.stressCracked, max); });
            const auto e = SlsExtremes(v, [&](const BarSLSResult& p, bool max)
                                       { return value(p.strainUncracked, p.strainCracked, max); });
            return std::array<std::size_t, 4>{s.first, s.second, e.first, e.second};
        },
        true);
}

// Crack table -----------------------------------------------------------------------------------

CsvBuilder::CrackFamily CsvBuilder::Family() const
{
    // The heading, the row and nothing else depend on the code through this one choice, which
    // keeps titles and cells in step. The tests run in order and the first match decides.
    const auto& code = m_app->pData()->concreteCode();
    // ACI, AASHTO, AS 3600 and CSA A23 crack widths come from the common method, whose records
    // carry the same values as the BS 8110 ones.
    if (code.IsBS8110() || code.IsHKCP() || code.IsPD6687() || code.IsIS456() || code.IsACI() ||
        code.IsAASHTO() || code.IsAS() || code.IsCSA_A23())
        return CrackFamily::BS8110;
    if (code.IsBS5400() || code.Code(13) || code.Code(27))
        return CrackFamily::BS5400;
    if (code.IsEurocode() || code.Code(60) || code.Code(28) || code.Code(29))
        return CrackFamily::EC2;
    if (code.IsCSA_S6())
        return CrackFamily::CSAS6;
    // A code without a family gets an empty heading and empty crack cells, not an error.
    return CrackFamily::None;
}

std::string CsvBuilder::CrackResultHeader() const
{
    // Each list of titles must have as many entries as the matching row function writes cells, in
    // the same order: 12 for BS8110, 14 for BS5400, 21 for EC2 and 12 for CSAS6.
    switch (Family())
    {
    case CrackFamily::BS8110:
        return "face,bar,position y,position z,cover,h,x,acr,epsilon m,crack width, cover factor, "
               "factored crack width";
    case CrackFamily::BS5400:
        return "face,bar,position y,position z,cover,h,dc,bt,acr,As,epsilon s,epsilon 1,epsilon "
               "m,crack width";
    case CrackFamily::EC2:
        return "bar,cover,h,x,d,hc-effective,Ac-effective,As-effective,rho p "
               "effective,k1,k2,k3,k4,kt,equivalent bar dia,sr-max,epsilon s,(epsilon sm - "
               "epsilon cm),crack width, cover factor, factored crack width";
    case CrackFamily::CSAS6:
        return "hb,ht,As,Act,rho c,kb,kc,average bar dia,srm,beta c,epsilon sm,crack width";
    case CrackFamily::None:
        break;
    }
    return "";
}

// Picks the row layout by the same family as CrackResultHeader, so a new family needs a case in
// both.
std::string CsvBuilder::CrackResultString(const CCrack& crack) const
{
    switch (Family())
    {
    case CrackFamily::BS8110:
        return BS8110CrackResultString(crack);
    case CrackFamily::BS5400:
        return BS5400CrackResultString(crack);
    case CrackFamily::EC2:
        return EC2CrackResultString(crack);
    case CrackFamily::CSAS6:
        return CSAS6CrackResultString(crack);
    case CrackFamily::None:
        break;
    }
    return "";
}

std::string CsvBuilder::BS8110CrackResultString(const CCrack& c) const
{
    const double l = Factor(kLength);
    // The position item supplies two cells, which makes twelve. The last one is the width times
    // its factor, so 0.2 with a factor of 1.5 is shown as 0.3; the factor itself has no unit and
    // is not converted.
    return Join({Int(c.Side() + 1), Int(c.Bar() + 1), to_string(PositionString(c.CrackPos())),
                 Num(c.Cover() * l), Num(c.H() * l), Num(c.X() * l), Num(c.Acr() * l),
                 Num(c.Strain() * Factor(kStrain)), Num(c.Width(false) * l), Num(c.Factor()),
                 Num(c.Factor() * c.Width(false) * l)},
                ",");
}

std::string CsvBuilder::BS5400CrackResultString(const CCrack& c) const
{
    const double l = Factor(kLength);
    const double e = Factor(kStrain);
    // Lengths, strains and the area each take their own factor. This layout ends with the plain
    // width and has no factor columns.
    return Join({Int(c.Side() + 1), Int(c.Bar() + 1), to_string(PositionString(c.CrackPos())),
                 Num(c.Cover() * l), Num(c.H() * l), Num(c.X() * l), Num(c.Bt() * l),
                 Num(c.Acr() * l), Num(c.As() * Factor(kArea)), Num(c.Eps_s() * e),
                 Num(c.StrainE1() * e), Num(c.Strain() * e), Num(c.Width(false) * l)},
                ",");
}

std::string CsvBuilder::EC2CrackResultString(const CCrack& c) const
{
    const double l = Factor(kLength);
    const double a = Factor(kArea);
    const auto& p = c.EC2Parameters();
    // Puts one or two lengths into a single cell, with a semicolon so that the columns do not
    // shift: 0.45 and 0.4 with a factor of 1000 give "450;400". A second value below 1e-10 counts
    // as absent. The test is made before conversion, so it does not depend on the display units.
    auto twoValues = [&](double first, double second)
    {
        if (std::abs(second) < 1e-10)
            return Num(first * l);
        return Num(first * l) + ";" + Num(second * l);
    };
    // sr-max is a length like the others.
    return Join({Int(c.Bar() + 1),
                 Num(c.Cover() * l),
                 Num(p.H() * l),
                 Num(p.X() * l),
                 twoValues(p.D(), p.D2()),
                 twoValues(p.HcEffective(), p.HcEffective2()),
                 Num(p.AreaConcrete() * a),
                 Num(p.AreaAreaSteel() * a),
                 Num(p.RhoP()),
                 Num(p.K1()),
                 Num(p.K2()),
                 Num(p.K3()),
                 Num(p.K4()),
                 Num(p.Kt()),
                 Num(p.PhiEq() * l),
                 Num(p.SrMax() * l),
                 Num(p.EpsilonS() * Factor(kStrain)),
                 Num(p.EpsilonDifference() * Factor(kStrain)),
                 Num(c.Width(false) * l),
                 Num(c.Factor()),
                 Num(c.Factor() * c.Width(false) * l)},
                ",");
}

std::string CsvBuilder::CSAS6CrackResultString(const CCrack& c) const
{
    const double l = Factor(kLength);
    const double a = Factor(kArea);
    const auto& p = c.CSA_S6_Parameters();
    // srm is a length like the others.
    return Join({Num(p.Hb() * l), Num(p.Ht() * l), Num(p.AreaAreaSteel() * a),
                 Num(p.AreaConcrete() * a), Num(p.RhoC()), Num(p.Kb()), Num(p.Kc()),
                 Num(p.Db() * l), Num(p.Srm() * l), Num(p.BetaC()),
                 Num(p.EpslonSm() * Factor(kStrain)), Num(c.Width(false) * l)},
                ",");
}

// Counts the crack records of all cases and components, including those with a width of zero.
int CsvBuilder::CrackResultsSize(const std::vector<SLSCaseInformation>& sls)
{
    std::size_t n = 0;
    for (const auto& r : sls)
        for (const auto& [component, cracks] : r.details.crackResults)
            n += cracks.size();
    return static_cast<int>(n);
}

void CsvBuilder::BuildCrackResults(const std::vector<SLSCaseInformation>& sls)
{
    const int n = CrackResultsSize(sls);
    // Covers tasks and codes that yield no crack records, which get no heading.
    if (n == 0)
        return;
    AddSideHeading("SLS - Crack results");
    m_lines.push_back(CommonInformation::CommonHeading() + "Component," + CrackResultHeader());
    // Rows with a zero width are normally left out. For CSA S6 they are listed too, although they
    // still take no part in the envelope.
    const bool listZero = m_app->pData()->concreteCode().IsCSA_S6();
    auto factored = [](const CCrack& c) { return c.Factor() * c.Width(false); };

    // Keyed by the component number counting from one, with at most one candidate per case in each
    // list.
    std::map<int, std::vector<CrackResultInformation>> largest;
    std::map<int, std::vector<CrackResultInformation>> smallest;
    for (const SLSCaseInformation& r : sls)
    {
        for (const auto& [component, cracks] : r.details.crackResults)
        {
            std::vector<CCrack> widths;
            for (const CCrack& crack : cracks)
            {
                // The width is compared in internal units, so the choice of rows does not change
                // with the display units.
                const bool hasWidth = std::abs(crack.Width(false)) >= 1e-10;
                if (listZero || hasWidth)
                    m_lines.push_back(r.CommonData() + Int(component + 1) + "," +
                                      CrackResultString(crack));
                // Only real widths are collected, so the minimum in the envelope is the smallest
                // crack that exists and not a zero.
                if (hasWidth)
                    widths.push_back(crack);
            }
            // Extremes would return position 0 of an empty list, so a component without a real
            // width offers no candidate for this case.
            if (widths.empty())
                continue;
            // Ranks by the factored width, the product of factor and width, both here and between
            // cases.
            const auto [max, min] = Extremes(widths, factored);
            largest[component + 1].emplace_back(r.iSec, r.iTask, r.iCase, component + 1,
                                                widths[max]);
            smallest[component + 1].emplace_back(r.iSec, r.iTask, r.iCase, component + 1,
                                                 widths[min]);
        }
    }
    // The count includes cracks of zero width, so it can be larger than the number of rows
    // written.
    if (n <= 2)
        return;
    auto envelope = [&](const char* label, const auto& map, bool maximum)
    {
        m_lines.push_back(label);
        for (const auto& [number, candidates] : map)
        {
            // Candidates stand in the order of the cases, and the comparison is strict, so of
            // equal widths the one from the earliest case is shown.
            const auto& chosen =
                Choose(candidates,
                       [&](const CrackResultInformation& a, const CrackResultInformation& b)
                       {
                           return maximum ? factored(a.result) > factored(b.result)
                                          : factored(a.result) < factored(b.result);
                       });
            // Uses the same cells as the rows above, so the envelope fits under the same titles.
            // The number is the map key and already counts from one.
            m_lines.push_back(chosen.CommonData() + Int(number) + "," +
                              CrackResultString(chosen.result));
        }
    };
    envelope("Maximum width", largest, true);
    envelope("Minimum width", smallest, false);
}

} // namespace Kavro::Pellix
