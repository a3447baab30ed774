/*
 * Checks the records of loads, constraints, applied strains and reference points, and then the
 * modules that carry them in a record file. The first half writes single objects to a memory
 * stream and reads them back. The second half runs the module operations of CPxFile, over bytes
 * that WrittenBy produces or over bytes laid out value by value with FixtureWriter. ModuleRun
 * takes those bytes and a CPellixData model and is asked for the modules in the order they lie in
 * the bytes. An operation answers 0 when it succeeds, 2 for a version newer than it knows and 3
 * for a failure, and the tests compare both the answer and what the model then holds.
 */
#include "VmData/CSecLoad.h"
#include "VmData/CSecRefPoint.h"
#include "VmData/CSection.h"
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"
#include "legacy/ModuleRun.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <functional>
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

// NaN compares unequal to zero, so a strain plane value that holds it is expected to count as set.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// All values differ from one another, so two fields read in the wrong order break the comparison.
// The plane values are exact in binary, which keeps rounding out of it.
CSecLoad SampleLoad()
{
    CSecLoad load(2, 7);
    load.SetName(L"Wind");
    load.SetPlane(CSecPlane(-1250.0, Vec2<double>{35.5, -12.25}));
    return load;
}

// Fixes values 0 and 2 and leaves 1 free, so flags that are shifted or stored as a mere count do
// not read back equal.
CSecConstraint SampleConstraint()
{
    CSecConstraint constraint(1);
    constraint.SetName(L"No curvature about z");
    // Value 2 is fixed at zero. The flag can't be derived from the value, so the record has to
    // carry both.
    constraint.Plane().SetValue(2, 0.0);
    constraint.Plane().SetValue(0, -2.5e-4);
    constraint.SetFix(0, true);
    constraint.SetFix(2, true);
    return constraint;
}

// The four numbers are, in order, what the strain applies to, its load case, its section and its
// component. They are all different so that a mix-up shows.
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
    // Write leaves the end mark out, so it is added here in the place where the module would put
    // it.
    out.file.WriteEnd(false);
    out.file.WriteInt(99); // what follows the object stays unread
    MemoryRead in(out.Bytes(), type);
    in.file.ReadInt(); // the module header
    // The reading constructor has to take the end mark as well. If it stopped before the mark or
    // ran past it, the next int would not be 99.
    T read(in.file);
    EXPECT_EQ(in.file.ReadInt(), 99);
    return read;
}

// Each sample goes through both forms of file. The text form has to give back small strains such
// as 1e-5 well enough for the objects to compare equal.
TEST(LoadRecordsTest, ObjectsReadBackWhatTheyWrite)
{
    for (const int type : {Data::FileIO::FILETYPE_BINARY, Data::FileIO::FILETYPE_TEXT})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(RoundTrip(SampleLoad(), type), SampleLoad());
        EXPECT_EQ(RoundTrip(SampleConstraint(), type), SampleConstraint());
        EXPECT_EQ(RoundTrip(SampleStrain(), type), SampleStrain());
    }
    // The getters are checked one by one too, because the comparison of whole objects would not
    // notice a field that operator== leaves out.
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

// Read has to throw in both cases and leave the load equal to what it was, so no field may be
// taken over for good before the whole record has been read.
TEST(LoadRecordsTest, NewerOrShortObjectLeavesTheObjectAsItWas)
{
    for (const bool newer : {true, false})
    {
        SCOPED_TRACE(newer);
        MemoryWrite out;
        // The first int is the record version. Version 2 is refused as newer; version 1 is known,
        // but the record stops after the name and one int, where a second int and three plane
        // values should follow.
        out.file.WriteInt(newer ? 2 : 1);
        out.file.WriteString(L"From elsewhere");
        out.file.WriteInt(5);
        MemoryRead in(out.Bytes());
        CSecLoad load = SampleLoad();
        EXPECT_THROW(load.Read(in.file), std::runtime_error);
        EXPECT_EQ(load, SampleLoad());
    }
}

// Setter and getter treat a bad index differently: SetFix throws for 3 and -1, while Fix just
// answers false for them.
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

