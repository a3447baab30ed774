/*
 * Feeds typed text and files to the curve importer and compares the tables a grade ends up with,
 * point by point, against points worked out by hand. The fixture owns one project in MPa and
 * strain ratios; Import runs a new importer on it and Table reads the result back, so a refused
 * import can be shown to leave the grade as it was. Imports within one test share that project, so
 * a later one replaces the points an earlier one stored. Tension is typed positive but stored
 * negated and in ascending strain, so expected points read backwards from the text. The last two
 * tests do without the fixture: one splits a table that is already stored, the other imports
 * through the application object.
 */
#include "logic/MaterialCurveImporter.h"
#include "BuildTree.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using Point = CTableD::Point;
using Points = std::vector<Point>;

/// Stress typed in MPa and strain as a ratio, so that a typed pair (e, s) is stored as the
/// point (-e, -s * 1e6) by hand.
CPellixData MpaProject()
{
    // The units are edited on a copy, so the project keeps its own until SetUnits hands the copy
    // back.
    CPellixData data;
    CUnit units = data.Units();
    units.SetUnitString(DIM_STRESS, L"MPa");
    units.SetUnitString(DIM_STRAIN, L"m/m");
    data.SetUnits(units);
    return data;
}

// Pascals in one MPa: a typed 400 is expected in the table as 4e8.
constexpr double kMPa = 1e6;

// GoogleTest builds a new fixture object for each test, so curves imported by one test do not
// reach the next. No test adds a grade; they use the ones a new project comes with.
class CurveImport : public ::testing::Test
{
protected:
    bool Import(MatType type, int grade, LoadState state, LoadSign sign, const std::string& text)
    {
        // Cleared first, so a message left by an earlier refusal cannot be mistaken for one from
        // this import.
        error.clear();
        MaterialCurveImporter importer(data, type, grade, state, sign, error);
        return importer.ImportPointsFromText(text);
    }

    // Returns the points by value, so a result stays valid while later imports change the table.
    Points Table(MatType type, int grade, LoadState state, LoadSign sign) const
    {
        return data.Grade(type, grade).Table(state, sign).Points();
    }

    CPellixData data = MpaProject();
    std::string error;
};

TEST_F(CurveImport, TensionPointsAreSortedAndConverted)
{
    ASSERT_TRUE(Import(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION,
                       "0,0\r\n0.002,400\r\n0.01,400\r\n"))
        << error;
    // Negating both values reverses the order: 0, 0.002, 0.01 as typed becomes -0.01, -0.002, 0
    // once sorted.
    const Points expected{{-0.01, -400 * kMPa}, {-0.002, -400 * kMPa}, {0.0, 0.0}};
    EXPECT_EQ(Table(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION), expected);
    // Storing the points is not enough: the tension side of this load state must also be switched
    // to the explicit model.
    EXPECT_EQ(data.Grade(MAT_CONCRETE, 1).ModelInfo(LOADSTATE_ULS).Tension(), MATMODEL_EXPLICIT);
    EXPECT_TRUE(error.empty());
}

TEST_F(CurveImport, Refusals)
{
    struct Case
    {
        const char* name;
        std::string text;
        LoadSign sign;
        const char* message;
    };
    const char* const noOrigin = "Invalid stress-strain curve, curve must go through the origin";
    const char* const tooFew = "Not enough valid points to define stress-strain curve";
    // The "too few" texts leave fewer than two usable points. "0,0" with "-0.002,-400" keeps the
    // origin alone in tension, and "0,002;400" splits into 0, 002 and 400, whose first two fields
    // give strain 0 again. Words without a number also end here; "No valid points found" is the
    // answer to empty text.
    const std::vector<Case> cases = {
        {"empty text", "", LOADSIGN_TENSION, "No valid points found"},
        {"no origin", "0.002,400\r\n0.01,400\r\n", LOADSIGN_TENSION, noOrigin},
        {"points of the other sign only", "0,0\r\n-0.002,-400\r\n", LOADSIGN_TENSION, tooFew},
        {"a sign other than tension or compression", "0,0\r\n0.002,400\r\n", LOADSIGN_BOTH, tooFew},
        {"words only", "Strain;Stress\r\nabc;def\r\n", LOADSIGN_TENSION, tooFew},
        {"a decimal comma splits a number: 0,002 is two fields", "0;0\r\n0,002;400\r\n",
         LOADSIGN_TENSION, tooFew},
        {"infinite and not-a-number values are no points", "0,0\r\ninf,400\r\n0.002,nan\r\n",
         LOADSIGN_TENSION, tooFew},
        {"out of the double range", "0,0\r\n1e999,400\r\n", LOADSIGN_TENSION, tooFew},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy of the whole grade taken before the import, so the comparison below does not see
        // the table as the import left it.
        const Design::CMat before = data.Grade(MAT_CONCRETE, 1);
        EXPECT_FALSE(Import(MAT_CONCRETE, 1, LOADSTATE_ULS, c.sign, c.text));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(Table(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION),
                  before.Table(LOADSTATE_ULS, LOADSIGN_TENSION).Points());
    }
}

