#include "VmData/ModelData.h"

#include "VmUtil/Json.h"

#include <gtest/gtest.h>

namespace
{

TEST(ModelData, TitlesRoundTripAndSkipMistypedMembers)
{
    Kavro::CTitles titles;
    titles.SetJobTitle(L"Pier P3 \u00e9");
    titles.SetSubTitle(L"Stage 2");
    titles.SetCalcHeading(L"Column");
    titles.SetJobNumber(L"J-17");
    titles.SetInitials(L"AB");
    rapidjson::Document doc;
    const rapidjson::Value json = titles.toJson(doc.GetAllocator());
    EXPECT_EQ(Kavro::CTitles(json), titles);

    rapidjson::Document mistyped;
    mistyped.Parse(R"({"jobTitle": 3, "initials": "CD"})");
    const Kavro::CTitles read(mistyped);
    EXPECT_TRUE(read.JobTitle().empty());
    EXPECT_EQ(read.Initials(), L"CD");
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
    EXPECT_EQ(Kavro::CProgTitles(older).FullVersion(), L"10.0.4.2");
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
    EXPECT_EQ(target.Units(), units);
    EXPECT_EQ(target.Title(), titles);
}

} // namespace
