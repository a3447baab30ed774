// A standard grade given values other than the design code's, by the page's grade editor or by
// a project file: the values are kept in a user grade, which everything in the sections that
// used the standard grade uses at once, and which opens again as it was saved.

#include "LogicTestSupport.h"
#include "SanitizerShare.h"
#include "TestFolder.h"

#include "VmData/CBar.h"
#include "VmUtil/Json.h"
#include "logic/CsvBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

namespace Kavro::Tests
{
namespace
{

using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;
namespace fs = std::filesystem;

/// The grades the migration test project uses, by kind; each an index into its list.
struct MigrationGrades
{
    int concrete;
    int rebar;
    int tendon;
    int steel;
    int frp;
};

MigrationGrades StandardMigrationGrades(const CPellixData& data)
{
    return {data.FindMaterial(L"C30/37", MAT_CONCRETE).second,
            data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second,
            data.FindMaterial(L"Y1860S7", MAT_REINFORCEMENT).second,
            data.FindMaterial(L"S355", MAT_STEEL).second,
            data.FindMaterial(L"CFRP E165", MAT_FRP).second};
}

/// How a bar description names reinforcement grade `grade`: by its label, or by its name when
/// it has none (a user grade).
std::string DescribedGrade(const CPellixData& data, int grade)
{
    const Design::CMatRebar& rebar = data.ReinforcementMaterial(grade);
    return "\"" + to_string(rebar.Label().empty() ? rebar.Name() : rebar.Label()) + "\"";
}

CBar MigrationBar(double y, double z, double diameter, int grade, const std::wstring& label)
{
    CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(grade);
    bar.SetLabel(label);
    return bar;
}

/// Four sections of an EC2 (UK annex) project, each with one ULS load task:
/// 1. a 300 x 500 concrete beam with a bar group of three 20 mm bars and a prestressed group of
///    two 12.5 mm strands; 2. the beam with five bars placed one by one (one of them naming its
///    grade by label); 3. a 200 x 100 steel bar; 4. the beam with a bar group and a 2 x 300 mm
///    FRP plate under it.
void BuildMigrationProject(PellixApp& app, const MigrationGrades& g)
{
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(120);

    CSection grouped(L"grouped");
    CSecComp beam = Component(MAT_CONCRETE, "STD R 500 300", g.concrete);
    AddBarInput(beam, "LINE -100,-200 100,-200 3 " + DescribedGrade(data, g.rebar) + "20");
    AddBarInput(beam, "LINE -50,-150 50,-150 2 " + DescribedGrade(data, g.tendon) + "12.5",
                CPreStress(1, 100e3, 1.0, true));
    grouped.AddComponent(beam);
    app.AddSection(grouped);

    CSection direct(L"direct");
    CSecComp placed = Component(MAT_CONCRETE, "STD R 500 300", g.concrete);
    const std::wstring label = data.ReinforcementMaterial(g.rebar).Label();
    placed.SetBars({MigrationBar(-0.1, -0.2, 0.020, g.rebar, L""),
                    MigrationBar(0.0, -0.2, 0.020, g.rebar, L""),
                    MigrationBar(0.1, -0.2, 0.020, g.rebar,
                                 label.empty() ? data.ReinforcementMaterial(g.rebar).Name()
                                               : label),
                    MigrationBar(-0.1, 0.2, 0.012, g.rebar, L""),
                    MigrationBar(0.1, 0.2, 0.012, g.rebar, L"")});
    direct.AddComponent(placed);
    app.AddSection(direct);

    CSection steel(L"steel");
    steel.AddComponent(Component(MAT_STEEL, "STD R 200 100", g.steel));
    app.AddSection(steel);

    CSection plated(L"plated");
    CSecComp strengthened = Component(MAT_CONCRETE, "STD R 500 300", g.concrete);
    AddBarInput(strengthened, "LINE -100,-200 100,-200 2 " + DescribedGrade(data, g.rebar) + "12");
    plated.AddComponent(strengthened);
    plated.AddComponent(Component(MAT_FRP, "STD R 2 300 [T(0|-251)]", g.frp));
    app.AddSection(plated);

    // N, My, Mz (N, N·m; tension positive).
    const std::vector<std::vector<Vec3<double>>> loads = {
        {{0.0, -150e3, 0.0}, {-500e3, -60e3, 0.0}},
        {{0.0, -150e3, 0.0}, {-500e3, -60e3, 0.0}},
        {{300e3, 4e3, 0.0}, {-300e3, 0.0, 2e3}},
        {{0.0, -120e3, 0.0}, {-200e3, -100e3, 0.0}},
    };
    for (int s = 0; s < static_cast<int>(loads.size()); ++s)
    {
        app.addTask(s);
        data.getSection(s).Task(0).m_state = LOADSTATE_ULS;
        for (int c = 0; c < static_cast<int>(loads[static_cast<std::size_t>(s)].size()); ++c)
            app.setCaseInput(s, 0, c, loads[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)]);
        app.generateRebar(data.getSection(s));
    }
}

/// What every case of every section's task comes to, as the page gets it: for each case its
/// status (1 or 0), utilisation and the three loads at failure (N, N·m).
std::vector<double> SolvedMigrationResults(PellixApp& app)
{
    std::vector<double> results;
    CPellixData& data = *app.pData();
    for (int s = 0; s < data.NumSections(); ++s)
    {
        app.SolveTask(data.getSection(s), 0);
        rapidjson::Document doc(rapidjson::kObjectType);
        std::string err;
        EXPECT_TRUE(app.GetCaseResults(s, 0, {0, 1}, doc, err, false)) << err;
        if (!doc.HasMember("results") || !doc["results"].IsArray())
        {
            ADD_FAILURE() << "no case results for section " << s + 1;
            continue;
        }
        for (const rapidjson::Value& result : doc["results"].GetArray())
        {
            results.push_back(result["status"].GetBool() ? 1.0 : 0.0);
            results.push_back(result["utilisation"].GetDouble());
            const rapidjson::Value& failure = result["loadAtFailure"];
            for (const char* key : {"fx", "myy", "mzz"})
                results.push_back(failure.HasMember(key) ? failure[key].GetDouble() : 0.0);
        }
    }
    return results;
}

/// Equal but for the rounding of geometry written to and read from a file.
void ExpectSameMigrationResults(const std::vector<double>& a, const std::vector<double>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-9 * std::max(1.0, std::fabs(a[i]))) << "value " << i;
}

