/*
 * Runs the window layer on GTK: resizing, posts from worker threads, GLib timers, close requests
 * and the ways the message loop ends. GtkBackendTest makes a CTestFrame with one child window and
 * hands it a Record held by the fixture, which can be read after the frame has deleted itself.
 * Messages are delivered on the test's own thread, either by RunMessageLoop, which runs until a
 * quit or the end of its main window, or by RunUntil, which waits for a condition. Each
 * RunMessageLoop call is made under a Watchdog, so a missing event ends in a failure.
 */
#include "GtkTestSupport.h"

#include "TimeLimits.h"
#include "mfc/App.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Kavro::Mfc::Testing
{
namespace
{

constexpr UINT kUserMessage = WM_USER + 1;
constexpr UINT kThrowMessage = WM_USER + 2;
constexpr const wchar_t* kChildClass = L"PxGtkTestChild";
/// How long a wait for the UI thread or the display goes on before the test fails instead of
/// hanging: reached only when what it waits for never comes.
constexpr std::chrono::milliseconds kHangLimit{60000};

// Called before each test that is not skipped; registering the same name again succeeds and keeps
// the first registration.
void RegisterChildClass()
{
    WNDCLASSW info;
    info.style = 0;
    info.lpfnWndProc = &DefWindowProcW;
    info.hInstance = AfxGetInstanceHandle();
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.lpszClassName = kChildClass;
    ASSERT_TRUE(AfxRegisterClass(&info));
}

/// Ends a loop that waits for something that never comes with a failure instead of a hang.
class Watchdog
{
public:
    // The thread starts at construction, so the limit covers the whole scope around the loop.
    explicit Watchdog(std::chrono::milliseconds limit = Kavro::Tests::Scaled(kHangLimit))
        : m_thread(
              [this, limit]
              {
                  std::unique_lock lock(m_mutex);
                  // The predicate makes the result depend on m_done and not on the wake-up: a
                  // notification sent before the wait begins is not lost, and a spurious one does
                  // not end it. Only when the limit passes with m_done still false is the quit
                  // posted, and its code 99 then fails the test's exit code check.
                  if (!m_finished.wait_for(lock, limit, [this] { return m_done; }))
                      PostQuitMessage(99);
              })
    {
    }
    ~Watchdog()
    {
        {
            // Setting the flag under the mutex keeps it from changing between the thread's check
            // and its wait, where the notification would be missed.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_all();
        // The thread uses the other members, so it has to end before they are destroyed.
        m_thread.join();
    }
    // The running thread holds this object's address, so it cannot be copied.
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    // Declared last, because members are initialised in this order: the thread must find the
    // mutex, the condition and the flag ready.
    std::thread m_thread;
};

/// A frame with one child that covers its client area, as the main window holds its view.
/// It records its life in `events`; it deletes itself when its window ends.
class CTestFrame : public CFrameWnd
{
public:
    // What a frame saw, along with the hooks a test sets. The frame only refers to it, so it must
    // outlive the frame; a hook left empty is skipped.
    struct Record
    {
        std::vector<std::string> events;
        LPVOID createParam = nullptr;
        std::vector<std::pair<int, int>> sizes;
        std::vector<std::pair<WPARAM, LPARAM>> messages;
        std::vector<UINT_PTR> timers;
        // When false, OnClose records the request but does not pass it on, and the window stays.
        bool allowClose = true;
        std::function<void(CTestFrame&, WPARAM)> onMessage;
        std::function<void(CTestFrame&, UINT_PTR)> onTimer;
    };

    explicit CTestFrame(Record& record) : m_record(record) {}
    ~CTestFrame() override { m_record.events.push_back("deleted"); }

    // The parameter goes through the creation context and arrives in OnCreate as lpCreateParams;
    // its type does not matter, since it is only stored there.
    BOOL Make(LPVOID param = nullptr)
    {
        return Create(nullptr, L"Pellix \u00e9preuve", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300),
                      nullptr, nullptr, 0, static_cast<CCreateContext*>(param));
    }

    CWnd child;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT createStruct)
    {
        m_record.events.push_back("create");
        if (CFrameWnd::OnCreate(createStruct) == -1)
            return -1;
        m_record.createParam = createStruct->lpCreateParams;
        // A child that cannot be made refuses the whole frame. Its 10 by 10 size is provisional:
        // OnSize stretches it over the client area.
        return child.CreateEx(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this,
                              1)
                   ? 0
                   : -1;
    }
    afx_msg void OnSize(UINT, int cx, int cy)
    {
        m_record.sizes.emplace_back(cx, cy);
        CRect client;
        GetClientRect(&client);
        // Without a child window there is nothing to move, so only the size is recorded.
        if (child.GetSafeHwnd() != nullptr)
            child.SetWindowPos(nullptr, client.left, client.top, client.Width(), client.Height(),
                               SWP_NOZORDER | SWP_NOACTIVATE);
    }
    afx_msg void OnClose()
    {
        m_record.events.push_back("close");
        if (m_record.allowClose)
            CFrameWnd::OnClose();
    }
    afx_msg void OnDestroy()
    {
        m_record.events.push_back("destroy");
        CFrameWnd::OnDestroy();
    }
    afx_msg void OnTimer(UINT_PTR id)
    {
        // Recorded before the hook runs, so that the hook can count the current expiry.
        m_record.timers.push_back(id);
        if (m_record.onTimer)
            m_record.onTimer(*this, id);
    }
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam)
    {
        m_record.messages.emplace_back(wParam, lParam);
        // The hook comes last because it may destroy the window and with it this object; no member
        // is touched after it.
        if (m_record.onMessage)
            m_record.onMessage(*this, wParam);
        return 0;
    }
    // Leaves the handler by exception, which the caller of RunMessageLoop is expected to receive.
    LRESULT OnThrowMessage(WPARAM, LPARAM) { throw std::runtime_error("handler failed"); }

    DECLARE_MESSAGE_MAP()

private:
    Record& m_record;
};

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(kUserMessage, &CTestFrame::OnUserMessage)
ON_MESSAGE(kThrowMessage, &CTestFrame::OnThrowMessage)
END_MESSAGE_MAP()

