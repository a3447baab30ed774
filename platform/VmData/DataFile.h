#pragma once

// The record file: typed values in modules and records, in a little-endian tagged token form.
//
// Byte form. A file written by this class begins with an 8-byte signature ("\x89PXRF\r\n\x1a";
// it never holds "KAVRO", the mark of the older DOS-era files, at bytes 2 to 6). Then tokens,
// each one tag byte and its payload (integers are little-endian two's complement, floats IEEE):
//
//   INT            0xC1  int32
//   FLOAT          0xC2  float32
//   DOUBLE         0xC3  float64
//   STRING         0xC4  uint32 byte length, UTF-8 bytes
//   CHAR           0xC5  uint32 code point
//   END            0xC6  (none)                          closes a record
//   RECORD_HEADER  0xC7  int32 key, int32 version        opens a record nested in another
//   MODULE_HEADER  0xC8  int32 key, int32 record count, int32 binary version, int32 text version,
//                        uint32 byte length, UTF-8 name   opens a module
//
// A module is its header, its records and the end marks that close them. `WriteHeader` writes a
// module header when no record is open and a nested record header inside one; `WriteEnd` closes
// the innermost open record. Booleans are stored as the texts the caller gives ("YES"/"NO").
//
// Reading is const: the only read position is the underlying file's (`CFileStream`), so one
// record file (and its copies over the same stream) serves one thread at a time. Every read
// checks the token's type and size; a type mismatch, a short file, a garbled tag or a length or
// count beyond what the file still holds throws std::runtime_error with the offset and, when a
// module header has been read, the module's key and name. Floats and doubles read as either width.
//
// Text form (`Type()` 1, `FILETYPE_TEXT`). The same tokens as UTF-8 text, one a line: the file
// begins with the 8 bytes "#PXRF-TX", and every token is a line feed, its name (INT, FLOAT,
// DOUBLE, STRING, CHAR, END, RECORD_HEADER, MODULE_HEADER) and its payload fields, each after one
// blank: integers in decimal, floats and doubles in the shortest decimal text that reads back to
// the same value ("inf", "-inf", "nan" included), texts as their byte length, a colon and the
// UTF-8 bytes as they are (line feeds included). Module headers carry both version numbers in
// either form; a nested record header carries the number of the file's form. Reading checks the
// text as the binary form checks its bytes. Any other type reads and writes the binary form.
//
// Separators. `Separator()` gives the character that keyword text files written beside a record
// file of that type put between a line's fields: ',' for the binary (0) and the text (1) form
// alike, and ',' for any other type.

