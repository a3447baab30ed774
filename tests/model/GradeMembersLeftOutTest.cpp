// A grade a project file gives in part: each member a user's grade leaves out takes the value
// the design code gives a grade of the members it holds (a new grade of its kind, edited to
// them), or the file is refused naming the member. Generated over the kinds of grade of the
// design codes' families: each member of a grade as the program saves it is left out in turn.

#include "GradeFiles.h"
#include "ModelTestSupport.h"
#include "ThreadSanitizer.h"

#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kavro::ModelTest
{
namespace
{
using namespace Kavro::Data;
using namespace GradeFiles;

// Under the address sanitizer, where a read costs tens of times more, every grade is read whole
// and a share of its members is left out: every k-th member, the share turning from grade to
// grade, so that each member of a kind is left out under some codes.
#if defined(PX_ADDRESS_SANITIZER)
constexpr std::size_t kMemberStride = 12;
#else
constexpr std::size_t kMemberStride = 1;
#endif

/// The paths of the members of a saved grade: each top-level member, each side of a load state
/// and each member of a side, each stored curve.
std::vector<std::vector<std::string>> MemberPaths(const rapidjson::Value& grade)
{
    std::vector<std::vector<std::string>> paths;
    for (const auto& member : grade.GetObject())
    {
        const std::string key = member.name.GetString();
        paths.push_back({key});
        if (!member.value.IsObject())
            continue;
        for (const auto& inner : member.value.GetObject())
        {
            paths.push_back({key, inner.name.GetString()});
            if (key == "curves" || !inner.value.IsObject())
                continue;
            for (const auto& side : inner.value.GetObject())
                paths.push_back({key, inner.name.GetString(), side.name.GetString()});
        }
    }
    return paths;
}

std::string Joined(const std::vector<std::string>& path)
{
    std::string text;
    for (const std::string& key : path)
        text += (text.empty() ? "" : ".") + key;
    return text;
}

void Remove(rapidjson::Value& grade, const std::vector<std::string>& path)
{
    rapidjson::Value* holder = &grade;
    for (std::size_t k = 0; k + 1 < path.size(); ++k)
        holder = &(*holder)[path[k].c_str()];
    holder->RemoveMember(path.back().c_str());
}

} // namespace

// A grade of each kind is made as the page makes a new one and given another strength than the
// code's grades have, or, for steel and FRP laminates, the strengths of one of the code's grades
// (whose "fu" or "E" the code then gives); it is saved, and each of its members is left out in
// turn. The grade read then holds exactly what the whole grade holds (the same laws, strains and
// strengths, so every result is the same), or the file is refused naming the member left out.
// Only the members that name the grade are always given: the name (a grade is found by it) and a
// tendon's kind (a tendon whose laws a steel bar may follow is one without it).
TEST(GradeMembersLeftOut, EachMemberLeftOutTakesTheCodesValueOrIsRefusedNamingIt)
{
    PX_SKIP_WITHOUT_THREADS();
    std::size_t kinds = 0;
    std::size_t leftOut = 0;
    for (const char* code : Codes())
        for (const GradeKind& kind : Kinds())
        {
            SCOPED_TRACE(std::string(code) + ", " + kind.name);
            const std::optional<SavedGrade> user = UserGrade(code, kind);
            if (!user)
                continue;
            const std::size_t turn = kinds++;
            const rapidjson::Document& saved = user->json;
            const std::wstring& name = user->name;
            ASSERT_TRUE(saved.IsObject());
            std::string refusal;
            const rapidjson::Document whole =
                ReadGrade(ProjectWith(code, kind.list, Text(saved)), kind.type, name, refusal);
            ASSERT_EQ(refusal, "");
            EXPECT_EQ(Text(whole), Text(saved)) << "a saved grade reads back as it was";

            const std::vector<std::vector<std::string>> paths = MemberPaths(saved);
            for (std::size_t m = 0; m < paths.size(); ++m)
            {
                const std::vector<std::string>& path = paths[m];
                const std::string member = Joined(path);
                // A tendon's laws may be a steel bar's too: without its kind it is one.
                if (member == "name" || (member == "barType" && kind.subType == MAT_REBAR_TENDON))
                    continue;
                if (kind.member != nullptr && member != kind.member)
                    continue;
                if ((m + turn) % kMemberStride != 0 && kind.member == nullptr)
                    continue;
                ++leftOut;
                SCOPED_TRACE("without \"" + member + "\"");
                rapidjson::Document part;
                part.CopyFrom(saved, part.GetAllocator());
                Remove(part, path);
                const rapidjson::Document read =
                    ReadGrade(ProjectWith(code, kind.list, Text(part)), kind.type, name, refusal);
                if (!refusal.empty())
                {
                    EXPECT_NE(refusal.find("\"" + path.back() + "\""), std::string::npos)
                        << refusal;
                    EXPECT_NE(refusal.find(to_string(name)), std::string::npos) << refusal;
                    continue;
                }
                EXPECT_EQ(Text(read), Text(whole));
            }
        }
    // Concrete, steel and FRP (each also of a code grade's strength) in every code; steel bars
    // in all but the FRP-only ones.
    EXPECT_GE(kinds, 60u);
    EXPECT_GE(leftOut, kinds * 20 / kMemberStride);
}

/// The grade of kind `type` whose name begins with `name`, of the document opened from the
/// project of code EC2 with the UK annex and the grade object `grade` in its list `list`.
template <class Kind>
Kind GradeRead(const char* list, MatType type, const std::string& grade, const std::wstring& name)
{
    rapidjson::Document file =
        ExactParse(std::string(R"({"codes": {"concrete": "EC2_GB_04"}, "materials": {")") + list +
                   "\": [" + grade + "]}}");
    CPellixData data(file);
    for (int g = data.NumGrade(type) - 1; g >= 0; --g)
        if (data.Grade(type, g).Name().find(name) == 0)
        {
            // A grade read is saved so that it opens again.
            rapidjson::Document saved(rapidjson::kObjectType);
            data.toJson(saved, saved.GetAllocator(), true);
            EXPECT_NO_THROW(CPellixData again(saved));
            return dynamic_cast<const Kind&>(data.Grade(type, g));
        }
    ADD_FAILURE() << "no grade " << to_string(name);
    return Kind();
}

// Grades written by hand with a few members: each member they leave out is what the code gives a
// grade of their members, as a new grade of their kind edited to them holds it.
TEST(GradeMembersLeftOut, AGradeGivenInPartTakesWhatTheCodeGivesItsMembers)
{
    // Read as LINEAR, the plate carried compression at E / gammaE.
    {
        SCOPED_TRACE("an FRP laminate given its tension law only");
        const auto frp = GradeRead<Design::CMatFrp>(
            "frp", MAT_FRP,
            R"({"name": "F", "strength": 2800e6, "E": 165e9, "ULS": {"tension": )"
            R"({"model": "LINEAR"}}})",
            L"F");
        EXPECT_EQ(frp.ModelInfo(LOADSTATE_ULS).Tension(), MATMODEL_LINEAR);
        EXPECT_EQ(frp.ModelInfo(LOADSTATE_ULS).Compression(), MATMODEL_NO_COMPRESSION);
        EXPECT_EQ(frp.Curve(LOADSTATE_ULS).Stress(0.001), 0.0);
        // ACI 440.2R-17 10.2.7: f_fe = E_f eps_fe in tension; the code's factor on the strength.
        EXPECT_NEAR(frp.Curve(LOADSTATE_ULS).Stress(-0.001), -165e6, 1.0);
        EXPECT_EQ(frp.Gamma().F(LOADSTATE_ULS), 1.25);
    }
    // The strains that follow from the strength were the 30 MPa grade's.
    {
        SCOPED_TRACE("a standard concrete grade given another strength");
        const auto concrete = GradeRead<Design::CMatConc>(
            "concrete", MAT_CONCRETE, R"({"name": "C30/37", "fc": 60e6})", L"C30/37 modified-");
        EXPECT_EQ(concrete.Fc(), 60e6);
        // EN 1992-1-1 Table 3.1 at fck = 60 MPa: eps_c2 = 2.0 + 0.085 (fck - 50)^0.53 = 2.2880
        // per mille; eps_cu2 = 2.6 + 35 ((90 - fck) / 100)^4 = 2.8835 per mille.
        EXPECT_NEAR(concrete.EpsilonCax(), 2.0e-3 + 0.085e-3 * std::pow(10.0, 0.53), 1e-9);
        EXPECT_NEAR(concrete.EpsilonCplas(), 2.0e-3 + 0.085e-3 * std::pow(10.0, 0.53), 1e-9);
        EXPECT_NEAR(concrete.EpsilonCult(), 2.6e-3 + 35e-3 * std::pow(0.3, 4.0), 1e-9);
        // 3.1.6 (3.15) with the UK annex's alpha_cc = 0.85: fcd = 0.85 x 60 / 1.5 = 34 MPa.
        EXPECT_NEAR(concrete.Fcd(), 34e6, 1.0);
    }
    // fu was read as 0, which the file then saved and could not open again.
    {
        SCOPED_TRACE("a bar grade without its tensile strength");
        const auto bar = GradeRead<Design::CMatRebar>(
            "reinforcement", MAT_REINFORCEMENT,
            R"({"name": "B", "fy": 600e6, "hardeningParameter": 1.15})", L"B");
        // EN 1992-1-1 3.2.7(2): the inclined branch rises to k fyk; k = ft / fy.
        EXPECT_NEAR(bar.Fu(), 690e6, 1e-6);
        EXPECT_EQ(bar.E(), 200e9);
        EXPECT_EQ(bar.Gamma().F(LOADSTATE_ULS), 1.15);
    }
    {
        SCOPED_TRACE("a bar grade whose law is given for tension only");
        const auto bar = GradeRead<Design::CMatRebar>(
            "reinforcement", MAT_REINFORCEMENT,
            R"({"name": "B", "fy": 500e6, "ULS": {"tension": {"model": "ELAS_HARD"}}})", L"B");
        EXPECT_EQ(bar.ModelInfo(LOADSTATE_ULS).Tension(), MATMODEL_ELAS_HARD);
        EXPECT_EQ(bar.ModelInfo(LOADSTATE_ULS).Compression(), MATMODEL_ELAS_HARD);
    }
    // EN 1993-1-1 Table 3.1: fu of S355 is 490 MPa (t <= 40 mm).
    {
        SCOPED_TRACE("a steel grade of a standard grade's strength without its tensile strength");
        const auto steel =
            GradeRead<Design::CMatSteel>("steel", MAT_STEEL, R"({"name": "S", "fy": 355e6})", L"S");
        EXPECT_EQ(steel.Fu(), 490e6);
        EXPECT_EQ(steel.E(), 210e9);
    }
}

} // namespace Kavro::ModelTest
