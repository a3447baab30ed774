#pragma once

#include "PxExport.h"

#include <rapidjson/document.h>

#include <string>
#include <string_view>
#include <vector>

namespace Kavro::Data
{

/// A component's profile description taken apart: the profile text and its transform group.
///
/// Description form: `<profile text> [<transforms>]`, where the group holds a rotation
/// "R(deg)", a translation "T(y|z)" in the profile's length unit and the reflections "H"
/// (z -> -z) and "V" (y -> -y), in any letter case and with any blanks. Numbers are an optional
/// minus sign, digits, an optional point and optional digits: "R(.5)" or "R(+1)" is not a
/// rotation.
struct PXDATA_API ParsedProfileInformation
{
    /// The description before the transform group (all of it when there is none).
    std::string profile;
    /// Degrees, counter-clockwise.
    double rotation = 0.0;
    /// Translation in the profile's length unit.
    double translationY = 0.0;
    double translationZ = 0.0;
    bool reflectH = false;
    bool reflectV = false;
    /// The length unit named in parentheses in the profile text ("cm"); "mm" when none.
    std::string unit = "mm";

    /// The profile text followed by a normalised transform group: " [ R(a) T(y|z) H V ] " with
    /// six decimals each, the parts that are zero (below 1e-10) or unset left out; the profile
    /// text alone when nothing is left.
    std::string BuildDescription() const;
};

/// Takes a description apart (see `ParsedProfileInformation`). The transform group reaches from
/// the first "[" to the last "]" on the same line; the unit is the first parenthesised run of
/// lower-case letters and blanks in the profile text. Linear in the length of the text.
/// @throws std::out_of_range when a number does not fit in a double.
PXDATA_API ParsedProfileInformation ParseProfileDescription(std::string description);

/// Brings project files written by older versions to the current form, in place, before the
/// project document reads them:
/// - compound sections of version 10 files before 10.0.4.3 stored the transform of every
///   component after the first in absolute terms; it becomes relative to the first component;
/// - files before 10.1.0.0 computed every task for both limit states: every task's "state"
///   becomes "ULS + SLS".
/// A file without a "writtenBy" object is not touched. Missing or mistyped members make the step
/// in question do nothing; no file is rejected, apart from a number in a profile description
/// that does not fit in a double (std::out_of_range).
class PXDATA_API FileMigrator
{
public:
    FileMigrator() = delete;

    static void ApplyMigrations(rapidjson::Document& document);

private:
    static bool IsValidDocument(const rapidjson::Document& document);
    /// Whether "writtenBy"."FullVersion" is a dotted version below `version`; false without it.
    static bool IsFileVersionBefore(const rapidjson::Document& document, std::wstring_view version);
    static bool IsCompoundSectionMigrationRequired(const rapidjson::Document& document);
    static bool IsTaskStateMigrationRequired(const rapidjson::Document& document);
    static void MigrateCompoundSections(rapidjson::Document& document);
    static void MigrateCompoundSection(rapidjson::Value& section,
                                       rapidjson::Document::AllocatorType& allocator);
    static std::vector<ParsedProfileInformation>
    BuildParsedProfileInformation(const rapidjson::Value& section);
    /// Every entry after the first becomes relative to the first (the base).
    static void CalculateUpdatedGeometryForMigration(std::vector<ParsedProfileInformation>& infos);
    static void
    ApplyMigratedGeometryToComponents(rapidjson::Value& section,
                                      rapidjson::Document::AllocatorType& allocator,
                                      const std::vector<ParsedProfileInformation>& infos);
    static void MigrateTaskStates(rapidjson::Document& document);
};

} // namespace Kavro::Data
