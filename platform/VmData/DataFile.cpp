/*
 * Writes and reads a stream of tagged tokens over a CFileStream, in a binary or a text form chosen
 * by IsBinary(). The typed writers emit a tag and then a raw payload; the typed readers check the
 * tag before they take the payload. Modules hold records: the write depth decides which header
 * WriteHeader emits, and ReadHeader scans forward to the next module. The read methods are const
 * yet move the shared stream position, so fields must be read in the order they were written.
 * Errors are thrown through Fail, which adds the offset and the last module header read.
 */
#include "VmData/DataFile.h"

#include "VmUtil/StringConv.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Kavro::Data::FileIO
{
namespace
{

constexpr std::array<std::uint8_t, CDataFile::kSignatureSize> kSignature = {0x89, 'P',  'X',  'R',
                                                                            'F',  '\r', '\n', 0x1A};
constexpr std::array<std::uint8_t, CDataFile::kSignatureSize> kTextSignature = {'#', 'P', 'X', 'R',
                                                                                'F', '-', 'T', 'X'};

// Longest number field of the text form; a longer run is taken as a garbled file.
constexpr size_t kMaxNumberChars = 40;

// Longest text a token may hold; longer lengths are taken as a garbled file.
constexpr std::uint32_t kMaxTextBytes = 64u * 1024u * 1024u;

// Its own inverse, so writers and readers both call it. On a big-endian machine 0x11223344 becomes
// 0x44332211; on a little-endian one the value passes unchanged.
std::uint32_t ToLittle(std::uint32_t value)
{
    if constexpr (std::endian::native == std::endian::big)
        return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) |
               (value >> 24);
    return value;
}

std::uint64_t ToLittle(std::uint64_t value)
{
    if constexpr (std::endian::native == std::endian::big)
    {
        // The low half is swapped and moved up, the high half is swapped and moved down, which
        // together reverse all eight bytes.
        return (static_cast<std::uint64_t>(ToLittle(static_cast<std::uint32_t>(value))) << 32) |
               ToLittle(static_cast<std::uint32_t>(value >> 32));
    }
    return value;
}

const char* TagName(std::uint8_t tag);

/// The tag of a token name of the text form; 0 for a name that is none.
std::uint8_t TagOfName(std::string_view name)
{
    // The bounds must span the tags TagName knows; a tag added past 0xC8 would be written in text
    // form but not recognised on reading. Zero can signal failure because no tag has that value.
    for (std::uint8_t tag = 0xC1; tag <= 0xC8; ++tag)
    {
        if (name == TagName(tag))
            return tag;
    }
    return 0;
}

const char* TagName(std::uint8_t tag)
{
    switch (tag)
    {
    case 0xC1:
        return "INT";
    case 0xC2:
        return "FLOAT";
    case 0xC3:
        return "DOUBLE";
    case 0xC4:
        return "STRING";
    case 0xC5:
        return "CHAR";
    case 0xC6:
        return "END";
    case 0xC7:
        return "RECORD_HEADER";
    case 0xC8:
        return "MODULE_HEADER";
    default:
        return "unknown token";
    }
}

float NarrowToFloat(double value)
{
    // A double beyond the float range has no float value; the conversion itself would be
    // undefined, so it saturates to the infinity of its sign.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    // NaN and the infinities skip the range test above and convert as they are; 1e39 has already
    // become +infinity there.
    return static_cast<float>(value);
}

/// Whether `text` equals one of the '|'-separated alternatives of `pattern`.
bool MatchesAlternative(std::wstring_view text, std::wstring_view pattern)
{
    while (true)
    {
        // With no bar left, `bar` is npos and substr takes the whole rest, so the last alternative
        // is compared before the loop ends. Only the pattern's pieces are trimmed here; the caller
        // trims the text.
        const size_t bar = pattern.find(L'|');
        if (EqualNoCase(text, TrimView(pattern.substr(0, bar))))
            return true;
        if (bar == std::wstring_view::npos)
            return false;
        pattern.remove_prefix(bar + 1);
    }
}

} // namespace

