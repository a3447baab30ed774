// The navigation filter and the system-browser rule as pure functions.

#include "browser/NavigationFilter.h"

#include <gtest/gtest.h>

namespace
{

using namespace Kavro::Browser;

// `frameUrl`, `referrer` and `firstParty` are three ways to tell which page is asking; an empty
// string means that one is not known.
struct FilterCase
{
    const char* name;
    const wchar_t* url;
    cef_resource_type_t type;
    const wchar_t* frameUrl;
    const wchar_t* referrer;
    const wchar_t* firstParty;
    bool hasFrame;
    BuildKind build;
    bool allowed;
};

// A custom-scheme resource needs a custom-scheme page behind it. The frame's URL names that page;
// when it is empty the referrer does, and then the first party. Without a frame the request is
// refused, whatever the other two say. Loopback hosts pass in development builds only, so the same
// URL appears once with each build.
TEST(NavigationFilterTest, Table)
{
    constexpr auto kRelease = BuildKind::Release;
    constexpr auto kDev = BuildKind::Development;
    const wchar_t* const app = L"pellix://app/index.html";
    // Case matters differently on the two sides: the requested URL may write its scheme in
    // capitals, but a frame URL in capitals does not count as a custom page.
    const FilterCase cases[] = {
        {"custom scheme main frame", app, RT_MAIN_FRAME, L"", L"", L"", true, kRelease, true},
        {"custom scheme in capitals", L"PELLIX://APP/index.html", RT_MAIN_FRAME, L"", L"", L"",
         true, kRelease, true},
        {"custom image from a custom page", L"pellix://app/a.png", RT_IMAGE, app, app, app, true,
         kRelease, true},
        {"custom image from a localhost page", L"pellix://app/a.png", RT_IMAGE,
         L"http://localhost/x", L"http://localhost/x", L"http://localhost/x", true, kDev, false},
        {"custom image without a frame", L"pellix://app/a.png", RT_IMAGE, L"", app, app, false,
         kRelease, false},
        {"custom sub-frame named by its referrer", L"pellix://app/sub.html", RT_SUB_FRAME, L"", app,
         app, true, kRelease, true},
        {"custom resource with only the first party", L"pellix://app/a.js", RT_SCRIPT, L"", L"",
         app, true, kRelease, true},
        {"frame scheme compared without case folding", L"pellix://app/a.png", RT_IMAGE,
         L"PELLIX://app/index.html", L"", L"", true, kRelease, false},
        {"loopback https with capitals and a port, release", L"HTTPS://LOCALHOST:8443/x",
         RT_MAIN_FRAME, L"", L"", L"", true, kRelease, false},
        {"loopback https with capitals and a port, development", L"HTTPS://LOCALHOST:8443/x",
         RT_MAIN_FRAME, L"", L"", L"", true, kDev, true},
        {"127.0.0.1 in development", L"http://127.0.0.1:3000/", RT_MAIN_FRAME, L"", L"", L"", true,
         kDev, true},
        {"[::1] in development", L"http://[::1]/", RT_SCRIPT, app, app, app, true, kDev, true},
        {"foreign https host", L"https://example.com/", RT_MAIN_FRAME, L"", L"", L"", true, kDev,
         false},
        {"foreign https image", L"https://example.com/a.png", RT_IMAGE, app, app, app, true,
         kRelease, false},
        {"data URL", L"data:text/html,hi", RT_MAIN_FRAME, L"", L"", L"", true, kDev, false},
        {"about URL", L"about:blank", RT_SUB_FRAME, app, app, app, true, kDev, false},
        {"chrome URL", L"chrome://gpu", RT_MAIN_FRAME, L"", L"", L"", true, kDev, false},
        {"chrome-extension URL", L"chrome-extension://abc/x.js", RT_SCRIPT, app, app, app, true,
         kDev, false},
        {"the control's own file", L"file:///tmp/px/Print%20preview.pdf", RT_MAIN_FRAME, L"", L"",
         L"", true, kRelease, true},
        {"the own file by another spelling", L"file:///tmp/px/../px/Print%20preview.pdf",
         RT_MAIN_FRAME, L"", L"", L"", true, kRelease, true},
        {"another file", L"file:///tmp/px/secret.pdf", RT_MAIN_FRAME, L"", L"", L"", true, kRelease,
         false},
        {"own file on another host", L"file://server/tmp/px/Print%20preview.pdf", RT_MAIN_FRAME,
         L"", L"", L"", true, kRelease, false},
        {"unparsable", L"not a url", RT_MAIN_FRAME, L"", L"", L"", true, kDev, false},
    };
    FilterRules rules;
    rules.customSchemeEnabled = true;
    rules.customSchemeName = L"pellix";
    // A plain decoded path. The table reaches it through `%20` and through a `..` detour, so the
    // URL is decoded and normalised before the comparison. The host counts too: the same path on
    // `server` is refused.
    rules.ownFilePath = L"/tmp/px/Print preview.pdf";
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The order differs from FilterCase: here `hasFrame` comes before the three page URLs.
        RequestFacts facts{c.url, c.type, c.hasFrame, c.frameUrl, c.referrer, c.firstParty};
        rules.build = c.build;
        EXPECT_EQ(IsAllowedRequest(facts, rules), c.allowed);
    }

