/*
 * Pins what a project file holds, how it is read and which files are refused. Project builds a
 * document with grades, sections, tasks and bars; Saved turns a document into text, Opened reads a
 * text, and OpenedAs adds the steps that follow a read when a user opens a file. The writing tests
 * compare whole texts or the order of members. The reading tests feed small hand-written files and
 * check the values or the exact error message, which names the member at fault. The last group
 * follows material grades through reading and through their own JSON.
 */
#include "model/CPellixData.h"

#include "ModelTestSupport.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/ModelData.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/CPositionRebar.h"
#include "model/FileMigrator.h"
#include "model/PellixExceptions.h"

#include <boost/lexical_cast.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Design::CConcCodeData;
using Kavro::Data::Design::CMat;
using Kavro::Data::Design::CMatConc;
using Kavro::Data::Design::CMatFrp;
using Kavro::Data::Design::CMatRebar;
using Kavro::Data::Design::CMatSteel;
using Kavro::Data::Pellix9::AnalysisCase;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::PellixSection;
using Kavro::ModelTest::CodeData;
using Kavro::ModelTest::Definition;
using Kavro::ModelTest::Text;
using Kavro::Pellix::CPositionRebar;

// The parser for file texts here. The shared Parse uses RapidJSON's default number reading, which
// may miss the nearest double in the last digit and so change the text of a second save.
rapidjson::Document ParseFullPrecision(const std::string& text)
{
    rapidjson::Document document;
    // As the program reads its files: every number the nearest double, so that a save after an
    // open writes the same digits.
    EXPECT_TRUE(Kavro::Util::JSONUtility::ParseJson(document, text)) << text;
    return document;
}

/// The project file text of a document, as the facade's save writes it.
std::string Saved(CPellixData& data, bool gradeNames = true)
{
    // The root is made an object first, as members can be added to nothing else.
    rapidjson::Document document(rapidjson::kObjectType);
    data.toJson(document, document.GetAllocator(), gradeNames);
    return Text(document);
}

/// A document read from a project file text.
CPellixData Opened(const std::string& text)
{
    // The parsed document ends with this function, so the data returned must hold its own copy of
    // whatever it read.
    rapidjson::Document document = ParseFullPrecision(text);
    return CPellixData(document);
}

// Keeps the order of the file and would list a repeated name twice, so comparing the lists also
// checks order and duplicates.
std::vector<std::string> MemberNames(const rapidjson::Value& object)
{
    std::vector<std::string> names;
    for (const auto& member : object.GetObject())
        names.emplace_back(member.name.GetString());
    return names;
}

/// The bars of every section generated again from their inputs, as an open does.
void RegenerateRebar(CPellixData& data)
{
    // The generator takes its helpers, code and units from the document, so it has to be made
    // after the grades are in place.
    const CPositionRebar generator(data.GenerateRebarHelper(), data.GenerateBarHelper(),
                                   Design::CConcCode(data.concreteCode().CodeId(), -1),
                                   data.Units());
    for (PellixSection& section : data.Sections())
        generator.GenerateRebar(section.m_section);
}

/// What the facade's open does with a file: read it, set its path, generate the bars and point
/// the sections at grades the reading migrated.
CPellixData OpenedAs(const std::string& text, const std::filesystem::path& path)
{
    // The order follows the open: the bars are generated from the sections just read, and the
    // sections are pointed at migrated grades last.
    CPellixData data = Opened(text);
    data.setFilePath(path);
    RegenerateRebar(data);
    data.SetUserDefinedGradesToSections();
    return data;
}

