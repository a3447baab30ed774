#include "model/FileMigrator.h"

#include "ModelTestSupport.h"
#include "VmUtil/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
// libstdc++ 12's regex compiler trips g++'s -Wmaybe-uninitialized at -O1 (the sanitizer builds);
// the regular expressions here are only the test's oracle.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Kavro::Data::FileMigrator;
using Kavro::Data::ParsedProfileInformation;
using Kavro::Data::ParseProfileDescription;
using Kavro::ModelTest::Parse;
using Kavro::ModelTest::Text;

// Values written with six decimals and read back.
constexpr double kWritten = 1e-6;
constexpr double kDegree = 0.017453292519943295;

void ExpectInfo(const ParsedProfileInformation& actual, const ParsedProfileInformation& expected)
{
    EXPECT_EQ(actual.profile, expected.profile);
    EXPECT_EQ(actual.rotation, expected.rotation);
    EXPECT_EQ(actual.translationY, expected.translationY);
    EXPECT_EQ(actual.translationZ, expected.translationZ);
    EXPECT_EQ(actual.reflectH, expected.reflectH);
    EXPECT_EQ(actual.reflectV, expected.reflectV);
    EXPECT_EQ(actual.unit, expected.unit);
}

ParsedProfileInformation Info(std::string profile, double rotation, double y, double z, bool h,
                              bool v, std::string unit)
{
    ParsedProfileInformation info;
    info.profile = std::move(profile);
    info.rotation = rotation;
    info.translationY = y;
    info.translationZ = z;
    info.reflectH = h;
    info.reflectV = v;
    info.unit = std::move(unit);
    return info;
}

// Descriptions ----------------------------------------------------------------------------------

