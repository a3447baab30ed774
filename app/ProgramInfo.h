#pragma once

// The texts of the page's start-up requests: the program's information and the recent-file
// list.

#include "VmData/ModelData.h"
#include "VmUtil/KavroString.h"
#include "support/InstallationIdentification.h"

#include <string>
#include <vector>

namespace Pellix
{

/// The user's preferences key of a program version (under HKEY_CURRENT_USER):
/// "Software\Kavro\Pellix\<fileVersion>\Preferences".
std::wstring PreferencesKey(const std::wstring& fileVersion);

/// "Development" for a development release; otherwise by installation type: "Internal",
/// "External", "Site", else "Invalid" (also without an identification).
std::string BuildTypeName(const Dunmere::Installation::CIdentification* identification);

/// {"version", "build", "buildType", "revision", "showWhatsNewDialog"} of the program with
/// these titles, the running installation's identification and the user's preferences.
std::wstring ProgramInfoJson(const Kavro::CProgTitles& titles);

/// [{"path", "filename", "lastAccessed"}...] of the non-empty entries of `files`.
/// "lastAccessed" (UTC "year-month-day", no leading zeros) only for a file whose times can
/// be read.
std::wstring RecentFilesJson(const std::vector<KavroString<wchar_t>>& files);

} // namespace Pellix