#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Kavro::Data::FileIO
{

/// Whether the record file reads or writes.
enum FileMode : int
{
    FILEMODE_READ = 0,
    FILEMODE_WRITE = 1,
};

/// Form of the record file, as `Type()` reports it.
enum FileType : int
{
    FILETYPE_BINARY = 0,
    FILETYPE_TEXT = 1,
};

/// What `ReadToEnd` passes over.
enum Scope : int
{
    SCOPE_OBJECT = 1, ///< the rest of the current record, to its end mark
    SCOPE_MODULE = 2, ///< the rest of the current module, to the next module header
};

class CDataFile
{
public:
    /// Size of the signature at the start of a file.
    static constexpr size_t kSignatureSize = 8;

    /// A record file over `file` (not owned; may be null and attached later), of file type `type`
    /// (`FileType`) and mode `mode` (`FileMode`: 0 read, 1 write).
    explicit CDataFile(CFileStream* file = nullptr, int type = FILETYPE_BINARY,
                       int mode = FILEMODE_READ);
    CDataFile(const CDataFile&) = default;
    CDataFile& operator=(const CDataFile&) = default;
    virtual ~CDataFile() = default;

    void SetFile(CFileStream* file) { m_file = file; }
    CFileStream* File() const { return m_file; }
    void SetType(int type) { m_type = type; }
    int Type() const { return m_type; }
    /// True unless the type is text (1).
    bool IsBinary() const { return m_type != FILETYPE_TEXT; }
    /// The field separator of the keyword text files of this file type (see above).
    wchar_t Separator() const { return L','; }
    void SetMode(FileMode mode) { m_mode = mode; }
    FileMode Mode() const { return m_mode; }
    /// Kept for the older readers' set-up; texts are always UTF-8 in this form.
    void SetUnicode(bool unicode) { m_unicode = unicode; }
    bool IsUnicode() const { return m_unicode; }
    void SetLegacyCodepage(int codepage) { m_codepage = codepage; }
    int LegacyCodepage() const { return m_codepage; }

    /// The version of the module being read, as `ModuleVersionCheck(CVersion)` and the readers
    /// see it. `text` is kept for the callers; the number is stored as given.
    void SetVersion(int version, bool text = false);
    int Version() const { return m_version; }

    /// Position of the underlying file, in bytes from the start.
    std::uint64_t Offset() const;
    /// Bytes from the position to the end of the file.
    std::uint64_t Remaining() const;

    // ---- signature ----
    /// Writes the signature; a file's first write.
    void WriteSignature();
    /// Reads the signature at the position; throws std::runtime_error when the bytes differ.
    void ReadSignature() const;
    /// Whether the underlying file begins with the signature; leaves the position unchanged.
    bool HasSignature() const;

    // ---- writing ----
    void WriteInt(int value);
    /// `dimension` is the unit dimension of the value; values are stored in base units, so it is
    /// accepted for the callers and not stored.
    void WriteFloat(float value, int dimension = 0);
    void WriteDouble(double value, int dimension = 0);
    void WriteString(std::wstring_view text);
    void WriteChar(wchar_t character);
    /// Writes `yes` or `no` as a text.
    void WriteBool(bool value, std::wstring_view yes, std::wstring_view no);
    void WriteVsingle2(const Vec2<float>& value, int dimension = 0);
    void WriteVsingle3(const Vec3<float>& value, int dimension = 0);
    void WriteVdouble2(const Vec2<double>& value, int dimension = 0);
    void WriteVdouble3(const Vec3<double>& value, int dimension = 0);
    /// Opens a module (no record open) or a nested record (inside one) described by `param`.
    /// `newLine` is kept for the callers; it only matters to the text form.
    void WriteHeader(const CKeyParam& param, bool newLine);
    /// Closes the innermost open record. `newLine` as for `WriteHeader`.
    void WriteEnd(bool newLine);

    // ---- reading ----
    /// An INT token; a record or module header read here is consumed and gives its version (the
    /// binary number, or the text number for a text-type file).
    int ReadInt() const;
    float ReadFloat(int dimension = 0) const;
    double ReadDouble(int dimension = 0) const;
    /// The older readers' form: `single` says the value was once stored in single precision;
    /// either width is read here.
    double ReadDouble(bool single) const;
    KavroString<wchar_t> ReadString() const;
    /// A CHAR token; inside the first `kSignatureSize` bytes of the file the raw byte there, so
    /// that a reader can look at a file's leading characters whatever wrote it.
    wchar_t ReadChar() const;
    /// A text compared, trimmed and without regard to case, with the alternatives of `yes` and
    /// `no` ("YES|Y"): true, false, or `fallback` when it matches neither.
    bool ReadBool(bool fallback, std::wstring_view yes, std::wstring_view no) const;
    /// As `ReadBool`, as an int 0/1; an INT token reads as well (non-zero is true).
    int ReadBOOL(bool fallback, std::wstring_view yes, std::wstring_view no) const;
    Vec2<float> ReadVsingle2(int dimension = 0) const;
    Vec3<float> ReadVsingle3(int dimension = 0) const;
    Vec2<double> ReadVdouble2(int dimension = 0) const;
    Vec3<double> ReadVdouble3(int dimension = 0) const;

    /// Passes over the rest of the current record, nested records included, and its end mark.
    /// The flags are kept for the callers. Throws when a module header or the end of the file
    /// comes first (the position is left before that header).
    void ReadEnd(bool optional, bool newLine) const;
    /// Passes over the rest of the current record (`SCOPE_OBJECT`) or module (`SCOPE_MODULE`).
    void ReadToEnd(Scope scope) const;
    void ReadToObjectEnd() const { ReadToEnd(SCOPE_OBJECT); }
    /// Passes over everything up to the next module header (left unread) or the end of the file.
    void ReadToModuleEnd() const { ReadToEnd(SCOPE_MODULE); }

    /// Finds the next module header from the position, passing over whatever of the current
    /// module is unread, and reads it. False at the end of the file. Throws on a garbled file or
    /// a record count beyond the bytes left.
    bool ReadHeader(Key& key, int& count, int& version, KavroString<wchar_t>& name) const;

    /// Checks a stored record version against the newest the class reads (`classVersion`'s binary
    /// number, or its text number for a text-type file). Throws std::runtime_error for a newer or
    /// a negative stored version.
    static void ModuleVersionCheck(const Util::CVersion& classVersion, int type, int stored);
    /// The same for the module version set by `SetVersion`.
    void ModuleVersionCheck(const Util::CVersion& classVersion) const;

    /// Checks a count read from the file before it is used: throws std::runtime_error naming
    /// `what` and the offset when `count` is negative or `count` items of at least
    /// `minBytesEach` bytes would not fit in the bytes left.
    void CheckCount(int count, size_t minBytesEach, std::string_view what) const;

    /// Smallest size in bytes of a token holding a double (what `CheckCount` wants per double).
    static constexpr size_t kMinDoubleBytes = 5; // a float token may stand for a double

private:
    enum Tag : std::uint8_t
    {
        TAG_INT = 0xC1,
        TAG_FLOAT = 0xC2,
        TAG_DOUBLE = 0xC3,
        TAG_STRING = 0xC4,
        TAG_CHAR = 0xC5,
        TAG_END = 0xC6,
        TAG_RECORD_HEADER = 0xC7,
        TAG_MODULE_HEADER = 0xC8,
    };

    CFileStream& Stream() const;
    void WriteBytes(const void* data, size_t size);
    void WriteTag(Tag tag);
    void WriteRawInt(std::int32_t value);
    void WriteRawFloat(float value);
    void WriteRawDouble(double value);
    void WriteRawText(std::wstring_view text);
    /// The signature of the file's form.
    const std::uint8_t* Signature() const;
    void ReadBytes(void* data, size_t size, const char* what) const;
    /// Text form: the byte `lead`, then the characters up to a blank, a line end, `stop` or the
    /// end of the file (left unread).
    std::string ReadTextField(const char* what, char lead, char stop) const;
    /// The next token's tag; false at the end of the file.
    bool TryReadTag(std::uint8_t& tag) const;
    std::uint8_t ReadTag(const char* expected) const;
    std::int32_t ReadRawInt(const char* what) const;
    /// The payload of a FLOAT (`isDouble` false) or DOUBLE token.
    double ReadRawReal(bool isDouble, const char* what) const;
    std::string ReadRawText(const char* what) const;
    /// Reads the payload of a token whose tag has been read, to pass over it; throws for an
    /// unknown tag.
    void SkipPayload(std::uint8_t tag, std::uint64_t tagOffset) const;
    void ReadModuleHeaderPayload(Key& key, int& count, int& version,
                                 KavroString<wchar_t>& name) const;
    void SkipSignatureAtStart() const;
    [[noreturn]] void Fail(std::uint64_t offset, const std::string& why) const;

    CFileStream* m_file = nullptr;
    int m_type = FILETYPE_BINARY;
    FileMode m_mode = FILEMODE_READ;
    bool m_unicode = true;
    int m_codepage = 0;
    int m_version = 0;
    int m_writeDepth = 0; ///< records opened by WriteHeader and not yet closed
    // The module last read, named in error messages.
    mutable Key m_contextKey = 0;
    mutable KavroString<wchar_t> m_contextName;
};

} // namespace Kavro::Data::FileIO
