/*
 * Builds one usage event from a feature text, a version and the logger's shared state, writing
 * each property both to a JSON object and to the analytics event. SetFeature must run first
 * because it creates the event that the later steps write to. AddCommonFields then fills the
 * event, AddCommonMembers mirrors those values into the JSON object, and AddUserProperties goes
 * last through the public AddProperty overloads. The shared state is read only under its
 * loggerMutex and copied out, so no event or JSON work happens while the lock is held.
 */
#include "usage/FeatureLog.h"

#include "usage/PellixLogger.h"
#include "usage/detail/UsageState.h"

#include "VmUtil/StringConv.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>
#include <stdexcept>

namespace Kavro
{

namespace
{

using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;

std::string CompactJson(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The AddProperty overloads call this before touching anything, so a rejected key leaves the JSON
// object and the event unchanged.
void CheckKey(const char* key)
{
    if (key == nullptr || *key == '\0')
        throw std::invalid_argument("Empty keys are not allowed.");
}

} // namespace

FeatureLog::FeatureLog(const std::string& feature, const std::string& version)
{
    m_properties.SetObject();
    // Rounds down to 100 ns, the seventh decimal: .123456789 s becomes .123456700 s. The single
    // value is passed to both common steps, so event and JSON object carry the same time.
    const auto start = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::floor<Ticks>(std::chrono::system_clock::now().time_since_epoch())));
    SetFeature(feature);
    // Has to precede AddCommonFields, which copies the session guid out of the shared state.
    Data::PellixLogger::EnsureSessionGuid();
    const std::string validVersion = RepairUtf8(version);
    AddCommonFields(validVersion, start);
    AddCommonMembers(validVersion, start);
    // Being last, a user property replaces a feature member or common property of the same key.
    AddUserProperties();
}

// A copy of EventPointer() shares ownership, so the event can outlive this object.
FeatureLog::~FeatureLog() = default;

std::string FeatureLog::TimestampText(const std::chrono::system_clock::time_point& time)
{
    std::string text = kavro::posthog::FormatTimestamp(time);
    // The analytics form separates date and time by "T"; this property has a blank there.
    if (const std::size_t separator = text.find('T'); separator != std::string::npos)
        text[separator] = ' ';
    return text;
}

void FeatureLog::SetFeature(const std::string& feature)
{
    if (feature.empty())
        throw std::invalid_argument("feature must be non-empty.");
    // Repaired before parsing, so the name, keys and texts taken from it below start from valid
    // UTF-8.
    const std::string text = RepairUtf8(feature);

    std::string name;
    // "Model.Open" fails to parse and 42 parses but is no object; both are taken as plain names.
    m_properties.Parse(text.c_str(), text.size());
    if (m_properties.HasParseError() || !m_properties.IsObject())
    {
        // A failed parse leaves a null and a bare number stays a number; members can be added only
        // to an object.
        m_properties.SetObject();
        name = text;
    }
    else
    {
        const auto member = m_properties.FindMember("feature");
        if (member == m_properties.MemberEnd())
            name = "custom feature";
        else if (member->value.IsString())
            name.assign(member->value.GetString(), member->value.GetStringLength());
        else
            name = text; // a "feature" that is not a text does not name the event
    }
    auto& allocator = m_properties.GetAllocator();
    // Done before the loop, so {"feature":null} is already a text there and does not throw, while
    // a null under another key does.
    SetMember(
        "feature",
        rapidjson::Value(name.c_str(), static_cast<rapidjson::SizeType>(name.size()), allocator));

    // The time given here is provisional; AddCommonFields overwrites it with the rounded start.
    m_event = std::make_shared<kavro::posthog::Event>(name, std::chrono::system_clock::now(),
                                                      kavro::posthog::PropertyMap{},
                                                      std::map<std::string, std::string>{});
    m_event->AddStringProperty("feature", name);

    for (auto member = m_properties.MemberBegin(); member != m_properties.MemberEnd(); ++member)
    {
        const std::string key(member->name.GetString(), member->name.GetStringLength());
        const rapidjson::Value& value = member->value;
        // 5 is an int and 5.0 a double, but 3000000000 is neither and ends in the throw.
        if (value.IsInt())
            m_event->AddNumericProperty(key, static_cast<long long>(value.GetInt()));
        else if (value.IsDouble())
            m_event->AddNumericProperty(key, value.GetDouble());
        else if (value.IsBool())
            m_event->AddBoolProperty(key, value.GetBool());
        else if (value.IsString())
            m_event->AddStringProperty(key,
                                       std::string(value.GetString(), value.GetStringLength()));
        else if (value.IsArray() || value.IsObject())
            AddProperty(key.c_str(), CompactJson(value)); // replaces the member by its text
        else
            throw std::invalid_argument("Invalid value type.");
    }
}

