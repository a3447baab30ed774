/*
 * Holds the window tree, the posted-message queue and the quit request, and implements the global
 * window calls on them. A sent message goes straight to the object's WindowProc, while a posted
 * one waits in the queue until the back-end's loop takes it through DispatchNextPostedMessage. The
 * window records are used without a lock and belong to the UI thread; the set of live handles, the
 * queue, the quit state and the back-end pointer are guarded by m_mutex, so that other threads can
 * post. Handlers may destroy windows, so a record must be looked up again after a message was
 * sent.
 */
#include "mfc/detail/WindowSystem.h"

#include "mfc/HeadlessBackend.h"
#include "mfc/Wnd.h"

#include <algorithm>
#include <cwctype>
#include <new>
#include <stdexcept>

namespace Kavro::Mfc::detail
{

WindowSystem& WindowSystem::Instance()
{
    static WindowSystem instance;
    return instance;
}

WindowRecord* WindowSystem::Find(HWND window)
{
    // Takes no lock, so it is for the UI thread; other threads ask IsLive. The pointer is good
    // until Remove erases the record.
    auto found = m_windows.find(window);
    return found != m_windows.end() ? &found->second : nullptr;
}

HWND WindowSystem::Add(WindowRecord record)
{
    // Handles count up and are never reused, so a stale handle never reaches a later window.
    m_lastHandle += 4;
    HWND window = reinterpret_cast<HWND>(m_lastHandle);
    m_windows.emplace(window, std::move(record));
    // The record comes first and the live mark second, so a handle that counts as live already has
    // its record.
    std::lock_guard lock(m_mutex);
    m_live.insert(window);
    return window;
}

std::vector<HWND> WindowSystem::Handles() const
{
    std::vector<HWND> handles;
    handles.reserve(m_windows.size());
    for (const auto& entry : m_windows)
        handles.push_back(entry.first);
    // Handles count up, so their order is the order of making.
    std::sort(handles.begin(), handles.end(),
              [](HWND a, HWND b)
              { return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b); });
    return handles;
}

void WindowSystem::Remove(HWND window)
{
    // Messages still queued for the window stay in the queue and are dropped when their turn
    // comes.
    m_windows.erase(window);
    std::lock_guard lock(m_mutex);
    m_live.erase(window);
}

WindowBackend& WindowSystem::Backend()
{
    std::lock_guard lock(m_mutex);
    return BackendLocked();
}

WindowBackend& WindowSystem::BackendLocked()
{
    // The caller must hold m_mutex. The headless back-end is made on first need, which also covers
    // a null pointer given to Replace.
    if (!m_backend)
        m_backend = std::make_unique<HeadlessBackend>();
    return *m_backend;
}

bool WindowSystem::IsLive(HWND window) const
{
    std::lock_guard lock(m_mutex);
    return m_live.count(window) != 0;
}

bool WindowSystem::Post(const MSG& message)
{
    WindowBackend* backend = nullptr;
    {
        // The live check and the push share one lock, so no message is queued for a handle already
        // removed.
        std::lock_guard lock(m_mutex);
        if (m_live.count(message.hwnd) == 0)
            return false;
        m_queue.push_back(message);
        backend = &BackendLocked();
    }
    // Both wake-ups come after the lock is released, so that a back-end may call into the queue
    // from MessagePosted. One serves threads blocked in Wait, the other the back-end's own loop.
    m_posted.notify_all();
    backend->MessagePosted();
    return true;
}

bool WindowSystem::TryTake(MSG& message)
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return false;
    message = m_queue.front();
    m_queue.pop_front();
    return true;
}

void WindowSystem::Wait()
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping and after each wake-up, so an earlier post is not
    // missed. A quit request is seen but not taken, and further waits return at once until
    // TakeQuit clears it.
    m_posted.wait(lock, [this] { return !m_queue.empty() || m_quitRequested; });
}

bool WindowSystem::Wait(std::chrono::milliseconds timeout)
{
    // Answers with the condition itself, so a message that arrives just as the time runs out still
    // gives true.
    std::unique_lock lock(m_mutex);
    return m_posted.wait_for(lock, timeout,
                             [this] { return !m_queue.empty() || m_quitRequested; });
}

