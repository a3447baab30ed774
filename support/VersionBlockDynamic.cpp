/*
 * Holds the version resource of one file, with its own buffer and string cache, for the life of
 * the object. Loading happens in the constructor and failure shows only in IsValid, which callers
 * should check before using the getters, since those assert it.
 */
#include "support/VersionBlockDynamic.h"

#include "support/Maintenance.h"

#include <cstddef>

namespace Dunmere
{

// m_bValid is worked out from the buffer, so m_pVersionBuffer must stay declared before it:
// members are initialised in declaration order.
CVersionBlockDynamic::CVersionBlockDynamic(const wchar_t* path)
    : m_pVersionBuffer(LoadVersionInfo(path)), m_bValid(m_pVersionBuffer != nullptr)
{
}

CVersionBlockDynamic::~CVersionBlockDynamic()
{
    if (m_bValid)
    {
        DUNMERE_ASSERT(m_pVersionBuffer != NULL);
        m_pVersionBuffer.reset();
    }
}

std::wstring CVersionBlockDynamic::GetString(const wchar_t* name)
{
    DUNMERE_ASSERT(m_bValid);
    return GetVersionString(name, m_pVersionBuffer.get(), m_cache);
}

std::vector<WORD> CVersionBlockDynamic::GetFileVersion() const
{
    DUNMERE_ASSERT(m_bValid);
    if (!m_bValid)
        return std::vector<WORD>(4, 0);
    // The qualification is needed, because this class's own GetFileVersion hides the static one in
    // the base.
    return CVersionBase::GetFileVersion(m_pVersionBuffer.get());
}

std::vector<WORD> CVersionBlockDynamic::GetProductVersion() const
{
    DUNMERE_ASSERT(m_bValid);
    if (!m_bValid)
        return std::vector<WORD>(4, 0);
    return CVersionBase::GetProductVersion(m_pVersionBuffer.get());
}

} // namespace Dunmere
