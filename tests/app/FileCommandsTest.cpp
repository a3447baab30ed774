// New and open with their replies, the save-changes question, older project files, the
// grade-migration notice and start-up's project; the sections, task-identity and case-input
// replies, staging a section definition and the task update. On the headless window system and
// the fake browser engine, with a page that records every page function the program calls.

#include "ShellTestSupport.h"
#include "UnicodeNames.h"

#include "VmData/VmSentry.h"
#include "VmUtil/Json.h"
#include "legacy/LegacyFixtureWriter.h"

#include <rapidjson/document.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <thread>

namespace Pellix::Testing
{
namespace
{

using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisTask;

/// The page functions called, in order ("snackbar" for every user message).
std::vector<std::string> Names(const Calls& calls)
{
    std::vector<std::string> names;
    // Cuts at the first space, so "setLoading {...}" gives "setLoading" and "snackbar error: ..."
    // gives "snackbar". A call without a space is kept whole, because find then returns npos.
    for (const std::string& call : calls)
        names.push_back(call.substr(0, call.find(' ')));
    return names;
}

std::string JsonText(const rapidjson::Value& value)
{
    return Kavro::to_string(Kavro::Util::JSONUtility::GetJsonString(value));
}

/// Every number read to the last bit, whatever digits wrote it.
rapidjson::Document ParseExactly(const std::string& text)
{
    rapidjson::Document document;
    // RapidJSON's default parsing can be off in the last bits, so two spellings of one double
    // might compare unequal without this flag.
    document.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
    return document;
}

void WriteText(const fs::path& file, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the window opens the file.
    std::ofstream(file, std::ios::binary) << text;
}

/// A window whose project is a beam with two tasks (two cases and one), saved as "beam.pxs"
/// and then replaced by a new project, so that opening it shows.
class FileCommandTest : public PageMessageTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the window and the project used below must exist.
        PageMessageTest::SetUp();
        beam = m_root / "projects" / "beam.pxs";
        fs::create_directories(beam.parent_path());
        BuildBeam();
        ASSERT_TRUE(Facade().Save(beam, false));
        // Taken while the beam is still the current project; the tests compare with it to show
        // that opening restores the project or that a command left it alone.
        beamText = Facade().fileString(true);
        Facade().New();
        // Save and New went through the facade and not through the window, so the window's saved
        // text has to be taken again from the new project.
        window->RefreshSavedModelText();
        // Drops what set-up left behind, so a test can compare the whole list with its own
        // entries.
        Kavro::VmSentry::ClearBreadcrumbs();
    }

    /// One concrete rectangle with two bars; task 1 with two load cases, task 2 with one.
    void BuildBeam()
    {
        CPellixData& data = *Facade().pData();
        // The bars use the label of the project's own first reinforcement material, so the
        // description names a grade that exists.
        const std::string label = Kavro::to_string(data.ReinforcementMaterial(0).Label());
        // The raw strings break off around the label and leave escaped quotes on both sides, so
        // the parsed description reads POINT -100,-200 "label"20.
        rapidjson::Document section = Parse(R"({"name": "Beam", "components": [
            {"material": "concrete", "grade": "C30/37", "profile": "STD R 500 300",
             "reinforcement": {"groups": [
                {"type": "POINT", "description": "POINT -100,-200 \")" +
                                            label + R"(\"20"},
                {"type": "POINT", "description": "POINT 100,200 \")" +
                                            label + R"(\"20"}]}}],
            "tasks": [{"cases": [{"load": {"fx": -1000000, "myy": 50000}},
                                 {"load": {"fx": 200000}}]},
                      {"cases": [{"load": {"fx": -500000}}]}]})");
        ASSERT_TRUE(section.IsObject());
        Facade().setSection(0, section);
    }

    /// The beam opened in the window as "beam.pxs", unmodified.
    void OpenBeam()
    {
        // Opens through the window directly, not by a page message, so the loop is run here to let
        // the resulting page calls go out before a test records its own.
        window->OpenFile(beam.wstring());
        headless.RunUntilIdle();
        // The starting point the tests rely on: one section, and no modified mark that would make
        // New or Open ask first.
        ASSERT_EQ(Facade().pData()->NumSections(), 1);
        ASSERT_FALSE(window->IsModified());
    }

    std::wstring OpenPayload(const fs::path& file) const
    {
        // Building the payload as a document escapes whatever the path contains.
        rapidjson::Document payload(rapidjson::kObjectType);
        payload.AddMember("file", rapidjson::Value(file.c_str(), payload.GetAllocator()),
                          payload.GetAllocator());
        return Kavro::Util::JSONUtility::GetJsonString(payload);
    }

    // The expected call for the task with this zero-based index. The GUID is read from the current
    // project, so call it after the project has been opened.
    std::string GuidReply(int iTask) const
    {
        return R"(setTaskGuidInUI {"iSec":0,"iTask":)" + std::to_string(iTask) + R"(,"guid":")" +
               app->m_pellixApp.pData()->getSection(0).Tasks()[std::size_t(iTask)].GUID() +
               "\"}";
    }

    std::string ProgramTitle() const { return window->GetProgramTitle(); }

    // The file written in SetUp; each test may open it again as often as it needs.
    fs::path beam;
    std::wstring beamText;
};

// New ---------------------------------------------------------------------------------------

