/*
 * Reads a cross-section from JSON and writes it back, sets its components into common coordinates,
 * cuts overlapping ones and answers geometric questions about one component or all. Placement and
 * overlay rewrite the components' polygons, and the properties measure whatever polygons are there
 * at the call. Placement has to come before the overlay, which compares polygons in one coordinate
 * system. The JSON constructor places the components but does not cut them, so the overlay is a
 * separate call.
 */
#include "VmData/CSection.h"

#include "VmData/CRebarHelper.h"
#include "VmData/SectionCalc.h"
#include "VmData/detail/Region.h"
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Kavro::Data
{

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Pieces of an overlay smaller than this (m²) are seams of the clipping, not material.
constexpr double kLeastPieceArea = 1e-12;

// Boxes that merely touch count as overlapping: y from 0 to 1 and y from 1 to 2 pass. A false pass
// costs a needless clipping, while a false refusal would leave an overlap uncut. A box whose first
// corner is invalid overlaps nothing.
bool BoxesOverlap(const std::pair<Vec2<double>, Vec2<double>>& a,
                  const std::pair<Vec2<double>, Vec2<double>>& b)
{
    return a.first.isValid() && b.first.isValid() && a.first.x <= b.second.x &&
           b.first.x <= a.second.x && a.first.y <= b.second.y && b.first.y <= a.second.y;
}

} // namespace

CSection::CSection(const rapidjson::Value& value, const CUnit& units)
{
    if (!value.IsObject())
        return;
    namespace Json = Util::JSONUtility;
    // Found inside the try block but used after it, so that only errors in the section's own form
    // get the prefix "Invalid section"; errors inside a component are worded in the later loop.
    const rapidjson::Value* components = nullptr;
    try
    {
        if (const auto name = Json::TextMember(value, "name"))
            SetName(cstr(*name));
        m_memberType = Json::IntMember(value, "memberType").value_or(0);
        components = Json::ArrayMember(value, "components");
        if (components != nullptr)
        {
            rapidjson::SizeType at = 0;
            for (const auto& element : components->GetArray())
            {
                if (!element.IsObject())
                    Json::RefuseMemberForm("components[" + std::to_string(at) + "]", element,
                                           "an object");
                ++at;
            }
        }
    }
    catch (const Json::MemberFormError& error)
    {
        throw std::runtime_error(std::string("Invalid section: ") + error.what());
    }
    if (components == nullptr)
        return;
    // sources[i] stays the JSON of m_components[i], because both lists grow by one in the same
    // pass. The pointers refer into value and are used only within this constructor.
    std::vector<const rapidjson::Value*> sources;
    for (const auto& element : components->GetArray())
    {
        try
        {
            m_components.push_back(CSecComp::FromJson(element, units));
        }
        catch (const std::runtime_error& error)
        {
            // A component without a name is named by its number, not quoted as ''.
            constexpr std::string_view unnamed = "Invalid component '': ";
            const std::string_view text = error.what();
            if (text.substr(0, unnamed.size()) != unnamed)
                throw;
            // sources holds the components already read, so its size plus one counts from 1: with
            // two read, the next fails as "Invalid component 3", whereas the form check above
            // calls it components[2].
            throw std::runtime_error("Invalid component " + std::to_string(sources.size() + 1) +
                                     " (it has no name): " +
                                     std::string(text.substr(unnamed.size())));
        }
        sources.push_back(&element);
    }
    ComputeCompoundGeometry();
    // Bars are written in the compound coordinates: read them again over the moved ones.
    for (size_t i = 0; i < m_components.size(); ++i)
    {
        if (!m_components[i].ConcreteExist())
            continue;
        const CSecComp bars = CSecComp::FromJson(*sources[i], units);
        if (bars.ConcreteExist())
            m_components[i].Concrete().SetBars(bars.Concrete().Bars());
    }
}

