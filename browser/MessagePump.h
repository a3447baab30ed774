#pragma once

// The pump that serves the browser engine from the program's message loop: the engine asks for
// work through OnScheduleMessagePumpWork (any thread), which posts message 1025 here; this hidden
// window turns the requests into CefDoMessageLoopWork calls on the main thread, never nested,
// each wait capped at 33 ms, with an idle timer so the engine is served when it asks for nothing.

#include "PxExport.h"
#include "mfc/Wnd.h"

#include <climits>
#include <cstdint>

class VMCHROMIUM_API CMessagePump : public CWnd
{
public:
    static constexpr UINT kPumpWorkMessage = WM_USER + 1;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr std::int64_t kMaxPumpDelayMs = 33;
    /// A delay that asks for an idle timer.
    static constexpr std::int64_t kIdleDelayMarker = INT_MAX;

    /// The engine wants a work step after `delay` ms (wParam, signed 64-bit). UI thread.
    LRESULT OnPumpWorkRequest(WPARAM delay, LPARAM);
    afx_msg void OnTimer(UINT_PTR id);

    bool timerSet = false;
    bool workRunning = false;
    bool rerunRequested = false;

private:
    void RunWorkStep();

    DECLARE_MESSAGE_MAP()
};
