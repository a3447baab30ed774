#include "VmData/CSecLoad.h"
#include "VmData/CSecRefPoint.h"
#include "VmData/CSection.h"
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{

using namespace Kavro;
using Kavro::Data::CAppliedStrain;
using Kavro::Data::CSecConstraint;
using Kavro::Data::CSecLoad;
using Kavro::Data::CSecPlane;
using Kavro::Data::CSecRefPoint;
using Kavro::Data::FileIO::CDataFile;
using Kavro::LegacyTest::MemoryRead;
using Kavro::LegacyTest::MemoryWrite;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CSecLoad SampleLoad()
{
    CSecLoad load(2, 7);
    load.SetName(L"Wind");
    load.SetPlane(CSecPlane(-1250.0, Vec2<double>{35.5, -12.25}));
    return load;
}

CSecConstraint SampleConstraint()
{
    CSecConstraint constraint(1);
    constraint.SetName(L"No curvature about z");
    constraint.Plane().SetValue(2, 0.0);
    constraint.Plane().SetValue(0, -2.5e-4);
    constraint.SetFix(0, true);
    constraint.SetFix(2, true);
    return constraint;
}

CAppliedStrain SampleStrain()
{
    CAppliedStrain strain(2, 4, 3, 1);
    strain.SetName(L"Shrinkage");
    strain.Plane().SetValue(-3e-4, Vec2<double>{1e-5, -2e-5});
    return strain;
}

/// An object as a module holds it: its body, then the end mark the module writes after it, in a
/// module of one object; read back past the module header.
template <class T> T RoundTrip(const T& object, int type)
{
    MemoryWrite out(type);
    Data::CKeyParam header;
    header.key = T::KeyID();
    header.count = 1;
    out.file.WriteHeader(header, false);
    object.Write(out.file);
    out.file.WriteEnd(false);
    out.file.WriteInt(99); // what follows the object stays unread
    MemoryRead in(out.Bytes(), type);
    in.file.ReadInt(); // the module header
    T read(in.file);
    EXPECT_EQ(in.file.ReadInt(), 99);
    return read;
}

TEST(LoadRecordsTest, ObjectsReadBackWhatTheyWrite)
{
    for (const int type : {Data::FileIO::FILETYPE_BINARY, Data::FileIO::FILETYPE_TEXT})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(RoundTrip(SampleLoad(), type), SampleLoad());
        EXPECT_EQ(RoundTrip(SampleConstraint(), type), SampleConstraint());
        EXPECT_EQ(RoundTrip(SampleStrain(), type), SampleStrain());
    }
    const CSecConstraint constraint = RoundTrip(SampleConstraint(), 0);
    EXPECT_TRUE(constraint.Fix(0));
    EXPECT_FALSE(constraint.Fix(1));
    EXPECT_TRUE(constraint.Fix(2));
    EXPECT_EQ(constraint.Plane().Axial(), -2.5e-4);
    const CAppliedStrain strain = RoundTrip(SampleStrain(), 0);
    EXPECT_EQ(strain.ApplyTo(), 2);
    EXPECT_EQ(strain.LoadCase(), 4);
    EXPECT_EQ(strain.Section(), 3);
    EXPECT_EQ(strain.Component(), 1);
    EXPECT_EQ(strain.Plane().Kzz(), -2e-5);
}

TEST(LoadRecordsTest, NewerOrShortObjectLeavesTheObjectAsItWas)
{
    for (const bool newer : {true, false})
    {
        SCOPED_TRACE(newer);
        MemoryWrite out;
        out.file.WriteInt(newer ? 2 : 1);
        out.file.WriteString(L"From elsewhere");
        out.file.WriteInt(5);
        MemoryRead in(out.Bytes());
        CSecLoad load = SampleLoad();
        EXPECT_THROW(load.Read(in.file), std::runtime_error);
        EXPECT_EQ(load, SampleLoad());
    }
}

TEST(LoadRecordsTest, ConstraintFixesOnlyTheThreePlaneValues)
{
    CSecConstraint constraint;
    for (int k = 0; k < CSecConstraint::kNumFixed; ++k)
        EXPECT_FALSE(constraint.Fix(k));
    EXPECT_THROW(constraint.SetFix(3, true), std::out_of_range);
    EXPECT_THROW(constraint.SetFix(-1, true), std::out_of_range);
    EXPECT_FALSE(constraint.Fix(3));
    EXPECT_FALSE(constraint.Fix(-1));
}

TEST(LoadRecordsTest, DefaultStrainAppliesToTheSection)
{
    const CAppliedStrain strain;
    EXPECT_EQ(strain.ApplyTo(), 1);
    EXPECT_EQ(strain.LoadCase(), 0);
    EXPECT_EQ(strain.Section(), 0);
    EXPECT_EQ(strain.Component(), 0);
    EXPECT_EQ(strain, CAppliedStrain(1, 0, 0, 0));
}

TEST(LoadRecordsTest, ReferencePointRecordAndSection)
{
    for (const int type : {Data::FileIO::FILETYPE_BINARY, Data::FileIO::FILETYPE_TEXT})
    {
        SCOPED_TRACE(type);
        const CSecRefPoint point(0, Vec2<double>{0.125, -0.05});
        MemoryWrite out(type);
        point.Write(out.file);
        MemoryRead in(out.Bytes(), type);
        CSecRefPoint read(3, Vec2<double>{1.0, 1.0});
        read.Read(in.file);
        EXPECT_EQ(read, point);
    }

    Data::CSection section(L"Deck");
    EXPECT_EQ(section.RefPoint(), CSecRefPoint(0, Vec2<double>{0.0, 0.0}));
    section.SetRefPoint(CSecRefPoint(1, Vec2<double>{0.2, 0.3}));
    EXPECT_EQ(section.RefPoint().Defn(), 1);
    EXPECT_EQ(section.RefPoint().Offset().y, 0.3);
}

} // namespace
