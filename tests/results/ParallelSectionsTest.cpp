/*
 * Exercises the two parallel helpers, one that runs a fixed set of sections and one that loops
 * over indices, for the promises callers depend on. Every body runs once, the call returns only
 * after all have ended, the exception of the lowest position wins, and the thread pool's limit
 * holds even for sections nested in a loop. Concurrency is proved by making bodies wait for one
 * another, with timeouts so that a serial run fails instead of hanging. Tests that need several
 * threads skip on a smaller pool.
 */
#include "ParallelSections.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Kavro::Parallel::ForEachIndex;
using Kavro::Parallel::RunSections;

/// Every party waits until all `count` parties have arrived: they only pass when they really
/// run at once. Gives up after a minute instead of hanging.
class Rendezvous
{
public:
    explicit Rendezvous(int count) : m_count(count) {}

    // Returns true once all parties are in, false on timeout. The count never goes back down, so
    // an object serves for one meeting only.
    bool Arrive()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        // The condition is rechecked under the lock at each wake-up, which covers spurious ones.
        // The last party finds it already true and does not wait at all.
        return m_changed.wait_for(lock, std::chrono::seconds(60),
                                  [this] { return m_arrived >= m_count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count;
    int m_arrived = 0;
};

/// The threads that ran something, by kernel thread id (never reused within a test, unlike a
/// `std::thread::id` of a thread that has ended).
class ThreadsSeen
{
public:
    void Note()
    {
        const std::lock_guard lock(m_mutex);
        // The set keeps one entry per thread however often it reports.
        m_ids.insert(gettid());
    }
    std::size_t Count()
    {
        const std::lock_guard lock(m_mutex);
        return m_ids.size();
    }

private:
    std::mutex m_mutex;
    std::set<pid_t> m_ids;
};

std::size_t PoolThreads()
{
    // The limit in force at the moment of the call, so a live `global_control` object lowers it.
    return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
}

TEST(ParallelSections, EveryBodyRunsOnceAndAllRunAtOnce)
{
    // With fewer threads the sections could not all be running together, and the meeting would
    // time out and fail.
    if (PoolThreads() < 4)
        GTEST_SKIP() << "needs a pool of four threads";
    Rendezvous rendezvous(4);
    std::array<int, 4> calls{};
    std::array<bool, 4> met{};
    const auto section = [&](std::size_t k)
    {
        // k is copied because it is a parameter that is gone once this lambda returns; the arrays
        // and the meeting point outlive the sections and are captured by reference.
        return [&, k]
        {
            // Each section writes only its own elements, so the plain arrays need no lock.
            ++calls[k];
            met[k] = rendezvous.Arrive();
        };
    };
    RunSections(section(0), section(1), section(2), section(3));
    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(calls[k], 1) << k;
        EXPECT_TRUE(met[k]) << k;
    }
}

TEST(ParallelSections, TheFirstThrowingSectionIsRethrownAfterAllEnded)
{
    std::array<std::atomic<bool>, 4> ended{};
    const auto finishing = [&](std::size_t k) { return [&, k] { ended[k] = true; }; };
    try
    {
        // The two exceptions have different types. If the fourth section's were rethrown, the
        // handler below would not match it and the test would fail, whichever section threw first
        // in time.
        RunSections(
            finishing(0), [] { throw std::runtime_error("second"); }, finishing(2),
            [] { throw std::logic_error("fourth"); });
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "second");
    }
    // Sections without an error must have finished by the time the exception arrives, even the one
    // listed after the throwing section.
    EXPECT_TRUE(ended[0]);
    EXPECT_TRUE(ended[2]);
}