TEST_F(FileCommandTest, NewReplacesTheProjectAndTellsThePageInOrder)
{
    struct Case
    {
        const char* name;
        std::wstring payload;
        bool successMessage;
        /// The user's design code and units are stored first.
        bool preferences;
    };
    // The message is shown unless the flag is a real false: a missing payload, a missing flag and
    // the string "no" all leave it on. The row that stores preferences is last, so what it stores
    // cannot reach the other rows.
    const Case cases[] = {
        {"no payload", L"", true, false},
        {"no message asked for", LR"({"showSuccessMsg":false})", false, false},
        {"a message asked for", LR"({"showSuccessMsg":true})", true, false},
        {"a flag that is not a bool", LR"({"showSuccessMsg":"no"})", true, false},
        {"stored preferences", L"{}", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Opens the beam again for each row, so there is always a saved project with a title for
        // New to replace.
        OpenBeam();
        if (c.preferences)
        {
            Send(L"_saveUnitPreferences", LR"({"unitPreset":"kNm"})");
            Send(L"_saveCodePreference");
        }
        // Builds the full call order. Stored preferences put two calls between the start of
        // loading and the file identity, and the success message, when wanted, comes just before
        // loading ends.
        std::vector<std::string> expected = {"setLoading"};
        if (c.preferences)
            expected.insert(expected.end(), {"setSpecification", "setUnitsWithPrecisions"});
        expected.insert(expected.end(),
                        {"setFileIdentity", "setMaterialsfromPellix", "setCodeStrings",
                         "setUsedMaterialsfromPellix", "_sendFile", "navigateTo"});
        if (c.successMessage)
            expected.push_back("snackbar");
        expected.push_back("setLoading");

        const Calls calls = Send(L"_new", c.payload);
        EXPECT_EQ(Names(calls), expected);
        // The positions used below are valid once the count is right.
        ASSERT_EQ(calls.size(), expected.size());
        EXPECT_EQ(calls.front(),
                  R"(setLoading {"status":true,"message":"Creating new file...","delay":0})");
        // Index of setFileIdentity: 1 after the opening setLoading, or 3 when the two preference
        // calls come between. From there the file is 4 further on, navigateTo 5 and the message 6.
        const std::size_t identity = c.preferences ? 3 : 1;
        EXPECT_EQ(calls[identity], R"(setFileIdentity {"fileName":"","filePath":""})");
        const std::string& file = calls[identity + 4];
        // Compared as parsed JSON, because the page writes numbers in its own form and the texts
        // could differ for equal values.
        EXPECT_TRUE(Parse(file.substr(file.find(' ') + 1)) ==
                    Parse(Kavro::to_string(Facade().fileString(true))));
        EXPECT_EQ(calls[identity + 5], R"(navigateTo {"where":"settings"})");
        if (c.successMessage)
        {
            EXPECT_EQ(calls[identity + 6], "snackbar success: New file created!");
        }
        EXPECT_EQ(calls.back(), kFinished);

        // The beam is gone, together with its path, its file name and its part of the window
        // title.
        EXPECT_EQ(Facade().pData()->NumSections(), 0);
        EXPECT_EQ(Facade().pData()->FilePath(), fs::path());
        EXPECT_EQ(window->GetFileName(), L"");
        EXPECT_EQ(window->GetFilePath(), L"");
        EXPECT_FALSE(window->IsModified());
        EXPECT_EQ(Title(), ProgramTitle());
    }
}

TEST_F(FileCommandTest, AModifiedProjectFirstAsksTheSaveChangesQuestion)
{
    struct Case
    {
        const char* name;
        std::wstring message;
        std::wstring payload;
        /// The page's question, or nothing when the command goes ahead.
        std::optional<std::string> question;
    };
    // As with the success message, only a real false skips the question; the string "no" does not.
    // The last row names the file, so Open needs no dialog once the question is skipped.
    const Case cases[] = {
        {"new", L"_new", L"{}", "newFile"},
        {"new, a flag that is not a bool", L"_new", LR"({"saveChangesDialog":"no"})", "newFile"},
        {"new without the question", L"_new", LR"({"saveChangesDialog":false})", std::nullopt},
        {"open", L"_open", L"{}", "openFile"},
        {"open without the question",
         L"_open",
         LR"({"saveChangesDialog":false,"file":")" + beam.wstring() + LR"("})",
         std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpenBeam();
        Send(L"_setTitles", LR"({"jobTitle":"Edited"})");
        ASSERT_TRUE(window->IsModified());
        // Taken after the edit, so the comparison below would notice if merely asking lost it.
        const std::wstring edited = Facade().fileString(true);

        const Calls calls = Send(c.message, c.payload);
        if (c.question)
        {
            // The question and the end of loading are the entire reply: no loading message and no
            // new project yet.
            EXPECT_EQ(calls, (Calls{R"(setSaveChangesDialog {"displayDialog":true,"action":")" +
                                        *c.question + "\"}",
                                    kFinished}));
            EXPECT_EQ(Facade().fileString(true), edited);
            EXPECT_TRUE(window->IsModified());
        }
        else
        {
            ASSERT_FALSE(calls.empty());
            // Just the beginning is compared, because New and Open use different loading texts.
            EXPECT_EQ(calls[0].rfind("setLoading {\"status\":true", 0), 0u) << calls[0];
            EXPECT_FALSE(window->IsModified());
        }
        // Holds for the plain open too: the save question comes before the file dialog, so no file
        // has been asked for yet.
        EXPECT_TRUE(dialogs->requests.empty());
    }
}

TEST_F(FileCommandTest, NewAndOpenForgetTheAnalysedProjectEvenWhenTheyOnlyAsk)
{
    for (const wchar_t* message : {L"_new", L"_open"})
    {
        SCOPED_TRACE(Kavro::to_string(message));
        OpenBeam();
        // A copy of the project's own section definitions, the input that counts as unchanged as
        // long as the solved model is remembered.
        rapidjson::Document definitions(rapidjson::kArrayType);
        definitions.CopyFrom(Facade().pData()->SectionsToJson(definitions.GetAllocator(), true),
                             definitions.GetAllocator());
        // Remembers the current project as analysed. The check that follows must give false first,
        // or the true at the end would prove nothing.
        window->ResetSolvedModel(*Facade().pData());
        ASSERT_FALSE(window->StageSectionDefinition(0, definitions[0]));

        // With the modified mark set and an empty payload, the message stops at the question and
        // the beam stays the current project.
        window->SetModified(true);
        Send(message, L"{}");
        // Nothing to compare with: the section counts as changed.
        EXPECT_TRUE(window->StageSectionDefinition(0, definitions[0]));
    }
    // One entry for each message in loop order, although neither got past the question. Opening
    // the beam directly through the window adds none.
    const std::vector<Kavro::VmSentry::Breadcrumb> expected = {{"feature_used", "Model.New"},
                                                               {"feature_used", "Model.Open"}};
    EXPECT_EQ(Kavro::VmSentry::Breadcrumbs(), expected);
}

// Open --------------------------------------------------------------------------------------

TEST_F(FileCommandTest, OpenThroughTheDialogOrByPathGivesTheSameRepliesAndTitle)
{
    struct Case
    {
        const char* name;
        std::wstring payload;
        bool dialog;
    };
    // Both ways must lead to the same calls, title and project; they differ in whether the dialog
    // is shown.
    const Case cases[] = {
        {"picked in the dialog", L"{}", true},
        {"named by the page", OpenPayload(beam), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Puts an empty project in place again, so the second row cannot pass on what the first
        // one opened.
        Facade().New();
        dialogs->requests.clear();
        if (c.dialog)
            dialogs->answers.push_back(beam.wstring());

        const Calls calls = Send(L"_open", c.payload);
        // setTaskGuidInUI comes twice because the beam has two tasks, and its calls follow
        // _sendFile, once the page has the project they refer to.
        EXPECT_EQ(Names(calls),
                  (std::vector<std::string>{
                      "setLoading", "setFileIdentity", "setShowIntro", "setMaterialsfromPellix",
                      "setCodeStrings", "setCodeStrings", "setUsedMaterialsfromPellix",
                      "_sendFile", "setTaskGuidInUI", "setTaskGuidInUI", "navigateTo", "snackbar",
                      "setLoading", "setLoading"}));
        ASSERT_EQ(calls.size(), 14u);
        EXPECT_EQ(calls[0], R"(setLoading {"status":true,"message":"Opening file...","delay":0})");
        // The path is escaped by the same JSON writer that the comparison text needs. The member
        // order matters, as the two are compared as text.
        rapidjson::Document identity(rapidjson::kObjectType);
        identity.AddMember("fileName", "beam.pxs", identity.GetAllocator());
        identity.AddMember("filePath", rapidjson::Value(beam.c_str(), identity.GetAllocator()),
                           identity.GetAllocator());
        EXPECT_EQ(calls[1], "setFileIdentity " + JsonText(identity));
        EXPECT_EQ(calls[2], R"(setShowIntro {"showIntro":false})");
        EXPECT_EQ(calls[8], GuidReply(0));
        EXPECT_EQ(calls[9], GuidReply(1));
        EXPECT_EQ(calls[10], R"(navigateTo {"where":"sections"})");
        EXPECT_EQ(calls[11], "snackbar success: File opened!");
        EXPECT_EQ(calls[12], kFinished);
        EXPECT_EQ(calls[13], kFinished);

        // A path given by the page must not bring up the dialog.
        ASSERT_EQ(dialogs->requests.size(), c.dialog ? 1u : 0u);
        if (c.dialog)
        {
            const auto& request = dialogs->requests[0];
            EXPECT_TRUE(request.open);
            EXPECT_EQ(request.defaultExtension, L"pxs");
            EXPECT_EQ(request.filter, L"Pellix files(*.pxs) | *.pxs||");
            EXPECT_EQ(request.path, L"*.pxs");
        }
        EXPECT_EQ(Title(), "beam.pxs - " + ProgramTitle());
        EXPECT_EQ(Facade().pData()->FilePath(), beam);
        EXPECT_EQ(window->GetFilePath(), beam.wstring());
        // The file just opened stands first in the recent list.
        EXPECT_EQ(GetRecentFileList(*app).at(0), beam.wstring());
        // Saving and opening again gives back the same project text.
        EXPECT_EQ(Facade().fileString(true), beamText);
        EXPECT_FALSE(window->IsModified());
    }
}

TEST_F(FileCommandTest, ACancelledOpenSendsNothingAndChangesNothing)
{
    OpenBeam();
    const std::string title = Title();
    // No answer was queued, so the dialog is cancelled. The cancel comes before the loading
    // message, which is why the end of loading is the only call.
    EXPECT_EQ(Send(L"_open", L"{}"), Calls{kFinished});
    EXPECT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(Facade().fileString(true), beamText);
    EXPECT_EQ(Title(), title);
}

TEST_F(FileCommandTest, AFailedOpenShowsWhyAndLeavesProjectIdentityAndTitleAsTheyWere)
{
    // Starts from a modified project, so that its edit, its mark and the asterisk in the title can
    // all be seen to survive the failure.
    OpenBeam();
    Send(L"_setTitles", LR"({"jobTitle":"Edited"})");
    const std::wstring project = Facade().fileString(true);
    const std::string title = Title();
    ASSERT_EQ(title, "beam.pxs* - " + ProgramTitle());

    const fs::path broken = m_root / "projects" / "broken.pxs";
    // These are 14 bytes and the text stops after the bracket, where a value or a closing bracket
    // is needed; hence the byte offset 14 in the expected message.
    WriteText(broken, R"({"sections": [)");
    struct Case
    {
        const char* name;
        fs::path file;
        std::string message;
    };
    const Case cases[] = {
        {"no such file", m_root / "projects" / "absent.pxs",
         "The file " + (m_root / "projects" / "absent.pxs").string() +
             " cannot be opened. The specified file could not be opened"},
        {"a project file cut short", broken,
         "The project file is not valid JSON at byte offset 14: Invalid value."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The question is switched off because the project is modified. The failure is found after
        // loading has started, so the error sits between the start of loading and its two ends.
        EXPECT_EQ(
            Send(L"_open", LR"({"saveChangesDialog":false,"file":")" + c.file.wstring() + L"\"}"),
            (Calls{R"(setLoading {"status":true,"message":"Opening file...","delay":0})",
                   "snackbar error: " + c.message, kFinished, kFinished}));
        EXPECT_EQ(Facade().fileString(true), project);
        EXPECT_EQ(Facade().pData()->FilePath(), beam);
        EXPECT_EQ(window->GetFileName(), L"beam.pxs");
        EXPECT_EQ(window->GetFilePath(), beam.wstring());
        EXPECT_TRUE(window->IsModified());
        EXPECT_EQ(Title(), title);
        // The saved text is still the file's: undoing the edit clears the mark.
        Send(L"_setTitles", L"{}");
        EXPECT_FALSE(window->IsModified());
        EXPECT_EQ(Title(), "beam.pxs - " + ProgramTitle());
        // Makes the edit again, so the next row also starts from a modified project.
        Send(L"_setTitles", LR"({"jobTitle":"Edited"})");
    }
}

TEST_F(FileCommandTest, AnOlderProjectOpensWithItsWarningAndIsNeverWrittenOver)
{
    // Builds a project in the old file format with units, a design code and one module the program
    // cannot read, which is what the warning must name.
    Kavro::LegacyTest::FixtureWriter fixture;
    fixture.Header(L"8.10.0.0")
        .UnitsModule(4, {4, 4, 3, 6, 3, 3, 1})
        .CodesModuleByName(L"EC2_04", L"IT")
        .OpaqueModule(912345, L"Alpha");
    const fs::path older = fixture.Save(m_root / "projects" / "older.pxf");
    // The file's original content, compared again after every save that succeeds, to show that the
    // old file is not touched.
    const std::string bytes = ReadText(older);

    const Calls calls = Send(L"_open", OpenPayload(older));
    const auto opened = std::find(calls.begin(), calls.end(), "snackbar success: File opened!");
    ASSERT_NE(opened, calls.end());
    // Makes sure there is a call after the success message before it is read.
    ASSERT_NE(opened + 1, calls.end());
    EXPECT_EQ(opened[1], "snackbar warning: The following module(s) could not be read: Alpha ");
    // The old file gives the project its display name but not a path, so a save has nowhere to
    // write until a new name is chosen. The recent list still gets the full path.
    EXPECT_EQ(calls[1], R"(setFileIdentity {"fileName":"older.pxf","filePath":""})");
    EXPECT_EQ(Title(), "older.pxf - " + ProgramTitle());
    EXPECT_EQ(Facade().pData()->concreteCode().String(), L"EC2_IT_04");
    EXPECT_EQ(Facade().pData()->FilePath(), fs::path());
    EXPECT_EQ(GetRecentFileList(*app).at(0), older.wstring());

    // The first save asks for a project file's name; cancelled, nothing is written.
    EXPECT_EQ(Send(L"saveFile"), (Calls{"snackbar error: File not saved", kFinished}));
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_FALSE(dialogs->requests[0].open);
    EXPECT_EQ(dialogs->requests[0].defaultExtension, L"pxs");

    // The answer has no extension, and the file is expected as older.pxs, so saving adds it.
    dialogs->answers.push_back((m_root / "projects" / "older").wstring());
    const Calls saved = Send(L"saveFile");
    ASSERT_FALSE(saved.empty());
    // The last call ends the loading, so the message is the one before it.
    EXPECT_EQ(saved[saved.size() - 2], "snackbar success: File saved!");
    // The requests were not cleared: one is from the cancelled save and one from this save. The
    // count must stay at two for the save after it.
    EXPECT_EQ(dialogs->requests.size(), 2u);
    EXPECT_EQ(ReadText(older), bytes);
    const fs::path written = m_root / "projects" / "older.pxs";
    EXPECT_TRUE(Parse(ReadText(written)).IsObject());
    EXPECT_EQ(Title(), "older.pxs - " + ProgramTitle());
    // From now on the project has a file of its own.
    EXPECT_EQ(Send(L"saveFile")[0].rfind("setFileIdentity", 0), 0u);
    EXPECT_EQ(dialogs->requests.size(), 2u);
    EXPECT_EQ(ReadText(older), bytes);
}

TEST_F(FileCommandTest, ThePageIsToldOfMigratedGradesOnlyWhenGradesMigrate)
{
    // The beam's file with its standard concrete grade edited: the grade becomes a user grade.
    rapidjson::Document file = Parse(ReadText(beam));
    ASSERT_TRUE(file.IsObject());
    bool edited = false;
    for (rapidjson::Value& grade : file["materials"]["concrete"].GetArray())
        if (grade["name"] == "C30/37")
        {
            // Reading a member that is missing fails an assertion inside RapidJSON, so its
            // presence is checked before it is changed.
            ASSERT_TRUE(grade.HasMember("fc"));
            grade["fc"].SetDouble(33e6);
            edited = true;
        }
    // Without this, a list that lacks the grade would leave a plain copy of the beam, and the
    // failure would show later and less clearly.
    ASSERT_TRUE(edited);
    const fs::path migrated = m_root / "projects" / "migrated.pxs";
    WriteText(migrated, JsonText(file));

    struct Case
    {
        const char* name;
        fs::path file;
        bool flag;
    };
    // The unedited beam shows that the notice is not sent on every open.
    const Case cases[] = {{"a project as saved", beam, false},
                          {"a standard grade edited", migrated, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Calls calls = Send(L"_open", OpenPayload(c.file));
        const auto flag = std::find(calls.begin(), calls.end(), "setMigrationGradesFlag {}");
        EXPECT_EQ(flag != calls.end(), c.flag);
        if (c.flag)
        {
            // It is the open's last reply.
            EXPECT_EQ(flag + 1, calls.end() - 2);
        }
    }
}

TEST_F(FileCommandTest, SavingThenANewOrAnotherProject)
{
    const fs::path other = m_root / "projects" / "other.pxs";
    {
        // A separate program object writes the second file and is gone before the window opens it.
        // Two sections tell this project from the beam, which has one.
        Kavro::PellixApp project;
        project.pData()->AddSection();
        project.pData()->AddSection();
        ASSERT_TRUE(project.Save(other, false));
    }
    struct Case
    {
        const char* name;
        const wchar_t* message;
        std::wstring payload;
        std::vector<std::string> expected;
        // Sections after the command; a number above zero also marks the row that opens a file and
        // so shows the dialog.
        int sections;
        std::string title;
    };
    // In the second row the first setFileIdentity belongs to the save and the second to the opened
    // file. There is no setTaskGuidInUI, since the new sections have no tasks.
    const Case cases[] = {
        {"save, then new",
         L"saveAndNewFile",
         LR"({"showSuccessMsg":false})",
         {"setFileIdentity", "setMaterialsfromPellix", "setCodeStrings",
          "setUsedMaterialsfromPellix", "_sendFile", "navigateTo", "setLoading"},
         0,
         ""},
        {"save, then open",
         L"saveAndOpenFile",
         L"{}",
         {"setFileIdentity", "setLoading", "setFileIdentity", "setShowIntro",
          "setMaterialsfromPellix", "setCodeStrings", "setCodeStrings",
          "setUsedMaterialsfromPellix", "_sendFile", "navigateTo", "snackbar", "setLoading",
          "setLoading"},
         2,
         "other.pxs - "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpenBeam();
        Send(L"_setTitles", LR"({"jobTitle":"Edited"})");
        dialogs->requests.clear();
        // Queued for both rows, though New does not use it; the leftover is cleared at the end of
        // the round so that it cannot answer a later dialog.
        dialogs->answers.push_back(other.wstring());

        EXPECT_EQ(Names(Send(c.message, c.payload)), c.expected);
        EXPECT_NE(ReadText(beam).find("Edited"), std::string::npos) << "the edit was saved first";
        EXPECT_EQ(Facade().pData()->NumSections(), c.sections);
        EXPECT_EQ(Title(), c.title + ProgramTitle());
        EXPECT_FALSE(window->IsModified());
        // Only the open asks which file.
        EXPECT_EQ(dialogs->requests.size(), c.sections > 0 ? 1u : 0u);
        dialogs->answers.clear();
    }
}

TEST_F(ShellTest, AProjectNamedOnTheCommandLineIsOpenedAtStartUp)
{
    const fs::path file = m_root / "projects" / "column.pxs";
    fs::create_directories(file.parent_path());
    {
        Kavro::PellixApp project;
        project.pData()->AddSection();
        ASSERT_TRUE(project.Save(file, false));
    }
    std::shared_ptr<ScriptedFileDialog> dialogs = std::make_shared<ScriptedFileDialog>();
    // Put in place before start-up, so that a dialog shown while the program starts would be
    // recorded. None is expected, and no answer is queued.
    ScopedService<Kavro::Win32::IFileDialog> dialogService{dialogs};
    // The path is passed the way a command line argument would be, with no page message involved.
    ASSERT_TRUE(Start({file.wstring()}));
    CMainWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    wchar_t text[512] = {};
    window->GetWindowTextW(text, 512);
    EXPECT_EQ(Kavro::to_string(text), "column.pxs - " + window->GetProgramTitle());
    EXPECT_EQ(app->m_pellixApp.pData()->FilePath(), file);
    EXPECT_EQ(app->m_pellixApp.pData()->NumSections(), 1);
    EXPECT_FALSE(window->IsModified());
    EXPECT_TRUE(dialogs->requests.empty());
}

TEST_F(ShellTest, AProjectOfAnyNameOnTheCommandLineIsOpenedUnderEitherLocale)
{
    std::shared_ptr<ScriptedFileDialog> dialogs = std::make_shared<ScriptedFileDialog>();
    ScopedService<Kavro::Win32::IFileDialog> dialogService{dialogs};
    Kavro::Tests::ForEachNameUnderEachLocale(
        [&](const char* localeName, const Kavro::Tests::UnicodeName& name)
        {
            // The name is used for the folder and for the file, and the locale has a folder of its
            // own, so no two rounds share a path.
            const fs::path file = m_root / localeName / name.utf8 / (name.utf8 + ".pxs");
            fs::create_directories(file.parent_path());
            {
                Kavro::PellixApp project;
                project.pData()->AddSection();
                ASSERT_TRUE(project.Save(file, false));
            }
            // The command line is read at start-up, so each name needs a fresh program object, and
            // the one before must be taken down first.
            TakeDown();
            app = std::make_unique<CPellixUI>();
            ASSERT_TRUE(Start({Kavro::to_wstring(file.native())}));
            CMainWindow* window = MainWindow();
            ASSERT_NE(window, nullptr);
            wchar_t text[512] = {};
            window->GetWindowTextW(text, 512);
            // The title must hold the full name: characters lost in a conversion under one of the
            // locales would show here.
            EXPECT_EQ(Kavro::to_string(text), name.utf8 + ".pxs - " + window->GetProgramTitle());
            EXPECT_EQ(app->m_pellixApp.pData()->FilePath(), file);
            EXPECT_EQ(app->m_pellixApp.pData()->NumSections(), 1);
        });
    EXPECT_TRUE(dialogs->requests.empty());
}

// Background analysis -----------------------------------------------------------------------

TEST_F(FileCommandTest, NewAndOpenWhileAnAnalysisPassRuns)
{
    OpenBeam();
    CPellixData& data = *Facade().pData();
    // Shared with the analysis thread, hence atomic: the first flag ends its loop, and the counter
    // tells whether it ever completed a pass.
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    // What a pass of the background analysis reads, the way it takes its locks.
    std::thread analysis(
        [&]
        {
            while (!stop.load())
            {
                // Takes up to two waiting cases, before the shared lock on sections and tasks is
                // acquired.
                const auto batch = data.PopulateSubCasesIndices(2);
                std::shared_lock lock(CPellixData::m_section_task_mutex);
                // Waiting gives up the shared lock, so New or Open can change the project while
                // the analysis is held back; the predicate guards against waking too early.
                CPellixData::m_case_analysis_condition.wait(
                    lock, [] { return CPellixData::m_continue_case_analysis.load(); });
                {
                    const std::shared_lock queue(CPellixData::m_cases_queue_mutex);
                    (void)data.m_cases_queue.count(batch.first);
                }
                // Walks through all sections and tasks under the shared lock. A project replaced
                // without waiting for that lock would pull them away during the walk.
                for (const auto& section : data.Sections())
                    for (const AnalysisTask& task : section.Tasks())
                        (void)task.m_cases.size();
                ++passes;
            }
        });
    for (int round = 0; round < 3; ++round)
    {
        // The first round starts with the beam, the later ones with the empty project left by New,
        // which has no task to queue cases for.
        if (data.NumSections() > 0)
            data.QueueCasesToAnalyse(0, 0, {0, 1});
        Send(L"_open", OpenPayload(beam));
        ASSERT_EQ(data.NumSections(), 1);
        // Leaves a case of the second task waiting, so New has to clear a queue that the other
        // thread may be reading.
        data.QueueCasesToAnalyse(0, 1, {0});
        Send(L"_new", L"{}");
        ASSERT_EQ(data.NumSections(), 0);
    }
    // Must come before join, since the thread's loop ends on this flag alone.
    stop = true;
    analysis.join();
    // Shows that at least one pass was completed, so the commands did have a reader beside them.
    EXPECT_GT(passes.load(), 0);
    const std::shared_lock queue(CPellixData::m_cases_queue_mutex);
    // The cases queued in each round belonged to projects that are gone, so none may be left,
    // whether the thread took them or not.
    EXPECT_TRUE(data.m_cases_queue.empty());
}

// Sections and tasks ------------------------------------------------------------------------

TEST_F(FileCommandTest, SectionTaskAndCaseRepliesCheckTheirIndices)
{
    OpenBeam();
    // Removes the calls made by opening the beam, so that the indices below count from the first
    // call made here.
    pageCalls.clear();
    window->SendSections();
    window->SendTaskGuids(0);
    window->SendCaseInputs(0, 0, {1});
    window->SendCaseInputs(0, 1, {});
    headless.RunUntilIdle();
    // One call for the sections, one for each of the two task GUIDs and one for each of the two
    // case input requests.
    ASSERT_EQ(pageCalls.size(), 5u);
    rapidjson::Document sections(rapidjson::kObjectType);
    sections.AddMember("sections", Facade().pData()->SectionsToJson(sections.GetAllocator(), true),
                       sections.GetAllocator());
    // Both through the page's own JSON, which writes numbers its own way.
    EXPECT_TRUE(ParseExactly(pageCalls[0].substr(12)) == ParseExactly(JsonText(sections)))
        << pageCalls[0];
    EXPECT_EQ(pageCalls[1], GuidReply(0));
    EXPECT_EQ(pageCalls[2], GuidReply(1));
    EXPECT_TRUE(Parse(pageCalls[3].substr(14)) ==
                Parse(Kavro::to_string(
                    Facade().pData()->SetCaseInputsOnly(0, 0, std::vector<int>{1}))))
        << pageCalls[3];
    const rapidjson::Document inputs = Parse(pageCalls[4].substr(14));
    ASSERT_TRUE(inputs.IsObject());
    EXPECT_EQ(inputs["iTask"].GetInt(), 1);
    // An empty case list asks for the task's cases as a whole, and the second task has one.
    EXPECT_EQ(inputs["inputs"].Size(), 1u);

    struct Case
    {
        const char* name;
        std::function<void()> send;
        const char* what;
    };
    // Indices are zero-based in the calls but counted from one in the messages: index 1 is
    // reported as section 2, and -1 as section 0.
    const Case cases[] = {
        {"a task guid of no section", [this] { window->SendTaskGuid(1, 0); },
         "Section 2 does not exist (1 sections)."},
        {"a task guid of a negative section", [this] { window->SendTaskGuid(-1, 0); },
         "Section 0 does not exist (1 sections)."},
        {"a task guid of no task", [this] { window->SendTaskGuid(0, 2); },
         "Task 3 of section 1 does not exist (2 tasks)."},
        {"the task guids of no section", [this] { window->SendTaskGuids(3); },
         "Section 4 does not exist (1 sections)."},
        {"case inputs of no task", [this] { window->SendCaseInputs(0, -1, {0}); },
         "Task 0 of section 1 does not exist (2 tasks)."},
        {"case inputs of no case", [this] { window->SendCaseInputs(0, 1, {1}); },
         "Case index does not exist in the given task"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pageCalls.clear();
        try
        {
            c.send();
            // Reached when the call returns normally, which would let a missing check pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& error)
        {
            EXPECT_STREQ(error.what(), c.what);
        }
        // The loop is run after the exception too, so a reply posted before the index was checked
        // would be caught.
        headless.RunUntilIdle();
        EXPECT_TRUE(pageCalls.empty());
    }
}

TEST_F(FileCommandTest, StagingASectionDefinitionTellsWhetherItDiffersAndLeavesTheProject)
{
    OpenBeam();
    rapidjson::Document definitions(rapidjson::kArrayType);
    definitions.CopyFrom(Facade().pData()->SectionsToJson(definitions.GetAllocator(), true),
                         definitions.GetAllocator());
    // An independent copy with the first profile dimension raised from 500 to 600; the original
    // stays as the project has it.
    rapidjson::Document changed;
    changed.CopyFrom(definitions[0], changed.GetAllocator());
    changed["components"][0]["profile"] = "STD R 600 300";

    struct Case
    {
        const char* name;
        bool snapshotHasTheSection;
        // A reference to one of the two documents above, which outlive the table.
        const rapidjson::Value& definition;
        bool differs;
    };
    const Case cases[] = {
        {"nothing analysed yet", false, definitions[0], true},
        {"the project's own definition", true, definitions[0], false},
        {"another profile", true, changed, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sets what the definition is compared with: the project as it stands, or empty data in
        // which section 0 does not exist, so that anything counts as different.
        window->ResetSolvedModel(c.snapshotHasTheSection ? *Facade().pData() : CPellixData());
        rapidjson::Document definition;
        // The call gets a copy, so the comparison below can show whether it altered the definition
        // it was given.
        definition.CopyFrom(c.definition, definition.GetAllocator());
        EXPECT_EQ(window->StageSectionDefinition(0, definition), c.differs);
        // Staging concerns the snapshot alone; the project's own text must stay that of the beam.
        EXPECT_EQ(Facade().fileString(true), beamText);
        EXPECT_TRUE(definition == c.definition) << "the definition keeps its grade names";
    }
    // What was staged stays in the snapshot: the same definition again is no change to it.
    window->ResetSolvedModel(*Facade().pData());
    EXPECT_TRUE(window->StageSectionDefinition(0, changed));
    EXPECT_TRUE(window->StageSectionDefinition(0, changed));
}

/// The task update on the beam opened from its file.
class UpdateTaskTest : public FileCommandTest
{
protected:
    // The base leaves an empty project behind, so the beam is opened here for all task tests to
    // start from.
    void SetUp() override
    {
        FileCommandTest::SetUp();
        OpenBeam();
    }

    // A reference into the current project. Fetch it again after opening a file, because the
    // project it points into is then replaced.
    AnalysisTask& Task(int iTask) { return Facade().pData()->Task(0, iTask); }

    /// "_updateTask" with `task` as task `iTask` of the beam.
    std::wstring Payload(const AnalysisTask& task, int iTask,
                         std::optional<bool> solve = std::nullopt) const
    {
        rapidjson::Document payload(rapidjson::kObjectType);
        auto& allocator = payload.GetAllocator();
        rapidjson::Value definition = task.toJson(allocator, false, false, 1);
        // The task's own JSON does not say where it belongs, so the two indices that the message
        // needs are added here.
        definition.AddMember("iSec", 0, allocator);
        definition.AddMember("iTask", iTask, allocator);
        payload.AddMember("taskDefinition", definition, allocator);
        // Left out when not given, so a test can tell a missing flag from an explicit false.
        if (solve)
            payload.AddMember("solveTask", *solve, allocator);
        return Kavro::Util::JSONUtility::GetJsonString(payload);
    }
};

TEST_F(UpdateTaskTest, ADefinitionThatNamesNoTaskEndsWithAnError)
{
    const std::string prefix = "snackbar error: The message \"_updateTask\" could not be carried "
                               "out: The page's message ";
    struct Case
    {
        const char* name;
        std::wstring payload;
        Calls expected;
    };
    // Without a readable definition the message ends quietly. Once there is one, a wrong type, a
    // missing index or an index out of range is reported. Indices are quoted as sent: "iTask" 2
    // names nothing because the two tasks are 0 and 1.
    const Case cases[] = {
        {"no definition", LR"({"solveTask":true})", {kFinished}},
        {"not JSON", L"{taskDefinition", {kFinished}},
        {"a definition that is not an object",
         LR"({"taskDefinition":"task"})",
         {prefix + "has a string as \"taskDefinition\" where an object is expected.", kFinished}},
        {"no section index",
         LR"({"taskDefinition":{"iTask":0}})",
         {prefix + "has no \"iSec\" (an integer expected).", kFinished}},
        {"a section that does not exist",
         LR"({"taskDefinition":{"iSec":1,"iTask":0}})",
         {prefix + "has \"iSec\" 1, which names nothing (1 to choose from).", kFinished}},
        {"a task that does not exist",
         LR"({"taskDefinition":{"iSec":0,"iTask":2}})",
         {prefix + "has \"iTask\" 2, which names nothing (2 to choose from).", kFinished}},
        {"a task index that is text",
         LR"({"taskDefinition":{"iSec":0,"iTask":"0"}})",
         {prefix + "has a string as \"iTask\" where an integer is expected.", kFinished}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(L"_updateTask", c.payload), c.expected);
        // A refused definition must leave no trace in the project or in the modified mark.
        EXPECT_EQ(Facade().fileString(true), beamText);
        EXPECT_FALSE(window->IsModified());
    }
}

TEST_F(UpdateTaskTest, WhatChangedDecidesWhatHappens)
{
    using Kavro::Data::LOADACTION_DEFORMATION;
    struct Case
    {
        const char* name;
        // Applied to a copy of the first task, which then travels in the message; the project's
        // task changes through the window or not at all.
        std::function<void(AnalysisTask&)> edit;
        std::optional<bool> solve;
        /// The task's cases wait in the analysis queue.
        bool queued;
        Calls expected;
        /// The project's task then has the edited definition (cases aside).
        bool taken;
        /// The modified mark afterwards; it is set before, so false shows a modified test.
        bool modified;
    };
    // Unchanged input, or a changed number of cases, leaves the project equal to its file, so the
    // mark is cleared. Output options are taken over and keep it set. The input type is refused
    // while cases wait, so the task stays as it was.
    const Case cases[] = {
        {"nothing changed", [](AnalysisTask&) {}, false, false, {kFinished}, true, false},
        {"only the cases, no solve asked for",
         [](AnalysisTask& t) { t.m_cases.resize(1); },
         false,
         false,
         {kFinished},
         true,
         false},
        {"only the output options",
         [](AnalysisTask& t) { t.m_output_options.uls.loads = !t.m_output_options.uls.loads; },
         std::nullopt,
         false,
         {kFinished},
         true,
         true},
        {"the input type while cases are queued",
         [](AnalysisTask& t) { t.m_action = LOADACTION_DEFORMATION; },
         std::nullopt,
         true,
         {"snackbar info: Input type cannot be changed while the results of cases are in "
          "progress.",
          kFinished},
         false,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A row may have changed the project, so each starts again from the file.
        OpenBeam();
        AnalysisTask edited = Task(0);
        c.edit(edited);
        AnalysisWatch watch;
        HeldAnalysis held(watch);
        if (c.queued)
        {
            // The analysis is held before the cases are queued; otherwise it could take them at
            // once and the task would no longer be in progress when the message arrives.
            ASSERT_TRUE(held.Hold());
            Facade().pData()->QueueCasesToAnalyse(0, 0, {0, 1});
        }
        window->SetModified(true);

        EXPECT_EQ(Send(L"_updateTask", Payload(edited, 0, c.solve)), c.expected);
        EXPECT_EQ(Facade().AreTasksEqual(Task(0), edited, false), c.taken);
        // The second row sends one case instead of two, and the project must still have both.
        EXPECT_EQ(Task(0).m_cases.size(), 2u) << "cases change only through case definitions";
        EXPECT_FALSE(Task(0).m_result) << "nothing was solved";
        EXPECT_EQ(window->IsModified(), c.modified);
        // Emptied while the analysis is still held, as that ends with the scope; the cases would
        // otherwise be there to be analysed in the next row.
        Facade().pData()->ClearAllCasesFromAnalysisQueue();
    }
}

TEST_F(UpdateTaskTest, ChangingTheInputTypeDropsTheTasksCachedResultsAndQueueEntry)
{
    CPellixData& data = *Facade().pData();
    data.QueueCasesToAnalyse(0, 0, {0, 1});
    // Both cases taken by a pass: the entry stays, emptied, and the task is not in progress.
    const auto batch = data.PopulateSubCasesIndices(10);
    ASSERT_EQ(batch.second, (std::vector<int>{0, 1}));
    // A task in progress would have its change of input type refused, and nothing below would be
    // tested.
    ASSERT_FALSE(data.IsTaskInProgress(Task(0).GUID()));
    // Marks one case as analysed, so the count has something to fall from when it is checked for
    // 0.
    Task(0).AddToAnalysedCasesList(0);

    AnalysisTask edited = Task(0);
    edited.m_action = Kavro::Data::LOADACTION_DEFORMATION;
    Send(L"_updateTask", Payload(edited, 0));
    EXPECT_EQ(Task(0).m_action, Kavro::Data::LOADACTION_DEFORMATION);
    EXPECT_EQ(Task(0).AnalysedCasesCount(), 0);
    {
        // The queue is read under its mutex, and the block gives the lock back before the window
        // is asked again.
        const std::shared_lock queue(CPellixData::m_cases_queue_mutex);
        // The entry itself must be gone, not just emptied, as it was already empty before the
        // message.
        EXPECT_EQ(data.m_cases_queue.count(Task(0).GUID()), 0u);
    }
    EXPECT_TRUE(window->IsModified());
}

} // namespace
} // namespace Pellix::Testing
