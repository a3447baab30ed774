/*
 * Keeps windows and timers in two maps and moves a virtual clock from one timer expiry to the
 * next. AdvanceClock and RunLoop both work by alternating PumpPending or single dispatches with
 * FireNextTimer, while RunUntil waits in real time and leaves the virtual clock alone. Window
 * calls look the handle up first: for an unknown one, setters do nothing and getters give an empty
 * value. Handlers run inside these loops and may change both maps.
 */
#include "mfc/HeadlessBackend.h"

#include <algorithm>
#include <limits>

namespace Kavro::Mfc
{

void HeadlessBackend::CreateNativeWindow(HWND window, const NativeWindowSpec& spec)
{
    const bool child = (spec.style & WS_CHILD) != 0;
    Window created;
    // A default x decides the whole position and y is ignored; a default y alone gives top 0, so x
    // = 10 with a default y lands at (10, 0).
    if (spec.x == CW_USEDEFAULT)
    {
        created.rect.left = 0;
        created.rect.top = 0;
    }
    else
    {
        created.rect.left = spec.x;
        created.rect.top = spec.y == CW_USEDEFAULT ? 0 : spec.y;
    }
    int width = spec.cx;
    int height = spec.cy;
    // Likewise a default cx settles both sizes, even if cy holds a number.
    if (spec.cx == CW_USEDEFAULT)
    {
        // A child has no default size of its own.
        width = child ? 0 : kDefaultWidth;
        height = child ? 0 : kDefaultHeight;
    }
    else if (spec.cy == CW_USEDEFAULT)
    {
        height = child ? 0 : kDefaultHeight;
    }
    // Negative sizes count as 0, so right and bottom never lie before left and top.
    created.rect.right = created.rect.left + std::max(width, 0);
    created.rect.bottom = created.rect.top + std::max(height, 0);
    created.title = spec.title;
    m_windows[window] = created;
}

void HeadlessBackend::DestroyNativeWindow(HWND window)
{
    m_windows.erase(window);
    // Timers are keyed by window and id, so the window's own must go too, or they would still fire
    // for a handle that has ended.
    std::erase_if(m_timers, [window](const auto& timer) { return timer.first.first == window; });
}

RECT HeadlessBackend::GetWindowRect(HWND window) const
{
    auto found = m_windows.find(window);
    return found != m_windows.end() ? found->second.rect : RECT{};
}

RECT HeadlessBackend::GetClientRect(HWND window) const
{
    const RECT rect = GetWindowRect(window);
    // left and top stay 0 from RECT's initializers: a window at (10, 20, 110, 70) has the client
    // area (0, 0, 100, 50).
    RECT client;
    client.right = rect.right - rect.left;
    client.bottom = rect.bottom - rect.top;
    return client;
}

void HeadlessBackend::MoveWindow(HWND window, const RECT& rect)
{
    auto found = m_windows.find(window);
    if (found != m_windows.end())
        found->second.rect = rect;
}

void HeadlessBackend::SetWindowText(HWND window, const std::wstring& text)
{
    auto found = m_windows.find(window);
    if (found != m_windows.end())
        found->second.title = text;
}

std::wstring HeadlessBackend::GetWindowText(HWND window) const
{
    auto found = m_windows.find(window);
    return found != m_windows.end() ? found->second.title : std::wstring();
}

void HeadlessBackend::ShowWindow(HWND window, bool visible)
{
    auto found = m_windows.find(window);
    if (found != m_windows.end())
        found->second.visible = visible;
}

bool HeadlessBackend::IsWindowVisible(HWND window) const
{
    auto found = m_windows.find(window);
    return found != m_windows.end() && found->second.visible;
}

void HeadlessBackend::UpdateWindow(HWND window)
{
    auto found = m_windows.find(window);
    if (found != m_windows.end())
        ++found->second.updates;
}

int HeadlessBackend::UpdateCount(HWND window) const
{
    auto found = m_windows.find(window);
    return found != m_windows.end() ? found->second.updates : 0;
}

void HeadlessBackend::SetTimer(HWND window, UINT_PTR id, UINT intervalMs)
{
    // Setting an existing id reuses its entry and starts its interval afresh: at time 100 an
    // interval of 50 is due at 150. The interval must be above 0, since firing moves the expiry on
    // by just that much and AdvanceClock loops until no expiry is left within its target.
    Timer& timer = m_timers[{window, id}];
    timer.due = m_now + intervalMs;
    timer.interval = intervalMs;
    timer.order = ++m_timerOrder;
}

bool HeadlessBackend::KillTimer(HWND window, UINT_PTR id)
{
    return m_timers.erase({window, id}) != 0;
}

bool HeadlessBackend::HasTimer(HWND window, UINT_PTR id) const
{
    return m_timers.count({window, id}) != 0;
}

std::optional<std::uint64_t> HeadlessBackend::TimerDue(HWND window, UINT_PTR id) const
{
    auto found = m_timers.find({window, id});
    if (found == m_timers.end())
        return std::nullopt;
    return found->second.due;
}

bool HeadlessBackend::FireNextTimer(std::uint64_t limit)
{
    auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                 [](const auto& a, const auto& b)
                                 {
                                     return a.second.due != b.second.due
                                                ? a.second.due < b.second.due
                                                : a.second.order < b.second.order;
                                 });
    if (next == m_timers.end() || next->second.due > limit)
        return false;
    // Copied because the handler may kill the timer, which would leave the iterator dangling.
    const TimerKey key = next->first;
    // The clock jumps to the expiry but does not step back for one already past.
    m_now = std::max(m_now, next->second.due);
    // The next expiry is booked before the handler runs, so a handler that kills or sets the
    // timer again has the last word.
    next->second.due += next->second.interval;
    // A fresh order number puts the timer behind others due at the same time. With A every 10 and
    // B every 20, both set at 0 in that order, A fires at 10 and is renumbered, so at 20 B goes
    // first.
    next->second.order = ++m_timerOrder;
    DispatchTimer(key.first, key.second);
    return true;
}

