/*
 * Checks how a PellixApp project travels to a project file and back: what a save writes, what an
 * open restores, refuses or only warns about, and what stays untouched when either fails. The
 * fixture gives a test a folder and an in-memory project of one section. A typical test saves it,
 * edits the file's text or JSON and opens the result, in a second PellixApp to see what was really
 * read, or in the fixture's own to see that a refused file leaves the open project alone. Message
 * texts are mostly compared in full, so rewording one in the application breaks tests here. The
 * save fault hook, the umask and the static lock and flag of CPellixData are process-wide, so
 * tests that touch them depend on their being put back.
 */
#include "BrokenLinks.h"
#include "JsonNumberSpellings.h"
#include "LogicTestSupport.h"

#include "logic/PellixApp.h"
#include "logic/detail/ProjectFile.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Tests;
namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before a caller opens it. Binary mode keeps line ends and stray bytes as given, and
// existing content is replaced. A write that fails is not reported.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/// Adds to `project` a section of one concrete rectangle 500 mm deep and 300 mm wide holding a
/// line of three bars of 16 mm from one end point to the other ("-100,-200 100,-200"), placed.
void AddRectangleWithBars(PellixApp& project, const std::string& ends)
{
    CPellixData& data = *project.pData();
    CSection definition;
    CSecComp rectangle = Component(MAT_CONCRETE, "STD R 500 300", 2);
    // The description reads, for the usual ends, "LINE -100,-200 100,-200 3 <grade>16": end points
    // in mm, the count, then the grade directly followed by the diameter. Tests that edit this
    // text in a saved file rely on that order.
    AddBarInput(rectangle, "LINE " + ends + " 3 " + BarGrade(data, 1) + "16");
    definition.AddComponent(rectangle);
    project.AddSection(definition);
    // Bars are made on the section the project holds, fetched by its last index, because that is
    // the one later saves and checks read.
    project.generateRebar(data.getSection(data.NumSections() - 1));
}

/// A project with one concrete rectangle holding three bars, two tasks and a case, in a fresh
/// folder of its own.
class ProjectFiles : public FolderTest
{
protected:
    ProjectFiles() : FolderTest("facade") {}

    // The order matters: the tasks are added to section 0, so the section has to exist first, and
    // the case input addresses section 0, task 0, case 0.
    void SetUp() override
    {
        FolderTest::SetUp();
        AddRectangleWithBars(app, "-100,-200 100,-200");
        app.addTask(0);
        app.addTask(0);
        // The three inputs appear in the file as "fx", "myy" and "mzz": here -100000.0, 20000.0
        // and a zero.
        app.setCaseInput(0, 0, 0, {-100e3, 20e3, 0.0});
    }
    // Hooks set by tests capture locals of those tests by reference. Clearing the hook here also
    // covers a test that an ASSERT ended early, so no later save can call into a dead frame.
    void TearDown() override
    {
        Kavro::detail::SetSaveFaultHook(nullptr);
        FolderTest::TearDown();
    }

    /// The files of the folder other than `keep`.
    std::vector<fs::path> Others(const fs::path& keep) const
    {
        // Only direct entries of the folder are looked at, folders and links included, in no
        // particular order. An empty `keep` matches no entry, so everything is returned.
        std::vector<fs::path> others;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != keep)
                others.push_back(entry.path());
        return others;
    }

    using ComponentEdit =
        std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)>;

    /// The project saved as `name` in the folder, its first component then changed by `edit`
    /// in the file's text.
    fs::path SavedWith(const char* name, const ComponentEdit& edit)
    {
        const fs::path file = folder / name;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void and this one returns the path.
        EXPECT_TRUE(app.Save(file, false));
        rapidjson::Document json;
        json.Parse(FileText(file).c_str());
        EXPECT_TRUE(json.IsObject());
        // The allocator goes along because strings and array elements added by the edit must live
        // in this document's memory.
        edit(json["sections"][0]["components"][0], json.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        json.Accept(writer);
        // The changed text goes back to the path it was saved under, so the "filePath" recorded
        // inside still agrees with where the file lies. The writer puts out compact JSON, so an
        // edited file also shows that the reader does not need the indentation.
        WriteText(file, buffer.GetString());
        return file;
    }

    PellixApp app;
};

// One round trip of an unedited project: the text on disk, what the application remembers about
// the save, and what a second application reads from it.
TEST_F(ProjectFiles, SavedTextIsIndentedByFourBlanksAndOpensAgain)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    const std::string text = FileText(file);
    ASSERT_TRUE(text.starts_with("{\n    \"filePath\": ")) << text.substr(0, 40);
    EXPECT_NE(text.find("\n        \""), std::string::npos) << "second level at 8 blanks";
    // The text the application hands out must equal the file character for character, which
    // includes the recorded path, so it is asked for after the save has set that path.
    EXPECT_EQ(app.fileString(true), to_wstring(text));
    EXPECT_EQ(app.pData()->FilePath(), file);
    EXPECT_TRUE(Others(file).empty()) << "no temporary file is left behind";

    // A second application starts without the fixture's section, so the section, tasks and load
    // found in it can only come from the file.
    PellixApp other;
    std::string err;
    const Pellix9::FileIOAttributes opened = other.Open(file, err);
    EXPECT_TRUE(opened.opened) << err;
    EXPECT_FALSE(opened.gradeMigrationRequired);
    EXPECT_FALSE(opened.legacyFile);
    EXPECT_TRUE(err.empty());
    ASSERT_EQ(other.pData()->NumSections(), 1);
    EXPECT_EQ(other.pData()->getSection(0).Tasks().size(), 2U);
    EXPECT_EQ(other.pData()->getSection(0).Tasks()[0].m_cases[0].m_input,
              (Vec3<double>{-100e3, 20e3, 0.0}));
    EXPECT_EQ(other.pData()->FilePath(), file);
}

// The saved "bars" list is emptied while the bar group that describes them stays. Three bars after
// opening therefore prove that they were made anew from the description and not taken from the
// list.
TEST_F(ProjectFiles, OpenRegeneratesTheBarsOfEverySection)
{
    const fs::path file = SavedWith("project.pxs",
                                    [](rapidjson::Value& component, auto&)
                                    {
                                        // A fatal assertion here leaves only the lambda: SavedWith
                                        // still writes the file, and the test goes on with the
                                        // list unedited.
                                        ASSERT_TRUE(component.HasMember("bars"));
                                        component["bars"].SetArray();
                                    });

    PellixApp other;
    std::string err;
    ASSERT_TRUE(other.Open(file, err).opened) << err;
    const std::vector<CBar>& bars =
        other.pData()->getSection(0).m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 3U);
    // Positions in memory are in metres: the line ends at 100,-200 mm, so its third bar lies at
    // 0.1, -0.2.
    EXPECT_NEAR(bars[2].Position().x, 0.1, 1e-12);
    EXPECT_NEAR(bars[2].Position().y, -0.2, 1e-12);
}

