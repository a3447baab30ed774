/*
 * Runs Request against a loopback server that records what arrives, then checks both sides: what
 * was sent, and what the request reports afterwards. Post returns one number with two meanings,
 * the HTTP status on success and the libcurl code on failure, while GetLastHttpStatusCode keeps
 * the status apart. ClassifyPost takes that same pair and decides whether a failed delivery is
 * worth another try, which the last test covers without any network.
 */
#include "analytics/request.h"
#include "RecordingServer.h"
#include "analytics/client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

namespace kavro::posthog
{
namespace
{

using test::RecordedRequest;
using test::RecordingServer;
using test::RefusingPort;

TEST(RequestTest, StartsWithTenSecondsAndKeepsItsBaseAddress)
{
    // Nothing is posted in this test, so the address is never contacted and the getters show their
    // state before a first request: status 0 and empty texts.
    Request request("http://127.0.0.1:1", "k", "p", true);
    EXPECT_EQ(request.GetTimeoutSecs(), 10);
    EXPECT_EQ(request.GetLastHttpStatusCode(), 0);
    EXPECT_TRUE(request.GetLastError().empty());
    EXPECT_TRUE(request.GetLastURL().empty());
    request.SetTimeout(3);
    EXPECT_EQ(request.GetTimeoutSecs(), 3);
    // An empty address is ignored and the former one stays in force.
    request.SetUrl("");
    EXPECT_EQ(request.GetUrl(), "http://127.0.0.1:1");
    request.SetUrl("http://127.0.0.1:2");
    EXPECT_EQ(request.GetUrl(), "http://127.0.0.1:2");
}

struct AddressCase
{
    const char* name;
    bool batch;
    const char* apiKey;
    const char* overridePath; ///< appended to the server address; empty: no override
    const char* expectedPath;
};

TEST(RequestTest, PostsTheBodyWithTheHeadersToTheRightAddress)
{
    // One server serves all rows, so its records pile up from row to row.
    RecordingServer server;
    const AddressCase cases[] = {
        {"batch default", true, "phc_key", "", "/batch"},
        {"capture default", false, "phc_key", "", "/capture"},
        {"override wins", true, "phc_key", "/decide/?v=3", "/decide/"},
        {"no key, no Authorization", false, "", "", "/capture"},
    };
    const std::string body = R"({"api_key":"phc_key","batch":[],"project_id":"p"})";
    std::size_t seen = 0;
    for (const AddressCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Request request(server.Url(), c.apiKey, "p", c.batch);
        // An override is a complete address: it replaces the base and the default path, and its
        // query is kept.
        const std::string override =
            *c.overridePath != '\0' ? server.Url() + c.overridePath : std::string();
        EXPECT_EQ(request.Post(body, override), 200);
        EXPECT_EQ(request.GetLastHttpStatusCode(), 200);
        EXPECT_EQ(request.GetLastResponse(), R"({"status":1})");
        EXPECT_EQ(request.GetLastURL(),
                  override.empty() ? server.Url() + c.expectedPath : override);

        // Row n waits for the nth request, so back() below is this row's own. ASSERT leaves the
        // test before back() could be called on an empty list.
        ASSERT_TRUE(server.WaitForRequests(++seen));
        const RecordedRequest recorded = server.Records().back();
        EXPECT_EQ(recorded.method, "POST");
        EXPECT_EQ(recorded.path, c.expectedPath);
        EXPECT_EQ(recorded.body, body);
        EXPECT_EQ(recorded.Header("Content-Type"), "application/json");
        EXPECT_FALSE(recorded.Header("Expect").has_value());
        if (*c.apiKey != '\0')
        {
            EXPECT_EQ(recorded.Header("Authorization"), std::string("Bearer ") + c.apiKey);
        }
        else
        {
            EXPECT_FALSE(recorded.Header("Authorization").has_value());
        }
    }
    // The recorded path has no query, so the override row, at index 2, is checked once more by its
    // full target.
    EXPECT_EQ(server.Records()[2].target, "/decide/?v=3");
}

TEST(RequestTest, ErrorStatusFailsTheTransferAndKeepsTheLastResponse)
{
    RecordingServer server;
    server.SetAnswer("/batch", "first answer");
    Request request(server.Url(), "phc_key", "p", true);
    // With no status scripted the server answers 200. ASSERT, because the checks in the loop need
    // a response from an earlier success.
    ASSERT_EQ(request.Post("{}", ""), 200);

    for (const int status : {404, 400, 500, 503})
    {
        SCOPED_TRACE(status);
        // One status is scripted per pass and the next request uses it up, so the script is empty
        // again after the loop and the last Post gets 200.
        server.ScriptStatuses({status});
        // The caller gets libcurl's code here, not 404 or 500; the server's status is read
        // separately below.
        EXPECT_EQ(request.Post("{}", ""), CURLE_HTTP_RETURNED_ERROR);
        EXPECT_EQ(request.GetLastError(), curl_easy_strerror(CURLE_HTTP_RETURNED_ERROR));
        EXPECT_EQ(request.GetLastHttpStatusCode(), status);
        EXPECT_EQ(request.GetLastResponse(), "first answer");
    }
    // The next success clears the error again.
    EXPECT_EQ(request.Post("{}", ""), 200);
    EXPECT_TRUE(request.GetLastError().empty());
}

TEST(RequestTest, FollowsARedirectAndReturnsTheFinalCode)
{
    RecordingServer server;
    // The request goes to /moved/batch, which the server answers with a redirect to /batch.
    Request request(server.Url() + "/moved", "phc_key", "p", true);
    EXPECT_EQ(request.Post(R"({"a":1})", ""), 200);
    ASSERT_TRUE(server.WaitForRequests(2));
    const auto records = server.Records();
    EXPECT_EQ(records[0].path, "/moved/batch");
    EXPECT_EQ(records[1].path, "/batch");
    // A 307 redirect keeps method and body, so the second request must carry the same JSON; a
    // client that turned it into a GET would lose the event data.
    EXPECT_EQ(records[1].body, R"({"a":1})");
}

TEST(RequestTest, RefusedConnectionGivesCurlsCodeNoStatusAndNoKeyInTheError)
{
    RefusingPort port;
    Request request(port.Url(), "phc_secret_key", "p", true);
    EXPECT_EQ(request.Post("{}", ""), CURLE_COULDNT_CONNECT);
    // No answer arrived, so there is no HTTP status to report and 0 stands for that.
    EXPECT_EQ(request.GetLastHttpStatusCode(), 0);
    EXPECT_EQ(request.GetLastError(), curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(request.GetLastError().find("phc_secret_key"), std::string::npos);
}

TEST(PostClassificationTest, PassingFailuresAreRetriedOthersDropped)
{
    using detail::PostOutcome;
    // The result column is what Post would return: equal to the status on success, a libcurl code
    // on failure. With CURLE_HTTP_RETURNED_ERROR the status decides, so 429 and 5xx are transient
    // while 400, 401 and 404 are rejected. With other codes the code itself decides: the last row
    // has status 200 and is still rejected, because the transfer failed.
    const struct
    {
        const char* name;
        long result;
        long status;
        PostOutcome outcome;
    } cases[] = {
        {"200", 200, 200, PostOutcome::Delivered},
        {"204", 204, 204, PostOutcome::Delivered},
        {"429 too many requests", CURLE_HTTP_RETURNED_ERROR, 429, PostOutcome::Transient},
        {"500", CURLE_HTTP_RETURNED_ERROR, 500, PostOutcome::Transient},
        {"503", CURLE_HTTP_RETURNED_ERROR, 503, PostOutcome::Transient},
        {"400", CURLE_HTTP_RETURNED_ERROR, 400, PostOutcome::Rejected},
        {"401", CURLE_HTTP_RETURNED_ERROR, 401, PostOutcome::Rejected},
        {"404", CURLE_HTTP_RETURNED_ERROR, 404, PostOutcome::Rejected},
        {"no connection", CURLE_COULDNT_CONNECT, 0, PostOutcome::Transient},
        {"host not resolved", CURLE_COULDNT_RESOLVE_HOST, 0, PostOutcome::Transient},
        {"time-out", CURLE_OPERATION_TIMEDOUT, 0, PostOutcome::Transient},
        {"nothing answered", CURLE_GOT_NOTHING, 0, PostOutcome::Transient},
        {"certificate rejected", CURLE_PEER_FAILED_VERIFICATION, 0, PostOutcome::Rejected},
        {"bad address", CURLE_URL_MALFORMAT, 0, PostOutcome::Rejected},
        {"answer too long", CURLE_WRITE_ERROR, 200, PostOutcome::Rejected},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::ClassifyPost(c.result, c.status), c.outcome);
    }
}

} // namespace
} // namespace kavro::posthog
