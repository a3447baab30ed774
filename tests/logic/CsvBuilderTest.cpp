/*
 * Checks the text that CsvBuilder produces for analysis cases: the units block, the list of cases
 * without serviceability results, the tables with their envelope rows, and the saved file. Many
 * tests run a FedBuilder, whose two overridden generators hand back prepared records, so the
 * expected cells can be written down exactly. A fixture holds the application with a small
 * project; BuildCaseDetails then returns the lines, and SaveFile writes those same lines to disk.
 * The test of solved tasks uses the real builder on solver output and compares tables between
 * tasks. Project, task state and task action must be set before BuildCaseDetails runs, because the
 * layout depends on them.
 */
#include "LogicTestSupport.h"

#include "logic/CsvBuilder.h"
#include "logic/ResultDisplayRules.h"
#include "model/CrackParameters.h"
#include "results/CaseResultHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Kavro::Tests
{
namespace
{

using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;
using Kavro::Pellix::CsvBuilder;

// A builder fed with case records made in the test instead of solved ones.
class FedBuilder : public CsvBuilder
{
public:
    using CsvBuilder::CsvBuilder;
    using CsvBuilder::GetFailedCasesString;
    using CsvBuilder::m_failed_cases;

    // Both record lists are indexed by the zero-based case number, not by the position in the
    // requested case list. A requested case without a record makes at() throw std::out_of_range,
    // unless the case is skipped first as failed in strength.
    std::vector<CaseULSDetails> ulsRecords;
    std::vector<CaseSLSDetails> slsRecords;

protected:
    // Replaces the strength results with the fed records, wrapped with their section, task and
    // case numbers. The output keeps the order of the requested cases, and the serviceability
    // override below relies on that when it pairs uls[i] with cases[i].
    std::vector<ULSCaseInformation> GenerateULSResults(int iSec, int iTask,
                                                       const std::vector<int>& cases) const override
    {
        std::vector<ULSCaseInformation> out;
        for (int c : cases)
            out.emplace_back(iSec, iTask, c, ulsRecords.at(static_cast<std::size_t>(c)));
        return out;
    }
    // Gives serviceability records only for cases that hold in strength and collects the rest in
    // m_failed_cases. The list is cleared first, so a second build does not carry over the
    // failures of the first.
    std::vector<SLSCaseInformation>
    GenerateSLSResults(int iSec, int iTask, const std::vector<int>& cases,
                       const std::vector<ULSCaseInformation>& uls) override
    {
        m_failed_cases.clear();
        std::vector<SLSCaseInformation> out;
        for (std::size_t i = 0; i < cases.size(); ++i)
        {
            // An empty strength list means there is no strength answer to filter by, so every case
            // gets its record. Otherwise uls must be as long as cases, because both are read at
            // the same position.
            if (uls.empty() || uls[i].details.status)
                out.emplace_back(iSec, iTask, cases[i],
                                 slsRecords.at(static_cast<std::size_t>(cases[i])));
            else
                m_failed_cases.push_back(cases[i] + 1);
        }
        return out;
    }
};

// 2^-10 and friends: exact under the strain factor 1000, so the cells are exact decimals.
constexpr double kE = 0.0009765625;
// The ratio kE / kK is 0.25, which gives the neutral axis offset of -0.25 in the expected rows.
// Doubling both values for the cracked and failure planes leaves that offset unchanged. Scaled by
// 1000 the two print as 0.9765625 and 3.90625.
constexpr double kK = 0.00390625;

// Reads in binary mode so that the bytes come back untranslated: a carriage return in the file
// would stay at the end of its line and fail the comparison. The newline that ends the last line
// adds no empty entry.
std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// Splits a CSV line by RFC 4180 (quoted cells may hold commas).
std::vector<std::string> Cells(const std::string& line)
{
    // Starting with one empty cell makes an empty line count as one cell, and a trailing comma
    // adds an empty last cell. The number of cells is therefore the number of unquoted commas plus
    // one.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        // A doubled quote inside a quoted cell stands for one quote character, so both characters
        // are consumed here. It has to be tested before the plain quote, which would otherwise
        // close the cell and open it again without adding anything.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            cells.back() += '"', ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

// Fixture that gives each test its own application object, the project set-up and the record
// factories. googletest constructs a new fixture per test, so changes to the project do not leak
// from one test into the next.
class CsvExport : public ::testing::Test
{
protected:
    // An EC2 project in SI units with strain in per mille: one concrete rectangle of the
    // interpolated serviceability model and one "ULS + SLS" load task.
    void MakeProject(const wchar_t* code, MatModel tension)
    {
        CUnit units;
        units.SetUnitSi();
        app.New(code, units);
        // The tension model is set for the serviceability state only, on the first concrete of the
        // material list. The component added below refers to that same material by index 0.
        app.pData()->getMaterials()->concrete[0].SetModelInfo(
            LOADSTATE_SLS, Design::CMatModel(MATMODEL_RECT_PARABOLA, tension));
        CSection definition;
        definition.AddComponent(Component(MAT_CONCRETE, "STD R 500 300", 0));
        app.AddSection(definition);
        app.addTask(0);
        // Solving both states is the starting point because a task gets tables only for the states
        // it covers. Tests of a single state overwrite this value afterwards.
        app.pData()->getSection(0).Task(0).m_state = LOADSTATE_ULS_SLS;
    }

    // Builds a strength record in which only the arguments vary. Utilisations are fractions that
    // the tables print in percent, so 0.5 becomes 50, while the moment ratio is printed as it
    // stands. The failure load, the planes and the factor of 0.75 are the same for every record.
    static CaseULSDetails Uls(double fx, double my, double utilisation, double defUtilisation,
                              double ratio, bool status)
    {
        CaseULSDetails d;
        d.load = PellixLoad(Vec3<double>{fx, my, 0.0});
        d.loadAtFailure = PellixLoad(Vec3<double>{-2000.0, 4000.0, 0.0});
        d.deformation = Deformation(kE, kK, 0.0);
        d.deformationAtFailure = Deformation(2 * kE, 2 * kK, 0.0);
        d.utilisation = utilisation;
        d.deformationUtilisation = defUtilisation;
        d.momentRatio = ratio;
        d.phiFactor = 0.75;
        d.status = status;
        return d;
    }

    // Builds a serviceability record with one crack and one profile point, both on component index
    // 0, which the tables print as 1. The values are mostly binary fractions, so that they print
    // without rounding. The cracked plane, stress and strain are twice the uncracked ones, which
    // shows up any mix-up of the two column groups.
    static CaseSLSDetails Sls(double fx, double my, const KavroString<wchar_t>& grade)
    {
        CaseSLSDetails d;
        d.load = PellixLoad(Vec3<double>{fx, my, 0.0});
        d.responseDeformations[kSlsUncracked] = Deformation(kE, kK, 0.0);
        d.responseDeformations[kSlsCracked] = Deformation(2 * kE, 2 * kK, 0.0);
        Kavro::Data::Pellix::CCrack crack;
        // Bars are stored from zero and printed from one, so this one appears as 3 in the crack
        // table.
        crack.SetBar(2);
        crack.SetCover(0.03125);
        crack.SetCrackWidth(kE);
        // The last column of the crack table is the width times this factor: 0.0009765625 * 1.25 =
        // 0.001220703125.
        crack.SetFactor(1.25);
        EC2_CrackParameters p;
        p.SetH(0.5);
        p.SetX(0.125);
        p.SetD(0.4375);
        // The second depth gets no column of its own. It shares the cell of d, separated by a
        // semicolon, as in "0.4375;0.25", so the column count stays fixed.
        p.SetD2(0.25);
        p.SetHcEffective(0.125);
        p.SetAreaConcrete(0.0625);
        p.SetAreaSteel(kE);
        p.SetRhoP(0.015625);
        p.SetK1(0.8);
        p.SetK2(0.5);
        p.SetK3(3.4);
        p.SetK4(0.425);
        p.SetKt(0.6);
        p.SetPhiEq(0.0625);
        p.SetSrMax(0.25);
        p.SetEpsilonS(kE);
        p.SetEpsilonDifference(kE / 2);
        crack.SetEC2Parameters(p);
        d.crackResults[0] = {crack};
        PointSLSResult point;
        point.position = Vec2<double>(0.125, -0.25);
        point.stressUncracked = 1e6;
        point.stressCracked = 2e6;
        point.strainUncracked = kE;
        point.strainCracked = 2 * kE;
        point.grade = grade;
        point.type = L"concrete";
        d.pointResults[0] = {point};
        return d;
    }

    // The process id keeps test processes that run at the same time from writing the same file.
    // Within one process the name must differ per test. Nothing is created here, and the caller
    // removes the file after reading it.
    std::filesystem::path TempFile(const std::string& name)
    {
        return std::filesystem::temp_directory_path() /
               ("pellix-csv-" + std::to_string(::getpid()) + "-" + name);
    }

    PellixApp app;
};

// Pins the whole saved file, including the order of the tables, the envelope rows and the text of
// the headings. Any change of layout in the builder has to be repeated in the expected lines.
TEST_F(CsvExport, FullFileOfAnInterpolatedEc2TaskMatchesTheLayoutLineByLine)
{
    MakeProject(L"EC2_GB_04", MATMODEL_INTERPOLATED);
    FedBuilder builder(app);
    // Case 2 fails in strength; cases 2 and 3 share the largest utilisation.
    builder.ulsRecords = {Uls(-1000, 2000, 0.5, 0.25, 0.5, true),
                          Uls(-1500, 3000, 1.5, 0.5, 0.75, true),
                          Uls(-4000, 8000, 1.5, 1.25, 0.5, false)};
    // The third record stays empty because it is not read: its case has a false strength status,
    // so the generator skips it and reports it as case number 3 instead.
    builder.slsRecords = {Sls(-1000, 2000, L"C30/37"), Sls(-1500, 3000, L"C30/37"), {}};
    CsvBuilder::CsvOptions options;
    options.uls.appliedLoad = true;
    options.uls.responseDeformation = true;
    options.uls.failureLoad = true;
    options.sls.responseDeformation = true;
    options.sls.stressStrainProfile = true;
    options.sls.crackResults = true;
    builder.BuildCaseDetails(0, 0, {0, 1, 2}, options);

    const std::string dashes(36, '-');
    // The envelopes follow two rules. On a tie the first case wins: cases 2 and 3 both reach 150 %
    // and case 2 is listed as the maximum. The deformation envelope leaves out the failed case, so
    // its maximum is 50 from case 2 although the record of case 3 holds 1.25. The failed case
    // still takes part in the load tables.
    const std::vector<std::string> expected = {
        " ",
        dashes,
        "Units",
        dashes,
        "Angle,degrees",
        "Area,m²",
        "Axial stiffness,N",
        "Bending stiffness,N.m²",
        "Curvature,per mille/m",
        "Force,N",
        "Length,m",
        "Moment,N.m",
        "Strain,per mille",
        "Stress,Pa",
        " ",
        dashes,
        "SLS results are not available for the following cases",
        dashes,
        "3,",
        " ",
        dashes,
        "ULS - Applied Loads",
        dashes,
        "Section,Task,Case, Force X,Moment YY,Moment ZZ,Load Utilisation %",
        "1,1,1,-1000,2000,0,50",
        "1,1,2,-1500,3000,0,150",
        "1,1,3,-4000,8000,0,150",
        "Maximum utilisation",
        "1,1,2,-1500,3000,0,150",
        "Minimum utilisation",
        "1,1,1,-1000,2000,0,50",
        " ",
        dashes,
        "ULS - Deformations under applied loads",
        dashes,
        "Section,Task,Case, Strain X,Curvature YY,Curvature ZZ,Neutral axis angle,Neutral axis "
        "offset,Deformation utilisation",
        "1,1,1,0.9765625,3.90625,0,0,-0.25,25",
        "1,1,2,0.9765625,3.90625,0,0,-0.25,50",
        // The failed case has no plane of its own (its record's plane is no answer).
        "1,1,3,-,-,-,-,-,-",
        "Maximum deformation utilisation",
        "1,1,2,0.9765625,3.90625,0,0,-0.25,50",
        "Minimum deformation utilisation",
        "1,1,1,0.9765625,3.90625,0,0,-0.25,25",
        " ",
        dashes,
        "ULS - Loads at failure",
        dashes,
        "Section,Task,Case, Force X,Moment YY,Moment ZZ,M/Mu",
        "1,1,1,-2000,4000,0,0.5",
        "1,1,2,-2000,4000,0,0.75",
        "1,1,3,-2000,4000,0,0.5",
        "Maximum moment ratio",
        "1,1,2,-2000,4000,0,0.75",
        "Minimum moment ratio",
        "1,1,1,-2000,4000,0,0.5",
        " ",
        dashes,
        "SLS - Deformations under applied loads",
        dashes,
        "Section,Task,Case, Strain X (uncracked),Curvature YY (uncracked),Curvature ZZ "
        "(uncracked),Neutral axis angle (uncracked),Neutral axis offset (uncracked),Strain X "
        "(cracked),Curvature YY (cracked),Curvature ZZ (cracked),Neutral axis angle "
        "(cracked),Neutral axis offset (cracked)",
        "1,1,1,0.9765625,3.90625,0,0,-0.25,1.953125,7.8125,0,0,-0.25",
        "1,1,2,0.9765625,3.90625,0,0,-0.25,1.953125,7.8125,0,0,-0.25",
        " ",
        dashes,
        "SLS - Profile stress and strain at key points",
        dashes,
        "Section,Task,Case, Component,Type,Grade,Position y,Position z,Stress (uncracked),Strain "
        "(uncracked),Stress (cracked),Strain (cracked)",
        "1,1,1,1,concrete,C30/37,0.125,-0.25,1000000,0.9765625,2000000,1.953125",
        "1,1,2,1,concrete,C30/37,0.125,-0.25,1000000,0.9765625,2000000,1.953125",
        " ",
        dashes,
        "SLS - Crack results",
        dashes,
        "Section,Task,Case, Component,bar,cover,h,x,d,hc-effective,Ac-effective,As-effective,rho "
        "p effective,k1,k2,k3,k4,kt,equivalent bar dia,sr-max,epsilon s,(epsilon sm - epsilon "
        "cm),crack width, cover factor, factored crack width",
        "1,1,1,1,3,0.03125,0.5,0.125,0.4375;0.25,0.125,0.0625,0.0009765625,0.015625,0.8,0.5,3.4,"
        "0.425,0.6,0.0625,0.25,0.9765625,0.48828125,0.0009765625,1.25,0.001220703125",
        "1,1,2,1,3,0.03125,0.5,0.125,0.4375;0.25,0.125,0.0625,0.0009765625,0.015625,0.8,0.5,3.4,"
        "0.425,0.6,0.0625,0.25,0.9765625,0.48828125,0.0009765625,1.25,0.001220703125",
    };

    const auto path = TempFile("full.csv");
    builder.SaveFile(path);
    const std::vector<std::string> written = ReadLines(path);
    // The file is removed before the assertions, because a failing ASSERT returns from the test at
    // once and would leave it behind.
    std::filesystem::remove(path);
    // The sizes must agree before the loop runs, since it reads written[i] for every expected
    // index.
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
}

// Under this code the reduction factor has a heading in both tables whatever the task does, but
// only one of them fills the cell. A load task puts 0.75 in the deformations table, and a
// deformation task puts it in the loads table. The other row simply ends one cell earlier.
TEST_F(CsvExport, ReductionFactorHeadingFollowsTheCodeAndItsCellTheTaskAction)
{
    MakeProject(L"ACI318M_14", MATMODEL_NO_TENSION);
    for (const int action : {1, 0})
    {
        SCOPED_TRACE(action);
        app.pData()->getSection(0).m_tasks[0].m_action =
            action == 1 ? LOADACTION_LOAD : LOADACTION_DEFORMATION;
        FedBuilder builder(app);
        builder.ulsRecords = {Uls(-1000, 2000, 0.5, 0.25, 0.5, true)};
        CsvBuilder::CsvOptions options;
        options.uls.responseDeformation = true;
        options.uls.responseLoad = true;
        const auto& lines = builder.BuildCaseDetails(0, 0, {0}, options);
        const auto at = [&](const std::string& text)
        { return std::find(lines.begin(), lines.end(), text); };
        const auto deformations = at("ULS - Deformations under applied loads");
        ASSERT_NE(deformations, lines.end());
        // From the title, one step leads to the closing dashes, two to the heading and three to
        // the first case row.
        EXPECT_EQ(*(deformations + 2),
                  "Section,Task,Case, Strain X,Curvature YY,Curvature ZZ,Neutral axis "
                  "angle,Neutral axis offset,Deformation utilisation,Reduction Factor");
        EXPECT_EQ(*(deformations + 3), std::string("1,1,1,0.9765625,3.90625,0,0,-0.25,25") +
                                           (action == 1 ? ",0.75" : ""));
        const auto loads = at("ULS - Loads under applied deformations");
        ASSERT_NE(loads, lines.end());
        EXPECT_EQ(*(loads + 2), "Section,Task,Case, Force X,Moment YY,Moment ZZ,Load "
                                "utilisation %,M/Mu,Reduction factor");
        EXPECT_EQ(*(loads + 3),
                  std::string("1,1,1,-1000,2000,0,50,0.5") + (action == 0 ? ",0.75" : ""));
    }
}

// Feeds generated records with several components, points and cracks, and checks the tables by
// their number of rows instead of their text. This covers the envelope groups of the stress,
// strain and crack tables, which the single-point records do not produce.
TEST_F(CsvExport, HelperRecordsFillTheStressStrainAndCrackTables)
{
    MakeProject(L"EC2_GB_04", MATMODEL_NO_TENSION);
    const CaseResultHelper helper(2, 3, 2, true);
    FedBuilder builder(app);
    for (int c = 0; c < 2; ++c)
    {
        builder.ulsRecords.push_back(helper.GenerateDummyULSResult(c));
        // The status is forced to true so that no case is taken as failed. A dropped case would
        // remove its serviceability rows and make the counts below wrong.
        builder.ulsRecords.back().status = true;
        builder.slsRecords.push_back(helper.GenerateDummySLSResult(c));
    }
    const auto& lines = builder.BuildCaseDetails(0, 0, {0, 1}, CsvBuilder::CsvOptions(true));
    // Counts the rows of one table, envelope rows included. It uses EXPECT and returns -1 for a
    // missing title, because the ASSERT macros can only be used in functions that return void.
    const auto count = [&](const std::string& title)
    {
        auto it = std::find(lines.begin(), lines.end(), title);
        EXPECT_NE(it, lines.end()) << title;
        if (it == lines.end())
            return -1;
        int rows = 0;
        // Starts after the title, the dashes and the heading, and stops at the single blank that
        // opens the next frame. Envelope captions such as "Maximum utilisation" do not begin with
        // "1,1," and are not counted.
        for (it += 3; it != lines.end() && *it != " "; ++it)
            if (it->rfind("1,1,", 0) == 0)
                ++rows;
        return rows;
    };
    // Two cases, two components of three points: 12 rows, then four envelope groups of one row
    // per component.
    EXPECT_EQ(count("ULS - Profile stress and strain at key points"), 12 + 4 * 2);
    EXPECT_EQ(count("SLS - Profile stress and strain at key points"), 12 + 4 * 2);
    // Bars on the even component only: 6 rows and 4 envelope rows.
    EXPECT_EQ(count("ULS - Reinforcement stress and strain"), 6 + 4);
    // Two cracks per component and case, every one with a width: 8 rows and two envelope
    // groups of one row per component.
    EXPECT_EQ(count("SLS - Crack results"), 8 + 2 * 2);
}

TEST_F(CsvExport, ValuesWithoutANumberAreDashesAsInTheCaseJson)
{
    // A case that holds with no strain plane: its planes, utilisations and the values worked
    // out of them are not numbers, or are infinite.
    MakeProject(L"EC2_GB_04", MATMODEL_INTERPOLATED);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    FedBuilder builder(app);
    CaseULSDetails uls = Uls(-1000, 2000, inf, nan, nan, true);
    uls.deformation = Deformation(nan, nan, nan);
    uls.deformationAtFailure = Deformation(kE, 0.0, 0.0); // zero curvatures: offset -inf
    builder.ulsRecords = {uls};
    CaseSLSDetails sls = Sls(-1000, 2000, L"C30/37");
    // The strain itself is a number and is printed, but with zero curvature the offset divides by
    // zero. Together with the missing zeta this gives a row ending in two dashes:
    // "0.9765625,0,0,0,-,-".
    sls.interpolatedStrain = Deformation(kE, 0.0, 0.0);
    sls.zeta = nan;
    sls.stiffness = Stiffness(inf, -inf, nan);
    sls.pointResults[0][0].position = Vec2<double>(nan, inf);
    sls.pointResults[0][0].stressCracked = -inf;
    builder.slsRecords = {sls};
    const auto& lines = builder.BuildCaseDetails(0, 0, {0}, CsvBuilder::CsvOptions(true));
    // Returns the first case row of a table. A missing title is reported and gives an empty
    // string, so the comparison at the call fails as well instead of reading past the end.
    const auto row = [&](const std::string& title)
    {
        const auto it = std::find(lines.begin(), lines.end(), title);
        EXPECT_NE(it, lines.end()) << title;
        return it == lines.end() || it + 4 >= lines.end() ? std::string() : *(it + 3);
    };
    EXPECT_EQ(row("ULS - Applied Loads"), "1,1,1,-1000,2000,0,-");
    EXPECT_EQ(row("ULS - Deformations under applied loads"), "1,1,1,-,-,-,-,-,-");
    EXPECT_EQ(row("ULS - Loads at failure"), "1,1,1,-2000,4000,0,-");
    EXPECT_EQ(row("ULS - Deformations at failure"), "1,1,1,0.9765625,0,0,0,-");
    EXPECT_EQ(row("SLS - Interpolated strain"), "1,1,1,0.9765625,0,0,0,-,-");
    EXPECT_EQ(row("SLS - Stiffness"), "1,1,1,-,-,-");
    EXPECT_EQ(row("SLS - Profile stress and strain at key points"),
              "1,1,1,1,concrete,C30/37,-,-,1000000,0.9765625,-,1.953125");
    // Goes through every line of the output, so tables without a check of their own above are
    // covered too.
    for (const std::string& line : lines)
        for (const char* word : {"NaN", "nan", "Inf", "inf"})
            EXPECT_EQ(line.find(word), std::string::npos) << line;
}

// A load case beyond the capacity has no strain plane, and one held where no plane carries it
// has no deformation utilisation: neither is the most or the least utilised. A deformation case
// beyond the limits keeps its applied plane and its utilisation.
TEST_F(CsvExport, CasesWithoutAPlaneAreDashesAndOutOfTheDeformationEnvelope)
{
    MakeProject(L"ACI318M_14", MATMODEL_NO_TENSION);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // As the case results give them: a failed load case keeps the zero plane and factor.
    CaseULSDetails failed = Uls(-4000, 8000, 1.5, 0.0, 0.5, false);
    failed.deformation = Deformation();
    failed.phiFactor = 0.0;
    // This case holds in strength, so its factor of 0.65 is still printed after the dashes. Its
    // infinite deformation utilisation would be the maximum if the envelope did not leave it out,
    // just as the 0.0 of the failed case would be the minimum.
    CaseULSDetails withoutPlane = Uls(-500, 0, 0.25, inf, 0.0, true);
    withoutPlane.deformation = Deformation(nan, nan, nan);
    withoutPlane.phiFactor = 0.65;
    const std::string plane = "0.9765625,3.90625,0,0,-0.25";
    // In the load task the envelope is drawn from cases 1, 4 and 5 with 25, 6.25 and 50, so case 5
    // is the maximum and case 4 the minimum. In the deformation task the failed case 2 keeps its
    // 125 and becomes the maximum.
    const struct
    {
        LoadAction action;
        std::vector<CaseULSDetails> records;
        std::vector<std::string> rows;
    } tasks[] = {
        {LOADACTION_LOAD,
         {Uls(-1000, 2000, 0.5, 0.25, 0.5, true), failed, withoutPlane,
          Uls(-250, 500, 0.125, 0.0625, 0.25, true), Uls(-1500, 3000, 0.75, 0.5, 0.75, true)},
         {"1,1,1," + plane + ",25,0.75", "1,1,2,-,-,-,-,-,-,-", "1,1,3,-,-,-,-,-,-,0.65",
          "1,1,4," + plane + ",6.25,0.75", "1,1,5," + plane + ",50,0.75",
          "Maximum deformation utilisation", "1,1,5," + plane + ",50,0.75",
          "Minimum deformation utilisation", "1,1,4," + plane + ",6.25,0.75"}},
        // A deformation task's deformation rows carry no factor.
        {LOADACTION_DEFORMATION,
         {Uls(-1000, 2000, 0.5, 0.25, 0.5, true), Uls(-4000, 8000, 1.5, 1.25, 0.5, false),
          Uls(-250, 500, 0.125, 0.0625, 0.25, true)},
         {"1,1,1," + plane + ",25", "1,1,2," + plane + ",125", "1,1,3," + plane + ",6.25",
          "Maximum deformation utilisation", "1,1,2," + plane + ",125",
          "Minimum deformation utilisation", "1,1,3," + plane + ",6.25"}},
    };
    for (const auto& task : tasks)
    {
        SCOPED_TRACE(task.action);
        app.pData()->getSection(0).m_tasks[0].m_action = task.action;
        FedBuilder builder(app);
        builder.ulsRecords = task.records;
        // The case list is simply 0 to n - 1, one for each record, because FedBuilder looks
        // records up by case number.
        std::vector<int> cases(task.records.size());
        std::iota(cases.begin(), cases.end(), 0);
        CsvBuilder::CsvOptions options;
        options.uls.responseDeformation = true;
        options.uls.appliedDeformation = true;
        const auto& lines = builder.BuildCaseDetails(0, 0, cases, options);
        // Both titles must give the same rows, so the handling of cases without a plane has to
        // agree between the two tables.
        for (const char* title :
             {"ULS - Deformations under applied loads", "ULS - Applied Deformations"})
        {
            SCOPED_TRACE(title);
            const auto at = std::find(lines.begin(), lines.end(), title);
            ASSERT_NE(at, lines.end());
            std::vector<std::string> rows;
            for (auto it = at + 3; it != lines.end() && *it != " "; ++it)
                rows.push_back(*it);
            EXPECT_EQ(rows, task.rows);
        }
    }
}

// The id decides the limit state only for names that exist in both: 49 still selects strength and
// 50 already selects serviceability. A name that belongs to one state goes there whatever its id,
// as with stiffness at id 1 and failureLoad at id 77. Unknown names, names that are not strings
// and entries without an id are ignored.
TEST(CsvOptions, ExportSelectionSetsTheFlagsOfItsLimitState)
{
    const auto parse = [](const char* text)
    {
        rapidjson::Document doc;
        doc.Parse(text);
        return CsvBuilder::GetCsvOptions(doc);
    };
    const auto below = parse(R"([{"varName": "appliedLoad", "id": 3},
        {"varName": "stressStrainRebar", "id": 49}, {"varName": "stiffness", "id": 1},
        {"varName": "failureLoad", "id": 77}, {"varName": "nonsense", "id": 1},
        {"varName": 5, "id": 1}, {"varName": "responseLoad"}])");
    EXPECT_TRUE(below.uls.appliedLoad);
    EXPECT_TRUE(below.uls.stressStrainRebar);
    EXPECT_TRUE(below.uls.failureLoad);
    EXPECT_TRUE(below.sls.stiffness);
    EXPECT_FALSE(below.sls.appliedLoad);
    EXPECT_FALSE(below.sls.stressStrainRebar);
    EXPECT_FALSE(below.uls.responseLoad);
    EXPECT_FALSE(below.sls.responseLoad);

    // The same name may occur once for each state. Here appliedLoad with id 50 and again with id 2
    // sets both flags, and neither entry clears the other.
    const auto above = parse(R"([{"varName": "appliedLoad", "id": 50},
        {"varName": "responseDeformation", "id": 51}, {"varName": "appliedLoad", "id": 2}])");
    EXPECT_TRUE(above.sls.appliedLoad);
    EXPECT_TRUE(above.sls.responseDeformation);
    EXPECT_TRUE(above.uls.appliedLoad);
    EXPECT_FALSE(above.uls.responseDeformation);

    // The per-face crack option counts as a serviceability selection even with a low id, and it
    // does not switch on the ordinary crack table.
    const auto perFace = parse(R"([{"varName": "crackResultsPerFace", "id": 1}])");
    EXPECT_FALSE(perFace.IsAnyULSOptionSelected());
    EXPECT_TRUE(perFace.IsAnySLSOptionSelected());
    EXPECT_TRUE(perFace.sls.crackResultsPerFace);
    EXPECT_FALSE(perFace.sls.crackResults);
}

TEST_F(CsvExport, OnlyCrackResultsPerFaceListsFailedCasesWithoutSlsTables)
{
    MakeProject(L"EC2_GB_04", MATMODEL_NO_TENSION);
    FedBuilder builder(app);
    builder.ulsRecords = {Uls(-1000, 2000, 0.5, 0.25, 0.5, false)};
    builder.slsRecords = {{}};
    CsvBuilder::CsvOptions options;
    options.sls.crackResultsPerFace = true;
    const auto& lines = builder.BuildCaseDetails(0, 0, {0}, options);
    // The units block takes 14 lines. The list of failed cases adds a blank, dashes, the title,
    // dashes and the text, so the title is at index 16 and the text at index 18. An exact size
    // also shows that no table follows.
    ASSERT_EQ(lines.size(), 14u + 5u);
    EXPECT_EQ(lines[16], "SLS results are not available for the following cases");
    EXPECT_EQ(lines[18], "1,");
}

// The numbers are sorted and repeats dropped before runs are formed. Three or more consecutive
// numbers become a range, while two stay separate, so 9, 1, 2, 3 gives "1 to 3,9," and 2, 3 gives
// "2,3,". Each entry ends with a comma, and an empty list gives an empty string.
TEST_F(CsvExport, FailedCasesAreSortedBeforeRangesAreFormed)
{
    MakeProject(L"EC2_GB_04", MATMODEL_NO_TENSION);
    FedBuilder builder(app);
    const struct
    {
        std::vector<int> failed;
        const char* text;
    } cases[] = {
        {{1, 2, 3, 4, 7, 9, 10}, "1 to 4,7,9,10,"},
        {{2, 3}, "2,3,"},
        {{5, 6, 7}, "5 to 7,"},
        {{9, 1, 2, 3}, "1 to 3,9,"},
        {{4, 4, 5, 6}, "4 to 6,"},
        {{}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        builder.m_failed_cases = c.failed;
        EXPECT_EQ(builder.GetFailedCasesString(), c.text);
    }
}

// The number of crack columns depends on the design code. The counts leave out the four leading
// cells for section, task, case and component, so an EC2 row has 25 cells in all.
TEST_F(CsvExport, CrackColumnsFollowTheCodeFamily)
{
    const struct
    {
        const wchar_t* code;
        int columns;
    } cases[] = {
        {L"BS8110_97", 12}, {L"IS456_2000", 12},   {L"ACI318M_14", 12},
        {L"AS3600_18", 12}, {L"CSA_A23_3_14", 12}, {L"BS5400", 14},
        {L"EC2_GB_04", 21}, {L"IRC112_2020", 21},  {L"CSA_S6_14", 12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(to_string(c.code));
        MakeProject(c.code, MATMODEL_NO_TENSION);
        FedBuilder builder(app);
        builder.ulsRecords = {Uls(-1000, 2000, 0.5, 0.25, 0.5, true)};
        // The fed crack carries EC2 parameters under every code, so only the layout differs
        // between the runs. The row must still have as many cells as the heading.
        builder.slsRecords = {Sls(-1000, 2000, L"C30/37")};
        CsvBuilder::CsvOptions options;
        options.sls.crackResults = true;
        const auto& lines = builder.BuildCaseDetails(0, 0, {0}, options);
        ASSERT_GE(lines.size(), 2u);
        // With this one option and one case, the crack heading and its row are the last two lines.
        // Selecting a further table or adding a case would shift these positions.
        const auto heading = Cells(lines[lines.size() - 2]);
        const auto row = Cells(lines.back());
        // The heading names the four leading cells of the row and then the family's columns.
        EXPECT_EQ(heading.size(), 4u + static_cast<std::size_t>(c.columns));
        EXPECT_EQ(row.size(), 4u + static_cast<std::size_t>(c.columns));
    }
}

// A grade name is free text that ends up in a spreadsheet cell. A leading equals sign gets an
// apostrophe in front, so that the cell reads as text. A name with a comma or quotes is put in
// quotes, so that the columns after it keep their place.
TEST_F(CsvExport, GradeNamesCannotBecomeFormulasOrShiftColumns)
{
    MakeProject(L"EC2_GB_04", MATMODEL_NO_TENSION);
    FedBuilder builder(app);
    builder.ulsRecords = {Uls(-1000, 2000, 0.5, 0.25, 0.5, true),
                          Uls(-1000, 2000, 0.5, 0.25, 0.5, true)};
    builder.slsRecords = {Sls(-1000, 2000, L"=SUM(A1)"), Sls(-1000, 2000, L"a,\"b\" \u2030")};
    CsvBuilder::CsvOptions options;
    options.sls.stressStrainProfile = true;
    builder.BuildCaseDetails(0, 0, {0, 1}, options);
    const auto path = TempFile("grades.csv");
    builder.SaveFile(path);
    const auto lines = ReadLines(path);
    std::filesystem::remove(path);
    ASSERT_GE(lines.size(), 2u);
    const auto first = Cells(lines[lines.size() - 2]);
    const auto second = Cells(lines.back());
    ASSERT_EQ(first.size(), 10u);
    ASSERT_EQ(second.size(), 10u);
    EXPECT_EQ(first[5], "'=SUM(A1)");
    EXPECT_EQ(second[5], "a,\"b\" \u2030");
    // Checks the raw line as well, because Cells() has already undone the quoting. The call to
    // rfind with position 0 tests only the start of the line, where the inner quotes must appear
    // doubled.
    EXPECT_EQ(lines.back().rfind("1,1,2,1,concrete,\"a,\"\"b\"\" \u2030\",", 0), 0u)
        << lines.back();
}

TEST_F(CsvExport, UnitsBlockKeepsTheSquaredSignAndNamesTheAreaByItsOwnUnit)
{
    CUnit units;
    units.SetUnitkNm();
    app.New(L"EC2_GB_04", units);
    // An empty section and a task are enough here, but they must exist, since an unknown section
    // or task index throws. With no cases and no options selected, the units block is the whole
    // output.
    app.AddSection(CSection());
    app.addTask(0);
    FedBuilder builder(app);
    builder.BuildCaseDetails(0, 0, {}, CsvBuilder::CsvOptions());
    const auto path = TempFile("units.csv");
    builder.SaveFile(path);
    const auto lines = ReadLines(path);
    std::filesystem::remove(path);
    // The blank, dashes, title and dashes are followed by ten quantities in alphabetical order,
    // which puts Area at index 5 and Stress at index 13.
    ASSERT_EQ(lines.size(), 14u);
    // Section sizes are in mm under this preset, and areas are converted with them.
    EXPECT_EQ(lines[5], "Area,mm²");
    EXPECT_EQ(lines[7], "Bending stiffness,kN.m²");
    EXPECT_EQ(lines[8], "Curvature,per mille/m");
    EXPECT_EQ(lines[13], "Stress,MPa");
}

// Saving into a folder that does not exist fails when the file is created, and that message names
// no path. The later checks cover the index bounds: the project has one section with one task, so
// section 1 and task 5 are both out of range.
TEST_F(CsvExport, UnwritablePathThrowsTheMessageAndKeepsTheLines)
{
    MakeProject(L"EC2_GB_04", MATMODEL_NO_TENSION);
    FedBuilder builder(app);
    builder.BuildCaseDetails(0, 0, {}, CsvBuilder::CsvOptions());
    try
    {
        builder.SaveFile("/nonexistent-folder/x.csv");
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to create the csv file: The file might be in use or access denied.");
    }
    EXPECT_THROW(builder.BuildCaseDetails(1, 0, {}, CsvBuilder::CsvOptions()), std::out_of_range);
    EXPECT_THROW(builder.BuildCaseDetails(0, 5, {}, CsvBuilder::CsvOptions()), std::out_of_range);
}

TEST_F(CsvExport, AFileThatCannotBeWrittenWholeIsNamedWithTheSystemsReason)
{
    // The full device takes the file's creation and refuses every byte: a full disk.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no full device";
    MakeProject(L"EC2_GB_04", MATMODEL_NO_TENSION);
    FedBuilder builder(app);
    builder.BuildCaseDetails(0, 0, {}, CsvBuilder::CsvOptions());
    try
    {
        // Opening this device succeeds and only the writing fails, so SaveFile has to check the
        // stream after the data has gone out. The message then names the path and gives the
        // reason.
        builder.SaveFile("/dev/full");
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // The reason is taken from strerror instead of a fixed text, so the test holds whatever
        // wording the system uses for ENOSPC.
        EXPECT_EQ(std::string(e.what()),
                  "Failed to create the csv file: /dev/full could not be written completely: " +
                      std::string(std::strerror(ENOSPC)) + ".");
    }
}

TEST_F(CsvExport, OnlyCrackedValuesAreShownUnderTheBs8110TensionModelAlone)
{
    const struct
    {
        MatModel tension;
        bool onlyCracked;
    } cases[] = {
        {MATMODEL_BS8110_PT2, true}, {MATMODEL_INTERPOLATED, false}, {MATMODEL_NO_TENSION, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tension);
        MakeProject(L"BS8110_97", c.tension);
        // The rules object reads the project data, so it is created after MakeProject has set the
        // tension model for this round.
        const Kavro::Pellix::ResultDisplayRules rules(*app.pData());
        EXPECT_EQ(rules.ShouldShowOnlyCrackedSlsResults(app.pData()->getSection(0), 0),
                  c.onlyCracked);
        // The project has a single task, so index 3 must throw instead of giving an answer for a
        // task that does not exist.
        EXPECT_THROW((void)rules.ShouldShowOnlyCrackedSlsResults(app.pData()->getSection(0), 3),
                     std::out_of_range);
    }
}

// ---- Tables of the limit states a task solves ---------------------------------------------

/// The tables of a CSV by title, each its heading and rows up to the next frame, with the task
/// number (the second cell) taken out so that the tables of two tasks compare.
std::map<std::string, std::vector<std::string>>
CsvTablesByTitle(const std::vector<std::string>& lines)
{
    const std::string dashes(36, '-');
    std::map<std::string, std::vector<std::string>> tables;
    std::vector<std::string>* table = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // A title is recognised by the dashes on both sides of it. Skipping two lines, plus the
        // step of the loop, leads to the heading. The pointer to the current table stays valid
        // while more titles are added, because std::map does not move its elements.
        if (lines[i] == dashes && i + 2 < lines.size() && lines[i + 2] == dashes)
        {
            EXPECT_EQ(tables.count(lines[i + 1]), 0u) << lines[i + 1] << " written twice";
            table = &tables[lines[i + 1]];
            i += 2;
        }
        else if (lines[i] != " " && table != nullptr)
        {
            // Cuts from the first comma up to the second, so "1,2,3,-200,0,20" becomes
            // "1,3,-200,0,20", and the heading loses its Task cell in the same way. Lines with
            // fewer than two commas, such as the units and the envelope captions, are kept whole.
            const std::size_t first = lines[i].find(',');
            const std::size_t second =
                first == std::string::npos ? first : lines[i].find(',', first + 1);
            table->push_back(second == std::string::npos
                                 ? lines[i]
                                 : lines[i].substr(0, first) + lines[i].substr(second));
        }
    }
    return tables;
}

// The titles come out in alphabetical order, since they follow the order of the map and not that
// of the file. Expected lists must be sorted the same way.
std::vector<std::string> TitlesStartingWith(
    const std::map<std::string, std::vector<std::string>>& tables, const std::string& start)
{
    std::vector<std::string> titles;
    for (const auto& [title, rows] : tables)
        if (title.rfind(start, 0) == 0)
            titles.push_back(title);
    return titles;
}

CBar CsvStateBar(double y, double z, double diameter, int grade)
{
    CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(grade);
    return bar;
}

// The same load cases in a "ULS", an "SLS" and a "ULS + SLS" task of a reinforced 300 x 500
// beam, each solved. A state the task does not solve has no values: its tables are not written
// (before, the strength task had serviceability rows of zeros, and the serviceability task a
// utilisation and loads at failure that its case results leave out). The tables of a state it
// solves are those of the task that solves both.
TEST(CsvExportOfSolvedTasks, OnlyTheLimitStatesTheTaskSolvesHaveTables)
{
    PellixApp app;
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(200);
    const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    CSecComp beam(MAT_CONCRETE, 0);
    beam.SetFromDesc(std::string("STD R 500 300"));
    beam.SetMaterialGrade(concrete);
    beam.SetBars({CsvStateBar(-0.1, -0.2, 0.020, rebar), CsvStateBar(0.0, -0.2, 0.020, rebar),
                  CsvStateBar(0.1, -0.2, 0.020, rebar), CsvStateBar(-0.1, 0.2, 0.012, rebar),
                  CsvStateBar(0.1, 0.2, 0.012, rebar)});
    CSection geometry(L"beam");
    geometry.AddComponent(beam);
    app.AddSection(geometry);
    // Loads well within the beam's capacity, so that every case has serviceability results.
    const std::vector<Vec3<double>> loads = {
        {-500e3, -50e3, 0.0}, {0.0, -60e3, 0.0}, {-200e3, 0.0, 20e3}};
    const LoadState states[] = {LOADSTATE_ULS, LOADSTATE_SLS, LOADSTATE_ULS_SLS};
    for (int iTask = 0; iTask < 3; ++iTask)
    {
        app.addTask(0);
        data.getSection(0).Task(iTask).m_state = states[iTask];
        for (std::size_t i = 0; i < loads.size(); ++i)
            app.setCaseInput(0, iTask, static_cast<int>(i), loads[i]);
        // Each task is solved after its state and all its loads are set, because the tables and
        // clipboard rows below read the solved results.
        app.SolveTask(data.getSection(0), iTask);
    }

    const std::vector<int> cases = {0, 1, 2};
    // Uses the real CsvBuilder, so the values come from the solved tasks. The tables are returned
    // by value and outlive the builder, which ends with the call.
    const auto tablesOf = [&](int iTask)
    {
        CsvBuilder builder(app);
        const auto tables = CsvTablesByTitle(
            builder.BuildCaseDetails(0, iTask, cases, CsvBuilder::CsvOptions(true)));
        EXPECT_TRUE(builder.FailedCases().empty());
        return tables;
    };
    const auto uls = tablesOf(0);
    const auto sls = tablesOf(1);
    const auto both = tablesOf(2);

    const std::vector<std::string> ulsTitles = TitlesStartingWith(both, "ULS - ");
    const std::vector<std::string> slsTitles = TitlesStartingWith(both, "SLS - ");
    // Every strength table selected, in title order.
    EXPECT_EQ(ulsTitles, (std::vector<std::string>{
                             "ULS - Applied Deformations", "ULS - Applied Loads",
                             "ULS - Deformations at failure",
                             "ULS - Deformations under applied loads", "ULS - Loads at failure",
                             "ULS - Loads under applied deformations",
                             "ULS - Profile stress and strain at key points",
                             "ULS - Reinforcement stress and strain"}));
    EXPECT_NE(std::find(slsTitles.begin(), slsTitles.end(), "SLS - Applied Loads"),
              slsTitles.end());
    EXPECT_NE(std::find(slsTitles.begin(), slsTitles.end(), "SLS - Crack results"),
              slsTitles.end());
    EXPECT_EQ(both.count("SLS results are not available for the following cases"), 0u);

    // The prefix has no dash here, so it also catches the title of the list of cases without
    // serviceability results. A strength task must write neither that list nor any serviceability
    // table.
    EXPECT_EQ(TitlesStartingWith(uls, "SLS"), std::vector<std::string>{});
    EXPECT_EQ(TitlesStartingWith(uls, "ULS - "), ulsTitles);
    EXPECT_EQ(TitlesStartingWith(sls, "ULS"), std::vector<std::string>{});
    EXPECT_EQ(TitlesStartingWith(sls, "SLS - "), slsTitles);
    EXPECT_EQ(uls.at("Units"), both.at("Units"));
    for (const std::string& title : ulsTitles)
        EXPECT_EQ(uls.at(title), both.at(title)) << title;
    for (const std::string& title : slsTitles)
        EXPECT_EQ(sls.at(title), both.at(title)) << title;
    // The rows hold the cases' own loads (kN, kN·m): nothing of a default record.
    EXPECT_EQ(sls.at("SLS - Applied Loads"),
              (std::vector<std::string>{"Section,Case, Force X,Moment YY,Moment ZZ",
                                        "1,1,-500,-50,0", "1,2,0,-60,0", "1,3,-200,0,20"}));

    // The clipboard rows of the same cases with every output selected: the input, then the
    // strength cells, then the serviceability cells, each only where the task solves its state.
    const auto rowsOf = [&](int iTask)
    {
        for (const int c : cases)
            data.getSection(0).Task(iTask).AddToAnalysedCasesList(c);
        rapidjson::Document request;
        request.Parse(
            (R"({"iSec": 0, "iTask": )" + std::to_string(iTask) +
             R"(, "range": {"start": {"case": 0, "col": 0}, "end": {"case": 2, "col": 500}},
            "options": {"uls": {"loads": true, "deformations": true, "neutralAxis": true,
            "loadAtFailure": true, "failureDeformations": true, "utilisation": true,
            "reductionFactor": true, "concrete": true, "rebar": true}, "sls": {
            "deformationsUncracked": true, "deformationsCracked": true,
            "interpolatedDeformations": true, "stiffness": true, "cracking": true,
            "neutralAxis": true, "loadsUncracked": true, "loadsCracked": true, "concrete": true,
            "rebar": true}}})")
                .c_str());
        std::string text;
        EXPECT_TRUE(app.CopyTaskData(request, text));
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::vector<std::string>& row = rows.emplace_back();
            std::istringstream cells(line);
            // Reading up to each tab gives no cell for an empty end of line, so a row that ends in
            // a tab comes out one cell shorter than its number of columns.
            for (std::string cell; std::getline(cells, cell, '\t');)
                row.push_back(cell);
        }
        return rows;
    };
    const auto ulsRows = rowsOf(0);
    const auto slsRows = rowsOf(1);
    const auto bothRows = rowsOf(2);
    ASSERT_EQ(ulsRows.size(), 3u);
    ASSERT_EQ(slsRows.size(), 3u);
    ASSERT_EQ(bothRows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // More than three cells are required before the rows are joined: the first three are the
        // input load, and the code below steps past them with begin() + 3.
        ASSERT_GT(ulsRows[i].size(), 3u);
        ASSERT_GT(slsRows[i].size(), 3u);
        // The row of the combined task must equal the strength row followed by the serviceability
        // row without its repeated input. The last check confirms that the three input cells
        // dropped here were the same in both tasks.
        std::vector<std::string> joined = ulsRows[i];
        joined.insert(joined.end(), slsRows[i].begin() + 3, slsRows[i].end());
        EXPECT_EQ(joined, bothRows[i]);
        EXPECT_EQ(std::vector<std::string>(slsRows[i].begin(), slsRows[i].begin() + 3),
                  std::vector<std::string>(ulsRows[i].begin(), ulsRows[i].begin() + 3));
    }
}

