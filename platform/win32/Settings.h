#pragma once

// What the installation decides and the program only reads: the outside services and the
// maker's addresses. They come from the machine hive (Registry.h), key
//
//   HKEY_LOCAL_MACHINE "Software\Kavro\Pellix\Installation"
//
//   value                 type          meaning
//   "AnalyticsHost"       REG_SZ        base address of the analytics service (http or https)
//   "AnalyticsProjectKey" REG_SZ        analytics project key (secret)
//   "MailDomain"          REG_SZ        domain of the users' mail addresses
//   "UserIdNamespace"     REG_SZ        namespace UUID of the user ids (8-4-4-4-12 hex digits)
//   "CrashReportAddress"  REG_SZ        crash-report service address with its key (secret)
//   "ProductGuid"         REG_SZ        the product's GUID (8-4-4-4-12 hex digits, no braces)
//   "PaidUser"            REG_DWORD     1 when the users are paying users
//   "WebHosts"            REG_MULTI_SZ  the maker's web hosts the browser may load
//   "HomePage"            REG_SZ        the maker's home page (http or https)
//   "DomainSettingsFolder" REG_SZ       a shared folder of domain settings (absolute path), tried
//                                       before the folders beside the installation
//   "SectionDatabase"     REG_SZ        the section-database file (absolute path); unset: the file
//                                       "Sections.db" beside the program
//
// Every setting is empty (false) by default, and empty means the service it feeds is off. A
// value of the wrong type or form is taken as empty and reported by its name only. Secrets are
// held in Secret, which prints "***": they reach the service they are for and nothing else
// (no log, no error text, no page).

#include <ostream>
#include <string>
#include <vector>

namespace Kavro::Win32
{

/// A text that must not be shown. Printing it gives "***"; Reveal is for the one service that
/// needs it.
class Secret
{
public:
    Secret() = default;
    explicit Secret(std::wstring value) : m_value(std::move(value)) {}

    bool IsEmpty() const { return m_value.empty(); }
    const std::wstring& Reveal() const { return m_value; }
    bool operator==(const Secret& other) const = default;

    friend std::ostream& operator<<(std::ostream& out, const Secret&) { return out << "***"; }
    friend std::wostream& operator<<(std::wostream& out, const Secret&) { return out << L"***"; }

private:
    std::wstring m_value;
};

struct InstallationSettings
{
    std::wstring analyticsHost;
    Secret analyticsProjectKey;
    std::wstring mailDomain;
    std::wstring userIdNamespace;
    Secret crashReportAddress;
    std::wstring productGuid;
    bool paidUser = false;
    std::vector<std::wstring> webHosts;
    std::wstring homePage;
    std::wstring domainSettingsFolder;
    std::wstring sectionDatabase;
};

/// Reads the installation settings from the machine hive. Never fails: what cannot be read is
/// empty.
InstallationSettings GetInstallationSettings();

/// One line naming each setting and its value, secrets as "***".
std::string Describe(const InstallationSettings& settings);

} // namespace Kavro::Win32
