#pragma once

#include "VmUtil/KavroString.h"
#include "VmUtil/Version.h"

namespace Kavro
{

/// Identifier of a name in the utility library's table of JSON names.
struct JsonNameID
{
    int id = 0;
};

/// Identifier of the storage name that every record header of the project files carries.
inline constexpr JsonNameID kProjectStorageNameID{1567};

/// The name of an identifier: 1567 is "Pellix", the storage name of the project files' records;
/// an identifier without a name gives the empty text.
inline KavroString<wchar_t> JsonName(JsonNameID name)
{
    return name.id == kProjectStorageNameID.id ? KavroString<wchar_t>(L"Pellix")
                                               : KavroString<wchar_t>();
}

/// The storage name made from a JSON name identifier.
inline Storage<KavroString<wchar_t>> StorageFrom(JsonNameID name)
{
    return Storage<KavroString<wchar_t>>(JsonName(name));
}

} // namespace Kavro