TEST_F(CurveImport, PointsNoCurveCanHaveAreRefusedWithTheirLine)
{
    // Type and grade vary here because the rule on falling stress depends on the material, while
    // the limits on stress, strain and direction are tried on several.
    struct Case
    {
        const char* name;
        MatType type;
        int grade;
        LoadSign sign;
        std::string text;
        const char* message; // after "Invalid stress-strain curve, "
    };
    const char* const back = "; the points must follow the curve in one direction";
    const char* const noFall =
        " as the strain grows; a steel, reinforcement or FRP curve may not fall";
    const std::vector<Case> cases = {
        {"a stress of 1e308 MPa", MAT_CONCRETE, 1, LOADSIGN_TENSION,
         "0,0\r\n0.002,400\r\n0.003,1e308\r\n",
         "line 3: the stress 1e+308 MPa is above the largest a grade may have (10 GPa)"},
        {"a stress just above 10 GPa", MAT_REINFORCEMENT, 0, LOADSIGN_TENSION,
         "0,0\r\n0.002,400\r\n0.01,10001\r\n",
         "line 3: the stress 10001 MPa is above the largest a grade may have (10 GPa)"},
        {"a strain of 100 %", MAT_STEEL, 0, LOADSIGN_TENSION, "0,0\r\n1,400\r\n",
         "line 2: the strain 1 m/m lies beyond 100 %, where every curve ends"},
        {"a strain that turns back", MAT_CONCRETE, 1, LOADSIGN_TENSION,
         "0,0\r\n0.002,400\r\n0.001,300\r\n",
         "line 3: the strain goes back from 0.002 to 0.001 m/m"},
        {"points from the end to the origin and on again", MAT_FRP, 0, LOADSIGN_TENSION,
         "0.01,400\r\n0.002,300\r\n0,0\r\n0.005,350\r\n",
         "line 4: the strain goes back from 0 to 0.005 m/m"},
        {"an earlier strain given again later", MAT_CONCRETE, 1, LOADSIGN_TENSION,
         "0,0\r\n0.002,400\r\n0.004,500\r\n0.002,450\r\n",
         "line 4: the strain goes back from 0.004 to 0.002 m/m"},
        {"a bar's stress that falls", MAT_REINFORCEMENT, 0, LOADSIGN_TENSION,
         "0,0\r\n0.002,400\r\n0.01,350\r\n", "line 3: the stress falls from 400 to 350 MPa"},
        {"steel falling in compression", MAT_STEEL, 0, LOADSIGN_COMPRESSION,
         "0,0\r\n-0.002,-355\r\n-0.02,-300\r\n", "line 3: the stress falls from -355 to -300 MPa"},
        {"FRP listed from its end", MAT_FRP, 0, LOADSIGN_TENSION,
         "0.01,350\r\n0.002,400\r\n0,0\r\n", "line 1: the stress falls from 400 to 350 MPa"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Design::CMat before = data.Grade(c.type, c.grade);
        EXPECT_FALSE(Import(c.type, c.grade, LOADSTATE_ULS, c.sign, c.text));
        const std::string message = std::string(c.message);
        // The closing advice is picked by the wording of the message: turning back and falling
        // stress each have their own, while messages about the stress or strain limit end without
        // one.
        const std::string tail = message.find("goes back") != std::string::npos ? back
                                 : message.find("falls") != std::string::npos   ? noFall
                                                                                : "";
        EXPECT_EQ(error, "Invalid stress-strain curve, " + message + tail);
        // Both sides are compared because a steel or reinforcement import also writes the opposite
        // sign, and a refusal must leave that untouched too.
        for (const LoadSign sign : {LOADSIGN_TENSION, LOADSIGN_COMPRESSION})
            EXPECT_EQ(Table(c.type, c.grade, LOADSTATE_ULS, sign),
                      before.Table(LOADSTATE_ULS, sign).Points());
    }
}

TEST_F(CurveImport, ConcreteMaySoftenAndTheOtherSignIsNotChecked)
{
    // EN 1992-1-1 3.1.5: past its peak at εc1 concrete's stress falls towards εcu1.
    ASSERT_TRUE(Import(MAT_CONCRETE, 1, LOADSTATE_SLS, LOADSIGN_COMPRESSION,
                       "0;0\r\n-0.002;-30\r\n-0.0035;-25\r\n"))
        << error;
    // Both signs flip on the way in, so the typed -0.0035, -25 is stored as 0.0035, 25e6 and the
    // order is already ascending.
    const Points expected{{0.0, 0.0}, {0.002, 30 * kMPa}, {0.0035, 25 * kMPa}};
    EXPECT_EQ(Table(MAT_CONCRETE, 1, LOADSTATE_SLS, LOADSIGN_COMPRESSION), expected);
    // A tension import passes over compression lines whatever they hold.
    ASSERT_TRUE(Import(MAT_STEEL, 0, LOADSTATE_ULS, LOADSIGN_TENSION,
                       "-0.01,-1e308\r\n-0.002,-300\r\n0,0\r\n0.002,400\r\n0.01,400\r\n"))
        << error;
}

TEST_F(CurveImport, HeaderLinesAndRepeatedStrainsAreSkipped)
{
    // Three things are passed over: the header, the empty line and the third field "x". Strain
    // 0.002 comes twice, and the first stress, 400, is kept while 500 is dropped.
    ASSERT_TRUE(Import(MAT_FRP, 0, LOADSTATE_ULS, LOADSIGN_TENSION,
                       "Strain;Stress\r\n0;0\r\n0.002;400\r\n0.002;500\r\n\r\n0.004 | 600 | x\r\n"))
        << error;
    const Points expected{{-0.004, -600 * kMPa}, {-0.002, -400 * kMPa}, {0.0, 0.0}};
    EXPECT_EQ(Table(MAT_FRP, 0, LOADSTATE_ULS, LOADSIGN_TENSION), expected);
}

TEST_F(CurveImport, LineEndsOfEveryKindAndSeparatorRuns)
{
    const Points expected{{-0.01, -400 * kMPa}, {-0.002, -400 * kMPa}, {0.0, 0.0}};
    // The second text ends its lines with a lone carriage return and its last line with nothing.
    // The third mixes line ends, takes " :; " as a single separator, and has a leading plus and a
    // trailing comma; all three must give the same curve.
    for (const char* text : {"0,0\n0.002,400\n0.01,400\n", "0,0\r0.002,400\r0.01,400",
                             "0\t0\n0.002 :; 400\r\n+0.01,\t400,\n"})
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Import(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION, text)) << error;
        EXPECT_EQ(Table(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION), expected);
    }
    // A line that begins with a separator has an empty first field and is no point.
    EXPECT_FALSE(Import(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION, "0,0\n,0.002,400\n"));
}

