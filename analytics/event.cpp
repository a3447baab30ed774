/*
 * Builds analytics events and turns them into the JSON that the client posts, and checks the
 * client's settings. An event gathers properties as JSON values and top-level fields as text, each
 * in its own map; ToJson joins both with the name and the time. Times pass through FormatTimestamp
 * wherever they become text, so event times and date properties look the same. Reading goes the
 * other way only for local-time text, through DateTimeFromString.
 */
#include "analytics/event.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <ratio>
#include <sstream>
#include <utility>

namespace kavro::posthog
{

namespace
{

// A free function, because the text must be complete before the std::logic_error base is
// constructed.
std::string ComposeErrorText(const std::string& message, const std::source_location& location)
{
    std::string text = location.function_name();
    text += " - ";
    text += message;
    return text;
}

} // namespace

PosthogError::PosthogError(const std::string& message, const std::source_location& location)
    : std::logic_error(ComposeErrorText(message, location))
{
}

ClientOptions::ClientOptions(std::string host_, std::string api_key_, std::string project_id_,
                             int push_interval_, short events_per_push_, bool batch_)
    : host(std::move(host_)), api_key(std::move(api_key_)), project_id(std::move(project_id_)),
      push_interval(push_interval_), events_per_push(events_per_push_), batch(batch_)
{
    if (push_interval <= 0)
    {
        throw PosthogError("Push interval must be bigger than 0", std::source_location::current());
    }
    if (events_per_push <= 0)
    {
        throw PosthogError("Events per push must be bigger than 0",
                           std::source_location::current());
    }
}

Event::Event(std::string name, const std::chrono::system_clock::time_point& timestamp,
             PropertyMap properties, std::map<std::string, std::string> fields)
    : m_name(std::move(name)), m_timestamp(timestamp), m_properties(std::move(properties)),
      m_fields(std::move(fields))
{
}

Event& Event::AddStringProperty(const std::string& key, const std::string& value)
{
    m_properties.insert_or_assign(key, nlohmann::json(value));
    return *this;
}

Event& Event::AddBoolProperty(const std::string& key, bool value)
{
    m_properties.insert_or_assign(key, nlohmann::json(value));
    return *this;
}

Event& Event::AddNumericProperty(const std::string& key, double value)
{
    // The three overloads keep whole numbers exact: 9007199254740993 stored as a double would
    // become 9007199254740992. A plain int converts equally well to all three, so the caller must
    // cast it.
    m_properties.insert_or_assign(key, nlohmann::json(value));
    return *this;
}

Event& Event::AddNumericProperty(const std::string& key, long long value)
{
    m_properties.insert_or_assign(key, nlohmann::json(value));
    return *this;
}

Event& Event::AddNumericProperty(const std::string& key, unsigned long long value)
{
    m_properties.insert_or_assign(key, nlohmann::json(value));
    return *this;
}

Event& Event::AddDateTimeProperty(const std::string& key,
                                  const std::chrono::system_clock::time_point& value)
{
    // Stored as a JSON string, so CheckPropertyValue returns it without quotes.
    m_properties.insert_or_assign(key, nlohmann::json(detail::FormatTimestamp(value)));
    return *this;
}

Event& Event::AddProperties(const std::string& key, const PropertyMap& properties)
{
    m_properties.insert_or_assign(key, nlohmann::json(properties));
    return *this;
}

Event& Event::AddProperties(const nlohmann::json& value)
{
    // For example, [["plan","pro"],["seats",5]] adds plan and seats. Null has no elements and adds
    // nothing; a lone number or text counts as one element and throws. Pairs inserted before a bad
    // element stay in the event.
    for (const auto& element : value)
    {
        if (!element.is_array() || element.size() != 2)
        {
            throw nlohmann::json::type_error::create(
                302, std::string("type must be array, but is ") + element.type_name(), &element);
        }
        // A key that is not text raises the library's own type error.
        m_properties.emplace(element[0].get<std::string>(), element[1]);
    }
    return *this;
}

Event& Event::AddField(const std::string& key, const std::string& value)
{
    m_fields.insert_or_assign(key, value);
    return *this;
}

Event& Event::SetEventTimestamp(const std::chrono::system_clock::time_point& timestamp)
{
    m_timestamp = timestamp;
    return *this;
}

std::string Event::CheckPropertyValue(const std::string& key) const
{
    if (key.empty())
    {
        throw PosthogError("No empty properties allowed", std::source_location::current());
    }
    const auto found = m_properties.find(key);
    if (found == m_properties.end())
    {
        throw PosthogError("No property found for " + key, std::source_location::current());
    }
    if (found->second.is_string())
    {
        return found->second.get<std::string>();
    }
    // The number 5 gives 5 and a boolean gives true or false.
    return found->second.dump();
}

nlohmann::json Event::ToJson() const
{
    nlohmann::json object = nlohmann::json::object();
    // Set before the fields, so a field named "timestamp" replaces it. SendBatchEvent reads this
    // member back for the batch's own time.
    object["timestamp"] = detail::FormatTimestamp(m_timestamp);
    for (const auto& [key, value] : m_fields)
    {
        object[key] = value;
    }
    // Set after the fields, so a field named "event" or "properties" cannot displace the real one.
    object["event"] = m_name;
    object["properties"] = nlohmann::json(m_properties);
    return object;
}

std::string FormatTimestamp(const std::chrono::system_clock::time_point& time)
{
    using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
    // Rounding down rather than towards zero keeps the time of day from going negative before
    // 1970: one tick before the epoch gives 1969-12-31 and 23:59:59.9999999.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    // 1,234,567,890 ns into the day is 12,345,678 whole ticks, printed as 00:00:01.2345678.
    const auto ticksOfDay = std::chrono::floor<Ticks>(time - day);
    const std::chrono::hh_mm_ss<Ticks> clock{ticksOfDay};

    // The sign is printed apart from the digits because %04d counts it in the width: year -5 gives
    // -0005, not -005.
    const int year = static_cast<int>(date.year());
    char text[48];
    const int length = std::snprintf(
        text, sizeof text, "%s%04d-%02u-%02uT%02d:%02d:%02d.%07lld", year < 0 ? "-" : "",
        std::abs(year), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()),
        static_cast<long long>(clock.subseconds().count()));
    return std::string(text, static_cast<std::size_t>(length));
}

std::chrono::system_clock::time_point DateTimeFromString(const std::string& text)
{
    // Zeroed, so that members the parser does not set have defined values for mktime.
    std::tm broken{};
    std::istringstream stream(text);
    stream >> std::get_time(&broken, "%d/%m/%Y %T");
    if (stream.fail())
    {
        return {};
    }
    broken.tm_isdst = -1; // let the time zone decide whether summer time applies
    // Also normalises days the month lacks: 31/02/2024 becomes 2 March 2024.
    const std::time_t seconds = std::mktime(&broken);
    if (seconds == static_cast<std::time_t>(-1))
    {
        return {};
    }
    return std::chrono::system_clock::from_time_t(seconds);
}

} // namespace kavro::posthog
