// A grade a project file gives in part: each member a user's grade leaves out takes the value
// the design code gives a grade of the members it holds (a new grade of its kind, edited to
// them), or the file is refused naming the member. Generated over the kinds of grade of the
// design codes' families: each member of a grade as the program saves it is left out in turn.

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
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kavro::ModelTest
{
namespace
{
using namespace Kavro::Data;

/// The document of `text` read as a project file is read: every number exactly as written.
rapidjson::Document ExactParse(const std::string& text)
{
    rapidjson::Document document;
    EXPECT_TRUE(Util::JSONUtility::ParseJson(document, text)) << text;
    return document;
}

/// A kind of grade: its material, the sub-type of a bar grade, the list it is saved in, its
/// strength's key and the edit that gives the new grade another strength than the code's.
struct GradeKind
{
    const char* name;
    MatType type;
    MatType subType;
    const char* list;
    /// The edit's definition for the new grade `grade` (its JSON as saved).
    std::function<std::string(const rapidjson::Value& grade)> edit;
};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// The strength of `key` times `factor`, and for a bar or steel grade the tensile strength that
/// keeps its ratio fu / fy: a bar grade's k = fu / fy ("hardeningParameter") times fy.
std::string ScaledStrength(const rapidjson::Value& grade, const char* key, double factor)
{
    const double strength = grade[key].GetDouble() * factor;
    std::string edit = "{\"" + std::string(key) + "\": " + Number(strength);
    if (grade.HasMember("hardeningParameter"))
        edit += ", \"fu\": " + Number(grade["hardeningParameter"].GetDouble() * strength);
    else if (grade.HasMember("fu"))
        edit += ", \"fu\": " + Number(grade["fu"].GetDouble() * factor);
    return edit + "}";
}

const GradeKind kKinds[] = {
    {"concrete", MAT_CONCRETE, MAT_NOTFOUND, "concrete",
     [](const rapidjson::Value& g) { return ScaledStrength(g, "fc", 1.37); }},
    {"steel bar", MAT_REINFORCEMENT, MAT_REBAR_STEEL, "reinforcement",
     [](const rapidjson::Value& g) { return ScaledStrength(g, "fy", 1.1); }},
    {"tendon", MAT_REINFORCEMENT, MAT_REBAR_TENDON, "reinforcement",
     [](const rapidjson::Value& g) { return ScaledStrength(g, "fy", 0.95); }},
    {"FRP bar", MAT_REINFORCEMENT, MAT_REBAR_FRP, "reinforcement",
     [](const rapidjson::Value& g) { return ScaledStrength(g, "fy", 0.9); }},
    {"steel", MAT_STEEL, MAT_NOTFOUND, "steel",
     [](const rapidjson::Value& g) { return ScaledStrength(g, "fy", 1.1); }},
    {"FRP", MAT_FRP, MAT_NOTFOUND, "frp",
     [](const rapidjson::Value& g) { return ScaledStrength(g, "strength", 0.9); }},
};

// Under the address sanitizer a turning share of the codes' kinds of grade: a read costs tens of
// times more there, and every kind shares the one reader.
#if defined(PX_ADDRESS_SANITIZER)
constexpr int kKindStride = 8;
#else
constexpr int kKindStride = 1;
#endif

/// One code of each family, and those with FRP bars.
const char* const kCodes[] = {"EC2_GB_04", "EC2_04",         "IRC112_2020", "ACI318M_19",
                              "ACI318_19", "AASHTO_LRFD_17", "AS3600_18",   "CSA_A23_3_14",
                              "CSA_S6_14", "BS8110_97",      "BS5400",      "IS456_2000"};

/// The project file's text of `code` with the one grade `grade` in its list `list`.
std::string ProjectWith(const char* code, const char* list, const std::string& grade)
{
    return std::string(R"({"codes": {"concrete": ")") + code + R"("}, "materials": {")" + list +
           "\": [" + grade + "]}}";
}

/// The grade named `name` of kind `type` as the document opened from `text` holds it, in its
/// JSON as saved; the refusal's message in `refusal` (and null) when the file is refused.
rapidjson::Document ReadGrade(const std::string& text, MatType type, const std::wstring& name,
                              std::string& refusal)
{
    rapidjson::Document read;
    refusal.clear();
    try
    {
        rapidjson::Document file = ExactParse(text);
        const CPellixData data(file);
        const auto [found, index] = data.FindMaterial(name, type);
        EXPECT_EQ(found, type) << "the grade was not read";
        if (found == type)
            static_cast<rapidjson::Value&>(read) =
                data.Grade(type, index).toJson(read.GetAllocator(), CodeData(data).get());
    }
    catch (const std::exception& error)
    {
        refusal = error.what();
    }
    return read;
}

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
// code's grades have; it is saved, and each of its members is left out in turn. The grade read
// then holds exactly what the whole grade holds (the same laws, strains and strengths, so every
// result is the same), or the file is refused naming the member left out. Only the members
// that name the grade and its kind are not left out: the name (a grade is found by it) and the
// kind a bar grade is of (without it the grade is a steel bar's).
TEST(GradeMembersLeftOut, EachMemberLeftOutTakesTheCodesValueOrIsRefusedNamingIt)
{
    PX_SKIP_WITHOUT_THREADS();
    int kinds = 0;
    for (const char* code : kCodes)
        for (const GradeKind& kind : kKinds)
        {
            SCOPED_TRACE(std::string(code) + ", " + kind.name);
            rapidjson::Document empty =
                Parse(std::string(R"({"codes": {"concrete": ")") + code + "\"}}");
            CPellixData data(empty);
            std::pair<MatType, int> added;
            try
            {
                added = data.AddDefaultGrade(kind.type, kind.subType);
            }
            catch (const std::invalid_argument&)
            {
                continue; // the code has no grade of this kind
            }
            if (kinds++ % kKindStride != 0)
                continue;
            const int index = added.second - 1;
            const std::unique_ptr<Design::CConcCodeData> codeData = CodeData(data);
            {
                rapidjson::Document scratch;
                const rapidjson::Value made =
                    data.Grade(kind.type, index).toJson(scratch.GetAllocator(), codeData.get());
                rapidjson::Document edit = ExactParse(
                    std::string(R"({"material": ")") + kind.list + R"(", "iGrade": )" +
                    std::to_string(index) + R"(, "definition": )" + kind.edit(made) + "}");
                data.SetGrade(edit, false);
            }
            const std::wstring name = data.Grade(kind.type, index).Name();
            // The grade as the project file saves it.
            rapidjson::Document saved;
            {
                rapidjson::Document file(rapidjson::kObjectType);
                data.toJson(file, file.GetAllocator(), true);
                for (const rapidjson::Value& grade : file["materials"][kind.list].GetArray())
                    if (to_wstring(grade["name"].GetString()) == name)
                        saved.CopyFrom(grade, saved.GetAllocator());
            }
            ASSERT_TRUE(saved.IsObject());
            std::string refusal;
            const rapidjson::Document whole =
                ReadGrade(ProjectWith(code, kind.list, Text(saved)), kind.type, name, refusal);
            ASSERT_EQ(refusal, "");
            EXPECT_EQ(Text(whole), Text(saved)) << "a saved grade reads back as it was";

            for (const std::vector<std::string>& path : MemberPaths(saved))
            {
                const std::string member = Joined(path);
                if (member == "name" || (member == "barType" && kind.subType != MAT_REBAR_STEEL))
                    continue;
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
    // Concrete, steel and FRP in every code; steel bars in all but the FRP-only ones.
    EXPECT_GE(kinds, 36);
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
