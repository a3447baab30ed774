#include "model/FileMigrator.h"

#include "VmData/CSecComp.h"
#include "model/detail/JsonRead.h"
#include "VmUtil/StringConv.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Version.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace Kavro::Data
{

namespace
{

constexpr double kDegreesToRadians = 0.017453292519943295;
// Transform parts smaller than this are written as absent.
constexpr double kNegligible = 1e-10;

constexpr const char* kCompoundFixedVersion = "10.0.4.3";
constexpr const char* kTaskStateVersion = "10.1.0.0";
constexpr const char* kCurrentProduct = "Pellix 10";
constexpr const char* kBothLimitStates = "ULS + SLS";

using Pellix9::detail::View;

using Pellix9::detail::Member;

using Pellix9::detail::StringMember;

// The text parsing below matches what the regular expressions
//   \[(.*)\]                                       transform group
//   R\((-?[0-9]+\.?[0-9]*)\)                       rotation, any letter case
//   T\((-?[0-9]+\.?[0-9]*)\|(-?[0-9]+\.?[0-9]*)\)  translation, any letter case
//   \(([a-z ]*)\)                                  unit
// match with ECMAScript search semantics (first match, greedy), in one pass without
// backtracking: descriptions come from files, and a backtracking matcher is exponential on
// nested repetitions and recurses once per character.

bool IsLineEnd(char c)
{
    // ECMAScript's "." matches anything but these.
    return c == '\n' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// [first, last] of the transform group: the first "[" that has a "]" after it on the same line,
/// and the last such "]".
std::optional<std::pair<std::size_t, std::size_t>> FindTransformGroup(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size())
    {
        const std::size_t open = text.find('[', at);
        if (open == std::string_view::npos)
            return std::nullopt;
        std::size_t lineEnd = open + 1;
        while (lineEnd < text.size() && !IsLineEnd(text[lineEnd]))
            ++lineEnd;
        const std::size_t close = text.substr(open + 1, lineEnd - open - 1).rfind(']');
        if (close != std::string_view::npos)
            return std::make_pair(open, open + 1 + close);
        // No "[" before the line end can close either.
        at = lineEnd;
    }
    return std::nullopt;
}

/// Length of a number -?[0-9]+\.?[0-9]* at the start of `text`; 0 when there is none. The
/// pattern never needs to give back characters: what follows a number is never a digit or a
/// point.
std::size_t NumberLength(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i == digits)
        return 0;
    if (i < text.size() && text[i] == '.')
        ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

/// The numbers of the first "<letter>(n)" or "<letter>(n|m)" (letter in either case) in
/// `text`; `count` is 1 or 2.
std::optional<std::vector<std::string>> FindCall(std::string_view text, char letter,
                                                 std::size_t count)
{
    const char upper = letter;
    const char lower = static_cast<char>(letter - 'A' + 'a');
    for (std::size_t start = 0; start + 1 < text.size(); ++start)
    {
        if ((text[start] != upper && text[start] != lower) || text[start + 1] != '(')
            continue;
        std::vector<std::string> numbers;
        std::size_t i = start + 2;
        bool matched = true;
        for (std::size_t n = 0; n < count && matched; ++n)
        {
            const std::size_t length = NumberLength(text.substr(i));
            const char separator = n + 1 < count ? '|' : ')';
            if (length == 0 || i + length >= text.size() || text[i + length] != separator)
            {
                matched = false;
                break;
            }
            numbers.emplace_back(text.substr(i, length));
            i += length + 1;
        }
        if (matched)
            return numbers;
    }
    return std::nullopt;
}

/// The text between the first "(" and the ")" that closes a run of [a-z ] after it.
std::optional<std::string> FindUnit(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size())
    {
        const std::size_t open = text.find('(', at);
        if (open == std::string_view::npos)
            return std::nullopt;
        std::size_t i = open + 1;
        while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || text[i] == ' '))
            ++i;
        if (i < text.size() && text[i] == ')')
            return std::string(text.substr(open + 1, i - open - 1));
        // The character that ended the run is the next candidate when it is a "(".
        at = i;
    }
    return std::nullopt;
}

/// A number of the description grammar as a double, whatever the C locale (GTK sets the user's,
/// where the decimal separator may be a comma).
/// @throws std::out_of_range when it does not fit in a double.
double ToDouble(const std::string& text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
    {
        constexpr std::size_t kShown = 40;
        throw std::out_of_range("Number out of range in a profile description: " +
                                (text.size() > kShown ? text.substr(0, kShown) + "..." : text));
    }
    return value;
}

