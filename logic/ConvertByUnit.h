#pragma once

#include "VmUtil/Unit.h"

namespace Kavro
{

/// `value` (internal units) in the display unit that `units` selects for `quantity` (a
/// `Kavro::Dimension` number): the value times `CUnit::Conversion(quantity)`. Internal to the
/// logic library; the legacy project-file reader asks it for the section-dimension factor.
double ConvertByUnit(const Data::CUnit& units, Dimension quantity, const double& value);

} // namespace Kavro
