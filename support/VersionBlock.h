#pragma once

// The version resource of the running module (the program, or the module the library was
// started with), loaded by the library's start and freed by its stop.

#include "support/VersionBase.h"

namespace Dunmere
{

class CVersionBlock : public CVersionBase
{
public:
    CVersionBlock() = delete;

    /// Loads the running module's version resource; false when it has none.
    static bool initialise();
    /// Frees it again. Values already read stay cached.
    static void uninitialise();

    /// A string value of the resource, empty when absent.
    static std::wstring GetString(const wchar_t* name);
    static bool IsPrerelease();

private:
    static bool m_bInitialised;
    static bool m_bPrerelease;
    static Buffer m_pVersionBuffer;
    static const VS_FIXEDFILEINFO* m_pFixedFileInfo;
    static CVersionStringCache m_cache;
};

} // namespace Dunmere
