/*
 * Identifies an installation from the version data in an application.avf file near a module. The
 * CIdentification constructor does all the reading: it locates the file, loads its version block,
 * copies the strings and numbers, then maps two build strings to numeric types.
 * GetModuleIdentification keeps one shared object in a slot guarded by a mutex, and
 * ReleaseModuleIdentification empties that slot. Check isValid() before using the getters that
 * assert it, as GetIdentifiedProductName does.
 */
#include "support/InstallationIdentification.h"

#include "support/BaseUtil.h"
#include "support/Diagnostics.h"
#include "support/FileUtilities.h"
#include "support/Maintenance.h"
#include "support/VersionBlockDynamic.h"

#include <mutex>

namespace Dunmere::Installation
{

namespace
{

constexpr const wchar_t* kAvfName = L"application.avf";

// Types count from 1 in table order, so "Beta" gives 3. The comparison is exact, letter case
// included; other texts, the empty one too, give kInvalidReleaseType.
int ReleaseTypeOf(const std::wstring& specialBuild)
{
    static const wchar_t* const kTypes[] = {L"Development", L"Alpha", L"Beta", L"Release Candidate",
                                            L"Release"};
    for (int type = 0; type < 5; ++type)
        if (specialBuild == kTypes[type])
            return type + 1;
    return kInvalidReleaseType;
}

// Matches exactly, with two spellings sharing type 3; an unmatched text gives kInvalidInstallType.
int InstallationTypeOf(const std::wstring& privateBuild)
{
    if (privateBuild == L"int")
        return 1;
    if (privateBuild == L"ext")
        return 2;
    if (privateBuild == L"site" || privateBuild == L"tolvex")
        return 3;
    return kInvalidInstallType;
}

std::wstring VersionText(const std::vector<WORD>& version)
{
    // Guards the four index accesses below; a shorter list gives an empty text.
    if (version.size() < 4)
        return std::wstring();
    return FormatString(L"%d.%d.%d.%d", version[0], version[1], version[2], version[3]);
}

std::mutex& SlotMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers must hold SlotMutex() while they use the returned reference. Being a local static, the
// slot is constructed on first use, whatever the order in which other globals are initialized.
std::shared_ptr<CIdentification>& Slot()
{
    static std::shared_ptr<CIdentification> slot;
    return slot;
}

} // namespace

CIdentification::CIdentification(const wchar_t* module)
{
    if (IsLoggingToConsole() || IsLoggingToFile())
    {
        const std::wstring argument =
            FormatString(L"Module=\"%ls\"", module != nullptr ? module : L"");
        PrintDiagnostic(L"Dunmere::Installation::CIdentification::CIdentification(%ls)\n",
                        argument.c_str());
    }
    m_sModule = module != nullptr ? module : L"";
    // A null or empty module name stands for the running module.
    if (m_sModule.empty())
        m_sModule = GetRunningModulePath();

    const std::wstring folder = GetFolder(m_sModule);
    // The module's own folder wins over the one above it. For /opt/app/bin/tool,
    // /opt/app/bin/application.avf is tried first, then /opt/app/application.avf.
    for (const std::wstring& candidate : {folder + kAvfName, GetParentFolder(folder) + kAvfName})
    {
        if (FileExists(candidate))
        {
            m_sAvfPath = candidate;
            break;
        }
    }
    PrintDiagnostic(L"** sAVF = \"%ls\"\n", m_sAvfPath.c_str());
    if (m_sAvfPath.empty())
        return;

    CVersionBlockDynamic block(m_sAvfPath.c_str());
    m_bValid = block.IsValid();
    // Without a valid block, none of the fields below are filled in.
    if (!m_bValid)
        return;

    m_sProductName = block.GetString(L"ProductName");
    DUNMERE_ASSERT(!m_sProductName.empty());
    PrintDiagnostic(L"** ProductName = \"%ls\"\n", m_sProductName.c_str());

    m_sProductVersion = block.GetString(L"ProductVersion");
    DUNMERE_ASSERT(!m_sProductVersion.empty());
    PrintDiagnostic(L"** ProductVersion (String) = \"%ls\"\n", m_sProductVersion.c_str());

    // Version data without fixed information reads as four zeros, so both lists always
    // have four parts here.
    m_vProductVersion = block.GetProductVersion();
    DUNMERE_ASSERT(m_vProductVersion.size() == 4);
    PrintDiagnostic(L"** ProductVersion (Number) = %ls\n", VersionText(m_vProductVersion).c_str());

    m_vFileVersion = block.GetFileVersion();
    DUNMERE_ASSERT(m_vFileVersion.size() == 4);
    PrintDiagnostic(L"** FileVersion (Number) = %ls\n", VersionText(m_vFileVersion).c_str());

    // Only the first two parts form the label: 4, 2, 0, 17 gives "4.2".
    if (m_vProductVersion.size() >= 2)
        m_sVersionLabel = FormatString(L"%hu.%hu", m_vProductVersion[0], m_vProductVersion[1]);
    PrintDiagnostic(L"** VersionLabel (String) = \"%ls\"\n", m_sVersionLabel.c_str());

    m_sPrivateBuild = block.GetString(L"PrivateBuild");
    PrintDiagnostic(L"** PrivateBuild (String) = \"%ls\"\n", m_sPrivateBuild.c_str());
    m_sSpecialBuild = block.GetString(L"SpecialBuild");
    PrintDiagnostic(L"** SpecialBuild (String) = \"%ls\"\n", m_sSpecialBuild.c_str());

    m_iReleaseType = ReleaseTypeOf(m_sSpecialBuild);
    m_iInstallationType = InstallationTypeOf(m_sPrivateBuild);
}

CIdentification::~CIdentification() = default;

const std::wstring& CIdentification::GetProductName() const
{
    DUNMERE_ASSERT(isValid());
    return m_sProductName;
}

bool CIdentification::IsDevelopmentRelease() const
{
    DUNMERE_ASSERT(isValid());
    DUNMERE_ASSERT(m_iReleaseType != kInvalidReleaseType);
    return m_iReleaseType == 1;
}

bool CIdentification::IsInternalInstallation() const
{
    DUNMERE_ASSERT(isValid());
    DUNMERE_ASSERT(m_iInstallationType != kInvalidInstallType);
    return m_iInstallationType == 1;
}

// The module name counts only while the slot is empty; later calls get the stored object whatever
// name they pass. An object that found no valid data is kept as well, so the search is not
// repeated until ReleaseModuleIdentification has run.
std::shared_ptr<CIdentification> GetModuleIdentification(const wchar_t* module)
{
    // Held while the first one is read, so that two first callers make one object only.
    std::lock_guard lock(SlotMutex());
    if (!Slot())
        Slot() = std::make_shared<CIdentification>(module);
    return Slot();
}

void ReleaseModuleIdentification()
{
    // Declared outside the locked block, so that if this was the last reference, the object is
    // destroyed after the mutex is released. Callers still holding a shared pointer keep their
    // object alive.
    std::shared_ptr<CIdentification> released;
    {
        std::lock_guard lock(SlotMutex());
        released.swap(Slot());
    }
}

std::wstring GetIdentifiedProductName(const wchar_t* module)
{
    const std::shared_ptr<CIdentification> identification = GetModuleIdentification(module);
    // Testing first keeps GetProductName's assertion from being reached with invalid data; the
    // caller gets an empty name instead.
    return identification->isValid() ? identification->GetProductName() : std::wstring();
}

} // namespace Dunmere::Installation
