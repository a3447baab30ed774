/*
 * Builds and copies the project document and keeps its design code, grade lists and bar look-ups
 * in step. A code chosen by name flows from `m_codes` through `CodePointer` into the grade lists,
 * and from there into the two helpers, so each stage must be current before the next one runs. The
 * grade lists sit behind a shared pointer and are changed in place, so whoever holds that pointer
 * sees each change. The `Make...` functions build fresh helpers without writing to the document,
 * while the `Create...` and `Generate...` ones overwrite its own.
 */
#include "model/CPellixData.h"

#include "usage/PellixLogger.h"

#include <climits>
#include <cstddef>
#include <string_view>

namespace Kavro::Data
{

namespace
{
constexpr const wchar_t* kDefaultCodeName = L"EC2_GB_04";
// Refinement points of the interaction surfaces while the document sets none.
constexpr int kDefaultRefinementPoints = 620;

const std::pair<std::string, std::vector<int>> kNoAnalysedCases{" ", {}};

// `substr` cuts its count to the text's length, so a name shorter than the prefix compares unequal
// instead of throwing: "AS" against "AASHTO" gives false.
bool StartsWith(std::string_view name, std::string_view prefix)
{
    return name.substr(0, prefix.size()) == prefix;
}
} // namespace

std::shared_mutex CPellixData::m_cases_queue_mutex;
std::shared_mutex CPellixData::m_section_task_mutex;
// The `_any` form is needed because `std::condition_variable` waits only with a
// `std::unique_lock<std::mutex>`, and these locks are shared mutexes.
std::condition_variable_any CPellixData::m_case_analysis_condition;
std::atomic<bool> CPellixData::m_continue_case_analysis{true};

CPellixData::CPellixData()
    : m_materials(std::make_shared<Pellix9::Materials>()),
      m_surface_refinement_points(kRefinementNotSet), m_last_analysed_cases(kNoAnalysedCases)
{
    // Needs `m_materials` to exist already, since the grade reset writes through that pointer.
    SetCodes(kDefaultCodeName);
    CUnit units;
    units.SetUnitkNm();
    SetUnits(units);
}

CPellixData::CPellixData(const KavroString<wchar_t>& codeName, const CUnit& units)
    : m_materials(std::make_shared<Pellix9::Materials>()),
      m_surface_refinement_points(kRefinementNotSet), m_last_analysed_cases(kNoAnalysedCases)
{
    SetCodes(codeName);
    SetUnits(units);
}

// The helpers can be copied rather than rebuilt because the copied grades keep their positions,
// which the rebar helper's ids refer to. The suffix generator is copied in its current state, so
// the copy continues the source's sequence.
CPellixData::CPellixData(const CPellixData& other)
    : CModelData(), m_file_path(other.m_file_path), m_codes(other.m_codes),
      m_materials(std::make_shared<Pellix9::Materials>(*other.m_materials)),
      m_sections(other.m_sections), m_rebar_helper(other.m_rebar_helper),
      m_bar_helper(other.m_bar_helper), m_surface_refinement_points(kRefinementNotSet),
      m_unit_precisions(other.m_unit_precisions),
      m_modified_suffixes(other.m_modified_suffixes), m_last_analysed_cases(kNoAnalysedCases)
{
    // Titles stay default and the identity is new: a copy is a different document that only
    // shows the same content.
    SetUnits(other.Units());
}

void CPellixData::UpdateModelId()
{
    // Assigned before logging, so that the event carries the child identity and not its parent.
    m_model_id = m_model_id.CreateChildModelId();
    Kavro::Data::PellixLogger::LogNewModelVersion(m_model_id);
}

std::shared_ptr<Design::CConcCodeData> CPellixData::CodePointer() const
{
    return m_codes.concrete.Pointer();
}

void CPellixData::SetCodes(KavroString<wchar_t> codeName)
{
    m_codes = Pellix9::Codes(std::move(codeName));
    // Must follow the assignment above: the reset reads the code back from `m_codes`.
    ResetMaterials();
}

// The helpers are not rebuilt either, so the bar helper keeps its former sizes until
// `GenerateBarHelper` or `ResetMaterials` runs.
void CPellixData::SetConcreteCode(ConcCode code)
{
    m_codes = Pellix9::Codes(code);
}

void CPellixData::ResetMaterials()
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    Pellix9::Materials& materials = *m_materials;
    code->ConcGrades(materials.concrete);
    code->RebarGrades(materials.reinforcement);
    code->SteelGrades(materials.steel, 0.0);
    code->FrpGrades(materials.frp);
    // Comes after the lists are filled, because the helper's records are made from the
    // reinforcement list.
    CreateRebarHelper();
    CreateBarHelper();
}

