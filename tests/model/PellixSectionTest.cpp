/*
 * Pins how a section keeps its list of analysis tasks and how it is written to JSON and read back.
 * The first tests add, delete and update tasks and follow them by GUID, because a task's index
 * changes when an earlier one is deleted. Preload references count tasks and cases from 1, while
 * the methods take indices from 0, and many expected numbers rest on that difference. The
 * SectionJson fixture then builds one section of three components, whose written extents,
 * properties, bars and links are checked.
 */
#include "model/PellixSection.h"

#include "ModelTestSupport.h"
#include "VmData/CBar.h"
#include "VmData/CBarInput.h"
#include "VmData/CSecComp.h"
#include "VmData/CSecCompConc.h"
#include "VmData/Reinforcement.h"
#include "VmUtil/Json.h"
#include "VmUtil/MatType.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace PellixSectionTestLocal
{
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;

namespace
{
using Kavro::ModelTest::Parse;

// NaN stands for a missing coordinate or coefficient. It compares unequal even to itself, which
// the creep test relies on.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Geometry is stored and written in metres; a few roundings at most.
constexpr double kLengthTolerance = 1e-12;

/// A rectangle width × depth (y × z, metres) centred on (cy, cz), described as the page does.
CSecComp Rectangle(int materialType, double width, double depth, double cy = 0.0, double cz = 0.0)
{
    CSecComp component(materialType);
    // The depth comes before the width: 0.3 wide and 0.5 deep at (1, 0) gives "STD R 0.500000
    // 0.300000 (m) [T(1.000000|0.000000)]". std::to_string writes six decimals, so sizes finer
    // than a micrometre would be lost.
    const std::string description = "STD R " + std::to_string(depth) + " " + std::to_string(width) +
                                    " (m) [T(" + std::to_string(cy) + "|" + std::to_string(cz) +
                                    ")]";
    component.SetFromDesc(description, false);
    return component;
}

// Values are passed on unchecked, so a test can also make a bar at NaN or with no diameter and see
// what the writer does with it.
CBar Bar(double y, double z, double diameter, int grade = 0)
{
    CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(grade);
    return bar;
}

// componentCount is the number of components whose on/off switches are written. A task that holds
// no switches of its own needs the section's count to give the same text as one that was read from
// a file.
std::string TaskText(const AnalysisTask& task, std::uint64_t componentCount = 0)
{
    rapidjson::Document document;
    return GetJsonStringUtf8(task.toJson(document.GetAllocator(), false, false, componentCount));
}

// The notes "task 0" to "task 2" hold the index each task started with, so a copied task can be
// recognised.
PellixSection ThreeTasks()
{
    PellixSection section;
    for (int i = 0; i < 3; ++i)
        section.AddTask().m_user_notes = "task " + std::to_string(i);
    return section;
}
} // namespace

TEST(PellixSection, AddedTasksGetFreshGuids)
{
    PellixSection other = ThreeTasks();
    PellixSection section;
    AnalysisTask& added = section.AddTask(other.Task(1));
    // The notes are copied but the GUID is not, since two tasks with one GUID could no longer be
    // told apart.
    EXPECT_NE(added.GUID(), other.Task(1).GUID());
    EXPECT_EQ(added.m_user_notes, "task 1");
    EXPECT_EQ(section.Tasks().size(), 1u);
}

TEST(PellixSection, DeleteMovesLaterTasksUp)
{
    PellixSection section = ThreeTasks();
    // Taken before the deletion, because afterwards the same index means another task.
    const std::string guid1 = section.Task(1).GUID();
    const std::string guid2 = section.Task(2).GUID();
    section.DeleteTask(0);
    ASSERT_EQ(section.Tasks().size(), 2u);
    EXPECT_EQ(section.Task(0).GUID(), guid1);
    EXPECT_EQ(section.Task(1).GUID(), guid2);
}

TEST(PellixSection, DeleteCountsThePreloadReferencesDownWithTheTasks)
{
    // Tasks 1 to 5: task 3 is preloaded from task 2, task 5 from task 4, and task 4 holds a
    // preload naming task 1 that is switched off.
    PellixSection section;
    std::vector<std::string> guids;
    for (int i = 0; i < 5; ++i)
        guids.push_back(section.AddTask().GUID());
    // The first argument is an index from 0 and the second a number from 1: preload(2, 2, true)
    // loads the third task from the second.
    const auto preload = [&](int task, int reference, bool on)
    {
        section.Task(task).m_has_preload = on;
        section.Task(task).m_preload.taskRef = reference;
        section.Task(task).m_preload.caseRef = 1;
    };
    preload(2, 2, true);
    preload(4, 4, true);
    // The reference to task 1 is there but switched off, so it must not block the deletion of task
    // 1 below.
    preload(3, 1, false);
    // The GUID of the task that task `task`'s preload names.
    const auto named = [&](int task)
    { return section.Task(section.Task(task).m_preload.taskRef - 1).GUID(); };

    section.DeleteTask(0);
    ASSERT_EQ(section.Tasks().size(), 4u);
    // The task from index 2 is now at index 1, and its reference went from 2 to 1. It still names
    // the task with guids[1], which moved from index 1 to index 0.
    EXPECT_EQ(section.Task(1).m_preload.taskRef, 1);
    EXPECT_EQ(named(1), guids[1]);
    // The last task moved from index 4 to 3 and its reference from 4 to 3, which still means the
    // task with guids[3].
    EXPECT_EQ(section.Task(3).m_preload.taskRef, 3);
    EXPECT_EQ(named(3), guids[3]);
    EXPECT_EQ(section.Task(2).m_preload.taskRef, -1) << "the switched-off preload names no task";

    // A task that another task is preloaded from stays, and nothing changes.
    try
    {
        // Index 0 now holds the former second task, which the task at index 1 is preloaded from.
        // The message counts from 1 and calls it task 1.
        section.DeleteTask(0);
        ADD_FAILURE() << "a referenced task was deleted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(),
                     "Cannot delete the task 1 as it is referenced in another task(s).");
    }
    ASSERT_EQ(section.Tasks().size(), 4u);
    EXPECT_EQ(section.Task(0).GUID(), guids[1]);
    EXPECT_EQ(section.Task(1).m_preload.taskRef, 1);
    EXPECT_EQ(section.Task(3).m_preload.taskRef, 3);

    // Deleting after every referenced task leaves the references as they are.
    section.DeleteTask(3);
    // The deleted task had number 4, above the remaining reference to 1, so there is nothing to
    // count down.
    EXPECT_EQ(section.Task(1).m_preload.taskRef, 1);
    EXPECT_EQ(named(1), guids[1]);
}

