#pragma once

// Reader of the older record-structured project files.
//
// `ReadFile` opens a file, refuses DOS-era files and files written before version 8.4, walks the
// modules and keeps what the current project model can use in a model of its own and in lists
// of legacy records. Only when the whole file has been read and converted does it hand the
// result over: the converted document is built in a scratch document and assigned to the
// caller's document at the very end, so a file that fails at any point leaves the open project
// exactly as it was.
//
// Every count, length and index read from the file is checked against what the file can still
// hold before it is used, so a damaged file ends with `false` and a message, never with a crash
// or a hang.
//
// Messages. A failed read answers `false` with the reason in `error`: the file could not be
// opened, it is a DOS-era file, it was written by a version too old, or it is damaged (the
// modules that could not be read so far, or the reason with the module it was met in). A
// successful read answers `true`; `error` then holds the warnings of the open, empty when there
// are none: the modules that could not be read (unknown modules, and modules of a newer version
// than this reader knows, whose content stays at the new-document defaults), listed after
// "The following module(s) could not be read: " each followed by one blank.

#include "VmData/CConcCode.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/CSecComp.h"
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmUtil/KavroString.h"
#include "model/AnalysisCase.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/PellixSection.h"

#include <string>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// An object of the old strain-plane module: loads (kind 1), strains and constraints (others).
struct LegacyLoadRecord
{
    int identifier = 0; ///< the number case descriptions name ("L3")
    int second = 0;
    int kind = 0;
    int component = 0; ///< stored minus 1
    Vec3<double> values{0.0, 0.0, 0.0};
};

/// A load by identifier, as the case descriptions of one section combine them.
struct LegacyLoad
{
    int identifier = 0;
    AnalysisCase load;
};

/// An old strength case: a description that combines loads ("1.35L1+1.5L2"), grouped into tasks
/// by section, load state, load term and task value.
struct LegacyCaseRecord
{
    KavroString<wchar_t> name;
    int section = 0; ///< stored minus 1
    LoadState state = LOADSTATE_SLS;
    LoadTerm term = LOADTERM_LONG;
    KavroString<wchar_t> description;
    KavroString<wchar_t> secondDescription; ///< load term 4 only
    float taskValue = 0.0f;
    std::vector<float> componentValues; ///< creep coefficients per component (serviceability)
    float further1 = 0.0f;
    float further2 = 0.0f;
};

/// An old serviceability case.
struct LegacySlsCaseRecord : LegacyCaseRecord
{
    float mqMgRatio = 0.0f; ///< 0 below object version 12
};

/// A point of a reference component: the record it copies and the offset of the copy.
struct LegacyReferencePoint
{
    int index = 0;
    float y = 0.0f;
    float z = 0.0f;
};

/// A named point of a component (from version 15).
struct LegacyNamedPoint
{
    float y = 0.0f;
    float z = 0.0f;
    KavroString<wchar_t> name;
};

/// The link of a bar group.
struct LegacyLinkRecord
{
    float diameter = 0.0f;
    int materialIndex = -1; ///< stored minus 1
    KavroString<wchar_t> materialName;
    bool flag = true;
};

/// One bar line of a bar group.
struct LegacyBarRecord
{
    KavroString<wchar_t> name;
    float diameter = 0.0f;
    bool pitchFlag = false;
    int count = 0;
    int bundleSize = 1;
    float pitch = 0.0f;
    int materialIndex = -1; ///< stored minus 1
    KavroString<wchar_t> materialName;
    int barType = 0; ///< a rebar definition
    wchar_t code = L' ';
    float cover = 0.0f;
    float further1 = 0.0f;
    float further2 = 1.0f;
    Vec2<float> p1, p2, p3;
    int prestressAction = -1;
    bool flag = false;
    float prestressValue = 0.0f;
    float further3 = 0.0f;
};

/// A bar group of a concrete component.
struct LegacyBarGroupRecord
{
    KavroString<wchar_t> name;
    int groupType = 0; ///< a rebar definition
    int further = 0;
    std::vector<LegacyBarRecord> bars;
};

/// One object of the old sections module: one component and what belongs to it.
struct LegacySectionRecord
{
    KavroString<wchar_t> name;
    std::vector<LegacyReferencePoint> referencePoints;
    CSecComp component;
    bool standardCircle = false; ///< the geometry is a standard circle ("STD C ...")
    int materialIndex = -1;      ///< stored minus 1
    KavroString<wchar_t> materialName;
    std::vector<LegacyNamedPoint> namedPoints;
    std::vector<LegacyLinkRecord> links;
    std::vector<LegacyBarGroupRecord> barGroups;
};

