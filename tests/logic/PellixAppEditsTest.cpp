/*
 * Tests the editing calls of PellixApp on a document built in memory, with one JSON-driven path
 * and one direct path into the same data. The fixture adds a section and two tasks, a test then
 * edits through the app, and the result is read back through the data object that pData() returns.
 * Case analysis running on a queue is the shared state to watch: edits that replace or remove
 * sections and tasks are expected to pause it, and deleting a task must clear its queued cases.
 * The last test covers the unit conversion helper on its own.
 */
#include "LogicTestSupport.h"

#include "VmUtil/Json.h"
#include "logic/ConvertByUnit.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Tests;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::OutputOptions;
using Kavro::Data::Pellix9::PellixSection;

// Uses EXPECT rather than ASSERT because an ASSERT macro can't be used in a function that returns
// a value. On bad JSON the test is marked failed, with the text shown, but the document is still
// returned and the test goes on. Parse copies strings into the document, so the result doesn't
// depend on the lifetime of the text and a temporary may be passed.
rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

/// One concrete rectangle 300 mm wide and 500 mm deep with three bars along its bottom, and
/// two tasks.
class FacadeEdits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CPellixData& data = *app.pData();
        CSection definition;
        CSecComp rectangle = Component(MAT_CONCRETE, "STD R 500 300");
        // The grade part of the description is looked up in the document's own material data, so
        // the bar line stays readable if the grade's label changes. The prestress on this input is
        // what the grade rewriting test later expects to find again: action 1 and value 250e3.
        AddBarInput(rectangle, "LINE -100,-200 100,-200 3 " + BarGrade(data, 1) + "16",
                    CPreStress(1, 250e3, 1.0, true));
        definition.AddComponent(rectangle);
        app.AddSection(definition);
        // Two calls give task indices 0 and 1. The tests below use 2 as the first index past the
        // end, so another task here would shift their meaning.
        app.addTask(0);
        app.addTask(0);
    }

    // Builds a section unlike the fixture's, with a 400 by 200 profile, two bars of diameter 12
    // and one default task, so that a test can tell whether it was taken over. Grade names come
    // from the live material data. The backslashes sit inside raw strings and reach the JSON as
    // escapes, which puts quotes around the reinforcement label within the description.
    std::string SectionJson() const
    {
        return R"({"name": "S", "components": [{"material": "concrete", "grade": ")" +
               to_string(app.pData()->ConcreteMaterial(2).Name()) +
               R"(", "profile": "STD R 400 200", "reinforcement": {"groups": [{"type": "LINE",
               "description": "LINE -50,-150 50,-150 2 \")" +
               to_string(app.pData()->ReinforcementMaterial(1).Label()) +
               R"(\"12"}]}}], "tasks": [{}]})";
    }

    // Fetches the section afresh at each call. Prefer this to holding a reference across an edit,
    // since adding or deleting sections may move or destroy the object referred to.
    const PellixSection& Section(int index = 0) const { return app.pData()->getSection(index); }

    // GoogleTest creates a new fixture object for each test, so edits made to this document don't
    // carry over to the next test.
    PellixApp app;
};

// Pauses ------------------------------------------------------------------------------------

