#pragma once

// Uniform wrappers over the registry (win32/Registry.h) and the library's remote-configurable
// settings: values an administrator sets for every user under HKEY_LOCAL_MACHINE, of which each
// user gets a copy under HKEY_CURRENT_USER.
//
// Every operation answering bool gives true on success; on false its out-argument is left as it
// was. Nothing throws. The caller closes a key opened by OpenRegistryKey with RegCloseKey.

#include "win32/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Dunmere
{

/// `create` false: opens `subKey` for reading. `create` true: opens it for writing, creating it
/// and any missing key above it with `options` (REG_OPTION_NON_VOLATILE).
bool OpenRegistryKey(HKEY root, const wchar_t* subKey, HKEY& key, bool create,
                     DWORD options = REG_OPTION_NON_VOLATILE);

/// A REG_SZ or REG_EXPAND_SZ value as stored (an expand string is not expanded), up to its first
/// NUL. Any other type gives false.
bool QueryRegistryString(HKEY key, const wchar_t* name, std::wstring& value);
/// Stores `text` with its terminating NUL as a value of `type` (REG_SZ or REG_EXPAND_SZ).
bool SetRegistryString(HKEY key, const wchar_t* name, const wchar_t* text, DWORD type = REG_SZ);

/// A REG_DWORD value; any other type gives false.
bool QueryRegistryDWORD(HKEY key, const wchar_t* name, DWORD& value);
/// A REG_DWORD value: true when it is exactly 1, false for any other number.
bool QueryRegistryBool(HKEY key, const wchar_t* name, bool& value);
/// Appends the strings of a REG_MULTI_SZ value to `values` (not emptied first). An empty list
/// appends nothing.
bool QueryRegistryMultiString(HKEY key, const wchar_t* name, std::vector<std::wstring>& values);
/// A string value holding an optional minus sign and decimal digits, nothing else.
bool QueryRegistryInt64(HKEY key, const wchar_t* name, std::int64_t& value);
/// Stores the decimal text of `value` as REG_SZ.
bool SetRegistryInt64(HKEY key, const wchar_t* name, std::int64_t value);
/// Stores the four bytes of `value` with `type`.
bool SetRegistryDWORD(HKEY key, const wchar_t* name, DWORD value, DWORD type = REG_DWORD);

/// The value names of a key in the order they were created; empty for a null or empty sub-key
/// name or a key that cannot be opened.
std::vector<std::wstring> EnumerateRegistryValues(HKEY root, const wchar_t* subKey);
/// Deletes the key and every key below it: 0, or the registry's error code. A null or empty
/// name gives ERROR_BADKEY (1010) and deletes nothing.
LSTATUS DeleteRegistryTree(HKEY root, const wchar_t* subKey);

/// Opens the key for reading, QueryRegistryString, closes it.
bool ReadRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* name, std::wstring& value);
/// Opens or creates the key, stores `text` as REG_SZ, closes it.
bool WriteRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* name,
                         const wchar_t* text);

/// The product name of the running module's identification, else the application name the
/// library was started with.
std::wstring GetDefaultApplicationKeyName();
/// "Software\Kavro\<application>\Remote Configurable"; null or empty: the default application.
std::wstring GetRemoteConfigurableKey(const wchar_t* application);

/// Brings the user's copy of a remote-configurable value up to date and reads it.
///
/// The machine value and its stamp (same name, in the sub-key "Stamps") are read under
/// HKEY_LOCAL_MACHINE. When both exist and the user's stamp differs from the machine's (or is
/// missing), the machine value and stamp are copied over the user's. The result is always the
/// read of the user's value: the machine copy only replaces it when its stamp changed, and a user
/// value without a machine value is simply read.
bool ReadRemoteConfigurableString(const wchar_t* name, std::wstring& value,
                                  const wchar_t* application = nullptr);

} // namespace Dunmere
