// The message pump on the headless window system's virtual clock.

#include "BrowserTestSupport.h"
#include "browser/KavroCefApp.h"

#include <thread>

namespace
{

using Kavro::Browser::Testing::BrowserTest;

// Drives the pump through the call the engine uses to ask for work, and observes it through its
// timer and the engine's step count. `pump` is borrowed from `app`, so it has to be fetched again
// whenever `app` is replaced.
class MessagePumpTest : public BrowserTest
{
public:
    void SetUp() override
    {
        app = new CCefBrowserApp();
        pump = app->pump.get();
        ASSERT_NE(pump->GetSafeHwnd(), nullptr);
    }
    void TearDown() override { app = nullptr; }

    // A request takes effect when the window's messages run, which is why the cases call
    // RunUntilIdle after it.
    void Request(std::int64_t delay) { app->OnScheduleMessagePumpWork(delay); }
    // The pump uses timer id 1. The result is an absolute time on the virtual clock, or empty when
    // no timer is set.
    std::optional<std::uint64_t> Due() { return headless.TimerDue(pump->GetSafeHwnd(), 1); }

    CefRefPtr<CCefBrowserApp> app;
    CMessagePump* pump = nullptr;
};

TEST_F(MessagePumpTest, ThePumpWindowIsHiddenAndOfItsOwnClass)
{
    EXPECT_FALSE(pump->IsWindowVisible());
    EXPECT_EQ(pump->GetParent(), nullptr);
    WNDCLASSW info{};
    EXPECT_TRUE(GetClassInfoW(AfxGetInstanceHandle(), L"CefMessagePump", &info));
    EXPECT_EQ(CMessagePump::kPumpWorkMessage, 1025u);
    EXPECT_EQ(CMessagePump::kIdleDelayMarker, 2147483647);
}

// Delays are capped at 33 ms: 500 becomes 33, while 12 stays 12. A positive delay replaces the
// timer, so 10 asked for at time 20 is due at 30. The idle marker leaves a running timer alone, so
// asked for at time 10 it still expires at 33, not 43. After an expiry at 33 the next one is due
// at 66.
TEST_F(MessagePumpTest, Requests)
{
    struct Case
    {
        const char* name;
        std::function<void(MessagePumpTest&)> act;
        int steps;
        // Counted from the start of the case, not from the last request.
        std::optional<std::uint64_t> due;
    };
    const Case cases[] = {
        {"delay 0 runs one step, then an idle timer of 33 ms",
         [](MessagePumpTest& t)
         {
             t.Request(0);
             t.headless.RunUntilIdle();
         },
         1, 33},
        {"delay 500 sets a 33 ms timer",
         [](MessagePumpTest& t)
         {
             t.Request(500);
             t.headless.RunUntilIdle();
         },
         0, 33},
        {"a short delay sets its own timer",
         [](MessagePumpTest& t)
         {
             t.Request(12);
             t.headless.RunUntilIdle();
         },
         0, 12},
        {"the idle marker while a timer runs changes nothing",
         [](MessagePumpTest& t)
         {
             t.Request(500);
             t.headless.RunUntilIdle();
             t.headless.AdvanceClock(10);
             t.Request(CMessagePump::kIdleDelayMarker);
             t.headless.RunUntilIdle();
         },
         0, 33},
        {"the idle marker without a timer starts one",
         [](MessagePumpTest& t)
         {
             t.Request(CMessagePump::kIdleDelayMarker);
             t.headless.RunUntilIdle();
         },
         0, 33},
        {"a positive delay replaces a running timer",
         [](MessagePumpTest& t)
         {
             t.Request(500);
             t.headless.RunUntilIdle();
             t.headless.AdvanceClock(20);
             t.Request(10);
             t.headless.RunUntilIdle();
         },
         0, 30},
        {"the timer's expiry runs a step and sets the next idle timer",
         [](MessagePumpTest& t)
         {
             t.Request(500);
             t.headless.RunUntilIdle();
             t.headless.AdvanceClock(33);
         },
         1, 66},
        {"a negative delay runs a step at once",
         [](MessagePumpTest& t)
         {
             t.Request(-5);
             t.headless.RunUntilIdle();
         },
         1, 33},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own engine and pump, so steps count from zero and no timer is carried
        // over. The clock keeps running across cases, hence `start`.
        auto& fresh = Kavro::Cef::UseFakeEngine();
        app = new CCefBrowserApp();
        pump = app->pump.get();
        const std::uint64_t start = headless.Now();
        c.act(*this);
        EXPECT_EQ(fresh.WorkSteps(), c.steps);
        // Fatal on a mismatch, because the value is dereferenced below.
        ASSERT_EQ(Due().has_value(), c.due.has_value());
        if (c.due)
        {
            EXPECT_EQ(*Due() - start, *c.due);
        }
        // The flag must drop once a step ends; while it is set, work messages are only noted for
        // later.
        EXPECT_FALSE(pump->workRunning);
    }
}

// SendMessage on the same thread calls the window procedure directly, so the inner send re-enters
// the pump while its step is still running. The pump must note the request and finish the step,
// then post one new request instead of nesting.
TEST_F(MessagePumpTest, ARequestDuringAStepBecomesOneDeferredRerun)
{
    int nestedSteps = 0;
    std::size_t postedAfterStep = 0;
    engine.SetWorkStepHook(
        [&]()
        {
            // The hook replaces itself, so the next step, whenever it comes, is counted in
            // `nestedSteps` and does not send again.
            engine.SetWorkStepHook(
                [&]()
                {
                    ++nestedSteps;
                    engine.SetWorkStepHook(nullptr);
                });
            // The engine asks for work from inside its own step; the window handles it at once.
            pump->SendMessage(CMessagePump::kPumpWorkMessage, 0, 0);
            EXPECT_TRUE(pump->rerunRequested);
            EXPECT_EQ(engine.WorkSteps(), 1) << "no nested step";
        });
    pump->SendMessage(CMessagePump::kPumpWorkMessage, 0, 0);
    // Taken before RunUntilIdle, which would empty the queue.
    postedAfterStep = Kavro::Mfc::PostedMessageCount();
    EXPECT_EQ(engine.WorkSteps(), 1);
    // The nested request's idle marker, then the step's deferred delay-0 request; the step
    // itself set no idle timer.
    EXPECT_EQ(postedAfterStep, 2u);
    EXPECT_FALSE(Due().has_value());
    headless.RunUntilIdle();
    // Two posted messages give one further step: the idle marker only concerns the timer, and the
    // delay-0 request does the work.
    EXPECT_EQ(engine.WorkSteps(), 2);
    EXPECT_EQ(nestedSteps, 1);
    EXPECT_EQ(Due(), headless.Now() + 33);
}

TEST_F(MessagePumpTest, RequestsFromFourThreadsAreAllServedInOrder)
{
    // Init brings up the program's own browser set-up, so the fixture's app is released first.
    // `pump` is not used from here on.
    app = nullptr;
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    constexpr int kThreads = 4;
    constexpr int kPerThread = 100;
    std::vector<std::pair<int, int>> served;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]()
            {
                // `t` and `i` are copied because the task runs after the loop has moved on and its
                // thread has ended. The posting threads never touch `served`; only the tasks do,
                // so it needs no lock between them.
                for (int i = 0; i < kPerThread; ++i)
                    engine.Post([&served, t, i]() { served.emplace_back(t, i); });
            });
    for (auto& thread : threads)
        thread.join();
    headless.RunUntilIdle();
    ASSERT_EQ(served.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Order is promised per thread only: each thread's indices must come as 0, 1, 2 and so on up
    // to 99, while the threads may interleave freely.
    std::vector<int> next(kThreads, 0);
    for (const auto& [thread, index] : served)
    {
        ASSERT_EQ(index, next[static_cast<std::size_t>(thread)]);
        ++next[static_cast<std::size_t>(thread)];
    }
    EXPECT_EQ(engine.QueuedWork(), 0u);
}

} // namespace