class GtkBackendTest : public GtkWindowTest
{
protected:
    void SetUp() override
    {
        GtkWindowTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before going on.
        if (IsSkipped())
            return;
        RegisterChildClass();
    }

    /// A shown frame; the test fails when it cannot be made.
    CTestFrame* MakeFrame(LPVOID param = nullptr)
    {
        auto* frame = new CTestFrame(record);
        // A refused frame has already deleted itself, so the pointer is dropped and not deleted.
        if (!frame->Make(param))
        {
            ADD_FAILURE() << "the frame could not be created";
            return nullptr;
        }
        frame->ShowWindow(SW_SHOW);
        return frame;
    }

    // The size GTK's layout has given the widget. Layout runs in the loop and can lag behind the
    // window's own rectangle, so the tests wait for this value.
    static std::pair<int, int> Allocated(GtkWidget* widget)
    {
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        return {allocation.width, allocation.height};
    }

    // Belongs to the fixture and so outlives the frames that refer to it.
    CTestFrame::Record record;
};

TEST_F(GtkBackendTest, AFrameIsAGtkWindowAndItsChildFollowsAResize)
{
    int marker = 0;
    CTestFrame* frame = MakeFrame(&marker);
    ASSERT_NE(frame, nullptr);
    const HWND handle = frame->GetSafeHwnd();
    EXPECT_EQ(record.createParam, &marker);

    GtkWindow* window = backend->TopLevelWindow(handle);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(window), "Pellix \xc3\xa9preuve");
    GtkWidget* child = backend->ClientWidget(frame->child.GetSafeHwnd());
    ASSERT_NE(child, nullptr);
    // A child has no GtkWindow of its own and leads to that of its frame.
    EXPECT_EQ(backend->TopLevelWindow(frame->child.GetSafeHwnd()), window);
    ASSERT_FALSE(record.sizes.empty());
    EXPECT_EQ(record.sizes.back(), std::make_pair(400, 300));
    EXPECT_TRUE(RunUntil([&] { return Allocated(child) == std::make_pair(400, 300); }))
        << Allocated(child).first << " x " << Allocated(child).second;

    // The window system resizes the window: WM_SIZE brings the new client size, and the child
    // that the handler moves covers the client area.
    gtk_window_resize(window, 640, 480);
    EXPECT_TRUE(RunUntil([&] { return record.sizes.back() == std::make_pair(640, 480); }))
        << record.sizes.back().first << " x " << record.sizes.back().second;
    EXPECT_TRUE(RunUntil([&] { return Allocated(child) == std::make_pair(640, 480); }))
        << Allocated(child).first << " x " << Allocated(child).second;
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 640, 480));
    CRect childRect;
    frame->child.GetWindowRect(&childRect);
    EXPECT_EQ(childRect, CRect(0, 0, 640, 480));

    frame->SetWindowTextW(L"Model.pxs* - Pellix");
    EXPECT_STREQ(gtk_window_get_title(window), "Model.pxs* - Pellix");

    EXPECT_TRUE(frame->DestroyWindow());
    // DestroyWindow does not ask first, so there is no "close", and the frame is already deleted
    // when the call returns.
    EXPECT_EQ(record.events, (std::vector<std::string>{"create", "destroy", "deleted"}));
    EXPECT_EQ(backend->TopLevelWindow(handle), nullptr);
}

