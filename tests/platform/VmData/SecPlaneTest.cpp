/*
 * Checks the strain plane of a section, the limit and stress records that go with it, and a
 * container of values by index. A plane is reachable both as axial strain with two curvatures and
 * as curvature length with angle, and the tests make sure the two forms agree after construction,
 * setters and arithmetic. Without curvature the angle cannot be derived from the components, so
 * several checks hold that it is kept as a value of its own. The record test writes to a memory
 * stream and reads back in the same order.
 */
#include "VmData/SecPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace SecPlaneTestLocal
{
using namespace Kavro::Data;
using namespace Kavro::Data::FileIO;

namespace
{
// Sums of a few products of numbers near 1: a few ulps.
constexpr double kTolerance = 1e-12;

// Turns p from the x axis towards the y axis: an angle of pi/2 takes (1, 0) to (0, 1). A negative
// angle undoes the turn.
Vec2<double> RotateBy(const Vec2<double>& p, double angle)
{
    return {p.x * std::cos(angle) - p.y * std::sin(angle),
            p.x * std::sin(angle) + p.y * std::cos(angle)};
}
} // namespace

TEST(SecPlaneTest, ComponentsAndNeutralAxisFrame)
{
    struct Case
    {
        const char* name;
        double axial;
        Vec2<double> curvature;
    };
    const Case cases[] = {
        {"first quadrant", 0.001, {0.003, 0.004}},
        {"negative pair", -0.002, {-0.5, 0.25}},
        {"about z only", 0.0, {0.0, -2.0}},
        {"about y only", 0.5, {1.5, 0.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CSecPlane plane(c.axial, c.curvature);
        EXPECT_EQ(plane.Value(0), c.axial);
        EXPECT_EQ(plane.Value(1), c.curvature.x);
        EXPECT_EQ(plane.Value(2), c.curvature.y);
        // The first case gives hypot(0.003, 0.004) = 0.005.
        const double k = std::hypot(c.curvature.x, c.curvature.y);
        EXPECT_NEAR(plane.Value(3), k, kTolerance);
        EXPECT_EQ(plane.Value(4), plane.Angle());
        // Rotating the section by -Angle leaves a strain that depends on z only:
        // strain = Axial + k z'.
        for (const Vec2<double> p : {Vec2<double>(0.3, -0.7), Vec2<double>(-1.0, 2.0)})
        {
            const Vec2<double> rotated = RotateBy(p, -plane.Angle());
            EXPECT_NEAR(plane.StrainAt(p), c.axial + k * rotated.y, kTolerance);
        }
        // The neutral axis lies at z' = RefToNA: its strain is zero.
        if (k > 0 && c.axial != 0.0)
        {
            // Solving Axial + k z' = 0 gives z' = -Axial / k, for the first case -0.001 / 0.005 =
            // -0.2. The point is then turned by +Angle, back into section axes, because StrainAt
            // takes unrotated coordinates. The 0.25 along the axis has no effect on the strain.
            const double z = RefToNA(plane);
            const Vec2<double> onAxis = RotateBy({0.25, z}, plane.Angle());
            EXPECT_NEAR(plane.StrainAt(onAxis), 0.0, kTolerance);
        }
    }
    // A plane without curvature has the same strain everywhere and so no neutral axis. NaN equals
    // nothing, itself included, hence isnan.
    EXPECT_TRUE(std::isnan(RefToNA(CSecPlane(Vec3<double>(0.001, 0.0, 0.0)))));
    EXPECT_EQ(RefToNA(-0.002, 0.5), 0.004); // the height shift e0 / k of a plane (e0, k)
    // Components have the indices 0 to 4; the first index beyond either end throws.
    EXPECT_THROW((void)CSecPlane().Value(5), std::out_of_range);
    EXPECT_THROW(CSecPlane().SetValue(-1, 0.0), std::out_of_range);
}

TEST(SecPlaneTest, PolarSettersAndArithmetic)
{
    CSecPlane plane;
    plane.SetValue(4, std::numbers::pi / 2); // no curvature yet: the angle is kept
    EXPECT_EQ(plane.Angle(), std::numbers::pi / 2);
    // The length is applied along the angle set before: Kyy = 2 cos(pi/2) = 0 and Kzz = -2
    // sin(pi/2) = -2. Had the angle been lost at zero curvature, the result would point elsewhere.
    plane.SetValue(3, 2.0);
    EXPECT_NEAR(plane.Kyy(), 0.0, kTolerance);
    EXPECT_NEAR(plane.Kzz(), -2.0, kTolerance);
    EXPECT_NEAR(plane.Angle(), std::numbers::pi / 2, kTolerance);

    const CSecPlane a(Vec3<double>(1.0, 2.0, 3.0));
    const CSecPlane b(Vec3<double>(0.5, -1.0, 4.0));
    EXPECT_EQ((a + b).Vector(), Vec3<double>(1.5, 1.0, 7.0));
    EXPECT_EQ((a - b).Vector(), Vec3<double>(0.5, 3.0, -1.0));
    EXPECT_EQ((a * 2.0).Vector(), Vec3<double>(2.0, 4.0, 6.0));
    EXPECT_EQ((-a).Vector(), Vec3<double>(-1.0, -2.0, -3.0));
    CSecPlane c = a;
    c += b;
    // The length follows from the summed components (1, 7), not from adding the two lengths.
    EXPECT_NEAR(c.Value(3), std::hypot(1.0, 7.0), kTolerance);
    // A plane scaled to zero curvature keeps its angle.
    CSecPlane d = a;
    d *= 0.0;
    EXPECT_EQ(d.Angle(), a.Angle());
}

TEST(SecPlaneTest, RecordsReadBackFieldByField)
{
    CMemoryStream stream;
    CDataFile writer(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
    CSecPlane plane(0.0035, {-0.01, 0.02});
    CSecPlane flat;
    flat.SetValue(4, 1.25); // the angle of a plane without curvature is kept in the record
    const CSecLimit limit(2, 3, 0, 7, -0.0025);
    const CSecStress stress(CSecLimit(1, 0, 1, 4, 25e6), CSecLimit(2, 1, 0, 3, -435e6));
    plane.Write(writer);
    flat.Write(writer);
    limit.Write(writer);
    stress.Write(writer);
    // A marker behind the records: reading 77 at the end shows that the reads consumed exactly the
    // bytes the writes produced.
    writer.WriteInt(77);

    CMemoryStream in(stream.Bytes());
    const CDataFile reader(&in);
    CSecPlane readPlane;
    CSecPlane readFlat;
    CSecLimit readLimit;
    CSecStress readStress;
    // The reads must follow the order of the writes.
    readPlane.Read(reader);
    readFlat.Read(reader);
    readLimit.Read(reader);
    readStress.Read(reader);
    EXPECT_EQ(readPlane, plane);
    EXPECT_EQ(readFlat, flat);
    EXPECT_EQ(readLimit, limit);
    EXPECT_EQ(readLimit.Type(), 2);
    EXPECT_EQ(readLimit.Comp(), 3);
    EXPECT_EQ(readLimit.Poly(), 0);
    EXPECT_EQ(readLimit.Point(), 7);
    EXPECT_EQ(readLimit.Value(), -0.0025);
    EXPECT_EQ(readStress, stress);
    EXPECT_EQ(reader.ReadInt(), 77);

    // The default indices are -1 because 0 is a usable index, as Poly of the limit above shows.
    EXPECT_EQ(CSecLimit(), CSecLimit(0, -1, -1, -1, 0.0));
}

TEST(SecValueTest, HoldsValuesPerIndex)
{
    CSecValue<double> offsets;
    EXPECT_TRUE(offsets.IsEmpty());
    offsets.SetValue(3, 0.05);
    EXPECT_TRUE(offsets.Exist(3));
    // Setting index 3 does not bring the lower indices into being, and reading one of them throws
    // instead of returning a zero that could pass for a stored offset.
    EXPECT_FALSE(offsets.Exist(0));
    EXPECT_EQ(offsets.Value(3), 0.05);
    EXPECT_THROW((void)offsets.Value(0), std::out_of_range);
}

} // namespace SecPlaneTestLocal