// The opposite of regeneration: with no group to make bars from, the list in the file is the only
// source and must survive the open.
TEST_F(ProjectFiles, BarsListedWithoutABarGroupAreKept)
{
    // The three bars stay listed; a fourth is added by hand at the top.
    const fs::path file =
        SavedWith("project.pxs",
                  [](rapidjson::Value& component, rapidjson::Document::AllocatorType& a)
                  {
                      component["reinforcement"]["groups"].SetArray();
                      rapidjson::Value top(rapidjson::kObjectType);
                      // PushBack moves its argument in rapidjson, so the new bar is a deep copy of
                      // the first one. It keeps all of that bar's other members and only its
                      // height changes.
                      top.CopyFrom(component["bars"][0], a);
                      top["z"] = 200.0;
                      component["bars"].PushBack(top, a);
                  });

    PellixApp other;
    std::string err;
    ASSERT_TRUE(other.Open(file, err).opened) << err;
    const std::vector<CBar>& bars =
        other.pData()->getSection(0).m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 4U);
    // The file's "y" and "z" become x and y of the position. The copy keeps y = -100 mm of the
    // first bar and has z = 200 mm, hence -0.1 and 0.2 m.
    EXPECT_NEAR(bars[3].Position().x, -0.1, 1e-12);
    EXPECT_NEAR(bars[3].Position().y, 0.2, 1e-12);
    // Four 16 mm bars in 500 × 300 mm: 4 · π · 8² / 150 000 = 0.5362 %.
    EXPECT_NEAR(other.rebarPercentage(0), 4.0 * std::numbers::pi * 64.0 / 150000.0 * 100.0, 1e-9);
    // The solver's section of a task holds them too.
    EXPECT_EQ(other.pData()->SolverSection(0, 0).m_section.Component(0).Concrete().Bars().size(),
              4U);
}

// Each edit makes the reinforcement unreadable or impossible to place. The file is opened over the
// fixture's project, so the test also sees that a failure found late, while bars are being made,
// does not leave a half-replaced project.
TEST_F(ProjectFiles, BarsThatCannotBeReadOrMadeRefuseTheFile)
{
    // The bar count of the saved description, which reads "LINE -100,-200 100,-200 3 <grade>16".
    const auto describe = [](rapidjson::Value& component, const std::string& from,
                             const std::string& to, rapidjson::Document::AllocatorType& a)
    {
        rapidjson::Value& description = component["reinforcement"]["groups"][0]["description"];
        std::string text = description.GetString();
        // Replaces the first match only. `from` has to occur in the description: otherwise find
        // gives npos and replace throws std::out_of_range, so a change in how descriptions are
        // written shows up as an exception in this test.
        text.replace(text.find(from), from.size(), to);
        // The overload with an allocator copies the characters, which is needed because `text`
        // ends with the lambda.
        description.SetString(text.c_str(), a);
    };
    struct Case
    {
        const char* name;
        ComponentEdit change;
        std::string error;
    };
    // The search text "200 3 " picks out the count: the first -200 of the description is followed
    // by " 100", so only the second one matches. 2147483647 still fits a 32-bit int, so the case
    // is about the range check and not about reading the number.
    const Case cases[] = {
        {"groups of another form", [](auto& c, auto&) { c["reinforcement"]["groups"].SetObject(); },
         "Section 1: Invalid component 1 (it has no name): \"reinforcement.groups\" is an object, "
         "not an array"},
        {"reinforcement of another form", [](auto& c, auto&) { c["reinforcement"].SetString("-"); },
         "Section 1: Invalid component 1 (it has no name): \"reinforcement\" is a string, not an "
         "object"},
        {"a count beyond what can be made",
         [&](auto& c, auto& a) { describe(c, "200 3 ", "200 2147483647 ", a); },
         "Section 1: Cannot make bar input 1 of component 1: Invalid bar description "
         "'LINE -100,-200 100,-200 2147483647 " +
             BarGrade(*app.pData(), 1) + "16': bar count out of range (1 to 10000) '2147483647'"},
        // 200 mm at a pitch of 0.001 mm: 200 001 positions.
        {"a pitch giving more bars than can be made",
         [&](auto& c, auto& a)
         {
             // Two edits turn a count into a pitch: "100,-200 3 <grade>16" becomes "100,-200
             // <grade>16" and then "100,-200 <grade>16-0.001". The line is 200 mm long, so the
             // pitch gives 200 / 0.001 = 200 000 intervals.
             describe(c, "200 3 ", "200 ", a);
             describe(c, "16", "16-0.001", a);
         },
         "Section 1: Cannot place bar input 1 'LINE -100,-200 100,-200 " +
             BarGrade(*app.pData(), 1) +
             "16-0.001' of component 1: the pitch fits more than 10000 bar positions on the line"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path edited = SavedWith("edited.pxs", c.change);
        std::string err;
        EXPECT_FALSE(app.Open(edited, err).opened);
        EXPECT_EQ(err, c.error);
        // Fatal, because the next check indexes section 0.
        ASSERT_EQ(app.pData()->NumSections(), 1) << "the open project is kept";
        EXPECT_EQ(app.pData()->getSection(0).m_section.Component(0).Concrete().Bars().size(), 3U);
    }
}

// The file records the path it was saved to, and opening compares that with the path it is opened
// from. Equal paths keep the model identity, different ones renew it, and a file without a record
// keeps it because there is nothing to compare.
TEST_F(ProjectFiles, IdentityIsKeptRenewedOrKeptByTheRecordedPath)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    const ModelId saved = app.pData()->ModelId();

    std::string err;
    PellixApp same;
    ASSERT_TRUE(same.Open(file, err).opened) << err;
    EXPECT_EQ(same.pData()->ModelId(), saved) << "opened where it was saved";

    const fs::path copy = folder / "copy.pxs";
    // The copy is byte for byte the original, so it still records project.pxs while it is opened
    // as copy.pxs.
    fs::copy_file(file, copy);
    PellixApp copied;
    ASSERT_TRUE(copied.Open(copy, err).opened) << err;
    EXPECT_NE(copied.pData()->ModelId(), saved) << "a copy is a new model";
    EXPECT_EQ(copied.pData()->FilePath(), copy);

    rapidjson::Document json;
    json.Parse(FileText(copy).c_str());
    // The same file at the same path as in the renewed case, now without the record: the only
    // difference between the two opens is the missing member.
    json.RemoveMember("filePath");
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    WriteText(copy, buffer.GetString());
    PellixApp unrecorded;
    ASSERT_TRUE(unrecorded.Open(copy, err).opened) << err;
    EXPECT_EQ(unrecorded.pData()->ModelId(), saved) << "no recorded path, nothing to compare";
}

// The second argument of Save decides about the identity, not the path: a.pxs is a new name and
// keeps it, while b.pxs is saved with true and gets another.
TEST_F(ProjectFiles, RenewingTheIdentityOnSave)
{
    const ModelId before = app.pData()->ModelId();
    ASSERT_TRUE(app.Save(folder / "a.pxs", false));
    EXPECT_EQ(app.pData()->ModelId(), before);
    ASSERT_TRUE(app.Save(folder / "b.pxs", true));
    EXPECT_NE(app.pData()->ModelId(), before);
}

