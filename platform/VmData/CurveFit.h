#pragma once

#include "VmData/CMatCurveParam.h"

#include <functional>
#include <vector>

namespace Kavro::Data::Design
{

/// Piecewise-quadratic fit of a stress law sigma(e) [Pa] that is not exactly quadratic.
/// Knots: the law's characteristic strains (0, peak, ultimate, kinks); zero-length intervals are
/// dropped. Each interval [a, b] gets the quadratic through a, its midpoint m and b; it is
/// accepted when the largest error at a + (b - a){1/8, 3/8, 5/8, 7/8} is within
/// 2e-4 * `sigmaPeak`, else split at m (left half first). Splitting stops below a length of
/// 2e-6 or at 64 segments. Adjacent segments share their end strains exactly.
std::vector<CSegment> FitLaw(const std::function<double(double)>& law, std::vector<double> knots,
                             double sigmaPeak);

/// Tolerance factor of FitLaw (relative to the peak stress).
inline constexpr double kFitTolerance = 2e-4;
/// Shortest interval FitLaw splits.
inline constexpr double kFitMinLength = 2e-6;
/// Most segments FitLaw makes.
inline constexpr int kFitMaxSegments = 64;

} // namespace Kavro::Data::Design
