/*
 * Round-trips values through CPxFile and checks that a read call takes back exactly what its
 * writing partner stored, then tests some record helpers directly. Session holds the shared state:
 * its writer fills a memory stream, and Reader opens those bytes through a second CPxFile, so a
 * test must finish writing before it asks for the reader. Values are read in the order they were
 * written, and one misread value can shift those after it. The parameterised tests run once for
 * binary and once for text files, while the plain tests at the end need no stream.
 */
#include "VmData/CTableT.h"
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"
#include "legacy/PxFile.h"
#include "results/ModuleRecordHeader.h"

#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Kavro::CPxFile;
using Kavro::KavroString;
using Kavro::Vec2;
using Kavro::Vec3;
using Kavro::Data::Design::CMatCurveParam;
using Kavro::Data::Design::CSegment;
using Kavro::Data::FileIO::CDataFile;
using Kavro::Data::FileIO::CMemoryStream;
using Kavro::Data::FileIO::FILEMODE_READ;
using Kavro::Data::FileIO::FILEMODE_WRITE;
using Kavro::Data::FileIO::FILETYPE_BINARY;
using Kavro::Data::FileIO::FILETYPE_TEXT;

// A module file being written into memory, then read back through a second object.
struct Session
{
    // The signature goes in first because Reader expects to find it ahead of the values. The file
    // works on `out` by address, so a Session has to stay where it was constructed.
    explicit Session(int fileType) : type(fileType)
    {
        CDataFile file(&out, fileType, FILEMODE_WRITE);
        file.WriteSignature();
        writer.SetFile(file);
    }
    // Takes the bytes written up to this call; later writes do not reach the reader. Another call
    // builds a new stream and starts again after the signature, through the same CPxFile object
    // that earlier references name.
    CPxFile& Reader()
    {
        in = std::make_unique<CMemoryStream>(out.Bytes());
        CDataFile file(in.get(), type, FILEMODE_READ);
        file.ReadSignature();
        reader.SetFile(file);
        return reader;
    }
    int type;
    CMemoryStream out;
    // Declared before `reader`, so it is destroyed after it and the stream outlives the object
    // reading from it.
    std::unique_ptr<CMemoryStream> in;
    CPxFile writer;
    CPxFile reader;
};

// Gives each segment its own values so that a swapped or skipped one shows up: segment 2 has the
// lower bound -0.0015 and the coefficients -3.0e9, 2.5e7 and 0.5. Zero segments give an empty
// curve.
CMatCurveParam Curve(int segments)
{
    CMatCurveParam curve;
    for (int i = 0; i < segments; ++i)
    {
        CSegment segment;
        segment.SetLower(-0.0035 + 0.001 * i);
        segment.SetCoefficients(-1.0e9 * (i + 1), 2.5e7, 0.25 * i);
        curve.AddSegment(segment);
    }
    return curve;
}

// One matched pair of calls. `readAndCheck` has to consume everything `write` stored, no more and
// no less, or the pairs after it in the list start at the wrong place.
struct Primitive
{
    const char* name;
    std::function<void(CPxFile&)> write;
    std::function<void(CPxFile&)> readAndCheck;
};

