#pragma once

// The headless window back-end: windows are plain objects with a rectangle, a title and a
// visibility flag, and time is a virtual clock that moves only when a test (AdvanceClock) or the
// message loop moves it. Posted messages are dispatched by RunUntilIdle (and by the message loop)
// in the order they were posted, one at a time, so a handler that pumps the queue itself sees
// each later message once.
//
// Timers repeat every interval until killed. When the clock moves, each expiry up to the new
// time fires in time order (ties in the order the timers were set), and the posted queue is
// drained before every expiry and at the end, as an idle message loop would do. The message loop
// (RunLoop) waits for posted messages from other threads when no timer runs, and otherwise jumps
// the clock straight to the next expiry.
//
// Windows without a size of their own get kDefaultWidth x kDefaultHeight at (0, 0); the client
// area is the whole window (no frame or caption).

#include "mfc/WindowBackend.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace Kavro::Mfc
{

class HeadlessBackend final : public WindowBackend
{
public:
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;

    // Test controls (UI thread).
    /// Dispatches posted messages until the queue is empty; the number dispatched.
    std::size_t RunUntilIdle() { return PumpPending(); }
    /// Dispatches posted messages, waiting in real time for posts from other threads (timers
    /// do not fire), until `done` answers true or `limit` has passed; `done`'s last answer.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    /// Moves the virtual clock on by `milliseconds`, firing the timers due on the way.
    void AdvanceClock(std::uint64_t milliseconds);
    /// The virtual time in milliseconds since the back-end was made.
    std::uint64_t Now() const { return m_now; }
    /// Dispatches a message to the window at once, as SendMessageW does.
    LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool HasTimer(HWND window, UINT_PTR id) const;
    /// The virtual time of the timer's next expiry.
    std::optional<std::uint64_t> TimerDue(HWND window, UINT_PTR id) const;
    std::size_t TimerCount() const { return m_timers.size(); }
    std::size_t WindowCount() const { return m_windows.size(); }
    /// How often UpdateWindow was called for the window.
    int UpdateCount(HWND window) const;

    // WindowBackend.
    void CreateNativeWindow(HWND window, const NativeWindowSpec& spec) override;
    void DestroyNativeWindow(HWND window) override;
    RECT GetWindowRect(HWND window) const override;
    RECT GetClientRect(HWND window) const override;
    void MoveWindow(HWND window, const RECT& rect) override;
    void SetWindowText(HWND window, const std::wstring& text) override;
    std::wstring GetWindowText(HWND window) const override;
    void ShowWindow(HWND window, bool visible) override;
    bool IsWindowVisible(HWND window) const override;
    void UpdateWindow(HWND window) override;
    void MessagePosted() override {}
    void SetTimer(HWND window, UINT_PTR id, UINT intervalMs) override;
    bool KillTimer(HWND window, UINT_PTR id) override;
    std::size_t PumpPending() override;
    void RunLoop(const std::function<bool()>& finished) override;

private:
    struct Window
    {
        RECT rect;
        std::wstring title;
        bool visible = false;
        int updates = 0;
    };
    struct Timer
    {
        std::uint64_t due = 0;
        UINT interval = 0;
        std::uint64_t order = 0;
    };
    using TimerKey = std::pair<HWND, UINT_PTR>;

    /// Fires the earliest expiry not later than `limit`; false when there is none.
    bool FireNextTimer(std::uint64_t limit);

    std::map<HWND, Window> m_windows;
    std::map<TimerKey, Timer> m_timers;
    std::uint64_t m_now = 0;
    std::uint64_t m_timerOrder = 0;
};

/// Installs a fresh headless back-end (see SetWindowBackend) and returns it.
HeadlessBackend& UseHeadlessBackend();

} // namespace Kavro::Mfc
