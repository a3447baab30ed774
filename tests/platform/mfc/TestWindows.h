/*
 * Provides the fixture and the recording window on which the window framework's tests are built.
 * The fixture switches to the headless back-end and then registers the window class, which must
 * exist before Make can create a window. Message handlers store what they receive in public
 * members, and the user-message and timer handlers then call an optional callback through which a
 * test can react from inside the dispatch.
 */
#pragma once

// Windows that record what reaches them, for the window framework's tests.

#include "mfc/FrameWnd.h"
#include "mfc/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Mfc::Testing
{

inline constexpr const wchar_t* kTestClass = L"PxTestWindow";
inline constexpr UINT kUserMessage = WM_USER + 1;

/// Registers the test window class (once).
inline void RegisterTestClass()
{
    WNDCLASSW info;
    info.style = CS_DBLCLKS;
    info.lpfnWndProc = &DefWindowProcW;
    info.hInstance = AfxGetInstanceHandle();
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.lpszClassName = kTestClass;
    // A fatal assertion needs a void function and leaves only this one. It runs before each test,
    // so registration has to succeed every time.
    ASSERT_TRUE(AfxRegisterClass(&info));
}

/// Each test starts on a fresh headless back-end with no windows.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterTestClass(); }

    // Initialised during construction, so the back-end is in place before SetUp registers the
    // class on it.
    HeadlessBackend& headless = UseHeadlessBackend();
};

class CRecordingWnd : public CWnd
{
public:
    struct Timer
    {
        UINT_PTR id;
        std::uint64_t at;
    };

    // Returned from OnCreate, so a test can set -1 to refuse creation.
    int createResult = 0;
    LPVOID createParam = nullptr;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::pair<WPARAM, LPARAM>> userMessages;
    std::vector<Timer> timers;
    // Not owned. Several windows can share one log, which is why each entry starts with the
    // window's name.
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void(WPARAM)> onUserMessage;
    std::function<void(UINT_PTR)> onTimer;

    void Log(const std::string& event)
    {
        if (log != nullptr)
            log->push_back(name + " " + event);
    }

    /// A visible child or top-level window of the test class.
    BOOL Make(const RECT& rect, CWnd* parent = nullptr, LPVOID param = nullptr)
    {
        const DWORD style = parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
        return CreateEx(0, kTestClass, L"", style, rect, parent, 0, param);
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT createStruct)
    {
        Log("create");
        if (CWnd::OnCreate(createStruct) == -1)
            return -1;
        createParam = createStruct->lpCreateParams;
        return createResult;
    }
    afx_msg void OnSize(UINT kind, int cx, int cy)
    {
        CWnd::OnSize(kind, cx, cy);
        sizes.emplace_back(cx, cy);
    }
    afx_msg void OnTimer(UINT_PTR id)
    {
        // Recorded before the callback runs, so a callback that checks timers.size() counts the
        // current expiry too. The time is that of the virtual clock.
        timers.push_back({id, GetHeadless().Now()});
        if (onTimer)
            onTimer(id);
    }
    afx_msg void OnClose()
    {
        // Logged before the base handler, whose default is to destroy the window, so "close" comes
        // ahead of "destroy".
        Log("close");
        CWnd::OnClose();
    }
    afx_msg void OnDestroy()
    {
        Log("destroy");
        CWnd::OnDestroy();
    }
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam)
    {
        userMessages.emplace_back(wParam, lParam);
        if (onUserMessage)
            onUserMessage(wParam);
        return 0;
    }

    static HeadlessBackend& GetHeadless()
    {
        // The cast to a reference throws std::bad_cast if another kind of back-end is active.
        return dynamic_cast<HeadlessBackend&>(GetWindowBackend());
    }

    DECLARE_MESSAGE_MAP()
};

} // namespace Kavro::Mfc::Testing
