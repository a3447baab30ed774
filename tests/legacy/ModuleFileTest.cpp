/*
 * Reads and writes whole model files, in memory or in a temporary folder, and checks results,
 * flags and exact message texts. A FixtureWriter builds the bytes: a header, a history module,
 * then the modules under test; FileReading hands them to a CPxFile, which fills a CPellixData. The
 * fixture puts a scripted message box in place of the service, and its answers must be queued
 * before the reading that asks for them. A read result of 1 means the reading got to the end, even
 * if modules were skipped, and 0 that it was ended or failed.
 */
#include "VmData/CHistory.h"
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/ModelData.h"
#include "legacy/AnalTask.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/LegacyTestFiles.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Kavro::CPxFile;
using Kavro::Data::CHistory;
using Kavro::Data::CHistoryEntry;
using Kavro::Data::Key;
using Kavro::Data::FileIO::CDataFile;
using Kavro::Data::FileIO::CMemoryStream;
using Kavro::Data::FileIO::FILEMODE_READ;
using Kavro::Data::FileIO::FILEMODE_WRITE;
using Kavro::LegacyData::CPellixData;
using Kavro::LegacyTest::FixtureWriter;
using Kavro::LegacyTest::ModuleKeys;
using Kavro::LegacyTest::TempFolder;
using Kavro::Win32::IMessageBox;
using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedMessageBox;

// Beginning and end of the list shown after a reading that met unknown modules; the names stand
// between them, each on its own line behind a tab.
const std::wstring kNotReadTitle = L"The following module(s) could not be read";
const std::wstring kModulesLost = L"\n\nSaving this file will results in these modules being lost.";

std::wstring CurrentVersion()
{
    return Kavro::CProgTitles().FullVersion();
}

// A version of this program with one part changed by `delta` (0 major, 1 minor, 2 build).
std::wstring ShiftedVersion(int part, int delta)
{
    const Kavro::Util::CVersion current{std::wstring_view(CurrentVersion())};
    int parts[4] = {current.Part(0), current.Part(1), current.Part(2), current.Part(3)};
    parts[part] += delta;
    return std::to_wstring(parts[0]) + L"." + std::to_wstring(parts[1]) + L"." +
           std::to_wstring(parts[2]) + L"." + std::to_wstring(parts[3]);
}

// The history module as the writer puts it after the header.
FixtureWriter& History(FixtureWriter& writer, const std::vector<CHistoryEntry>& entries,
                       int version = 1)
{
    writer.Module(10, static_cast<int>(entries.size()), version);
    for (const CHistoryEntry& entry : entries)
        writer.String(entry.date).String(entry.user).String(entry.program).End();
    return writer;
}

FixtureWriter StartFile(const std::wstring& version = CurrentVersion())
{
    FixtureWriter writer;
    writer.Header(version);
    History(writer, {{L"2024-05-01", L"ABC", L"8.4.0.0"}});
    return writer;
}

// A cover module of version `version` with top cover `top`.
FixtureWriter& CoverModule(FixtureWriter& writer, float top, int version = 1)
{
    writer.Module(400004, 1, version).Float(top).Float(0.03f).Float(0.02f).Float(0).Float(0);
    if (version >= 2)
        writer.Float(0.01f).Bool(false);
    return writer.End();
}

// A whole file read into a model of its own.
struct FileReading
{
    // Reading is a step of its own, so a test can set a status or tasks in the model first.
    explicit FileReading(const std::vector<std::uint8_t>& bytes) : stream(bytes)
    {
        file.SetData(&model);
        file.SetFile(CDataFile(&stream, 0, FILEMODE_READ));
    }
    int Read() { return file.ReadDataModules(); }

    // `file` is given pointers to the stream and the model, so it stands last and is destroyed
    // before them; for the same reason an object of this type must stay where it was built.
    CMemoryStream stream;
    CPellixData model;
    CPxFile file;
};

class ModuleFileTest : public ::testing::Test
{
protected:
    // Copies the texts in the order of the calls, so one comparison checks wording, number and
    // order together.
    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> texts;
        for (const auto& call : box->calls)
            texts.push_back(call.text);
        return texts;
    }

    // `scope` is initialised from `box`, so this member has to stand first.
    std::shared_ptr<ScriptedMessageBox> box = std::make_shared<ScriptedMessageBox>();
    ScopedService<IMessageBox> scope{box};
};

