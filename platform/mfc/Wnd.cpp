/*
 * Implements the window object: creation, the end of its window, and the route of a message from
 * the class's message map to the default handling. Most other methods pass m_hWnd on to the global
 * call of the same name. CreateEx ties object and handle together before it sends WM_CREATE, and
 * WindowEnded unties them before PostNcDestroy, where the object may delete itself. Code that runs
 * after a message was sent must therefore work from locals, not from members.
 */
#include "mfc/Wnd.h"

#include "mfc/App.h"
#include "mfc/detail/WindowSystem.h"

#include <cstdint>

namespace
{
// A rectangle's extent as a creation size; CW_USEDEFAULT passes through, and so does a default
// origin (MFC's default rectangle has left = CW_USEDEFAULT and right = 0).
int Extent(LONG from, LONG to)
{
    if (from == CW_USEDEFAULT || to == CW_USEDEFAULT)
        return CW_USEDEFAULT;
    // Computed in 64 bits because the difference can exceed a LONG: from -2000000000 to 2000000000
    // is 4000000000, which is then cut to INT32_MAX. A reversed rectangle gives 0.
    const std::int64_t extent = static_cast<std::int64_t>(to) - from;
    if (extent < 0)
        return 0;
    return extent > INT32_MAX ? INT32_MAX : static_cast<int>(extent);
}
} // namespace

namespace Kavro::Mfc::detail
{
void WindowEnded(CWnd& object)
{
    // Cleared first, so that an object deleting itself in PostNcDestroy finds no window to destroy
    // in its destructor.
    object.m_hWnd = nullptr;
    // As MFC does: the application forgets a main window that has ended, before a frame
    // deletes itself, so that no one reaches the object through it afterwards.
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == &object)
        app->m_pMainWnd = nullptr;
    // Must stay last: the object may no longer exist when this returns.
    object.PostNcDestroy();
}
} // namespace Kavro::Mfc::detail

IMPLEMENT_DYNCREATE(CWnd, CObject)

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    // The entry with the null function ends the list, and the null base function in the map ends
    // the chain that WindowProc walks.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // Null here when the window ended earlier, as WindowEnded clears the handle.
    HWND window = m_hWnd.load();
    if (window == nullptr)
        return;
    // A window still open when its object goes is destroyed with it; when it is already on its
    // way out (its parent is being destroyed), it just loses its object.
    Kavro::Mfc::detail::DetachObject(window);
    ::DestroyWindow(window);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID createParam)
{
    // One object has at most one window at a time; this refusal sets no error code.
    if (m_hWnd.load() != nullptr)
        return 0;
    WNDCLASSW classInfo;
    if (className == nullptr || !GetClassInfoW(AfxGetInstanceHandle(), className, &classInfo))
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    if (parent != nullptr && !IsWindow(parent))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if ((style & WS_CHILD) != 0 && parent == nullptr)
    {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return 0;
    }

    Kavro::Mfc::NativeWindowSpec spec;
    spec.parent = parent;
    spec.className = className;
    spec.title = windowName != nullptr ? windowName : L"";
    spec.style = style;
    spec.exStyle = exStyle;
    spec.x = x;
    spec.y = y;
    spec.cx = width;
    spec.cy = height;
    HWND window = Kavro::Mfc::detail::CreateWindowFor(*this, spec);
    // Must be set before WM_CREATE goes out, since handlers reach their window through it.
    m_hWnd = window;

    Kavro::Mfc::WindowBackend& backend = Kavro::Mfc::GetWindowBackend();
    // Asks the back-end for the real placement, so that WM_CREATE carries numbers even where the
    // caller passed CW_USEDEFAULT.
    const RECT placed = backend.GetWindowRect(window);
    CREATESTRUCTW create;
    create.lpCreateParams = createParam;
    create.hInstance = AfxGetInstanceHandle();
    create.hMenu = idOrMenu;
    create.hwndParent = parent;
    create.cx = placed.right - placed.left;
    create.cy = placed.bottom - placed.top;
    create.x = placed.left;
    create.y = placed.top;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;

    LRESULT created = 0;
    try
    {
        created = ::SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
    }
    catch (...)
    {
        ::DestroyWindow(window);
        throw;
    }
    // From here `this` may be gone: a failed creation ends the window, and a frame deletes
    // itself when its window ends.
    if (created == -1)
    {
        ::DestroyWindow(window);
        return 0;
    }
    // A WM_CREATE handler may have destroyed the window and still answered 0.
    if (!IsWindow(window))
        return 0;
    if ((style & WS_VISIBLE) != 0)
        backend.ShowWindow(window, true);
    // WM_SIZE packs the client size into two 16-bit halves: 800 by 600 has 800 in the low word and
    // 600 in the high word.
    const RECT client = backend.GetClientRect(window);
    ::SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                   MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    // The WM_SIZE handler can end the window too, so success is judged by the handle and not by a
    // member.
    return IsWindow(window) ? 1 : 0;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, LPVOID createParam)
{
    // A default left makes all four values default. Otherwise the edges become extents: {10, 20,
    // 110, 70} is position 10, 20 and size 100 by 50.
    const int x = rect.left;
    const int y = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : static_cast<int>(rect.top);
    const int width = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : Extent(rect.left, rect.right);
    const int height = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : Extent(rect.top, rect.bottom);
    return CreateEx(exStyle, className, windowName, style, x, y, width, height,
                    parent != nullptr ? parent->GetSafeHwnd() : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), createParam);
}