rapidjson::Value CSection::toJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                                  const Util::CRebarHelper& rebarHelper) const
{
    rapidjson::Value object(rapidjson::kObjectType);
    // The allocator makes rapidjson copy the text, which has to outlive the string that to_string
    // yields for this statement.
    object.AddMember("name", rapidjson::Value(to_string(Name()).c_str(), allocator), allocator);
    object.AddMember("memberType", m_memberType, allocator);
    rapidjson::Value components(rapidjson::kArrayType);
    for (const auto& component : m_components)
        components.PushBack(component.toJson(allocator, units, rebarHelper), allocator);
    object.AddMember("components", components, allocator);
    return object;
}

const CSecComp& CSection::Component(int i) const
{
    if (!ComponentExist(i))
        throw std::out_of_range("Component index out of range");
    return m_components[static_cast<size_t>(i)];
}

CSecComp& CSection::Component(int i)
{
    if (!ComponentExist(i))
        throw std::out_of_range("Component index out of range");
    return m_components[static_cast<size_t>(i)];
}

void CSection::SetComponent(int i, const CSecComp& component)
{
    if (i < 0)
        throw std::out_of_range("Component index out of range");
    if (static_cast<size_t>(i) >= m_components.size())
        m_components.resize(static_cast<size_t>(i) + 1);
    m_components[static_cast<size_t>(i)] = component;
}

void CSection::DeleteComponent(int i)
{
    // Later components move down one place, so indices and references that callers hold to them no
    // longer name the same component.
    if (ComponentExist(i))
        m_components.erase(m_components.begin() + i);
}

void CSection::ComputeCompoundGeometry()
{
    std::vector<CPolygon> all;
    for (auto& component : m_components)
    {
        // Brings each user origin to (0, 0) first, so that the polygons gathered here already
        // share the drawing's coordinates when their joint centroid is taken.
        component.SetOffset(-component.UserOrigin(0.0));
        const auto polygons = component.Polygons(0.0);
        all.insert(all.end(), polygons.begin(), polygons.end());
    }
    const Vec2<double> centroid = CSecGeom::PropertiesOf(all).centroid;
    if (!centroid.isValid())
        return;
    // One common shift keeps the components' places relative to each other. With the centroid
    // found at (0.2, 0.1), all move by (-0.2, -0.1) and their user origins end there too.
    for (auto& component : m_components)
        component.SetOffset(-centroid);
}

void CSection::OverlayComponents()
{
    // Every component is cut by the original outlines of those that cover it, so the result
    // does not depend on which of them is cut first.
    std::vector<std::vector<CPolygon>> original;
    std::vector<GeomProperties> measured;
    original.reserve(m_components.size());
    measured.reserve(m_components.size());
    for (const auto& component : m_components)
    {
        original.push_back(component.Polygons(0.0));
        measured.push_back(CSecGeom::PropertiesOf(original.back()));
    }
    // True when j takes the overlap from i. Swapping the two reverses the answer, so of two
    // overlapping components one is cut and the other keeps its material; otherwise the overlap
    // would be removed twice or stay twice.
    const auto covers = [&](size_t j, size_t i)
    {
        // The smaller piece is the one set into the larger (a steel section cast into concrete,
        // a plate bonded on a face); of two of one size, steel or FRP covers concrete. Order
        // decides only between components alike in size, material, grade and place.
        const double a = measured[j].area;
        const double b = measured[i].area;
        // The tolerance is relative to the larger area: beside 0.25 m², a difference of up to
        // 2.5e-10 m² counts as equal size. Beyond it size alone decides, so a small concrete piece
        // cuts a larger steel one.
        if (std::abs(a - b) > 1e-9 * std::max(std::abs(a), std::abs(b)))
            return a < b;
        const auto rank = [&](size_t k)
        {
            const CSecComp& c = m_components[k];
            return std::make_tuple(c.MaterialType() != MAT_CONCRETE, c.MaterialType(),
                                   c.MaterialGrade(), measured[k].centroid.x,
                                   measured[k].centroid.y);
        };
        // Tuples compare from the left and false is below true, so concrete loses to another
        // material before type, grade or centroid is looked at.
        if (rank(j) != rank(i))
            return rank(j) > rank(i);
        return j > i;
    };
    for (size_t i = 0; i < m_components.size(); ++i)
    {
        if (original[i].empty())
            continue;
        // Cutting can only shrink the region, so the box of the original outline stays a valid
        // bound through all the cuts.
        const auto box = BoundsOf(original[i]);
        std::vector<CPolygon> region = original[i];
        bool cut = false;
        for (size_t j = 0; j < m_components.size(); ++j)
        {
            if (j == i || original[j].empty() || region.empty() || !covers(j, i) ||
                !BoxesOverlap(box, BoundsOf(original[j])))
                continue;
            // The cutter's holes are not its material: the target keeps what lies in them.
            region = detail::Difference(region, original[j], kLeastPieceArea);
            cut = true;
        }
        // An uncut component keeps its stored polygons. An empty region is assigned as well: the
        // component then has no polygons but keeps its index. Writing back here does not alter
        // later cuts, which work from the copies in original.
        if (cut)
            static_cast<CSecGeom&>(m_components[i]).AssignPolygons(std::move(region));
    }
    // Comes last because cutting creates new sides along the neighbours, and flags set earlier
    // would describe the old outlines.
    SetInternalFaces();
}

