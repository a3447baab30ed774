/*
 * Pins the JSON form of two crack parameter records, EC2_CrackParameters and
 * CSA_S6_CrackParameters. Each test fills a record through its setters, or leaves it at its
 * defaults, then serialises it with toJson and checks the text or single members. A renamed key
 * therefore breaks these tests even when the numbers stay right.
 */
#include "model/CrackParameters.h"
#include "VmUtil/Json.h"

#include <gtest/gtest.h>

#include <limits>

namespace CrackParametersTestLocal
{
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;

TEST(CrackParametersTest, DefaultRecordsWriteZeros)
{
    rapidjson::Document owner;
    auto& allocator = owner.GetAllocator();
    // Comparing the whole text fixes the key order too, and shows that a record without remarks
    // writes no "remarks" key.
    EXPECT_EQ(GetJsonStringUtf8(EC2_CrackParameters().toJson(allocator)),
              R"({"h":0.0,"x":0.0,"d":0.0,"d_2":0.0,"hc_eff":0.0,"hc_eff_2":0.0,"Ac_eff":0.0,)"
              R"("As_eff":0.0,"rhoP":0.0,"k1":0.0,"k2":0.0,"k3":0.0,"k4":0.0,"kt":0.0,)"
              R"("phiEq":0.0,"srMax":0.0,"epsilonS":0.0,"epsilonDifference":0.0,)"
              R"("effectivePolygon":[]})");
    EXPECT_EQ(GetJsonStringUtf8(CSA_S6_CrackParameters().toJson(allocator)),
              R"({"h0":0.0,"h1":0.0,"As":0.0,"Act":0.0,"rhoC":0.0,"kb":0.0,"kc":0.0,"db":0.0,)"
              R"("srm":0.0,"betaC":0.0,"epsilonSm":0.0})");
    EXPECT_EQ(EC2_CrackParameters().EffectivePolygon().Tolerance(), 0.001);
}

TEST(CrackParametersTest, SettersReachTheirKeys)
{
    // Declared before the JSON documents so that it is destroyed after them, since toJson is
    // handed its allocator.
    rapidjson::Document owner;
    auto& allocator = owner.GetAllocator();

    EC2_CrackParameters ec2;
    ec2.SetD2(0.45);
    ec2.SetHcEffective2(0.12);
    ec2.SetAreaSteel(0.0012);
    ec2.SetAreaConcrete(0.06);
    // JSON has no infinity, so the record writes the text "-" in place of a number.
    ec2.SetSrMax(std::numeric_limits<double>::infinity());
    CPolygon polygon(0.001);
    polygon.AddPoint({0.0, 0.0});
    // One NaN coordinate drops the whole point: three points go in, two come out.
    polygon.AddPoint({std::numeric_limits<double>::quiet_NaN(), 5.0});
    polygon.AddPoint({10.0, 0.0});
    ec2.SetEffectivePolygon(polygon);
    EXPECT_EQ(ec2.AreaAreaSteel(), 0.0012);
    const rapidjson::Document json = ec2.toJson(allocator);
    EXPECT_EQ(json["d_2"].GetDouble(), 0.45);
    EXPECT_EQ(json["hc_eff_2"].GetDouble(), 0.12);
    EXPECT_EQ(json["As_eff"].GetDouble(), 0.0012);
    EXPECT_EQ(json["Ac_eff"].GetDouble(), 0.06);
    EXPECT_STREQ(json["srMax"].GetString(), "-");
    EXPECT_EQ(GetJsonStringUtf8(json["effectivePolygon"]),
              R"([{"y":0.0,"z":0.0},{"y":10.0,"z":0.0}])");

    CSA_S6_CrackParameters csa;
    // Ht lands in "h1" and Hb in "h0"; "h0" still comes first, although Ht is set first.
    csa.SetHt(5.0);
    csa.SetHb(7.0);
    csa.SetEpslonSm(0.0011);
    EXPECT_EQ(csa.EpslonSm(), 0.0011);
    const rapidjson::Document csaJson = csa.toJson(allocator);
    EXPECT_EQ(csaJson["h1"].GetDouble(), 5.0);
    EXPECT_EQ(csaJson["h0"].GetDouble(), 7.0);
    EXPECT_STREQ(csaJson.MemberBegin()->name.GetString(), "h0");
}

TEST(CrackParametersTest, RemarksAreCopiedAndClearedInOrder)
{
    rapidjson::Document owner;
    auto& allocator = owner.GetAllocator();
    CSA_S6_CrackParameters csa;
    csa.AddRemark("first");
    csa.AddRemark("second");
    csa.ClearRemarks();
    EXPECT_FALSE(csa.toJson(allocator).HasMember("remarks"));
    csa.AddRemark("only");
    EXPECT_EQ(GetJsonStringUtf8(csa.toJson(allocator)["remarks"]), R"(["only"])");

    // The copy holds its own remarks: adding one gives it two and leaves the source with one.
    CSA_S6_CrackParameters copy = csa;
    copy.AddRemark("copy only");
    EXPECT_EQ(csa.Remarks().size(), 1u);
    EXPECT_EQ(copy.Remarks().size(), 2u);
}

} // namespace CrackParametersTestLocal
