#include "ParallelSections.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Kavro::Parallel::RunSections;

/// Every section waits until all `count` sections have arrived: the sections only pass when they
/// really run at once. Gives up after a few seconds instead of hanging.
class Rendezvous
{
public:
    explicit Rendezvous(int count) : m_count(count) {}

    bool Arrive()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [this] { return m_arrived >= m_count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count;
    int m_arrived = 0;
};

TEST(ParallelSections, EveryBodyRunsOnceAndAllRunAtOnce)
{
    Rendezvous rendezvous(4);
    std::array<int, 4> calls{};
    std::array<bool, 4> met{};
    const auto section = [&](std::size_t k)
    {
        return [&, k]
        {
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
        RunSections(
            finishing(0), [] { throw std::runtime_error("second"); }, finishing(2),
            [] { throw std::logic_error("fourth"); });
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "second");
    }
    EXPECT_TRUE(ended[0]);
    EXPECT_TRUE(ended[2]);
}

TEST(ParallelSections, SectionsNestedInAParallelLoopGetThreadsOfTheirOwn)
{
    // Two outer workers, four sections each, all eight bodies waiting for each other: only
    // passes when the inner regions are active inside the outer ones.
    Rendezvous rendezvous(8);
    std::atomic<int> met{0};
    const auto outer = [&]
    {
        const auto body = [&]
        {
            if (rendezvous.Arrive())
                ++met;
        };
        RunSections(body, body, body, body);
    };
#if PX_SECTIONS_PLAIN_THREADS
    std::thread other(outer);
    outer();
    other.join();
#else
#pragma omp parallel num_threads(2)
    outer();
#endif
    EXPECT_EQ(met.load(), 8);
}

TEST(ParallelSections, OneSectionRunsOnTheCallingThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ran;
    RunSections([&] { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, caller);
}

} // namespace