TEST(ProfileDescription, PartsAreTakenApart)
{
    struct Case
    {
        const char* name;
        std::string description;
        ParsedProfileInformation expected;
    };
    const Case cases[] = {
        {"every part, any letter case and blanks", "Rect 200 100 (cm) [r(45)t(1.5|-2)hv]",
         Info("Rect 200 100 (cm) ", 45, 1.5, -2, true, true, "cm")},
        {"blanks inside the group", "STD R 500 300 [ R( 30 ) T( -1 | 2.25 ) V ]",
         Info("STD R 500 300 ", 30, -1, 2.25, false, true, "mm")},
        {"no point before the digits is no rotation", "STD C 300 [R(.5)]",
         Info("STD C 300 ", 0, 0, 0, false, false, "mm")},
        {"negative fraction", "STD C 300 [R(-0.5)]",
         Info("STD C 300 ", -0.5, 0, 0, false, false, "mm")},
        {"trailing point", "STD C 300 [R(7.) T(1.|2)]",
         Info("STD C 300 ", 7, 1, 2, false, false, "mm")},
        {"a plus sign is no number", "STD C 300 [R(+5) T(+1|2)]",
         Info("STD C 300 ", 0, 0, 0, false, false, "mm")},
        {"the first rotation counts", "STD C 300 [R(10) R(20)]",
         Info("STD C 300 ", 10, 0, 0, false, false, "mm")},
        {"no group", "STD R 500 300 (in)", Info("STD R 500 300 (in)", 0, 0, 0, false, false, "in")},
        {"no parentheses keeps millimetres", "STD R 500 300",
         Info("STD R 500 300", 0, 0, 0, false, false, "mm")},
        {"upper-case unit is not a unit", "STD R 500 300 (MM)",
         Info("STD R 500 300 (MM)", 0, 0, 0, false, false, "mm")},
        {"empty parentheses keep millimetres", "STD R 500 300 ( )",
         Info("STD R 500 300 ( )", 0, 0, 0, false, false, "mm")},
        {"blanks inside the unit go", "STD R 500 300 ( c m )",
         Info("STD R 500 300 ( c m )", 0, 0, 0, false, false, "cm")},
        {"the unit is the first lower-case run in parentheses",
         "GEO P (m) M(0|0) L(1|0) L(0|1) (ft)",
         Info("GEO P (m) M(0|0) L(1|0) L(0|1) (ft)", 0, 0, 0, false, false, "m")},
        {"points are no unit", "GEO P M(0|0) L(1|0) L(0|1) (cm)",
         Info("GEO P M(0|0) L(1|0) L(0|1) (cm)", 0, 0, 0, false, false, "cm")},
        {"group at the start", "[T(3|4)]", Info("", 0, 3, 4, false, false, "mm")},
        {"from the first [ to the last ]", "A (cm) [R(10)] B [T(1|2) v]",
         Info("A (cm) ", 10, 1, 2, false, true, "cm")},
        {"a group does not cross a line end", "A [R(10)\n] [T(1|2)]",
         Info("A [R(10)\n] ", 0, 1, 2, false, false, "mm")},
        {"unclosed group", "STD R 1 2 [R(10)",
         Info("STD R 1 2 [R(10)", 0, 0, 0, false, false, "mm")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectInfo(ParseProfileDescription(c.description), c.expected);
    }
}

/// The description parser as the regular expressions state it; fine for short texts only.
ParsedProfileInformation ByRegex(const std::string& description)
{
    ParsedProfileInformation info;
    info.profile = description;
    static const auto icase = std::regex::ECMAScript | std::regex::icase;
    static const std::regex groupPattern(R"(\[(.*)+\])");
    static const std::regex rotationPattern(R"(R\((-?[0-9]+\.?[0-9]*)\))", icase);
    static const std::regex translationPattern(R"(T\((-?[0-9]+\.?[0-9]*)\|(-?[0-9]+\.?[0-9]*)\))",
                                               icase);
    static const std::regex unitPattern(R"(\(([a-z ]*)+\))");
    std::smatch group;
    if (std::regex_search(description, group, groupPattern))
    {
        info.profile = group.prefix().str();
        std::string inner = group.str().substr(1, group.length() - 2);
        std::erase(inner, ' ');
        std::smatch m;
        if (std::regex_search(inner, m, rotationPattern))
            info.rotation = std::stod(m[1].str());
        if (std::regex_search(inner, m, translationPattern))
        {
            info.translationY = std::stod(m[1].str());
            info.translationZ = std::stod(m[2].str());
        }
        std::string lower = inner;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        info.reflectH = lower.find('h') != std::string::npos;
        info.reflectV = lower.find('v') != std::string::npos;
    }
    std::smatch unit;
    if (std::regex_search(info.profile, unit, unitPattern))
    {
        info.unit = unit.str().substr(1, unit.length() - 2);
        std::erase(info.unit, ' ');
    }
    if (info.unit.empty())
        info.unit = "mm";
    return info;
}

TEST(ProfileDescription, MatchesThePatternsOnShortTexts)
{
    // Random short texts over the characters the patterns care about, compared with what the
    // regular expressions find. The texts stay short: the nested repetition of the group
    // pattern backtracks exponentially in the length of an unclosed group.
    const std::string alphabet = "[]()|.-01 9RrTtHhVvamc\n\r";
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> length(0, 10);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 8000; ++n)
    {
        std::string text(length(random), ' ');
        for (char& c : text)
            c = alphabet[pick(random)];
        SCOPED_TRACE("text: \"" + text + "\"");
        ExpectInfo(ParseProfileDescription(text), ByRegex(text));
        if (HasFailure())
            break;
    }
}

TEST(ProfileDescription, LongUnmatchedTextsAreParsedWithoutDeepRecursion)
{
    // A backtracking matcher recurses once per character of these and overflows the stack.
    std::string brackets;
    for (int i = 0; i < 100000; ++i)
        brackets += "([";
    ASSERT_EQ(brackets.size(), 200000U);
    ExpectInfo(ParseProfileDescription(brackets), Info(brackets, 0, 0, 0, false, false, "mm"));

    const std::string longGroup = "STD C 1 [" + std::string(200000, 'x') + "R(2)]";
    const ParsedProfileInformation group = ParseProfileDescription(longGroup);
    EXPECT_EQ(group.profile, "STD C 1 ");
    EXPECT_EQ(group.rotation, 2);

    const std::string longUnit = "(" + std::string(200000, 'a') + ")";
    EXPECT_EQ(ParseProfileDescription(longUnit).unit, std::string(200000, 'a'));

    const std::string unclosedNumber = "[R(" + std::string(200000, '1') + "]";
    EXPECT_EQ(ParseProfileDescription(unclosedNumber).rotation, 0);

    // A number too large for a double is an error, not a silent infinity.
    const std::string tooLarge = "[T(" + std::string(100000, '1') + "|1)]";
    EXPECT_THROW(ParseProfileDescription(tooLarge), std::out_of_range);
}

