#include "results/ResultMesh.h"

#include "results/detail/Parallel.h"
#include "results/detail/PlaneCorrection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace Kavro::Data::Pellix9
{

using Tarnex::Pellix9::Integrator;

namespace
{

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kDegree = std::numbers::pi / 180.0;
/// No cap on the axial capacity.
const std::pair<bool, double> kNoCap{false, 1.0};

/// Axial force of the pure compression failure point (N, negative).
double CompressionFailureForce(const UniaxialDeformationResults& uniaxial)
{
    return uniaxial[0].load.fx;
}

Deformation Scaled(const Deformation& d, const Vec3<double>& limits)
{
    return Deformation(d.ex * limits.x, d.kyy * limits.y, d.kzz * limits.z);
}

double Length(const PellixLoad& load)
{
    return load.Vector().norm();
}

/// The two results of one direction of the volume build: a point at the strain limit and one
/// inside the volume.
void SampleDirection(const Integrator& integrator, const Vec3<double>& direction, std::size_t index,
                     const Vec3<double>& limits, const std::pair<bool, double>& cap,
                     double compressionFailureForce, DetailedIntegrationResult& limitPoint,
                     DetailedIntegrationResult& innerPoint)
{
    Deformation d = Scaled(Deformation(direction), {limits.x, limits.y, limits.z});
    DetailedIntegrationResult r = integrator.Integrate(d);
    d = d * (0.999 / r.deformationUtilisation);
    r = integrator.Integrate(d);
    for (int step = 0;
         step < 20 && (r.deformationUtilisation > 1.0 || r.deformationUtilisation < 0.99); ++step)
    {
        d = d * (0.999 / r.deformationUtilisation);
        r = integrator.Integrate(d);
    }

    double axial = r.load.fx;
    if (cap.first && axial < 0.0)
    {
        const DetailedIntegrationResult first = r;
        const double tolerance = 0.002 * std::abs(axial);
        const double capped = compressionFailureForce * cap.second;
        const auto atCap = [&] { return axial == capped || std::abs(axial - capped) < tolerance; };
        // Only a point just beyond the cap is pulled onto it; one far beyond is left for
        // admission to drop.
        if (capped > axial && axial > 1.03 * capped)
        {
            double factor = 0.98;
            for (int step = 0; step < 50 && !atCap(); ++step)
            {
                d = d * factor;
                r = integrator.Integrate(d);
                axial = r.load.fx;
                if (axial >= capped)
                    factor = 1.02;
            }
        }
        if (!atCap())
            r = first;
    }
    limitPoint = r;

    const double k = static_cast<double>(index % 4 + 1);
    d = d * (0.9 / (k * k));
    innerPoint = integrator.Integrate(d);
}

} // namespace

// ---- construction ----

ResultMesh::ResultMesh(Integrator* integrator)
try : m_integrator(integrator), m_volume(GenerateResultVolume(integrator)),
    m_unreducedVolume(m_volume), m_surfaces(GenerateResultSurfaces(integrator))
{
    if (m_integrator->ShouldApplyReductionFactors())
    {
        // The surfaces are reduced while the volume they are given for reference is still
        // unreduced.
        m_integrator->ApplyReductionFactors(m_volume, m_surfaces);
        m_integrator->ApplyReductionFactors(m_volume);
        m_volume.RecalculateOutputRange();
    }
}
catch (...)
{
    // The destructor does not run for a mesh that was never complete; the mesh owns the
    // integrator from the call on, so it is released here.
    delete integrator;
}

ResultMesh::~ResultMesh()
{
    delete m_integrator;
}

ResultVolume ResultMesh::GenerateResultVolume(Integrator* integrator)
{
    ResultVolume volume = InitialiseMesh(integrator);
    if (volume.PointCount() == 0)
        throw std::runtime_error("Result volume could not be generated");
    volume.GenerateBoundarySurface();
    volume.GenerateMesh();
    volume.Complete();
    return volume;
}

ResultVolume ResultMesh::InitialiseMesh(Integrator* integrator)
{
    const Vec3<double> limits = integrator->GetDeformationLimits();
    const int n = integrator->surfaceRefinementPoints();
    const UniaxialDeformationResults uniaxial = integrator->GetUniaxialDeformationResults();
    const std::pair<bool, double> cap = integrator->ReduceAxialCapacity();

    ResultVolume volume(limits, uniaxial);
    volume.AddResult(integrator->Integrate(Deformation(0.0, 0.0, 0.0)), kNoCap);

    const std::vector<Vec3<double>> directions = GeneratePointsOnUnitSphere(n, true, cap);
    std::vector<DetailedIntegrationResult> results(2 * directions.size());
    const double compressionFailureForce = CompressionFailureForce(uniaxial);
    detail::ParallelForIndex(directions.size(),
                             [&](std::size_t i)
                             {
                                 SampleDirection(*integrator, directions[i], i, limits, cap,
                                                 compressionFailureForce, results[2 * i],
                                                 results[2 * i + 1]);
                             });
    for (const DetailedIntegrationResult& r : results)
        volume.AddResult(r, cap);
    return volume;
}

std::vector<Vec3<double>> ResultMesh::GeneratePointsOnUnitSphere(int n, bool withCircles,
                                                                 const std::pair<bool, double>& cap)
{
    constexpr double pi = std::numbers::pi;
    std::vector<Vec3<double>> points;

    // Regular placement: rings of equal area per point.
    const double area = 4.0 * pi / n;
    const double spacing = std::sqrt(area);
    const int ringCount = static_cast<int>(std::ceil(pi / spacing));
    for (int m = 0; m < ringCount; ++m)
    {
        const double theta = pi * (m + 0.5) / ringCount;
        const int perRing =
            static_cast<int>(std::ceil(2.0 * pi * pi * std::sin(theta) / (ringCount * area)));
        for (int j = 0; j < perRing; ++j)
        {
            const double phi = 2.0 * pi * j / perRing;
            points.emplace_back(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                std::cos(theta));
        }
    }

    if (withCircles)
    {
        for (int step = 0; step <= 144; ++step)
        {
            const double degrees = 2.5 * step;
            const double f = degrees * kDegree;
            points.emplace_back(std::cos(f), std::sin(f), 0.0);
            if (step % 2 == 0)
            {
                points.emplace_back(0.0, std::cos(f), std::sin(f));
                points.emplace_back(std::cos(f), 0.0, std::sin(f));
            }
        }
    }

    if (cap.first)
    {
        const double v = cap.second;
        if (v > 1.0 || v < -1.0)
            throw std::invalid_argument("Point is outside the unit sphere");
        const double high = std::asin(std::min(v + 0.12, 1.0)) / kDegree;
        const double low = std::asin(std::max(v - 0.12, -1.0)) / kDegree;
        if (high > low)
        {
            for (double latitude = low; latitude == low || latitude < high; latitude += 2.0)
            {
                const double lambda = latitude * kDegree;
                for (int psiStep = 0; psiStep <= 36; ++psiStep)
                {
                    const double psi = 10.0 * psiStep * kDegree;
                    points.emplace_back(-std::sin(lambda), std::cos(psi) * std::cos(lambda),
                                        std::sin(psi) * std::cos(lambda));
                }
            }
        }
    }

    // The first of near-duplicate directions stays, so the same input always gives the same
    // list.
    std::vector<Vec3<double>> distinct;
    distinct.reserve(points.size());
    for (const Vec3<double>& p : points)
    {
        const bool duplicate =
            std::any_of(distinct.begin(), distinct.end(),
                        [&](const auto& q) { return (p - q).squaredNorm() < 1e-8; });
        if (!duplicate)
            distinct.push_back(p);
    }
    return distinct;
}

std::map<ResultSurface::Type, ResultSurface>
ResultMesh::GenerateResultSurfaces(Integrator* integrator)
{
    std::map<ResultSurface::Type, ResultSurface> surfaces;
    surfaces.emplace(ResultSurface::NO_TENSION, NoTensionSurface(integrator));
    surfaces.emplace(ResultSurface::NO_COMPRESSION, NoCompressionSurface(integrator));
    if (integrator->CanYield())
        surfaces.emplace(ResultSurface::BALANCED_YIELD, BlancedYieldSurface(integrator));
    if (integrator->CanCrack())
        surfaces.emplace(ResultSurface::CRACKING, CrackingSurface(integrator));
    return surfaces;
}

ResultSurface ResultMesh::GenerateSurface(Integrator* integrator, const Deformation& apex,
                                          const StrainLimitedDeformation& limits)
{
    const ResultCurve curve = GenerateCurve(integrator, limits);
    ResultSurface surface;
    for (const auto& [theta, result] : curve.Points())
        surface.AddPoint(Vec2<double>(std::cos(theta), -std::sin(theta)), result);
    surface.AddPoint(Vec2<double>(0.0, 0.0), integrator->Integrate(apex));

    for (auto keys = surface.RefinementKeys(); !keys.empty(); keys = surface.RefinementKeys())
    {
        for (const Vec2<double>& key : keys)
        {
            const Deformation rim = limits.LimitingDeformation(-std::atan2(key.y, key.x));
            const double radius = std::hypot(key.x, key.y);
            const Deformation d = apex + (rim - apex) * radius;
            surface.AddPoint(key, integrator->Integrate(d));
        }
    }
    return surface;
}

ResultCurve ResultMesh::GenerateCurve(Integrator* integrator,
                                      const StrainLimitedDeformation& limits)
{
    constexpr double pi = std::numbers::pi;
    ResultCurve curve;
    for (const double theta : {0.0, pi / 2.0, pi, 3.0 * pi / 2.0, 2.0 * pi})
        curve.AddPoint(theta, integrator->Integrate(limits.LimitingDeformation(theta)));
    for (auto keys = curve.RefinementKeys(); !keys.empty(); keys = curve.RefinementKeys())
    {
        for (const double theta : keys)
            curve.AddPoint(theta, integrator->Integrate(limits.LimitingDeformation(theta)));
    }
    return curve;
}

ResultSurface ResultMesh::CrackingSurface(Integrator* integrator)
{
    const StrainLimitedDeformation limits = integrator->UltimateCrackingLimits();
    return GenerateSurface(integrator, Deformation(limits.TensionStrainLimit(), 0.0, 0.0), limits);
}

ResultSurface ResultMesh::NoTensionSurface(Integrator* integrator)
{
    return GenerateSurface(integrator, Deformation(0.0, 0.0, 0.0), integrator->NoTensionLimits());
}

ResultSurface ResultMesh::NoCompressionSurface(Integrator* integrator)
{
    return GenerateSurface(integrator, Deformation(0.0, 0.0, 0.0),
                           integrator->NoCompressionLimits());
}

ResultSurface ResultMesh::BlancedYieldSurface(Integrator* integrator)
{
    return GenerateSurface(integrator, Deformation(0.0, 0.0, 0.0),
                           integrator->BalancedYieldStrainLimits());
}

// ---- queries ----

bool ResultMesh::IsLoadWithinTolerance(const PellixLoad& a, const PellixLoad& target,
                                       double* distance)
{
    const double axialDifference = a.fx - target.fx;
    const double myyDifference = a.myy - target.myy;
    const double mzzDifference = a.mzz - target.mzz;
    const double momentDifference = std::hypot(myyDifference, mzzDifference);
    const double moment = std::hypot(target.myy, target.mzz);
    if (distance != nullptr)
        *distance = std::sqrt(axialDifference * axialDifference + myyDifference * myyDifference +
                              mzzDifference * mzzDifference);
    // The floor of 100 is in base units (N, N·m): small loads are answered to 100 N.
    return std::abs(axialDifference) < std::max(100.0, 0.01 * std::abs(target.fx)) &&
           momentDifference < std::max(100.0, 0.01 * moment);
}

DetailedIntegrationResult ResultMesh::Integrate(const Deformation& deformation,
                                                bool withDetails) const
{
    DetailedIntegrationResult result = m_integrator->Integrate(deformation);
    m_integrator->ApplyReductionFactor(result, m_unreducedVolume);
    if (withDetails)
        GetBoundaryConditionDetails(result.load, result);
    return result;
}

DetailedIntegrationResult ResultMesh::GetResponseTo(Deformation deformation) const
{
    return Integrate(deformation, true);
}

DetailedIntegrationResult ResultMesh::GetBalancedYieldResponse(double angle) const
{
    return m_integrator->GetBalancedYieldResponse(angle);
}

void ResultMesh::GetBoundaryConditionDetails(PellixLoad load,
                                             DetailedIntegrationResult& result) const
{
    result.load = load;
    result.loadAtFailure = PellixLoad();
    result.deformationAtFailure = Deformation();
    result.utilisation = 0.0;
    if (Length(load) < 1e-10)
        return;
    // The failure point and the utilisation come from one crossing of the boundary.
    IntegrationResult failure;
    if (m_volume.BoundaryCrossing(load, failure, result.utilisation))
    {
        result.loadAtFailure = failure.load;
        result.deformationAtFailure = failure.deformation;
    }
}

const ResultMesh::RefinementBase& ResultMesh::Base() const
{
    std::call_once(m_baseOnce,
                   [this]
                   {
                       const Vec3<double> limits = m_integrator->GetDeformationLimits();
                       auto base = std::make_unique<RefinementBase>(RefinementBase{
                           ResultVolume(limits, m_integrator->GetUniaxialDeformationResults()),
                           m_integrator->Integrate(Deformation(0.0, 0.0, 0.0)),
                           {}});
                       const Vec3<double> axes[] = {{0.0, 0.0, 1.0},  {0.0, 0.0, -1.0},
                                                    {1.0, 0.0, 0.0},  {-1.0, 0.0, 0.0},
                                                    {0.0, 1.0, 0.0},  {0.0, -1.0, 0.0}};
                       for (std::size_t i = 0; i < 6; ++i)
                       {
                           Deformation d = Scaled(Deformation(axes[i]), limits);
                           DetailedIntegrationResult r = m_integrator->Integrate(d);
                           d = d * (0.999 / r.deformationUtilisation);
                           r = m_integrator->Integrate(d);
                           for (int step = 0; step < 20 && r.deformationUtilisation > 1.0;
                                ++step)
                           {
                               d = d * (0.999 / r.deformationUtilisation);
                               r = m_integrator->Integrate(d);
                           }
                           base->axisProbes[i] = r;
                       }
                       m_base = std::move(base);
                   });
    return *m_base;
}

void ResultMesh::RefinementVolume(const ResultVolume& volume, PellixLoad load,
                                  ResultVolume& refined) const
{
    // The deformation limits, the uniaxial results, the origin and the axis probes are the same
    // for every load: they come from the first search.
    const RefinementBase& base = Base();
    refined.Reset(base.blank);
    refined.Add(base.origin);

    const auto around = volume.AllAdjacentTetrahedron(load, true);
    const auto& points = volume.Results();
    // Vertex indices, each once, ascending; the face probes of the containing tetrahedron.
    std::array<int, 4> firstVertices{};
    thread_local std::vector<int> allVertices;
    std::array<IntegrationResult, 4> faceProbes;
    allVertices.clear();
    if (!around.empty())
    {
        const TetraFace& first = around[0];
        for (int i = 0; i < 4; ++i)
        {
            const TriFace face = first.Face(i);
            const Deformation pc = points[face.m_vertices[0]].deformation;
            const Deformation pb = points[face.m_vertices[1]].deformation;
            const Deformation pa = points[face.m_vertices[2]].deformation;
            const Deformation centre = (pa + pb + pc) / 3.0;
            const Vec3<double> across = (pb - centre).Vector().cross((pa - centre).Vector()) * 0.5;
            faceProbes[i] = m_integrator->Integrate(Deformation(across));
        }
        firstVertices = first.m_vertices;
        std::sort(firstVertices.begin(), firstVertices.end());
        for (const TetraFace& tetrahedron : around)
            allVertices.insert(allVertices.end(), tetrahedron.m_vertices.begin(),
                               tetrahedron.m_vertices.end());
        std::sort(allVertices.begin(), allVertices.end());
        allVertices.erase(std::unique(allVertices.begin(), allVertices.end()), allVertices.end());
    }

    // Nothing below runs a loop on the pool, so no other search can take this thread's list
    // meanwhile.
    for (const int index : allVertices)
        refined.AddResult(points[index], kNoCap);
    for (const IntegrationResult& probe : base.axisProbes)
        refined.AddResult(probe, kNoCap);
    if (!around.empty())
    {
        for (const IntegrationResult& probe : faceProbes)
            refined.AddResult(probe, kNoCap);
    }
    refined.GenerateMesh();
    refined.Add(base.origin);
    if (!around.empty())
    {
        for (std::size_t i = 0; i < firstVertices.size(); ++i)
        {
            if (i == 0 || firstVertices[i] != firstVertices[i - 1])
                refined.Add(points[firstVertices[i]]);
        }
    }
}

namespace
{

/// Working volumes of the searches on this thread, kept for the next search so that their room
/// is reused. A search that waits for the pool may run another search on the same thread: each
/// search takes a volume of its own off the list and gives it back when it ends.
class WorkingVolume
{
public:
    explicit WorkingVolume(const ResultVolume& like)
    {
        auto& spare = Spare();
        if (spare.empty())
        {
            m_volume = std::make_unique<ResultVolume>(like);
        }
        else
        {
            m_volume = std::move(spare.back());
            spare.pop_back();
        }
    }
    WorkingVolume(const WorkingVolume&) = delete;
    WorkingVolume& operator=(const WorkingVolume&) = delete;
    ~WorkingVolume()
    {
        // A volume grown far beyond a refinement volume (a copy of a whole interaction volume)
        // is not worth its memory.
        if (m_volume->Faces().capacity() <= kKeptTetrahedra)
            Spare().push_back(std::move(m_volume));
    }
    ResultVolume& operator*() { return *m_volume; }
    ResultVolume* operator->() { return m_volume.get(); }

private:
    static constexpr std::size_t kKeptTetrahedra = 20000;
    static std::vector<std::unique_ptr<ResultVolume>>& Spare()
    {
        thread_local std::vector<std::unique_ptr<ResultVolume>> spare;
        return spare;
    }
    std::unique_ptr<ResultVolume> m_volume;
};

} // namespace

IntegrationResult ResultMesh::GetResponseTo(PellixLoad load, bool& found) const
{
    found = false;
    const double accept = std::max(0.025 * Length(load), 500.0);

    IntegrationResult interp = m_volume.GetInterpolatedResult(load);
    const double utilisation = m_volume.GetUtilisation(load);
    interp.utilisation = utilisation;
    if (interp.deformationUtilisation == kInfinity || interp.utilisation > 1.0)
        return interp;

    // Only the integrated load of `current` is read: the failure point of that load would be
    // three more crossings of the boundary for nothing, and the component records are not kept.
    IntegrationResult current = Integrate(interp.deformation, false);
    if (IsLoadWithinTolerance(current.load, load, nullptr))
    {
        found = true;
        return interp;
    }

    // `source` is always the result whose plane gave `current`, so that the plane kept as best
    // is the one whose integration was measured; `bestLoad` is what that integration gave.
    IntegrationResult source = interp;
    IntegrationResult best = interp;
    PellixLoad bestLoad = current.load;
    double bestDistance = kInfinity;
    // The best distance from which the Newton iteration last started; it starts again only from
    // a better plane.
    double closedFrom = kInfinity;
    const Vec3<double> limits = Base().blank.DeformationLimits();

    // The interpolation that ends a step names the plane of the step's first candidate, and
    // candidates repeat planes of earlier steps: the last planes integrated are kept, so that no
    // plane is integrated twice in a row of a few. The integrator gives the same answer for the
    // same plane, so this changes no result.
    struct Kept
    {
        Deformation plane;
        IntegrationResult result;
    };
    std::array<Kept, 8> kept;
    std::size_t keptCount = 0;
    const auto integrate = [&](const Deformation& plane) -> IntegrationResult
    {
        const std::size_t n = std::min(keptCount, kept.size());
        for (std::size_t i = 0; i < n; ++i)
        {
            const Deformation& p = kept[i].plane;
            if (p.ex == plane.ex && p.kyy == plane.kyy && p.kzz == plane.kzz)
                return kept[i].result;
        }
        Kept& slot = kept[keptCount++ % kept.size()];
        slot.plane = plane;
        slot.result = Integrate(plane, false);
        return slot.result;
    };

    for (int pass = 0; pass < 2 && !found; ++pass)
    {
        WorkingVolume working(m_volume);
        if (pass == 0)
            RefinementVolume(m_volume, load, *working);
        else
            *working = m_volume;
        const int minSteps = pass == 0 ? 5 : 1;
        const std::uint64_t maxTetrahedra =
            std::max<std::uint64_t>(16000, 4 * working->TetraCount());
        PellixLoad inserted;
        detail::Progress progress;
        for (int step = 1;; ++step)
        {
            double distance = kInfinity;
            const bool within = IsLoadWithinTolerance(current.load, load, &distance);
            if (within && step > minSteps)
            {
                best = source;
                bestDistance = distance;
                found = true;
                break;
            }
            if (distance < bestDistance)
            {
                best = source;
                bestLoad = current.load;
                bestDistance = distance;
            }
            const bool creeping = progress.Creeping(step, bestDistance);
            if (!within && step > 1 &&
                (detail::Stalled(current.load, inserted, load) || creeping))
            {
                // The interpolation has settled on a plane that is not the answer, or circles and
                // gains little: the working volume is too coarse where the section's response
                // bends sharply (yielded bars with cracked concrete), and further steps would
                // only insert such planes again. The best plane so far is corrected on the
                // section itself.
                if (bestDistance < closedFrom)
                {
                    closedFrom = bestDistance;
                    const detail::Sample closest =
                        detail::CloseOnLoad(integrate, load, limits,
                                    {best.deformation, bestLoad, best.deformationUtilisation,
                                     bestDistance});
                    const bool closed = IsLoadWithinTolerance(closest.load, load, nullptr);
                    if (closed || closest.distance < bestDistance)
                    {
                        best = IntegrationResult();
                        best.deformation = closest.deformation;
                        best.load = load;
                        best.deformationUtilisation = closest.utilisation;
                        bestLoad = closest.load;
                        bestDistance = closest.distance;
                    }
                    if (closed)
                    {
                        found = true;
                        break;
                    }
                }
                found = accept > bestDistance;
                break;
            }

            working->Add(current);
            inserted = current.load;
            const auto candidates = working->GetInterpolatedResults(load);
            if (candidates.empty())
            {
                found = accept > bestDistance;
                break;
            }
            bool accepted = false;
            for (const IntegrationResult& candidate : candidates)
            {
                if (candidate.deformationUtilisation == kInfinity)
                    continue;
                current = integrate(candidate.deformation);
                source = candidate;
                double candidateDistance = kInfinity;
                if (IsLoadWithinTolerance(current.load, load, &candidateDistance) &&
                    step > minSteps)
                {
                    // An accepted plane is final: a later, worse plane of this pass must not
                    // replace it while the search reports it as found.
                    best = candidate;
                    bestLoad = current.load;
                    bestDistance = candidateDistance;
                    accepted = true;
                    break;
                }
                if (candidateDistance < bestDistance)
                {
                    best = candidate;
                    bestLoad = current.load;
                    bestDistance = candidateDistance;
                }
            }
            if (accepted)
            {
                found = true;
                break;
            }

            // Nothing changed the working volume since the candidates were listed in stored
            // order: the first tetrahedron holding the load is the first candidate's.
            interp = candidates.front();
            interp.load = load;
            if (interp.deformationUtilisation == kInfinity)
            {
                found = false;
                break;
            }
            const bool tooLarge = working->TetraCount() > maxTetrahedra;
            if ((step > 100 || tooLarge) && accept > bestDistance)
            {
                found = true;
                break;
            }
            current = integrate(interp.deformation);
            source = interp;
            if (tooLarge || step + 1 >= 400)
                break;
        }
    }

    best.utilisation = utilisation;
    return best;
}

DetailedIntegrationResult ResultMesh::GetResponseTo(PellixLoad load) const
{
    bool found = false;
    const IntegrationResult searched = GetResponseTo(load, found);
    DetailedIntegrationResult response(searched);
    const double planeLength = searched.deformation.Vector().norm();
    if (!std::isfinite(planeLength))
        return response;
    if (found)
    {
        response = Integrate(searched.deformation, true);
    }
    else
    {
        response.deformationUtilisation = kInfinity;
        GetBoundaryConditionDetails(load, response);
    }
    response.load = load;
    response.converged = found;
    return response;
}

} // namespace Kavro::Data::Pellix9
