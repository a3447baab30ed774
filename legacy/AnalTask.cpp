/*
 * Holds analysis tasks and analysis cases in memory and moves them to and from record files. A
 * task names a solution, a section and a list of case numbers, and carries three charts that
 * follow its name, section and interactive flag through the setters. A case holds limit state,
 * load term, creep, zeta and activity lists, and nine result slots. Both Read methods fill a copy
 * and assign it at the end, so a failed read does not leave a half-filled object. Field order is
 * the contract between each Write and its Read, and cases have two such orders, binary and
 * keyword.
 */
#include "legacy/AnalTask.h"
#include "legacy/YesNoWords.h"

#include "VmUtil/StringConv.h"
#include "legacy/PxFileObjects.h"
#include "results/ModuleRecordHeader.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Kavro::LegacyData::Pellix
{
namespace
{

// Smallest number or integer token, and smallest boolean token ("N").
constexpr size_t kMinToken = 5;
// Both minimums go to CheckCount together with a stored count, before the list it announces is
// read.
constexpr size_t kMinBoolToken = 6;
// The text that stands for an empty load description.
constexpr const wchar_t* kNoDescription = L"none";

// The accepted words come from kYesRead and kNoRead, whereas WriteBool writes just YES or NO, so
// those two must stay among the accepted words.
bool ReadBool(const Data::FileIO::CDataFile& file)
{
    return file.ReadBool(false, kYesRead, kNoRead);
}

void WriteBool(Data::FileIO::CDataFile& file, bool value)
{
    file.WriteBool(value, L"YES", L"NO");
}

// Writes an empty description as "none", which DescriptionFrom turns back into an empty one. A
// description that is itself "none" therefore also comes back empty.
KavroString<wchar_t> DescriptionText(const Data::CCaseDesc& desc)
{
    return desc.Description().empty() ? KavroString<wchar_t>(kNoDescription) : desc.Description();
}

Data::CCaseDesc DescriptionFrom(const KavroString<wchar_t>& text)
{
    Data::CCaseDesc desc;
    desc.SetDescription(text == kNoDescription ? KavroString<wchar_t>() : text);
    return desc;
}

// Index -1 overwrites the entries that exist and never grows the list, so an empty list stays
// empty. Lower indexes are ignored. Past the end, the gap takes the fill value: {2.0} with i = 3,
// value 1.5 and fill 0.0 becomes {2.0, 0.0, 0.0, 1.5}.
template <class T> void GrowAndSet(std::vector<T>& list, int i, T value, T fill)
{
    if (i == -1)
    {
        for (size_t k = 0; k < list.size(); ++k)
            list[k] = value;
        return;
    }
    if (i < 0)
        return;
    if (static_cast<size_t>(i) >= list.size())
        list.resize(static_cast<size_t>(i) + 1, fill);
    list[static_cast<size_t>(i)] = value;
}

} // namespace

// ---- CAnalTask ----

CAnalTask::CAnalTask(int section, Soln solution) : m_solution(solution), m_section(section) {}

CAnalTask::CAnalTask(const KavroString<wchar_t>& name, int section, Soln solution, bool interactive)
    : m_solution(solution), m_section(section)
{
    SetName(name);
    m_specNM.SetSection(section);
    m_specMyyMzz.SetSection(section);
    m_specMKappa.SetSection(section);
    SetInteractive(interactive);
}

// Delegating first gives every member a value, which matters because Read starts from a copy of
// the object.
CAnalTask::CAnalTask(const Data::FileIO::CDataFile& file) : CAnalTask(0, SOLN_NONE)
{
    Read(file);
}

CAnalTask::~CAnalTask() = default;

CAnalTask* CAnalTask::Clone() const
{
    return new CAnalTask(*this);
}

void CAnalTask::SetName(const KavroString<wchar_t>& name)
{
    // The qualified call reaches the base setter; an unqualified one would call this method again
    // without end.
    NamedEntity::SetName(name);
    m_specNM.SetName(name);
    m_specMyyMzz.SetName(name);
    m_specMKappa.SetName(name);
}

void CAnalTask::SetSolution(Soln s)
{
    // Compared before the member is overwritten, since setting the same solution again must keep
    // the case list.
    if (s != m_solution)
        m_analCases.clear();
    m_solution = s;
    // These solutions force the strength state and the at-limit option. Any other solution leaves
    // both as they were.
    if (s == SOLN_ULS || s == SOLN_SLS || s == SOLN_MYYMZZ || s == SOLN_NM || s == SOLN_MKAPPA)
    {
        m_state = Data::LOADSTATE_ULS;
        m_analOption = ANALOP_AT_LIMIT;
    }
}

bool CAnalTask::IgnorePhi() const
{
    // SetPhi takes a float, and the float nearest to 1.0 is about 6e-8 away, so of the values set
    // that way just 1.0 itself falls within the tolerance.
    return std::fabs(m_phi - 1.0) < 1e-10;
}

// The flag p matters for FIX_N alone, where it swaps N for P in the text. An unknown code gives an
// empty string.
KavroString<wchar_t> CAnalTask::FixParamDesc(int fix, bool p)
{
    switch (fix)
    {
    case FIX_N:
        return p ? L"Constant P" : L"Constant N";
    case FIX_M:
        return L"Constant M";
    case FIX_ECC:
        return L"Constant eccentricity";
    default:
        return {};
    }
}

void CAnalTask::SetSection(int section)
{
    // Setting the same section again keeps the cases and the inactive set, yet the component below
    // is still reset to 0.
    if (section != m_section)
    {
        m_analCases.clear();
        m_inactive.clear();
    }
    m_section = section;
    m_component = 0;
    m_specNM.SetSection(section);
    m_specMyyMzz.SetSection(section);
    m_specMKappa.SetSection(section);
}

int CAnalTask::AnalCase(int i) const
{
    // 0 is also what SetAnalCase puts into gaps, so a caller cannot tell a filled gap from a
    // position outside the list.
    return i >= 0 && i < NumAnalCase() ? m_analCases[static_cast<size_t>(i)] : 0;
}

void CAnalTask::SetAnalCase(int i, int n)
{
    if (i < 0)
        return;
    // With the list {7}, setting position 3 to 9 gives {7, 0, 0, 9}.
    if (static_cast<size_t>(i) >= m_analCases.size())
        m_analCases.resize(static_cast<size_t>(i) + 1, 0);
    m_analCases[static_cast<size_t>(i)] = n;
}

bool CAnalTask::AnalCaseExist(int n) const
{
    for (const int c : m_analCases)
        if (c == n)
            return true;
    return false;
}

void CAnalTask::DeleteAnalCase(int n)
{
    for (auto at = m_analCases.begin(); at != m_analCases.end(); ++at)
    {
        if (*at == n)
        {
            // Erasing invalidates the iterator, so the loop has to end here. Later duplicates of n
            // stay in the list.
            m_analCases.erase(at);
            return;
        }
    }
}

void CAnalTask::SetInteractive(bool value)
{
    m_interactive = value;
    m_specNM.SetAdvanced(value);
    m_specMyyMzz.SetAdvanced(value);
    m_specMKappa.SetAdvanced(value);
}

// The pointer refers to a member of this task, so it must not outlive the task, and it does not
// follow a later change of solution.
const Data::CChart* CAnalTask::ChartBase() const
{
    switch (m_solution)
    {
    case SOLN_MYYMZZ:
        return &m_specMyyMzz;
    case SOLN_NM:
        return &m_specNM;
    case SOLN_MKAPPA:
        return &m_specMKappa;
    default:
        return nullptr;
    }
}

CAnalTask& CAnalTask::Read(const Data::FileIO::CDataFile& file)
{
    const int stored = file.ReadInt();
    Data::FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), stored);
    // Starting from a copy lets what the record lacks, such as state, phi and the inactive set,
    // keep its present value, and an exception while reading leaves this task untouched.
    CAnalTask read(*this);
    read.SetName(file.ReadString());
    // Assigned directly rather than through SetSolution, which would force the state and the
    // analysis option for some solutions.
    read.m_solution = SolutionID(file.ReadString(), SOLN_NONE);
    read.m_fixParam = FixID(file.ReadString(), FIX_N);
    read.m_section = file.ReadInt();
    read.m_component = file.ReadInt();
    // This number is read and dropped to keep the position in the record; Write puts 0.0 there.
    file.ReadDouble(0);
    read.m_cnom = file.ReadDouble(0);
    const int count = file.ReadInt();
    // The check comes before the count sizes the vector, because a negative value would convert to
    // a huge size_t.
    file.CheckCount(count, kMinToken, "analysis task cases");
    std::vector<int> cases(static_cast<size_t>(count));
    for (int& c : cases)
        c = file.ReadInt();
    read.m_analCases = std::move(cases);
    read.m_interactive = ReadBool(file);
    // The solution read above decides which chart follows, if one does. The other charts keep what
    // the copy held.
    switch (read.m_solution)
    {
    case SOLN_NM:
        read.m_specNM = Data::CNMChart(file);
        break;
    case SOLN_MYYMZZ:
        read.m_specMyyMzz = Data::CMomChart(file);
        break;
    case SOLN_MKAPPA:
        read.m_specMKappa = Data::CMKChart(file);
        break;
    default:
        break;
    }
    read.m_status = Data::TaskID(file.ReadString(), Data::TASKSTATUS_DEFINED);
    read.m_analParam = CAnalParam(file);
    read.m_gamma.Clear();
    file.ReadEnd(false, false);
    *this = std::move(read);
    return *this;
}