std::string WithoutSpaces(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
        if (c != ' ')
            result.push_back(c);
    return result;
}

std::string Fixed(double value)
{
    // Six decimals, as printf's "%f", but with a point whatever the C locale.
    return fmt::format("{:f}", value);
}

/// Sign of a reflection: -1 when reflected.
double ReflectionSign(bool reflected)
{
    return reflected ? -1.0 : 1.0;
}

/// How far the profile's centroid moves (in metres) when its rotation is taken out: the
/// centroid of the bare profile, reflected as the profile is, minus that point rotated back.
/// @throws std::runtime_error when the profile text is not a geometry.
std::pair<double, double> RotationShift(const ParsedProfileInformation& info)
{
    CSecComp geometry(0, 0);
    geometry.SetFromDesc(info.profile, true, 0.0);
    const Vec2<double> centroid = geometry.Centroid(0.0);
    const double x = ReflectionSign(info.reflectV) * centroid.x;
    const double y = ReflectionSign(info.reflectH) * centroid.y;
    const double theta = -info.rotation * kDegreesToRadians;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    return {x - (x * c + y * s), y - (y * c - x * s)};
}

} // namespace

ParsedProfileInformation ParseProfileDescription(std::string description)
{
    ParsedProfileInformation info;
    info.profile = description;

    if (const auto group = FindTransformGroup(description))
    {
        const auto [open, close] = *group;
        info.profile = description.substr(0, open);
        const std::string inner =
            WithoutSpaces(std::string_view(description).substr(open + 1, close - open - 1));

        if (const auto rotation = FindCall(inner, 'R', 1))
            info.rotation = ToDouble((*rotation)[0]);
        if (const auto translation = FindCall(inner, 'T', 2))
        {
            info.translationY = ToDouble((*translation)[0]);
            info.translationZ = ToDouble((*translation)[1]);
        }
        std::string lower = inner;
        for (char& c : lower)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        info.reflectH = lower.find('h') != std::string::npos;
        info.reflectV = lower.find('v') != std::string::npos;
    }

    if (const auto unit = FindUnit(info.profile))
        info.unit = WithoutSpaces(*unit);
    if (info.unit.empty())
        info.unit = "mm";
    return info;
}

std::string ParsedProfileInformation::BuildDescription() const
{
    std::string group;
    if (!(std::abs(rotation) < kNegligible))
        group += " R(" + Fixed(rotation) + ")";
    if (!(std::abs(translationY) < kNegligible) || !(std::abs(translationZ) < kNegligible))
        group += " T(" + Fixed(translationY) + "|" + Fixed(translationZ) + ")";
    if (reflectH)
        group += " H";
    if (reflectV)
        group += " V";
    if (!group.empty())
        group = " [" + group + " ] ";
    return profile + group;
}

void FileMigrator::ApplyMigrations(rapidjson::Document& document)
{
    if (!IsValidDocument(document))
        return;
    if (IsCompoundSectionMigrationRequired(document))
        MigrateCompoundSections(document);
    if (IsTaskStateMigrationRequired(document))
        MigrateTaskStates(document);
}

bool FileMigrator::IsValidDocument(const rapidjson::Document& document)
{
    const rapidjson::Value* writtenBy = Member(document, "writtenBy");
    return writtenBy != nullptr && writtenBy->IsObject();
}

bool FileMigrator::IsFileVersionBefore(const rapidjson::Document& document,
                                       std::wstring_view version)
{
    const rapidjson::Value* writtenBy = Member(document, "writtenBy");
    if (writtenBy == nullptr)
        return false;
    const rapidjson::Value* fullVersion = StringMember(*writtenBy, "FullVersion");
    if (fullVersion == nullptr)
        return false;
    return Util::CVersion(View(*fullVersion)) < Util::CVersion(version);
}

bool FileMigrator::IsCompoundSectionMigrationRequired(const rapidjson::Document& document)
{
    const rapidjson::Value* writtenBy = Member(document, "writtenBy");
    if (writtenBy == nullptr)
        return false;
    // Files of other products never stored compound transforms in absolute terms.
    const rapidjson::Value* description = StringMember(*writtenBy, "Description");
    if (description != nullptr && View(*description) != kCurrentProduct)
        return false;
    return IsFileVersionBefore(document, to_wstring(kCompoundFixedVersion));
}

bool FileMigrator::IsTaskStateMigrationRequired(const rapidjson::Document& document)
{
    return IsFileVersionBefore(document, to_wstring(kTaskStateVersion));
}

