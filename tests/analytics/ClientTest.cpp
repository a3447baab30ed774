/*
 * Drives the telemetry client against an in-process recording server and checks what arrives:
 * request paths, headers, exact body text, order and number. Helpers build events with predictable
 * names and times and read the names back out of recorded batch bodies. Most tests queue events,
 * start the worker or push directly, wait for the server to see the requests, and stop the client
 * before counting, so that the drain is part of the count. Scripted statuses and a held server
 * stand in for failures and slow posts. The last groups cover identify and the feature flags,
 * which depend on an earlier successful identify.
 */
#include "analytics/client.h"
#include "RecordingServer.h"
#include "analytics/detail/CurlGlobal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kavro::posthog
{
namespace
{

using namespace std::chrono;
using namespace std::chrono_literals;
using test::RecordedRequest;
using test::RecordingServer;

// Expected in request bodies and in the Authorization header, but ThrowsPosthogErrorEndingWith
// fails when an error text contains it.
const std::string kKey = "phc_secret_key";
const std::string kProject = "proj";
/// Long enough that the worker pushes only when started or stopped, never by the clock.
constexpr int kNeverTicks = 600'000;
/// Bound for every wait on a condition; generous for sanitizer builds.
constexpr auto kPatience = 60s;

// Names Send and Stop in its public part, so that a test can push directly and choose the moment
// of the drain instead of leaving it to the destructor.
class TestClient : public Client
{
public:
    using Client::Client;
    using Client::Send;
    using Client::Stop;
};

ClientOptions Options(const std::string& url, bool batch, int intervalMs, short perPush = 100)
{
    // The order differs from this helper's own: ClientOptions takes the interval and the events
    // per push before the batch flag. With batch true the tests expect posts to /batch, with false
    // one post to /capture for each event.
    return ClientOptions(url, kKey, kProject, intervalMs, perPush, batch);
}

Event MakeEvent(const std::string& name, int second = 0)
{
    // A fixed date keeps bodies comparable as literal text: second 2 is expected on the wire as
    // 2024-05-01T00:00:02.0000000.
    return Event(name, sys_days{2024y / May / 1} + seconds(second), {}, {});
}

std::vector<Event> MakeEvents(int count)
{
    std::vector<Event> events;
    for (int index = 0; index < count; ++index)
    {
        // The index gives both name and second, so e0, e1, e2 differ in time as well and Names()
        // can rebuild the expected order.
        events.push_back(MakeEvent("e" + std::to_string(index), index));
    }
    return events;
}

/// Names of the events in one batch body, in order.
std::vector<std::string> BatchNames(const RecordedRequest& request)
{
    std::vector<std::string> names;
    // The parsed document needs a name of its own: the loop below walks a reference into it, which
    // a temporary might not outlive. A body without "batch" makes at() throw, which fails the
    // test.
    const nlohmann::json body = nlohmann::json::parse(request.body);
    for (const auto& event : body.at("batch"))
    {
        names.push_back(event.at("event").get<std::string>());
    }
    return names;
}

// The second argument is a count, not an end: Names(200, 50) runs from e200 to e249.
std::vector<std::string> Names(int first, int count)
{
    std::vector<std::string> names;
    for (int index = first; index < first + count; ++index)
    {
        names.push_back("e" + std::to_string(index));
    }
    return names;
}

// Polls on the calling thread. The predicate is tried before the clock is read, so a condition
// that already holds succeeds at once; false means that kPatience ran out. The steady clock keeps
// the bound independent of changes to the system time.
template <typename Predicate> bool WaitUntil(Predicate predicate)
{
    const auto deadline = steady_clock::now() + kPatience;
    while (!predicate())
    {
        if (steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// ---- wire format ---------------------------------------------------------------------------

TEST(ClientWireTest, BatchBodyIsCompactSortedAndStampedWithTheLastEvent)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), true, kNeverTicks));
    Event first = MakeEvent("opened", 1);
    // A field belongs at the top level of the event and a property inside "properties"; the
    // expected text below holds one of each.
    first.AddNumericProperty("n", 1LL).AddField("distinct_id", "u1");
    client.Add(first);
    client.Add(MakeEvent("closed", 2).AddStringProperty("tag", "é"));
    // Both events are queued before the start, so the push made on starting carries them in one
    // batch.
    client.Start();
    ASSERT_TRUE(server.WaitForRequests(1));
    client.Stop();

    const auto records = server.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "/batch");
    EXPECT_EQ(records[0].Header("Authorization"), "Bearer " + kKey);
    EXPECT_EQ(records[0].Header("Content-Type"), "application/json");
    // Compared as whole text, so member order and the lack of blanks count too. The outer
    // timestamp is that of the second event (second 2), not of the first.
    const std::string expected =
        R"({"api_key":"phc_secret_key","batch":[)"
        R"({"distinct_id":"u1","event":"opened","properties":{"n":1},)"
        R"("timestamp":"2024-05-01T00:00:01.0000000"},)"
        R"({"event":"closed","properties":{"tag":"é"},"timestamp":"2024-05-01T00:00:02.0000000"}],)"
        R"("project_id":"proj","timestamp":"2024-05-01T00:00:02.0000000"})";
    EXPECT_EQ(records[0].body, expected);
    EXPECT_EQ(client.GetLastBody(), expected);
}

