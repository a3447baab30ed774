#pragma once

// The Win32 scalar types, handles and result codes that the registry and version calls of this
// folder use. Only what those calls need is here; the values are Windows' own, so code written
// against the Windows API compares and passes them unchanged.
//
// One difference to keep in mind: wide text is wchar_t, which on Linux is 32 bits (UTF-32), so
// a byte count of string data is 4 bytes per character where Windows has 2.

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using LSTATUS = LONG;
using BOOL = int;
using UINT = unsigned int;
using REGSAM = DWORD;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;

// TRUE and FALSE are left out on purpose: GLib defines them as macros. A BOOL is 1 or 0.

// Result codes (winerror.h values).
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_BUFFER_OVERFLOW = 111;
inline constexpr LSTATUS ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LSTATUS ERROR_BAD_PATHNAME = 161;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_BADDB = 1009;
inline constexpr LSTATUS ERROR_BADKEY = 1010;
inline constexpr LSTATUS ERROR_CANTREAD = 1012;
inline constexpr LSTATUS ERROR_CANTWRITE = 1013;
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;
inline constexpr LSTATUS ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr LSTATUS ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr LSTATUS ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

/// The calling thread's last error, set by the calls that report failure through a BOOL or a
/// zero result (the version calls); the registry calls return their code instead.
DWORD GetLastError();
void SetLastError(DWORD error);