void WindowSystem::RequestQuit(int exitCode)
{
    WindowBackend* backend = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // A second request before the first is taken replaces its exit code.
        m_quitRequested = true;
        m_quitCode = exitCode;
        backend = &BackendLocked();
    }
    m_posted.notify_all();
    backend->MessagePosted();
}

bool WindowSystem::IsQuitRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_quitRequested;
}

int WindowSystem::TakeQuit()
{
    std::lock_guard lock(m_mutex);
    // Clears the request as it reads it, so that the next loop does not stop at once. Without a
    // request the code is 0.
    const int code = m_quitRequested ? m_quitCode : 0;
    m_quitRequested = false;
    m_quitCode = 0;
    return code;
}

std::size_t WindowSystem::PostedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void WindowSystem::Replace(std::unique_ptr<WindowBackend> backend)
{
    if (!m_windows.empty())
        throw std::logic_error("the window back-end cannot change while windows exist");
    // Declared outside the locked block, so the old back-end is destroyed after the lock is
    // released and its destructor may call in here.
    std::unique_ptr<WindowBackend> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::move(m_backend);
        m_backend = std::move(backend);
        m_queue.clear();
        m_quitRequested = false;
        m_quitCode = 0;
    }
}

} // namespace Kavro::Mfc::detail

namespace
{
using Kavro::Mfc::detail::WindowRecord;
using Kavro::Mfc::detail::WindowSystem;

WindowSystem& System()
{
    return WindowSystem::Instance();
}

// The message being dispatched on this thread, innermost last: what CWnd::Default handles.
thread_local std::vector<MSG> t_currentMessages;

// Keeps the thread's stack of current messages in step with the calls. The destructor pops on
// return and on an exception alike, so after a nested send the outer handler's Default sees its
// own message again.
class CurrentMessage
{
public:
    CurrentMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        MSG current;
        current.hwnd = window;
        current.message = message;
        current.wParam = wParam;
        current.lParam = lParam;
        t_currentMessages.push_back(current);
    }
    ~CurrentMessage() { t_currentMessages.pop_back(); }
    CurrentMessage(const CurrentMessage&) = delete;
    CurrentMessage& operator=(const CurrentMessage&) = delete;
};

WindowRecord* FindOrFail(HWND window)
{
    WindowRecord* record = System().Find(window);
    if (record == nullptr)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

void CollectPreOrder(HWND window, std::vector<HWND>& order)
{
    // Lists a window before its children. With children B and C under A, and D under B, the order
    // is A, B, D, C.
    WindowRecord* record = System().Find(window);
    if (record == nullptr)
        return;
    order.push_back(window);
    const std::vector<HWND> children = record->children;
    for (HWND child : children)
        CollectPreOrder(child, order);
}

void CollectPostOrder(HWND window, std::vector<HWND>& order)
{
    // Lists children before their parent; the same tree gives D, B, C, A.
    WindowRecord* record = System().Find(window);
    if (record == nullptr)
        return;
    const std::vector<HWND> children = record->children;
    for (HWND child : children)
        CollectPostOrder(child, order);
    order.push_back(window);
}

void KillAllTimers(HWND window, WindowRecord& record)
{
    // The back-end is told of each timer while the window still exists there; the list is cleared
    // after the walk, not during it.
    for (const auto& [id, procedure] : record.timers)
        System().Backend().KillTimer(window, id);
    record.timers.clear();
}

void SendDestroy(HWND window)
{
    WindowRecord* record = System().Find(window);
    // destroySent keeps WM_DESTROY to one per window, although DestroyWindow goes over the tree
    // twice.
    if (record == nullptr || record->destroySent)
        return;
    // Both flags are set before the message goes out, so the handler can neither start a timer nor
    // destroy this window a second time. The record is not touched after the send.
    record->destroying = true;
    record->destroySent = true;
    KillAllTimers(window, *record);
    SendMessageW(window, WM_DESTROY, 0, 0);
}

// Removes the window for good and tells its object, which may delete itself.
void FinishDestroy(HWND window)
{
    WindowRecord* record = System().Find(window);
    if (record == nullptr)
        return;
    KillAllTimers(window, *record);
    // Matters for the top of the destroyed tree, whose parent lives on and must not keep a dead
    // handle among its children.
    if (WindowRecord* parent = System().Find(record->parent))
        std::erase(parent->children, window);
    // Read before Remove, which erases the record that holds it.
    CWnd* object = record->object;
    System().Backend().DestroyNativeWindow(window);
    System().Remove(window);
    // Comes last, when the handle is already dead, so an object that deletes itself leaves nothing
    // here pointing to it.
    if (object != nullptr)
        Kavro::Mfc::detail::WindowEnded(*object);
}

// What an HDWP points to: the moves collected between BeginDeferWindowPos and EndDeferWindowPos.
// It is freed by the end call or by a DeferWindowPos that fails.
struct DeferredPositions
{
    struct Move
    {
        HWND window;
        HWND insertAfter;
        int x, y, cx, cy;
        UINT flags;
    };
    std::vector<Move> moves;
};

HWND SiblingOf(HWND window, const WindowRecord& record, int step)
{
    WindowRecord* parent = System().Find(record.parent);
    if (parent == nullptr)
        return nullptr;
    auto& siblings = parent->children;
    auto position = std::find(siblings.begin(), siblings.end(), window);
    if (position == siblings.end())
        return nullptr;
    // With three siblings, a step of 1 from index 2 gives 3, which is past the end and answers
    // null; a step of -1 from index 0 does the same. A top-level window has no parent record, so
    // it has no siblings here.
    const auto index = (position - siblings.begin()) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(siblings.size()))
        return nullptr;
    return siblings[static_cast<std::size_t>(index)];
}
} // namespace