// A mode other than FILEMODE_WRITE becomes read mode. The file may be null: Offset and Remaining
// then give 0, and Stream throws.
CDataFile::CDataFile(CFileStream* file, int type, int mode)
    : m_file(file), m_type(type), m_mode(mode == FILEMODE_WRITE ? FILEMODE_WRITE : FILEMODE_READ)
{
}

// The number kept here is what the one-argument ModuleVersionCheck compares, so it has to be set
// before that check.
void CDataFile::SetVersion(int version, bool /*text*/)
{
    m_version = version;
}

std::uint64_t CDataFile::Offset() const
{
    return m_file == nullptr ? 0 : m_file->Position();
}

std::uint64_t CDataFile::Remaining() const
{
    if (m_file == nullptr)
        return 0;
    const std::uint64_t length = m_file->Length();
    const std::uint64_t position = m_file->Position();
    // Position and length are unsigned, so a position past the end must give 0 rather than wrap to
    // a huge count that would let the size checks pass.
    return position < length ? length - position : 0;
}

CFileStream& CDataFile::Stream() const
{
    if (m_file == nullptr)
        throw std::runtime_error("Record file: no file is attached");
    return *m_file;
}

// Ends every path that calls it by throwing. The module part appears only once a module header
// with a nonzero key has been read, giving for example: offset 120 in module 7 "Name".
void CDataFile::Fail(std::uint64_t offset, const std::string& why) const
{
    std::string where = fmt::format("offset {}", offset);
    if (m_contextKey != 0)
        where += fmt::format(" in module {} \"{}\"", m_contextKey, to_string(m_contextName));
    throw std::runtime_error(fmt::format("Record file: {} at {}", why, where));
}

// ---- signature ----

const std::uint8_t* CDataFile::Signature() const
{
    return IsBinary() ? kSignature.data() : kTextSignature.data();
}

// Writes at the current position, so it has to come before any token: HasSignature and
// SkipSignatureAtStart look for the signature at offset 0.
void CDataFile::WriteSignature()
{
    WriteBytes(Signature(), kSignatureSize);
}

// Reads from the current position and leaves the stream just behind the signature, unlike
// HasSignature, which looks at offset 0 and puts the position back.
void CDataFile::ReadSignature() const
{
    const std::uint64_t offset = Offset();
    std::array<std::uint8_t, kSignatureSize> bytes{};
    if (Stream().Read(bytes.data(), bytes.size()) != bytes.size() ||
        std::memcmp(bytes.data(), Signature(), kSignatureSize) != 0)
        Fail(offset, "the file does not begin with the record-file signature");
}

bool CDataFile::HasSignature() const
{
    CFileStream& stream = Stream();
    const std::uint64_t position = stream.Position();
    stream.Seek(0);
    std::array<std::uint8_t, kSignatureSize> bytes{};
    // The byte count is tested first, so a file shorter than the signature gives false instead of
    // comparing the zero-filled rest.
    const bool found = stream.Read(bytes.data(), bytes.size()) == bytes.size() &&
                       std::memcmp(bytes.data(), Signature(), kSignatureSize) == 0;
    stream.Seek(position);
    return found;
}

// Makes ReadHeader callable again and again: an offset below 8 rewinds and checks the signature,
// while 8 or more means reading is already among the tokens and the position stays.
void CDataFile::SkipSignatureAtStart() const
{
    if (Offset() >= kSignatureSize)
        return;
    Stream().Seek(0);
    ReadSignature();
}

// ---- writing ----

void CDataFile::WriteBytes(const void* data, size_t size)
{
    Stream().Write(data, size);
}

