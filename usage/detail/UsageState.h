#pragma once

// The usage logger's process state, shared by the logger, the event builder and the tests.

#include "usage/PellixUserInfo.h"

#include "analytics/client.h"

#include <boost/uuid/uuid.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Dunmere::Installation
{
class CIdentification;
}

namespace Kavro::Data::usage::detail
{

struct UsageState
{
    UsageState() = default;
    /// Waits for the start's thread, then releases the clients (in that order, so the thread
    /// never outlives what it uses).
    ~UsageState();
    UsageState(const UsageState&) = delete;
    UsageState& operator=(const UsageState&) = delete;

    /// Guards the user properties, the distinct id, the session GUID and the event reference.
    std::mutex loggerMutex;
    UserPropertyMap userProperties;
    std::string distinctId;
    std::string sessionGuid;
    /// The client events go to; empty while not running.
    std::shared_ptr<kavro::posthog::Client> eventClient;
    /// The same client; started, identified and released through this one. UI thread only.
    std::shared_ptr<kavro::posthog::Client> owningClient;
    /// Whether the running client was started.
    std::atomic<bool> started{false};

    std::mutex featureFlagMutex;
    std::map<std::string, bool> featureFlags;

    /// Identify and feature flags of the last start. UI thread only.
    std::thread startWork;
};

UsageState& State();

/// The program's file version, narrowed once.
const std::string& ProgramFileVersion();

/// The installation identification for the data library's folder (made on first use).
std::shared_ptr<const Dunmere::Installation::CIdentification> Identification();
/// Replaces it (tests); null: made again from the library's folder on next use.
void SetIdentification(
    std::shared_ptr<const Dunmere::Installation::CIdentification> identification);

/// The namespace of the user ids: the installation setting, the nil UUID while it is unset.
boost::uuids::uuid UserIdNamespace();

/// One line in the diagnostics log, prefixed "Usage: ".
void Report(const std::string& text);

/// Waits until the last start's identify and flag work has ended. UI thread only.
void JoinStartWork();

/// The flags the last start fetched.
std::map<std::string, bool> FeatureFlags();

} // namespace Kavro::Data::usage::detail