TEST(ClientWireTest, CaptureModePostsEachEventWithKeyAndProject)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), false, kNeverTicks));
    client.Add(MakeEvents(2));
    client.Start();
    // Two events make two requests here, although the limit of 100 per push would let them share
    // one.
    ASSERT_TRUE(server.WaitForRequests(2));
    client.Stop();

    const auto records = server.Records();
    ASSERT_EQ(records.size(), 2u);
    for (int index = 0; index < 2; ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(records[index].path, "/capture");
        // The index is spliced in behind a literal 0 of the seconds, so this expected text holds
        // only for indices 0 to 9.
        EXPECT_EQ(records[index].body,
                  R"({"api_key":"phc_secret_key","event":"e)" + std::to_string(index) +
                      R"(","project_id":"proj","properties":{},"timestamp":"2024-05-01T00:00:0)" +
                      std::to_string(index) + R"(.0000000"})");
    }
}

TEST(ClientWireTest, SendWithAnEmptyQueuePostsAnEmptyBatchWithoutTimestamp)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), true, kNeverTicks));
    // Called on a client that was not started: a direct push posts even with nothing queued,
    // whereas the worker tests below expect no post for an empty queue.
    client.Send();
    ASSERT_TRUE(server.WaitForRequests(1));
    // With no last event to take a time from, the outer timestamp is absent rather than empty or
    // null.
    const std::string expected = R"({"api_key":"phc_secret_key","batch":[],"project_id":"proj"})";
    EXPECT_EQ(server.Records()[0].body, expected);
    EXPECT_EQ(client.GetLastBody(), expected);
}

TEST(ClientWireTest, NoAuthorizationHeaderWithoutKey)
{
    RecordingServer server;
    // Built without Options(), which would put in the key and the project.
    TestClient client(ClientOptions(server.Url(), "", "", kNeverTicks, 100, true));
    client.Add(MakeEvent("e"));
    client.Send();
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_FALSE(server.Records()[0].Header("Authorization").has_value());
}

// ---- queue and worker ----------------------------------------------------------------------

TEST(ClientWorkerTest, EventsAddedWhileRunningLeaveAtMostOnePushPerTick)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), true, 20, 100));
    client.Start();
    // Added in one call, so that the first push finds a full hundred. Added one by one, a tick
    // could come in between and send a shorter batch.
    client.Add(MakeEvents(250));
    ASSERT_TRUE(server.WaitForRequests(3));
    ASSERT_TRUE(WaitUntil([&] { return client.QueueSize() == 0; }));
    client.Stop();

    const auto records = server.Records();
    // 250 events at 100 per push give 100, 100 and 50. The exact count also shows that neither the
    // start, a later tick nor the drain posted an empty batch.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(BatchNames(records[0]), Names(0, 100));
    EXPECT_EQ(BatchNames(records[1]), Names(100, 100));
    EXPECT_EQ(BatchNames(records[2]), Names(200, 50));
}

