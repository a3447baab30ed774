// A grade read from its JSON gets a law for each load state: the curve the JSON stores for it,
// or the one the design code builds from the grade's models. A state the code builds no law for
// is held without one (the grade can still be written and read again), and the grade says why,
// naming the members at fault: an empty law carries no stress and has zero strain limits, so a
// section of the grade could not be solved.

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
    /// Reads the grade of the case, for the code, and gives why it has no ULS law ("" when it
    /// has one) and whether it has no ULS curve.
    std::function<std::pair<std::string, bool>(const CConcCodeData&)> read;
};

/// Why `grade` has no ULS law, and whether its ULS curve has no segments.
std::pair<std::string, bool> Lawless(const CMat& grade, const CConcCodeData& code)
{
    return {grade.NoLawReason(code, 1), grade.Curve(1).NumSegment() == 0};
}

TEST(GradeLaws, AGradeWhoseModelsTheCodeBuildsNoLawForIsHeldWithoutOneAndSaysWhy)
{
    const auto code = Code(kEc2);
    const auto bar = [](const char* model)
    {
        return [model](const CConcCodeData& c)
        { return Lawless(CMatRebar(UserDefinition(c.RebarGrade(0), c, model), &c), c); };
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
         [](const CConcCodeData& c) {
             return Lawless(
                 CMatSteel(UserDefinition(c.SteelGrade(0, 0.0), c, "NO_COMPRESSION"), &c), c);
         }},
        {"FRP of ELAS_PLAS", [](const CConcCodeData& c)
         { return Lawless(CMatFrp(UserDefinition(c.FrpGrade(0), c, "ELAS_PLAS"), &c), c); }},
        {"concrete of PRESTRESS", [](const CConcCodeData& c)
         { return Lawless(CMatConc(UserDefinition(c.ConcGrade(0), c, "PRESTRESS"), &c), c); }},
    };
    for (const LawlessCase& lawless : cases)
    {
        SCOPED_TRACE(lawless.name);
        std::pair<std::string, bool> read;
        EXPECT_EQ(Refusal([&] { read = lawless.read(*code); }), "");
        const auto& [what, empty] = read;
        EXPECT_TRUE(empty);
        EXPECT_TRUE(what.starts_with("the design code can build no ULS law for it from the model "))
            << what;
        EXPECT_NE(what.find("(\"ULS.compression.model\", \"ULS.tension.model\")"),
                  std::string::npos)
            << what;
        EXPECT_NE(what.find("\"curves.ULS\""), std::string::npos) << what;
    }
    // The reason names what the code offers such a grade instead.
    const std::string what = bar("BILINEAR")(*code).first;
    EXPECT_NE(what.find("the design code offers this kind of grade "), std::string::npos) << what;
    EXPECT_NE(what.find("ELAS_PLAS"), std::string::npos) << what;
}

TEST(GradeLaws, AStoredCurveWithoutSegmentsIsReadAsOneLeftOutAndBuilt)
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
        // The stored curve of no segments, with its models or without (as a hand-written file
        // gives it): the law is the code's for the grade's own models.
        for (const bool bare : {false, true})
        {
            const rapidjson::Document empty = stored(
                [&](rapidjson::Document& d)
                {
                    rapidjson::Value& curve = d["curves"][state];
                    if (!bare)
                        curve["segments"].SetArray();
                    else
                        curve.SetObject().AddMember(
                            "segments", rapidjson::Value(rapidjson::kArrayType), d.GetAllocator());
                });
            const CMatRebar read(empty, code.get());
            for (const int s : {1, 2})
            {
                ASSERT_GT(read.Curve(s).NumSegment(), 0);
                EXPECT_TRUE(read.Curve(s).isApprox(standard.Curve(s)));
                EXPECT_EQ(read.ModelInfo(s).Tension(), standard.ModelInfo(s).Tension());
                EXPECT_EQ(read.ModelInfo(s).Compression(), standard.ModelInfo(s).Compression());
            }
        }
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
