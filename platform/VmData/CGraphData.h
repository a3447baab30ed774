#pragma once

// Computed chart data: a title, curves of (x, y) points and named points on the chart.
//
// Record form (`Write(file, false)` / `Read(file, false)`): the title (text), the curve count
// (int), per curve its point count (int) and its points as x, y doubles, then the point-data
// count (int) and per point its name (text) and x, y (doubles). Counts are checked against the
// file before anything grows.

#include "VmData/DataFile.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"

#include <vector>

namespace Kavro::Data
{

/// A named point of a chart.
class CPoint
{
public:
    CPoint() = default;
    CPoint(KavroString<wchar_t> name, double x, double y) : m_name(std::move(name)), m_x(x), m_y(y)
    {
    }
    const KavroString<wchar_t>& Name() const { return m_name; }
    /// Abscissa.
    double Abs() const { return m_x; }
    /// Ordinate of curve `curve`, point `index`; a single point has one ordinate, whatever is
    /// asked.
    double Ord(int /*curve*/, int /*index*/) const { return m_y; }
    bool operator==(const CPoint&) const = default;

private:
    KavroString<wchar_t> m_name;
    double m_x = 0.0;
    double m_y = 0.0;
};

/// Point data of a chart: one marked point.
class CPointData
{
public:
    CPointData() = default;
    explicit CPointData(CPoint point) : m_point(std::move(point)) {}
    const CPoint& Point() const { return m_point; }
    bool operator==(const CPointData&) const = default;

private:
    CPoint m_point;
};

class CGraphData
{
public:
    using Curve = std::vector<Vec2<double>>;

    const KavroString<wchar_t>& Title() const { return m_title; }
    void SetTitle(const KavroString<wchar_t>& title) { m_title = title; }

    int NumCurve() const { return static_cast<int>(m_curves.size()); }
    const Curve& GetCurve(int i) const { return m_curves.at(static_cast<size_t>(i)); }
    void AddCurve(Curve curve) { m_curves.push_back(std::move(curve)); }
    void ClearCurves() { m_curves.clear(); }

    int NumPointData() const { return static_cast<int>(m_points.size()); }
    const CPointData& PointData(int i) const { return m_points.at(static_cast<size_t>(i)); }
    /// Stores `data` at position i: i at the end appends, i inside replaces; a position beyond
    /// the end or negative is ignored.
    void SetPointData(int i, const CPointData& data);
    void ClearPointData() { m_points.clear(); }

    /// `newLine` is kept for the callers.
    void Write(FileIO::CDataFile& file, bool newLine) const;
    void Read(const FileIO::CDataFile& file, bool newLine);

    bool operator==(const CGraphData& other) const;

private:
    KavroString<wchar_t> m_title;
    std::vector<Curve> m_curves;
    std::vector<CPointData> m_points;
};

} // namespace Kavro::Data