TEST(ClientWorkerTest, StopDrainsTheQueueAtOnce)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), true, kNeverTicks, 100));
    client.Start();
    client.Add(MakeEvents(250));
    client.Stop(); // returns only after the drain; no tick of the interval comes in between

    EXPECT_EQ(client.QueueSize(), 0u);
    const auto records = server.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(BatchNames(records[0]).size(), 100u);
    EXPECT_EQ(BatchNames(records[1]).size(), 100u);
    EXPECT_EQ(BatchNames(records[2]), Names(200, 50));
}

TEST(ClientWorkerTest, DestructionDrainsToo)
{
    // The server is declared outside the inner block, so it is still there to receive what the
    // client's destructor drains.
    RecordingServer server;
    {
        // The plain Client, with no call to Stop: leaving the block is the only thing that ends
        // the worker, and all three captures must have arrived by then.
        Client client(Options(server.Url(), false, kNeverTicks, 100));
        client.Start();
        client.Add(MakeEvents(3));
    }
    EXPECT_EQ(server.Records().size(), 3u);
}

TEST(ClientLifecycleTest, StartsOnceAndDropsEventsAfterStop)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), true, kNeverTicks));
    EXPECT_FALSE(client.IsStarted());
    client.Start();
    // A second start must leave the running client as it is.
    client.Start();
    EXPECT_TRUE(client.IsStarted());
    EXPECT_FALSE(client.IsStopping());
    client.Stop();
    EXPECT_TRUE(client.IsStopping());
    EXPECT_FALSE(client.IsStarted());

    // Once stopped, both forms of Add discard what they are given, so the queue stays empty
    // instead of holding events that no worker would send.
    client.Add(MakeEvent("late"));
    client.Add(MakeEvents(3));
    EXPECT_EQ(client.QueueSize(), 0u);
    // Stopping is final: a later start is ignored and the client does not report itself as
    // started.
    client.Start();
    EXPECT_FALSE(client.IsStarted());
    EXPECT_TRUE(server.Records().empty());
}

TEST(ClientLifecycleTest, StopIsNeverLostWhileTheWorkerWaits)
{
    RecordingServer server;
    // Repeated because the outcome depends on timing: the stop may come before, while or after the
    // worker begins its wait. With a ten-minute interval, a missed wake-up would show as a timeout
    // below.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        TestClient client(Options(server.Url(), true, kNeverTicks));
        client.Start();
        // Runs on another thread so that the wait can be bounded. The future is destroyed before
        // the client, and its destructor waits for the task, so the captured reference stays
        // valid.
        auto stopped = std::async(std::launch::async, [&] { client.Stop(); });
        ASSERT_EQ(stopped.wait_for(kPatience), std::future_status::ready);
    }
}

TEST(ClientLifecycleTest, LibcurlIsInitialisedOncePerProcess)
{
    RecordingServer server;
    for (int round = 0; round < 3; ++round)
    {
        TestClient client(Options(server.Url(), true, kNeverTicks));
        client.Start();
        client.Send();
    }
    // The count belongs to the process, not to a client: it must be 1 after these three clients
    // and whichever tests ran before them.
    EXPECT_EQ(detail::CurlGlobalInitCount(), 1);
}

// ---- failed posts --------------------------------------------------------------------------

TEST(ClientRetryTest, PassingFailureDeliversTheSameEventsExactlyOnceLater)
{
    // Server errors and 429 count as passing failures, after which the events go back to the
    // queue.
    for (const int status : {503, 500, 429})
    {
        SCOPED_TRACE(status);
        RecordingServer server;
        // One scripted status, so only the first post fails. The short interval in the options
        // below brings the second post without a stop.
        server.ScriptStatuses({status});
        TestClient client(Options(server.Url(), true, 20));
        client.Add(MakeEvents(3));
        client.Start();
        ASSERT_TRUE(server.WaitForRequests(2));
        // The request is recorded before the client has dealt with its answer; an empty queue
        // together with the second request shows that nothing was put back.
        ASSERT_TRUE(WaitUntil([&] { return client.QueueSize() == 0; }));
        client.Stop();

        const auto records = server.Records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(BatchNames(records[0]), Names(0, 3));
        // Equal text means the same events in the same order with their original times, not new
        // ones made for the retry.
        EXPECT_EQ(records[1].body, records[0].body);
    }
}