// ApplyTo 1 means the whole section, whereas 2 means a single component, as the strain plane rows
// further down show. The other three numbers start at 0.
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
        // Starts from another definition and offset, so equality afterwards proves that Read
        // replaced both.
        CSecRefPoint read(3, Vec2<double>{1.0, 1.0});
        read.Read(in.file);
        EXPECT_EQ(read, point);
    }

    // A new section begins with definition 0 and no offset, the same state that a section record
    // without a reference point leaves behind.
    Data::CSection section(L"Deck");
    EXPECT_EQ(section.RefPoint(), CSecRefPoint(0, Vec2<double>{0.0, 0.0}));
    section.SetRefPoint(CSecRefPoint(1, Vec2<double>{0.2, 0.3}));
    EXPECT_EQ(section.RefPoint().Defn(), 1);
    EXPECT_EQ(section.RefPoint().Offset().y, 0.3);
}

TEST(LoadRecordsTest, SectionRecordCarriesTheReferencePoint)
{
    for (const int type : {Data::FileIO::FILETYPE_BINARY, Data::FileIO::FILETYPE_TEXT})
    {
        SCOPED_TRACE(type);
        Data::CSection section(L"Pier");
        section.AddComponent(Data::CSecComp());
        section.SetRefPoint(CSecRefPoint(0, Vec2<double>{0.25, -0.125}));
        MemoryWrite out(type);
        // Unlike the objects above, the section writes its module header itself, and the test
        // reads that header back first to learn the version.
        section.Write(out.file, false);
        // No signature is read here. ReadHeader starts at the first byte and has to get past the
        // signature by itself, as it does in ModuleKeys.
        Data::FileIO::CMemoryStream stream(out.Bytes());
        const CDataFile file(&stream, type, Data::FileIO::FILEMODE_READ);
        Data::Key key = 0;
        int count = 0;
        int version = 0;
        KavroString<wchar_t> name;
        ASSERT_TRUE(file.ReadHeader(key, count, version, name));
        // The header was read through a const file, and SetVersion needs one that can change. The
        // copy reads on in the same stream, right behind the header.
        CDataFile reading = file;
        // The version has to be set before the section is constructed, because the layout depends
        // on it: version 1 has no reference point.
        reading.SetVersion(version);
        const Data::CSection read(reading);
        EXPECT_EQ(read.Name(), L"Pier");
        EXPECT_EQ(read.NumComponent(), 1);
        EXPECT_EQ(read.RefPoint(), section.RefPoint());
    }
    // A section of the first layout has none: definition 0 without offset.
    LegacyTest::FixtureWriter w;
    w.Header();
    // The arguments of Module are key, count and version, so this is one section of version 1. Its
    // reader must not look for a reference point where the end mark stands.
    w.Module(2051, 1, 1).Int(0).String(L"Old").Int(0).Int(0).End();
    Data::FileIO::CMemoryStream stream(w.Bytes());
    CDataFile file(&stream, 0, Data::FileIO::FILEMODE_READ);
    Data::Key key = 0;
    int count = 0;
    int version = 0;
    KavroString<wchar_t> name;
    ASSERT_TRUE(file.ReadHeader(key, count, version, name));
    file.SetVersion(version);
    const Data::CSection read(file);
    EXPECT_EQ(read.Name(), L"Old");
    EXPECT_EQ(read.RefPoint(), CSecRefPoint(0, Vec2<double>{0.0, 0.0}));
}

} // namespace

// ---- load modules ----

