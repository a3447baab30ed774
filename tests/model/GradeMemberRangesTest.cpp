// The grade a project file gives is the grade that is solved: every number a grade of each kind
// holds is refused, naming the member and the grade, when no grade of that kind can have it, or
// read exactly as written; a grade whose name or label another grade holds too is refused, naming
// both, and so is a bar grade that leaves out its kind while its members are an FRP bar's.
// Generated over the kinds of grade of the design codes' families.

#include "GradeFiles.h"
#include "ModelTestSupport.h"
#include "ThreadSanitizer.h"

#include "VmData/CMatRebar.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace Kavro::ModelTest
{
namespace
{
using namespace Kavro::Data;
using namespace GradeFiles;

// Under the address sanitizer, where a read costs tens of times more, every k-th value is
// written, the share turning from grade to grade so that every value meets every member under
// some codes.
#if defined(PX_ADDRESS_SANITIZER)
constexpr std::size_t kValueStride = 16;
#else
constexpr std::size_t kValueStride = 1;
#endif

/// A number member of a saved grade: its key and, for the partial factors, the element (ULS 0,
/// SLS 1; -1 for a plain member).
struct NumberMember
{
    std::string key;
    int element;
};

std::vector<NumberMember> NumberMembers(const rapidjson::Value& grade)
{
    std::vector<NumberMember> members;
    for (const auto& member : grade.GetObject())
    {
        const std::string key = member.name.GetString();
        if (member.value.IsNumber())
            members.push_back({key, -1});
        else if (member.value.IsArray())
            for (rapidjson::SizeType k = 0; k < member.value.Size(); ++k)
                if (member.value[k].IsNumber())
                    members.push_back({key, static_cast<int>(k)});
    }
    return members;
}

rapidjson::Value& Slot(rapidjson::Value& grade, const NumberMember& member)
{
    rapidjson::Value& value = grade[member.key.c_str()];
    return member.element < 0 ? value : value[static_cast<rapidjson::SizeType>(member.element)];
}

/// The members whose 0 a real grade has: none (no shear modulus given, no confinement, no
/// plateau end, no hardening, an unconfined law, a law that starts on its plateau, a block over
/// the whole depth, a cube strength, the lowest ductility class, no Poisson effect, no expansion),
/// and those whose negative value one has (CFRP contracts when heated).
const std::set<std::string> kZeroIsReal = {
    "G",        "alpha",        "nu",           "aggregate",          "confiningStress",
    "confinedStrength",         "epsilonCplas", "epsilonCtran",       "epsilonCplasConfined",
    "epsilonCuConfined",        "epsilonCaxConfined",                 "hardeningModulus",
    "epsilonUd", "epsilonUk",   "epsilonP",     "gradeType",          "ductility"};
const std::set<std::string> kNegativeIsReal = {"alpha"};
/// The members the program works out from a grade's others, which earlier versions saved as 0
/// where they had not worked them out: 0 reads as the member left out, worked out again (a
/// bar's "fu" as k fy; a structural steel's "fu" is its own and 0 is refused).
const std::set<std::string> kZeroIsWorkedOut = {
    "fct",         "fcd",        "fcdc",         "fcdt",        "fcfib",    "emEsecant", "beta",
    "epsilonCult", "epsilonCax", "epsilonCpeak", "epsilonCmax", "epsilonU", "fu"};

} // namespace

// A user's grade of each kind under each code family, saved, then each of its number members
// written in turn as 0, as a negative number, as 1e308 and as a text: the file is refused with a
// message that names the member and the grade, or, where a real grade has that value, the grade
// read holds it exactly as written.
TEST(GradeMemberRanges, EveryNumberOutsideWhatAGradeCanHaveIsRefusedNamingMemberAndGrade)
{
    PX_SKIP_WITHOUT_THREADS();
    std::size_t grades = 0;
    std::size_t refused = 0;
    std::size_t kept = 0;
    for (const char* code : Codes())
        for (const GradeKind& kind : Kinds())
        {
            if (kind.member != nullptr)
                continue; // the same members as the kind's other grade
            SCOPED_TRACE(std::string(code) + ", " + kind.name);
            const std::optional<SavedGrade> user = UserGrade(code, kind);
            if (!user)
                continue;
            const std::size_t turn = grades++;
            const std::string name = to_string(user->name);
            std::size_t variant = 0;
            for (const NumberMember& member : NumberMembers(user->json))
            {
                const double held = Slot(const_cast<rapidjson::Document&>(user->json), member)
                                        .GetDouble();
                const std::string values[] = {"0", Number(held != 0.0 ? -std::fabs(held) : -1.0),
                                              "1e308", "\"x\""};
                for (const std::string& value : values)
                {
                    if ((variant++ + turn) % kValueStride != 0)
                        continue;
                    const std::string shown =
                        member.key +
                        (member.element < 0 ? "" : "[" + std::to_string(member.element) + "]");
                    SCOPED_TRACE("\"" + shown + "\": " + value);
                    rapidjson::Document changed;
                    changed.CopyFrom(user->json, changed.GetAllocator());
                    rapidjson::Document written = ExactParse(value);
                    Slot(changed, member).CopyFrom(written, changed.GetAllocator());
                    std::string refusal;
                    const rapidjson::Document read =
                        ReadGrade(ProjectWith(code, kind.list, Text(changed)), kind.type,
                                  user->name, refusal);
                    if (!refusal.empty())
                    {
                        ++refused;
                        EXPECT_NE(refusal.find(member.key + "\""), std::string::npos) << refusal;
                        EXPECT_NE(refusal.find("'" + name + "'"), std::string::npos) << refusal;
                        continue;
                    }
                    ++kept;
                    if (written.IsNumber() && written.GetDouble() == 0.0 &&
                        kZeroIsWorkedOut.count(member.key) != 0)
                    {
                        ASSERT_TRUE(read.IsObject());
                        const rapidjson::Value& got =
                            Slot(const_cast<rapidjson::Document&>(read), member);
                        EXPECT_TRUE(got.IsNumber() &&
                                    std::fabs(got.GetDouble() - held) <= 1e-12 * std::fabs(held))
                            << "the grade read holds " << Text(got) << ", not the " << held
                            << " worked out when it was saved";
                        continue;
                    }
                    const bool real =
                        written.IsNumber() &&
                        ((written.GetDouble() == 0.0 && kZeroIsReal.count(member.key) != 0) ||
                         (written.GetDouble() < 0.0 && kNegativeIsReal.count(member.key) != 0));
                    EXPECT_TRUE(real) << "a value no grade has was read without a word";
                    ASSERT_TRUE(read.IsObject());
                    const rapidjson::Value& got =
                        Slot(const_cast<rapidjson::Document&>(read), member);
                    EXPECT_TRUE(got.IsNumber() && written.IsNumber() &&
                                got.GetDouble() == written.GetDouble())
                        << "the grade read holds " << Text(got) << ", not the value written";
                }
            }
        }
    // Concrete, steel and FRP in every code; steel bars in all but the FRP-only ones.
    EXPECT_GE(grades, 36u);
    EXPECT_GT(refused, kept);
}

// Beside the numbers: a bar grade that leaves out its kind while its members are an FRP bar's, a
// bar grade whose label is a code grade's name or another grade's label, and a grade whose name
// another grade of its kind has in the same file, are each refused naming the grades; read as
// they were, the file's grade would be replaced by another without a word. A bar grade whose
// label is a code grade's label keeps it: the file's bars that give it are the file's grade's.
TEST(GradeMemberRanges, KindsLabelsAndNamesThatWouldLeaveAnotherGradeSolvedAreRefusedOrTheFilesOwn)
{
    int frpBars = 0;
    for (const char* code : Codes())
    {
        SCOPED_TRACE(code);
        std::string refusal;
        for (const GradeKind& kind : Kinds())
        {
            const std::optional<SavedGrade> user = UserGrade(code, kind);
            if (!user)
                continue;
            SCOPED_TRACE(kind.name);
            const std::string name = to_string(user->name);
            // The same name twice: the second with another strength.
            {
                rapidjson::Document twice;
                twice.CopyFrom(user->json, twice.GetAllocator());
                for (const char* key : {"fc", "fy", "strength"})
                    if (twice.HasMember(key))
                        twice[key].SetDouble(twice[key].GetDouble() * 0.9);
                ReadGrade(ProjectWith(code, kind.list, Text(user->json) + ", " + Text(twice)),
                          kind.type, user->name, refusal);
                EXPECT_NE(refusal.find("names grade '" + name + "' a second time"),
                          std::string::npos)
                    << refusal;
            }
            if (kind.subType == MAT_REBAR_FRP)
            {
                ++frpBars;
                rapidjson::Document untyped;
                untyped.CopyFrom(user->json, untyped.GetAllocator());
                untyped.RemoveMember("barType");
                ReadGrade(ProjectWith(code, kind.list, Text(untyped)), kind.type, user->name,
                          refusal);
                EXPECT_NE(refusal.find("\"barType\" is missing"), std::string::npos) << refusal;
                EXPECT_NE(refusal.find("'" + name + "'"), std::string::npos) << refusal;
            }
            if (kind.subType != MAT_REBAR_STEEL)
                continue;
            // The code's first grade, whose label and name bars may give.
            rapidjson::Document empty =
                Parse(std::string(R"({"codes": {"concrete": ")") + code + "\"}}");
            const CPellixData data(empty);
            const Design::CMatRebar& codes = data.ReinforcementMaterial(0);
            const std::string codesLabel = to_string(codes.Label());
            const std::string codesName = to_string(codes.Name());
            struct Shared
            {
                const char* what;
                std::string label;
                std::string other;
                bool second;
            };
            const Shared shared[] = {
                {"a code grade's name", codesName, codesName, false},
                {"another grade's label", "U", name + " 2", true},
            };
            for (const Shared& clash : shared)
            {
                SCOPED_TRACE(clash.what);
                rapidjson::Document labelled;
                labelled.CopyFrom(user->json, labelled.GetAllocator());
                labelled["label"].SetString(clash.label.c_str(), labelled.GetAllocator());
                std::string grades = Text(labelled);
                if (clash.second)
                {
                    labelled["name"].SetString(clash.other.c_str(), labelled.GetAllocator());
                    grades = Text(labelled) + ", " + grades;
                }
                ReadGrade(ProjectWith(code, kind.list, grades), kind.type, user->name, refusal);
                EXPECT_NE(refusal.find("the label '" + clash.label + "'"), std::string::npos)
                    << refusal;
                EXPECT_NE(refusal.find("'" + name + "'"), std::string::npos) << refusal;
                EXPECT_NE(refusal.find("'" + clash.other + "'"), std::string::npos) << refusal;
            }
            // The label of a code's grade: the file's grade keeps it, and bars that give it are
            // the file's grade's, not the code's.
            {
                SCOPED_TRACE("a code grade's label");
                rapidjson::Document labelled;
                labelled.CopyFrom(user->json, labelled.GetAllocator());
                labelled["label"].SetString(codesLabel.c_str(), labelled.GetAllocator());
                rapidjson::Document file =
                    ExactParse(ProjectWith(code, kind.list, Text(labelled)));
                const CPellixData opened(file);
                const int index = opened.FindMaterial(user->name, MAT_REINFORCEMENT).second;
                EXPECT_EQ(to_string(opened.ReinforcementMaterial(index).Label()), codesLabel);
                EXPECT_EQ(opened.GradeLabelUsedIn(codes.Label()), index);
                EXPECT_EQ(opened.ReinforcementMaterial(0).Name(), codes.Name());
            }
            // A label of its own is the grade's.
            rapidjson::Document own;
            own.CopyFrom(user->json, own.GetAllocator());
            own["label"].SetString("U", own.GetAllocator());
            const rapidjson::Document read =
                ReadGrade(ProjectWith(code, kind.list, Text(own)), kind.type, user->name, refusal);
            EXPECT_EQ(refusal, "");
            if (read.IsObject())
            {
                EXPECT_EQ(std::string(read["label"].GetString()), "U");
            }
        }
    }
    // ACI 318 (both), AASHTO and CSA S6.
    EXPECT_EQ(frpBars, 4);
}

// The values of the fault as a user met it (a 30 MPa concrete of the UK annex): a cracking
// strength above the crushing strength, or an ultimate strain beyond where the grade's law
// fails, is refused; values a grade can have are kept as written; and the page's edit of a bar
// grade to a failure strain of 0 is refused as the file's is.
TEST(GradeMemberRanges, ConcreteStrengthsAndStrainsAreHeldToTheGradesOwnLaw)
{
    const auto read = [](const std::string& members, std::string& refusal)
    {
        return ReadGrade(ProjectWith("EC2_GB_04", "concrete",
                                     R"({"name": "User C30", "fc": 30e6)" + members + "}"),
                         MAT_CONCRETE, L"User C30", refusal);
    };
    std::string refusal;
    read(R"(, "fct": 60e6)", refusal);
    EXPECT_NE(refusal.find("\"fct\" of 6e+07 is not below \"fc\" of 3e+07"), std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("'User C30'"), std::string::npos) << refusal;
    // EN 1992-1-1 Table 3.1: the parabola-rectangle law of C30/37 fails at eps_cu2 = 3.5 per mille.
    read(R"(, "epsilonCult": 0.1)", refusal);
    EXPECT_NE(refusal.find("\"epsilonCult\" is 0.1"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("at most 0.0035"), std::string::npos) << refusal;
    read(R"(, "epsilonCax": 0.003, "epsilonCult": 0.0025)", refusal);
    EXPECT_NE(refusal.find("\"epsilonCax\" of 0.003 is above \"epsilonCult\" of 0.0025"),
              std::string::npos)
        << refusal;

    const rapidjson::Document kept =
        read(R"(, "fct": 2.5e6, "epsilonCult": 0.003, "epsilonCax": 0.0018)", refusal);
    ASSERT_EQ(refusal, "");
    EXPECT_EQ(kept["fct"].GetDouble(), 2.5e6);
    EXPECT_EQ(kept["epsilonCult"].GetDouble(), 0.003);
    EXPECT_EQ(kept["epsilonCax"].GetDouble(), 0.0018);

    rapidjson::Document empty = Parse(R"({"codes": {"concrete": "AS3600_18"}})");
    CPellixData data(empty);
    const rapidjson::Document edit = Parse(
        R"({"material": "reinforcement", "iGrade": 0, "definition": {"epsilonU": 0}})");
    const std::string page = data.GradeEditRefusal(edit);
    EXPECT_NE(page.find("\"epsilonU\" is 0"), std::string::npos) << page;
    EXPECT_NE(page.find("'D500N'"), std::string::npos) << page;
}

} // namespace Kavro::ModelTest
