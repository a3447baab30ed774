#pragma once

// Support folders an administrator can redirect through the machine registry: the value named
// after the folder (without trailing "/"), under GetRedirectionsKey(), holding an existing
// absolute folder.

#include "support/InstallationIdentification.h"

#include <map>
#include <mutex>
#include <string>

namespace Dunmere::Support::File
{

class CRedirections
{
public:
    CRedirections();
    CRedirections(const CRedirections&) = delete;
    CRedirections& operator=(const CRedirections&) = delete;

    /// The folder of a sub-folder name such as "HelpDocs/": the redirection when one is set,
    /// else the installation folder followed by the name as given. Names differing only in
    /// letter case or in trailing "/" share one entry. A folder once found is kept for the life
    /// of the object, so a redirection changed meanwhile is not seen.
    std::wstring GetDirectory(const std::wstring& name);

    /// The product name that the registry key of the redirections carries.
    std::wstring GetProductName() const;

private:
    struct NoCaseLess
    {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    std::mutex m_mutex;
    std::map<std::wstring, std::wstring, NoCaseLess> m_folders;
    std::wstring m_sBaseFolder;
    Installation::CIdentification m_identification;
};

/// The one CRedirections of the process, made on first use.
CRedirections& GetRedirections();

/// "Software\<company>\<product>\Directory Redirections" with the running module's company
/// name and the redirections' product name (else the running module's product name).
std::wstring GetRedirectionsKey();

/// The folder, with a trailing "/", that the machine registry value `sRedirectionKey` under
/// `keyPath` names, when it is an existing absolute folder; else empty. A value name holding a
/// separator is refused (asserted).
std::wstring ReadRedirection(const std::wstring& keyPath, const std::wstring& sRedirectionKey);

} // namespace Dunmere::Support::File
