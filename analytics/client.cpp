#include "analytics/client.h"

#include "analytics/detail/CurlGlobal.h"
#include "analytics/request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <iterator>
#include <system_error>
#include <utility>

namespace kavro::posthog
{

namespace
{

/// Compact UTF-8 text. Bytes that are not valid UTF-8 (a user name in the system's code page,
/// say) become U+FFFD instead of failing the whole post.
std::string Serialise(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// One post; an error on the way (no handle, no memory) counts as a rejected post, so that the
/// worker drops those events and goes on.
detail::PostOutcome PostBody(const ClientOptions& options, const std::string& body)
{
    try
    {
        Request request(options.host, options.api_key, options.project_id, options.batch);
        const long result = request.Post(body, std::string());
        return detail::ClassifyPost(result, request.GetLastHttpStatusCode());
    }
    catch (const std::exception&)
    {
        return detail::PostOutcome::Rejected;
    }
}

} // namespace

namespace detail
{

PostOutcome ClassifyPost(long result, long httpStatus)
{
    // Post answers an HTTP status (>= 100) after a completed transfer, else libcurl's code.
    if (result >= 100)
    {
        return PostOutcome::Delivered;
    }
    switch (static_cast<CURLcode>(result))
    {
    case CURLE_HTTP_RETURNED_ERROR:
        return httpStatus == 429 || httpStatus >= 500 ? PostOutcome::Transient
                                                      : PostOutcome::Rejected;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return PostOutcome::Transient;
    default:
        return PostOutcome::Rejected;
    }
}

} // namespace detail

Client::Client(const std::string& host, const std::string& api_key, const std::string& project_id,
               bool batch)
    : m_options(host, api_key, project_id, 30000, 100, batch)
{
}

Client::Client(ClientOptions options) : m_options(std::move(options)) {}

Client::~Client()
{
    try
    {
        Stop();
    }
    catch (const std::system_error& error)
    {
        static_cast<void>(error);
        assert(false && "a client must not be destroyed on its own worker thread");
    }
}

void Client::Start()
{
    const std::lock_guard lifecycle(m_lifecycleMutex);
    if (m_started.load() || m_stopping.load())
    {
        return;
    }
    m_started = true;
    try
    {
        // The worker holds libcurl's global state until its last post has ended.
        m_worker = std::thread([this, lease = detail::CurlGlobalLease()] { Worker(); });
    }
    catch (...)
    {
        m_started = false;
        throw;
    }
}

void Client::Stop()
{
    const std::lock_guard lifecycle(m_lifecycleMutex);
    {
        // Set and notified under the queue lock: the worker either sees the flag before it
        // waits or is waiting already and gets the notification; and no Add slips an event
        // in after the worker's last look at the queue.
        const std::lock_guard lock(m_queueMutex);
        m_stopping = true;
        m_started = false;
        m_wakeUp.notify_all();
    }
    if (m_worker.joinable())
    {
        m_worker.join();
    }
}

void Client::Add(const Event& event)
{
    const std::lock_guard lock(m_queueMutex);
    if (m_stopping.load())
    {
        return;
    }
    m_queue.push_back(detail::QueuedEvent{event, 0});
    TrimQueue();
}

void Client::Add(const std::vector<Event>& events)
{
    const std::lock_guard lock(m_queueMutex);
    if (m_stopping.load())
    {
        return;
    }
    for (const Event& event : events)
    {
        m_queue.push_back(detail::QueuedEvent{event, 0});
    }
    TrimQueue();
}

void Client::TrimQueue()
{
    while (m_queue.size() > m_options.max_queued_events)
    {
        m_queue.pop_front();
    }
}

unsigned long long Client::QueueSize() const
{
    const std::lock_guard lock(m_queueMutex);
    return m_queue.size();
}

const std::string& Client::GetLastBody() const
{
    return m_lastBody;
}

void Client::Send()
{
    Push(true);
}

void Client::Worker()
{
    const auto interval = std::chrono::milliseconds(m_options.push_interval);
    for (;;)
    {
        Push(false);
        if (m_stopping.load())
        {
            break;
        }
        std::unique_lock lock(m_queueMutex);
        m_wakeUp.wait_for(lock, interval, [this] { return m_stopping.load(); });
    }

    // Drain: nothing is added any more. Passing failures are retried at once, but only a few
    // times in all, so that a service that is down cannot hold the program's exit for long.
    int failedPushes = 0;
    for (;;)
    {
        {
            const std::lock_guard lock(m_queueMutex);
            if (m_queue.empty())
            {
                break;
            }
            if (failedPushes > m_options.max_retries)
            {
                m_queue.clear();
                break;
            }
        }
        if (Push(false))
        {
            ++failedPushes;
        }
    }
}

bool Client::Push(bool postEmpty)
{
    const std::lock_guard push(m_pushMutex);
    try
    {
        std::vector<detail::QueuedEvent> taken;
        {
            const std::lock_guard lock(m_queueMutex);
            if (m_queue.empty() && !(postEmpty && m_options.batch))
            {
                return false;
            }
            const auto count = std::min<std::size_t>(
                m_queue.size(), static_cast<std::size_t>(m_options.events_per_push));
            taken.reserve(count);
            const auto end = m_queue.begin() + static_cast<std::ptrdiff_t>(count);
            std::move(m_queue.begin(), end, std::back_inserter(taken));
            m_queue.erase(m_queue.begin(), end);
        }

        // Posted without the queue lock: Add on other threads never waits for the network.
        const bool failed =
            m_options.batch ? SendBatchEvent(taken, postEmpty) : SendMultipleEvents(taken);

        const std::lock_guard lock(m_queueMutex);
        Requeue(taken);
        return failed;
    }
    catch (const std::exception&)
    {
        // An error while building bodies or moving events (memory) must not end the worker
        // and with it the program: the events of this push are dropped.
        return false;
    }
}

bool Client::SendBatchEvent(std::vector<detail::QueuedEvent>& taken, bool postEmpty)
{
    if (taken.empty() && !postEmpty)
    {
        return false;
    }
    nlohmann::json body = nlohmann::json::object();
    body["api_key"] = m_options.api_key;
    body["project_id"] = m_options.project_id;
    nlohmann::json batch = nlohmann::json::array();
    for (const detail::QueuedEvent& queued : taken)
    {
        batch.push_back(queued.event.ToJson());
        body["timestamp"] = batch.back()["timestamp"];
    }
    body["batch"] = std::move(batch);
    std::string text = Serialise(body);
    {
        const std::lock_guard lock(m_queueMutex);
        m_lastBody = text;
    }

    if (PostBody(m_options, text) != detail::PostOutcome::Transient)
    {
        taken.clear(); // delivered, or refused for good
        return false;
    }
    for (detail::QueuedEvent& queued : taken)
    {
        ++queued.failedPosts;
    }
    return true;
}

bool Client::SendMultipleEvents(std::vector<detail::QueuedEvent>& taken)
{
    for (std::size_t index = 0; index < taken.size(); ++index)
    {
        nlohmann::json object = taken[index].event.ToJson();
        object["api_key"] = m_options.api_key;
        object["project_id"] = m_options.project_id;
        std::string text = Serialise(object);
        {
            const std::lock_guard lock(m_queueMutex);
            m_lastBody = text;
        }
        if (PostBody(m_options, text) == detail::PostOutcome::Transient)
        {
            // This event and the untried ones after it go back; the service is not taking
            // posts now, so the rest of this push would fail the same way.
            ++taken[index].failedPosts;
            taken.erase(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(index));
            return true;
        }
    }
    taken.clear();
    return false;
}

void Client::Requeue(std::vector<detail::QueuedEvent>& failed)
{
    for (auto queued = failed.rbegin(); queued != failed.rend(); ++queued)
    {
        if (queued->failedPosts <= m_options.max_retries)
        {
            m_queue.push_front(std::move(*queued));
        }
    }
    failed.clear();
    TrimQueue();
}

bool Client::Identify(const std::string& distinct_id, const PropertyMap& properties)
{
    if (!m_started.load())
    {
        throw PosthogError("Client identify can not be performed before client started",
                           std::source_location::current());
    }
    Event event("$identify", std::chrono::system_clock::now(), {}, {});
    event.AddField("api_key", m_options.api_key)
        .AddField("project_id", m_options.project_id)
        .AddField("distinct_id", distinct_id)
        .AddProperties("$set", properties)
        .SetEventTimestamp(std::chrono::system_clock::now());

    Request request(m_options.host, m_options.api_key, m_options.project_id, false);
    const long result = request.Post(Serialise(event.ToJson()), std::string());
    m_identified = result == 200;
    return m_identified.load();
}

const std::map<std::string, bool>& Client::GetFeatureFlags(const std::string& distinct_id)
{
    if (!m_identified.load())
    {
        throw PosthogError("Can not request feature flags before calling Identify for user id",
                           std::source_location::current());
    }
    Request request(m_options.host, m_options.api_key, m_options.project_id, m_options.batch);
    nlohmann::json body = nlohmann::json::object();
    body["distinct_id"] = distinct_id;
    body["api_key"] = m_options.api_key;
    const long result = request.Post(Serialise(body), m_options.host + "/decide/?v=3");
    if (detail::ClassifyPost(result, request.GetLastHttpStatusCode()) !=
        detail::PostOutcome::Delivered)
    {
        // No answer to read: the flags known so far stand.
        return m_featureFlags;
    }

    const nlohmann::json answer = nlohmann::json::parse(request.GetLastResponse());
    const std::lock_guard lock(m_queueMutex);
    if (answer.is_object())
    {
        const auto flags = answer.find("featureFlags");
        if (flags != answer.end() && flags->is_object())
        {
            for (const auto& [name, value] : flags->items())
            {
                m_featureFlags.insert_or_assign(name, value.get<bool>());
            }
        }
    }
    return m_featureFlags;
}

bool Client::CheckFeatureFlagEnabled(const std::string& distinct_id, const std::string& flag)
{
    const std::map<std::string, bool>& flags = GetFeatureFlags(distinct_id);
    const std::lock_guard lock(m_queueMutex);
    const auto found = flags.find(flag);
    return found != flags.end() && found->second;
}

} // namespace kavro::posthog