TEST_F(ProjectFiles, AProjectThatCannotBeReadKeepsTheOpenOne)
{
    const fs::path file = folder / "bad.pxs";
    WriteText(file, R"({"codes": {"concrete": "NO_SUCH_CODE"}})");
    // The expected message is taken from the reader itself, run directly on the same JSON, so the
    // test demands that Open hands on the reader's words unchanged without fixing what those words
    // are.
    std::string expected;
    try
    {
        rapidjson::Document json;
        json.Parse(FileText(file).c_str());
        CPellixData unreadable(json);
        // FAIL returns from the test and does not throw, so the handler below only sees what the
        // reader threw.
        FAIL() << "the reader took an unknown design code";
    }
    catch (const std::exception& error)
    {
        expected = error.what();
    }

    const ModelId before = app.pData()->ModelId();
    std::string err;
    const Pellix9::FileIOAttributes result = app.Open(file, err);
    EXPECT_FALSE(result.opened);
    EXPECT_FALSE(result.gradeMigrationRequired);
    EXPECT_EQ(err, expected);
    EXPECT_EQ(app.pData()->NumSections(), 1);
    EXPECT_EQ(app.pData()->ModelId(), before);
}

// The brackets balance, so the text is valid JSON and only its depth can be the reason for
// refusal. A reader that recursed once for each of the 200 000 levels could run out of stack,
// which would end the whole test program instead of giving an error.
TEST_F(ProjectFiles, ADeeplyNestedFileIsRefusedAndTheOpenProjectKept)
{
    const fs::path file = folder / "nested.pxs";
    const int depth = 200000;
    WriteText(file, R"({"titles": )" + std::string(depth, '[') + std::string(depth, ']') + "}");
    std::string err;
    EXPECT_FALSE(app.Open(file, err).opened);
    EXPECT_EQ(err, "The project file nests its values more than 256 levels deep.");
    EXPECT_EQ(app.pData()->NumSections(), 1);
}

TEST_F(ProjectFiles, EveryNumberSpellingOfACaseLoadOpensAsTheNearestDouble)
{
    const fs::path file = folder / "spelled.pxs";
    ASSERT_TRUE(app.Save(file, false));
    const std::string saved = FileText(file);
    // The first case's load as saved: {"fx": -100000.0, "myy": 20000.0}.
    const std::string written = "\"myy\": 20000.0";
    // The position is found once in the saved text and used for each spelling: the insertion comes
    // after it, so `at` stays valid in every edited copy.
    const std::size_t at = saved.find(written);
    ASSERT_NE(at, std::string::npos) << saved;
    for (const PellixTest::NumberSpelling& spelling : PellixTest::kNumberSpellings)
    {
        SCOPED_TRACE(spelling.text);
        std::string text = saved;
        // The zero third load is not written by the save, so adding it creates no duplicate key. A
        // spelling such as 1.5 would give "myy": 20000.0, "mzz": 1.5.
        text.insert(at + written.size(), std::string(", \"mzz\": ") + spelling.text);
        WriteText(file, text);
        PellixApp other;
        std::string err;
        const bool opened = other.Open(file, err).opened;
        // A spelling without a value is a number too large for a double. It must be refused at the
        // offset where its text begins, not turned into infinity.
        if (!spelling.value)
        {
            EXPECT_FALSE(opened);
            EXPECT_EQ(err, "The project file cannot be read at byte offset " +
                               std::to_string(text.find(spelling.text, at)) +
                               ": the number of \"sections[0].tasks[0].cases[0].load.mzz\" is "
                               "beyond the largest a double can hold (about 1.8e308)");
            continue;
        }
        ASSERT_TRUE(opened) << err;
        const auto& input = other.pData()->getSection(0).Tasks()[0].m_cases[0].m_input;
        // The neighbouring loads are compared exactly, so a spelling that upset the reading of the
        // numbers before it would show.
        EXPECT_EQ(input.x, -100e3);
        EXPECT_EQ(input.y, 20e3);
        EXPECT_TRUE(PellixTest::SameDouble(input.z, *spelling.value)) << input.z;
    }
}

TEST_F(ProjectFiles, SaveOpenSaveKeepsEveryDigit)
{
    const auto [first, second] =
        SaveOpenSave(app, folder / "first.pxs", folder / "second.pxs");
    // Two failed saves would give two empty texts, and those would compare equal; this check rules
    // that out.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

/// The number texts of the bars' "y" in the first component of the first section of a saved
/// project, as written.
std::vector<std::string> WrittenBarYs(const std::string& text)
{
    rapidjson::Document saved;
    // Numbers are kept as the characters in the file. Parsed as doubles, "-150.0" and
    // "-150.00000000000000" would be the same and the digits written could not be checked.
    saved.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.c_str());
    std::vector<std::string> ys;
    // An empty result stands for text that cannot be parsed; callers compare the size or the whole
    // list, so it does not pass unnoticed.
    if (saved.HasParseError())
        return ys;
    for (const auto& bar : saved["sections"][0]["components"][0]["bars"].GetArray())
        ys.emplace_back(bar["y"].GetString(), bar["y"].GetStringLength());
    return ys;
}

