#include "win32/Module.h"

namespace
{
// Its address is the program's handle: unique in the process and stable for its whole run.
const char g_programModule = 0;
constexpr DWORD kErrorModuleNotFound = 126;
} // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (moduleName != nullptr)
    {
        SetLastError(kErrorModuleNotFound);
        return nullptr;
    }
    // The handle is opaque: callers compare it and never write through it.
    return reinterpret_cast<HMODULE>(const_cast<char*>(&g_programModule));
}