void CDataFile::WriteTag(Tag tag)
{
    if (!IsBinary())
    {
        // The newline comes before the name, not after the payload, so it also ends the previous
        // token's last field. An INT of 5 is written as a newline followed by "INT 5".
        const std::string line = fmt::format("\n{}", TagName(tag));
        WriteBytes(line.data(), line.size());
        return;
    }
    const std::uint8_t byte = tag;
    WriteBytes(&byte, 1);
}

// The text form puts one space before the number; ReadRawInt demands exactly that lead character,
// so the two must change together.
void CDataFile::WriteRawInt(std::int32_t value)
{
    if (!IsBinary())
    {
        const std::string field = fmt::format(" {}", value);
        WriteBytes(field.data(), field.size());
        return;
    }
    const std::uint32_t bits = ToLittle(static_cast<std::uint32_t>(value));
    WriteBytes(&bits, sizeof bits);
}

void CDataFile::WriteRawFloat(float value)
{
    if (!IsBinary())
    {
        // The shortest text that reads back to the same float.
        std::array<char, kMaxNumberChars> text{};
        text[0] = ' ';
        const auto result = std::to_chars(text.data() + 1, text.data() + text.size(), value);
        WriteBytes(text.data(), static_cast<size_t>(result.ptr - text.data()));
        return;
    }
    const std::uint32_t bits = ToLittle(std::bit_cast<std::uint32_t>(value));
    WriteBytes(&bits, sizeof bits);
}

void CDataFile::WriteRawDouble(double value)
{
    if (!IsBinary())
    {
        std::array<char, kMaxNumberChars> text{};
        text[0] = ' ';
        // The shortest form that reads back to the same double takes at most 24 characters, so the
        // 39 left after the space are enough.
        const auto result = std::to_chars(text.data() + 1, text.data() + text.size(), value);
        WriteBytes(text.data(), static_cast<size_t>(result.ptr - text.data()));
        return;
    }
    const std::uint64_t bits = ToLittle(std::bit_cast<std::uint64_t>(value));
    WriteBytes(&bits, sizeof bits);
}

void CDataFile::WriteRawText(std::wstring_view text)
{
    const std::string utf8 = to_string(text);
    // Checked before the length is cast to 32 bits, and against the same limit ReadRawText
    // applies, so a text that gets written is not refused for its size on reading.
    if (utf8.size() > kMaxTextBytes)
        throw std::runtime_error(
            fmt::format("Record file: a text of {} bytes is too long to write", utf8.size()));
    if (!IsBinary())
    {
        // The length counts UTF-8 bytes, not characters: a single "é" gives " 2:" and two bytes.
        // Because the reader goes by this count, the text itself may hold spaces, colons and
        // newlines.
        const std::string field = fmt::format(" {}:", utf8.size());
        WriteBytes(field.data(), field.size());
        WriteBytes(utf8.data(), utf8.size());
        return;
    }
    const std::uint32_t length = ToLittle(static_cast<std::uint32_t>(utf8.size()));
    WriteBytes(&length, sizeof length);
    WriteBytes(utf8.data(), utf8.size());
}

void CDataFile::WriteInt(int value)
{
    WriteTag(TAG_INT);
    WriteRawInt(value);
}

void CDataFile::WriteFloat(float value, int /*dimension*/)
{
    WriteTag(TAG_FLOAT);
    WriteRawFloat(value);
}

void CDataFile::WriteDouble(double value, int /*dimension*/)
{
    WriteTag(TAG_DOUBLE);
    WriteRawDouble(value);
}

void CDataFile::WriteString(std::wstring_view text)
{
    WriteTag(TAG_STRING);
    WriteRawText(text);
}

void CDataFile::WriteChar(wchar_t character)
{
    WriteTag(TAG_CHAR);
    // Stored as a 32-bit integer, so the field has the same size whether wchar_t is 2 or 4 bytes
    // wide.
    WriteRawInt(static_cast<std::int32_t>(character));
}

// The chosen word is written whole, so pass a single word here and not a '|'-separated list such
// as ReadBool accepts.
void CDataFile::WriteBool(bool value, std::wstring_view yes, std::wstring_view no)
{
    WriteString(value ? yes : no);
}

