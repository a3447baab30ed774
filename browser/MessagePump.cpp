/*
 * Turns posted work requests into engine steps, at once or through a single timer, and keeps
 * itself going after each step.
 */
#include "browser/MessagePump.h"

#include "cef/Cef.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CMessagePump, CWnd)
ON_WM_TIMER()
ON_MESSAGE(CMessagePump::kPumpWorkMessage, &CMessagePump::OnPumpWorkRequest)
END_MESSAGE_MAP()

LRESULT CMessagePump::OnPumpWorkRequest(WPARAM wParam, LPARAM)
{
    const auto delay = static_cast<std::int64_t>(wParam);
    // An idle marker must not push back a wait already running. With no timer it falls through
    // and, capped, becomes a 33 ms wait.
    if (delay == kIdleDelayMarker && timerSet)
        return 0;
    if (timerSet)
    {
        KillTimer(kTimerId);
        timerSet = false;
    }
    if (delay > 0)
    {
        timerSet = true;
        SetTimer(kTimerId, static_cast<UINT>(std::min(delay, kMaxPumpDelayMs)));
        return 0;
    }
    RunWorkStep();
    return 0;
}

void CMessagePump::OnTimer(UINT_PTR)
{
    if (timerSet)
    {
        KillTimer(kTimerId);
        timerSet = false;
    }
    RunWorkStep();
}

void CMessagePump::RunWorkStep()
{
    if (workRunning)
    {
        // A request from inside the engine's work: one re-run after it, never a nested step.
        rerunRequested = true;
    }
    else
    {
        workRunning = true;
        rerunRequested = false;
        CefDoMessageLoopWork();
        workRunning = false;
        if (rerunRequested)
        {
            PostMessage(kPumpWorkMessage, 0, 0);
            return;
        }
    }
    // Posted rather than set here, so requests already queued are handled first; if one of them
    // sets a timer, the marker then does nothing.
    if (!timerSet)
        PostMessage(kPumpWorkMessage, static_cast<WPARAM>(kIdleDelayMarker), 0);
}
