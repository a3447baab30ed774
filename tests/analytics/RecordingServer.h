#pragma once

// A loopback HTTP server for the analytics tests: it records every request and answers as the
// test scripts it (status codes in turn, a redirect, a held answer).

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavro::posthog::test
{

struct RecordedRequest
{
    std::string method;
    std::string path;   ///< without the query
    std::string target; ///< with the query
    std::string body;
    httplib::Headers headers;

    std::optional<std::string> Header(const std::string& name) const
    {
        const auto found = headers.find(name);
        if (found == headers.end())
        {
            return std::nullopt;
        }
        return found->second;
    }
};

/// Bound to 127.0.0.1 on a port the system picks. Requests to any path under "/moved/" are
/// answered with a 307 redirect to the same path without "/moved"; every other request takes
/// the next scripted status (200 once the script is empty) and the answer text set for its
/// path (default {"status":1}).
class RecordingServer
{
public:
    RecordingServer()
    {
        m_server.Post(".*", [this](const httplib::Request& request, httplib::Response& response)
                      { Handle(request, response); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop before the server runs would be ignored and leave the thread listening.
        while (!m_server.is_running())
        {
            std::this_thread::yield();
        }
    }

    ~RecordingServer()
    {
        Release();
        m_server.stop();
        m_thread.join();
    }

    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    /// Statuses for the next requests, in turn.
    void ScriptStatuses(const std::vector<int>& statuses)
    {
        const std::lock_guard lock(m_mutex);
        m_statuses.insert(m_statuses.end(), statuses.begin(), statuses.end());
    }

    void SetAnswer(const std::string& path, const std::string& text)
    {
        const std::lock_guard lock(m_mutex);
        m_answers[path] = text;
    }

    /// From now on every request waits, after being recorded, until `Release`.
    void Hold()
    {
        const std::lock_guard lock(m_mutex);
        m_holding = true;
    }

    void Release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_changed.notify_all();
    }

    /// Waits until at least `count` requests arrived; false after the time-out.
    bool WaitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_records.size() >= count; });
    }

    std::vector<RecordedRequest> Records() const
    {
        const std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    void Handle(const httplib::Request& request, httplib::Response& response)
    {
        std::unique_lock lock(m_mutex);
        m_records.push_back(
            {request.method, request.path, request.target, request.body, request.headers});
        m_changed.notify_all();
        // Bounded, so that a failing test cannot hang the server's shutdown.
        m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return !m_holding; });

        const std::string moved = "/moved/";
        if (request.path.rfind(moved, 0) == 0)
        {
            response.set_redirect(request.path.substr(moved.size() - 1), 307);
            return;
        }
        int status = 200;
        if (!m_statuses.empty())
        {
            status = m_statuses.front();
            m_statuses.pop_front();
        }
        response.status = status;
        const auto answer = m_answers.find(request.path);
        response.set_content(answer != m_answers.end() ? answer->second : "{\"status\":1}",
                             "application/json");
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RecordedRequest> m_records;
    std::deque<int> m_statuses;
    std::map<std::string, std::string> m_answers;
    bool m_holding = false;
};

/// A loopback port that refuses connections: bound, never listening, held for the test.
class RefusingPort
{
public:
    RefusingPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_socket); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace kavro::posthog::test
