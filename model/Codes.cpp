#include "model/Codes.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/PellixExceptions.h"
#include "win32/Log.h"

#include <optional>
#include <string>
#include <string_view>

namespace Kavro::Data::Pellix9
{

std::shared_ptr<Design::CConcCodeData> ConcreteCode::Pointer() const
{
    return std::shared_ptr<Design::CConcCodeData>(Design::ConcCodePtr(Code()));
}

Codes::Codes() : Codes(KavroString<wchar_t>(L"EC2_GB_04")) {}

Codes::Codes(KavroString<wchar_t> name)
{
    // A name the data library does not know leaves the code unset; callers that must reject it
    // read the code from JSON instead.
    static_cast<void>(concrete.SetCode(name));
}

Codes::Codes(ConcCode code)
{
    static_cast<void>(concrete.SetCode(code));
}

Codes::Codes(const rapidjson::Value& json)
{
    if (!json.IsObject())
        return;
    const std::optional<std::string_view> given = Util::JSONUtility::TextMember(json, "concrete");
    if (!given)
        return;
    const std::string name(*given);
    // Read as written, the empty name would make a message with nothing in the gap where the
    // code's name stands.
    if (name.find_first_not_of(" \t\r\n") == std::string::npos)
        throw Pellix::UnsupportedDesignCodeException(
            "The design code (\"codes.concrete\") is " +
                std::string(name.empty() ? "empty" : "blank") +
                ": the project names no design code to solve its sections by.",
            name);
    Design::CConcCode code;
    if (!code.SetCode(cstr(name)))
        throw Pellix::UnsupportedDesignCodeException(
            "The design code " + Win32::LogSafe(name) +
                " is not supported in this version of Pellix.",
            name);
    concrete = ConcreteCode(code);
}

rapidjson::Value Codes::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value json(rapidjson::kObjectType);
    json.AddMember("concrete", CStrToRJ(concrete.String(), allocator), allocator);
    return json;
}

} // namespace Kavro::Data::Pellix9
