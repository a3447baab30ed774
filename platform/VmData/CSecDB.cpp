/*
 * Rewrites a database profile description as the plain I-section text that `SetFromDesc` reads, so
 * that geometry is built in one way whatever the source. `SetUpFromDesc` passes other descriptions
 * straight on; for "CAT" text it looks up the dimensions and appends the transform groups
 * unchanged.
 */
#include "VmData/CSecDB.h"

#include <cstdio>
#include <stdexcept>

namespace Kavro::Data
{
namespace
{

// Writes the value unscaled, with 17 significant digits, enough for a double to read back as the
// same number.
std::string Millimetres(double metres)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", metres);
    return buffer;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

CSecDB::CSecDB(const KavroString<wchar_t>& name, const CSectDB& database) : m_database(&database)
{
    SetName(name);
}

CSecDB::CSecDB(const CSecComp& component, const CSectDB& database)
    : CSecComp(component), m_database(&database)
{
}

bool CSecDB::SetUpFromDesc(const std::string& description)
{
    const std::string text = Trimmed(description);
    if (text.size() < 4 || (text.compare(0, 4, "CAT%") != 0 && text.compare(0, 4, "CAT ") != 0))
        return SetFromDesc(description, true, 0.0);

    // The profile runs to the first transform group.
    const size_t bracket = text.find('[');
    const std::string profile = Trimmed(text.substr(0, bracket));
    const std::string transforms = bracket == std::string::npos ? "" : text.substr(bracket);
    // With '%' as separator the blank in a name survives: "CAT%IPE%IPE 200" gives "IPE" and "IPE
    // 200". The search starts at 4, just past the prefix.
    const char separator = profile.find('%') != std::string::npos ? '%' : ' ';
    const size_t first = profile.find(separator, 4);
    if (first == std::string::npos)
        throw std::runtime_error("Invalid database profile '" + profile.substr(0, 200) +
                                 "': no profile name");
    const std::string catalogue = Trimmed(profile.substr(4, first - 4));
    const std::string name = Trimmed(profile.substr(first + 1));
    const SectProfile* found = m_database->Find(catalogue, name);
    if (found == nullptr)
        throw std::runtime_error("Invalid database profile '" + profile.substr(0, 200) +
                                 "': not in the section database");
    // The order h, b, tf, tw is the one the "I" shape expects. Translations in the groups are read
    // in the unit named here, metres.
    const std::string standard = "STD I (m) " + Millimetres(found->h) + " " +
                                 Millimetres(found->b) + " " + Millimetres(found->tf) + " " +
                                 Millimetres(found->tw) + (transforms.empty() ? "" : " ") +
                                 transforms;
    return SetFromDesc(standard, true, 0.0);
}

} // namespace Kavro::Data
