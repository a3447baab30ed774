#pragma once

// Helpers shared by the tests of the section data.

#include "VmData/CConcCodeData.h"
#include "VmData/CMatModel.h"
#include "VmData/Enums.h"

#include <memory>

namespace Kavro::VmDataTest
{

/// Coordinates are O(1) m and the sums of a few of their products are exact up to a few
/// roundings per vertex.
inline constexpr double kExact = 1e-12;

inline constexpr double kMPa = 1.0e6;

inline std::unique_ptr<Data::Design::CConcCodeData> Code(int id)
{
    return std::unique_ptr<Data::Design::CConcCodeData>(Data::Design::ConcCodePtr(id));
}

inline Data::Design::CMatInfo Info(int compression, int tension, int state, int term = 1,
                                   double creep = 0.0, int tensionSetting = 1, double ratio = 1.0)
{
    return Data::Design::CMatInfo(Data::Design::CMatModel::FromInts(compression, tension),
                                  static_cast<Data::LoadState>(state),
                                  static_cast<Data::LoadTerm>(term), creep,
                                  static_cast<Data::MatTension>(tensionSetting), ratio);
}

} // namespace Kavro::VmDataTest
