#pragma once

#include "VmData/CCover.h"
#include "VmData/CLink.h"
#include "VmData/CSecCompConc.h"
#include "VmData/CSecCompSteel.h"
#include "VmData/CSecGeom.h"
#include "VmData/CSecHole.h"
#include "VmUtil/Entity.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/MatType.h"
#include "VmUtil/Unit.h"

#include <rapidjson/document.h>

#include <optional>
#include <vector>

namespace Kavro::Util
{
class CRebarHelper;
}

namespace Kavro::Data
{

/// Member type of a component or section.
enum MemberType : int
{
    MEMBER_GENERAL = 0,
    MEMBER_BEAM = 1,
    MEMBER_SLAB = 2, ///< slab strip: the faces at its two y extremes are cut faces, not surfaces
};

/// A section component: its geometry (the `CSecGeom` base), material type and grade index,
/// member type, and for concrete its concrete part (reinforcement and bars), cover, aggregate,
/// link and generated link paths. The grade is an index into the document's list of grades of
/// the material type; the component knows nothing else of the grade.
///
/// Record (key 2052, layout 1): record numbers; name (text); material type, grade, member type
/// (ints); the geometry (`CSecGeom::WriteGeom`); whether a concrete part follows ("YES"/"NO")
/// and the part (a nested `CSecCompConc` record); likewise the steel part; the cover, the link
/// and the smeared reinforcement (nested records); aggregate and zeta (doubles); a count and that
/// many generated links, each grade (int), diameter (double) and path (text); a count and that
/// many holes (nested records).
/// Copyable value; not synchronised.
class CSecComp : public CSecGeom, public BaseEntity
{
public:
    /// (material type `MatType`, member type `MemberType`); a concrete type gets an empty
    /// concrete part.
    explicit CSecComp(int materialType = 0, int memberType = 0);
    /// Reads a component record whose header has been read (see `CCover`).
    explicit CSecComp(const FileIO::CDataFile& file);
    static CSecComp ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    const KavroString<wchar_t>& Name() const { return m_name; }
    void SetName(const KavroString<wchar_t>& name) { m_name = name; }

    int MaterialType() const { return m_materialType; }
    /// Sets the type; concrete gets an (empty) concrete part when it has none, other types lose it.
    void SetMaterialType(int type);
    int MaterialGrade() const { return m_grade; }
    void SetMaterialGrade(int grade) { m_grade = grade; }
    /// (type, grade) at once.
    void MatDesign(int type, int grade)
    {
        SetMaterialType(type);
        m_grade = grade;
    }
    /// The grade index used for analysis (the component's grade).
    int MaterialAnalysis() const { return m_grade; }
    bool IsConcrete() const { return m_materialType == MAT_CONCRETE; }
    bool IsSteel() const { return m_materialType == MAT_STEEL; }

    bool SteelExist() const { return m_steel.has_value(); }
    /// The steel part; a default one when there is none.
    CSecCompSteel Steel() const { return m_steel.value_or(CSecCompSteel()); }
    /// Sets the steel part and makes the component steel (it loses any concrete part).
    void SetSteel(const CSecCompSteel& steel);

    const std::vector<CSecHole>& Holes() const { return m_holes; }
    /// Replaces hole i (from 0); i equal to the count appends. Another index throws
    /// std::out_of_range "Hole index out of range".
    void SetHole(int i, const CSecHole& hole);

    /// The general reinforcement of the concrete part. `create`: a component without a concrete
    /// part gets one (and becomes concrete); without `create` such a component throws
    /// std::logic_error.
    CRebar& GeneralRebar(bool create);
    /// Replaces general bar group i (from 0; the count appends) of the concrete part, which is
    /// created when missing; see `CRebar::SetGroup`.
    void SetGeneralGroup(int i, const CBarGroup& group);
    /// Sets the bar layout of the template reinforcement (concrete part created when missing).
    void SetBarLayout(const CBarLayout& layout);

    int MemberType() const { return m_memberType; }
    void SetMemberType(int memberType) { m_memberType = memberType; }
    bool IsSlab() const { return m_memberType == MEMBER_SLAB; }

