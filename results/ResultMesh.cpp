#include "results/ResultMesh.h"

#include "results/detail/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
    // One search of the boundary gives the failure point and the utilisation together.
    IntegrationResult failure;
    double utilisation = 0.0;
    if (m_volume.FindBoundaryCondition(load, failure, utilisation))
    {
        result.loadAtFailure = failure.load;
        result.deformationAtFailure = failure.deformation;
    }
    result.utilisation = utilisation;
}

ResultVolume ResultMesh::RefinementVolume(const ResultVolume& volume, PellixLoad load) const
{
    const Vec3<double> limits = m_integrator->GetDeformationLimits();
    const UniaxialDeformationResults uniaxial = m_integrator->GetUniaxialDeformationResults();
    const IntegrationResult origin = m_integrator->Integrate(Deformation(0.0, 0.0, 0.0));

    ResultVolume refined(limits, uniaxial);
    refined.Add(origin);

    std::vector<IntegrationResult> probes;
    const Vec3<double> axes[] = {{0.0, 0.0, 1.0},  {0.0, 0.0, -1.0}, {1.0, 0.0, 0.0},
                                 {-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0},  {0.0, -1.0, 0.0}};
    for (const Vec3<double>& axis : axes)
    {
        Deformation d = Scaled(Deformation(axis), limits);
        DetailedIntegrationResult r = m_integrator->Integrate(d);
        d = d * (0.999 / r.deformationUtilisation);
        r = m_integrator->Integrate(d);
        for (int step = 0; step < 20 && r.deformationUtilisation > 1.0; ++step)
        {
            d = d * (0.999 / r.deformationUtilisation);
            r = m_integrator->Integrate(d);
        }
        probes.push_back(r);
    }

    const auto around = volume.AllAdjacentTetrahedron(load, true);
    std::map<int, IntegrationResult> firstVertices;
    std::map<int, IntegrationResult> allVertices;
    const auto& points = volume.Results();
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
            probes.push_back(m_integrator->Integrate(Deformation(across)));
        }
        for (int index : first.m_vertices)
            firstVertices.emplace(index, points[index]);
        for (const TetraFace& tetrahedron : around)
        {
            for (int index : tetrahedron.m_vertices)
                allVertices.emplace(index, points[index]);
        }
    }

    for (const auto& [index, result] : allVertices)
        refined.AddResult(result, kNoCap);
    for (const IntegrationResult& probe : probes)
        refined.AddResult(probe, kNoCap);
    refined.GenerateMesh();
    refined.Add(origin);
    for (const auto& [index, result] : firstVertices)
        refined.Add(result);
    return refined;
}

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
    // three more crossings of the boundary for nothing.
    DetailedIntegrationResult current = Integrate(interp.deformation, false);
    if (IsLoadWithinTolerance(current.load, load, nullptr))
    {
        found = true;
        return interp;
    }

    // `source` is always the result whose plane gave `current`, so that the plane kept as best
    // is the one whose integration was measured.
    IntegrationResult source = interp;
    IntegrationResult best = interp;
    double bestDistance = kInfinity;

    for (int pass = 0; pass < 2 && !found; ++pass)
    {
        ResultVolume working = pass == 0 ? RefinementVolume(m_volume, load) : m_volume;
        const int minSteps = pass == 0 ? 5 : 1;
        const std::uint64_t maxTetrahedra =
            std::max<std::uint64_t>(16000, 4 * working.TetraCount());
        for (int step = 1;; ++step)
        {
            double distance = kInfinity;
            if (IsLoadWithinTolerance(current.load, load, &distance) && step > minSteps)
            {
                best = source;
                bestDistance = distance;
                found = true;
                break;
            }
            if (distance < bestDistance)
            {
                best = source;
                bestDistance = distance;
            }

            working.Add(static_cast<const IntegrationResult&>(current));
            const auto candidates = working.GetInterpolatedResults(load);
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
                current = Integrate(candidate.deformation, false);
                source = candidate;
                double candidateDistance = kInfinity;
                if (IsLoadWithinTolerance(current.load, load, &candidateDistance) &&
                    step > minSteps)
                {
                    // An accepted plane is final: a later, worse plane of this pass must not
                    // replace it while the search reports it as found.
                    best = candidate;
                    bestDistance = candidateDistance;
                    accepted = true;
                    break;
                }
                if (candidateDistance < bestDistance)
                {
                    best = candidate;
                    bestDistance = candidateDistance;
                }
            }
            if (accepted)
            {
                found = true;
                break;
            }

            interp = working.GetInterpolatedResult(load);
            if (interp.deformationUtilisation == kInfinity)
            {
                found = false;
                break;
            }
            const bool tooLarge = working.TetraCount() > maxTetrahedra;
            if ((step > 100 || tooLarge) && accept > bestDistance)
            {
                found = true;
                break;
            }
            current = Integrate(interp.deformation, false);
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
