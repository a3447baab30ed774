#include "model/ModelId.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "model/detail/JsonRead.h"

#include <boost/lexical_cast.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <mutex>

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

boost::uuids::uuid UuidFromText(const rapidjson::Value& text)
{
    return boost::lexical_cast<boost::uuids::uuid>(
        std::string(text.GetString(), text.GetStringLength()));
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
        m_id = UuidFromText(*text);
    if (const rapidjson::Value* text = StringMember(json, "parentModelId"))
        m_parent_id = UuidFromText(*text);
    if (const rapidjson::Value* text = StringMember(json, "rootModelId"))
        m_root_id = UuidFromText(*text);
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
