/*
 * Checks the tab-separated text that analysis cases become when a range of them is copied, first
 * on the formatter alone and then through the application object. The formatter tests fill case
 * records by hand in SI units, pick output options, format a column range and compare the cells
 * with values converted by hand. The later tests share a fixture holding one section, one task and
 * six cases that are never solved, and send it JSON requests. The last one swaps in a recording
 * clipboard to see what text is handed over.
 */
#include "LogicTestSupport.h"

#include "logic/PellixApp.h"
#include "logic/TaskDataToClipboardFormatter.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <limits>
#include <string>
#include <vector>

namespace
{

using Kavro::Tests::kInf;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

/// kN, kN·m (so kN·m² for bending stiffness), MPa, ‰, section dimensions in mm.
CUnit Units()
{
    CUnit units;
    units.SetUnitString(DIM_FORCE, L"kN");
    units.SetUnitString(DIM_LENGTH, L"m");
    units.SetUnitString(DIM_SECTION, L"mm");
    units.SetUnitString(DIM_STRESS, L"MPa");
    units.SetUnitString(DIM_STRAIN, L"‰");
    return units;
}

// Keeps empty pieces, so n separators give n + 1 parts and an empty text gives one empty part.
// Cell counts in the tests rely on this. The separator must not be empty: find would return the
// same position each time and the loop would not end.
std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, start);
        // For the last piece `at` is npos, and npos - start is still longer than what remains, so
        // substr stops at the end of the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + separator.size();
    }
}

// The same three numbers go into the load and the deformation; loadAction selects the load, which
// is why the input cells read -250, 40 and -1.5 in kN and kN·m. No results are marked present, so
// a test must switch on the ones it wants.
ClipboardCaseData LoadCase()
{
    ClipboardCaseData data;
    data.loadAction = LOADACTION_LOAD;
    data.load = PellixLoad(Vec3<double>{-250e3, 40e3, -1.5e3});
    data.deformation = Deformation(-250e3, 40e3, -1.5e3);
    return data;
}

TEST(ClipboardText, RowsAndCellsAreJoinedWithoutTrailingSeparators)
{
    EXPECT_EQ(TaskDataToClipboardFormatter::FormatRows({{"a", "b"}, {}, {"c"}}), "a\tb\r\n\r\nc");
    EXPECT_EQ(TaskDataToClipboardFormatter::FormatRows({}), "");
}

TEST(ClipboardText, UnitFactorsByHand)
{
    const CUnit units = Units();
    const TaskDataToClipboardFormatter formatter(units);

    ClipboardCaseData data = LoadCase();
    data.slsPresent = true;
    // Starts with the output groups off, so only the three switched on below add cells after the
    // input.
    data.slsOptions = SlsOutputOptions(false);
    data.slsOptions.stiffness = true;
    data.slsOptions.interpolatedDeformations = true;
    data.slsOptions.cracking = true;
    data.sls.crackedStatus = CRACKED;
    data.sls.stiffness = Stiffness(4.5e9, 6.2e7, 3.1e7);
    data.sls.interpolatedStrain = Deformation(0.0004, 0.002, 0.0);
    data.sls.zeta = 0.75;
    data.sls.maxCrackWidth = 0.00021;

    // The end column 30 lies beyond the 14 cells this case has; the range stops at the last cell
    // without padding.
    const std::vector<std::string> cells = Split(formatter.FormatTaskData({data}, 0, 30), "\t");
    // Input: -250 kN, 40 kN·m, -1.5 kN·m.
    // Interpolated plane: 0.4 ‰, 2 ‰/m, 0 ‰/m, angle 0°, offset -0.0004/0.002 m = -200 mm; zeta.
    // Stiffness: 4.5e9 N = 4.5e6 kN; 6.2e7 N·m² = 62000 kN·m² (not a moment's factor).
    // Cracking: "CRACKED" and 0.21 mm.
    const std::vector<std::string> expected = {"-250",  "40",    "-1.5",    "0.4",  "2",
                                               "0",     "0",     "-200",    "0.75", "4.5e+06",
                                               "62000", "31000", "CRACKED", "0.21"};
    EXPECT_EQ(cells, expected);
}

