#include "browser/ChromiumCtrl.h"

#include "cef/Cef.h"

CChromiumContext CChromiumCtrl::chromiumContext;

CChromiumCtrl::CChromiumCtrl()
{
    RegisterWindowClass(L"ChromiumCtrl");
    RegisterWindowClass(L"PrintPreview");
}

CChromiumCtrl::~CChromiumCtrl() = default;

bool CChromiumCtrl::Init(const ChromiumContextSettings& settings)
{
    if (chromiumContext.initialized)
        return true;
    chromiumContext.Start(settings);
    return chromiumContext.initialized;
}

void CChromiumCtrl::Shutdown()
{
    if (!chromiumContext.initialized)
        return;
    for (int step = 0; step < 10; ++step)
        CefDoMessageLoopWork();
    CefShutdown();
    chromiumContext.initialized = false;
    if (!chromiumContext.cacheFolder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(chromiumContext.cacheFolder, ignored);
        chromiumContext.cacheFolder.clear();
    }
}

bool CChromiumCtrl::RegisterWindowClass(const std::wstring& className)
{
    WNDCLASSW existing{};
    if (GetClassInfoW(AfxGetInstanceHandle(), className.c_str(), &existing))
        return true;
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = AfxGetInstanceHandle();
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className.c_str();
    if (!AfxRegisterClass(&windowClass))
        AfxThrowResourceException();
    return true;
}