TEST_F(ModuleFileTest, HeaderAndHistoryOnlyReadsWithoutMessage)
{
    FixtureWriter writer;
    writer.Header(CurrentVersion());
    History(writer, {{L"2024-05-01", L"ABC", L"8.4.0.0"}, {L"2025-01-02", L"XYZ", L"10.0.0.0"}});
    FileReading reading(writer.Bytes());
    reading.model.SetStatus(4);

    EXPECT_EQ(reading.Read(), 1);
    EXPECT_TRUE(box->calls.empty());
    ASSERT_EQ(reading.model.History().NumEntry(), 2);
    EXPECT_EQ(reading.model.History().Entries()[1].user, L"XYZ");
    EXPECT_EQ(reading.model.Status(), 0);
    EXPECT_FALSE(reading.file.IsNew());
    EXPECT_EQ(reading.file.ModulesNotRead(), 0);
}

TEST_F(ModuleFileTest, ElevenUnknownModulesListTenNamesThenEllipsis)
{
    // One over the limit and two over must look the same: ten names, then a single line of dots.
    // ModulesNotRead still counts the ones not named.
    for (const int modules : {11, 12})
    {
        SCOPED_TRACE(modules);
        box->calls.clear();
        FixtureWriter writer = StartFile();
        std::wstring expected = kNotReadTitle;
        for (int i = 0; i < modules; ++i)
        {
            const std::wstring name = L"Mystery " + std::to_wstring(i);
            writer.OpaqueModule(900000 + i, name);
            if (i < 10)
                expected += L"\n\t" + name;
        }
        expected += L"\n\t..." + kModulesLost;
        FileReading reading(writer.Bytes());

        EXPECT_EQ(reading.Read(), 1);
        ASSERT_EQ(box->calls.size(), 1u);
        EXPECT_EQ(box->calls[0].text, expected);
        EXPECT_EQ(box->calls[0].type, MB_OK);
        EXPECT_EQ(reading.file.ModulesNotRead(), modules);
    }
}

TEST_F(ModuleFileTest, ModuleNamesAreShownAsTheyAre)
{
    FixtureWriter writer = StartFile();
    // The conversions have to come out as plain text. A name used as a format string would take
    // arguments that were never passed.
    writer.OpaqueModule(900001, L"%ls%n%s %d");
    writer.Module(2043, 1, 1, L"Old %n module").Int(1).End();
    box->answers = {IDYES};
    FileReading reading(writer.Bytes());

    EXPECT_EQ(reading.Read(), 1);
    ASSERT_EQ(box->calls.size(), 2u);
    // The question about the faulty module comes during the reading, the list of unknown modules
    // after it, so the messages stand in the opposite order to the modules in the file.
    EXPECT_EQ(box->calls[0].text, L"The module\n\n    'Old %n module' could not be read due to "
                                  L"errors.\n\nIgnore this message and continue?");
    EXPECT_EQ(box->calls[1].text, kNotReadTitle + L"\n\t%ls%n%s %d" + kModulesLost);
}

TEST_F(ModuleFileTest, ProgramVersionOfTheFileIsComparedWithoutItsThirdPart)
{
    struct Case
    {
        std::wstring version;
        std::wstring message; ///< empty: none
        bool isNew;
        bool listed; ///< unknown modules listed at the end
    };
    const Kavro::Util::CVersion older{std::wstring_view(ShiftedVersion(1, -1))};
    const Kavro::Util::CVersion newer{std::wstring_view(ShiftedVersion(0, 1))};
    const auto text = [](const Kavro::Util::CVersion& v)
    { return std::to_wstring(v.Part(0)) + L"." + std::to_wstring(v.Part(1)) + L".0"; };
    // An older file is marked as new and its unknown modules go unlisted; a newer one gets both
    // the warning and the list. A difference of 7 in the third part counts as the same version.
    const Case cases[] = {
        {ShiftedVersion(1, -1),
         L"This file was written by Pellix " + text(older) +
             L"\nYou will be prompted to save this with another filename.",
         true, false},
        {ShiftedVersion(0, 1),
         L"This file was written by Pellix " + text(newer) +
             L"\nSome modules may not be readable in this version of Pellix.",
         false, true},
        {ShiftedVersion(2, 7), L"", false, true},
        {CurrentVersion(), L"", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.version));
        box->calls.clear();
        FixtureWriter writer = StartFile(c.version);
        writer.OpaqueModule(900001, L"Mystery");
        FileReading reading(writer.Bytes());

        EXPECT_EQ(reading.Read(), 1);
        std::vector<std::wstring> expected;
        if (!c.message.empty())
            expected.push_back(c.message);
        if (c.listed)
            expected.push_back(kNotReadTitle + L"\n\tMystery" + kModulesLost);
        EXPECT_EQ(Texts(), expected);
        EXPECT_EQ(reading.file.IsNew(), c.isNew);
        EXPECT_EQ(reading.model.ProgTitle().FullVersion(), CurrentVersion());
    }
}