void CAnalTask::Write(Data::FileIO::CDataFile& file) const
{
    // Every keyword first: a value without one throws before the record is begun.
    const KavroString<wchar_t> solution = SolutionString(m_solution);
    const KavroString<wchar_t> fix = FixString(m_fixParam);
    const KavroString<wchar_t> status = Data::TaskString(m_status);
    file.WriteHeader(PxFileObjects::RecordHeader(KeyID(), Version()), false);
    file.WriteString(Name());
    file.WriteString(solution);
    file.WriteString(fix);
    file.WriteInt(m_section);
    file.WriteInt(m_component);
    // Fills the place of the number that Read discards; leaving it out would shift every later
    // field.
    file.WriteDouble(0.0, 0);
    file.WriteDouble(m_cnom, 0);
    file.WriteInt(NumAnalCase());
    for (const int c : m_analCases)
        file.WriteInt(c);
    WriteBool(file, m_interactive);
    // The choice of chart must match the switch in Read, which has just the solution text to tell
    // it what comes next.
    if (m_solution == SOLN_NM)
        m_specNM.Write(file);
    else if (m_solution == SOLN_MYYMZZ)
        m_specMyyMzz.Write(file);
    else if (m_solution == SOLN_MKAPPA)
        m_specMKappa.Write(file);
    file.WriteString(status);
    m_analParam.Write(file);
    file.WriteEnd(false);
}

