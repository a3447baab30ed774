#include "model/ModelId.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/detail/JsonRead.h"
#include "win32/Log.h"

#include <boost/lexical_cast.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cstddef>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>

namespace Kavro::Data
{

namespace
{
// The generator is created on first use (thread-safe static initialisation) and seeded from the
// system's random device. A Mersenne twister has no internal locking, so every draw holds the
// lock: two documents created on different threads must never share or corrupt its state.
boost::uuids::uuid NewRandomId()
{
    static std::mutex mutex;
    static boost::uuids::random_generator_mt19937 generator;
    const std::lock_guard lock(mutex);
    return generator();
}

/// A UUID text that does not read: still the cast error that readers of an identity expect,
/// with a message that names the member and shows the text.
class InvalidUuidText : public boost::bad_lexical_cast
{
public:
    explicit InvalidUuidText(std::string message)
        : boost::bad_lexical_cast(typeid(std::string), typeid(boost::uuids::uuid)),
          m_message(std::move(message))
    {
    }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

/// Most characters of a refused text that a message shows.
constexpr std::size_t kShownCharacters = 60;

boost::uuids::uuid UuidFromText(const rapidjson::Value& text, const char* key)
{
    const std::string value(text.GetString(), text.GetStringLength());
    try
    {
        return boost::lexical_cast<boost::uuids::uuid>(value);
    }
    catch (const boost::bad_lexical_cast&)
    {
        throw InvalidUuidText("The model identity's \"" + std::string(key) + "\" is '" +
                              Win32::LogSafe(value, kShownCharacters) +
                              "', which is not a UUID (32 hexadecimal digits in groups of 8, 4, "
                              "4, 4 and 12, such as 0f8fad5b-d9cb-469f-a165-70867728950e).");
    }
}

using Pellix9::detail::StringMember;
} // namespace

std::string UuidText(const boost::uuids::uuid& id)
{
    return boost::uuids::to_string(id);
}

ModelId::ModelId() : m_root_id(NewRandomId())
{
    m_id = NewRandomId();
}

ModelId::ModelId(boost::uuids::uuid id, std::optional<boost::uuids::uuid> parent,
                 boost::uuids::uuid root)
    : m_id(id), m_parent_id(parent), m_root_id(root)
{
}

ModelId::ModelId(const rapidjson::Value& json)
    : m_id(boost::uuids::nil_uuid()), m_root_id(boost::uuids::nil_uuid())
{
    if (!json.IsObject())
        return;
    if (const rapidjson::Value* text = StringMember(json, "modelId"))
        m_id = UuidFromText(*text, "modelId");
    if (const rapidjson::Value* text = StringMember(json, "parentModelId"))
        m_parent_id = UuidFromText(*text, "parentModelId");
    if (const rapidjson::Value* text = StringMember(json, "rootModelId"))
        m_root_id = UuidFromText(*text, "rootModelId");
}

rapidjson::Value ModelId::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value json(rapidjson::kObjectType);
    json.AddMember("modelId", CStrToRJ(boost::uuids::to_wstring(m_id), allocator), allocator);
    if (m_parent_id)
        json.AddMember("parentModelId", CStrToRJ(boost::uuids::to_wstring(*m_parent_id), allocator),
                       allocator);
    json.AddMember("rootModelId", CStrToRJ(boost::uuids::to_wstring(m_root_id), allocator),
                   allocator);
    return json;
}

ModelId ModelId::CreateChildModelId() const
{
    return ModelId(NewRandomId(), m_id, m_root_id);
}

} // namespace Kavro::Data
