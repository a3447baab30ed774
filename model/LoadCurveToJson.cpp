/*
 * Flattens load curves and analysed load cases into arrays of chart points. Both public entry
 * points send each load through LoadToJson, which projects it onto the chart plane and scales it
 * with the stored unit set. Values are built with the caller's allocator, so the result must not
 * outlive it.
 */
#include "model/LoadCurveToJson.h"

#include "VmUtil/Json.h"

#include <cstddef>
#include <utility>

namespace Kavro::Data::Pellix9
{

using Util::JSONUtility::JsonNumber;

LoadCurveToJson::LoadCurveToJson(CUnit units) : m_units(std::move(units)) {}

rapidjson::Value LoadCurveToJson::operator()(const std::vector<LoadCurve>& curves,
                                             rapidjson::Document::AllocatorType& allocator,
                                             bool alongAngle, double angle) const
{
    rapidjson::Value points(rapidjson::kArrayType);
    for (std::size_t i = 0; i < curves.size(); ++i)
    {
        // The separator depends on the index alone, so an empty curve between two others leaves
        // two nulls in a row.
        if (i > 0)
            points.PushBack(rapidjson::Value(), allocator);
        SerialiseCurve(curves[i], alongAngle, angle, points, allocator);
    }
    return points;
}

rapidjson::Value
LoadCurveToJson::GetAnalysisCasesCurve(const std::vector<std::pair<int, PellixLoad>>& cases,
                                       bool alongAngle, double angle,
                                       rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value points(rapidjson::kArrayType);
    for (const auto& [caseIndex, load] : cases)
    {
        rapidjson::Value point = LoadToJson(load, alongAngle, angle, allocator);
        // The index is the one paired with the load, not the position in the list, so gaps and
        // repeats in the numbering are kept.
        point.AddMember("caseIndex", caseIndex, allocator);
        point.AddMember("load", load.toJson(allocator), allocator);
        points.PushBack(point, allocator);
    }
    return points;
}

rapidjson::Value LoadCurveToJson::LoadToJson(PellixLoad load, bool alongAngle, double angle,
                                             rapidjson::Document::AllocatorType& allocator) const
{
    // The projection happens in base units and scaling comes after it. With a moment factor of
    // 0.001, a planar x of 250000 is written as 250.
    const Vec2<double> planar = load.To2D(alongAngle, angle);
    const double moment = m_units.Conversion(DIM_MOMENT);
    // Along an angle the chart's y is the axial force; otherwise both axes are moments.
    const double yFactor = alongAngle ? m_units.Conversion(DIM_FORCE) : moment;
    rapidjson::Value point(rapidjson::kObjectType);
    point.AddMember("x", JsonNumber(planar.x * moment), allocator);
    point.AddMember("y", JsonNumber(planar.y * yFactor), allocator);
    return point;
}

void LoadCurveToJson::SerialiseCurve(const LoadCurve& curve, bool alongAngle, double angle,
                                     rapidjson::Value& points,
                                     rapidjson::Document::AllocatorType& allocator) const
{
    for (const PellixLoad& load : curve.points)
        points.PushBack(LoadToJson(load, alongAngle, angle, allocator), allocator);
    // A closed curve p0, p1, p2 is written as p0, p1, p2, p0. The emptiness test guards front(),
    // which is undefined on an empty vector.
    if (curve.closed && !curve.points.empty())
        points.PushBack(LoadToJson(curve.points.front(), alongAngle, angle, allocator), allocator);
}

} // namespace Kavro::Data::Pellix9