// ---- CAnalCase ----

CAnalCase::CAnalCase(const KavroString<wchar_t>& name, LoadState state, LoadTerm term)
    : NamedEntity(name), m_state(state), m_term(term)
{
}

CAnalCase::CAnalCase(const Data::FileIO::CDataFile& file) : CAnalCase()
{
    Read(file);
}

CAnalCase::~CAnalCase() = default;

CAnalCase* CAnalCase::Clone() const
{
    return new CAnalCase(*this);
}

double CAnalCase::CreepCoef(int i) const
{
    // The 0.0 for a missing entry also makes EffCreepRatio 0 when a case has no creep
    // coefficients.
    return i >= 0 && i < NumCreepCoef() ? m_creep[static_cast<size_t>(i)] : 0.0;
}

void CAnalCase::SetCreepCoef(int i, double value)
{
    GrowAndSet(m_creep, i, value, 0.0);
}

// Later coefficients move down one place. Deleting entry 0 thus changes EffCreepRatio, which uses
// the first one.
void CAnalCase::DeleteCreepCoef(int i)
{
    if (i >= 0 && i < NumCreepCoef())
        m_creep.erase(m_creep.begin() + i);
}

double CAnalCase::ZetaMin(int i) const
{
    return i >= 0 && i < NumZetaMin() ? m_zeta[static_cast<size_t>(i)] : 0.0;
}

