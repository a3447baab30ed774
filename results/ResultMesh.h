#pragma once

#include "PxExport.h"
#include "VmUtil/Vec.h"
#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "results/DetailedIntegrationResult.h"
#include "results/Integrator.h"
#include "results/ResultCurve.h"
#include "results/ResultSurface.h"
#include "results/ResultVolume.h"
#include "results/StrainLimitedDeformation.h"

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

class AnalysisTask;

/// The interaction geometry of one analysis part of a task (the strength part or a
/// serviceability part), built on the integrator the section solver made for it: the closed
/// interaction volume in load space (fx, myy, mzz), an unreduced copy of it, and the limit
/// surfaces; afterwards it answers loads with strain planes.
///
/// Loads are tension-positive in N and N·m, deformations strain and 1/m. The mesh owns its
/// integrator and deletes it exactly once, also when the constructor fails. After construction
/// the mesh is only read: every query is const and may run on one mesh from several threads at
/// once (the integrator's const operations are called concurrently). Not copyable.
class PXDATA_API ResultMesh
{
public:
    /// Builds the volume and the surfaces and applies the design code's capacity reduction
    /// when the integrator asks for it. Takes ownership of `integrator` (non-null) at once: when
    /// the build throws, the integrator is deleted before the exception leaves.
    /// Throws std::runtime_error "Result volume could not be generated" when no point enters the
    /// volume, std::invalid_argument "Point is outside the unit sphere" for an axial cap outside
    /// [-1, 1], and whatever the integrator, the volume or the surfaces throw (an exception
    /// thrown on a pool thread is carried back to the building thread).
    explicit ResultMesh(Tarnex::Pellix9::Integrator* integrator);
    ResultMesh(const ResultMesh&) = delete;
    ResultMesh& operator=(const ResultMesh&) = delete;
    /// Deletes the integrator.
    virtual ~ResultMesh();

    /// The strain plane that answers `load`: the interpolated or refined plane whose integration
    /// came closest to the load, with its `utilisation` set to the volume's utilisation of the
    /// load. `found` tells whether that plane answers the load: integrated on the section, it
    /// carries each component of the load within tolerance (the axial force and the moment each
    /// within a hundredth of the load's own or a hundred-thousandth of the volume's reach on that
    /// axis, whichever is larger) and lies within the strain limits; a plane that does not is
    /// closed on the load on the section, and where none does the load has no answer. A load beyond
    /// the volume's facets is searched only where the section's own surface on its ray lies
    /// beyond it, and then has that surface's utilisation; otherwise, as a load outside the
    /// volume, it returns the interpolation without a search (found false, deformation
    /// utilisation +infinity outside). Its `load` member is not the integrated load.
    IntegrationResult GetResponseTo(PellixLoad load, bool& found) const;

    /// The search with details: the integration of the plane found (reduction applied) with its
    /// failure point and utilisation, `load` = the requested load and `converged` = found. When
    /// not found: deformation utilisation +infinity, `converged` false, the failure point and
    /// utilisation of the requested load.
    DetailedIntegrationResult GetResponseTo(PellixLoad load) const;

    /// The response to a given plane: its integration, the reduction applied, with the failure
    /// point and utilisation of its load.
    DetailedIntegrationResult GetResponseTo(Deformation deformation) const;

    /// The strength response to `load`: the search with details as `GetResponseTo(load)`, but
    /// the failure point is where the load's ray leaves the section's own capacity (its plane at
    /// the strain limits or the axial cap, integrated and reduced, lies on the ray), not where
    /// the ray crosses a facet of the volume; the utilisation and the failure point are those
    /// of `load` itself, also when the load is beyond the capacity; and a load between a facet
    /// and the surface is searched, from its failure point on. The plane found is refined on
    /// the section until it carries the load itself (`detail::RefineOnLoad`). The failure plane
    /// is NaN where no plane carries the failure point. The reduction factor is the failure
    /// point's, where the ray has one: the load's utilisation is its share of the capacity that
    /// factor reduced (the plane that carries a load far inside the capacity strains its bars
    /// less and would have a factor of its own).
    DetailedIntegrationResult GetStrengthResponseTo(PellixLoad load) const;

