/*
 * Implements the core of the legacy project model: reading and writing the saved program state,
 * copying the model, choosing the design code's data, and small lookup tables. Each model owns one
 * code-data object per listed code, and a raw pointer selects the current one among them. That
 * pointer refers into the model itself, so construction, copying and assignment all pass through
 * `SetDesignCode` to set it. The type tables translate list indices to type numbers, and some
 * depend on the design code.
 */
#include "legacy/PellixData.h"

#include "results/ModuleRecordHeader.h"

#include <utility>

namespace Kavro::LegacyData
{
namespace
{

// Codes whose code data is not offered as the current code data of a model.
bool WithoutCurrentData(int code)
{
    // These codes do have a member in the set, so `CodeData()` still finds one while `CodePtr()`
    // is null, as for code 31.
    return code == 27 || code == 31 || code == 32 || code == 34;
}

} // namespace

// ---- CState ----

CPellixData::CState::CState(const Data::FileIO::CDataFile& file)
{
    CState read;
    read.Read(file);
    *this = read;
}

CPellixData::CState& CPellixData::CState::Read(const Data::FileIO::CDataFile& file)
{
    file.ModuleVersionCheck(Version());
    // Fields go into a local record that replaces this one only after the end of the record is
    // read, so an exception part way leaves the old state intact.
    CState read;
    read.m_section = file.ReadInt();
    // The value is dropped, but it must be read to keep the following fields aligned; `Write` puts
    // 0.0 in this place.
    file.ReadDouble(0);
    read.m_component = file.ReadInt();
    read.m_task = file.ReadInt();
    read.m_case = file.ReadInt();
    read.m_status = file.ReadInt();
    file.ReadEnd(false, false);
    *this = read;
    return *this;
}

void CPellixData::CState::Write(Data::FileIO::CDataFile& file) const
{
    file.WriteHeader(
        ModuleRecordHeader(KeyID(), Version(), Storage<KavroString<wchar_t>>(JSON_NAME_PELLIX)),
        false);
    // The field order must match `Read`, with task before case, unlike the declaration order of
    // the members.
    file.WriteInt(m_section);
    file.WriteDouble(0.0, 0);
    file.WriteInt(m_component);
    file.WriteInt(m_task);
    file.WriteInt(m_case);
    file.WriteInt(m_status);
    file.WriteEnd(false);
}

// ---- CPellixData ----

CPellixData::CPellixData() : CPellixData(Data::Design::CConcCode(7, -1)) {}

CPellixData::CPellixData(const Data::Design::CConcCode& code)
{
    SetDesignCode(code);
}

CPellixData::CPellixData(const CPellixData& other)
    : CModelData(other), m_codeData(other.m_codeData), m_state(other.m_state), m_code(other.m_code),
      m_spec(other.m_spec), m_cover(other.m_cover), m_viewSpec(other.m_viewSpec),
      m_viewSettings(other.m_viewSettings), m_codeConc(other.m_codeConc),
      m_codeRebar(other.m_codeRebar), m_codeSteel(other.m_codeSteel), m_codeFrp(other.m_codeFrp),
      m_userConc(other.m_userConc), m_userRebar(other.m_userRebar), m_userSteel(other.m_userSteel),
      m_userFrp(other.m_userFrp), m_generic(other.m_generic), m_loadTitles(other.m_loadTitles),
      m_sections(other.m_sections), m_loads(other.m_loads), m_constraints(other.m_constraints),
      m_strains(other.m_strains), m_tasks(other.m_tasks), m_cases(other.m_cases),
      m_results(other.m_results), m_nmChart(other.m_nmChart), m_momChart(other.m_momChart),
      m_mkChart(other.m_mkChart)
{
    // The current code data is this model's own member, never the source's.
    SetDesignCode(m_code);
}

// Members are copied one by one, so a new data member must be added both here and in the copy
// constructor.
CPellixData& CPellixData::operator=(const CPellixData& other)
{
    if (this == &other)
        return *this;
    CModelData::operator=(other);
    m_codeData = other.m_codeData;
    m_state = other.m_state;
    m_spec = other.m_spec;
    m_cover = other.m_cover;
    m_viewSpec = other.m_viewSpec;
    m_viewSettings = other.m_viewSettings;
    m_codeConc = other.m_codeConc;
    m_codeRebar = other.m_codeRebar;
    m_codeSteel = other.m_codeSteel;
    m_codeFrp = other.m_codeFrp;
    m_userConc = other.m_userConc;
    m_userRebar = other.m_userRebar;
    m_userSteel = other.m_userSteel;
    m_userFrp = other.m_userFrp;
    m_generic = other.m_generic;
    m_loadTitles = other.m_loadTitles;
    m_sections = other.m_sections;
    m_loads = other.m_loads;
    m_constraints = other.m_constraints;
    m_strains = other.m_strains;
    m_tasks = other.m_tasks;
    m_cases = other.m_cases;
    m_results = other.m_results;
    m_nmChart = other.m_nmChart;
    m_momChart = other.m_momChart;
    m_mkChart = other.m_mkChart;
    // Sets `m_code` and points `m_codePtr` into this model's own set; copying the pointer would
    // tie it to the lifetime of `other`.
    SetDesignCode(other.m_code);
    return *this;
}

CPellixData::~CPellixData() = default;

Data::Design::CConcCodeData* CPellixData::Member(int code)
{
    Data::Design::CConcCodeData* found = nullptr;
    // The fold visits every tuple member and keeps the first whose `kCode` equals `code`; with no
    // match, as for 26, `found` stays null.
    std::apply(
        [&](auto&... member)
        {
            ((found = found != nullptr || std::remove_reference_t<decltype(member)>::kCode != code
                          ? found
                          : &member),
             ...);
        },
        m_codeData);
    return found;
}

void CPellixData::SetDesignCode(const Data::Design::CConcCode& code)
{
    // Cleared first so that a code without current data does not keep the previous code's pointer.
    m_codePtr = nullptr;
    m_code = code;
    if (!WithoutCurrentData(code.CodeId()))
        m_codePtr = Member(code.CodeId());
}

bool CPellixData::DesignCodeSupported(const Data::Design::CConcCode& code)
{
    const int c = code.CodeId();
    if (WithoutCurrentData(c))
        return false;
    // This list has to stay in step with `CodeDataSet` and `WithoutCurrentData`; gaps such as 26,
    // 29 and 41 have no member.
    return (c >= 3 && c <= 25) || c == 28 || c == 30 || c == 33 || c == 38 || c == 39 || c == 40 ||
           c == 42 || c == 43 || c == 45 || c == 46 || c == 49;
}

const Data::Design::CConcCodeData* CPellixData::CodeData() const
{
    // The cast only lets the const form share `Member`, which changes nothing; the result is const
    // again.
    return const_cast<CPellixData*>(this)->Member(m_code.CodeId());
}

Data::Design::CConcCodeData* CPellixData::CodeData()
{
    return Member(m_code.CodeId());
}

// Index 0 and any index outside 1 to 5 give type 0, which `ValidMemberType` accepts.
int CPellixData::MemberType(int i)
{
    switch (i)
    {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 7;
    case 5:
        return 8;
    default:
        return 0;
    }
}

bool CPellixData::ValidMemberType(int type)
{
    return type == 0 || type == 2 || type == 3 || type == 4 || type == 7 || type == 8;
}

int CPellixData::NumMaterialType(const Data::Design::CConcCode& code)
{
    // A count of 3 cuts off the last entry of `MaterialType`, FRP, in agreement with `IncludeFrp`;
    // FRP must therefore stay last there.
    return code.IsAS() || code.IsIS456() ? 3 : 4;
}

int CPellixData::MaterialType(int i)
{
    switch (i)
    {
    case 0:
        return MAT_CONCRETE;
    case 1:
        return MAT_REINFORCEMENT;
    case 2:
        return MAT_STEEL;
    case 3:
        return MAT_FRP;
    default:
        return 0;
    }
}

bool CPellixData::ValidMaterialType(int type, const Data::Design::CConcCode& code)
{
    // Only the types the code offers are compared, so under an AS code indices 0 to 2 are tried
    // and `MAT_FRP` is refused.
    for (int i = 0; i < NumMaterialType(code); ++i)
        if (MaterialType(i) == type)
            return true;
    return false;
}

// Index 6, the last one counted by `NumMaterialKey`, gives 0 through the default branch, as does
// an index out of range.
int CPellixData::MaterialKey(int i)
{
    switch (i)
    {
    case 0:
        return 2;
    case 1:
        return 6;
    case 2:
        return 5126;
    case 3:
        return 4870;
    case 4:
        return 1;
    case 5:
        return 5;
    default:
        return 0;
    }
}

} // namespace Kavro::LegacyData
