#pragma once

// What a window system must provide under the MFC-shaped classes. The framework keeps the
// window tree (parent, children, the CWnd of each handle), the one locked queue of posted
// messages and the dispatch; a back-end keeps the windows' native side (rectangle, title,
// visibility), runs the timers and the message loop, and wakes that loop when a message is
// posted.
//
// Two back-ends exist: the headless one (HeadlessBackend.h: plain objects, a virtual clock) on
// which every unit test runs, and the display one of the program. Every call except
// MessagePosted comes on the UI thread.

#include "mfc/WinTypes.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Kavro::Mfc
{

/// The creation arguments of one window. x, y, cx and cy may be CW_USEDEFAULT (x and cx: the
/// back-end chooses the position, the size); a child's position is in its parent's client
/// coordinates.
struct NativeWindowSpec
{
    HWND parent = nullptr;
    std::wstring className;
    std::wstring title;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

class WindowBackend
{
public:
    virtual ~WindowBackend() = default;

    // Windows.
    virtual void CreateNativeWindow(HWND window, const NativeWindowSpec& spec) = 0;
    virtual void DestroyNativeWindow(HWND window) = 0;
    /// In the parent's client coordinates.
    virtual RECT GetWindowRect(HWND window) const = 0;
    /// Always with left = top = 0.
    virtual RECT GetClientRect(HWND window) const = 0;
    virtual void MoveWindow(HWND window, const RECT& rect) = 0;
    virtual void SetWindowText(HWND window, const std::wstring& text) = 0;
    virtual std::wstring GetWindowText(HWND window) const = 0;
    virtual void ShowWindow(HWND window, bool visible) = 0;
    virtual bool IsWindowVisible(HWND window) const = 0;
    virtual void UpdateWindow(HWND window) = 0;

    // Messages and timers.
    /// A message was added to the posted queue: wake the loop. Any thread; must not block.
    virtual void MessagePosted() = 0;
    /// Starts or replaces timer `id` of the window: WM_TIMER (through the framework's
    /// DispatchTimer) every intervalMs until killed.
    virtual void SetTimer(HWND window, UINT_PTR id, UINT intervalMs) = 0;
    /// False when the window has no such timer.
    virtual bool KillTimer(HWND window, UINT_PTR id) = 0;
    /// Dispatches the posted messages waiting now and those their handlers post, without
    /// waiting for time to pass; may be called from inside a handler. The number dispatched.
    virtual std::size_t PumpPending() = 0;
    /// Dispatches posted messages and timers, waiting for them, until `finished` answers true
    /// (asked after every message and timer).
    virtual void RunLoop(const std::function<bool()>& finished) = 0;
};

/// The back-end in use; a headless one until another is installed.
WindowBackend& GetWindowBackend();
/// Installs a back-end; all windows must be gone (std::logic_error otherwise). Clears the
/// posted queue and any pending quit request.
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);

// For back-ends: the framework's side of the message loop (UI thread).
/// Takes the oldest posted message and dispatches it; false when the queue was empty. A message
/// for a window that is gone by then is dropped.
bool DispatchNextPostedMessage();
/// Blocks until a message is posted or a quit is requested; returns at once when either is
/// already there.
void WaitForPostedMessage();
/// As WaitForPostedMessage, for at most `timeout`; false when the time ran out first.
bool WaitForPostedMessage(std::chrono::milliseconds timeout);
/// Delivers a timer's expiry: the timer procedure when one was given, otherwise WM_TIMER.
void DispatchTimer(HWND window, UINT_PTR id);
/// The number of posted messages not yet dispatched (any thread).
std::size_t PostedMessageCount();
/// Whether a quit has been requested (PostQuitMessage) and not yet taken by a loop.
bool IsQuitRequested();

/// Runs the message loop until `mainWindow`'s window is gone or PostQuitMessage is called,
/// and returns the exit code of PostQuitMessage (0 when the window's end stopped the loop).
/// Posted messages left in the queue stay there for a later pump. A null or window-less
/// `mainWindow` runs until PostQuitMessage.
int RunMessageLoop(HWND mainWindow);

/// Dispatches what the posted queue holds now (see WindowBackend::PumpPending); allowed from
/// inside a handler.
std::size_t PumpPendingMessages();

} // namespace Kavro::Mfc