// The project of the round trip: user grades of every kind, a modified standard grade, two
// sections with tasks, cases and a preload, bars on the first and the last reinforcement grade.
CPellixData Project()
{
    CUnit units;
    units.SetUnitkNm();
    CPellixData data(L"EC2_GB_04", units);
    const auto code = CodeData(data);
    auto& materials = *data.getMaterials();

    // A copy is renamed and added, so the standard grade it came from stays in the list unchanged.
    CMatConc concrete = materials.concrete[2];
    concrete.SetName(L"Site concrete");
    data.AddConcreteGrade(concrete);
    {
        // The strength edited as the page edits it: the members and laws follow it.
        rapidjson::Document edit(rapidjson::kObjectType);
        auto& a = edit.GetAllocator();
        // The grade's complete JSON serves as the edit, with one member changed, so that
        // everything else in the grade stays as it was.
        rapidjson::Document definition = Definition(concrete, *code);
        definition["fc"].SetDouble(41e6);
        edit.AddMember("material", "concrete", a);
        // The index counts within the grade's own kind. It is looked up by name because the place
        // of the added grade is not known beforehand.
        edit.AddMember("iGrade", data.FindMaterial(L"Site concrete", MAT_CONCRETE).second, a);
        // The definition belongs to another document with its own allocator. It is copied into
        // this one's, because AddMember moves a value in without copying the memory behind it.
        edit.AddMember("definition", rapidjson::Value(definition, a), a);
        data.SetGrade(edit, false);
    }
    CMatSteel steel = materials.steel[0];
    steel.SetName(L"Plate steel");
    data.AddSteelGrade(steel);
    CMatFrp frp = materials.frp[0];
    frp.SetName(L"Wrap");
    data.AddFrpGrade(frp);
    CMatRebar rebar = materials.reinforcement[0];
    rebar.SetName(L"Site bar");
    rebar.SetLabel(L"SB");
    data.AddReinforcementGrade(rebar);

    // A standard grade edited on the page becomes a modified user grade.
    const int c30 = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    rapidjson::Document edit(rapidjson::kObjectType);
    auto& a = edit.GetAllocator();
    rapidjson::Document definition = Definition(materials.concrete[std::size_t(c30)], *code);
    definition["fc"].SetDouble(33e6);
    edit.AddMember("material", "concrete", a);
    edit.AddMember("iGrade", c30, a);
    edit.AddMember("definition", rapidjson::Value(definition, a), a);
    data.SetGrade(edit, false);

    data.SetUserDefinedGradesToSections();

    // The sections as the page sends them, grades named; bars on the first and the last
    // reinforcement grade.
    const std::string modified =
        to_string(data.ConcreteMaterial(data.NumGrade(MAT_CONCRETE) - 1).Name());
    // Bar descriptions name their grade by its label, not its name. The last reinforcement grade
    // is the one added above with the label "SB".
    const std::string first = to_string(data.ReinforcementMaterial(0).Label());
    const std::string last =
        to_string(data.ReinforcementMaterial(data.NumGrade(MAT_REINFORCEMENT) - 1).Label());
    // The first component uses the modified grade, which SetGrade put at the end of the concrete
    // list. The preload of the second task counts from 1: taskRef 1 and caseRef 2 mean the first
    // task's case with fx 200000.
    data.setSection(0, ParseFullPrecision(R"({"name": "Column", "components": [
        {"material": "concrete", "grade": ")" +
                                          modified + R"(", "profile": "STD R 500 300",
         "reinforcement": {"groups": [
            {"type": "POINT", "description": "POINT -100,-200 \")" +
                                          first + R"(\"20"},
            {"type": "POINT", "description": "POINT 100,200 \")" +
                                          last + R"(\"20"}]}},
        {"material": "steel", "grade": "Plate steel", "profile": "STD R 50 300 [T(0|300)]"}],
        "tasks": [
            {"cases": [{"load": {"fx": -1000000, "myy": 50000}},
                       {"load": {"fx": 200000, "mzz": 10000}}]},
            {"state": "SLS", "preload": {"taskRef": 1, "caseRef": 2},
             "cases": [{"load": {"fx": -500000}}]}]})"));
    // This section uses the standard C30/37 beside its modified copy in the other section, so a
    // mix-up of the two would show. Its single task is empty and is written from defaults.
    data.setSection(1, ParseFullPrecision(R"({"name": "Pile", "components": [
        {"material": "concrete", "grade": "C30/37", "profile": "STD C 400"},
        {"material": "frp", "grade": "Wrap", "profile": "STD R 10 400 [T(0|-205)]"}],
        "tasks": [{}]})"));
    // The bars are generated the same way as after an open, so that the texts of the first and the
    // second save can agree.
    RegenerateRebar(data);

    // Set in another order than the file lists them: the file writes force, length, stress.
    data.SetUnitPrecision("stress", 1);
    data.SetUnitPrecision("force", 3);
    data.SetUnitPrecision("length", 2);
    CTitles titles;
    // The title and the path hold letters outside ASCII, so the round trip also covers the
    // conversion to UTF-8 and back.
    titles.SetJobTitle(L"Pier 3 \u00e9tage");
    data.SetTitle(titles);
    data.setFilePath(std::filesystem::path(u8"/projects/br\u00fccke.pxs"));
    return data;
}

// Looks at the first component only, the one that has the bars in the project above.
std::vector<int> BarGrades(const CPellixData& data, int section)
{
    std::vector<int> grades;
    for (const CBar& bar : data.getSection(section).m_section.Component(0).Concrete().Bars())
        grades.push_back(bar.Grade());
    return grades;
}

// Writing ---------------------------------------------------------------------------------------