TEST(ClientRetryTest, EventsAddedDuringAFailureQueueBehindTheRetriedOnes)
{
    RecordingServer server;
    server.ScriptStatuses({503});
    // Capture mode sends e0 and e1 separately, so a failure can fall between them; the long
    // interval leaves the retry to the stop.
    TestClient client(Options(server.Url(), false, kNeverTicks));
    client.Add(MakeEvents(2));
    client.Start();
    ASSERT_TRUE(server.WaitForRequests(1));
    // Waits until the failed e0 and the untried e1 are both queued again. Adding e2 sooner would
    // not test that it goes behind events already returned.
    ASSERT_TRUE(WaitUntil([&] { return client.QueueSize() == 2; }));
    client.Add(MakeEvent("e2", 2));
    client.Stop();

    // The failed capture of e0 is tried again first; e1 was never tried before the failure.
    std::vector<std::string> names;
    for (const RecordedRequest& request : server.Records())
    {
        names.push_back(nlohmann::json::parse(request.body).at("event").get<std::string>());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"e0", "e0", "e1", "e2"}));
}

// For these statuses a repeat is not expected to help, so the events are dropped after one post.
TEST(ClientRetryTest, OtherClientErrorsDropTheEvents)
{
    for (const int status : {400, 401, 404})
    {
        SCOPED_TRACE(status);
        RecordingServer server;
        server.ScriptStatuses({status});
        TestClient client(Options(server.Url(), true, kNeverTicks));
        client.Add(MakeEvents(3));
        client.Start();
        ASSERT_TRUE(server.WaitForRequests(1));
        client.Stop(); // a requeued event would be posted by the drain
        EXPECT_EQ(server.Records().size(), 1u);
        EXPECT_EQ(client.QueueSize(), 0u);
    }
}

TEST(ClientRetryTest, RetriesAreLimited)
{
    RecordingServer server;
    // More failures than the three posts expected, so that a retry too many would also fail and be
    // counted.
    server.ScriptStatuses(std::vector<int>(10, 503));
    ClientOptions options = Options(server.Url(), true, 5);
    options.max_retries = 2;
    TestClient client(options);
    client.Add(MakeEvents(1));
    client.Start();
    ASSERT_TRUE(server.WaitForRequests(3));
    // The queue empties here because the event is given up, not because it was delivered.
    ASSERT_TRUE(WaitUntil([&] { return client.QueueSize() == 0; }));
    client.Stop();
    EXPECT_EQ(server.Records().size(), 3u); // the first post and two retries
}

TEST(ClientRetryTest, DrainGivesUpAfterTheRetryBudget)
{
    RecordingServer server;
    // Fifty exceeds the twenty posts that ten events tried twice would need, so no post in this
    // test can succeed and hide a missing budget.
    server.ScriptStatuses(std::vector<int>(50, 503));
    ClientOptions options = Options(server.Url(), true, kNeverTicks, 1);
    options.max_retries = 1;
    TestClient client(options);
    client.Add(MakeEvents(10));
    client.Start();
    client.Stop();
    // One failed push while running (e0), and a second one (e0 again, now out of retries) when
    // the stop wakes the worker before it looked at the flag, which the stop's timing decides;
    // then the drain's two failed pushes use up its budget of one retry. Without the budget the
    // ten events would be posted twice each.
    EXPECT_GE(server.Records().size(), 3u);
    EXPECT_LE(server.Records().size(), 4u);
    // Giving up also discards the events that were not tried, so nothing is left queued after the
    // stop.
    EXPECT_EQ(client.QueueSize(), 0u);
}

