#pragma once

// The Windows registry, stood in for by two JSON files ("hives"):
//
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/Kavro/registry.json   ($XDG_CONFIG_HOME unset, empty or
//                       relative: ~/.config); folder created 0700, file 0600
//   HKEY_LOCAL_MACHINE  /etc/kavro/registry.json               file 0644; written by the
//                       installation (root), read by everyone
//
// SetRegistryHivePaths points both elsewhere (tests). Every call reads the hive afresh, so a
// value written by another process is seen at once. A write takes an advisory lock on
// "<hive>.lock" beside the hive, reads the hive again, writes the changed text to
// "<hive>.tmp" and renames it into place: a reader always sees a whole file, and two processes
// writing at once never lose each other's values. A temporary file left by a writer that died
// is simply replaced by the next writer. A missing hive is an empty one. A hive that does not
// read as the format below is never written: every call on it fails with ERROR_BADDB and the
// file is left as it is.
//
// Hive format (UTF-8 JSON; members in this order when written, unknown members refused):
//
//   { "format": "Kavro registry hive", "version": 1,
//     "values": [ VALUE... ],                      values of the root key (optional)
//     "keys": [ KEY... ] }                         sub-keys of the root key (optional)
//   KEY   = { "name": "Software", "values": [ VALUE... ], "keys": [ KEY... ] }
//   VALUE = { "name": "ShowWhatsNewDialog", "type": "REG_SZ", "data": "NO" }
//
//   type           data
//   REG_SZ,        the text without its terminating NUL; "terminated": false is added when the
//   REG_EXPAND_SZ  data was set without one
//   REG_DWORD      a number 0 to 4294967295
//   REG_MULTI_SZ   an array of the texts; data not of the form text NUL ... NUL NUL is kept
//                  exactly as one string holding its NULs
//
// "name" "" is the key's default value. Key names hold no backslash and at most 255
// characters. Key and value names compare without regard to case and keep the spelling they
// were created with; keys and values enumerate in the order they were created.
//
// String data is counted in bytes of wchar_t: 4 per character here, 2 on Windows. Value types
// other than the four above are refused with ERROR_INVALID_PARAMETER.

#include "win32/Types.h"

#include <cstdint>
#include <filesystem>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights. KEY_WOW64_* are accepted and ignored.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Options and dispositions of RegCreateKeyExW. A volatile key is stored like any other.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

/// Accepted by RegCreateKeyExW and not otherwise used: the hive files carry their own modes.
struct SECURITY_DESCRIPTOR
{
    BYTE revision = 0;
};
struct SECURITY_ATTRIBUTES
{
    DWORD nLength = sizeof(SECURITY_ATTRIBUTES);
    void* lpSecurityDescriptor = nullptr;
    BOOL bInheritHandle = 0;
};
inline constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
BOOL InitializeSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, DWORD revision);

struct FILETIME
{
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

/// Opens `subKey` (a path of names separated by backslashes; null or empty: `key` itself).
/// ERROR_FILE_NOT_FOUND when it does not exist; ERROR_ACCESS_DENIED when write access is asked
/// of a hive this process cannot write. *result is null on failure.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
/// Opens `subKey`, creating it and every missing key above it. `keyClass` and `security` are
/// ignored; `disposition` (may be null) tells whether the key was created.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition);
/// Reads a value (null or empty name: the default value). With `data` null and `size` given,
/// only the size is reported; a buffer too small gives ERROR_MORE_DATA and the size needed.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);
/// Writes a value, replacing one of the same name (whatever its letter case) in its place.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
/// The value at `index` in creation order; ERROR_NO_MORE_ITEMS past the last. `nameLength`
/// holds the buffer's room in characters and receives the name's length without its NUL.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPDWORD type, LPBYTE data, LPDWORD size);
/// The sub-key at `index` in creation order; ERROR_NO_MORE_ITEMS past the last. The class is
/// always empty and the time zero.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime);
/// Deletes `subKey` (not empty), which must have no sub-keys (ERROR_ACCESS_DENIED otherwise).
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
/// Closes a key opened by the calls above; the two roots close without effect.
LSTATUS RegCloseKey(HKEY key);

namespace Kavro::Win32
{

struct RegistryHivePaths
{
    std::filesystem::path user;    ///< HKEY_CURRENT_USER
    std::filesystem::path machine; ///< HKEY_LOCAL_MACHINE
};

/// The hive files in use: those set by SetRegistryHivePaths, or the default ones above.
RegistryHivePaths GetRegistryHivePaths();
/// Points the registry at other hive files (tests); empty paths return to the defaults.
void SetRegistryHivePaths(const RegistryHivePaths& paths);

} // namespace Kavro::Win32
