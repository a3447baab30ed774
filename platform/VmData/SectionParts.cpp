// Parts of a component that older files hold: steel part, holes, general and template
// reinforcement, and the placing of a bar group's bars.

#include "VmData/CBarGroup.h"
#include "VmData/CBarInput.h"
#include "VmData/CRebar.h"
#include "VmData/CReinfGen.h"
#include "VmData/CSecComp.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Kavro::Data
{

// ---- CSecComp ----

void CSecComp::SetSteel(const CSecCompSteel& steel)
{
    // The type is set before the part is stored, so the given steel part is what remains whatever
    // the change of type does to m_steel.
    SetMaterialType(MAT_STEEL);
    m_steel = steel;
}

// An index equal to the number of holes appends, a smaller one replaces, so new holes must come in
// ascending order. With two holes, 1 replaces the second, 2 adds a third and 3 throws.
void CSecComp::SetHole(int i, const CSecHole& hole)
{
    if (i < 0 || static_cast<size_t>(i) > m_holes.size())
        throw std::out_of_range("Hole index out of range");
    if (static_cast<size_t>(i) == m_holes.size())
        m_holes.push_back(hole);
    else
        m_holes[static_cast<size_t>(i)] = hole;
}

// With `create`, a component without a concrete part is turned into a concrete one, so asking for
// the reinforcement can change its material type. The final dereference relies on
// SetMaterialType(MAT_CONCRETE) having filled m_concrete.
CRebar& CSecComp::GeneralRebar(bool create)
{
    if (!m_concrete)
    {
        if (!create)
            throw std::logic_error("component has no concrete part");
        SetMaterialType(MAT_CONCRETE);
    }
    return m_concrete->GeneralRebar();
}

// Makes the component concrete if it is not yet so; the index follows the append-or-replace rule
// of CRebar::SetGroup.
void CSecComp::SetGeneralGroup(int i, const CBarGroup& group)
{
    GeneralRebar(true).SetGroup(i, group);
}

void CSecComp::SetBarLayout(const CBarLayout& layout)
{
    if (!m_concrete)
        SetMaterialType(MAT_CONCRETE);
    m_concrete->TemplateRebar().SetLayout(layout);
}

// ---- CRebar ----

void CRebar::AddGroup(const CBarGroup& group, const CSecComp&)
{
    m_groups.push_back(group);
}

void CRebar::SetGroup(int i, const CBarGroup& group)
{
    if (i < 0 || static_cast<size_t>(i) > m_groups.size())
        throw std::out_of_range("Bar group index out of range");
    if (static_cast<size_t>(i) == m_groups.size())
        m_groups.push_back(group);
    else
        m_groups[static_cast<size_t>(i)] = group;
}

// ---- CBarGroup::Generate ----

namespace
{

/// Centre of the circle through three points; NaN when they lie on one line.
Vec2<double> CentreThrough(const Vec2<double>& a, const Vec2<double>& b, const Vec2<double>& c)
{
    // Four times the signed area of the triangle abc, hence zero for points on one line or
    // coinciding. For (1,0), (0,1), (-1,0) the area is 1 and d is 4, and the centre comes out as
    // (0,0). The negated test below also catches a NaN d.
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (!(std::abs(d) > 0.0))
        return {};
    const double a2 = a.x * a.x + a.y * a.y;
    const double b2 = b.x * b.x + b.y * b.y;
    const double c2 = c.x * c.x + c.y * c.y;
    return {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
            (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
}

/// Angle of `to` about `centre`, in [0, 2π).
double AngleAbout(const Vec2<double>& centre, const Vec2<double>& to)
{
    // atan2 gives -π to π; a full turn is added to negative angles, so a point straight below the
    // centre gives 3π/2 instead of -π/2.
    const double angle = std::atan2(to.y - centre.y, to.x - centre.x);
    return angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
}

[[noreturn]] void CannotPlace(const char* why)
{
    throw std::runtime_error(std::string("Cannot place bar group: ") + why);
}

} // namespace

// Describes the group as a single bar layer, lets CReinfGen place it in a copy of the component
// and keeps the resulting positions in m_coordinates. `replace` drops the earlier positions;
// otherwise the new ones are appended.
void CBarGroup::Generate(const CSecComp& component, int, int, bool replace, bool relativeToCentroid)
{
    BarLayer layer;
    layer.definition = m_definition;
    layer.count = m_numBundle;
    layer.bundle = m_numInBundle;
    layer.grade = 0;
    layer.diameter = m_bar;
    layer.pitch = m_pitch;
    const Vec2<double>& p0 = m_refPts[0];
    const Vec2<double>& p1 = m_refPts[1];
    const Vec2<double>& p2 = m_refPts[2];
    // These definitions take their positions from the component instead of the reference points.
    // They pass through the switch without points, and only for them does the group's own cover
    // count.
    const bool fromOutline = m_definition == REBAR_PERIM || m_definition == kRebarTop ||
                             m_definition == kRebarBottom || m_definition == REBAR_CORNER ||
                             m_definition == REBAR_BEAM || m_definition == REBAR_RECT_COL ||
                             m_definition == REBAR_CIRC_COL || m_definition == REBAR_SLAB;
    switch (m_definition)
    {
    case REBAR_POINT:
        if (!p0.isValid())
            CannotPlace("reference point 1 is not finite");
        layer.points = {p0};
        layer.count = 1;
        break;
    case REBAR_LINE:
        if (!p0.isValid() || !p1.isValid())
            CannotPlace("a line end is not finite");
        layer.points = {p0, p1};
        break;
    case REBAR_ARC:
    {
        if (!p0.isValid() || !p1.isValid() || !p2.isValid())
            CannotPlace("an arc point is not finite");
        const Vec2<double> centre = CentreThrough(p0, p1, p2);
        if (!centre.isValid())
            CannotPlace("the arc's points lie on one line");
        const double start = AngleAbout(centre, p0);
        // Both angles are measured counter-clockwise from p0 and brought into [0, 2π). p1 is the
        // end of the arc and p2 a point on the way. With p0 at 0°, p1 at 90° and p2 at 180°, via
        // exceeds sweep, so the sweep becomes 90° - 360° = -270° and passes p2.
        double sweep = AngleAbout(centre, p1) - start;
        double via = AngleAbout(centre, p2) - start;
        if (sweep < 0.0)
            sweep += 2.0 * std::numbers::pi;
        if (via < 0.0)
            via += 2.0 * std::numbers::pi;
        // Counter-clockwise from p0 unless that way misses p2; then clockwise.
        if (via > sweep)
            sweep -= 2.0 * std::numbers::pi;
        // An arc layer carries its centre as the only point; radius, start angle and signed sweep
        // say the rest.
        layer.points = {centre};
        layer.radius = (p0 - centre).norm();
        layer.startAngle = start;
        layer.sweep = sweep;
        break;
    }
    case REBAR_CIRCLE:
        if (!p0.isValid() || !p1.isValid())
            CannotPlace("a circle point is not finite");
        // p1 is the centre and p0 a point on the circle, which fixes both the radius and the start
        // angle.
        layer.points = {p1};
        layer.radius = (p0 - p1).norm();
        layer.startAngle = AngleAbout(p1, p0);
        break;
    default:
        if (!fromOutline)
        {
            // Nothing to place for another definition.
            if (replace)
                m_coordinates.clear();
            return;
        }
        break;
    }
    // Without a count or a positive pitch there is no number of bars to derive. Corner bars are
    // exempt because the corners themselves settle it. The negated comparison treats a NaN pitch
    // as none.
    if (m_numBundle <= 0 && !(m_pitch > 0.0) && m_definition != REBAR_CORNER)
    {
        if (replace)
            m_coordinates.clear();
        return;
    }
    if (m_definition == REBAR_CORNER)
        layer.count = 0;

    // A copy, because the covers are changed below and the caller's component must keep its own.
    CSecComp target = component;
    if (m_cover > 0.0 && fromOutline && target.ConcreteExist())
    {
        Reinforcement reinforcement = target.Concrete().GetReinforcement();
        reinforcement.SetCover(m_cover);
        if (m_definition == kRebarTop)
            reinforcement.SetTopCover(m_cover);
        if (m_definition == kRebarBottom || m_definition == REBAR_BEAM ||
            m_definition == REBAR_SLAB)
            reinforcement.SetBottomCover(m_cover);
        target.Concrete().SetReinforcement(reinforcement);
    }
    else if (target.ConcreteExist())
    {
        // The component's own face covers, not its bar inputs' settings, place the group.
        target.Concrete().SetReinforcement(Reinforcement());
    }

    CBarInput input;
    input.SetLayers({layer});
    Rebar::CReinfGen generator;
    generator.setRelativeToCentroid(relativeToCentroid);
    // Positions relative to the section origin: a root without polygons gives no reference.
    generator.SetRootComponent(relativeToCentroid ? component : CSecComp());
    generator.setBarInput({input});
    const std::vector<CBarGroup> placed = generator.getBars(target);
    // Collected aside and moved in last, so an exception from the generator leaves the group's old
    // positions in place.
    std::vector<Vec2<double>> coordinates = replace ? std::vector<Vec2<double>>() : m_coordinates;
    for (const CBarGroup& group : placed)
        for (const auto& point : group.BarCoors())
            coordinates.push_back(point);
    m_coordinates = std::move(coordinates);
}

} // namespace Kavro::Data