class LegacyFileReader : public FileIO::CDataFile
{
public:
    /// Text that opens the list of modules that could not be read.
    static constexpr const wchar_t* kModulesNotRead =
        L"The following module(s) could not be read: ";

    /// A record file with no file, binary, for reading; the model a new document.
    LegacyFileReader();
    ~LegacyFileReader() override;
    LegacyFileReader(const LegacyFileReader&) = delete;
    LegacyFileReader& operator=(const LegacyFileReader&) = delete;

    /// Reads the file at `path` and, on success, replaces `document` by the converted project.
    /// `error` receives the failure (result false) or the warnings (result true); see above.
    /// Called once per reader.
    bool ReadFile(const std::wstring& path, CPellixData& document, KavroString<wchar_t>& error);
    /// The same on a byte file already open for reading (a file or a buffer).
    bool ReadStream(FileIO::CFileStream& file, CPellixData& document, KavroString<wchar_t>& error);

    // Module readers: each is called just behind its module header and returns true when it
    // read its module to the end (false for a version newer than it knows, which is passed over).
    bool ReadUnitsModule();
    bool ReadAnalysisModule();
    bool ReadCodesModule();
    bool ReadConcreteModule(int count);
    bool ReadRebarModule(int count);
    bool ReadSteelModule(int count);
    bool ReadFrpModule(int count);
    bool ReadLoadsModule(int count);
    bool ReadUlsCasesModule(int count);
    bool ReadSlsCasesModule(int count);
    bool ReadComponentsModule(int count);

    /// The group (`group` true) or bar type of a record: a text from version 8, an integer
    /// below; `standardCircle` decides "GRP_COL".
    int ReadGroupType(bool group, bool standardCircle);
    /// One section per component record, with its grade, links, bars and analysis tasks, for
    /// `document` (its grades, helpers, units and design code).
    /// @throws std::out_of_range "Unable to read <kind> material" for a grade that is neither
    /// in the file's list nor found by its name.
    std::vector<PellixSection> BuildSections(CPellixData& document);
    const std::vector<LegacySectionRecord>& SectionRecords() const { return m_sectionRecords; }

    /// Fills the loads list from the load records (kinds 0 and 1), for one section.
    void BuildLoads();
    /// Groups the strength cases of section `sectionIndex` into tasks of `section`.
    void AddUlsTasks(PellixSection& section, int sectionIndex);
    /// Groups the serviceability cases of section `sectionIndex` into tasks of `section`, with
    /// the crack settings of `code`'s family.
    void AddSlsTasks(PellixSection& section, int sectionIndex, const Design::CConcCode& code);
    /// Appends to `task` the case that `record`'s description combines; false (nothing
    /// appended) when the description holds no term.
    bool AddCaseFromDescription(AnalysisTask& task, const LegacyCaseRecord& record);

    const std::vector<LegacyLoadRecord>& LoadRecords() const { return m_loadRecords; }
    const std::vector<LegacyCaseRecord>& UlsCaseRecords() const { return m_ulsCaseRecords; }
    const std::vector<LegacySlsCaseRecord>& SlsCaseRecords() const { return m_slsCaseRecords; }
    const std::vector<LegacyLoad>& Loads() const { return m_loads; }
    /// For tests and the section builder: the records as a file would have given them.
    void SetLoadRecords(std::vector<LegacyLoadRecord> records)
    {
        m_loadRecords = std::move(records);
    }
    void SetUlsCaseRecords(std::vector<LegacyCaseRecord> records)
    {
        m_ulsCaseRecords = std::move(records);
    }
    void SetSlsCaseRecords(std::vector<LegacySlsCaseRecord> records)
    {
        m_slsCaseRecords = std::move(records);
    }

    /// A stress-strain curve as the current layouts store it, with the partial factors stored
    /// beside it.
    struct CurveRecord
    {
        Design::CMatCurveParam curve;
        double gammaF = 1.0;
        double gammaE = 1.0;
    };
    /// The part common to the four grade kinds. False when its version is newer than this
    /// reader knows: the common record is then passed over and the grade must be dropped.
    bool ReadMaterialBase(Design::CMat& grade);
    CurveRecord ReadCurveParam();
    Design::CSegment ReadCurveSegment();
    /// The curve of the old grade layouts: a count, then per segment its strain and A, B, C.
    Design::CMatCurveParam ReadOldCurveParam();
    /// The material model of a stored code of the old layouts, looked up as the negated code
    /// `code` (= -stored); 0 for a code the table does not hold.
    static int LegacyMaterialModel(int code);