// ---- The framework's side of the back-ends ----

namespace Kavro::Mfc
{

WindowBackend& GetWindowBackend()
{
    return System().Backend();
}

void SetWindowBackend(std::unique_ptr<WindowBackend> backend)
{
    System().Replace(std::move(backend));
}

bool DispatchNextPostedMessage()
{
    MSG message;
    if (!System().TryTake(message))
        return false;
    // A message whose window has gone in the meantime is dropped, as Windows drops it.
    if (System().Find(message.hwnd) != nullptr)
        SendMessageW(message.hwnd, message.message, message.wParam, message.lParam);
    // True for a dropped message as well, because the answer tells whether the queue held one.
    return true;
}

void WaitForPostedMessage()
{
    System().Wait();
}

bool WaitForPostedMessage(std::chrono::milliseconds timeout)
{
    return System().Wait(timeout);
}

void DispatchTimer(HWND window, UINT_PTR id)
{
    WindowRecord* record = System().Find(window);
    if (record == nullptr)
        return;
    auto timer = record->timers.find(id);
    // An expiry that arrives after the timer was killed finds no entry and is ignored.
    if (timer == record->timers.end())
        return;
    // A timer procedure replaces WM_TIMER, so the window's message map does not see that expiry.
    // The procedure gets 0 as its time argument.
    if (timer->second != nullptr)
        timer->second(window, WM_TIMER, id, 0);
    else
        SendMessageW(window, WM_TIMER, id, 0);
}

std::size_t PostedMessageCount()
{
    return System().PostedCount();
}

bool IsQuitRequested()
{
    return System().IsQuitRequested();
}

int RunMessageLoop(HWND mainWindow)
{
    // Decided once, before the loop: a null or dead handle would otherwise count as a window that
    // has ended and stop the loop at once.
    const bool watchWindow = mainWindow != nullptr && System().IsLive(mainWindow);
    System().Backend().RunLoop(
        [&]
        { return System().IsQuitRequested() || (watchWindow && !System().IsLive(mainWindow)); });
    // When a WM_DESTROY handler of the main window calls PostQuitMessage(3), both end conditions
    // hold and the result is 3.
    return System().TakeQuit();
}

std::size_t PumpPendingMessages()
{
    return System().Backend().PumpPending();
}

namespace detail
{

HWND CreateWindowFor(CWnd& object, const NativeWindowSpec& spec)
{
    WindowRecord record;
    record.object = &object;
    record.parent = spec.parent;
    record.className = spec.className;
    record.style = spec.style;
    // The record exists before the back-end makes its side, so a lookup made from there finds the
    // window. No message is sent here; CWnd::CreateEx does that once the object knows its handle.
    HWND window = System().Add(std::move(record));
    if (WindowRecord* parent = System().Find(spec.parent))
        parent->children.push_back(window);
    System().Backend().CreateNativeWindow(window, spec);
    return window;
}

void DetachObject(HWND window)
{
    if (WindowRecord* record = System().Find(window))
        record->object = nullptr;
}

CWnd* ObjectOf(HWND window)
{
    WindowRecord* record = System().Find(window);
    return record != nullptr ? record->object : nullptr;
}

bool HasCurrentMessage()
{
    return !t_currentMessages.empty();
}

MSG CurrentMessageOfThread()
{
    // Outside a dispatch the answer is an empty MSG.
    return t_currentMessages.empty() ? MSG{} : t_currentMessages.back();
}

} // namespace detail
} // namespace Kavro::Mfc