// The rebar helper keeps its records of the removed grades until it is next rebuilt.
void CPellixData::ClearMaterials()
{
    m_materials->concrete.clear();
    m_materials->reinforcement.clear();
    m_materials->steel.clear();
    m_materials->frp.clear();
}

rapidjson::Value CPellixData::materialsToJson(rapidjson::Document::AllocatorType& allocator) const
{
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    // The raw pointer is valid only while the local `code` owns the object.
    return m_materials->toJson(allocator, code.get());
}

Util::CRebarHelper& CPellixData::GenerateRebarHelper()
{
    CreateRebarHelper();
    return m_rebar_helper;
}

Util::CBarHelper& CPellixData::GenerateBarHelper()
{
    CreateBarHelper();
    return m_bar_helper;
}

void CPellixData::CreateRebarHelper()
{
    m_rebar_helper = MakeRebarHelper();
}

Util::CRebarHelper CPellixData::MakeRebarHelper() const
{
    Util::CRebarHelper helper;
    const std::vector<Design::CMatRebar>& grades = m_materials->reinforcement;
    for (std::size_t i = 0; i < grades.size(); ++i)
    {
        const Design::CMatRebar& grade = grades[i];
        // Bar descriptions resolve a grade text to this record's index and store it as the
        // bar's grade index, so the record carries the grade's position in the list.
        helper.AddRebarGrade(static_cast<int>(i), grade.Name(), grade.Label(), grade.Type(), 0.0,
                             grade.Fy(), grade.EpsilonU(), grade.Rho(), 0.0);
    }
    return helper;
}

void CPellixData::CreateBarHelper()
{
    m_bar_helper = MakeBarHelper();
}

Util::CBarHelper CPellixData::MakeBarHelper() const
{
    // Kept in a local so that the code data outlives the loop over its bar sizes.
    const std::shared_ptr<Design::CConcCodeData> code = CodePointer();
    std::vector<Util::BarSize> sizes;
    for (const auto& [name, diameter] : code->BarSizes())
        sizes.push_back({name, diameter});
    Util::CBarHelper helper;
    helper.SetBarSizes(std::move(sizes));
    return helper;
}

void CPellixData::SetUnitPrecision(const std::string& quantity, int decimalPlaces)
{
    m_unit_precisions.insert_or_assign(quantity, decimalPlaces);
}

int CPellixData::surfaceRefinementPoints() const
{
    // Any negative number counts as not set, not just the initial marker: -1 gives 620, while 0 is
    // returned as 0.
    return m_surface_refinement_points < 0 ? kDefaultRefinementPoints : m_surface_refinement_points;
}

// Tests run top to bottom, are case-sensitive, and the first match wins, so overlapping prefixes
// depend on their order or on an explicit exclusion.
std::pair<std::string, std::string> CPellixData::DesignCodeGroup(const std::string& name)
{
    if (StartsWith(name, "ACI"))
        return {"American Concrete Institute", "ACI"};
    if (StartsWith(name, "AASHTO"))
        return {"AASHTO", "AASHTO"};
    if (StartsWith(name, "AS"))
        return {"Standard Australia", "AS"};
    // Without the exclusion, a name starting with "BS_EC2" would stop here and never reach the
    // Eurocode branch.
    if (StartsWith(name, "BS") && !StartsWith(name, "BS_EC2"))
        return {"British Standards", "BS"};
    if (StartsWith(name, "HKCP"))
        return {"Hong Kong Code of Practice", "HKCP"};
    if (StartsWith(name, "HKSDM"))
        return {"Hong Kong Code of Practice", "HKSDM"};
    if (StartsWith(name, "CSA"))
        return {"Canadian Standards Association", "CSA"};
    if (StartsWith(name, "EC2") || StartsWith(name, "BS_EC2"))
    {
        // The longer prefix is tested first; "EC2_GB_04" fails it and falls through to part 1,
        // "EC2_1".
        if (StartsWith(name, "EC2_2"))
            return {"Eurocode (part 2)", "EC2_2"};
        return {"Eurocode (part 1)", "EC2_1"};
    }
    if (StartsWith(name, "IR") || StartsWith(name, "IS"))
        return {"Indian Standards", "IS"};
    return {"UNKNOWN", "UNKNOWN"};
}

std::wstring CPellixData::DesignCodeRegistryKey()
{
    // The count is part of the name, so a data library offering a different number of codes leads
    // to a different registry value.
    return L"Design Code (" + std::to_wstring(Design::CConcCode::NumCode()) + L")";
}

} // namespace Kavro::Data
