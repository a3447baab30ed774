/*
 * Holds a built-in table of I-sections and the in-memory database that lookups run on. The table
 * is in millimetres; `toJson` and `BuiltIn` both walk it and divide by 1000, the first into JSON,
 * the second through `Put` into a `CSectDB`. `Put` keeps catalogue names, and profile names within
 * a catalogue, unique, so the first match `Find` meets is the only one.
 */
#include "VmData/SectDB.h"

#include <vector>

namespace Kavro
{

namespace
{
// Table rows are brace-initialised by position, so the member order must match the columns.
struct Profile
{
    const char* name;
    double h, b, tw, tf, r; // millimetres
};

struct Catalogue
{
    const char* name;
    std::vector<Profile> profiles;
};

const std::vector<Catalogue>& Catalogues()
{
    static const std::vector<Catalogue> catalogues = {
        {"IPE",
         {{"IPE 100", 100, 55, 4.1, 5.7, 7},
          {"IPE 120", 120, 64, 4.4, 6.3, 7},
          {"IPE 140", 140, 73, 4.7, 6.9, 7},
          {"IPE 160", 160, 82, 5.0, 7.4, 9},
          {"IPE 180", 180, 91, 5.3, 8.0, 9},
          {"IPE 200", 200, 100, 5.6, 8.5, 12},
          {"IPE 220", 220, 110, 5.9, 9.2, 12},
          {"IPE 240", 240, 120, 6.2, 9.8, 15},
          {"IPE 270", 270, 135, 6.6, 10.2, 15},
          {"IPE 300", 300, 150, 7.1, 10.7, 15}}},
        {"HEA",
         {{"HEA 100", 96, 100, 5.0, 8.0, 12},
          {"HEA 120", 114, 120, 5.0, 8.0, 12},
          {"HEA 140", 133, 140, 5.5, 8.5, 12},
          {"HEA 160", 152, 160, 6.0, 9.0, 15},
          {"HEA 180", 171, 180, 6.0, 9.5, 15},
          {"HEA 200", 190, 200, 6.5, 10.0, 18}}},
    };
    return catalogues;
}
} // namespace

rapidjson::Value CSectDB::toJson(rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value catalogues(rapidjson::kArrayType);
    // The `Kavro::` is needed: inside the class, plain `Catalogues` would name the member function
    // instead of the table.
    for (const Catalogue& catalogue : Kavro::Catalogues())
    {
        rapidjson::Value profiles(rapidjson::kArrayType);
        for (const Profile& p : catalogue.profiles)
        {
            rapidjson::Value profile(rapidjson::kObjectType);
            // `StringRef` stores the pointer without copying the text, which holds because the
            // names are string literals and outlive any document.
            profile.AddMember("name", rapidjson::StringRef(p.name), allocator);
            profile.AddMember("h", p.h / 1000.0, allocator);
            profile.AddMember("b", p.b / 1000.0, allocator);
            profile.AddMember("tw", p.tw / 1000.0, allocator);
            profile.AddMember("tf", p.tf / 1000.0, allocator);
            profile.AddMember("r", p.r / 1000.0, allocator);
            // `PushBack` moves the value and leaves `profile` null, so it must be complete by now.
            profiles.PushBack(profile, allocator);
        }
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("name", rapidjson::StringRef(catalogue.name), allocator);
        entry.AddMember("shape", "I", allocator);
        entry.AddMember("profiles", profiles, allocator);
        catalogues.PushBack(entry, allocator);
    }
    return catalogues;
}

CSectDB CSectDB::BuiltIn()
{
    CSectDB database;
    for (const Catalogue& catalogue : Kavro::Catalogues())
        for (const Profile& p : catalogue.profiles)
            database.Put(catalogue.name, {p.name, p.h / 1000.0, p.b / 1000.0, p.tw / 1000.0,
                                          p.tf / 1000.0, p.r / 1000.0});
    return database;
}

// The pointer goes into this database's own vectors: it must not outlive the database, nor be kept
// across a `Put`.
const SectProfile* CSectDB::Find(std::string_view catalogue, std::string_view profile) const
{
    for (const SectCatalogue& entry : m_catalogues)
        if (entry.name == catalogue)
            for (const SectProfile& p : entry.profiles)
                if (p.name == profile)
                    return &p;
    return nullptr;
}

void CSectDB::Put(const std::string& catalogue, const SectProfile& profile)
{
    for (SectCatalogue& entry : m_catalogues)
        if (entry.name == catalogue)
        {
            for (SectProfile& p : entry.profiles)
                if (p.name == profile.name)
                {
                    // Replacing in place keeps the profile's position in its catalogue.
                    p = profile;
                    return;
                }
            entry.profiles.push_back(profile);
            return;
        }
    m_catalogues.push_back({catalogue, {profile}});
}

} // namespace Kavro
