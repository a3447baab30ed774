#pragma once

// The comma-separated keyword text files of the older project model: one record a line, a
// keyword and then its fields. Two forms share the line reader, the field grammar, the opening
// of files and in-memory texts, the reading loop and the writing frame; each form has its own
// records.

#include "PxExport.h"
#include "VmData/DataFile.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"
#include "legacy/TextBuffer.h"
#include "mfc/App.h"
#include "mfc/File.h"

#include <stdexcept>

namespace Kavro::LegacyData
{
class CPellixData;
}

namespace Kavro
{

/// What both keyword text forms share: the members, opening, the buffer mode, the line reader,
/// the field readers and writers, the reading loop and the writing frame.
class PXDATA_API CPxTextFileBase
{
public:
    CPxTextFileBase();
    CPxTextFileBase(const CPxTextFileBase&) = delete;
    CPxTextFileBase& operator=(const CPxTextFileBase&) = delete;
    virtual ~CPxTextFileBase();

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

    /// Reads records up to "END" or the end of the input. With `append`, records that add to a
    /// list put their item after the model's items instead of at the number in the file.
    int ReadData(bool append);
    /// The header, every module of the form's order, "END"; 0 (after a message) when a module
    /// cannot be written.
    int WriteData();
    /// The record of a module id; 1 when written, 0 when it failed or the id is not the form's.
    virtual int WriteModule(int module, int index) = 0;

    // ---- the line reader and the field readers ----
    /// The next record line: its keyword in `key`, its fields left for the field readers.
    /// Blank and comment lines are skipped; a line ending in the continuation character goes
    /// on in the next. False at the end of the input.
    virtual bool ReadKey(KavroString<wchar_t>& key);
    virtual bool ReadBool();
    virtual int ReadInt();
    virtual double ReadDouble();
    /// The next field; a quoted field comes back without its quotes and escapes.
    virtual KavroString<wchar_t> ReadString(bool upper);

    // ---- the writers ----
    virtual void WriteStr(const KavroString<wchar_t>& text);
    virtual void WriteKey(const KavroString<wchar_t>& key);
    virtual void WriteBool(bool value);
    virtual void WriteInt(int value);
    virtual void WriteDouble(double value);
    /// One field. With `quote`, or when the text could otherwise be taken for more than one
    /// field, a comment or a continuation, it is written in double quotes with '"', '\' and
    /// line ends escaped by a backslash.
    virtual void WriteString(const KavroString<wchar_t>& text, bool quote);
    virtual void WriteObjectEnd();

protected:
    enum class KeyAction
    {
        Handled,
        End,
        Unknown
    };
    /// Runs the record of an upper-cased key; `index` is -1 when appending, else 0.
    virtual KeyAction Dispatch(const KavroString<wchar_t>& key, int index) = 0;
    /// Writes the form's modules in order with `RequireModule`.
    virtual void WriteModules() = 0;
    /// Writes one module; a module that cannot be written ends the writing.
    void RequireModule(int module, int index);

    /// The shape every record shares: reads in read mode, writes in write mode, nothing in any
    /// other; 0 done, 3 when a field, a rule of the record or the model refused.
    template <class Read, class Write> int Record(Read&& read, Write&& write)
    {
        const auto mode = Mode();
        if (mode != Data::FileIO::FILEMODE_READ && mode != Data::FileIO::FILEMODE_WRITE)
            return 0;
        try
        {
            if (mode == Data::FileIO::FILEMODE_READ)
                read(Model());
            else
                write(Model());
            return 0;
        }
        catch (const std::exception&)
        {
            return 3;
        }
    }

    /// Fields left on the current record line (a count taken from a line is checked against it).
    int FieldsLeft() const;
    /// The model; a record without one fails.
    LegacyData::CPellixData& Model();
    [[noreturn]] static void Fail();
    /// The number a read record stores its item at: the file's, or after the `count` items
    /// there are when appending. A number outside 1..`limit` fails the record.
    static int RecordNumber(int fileNumber, int index, int count, int limit);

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

private:
    bool ReadPhysicalLine(CString& line);
    bool NeedsQuotes(const KavroString<wchar_t>& text) const;
};

/// The first form: analysis settings, design code, units, steel and FRP grades, load titles,
/// loads, constraints and applied strains.
class PXDATA_API CPxTextFile : public CPxTextFileBase
{
public:
    /// Largest record number a file may give to a list it grows.
    static constexpr int kMaxRecordNumber = 10000;

    CPxTextFile();
    ~CPxTextFile() override;

    int WriteModule(int module, int index) override;

    // ---- records: 0 done, 3 failed ----
    int Program();
    int Spec();
    int ConcCode();
    int Units();
    int Steel(int index);
    int FRPolymer(int index);
    int LoadTitles(int index);
    int ApplLoad(int index);
    int LockStrn(int index);
    int Constraint(int index);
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

    /// Numbers are read at double precision: the file's numbers are the model's doubles.
    virtual float ReadFloat();
    virtual Vec2<float> ReadVsingle2();
    virtual void WriteFloat(float value);
    virtual void WriteVsingle2(Vec2<float> value);

protected:
    KeyAction Dispatch(const KavroString<wchar_t>& key, int index) override;
    void WriteModules() override;
};

} // namespace Kavro
