#pragma once

// The framework's own state: the window tree, the handle table and the posted-message queue.
// Internal to this folder.

#include "mfc/WindowBackend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CWnd;

namespace Kavro::Mfc::detail
{

struct WindowRecord
{
    CWnd* object = nullptr; ///< null once the object has gone before its window
    HWND parent = nullptr;
    std::vector<HWND> children; ///< in creation order: the first is GW_CHILD
    std::wstring className;
    DWORD style = 0;
    std::map<UINT_PTR, TIMERPROC> timers;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    bool destroying = false;
    bool destroySent = false;
};

class WindowSystem
{
public:
    static WindowSystem& Instance();

    // UI thread.
    WindowRecord* Find(HWND window);
    HWND Add(WindowRecord record);
    void Remove(HWND window);
    bool HasWindows() const { return !m_windows.empty(); }
    /// Every window in the order it was made.
    std::vector<HWND> Handles() const;
    WindowBackend& Backend();

    // Any thread.
    bool IsLive(HWND window) const;
    bool Post(const MSG& message);
    bool TryTake(MSG& message);
    void Wait();
    /// As Wait, for at most `timeout`; false when the time ran out first.
    bool Wait(std::chrono::milliseconds timeout);
    void RequestQuit(int exitCode);
    bool IsQuitRequested() const;
    int TakeQuit();
    std::size_t PostedCount() const;
    void Replace(std::unique_ptr<WindowBackend> backend);

private:
    WindowBackend& BackendLocked();

    // UI thread only.
    std::unordered_map<HWND, WindowRecord> m_windows;
    std::uintptr_t m_lastHandle = 0;

    // Guarded by m_mutex: what other threads reach.
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::unordered_set<HWND> m_live;
    std::deque<MSG> m_queue;
    bool m_quitRequested = false;
    int m_quitCode = 0;
    std::unique_ptr<WindowBackend> m_backend;
};

/// Makes the window of `object` (not yet sent WM_CREATE) and links it into the tree.
HWND CreateWindowFor(CWnd& object, const NativeWindowSpec& spec);
/// The object is going before its window: later messages get the default handling.
void DetachObject(HWND window);
/// The object of a window; null when the handle is not a window or its object has gone.
CWnd* ObjectOf(HWND window);
/// The message being dispatched on this thread (WM_NULL when none).
MSG CurrentMessageOfThread();
bool HasCurrentMessage();

} // namespace Kavro::Mfc::detail