namespace
{

using Kavro::Data::Key;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::ModuleKeys;
using Kavro::LegacyTest::ModuleRun;
using Kavro::LegacyTest::StrainPlaneSpec;

// Runs `op` on a CPxFile that writes to memory and returns the bytes. MemoryWrite has already put
// the signature there, so an operation that writes nothing yields the bytes of a fresh
// MemoryWrite, not an empty vector. `result` may be null when the answer doesn't matter.
std::vector<std::uint8_t> WrittenBy(CPellixData& data, const std::function<int(CPxFile&)>& op,
                                    int type = 0, int* result = nullptr)
{
    // Declared before px because px works on its stream; the stream has to live longer.
    MemoryWrite out(type);
    CPxFile px;
    px.SetData(&data);
    px.SetFile(out.file);
    const int r = op(px);
    if (result != nullptr)
        *result = r;
    return out.Bytes();
}

// These give the member functions one common shape, so that tables of rows and ModuleRun can take
// any of them. The same operation reads or writes depending on the mode of the file it was given.
const auto kTitles = [](CPxFile& px, int n) { return px.LoadTitles(n); };
const auto kLoads = [](CPxFile& px, int n) { return px.Load(n); };
const auto kStrains = [](CPxFile& px, int n) { return px.AppliedStrain(n); };
const auto kConstraints = [](CPxFile& px, int n) { return px.Constraint(n); };
const auto kPlanes = [](CPxFile& px, int n) { return px.StrainPlanes(n); };

// The counts come from the model, so a kind the model does not hold is called with 0. The answers
// are added up, and a sum of 0 is taken to mean that each call succeeded.
int WriteAll(CPxFile& px, const CPellixData& data)
{
    return px.LoadTitles(data.NumLoadTitle()) + px.Load(data.NumLoad()) +
           px.AppliedStrain(data.NumAppliedStrain()) + px.Constraint(data.NumConstraint());
}

// Two titles, two loads, one strain and two constraints, numbered from 1. Other tests build on
// these counts: a load added by a module becomes number 3, an added strain number 2.
CPellixData LoadModel()
{
    CPellixData data;
    KavroString<wchar_t> dead = L"Dead load";
    KavroString<wchar_t> wind = L"Wind";
    data.SetLoadTitle(1, dead);
    data.SetLoadTitle(2, wind);
    data.SetLoad(1, SampleLoad());
    CSecLoad second(1, 1);
    second.SetName(L"Self weight");
    second.SetPlane(CSecPlane(2500.0, Vec2<double>{0.0, 0.0}));
    data.SetLoad(2, second);
    data.SetAppliedStrain(1, SampleStrain());
    data.SetConstraint(1, SampleConstraint());
    // This constraint fixes nothing, which covers the record with all three flags false.
    CSecConstraint free;
    free.SetName(L"Free");
    data.SetConstraint(2, free);
    return data;
}

// Besides comparing the objects, this pins the order of the modules in the file and that each kind
// gets one module, however many objects it holds.
TEST(LoadModulesTest, TitlesLoadsStrainsAndConstraintsReadBackWhatWasWritten)
{
    for (const int type : {Data::FileIO::FILETYPE_BINARY, Data::FileIO::FILETYPE_TEXT})
    {
        SCOPED_TRACE(type);
        CPellixData data = LoadModel();
        int result = -1;
        const auto bytes = WrittenBy(
            data, [&](CPxFile& px) { return WriteAll(px, data); }, type, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ModuleKeys(bytes, type), (std::vector<Key>{400400, 400111, 400113, 400110}));

        CPellixData read;
        ModuleRun run(bytes, read, type);
        EXPECT_EQ(run.Read(400400, kTitles), 0);
        EXPECT_EQ(run.Read(400111, kLoads), 0);
        EXPECT_EQ(run.Read(400113, kStrains), 0);
        EXPECT_EQ(run.Read(400110, kConstraints), 0);
        // Next answers 0 at the end of the file, so nothing is left over behind the constraints.
        EXPECT_EQ(run.Next(), 0);

        ASSERT_EQ(read.NumLoadTitle(), 2);
        EXPECT_EQ(read.LoadTitle(1), L"Dead load");
        EXPECT_EQ(read.LoadTitle(2), L"Wind");
        ASSERT_EQ(read.NumLoad(), 2);
        EXPECT_EQ(read.Load(1), data.Load(1));
        EXPECT_EQ(read.Load(2), data.Load(2));
        ASSERT_EQ(read.NumAppliedStrain(), 1);
        EXPECT_EQ(read.AppliedStrain(1), data.AppliedStrain(1));
        ASSERT_EQ(read.NumConstraint(), 2);
        EXPECT_EQ(read.Constraint(1), data.Constraint(1));
        EXPECT_EQ(read.Constraint(2), data.Constraint(2));
    }
}

// An empty model must leave just the signature. A module with count 0 would make the bytes differ.
TEST(LoadModulesTest, ModelWithoutLoadDataWritesNoModule)
{
    CPellixData data;
    const MemoryWrite empty;
    int result = -1;
    EXPECT_EQ(WrittenBy(
                  data, [&](CPxFile& px) { return WriteAll(px, data); }, 0, &result),
              empty.Bytes());
    EXPECT_EQ(result, 0);
    // Only the kinds the model holds are written.
    KavroString<wchar_t> title = L"Live";
    // With one title the other three operations are still called with 0, and key 400400 must be
    // the only one in the file.
    data.SetLoadTitle(1, title);
    EXPECT_EQ(ModuleKeys(WrittenBy(data, [&](CPxFile& px) { return WriteAll(px, data); }), 0),
              std::vector<Key>{400400});
}

// Writes the loads alone, so reading them must not depend on a titles module before them, and the
// model has to grow from nothing to two.
TEST(LoadModulesTest, LoadModuleFillsAnEmptyModel)
{
    CPellixData source = LoadModel();
    const auto bytes = WrittenBy(source, [&](CPxFile& px) { return px.Load(2); });
    CPellixData data;
    ModuleRun run(bytes, data);
    ASSERT_EQ(run.Read(400111, kLoads), 0);
    ASSERT_EQ(data.NumLoad(), 2);
    EXPECT_EQ(data.Load(1).Name(), L"Wind");
    EXPECT_EQ(data.Load(2).Name(), L"Self weight");
    EXPECT_EQ(data.Load(2).Plane().Axial(), 2500.0);
}

// The operation expects the objects of a module to be numbered 1, 2, 3 and so on. Here the second
// carries 5: object 1 has been replaced by then, object 2 of the model is deleted, old object 3
// becomes number 2, and the answer is 3. Three objects before, two after, for each kind.
TEST(LoadModulesTest, ObjectOutOfOrderFailsAndDeletesTheObjectOfItsNumber)
{
    const struct
    {
        Key key;
        std::function<int(CPxFile&, int)> op;
        // Writes one record without its number. The loop below puts the number in front, so the
        // same body serves for the right and for the wrong one.
        std::function<void(FixtureWriter&)> body;
        std::function<int(const CPellixData&)> count;
    } rows[] = {
        {400400, kTitles, [](FixtureWriter& w) { w.String(L"Title").End(); },
         [](const CPellixData& d) { return d.NumLoadTitle(); }},
        {400111, kLoads,
         [](FixtureWriter& w)
         { w.Int(1).String(L"Load").Int(0).Int(1).Double(1).Double(2).Double(3).End(); },
         [](const CPellixData& d) { return d.NumLoad(); }},
        {400113, kStrains,
         [](FixtureWriter& w)
         {
             w.Int(1).String(L"Strain").Int(1).Int(1).Int(0).Int(0);
             w.Double(1).Double(2).Double(3).End();
         },
         [](const CPellixData& d) { return d.NumAppliedStrain(); }},
        {400110, kConstraints,
         [](FixtureWriter& w)
         {
             // After the three plane values come the fix flags, one bool for each value.
             w.Int(1).String(L"Constraint").Int(0).Double(1).Double(2).Double(3);
             w.Bool(true).Bool(false).Bool(true).End();
         },
         [](const CPellixData& d) { return d.NumConstraint(); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.key);
        FixtureWriter w;
        w.Header();
        // The header announces three objects though two follow; the operation fails at the second
        // and never gets to the third.
        w.Module(row.key, 3, 1);
        w.Int(1);
        row.body(w);
        w.Int(5); // the second object carries the wrong number
        row.body(w);
        CPellixData data = LoadModel();
        // Brings each kind up to three objects, so that there is one behind the deleted one to
        // move down.
        KavroString<wchar_t> third = L"Third";
        data.SetLoadTitle(3, third);
        data.SetLoad(3, CSecLoad());
        data.SetAppliedStrain(3, CAppliedStrain());
        data.SetConstraint(3, CSecConstraint());
        ModuleRun run(w.Bytes(), data);
        EXPECT_EQ(run.Read(row.key, row.op), 3);
        // Object 1 was read, object 2 of the model is gone, object 3 moved down.
        EXPECT_EQ(row.count(data), 2);
    }
    // The object read before the failure stays.
    FixtureWriter w;
    w.Header();
    // Starts from an empty model: when the wrong number 3 turns up there is no object 2 to delete,
    // and load 1 must not be touched instead.
    w.Module(400111, 2, 1);
    w.Int(1).Int(1).String(L"Read").Int(0).Int(1).Double(1).Double(2).Double(3).End();
    w.Int(3);
    CPellixData data;
    ModuleRun run(w.Bytes(), data);
    EXPECT_EQ(run.Read(400111, kLoads), 3);
    ASSERT_EQ(data.NumLoad(), 1);
    EXPECT_EQ(data.Load(1).Name(), L"Read");
}

// A count that is negative or above kMaxPosition has to be refused before any table is resized to
// it. INT_MAX objects could not be allocated.
TEST(LoadModulesTest, HugeCountsFailWithoutAllocating)
{
    const struct
    {
        Key key;
        std::function<int(CPxFile&, int)> op;
    } rows[] = {{400400, kTitles},  {400111, kLoads},
                {400113, kStrains}, {400110, kConstraints},
                {400411, kPlanes},  {1, [](CPxFile& px, int n) { return px.CoverSet(n); }}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.key);
        for (const int count : {INT_MAX, CPellixData::kMaxPosition + 1, -1})
        {
            SCOPED_TRACE(count);
            FixtureWriter w;
            w.Header();
            w.Module(row.key, 1, 1).Int(1).End();
            CPellixData data;
            ModuleRun run(w.Bytes(), data);
            // Next only moves past the header. The operation is then called directly, so that it
            // gets the count under test and not the 1 from the file.
            ASSERT_EQ(run.Next(), row.key);
            EXPECT_EQ(row.op(run.Px(), count), 3);
            EXPECT_EQ(data.NumLoadTitle() + data.NumLoad() + data.NumAppliedStrain() +
                          data.NumConstraint(),
                      0);
        }
    }
}

// Each version is one above the newest the operation reads. The body is a lone int, too short for
// a record, so the answer 2 instead of 3 shows that the version is judged first.
TEST(LoadModulesTest, NewerModulesAnswerTwo)
{
    const struct
    {
        Key key;
        int version;
        std::function<int(CPxFile&, int)> op;
    } rows[] = {{400400, 2, kTitles},
                {400111, 2, kLoads},
                {400113, 2, kStrains},
                {400110, 2, kConstraints},
                {400411, 3, kPlanes},
                {400412, 2, [](CPxFile& px, int) { return px.RefPoint(); }},
                {1, 3, [](CPxFile& px, int n) { return px.CoverSet(n); }}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.key);
        FixtureWriter w;
        w.Header();
        w.Module(row.key, 1, row.version).Int(1).End();
        CPellixData data;
        ModuleRun run(w.Bytes(), data);
        EXPECT_EQ(run.Read(row.key, row.op), 2);
        EXPECT_EQ(data.NumLoad() + data.NumConstraint() + data.NumAppliedStrain(), 0);
    }
}