// A vector has no tag of its own: its components are separate FLOAT or DOUBLE tokens in x, y, z
// order, which the matching read method repeats.
void CDataFile::WriteVsingle2(const Vec2<float>& value, int dimension)
{
    WriteFloat(value.x, dimension);
    WriteFloat(value.y, dimension);
}

void CDataFile::WriteVsingle3(const Vec3<float>& value, int dimension)
{
    WriteFloat(value.x, dimension);
    WriteFloat(value.y, dimension);
    WriteFloat(value.z, dimension);
}

void CDataFile::WriteVdouble2(const Vec2<double>& value, int dimension)
{
    WriteDouble(value.x, dimension);
    WriteDouble(value.y, dimension);
}

void CDataFile::WriteVdouble3(const Vec3<double>& value, int dimension)
{
    WriteDouble(value.x, dimension);
    WriteDouble(value.y, dimension);
    WriteDouble(value.z, dimension);
}

// At depth 0 this opens a module, deeper down a record. Each call needs its own WriteEnd; if one
// is left out, the next module is written as a record header without count and name.
void CDataFile::WriteHeader(const CKeyParam& param, bool /*newLine*/)
{
    if (m_writeDepth == 0)
    {
        WriteTag(TAG_MODULE_HEADER);
        WriteRawInt(param.key);
        WriteRawInt(param.count);
        WriteRawInt(param.version.Major());
        WriteRawInt(param.version.Minor());
        WriteRawText(param.name);
    }
    else
    {
        WriteTag(TAG_RECORD_HEADER);
        WriteRawInt(param.key);
        // A record keeps only the version number of its own form, major for binary and minor for
        // text, while a module header carries both. ModuleVersionCheck picks by the same rule.
        WriteRawInt(IsBinary() ? param.version.Major() : param.version.Minor());
    }
    ++m_writeDepth;
}

void CDataFile::WriteEnd(bool /*newLine*/)
{
    WriteTag(TAG_END);
    // A surplus call still writes its END, but the depth stays at 0 so that the next header is a
    // module header again.
    if (m_writeDepth > 0)
        --m_writeDepth;
}

// ---- reading ----

void CDataFile::ReadBytes(void* data, size_t size, const char* what) const
{
    // Taken before the read, so the message points at the start of the damaged field and not at
    // the end of the file.
    const std::uint64_t offset = Offset();
    if (Stream().Read(data, size) != size)
        Fail(offset, fmt::format("the file ends inside {}", what));
}

// Takes one text field after its lead character and leaves the character that ends it unread. From
// " 12" followed by a newline it returns "12" and stops at the newline, where the next tag begins.
std::string CDataFile::ReadTextField(const char* what, char lead, char stop) const
{
    CFileStream& stream = Stream();
    const std::uint64_t offset = stream.Position();
    char first = 0;
    if (stream.Read(&first, 1) != 1)
        Fail(offset, fmt::format("the file ends inside {}", what));
    if (first != lead)
        Fail(offset, fmt::format("{} is garbled", what));
    const std::uint64_t start = stream.Position();
    // One byte more than the longest field, so that a field of 40 characters still has its
    // terminator in the buffer.
    std::array<char, kMaxNumberChars + 1> buffer{};
    const size_t got = stream.Read(buffer.data(), buffer.size());
    size_t length = 0;
    while (length < got && buffer[length] != ' ' && buffer[length] != '\n' &&
           buffer[length] != stop)
        ++length;
    // A full buffer without a terminator means the field is too long. A shorter read without one
    // means the file ended, and the end of the file closes the field like a terminator.
    if (length == got && got == buffer.size())
        Fail(offset, fmt::format("{} is too long", what));
    if (length == 0)
        Fail(offset, fmt::format("{} is empty", what));
    // The block read usually runs into the following tokens, so the position is put back to the
    // end of this field.
    stream.Seek(start + length);
    return std::string(buffer.data(), length);
}

