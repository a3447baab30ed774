#pragma once

// Where a well-known folder or file lies: one operation, GetLocation, over a fixed list of kinds.
//
// Kinds below LOCATION_FILES are folders and always end with "/"; kinds above it are files.
// Every non-empty answer is absolute ("." and ".." resolved in the text). The markers
// LOCATION_DIRS and LOCATION_FILES, and any kind outside 1 to 28, give empty text (and an
// assertion report while reports are on).
//
// The answers on this system ($XDG_* variables count when they hold an absolute path; "~" is
// the user's home folder):
//
//   kind  name                              answer
//    1    LOCATION_DIR_PROGRAM              folder of the running module (kind 26)
//    2    LOCATION_DIR_INSTALLATION         kind 1, or the folder above it when kind 1 (links
//                                           resolved) is itself named "Components", in any
//                                           letter case
//    3    LOCATION_DIR_HELPDOCS             redirection "HelpDocs", else kind 2 + "HelpDocs/"
//    4    LOCATION_DIR_DOMAINSETTINGS       GetDomainSettingsDirectory
//    5    LOCATION_DIR_TEMP                 GetTempDirectory
//    6    LOCATION_DIR_USERAPPDATA          $XDG_CONFIG_HOME/, default ~/.config/
//    7    LOCATION_DIR_USERLOCALAPPDATA     $XDG_DATA_HOME/, default ~/.local/share/
//    8    LOCATION_DIR_USERKAVRODATA        kind 6 + "Kavro/"
//    9    LOCATION_DIR_USERLOCALKAVRODATA   kind 7 + "Kavro/"
//   10    LOCATION_DIR_USERVEKTRELDATA      kind 6 + "Vektrel/"
//   11    LOCATION_DIR_COMMONKAVRO          /usr/share/Kavro/
//   12    LOCATION_DIR_COMMONKAVRO64        machine registry value "CommonW6432Dir" of
//                                           "SOFTWARE\Microsoft\Windows\CurrentVersion" +
//                                           "/Kavro/" when set, else /usr/share/Kavro/
//   13    LOCATION_DIR_COMMONKAVRO32        /usr/share/Kavro/
//   14    LOCATION_DIR_WINDOWS              /usr/
//   15    LOCATION_DIR_SYSTEM               /usr/lib/
//   16    LOCATION_DIR_COMMONFILES          /usr/share/
//   17    LOCATION_DIR_PROGRAMFILES         /opt/
//   18    LOCATION_DIR_COMMONAPPDATA        /var/lib/
//   19    LOCATION_DIR_COMMONKAVRODATA      /var/lib/Kavro/
//   20    LOCATION_DIR_DOCUMENTS            $XDG_DOCUMENTS_DIR/, default ~/Documents/
//   22    LOCATION_FILE_VEKTRELHELP         kind 3 + "Vektrel.hlp"
//   23    LOCATION_FILE_WORKINGLOG          GetWorkingLogPath(GetModuleName()):
//                                           <diagnostics folder><module>.<S>_<T>_<pid>.log
//   24    LOCATION_FILE_FINALLOG            GetFinalLogPath(GetModuleName()):
//                                           <diagnostics folder><module>.log
//   25    LOCATION_FILE_LOG                 as kind 23
//   26    LOCATION_FILE_MODULE              the running module's file (read once per process)
//   27    LOCATION_FILE_DOMAINSETTINGS      kind 4 + "DomainSettings.txt"
//   28    LOCATION_FILE_STANDARDSETTINGS    redirection "support", else kind 2 + "support/",
//                                           + "StandardSettings.txt"
//
// The diagnostics folder is "Kavro Diagnostics/" in the per-user state folder
// ($XDG_STATE_HOME/Kavro/, default ~/.local/state/Kavro/; see Diagnostics.h).
//
// Folders found through redirections and the domain settings are only ever read as data:
// nothing found there is loaded or run.

#include <string>

namespace Dunmere
{

inline constexpr int LOCATION_DIRS = 0;
inline constexpr int LOCATION_DIR_PROGRAM = 1;
inline constexpr int LOCATION_DIR_INSTALLATION = 2;
inline constexpr int LOCATION_DIR_HELPDOCS = 3;
inline constexpr int LOCATION_DIR_DOMAINSETTINGS = 4;
inline constexpr int LOCATION_DIR_TEMP = 5;
inline constexpr int LOCATION_DIR_USERAPPDATA = 6;
inline constexpr int LOCATION_DIR_USERLOCALAPPDATA = 7;
inline constexpr int LOCATION_DIR_USERKAVRODATA = 8;
inline constexpr int LOCATION_DIR_USERLOCALKAVRODATA = 9;
inline constexpr int LOCATION_DIR_USERVEKTRELDATA = 10;
inline constexpr int LOCATION_DIR_COMMONKAVRO = 11;
inline constexpr int LOCATION_DIR_COMMONKAVRO64 = 12;
inline constexpr int LOCATION_DIR_COMMONKAVRO32 = 13;
inline constexpr int LOCATION_DIR_WINDOWS = 14;
inline constexpr int LOCATION_DIR_SYSTEM = 15;
inline constexpr int LOCATION_DIR_COMMONFILES = 16;
inline constexpr int LOCATION_DIR_PROGRAMFILES = 17;
inline constexpr int LOCATION_DIR_COMMONAPPDATA = 18;
inline constexpr int LOCATION_DIR_COMMONKAVRODATA = 19;
inline constexpr int LOCATION_DIR_DOCUMENTS = 20;
inline constexpr int LOCATION_FILES = 21;
inline constexpr int LOCATION_FILE_VEKTRELHELP = 22;
inline constexpr int LOCATION_FILE_WORKINGLOG = 23;
inline constexpr int LOCATION_FILE_FINALLOG = 24;
inline constexpr int LOCATION_FILE_LOG = 25;
inline constexpr int LOCATION_FILE_MODULE = 26;
inline constexpr int LOCATION_FILE_DOMAINSETTINGS = 27;
inline constexpr int LOCATION_FILE_STANDARDSETTINGS = 28;

/// The location of a kind by the table above; empty for the markers and unknown kinds.
std::wstring GetLocation(int iWhere);

/// The first existing folder of, in order: the remote-configurable value "Domain Settings";
/// the installation setting "DomainSettingsFolder" (see win32/Settings.h; skipped when unset,
/// and for the application "Relaymark"); the installation folder + "../DomainSettings"; the
/// installation folder + "../../DomainSettings". When none exists, the last of them.
std::wstring GetDomainSettingsDirectory();

/// The first writable folder of $TEMP, $TMP, $TMPDIR (each when set and not empty) and "/tmp",
/// with a trailing "/"; empty when none is writable.
std::wstring GetTempDirectory();

/// `path` ending with exactly one more "/" when it did not end with one; "" gives "/".
std::wstring AddTrailingBackslash(const std::wstring& path);

/// The running module's file name (links resolved), without its folder.
std::wstring GetModuleName();

namespace detail
{
/// The installation folder for a program folder: the folder above when the program folder's
/// last component is "Components" in any letter case, else the program folder itself.
std::wstring InstallationFolderOf(const std::wstring& programFolder);
/// Replaces the cached path of the running module (tests); empty reads it again.
void SetModulePathForTesting(const std::wstring& path);
} // namespace detail

} // namespace Dunmere