TEST(ProjectFile, SaveOpenSaveGivesTheSameText)
{
    CPellixData project = Project();
    const int last = project.NumGrade(MAT_REINFORCEMENT) - 1;
    // The first and the last index are the ones most easily lost: a grade missing after the read,
    // or an index off by one, changes them.
    ASSERT_EQ(BarGrades(project, 0), (std::vector<int>{0, last}));
    ASSERT_FALSE(project.IsMigrationOfGradesRequired());

    const std::string saved = Saved(project);
    // Read without the steps that follow in an open. The bars already have their grades, so these
    // come from the file and not from the generator.
    const CPellixData read = Opened(saved);
    EXPECT_TRUE(read.FilePath().empty()); // the facade sets the path it opened
    EXPECT_EQ(BarGrades(read, 0), (std::vector<int>{0, last}));
    CPellixData opened = OpenedAs(saved, project.FilePath());
    // Equal texts show that nothing written was changed by the read. The next line repeats this
    // for the form with grade indices.
    EXPECT_EQ(Saved(opened), saved);
    EXPECT_EQ(Saved(opened, false), Saved(project, false));

    // Nothing of the file is lost on the way.
    EXPECT_EQ(opened.NumSections(), 2);
    EXPECT_EQ(opened.getSection(0).Tasks().size(), 2U);
    EXPECT_TRUE(opened.getSection(0).Tasks()[1].m_has_preload);
    EXPECT_EQ(BarGrades(opened, 0), (std::vector<int>{0, last}));
    EXPECT_EQ(opened.NumGrade(MAT_CONCRETE), project.NumGrade(MAT_CONCRETE));
    EXPECT_EQ(opened.NumGrade(MAT_REINFORCEMENT), project.NumGrade(MAT_REINFORCEMENT));
    EXPECT_EQ(opened.NumGrade(MAT_STEEL), project.NumGrade(MAT_STEEL));
    EXPECT_EQ(opened.NumGrade(MAT_FRP), project.NumGrade(MAT_FRP));
    EXPECT_EQ(opened.getSection(0).m_section.Component(0).MaterialGrade(),
              project.getSection(0).m_section.Component(0).MaterialGrade());
    // Opening keeps the identity; a newly drawn one would make the opened file a different model.
    EXPECT_EQ(opened.ModelId().GetModelId(), project.ModelId().GetModelId());
    EXPECT_EQ(opened.ModelId().GetRootModelId(), project.ModelId().GetRootModelId());
    EXPECT_EQ(opened.Units(), project.Units());
    EXPECT_EQ(opened.Title(), project.Title());
    EXPECT_EQ(opened.UnitPrecisions(), project.UnitPrecisions());
    EXPECT_EQ(opened.FilePath(), project.FilePath());
    EXPECT_FALSE(opened.IsMigrationOfGradesRequired());
}