// Returns false only when no byte is left, which lets callers tell a regular end of file from a
// damaged token; the latter throws.
bool CDataFile::TryReadTag(std::uint8_t& tag) const
{
    CFileStream& stream = Stream();
    const std::uint64_t offset = stream.Position();
    std::uint8_t byte = 0;
    if (stream.Read(&byte, 1) != 1)
        return false;
    // A binary tag is returned unchecked. The callers' default branches reject unknown bytes,
    // whereas an unknown text name already fails here.
    if (IsBinary())
    {
        tag = byte;
        return true;
    }
    if (byte != '\n')
        Fail(offset, "a token does not begin a line");
    // A name that is no token's keeps the first letter's byte, which no tag has, so the callers
    // report it as an unknown token.
    stream.Seek(offset);
    const std::string name = ReadTextField("a token name", '\n', ' ');
    tag = TagOfName(name);
    if (tag == 0)
        Fail(offset, fmt::format("unknown token \"{}\"", name.substr(0, 16)));
    return true;
}

std::uint8_t CDataFile::ReadTag(const char* expected) const
{
    const std::uint64_t offset = Offset();
    std::uint8_t tag = 0;
    if (!TryReadTag(tag))
        Fail(offset, fmt::format("the file ends where {} was expected", expected));
    return tag;
}

std::int32_t CDataFile::ReadRawInt(const char* what) const
{
    if (!IsBinary())
    {
        const std::uint64_t offset = Offset();
        const std::string field = ReadTextField(what, ' ', ' ');
        std::int32_t value = 0;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        // The whole field must be consumed: "12x" stops at the x and is rejected, and 2147483648
        // is rejected as out of range.
        if (result.ec != std::errc{} || result.ptr != field.data() + field.size())
            Fail(offset, fmt::format("{} holds \"{}\", not a 32-bit integer", what, field));
        return value;
    }
    std::uint32_t bits = 0;
    ReadBytes(&bits, sizeof bits, what);
    return static_cast<std::int32_t>(ToLittle(bits));
}

double CDataFile::ReadRawReal(bool isDouble, const char* what) const
{
    if (!IsBinary())
    {
        const std::uint64_t offset = Offset();
        const std::string field = ReadTextField(what, ' ', ' ');
        const char* end = field.data() + field.size();
        std::from_chars_result result{};
        double value = 0.0;
        if (isDouble)
        {
            result = std::from_chars(field.data(), end, value);
        }
        else
        {
            // Parsed as a float and then widened. Parsing as a double and narrowing later would
            // round twice and could miss the float that was written.
            float single = 0.0f;
            result = std::from_chars(field.data(), end, single);
            value = single;
        }
        if (result.ec != std::errc{} || result.ptr != end)
            Fail(offset, fmt::format("{} holds \"{}\", not a number", what, field));
        return value;
    }
    if (isDouble)
    {
        std::uint64_t bits = 0;
        ReadBytes(&bits, sizeof bits, what);
        return std::bit_cast<double>(ToLittle(bits));
    }
    std::uint32_t bits = 0;
    ReadBytes(&bits, sizeof bits, what);
    return static_cast<double>(std::bit_cast<float>(ToLittle(bits)));
}

std::string CDataFile::ReadRawText(const char* what) const
{
    const std::uint64_t offset = Offset();
    std::uint32_t length = 0;
    if (!IsBinary())
    {
        // ':' ends the length field but stays unread, so it has to be consumed below before the
        // text bytes begin.
        const std::string field = ReadTextField(what, ' ', ':');
        const auto result = std::from_chars(field.data(), field.data() + field.size(), length);
        if (result.ec != std::errc{} || result.ptr != field.data() + field.size())
            Fail(offset, fmt::format("{} has the length \"{}\"", what, field));
        char colon = 0;
        ReadBytes(&colon, 1, what);
        if (colon != ':')
            Fail(offset, fmt::format("{} is garbled", what));
    }
    else
    {
        ReadBytes(&length, sizeof length, what);
        length = ToLittle(length);
    }
    // Tested before the string is allocated, so a garbled length cannot ask for gigabytes of
    // memory.
    if (length > kMaxTextBytes || length > Remaining())
        Fail(offset, fmt::format("{} of {} bytes is longer than the {} bytes left", what, length,
                                 Remaining()));
    std::string text(length, '\0');
    ReadBytes(text.data(), length, what);
    return text;
}

