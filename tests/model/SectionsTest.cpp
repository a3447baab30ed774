/*
 * Exercises a document of sections through its public interface: grade references in JSON,
 * generation of bars and links, storing and reordering of sections, the reduced section for the
 * solver, change detection, overlap between tasks and the JSON sent back to the page. Most tests
 * build a component from a profile text, attach bar inputs or finished bars, put it in a section
 * and pass that to the document or to a generator; results are then read from the section, not
 * from the local component. Profiles and bar descriptions are in millimetres while stored
 * positions, diameters and areas are in metres. Component IDs in the JSON count from 1, component
 * indices in C++ from 0. Grade names and labels are taken from the document under test, so that
 * the tests depend on the length of its lists but not on their wording.
 */
#include "model/CPellixData.h"
#include "model/CPositionRebar.h"

#include "ModelTestSupport.h"
#include "VmData/CBarInput.h"
#include "VmData/CLink.h"
#include "VmData/CPreStress.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Kavro::ModelTest::Parse;
using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::AnalysisCase;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::Pellix::CPositionRebar;

// Narrows the library's wide text, so that it can be spliced into JSON literals and bar
// descriptions and compared with std::string.
std::string Utf8(const std::wstring& text)
{
    return to_string(text);
}

// Serialises a JSON value so that two values can be compared as text. Unlike RapidJSON's own ==,
// this also notices a changed order of members.
std::string Compact(const rapidjson::Value& value)
{
    return Util::JSONUtility::GetJsonStringUtf8(value);
}

/// A bar description's grade written in quotes, so that labels of any length are read.
std::string Quoted(const std::wstring& grade)
{
    return "\"" + Utf8(grade) + "\"";
}

// Makes a concrete component from a profile text, without bars or bar inputs. The default grade 0
// is the first entry of the concrete list, so a test that names no grade still refers to an
// existing one.
CSecComp Concrete(const std::string& description, int grade = 0)
{
    CSecComp component(MAT_CONCRETE, 0);
    component.SetFromDesc(description, true);
    component.SetMaterialGrade(grade);
    return component;
}

// Only records the description on the component. Bars and links appear when a generator has run
// over the section that holds the component, so this has to be called before the component is
// added to the section.
void AddInput(CSecComp& component, const std::string& description,
              const CPreStress& preStress = CPreStress())
{
    CBarInput input(to_wstring(description));
    input.SetPreStress(preStress);
    component.Concrete().GetReinforcement().AddBarInput(input);
}

// Takes both helpers, the concrete code and the units from one document. A label quoted in a bar
// description is looked up among that document's grades, so descriptions should quote labels of
// the same `data`.
CPositionRebar Generator(CPellixData& data)
{
    return CPositionRebar(data.GenerateRebarHelper(), data.GenerateBarHelper(),
                          Design::CConcCode(data.concreteCode().CodeId(), -1), data.Units());
}

// A 16 mm bar at the origin with label and grade set independently of each other. Giving it a
// grade that the label does not stand for shows afterwards whether the label was converted.
CBar LabelledBar(const std::wstring& label, int grade)
{
    CBar bar;
    bar.SetDiameter(0.016);
    bar.SetPosition({0.0, 0.0});
    bar.SetGrade(grade);
    bar.SetLabel(label);
    return bar;
}

// Passes only if `call` throws something derived from std::exception with exactly this text. The
// type of the exception is not looked at, so tests that care about it add an EXPECT_THROW.
// ADD_FAILURE does not end the test, so later expectations still run.
template <class Call> void ExpectMessage(Call call, const std::string& message)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    }
    catch (const std::exception& error)
    {
        // One side is a std::string, so the comparison is by content and not by pointer.
        EXPECT_EQ(error.what(), message);
    }
}

// Names and indices --------------------------------------------------------------------------

TEST(MaterialReferences, GradeNamesBecomeIndicesOfTheirOwnList)
{
    // Each grade text is searched in the list that the component's own material selects: the
    // concrete name at index 2 gives 2, the steel name at index 1 gives 1. The same text in a
    // component without a material has no list to be searched in.
    const CPellixData data;
    const std::string third = Utf8(data.ConcreteMaterial(2).Name());
    const std::string steel = Utf8(data.SteelMaterial(1).Name());
    const std::string rebarLabel = Utf8(data.ReinforcementMaterial(1).Label());
    // The last array entry is a plain string. The conversion has to step over it instead of
    // reading members from it.
    rapidjson::Document json = Parse(R"({"components": [
        {"material": "concrete", "grade": ")" +
                                     third + R"("},
        {"material": "concrete", "grade": "no such grade"},
        {"material": "concrete", "grade": 7},
        {"material": "steel", "grade": ")" +
                                     steel + R"("},
        {"material": "reinforcement", "grade": ")" +
                                     rebarLabel + R"("},
        {"material": "concrete", "grade": ""},
        {"grade": ")" + third + R"("},
        "not a component"]})");

    // Works in place and keeps the array's order, so the results can be checked by position.
    data.ChangeMaterialNamesToIndices(json);

    const rapidjson::Value& components = json["components"];
    EXPECT_EQ(components[0]["grade"].GetInt(), 2);
    // -1 stands for a text that matches no grade; the empty text in component 5 ends up the same.
    EXPECT_EQ(components[1]["grade"].GetInt(), -1);
    EXPECT_EQ(components[2]["grade"].GetInt(), 7); // already an index
    EXPECT_EQ(components[3]["grade"].GetInt(), 1);
    EXPECT_EQ(components[4]["grade"].GetInt(), 1); // a reinforcement label matches too
    EXPECT_EQ(components[5]["grade"].GetInt(), -1);
    EXPECT_TRUE(components[6]["grade"].IsString()); // no material: left alone
}

// The way back from index to name. Values that point at no list entry become the empty text and do
// not throw, and a grade that is a text already stays as it is.
TEST(MaterialReferences, IndicesBecomeNamesAndOutsideTheListGivesEmptyText)
{
    const CPellixData data;
    // The two counts test both sides of the upper bound: the concrete entry uses the count itself,
    // the first index past the list, and the FRP entry uses the count less one, the last index in
    // it.
    const int concreteCount = data.NumGrade(MAT_CONCRETE);
    const int frpCount = data.NumGrade(MAT_FRP);
    rapidjson::Document json(rapidjson::kObjectType);
    json = Parse(R"({"components": [
        {"material": "concrete", "grade": 2},
        {"material": "concrete", "grade": -1},
        {"material": "concrete", "grade": )" +
                 std::to_string(concreteCount) + R"(},
        {"material": "frp", "grade": )" +
                 std::to_string(frpCount - 1) + R"(},
        {"material": "reference", "grade": 0},
        {"material": "concrete", "grade": "C20/25"},
        {"material": "concrete", "grade": 2.0},
        {"material": "concrete", "grade": 1e12}]})");

    data.ChangeMaterialIndicesToNames(json, json.GetAllocator());

    const rapidjson::Value& components = json["components"];
    EXPECT_EQ(std::string(components[0]["grade"].GetString()),
              Utf8(data.ConcreteMaterial(2).Name()));
    EXPECT_EQ(std::string(components[1]["grade"].GetString()), "");
    EXPECT_EQ(std::string(components[2]["grade"].GetString()), "");
    EXPECT_EQ(std::string(components[3]["grade"].GetString()),
              Utf8(data.FrpMaterial(frpCount - 1).Name()));
    EXPECT_EQ(std::string(components[4]["grade"].GetString()), ""); // a type without a list
    EXPECT_EQ(std::string(components[5]["grade"].GetString()), "C20/25");
    // A whole number written as a double, 2.0, is accepted as index 2. The value 1e12 does not fit
    // into an int and has to give the empty text, not the name at some wrapped index.
    EXPECT_EQ(std::string(components[6]["grade"].GetString()),
              Utf8(data.ConcreteMaterial(2).Name()));
    EXPECT_EQ(std::string(components[7]["grade"].GetString()), "");
}

// Every bar starts with grade 7, which none of the expected conversions gives. A 7 afterwards
// therefore means that the bar was left alone, and another value that its label was handled.
TEST(MaterialReferences, BarLabelsBecomeReinforcementGradeIndices)
{
    const CPellixData data;
    const auto& grades = data.getMaterials()->reinforcement;
    // Grades 0 to 2 are used below. Label and name of grade 1 have to differ, or a match by label
    // could not be told from a match by name.
    ASSERT_GE(grades.size(), 3U);
    ASSERT_NE(grades[1].Label(), grades[1].Name());
    CSection section;
    CSecComp component = Concrete("STD R 500 300");
    component.SetBars({LabelledBar(grades[1].Label(), 7), LabelledBar(grades[2].Name(), 7),
                       LabelledBar(grades[0].Label(), 7), LabelledBar(L"no such label", 7),
                       LabelledBar(L"", 7)});
    section.AddComponent(component);
    // A steel component has no concrete part: nothing to convert.
    section.AddComponent(CSecComp(MAT_STEEL, 0));

    data.ConvertBarLabelToGrade(section);

    const std::vector<CBar>& bars = section.Component(0).Concrete().Bars();
    EXPECT_EQ(bars[0].Grade(), 1);
    // This bar carried the grade's name instead of its label: both are accepted.
    EXPECT_EQ(bars[1].Grade(), 2);
    EXPECT_EQ(bars[2].Grade(), 0);
    EXPECT_EQ(bars[3].Grade(), 0); // unmatched labels fall back to the first grade
    EXPECT_EQ(bars[4].Grade(), 7); // no label: untouched
}

