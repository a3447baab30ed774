#pragma once

// The Win32 window types, message numbers, styles and window calls that the MFC-shaped classes
// of this folder and their callers use. The numeric values are Windows' own, so message
// numbers such as WM_USER + 1 and style words such as 0xCF0000 mean what they mean there.
//
// Windows are kept by the current window back-end (WindowBackend.h): the headless one for
// tests, a display one for the program. Every window has a CWnd object; a handle is never
// reused within a run, so a stale handle is simply "not a window".
//
// Threads: PostMessageW, IsWindow and PostQuitMessage may be called from any thread; every
// other call belongs to the thread that runs the message loop (the UI thread).

#include "win32/Module.h"
#include "win32/Types.h"

#include <climits>
#include <cstdint>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ATOM = WORD;

// Opaque handles: compared and passed along, never dereferenced.
struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HDC__;
using HDC = HDC__*;
struct HDWP__;
using HDWP = HDWP__*;

struct POINT
{
    LONG x = 0;
    LONG y = 0;
};

struct RECT
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct MSG
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

/// What WM_CREATE carries in lParam: the arguments of the creation, with the position and
/// size the window was actually given.
struct CREATESTRUCTW
{
    LPVOID lpCreateParams = nullptr; ///< the creation parameter passed to CreateEx
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr; ///< for a child window, its identifier
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    LPCWSTR lpszName = nullptr;
    LPCWSTR lpszClass = nullptr;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;
using CREATESTRUCT = CREATESTRUCTW;
using LPCREATESTRUCT = LPCREATESTRUCTW;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSW
{
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    LPCWSTR lpszMenuName = nullptr;
    LPCWSTR lpszClassName = nullptr;
};
using LPWNDCLASSW = WNDCLASSW*;

constexpr WORD LOWORD(std::uintptr_t value)
{
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t value)
{
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high)
{
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
#define MAKEINTRESOURCEW(id) (reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(WORD(id))))

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

// WM_SIZE kinds.
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;

// WM_SETICON / WM_GETICON.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

/// A position or size that the window system chooses.
inline constexpr int CW_USEDEFAULT = INT_MIN;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// System colours (a class background is a colour index + 1) and cursors.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_BTNFACE = 15;
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define MAKEINTRESOURCE(id) MAKEINTRESOURCEW(id)

// GetWindowLongW indices.
inline constexpr int GWL_STYLE = -16;

/// Timer intervals below this are raised to it, as Windows does.
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Last-error codes of the window calls.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;

// Window calls.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// Dispatches the message to the window at once (UI thread); 0 for a handle that is not a window.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// Appends the message to the posted-message queue and returns at once, from any thread; FALSE
/// (last error ERROR_INVALID_WINDOW_HANDLE) when the handle is not a window.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// Asks the running message loop to end with the given exit code (any thread).
void PostQuitMessage(int exitCode);
BOOL IsWindow(HWND window);
BOOL DestroyWindow(HWND window);
BOOL GetClientRect(HWND window, LPRECT rect);
/// The window's rectangle in its parent's client coordinates (a top-level window: the screen).
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
/// Copies at most maxCount - 1 characters of the title and a terminating zero; the length copied.
int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL UpdateWindow(HWND window);
HWND GetWindow(HWND window, UINT relation);
HWND GetParent(HWND window);
/// The first window after `childAfter` (null: from the first) among the children of `parent`
/// (null: the top-level windows), in the order they were made, whose class (any case) and title
/// match; a null class or title matches any. Windows being destroyed are passed over.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
/// Copies at most maxCount - 1 characters of the window's class name and a terminating zero;
/// the length copied, 0 for a handle that is not a window.
int GetClassNameW(HWND window, LPWSTR name, int maxCount);
/// GWL_STYLE: the style the window was created with, WS_VISIBLE as the window is shown now. Any
/// other index gives 0 (last error ERROR_INVALID_INDEX); so does a handle that is not a window.
LONG GetWindowLongW(HWND window, int index);
/// Sets or replaces the window's timer `id`; interval in milliseconds, clamped to
/// [USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM]. Repeats until killed. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Deferred positioning: the moves collected between Begin and End are applied together by End.
HDWP BeginDeferWindowPos(int windowCount);
/// Null (and the collection freed) when the handle is not a window.
HDWP DeferWindowPos(HDWP positions, HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags);
BOOL EndDeferWindowPos(HDWP positions);

// Window classes. Class names compare without regard to case; classes are process-wide.
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW classInfo);
/// FALSE (last error ERROR_CLASS_ALREADY_EXISTS) when the class exists.
ATOM RegisterClassW(const WNDCLASSW* classInfo);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
/// A non-null handle for the system cursors (IDC_*); null for anything else.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursorName);
/// The program's icons: a non-null handle, the same for the same id, for an integer resource id
/// (MAKEINTRESOURCEW) of the program's instance; null for anything else. The window back-ends
/// draw no icons, so a handle stands for nothing more than its id.
HICON LoadIconW(HINSTANCE instance, LPCWSTR iconName);