/// A section with `components` concrete components.
Data::CSection SectionWith(int components)
{
    Data::CSection section;
    for (int i = 0; i < components; ++i)
        section.AddComponent(Data::CSecComp());
    return section;
}

// An old strain plane turns into one of three kinds of object. A spec lists the load case, e, the
// kind, a component number and x, y, z. Stored component numbers count from 1 and those of a
// strain from 0: in a section of two components a stored 2 becomes 1, while a stored 3 would be
// index 2, which does not exist, and becomes 0.
TEST(LoadModulesTest, StrainPlanesBecomeLoadsConstraintsAndStrains)
{
    // What a row adds to the model. The counts of the other two kinds have to stay as LoadModel
    // made them.
    enum Made
    {
        LOAD,
        CONSTRAINT,
        STRAIN
    };
    const struct
    {
        const char* what;
        StrainPlaneSpec plane;
        int stateSection;
        Made made;
        // Looked at for a CONSTRAINT row only; applyTo and component count for a STRAIN row only.
        std::array<bool, 3> fixed;
        int applyTo;
        int component;
    } rows[] = {
        {"kind 1 is a load", {9, 0, 1, 0, 150.0, 12.5, -4.0}, 1, LOAD, {}, 0, 0},
        {"kind 1 with e 1 is a load", {9, 1, 1, 2, 150.0, 12.5, -4.0}, 1, LOAD, {}, 0, 0},
        {"y alone fixes component 1",
         {3, 0, 2, 0, 0.0, 1.5, 0.0},
         1,
         CONSTRAINT,
         {false, true, false},
         0,
         0},
        {"a NaN counts as set",
         {3, 0, 2, -1, kNaN, 0.0, 0.0},
         1,
         CONSTRAINT,
         {true, false, false},
         0,
         0},
        {"e 1 applies to a component", {4, 1, 2, 2, 1e-4, 0.0, 2e-5}, 2, STRAIN, {}, 2, 1},
        {"program state without a section", {4, 1, 2, 2, 1e-4, 0.0, 2e-5}, 0, STRAIN, {}, 2, 0},
        {"no such component", {4, 1, 2, 3, 1e-4, 0.0, 2e-5}, 2, STRAIN, {}, 2, 0},
        {"no such section", {4, 1, 2, 1, 1e-4, 0.0, 2e-5}, 5, STRAIN, {}, 2, 0},
        {"lowest component number", {4, 1, 2, INT_MIN, 1e-4, 0.0, 2e-5}, 2, STRAIN, {}, 2, 0},
        {"e 0 with a component", {4, 0, 2, 2, 1e-4, 0.0, 2e-5}, 2, STRAIN, {}, 1, 1},
    };
    for (const int version : {1, 2})
        for (const auto& row : rows)
        {
            SCOPED_TRACE(version);
            SCOPED_TRACE(row.what);
            FixtureWriter w;
            w.Header();
            LegacyTest::StrainPlanesModule(w, version, {row.plane});
            CPellixData data = LoadModel(); // two loads, one strain, two constraints
            data.SetSections({SectionWith(1), SectionWith(2)});
            // Sections count from 1 here: 2 picks the one with two components, 0 is none, and 5
            // lies beyond both. The strain takes the number over unchanged, even 5.
            data.State().SetSection(row.stateSection);
            ModuleRun run(w.Bytes(), data);
            ASSERT_EQ(run.Read(400411, kPlanes), 0);

            EXPECT_EQ(data.NumLoad(), row.made == LOAD ? 3 : 2);
            EXPECT_EQ(data.NumConstraint(), row.made == CONSTRAINT ? 3 : 2);
            EXPECT_EQ(data.NumAppliedStrain(), row.made == STRAIN ? 2 : 1);
            const StrainPlaneSpec& p = row.plane;
            if (row.made == LOAD)
            {
                const CSecLoad& load = data.Load(3);
                // The plane has no name of its own; the object is named after its kind and the
                // position it gets.
                EXPECT_EQ(load.Name(), L"Load 3");
                EXPECT_EQ(load.LoadCase(), p.reference);
                EXPECT_EQ(load.Plane(), CSecPlane(p.x, Vec2<double>{p.y, p.z}));
            }
            else if (row.made == CONSTRAINT)
            {
                const CSecConstraint& constraint = data.Constraint(3);
                EXPECT_EQ(constraint.Name(), L"Constraint 3");
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(constraint.Fix(k), row.fixed[static_cast<size_t>(k)]) << k;
                // Only y is compared, because x is NaN in one row and NaN never equals itself.
                EXPECT_EQ(constraint.Plane().Value(1), p.y);
            }
            else
            {
                const CAppliedStrain& strain = data.AppliedStrain(2);
                EXPECT_EQ(strain.Name(), L"Strain 2");
                EXPECT_EQ(strain.ApplyTo(), row.applyTo);
                EXPECT_EQ(strain.LoadCase(), p.reference);
                EXPECT_EQ(strain.Section(), row.stateSection);
                EXPECT_EQ(strain.Component(), row.component);
                EXPECT_EQ(strain.Plane(), CSecPlane(p.x, Vec2<double>{p.y, p.z}));
            }
        }
}

