#pragma once

#include "PxExport.h"
#include "model/ModelId.h"

#include <string>

namespace Kavro
{
class FeatureLog;
}

namespace Kavro::Data
{

/// The usage logger: starts and stops the analytics client and turns the engineer's actions
/// into usage events. All static; one per process.
///
/// Start, stop and the event functions are called on the program's user-interface thread. None
/// of them throws or blocks on the network: the identify call and the feature-flag request run
/// on a thread of their own, and every failure (of the start, or of building an event) goes to
/// the diagnostics log and nowhere else. An event is queued only while a client runs and is not
/// stopping; otherwise it is built and dropped. The project key is never logged or shown.
class PXDATA_API PellixLogger
{
public:
    /// Starts usage logging: builds the user's profile, makes and starts a client for the
    /// installation's analytics host with `apiKey` (1000 ms between pushes, 250 events per
    /// push, batch requests) and, on a thread of its own, identifies the user and, when that
    /// was accepted, fetches the feature flags. Without a host in the settings or without a key
    /// no client is made. A client already running is replaced: it is released (draining its
    /// queue) off this thread.
    static void InitialiseLogging(const std::string& apiKey, bool paidCustomer);
    /// Stops usage logging: events are dropped from now on, the start's thread is waited for
    /// and the client released, which posts everything still queued. Nothing when not started.
    static void StopLogging();

    /// Every later event's "version" is `version` (narrowed).
    static void SetApiVersion(const std::wstring& version);
    /// The "version" of events: the API version after `SetApiVersion`, else the program's file
    /// version.
    static std::string ProductVersion();
    /// Makes the session GUID (a random UUID for the process) when there is none yet.
    static void EnsureSessionGuid();

    /// "Model.UpdateModelId" with the model-id group of the new identity.
    static void LogNewModelVersion(const ModelId& id);

    /// API version text, "0.0.0.0" at load.
    static std::wstring m_api_version;
    /// Whether `m_api_version` is the events' version; false at load.
    static bool is_api;

private:
    /// Queues the event when a client runs and is not stopping; otherwise drops it.
    static void Send(FeatureLog& log);
    /// Records the crash-report breadcrumb "feature_used" for `feature`.
    static void Breadcrumb(const char* feature);
};

} // namespace Kavro::Data