std::vector<Primitive> Primitives()
{
    // Captured by value, since the lambda outlives this local. The check uses isnan because a NaN
    // compares unequal even to itself.
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // The comparisons are exact on purpose: 0.1f and 1.0 / 3.0 are rounded in binary, so a lossy
    // text form would show. The smallest int is spelled as a subtraction because 2147483648 does
    // not fit in an int, and the denormal is the smallest positive double, which becomes 0 if
    // denormals are flushed.
    return {
        {"int", [](CPxFile& f) { f.WriteInt(-2147483647 - 1); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadInt(), -2147483647 - 1); }},
        {"float", [](CPxFile& f) { f.WriteFloat(0.1f); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadFloat(), 0.1f); }},
        {"float NaN", [nanf](CPxFile& f) { f.WriteFloat(nanf); },
         [](CPxFile& f) { EXPECT_TRUE(std::isnan(f.ReadFloat())); }},
        {"double", [](CPxFile& f) { f.WriteDouble(1.0 / 3.0); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadDouble(), 1.0 / 3.0); }},
        {"double infinity", [](CPxFile& f) { f.WriteDouble(-HUGE_VAL); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadDouble(), -HUGE_VAL); }},
        {"double denormal", [](CPxFile& f) { f.WriteDouble(4.9406564584124654e-324); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadDouble(), 4.9406564584124654e-324); }},
        {"string with line feeds and non-ASCII",
         [](CPxFile& f) { f.WriteString(L"Pier 3\nDeck \u00e9 12: \"x\" END"); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadString(), L"Pier 3\nDeck \u00e9 12: \"x\" END"); }},
        {"empty string", [](CPxFile& f) { f.WriteString(L""); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadString(true), L""); }},
        {"bool true", [](CPxFile& f) { f.WriteBool(true); },
         [](CPxFile& f) { EXPECT_TRUE(f.ReadBool()); }},
        {"bool false by BOOL", [](CPxFile& f) { f.WriteBool(false); },
         [](CPxFile& f) { EXPECT_FALSE(f.ReadBOOL()); }},
        {"char", [](CPxFile& f) { f.WriteChar('A'); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadChar(), 'A'); }},
        {"char above 0x7F", [](CPxFile& f) { f.WriteChar(static_cast<char>(0xE9)); },
         [](CPxFile& f) { EXPECT_EQ(static_cast<unsigned char>(f.ReadChar()), 0xE9); }},
        {"Vsingle2", [](CPxFile& f) { f.WriteVsingle2(Vec2<float>(1.5f, -2.25f)); },
         [](CPxFile& f)
         {
             // The components differ, so an exchange of x and y fails.
             const Vec2<float> v = f.ReadVsingle2();
             EXPECT_EQ(v.x, 1.5f);
             EXPECT_EQ(v.y, -2.25f);
         }},
        {"Vsingle3", [](CPxFile& f) { f.WriteVsingle3(Vec3<float>(1.0f, 2.0f, 3.5f)); },
         [](CPxFile& f)
         {
             const Vec3<float> v = f.ReadVsingle3();
             EXPECT_EQ(v.x, 1.0f);
             EXPECT_EQ(v.y, 2.0f);
             EXPECT_EQ(v.z, 3.5f);
         }},
        {"Vdouble2", [](CPxFile& f) { f.WriteVdouble2(Vec2<double>(0.1, 1e300)); },
         [](CPxFile& f)
         {
             // 1e300 lies outside the range of a float, so a detour through single precision could
             // not give it back.
             const Vec2<double> v = f.ReadVdouble2();
             EXPECT_EQ(v.x, 0.1);
             EXPECT_EQ(v.y, 1e300);
         }},
        {"Vdouble3", [](CPxFile& f) { f.WriteVdouble3(Vec3<double>(-0.7, 0.0, 2e-9)); },
         [](CPxFile& f)
         {
             const Vec3<double> v = f.ReadVdouble3();
             EXPECT_EQ(v.x, -0.7);
             EXPECT_EQ(v.y, 0.0);
             EXPECT_EQ(v.z, 2e-9);
         }},
        {"curve of 3 segments", [](CPxFile& f) { f.WriteStrsStrn(Curve(3)); },
         [](CPxFile& f)
         {
             // Written as doubles, read as single precision: each value to float accuracy.
             const CMatCurveParam expected = Curve(3);
             const CMatCurveParam curve = f.ReadStrsStrn();
             // The fatal check leaves this lambda before Segment(i) can be asked for a missing
             // segment. It does not end the test: the loop over the primitives goes on with the
             // next one.
             ASSERT_EQ(curve.NumSegment(), 3);
             EXPECT_TRUE(curve.Name().empty());
             for (int i = 0; i < 3; ++i)
             {
                 const CSegment& s = curve.Segment(i);
                 const CSegment& e = expected.Segment(i);
                 // The expected value is narrowed in the same way, because -0.0035 has no exact
                 // float form and comparing with the original double would fail.
                 EXPECT_EQ(s.Lower(), static_cast<double>(static_cast<float>(e.Lower())));
                 EXPECT_EQ(s.A(), static_cast<double>(static_cast<float>(e.A())));
                 EXPECT_EQ(s.B(), static_cast<double>(static_cast<float>(e.B())));
                 EXPECT_EQ(s.C(), static_cast<double>(static_cast<float>(e.C())));
             }
         }},
        {"curve of no segments", [](CPxFile& f) { f.WriteStrsStrn(Curve(0)); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadStrsStrn().NumSegment(), 0); }},
        {"user grade reference", [](CPxFile& f) { f.WriteMaterial(4, Kavro::MAT_CONCRETE); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadMaterial(Kavro::MAT_CONCRETE), 4); }},
        {"no grade", [](CPxFile& f) { f.WriteMaterial(0, Kavro::MAT_STEEL); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadMaterial(Kavro::MAT_STEEL), -1); }},
        {"code grade without a model stays unresolved",
         [](CPxFile& f) { f.WriteMaterial(-3, Kavro::MAT_FRP); },
         [](CPxFile& f) { EXPECT_EQ(f.ReadMaterial(Kavro::MAT_FRP), CPxFile::kUnresolvedGrade); }},
        {"record, passed over by ReadToEnd",
         [](CPxFile& f)
         {
             f.WriteInt(1);
             f.WriteString(L"skipped");
             f.WriteEnd();
         },
         [](CPxFile& f)
         {
             // Only the number is read; the text is left for ReadToEnd to pass over. If it stopped
             // short, the next primitive in the list would start inside this record.
             EXPECT_EQ(f.ReadInt(), 1);
             f.ReadToEnd(Kavro::Data::FileIO::SCOPE_OBJECT);
         }},
        {"record closed by ReadEnd",
         [](CPxFile& f)
         {
             f.WriteDouble(2.0);
             f.WriteEnd();
         },
         [](CPxFile& f)
         {
             EXPECT_EQ(f.ReadDouble(), 2.0);
             // Here the record's only value has been read already, so the end mark is the next
             // thing in the file.
             f.ReadEnd();
         }},
    };
}