// Spiral links -------------------------------------------------------------------------------

TEST(MaterialReferences, SpiralMarkIsRemovedOnlyWhereTheShapeCannotCarryIt)
{
    // The spiral mark is the S at the end of a link description, in either case and also after a
    // space. Only the letter is taken off, so "LINK H10 s" becomes "LINK H10 " with its space
    // kept. The group type is matched in either case too.
    rapidjson::Document json = Parse(R"({"components": [
        {"material": "concrete", "profile": "STD R 500 300", "reinforcement": {"groups": [
            {"type": "LINK", "description": "LINK H10S"},
            {"type": "link", "description": "LINK H10 s"},
            {"type": "PERIM", "description": "PERIM 8H16S"},
            {"type": "LINK", "description": "LINK H10"}]}},
        {"material": "concrete", "profile": "STD CHS 500 50", "reinforcement": {"groups": [
            {"type": "LINK", "description": "LINK H10S"}]}},
        {"material": "steel", "profile": "STD R 500 300", "reinforcement": {"groups": [
            {"type": "LINK", "description": "LINK H10S"}]}}]})");
    // A deep copy made before the call. The correction changes `json` in place, and the components
    // that must stay as they were need something to be compared with.
    const rapidjson::Value before(json, json.GetAllocator());

    CPellixData::ApplySpiralLinkCorrection(json, json.GetAllocator());

    const rapidjson::Value& rectangle = json["components"][0]["reinforcement"]["groups"];
    EXPECT_STREQ(rectangle[0]["description"].GetString(), "LINK H10");
    EXPECT_STREQ(rectangle[1]["description"].GetString(), "LINK H10 ");
    EXPECT_STREQ(rectangle[2]["description"].GetString(), "PERIM 8H16S"); // bars: never
    EXPECT_STREQ(rectangle[3]["description"].GetString(), "LINK H10");
    // The circular hollow section and the steel component are left as they were.
    EXPECT_EQ(Compact(json["components"][1]), Compact(before["components"][1]));
    EXPECT_EQ(Compact(json["components"][2]), Compact(before["components"][2]));
}

// The beginning of the profile decides, whatever its case. The shape code has to be matched as a
// whole: "STD RC" is accepted although "STD R" is not, and "STD RHS" is refused. A lone "STD", an
// empty text and a GEO outline name no such shape.
TEST(MaterialReferences, SpiralCapableShapesAreRecognisedByTheirBeginning)
{
    const struct
    {
        const char* profile;
        bool supported;
    } cases[] = {
        {"STD C 500", true},
        {"std e 400 300", true},
        {"STD CHS 500 50", true},
        {"Std Oval 600 300", true},
        {"STD RC 500 300 50", true},
        {"STD R 500 300", false},
        {"STD RHS 400 200 10", false},
        {"STD", false},
        {"", false},
        {"GEO P M(0|0) L(1|0) L(0|1)", false},
    };
    for (const auto& c : cases)
    {
        // Adds the profile to the message of a failing expectation, which would otherwise not tell
        // which row of the table failed.
        SCOPED_TRACE(c.profile);
        EXPECT_EQ(CPellixData::IsComponentShapeSpiralLinkSupported(c.profile), c.supported);
    }
}

// Rebar generation ---------------------------------------------------------------------------

TEST(RebarGeneration, LineOfBarsLandsWhereTheDescriptionPutsIt)
{
    CPellixData data;
    CSection section;
    CSecComp component = Concrete("STD R 500 300");
    // Measured from the centroid of the 300 mm wide, 500 mm deep rectangle, in millimetres.
    AddInput(component,
             "LINE -100,-200 100,-200 3 " + Quoted(data.ReinforcementMaterial(1).Label()) + "16");
    section.AddComponent(component);

    // The generator writes into the section's own component, so the bars are read from the section
    // and not from the local `component`.
    Generator(data).GenerateRebar(section);

    const std::vector<CBar>& bars = section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 3U);
    // Three bars over the 200 mm from -100 to 100 are 200 / (3 - 1) = 100 mm apart, which gives
    // -0.1, 0 and 0.1 m. These are compared with Position().x, the first coordinate of the
    // description; the second, -200 mm, is the same for all three.
    const double y[] = {-0.1, 0.0, 0.1};
    for (std::size_t i = 0; i < bars.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bars[i].Position().x, y[i], 1e-12);
        EXPECT_NEAR(bars[i].Position().y, -0.2, 1e-12);
        EXPECT_DOUBLE_EQ(bars[i].Diameter(), 0.016);
        // The quoted label has been resolved to its index 1, so the bar needs no label text of its
        // own and carries an empty one. The group id is the position of the input that made the
        // bar, here the only one.
        EXPECT_EQ(bars[i].Grade(), 1);
        EXPECT_EQ(bars[i].groupId(), 0);
        EXPECT_EQ(bars[i].GetPreload().kind, PRELOAD_NONE);
        EXPECT_TRUE(bars[i].Label().empty());
    }
}

// Grade 0 and the last grade are the two ends of the label search. A search that skipped either of
// them would give another grade or no bar at all.
TEST(RebarGeneration, BarsTakeTheGradeThatTheLabelNamesFirstAndLastIncluded)
{
    CPellixData data;
    const int last = data.NumGrade(MAT_REINFORCEMENT) - 1;
    for (const int grade : {0, last})
    {
        SCOPED_TRACE(grade);
        // A new section for each grade, so that the single bar counted below can only come from
        // this pass.
        CSection section;
        CSecComp component = Concrete("STD R 500 300");
        AddInput(component,
                 "POINT 0,0 " + Quoted(data.ReinforcementMaterial(grade).Label()) + "20");
        section.AddComponent(component);
        Generator(data).GenerateRebar(section);
        const std::vector<CBar>& bars = section.Component(0).Concrete().Bars();
        ASSERT_EQ(bars.size(), 1U);
        EXPECT_EQ(bars[0].Grade(), grade);
    }
}

// Actions 0, 1 and 2 stand for strain, force and stress; -1 and 7 are outside that range and give
// PRELOAD_NONE. Each row is checked twice, once on PreloadKind itself and once on the bars that a
// generator makes from an input with that action.
TEST(RebarGeneration, PreloadKindFollowsThePrestressAction)
{
    const struct
    {
        int action;
        std::uint8_t kind;
    } cases[] = {{0, PRELOAD_STRAIN},
                 {1, PRELOAD_FORCE},
                 {2, PRELOAD_STRESS},
                 {-1, PRELOAD_NONE},
                 {7, PRELOAD_NONE}};
    CPellixData data;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(CPositionRebar::PreloadKind(c.action), c.kind);
        CSection section;
        CSecComp component = Concrete("STD R 500 300");
        // Two points make two bars, which shows that the preload reaches each bar of the input and
        // not just the first.
        AddInput(component,
                 "POINT 0,0 50,0 " + Quoted(data.ReinforcementMaterial(0).Label()) + "16",
                 CPreStress(c.action, 1234.5, 1.0, true));
        section.AddComponent(component);
        Generator(data).GenerateRebar(section);
        const std::vector<CBar>& bars = section.Component(0).Concrete().Bars();
        ASSERT_EQ(bars.size(), 2U);
        for (const CBar& bar : bars)
        {
            EXPECT_EQ(bar.GetPreload().kind, c.kind);
            // The value arrives in all five rows, also where the kind is PRELOAD_NONE. A value
            // other than zero is therefore no sign that a bar is preloaded; the kind has to be
            // asked.
            EXPECT_EQ(bar.GetPreload().value, 1234.5);
        }
    }
}

TEST(RebarGeneration, LinkPathTexts)
{
    // A segment holds its starting point and the radius of the side that leaves it. Radius 0 gives
    // a straight L to the next point: from (0, 0) to (100, 0). The second segment has radius 50
    // and no successor, so its arc runs back to the first point, which is why the text ends in 0
    // 0. The syntax is that of SVG paths.
    CLinkLoop example;
    example.AddSegment({0.0, 0.0}, 0.0);
    example.AddSegment({100.0, 0.0}, 50.0);
    EXPECT_EQ(CPositionRebar::LinkPath(example), "M 0.000000 0.000000 L 100.000000 0.000000 A "
                                                 "50.000000 50.000000 0 0 1 0.000000 0.000000");

    // With a single point the closed flag makes the difference. A closed loop has no side to draw
    // and gives the empty text; an open one gives a line from the point to itself.
    CLinkLoop single;
    single.AddSegment({1.0, 2.0}, 0.0);
    single.SetClosed(true);
    EXPECT_EQ(CPositionRebar::LinkPath(single), "");
    single.SetClosed(false);
    EXPECT_EQ(CPositionRebar::LinkPath(single), "M 1.000000 2.000000 L 1.000000 2.000000");

    // Without segments there is no point for the opening M, so the text is empty.
    EXPECT_EQ(CPositionRebar::LinkPath(CLinkLoop()), "");
}

