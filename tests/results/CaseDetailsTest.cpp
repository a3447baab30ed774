/*
 * Checks the JSON form of the strength and serviceability records, then the records' own behaviour
 * and the helper that generates dummy results. The JSON tests run from a table: one function of a
 * row builds a value, the value is written as text and parsed back, and a second function checks
 * what a reader of that text would find. The rows fix the order of members, which members are left
 * out, and what replaces a number that is not finite. The helper tests compare selected values
 * with numbers worked out from the component, item and case numbers.
 */
#include "ResultsTestSupport.h"

#include "results/CaseDetails.h"
#include "results/CaseResultHelper.h"

#include "VmUtil/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Kavro::ResultsTests::kInfinity;
using Kavro::ResultsTests::kNaN;

using namespace Kavro::Data::Pellix9;
using Kavro::Data::Pellix::CCrack;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;

/// The member names of an object, in order.
std::vector<std::string> Keys(const rapidjson::Value& object)
{
    // rapidjson keeps members in the order they were added, so comparing these lists checks the
    // order in the text and also that no member is missing or extra.
    std::vector<std::string> keys;
    for (const auto& member : object.GetObject())
        keys.emplace_back(member.name.GetString());
    return keys;
}

/// Writes the value (which fails on any non-finite number) and parses the text back.
rapidjson::Document WriteAndParse(const rapidjson::Value& value)
{
    const std::string text = GetJsonStringUtf8(value);
    rapidjson::Document parsed;
    // Parse copies the strings into the document, so the returned document does not depend on the
    // local text.
    parsed.Parse(text.c_str(), text.size());
    EXPECT_FALSE(parsed.HasParseError()) << text;
    return parsed;
}

/// One named JSON case: the value to write and what its parsed text must show.
struct JsonCase
{
    const char* name;
    // The value may refer to memory of the allocator passed in, so the allocator has to outlive
    // it.
    std::function<rapidjson::Value(rapidjson::Document::AllocatorType&)> write;
    std::function<void(const rapidjson::Value&)> check;
};

PointULSResult Point(double y, double z)
{
    PointULSResult point;
    // The vector calls its members x and y, while the JSON calls them y and z: Point(0.1, 0.2)
    // must read y 0.1 and z 0.2.
    point.position = Vec2<double>(y, z);
    point.strain = -0.002;
    point.stress = -20e6;
    // The last letter lies outside ASCII, so the check shows whether wide text is written as
    // UTF-8, here the two bytes c3 a9.
    point.grade = L"C30/37 \u00e9";
    point.type = L"Concrete";
    return point;
}