TEST_F(ModuleFileTest, NewerModuleIsAskedAboutEachTime)
{
    const std::wstring question = L"Cover module\n\nThis module was written by a newer version of "
                                  L"ZRV\nand connot be read.\n\nDo you wish to continue?";
    FixtureWriter writer = StartFile();
    // The four covers differ in their top value, so the one left in the model tells how far the
    // reading went: 0.05 up to the first newer module, 0.08 to the end.
    CoverModule(writer, 0.05f);
    CoverModule(writer, 0.06f, 3);
    CoverModule(writer, 0.07f, 4);
    CoverModule(writer, 0.08f);

    {
        SCOPED_TRACE("No ends the reading and keeps what was read");
        box->answers = {IDNO};
        FileReading reading(writer.Bytes());
        reading.model.SetStatus(6);
        EXPECT_EQ(reading.Read(), 0);
        EXPECT_EQ(Texts(), std::vector<std::wstring>{question});
        EXPECT_EQ(box->calls[0].type, MB_YESNO | MB_ICONQUESTION);
        // The file stores floats, so the value comes back as 0.05f widened, about 0.05000000075,
        // and would not equal the double 0.05.
        EXPECT_EQ(reading.model.Cover().Top(), static_cast<double>(0.05f));
        EXPECT_EQ(reading.model.Status(), 6);
    }
    {
        SCOPED_TRACE("Yes skips each newer module");
        box->calls.clear();
        // One answer for each newer module, versions 3 and 4: a Yes holds for that module alone.
        box->answers = {IDYES, IDYES};
        FileReading reading(writer.Bytes());
        EXPECT_EQ(reading.Read(), 1);
        EXPECT_EQ(Texts(), (std::vector<std::wstring>{question, question}));
        EXPECT_EQ(reading.model.Cover().Top(), static_cast<double>(0.08f));
        EXPECT_EQ(reading.file.ModulesSkipped(), 2);
    }
}

TEST_F(ModuleFileTest, FaultyModulesAskOnceAndPassedOverModulesAskNothing)
{
    const auto question = [](const std::wstring& name)
    {
        return L"The module\n\n    '" + name +
               L"' could not be read due to errors.\n\nIgnore this message and continue?";
    };
    FixtureWriter writer = StartFile();
    writer.Module(2043, 1, 1, L"First faulty").Int(1).End();
    // A cover whose values are texts: the record file refuses it.
    writer.Module(400004, 1, 1, L"Broken cover").String(L"top").End();
    // These two keys are passed over without a trace: they neither count in ModulesSkipped, which
    // stays at the two faulty modules, nor show up in a list of unknown ones.
    writer.OpaqueModule(400005, L"Passed over");
    writer.OpaqueModule(400421, L"Passed over too");
    CoverModule(writer, 0.09f);

    {
        SCOPED_TRACE("Yes: the second faulty module is skipped silently");
        // A single answer is enough, since a Yes to the first faulty module also covers the later
        // one. Newer modules differ in this, as each of them is asked about.
        box->answers = {IDYES};
        FileReading reading(writer.Bytes());
        EXPECT_EQ(reading.Read(), 1);
        EXPECT_EQ(Texts(), std::vector<std::wstring>{question(L"First faulty")});
        EXPECT_EQ(reading.file.ModulesSkipped(), 2);
        EXPECT_EQ(reading.model.Cover().Top(), static_cast<double>(0.09f));
    }
    {
        SCOPED_TRACE("No ends the reading");
        box->calls.clear();
        box->answers = {IDNO};
        FileReading reading(writer.Bytes());
        reading.model.SetStatus(3);
        EXPECT_EQ(reading.Read(), 0);
        EXPECT_EQ(box->calls.size(), 1u);
        EXPECT_EQ(reading.model.Status(), 3);
    }
}

TEST_F(ModuleFileTest, HistoryCountBeyondTheFileIsAFaultyModule)
{
    FixtureWriter writer;
    writer.Header(CurrentVersion());
    // A count the bytes left could hold as bytes, but not as entries.
    writer.Module(10, 40, 1).String(L"d").String(L"u").String(L"p").End();
    CoverModule(writer, 0.04f);
    box->answers = {IDYES};
    FileReading reading(writer.Bytes());

    EXPECT_EQ(reading.Read(), 1);
    ASSERT_EQ(box->calls.size(), 1u);
    EXPECT_NE(box->calls[0].text.find(L"'History'"), std::wstring::npos);
    // The one entry that was complete is dropped with the module, while the reading finds the next
    // module and takes its cover.
    EXPECT_EQ(reading.model.History().NumEntry(), 0);
    EXPECT_EQ(reading.model.Cover().Top(), static_cast<double>(0.04f));
}

