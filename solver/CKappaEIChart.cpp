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
    return std::isfinite(std::sqrt(point.x * point.x + point.y * point.y));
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
    bool placed = noCracking;
    for (int i = 0; i < count; ++i)
    {
        double m = i == 0 ? std::fmax(ultimate / 1000.0, 100.0)
                          : i * ultimate / static_cast<double>(count - 1);
        if (!placed && m > cracking)
        {
            m = cracking;
            placed = true;
        }
        moments.push_back(m);
    }
    return moments;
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

    double cracking = 0.0;
    if (section.hasConcreteComponent(iTask))
    {
        const ResultSurface& surface =
            Tarnex::detail::MapAt(result.m_slsUncracked->m_surfaces, ResultSurface::CRACKING);
        const PellixLoad at = surface.GetBoundaryCondition(probe, true, true).load;
        cracking = std::hypot(at.myy, at.mzz);
    }
    const bool noCracking = std::fabs(cracking) < 1e-10;

    const Data::CInterpolateStrain reference(PellixLoad(Vec3<double>{axialForce, 0.0, 0.0}),
                                             project, section, iTask, noCracking);
    const Deformation& referencePlane = reference.InterpolatedStrain();
    const double referenceCurvature = std::hypot(referencePlane.kyy, referencePlane.kzz);
    const double referenceAngle = referencePlane.cSecPlane().Angle();

    const int count = std::max(NoOfChartPoints, 0);
    const std::vector<double> moments =
        kappa_ei_chart_utils::ChartMoments(ultimate, cracking, noCracking, count);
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
                const Data::CInterpolateStrain interpolation(load, project, section, iTask,
                                                             moments[i] > cracking);
                const Deformation& plane = interpolation.InterpolatedStrain();
                double curvature = std::hypot(plane.kyy, plane.kzz);
                if (!(std::fabs(curvature) > 0.0) || !interpolation.Converged())
                    return;
                const double angle = plane.cSecPlane().Angle();
                const double stiffness =
                    moment /
                    std::fabs(curvature - std::cos(angle - referenceAngle) * referenceCurvature);
                stiffnessPoints[i] = {moment, stiffness};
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
    const double curvature = units.Conversion(kStrain) * units.Conversion(kReciprocalLength);
    const double length = units.Conversion(kLength);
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
            object.AddMember("y", point.x * moment, allocator);
            object.AddMember("x", point.y * curvature, allocator);
        }
        points.PushBack(object, allocator);
    }
    return points;
}

} // namespace Kavro
