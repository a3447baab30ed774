/*
 * Checks how posted messages, sent messages and timers reach a window on the headless back-end,
 * where time is a virtual clock that the tests or the message loop move forward. Windows record
 * what arrives, and callbacks set on them post, pump, kill timers or quit from inside a handler.
 * Posted messages wait in a queue until RunUntilIdle, PumpPendingMessages, AdvanceClock or
 * RunMessageLoop dispatches them, while a sent message is handled before the call returns. Posting
 * and quitting are also tried from other threads.
 */
#include "TestWindows.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Kavro::Mfc::Testing
{
namespace
{

RECT Area()
{
    RECT rect;
    rect.right = 100;
    rect.bottom = 100;
    return rect;
}

using MessageQueueTest = WindowTest;

TEST_F(MessageQueueTest, PostsFromFourThreadsArriveInEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));
    window.onUserMessage = [&](WPARAM)
    {
        // The window records a message before it calls this, so the size already counts the
        // current one and the quit is posted on the 8000th.
        if (window.userMessages.size() == kThreads * kPerThread)
            PostQuitMessage(0);
    };

    // Ends a lost message's endless wait with a failure instead of a hang.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog(
        [&]
        {
            std::unique_lock lock(mutex);
            // The predicate covers both a wake-up without cause and a test that finished before
            // this thread began to wait. Only a real timeout posts quit code 1, which the exit
            // code check then reports.
            if (!finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
                PostQuitMessage(1);
        });

    std::vector<std::thread> posters;
    // Taken once on this thread, so the posting threads need only the handle and never touch the
    // window object.
    const HWND handle = window.GetSafeHwnd();
    for (int thread = 0; thread < kThreads; ++thread)
    {
        posters.emplace_back(
            [handle, thread]
            {
                for (int sequence = 0; sequence < kPerThread; ++sequence)
                    EXPECT_TRUE(
                        PostMessageW(handle, kUserMessage, static_cast<WPARAM>(thread), sequence));
            });
    }
    const int exitCode = RunMessageLoop(nullptr);
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // watchdog's check of the flag and its wait, which would leave join waiting out the full
        // minute.
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    for (auto& poster : posters)
        poster.join();

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(window.userMessages.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Holds the sequence number expected next from each thread. Messages of different threads may
    // interleave freely, but after 0 to 4 from thread 2 its next one must be 5.
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& [thread, sequence] : window.userMessages)
    {
        // Must be fatal, since the value is used as an index just below.
        ASSERT_LT(thread, static_cast<WPARAM>(kThreads));
        ASSERT_EQ(sequence, next[thread]) << "thread " << thread;
        ++next[thread];
    }
    EXPECT_EQ(PostedMessageCount(), 0u);
}

TEST_F(MessageQueueTest, AHandlerThatPumpsSeesEachLaterMessageOnce)
{
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));
    const HWND handle = window.GetSafeHwnd();
    std::vector<WPARAM> seen;
    int depth = 0;
    window.onUserMessage = [&](WPARAM value)
    {
        seen.push_back(value);
        if (value == 1)
        {
            // As a browser work step that dispatches the program's messages itself.
            ++depth;
            // Counts messages 2 and 3 plus the 4 that is posted while 2 is handled, so the nested
            // pump also drains what arrives during its own run.
            EXPECT_EQ(PumpPendingMessages(), 3u);
            --depth;
        }
        if (value == 2)
            PostMessageW(handle, kUserMessage, 4, 0); // posted from inside the nested pump
    };
    for (WPARAM value : {1, 2, 3})
        ASSERT_TRUE(window.PostMessage(kUserMessage, value));

    EXPECT_EQ(headless.RunUntilIdle(), 1u); // the rest went through the nested pump
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3, 4}));
    EXPECT_EQ(headless.RunUntilIdle(), 0u);
}

TEST_F(MessageQueueTest, SendIsDirectAndPostWaitsForThePump)
{
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));
    // The window has recorded the message by the time Send returns, and the 0 is the handler's own
    // result.
    EXPECT_EQ(headless.Send(window.GetSafeHwnd(), kUserMessage, 7, 8), 0);
    ASSERT_EQ(window.userMessages.size(), 1u);
    EXPECT_EQ(window.userMessages[0], std::make_pair(WPARAM{7}, LPARAM{8}));

    EXPECT_TRUE(window.PostMessageW(kUserMessage, 9));
    EXPECT_EQ(window.userMessages.size(), 1u);
    EXPECT_EQ(PostedMessageCount(), 1u);
    EXPECT_EQ(headless.RunUntilIdle(), 1u);
    EXPECT_EQ(window.userMessages.size(), 2u);
    // A message no map names has the default handling.
    EXPECT_EQ(window.SendMessage(WM_USER + 77), 0);
}