// The parameter is the file type handed to Session.
class RecordPrimitivesTest : public ::testing::TestWithParam<int>
{
};

TEST_P(RecordPrimitivesTest, EveryPrimitiveReadsBackWhatItsCounterpartWrote)
{
    Session session(GetParam());
    // Both loops walk this one list, which keeps the reads in the order of the writes.
    const std::vector<Primitive> primitives = Primitives();
    for (const Primitive& p : primitives)
        p.write(session.writer);
    CPxFile& reader = session.Reader();
    for (const Primitive& p : primitives)
    {
        // Names the primitive in a failure message, as the lambdas' own positions say little.
        SCOPED_TRACE(p.name);
        p.readAndCheck(reader);
    }
    // Nothing is left over: every primitive read exactly what its counterpart wrote.
    EXPECT_EQ(reader.File().Remaining(), 0u);
}

TEST_P(RecordPrimitivesTest, BooleanTextsAcceptYesYNoNAndFallBackToFalse)
{
    // The text " y " covers both surrounding blanks and lower case. Unknown and empty texts give
    // false and do not throw.
    const struct
    {
        const wchar_t* stored;
        bool expected;
    } cases[] = {{L"YES", true}, {L"Y", true},   {L" y ", true},    {L"NO", false},
                 {L"N", false},  {L"no", false}, {L"MAYBE", false}, {L"", false}};
    Session session(GetParam());
    for (const auto& c : cases)
    {
        // Stored twice because each read consumes one text: ReadBool takes the first copy and
        // ReadBOOL the second, so the 8 cases need 16 strings.
        session.writer.WriteString(c.stored);
        session.writer.WriteString(c.stored);
    }
    CPxFile& reader = session.Reader();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "stored \"" << Kavro::to_string(c.stored) << "\"");
        EXPECT_EQ(reader.ReadBool(), c.expected);
        EXPECT_EQ(reader.ReadBOOL(), c.expected);
    }
}