TEST_F(GtkBackendTest, MessagesFromFourThreadsArriveOnceEachInEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    CTestFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    const HWND handle = frame->GetSafeHwnd();
    // Quits at message number 4 * 250 = 1000. If one is lost, the count is never reached and the
    // Watchdog ends the loop with 99.
    record.onMessage = [&](CTestFrame&, WPARAM)
    {
        if (record.messages.size() == kThreads * kPerThread)
            PostQuitMessage(0);
    };

    int exitCode = -1;
    {
        Watchdog watchdog;
        std::vector<std::thread> posters;
        // Each poster copies its thread number, since the loop variable changes while the threads
        // run.
        for (int thread = 0; thread < kThreads; ++thread)
            posters.emplace_back(
                [handle, thread]
                {
                    for (int sequence = 0; sequence < kPerThread; ++sequence)
                        EXPECT_TRUE(PostMessageW(handle, kUserMessage, static_cast<WPARAM>(thread),
                                                 sequence));
                });
        exitCode = RunMessageLoop(nullptr);
        for (auto& poster : posters)
            poster.join();
    }
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(record.messages.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Holds the sequence number expected next from each thread. After (2, 0), (0, 0), (2, 1) it is
    // 1, 0, 2, 0. A lost, repeated or overtaken message breaks the comparison, while threads may
    // mix freely.
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& [thread, sequence] : record.messages)
    {
        // Stops the test before an unexpected thread number is used as an index.
        ASSERT_LT(thread, static_cast<WPARAM>(kThreads));
        EXPECT_EQ(sequence, next[thread]) << "thread " << thread;
        next[thread] = sequence + 1;
    }
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(next[static_cast<std::size_t>(thread)], kPerThread);
    frame->DestroyWindow();
}