TEST_F(FacadeEdits, SectionAndTaskEditsWaitForARunningBatchAndOthersNever)
{
    rapidjson::Document section = Parse(SectionJson());
    rapidjson::Document titles = Parse(R"({"jobTitle": "Bridge"})");
    // One row of the table: the edit to run and whether a running batch must pause for it. The
    // name only labels failures.
    struct Case
    {
        const char* name;
        std::function<void()> operation;
        bool pauses;
    };
    const AnalysisTask task;
    // The rows run in order on the same document and build on each other. AddSection creates the
    // index 1 that setSection and deleteSection then use, and the two addTask rows raise the task
    // count from 2 to 4 before deleteTask brings it to 3. That is why index 3 equals the count in
    // the two rows that change nothing and so need no pause.
    const std::vector<Case> cases = {
        {"AddSection", [&] { app.AddSection(CSection()); }, true},
        {"setSection", [&] { app.setSection(1, section); }, true},
        {"deleteSection", [&] { app.deleteSection(1); }, true},
        {"addTask with a task", [&] { app.addTask(0, task); }, true},
        {"addTask", [&] { app.addTask(0); }, true},
        {"updateTask", [&] { app.updateTask(0, 0, task); }, true},
        {"deleteTask", [&] { app.deleteTask(0, 2); }, true},
        {"updateTask at the count", [&] { app.updateTask(0, 3, task); }, false},
        {"deleteTask at the count", [&] { app.deleteTask(0, 3); }, false},
        {"setCaseInput",
         [&] {
             app.setCaseInput(0, 0, 2, {1.0, 2.0, 3.0});
         },
         false},
        {"section", [&] { app.section(section); }, false},
        {"generateRebar", [&] { app.generateRebar(app.pData()->getSection(0)); }, false},
        {"updateSections", [&] { app.updateSections(false, L"mm"); }, false},
        {"setTitles", [&] { app.setTitles(titles); }, false},
        {"resetGrade", [&] { app.resetGrade(MAT_CONCRETE, 0); }, false},
        {"IsTaskReferenced", [&] { app.IsTaskReferenced(0, 0); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectPause(c.operation, c.pauses);
        // The flag is static, so one left false by an edit would carry over into the following
        // rows and beyond this test.
        EXPECT_TRUE(CPellixData::m_continue_case_analysis.load());
    }
    // The paused edits all took effect once they ran.
    EXPECT_EQ(app.pData()->NumSections(), 1);
    // Two tasks from the fixture, plus two added, less one deleted, gives 3.
    EXPECT_EQ(Section().Tasks().size(), 3U);
}

// Tasks ---------------------------------------------------------------------------------------

TEST_F(FacadeEdits, UpdateAndDeleteAtTheTaskCountChangeNothing)
{
    // The fixture's tasks are short term, so a long term one makes it visible which task an edit
    // reached.
    AnalysisTask changed;
    changed.m_load_term = LOADTERM_LONG;
    app.updateTask(0, 2, changed);
    app.deleteTask(0, 2);
    ASSERT_EQ(Section().Tasks().size(), 2U);
    EXPECT_EQ(Section().Tasks()[0].m_load_term, LOADTERM_SHORT);
    EXPECT_EQ(Section().Tasks()[1].m_load_term, LOADTERM_SHORT);

    // The same calls with indices inside the range do work. Deleting task 0 moves the long term
    // task from index 1 to 0, which shows that the right one was removed.
    app.updateTask(0, 1, changed);
    EXPECT_EQ(Section().Tasks()[1].m_load_term, LOADTERM_LONG);
    app.deleteTask(0, 0);
    ASSERT_EQ(Section().Tasks().size(), 1U);
    EXPECT_EQ(Section().Tasks()[0].m_load_term, LOADTERM_LONG);
}

TEST_F(FacadeEdits, DeletingATaskTakesItsCasesOffTheQueue)
{
    // Setting case 1 also creates case 0, so both indices queued below exist.
    app.setCaseInput(0, 1, 1, {1.0, 0.0, 0.0});
    CPellixData& data = *app.pData();
    // The GUID is copied because the task that owns it is gone by the time the queue is checked.
    const std::string guid = Section().Tasks()[1].GUID();
    data.QueueCasesToAnalyse(0, 1, {0, 1});
    ASSERT_TRUE(data.IsTaskInProgress(guid));
    app.deleteTask(0, 1);
    EXPECT_FALSE(data.IsTaskInProgress(guid));
    EXPECT_EQ(data.m_cases_queue.count(guid), 0U);
}

TEST_F(FacadeEdits, TaskIsReferencedOnlyByALaterTaskWithItsPreloadOn)
{
    app.addTask(0);
    AnalysisTask& third = app.pData()->getSection(0).Task(2);
    // References count from 1 while the arguments of IsTaskReferenced count from 0, so taskRef 1
    // means the task at index 0.
    third.m_preload.taskRef = 1;
    third.m_preload.caseRef = 1;
    third.m_has_preload = true;
    EXPECT_TRUE(app.IsTaskReferenced(0, 0));
    EXPECT_FALSE(app.IsTaskReferenced(0, 1));
    EXPECT_FALSE(app.IsTaskReferenced(0, 2));

    third.m_has_preload = false;
    EXPECT_FALSE(app.IsTaskReferenced(0, 0)) << "a preload that is switched off refers to nothing";

    // Only tasks after the one asked about count.
    AnalysisTask& first = app.pData()->getSection(0).Task(0);
    // Here taskRef 2 names the task at index 1, but the reference comes from index 0, ahead of it.
    // The third task's preload is still off, so nothing later refers to index 1 either.
    first.m_preload.taskRef = 2;
    first.m_preload.caseRef = 1;
    first.m_has_preload = true;
    EXPECT_FALSE(app.IsTaskReferenced(0, 1));
}

TEST_F(FacadeEdits, TasksCompareWithoutCasesAndOptionallyWithoutOutputOptions)
{
    AnalysisTask a;
    AnalysisTask b;
    b.addCase(Pellix9::AnalysisCase({1.0, 2.0, 3.0}));
    EXPECT_TRUE(app.AreTasksEqual(a, b, false)) << "cases never take part";

    AnalysisTask c;
    c.m_output_options = OutputOptions(true);
    AnalysisTask d;
    d.m_output_options = OutputOptions(false);
    EXPECT_FALSE(app.AreTasksEqual(c, d, false));
    EXPECT_TRUE(app.AreTasksEqual(c, d, true));

    AnalysisTask e;
    // Leaving out the output options must not hide a difference in another field, here the load
    // term.
    e.m_load_term = LOADTERM_LONG;
    EXPECT_FALSE(app.AreTasksEqual(a, e, true));
}

// Cases ---------------------------------------------------------------------------------------

TEST_F(FacadeEdits, CaseInputGrowsTheCasesAndRefusesNegativeIndices)
{
    // Writing index 3 into an empty list makes four cases, with 0 to 2 filled with zero input.
    // Writing to an existing index afterwards must not change the size.
    app.setCaseInput(0, 1, 3, {10.0, 20.0, 30.0});
    const std::vector<Pellix9::AnalysisCase>& cases = Section().Tasks()[1].m_cases;
    ASSERT_EQ(cases.size(), 4U);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cases[static_cast<std::size_t>(i)].m_input, (Vec3<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(cases[3].m_input, (Vec3<double>{10.0, 20.0, 30.0}));

    app.setCaseInput(0, 1, 0, {5.0, 0.0, 0.0});
    EXPECT_EQ(Section().Tasks()[1].m_cases.size(), 4U);
    EXPECT_EQ(Section().Tasks()[1].m_cases[0].m_input.x, 5.0);

    // Puts the negative value in one position at a time, so a check missing for any one of the
    // three indices shows up. The counts after the loop confirm that a refused call added neither
    // a section nor a case.
    for (const auto& [iSec, iTask, iCase] :
         std::vector<std::tuple<int, int, int>>{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}})
    {
        SCOPED_TRACE(std::to_string(iSec) + " " + std::to_string(iTask) + " " +
                     std::to_string(iCase));
        EXPECT_THROW(app.setCaseInput(iSec, iTask, iCase, {1.0, 1.0, 1.0}), std::out_of_range);
    }
    EXPECT_EQ(app.pData()->NumSections(), 1);
    EXPECT_EQ(Section().Tasks()[0].m_cases.size(), 0U);
}

TEST_F(FacadeEdits, CaseInputBeyondTheLastSectionAppendsSectionsThatHaveNoTaskYet)
{
    try
    {
        // With one section present, index 2 appends sections 1 and 2 before the missing task is
        // noticed. The call throws, yet the new sections stay, hence the count of 3.
        app.setCaseInput(2, 0, 0, {1.0, 0.0, 0.0});
        ADD_FAILURE() << "a new section has no task to take the case";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "The task does not exist");
    }
    EXPECT_EQ(app.pData()->NumSections(), 3);
}

// Sections ------------------------------------------------------------------------------------

TEST_F(FacadeEdits, SetSectionAndSectionGenerateTheBars)
{
    rapidjson::Document json = Parse(SectionJson());
    app.setSection(0, json);
    const std::vector<CBar>& bars = Section().m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 2U);
    // Descriptions are written in millimetres and positions are held in metres, so -50 becomes
    // -0.05.
    EXPECT_NEAR(bars[0].Position().x, -0.05, 1e-12);
    EXPECT_NEAR(bars[1].Position().x, 0.05, 1e-12);
    EXPECT_NEAR(bars[0].Position().y, -0.15, 1e-12);
    EXPECT_EQ(bars[0].Grade(), 1);

    rapidjson::Document other = Parse(SectionJson());
    const PellixSection built = app.section(other);
    EXPECT_EQ(built.m_section.Component(0).Concrete().Bars().size(), 2U);
    EXPECT_EQ(app.pData()->NumSections(), 1) << "section() stores nothing";
}

