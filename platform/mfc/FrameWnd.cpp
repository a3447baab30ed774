/*
 * Creates frame windows and ends them: Create settles the window class and hands over to CreateEx,
 * WM_CLOSE leads through OnClose to DestroyWindow, and PostNcDestroy finally frees the object. The
 * other handlers pass straight on to CWnd.
 */
#include "mfc/FrameWnd.h"

namespace
{
// The class of frames created without a class name of their own.
constexpr const wchar_t* kFrameClassName = L"KavroFrameWindow";

void RegisterFrameClass()
{
    WNDCLASSW info;
    info.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    info.lpfnWndProc = &DefWindowProcW;
    info.hInstance = AfxGetInstanceHandle();
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The added 1 keeps colour index 0 apart from a null brush; COLOR_WINDOW, 5, is stored as 6.
    info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    info.lpszClassName = kFrameClassName;
    if (!AfxRegisterClass(&info))
        AfxThrowResourceException();
}
} // namespace

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                       CWnd* parent, LPCWSTR /*menuName*/, DWORD exStyle, CCreateContext* context)
{
    if (className == nullptr)
    {
        // Runs for each Create with a null class name, so from the second such frame on
        // AfxRegisterClass is given the same name again.
        RegisterFrameClass();
        className = kFrameClassName;
    }
    return CreateEx(exStyle, className, windowName, style, rect, parent, 0, context);
}

void CFrameWnd::PostNcDestroy()
{
    // No member may be touched after this.
    delete this;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT createStruct)
{
    return CWnd::OnCreate(createStruct);
}

void CFrameWnd::OnClose()
{
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    CWnd::OnDestroy();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* deviceContext)
{
    return CWnd::OnEraseBkgnd(deviceContext);
}
