#pragma once

// The catalogue of standard section profiles the page offers. It is small and our own: two
// families of European I-sections with their nominal dimensions (EN 10365), in metres.
//
// toJson gives an array of catalogues:
//
//   [ { "name": "IPE", "shape": "I",
//       "profiles": [ { "name": "IPE 200", "h": 0.2, "b": 0.1, "tw": 0.0056, "tf": 0.0085,
//                       "r": 0.012 }, ... ] },
//     { "name": "HEA", ... } ]
//
//   h   overall depth          b   flange width
//   tw  web thickness          tf  flange thickness          r   root radius

//
// The section database (`GetDatabase`) is that catalogue together with the profiles of a small
// text file of ours, the section-database file: UTF-8, one item a line, lines ending in LF or
// CR LF:
//
//   PELLIX SECTION DATABASE 1                       first line, exactly
//   # a comment                                     comment and blank lines are passed over
//   IPE;IPE 750x137;753;263;11.5;17;17              catalogue;profile;h;b;tw;tf;r
//
// Dimensions in millimetres as decimal numbers; every profile is an I-section. A profile of the
// file replaces one of the same catalogue and name above. The file is outside input and is
// checked whole before anything is used: at most `kMaxFileBytes` bytes and `kMaxProfiles`
// profiles; names of 1 to 64 characters without control characters or ';'; h and b above 0 and
// at most 10000 mm, tw and tf above 0, r at least 0, tw below b and 2 tf below h; no profile
// twice in the file. Anything else refuses the whole file with std::runtime_error
// "Section database line <n>: <reason>".

#include <rapidjson/document.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro
{

/// One I-section profile, metres.
struct SectProfile
{
    std::string name;
    double h = 0.0;
    double b = 0.0;
    double tw = 0.0;
    double tf = 0.0;
    double r = 0.0;
};

struct SectCatalogue
{
    std::string name;
    std::vector<SectProfile> profiles;
};

class CSectDB
{
public:
    static constexpr size_t kMaxFileBytes = 1 << 20;
    static constexpr size_t kMaxProfiles = 10000;

    /// The catalogues above, allocated with `allocator`.
    static rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator);

    /// An empty database.
    CSectDB() = default;
    /// The built-in catalogue.
    static CSectDB BuiltIn();
    /// The built-in catalogue with the profiles of a section-database file's text (see above).
    static CSectDB Parse(std::string_view text);
    /// `Parse` of the file at `path`; a file that cannot be read or is too large throws
    /// std::runtime_error.
    static CSectDB Load(const std::filesystem::path& path);
    /// Where the section-database file is: the installation setting "SectionDatabase" (an
    /// absolute path, win32/Settings.h), else "Sections.db" beside the program.
    static std::filesystem::path DatabasePath();
    /// The database: `Load(DatabasePath())` when that file exists, else `BuiltIn()`. A file that
    /// exists and is refused throws its std::runtime_error.
    static CSectDB GetDatabase();

    const std::vector<SectCatalogue>& Catalogues() const { return m_catalogues; }
    /// The profile of that catalogue and name (exact texts); null when there is none.
    const SectProfile* Find(std::string_view catalogue, std::string_view profile) const;

private:
    /// Adds or replaces a profile.
    void Put(const std::string& catalogue, const SectProfile& profile);

    std::vector<SectCatalogue> m_catalogues;
};

} // namespace Kavro
