/*
 * Checks that values, nested records and module headers written through a CDataFile come back
 * unchanged, and that damaged input throws a std::runtime_error telling what was found and where.
 * Most tests write into a memory stream, copy its bytes into a second stream and read them with a
 * separate CDataFile. The reads are const methods yet move the stream forward, so their order must
 * mirror the writes. A signature opens each record file, and a record ends at its end mark.
 * Further tests cover version and count checks, a disk file and the text form.
 */
#include "VmData/DataFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace DataFileTestLocal
{
using namespace Kavro::Data;
using namespace Kavro::Data::FileIO;
using ::testing::HasSubstr;

namespace
{

// Builds the header parameters for both modules and nested records: the writer picks the form by
// whether a record is still open. The second version part is fixed at 1, and the tests compare
// only the major number that comes back.
CKeyParam Module(Key key, int count, int major, const wchar_t* name)
{
    CKeyParam param;
    param.key = key;
    param.count = count;
    param.version = Kavro::Util::CVersion(major, 1);
    param.name = name;
    return param;
}

/// A writer and a reader over the same bytes.
struct Files
{
    CMemoryStream stream;
    // The writer keeps a pointer to the stream above it. Members are constructed in declaration
    // order and destroyed in reverse, so the stream must stay declared first.
    CDataFile writer{&stream, FILETYPE_BINARY, FILEMODE_WRITE};

    // Copies the bytes into a fresh stream, so reading starts at offset 0 and leaves the writer's
    // stream alone. The caller must keep the result in a variable that outlives its reader, which
    // holds only a pointer.
    CMemoryStream ReadStream() const { return CMemoryStream(stream.Bytes()); }
};

// Runs the action and returns its message so that tests can match parts of the text. Only
// std::runtime_error is caught; another exception type passes through and fails the test. The
// fixed text "no error" marks a run that did not throw.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(DataFileTest, EveryValueReadsBackAsWritten)
{
    Files files;
    CDataFile& w = files.writer;
    w.WriteSignature();
    w.WriteInt(-123456789);
    w.WriteFloat(1.5f);
    w.WriteDouble(-2.25e-300);
    w.WriteDouble(std::numeric_limits<double>::infinity());
    w.WriteDouble(std::numeric_limits<double>::quiet_NaN());
    // Mixes characters of different encoded lengths; the last lies beyond 16 bits, so it takes two
    // units where wchar_t is 16 bits wide.
    w.WriteString(L"Stahl \u00e4\u00df \u4e2d \U0001F600");
    w.WriteString(L"");
    w.WriteChar(L'\u00e9');
    w.WriteBool(true, L"YES", L"NO");
    w.WriteBool(false, L"YES", L"NO");
    // The next three strings are read back as flags, which shows that a flag is stored as an
    // ordinary string.
    w.WriteString(L" y ");
    w.WriteString(L"N");
    w.WriteString(L"MAYBE");
    w.WriteVdouble2({0.1, -0.2});
    w.WriteVsingle3({1.0f, 2.0f, 3.0f});
    w.WriteDouble(0.1);   // read as float
    w.WriteFloat(0.25f);  // read as double
    w.WriteDouble(1e300); // beyond the float range

    CMemoryStream in = files.ReadStream();
    const CDataFile r(&in);
    r.ReadSignature();
    EXPECT_EQ(r.ReadInt(), -123456789);
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_EQ(r.ReadDouble(0), -2.25e-300);
    EXPECT_EQ(r.ReadDouble(0), std::numeric_limits<double>::infinity());
    // NaN compares unequal even to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(r.ReadDouble(0)));
    EXPECT_EQ(r.ReadString(), L"Stahl \u00e4\u00df \u4e2d \U0001F600");
    EXPECT_EQ(r.ReadString(), L"");
    EXPECT_EQ(r.ReadChar(), L'\u00e9');
    // Where a match is expected, the fallback passed is the opposite of the expected result, so a
    // failed match cannot go unnoticed. " y " matches the alternative Y despite its blanks and
    // lower case.
    EXPECT_TRUE(r.ReadBool(false, L"YES|Y", L"NO|N"));
    EXPECT_FALSE(r.ReadBool(true, L"YES|Y", L"NO|N"));
    EXPECT_TRUE(r.ReadBool(false, L"YES|Y", L"NO|N"));
    EXPECT_EQ(r.ReadBOOL(true, L"YES|Y", L"NO|N"), 0);
    EXPECT_TRUE(r.ReadBool(true, L"YES|Y", L"NO|N")); // neither: the fallback
    EXPECT_EQ(r.ReadVdouble2(), Vec2<double>(0.1, -0.2));
    EXPECT_EQ(r.ReadVsingle3(), Vec3<float>(1.0f, 2.0f, 3.0f));
    // Reading a stored double as float rounds it to the nearest float, which is the value of the
    // literal 0.1f. The other direction is exact, since 0.25 has an exact float form.
    EXPECT_EQ(r.ReadFloat(), 0.1f);
    EXPECT_EQ(r.ReadDouble(true), 0.25);
    // A double too large for a float becomes infinity; it does not throw.
    EXPECT_EQ(r.ReadFloat(), std::numeric_limits<float>::infinity());
    // Nothing may be left over: a read that took too few bytes would show here even if its value
    // was right.
    EXPECT_EQ(r.Remaining(), 0u);
    Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KString name;
    // At the end of the file ReadHeader reports false and does not throw, which is what lets
    // callers use it as a loop condition.
    EXPECT_FALSE(r.ReadHeader(key, count, version, name));
}

TEST(DataFileTest, HeadersNestAndReadIntGivesTheirVersion)
{
    Files files;
    CDataFile& w = files.writer;
    w.WriteSignature();
    w.WriteHeader(Module(402000, 1, 4, L"Result"), false); // no record open: a module
    w.WriteInt(7);
    w.WriteHeader(Module(300001, 1, 3, L"Plane"), false); // inside: a nested record
    w.WriteDouble(1.0);
    w.WriteEnd(false);
    // The first end mark closed the nested record and this one closes the module. Its count is 1,
    // so no record stays open and the next header becomes a module again.
    w.WriteEnd(false);
    w.WriteHeader(Module(402002, 1, 9, L"Crack"), false); // closed again: a module
    w.WriteEnd(false);

    CMemoryStream in = files.ReadStream();
    const CDataFile r(&in);
    Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KString name;
    // No ReadSignature call is needed first, because ReadHeader deals with the signature itself.
    ASSERT_TRUE(r.ReadHeader(key, count, version, name));
    EXPECT_EQ(key, 402000);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(name, L"Result");
    // ReadHeader has already handed out the module's version, 4, so ReadInt goes on to the first
    // stored value.
    EXPECT_EQ(r.ReadInt(), 7);
    EXPECT_EQ(r.ReadInt(), 3); // the nested header's version
    EXPECT_EQ(r.ReadDouble(0), 1.0);
    r.ReadEnd(false, false);
    r.ReadEnd(false, false);
    // A record that reads its own version first takes it from the module header.
    EXPECT_EQ(r.ReadInt(), 9);
    r.ReadEnd(false, false);
    EXPECT_FALSE(r.ReadHeader(key, count, version, name));
}

TEST(DataFileTest, ReaderThatStopsEarlyFindsTheNextModule)
{
    Files files;
    CDataFile& w = files.writer;
    w.WriteSignature();
    w.WriteString(L"file header text before any module");
    for (int module = 0; module < 3; ++module)
    {
        // With a count of 2 the module holds two objects, each closed by its own end mark. The
        // next pass writes a module, not a nested record, only because both marks have been
        // written by then.
        w.WriteHeader(Module(400100 + module, 2, 1, L"M"), false);
        w.WriteInt(module);
        w.WriteString(L"rest");
        w.WriteHeader(Module(300001, 1, 1, L"P"), false);
        w.WriteDouble(2.0);
        w.WriteEnd(false);
        w.WriteEnd(false);
        w.WriteInt(99); // a second object
        w.WriteEnd(false);
    }

    struct Case
    {
        const char* name;
        std::function<void(const CDataFile&)> partialRead;
    };
    // Each entry leaves the reader at a different depth in the module. ReadToObjectEnd, for
    // instance, passes the first object but leaves the second, with its value 99, unread.
    const Case cases[] = {
        {"nothing read", [](const CDataFile&) {}},
        {"first value read", [](const CDataFile& r) { r.ReadInt(); }},
        {"stopped inside the nested record",
         [](const CDataFile& r)
         {
             r.ReadInt();
             r.ReadString();
             r.ReadInt();
         }},
        {"skipped to the module end", [](const CDataFile& r) { r.ReadToModuleEnd(); }},
        {"one object skipped", [](const CDataFile& r) { r.ReadToObjectEnd(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemoryStream in = files.ReadStream();
        const CDataFile r(&in);
        Key key = 0;
        int count = 0;
        int version = 0;
        Kavro::KString name;
        std::vector<Key> keys;
        // ReadHeader has to find the next module from wherever the partial read stopped. It must
        // also pass over the text before the first module and must not report the nested 300001
        // headers.
        while (r.ReadHeader(key, count, version, name))
        {
            keys.push_back(key);
            c.partialRead(r);
        }
        EXPECT_EQ(keys, (std::vector<Key>{400100, 400101, 400102}));
    }
}

TEST(DataFileTest, ReadEndPassesOverUnreadNestedRecords)
{
    Files files;
    CDataFile& w = files.writer;
    w.WriteSignature();
    w.WriteHeader(Module(402000, 1, 1, L"Outer"), false);
    w.WriteInt(1);
    w.WriteHeader(Module(300001, 1, 1, L"Inner"), false);
    w.WriteHeader(Module(300002, 1, 1, L"Innermost"), false);
    w.WriteString(L"deep");
    w.WriteEnd(false);
    w.WriteEnd(false);
    w.WriteEnd(false);
    w.WriteInt(42); // after the record

    CMemoryStream in = files.ReadStream();
    const CDataFile r(&in);
    r.ReadSignature();
    EXPECT_EQ(r.ReadInt(), 1); // version from the module header
    EXPECT_EQ(r.ReadInt(), 1); // first value
    // One call has to match nested headers with their end marks. Stopping at the first mark, that
    // of the innermost record, would leave the reader inside the outer record and the next ReadInt
    // would not give 42.
    r.ReadEnd(false, false);   // passes over both nested records
    EXPECT_EQ(r.ReadInt(), 42);
}

TEST(DataFileTest, MalformedFilesThrowWithRecordAndOffset)
{
    // A valid file: signature (8 bytes), module header at offset 8, then an INT and an END.
    Files files;
    files.writer.WriteSignature();
    files.writer.WriteHeader(Module(402002, 1, 3, L"Crack"), false);
    files.writer.WriteInt(5);
    files.writer.WriteEnd(false);
    // The layout is signature 0 to 7, header 8 to 33, INT 34 to 38 (a tag and four bytes) and end
    // mark at 39, 40 bytes in all. The cases below count on these positions.
    const std::vector<std::uint8_t> valid = files.stream.Bytes();
    // Module header: tag(1) key(4) count(4) versions(8) length(4) "Crack"(5) = 26 bytes.
    const size_t intOffset = 8 + 26;

    // Reads each module as one object holding one INT, which fits the valid file exactly, so an
    // error comes from the damage done to the bytes.
    auto readAll = [](const std::vector<std::uint8_t>& bytes)
    {
        CMemoryStream in(bytes);
        const CDataFile r(&in);
        Key key = 0;
        int count = 0;
        int version = 0;
        Kavro::KString name;
        while (r.ReadHeader(key, count, version, name))
        {
            r.ReadInt();
            r.ReadEnd(false, false);
        }
    };
    auto withByte = [&](size_t offset, std::uint8_t value)
    {
        std::vector<std::uint8_t> bytes = valid;
        bytes[offset] = value;
        return bytes;
    };
    // The value is copied in the machine's own byte order, so the cases rely on the file storing
    // its integers the same way.
    auto withInt = [&](size_t offset, std::uint32_t value)
    {
        std::vector<std::uint8_t> bytes = valid;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    // Field positions follow from the header layout: the count sits 5 bytes into the header (tag
    // 1, key 4) and the name length 17 bytes in (plus count 4 and versions 8). Value and header
    // errors give the offset just after the tag, so a cut INT at 34 is reported at 35, while a
    // wrong tag is reported at its own offset. The 6 bytes left are the INT's 5 and the end mark.
    const Case cases[] = {
        {"truncated inside the value",
         std::vector<std::uint8_t>(valid.begin(), valid.begin() + intOffset + 3),
         "the file ends inside an INT at offset 35 in module 402002 \"Crack\""},
        {"truncated before the end mark", std::vector<std::uint8_t>(valid.begin(), valid.end() - 1),
         "the file ends before the end mark of the record at offset 39 in module 402002"},
        {"truncated inside the header",
         std::vector<std::uint8_t>(valid.begin(), valid.begin() + 12),
         "the file ends inside a module header at offset 9"},
        {"garbled tag", withByte(intOffset, 0x41),
         "an INT was expected, unknown token found at offset 34"},
        {"garbled tag while skipping", withByte(valid.size() - 1, 0x00),
         "unknown token 0x00 at offset 39"},
        {"oversized name length", withInt(8 + 17, 0x7FFFFFF0u),
         "a module name of 2147483632 bytes"},
        {"oversized record count", withInt(8 + 5, 1000000u),
         "record count 1000000 does not fit in the 6 bytes left at offset 9"},
        {"negative record count", withInt(8 + 5, 0xFFFFFFFFu), "record count -1 does not fit"},
        {"no signature", withByte(0, 'X'),
         "does not begin with the record-file signature at offset 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(ErrorOf([&] { readAll(c.bytes); }), HasSubstr(c.expected));
    }
    // Every shorter prefix of the file fails cleanly; the signature alone is an empty file.
    for (size_t length = 0; length < valid.size(); ++length)
    {
        if (length == CDataFile::kSignatureSize)
            continue;
        SCOPED_TRACE(length);
        const std::string error = ErrorOf(
            [&] {
                readAll({valid.begin(), valid.begin() + static_cast<long>(length)});
            });
        // Lengths 0 to 7 cut the signature, 9 to 33 the module header and 34 to 39 the record, and
        // each must give an error with this prefix.
        EXPECT_THAT(error, HasSubstr("Record file:"));
    }
    // The undamaged bytes must pass the same reader, or the failures above would prove nothing.
    EXPECT_EQ(ErrorOf([&] { readAll(valid); }), "no error");
}

TEST(DataFileTest, TypeMismatchNamesBothTypes)
{
    Files longer;
    longer.writer.WriteSignature();
    longer.writer.WriteString(L"text");
    CMemoryStream in2 = longer.ReadStream();
    const CDataFile r2(&in2);
    r2.ReadSignature();
    EXPECT_THAT(ErrorOf([&] { r2.ReadDouble(0); }),
                HasSubstr("a DOUBLE was expected, STRING found at offset 8"));
    // A CDataFile without a stream reports the problem as an exception like the others.
    EXPECT_THAT(ErrorOf([&] { CDataFile().ReadInt(); }), HasSubstr("no file is attached"));
}

TEST(DataFileTest, SignatureIsNeverTheDosMark)
{
    Files files;
    files.writer.WriteSignature();
    files.writer.WriteString(L"KAVRO");
    const std::vector<std::uint8_t>& bytes = files.stream.Bytes();
    // Stops the test here if there are too few bytes, because the iterators below reach up to
    // begin() + 7.
    ASSERT_GE(bytes.size(), 7u);
    // The older reader's test: skip two characters, compare the next five with "KAVRO".
    EXPECT_NE(std::string(bytes.begin() + 2, bytes.begin() + 7), "KAVRO");

    // A DOS-era file: ReadChar yields its leading characters, and it is not a record file.
    const std::string dos = "\x1b\x02KAVRO 3.1 data";
    CMemoryStream in(reinterpret_cast<const std::uint8_t*>(dos.data()), dos.size());
    const CDataFile r(&in);
    std::wstring leading;
    for (int i = 0; i < 7; ++i)
        leading += r.ReadChar();
    EXPECT_EQ(leading.substr(2), L"KAVRO");
    EXPECT_FALSE(r.HasSignature());
    // The character reads have moved the stream on, so it is rewound for ReadHeader to meet the
    // first bytes of the file.
    in.Seek(0);
    Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KString name;
    EXPECT_THAT(ErrorOf([&] { r.ReadHeader(key, count, version, name); }), HasSubstr("signature"));
}

TEST(DataFileTest, VersionAndCountChecks)
{
    // A file version from 1 up to the class's major version 3 is accepted in binary form. Version
    // 4 is too new, -1 is invalid, and the text form is refused even for 2, which lies within the
    // range.
    const Kavro::Util::CVersion classVersion(3, 1);
    EXPECT_NO_THROW(CDataFile::ModuleVersionCheck(classVersion, FILETYPE_BINARY, 3));
    EXPECT_NO_THROW(CDataFile::ModuleVersionCheck(classVersion, FILETYPE_BINARY, 1));
    EXPECT_THROW(CDataFile::ModuleVersionCheck(classVersion, FILETYPE_BINARY, 4),
                 std::runtime_error);
    EXPECT_THROW(CDataFile::ModuleVersionCheck(classVersion, FILETYPE_TEXT, 2), std::runtime_error);
    EXPECT_THROW(CDataFile::ModuleVersionCheck(classVersion, FILETYPE_BINARY, -1),
                 std::runtime_error);
    CDataFile file;
    file.SetVersion(5);
    EXPECT_THROW(file.ModuleVersionCheck(classVersion), std::runtime_error);

    Files files;
    for (int i = 0; i < 4; ++i)
        files.writer.WriteDouble(i);
    CMemoryStream in = files.ReadStream();
    const CDataFile r(&in);
    // A double takes 9 bytes, a tag and 8 of data, so four fill the 36 bytes and just fit. Eight
    // would need 72. CheckCount works from the bytes left, so this stream needs no signature.
    EXPECT_NO_THROW(r.CheckCount(4, CDataFile::kMinDoubleBytes, "points"));
    EXPECT_THAT(ErrorOf([&] { r.CheckCount(8, 9, "points"); }),
                HasSubstr("points: count 8 does not fit in the 36 bytes left at offset 0"));
    EXPECT_THROW(r.CheckCount(-1, 9, "points"), std::runtime_error);
}

TEST(DataFileTest, DiskFileRoundTrip)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("pellix_datafile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ".bin");
    {
        // The inner scope destroys the writer and then the stream before the file is opened again
        // for reading.
        CDiskStream out;
        ASSERT_TRUE(out.Open(path.string(), CDiskStream::OPEN_WRITE));
        CDataFile w(&out, FILETYPE_BINARY, FILEMODE_WRITE);
        EXPECT_EQ(w.Mode(), FILEMODE_WRITE);
        w.WriteSignature();
        w.WriteHeader(Module(400016, 1, 1, L"State"), false);
        w.WriteInt(3);
        w.WriteEnd(false);
    }
    CDiskStream in;
    ASSERT_TRUE(in.Open(path.string(), CDiskStream::OPEN_READ));
    const CDataFile r(&in);
    Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KString name;
    ASSERT_TRUE(r.ReadHeader(key, count, version, name));
    EXPECT_EQ(key, 400016);
    EXPECT_EQ(r.ReadInt(), 3);
    // Closed before the removal, since some platforms refuse to delete a file that is still open.
    in.Close();
    std::filesystem::remove(path);
    CDiskStream missing;
    EXPECT_FALSE(
        missing.Open((path.parent_path() / "no_such_dir" / "x").string(), CDiskStream::OPEN_READ));
}

TEST(DataFileTest, IntegerFlagsReadAsBOOLInBothForms)
{
    for (const int type : {FILETYPE_BINARY, FILETYPE_TEXT})
    {
        SCOPED_TRACE(type);
        CMemoryStream stream;
        CDataFile w(&stream, type, FILEMODE_WRITE);
        w.WriteSignature();
        w.WriteInt(1);
        w.WriteInt(0);
        w.WriteInt(-7);
        w.WriteBool(true, L"YES", L"NO");
        w.WriteDouble(1.0);
        // The reader must be given the same type as the writer, as the two forms differ.
        CMemoryStream in(stream.Bytes());
        const CDataFile r(&in, type, FILEMODE_READ);
        r.ReadSignature();
        // Flags may be stored as an INT or as a string. A nonzero INT, even -7, gives exactly 1,
        // and the fallbacks for the INT flags are again the opposite of the expected result.
        EXPECT_EQ(r.ReadBOOL(false, L"YES|Y", L"NO|N"), 1);
        EXPECT_EQ(r.ReadBOOL(true, L"YES|Y", L"NO|N"), 0);
        EXPECT_EQ(r.ReadBOOL(false, L"YES|Y", L"NO|N"), 1);
        EXPECT_EQ(r.ReadBOOL(false, L"YES|Y", L"NO|N"), 1);
        // Any other token is no flag.
        EXPECT_THAT(ErrorOf([&] { r.ReadBOOL(false, L"YES|Y", L"NO|N"); }),
                    HasSubstr("a STRING was expected, DOUBLE found"));
    }
}

} // namespace DataFileTestLocal