TEST(ProfileDescription, BuildWritesTheNormalisedGroup)
{
    struct Case
    {
        const char* name;
        ParsedProfileInformation info;
        std::string expected;
    };
    const Case cases[] = {
        {"rotation, translation and V", Info("Rect 400 300 (mm) ", 90, 0, 12.5, false, true, "mm"),
         "Rect 400 300 (mm)  [ R(90.000000) T(0.000000|12.500000) V ] "},
        {"nothing to transform", Info("STD R 1 2", 0, 0, 0, false, false, "mm"), "STD R 1 2"},
        {"negligible values are left out", Info("P", 1e-11, -1e-11, 0, false, false, "mm"), "P"},
        {"one translation value is enough", Info("P", 0, 0, -1e-10, false, false, "mm"),
         "P [ T(0.000000|-0.000000) ] "},
        {"both reflections", Info("P", -30.25, 0, 0, true, true, "mm"), "P [ R(-30.250000) H V ] "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.info.BuildDescription(), c.expected);
    }
}

// Version gates ---------------------------------------------------------------------------------

/// A file with one two-component section and one task whose state is "SLS".
std::string FileOf(const std::string& writtenBy)
{
    return R"({)" + writtenBy + R"("sections": [{"components": [
        {"profile": "STD R 500 300 [R(90)]"}, {"profile": "STD R 200 100 [R(90)]"}],
        "tasks": [{"state": "SLS"}, {"state": 2}]}]})";
}