TEST_F(ModuleFileTest, GarbledFileEndsWithReadError)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    FixtureWriter truncated = StartFile();
    CoverModule(truncated, 0.05f);
    std::vector<std::uint8_t> cut = truncated.Bytes();
    // The cover is the last module, so the cut takes away its end and the reading has nowhere to
    // go on from.
    cut.resize(cut.size() - 20);
    std::vector<std::uint8_t> garbage = StartFile().Bytes();
    garbage.push_back(0x17);
    FixtureWriter huge;
    huge.Header(CurrentVersion());
    // The count is far larger than the bytes left, so the whole file fails without a question,
    // where the count of 40 in the test above made just one faulty module.
    huge.Module(10, 1000000, 1).String(L"d").String(L"u").String(L"p").End();
    const Case cases[] = {
        {"no header", {1, 2, 3, 4}},
        {"empty", {}},
        {"garbage after a module", garbage},
        {"module count beyond the file", huge.Bytes()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        box->calls.clear();
        FileReading reading(c.bytes);
        reading.model.SetStatus(2);
        EXPECT_EQ(reading.Read(), 0);
        EXPECT_EQ(Texts(), std::vector<std::wstring>{L"Error reading the file"});
        // A garbled file resets the status to 0, unlike a reading the user ends with No, which
        // leaves it alone.
        EXPECT_EQ(reading.model.Status(), 0);
    }
    {
        SCOPED_TRACE("module cut short: its end cannot be found");
        box->calls.clear();
        box->answers = {IDYES};
        FileReading reading(cut);
        EXPECT_EQ(reading.Read(), 0);
        EXPECT_EQ(Texts(), std::vector<std::wstring>{L"An error occurred reading this file"});
        EXPECT_EQ(box->calls[0].type, MB_ICONERROR | MB_OK);
    }
}

TEST_F(ModuleFileTest, OldAnalysisWithTasksButNoCasesDropsTheTasks)
{
    for (const bool withCase : {false, true})
    {
        SCOPED_TRACE(withCase);
        FixtureWriter writer = StartFile();
        writer.AnalysisModule(2);
        FileReading reading(writer.Bytes());
        // Task and case go straight into the model, and the reading does not clear them first. In
        // a file with an old analysis a task without cases is then removed, while one with a case
        // stays.
        reading.model.SetAnalTask(1, Kavro::LegacyData::Pellix::CAnalTask(1));
        if (withCase)
            reading.model.SetAnalCase(1, Kavro::LegacyData::Pellix::CAnalCase());

        EXPECT_EQ(reading.Read(), 1);
        EXPECT_TRUE(reading.file.HasOldAnalysis());
        EXPECT_EQ(reading.model.NumAnalTask(), withCase ? 1 : 0);
    }
}

TEST_F(ModuleFileTest, CaseModulesMarkTheTasksForUpdate)
{
    // The flag depends on the module's key, not on its content: the same opaque module sets it
    // under 400415 and 400416 but not under 400432.
    for (const Key key : {400415, 400416, 400432})
    {
        SCOPED_TRACE(key);
        FixtureWriter writer = StartFile();
        writer.OpaqueModule(key, L"Cases");
        box->answers = {IDYES, IDYES};
        FileReading reading(writer.Bytes());
        reading.Read();
        EXPECT_EQ(reading.file.UpdateTask(), key != 400432);
    }
}

// Sets the version of the module being read, as the loop does.
class VersionProbe : public CPxFile
{
public:
    void SetModuleVersion(int version) { m_moduleVersion = version; }
};

// A module passes if its number is not above the limit for the file's form. So 7 passes in a
// binary file and fails in a text file, and -1 passes as it lies below the limit.
TEST_F(ModuleFileTest, VersionOkTakesTheNumberOfTheFilesForm)
{
    struct Case
    {
        int type;
        int moduleVersion;
        bool ok;
    };
    // The pair (7, 1): 7 for a binary file, 1 for a text file.
    const Case cases[] = {{0, 7, true}, {0, 8, false}, {0, -1, true},
                          {1, 1, true}, {1, 2, false}, {1, 7, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.moduleVersion));
        VersionProbe file;
        file.SetFile(CDataFile(nullptr, c.type, FILEMODE_READ));
        file.SetModuleVersion(c.moduleVersion);
        EXPECT_EQ(file.VersionOK(Kavro::Util::CVersion(7, 1)), c.ok);
        EXPECT_EQ(file.FileVersion(), c.moduleVersion);
    }
}