TEST_F(MessageQueueTest, TimersOnTheVirtualClock)
{
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));

    EXPECT_EQ(window.SetTimer(1, 33), 1u);
    headless.AdvanceClock(32);
    EXPECT_TRUE(window.timers.empty());
    headless.AdvanceClock(1);
    // Due at 33: an advance to 32 fires nothing, and one more millisecond does.
    ASSERT_EQ(window.timers.size(), 1u);
    EXPECT_EQ(window.timers[0].at, 33u);
    // It repeats until killed.
    headless.AdvanceClock(66);
    // Another 66 ms brings the expiries at 66 and 99, so one long advance delivers each of them
    // rather than merging them.
    ASSERT_EQ(window.timers.size(), 3u);
    EXPECT_EQ(window.timers[2].at, 99u);

    EXPECT_TRUE(window.KillTimer(1));
    EXPECT_FALSE(window.KillTimer(1));
    headless.AdvanceClock(1000);
    EXPECT_EQ(window.timers.size(), 3u);
}

TEST_F(MessageQueueTest, SettingARunningTimerAgainReplacesIt)
{
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));
    window.SetTimer(1, 33);
    headless.AdvanceClock(20);
    window.SetTimer(1, 33); // restarts from now: due at 53, not 33
    EXPECT_EQ(headless.TimerCount(), 1u);
    EXPECT_EQ(headless.TimerDue(window.GetSafeHwnd(), 1), 53u);
    // 20 + 32 = 52, one short of the new due time and well past the old one at 33, so an expiry
    // left over from the first setting would show here.
    headless.AdvanceClock(32);
    EXPECT_TRUE(window.timers.empty());
    headless.AdvanceClock(1);
    ASSERT_EQ(window.timers.size(), 1u);
    EXPECT_EQ(window.timers[0].at, 53u);
}

TEST_F(MessageQueueTest, TimersFireInTimeOrderAndShortIntervalsAreRaised)
{
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));
    window.SetTimer(7, 25);
    window.SetTimer(8, 0); // raised to USER_TIMER_MINIMUM
    window.SetTimer(9, 10);
    headless.AdvanceClock(25);
    std::vector<std::pair<UINT_PTR, std::uint64_t>> fired;
    for (const auto& timer : window.timers)
        fired.emplace_back(timer.id, timer.at);
    // Timer 8 runs at 10 ms like timer 9, and at equal times 8 comes first. The recorded times are
    // 10 and 20, not 25, because the clock stops at each expiry on the way.
    EXPECT_EQ(fired, (std::vector<std::pair<UINT_PTR, std::uint64_t>>{
                         {8, 10}, {9, 10}, {8, 20}, {9, 20}, {7, 25}}));
}

TEST_F(MessageQueueTest, AKilledTimerNeverFiresEvenWhenDueInTheSameStep)
{
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));
    window.SetTimer(1, 10);
    window.SetTimer(2, 10);
    // The first expiry's handler kills the other timer, which is due at the same instant.
    window.onTimer = [&](UINT_PTR id)
    {
        if (id == 1)
            window.KillTimer(2);
    };
    headless.AdvanceClock(100);
    for (const auto& timer : window.timers)
        EXPECT_EQ(timer.id, 1u);
    // 100 ms at an interval of 10 gives ten expiries, all from timer 1.
    EXPECT_EQ(window.timers.size(), 10u);
}

TEST_F(MessageQueueTest, PostedMessagesRunBeforeEachTimerExpiry)
{
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));
    std::vector<std::string> order;
    window.onTimer = [&](UINT_PTR)
    {
        order.push_back("timer");
        window.PostMessage(kUserMessage);
    };
    window.onUserMessage = [&](WPARAM) { order.push_back("posted"); };
    window.SetTimer(1, 10);
    headless.AdvanceClock(20);
    // The expiries fall at 10 and 20 within a single advance. If the queue were not drained
    // between them, the order would be timer, timer, posted, posted.
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "posted", "timer", "posted"}));
}

TEST_F(MessageQueueTest, TheLoopRunsUntilTheMainWindowIsGone)
{
    // The object outlives its window: WM_CLOSE destroys the window inside the loop, and the test
    // deletes the object afterwards.
    CRecordingWnd* main = new CRecordingWnd;
    ASSERT_TRUE(main->Make(Area()));
    const HWND handle = main->GetSafeHwnd();
    main->onTimer = [&](UINT_PTR)
    {
        // The third expiry comes at 3 * 33 = 99, which is the clock value checked after the loop.
        if (main->timers.size() == 3)
            main->PostMessage(WM_CLOSE);
    };
    main->SetTimer(1, 33);

    EXPECT_EQ(RunMessageLoop(handle), 0);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(headless.Now(), 99u); // the loop moved the clock from one expiry to the next
    delete main;
}

TEST_F(MessageQueueTest, TheLoopEndsWithTheQuitCodeFromAnotherThread)
{
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Area()));
    // The quit may arrive before the loop starts or while it runs, and both must give 7.
    std::thread quitter([] { PostQuitMessage(7); });
    EXPECT_EQ(RunMessageLoop(window.GetSafeHwnd()), 7);
    quitter.join();
    EXPECT_TRUE(IsWindow(window.GetSafeHwnd()));
    // The loop uses up the request when it ends, while the window it was given stays alive.
    EXPECT_FALSE(IsQuitRequested());
}

} // namespace
} // namespace Kavro::Mfc::Testing
