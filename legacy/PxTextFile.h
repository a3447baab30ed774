#pragma once

// The comma-separated keyword text file of the older project model: one record a line, a
// keyword and then its fields. Reads and writes a file, or an in-memory text.

#include "PxExport.h"
#include "VmData/DataFile.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"
#include "legacy/TextBuffer.h"
#include "mfc/App.h"
#include "mfc/File.h"

namespace Kavro::LegacyData
{
class CPellixData;
}

namespace Kavro
{

class PXDATA_API CPxTextFile
{
public:
    /// Largest record number a file may give to a list it grows.
    static constexpr int kMaxRecordNumber = 10000;

    CPxTextFile();
    CPxTextFile(const CPxTextFile&) = delete;
    CPxTextFile& operator=(const CPxTextFile&) = delete;
    virtual ~CPxTextFile();

    void SetData(LegacyData::CPellixData* data) { m_data = data; }
    void SetSection(int section) { m_sectionMode = section; }
    void SetNumModule(int count) { m_numModule = count; }
    Data::FileIO::FileMode Mode() const { return m_dataFile.Mode(); }
    /// Records skipped by the reader since the last read began.
    int NumUnrecognised() const { return m_unrecognised; }
    const KavroString<wchar_t>& Path() const { return m_path; }

    /// Reads the file at `path`; 1 on success, 0 when it cannot be opened or read.
    int OpenRead(const KavroString<wchar_t>& path, Data::FileIO::FileType type);
    /// Writes the model to `path` through a temporary file that replaces it only on success; 1
    /// on success, 0 otherwise (the previous file is then left as it was).
    int OpenWrite(const KavroString<wchar_t>& path, Data::FileIO::FileType type);
    /// Reads the records of `text`; only this call reads from a text.
    bool BufferRead(const CString& text, bool append);
    /// Writes the whole model into `text`.
    bool BufferWrite(CString& text);
    /// Writes one module's record into `text`.
    bool BufferWrite(int module, int index, CString& text);

    int ReadData(bool append);
    int WriteData();
    int WriteModule(int module, int index);

    // ---- records: 0 done, 3 failed ----
    int Program();
    int Spec();
    int ConcCode();
    int Units();
    int Steel(int index);
    int FRPolymer(int index);
    int Analysis() { return 0; }
    int Sections(int /*index*/)
    {
        (void)Mode();
        return 0;
    }
    int Concrete(int /*index*/) { return 0; }
    int Rebar(int /*index*/) { return 0; }
    int SecCover(int /*index*/) { return 0; }
    int SecLink(int /*index*/) { return 0; }
    int SecGroup(int /*index*/, int /*group*/) { return 0; }
    int StrainPlanes(int /*index*/) { return 0; }

    // ---- the line reader and the field readers ----
    /// The next record line: its keyword in `key`, its fields left for the field readers.
    /// Blank and comment lines are skipped; a line ending in the continuation character goes
    /// on in the next. False at the end of the input.
    virtual bool ReadKey(KavroString<wchar_t>& key);
    virtual bool ReadBool();
    virtual int ReadInt();
    virtual float ReadFloat();
    virtual double ReadDouble();
    /// The next field; a quoted field comes back without its quotes and escapes.
    virtual KavroString<wchar_t> ReadString(bool upper);
    virtual Vec2<float> ReadVsingle2();

    // ---- the writers ----
    virtual void WriteStr(const KavroString<wchar_t>& text);
    virtual void WriteKey(const KavroString<wchar_t>& key);
    virtual void WriteBool(bool value);
    virtual void WriteInt(int value);
    virtual void WriteFloat(float value);
    virtual void WriteDouble(double value);
    /// One field. With `quote`, or when the text could otherwise be taken for more than one
    /// field, a comment or a continuation, it is written in double quotes with '"', '\' and
    /// line ends escaped by a backslash.
    virtual void WriteString(const KavroString<wchar_t>& text, bool quote);
    virtual void WriteVsingle2(Vec2<float> value);
    virtual void WriteObjectEnd();

private:
    bool ReadPhysicalLine(CString& line);
    bool NeedsQuotes(const KavroString<wchar_t>& text) const;

    LegacyData::CPellixData* m_data = nullptr;
    int m_sectionMode = 0;
    int m_sectionOffset = 0;
    bool m_bufferMode = false;
    Util::CTextBuffer m_buffer;
    int m_numModule = 0;
    CStdioFile m_file;
    Data::FileIO::CDataFile m_dataFile{nullptr, 0};
    KavroString<wchar_t> m_path;
    CString m_line;
    wchar_t m_separator = L',';
    wchar_t m_continuation = L'\\';
    int m_unrecognised = 0;
};

} // namespace Kavro
