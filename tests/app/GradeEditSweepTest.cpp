// Every member of every grade kind, standard and user, edited through "_setGrade" with values at
// and beyond the ends of what a law can use: each edit is refused and changes nothing, or is
// stored in the grade that the sections use, gives a law the design code builds from the stored
// values, and reads back the same from the saved project.

#include "SanitizerShare.h"
#include "ShellTestSupport.h"

#include "VmData/CConcCodeData.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CMatModel.h"
#include "VmUtil/Json.h"
#include "model/CPellixData.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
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