TEST(FileMigration, VersionGates)
{
    struct Case
    {
        const char* name;
        std::string writtenBy;
        bool compound;
        bool tasks;
    };
    const Case cases[] = {
        {"10.0.4.2 of Pellix 10", R"({"Description": "Pellix 10", "FullVersion": "10.0.4.2"})",
         true, true},
        {"10.0.4.2 of another product", R"({"Description": "Other", "FullVersion": "10.0.4.2"})",
         false, true},
        {"10.0.4.2 without a description", R"({"FullVersion": "10.0.4.2"})", true, true},
        {"10.0.4.2 with a description that is no text",
         R"({"Description": 10, "FullVersion": "10.0.4.2"})", true, true},
        {"10.0.4.3 of Pellix 10", R"({"Description": "Pellix 10", "FullVersion": "10.0.4.3"})",
         false, true},
        {"10.0.4.3 of another product", R"({"Description": "Pellix 9", "FullVersion": "10.0.4.3"})",
         false, true},
        {"10.0.4.3 without a description", R"({"FullVersion": "10.0.4.3"})", false, true},
        {"10.1.0.0 of Pellix 10", R"({"Description": "Pellix 10", "FullVersion": "10.1.0.0"})",
         false, false},
        {"10.1.0.0 of another product", R"({"Description": "Other", "FullVersion": "10.1.0.0"})",
         false, false},
        {"10.1.0.0 without a description", R"({"FullVersion": "10.1.0.0"})", false, false},
        {"10.0.1.0 of another product", R"({"Description": "X", "FullVersion": "10.0.1.0"})", false,
         true},
        {"10.0.1.0 without a description", R"({"FullVersion": "10.0.1.0"})", true, true},
        {"10.0.9.0", R"({"Description": "Pellix 10", "FullVersion": "10.0.9.0"})", false, true},
        {"two-part version", R"({"Description": "Pellix 10", "FullVersion": "10.0"})", true, true},
        {"no version", R"({"Description": "Pellix 10"})", false, false},
        {"version that is no text", R"({"Description": "Pellix 10", "FullVersion": 10})", false,
         false},
        {"writtenBy that is no object", R"("10.0.0.1")", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rapidjson::Document file = Parse(FileOf(R"("writtenBy": )" + c.writtenBy + ","));
        const std::string before = Text(file);
        FileMigrator::ApplyMigrations(file);
        const rapidjson::Value& section = file["sections"][0];
        // The base is written back normalised whenever the section is migrated.
        EXPECT_EQ(section["components"][0]["profile"].GetString() !=
                      std::string("STD R 500 300 [R(90)]"),
                  c.compound);
        EXPECT_EQ(section["tasks"][0]["state"].GetString(),
                  std::string(c.tasks ? "ULS + SLS" : "SLS"));
        EXPECT_EQ(section["tasks"][1]["state"].GetInt(), 2); // a state that is no text stays
        if (!c.compound && !c.tasks)
        {
            EXPECT_EQ(Text(file), before);
        }
    }

    rapidjson::Document withoutWrittenBy = Parse(FileOf(""));
    const std::string before = Text(withoutWrittenBy);
    FileMigrator::ApplyMigrations(withoutWrittenBy);
    EXPECT_EQ(Text(withoutWrittenBy), before);

    rapidjson::Document notAnObject = Parse("[1]");
    FileMigrator::ApplyMigrations(notAnObject);
    EXPECT_EQ(Text(notAnObject), "[1]");
}

// Compound sections -----------------------------------------------------------------------------

/// The profiles of the first section after migrating a 10.0.4.2 file with these components.
std::vector<std::string> Migrated(const std::string& components)
{
    rapidjson::Document file = Parse(
        R"({"writtenBy": {"Description": "Pellix 10", "FullVersion": "10.0.4.2"},
            "sections": [{"components": )" +
        components + "}]}");
    FileMigrator::ApplyMigrations(file);
    std::vector<std::string> profiles;
    for (const rapidjson::Value& component : file["sections"][0]["components"].GetArray())
        profiles.push_back(component.IsObject() && component.HasMember("profile") &&
                                   component["profile"].IsString()
                               ? component["profile"].GetString()
                               : Text(component));
    return profiles;
}

void ExpectTransform(const std::string& profile, const ParsedProfileInformation& expected)
{
    SCOPED_TRACE(profile);
    const ParsedProfileInformation info = ParseProfileDescription(profile);
    // The written group starts with one more blank after the profile text.
    EXPECT_EQ(info.profile, expected.profile + " ");
    EXPECT_NEAR(info.rotation, expected.rotation, kWritten);
    EXPECT_NEAR(info.translationY, expected.translationY, kWritten);
    EXPECT_NEAR(info.translationZ, expected.translationZ, kWritten);
    EXPECT_EQ(info.reflectH, expected.reflectH);
    EXPECT_EQ(info.reflectV, expected.reflectV);
}

TEST(FileMigration, SameRotationAsTheBaseBecomesNone)
{
    const auto profiles = Migrated(R"([{"profile": "STD R 500 300 [R(90)]"},
        {"profile": "STD R 200 100 [R(90)]"}])");
    ASSERT_EQ(profiles.size(), 2U);
    EXPECT_EQ(profiles[0], "STD R 500 300  [ R(90.000000) ] ");
    EXPECT_EQ(profiles[1], "STD R 200 100 ");
}

TEST(FileMigration, ReflectedBaseFlipsTheLaterComponents)
{
    // Standard shapes are centred on their origin: no centroid shift, only the base's turn
    // and its reflection act on the translation.
    const auto profiles = Migrated(R"([{"profile": "STD R 500 300 [R(30) H]"},
        {"profile": "STD R 200 100 [R(10) T(5|7)]"}])");
    ASSERT_EQ(profiles.size(), 2U);
    const double a = 30 * kDegree;
    ExpectTransform(profiles[1], Info("STD R 200 100 ", 30 - 10, 5 * std::cos(a) + 7 * std::sin(a),
                                      -(7 * std::cos(a) - 5 * std::sin(a)), true, false, "mm"));

    // A V reflection on both cancels; the y value carries the base's sign.
    const auto both = Migrated(R"([{"profile": "STD R 500 300 [V]"},
        {"profile": "STD R 200 100 [T(5|7) V]"}])");
    ExpectTransform(both[1], Info("STD R 200 100 ", 0, -5, 7, false, false, "mm"));
}

TEST(FileMigration, TwoRectanglesAgainstATurnedBase)
{
    // Base turned by 90 degrees. Its rectangle is centred on its origin, so turning it moves no
    // centroid: every shift is zero and the later translations are only turned back by 90
    // degrees: (t, w) -> (t cos 90 + w sin 90, w cos 90 - t sin 90) = (w, -t).
    const auto profiles = Migrated(R"([{"profile": "STD R 500 300 [R(90)]"},
        {"profile": "STD R 200 100 (cm) [T(1.5|-2)]"},
        {"profile": "STD R 100 100 [R(30)]"}])");
    ASSERT_EQ(profiles.size(), 3U);
    ExpectTransform(profiles[1], Info("STD R 200 100 (cm) ", -90, -2, -1.5, false, false, "cm"));
    ExpectTransform(profiles[2], Info("STD R 100 100 ", -60, 0, 0, false, false, "mm"));
}

