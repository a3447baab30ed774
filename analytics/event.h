#pragma once

// Value types of the analytics client: its settings, its exception and the event it queues.

#include "PxExport.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <source_location>
#include <stdexcept>
#include <string>

namespace kavro::posthog
{

/// The one exception type the analytics library raises itself. Its text is the throwing
/// function's full signature, " - " and the message; it is built once, at construction.
class KAVROPOSTHOG_API PosthogError : public std::logic_error
{
public:
    /// @param message what went wrong; must not hold secrets such as the project key.
    /// @param location the throw site (pass std::source_location::current()).
    PosthogError(const std::string& message,
                 const std::source_location& location = std::source_location::current());
};

/// Settings of an analytics client. Copyable and movable member-wise.
struct KAVROPOSTHOG_API ClientOptions
{
    /// Stores the six settings, then validates them.
    /// @param host base address of the service: scheme and host, no trailing slash.
    /// @param api_key project key, sent with every request; never written to a log or error.
    /// @param project_id project identifier sent with every request (may be empty).
    /// @param push_interval milliseconds between two pushes of the worker; must be > 0.
    /// @param events_per_push the most events one push takes from the queue; must be > 0.
    /// @param batch true: one batch request per push; false: one capture request per event.
    /// @throws PosthogError "Push interval must be bigger than 0" or
    ///         "Events per push must be bigger than 0" (the interval is tested first).
    ClientOptions(std::string host, std::string api_key, std::string project_id, int push_interval,
                  short events_per_push, bool batch);

    std::string host;
    std::string api_key;
    std::string project_id;
    int push_interval;     ///< milliseconds between two pushes
    short events_per_push; ///< events taken by one push at most
    bool batch;            ///< batch requests (true) or one capture request per event (false)

    /// Most events the queue holds; adding beyond it drops the oldest, so a service that
    /// stays unreachable cannot make the queue grow without end.
    std::size_t max_queued_events = 10000;
    /// How many times an event whose post failed for a passing reason (no connection,
    /// time-out, HTTP 429 or 5xx) is posted again before it is dropped.
    int max_retries = 3;
};

/// Property map of an event: the JSON library's object type.
using PropertyMap = std::map<std::string, nlohmann::json, std::less<>>;

/// One analytics event: a name, a time, properties and extra top-level string fields.
class KAVROPOSTHOG_API Event
{
public:
    Event(std::string name, const std::chrono::system_clock::time_point& timestamp,
          PropertyMap properties, std::map<std::string, std::string> fields);

    // The adders set (insert or replace) one property and return the event, so calls chain.
    Event& AddStringProperty(const std::string& key, const std::string& value);
    Event& AddBoolProperty(const std::string& key, bool value);
    Event& AddNumericProperty(const std::string& key, double value);
    Event& AddNumericProperty(const std::string& key, long long value);
    Event& AddNumericProperty(const std::string& key, unsigned long long value);
    /// Stores the time as text, "YYYY-MM-DDThh:mm:ss.fffffff" in UTC.
    Event& AddDateTimeProperty(const std::string& key,
                               const std::chrono::system_clock::time_point& value);
    /// Stores the whole map as one JSON object under the key.
    Event& AddProperties(const std::string& key, const PropertyMap& properties);
    /// Inserts one property per element of an array, or per member value of an object; each
    /// element is a two-element array [key text, value]. A key already present keeps its value.
    /// @throws nlohmann::json::type_error when an element is not a two-element array or its
    ///         key is not a string.
    Event& AddProperties(const nlohmann::json& value);
    /// Sets a top-level string member of the event's JSON (insert or replace).
    Event& AddField(const std::string& key, const std::string& value);
    Event& SetEventTimestamp(const std::chrono::system_clock::time_point& timestamp);

    const std::string& GetEventName() const { return m_name; }
    const std::chrono::system_clock::time_point& GetEventTimestamp() const { return m_timestamp; }
    const PropertyMap& GetProperties() const { return m_properties; }
    const std::map<std::string, std::string>& GetFields() const { return m_fields; }

    /// A property as text: a string without quotes, anything else as compact JSON.
    /// @throws PosthogError for an empty key or a key without property.
    std::string CheckPropertyValue(const std::string& key) const;

    /// The event as a JSON object: "timestamp", then the fields, then "event" and
    /// "properties", a later member replacing an earlier one of the same name.
    nlohmann::json ToJson() const;

private:
    std::string m_name;
    std::chrono::system_clock::time_point m_timestamp;
    PropertyMap m_properties;
    std::map<std::string, std::string> m_fields;
};

/// Reads "dd/mm/YYYY hh:mm:ss" as local time (the process's time zone) to whole seconds.
/// Returns the clock's epoch for a text that does not match.
KAVROPOSTHOG_API std::chrono::system_clock::time_point DateTimeFromString(const std::string& text);

/// Formats a time point as "YYYY-MM-DDThh:mm:ss.fffffff": UTC, seven fractional digits
/// (100 ns ticks, truncated towards the past), no zone suffix.
KAVROPOSTHOG_API std::string FormatTimestamp(const std::chrono::system_clock::time_point& time);

namespace detail
{
using kavro::posthog::FormatTimestamp;
} // namespace detail

} // namespace kavro::posthog
