#pragma once

// Which product, version, release type and installation type an installed module belongs to.
// Not read from the module itself but from the version data of the "application.avf" beside
// it, or else one folder above it (see win32/VersionInfo.h for that file's form).

#include "win32/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace Dunmere::Installation
{

inline constexpr int kInvalidReleaseType = 0;
inline constexpr int kInvalidInstallType = 0;

class CIdentification
{
public:
    /// Reads the identification of `module`; null or empty: the running module. Never throws:
    /// without a readable "application.avf" the identification is not valid.
    explicit CIdentification(const wchar_t* module = nullptr);
    virtual ~CIdentification();

    bool isValid() const { return m_bValid; }
    const std::wstring& GetProductName() const;
    /// "SpecialBuild" is exactly "Development".
    bool IsDevelopmentRelease() const;
    /// "PrivateBuild" is exactly "int".
    bool IsInternalInstallation() const;

    const std::wstring& GetModulePath() const { return m_sModule; }
    /// The "application.avf" read; empty when none was found.
    const std::wstring& GetAvfPath() const { return m_sAvfPath; }
    /// Major and minor product version, "3.2".
    const std::wstring& GetVersionLabel() const { return m_sVersionLabel; }
    /// 1 Development, 2 Alpha, 3 Beta, 4 Release Candidate, 5 Release; else 0.
    int GetReleaseType() const { return m_iReleaseType; }
    /// 1 int (internal), 2 ext (external), 3 site or tolvex; else 0.
    int GetInstallationType() const { return m_iInstallationType; }

private:
    bool m_bValid = false;
    std::wstring m_sModule;
    std::wstring m_sAvfPath;
    std::wstring m_sProductName;
    std::wstring m_sProductVersion;
    std::wstring m_sVersionLabel;
    std::wstring m_sSpecialBuild;
    std::wstring m_sPrivateBuild;
    int m_iReleaseType = kInvalidReleaseType;
    int m_iInstallationType = kInvalidInstallType;
    std::vector<WORD> m_vFileVersion;
    std::vector<WORD> m_vProductVersion;
};

/// The one identification of the running module, made on the first call (for `module`, which
/// counts only then) and shared by every later call until ReleaseModuleIdentification.
std::shared_ptr<CIdentification> GetModuleIdentification(const wchar_t* module = nullptr);
/// Empties the shared slot (the library's stop); holders keep their object.
void ReleaseModuleIdentification();
/// The product name of the shared identification when it is valid, otherwise empty.
std::wstring GetIdentifiedProductName(const wchar_t* module = nullptr);

} // namespace Dunmere::Installation
