/*
 * Gives each framework window handle a GTK widget and feeds what GTK and GLib report back into the
 * framework's messages. Signal handlers, the timer callback and a custom GLib source for the
 * posted queue run inside the default main context and turn events into SendMessageW,
 * DestroyWindow, DispatchTimer or DispatchNextPostedMessage. Exceptions thrown there are parked by
 * KeepException, and RunLoop throws them again once GLib's C frames have been left. Signals and
 * size idles carry raw pointers to the per-window record, so they must be cut before that record
 * is freed.
 */
#include "mfc/gtk/GtkBackend.h"

#include "VmUtil/StringConv.h"
#include "mfc/gtk/GtkServices.h"
#include "win32/Log.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <stdexcept>

namespace Kavro::Mfc
{

// One record per window, owned by m_windows through a unique_ptr. Its address therefore stays
// fixed and can serve as signal and idle data.
struct GtkBackend::Native
{
    GtkBackend* backend = nullptr;
    HWND handle = nullptr;
    GtkWidget* window = nullptr; ///< the GtkWindow of a top-level window, else null
    GtkWidget* client = nullptr; ///< the client area; a child window's own widget
    // Borrowed from the parent's record without a reference; null for a top-level window.
    GtkWidget* parentClient = nullptr;
    RECT rect{};
    int clientWidth = 0;
    int clientHeight = 0;
    std::wstring title;
    // Id of the queued idle that will send WM_SIZE; 0 when none is queued.
    guint sizeIdle = 0;
    // Tells DestroyNativeWindow that GTK is already destroying the widget, so it must not ask for
    // that again.
    bool destroyedOutside = false;

    GtkWidget* Outer() const { return window != nullptr ? window : client; }
};

// Data of one running timer. The GLib source owns it and frees it through DeleteTimer, so m_timers
// needs to keep just the source id.
struct GtkBackend::Timer
{
    GtkBackend* backend;
    HWND window;
    UINT_PTR id;
};

namespace
{

void LogHandlerException(const std::exception_ptr& error)
{
    try
    {
        // Rethrowing is the way to reach the type behind an exception_ptr; what is not a
        // std::exception has no text to log.
        std::rethrow_exception(error);
    }
    catch (const std::exception& e)
    {
        Win32::Log(Win32::LogLevel::Error,
                   std::string("a message handler failed; the message loop ends: ") + e.what());
    }
    catch (...)
    {
        Win32::Log(Win32::LogLevel::Error, "a message handler failed; the message loop ends");
    }
}

// GLib calls these from C: no exception may pass through it.
template <class Work> void Guarded(GtkBackend& backend, Work&& work)
{
    try
    {
        work();
    }
    catch (...)
    {
        backend.KeepException(std::current_exception());
    }
}

// ---- The source that drains the posted queue

struct PostedSource
{
    // Must stay the first member: GLib allocates the whole struct but hands out a GSource pointer,
    // which is cast back to reach the backend.
    GSource source;
    GtkBackend* backend;
};

// A timeout of -1 sets no limit on the poll, so an idle loop sleeps until another source is ready
// or MessagePosted wakes it.
gboolean PostedPrepare(GSource*, gint* timeout)
{
    *timeout = -1;
    return PostedMessageCount() > 0 ? TRUE : FALSE;
}

// Asked after the poll, which catches a message that arrived while the loop slept.
gboolean PostedCheck(GSource*)
{
    return PostedMessageCount() > 0 ? TRUE : FALSE;
}

// With three messages queued whose handlers post two more, this round dispatches three and
// PostedPrepare reports the other two ready at once. The round ends early if a nested loop has
// already emptied the queue, or if a handler throws; what is left stays queued.
gboolean PostedDispatch(GSource* source, GSourceFunc, gpointer)
{
    GtkBackend& backend = *reinterpret_cast<PostedSource*>(source)->backend;
    // What is queued now, in order; what these handlers post waits for the next round, so
    // the window system's own events are never starved by a handler that keeps posting.
    std::size_t waiting = PostedMessageCount();
    Guarded(backend,
            [&]
            {
                while (waiting-- > 0 && DispatchNextPostedMessage())
                {
                }
            });
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_postedFuncs = {PostedPrepare, PostedCheck, PostedDispatch,
                              nullptr,       nullptr,     nullptr};

// ---- Signals

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* native = static_cast<GtkBackend::Native*>(data);
    GtkBackend& backend = *native->backend;
    const HWND window = native->handle;
    // The handler decides; the window ends only if it calls DestroyWindow (`native` may then
    // be gone).
    Guarded(backend, [window] { SendMessageW(window, WM_CLOSE, 0, 0); });
    // TRUE stops GTK's default handling, which would destroy the window whatever the handler
    // decided.
    return TRUE;
}

void OnDestroy(GtkWidget*, gpointer data)
{
    // Something other than DestroyWindow destroys the GtkWindow: the framework's window ends
    // with it, WM_DESTROY and all.
    auto* native = static_cast<GtkBackend::Native*>(data);
    GtkBackend& backend = *native->backend;
    const HWND window = native->handle;
    // Set before DestroyWindow, because DestroyNativeWindow reads it and the record may be gone
    // afterwards.
    native->destroyedOutside = true;
    Guarded(backend, [window] { DestroyWindow(window); });
}

void OnClientAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    auto* native = static_cast<GtkBackend::Native*>(data);
    native->backend->ClientAllocated(*native, allocation->width, allocation->height);
}

gboolean OnSizeIdle(gpointer data)
{
    auto* native = static_cast<GtkBackend::Native*>(data);
    // Cleared before sending: a size change during the handler can then queue a new idle, and the
    // handler may destroy the window, after which the record must not be touched.
    native->sizeIdle = 0;
    native->backend->SendPendingSize(*native);
    return G_SOURCE_REMOVE;
}

gboolean OnTimer(gpointer data)
{
    const auto* timer = static_cast<const GtkBackend::Timer*>(data);
    Guarded(*timer->backend, [timer] { DispatchTimer(timer->window, timer->id); });
    // A handler that killed the timer has destroyed this source; GLib then ignores the answer.
    return G_SOURCE_CONTINUE;
}

void DeleteTimer(gpointer data)
{
    delete static_cast<GtkBackend::Timer*>(data);
}

// Keeps a width or height within 0 to 32767: -5 becomes 0 and 40000 becomes 32767.
int Clamp(LONG value)
{
    return static_cast<int>(std::clamp<LONG>(value, 0, 32767));
}

} // namespace