TEST_F(FacadeEdits, ASectionWhoseBarsCannotBePlacedIsRefusedWhole)
{
    // 150 mm of cover on every face of a 200 mm wide rectangle leaves no room for a bar line.
    const double cover = 0.15 * app.pData()->Units().Conversion(DIM_SECTION);
    std::string text = SectionJson();
    // This text and the profile below must match SectionJson character for character, or the
    // replacement finds nothing to replace.
    const std::string line = "LINE -50,-150 50,-150 2 ";
    ASSERT_NE(text.find(line), std::string::npos);
    text.replace(text.find(line), line.size(), "PERIM 4 ");
    const std::string profile = R"("profile": "STD R 400 200",)";
    text.replace(text.find(profile), profile.size(),
                 profile + R"( "cover": {"top": )" + std::to_string(cover) + R"(, "bottom": )" +
                     std::to_string(cover) + R"(, "left": )" + std::to_string(cover) +
                     R"(, "right": )" + std::to_string(cover) + "},");
    const rapidjson::Document json = Parse(text);
    const std::string before = to_string(app.fileString(false));
    // Index 0 would replace the existing section and index 3 would have to append new ones. In
    // both cases the saved text must stay the same, so a refused section may leave no appended
    // sections behind.
    for (const int index : {0, 3})
    {
        SCOPED_TRACE(index);
        try
        {
            app.setSection(index, json);
            ADD_FAILURE() << "the section was taken";
        }
        catch (const std::runtime_error& error)
        {
            const std::string message = error.what();
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. The 0.156 m in the next check is 0.15 m of cover plus half of the 12 mm bar.
            EXPECT_EQ(message.rfind("Cannot place bar input 1 'PERIM 4 ", 0), 0u) << message;
            EXPECT_NE(
                message.find("' of component 1: the cover (0.15 m) and half the bar (0.006 m) "
                             "put the bar line 0.156 m inside the outline, which leaves no "
                             "room inside it"),
                std::string::npos)
                << message;
        }
        EXPECT_EQ(to_string(app.fileString(false)), before);
    }
}