/// The code's own definition of standard grade `index` of `type`.
Design::CMat StandardGradeOf(const CPellixData& data, MatType type, int index)
{
    const auto code = data.CodePointer();
    switch (type)
    {
    case MAT_CONCRETE:
        return code->ConcGrade(index);
    case MAT_REINFORCEMENT:
        return code->RebarGrade(index);
    case MAT_STEEL:
        return code->SteelGrade(index, 0.0);
    default:
        return code->FrpGrade(index);
    }
}

rapidjson::Document MigrationEdit(const char* material, int index, const std::string& definition)
{
    rapidjson::Document edit;
    edit.Parse((std::string(R"({"material":")") + material + R"(","iGrade":)" +
                std::to_string(index) + R"(,"definition":)" + definition + "}")
                   .c_str());
    EXPECT_FALSE(edit.HasParseError());
    return edit;
}

/// The grade of `type` that the first use of `probe` in the sections refers to.
struct MigrationProbe
{
    const char* name;
    const char* material;
    MatType type;
    std::wstring standard;
    std::string definition;
};

const std::vector<MigrationProbe>& MigrationProbes()
{
    static const std::vector<MigrationProbe> probes = {
        {"concrete fc", "concrete", MAT_CONCRETE, L"C30/37", R"({"fc":20e6})"},
        {"reinforcement fy", "reinforcement", MAT_REINFORCEMENT, L"B500B", R"({"fy":300e6})"},
        {"tendon fy", "reinforcement", MAT_REINFORCEMENT, L"Y1860S7", R"({"fy":1000e6})"},
        {"steel fy", "steel", MAT_STEEL, L"S355", R"({"fy":200e6})"},
        {"FRP strength", "frp", MAT_FRP, L"CFRP E165", R"({"strength":500e6})"},
        {"FRP modulus", "frp", MAT_FRP, L"CFRP E165", R"({"E":50e9})"},
    };
    return probes;
}

/// Whether anything in the sections refers to grade `index` of `type`: components, bar inputs
/// and bars.
bool MigrationGradeUsed(const CPellixData& data, MatType type, int index)
{
    for (int s = 0; s < data.NumSections(); ++s)
    {
        for (const CSecComp& component : data.getSection(s).m_section.Components())
        {
            if (component.MaterialType() == type && component.MaterialGrade() == index)
                return true;
            if (type != MAT_REINFORCEMENT || !component.ConcreteExist())
                continue;
            for (const CBar& bar : component.Concrete().Bars())
                if (bar.Grade() == index)
                    return true;
            for (const CBarInput& input : component.Concrete().GetReinforcement().BarInputs())
                for (const BarLayer& layer : input.Layers())
                    if (layer.grade == index)
                        return true;
        }
    }
    return false;
}

class GradeMigration : public FolderTest
{
protected:
    GradeMigration() : FolderTest("migration") {}

    static void NewProject(PellixApp& app)
    {
        app.New(L"EC2_GB_04", CUnit());
        BuildMigrationProject(app, StandardMigrationGrades(*app.pData()));
    }

    /// What a project file says about grades: its "materials" and, for every component, its
    /// grade, its bar groups and its bars' grades and labels.
    static std::string GradeReferences(const std::string& text)
    {
        rapidjson::Document file;
        file.Parse(text.c_str());
        EXPECT_TRUE(file.IsObject());
        rapidjson::Document out(rapidjson::kObjectType);
        auto& a = out.GetAllocator();
        out.AddMember("materials", rapidjson::Value(file["materials"], a), a);
        rapidjson::Value components(rapidjson::kArrayType);
        for (const rapidjson::Value& section : file["sections"].GetArray())
            for (const rapidjson::Value& component : section["components"].GetArray())
            {
                rapidjson::Value kept(rapidjson::kObjectType);
                kept.AddMember("grade", rapidjson::Value(component["grade"], a), a);
                if (component.HasMember("reinforcement"))
                    kept.AddMember("reinforcement",
                                   rapidjson::Value(component["reinforcement"], a), a);
                rapidjson::Value bars(rapidjson::kArrayType);
                if (component.HasMember("bars"))
                    for (const rapidjson::Value& bar : component["bars"].GetArray())
                    {
                        bars.PushBack(rapidjson::Value(bar["grade"], a), a);
                        bars.PushBack(rapidjson::Value(bar["label"], a), a);
                    }
                kept.AddMember("bars", bars, a);
                components.PushBack(kept, a);
            }
        out.AddMember("components", components, a);
        return Util::JSONUtility::GetJsonStringUtf8(out);
    }
};

TEST_F(GradeMigration, AnEditedStandardGradeInUseIsTheSectionsUserGradeAtOnce)
{
    PellixApp unedited;
    NewProject(unedited);
    const std::vector<double> standardResults = SolvedMigrationResults(unedited);

    // Under a sanitizer, where a solve costs tens of times more, a third of the edits, turning
    // from run to run.
    const Kavro::Tests::SanitizerShare share(3);
    SCOPED_TRACE(share.Trace());
    std::size_t variant = 0;
    for (const MigrationProbe& probe : MigrationProbes())
    {
        if (!share.Takes(variant++))
            continue;
        SCOPED_TRACE(probe.name);
        PellixApp app;
        NewProject(app);
        CPellixData& data = *app.pData();
        const int standard = data.FindMaterial(probe.standard, probe.type).second;
        const int count = data.NumGrade(probe.type);

        const int kept = app.setGrade(MigrationEdit(probe.material, standard, probe.definition));

        // The standard grade is the code's again and unused; the edit is a new user grade
        // that the sections use.
        ASSERT_EQ(kept, count);
        ASSERT_EQ(data.NumGrade(probe.type), count + 1);
        EXPECT_TRUE(CPellixData::IsBasicPropertyEqual(
            data.Grade(probe.type, standard), StandardGradeOf(data, probe.type, standard)));
        EXPECT_FALSE(MigrationGradeUsed(data, probe.type, standard));
        EXPECT_TRUE(MigrationGradeUsed(data, probe.type, kept));
        const std::wstring name = data.Grade(probe.type, kept).Name();
        EXPECT_EQ(name.rfind(probe.standard + L" modified-", 0), 0u) << to_string(name);
        EXPECT_FALSE(data.IsMigrationOfGradesRequired());

        // The same values in a user grade the sections were given: the same results, and
        // others than the standard grade's.
        PellixApp reference;
        reference.New(L"EC2_GB_04", CUnit());
        CPellixData& referenceData = *reference.pData();
        MigrationGrades grades = StandardMigrationGrades(referenceData);
        rapidjson::Document copy(rapidjson::kObjectType);
        copy.AddMember("gradeName", rapidjson::Value(to_string(probe.standard).c_str(),
                                                     copy.GetAllocator()),
                       copy.GetAllocator());
        const int user = referenceData.AddNewMaterial(copy).second;
        ASSERT_EQ(reference.setGrade(MigrationEdit(probe.material, user, probe.definition)), user);
        int& chosen = probe.type == MAT_CONCRETE ? grades.concrete
                      : probe.type == MAT_STEEL  ? grades.steel
                      : probe.type == MAT_FRP    ? grades.frp
                      : probe.standard == L"B500B" ? grades.rebar
                                                   : grades.tendon;
        chosen = user;
        BuildMigrationProject(reference, grades);

        const std::vector<double> results = SolvedMigrationResults(app);
        EXPECT_EQ(results, SolvedMigrationResults(reference));
        EXPECT_NE(results, standardResults);

        // Saved and opened again: the same grades in the sections, the same results.
        const fs::path file = folder / "edited.pxs";
        std::string reason;
        ASSERT_TRUE(app.Save(file, false, reason)) << reason;
        PellixApp reopened;
        std::string error;
        const FileIOAttributes opened = reopened.Open(file, error);
        ASSERT_TRUE(opened.opened) << error;
        EXPECT_FALSE(opened.gradeMigrationRequired);
        EXPECT_EQ(reopened.pData()->Grade(probe.type, kept).Name(), name);
        EXPECT_TRUE(MigrationGradeUsed(*reopened.pData(), probe.type, kept));
        EXPECT_FALSE(MigrationGradeUsed(*reopened.pData(), probe.type, standard));
        ExpectSameMigrationResults(SolvedMigrationResults(reopened), results);
        const std::string saved = GradeReferences(FileText(file));
        ASSERT_TRUE(reopened.Save(file, false, reason)) << reason;
        EXPECT_EQ(GradeReferences(FileText(file)), saved);
    }
}

/// Where the sections of the migration project use each kind's grade: (section, component,
/// bar or -1 for the component itself).
struct MigrationUse
{
    int section;
    int component;
    int bar;
};

int UsedMigrationGrade(const CPellixData& data, const MigrationUse& use)
{
    const CSecComp& component =
        data.getSection(use.section).m_section.Components().at(static_cast<std::size_t>(use.component));
    if (use.bar < 0)
        return component.MaterialGrade();
    return component.Concrete().Bars().at(static_cast<std::size_t>(use.bar)).Grade();
}

bool IsMigrationText(const rapidjson::Value& value, const std::string& text)
{
    return value.IsString() && std::string_view(value.GetString(), value.GetStringLength()) == text;
}

/// The grade's JSON without its name and label.
std::string MigrationDefinition(const CPellixData& data, MatType type, int index)
{
    rapidjson::Document document;
    rapidjson::Value json =
        data.Grade(type, index).toJson(document.GetAllocator(), data.CodePointer().get());
    json.RemoveMember("name");
    json.RemoveMember("label");
    return Util::JSONUtility::GetJsonStringUtf8(json);
}

TEST_F(GradeMigration, AStandardNamedGradeOfAFileWithOtherValuesIsTheSectionsUserGrade)
{
    PellixApp unedited;
    NewProject(unedited);
    const std::vector<double> standardResults = SolvedMigrationResults(unedited);
    rapidjson::Document file;
    file.Parse(Kavro::to_string(unedited.fileString(true)).c_str());
    ASSERT_TRUE(file.IsObject());

    struct Kind
    {
        const char* name;
        const char* list;
        MatType type;
        std::wstring standard;
        std::vector<MigrationUse> uses;
    };
    // Section 1: bars 0-2 of the first group, 3-4 of the strands; section 2: bars placed one
    // by one (bar 2 names its grade by label); section 4: two bars, then the FRP plate.
    const std::vector<Kind> kinds = {
        {"concrete", "concrete", MAT_CONCRETE, L"C30/37", {{0, 0, -1}, {1, 0, -1}, {3, 0, -1}}},
        {"reinforcement", "reinforcement", MAT_REINFORCEMENT, L"B500B",
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 2}, {3, 0, 1}}},
        {"tendon", "reinforcement", MAT_REINFORCEMENT, L"Y1860S7", {{0, 0, 3}, {0, 0, 4}}},
        {"steel", "steel", MAT_STEEL, L"S355", {{2, 0, -1}}},
        {"FRP", "frp", MAT_FRP, L"CFRP E165", {{3, 1, -1}}},
    };
    // Members that are no value of the material: its kind and the hardening modulus, which is
    // written for the page and worked out from the hardening parameter.
    const std::set<std::string> notValues = {"materialType", "barType", "gradeType", "ductility",
                                             "hardeningModulus"};
    // The values the sections' results follow, worked out in full.
    const std::map<std::pair<std::string, std::string>, double> solved = {
        {{"concrete", "fc"}, 20e6},   {{"concrete", "E"}, 1e9},
        {{"reinforcement", "fy"}, 250e6}, {{"tendon", "fy"}, 1000e6},
        {{"steel", "fy"}, 200e6},     {{"FRP", "strength"}, 500e6},
        {{"FRP", "E"}, 50e9}};

    // Under a sanitizer, where a solve costs tens of times more, a third of the changes, turning
    // from run to run.
    const Kavro::Tests::SanitizerShare share(3);
    SCOPED_TRACE(share.Trace());
    std::size_t variant = 0;
    int checked = 0;
    for (const Kind& kind : kinds)
    {
        const std::string standardName = to_string(kind.standard);
        rapidjson::Value* stored = nullptr;
        for (rapidjson::Value& grade : file["materials"][kind.list].GetArray())
            if (IsMigrationText(grade["name"], standardName))
                stored = &grade;
        ASSERT_NE(stored, nullptr) << kind.name;
        std::vector<std::pair<std::string, double>> changes;
        for (const auto& member : stored->GetObject())
        {
            const std::string key = member.name.GetString();
            if (!member.value.IsNumber() || notValues.contains(key))
                continue;
            const double value = member.value.GetDouble();
            const auto given = solved.find({kind.name, key});
            changes.emplace_back(key, given != solved.end() ? given->second
                                      : value != 0.0        ? value * 1.25
                                                            : 0.001);
        }
        for (const auto& [key, value] : changes)
        {
            if (!share.Takes(variant++))
                continue;
            SCOPED_TRACE(std::string(kind.name) + " " + key + " " + std::to_string(value));
            // The file with the member changed, and the same file with the grade renamed as a
            // user grade that the sections name.
            rapidjson::Document changed;
            changed.CopyFrom(file, changed.GetAllocator());
            rapidjson::Value* grade = nullptr;
            for (rapidjson::Value& g : changed["materials"][kind.list].GetArray())
                if (IsMigrationText(g["name"], standardName))
                    grade = &g;
            (*grade)[key.c_str()].SetDouble(value);
            const std::string label = (*grade).HasMember("label") ? (*grade)["label"].GetString() : "";
            const fs::path migratedFile = folder / "migrated.pxs";
            std::ofstream(migratedFile, std::ios::binary)
                << Util::JSONUtility::GetJsonStringUtf8(changed);

            (*grade)["name"].SetString("Mine", changed.GetAllocator());
            const int standardIndex = unedited.pData()->FindMaterial(kind.standard, kind.type).second;
            for (rapidjson::Value& section : changed["sections"].GetArray())
                for (rapidjson::Value& component : section["components"].GetArray())
                {
                    if (IsMigrationText(component["grade"], standardName))
                        component["grade"].SetString("Mine", changed.GetAllocator());
                    if (kind.type != MAT_REINFORCEMENT || !component.HasMember("bars"))
                        continue;
                    for (rapidjson::Value& bar : component["bars"].GetArray())
                        if (bar["grade"].GetInt() == standardIndex)
                            bar["label"].SetString("Mine", changed.GetAllocator());
                    for (rapidjson::Value& group : component["reinforcement"]["groups"].GetArray())
                    {
                        std::string description = group["description"].GetString();
                        const std::string named = "\"" + label + "\"";
                        if (const std::size_t at = description.find(named); at != std::string::npos)
                            description.replace(at, named.size(), "\"Mine\"");
                        group["description"].SetString(description.c_str(), changed.GetAllocator());
                    }
                }
            const fs::path userFile = folder / "user.pxs";
            std::ofstream(userFile, std::ios::binary) << Util::JSONUtility::GetJsonStringUtf8(changed);

            PellixApp migrated;
            PellixApp user;
            std::string migratedError;
            std::string userError;
            const FileIOAttributes opened = migrated.Open(migratedFile, migratedError);
            ASSERT_EQ(opened.opened, user.Open(userFile, userError).opened)
                << migratedError << " / " << userError;
            if (!opened.opened)
                continue;
            ++checked;
            EXPECT_TRUE(opened.gradeMigrationRequired);
            const CPellixData& m = *migrated.pData();
            const CPellixData& u = *user.pData();
            const int kept = UsedMigrationGrade(m, kind.uses.front());
            for (const MigrationUse& use : kind.uses)
            {
                EXPECT_EQ(UsedMigrationGrade(m, use), kept);
                EXPECT_EQ(UsedMigrationGrade(u, use), UsedMigrationGrade(u, kind.uses.front()));
            }
            EXPECT_EQ(to_string(m.Grade(kind.type, kept).Name()).rfind(standardName + " modified-", 0),
                      0u);
            const std::string definition = MigrationDefinition(m, kind.type, kept);
            EXPECT_EQ(definition,
                      MigrationDefinition(u, kind.type, UsedMigrationGrade(u, kind.uses.front())));
            EXPECT_NE(definition, MigrationDefinition(m, kind.type, standardIndex));

            if (!solved.contains({kind.name, key}))
                continue;
            const std::vector<double> results = SolvedMigrationResults(migrated);
            ExpectSameMigrationResults(results, SolvedMigrationResults(user));
            // The concrete's modulus is no part of a strength solve.
            if (key != "E" || kind.type != MAT_CONCRETE)
            {
                EXPECT_NE(results, standardResults);
            }
        }
    }
    EXPECT_GT(checked, 40 / static_cast<int>(share.Stride()));
}

