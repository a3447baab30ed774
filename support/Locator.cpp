/*
 * Answers GetLocation by turning a kind number into raw text in Locate, then making that text
 * absolute and, for folder kinds, closed with "/". Kinds build on one another through nested
 * GetLocation calls: the installation folder asks for the program folder, which asks for the
 * module file. That file's path is cached behind a mutex from its first lookup. It is derived from
 * the module handle, so InitialiseLibrary has to set the handle before the first lookup.
 */
#include "support/Locator.h"

#include "support/Diagnostics.h"
#include "support/FileUtilities.h"
#include "support/Maintenance.h"
#include "support/Registry.h"
#include "support/SupportFileLocator.h"

#include "VmUtil/StringConv.h"
#include "win32/Environment.h"
#include "win32/Folders.h"
#include "win32/Settings.h"

#include <cwctype>
#include <mutex>
#include <optional>

namespace Dunmere
{

namespace
{

std::mutex& ModulePathMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<std::wstring>& CachedModulePath()
{
    static std::optional<std::wstring> path;
    return path;
}

// Holds the lock while the path is read, so threads racing on the first call share one lookup. The
// mutex is not recursive: GetRunningModulePath must not come back here.
std::wstring ModulePath()
{
    std::lock_guard lock(ModulePathMutex());
    auto& cached = CachedModulePath();
    if (!cached)
        cached = GetRunningModulePath();
    return *cached;
}

std::wstring Special(int csidl)
{
    return GetSpecialFolder(csidl, true);
}

std::wstring CommonKavro64()
{
    std::wstring folder;
    // An empty value counts as unset; AddTrailingBackslash would turn it into "/" and the answer
    // into "/Kavro".
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                           L"CommonW6432Dir", folder) &&
        !folder.empty())
        return AddTrailingBackslash(folder) + L"Kavro";
    return Special(Kavro::Win32::CSIDL_PROGRAM_FILES_COMMON) + L"Kavro";
}

// Gives the text before GetLocation normalises it, so folders may lack the final "/" or contain
// "..". Names are appended to Special(...) and to redirections without a separator, so those texts
// have to end with "/" already.
std::wstring Locate(int iWhere)
{
    using namespace Kavro::Win32;
    switch (iWhere)
    {
    case LOCATION_DIR_PROGRAM:
        return GetFolder(GetLocation(LOCATION_FILE_MODULE));
    case LOCATION_DIR_INSTALLATION:
        return detail::InstallationFolderOf(GetLocation(LOCATION_DIR_PROGRAM));
    case LOCATION_DIR_HELPDOCS:
        return Support::File::GetRedirections().GetDirectory(L"HelpDocs/");
    case LOCATION_DIR_DOMAINSETTINGS:
        return GetDomainSettingsDirectory();
    case LOCATION_DIR_TEMP:
        return GetTempDirectory();
    case LOCATION_DIR_USERAPPDATA:
        return Special(CSIDL_APPDATA);
    case LOCATION_DIR_USERLOCALAPPDATA:
        return Special(CSIDL_LOCAL_APPDATA);
    case LOCATION_DIR_USERKAVRODATA:
        return Special(CSIDL_APPDATA) + L"Kavro";
    case LOCATION_DIR_USERLOCALKAVRODATA:
        return Special(CSIDL_LOCAL_APPDATA) + L"Kavro";
    case LOCATION_DIR_USERVEKTRELDATA:
        return Special(CSIDL_APPDATA) + L"Vektrel";
    case LOCATION_DIR_COMMONKAVRO:
        return Special(CSIDL_PROGRAM_FILES_COMMON) + L"Kavro";
    case LOCATION_DIR_COMMONKAVRO64:
        return CommonKavro64();
    case LOCATION_DIR_COMMONKAVRO32:
        return Special(CSIDL_PROGRAM_FILES_COMMONX86) + L"Kavro";
    case LOCATION_DIR_WINDOWS:
        return Special(CSIDL_WINDOWS);
    case LOCATION_DIR_SYSTEM:
        return Special(CSIDL_SYSTEM);
    case LOCATION_DIR_COMMONFILES:
        return Special(CSIDL_PROGRAM_FILES_COMMON);
    case LOCATION_DIR_PROGRAMFILES:
        return Special(CSIDL_PROGRAM_FILES);
    case LOCATION_DIR_COMMONAPPDATA:
        return Special(CSIDL_COMMON_APPDATA);
    case LOCATION_DIR_COMMONKAVRODATA:
        return Special(CSIDL_COMMON_APPDATA) + L"Kavro";
    case LOCATION_DIR_DOCUMENTS:
        return Special(CSIDL_PERSONAL);
    case LOCATION_FILE_VEKTRELHELP:
        return GetLocation(LOCATION_DIR_HELPDOCS) + L"Vektrel.hlp";
    case LOCATION_FILE_WORKINGLOG:
    case LOCATION_FILE_LOG:
        return GetWorkingLogPath(GetModuleName().c_str());
    case LOCATION_FILE_FINALLOG:
        return GetFinalLogPath(GetModuleName().c_str());
    case LOCATION_FILE_MODULE:
        return ModulePath();
    case LOCATION_FILE_DOMAINSETTINGS:
        return GetLocation(LOCATION_DIR_DOMAINSETTINGS) + L"DomainSettings.txt";
    case LOCATION_FILE_STANDARDSETTINGS:
        return Support::File::GetRedirections().GetDirectory(L"support/") + L"StandardSettings.txt";
    // The two markers land here as well: with reports on, GetLocation(21) reports once in
    // GetLocation and once here.
    default:
        DUNMERE_ASSERT(false);
        return std::wstring();
    }
}

} // namespace

