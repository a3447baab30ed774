/*
 * Checks the neutral axis derived from a strain plane, and the JSON that the case-results builder
 * writes for a case. The case details are filled in by hand instead of being solved, so each
 * input, including infinities and NaN, is known exactly. A table pairs such details with a design
 * code, a concrete flag and a load action, and lists the keys expected in order; one loop runs
 * every row through a fresh document and builder. The last test lets the strength and
 * serviceability parts write into the same object, where a key shared by both may appear only
 * once.
 */
#include "LogicTestSupport.h"

#include "VmUtil/Json.h"
#include "logic/CaseResultsJsonBuilder.h"
#include "logic/NeutralAxisCalculator.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Kavro::Tests::kInf;

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;

TEST(NeutralAxis, AngleAndOffsetOfAPlane)
{
    // Curvature about y only: the offset is -ex / |k| = -0.0005 / 0.001 = -0.5, and the angle
    // stays 0.
    const NeutralAxisData axis =
        NeutralAxisCalculator::ComputeNeutralAxisData(Deformation(0.0005, 0.001, 0.0));
    EXPECT_DOUBLE_EQ(axis.angle, 0.0);
    EXPECT_DOUBLE_EQ(axis.offset, -0.5);

    // Curvature about z only: the axis turns by a quarter turn; offset -ex/|k|.
    const NeutralAxisData turned =
        NeutralAxisCalculator::ComputeNeutralAxisData(Deformation(-0.001, 0.0, 0.002));
    EXPECT_DOUBLE_EQ(turned.angle, std::acos(-1.0) / 2);
    // The strain at the origin is negative here, so the offset comes out positive: 0.001 / 0.002 =
    // 0.5.
    EXPECT_DOUBLE_EQ(turned.offset, 0.5);

    // A curvature of 5e-11 is not zero, yet it counts as none. Dividing by it would put the axis
    // at -0.001 / 5e-11 = -2e7, so angle and offset are both NaN instead, which callers must test
    // for before using them.
    const NeutralAxisData none =
        NeutralAxisCalculator::ComputeNeutralAxisData(Deformation(0.001, 0.0, 5e-11));
    EXPECT_TRUE(std::isnan(none.angle));
    EXPECT_TRUE(std::isnan(none.offset));
}

/// The keys of an object, in order.
std::vector<std::string> Keys(const rapidjson::Value& object)
{
    std::vector<std::string> keys;
    // RapidJSON keeps members in the order they were added and does not merge equal names, so the
    // result shows both the order of writing and any key written twice.
    for (const auto& member : object.GetObject())
        keys.emplace_back(member.name.GetString());
    return keys;
}

// Strength details with only the applied load set, its third component zero. The status stays
// false until a test sets it, which the failed case relies on.
CaseULSDetails ULoad(double fx, double myy)
{
    CaseULSDetails uls;
    uls.load = PellixLoad(Vec3<double>{fx, myy, 0.0});
    return uls;
}