TEST(ProjectFile, MembersUnitsAndPrecisionsAreWrittenInOrder)
{
    CPellixData project = Project();
    const rapidjson::Document file = ParseFullPrecision(Saved(project));
    // The lists are compared as they stand in the file, so moving a member fails the test even if
    // the content is the same.
    EXPECT_EQ(MemberNames(file),
              (std::vector<std::string>{"filePath", "writtenBy", "titles", "modelId", "units",
                                        "decimal_precision", "codes", "materials", "sections"}));
    EXPECT_EQ(MemberNames(file["units"]),
              (std::vector<std::string>{"force", "length", "sectionDims", "stress", "mass",
                                        "strain", "temperature"}));
    // The expected units go through the parser and the writer too, so the line breaks in the
    // literal do not matter.
    EXPECT_EQ(Text(file["units"]), Text(ParseFullPrecision(R"({"force": "kN", "length": "m",
        "sectionDims": "mm", "stress": "MPa", "mass": "tonne", "strain": "‰",
        "temperature": "°C"})")));
    // In the order of the names, not in the order Project set them: stress, force, length.
    EXPECT_EQ(Text(file["decimal_precision"]), R"({"force":3,"length":2,"stress":1})");
    EXPECT_EQ(MemberNames(file["materials"]),
              (std::vector<std::string>{"concrete", "reinforcement", "steel", "frp"}));
    // The literal is split because a hexadecimal escape takes in all the digits that follow: the c
    // of "cke" would become part of \xbc.
    EXPECT_EQ(file["filePath"].GetString(), std::string("/projects/br\xc3\xbc"
                                                        "cke.pxs"));
    EXPECT_EQ(file["codes"]["concrete"].GetString(), std::string("EC2_GB_04"));
    EXPECT_EQ(file["sections"].Size(), 2U);
    // With names the components name their grades; without, they hold indices.
    EXPECT_TRUE(file["sections"][0]["components"][0]["grade"].IsString());
    // The same project written with gradeNames off, where the grade is a number that only means
    // something together with the file's list of grades.
    const rapidjson::Document indices = ParseFullPrecision(Saved(project, false));
    EXPECT_TRUE(indices["sections"][0]["components"][0]["grade"].IsInt());
}

TEST(ProjectFile, OwnFilesAreNeverMigrated)
{
    CPellixData project = Project();
    rapidjson::Document file = ParseFullPrecision(Saved(project));
    EXPECT_EQ(file["writtenBy"]["Description"].GetString(), std::string("Pellix 10"));
    EXPECT_EQ(file["writtenBy"]["FullVersion"].GetString(), std::string("10.1.0.0"));
    // A turned compound section and a task that is not for both limit states stay as written.
    rapidjson::Value& components = file["sections"][0]["components"];
    components[1]["profile"].SetString("STD R 50 300 [R(30)]", file.GetAllocator());
    // Taken after the profile was changed, so a difference can come only from ApplyMigrations.
    const std::string before = Text(file);
    FileMigrator::ApplyMigrations(file);
    EXPECT_EQ(Text(file), before);
}

TEST(ProjectFile, NewModelWritesNoGrades)
{
    CPellixData data;
    const rapidjson::Document file = ParseFullPrecision(Saved(data));
    // A new model has no sections and writes no grades. The object of materials is there but
    // empty, without the four lists that a project with grades has.
    EXPECT_EQ(Text(file["materials"]), "{}");
    EXPECT_EQ(Text(file["decimal_precision"]), "{}");
    EXPECT_EQ(Text(file["sections"]), "[]");
    // The path is written as an empty text and not left out, so the member is there in every saved
    // file.
    EXPECT_EQ(Text(file["filePath"]), R"("")");
}

// Reading ---------------------------------------------------------------------------------------

TEST(ProjectFile, EmptyObjectGivesTheDefaults)
{
    const CPellixData data = Opened("{}");
    EXPECT_EQ(data.Units(), CUnit());
    CUnit knm;
    knm.SetUnitkNm();
    // Shows that the default units differ from the kN and m set; otherwise the check above would
    // prove little.
    EXPECT_NE(data.Units(), knm);
    EXPECT_EQ(data.concreteCode().String(), L"EC2_GB_04");
    const auto code = CodeData(data);
    // Without any materials in the file the grades are those of the default code.
    EXPECT_EQ(data.NumGrade(MAT_CONCRETE), code->NumConcGrades());
    EXPECT_EQ(data.NumGrade(MAT_REINFORCEMENT), code->NumRebarGrades());
    EXPECT_EQ(data.NumSections(), 0);
    EXPECT_TRUE(data.UnitPrecisions().empty());
    EXPECT_EQ(data.Title(), CTitles());
    EXPECT_FALSE(data.ModelId().GetParentModelId().has_value());
    // With no identity in the file a new one is drawn, with its own id and root distinct.
    EXPECT_NE(data.ModelId().GetModelId(), data.ModelId().GetRootModelId());
    EXPECT_TRUE(data.FilePath().empty());

    // Not an object: no grades at all.
    const CPellixData array = Opened("[1, 2]");
    // The default code and units hold here too, but unlike with the empty object the lists of
    // grades stay empty.
    EXPECT_EQ(array.NumGrade(MAT_CONCRETE), 0);
    EXPECT_EQ(array.concreteCode().String(), L"EC2_GB_04");
    EXPECT_EQ(array.Units(), CUnit());
}

TEST(ProjectFile, SmallFilesReadAsExpected)
{
    CUnit knm;
    knm.SetUnitkNm();
    // The default units with the force alone replaced, as the case with only "force" must read.
    CUnit forceOnly;
    forceOnly.SetUnitString(DIM_FORCE, L"kip");

    struct Case
    {
        const char* name;
        std::string file;
        CUnit units;
        // The precisions expected, as JSON text; "{}" means that none were read.
        std::string precision;
        int sections;
        std::wstring code;
    };
    // A label with a precision fills two places: the unit and the decimal precision of the same
    // name. A "codes" object without a concrete code gives an empty code, while "codes" of the
    // wrong kind keeps the default. Sections given as an object are not read.
    const Case cases[] = {
        {"units as texts",
         R"({"units": {"force": "kN", "length": "m", "sectionDims": "mm", "stress": "MPa",
            "mass": "tonne", "strain": "‰", "temperature": "°C"}})",
         knm, "{}", 0, L"EC2_GB_04"},
        {"units as labels",
         R"({"units": {"force": {"label": "kN", "precision": 2}, "length": {"label": "m"},
            "sectionDims": {"label": "mm"}, "stress": {"label": "MPa"},
            "mass": {"label": "tonne"}, "strain": {"label": "‰"},
            "temperature": {"label": "°C"}}})",
         knm, R"({"force":2})", 0, L"EC2_GB_04"},
        {"units not named keep the default", R"({"units": {"force": "kip"}})", forceOnly, "{}",
         0, L"EC2_GB_04"},
        {"units not an object", R"({"units": "kN"})", CUnit(), "{}", 0, L"EC2_GB_04"},
        {"whole numbers are precisions", R"({"decimal_precision": {"force": 2}})", CUnit(),
         R"({"force":2})", 0, L"EC2_GB_04"},
        {"a repeated name keeps the later value",
         R"({"decimal_precision": {"force": 2, "force": 4}})", CUnit(), R"({"force":4})", 0,
         L"EC2_GB_04"},
        {"sections as an object", R"({"sections": {"0": {"name": "S"}}})", CUnit(), "{}", 0,
         L"EC2_GB_04"},
        {"sections in order", R"({"sections": [{"name": "A"}, {"name": "B"}]})", CUnit(), "{}", 2,
         L"EC2_GB_04"},
        {"another code", R"({"codes": {"concrete": "ACI318_19"}})", CUnit(), "{}", 0, L"ACI318_19"},
        {"codes without a name", R"({"codes": {"steel": "EC3"}})", CUnit(), "{}", 0, L""},
        {"members of the wrong kind", R"({"titles": 1, "modelId": [], "codes": "BS8110",
            "materials": [1], "decimal_precision": [2]})",
         CUnit(), "{}", 0, L"EC2_GB_04"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPellixData data = Opened(c.file);
        EXPECT_EQ(data.Units(), c.units);
        rapidjson::Document scratch;
        // Compared as text, which shows the names and the values together.
        EXPECT_EQ(Text(data.DecimalPrecisionToJson(scratch.GetAllocator())), c.precision);
        EXPECT_EQ(data.NumSections(), c.sections);
        EXPECT_EQ(data.concreteCode().String(), c.code);
    }
}