    /// The integrator's balanced-yield response for the neutral-axis angle (radians).
    DetailedIntegrationResult GetBalancedYieldResponse(double angle) const;

    /// Whether `a` lies within tolerance of `target`: |Δfx| < max(100, 0.01 |target.fx|) and
    /// |Δ(myy, mzz)| < max(100, 0.01 |(target.myy, target.mzz)|), both strict (N, N·m).
    /// `distance`, when given, receives the Euclidean distance between the two loads.
    static bool IsLoadWithinTolerance(const PellixLoad& a, const PellixLoad& target,
                                      double* distance);

    /// Unit directions in (ex, kyy, kzz) space: about `n` regular directions over the sphere,
    /// with `withCircles` the three great circles through the axes, and with the axial cap
    /// (`cap.first`) rings whose ex component lies within 0.12 of -cap.second. No two lie closer
    /// than 1e-4. Throws std::invalid_argument "Point is outside the unit sphere" when the cap is
    /// set with a fraction outside [-1, 1].
    static std::vector<Vec3<double>> GeneratePointsOnUnitSphere(int n, bool withCircles,
                                                                const std::pair<bool, double>& cap);

    /// The integrator the mesh was built on; owned.
    Tarnex::Pellix9::Integrator* m_integrator = nullptr;
    /// The interaction volume; its point loads carry the capacity reduction when the integrator
    /// asks for one.
    ResultVolume m_volume;
    /// The volume as integrated, before the reduction.
    ResultVolume m_unreducedVolume;
    /// The limit surfaces present: no tension and no compression always, balanced yield and
    /// cracking as the integrator allows.
    std::map<ResultSurface::Type, ResultSurface> m_surfaces;

private:
    friend class AnalysisTask;

    static ResultVolume GenerateResultVolume(Tarnex::Pellix9::Integrator* integrator);
    static ResultVolume InitialiseMesh(Tarnex::Pellix9::Integrator* integrator);
    static std::map<ResultSurface::Type, ResultSurface>
    GenerateResultSurfaces(Tarnex::Pellix9::Integrator* integrator);
    static ResultSurface GenerateSurface(Tarnex::Pellix9::Integrator* integrator,
                                         const Deformation& apex,
                                         const StrainLimitedDeformation& limits);
    static ResultCurve GenerateCurve(Tarnex::Pellix9::Integrator* integrator,
                                     const StrainLimitedDeformation& limits);
    static ResultSurface CrackingSurface(Tarnex::Pellix9::Integrator* integrator);
    static ResultSurface NoTensionSurface(Tarnex::Pellix9::Integrator* integrator);
    static ResultSurface NoCompressionSurface(Tarnex::Pellix9::Integrator* integrator);
    static ResultSurface BlancedYieldSurface(Tarnex::Pellix9::Integrator* integrator);

    /// Where the ray from the origin through a load leaves the reduced volume.
    struct RayFailure
    {
        /// The failure point: its plane, its load on the ray and the reduction factor of the
        /// plane; the crossing of a boundary facet when the surface could not be reached. The
        /// plane is NaN where no plane carries the point (a wide step of the surface).
        IntegrationResult point;
        /// Whether the ray crosses the boundary at all.
        bool found = false;
        /// Whether `point` lies on the section's own surface (its plane integrated and reduced
        /// gives its load), not on a facet.
        bool exact = false;
        /// |load| over |point.load|: 0 for a zero load, +infinity when the ray crosses nothing.
        double utilisation = std::numeric_limits<double>::infinity();
    };