TEST_F(GradeMigration, OneProjectGivesTheSameCsvOnEveryRun)
{
    // C30/37 with Poisson's ratio 0.3 instead of the code's 0.2 (EN 1992-1-1 3.1.3(4)): the
    // file's grade opens as a user grade with a " modified-" name, which the CSV shows.
    PellixApp project;
    NewProject(project);
    rapidjson::Document file;
    file.Parse(Kavro::to_string(project.fileString(true)).c_str());
    for (rapidjson::Value& grade : file["materials"]["concrete"].GetArray())
        if (IsMigrationText(grade["name"], "C30/37"))
            grade["nu"].SetDouble(0.3);
    const fs::path path = folder / "nu.pxs";
    std::ofstream(path, std::ios::binary) << Util::JSONUtility::GetJsonStringUtf8(file);

    // Two runs: each opens the project afresh, solves it and writes every task's CSV.
    const auto run = [&](const std::string& name)
    {
        PellixApp app;
        std::string error;
        EXPECT_TRUE(app.Open(path, error).opened) << error;
        std::string csv;
        for (int s = 0; s < app.pData()->NumSections(); ++s)
        {
            app.SolveTask(app.pData()->getSection(s), 0);
            Kavro::Pellix::CsvBuilder builder(app);
            builder.BuildCaseDetails(s, 0, {0, 1}, Kavro::Pellix::CsvBuilder::CsvOptions(true));
            const fs::path out = folder / (name + "-" + std::to_string(s) + ".csv");
            builder.SaveFile(out);
            csv += FileText(out);
        }
        return csv;
    };
    const std::string first = run("first");
    EXPECT_NE(first.find("C30/37 modified-"), std::string::npos);
    EXPECT_EQ(run("second"), first);

    // Another grade in the same process draws nothing from either run.
    PellixApp other;
    NewProject(other);
    rapidjson::Document edit = MigrationEdit("steel", other.pData()->FindMaterial(L"S355", MAT_STEEL).second,
                                             R"({"fy":300e6})");
    other.setGrade(edit);
    EXPECT_EQ(run("third"), first);
}

} // namespace
} // namespace Kavro::Tests