/// The shortest text that reads back as `value`, a whole number spelt as the writer spells it
/// ("-15.0").
std::string ShortestText(double value)
{
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double.
    // That takes far fewer than 64 characters, so the error code needs no look.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    // A whole number comes out of to_chars as "-15" and becomes "-15.0"; "-0.15" and texts with an
    // exponent already tell that they are no integers and stay as they are.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// Lengths pass from the old unit to metres and on to the new unit, where rounding can leave tails
// of digits. Each case changes the units of a saved project and checks the numbers as written,
// first for their value and then for their length.
TEST_F(ProjectFiles, AChangeOfUnitsLeavesTheBarCoordinatesAsTheProjectReaderPlacesThem)
{
    struct Case
    {
        const char* force;
        const char* length;
        const char* sectionDims;
        const char* stress;
        /// The bars' y written after the change: -150, 0 and 150 mm in the section unit.
        std::vector<double> ys;
    };
    const Case cases[] = {
        {"N", "m", "mm", "kPa", {-150.0, 0.0, 150.0}},
        {"kip", "m", "mm", "ksi", {-150.0, 0.0, 150.0}},
        {"MN", "cm", "mm", "GPa", {-150.0, 0.0, 150.0}},
        {"kN", "m", "cm", "MPa", {-15.0, 0.0, 15.0}},
        {"N", "m", "m", "Pa", {-0.15, 0.0, 0.15}},
        // 1 in = 25.4 mm exactly.
        {"kip", "ft", "in", "ksi", {-150.0 / 25.4, 0.0, 150.0 / 25.4}},
    };
    for (const Case& c : cases)
    {
        // Only the first four units vary. Mass, strain and temperature are the same in each case,
        // so the message always names all seven.
        const std::string payload = std::string(R"({"force": ")") + c.force +
                                    R"(", "length": ")" + c.length + R"(", "sectionDims": ")" +
                                    c.sectionDims + R"(", "stress": ")" + c.stress +
                                    R"(", "mass": "tonne", "strain": "‰", "temperature": "°C"})";
        SCOPED_TRACE(payload);
        // A project of its own for each case, so that the change starts from mm each time and not
        // from the units the case before left behind.
        PellixApp project;
        AddRectangleWithBars(project, "-150,-100 150,-100");

        const fs::path before = folder / "before.pxs";
        ASSERT_TRUE(project.Save(before, false));
        // Pins the starting point: with the bars spread along y, a wrong result later can only
        // come from the change of units.
        ASSERT_EQ(WrittenBarYs(FileText(before)),
                  (std::vector<std::string>{"-150.0", "0.0", "150.0"}));

        // As the page's unit message changes them: the section unit's label is taken first.
        const std::wstring label = project.pData()->Units().UnitString(DIM_SECTION, true);
        rapidjson::Document units;
        units.Parse(payload.c_str());
        project.setUnits(units);
        // setUnits has already replaced the units, so the old label is the only thing that tells
        // updateSections which unit the existing descriptions were in. Asked for after setUnits,
        // it would name the new one.
        project.updateSections(false, label);

        const auto [a, b] = SaveOpenSave(project, folder / "changed.pxs", folder / "again.pxs");
        const std::vector<std::string> ys = WrittenBarYs(a);
        // Fatal, since the loop indexes both lists with the same i. It also catches the empty list
        // of an unreadable file.
        ASSERT_EQ(ys.size(), c.ys.size());
        for (size_t i = 0; i < ys.size(); ++i)
        {
            const double written = std::strtod(ys[i].c_str(), nullptr);
            // The tolerance is relative above 1 and absolute below: about 1.5e-10 for 150, but
            // 1e-12 for 0.15 and for 0.
            EXPECT_NEAR(written, c.ys[i], 1e-12 * std::max(1.0, std::abs(c.ys[i]))) << ys[i];
            // No digits beyond those that tell the value apart ("0.0", never "-2.3e-14").
            EXPECT_LE(ys[i].size(), ShortestText(c.ys[i] == 0.0 ? 0.0 : written).size()) << ys[i];
        }
        // Where the section unit stays mm the text must not change at all, which is stricter than
        // the tolerance and the length above.
        if (c.ys[0] == -150.0)
        {
            EXPECT_EQ(ys, (std::vector<std::string>{"-150.0", "0.0", "150.0"}));
        }
        EXPECT_EQ(a, b) << "save, open and save differ";
    }
}