// Feeds the same two records to a task of each state. The strength task writes nothing after the
// units, since only a serviceability table is selected. The serviceability task shows both cases
// in its crack table, and the combined task reports the second case as number 2.
TEST_F(CsvExport, ATaskOfOneLimitStateListsNoCasesWithoutTheOther)
{
    MakeProject(L"EC2_GB_04", MATMODEL_NO_TENSION);
    const struct
    {
        LoadState state;
        /// The first line after the units block, empty for none.
        const char* after;
        std::vector<int> failed;
    } cases[] = {
        {LOADSTATE_ULS, "", {}},
        {LOADSTATE_SLS, "SLS - Crack results", {}},
        {LOADSTATE_ULS_SLS, "SLS results are not available for the following cases", {2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        app.pData()->getSection(0).Task(0).m_state = c.state;
        FedBuilder builder(app);
        // Case 2 fails in strength; a serviceability task takes no strength answer.
        builder.ulsRecords = {Uls(-1000, 2000, 0.5, 0.25, 0.5, true),
                              Uls(-4000, 8000, 1.5, 1.25, 0.5, false)};
        builder.slsRecords = {Sls(-1000, 2000, L"C30/37"), Sls(-4000, 8000, L"C30/37")};
        // Stands for an entry left over from an earlier build. It must be gone from FailedCases()
        // for every state, including the strength task, which has no serviceability results to
        // collect.
        builder.m_failed_cases = {7};
        CsvBuilder::CsvOptions options;
        options.sls.crackResults = true;
        const auto& lines = builder.BuildCaseDetails(0, 0, {0, 1}, options);
        EXPECT_EQ(builder.FailedCases(), c.failed);
        ASSERT_GE(lines.size(), 14u);
        // Index 16 is the title of the first frame after the 14 lines of units, or an empty string
        // when nothing follows them.
        EXPECT_EQ(lines.size() > 16 ? lines[16] : "", c.after);
    }
}

} // namespace
} // namespace Kavro::Tests
