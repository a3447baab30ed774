#pragma once

// The pretensioned double tee that the AS 3600 strength tests of several folders work by hand:
// slab 2400 x 50, two webs 1200 apart, 205 wide at the slab and 130 at the bottom, 800 deep
// (metres, the top at z = 0).

#include "VmUtil/Vec.h"

#include <vector>

namespace Kavro::Tests
{
inline std::vector<Vec2<double>> PretensionedDoubleTeeOutline()
{
    return {{-0.665, -0.8},  {-0.535, -0.8}, {-0.4975, -0.05}, {0.4975, -0.05},
            {0.535, -0.8},   {0.665, -0.8},  {0.7025, -0.05},  {1.2, -0.05},
            {1.2, 0.0},      {-1.2, 0.0},    {-1.2, -0.05},    {-0.7025, -0.05}};
}
} // namespace Kavro::Tests
