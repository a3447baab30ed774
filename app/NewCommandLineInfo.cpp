/*
 * Spots the embedded browser's renderer processes during command-line parsing, and reads the
 * project file name out of the parsed result.
 */
#include "app/NewCommandLineInfo.h"

#include "VmUtil/StringConv.h"

void CNewCommandLineInfo::ParseParam(const wchar_t* param, BOOL flag, BOOL last)
{
    // Null is tested first because a wstring_view cannot be built from it.
    if (param != nullptr && std::wstring_view(param) == L"-type=renderer")
        m_isRendererProcess = true;
    CCommandLineInfo::ParseParam(param, flag, last);
}

namespace Pellix
{
std::optional<std::wstring> CommandLineProjectFile(const CCommandLineInfo& info)
{
    const std::wstring_view name = Kavro::TrimView(info.m_strFileName);
    if (name.empty())
        return std::nullopt;
    return std::wstring(name);
}
} // namespace Pellix