TEST(ParallelSections, OneSectionRunsOnTheCallingThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ran;
    RunSections([&] { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, caller);
}

#if !PX_SECTIONS_PLAIN_THREADS
TEST(ParallelSections, APoolOfOneThreadRunsEverySectionOnTheCallingThread)
{
    // The limit lasts as long as this object and includes the calling thread, so no worker is left
    // to take a section.
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const std::thread::id caller = std::this_thread::get_id();
    std::array<std::thread::id, 3> ran;
    RunSections([&] { ran[0] = std::this_thread::get_id(); },
                [&] { ran[1] = std::this_thread::get_id(); },
                [&] { ran[2] = std::this_thread::get_id(); });
    for (const std::thread::id& id : ran)
        EXPECT_EQ(id, caller);
}

TEST(ParallelSections, SectionsInsideALoopRunOnThePoolsThreadsOnly)
{
    // Four sections in each of 64 items: started as teams of threads of their own, they would
    // take far more threads than the pool has.
    ThreadsSeen seen;
    ForEachIndex(64,
                 [&](std::size_t)
                 {
                     const auto body = [&]
                     {
                         seen.Note();
                         // The pause makes the sections overlap, giving any surplus threads time
                         // to show up in the count.
                         std::this_thread::sleep_for(std::chrono::microseconds(200));
                     };
                     RunSections(body, body, body, body);
                 });
    // An upper bound only, as the pool need not put all its threads to work.
    EXPECT_LE(seen.Count(), PoolThreads());
}
#endif

TEST(ParallelLoop, EveryIndexRunsOnce)
{
    std::vector<std::atomic<int>> calls(1000);
    ForEachIndex(calls.size(), [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].load(), 1) << i;
    // An empty range must return without calling the body.
    ForEachIndex(0, [](std::size_t) { ADD_FAILURE() << "no index to visit"; });
}

TEST(ParallelLoop, OneSlowItemHoldsUpOneThreadOnly)
{
    // The first item ends only once every other item has run: items handed out in fixed
    // blocks would leave the rest of its block waiting behind it until the timeout.
    if (PoolThreads() < 2)
        GTEST_SKIP() << "needs a pool of two threads";
    // Index 0 waits for the other 63 items, so the loop can finish in time only if other threads
    // take all of them.
    constexpr std::size_t count = 64;
    std::atomic<std::size_t> others{0};
    std::atomic<bool> waited{false};
    ForEachIndex(count,
                 [&](std::size_t i)
                 {
                     if (i != 0)
                     {
                         ++others;
                         return;
                     }
                     const auto deadline =
                         std::chrono::steady_clock::now() + std::chrono::seconds(60);
                     while (others.load() < count - 1 && std::chrono::steady_clock::now() < deadline)
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     // Counts again because the wait may have ended on the deadline instead.
                     waited = others.load() == count - 1;
                 });
    EXPECT_TRUE(waited.load());
}

TEST(ParallelLoop, TheLowestThrowingIndexIsRethrownAfterEveryIndexRan)
{
    std::atomic<int> ran{0};
    try
    {
        ForEachIndex(100,
                     [&](std::size_t i)
                     {
                         // Counting before the throw includes the two throwing items, so the total
                         // must be the full 100.
                         ++ran;
                         // Index 70 may well throw before index 30 in time; the message must still
                         // be "30", which makes the reported error independent of scheduling.
                         if (i == 70 || i == 30)
                             throw std::runtime_error(std::to_string(i));
                     });
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "30");
    }
    EXPECT_EQ(ran.load(), 100);
}

TEST(ParallelLoop, ThePoolsLimitHoldsForTheLoop)
{
    const tbb::global_control two(tbb::global_control::max_allowed_parallelism, 2);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    ForEachIndex(200,
                 [&](std::size_t)
                 {
                     const int now = ++running;
                     int seen = most.load();
                     // Raises the maximum without a lock. A failed exchange reloads `seen`, and
                     // the loop ends once another thread has stored a value at least as large:
                     // with now = 2 and seen = 1 it retries until 2 is stored or found.
                     while (now > seen && !most.compare_exchange_weak(seen, now))
                     {
                     }
                     // Keeps each item running long enough for too many at once to be noticed.
                     std::this_thread::sleep_for(std::chrono::microseconds(100));
                     --running;
                 });
    EXPECT_LE(most.load(), 2);
}

} // namespace
