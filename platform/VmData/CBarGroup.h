#pragma once

#include "VmData/CPreStress.h"
#include "VmUtil/Entity.h"
#include "VmUtil/Vec.h"

#include <array>
#include <vector>

namespace Kavro::Data
{
namespace FileIO
{
class CDataFile;
}
class CSecComp;

/// A group of bars of one grade and size placed by one bar description: the generator's output
/// (`Rebar::CReinfGen::getBars`), or a group read from an older file. Lengths in metres.
///
/// Record (key 2060, layout 1): record numbers; material (int, below 0 a code grade); bar
/// diameter (double); bundles and bars per bundle (ints); pitch (double); definition (int);
/// code (char); cover (double); the three reference points (double pairs, NaN where unset);
/// the prestress (a nested record); group id (int); a count and that many bar positions
/// (double pairs).
class CBarGroup : public BaseEntity
{
public:
    CBarGroup() = default;
    /// Reads a bar-group record whose header has been read (see `CCover`).
    CBarGroup(const FileIO::CDataFile& file, bool unused);
    static CBarGroup ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    /// Places the group's bars on `component` from its definition, reference points, bundles
    /// (the number of positions), bars per bundle, pitch and bar size, with the placement of the
    /// bar descriptions (`Rebar::CReinfGen`, see `CBarInput`):
    ///   POINT     one position at reference point 0;
    ///   LINE      from reference point 0 to reference point 1;
    ///   ARC       from reference point 0 to reference point 1 over the circle through them and
    ///             reference point 2, the way that passes reference point 2;
    ///   CIRCLE    centred on reference point 1, the first bar at reference point 0 (the two
    ///             points older files keep for a circle);
    ///   PERIM, TOP, BOTTOM, CORNER, BEAM, RECT_COL, CIRC_COL, SLAB: from the component's
    ///             outline, its cover (the group's own cover when above 0) and link.
    /// Reference points are section coordinates, or relative to the component's geometric
    /// centroid when `relativeToCentroid` is set. A group of no bundles (and no pitch) places
    /// nothing, except CORNER, which takes every corner; any other definition places nothing.
    /// `replace` false adds to the positions already held, true replaces them; `span` and
    /// `reserved` are accepted for the callers' form. Throws std::runtime_error (positions
    /// unchanged) when the group cannot be placed: reference points that are not finite, a
    /// bundle outside 1 to `kMaxBundle`, more than `kMaxBarPositions` positions, an arc or a
    /// circle without a radius.
    void Generate(const CSecComp& component, int span, int reserved, bool replace,
                  bool relativeToCentroid);

    /// Reinforcement grade index.
    int Material() const { return m_material; }
    void SetMaterial(int material) { m_material = material; }
    /// Bar diameter, m.
    double Bar() const { return m_bar; }
    void SetBar(double diameter) { m_bar = diameter; }
    int NumBundle() const { return m_numBundle; }
    void SetNumBundle(int count) { m_numBundle = count; }
    int NumInBundle() const { return m_numInBundle; }
    void SetNumInBundle(int count) { m_numInBundle = count; }
    double Pitch() const { return m_pitch; }
    void SetPitch(double pitch) { m_pitch = pitch; }
    /// Rebar definition (`RebarDefn`) of the description.
    int Definition() const { return m_definition; }
    void SetDefinition(int definition) { m_definition = definition; }
    wchar_t Code() const { return m_code; }
    void SetCode(wchar_t code) { m_code = code; }
    double Cover() const { return m_cover; }
    void SetCover(double cover) { m_cover = cover; }
    /// Reference point 0, 1 or 2 (as read from older files); other indices are ignored.
    Vec2<double> RefPt(int i) const { return (i >= 0 && i < 3) ? m_refPts[i] : Vec2<double>(); }
    void SetRefPt(int i, const Vec2<double>& point)
    {
        if (i >= 0 && i < 3)
            m_refPts[i] = point;
    }
    const CPreStress& PreStress() const { return m_preStress; }
    void SetPreStress(const CPreStress& preStress) { m_preStress = preStress; }
    int groupId() const { return m_groupId; }
    void setGroupId(int id) { m_groupId = id; }

    /// Number of bars placed (bundles × bars per bundle).
    int NumBar() const { return static_cast<int>(m_coordinates.size()); }
    /// Position of bar i in section coordinates, m; NaN for an index outside the group.
    Vec2<double> BarCoor(int i) const
    {
        return (i >= 0 && i < NumBar()) ? m_coordinates[static_cast<size_t>(i)] : Vec2<double>();
    }
    void AddBarCoor(const Vec2<double>& point) { m_coordinates.push_back(point); }
    const std::vector<Vec2<double>>& BarCoors() const { return m_coordinates; }

private:
    int m_material = 0;
    double m_bar = 0.0;
    int m_numBundle = 0;
    int m_numInBundle = 1;
    double m_pitch = 0.0;
    int m_definition = 0;
    wchar_t m_code = L' ';
    double m_cover = 0.0;
    std::array<Vec2<double>, 3> m_refPts{};
    CPreStress m_preStress;
    int m_groupId = 0;
    std::vector<Vec2<double>> m_coordinates;
};

} // namespace Kavro::Data