void FileMigrator::MigrateCompoundSections(rapidjson::Document& document)
{
    rapidjson::Value* sections = Member(document, "sections");
    if (sections == nullptr || !sections->IsArray())
        return;
    for (rapidjson::Value& section : sections->GetArray())
        if (section.IsObject())
            MigrateCompoundSection(section, document.GetAllocator());
}

void FileMigrator::MigrateCompoundSection(rapidjson::Value& section,
                                          rapidjson::Document::AllocatorType& allocator)
{
    std::vector<ParsedProfileInformation> infos = BuildParsedProfileInformation(section);
    if (infos.size() <= 1)
        return;
    CalculateUpdatedGeometryForMigration(infos);
    ApplyMigratedGeometryToComponents(section, allocator, infos);
}

std::vector<ParsedProfileInformation>
FileMigrator::BuildParsedProfileInformation(const rapidjson::Value& section)
{
    std::vector<ParsedProfileInformation> infos;
    const rapidjson::Value* components = Member(section, "components");
    if (components == nullptr || !components->IsArray())
        return infos;
    for (const rapidjson::Value& component : components->GetArray())
        if (const rapidjson::Value* profile = StringMember(component, "profile"))
            infos.push_back(ParseProfileDescription(std::string(View(*profile))));
    return infos;
}

void FileMigrator::CalculateUpdatedGeometryForMigration(
    std::vector<ParsedProfileInformation>& infos)
{
    if (infos.empty())
        return;
    const ParsedProfileInformation& base = infos.front();
    std::pair<double, double> baseShift;
    try
    {
        baseShift = RotationShift(base);
    }
    catch (const std::runtime_error&)
    {
        // A base that is no geometry gives nothing to be relative to; reading the section
        // reports the profile.
        return;
    }
    const auto [y0, z0] = baseShift;
    const double a = base.rotation * kDegreesToRadians;
    const double signV0 = ReflectionSign(base.reflectV);
    const double signH0 = ReflectionSign(base.reflectH);

    const CUnit units;
    for (std::size_t i = 1; i < infos.size(); ++i)
    {
        ParsedProfileInformation& info = infos[i];
        const int unit = units.FindUnit(DIM_LENGTH, to_wstring(info.unit));
        // A unit the unit set does not hold leaves this component and the later ones as
        // parsed.
        if (unit < 0)
            return;
        const double factor = units.Factor(DIM_LENGTH, unit);
        std::pair<double, double> shift;
        try
        {
            shift = RotationShift(info);
        }
        catch (const std::runtime_error&)
        {
            // As for an unknown unit: the rest stays as parsed, and reading the section
            // reports the profile.
            return;
        }
        const auto [yi, zi] = shift;
        const double t = info.translationY - (y0 - yi) * factor;
        const double w = info.translationZ - (z0 - zi) * factor;
        info.translationY = (t * std::cos(a) + w * std::sin(a)) * signV0;
        info.translationZ = (w * std::cos(a) - t * std::sin(a)) * signH0;
        info.rotation = signH0 * signV0 * (info.rotation - base.rotation);
        info.reflectH = info.reflectH != base.reflectH;
        info.reflectV = info.reflectV != base.reflectV;
    }
}

void FileMigrator::ApplyMigratedGeometryToComponents(
    rapidjson::Value& section, rapidjson::Document::AllocatorType& allocator,
    const std::vector<ParsedProfileInformation>& infos)
{
    rapidjson::Value* components = Member(section, "components");
    if (components == nullptr || !components->IsArray())
        return;
    std::size_t k = 0;
    for (rapidjson::Value& component : components->GetArray())
    {
        rapidjson::Value* profile = Member(component, "profile");
        if (profile == nullptr || !profile->IsString())
            continue;
        if (k >= infos.size())
            return;
        const std::string text = infos[k++].BuildDescription();
        profile->SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), allocator);
    }
}

void FileMigrator::MigrateTaskStates(rapidjson::Document& document)
{
    rapidjson::Value* sections = Member(document, "sections");
    if (sections == nullptr || !sections->IsArray())
        return;
    for (rapidjson::Value& section : sections->GetArray())
    {
        rapidjson::Value* tasks = Member(section, "tasks");
        if (tasks == nullptr || !tasks->IsArray())
            continue;
        for (rapidjson::Value& task : tasks->GetArray())
        {
            rapidjson::Value* state = Member(task, "state");
            if (state != nullptr && state->IsString())
                state->SetString(rapidjson::StringRef(kBothLimitStates));
        }
    }
}

} // namespace Kavro::Data