void CDataFile::ReadModuleHeaderPayload(Key& key, int& count, int& version,
                                        KavroString<wchar_t>& name) const
{
    const std::uint64_t offset = Offset();
    const Key readKey = ReadRawInt("a module header");
    const int readCount = ReadRawInt("a module header");
    const int binaryVersion = ReadRawInt("a module header");
    const int textVersion = ReadRawInt("a module header");
    const std::string readName = ReadRawText("a module name");
    // Set before the count is checked, so that the error already names this module. The context
    // then holds for later errors until another module header is read.
    m_contextKey = readKey;
    m_contextName = to_wstring(readName);
    // Each record takes at least one byte, so a count above the bytes left cannot be right. The
    // caller's variables are assigned only after this test and stay untouched when it throws.
    if (readCount < 0 || static_cast<std::uint64_t>(readCount) > Remaining())
        Fail(offset, fmt::format("the module's record count {} does not fit in the {} bytes left",
                                 readCount, Remaining()));
    key = readKey;
    count = readCount;
    version = IsBinary() ? binaryVersion : textVersion;
    name = m_contextName;
}

// Tokens carry no common size field, so skipping means reading each payload by its own layout. A
// new tag needs a case here, or ReadToEnd and ReadHeader cannot get past it.
void CDataFile::SkipPayload(std::uint8_t tag, std::uint64_t tagOffset) const
{
    switch (tag)
    {
    case TAG_INT:
    case TAG_CHAR:
        ReadRawInt(TagName(tag));
        return;
    case TAG_FLOAT:
        ReadRawReal(false, "a FLOAT");
        return;
    case TAG_DOUBLE:
        ReadRawReal(true, "a DOUBLE");
        return;
    case TAG_STRING:
        ReadRawText("a STRING");
        return;
    case TAG_END:
        return;
    case TAG_RECORD_HEADER:
        ReadRawInt("a record header");
        ReadRawInt("a record header");
        return;
    case TAG_MODULE_HEADER:
    {
        Key key = 0;
        int count = 0;
        int version = 0;
        KavroString<wchar_t> name;
        ReadModuleHeaderPayload(key, count, version, name);
        return;
    }
    default:
        Fail(tagOffset, fmt::format("unknown token 0x{:02X}", tag));
    }
}

// Also accepts a header in place of an INT and returns its version: a record header's key is read
// and dropped, and a module header yields the version of the file's form.
int CDataFile::ReadInt() const
{
    const std::uint64_t offset = Offset();
    const std::uint8_t tag = ReadTag("an INT");
    switch (tag)
    {
    case TAG_INT:
        return ReadRawInt("an INT");
    case TAG_RECORD_HEADER:
    {
        ReadRawInt("a record header");
        return ReadRawInt("a record header");
    }
    case TAG_MODULE_HEADER:
    {
        Key key = 0;
        int count = 0;
        int version = 0;
        KavroString<wchar_t> name;
        ReadModuleHeaderPayload(key, count, version, name);
        return version;
    }
    default:
        Fail(offset, fmt::format("an INT was expected, {} found", TagName(tag)));
    }
}

