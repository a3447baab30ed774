#pragma once

#include <string_view>

namespace Kavro::LegacyData
{

/// The words the older text files write for a yes/no setting, as the readers' patterns.
inline constexpr std::wstring_view kYesRead = L"YES|Y";
inline constexpr std::wstring_view kNoRead = L"NO|N";

} // namespace Kavro::LegacyData