// The origin and one further point are enough for a curve.
TEST_F(CurveImport, ConcreteCompressionIsTypedNegative)
{
    ASSERT_TRUE(
        Import(MAT_CONCRETE, 0, LOADSTATE_SLS, LOADSIGN_COMPRESSION, "0,0\r\n-0.0035,-30\r\n"))
        << error;
    const Points expected{{0.0, 0.0}, {0.0035, 30 * kMPa}};
    EXPECT_EQ(Table(MAT_CONCRETE, 0, LOADSTATE_SLS, LOADSIGN_COMPRESSION), expected);
    EXPECT_EQ(data.Grade(MAT_CONCRETE, 0).ModelInfo(LOADSTATE_SLS).Compression(),
              MATMODEL_EXPLICIT);
}

// Whichever side is imported, both tables and both models must be set.
TEST_F(CurveImport, SteelTakesTheMirrorImageOnTheOtherSide)
{
    struct Case
    {
        const char* name;
        MatType type;
        LoadSign sign;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"steel imported in tension", MAT_STEEL, LOADSIGN_TENSION, "0,0\n0.002,400\n0.05,450\n"},
        {"reinforcement imported in tension", MAT_REINFORCEMENT, LOADSIGN_TENSION,
         "0,0\n0.002,400\n0.05,450\n"},
        {"steel imported in compression", MAT_STEEL, LOADSIGN_COMPRESSION,
         "0,0\n-0.002,-400\n-0.05,-450\n"},
        {"reinforcement imported in compression", MAT_REINFORCEMENT, LOADSIGN_COMPRESSION,
         "0,0\n-0.002,-400\n-0.05,-450\n"},
    };
    // One pair of tables serves all cases, since each is the other negated and reversed: (-0.05,
    // -450 MPa) mirrors (0.05, 450 MPa).
    const Points tension{{-0.05, -450 * kMPa}, {-0.002, -400 * kMPa}, {0.0, 0.0}};
    const Points compression{{0.0, 0.0}, {0.002, 400 * kMPa}, {0.05, 450 * kMPa}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Import(c.type, 0, LOADSTATE_ULS, c.sign, c.text)) << error;
        EXPECT_EQ(Table(c.type, 0, LOADSTATE_ULS, LOADSIGN_TENSION), tension);
        EXPECT_EQ(Table(c.type, 0, LOADSTATE_ULS, LOADSIGN_COMPRESSION), compression);
        const Design::CMatModel& model = data.Grade(c.type, 0).ModelInfo(LOADSTATE_ULS);
        EXPECT_EQ(model.Tension(), MATMODEL_EXPLICIT);
        EXPECT_EQ(model.Compression(), MATMODEL_EXPLICIT);
    }
}