// Four components start with the same old link. Only the one with a LINK input has its links made
// anew; a component with nothing but bar inputs, one without polygons and a steel one keep what
// they had. Replacing links everywhere would lose those that were given without an input.
TEST(RebarGeneration, LinkZonesBecomeLinksWhileOtherComponentsKeepTheirs)
{
    CPellixData data;
    // Grade 3 and 8 mm differ from the grade 1 and 10 mm of the generated link, so the old link
    // cannot pass for the new one.
    const Link stale{3, 0.008, "M 0 0"};
    CSection section;

    CSecComp linked = Concrete("STD R 500 300");
    linked.SetCover(CCover(0.03));
    AddInput(linked, "LINK " + Quoted(data.ReinforcementMaterial(1).Label()) + "10");
    linked.SetLinks({stale});
    section.AddComponent(linked);

    // Moved 1000 mm sideways, which keeps it clear of the first rectangle, only 300 mm wide.
    CSecComp barsOnly = Concrete("STD R 500 300 [T(1000|0)]");
    AddInput(barsOnly, "POINT 0,0 " + Quoted(data.ReinforcementMaterial(0).Label()) + "16");
    barsOnly.SetLinks({stale});
    section.AddComponent(barsOnly);

    // Never given a profile, so it has no outline in which anything could be placed. Its bar and
    // its link have to come through the generation as they are.
    CSecComp noPolygons(MAT_CONCRETE, 0);
    noPolygons.SetBars({LabelledBar(L"", 2)});
    noPolygons.SetLinks({stale});
    section.AddComponent(noPolygons);

    CSecComp steel(MAT_STEEL, 0);
    steel.SetFromDesc(std::string("STD R 100 100 [T(2000|0)]"), true);
    steel.SetLinks({stale});
    section.AddComponent(steel);

    Generator(data).GenerateRebar(section);

    const std::vector<Link>& links = section.Component(0).Links();
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links[0].grade, 1);
    EXPECT_DOUBLE_EQ(links[0].diameter, 0.010);
    // One closed loop of four straight sides, 35 mm inside the faces (cover + half the link):
    // the move, four lines back to the start.
    const std::string& path = links[0].path;
    // Searching backwards from position 0 can only find a match at the very beginning, so this
    // checks that the path starts with "M ".
    EXPECT_EQ(path.rfind("M ", 0), 0U) << path;
    std::size_t lines = 0;
    for (std::size_t at = path.find(" L "); at != std::string::npos; at = path.find(" L ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4U) << path;
    // The rectangle's half sizes are 0.15 and 0.25 m. Less the 0.035 m to the link's centre line,
    // that leaves 0.115 and 0.215 m for the corners. They are searched one by one, so the corner
    // at which the loop starts does not matter.
    for (const char* corner :
         {"-0.115000 -0.215000", "0.115000 -0.215000", "0.115000 0.215000", "-0.115000 0.215000"})
        EXPECT_NE(path.find(corner), std::string::npos) << corner << " in " << path;
    // A LINK input makes links only and places no bars.
    EXPECT_TRUE(section.Component(0).Concrete().Bars().empty());

    EXPECT_EQ(section.Component(1).Links(), std::vector<Link>{stale});
    EXPECT_EQ(section.Component(1).Concrete().Bars().size(), 1U);
    EXPECT_EQ(section.Component(2).Links(), std::vector<Link>{stale});
    EXPECT_EQ(section.Component(2).Concrete().Bars().size(), 1U);
    EXPECT_EQ(section.Component(3).Links(), std::vector<Link>{stale});
}

// A label that matches no grade does not stop the generation. The input keeps its place in the
// list and is marked as invalid, and the inputs after it are still carried out.
TEST(RebarGeneration, InvalidInputsStayOnTheComponentButPlaceNoBars)
{
    CPellixData data;
    CSection section;
    CSecComp component = Concrete("STD R 500 300");
    AddInput(component, "POINT 0,0 \"no such grade\"16");
    AddInput(component, "POINT 0,0 " + Quoted(data.ReinforcementMaterial(0).Label()) + "16");
    // Two bars are there beforehand. Since one valid input makes bars, they are replaced, and the
    // count goes from 2 to 1.
    component.SetBars({LabelledBar(L"", 0), LabelledBar(L"", 0)});
    section.AddComponent(component);

    Generator(data).GenerateRebar(section);

    const CSecComp& result = section.Component(0);
    const auto& inputs = result.Concrete().GetReinforcement().BarInputs();
    ASSERT_EQ(inputs.size(), 2U);
    EXPECT_FALSE(inputs[0].IsDescriptionValid());
    EXPECT_TRUE(inputs[1].IsDescriptionValid());
    ASSERT_EQ(result.Concrete().Bars().size(), 1U);
    // The group id counts the inputs handed to the generator: the valid ones.
    EXPECT_EQ(result.Concrete().Bars()[0].groupId(), 0);
}

// Whether given bars survive depends on the inputs: they stay as long as no input makes bars, and
// a link does not count as one that does. As soon as a bar input is present, the generated bars
// take the place of all given ones.
TEST(RebarGeneration, BarsGivenWithoutABarGroupAreKept)
{
    CPellixData data;
    const std::string grade = Quoted(data.ReinforcementMaterial(0).Label());
    const std::vector<CBar> given = {LabelledBar(L"", 0), LabelledBar(L"", 1)};
    struct Case
    {
        const char* name;
        std::vector<std::string> inputs;
        std::size_t bars; // after the generation
    };
    const Case cases[] = {
        {"no input at all", {}, 2},
        {"a link only", {"LINK " + grade + "10"}, 2},
        // A bar group makes every bar of the component: the two given are its earlier output.
        {"a line of three",
         {"LINK " + grade + "10", "LINE -100,-150 100,-150 3" + grade + "16"},
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSection section;
        CSecComp component = Concrete("STD R 500 300");
        for (const std::string& input : c.inputs)
            AddInput(component, input);
        component.SetBars(given);
        section.AddComponent(component);
        Generator(data).GenerateRebar(section);
        const std::vector<CBar>& bars = section.Component(0).Concrete().Bars();
        ASSERT_EQ(bars.size(), c.bars);
        // Where the count stays at two, the second bar must still have its given grade 1, which
        // shows that the bars were kept and not made anew. With three bars, index 2 lies past the
        // given ones, so that bar can only be a generated one.
        if (c.bars == given.size())
            EXPECT_EQ(bars[1].Grade(), 1);
        else
            EXPECT_DOUBLE_EQ(bars[2].Diameter(), 0.016);
    }
}

// Unlike an unknown label, which only marks its input, a count out of range is thrown out of
// GenerateRebar. The first case asks for the largest 32-bit int, far over the limit of 10000; the
// second for a bundle of 11, the first size over the limit of 10.
TEST(RebarGeneration, AnInputAskingForMoreBarsThanCanBeMadeIsRefusedNamingIt)
{
    CPellixData data;
    const std::string grade = Quoted(data.ReinforcementMaterial(0).Label());
    struct Case
    {
        std::string description;
        std::string reason;
    };
    const Case cases[] = {
        {"LINE 0,-100 0,100 2147483647" + grade + "16",
         "bar count out of range (1 to 10000) '2147483647'"},
        {"LINE 0,-100 0,100 3(11)" + grade + "16", "bundle size out of range (1 to 10) '(11)'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        CSection section;
        // A plain component before the tested one, and a valid input before the refused one, make
        // both positions in the message 2. That shows the message counting from 1, and counting
        // inputs within their own component.
        section.AddComponent(Concrete("STD R 500 300"));
        CSecComp component = Concrete("STD R 500 300 [T(0|400)]");
        AddInput(component, "POINT 0,0 " + grade + "16");
        AddInput(component, c.description);
        section.AddComponent(component);
        ExpectMessage([&] { Generator(data).GenerateRebar(section); },
                      "Cannot make bar input 2 of component 2: Invalid bar description '" +
                          c.description + "': " + c.reason);
    }
}

// Section management -------------------------------------------------------------------------

std::string SectionJson(const CPellixData& data, const std::string& profile = "STD R 500 300")
{
    // One concrete component with a link and two empty tasks. The grade is given by name and the
    // link with a spiral mark, so the result shows whether names were turned into indices and
    // whether the mark was dropped; the default rectangle is a shape that cannot carry it. Another
    // `profile` makes it possible to send one that cannot be read.
    return R"({"name": "S", "components": [{"material": "concrete", "grade": ")" +
           Utf8(data.ConcreteMaterial(2).Name()) + R"(", "profile": ")" + profile +
           R"(", "reinforcement": {"groups": [{"type": "LINK", "description": "LINK H10S"}]}}],
        "tasks": [{}, {}]})";
}

TEST(SectionManagement, SetSectionGrowsTheListAndReadsGradesTasksAndSpirals)
{
    CPellixData data;
    data.AddSection();
    const rapidjson::Document json = Parse(SectionJson(data));
    const std::string before = Compact(json);

    // The document has one section, and index 3 is set. The list has to grow to four, with empty
    // sections at 1 and 2 in between.
    data.setSection(3, json);

    EXPECT_EQ(Compact(json), before); // the caller's value is not corrected in place
    ASSERT_EQ(data.NumSections(), 4);
    EXPECT_EQ(data.getSection(1).m_section.NumComponent(), 0);
    EXPECT_EQ(data.getSection(2).m_section.NumComponent(), 0);
    const PellixSection& stored = data.getSection(3);
    ASSERT_EQ(stored.m_section.NumComponent(), 1);
    const CSecComp& component = stored.m_section.Component(0);
    EXPECT_EQ(component.MaterialGrade(), 2);
    EXPECT_EQ(Utf8(component.Concrete().GetReinforcement().BarInputs()[0].Description()),
              "LINK H10");
    // The two tasks come from identical empty objects, yet each has to get a GUID of its own.
    ASSERT_EQ(stored.Tasks().size(), 2U);
    EXPECT_NE(stored.Tasks()[0].GUID(), stored.Tasks()[1].GUID());

    // Setting again replaces the tasks; a JSON without "tasks" leaves none.
    rapidjson::Document noTasks = Parse(SectionJson(data));
    noTasks.RemoveMember("tasks");
    data.setSection(3, noTasks);
    EXPECT_TRUE(data.getSection(3).Tasks().empty());
    EXPECT_EQ(data.NumSections(), 4);
}