TEST(ClientRetryTest, UnreachableServiceCannotHoldStop)
{
    // Every post is refused; the drain's retry budget ends the worker anyway.
    test::RefusingPort port;
    // Two events per push would make 25 batches of the 50, so going through the whole queue would
    // mean many refused posts.
    TestClient client(Options(port.Url(), true, kNeverTicks, 2));
    client.Add(MakeEvents(50));
    client.Start();
    auto stopped = std::async(std::launch::async, [&] { client.Stop(); });
    ASSERT_EQ(stopped.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(client.QueueSize(), 0u);
}

TEST(ClientRetryTest, QueueKeepsTheNewestEventsUpToItsCap)
{
    RecordingServer server;
    ClientOptions options = Options(server.Url(), true, kNeverTicks);
    // Of e0 to e7 the oldest three are dropped to keep within five, which leaves e3 to e7, that is
    // Names(3, 5).
    options.max_queued_events = 5;
    TestClient client(options);
    client.Add(MakeEvents(8));
    EXPECT_EQ(client.QueueSize(), 5u);
    client.Send();
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(BatchNames(server.Records()[0]), Names(3, 5));
}

// ---- concurrency ---------------------------------------------------------------------------

TEST(ClientConcurrencyTest, AddDoesNotWaitForAPostInFlight)
{
    RecordingServer server;
    // Held before the client starts, so that its first post cannot be answered before the test
    // looks at the queue.
    server.Hold();
    TestClient client(Options(server.Url(), true, kNeverTicks));
    client.Add(MakeEvent("first"));
    client.Start();
    ASSERT_TRUE(server.WaitForRequests(1)); // the post is now held by the server

    auto added = std::async(std::launch::async, [&] { client.Add(MakeEvent("second")); });
    // An expectation rather than an assertion: returning here would skip the release while the
    // server still holds the post, and the future's destructor would wait for an Add that is stuck
    // behind it.
    EXPECT_EQ(added.wait_for(kPatience), std::future_status::ready);
    // Only "second" counts: "first" left the queue when its post began.
    EXPECT_EQ(client.QueueSize(), 1u);
    server.Release();
    client.Stop();
    ASSERT_EQ(server.Records().size(), 2u);
    EXPECT_EQ(BatchNames(server.Records()[1]), std::vector<std::string>{"second"});
}

TEST(ClientConcurrencyTest, EventsFromManyThreadsArriveExactlyOnce)
{
    RecordingServer server;
    // A 2 ms tick and 7 events per push make the worker take events while the threads still add
    // them. The 200 events do not divide by 7, so at least one batch is short.
    TestClient client(Options(server.Url(), true, 2, 7));
    client.Start();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<std::thread> adders;
    for (int thread = 0; thread < kThreads; ++thread)
    {
        // The thread number is captured by value because the loop goes on changing it; the client
        // can be captured by reference because every thread is joined before it goes away.
        adders.emplace_back(
            [&client, thread]
            {
                for (int index = 0; index < kPerThread; ++index)
                {
                    client.Add(
                        MakeEvent("t" + std::to_string(thread) + "-" + std::to_string(index)));
                }
            });
    }
    for (std::thread& adder : adders)
    {
        // All threads must finish before the stop, since events added after it are dropped and
        // would look like losses.
        adder.join();
    }
    client.Stop();

    // A multiset keeps duplicates: its size of 200 shows the total, and the comparison with a
    // plain set below shows that no name came twice. Either check alone could miss a loss balanced
    // by a repeat.
    std::multiset<std::string> names;
    for (const RecordedRequest& request : server.Records())
    {
        for (const std::string& name : BatchNames(request))
        {
            names.insert(name);
        }
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(ClientConcurrencyTest, TextThatIsNotUtf8IsRepairedAndTheWorkerGoesOn)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), false, kNeverTicks));
    // The byte 0xFF cannot occur in UTF-8. It must arrive as EF BF BD, the replacement character
    // U+FFFD, with the text before it unchanged.
    client.Add(MakeEvent("bad").AddStringProperty("user", "ab\xff"));
    client.Add(MakeEvent("good"));
    client.Start();
    ASSERT_TRUE(server.WaitForRequests(2));
    client.Stop();
    const auto records = server.Records();
    EXPECT_NE(records[0].body.find("\"user\":\"ab\xEF\xBF\xBD\""), std::string::npos)
        << records[0].body;
    // The event queued behind the bad one still arrives, so the repair did not end the worker.
    EXPECT_NE(records[1].body.find("\"event\":\"good\""), std::string::npos);
}