    /// Integration with the reduction factor applied (the quicker rule's with `quick`); with
    /// `withDetails` also the failure point and utilisation of the integrated load.
    DetailedIntegrationResult Integrate(const Deformation& deformation, bool withDetails,
                                        bool quick = false) const;
    /// Sets `result`'s load to `load`, its failure point to where the ray through the load
    /// leaves the volume (zero when it does not) and its utilisation to the load's.
    void GetBoundaryConditionDetails(PellixLoad load, DetailedIntegrationResult& result) const;
    /// As `GetBoundaryConditionDetails`, with the failure point on the section's own surface
    /// (`FailureOnRay`). With `factorAtFailure`, where the ray has a failure point, `result`
    /// takes its reduction factor: the factor the load's utilisation is worked out with.
    void GetStrengthFailureDetails(PellixLoad load, DetailedIntegrationResult& result,
                                   bool factorAtFailure = false) const;
    void SetFailureDetails(const RayFailure& failure, PellixLoad load,
                           DetailedIntegrationResult& result) const;
    /// The crossing of the boundary facet on the ray through `load`, as the volume gives it.
    RayFailure FacetOnRay(const PellixLoad& load) const;
    /// The failure point on the ray through `load`: the boundary facet the ray crosses gives the
    /// first plane, which is then moved along the section's own surface (planes at the strain
    /// limits, or at the axial cap) until its reduced load lies on the ray.
    RayFailure FailureOnRay(const PellixLoad& load) const;
    /// Leaves the plane of a facet's crossing `point` where its integration, reduced, carries
    /// the point's load within the load search's tolerance, and makes it NaN where not.
    void KeepFacetPlaneIfCarried(IntegrationResult& point) const;
    /// The unreduced result of the plane `origin` + `direction` scaled to the section's limit:
    /// the first scale at which the strain limits are reached or, with the axial cap, the
    /// axial force reaches the capped compression force. A NaN plane when the direction reaches
    /// neither. Where the axial force steps across the capped force, the result is the outer plane
    /// of the step with the point of the step at the capped force as its load; `stepped`, when
    /// given, then receives the load the plane itself carries (and is left as it is elsewhere).
    DetailedIntegrationResult LimitPlane(const Deformation& direction,
                                         std::optional<PellixLoad>* stepped = nullptr,
                                         const Deformation& origin = Deformation()) const;
    /// The load search (not the strength one): from the facet's crossing on the load's ray;
    /// but where the facet puts the load beyond the boundary and the section's own surface on
    /// the ray lies beyond the load, from that surface's point, and failing that by closing on
    /// the load the plane of the ray's load just within the facets. `failure` receives the
    /// failure point searched from.
    IntegrationResult SearchLoad(PellixLoad load, bool& found, RayFailure& failure) const;
    /// The share of the facets' reach on a ray at which a load is taken as within them.
    static constexpr double kWithinFacets = 0.98;
    /// How far beyond the facets, as a utilisation of them, a load's plane is still sought on
    /// the section where the trace of the surface does not reach it: a facet may cut off a tenth
    /// of the surface and more where it bends sharply.
    static constexpr double kSoughtBeyondFacets = 1.15;
    /// The search of a load beyond the facets whose ray's surface point, as traced, does not
    /// reach it (`surface`): the plane is sought on the section before the load is given no
    /// answer. `failure` becomes the load's own point where a plane carries it.
    IntegrationResult SettleBeyondFacets(PellixLoad load, bool& found, const RayFailure& facet,
                                         const RayFailure& surface, RayFailure& failure) const;
    /// The search with the failure point of the load's ray already known; with `quick`, every
    /// plane it tries takes the integrator's quicker reduction factor.
    IntegrationResult Search(PellixLoad load, bool& found, const RayFailure& failure,
                             bool quick = false) const;
    /// The plane from `start` closed on `load` on the section (Newton steps, then damped ones
    /// where they fail: `detail::ClosePlane`); `closed` tells whether it answers the load:
    /// integrated, it carries the load in each component within the answer's tolerance, and it
    /// lies within the strain limits.
    Deformation ClosedPlane(const Deformation& start, const PellixLoad& load, bool& closed) const;

