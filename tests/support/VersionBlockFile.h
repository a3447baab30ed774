#pragma once

// The text of a version block file, to stand as a made-up running module whose version data the
// library reads.

#include <string>

namespace Dunmere::Testing
{

inline std::string VersionBlockText(const std::string& fileVersion = "10.1.0.0",
                                    bool prerelease = false)
{
    return R"({ "format": "Kavro version block", "version": 1,
  "fileVersion": ")" +
           fileVersion + R"(", "productVersion": ")" + fileVersion + R"(",
  "prerelease": )" +
           (prerelease ? "true" : "false") + R"(,
  "translations": [ { "translation": "040904B0",
    "strings": { "CompanyName": "Kavro", "ProductName": "Pellix" } } ] })";
}

} // namespace Dunmere::Testing
