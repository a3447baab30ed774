#include "VmUtil/PathText.h"

#include "VmUtil/StringConv.h"

namespace Kavro
{

std::filesystem::path PathFromWide(std::wstring_view wide)
{
    // A narrow string is the native form: taken byte for byte, with no conversion.
    return std::filesystem::path(to_string(wide));
}

std::wstring WideFromPath(const std::filesystem::path& path)
{
    return to_wstring(path.native());
}

std::wstring WideFileName(std::wstring_view path)
{
    return WideFromPath(PathFromWide(path).filename());
}

} // namespace Kavro