TEST_F(GtkBackendTest, APostNeverWaitsForTheUiThread)
{
    // A worker posts while it holds a lock that the UI thread is waiting for: the post must
    // not need the UI thread, or neither could go on.
    CTestFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    const HWND handle = frame->GetSafeHwnd();
    std::mutex lock;
    std::atomic<bool> held{false};
    std::atomic<BOOL> posted{0};
    std::thread worker(
        [&]
        {
            std::lock_guard guard(lock);
            // Set with the lock already taken, so the UI thread starts trying only when the worker
            // owns it.
            held = true;
            // Keeps the lock held for a while, so that the post happens while the UI thread is
            // already waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            posted = PostMessageW(handle, kUserMessage, 7, 0);
        });
    while (!held)
        std::this_thread::yield();
    // The UI thread waits for the lock (a bounded wait, so that a deadlock fails the test).
    const auto limit = std::chrono::steady_clock::now() + Kavro::Tests::Scaled(kHangLimit);
    bool acquired = false;
    // No messages are handled during this wait. A post that needed the UI thread would not return,
    // the lock would stay taken and the limit would run out.
    while (!(acquired = lock.try_lock()) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_TRUE(acquired);
    if (acquired)
        lock.unlock();
    worker.join();
    EXPECT_TRUE(posted.load());
    EXPECT_TRUE(RunUntil([&] { return record.messages.size() == 1; }));
    frame->DestroyWindow();
}

TEST_F(GtkBackendTest, ATimerFiresAndAKilledOneDoesNot)
{
    CTestFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    // Read before SetTimer, so the first expiry cannot be due earlier than this plus the interval.
    const gint64 set = g_get_monotonic_time();
    EXPECT_EQ(frame->SetTimer(1, 20), 1u);
    EXPECT_EQ(frame->SetTimer(2, 20), 2u);
    EXPECT_TRUE(frame->KillTimer(2));
    // The first call removed the timer, so there is nothing left to kill.
    EXPECT_FALSE(frame->KillTimer(2));
    // The interval is read from GLib's own schedule, not measured by a clock that a busy machine
    // stretches: at each expiry, when the source was due and the loop's time as it was handled
    // (microseconds).
    std::vector<gint64> due;
    std::vector<gint64> handled;
    record.onTimer = [&](CTestFrame& self, UINT_PTR id)
    {
        GSource* source = g_main_current_source();
        if (id != 1 || source == nullptr)
            return;
        // Inside the callback this is still the time the current expiry was due; GLib sets the
        // next one after the callback returns.
        due.push_back(g_source_get_ready_time(source));
        handled.push_back(g_source_get_time(source));
        if (due.size() == 3)
        {
            self.KillTimer(1);
            PostQuitMessage(0);
        }
    };
    int exitCode = -1;
    {
        Watchdog watchdog;
        exitCode = RunMessageLoop(nullptr);
    }
    EXPECT_EQ(exitCode, 0);
    // Three expiries of timer 1 and none of timer 2, which was killed before the loop ran.
    ASSERT_EQ(record.timers, (std::vector<UINT_PTR>{1, 1, 1}));
    // The first expiry is due 20 ms after the timer was set, each further one 20 ms after the
    // one before was handled.
    EXPECT_GE(due[0], set + 20000);
    for (std::size_t i = 0; i < due.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_LE(due[i], handled[i]);
        if (i > 0)
        {
            // The next expiry counts from the handling, not from the due time: one due at 20000
            // but handled at 25000 puts the next at 45000, not 40000. Delays therefore add up and
            // are not caught up.
            EXPECT_EQ(due[i], handled[i - 1] + 20000);
        }
    }
    // Killed: nothing more comes.
    RunUntil([] { return false; }, std::chrono::milliseconds(60));
    // 60 ms is room for three more expiries, so a timer that was still alive would show.
    EXPECT_EQ(record.timers.size(), 3u);
    frame->DestroyWindow();
}

TEST_F(GtkBackendTest, TheCloseRequestAsksTheWindowWhichMayDecline)
{
    CTestFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    const HWND handle = frame->GetSafeHwnd();
    GtkWindow* window = backend->TopLevelWindow(handle);
    ASSERT_NE(window, nullptr);
    // gtk_window_close does nothing on a window that is not yet realized, so the request has to
    // wait for that.
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_realized(GTK_WIDGET(window)) != FALSE; }));

    record.allowClose = false;
    gtk_window_close(window);
    // GTK delivers the close request from its loop and not within the call, so the handler's entry
    // has to be waited for.
    ASSERT_TRUE(RunUntil([&] { return record.events.back() == "close"; }));
    // Keeps the loop running a little longer, so that a destruction that wrongly follows the
    // refusal has time to happen.
    RunUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
    EXPECT_EQ(record.events, (std::vector<std::string>{"create", "close"}));

    record.allowClose = true;
    gtk_window_close(window);
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(handle); }));
    // The first "close" is the declined request, the second the accepted one.
    EXPECT_EQ(record.events,
              (std::vector<std::string>{"create", "close", "close", "destroy", "deleted"}));
}