    /// Among the planes within the strain limits whose unreduced loads lie on the load's ray, one
    /// of the largest reduced load, integrated (unreduced); `start` where none is found farther
    /// out. Where every bar but a few has yielded, whole families of planes carry one load,
    /// straining the bars differently, and so with different factors where the factor follows
    /// the strains: the capacity on a ray is the largest reduced load the section gives there.
    /// Planes are compared by their factor times their load's reach along the ray `along` (in
    /// loads scaled by `extent`), and taken where their load lies on it as closely as `start`'s.
    /// `asked` is the load the factor is asked with.
    IntegrationResult HighestFactorPlane(const IntegrationResult& start, const PellixLoad& asked,
                                         const Vec3<double>& extent,
                                         const Vec3<double>& along) const;

    /// The integrator's axial cap (capped?, fraction of the pure-compression failure force) and
    /// the capped compression force (N, negative), as the volume was built with them.
    std::pair<bool, double> m_cap{false, 1.0};
    double m_capForce = 0.0;
    /// Fills `refined` with a small volume around `load`: axis probes, the points of the
    /// tetrahedra around the load in `volume` and probes across the faces of the one that
    /// contains it. False, `refined` left unusable, where the points it admits span no volume.
    bool RefinementVolume(const ResultVolume& volume, PellixLoad load, ResultVolume& refined) const;

    /// What every refinement volume starts from, whatever the load: an empty volume with the
    /// integrator's deformation limits and uniaxial results, the integration of the zero plane
    /// and the six axis probes.
    struct RefinementBase
    {
        ResultVolume blank;
        IntegrationResult origin;
        std::array<IntegrationResult, 6> axisProbes;
    };
    /// The base, worked out on the first call (from any thread, once).
    const RefinementBase& Base() const;

    mutable std::once_flag m_baseOnce;
    mutable std::unique_ptr<const RefinementBase> m_base;

    /// The section's limit planes over a fine net of directions covering every way a plane can
    /// strain the section (in coordinates scaled by the deformation limits), unreduced, with the
    /// net's triangles: where the surface folds, the ray crosses it more than once, and the
    /// failure point is the outermost crossing, which the net's triangles whose loads surround
    /// the ray bracket wherever the search from the crossed facet starts.
    struct DirectionNet
    {
        std::vector<Vec3<double>> directions;
        std::vector<DetailedIntegrationResult> limits;
        /// Where the axial force steps across the capped force, the load the plane carries.
        std::vector<std::optional<PellixLoad>> stepped;
        std::vector<std::array<int, 3>> triangles;
        /// Whether a node's load is another node's as well: a region of directions whose
        /// planes all carry one load (every bar yielded in tension, the concrete cracked).
        std::vector<char> collapsed;
        /// The plane the directions start from: no strain, but where a fibre is already near
        /// its limit there (a strand prestrained near its law's end), a plane of uniform
        /// compression within every limit, so that every face of the strain limits is seen
        /// from it at an angle.
        Deformation origin;
        bool shifted = false;
    };
    /// The net from no strain, or (`shifted`) from a plane within the limits where a fibre is
    /// near its limit with no strain (an empty net elsewhere); each worked out on its first
    /// call (from any thread, once).
    const DirectionNet& Net(bool shifted) const;

    mutable std::array<std::once_flag, 2> m_netOnce;
    mutable std::array<std::unique_ptr<const DirectionNet>, 2> m_net;

    /// Whether a material law steps within the strain limits (a stress block that comes on at
    /// once): the surface then steps where a bar enters the block, and a crossing of the ray
    /// may lie beyond a step. Worked out on the first call (from any thread, once).
    bool LawsStep() const;

    mutable std::once_flag m_lawsStepOnce;
    mutable bool m_lawsStep = false;
};

} // namespace Kavro::Data::Pellix9
