#pragma once

// What the browser may load, as pure functions of the request's facts, so that every engine
// decides alike. The rules:
//
// - A URL that does not parse is refused.
// - The custom scheme (when enabled and named): a main-frame document always; anything else only
//   when the frame's URL, else the referrer, else the first party has the custom scheme.
// - "file": only the exact file the control was created with (the print preview's PDF).
// - "http" and "https": only loopback hosts, and only in development builds.
// - Everything else ("chrome", "chrome-extension", "data", "about", ...) is refused.
//
// Links that end with "?target=system-browser" are never loaded: the URL without the suffix goes
// to the system browser when it is an http or https URL of an allowed host (loopback or the
// maker's web hosts of the installation settings).

#include "PxExport.h"
#include "cef/CefTypes.h"

#include <optional>
#include <set>
#include <string>

namespace Kavro::Browser
{

enum class BuildKind
{
    Development,
    Release
};

/// The build kind of this program.
VMCHROMIUM_API BuildKind CurrentBuildKind();

/// The facts of one request.
struct VMCHROMIUM_API RequestFacts
{
    std::wstring url;
    cef_resource_type_t resourceType = RT_SUB_RESOURCE;
    bool hasFrame = true;
    std::wstring frameUrl;
    std::wstring referrerUrl;
    std::wstring firstPartyUrl;
};

/// What the filter knows beyond the request.
struct VMCHROMIUM_API FilterRules
{
    bool customSchemeEnabled = false;
    /// Lower-case.
    std::wstring customSchemeName;
    /// The file the control was created with; empty when it was not created with a file.
    std::wstring ownFilePath;
    BuildKind build = BuildKind::Release;
};

inline constexpr const wchar_t* kSystemBrowserSuffix = L"?target=system-browser";

VMCHROMIUM_API bool IsAllowedRequest(const RequestFacts& request, const FilterRules& rules);
/// The custom-scheme rule; `scheme` as the URL must spell it.
VMCHROMIUM_API bool IsCustomSchemeRequestAllowed(const RequestFacts& request,
                                                 const std::wstring& scheme);
/// Whether `url` parses and its scheme is exactly `scheme` (no case folding). Empty never
/// matches.
VMCHROMIUM_API bool HasScheme(const std::wstring& url, const std::wstring& scheme);
VMCHROMIUM_API bool IsLoopbackHost(const std::wstring& lowerHost);
/// "localhost", "127.0.0.1", "[::1]" and the maker's web hosts, lower-case; built once.
VMCHROMIUM_API const std::set<std::wstring>& AllowedHosts();
/// Whether the URL is longer than the suffix and ends with it (exact case).
VMCHROMIUM_API bool IsSystemBrowserLink(const std::wstring& url);
/// The URL to hand to the system browser for a system-browser link, or nothing when the link
/// may not be opened (not http or https, a host not in `hosts`, unparsable).
VMCHROMIUM_API std::optional<std::wstring> SystemBrowserTarget(const std::wstring& url,
                                                               const std::set<std::wstring>& hosts);
/// Whether `url` has the application's origin: the custom scheme (any case) and host "app".
VMCHROMIUM_API bool IsApplicationOrigin(const std::wstring& url,
                                        const std::wstring& lowerSchemeName);
/// The file a URL names: a "file" URL's decoded path, or a plain absolute path itself; empty
/// for anything else.
VMCHROMIUM_API std::wstring FilePathOfUrl(const std::wstring& url);
/// Letters A to Z lower-cased, nothing else.
VMCHROMIUM_API std::wstring AsciiLower(std::wstring text);

} // namespace Kavro::Browser