TEST(CaseResultsJson, NamedCases)
{
    struct Case
    {
        // Passed to SCOPED_TRACE, so a failing row is reported by this name.
        const char* name;
        int code;
        bool concrete;
        LoadAction action;
        std::function<void(rapidjson::Value&, CaseResultsJsonBuilder&, LoadAction)> write;
        // The complete list of top-level keys in writing order: an extra, missing or moved key
        // fails the case.
        std::vector<std::string> keys;
        // Checks values after the keys have been compared; rows whose keys say enough leave it
        // empty.
        std::function<void(const rapidjson::Value&)> check;
    };
    // Turns details into a function that writes the strength part. They are captured by value
    // because the parameter is gone by the time the loop calls the function.
    const auto uls = [](CaseULSDetails details)
    {
        return [details](rapidjson::Value& v, CaseResultsJsonBuilder& b, LoadAction a)
        { b.AddUlsCaseResultsToJson(v, details, a); };
    };
    // The serviceability counterpart of the wrapper above, with the same signature so that both
    // kinds of details fit one table.
    const auto sls = [](CaseSLSDetails details)
    {
        return [details](rapidjson::Value& v, CaseResultsJsonBuilder& b, LoadAction a)
        { b.AddSlsCaseResultsToJson(v, details, a); };
    };

    CaseULSDetails failed = ULoad(-5e6, 1e5);
    // Infinity has no JSON number; the row for this case expects the largest finite double in its
    // place.
    failed.utilisation = kInf;
    failed.momentRatio = kInf;
    failed.loadAtFailure = PellixLoad(Vec3<double>{-3e6, 6e4, 0.0});

    CaseULSDetails passed = ULoad(-1e6, 2e4);
    passed.status = true;
    passed.utilisation = 0.5;
    passed.momentRatio = 0.25;
    // Set for both rows that use these details, but expected as reductionFactor only under ACI:
    // the design code decides whether the key is written, not the value.
    passed.phiFactor = 0.65;
    passed.deformation = Deformation(0.0005, 0.001, 0.0);
    // No curvature, so this plane has no neutral axis and its na_angle is expected as the text
    // "-".
    passed.deformationAtFailure = Deformation(-0.001, 0.0, 0.0);
    // The load rows using these details expect no deformationUtilisation key, while the
    // prestressed case below, with a finite 0.1, does expect one.
    passed.deformationUtilisation = kInf;
    passed.stressStrainSummary.UpdateRebar(300e6, 0.0015);

    CaseULSDetails atLimit;
    atLimit.status = true;
    atLimit.deformation = Deformation(0.0, 0.01, 0.0);
    atLimit.deformationUtilisation = 1.0;
    atLimit.momentRatio = 2.0;
    atLimit.utilisation = 1.0;
    atLimit.load = PellixLoad(Vec3<double>{0.0, -2e5, 0.0});

    // At the limit to a rounding: the plane as the program gives it at failure.
    CaseULSDetails roundedLimit = atLimit;
    // The next double above 1, about 1 + 2.2e-16. A strict comparison with 1 would drop the load
    // of a plane that lies on the limit except for rounding.
    roundedLimit.deformationUtilisation = std::nextafter(1.0, 2.0);

    // Copies the load and moment of the limit case on purpose: the load is there to be written, so
    // its absence from the expected keys shows that it was held back.
    CaseULSDetails overDeformed = atLimit;
    overDeformed.status = false;
    // Only 1e-7 past the limit, but with a false status this must count as beyond it, unlike the
    // rounding error above.
    overDeformed.deformationUtilisation = 1.0000001;
    overDeformed.utilisation = 3.0;

    // A prestressed section under no load: its plane is that of the prestress alone.
    CaseULSDetails prestressAlone = ULoad(0.0, 0.0);
    // With the status and a plane set, a zero load gets the full set of results. The bare zero
    // load in the table gets only its load and a utilisation of 0.
    prestressAlone.status = true;
    prestressAlone.deformation = Deformation(-0.0002, 0.0004, 0.0);
    prestressAlone.deformationUtilisation = 0.1;
    prestressAlone.stressStrainSummary.UpdateConcrete(-8e6, -0.0003);

    CaseULSDetails deformed = overDeformed;
    deformed.status = true;
    deformed.deformationUtilisation = 0.4;
    // An infinite utilisation is left out for a deformation case, whereas the failed load case
    // writes it as the largest double.
    deformed.utilisation = kInf;
    deformed.load = PellixLoad(Vec3<double>{1000.0, 2000.0, 0.0});

    CaseSLSDetails overloaded;
    overloaded.load = PellixLoad(Vec3<double>{-9e6, 0.0, 0.0});
    overloaded.crackedStatus = OVERLOADED;
    overloaded.maxCrackWidth = kInf;

    CaseSLSDetails crackedLoad;
    crackedLoad.load = PellixLoad(Vec3<double>{-1e5, 5e4, 0.0});
    crackedLoad.crackedStatus = CRACKED;
    crackedLoad.cracked = true;
    crackedLoad.maxCrackWidth = 0.0002;
    // An undefined interpolation factor; the zeta key must still be present, holding "-".
    crackedLoad.zeta = std::numeric_limits<double>::quiet_NaN();
    crackedLoad.interpolatedStrain = Deformation(0.0001, 0.0004, 0.0);

    CaseSLSDetails strained;
    // Even with a zero plane the serviceability part writes its neutral axis and loads; the
    // strength part reduces a zero deformation to two keys.
    strained.deformation = Deformation(0.0, 0.0, 0.0);
    strained.crackedStatus = UNCRACKED;
    strained.slsStressStrainSummary.uncracked.UpdateConcrete(-3e6, -0.0001);

    const std::vector<Case> cases = {
        {"a zero load",
         CODE_EC2_GB_04,
         true,
         LOADACTION_LOAD,
         uls(ULoad(0.0, 0.0)),
         {"load", "utilisation"},
         [](const rapidjson::Value& v)
         {
             // The shortcut for a zero load writes an integer 0, so the type is checked as well as
             // the value.
             EXPECT_TRUE(v["utilisation"].IsInt());
             EXPECT_EQ(v["utilisation"].GetInt(), 0);
         }},
        {"a failed load case",
         CODE_EC2_GB_04,
         true,
         LOADACTION_LOAD,
         uls(failed),
         {"load", "loadAtFailure", "status", "utilisation", "momentRatio"},
         [](const rapidjson::Value& v)
         {
             EXPECT_FALSE(v["status"].GetBool());
             EXPECT_EQ(v["utilisation"].GetDouble(), 1.7976931348623157e308);
             EXPECT_EQ(v["momentRatio"].GetDouble(), 1.7976931348623157e308);
         }},
        {"a passed load case under a code without strength reduction",
         CODE_EC2_GB_04,
         true,
         LOADACTION_LOAD,
         uls(passed),
         {"load", "loadAtFailure", "status", "utilisation", "momentRatio", "deformation",
          "deformationAtFailure", "stressStrainSummary"},
         [](const rapidjson::Value& v)
         {
             const rapidjson::Value& d = v["deformation"];
             EXPECT_EQ(Keys(d),
                       (std::vector<std::string>{"ex", "kyy", "kzz", "na_angle", "na_offset"}));
             // The same plane as in the first neutral axis test, so the same angle 0 and offset
             // -0.5 must reach the JSON.
             EXPECT_DOUBLE_EQ(d["na_angle"].GetDouble(), 0.0);
             EXPECT_DOUBLE_EQ(d["na_offset"].GetDouble(), -0.5);
             EXPECT_STREQ(v["deformationAtFailure"]["na_angle"].GetString(), "-");
         }},
        {"a passed load case under ACI",
         CODE_ACI318_05,
         true,
         LOADACTION_LOAD,
         uls(passed),
         {"load", "loadAtFailure", "status", "utilisation", "momentRatio", "reductionFactor",
          "deformation", "deformationAtFailure", "stressStrainSummary"},
         [](const rapidjson::Value& v)
         { EXPECT_DOUBLE_EQ(v["reductionFactor"].GetDouble(), 0.65); }},
        {"a deformation just at its strain limit keeps its load",
         CODE_EC2_GB_04,
         true,
         LOADACTION_DEFORMATION,
         uls(atLimit),
         {"neutralAxis", "status", "deformationUtilisation", "momentRatio", "load", "utilisation"},
         [](const rapidjson::Value& v)
         {
             // For an applied deformation only the axis is written here, without the strains and
             // curvatures that a load case lists under deformation.
             EXPECT_EQ(Keys(v["neutralAxis"]), (std::vector<std::string>{"na_angle", "na_offset"}));
             EXPECT_EQ(v["deformationUtilisation"].GetDouble(), 1.0);
             ASSERT_TRUE(v.HasMember("load"));
             EXPECT_EQ(v["load"]["myy"].GetDouble(), -2e5);
         }},
        {"a deformation at its strain limit to a rounding gives its load",
         CODE_EC2_GB_04,
         true,
         LOADACTION_DEFORMATION,
         uls(roundedLimit),
         {"neutralAxis", "status", "deformationUtilisation", "momentRatio", "load", "utilisation"},
         [](const rapidjson::Value& v)
         {
             ASSERT_TRUE(v.HasMember("load"));
             EXPECT_EQ(v["load"]["myy"].GetDouble(), -2e5);
         }},
        {"a deformation just past its strain limit gives no load",
         CODE_EC2_GB_04,
         true,
         LOADACTION_DEFORMATION,
         uls(overDeformed),
         {"neutralAxis", "status", "deformationUtilisation", "momentRatio"},
         [](const rapidjson::Value& v)
         { EXPECT_GT(v["deformationUtilisation"].GetDouble(), 1.0); }},
        {"a zero load on a prestressed section",
         CODE_EC2_GB_04,
         true,
         LOADACTION_LOAD,
         uls(prestressAlone),
         {"load", "loadAtFailure", "status", "utilisation", "momentRatio", "deformation",
          "deformationAtFailure", "deformationUtilisation", "stressStrainSummary"},
         [](const rapidjson::Value& v)
         {
             ASSERT_TRUE(v.HasMember("deformation"));
             EXPECT_TRUE(v["status"].GetBool());
             EXPECT_EQ(v["utilisation"].GetDouble(), 0.0);
             EXPECT_EQ(v["deformation"]["kyy"].GetDouble(), 0.0004);
         }},
        {"a deformation within capacity",
         CODE_ACI318_05,
         true,
         LOADACTION_DEFORMATION,
         uls(deformed),
         {"neutralAxis", "status", "deformationUtilisation", "momentRatio", "reductionFactor",
          "load"},
         [](const rapidjson::Value&) {}},
        {"a zero deformation",
         CODE_EC2_GB_04,
         true,
         LOADACTION_DEFORMATION,
         uls(CaseULSDetails()),
         {"deformationUtilisation", "deformation"},
         [](const rapidjson::Value& v) { EXPECT_TRUE(v["deformationUtilisation"].IsInt()); }},
        {"an overloaded serviceability load",
         CODE_BS8110_97,
         true,
         LOADACTION_LOAD,
         sls(overloaded),
         {"load", "cracked", "crackWidth", "crackedStatus"},
         [](const rapidjson::Value& v)
         {
             EXPECT_EQ(v["crackWidth"].GetDouble(), 1.7976931348623157e308);
             EXPECT_STREQ(v["crackedStatus"].GetString(), "OVERLOADED");
         }},
        {"a cracked serviceability load",
         CODE_BS8110_97,
         true,
         LOADACTION_LOAD,
         sls(crackedLoad),
         {"load", "deformationsCracked", "deformationsUncracked", "interpolatedDeformations",
          "cracked", "crackWidth", "crackedStatus", "stiffness"},
         [](const rapidjson::Value& v)
         {
             EXPECT_EQ(
                 Keys(v["interpolatedDeformations"]),
                 (std::vector<std::string>{"ex", "kyy", "kzz", "na_angle", "na_offset", "zeta"}));
             EXPECT_STREQ(v["interpolatedDeformations"]["zeta"].GetString(), "-");
             EXPECT_DOUBLE_EQ(v["crackWidth"].GetDouble(), 0.0002);
         }},
        {"a code without crack widths",
         0,
         true,
         LOADACTION_LOAD,
         sls(overloaded),
         {"load", "crackedStatus"},
         [](const rapidjson::Value&) {}},
        {"no concrete, no crack widths",
         CODE_BS8110_97,
         false,
         LOADACTION_LOAD,
         sls(crackedLoad),
         {"load", "deformationsCracked", "deformationsUncracked", "interpolatedDeformations",
          "crackedStatus", "stiffness"},
         [](const rapidjson::Value&) {}},
        {"a serviceability deformation",
         CODE_EC2_GB_04,
         true,
         LOADACTION_DEFORMATION,
         sls(strained),
         {"neutralAxis", "loadUncracked", "loadCracked", "cracked", "crackedStatus", "stiffness",
          "slsStressStrainSummary"},
         [](const rapidjson::Value& v)
         { EXPECT_STREQ(v["crackedStatus"].GetString(), "UNCRACKED"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rapidjson::Document document;
        document.SetObject();
        const Design::CConcCode code(c.code, -1);
        // The builder allocates from this document's allocator, so the values it adds live only as
        // long as the document; each case gets its own pair.
        CaseResultsJsonBuilder builder(code, document.GetAllocator(), c.concrete);
        c.write(document, builder, c.action);
        EXPECT_EQ(Keys(document), c.keys);
        c.check(document);
        // Written out and parsed again, because a raw infinity or NaN could sit in the document
        // unnoticed and only spoil the text.
        const std::string text = Util::JSONUtility::GetJsonStringUtf8(document);
        rapidjson::Document parsed;
        parsed.Parse(text.c_str());
        EXPECT_FALSE(parsed.HasParseError()) << text;
    }
}

TEST(CaseResultsJson, EachKeyOnceWhenBothPartsWrite)
{
    // A task of both limit states writes its strength and its serviceability part into one
    // case object; both know the applied load (or, for a deformation, its neutral axis).
    CaseULSDetails uls = ULoad(-1e5, 5e4);
    uls.status = true;
    uls.deformation = Deformation(0.0001, 0.001, 0.0);
    uls.deformationUtilisation = 0.5;
    CaseSLSDetails sls;
    // Load and plane are the same in both parts, so each part has what it needs to write the
    // shared keys under either action.
    sls.load = uls.load;
    sls.deformation = uls.deformation;
    sls.crackedStatus = UNCRACKED;
    for (const LoadAction action : {LOADACTION_LOAD, LOADACTION_DEFORMATION})
    {
        SCOPED_TRACE(action);
        rapidjson::Document document;
        document.SetObject();
        const Design::CConcCode code(CODE_EC2_GB_04, -1);
        CaseResultsJsonBuilder builder(code, document.GetAllocator(), true);
        // The strength part goes first and the serviceability part adds to the same object, so the
        // second call must skip what is already there.
        builder.AddUlsCaseResultsToJson(document, uls, action);
        builder.AddSlsCaseResultsToJson(document, sls, action);
        std::vector<std::string> keys = Keys(document);
        // Sorting brings equal names next to each other, so one pass over neighbours finds any
        // repeated key.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end())
            << Util::JSONUtility::GetJsonStringUtf8(document);
    }
}

} // namespace
