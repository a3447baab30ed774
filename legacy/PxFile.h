#pragma once

// The reader and writer of the older binary project file: a record file of modules, each read
// into the older project model. This unit holds the record primitives every module operation
// reads and writes through; they forward to the record file with the older files' conventions
// (booleans as "YES"/"NO", unit dimension 0, curves as segment lists).

#include "PxExport.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CSecComp.h"
#include "VmData/DataFile.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/MatType.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"
#include "legacy/AnalParam.h"

#include <filesystem>
#include <string>

namespace Kavro
{
namespace LegacyData
{
class CPellixData;
}

class PXDATA_API CPxFile
{
public:
    CPxFile();
    CPxFile(const CPxFile&) = default;
    CPxFile& operator=(const CPxFile&) = default;
    virtual ~CPxFile();

    // ---- record primitives, in their fixed order ----
    virtual void ReadEnd();
    virtual void ReadToEnd(Data::FileIO::Scope scope);
    /// "YES" or "Y" true, "NO" or "N" false (any case, blanks around); any other text false.
    virtual bool ReadBool();
    virtual bool ReadBOOL();
    /// The low 8 bits of the stored character.
    virtual char ReadChar();
    virtual int ReadInt();
    virtual float ReadFloat();
    virtual double ReadDouble();
    /// `unused` is kept for the callers.
    virtual KavroString<wchar_t> ReadString(bool unused = false);
    /// Components start as NaN, so a failed read never leaves a plausible number behind.
    virtual Vec2<float> ReadVsingle2();
    virtual Vec3<float> ReadVsingle3();
    virtual Vec2<double> ReadVdouble2();
    virtual Vec3<double> ReadVdouble3();
    /// A stress-strain curve: a segment count, then per segment its strain and A, B, C. The count
    /// is checked against the file before anything grows; a negative count reads nothing more.
    virtual Data::Design::CMatCurveParam ReadStrsStrn();
    /// A grade reference: above 0 a user grade, 0 none (-1), below 0 followed by a code grade's
    /// name, looked up among the model's code grades and the older grade names.
    virtual int ReadMaterial(MatType type);
    /// The oldest numeric grade reference.
    virtual int ReadOldMaterial(MatType type);
    virtual void WriteEnd();
    virtual void WriteBool(bool value);
    /// The character widened with its sign, as the older files hold it.
    virtual void WriteChar(char value);
    virtual void WriteInt(int value);
    virtual void WriteFloat(float value);
    virtual void WriteDouble(double value);
    virtual void WriteString(KavroString<wchar_t> value);
    virtual void WriteVsingle2(const Vec2<float>& value);
    virtual void WriteVsingle3(const Vec3<float>& value);
    virtual void WriteVdouble2(const Vec2<double>& value);
    virtual void WriteVdouble3(const Vec3<double>& value);
    /// The segment count and, per segment, its lower strain and A, B, C as doubles.
    virtual void WriteStrsStrn(const Data::Design::CMatCurveParam& curve);
    /// `reference`; below 0 the code grade's name follows (empty when the model has no such code
    /// grade or the type is no grade type; an empty name reads back as -1).
    virtual void WriteMaterial(int reference, MatType type);

    // ---- module file: header, history, module loop, version check, write order ----
    /// Analysis parameters kept for the caller; no module reads them.
    void SetAnalParam(const LegacyData::Pellix::CAnalParam& param) { m_analParam = param; }
    const LegacyData::Pellix::CAnalParam& AnalParam() const { return m_analParam; }
    /// Kept for the caller; no module reads it.
    void SetNumModule(int count) { m_numModule = count; }
    int NumModule() const { return m_numModule; }
    /// The file was written by an older program version (set by `VersionCheckX`).
    bool IsNew() const { return m_isNew; }
    /// A module that adds an analysis task (400415, 400416) was met.
    bool UpdateTask() const { return m_updateTask; }
    /// An old analysis settings module (400010) was read.
    bool HasOldAnalysis() const { return m_hasOldAnalysis; }
    /// Unknown modules met by the last read.
    int ModulesNotRead() const { return m_modulesNotRead; }
    /// Whether the module being read is at most `version`'s binary number (binary file) or its
    /// text number (text file).
    bool VersionOK(const Util::CVersion& version) const;

    /// Reads the file header, the history and every module into the model (`SetData`), asking
    /// the user about newer and faulty modules. 1 on success; 0 when the file cannot be read or
    /// the user declines to go on (the model keeps what was read).
    int ReadDataModules();
    /// Warns when the file was written by another program version (the third part of the
    /// versions takes no part) and makes the model's program titles this program's.
    void VersionCheckX();
    /// Writes the file header, the history and the modules of the model in their fixed order.
    /// 1 on success; 0, after a warning, when anything could not be written.
    int WriteDataModules();
    /// Saves the model to `path` as a record file of `type`: the modules are written in full
    /// first, then the bytes go to a new file beside `path` that replaces it only once it is
    /// complete. A failed save leaves a file at `path` as it was. 1 on success, 0 on failure
    /// (after "Error encountered when writing file"). The record file set before is kept.
    int SaveToPath(const std::filesystem::path& path, int type = Data::FileIO::FILETYPE_BINARY);

private:
    /// The text of the newer-version question for a module.
    static KavroString<wchar_t> NewerModuleQuestion(const KavroString<wchar_t>& name);
    /// The module operation of `key`, its result (0 handled, 2 newer, 3 unreadable); an
    /// unknown key is skipped and listed in `notRead`.
    int DispatchModule(Data::Key key, int count, const KavroString<wchar_t>& name,
                       KavroString<wchar_t>& notRead);
    /// Shows the warning of a failed write.
    static void WriteFailed();

