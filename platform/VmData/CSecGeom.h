#pragma once

#include "VmData/CPolygon.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Data
{
namespace FileIO
{
class CDataFile;
}

/// Reference of the coordinates an extent or position is given in.
enum SecRef : int
{
    SECREF_USER = 1,     ///< relative to the user origin (`UserOrigin`)
    SECREF_CENTROID = 2, ///< relative to the geometric centroid
    SECREF_SECTION = 3,  ///< section coordinates as stored
};

/// Shape a geometry was made from.
enum SectionShape : int
{
    SHAPE_NONE = 0,
    SHAPE_RECT = 1,    ///< "STD R"
    SHAPE_CIRCLE = 2,  ///< "STD C"
    SHAPE_ELLIPSE = 3, ///< "STD E"
    SHAPE_CHS = 4,     ///< "STD CHS"
    SHAPE_RHS = 5,     ///< "STD RHS"
    SHAPE_OVAL = 6,    ///< "STD OVAL"
    SHAPE_RC = 7,      ///< "STD RC"
    SHAPE_T = 8,       ///< "STD T"
    SHAPE_I = 9,       ///< "STD I"
    SHAPE_L = 10,      ///< "STD L"
    SHAPE_POLYGON = 20 ///< "GEO P"
};

/// Geometric properties of a region (an outline less its holes), SI units, about axes through the
/// geometric centroid parallel to y and z unless said otherwise.
struct GeomProperties
{
    double area = 0.0;      ///< A, m²
    Vec2<double> centroid;  ///< (y, z) of the geometric centroid, m
    double iyy = 0.0;       ///< ∫ (z - cz)² dA, m⁴
    double izz = 0.0;       ///< ∫ (y - cy)² dA, m⁴
    double iyz = 0.0;       ///< ∫ (y - cy)(z - cz) dA, m⁴
    double iuu = 0.0;       ///< greater principal second moment, m⁴
    double ivv = 0.0;       ///< smaller principal second moment, m⁴
    double angle = 0.0;     ///< angle from the y axis to the u axis, radians, CCW
    double perimeter = 0.0; ///< length of every boundary, holes included, m
};

/// The geometry of a section component: outline polygons (counter-clockwise, type 0) each
/// followed by its holes (clockwise, type 1), in metres, in section coordinates.
///
/// Geometry descriptions (`SetFromDesc`). Keywords and letters are case-insensitive, tokens are
/// separated by blanks; numbers are decimal ("12", "-3.5", "1e3", "400."), lengths in the profile
/// unit:
///
///     description := profile ( "[" transform* "]" )*
///     profile     := "STD" shape [unit] | "GEO" "P" [unit] loop+ | "RECT" depth width [unit]
///                    ("RECT d w" is short for "STD R d w")
///     unit        := "(mm)" | "(cm)" | "(m)" | "(in)" | "(ft)"      default millimetres; the
///                    unit may stand anywhere among the profile's tokens, once, also glued to
///                    the token before it ("STD R(mm) 500 250")
/// A profile without a unit is in millimetres whatever the project's units: "STD R 600 400" is
/// 600 mm by 400 mm in a project whose section unit is the centimetre or the inch as well. Project
/// files, the page's section edits and the sections built from older project files all rely on
/// it, and a change of the project's units names the millimetre in such a profile
/// (`kProfileDefaultUnit`) so that it keeps its size.
/// The profile's tokens may also be separated by "%" instead of blanks ("STD%R%500%250"), as
/// older project files wrote them.
///     shape       := "R" depth width                  rectangle
///                  | "C" diameter                     circle
///                  | "E" depth width                  ellipse
///                  | "CHS" diameter thickness         circular hollow section
///                  | "RHS" depth width thickness      rectangular hollow section
///                  | "OVAL" depth width               two half circles joined by straight sides
///                  | "RC" depth width radius          rectangle with rounded corners
///                  | "T" depth width flange web       tee, flange on top
///                  | "I" depth width flange web       doubly symmetric I
///                  | "L" depth width flange web       angle: horizontal leg at the bottom,
///                                                     vertical leg on the left
///     loop        := "M(" y "|" z ")" ( "L(" y "|" z ")" )*
///                    the first loop is the outline; every further "M" starts a hole
///     transform   := "R(" degrees ")" | "T(" y "|" z ")" | "H" | "V"
///
/// Depth runs along z, width along y. A standard shape is centred on the origin. Curved shapes
/// are polygons of `kCircleSegments` sides per full circle whose corners lie on the curve. Blanks
/// inside the brackets of M, L, R and T are allowed.
/// Transforms act in this order whatever their order in a group: H mirrors z (z -> -z), V
/// mirrors y (y -> -y), R rotates counter-clockwise about the origin, T translates (profile unit).
/// Several groups act one after the other ("... [R(90)] [T(100|0)]" turns, then moves).
/// The transformed profile gives the user's coordinates. With `centre` set, the geometry is then
/// moved so that its geometric centroid lies at the origin, and the user origin (the point (0, 0)
/// of the user's coordinates) is kept as `UserOrigin`.
///
/// Anything else is rejected with std::runtime_error "Invalid geometry description '<text>':
/// <reason> '<token>'" (text and token cut to their first 200 bytes and "..."). Geometry that
/// cannot be a section is rejected the same way, after units and transforms are applied:
/// coordinates that are not finite or so large that the area integrals overflow, a polygon
/// without area, a side crossing or touching another side, a hole outside its outline or equal
/// to it, holes that cross, overlap or lie inside one another, a net area that is not positive.
/// Standard shapes are checked like polygons. Orientation is normalised: outlines
/// counter-clockwise, holes clockwise, whatever the order of the input points.
///
/// Offsets: every query taking a `double offset` moves each side of the polygons by that many
/// metres into the material (`CPolygon::Offset`); 0.0 gives the stored polygons.
class CSecGeom
{
public:
    /// Number of sides of a full circle in the polygons of curved shapes.
    static constexpr int kCircleSegments = 72;
    /// The unit of a profile that names none.
    static constexpr const wchar_t* kProfileDefaultUnit = L"mm";

    CSecGeom() = default;
    virtual ~CSecGeom() = default;
    CSecGeom(const CSecGeom&) = default;
    CSecGeom& operator=(const CSecGeom&) = default;
    CSecGeom(CSecGeom&&) = default;
    CSecGeom& operator=(CSecGeom&&) = default;

    /// Sets the polygons from a description (grammar above) and keeps the description. `centre`
    /// moves the centroid to the origin; `offset` (metres) moves every side into the material.
    /// Returns true; throws std::runtime_error naming the offending token, leaving the geometry
    /// unchanged.
    bool SetFromDesc(const std::string& description, bool centre = true, double offset = 0.0);
    bool SetFromDesc(const std::wstring& description, bool centre = true, double offset = 0.0);
    /// Checks a description without changing anything; the reason goes to `message`.
    static bool IsDescriptionValid(const std::string& description, std::string* message = nullptr);

    /// The description (UTF-8) with a standard profile in its canonical form: "STD", the shape
    /// letter upper-cased and the profile's other tokens joined by "%" ("STD C 600" and
    /// "RECT 600 600" give "STD%C%600" and "STD%R%600%600"; a unit stays a token, "STD%C%(mm)%600").
    /// Other profiles as given. `withTransform` false cuts the transform groups off; with it they
    /// follow as given. The canonical form reads back to the same geometry.
    std::string Description(bool withTransform = true) const;
    /// The user's description text (the stored one, as given).
    const std::string& UserDesc() const { return m_description; }
    /// The description with " (unit)" added to the profile part when it names no unit of its own
    /// (`unit` with or without parentheses); otherwise the description unchanged. `brackets` is
    /// accepted for the callers' form and does not change the result.
    std::string DescriptionWithUnitAppended(const std::wstring& unit, bool brackets) const;
    /// Metres per length unit of a description's profile: its own unit, else the millimetre;
    /// 0 when it names a unit that descriptions do not know.
    static double ProfileUnitFactor(const std::string& description);

    /// The geometry's part of a component record: description (text), shape (int), offset and
    /// user origin (double pairs), a count and that many polygons, each its type (int), a count
    /// and that many points (double pairs); a count and that many internal-face lists, each a
    /// count and that many flags ("YES"/"NO").
    void WriteGeom(FileIO::CDataFile& file) const;
    /// Reads that part. The polygons are checked as `SetPolygons` checks them, the internal-face
    /// lists against the polygons' sides; a fault throws std::runtime_error and changes nothing.
    void ReadGeom(const FileIO::CDataFile& file);

    /// The shape the description made (`SectionShape`).
    SectionShape SecShape() const { return m_shape; }
    SectionShape Shape() const { return m_shape; }
    void SetShape(int shape) { m_shape = static_cast<SectionShape>(shape); }

    /// Replaces the polygons by finished ones: outlines (type 0), each followed by its holes
    /// (type 1). Whatever order the points run in, outlines are stored counter-clockwise and
    /// holes clockwise, and a closing point equal to the first is dropped. A polygon typed as an
    /// outline that runs clockwise and starts inside the outline before it is taken as a hole
    /// of that outline (a copy that lost its type but kept its run still subtracts). Polygons
    /// that cannot be a section (see the description rules above) throw std::invalid_argument
    /// "Invalid section polygons: <reason>[ (polygon <index>)]" and change nothing; an empty
    /// list is allowed. The two numbers are accepted for the callers' form and not used. The
    /// internal-face marks are dropped.
    void SetPolygons(const std::vector<CPolygon>& polygons, double unusedFirst = 0.0,
                     double unusedSecond = 0.0);
    /// The polygons, each side moved by `offset` into the material.
    std::vector<CPolygon> Polygons(double offset = 0.0) const;
    /// Polygon i (outline or hole); throws std::out_of_range for an index outside the list.
    CPolygon Polygon(int i, double offset = 0.0) const;
    int NumPolygon() const { return static_cast<int>(m_polygons.size()); }
    /// Number of points of all polygons together (outlines and holes).
    std::size_t NumPolygonPoints() const
    {
        std::size_t points = 0;
        for (const CPolygon& polygon : m_polygons)
            points += polygon.Points().size();
        return points;
    }
    bool hasPolygons() const { return !m_polygons.empty(); }
    /// At least one polygon, and the polygons pass the checks of `SetPolygons`.
    bool hasValidPolygons() const;
    /// True when polygon i runs clockwise (a hole, as stored).
    bool IsClockwise(int i) const;
    /// Area of polygon i (never negative), m².
    double Area(int i) const;

    /// Geometric centroid in the user's coordinates (relative to `UserOrigin`), metres.
    Vec2<double> Centroid(double offset = 0.0) const;
    /// Geometric centroid in section coordinates, metres.
    Vec2<double> SectionCentroid(double offset = 0.0) const;
    /// The user origin in section coordinates, metres.
    Vec2<double> UserOrigin(double offset = 0.0) const;
    void SetUserOrigin(const Vec2<double>& origin) { m_userOrigin = origin; }

    /// Enclosing box: first pair (zMin, zMax), second pair (yMin, yMax), metres, in the
    /// coordinates of `reference`. NaN pairs when there are no points.
    std::pair<Vec2<double>, Vec2<double>> EnclosingBox(double offset = 0.0,
                                                       int reference = SECREF_SECTION) const;

    /// Moves the geometry and its user origin by (y, z) metres.
    virtual void SetOffset(const Vec2<double>& shift);
    /// The sum of the moves made by `SetOffset` since the description was set, m.
    const Vec2<double>& Offset() const { return m_offset; }
    /// Rotates the geometry and its user origin counter-clockwise by `angle` radians about the
    /// section origin.
    virtual void RotateBy(double angle);

    /// True when side `side` of polygon `polygon` was marked as lying against another component.
    bool IsInternalFace(int polygon, int side) const;
    /// Marks sides as internal: one list of flags per polygon (sides in point order).
    void SetInternalFaces(std::vector<std::vector<bool>> flags) { m_internal = std::move(flags); }

    /// Properties of the polygons (see `GeomProperties`).
    GeomProperties Properties(double offset = 0.0) const;
    /// Properties of any polygon list, orientation taken as stored.
    static GeomProperties PropertiesOf(const std::vector<CPolygon>& polygons);

protected:
    friend class CSection;
    /// Stores polygons that are known to be a section (the overlay's own results) without
    /// checking them again; only the orientation is normalised.
    void AssignPolygons(std::vector<CPolygon> polygons);
    /// The polygons with repeated points dropped, holes recognised and orientation normalised.
    static std::vector<CPolygon> Normalised(const std::vector<CPolygon>& polygons);

    std::vector<CPolygon> m_polygons;
    std::vector<std::vector<bool>> m_internal;
    std::string m_description;
    SectionShape m_shape = SHAPE_NONE;
    Vec2<double> m_offset{0.0, 0.0};
    Vec2<double> m_userOrigin{0.0, 0.0};
};

} // namespace Kavro::Data