/// A beam and a plate, in the order given, with one task that switches `off` off (componentID
/// from 1), gives the plate creep 2.5 and holds a preload prestrain of the plate.
std::string BeamAndPlateJson(const CPellixData& data, bool plateFirst, int off)
{
    const std::string concrete = Utf8(data.ConcreteMaterial(2).Name());
    const std::string steel = Utf8(data.SteelMaterial(0).Name());
    const std::string beam = R"({"name": "Beam", "material": "concrete", "grade": ")" + concrete +
                             R"(", "profile": "STD R 500 300"})";
    const std::string plate = R"({"name": "Plate", "material": "steel", "grade": ")" + steel +
                              R"(", "profile": "STD R 10 300"})";
    // IDs count from 1: a plate sent first has ID 1 and afterwards index 0, one sent second has ID
    // 2 and index 1.
    const int plateId = plateFirst ? 1 : 2;
    // Only the switch can be pointed at either component through `off`. The creep and prestrain
    // entries are written for the plate's place in this order, so a caller who wants them numbered
    // for another order has to overwrite their IDs.
    return R"({"name": "S", "components": [)" + (plateFirst ? plate + "," + beam : beam + "," + plate) +
           R"(], "tasks": [{"componentActiveStates": [{"componentID": )" + std::to_string(off) +
           R"(, "activeState": false}], "creepCoefficients": [{"componentID": )" +
           std::to_string(plateId) + R"(, "creepCoefficient": 2.5}],
             "preload": {"taskRef": 1, "caseRef": 1, "componentPrestrains": [{"componentID": )" +
           std::to_string(plateId) + R"(, "ulsPrestrain": {"ex": 0.001}}]}}]})";
}

// Tasks refer to components by position, so a new order of the components would hand the plate's
// settings to the beam. setSection has to renumber a task that still uses the old positions, and
// leave one alone that already uses the new ones. Both kinds are sent here, one after the other.
TEST(SectionManagement, ReorderedComponentsTakeTheirTaskSwitchesAlong)
{
    CPellixData data;
    // The plate is switched off in the task.
    data.setSection(0, Parse(BeamAndPlateJson(data, false, 2)));
    // Checks the task's whole state for a plate at index `plate`, the beam being at the other
    // index, 1 - plate. A failing ASSERT only returns from this lambda, so the test itself goes on
    // to its next step.
    const auto plateOf = [&](int plate)
    {
        const Pellix9::AnalysisTask& task = data.getSection(0).Tasks().at(0);
        ASSERT_EQ(Utf8(data.getSection(0).m_section.Component(plate).Name()), "Plate");
        EXPECT_FALSE(task.IncludesComponent(plate));
        EXPECT_TRUE(task.IncludesComponent(1 - plate));
        EXPECT_EQ(task.CreepCoefficient(plate), 2.5);
        EXPECT_EQ(task.CreepCoefficient(1 - plate), 0.0);
        ASSERT_EQ(task.m_preload.componentPrestrains.count(plate), 1u);
        EXPECT_EQ(task.m_preload.componentPrestrains.at(plate).ulsPrestrain.ex, 0.001);
    };
    plateOf(1);

    // The page moves the plate first and sends the task as it was, by position: the switch,
    // the creep and the prestrain follow the plate.
    rapidjson::Document moved = Parse(BeamAndPlateJson(data, true, 2));
    // The helper has written ID 1 for a plate sent first. These two are set back to 2, the plate's
    // old position, to match the switch, for which 2 was passed in. All three references are then
    // in the old numbering.
    moved["tasks"][0]["creepCoefficients"][0]["componentID"].SetInt(2);
    moved["tasks"][0]["preload"]["componentPrestrains"][0]["componentID"].SetInt(2);
    data.setSection(0, moved);
    plateOf(0);

    // Sent already moved with its components, the task is kept as sent.
    data.setSection(0, Parse(BeamAndPlateJson(data, false, 2)));
    plateOf(1);
    // ID 1 already means the plate in this order. Applying the move to it once more would turn the
    // plate's settings over to the beam.
    data.setSection(0, Parse(BeamAndPlateJson(data, true, 1)));
    plateOf(0);
}

/// The first section of `data` as the page holds it, with its components replaced by those at
/// `order` (indices into its own components; -1 for a copy of `added`).
rapidjson::Document HeldSection(CPellixData& data, const std::vector<int>& order,
                                const std::string& added = "")
{
    rapidjson::Document sections(rapidjson::kArrayType);
    auto& allocator = sections.GetAllocator();
    sections.CopyFrom(data.SectionsToJson(allocator, true), allocator);
    rapidjson::Document section;
    // Copied into a document with an allocator of its own, since `sections` and the memory behind
    // it end with this function.
    section.CopyFrom(sections[0], section.GetAllocator());
    rapidjson::Value components(rapidjson::kArrayType);
    for (const int i : order)
    {
        if (i >= 0)
        {
            // Each component is copied before it is pushed. PushBack takes the value over from its
            // source, and an index may come up twice, as in {0, 1, 1}; without the copy the second
            // use would find a null value.
            components.PushBack(rapidjson::Value(section["components"][i], section.GetAllocator()),
                                section.GetAllocator());
            continue;
        }
        const rapidjson::Document component = Parse(added);
        components.PushBack(rapidjson::Value(component, section.GetAllocator()),
                            section.GetAllocator());
    }
    // Assignment in RapidJSON moves the array and leaves `components` null. Its elements were made
    // with this document's allocator, so they last as long as the returned section.
    section["components"] = components;
    return section;
}

// In each case the components change while the task is sent back as it was held, numbered for the
// beam at 0 and the plate at 1. Which sent component is the held plate has to follow from name,
// grade and profile. `plate` is the index at which its switch, creep and prestrain must turn up,
// or -1 where the plate is gone and no other component may inherit them.
TEST(SectionManagement, ComponentsEditedRenamedOrCopiedKeepTheirTaskData)
{
    struct Case
    {
        const char* name;
        std::function<rapidjson::Document(CPellixData&)> edit;
        /// Where the plate is afterwards.
        int plate;
    };
    const std::vector<Case> cases = {
        {"the plate made thicker",
         [](CPellixData& data)
         {
             rapidjson::Document section = HeldSection(data, {0, 1});
             section["components"][1]["profile"] = "STD R 20 300";
             return section;
         },
         1},
        {"the plate renamed and moved first",
         [](CPellixData& data)
         {
             rapidjson::Document section = HeldSection(data, {1, 0});
             section["components"][0]["name"] = "Plate 2";
             return section;
         },
         0},
        {"the plate made thicker and moved first",
         [](CPellixData& data)
         {
             rapidjson::Document section = HeldSection(data, {1, 0});
             section["components"][0]["profile"] = "STD R 20 300";
             return section;
         },
         0},
        // Alike in everything, the first is the one the section had.
        {"a copy of the plate added after it",
         [](CPellixData& data) {
             return HeldSection(data, {0, 1, 1});
         },
         1},
        // Its name, which no other component carries, says which it is.
        {"the plate made thicker and a renamed copy of it as it was added",
         [](CPellixData& data)
         {
             rapidjson::Document section = HeldSection(data, {0, 1, 1});
             section["components"][1]["profile"] = "STD R 20 300";
             section["components"][2]["name"] = "Plate 2";
             return section;
         },
         1},
        // New components in the message that deletes the plate take nothing of it.
        {"the plate deleted and a plate of another steel added",
         [](CPellixData& data)
         {
             // The new plate stands where the old one stood and has the same material and size,
             // but another name, grade and position. Position in the list alone must not make it
             // the old plate.
             rapidjson::Document section = HeldSection(data, {0, 1});
             section["components"][1]["name"] = "Top plate";
             // The allocator makes SetString copy the text. That is needed because the string from
             // Utf8 is a temporary that ends with the statement.
             section["components"][1]["grade"].SetString(
                 Utf8(data.SteelMaterial(1).Name()).c_str(), section.GetAllocator());
             section["components"][1]["profile"] = "STD R 10 300 [T(0|255)]";
             return section;
         },
         -1},
        {"the plate deleted and a copy of the beam added",
         [](CPellixData& data)
         {
             // The beam is sent twice and the plate not at all. The copy stands at index 1, the
             // plate's old place, and must not take over the plate's data for that reason.
             rapidjson::Document section = HeldSection(data, {0, 0});
             section["components"][1]["name"] = "Beam 2";
             return section;
         },
         -1},
        {"the plate deleted, the beam's grade edited and a copy of the beam as it was added",
         [](CPellixData& data)
         {
             // Here the held beam has changed its grade, and the copy still has the old one. By
             // grade and profile the copy looks more like the held beam than the beam itself does,
             // and only the name tells them apart.
             rapidjson::Document section = HeldSection(data, {0, 0});
             section["components"][0]["grade"].SetString(
                 Utf8(data.ConcreteMaterial(3).Name()).c_str(), section.GetAllocator());
             section["components"][1]["name"] = "Beam 2";
             return section;
         },
         -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPellixData data;
        // Every case starts from its own document with the beam at 0 and the plate at 1, switched
        // off by ID 2.
        data.setSection(0, Parse(BeamAndPlateJson(data, false, 2)));
        data.setSection(0, c.edit(data));
        const PellixSection& section = data.getSection(0);
        const Pellix9::AnalysisTask& task = section.Tasks().at(0);
        for (int i = 0; i < section.m_section.NumComponent(); ++i)
        {
            SCOPED_TRACE("component " + std::to_string(i + 1));
            // With `plate` at -1 the comparison holds for no component, so each has to be in its
            // default state: included, creep 0 and without a prestrain entry.
            EXPECT_EQ(task.IncludesComponent(i), i != c.plate);
            EXPECT_EQ(task.CreepCoefficient(i), i == c.plate ? 2.5 : 0.0);
            EXPECT_EQ(task.m_preload.componentPrestrains.count(i), i == c.plate ? 1u : 0u);
        }
    }
}

// A page that renumbers the tasks for the components it sends, where one component is deleted
// and another added: the tasks are taken as sent, not moved again.
TEST(SectionManagement, TasksRenumberedByThePageAreTakenAsSent)
{
    CPellixData data;
    const std::string concrete = Utf8(data.ConcreteMaterial(2).Name());
    const std::string steel = Utf8(data.SteelMaterial(0).Name());
    // Puts together one component object from its four texts, so that the same component can be
    // sent in two different lists.
    const auto component = [](const std::string& name, const std::string& material,
                              const std::string& grade, const std::string& profile)
    {
        return R"({"name": ")" + name + R"(", "material": ")" + material + R"(", "grade": ")" +
               grade + R"(", "profile": ")" + profile + R"("})";
    };
    const std::string plate = component("Plate", "steel", steel, "STD R 10 300 [T(0|-255)]");
    const std::string slab = component("Slab", "concrete", concrete, "STD R 100 600 [T(0|300)]");
    const std::string beam = component("Beam", "concrete", concrete, "STD R 500 300");
    const std::string strip = component("Strip", "steel", steel, "STD R 200 8 [T(154|0)]");
    // Task 1 is the beam alone, as a construction stage.
    data.setSection(0, Parse(R"({"name": "S", "components": [)" + plate + "," + slab + "," +
                             beam + R"(], "tasks": [{"componentActiveStates": [
        {"componentID": 1, "activeState": false}, {"componentID": 2, "activeState": false},
        {"componentID": 3, "activeState": true}], "creepCoefficients": [
        {"componentID": 3, "creepCoefficient": 1.5}]}]})"));
    // The plate deleted and a strip added last, the task renumbered for the new order.
    data.setSection(0, Parse(R"({"name": "S", "components": [)" + slab + "," + beam + "," +
                             strip + R"(], "tasks": [{"componentActiveStates": [
        {"componentID": 1, "activeState": false}, {"componentID": 2, "activeState": true}],
        "creepCoefficients": [{"componentID": 2, "creepCoefficient": 1.5}]}]})"));
    // Held were plate, slab and beam; sent are slab, beam and strip, with ID 2 for the beam. Read
    // in the old numbering, ID 2 would be the slab, now at index 0, and the stage would consist of
    // the slab instead of the beam.
    const Pellix9::AnalysisTask& task = data.getSection(0).Tasks().at(0);
    EXPECT_FALSE(task.IncludesComponent(0));
    EXPECT_TRUE(task.IncludesComponent(1));
    // The strip is named in no active state, and a component without an entry counts as included.
    EXPECT_TRUE(task.IncludesComponent(2));
    EXPECT_EQ(task.CreepCoefficient(1), 1.5);
    EXPECT_EQ(task.CreepCoefficient(2), 0.0);
    // A single entry shows that none was left behind for index 2, where the beam used to be.
    EXPECT_EQ(task.m_creep_coefficients.size(), 1u);
}