void FeatureLog::AddCommonFields(const std::string& version,
                                 const std::chrono::system_clock::time_point& start)
{
    std::string distinctId;
    std::string sessionGuid;
    {
        Data::usage::detail::UsageState& state = Data::usage::detail::State();
        const std::lock_guard lock(state.loggerMutex);
        distinctId = state.distinctId;
        sessionGuid = state.sessionGuid;
    }
    // Timestamp and distinct id are set on the event itself; the id gets no counterpart in the
    // JSON object.
    m_event->SetEventTimestamp(start);
    m_event->AddField("distinct_id", distinctId);
    m_event->AddStringProperty("version", version);
    m_event->AddStringProperty("session_guid", sessionGuid);
    m_event->AddStringProperty("$session_id", sessionGuid);
    m_event->AddStringProperty("timestamp", TimestampText(start));
}

void FeatureLog::AddCommonMembers(const std::string& version,
                                  const std::chrono::system_clock::time_point& start)
{
    auto& allocator = m_properties.GetAllocator();
    // Read back from the event, not from the shared state, so both copies agree even if the state
    // changes in between. at() throws unless AddCommonFields has run.
    const std::string sessionGuid = m_event->GetProperties().at("session_guid").get<std::string>();
    const std::string timestamp = TimestampText(start);
    const auto set = [&](const char* key, const std::string& text)
    {
        SetMember(key, rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()),
                                        allocator));
    };
    set("session_guid", sessionGuid);
    set("$session_id", sessionGuid);
    set("version", version);
    set("timestamp", timestamp);
}

void FeatureLog::AddUserProperties()
{
    UserPropertyMap properties;
    {
        Data::usage::detail::UsageState& state = Data::usage::detail::State();
        const std::lock_guard lock(state.loggerMutex);
        properties = state.userProperties;
    }
    // Named, not a structured binding: clang cannot capture those in a lambda when OpenMP is on.
    for (const auto& property : properties)
    {
        const auto& key = property.first;
        // The type held by the variant selects the AddProperty overload.
        std::visit([this, &key](const auto& held) { AddProperty(key.c_str(), held); },
                   property.second);
    }
}

// RapidJSON assignment moves, leaving the argument null. Texts must therefore be built with this
// document's allocator, as the callers do; the key is copied here. Replacing a value keeps the
// member's position and does not grow the member array, which SetFeature relies on while
// iterating.
void FeatureLog::SetMember(const char* key, rapidjson::Value value)
{
    auto& allocator = m_properties.GetAllocator();
    const auto member = m_properties.FindMember(key);
    if (member != m_properties.MemberEnd())
        member->value = value;
    else
        m_properties.AddMember(rapidjson::Value(key, allocator), value, allocator);
}

void FeatureLog::AddProperty(const char* key, const std::string& value)
{
    CheckKey(key);
    const std::string text = RepairUtf8(value);
    SetMember(key, rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()),
                                    m_properties.GetAllocator()));
    m_event->AddStringProperty(key, text);
}

void FeatureLog::AddProperty(const char* key, int value)
{
    CheckKey(key);
    SetMember(key, rapidjson::Value(value));
    m_event->AddNumericProperty(key, static_cast<long long>(value));
}

// A string literal would convert to bool in preference to std::string, so the const char* overload
// in the class is needed to keep texts out of here.
void FeatureLog::AddProperty(const char* key, bool value)
{
    CheckKey(key);
    SetMember(key, rapidjson::Value(value));
    m_event->AddBoolProperty(key, value);
}

void FeatureLog::AddProperty(const char* key, double value)
{
    CheckKey(key);
    SetMember(key, rapidjson::Value(value));
    m_event->AddNumericProperty(key, value);
}

} // namespace Kavro
