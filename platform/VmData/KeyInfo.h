#pragma once

#include "VmUtil/KavroString.h"
#include "VmUtil/Version.h"

#include <cstdint>

namespace Kavro::Data
{

/// Module key of the record file: a 32-bit number that names what a module holds (402000 is the
/// basic analysis result, ...).
using Key = std::int32_t;

/// Key parameters: what a module header carries.
struct CKeyParam
{
    /// The module key.
    Key key = 0;
    /// The number of records (objects) of the module.
    int count = 0;
    /// The module version: major is the binary-form number, minor the text-form number.
    Util::CVersion version{1, 1};
    /// The module's name, shown in messages about the module.
    KavroString<wchar_t> name;
    /// The storage name of the module.
    KavroString<wchar_t> storage;

    bool operator==(const CKeyParam&) const = default;
};

/// The key parameters the library registers for a key: its name and current version, count 0 and
/// an empty storage name. A key the library does not register gets the name "Module <key>" and
/// version 1.1.
CKeyParam KeyInfo(Key key);

} // namespace Kavro::Data
