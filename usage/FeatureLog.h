#pragma once

#include "PxExport.h"

#include "analytics/event.h"

#include <rapidjson/document.h>

#include <chrono>
#include <memory>
#include <string>

namespace Kavro
{

/// One usage event under construction. The constructor reads the feature text, then gives the
/// event what every usage event carries: the session, the common fields and members, and the
/// user properties of the running logger. Each property is kept twice, as a member of a JSON
/// object and as a property of the analytics event; only the event leaves the library.
///
/// The feature text is either a plain name ("Model.Open": the event's name) or a JSON object
/// whose string member "feature" names the event (without one the event is "custom feature")
/// and whose members become properties: a 32-bit integer as integer, a number with a fraction
/// or exponent as floating point, booleans and texts as such, an array or object as its compact
/// JSON text. Every text is made valid UTF-8 (invalid bytes replaced) before it is stored.
///
/// Lives for one event function call, on the caller's thread.
class PXDATA_API FeatureLog
{
public:
    /// @throws std::invalid_argument "feature must be non-empty." for an empty feature text and
    /// "Invalid value type." for a member that is null or an integer outside 32 bits.
    FeatureLog(const std::string& feature, const std::string& version);
    ~FeatureLog();
    FeatureLog(const FeatureLog&) = delete;
    FeatureLog& operator=(const FeatureLog&) = delete;

    /// Sets one property (insert or replace) in the JSON object and on the event.
    /// @throws std::invalid_argument "Empty keys are not allowed." for a null or empty key.
    void AddProperty(const char* key, const std::string& value);
    void AddProperty(const char* key, const char* value) { AddProperty(key, std::string(value)); }
    void AddProperty(const char* key, int value);
    void AddProperty(const char* key, bool value);
    void AddProperty(const char* key, double value);

    const kavro::posthog::Event& Event() const { return *m_event; }
    const std::shared_ptr<kavro::posthog::Event>& EventPointer() const { return m_event; }
    /// The JSON object of the properties (the feature's members and every property added).
    const rapidjson::Document& Properties() const { return m_properties; }

    /// The time in the form of the "timestamp" property: "YYYY-MM-DD hh:mm:ss.fffffff", UTC.
    static std::string TimestampText(const std::chrono::system_clock::time_point& time);

private:
    void SetFeature(const std::string& feature);
    void AddCommonFields(const std::string& version,
                         const std::chrono::system_clock::time_point& start);
    void AddCommonMembers(const std::string& version,
                          const std::chrono::system_clock::time_point& start);
    void AddUserProperties();
    void SetMember(const char* key, rapidjson::Value value);

    rapidjson::Document m_properties;
    std::shared_ptr<kavro::posthog::Event> m_event;
};

} // namespace Kavro