// Both planes are of kind 1 and would become loads. The second is numbered 3 instead of 2, so the
// answer is 3, but the load made from the first stays.
TEST(LoadModulesTest, StrainPlaneOutOfOrderKeepsWhatWasMade)
{
    FixtureWriter w;
    w.Header();
    w.Module(400411, 2, 2);
    w.Int(1).Int(1).Int(0).Int(1).Int(0).Double(5.0).Double(0.0).Double(0.0).End();
    w.Int(3).Int(1).Int(0).Int(1).Int(0).Double(6.0).Double(0.0).Double(0.0).End();
    CPellixData data;
    ModuleRun run(w.Bytes(), data);
    EXPECT_EQ(run.Read(400411, kPlanes), 3);
    ASSERT_EQ(data.NumLoad(), 1);
    EXPECT_EQ(data.Load(1).Name(), L"Load 1");
}

// Kind 2 takes the stored offset, kind 1 leaves the offset at zero, and both give definition 0.
// The offsets 0.25 and -0.125 are exact as floats, so they equal the doubles they are compared
// with.
TEST(LoadModulesTest, ReferencePointGoesToEverySection)
{
    for (const int kind : {1, 2})
    {
        SCOPED_TRACE(kind);
        FixtureWriter w;
        w.Header();
        LegacyTest::RefPointModule(w, kind, 0.25f, -0.125f);
        LegacyTest::StrainPlanesModule(w, 2, {StrainPlaneSpec{}});
        CPellixData data;
        Data::CSection moved = SectionWith(1);
        // A section that already has a definition and an offset of its own must lose both.
        moved.SetRefPoint(CSecRefPoint(3, Vec2<double>{1.0, 1.0}));
        data.SetSections({moved, SectionWith(2)});
        ModuleRun run(w.Bytes(), data);
        ASSERT_EQ(run.Read(400412, [](CPxFile& px, int) { return px.RefPoint(); }), 0);
        const CSecRefPoint expected = kind == 2 ? CSecRefPoint(0, Vec2<double>{0.25, -0.125})
                                                : CSecRefPoint(0, Vec2<double>{0.0, 0.0});
        EXPECT_EQ(data.Sections()[0].RefPoint(), expected);
        EXPECT_EQ(data.Sections()[1].RefPoint(), expected);
        // The module's end mark was read: the next module follows.
        EXPECT_EQ(run.Read(400411, kPlanes), 0);
        EXPECT_EQ(data.NumLoad(), 1);
    }
}

