#pragma once

#include "PxExport.h"
#include "VmData/CBarHelper.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CRebarHelper.h"
#include "VmData/ModelData.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/MatType.h"
#include "VmUtil/Unit.h"
#include "model/Codes.h"
#include "model/Materials.h"
#include "model/ModelId.h"
#include "model/PellixSection.h"

#include <rapidjson/document.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Data
{

/// A value of a grade's own (one its file gave, or an earlier edit kept) that an edit worked
/// out again, because it changed a member the design code derives that value from.
struct RecomputedMember
{
    std::string key; ///< the member as the project file names it
    double was = 0.0;
    double now = 0.0;
};

/// The open project: units and titles (the base), the model's identity, its file, the selected
/// design code, the material grades, the sections with their tasks, the rebar and bar helpers,
/// the decimal precisions shown per unit quantity and the state of background case analysis.
///
/// Copying: the copy constructor and the copy assignment differ on purpose.
/// - Copy construction makes an independent document (the shell's snapshot, the usage events'
///   copy): a new model identity, the source's units but default titles, a deep copy of the
///   grades (a later grade edit of either document does not reach the other), the file path,
///   code, sections, helpers and precisions; refinement unset, no pending grade replacements,
///   an empty analysis queue and an empty last-analysed pair.
/// - Copy assignment copies everything, the identity included, and shares the materials
///   collection: after `a = b` a grade edit made through either is seen by both. The facade
///   replaces its document by assignment from a temporary, so it then owns that collection
///   alone.
///
/// No lock of its own: edits run on one thread while background analysis is paused; the
/// analysis worker touches `m_cases_queue` and `m_last_analysed_cases` only under the static
/// locks below.
class PXDATA_API CPellixData : public CModelData
{
public:
    using UnitPrecisionMap = std::map<std::string, int, std::less<>>;
    using GradeReplacementMap = std::map<MatType, std::map<int, int>>;

    /// Design code "EC2_GB_04" with its standard grades; units kN and m.
    CPellixData();
    /// The code named `codeName` with its standard grades, and `units`. A name the data library
    /// does not offer leaves the code as the data library's `SetCode` leaves it (unset).
    CPellixData(const KavroString<wchar_t>& codeName, const CUnit& units);
    /// See the class comment: an independent copy with its own grades and a new identity.
    CPellixData(const CPellixData& other);
    /// See the class comment: copies everything and shares the materials collection.
    CPellixData& operator=(const CPellixData& other) = default;
    ~CPellixData() override = default;

    // Project file -----------------------------------------------------------------------------

    /// A document read from a project file object. Older files are first migrated in place
    /// (`FileMigrator`), so `document` may change. Every member is optional and a member of the
    /// wrong JSON type is skipped; a document that is not an object gives a document without
    /// grades or sections. Units missing from the file stay the data library's default set.
    /// @throws Pellix::UnsupportedDesignCodeException for a design code the data library does
    /// not offer; boost::bad_lexical_cast for a malformed identity; std::runtime_error for a
    /// reinforcement grade whose explicit curve is not mirrored; std::runtime_error for values
    /// nested more than 256 levels deep (no file the program writes comes near); what the
    /// grade, section and task readers throw.
    explicit CPellixData(rapidjson::Document& document);
    /// Adds the project file's members to `document` (an empty object), in this order:
    /// "filePath", "writtenBy", "titles", "modelId", "units", "decimal_precision", "codes",
    /// "materials", "sections". With `gradeNames` the sections name their grades (the file's
    /// form); otherwise they hold grade indices. The same document always gives the same text.
    void toJson(rapidjson::Document& document, rapidjson::Document::AllocatorType& allocator,
                bool gradeNames);
    /// {"force", "length", "sectionDims", "stress", "mass", "strain", "temperature"}: the text of
    /// each unit of the document's unit set.
    rapidjson::Value UnitsToJson(rapidjson::Document::AllocatorType& allocator) const;
    /// A unit set from a units object whose members are unit texts or objects with a "label"
    /// text (the page's form). A quantity not given keeps the default unit; one given as an
    /// object without a "label", or with a text the unit set does not know, is refused
    /// (Util::JSONUtility::MemberFormError).
    static CUnit UnitsFromJson(const rapidjson::Value& value);
    /// The unit set of the section JSON that the document writes and reads (the project file,
    /// the page): its own, but with bar and link diameters in the section dimensions' unit, for
    /// the units object that goes with that JSON names no unit of their own. A unit set whose
    /// bar unit differs (an older file's may) would give the reader diameters in another unit.
    CUnit SectionJsonUnits() const;
    /// The decimal places per unit quantity, names in ascending byte order.
    rapidjson::Value DecimalPrecisionToJson(rapidjson::Document::AllocatorType& allocator) const;
    /// One section object per section, each written with the rebar helper refreshed from the
    /// current reinforcement grades; with `gradeNames` the components name their grades.
    rapidjson::Value SectionsToJson(rapidjson::Document::AllocatorType& allocator, bool gradeNames);
    /// {"concrete", "reinforcement", "steel", "frp"}, each present only when not empty: the
    /// grades that a section uses or that are not the code's standard grades, in list order.
    rapidjson::Value
    UsedOrModifiedMaterialsToJson(rapidjson::Document::AllocatorType& allocator) const;
    /// {"iGrade": index of the grade's name among the grades of its type (0 when none),
    /// "definition": the grade's JSON (null for a type other than steel, concrete, FRP or
    /// reinforcement), "material": "steel", "concrete", "frp" or "reinforcement"}: the form
    /// `SetGrade` takes with `byName` false.
    rapidjson::Document GradeJsonWithIndex(const Design::CMat& grade) const;

    // Identity and file ------------------------------------------------------------------------

    const Data::ModelId& ModelId() const { return m_model_id; }
    void SetModelId(const Data::ModelId& id) { m_model_id = id; }
    /// Begins a new version of the model: the identity becomes its own child (same root), and
    /// the usage event of the new version is sent. Nothing of the event reaches the caller.
    void UpdateModelId();
    void setFilePath(const std::filesystem::path& path) { m_file_path = path; }
    std::filesystem::path FilePath() const { return m_file_path; }

    // Design code ------------------------------------------------------------------------------

    Pellix9::Codes GetCodes() const { return m_codes; }
    const Pellix9::ConcreteCode& concreteCode() const { return m_codes.concrete; }
    /// A new design-code data object for the document's code, per call.
    std::shared_ptr<Design::CConcCodeData> CodePointer() const;
    /// Selects the code named `codeName` (a name not offered leaves it unset, without error) and
    /// resets the grades to its standard grades. Sections keep their grade indices.
    void SetCodes(KavroString<wchar_t> codeName);
    /// Selects the code numbered `code`; the grades are not touched.
    void SetConcreteCode(ConcCode code);

    // Materials --------------------------------------------------------------------------------

    /// Replaces the four grade lists by the code's standard grades (user grades are dropped) and
    /// rebuilds the rebar and bar helpers. Pending grade replacements are kept.
    void ResetMaterials();
    /// Empties the four grade lists.
    void ClearMaterials();
    /// The collection, shared; never null.
    std::shared_ptr<Pellix9::Materials> getMaterials() const { return m_materials; }
    /// All grades for the page, with the code's data made and released for the call.
    rapidjson::Value materialsToJson(rapidjson::Document::AllocatorType& allocator) const;
    /// True while a grade migration has replacements that the sections have not taken yet.
    bool IsMigrationOfGradesRequired() const { return !m_grade_replacements.empty(); }

    // Grade lists ------------------------------------------------------------------------------
    //
    // Each list starts with the code's standard grades (positions 0 to N-1, N the code's count
    // of that kind); user grades follow. Grades are found by exact, case-sensitive name.
    // Material types: 1 steel, 2 concrete, 5 FRP, 6 reinforcement; -2 "any" in searches only.

    /// Adds `grade` to the list of its material type unless the code calls it standard. With
    /// `replaceSameName` a grade of the same name is overwritten in place; otherwise it is
    /// appended (a reinforcement grade loses a label another grade has). Returns the number of
    /// grades of that kind; 0 for another type.
    /// @throws std::runtime_error for reinforcement whose explicit curve is not mirrored;
    /// nothing is added then.
    int AddGrade(Design::CMat& grade, bool replaceSameName);
    /// Append a copy without any test; return the new count of that kind.
    int AddConcreteGrade(const Design::CMatConc& grade);
    int AddReinforcementGrade(const Design::CMatRebar& grade);
    int AddSteelGrade(const Design::CMatSteel& grade);
    int AddFrpGrade(const Design::CMatFrp& grade);
    /// Overwrites the grade at `index` of the list of the grade's own material type; a negative
    /// index, an index outside the list or another type changes nothing.
    void SetGrade(const Design::CMat& grade, int index);
    /// (type, index) of the first grade named `name`: with type -2 the lists are searched in
    /// the order concrete, reinforcement, steel, FRP; with 1, 2, 5 or 6 only that list. (0, 0)
    /// when none is found.
    std::pair<MatType, int> FindMaterial(KavroString<wchar_t> name, MatType type) const;
    /// The grade at `index` of the steel, FRP or reinforcement list, or of the concrete list
    /// for any other type. @throws std::out_of_range for an index outside the list.
    const Design::CMat& Grade(MatType type, int index) const;
    /// Index of the first grade of `type` named `name` with a copy of it in `out`; -1 (and
    /// `out` untouched) when there is none or the type is not 1, 2, 5 or 6.
    int Grade(MatType type, KavroString<wchar_t> name, Design::CMat& out) const;
    /// Number of grades of `type`; 0 for another type.
    int NumGrade(MatType type) const;
    /// The grade at `index` of that list.
    /// @throws std::out_of_range "invalid vector subscript" for an index outside the list.
    const Design::CMatConc& ConcreteMaterial(int index) const;
    const Design::CMatRebar& ReinforcementMaterial(int index) const;
    const Design::CMatSteel& SteelMaterial(int index) const;
    const Design::CMatFrp& FrpMaterial(int index) const;
    /// Puts the code's definition back at standard position `index`; nothing for another
    /// position or type.
    void ResetGrade(MatType type, int index);
    /// Removes the user grade named `name`. The caller then shifts the sections' references
    /// with `AdjustGradeIndices` and the (type, index) that `FindMaterial(name, -2)` gave.
    /// @throws Pellix::MaterialGradeException when the grade does not exist, is used by a
    /// section or is standard; nothing changes then.
    void DeleteGradeFromMaterials(const std::string& name);
    /// After grade `deleted.second` of type `deleted.first` was removed: every reference above
    /// it in components (and for reinforcement in bars, generated links and bar-input layers)
    /// is lowered by one.
    void AdjustGradeIndices(const std::pair<MatType, int>& deleted);
    /// (true, index of the first section that uses the grade) or (false, 0). Reinforcement
    /// counts as used by bars, generated links and bar-input layers of concrete components.
    std::pair<bool, int> IsGradeUsed(const int& grade, const MatType& type) const;
    /// Whether section `section` refers to the grade through a component, or for reinforcement
    /// through a bar. @throws std::out_of_range for a section that does not exist.
    bool SectionUsesGrade(int section, MatType type, int grade) const;
    /// Whether any section uses the grade (`SectionUsesGrade`).
    bool IsGradeUsed(MatType type, int grade) const;
    /// Why nothing can be solved with grade `grade` of `type`: "grade '<name>': the design code
    /// can build no ULS law for it from ..." for the first load state it holds no law for, or
    /// why the code cannot use a concrete grade (`ConcreteBeyondCode`); empty when it holds both
    /// laws and the code can use it, or when no such grade exists.
    std::string GradeWithoutLaw(MatType type, int grade) const;
    /// For every grade of the document without a law, one line: what `GradeWithoutLaw` gives
    /// and which sections use it, whose tasks the checks refuse until it is mended.
    std::vector<std::string> GradesWithoutLaw() const;
    /// Why the design code cannot use concrete grade `grade`: its strength lies beyond the
    /// code's formulas, which work out members no grade can hold from it (a stress block of no
    /// intensity, a negative ultimate strain). Empty when the code can use it.
    std::string ConcreteBeyondCode(int grade) const;
    /// For every concrete grade whose ultimate strains lie beyond where its own laws fail, one
    /// line naming the grade, the member and the law's end the strains are held to.
    std::vector<std::string> GradesHeldToLaws() const;
    /// For every member of a grade that the last project read held as 0 and read as left out
    /// (earlier versions wrote 0 for members they had not worked out), one line naming the
    /// grade, the member and the value worked out for it.
    const std::vector<std::string>& MembersReadAsLeftOut() const { return m_read_as_left_out; }
    /// The code's standard test: a standard name and the standard definition.
    bool IsGradeStandard(const Design::CMatConc& grade) const;
    bool IsGradeStandard(const Design::CMatRebar& grade) const;
    bool IsGradeStandard(const Design::CMatSteel& grade) const;
    bool IsGradeStandard(const Design::CMatFrp& grade) const;
    /// The code's standard test of the grade at document index `index` against `standard`.
    bool IsGradeStandard(int index, const Design::CMatRebar& grade,
                         const std::vector<Design::CMatRebar>& standard) const;
    bool IsGradeStandard(int index, const Design::CMatSteel& grade,
                         const std::vector<Design::CMatSteel>& standard) const;
    bool IsGradeStandard(int index, const Design::CMatFrp& grade,
                         const std::vector<Design::CMatFrp>& standard) const;
    /// ULS and SLS curves approximately equal, and F, E, Rho, Alpha, Nu each equal within
    /// max(1e-6, (|x| + |y|) * 0.01 / 200).
    static bool IsBasicPropertyEqual(Design::CMat a, Design::CMat b);
    /// The grades the project file stores: used or not standard, in list order. Concrete
    /// leaves out an unused standard-position grade with a RECTANGLE model that still equals
    /// the code's grade.
    std::vector<const Design::CMatConc*> UsedOrNonStandardConcreteGrades() const;
    std::vector<const Design::CMatRebar*> UsedOrNonStandardReinforcementGrades() const;
    std::vector<const Design::CMatSteel*> UsedOrNonStandardSteelGrades() const;
    std::vector<const Design::CMatFrp*> UsedOrNonStandardFrpGrades() const;
    /// Number of grades of that list whose name is not a standard name of the code.
    int TotalNonStandardConcreteGrades() const;
    int TotalNonStandardReinforcementGrades() const;
    int TotalNonStandardSteelGrades() const;
    int TotalNonStandardFrpGrades() const;
    int TotalNonStandardGrades() const;
    /// A grade without a label takes the label of reinforcement grade `index` (when it exists).
    void UpdateRebarGradeLabel(Design::CMatRebar& grade, int index) const;
    /// Index of the first reinforcement grade labelled exactly `label`; -1 when none.
    int GradeLabelUsedIn(const KavroString<wchar_t>& label) const;
    /// False when an explicit (point-table) tension model of either load state has a
    /// compression table that is not the exact mirror of its tension table.
    static bool AreExplicitCurvesSupported(const Design::CMatRebar& grade);
    static bool IsExplicitCurveSupported(const Design::CMatRebar& grade, LoadState state);
    /// Design-code change from the page's {"concrete": name}: the grades become the new code's
    /// standard grades and every component is pointed at the new grade of matching strength
    /// (reinforcement: then ductility). The code the project has already changes nothing.
    /// @throws Pellix::UnsupportedDesignCodeException for a name the data library rejects, and
    /// std::out_of_range for a component whose grade lies outside its list; the document is
    /// unchanged then.
    void SetCodes(const rapidjson::Value& codes);
    /// Throws what `SetCodes` with `codes` would throw, changing nothing: the shell asks before
    /// it clears any result. Besides, a change of code that leaves a bar, tendon or link
    /// without a grade of its kind (FRP bars where the new code has no FRP reinforcement) is
    /// refused with std::runtime_error naming the grade and the section.
    void CheckCodes(const rapidjson::Value& codes) const;
    /// Whether `codes` selects the design code the project has: `SetCodes` with it changes
    /// nothing. @throws what building `Pellix9::Codes` from it throws.
    bool SelectsCurrentCode(const rapidjson::Value& codes) const;
    /// Points every component at the grade of the (new) current lists that matches its grade
    /// in `oldMaterials` by strength. @throws std::out_of_range for a component whose grade lies
    /// outside its old list; no component is changed then.
    void UpdateSectionMaterials(const Pellix9::Materials& oldMaterials);
    /// The long-term uncracked SLS curve of concrete grade `index` for `creep` and `ratio`;
    /// a curve without segments when there is no such grade or the code cannot build it.
    Design::CMatCurveParam CreepCurve(int index, double creep, double ratio) const;
    /// The same for the concrete grade named `name`; a curve without segments when no concrete
    /// grade has that name.
    Design::CMatCurveParam CreepCurve(std::string name, double creep, double ratio) const;

    // Grade editing from JSON ------------------------------------------------------------------

    /// Applies an edited definition: by name, a grade object as the project file stores it;
    /// otherwise {"material", "iGrade", "definition"}. The properties the code derives are
    /// completed; an edit that leaves a standard grade as the code defines it restores the
    /// standard definition; a standard-position grade that no longer matches the code is put
    /// back and the edit is added as a user grade named "<name> modified-NNNNN", recorded for
    /// `SetUserDefinedGradesToSections`. A value without the needed members, a name that
    /// matches no grade or an index outside the list changes nothing.
    /// @throws std::runtime_error when a migrated reinforcement grade has an explicit curve
    /// that is not mirrored (the standard grade is then already restored).
    void SetGrade(const rapidjson::Value& value, bool byName);
    /// Why the page's edit `value` (the form {"material", "iGrade", "definition"} of
    /// `SetGrade`) would be refused, by `SetGrade` or by opening the project it makes (see
    /// `CheckGradesReadBack`); empty when it would not. The grades are left as they were.
    std::string GradeEditRefusal(const rapidjson::Value& value);
    /// Why grade `index` of `type`, called `name`, has a state for which the design code builds
    /// no law from its models and values (the solve would keep the law it had); empty when
    /// both states have one.
    std::string LawlessState(MatType type, int index, const std::string& name) const;
    /// Reads the grades as the project file would hold them, as opening does.
    /// @throws std::runtime_error with the reader's words when opening would refuse them.
    void CheckGradesReadBack() const;
    /// Opening moves a grade at a standard position that the code's definition no longer
    /// describes to a user grade, and the sections with it. Does that now for grade `index`
    /// of `type`, with components and bar-input layers pointed at the user grade, so that the
    /// project works with what it opens as. Returns the grade's index afterwards (the user
    /// grade's, or `index` when nothing moved).
    int KeepEditedGrade(MatType type, int index);
    /// The page's edit of a grade (`SetGrade` with `byName` false), taken by the sections at
    /// once: when it moves a standard grade to a user grade, everything in the sections that
    /// used the standard grade uses the user grade (`SetUserDefinedGradesToSections`); the
    /// caller generates the sections' bars again. Returns the index of the grade that holds the
    /// edit: the user grade's, or the edited grade's; -1 when the value names no grade. On an
    /// exception grades and sections are as they were.
    int EditGrade(const rapidjson::Value& value);
    /// The values of the grade's own that the last `SetGrade` worked out again (see
    /// `RecomputedMember`), in the order the file writes them.
    const std::vector<RecomputedMember>& RecomputedOwnValues() const { return m_recomputed; }
    /// Appends `grade` as a user grade named with a " modified-" suffix that no grade of any
    /// kind has, and records that standard grade `index` was replaced by it.
    void MigrateStdModifiedGradeToUserDefined(Design::CMat& grade, int index);
    /// " modified-" followed by five digits (10000 to 99999): r % 90000 + 10000 for the next
    /// value r of the document's own generator, which every new, opened or copied-from-new
    /// document starts at the same point, so that one project names its grades alike on every
    /// run.
    KavroString<wchar_t> UniqueModifiedSuffixTag();
    /// Points everything in the sections that used a grade recorded by the migrations at the
    /// user grade that replaced it: components; for reinforcement the bar inputs (their
    /// descriptions are written to name the user grade, in quotes), bars (a bar's label, when
    /// it has one, becomes the user grade's name) and links. Then forgets the records.
    /// @throws std::runtime_error when a bar input's description cannot be written so; the
    /// sections handled before it keep their changes.
    void SetUserDefinedGradesToSections();
    /// Bar-input layers whose grade was replaced take the replacing reinforcement grade.
    void FindAndSetUserDefinedGrade(Reinforcement& reinforcement) const;
    /// A component whose grade was replaced takes the replacing grade.
    void FindAndSetUserDefinedGrade(CSecComp& component) const;

    // New and duplicated grades ----------------------------------------------------------------

    /// The page's add-material message: {"gradeName"} duplicates that grade, otherwise
    /// {"type", "subType"?} adds a default grade. Returns (type, index of the new grade).
    /// @throws std::invalid_argument "Improper input data", "Invalid material type",
    /// "Invalid sub-material type" or "Grade not found with name ..."; nothing is added then.
    std::pair<MatType, int> AddNewMaterial(const rapidjson::Document& document);
    /// A copy of the kind's first grade named "New <kind> material - n" (n the first free
    /// number from the count of user grades + 1). Returns (type, number of grades of that kind).
    std::pair<MatType, int> AddDefaultGrade(const MatType& type, const MatType& subType);
    /// The same for reinforcement: the template is the code's first grade of the sub-type
    /// (4096 steel rebar, 4352 prestress tendon, 4608 FRP rebar).
    std::pair<MatType, int> AddDefaultRebarGrade(const MatType& subType);
    /// A copy of the grade named `name` (UTF-8) under `ComputeUniqueGradeName(name - Copy)`.
    std::pair<MatType, int> DuplicateGradeByName(const std::string& name);
    /// `name` when no grade of any kind has it, else the first free "name(k)", k = 2, 3, ...
    KavroString<wchar_t> ComputeUniqueGradeName(const KavroString<wchar_t>& name) const;

    // Sections ---------------------------------------------------------------------------------
    //
    // A section's position in the list is its section index. Look-ups that the callers promise
    // valid indices for (`getSection`, `cSection`, `IsCaseInputEmpty`, the section of `Task`,
    // `SolverSection` and `SetCaseInputsOnly`) still refuse any other index with
    // std::out_of_range "invalid vector subscript" rather than read outside the list.

    /// Appends a section with an empty name and no tasks.
    Pellix9::PellixSection& AddSection();
    /// Appends `section` (its bar labels turned into grades) without tasks, its components put
    /// together (`CSection::ComputeCompoundGeometry`, each component's bars moving with it), as
    /// the project file reads it back.
    Pellix9::PellixSection& AddSection(CSection section);
    /// Appends `section` with its bar labels turned into grades, its components put together as
    /// above and a fresh GUID for each task.
    Pellix9::PellixSection& AddSection(Pellix9::PellixSection section);
    /// Replaces section `index` by the definition and the "tasks" of `json` (the page's and the
    /// project file's form, grades named). Grade names become indices and spiral marks are
    /// removed where the shape cannot carry them, on a copy: `json` is not changed. Every task
    /// gets a fresh GUID. An index past the end appends default sections up to it. The new
    /// section is built first: when that fails the document is unchanged.
    ///
    /// Replacing a section that has components, each component sent is the held component it
    /// is by identity, asked in this order: name, material, grade and profile (with its place)
    /// all equal; name and material, where exactly one held and one sent component carry that
    /// name (its grade or profile edited); material, grade and profile (renamed); name alone
    /// (edited copies sharing one name). Of components alike in that, held and sent pair in
    /// order: a message cannot say which of two copies it meant. A component sent that is
    /// none held is new; a held one that none sent is deleted, its task data with it.
    /// Task `t` of `json` keeps everything as sent but its per-component data (switches, creep
    /// coefficients, preload prestrains): when the section held a task `t` and `json` sends it
    /// back with the per-component data the section holds for it (prestrains to the six
    /// decimals the JSON keeps), the page did not renumber it, and each entry is carried over
    /// with its component by identity: a deleted component's entries go, a new component
    /// starts included, without creep coefficient or prestrain. Any other task is numbered by
    /// the components sent and is taken as sent, less entries naming no component.
    /// @throws std::out_of_range for a negative index; what the data library's section reader
    /// throws.
    void setSection(int index, const rapidjson::Value& json);
    /// A new section from `json`, not stored. The grade names of `json` itself are turned into
    /// indices; spiral marks are kept.
    Pellix9::PellixSection section(rapidjson::Value& json);
    Pellix9::PellixSection& getSection(int index);
    const Pellix9::PellixSection& getSection(int index) const;
    /// @throws std::range_error "Section does not exist" for an index outside the list.
    const Pellix9::PellixSection& Section(int index) const;
    /// The sections in order; a section's position is its section index.
    const std::vector<Pellix9::PellixSection>& Sections() const { return m_sections; }
    std::vector<Pellix9::PellixSection>& Sections() { return m_sections; }
    int NumSections() const { return static_cast<int>(m_sections.size()); }
    bool sectionExist(int index) const;
    /// A copy of the definition of section `index`.
    CSection cSection(int index) const;
    /// @throws std::runtime_error "The task does not exist" for a task index outside the list.
    Pellix9::AnalysisTask& Task(int section, int task);
    int TotalTasksCount() const;
    int TotalValidCasesCount() const;
    void ClearSections();
    /// @throws std::runtime_error "Cannot delete a section that does not exist".
    void DeleteSection(int index);
    /// All three input values of the case below 1e-10 in magnitude.
    bool IsCaseInputEmpty(int section, int task, int iCase) const;

    /// The section the solver analyses for task `iTask` of section `iSection`.
    Pellix9::PellixSection SolverSection(int iSection, int iTask) const;
    /// A new section without tasks holding copies of the components that task `iTask` of
    /// `section` includes, in their order, put together again (compound geometry, then
    /// overlay), with the reinforcement generated again from the templates. A component
    /// without any bar input keeps the bars it holds (moved with it), as the whole section
    /// would be analysed with them.
    /// @throws std::out_of_range "invalid vector subscript" for a task index outside the list;
    /// std::runtime_error "There are no active components to solve" when the task includes no
    /// component.
    Pellix9::PellixSection SolverSection(const Pellix9::PellixSection& section, int iTask) const;

    /// Change detection: {"section" (without cases and output options, written with the rebar
    /// helper refreshed first), "units", "codes"}.
    rapidjson::Document sectionJsonDocument(const Pellix9::PellixSection& section);
    /// {"concreteMaterial": the grade's JSON}; likewise for the other kinds (steel writes the
    /// generic grade JSON).
    rapidjson::Document concreteMaterialJsonDocument(const Design::CMatConc& grade) const;
    rapidjson::Document steelMaterialJsonDocument(const Design::CMatSteel& grade) const;
    rapidjson::Document frpMaterialJsonDocument(const Design::CMatFrp& grade) const;
    rapidjson::Document rebarMaterialJsonDocument(const Design::CMatRebar& grade) const;
    /// Whether section `index` differs from section `index` of `other`: its JSON, or a grade
    /// that one of its components or bars uses. True for an index that is not a section of
    /// both. A grade index outside a document's list compares as an empty object.
    bool IsSectionDataChanged(int index, CPellixData& other);
    /// Whether a component that tasks `taskA` and `taskB` both include is cut differently by
    /// the other active components of each task: a different number of polygons, or polygon
    /// areas A and B that differ by max(1e-6, (|A| + |B|) * 0.01 / 200) or more.
    /// @throws std::out_of_range "section index is out of range to check the components
    /// overlap" or "task index is out of range to check the components overlap"; what
    /// `SolverSection` throws.
    bool IsComponentOverlappedInStages(int section, int taskA, int taskB) const;
    /// The same for a section that need not be one of the document's (an edit being checked).
    /// @throws std::out_of_range "task index is out of range to check the components overlap".
    /// One message per bar group of the section whose prestress, a stress or a force over the
    /// area of one bar, lies beyond what its grade's strength or serviceability law reaches:
    /// such a stress has no strain, and the group would be solved unprestressed; or whose
    /// prestrain lies beyond the strains the law reaches: its bars would have failed before any
    /// load. Each message names the component and the group (counted from 1), the prestress or
    /// prestrain and the law's largest stress or strain. Groups whose grade the rebar helper
    /// does not resolve are left to the rebar definition check.
    std::vector<std::string> PrestressBeyondLaws(const Pellix9::PellixSection& section) const;
    bool IsComponentOverlappedInStages(const Pellix9::PellixSection& section, int taskA,
                                       int taskB) const;
    /// {"iSec", "iTask", "inputs": [{"load"|"deformation", "iCase"}...]} for the cases
    /// `cases` of the task, or for all its cases when `cases` is empty.
    /// @throws std::runtime_error "Case index does not exist in the given task".
    std::wstring SetCaseInputsOnly(int section, int task, const std::vector<int>& cases) const;
    /// Whether a concrete component that task `task` includes has a grade whose tension model
    /// for `state` is `model`. A grade index outside the concrete list counts as no model.
    /// @throws std::out_of_range "invalid vector subscript" for a task index outside the list.
    bool HasMaterialModel(const Pellix9::PellixSection& section, int task, LoadState state,
                          MatModel model) const;
    /// Whether cracked serviceability results are computed: a serviceability tension model
    /// BS8110_PT2 or INTERPOLATED on an included concrete component.
    bool ShouldCalculateCracked(const Pellix9::PellixSection& section, int task) const;

    // Material references in section JSON ------------------------------------------------------

    /// The components' "grade" names become grade indices of their material's list (-1 when
    /// none matches, kept so that the checks before solving report the component).
    void ChangeMaterialNamesToIndices(rapidjson::Value& json) const;
    /// The components' "grade" indices become names ("" for an index outside the list).
    void ChangeMaterialIndicesToNames(rapidjson::Value& json,
                                      rapidjson::Document::AllocatorType& allocator) const;
    /// Bars of concrete components that carry a label take the reinforcement grade of that
    /// label or name (grade 0 when none matches).
    void ConvertBarLabelToGrade(CSection& section) const;
    /// Refuses a section read from JSON in which a bar's label names no reinforcement grade, or
    /// a bar without a label or a link names a grade index beyond the reinforcement grades.
    void CheckBarGrades(const CSection& section) const;
    /// Refuses section JSON in which a component names a grade (not the empty name) that no
    /// grade of its material has, or gives a grade index (other than -1, none chosen) beyond its
    /// material's grades.
    void CheckMaterialNames(const rapidjson::Value& json) const;
    /// Removes the final "S" (spiral) from the link groups of concrete components whose shape
    /// cannot carry spiral links.
    static void ApplySpiralLinkCorrection(rapidjson::Value& json,
                                          rapidjson::Document::AllocatorType& allocator);
    /// Profiles beginning, in any letter case, with "std c", "std e", "std chs", "std oval" or
    /// "std rc".
    static bool IsComponentShapeSpiralLinkSupported(const std::string& profile);

    // Rebar and bar helpers --------------------------------------------------------------------

    //
    // The document's own helpers are rebuilt in place, so only an edit made while the analysis
    // is paused may rebuild or read them. The analysis pass, and every reply or check made
    // without the pause, build helpers of their own with `MakeRebarHelper` and `MakeBarHelper`:
    // those read only the grades and the code, which change under the pause alone.

    const Util::CRebarHelper& GetRebarHelper() const { return m_rebar_helper; }
    /// Rebuilds the rebar helper from the current reinforcement grades and returns it. Its ids
    /// are the grades' 0-based positions in the reinforcement list (the first grade is 0), and
    /// bars take them as their grade index unchanged: see `Util::CRebarHelper`. Writes the
    /// document: only while the analysis is paused.
    Util::CRebarHelper& GenerateRebarHelper();
    const Util::CBarHelper& GetBarHelper() const { return m_bar_helper; }
    /// Rebuilds the bar helper from the current design code and returns it. Writes the
    /// document: only while the analysis is paused.
    Util::CBarHelper& GenerateBarHelper();
    /// The reinforcement grades as bar descriptions resolve them, built afresh (the ids as
    /// `GenerateRebarHelper` gives them); writes nothing, so any thread may call it.
    Util::CRebarHelper MakeRebarHelper() const;
    /// The bar sizes of the design code, built afresh; writes nothing.
    Util::CBarHelper MakeBarHelper() const;

    // Precisions and refinement ----------------------------------------------------------------

    /// Decimal places per unit quantity name ("force", "length" ...).
    const UnitPrecisionMap& UnitPrecisions() const { return m_unit_precisions; }
    void SetUnitPrecisions(const UnitPrecisionMap& precisions) { m_unit_precisions = precisions; }
    /// Inserts `quantity` or overwrites its number of decimal places.
    void SetUnitPrecision(const std::string& quantity, int decimalPlaces);
    /// Stores the number of refinement points of the interaction surfaces; negative: not set.
    void setSurfaceRefinementPoints(int points) { m_surface_refinement_points = points; }
    /// The stored number of refinement points, or 620 while it is not set.
    int surfaceRefinementPoints() const;

    // Design-code names ------------------------------------------------------------------------

    /// (group title, short name) of the family a design-code key text belongs to, by its
    /// leading characters ("EC2_2..." -> ("Eurocode (part 2)", "EC2_2")); ("UNKNOWN",
    /// "UNKNOWN") when none matches.
    static std::pair<std::string, std::string> DesignCodeGroup(const std::string& name);
    /// "Design Code (n)", n the number of design codes the data library offers: the registry
    /// value name of the user's design-code preference.
    static std::wstring DesignCodeRegistryKey();

    // Background case analysis (shared by every document of the process) -----------------------

    /// Guards `m_cases_queue` and `m_last_analysed_cases`. Taken after `m_section_task_mutex`
    /// where both are held.
    static std::shared_mutex m_cases_queue_mutex;
    /// Held by edits that pause background analysis.
    static std::shared_mutex m_section_task_mutex;
    /// The paused analysis worker waits on it.
    static std::condition_variable_any m_case_analysis_condition;
    /// False while background analysis is paused; true at load.
    static std::atomic<bool> m_continue_case_analysis;

    // Case-analysis queue ------------------------------------------------------------------------
    //
    // Lock order: `m_section_task_mutex` before `m_cases_queue_mutex`, never the reverse. A pause
    // (`AnalysisCasePauser`, or the pausing clears below) is taken on the UI thread only and never
    // nested: the section-and-task mutex is not recursive.

    /// Adds cases of task `task` of section `section` to its queue entry. A task without an entry
    /// gets one holding the cases in the given order. For a task already queued, 10 cases or
    /// fewer go to the front one after the other (so in reverse order), each moved there when it
    /// is already queued further back rather than queued twice; more than 10 are appended at the
    /// back, skipping those already queued.
    /// @throws std::range_error "Section does not exist".
    void QueueCasesToAnalyse(const int& section, const int& task, const std::vector<int>& cases);
    /// The next batch for the analysis worker: up to `batchSize` cases from the front of the
    /// entry at the rotating batch position, with the entry's GUID. An entry found empty is
    /// erased and returned with no cases; an empty queue gives an empty GUID. A batch size below
    /// 1 takes and erases nothing.
    std::pair<std::string, std::vector<int>> PopulateSubCasesIndices(int batchSize);
    /// The batch size for this machine's hardware threads: 10 above 10, 5 from 6 to 10, 2 from
    /// 3 to 5, else 1.
    static int LogicalThreadCountForCaseAnalysis();
    /// The batch size for `hardwareThreads` hardware threads.
    static int BatchSizeForHardwareThreads(unsigned hardwareThreads);
    /// Removes those cases from the task's entry; the entry stays, possibly empty.
    /// @throws std::runtime_error "The task does not exist".
    void RemoveCasesFromAnalysisQueue(const int& section, const int& task,
                                      const std::vector<int>& cases);
    /// Erases the task's entry; nothing for invalid indices or a task without an entry (then
    /// the worker is never paused). With `pause` the worker is paused around the erasure.
    void ClearTaskCasesFromAnalysisQueue(int section, int task, bool pause);
    /// Erases the entries of every task of the section; nothing for an invalid section or an
    /// empty queue.
    void ClearSectionCasesFromAnalysisQueue(int section, bool pause);
    /// Erases every entry of every task, with the worker paused.
    void ClearAllCasesFromAnalysisQueue();
    /// After task `task` of section `section` was deleted: the last analysed cases go back to
    /// the front of their task's entry, and of the entry of the task that now follows it.
    void RequeueLastAnalysedCases(int section, int task);
    /// After section `section` was deleted: the last analysed cases go back to the front of
    /// their task's entry, and of the entry of the same task of the next section when that one
    /// is queued.
    void RequeueLastAnalysedCases(int section);
    /// Queues at the front the case of an earlier task that task `task` uses as its preload,
    /// unless that case is already analysed.
    /// @throws std::range_error "Section does not exist!" or "Task index is out of bounds".
    void PrioritisePreLoadCaseToAnalyse(int section, int task);
    /// With the worker paused: empties the task's result caches, erases its queue entry and
    /// drops its analysis result. Nothing for invalid indices.
    void ClearTaskResults(int section, int task);
    /// True when the GUID has an entry holding at least one case.
    bool IsTaskInProgress(const std::string& guid) const;
    /// True when some task of some section has exactly this GUID.
    bool DoesTaskGuidExist(const std::string& guid) const;
    /// (section, task) of the first task with this GUID.
    /// @throws std::runtime_error "task not found".
    std::pair<int, int> SectionTaskReference(const std::string& guid) const;
    /// {"iSec", "iTask", "guid", "completed", "total"} of the task's progress: "total" is the
    /// larger of its valid cases and its queued cases, "completed" the total less the queued.
    /// @throws std::runtime_error "task not found" or "The task does not exist".
    std::wstring SetTaskProgressParameters(const std::string& guid);
    /// {"iSec", "iTask", "guid"}.
    /// @throws std::runtime_error "Section does not exist!" or "Task index out of bounds".
    std::wstring GetSectionAndTaskIndicesAsJSON(int section, int task) const;
    /// {"iSec", "iTask", "isValid"}.
    std::wstring GetTaskValidityParametersAsJSON(int section, int task, bool valid) const;

private:
    /// The grade lists of a project file's "materials" object, as opening reads them: grades
    /// of a name the lists hold are edits of those, others are added.
    void ReadMaterials(const rapidjson::Value& materials);
    /// A bar grade of a project file: where the file gives it ("reinforcement[2]"), its name,
    /// and its label when the file gives one as a text.
    struct FileBarGrade
    {
        std::string where;
        std::string name;
        std::optional<std::string> label;
    };
    /// The texts by which bars name the file's bar grades `grades` (read before any of them is
    /// added): a text that names two grades is refused
    /// (`Util::JSONUtility::MemberFormError` at the later one's "name" or "label"), naming both;
    /// a code grade's label that a file's own grade takes as its label or name is given up by the
    /// code grade. A code grade listed under its name keeps its own label, or gives it up.
    void ClaimFileTexts(const std::vector<FileBarGrade>& grades);
    /// Every standard bar grade holds its code's label, unless another bar grade has that text
    /// as its label or name: then it holds none, and bars name it by its name. So no text names
    /// two bar grades, and a label freed by its grade goes back to the code's grade.
    void SettleCodeLabels();
    /// `text` names a grade of any kind or labels a bar grade: a new name must be another.
    bool IsGradeTextTaken(const KavroString<wchar_t>& text) const;
    /// What a project file's units object holds beside the unit texts: refuses a member that
    /// names no quantity and takes the decimal places of the page's form ({"label",
    /// "precision"}).
    void ReadUnitsMembers(const rapidjson::Value& units);
    void CreateRebarHelper();
    void CreateBarHelper();
    /// Each component's grade in the lists `current` of code `code`, matched by strength to its
    /// grade in `old`; by section, then component. Empty when `current` has no concrete grade.
    /// @throws std::out_of_range for a grade outside its old list.
    std::vector<std::vector<int>> MatchedSectionGrades(const Pellix9::Materials& old,
                                                       const Pellix9::Materials& current,
                                                       const Design::CConcCodeData& code) const;
    void ApplySectionGrades(const std::vector<std::vector<int>>& grades);
    /// For each grade of `old`, the reinforcement lists of code `oldCode`, its grade in
    /// `standard`, the standard reinforcement grades of the new code: one of the same kind
    /// (steel bar, tendon, FRP bar), by name, else by place among the standard grades of that
    /// kind, else by the nearest strength and then ductility; -1 when `standard` has none of
    /// that kind.
    static std::vector<int>
    MatchedReinforcementGrades(const std::vector<Design::CMatRebar>& old,
                               const Design::CConcCodeData& oldCode,
                               const std::vector<Design::CMatRebar>& standard);
    /// Throws std::runtime_error when a bar, bar input or link of a section uses a grade that
    /// `matched` has no grade for in `code`.
    void CheckReinforcementGrades(const std::vector<int>& matched,
                                  const Design::CConcCodeData& code) const;
    /// Points every bar, link and bar-input layer at its grade in `matched`; the bar inputs'
    /// grades are read with the former lists' helpers.
    void ApplyReinforcementGrades(const std::vector<int>& matched,
                                  const Util::CRebarHelper& oldRebarHelper,
                                  const Util::CBarHelper& oldBarHelper);
    /// `name` followed by a " modified-" tag that no grade of any kind has.
    KavroString<wchar_t> ModifiedGradeName(const KavroString<wchar_t>& name);
    /// The grade object `stored` of a project file under the name of grade `index` of `type`.
    /// At a standard position it is read as written, the code's definition standing in for
    /// the members it leaves out; when it then differs from the code's definition in any
    /// member but its label it is moved to a user grade
    /// (`MigrateStdModifiedGradeToUserDefined`), otherwise it is an edit of the standard grade
    /// (`SetGrade`). At any other position: nothing.
    void ReadStoredStandardGrade(const rapidjson::Value& stored, MatType type, int index);
    /// The grade object `stored` of a project file's list of kind `type`, under the document's
    /// code `code`, with every member it leaves out given the value of the grade the file's
    /// members make of its base: the grade of that name, or for another name the new grade of
    /// its kind (of its bar type), edited to the given members as the grade editor edits it.
    /// What the code works out from a grade's values (the concrete's modulus, design strengths
    /// and strains, the bars' failure strains, fu = k fy) is worked out for the file's values;
    /// the laws are built for them unless the file gives its curves. A bar or steel load state
    /// that gives one side only gives it for both signs. Throws std::runtime_error "Invalid
    /// grade '<name>': ..." naming the member for a grade of a new name without its strength,
    /// and for a steel grade without "fu" or an FRP grade or FRP bar without "E" when the code
    /// has no grade of that strength to take it from; and what the grade's own reading refuses.
    rapidjson::Document CompletedGradeDefinition(const rapidjson::Value& stored, MatType type,
                                                 const Design::CConcCodeData& code) const;
    /// Bar inputs and bars that named a reinforcement grade by a name or label it no longer
    /// has (`before` is the list as it was) name it by what it has now: a label by its new
    /// label, else by its name. The bars stay with the grade they had.
    /// @throws std::runtime_error naming the section, component and bar input whose
    /// description cannot be written to name the grade.
    void CarryGradeTexts(const std::vector<Design::CMatRebar>& before);
    /// Bar inputs whose grade was replaced name the replacing grade in their descriptions,
    /// resolved with the rebar and bar helpers (which must know the replacing grades).
    void NameUserDefinedGrades(Reinforcement& reinforcement) const;
    /// "New <word> material - n" with the first n from `first` that no grade has.
    KavroString<wchar_t> DefaultGradeName(const std::wstring& word, int first) const;

    Data::ModelId m_model_id;
    std::filesystem::path m_file_path;
    Pellix9::Codes m_codes;
    std::shared_ptr<Pellix9::Materials> m_materials;
    std::vector<Pellix9::PellixSection> m_sections;
    Util::CRebarHelper m_rebar_helper;
    Util::CBarHelper m_bar_helper;
    // "Not set": one more than the smallest int, so that negating it cannot overflow.
    static constexpr int kRefinementNotSet = std::numeric_limits<int>::min() + 1;
    int m_surface_refinement_points;
    GradeReplacementMap m_grade_replacements;
    UnitPrecisionMap m_unit_precisions;
    // Default-seeded: the same sequence of " modified-" suffixes in every run.
    std::minstd_rand m_modified_suffixes;
    std::vector<RecomputedMember> m_recomputed;
    std::vector<std::string> m_read_as_left_out;

public:
    // Read and written directly by the shell's analysis worker, under the static locks.

    /// Task GUID and case indices of the last background analysis pass; (" ", empty) at first.
    std::pair<std::string, std::vector<int>> m_last_analysed_cases;
    /// Cases waiting for background analysis, by task GUID.
    std::map<std::string, std::deque<int>> m_cases_queue;
};

} // namespace Kavro::Data

/// Pauses background case analysis for its lifetime: clears the continue flag, then takes the
/// section-and-task mutex exclusively (waiting for a running pass to end). On destruction the
/// flag is set again, the waiting pass is notified and the mutex released. Never nested.
class PXDATA_API AnalysisCasePauser
{
public:
    AnalysisCasePauser();
    ~AnalysisCasePauser();
    AnalysisCasePauser(const AnalysisCasePauser&) = delete;
    AnalysisCasePauser& operator=(const AnalysisCasePauser&) = delete;

private:
    std::unique_lock<std::shared_mutex> m_lock;
};
