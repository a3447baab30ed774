#pragma once

#include "PxExport.h"
#include "VmData/CBar.h"
#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatModel.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/CPolygon.h"
#include "VmData/Enums.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "model/TaskCodeOptions.h"
#include "results/SolverComponent.h"
#include "solver/SolverSettings.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Tarnex
{

/// What `MinPos` takes from a component: a set of bits.
enum SecOpt : int
{
    SECOPT_POINTS = 1, ///< the points of its outlines
    SECOPT_BARS = 2,   ///< its bars (taken only when the points are not asked for)
};

/// "There is no tension steel": the section has no bar in tension where a crack-width rule
/// needs one. Caught as std::exception by the callers, which show its text.
class TARNEX_API NoTensionSteelError : public std::exception
{
public:
    const char* what() const noexcept override { return "There is no tension steel"; }
};

} // namespace Kavro::Tarnex

namespace Kavro::Tarnex::Pellix9
{

/// The solver's view of one section for one analysis part, built from the part's settings. It
/// answers what the integration and every crack-width analysis ask of the section: the
/// components with their prestrains, the grades, curves and material models in a load state,
/// extreme fibres across a neutral axis, the bars in tension under a strain plane and the
/// outline of a component as one polygon.
///
/// Points are (y, z) in metres; strain planes are compression-positive `CSecPlane`s, so tension
/// is the least strain. A component index is the component's key in the settings (its index in
/// the section as stored). The operations reach each other through the virtual table.
///
/// All queries are const and keep their working values in locals, so one object answers several
/// threads at once. Copies share the design-code data, which nothing changes.
class TARNEX_API CTarnexBase9
{
public:
    /// No code data, default settings, tension 0.
    CTarnexBase9();
    /// A private copy of `settings`, tension 0, with the design-code data of the settings' code.
    explicit CTarnexBase9(const SolverSettings& settings);
    CTarnexBase9(const CTarnexBase9& other) = default;
    CTarnexBase9& operator=(const CTarnexBase9& other) = default;
    virtual ~CTarnexBase9();

