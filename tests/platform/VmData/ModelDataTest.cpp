/*
 * Checks how project titles, program version titles and model data keep their values through JSON
 * and assignment. The title tests write an object to a rapidjson value or parse a literal, build a
 * fresh object from it and compare. The version tests hold a default object against the PX_VERSION
 * macros, then feed in version strings as a project file would carry them. Each test builds its
 * own objects, so their order does not matter.
 */
#include "VmData/ModelData.h"
#include "VmUtil/StringConv.h"

#include "VmUtil/Json.h"

#include <gtest/gtest.h>

namespace
{

TEST(ModelData, TitlesRoundTripAndRefuseMistypedMembers)
{
    Kavro::CTitles titles;
    titles.SetJobTitle(L"Pier P3 \u00e9");
    titles.SetSubTitle(L"Stage 2");
    titles.SetCalcHeading(L"Column");
    titles.SetJobNumber(L"J-17");
    titles.SetInitials(L"AB");
    rapidjson::Document doc;
    // The value may hold memory of doc's allocator, so doc has to outlive json.
    const rapidjson::Value json = titles.toJson(doc.GetAllocator());
    EXPECT_EQ(Kavro::CTitles(json), titles);

    // Read as no title, a number would be lost unsaid.
    rapidjson::Document mistyped;
    // The members sit at the root here, yet the expected message says "titles.jobTitle": the
    // reader adds the prefix itself.
    mistyped.Parse(R"({"jobTitle": 3, "initials": "CD"})");
    try
    {
        const Kavro::CTitles read(mistyped);
        ADD_FAILURE() << "a title of another form was read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "The project file's \"titles.jobTitle\" is a number, not a text.");
    }
}

TEST(ModelData, ProgramTitlesCarryDescriptionAndFullVersion)
{
    const Kavro::CProgTitles program;
    rapidjson::Document doc;
    const rapidjson::Value json = program.toJson(doc.GetAllocator());
    ASSERT_TRUE(json["Description"].IsString());
    ASSERT_TRUE(json["FullVersion"].IsString());
    EXPECT_EQ(program.FileVersion(), program.FullVersion());

    rapidjson::Document older;
    older.Parse(R"({"Description": "Pellix 10", "FullVersion": "10.0.4.2"})");
    // The version comes from the JSON and not from the running program, so an older file keeps its
    // own number.
    EXPECT_EQ(Kavro::CProgTitles(older).FullVersion(), L"10.0.4.2");
}

TEST(ModelData, ProgramTitlesAnswerTheProjectVersion)
{
    const Kavro::CProgTitles program;
    const std::wstring four = Kavro::to_wstring(PX_VERSION_FOUR);
    EXPECT_EQ(program.FullVersion(), four);
    EXPECT_EQ(program.FileVersion(), four);
    EXPECT_EQ(program.Description(), L"Pellix " + std::to_wstring(PX_VERSION_MAJOR));
    EXPECT_EQ(Kavro::CProgTitles::IsDevelopmentVersion(), PX_PRERELEASE != 0);
    // The flags in order: put the name in front, append the development mark, shorten to
    // major.minor.
    EXPECT_EQ(program.ProgramVersion(false, false, false), four);
    EXPECT_EQ(program.ProgramVersion(false, false, true),
              std::to_wstring(PX_VERSION_MAJOR) + L"." + std::to_wstring(PX_VERSION_MINOR));
    const std::wstring mark = PX_PRERELEASE ? L" (development)" : L"";
    EXPECT_EQ(program.ProgramVersion(true, true, false), L"Pellix " + four + mark);
    EXPECT_EQ(program.ProgramVersion(true, false, false), L"Pellix " + four);
}

TEST(ModelData, ProgramVersionOfAFilesTitles)
{
    struct Case
    {
        const char* fullVersion;
        const wchar_t* full;
        const wchar_t* majorMinor;
    };
    const Case cases[] = {
        {"8.4.1.7", L"8.4.1.7", L"8.4"},
        {"9.1", L"9.1.0.0", L"9.1"},
        {"10", L"10.0.0.0", L"10.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fullVersion);
        rapidjson::Document json;
        json.SetObject();
        // StringRef keeps only the pointer; the literals in cases outlive json.
        json.AddMember("FullVersion", rapidjson::StringRef(c.fullVersion), json.GetAllocator());
        const Kavro::CProgTitles titles(json);
        EXPECT_EQ(titles.ProgramVersion(false, false, false), c.full);
        EXPECT_EQ(titles.ProgramVersion(false, false, true), c.majorMinor);
    }
}

TEST(ModelData, AssignmentCopiesUnitsAndTitles)
{
    Kavro::CModelData source;
    Kavro::Data::CUnit units;
    units.SetUnitkNm();
    source.SetUnits(units);
    Kavro::CTitles titles;
    titles.SetJobTitle(L"Job");
    source.SetTitle(titles);

    Kavro::CModelData target;
    target = source;
    // Comparing with the local units and titles, not with source, also catches a setter that
    // stored nothing.
    EXPECT_EQ(target.Units(), units);
    EXPECT_EQ(target.Title(), titles);
}

} // namespace