// The table is built on the first call and kept, so the returned reference stays valid. The check
// function of a row sees the parsed text alone and not the record that was written.
const std::vector<JsonCase>& Cases()
{
    static const std::vector<JsonCase> cases{
        {"default strength details", [](auto& a) { return CaseULSDetails().toJson(a); },
         [](const rapidjson::Value& json)
         {
             // pointResults and barResults are missing from the list because lists without content
             // are left out, not written as empty arrays.
             EXPECT_EQ(Keys(json),
                       (std::vector<std::string>{
                           "load", "loadAtFailure", "deformation", "deformationAtFailure", "status",
                           "utilisation", "deformationUtilisation", "momentRatio", "phiFactor"}));
             // The default ratio is infinity, which JSON cannot hold, so the largest double is
             // written instead.
             EXPECT_EQ(json["momentRatio"].GetDouble(), std::numeric_limits<double>::max());
             EXPECT_EQ(json["phiFactor"].GetDouble(), 0.0);
             EXPECT_FALSE(json["status"].GetBool());
         }},
        {"strength details with points, no bars, infinite and NaN utilisations",
         [](auto& a)
         {
             CaseULSDetails details;
             // Three values that are not finite have two outcomes: positive infinity becomes the
             // largest double, while NaN and negative infinity become a dash.
             details.utilisation = kInfinity;
             details.deformationUtilisation = kNaN;
             details.momentRatio = -kInfinity;
             details.pointResults[0] = {Point(0.1, 0.2)};
             // An empty component beside a filled one is kept, while the bar map below, with
             // nothing but an empty component, drops out of the JSON.
             details.pointResults[3] = {};
             details.barResults[0] = {};
             return details.toJson(a);
         },
         [](const rapidjson::Value& json)
         {
             EXPECT_EQ(Keys(json).back(), "pointResults");
             EXPECT_EQ(json["utilisation"].GetDouble(), 1.7976931348623157e308);
             EXPECT_STREQ(json["deformationUtilisation"].GetString(), "-");
             EXPECT_STREQ(json["momentRatio"].GetString(), "-");
             const auto& components = json["pointResults"];
             ASSERT_EQ(components.Size(), 2u);
             EXPECT_EQ(components[0]["iComp"].GetInt(), 0);
             // iComp carries the map key and not the position in the array: the second entry
             // belongs to component 3.
             EXPECT_EQ(components[1]["iComp"].GetInt(), 3);
             EXPECT_EQ(components[1]["componentPoints"].Size(), 0u);
             const auto& point = components[0]["componentPoints"][0];
             EXPECT_EQ(Keys(point),
                       (std::vector<std::string>{"position", "strain", "stress", "grade", "type"}));
             EXPECT_EQ(point["position"]["y"].GetDouble(), 0.1);
             EXPECT_EQ(point["position"]["z"].GetDouble(), 0.2);
             EXPECT_STREQ(point["grade"].GetString(), "C30/37 \xc3\xa9");
         }},
        {"strength details whose only component has no points",
         [](auto& a)
         {
             CaseULSDetails details;
             // The map has an entry here, so its size alone cannot decide whether the list is
             // written; at least one component must have content.
             details.pointResults[0] = {};
             return details.toJson(a);
         },
         [](const rapidjson::Value& json)
         {
             EXPECT_FALSE(json.HasMember("pointResults"));
             EXPECT_FALSE(json.HasMember("barResults"));
         }},
        {"strength bar counted from 1, NaN position",
         [](auto& a)
         {
             // barRef and position keep their defaults. The record counts bars from 0 and the JSON
             // from 1, so the untouched reference reads 1, and the NaN position reads as a dash.
             BarULSResult bar;
             bar.force = 1500.0;
             bar.grade = L"B500B";
             return bar.ToJson(a);
         },
         [](const rapidjson::Value& json)
         {
             EXPECT_EQ(Keys(json), (std::vector<std::string>{"barRef", "position", "strain",
                                                             "stress", "force", "grade"}));
             EXPECT_EQ(json["barRef"].GetInt(), 1);
             EXPECT_STREQ(json["position"]["y"].GetString(), "-");
             EXPECT_EQ(json["force"].GetDouble(), 1500.0);
         }},
        {"serviceability details, member order and slots",
         [](auto& a)
         {
             // The two slots get different values because the slots start with cracked while the
             // JSON puts uncracked first. A swap would show as 0.001 in the uncracked member.
             CaseSLSDetails details;
             details.responseDeformations[kSlsCracked] = Deformation(0.001, 0.0, 0.0);
             details.responseDeformations[kSlsUncracked] = Deformation(0.002, 0.0, 0.0);
             details.loadCracked = PellixLoad(Vec3<double>(10.0, 0.0, 0.0));
             details.loadUncracked = PellixLoad(Vec3<double>(20.0, 0.0, 0.0));
             details.maxCrackWidth = 0.21;
             details.crackedStatus = CRACKED;
             return details.toJson(a);
         },
         [](const rapidjson::Value& json)
         {
             EXPECT_EQ(Keys(json), (std::vector<std::string>{
                                       "appliedLoad", "appliedDeformation", "responseDeformations",
                                       "responseLoads", "interpolatedStrain", "zeta", "stiffness",
                                       "maxCrackWidth", "cracked", "crackedStatus"}));
             // The two short-term slots of the array have no member in the JSON.
             EXPECT_EQ(Keys(json["responseDeformations"]),
                       (std::vector<std::string>{"uncracked", "cracked"}));
             EXPECT_EQ(Keys(json["responseLoads"]),
                       (std::vector<std::string>{"uncracked", "cracked"}));
             EXPECT_EQ(json["responseDeformations"]["uncracked"]["ex"].GetDouble(), 0.002);
             EXPECT_EQ(json["responseDeformations"]["cracked"]["ex"].GetDouble(), 0.001);
             EXPECT_EQ(json["responseLoads"]["uncracked"]["fx"].GetDouble(), 20.0);
             EXPECT_EQ(json["maxCrackWidth"].GetDouble(), 0.21);
             EXPECT_STREQ(json["crackedStatus"].GetString(), "CRACKED");
         }},
        {"serviceability details with an infinite crack width and NaN zeta",
         [](auto& a)
         {
             CaseSLSDetails details;
             details.maxCrackWidth = kInfinity;
             details.zeta = kNaN;
             details.crackedStatus = OVERLOADED;
             return details.toJson(a);
         },
         [](const rapidjson::Value& json)
         {
             // An infinite crack width leaves no member at all, whereas the NaN zeta keeps its
             // member and reads as a dash.
             EXPECT_FALSE(json.HasMember("maxCrackWidth"));
             EXPECT_STREQ(json["zeta"].GetString(), "-");
             EXPECT_STREQ(json["crackedStatus"].GetString(), "OVERLOADED");
         }},
        {"serviceability bar and point: '-' for values not available",
         [](auto& a)
         {
             CaseSLSDetails details;
             BarSLSResult bar;
             bar.barRef = 2;
             bar.position = Vec2<double>(0.05, -0.2);
             bar.strainUncracked = 0.0005;
             bar.stressUncracked = 100e6;
             bar.forceUncracked = 5e3;
             bar.strainCracked = kInfinity;
             bar.stressCracked = kInfinity;
             bar.forceCracked = kInfinity;
             details.barResults[1] = {bar};
             PointSLSResult point;
             point.position = Vec2<double>(0.0, 0.25);
             point.strainCracked = kNaN;
             point.stressCracked = -kInfinity;
             details.pointResults[0] = {point};
             CCrack crack;
             crack.SetCrackWidth(0.0002);
             details.crackResults[1] = {crack};
             return details.toJson(a);
         },
         [](const rapidjson::Value& json)
         {
             const auto& bar = json["barResults"][0]["componentBars"][0];
             EXPECT_EQ(json["barResults"][0]["iComp"].GetInt(), 1);
             EXPECT_EQ(Keys(bar), (std::vector<std::string>{"barRef", "position", "uncracked",
                                                            "cracked", "grade"}));
             EXPECT_EQ(bar["barRef"].GetInt(), 3);
             EXPECT_EQ(Keys(bar["cracked"]),
                       (std::vector<std::string>{"strain", "stress", "force"}));
             // Positive infinity means not available here and reads as a dash, unlike the
             // utilisation of a strength result, which becomes the largest double.
             for (const char* key : {"strain", "stress", "force"})
                 EXPECT_STREQ(bar["cracked"][key].GetString(), "-") << key;
             EXPECT_EQ(bar["uncracked"]["force"].GetDouble(), 5e3);
             const auto& point = json["pointResults"][0]["componentPoints"][0];
             EXPECT_EQ(Keys(point), (std::vector<std::string>{"position", "uncracked", "cracked",
                                                              "grade", "type"}));
             EXPECT_EQ(Keys(point["cracked"]), (std::vector<std::string>{"strain", "stress"}));
             EXPECT_STREQ(point["cracked"]["strain"].GetString(), "-");
             EXPECT_STREQ(point["cracked"]["stress"].GetString(), "-");
             const auto& cracks = json["crackResults"];
             ASSERT_EQ(cracks.Size(), 1u);
             EXPECT_EQ(cracks[0]["iComp"].GetInt(), 1);
             EXPECT_EQ(cracks[0]["componentCracks"][0]["crackWidth"].GetDouble(), 0.0002);
             const auto keys = Keys(json);
             // Skips the seven members from appliedLoad to stiffness. maxCrackWidth was not set
             // and is absent, so the result lists follow directly. If a member is added before
             // them, the offset 7 has to grow.
             EXPECT_EQ(std::vector<std::string>(keys.begin() + 7, keys.end()),
                       (std::vector<std::string>{"pointResults", "barResults", "crackResults",
                                                 "cracked", "crackedStatus"}));
         }},
        {"summary with rebar only",
         [](auto& a)
         {
             StressStrainSummary summary;
             // Stress comes first, then strain. The two ranges are kept apart, so the lowest
             // stress comes from the second call and the highest strain from the first.
             summary.UpdateRebar(400e6, 0.002);
             summary.UpdateRebar(-100e6, -0.0005);
             return summary.ToJson(a);
         },
         [](const rapidjson::Value& json)
         {
             EXPECT_EQ(Keys(json), (std::vector<std::string>{"rebar"}));
             EXPECT_EQ(Keys(json["rebar"]), (std::vector<std::string>{"stressMin", "stressMax",
                                                                      "strainMin", "strainMax"}));
             EXPECT_EQ(json["rebar"]["stressMin"].GetDouble(), -100e6);
             EXPECT_EQ(json["rebar"]["strainMax"].GetDouble(), 0.002);
         }},
        {"default summary", [](auto& a) { return StressStrainSummary().ToJson(a); },
         [](const rapidjson::Value& json) { EXPECT_TRUE(json.ObjectEmpty()); }},
        {"serviceability summary without and with a cracked one",
         [](auto& a)
         {
             rapidjson::Value both(rapidjson::kArrayType);
             SlsStressStrainSummary summary;
             summary.uncracked.UpdateConcrete(kNaN, -0.001);
             both.PushBack(summary.ToJson(a), a);
             // A cracked summary without data still counts as present: whether the member is
             // written depends on the optional, not on its content.
             summary.cracked = StressStrainSummary();
             both.PushBack(summary.ToJson(a), a);
             return both;
         },
         [](const rapidjson::Value& json)
         {
             EXPECT_EQ(Keys(json[0]), (std::vector<std::string>{"uncracked"}));
             EXPECT_STREQ(json[0]["uncracked"]["concrete"]["stressMin"].GetString(), "-");
             EXPECT_EQ(Keys(json[1]), (std::vector<std::string>{"uncracked", "cracked"}));
         }},
        {"range with its own keys",
         [](auto& a)
         {
             Range range;
             for (const double x : {5.0, 2.0, 9.0})
                 range.Update(x);
             // The key lives in a local string that is gone by the time the value is turned into
             // text, so ToJson has to copy it instead of keeping the pointer.
             const std::string minKey = "lowest";
             return range.ToJson(minKey.c_str(), "highest", a);
         },
         [](const rapidjson::Value& json)
         {
             EXPECT_EQ(Keys(json), (std::vector<std::string>{"lowest", "highest"}));
             EXPECT_EQ(json["lowest"].GetDouble(), 2.0);
             EXPECT_EQ(json["highest"].GetDouble(), 9.0);
         }},
        {"cracked status added to another object",
         [](auto& a)
         {
             rapidjson::Value object(rapidjson::kObjectType);
             object.AddMember("first", 1, a);
             CaseSLSDetails details;
             // 7 lies outside the values 0 to 3 that the status table below names, and must give
             // the text UNDEFINED, not a missing member.
             details.crackedStatus = static_cast<CrackedStatus>(7);
             details.AddCrackedStatusToJson(object, a);
             return object;
         },
         [](const rapidjson::Value& json)
         {
             EXPECT_EQ(Keys(json), (std::vector<std::string>{"first", "crackedStatus"}));
             EXPECT_STREQ(json["crackedStatus"].GetString(), "UNDEFINED");
         }},
    };
    return cases;
}

