/*
 * Reads and writes typed registry values, deletes key trees and keeps per-user copies of machine
 * settings in step. The queries get their bytes from ReadValue and check the type before they
 * interpret them; numbers of 64 bits travel as text through the string functions.
 * ReadRegistryString and WriteRegistryString put one open and one close around a single operation.
 * ReadRemoteConfigurableString is built from those two and works on a value and its stamp, under
 * the machine root and the user root. Nothing is cached here, so a repeated read goes to the
 * registry again.
 */
#include "support/Registry.h"

#include "support/BaseUtil.h"
#include "support/InstallationIdentification.h"
#include "support/Maintenance.h"

#include <cstring>

namespace Dunmere
{

namespace
{

/// The raw bytes and type of a value; false when it cannot be read.
bool ReadValue(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data)
{
    // The first call has no buffer and only gives the size; the second fetches the bytes. If the
    // value grows between the two, the second call fails and the result is false.
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // Room for a terminating NUL that the stored data may lack.
    std::vector<BYTE> buffer(size + sizeof(wchar_t));
    DWORD read = size;
    if (RegQueryValueExW(key, name, nullptr, &type, buffer.data(), &read) != ERROR_SUCCESS)
        return false;
    // The second call reports the bytes it really wrote, fewer than the first size if the value
    // shrank meanwhile. Swapping last keeps the caller's vector untouched on failure.
    buffer.resize(read);
    data.swap(buffer);
    return true;
}

// Drops an incomplete character at the end: with 4-byte characters, 10 bytes give 2. NULs are
// kept, because the string and multi-string queries treat them differently.
std::wstring CharactersOf(const std::vector<BYTE>& data)
{
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
}

void CloseKey(HKEY hkRegistryKey)
{
    DUNMERE_VERIFY(RegCloseKey(hkRegistryKey) == ERROR_SUCCESS);
}

// Works depth first, because RegDeleteKeyW removes only a key without sub-keys. It stops at the
// first failure and returns that code; sub-keys deleted by then stay deleted.
LSTATUS DeleteTree(HKEY parent, const wchar_t* subKey)
{
    HKEY key = nullptr;
    LSTATUS result = RegOpenKeyExW(parent, subKey, 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &key);
    if (result != ERROR_SUCCESS)
        return result;
    for (;;)
    {
        wchar_t child[256] = {};
        // Set again in each round, since the call replaces it with the length of the name found.
        // 256 leaves room for the longest key name, 255 characters, and its NUL.
        DWORD length = 256;
        // The index stays 0 because deleting a child moves the next one to the front. Counting up
        // over a, b, c would delete a, then find c at index 1 and miss b.
        result = RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
        {
            result = RegDeleteKeyW(parent, subKey);
            break;
        }
        if (result != ERROR_SUCCESS)
            break;
        result = DeleteTree(key, child);
        if (result != ERROR_SUCCESS)
            break;
    }
    // Success and failure both end here, so each level of the recursion releases its own handle. A
    // failed open has already returned with nothing to close.
    RegCloseKey(key);
    return result;
}

} // namespace

// The two modes give different rights: KEY_READ for opening, KEY_WRITE for creating. A handle made
// with `create` lacks the right to query values, so reading back needs a second open.
bool OpenRegistryKey(HKEY root, const wchar_t* subKey, HKEY& key, bool create, DWORD options)
{
    HKEY opened = nullptr;
    LSTATUS result = ERROR_SUCCESS;
    if (!create)
    {
        result = RegOpenKeyExW(root, subKey, 0, KEY_READ, &opened);
    }
    else
    {
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SECURITY_ATTRIBUTES security;
        security.lpSecurityDescriptor = &descriptor;
        security.bInheritHandle = 0;
        wchar_t emptyClass[1] = {L'\0'};
        result = RegCreateKeyExW(root, subKey, 0, emptyClass, options, KEY_WRITE, &security,
                                 &opened, nullptr);
    }
    if (result != ERROR_SUCCESS)
        return false;
    key = opened;
    return true;
}

bool QueryRegistryString(HKEY key, const wchar_t* name, std::wstring& value)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadValue(key, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::wstring text = CharactersOf(data);
    // Without a NUL, find gives npos, the largest size, and min keeps the whole text. Data stored
    // without a terminator is therefore accepted.
    text.resize(std::min(text.size(), text.find(L'\0')));
    value = std::move(text);
    return true;
}

bool SetRegistryString(HKEY key, const wchar_t* name, const wchar_t* text, DWORD type)
{
    // A null text is stored as an empty string, which still takes one character for its NUL; "abc"
    // takes 4.
    const wchar_t* stored = text != nullptr ? text : L"";
    const auto bytes = static_cast<DWORD>(sizeof(wchar_t) * (std::wcslen(stored) + 1));
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(stored), bytes) ==
           ERROR_SUCCESS;
}

bool QueryRegistryDWORD(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    // The type alone does not fix the size of the data, so the size is checked before the copy
    // below relies on it.
    if (!ReadValue(key, name, type, data) || type != REG_DWORD || data.size() != sizeof(DWORD))
        return false;
    std::memcpy(&value, data.data(), sizeof(DWORD));
    return true;
}