    bool ConcreteExist() const { return m_concrete.has_value(); }
    /// The concrete part; asserts that it exists.
    const CSecCompConc& Concrete() const;
    CSecCompConc& Concrete();
    /// Sets the concrete part and makes the component concrete.
    void SetConcrete(const CSecCompConc& concrete);
    /// The concrete part's bars (creating the part, and making the component concrete, when
    /// there is none).
    void SetBars(std::vector<CBar> bars);

    const CCover& Cover() const { return m_cover; }
    void SetCover(const CCover& cover) { m_cover = cover; }
    /// Largest aggregate size, m.
    double Aggregate() const { return m_aggregate; }
    void SetAggregate(double size) { m_aggregate = size; }
    const CLink& GetLink() const { return m_link; }
    CLink& GetLink() { return m_link; }
    void SetLink(const CLink& link) { m_link = link; }
    /// Generated links (grade, diameter, path) as the page draws them.
    const std::vector<Link>& Links() const { return m_links; }
    void SetLinks(std::vector<Link> links) { m_links = std::move(links); }
    const CSmeared& Smeared() const { return m_smeared; }
    void SetSmeared(const CSmeared& smeared) { m_smeared = smeared; }
    /// Zeta value of the component for the crack-width rules (0 unless set).
    double Zeta() const { return m_zeta; }
    void SetZeta(double zeta) { m_zeta = zeta; }

    /// Inside the material: inside the outline and not inside one of its holes; boundary points
    /// count as inside.
    bool IsPointInside(const Vec2<double>& point) const;

    /// Moves geometry, user origin and bar positions (m). Link path texts are regenerated by
    /// the rebar generation, not moved.
    void SetOffset(const Vec2<double>& shift) override;
    /// Rotates geometry, user origin and bar positions counter-clockwise by `angle` radians
    /// about the section origin.
    void RotateBy(double angle) override;

    /// The component object: {"name", "material" (lower-case `MatTypeLabel`), "grade",
    /// "memberType", "profile", "zeta"} and for concrete {"cover": {"top", "bottom", "left",
    /// "right"}, "aggregate", "reinforcement", "bars": [{"y", "z", "diameter", "grade", "label",
    /// "groupId"}], "links": [{"grade", "diameter", "path"}]}. Lengths other than the profile
    /// (which carries its own unit) are in the unit set's section-dimension unit.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                            const Util::CRebarHelper& rebarHelper) const;
    /// From that object. Every member is optional; a missing one keeps its default, one present
    /// in a form the reader cannot take (a "material" text other than the types' keys, a
    /// number given as a string) is refused with the member named: "Invalid component
    /// '<name>': \"cover.top\" is a string, not a number". A "profile" that `SetFromDesc` rejects throws
    /// its std::runtime_error. So does what cannot be a bar or a cover, naming the member:
    /// "Invalid component '<name>': bar <n> \"y\" is missing or not a finite number" (n from
    /// 1; likewise "z", a "diameter" that is not a finite number above 0, a "grade" below 0 or
    /// not a whole number, a "y" and "z" so far out that the bar's area integrals overflow, as
    /// an outline that far out is refused), a cover ("top", "bottom", "left", "right" or the single
    /// "cover") or a reinforcement cover that is not a finite length of at least 0. So do a
    /// "reinforcement", its "groups", a group, "bars" or a bar of another JSON form.
    static CSecComp FromJson(const rapidjson::Value& value, const CUnit& units);

private:
    /// FromJson before the component's name is added to a refusal.
    static CSecComp FromCheckedJson(const rapidjson::Value& value, const CUnit& units);
    /// The fields of a component record after its header, end mark included.
    void ReadFields(const FileIO::CDataFile& file);

    KavroString<wchar_t> m_name;
    int m_materialType = 0;
    int m_grade = 0;
    int m_memberType = 0;
    std::optional<CSecCompConc> m_concrete;
    std::optional<CSecCompSteel> m_steel;
    std::vector<CSecHole> m_holes;
    CCover m_cover;
    double m_aggregate = 0.0;
    CLink m_link;
    std::vector<Link> m_links;
    CSmeared m_smeared;
    double m_zeta = 0.0;
};

} // namespace Kavro::Data