GtkBackend::GtkBackend() : m_uiThread(std::this_thread::get_id())
{
    m_context = g_main_context_ref(g_main_context_default());
    GSource* source = g_source_new(&g_postedFuncs, sizeof(PostedSource));
    // Filled in before the source is attached, since from then on the loop may call its functions.
    reinterpret_cast<PostedSource*>(source)->backend = this;
    // Modal dialogs run nested loops, and posted messages go on being delivered inside them,
    // as they are on Windows.
    g_source_set_can_recurse(source, TRUE);
    // The same priority as the timers, and ahead of the size idle, which runs at
    // G_PRIORITY_HIGH_IDLE.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_attach(source, m_context);
    // The reference from g_source_new stays with the backend; the destructor detaches the source
    // and then drops it.
    m_postedSource = source;
}

GtkBackend::~GtkBackend()
{
    // Timers, idles and signal handlers outlive this object unless removed here, and they would
    // call back through dangling pointers.
    for (const auto& [key, id] : m_timers)
        g_source_remove(id);
    m_timers.clear();
    // The framework destroys every window before a back-end goes; these are only leftovers of
    // a process that ends.
    for (auto& [handle, native] : m_windows)
    {
        if (native->sizeIdle != 0)
            g_source_remove(native->sizeIdle);
        g_signal_handlers_disconnect_by_data(native->Outer(), native.get());
        g_signal_handlers_disconnect_by_data(native->client, native.get());
    }
    g_source_destroy(m_postedSource);
    g_source_unref(m_postedSource);
    g_main_context_unref(m_context);
}

// Null for an unknown handle; callers must test for it.
GtkBackend::Native* GtkBackend::Find(HWND window) const
{
    auto found = m_windows.find(window);
    return found != m_windows.end() ? found->second.get() : nullptr;
}

GtkWidget* GtkBackend::ClientWidget(HWND window) const
{
    const Native* native = Find(window);
    return native != nullptr ? native->client : nullptr;
}