TEST(ProjectFile, MembersOfAFormTheReaderCannotTakeAreRefusedByName)
{
    // A null message means that only the common phrase is checked. Positions in sections, tasks
    // and cases count from 1, while "concrete[0]" is an index from 0. Units are matched with their
    // case, so "KN" is refused, and 1.0 is no whole number because it is written with a fraction.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"units": {"length": 5}})",
         R"(The project file's "units.length" is a number, not a unit's text or an object with )"
         R"(its "label")"},
        {R"({"units": {"stress": {"label": 7}}})",
         R"(The project file's "units.stress.label" is a number, not a string)"},
        {R"({"units": {"force": "KN"}})",
         R"(The project file's "units.force" is none of the texts it may take: "N", "kN", "MN", )"
         R"("lbf" or "kip")"},
        {R"({"units": {"stress": "Mpa"}})", nullptr},
        {R"({"units": {"mass": "stone"}})", nullptr},
        {R"({"decimal_precision": {"length": 2.5}})",
         R"(The project file's "decimal_precision.length" is not a whole number from )"
         R"(-2147483648 to 2147483647 written without a fraction or exponent)"},
        {R"({"decimal_precision": {"stress": "x"}})",
         R"(The project file's "decimal_precision.stress" is a string, not a whole number)"},
        {R"({"codes": {"concrete": 43}})",
         R"(The project file's "codes.concrete" is a number, not a string)"},
        {R"({"codes": {"concrete": null}})",
         R"(The project file's "codes.concrete" is null, not a string)"},
        {R"({"materials": {"concrete": [1]}})",
         R"(The project file's "materials.concrete[0]" is a number, not an object)"},
        {R"({"sections": [{"name": "S", "tasks": [{"cases": [{"load": {"fx": -100000,
            "myy": "-50000"}}]}]}]})",
         R"(Section 1: Task 1: Case 1: "load.myy" is a string, not a number)"},
        {R"({"sections": [{"name": "S", "tasks": [{}, {"state": "ALL"}]}]})",
         R"(Section 1: Task 2: "state" is none of the texts it may take: "ULS", "SLS" or )"
         R"("ULS + SLS")"},
        {R"({"sections": [{"name": "S", "tasks": [{"preload": {"taskRef": 1.0, "caseRef": 1}}]}]})",
         R"(Section 1: Task 1: "preload.taskRef" is not a whole number from -2147483648 to )"
         R"(2147483647 written without a fraction or exponent)"},
        {R"({"sections": [{"name": "S", "memberType": "1"}]})",
         R"(Section 1: Invalid section: "memberType" is a string, not a whole number)"},
        {R"({"sections": [{"name": "S", "components": [{"name": "Web", "material": "concrete",
            "profile": "STD R 0.3 0.5", "cover": {"top": "50"}}]}]})",
         R"(Section 1: Invalid component 'Web': "cover.top" is a string, not a number)"},
        {R"({"sections": [{"name": "S", "components": [{"name": "Web", "material": "timber"}]}]})",
         nullptr},
        {R"({"sections": [3]})", "Section 1: the section is a number, not an object"},
    };
    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE(file);
        try
        {
            // The result is not needed: reading alone has to throw.
            Opened(file);
            ADD_FAILURE() << "read without a word";
        }
        catch (const std::runtime_error& error)
        {
            if (message != nullptr)
                EXPECT_STREQ(error.what(), message);
            else
                EXPECT_NE(std::string(error.what()).find("is none of the texts it may take"),
                          std::string::npos)
                    << error.what();
        }
    }
}

