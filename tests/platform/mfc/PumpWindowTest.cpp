// A hidden window that turns work requests from any thread into work steps on the UI thread,
// written against the framework as the browser host's pump is: a private message, one timer,
// and work steps that pump the program's messages themselves. It checks that such a state
// machine runs on the headless back-end without a display.

#include "TestWindows.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>

namespace Kavro::Mfc::Testing
{
namespace
{

constexpr UINT kWorkRequest = WM_USER + 1;
constexpr UINT_PTR kTimerId = 1;
constexpr std::int64_t kMaxDelayMs = 33;
constexpr std::int64_t kIdleMarker = INT_MAX;

class CPumpWindow : public CWnd
{
public:
    int steps = 0;
    std::function<void()> duringStep;
    bool timerSet = false;

    BOOL Make() { return CreateEx(0, kTestClass, L"", WS_OVERLAPPEDWINDOW, CRect(), nullptr, 0); }
    void Request(std::int64_t delay) { PostMessage(kWorkRequest, static_cast<WPARAM>(delay), 0); }

protected:
    LRESULT OnWorkRequest(WPARAM wParam, LPARAM)
    {
        const auto delay = static_cast<std::int64_t>(wParam);
        if (delay == kIdleMarker && timerSet)
            return 0;
        if (timerSet)
        {
            KillTimer(kTimerId);
            timerSet = false;
        }
        if (delay > 0)
        {
            timerSet = true;
            SetTimer(kTimerId, static_cast<UINT>(std::min(delay, kMaxDelayMs)), nullptr);
            return 0;
        }
        RunWorkStep();
        return 0;
    }
    afx_msg void OnTimer(UINT_PTR)
    {
        if (timerSet)
        {
            KillTimer(kTimerId);
            timerSet = false;
        }
        RunWorkStep();
    }

    DECLARE_MESSAGE_MAP()

private:
    void RunWorkStep()
    {
        if (m_workRunning)
        {
            m_rerunRequested = true;
        }
        else
        {
            m_workRunning = true;
            m_rerunRequested = false;
            ++steps;
            if (duringStep)
                duringStep();
            m_workRunning = false;
            if (m_rerunRequested)
            {
                Request(0);
                return;
            }
        }
        if (!timerSet)
            Request(kIdleMarker);
    }

    bool m_workRunning = false;
    bool m_rerunRequested = false;
};

BEGIN_MESSAGE_MAP(CPumpWindow, CWnd)
ON_WM_TIMER()
ON_MESSAGE(kWorkRequest, &CPumpWindow::OnWorkRequest)
END_MESSAGE_MAP()

using PumpWindowTest = WindowTest;

TEST_F(PumpWindowTest, AnImmediateRequestRunsOneStepThenAnIdleTimer)
{
    CPumpWindow pump;
    ASSERT_TRUE(pump.Make());
    pump.Request(0);
    headless.RunUntilIdle();
    EXPECT_EQ(pump.steps, 1);
    EXPECT_EQ(headless.TimerDue(pump.GetSafeHwnd(), kTimerId), 33u);
    headless.AdvanceClock(33);
    EXPECT_EQ(pump.steps, 2);
    EXPECT_EQ(headless.TimerDue(pump.GetSafeHwnd(), kTimerId), 66u);
}

TEST_F(PumpWindowTest, ALongDelayIsCapped)
{
    CPumpWindow pump;
    ASSERT_TRUE(pump.Make());
    pump.Request(500);
    headless.RunUntilIdle();
    EXPECT_EQ(pump.steps, 0);
    EXPECT_EQ(headless.TimerDue(pump.GetSafeHwnd(), kTimerId), 33u);
}

TEST_F(PumpWindowTest, ARequestDuringAStepBecomesOneDeferredRerun)
{
    CPumpWindow pump;
    ASSERT_TRUE(pump.Make());
    int nested = 0;
    pump.duringStep = [&]
    {
        if (pump.steps == 1)
        {
            // The work step asks for more work and dispatches the program's messages itself.
            pump.Request(0);
            nested += static_cast<int>(PumpPendingMessages());
        }
    };
    pump.Request(0);
    headless.RunUntilIdle();
    EXPECT_EQ(nested, 2); // the nested request and the idle request it left
    // The nested request ran no step of its own; the re-run came after the first step.
    EXPECT_EQ(pump.steps, 2);
    EXPECT_TRUE(pump.timerSet);
    EXPECT_EQ(headless.TimerCount(), 1u);
}

} // namespace
} // namespace Kavro::Mfc::Testing