void CSection::SetInternalFaces()
{
    constexpr double kTouch = 1e-6;
    std::vector<std::vector<CPolygon>> geometries;
    geometries.reserve(m_components.size());
    for (const auto& component : m_components)
        geometries.push_back(component.Polygons(0.0));
    auto flags = detail::SidesAlongOthers(geometries, kTouch, 1e-9);
    for (size_t i = 0; i < m_components.size(); ++i)
        m_components[i].SetInternalFaces(std::move(flags[i]));
}

double CSection::RebarPercentage() const
{
    double concrete = 0.0;
    double bars = 0.0;
    for (const auto& component : m_components)
    {
        if (!component.IsConcrete() || !component.ConcreteExist())
            continue;
        // The area is that of the current polygons, so concrete cut away by the overlay no longer
        // counts.
        const double area = component.Properties(0.0).area;
        if (std::isfinite(area))
            concrete += area;
        bars += component.Concrete().BarArea();
    }
    // Bars of 0.002 m² in 0.25 m² of concrete give 0.8 per cent; the test keeps a zero area out of
    // the division.
    return concrete > 0.0 ? 100.0 * bars / concrete : 0.0;
}

bool CSection::HasAnyComponentBarPreLoaded() const
{
    for (const auto& component : m_components)
        if (component.ConcreteExist())
            for (const auto& bar : component.Concrete().Bars())
                if (bar.IsPreloaded())
                    return true;
    return false;
}

std::pair<Vec2<double>, Vec2<double>> CSection::EnclosingBox(double offset, int reference) const
{
    // Components may overlap before the overlay: the box is taken over their points alone.
    const auto [least, greatest] = BoundsOf(MeasuredPolygons(offset, -1));
    // A point's x holds y and its y holds z, and the result puts z first: corners (-0.15, -0.25)
    // and (0.15, 0.25) give (-0.25, 0.25) and (-0.15, 0.15).
    std::pair<Vec2<double>, Vec2<double>> box{{least.y, greatest.y}, {least.x, greatest.x}};
    Vec2<double> shift{0.0, 0.0};
    if (reference == SECREF_USER && !m_components.empty())
        shift = m_components.front().UserOrigin(0.0);
    else if (reference == SECREF_CENTROID)
        shift = GeometricCentroid(offset, -1);
    // Each pair is a range, not a point, so both its ends lose the same coordinate of the shift: z
    // in the first pair, y in the second.
    box.first = box.first - Vec2<double>{shift.y, shift.y};
    box.second = box.second - Vec2<double>{shift.x, shift.x};
    return box;
}

