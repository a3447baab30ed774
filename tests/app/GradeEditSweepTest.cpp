// Every member of every grade kind, standard and user, edited through "_setGrade" with values at
// and beyond the ends of what a law can use: each edit is refused and changes nothing, or is
// stored in the grade that the sections use, gives a law the design code builds from the stored
// values, and reads back the same from the saved project.

#include "SanitizerShare.h"
#include "ShellTestSupport.h"
#include "SolvedProjectFile.h"

#include "VmData/CConcCodeData.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CMatModel.h"
#include "VmUtil/Json.h"
#include "model/CPellixData.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Pellix::Testing
{
namespace
{

using Kavro::Data::CPellixData;

/// One grade of the sweep: its kind as the page names it, its type and the name of the code's
/// grade it is (or is a copy of).
struct SweepGrade
{
    const char* material;
    Kavro::MatType type;
    const wchar_t* standard;
};

const SweepGrade kSweepGrades[] = {
    {"concrete", Kavro::MAT_CONCRETE, L"C30/37"},
    {"reinforcement", Kavro::MAT_REINFORCEMENT, L"B500B"},
    {"reinforcement", Kavro::MAT_REINFORCEMENT, L"Y1860S7"},
    {"steel", Kavro::MAT_STEEL, L"S355"},
    {"frp", Kavro::MAT_FRP, L"CFRP E165"},
};

/// The grade's own JSON, as the project file holds it.
std::string SweepGradeText(const CPellixData& data, Kavro::MatType type, int index)
{
    rapidjson::Document document;
    document.CopyFrom(data.Grade(type, index).toJson(document.GetAllocator()),
                      document.GetAllocator());
    return Kavro::to_string(Kavro::Util::JSONUtility::GetJsonString(document));
}

/// Whether the grade's curves are those the design code builds from its stored values.
bool SweepLawFollowsValues(const CPellixData& data, Kavro::MatType type, int index)
{
    const auto rebuilt = [&](auto grade)
    {
        const auto held = grade;
        for (int state = 1; state <= 2; ++state)
        {
            const Kavro::Data::Design::CMatInfo info(
                grade.ModelInfo(state), static_cast<Kavro::Data::LoadState>(state),
                Kavro::Data::LOADTERM_SHORT, 0.0, Kavro::Data::MATTENSION_UNCRACKED, 1.0);
            if (!data.CodePointer()->SetCurve(grade, type, info) ||
                !grade.Curve(state).isApprox(held.Curve(state)))
                return false;
        }
        return true;
    };
    switch (type)
    {
    case Kavro::MAT_CONCRETE:
        return rebuilt(data.ConcreteMaterial(index));
    case Kavro::MAT_REINFORCEMENT:
        return rebuilt(data.ReinforcementMaterial(index));
    case Kavro::MAT_STEEL:
        return rebuilt(data.SteelMaterial(index));
    default:
        return rebuilt(data.FrpMaterial(index));
    }
}

/// Sections 0 to 2 use the code's grades: a concrete beam whose bar groups name B500B and
/// Y1860S7 by their labels, a steel plate and an FRP plate; sections 3 to 5 the same with user
/// copies of each grade.
class GradeEditSweepTest : public PageMessageTest
{
protected:
    void SetUp() override
    {
        PageMessageTest::SetUp();
        for (const SweepGrade& grade : kSweepGrades)
            Send(L"_addMaterial", Wide("{\"gradeName\":\"" + Kavro::to_string(grade.standard) +
                                       "\"}"));
        // Bar groups name their grade by its label.
        Send(L"_setGrade", Wide(R"({"material":"reinforcement","iGrade":)" +
                                std::to_string(Index(L"B500B - Copy", Kavro::MAT_REINFORCEMENT)) +
                                R"(,"definition":{"label":"UB"}})"));
        Send(L"_setGrade", Wide(R"({"material":"reinforcement","iGrade":)" +
                                std::to_string(Index(L"Y1860S7 - Copy", Kavro::MAT_REINFORCEMENT)) +
                                R"(,"definition":{"label":"UP"}})"));
        const auto label = [this](const wchar_t* grade)
        {
            return Kavro::to_string(Facade()
                                        .pData()
                                        ->ReinforcementMaterial(Index(grade, Kavro::MAT_REINFORCEMENT))
                                        .Label());
        };
        AddSections("", label(L"B500B"), label(L"Y1860S7"));
        AddSections(" - Copy", "UB", "UP");
        m_base = std::make_unique<CPellixData>(*Facade().pData());
    }

    int Index(const std::wstring& name, Kavro::MatType type)
    {
        return Facade().pData()->FindMaterial(name, type).second;
    }

    void AddSections(const std::string& suffix, const std::string& bar, const std::string& tendon)
    {
        CPellixData& data = *Facade().pData();
        const std::string sections[] = {
            R"({"name":"beam","components":[{"material":"concrete","grade":"C30/37)" + suffix +
                R"(","profile":"STD R 500 300","reinforcement":{"groups":[{"type":"POINT",)"
                R"("description":"POINT -100,-200 \")" +
                bar + R"(\"20"},{"type":"POINT","description":"POINT 100,-200 \")" + tendon +
                R"(\"16"}]}}]})",
            R"({"name":"steel","components":[{"material":"steel","grade":"S355)" + suffix +
                R"(","profile":"STD R 200 20"}]})",
            R"({"name":"plate","components":[{"material":"frp","grade":"CFRP E165)" + suffix +
                R"(","profile":"STD R 300 2"}]})"};
        for (const std::string& section : sections)
        {
            rapidjson::Document json = Parse(section);
            Facade().setSection(data.NumSections(), json);
        }
    }

    /// The project back as SetUp left it.
    void Restore()
    {
        const AnalysisCasePauser pause;
        const std::unique_lock queue(CPellixData::m_cases_queue_mutex);
        *Facade().pData() = CPellixData(*m_base);
        window->RefreshSavedModelText();
    }

    std::unique_ptr<CPellixData> m_base;
};