// Content that the project reader does not take as a JSON object, each with the message it leads
// to. `message` holds a complete text, `afterName` one that follows the file's name; with neither
// set, the message says which kind of JSON value the file holds.
TEST_F(ProjectFiles, WhatIsNotAJsonObjectGoesToTheLegacyReader)
{
    struct Case
    {
        const char* name;
        const char* content; // nullptr: no file at all
        const char* message;
        const char* afterName = nullptr; // the message is "The file <name> " and this
    };
    const Case cases[] = {
        {"a DOS-era record file", "\x01\x02KAVRO binary", nullptr,
         "cannot be opened. This is a DOS file and cannot be read by this version of Pellix"},
        {"an empty file", "", nullptr, "is empty: it holds no project."},
        {"UTF-16 text", "\xFE\xFF", nullptr,
         "is UTF-16 text: a project file is UTF-8 text. Save it as UTF-8 and open it again."},
        // JSON that is not an object is no older project either: the record reader's words
        // would not say what the file is.
        {"a JSON array", "[1, 2, 3]", nullptr},
        {"an empty JSON array, shorter than any record file's leading characters", "[]", nullptr},
        {"a JSON string", R"("rc-300x500")", nullptr},
        {"no file", nullptr, nullptr, "cannot be opened. The specified file could not be opened"},
        {"blanks alone", " \r\n\t ", nullptr, "holds only white space: it holds no project."},
        {"bytes of no text", "\x89\x01\x02\x03\x04\x05\x06\x07\x08\x09", nullptr,
         "cannot be opened. The file header could not be read: this is not a Pellix project file "
         "or it is damaged"},
        {"a zip archive", "PK\x03\x04\x14\x00\x00\x00\x08\x00", nullptr,
         "cannot be opened. The file header could not be read: this is not a Pellix project file "
         "or it is damaged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "legacy.pxs";
        // Removed before each case, so that the case without content finds no file at all instead
        // of the one written before it.
        fs::remove(file);
        if (c.content != nullptr)
            WriteText(file, c.content);
        std::string err;
        const Pellix9::FileIOAttributes result = app.Open(file, err);
        EXPECT_FALSE(result.opened);
        // The first character is enough to tell the JSON cases apart: a quotation mark means a
        // string, and the others are arrays. The value is computed for all cases but used only
        // where neither text is given.
        const std::string kind = c.content != nullptr && c.content[0] == '"' ? "a string"
                                                                            : "an array";
        EXPECT_EQ(err, c.message != nullptr ? std::string(c.message)
                       : c.afterName != nullptr
                           ? "The file " + file.string() + " " + c.afterName
                           : "The file " + file.string() + " holds JSON that is " + kind +
                                 ", not a project: a project file holds one JSON object ({...}).");
        EXPECT_EQ(app.pData()->NumSections(), 1) << "the open project is kept";
    }
}

// Both special files would keep a plain read from ending: /dev/zero never reaches an end, and
// opening a pipe for reading waits for a writer. Open therefore has to look at the kind of file
// first, and if it did not, this test would hang rather than fail.
TEST_F(ProjectFiles, WhatIsNoRegularFileIsNamedAndKeepsTheOpenProject)
{
    const fs::path pipe = folder / "pipe.pxs";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The folder carries the project extension, so its name alone does not give it away.
    fs::create_directories(folder / "projects.pxs");
    const struct
    {
        const char* name;
        fs::path path;
        std::string message;
    } cases[] = {
        {"a folder", folder / "projects.pxs",
         "The path " + (folder / "projects.pxs").string() + " is a folder, not a project file."},
        {"a device that never ends", "/dev/zero",
         "The file /dev/zero is a device, not a project file: only a regular file can be read."},
        {"a pipe nothing writes to", pipe,
         "The file " + pipe.string() +
             " is a pipe, not a project file: only a regular file can be read."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_FALSE(app.Open(c.path, err).opened);
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(app.pData()->NumSections(), 1) << "the open project is kept";
    }
}

// Three different obstacles: the parent is a file, the parent does not exist, and the target
// itself is a folder. Save has to answer false for them, not throw.
TEST_F(ProjectFiles, ASaveThatCannotBeWrittenAnswersFalse)
{
    const fs::path notAFolder = folder / "plain-file";
    WriteText(notAFolder, "x");
    EXPECT_FALSE(app.Save(notAFolder / "project.pxs", false));
    EXPECT_FALSE(app.Save(folder / "missing-folder" / "project.pxs", false));
    EXPECT_FALSE(app.Save(folder, false)) << "a folder is no project file";
    EXPECT_EQ(FileText(notAFolder), "x");
}

/// Writes `text` to a file of /proc/self; true when it was taken.
bool WriteProcSelf(const char* name, const std::string& text)
{
    const int fd = ::open((std::string("/proc/self/") + name).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The text must go in a single write: the kernel accepts an id map only once for a namespace
    // and only whole, so a short write counts as failure and is not continued.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

/// Runs `body` in a child process with a user and mount namespace of its own, where it may
/// mount without privilege and nothing it mounts is seen outside; what `body` answers comes
/// back. Nothing when this system allows no such namespace.
std::optional<std::string> InMountNamespace(const std::function<std::string()>& body)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    // Read before the namespace is made. Inside a new user namespace without a map, getuid and
    // getgid give the overflow ids, and the maps below would then name the wrong user.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // The child works on a copy of the test's memory: `body` may use the fixture, but what it
    // changes there stays in the child, and a failed EXPECT would not be counted by the parent.
    // Text is the one result that comes back, so bodies describe what happened and the parent
    // judges it.
    const pid_t child = ::fork();
    if (child == 0)
    {
        // Only this thread lives in the child: nothing here may wait for another.
        ::close(pipe[0]);
        // A mark for "no namespace", replaced once `body` has run. No body may answer exactly this
        // text, or its answer would be taken for a missing namespace.
        std::string answer = "\1";
        // The steps depend on each other. An unprivileged process may write gid_map only after
        // setgroups is denied, and the maps give it back its own ids, for example "1000 1000 1".
        // Making the mount tree private last keeps later mounts from spreading to the parent's
        // namespace.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteProcSelf("setgroups", "deny") &&
            WriteProcSelf("uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
            WriteProcSelf("gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1") &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        {
            // An exception must not leave this block: it would unwind into the copied test runner,
            // and the child would carry on with the remaining tests.
            try
            {
                answer = body();
            }
            catch (const std::exception& error)
            {
                answer = std::string("an exception: ") + error.what();
            }
        }
        std::size_t done = 0;
        // A pipe may take less than it is offered, so the rest is sent in further writes. The
        // child then leaves by _exit, which runs no destructors and no exit handlers, so it cannot
        // clear away the folder the parent still uses.
        while (done < answer.size())
        {
            const ssize_t n = ::write(pipe[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (child < 0)
    {
        ::close(pipe[0]);
        return std::nullopt;
    }
    std::string answer;
    char buffer[512];
    // The end of the answer is the end of the stream. It comes only when no write end is open any
    // more, which is why the parent has closed its own copy before it reads.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    // The child is collected after the pipe has been drained: waiting first could block both sides
    // if an answer filled the pipe. An interrupted wait is repeated so that no zombie is left.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (answer == "\1")
        return std::nullopt;
    return answer;
}

// The reasons are the system's own words for the error, so these texts are those of the C library.
// The paths are chosen so that each fails with a different cause or at a different place: in the
// name, in a folder on the way, or at the file itself.
TEST_F(ProjectFiles, AFailedSaveGivesTheSystemsReasonAndLeavesTheOldFile)
{
    const fs::path links = folder / "links";
    Kavro::Tests::MakeBrokenFolderLinks(links, folder / "gone");
    // The two links name each other, with targets relative to their own folder, so following
    // either never reaches a file.
    fs::create_symlink("file loop b.pxs", links / "file loop a.pxs");
    fs::create_symlink("file loop a.pxs", links / "file loop b.pxs");
    struct Case
    {
        const char* name;
        fs::path path;
        const char* reason;
    };
    // 252 letters and ".pxs" make 256 bytes, one more than the usual limit for a name.
    const Case cases[] = {
        {"a name of 256 characters", folder / (std::string(252, 'n') + ".pxs"),
         "File name too long"},
        {"a folder link to nothing", links / "dangling" / "project.pxs",
         "No such file or directory"},
        {"a loop of folder links", links / "loop a" / "project.pxs",
         "Too many levels of symbolic links"},
        {"a loop of file links", links / "file loop a.pxs", "Too many levels of symbolic links"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A start value that is no real reason shows that Save sets the text itself, also on
        // success, where it has to be emptied.
        std::string reason = "not set";
        EXPECT_FALSE(app.Save(c.path, false, reason));
        EXPECT_EQ(reason, c.reason);
    }
    std::string reason = "not set";
    ASSERT_TRUE(app.Save(folder / "project.pxs", false, reason));
    EXPECT_EQ(reason, "") << "a save that worked has no reason";
    // The folder of links is the only other entry, so neither the failed saves nor the last one
    // left a temporary file here.
    EXPECT_EQ(Others(folder / "project.pxs"), std::vector<fs::path>{links});
}

TEST_F(ProjectFiles, AReadOnlyFolderOrAFullDiskGiveTheSystemsReasonAndLeaveTheOldFile)
{
    // Permission bits do not stop a privileged user: the folder is a read-only bind mount, and
    // the disk a small memory file system, each in a mount namespace of a child process.
    const fs::path readOnly = folder / "read-only", full = folder / "full";
    fs::create_directories(readOnly);
    fs::create_directories(full);
    ASSERT_TRUE(app.Save(readOnly / "project.pxs", false));
    // The project now differs from the file on disk. Without this change a save that did go
    // through could write the same bytes, and "intact" would prove nothing.
    app.setCaseInput(0, 1, 4, {1.0, 2.0, 3.0});

    // The reason, then whether the old file is as it was, then the names left in the folder.
    const auto outcome = [this](const fs::path& file, const std::string& before)
    {
        std::string reason;
        const bool saved = app.Save(file, false, reason);
        std::string names;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind("filler", 0) != 0)
                names += entry.path().filename().string() + ";";
        return (saved ? "saved" : reason) + "|" +
               (FileText(file) == before ? "intact" : "changed") + "|" + names;
    };

    const auto readOnlyOutcome = InMountNamespace(
        [&]
        {
            const std::string before = FileText(readOnly / "project.pxs");
            // Two calls are needed because the kernel ignores the read-only flag when a bind mount
            // is first made; it takes effect only in the remount. The folder is bound onto itself,
            // so its path and content stay the same.
            if (::mount(readOnly.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) != 0)
                return std::string("no read-only mount: ") + std::strerror(errno);
            return outcome(readOnly / "project.pxs", before);
        });
    // The first attempt decides whether the system allows namespaces. After it, a missing answer
    // from the second is a failure and no reason to skip.
    if (!readOnlyOutcome)
        GTEST_SKIP() << "this system allows no user and mount namespace";
    EXPECT_EQ(*readOnlyOutcome, "Read-only file system|intact|project.pxs;");

    const auto fullOutcome = InMountNamespace(
        [&]
        {
            // The mount hides the folder beneath it and exists only in the child, so the first
            // save and the reading of `before` have to happen in here as well.
            if (::mount("pellix-test", full.c_str(), "tmpfs", 0, "size=256k") != 0)
                return std::string("no memory file system: ") + std::strerror(errno);
            std::string reason;
            if (!app.Save(full / "project.pxs", false, reason))
                return "the first save failed: " + reason;
            const std::string before = FileText(full / "project.pxs");
            // Everything left is taken, down to the last block.
            std::ofstream filler(full / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // Each block is flushed within the condition. Otherwise the stream's buffer would
            // accept data the disk has no room for, and the loop would learn of the full disk too
            // late.
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
                   filler.flush())
            {
            }
            filler.close();
            return outcome(full / "project.pxs", before);
        });
    ASSERT_TRUE(fullOutcome.has_value());
    EXPECT_EQ(*fullOutcome, "No space left on device|intact|project.pxs;");
}

TEST_F(ProjectFiles, AFailedSaveLeavesTheOldFileByteForByte)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    const std::string before = FileText(file);

    app.setCaseInput(0, 1, 4, {1.0, 2.0, 3.0});
    fs::path seen;
    // The hook is called with the path of the temporary file while a save is under way; throwing
    // from it plays the part of a write error. The path is noted first, so the test can tell where
    // that file was.
    Kavro::detail::SetSaveFaultHook(
        [&seen](const fs::path& temporary)
        {
            seen = temporary;
            throw std::runtime_error("disk full");
        });
    EXPECT_FALSE(app.Save(file, false));
    // Beside the project means on the same file system in the ordinary case, which a rename over
    // the old file needs.
    EXPECT_EQ(seen.parent_path(), folder) << "the temporary file lies beside the project";
    EXPECT_EQ(FileText(file), before);
    EXPECT_TRUE(Others(file).empty()) << "the temporary file is removed";

    // The counter-check: without the hook the same save succeeds and changes the bytes, so the
    // equality above was due to the failure and not to an unchanged project.
    Kavro::detail::SetSaveFaultHook(nullptr);
    ASSERT_TRUE(app.Save(file, false));
    EXPECT_NE(FileText(file), before);
}

// A save puts a new file in the place of the old one, and a new file would get its permissions
// from the umask. The second save must carry over the narrower ones set in between.
TEST_F(ProjectFiles, ASavedFileKeepsThePermissionsOfTheOneItReplaces)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(app.Save(file, false));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A unit may arrive as plain text or as an object with a "label", and units not named may be left
// out. Conversion is the factor from SI to the unit: 1000 N times 1e-3 is 1 kN, and 1 m times 1e3
// is 1000 mm.
TEST_F(ProjectFiles, UnitsFromThePage)
{
    rapidjson::Document units;
    units.Parse(R"({"force": "kN", "stress": {"label": "MPa"}, "sectionDims": "mm"})");
    app.setUnits(units);
    EXPECT_DOUBLE_EQ(app.pData()->Units().Conversion(DIM_FORCE), 1e-3);
    EXPECT_DOUBLE_EQ(app.pData()->Units().Conversion(DIM_STRESS), 1e-6);
    EXPECT_DOUBLE_EQ(app.pData()->Units().Conversion(DIM_SECTION), 1e3);
}

// Offsets count bytes from zero, leading white space included. In {"a": 1 "b": 2} the 1 is byte 6
// and the blank byte 7, so the parser stops at 8, at the quotation mark where a comma should be.
// For text that is cut short the offset equals its length.
TEST_F(ProjectFiles, TextThatStartsLikeJsonGetsTheJsonErrorAndItsOffset)
{
    struct Case
    {
        const char* name;
        const char* content;
        std::size_t offset; // where the parser stopped, counted by hand
        const char* error;  // rapidjson's text for it
    };
    const Case cases[] = {
        {"cut short", R"({"filePath": "x", "sections": [)", 31, "Invalid value."},
        {"a missing comma", R"({"a": 1 "b": 2})", 8,
         "Missing a comma or '}' after an object member."},
        {"blanks before the brace and no value", "\n  {\"units\": }", 13, "Invalid value."},
        {"something after the object", "{} x", 3,
         "The document root must not be followed by other values."},
        // JSON that does not begin with a brace is no record file of older versions either.
        {"a closing brace alone", "}", 0, "Invalid value."},
        {"an array cut short", R"(["filePath", )", 13, "Invalid value."},
        {"a string never closed at the top", "  \"abc", 6,
         "Missing a closing quotation mark in string."},
        {"a string never closed", R"({"titles": "abc)", 15,
         "Missing a closing quotation mark in string."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "broken.pxs";
        WriteText(file, c.content);
        std::string err;
        EXPECT_FALSE(app.Open(file, err).opened);
        EXPECT_EQ(err, "The project file is not valid JSON at byte offset " +
                           std::to_string(c.offset) + ": " + c.error);
        EXPECT_EQ(app.pData()->NumSections(), 1) << "the open project is kept";
    }
}

// Messages repeat text from files and paths, and that text can be long, not valid UTF-8 or full of
// control characters. Whichever way it gets in, the message has to come out as valid UTF-8, on one
// line and of bounded length.
TEST_F(ProjectFiles, OutsideTextInMessagesIsQuotedWithinBounds)
{
    // Text of a file or a path: stray continuation bytes, control characters, any length.
    const std::string stray(10'000, '\x80');
    std::string noisy;
    for (int i = 0; i < 2'000; ++i)
        noisy += "\xC3\xA9\\u0007";
    const std::string longKey = "k" + stray;
    struct Case
    {
        const char* name;
        std::string file; // a project file to open; empty: the save below
        bool warning;     // the message is a warning of an opened file, not the error
    };
    const Case cases[] = {
        {"a design code of stray bytes", R"({"codes": {"concrete": ")" + stray + R"("}})", false},
        {"a design code of control characters", R"({"codes": {"concrete": ")" + noisy + R"("}})",
         false},
        {"a model identity of stray bytes",
         R"({"modelId": {"modelId": "0f8fad5b)" + stray + R"("}})", false},
        {"a model identity cut inside a character",
         R"({"modelId": {"modelId": ")" + noisy + R"("}})", false},
        {"a key held twice", "{\"" + longKey + "\": 1, \"" + longKey + "\": 2}", true},
        {"a key held twice deep in long keys",
         "{\"" + longKey + "\": {\"" + noisy + "\": [{\"a\": 1, \"a\": 2}]}}", true},
        {"a save to a path without a file name", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string message;
        if (c.file.empty())
        {
            std::string reason;
            // Appending an empty component ends the path in a separator, so it has no file name,
            // and the reason has to quote the folder's name with its stray bytes and line break.
            EXPECT_FALSE(app.Save(folder / (stray + "\n") / "", false, reason));
            message = reason;
        }
        else
        {
            WriteText(folder / "quoted.pxs", c.file);
            std::string err;
            const auto opened = app.Open(folder / "quoted.pxs", err);
            // A repeated key does not stop a file from opening, so its text is found in the
            // warnings; the other files are refused and explain themselves in `err`.
            ASSERT_EQ(opened.opened, c.warning) << err;
            message = c.warning ? opened.warnings : err;
        }
        // Whole characters only, none of them a control character, and few of them.
        EXPECT_EQ(RepairUtf8(message), message);
        // Where char is signed, the bytes of multi-byte characters are negative; the first
        // comparison keeps them from being taken for control characters.
        EXPECT_TRUE(
            std::none_of(message.begin(), message.end(), [](char b) { return b >= 0 && b < 0x20; }))
            << message;
        EXPECT_LE(to_wstring(message).size(), 600u) << message;
        EXPECT_NE(message.find("... (cut)"), std::string::npos) << message;
    }
}

// JSON text can hold a key more than once, and the reader uses only one of the values. The file
// still opens, and each repeated key gets one line with its total count and the path of the object
// that holds it, counting array elements from 0.
TEST_F(ProjectFiles, KeysHeldTwiceInAnObjectAreListedWithWhereTheyAre)
{
    struct Case
    {
        const char* name;
        const char* content;
        std::string warnings;
    };
    const Case cases[] = {
        {"at the top level", R"({"units": {}, "sections": [], "units": {}})",
         "The project file holds the key \"units\" 2 times in the top level: only one of its "
         "values is read."},
        {"a component's reinforcement given twice",
         R"({"sections": [{"name": "A"}, {"components": [{}, {"reinforcement": {"kind": 1},
             "material": "concrete", "reinforcement": {"groups": []}}]}]})",
         "The project file holds the key \"reinforcement\" 2 times in "
         "sections[1].components[1]: only one of its values is read."},
        {"in the file's order, each key once however often it repeats",
         R"({"materials": {"concrete": [{"name": "Own", "fc": 1e7, "fc": 2e7, "fc": 3e7,
             "E": 1e10, "E": 2e10}]},
             "titles": {"jobTitle": "a", "jobTitle": "b"}})",
         "The project file holds the key \"fc\" 3 times in materials.concrete[0]: only one of "
         "its values is read.\nThe project file holds the key \"E\" 2 times in "
         "materials.concrete[0]: only one of its values is read.\nThe project file holds the key "
         "\"jobTitle\" 2 times in titles: only one of its values is read."},
        {"keys that differ only in case are different keys", R"({"Units": {}, "units": {}})", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "twice.pxs";
        WriteText(file, c.content);
        std::string err;
        const Pellix9::FileIOAttributes result = app.Open(file, err);
        ASSERT_TRUE(result.opened) << err;
        EXPECT_EQ(result.warnings, c.warnings);
    }
    // A thousand objects each with a key twice: twenty lines name them, one more counts the
    // rest.
    std::string many = R"({"sections": [)";
    for (int i = 0; i < 1000; ++i)
        many += std::string(i > 0 ? "," : "") + R"({"name": "a", "name": "b"})";
    WriteText(folder / "many.pxs", many + "]}");
    std::string err;
    const Pellix9::FileIOAttributes result = app.Open(folder / "many.pxs", err);
    ASSERT_TRUE(result.opened) << err;
    // The first twenty objects, sections[0] to sections[19], get a line each and a last line
    // counts the other 1000 - 20 = 980. That is 21 lines with 20 line breaks between them.
    EXPECT_EQ(std::count(result.warnings.begin(), result.warnings.end(), '\n'), 20);
    EXPECT_NE(result.warnings.find("in sections[19]: "), std::string::npos);
    EXPECT_EQ(result.warnings.find("in sections[20]: "), std::string::npos);
    EXPECT_EQ(result.warnings.substr(result.warnings.rfind('\n') + 1),
              "The project file holds 980 more keys more than once in an object.");
}

