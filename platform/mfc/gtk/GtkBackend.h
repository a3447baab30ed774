#pragma once

// The program's window back-end on GTK 3.
//
// A top-level window (one made without WS_CHILD) is a GtkWindow holding a GtkLayout as its
// client area; a child window is a GtkLayout placed in its parent's client area at its
// rectangle. A frame has no non-client area here: its client rectangle is the whole window.
// Icons are ignored.
//
// Messages. WM_SIZE comes from the size the window system gives a frame's client area (and,
// as everywhere, from SetWindowPos); WM_CLOSE from the window system's close request, which
// closes nothing by itself: a window ends only through DestroyWindow, which sends WM_DESTROY.
// Posted messages wait in the framework's one locked queue; posting wakes the GLib main
// context, and a GLib source drains the queue in order on the main thread, also inside the
// nested loops of modal dialogs. Timers are GLib timeouts.
//
// The message loop is the GLib main loop of the default context. An exception out of a
// message handler that GLib called is kept, ends the loop and is raised again by RunLoop.
//
// Threads: GTK is touched only on the thread that made the back-end (the UI thread);
// MessagePosted, the one call that comes from other threads, only wakes the main context.

#include "mfc/WindowBackend.h"

#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <utility>

typedef struct _GSource GSource;
typedef struct _GMainContext GMainContext;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace Kavro::Mfc
{

class GtkBackend final : public WindowBackend
{
public:
    /// The size of a frame made with CW_USEDEFAULT.
    static constexpr int kDefaultWidth = 1024;
    static constexpr int kDefaultHeight = 768;

    /// Needs an initialised GTK (see StartGtkUserInterface).
    GtkBackend();
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    /// The client area of a window (a GtkLayout), where a view puts its own widgets; null when
    /// the handle is not a window of this back-end.
    GtkWidget* ClientWidget(HWND window) const;
    /// The GtkWindow of a top-level window, or of the top-level window a child lies in.
    GtkWindow* TopLevelWindow(HWND window) const;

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
    void MessagePosted() override;
    void SetTimer(HWND window, UINT_PTR id, UINT intervalMs) override;
    bool KillTimer(HWND window, UINT_PTR id) override;
    std::size_t PumpPending() override;
    void RunLoop(const std::function<bool()>& finished) override;

    // For the GLib callbacks.
    struct Native;
    struct Timer;
    /// Keeps the first exception of a handler that GLib called; RunLoop raises it.
    void KeepException(std::exception_ptr error);
    void ClientAllocated(Native& native, int width, int height);
    void SendPendingSize(Native& native);

private:
    Native* Find(HWND window) const;
    void RethrowKept();

    std::thread::id m_uiThread;
    GMainContext* m_context = nullptr;
    GSource* m_postedSource = nullptr;
    std::map<HWND, std::unique_ptr<Native>> m_windows;
    std::map<std::pair<HWND, UINT_PTR>, unsigned> m_timers;
    std::exception_ptr m_kept;
};

/// Installs a fresh GTK back-end (see SetWindowBackend) and returns it; std::runtime_error when
/// GTK cannot be initialised (no display).
GtkBackend& UseGtkBackend();

/// The GTK back-end in use; null when another one is.
GtkBackend* CurrentGtkBackend();

/// The program's start-up of its user interface, on the UI thread before any window: GTK with
/// the program's arguments (it takes its own options out of them), the GTK window back-end
/// and the GTK user services (GtkServices.h). False, with nothing installed, when GTK cannot
/// be initialised (no display).
bool StartGtkUserInterface(int* argc, char*** argv);

} // namespace Kavro::Mfc
