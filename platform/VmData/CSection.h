#pragma once

#include "VmData/CSecComp.h"
#include "VmData/CSecRefPoint.h"
#include "VmUtil/Entity.h"
#include "VmUtil/Unit.h"

#include <rapidjson/document.h>

#include <utility>
#include <vector>

namespace Kavro::Util
{
class CRebarHelper;
}

namespace Kavro::Data
{

/// A cross-section: named, with its components in order (component index = position).
///
/// Coordinates. Every component stores its polygons and bars in section coordinates (y, z),
/// metres. `ComputeCompoundGeometry` puts the components together: each is moved so that its
/// user origin lies at the common origin of the user's drawing (the descriptions' own
/// coordinates), then all are moved together so that the geometric centroid of the whole
/// section lies at (0, 0); every component's user origin is then the section's user origin.
///
/// Overlay. `OverlayComponents` lets a component cut those it covers: where two components
/// overlap, the one of smaller area keeps its material and the larger loses it there (of two
/// alike in area, within 1e-9 of it, a steel or FRP component covers a concrete one, then the
/// greater material type, grade and centroid (y, then z) cover; only components alike in all
/// of these fall back on their order, the later covering). The result does not depend on the
/// components' order otherwise. A component lying wholly inside another becomes a hole of it;
/// parts that overlap partly are cut away; a hole of the cutting component gives the material
/// back there; a component covered entirely is left without polygons. Components that do not
/// touch are unchanged. Pieces of 1e-12 m² or less are dropped.
///
/// Properties take (offset, component): `offset` as for `CSecGeom` (0.0: the stored polygons)
/// and a component index, or -1 for the whole section's geometry (all components together,
/// whatever their material). They are geometric only, about axes through the centroid of what
/// is measured, parallel to y and z; SI units (see `SectionCalc` for the methods). An index that
/// names no component gives NaN. A component without polygons (one the overlay took away
/// entirely) has no material: area, perimeter, second moments and angle 0, the centroid and
/// the other values NaN.
///
/// Record (key 2051, layout 2): record numbers; name (text); member type (int); a count and that
/// many components (nested `CSecComp` records); from layout 2 the reference point (a nested
/// `CSecRefPoint` record; layout 1 sections read with definition 0 and no offset). Written at the top level of a file it is a
/// module of its own (2051, one record); inside another record it is a nested record.
///
/// Copyable value; not synchronised.
class CSection : public NamedEntity
{
public:
    CSection() = default;
    explicit CSection(const KavroString<wchar_t>& name) : NamedEntity(name) {}
    /// Reads a section record whose header has been read (a module 2051 after `ReadHeader`:
    /// the module version is the layout).
    explicit CSection(const FileIO::CDataFile& file);
    /// Writes the record (see above). `unused` is accepted for the callers' form.
    void Write(FileIO::CDataFile& file, bool unused) const;
    /// Reads a nested section record, header included, into this section (replacing all of it;
    /// unchanged when the read fails). `unused` as for `Write`.
    CSection& Read(const FileIO::CDataFile& file, bool unused);
    /// From the section object of `toJson`: {"name", "memberType", "components": [...]}
    /// (`CSecComp::FromJson` for each object element; others are skipped), then the compound
    /// geometry, then each component's bars as the JSON gives them. A non-object gives an empty
    /// section. Throws std::runtime_error for a profile that `CSecGeom::SetFromDesc` rejects.
    CSection(const rapidjson::Value& value, const CUnit& units);

    /// The section object (see the constructor), lengths in the unit set's units.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                            const Util::CRebarHelper& rebarHelper) const;