// A top-level member of another type does not stop the open: it is passed over and a warning says
// what is used instead. The warnings follow the order in which the reader takes the members, so
// "units" is reported first even where the file has "materials" before it.
TEST_F(ProjectFiles, TopLevelMembersOfTheWrongTypeAreIgnoredAndListed)
{
    struct Case
    {
        const char* name;
        const char* content;
        std::string warnings;
    };
    const std::string units = "The project file's \"units\" is a string, not an object: it was "
                              "ignored and the default units are used.";
    const Case cases[] = {
        {"units as a text", R"({"units": "kN"})", units},
        {"codes as an array", R"({"codes": ["EC2_GB_04"]})",
         "The project file's \"codes\" is an array, not an object: it was ignored and the "
         "default design code is used."},
        {"titles as a number", R"({"titles": 5})",
         "The project file's \"titles\" is a number, not an object: it was ignored and the "
         "default titles are used."},
        {"sections as an object", R"({"sections": {}})",
         "The project file's \"sections\" is an object, not an array: it was ignored and the "
         "project has no sections."},
        {"two of them, in the order the reader takes them", R"({"materials": null, "units": "kN"})",
         units + "\nThe project file's \"materials\" is null, not an object: it was ignored and "
                 "only the design code's standard grades are known."},
        {"every member of its own type", R"({"units": {}, "codes": {}, "sections": []})", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "typed.pxs";
        WriteText(file, c.content);
        std::string err;
        const Pellix9::FileIOAttributes result = app.Open(file, err);
        ASSERT_TRUE(result.opened) << err;
        EXPECT_EQ(result.warnings, c.warnings);
        // None of these files yields a section, so a count of 0 in the fixture's application shows
        // that its earlier project was really replaced.
        EXPECT_EQ(app.pData()->NumSections(), 0);
    }
    // The ignored units leave the data library's defaults, as an absent member would.
    WriteText(folder / "none.pxs", "{}");
    std::string err;
    PellixApp fresh;
    ASSERT_TRUE(fresh.Open(folder / "none.pxs", err).opened);
    EXPECT_EQ(app.pData()->Units().Conversion(DIM_FORCE),
              fresh.pData()->Units().Conversion(DIM_FORCE));
    EXPECT_EQ(app.pData()->Units().Conversion(DIM_SECTION),
              fresh.pData()->Units().Conversion(DIM_SECTION));
}

TEST_F(ProjectFiles, ACoverThatLeavesNoRoomFailsTheOpenAndKeepsTheOpenProject)
{
    // The fixture's 300 wide rectangle with bars around it under 400 mm cover: the bar line
    // would lie 408 mm inside faces only 150 mm from the middle.
    CPellixData& data = *app.pData();
    // This is the second input of the component, after the fixture's line of bars, which is why
    // the message speaks of bar input 2.
    AddBarInput(data.getSection(0).m_section.Component(0), "PERIM 8 " + BarGrade(data, 1) + "16");
    // The bars are placed while the cover still leaves room. The cover is made too large only in
    // the saved file, so the failure has to arise during the open.
    app.generateRebar(data.getSection(0));
    const fs::path file = folder / "covered.pxs";
    ASSERT_TRUE(app.Save(file, false));
    rapidjson::Document json;
    json.Parse(FileText(file).c_str());
    ASSERT_TRUE(json.IsObject());
    rapidjson::Value& cover = json["sections"][0]["components"][0]["cover"];
    // Lengths of the file are in the section-dimension unit of its units.
    for (const char* face : {"top", "bottom", "left", "right"})
        cover[face].SetDouble(0.4 * data.Units().Conversion(DIM_SECTION));
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    WriteText(file, buffer.GetString());

    PellixApp other;
    std::string err;
    EXPECT_FALSE(other.Open(file, err).opened);
    EXPECT_EQ(err, "Section 1: Cannot place bar input 2 'PERIM 8 " + BarGrade(data, 1) +
                       "16' of component 1: the cover (0.4 m) and half the bar (0.008 m) put the "
                       "bar line 0.408 m inside the outline, which leaves no room inside it");
    // This application had no sections before, so keeping its project means that there are still
    // none.
    EXPECT_EQ(other.pData()->NumSections(), 0) << "the open project is kept";
}

// With no file to replace, the permissions follow the process's umask: 0666 without the bits of
// 022 is 0644, without those of 077 it is 0600, and without those of 002 it is 0664.
TEST_F(ProjectFiles, ANewFileGetsWhatTheUmaskLeavesOfReadAndWriteForAll)
{
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}})
    {
        SCOPED_TRACE(mask);
        // Each mask gets a name of its own, because saving over the file of the case before would
        // keep that file's permissions. The number in the name is decimal: 022 gives new-18.pxs.
        const fs::path file = folder / ("new-" + std::to_string(mask) + ".pxs");
        const mode_t before = ::umask(mask);
        // The umask belongs to the whole process, so the result is only stored here and asserted
        // after the old mask is back; a fatal failure in between would leave it changed for later
        // tests.
        const bool saved = app.Save(file, false);
        ::umask(before);
        ASSERT_TRUE(saved);
        struct stat written
        {
        };
        ASSERT_EQ(::stat(file.c_str(), &written), 0);
        // The mask 07777 drops the bits for the file type, which st_mode holds as well.
        EXPECT_EQ(written.st_mode & 07777, 0666u & ~mask);
    }
}