// A crack equation or calculation the program does not know, taken as none, gave crack widths
// of 0 or the local calculation, and the next save wrote what the program had understood.
TEST(ProjectFile, CrackTextsNamingNoChoiceAreRefusedByName)
{
    // The options go into the second task, after an empty one, so that the messages must say "Task
    // 2" and not just name the first.
    const auto file = [](const std::string& options)
    {
        return R"({"codes": {"concrete": "BS5400_IAN70_06"}, "sections": [{"name": "S", )"
               R"("tasks": [{}, {"state": "SLS", "codeOptions": )" +
               options + "}]}]}";
    };
    const std::string equations =
        R"(Section 1: Task 2: "codeOptions.crackEqn" is none of the texts it may take: "24", )"
        R"("Equation 24", "BS5400_24", "26", "Equation 26", "BS5400_26", "7.9", )"
        R"("Equation 7.9", "EC2_7_9", "7.18", "Equation 7.18", "EC2_7_18" or "UNSET")";
    const std::string calculations =
        R"(Section 1: Task 2: "codeOptions.crackCalc" is none of the texts it may take: )"
        R"("LOCAL" or "CODE")";
    // Empty texts, a trailing space and two words joined are refused like nonsense: a text has to
    // match one of the choices as a whole.
    const std::pair<std::string, std::string> refused[] = {
        {R"({"crackEqn": "nonsense"})", equations},
        {R"({"crackEqn": ""})", equations},
        {R"({"crackEqn": "Equation 24 "})", equations},
        {R"({"crackCalc": "nonsense"})", calculations},
        {R"({"crackCalc": ""})", calculations},
        {R"({"crackCalc": "LOCAL CODE"})", calculations},
    };
    for (const auto& [options, message] : refused)
    {
        SCOPED_TRACE(options);
        try
        {
            Opened(file(options));
            ADD_FAILURE() << "read without a word";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }

    // Any ASCII case names the choice, and the file is then written in the program's words.
    CPellixData data = Opened(file(R"({"crackEqn": "equation 26", "crackCalc": "code"})"));
    // The task at index 1 is the one that carries the options.
    const auto& options = data.getSection(0).Tasks().at(1).m_code_options;
    EXPECT_EQ(options.CrackEqn(), Kavro::Data::Design::CrackEqn::BS5400_26);
    EXPECT_EQ(options.CrackCalc(), Kavro::Data::Design::CRACK_CALC_CODE);
    const std::string saved = Saved(data);
    // The file said "equation 26" and "code"; the save writes the program's spelling, so the
    // user's case is not kept.
    EXPECT_NE(saved.find(R"("crackEqn":"Equation 26","crackCalc":"CODE")"), std::string::npos)
        << saved;

    // Without the members the defaults hold: equation 24, the local calculation.
    const CPellixData plain = Opened(file("{}"));
    EXPECT_EQ(plain.getSection(0).Tasks().at(1).m_code_options.CrackEqn(),
              Kavro::Data::Design::CrackEqn::BS5400_24);
    EXPECT_EQ(plain.getSection(0).Tasks().at(1).m_code_options.CrackCalc(),
              Kavro::Data::Design::CRACK_CALC_LOCAL);
}

TEST(ProjectFile, SectionsKeepTheirOrderAndTitlesTheirText)
{
    // Two sections with different names, so that a swapped order would be noticed.
    const CPellixData data = Opened(R"({"titles": {"jobTitle": "Bridge", "initials": "AB"},
        "sections": [{"name": "A"}, {"name": "B"}]})");
    EXPECT_EQ(data.Title().JobTitle(), L"Bridge");
    EXPECT_EQ(data.Title().Initials(), L"AB");
    ASSERT_EQ(data.NumSections(), 2);
    EXPECT_EQ(data.getSection(0).m_section.Name(), L"A");
    EXPECT_EQ(data.getSection(1).m_section.Name(), L"B");
}

TEST(ProjectFile, RejectedFilesThrowTheirOwnErrors)
{
    try
    {
        // A code that is not known has an exception type of its own, apart from the general
        // errors, so a caller can tell this case from a damaged file.
        Opened(R"({"codes": {"concrete": "XYZ_99"}})");
        ADD_FAILURE() << "no exception";
    }
    catch (const Kavro::Data::Pellix::UnsupportedDesignCodeException& error)
    {
        EXPECT_STREQ(error.what(),
                     "The design code XYZ_99 is not supported in this version of Pellix.");
    }
    EXPECT_THROW(Opened(R"({"modelId": {"modelId": "not-a-uuid"}})"), boost::bad_lexical_cast);
    // The cast's own words ("bad lexical cast: source type value could not be interpreted as
    // target") say nothing of where or what: the member and its text are named.
    const struct
    {
        const char* file;
        const char* expected;
    } identities[] = {
        {R"({"modelId": {"modelId": "not-a-uuid"}})",
         "The model identity's \"modelId\" is 'not-a-uuid', which is not a UUID (32 hexadecimal "
         "digits in groups of 8, 4, 4, 4 and 12, such as 0f8fad5b-d9cb-469f-a165-70867728950e)."},
        {R"({"modelId": {"modelId": "0f8fad5b-d9cb-469f-a165-70867728950e",
             "rootModelId": "0f8fad5b-d9cb-469f-a165-70867728950"}})",
         "The model identity's \"rootModelId\" is '0f8fad5b-d9cb-469f-a165-70867728950', which "
         "is not a UUID (32 hexadecimal digits in groups of 8, 4, 4, 4 and 12, such as "
         "0f8fad5b-d9cb-469f-a165-70867728950e)."},
    };
    // A section's own error says which section it is.
    try
    {
        // The fault is in the second section, whose component has no name, so the message gives
        // both positions counted from 1. The width of 1e-300 is a valid number but falls below the
        // least size of 0.001 mm.
        Opened(R"({"sections": [{"name": "A"}, {"name": "B", "components": [
            {"material": "concrete", "profile": "STD R 500 1e-300"}]}]})");
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(),
                     "Section 2: Invalid component 1 (it has no name): \"profile\" is not read: "
                     "Invalid geometry description 'STD R 500 1e-300': outline is less than "
                     "0.001 mm across 'R'");
    }
    for (const auto& c : identities)
    {
        SCOPED_TRACE(c.file);
        try
        {
            Opened(c.file);
            ADD_FAILURE() << "no exception";
        }
        catch (const boost::bad_lexical_cast& error)
        {
            EXPECT_STREQ(error.what(), c.expected);
        }
    }
}