// Cover sets have no place in the model; the operation has to read past them at the right length
// so that the strain plane module behind them is found.
TEST(LoadModulesTest, CoverSetsAreReadAndDropped)
{
    for (const int version : {1, 2})
    {
        SCOPED_TRACE(version);
        FixtureWriter w;
        w.Header();
        w.Module(1, 2, version);
        for (int i = 1; i <= 2; ++i)
        {
            w.Int(i).Float(0.04f).Float(0.04f).Float(0.05f).Float(0.05f).Float(0.02f);
            // Version 2 adds a float and a bool to the five floats. Reading them in version 1, or
            // leaving them out in version 2, would miss the end mark.
            if (version >= 2)
                w.Float(0.01f).Bool(true);
            w.End();
        }
        LegacyTest::StrainPlanesModule(w, 2, {StrainPlaneSpec{}});
        CPellixData data;
        ModuleRun run(w.Bytes(), data);
        EXPECT_EQ(run.Read(1, [](CPxFile& px, int n) { return px.CoverSet(n); }), 0);
        EXPECT_EQ(run.Read(400411, kPlanes), 0);
        EXPECT_EQ(data.NumLoad(), 1);
    }
    FixtureWriter w;
    w.Header();
    // Cover sets are numbered from 1 too, so a first set with number 2 fails.
    w.Module(1, 1, 1).Int(2).End();
    CPellixData data;
    ModuleRun run(w.Bytes(), data);
    EXPECT_EQ(run.Read(1, [](CPxFile& px, int n) { return px.CoverSet(n); }), 3);

    const MemoryWrite empty;
    // When writing, these three add nothing, even when called with a count above 0: just the
    // signature remains.
    EXPECT_EQ(WrittenBy(data, [](CPxFile& px)
                        { return px.CoverSet(2) + px.StrainPlanes(1) + px.RefPoint(); }),
              empty.Bytes());
}

} // namespace
