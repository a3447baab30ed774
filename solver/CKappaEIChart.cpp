/*
 * Samples moments in one load direction and charts the curvature and the secant stiffness that the
 * strain interpolation gives at each. The ultimate moment sets the range, a root search on the
 * uncracked mesh finds the cracking moment, and a reference plane under the axial force alone
 * supplies the curvature to subtract for the stiffness. These three must be ready before the
 * points are computed in parallel. Points that come out undefined are marked NaN and removed at
 * the end, separately for each chart.
 */
#include "solver/CKappaEIChart.h"

#include "model/CPellixData.h"
#include "model/PellixSection.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "results/detail/Parallel.h"
#include "solver/CInterpolateStrain.h"
#include "solver/detail/MapAt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

namespace Kavro
{

using Data::Pellix9::AnalysisResult;
using Data::Pellix9::Deformation;
using Data::Pellix9::PellixLoad;
using Data::Pellix9::PellixSection;
using Data::Pellix9::ResultSurface;

// Shared by all charts and read when a chart is generated, so a change affects only charts made
// afterwards.
int CKappaEIChart::NoOfChartPoints = 60;

namespace
{

constexpr double kDegrees = std::numbers::pi / 180.0;

Vec2<double> NaNPoint()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

bool IsCharted(const Vec2<double>& point)
{
    // The root is NaN or infinite as soon as one coordinate is, so a single test covers both.
    return std::isfinite(std::sqrt(point.x * point.x + point.y * point.y));
}

/// How far the moment `moment` in the chart's direction takes the concrete past its cracking
/// strain, decided as a load case decides it: on the plane that `mesh` answers the load with.
/// NaN when the mesh finds no plane.
double CrackingUtilisationAt(const Data::CPellixData& project,
                             const Data::Pellix9::ResultMesh& mesh, double angleDegrees,
                             double axialForce, double moment)
{
    const Data::Pellix9::DetailedIntegrationResult response =
        mesh.GetResponseTo(kappa_ei_chart_utils::GetLoadVector(angleDegrees, axialForce, moment));
    // NaN lets the root search tell "no plane found" from an uncracked state, which would be a
    // number up to 1.
    if (!response.converged)
        return std::numeric_limits<double>::quiet_NaN();
    return Tarnex::CrackingUtilisation(project, response.deformation, response.componentDetails);
}

} // namespace

namespace kappa_ei_chart_utils
{

PellixLoad GetLoadVector(double angleDegrees, double axialForce, double moment)
{
    PellixLoad load;
    load.fx = axialForce;
    load.myy = std::cos(angleDegrees * kDegrees) * moment;
    load.mzz = std::sin(angleDegrees * kDegrees) * moment;
    return load;
}

std::vector<double> ChartMoments(double ultimate, double cracking, bool noCracking, int count)
{
    std::vector<double> moments;
    // Starting as placed when there is no cracking keeps the meaningless cracking value out of the
    // list.
    bool placed = noCracking;
    for (int i = 0; i < count; ++i)
    {
        // With an ultimate of 590000 and 60 points the list starts 590, 10000, 20000, 30000. The
        // first moment avoids zero, where a secant stiffness has no meaning. A count of 1 never
        // reaches the division by count - 1. For a small ultimate the floor of 100 can exceed the
        // second moment: 5000 gives 100, then about 84.7.
        double m = i == 0 ? std::fmax(ultimate / 1000.0, 100.0)
                          : i * ultimate / static_cast<double>(count - 1);
        // A cracking moment of 25000 in that list replaces 30000, and 40000 follows unchanged, so
        // the number of points stays `count`. If no moment exceeds the cracking moment, it is not
        // inserted.
        if (!placed && m > cracking)
        {
            m = cracking;
            placed = true;
        }
        moments.push_back(m);
    }
    return moments;
}

double CrackingMoment(const Data::CPellixData& project, const PellixSection& section, int iTask,
                      double angleDegrees, double axialForce)
{
    if (iTask < 0 || static_cast<std::size_t>(iTask) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    const auto& holder = section.Tasks()[static_cast<std::size_t>(iTask)].m_result;
    // GenerateChartPoints reads this 0 as "no cracking".
    if (!holder || !holder->m_slsUncracked || !section.hasConcreteComponent(iTask))
        return 0.0;
    const AnalysisResult& result = *holder;

    // The sampled cracking surface gives a first estimate only: a straight line across one of
    // its facets runs inside the cracking limit between the samples, so the moment read off it
    // can lie well below the one at which the section cracks.
    const double theta = angleDegrees * kDegrees;
    // The unit moment only fixes the direction; the size is read from the load the surface
    // returns.
    const PellixLoad probe(Vec3<double>{axialForce, std::cos(theta), std::sin(theta)});
    const ResultSurface& surface =
        Tarnex::detail::MapAt(result.m_slsUncracked->m_surfaces, ResultSurface::CRACKING);
    const PellixLoad at = surface.GetBoundaryCondition(probe, true, true).load;
    const double estimate = std::hypot(at.myy, at.mzz);
    // The negated test also catches NaN. An estimate of practically zero could not be bracketed,
    // since widening multiplies it by a factor.
    if (!(estimate >= 1e-10))
        return estimate;

    // A load case is cracked when the plane of the short-term uncracked mesh (the uncracked one
    // when the task has no such mesh) exceeds the cracking strain: the cracking moment is where
    // that plane reaches it.
    const Data::Pellix9::ResultMesh& mesh =
        result.m_slsShortTermUncracked ? *result.m_slsShortTermUncracked : *result.m_slsUncracked;
    // Zero or below means uncracked, above zero cracked, NaN no plane. Every call asks the mesh
    // for a new response, so the number of steps sets the cost of the search.
    const auto excess = [&](double moment)
    { return CrackingUtilisationAt(project, mesh, angleDegrees, axialForce, moment) - 1.0; };

    // Bracket the crossing around the estimate, then close in by regula falsi (Illinois form),
    // which takes few steps since the uncracked response is close to linear in the moment.
    constexpr int kBracketSteps = 30;
    // Thirty steps of 1.25 reach about 800 times the estimate upwards, or the same factor
    // downwards, before the search gives up and returns the estimate.
    constexpr double kWiden = 1.25;
    double low = estimate;
    double high = estimate;
    double fLow = excess(estimate);
    double fHigh = fLow;
    if (std::isnan(fLow))
        return estimate;
    // The estimate is uncracked, so the crossing lies above it. Moving `low` up behind `high`
    // keeps the bracket one step wide: if 100 is uncracked and 125 cracked, the search goes on
    // between those two.
    if (fLow <= 0.0)
    {
        for (int step = 0; fHigh <= 0.0; ++step)
        {
            if (step == kBracketSteps)
                return estimate;
            low = high;
            fLow = fHigh;
            high *= kWiden;
            fHigh = excess(high);
            if (std::isnan(fHigh))
                return estimate;
        }
    }
    else
    {
        // The estimate is already cracked, so the same walk goes downwards with `high` following
        // `low`.
        for (int step = 0; fLow > 0.0; ++step)
        {
            if (step == kBracketSteps)
                return estimate;
            high = low;
            fHigh = fLow;
            low /= kWiden;
            fLow = excess(low);
            if (std::isnan(fLow))
                return estimate;
        }
    }

    constexpr int kRefineSteps = 60;
    constexpr double kRelativeTolerance = 1e-7;
    int lastSide = 0;
    // Both branches above leave fLow <= 0 < fHigh, and each step keeps those signs, so the divisor
    // below cannot be zero. The tolerance is relative: at a moment of 250000 the search stops at a
    // width of about 0.025.
    for (int step = 0; step < kRefineSteps && high - low > kRelativeTolerance * high; ++step)
    {
        // The straight line through both ends crosses zero here: -0.1 at 100 and 0.15 at 125 give
        // 110.
        double next = (low * fHigh - high * fLow) / (fHigh - fLow);
        // If fLow is exactly 0, or rounding puts the crossing on an end, the bracket would not
        // shrink; halving it guarantees progress.
        if (!(next > low && next < high))
            next = 0.5 * (low + high);
        const double fNext = excess(next);
        // The bracket found so far still holds, so `low` remains a moment known to be uncracked.
        if (std::isnan(fNext))
            break;
        if (fNext <= 0.0)
        {
            low = next;
            fLow = fNext;
            // When the same end moves twice running, halving the value kept at the other end pulls
            // the next crossing towards it. Without this, one end could stay put and convergence
            // would slow down. The halved value is only a weight, but its sign stays right.
            if (lastSide == -1)
                fHigh *= 0.5;
            lastSide = -1;
        }
        else
        {
            high = next;
            fHigh = fNext;
            if (lastSide == 1)
                fLow *= 0.5;
            lastSide = 1;
        }
    }
    // The largest moment found uncracked: every chart point above it is cracked.
    return low;
}

} // namespace kappa_ei_chart_utils

CKappaEIChart::CKappaEIChart(const Data::CPellixData& project, const PellixSection& section,
                             int iTask, double angleDegrees, double axialForce)
{
    curvaturePoints.clear();
    stiffnessPoints.clear();
    GenerateChartPoints(project, section, iTask, angleDegrees, axialForce);
}

bool CKappaEIChart::GenerateChartPoints(const Data::CPellixData& project,
                                        const PellixSection& section, int iTask,
                                        double angleDegrees, double axialForce)
{
    if (iTask < 0 || static_cast<std::size_t>(iTask) >= section.Tasks().size())
        throw std::out_of_range("invalid vector subscript");
    const auto& holder = section.Tasks()[static_cast<std::size_t>(iTask)].m_result;
    // Nothing is read from results the task does not hold.
    if (!holder || !holder->m_slsUncracked)
        throw std::runtime_error("Task id: " + std::to_string(iTask + 1) +
                                 " has no serviceability results to chart: solve it first");
    const AnalysisResult& result = *holder;
    curvaturePoints.clear();
    stiffnessPoints.clear();

    const double theta = angleDegrees * kDegrees;
    const PellixLoad probe(Vec3<double>{axialForce, std::cos(theta), std::sin(theta)});

    double ultimate = 0.0;
    if (result.m_uls)
    {
        // Only a std::runtime_error counts as "no ultimate moment"; other exceptions leave the
        // method. With an ultimate of 0, only the first moment is above zero.
        try
        {
            const PellixLoad at = result.m_uls->m_volume.GetBoundaryCondition(probe, true).load;
            ultimate = std::hypot(at.myy, at.mzz);
        }
        catch (const std::runtime_error&)
        {
            ultimate = 0.0;
        }
    }

    const double cracking =
        kappa_ei_chart_utils::CrackingMoment(project, section, iTask, angleDegrees, axialForce);
    const bool noCracking = std::fabs(cracking) < 1e-10;

    // For codes that take the cracked plane only on request, passing `noCracking` gives the
    // reference the same choice as the points, whose positive moments all exceed a cracking moment
    // of zero. This runs outside the per-point try block, so a failure here ends the whole chart.
    const Data::CInterpolateStrain reference(PellixLoad(Vec3<double>{axialForce, 0.0, 0.0}),
                                             project, section, iTask, noCracking);
    const Deformation& referencePlane = reference.InterpolatedStrain();
    const double referenceCurvature = std::hypot(referencePlane.kyy, referencePlane.kzz);
    const double referenceAngle = referencePlane.cSecPlane().Angle();

    const int count = std::max(NoOfChartPoints, 0);
    const std::vector<double> moments =
        kappa_ei_chart_utils::ChartMoments(ultimate, cracking, noCracking, count);
    // Sizing both lists beforehand gives each parallel call its own slot, so no lock is needed and
    // the moments keep their order. A slot never written stays NaN.
    curvaturePoints.assign(moments.size(), NaNPoint());
    stiffnessPoints.assign(moments.size(), NaNPoint());

    Data::Pellix9::detail::ParallelForIndex(
        moments.size(),
        [&](std::size_t i)
        {
            // A point whose interpolation fails stays undefined and is dropped below.
            try
            {
                const PellixLoad load =
                    kappa_ei_chart_utils::GetLoadVector(angleDegrees, axialForce, moments[i]);
                const double moment = std::hypot(load.myy, load.mzz);
                // The comparison is strict, so the point at the cracking moment itself does not
                // request the cracked plane.
                const Data::CInterpolateStrain interpolation(load, project, section, iTask,
                                                             moments[i] > cracking);
                const Deformation& plane = interpolation.InterpolatedStrain();
                double curvature = std::hypot(plane.kyy, plane.kzz);
                if (!(std::fabs(curvature) > 0.0) || !interpolation.Converged())
                    return;
                const double angle = plane.cSecPlane().Angle();
                // The reference curvature is projected onto this plane's direction before it is
                // subtracted. For a moment of 200000, a curvature of 0.0045 and a reference of
                // 0.001 turned by 60 degrees, the divisor is 0.0045 - 0.0005 = 0.004 and the
                // stiffness 50000000. A zero difference gives a non-finite stiffness, which is
                // dropped later.
                const double stiffness =
                    moment /
                    std::fabs(curvature - std::cos(angle - referenceAngle) * referenceCurvature);
                stiffnessPoints[i] = {moment, stiffness};
                // The curvature turns negative when it does not follow the applied moment. This
                // has to come after the stiffness, which needs the magnitude.
                if (!(plane.kyy * load.myy + plane.kzz * load.mzz > 0.0))
                    curvature = -curvature;
                curvaturePoints[i] = {moment, curvature};
            }
            catch (...)
            {
                stiffnessPoints[i] = NaNPoint();
                curvaturePoints[i] = NaNPoint();
            }
        });

    // The lists are filtered independently, so they can differ in length and equal indices need
    // not mean the same moment.
    std::erase_if(stiffnessPoints, [](const Vec2<double>& p) { return !IsCharted(p); });
    std::erase_if(curvaturePoints, [](const Vec2<double>& p) { return !IsCharted(p); });
    return true;
}

const std::vector<Vec2<double>>& CKappaEIChart::GetChartPoint(KappaEIChartType type) const
{
    return type == MomentStiffness ? stiffnessPoints : curvaturePoints;
}

rapidjson::Value CKappaEIChart::GetChartPointToJson(rapidjson::Document::AllocatorType& allocator,
                                                    KappaEIChartType type, Data::CUnit units) const
{
    constexpr int kForce = 1;
    constexpr int kLength = 2;
    constexpr int kStrain = 13;
    constexpr int kMoment = 112;
    constexpr int kReciprocalLength = 125;
    rapidjson::Value points(rapidjson::kArrayType);
    const bool stiffness = type == MomentStiffness;
    const double moment = units.Conversion(kMoment);
    // Curvature is strain per length, so its factor is the product of the two.
    const double curvature = units.Conversion(kStrain) * units.Conversion(kReciprocalLength);
    const double length = units.Conversion(kLength);
    // Flexural stiffness is force times length squared, hence the length factor twice.
    const double bending = units.Conversion(kForce) * length * length;
    for (const Vec2<double>& point : GetChartPoint(type))
    {
        rapidjson::Value object(rapidjson::kObjectType);
        if (stiffness)
        {
            object.AddMember("y", point.y * bending, allocator);
            object.AddMember("x", point.x * moment, allocator);
        }
        else
        {
            // Points are stored with the moment first, so this chart swaps the coordinates: (200,
            // 0.004) becomes y 200 and x 0.004 before conversion.
            object.AddMember("y", point.x * moment, allocator);
            object.AddMember("x", point.y * curvature, allocator);
        }
        // PushBack moves `object` into the array, which is why a new one is made for each point.
        // The memory belongs to `allocator`, which must outlive the returned value.
        points.PushBack(object, allocator);
    }
    return points;
}

} // namespace Kavro
