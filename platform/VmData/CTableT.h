#pragma once

#include "VmUtil/Entity.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/ListSeparator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace Kavro::Data
{

/// The points that insertions into tables have compared or moved, over every table and thread
/// since the program started: the insertions' work. An insertion that finds its place by
/// bisection and goes in at the end costs about log2 of the table's size; one that goes in
/// before the end also moves every point after it.
std::uint64_t TableInsertionWork();

namespace detail
{
void AddTableInsertionWork(std::uint64_t points);
} // namespace detail

/// A named table of (x, y) points with the unit kinds (`Kavro::Dimension` numbers) of x and y.
/// Material curves use x = strain (dimension 13) and y = stress in Pa (dimension 7);
/// compression positive. Beside the points a table keeps what its text form uses: three texts
/// (title, x label, y label; empty when made), the brackets '(' and ')' around a point and the
/// list separator between x and y (`ListSeparator()`).
template <class T> class CTableT : public NamedEntity
{
public:
    struct Point
    {
        T x{};
        T y{};
        bool operator==(const Point& other) const = default;
    };

    CTableT() = default;
    CTableT(int xDimension, int yDimension) : m_xDimension(xDimension), m_yDimension(yDimension) {}
    CTableT(const CTableT&) = default;
    CTableT& operator=(const CTableT&) = default;
    CTableT(CTableT&&) noexcept = default;
    CTableT& operator=(CTableT&&) noexcept = default;
    ~CTableT() override = default;

    /// A new copy of every member (the caller owns it); null when memory runs out.
    CTableT* Clone() const { return new (std::nothrow) CTableT(*this); }

    const KavroString<wchar_t>& Title() const { return m_title; }
    const KavroString<wchar_t>& XLabel() const { return m_xLabel; }
    const KavroString<wchar_t>& YLabel() const { return m_yLabel; }
    void SetTitle(const KavroString<wchar_t>& text) { m_title = text; }
    void SetXLabel(const KavroString<wchar_t>& text) { m_xLabel = text; }
    void SetYLabel(const KavroString<wchar_t>& text) { m_yLabel = text; }
    wchar_t OpenBracket() const { return m_open; }
    wchar_t CloseBracket() const { return m_close; }
    const KavroString<wchar_t>& Separator() const { return m_separator; }

    int XDimension() const { return m_xDimension; }
    int YDimension() const { return m_yDimension; }
    void SetDimensions(int xDimension, int yDimension)
    {
        m_xDimension = xDimension;
        m_yDimension = yDimension;
    }

    std::size_t size() const { return m_points.size(); }
    int NumPoints() const { return static_cast<int>(m_points.size()); }
    bool empty() const { return m_points.empty(); }
    void clear() { m_points.clear(); }
    void Add(T x, T y) { m_points.push_back({x, y}); }
    /// Sorted insertion: the point goes before the first point of larger x, so a table filled
    /// only this way stays in ascending order of x. A point whose x equals that of a point
    /// already in the table is not added. Returns whether it was added.
    /// The place is found by bisection, so points given in ascending order cost no scan of the
    /// table each.
    bool InsertSorted(T x, T y)
    {
        std::uint64_t compared = 0;
        const auto at = std::lower_bound(m_points.begin(), m_points.end(), x,
                                         [&compared](const Point& point, T value)
                                         {
                                             ++compared;
                                             return point.x < value;
                                         });
        const bool added = at == m_points.end() || at->x != x;
        const auto moved = added ? static_cast<std::uint64_t>(m_points.end() - at) : 0;
        if (added)
            m_points.insert(at, Point{x, y});
        detail::AddTableInsertionWork(compared + moved);
        return added;
    }

    const Point& operator[](std::size_t i) const { return m_points[i]; }
    Point& operator[](std::size_t i) { return m_points[i]; }
    const std::vector<Point>& Points() const { return m_points; }
    typename std::vector<Point>::const_iterator begin() const { return m_points.begin(); }
    typename std::vector<Point>::const_iterator end() const { return m_points.end(); }

    /// Same points and unit kinds: what the curve is. Name and texts are its presentation and
    /// take no part (grades compare their curves this way).
    bool operator==(const CTableT& other) const
    {
        return m_points == other.m_points && m_xDimension == other.m_xDimension &&
               m_yDimension == other.m_yDimension;
    }

private:
    std::vector<Point> m_points;
    int m_xDimension = 13;
    int m_yDimension = 7;
    KavroString<wchar_t> m_title;
    KavroString<wchar_t> m_xLabel;
    KavroString<wchar_t> m_yLabel;
    wchar_t m_open = L'(';
    wchar_t m_close = L')';
    KavroString<wchar_t> m_separator = ListSeparator();
};

using CTableD = CTableT<double>;

} // namespace Kavro::Data