TEST_F(ProjectFiles, NamesUpToTheFileSystemsLimitCanBeSaved)
{
    // 255 bytes is the longest name ext4, tmpfs and most other file systems take.
    for (const std::size_t length : {std::size_t{240}, std::size_t{241}, std::size_t{255}})
    {
        SCOPED_TRACE(length);
        // The extension takes 4 of the bytes, so the whole name has exactly `length`.
        const fs::path file = folder / (std::string(length - 4, 'p') + ".pxs");
        fs::path temporary;
        // This hook only notes the path and lets the save go on. It refers to a variable of this
        // pass of the loop, so the next pass installs its own before saving.
        Kavro::detail::SetSaveFaultHook([&temporary](const fs::path& path) { temporary = path; });
        ASSERT_TRUE(app.Save(file, false));
        EXPECT_TRUE(fs::is_regular_file(file));
        // The temporary name must stay short whatever the project is called. One made by adding a
        // suffix to a name of 255 bytes would be too long for the file system.
        EXPECT_LE(temporary.filename().string().size(), 32u) << temporary;
        std::string err;
        PellixApp reopened;
        EXPECT_TRUE(reopened.Open(file, err).opened) << err;
        // Removed so that the check after the loop finds the folder empty unless a temporary file
        // was left.
        fs::remove(file);
    }
    EXPECT_TRUE(Others(fs::path()).empty()) << "no temporary file is left";
}