    /// Hands the reader's model over to `document`: titles, units and design code, then the
    /// grades and sections read.
    void TransferToModel(CPellixData& document);

    /// The reader's own model (titles, units and design code as read so far).
    const CPellixData& Model() const { return m_model; }
    /// Version of the module being read.
    int ModuleVersion() const { return m_moduleVersion; }
    /// The grades as read, before their completion from the design code.
    const std::vector<Design::CMatConc>& ConcreteGrades() const { return m_concreteGrades; }
    const std::vector<Design::CMatRebar>& RebarGrades() const { return m_rebarGrades; }
    const std::vector<Design::CMatSteel>& SteelGrades() const { return m_steelGrades; }
    const std::vector<Design::CMatFrp>& FrpGrades() const { return m_frpGrades; }
    /// The warnings of a read, as `ReadFile` gives them after success.
    KavroString<wchar_t> Warnings() const;

private:
    /// The file checks and the module loop; false with `error` set when the file cannot be read.
    bool ReadModules(KavroString<wchar_t>& error);
    /// Treats one module by its identifier.
    void DispatchModule(Key key, int count);
    /// Names the module being read in the list of modules that could not be read.
    void NoteModuleNotRead();
    /// The object loop of the grade modules: `readObject` reads object i (1-based).
    template <class ReadObject> bool ReadObjects(int count, ReadObject readObject);
    bool ReadConcreteObject();
    bool ReadOldConcreteObject();
    bool ReadRebarObject(const Design::CConcCodeData& code);
    bool ReadOldRebarObject(const Design::CConcCodeData& code);
    /// The rebar design values the file left unset, from the design code.
    void CompleteRebarDefaults(Design::CMatRebar& grade, const Design::CConcCodeData& code) const;
    /// The old layouts' model codes, count of points (dropped) and curve, into load state `state`.
    void ReadOldModel(Design::CMat& grade, int state, bool withTension);
    /// A point table of the common part.
    CTableD ReadTable();
    /// The head of the two case records, after the object version; `sls` selects the
    /// serviceability layout.
    void ReadCaseHead(LegacyCaseRecord& record, int objectVersion, bool sls, float* ratio);
    /// Completes the grades from the document's design code and adds them to `document`.
    void TransferGrades(CPellixData& document) const;

    CPellixData m_model;
    int m_moduleVersion = 0;
    std::vector<Design::CMatConc> m_concreteGrades;
    std::vector<Design::CMatRebar> m_rebarGrades;
    std::vector<Design::CMatSteel> m_steelGrades;
    std::vector<Design::CMatFrp> m_frpGrades;

    /// A grade reference: the stored index minus 1, and the name when the index is 0.
    std::pair<int, KavroString<wchar_t>> ReadMaterialReference();
    /// The document's index of the grade a record names, by the file's list or by name.
    template <class Grade>
    int ResolveGrade(const std::vector<Grade>& read, int index, const KavroString<wchar_t>& name,
                     const char* what) const;
    /// The text a description gives the rebar grade: label, else name, quoted when longer than
    /// one character.
    KavroString<wchar_t> RebarGradeText(int index, const KavroString<wchar_t>& name) const;

    std::vector<LegacySectionRecord> m_sectionRecords;
    std::vector<LegacyLoadRecord> m_loadRecords;
    std::vector<LegacyCaseRecord> m_ulsCaseRecords;
    std::vector<LegacySlsCaseRecord> m_slsCaseRecords;
    std::vector<LegacyLoad> m_loads;
    /// Further warnings of the open, one sentence each (cases and tasks that lost content).
    std::vector<KavroString<wchar_t>> m_notes;

    /// The float that closes the common part of the grade read last.
    double m_commonClosingValue = 0.0;
    KavroString<wchar_t> m_moduleName;           ///< the module being read
    std::vector<KavroString<wchar_t>> m_notRead; ///< modules that could not be read, file order
};

template <class ReadObject>
inline bool LegacyFileReader::ReadObjects(int count, ReadObject readObject)
{
    // Each object takes at least its number and an end mark.
    CheckCount(count, 6, "objects");
    for (int i = 1; i <= count; ++i)
    {
        if (ReadInt() == i)
        {
            if (!readObject())
            {
                // A newer object: the rest of the module is left to the next header.
                NoteModuleNotRead();
                return false;
            }
        }
        ReadToObjectEnd();
    }
    ReadToModuleEnd();
    return true;
}

} // namespace Kavro::Data::Pellix9
