/*
 * Widens the text and passes it to the clipboard service, returning false also when no service is
 * available.
 */
#include "logic/detail/Clipboard.h"

#include "VmUtil/StringConv.h"
#include "win32/Services.h"

namespace Kavro::Util
{

bool CopyToClipboard(const std::string& text)
{
    const std::shared_ptr<Win32::IClipboard> clipboard = Win32::GetService<Win32::IClipboard>();
    return clipboard != nullptr && clipboard->SetText(to_wstring(text));
}

} // namespace Kavro::Util