// The held section is empty, so there is no earlier order from which the IDs could have been
// taken. ID 2 simply means index 1 of the components sent along with it.
TEST(SectionManagement, ASectionWithoutComponentsTakesTheTasksAsSent)
{
    CPellixData data;
    data.AddSection();
    data.setSection(0, Parse(BeamAndPlateJson(data, false, 2)));
    const Pellix9::AnalysisTask& task = data.getSection(0).Tasks().at(0);
    EXPECT_TRUE(task.IncludesComponent(0));
    EXPECT_FALSE(task.IncludesComponent(1));
    EXPECT_EQ(task.CreepCoefficient(1), 2.5);
    EXPECT_EQ(task.m_preload.componentPrestrains.count(1), 1u);
}

// Adding or deleting a component moves the centroid of the section, and with it the coordinates of
// everything in it, while the page sends the beam's bars with the numbers it last received. The
// bars are therefore measured against the beam's own outline, which does not depend on where the
// origin lies.
TEST(SectionManagement, BarsSentBackUnchangedStayOnTheirComponentWhenOthersComeOrGo)
{
    // The lowest y over all points of the component's polygons. It starts at INFINITY so that the
    // first point always replaces it.
    const auto beamBottom = [](const CSecComp& beam)
    {
        double bottom = INFINITY;
        for (const CPolygon& polygon : beam.Polygons(0.0))
            for (int i = 0; i < polygon.NumPoint(); ++i)
                bottom = std::min(bottom, polygon.Point(i).y);
        return bottom;
    };
    /// Each bar of the beam (component `beam`) by its height above the beam's bottom face and
    /// its distance from the beam's centre line.
    const auto barsOnBeam = [&](const CPellixData& data, int beam)
    {
        const CSecComp& component = data.getSection(0).m_section.Component(beam);
        const double bottom = beamBottom(component);
        double left = INFINITY;
        double right = -INFINITY;
        for (const CPolygon& polygon : component.Polygons(0.0))
            for (int i = 0; i < polygon.NumPoint(); ++i)
            {
                left = std::min(left, polygon.Point(i).x);
                right = std::max(right, polygon.Point(i).x);
            }
        std::vector<Vec2<double>> bars;
        for (const CBar& bar : component.Concrete().Bars())
            bars.push_back({bar.Position().x - 0.5 * (left + right), bar.Position().y - bottom});
        return bars;
    };
    // The ASSERT on the sizes returns before the loop could read past the end of the shorter list.
    // The tolerance of 1e-12 m leaves room for rounding when the origin is moved, but for no real
    // shift.
    const auto expectSame =
        [](const std::vector<Vec2<double>>& a, const std::vector<Vec2<double>>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_NEAR(a[i].x, b[i].x, 1e-12) << "bar " << i + 1;
            EXPECT_NEAR(a[i].y, b[i].y, 1e-12) << "bar " << i + 1;
        }
    };
    CPellixData data;
    const std::string concrete = Utf8(data.ConcreteMaterial(2).Name());
    const std::string steel = Utf8(data.SteelMaterial(0).Name());
    // A 500 deep beam and a 20 mm plate under it, which moves the centroid down by
    // 6000 · 260 / 156000 = 10 mm; the page adds a 10 mm plate on top.
    const std::string plate = R"({"name": "Plate", "material": "steel", "grade": ")" + steel +
                              R"(", "profile": "STD R 20 300 [T(0|-260)]"})";
    // The centre of this plate is 250 + 10 / 2 = 255 mm above that of the beam, so it lies
    // directly on the top face.
    const std::string topPlate = R"({"name": "Top plate", "material": "steel", "grade": ")" +
                                 steel + R"(", "profile": "STD R 10 300 [T(0|255)]"})";
    data.setSection(0, Parse(R"({"name": "S", "components": [{"name": "Beam", "material":
        "concrete", "grade": ")" +
                             concrete +
                             R"(", "profile": "STD R 500 300", "bars": [
        {"y": -100, "z": -190, "diameter": 20, "grade": 0},
        {"y": 100, "z": -190, "diameter": 20, "grade": 0}]}, )" +
                             plate + "]}"));
    // All later arrangements are compared with this first one and not with the one before, so that
    // small errors adding up from step to step would show.
    const std::vector<Vec2<double>> placed = barsOnBeam(data, 0);

    // The plate deleted, the beam sent back as the page holds it.
    data.setSection(0, HeldSection(data, {0}));
    expectSame(barsOnBeam(data, 0), placed);
    // A plate added on top, first.
    data.setSection(0, HeldSection(data, {-1, 0}, topPlate));
    // With the top plate sent first, the beam is at index 1 from here on.
    expectSame(barsOnBeam(data, 1), placed);
    // The plate under the beam added again.
    data.setSection(0, HeldSection(data, {0, 1, -1}, plate));
    expectSame(barsOnBeam(data, 1), placed);

    // Bars the page moved are taken where it puts them.
    rapidjson::Document moved = HeldSection(data, {1});
    // One changed coordinate is enough: the component's bars are then no longer those that were
    // held, and both are expected exactly as sent.
    moved["components"][0]["bars"][0]["y"] =
        moved["components"][0]["bars"][0]["y"].GetDouble() + 10.0;
    // section() converts the JSON it is given in place. It gets a copy, so that `moved` reaches
    // setSection as the page would send it.
    rapidjson::Document read;
    read.CopyFrom(moved, read.GetAllocator());
    const PellixSection sent = data.section(read);
    data.setSection(0, moved);
    const std::vector<CBar>& stored = data.getSection(0).m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(stored.size(), 2u);
    for (std::size_t i = 0; i < stored.size(); ++i)
    {
        // Compared without tolerance, since the stored bars have to be the ones read from the
        // JSON, with no shift applied to them.
        EXPECT_EQ(stored[i].Position().x,
                  sent.m_section.Component(0).Concrete().Bars()[i].Position().x);
        EXPECT_EQ(stored[i].Position().y,
                  sent.m_section.Component(0).Concrete().Bars()[i].Position().y);
    }
}