std::wstring GetLocation(int iWhere)
{
    DUNMERE_ASSERT((iWhere != LOCATION_DIRS) && (iWhere != LOCATION_FILES));
    std::wstring location = Locate(iWhere);
    // No answer has to stay empty: back() below needs at least one character, and an added "/"
    // would name the root.
    if (location.empty())
        return location;
    location = GetFullPath(location);
    if (iWhere < LOCATION_FILES && location.back() != L'/')
        location += L'/';
    return location;
}

// Returns the chosen candidate as it stands, possibly with ".." and without a final "/";
// GetLocation tidies it for kind 4. For the installation folder "/opt/Pellix/" the last two
// candidates mean "/opt/DomainSettings" and "/DomainSettings".
std::wstring GetDomainSettingsDirectory()
{
    const std::wstring base = GetLocation(LOCATION_DIR_INSTALLATION);
    std::vector<std::wstring> candidates;
    std::wstring remote;
    if (ReadRemoteConfigurableString(L"Domain Settings", remote, nullptr) && !remote.empty())
        candidates.push_back(remote);
    if (GetApplicationName() != L"Relaymark")
    {
        const std::wstring shared = Kavro::Win32::GetInstallationSettings().domainSettingsFolder;
        if (!shared.empty())
            candidates.push_back(shared);
    }
    candidates.push_back(base + L"../DomainSettings");
    candidates.push_back(base + L"../../DomainSettings");

    for (std::size_t index = 0; index < candidates.size(); ++index)
    {
        const bool bFound = DirectoryExists(candidates[index]);
        PrintDiagnostic(L"Testing for DomainSettings: %d: \"%ls\", bFound = %d\n",
                        static_cast<int>(index), candidates[index].c_str(), bFound ? 1 : 0);
        if (bFound)
            return candidates[index];
    }
    // The two fallbacks above are always in the list, so back() is valid, but this folder was not
    // found either.
    return candidates.back();
}

// Tests the folders on each call, so the answer can change during a run. A variable naming an
// unwritable folder is passed over.
std::wstring GetTempDirectory()
{
    std::vector<std::wstring> candidates;
    for (const char* variable : {"TEMP", "TMP", "TMPDIR"})
    {
        const auto value = Kavro::Win32::ReadEnvironment(variable);
        if (value && !value->empty())
            candidates.push_back(Kavro::to_wstring(*value));
    }
    candidates.emplace_back(L"/tmp");
    for (const auto& candidate : candidates)
        if (IsDirectoryWritable(candidate))
            return AddTrailingBackslash(candidate);
    return std::wstring();
}

std::wstring AddTrailingBackslash(const std::wstring& path)
{
    if (!path.empty() && path.back() == L'/')
        return path;
    return path + L'/';
}

std::wstring GetModuleName()
{
    std::wstring path = GetLocation(LOCATION_FILE_MODULE);
    const std::wstring longPath = GetLongPath(path);
    if (!longPath.empty())
        path = longPath;
    return GetFileNameWithExtension(path, L"");
}

namespace detail
{

std::wstring InstallationFolderOf(const std::wstring& programFolder)
{
    // The resolved path serves only the name test; the answer is built from programFolder.
    // "/opt/Pellix/Components/" matches and gives "/opt/Pellix/Components/../", which GetLocation
    // shortens to "/opt/Pellix/".
    std::wstring folder = GetLongPath(programFolder);
    if (folder.empty())
        folder = programFolder;
    // With a "/" left at the end, the last component would come out empty. The size test keeps the
    // root "/" whole.
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    const std::wstring last = folder.substr(folder.find_last_of(L'/') + 1);
    static const std::wstring kComponents = L"components";
    // Comparing lengths first keeps the loop from indexing past kComponents, which must stay lower
    // case because only the other side is folded.
    bool components = last.size() == kComponents.size();
    for (std::size_t i = 0; components && i < last.size(); ++i)
        components = static_cast<wchar_t>(std::towlower(last[i])) == kComponents[i];
    return components ? AddTrailingBackslash(programFolder) + L"../" : programFolder;
}

void SetModulePathForTesting(const std::wstring& path)
{
    std::lock_guard lock(ModulePathMutex());
    if (path.empty())
        CachedModulePath().reset();
    else
        CachedModulePath() = path;
}

} // namespace detail

} // namespace Dunmere