TEST_P(RecordPrimitivesTest, CharactersWidenWithTheirSignAndNarrowToTheLowByte)
{
    Session session(GetParam());
    // The two characters are written and read crosswise. The first is widened by CPxFile and read
    // raw through File(); the second is stored raw and narrowed by CPxFile. A plain round trip
    // would hide a mistake made the same way in both directions.
    session.writer.WriteChar(static_cast<char>(0xE9));
    session.writer.File().WriteChar(static_cast<wchar_t>(0xE9));
    CPxFile& reader = session.Reader();
    // The byte 0xE9 as a signed char is -23: the stored wide character has its upper bits set.
    const auto widened = static_cast<std::uint32_t>(reader.File().ReadChar());
    EXPECT_EQ(widened, 0xFFFFFFE9u);
    EXPECT_EQ(static_cast<unsigned char>(reader.ReadChar()), 0xE9);
}

TEST_P(RecordPrimitivesTest, CurveCountsAreCheckedBeforeAnythingGrows)
{
    Session session(GetParam());
    // Two counts followed by a single float: the first curve read must use up only the -4, and the
    // second then meets a count that the remaining data cannot satisfy.
    session.writer.WriteInt(-4);
    session.writer.WriteInt(2147483647);
    session.writer.WriteFloat(1.0f);
    CPxFile& reader = session.Reader();
    // A negative count reads nothing more: the next count is still there.
    EXPECT_EQ(reader.ReadStrsStrn().NumSegment(), 0);
    // The exception type matters. Reserving room for the huge count first would more likely end in
    // bad_alloc or length_error, and neither of them is a runtime_error.
    EXPECT_THROW(reader.ReadStrsStrn(), std::runtime_error);
}

TEST_P(RecordPrimitivesTest, TruncatedRecordThrowsTheRecordFileError)
{
    Session session(GetParam());
    session.writer.WriteStrsStrn(Curve(2));
    session.writer.WriteString(L"a text cut short");
    const std::vector<std::uint8_t>& whole = session.out.Bytes();
    // Starts after the signature, because that is read outside the expected throw, and stops one
    // byte short of the whole, so at least one byte is missing on every pass.
    for (size_t cut = CDataFile::kSignatureSize; cut < whole.size(); ++cut)
    {
        SCOPED_TRACE(::testing::Message() << "cut at " << cut);
        CMemoryStream stream(std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
        CPxFile reader;
        reader.SetFile(CDataFile(&stream, session.type, FILEMODE_READ));
        reader.File().ReadSignature();
        // Either call may be the one that throws: an early cut already stops the curve, a late one
        // leaves the curve intact and stops the text.
        EXPECT_THROW(
            {
                reader.ReadStrsStrn();
                reader.ReadString();
            },
            std::runtime_error);
    }
}

// The names depend on one of the two file types being 0. Otherwise both would be called "Text",
// and googletest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(BinaryAndText, RecordPrimitivesTest,
                         ::testing::Values(FILETYPE_BINARY, FILETYPE_TEXT),
                         [](const auto& param) { return param.param == 0 ? "Binary" : "Text"; });

TEST(RecordPrimitivesTest, OldGradeReferencesMapToTodaysCodeGrades)
{
    // Several stored numbers can share one result. The concrete rows fit a second run lying 14
    // below the first: -15 and -25 give what -1 and -11 give, -28 gives what -14 gives, and -29
    // falls to -1. The steel number comes back unchanged.
    const struct
    {
        Kavro::MatType type;
        int stored;
        int expected;
    } numbers[] = {
        {Kavro::MAT_CONCRETE, -1, -1},       {Kavro::MAT_CONCRETE, -11, -11},
        {Kavro::MAT_CONCRETE, -12, -12},     {Kavro::MAT_CONCRETE, -14, -12},
        {Kavro::MAT_CONCRETE, -15, -1},      {Kavro::MAT_CONCRETE, -25, -11},
        {Kavro::MAT_CONCRETE, -28, -12},     {Kavro::MAT_CONCRETE, -29, -1},
        {Kavro::MAT_REINFORCEMENT, -9, -1},  {Kavro::MAT_REINFORCEMENT, -11, -2},
        {Kavro::MAT_REINFORCEMENT, -7, -3},  {Kavro::MAT_REINFORCEMENT, -12, -101},
        {Kavro::MAT_REINFORCEMENT, -13, -1}, {Kavro::MAT_STEEL, -7, -7},
    };
    for (const auto& n : numbers)
    {
        SCOPED_TRACE(::testing::Message() << "type " << n.type << " stored " << n.stored);
        EXPECT_EQ(CPxFile::OldGradeNumber(n.type, n.stored), n.expected);
    }
    EXPECT_EQ(CPxFile::OldGradeName(Kavro::MAT_CONCRETE, L"C120_5400"), -12);
    EXPECT_EQ(CPxFile::OldGradeName(Kavro::MAT_REINFORCEMENT, L"1770_HK8110"), -101);
    // Exact texts only.
    EXPECT_EQ(CPxFile::OldGradeName(Kavro::MAT_CONCRETE, L"c25_8110"), 0);
    // The result 0 means that nothing matched for the given material type.
    EXPECT_EQ(CPxFile::OldGradeName(Kavro::MAT_STEEL, L"C25_8110"), 0);
}