void CAnalCase::SetZetaMin(int i, double value)
{
    GrowAndSet(m_zeta, i, value, 0.0);
}

bool CAnalCase::IsActive(int i) const
{
    // A flag that was never stored counts as active, in line with the true that SetActive uses to
    // fill gaps.
    if (i < 0 || i >= NumActive())
        return true;
    return m_active[static_cast<size_t>(i)];
}

void CAnalCase::SetActive(int i, bool value)
{
    // Index rules are those of GrowAndSet, with true as the fill. On an empty list, SetActive(2,
    // false) gives true, true, false.
    if (i == -1)
    {
        for (size_t k = 0; k < m_active.size(); ++k)
            m_active[k] = value;
        return;
    }
    if (i < 0)
        return;
    if (static_cast<size_t>(i) >= m_active.size())
        m_active.resize(static_cast<size_t>(i) + 1, true);
    m_active[static_cast<size_t>(i)] = value;
}

// Stricter than the getter: MEqeMEd(1) returns the second ratio, but setting direction 1 changes
// nothing.
void CAnalCase::SetMEqeMEd(int direction, double value)
{
    if (direction == 2)
        m_meqe2 = value;
    else if (direction == 3)
        m_meqe3 = value;
}

double CAnalCase::Uls(int i) const
{
    return i >= 0 && i < 9 ? m_uls[static_cast<size_t>(i)] : 0.0;
}

// Can be const because the slots are mutable, so results can be put into a case that is otherwise
// read-only. Write does not store them.
void CAnalCase::SetUls(int i, double value) const
{
    if (i >= 0 && i < 9)
        m_uls[static_cast<size_t>(i)] = value;
}

bool CAnalCase::IgnorePhi() const
{
    return std::fabs(m_phi - 1.0) < 1e-10;
}

CAnalCase& CAnalCase::Read(const Data::FileIO::CDataFile& file)
{
    // Fields that the stored form lacks keep this case's current values, for example the
    // constraint case in a keyword record.
    CAnalCase read(*this);
    if (file.Type() == Data::FileIO::FILETYPE_BINARY)
        read.ReadBinary(file);
    else
        read.ReadKeyword(file);
    *this = std::move(read);
    return *this;
}

void CAnalCase::ReadBinary(const Data::FileIO::CDataFile& file)
{
    // Versions before 8 store no ratios, so they end with 0 here and not with the 0.7 of a new
    // case.
    m_meqe2 = 0.0;
    m_meqe3 = 0.0;
    m_uls.fill(0.0);
    const int v = file.ReadInt();
    Data::FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), v);
    // Before version 11 the numbers were stored in single precision; the record file reads
    // either width.
    const bool single = v < 11;
    SetName(file.ReadString());
    m_state = LoadStateID(file.ReadString(), Data::LOADSTATE_SLS);
    m_section = file.ReadInt();
    m_prestressFactor = file.ReadDouble(single);
    m_constraintCase = v >= 13 ? file.ReadInt() : 0;
    m_mqmgRatio = file.ReadDouble(single);
    m_crackEqn = static_cast<Design::CrackEq>(file.ReadInt());
    const int creep = file.ReadInt();
    file.CheckCount(creep, kMinToken, "creep coefficients");
    // The setter grows the list but never shrinks it. Without the clear, reading two values into a
    // list of five would leave three old ones behind.
    m_creep.clear();
    for (int i = 0; i < creep; ++i)
        SetCreepCoef(i, file.ReadDouble(single));
    // Older records have neither list, and the case then keeps the ones it had.
    if (v >= 12)
    {
        const int zeta = file.ReadInt();
        file.CheckCount(zeta, kMinToken, "zeta values");
        m_zeta.clear();
        for (int i = 0; i < zeta; ++i)
            SetZetaMin(i, file.ReadDouble(0));
        const int active = file.ReadInt();
        file.CheckCount(active, kMinBoolToken, "active flags");
        m_active.clear();
        for (int i = 0; i < active; ++i)
            SetActive(i, ReadBool(file));
    }
    m_cnom = file.ReadDouble(single);
    m_term = LoadTermID(file.ReadString(), Data::LOADTERM_SHORT);
    m_loadDesc = DescriptionFrom(file.ReadString());
    // The extra text is consumed and ignored; skipping this read would put all later fields one
    // off.
    if (m_term == Data::LOADTERM_LONG_SHORT)
        file.ReadString();
    if (v >= 9)
    {
        // Both ratios are read at full width even for versions 9 and 10, unlike phi, which follows
        // the version's width.
        m_meqe2 = file.ReadDouble(0);
        m_meqe3 = file.ReadDouble(0);
        m_phi = file.ReadDouble(single);
        if (v >= 10)
            m_duration = static_cast<Design::Duration>(file.ReadInt());
        // The end marker is expected from version 12 on; for older versions reading stops at the
        // last field.
        if (v >= 12)
            file.ReadEnd(false, false);
    }
    else if (v == 8)
    {
        // Version 8 stores each ratio already multiplied by the first creep coefficient, so it is
        // divided out, with 2.0 used when none is stored. A stored 1.4 becomes 1.4 / 2.0 = 0.7,
        // and EffCreepRatio returns 1.4 again.
        if (m_creep.empty())
            m_creep.push_back(2.0);
        m_meqe2 = file.ReadDouble(0) / m_creep.front();
        m_meqe3 = file.ReadDouble(0) / m_creep.front();
    }
    else if (m_creep.empty())
    {
        // Versions before 8 also get the 2.0 coefficient when their list is empty. From version 9
        // on an empty list stays empty.
        m_creep.push_back(2.0);
    }
}