GtkWindow* GtkBackend::TopLevelWindow(HWND window) const
{
    const Native* native = Find(window);
    if (native == nullptr)
        return nullptr;
    if (native->window != nullptr)
        return GTK_WINDOW(native->window);
    // Returns the topmost ancestor, which is not a GtkWindow while the widget hangs in no window;
    // hence the type check.
    GtkWidget* top = gtk_widget_get_toplevel(native->client);
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void GtkBackend::CreateNativeWindow(HWND window, const NativeWindowSpec& spec)
{
    auto native = std::make_unique<Native>();
    native->backend = this;
    native->handle = window;
    native->title = spec.title;
    Native* parent = Find(spec.parent);
    // WS_CHILD without a known parent yields a top-level window. A parent without WS_CHILD becomes
    // the owner, set below as transient-for.
    const bool child = (spec.style & WS_CHILD) != 0 && parent != nullptr;

    int width = spec.cx;
    int height = spec.cy;
    if (spec.cx == CW_USEDEFAULT)
    {
        // A default width also overrides the height that was given, so CW_USEDEFAULT with a height
        // of 200 takes both defaults. A default height alone leaves the width as asked.
        width = child ? 0 : kDefaultWidth;
        height = child ? 0 : kDefaultHeight;
    }
    else if (spec.cy == CW_USEDEFAULT)
    {
        height = child ? 0 : kDefaultHeight;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int x = spec.x == CW_USEDEFAULT ? 0 : spec.x;
    // A default x makes y irrelevant: CW_USEDEFAULT with y 50 gives 0, 0.
    const int y = spec.x == CW_USEDEFAULT || spec.y == CW_USEDEFAULT ? 0 : spec.y;
    native->rect = RECT{x, y, x + width, y + height};
    // Recorded in advance, so a first allocation of exactly this size sends no WM_SIZE.
    native->clientWidth = width;
    native->clientHeight = height;

    native->client = gtk_layout_new(nullptr, nullptr);
    // New widgets carry a floating reference. Sinking it makes the reference this record's own, so
    // the pointer stays valid even after GTK destroys the widget.
    g_object_ref_sink(native->client);
    if (child)
    {
        native->parentClient = parent->client;
        gtk_widget_set_size_request(native->client, width, height);
        gtk_layout_put(GTK_LAYOUT(parent->client), native->client, x, y);
    }
    else
    {
        native->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(native->window);
        gtk_window_set_title(GTK_WINDOW(native->window), to_string(spec.title).c_str());
        // The GTK window is at least 1 by 1, while the recorded rectangle may hold zero.
        gtk_window_set_default_size(GTK_WINDOW(native->window), std::max(width, 1),
                                    std::max(height, 1));
        if (spec.x != CW_USEDEFAULT)
            gtk_window_move(GTK_WINDOW(native->window), x, y);
        if (parent != nullptr)
        {
            if (GtkWindow* owner = TopLevelWindow(spec.parent))
                gtk_window_set_transient_for(GTK_WINDOW(native->window), owner);
        }
        gtk_container_add(GTK_CONTAINER(native->window), native->client);
        // Shown now so that showing the GtkWindow is enough later; a child's client stays hidden
        // until ShowWindow.
        gtk_widget_show(native->client);
        g_signal_connect(native->window, "delete-event", G_CALLBACK(OnDeleteEvent), native.get());
        g_signal_connect(native->window, "destroy", G_CALLBACK(OnDestroy), native.get());
        g_signal_connect(native->client, "size-allocate", G_CALLBACK(OnClientAllocate),
                         native.get());
    }
    m_windows.emplace(window, std::move(native));
}

void GtkBackend::DestroyNativeWindow(HWND window)
{
    auto found = m_windows.find(window);
    if (found == m_windows.end())
        return;
    // Taken out of the map first, so a lookup of this handle during the teardown finds nothing.
    std::unique_ptr<Native> native = std::move(found->second);
    m_windows.erase(found);
    for (auto timer = m_timers.begin(); timer != m_timers.end();)
    {
        // The key is the pair of window and timer id, so this matches all timers of the window
        // whatever their ids.
        if (timer->first.first == window)
        {
            g_source_remove(timer->second);
            timer = m_timers.erase(timer);
        }
        else
        {
            ++timer;
        }
    }
    if (native->sizeIdle != 0)
        g_source_remove(native->sizeIdle);
    GtkWidget* outer = native->Outer();
    // Must precede gtk_widget_destroy, whose "destroy" signal would otherwise enter OnDestroy and
    // start a second teardown.
    g_signal_handlers_disconnect_by_data(outer, native.get());
    g_signal_handlers_disconnect_by_data(native->client, native.get());
    if (!native->destroyedOutside)
        gtk_widget_destroy(outer);
    // Gives back the references taken by g_object_ref_sink, last, because the steps above still
    // use the widgets.
    if (native->window != nullptr)
        g_object_unref(native->window);
    g_object_unref(native->client);
}

RECT GtkBackend::GetWindowRect(HWND window) const
{
    const Native* native = Find(window);
    return native != nullptr ? native->rect : RECT{};
}

// Left and top stay 0, so right and bottom are the width and height; an unknown window gives an
// empty rectangle.
RECT GtkBackend::GetClientRect(HWND window) const
{
    const Native* native = Find(window);
    RECT client{};
    if (native != nullptr)
    {
        client.right = native->clientWidth;
        client.bottom = native->clientHeight;
    }
    return client;
}

void GtkBackend::MoveWindow(HWND window, const RECT& rect)
{
    Native* native = Find(window);
    if (native == nullptr)
        return;
    // An inverted rectangle collapses: left 10 and right 5 give -5, clamped to 0, and the stored
    // right edge becomes 10.
    const int width = Clamp(rect.right - rect.left);
    const int height = Clamp(rect.bottom - rect.top);
    if (native->window != nullptr)
    {
        // A pure resize sends no move request, leaving the window manager's placement alone.
        if (rect.left != native->rect.left || rect.top != native->rect.top)
            gtk_window_move(GTK_WINDOW(native->window), static_cast<int>(rect.left),
                            static_cast<int>(rect.top));
        // gtk_window_resize accepts positive sizes only.
        gtk_window_resize(GTK_WINDOW(native->window), std::max(width, 1), std::max(height, 1));
    }
    else
    {
        if (native->parentClient != nullptr)
            gtk_layout_move(GTK_LAYOUT(native->parentClient), native->client,
                            static_cast<int>(rect.left), static_cast<int>(rect.top));
        gtk_widget_set_size_request(native->client, width, height);
    }
    // The framework reports the new size at once (WM_SIZE from SetWindowPos); the allocation
    // that follows sends another only when the window system gives a different size.
    native->rect = RECT{rect.left, rect.top, rect.left + width, rect.top + height};
    native->clientWidth = width;
    native->clientHeight = height;
}

void GtkBackend::SetWindowText(HWND window, const std::wstring& text)
{
    Native* native = Find(window);
    if (native == nullptr)
        return;
    // Kept here because a child has no GTK title, and GetWindowText answers from this copy.
    native->title = text;
    if (native->window != nullptr)
        gtk_window_set_title(GTK_WINDOW(native->window), to_string(text).c_str());
}

std::wstring GtkBackend::GetWindowText(HWND window) const
{
    const Native* native = Find(window);
    return native != nullptr ? native->title : std::wstring();
}

void GtkBackend::ShowWindow(HWND window, bool visible)
{
    Native* native = Find(window);
    if (native == nullptr)
        return;
    if (visible)
        gtk_widget_show(native->Outer());
    else
        gtk_widget_hide(native->Outer());
}

// Reads the widget's own flag: a shown child inside a hidden parent still counts as visible.
bool GtkBackend::IsWindowVisible(HWND window) const
{
    const Native* native = Find(window);
    return native != nullptr && gtk_widget_get_visible(native->Outer()) != FALSE;
}

// Only queues a redraw; the painting happens later, when the main loop runs.
void GtkBackend::UpdateWindow(HWND window)
{
    if (Native* native = Find(window))
        gtk_widget_queue_draw(native->Outer());
}

// Allocations that arrive before the idle runs share one WM_SIZE: 300x200 followed by 320x240
// sends just 320x240, as the size is read when sending.
void GtkBackend::ClientAllocated(Native& native, int width, int height)
{
    if (width == native.clientWidth && height == native.clientHeight)
        return;
    native.clientWidth = width;
    native.clientHeight = height;
    native.rect.right = native.rect.left + width;
    native.rect.bottom = native.rect.top + height;
    // Handlers of WM_SIZE move and size widgets; they run after the allocation, not inside it.
    if (native.sizeIdle == 0)
        native.sizeIdle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, OnSizeIdle, &native, nullptr);
}

void GtkBackend::SendPendingSize(Native& native)
{
    const HWND window = native.handle;
    // Width goes in the low word and height in the high word: 640x480 gives 480 * 65536 + 640 =
    // 31457920.
    const LPARAM size =
        MAKELPARAM(static_cast<WORD>(native.clientWidth), static_cast<WORD>(native.clientHeight));
    Guarded(*this, [window, size] { SendMessageW(window, WM_SIZE, SIZE_RESTORED, size); });
}

void GtkBackend::MessagePosted()
{
    // Any thread: only the wake-up, which never waits for the main thread.
    g_main_context_wakeup(m_context);
}

void GtkBackend::SetTimer(HWND window, UINT_PTR id, UINT intervalMs)
{
    const std::pair<HWND, UINT_PTR> key{window, id};
    if (auto running = m_timers.find(key); running != m_timers.end())
    {
        // Setting a running timer again restarts it with the new interval; removing the source
        // also frees its Timer.
        g_source_remove(running->second);
        m_timers.erase(running);
    }
    const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, intervalMs, OnTimer,
                                            new Timer{this, window, id}, DeleteTimer);
    m_timers.emplace(key, source);
}