// Replacing the path as it was given would turn a link into a regular file and leave the real
// project old. The save therefore has to follow the links to the end and write there.
TEST_F(ProjectFiles, SavingThroughASymbolicLinkWritesItsTargetAndKeepsTheLink)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links; // link name, what it points to
        const char* saved;                                      // the path saved to
        const char* target;                                     // the file that gets the project
    };
    const Case cases[] = {
        {"a link beside its target", {{"link.pxs", "target.pxs"}}, "link.pxs", "target.pxs"},
        {"a link into another folder",
         {{"link.pxs", "sub/target.pxs"}},
         "link.pxs",
         "sub/target.pxs"},
        {"a chain of two links",
         {{"first.pxs", "second.pxs"}, {"second.pxs", "sub/target.pxs"}},
         "first.pxs",
         "sub/target.pxs"},
        {"a link to a file not made yet", {{"link.pxs", "sub/new.pxs"}}, "link.pxs", "sub/new.pxs"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The whole folder is made anew, because the cases use the same link names and creating a
        // link that exists already would throw.
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
        // For the last case the target stays absent, so the link dangles until the save creates
        // the file it names.
        if (std::string(c.target) != "sub/new.pxs")
            WriteText(folder / c.target, "old project");
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, folder / link);

        ASSERT_TRUE(app.Save(folder / c.saved, false));
        for (const auto& [link, to] : c.links)
        {
            EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
            // Reads the link itself without following it, so a link that was replaced by one to
            // another place would be noticed.
            EXPECT_EQ(fs::read_symlink(folder / link), fs::path(to)) << link;
        }
        // symlink_status does not follow links either: the target has to be a regular file itself
        // and not a further link to one.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / c.target)));
        EXPECT_EQ(FileText(folder / c.target), FileText(folder / c.saved));
        EXPECT_NE(FileText(folder / c.target).find("\"sections\""), std::string::npos);
        EXPECT_EQ(app.pData()->FilePath(), folder / c.saved) << "the project keeps its name";
        std::size_t entries = 0;
        // The iterator does not enter linked folders, and plain folders are not counted. The total
        // must be the links of the case and the one target, in the subfolder as well as at the
        // top.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            entries += entry.is_symlink() || entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(entries, c.links.size() + 1) << "no temporary file is left";
    }
}

// A thread plays the background analysis while the document is replaced. The replacing call has to
// clear the continue flag, wait until the pass has given up its shared lock, swap the document and
// set the flag again.
TEST_F(ProjectFiles, NewAndOpenReplaceTheDocumentOnlyWhileBackgroundAnalysisIsPaused)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    struct Case
    {
        const char* name;
        std::function<void(PellixApp&)> replace;
    };
    const Case cases[] = {
        {"open a project file",
         [&file](PellixApp& a)
         {
             std::string err;
             EXPECT_TRUE(a.Open(file, err).opened) << err;
         }},
        {"new", [](PellixApp& a) { a.New(); }},
        {"new of a code", [](PellixApp& a) { a.New(L"EC2_GB_04", CUnit()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Read anew for each case, since the case before has replaced the document in the
        // fixture's application.
        const int before = app.pData()->NumSections();
        std::atomic<bool> holding{false};
        std::atomic<bool> replaced{false};
        bool pausedFirst = false;
        int sectionsSeen = -1;
        // A pass of the background analysis: it holds the section-and-task lock shared and goes
        // on reading the project until it is asked to pause.
        std::thread pass(
            [&]
            {
                const std::shared_lock lock(CPellixData::m_section_task_mutex);
                holding = true;
                // The second condition is the way out if the document is replaced without a pause:
                // the loop then ends and the test fails, where it would otherwise spin forever.
                while (CPellixData::m_continue_case_analysis.load() && !replaced.load())
                    std::this_thread::yield();
                // Taken while the shared lock is still held. If the replacing call honours the
                // lock it cannot have finished yet, so `replaced` is still false and the section
                // count read next belongs to the old document.
                pausedFirst = !replaced.load();
                sectionsSeen = app.pData()->NumSections();
            });
        // The replacement starts only once the pass holds the lock; otherwise it could be over
        // before there was a running pass to pause.
        while (!holding.load())
            std::this_thread::yield();
        c.replace(app);
        replaced = true;
        // Joining comes before the checks because `pausedFirst` and `sectionsSeen` are plain
        // variables written by the thread.
        pass.join();
        EXPECT_TRUE(pausedFirst) << "the document was replaced under a running pass";
        EXPECT_EQ(sectionsSeen, before) << "the pass saw the project it started with";
        // The pause has to end with the call, or no later analysis pass would run on.
        EXPECT_TRUE(CPellixData::m_continue_case_analysis.load());
    }
}

} // namespace