    int NumComponent() const { return static_cast<int>(m_components.size()); }
    bool ComponentExist(int i) const { return i >= 0 && i < NumComponent(); }
    /// Component i; throws std::out_of_range "Component index out of range".
    const CSecComp& Component(int i) const;
    CSecComp& Component(int i);
    const std::vector<CSecComp>& Components() const { return m_components; }
    std::vector<CSecComp>& Components() { return m_components; }
    /// Replaces component i; an index at or past the end appends, filling any gap with default
    /// components. A negative index throws std::out_of_range.
    void SetComponent(int i, const CSecComp& component);
    void AddComponent(const CSecComp& component) { m_components.push_back(component); }
    /// Removes component i; an index outside the list changes nothing.
    void DeleteComponent(int i);
    /// Material type of component i; 0 for an index that names no component.
    int MaterialType(int i) const
    {
        return ComponentExist(i) ? m_components[static_cast<size_t>(i)].MaterialType() : 0;
    }

    int MemberType() const { return m_memberType; }
    void SetMemberType(int memberType) { m_memberType = memberType; }
    /// Span positions of the section's member type (one: sections hold no span data).
    int NumSpanPos() const { return 1; }

    /// See the class comment.
    void ComputeCompoundGeometry();
    /// See the class comment; the internal faces are marked afterwards.
    void OverlayComponents();
    /// Marks every side of every component that lies along a side of another component (within
    /// 1e-6 m) as internal (`CSecGeom::IsInternalFace`).
    void SetInternalFaces();

    /// Bar area of all concrete components over their gross area, per cent; 0 without concrete.
    double RebarPercentage() const;
    /// Some bar of some component carries a preload.
    bool HasAnyComponentBarPreLoaded() const;

    /// Enclosing box of all components: first pair (zMin, zMax), second pair (yMin, yMax), m,
    /// in the coordinates of `reference` (`SecRef`; user: component 0's user origin).
    std::pair<Vec2<double>, Vec2<double>> EnclosingBox(double offset, int reference) const;

    double A(double offset, int component) const;     ///< area, m²
    double Iyy(double offset, int component) const;   ///< ∫ (z - cz)² dA, m⁴
    double Izz(double offset, int component) const;   ///< ∫ (y - cy)² dA, m⁴
    double Iyz(double offset, int component) const;   ///< ∫ (y - cy)(z - cz) dA, m⁴
    double Iuu(double offset, int component) const;   ///< greater principal moment, m⁴
    double Ivv(double offset, int component) const;   ///< smaller principal moment, m⁴
    double Angle(double offset, int component) const; ///< from y to the u axis, CCW, radians
    double Kyy(double offset, int component) const;   ///< shear area factor, shear along z
    double Kzz(double offset, int component) const;   ///< shear area factor, shear along y
    double J(double offset, int component) const;     ///< torsion constant, m⁴ (approximate)
    /// Elastic modulus about y (`principal`: about u), m³.
    double Zyy(double offset, int component, bool principal) const;
    /// Elastic modulus about z (`principal`: about v), m³.
    double Zzz(double offset, int component, bool principal) const;
    double Zpy(double offset, int component) const; ///< plastic modulus about y, m³
    double Zpz(double offset, int component) const; ///< plastic modulus about z, m³
    /// Geometric centroid in section coordinates, m.
    Vec2<double> GeometricCentroid(double offset, int component) const;
    double Ry(double offset, int component, bool principal) const; ///< sqrt(Iyy / A), m
    double Rz(double offset, int component, bool principal) const; ///< sqrt(Izz / A), m
    /// Length of every boundary (holes included): surface area per unit length, m²/m.
    double SurfAreaPerL(double offset, int component) const;

    /// Polygons measured by the properties: component i's, or all components' for -1; empty
    /// for another index.
    std::vector<CPolygon> MeasuredPolygons(double offset, int component) const;

    /// The point the section's loads and strain planes refer to (definition 0, no offset, for a
    /// new section). Kept as given; the geometry and properties do not use it.
    const CSecRefPoint& RefPoint() const { return m_refPoint; }
    void SetRefPoint(const CSecRefPoint& refPoint) { m_refPoint = refPoint; }

private:
    GeomProperties Measured(double offset, int component) const;

    std::vector<CSecComp> m_components;
    int m_memberType = 0;
    CSecRefPoint m_refPoint;
};

/// Span positions of a member type: one for every type, since sections hold no span data.
inline int NumSpanPos(int /*memberType*/)
{
    return 1;
}

} // namespace Kavro::Data
