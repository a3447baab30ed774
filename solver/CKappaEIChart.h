#pragma once

#include "PxExport.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Vec.h"
#include "model/PellixLoad.h"

#include <rapidjson/document.h>

#include <vector>

namespace Kavro::Data
{
class CPellixData;
namespace Pellix9
{
class PellixSection;
}
} // namespace Kavro::Data

namespace Kavro
{

/// Which chart of `CKappaEIChart`: moment against curvature, or moment against secant
/// flexural stiffness. Any value other than 1 selects the first.
enum KappaEIChartType : int
{
    MomentCurvature = 0,
    MomentStiffness = 1,
};

/// The serviceability moment-curvature and moment-stiffness charts of a solved task in one
/// load direction (an axial force and a moment angle): moments from a small start up to the
/// ultimate moment in that direction, with the cracking moment among them, each point's plane
/// from the serviceability strain interpolation. The points are computed in parallel.
/// Quantities in base units. Used by one thread at a time.
class TARNEX_API CKappaEIChart
{
public:
    /// Computes both charts. The task must be solved with its uncracked serviceability mesh.
    /// @throws std::out_of_range "invalid map<K, T> key" when the task has concrete but its
    /// uncracked mesh has no cracking surface; std::runtime_error naming the task when it has
    /// no serviceability results; what the reference interpolation throws.
    CKappaEIChart(const Data::CPellixData& project, const Data::Pellix9::PellixSection& section,
                  int iTask, double angleDegrees, double axialForce);
    CKappaEIChart(const CKappaEIChart&) = default;
    CKappaEIChart& operator=(const CKappaEIChart&) = default;
    ~CKappaEIChart() = default;

    /// The points of the chart: (moment, signed curvature) or (moment, EI).
    const std::vector<Vec2<double>>& GetChartPoint(KappaEIChartType type) const;
    /// The chart as a JSON array of {"y", "x"} in the units of `units`: moment-curvature as
    /// {"y": moment, "x": curvature}, moment-stiffness as {"y": EI, "x": moment}.
    rapidjson::Value GetChartPointToJson(rapidjson::Document::AllocatorType& allocator,
                                         KappaEIChartType type, Data::CUnit units) const;

    /// Number of moments tried (points that fail are dropped, so a chart may hold fewer).
    static int NoOfChartPoints;

private:
    bool GenerateChartPoints(const Data::CPellixData& project,
                             const Data::Pellix9::PellixSection& section, int iTask,
                             double angleDegrees, double axialForce);

    std::vector<Vec2<double>> curvaturePoints;
    std::vector<Vec2<double>> stiffnessPoints;
};

namespace kappa_ei_chart_utils
{
/// (axial force, cos(angle) × moment, sin(angle) × moment), the angle in degrees.
TARNEX_API Data::Pellix9::PellixLoad GetLoadVector(double angleDegrees, double axialForce,
                                                   double moment);
/// The moments of the chart: the first max(Mu / 1000, 100), then i × Mu / (count − 1); the
/// first of them above the cracking moment is replaced by it, once, unless there is none.
TARNEX_API std::vector<double> ChartMoments(double ultimate, double cracking, bool noCracking,
                                            int count);
/// The moment in the chart's direction (an axial force and a moment angle in degrees) at which
/// the solved task's section cracks, as its load cases decide cracking: the largest moment whose
/// uncracked plane stays within the concrete's cracking strain. 0 when the task has no concrete
/// or no serviceability results, or when no moment in that direction cracks the section from
/// uncracked (the axial force alone cracks it, say).
/// @throws std::out_of_range for a task index outside the section's tasks, or "invalid
/// map<K, T> key" when the uncracked mesh has no cracking surface.
TARNEX_API double CrackingMoment(const Data::CPellixData& project,
                                 const Data::Pellix9::PellixSection& section, int iTask,
                                 double angleDegrees, double axialForce);
} // namespace kappa_ei_chart_utils

} // namespace Kavro
