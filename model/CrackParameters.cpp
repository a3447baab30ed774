/*
 * Writes the stored quantities of a crack-width calculation as JSON, one layout per design
 * standard, without computing or converting units. Each toJson adds its numbers in a fixed order
 * through a local helper, then the part that is not a plain number: the polygon outline or the
 * remarks. The returned document borrows the caller's allocator, which must outlive it.
 */
#include "model/CrackParameters.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <cmath>

namespace Kavro::Data::Pellix9
{

using Util::JSONUtility::JsonNumber;

rapidjson::Value
EC2_CrackParameters::EffectivePolygonJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value points(rapidjson::kArrayType);
    for (int i = 0; i < effectivePolygon.NumPoint(); ++i)
    {
        const Vec2<double>& point = effectivePolygon.Point(i);
        // One NaN coordinate drops the whole point, so array indices need not match the polygon's.
        // An infinite coordinate passes this test.
        if (std::isnan(point.x) || std::isnan(point.y))
            continue;
        rapidjson::Value object(rapidjson::kObjectType);
        // The polygon's x is written as "y" and its y as "z": point (0.1, 0.2) becomes y 0.1, z
        // 0.2.
        object.AddMember("y", JsonNumber(point.x), allocator);
        object.AddMember("z", JsonNumber(point.y), allocator);
        points.PushBack(object, allocator);
    }
    return points;
}

rapidjson::Document EC2_CrackParameters::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Document document(&allocator);
    document.SetObject();
    // StringRef keeps only the pointer to the key, so pass string literals, which outlive the
    // document.
    auto add = [&](const char* key, double value)
    { document.AddMember(rapidjson::StringRef(key), JsonNumber(value), allocator); };
    add("h", h);
    add("x", x);
    add("d", d);
    add("d_2", d2);
    add("hc_eff", hcEffective);
    add("hc_eff_2", hcEffective2);
    add("Ac_eff", areaConcrete);
    add("As_eff", areaSteel);
    add("rhoP", rhoP);
    add("k1", k1);
    add("k2", k2);
    add("k3", k3);
    add("k4", k4);
    add("kt", kt);
    add("phiEq", phiEq);
    add("srMax", srMax);
    add("epsilonS", epsilonS);
    add("epsilonDifference", epsilonDifference);
    document.AddMember("effectivePolygon", EffectivePolygonJson(allocator), allocator);
    return document;
}

rapidjson::Document
CSA_S6_CrackParameters::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Document document(&allocator);
    document.SetObject();
    auto add = [&](const char* key, double value)
    { document.AddMember(rapidjson::StringRef(key), JsonNumber(value), allocator); };
    add("h0", hb);
    add("h1", ht);
    add("As", areaSteel);
    add("Act", areaConcrete);
    add("rhoC", rhoC);
    add("kb", kb);
    add("kc", kc);
    add("db", db);
    add("srm", srm);
    add("betaC", betaC);
    add("epsilonSm", epsilonSm);
    if (!remarks.empty())
    {
        rapidjson::Value texts(rapidjson::kArrayType);
        for (const std::string& remark : remarks)
        {
            // A remark is narrow text of the analysis; the JSON must stay valid UTF-8.
            const std::string text = RepairUtf8(remark);
            // Passing the allocator makes rapidjson copy the characters; text is destroyed after
            // each pass, so a mere reference would dangle.
            texts.PushBack(rapidjson::Value(text.c_str(),
                                            static_cast<rapidjson::SizeType>(text.size()),
                                            allocator),
                           allocator);
        }
        document.AddMember("remarks", texts, allocator);
    }
    return document;
}

} // namespace Kavro::Data::Pellix9