// ---- identify and feature flags ------------------------------------------------------------

bool ThrowsPosthogErrorEndingWith(const std::function<void()>& call, const std::string& message)
{
    // Only a PosthogError is examined; an exception of another type passes through to the test.
    try
    {
        call();
    }
    catch (const PosthogError& error)
    {
        const std::string text = error.what();
        const std::string tail = " - " + message;
        // The length is compared first because the subtraction would wrap around for a text
        // shorter than the tail. The text may begin with anything, as long as the key is not in
        // it.
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0 &&
               text.find(kKey) == std::string::npos;
    }
    return false;
}

TEST(ClientIdentifyTest, IdentifyNeedsAStartedClient)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), true, kNeverTicks));
    EXPECT_TRUE(
        ThrowsPosthogErrorEndingWith([&] { client.Identify("u1", {}); },
                                     "Client identify can not be performed before client started"));
    EXPECT_TRUE(ThrowsPosthogErrorEndingWith(
        [&] { client.GetFeatureFlags("u1"); },
        "Can not request feature flags before calling Identify for user id"));
    // Both calls must be refused before anything is sent.
    EXPECT_TRUE(server.Records().empty());
}

TEST(ClientIdentifyTest, IdentifyPostsTheUserPropertiesUnderSet)
{
    RecordingServer server;
    TestClient client(Options(server.Url(), true, kNeverTicks));
    client.Start();
    // The properties are given with "paid" first, while the expected body has "email" first:
    // members are sorted on the wire.
    EXPECT_TRUE(client.Identify("u1", {{"paid", true}, {"email", "a@b.c"}}));
    EXPECT_TRUE(client.IsIdentified());
    client.Stop();

    const auto records = server.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "/capture");
    EXPECT_EQ(records[0].Header("Authorization"), "Bearer " + kKey);
    const auto body = nlohmann::json::parse(records[0].body);
    // The JSON library keeps members sorted and dump() writes no blanks, so parsing and dumping
    // gives the same text only if the body was already in that form.
    EXPECT_EQ(body.dump(), records[0].body); // compact, members in ascending order
    // The test cannot know this time beforehand, so it is read from the body and put into the
    // expected text; afterwards only its length of 27 characters is checked.
    const std::string timestamp = body.at("timestamp").get<std::string>();
    EXPECT_EQ(records[0].body,
              R"({"api_key":"phc_secret_key","distinct_id":"u1","event":"$identify",)"
              R"("project_id":"proj","properties":{"$set":{"email":"a@b.c","paid":true}},)"
              R"("timestamp":")" +
                  timestamp + R"("})");
    EXPECT_EQ(timestamp.size(), std::string("2024-05-01T12:34:56.1234567").size());
    EXPECT_TRUE(client.GetLastBody().empty()); // only pushes set the last body
}

TEST(ClientIdentifyTest, IdentifyAnsweredWithAnErrorRefusesFlags)
{
    RecordingServer server;
    server.ScriptStatuses({500});
    TestClient client(Options(server.Url(), true, kNeverTicks));
    client.Start();
    // An error answer is reported as false, not thrown, and leaves the client in the same state
    // for flags as if it had not been identified.
    EXPECT_FALSE(client.Identify("u1", {}));
    EXPECT_FALSE(client.IsIdentified());
    EXPECT_TRUE(ThrowsPosthogErrorEndingWith(
        [&] { client.GetFeatureFlags("u1"); },
        "Can not request feature flags before calling Identify for user id"));
}

