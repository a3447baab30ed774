#pragma once

#include "PxExport.h"
#include "VmData/CBar.h"
#include "VmData/CSection.h"
#include "VmData/Enums.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/MatType.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Vec.h"
#include "logic/FileIOAttributes.h"
#include "logic/TaskDataToClipboardFormatter.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"
#include "model/OutputOptions.h"
#include "model/PellixSection.h"
#include "results/CCrack.h"
#include "results/CaseDetails.h"
#include "results/DetailedIntegrationResult.h"
#include "results/SlsDeformation.h"
#include "results/SlsResponse.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kavro
{

/// The one object through which the shell works on the project: new, open, save, titles,
/// units, codes, grades and curves, sections, tasks, cases, rebar generation and the checks
/// before solving. It holds the document by value and has no lock, thread or window of its own;
/// it runs on the thread that calls it.
///
/// Pauses: `AddSection`, `setSection`, `deleteSection`, both `addTask`, `updateTask` and
/// `deleteTask` run inside an `AnalysisCasePauser`, so they wait for a running background batch
/// and hold further batches back; `New` and `Open` replace the document inside one as well. No
/// other operation pauses, and none may be called while the caller holds a pause.
class PELLIXLOGIC_API PellixApp
{
public:
    PellixApp() = default;
    PellixApp(const PellixApp&) = default;
    PellixApp& operator=(const PellixApp&) = default;
    /// Moves copy the document.
    PellixApp(PellixApp&& other) : m_data(other.m_data) {}
    PellixApp& operator=(PellixApp&& other)
    {
        m_data = other.m_data;
        return *this;
    }
    ~PellixApp() = default;

    /// The held document, for the operations the facade does not wrap.
    Data::CPellixData* pData() { return &m_data; }
    const Data::CPellixData* pData() const { return &m_data; }

    // Project -----------------------------------------------------------------------------------

    /// Replaces the document by an empty project. Pauses.
    void New();
    /// Replaces the document by a project of the code named `codeName` with `units`. Pauses.
    void New(const KavroString<wchar_t>& codeName, const Data::CUnit& units);
    static void SetUserDefinedGradesToSections(Data::CPellixData& data);

    /// Reads a project file. A JSON object is read as a project file; a text whose first
    /// non-blank character is "{" but that does not parse fails with the JSON error and its
    /// byte offset; anything else (a legacy record file, an empty or missing file, a JSON array)
    /// goes to the legacy reader. Every section's bars are regenerated from their descriptions
    /// as part of the read. The held document is replaced only when the whole file was read and
    /// every bar placed; on failure `err` gets the reason (UTF-8, naming the section, component
    /// and bar input when a bar cannot be placed) and the result is all false. The result's
    /// `warnings` name, one per line, the top-level members of a project file that had the
    /// wrong JSON type (they were ignored), or the modules of a legacy file that could not be
    /// read, and what the file holds whole but cannot be solved (a grade without a law, a
    /// prestress beyond its grade's law), which the checks refuse for the tasks it touches;
    /// its `legacyFile` tells that the legacy reader read the file, whose path the
    /// document then does not take. The document is replaced in one step, paused.
    Data::Pellix9::FileIOAttributes Open(const std::filesystem::path& path, std::string& err);
    /// Writes the project file (4-space indented JSON, grades by name). When `path` is a
    /// symbolic link, the file its links end at (resolved once, before writing) is written and
    /// the link stays. The text goes to a temporary file of a short name beside that file, is
    /// read back and opened as `Open` would open it, flushed to the disk and then renamed over it;
    /// on any failure the answer is false and a file already there is left as it was. A replaced
    /// file keeps its permissions; a new one gets read and write for all less the umask. With
    /// `renewModelId` the model identity is renewed first. The document's file path becomes `path`
    /// either way, except for a project that the file cannot hold whole: a bar placed by hand that
    /// carries a prestress, an epoxy coating or a plain surface (`detail::BarLossOnSave`), which
    /// the file keeps only for the bars of a bar group. Such a save is refused before anything
    /// changes, the bar named.
    bool Save(const std::filesystem::path& path, bool renewModelId);
    /// As above; on failure `reason` gets why, in the system's words where the system refused
    /// ("Read-only file system", "No space left on device", "File name too long"), and is
    /// emptied on success.
    bool Save(const std::filesystem::path& path, bool renewModelId, std::string& reason);
    /// The project file's text (grades by name when `materialNames`), 4-space indented.
    std::wstring fileString(bool materialNames);

    void setTitles(const rapidjson::Value& value);
    /// The unit set from the page's units object.
    void setUnits(const rapidjson::Value& value);
    /// @throws what `CPellixData::SetCodes` throws.
    void setCodes(const rapidjson::Value& value);
    /// The page's grade edit ({"material", "iGrade", "definition"}), taken by the sections at
    /// once (`CPellixData::EditGrade`), their bars made again when it moved a standard grade to
    /// a user grade. Returns the index of the grade that holds the edit (the user grade's when
    /// one was made), -1 when the value names no grade.
    int setGrade(const rapidjson::Value& value);
    void resetGrade(MatType type, int index);

    /// Gives grade `index` of `type` the curve of pasted strain-stress text for `state` and
    /// `sign`. False with the reason in `err` when the text is refused; the grade is then
    /// unchanged.
    bool setExplicitCurve(MatType type, int index, Data::LoadState state, Data::LoadSign sign,
                          std::string& text, std::string& err);
    /// The same from a text or CSV file (UTF-8, with or without a byte-order mark).
    bool importExplicitCurve(MatType type, int index, Data::LoadState state, Data::LoadSign sign,
                             const std::filesystem::path& path, std::string& err);

    // Sections ----------------------------------------------------------------------------------

    /// Appends `section` (no rebar generation), its components put together as the project file
    /// reads them (`CPellixData::AddSection`). Pauses.
    Data::Pellix9::PellixSection& AddSection(Data::CSection section);
    /// Replaces section `index` from its JSON and regenerates its bars. Pauses. A section that
    /// cannot be read or whose bars cannot be placed throws and leaves every section as it was.
    /// Components and their task data keep their identity as `CPellixData::setSection` says.
    void setSection(int index, const rapidjson::Value& value);
    /// A section built from `value`, with its bars generated; nothing is stored.
    Data::Pellix9::PellixSection section(rapidjson::Value& value);
    /// Removes section `index` and requeues the last analysed batch. Pauses.
    void deleteSection(int index);
    rapidjson::Value sectionProperties(int index, rapidjson::Document::AllocatorType& allocator);
    rapidjson::Value SectionLinksToJson(int index, rapidjson::Document::AllocatorType& allocator);
    double rebarPercentage(int index);
    /// Regenerates the positioned bars of every component of `section` from its bar inputs,
    /// with the document's code, units and helpers.
    /// @throws std::runtime_error naming the component and the bar input that cannot be placed.
    void generateRebar(Data::Pellix9::PellixSection& section);
    /// For every component of every section: with a non-empty `unitText` (a change of units) a
    /// geometry description whose profile names no unit gets the millimetre, the unit it is
    /// read in, whatever the text; the bar inputs of concrete components take the
    /// `updateGrades` flag and, when it is set, are rebuilt from their own information (keeping
    /// their prestress).
    /// After the rebuild the bars are placed anew. An input that is not valid has no
    /// information to rebuild from and is kept as written; a bar size named in a table the
    /// code does not have is written as its diameter.
    void updateSections(bool updateGrades, std::wstring unitText);

    // Tasks and cases ---------------------------------------------------------------------------

    /// Appends a copy of `task` to section `iSec`. Pauses.
    void addTask(int iSec, const Data::Pellix9::AnalysisTask& task);
    /// Appends a default task to section `iSec`. Pauses.
    void addTask(int iSec);
    /// Updates task `iTask` of section `iSec`; nothing (and no pause) for `iTask` at or beyond
    /// the task count.
    void updateTask(int iSec, int iTask, const Data::Pellix9::AnalysisTask& task);
    /// Deletes task `iTask`: its queued cases are cleared, then, paused, the task is removed
    /// and the last analysed batch requeued. Nothing for `iTask` at or beyond the task count.
    void deleteTask(int iSec, int iTask);
    /// Sets the input of case `iCase` of task `iTask` of section `iSec`, appending default
    /// sections and cases up to the indices (the task must exist).
    /// @throws std::out_of_range for a negative index; what `PellixSection::Task` throws.
    void setCaseInput(int iSec, int iTask, int iCase, Vec3<double> input);
    /// Whether a later task of the section takes its component preload from task `iTask`.
    bool IsTaskReferenced(int iSec, int iTask);
    /// Whether the two tasks' JSON forms agree, cases (and with `ignoreOutputOptions` the output
    /// options) left out.
    bool AreTasksEqual(const Data::Pellix9::AnalysisTask& a, const Data::Pellix9::AnalysisTask& b,
                       bool ignoreOutputOptions);

    // Checks before solving ---------------------------------------------------------------------
    //
    // The checks read the document only and take no lock. Numbers in messages count from 1.

    bool isValidSectionIndex(int iSec) const;
    /// `iSec` must be valid.
    bool isValidTaskIndex(int iSec, int iTask) const;
    /// Each appends the numbers (from 1) of the failing components; false for an invalid
    /// section.
    bool allComponentsHaveMaterialType(int iSec, std::vector<int>& comps) const;
    bool allComponentsHaveMaterialGrade(int iSec, std::vector<int>& comps) const;
    bool allComponentsHaveMaterialCurves(int iSec, std::vector<int>& comps) const;
    bool allComponentsHavePolygons(int iSec, std::vector<int>& comps) const;
    /// False with the message in `err` when a bar input of a concrete component is invalid.
    bool allComponentsHaveValidRebarDefinition(int iSec, std::string& err);
    /// "3", "1 and 2", "1, 2 and 4"; empty for no numbers.
    static std::string StringifyVectorInts(std::vector<int> numbers);
    /// The section checks; true when `errs` is empty afterwards.
    bool preSolutionChecksPassed(std::vector<std::string>& errs, int iSec);
    /// The task checks, then the section checks (`iSec` must be valid); true when `errs` is
    /// empty afterwards.
    bool preSolutionChecksPassed(std::vector<std::string>& errs, int iSec, int iTask);
    /// @throws std::out_of_range for a task index out of range.
    bool isAtleastOneComponentEnabled(int iSec, int iTask) const;
    /// @throws std::out_of_range for a task index out of range.
    void CheckCustomPhiFactors(int iSec, int iTask, std::vector<std::string>& errs) const;
    /// @throws std::out_of_range for a task index out of range.
    void CheckForComponentPreloadInputValidity(int iSec, int iTask, std::vector<std::string>& errs);
    /// `preSolutionChecksPassed` for a solve about to start: the preload's reference task must
    /// hold results by then (the other form lets a reference that is not yet solved pass).
    bool solveChecksPassed(std::vector<std::string>& errs, int iSec, int iTask);
    /// The task checks that need no results, run on `task` as it would stand at `iTask` of
    /// section `iSec` (in place of the task there, or appended when `iTask` is the task count):
    /// what no solve could accept, in the words of the task checks. A reference task not yet
    /// solved is no error here, and a section without components has nothing to switch on yet.
    /// True when `errs` is empty afterwards.
    /// @throws std::out_of_range for a section index out of range or `iTask` beyond the count.
    bool taskEditChecksPassed(std::vector<std::string>& errs, int iSec, int iTask,
                              const Data::Pellix9::AnalysisTask& task) const;
    /// Whether case `iCase` of task `iTask` has a strength and serviceability answer that does
    /// not fail; false when the task has no result or lacks a mesh it needs.
    /// @throws std::out_of_range for a task or case index out of range.
    static bool IsPreloadCaseResultsValid(const Data::Pellix9::PellixSection& section, int iTask,
                                          int iCase);

    // Solving and case results ------------------------------------------------------------------

    /// One case's index with its strength and serviceability details.
    using CaseSlot =
        std::pair<int, std::pair<Data::Pellix9::CaseULSDetails, Data::Pellix9::CaseSLSDetails>>;

    /// Solves task `iTask` of `section`, replacing its results.
    /// @throws what the solver throws.
    void SolveTask(Data::Pellix9::PellixSection& section, int iTask);
    /// Adds {"iSec", "iTask", "results": [{"iCase", ...}...]} to `doc` for the requested cases,
    /// in request order, with every output. When `forceSolve` is set, or the document's task
    /// holds no result, a private copy of the section is solved and the cases are worked out on
    /// it; the document's task is not changed. False with "Unable to get results for case N"
    /// in `err` when a case could not be worked out ("results" is then not added).
    /// @throws what the solver throws; std::out_of_range for an invalid section and
    /// std::runtime_error "The task does not exist" for an invalid task.
    bool GetCaseResults(int iSec, int iTask, std::vector<int> cases, rapidjson::Document& doc,
                        std::string& err, bool forceSolve);
    /// Works out the requested cases in parallel, one slot per case, appended to `out` in
    /// request order. A case whose computation failed is left out: false, with "Unable to get
    /// results for case N" (or "cases N, M") in `err` naming every such case (from 1).
    bool CompileCaseResults(int iSec, int iTask, std::vector<int> cases, std::string& err,
                            std::vector<CaseSlot>& out,
                            const Data::Pellix9::OutputOptions& options);
    /// The strength details of a case; default details for invalid indices or options with
    /// nothing selected.
    Data::Pellix9::CaseULSDetails CaseULSDetails(int iSec, int iTask, int iCase,
                                                 const Data::Pellix9::UlsOutputOptions& options,
                                                 bool useCache);
    /// The serviceability details of a case; default details for invalid indices, options with
    /// nothing selected or a zero case input.
    Data::Pellix9::CaseSLSDetails CaseSLSDetails(int iSec, int iTask, int iCase,
                                                 const Data::Pellix9::SlsOutputOptions& options,
                                                 bool useCache);
    /// The crack results the task's crack-width analyser gives for `deformation`; none without
    /// an analyser.
    std::map<int, std::vector<Data::Pellix::CCrack>>
    GetCrackResults(const Data::Pellix9::PellixSection& section,
                    const Data::Pellix9::AnalysisTask& task,
                    Data::Pellix9::SlsDeformation deformation);
    /// See `StressStrainCalculator::BarPreStrain`.
    double BarPreStrain(const Data::CBar& bar, Data::LoadState loadState);
    /// See `StressStrainCalculator::AddUlsPointResults`.
    void addPointResults(const Data::Pellix9::PellixSection& section,
                         Data::Pellix9::CaseULSDetails& details,
                         const Data::Pellix9::DetailedIntegrationResult& result,
                         const Data::Pellix9::AnalysisTask& task);
    /// See `StressStrainCalculator::AddSlsPointResults`.
    void addPointResults(int iSec, int iTask, const Data::Pellix9::SlsResponse& response,
                         Data::Pellix9::CaseSLSDetails& details);

    // Clipboard ---------------------------------------------------------------------------------

    /// The tab-separated text of a block of a task's case table: {"iSec", "iTask", "range":
    /// {"start": {"case", "col"}, "end": {"case", "col"}}, "options"}. The case range is taken
    /// in either order and kept within the task's cases. False, `text` untouched, for a missing
    /// or mistyped member or an invalid section or task.
    bool CopyTaskData(const rapidjson::Value& json, std::string& text);
    /// Puts the project file's text on the clipboard; false when the clipboard refused it.
    bool CopyAll();
    /// Puts `value`, 4-space indented, on the clipboard; false when the clipboard refused it.
    static bool CopyToClipboard(const rapidjson::Value& value);

private:
    /// The held document becomes `document` while background analysis is paused and the
    /// analysis queue locked: a running pass reads either the old document or the new one.
    void ReplaceDocument(const Data::CPellixData& document);
    /// `generateRebar` with the code, units and helpers of `data`.
    static void GenerateRebarIn(Data::CPellixData& data, Data::Pellix9::PellixSection& section);
    /// What reading a project file gave besides the document: whether it was a project file
    /// (else an older record file), its recorded "filePath", whether grades were migrated, and
    /// what the user should be told.
    struct ProjectRead
    {
        bool projectFile = false;
        std::optional<std::string> recordedPath;
        bool migrated = false;
        std::vector<std::string> warnings;
    };
    /// Reads the file at `path` into `scratch` as `Open` does, bars placed; false with the
    /// reason in `err` when it does not open.
    static bool ReadProject(const std::filesystem::path& path, Data::CPellixData& scratch,
                            ProjectRead& read, std::string& err);

    std::optional<ClipboardCaseData>
    BuildClipboardCaseData(Data::Pellix9::AnalysisTask& task, int iCase, int iSec, int iTask,
                           const Data::Pellix9::OutputOptions& options);

    // The case-result operations on a given section, the document's or a solved copy.
    void CompileCases(Data::Pellix9::PellixSection& section, int iTask,
                      const std::vector<int>& cases, std::vector<CaseSlot>& out,
                      const Data::Pellix9::OutputOptions& options);
    Data::Pellix9::CaseULSDetails UlsDetails(Data::Pellix9::PellixSection& section, int iTask,
                                             int iCase,
                                             const Data::Pellix9::UlsOutputOptions& options,
                                             bool useCache);
    Data::Pellix9::CaseSLSDetails SlsDetails(Data::Pellix9::PellixSection& section, int iTask,
                                             int iCase,
                                             const Data::Pellix9::SlsOutputOptions& options,
                                             bool useCache);

    /// Whether the checks of a task ask for the results of its preload's reference task: an edit
    /// is checked before any solve; a solve needs them, but may solve the reference first.
    enum class ReferenceResults
    {
        NotAsked,
        SolvedOrPending,
        Solved,
    };
    bool TaskChecksPassed(std::vector<std::string>& errs, int iSec, int iTask,
                          ReferenceResults results);
    /// The task checks of task `iTask` of `section` (which need not be the document's).
    void CheckTask(const Data::Pellix9::PellixSection& section, int iTask,
                   std::vector<std::string>& errs, ReferenceResults results) const;
    void CheckPreload(const Data::Pellix9::PellixSection& section, int iTask,
                      std::vector<std::string>& errs, ReferenceResults results) const;
    /// What the case that a preload names can give.
    enum class PreloadCase
    {
        Valid,
        /// No result, or none of a limit state it needs.
        NoResult,
        /// Its strength answer fails.
        FailsUls,
        /// Its load lies within the strength capacity, yet no strain plane carries it: a
        /// strength law with a step leaves a band of loads that no plane reaches.
        NoUlsPlane,
        /// Its serviceability answer fails.
        FailsSls,
    };
    /// What case `iCase` of the solved task `iTask` can give as a preload.
    /// @throws std::out_of_range for a task or case index out of range.
    static PreloadCase PreloadCaseOf(const Data::Pellix9::PellixSection& section, int iTask,
                                     int iCase);
    /// What case `iCase` of task `iTask` (the reference of a later task's preload) can give,
    /// or will give once it is solved before that task (`Valid` or `NoResult` then).
    PreloadCase PreloadCaseSolvedOrPending(const Data::Pellix9::PellixSection& section, int iTask,
                                           int iCase) const;

    Data::CPellixData m_data;
};

} // namespace Kavro