TEST(CaseDetailsJson, NamedCases)
{
    for (const JsonCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // The document owns the memory behind the value, so it has to live until the text has been
        // written. A new one for each row keeps the rows apart.
        rapidjson::Document document;
        const rapidjson::Value value = c.write(document.GetAllocator());
        const rapidjson::Document parsed = WriteAndParse(value);
        // The checks index into members without asking whether they exist, so they run only on
        // text that parsed.
        if (!parsed.HasParseError())
            c.check(parsed);
    }
}

TEST(CaseDetails, CrackedStatusTexts)
{
    const std::pair<int, const char*> cases[] = {
        {0, "UNDEFINED"}, {1, "UNCRACKED"}, {2, "CRACKED"}, {3, "OVERLOADED"}, {7, "UNDEFINED"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CrackedStatusToString(static_cast<CrackedStatus>(value)), text) << value;
}

TEST(CaseDetails, RangeKeepsTheExtremes)
{
    Range range;
    EXPECT_FALSE(range.HasValue());
    for (const double x : {5.0, 2.0, 9.0})
        range.Update(x);
    EXPECT_EQ(range.Min(), 2.0);
    EXPECT_EQ(range.Max(), 9.0);
    // NaN after a number leaves the extremes alone, but NaN as the first value, as below, sets
    // both and counts as a value. The outcome thus depends on the order of the updates.
    range.Update(kNaN);
    EXPECT_EQ(range.Min(), 2.0);
    EXPECT_EQ(range.Max(), 9.0);

    Range first;
    first.Update(kNaN);
    EXPECT_TRUE(first.HasValue());
    EXPECT_TRUE(std::isnan(first.Min()));
    EXPECT_TRUE(std::isnan(first.Max()));

    StressStrain both;
    both.Update(1.0, 2.0);
    EXPECT_TRUE(both.HasData());
    EXPECT_EQ(both.Stress().Max(), 1.0);
    EXPECT_EQ(both.Strain().Max(), 2.0);
}

TEST(CaseDetails, DefaultsOfTheRecords)
{
    const CaseULSDetails uls;
    EXPECT_EQ(uls.momentRatio, kInfinity);
    EXPECT_FALSE(uls.status);
    const CaseSLSDetails sls;
    // Absent and not zero, so a case without a crack width can be told from one with a width of 0.
    EXPECT_FALSE(sls.maxCrackWidth.has_value());
    EXPECT_EQ(sls.crackedStatus, UNDEFINED);
    EXPECT_FALSE(sls.slsStressStrainSummary.cracked.has_value());
    const PointULSResult point;
    // An unset position is NaN, so it cannot be mistaken for a point at the origin.
    EXPECT_TRUE(std::isnan(point.position.x));
}

// ---- dummy results ----

TEST(CaseResultHelper, NamedValuesOfTheStrengthResult)
{
    const CaseResultHelper helper(2, 3, 1, false);
    const CaseULSDetails details = helper.GenerateDummyULSResult(0);
    ASSERT_EQ(details.pointResults.at(1).size(), 3u);
    // Component 1 (n = 2), j = 2, case 0 (b = 1): j n b = 4.
    const PointULSResult& point = details.pointResults.at(1)[1];
    // With the product 4 the position is 4 x 0.01, the strain 4 x 0.001 and the stress 4 x 10100.
    EXPECT_DOUBLE_EQ(point.position.x, 0.04);
    EXPECT_DOUBLE_EQ(point.position.y, 0.04);
    EXPECT_DOUBLE_EQ(point.strain, 0.004);
    EXPECT_DOUBLE_EQ(point.stress, 40400.0);
    EXPECT_EQ(point.grade, L"Dummy Grade");
    EXPECT_EQ(point.type, L"Dummy Type");
    const BarULSResult& bar = details.barResults.at(1)[1];
    EXPECT_EQ(bar.barRef, 3);
    EXPECT_DOUBLE_EQ(bar.strain, 40400.0);
    EXPECT_DOUBLE_EQ(bar.stress, 0.004);
    EXPECT_EQ(bar.grade, L"Bar Grade");

    rapidjson::Document document;
    const rapidjson::Document parsed = WriteAndParse(details.toJson(document.GetAllocator()));
    const auto& bars = parsed["barResults"][1];
    EXPECT_EQ(bars["iComp"].GetInt(), 1);
    // The record holds reference 3 and the JSON shows 4, the same shift by one as in the table
    // rows.
    EXPECT_EQ(bars["componentBars"][1]["barRef"].GetInt(), 4);

    EXPECT_DOUBLE_EQ(details.load.fx, 1100.0);
    EXPECT_DOUBLE_EQ(details.loadAtFailure.mzz, 100000.0);
    EXPECT_DOUBLE_EQ(details.deformationAtFailure.kyy, 1000.0);
    EXPECT_DOUBLE_EQ(details.utilisation, 0.01);
    EXPECT_DOUBLE_EQ(details.deformationUtilisation, 0.009);
    EXPECT_DOUBLE_EQ(details.momentRatio, 0.1);
    EXPECT_EQ(details.phiFactor, 0.0);
}

// The rows cover the four combinations of the two flags, so neither flag can be derived from the
// other.
TEST(CaseResultHelper, StatusAndCrackedFollowTheCaseNumber)
{
    const CaseResultHelper helper(1, 1, 1, false);
    const struct
    {
        int caseIndex;
        bool status;
        bool cracked;
    } cases[] = {{0, true, true}, {2, false, true}, {4, true, false}, {14, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caseIndex);
        EXPECT_EQ(helper.GenerateDummyULSResult(c.caseIndex).status, c.status);
        EXPECT_EQ(helper.GenerateDummySLSResult(c.caseIndex).cracked, c.cracked);
    }
}

TEST(CaseResultHelper, ServiceabilityValues)
{
    const CaseResultHelper helper(2, 2, 1, false);
    const CaseSLSDetails details = helper.GenerateDummySLSResult(1); // b = 2
    EXPECT_DOUBLE_EQ(details.load.myy, 4200.0);
    EXPECT_DOUBLE_EQ(details.deformation.ex, 0.44);
    EXPECT_DOUBLE_EQ(details.responseDeformations[kSlsCracked].kzz, 0.44);
    EXPECT_DOUBLE_EQ(details.responseDeformations[kSlsUncracked].kzz, 0.2);
    // The long-term slots above are filled, while the short-term cracked slot stays at zero.
    EXPECT_EQ(details.responseDeformations[kSlsShortTermCracked].Vector(),
              Vec3<double>(0.0, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(details.loadCracked.fx, 4200.0);
    EXPECT_DOUBLE_EQ(details.stiffness.EIzz, 400.02);
    // ASSERT ends the test here, before the next line would dereference an empty optional.
    ASSERT_TRUE(details.maxCrackWidth.has_value());
    EXPECT_DOUBLE_EQ(*details.maxCrackWidth, 0.018);
    EXPECT_EQ(details.crackedStatus, UNDEFINED);
    // Component 1 (n = 2), j = 2: j n b = 8.
    const BarSLSResult& bar = details.barResults.at(1)[1];
    EXPECT_EQ(bar.barRef, 3);
    // With the product 8 the cracked strain is half of it, while the uncracked strain of the point
    // below is the product itself.
    EXPECT_DOUBLE_EQ(bar.strainCracked, 4.0);
    EXPECT_DOUBLE_EQ(bar.stressUncracked, 160800.0);
    EXPECT_DOUBLE_EQ(bar.forceCracked, 80800.0);
    EXPECT_DOUBLE_EQ(details.pointResults.at(1)[1].strainUncracked, 8.0);
    EXPECT_EQ(details.crackResults.size(), 2u);
}

TEST(CaseResultHelper, ComponentsAndBarsOnEvenComponents)
{
    CaseResultHelper helper(0, 3, 3, false);
    const CaseULSDetails none = helper.GenerateDummyULSResult(0);
    // Without components the maps are empty, not filled with empty lists, and the load of the case
    // still has its value of 1100.
    EXPECT_TRUE(none.pointResults.empty());
    EXPECT_TRUE(none.barResults.empty());
    EXPECT_DOUBLE_EQ(none.load.fx, 1100.0);

    // The setters act on later Generate calls, so one helper can be reused with other counts. Now
    // the components exist but have no content: the maps hold two entries, and the lists looked at
    // are empty.
    helper.SetComponentCount(2);
    helper.SetStressResultCountPerComponent(0);
    helper.SetCrackResultCountPerComponent(0);
    const CaseSLSDetails empty = helper.GenerateDummySLSResult(0);
    EXPECT_EQ(empty.pointResults.size(), 2u);
    EXPECT_EQ(empty.barResults.size(), 2u);
    EXPECT_TRUE(empty.barResults.at(0).empty());
    ASSERT_EQ(empty.crackResults.size(), 2u);
    EXPECT_TRUE(empty.crackResults.at(1).empty());

    // The last argument limits the bars to components with an even index. Component 1 keeps an
    // entry with no bars, and the points stay at two on all three components.
    const CaseResultHelper even(3, 2, 0, true);
    const CaseULSDetails details = even.GenerateDummyULSResult(0);
    EXPECT_EQ(details.barResults.at(0).size(), 2u);
    EXPECT_TRUE(details.barResults.at(1).empty());
    EXPECT_EQ(details.barResults.at(2).size(), 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(details.pointResults.at(i).size(), 2u) << i;
}

TEST(CaseResultHelper, CrackResults)
{
    const CaseResultHelper helper(2, 0, 2, false);
    const auto cracks = helper.GenerateDummyCrackResults(0);
    ASSERT_EQ(cracks.at(1).size(), 2u);
    // In case 0 the widths checked are 0.1 times the component number and the crack number, both
    // counted from 1. Component 1 gives 0.1 x 2 x 1 = 0.2 for its first crack and 0.1 x 2 x 2 =
    // 0.4 for its second.
    EXPECT_DOUBLE_EQ(cracks.at(1)[0].Width(false), 0.2);
    EXPECT_DOUBLE_EQ(cracks.at(1)[0].EC2Parameters().D(), 0.6);
    EXPECT_DOUBLE_EQ(cracks.at(1)[0].EC2Parameters().HcEffective(), 0.2);
    EXPECT_DOUBLE_EQ(cracks.at(1)[0].EC2Parameters().D2(), 0.3);
    EXPECT_DOUBLE_EQ(cracks.at(1)[0].EC2Parameters().HcEffective2(), 0.1);
    EXPECT_DOUBLE_EQ(cracks.at(1)[1].Width(false), 0.4);
    EXPECT_DOUBLE_EQ(cracks.at(0)[1].Width(false), 0.2);
    // D is 0.6 on component 1 but zero here, so a dummy crack can have a width without having this
    // parameter filled.
    EXPECT_EQ(cracks.at(0)[0].EC2Parameters().D(), 0.0);
}

} // namespace
