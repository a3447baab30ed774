#pragma once

// CWnd, shaped like MFC's: one object per window, messages dispatched through the class's
// message map (MessageMap.h), the default handling of the current message through Default.
//
// Lifetime: CreateEx makes the window and sends WM_CREATE, then WM_SIZE with the client size.
// DestroyWindow sends WM_DESTROY to the window and then to its children, removes them children
// first, and then calls PostNcDestroy on each object (which CFrameWnd uses to delete itself).
// Destroying a CWnd object whose window still exists destroys the window first.
//
// Threads: PostMessage and GetSafeHwnd from any thread; everything else on the UI thread.

#include "mfc/Exceptions.h"
#include "mfc/MessageMap.h"
#include "mfc/RuntimeClass.h"
#include "mfc/WinTypes.h"

#include <atomic>

/// A device context handle wrapper; the headless back-end paints nothing.
class CDC
{
public:
    explicit CDC(HDC handle = nullptr) : m_hDC(handle) {}
    HDC GetSafeHdc() const { return m_hDC; }

    HDC m_hDC;
};

class CRect : public RECT
{
public:
    CRect() = default;
    CRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT& rect) : RECT(rect) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const RECT& other) const
    {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};

class CWnd;
namespace Kavro::Mfc::detail
{
/// The framework's last word to an object whose window is gone: clears its handle and calls
/// PostNcDestroy.
void WindowEnded(CWnd& object);
} // namespace Kavro::Mfc::detail

class CWnd : public CObject
{
    DECLARE_DYNCREATE(CWnd)

public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    /// Makes the window of class `className` (registered beforehand) and sends it WM_CREATE
    /// with `createParam` in the creation structure, then WM_SIZE. FALSE when the class is not
    /// registered, a child style comes without a parent window, this object already has a
    /// window, or WM_CREATE answered -1 (the window is then destroyed again, with WM_DESTROY and
    /// PostNcDestroy, before this returns). An exception out of WM_CREATE destroys the window
    /// the same way and goes on to the caller.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU idOrMenu, LPVOID createParam = nullptr);
    /// The same with a rectangle (CW_USEDEFAULT in left asks for a default position, in right
    /// a default size), a parent object and a child identifier.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                  const RECT& rect, CWnd* parent, UINT id, LPVOID createParam = nullptr);
    virtual BOOL DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd.load(); }
    operator HWND() const { return GetSafeHwnd(); }
    /// The object of a window handle; null when the handle is not a window.
    static CWnd* FromHandle(HWND window);

    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void SetWindowTextW(LPCWSTR text);
    void SetWindowText(LPCWSTR text) { SetWindowTextW(text); }
    int GetWindowTextW(LPWSTR text, int maxCount) const;
    void UpdateWindow();
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    /// The window's style (GetWindowLongW with GWL_STYLE).
    DWORD GetStyle() const;
    /// The related window's object (GW_CHILD: the first child); null when there is none.
    CWnd* GetWindow(UINT relation) const;
    CWnd* GetParent() const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    /// From any thread; never waits for the message to be handled.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessageW(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return PostMessage(message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC timerProc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    /// Dispatches one message through the message map, else to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Called by the framework while the window ends.
    /// The window is gone and m_hWnd is null; the object may delete itself here.
    virtual void PostNcDestroy();

protected:
    /// The default handling of the message being dispatched to this window.
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    afx_msg void OnSize(UINT kind, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* deviceContext);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);

    static const ::AFX_MSGMAP* GetThisMessageMap();
    virtual const ::AFX_MSGMAP* GetMessageMap() const;

    std::atomic<HWND> m_hWnd{nullptr};

private:
    friend void Kavro::Mfc::detail::WindowEnded(CWnd& object);
};

/// The framework's registration of a window class: TRUE when the class is registered already
/// (the registration is left as it is) or has been registered now.
BOOL AfxRegisterClass(WNDCLASSW* classInfo);
/// The instance handle of the module, for class registrations.
HINSTANCE AfxGetInstanceHandle();

namespace Kavro::Mfc
{
/// For tests: the next `count` new class registrations fail as if the system were out of
/// resources. 0 ends the injection.
void InjectClassRegistrationFailures(int count);
} // namespace Kavro::Mfc