// ---- Window calls ----

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message)
    {
    case WM_CLOSE:
        // Destroys at once, so the handle is dead when this returns, unless a destruction was
        // already under way.
        DestroyWindow(window);
        return 0;
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased.
        return 1;
    case WM_SETICON:
        if (WindowRecord* record = System().Find(window))
        {
            // Any wParam other than ICON_BIG selects the small icon. The sender gets the previous
            // handle back, or null the first time.
            HICON& slot = wParam == ICON_BIG ? record->bigIcon : record->smallIcon;
            HICON previous = slot;
            slot = reinterpret_cast<HICON>(lParam);
            return reinterpret_cast<LRESULT>(previous);
        }
        return 0;
    case WM_GETICON:
        if (WindowRecord* record = System().Find(window))
            return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? record->bigIcon
                                                                : record->smallIcon);
        return 0;
    default:
        return 0;
    }
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* record = FindOrFail(window);
    if (record == nullptr)
        return 0;
    // Pushed before the dispatch so that CWnd::Default can repeat this message to the default
    // handling.
    CurrentMessage current(window, message, wParam, lParam);
    if (record->object == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    // Runs the handler at once, on the calling thread. It may destroy the window and its object,
    // so neither the record nor the object is used after this call.
    return record->object->WindowProc(message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG posted;
    posted.hwnd = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    if (!System().Post(posted))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return 1;
}

void PostQuitMessage(int exitCode)
{
    System().RequestQuit(exitCode);
}

BOOL IsWindow(HWND window)
{
    // Reads the locked set of live handles, so any thread may ask. A window still counts as live
    // while its WM_DESTROY is being handled.
    return window != nullptr && System().IsLive(window) ? 1 : 0;
}

BOOL DestroyWindow(HWND window)
{
    WindowRecord* record = FindOrFail(window);
    // A handler that destroys a window already on its way out gets 0, and the outer call finishes
    // the work.
    if (record == nullptr || record->destroying)
        return 0;
    record->destroying = true;
    // WM_DESTROY goes to the window first and then to its children; the windows are removed
    // children first, so a parent's object, which may own its children's objects, goes last.
    std::vector<HWND> order;
    CollectPreOrder(window, order);
    // The whole tree is marked before the first WM_DESTROY, so that no handler can destroy a child
    // separately, start a timer in it or find it with FindWindowExW.
    for (HWND each : order)
    {
        if (WindowRecord* eachRecord = System().Find(each))
            eachRecord->destroying = true;
    }
    for (HWND each : order)
        SendDestroy(each);
    // Collected again because handlers may have made or lost windows. Windows that already had
    // WM_DESTROY are skipped by SendDestroy.
    order.clear();
    CollectPostOrder(window, order);
    for (HWND each : order)
        SendDestroy(each); // children made while the tree was being destroyed
    // PostNcDestroy runs in here and may delete objects. By the time a parent's object goes, the
    // listed children have lost their handles, so their destructors have no window to destroy.
    for (HWND each : order)
        FinishDestroy(each);
    return 1;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    if (rect == nullptr || FindOrFail(window) == nullptr)
        return 0;
    *rect = System().Backend().GetClientRect(window);
    return 1;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    if (rect == nullptr || FindOrFail(window) == nullptr)
        return 0;
    *rect = System().Backend().GetWindowRect(window);
    return 1;
}

BOOL SetWindowPos(HWND window, HWND /*insertAfter*/, int x, int y, int cx, int cy, UINT flags)
{
    if (FindOrFail(window) == nullptr)
        return 0;
    Kavro::Mfc::WindowBackend& backend = System().Backend();
    // Flags choose which parts change. From {10, 20, 110, 70} with SWP_NOMOVE and a size of 200 by
    // 50, the result is {10, 20, 210, 70}. The insertAfter argument has no effect on the order of
    // siblings.
    const RECT old = backend.GetWindowRect(window);
    RECT moved = old;
    if ((flags & SWP_NOMOVE) == 0)
    {
        moved.left = x;
        moved.top = y;
    }
    // A negative size counts as 0.
    const LONG width = (flags & SWP_NOSIZE) != 0 ? old.right - old.left : std::max(cx, 0);
    const LONG height = (flags & SWP_NOSIZE) != 0 ? old.bottom - old.top : std::max(cy, 0);
    moved.right = moved.left + width;
    moved.bottom = moved.top + height;
    const bool resized = width != old.right - old.left || height != old.bottom - old.top;
    // The back-end is left alone when the rectangle stays the same.
    if (resized || moved.left != old.left || moved.top != old.top)
        backend.MoveWindow(window, moved);
    // The show flag wins when both flags are given.
    if ((flags & SWP_SHOWWINDOW) != 0)
        backend.ShowWindow(window, true);
    else if ((flags & SWP_HIDEWINDOW) != 0)
        backend.ShowWindow(window, false);
    // WM_SIZE goes out for a change of size, not for a mere move. It comes last because its
    // handler may destroy the window.
    if (resized)
    {
        const RECT client = backend.GetClientRect(window);
        SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    }
    return 1;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (FindOrFail(window) == nullptr)
        return 0;
    System().Backend().SetWindowText(window, text != nullptr ? text : L"");
    return 1;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount)
{
    if (FindOrFail(window) == nullptr || text == nullptr || maxCount <= 0)
        return 0;
    const std::wstring title = System().Backend().GetWindowText(window);
    // One place is kept for the final null: L"Title" with maxCount 4 is copied as L"Tit", and 3 is
    // returned.
    const std::size_t length = std::min(title.size(), static_cast<std::size_t>(maxCount) - 1);
    std::copy_n(title.begin(), length, text);
    text[length] = L'\0';
    return static_cast<int>(length);
}

BOOL ShowWindow(HWND window, int command)
{
    if (FindOrFail(window) == nullptr)
        return 0;
    Kavro::Mfc::WindowBackend& backend = System().Backend();
    // Read before the change, because the answer is the earlier state and not success. Any command
    // other than SW_HIDE shows the window.
    const bool wasVisible = backend.IsWindowVisible(window);
    backend.ShowWindow(window, command != SW_HIDE);
    return wasVisible ? 1 : 0;
}

BOOL IsWindowVisible(HWND window)
{
    // Uses Find and not FindOrFail, so asking about a dead handle leaves the last error as it was.
    if (System().Find(window) == nullptr)
        return 0;
    return System().Backend().IsWindowVisible(window) ? 1 : 0;
}

BOOL UpdateWindow(HWND window)
{
    if (FindOrFail(window) == nullptr)
        return 0;
    System().Backend().UpdateWindow(window);
    return 1;
}

HWND GetWindow(HWND window, UINT relation)
{
    WindowRecord* record = FindOrFail(window);
    if (record == nullptr)
        return nullptr;
    switch (relation)
    {
    case GW_CHILD:
        return record->children.empty() ? nullptr : record->children.front();
    case GW_HWNDNEXT:
        return SiblingOf(window, *record, 1);
    case GW_HWNDPREV:
        return SiblingOf(window, *record, -1);
    default:
        return nullptr;
    }
}

HWND GetParent(HWND window)
{
    WindowRecord* record = FindOrFail(window);
    // Null both for a top-level window and for a dead handle; the dead one also sets the last
    // error.
    return record != nullptr ? record->parent : nullptr;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName)
{
    if (parent != nullptr && FindOrFail(parent) == nullptr)
        return nullptr;
    // Class names match without regard to case; the title further down must match exactly.
    const auto sameClass = [](const std::wstring& a, const wchar_t* b)
    {
        const std::wstring other = b;
        return a.size() == other.size() &&
               std::equal(a.begin(), a.end(), other.begin(),
                          [](wchar_t x, wchar_t y)
                          {
                              return std::towlower(static_cast<wint_t>(x)) ==
                                     std::towlower(static_cast<wint_t>(y));
                          });
    };
    // With childAfter given, windows are passed over up to and including that one, and the search
    // begins with the next in order of making. If it is not found, the answer is null.
    bool started = childAfter == nullptr;
    for (HWND window : System().Handles())
    {
        if (!started)
        {
            started = window == childAfter;
            continue;
        }
        const WindowRecord* record = System().Find(window);
        // Looks at direct children and does not descend; a null parent means the top-level
        // windows.
        if (record == nullptr || record->parent != parent || record->destroying)
            continue;
        if (className != nullptr && !sameClass(record->className, className))
            continue;
        if (windowName != nullptr && System().Backend().GetWindowText(window) != windowName)
            continue;
        return window;
    }
    return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    return FindWindowExW(nullptr, nullptr, className, windowName);
}

int GetClassNameW(HWND window, LPWSTR name, int maxCount)
{
    const WindowRecord* record = FindOrFail(window);
    if (record == nullptr || name == nullptr || maxCount <= 0)
        return 0;
    // Cuts the name as GetWindowTextW cuts a title, keeping one place for the final null.
    const std::size_t count =
        std::min(record->className.size(), static_cast<std::size_t>(maxCount - 1));
    std::copy_n(record->className.begin(), count, name);
    name[count] = L'\0';
    return static_cast<int>(count);
}

LONG GetWindowLongW(HWND window, int index)
{
    WindowRecord* record = FindOrFail(window);
    if (record == nullptr)
        return 0;
    if (index != GWL_STYLE)
    {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The stored style dates from creation, so its WS_VISIBLE bit is replaced by what the back-end
    // says now.
    DWORD style = record->style & ~WS_VISIBLE;
    if (System().Backend().IsWindowVisible(window))
        style |= WS_VISIBLE;
    return static_cast<LONG>(style);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc)
{
    WindowRecord* record = FindOrFail(window);
    // Refused during destruction, since the window's timers have been or are about to be killed.
    if (record == nullptr || record->destroying)
        return 0;
    const UINT interval = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    // An entry with the same id is replaced, procedure included. It must be in place for
    // DispatchTimer to deliver the expiry.
    record->timers[id] = timerProc;
    System().Backend().SetTimer(window, id, interval);
    // 0 would mean failure, so id 0 answers 1; the timer itself stays under id 0, and KillTimer
    // must be given that.
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    WindowRecord* record = FindOrFail(window);
    // Erased here first; an id the window does not have never reaches the back-end.
    if (record == nullptr || record->timers.erase(id) == 0)
        return 0;
    System().Backend().KillTimer(window, id);
    return 1;
}

HDWP BeginDeferWindowPos(int windowCount)
{
    if (windowCount < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* positions = new (std::nothrow) DeferredPositions;
    if (positions == nullptr)
        return nullptr;
    // The count is a hint: at most 64 places are reserved ahead, and the list grows beyond that
    // when needed.
    positions->moves.reserve(static_cast<std::size_t>(std::min(windowCount, 64)));
    return reinterpret_cast<HDWP>(positions);
}

HDWP DeferWindowPos(HDWP handle, HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags)
{
    auto* positions = reinterpret_cast<DeferredPositions*>(handle);
    if (positions == nullptr)
        return nullptr;
    // One bad window ends the whole batch: the collected moves are freed and none is carried out.
    // The old handle is dead then, so callers must go on with the returned one.
    if (FindOrFail(window) == nullptr)
    {
        delete positions;
        return nullptr;
    }
    positions->moves.push_back({window, insertAfter, x, y, cx, cy, flags});
    return handle;
}

BOOL EndDeferWindowPos(HDWP handle)
{
    // Takes the batch over and frees it on every way out; the handle must not be used again.
    std::unique_ptr<DeferredPositions> positions(reinterpret_cast<DeferredPositions*>(handle));
    if (!positions)
        return 0;
    BOOL all = 1;
    // Moves run in the order they were added. If a WM_SIZE handler destroys a window that comes
    // later, its move fails and the result is 0, but the remaining moves are still made.
    for (const auto& move : positions->moves)
    {
        if (!SetWindowPos(move.window, move.insertAfter, move.x, move.y, move.cx, move.cy,
                          move.flags))
            all = 0;
    }
    return all;
}