std::vector<CPolygon> CSection::MeasuredPolygons(double offset, int component) const
{
    // An empty result can mean an unknown index, a section without components or a component
    // without polygons; Measured checks existence itself to tell them apart.
    if (component == -1)
    {
        std::vector<CPolygon> all;
        for (const auto& item : m_components)
        {
            const auto polygons = item.Polygons(offset);
            all.insert(all.end(), polygons.begin(), polygons.end());
        }
        return all;
    }
    if (!ComponentExist(component))
        return {};
    return m_components[static_cast<size_t>(component)].Polygons(offset);
}

namespace
{
/// Properties of a measured polygon list. `material` tells an empty list of a component (or a
/// section) that exists, which has no material (zero area, perimeter and second moments; the
/// centroid stays NaN), from one of an index that names nothing (every value NaN).
GeomProperties Measure(const std::vector<CPolygon>& polygons, bool exists)
{
    if (polygons.empty())
    {
        GeomProperties none;
        if (exists)
            return none;
        none.area = kNaN;
        none.iyy = none.izz = none.iyz = none.iuu = none.ivv = none.angle = none.perimeter = kNaN;
        return none;
    }
    return CSecGeom::PropertiesOf(polygons);
}
} // namespace

GeomProperties CSection::Measured(double offset, int component) const
{
    // For -1, a section without components counts as naming nothing, so its area is NaN; with
    // components that all lack polygons it is 0.
    const bool exists = component == -1 ? !m_components.empty() : ComponentExist(component);
    return Measure(MeasuredPolygons(offset, component), exists);
}

// Measures the polygons anew and keeps one value, as do the accessors below: asking for area, Iyy
// and Izz does the whole measurement three times.
double CSection::A(double offset, int c) const
{
    return Measured(offset, c).area;
}
double CSection::Iyy(double offset, int c) const
{
    return Measured(offset, c).iyy;
}
double CSection::Izz(double offset, int c) const
{
    return Measured(offset, c).izz;
}
double CSection::Iyz(double offset, int c) const
{
    return Measured(offset, c).iyz;
}
double CSection::Iuu(double offset, int c) const
{
    return Measured(offset, c).iuu;
}
double CSection::Ivv(double offset, int c) const
{
    return Measured(offset, c).ivv;
}
double CSection::Angle(double offset, int c) const
{
    return Measured(offset, c).angle;
}
double CSection::SurfAreaPerL(double offset, int c) const
{
    return Measured(offset, c).perimeter;
}
Vec2<double> CSection::GeometricCentroid(double offset, int c) const
{
    return Measured(offset, c).centroid;
}

// This and the methods below skip Measure, so an empty list gives NaN even for an existing
// component whose area is 0.
double CSection::Kyy(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::ShearFactor(polygons, true);
}
double CSection::Kzz(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::ShearFactor(polygons, false);
}
double CSection::J(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::TorsionConstant(polygons);
}
// The fixed flag picks the y axis here and the z axis in Zzz; principal is passed on and turns
// them to u and v.
double CSection::Zyy(double offset, int c, bool principal) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::ElasticModulus(polygons, true, principal);
}
double CSection::Zzz(double offset, int c, bool principal) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::ElasticModulus(polygons, false, principal);
}
double CSection::Zpy(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::PlasticModulus(polygons, true);
}
double CSection::Zpz(double offset, int c) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::PlasticModulus(polygons, false);
}
// A radius of gyration divides by the area, so an empty list is answered with NaN before the
// calculation.
double CSection::Ry(double offset, int c, bool principal) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::RadiusOfGyration(polygons, true, principal);
}
double CSection::Rz(double offset, int c, bool principal) const
{
    const auto polygons = MeasuredPolygons(offset, c);
    return polygons.empty() ? kNaN : SectionCalc::RadiusOfGyration(polygons, false, principal);
}

} // namespace Kavro::Data
