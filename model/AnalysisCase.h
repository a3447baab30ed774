#pragma once

#include "PxExport.h"
#include "VmData/Enums.h"
#include "VmUtil/Vec.h"

#include <rapidjson/document.h>

namespace Kavro::Data::Pellix9
{

/// One case of an analysis task: three numbers read as a load (fx, myy, mzz) when the task's
/// action is 1 (load) and as a deformation (ex, kyy, kzz) when it is 0.
struct PXDATA_API AnalysisCase
{
    Vec3<double> m_input{0.0, 0.0, 0.0};

    /// Input (0, 0, 0).
    AnalysisCase() = default;
    explicit AnalysisCase(const Vec3<double>& v) : m_input(v) {}
    /// Reads the member "load" (action 1) or "deformation" (action 0) when it is an object; any
    /// other value, member or action leaves the input zero. Never throws.
    AnalysisCase(const rapidjson::Value& value, LoadAction action);

    /// {"deformation": {...}} for action 0 (unrounded), {"load": {...}} for any other action.
    rapidjson::Value toJson(LoadAction action, rapidjson::Document::AllocatorType& allocator) const;
};

} // namespace Kavro::Data::Pellix9
