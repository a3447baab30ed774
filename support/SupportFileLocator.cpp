/*
 * Finds a support folder by looking in the cache, then in the machine registry, then under the
 * installation folder. GetDirectory holds the mutex through all three steps, so concurrent first
 * requests for one name do a single lookup. An unusable redirection comes back from
 * ReadRedirection as an empty string, which selects the fallback.
 */
#include "support/SupportFileLocator.h"

#include "support/FileUtilities.h"
#include "support/Locator.h"
#include "support/Maintenance.h"
#include "support/Registry.h"

#include <cwctype>

namespace Dunmere::Support::File
{

namespace
{

std::wstring RedirectionsKeyFor(const std::wstring& product)
{
    return L"Software\\" + GetVersionCompanyName() + L"\\" + product + L"\\Directory Redirections";
}

std::wstring WithoutTrailingSeparators(std::wstring name)
{
    while (!name.empty() && (name.back() == L'/' || name.back() == L'\\'))
        name.pop_back();
    return name;
}

} // namespace

// Orders the map by lower-cased characters, the shorter name first when one begins the other:
// "Help" equals "HELP" and precedes "HelpDocs". towlower follows the C locale, so changing that
// while entries exist could upset the map's order.
bool CRedirections::NoCaseLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i)
    {
        const auto left = std::towlower(static_cast<wint_t>(a[i]));
        const auto right = std::towlower(static_cast<wint_t>(b[i]));
        if (left != right)
            return left < right;
    }
    return a.size() < b.size();
}

CRedirections::CRedirections() = default;

// Takes no lock: GetDirectory calls this while holding m_mutex, which is not recursive, so locking
// here would deadlock.
std::wstring CRedirections::GetProductName() const
{
    return m_identification.isValid() ? m_identification.GetProductName() : GetVersionProductName();
}

std::wstring CRedirections::GetDirectory(const std::wstring& name)
{
    const std::wstring key = WithoutTrailingSeparators(name);
    std::lock_guard lock(m_mutex);
    if (const auto found = m_folders.find(key); found != m_folders.end())
        return found->second;
    std::wstring folder = ReadRedirection(RedirectionsKeyFor(GetProductName()), key);
    if (folder.empty())
    {
        // Fetched when the first name without a redirection turns up, then reused.
        if (m_sBaseFolder.empty())
            m_sBaseFolder = GetLocation(LOCATION_DIR_INSTALLATION);
        folder = m_sBaseFolder + name;
    }
    m_folders.emplace(key, folder);
    return folder;
}

CRedirections& GetRedirections()
{
    static CRedirections redirections;
    return redirections;
}

std::wstring GetRedirectionsKey()
{
    return RedirectionsKeyFor(GetRedirections().GetProductName());
}

std::wstring ReadRedirection(const std::wstring& keyPath, const std::wstring& sRedirectionKey)
{
    DUNMERE_ASSERT(sRedirectionKey.find_first_of(L"/\\") == std::wstring::npos);
    std::wstring folder;
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, keyPath.c_str(), sRedirectionKey.c_str(), folder))
        return std::wstring();
    // Only an absolute folder: a relative one would depend on the current folder.
    if (folder.empty() || folder.front() != L'/' || !DirectoryExists(folder))
        return std::wstring();
    return AddTrailingBackslash(folder);
}

} // namespace Dunmere::Support::File
