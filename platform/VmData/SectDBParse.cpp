// The section-database file's text (the format is in SectDB.h).

#include "VmData/SectDB.h"

#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace Kavro
{
namespace
{

constexpr std::string_view kSignature = "PELLIX SECTION DATABASE 1";

[[noreturn]] void Refuse(size_t line, const std::string& why)
{
    throw std::runtime_error("Section database line " + std::to_string(line) + ": " + why);
}

std::string_view Trim(std::string_view text)
{
    // Only spaces and tabs go; other control characters stay in the text for `Name` to refuse.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string Name(std::string_view field, size_t line, const char* what)
{
    const std::string_view name = Trim(field);
    if (name.empty() || name.size() > 64)
        Refuse(line, std::string(what) + " name of " + std::to_string(name.size()) + " characters");
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // pass for control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            Refuse(line, std::string(what) + " name with a control character");
    return std::string(name);
}

double Millimetres(std::string_view field, size_t line, const char* what)
{
    const std::string_view text = Trim(field);
    double value = 0.0;
    // `from_chars` ignores the locale and stops at the first character it cannot use, so the end
    // must be the end of the field: "11,5" stops at the comma and is refused. It also accepts
    // "inf" and "nan", hence the finite test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        Refuse(line, std::string(what) + " is not a decimal number");
    return value;
}

} // namespace

CSectDB CSectDB::Parse(std::string_view text)
{
    if (text.size() > kMaxFileBytes)
        Refuse(0, "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    // Rows are laid over a local copy of the built-in catalogue, so a refusal at any row throws
    // the partial result away.
    CSectDB database = BuiltIn();
    std::set<std::pair<std::string, std::string>> seen;
    size_t line = 0;
    size_t start = 0;
    bool signed_ = false;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view row = text.substr(start, end - start);
        // For a last line without LF this steps past the end of the text and ends the loop; a
        // final LF adds no empty row.
        start = end + 1;
        ++line;
        if (!row.empty() && row.back() == '\r')
            row.remove_suffix(1);
        if (!signed_)
        {
            // The row is compared untrimmed, so a leading space or a byte order mark before the
            // signature is refused.
            if (row != kSignature)
                Refuse(line, "the file does not begin with \"" + std::string(kSignature) + "\"");
            signed_ = true;
            continue;
        }
        const std::string_view trimmed = Trim(row);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        std::vector<std::string_view> fields;
        size_t from = 0;
        // Stopping at 8 fields is enough to tell that a row has too many, however many semicolons
        // follow. A ';' after the seventh field opens an empty eighth, so that row is refused too.
        while (fields.size() < 8)
        {
            const size_t semicolon = row.find(';', from);
            fields.push_back(row.substr(from, semicolon == std::string_view::npos
                                                  ? std::string_view::npos
                                                  : semicolon - from));
            if (semicolon == std::string_view::npos)
                break;
            from = semicolon + 1;
        }
        if (fields.size() != 7)
            Refuse(line, "a profile has 7 fields separated by ';'");
        const std::string catalogue = Name(fields[0], line, "a catalogue");
        SectProfile profile;
        profile.name = Name(fields[1], line, "a profile");
        const double h = Millimetres(fields[2], line, "h");
        const double b = Millimetres(fields[3], line, "b");
        const double tw = Millimetres(fields[4], line, "tw");
        const double tf = Millimetres(fields[5], line, "tf");
        const double r = Millimetres(fields[6], line, "r");
        if (!(h > 0.0 && h <= 10000.0 && b > 0.0 && b <= 10000.0))
            Refuse(line, "h and b lie above 0 and at most 10000 mm");
        if (!(tw > 0.0 && tf > 0.0 && r >= 0.0))
            Refuse(line, "tw and tf lie above 0 and r at 0 or above");
        // For example, 753;263;11.5;17 passes: 11.5 is below 263 and 2 * 17 = 34 is below 753.
        if (!(tw < b && 2.0 * tf < h))
            Refuse(line, "tw lies below b and 2 tf below h");
        // `seen` holds the file's own profiles only, so replacing a built-in one is no duplicate.
        // The key is the pair, so two catalogues may share a profile name.
        if (!seen.insert({catalogue, profile.name}).second)
            Refuse(line, "the profile \"" + profile.name + "\" is in the file twice");
        if (seen.size() > kMaxProfiles)
            Refuse(line, "more than " + std::to_string(kMaxProfiles) + " profiles");
        profile.h = h / 1000.0;
        profile.b = b / 1000.0;
        profile.tw = tw / 1000.0;
        profile.tf = tf / 1000.0;
        profile.r = r / 1000.0;
        database.Put(catalogue, profile);
    }
    // Reached unsigned only when the text is empty, as any first row either matches or is refused.
    if (!signed_)
        Refuse(1, "the file does not begin with \"" + std::string(kSignature) + "\"");
    return database;
}

} // namespace Kavro