/// The values each member is sent with: 0, the member's negative, the smallest subnormal, 1e308
/// and a change of 5 %.
std::vector<std::pair<std::string, double>> SweepValues(double held)
{
    return {{"0", 0.0},
            {"negative", held != 0.0 ? -std::fabs(held) : -1.0},
            {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
            {"1e308", 1e308},
            {"a 5 % change", held != 0.0 ? held * 1.05 : 0.001}};
}

TEST_F(GradeEditSweepTest, EveryMemberOfEveryGradeIsRefusedOrStoredUsedAndReadBack)
{
    // Under a sanitizer, where an edit and its save cost tens of times more, a share of the
    // edits, turning from run to run.
    const Kavro::Tests::SanitizerShare share(16);
    SCOPED_TRACE(share.Trace());
    std::size_t variant = 0;
    int refused = 0;
    int stored = 0;
    for (const SweepGrade& grade : kSweepGrades)
    {
        for (const bool user : {false, true})
        {
            Restore();
            const std::wstring name =
                std::wstring(grade.standard) + (user ? L" - Copy" : L"");
            const int index = Index(name, grade.type);
            ASSERT_GE(index, 0);
            // The section that uses the grade (the copies' sections follow the code's).
            int section = -1;
            for (int s = 0; s < Facade().pData()->NumSections() && section < 0; ++s)
                if (Facade().pData()->SectionUsesGrade(s, grade.type, index))
                    section = s;
            ASSERT_GE(section, 0) << Kavro::to_string(name);

            rapidjson::Document held = Parse(SweepGradeText(*Facade().pData(), grade.type, index));
            // Every number of the definition, and each of the two partial factors of each kind.
            std::vector<std::pair<std::string, double>> members;
            for (const auto& member : held.GetObject())
            {
                const std::string key = member.name.GetString();
                if (member.value.IsNumber())
                    members.push_back({key, member.value.GetDouble()});
                else if (member.value.IsArray() && key.rfind("gamma", 0) == 0)
                    for (int k = 0; k < 2; ++k)
                        members.push_back({key + "[" + std::to_string(k) + "]",
                                           member.value[k].GetDouble()});
            }
            for (const auto& [key, value] : members)
            {
                for (const auto& [what, sent] : SweepValues(value))
                {
                    if (!share.Takes(variant++))
                        continue;
                    SCOPED_TRACE(Kavro::to_string(name) + " " + key + " " + what);
                    Restore();
                    CPellixData& data = *Facade().pData();
                    const std::wstring before = Facade().fileString(true);
                    const int count = data.NumGrade(grade.type);

                    rapidjson::Document definition(rapidjson::kObjectType);
                    auto& allocator = definition.GetAllocator();
                    const std::size_t bracket = key.find('[');
                    if (bracket == std::string::npos)
                        definition.AddMember(rapidjson::Value(key.c_str(), allocator),
                                             Kavro::Util::JSONUtility::JsonNumber(sent),
                                             allocator);
                    else
                    {
                        const std::string array = key.substr(0, bracket);
                        rapidjson::Value factors(held[array.c_str()], allocator);
                        factors[key[bracket + 1] - '0'].SetDouble(sent);
                        definition.AddMember(rapidjson::Value(array.c_str(), allocator), factors,
                                             allocator);
                    }
                    const Calls calls =
                        Send(L"_setGrade",
                             Wide(std::string(R"({"material":")") + grade.material +
                                  R"(","iGrade":)" + std::to_string(index) + R"(,"definition":)" +
                                  Kavro::to_string(
                                      Kavro::Util::JSONUtility::GetJsonString(definition)) +
                                  "}"));
                    ASSERT_FALSE(calls.empty());
                    if (calls[0].rfind("snackbar error", 0) == 0)
                    {
                        // Refused: the reason is given and nothing changed.
                        ++refused;
                        EXPECT_GT(calls[0].size(), 80u) << calls[0];
                        EXPECT_EQ(Facade().fileString(true), before) << calls[0];
                        EXPECT_EQ(data.NumGrade(grade.type), count);
                        continue;
                    }
                    ++stored;
                    // Stored: in the grade itself, or for a code's grade in the modified grade
                    // it becomes.
                    const int holder = data.NumGrade(grade.type) > count
                                           ? data.NumGrade(grade.type) - 1
                                           : index;
                    const rapidjson::Document now =
                        Parse(SweepGradeText(data, grade.type, holder));
                    const rapidjson::Value& member =
                        bracket == std::string::npos
                            ? now[key.c_str()]
                            : now[key.substr(0, bracket).c_str()][key[bracket + 1] - '0'];
                    ASSERT_TRUE(member.IsNumber()) << calls[0];
                    EXPECT_TRUE(Kavro::Data::Design::IsApproxEqual(member.GetDouble(), sent))
                        << member.GetDouble() << " held, " << calls[0];
                    if (!Kavro::Data::Design::IsApproxEqual(value, sent))
                    {
                        EXPECT_NE(Facade().fileString(true), before) << "answered as taken";
                    }
                    EXPECT_TRUE(SweepLawFollowsValues(data, grade.type, holder));
                    EXPECT_TRUE(data.SectionUsesGrade(section, grade.type, holder));

                    // Saved and opened again, the grade is the same.
                    const std::string text = SweepGradeText(data, grade.type, holder);
                    const std::wstring holderName = data.Grade(grade.type, holder).Name();
                    const fs::path file = m_root / "sweep.pxs";
                    std::string reason;
                    ASSERT_TRUE(Facade().Save(file, false, reason)) << reason;
                    std::string error;
                    ASSERT_TRUE(Facade().Open(file, error).opened) << error;
                    const int reopened = Index(holderName, grade.type);
                    ASSERT_GE(reopened, 0);
                    EXPECT_EQ(SweepGradeText(*Facade().pData(), grade.type, reopened), text);
                }
            }
        }
    }
    // Both outcomes occur: the sweep reaches past the limits and within them.
    EXPECT_GT(refused, 100 / static_cast<int>(share.Stride()));
    EXPECT_GT(stored, 50 / static_cast<int>(share.Stride()));
}

