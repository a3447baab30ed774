#pragma once

#include "PxExport.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CPolygon.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Vec.h"
#include "model/Deformation.h"
#include "results/DetailedIntegrationResult.h"
#include "results/Integrator.h"
#include "results/StrainLimitedDeformation.h"
#include "solver/CTarnexBase9.h"
#include "solver/SolverSettings.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Kavro::Tarnex::Pellix9
{

/// The solver's integrator: the stress resultant of a section under a strain plane, integrated
/// exactly. Each component's piecewise-quadratic stress law is turned into a law of the height
/// across the neutral axis and integrated over the component's outlines by closed-form boundary
/// integrals (no fibres, no grid); the bars are added one by one, less the concrete they
/// displace. It also gives the strain limits, deformation scales and uniaxial failure results
/// that the result meshes search with.
///
/// Inside the integration everything is compression-positive (planes, curves, forces); the
/// results cross the `Integrator` interface tension-positive (`Deformation`, `PellixLoad`).
/// Immutable after construction: every operation is const, keeps its working values in locals
/// and answers any number of threads at once. (The ultimate planes last found are kept, by the
/// exact values they were asked for, under a lock: a search gives the same plane for the same
/// values, so what is kept changes no answer.)
class TARNEX_API CIntegration9 : public CTarnexBase9, public Integrator
{
public:
    using ComponentDetails = Data::Pellix9::DetailedIntegrationResult::ComponentDetails;

    explicit CIntegration9(const SolverSettings& settings);
    CIntegration9(const CIntegration9& other) = default;
    CIntegration9& operator=(const CIntegration9& other) = default;
    ~CIntegration9() override;

    /// The section's stress resultant about the reference point under `deformation`, with the
    /// strain utilisation (the largest ratio of a strain at an outline point or bar to its
    /// limit) and one record per component.
    /// @throws std::out_of_range for a bar grade the settings do not hold.
    Data::Pellix9::DetailedIntegrationResult
    Integrate(const Data::Pellix9::Deformation& deformation) const override;

    /// Every outline point at its material's failure strains and every bar at its own (plus
    /// its prestrain in tension, and at least the concrete's in compression).
    Data::Pellix9::StrainLimitedDeformation UltimateStrainLimits() const override;
    /// The ultimate limits with no tension allowed anywhere.
    Data::Pellix9::StrainLimitedDeformation NoTensionLimits() const override;
    /// As the ultimate limits, with steel components and steel bars at their yield strains.
    Data::Pellix9::StrainLimitedDeformation BalancedYieldStrainLimits() const override;
    /// The ultimate limits followed by every concrete outline point at its cracking strain.
    Data::Pellix9::StrainLimitedDeformation UltimateCrackingLimits() const override;
    /// The ultimate limits with no compression allowed anywhere.
    Data::Pellix9::StrainLimitedDeformation NoCompressionLimits() const override;
    int surfaceRefinementPoints() const override;
    /// Serviceability analysis of a section with concrete.
    bool CanCrack() const override;
    /// The section has a steel component or bars.
    bool CanYield() const override;
    /// (e, e / zmax, e / ymax): e the axial strain at which the first material fails in pure
    /// tension or compression, zmax and ymax the section's extents from the reference point.
    Vec3<double> GetDeformationLimits() const override;
    /// AS 3600's factor, whose kuo and ku are read from the exact limit planes: quicker from the
    /// unreduced volume's facets.
    bool HasQuickReductionFactor() const override;
    void ApplyQuickReductionFactor(const Data::Pellix9::IntegrationResult& result,
                                   const Data::Pellix9::ResultVolume& volume) const override;
    /// The tension behaviour integrated from now on; the ultimate planes kept are dropped.
    void SetTension(Data::MatTension tension) override;
    /// The six uniaxial directions, each scaled until its utilisation lies in [0.99, 1].
    Data::Pellix9::UniaxialDeformationResults GetUniaxialDeformationResults() const override;
    /// At the ultimate state under a strength-reduction code (ACI, AASHTO, AS 3600): multiply
    /// every result point of every surface by its own factor. Otherwise nothing.
    void ApplyReductionFactors(
        const Data::Pellix9::ResultVolume& volume,
        const std::map<Data::Pellix9::ResultSurface::Type, Data::Pellix9::ResultSurface>& surfaces)
        const override;
    /// As above for every result of the volume; the AS 3600 rule reads an unreduced copy.
    void ApplyReductionFactors(const Data::Pellix9::ResultVolume& volume) const override;
    /// As above for one result.
    void ApplyReductionFactor(const Data::Pellix9::IntegrationResult& result,
                              const Data::Pellix9::ResultVolume& volume) const override;
    /// ACI and AASHTO at the ultimate state: the factor is the bars' net tensile strain's.
    bool FactorFollowsStrains() const override;
    /// The integration of the balanced-yield limiting plane at a neutral-axis angle (radians).
    Data::Pellix9::DetailedIntegrationResult GetBalancedYieldResponse(double angle) const override;
    /// The ultimate state under a strength-reduction code.
    bool ShouldApplyReductionFactors() const override;
    /// The settings' cap of the axial compression capacity.
    std::pair<bool, double> ReduceAxialCapacity() const override;

    /// The ACI and AASHTO rule: the smallest factor over the components of the first group of
    /// keys that any component holds, bars (steel or FRP) before steel members before plain
    /// concrete; 1.0 when none.
    void ApplyReductionFactorsACI(const Data::Pellix9::IntegrationResult& result) const;
    /// The AS 3600 rule: the smallest factor over the components with concrete, from their
    /// neutral-axis depth ratios in the bending capacity at the load's moment direction.
    /// `exact`: that capacity's plane is sought on the section; otherwise the volume's facet
    /// stands for it, as for the points of a whole mesh, which only start the searches of
    /// single results.
    /// @throws std::out_of_range for a bar grade the settings do not hold.
    void ApplyReductionFactorsAS(const Data::Pellix9::IntegrationResult& result,
                                 const Data::Pellix9::ResultVolume& volume,
                                 bool exact = true) const;
    /// Whether the AS 3600 rule needs the depth ratio of a component (and so the section's
    /// ultimate planes) for the factor of a load of axial force `n`, the balanced axial force
    /// being `nub`.
    bool UsesBendingPlane(double userPhi, double n, double nub, bool classL, bool plain) const;
    /// The smallest kuo at which the weakest bar of a component yields when the concrete
    /// reaches 0.003 (AS 3600 8.1.5); +infinity without bars.
    /// @throws std::out_of_range for a bar grade the settings do not hold.
    double FindMinTargetKuoAS() const;

    bool IsACI() const;
    bool IsAS() const;
    bool IsEurocode() const;
    bool IsAS3600_01() const;
    bool IsAS3600_09() const;
    bool IsAS3600_18() const;
    bool IsAASHTO() const;
    bool IsIS456() const;

    /// The segments of stress laws that the integrations on the calling thread have looked at,
    /// since the thread began, to find the law of each piece of an outline: a few more than
    /// log2 of the law's segments a piece, so long as they are found by bisection.
    static std::uint64_t SegmentsLookedAtOnThisThread();

    /// Where the uniform-strain capacities in compression and in tension act together; (0, 0)
    /// when they cancel.
    Vec2<double> SectionForceCentroid() const;

    const std::vector<Data::Design::CMatCurveParam>& MatCurves() const { return m_matCurves; }
    const Data::CSecStress& MatStress() const { return m_matStress; }
    const Data::CSecStress& BarStress() const { return m_barStress; }
    const Data::CSecValue<double>& BarOffset() const { return m_barOffset; }

protected:
    /// Integrates every component under the section plane, in key order, replacing their
    /// records in `details`; raises `utilisation` to the largest strain ratio met. The result is
    /// the force plane (axial force, ∫σz, ∫σy), compression-positive.
    Data::CSecPlane IntegrateSection(const Data::CSecPlane& plane,
                                     std::map<int, ComponentDetails>& details, double& utilisation,
                                     bool compressionOnly) const;
    /// One component: adds (force, ∫σz, ∫σy) to `force` and gives its record. With
    /// `compressionOnly`, edges and bars whose force is not compressive add nothing.
    ComponentDetails IntegrateComp(int component, const Data::CSecPlane& plane, Vec3<double>& force,
                                   double& utilisation, bool compressionOnly) const;
    /// The curve as a law of the height z across the neutral axis of `plane` (the frame of
    /// `NeutralAxisFrame`): segment bounds at the heights of their strains, stress at z that of
    /// the strain axial + k z. Without curvature (below 1e-10) one constant segment over
    /// [-10000, 10000] with the stress at the axial strain.
    static Data::Design::CMatCurveParam StrsDistCurve(const Data::CSecPlane& plane,
                                                      const Data::Design::CMatCurveParam& curve);
    /// Splits every edge of the polygons (in the neutral-axis frame) where it crosses a bound
    /// of the distribution curve, so that each edge lies within one segment or outside all.
    static void CheckPerimPoints(std::vector<Data::CPolygon>& polygons,
                                 const Data::Design::CMatCurveParam& distribution);
    /// (∫σ dA, ∫σ z dA, ∫σ y dA) over the region between the edge P→Q and the z axis, for the
    /// segment's law σ(z) = A z² + B z + C; summed over a closed counter-clockwise outline,
    /// the integrals over the area it encloses. With `compressionOnly`, (0, 0, 0) unless the
    /// force is positive.
    static Vec3<double> IntegParaSurf(const Vec2<double>& p, const Vec2<double>& q,
                                      const Data::Design::CSegment& segment, bool compressionOnly);
    /// The most tensile strain of the outline points under the plane (points in the plane's
    /// neutral-axis frame), with the polygon and point where it occurs.
    static Data::CSecLimit MinConcStrn(const std::vector<Data::CPolygon>& polygons,
                                       const Data::CSecPlane& plane);
    /// The five limit lists' common part, with yield strains for steel when `balancedYield`;
    /// tendons too yield then when `tendonsYield`.
    /// @throws std::out_of_range for a bar grade the settings do not hold.
    Data::Pellix9::StrainLimitedDeformation StrainLimits(bool balancedYield,
                                                         bool tendonsYield = false) const;
    /// The plane of uniform tension at the strain limits (utilisation 1 to a rounding, never
    /// beyond).
    Data::Pellix9::DetailedIntegrationResult PureTensionPlane() const;
    /// `Integrate` of `deformation` scaled until the utilisation lies in [0.99, 1] (at most 20
    /// rescalings).
    Data::Pellix9::DetailedIntegrationResult
    FailureDeformationResult(Data::Pellix9::Deformation deformation) const;
    /// The section's ultimate plane whose load has the axial force `axial` (tension positive)
    /// and a moment in the direction of `moment` (myy, mzz): found on the section itself, so
    /// that it turns and mirrors with the section; `start`, a plane near it (a point of the
    /// meshed volume), only shortens the search. False when the search finds none. The same
    /// values asked again soon (a plane integrated twice over as a search ends) give what the
    /// search gave, without searching again.
    bool UltimatePlaneAt(double axial, const Vec2<double>& moment,
                         const Data::Pellix9::Deformation& start,
                         Data::Pellix9::DetailedIntegrationResult& found) const;

    // Plane-dependent tension curves of concrete: each gives a new curve for component i under
    // the concrete plane (section plane plus the component's prestrain) and leaves `curve`
    // as it is. No strain at the most tensile point, or no tensile strain where a slope is
    // divided by it, gives the curve's slope at zero (or the effective modulus) instead of a
    // division by zero.

    /// A tension line through the curve's stress at the most tensile outline point, then the
    /// compressive part of the curve.
    Data::Design::CMatCurveParam CurveExpEnv(int component, const Data::CSecPlane& plane,
                                             const Data::Design::CMatCurveParam& curve) const;
    /// As `CurveExpEnv`, the line no stiffer than the secant at the prestrain of that point
    /// (TR 59 prestressed members); the curve's tension strains kept.
    Data::Design::CMatCurveParam CurveTR59(int component, const Data::CSecPlane& plane,
                                           const Data::Design::CMatCurveParam& curve) const;
    /// PD 6687 tension stiffening: 0.7 N/mm² at the most tensile point of all concrete,
    /// proportionally less for components strained less, at most the effective modulus.
    Data::Design::CMatCurveParam CurvePD6687(int component, const Data::CSecPlane& plane,
                                             const Data::Design::CMatCurveParam& curve) const;
    /// BS 8110-2 3.8.3: 0.55 N/mm² at the centroid of the tension bars, or a constant
    /// 0.55 N/mm² beyond the elastic line without bars in tension; unchanged when uncracked.
    Data::Design::CMatCurveParam CurveBS8110Pt2(int component, const Data::CSecPlane& plane,
                                                const Data::Design::CMatCurveParam& curve) const;
    /// The serviceability curve of the component's grade with a tension line of the effective
    /// modulus (uncracked) or none.
    Data::Design::CMatCurveParam CurveEC2Interp(int component, bool uncracked) const;
    /// The curve that integrates component i: its own, or the replacement its concrete tension
    /// model asks for.
    Data::Design::CMatCurveParam ComponentCurve(int component, const Data::CSecPlane& plane) const;

private:
    /// `UltimatePlaneAt` without the planes kept.
    bool SearchUltimatePlane(double axial, const Vec2<double>& moment,
                             const Data::Pellix9::Deformation& start,
                             Data::Pellix9::DetailedIntegrationResult& found) const;
    /// The ultimate planes last found, shared by the copies of an integrator (which integrate
    /// alike) until one of them changes.
    struct PlaneMemo;
    std::shared_ptr<PlaneMemo> m_planes;

    /// The segments of `StrsDistCurve`, into a list the caller keeps.
    static void DistributionSegments(const Data::CSecPlane& plane,
                                     const Data::Design::CMatCurveParam& curve,
                                     std::vector<Data::Design::CSegment>& segments);
    /// Every segment bound of a distribution, ascending and distinct.
    static void DistributionBounds(const std::vector<Data::Design::CSegment>& distribution,
                                   std::vector<double>& bounds);
    /// E / (1 + creep coefficient) of the component's concrete; E for short-term loads.
    double EffectiveModulus(int component) const;
    /// The most tensile strain of the plane over the component's outline points, with the
    /// point (section coordinates).
    std::pair<double, Vec2<double>> MostTensilePoint(int component,
                                                     const Data::CSecPlane& plane) const;

    /// A bar as every integration reads it: what no strain plane changes.
    struct BarGeometry
    {
        Vec2<double> position;
        double area = 0.0;
        /// The share of its area inside its component's outline, whose concrete it displaces:
        /// 1 inside, 0 outside, the part within the outline for a bar across a face.
        double displacedShare = 0.0;
        /// The centroid of the displaced part: the position for a bar wholly inside.
        Vec2<double> displacedCentre;
        /// Index into `m_barGrades`; -1 when its grade or prestrain could not be had, and the
        /// integration asks again (and raises what the asking raises).
        int grade = -1;
        /// `BarPreStrain` at factor 1.
        double prestrain = 0.0;
    };
    /// A rebar grade in the settings' load state.
    struct BarGrade
    {
        int index = 0;
        Data::Design::CMatCurveParam curve;
        int type = 0;
        double fy = 0.0;
        /// The curve's strain limits: tensile (negative) and compressive.
        double minStrain = 0.0;
        double maxStrain = 0.0;
    };
    /// A component as every integration reads it: its prestrain plane and its bars. Its
    /// outlines are read where the settings hold them: a large outline is not copied.
    struct PartGeometry
    {
        int key = 0;
        Data::CSecPlane prestrain;
        std::vector<BarGeometry> bars;
        /// For a concrete component under a code with a pivot below the compressed face: its
        /// grade's uniform-compression and ultimate strains and the code's ratio of them. Not
        /// known when the grade could not be had: the integration asks again.
        bool pivotKnown = false;
        double epsilonCax = 0.0;
        double epsilonCult = 0.0;
        double pivotRatio = 0.0;
    };

    /// Gathers the geometry above from the settings.
    void GatherGeometry();
    const PartGeometry& Geometry(int component) const;

    /// `IntegrateComp` into a record that holds the component and nothing else yet;
    /// `polar` tells that the plane's curvature and angle are those its curvature pair gives
    /// (a plane just made from its values).
    /// The bars in tension of a whole section and, per component, the depth frame that its
    /// ku and kuo are measured in: AS 3600 measures d and d_o to the section's tension
    /// reinforcement, wherever it lies, not to the bars of one part.
    struct SectionDepths
    {
        /// Position (section coordinates) and force (negative) of each bar in tension.
        std::vector<std::pair<Vec2<double>, double>> tension;
        struct Frame
        {
            ComponentDetails* details = nullptr;
            double angle = 0.0;
            double zmax = 0.0;
            double zna = 0.0;
        };
        std::vector<Frame> frames;
        void Clear()
        {
            tension.clear();
            frames.clear();
        }
        /// Sets ku and kuo of every component recorded to the section's bars in tension; leaves
        /// them as they are when no bar of the section is in tension.
        void Apply() const;
    };
    /// The lists of the integration running on this thread.
    static SectionDepths& Depths();
    /// `IntegrateComp` into a record that holds the component and nothing else yet;
    /// `polar` tells that the plane's curvature and angle are those its curvature pair gives
    /// (a plane just made from its values). With `depths`, the component's bars in tension and
    /// its depth frame are recorded there. With `utilisationOnly` only `utilisation` is
    /// raised, as the whole integration raises it, and no stress is integrated.
    void IntegrateInto(int component, const Data::CSecPlane& plane, bool polar, Vec3<double>& force,
                       double& utilisation, bool compressionOnly, ComponentDetails& details,
                       SectionDepths* depths = nullptr, bool utilisationOnly = false) const;
    /// `Integrate(deformation).deformationUtilisation`, to the bit, without integrating the
    /// stresses: what a search for the scale of a plane at its strain limits asks of each try.
    double UtilisationAt(const Data::Pellix9::Deformation& deformation) const;

    bool m_composite = false;
    /// The design code's family, asked once: (EC2, AS 3600 or IS 456), ACI, AASHTO.
    bool m_pivotCode = false;
    bool m_aci = false;
    bool m_aashto = false;
    std::vector<Data::Design::CMatCurveParam> m_matCurves;
    Data::CSecStress m_matStress;
    Data::CSecStress m_barStress;
    Data::CSecValue<double> m_barOffset;
    /// In component key order.
    std::vector<PartGeometry> m_parts;
    std::vector<BarGrade> m_barGrades;
    /// The greatest distance from the origin of an outline point or a bar of the section.
    double m_reach = 0.0;
    /// The axial force of the section in pure tension at its strain limits (AS 3600's Nuot);
    /// NaN where not worked out.
    double m_tensionCapacity = std::numeric_limits<double>::quiet_NaN();
};

} // namespace Kavro::Tarnex::Pellix9