TEST_F(FacadeEdits, DeleteSectionRemovesIt)
{
    app.AddSection(CSection());
    ASSERT_EQ(app.pData()->NumSections(), 2);
    app.deleteSection(0);
    EXPECT_EQ(app.pData()->NumSections(), 1);
    // The added section has no tasks and the fixture's has two, so an empty list proves that index
    // 0 was the one removed.
    EXPECT_TRUE(Section().Tasks().empty());
}

TEST_F(FacadeEdits, UpdatingGradesRewritesBarsInThreePartsWithTheirPrestressAndPlace)
{
    app.generateRebar(app.pData()->getSection(0));
    // Copied by value, because the bars are generated again below and a reference would compare
    // the new bars with themselves.
    const std::vector<CBar> before = Section().m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(before.size(), 3U);
    const std::string profile = Section().m_section.Component(0).Description();

    app.updateSections(true, L"");

    const CSecComp& component = Section().m_section.Component(0);
    EXPECT_EQ(component.Description(), profile) << "no unit text, no change of the profile";
    const std::vector<CBarInput>& inputs = component.Concrete().GetReinforcement().BarInputs();
    ASSERT_EQ(inputs.size(), 1U);
    const std::wstring& description = inputs[0].Description();
    EXPECT_TRUE(description.starts_with(L"LINE (mm) ")) << to_string(description);
    EXPECT_TRUE(inputs[0].IsDescriptionValid()) << inputs[0].ErrorMessage();
    EXPECT_EQ(inputs[0].PreStress().Action(), 1);
    EXPECT_DOUBLE_EQ(inputs[0].PreStress().Value(), 250e3);

    // The rewritten description places the same bars.
    app.generateRebar(app.pData()->getSection(0));
    const std::vector<CBar>& after = Section().m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(after[i].Position().x, before[i].Position().x, 1e-12);
        EXPECT_NEAR(after[i].Position().y, before[i].Position().y, 1e-12);
        EXPECT_DOUBLE_EQ(after[i].Diameter(), before[i].Diameter());
        EXPECT_EQ(after[i].Grade(), before[i].Grade());
    }
}