bool GtkBackend::KillTimer(HWND window, UINT_PTR id)
{
    auto running = m_timers.find({window, id});
    if (running == m_timers.end())
        return false;
    g_source_remove(running->second);
    m_timers.erase(running);
    return true;
}

// Unlike PostedDispatch this has no limit, so messages posted by the handlers are dispatched too,
// and an exception goes straight to the caller.
std::size_t GtkBackend::PumpPending()
{
    std::size_t dispatched = 0;
    while (DispatchNextPostedMessage())
        ++dispatched;
    return dispatched;
}

void GtkBackend::KeepException(std::exception_ptr error)
{
    LogHandlerException(error);
    // The first failure is kept for RethrowKept; later ones are logged and dropped while it waits.
    if (!m_kept)
        m_kept = std::move(error);
    g_main_context_wakeup(m_context);
}

void GtkBackend::RethrowKept()
{
    // Emptied before the throw, so each kept exception is raised once.
    if (m_kept)
        std::rethrow_exception(std::exchange(m_kept, nullptr));
}

void GtkBackend::RunLoop(const std::function<bool()>& finished)
{
    // Raises a failure kept before this loop began, even if finished() is already true.
    RethrowKept();
    while (!finished())
    {
        // Blocks until there is something to do, so finished() is tested again only after an
        // iteration returns.
        g_main_context_iteration(m_context, TRUE);
        RethrowKept();
    }
}

GtkBackend& UseGtkBackend()
{
    if (!gtk_init_check(nullptr, nullptr))
        throw std::runtime_error("GTK cannot be initialised: no display can be opened");
    auto backend = std::make_unique<GtkBackend>();
    // Moving the unique_ptr leaves the object in place, so this reference holds for as long as the
    // backend stays installed.
    GtkBackend& installed = *backend;
    SetWindowBackend(std::move(backend));
    return installed;
}

GtkBackend* CurrentGtkBackend()
{
    // Null when the installed backend is of another kind.
    return dynamic_cast<GtkBackend*>(&GetWindowBackend());
}

bool StartGtkUserInterface(int* argc, char*** argv)
{
    // Takes GTK's own options out of argc and argv. A missing display is reported by false here,
    // whereas UseGtkBackend throws; its repeated initialisation has no further effect.
    if (!gtk_init_check(argc, argv))
    {
        Win32::Log(Win32::LogLevel::Error, "GTK cannot be initialised: no display can be opened");
        return false;
    }
    UseGtkBackend();
    InstallGtkServices();
    return true;
}

} // namespace Kavro::Mfc
