/*
 * Keeps one version resource in static members for the whole process. Control runs from initialise
 * through the getters to uninitialise, and assertions check that order. Nothing here locks the
 * buffer or the flags, so starting and stopping must not overlap with reads; only the string cache
 * has its own mutex.
 */
#include "support/VersionBlock.h"

#include "support/Locator.h"
#include "support/Maintenance.h"

#include <cstddef>

namespace Dunmere
{

bool CVersionBlock::m_bInitialised = false;
bool CVersionBlock::m_bPrerelease = false;
CVersionBase::Buffer CVersionBlock::m_pVersionBuffer;
const VS_FIXEDFILEINFO* CVersionBlock::m_pFixedFileInfo = nullptr;
CVersionStringCache CVersionBlock::m_cache;

bool CVersionBlock::initialise()
{
    DUNMERE_ASSERT(!m_bInitialised);
    const std::wstring path = GetLocation(LOCATION_FILE_MODULE);
    m_pVersionBuffer = LoadVersionInfo(path.c_str());
    // Cleared before the load is judged, so a failed load leaves no results of an earlier one.
    // uninitialise does not reset m_bPrerelease.
    m_pFixedFileInfo = nullptr;
    m_bPrerelease = false;
    m_bInitialised = m_pVersionBuffer != nullptr;
    if (!m_bInitialised)
        return false;

    const VS_FIXEDFILEINFO* pFixedFileInfo = GetFixedFileInfo(m_pVersionBuffer.get());
    DUNMERE_ASSERT(pFixedFileInfo != NULL);
    m_pFixedFileInfo = pFixedFileInfo;
    // A resource without fixed information still counts as loaded; it is just not a prerelease.
    if (pFixedFileInfo != nullptr)
        m_bPrerelease = IsPrereleaseFlagged(*pFixedFileInfo);
    return true;
}

void CVersionBlock::uninitialise()
{
    DUNMERE_ASSERT(m_bInitialised);
    // Cleared before the buffer it points into is freed.
    m_pFixedFileInfo = nullptr;
    m_pVersionBuffer.reset();
    m_bInitialised = false;
}

std::wstring CVersionBlock::GetString(const wchar_t* name)
{
    DUNMERE_ASSERT(m_bInitialised);
    return GetVersionString(name, m_pVersionBuffer.get(), m_cache);
}

bool CVersionBlock::IsPrerelease()
{
    DUNMERE_ASSERT(m_bInitialised);
    return m_bPrerelease;
}

} // namespace Dunmere
