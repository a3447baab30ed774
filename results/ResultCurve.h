#pragma once

#include "PxExport.h"
#include "results/ResultGeometry.h"

namespace Kavro::Data::Pellix9
{

/// A polyline of results sampled by one parameter (the angle of a limit curve): segments join
/// the distinct keys in ascending order, and a segment is refined while it is longer than one
/// twentieth of the whole polyline in load space.
class PXDATA_API ResultCurve final : public ResultGeometry<double, 1>
{
public:
    /// Empty, threshold 20.
    ResultCurve() { m_threshold = 20.0; }
    ResultCurve(const ResultCurve&) = default;
    ResultCurve(ResultCurve&&) noexcept = default;
    ResultCurve& operator=(const ResultCurve&) = default;
    ResultCurve& operator=(ResultCurve&&) noexcept = default;
    ~ResultCurve() = default;

private:
    void CreateFaces() const override;
    /// Total length over segment length (raw load units); a segment of no length (or of a
    /// length that is not a number) scores +infinity and is never refined.
    void EvaluateFaces() const override;
};

} // namespace Kavro::Data::Pellix9