    /// Sizes the curve store to one unnamed empty curve per component.
    virtual void IndexSection();
    /// Number of components in the settings.
    virtual int SolverComponentCount() const;
    /// The component with key `component`.
    /// @throws std::out_of_range "invalid map<K, T> key" when the settings do not hold it; every
    /// operation that takes a component index looks it up here.
    virtual const Data::Pellix::SolverComponent& Component(int component) const;
    /// The component's zeta value.
    virtual double ComponentZetaMin(int component) const;
    /// The curve of the component's grade for load state 1 or 2 (for concrete in state 2 the
    /// creep-modified copy of this component and the tension behaviour in force); an unnamed
    /// empty curve for any other state.
    /// @throws std::runtime_error "invalid material type" for a type other than steel, concrete
    /// and FRP in state 1 or 2.
    virtual Data::Design::CMatCurveParam ComponentMatCurve(int component,
                                                           Data::LoadState state) const;
    /// The curve of the reinforcement grade of the component's smeared reinforcement for load
    /// state 1 or 2; an unnamed empty curve for any other state.
    virtual Data::Design::CMatCurveParam ComponentSmearMatCurve(int component,
                                                                Data::LoadState state) const;
    /// The material models of the component's grade in the load state (the tension side is
    /// what the callers read); model 0 for a type other than steel, concrete and FRP.
    virtual Data::Design::CMatModel ComponentMatModel(int component, Data::LoadState state) const;
    /// The same for the rebar grade of the component's smeared reinforcement.
    virtual Data::Design::CMatModel ComponentSmearMatModel(int component,
                                                           Data::LoadState state) const;
    /// Whether the side from point `point` of polygon `polygon` to its anticlockwise neighbour
    /// is a cut face of a slab: both ends on the least or both on the greatest y of the
    /// component's box. False for other member types.
    virtual bool ComponentEdgeInternal(int component, int polygon, int point) const;
    /// The point in the frame of a neutral axis at `angle` (see `NeutralAxisFrame`).
    virtual Vec2<double> Rotate(const Vec2<double>& point, double angle) const;
    /// The outline point of the component with the greatest coordinate across a neutral axis at
    /// `angle`: type 1, component, polygon, point and that coordinate; the first met on ties.
    virtual Data::CSecLimit MaxPos(int component, double angle) const;
    /// The same over every component with polygons, in key order.
    virtual Data::CSecLimit MaxPos(double angle) const;
    /// The least coordinate across a neutral axis at `angle` of the component's outline points
    /// (option bit 1) or, without that bit and with bit 2, of its bars' unrotated z.
    virtual Data::CSecLimit MinPos(int component, double angle, SecOpt option) const;
    /// The same over every component in key order (polygon index 0 for points).
    virtual Data::CSecLimit MinPos(double angle, SecOpt option) const;
    virtual int MaxPosComp(double angle) const;
    virtual double MaxPosValue(double angle) const;
    virtual double MinPosValue(double angle, SecOpt option) const;
    /// Depth of the section across a neutral axis at `angle`.
    virtual double Depth(double angle) const;
    /// The least z of the component's bars as stored (the angle is not applied); the largest
    /// double without bars.
    virtual double MinBarY(int component, double angle) const;
    /// The component's prestrain as a strain plane.
    virtual Data::CSecPlane ComponentStrainPlane(int component) const;
    /// The least (tension, sign 1) or greatest (compression, sign 2) strain of the plane over
    /// the component's outline points, bounded by 0; 0 for any other sign.
    virtual double ComponentMaxStrain(int component, const Data::CSecPlane& plane,
                                      Data::LoadSign sign) const;
    /// The force-weighted centroid of the bars in tension of every concrete component, with the
    /// plane's strain there and their area. False (outputs zero) under a uniform compression or
    /// when no bar carries tension.
    virtual bool CentroidOfReinforcementInTension(Vec2<double>& centroid, double& strain,
                                                  double& area, const Data::CSecPlane& plane,
                                                  int component) const;
    /// The strain of the bar's preload on its grade's curve for the state, scaled by `factor`;
    /// compression-positive (a tensile preload gives a negative strain).
    virtual double BarPreStrain(const Data::CBar& bar, Data::LoadState state, double factor) const;
    virtual double BarPreStrain(const Data::CBar& bar, double factor) const;
    /// The stress of the bar's grade curve at `BarPreStrain`.
    virtual double BarPreStress(const Data::CBar& bar, Data::LoadState state, double factor) const;
    /// The same in the settings' load state, with `factor` applied.
    virtual double BarPreStress(const Data::CBar& bar, double factor) const;
    /// Whether `bar` is one of the bars of `part`: its centre lies inside the polygon or on its
    /// outline. A bar centred on the concrete's face is reinforcement of the zone that face
    /// bounds, not a bar outside it.
    static bool HoldsBar(const Data::CPolygon& part, const Data::CBar& bar);
    /// Whether the bar reinforces `part`, a part of the component where the plane's strain is
    /// tensile: `HoldsBar`, or, for a bar centred beyond the outline where the strain is
    /// tensile, some of its circle lies in `part`; so a bar leaves the part when it leaves the
    /// concrete, not when its centre does.
    bool ReinforcesPart(const Data::CPolygon& part, const Data::CSecPlane& plane,
                        const Data::CBar& bar) const;
    /// (concrete, steel) within `area`, a part of the component's polygon, m²: the steel is the
    /// share of each bar of the component whose circle lies within `area`, the concrete the
    /// area of `area` less those parts of the bars' circles, never below 0.
    std::pair<double, double> ConcreteAndSteelIn(int component, const Data::CPolygon& area) const;
    virtual int ExtremeBarIndex(int component, const Data::CPolygon& polygon,
                                const Data::CSecPlane& plane) const;
    /// The two bars inside the polygon with the greatest stress magnitude under the plane,
    /// -1 where there is none; a bar without stress is never chosen.
    virtual std::pair<int, int> ExtremeBarIndices(int component, const Data::CPolygon& polygon,
                                                  const Data::CSecPlane& plane) const;
    /// −axial / k: where the neutral axis crosses `Across`; NaN without curvature.
    virtual double NeutralAxisOffset(const Data::CSecPlane& plane) const;
    /// The polygon point with the least strain, the first on ties; (NaN, NaN) without points.
    virtual Vec2<double> ExtremeTensionPosition(const Data::CSecPlane& plane,
                                                const Data::CPolygon& polygon) const;
    virtual Vec2<double> ExtremeTensionPosition(int component, const Data::CSecPlane& plane) const;
    /// The polygon point with the greatest strain, the first on ties; (NaN, NaN) without points.
    virtual Vec2<double> ExtremeCompressionPosition(const Data::CSecPlane& plane,
                                                    const Data::CPolygon& polygon) const;
    virtual Vec2<double> ExtremeCompressionPosition(int component,
                                                    const Data::CSecPlane& plane) const;
    /// The position of the component's bars inside the polygon weighted by the force of their
    /// stress change (`StressChangeInBar`): a tendon's prestress moves no crack's steel centroid.
    /// @throws NoTensionSteelError when their force is below 1e-10 in magnitude.
    virtual Vec2<double> EffectiveSteelPosition(int component, const Data::CPolygon& polygon,
                                                const Data::CSecPlane& plane) const;
    /// The same position, or nothing when the bars inside the polygon carry no force (below
    /// 1e-10 in magnitude), as where the polygon holds no bar.
    std::optional<Vec2<double>> SteelForceCentroid(int component, const Data::CPolygon& polygon,
                                                   const Data::CSecPlane& plane) const;
    /// The component's outline and holes as one polygon (tolerance 0.001): the outline, then
    /// each hole reached by a cut from the outline's first point and closed back there. Holes
    /// run opposite to the outline, so the polygon's area is the net area.
    virtual Data::CPolygon ComponentPolygon(int component) const;
    /// The faces of the component's concrete: the sides of its outline and of its holes, each
    /// running with the material on its left, so that (u.y, −u.x) of its direction u points out
    /// of the material. The cuts by which `ComponentPolygon` reaches its holes are no faces.
    std::vector<Data::CEdge> ComponentFaces(int component) const;
    /// The part of `ComponentPolygon` where the plane's strain is at least (`above`) or at most
    /// `strain`, with the points where the boundary crosses that strain.
    virtual Data::CPolygon TrimmedPolygon(int component, const Data::CSecPlane& plane,
                                          double strain, bool above) const;
    /// `StressInBar` of the extreme bar inside the polygon; (0, 0) when there is none.
    virtual std::pair<double, double> StressInExtremeBar(int component,
                                                         const Data::CPolygon& polygon,
                                                         const Data::CSecPlane& plane) const;
    /// (stress in bar `bar` of the component under the plane on its grade's SLS curve plus its
    /// prestress, the grade's modulus).
    /// @throws std::out_of_range "invalid vector subscript" for a bar index outside the bars.
    virtual std::pair<double, double> StressInBar(int component, int bar,
                                                  const Data::CSecPlane& plane) const;
    /// (the change of stress in bar `bar` from the state of zero concrete strain at its level,
    /// the grade's modulus): the stress of its grade's SLS curve at the plane's strain there,
    /// without its prestress. What the crack widths take for a bar's stress, EN 1992-1-1
    /// 7.3.4(2): a bonded tendon's stress change Δσp; a bar without prestress its whole stress.
    /// @throws std::out_of_range "invalid vector subscript" for a bar index outside the bars.
    std::pair<double, double> StressChangeInBar(int component, int bar,
                                                const Data::CSecPlane& plane) const;
    virtual void SetTension(Data::MatTension tension);
    virtual Data::MatTension Tension() const;

