#pragma once

#include "model/PellixLoad.h"

#include <vector>

namespace Kavro::Data::Pellix9
{

/// One curve of a plane section of a limit surface or of the result volume.
struct LoadCurve
{
    /// The curve's points in order (base units).
    std::vector<PellixLoad> points;
    /// True for a loop: the last point closes onto the first, which is not repeated.
    bool closed = false;
};

} // namespace Kavro::Data::Pellix9
