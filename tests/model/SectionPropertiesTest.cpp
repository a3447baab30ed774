/*
 * Pins the exact JSON text that SectionProperties::toJson produces, both for a fully populated
 * object and for areas or members that are not finite.
 */
#include "model/SectionProperties.h"

#include "VmUtil/Json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
using Kavro::Data::Pellix9::SectionProperties;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;

std::string Text(const SectionProperties& properties)
{
    // The document exists only to lend its allocator, and must outlive the value built from it
    // until the text is made.
    rapidjson::Document document;
    return GetJsonStringUtf8(properties.toJson(document.GetAllocator()));
}

SectionProperties Numbered()
{
    SectionProperties p;
    double value = 1.0;
    // Numbers run from area = 1.0 to surfaceArea = 19.0 in the order of the expected text, so two
    // swapped members would show up as swapped numbers.
    for (double* member :
         {&p.area, &p.iyy, &p.izz, &p.iyz, &p.iuu, &p.ivv, &p.angle, &p.ky, &p.kz, &p.j, &p.zy,
          &p.zz, &p.zpy, &p.zpz, &p.cy, &p.cz, &p.ry, &p.rz, &p.surfaceArea})
        *member = value++;
    return p;
}
} // namespace

TEST(SectionProperties, WritesEveryValueUnderItsKey)
{
    // The whole string is compared, so key order, grouping and the absence of whitespace all
    // matter.
    EXPECT_EQ(Text(Numbered()),
              R"({"area":1.0,"localAxis":{"iyy":2.0,"izz":3.0,"iyz":4.0},)"
              R"("principalAxis":{"iuu":5.0,"ivv":6.0,"angle":7.0},"shear":{"ky":8.0,"kz":9.0},)"
              R"("torsion":{"j":10.0},"elastic":{"zy":11.0,"zz":12.0},)"
              R"("plastic":{"zpy":13.0,"zpz":14.0},"centroid":{"cy":15.0,"cz":16.0},)"
              R"("radiusOfGyration":{"ry":17.0,"rz":18.0},"physical":{"surfaceArea":19.0}})");
}

TEST(SectionProperties, AreaDecidesWhetherAnythingIsWritten)
{
    SectionProperties properties;
    properties.area = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Text(properties), "{}");
    properties.area = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Text(properties), "{}");

    // Resetting brings back a finite area, which the torsion check below also relies on.
    properties = SectionProperties();
    const std::string zero = Text(properties);
    // rfind with position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(zero.rfind(R"({"area":0.0,)", 0), 0u) << zero;

    // Another non-finite value keeps its member but is never a bare NaN in the text.
    properties.j = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(Text(properties).find(R"("torsion":{"j":"-"})"), std::string::npos);
}
