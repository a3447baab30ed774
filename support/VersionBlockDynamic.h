#pragma once

// The version resource of any file, read once when the object is made.

#include "support/VersionBase.h"

namespace Dunmere
{

class CVersionBlockDynamic : public CVersionBase
{
public:
    explicit CVersionBlockDynamic(const wchar_t* path);
    virtual ~CVersionBlockDynamic();
    CVersionBlockDynamic(const CVersionBlockDynamic&) = delete;
    CVersionBlockDynamic& operator=(const CVersionBlockDynamic&) = delete;

    /// Whether the file had a version resource.
    bool IsValid() const { return m_bValid; }

    /// A string value, empty when absent; asserts that the resource was loaded.
    std::wstring GetString(const wchar_t* name);
    /// Major, minor, build, revision (four zeros without a resource); assert that the
    /// resource was loaded.
    std::vector<WORD> GetFileVersion() const;
    std::vector<WORD> GetProductVersion() const;

private:
    Buffer m_pVersionBuffer;
    bool m_bValid = false;
    CVersionStringCache m_cache;
};

} // namespace Dunmere
