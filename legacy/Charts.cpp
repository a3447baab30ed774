/*
 * Saves and restores the chart settings of analysis tasks, the common part and the fields of each
 * kind in separate records. CChart reads into a fresh object, since its record holds every member.
 * The derived kinds read straight into themselves, so that the common part, which their records
 * lack, stays as it is. A complete chart therefore takes two records, one through ChartBase() and
 * one of the kind. The axial range travels as text in default units.
 */
#include "legacy/Charts.h"

#include "results/ModuleRecordHeader.h"

#include <stdexcept>

namespace Kavro::Data
{
namespace
{

// WriteBool puts out YES and NO, so these two words must stay in the lists for files to read back.
constexpr std::wstring_view kYesRead = L"YES|Y";
constexpr std::wstring_view kNoRead = L"NO|N";
// Smallest tokens: an INT is 5 bytes, a STRING 5, a number 5.
constexpr size_t kMinToken = 5;

void OpenRecord(FileIO::CDataFile& file, Key key, const Util::CVersion& version)
{
    file.WriteHeader(
        ModuleRecordHeader(key, version, Storage<KavroString<wchar_t>>(JSON_NAME_PELLIX)), false);
}

// CChart::Read is the one caller that uses the result. Its Version() is 2, 1, so a text record
// holding 1 gives 2, and a binary record holding 1 stays 1. The other kinds have a single layout
// and call this to consume the number and have it checked.
int ReadVersion(const FileIO::CDataFile& file, const Util::CVersion& version)
{
    const int stored = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(version, file.Type(), stored);
    // The version branches follow the binary numbers; a text file's record of the current text
    // number has the newest layout.
    if (!file.IsBinary() && stored == version.Minor())
        return version.Major();
    return stored;
}

bool ReadBool(const FileIO::CDataFile& file)
{
    return file.ReadBool(false, kYesRead, kNoRead);
}

void WriteBool(FileIO::CDataFile& file, bool value)
{
    file.WriteBool(value, L"YES", L"NO");
}

bool SetAxialText(CNumRange& range, const KavroString<wchar_t>& text, const CUnit& units)
{
    // Both arms are made string views explicitly so that the conditional has one type.
    return range.SetString(units, text.empty() ? std::wstring_view(L"0") : std::wstring_view(text),
                           false, false);
}

void ReadAxial(const FileIO::CDataFile& file, CNumRange& range)
{
    // Read in CUnit(), the units in which the Write methods put the text out, whatever units
    // SetAxial was given. An empty text goes to the range unchanged here, not as "0".
    const KavroString<wchar_t> text = file.ReadString();
    if (!range.SetString(CUnit(), text, false, false))
        throw std::runtime_error("");
}

} // namespace

// ---- CChart ----

CChart::CChart(const FileIO::CDataFile& file)
{
    Read(file);
}

void CChart::SetPoint(int i, const CChartPt& point)
{
    if (i < 0)
        return;
    // With two points, SetPoint(4, p) makes five, and entries 2, 3 and 4 are all p. The gap is
    // filled with the given point, not with empty ones.
    if (static_cast<size_t>(i) >= m_points.size())
        m_points.resize(static_cast<size_t>(i) + 1, point);
    m_points[static_cast<size_t>(i)] = point;
}

void CChart::DeletePoint(int i)
{
    // Later points move down by one, so an index above i that a caller has kept then means another
    // point.
    if (i >= 0 && i < NumUserPoint())
        m_points.erase(m_points.begin() + i);
}

CChart& CChart::Read(const FileIO::CDataFile& file)
{
    const int stored = ReadVersion(file, Version());
    // No value of the old object is needed, and the old state survives if reading throws.
    CChart read;
    read.m_name = file.ReadString();
    read.m_section = file.ReadInt();
    read.m_advanced = ReadBool(file);
    read.m_includeLoads = ReadBool(file);
    const int count = file.ReadInt();
    // A point has three values: x, y and its name.
    file.CheckCount(count, 3 * kMinToken, "chart points");
    read.m_points.resize(static_cast<size_t>(count));
    for (CChartPt& point : read.m_points)
    {
        // Version 1 has single-precision coordinates. Reading them as doubles would put the rest
        // of the record out of step.
        if (stored < 2)
        {
            const float x = file.ReadFloat(0);
            const float y = file.ReadFloat(0);
            point.SetCoor(Vec2<float>(x, y));
        }
        else
        {
            // Read into locals because the order in which function arguments are evaluated is not
            // fixed; two reads inside one call could swap x and y.
            const double x = file.ReadDouble(0);
            const double y = file.ReadDouble(0);
            point.SetCoor(Vec2<double>(x, y));
        }
        point.SetName(file.ReadString());
    }
    file.ReadEnd(false, false);
    *this = std::move(read);
    return *this;
}

void CChart::Write(FileIO::CDataFile& file) const
{
    OpenRecord(file, KeyID(), Version());
    file.WriteString(m_name);
    file.WriteInt(m_section);
    WriteBool(file, m_advanced);
    WriteBool(file, m_includeLoads);
    // Read sizes its list from this count before it takes the points.
    file.WriteInt(NumUserPoint());
    for (const CChartPt& point : m_points)
    {
        file.WriteDouble(point.Coor().x, 0);
        file.WriteDouble(point.Coor().y, 0);
        file.WriteString(point.Name());
    }
    file.WriteEnd(false);
}

// ---- CNMChart ----

CNMChart::CNMChart(const FileIO::CDataFile& file)
{
    Read(file);
}

CNMChart::~CNMChart() = default;

CNMChart& CNMChart::Read(const FileIO::CDataFile& file)
{
    // The result is not needed, but the call is: it takes the version number off the file before
    // the first field.
    ReadVersion(file, Version());
    m_inclStrain = ReadBool(file);
    m_caseStrain = file.ReadInt();
    m_design = ReadBool(file);
    m_angle = file.ReadDouble(0);
    m_phi = file.ReadDouble(0);
    file.ReadEnd(false, false);
    return *this;
}

void CNMChart::Write(FileIO::CDataFile& file) const
{
    OpenRecord(file, KeyID(), Version());
    // Same order as in Read. Name, section and user points are not written here; ChartBase().Write
    // does that.
    WriteBool(file, m_inclStrain);
    file.WriteInt(m_caseStrain);
    WriteBool(file, m_design);
    file.WriteDouble(m_angle, 0);
    file.WriteDouble(m_phi, 0);
    file.WriteEnd(false);
}

// ---- CMomChart ----

CMomChart::CMomChart(const FileIO::CDataFile& file)
{
    Read(file);
}

bool CMomChart::SetAxial(const KavroString<wchar_t>& text, const CUnit& units)
{
    return SetAxialText(m_axial, text, units);
}

CMomChart& CMomChart::Read(const FileIO::CDataFile& file)
{
    ReadVersion(file, Version());
    const int count = file.ReadInt();
    file.CheckCount(count, kMinToken, "moment chart cases");
    // Collected in a local list, so m_cases is replaced only when the full list has been read.
    std::vector<int> cases(static_cast<size_t>(count));
    for (int& c : cases)
        c = file.ReadInt();
    m_cases = std::move(cases);
    m_numPoint = file.ReadInt();
    m_caseStrain = file.ReadInt();
    m_inclStrain = ReadBool(file);
    m_design = ReadBool(file);
    m_phi = file.ReadDouble(0);
    ReadAxial(file, m_axial);
    file.ReadEnd(false, false);
    return *this;
}

void CMomChart::Write(FileIO::CDataFile& file) const
{
    OpenRecord(file, KeyID(), Version());
    file.WriteInt(static_cast<int>(m_cases.size()));
    for (const int c : m_cases)
        file.WriteInt(c);
    file.WriteInt(m_numPoint);
    file.WriteInt(m_caseStrain);
    WriteBool(file, m_inclStrain);
    WriteBool(file, m_design);
    file.WriteDouble(m_phi, 0);
    // The units have to be those ReadAxial uses, or the values would change on the way through a
    // file.
    file.WriteString(m_axial.String(CUnit()));
    file.WriteEnd(false);
}

// ---- CMKChart ----

CMKChart::CMKChart(const FileIO::CDataFile& file)
{
    Read(file);
}

CMKChart::~CMKChart() = default;

void CMKChart::SetCreep(int i, double value)
{
    if (i < 0)
        return;
    // Skipped positions become 0: SetCreep(1, 2.0) on an empty list gives 0, 2.0. The list never
    // shrinks here.
    if (static_cast<size_t>(i) >= m_creep.size())
        m_creep.resize(static_cast<size_t>(i) + 1, 0.0);
    m_creep[static_cast<size_t>(i)] = value;
}

double CMKChart::Creep(int i) const
{
    // Positions never set read as 0, the same value that SetCreep fills gaps with.
    return i >= 0 && i < NumCreep() ? m_creep[static_cast<size_t>(i)] : 0.0;
}

bool CMKChart::SetAxial(const KavroString<wchar_t>& text, const CUnit& units)
{
    return SetAxialText(m_axial, text, units);
}

CMKChart& CMKChart::Read(const FileIO::CDataFile& file)
{
    ReadVersion(file, Version());
    m_numPoint = file.ReadInt();
    m_term = LoadTermID(file.ReadString(), Data::LOADTERM_SHORT);
    const int count = file.ReadInt();
    file.CheckCount(count, kMinToken, "creep coefficients");
    std::vector<double> creep(static_cast<size_t>(count));
    for (double& c : creep)
        c = file.ReadDouble(0);
    // The stored list replaces the old one whole, so coefficients beyond the new count do not
    // linger.
    m_creep = std::move(creep);
    m_angle = file.ReadDouble(0);
    m_mmax = file.ReadDouble(0);
    m_mqmg = file.ReadDouble(0);
    ReadAxial(file, m_axial);
    file.ReadEnd(false, false);
    return *this;
}

void CMKChart::Write(FileIO::CDataFile& file) const
{
    OpenRecord(file, KeyID(), Version());
    file.WriteInt(m_numPoint);
    // The term is stored as a word, so the numbers behind the enum do not matter to the file.
    file.WriteString(LoadTermString(m_term));
    file.WriteInt(NumCreep());
    for (const double c : m_creep)
        file.WriteDouble(c, 0);
    file.WriteDouble(m_angle, 0);
    file.WriteDouble(m_mmax, 0);
    file.WriteDouble(m_mqmg, 0);
    file.WriteString(m_axial.String(CUnit()));
    file.WriteEnd(false);
}

} // namespace Kavro::Data
