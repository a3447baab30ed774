/*
 * Stores, compares and transfers chart data. Write and Read follow the same sequence of title,
 * curves with their points and named points, so a change of order in one needs the same change in
 * the other. Read fills a fresh object and takes it over at the end, which keeps the old chart
 * when reading throws halfway.
 */
#include "VmData/CGraphData.h"

namespace Kavro::Data
{
namespace
{

// NaN differs from itself under ==, so the second half makes two NaN coordinates equal; without it
// a curve with a NaN point would differ from its own copy.
bool SameNumber(double a, double b)
{
    return a == b || (a != a && b != b);
}

} // namespace

void CGraphData::SetPointData(int i, const CPointData& data)
{
    // With two points stored, position 2 appends, 0 and 1 replace, and 3 or -1 does nothing, so
    // the list has no gaps.
    if (i < 0 || i > NumPointData())
        return;
    if (i == NumPointData())
        m_points.push_back(data);
    else
        m_points[static_cast<size_t>(i)] = data;
}

void CGraphData::Write(FileIO::CDataFile& file, bool /*newLine*/) const
{
    file.WriteString(m_title);
    file.WriteInt(NumCurve());
    for (const Curve& curve : m_curves)
    {
        file.WriteInt(static_cast<int>(curve.size()));
        for (const Vec2<double>& point : curve)
        {
            file.WriteDouble(point.x, 0);
            file.WriteDouble(point.y, 0);
        }
    }
    file.WriteInt(NumPointData());
    for (const CPointData& data : m_points)
    {
        file.WriteString(data.Point().Name());
        file.WriteDouble(data.Point().Abs(), 0);
        file.WriteDouble(data.Point().Ord(0, 0), 0);
    }
}

void CGraphData::Read(const FileIO::CDataFile& file, bool /*newLine*/)
{
    CGraphData read;
    read.m_title = file.ReadString();
    const int curves = file.ReadInt();
    file.CheckCount(curves, 5, "chart curves");
    for (int c = 0; c < curves; ++c)
    {
        const int points = file.ReadInt();
        // The count is checked before the reserve, with two doubles as the smallest size of a
        // point, so that a garbled count does not ask for a huge allocation.
        file.CheckCount(points, 2 * FileIO::CDataFile::kMinDoubleBytes, "chart curve points");
        Curve curve;
        curve.reserve(static_cast<size_t>(points));
        for (int p = 0; p < points; ++p)
        {
            const double x = file.ReadDouble(0);
            const double y = file.ReadDouble(0);
            curve.emplace_back(x, y);
        }
        read.m_curves.push_back(std::move(curve));
    }
    const int points = file.ReadInt();
    file.CheckCount(points, 5 + 2 * FileIO::CDataFile::kMinDoubleBytes, "chart points");
    for (int p = 0; p < points; ++p)
    {
        KavroString<wchar_t> name = file.ReadString();
        const double x = file.ReadDouble(0);
        const double y = file.ReadDouble(0);
        read.m_points.emplace_back(CPoint(std::move(name), x, y));
    }
    *this = std::move(read);
}

bool CGraphData::operator==(const CGraphData& other) const
{
    if (m_title != other.m_title || m_points != other.m_points ||
        m_curves.size() != other.m_curves.size())
        return false;
    for (size_t c = 0; c < m_curves.size(); ++c)
    {
        if (m_curves[c].size() != other.m_curves[c].size())
            return false;
        for (size_t p = 0; p < m_curves[c].size(); ++p)
            if (!SameNumber(m_curves[c][p].x, other.m_curves[c][p].x) ||
                !SameNumber(m_curves[c][p].y, other.m_curves[c][p].y))
                return false;
    }
    return true;
}

} // namespace Kavro::Data
