/*
 * Exercises the window layer on a headless back-end: creation and its refusal, sizing, deferred
 * positions, child links, searches by class and title, destruction, frames and window classes. The
 * WindowTest cases make CRecordingWnd objects and compare what they recorded with the object's
 * handle, the Win32-style functions and the back-end's counts. The FrameTest cases use CTestFrame,
 * which is made on the heap and deletes itself, so it reports through static members that SetUp
 * resets and that stay readable after the frame is gone. RegisterWindowClass is the
 * look-up-then-register sequence that the injected registration failure is run against.
 */
#include "TestWindows.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavro::Mfc::Testing
{

// The ON_WM_ entries route to handlers of a fixed name, such as OnSize for WM_SIZE. A message
// without an entry goes on to CWnd's map.
BEGIN_MESSAGE_MAP(CRecordingWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(kUserMessage, &CRecordingWnd::OnUserMessage)
END_MESSAGE_MAP()

namespace
{

/// A frame that records its life in `events` and can refuse its creation.
class CTestFrame : public CFrameWnd
{
    // Gives the class a runtime class whose CreateObject can reach the protected constructor;
    // NewFrame depends on it.
    DECLARE_DYNCREATE(CTestFrame)

public:
    // Static because the object is already deleted when the tests look at its last events.
    static std::vector<std::string> events;
    // Makes OnCreate answer -1 after the base class has accepted, so that creation fails late,
    // with a window already there.
    static bool refuseCreation;
    // The lpCreateParams that OnCreate saw; it stays null when the base class refuses first.
    static LPVOID createParam;

    // Recording from the destructor makes the self-deletion visible: the tests expect "deleted" as
    // the last event, after "destroy".
    ~CTestFrame() override { events.push_back("deleted"); }

protected:
    // Protected, so that frames come from the runtime class and live on the heap. A frame with
    // automatic storage would not survive its own self-deletion.
    CTestFrame() = default;

    afx_msg int OnCreate(LPCREATESTRUCT createStruct)
    {
        events.push_back("create");
        // The base class goes first, and its refusal is passed on before the parameter is stored.
        if (CFrameWnd::OnCreate(createStruct) == -1)
            return -1;
        createParam = createStruct->lpCreateParams;
        // An answer of -1 to WM_CREATE ends the new window and makes Create fail.
        return refuseCreation ? -1 : 0;
    }
    afx_msg void OnClose()
    {
        events.push_back("close");
        // The base handling destroys the window, which is why "destroy" and "deleted" follow
        // "close" in the record.
        CFrameWnd::OnClose();
    }
    afx_msg void OnDestroy()
    {
        events.push_back("destroy");
        CFrameWnd::OnDestroy();
    }
    // Answers 0, meaning not erased, when a device context comes along; the null case goes to the
    // base class, which answers 1.
    afx_msg BOOL OnEraseBkgnd(CDC* deviceContext)
    {
        // As a window whose whole client area is covered by a child: nothing to erase.
        if (deviceContext != nullptr)
            return 0;
        return CFrameWnd::OnEraseBkgnd(deviceContext);
    }

    DECLARE_MESSAGE_MAP()
};

// Links the runtime class to that of CFrameWnd; IsDerivedFrom and IsKindOf follow this link.
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

std::vector<std::string> CTestFrame::events;
bool CTestFrame::refuseCreation = false;
LPVOID CTestFrame::createParam = nullptr;

// Clears the static record before each test, which would otherwise begin with the events of the
// frame before it.
class FrameTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        CTestFrame::events.clear();
        CTestFrame::refuseCreation = false;
        CTestFrame::createParam = nullptr;
    }

    // The caller must not delete the result once Create has been called: the frame deletes itself
    // when its window ends, and also when creation is refused. The check is an EXPECT because an
    // ASSERT can only be used in a function that returns void.
    static CTestFrame* NewFrame()
    {
        CObject* object = RUNTIME_CLASS(CTestFrame)->CreateObject();
        EXPECT_NE(object, nullptr);
        return static_cast<CTestFrame*>(object);
    }
};

// Takes the edges, not a size: Rect(10, 20, 310, 220) is 300 wide and 200 high.
RECT Rect(LONG left, LONG top, LONG right, LONG bottom)
{
    RECT rect;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return rect;
}

TEST_F(WindowTest, CreationParameterReachesWmCreateAndSizeFollows)
{
    int settings = 42;
    CRecordingWnd window;
    ASSERT_TRUE(window.Make(Rect(10, 20, 310, 220), nullptr, &settings));

    EXPECT_EQ(window.createParam, &settings);
    ASSERT_NE(window.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(IsWindow(window.GetSafeHwnd()));
    // WM_SIZE follows WM_CREATE with the client size.
    ASSERT_EQ(window.sizes.size(), 1u);
    // 310 - 10 = 300 and 220 - 20 = 200: the client area is the whole window rectangle, with
    // nothing taken off for borders or a caption.
    EXPECT_EQ(window.sizes[0], std::make_pair(300, 200));
    RECT placed;
    window.GetWindowRect(&placed);
    EXPECT_EQ(CRect(placed), CRect(10, 20, 310, 220));
    EXPECT_TRUE(window.DestroyWindow());
    EXPECT_EQ(window.GetSafeHwnd(), nullptr);
}

// The window exists while WM_CREATE is handled, so a refusal has to end it again: the log shows a
// destroy but no size is recorded, and neither the object nor the back-end keeps a window.
TEST_F(WindowTest, CreationAnsweredMinusOneFailsAndEndsTheWindow)
{
    std::vector<std::string> log;
    CRecordingWnd window;
    window.name = "w";
    window.log = &log;
    window.createResult = -1;

    EXPECT_FALSE(window.Make(Rect(0, 0, 100, 100)));
    EXPECT_EQ(window.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(window.sizes.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"w create", "w destroy"}));
    EXPECT_EQ(headless.WindowCount(), 0u);

    // The object can try again.
    window.createResult = 0;
    EXPECT_TRUE(window.Make(Rect(0, 0, 100, 100)));
}

TEST_F(WindowTest, CreationIsRefusedWithoutClassOrParent)
{
    CRecordingWnd window;
    EXPECT_FALSE(
        window.CreateEx(0, L"NoSuchClass", L"", WS_OVERLAPPEDWINDOW, Rect(0, 0, 1, 1), nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // A child style without a parent is refused even though the class exists; the last error tells
    // the two refusals apart.
    EXPECT_FALSE(window.CreateEx(0, kTestClass, L"", WS_CHILD, Rect(0, 0, 1, 1), nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
    // Class names compare without regard to case.
    EXPECT_TRUE(window.CreateEx(0, L"pxtestWINDOW", L"", 0, Rect(0, 0, 1, 1), nullptr, 0));
    // A second creation on the same object is refused.
    EXPECT_FALSE(window.CreateEx(0, kTestClass, L"", 0, Rect(0, 0, 1, 1), nullptr, 0));
}

TEST_F(WindowTest, SetWindowPosDeliversTheClientSize)
{
    struct Case
    {
        const char* name;
        int x, y, cx, cy;
        UINT flags;
        RECT expected;
        // Whether a WM_SIZE is expected. A call that leaves the size as it was must deliver none.
        bool sized;
    };
    // Each case starts from a 100 by 50 window at the origin. "move only" ignores its size of 1 by
    // 1 and ends at 7 + 100 = 107 and 8 + 50 = 58, while "size only" ignores the position 7, 8. A
    // negative width becomes 0, which still counts as a change of size.
    const Case cases[] = {
        {"move and size", 5, 6, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE, Rect(5, 6, 645, 486),
         true},
        {"move only", 7, 8, 1, 1, SWP_NOSIZE | SWP_NOZORDER, Rect(7, 8, 107, 58), false},
        {"size only", 7, 8, 30, 40, SWP_NOMOVE, Rect(0, 0, 30, 40), true},
        {"same size", 0, 0, 100, 50, SWP_NOZORDER, Rect(0, 0, 100, 50), false},
        {"negative size", 0, 0, -5, 20, SWP_NOZORDER, Rect(0, 0, 0, 20), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingWnd window;
        ASSERT_TRUE(window.Make(Rect(0, 0, 100, 50)));
        // Creation has already recorded a size; dropping it leaves only what SetWindowPos
        // delivers.
        window.sizes.clear();

        EXPECT_TRUE(window.SetWindowPos(nullptr, c.x, c.y, c.cx, c.cy, c.flags));

        RECT placed;
        window.GetWindowRect(&placed);
        EXPECT_EQ(CRect(placed), CRect(c.expected));
        CRect client;
        window.GetClientRect(&client);
        // The client rectangle starts at 0, 0 wherever the window is, so only the width and height
        // of the expected rectangle matter.
        EXPECT_EQ(client, CRect(0, 0, CRect(c.expected).Width(), CRect(c.expected).Height()));
        if (c.sized)
        {
            ASSERT_EQ(window.sizes.size(), 1u);
            EXPECT_EQ(window.sizes[0], std::make_pair(client.Width(), client.Height()));
        }
        else
        {
            EXPECT_TRUE(window.sizes.empty());
        }
    }
}

TEST_F(WindowTest, DeferredPositionsApplyTogetherAtTheEnd)
{
    CRecordingWnd parent;
    ASSERT_TRUE(parent.Make(Rect(0, 0, 400, 300)));
    CRecordingWnd left;
    CRecordingWnd right;
    ASSERT_TRUE(left.Make(Rect(0, 0, 0, 0), &parent));
    ASSERT_TRUE(right.Make(Rect(0, 0, 0, 0), &parent));
    // Removes the sizes recorded at creation, so that an entry found later can only come from the
    // deferred positions.
    left.sizes.clear();
    right.sizes.clear();

    HDWP positions = BeginDeferWindowPos(2);
    ASSERT_NE(positions, nullptr);
    // The handle is taken anew from each call, since DeferWindowPos may answer a different one
    // from the one passed in.
    positions =
        DeferWindowPos(positions, left.GetSafeHwnd(), nullptr, 0, 0, 200, 300, SWP_NOZORDER);
    ASSERT_NE(positions, nullptr);
    positions =
        DeferWindowPos(positions, right.GetSafeHwnd(), nullptr, 200, 0, 200, 300, SWP_NOZORDER);
    ASSERT_NE(positions, nullptr);
    // Still empty: collecting a position neither resizes the window nor sends it anything.
    EXPECT_TRUE(left.sizes.empty());
    EXPECT_TRUE(right.sizes.empty());

    EXPECT_TRUE(EndDeferWindowPos(positions));
    EXPECT_EQ(left.sizes, (std::vector<std::pair<int, int>>{{200, 300}}));
    EXPECT_EQ(right.sizes, (std::vector<std::pair<int, int>>{{200, 300}}));
    RECT placed;
    right.GetWindowRect(&placed);
    EXPECT_EQ(CRect(placed), CRect(200, 0, 400, 300));

    // A handle that is not a window ends the collection.
    HDWP broken = BeginDeferWindowPos(1);
    // After the null answer there is no collection left, so no EndDeferWindowPos follows.
    EXPECT_EQ(
        DeferWindowPos(broken, reinterpret_cast<HWND>(std::uintptr_t{1}), nullptr, 0, 0, 1, 1, 0),
        nullptr);
}

TEST_F(WindowTest, TitleVisibilityChildrenAndIcons)
{
    CRecordingWnd parent;
    ASSERT_TRUE(parent.Make(Rect(0, 0, 400, 300)));
    EXPECT_EQ(parent.GetWindow(GW_CHILD), nullptr);
    CRecordingWnd first;
    CRecordingWnd second;
    ASSERT_TRUE(first.Make(Rect(0, 0, 10, 10), &parent));
    ASSERT_TRUE(second.Make(Rect(0, 0, 10, 10), &parent));
    // Children are linked in the order they were made: the parent leads to the first, and the
    // first to the second.
    EXPECT_EQ(parent.GetWindow(GW_CHILD), &first);
    EXPECT_EQ(GetWindow(first.GetSafeHwnd(), GW_HWNDNEXT), second.GetSafeHwnd());
    EXPECT_EQ(first.GetParent(), &parent);
    EXPECT_TRUE(first.IsWindowVisible()); // WS_VISIBLE at creation

    parent.SetWindowTextW(L"Pellix — Ünïcode");
    wchar_t title[64];
    // The count leaves out the terminator, and the accented letters and the dash count as one
    // character each: 6 + 1 + 1 + 1 + 7 = 16.
    EXPECT_EQ(parent.GetWindowTextW(title, 64), 16);
    EXPECT_EQ(std::wstring(title), L"Pellix — Ünïcode");
    // A buffer of 4 holds 3 characters and the terminator, and the answer is the number copied,
    // not the full length.
    EXPECT_EQ(parent.GetWindowTextW(title, 4), 3);
    EXPECT_EQ(std::wstring(title), L"Pel");

    EXPECT_FALSE(parent.IsWindowVisible());
    EXPECT_EQ(parent.GetStyle(), WS_OVERLAPPEDWINDOW);
    // ShowWindow answers whether the window was visible before the call, so showing a hidden one
    // gives false.
    EXPECT_FALSE(parent.ShowWindow(SW_SHOW));
    EXPECT_TRUE(parent.IsWindowVisible());
    EXPECT_EQ(parent.GetStyle(), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(first.GetStyle(), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(GetWindowLongW(parent.GetSafeHwnd(), -20), 0); // only the style is kept
    parent.UpdateWindow();
    EXPECT_EQ(headless.UpdateCount(parent.GetSafeHwnd()), 1);

    // WM_SETICON is taken and answers the icon it replaces.
    const HICON icon = reinterpret_cast<HICON>(std::uintptr_t{101});
    EXPECT_EQ(parent.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(parent.SendMessage(WM_GETICON, ICON_BIG), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(parent.SendMessage(WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));

    // The program's icons by resource id: one handle per id, none for other modules' ids.
    const HICON programIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(101));
    EXPECT_NE(programIcon, nullptr);
    EXPECT_EQ(LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(101)), programIcon);
    EXPECT_NE(LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(102)), programIcon);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(101)), nullptr);
    // An icon asked for by a string name instead of an integer id is not found.
    EXPECT_EQ(LoadIconW(AfxGetInstanceHandle(), L"named"), nullptr);
}

TEST_F(WindowTest, WindowsAreFoundByClassAndTitleInTheOrderMade)
{
    CRecordingWnd first;
    CRecordingWnd second;
    CRecordingWnd child;
    ASSERT_TRUE(first.Make(Rect(0, 0, 10, 10)));
    ASSERT_TRUE(second.Make(Rect(0, 0, 10, 10)));
    ASSERT_TRUE(child.Make(Rect(0, 0, 10, 10), &first));
    second.SetWindowTextW(L"two");
    const HWND a = first.GetSafeHwnd();
    const HWND b = second.GetSafeHwnd();
    // Differs from the registered spelling in case only.
    const std::wstring lower = L"pxtestwindow";

    EXPECT_EQ(FindWindowW(kTestClass, nullptr), a);
    // The search goes on after the window given, so starting behind the first one finds the
    // second.
    EXPECT_EQ(FindWindowExW(nullptr, a, lower.c_str(), nullptr), b) << "any case";
    // The child has the same class and was made last, yet a search without a parent passes it
    // over.
    EXPECT_EQ(FindWindowExW(nullptr, b, kTestClass, nullptr), nullptr) << "children are not top";
    EXPECT_EQ(FindWindowW(nullptr, L"two"), b);
    EXPECT_EQ(FindWindowW(L"NoSuchClass", nullptr), nullptr);
    // With a parent given, only that window's children are searched.
    EXPECT_EQ(FindWindowExW(a, nullptr, kTestClass, nullptr), child.GetSafeHwnd());

    wchar_t name[64];
    EXPECT_EQ(GetClassNameW(a, name, 64), 12);
    EXPECT_EQ(std::wstring(name), kTestClass);
    // Room for 3 means two characters and the terminator.
    EXPECT_EQ(GetClassNameW(a, name, 3), 2);
    EXPECT_EQ(std::wstring(name), L"Px");
    EXPECT_EQ(GetClassNameW(nullptr, name, 64), 0);
}

TEST_F(WindowTest, DestroyingAParentEndsItsChildrenAfterIt)
{
    std::vector<std::string> log;
    CRecordingWnd parent;
    parent.name = "parent";
    parent.log = &log;
    ASSERT_TRUE(parent.Make(Rect(0, 0, 400, 300)));
    CRecordingWnd child;
    child.name = "child";
    child.log = &log;
    ASSERT_TRUE(child.Make(Rect(0, 0, 10, 10), &parent));
    // Kept separately, because the object's own handle is cleared when its window ends.
    const HWND childHandle = child.GetSafeHwnd();
    // Drops the creation entries, so that the log holds only the order of the ending.
    log.clear();

    // The default handling of WM_CLOSE destroys the window.
    parent.SendMessage(WM_CLOSE);

    EXPECT_EQ(log, (std::vector<std::string>{"parent close", "parent destroy", "child destroy"}));
    EXPECT_EQ(parent.GetSafeHwnd(), nullptr);
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(IsWindow(childHandle));
    EXPECT_EQ(headless.WindowCount(), 0u);
}

TEST_F(WindowTest, AnObjectThatGoesTakesItsWindowAlong)
{
    HWND handle = nullptr;
    {
        CRecordingWnd window;
        ASSERT_TRUE(window.Make(Rect(0, 0, 10, 10)));
        handle = window.GetSafeHwnd();
        // A timer left running shows whether the window's end takes its timers along.
        window.SetTimer(1, 50);
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(headless.WindowCount(), 0u);
    EXPECT_EQ(headless.TimerCount(), 0u);
    // A post to a window that has ended is refused at once and not queued.
    EXPECT_FALSE(PostMessageW(handle, kUserMessage, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(FrameTest, CloseDestroysTheWindowAndDeletesTheFrame)
{
    CTestFrame* frame = NewFrame();
    ASSERT_TRUE(frame->Create(nullptr, L"Print Preview"));
    // Copied now because the frame is deleted while the messages run; after that only the handle
    // and the static record may be used.
    const HWND handle = frame->GetSafeHwnd();
    // The default rectangle gives a top-level window the back-end's default size.
    RECT placed;
    GetWindowRect(handle, &placed);
    EXPECT_EQ(CRect(placed),
              CRect(0, 0, HeadlessBackend::kDefaultWidth, HeadlessBackend::kDefaultHeight));
    EXPECT_EQ(GetParent(handle), nullptr);
    // A posted message for the window after it is gone is dropped.
    ASSERT_TRUE(PostMessageW(handle, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageW(handle, kUserMessage, 0, 0));

    // The dropped message counts as well: WM_CLOSE and the user message make 2.
    EXPECT_EQ(headless.RunUntilIdle(), 2u);

    EXPECT_EQ(CTestFrame::events,
              (std::vector<std::string>{"create", "close", "destroy", "deleted"}));
    EXPECT_FALSE(IsWindow(handle));
}

TEST_F(FrameTest, RefusedCreationDeletesTheFrame)
{
    CTestFrame::refuseCreation = true;
    int context = 0;
    CTestFrame* frame = NewFrame();
    // The creation context travels as lpCreateParams. The int behind the cast is never read as a
    // context; only its address is compared. Once Create has failed, the frame pointer must not be
    // used.
    EXPECT_FALSE(frame->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr,
                               nullptr, 0, reinterpret_cast<CCreateContext*>(&context)));
    EXPECT_EQ(CTestFrame::createParam, &context);
    // There is no "close" here: a refused creation ends the window without asking.
    EXPECT_EQ(CTestFrame::events, (std::vector<std::string>{"create", "destroy", "deleted"}));
    EXPECT_EQ(headless.WindowCount(), 0u);
}

TEST_F(FrameTest, DynamicCreationAndRuntimeClass)
{
    const CRuntimeClass* runtimeClass = RUNTIME_CLASS(CTestFrame);
    EXPECT_STREQ(runtimeClass->m_lpszClassName, "CTestFrame");
    EXPECT_TRUE(runtimeClass->IsDerivedFrom(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_TRUE(runtimeClass->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(RUNTIME_CLASS(CWnd)->IsDerivedFrom(runtimeClass));

    // No window is created, so nothing sets off the frame's self-deletion and the test has to own
    // the object.
    std::unique_ptr<CObject> object(runtimeClass->CreateObject());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_EQ(object->GetRuntimeClass(), runtimeClass);
}

TEST_F(FrameTest, EraseBackgroundWithAndWithoutDeviceContext)
{
    CTestFrame* frame = NewFrame();
    ASSERT_TRUE(frame->Create(nullptr, L""));
    // A made-up handle is enough, because CTestFrame only tests the device context for null.
    const HDC deviceContext = reinterpret_cast<HDC>(std::uintptr_t{0x10});
    EXPECT_EQ(frame->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(deviceContext)), 0);
    // Without a device context the framework's handling erases.
    EXPECT_EQ(frame->SendMessage(WM_ERASEBKGND, 0), 1);
    frame->DestroyWindow();
    EXPECT_EQ(CTestFrame::events.back(), "deleted");
}

// The registration that the window classes of the browser control and the pump go through.
bool RegisterWindowClass(const wchar_t* name)
{
    WNDCLASSW info;
    // A class that is already known returns here, before any registration that could fail.
    if (GetClassInfoW(AfxGetInstanceHandle(), name, &info))
        return true;
    // Starts again from an empty structure, so that the fields not set below hold no leftovers.
    info = WNDCLASSW();
    info.style = CS_DBLCLKS;
    info.lpfnWndProc = &DefWindowProcW;
    info.hInstance = AfxGetInstanceHandle();
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour is passed as a brush by its index plus one, so that index 0 differs from no
    // brush.
    info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    info.lpszClassName = name;
    // A failure leaves as a CResourceException, so the function either returns true or throws.
    if (!AfxRegisterClass(&info))
        AfxThrowResourceException();
    return true;
}

TEST(WindowClassTest, RegisteringTwiceKeepsTheFirstRegistration)
{
    WNDCLASSW info;
    info.style = CS_DBLCLKS;
    info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    info.lpszClassName = L"PxTwiceRegistered";
    ASSERT_TRUE(AfxRegisterClass(&info));
    info.style = 0;
    // AfxRegisterClass answers true for a known name but leaves the class alone, as the style read
    // back below shows; RegisterClassW reports the duplicate as an error.
    EXPECT_TRUE(AfxRegisterClass(&info));
    EXPECT_FALSE(RegisterClassW(&info));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    WNDCLASSW found;
    ASSERT_TRUE(GetClassInfoW(AfxGetInstanceHandle(), L"PXTWICEREGISTERED", &found));
    EXPECT_EQ(found.style, CS_DBLCLKS);
    // COLOR_BTNFACE is 15, and the plus one makes it 16.
    EXPECT_EQ(found.hbrBackground, reinterpret_cast<HBRUSH>(std::uintptr_t{16}));
    EXPECT_EQ(std::wstring(found.lpszClassName), L"PxTwiceRegistered");
    // Removed again so that the class does not outlive the test.
    EXPECT_TRUE(UnregisterClassW(L"PxTwiceRegistered", nullptr));
}

TEST(WindowClassTest, InjectedRegistrationFailureThrowsTheResourceException)
{
    InjectClassRegistrationFailures(1);
    EXPECT_THROW(RegisterWindowClass(L"PxFailingClass"), CResourceException);
    WNDCLASSW info;
    EXPECT_FALSE(GetClassInfoW(nullptr, L"PxFailingClass", &info));

    // The injection is used up; a class that exists needs no registration at all.
    EXPECT_TRUE(RegisterWindowClass(L"PxFailingClass"));
    // This failure stays pending, because the existing class is found before a registration is
    // tried.
    InjectClassRegistrationFailures(1);
    EXPECT_TRUE(RegisterWindowClass(L"PxFailingClass"));
    // Takes back the unused failure, which would otherwise hit the next registration in the
    // process.
    InjectClassRegistrationFailures(0);

    try
    {
        AfxThrowResourceException();
    }
    catch (const CException& exception)
    {
        wchar_t text[8];
        // The message is cut to the buffer: 7 characters and the terminator.
        EXPECT_TRUE(exception.GetErrorMessage(text, 8));
        EXPECT_EQ(std::wstring(text), L"A requi");
    }
    UnregisterClassW(L"PxFailingClass", nullptr);
}

} // namespace
} // namespace Kavro::Mfc::Testing