    // With the custom scheme off, its URLs are refused like any unknown scheme; and a control
    // made without a file may show no file.
    rules.customSchemeEnabled = false;
    // The same URL is allowed in the table, so the switch alone makes the difference. `build`
    // still has the value of the last case, Development, and even that does not let it through.
    EXPECT_FALSE(IsAllowedRequest({app, RT_MAIN_FRAME, true, L"", L"", L""}, rules));
    // An empty path must mean that no file is allowed, not that every file is.
    rules.ownFilePath.clear();
    EXPECT_FALSE(IsAllowedRequest(
        {L"file:///tmp/px/Print%20preview.pdf", RT_MAIN_FRAME, true, L"", L"", L""}, rules));
}

// Two questions are kept apart. IsSystemBrowserLink looks at the ending alone, so a foreign host
// or a file URL still counts as such a link. SystemBrowserTarget then decides whether there is
// something to open, and gives nothing for a host outside the set or for a scheme like `file` or
// `pellix`.
TEST(NavigationFilterTest, SystemBrowserLinks)
{
    // The IPv6 address keeps its brackets, as it is written in a URL.
    const std::set<std::wstring> hosts = {L"localhost", L"127.0.0.1", L"[::1]",
                                          L"www.maker.example"};
    struct Case
    {
        const char* name;
        const wchar_t* url;
        bool link;
        std::optional<std::wstring> target;
    } cases[] = {
        {"localhost https", L"https://localhost/docs?target=system-browser", true,
         L"https://localhost/docs"},
        {"maker host", L"https://www.maker.example/help?target=system-browser", true,
         L"https://www.maker.example/help"},
        {"foreign host", L"https://evil.example/x?target=system-browser", true, std::nullopt},
        {"only the suffix", L"?target=system-browser", false, std::nullopt},
        {"file URL", L"file:///etc/passwd?target=system-browser", true, std::nullopt},
        {"custom scheme", L"pellix://app/x?target=system-browser", true, std::nullopt},
        {"suffix in other case", L"https://localhost/x?target=SYSTEM-BROWSER", false, std::nullopt},
        {"no suffix", L"https://localhost/x", false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSystemBrowserLink(c.url), c.link);
        EXPECT_EQ(SystemBrowserTarget(c.url, hosts), c.target);
    }
}

TEST(NavigationFilterTest, ApplicationOriginAndSchemes)
{
    // The origin is the scheme together with the host `app` and no port, so `app:81` and `other`
    // fail. Case is ignored here, unlike in HasScheme below, which wants the scheme exactly as
    // given.
    EXPECT_TRUE(IsApplicationOrigin(L"pellix://app/index.html", L"pellix"));
    EXPECT_TRUE(IsApplicationOrigin(L"PELLIX://APP/x", L"pellix"));
    EXPECT_FALSE(IsApplicationOrigin(L"pellix://other/index.html", L"pellix"));
    EXPECT_FALSE(IsApplicationOrigin(L"pellix://app:81/index.html", L"pellix"));
    EXPECT_FALSE(IsApplicationOrigin(L"http://app/index.html", L"pellix"));
    // An empty scheme name matches nothing.
    EXPECT_FALSE(IsApplicationOrigin(L"pellix://app/index.html", L""));
    EXPECT_TRUE(HasScheme(L"pellix://app/", L"pellix"));
    EXPECT_FALSE(HasScheme(L"Pellix://app/", L"pellix"));
    EXPECT_FALSE(HasScheme(L"", L"pellix"));
    // An absolute path is returned unchanged, while a file URL is percent-decoded. Other schemes
    // and relative paths give an empty string.
    EXPECT_EQ(FilePathOfUrl(L"/tmp/a b.pdf"), L"/tmp/a b.pdf");
    EXPECT_EQ(FilePathOfUrl(L"file:///tmp/a%20b.pdf"), L"/tmp/a b.pdf");
    EXPECT_EQ(FilePathOfUrl(L"pellix://app/a.pdf"), L"");
    EXPECT_EQ(FilePathOfUrl(L"relative.pdf"), L"");
    // Percent-decoding yields UTF-8 bytes that are then converted together, so the two bytes C3 A9
    // become one character.
    EXPECT_EQ(FilePathOfUrl(L"file:///home/jos%C3%A9/a.pdf"), L"/home/jos\u00e9/a.pdf");
    // E0 opens a three-byte UTF-8 sequence that the dot cannot continue. The stray byte turns into
    // the replacement character and the rest of the path is kept.
    EXPECT_EQ(FilePathOfUrl(L"file:///tmp/%E0.pdf"), L"/tmp/\uFFFD.pdf");
}

} // namespace
