/*
 * Posts one JSON body over a libcurl easy handle that the request owns from construction to
 * destruction. Each Post resets the handle, sets the shared options, then adds the body and the
 * response sink, so nothing set for an earlier post carries over. It returns the HTTP status after
 * a completed transfer and libcurl's error code otherwise, and keeps the address, status, error
 * text and response for later queries.
 */
#include "analytics/request.h"

#include "analytics/event.h"

#include <curl/curl.h>

#include <memory>
#include <utility>

namespace kavro::posthog
{

namespace
{

struct HeaderListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

/// Appends one header line; a line that cannot be added ends the list being built.
void AppendHeader(HeaderList& list, const std::string& line)
{
    // On failure the existing list is untouched and still owned by the caller's pointer, which
    // frees it during the throw.
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr)
    {
        throw PosthogError("Failed to build the request headers", std::source_location::current());
    }
    // Appending to a non-empty list returns the same head, so ownership is given up first; a plain
    // reset would free the list it is about to hold.
    static_cast<void>(list.release());
    list.reset(extended);
}

/// Sets the options every post shares and the header list (kept alive by the caller until the
/// transfer has ended). Returns the default address.
std::string PrepareCurlRequest(CURL* handle, const std::string& url, const std::string& apiKey,
                               short timeoutSecs, bool batch, HeaderList& headers)
{
    const std::string address = url + "/" + (batch ? "batch" : "capture");
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeoutSecs));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Turns HTTP statuses from 400 up into CURLE_HTTP_RETURNED_ERROR, the code under which
    // ClassifyPost looks at the status.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // Posts run on worker threads: time-outs must not rely on signals.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);

    // An empty Expect header keeps libcurl from sending "Expect: 100-continue".
    AppendHeader(headers, "Expect:");
    AppendHeader(headers, "Content-Type: application/json");
    if (!apiKey.empty())
    {
        AppendHeader(headers, "Authorization: Bearer " + apiKey);
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    return address;
}

size_t CollectResponse(char* data, size_t size, size_t count, void* userData)
{
    auto* response = static_cast<std::string*>(userData);
    const size_t bytes = size * count;
    // Tested before appending, so the collected text never exceeds the limit.
    if (response->size() + bytes > detail::kMaxResponseBytes)
    {
        return 0; // taking fewer bytes than offered makes libcurl fail the transfer
    }
    response->append(data, bytes);
    return bytes;
}

} // namespace

Request::Request(std::string url, std::string api_key, std::string project_id, bool batch)
    : m_url(std::move(url)), m_apiKey(std::move(api_key)), m_projectId(std::move(project_id)),
      m_batch(batch)
{
    m_handle = curl_easy_init();
    if (m_handle == nullptr)
    {
        throw PosthogError("Failed to initialize Curl", std::source_location::current());
    }
}

Request::~Request()
{
    curl_easy_cleanup(m_handle);
}

void Request::SetUrl(const std::string& url)
{
    if (!url.empty())
    {
        m_url = url;
    }
}

void Request::SetTimeout(short seconds)
{
    m_timeoutSecs = seconds;
}

long Request::Post(const std::string& body, const std::string& url)
{
    m_lastError.clear();
    HeaderList headers;
    m_lastUrl = PrepareCurlRequest(m_handle, m_url, m_apiKey, m_timeoutSecs, m_batch, headers);
    if (!url.empty())
    {
        m_lastUrl = url;
        // Must follow PrepareCurlRequest, whose reset and default address would undo it.
        curl_easy_setopt(m_handle, CURLOPT_URL, url.c_str());
    }

    std::string response;
    // libcurl keeps this pointer without copying, so the body must stay unchanged until the
    // transfer ends. The explicit size below spares it from measuring the text.
    curl_easy_setopt(m_handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(m_handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(m_handle, CURLOPT_POST, 1L);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &CollectResponse);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &response);

    const CURLcode result = curl_easy_perform(m_handle);
    long status = 0;
    // Read after failures too: 429 and 401 share one libcurl code, and only the status tells a
    // retry from a drop.
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    m_lastHttpStatus = status;
    if (result != CURLE_OK)
    {
        m_lastError = curl_easy_strerror(result);
        // The partial response is discarded, and m_lastResponse keeps its earlier content.
        return static_cast<long>(result);
    }
    m_lastResponse = std::move(response);
    return status;
}

} // namespace kavro::posthog