BOOL CWnd::DestroyWindow()
{
    HWND window = m_hWnd.load();
    return window != nullptr ? ::DestroyWindow(window) : 0;
}

CWnd* CWnd::FromHandle(HWND window)
{
    // Also null for a window that has lost its object through DetachObject.
    return Kavro::Mfc::detail::ObjectOf(window);
}

void CWnd::GetClientRect(LPRECT rect) const
{
    ::GetClientRect(m_hWnd.load(), rect);
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    ::GetWindowRect(m_hWnd.load(), rect);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return ::SetWindowPos(m_hWnd.load(),
                          insertAfter != nullptr ? insertAfter->GetSafeHwnd() : nullptr, x, y, cx,
                          cy, flags);
}

void CWnd::SetWindowTextW(LPCWSTR text)
{
    ::SetWindowTextW(m_hWnd.load(), text);
}

int CWnd::GetWindowTextW(LPWSTR text, int maxCount) const
{
    return ::GetWindowTextW(m_hWnd.load(), text, maxCount);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd.load());
}

BOOL CWnd::ShowWindow(int command)
{
    return ::ShowWindow(m_hWnd.load(), command);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd.load());
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongW(m_hWnd.load(), GWL_STYLE));
}

CWnd* CWnd::GetWindow(UINT relation) const
{
    return FromHandle(::GetWindow(m_hWnd.load(), relation));
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd.load()));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(m_hWnd.load(), message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(m_hWnd.load(), message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC timerProc)
{
    return ::SetTimer(m_hWnd.load(), id, elapseMs, timerProc);
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return ::KillTimer(m_hWnd.load(), id);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Starts at the map of the most derived class and goes towards the base, so a derived entry
    // hides a base entry for the same message. The first match ends the search, and a message
    // without an entry gets the default handling.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr)
    {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry)
        {
            if (entry->nMessage == message)
                return entry->pfn(this, wParam, lParam);
        }
    }
    return DefWindowProc(message, wParam, lParam);
}

void CWnd::PostNcDestroy() {}

LRESULT CWnd::Default()
{
    // Uses the message as it was sent, not the handler's arguments, so changing those has no
    // effect here. Call it from a handler of this object: the innermost message on the thread is
    // taken without comparing its window.
    const MSG current = Kavro::Mfc::detail::CurrentMessageOfThread();
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcW(m_hWnd.load(), message, wParam, lParam);
}

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // The default answer is 0, which lets the creation go on; -1 would make CreateEx destroy the
    // window.
    return static_cast<int>(Default());
}

void CWnd::OnSize(UINT, int, int)
{
    Default();
}

BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnClose()
{
    // The default handling of WM_CLOSE destroys the window through the global call, so an override
    // of CWnd::DestroyWindow does not run, and the object may have deleted itself on return.
    Default();
}

void CWnd::OnDestroy()
{
    // The window and its children still exist at this point; they are removed after WM_DESTROY has
    // gone round.
    Default();
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
