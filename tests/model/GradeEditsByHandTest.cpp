// A grade written or edited by hand in a project file: the design code's own strains of its
// strongest and weakest concrete are accepted and read as the code's grade; one member of a saved
// grade edited alone is held as written, with laws that follow the grade's members, or refused
// naming it; a real concrete at the edges a code's laws reach opens, and what the code cannot use
// of it is named for the checks before solving or held to the law's end.

#include "GradeFiles.h"
#include "ModelTestSupport.h"
#include "SanitizerShare.h"
#include "ThreadSanitizer.h"

#include "VmData/CConcCode.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CMatRebar.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace Kavro::ModelTest
{
namespace
{
using namespace Kavro::Data;
using namespace GradeFiles;

// Under the address sanitizer, where a read costs tens of times more, a turning share.
#if defined(PX_ADDRESS_SANITIZER)
constexpr std::size_t kShare = 8;
#else
constexpr std::size_t kShare = 1;
#endif

/// The project file of design code `code` (its name) with concrete grades `grades`.
std::string ConcreteProject(const std::string& code, const std::string& grades)
{
    return R"({"codes": {"concrete": ")" + code + R"("}, "materials": {"concrete": [)" + grades +
           "]}}";
}

/// "0.0026": a strain as a person writes it, to five digits.
std::string ByHand(double strain)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", strain);
    return text;
}

/// A number to the digits that tell it from every other, as messages give it.
std::string Shortest(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

bool Near(double a, double b, double relative)
{
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

/// The code's strains of a concrete grade that a file may give.
const char* const kStrains[] = {"epsilonCplas", "epsilonCult", "epsilonCax", "epsilonCpeak",
                                "epsilonCmax"};

} // namespace

// Under every design code, the weakest and the strongest of its concrete grades copied as a
// user's grade that gives its strength and the code's own strains, written by hand (five
// digits), one at a time and all together: each is accepted, holds the strains as the code's to
// the digits written, and has the code grade's laws (EN 1992-1-1 Table 3.1: C90/105 has
// epsilon_c2 = epsilon_cu2 = 2.6 per mille; BS 8110 with amendment 3: epsilon_cu falls to 0.0027
// at C100).
TEST(CodeStrainsByHand, TheCodesOwnStrainsOfItsWeakestAndStrongestConcreteAreItsGrade)
{
    PX_SKIP_WITHOUT_THREADS();
    int count = 0;
    const int* ids = Design::CConcCode::OfferedCodes(count);
    std::size_t turn = 0;
    std::size_t tried = 0;
    for (int k = 0; k < count; ++k)
    {
        const std::string code = to_string(Design::CConcCode(ids[k]).String());
        SCOPED_TRACE(code);
        const std::unique_ptr<Design::CConcCodeData> data(Design::ConcCodePtr(ids[k]));
        std::vector<Design::CMatConc> standard;
        data->ConcGrades(standard);
        if (standard.empty())
            continue;
        for (const Design::CMatConc* grade : {&standard.front(), &standard.back()})
        {
            SCOPED_TRACE(to_string(grade->Name()));
            rapidjson::Document json;
            static_cast<rapidjson::Value&>(json) = grade->toJson(json.GetAllocator(), data.get());
            const std::string fc = Number(json["fc"].GetDouble());
            // One strain at a time (index 0 to 4), then all of them (5).
            for (std::size_t variant = 0; variant <= std::size(kStrains); ++variant)
            {
                if (turn++ % kShare != 0)
                    continue;
                ++tried;
                std::string written = R"({"name": "By hand", "fc": )" + fc;
                for (std::size_t s = 0; s < std::size(kStrains); ++s)
                    if (s == variant || variant == std::size(kStrains))
                        written += std::string(", \"") + kStrains[s] +
                                   "\": " + ByHand(json[kStrains[s]].GetDouble());
                written += "}";
                SCOPED_TRACE(written);
                std::string refusal;
                const rapidjson::Document read =
                    ReadGrade(ConcreteProject(code, written), MAT_CONCRETE, L"By hand", refusal);
                ASSERT_EQ(refusal, "");
                for (const char* strain : kStrains)
                    EXPECT_TRUE(Near(read[strain].GetDouble(), json[strain].GetDouble(), 1e-4))
                        << strain << " " << read[strain].GetDouble() << ", the code's "
                        << json[strain].GetDouble();
                for (const char* state : {"ULS", "SLS"})
                    EXPECT_TRUE(Design::CMatCurveParam::FromJson(read["curves"][state])
                                    .isApprox(grade->Curve(state[0] == 'U' ? 1 : 2)))
                        << state << " law";
            }
        }
    }
    EXPECT_GE(tried, 2u * 6u * 40u / kShare);
}

// A user's grade of each kind under each family of codes, saved, then each of its numbers other
// than 0 edited alone, by a tenth up or down, the saved laws left as they were: the file is
// refused naming the member edited, or the grade read holds the value written and laws that
// follow its members (those the code builds for it), not the laws saved before the edit.
TEST(SavedGradeEdits, OneMemberEditedAloneIsHeldWithLawsThatFollowItOrRefusedNamingIt)
{
    PX_SKIP_WITHOUT_THREADS();
    std::size_t turn = 0;
    std::size_t held = 0;
    std::size_t refused = 0;
    for (const char* code : Codes())
        for (const GradeKind& kind : Kinds())
        {
            if (kind.member != nullptr)
                continue;
            SCOPED_TRACE(std::string(code) + ", " + kind.name);
            const std::optional<SavedGrade> user = UserGrade(code, kind);
            if (!user)
                continue;
            const std::string name = to_string(user->name);
            rapidjson::Document empty = Parse(ProjectWith(code, kind.list, ""));
            const CPellixData reader(empty);
            const std::shared_ptr<Design::CConcCodeData> data = reader.CodePointer();
            for (const auto& member : user->json.GetObject())
            {
                const std::string key = member.name.GetString();
                static const std::set<std::string> kinds = {"materialType", "gradeType", "barType",
                                                            "ductility"};
                if (!member.value.IsNumber() || member.value.GetDouble() == 0.0 ||
                    kinds.count(key) != 0)
                    continue;
                // A tenth down or up, turning from member to member and code to code.
                {
                    const std::size_t variant = turn++;
                    if (variant % kShare != 0)
                        continue;
                    const double factor = (variant / kShare) % 2 == 0 ? 1.1 : 0.9;
                    const double value = member.value.GetDouble() * factor;
                    SCOPED_TRACE("\"" + key + "\": " + Number(value));
                    rapidjson::Document edited;
                    edited.CopyFrom(user->json, edited.GetAllocator());
                    edited[key.c_str()].SetDouble(value);
                    std::string refusal;
                    const rapidjson::Document read = ReadGrade(
                        ProjectWith(code, kind.list, Text(edited)), kind.type, user->name, refusal);
                    if (!refusal.empty())
                    {
                        ++refused;
                        EXPECT_NE(refusal.find("\"" + key + "\""), std::string::npos) << refusal;
                        EXPECT_NE(refusal.find("'" + name + "'"), std::string::npos) << refusal;
                        continue;
                    }
                    ++held;
                    ASSERT_TRUE(read.IsObject());
                    EXPECT_TRUE(Near(read[key.c_str()].GetDouble(), value, 1e-9))
                        << "the grade read holds " << Text(read[key.c_str()]);
                    // The laws the code builds for the grade as read.
                    rapidjson::Document members;
                    members.CopyFrom(read, members.GetAllocator());
                    members.RemoveMember("curves");
                    const auto laws = [&]<class Kind>(const Kind& built)
                    {
                        for (const char* state : {"ULS", "SLS"})
                            EXPECT_TRUE(Design::CMatCurveParam::FromJson(read["curves"][state])
                                            .isApprox(built.Curve(state[0] == 'U' ? 1 : 2)))
                                << state << " law: the saved law, not the edited grade's";
                    };
                    switch (kind.type)
                    {
                    case MAT_CONCRETE:
                        laws(Design::CMatConc(members, data.get()));
                        break;
                    case MAT_REINFORCEMENT:
                        laws(Design::CMatRebar(members, data.get()));
                        break;
                    case MAT_STEEL:
                        laws(Design::CMatSteel(members, data.get()));
                        break;
                    default:
                        laws(Design::CMatFrp(members, data.get()));
                        break;
                    }
                }
            }
        }
    EXPECT_GT(held, refused);
}

// Under every design code, a real concrete at the edges of what the codes' laws reach (fc 12 and
// 250 MPa, an ultimate strain of 0.0026 and of 0.0035) opens: the grade is held as written, and
// either the code can use it, its strains beyond the law's end named and held to that end, or
// the checks before solving name the grade and what the code cannot work out for it.
TEST(RealGradesAtTheCodesEdges, OpenAndAreUsedHeldOrNamedForTheChecks)
{
    PX_SKIP_WITHOUT_THREADS();
    int count = 0;
    const int* ids = Design::CConcCode::OfferedCodes(count);
    // Under a sanitizer a turning share, the grades moving from code to code.
    const Kavro::Tests::SanitizerShare share(kShare);
    SCOPED_TRACE(share.Trace());
    std::size_t turn = 0;
    std::size_t beyond = 0;
    std::size_t heldToLaw = 0;
    for (int k = 0; k < count; ++k)
    {
        const std::string code = to_string(Design::CConcCode(ids[k]).String());
        for (const double fc : {12e6, 250e6})
            for (const double ultimate : {0.0026, 0.0035})
            {
                if (!share.Takes(turn++ + static_cast<std::size_t>(k)))
                    continue;
                const std::string written = R"({"name": "Edge", "fc": )" + Number(fc) +
                                            R"(, "epsilonCult": )" + Number(ultimate) + "}";
                SCOPED_TRACE(code + ": " + written);
                rapidjson::Document file = Parse(ConcreteProject(code, written));
                std::string refusal;
                try
                {
                    const CPellixData data(file);
                    const int index = data.FindMaterial(L"Edge", MAT_CONCRETE).second;
                    const Design::CMatConc& grade = data.ConcreteMaterial(index);
                    EXPECT_EQ(grade.Fc(), fc);
                    EXPECT_EQ(grade.EpsilonCult(), ultimate);
                    const std::string reason = data.GradeWithoutLaw(MAT_CONCRETE, index);
                    if (!reason.empty())
                    {
                        ++beyond;
                        EXPECT_NE(reason.find("'Edge'"), std::string::npos) << reason;
                        EXPECT_NE(reason.find("\"fc\" of 250 MPa"), std::string::npos) << reason;
                        continue;
                    }
                    const double reach = grade.Curve(1).EpsilonFail(2);
                    const std::vector<std::string> lines = data.GradesHeldToLaws();
                    if (ultimate > reach * (1.0 + 1e-6))
                    {
                        ++heldToLaw;
                        ASSERT_EQ(lines.size(), 1u);
                        EXPECT_NE(lines[0].find("'Edge'"), std::string::npos) << lines[0];
                        EXPECT_NE(lines[0].find("\"epsilonCult\""), std::string::npos) << lines[0];
                        EXPECT_NE(lines[0].find("held to " + Shortest(reach)), std::string::npos)
                            << lines[0];
                    }
                    else
                        EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
                }
                catch (const std::exception& error)
                {
                    ADD_FAILURE() << "a real grade refused the file: " << error.what();
                }
            }
    }
    // EN 1992-1-1's eta is 0 at 250 MPa; ACI 318's law fails at 0.003 (a share may meet
    // neither).
    if (share.Stride() == 1)
    {
        EXPECT_GT(beyond, 0u);
        EXPECT_GT(heldToLaw, 0u);
    }
}

// A hand-written grade that no grade of its kind can be is refused naming the grade as the file
// names it, the member the file gave and its value to the digits that show why; a bar grade
// with an FRP bar's modulus and no "barType" is refused naming "barType" (no steel bar or strand
// has a modulus of 46 to 50 GPa), and read as the FRP bar it is when it gives it.
TEST(HandWrittenRefusals, NameTheGradeTheMemberAndTheDigitsThatShowWhy)
{
    struct Case
    {
        const char* code;
        const char* list;
        const char* grade;
        /// Texts the refusal holds; none: the file opens.
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"EC2_GB_04",
         "concrete",
         R"({"name": "C30/37", "fc": 30e6, "epsilonCult": 0.1})",
         {"'C30/37':", "\"epsilonCult\" is 0.1;"}},
        {"EC2_GB_04",
         "concrete",
         R"({"name": "Site C30", "fc": 30e6, "beta": 1.000001})",
         {"'Site C30':", "\"beta\" is 1.000001;", "at most 1"}},
        {"CSA_S6_14",
         "reinforcement",
         R"({"name": "Basalt", "fy": 1100e6, "fu": 1100e6, "E": 50e9, "epsilonU": 0.022})",
         {"'Basalt':", "\"barType\" is missing", "\"E\" of 50 GPa"}},
        {"CSA_S6_14",
         "reinforcement",
         R"({"name": "Basalt", "barType": 3, "fy": 1100e6, "fu": 1100e6, "E": 50e9,)"
         R"( "epsilonU": 0.022})",
         {}},
        {"AS3600_18",
         "reinforcement",
         R"({"name": "GFRP 700", "fy": 700e6, "E": 46e9})",
         {"'GFRP 700':", "\"barType\" is missing", "\"E\" of 46 GPa"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.code) + ": " + c.grade);
        rapidjson::Document file = Parse(ProjectWith(c.code, c.list, c.grade));
        std::string refusal;
        try
        {
            const CPellixData data(file);
        }
        catch (const std::exception& error)
        {
            refusal = error.what();
        }
        if (c.named.empty())
            EXPECT_EQ(refusal, "");
        else
            EXPECT_EQ(refusal.find("modified-"), std::string::npos) << refusal;
        for (const std::string& text : c.named)
            EXPECT_NE(refusal.find(text), std::string::npos) << refusal;
    }
}

} // namespace Kavro::ModelTest
