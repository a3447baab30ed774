#pragma once

// Windows' special folders, the paths of the program and its libraries, and the per-user state
// folder.
//
// Special folders (GetSpecialFolder). An XDG variable counts only when it holds an absolute
// path; otherwise its default under the home folder is used:
//
//   kind                            value   folder
//   CSIDL_PERSONAL                  0x0005  $XDG_DOCUMENTS_DIR, default ~/Documents
//   CSIDL_APPDATA                   0x001A  $XDG_CONFIG_HOME, default ~/.config
//   CSIDL_LOCAL_APPDATA             0x001C  $XDG_DATA_HOME, default ~/.local/share
//   CSIDL_COMMON_APPDATA            0x0023  /var/lib
//   CSIDL_WINDOWS                   0x0024  /usr
//   CSIDL_SYSTEM                    0x0025  /usr/lib
//   CSIDL_PROGRAM_FILES             0x0026  /opt
//   CSIDL_PROGRAM_FILES_COMMON      0x002B  /usr/share
//   CSIDL_PROGRAM_FILES_COMMONX86   0x002C  /usr/share
//
// Any other kind, or a home folder that cannot be found for the per-user kinds, gives an empty
// path. Folders are not created here.
//
// The per-user state folder (diagnostics, crash backtraces) is $XDG_STATE_HOME/Kavro, default
// ~/.local/state/Kavro: never a shared temporary folder.

#include <filesystem>
#include <system_error>

namespace Kavro::Win32
{

inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002B;
inline constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 0x002C;

/// The folder of a special-folder kind by the table above; empty when there is none.
std::filesystem::path GetSpecialFolder(int csidl);

/// The running program's file (/proc/self/exe); empty when it cannot be read.
std::filesystem::path GetProgramPath();

/// The file of the library (or program) whose code or data holds `address`, the program for its
/// instance handle; empty when no loaded module holds it.
std::filesystem::path GetModulePath(const void* address);

/// The path of the per-user state folder, neither created nor checked; empty when no home
/// folder is known.
std::filesystem::path GetUserStateFolderPath();

/// The per-user state folder, created (with any missing folder above it) mode 0700 when
/// missing. It must be a real folder, not a symbolic link, owned by this user; access for
/// others is taken away. Empty, with `error` set, when that cannot be had.
std::filesystem::path GetUserStateFolder(std::error_code& error);

} // namespace Kavro::Win32