TEST_F(GradeEditSweepTest, EditsNoLawCouldUseOrTheGradeWouldNotKeepAreRefusedWithTheirReason)
{
    struct Case
    {
        const wchar_t* grade;
        const char* material;
        Kavro::MatType type;
        const char* definition;
        const char* says;
    };
    const Case cases[] = {
        // FRP: the rupture strain follows from strength, CE, gammaF and E.
        {L"CFRP E165 - Copy", "frp", Kavro::MAT_FRP, R"({"epsilonU":0.001})",
         "cannot take \"epsilonU\" = 0.001: the program works it out"},
        {L"CFRP E165 - Copy", "frp", Kavro::MAT_FRP, R"({"strength":5e-324})",
         "is below the smallest strength a grade may have"},
        {L"CFRP E165", "frp", Kavro::MAT_FRP, R"({"epsilonU":-0.01})",
         "\"epsilonU\" is -0.01; it is the design rupture strain"},
        {L"CFRP E165", "frp", Kavro::MAT_FRP, R"({"epsilonU":1e308})",
         "must be from 1e-06 to 1"},
        {L"CFRP E165", "frp", Kavro::MAT_FRP, R"({"epsilonU":0})",
         "\"epsilonU\" is 0; it is the design rupture strain and must be from 1e-06 to 1"},
        {L"CFRP E165", "frp", Kavro::MAT_FRP, R"({"ce":0,"bond":-1})",
         "is below the smallest strength a grade may have"},
        {L"CFRP E165", "frp", Kavro::MAT_FRP, R"({"bond":-1})", "\"bond\" is -1"},
        {L"CFRP E165", "frp", Kavro::MAT_FRP, R"({"name":"My CFRP"})",
         "CFRP E165 is a standard grade of the design code and keeps its name"},
        // Steel.
        {L"S355", "steel", Kavro::MAT_STEEL, R"({"epsilonU":-0.05})",
         "\"epsilonU\" is -0.05; it is the failure strain of the grade's law"},
        {L"S355", "steel", Kavro::MAT_STEEL, R"({"epsilonU":0})",
         "\"epsilonU\" is 0; it is the failure strain of the grade's law"},
        {L"S355", "steel", Kavro::MAT_STEEL, R"({"fu":300e6})",
         "\"fy\" of 3.55e+08 is above \"fu\" of 3e+08"},
        {L"S355", "steel", Kavro::MAT_STEEL, R"({"epsilonP":0.1})",
         "\"epsilonP\" of 0.1 is above \"epsilonU\" of 0.05"},
        {L"S355", "steel", Kavro::MAT_STEEL, R"({"name":"S355 mine"})",
         "S355 is a standard grade of the design code and keeps its name"},
        {L"S355 - Copy", "steel", Kavro::MAT_STEEL, R"({"fy":5e-324})",
         "is below the smallest strength a grade may have"},
        {L"S355 - Copy", "steel", Kavro::MAT_STEEL, R"({"gammaF":[1e308,1]})",
         "\"fy\" / \"gammaF\" = 3.55e-300 Pa, is below the smallest strength"},
        {L"S355 - Copy", "steel", Kavro::MAT_STEEL, R"({"gammaE":[1,1e308]})",
         "is below the smallest modulus a grade may have"},
        // Reinforcement and tendons.
        {L"B500B", "reinforcement", Kavro::MAT_REINFORCEMENT, R"({"epsilonUk":-0.05})",
         "\"epsilonUk\" is -0.05; it is the characteristic strain at maximum force"},
        {L"Y1860S7 - Copy", "reinforcement", Kavro::MAT_REINFORCEMENT,
         R"({"hardeningParameter":0.5,"hardeningModulus":0})", "\"hardeningParameter\" is 0.5"},
        // Concrete.
        {L"C30/37 - Copy", "concrete", Kavro::MAT_CONCRETE, R"({"fcd":1e6})",
         "cannot take \"fcd\" = 1e+06: the program works it out"},
        {L"C30/37", "concrete", Kavro::MAT_CONCRETE, R"({"gammaF":[5e-324,1]})",
         "is above the largest strength"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.grade) + " " + c.definition);
        Restore();
        const std::wstring before = Facade().fileString(true);
        const Calls calls = Send(
            L"_setGrade", Wide(std::string(R"({"material":")") + c.material + R"(","iGrade":)" +
                               std::to_string(Index(c.grade, c.type)) + R"(,"definition":)" +
                               c.definition + "}"));
        ASSERT_EQ(calls.size(), 2u) << calls.front();
        EXPECT_EQ(calls[0].rfind("snackbar error", 0), 0u) << calls[0];
        EXPECT_NE(calls[0].find(c.says), std::string::npos) << calls[0];
        EXPECT_EQ(calls[1], kFinished);
        EXPECT_EQ(Facade().fileString(true), before);
    }
}

