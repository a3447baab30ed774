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
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmUtil/KavroString.h"
#include "model/CPellixData.h"

#include <string>
#include <vector>

namespace Kavro::Data::Pellix9
{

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
    /// Completes the grades from the document's design code and adds them to `document`.
    void TransferGrades(CPellixData& document) const;

    CPellixData m_model;
    int m_moduleVersion = 0;
    std::vector<Design::CMatConc> m_concreteGrades;
    std::vector<Design::CMatRebar> m_rebarGrades;
    std::vector<Design::CMatSteel> m_steelGrades;
    std::vector<Design::CMatFrp> m_frpGrades;

    /// The float that closes the common part of the grade read last.
    double m_commonClosingValue = 0.0;
    KavroString<wchar_t> m_moduleName;           ///< the module being read
    std::vector<KavroString<wchar_t>> m_notRead; ///< modules that could not be read, file order
};

} // namespace Kavro::Data::Pellix9
