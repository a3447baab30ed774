#pragma once

// Version resources. Windows keeps them inside each binary; here a file's version data is:
//
// - for an "application.avf" (or any file that reads as the format below): that file's data;
// - for the program or any library loaded into this process: the version data the build
//   generated from the project version of the top-level CMakeLists.txt (GetBuildVersion);
// - for any other file: none (GetFileVersionInfoSizeW gives 0, last error
//   ERROR_RESOURCE_TYPE_NOT_FOUND, or ERROR_FILE_NOT_FOUND when it does not exist).
//
// "application.avf" format (UTF-8 JSON; unknown members refused):
//
//   { "format": "Kavro version block", "version": 1,
//     "fileVersion": "10.1.0.0",           four parts, each 0 to 65535
//     "productVersion": "10.1.0.0",        four parts
//     "prerelease": true,                  optional, default false: VS_FF_PRERELEASE in dwFileFlags
//     "fileFlagsMask": 63,                 optional, default 63 (VS_FFI_FILEFLAGSMASK)
//     "translations": [                    at least one; the first is the one readers use
//       { "translation": "040904B0",       language and code page, eight hexadecimal digits
//         "strings": { "CompanyName": "Kavro", "ProductName": "Pellix", ... } } ] }
//
// The build writes one beside the program (px_version_block_file in CMake) with the strings
// CompanyName, ProductName, ProductVersion, FileVersion, SpecialBuild ("Development", or
// "Release" with PELLIX_RELEASE_BUILD=ON) and PrivateBuild ("int", or "ext" for a release).
//
// VerQueryValueW answers "\" (VS_FIXEDFILEINFO, 52 bytes), "\VarFileInfo\Translation" (one
// DWORD per translation, language in the low word) and "\StringFileInfo\<translation>\<name>"
// (the text; its length in characters with the NUL). Names compare without regard to case. A
// sub-block that is not there gives 0 and the last error ERROR_RESOURCE_NAME_NOT_FOUND.

#include "win32/Types.h"

#include <array>
#include <string>

struct VS_FIXEDFILEINFO
{
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
inline constexpr DWORD VS_FF_PRERELEASE = 0x00000002;

/// Size of the file's version data in bytes, 0 when it has none. `handle` is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
/// Copies the file's version data into `data` (`size` bytes of room).
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
/// Points `*buffer` into version data filled by GetFileVersionInfoW.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

namespace Kavro::Win32
{

/// The version data of this build, generated from the project version of the top-level
/// CMakeLists.txt.
struct BuildVersion
{
    std::wstring companyName;          ///< "Kavro"
    std::wstring productName;          ///< "Pellix"
    std::wstring productVersion;       ///< dotted, four parts ("10.1.0.0")
    std::array<WORD, 4> fileVersion{}; ///< major, minor, build, revision
    std::array<WORD, 4> productVersionParts{};
    std::wstring specialBuild; ///< "Development" or "Release"
    std::wstring privateBuild; ///< "int" or "ext"
    bool prerelease = false;   ///< true unless a release build
};
const BuildVersion& GetBuildVersion();

/// The text of this build's "application.avf".
const char* GetBuildVersionBlockText();

} // namespace Kavro::Win32