// A tendon grade edited on the page below the prestress of its bar group (fy x 0.2, or a
// partial factor of 5): the edit is taken, and the project it leaves saves to a file that opens
// again, every section in it; the prestress is named when it opens and the checks refuse the
// tasks of its section only. The earlier reader refused the file whole: six sections lost.
TEST_F(GradeEditSweepTest, AGradeEditBelowAPrestressSavesToAFileThatOpensAgain)
{
    const std::pair<const char*, std::function<std::string(const rapidjson::Value&)>> edits[] = {
        {"fy x 0.2", [](const rapidjson::Value& grade)
         { return R"({"fy":)" + std::to_string(grade["fy"].GetDouble() * 0.2) + "}"; }},
        {"gammaF [5, 1]",
         [](const rapidjson::Value&) { return std::string(R"({"gammaF":[5,1]})"); }},
    };
    for (const auto& [what, edit] : edits)
    {
        SCOPED_TRACE(what);
        Restore();
        CPellixData& data = *Facade().pData();
        const int strand = Index(L"Y1860S7", Kavro::MAT_REINFORCEMENT);
        const std::string label = Kavro::to_string(data.ReinforcementMaterial(strand).Label());
        // Section 1's tendon prestressed by a force of 100 kN: 517 MPa on the 15.7 mm strand,
        // well within the strand's law.
        rapidjson::Document beam =
            Parse(R"({"name":"beam","components":[{"material":"concrete","grade":"C30/37",)"
                  R"("profile":"STD R 500 300","reinforcement":{"groups":[{"type":"POINT",)"
                  R"("description":"POINT 100,-200 \")" +
                  label +
                  R"(\"15.7","prestress":{"action":1,"value":100000,"xi":0,"exclude":false}}]}}],)"
                  R"("tasks":[{"action":"LOAD","state":"ULS","cases":[{"load":{"myy":50000}}]}]})");
        Facade().setSection(0, beam);
        std::vector<std::string> errs;
        ASSERT_TRUE(Facade().preSolutionChecksPassed(errs, 0, 0)) << ::testing::PrintToString(errs);
        const int sections = data.NumSections();

        const rapidjson::Document held =
            Parse(SweepGradeText(data, Kavro::MAT_REINFORCEMENT, strand));
        const Calls calls = Send(L"_setGrade", Wide(R"({"material":"reinforcement","iGrade":)" +
                                                    std::to_string(strand) + R"(,"definition":)" +
                                                    edit(held) + "}"));
        ASSERT_FALSE(calls.empty());
        ASSERT_NE(calls[0].rfind("snackbar error", 0), 0u) << calls[0];
        errs.clear();
        EXPECT_FALSE(Facade().preSolutionChecksPassed(errs, 0, 0));

        const fs::path file = m_root / "edited.pxs";
        fs::remove(file);
        dialogs->answers.push_back(file.wstring());
        const Calls saved = Send(L"saveFile");
        EXPECT_NE(std::find(saved.begin(), saved.end(), "snackbar success: File saved!"),
                  saved.end())
            << ::testing::PrintToString(saved);
        ASSERT_TRUE(fs::exists(file));

        rapidjson::Document payload(rapidjson::kObjectType);
        payload.AddMember("file", rapidjson::Value(file.c_str(), payload.GetAllocator()),
                          payload.GetAllocator());
        const Calls opened = Send(L"_open", Kavro::Util::JSONUtility::GetJsonString(payload));
        const auto success =
            std::find(opened.begin(), opened.end(), "snackbar success: File opened!");
        ASSERT_NE(success, opened.end()) << ::testing::PrintToString(opened);
        ASSERT_NE(success + 1, opened.end());
        EXPECT_EQ(success[1].rfind("snackbar warning: Section 1: Component 1, bar group 1 ", 0), 0u)
            << success[1];
        EXPECT_NE(success[1].find("the prestress force of 100000 N"), std::string::npos)
            << success[1];
        CPellixData& reopened = *Facade().pData();
        EXPECT_EQ(reopened.NumSections(), sections);
        std::vector<std::string> refused;
        EXPECT_FALSE(Facade().preSolutionChecksPassed(refused, 0, 0));
        EXPECT_EQ(refused, errs);
        for (int s = 1; s < reopened.NumSections(); ++s)
        {
            std::vector<std::string> none;
            EXPECT_TRUE(Facade().preSolutionChecksPassed(none, s))
                << ::testing::PrintToString(none);
        }
    }
}