// Gives each flag test a started client already identified as "u1". That identify is the server's
// first request, so the requests for flags begin at index 1.
class ClientFlagsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client.Start();
        // A fatal failure in SetUp keeps the test body from running, where each request for flags
        // would only throw.
        ASSERT_TRUE(client.Identify("u1", {}));
    }

    void Answer(const std::string& text) { server.SetAnswer("/decide/", text); }

    RecordingServer server;
    // Must stay below the server: its initialiser reads the server's address, and members are
    // destroyed in reverse order, so the client can finish its work while the server still exists.
    TestClient client{Options(server.Url(), true, kNeverTicks)};
};

TEST_F(ClientFlagsTest, FlagsAreMergedAcrossCallsAndTheRequestIsWellFormed)
{
    Answer(R"({"featureFlags":{"a":true,"b":false}})");
    EXPECT_EQ(client.GetFeatureFlags("u1"),
              (std::map<std::string, bool>{{"a", true}, {"b", false}}));
    // The second answer changes b, adds c and says nothing of a, which must survive: flags are
    // merged into the stored ones, not replaced.
    Answer(R"({"featureFlags":{"b":true,"c":false}})");
    EXPECT_EQ(client.GetFeatureFlags("u1"),
              (std::map<std::string, bool>{{"a", true}, {"b", true}, {"c", false}}));
    // An answer without "featureFlags" is no error and leaves the three stored flags.
    Answer(R"({"other":1})");
    EXPECT_EQ(client.GetFeatureFlags("u1").size(), 3u);
    EXPECT_TRUE(client.CheckFeatureFlagEnabled("u1", "b"));
    EXPECT_FALSE(client.CheckFeatureFlagEnabled("u1", "c"));
    // A flag that no answer has named reads as disabled instead of raising an error.
    EXPECT_FALSE(client.CheckFeatureFlagEnabled("u1", "unknown"));

    const RecordedRequest flagRequest = server.Records()[1];
    EXPECT_EQ(flagRequest.target, "/decide/?v=3");
    EXPECT_EQ(flagRequest.body, R"({"api_key":"phc_secret_key","distinct_id":"u1"})");
    EXPECT_EQ(flagRequest.Header("Authorization"), "Bearer " + kKey);
}

TEST_F(ClientFlagsTest, FailedFlagRequestKeepsTheStoredFlags)
{
    Answer(R"({"featureFlags":{"a":true}})");
    ASSERT_EQ(client.GetFeatureFlags("u1").size(), 1u);
    for (const int status : {500, 404})
    {
        SCOPED_TRACE(status);
        // Scripted only after the first successful request, so that a stored flag exists to fall
        // back on. The failure is not thrown, and the caller gets the stored map.
        server.ScriptStatuses({status});
        EXPECT_EQ(client.GetFeatureFlags("u1"), (std::map<std::string, bool>{{"a", true}}));
    }
}

TEST_F(ClientFlagsTest, BadAnswersRaiseTheJsonLibrarysErrors)
{
    Answer("not json");
    // The library's own exception reaches the caller; it is not turned into a PosthogError.
    EXPECT_THROW(client.GetFeatureFlags("u1"), nlohmann::json::parse_error);

    // Members are read in ascending order: a is stored, b raises the error because it is a string,
    // and c is not reached.
    Answer(R"({"featureFlags":{"a":true,"b":"yes","c":true}})");
    try
    {
        client.GetFeatureFlags("u1");
        // Reached only when the call returns normally, which would otherwise let the test pass
        // without checking anything.
        ADD_FAILURE() << "no error raised";
    }
    catch (const nlohmann::json::type_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("type must be boolean, but is string"),
                  std::string::npos);
    }
    // Members before the failing one are kept.
    Answer(R"({})");
    // The empty answer adds nothing, so the result shows what the failed call left behind: a is
    // there, and the absence of c shows that reading stopped at b.
    EXPECT_EQ(client.GetFeatureFlags("u1"), (std::map<std::string, bool>{{"a", true}}));
}

} // namespace
} // namespace kavro::posthog
