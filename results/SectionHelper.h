#pragma once

#include "PxExport.h"
#include "VmData/CBar.h"
#include "VmData/CPreStress.h"
#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"
#include "results/CCrack.h"

#include <map>
#include <utility>
#include <vector>

namespace Kavro::Data
{
class CPellixData;
}

namespace Kavro::Data::Pellix9
{

/// One component of a compound section (`SectionHelper::CompoundSection`).
struct PXDATA_API ComponentData
{
    /// Geometry description (`CSecGeom::SetFromDesc`).
    KavroString<wchar_t> geometry;
    /// Name of the component's grade in the document.
    KavroString<wchar_t> material;
    /// Bar descriptions (`CBarInput`); concrete components only.
    std::vector<KavroString<wchar_t>> bars;
    /// Cover of a concrete component, m.
    double cover = 0.0;
};

/// Ready-made sections and components for test and example code, graded from a document: five
/// reference sections, a steel and an FRP plate, sections from descriptions or bars, compound
/// sections, and the bar layouts they use. Bar positions and diameters are in metres, geometry
/// descriptions in millimetres (a rectangle "STD R depth width" has its depth along z). A grade
/// name that the document does not know gives grade 0. Never instantiated.
class PXDATA_API SectionHelper
{
public:
    SectionHelper& operator=(const SectionHelper&) = default;

    /// `count` bars evenly round the circle through `start` about `centre`, the first at
    /// `start`, counter-clockwise; none for a count below 1.
    /// @throws std::runtime_error "ArcCos: function value out of range" when `start` is the
    /// centre (no start angle).
    static std::vector<Vec2<double>> getBarPositionsFromCircle(Vec2<double> start,
                                                               Vec2<double> centre, int count);
    /// `count` bars evenly from `start` to `end`, both ends included; one bar at `start` for a
    /// count of 1, none below.
    static std::vector<Vec2<double>> getBarPositionsFromLine(Vec2<double> start, Vec2<double> end,
                                                             int count);
    /// The largest crack width (times its factor when `factored`) of all cracks; 0.0 when none
    /// is larger.
    static double getMaxCrackWidth(std::map<int, std::vector<Pellix::CCrack>> cracks,
                                   bool factored);

    /// 250 mm wide, 500 mm deep, two 20 mm bars 0.199 m below the centre at y = ±0.066 for the
    /// design code 16, ±0.072 for the others.
    static CSection testSection_Rect(CPellixData* data, KavroString<wchar_t> concrete,
                                     KavroString<wchar_t> rebar);
    /// 1000 mm wide, 850 mm deep, 28 bars of 32 mm in pairs, 14 near each face.
    static CSection testSection_Rect_Bundles(CPellixData* data, KavroString<wchar_t> concrete,
                                             KavroString<wchar_t> rebar);
    /// 1800 mm circle, 24 bars of 40 mm on a radius of 0.714 m.
    static CSection testSection_Circ(CPellixData* data, KavroString<wchar_t> concrete,
                                     KavroString<wchar_t> rebar);
    /// An L-shape with 8 bars of 20 mm.
    static CSection testSection_Lshape(CPellixData* data, KavroString<wchar_t> concrete,
                                       KavroString<wchar_t> rebar);
    /// A plus shape with a square hole and 24 bars of 20 mm.
    static CSection testSection_Plus(CPellixData* data, KavroString<wchar_t> concrete,
                                     KavroString<wchar_t> rebar);
    /// A 10 mm × 100 mm steel plate without bars.
    static CSecComp testComponent_Steel(CPellixData* data, KavroString<wchar_t> grade);
    /// The same plate in FRP.
    static CSecComp testComponent_FRP(CPellixData* data, KavroString<wchar_t> grade);

    /// A concrete component of `geometry` with `cover` and the bars the valid descriptions of
    /// `bars` place (invalid ones are left out), coordinates measured from its centroid or,
    /// without `relativeToCentroid`, from the description's origin.
    static CSection testSection(CPellixData* data, KavroString<wchar_t> concrete,
                                KavroString<wchar_t> geometry,
                                const std::vector<KavroString<wchar_t>>& bars, double cover,
                                bool relativeToCentroid);
    /// A concrete component of `geometry` holding `bars`.
    static CSection testSection(CPellixData* data, KavroString<wchar_t> concrete,
                                KavroString<wchar_t> geometry, std::vector<CBar> bars);
    /// As the first form with prestressed bar descriptions; every bar carries its group's
    /// prestress as preload.
    static CSection
    testSection(CPellixData* data, KavroString<wchar_t> concrete, KavroString<wchar_t> geometry,
                const std::vector<std::pair<KavroString<wchar_t>, CPreStress>>& bars, double cover);
    /// One bar per position, of `diameter` and the grade named `grade`.
    static std::vector<CBar> getRebar(CPellixData* data, std::vector<Vec2<double>> positions,
                                      double diameter, KavroString<wchar_t> grade);
    /// One component per element, graded by name; concrete ones get their cover and their bar
    /// descriptions as reinforcement templates (bars are not generated).
    static CSection CompoundSection(CPellixData* data, std::vector<ComponentData> components);

private:
    SectionHelper() = default;
    ~SectionHelper() = default;

    static void SetReinforcement(CSecComp& component, const ComponentData& data,
                                 CPellixData* document);
};

} // namespace Kavro::Data::Pellix9
