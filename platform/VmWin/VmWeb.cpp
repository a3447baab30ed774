/*
 * Looks up the home page in the installation settings.
 */
#include "VmWin/VmWeb.h"

#include "win32/Settings.h"

namespace Kavro::VmWeb
{

KavroString<wchar_t> KavroHomePage()
{
    return Win32::GetInstallationSettings().homePage;
}

} // namespace Kavro::VmWeb