TEST_F(FacadeEdits, UnitTextRewritesProfilesAndLeavesBarsAlone)
{
    // A copy of the text before the update, so that the later comparison is against the old value.
    const std::wstring bars =
        Section().m_section.Component(0).Concrete().GetReinforcement().BarInputs()[0].Description();
    app.updateSections(false, L"mm");
    const CSecComp& component = Section().m_section.Component(0);
    EXPECT_EQ(component.UserDesc(), "STD R 500 300 (mm)");
    const CBarInput& input = component.Concrete().GetReinforcement().BarInputs()[0];
    EXPECT_EQ(input.Description(), bars);
    EXPECT_FALSE(input.UpdateGrade());
}

TEST_F(FacadeEdits, ProjectLevelSettersReachTheDocument)
{
    app.setTitles(Parse(R"({"jobTitle": "Bridge", "initials": "AB"})"));
    EXPECT_EQ(app.pData()->Title().JobTitle(), L"Bridge");
    EXPECT_EQ(app.pData()->Title().Initials(), L"AB");

    CUnit units;
    // The force factor of 1e-3 checked below shows that New took over these units: 1 N is shown as
    // 0.001 kN.
    units.SetUnitString(DIM_FORCE, L"kN");
    app.New(L"EC2_GB_04", units);
    EXPECT_EQ(app.pData()->NumSections(), 0);
    EXPECT_DOUBLE_EQ(app.pData()->Units().Conversion(DIM_FORCE), 1e-3);
    app.New();
    EXPECT_EQ(app.pData()->NumSections(), 0);
}

TEST(ConvertByUnit, MultipliesByTheDisplayFactor)
{
    CUnit units;
    units.SetUnitString(DIM_SECTION, L"mm");
    // The factor turns metres into the display unit: 1 m gives 1000 mm, and 0.0254 m gives 1 in.
    EXPECT_DOUBLE_EQ(ConvertByUnit(units, DIM_SECTION, 1.0), 1000.0);
    units.SetUnitString(DIM_SECTION, L"in");
    EXPECT_DOUBLE_EQ(ConvertByUnit(units, DIM_SECTION, 0.0254), 1.0);
}

} // namespace