// ---- writing ----

std::vector<std::uint8_t> Write(const CPellixData& source, CPxFile& file, int& result)
{
    // SetData takes a pointer to a model that can be changed, so a copy keeps `source` as it was.
    // Copy and stream end with this function: `file` must be given others before it is used again.
    CPellixData model = source;
    CMemoryStream stream;
    file.SetData(&model);
    file.SetFile(CDataFile(&stream, 0, FILEMODE_WRITE));
    result = file.WriteDataModules();
    return stream.Bytes();
}

TEST_F(ModuleFileTest, WriteOrderOfAnEmptyModel)
{
    CPellixData model;
    CHistory history;
    history.Add({L"2025-03-04", L"DEF", L"10.0.0.0"});
    model.SetHistory(history);
    CPxFile file;
    int result = 0;
    const std::vector<std::uint8_t> bytes = Write(model, file, result);

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(box->calls.empty());
    // No load titles, loads, strains or constraints: none of their modules.
    EXPECT_EQ(ModuleKeys(bytes),
              (std::vector<Key>{10, 400001, 400012, 400002, 400433, 400016, 400004}));

    // A reading with no message shows that the reader finds none of the written modules unknown,
    // newer or faulty.
    FileReading reading(bytes);
    EXPECT_EQ(reading.Read(), 1);
    EXPECT_TRUE(box->calls.empty());
    EXPECT_EQ(reading.model.History(), history);
}

TEST_F(ModuleFileTest, WritingNeedsAModelAndAFileInWriteMode)
{
    CMemoryStream stream;
    CPxFile file;
    // Here the model is missing; below it is there, but the file is in read mode. Both are refused
    // with the same warning.
    file.SetFile(CDataFile(&stream, 0, FILEMODE_WRITE));
    EXPECT_EQ(file.WriteDataModules(), 0);

    CPellixData model;
    file.SetData(&model);
    file.SetFile(CDataFile(&stream, 0, FILEMODE_READ));
    EXPECT_EQ(file.WriteDataModules(), 0);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>(2, L"Error encountered when writing file")));
    EXPECT_EQ(box->calls[0].type, MB_ICONWARNING | MB_OK);
}

// Fails once the cover, written after the code, units, view and state, writes its first value.
class FailingFile : public CPxFile
{
public:
    // By the time of the throw several modules are already written, so the save breaks off halfway
    // and has remains to clear away.
    void WriteFloat(float) override { throw std::runtime_error("disk full"); }
};

std::vector<char> FileBytes(const std::filesystem::path& path)
{
    // Binary mode keeps line-end translation from altering bytes. A file that cannot be opened
    // gives an empty vector, which is why the test checks its first result for being empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ModuleFileTest, FailedSaveLeavesThePreviousFileAsItWas)
{
    TempFolder folder;
    const std::filesystem::path path = folder / "project.pxs";
    CPellixData model;
    model.SetCover(Kavro::Data::CCover(0.035));

    CPxFile good;
    good.SetData(&model);
    ASSERT_EQ(good.SaveToPath(path), 1);
    const std::vector<char> before = FileBytes(path);
    ASSERT_FALSE(before.empty());

    CPellixData changed = model;
    // The new cover makes the two saves differ, so equal bytes after the failure prove that
    // nothing of the second reached the file.
    changed.SetCover(Kavro::Data::CCover(0.05));
    FailingFile failing;
    failing.SetData(&changed);
    EXPECT_EQ(failing.SaveToPath(path), 0);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"Error encountered when writing file"});
    EXPECT_EQ(FileBytes(path), before);
    // Nothing of the failed save is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);

    // A save that succeeds replaces the file, and the file reads back.
    box->calls.clear();
    CPxFile again;
    again.SetData(&changed);
    ASSERT_EQ(again.SaveToPath(path), 1);
    EXPECT_NE(FileBytes(path), before);
    const std::vector<char> after = FileBytes(path);
    FileReading reading(std::vector<std::uint8_t>(after.begin(), after.end()));
    EXPECT_EQ(reading.Read(), 1);
    EXPECT_EQ(reading.model.Cover().Top(), static_cast<double>(0.05f));
    EXPECT_TRUE(box->calls.empty());
}

TEST_F(ModuleFileTest, SaveIntoAMissingFolderFails)
{
    TempFolder folder;
    CPellixData model;
    CPxFile file;
    file.SetData(&model);
    // A missing folder is an error and is not created on the way.
    EXPECT_EQ(file.SaveToPath(folder / "missing" / "project.pxs"), 0);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"Error encountered when writing file"});
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

} // namespace
