/*
 * Keeps one locked table of registered window classes and makes the handles of cursors and icons.
 * A registration copies the caller's structure and its texts into the table, from which lookups
 * answer until the class is unregistered. AfxRegisterClass joins lookup and registration, so
 * asking twice for the same class succeeds. Tests can make new registrations fail through a
 * counter kept under the same lock. Cursor and icon handles are computed from the resource id
 * alone and use no table.
 */
#include "mfc/Wnd.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <string>

namespace
{
// Owns the texts of one class, because the caller's may go away after registration. The pointers
// in info must be aimed at these copies once the entry is in its final place.
struct ClassEntry
{
    WNDCLASSW info;
    std::wstring name;
    std::wstring menuName;
};

// Class names compare without regard to case, as Windows compares them.
struct CaseBlindLess
{
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        const std::size_t common = std::min(a.size(), b.size());
        // L"Edit" and L"EDIT" tie on each character and on length, so they are one key; L"Edit"
        // sorts before L"EditBox" by length alone.
        for (std::size_t i = 0; i < common; ++i)
        {
            const auto left = std::towlower(static_cast<wint_t>(a[i]));
            const auto right = std::towlower(static_cast<wint_t>(b[i]));
            if (left != right)
                return left < right;
        }
        return a.size() < b.size();
    }
};

struct ClassTable
{
    std::mutex mutex;
    std::map<std::wstring, ClassEntry, CaseBlindLess> classes;
    int failuresToInject = 0;
    // Raised before it is returned, so the first atom is 0xC001.
    ATOM lastAtom = 0xC000;
};

ClassTable& Table()
{
    static ClassTable table;
    return table;
}

// The handles of the system cursors: distinct non-null values that nothing dereferences.
constexpr std::uintptr_t kFirstSystemCursor = 32512;
constexpr std::uintptr_t kLastSystemCursor = 32651;
} // namespace

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW classInfo)
{
    if (className == nullptr || classInfo == nullptr)
        return 0;
    ClassTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto found = table.classes.find(className);
    if (found == table.classes.end())
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    *classInfo = found->second.info;
    return 1;
}

ATOM RegisterClassW(const WNDCLASSW* classInfo)
{
    if (classInfo == nullptr || classInfo->lpszClassName == nullptr ||
        classInfo->lpszClassName[0] == L'\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClassTable& table = Table();
    std::lock_guard lock(table.mutex);
    if (table.classes.count(classInfo->lpszClassName) != 0)
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Tested after the duplicate check, so a name that is already registered does not use up an
    // injected failure.
    if (table.failuresToInject > 0)
    {
        --table.failuresToInject;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ClassEntry entry;
    entry.info = *classInfo;
    entry.name = classInfo->lpszClassName;
    if (classInfo->lpszMenuName != nullptr)
        entry.menuName = classInfo->lpszMenuName;
    auto [position, inserted] = table.classes.emplace(entry.name, std::move(entry));
    // The stored copy answers GetClassInfoW, so its texts point into the table itself.
    position->second.info.lpszClassName = position->second.name.c_str();
    // Set after the move, since a short string's characters can live inside the string object
    // itself.
    position->second.info.lpszMenuName =
        classInfo->lpszMenuName != nullptr ? position->second.menuName.c_str() : nullptr;
    (void)inserted;
    return ++table.lastAtom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    if (className == nullptr)
        return 0;
    ClassTable& table = Table();
    std::lock_guard lock(table.mutex);
    // The text pointers that GetClassInfoW gave out for this class end with the entry.
    if (table.classes.erase(className) == 0)
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    return 1;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursorName)
{
    const auto id = reinterpret_cast<std::uintptr_t>(cursorName);
    if (instance != nullptr || id < kFirstSystemCursor || id > kLastSystemCursor)
        return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR iconName)
{
    // The name is an integer carried in a pointer, from 1 to 0xFFFF; id 1 becomes handle 0x10001.
    const auto id = reinterpret_cast<std::uintptr_t>(iconName);
    if (instance == nullptr || instance != GetModuleHandleW(nullptr) || id == 0 || id > 0xFFFF)
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Above every id, so that no icon handle is null.
    return reinterpret_cast<HICON>(id + 0x10000);
}

BOOL AfxRegisterClass(WNDCLASSW* classInfo)
{
    if (classInfo == nullptr)
        return 0;
    WNDCLASSW existing;
    // A null class name fails here and again in RegisterClassW, which sets the error.
    if (GetClassInfoW(classInfo->hInstance, classInfo->lpszClassName, &existing))
        return 1;
    return RegisterClassW(classInfo) != 0 ? 1 : 0;
}

HINSTANCE AfxGetInstanceHandle()
{
    return GetModuleHandleW(nullptr);
}

namespace Kavro::Mfc
{
void InjectClassRegistrationFailures(int count)
{
    ClassTable& table = Table();
    std::lock_guard lock(table.mutex);
    // Replaces the count left from an earlier call; a negative count means 0.
    table.failuresToInject = count > 0 ? count : 0;
}
} // namespace Kavro::Mfc