void CAnalCase::ReadKeyword(const Data::FileIO::CDataFile& file)
{
    SetName(file.ReadString());
    m_section = file.ReadInt();
    // Upper-casing a copy lets the state match in any letter case. The state decides which fields
    // follow, so an unknown one cannot be skipped and throws.
    std::wstring state(file.ReadString());
    Util::UpperCaseString(state);
    if (state == L"ULS")
    {
        m_state = Data::LOADSTATE_ULS;
        m_loadDesc = DescriptionFrom(file.ReadString());
        // Stored as doubles; older files held floats, which read the same way.
        m_prestressFactor = file.ReadDouble(true);
        // The strength form has no creep field. The first coefficient is created if needed and set
        // to 0, which makes EffCreepRatio 0 in both directions; further coefficients are left
        // alone.
        if (m_creep.empty())
            m_creep.push_back(0.0);
        m_creep.front() = 0.0;
        m_meqe2 = file.ReadDouble(true);
        m_meqe3 = file.ReadDouble(true);
        m_phi = file.ReadDouble(true);
    }
    else if (state == L"SLS")
    {
        m_state = Data::LOADSTATE_SLS;
        m_term = LoadTermID(file.ReadString(), Data::LOADTERM_SHORT);
        m_loadDesc = DescriptionFrom(file.ReadString());
        m_prestressFactor = file.ReadDouble(true);
        const int creep = file.ReadInt();
        file.CheckCount(creep, kMinToken, "creep coefficients");
        m_creep.clear();
        for (int i = 0; i < creep; ++i)
            SetCreepCoef(i, file.ReadDouble(true));
        const int zeta = file.ReadInt();
        file.CheckCount(zeta, kMinToken, "zeta values");
        m_zeta.clear();
        for (int i = 0; i < zeta; ++i)
            SetZetaMin(i, file.ReadDouble(true));
        const int active = file.ReadInt();
        file.CheckCount(active, kMinBoolToken, "active flags");
        m_active.clear();
        for (int i = 0; i < active; ++i)
            SetActive(i, ReadBool(file));
        m_mqmgRatio = file.ReadDouble(true);
        // Both 0 and 24 select the first equation and 26 the second, while WriteKeyword produces
        // just 24 or 26.
        const int crack = file.ReadInt();
        if (crack == 0 || crack == 24)
            m_crackEqn = Design::CRACKEQ_0;
        else if (crack == 26)
            m_crackEqn = Design::CRACKEQ_1;
        else
            throw std::runtime_error("");
        m_cnom = file.ReadDouble(true);
        std::wstring duration(TrimView(file.ReadString()));
        Util::UpperCaseString(duration);
        // An empty text means normal duration, and the short words are accepted beside the DUR_
        // forms that WriteKeyword uses.
        if (duration.empty() || duration == L"NORM" || duration == L"DUR_NORM")
            m_duration = Design::DURATION_NORMAL;
        else if (duration == L"INST" || duration == L"DUR_INST")
            m_duration = Design::DURATION_INSTANTANEOUS;
        else
            throw std::runtime_error("");
    }
    else
    {
        throw std::runtime_error("");
    }
    file.ReadEnd(false, false);
}

