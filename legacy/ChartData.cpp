/*
 * Saves and restores the computed data of three chart kinds and guards the index-based access to
 * their points and value lists. Write puts out a header, the graph data and then the fields in a
 * fixed order. Read takes the version number first and branches for older layouts. It fills a
 * local copy and assigns that to the object after the end of the record, so an exception part way
 * leaves the object as it was. Fields are taken by position, so Write and the newest branch of
 * Read have to keep the same order.
 */
#include "legacy/ChartData.h"
#include "legacy/YesNoWords.h"

#include "results/ModuleRecordHeader.h"

#include <cmath>

namespace Kavro::LegacyData
{
namespace
{

// Least size counted for one stored value. CheckCount gets it, or a multiple of it, along with a
// count before that count sizes a vector or drives a loop.
constexpr size_t kMinToken = 5;

void OpenRecord(Data::FileIO::CDataFile& file, Data::Key key, const Util::CVersion& version)
{
    file.WriteHeader(
        ModuleRecordHeader(key, version, Storage<KavroString<wchar_t>>(JSON_NAME_PELLIX)), false);
}

// Returns the number that the layout branches compare with. For a class with Version() 4, 1 a
// binary record holding 1 gives 1, the oldest layout, while a text record holding 1 gives 4. If a
// class raises its minor number, text records with the earlier number no longer match here and
// come back unmapped, so they would need a mapping of their own.
int ReadVersion(const Data::FileIO::CDataFile& file, const Util::CVersion& version)
{
    const int stored = file.ReadInt();
    Data::FileIO::CDataFile::ModuleVersionCheck(version, file.Type(), stored);
    // The version branches follow the binary numbers; a text file's record of the current text
    // number has the newest layout.
    if (!file.IsBinary() && stored == version.Minor())
        return version.Major();
    return stored;
}

void WriteDoubles(Data::FileIO::CDataFile& file, const std::vector<double>& values)
{
    // The count goes first because ReadDoubles sizes its vector from it; an empty vector is stored
    // as a lone 0.
    file.WriteInt(static_cast<int>(values.size()));
    for (const double value : values)
        file.WriteDouble(value, 0);
}

std::vector<double> ReadDoubles(const Data::FileIO::CDataFile& file, const char* what)
{
    const int count = file.ReadInt();
    // The check has to precede the cast below, where a negative count would turn into a huge size.
    file.CheckCount(count, kMinToken, what);
    std::vector<double> values(static_cast<size_t>(count));
    for (double& value : values)
        value = file.ReadDouble(0);
    return values;
}

// The value rounded to single precision, as the oldest records hold it.
double ToSingle(double value)
{
    // 0.1, for example, comes back as about 0.1000000015.
    return static_cast<float>(value);
}

Data::CPointData UserPoint(const Vec2<double>& v, KavroString<wchar_t> name)
{
    // x is stored as the abscissa and y as the ordinate, which is how UserPointValue reads them
    // back through Abs() and Ord(0, 0).
    return Data::CPointData(Data::CPoint(std::move(name), v.x, v.y));
}

// The user points of the oldest records: a count, then per point its name and its coordinates
// in single precision.
template <class Chart> void ReadOldUserPoints(const Data::FileIO::CDataFile& file, Chart& chart)
{
    const int count = file.ReadInt();
    // A point takes three values, its name and two coordinates, so it is counted with 15.
    file.CheckCount(count, 3 * kMinToken, "chart user points");
    // The chart passed in is a copy of the object being read into, so its present points must go
    // before the stored ones are added.
    chart.ClearUserPoints();
    for (int i = 0; i < count; ++i)
    {
        KavroString<wchar_t> name = file.ReadString();
        const Vec2<float> v = file.ReadVsingle2(0);
        // CNMChartData rounds once more in its AddUserPoint, which changes nothing here: a float
        // widened to double converts back to the same float.
        chart.AddUserPoint(Vec2<double>(v.x, v.y), std::move(name));
    }
}

} // namespace

// ---- CNMChartData ----

CNMChartData::CNMChartData(int section, double relPos, int loadCase, double momentAngle, float phi,
                           const KavroString<wchar_t>& title)
    : m_section(section), m_relPos(relPos), m_incLoadCase(loadCase), m_momentAngle(momentAngle),
      m_phi(phi)
{
    m_graph.SetTitle(title);
}

CNMChartData::CNMChartData(const Data::FileIO::CDataFile& file)
{
    // Version() is virtual, but during construction the call in Read reaches this class's own
    // version, not an override in a derived class.
    Read(file);
}

void CNMChartData::AddUserPoint(const Vec2<double>& v, KavroString<wchar_t> name)
{
    // Points added by a caller thus get the same precision as those read from version 1 and 2
    // records.
    const Vec2<double> rounded(ToSingle(v.x), ToSingle(v.y));
    // The index one past the last point makes this an append.
    m_graph.SetPointData(m_graph.NumPointData(), UserPoint(rounded, std::move(name)));
}

Vec2<double> CNMChartData::UserPointValue(int i) const
{
    // A position outside the list gives a default Vec2, and the graph is not asked for it.
    if (i < 0 || i >= NumUserPoint())
        return {};
    const Data::CPoint& point = m_graph.PointData(i).Point();
    return Vec2<double>(point.Abs(), point.Ord(0, 0));
}

KavroString<wchar_t> CNMChartData::UserPointLabel(int i) const
{
    if (i < 0 || i >= NumUserPoint())
        return {};
    return m_graph.PointData(i).Point().Name();
}

// Gives the coordinates of v in axes turned counter-clockwise by the angle, in radians. For v =
// (1, 0) and a quarter turn, c is about 0 and s is 1, so the result is about (0, -1).
Vec2<double> CNMChartData::Rotate(const Vec2<double>& v, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return Vec2<double>(c * v.x + s * v.y, c * v.y - s * v.x);
}

CNMChartData& CNMChartData::Read(const Data::FileIO::CDataFile& file)
{
    const int v = ReadVersion(file, Version());
    // Starts from a copy, not a default object, because the record has no relative position and
    // m_relPos has to keep its present value.
    CNMChartData read(*this);
    read.m_graph.Read(file, false);
    read.m_section = file.ReadInt();
    read.m_incLoadCase = file.ReadInt();
    read.m_momentAngle = file.ReadDouble(0);
    read.m_phi = v >= 4 ? file.ReadFloat(0) : 0.0f;
    if (v <= 2)
    {
        // Version 1 holds six coordinate pairs, 13 flags and two integers here. They are read and
        // dropped so that the file stands at the user points.
        if (v <= 1)
        {
            for (int i = 0; i < 6; ++i)
                file.ReadVsingle2(0);
            for (int i = 0; i < 13; ++i)
                file.ReadBool(false, kYesRead, kNoRead);
            file.ReadInt();
            file.ReadInt();
        }
        ReadOldUserPoints(file, read);
    }
    file.ReadEnd(false, false);
    *this = std::move(read);
    return *this;
}

void CNMChartData::Write(Data::FileIO::CDataFile& file) const
{
    OpenRecord(file, KeyID(), Version());
    m_graph.Write(file, false);
    // Follows the order of the version 4 path in Read; phi comes last and in single precision, as
    // ReadFloat expects it.
    file.WriteInt(m_section);
    file.WriteInt(m_incLoadCase);
    file.WriteDouble(m_momentAngle, 0);
    file.WriteFloat(m_phi, 0);
    file.WriteEnd(false);
}

// ---- CMomChartData ----

CMomChartData::CMomChartData(int section, double position, int loadCase, int numCurve, int numPoint,
                             const KavroString<wchar_t>& title)
    : m_section(section), m_position(position), m_incLoadCase(loadCase), m_numPoint(numPoint)
{
    m_graph.SetTitle(title);
    SetNumCurve(numCurve);
}

CMomChartData::CMomChartData(const Data::FileIO::CDataFile& file)
{
    Read(file);
}

void CMomChartData::SetNumCurve(int n)
{
    // The count is kept as given, even below 0, while the list is then empty. Earlier loads are
    // lost: with two loads set, SetNumCurve(3) leaves three zeros.
    m_numCurve = n;
    m_axial.assign(static_cast<size_t>(n > 0 ? n : 0), 0.0);
}

void CMomChartData::SetAxialLoad(int i, double value)
{
    // Bounded by the list, not by m_numCurve, since Read takes the two from separate fields and
    // they need not agree.
    if (i >= 0 && static_cast<size_t>(i) < m_axial.size())
        m_axial[static_cast<size_t>(i)] = value;
}

double CMomChartData::AxialLoad(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_axial.size() ? m_axial[static_cast<size_t>(i)]
                                                             : 0.0;
}

void CMomChartData::AddUserPoint(const Vec2<double>& v, KavroString<wchar_t> name)
{
    m_graph.SetPointData(m_graph.NumPointData(), UserPoint(v, std::move(name)));
}

Vec2<double> CMomChartData::UserPointValue(int i) const
{
    if (i < 0 || i >= NumUserPoint())
        return {};
    const Data::CPoint& point = m_graph.PointData(i).Point();
    return Vec2<double>(point.Abs(), point.Ord(0, 0));
}

KavroString<wchar_t> CMomChartData::UserPointLabel(int i) const
{
    if (i < 0 || i >= NumUserPoint())
        return {};
    return m_graph.PointData(i).Point().Name();
}

CMomChartData& CMomChartData::Read(const Data::FileIO::CDataFile& file)
{
    const int v = ReadVersion(file, Version());
    CMomChartData read(*this);
    read.m_graph.Read(file, false);
    // Version 2 alone has a title of its own after the graph data; it replaces the one the graph
    // data brought.
    if (v == 2)
        read.m_graph.SetTitle(file.ReadString());
    read.m_section = file.ReadInt();
    read.m_position = 0.0;
    // The position is stored as a word: START gives 0, any other text 1. Versions below 5 lack the
    // word and get 0.
    if (v >= 5)
        read.m_position = file.ReadString() == L"START" ? 0.0 : 1.0;
    read.m_incLoadCase = file.ReadInt();
    read.m_numCurve = file.ReadInt();
    read.m_numPoint = file.ReadInt();
    read.m_axial = ReadDoubles(file, "chart axial loads");
    // Version 3 falls between the two branches: it has neither the separate point list nor the
    // analysis cases.
    if (v <= 2)
    {
        ReadOldUserPoints(file, read);
    }
    else if (v >= 4)
    {
        const int count = file.ReadInt();
        file.CheckCount(count, kMinToken, "chart analysis cases");
        // The copy still holds the object's own cases, which would otherwise mix with the stored
        // ones.
        read.m_analCases.clear();
        for (int i = 0; i < count; ++i)
            read.m_analCases.insert(file.ReadInt());
    }
    file.ReadEnd(false, false);
    *this = std::move(read);
    return *this;
}

void CMomChartData::Write(Data::FileIO::CDataFile& file) const
{
    OpenRecord(file, KeyID(), Version());
    m_graph.Write(file, false);
    file.WriteInt(m_section);
    file.WriteString(L"START");
    file.WriteInt(m_incLoadCase);
    file.WriteInt(m_numCurve);
    file.WriteInt(m_numPoint);
    WriteDoubles(file, m_axial);
    // The set is written in ascending order without duplicates, after its size.
    file.WriteInt(static_cast<int>(m_analCases.size()));
    for (const int c : m_analCases)
        file.WriteInt(c);
    file.WriteEnd(false);
}

// ---- CMKChartData ----

CMKChartData::CMKChartData(int chart, int section, double position, int numCurve, int numPoint,
                           const KavroString<wchar_t>& title)
    : m_title(title), m_chart(chart), m_section(section), m_position(position), m_numPoint(numPoint)
{
    m_numCurve = numCurve;
    m_axial.assign(static_cast<size_t>(numCurve > 0 ? numCurve : 0), 0.0);
}

CMKChartData::CMKChartData(const Data::FileIO::CDataFile& file)
{
    Read(file);
}

void CMKChartData::SetGraphData(int i, const Data::CGraphData& graph)
{
    // Other indices are dropped, whereas GraphData maps them to graph 1.
    if (i == 0 || i == 1)
        m_graphs[static_cast<size_t>(i)] = graph;
}

void CMKChartData::SetNumCurve(int n)
{
    m_numCurve = n;
    // Keeps loads already set, unlike CMomChartData::SetNumCurve: two loads resized to three stay
    // in place and a 0 follows. A smaller n cuts the list at its end.
    m_axial.resize(static_cast<size_t>(n > 0 ? n : 0), 0.0);
}

void CMKChartData::SetCreep(int i, double value)
{
    if (i < 0)
        return;
    // On an empty list SetCreep(2, 1.5) leaves 0, 0, 1.5.
    if (static_cast<size_t>(i) >= m_creep.size())
        m_creep.resize(static_cast<size_t>(i) + 1, 0.0);
    m_creep[static_cast<size_t>(i)] = value;
}

double CMKChartData::Creep(int i) const
{
    return i >= 0 && i < NumCreep() ? m_creep[static_cast<size_t>(i)] : 0.0;
}

void CMKChartData::SetAxialLoad(int i, double value)
{
    if (i >= 0 && static_cast<size_t>(i) < m_axial.size())
        m_axial[static_cast<size_t>(i)] = value;
}

double CMKChartData::AxialLoad(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_axial.size() ? m_axial[static_cast<size_t>(i)]
                                                             : 0.0;
}

CMKChartData& CMKChartData::Read(const Data::FileIO::CDataFile& file)
{
    const int v = ReadVersion(file, Version());
    CMKChartData read(*this);
    read.m_graphs[0].Read(file, false);
    // Later versions added fields near the front: the chart number from 2, the title from 3, the
    // second graph from 4. Version 1 goes from the first graph straight to the section. A missing
    // field keeps the value the object had.
    if (v >= 4)
        read.m_graphs[1].Read(file, false);
    if (v >= 3)
        read.m_title = file.ReadString();
    if (v >= 2)
        read.m_chart = file.ReadInt();
    read.m_section = file.ReadInt();
    read.m_numCurve = file.ReadInt();
    read.m_numPoint = file.ReadInt();
    read.m_momentAngle = file.ReadDouble(0);
    read.m_mqmg = file.ReadDouble(0);
    read.m_creep = ReadDoubles(file, "chart creep coefficients");
    read.m_term = LoadTermID(file.ReadString(), Data::LOADTERM_SHORT);
    read.m_axial = ReadDoubles(file, "chart axial loads");
    file.ReadEnd(false, false);
    *this = std::move(read);
    return *this;
}

void CMKChartData::Write(Data::FileIO::CDataFile& file) const
{
    OpenRecord(file, KeyID(), Version());
    // Both graphs are written even if the second was never set, because the version 4 path in Read
    // expects two.
    m_graphs[0].Write(file, false);
    m_graphs[1].Write(file, false);
    file.WriteString(m_title);
    file.WriteInt(m_chart);
    file.WriteInt(m_section);
    file.WriteInt(m_numCurve);
    file.WriteInt(m_numPoint);
    file.WriteDouble(m_momentAngle, 0);
    file.WriteDouble(m_mqmg, 0);
    WriteDoubles(file, m_creep);
    file.WriteString(LoadTermString(m_term));
    WriteDoubles(file, m_axial);
    file.WriteEnd(false);
}

} // namespace Kavro::LegacyData
