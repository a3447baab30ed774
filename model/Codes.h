#pragma once

#include "PxExport.h"
#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "VmData/Enums.h"
#include "VmUtil/KavroString.h"

#include <rapidjson/document.h>

#include <memory>

namespace Kavro::Data::Pellix9
{

/// The selected concrete design code: the data library's code value and country, used through
/// the base's operations (`String`, `Code`, `IsEurocode` ...).
struct PXDATA_API ConcreteCode : public Design::CConcCode
{
    /// The unset code: value 0, country -1.
    ConcreteCode() = default;
    explicit ConcreteCode(const Design::CConcCode& code) : Design::CConcCode(code) {}

    /// A new design-code data object for this code, deleted with its last owner. Every call
    /// makes a new object, so callers on different threads never share one.
    std::shared_ptr<Design::CConcCodeData> Pointer() const;
};

/// The design-code selection of a project, written in JSON as {"concrete": name}.
struct PXDATA_API Codes
{
    /// The code "EC2_GB_04".
    Codes();
    /// The code named `name`; a name the data library does not offer leaves the code unset.
    explicit Codes(KavroString<wchar_t> name);
    /// The code numbered `code`; a number not offered leaves the code unset.
    explicit Codes(ConcCode code);
    /// The code named by the string member "concrete" of an object; the unset code for any
    /// other value (not an object, no such member, not a string).
    /// @throws Pellix::UnsupportedDesignCodeException for a name the data library does not offer.
    explicit Codes(const rapidjson::Value& json);

    /// {"concrete": the code's key text}.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;

    ConcreteCode concrete;
};

} // namespace Kavro::Data::Pellix9
