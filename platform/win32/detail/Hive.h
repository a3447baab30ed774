#pragma once

// The in-memory form of one registry hive and its JSON text. No file access here: the registry
// calls read and write the files; this part turns text into keys and back, and is what the
// hive fuzz harness exercises.

#include "win32/Types.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro::Win32::detail
{

/// Longest key name, longest value name and deepest key path the registry accepts (Windows'
/// own limits).
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr std::size_t kMaxKeyDepth = 512;
/// Largest hive text read; a larger file is treated as damaged rather than read into memory.
inline constexpr std::size_t kMaxHiveBytes = 16u << 20;

struct HiveValue
{
    std::wstring name; ///< as first written; compared without regard to case
    DWORD type = 0;
    std::vector<BYTE> data; ///< exactly the bytes given when the value was set
};

struct HiveKey
{
    std::wstring name;             ///< as first written; compared without regard to case
    std::vector<HiveValue> values; ///< in the order they were first set
    std::vector<std::unique_ptr<HiveKey>> keys; ///< in the order they were created

    HiveKey* FindKey(std::wstring_view keyName);
    const HiveKey* FindKey(std::wstring_view keyName) const;
    HiveValue* FindValue(std::wstring_view valueName);
    const HiveValue* FindValue(std::wstring_view valueName) const;
};

/// Whether `type` is one the registry stores (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_MULTI_SZ)
/// and `size` bytes are valid data for it.
bool IsStorableValue(DWORD type, std::size_t size);

/// Reads a hive's text. Empty text (or only blanks) is an empty hive. Returns null and sets
/// `error` for anything else that is not exactly the format described in Registry.h.
std::unique_ptr<HiveKey> ParseHive(std::string_view text, std::string& error);

/// The hive's text, which ParseHive reads back to the same keys and values.
std::string SerializeHive(const HiveKey& root);

} // namespace Kavro::Win32::detail
