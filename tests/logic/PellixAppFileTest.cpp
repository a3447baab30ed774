#include "LogicTestSupport.h"

#include "logic/PellixApp.h"
#include "logic/detail/ProjectFile.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{
using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Tests;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/// A project with one concrete rectangle holding three bars, two tasks and a case, in a fresh
/// folder of its own.
class ProjectFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("pellix-facade-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);

        CPellixData& data = *app.pData();
        CSection definition;
        CSecComp rectangle = Component(MAT_CONCRETE, "STD R 500 300", 2);
        AddBarInput(rectangle, "LINE -100,-200 100,-200 3 " + BarGrade(data, 1) + "16");
        definition.AddComponent(rectangle);
        app.AddSection(definition);
        app.generateRebar(data.getSection(0));
        app.addTask(0);
        app.addTask(0);
        app.setCaseInput(0, 0, 0, {-100e3, 20e3, 0.0});
    }
    void TearDown() override
    {
        detail::SetSaveFaultHook(nullptr);
        fs::remove_all(folder);
    }

    /// The files of the folder other than `keep`.
    std::vector<fs::path> Others(const fs::path& keep) const
    {
        std::vector<fs::path> others;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != keep)
                others.push_back(entry.path());
        return others;
    }

    fs::path folder;
    PellixApp app;
};

TEST_F(ProjectFiles, SavedTextIsIndentedByFourBlanksAndOpensAgain)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    const std::string text = ReadText(file);
    ASSERT_TRUE(text.starts_with("{\n    \"filePath\": ")) << text.substr(0, 40);
    EXPECT_NE(text.find("\n        \""), std::string::npos) << "second level at 8 blanks";
    EXPECT_EQ(app.fileString(true), to_wstring(text));
    EXPECT_EQ(app.pData()->FilePath(), file);
    EXPECT_TRUE(Others(file).empty()) << "no temporary file is left behind";

    PellixApp other;
    std::string err;
    const Pellix9::FileIOAttributes opened = other.Open(file, err);
    EXPECT_TRUE(opened.opened) << err;
    EXPECT_FALSE(opened.gradeMigrationRequired);
    EXPECT_TRUE(err.empty());
    ASSERT_EQ(other.pData()->NumSections(), 1);
    EXPECT_EQ(other.pData()->getSection(0).Tasks().size(), 2U);
    EXPECT_EQ(other.pData()->getSection(0).Tasks()[0].m_cases[0].m_input,
              (Vec3<double>{-100e3, 20e3, 0.0}));
    EXPECT_EQ(other.pData()->FilePath(), file);
}

TEST_F(ProjectFiles, OpenRegeneratesTheBarsOfEverySection)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    rapidjson::Document json;
    json.Parse(ReadText(file).c_str());
    ASSERT_TRUE(json.IsObject());
    rapidjson::Value& component = json["sections"][0]["components"][0];
    ASSERT_TRUE(component.HasMember("bars"));
    component["bars"].SetArray();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    WriteText(file, buffer.GetString());

    PellixApp other;
    std::string err;
    ASSERT_TRUE(other.Open(file, err).opened) << err;
    const std::vector<CBar>& bars =
        other.pData()->getSection(0).m_section.Component(0).Concrete().Bars();
    ASSERT_EQ(bars.size(), 3U);
    EXPECT_NEAR(bars[2].Position().x, 0.1, 1e-12);
    EXPECT_NEAR(bars[2].Position().y, -0.2, 1e-12);
}

TEST_F(ProjectFiles, IdentityIsKeptRenewedOrKeptByTheRecordedPath)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    const ModelId saved = app.pData()->ModelId();

    std::string err;
    PellixApp same;
    ASSERT_TRUE(same.Open(file, err).opened) << err;
    EXPECT_EQ(same.pData()->ModelId(), saved) << "opened where it was saved";

    const fs::path copy = folder / "copy.pxs";
    fs::copy_file(file, copy);
    PellixApp copied;
    ASSERT_TRUE(copied.Open(copy, err).opened) << err;
    EXPECT_NE(copied.pData()->ModelId(), saved) << "a copy is a new model";
    EXPECT_EQ(copied.pData()->FilePath(), copy);

    rapidjson::Document json;
    json.Parse(ReadText(copy).c_str());
    json.RemoveMember("filePath");
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    WriteText(copy, buffer.GetString());
    PellixApp unrecorded;
    ASSERT_TRUE(unrecorded.Open(copy, err).opened) << err;
    EXPECT_EQ(unrecorded.pData()->ModelId(), saved) << "no recorded path, nothing to compare";
}

TEST_F(ProjectFiles, RenewingTheIdentityOnSave)
{
    const ModelId before = app.pData()->ModelId();
    ASSERT_TRUE(app.Save(folder / "a.pxs", false));
    EXPECT_EQ(app.pData()->ModelId(), before);
    ASSERT_TRUE(app.Save(folder / "b.pxs", true));
    EXPECT_NE(app.pData()->ModelId(), before);
}