TEST(ProjectFile, DeeplyNestedFilesAreRefusedBeforeAnythingRecurses)
{
    // Puts the given number of arrays inside the sections array: nested(2) gives {"sections":
    // [[[]]]}.
    const auto nested = [](int depth)
    {
        return R"({"sections": [)" + std::string(std::size_t(depth), '[') +
               std::string(std::size_t(depth), ']') + "]}";
    };
    // Read without recursion, as a file of any depth must be.
    rapidjson::Document deep;
    // The default parser calls itself for each level, and 100000 levels could use up the stack
    // before the check under test is reached. The iterative mode keeps its own stack on the heap.
    deep.Parse<rapidjson::kParseIterativeFlag>(nested(100000).c_str());
    ASSERT_FALSE(deep.HasParseError());
    try
    {
        // Built directly from the parsed document, since Opened would parse the text in its own
        // way.
        const CPellixData data(deep);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "The project file nests its values more than 256 levels deep.");
    }
    // Arrays 256 levels below the file's object (the sections array and 255 inside it) are
    // still read; one more level is refused.
    // (An array is no section: it passes the depth check and is then refused.)
    try
    {
        // 255 arrays and the sections array make 256 levels, the most that is allowed. The message
        // about the section shows that the depth check was passed.
        Opened(nested(255));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Section 1: the section is an array, not an object");
    }
    // One more array makes 257 levels.
    EXPECT_THROW(Opened(nested(256)), std::runtime_error);
}

TEST(ProjectFile, IdentityIsReadAsStored)
{
    // Three different ids, so that a reader that mixes up two of the members is found out.
    const CPellixData data = Opened(R"({"modelId": {
        "modelId": "0f8fad5b-d9cb-469f-a165-70867728950e",
        "parentModelId": "7c9e6679-7425-40de-944b-e07fc1f90ae7",
        "rootModelId": "16fd2706-8baf-433b-82eb-8c7fada847da"}})");
    EXPECT_EQ(boost::uuids::to_string(data.ModelId().GetModelId()),
              "0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(data.ModelId().GetParentModelId().has_value());
    EXPECT_EQ(boost::uuids::to_string(*data.ModelId().GetParentModelId()),
              "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_EQ(boost::uuids::to_string(data.ModelId().GetRootModelId()),
              "16fd2706-8baf-433b-82eb-8c7fada847da");
}