    LegacyData::Pellix::CAnalParam m_analParam;
    bool m_updateTask = false;
    int m_numModule = 0;
    bool m_isNew = false;
    bool m_hasOldAnalysis = false;

public:
    // ---- settings modules ----
    // Every module operation reads when the record file is in read mode and writes otherwise;
    // result 0 handled, 2 written by a newer version, 3 unreadable.
    int ConcCode();
    int SpecPellix();
    int Units();
    int Cover();
    int Analysis();
    int State();
    int View();
    int NatParam();
    /// The number of this program's country list for a country number stored by the
    /// integer-coded files, whose list lacked one entry after 68.
    static int OldCountryNumber(int stored);

    // ---- material modules ----
    // The user grades of each kind: read into the model's table at the number each grade
    // carries, and written from it in the layout they are read in.
    int Concrete(int count);
    /// Modules 400202 and 2046: module versions up to 5 hold the old layout.
    int Rebar(int count);
    int Steel(int count);
    int FRPolymer(int count);
    /// Old stored material types: 0 concrete, 1 steel, 2 FRP, 100 reference; else 0.
    static MatType MapMatType(int stored);
    /// No module leads to these: they read and write nothing (MaterialDesign answers 3).
    int MatConcrete(int count);
    int MatRebar(int count);
    int MatSteel(int count);
    int MatFrp(int count);
    int MaterialDesign(int count);
    /// What a grade reference reads as when it names a grade the model's code does not hold.
    static constexpr int kUnresolvedGrade = 0;
    /// One text per such reference, naming the grade (emptied when a reading starts).
    const std::vector<KavroString<wchar_t>>& GradeMessages() const { return m_gradeMessages; }

protected:
    /// Notes an unknown grade reference and answers kUnresolvedGrade.
    int UnresolvedGrade(MatType type, const KavroString<wchar_t>& what);
    /// `reference` when the model's code holds that grade (or no model is set to ask).
    int CheckedCodeGrade(MatType type, int reference, const KavroString<wchar_t>& what);
    /// Lists the unresolved grade references of the reading in one message box (at most ten).
    void ShowGradeMessages() const;

    std::vector<KavroString<wchar_t>> m_gradeMessages;

public:
    // ---- section modules ----
    int Section(int count);
    int Pellix2(int count);
    int SectionComp(int count);
    int SectionConc(int count);
    int SectionSteel(int count);
    int SectionLink(int count);
    int SectionCover(int count);
    int SectionGroup(int count);
    int SectionTmpl(int count);
    /// A hole record: its record numbers give the section, the component and, third, the
    /// hole's own number (from 1; one past the component's holes adds one).
    int SectionHole(int count);
    int SectionSmear(int count);
    /// Reads nothing (0); 3 when writing.
    int SectionLayout(int count);
    /// Why the last section module ended with 3 ("File record error", "Non-existent section",
    /// ...); empty after one that did not.
    const std::string& SectionError() const { return m_sectionError; }

protected:
    /// A component of the old section module, from the section database (read mode; true at
    /// once when writing). False when there is no section-database file or the record cannot
    /// be read.
    bool SecComp(Data::CSecComp& component);

private:
    /// The concrete component record of module 400106 before version 15.
    void ReadOldConcrete(Data::CSecComp& component, int version);
    /// Reads one entity of a per-part module and places it (PxFileSections.cpp).
    template <class Entity, class Read, class Place>
    int PlacePart(int needs, Read read, Place place);

    std::string m_sectionError;

public:
    // ---- load modules ----
    int LoadTitles(int count);
    int Load(int count);
    int AppliedStrain(int count);
    int Constraint(int count);
    int StrainPlanes(int count);
    int RefPoint();
    /// Not in the module table: reads an old cover set and drops it; writes nothing.
    int CoverSet(int count);

    // ---- analysis modules ----
    int AnalCases(int count);
    int AnalTasks(int count);
    int AnalResults(int count);
    int AnalCasesSLS(int count);
    int AnalCasesULS(int count);
    int Pellix1(int count);
    int SecRes(int count);
    int ChartNM();
    int ChartMKappa();
    int ChartMxMy();

    // ---- state ----
    void SetData(LegacyData::CPellixData* data) { m_data = data; }
    LegacyData::CPellixData* PellixData() const { return m_data; }
    /// Takes the record file by value and keeps it.
    void SetFile(Data::FileIO::CDataFile file) { m_file = file; }
    const Data::FileIO::CDataFile& File() const { return m_file; }
    Data::FileIO::CDataFile& File() { return m_file; }
    /// 0 reading, 1 writing.
    Data::FileIO::FileMode Mode() const { return m_file.Mode(); }
    /// Version of the module being read.
    int FileVersion() const { return m_moduleVersion; }
    int ModulesSkipped() const { return m_modulesSkipped; }

    /// The code grade a grade reference names when the name is no code grade of the model.
    /// Exact names; 0 when the name is none of the older names.
    static int OldGradeName(MatType type, const KavroString<wchar_t>& name);
    /// What an oldest numeric reference becomes (negative stored numbers only).
    static int OldGradeNumber(MatType type, int stored);

protected:
    /// Number (from 1) of the model's code grade of `type` named `name` exactly; 0 when none.
    int CodeGradeNumber(MatType type, const KavroString<wchar_t>& name) const;
    /// The code grade's name of a reference at most 0; empty when there is none.
    KavroString<wchar_t> CodeGradeName(MatType type, int reference) const;
    /// Shows a notice about a grade the file names but this program has no more.
    void GradeReset(const wchar_t* message);

    LegacyData::CPellixData* m_data = nullptr;
    Data::FileIO::CDataFile m_file{nullptr, 0, 0};
    int m_moduleVersion = 0;
    int m_modulesNotRead = 0;
    int m_modulesSkipped = 0;
};

} // namespace Kavro