TEST_F(GradeEditSweepTest, ATensionCurvePastedOnAnFrpGradeIsItsLaw)
{
    CPellixData& data = *Facade().pData();
    const std::pair<const wchar_t*, bool> grades[] = {{L"CFRP E165 - Copy", true},
                                                       {L"CFRP E165", false}};
    for (const auto& [name, user] : grades)
    {
        SCOPED_TRACE(Kavro::to_string(name));
        Restore();
        const int index = Index(name, Kavro::MAT_FRP);
        const int count = data.NumGrade(Kavro::MAT_FRP);
        const Kavro::Data::Design::CMatCurveParam old = data.FrpMaterial(index).Curve(1);
        // Strain (per mille) and stress (MPa), tension positive: a law that ruptures at 1 %
        // and 1000 MPa, below the grade's own 2800 MPa / 1.25 at 1.36 %.
        clipboard->content = L"0 0\r\n5 600\r\n10 1000\r\n";
        const Calls calls = Send(L"_pasteMatCurvePoints",
                                 Wide(R"({"materialType":"frp","iGrade":)" +
                                      std::to_string(index) +
                                      R"(,"loadState":"ULS","sign":"TENSION"})"));
        ASSERT_FALSE(calls.empty());
        EXPECT_NE(calls[0].rfind("snackbar error", 0), 0u) << calls[0];
        // A user grade takes the curve; the code's grade lives on in a modified grade.
        const int holder = user ? index : data.NumGrade(Kavro::MAT_FRP) - 1;
        EXPECT_EQ(data.NumGrade(Kavro::MAT_FRP), count + (user ? 0 : 1));
        const Kavro::Data::Design::CMatFrp& pasted = data.FrpMaterial(holder);
        EXPECT_EQ(pasted.ModelInfo(1).Tension(), Kavro::Data::MATMODEL_EXPLICIT);
        EXPECT_FALSE(pasted.Curve(1).isApprox(old));
        // The law ruptures where the table ends: 10 per mille, the grade's rupture strain.
        EXPECT_NEAR(std::fabs(pasted.Curve(1).EpsilonFail(1)), 0.010, 1e-12);
        EXPECT_NEAR(pasted.EpsilonU(), 0.010, 1e-12);
        EXPECT_TRUE(data.IsGradeUsed(Kavro::MAT_FRP, holder));
    }
}

} // namespace
} // namespace Pellix::Testing

// ---- Renames, relabels and code-grade edits that migrate, under one code of each family ----

