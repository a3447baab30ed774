#pragma once

#include <limits>

namespace Kavro::Data::Pellix9::detail
{

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace Kavro::Data::Pellix9::detail