TEST(SectionManagement, SetSectionReadsEachTaskWithAFreshGuid)
{
    CPellixData data;
    data.setSection(0, Parse(SectionJson(data)));
    const std::string first = data.getSection(0).Tasks()[0].GUID();
    data.setSection(0, Parse(SectionJson(data)));
    // insert reports false for a value that is already in the set. Starting with the GUID of the
    // replaced task, this finds a repeat of the old one as well as two equal new ones.
    std::set<std::string> guids{first};
    for (const auto& task : data.getSection(0).Tasks())
        EXPECT_TRUE(guids.insert(task.GUID()).second);
}

// setSection either succeeds as a whole or changes nothing. A profile that cannot be read and a
// negative index are the two ways of failing tried here.
TEST(SectionManagement, FailedOrRefusedSetSectionLeavesTheDocumentAsItWas)
{
    CPellixData data;
    data.setSection(0, Parse(SectionJson(data)));
    const std::string guid = data.getSection(0).Tasks()[0].GUID();

    // Index 5 lies past the end, so the list would have to grow for it. The failure must not leave
    // empty sections behind, which the count of 1 below confirms.
    EXPECT_THROW(data.setSection(5, Parse(SectionJson(data, "STD Q 1 2"))), std::runtime_error);
    EXPECT_THROW(data.setSection(0, Parse(SectionJson(data, "STD Q 1 2"))), std::runtime_error);
    EXPECT_THROW(data.setSection(-1, Parse(SectionJson(data))), std::out_of_range);

    ASSERT_EQ(data.NumSections(), 1);
    // Every successful call gives its tasks new GUIDs, so an unchanged one shows that the tasks of
    // section 0 were not replaced.
    EXPECT_EQ(data.getSection(0).Tasks()[0].GUID(), guid);
    EXPECT_EQ(data.getSection(0).m_section.NumComponent(), 1);
}

// section() differs from setSection in three ways: it returns the section without storing it, it
// turns the grade names into indices in the caller's own JSON, and it leaves the spiral mark on
// the link although the rectangle cannot carry it.
TEST(SectionManagement, SectionFromJsonConvertsTheGivenValueAndKeepsSpirals)
{
    CPellixData data;
    rapidjson::Document json = Parse(SectionJson(data));
    const PellixSection built = data.section(json);
    EXPECT_EQ(data.NumSections(), 0);
    EXPECT_EQ(json["components"][0]["grade"].GetInt(), 2);
    EXPECT_EQ(built.m_section.Component(0).MaterialGrade(), 2);
    EXPECT_EQ(Utf8(built.m_section.Component(0)
                       .Concrete()
                       .GetReinforcement()
                       .BarInputs()[0]
                       .Description()),
              "LINK H10S");
    EXPECT_EQ(built.Tasks().size(), 2U);
}

// Both ways of adding, from a bare definition and from a section with tasks, turn bar labels into
// grade indices. The bar begins with grade 0, so the 2 can only come from its label.
TEST(SectionManagement, AddingConvertsLabelsAndRenewsTaskGuids)
{
    CPellixData data;
    CSection definition;
    CSecComp component = Concrete("STD R 500 300");
    component.SetBars({LabelledBar(data.ReinforcementMaterial(2).Label(), 0)});
    definition.AddComponent(component);

    data.AddSection(definition);
    EXPECT_EQ(data.getSection(0).m_section.Component(0).Concrete().Bars()[0].Grade(), 2);
    EXPECT_TRUE(data.getSection(0).Tasks().empty());

    PellixSection withTasks(definition);
    withTasks.AddTask();
    const std::string guid = withTasks.Tasks()[0].GUID();
    const PellixSection& added = data.AddSection(withTasks);
    // The task gets a new GUID when it is added. Otherwise adding the same source twice would
    // leave two tasks with one GUID in the document.
    EXPECT_NE(added.Tasks()[0].GUID(), guid);
    EXPECT_EQ(added.m_section.Component(0).Concrete().Bars()[0].Grade(), 2);
    EXPECT_EQ(data.TotalTasksCount(), 1);
}

TEST(SectionManagement, LookUpCountAndDelete)
{
    CPellixData data;
    // Section i gets i + 1 tasks with one case each, which makes 1 + 2 + 3 = 6 tasks and 6 cases.
    // The name holds the index, so that a section can be recognised after it has moved.
    for (int i = 0; i < 3; ++i)
    {
        PellixSection& section = data.AddSection();
        section.m_section.SetName(std::to_wstring(i));
        for (int t = 0; t <= i; ++t)
            section.AddTask().addCase(AnalysisCase(Vec3<double>(1.0, 0.0, 0.0)));
    }
    EXPECT_EQ(data.TotalTasksCount(), 6);
    EXPECT_EQ(data.TotalValidCasesCount(), 6);
    EXPECT_FALSE(data.sectionExist(-1));
    EXPECT_FALSE(data.sectionExist(3));
    ExpectMessage([&] { (void)data.Section(-1); }, "Section does not exist");
    ExpectMessage([&] { (void)data.Section(3); }, "Section does not exist");
    // ExpectMessage does not look at the type of the exception, so it is checked separately.
    // getSection below reports the same kind of wrong index with a different text.
    EXPECT_THROW((void)data.Section(-1), std::range_error);
    ExpectMessage([&] { (void)data.Task(1, 2); }, "The task does not exist");
    ExpectMessage([&] { (void)data.Task(1, -1); }, "The task does not exist");
    ExpectMessage([&] { (void)data.getSection(3); }, "invalid vector subscript");
    EXPECT_EQ(data.cSection(2).Name(), L"2");

    // Remembered before the deletion: section 2 moves down to index 1, and its task has to be
    // found there with the same GUID.
    const std::string guid = data.Task(2, 1).GUID();
    data.DeleteSection(1);
    ASSERT_EQ(data.NumSections(), 2);
    EXPECT_EQ(data.Section(1).m_section.Name(), L"2");
    EXPECT_EQ(data.Task(1, 1).GUID(), guid);
    // Index 2 was valid before the deletion and is now the first one past the end.
    ExpectMessage([&] { data.DeleteSection(2); }, "Cannot delete a section that does not exist");
    ExpectMessage([&] { data.DeleteSection(-1); }, "Cannot delete a section that does not exist");
    data.ClearSections();
    EXPECT_EQ(data.NumSections(), 0);
}

// Components of size 1e-11, of either sign, count as nothing, while a single one of 1e-10 makes
// the case an input. An index past the last case throws and is not reported as empty.
TEST(SectionManagement, CaseInputIsEmptyBelowTheThreshold)
{
    CPellixData data;
    Pellix9::AnalysisTask& task = data.AddSection().AddTask();
    task.addCase(AnalysisCase(Vec3<double>(1e-11, -1e-11, 0.0)));
    task.addCase(AnalysisCase(Vec3<double>(0.0, 0.0, 1e-10)));
    EXPECT_TRUE(data.IsCaseInputEmpty(0, 0, 0));
    EXPECT_FALSE(data.IsCaseInputEmpty(0, 0, 1));
    EXPECT_THROW((void)data.IsCaseInputEmpty(0, 0, 2), std::out_of_range);
}

// The solver's section -----------------------------------------------------------------------

TEST(SolverSectionOfTask, GeneratesTheBarsOfTheRemainingComponentAroundItsNewCentroid)
{
    CPellixData data;
    CSection definition;
    definition.AddComponent(Concrete("STD R 400 200"));
    CSecComp right = Concrete("STD R 400 200 [T(300|0)]");
    AddInput(right,
             "LINE -50,-150 50,-150 2 " + Quoted(data.ReinforcementMaterial(1).Label()) + "20");
    definition.AddComponent(right);
    definition.ComputeCompoundGeometry();
    PellixSection& section = data.AddSection(definition);
    // Switches off the left rectangle only. A component without an entry, here index 1, stays
    // included.
    section.AddTask().m_component_active_states = {{0, false}};

    // The result is a section of its own: it holds the included components alone, carries no tasks
    // and has its bars generated from the bar inputs, although none were generated in the stored
    // section beforehand.
    const PellixSection reduced = data.SolverSection(0, 0);
    EXPECT_TRUE(reduced.Tasks().empty());
    ASSERT_EQ(reduced.m_section.NumComponent(), 1);
    const CSecComp& kept = reduced.m_section.Component(0);
    // 0.4 m by 0.2 m is 0.08 m², the full area of the one rectangle that is left.
    EXPECT_NEAR(kept.Area(0), 0.08, 1e-12);
    // On its own the rectangle's centroid is the origin: the bars are placed from there.
    const std::vector<CBar>& bars = kept.Concrete().Bars();
    ASSERT_EQ(bars.size(), 2U);
    // The line from -50 to 50 mm with two bars puts one at each end. Measured from the common
    // centroid of both rectangles, the bars would be off by 150 mm, half of the 300 mm between the
    // two.
    EXPECT_NEAR(bars[0].Position().x, -0.05, 1e-12);
    EXPECT_NEAR(bars[1].Position().x, 0.05, 1e-12);
    EXPECT_NEAR(bars[0].Position().y, -0.15, 1e-12);
    EXPECT_EQ(bars[0].Grade(), 1);

    section.Task(0).m_component_active_states = {{0, false}, {1, false}};
    ExpectMessage([&] { (void)data.SolverSection(0, 0); },
                  "There are no active components to solve");
    ExpectMessage([&] { (void)data.SolverSection(0, 1); }, "invalid vector subscript");
}