// A pasted curve of many points: each point finds its place in the table by bisection and goes
// in at the end (no scan of the points before it, no shift of them all), whether the points are
// typed from the origin outwards or from the curve's end inwards. Counted, not timed: a
// bisection compares about log2(200 000) = 18 points, for the imported table and again for
// its mirror image (reinforcement), so about 36 a point in all; a scan or a shift costs about
// half the table a point (100 000).
TEST_F(CurveImport, ManyPointsAreTakenInEitherOrder)
{
    // The size keeps the curve within the importer's limits: the last strain is 0.199999, below 1,
    // and the last stress 199999 / 40 = 4999 MPa, below 10 000.
    constexpr int kPoints = 200000;
    // Lies between the roughly 36 comparisons of two bisections and the 100 000 of a scan, so
    // small changes in counting do not trip it.
    constexpr std::uint64_t kWorkPerPoint = 100;
    // Strain i micro-strain, stress i / 40 MPa rounded down: a curve that never falls.
    std::vector<std::string> lines;
    // Integer division makes steps of 40 points with equal stress: i = 85 gives "85e-6,2".
    for (int i = 0; i < kPoints; ++i)
        lines.push_back(std::to_string(i) + "e-6," + std::to_string(i / 40) + "\n");
    std::string outwards;
    for (const std::string& line : lines)
        outwards += line;
    std::string inwards;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        inwards += *line;

    for (const std::string* text : {&outwards, &inwards})
    {
        SCOPED_TRACE(text == &outwards ? "outwards" : "inwards");
        // The counter keeps running across imports, so the work of one import is the difference of
        // two readings.
        const std::uint64_t before = TableInsertionWork();
        ASSERT_TRUE(Import(MAT_REINFORCEMENT, 0, LOADSTATE_ULS, LOADSIGN_TENSION, *text)) << error;
        const std::uint64_t work = TableInsertionWork() - before;
        // Each point goes into two tables, hence at least two units of work a point. Without this
        // lower bound a counter that no longer moved would pass the upper one.
        EXPECT_GE(work, 2u * kPoints) << "the import no longer fills the tables by insertion";
        EXPECT_LT(work, kWorkPerPoint * kPoints);
        const Points tension = Table(MAT_REINFORCEMENT, 0, LOADSTATE_ULS, LOADSIGN_TENSION);
        const Points compression = Table(MAT_REINFORCEMENT, 0, LOADSTATE_ULS, LOADSIGN_COMPRESSION);
        ASSERT_EQ(tension.size(), static_cast<std::size_t>(kPoints));
        ASSERT_EQ(compression.size(), static_cast<std::size_t>(kPoints));
        for (std::size_t i = 0; i < tension.size(); ++i)
        {
            // Ascending strain, the mirror image point for point.
            const Point& t = tension[i];
            // Tension runs from the curve's end to the origin and compression from the origin to
            // its end, so entry i pairs with the entry equally far from the other end.
            const Point& c = compression[tension.size() - 1 - i];
            ASSERT_TRUE(i == 0 || tension[i - 1].x < t.x) << i;
            // Exact comparison is right here, as negating a double does not round.
            ASSERT_EQ(c.x, -t.x) << i;
            ASSERT_EQ(c.y, -t.y) << i;
        }
        EXPECT_EQ(tension.back(), (Point{0.0, 0.0}));
        // Reading "199999e-6" and multiplying 199999 by 1e-6 may round differently in the last
        // bits, so this allows for a few units in the last place.
        EXPECT_DOUBLE_EQ(tension.front().x, -(kPoints - 1) * 1e-6);
        EXPECT_DOUBLE_EQ(tension.front().y, -((kPoints - 1) / 40) * kMPa);
    }
}