double CDataFile::ReadDouble(int /*dimension*/) const
{
    const std::uint64_t offset = Offset();
    const std::uint8_t tag = ReadTag("a DOUBLE");
    // The tag in the file decides the width, so a field written as FLOAT can be read as a double
    // and the other way round through ReadFloat.
    if (tag == TAG_DOUBLE)
        return ReadRawReal(true, "a DOUBLE");
    if (tag == TAG_FLOAT)
        return ReadRawReal(false, "a FLOAT");
    Fail(offset, fmt::format("a DOUBLE was expected, {} found", TagName(tag)));
}

double CDataFile::ReadDouble(bool /*single*/) const
{
    // The literal 0 is an int and selects the dimension overload; a bool argument would make this
    // method call itself.
    return ReadDouble(0);
}

float CDataFile::ReadFloat(int dimension) const
{
    return NarrowToFloat(ReadDouble(dimension));
}

KavroString<wchar_t> CDataFile::ReadString() const
{
    const std::uint64_t offset = Offset();
    const std::uint8_t tag = ReadTag("a STRING");
    if (tag != TAG_STRING)
        Fail(offset, fmt::format("a STRING was expected, {} found", TagName(tag)));
    return to_wstring(ReadRawText("a STRING"));
}

wchar_t CDataFile::ReadChar() const
{
    const std::uint64_t offset = Offset();
    // Offsets 0 to 7 lie inside the signature, which has no tags, so those bytes are returned raw
    // one by one. From offset 8 on, a CHAR token is required.
    if (offset < kSignatureSize)
    {
        std::uint8_t byte = 0;
        ReadBytes(&byte, 1, "the file's leading characters");
        return static_cast<wchar_t>(byte);
    }
    const std::uint8_t tag = ReadTag("a CHAR");
    if (tag != TAG_CHAR)
        Fail(offset, fmt::format("a CHAR was expected, {} found", TagName(tag)));
    return static_cast<wchar_t>(ReadRawInt("a CHAR"));
}

// The fallback covers only a text that matches neither list; a token that is not a STRING throws.
// `yes` is tried first and wins if a word is in both.
bool CDataFile::ReadBool(bool fallback, std::wstring_view yes, std::wstring_view no) const
{
    const KavroString<wchar_t> text = ReadString();
    const std::wstring_view trimmed = TrimView(text);
    if (MatchesAlternative(trimmed, yes))
        return true;
    if (MatchesAlternative(trimmed, no))
        return false;
    return fallback;
}

int CDataFile::ReadBOOL(bool fallback, std::wstring_view yes, std::wstring_view no) const
{
    // Older writers stored this kind of flag as an integer; both forms read.
    const std::uint64_t offset = Offset();
    const std::uint8_t tag = ReadTag("a boolean");
    if (tag == TAG_INT)
        return ReadRawInt("a boolean") != 0 ? 1 : 0;
    // The tag has already been consumed, so go back to let ReadBool read the complete STRING
    // token.
    Stream().Seek(offset);
    return ReadBool(fallback, yes, no) ? 1 : 0;
}

Vec2<float> CDataFile::ReadVsingle2(int dimension) const
{
    Vec2<float> value;
    // Separate statements fix the reading order; as arguments of one call, the two reads could run
    // in either order and swap x and y.
    value.x = ReadFloat(dimension);
    value.y = ReadFloat(dimension);
    return value;
}

Vec3<float> CDataFile::ReadVsingle3(int dimension) const
{
    Vec3<float> value;
    value.x = ReadFloat(dimension);
    value.y = ReadFloat(dimension);
    value.z = ReadFloat(dimension);
    return value;
}

Vec2<double> CDataFile::ReadVdouble2(int dimension) const
{
    Vec2<double> value;
    value.x = ReadDouble(dimension);
    value.y = ReadDouble(dimension);
    return value;
}

Vec3<double> CDataFile::ReadVdouble3(int dimension) const
{
    Vec3<double> value;
    value.x = ReadDouble(dimension);
    value.y = ReadDouble(dimension);
    value.z = ReadDouble(dimension);
    return value;
}