// In the solver's section the included components no longer overlap: the larger square gives up
// the area that the smaller one covers. The third square is switched off and must not show up in
// the result.
TEST(SolverSectionOfTask, IncludedComponentsAreOverlaid)
{
    CPellixData data;
    CSection definition;
    definition.AddComponent(Concrete("STD R 400 400"));
    definition.AddComponent(Concrete("STD R 100 100"));
    definition.AddComponent(Concrete("STD R 100 100 [T(1000|0)]"));
    PellixSection& section = data.AddSection(definition);
    section.AddTask().m_component_active_states = {{2, false}};

    const PellixSection reduced = data.SolverSection(0, 0);
    ASSERT_EQ(reduced.m_section.NumComponent(), 2);
    // The inner square cuts a hole into the outer one.
    const CSecComp& outer = reduced.m_section.Component(0);
    // Polygon 0 is the outline and polygon 1 the hole. Both areas are positive, so the hole has to
    // be subtracted: 0.4 · 0.4 less 0.1 · 0.1 m².
    ASSERT_EQ(outer.NumPolygon(), 2);
    EXPECT_NEAR(outer.Area(0) - outer.Area(1), 0.16 - 0.01, 1e-12);
}

// Change detection ---------------------------------------------------------------------------

/// Concrete grade 0 with a bar of reinforcement grade 1, and a steel plate of grade 0.
CPellixData DocumentWithOneSection()
{
    CPellixData data;
    CSection definition;
    CSecComp component = Concrete("STD R 500 300");
    // The empty label keeps AddSection from converting anything, so the bar stays at grade index
    // 1.
    component.SetBars({LabelledBar(L"", 1)});
    definition.AddComponent(component);
    CSecComp steel(MAT_STEEL, 0);
    steel.SetFromDesc(std::string("STD R 100 10 [T(500|0)]"), true);
    definition.AddComponent(steel);
    data.AddSection(definition);
    return data;
}

// Each block copies the document, edits one grade in the copy and compares section 0 of both, so
// the edits cannot add up. Only grades that section 0 refers to may count as a change; an edit
// elsewhere in the lists must leave its results valid.
TEST(ChangeDetection, GradeEditsCountOnlyWhereTheSectionUsesTheGrade)
{
    CPellixData data = DocumentWithOneSection();
    {
        // An untouched copy comes first. Without it, a comparison that reported a change every
        // time would still pass the blocks that expect one.
        CPellixData same(data);
        EXPECT_FALSE(data.IsSectionDataChanged(0, same));
    }
    {
        CPellixData usedBar(data);
        Design::CMatRebar grade = usedBar.ReinforcementMaterial(1);
        grade.SetFy(grade.Fy() + 1.0e6);
        usedBar.SetGrade(grade, 1);
        EXPECT_TRUE(data.IsSectionDataChanged(0, usedBar));
    }
    {
        CPellixData unusedBar(data);
        // Grade 2 is in the list, but the section's only bar has grade 1.
        Design::CMatRebar grade = unusedBar.ReinforcementMaterial(2);
        grade.SetFy(grade.Fy() + 1.0e6);
        unusedBar.SetGrade(grade, 2);
        EXPECT_FALSE(data.IsSectionDataChanged(0, unusedBar));
    }
    {
        CPellixData usedSteel(data);
        Design::CMatSteel grade = usedSteel.SteelMaterial(0);
        grade.SetRho(grade.Rho() + 10.0);
        usedSteel.SetGrade(grade, 0);
        EXPECT_TRUE(data.IsSectionDataChanged(0, usedSteel));
    }
    {
        CPellixData unusedConcrete(data);
        Design::CMatConc grade = unusedConcrete.ConcreteMaterial(3);
        grade.SetRho(grade.Rho() + 10.0);
        unusedConcrete.SetGrade(grade, 3);
        EXPECT_FALSE(data.IsSectionDataChanged(0, unusedConcrete));
    }
}

// The copy is made before the second section is added, so section 1 exists in `data` alone. That
// counts as a change whichever of the two documents is asked, and so does index -1, which exists
// in neither.
TEST(ChangeDetection, SectionsThatExistInOneDocumentOnlyAreChanged)
{
    CPellixData data = DocumentWithOneSection();
    CPellixData other(data);
    data.AddSection();
    EXPECT_TRUE(data.IsSectionDataChanged(1, other));
    EXPECT_TRUE(other.IsSectionDataChanged(1, data));
    EXPECT_TRUE(data.IsSectionDataChanged(-1, other));

    // A different section definition is a change even with the same grades.
    other.getSection(0).m_section.Component(0).SetMaterialGrade(4);
    EXPECT_TRUE(data.IsSectionDataChanged(0, other));
}

// All grades the section uses are set outside their lists: -1 for the concrete and the bar, the
// length of the list for the steel. Such a grade is compared as empty, so two documents with the
// same wrong index are equal and nothing is thrown.
TEST(ChangeDetection, GradeIndicesOutsideTheListsCompareAsEmpty)
{
    CPellixData data = DocumentWithOneSection();
    data.getSection(0).m_section.Component(0).SetMaterialGrade(-1);
    data.getSection(0).m_section.Component(1).SetMaterialGrade(data.NumGrade(MAT_STEEL));
    data.getSection(0).m_section.Component(0).Concrete().Bars()[0].SetGrade(-1);
    CPellixData other(data);
    EXPECT_FALSE(data.IsSectionDataChanged(0, other));

    // A grade the other document has past this document's list is a change.
    Design::CMatSteel extra = other.SteelMaterial(0);
    // The added grade takes the index that component 1 refers to. In `other` that index now names
    // a real grade, while in `data` it still points past the end and compares as empty.
    extra.SetName(L"extra");
    other.AddSteelGrade(extra);
    EXPECT_TRUE(data.IsSectionDataChanged(0, other));
}

// The keys are gathered into a vector, so the comparison fixes their order as well as their names.
TEST(ChangeDetection, DocumentsHoldTheirMembersInOrder)
{
    CPellixData data = DocumentWithOneSection();
    const rapidjson::Document section = data.sectionJsonDocument(data.getSection(0));
    std::vector<std::string> keys;
    for (const auto& member : section.GetObject())
        keys.emplace_back(member.name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"section", "units", "codes"}));
    // The tasks are left out of this document, so an edit that touches only tasks does not alter
    // it.
    EXPECT_FALSE(section["section"].HasMember("tasks"));
    EXPECT_TRUE(
        data.concreteMaterialJsonDocument(data.ConcreteMaterial(0)).HasMember("concreteMaterial"));
    EXPECT_TRUE(data.steelMaterialJsonDocument(data.SteelMaterial(0)).HasMember("steelMaterial"));
    EXPECT_TRUE(data.frpMaterialJsonDocument(data.FrpMaterial(0)).HasMember("frpMaterial"));
    EXPECT_TRUE(
        data.rebarMaterialJsonDocument(data.ReinforcementMaterial(0)).HasMember("rebarMaterial"));
}

// Overlap in stages --------------------------------------------------------------------------

/// A strip 100 mm deep and `width` mm wide, and after it a cutter 120 mm deep and 0.8 `width`
/// wide (smaller than the strip, so it is the one that covers) whose left face reaches `inside`
/// mm into the strip's right end across its whole depth; task 0 includes both, task 1 the strip
/// only, task 2 both again.
CPellixData StripAndCutter(double width, double inside)
{
    CPellixData data;
    CSection definition;
    definition.AddComponent(Concrete("STD R 100 " + std::to_string(width)));
    const double cutterWidth = 0.8 * width;
    // Places the cutter's left face at width / 2 - inside. For a width of 1000 and 50 inside, the
    // cutter is 800 wide and centred at 500 + 400 - 50 = 850, so its left face is at 450, 50 mm
    // inside the strip's end at 500.
    const double centre = width / 2.0 + cutterWidth / 2.0 - inside;
    definition.AddComponent(Concrete("STD R 120 " + std::to_string(cutterWidth) + " [T(" +
                                     std::to_string(centre) + "|0)]"));
    PellixSection& section = data.AddSection(definition);
    section.AddTask();
    section.AddTask().m_component_active_states = {{1, false}};
    section.AddTask();
    return data;
}