void CAnalCase::Write(Data::FileIO::CDataFile& file) const
{
    if (file.Type() != Data::FileIO::FILETYPE_BINARY)
    {
        WriteKeyword(file);
        return;
    }
    // The order below is the one ReadBinary takes for version 13, with all numbers at full width.
    // A new field needs a higher Version and a matching version test in the reader, or existing
    // records will be misread.
    file.WriteHeader(PxFileObjects::RecordHeader(KeyID(), Version()), false);
    file.WriteString(Name());
    file.WriteString(LoadStateString(m_state));
    file.WriteInt(m_section);
    file.WriteDouble(m_prestressFactor, 0);
    file.WriteInt(m_constraintCase);
    file.WriteDouble(m_mqmgRatio, 0);
    file.WriteInt(m_crackEqn);
    file.WriteInt(NumCreepCoef());
    for (const double c : m_creep)
        file.WriteDouble(c, 0);
    file.WriteInt(NumZetaMin());
    for (const double z : m_zeta)
        file.WriteDouble(z, 0);
    file.WriteInt(NumActive());
    for (const bool a : m_active)
        WriteBool(file, a);
    file.WriteDouble(m_cnom, 0);
    file.WriteString(LoadTermString(m_term));
    file.WriteString(DescriptionText(m_loadDesc));
    // The reader takes one more text after the description of a long-and-short-term case.
    if (m_term == Data::LOADTERM_LONG_SHORT)
        file.WriteString(L"");
    file.WriteDouble(m_meqe2, 0);
    file.WriteDouble(m_meqe3, 0);
    file.WriteDouble(m_phi, 0);
    file.WriteInt(m_duration);
    file.WriteEnd(false);
}

void CAnalCase::WriteKeyword(Data::FileIO::CDataFile& file) const
{
    // Tested before the first write, so a refused case leaves no partial record. It also means
    // that the else branch below can only be a serviceability case.
    if (m_state != Data::LOADSTATE_ULS && m_state != Data::LOADSTATE_SLS)
        throw std::runtime_error("Only strength and serviceability cases have a keyword form");
    file.WriteString(Name());
    file.WriteInt(m_section);
    // A strength case leaves out the creep, zeta and activity lists, the crack inputs, the load
    // term and the duration, so these do not survive a round trip in this form.
    if (m_state == Data::LOADSTATE_ULS)
    {
        file.WriteString(L"ULS");
        file.WriteString(DescriptionText(m_loadDesc));
        file.WriteDouble(m_prestressFactor, 0);
        file.WriteDouble(m_meqe2, 0);
        file.WriteDouble(m_meqe3, 0);
        file.WriteDouble(m_phi, 0);
    }
    else
    {
        file.WriteString(L"SLS");
        file.WriteString(LoadTermString(m_term));
        file.WriteString(DescriptionText(m_loadDesc));
        file.WriteDouble(m_prestressFactor, 0);
        file.WriteInt(NumCreepCoef());
        for (const double c : m_creep)
            file.WriteDouble(c, 0);
        file.WriteInt(NumZetaMin());
        for (const double z : m_zeta)
            file.WriteDouble(z, 0);
        file.WriteInt(NumActive());
        for (const bool a : m_active)
            WriteBool(file, a);
        file.WriteDouble(m_mqmgRatio, 0);
        file.WriteInt(m_crackEqn == Design::CRACKEQ_1 ? 26 : 24);
        file.WriteDouble(m_cnom, 0);
        // Any duration other than instantaneous is written as normal.
        file.WriteString(m_duration == Design::DURATION_INSTANTANEOUS ? L"DUR_INST" : L"DUR_NORM");
    }
    file.WriteEnd(false);
}

} // namespace Kavro::LegacyData::Pellix