bool QueryRegistryBool(HKEY key, const wchar_t* name, bool& value)
{
    DWORD number = 0;
    if (!QueryRegistryDWORD(key, name, number))
        return false;
    value = number == 1;
    return true;
}

bool QueryRegistryMultiString(HKEY key, const wchar_t* name, std::vector<std::wstring>& values)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadValue(key, name, type, data) || type != REG_MULTI_SZ)
        return false;
    const std::wstring text = CharactersOf(data);
    std::size_t start = 0;
    // For "a", NUL, "bc", NUL, NUL: start 0 and end 1 give "a", start 2 and end 4 give "bc", and
    // at start 5 the empty string stops the loop. If the last NUL is lacking, end falls back to
    // the text size and the last string is still taken.
    while (start < text.size())
    {
        const std::size_t end = std::min(text.find(L'\0', start), text.size());
        // An empty string ends the list; data that begins with one is an empty list.
        if (end == start)
            break;
        values.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// Goes through the string query, so a number stored as REG_DWORD gives false here.
bool QueryRegistryInt64(HKEY key, const wchar_t* name, std::int64_t& value)
{
    std::wstring text;
    if (!QueryRegistryString(key, name, text))
        return false;
    return StringToInt64(text.c_str(), value);
}

bool SetRegistryInt64(HKEY key, const wchar_t* name, std::int64_t value)
{
    const std::wstring text = NumberToString(static_cast<long long>(value));
    return SetRegistryString(key, name, text.c_str(), REG_SZ);
}

bool SetRegistryDWORD(HKEY key, const wchar_t* name, DWORD value, DWORD type)
{
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

std::vector<std::wstring> EnumerateRegistryValues(HKEY root, const wchar_t* subKey)
{
    std::vector<std::wstring> names;
    if (subKey == nullptr || *subKey == L'\0')
        return names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    std::vector<wchar_t> name(16383 + 1);
    for (DWORD index = 0;; ++index)
    {
        // Passes the room in and gets the name's length back. Without the reset, a short name
        // would limit the room for the next one.
        DWORD length = 16383;
        // Any failure ends the walk, not just the end of the list; the names found so far are
        // still returned.
        if (RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name.data(), length);
    }
    RegCloseKey(key);
    return names;
}

LSTATUS DeleteRegistryTree(HKEY root, const wchar_t* subKey)
{
    // Keeps an empty name from DeleteTree, where opening it would give `root` itself and the loop
    // would delete the keys below it.
    if (subKey == nullptr || *subKey == L'\0')
        return ERROR_BADKEY;
    return DeleteTree(root, subKey);
}

bool ReadRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* name, std::wstring& value)
{
    HKEY key = nullptr;
    if (!OpenRegistryKey(root, subKey, key, false))
        return false;
    const bool read = QueryRegistryString(key, name, value);
    CloseKey(key);
    return read;
}

bool WriteRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* name, const wchar_t* text)
{
    HKEY key = nullptr;
    if (!OpenRegistryKey(root, subKey, key, true, REG_OPTION_NON_VOLATILE))
        return false;
    const bool written = SetRegistryString(key, name, text, REG_SZ);
    CloseKey(key);
    return written;
}

std::wstring GetDefaultApplicationKeyName()
{
    std::wstring product = Installation::GetIdentifiedProductName();
    return product.empty() ? GetApplicationName() : product;
}

std::wstring GetRemoteConfigurableKey(const wchar_t* application)
{
    const std::wstring name = application != nullptr && *application != L'\0'
                                  ? std::wstring(application)
                                  : GetDefaultApplicationKeyName();
    return L"Software\\Kavro\\" + name + L"\\Remote Configurable";
}

bool ReadRemoteConfigurableString(const wchar_t* name, std::wstring& value,
                                  const wchar_t* application)
{
    const std::wstring key = GetRemoteConfigurableKey(application);
    const std::wstring stampsKey = key + L"\\Stamps";

    std::wstring machineStamp;
    std::wstring machineValue;
    // Both reads must succeed: a machine stamp without a value, or a value without a stamp, leaves
    // the user's copy alone.
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, stampsKey.c_str(), name, machineStamp) &&
        ReadRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), name, machineValue))
    {
        std::wstring userStamp;
        const bool haveUserStamp =
            ReadRegistryString(HKEY_CURRENT_USER, stampsKey.c_str(), name, userStamp);
        // Stamps are compared for equality, not age. With "7" on the machine, a user stamp of "6"
        // or "8" causes a copy, while "7" keeps whatever the user has stored since.
        if (!haveUserStamp || userStamp != machineStamp)
        {
            // A failed copy is not an error: the user's read below decides.
            WriteRegistryString(HKEY_CURRENT_USER, key.c_str(), name, machineValue.c_str());
            // Written after the value: if the process ends between the two writes, the stamps
            // still differ and the next read copies again.
            WriteRegistryString(HKEY_CURRENT_USER, stampsKey.c_str(), name, machineStamp.c_str());
        }
    }
    return ReadRegistryString(HKEY_CURRENT_USER, key.c_str(), name, value);
}

} // namespace Dunmere
