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
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Data
{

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

    // Sections ---------------------------------------------------------------------------------

    /// The sections in order; a section's position is its section index.
    const std::vector<Pellix9::PellixSection>& Sections() const { return m_sections; }
    std::vector<Pellix9::PellixSection>& Sections() { return m_sections; }

    // Rebar and bar helpers --------------------------------------------------------------------

    const Util::CRebarHelper& GetRebarHelper() const { return m_rebar_helper; }
    /// Rebuilds the rebar helper from the current reinforcement grades and returns it. Its ids
    /// are the grades' 0-based positions in the reinforcement list (the first grade is 0), and
    /// bars take them as their grade index unchanged: see `Util::CRebarHelper`.
    Util::CRebarHelper& GenerateRebarHelper();
    const Util::CBarHelper& GetBarHelper() const { return m_bar_helper; }
    /// Rebuilds the bar helper from the current design code and returns it.
    Util::CBarHelper& GenerateBarHelper();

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

private:
    void CreateRebarHelper();
    void CreateBarHelper();

    Data::ModelId m_model_id;
    std::filesystem::path m_file_path;
    Pellix9::Codes m_codes;
    std::shared_ptr<Pellix9::Materials> m_materials;
    std::vector<Pellix9::PellixSection> m_sections;
    Util::CRebarHelper m_rebar_helper;
    Util::CBarHelper m_bar_helper;
    int m_surface_refinement_points;
    GradeReplacementMap m_grade_replacements;
    UnitPrecisionMap m_unit_precisions;

public:
    // Read and written directly by the shell's analysis worker, under the static locks.

    /// Task GUID and case indices of the last background analysis pass; (" ", empty) at first.
    std::pair<std::string, std::vector<int>> m_last_analysed_cases;
    /// Cases waiting for background analysis, by task GUID.
    std::map<std::string, std::deque<int>> m_cases_queue;
};

} // namespace Kavro::Data
