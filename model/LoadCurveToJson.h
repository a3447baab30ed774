#pragma once

#include "PxExport.h"
#include "VmUtil/Unit.h"
#include "model/PellixLoad.h"
#include "results/LoadCurve.h"

#include <rapidjson/document.h>

#include <utility>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// Curves in load space and the load points of analysed cases as the points of the page's
/// two-dimensional interaction charts, in the user's units.
///
/// The chart plane: with `alongAngle`, "x" is the moment in the direction `angle` (radians,
/// cos(angle) myy + sin(angle) mzz) and "y" the axial force; otherwise "x" is myy and "y" mzz
/// (the angle is then ignored). A value that is not finite is written as "-".
class PXDATA_API LoadCurveToJson
{
public:
    explicit LoadCurveToJson(CUnit units);

    /// The points of all curves in order, a closed curve ending on its first point again, with
    /// a null between two curves so that the page draws separate lines. No curve: [].
    rapidjson::Value operator()(const std::vector<LoadCurve>& curves,
                                rapidjson::Document::AllocatorType& allocator, bool alongAngle,
                                double angle) const;
    /// One {"x", "y", "caseIndex", "load"} per (case index, load), in order; "load" in base
    /// units as the load writes itself.
    rapidjson::Value GetAnalysisCasesCurve(const std::vector<std::pair<int, PellixLoad>>& cases,
                                           bool alongAngle, double angle,
                                           rapidjson::Document::AllocatorType& allocator) const;

private:
    /// {"x", "y"} of one load.
    rapidjson::Value LoadToJson(PellixLoad load, bool alongAngle, double angle,
                                rapidjson::Document::AllocatorType& allocator) const;
    void SerialiseCurve(const LoadCurve& curve, bool alongAngle, double angle,
                        rapidjson::Value& points,
                        rapidjson::Document::AllocatorType& allocator) const;

    CUnit m_units;
};

} // namespace Kavro::Data::Pellix9
