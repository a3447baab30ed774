// A grade read from its JSON gets a law for each load state: the curve the JSON stores for it,
// or the one the design code builds from the grade's models. A state that would be left
// without a law is refused, naming the grade and the members at fault: an empty law carries no
// stress and has zero strain limits, so every section of the grade would have no capacity.

#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmDataTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GradeLawTestLocal
{
using namespace Kavro;
using namespace Kavro::Data::Design;
using Kavro::VmDataTest::Code;

constexpr int kEc2 = 43;

/// The grade's JSON as a file stores it, renamed "G6" (and labelled so for bars), with the
/// models of both load states set to `model` and the stored curves dropped.
template <class Kind>
rapidjson::Document UserDefinition(const Kind& standard, const CConcCodeData& code,
                                   const char* model)
{
    rapidjson::Document definition;
    static_cast<rapidjson::Value&>(definition) =
        standard.toJson(definition.GetAllocator(), &code);
    auto& allocator = definition.GetAllocator();
    definition["name"].SetString("G6", allocator);
    if (definition.HasMember("label"))
        definition["label"].SetString("G6", allocator);
    definition.RemoveMember("curves");
    for (const char* state : {"ULS", "SLS"})
        for (const char* sign : {"tension", "compression"})
        {
            rapidjson::Value& side = definition[state][sign];
            side["model"].SetString(model, allocator);
            side["points"].SetArray();
        }
    return definition;
}

/// The message a grade's reading throws, or "" when it reads.
std::string Refusal(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return {};
}

struct LawlessCase
{
    const char* name;
    /// Reads the grade of the case, for the code, and throws what the reading throws.
    std::function<void(const CConcCodeData&)> read;
};

TEST(GradeLaws, AGradeWhoseModelsTheCodeBuildsNoLawForIsRefusedNamingGradeAndMembers)
{
    const auto code = Code(kEc2);
    const auto bar = [](const char* model)
    {
        return [model](const CConcCodeData& c)
        { CMatRebar read(UserDefinition(c.RebarGrade(0), c, model), &c); };
    };
    const std::vector<LawlessCase> cases = {
        // A concrete law on a bar grade: it was read with an empty curve, and every case of
        // its sections had utilisation 1.797e308 and no failure point.
        {"bar of BILINEAR", bar("BILINEAR")},
        {"bar of RECT_PARABOLA", bar("RECT_PARABOLA")},
        {"bar of PARK", bar("PARK")},
        {"bar of VOID", bar("VOID")},
        {"bar of EXPLICIT without points", bar("EXPLICIT")},
        {"steel of NO_COMPRESSION",
         [](const CConcCodeData& c)
         { CMatSteel read(UserDefinition(c.SteelGrade(0, 0.0), c, "NO_COMPRESSION"), &c); }},
        {"FRP of ELAS_PLAS",
         [](const CConcCodeData& c)
         { CMatFrp read(UserDefinition(c.FrpGrade(0), c, "ELAS_PLAS"), &c); }},
        {"concrete of PRESTRESS",
         [](const CConcCodeData& c)
         { CMatConc read(UserDefinition(c.ConcGrade(0), c, "PRESTRESS"), &c); }},
    };
    for (const LawlessCase& lawless : cases)
    {
        SCOPED_TRACE(lawless.name);
        const std::string what = Refusal([&] { lawless.read(*code); });
        EXPECT_TRUE(what.starts_with("Invalid grade 'G6': the design code can build no ULS law "
                                     "for it from the model "))
            << what;
        EXPECT_NE(what.find("(\"ULS.compression.model\", \"ULS.tension.model\")"),
                  std::string::npos)
            << what;
        EXPECT_NE(what.find("\"curves.ULS\""), std::string::npos) << what;
    }
    // The refusal names what the code offers such a grade instead.
    const std::string what = Refusal([&] { bar("BILINEAR")(*code); });
    EXPECT_NE(what.find("the design code offers this kind of grade "), std::string::npos) << what;
    EXPECT_NE(what.find("ELAS_PLAS"), std::string::npos) << what;
}

TEST(GradeLaws, AStoredCurveWithoutSegmentsIsRefusedAndAMissingOneIsBuilt)
{
    const auto code = Code(kEc2);
    const CMatRebar& standard = code->RebarGrade(0);
    const auto stored = [&](const std::function<void(rapidjson::Document&)>& edit)
    {
        rapidjson::Document definition;
        static_cast<rapidjson::Value&>(definition) =
            standard.toJson(definition.GetAllocator(), code.get());
        definition["name"].SetString("G6", definition.GetAllocator());
        edit(definition);
        return definition;
    };
    for (const char* state : {"ULS", "SLS"})
    {
        SCOPED_TRACE(state);
        const rapidjson::Document empty = stored([&](rapidjson::Document& d)
                                                 { d["curves"][state]["segments"].SetArray(); });
        const std::string what = Refusal([&] { CMatRebar read(empty, code.get()); });
        EXPECT_EQ(what, "Invalid grade 'G6': its " + std::string(state) + " curve (\"curves." +
                            state + "\") has no segments, so the " + state +
                            " state would have no law. Give the curve its segments, or leave "
                            "\"curves." + state +
                            "\" out to have the design code build the law from the grade's "
                            "models.");
    }
    // The ULS curve stored alone: the SLS law is the code's for the grade, not an empty one.
    const rapidjson::Document ulsOnly =
        stored([](rapidjson::Document& d) { d["curves"].RemoveMember("SLS"); });
    const CMatRebar read(ulsOnly, code.get());
    ASSERT_GT(read.Curve(2).NumSegment(), 0);
    EXPECT_TRUE(read.Curve(2).isApprox(standard.Curve(2)));
    EXPECT_TRUE(read.Curve(1).isApprox(standard.Curve(1)));
}

TEST(GradeLaws, EveryStandardGradeOfEveryCodeReadsBackWithItsLaws)
{
    int count = 0;
    const int* ids = CConcCode::OfferedCodes(count);
    for (int k = 0; k < count; ++k)
    {
        SCOPED_TRACE("code " + std::to_string(ids[k]));
        const auto code = Code(ids[k]);
        const auto check = [&]<class Kind>(const Kind& standard)
        {
            SCOPED_TRACE(to_string(standard.Name()));
            for (const bool withCurves : {true, false})
            {
                rapidjson::Document definition;
                static_cast<rapidjson::Value&>(definition) =
                    standard.toJson(definition.GetAllocator(), code.get());
                if (!withCurves)
                    definition.RemoveMember("curves");
                const std::string what = Refusal(
                    [&]
                    {
                        const Kind read(definition, code.get());
                        EXPECT_GT(read.Curve(1).NumSegment(), 0);
                        EXPECT_GT(read.Curve(2).NumSegment(), 0);
                    });
                EXPECT_EQ(what, "") << (withCurves ? "with" : "without") << " its curves";
            }
        };
        for (int i = 0; i < code->NumConcGrades(); ++i)
            check(code->ConcGrade(i));
        for (int i = 0; i < code->NumRebarGrades(); ++i)
            check(code->RebarGrade(i));
        for (int i = 0; i < code->NumSteelGrades(); ++i)
            check(code->SteelGrade(i, 0.0));
        for (int i = 0; i < code->NumFrpGrades(); ++i)
            check(code->FrpGrade(i));
    }
}

} // namespace GradeLawTestLocal