TEST(ClipboardText, StrengthCellsPassFailAndDashes)
{
    const CUnit units = Units();
    const TaskDataToClipboardFormatter formatter(units);
    ClipboardCaseData failed = LoadCase();
    failed.ulsPresent = true;
    failed.ulsOptions = UlsOutputOptions(false);
    failed.ulsOptions.loadAtFailure = true;
    failed.ulsOptions.utilisation = true;
    failed.ulsOptions.concrete = true;
    failed.uls.status = false;
    failed.uls.utilisation = 1.8;
    // Infinite ratios are expected as dashes, while the finite utilisation 1.8 is still printed.
    failed.uls.deformationUtilisation = kInf;
    failed.uls.momentRatio = kInf;

    // Copying keeps the same options, so both rows have the same columns and differ only in their
    // results.
    ClipboardCaseData passed = failed;
    passed.uls.status = true;
    passed.uls.utilisation = 0.5;
    passed.uls.deformationUtilisation = 0.25;
    passed.uls.momentRatio = 0.125;
    passed.uls.loadAtFailure = PellixLoad(Vec3<double>{-500e3, 80e3, 0.0});
    // One update sets both extremes, so -17 MPa and -3.5 ‰ each appear twice in the row. The
    // failed case has no update and shows four dashes.
    passed.uls.stressStrainSummary.UpdateConcrete(-17e6, -0.0035);

    // Column 3 skips the three input cells. What is left is 3 failure loads, the status, 3 ratios
    // and 4 concrete values, 11 cells in all.
    const std::vector<std::string> rows =
        Split(formatter.FormatTaskData({failed, passed}, 3, 20), "\r\n");
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(Split(rows[0], "\t"), (std::vector<std::string>{"-", "-", "-", "Fail", "1.8", "-",
                                                              "-", "-", "-", "-", "-"}));
    EXPECT_EQ(Split(rows[1], "\t"),
              (std::vector<std::string>{"-500", "80", "0", "Pass", "0.5", "0.25", "0.125", "-17",
                                        "-17", "-3.5", "-3.5"}));
}

TEST(ClipboardText, OverloadedServiceability)
{
    const CUnit units = Units();
    const TaskDataToClipboardFormatter formatter(units);
    ClipboardCaseData data = LoadCase();
    data.slsPresent = true;
    data.slsOptions = SlsOutputOptions(true);
    data.calculateCracked = true;
    data.sls.crackedStatus = OVERLOADED;
    data.sls.maxCrackWidth = kInf;
    const std::vector<std::string> cells = Split(formatter.FormatTaskData({data}, 3, 100), "\t");
    // Uncracked, cracked and interpolated planes (5 + 5 + 5 + zeta), stiffness (3), cracking
    // (status and width), concrete and rebar summaries, uncracked and cracked (16).
    std::vector<std::string> expected(19, "-");
    // The 19 dashes before this are 5 + 5 + 5 + 1 + 3. An overloaded case keeps its columns and
    // its status word, and 19 + 2 + 16 gives 37 cells.
    expected.push_back("OVERLOADED");
    expected.push_back("-");
    expected.insert(expected.end(), 16, "-");
    EXPECT_EQ(cells, expected);
}

TEST(ClipboardText, EmptyAndUnanalysedCases)
{
    const CUnit units = Units();
    const TaskDataToClipboardFormatter formatter(units);
    ClipboardCaseData unanalysed = LoadCase();
    // Columns 2 to 6: an empty entry gives 4 empty cells (3 tabs); an unanalysed case its last
    // input cell only.
    EXPECT_EQ(formatter.FormatTaskData({std::nullopt, unanalysed}, 2, 6), "\t\t\t\r\n-1.5");
    // The case has input cells in columns 0 to 2 only, so a range starting at 5 gives an empty
    // text.
    EXPECT_EQ(formatter.FormatTaskData({unanalysed}, 5, 6), "");
}

TEST(ClipboardText, NeutralAxisCells)
{
    const CUnit units = Units();
    const TaskDataToClipboardFormatter formatter(units);
    ClipboardCaseData data;
    data.loadAction = LOADACTION_DEFORMATION;
    data.deformation = Deformation(0.0005, 0.001, 0.0);
    data.slsPresent = true;
    data.slsOptions = SlsOutputOptions(false);
    data.slsOptions.neutralAxis = true;
    data.sls.crackedStatus = UNCRACKED;
    data.sls.deformation = data.deformation;
    // Columns 3 and 4 are the angle and the offset: -0.0005 / 0.001 = -0.5 m, or -500 mm.
    EXPECT_EQ(formatter.FormatTaskData({data}, 3, 4), "0\t-500");
    // With a curvature of 5e-11 the offset would be -1e7 m, so the plane counts as having no
    // neutral axis and both cells are dashes.
    data.sls.deformation = Deformation(0.0005, 5e-11, 0.0);
    EXPECT_EQ(formatter.FormatTaskData({data}, 3, 4), "-\t-");
}