void HeadlessBackend::AdvanceClock(std::uint64_t milliseconds)
{
    // The target is fixed before handlers run; timers they set fire in this same call if due by
    // then. One timer of 30 set at 0 fires at 30, 60 and 90 for an advance of 100, and is next due
    // at 120.
    const std::uint64_t target = m_now + milliseconds;
    PumpPending();
    while (FireNextTimer(target))
        PumpPending();
    m_now = target;
}

LRESULT HeadlessBackend::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(window, message, wParam, lParam);
}

std::size_t HeadlessBackend::PumpPending()
{
    std::size_t dispatched = 0;
    // Messages that handlers post meanwhile are dispatched in this call as well.
    while (DispatchNextPostedMessage())
        ++dispatched;
    return dispatched;
}

bool HeadlessBackend::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true)
    {
        // Pumping comes before the test, so even a limit of 0 dispatches what is waiting and asks
        // `done` once.
        PumpPending();
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Rounded up, because a remainder of 0.4 ms cut to 0 would make the loop spin instead of
        // wait.
        WaitForPostedMessage(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
}

void HeadlessBackend::RunLoop(const std::function<bool()>& finished)
{
    while (!finished())
    {
        if (DispatchNextPostedMessage())
            continue;
        // The largest possible limit lets the earliest timer fire however far off it is; posted
        // messages go first.
        if (FireNextTimer(std::numeric_limits<std::uint64_t>::max()))
            continue;
        WaitForPostedMessage();
    }
}

HeadlessBackend& UseHeadlessBackend()
{
    auto backend = std::make_unique<HeadlessBackend>();
    // Taken before the move, which empties `backend`; the object itself stays where it is, so the
    // reference holds for as long as the back-end lives.
    HeadlessBackend& installed = *backend;
    SetWindowBackend(std::move(backend));
    return installed;
}

} // namespace Kavro::Mfc