TEST_F(GtkBackendTest, TheLoopEndsWhenTheMainWindowIsDestroyed)
{
    CTestFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    const HWND handle = frame->GetSafeHwnd();
    // Does not post a quit: the loop must end by itself because the window passed to
    // RunMessageLoop is gone.
    record.onTimer = [](CTestFrame& self, UINT_PTR) { self.DestroyWindow(); };
    frame->SetTimer(5, 20);
    int exitCode = -1;
    {
        Watchdog watchdog;
        exitCode = RunMessageLoop(handle);
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(record.events.back(), "deleted");
}

TEST_F(GtkBackendTest, MessagesPostedAfterTheWindowEndedAreDropped)
{
    CTestFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    const HWND handle = frame->GetSafeHwnd();

    // Queued before the window ends: dropped when their turn comes (the frame is deleted, so a
    // delivery would touch freed memory).
    EXPECT_TRUE(PostMessageW(handle, kUserMessage, 1, 0));
    EXPECT_TRUE(PostMessageW(handle, kUserMessage, 2, 0));
    frame->DestroyWindow();
    // Once the window has ended, a post is refused at the call, unlike the two above that were
    // accepted and are dropped later.
    EXPECT_FALSE(PostMessageW(handle, kUserMessage, 3, 0));
    EXPECT_TRUE(RunUntil([] { return PostedMessageCount() == 0; }));
    RunUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(record.messages.empty());

    // A worker posting while the window ends: what it posted before the end arrives, nothing
    // after it.
    frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    const HWND second = frame->GetSafeHwnd();
    std::atomic<int> accepted{0};
    std::thread poster(
        [&]
        {
            // The refusal of a post is the only way out of this loop, so the thread ends once the
            // window has.
            while (PostMessageW(second, kUserMessage, 0, accepted.load()))
                ++accepted;
        });
    // Setting the hook after the thread has started loses nothing: messages are delivered on this
    // thread, and only when its loop runs below.
    record.onMessage = [](CTestFrame& self, WPARAM)
    {
        static int seen = 0;
        if (++seen == 50)
        {
            // The counter is static and outlives the test, so it goes back to 0 for a repeated run
            // in the same process.
            seen = 0;
            self.DestroyWindow();
        }
    };
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(second); }));
    poster.join();
    EXPECT_TRUE(RunUntil([] { return PostedMessageCount() == 0; }));
    // The window ends while the 50th message is handled. Those queued behind it were accepted but
    // are dropped, so the accepted count may be higher.
    EXPECT_EQ(record.messages.size(), 50u);
    EXPECT_GE(accepted.load(), 50);
}

TEST_F(GtkBackendTest, AHandlerExceptionEndsTheLoopAndReachesItsCaller)
{
    CTestFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->PostMessage(kThrowMessage));
    // Queued behind the throwing message, so it is still waiting when the exception ends the loop.
    EXPECT_TRUE(frame->PostMessage(kUserMessage, 1));
    {
        Watchdog watchdog;
        EXPECT_THROW(RunMessageLoop(nullptr), std::runtime_error);
    }
    // The loop goes on with what is left when it runs again.
    EXPECT_TRUE(RunUntil([&] { return record.messages.size() == 1; }));
    frame->DestroyWindow();
}

} // namespace
} // namespace Kavro::Mfc::Testing