// Through the facade ----------------------------------------------------------------------------

class FacadeClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSection s;
        s.AddComponent(Tests::Component(MAT_CONCRETE, "STD R 500 300", 2));
        app.AddSection(s);
        app.addTask(0);
        app.pData()->SetUnits(Units());
        // Case i gets an axial force of -(i + 1) kN, so the first cell of a row tells its case: -3
        // is case 2.
        for (int i = 0; i < 6; ++i)
            app.setCaseInput(0, 0, i, {-1000.0 * (i + 1), 0.0, 0.0});
        // Replaces the -4 kN of case 3 with an all-zero input, to get an empty row in the middle
        // of a range.
        app.setCaseInput(0, 0, 3, {0.0, 0.0, 0.0});
    }

    // The bounds are written as given, so a test can pass reversed or out-of-range ones.
    rapidjson::Document Request(int startCase, int endCase, int startCol, int endCol)
    {
        rapidjson::Document json;
        json.Parse(("{\"iSec\": 0, \"iTask\": 0, \"range\": {\"start\": {\"case\": " +
                    std::to_string(startCase) + ", \"col\": " + std::to_string(startCol) +
                    "}, \"end\": {\"case\": " + std::to_string(endCase) +
                    ", \"col\": " + std::to_string(endCol) + "}}, \"options\": {}}")
                       .c_str());
        return json;
    }

    PellixApp app;
};

TEST_F(FacadeClipboard, ReversedRangesAndClampedCases)
{
    std::string text;
    ASSERT_TRUE(app.CopyTaskData(Request(5, 2, 1, 0), text));
    // Cases 2 to 5 (none analysed): columns 0 and 1 of the input; the zero case 3 gives one
    // empty cell, one fewer than the selection.
    EXPECT_EQ(text, "-3\t0\r\n\r\n-5\t0\r\n-6\t0");

    ASSERT_TRUE(app.CopyTaskData(Request(-7, 1000000000, 0, 0), text));
    EXPECT_EQ(Split(text, "\r\n").size(), 6U) << "rows only for the task's cases";
}

TEST_F(FacadeClipboard, BadRequestsLeaveTheTextAlone)
{
    // The text starts non-empty so that a rejected request that cleared or wrote it would show.
    // The requests in turn lack options, give iSec as a string, name section 1 and task 3, which
    // the fixture lacks, and use an array as the root.
    std::string text = "kept";
    for (const char* json :
         {R"({"iSec": 0, "iTask": 0, "range": {}})", R"({"iSec": "0", "iTask": 0, "range": {},
          "options": {}})",
          R"({"iSec": 1, "iTask": 0, "range": {}, "options": {}})",
          R"({"iSec": 0, "iTask": 3, "range": {}, "options": {}})", "[]"})
    {
        SCOPED_TRACE(json);
        rapidjson::Document request;
        request.Parse(json);
        EXPECT_FALSE(app.CopyTaskData(request, text));
        EXPECT_EQ(text, "kept");
    }
}

TEST_F(FacadeClipboard, JsonAndTheProjectGoToTheClipboard)
{
    auto clipboard = std::make_shared<Win32::Testing::RecordingClipboard>();
    // Must be in place before the first copy, since CopyToClipboard is static and takes no
    // clipboard argument.
    Win32::Testing::ScopedService<Win32::IClipboard> scoped(clipboard);
    rapidjson::Document value;
    value.Parse(R"({"a": [1, 2]})");
    EXPECT_TRUE(PellixApp::CopyToClipboard(value));
    ASSERT_EQ(clipboard->set.size(), 1U);
    EXPECT_EQ(clipboard->set[0], L"{\n    \"a\": [\n        1,\n        2\n    ]\n}");

    EXPECT_TRUE(app.CopyAll());
    ASSERT_EQ(clipboard->set.size(), 2U);
    EXPECT_EQ(clipboard->set[1], app.fileString(true));

    // Once the clipboard refuses the text, the copy must report failure to its caller.
    clipboard->accept = false;
    EXPECT_FALSE(PellixApp::CopyToClipboard(value));
}

} // namespace