TEST(PellixSection, TaskIndexErrors)
{
    PellixSection section = ThreeTasks();
    // Each wrong call is kept as a function, so that one loop can run them all inside the same try
    // block.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // Three tasks have the indices 0 to 2, so -1 and 3 are the nearest values outside at either
    // end.
    const std::vector<Case> cases = {
        {"Task(-1)", [&] { section.Task(-1); }, "The task does not exist"},
        {"Task(count)", [&] { section.Task(3); }, "The task does not exist"},
        {"DeleteTask(-1)", [&] { section.DeleteTask(-1); }, "Cannot delete a non-existant task"},
        {"DeleteTask(count)", [&] { section.DeleteTask(3); }, "Cannot delete a non-existant task"},
        {"UpdateTask(-1)", [&] { section.UpdateTask(-1, AnalysisTask()); },
         "Cannot update a non-existant task"},
        {"UpdateTask(count)", [&] { section.UpdateTask(3, AnalysisTask()); },
         "Cannot update a non-existant task"},
        {"IsCommonActiveComponentFound", [&] { section.IsCommonActiveComponentFound(0, 5); },
         "task parameter to check the common active component is out of range"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // For a negative index only the type of the exception is pinned, not its text.
    EXPECT_THROW(section.IsCommonActiveComponentFound(-1, 0), std::out_of_range);
    // None of the refused calls may have added or removed a task.
    EXPECT_EQ(section.Tasks().size(), 3u);
}

TEST(PellixSection, UpdateCopiesInputsAndKeepsResults)
{
    PellixSection section = ThreeTasks();
    AnalysisTask& stored = section.Task(1);
    // An analysed case and a moment slice stand for results. The edited task has neither, so they
    // would be lost if UpdateTask replaced the whole task.
    stored.AddToAnalysedCasesList(0);
    stored.m_moment_slices[0] = {0};
    const std::string guid = stored.GUID();

    AnalysisTask edited;
    edited.m_state = LOADSTATE_SLS;
    edited.m_load_term = LOADTERM_LONG;
    edited.m_creep_coefficients[0] = 2.5;
    edited.addCase(AnalysisCase(Vec3<double>(10.0, 0.0, 0.0)));
    edited.m_has_preload = true;
    edited.m_preload.taskRef = 1;
    edited.m_preload.caseRef = 1;
    edited.m_user_notes = "edited";
    section.UpdateTask(1, edited);

    // Fetched again by index, so that the check sees what the section now holds at that place.
    const AnalysisTask& updated = section.Task(1);
    EXPECT_EQ(updated.GUID(), guid);
    EXPECT_TRUE(updated.IsCaseAnalysed(0));
    EXPECT_EQ(updated.m_moment_slices.size(), 1u);
    // Comparing the written texts covers the inputs in one step. They agree although only the
    // stored task has an analysed case, so the text does not carry that result.
    EXPECT_EQ(TaskText(updated), TaskText(edited));
}

TEST(PellixSection, CaseUsedForComponentPreload)
{
    PellixSection section = ThreeTasks();
    AnalysisTask& later = section.Task(2);
    later.m_has_preload = true;
    later.m_preload.taskRef = 1; // task 0
    later.m_preload.caseRef = 3; // case 2
    struct Case
    {
        int task;
        int taskCase;
        bool used;
    };
    // taskRef 1 and caseRef 3 mean index 0 and index 2, so {0, 2} is the one pair in use. The
    // others miss by the case, by the task, or name the task that holds the preload.
    for (const auto& c :
         std::vector<Case>{{0, 2, true}, {0, 1, false}, {1, 2, false}, {2, 2, false}})
    {
        SCOPED_TRACE(std::to_string(c.task) + "/" + std::to_string(c.taskCase));
        EXPECT_EQ(section.IsCaseUsedForComponentPreload(c.task, c.taskCase), c.used);
    }
    // Switching the preload off leaves its numbers in place, and they must then no longer count.
    later.m_has_preload = false;
    EXPECT_FALSE(section.IsCaseUsedForComponentPreload(0, 2));
}

TEST(PellixSection, ComponentQueries)
{
    PellixSection section;
    section.m_section.AddComponent(Rectangle(Kavro::MAT_STEEL, 0.2, 0.2));
    section.m_section.AddComponent(Rectangle(Kavro::MAT_CONCRETE, 0.3, 0.5));
    section.AddTask();                                          // both
    // The switches are keyed by component index, and a component without an entry is active.
    // Turning off component 1 therefore leaves the steel one.
    section.AddTask().m_component_active_states = {{1, false}}; // steel only
    section.AddTask().m_component_active_states = {{0, false}}; // concrete only

    EXPECT_TRUE(section.hasConcreteComponent(0));
    EXPECT_FALSE(section.hasConcreteComponent(1));
    EXPECT_TRUE(section.hasConcreteComponent(2));
    // Tasks 0 and 1 share the steel component. Tasks 1 and 2 have one active component each, and
    // not the same one, so they share none.
    EXPECT_TRUE(section.IsCommonActiveComponentFound(0, 1));
    EXPECT_FALSE(section.IsCommonActiveComponentFound(1, 2));
}

TEST(PellixSection, SameCreepOfPreloadedTask)
{
    // P is the task at index 0 and Q the one at index 1, passed in that order to the query.
    struct Case
    {
        const char* name;
        LoadTerm termP;
        LoadTerm termQ;
        double creepP;
        double creepQ;
        bool same;
    };
    // The first two cases lie on either side of the limit: differences of 0.0000005 and 0.00001.
    // With short-term loading on both sides the coefficients do not matter, so 2 and 3 count as
    // the same. The NaN case fails if the comparison is turned round to ask whether the difference
    // is too large.
    const std::vector<Case> cases = {
        {"within 1e-6", LOADTERM_LONG, LOADTERM_LONG, 2.0, 2.0000005, true},
        {"beyond 1e-6", LOADTERM_LONG, LOADTERM_LONG, 2.0, 2.00001, false},
        {"different terms", LOADTERM_LONG, LOADTERM_INTER, 2.0, 2.0, false},
        {"both short term", LOADTERM_SHORT, LOADTERM_SHORT, 2.0, 3.0, true},
        {"NaN differs", LOADTERM_LONG, LOADTERM_LONG, kNaN, kNaN, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PellixSection section;
        section.m_section.AddComponent(Rectangle(Kavro::MAT_CONCRETE, 0.3, 0.5));
        section.m_section.AddComponent(Rectangle(Kavro::MAT_CONCRETE, 0.3, 0.5, 1.0));
        section.AddTask();
        section.AddTask();
        // The references are taken once both tasks are in the section, since another AddTask might
        // move the tasks.
        AnalysisTask& p = section.Task(0);
        AnalysisTask& q = section.Task(1);
        p.m_load_term = c.termP;
        q.m_load_term = c.termQ;
        p.m_creep_coefficients[0] = c.creepP;
        q.m_creep_coefficients[0] = c.creepQ;
        // Component 1 differs a lot but is left out of task q: it does not count.
        p.m_creep_coefficients[1] = 9.0;
        q.m_component_active_states[1] = false;
        EXPECT_EQ(section.DoesPreloadedTaskHasSameCreep(0, 1), c.same);
    }
}

TEST(PellixSection, PolygonPointsWithNaNAreDropped)
{
    const PellixSection section;
    rapidjson::Document document;
    // Of the five points of the solid polygon one has a NaN y and one a NaN z, and either is
    // enough to drop the point. Three points remain, in their old order.
    const std::vector<CPolygon> polygons = {
        CPolygon({{0.0, 0.0}, {kNaN, 1.0}, {1.0, 0.0}, {1.0, kNaN}, {1.0, 1.0}}, POLY_SOLID),
        CPolygon({{0.2, 0.2}, {0.4, 0.2}, {0.4, 0.4}}, POLY_VOID)};
    const std::string text =
        GetJsonStringUtf8(section.PolygonsToJson(document.GetAllocator(), polygons));
    // The whole text is compared, so the order of the members and the form of the numbers, 0.0
    // rather than 0, are fixed as well.
    EXPECT_EQ(text, R"([{"isVoid":false,"points":[{"y":0.0,"z":0.0},{"y":1.0,"z":0.0},)"
                    R"({"y":1.0,"z":1.0}]},{"isVoid":true,"points":[{"y":0.2,"z":0.2},)"
                    R"({"y":0.4,"z":0.2},{"y":0.4,"z":0.4}]}])");
}

// Holds one section with a component for each special case of the writer. GoogleTest builds a new
// fixture for every test, so a test may change the section without touching the others.
class SectionJson : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Component 0 is concrete without polygons; component 1 a 0.3 × 0.5 concrete rectangle
        // centred at (1, 0) with bars, a link and a link bar input after a line of bars;
        // component 2 a 0.2 × 0.1 steel plate centred at (0, 1).
        section.m_section.AddComponent(CSecComp(Kavro::MAT_CONCRETE));
        CSecComp concrete = Rectangle(Kavro::MAT_CONCRETE, 0.3, 0.5, 1.0, 0.0);
        // Two of the four bars are good. The second has no y and the third no diameter; the
        // component keeps both, and it depends on the part of the JSON whether they are written.
        concrete.SetBars({Bar(1.0, -0.2, 0.02, 1), Bar(kNaN, 0.0, 0.02), Bar(1.1, 0.2, 0.0),
                          Bar(0.0, 0.0, 0.012)});
        concrete.SetLinks({Link{2, 0.01, "M 0.9 -0.2 L 1.1 -0.2"}});
        // The order matters: the line of bars is input 0 and the link is input 1, which
        // LinksCountEveryComponent expects as the link's position.
        Reinforcement reinforcement;
        reinforcement.AddBarInput(CBarInput(L"LINE (mm) 900,-200 1100,-200 4H16"));
        reinforcement.AddBarInput(CBarInput(L"LINK H10"));
        concrete.Concrete().SetReinforcement(reinforcement);
        section.m_section.AddComponent(concrete);
        section.m_section.AddComponent(Rectangle(Kavro::MAT_STEEL, 0.2, 0.1, 0.0, 1.0));

        AnalysisTask& task = section.AddTask();
        task.m_state = LOADSTATE_ULS_SLS;
        task.addCase(AnalysisCase(Vec3<double>(100.0, 5.0, 0.0)));
        task.m_creep_coefficients[1] = 2.0;
    }

    // Writes the section as it is at the time of the call, so a test can change it and write it
    // again.
    std::string Text(bool withoutCases = false, bool withoutOutputOptions = false) const
    {
        rapidjson::Document document;
        return GetJsonStringUtf8(section.toJson(document.GetAllocator(), units, rebarHelper,
                                                withoutCases, withoutOutputOptions));
    }

    PellixSection section;
    // Used for both writing and reading, so the numbers in the text mean the same on the way back.
    CUnit units;
    Kavro::Util::CRebarHelper rebarHelper;
};

TEST_F(SectionJson, ExtentsAndPropertiesOfEachComponent)
{
    const auto json = Parse(Text());
    // Box over both rectangles: y from −0.1 (plate) to 1.15 (concrete), z from −0.25 to 1.05.
    const auto& extents = json["extents"];
    // The plate gives the least y, 0 − 0.2 / 2, and the greatest z, 1 + 0.1 / 2. The concrete
    // gives the greatest y, 1 + 0.3 / 2, and the least z, −0.5 / 2.
    EXPECT_NEAR(extents["yMin"].GetDouble(), -0.1, kLengthTolerance);
    EXPECT_NEAR(extents["yMax"].GetDouble(), 1.15, kLengthTolerance);
    EXPECT_NEAR(extents["zMin"].GetDouble(), -0.25, kLengthTolerance);
    EXPECT_NEAR(extents["zMax"].GetDouble(), 1.05, kLengthTolerance);

    const auto& properties = json["properties"];
    // An assertion, because the checks below index both elements.
    ASSERT_EQ(properties.Size(), 2u) << "the component without polygons writes nothing";
    // Each element carries its own component's properties although component 0 came first:
    // 0.3 × 0.5 = 0.15 centred at (1, 0), then 0.2 × 0.1 = 0.02 centred at (0, 1).
    EXPECT_NEAR(properties[0]["analysis"]["area"].GetDouble(), 0.15, kLengthTolerance);
    EXPECT_NEAR(properties[0]["analysis"]["centroid"]["cy"].GetDouble(), 1.0, kLengthTolerance);
    // Width times depth cubed over 12, here 0.003125. Swapping width and depth would give 0.5 ×
    // 0.3³ / 12 = 0.001125.
    EXPECT_NEAR(properties[0]["analysis"]["localAxis"]["iyy"].GetDouble(),
                0.3 * 0.5 * 0.5 * 0.5 / 12.0, kLengthTolerance);
    EXPECT_NEAR(properties[1]["analysis"]["area"].GetDouble(), 0.02, kLengthTolerance);
    EXPECT_NEAR(properties[1]["analysis"]["centroid"]["cz"].GetDouble(), 1.0, kLengthTolerance);
    EXPECT_FALSE(properties[1].HasMember("links")) << "steel has no links";
    EXPECT_FALSE(properties[1].HasMember("bars"));

    const auto& bars = properties[0]["bars"];
    ASSERT_EQ(bars.Size(), 2u) << "the NaN bar and the bar without diameter are left out";
    EXPECT_EQ(bars[0]["grade"].GetInt(), 1);
    // Compared exactly, since the position is written as it was set, with no calculation in
    // between.
    EXPECT_EQ(bars[0]["z"].GetDouble(), -0.2);
    EXPECT_EQ(bars[1]["diameter"].GetDouble(), 0.012);
    const auto& links = properties[0]["links"];
    ASSERT_EQ(links.Size(), 1u);
    EXPECT_EQ(links[0]["grade"].GetInt(), 2);
    EXPECT_STREQ(links[0]["path"].GetString(), "M 0.9 -0.2 L 1.1 -0.2");
    // A rectangle has four points; the first is not repeated to close the path.
    EXPECT_EQ(properties[0]["paths"][0]["points"].Size(), 4u);
}

TEST_F(SectionJson, TasksReadBackAsValues)
{
    const std::string text = Text();
    const auto json = Parse(text);
    rapidjson::Document document;
    ASSERT_TRUE(json.HasMember("tasks"));
    ASSERT_EQ(json["tasks"].Size(), 1u);
    EXPECT_TRUE(json.HasMember("rebarPercentage"));
    // Switches written for every component of the section, all on.
    EXPECT_EQ(json["tasks"][0]["componentActiveStates"].Size(), 3u);

    // The bar without a position and the bar without a diameter cannot be read back: the
    // reader names the first of them. Without them the section reads back.
    try
    {
        // The message counts bars from 1, so "bar 2" is the bar at index 1, whose y was NaN.
        const PellixSection refused(json, units);
        ADD_FAILURE() << "a bar at NaN was read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("bar 2 \"y\""), std::string::npos) << error.what();
    }
    rapidjson::Document readable;
    // A deep copy, because json is still needed unchanged for the comparisons further down.
    readable.CopyFrom(json, readable.GetAllocator());
    auto& bars = readable["components"][1]["bars"];
    // The components list holds all four bars, while the properties above held only the two that
    // can be drawn. The components are what the reader builds the section from.
    ASSERT_EQ(bars.Size(), 4u);
    // Erases the range from index 1 up to but not including 3, which is the bar at NaN and the bar
    // without diameter.
    bars.Erase(bars.Begin() + 1, bars.Begin() + 3);

    const PellixSection back(readable, units);
    ASSERT_EQ(back.Tasks().size(), 1u);
    // The switches written for the section's three components come back as the task's own.
    EXPECT_EQ(back.Tasks()[0].m_component_active_states.size(), 3u);
    // The section's own task has no switches, so it is written with a count of 3. The task read
    // back already carries its three.
    EXPECT_EQ(TaskText(back.Tasks()[0]), TaskText(section.Tasks()[0], 3));

    // The definition's reader may move the section (it places the compound geometry), so the
    // written extents and properties are compared by what a move keeps: spans, areas and second
    // moments about the components' own centroids.
    const auto again = Parse(
        GetJsonStringUtf8(back.toJson(document.GetAllocator(), units, rebarHelper, false, false)));
    const auto span = [](const rapidjson::Value& extents, const char* low, const char* high)
    { return extents[high].GetDouble() - extents[low].GetDouble(); };
    // The spans follow from the extents of the first text: 1.15 + 0.1 = 1.25 in y and 1.05 + 0.25
    // = 1.3 in z.
    EXPECT_NEAR(span(again["extents"], "yMin", "yMax"), 1.25, kLengthTolerance);
    EXPECT_NEAR(span(again["extents"], "zMin", "zMax"), 1.3, kLengthTolerance);
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(again["properties"].Size(), json["properties"].Size());
    for (rapidjson::SizeType i = 0; i < json["properties"].Size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& written = json["properties"][i]["analysis"];
        const auto& reread = again["properties"][i]["analysis"];
        EXPECT_NEAR(reread["area"].GetDouble(), written["area"].GetDouble(), kLengthTolerance);
        for (const char* key : {"iyy", "izz", "iyz"})
            EXPECT_NEAR(reread["localAxis"][key].GetDouble(), written["localAxis"][key].GetDouble(),
                        kLengthTolerance);
        EXPECT_EQ(again["properties"][i]["paths"][0]["points"].Size(),
                  json["properties"][i]["paths"][0]["points"].Size());
    }
    // A task gets a new GUID on reading, so GUIDs cannot link the tasks of a file to those in
    // memory.
    EXPECT_NE(back.Tasks()[0].GUID(), section.Tasks()[0].GUID());
    EXPECT_EQ(back.Tasks()[0].m_cases.size(), 1u);
    EXPECT_EQ(back.Tasks()[0].m_creep_coefficients, section.Tasks()[0].m_creep_coefficients);
    EXPECT_EQ(back.m_section.NumComponent(), 3);

    // Both switches on: the task is still written, but without its cases and its output options.
    const auto reduced = Parse(Text(true, true));
    EXPECT_FALSE(reduced["tasks"][0].HasMember("cases"));
    EXPECT_FALSE(reduced["tasks"][0].HasMember("outputOptions"));

    section.ClearTasks();
    // With no tasks the member is left out rather than written as an empty list. This comes last
    // because it empties the fixture's section.
    EXPECT_FALSE(Parse(Text()).HasMember("tasks"));
}

TEST_F(SectionJson, LinksCountEveryComponent)
{
    rapidjson::Document document;
    const auto json =
        Parse(GetJsonStringUtf8(section.LinksToJson(document.GetAllocator(), units, rebarHelper)));
    // Component 0 has no polygons and component 2 is steel, which leaves one entry. It keeps the
    // index 1 it has in the section, so a caller can go back from the entry to its component.
    ASSERT_EQ(json.Size(), 1u) << "only the concrete component with polygons";
    EXPECT_EQ(json[0]["iComp"].GetInt(), 1) << "the component without polygons still counts";
    const auto& links = json[0]["componentLinks"];
    // Only the link is listed, but its iGroup is counted with the line of bars before it: 0 for
    // the line, 1 for the link.
    ASSERT_EQ(links.Size(), 1u);
    EXPECT_EQ(links[0]["iGroup"].GetInt(), 1) << "position among all bar inputs";
    EXPECT_TRUE(links[0]["barInput"].IsObject());
}

} // namespace PellixSectionTestLocal
