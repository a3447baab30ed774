#pragma once

// CFrameWnd, shaped like MFC's: a top-level window that closes through DestroyWindow and, once
// its window is gone, deletes its own object. A frame object must therefore live on the heap
// (new, or dynamic creation through its CRuntimeClass) and must not be used after its window
// has ended, nor after a failed Create (WM_CREATE answering -1 also ends the window).

#include "mfc/Wnd.h"

struct CCreateContext;

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    /// Asks the window system for a default position and size.
    static const CRect rectDefault;

    /// CreateEx with the given class (null: the framework's frame class), title, style and
    /// rectangle; the creation context becomes WM_CREATE's creation parameter. The menu name is
    /// accepted and not used.
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style = WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CWnd* parent = nullptr,
                        LPCWSTR menuName = nullptr, DWORD exStyle = 0,
                        CCreateContext* context = nullptr);

    /// Deletes the object.
    void PostNcDestroy() override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    /// Destroys the window.
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* deviceContext);

    DECLARE_MESSAGE_MAP()
};