/// {"materials": {<list>: [<grade>]}} with the grade's JSON.
template <class Grade>
std::string MaterialsFile(const char* list, const Grade& grade, const CConcCodeData& code,
                          void (*change)(rapidjson::Document&))
{
    // The change is made to a fresh copy of the grade's JSON, so the reference document the grade
    // belongs to is not touched. As a plain function pointer, change accepts lambdas without
    // captures only.
    rapidjson::Document definition = Definition(grade, code);
    change(definition);
    return std::string(R"({"materials": {")") + list + R"(": [)" + Text(definition) + "]}}";
}

TEST(ProjectFile, ChangedStandardGradeBecomesAModifiedGrade)
{
    const CPellixData reference;
    const auto code = CodeData(reference);
    const int c30 = reference.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    // The number of standard grades is also the index of the first grade added after them.
    const int standard = code->NumConcGrades();

    const CPellixData data =
        Opened(MaterialsFile("concrete", reference.ConcreteMaterial(c30), *code,
                             [](rapidjson::Document& d) { d["fc"].SetDouble(33e6); }));
    // The changed grade is added behind the standard ones and does not replace the C30/37, which
    // keeps the code's values.
    ASSERT_EQ(data.NumGrade(MAT_CONCRETE), standard + 1);
    EXPECT_TRUE(data.IsGradeStandard(data.ConcreteMaterial(c30)));
    const CMatConc& modified = data.ConcreteMaterial(standard);
    // rfind from position 0 asks whether the name starts with this text. What follows the hyphen
    // is left open.
    EXPECT_EQ(modified.Name().rfind(L"C30/37 modified-", 0), 0U);
    EXPECT_EQ(modified.Fc(), 33e6);
    // Sections that name C30/37 would still point at the standard grade. The flag tells that they
    // must be pointed at the modified one, as OpenedAs does after reading.
    EXPECT_TRUE(data.IsMigrationOfGradesRequired());

    // The same grade unchanged adds nothing.
    const CPellixData same = Opened(MaterialsFile("concrete", reference.ConcreteMaterial(c30),
                                                  *code, [](rapidjson::Document&) {}));
    // A standard grade that matches the code's is recognised as the same, so files that list every
    // grade do not make the list grow with each open.
    EXPECT_EQ(same.NumGrade(MAT_CONCRETE), standard);
    EXPECT_FALSE(same.IsMigrationOfGradesRequired());

    // A grade of a new name is appended.
    const CPellixData added =
        Opened(MaterialsFile("concrete", reference.ConcreteMaterial(c30), *code,
                             [](rapidjson::Document& d) { d["name"].SetString("Site mix"); }));
    // A new name is simply a new grade. No standard grade was altered, so nothing depends on a
    // migration.
    ASSERT_EQ(added.NumGrade(MAT_CONCRETE), standard + 1);
    EXPECT_EQ(added.ConcreteMaterial(standard).Name(), L"Site mix");
}

TEST(ProjectFile, GradesAreLookedUpAmongTheirOwnKindOnly)
{
    // A steel grade named like a standard concrete grade: the concrete grade stays as the code
    // defines it, and the steel grade is kept.
    const CPellixData reference;
    const auto code = CodeData(reference);
    const CPellixData data =
        Opened(MaterialsFile("steel", reference.SteelMaterial(0), *code,
                             [](rapidjson::Document& d) { d["name"].SetString("C30/37"); }));
    const int c30 = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    EXPECT_TRUE(data.IsGradeStandard(data.ConcreteMaterial(c30)));
    // Besides being marked as standard, the grade must still have the properties that the code
    // gives it.
    EXPECT_TRUE(
        CPellixData::IsBasicPropertyEqual(data.ConcreteMaterial(c30), code->ConcGrade(c30)));
    // No steel grade has this name, so the grade is appended to the steel list; a search across
    // all kinds would have taken it for a changed concrete grade.
    ASSERT_EQ(data.NumGrade(MAT_STEEL), reference.NumGrade(MAT_STEEL) + 1);
    EXPECT_EQ(data.SteelMaterial(data.NumGrade(MAT_STEEL) - 1).Name(), L"C30/37");
    EXPECT_EQ(data.NumGrade(MAT_CONCRETE), reference.NumGrade(MAT_CONCRETE));
    EXPECT_FALSE(data.IsMigrationOfGradesRequired());
}

TEST(ProjectFile, GradeJsonWithIndexForEachKind)
{
    const CPellixData data;
    const auto code = CodeData(data);
    const auto& m = *data.getMaterials();

    struct Case
    {
        const char* material;
        // A pointer to the base class, so that one table can hold all four kinds and the call has
        // to find out the kind itself.
        const CMat* grade;
        int index;
        std::string definition;
    };
    const auto own = [&](const auto& grade) { return Text(Definition(grade, *code)); };
    rapidjson::Document steelJson;
    // Steel is written through the base class's toJson, named explicitly, because that shorter
    // path is what the definition is expected to match. The other kinds use the toJson of their
    // own class.
    const std::string steel = Text(m.steel[1].CMat::toJson(steelJson.GetAllocator(), code.get()));
    // The indices differ from kind to kind, so an index counted over all grades together would not
    // match.
    const Case cases[] = {
        {"concrete", &m.concrete[3], 3, own(m.concrete[3])},
        {"reinforcement", &m.reinforcement[1], 1, own(m.reinforcement[1])},
        {"steel", &m.steel[1], 1, steel},
        {"frp", &m.frp[0], 0, own(m.frp[0])},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.material);
        const rapidjson::Document json = data.GradeJsonWithIndex(*c.grade);
        EXPECT_EQ(MemberNames(json),
                  (std::vector<std::string>{"iGrade", "definition", "material"}));
        EXPECT_EQ(json["iGrade"].GetInt(), c.index);
        EXPECT_EQ(Text(json["definition"]), c.definition);
        EXPECT_EQ(json["material"].GetString(), std::string(c.material));
    }

    // A grade the document does not have gets index 0.
    CMatConc unknown = m.concrete[3];
    // The copy has the same properties as a known grade and differs in name alone, so the lookup
    // must go by name. Index 0 also belongs to a real grade, as the frp case shows, so the result
    // does not tell a caller that the grade was not found.
    unknown.SetName(L"Nobody");
    EXPECT_EQ(data.GradeJsonWithIndex(unknown)["iGrade"].GetInt(), 0);
}

} // namespace