TEST_F(ProjectFiles, AProjectThatCannotBeReadKeepsTheOpenOne)
{
    const fs::path file = folder / "bad.pxs";
    WriteText(file, R"({"codes": {"concrete": "NO_SUCH_CODE"}})");
    std::string expected;
    try
    {
        rapidjson::Document json;
        json.Parse(ReadText(file).c_str());
        CPellixData unreadable(json);
        FAIL() << "the reader took an unknown design code";
    }
    catch (const std::exception& error)
    {
        expected = error.what();
    }

    const ModelId before = app.pData()->ModelId();
    std::string err;
    const Pellix9::FileIOAttributes result = app.Open(file, err);
    EXPECT_FALSE(result.opened);
    EXPECT_FALSE(result.gradeMigrationRequired);
    EXPECT_EQ(err, expected);
    EXPECT_EQ(app.pData()->NumSections(), 1);
    EXPECT_EQ(app.pData()->ModelId(), before);
}

TEST_F(ProjectFiles, ADeeplyNestedFileIsRefusedAndTheOpenProjectKept)
{
    const fs::path file = folder / "nested.pxs";
    const int depth = 200000;
    WriteText(file, R"({"titles": )" + std::string(depth, '[') + std::string(depth, ']') + "}");
    std::string err;
    EXPECT_FALSE(app.Open(file, err).opened);
    EXPECT_EQ(err, "The project file nests its values more than 256 levels deep.");
    EXPECT_EQ(app.pData()->NumSections(), 1);
}

TEST_F(ProjectFiles, SaveOpenSaveKeepsEveryDigit)
{
    const fs::path first = folder / "first.pxs";
    const fs::path second = folder / "second.pxs";
    ASSERT_TRUE(app.Save(first, false));
    std::string err;
    ASSERT_TRUE(app.Open(first, err).opened) << err;
    ASSERT_TRUE(app.Save(second, false));
    std::string a = ReadText(first), b = ReadText(second);
    // Only the recorded path differs.
    const auto strip = [](std::string& text, const std::string& path)
    {
        for (auto at = text.find(path); at != std::string::npos; at = text.find(path))
            text.erase(at, path.size());
    };
    strip(a, first.string());
    strip(b, second.string());
    EXPECT_EQ(a, b);
}

TEST_F(ProjectFiles, WhatIsNotAJsonObjectGoesToTheLegacyReader)
{
    struct Case
    {
        const char* name;
        const char* content; // nullptr: no file at all
        const char* message;
    };
    const char* const header =
        "The file header could not be read: this is not a Pellix project file or it is damaged";
    const Case cases[] = {
        {"a DOS-era record file", "\x01\x02KAVRO binary",
         "This is a DOS file and cannot be read by this version of Pellix"},
        {"an empty file", "",
         "The file could not be read: Record file: the file ends inside the file's leading "
         "characters at offset 0"},
        {"a JSON array", "[1, 2, 3]", header},
        {"JSON cut short", R"({"filePath": "x", "sections": [)", header},
        {"no file", nullptr, "The specified file could not be opened"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "legacy.pxs";
        fs::remove(file);
        if (c.content != nullptr)
            WriteText(file, c.content);
        std::string err;
        const Pellix9::FileIOAttributes result = app.Open(file, err);
        EXPECT_FALSE(result.opened);
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(app.pData()->NumSections(), 1) << "the open project is kept";
    }
}

TEST_F(ProjectFiles, ASaveThatCannotBeWrittenAnswersFalse)
{
    const fs::path notAFolder = folder / "plain-file";
    WriteText(notAFolder, "x");
    EXPECT_FALSE(app.Save(notAFolder / "project.pxs", false));
    EXPECT_FALSE(app.Save(folder / "missing-folder" / "project.pxs", false));
    EXPECT_FALSE(app.Save(folder, false)) << "a folder is no project file";
    EXPECT_EQ(ReadText(notAFolder), "x");
}

TEST_F(ProjectFiles, AFailedSaveLeavesTheOldFileByteForByte)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    const std::string before = ReadText(file);

    app.setCaseInput(0, 1, 4, {1.0, 2.0, 3.0});
    fs::path seen;
    detail::SetSaveFaultHook(
        [&seen](const fs::path& temporary)
        {
            seen = temporary;
            throw std::runtime_error("disk full");
        });
    EXPECT_FALSE(app.Save(file, false));
    EXPECT_EQ(seen.parent_path(), folder) << "the temporary file lies beside the project";
    EXPECT_EQ(ReadText(file), before);
    EXPECT_TRUE(Others(file).empty()) << "the temporary file is removed";

    detail::SetSaveFaultHook(nullptr);
    ASSERT_TRUE(app.Save(file, false));
    EXPECT_NE(ReadText(file), before);
}

TEST_F(ProjectFiles, ASavedFileKeepsThePermissionsOfTheOneItReplaces)
{
    const fs::path file = folder / "project.pxs";
    ASSERT_TRUE(app.Save(file, false));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(app.Save(file, false));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProjectFiles, UnitsFromThePage)
{
    rapidjson::Document units;
    units.Parse(R"({"force": "kN", "stress": {"label": "MPa"}, "sectionDims": "mm"})");
    app.setUnits(units);
    EXPECT_DOUBLE_EQ(app.pData()->Units().Conversion(DIM_FORCE), 1e-3);
    EXPECT_DOUBLE_EQ(app.pData()->Units().Conversion(DIM_STRESS), 1e-6);
    EXPECT_DOUBLE_EQ(app.pData()->Units().Conversion(DIM_SECTION), 1e3);
}

} // namespace
