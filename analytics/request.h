#pragma once

// One HTTP POST of a JSON text to the analytics service.

#include "PxExport.h"
#include "analytics/detail/CurlGlobal.h"

#include <string>

typedef void CURL;

namespace kavro::posthog
{

/// One POST of a JSON text over its own libcurl handle, keeping what came back. A request
/// belongs to one thread for its short life. The project key goes out only in the
/// "Authorization" header (when not empty) and in the bodies the caller builds; it is never
/// part of the texts this class keeps.
class KAVROPOSTHOG_API Request
{
public:
    /// @param url base address of the service (scheme and host, no trailing slash).
    /// @param api_key project key; when empty no "Authorization" header is sent.
    /// @param project_id kept with the request; not sent by the request itself.
    /// @param batch chooses the default path: url + "/batch" when true, url + "/capture" else.
    /// @throws PosthogError "Failed to initialize Curl" when libcurl gives no handle.
    Request(std::string url, std::string api_key, std::string project_id, bool batch);
    ~Request();

    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    /// Posts `body` as JSON to the default address, or to `url` when that is not empty.
    /// Follows redirects; an HTTP status of 400 or more fails the transfer.
    /// @return the final HTTP status after a completed transfer, libcurl's error code (below
    ///         100) after a failed one; GetLastError and GetLastHttpStatusCode tell more.
    long Post(const std::string& body, const std::string& url);

    const std::string& GetUrl() const { return m_url; }
    /// libcurl's text for the last failed transfer, else empty.
    const std::string& GetLastError() const { return m_lastError; }
    /// Body of the last completed answer.
    const std::string& GetLastResponse() const { return m_lastResponse; }
    /// Address the last post went to.
    const std::string& GetLastURL() const { return m_lastUrl; }
    /// HTTP status of the last answer; 0 when none arrived.
    long GetLastHttpStatusCode() const { return m_lastHttpStatus; }
    /// Whole seconds allowed for one complete transfer.
    short GetTimeoutSecs() const { return m_timeoutSecs; }

    /// Replaces the base address; an empty text is ignored.
    void SetUrl(const std::string& url);
    void SetTimeout(short seconds);

private:
    detail::CurlGlobalLease m_curlLease; // keeps libcurl's global state alive for the handle
    std::string m_url;
    std::string m_apiKey;
    std::string m_projectId;
    short m_timeoutSecs = 10;
    std::string m_lastError;
    long m_lastHttpStatus = 0;
    bool m_batch;
    std::string m_lastUrl;
    CURL* m_handle = nullptr;
    std::string m_lastResponse;
};

namespace detail
{
/// Largest answer body kept; a longer answer fails the transfer (libcurl's write error).
inline constexpr std::size_t kMaxResponseBytes = 4 * 1024 * 1024;
} // namespace detail

} // namespace kavro::posthog
