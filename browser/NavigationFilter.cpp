/*
 * Decides, from URLs and a few request facts, whether a request may load, which links go to the
 * system browser and whether a page belongs to the application. IsAllowedRequest parses the URL
 * and picks one rule by scheme, using the custom-scheme or file-path helpers; what no rule accepts
 * is refused. SystemBrowserTarget works independently of it. Schemes and hosts are folded with
 * AsciiLower before they are compared, except in HasScheme. The only state kept is the set of
 * allowed hosts.
 */
#include "browser/NavigationFilter.h"

#include "browser/ChromiumContext.h"
#include "cef/Cef.h"
#include "win32/Settings.h"

#include <filesystem>

namespace Kavro::Browser
{

BuildKind CurrentBuildKind()
{
    return IsDevelopmentBuild() ? BuildKind::Development : BuildKind::Release;
}

std::wstring AsciiLower(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

bool HasScheme(const std::wstring& url, const std::wstring& scheme)
{
    if (url.empty())
        return false;
    CefURLParts parts;
    return CefParseURL(url, parts) && parts.scheme.ToWString() == scheme;
}

bool IsLoopbackHost(const std::wstring& lowerHost)
{
    return lowerHost == L"localhost" || lowerHost == L"127.0.0.1" || lowerHost == L"[::1]";
}

const std::set<std::wstring>& AllowedHosts()
{
    // Filled on first use and kept for the life of the process, so later changes to the
    // installation settings have no effect. Empty entries are skipped because a URL without a host
    // would match them.
    static const std::set<std::wstring> hosts = []()
    {
        std::set<std::wstring> out = {L"localhost", L"127.0.0.1", L"[::1]"};
        for (const std::wstring& host : Kavro::Win32::GetInstallationSettings().webHosts)
            if (!host.empty())
                out.insert(AsciiLower(host));
        return out;
    }();
    return hosts;
}

namespace
{

/// Lexically normal, through UTF-8 bytes (a wide path would go through the locale's
/// conversion, which throws for characters the locale cannot spell).
std::wstring NormalPath(const std::wstring& path)
{
    return CefString(std::filesystem::path(CefString(path).ToString()).lexically_normal().string())
        .ToWString();
}

} // namespace

std::wstring FilePathOfUrl(const std::wstring& url)
{
    if (url.starts_with(L"/"))
        return NormalPath(url);
    CefURLParts parts;
    if (!CefParseURL(url, parts) || AsciiLower(parts.scheme.ToWString()) != L"file" ||
        !parts.host.empty())
        return {};
    // Decoding comes before normalising, so that encoded separators are folded as well:
    // "/tmp/x%2F..%2Fa.pdf" becomes "/tmp/a.pdf".
    const std::wstring path = CefURIDecode(parts.path, true,
                                           UU_NORMAL | UU_SPACES | UU_PATH_SEPARATORS |
                                               UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS)
                                  .ToWString();
    if (!path.starts_with(L"/"))
        return {};
    return NormalPath(path);
}

bool IsCustomSchemeRequestAllowed(const RequestFacts& request, const std::wstring& scheme)
{
    if (request.resourceType == RT_MAIN_FRAME)
        return true;
    // Without a frame the request is refused even if its referrer matches.
    if (!request.hasFrame)
        return false;
    return HasScheme(request.frameUrl, scheme) || HasScheme(request.referrerUrl, scheme) ||
           HasScheme(request.firstPartyUrl, scheme);
}

bool IsAllowedRequest(const RequestFacts& request, const FilterRules& rules)
{
    CefURLParts parts;
    if (!CefParseURL(request.url, parts))
        return false;
    const std::wstring scheme = AsciiLower(parts.scheme.ToWString());
    if (rules.customSchemeEnabled && !rules.customSchemeName.empty() &&
        scheme == rules.customSchemeName)
        return IsCustomSchemeRequestAllowed(request, scheme);
    if (scheme == L"file")
    {
        const std::wstring path = FilePathOfUrl(request.url);
        return !rules.ownFilePath.empty() && !path.empty() &&
               path == FilePathOfUrl(rules.ownFilePath);
    }
    if (scheme == L"http" || scheme == L"https")
        return rules.build == BuildKind::Development &&
               IsLoopbackHost(AsciiLower(parts.host.ToWString()));
    return false;
}

bool IsSystemBrowserLink(const std::wstring& url)
{
    // The suffix starts with "?", so a link that joins the parameter to an earlier query, as in
    // "?a=1&target=system-browser", does not count.
    const std::wstring suffix = kSystemBrowserSuffix;
    return url.size() > suffix.size() && url.ends_with(suffix);
}

std::optional<std::wstring> SystemBrowserTarget(const std::wstring& url,
                                                const std::set<std::wstring>& hosts)
{
    if (!IsSystemBrowserLink(url))
        return std::nullopt;
    const std::wstring target = url.substr(0, url.size() - std::wcslen(kSystemBrowserSuffix));
    CefURLParts parts;
    if (!CefParseURL(target, parts))
        return std::nullopt;
    const std::wstring scheme = AsciiLower(parts.scheme.ToWString());
    if (scheme != L"http" && scheme != L"https")
        return std::nullopt;
    if (!hosts.contains(AsciiLower(parts.host.ToWString())))
        return std::nullopt;
    return target;
}

bool IsApplicationOrigin(const std::wstring& url, const std::wstring& lowerSchemeName)
{
    if (lowerSchemeName.empty())
        return false;
    CefURLParts parts;
    // An explicit port makes another origin, so it must be absent.
    return CefParseURL(url, parts) && AsciiLower(parts.scheme.ToWString()) == lowerSchemeName &&
           AsciiLower(parts.host.ToWString()) == L"app" && parts.port.empty();
}

} // namespace Kavro::Browser