namespace Pellix::Testing
{
namespace
{

/// One code of each family.
const char* const kFamilyCodes[] = {"EC2_GB_04",  "BS5400",     "BS8110_97",
                                    "ACI318M_19", "AS3600_18",  "CSA_A23_3_14",
                                    "CSA_S6_14",  "IS456_2000", "IRC112_2020"};

std::string ProjectText(const rapidjson::Value& value)
{
    return Kavro::to_string(Kavro::Util::JSONUtility::GetJsonString(value));
}

/// A grade's JSON as a person writes it in a file: its members, no curves.
rapidjson::Value WrittenGrade(const Kavro::Data::Design::CMat& grade,
                              rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value json = grade.toJson(allocator);
    json.RemoveMember("curves");
    json.RemoveMember("isUserDefined");
    return json;
}

/// Every quoted grade text `from` in the bar groups, and every component grade `from` (of the
/// list `material`), written as `to`: the project as a person would write it with the grade
/// under its new text.
void Retext(rapidjson::Document& project, const std::string& from, const std::string& to,
            const char* material)
{
    auto& allocator = project.GetAllocator();
    for (rapidjson::Value& section : project["sections"].GetArray())
        for (rapidjson::Value& component : section["components"].GetArray())
        {
            if (std::string(component["material"].GetString()) == material &&
                component["grade"].GetString() == from)
                component["grade"].SetString(to.c_str(), allocator);
            if (!component.HasMember("reinforcement") || std::string(material) != "reinforcement")
                continue;
            for (rapidjson::Value& group : component["reinforcement"]["groups"].GetArray())
            {
                std::string text = group["description"].GetString();
                const std::string quoted = "\"" + from + "\"";
                for (std::size_t at = text.find(quoted); at != std::string::npos;
                     at = text.find(quoted, at + to.size() + 2))
                    text.replace(at, quoted.size(), "\"" + to + "\"");
                group["description"].SetString(text.c_str(), allocator);
            }
        }
}

/// The grade of the reference project's list `material` named `name`.
rapidjson::Value& Listed(rapidjson::Document& project, const char* material,
                         const std::string& name)
{
    for (rapidjson::Value& grade : project["materials"][material].GetArray())
        if (grade["name"].GetString() == name)
            return grade;
    throw std::logic_error("no grade " + name + " in the reference project");
}

class GradeRenameSweepTest : public PageMessageTest,
                             public ::testing::WithParamInterface<const char*>
{
protected:
    CPellixData& Data() { return *Facade().pData(); }

    int Index(const std::string& name, Kavro::MatType type)
    {
        return Data().FindMaterial(Kavro::to_wstring(name), type).second;
    }

    /// The grade's definition as the page's editor holds it ("getMaterials" without
    /// "isUserDefined").
    rapidjson::Document Definition(const char* material, int index)
    {
        rapidjson::Document document;
        rapidjson::Value all = Data().materialsToJson(document.GetAllocator());
        rapidjson::Value& definition =
            all[material]["grades"][static_cast<rapidjson::SizeType>(index)]["definition"];
        definition.RemoveMember("isUserDefined");
        document.CopyFrom(definition, document.GetAllocator());
        return document;
    }

    /// Sends grade `name`'s definition with `change` applied; the page's calls.
    Calls Edit(const char* material, Kavro::MatType type, const std::string& name,
               const std::function<void(rapidjson::Document&)>& change)
    {
        const int index = Index(name, type);
        EXPECT_GE(index, 0) << name;
        rapidjson::Document definition = Definition(material, index);
        change(definition);
        rapidjson::Document edit(rapidjson::kObjectType);
        auto& allocator = edit.GetAllocator();
        edit.AddMember("material", rapidjson::StringRef(material), allocator);
        edit.AddMember("iGrade", index, allocator);
        edit.AddMember("definition", rapidjson::Value(definition, allocator), allocator);
        return Send(L"_setGrade", Kavro::Util::JSONUtility::GetJsonString(edit));
    }

    bool Open(const fs::path& file)
    {
        rapidjson::Document payload(rapidjson::kObjectType);
        payload.AddMember("file", rapidjson::Value(file.c_str(), payload.GetAllocator()),
                          payload.GetAllocator());
        payload.AddMember("saveChangesDialog", false, payload.GetAllocator());
        const Calls calls = Send(L"_open", Kavro::Util::JSONUtility::GetJsonString(payload));
        return std::find(calls.begin(), calls.end(), "snackbar success: File opened!") !=
               calls.end();
    }
};

/// What the sweep's project holds under one code: user grades of every kind the code has (bar
/// groups naming the bar grades by name and by label), and the code's own concrete, steel bar,
/// structural steel and FRP named alike.
struct SweepProject
{
    rapidjson::Document json;
    std::string codeConcrete, codeBar, codeBarLabel, codeSteel, codeFrp;
    bool strands = false, frpBars = false, steel = false, frp = false;
};

SweepProject MakeSweepProject(const char* codeName)
{
    SweepProject p;
    CPellixData data(Kavro::cstr(codeName), Kavro::Data::CUnit());
    rapidjson::Document& json = p.json;
    json.SetObject();
    auto& allocator = json.GetAllocator();
    json.AddMember("codes",
                   rapidjson::Value(rapidjson::kObjectType)
                       .AddMember("concrete", rapidjson::StringRef(codeName), allocator),
                   allocator);
    rapidjson::Value materials(rapidjson::kObjectType);
    for (const char* list : {"concrete", "reinforcement", "steel", "frp"})
        materials.AddMember(rapidjson::StringRef(list), rapidjson::Value(rapidjson::kArrayType),
                            allocator);
    const auto add = [&](const char* list, const Kavro::Data::Design::CMat& grade, const char* name,
                         const char* label)
    {
        rapidjson::Value written = WrittenGrade(grade, allocator);
        written["name"].SetString(name, allocator);
        if (label != nullptr)
            written["label"].SetString(label, allocator);
        materials[list].PushBack(written, allocator);
    };
    const int concretes = data.NumGrade(Kavro::MAT_CONCRETE);
    const Kavro::Data::Design::CMatConc& concrete = data.ConcreteMaterial(concretes / 2);
    p.codeConcrete = Kavro::to_string(concrete.Name());
    add("concrete", concrete, "UC", nullptr);
    const auto firstBar = [&](int type) -> const Kavro::Data::Design::CMatRebar*
    {
        for (int i = 0; i < data.NumGrade(Kavro::MAT_REINFORCEMENT); ++i)
            if (data.ReinforcementMaterial(i).Type() == type)
                return &data.ReinforcementMaterial(i);
        return nullptr;
    };
    const Kavro::Data::Design::CMatRebar* bar = firstBar(1);
    p.codeBar = Kavro::to_string(bar->Name());
    p.codeBarLabel = bar->Label().empty() ? p.codeBar : Kavro::to_string(bar->Label());
    add("reinforcement", *bar, "UB", "UB1");
    if (const Kavro::Data::Design::CMatRebar* strand = firstBar(2))
    {
        add("reinforcement", *strand, "US", "US1");
        p.strands = true;
    }
    if (const Kavro::Data::Design::CMatRebar* frpBar = firstBar(3))
    {
        add("reinforcement", *frpBar, "UF", "UF1");
        p.frpBars = true;
    }
    if (data.NumGrade(Kavro::MAT_STEEL) > 0)
    {
        p.steel = true;
        p.codeSteel = Kavro::to_string(data.SteelMaterial(0).Name());
        add("steel", data.SteelMaterial(0), "USt", nullptr);
    }
    if (data.NumGrade(Kavro::MAT_FRP) > 0)
    {
        p.frp = true;
        p.codeFrp = Kavro::to_string(data.FrpMaterial(0).Name());
        add("frp", data.FrpMaterial(0), "UL", nullptr);
    }
    json.AddMember("materials", materials, allocator);

    // Sections: beams whose bar groups name their grades by name and by label, and plates of
    // the code's and the user's structural steel and FRP; one ULS case each.
    const auto q = [](const std::string& text) { return "\\\"" + text + "\\\""; };
    const std::string strandText = firstBar(2) != nullptr ? "US" : "UB";
    const std::string strandLabel = firstBar(2) != nullptr ? "US1" : "UB1";
    const std::string frpText = p.frpBars ? "UF" : "UB";
    const std::string frpLabel = p.frpBars ? "UF1" : "UB1";
    const auto line =
        [&](const char* from, const char* to, int count, const std::string& grade, int size)
    {
        return R"({"type":"LINE","description":"LINE (mm) )" + std::string(from) + " " + to + " " +
               std::to_string(count) + " " + q(grade) + std::to_string(size) + "\"}";
    };
    const auto beam = [&](const std::string& name, const std::string& grade,
                          const std::string& bottom, const std::string& top,
                          const std::string& strand, const std::string& frpBar)
    {
        return R"({"name":")" + name +
               R"(","components":[{"name":"beam","material":"concrete",)"
               R"("grade":")" +
               grade +
               R"(","profile":"STD R 600 300","reinforcement":{)"
               R"("groups":[)" +
               line("-97.5,-247.5", "97.5,-247.5", 4, bottom, 20) + "," +
               line("-100,254", "100,254", 2, top, 12) + "," +
               line("-50,-150", "50,-150", 2, strand, 13) + "," +
               line("-50,150", "50,150", 2, frpBar, 16) +
               R"(]}}],"tasks":[{"action":"LOAD","state":"ULS","cases":[{"load":)"
               R"({"myy":-100000.0}}]}]})";
    };
    const auto plate = [&](const std::string& name, const char* material, const std::string& grade,
                           const char* profile, const char* load)
    {
        return R"({"name":")" + name + R"(","components":[{"name":"plate","material":")" +
               material + R"(","grade":")" + grade + R"(","profile":")" + profile +
               R"("}],"tasks":[{"action":"LOAD","state":"ULS","cases":[{"load":)" + load + "}]}]}";
    };
    // Bar groups of each bar grade of the user's by name and by label, and of the code's steel
    // bar by both.
    std::string sections =
        "[" + beam("user bars", "UC", "UB", "UB1", strandText, frpLabel) + "," +
        beam("code bars", p.codeConcrete, p.codeBar, p.codeBarLabel, strandLabel, frpText);
    if (p.steel)
        sections +=
            "," + plate("code steel", "steel", p.codeSteel, "STD R 200 20", R"({"myy":-5000.0})") +
            "," + plate("user steel", "steel", "USt", "STD R 200 20", R"({"myy":-5000.0})");
    if (p.frp)
        sections += "," + plate("code FRP", "frp", p.codeFrp, "STD R 300 2", R"({"fx":10000.0})") +
                    "," + plate("user FRP", "frp", "UL", "STD R 300 2", R"({"fx":10000.0})");
    sections += "]";
    rapidjson::Document parsed = Parse(sections);
    json.AddMember("sections", rapidjson::Value(parsed, allocator), allocator);
    return p;
}

