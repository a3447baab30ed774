/*
 * Turns a list of ON_ macros into a static table that pairs message numbers with small functions.
 * Each function casts the CWnd to the class that owns the map, unpacks wParam and lParam into the
 * handler's arguments and calls the handler. Every map also points to its base class's map, so a
 * search can start at the object's most derived class, through the virtual GetMessageMap, and
 * climb from there. The BEGIN and END macros open and close one function body and must be used as
 * a pair, with the entries between them.
 */
#pragma once

// Message maps, shaped like MFC's. A window class declares DECLARE_MESSAGE_MAP() and defines
//
//     BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//         ON_WM_CREATE()
//         ON_WM_SIZE()
//         ON_MESSAGE(WM_USER + 1, &CMyWnd::OnMyRequest)
//     END_MESSAGE_MAP()
//
// A message is handled by the first entry for its number in the class's own map, then its
// base classes' maps; a message no map names goes to the window's DefWindowProc. Handlers have
// MFC's signatures:
//
//     ON_WM_CREATE       int OnCreate(LPCREATESTRUCT)        (-1 fails the creation)
//     ON_WM_SIZE         void OnSize(UINT kind, int cx, int cy)   (client size)
//     ON_WM_ERASEBKGND   BOOL OnEraseBkgnd(CDC*)             (null without a device context)
//     ON_WM_CLOSE        void OnClose()
//     ON_WM_DESTROY      void OnDestroy()
//     ON_WM_TIMER        void OnTimer(UINT_PTR id)
//     ON_MESSAGE(n, f)   LRESULT f(WPARAM, LPARAM), f written as a pointer to member (&C::F)

#include "mfc/WinTypes.h"

#include <type_traits>

// Enough for the pointers in the tables; where the macros are expanded, CWnd must be complete for
// the casts, and CDC too if ON_WM_ERASEBKGND is used.
class CWnd;

// One message and its handler in a uniform shape. The macros fill pfn with lambdas that capture
// nothing, since only those convert to a plain function pointer. The window passed in must really
// be of the class that owns the table, or derived from it, as the cast inside is unchecked.
struct AFX_MSGMAP_ENTRY
{
    // WM_NULL is 0 as well, so an entry for it would cut the table short.
    UINT nMessage; ///< 0 ends the table
    LRESULT (*pfn)(CWnd* window, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP
{
    // A function rather than a pointer to the map, because maps are local statics that come into
    // being inside GetThisMessageMap; linking classes thus does not depend on the order in which
    // source files are initialized.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define afx_msg

// Leaves the access level at protected, so members declared after it need their own access label.
// The static function names one class's map, which lets a derived map link to it; the virtual one
// finds the map of the object's actual class.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const ::AFX_MSGMAP* GetThisMessageMap();                                                \
    const ::AFX_MSGMAP* GetMessageMap() const override;

// Stops in the middle of the array, so that the ON_ lines become its elements. ThisClass saves
// them from repeating the class name, and since their lambdas sit inside a member function they
// can call protected handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const ::AFX_MSGMAP* theClass::GetMessageMap() const                                            \
    {                                                                                              \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const ::AFX_MSGMAP* theClass::GetThisMessageMap()                                              \
    {                                                                                              \
        using ThisClass = theClass;                                                                \
        using TheBaseClass = baseClass;                                                            \
        static const ::AFX_MSGMAP_ENTRY messageEntries[] = {

// The closing zero entry marks the end, as no length is stored, and keeps a map without entries a
// valid array. The assertion accepts indirect bases too: naming a grandparent compiles, but the
// parent's entries are then left out of the chain.
#define END_MESSAGE_MAP()                                                                          \
    {                                                                                              \
        0, nullptr                                                                                 \
    }                                                                                              \
    }                                                                                              \
    ;                                                                                              \
    static_assert(std::is_base_of_v<TheBaseClass, ThisClass>, "a message map names its base");     \
    static const ::AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
    return &messageMap;                                                                            \
    }

// The handler's result is passed back unchanged, because the creator needs to see -1.
#define ON_WM_CREATE()                                                                             \
    {WM_CREATE, [](::CWnd* window, WPARAM, LPARAM lParam) -> LRESULT {                             \
         return static_cast<ThisClass*>(window)->OnCreate(                                         \
             reinterpret_cast<LPCREATESTRUCT>(lParam));                                            \
     }},

// The two sizes share lParam: 800 by 600 is packed as 0x02580320, whose low word 0x0320 is 800 and
// high word 0x0258 is 600. Each is read as an unsigned 16-bit value, from 0 to 65535.
#define ON_WM_SIZE()                                                                               \
    {WM_SIZE,                                                                                      \
     [](::CWnd* window, WPARAM wParam, LPARAM lParam) -> LRESULT                                   \
     {                                                                                             \
         static_cast<ThisClass*>(window)->OnSize(static_cast<UINT>(wParam),                        \
                                                 static_cast<int>(LOWORD(lParam)),                 \
                                                 static_cast<int>(HIWORD(lParam)));                \
         return 0;                                                                                 \
     }},

// The CDC lives only for this call, so a handler must not keep the pointer.
#define ON_WM_ERASEBKGND()                                                                         \
    {WM_ERASEBKGND,                                                                                \
     [](::CWnd* window, WPARAM wParam, LPARAM) -> LRESULT                                          \
     {                                                                                             \
         ::CDC deviceContext(reinterpret_cast<HDC>(wParam));                                       \
         return static_cast<ThisClass*>(window)->OnEraseBkgnd(wParam != 0 ? &deviceContext         \
                                                                          : nullptr);              \
     }},

#define ON_WM_CLOSE()                                                                              \
    {WM_CLOSE,                                                                                     \
     [](::CWnd* window, WPARAM, LPARAM) -> LRESULT                                                 \
     {                                                                                             \
         static_cast<ThisClass*>(window)->OnClose();                                               \
         return 0;                                                                                 \
     }},

// This entry hides those of the base classes, so a handler that wants the base's work done must
// call it, as CFrameWnd::OnDestroy does.
#define ON_WM_DESTROY()                                                                            \
    {WM_DESTROY,                                                                                   \
     [](::CWnd* window, WPARAM, LPARAM) -> LRESULT                                                 \
     {                                                                                             \
         static_cast<ThisClass*>(window)->OnDestroy();                                             \
         return 0;                                                                                 \
     }},

// Just the id is handed on; lParam is dropped.
#define ON_WM_TIMER()                                                                              \
    {WM_TIMER,                                                                                     \
     [](::CWnd* window, WPARAM wParam, LPARAM) -> LRESULT                                          \
     {                                                                                             \
         static_cast<ThisClass*>(window)->OnTimer(static_cast<UINT_PTR>(wParam));                  \
         return 0;                                                                                 \
     }},

// The member pointer is written into the lambda's body, so it must be a constant such as &C::F and
// not a local variable. The parentheses keep each argument whole whatever expression is given.
#define ON_MESSAGE(message, memberFunction)                                                        \
    {(message), [](::CWnd* window, WPARAM wParam, LPARAM lParam) -> LRESULT {                      \
         return (static_cast<ThisClass*>(window)->*(memberFunction))(wParam, lParam);              \
     }},