TEST_F(CurveImport, WrongGradeOrTypeChangesNothing)
{
    const std::string text = "0,0\n0.002,400\n";
    // The two nearest indices outside the valid range: one below the first grade and one past the
    // last.
    for (int grade : {-1, data.NumGrade(MAT_STEEL)})
    {
        SCOPED_TRACE(grade);
        EXPECT_FALSE(Import(MAT_STEEL, grade, LOADSTATE_ULS, LOADSIGN_TENSION, text));
        EXPECT_EQ(error, "Invalid material grade");
    }
    EXPECT_FALSE(Import(static_cast<MatType>(0), 0, LOADSTATE_ULS, LOADSIGN_TENSION, text));
    EXPECT_EQ(error, "Invalid material type");
}

// Under a locale with a decimal comma, C functions such as strtod stop at the point and would read
// 400.5 as 400. The importer must still read the whole number.
TEST_F(CurveImport, NumbersDoNotDependOnTheLocale)
{
    const char* const decimalComma[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8",
                                        "fr_FR.utf8",  "nl_NL.UTF-8", "ru_RU.UTF-8"};
    // A null name only queries the locale. The result is copied because a later setlocale may
    // overwrite the string it points to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Besides finding a name, this leaves the locale it found in force; a failed setlocale changes
    // nothing, so a null result means the old locale still holds.
    const auto pick = [&]() -> const char*
    {
        for (const char* name : decimalComma)
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
                return name;
        return nullptr;
    };
    const char* chosen = pick();
#ifdef PX_TEST_LOCALE_DIR
    if (chosen == nullptr)
    {
        // The build compiled one beside the tests; glibc reads LOCPATH at every setlocale.
        const char* const saved = std::getenv("LOCPATH");
        // Copied before setenv, which may invalidate the pointer getenv returned.
        const std::string savedPath = saved != nullptr ? saved : "";
        ::setenv("LOCPATH", Kavro::Tests::InBuildTree(PX_TEST_LOCALE_DIR).c_str(), 1);
        chosen = pick();
        // A variable that was not set is removed again rather than left empty, so later code finds
        // the environment as it was.
        if (saved != nullptr)
            ::setenv("LOCPATH", savedPath.c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
#endif
    if (chosen == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed here";
    // Confirms that the locale really uses a comma; with a point the import would prove nothing.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',') << chosen;
    // The result is held, not asserted at once: a failing ASSERT leaves the test, and the locale
    // has to be restored before that.
    const bool imported =
        Import(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION, "0,0\n0.002,400.5\n");
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(imported) << chosen << ": " << error;
    const Points expected{{-0.002, -400.5 * kMPa}, {0.0, 0.0}};
    EXPECT_EQ(Table(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION), expected);
}

// The long line is one field of two million digits followed by a million separators. A reader that
// recursed for each character could exhaust the stack on it.
TEST_F(CurveImport, AVeryLongLineIsReadWithoutRecursion)
{
    std::string text = "0,0\n0.002,400\n";
    text += std::string(2'000'000, '7');
    text += std::string(1'000'000, ';');
    text += "\n0.004,500\n";
    ASSERT_TRUE(Import(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION, text)) << error;
    // Three points are 0, 0.002 and 0.004: the long line adds none, and the line after it is still
    // read.
    EXPECT_EQ(Table(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION).size(), 3U);
}

TEST_F(CurveImport, FilesWithAndWithoutAByteOrderMark)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pellix-curve-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const Points expected{{-0.002, -400 * kMPa}, {0.0, 0.0}};
    // Read as text, the mark's three bytes would stick to the first "0" and cost the curve its
    // origin.
    for (const std::string& bom : {std::string(), std::string("\xEF\xBB\xBF")})
    {
        SCOPED_TRACE(bom.size());
        const std::filesystem::path file = folder / "curve.csv";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the import opens it. Binary mode keeps the "\r\n" as written.
        std::ofstream(file, std::ios::binary) << bom << "0,0\r\n0.002,400\r\n";
        error.clear();
        MaterialCurveImporter importer(data, MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION,
                                       error);
        ASSERT_TRUE(importer.ImportPointsFromFile(file)) << error;
        EXPECT_EQ(Table(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION), expected);
    }
    MaterialCurveImporter importer(data, MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION, error);
    // A file that cannot be read is reported by an exception, unlike bad points, which give false
    // and a message in the error string.
    EXPECT_THROW(importer.ImportPointsFromFile(folder / "missing.csv"), std::runtime_error);
    // A folder and a device that never ends are named, not read.
    const auto message = [&](const std::filesystem::path& path)
    {
        try
        {
            importer.ImportPointsFromFile(path);
        }
        catch (const std::runtime_error& failure)
        {
            return std::string(failure.what());
        }
        // Reached when nothing was thrown; the empty string then fails the comparison with the
        // expected message.
        return std::string();
    };
    EXPECT_EQ(message(folder),
              "The path " + folder.string() + " is a folder, not a file of points.");
    EXPECT_EQ(
        message("/dev/zero"),
        "The file /dev/zero is a device, not a file of points: only a regular file can be read.");
    // After the failed reads the grade still holds the curve of the last good file.
    EXPECT_EQ(Table(MAT_CONCRETE, 1, LOADSTATE_ULS, LOADSIGN_TENSION), expected);
    std::filesystem::remove_all(folder);
}

TEST(FilterExplicitPoints, SplitsOneTableIntoTensionAndCompression)
{
    CPellixData data;
    // Works on a copy of the grade, so the project itself is not changed.
    Design::CMat grade = data.Grade(MAT_REINFORCEMENT, 0);
    // Points are given as stored, with tension negative. The origin belongs to both sides, (-0.01,
    // -400) to tension and (0.002, 20) to compression; (0.003, -5) has mixed signs and must vanish
    // from both.
    CTableD source;
    source.Add(-0.01, -400);
    source.Add(0.0, 0.0);
    source.Add(0.002, 20);
    source.Add(0.003, -5);
    grade.SetTable(LOADSTATE_ULS, LOADSIGN_COMPRESSION, source);

    MaterialCurveImporter::FilterExplicitPoints(grade, LOADSTATE_ULS);

    EXPECT_EQ(grade.Table(LOADSTATE_ULS, LOADSIGN_TENSION).Points(),
              (Points{{-0.01, -400}, {0.0, 0.0}}));
    EXPECT_EQ(grade.Table(LOADSTATE_ULS, LOADSIGN_COMPRESSION).Points(),
              (Points{{0.0, 0.0}, {0.002, 20}}));

    // An empty source must give two empty tables; no origin is put in.
    grade.SetTable(LOADSTATE_SLS, LOADSIGN_COMPRESSION, CTableD());
    MaterialCurveImporter::FilterExplicitPoints(grade, LOADSTATE_SLS);
    EXPECT_TRUE(grade.Table(LOADSTATE_SLS, LOADSIGN_TENSION).empty());
    EXPECT_TRUE(grade.Table(LOADSTATE_SLS, LOADSIGN_COMPRESSION).empty());
}

// The same import reached through the application object, which has a project of its own, so the
// units are set here again.
TEST(FacadeCurveImport, PastedTextAndFilesReachTheGrade)
{
    PellixApp app;
    CUnit units = app.pData()->Units();
    units.SetUnitString(DIM_STRESS, L"MPa");
    units.SetUnitString(DIM_STRAIN, L"m/m");
    app.pData()->SetUnits(units);
    std::string text = "0,0\n0.002,400\n";
    std::string error;
    ASSERT_TRUE(app.setExplicitCurve(MAT_STEEL, 1, LOADSTATE_SLS, LOADSIGN_TENSION, text, error))
        << error;
    EXPECT_EQ(app.pData()->Grade(MAT_STEEL, 1).Table(LOADSTATE_SLS, LOADSIGN_TENSION).Points(),
              (Points{{-0.002, -400 * kMPa}, {0.0, 0.0}}));
    std::string empty;
    // The importer's refusal must come back through the application with its message unchanged.
    EXPECT_FALSE(app.setExplicitCurve(MAT_STEEL, 1, LOADSTATE_SLS, LOADSIGN_TENSION, empty, error));
    EXPECT_EQ(error, "No valid points found");
}

} // namespace