/// Writes `project` to `file`.
void WriteProject(const rapidjson::Document& project, const fs::path& file)
{
    std::ofstream(file) << ProjectText(project);
}

// Every step is made through the page and saved, opened and saved again: the second save is the
// first byte for byte, every section keeps its bars, and every task solves as the project
// written directly with each grade under the name or label its bars now give.
TEST_P(GradeRenameSweepTest, RenamesRelabelsAndMigratingEditsKeepEveryBarWithItsGrade)
{
    // Under a sanitizer, where a save, an open and a solve cost tens of times more, one code
    // a run, and of its edits (every one made) a share checked, both turning from run to run.
    const Kavro::Tests::SanitizerShare codes(std::size(kFamilyCodes));
    const Kavro::Tests::SanitizerShare share(3);
    SCOPED_TRACE(codes.Trace());
    const auto position = std::find_if(std::begin(kFamilyCodes), std::end(kFamilyCodes),
                                       [](const char* c) { return c == GetParam(); });
    if (!codes.Takes(static_cast<std::size_t>(position - std::begin(kFamilyCodes))))
        GTEST_SKIP() << "another code's turn under this sanitizer";
    constexpr int kRefinement = 60;
    std::size_t variant = 0;
    int steps = 0;
    {
        const char* code = GetParam();
        SweepProject project = MakeSweepProject(code);
        rapidjson::Document& reference = project.json;
        const fs::path base = m_root / "base.pxs";
        WriteProject(reference, base);
        const SolvedFile first = SolveProjectFile(base, kRefinement);
        ASSERT_TRUE(first.opened) << first.refusal;
        std::vector<int> bars;
        for (const SolvedFile::Section& section : first.sections)
        {
            bars.push_back(section.bars);
            for (const SolvedFile::Task& task : section.tasks)
                EXPECT_TRUE(task.refused.empty()) << ::testing::PrintToString(task.refused);
        }
        ASSERT_TRUE(Open(base));

        struct Step
        {
            std::string what;
            std::function<Calls()> page;
            std::function<void()> written;
        };
        const auto rename =
            [&](const char* material, Kavro::MatType type, std::string from, std::string to)
        {
            return Step{"rename " + from + " " + to,
                        [=, this]
                        {
                            return Edit(material, type, from,
                                        [&](rapidjson::Document& d)
                                        { d["name"].SetString(to.c_str(), d.GetAllocator()); });
                        },
                        [=, &reference]
                        {
                            Listed(reference, material, from)["name"].SetString(
                                to.c_str(), reference.GetAllocator());
                            Retext(reference, from, to, material);
                        }};
        };
        const auto relabel = [&](std::string name, std::string from, std::string to)
        {
            return Step{"relabel " + name + " " + to,
                        [=, this]
                        {
                            return Edit("reinforcement", Kavro::MAT_REINFORCEMENT, name,
                                        [&](rapidjson::Document& d)
                                        { d["label"].SetString(to.c_str(), d.GetAllocator()); });
                        },
                        [=, &reference]
                        {
                            Listed(reference, "reinforcement", name)["label"].SetString(
                                to.c_str(), reference.GetAllocator());
                            Retext(reference, from, to.empty() ? name : to, "reinforcement");
                        }};
        };
        // A code grade's edit: the code's grade stays, the edit lives on in a user grade that
        // everything naming the code's grade names now.
        std::string migrated;
        const auto migrate = [&](const char* material, Kavro::MatType type, std::string name,
                                 std::vector<std::string> texts, const char* member)
        {
            return Step{
                "edit of " + name,
                [=, this, &migrated]
                {
                    const int count = Data().NumGrade(type);
                    Calls calls = Edit(material, type, name,
                                       [&](rapidjson::Document& d)
                                       {
                                           d[member].SetDouble(d[member].GetDouble() * 1.02);
                                           if (type == Kavro::MAT_REINFORCEMENT)
                                               d["fu"].SetDouble(d["fu"].GetDouble() * 1.02);
                                       });
                    EXPECT_EQ(Data().NumGrade(type), count + 1);
                    migrated = Kavro::to_string(Data().Grade(type, count).Name());
                    return calls;
                },
                [=, this, &reference, &migrated]
                {
                    rapidjson::Value grade = WrittenGrade(Data().Grade(type, Index(migrated, type)),
                                                          reference.GetAllocator());
                    reference["materials"][material].PushBack(grade, reference.GetAllocator());
                    for (const std::string& text : texts)
                        Retext(reference, text, migrated, material);
                }};
        };
        // A bar grade of another kind, whose name the chain gives to the first and back.
        const std::string other = project.frpBars ? "UF" : project.strands ? "US" : "";
        std::vector<Step> chain = {
            rename("reinforcement", Kavro::MAT_REINFORCEMENT, "UB", "UBx"),
            relabel("UBx", "UB1", "UB2"),
        };
        if (!other.empty())
        {
            // The freed names taken by other grades: the bars stay with theirs.
            chain.push_back(rename("reinforcement", Kavro::MAT_REINFORCEMENT, other, "UB"));
            chain.push_back(rename("reinforcement", Kavro::MAT_REINFORCEMENT, "UBx", other));
        }
        chain.push_back(migrate("reinforcement", Kavro::MAT_REINFORCEMENT, project.codeBar,
                                {project.codeBar, project.codeBarLabel}, "fy"));
        // The code grade's edit renamed: the bars its groups name stay with it.
        std::string migratedBar;
        chain.push_back(Step{"rename of the edit of " + project.codeBar,
                             [&, this]
                             {
                                 migratedBar = migrated;
                                 return Edit("reinforcement", Kavro::MAT_REINFORCEMENT, migratedBar,
                                             [](rapidjson::Document& d)
                                             { d["name"].SetString("MyCB", d.GetAllocator()); });
                             },
                             [&]
                             {
                                 Listed(reference, "reinforcement", migratedBar)["name"].SetString(
                                     "MyCB", reference.GetAllocator());
                                 Retext(reference, migratedBar, "MyCB", "reinforcement");
                             }});
        // The strand's label cleared: its groups name it by its name (which the chain gave
        // the first bar grade when there is no FRP bar grade).
        if (project.strands)
            chain.push_back(relabel(other == "US" ? "UB" : "US", "US1", ""));
        chain.push_back(rename("concrete", Kavro::MAT_CONCRETE, "UC", "UCr"));
        chain.push_back(migrate("concrete", Kavro::MAT_CONCRETE, project.codeConcrete,
                                {project.codeConcrete}, "fc"));
        if (project.steel)
        {
            chain.push_back(rename("steel", Kavro::MAT_STEEL, "USt", "UStr"));
            chain.push_back(
                migrate("steel", Kavro::MAT_STEEL, project.codeSteel, {project.codeSteel}, "fy"));
        }
        if (project.frp)
        {
            chain.push_back(rename("frp", Kavro::MAT_FRP, "UL", "ULr"));
            chain.push_back(
                migrate("frp", Kavro::MAT_FRP, project.codeFrp, {project.codeFrp}, "strength"));
        }
        chain.push_back(rename("concrete", Kavro::MAT_CONCRETE, "UCr", "UC"));
        for (const Step& step : chain)
        {
            SCOPED_TRACE(step.what);
            const Calls calls = step.page();
            ASSERT_FALSE(calls.empty());
            ASSERT_NE(calls[0].rfind("snackbar error", 0), 0u) << calls[0];
            step.written();
            if (!share.Takes(variant++))
                continue;
            ++steps;
            const fs::path saved = m_root / "step.pxs";
            std::string reason;
            ASSERT_TRUE(Facade().Save(saved, false, reason)) << reason;
            const std::string text = ReadText(saved);
            ASSERT_TRUE(Open(saved));
            ASSERT_TRUE(Facade().Save(saved, false, reason)) << reason;
            EXPECT_TRUE(ReadText(saved) == text) << "the save after opening differs";
            const SolvedFile read = SolveProjectFile(saved, kRefinement);
            ASSERT_TRUE(read.opened) << read.refusal;
            for (std::size_t s = 0; s < read.sections.size() && s < bars.size(); ++s)
                EXPECT_EQ(read.sections[s].bars, bars[s]) << "section " << s + 1;
            const fs::path written = m_root / "written.pxs";
            WriteProject(reference, written);
            const SolvedFile direct = SolveProjectFile(written, kRefinement);
            EXPECT_TRUE(SameAnswers(read, direct, 1e-9)) << direct.refusal << direct.warnings;
        }
    }
    EXPECT_GT(steps, 0);
}

INSTANTIATE_TEST_SUITE_P(OneCodeOfEachFamily, GradeRenameSweepTest,
                         ::testing::ValuesIn(kFamilyCodes),
                         [](const ::testing::TestParamInfo<const char*>& code)
                         { return std::string(code.param); });

} // namespace
} // namespace Pellix::Testing
