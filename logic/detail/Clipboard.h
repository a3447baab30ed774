#pragma once

#include <string>

namespace Kavro::Util
{

/// Puts UTF-8 `text` on the clipboard through the system's clipboard service; false when the
/// clipboard refused it.
bool CopyToClipboard(const std::string& text);

} // namespace Kavro::Util