TEST(FileMigration, CentroidShiftsOfAnOffCentreBase)
{
    // Base: a 100 x 50 mm polygon with its corner at the origin, turned by 90 degrees and
    // moved. Its centroid (y, z) = (50, 25) mm = (0.05, 0.025) m. Turning it back by 90 degrees
    // (theta = -90: c = 0, s = -1) moves the centroid to (x c + y s, y c - x s) = (-0.025,
    // 0.05); the shift is (0.05 + 0.025, 0.025 - 0.05) = (0.075, -0.025) m.
    //
    // Second, a centred rectangle in cm (factor 100), T(3|4):
    //   t = 3 - 0.075 * 100 = -4.5, w = 4 + 0.025 * 100 = 6.5, turned by the base's 90 degrees:
    //   (w, -t) = (6.5, 4.5); rotation 0 - 90 = -90.
    // Third, a centred square in mm (factor 1000), R(45):
    //   t = -75, w = 25 -> (25, 75); rotation 45 - 90 = -45.
    // Fourth, the base's polygon again in mm with R(90): its own shift equals the base's, so
    //   t = w = 0 and the rotation is 0.
    const auto profiles = Migrated(R"([
        {"profile": "GEO P M(0|0) L(100|0) L(100|50) L(0|50) [R(90) T(10|20)]"},
        {"profile": "STD R 200 100 (cm) [T(3|4)]"},
        {"name": "no profile"},
        {"profile": "STD R 100 100 [R(45)]"},
        {"profile": "GEO P M(0|0) L(100|0) L(100|50) L(0|50) [R(90)]"}])");
    ASSERT_EQ(profiles.size(), 5U);
    ExpectTransform(profiles[0], Info("GEO P M(0|0) L(100|0) L(100|50) L(0|50) ", 90, 10, 20, false,
                                      false, "mm"));
    ExpectTransform(profiles[1], Info("STD R 200 100 (cm) ", -90, 6.5, 4.5, false, false, "cm"));
    EXPECT_EQ(profiles[2], R"({"name":"no profile"})");
    ExpectTransform(profiles[3], Info("STD R 100 100 ", -45, 25, 75, false, false, "mm"));
    EXPECT_EQ(profiles[4], "GEO P M(0|0) L(100|0) L(100|50) L(0|50) ");
}

TEST(FileMigration, UnknownUnitStopsTheSectionThere)
{
    const auto profiles = Migrated(R"([{"profile": "STD R 500 300 [R(90)]"},
        {"profile": "STD R 200 100 [R(90)]"},
        {"profile": "STD R 200 100 (yd) [R(90) T(1|2)]"},
        {"profile": "STD R 200 100 [R(90)]"}])");
    ASSERT_EQ(profiles.size(), 4U);
    EXPECT_EQ(profiles[1], "STD R 200 100 ");
    // As parsed, written back normalised.
    EXPECT_EQ(profiles[2], "STD R 200 100 (yd)  [ R(90.000000) T(1.000000|2.000000) ] ");
    EXPECT_EQ(profiles[3], "STD R 200 100  [ R(90.000000) ] ");
}

TEST(FileMigration, ProfilesThatAreNoGeometryStopTheSectionThere)
{
    const auto badBase = Migrated(R"([{"profile": "STD Q 1 [R(90)]"},
        {"profile": "STD R 200 100 [R(90)]"}])");
    EXPECT_EQ(badBase[0], "STD Q 1  [ R(90.000000) ] ");
    EXPECT_EQ(badBase[1], "STD R 200 100  [ R(90.000000) ] ");

    const auto badSecond = Migrated(R"([{"profile": "STD R 500 300 [R(90)]"},
        {"profile": "nonsense [R(90)]"}, {"profile": "STD R 1 1 [R(90)]"}])");
    EXPECT_EQ(badSecond[1], "nonsense  [ R(90.000000) ] ");
    EXPECT_EQ(badSecond[2], "STD R 1 1  [ R(90.000000) ] ");
}

TEST(FileMigration, OneProfiledComponentIsLeftAsItIs)
{
    const auto profiles = Migrated(R"([{"profile": "STD R 500 300 [R(90)]"},
        {"profile": 5}, "text"])");
    ASSERT_EQ(profiles.size(), 3U);
    EXPECT_EQ(profiles[0], "STD R 500 300 [R(90)]");
}

} // namespace
