/*
 * Gives access to link loops, bar slots and zones, and turns a loop into SVG path text. Bar slots
 * accept an index outside the list, whereas segments and zones require a valid one from the
 * caller.
 */
#include "VmData/CLink.h"

#include <cassert>
#include <cstdio>

namespace Kavro::Data
{

const std::pair<Vec2<double>, double>& CLinkLoop::Segment(int j) const
{
    assert(j >= 0 && j < NumSegment() && "link segment index out of range");
    return m_segments[static_cast<size_t>(j)];
}

CLink::CLink(int material, int, bool spiral, bool closed)
    : m_material(material), m_spiral(spiral), m_closed(closed)
{
}

double CLink::Bar(int i) const
{
    if (i < 0 || static_cast<size_t>(i) >= m_bars.size())
        return 0.0;
    return m_bars[static_cast<size_t>(i)];
}

void CLink::SetBar(int i, double diameter)
{
    if (i < 0)
        return;
    // Slots between the old end and i are filled with 0, which is also what Bar reports for a slot
    // not set: SetBar(2, 0.01) on an empty list gives 0, 0, 0.01.
    if (static_cast<size_t>(i) >= m_bars.size())
        m_bars.resize(static_cast<size_t>(i) + 1, 0.0);
    m_bars[static_cast<size_t>(i)] = diameter;
}

const CLinkZone& CLink::LinkZone(int i) const
{
    assert(i >= 0 && i < NumLinkZone() && "link zone index out of range");
    return m_zones[static_cast<size_t>(i)];
}

std::string LoopPath(const CLinkLoop& loop)
{
    const int n = loop.NumSegment();
    if (n == 0 || (n == 1 && loop.Closed()))
        return {};
    auto number = [](double value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f", value);
        return std::string(buffer);
    };
    std::string path;
    // The extra pass j == n returns to the first point, and the radius is that of the segment just
    // left. Points (0, 0) with radius 0 and (1, 0) with radius 0.5 give M to (0, 0), L to (1, 0)
    // and A with radius 0.5 back to (0, 0).
    for (int j = 0; j <= n; ++j)
    {
        const Vec2<double>& point = loop.Segment(j == n ? 0 : j).first;
        if (j == 0)
        {
            path = "M " + number(point.x) + " " + number(point.y);
            continue;
        }
        const double radius = loop.Segment(j - 1).second;
        if (radius > 0.0)
            path += " A " + number(radius) + " " + number(radius) + " 0 0 1 " + number(point.x) +
                    " " + number(point.y);
        else
            path += " L " + number(point.x) + " " + number(point.y);
    }
    return path;
}

} // namespace Kavro::Data
