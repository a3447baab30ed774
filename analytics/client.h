#pragma once

// The analytics client: a queue of events and a worker thread that posts them.

#include "PxExport.h"
#include "analytics/event.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavro::posthog
{

namespace detail
{

/// What became of one post.
enum class PostOutcome
{
    Delivered, ///< the service took the events
    Transient, ///< no connection, time-out, HTTP 429 or 5xx: post the events again later
    Rejected   ///< any other failure (other 4xx, bad address, certificate): drop the events
};

/// Classifies a post by `Request::Post`'s result and the last HTTP status it saw.
PostOutcome ClassifyPost(long result, long httpStatus);

/// One queued event and how many of its posts failed for a passing reason.
struct QueuedEvent
{
    Event event;
    int failedPosts = 0;
};

} // namespace detail

/// Queues analytics events and posts them from its own worker thread, as one batch request
/// per push or one capture request per event.
///
/// Thread rules: `Add`, `Identify`, `GetFeatureFlags` and the queries may be called from any
/// thread. The queue lock is held only to move events in or out, never across an HTTP post,
/// so `Add` never waits for the network. The client must not be destroyed on its own worker.
///
/// Failed posts: events of a post that failed for a passing reason (no connection, time-out,
/// HTTP 429 or 5xx) go back to the front of the queue and leave at a later push, each at most
/// `ClientOptions::max_retries` more times; other failures drop them. The queue holds at most
/// `ClientOptions::max_queued_events` events, dropping the oldest beyond that.
class KAVROPOSTHOG_API Client
{
public:
    /// Options with a push interval of 30000 ms and 100 events per push.
    Client(const std::string& host, const std::string& api_key, const std::string& project_id,
           bool batch);
    explicit Client(ClientOptions options);
    /// Stops the client and waits until the worker has posted what was queued.
    ~Client();

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /// Starts the worker. A client starts once: a second call, or a call after a stop, does
    /// nothing. @throws std::system_error when no thread can be created.
    void Start();

    /// Queues a copy; dropped once the client is stopping.
    void Add(const Event& event);
    /// Queues copies of all, under one lock; dropped once the client is stopping.
    void Add(const std::vector<Event>& events);

    /// Sends "$identify" with the user's properties under "$set", on the caller's thread.
    /// @return true when the service answered HTTP 200; also the new `IsIdentified`.
    /// @throws PosthogError when the client is not started.
    bool Identify(const std::string& distinct_id, const PropertyMap& properties);

    /// Asks the service for the user's flags and returns the stored flag map. After a failed
    /// post the stored flags are returned unchanged. The reference stays valid for the
    /// client's life; its content changes with the next flag request.
    /// @throws PosthogError before a successful `Identify`; the JSON library's parse error for
    ///         an answer that is not JSON and its type error for a flag that is not boolean.
    const std::map<std::string, bool>& GetFeatureFlags(const std::string& distinct_id);

    /// One flag's value after `GetFeatureFlags`; false when the service did not name it.
    bool CheckFeatureFlagEnabled(const std::string& distinct_id, const std::string& flag);

    /// Events waiting in the queue.
    unsigned long long QueueSize() const;
    /// JSON text of the last batch or capture body a push sent. Read it while no push runs
    /// (before `Start` or after the client stopped).
    const std::string& GetLastBody() const;
    bool IsStarted() const { return m_started.load(); }
    /// True from `Stop` (or destruction) on: events added from then on are dropped.
    bool IsStopping() const { return m_stopping.load(); }
    bool IsIdentified() const { return m_identified.load(); }

protected:
    /// One push now, on the caller's thread.
    void Send();
    /// Stops accepting events, wakes the worker and waits until it has drained the queue.
    /// @throws std::system_error (resource deadlock) when called on the worker thread.
    void Stop();

private:
    void Worker();
    /// Takes up to one push's worth of events and posts them. With `postEmpty`, a batch push
    /// with an empty queue still posts an empty batch. Returns true when a post failed.
    bool Push(bool postEmpty);
    bool SendBatchEvent(std::vector<detail::QueuedEvent>& taken, bool postEmpty);
    bool SendMultipleEvents(std::vector<detail::QueuedEvent>& taken);
    /// Puts events whose post failed back at the front of the queue, oldest first, dropping
    /// those out of retries. Queue lock held.
    void Requeue(std::vector<detail::QueuedEvent>& failed);
    /// Drops the oldest events beyond the cap. Queue lock held.
    void TrimQueue();

    std::thread m_worker;
    ClientOptions m_options;
    std::deque<detail::QueuedEvent> m_queue;
    mutable std::mutex m_queueMutex; // queue, last body, flag map, stopping transitions
    std::condition_variable m_wakeUp;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_identified{false};
    std::string m_lastBody;
    std::map<std::string, bool> m_featureFlags;
    std::mutex m_pushMutex;      // one push at a time, so failed events requeue in order
    std::mutex m_lifecycleMutex; // Start and Stop, the thread's creation and join
};

} // namespace kavro::posthog