    /// True unless the concrete tension behaviour is that of uncracked analyses.
    bool IsCracked() const;

protected:
    /// The component with key `component` as integration records share it.
    /// @throws std::out_of_range "invalid map<K, T> key" when the settings do not hold it.
    const Data::Pellix::SharedSolverComponent& SharedComponent(int component) const;
    /// The private copy of the settings, for the members no accessor below gives.
    const SolverSettings& Settings() const { return m_settings; }
    const std::map<int, Data::Pellix::SolverComponent>& Components() const;
    Data::LoadState LoadState() const;
    Data::LoadTerm LoadTerm() const;
    Data::LoadAction LoadAction() const;
    double MqMgRatio() const;
    double Phi() const;
    bool PreloadInclCurv() const;
    Data::Design::CrackEqn CrackEqn() const;
    double Cnom() const;
    double CoverFactor() const;
    const Data::Design::CConcCode& ConcreteCode() const;
    const Data::Design::CConcCodeData* ConcreteCodeData() const;

    /// The concrete grade's copy with the least component index and tension key.
    /// @throws std::runtime_error "Material index not found".
    const Data::Design::CMatConc& ConcreteMaterial(int grade) const;
    /// The copy for exactly that grade, component and tension behaviour.
    /// @throws std::runtime_error "Material index not found", "Component index not found" or
    /// "Tension type not found".
    const Data::Design::CMatConc& ConcreteMaterial(int grade, int component,
                                                   Data::MatTension tension) const;
    /// @throws std::out_of_range "invalid map<K, T> key" for a grade the settings do not hold.
    const Data::Design::CMatRebar& ReinforcementMaterial(int grade) const;
    const Data::Design::CMatSteel& SteelMaterial(int grade) const;
    const Data::Design::CMatFrp& FrpMaterial(int grade) const;
    /// What `ComponentMatCurve` gives, without the copy: the curve held by the settings (or a
    /// shared empty one), valid as long as this object and its tension behaviour.
    const Data::Design::CMatCurveParam& ComponentGradeCurve(int component,
                                                            Data::LoadState state) const;

private:
    std::shared_ptr<Data::Design::CConcCodeData> m_codeData;
    SolverSettings m_settings;
    /// The settings' components once more, in the storage that integration records share.
    std::map<int, Data::Pellix::SharedSolverComponent> m_sharedComponents;
    Data::MatTension m_tension = Data::MATTENSION_CRACKED;
    std::vector<Data::Design::CMatCurveParam> m_curves;
};

} // namespace Kavro::Tarnex::Pellix9
