#pragma once

#include "VmUtil/KavroString.h"

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro
{
namespace Util
{

/// A dotted version ("8.10.2"). Versions compare part by part as numbers, a missing part reading
/// as 0, so "8.10" > "8.4" and "8.4" == "8.4.0".
class CVersion
{
public:
    CVersion() = default;
    CVersion(int major, int minor) : m_parts{major, minor} {}
    CVersion(int major, int minor, int build, int revision) : m_parts{major, minor, build, revision}
    {
    }
    /// Parses a dotted text ("9.0.1"); a part reads as the number it starts with, 0 when it
    /// starts with none, and is clamped to [0, INT_MAX].
    explicit CVersion(std::wstring_view text);
    explicit CVersion(std::string_view text);

    int Major() const { return Part(0); }
    int Minor() const { return Part(1); }
    /// Part by index from 0; a missing part is 0.
    int Part(size_t index) const { return index < m_parts.size() ? m_parts[index] : 0; }
    size_t NumParts() const { return m_parts.size(); }

    /// The dotted text of the parts given ("8.4").
    std::wstring String() const;

    std::strong_ordering operator<=>(const CVersion& other) const;
    bool operator==(const CVersion& other) const { return (*this <=> other) == 0; }

private:
    std::vector<int> m_parts;
};

} // namespace Util

/// Identifiers of the fixed names the record files store.
enum JsonNameID : int
{
    JSON_NAME_PELLIX_RESULTS = 1567, ///< "PellixResults": the storage name of result records
};

/// The text of a name identifier; throws std::invalid_argument for a value without a name.
KavroString<wchar_t> JsonName(JsonNameID id);

/// The storage name carried by a record header. Converts to the name itself, so it can be
/// passed wherever the name is expected.
template <class S> struct Storage
{
    S name;
    Storage() = default;
    explicit Storage(S value) : name(std::move(value)) {}
    /// The name of a fixed identifier (`JsonName`).
    explicit Storage(const JsonNameID& id) : name(JsonName(id)) {}
    operator const S&() const { return name; }
    bool operator==(const Storage&) const = default;
};

} // namespace Kavro