TEST(OverlapInStages, CutAreasCompareWithinTheTolerance)
{
    // The strip loses 0.1 m x inside in task 0. Areas A (whole strip) and B = A - cut are equal
    // while the cut stays below max(1e-6, (|A| + |B|) * 0.01 / 200): about 1e-5 m^2 for the
    // 1 m strip, the floor of 1e-6 m^2 for the 10 mm one.
    const struct
    {
        double width;  // mm
        double inside; // mm
        bool overlapped;
    } cases[] = {{1000.0, 0.0, false}, {1000.0, 0.09, false}, {1000.0, 0.11, true},
                 {1000.0, 50.0, true}, {10.0, 0.009, false},  {10.0, 0.011, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.inside));
        const CPellixData data = StripAndCutter(c.width, c.inside);
        const double whole = 0.1 * c.width / 1000.0;
        const double cut = 0.1 * c.inside / 1000.0;
        // At 1000 mm and 0.11 mm the cut is 1.1e-5 m² and the tolerance about 0.2 · 0.01 / 200 =
        // 1e-5, so it counts; at 0.09 mm the cut is 0.9e-5 and does not. For the 10 mm strip the
        // relative part is only about 1e-7, so the floor of 1e-6 decides between 0.9e-6 and
        // 1.1e-6.
        const double tolerance = std::max(1e-6, (whole + (whole - cut)) * 0.01 / 200.0);
        // Checks the table against the formula before the document is asked, so that a wrongly
        // written row is not mistaken for a wrong result.
        ASSERT_EQ(cut < tolerance, !c.overlapped);
        EXPECT_EQ(data.IsComponentOverlappedInStages(0, 0, 1), c.overlapped);
        // Tasks 0 and 2 include the same components, so the strip is cut alike in both and there
        // is no difference to report, however deep the cut is.
        EXPECT_FALSE(data.IsComponentOverlappedInStages(0, 0, 2));
    }
}

// The inner square cuts its hole in task 0 only, as task 1 leaves it out. The order in which the
// two tasks are named does not matter, and a task compared with itself shows no overlap although
// the hole is there.
TEST(OverlapInStages, AHoleInOneStageOnlyIsAnOverlap)
{
    CPellixData data;
    CSection definition;
    definition.AddComponent(Concrete("STD R 400 400"));
    definition.AddComponent(Concrete("STD R 100 100"));
    PellixSection& section = data.AddSection(definition);
    section.AddTask();
    section.AddTask().m_component_active_states = {{1, false}};
    EXPECT_TRUE(data.IsComponentOverlappedInStages(0, 0, 1));
    EXPECT_TRUE(data.IsComponentOverlappedInStages(0, 1, 0));
    EXPECT_FALSE(data.IsComponentOverlappedInStages(0, 1, 1));

    ExpectMessage([&] { (void)data.IsComponentOverlappedInStages(1, 0, 0); },
                  "section index is out of range to check the components overlap");
    ExpectMessage([&] { (void)data.IsComponentOverlappedInStages(-1, 0, 0); },
                  "section index is out of range to check the components overlap");
    ExpectMessage([&] { (void)data.IsComponentOverlappedInStages(0, 0, 2); },
                  "task index is out of range to check the components overlap");
    ExpectMessage([&] { (void)data.IsComponentOverlappedInStages(0, -1, 0); },
                  "task index is out of range to check the components overlap");
    // With every component switched off, task 1 has no section to compare. The message is the same
    // one that SolverSection gives for such a task.
    section.Task(1).m_component_active_states = {{0, false}, {1, false}};
    ExpectMessage([&] { (void)data.IsComponentOverlappedInStages(0, 0, 1); },
                  "There are no active components to solve");
}

// Case inputs for the page -------------------------------------------------------------------

TEST(CaseInputs, EditedCasesAndAllCasesOfATask)
{
    CPellixData data;
    PellixSection& section = data.AddSection();
    section.AddTask();
    Pellix9::AnalysisTask& task = section.AddTask();
    task.addCase(AnalysisCase(Vec3<double>(1.0, 2.0, 3.0)));
    task.addCase(AnalysisCase(Vec3<double>(0.0, 0.0, 5.0)));
    task.addCase(AnalysisCase(Vec3<double>(-100.0, 0.0, 0.0)));

    // The list picks single cases. In the result, iCase is the index within the task, 2, and not
    // the position in the output, 0; the components of the load that are zero are left out, so
    // only fx remains.
    const rapidjson::Document edited = Parse(Utf8(data.SetCaseInputsOnly(0, 1, {2})));
    const rapidjson::Document expected =
        Parse(R"({"iSec": 0, "iTask": 1, "inputs": [{"load": {"fx": -100.0}, "iCase": 2}]})");
    // RapidJSON compares objects without regard to the order of their members, so the order in the
    // expected text is free.
    EXPECT_TRUE(edited == expected) << Compact(edited);

    // The task's action decides under which key the values are written: "deformation" here, "load"
    // before. An empty list of indices stands for all cases of the task.
    task.m_action = LOADACTION_DEFORMATION;
    const rapidjson::Document all = Parse(Utf8(data.SetCaseInputsOnly(0, 1, {})));
    ASSERT_EQ(all["inputs"].Size(), 3U);
    for (rapidjson::SizeType k = 0; k < 3; ++k)
    {
        EXPECT_EQ(all["inputs"][k]["iCase"].GetInt(), static_cast<int>(k));
        EXPECT_TRUE(all["inputs"][k].HasMember("deformation"));
    }

    // One index that does not exist refuses the whole list, even though case 0 is there.
    ExpectMessage(
        [&] {
            (void)data.SetCaseInputsOnly(0, 1, {0, 5});
        },
        "Case index does not exist in the given task");
    ExpectMessage([&] { (void)data.SetCaseInputsOnly(0, 1, {-1}); },
                  "Case index does not exist in the given task");
    // Task 0 has no cases, so asking for all of them gives an empty array and not an error.
    EXPECT_EQ(Utf8(data.SetCaseInputsOnly(0, 0, {})), R"({"iSec":0,"iTask":0,"inputs":[]})");
}

// Material models ----------------------------------------------------------------------------

TEST(MaterialModels, CrackedResultsFollowTheTensionModelOfIncludedConcrete)
{
    CPellixData data;
    // These are references into the document's own list, so the models set here are the ones found
    // when a component's grade index is looked up.
    Design::CMatConc& interpolated = data.getMaterials()->concrete[1];
    interpolated.SetModelInfo(LOADSTATE_SLS,
                              Design::CMatModel(MATMODEL_RECT_PARABOLA, MATMODEL_INTERPOLATED));
    Design::CMatConc& bs8110 = data.getMaterials()->concrete[2];
    bs8110.SetModelInfo(LOADSTATE_SLS,
                        Design::CMatModel(MATMODEL_RECT_PARABOLA, MATMODEL_BS8110_PT2));
    Design::CMatConc& plain = data.getMaterials()->concrete[0];
    plain.SetModelInfo(LOADSTATE_SLS,
                       Design::CMatModel(MATMODEL_RECT_PARABOLA, MATMODEL_NO_TENSION));

    CSection definition;
    definition.AddComponent(Concrete("STD R 500 300", 0));
    definition.AddComponent(Concrete("STD R 500 300 [T(1000|0)]", 1));
    definition.AddComponent(Concrete("STD R 500 300 [T(2000|0)]", 2));
    // This component and the next have grades that point outside the list, -1 and the length of
    // the list. They are included in every row of the table and have to be passed over, not used
    // as an index.
    CSecComp unmatched = Concrete("STD R 500 300 [T(3000|0)]", -1);
    definition.AddComponent(unmatched);
    CSecComp past = Concrete("STD R 500 300 [T(4000|0)]", data.NumGrade(MAT_CONCRETE));
    definition.AddComponent(past);
    PellixSection section(definition);

    // Cracked results are wanted as soon as one included concrete component has the interpolated
    // or the BS8110 tension model. Switching off component 1 removes the first, but component 2
    // still asks for them; only with both off is the answer no. `interpolatedFound` follows
    // component 1 alone.
    const struct
    {
        const char* name;
        std::map<int, bool> active;
        bool interpolatedFound;
        bool cracked;
    } cases[] = {
        {"all", {}, true, true},
        {"interpolated off", {{1, false}}, false, true},
        {"both cracked grades off", {{1, false}, {2, false}}, false, false},
        {"only grades outside the list", {{0, false}, {1, false}, {2, false}}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the former row's task, so that index 0 is again the task with this row's
        // switches.
        section.m_tasks.clear();
        section.AddTask().m_component_active_states = c.active;
        EXPECT_EQ(data.HasMaterialModel(section, 0, LOADSTATE_SLS, MATMODEL_INTERPOLATED),
                  c.interpolatedFound);
        // The models were set for LOADSTATE_SLS only, so a search for LOADSTATE_ULS must not find
        // them.
        EXPECT_FALSE(data.HasMaterialModel(section, 0, LOADSTATE_ULS, MATMODEL_INTERPOLATED));
        EXPECT_EQ(data.ShouldCalculateCracked(section, 0), c.cracked);
    }
    ExpectMessage([&] { (void)data.ShouldCalculateCracked(section, 1); },
                  "invalid vector subscript");
    EXPECT_THROW((void)data.HasMaterialModel(section, -1, LOADSTATE_SLS, MATMODEL_INTERPOLATED),
                 std::out_of_range);
}

} // namespace