TEST(ModuleRecordHeaderTest, CountIsOneOrTheGivenCountWhateverKeyInfoHolds)
{
    using Kavro::Data::CKeyParam;
    const Kavro::Util::CVersion version(7, 1);
    for (const Kavro::Data::Key key : {400012, 400111, 999999})
    {
        SCOPED_TRACE(key);
        // Serves as the reference for key and name only. Its count is not compared, since the
        // header takes its count from elsewhere.
        const CKeyParam info = Kavro::Data::KeyInfo(key);
        const CKeyParam one = Kavro::ModuleRecordHeader(key, version, L"Pellix");
        EXPECT_EQ(one.count, 1);
        EXPECT_EQ(one.key, info.key);
        EXPECT_EQ(one.name, info.name);
        EXPECT_EQ(one.version, version);
        EXPECT_EQ(one.storage, L"Pellix");
        // A given count of 0 is kept and not raised to the 1 that the other function sets.
        const CKeyParam none = Kavro::ModuleRecordHeaderWithCount(key, version, 0, L"Pellix");
        EXPECT_EQ(none.count, 0);
        EXPECT_EQ(none.key, key);
        EXPECT_EQ(none.name, info.name);
        EXPECT_EQ(Kavro::ModuleRecordHeaderWithCount(key, version, 12, L"S").count, 12);
    }
}

TEST(CurveTableTest, MadeWithBracketsAndListSeparatorAndClonedIndependently)
{
    using Kavro::Data::CTableD;
    CTableD table(13, 7);
    EXPECT_TRUE(table.Name().empty());
    EXPECT_TRUE(table.Title().empty() && table.XLabel().empty() && table.YLabel().empty());
    EXPECT_EQ(table.OpenBracket(), L'(');
    EXPECT_EQ(table.CloseBracket(), L')');
    EXPECT_EQ(table.Separator(), Kavro::ListSeparator());
    EXPECT_EQ(Kavro::ListSeparator(), L";");

    table.SetName(L"C30/37 compression");
    table.SetTitle(L"Stress-strain");
    table.Add(0.0, 0.0);
    table.Add(0.0035, 20e6);
    // The caller owns the clone, so it goes straight into a unique_ptr.
    std::unique_ptr<CTableD> clone(table.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Name(), L"C30/37 compression");
    EXPECT_EQ(clone->Title(), L"Stress-strain");
    EXPECT_EQ(clone->XDimension(), 13);
    EXPECT_EQ(clone->YDimension(), 7);
    // Compared before the changes below, which are meant to make the two differ.
    EXPECT_EQ(*clone, table);

    // Changes points, name and label of the clone only. The original must still have its 2 points,
    // old name and empty label, which fails if the two share storage.
    clone->Add(0.01, 0.0);
    clone->SetName(L"changed");
    clone->SetXLabel(L"strain");
    EXPECT_EQ(table.NumPoints(), 2);
    EXPECT_EQ(table.Name(), L"C30/37 compression");
    EXPECT_TRUE(table.XLabel().empty());
}

} // namespace