// Does more than take one END: fields and nested records still unread in the current record are
// skipped too, so a reader may stop before the record's last field.
void CDataFile::ReadEnd(bool /*optional*/, bool /*newLine*/) const
{
    ReadToEnd(SCOPE_OBJECT);
}

void CDataFile::ReadToEnd(Scope scope) const
{
    if (scope != SCOPE_OBJECT && scope != SCOPE_MODULE)
        throw std::invalid_argument(
            fmt::format("Record file: no such read scope {}", static_cast<int>(scope)));
    CFileStream& stream = Stream();
    // Records opened since the call. With INT, RECORD_HEADER, FLOAT, END, END left, depth goes to
    // 1 at the header and back to 0 at the first END, and the second END returns.
    int depth = 0;
    while (true)
    {
        const std::uint64_t offset = stream.Position();
        std::uint8_t tag = 0;
        if (!TryReadTag(tag))
        {
            // A module has no end condition other than the next module header or the end of the
            // file, so its END tokens are skipped like the rest. Inside a record, running out of
            // data is an error.
            if (scope == SCOPE_MODULE)
                return;
            Fail(offset, "the file ends before the end mark of the record");
        }
        if (tag == TAG_MODULE_HEADER)
        {
            // Leave the header for ReadHeader, so that a caller can go on with the next module.
            stream.Seek(offset);
            if (scope == SCOPE_MODULE)
                return;
            Fail(offset, "a module header comes before the end mark of the record");
        }
        if (scope == SCOPE_OBJECT)
        {
            if (tag == TAG_END)
            {
                if (depth == 0)
                    return;
                --depth;
                continue;
            }
            if (tag == TAG_RECORD_HEADER)
                ++depth;
        }
        SkipPayload(tag, offset);
    }
}

// Skips what is left of the current module, so it can be called right after a partly read one. At
// the end of the file it returns false and leaves the output arguments as they were.
bool CDataFile::ReadHeader(Key& key, int& count, int& version, KavroString<wchar_t>& name) const
{
    SkipSignatureAtStart();
    CFileStream& stream = Stream();
    while (true)
    {
        const std::uint64_t offset = stream.Position();
        std::uint8_t tag = 0;
        if (!TryReadTag(tag))
            return false;
        if (tag == TAG_MODULE_HEADER)
        {
            ReadModuleHeaderPayload(key, count, version, name);
            return true;
        }
        SkipPayload(tag, offset);
    }
}

void CDataFile::ModuleVersionCheck(const Util::CVersion& classVersion, int type, int stored)
{
    // For a class version of 3.12 a binary record may have version 0 to 3 and a text record 0 to
    // 12. Older versions pass, so the reading code has to handle them itself.
    const int newest = type == FILETYPE_TEXT ? classVersion.Minor() : classVersion.Major();
    if (stored < 0)
        throw std::runtime_error(fmt::format("Record file: invalid record version {}", stored));
    if (stored > newest)
        throw std::runtime_error(fmt::format(
            "Record file: the record has version {}, newer than version {} that this program reads",
            stored, newest));
}

void CDataFile::ModuleVersionCheck(const Util::CVersion& classVersion) const
{
    ModuleVersionCheck(classVersion, m_type, m_version);
}

// Meant to run before storage is reserved for `count` items. A `minBytesEach` of 0 turns off the
// upper limit, but a negative count still fails.
void CDataFile::CheckCount(int count, size_t minBytesEach, std::string_view what) const
{
    const std::uint64_t left = Remaining();
    // Dividing avoids the overflow that count * minBytesEach could cause. With 100 bytes left and
    // 8 per item, 100 / 8 gives 12, so 12 items pass and 13 fail.
    if (count < 0 || (minBytesEach > 0 && static_cast<std::uint64_t>(count) > left / minBytesEach))
        Fail(Offset(),
             fmt::format("{}: count {} does not fit in the {} bytes left", what, count, left));
}

} // namespace Kavro::Data::FileIO
