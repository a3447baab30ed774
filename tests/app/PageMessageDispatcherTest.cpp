/*
 * Sends named messages with JSON payloads to a window and compares the exact ordered list of page
 * calls that comes back, so a missing, extra or reordered call fails a test. Tests of plain
 * replies skip Send: they call the window's methods directly and run the headless loop until idle
 * before reading pageCalls. SaveSequenceTest adds a project that is already on disk; its tests
 * queue the file dialog's answer first, send a save message, and then check the file, title, model
 * and recent files against each other. The remaining tests call the build type, program
 * information and payload parsing functions without a page.
 */
#include "JsonNumberSpellings.h"
// The page-message dispatcher and the page replies on the headless window system and the fake
// browser engine, with a page that records every page function the program calls.

#include "BrokenLinks.h"
#include "ShellTestSupport.h"
#include "UnicodeNames.h"

#include "VmData/ModelData.h"
#include "VmData/VmSentry.h"
#include "VmUtil/Json.h"
#include "VmUtil/PathText.h"
#include "analytics/RecordingServer.h"
#include "app/PagePayload.h"
#include "app/ProgramInfo.h"
#include "support/Maintenance.h"
#include "support/Registry.h"
#include "win32/Log.h"

#include <rapidjson/document.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace Pellix::Testing
{
namespace
{

/// "[[[...]]]" nested `depth` deep.
std::string Nested(std::size_t depth)
{
    // Depth 3 gives "[[[]]]" and depth 0 an empty string. From depth 1 on the text is well-formed
    // JSON, so depth alone can be the reason for refusing it.
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(PageMessageTest, MessagesAreAnsweredInTheirOrderWithTheFinishingStepWhereItBelongs)
{
    struct Case
    {
        const char* name;
        std::wstring message;
        std::wstring payload;
        // The complete list in order, finishing step included. An empty list asserts that the
        // message made no page call whatever, not that the calls are left unchecked.
        Calls expected;
    };
    // Stops after the comma so that the row can append its last member. The reply is compared as
    // text here, so member order and spacing count as well as values.
    const std::string info =
        R"(setProgramInfo {"version":"10.1","build":"0","buildType":"Invalid","revision":"0",)";
    // Bad payloads have three outcomes in these rows: a missing or mistyped tested member can end
    // the message with no call, some messages finish silently, and a fault met while carrying the
    // message out gives an error snackbar followed by the finishing step. The rows share one
    // window and run in order, so none may leave behind a state that a later row's expected text
    // depends on.
    const Case cases[] = {
        {"program information, no preference",
         L"getProgramInfo",
         L"",
         {info + R"("showWhatsNewDialog":true})"}},
        {"no recent files", L"getRecentFiles", L"", {"setRecentFiles []"}},
        {"a row of another family",
         L"getUsedMaterials",
         L"",
         {R"(setUsedMaterialsfromPellix {"usedMaterials":{}})", kFinished}},
        {"a name no row has", L"_noSuchMessage", L"{}", {kFinished}},
        {"a name no row has, without a payload", L"getNothing", L"", {kFinished}},
        {"names compare exactly", L"GetProgramInfo", L"", {kFinished}},
        {"a missing tested member", L"_getCaseDetails", LR"({"iSec":0,"iTask":0})", {}},
        {"a tested member of another type",
         L"_importMatCurvePoints",
         LR"({"materialType":"CONCRETE","iGrade":"1","loadState":"ULS","sign":"TENSION"})",
         {}},
        {"a payload that is not JSON, tested members", L"_deleteTask", L"{iSec: 0", {}},
        {"a payload that is not JSON, no tested members", L"_updateTask", L"not json", {kFinished}},
        {"case definitions without an object first", L"sendCaseDefinitions", L"[1]", {}},
        {"case definitions with text indices",
         L"sendCaseDefinitions",
         LR"([{"iSec":"0","iTask":0}])",
         {}},
        {"a link ends without the finishing step",
         L"_openHyperlink",
         LR"({"link":"https://kavro.example/help"})",
         {}},
        {"a link that is not a web link",
         L"_openHyperlink",
         LR"({"link":"file:///etc/passwd"})",
         {}},
        {"a link that is not text", L"_openHyperlink", LR"({"link":7})", {}},
        {"a clipboard request",
         L"_getClipboardData",
         LR"({"index":3})",
         {R"(parseToCoordinates {"index":3,"text":"1\t2\r\n3\t4"})", kFinished}},
        {"a clipboard request without an index", L"_getClipboardData", L"{}", {kFinished}},
        {"a clipboard request with a text index",
         L"_getClipboardData",
         LR"({"index":"3"})",
         {"snackbar error: The message \"_getClipboardData\" could not be carried out: The "
          "page's message has a string as \"index\" where an integer is expected.",
          kFinished}},
        {"a log event without its members", L"_logResultsViewEvent", LR"({"iSec":0})", {kFinished}},
        {"a log event naming no task",
         L"_logResultsViewEvent",
         LR"({"resultsViewItem":"NM","iSec":4,"iTask":0})",
         {"snackbar error: The message \"_logResultsViewEvent\" could not be carried out: The "
          "page's message has \"iSec\" 4, which names nothing (0 to choose from).",
          kFinished}},
        {"a tab event with a text count",
         L"_logAnalysisTabSelectEvent",
         LR"({"tasksCount":"3"})",
         {kFinished}},
        {"a material event for a grade that does not exist",
         L"_logAddMaterialEvent",
         LR"({"gradeName":"C999/999"})",
         {kFinished}},
        {"titles that are not an object",
         L"_setTitles",
         L"[1]",
         {"snackbar error: The message \"_setTitles\" could not be carried out: The page's "
          "message carries an array where an object is expected.",
          kFinished}},
        {"task data without its data",
         L"_copyTaskData",
         L"{}",
         {"snackbar error: The message \"_copyTaskData\" could not be carried out: The page's "
          "message has no \"data\" (a value expected).",
          kFinished}},
        {"task data of no task",
         L"_copyTaskData",
         LR"({"data":{"iSec":0,"iTask":0}})",
         {"snackbar error: Unable to copy clipboard", kFinished}},
    };
    // Has to be in place before the loop, because the clipboard request row expects this text
    // back. The tab and line break are real characters here and JSON escapes in the expected
    // reply.
    clipboard->content = L"1\t2\r\n3\t4";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(c.message, c.payload), c.expected);
    }
    // Three rows send _openHyperlink, but a single address is opened: the file link and the
    // numeric link are dropped, and the page is told nothing about either.
    EXPECT_EQ(urls->urls, std::vector<std::string>{"https://kavro.example/help"});
}

TEST_F(PageMessageTest, TheWhatsNewDialogIsHiddenOnlyByNoInAnyCase)
{
    struct Case
    {
        const char* name;
        std::optional<std::wstring> stored;
        bool shown;
    };
    // The absent row has to stay first: nothing in the loop removes a stored value, so once a row
    // has written one, absence can no longer be tested. An empty value is a separate case, stored
    // with no text, and "NOT" shows that the whole value is compared and not its first letters.
    const Case cases[] = {
        {"absent", std::nullopt, true}, {"upper case", L"NO", false}, {"lower case", L"no", false},
        {"mixed case", L"No", false},   {"yes", L"YES", true},        {"empty", L"", true},
        {"longer", L"NOT", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.stored)
            SetWhatsNewValue(*c.stored);
        const Calls calls = Send(L"getProgramInfo");
        ASSERT_EQ(calls.size(), 1u);
        // A recorded call is the page function's name, a space and the JSON argument; cutting just
        // after the first space leaves the argument alone.
        const rapidjson::Document reply = Parse(calls[0].substr(calls[0].find(' ') + 1));
        ASSERT_TRUE(reply.IsObject());
        EXPECT_EQ(reply["showWhatsNewDialog"].GetBool(), c.shown);
    }
}

TEST_F(PageMessageTest, HidingTheWhatsNewDialogIsStoredUnderThisVersionsPreferences)
{
    EXPECT_EQ(Send(L"_saveHideWhatsNewPreference"), Calls{kFinished});
    std::wstring stored;
    // The registry is read directly as well as through the next getProgramInfo. With the reply
    // alone, a writer and a reader that agreed on a wrong key would pass.
    EXPECT_TRUE(Dunmere::ReadRegistryString(HKEY_CURRENT_USER,
                                            L"Software\\Kavro\\Pellix\\10.1.0.0\\Preferences",
                                            L"ShowWhatsNewDialog", stored));
    EXPECT_EQ(stored, L"NO");
    const Calls calls = Send(L"getProgramInfo");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(R"("showWhatsNewDialog":false)"), std::string::npos);
}

TEST(ProgramInfo, VersionPartsAreTakenFromTheFileVersionAndMissingOnesAreZero)
{
    struct Case
    {
        const wchar_t* fileVersion;
        const char* version;
        const char* build;
        const char* revision;
    };
    const Case cases[] = {
        {L"10.1.0.0", "10.1", "0", "0"},
        {L"10.1.7.12", "10.1", "7", "12"},
        {L"3.2", "3.2", "0", "0"},
        {L"3.2.5", "3.2", "5", "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.fileVersion));
        const rapidjson::Document info =
            Parse(Kavro::to_string(ProgramInfoJson(Kavro::CProgTitles(L"Pellix", c.fileVersion))));
        ASSERT_TRUE(info.IsObject());
        // Names are gathered in document order and compared as a list, so an added, lost or moved
        // member fails here even if the values read below are right.
        std::vector<std::string> keys;
        for (const auto& member : info.GetObject())
            keys.emplace_back(member.name.GetString());
        EXPECT_EQ(keys, (std::vector<std::string>{"version", "build", "buildType", "revision",
                                                  "showWhatsNewDialog"}));
        EXPECT_STREQ(info["version"].GetString(), c.version);
        EXPECT_STREQ(info["build"].GetString(), c.build);
        EXPECT_STREQ(info["revision"].GetString(), c.revision);
    }
}

TEST_F(ShellTest, TheBuildTypeFollowsTheInstallationsIdentification)
{
    struct Case
    {
        const char* name;
        const char* specialBuild;
        const char* privateBuild;
        const char* buildType;
    };
    const Case cases[] = {
        {"development", "Development", "ext", "Development"},
        {"internal", "Release", "int", "Internal"},
        {"external", "Release", "ext", "External"},
        {"site", "Beta", "site", "Site"},
        {"tolvex site", "Release", "tolvex", "Site"},
        {"unknown installation", "Release", "lab", "Invalid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A folder per case keeps one case's version file from being found by another.
        const fs::path folder = m_root / c.name;
        std::string block = VersionBlock(c.specialBuild);
        // Replaces the five characters of "ext" with its quotes, so "int" ends up in the same
        // place. The text must occur in the block: otherwise find returns npos and replace throws
        // std::out_of_range.
        block.replace(block.find("\"ext\""), 5, std::string("\"") + c.privateBuild + "\"");
        Kavro::Win32::Testing::WriteFile(folder / "application.avf", block);
        // Takes the path of a program inside the folder, not the folder itself. The test writes no
        // such program file; the version file beside that path is what counts.
        const Dunmere::Installation::CIdentification identification(
            (folder / "Pellix").wstring().c_str());
        ASSERT_TRUE(identification.isValid());
        EXPECT_EQ(BuildTypeName(&identification), c.buildType);
    }
    // No identification gives the same text as an installation of an unknown kind, so a caller may
    // pass null.
    EXPECT_EQ(BuildTypeName(nullptr), "Invalid");
}

TEST_F(ShellTest, AnInstallationWithoutItsVersionFileIsInvalidAndAskedNothingMore)
{
    // Neither the program's folder nor the one above it holds an application.avf: the
    // identification is not valid, and its other accessors must not be asked.
    const fs::path folder = m_root / "no version file" / "bin";
    // Two levels are created, so that the folder above the program's folder also belongs to this
    // test and is known to hold no version file.
    fs::create_directories(folder);
    const Dunmere::Installation::CIdentification identification(
        (folder / "Pellix").wstring().c_str());
    ASSERT_FALSE(identification.isValid());
    Dunmere::EnableAssertions();
    // Empties the record first; the second take then holds nothing but assertions raised by
    // BuildTypeName. Without this, one left from earlier steps would be blamed on it.
    Dunmere::TakeRecordedAssertions();
    EXPECT_EQ(BuildTypeName(&identification), "Invalid");
    EXPECT_TRUE(Dunmere::TakeRecordedAssertions().empty());
}

TEST_F(PageMessageTest, RecentFilesListEveryEntryAndTheAccessDateOfThoseThatExist)
{
    // 2021-03-07 23:30 UTC, a date that differs from the local one east of Greenwich.
    constexpr std::time_t kAccessed = 1615159800;
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i)
    {
        files.push_back(m_root / "projects" / ("model " + std::to_string(i) + ".pxs"));
        Kavro::Win32::Testing::WriteFile(files.back(), "{}");
        // utimensat takes the access time first and the modification time second. Both get the
        // same fixed instant, so the expected date does not depend on the day the test runs.
        const timespec times[2] = {{kAccessed, 0}, {kAccessed, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, files.back().c_str(), times, 0), 0);
        AddToRecentFileList(*app, files.back().wstring());
    }
    // Removed after it was added to the list, so the entry outlives its file.
    fs::remove(files[2]);

    const Calls calls = Send(L"getRecentFiles");
    ASSERT_EQ(calls.size(), 1u); // no finishing step
    ASSERT_EQ(calls[0].rfind("setRecentFiles ", 0), 0u);
    // 15 is the length of "setRecentFiles " with its space, the prefix checked just above.
    const rapidjson::Document list = Parse(calls[0].substr(15));
    ASSERT_TRUE(list.IsArray());
    ASSERT_EQ(list.Size(), 6u);
    for (rapidjson::SizeType i = 0; i < 6; ++i)
    {
        // The list's first entry is the file added last.
        const fs::path& file = files[5 - i];
        SCOPED_TRACE(file.string());
        const rapidjson::Value& entry = list[i];
        EXPECT_EQ(entry["path"].GetString(), file.string());
        EXPECT_EQ(entry["filename"].GetString(), file.filename().string());
        // The removed file is files[2], which is entry 3 because 5 - 3 = 2. It keeps its path and
        // name but has no date. Dates carry no leading zeros: 7 March is "2021-3-7".
        if (file == files[2])
            EXPECT_FALSE(entry.HasMember("lastAccessed"));
        else
            EXPECT_STREQ(entry["lastAccessed"].GetString(), "2021-3-7");
    }
}

TEST_F(PageMessageTest, TheSectionCatalogueIsSentAndTheMessageFinished)
{
    const Calls calls = Send(L"getSectionCatalogue");
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].rfind("setSectionCatalogue ", 0), 0u);
    // 20 is the length of "setSectionCatalogue " with its space.
    const rapidjson::Document catalogue = Parse(calls[0].substr(20));
    ASSERT_TRUE(catalogue.IsObject());
    EXPECT_TRUE(catalogue.HasMember("catalogues"));
    EXPECT_EQ(calls[1], kFinished);
    // Asked again, the same text.
    EXPECT_EQ(Send(L"getSectionCatalogue")[0], calls[0]);
}

TEST_F(PageMessageTest, SnackbarKindsNameTheirType)
{
    struct Case
    {
        int kind;
        const char* type;
    };
    // 7 has no type of its own and falls back to "info", the same as 2, so an unexpected kind
    // still gives a snackbar.
    const Case cases[] = {{0, "success"}, {1, "error"}, {3, "warning"}, {2, "info"}, {7, "info"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // The fixture's record grows with each reply, so the previous row's snackbar has to go
        // before the whole list is compared.
        pageCalls.clear();
        window->ShowSnackbar("Ünïcode \"text\"", c.kind);
        headless.RunUntilIdle();
        EXPECT_EQ(pageCalls, Calls{std::string("snackbar ") + c.type + ": Ünïcode \"text\""});
    }
}

TEST_F(PageMessageTest, RepliesCanBeSentFromAnotherThread)
{
    std::thread sender(
        [this]
        {
            window->ShowSnackbar("from the analysis", 2);
            // No delay is passed, yet the page receives "delay":0, so the member is present even
            // when the caller leaves it out.
            window->SetLoading(true, "Generating...");
        });
    // Joined before the loop runs, so both replies have been asked for before this thread delivers
    // them. The expected list then shows that neither was lost and that they kept the order of the
    // calls.
    sender.join();
    headless.RunUntilIdle();
    EXPECT_EQ(pageCalls,
              (Calls{"snackbar info: from the analysis",
                     R"(setLoading {"status":true,"message":"Generating...","delay":0})"}));
}

TEST_F(PageMessageTest, TheSimpleRepliesCarryTheirFixedMembers)
{
    window->ShowSaveChangesDialog("newFile");
    window->NavigateTo(L"settings");
    window->SendShowIntro();
    window->SendSpecification();
    window->SendTaskValidity(0, 0, true);
    // The replies reach the record when the loop runs, not when the methods return; reading
    // pageCalls before this line could miss them.
    headless.RunUntilIdle();
    EXPECT_EQ(pageCalls,
              (Calls{R"(setSaveChangesDialog {"displayDialog":true,"action":"newFile"})",
                     R"(navigateTo {"where":"settings"})", R"(setShowIntro {"showIntro":false})",
                     R"(setSpecification {"concrete":"EC2_GB_04"})",
                     R"(setTaskValidity {"iSec":0,"iTask":0,"isValid":true})"}));
}

TEST_F(PageMessageTest, TheFileIdentityReachesThePageUnchangedWhateverTheName)
{
    // Holds the characters JSON has to escape: quotes, a backslash, a newline and a control
    // character. The space after \x01 is needed, since a hex escape takes in as many hex digits as
    // follow and would swallow the "c" of "control".
    const std::wstring name = L"a \"quoted\" \\ name\nwith\x01 control.pxs";
    const std::wstring path = L"/home/jsmith/C:\\projects/" + name;
    window->SetFileName(name);
    window->SetFilePath(path);
    window->SendFileIdentity();
    headless.RunUntilIdle();
    ASSERT_EQ(pageCalls.size(), 1u);
    ASSERT_EQ(pageCalls[0].rfind("setFileIdentity ", 0), 0u);
    // 16 is the length of "setFileIdentity " with its space. Parsing the rest checks what the page
    // reads, however the characters were escaped.
    const rapidjson::Document identity = Parse(pageCalls[0].substr(16));
    ASSERT_TRUE(identity.IsObject());
    // The first member has to be fileName; looking members up by name, as the next lines do, would
    // not notice a changed order.
    EXPECT_EQ(identity.MemberBegin()->name.GetString(), std::string("fileName"));
    EXPECT_EQ(Kavro::to_wstring(identity["fileName"].GetString()), name);
    EXPECT_EQ(Kavro::to_wstring(identity["filePath"].GetString()), path);
}

TEST_F(PageMessageTest, TheFileSentToThePageIsTheProjectFileText)
{
    window->SendFile();
    headless.RunUntilIdle();
    ASSERT_EQ(pageCalls.size(), 1u);
    const rapidjson::Document sent = Parse(pageCalls[0].substr(pageCalls[0].find(' ') + 1));
    const rapidjson::Document file = Parse(Kavro::to_string(Facade().fileString(true)));
    // Compares parsed documents, so spacing and the order of object members do not matter; names,
    // values and the order of arrays do.
    EXPECT_TRUE(sent == file);
}

// Saving ------------------------------------------------------------------------------------

class SaveSequenceTest : public PageMessageTest
{
protected:
    /// A project saved once as `existing`, open in the window.
    void SetUp() override
    {
        // Runs first because the lines below need the window, the facade and m_root.
        PageMessageTest::SetUp();
        existing = m_root / "projects" / "beam.pxs";
        fs::create_directories(existing.parent_path());
        ASSERT_TRUE(Facade().Save(existing, false));
        // The window keeps a name and a path of its own, set here apart from the facade's save.
        // Both have to agree with `existing`, or the identity the tests expect would not match.
        window->SetFileName(L"beam.pxs");
        window->SetFilePath(existing.wstring());
        window->RefreshSavedModelText();
        // Drops what the set-up itself recorded, so that a test can compare the whole breadcrumb
        // list.
        Kavro::VmSentry::ClearBreadcrumbs();
    }

    // Builds the exact call text expected for a file. The order, fileName and then filePath,
    // matters because the result is compared as text.
    std::string Identity(const fs::path& file) const
    {
        rapidjson::Document identity(rapidjson::kObjectType);
        auto& allocator = identity.GetAllocator();
        // filename() returns a temporary that is gone after this statement, so the value is built
        // with the allocator, which makes rapidjson copy the characters instead of keeping a
        // pointer to them.
        identity.AddMember("fileName", rapidjson::Value(file.filename().c_str(), allocator),
                           allocator);
        identity.AddMember("filePath", rapidjson::Value(file.c_str(), allocator), allocator);
        return "setFileIdentity " +
               Kavro::to_string(Kavro::Util::JSONUtility::GetJsonString(identity));
    }

    std::wstring FirstRecentFile() const { return GetRecentFileList(*app).at(0); }

    fs::path existing;
};

TEST_F(SaveSequenceTest, AnExistingFileIsSavedWithoutADialog)
{
    Facade().pData()->SetTitle(Kavro::CTitles());
    const Kavro::Data::ModelId id = Facade().pData()->ModelId();
    // "saveXyz" is answered just as "saveFile" is, unlike the unknown names in the first test,
    // which get the finishing step and nothing else.
    for (const wchar_t* name : {L"saveFile", L"saveXyz"})
    {
        SCOPED_TRACE(Kavro::to_string(name));
        // Set again on each pass, because the save before it cleared the flag; otherwise the
        // second name would have nothing to clear.
        window->SetModified(true);
        EXPECT_EQ(Send(name),
                  (Calls{Identity(existing), "snackbar success: File saved!", kFinished}));
        EXPECT_TRUE(dialogs->requests.empty());
        EXPECT_FALSE(window->IsModified());
        EXPECT_EQ(Title(), "beam.pxs - " + window->GetProgramTitle());
        EXPECT_EQ(FirstRecentFile(), existing.wstring());
        // The file holds what the page was told is saved; the model keeps its identity.
        EXPECT_TRUE(Parse(ReadText(existing)) ==
                    Parse(Kavro::to_string(Facade().fileString(true))));
        EXPECT_TRUE(Facade().pData()->ModelId() == id);
    }
}

TEST_F(SaveSequenceTest, SaveAsAsksForTheFileAndRenewsTheModelIdentity)
{
    const fs::path chosen = m_root / "projects" / "column";
    // Queued before the message is sent, since the dialog is answered while Send runs. The answer
    // has no extension, and the written file, the identity and the title are all expected with
    // ".pxs".
    dialogs->answers.push_back(chosen.wstring());
    // Taken before the save for the comparison below. A plain save keeps the identity, while
    // saving under a new file has to change it.
    const Kavro::Data::ModelId id = Facade().pData()->ModelId();

    const fs::path written = m_root / "projects" / "column.pxs";
    EXPECT_EQ(Send(L"saveAsFile"),
              (Calls{Identity(written), "snackbar success: File saved!", kFinished}));
    ASSERT_EQ(dialogs->requests.size(), 1u);
    const auto& request = dialogs->requests[0];
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.defaultExtension, L"pxs");
    EXPECT_EQ(request.filter, L"Pellix files(*.pxs) | *.pxs||");
    // Save-as offers the pattern and not the project's present path. When a plain save finds its
    // file gone, as in the next test, the old path is offered instead.
    EXPECT_EQ(request.path, L"*.pxs");
    EXPECT_TRUE(fs::exists(written));
    EXPECT_FALSE(Facade().pData()->ModelId() == id);
    EXPECT_EQ(Facade().pData()->FilePath(), written);
    EXPECT_EQ(Title(), "column.pxs - " + window->GetProgramTitle());
    EXPECT_EQ(FirstRecentFile(), written.wstring());
}

TEST_F(SaveSequenceTest, AProjectWhoseFileIsGoneAsksWhereToSaveFromItsOldPath)
{
    // The project still has its path, but nothing exists there, which turns a plain save into one
    // that opens the dialog.
    fs::remove(existing);
    dialogs->answers.push_back(existing.wstring());
    EXPECT_EQ(Send(L"saveFile"),
              (Calls{Identity(existing), "snackbar success: File saved!", kFinished}));
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(dialogs->requests[0].path, existing.wstring());
    EXPECT_TRUE(fs::exists(existing));
}

TEST_F(SaveSequenceTest, ACancelledOrFailedSaveLeavesTheFileAndTheProjectAsTheyWere)
{
    const std::string before = ReadText(existing);
    Facade().pData()->SetTitle(Kavro::CTitles());
    // Set once for both rows: the flag has to survive the cancelled save and then the failed one,
    // as each pass checks.
    window->SetModified(true);
    struct Case
    {
        const char* name;
        std::optional<std::wstring> answer;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt},
        {"a folder that does not exist", (m_root / "missing" / "beam.pxs").wstring()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dialogs->answers.push_back(c.answer);
        // A cancelled dialog gives the bare message; a failed write adds the system's reason and
        // the file's name in brackets. Neither sends an identity, so the page is not told of a
        // file that was not written.
        EXPECT_EQ(Send(L"saveAsFile"),
                  (Calls{c.answer ? "snackbar error: File not saved: No such file or directory "
                                    "(beam.pxs)"
                                  : "snackbar error: File not saved",
                         kFinished}));
        EXPECT_EQ(ReadText(existing), before);
        EXPECT_EQ(Facade().pData()->FilePath(), existing);
        EXPECT_TRUE(window->IsModified());
        // The save must fail rather than create the folder it was pointed at.
        EXPECT_FALSE(fs::exists(m_root / "missing"));
    }
}

TEST_F(SaveSequenceTest, AFailedSaveSaysWhyInTheSystemsWordsAndChangesNothing)
{
    // The causes that need no privilege; a read-only folder and a full disk are tried on the
    // facade, in a mount namespace of their own.
    const fs::path links = m_root / "links";
    Kavro::Tests::MakeBrokenFolderLinks(links, m_root / "gone");
    // 252 letters and the four of ".pxs" make 256, one above the 255 bytes that common Linux file
    // systems allow for a name.
    const std::string longName = std::string(252, 'n') + ".pxs";
    struct Case
    {
        const char* name;
        fs::path chosen;
        std::string reason;
    };
    const Case cases[] = {
        {"a name of 256 characters", m_root / "projects" / longName, "File name too long"},
        {"a folder link to nothing", links / "dangling" / "beam.pxs", "No such file or directory"},
        {"a loop of folder links", links / "loop a" / "beam.pxs",
         "Too many levels of symbolic links"},
    };
    // The file text, title and recent files are taken before the first failure and compared after
    // each one. The title is read before the project is marked modified and has to stay equal, so
    // neither the marking nor a failed save may rewrite it.
    const std::string before = ReadText(existing);
    const std::string title = Title();
    const auto recentFiles = GetRecentFileList(*app);
    window->SetModified(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dialogs->answers.push_back(Kavro::WideFromPath(c.chosen));
        // The identity is not sent again: the page keeps the one it has.
        EXPECT_EQ(Send(L"saveAsFile"),
                  (Calls{"snackbar error: File not saved: " + c.reason + " (" +
                             Kavro::Win32::LogSafe(c.chosen.filename().string()) + ")",
                         kFinished}));
        EXPECT_EQ(Facade().pData()->FilePath(), existing);
        EXPECT_EQ(Title(), title);
        EXPECT_TRUE(window->IsModified());
        EXPECT_EQ(ReadText(existing), before);
        EXPECT_EQ(GetRecentFileList(*app), recentFiles);
    }
    // Nothing was left beside the files either.
    std::vector<std::string> left;
    // The over-long name was aimed at this very folder, so a partly written or temporary file
    // would show up in the listing.
    for (const auto& entry : fs::directory_iterator(existing.parent_path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"beam.pxs"});
}

TEST_F(SaveSequenceTest, AnyNameIsSavedReopenedAndListedUnderEitherLocale)
{
    // An ASSERT inside the callback returns from the callback alone, so a failing name ends its
    // own steps and not the whole test.
    Kavro::Tests::ForEachNameUnderEachLocale(
        [&](const char* localeName, const Kavro::Tests::UnicodeName& name)
        {
            // The folder has the name too, as a user's home folder may.
            const fs::path folder = m_root / localeName / name.utf8;
            fs::create_directories(folder);
            const fs::path written = folder / (name.utf8 + ".pxs");
            dialogs->answers.push_back(Kavro::WideFromPath(written));
            ASSERT_EQ(Send(L"saveAsFile"),
                      (Calls{Identity(written), "snackbar success: File saved!", kFinished}));
            ASSERT_TRUE(fs::exists(written));
            EXPECT_EQ(Facade().pData()->FilePath(), written);
            EXPECT_EQ(Title(), name.utf8 + ".pxs - " + window->GetProgramTitle());
            EXPECT_EQ(FirstRecentFile(), Kavro::WideFromPath(written));

            // Saved again where it is, without a dialog.
            EXPECT_EQ(Send(L"saveFile"),
                      (Calls{Identity(written), "snackbar success: File saved!", kFinished}));

            // Opened by the path the page was given.
            rapidjson::Document open(rapidjson::kObjectType);
            open.AddMember("file", rapidjson::Value(written.c_str(), open.GetAllocator()),
                           open.GetAllocator());
            open.AddMember("saveChangesDialog", false, open.GetAllocator());
            const Calls opened = Send(L"_open", Kavro::Util::JSONUtility::GetJsonString(open));
            // Searched for instead of comparing the whole list, so other calls made while opening
            // are tolerated; the order of this call and the identity is not checked.
            EXPECT_NE(std::find(opened.begin(), opened.end(), "snackbar success: File opened!"),
                      opened.end())
                << ::testing::PrintToString(opened);
            EXPECT_NE(std::find(opened.begin(), opened.end(), Identity(written)), opened.end());
            EXPECT_EQ(Facade().pData()->FilePath(), written);
            EXPECT_EQ(Title(), name.utf8 + ".pxs - " + window->GetProgramTitle());

            // Listed among the recent files with its name and the day it was opened.
            const Calls recent = Send(L"getRecentFiles");
            // The list must have been sent without a finishing step. As in the recent files test,
            // the JSON starts after the 15 characters of "setRecentFiles ".
            ASSERT_EQ(recent.size(), 1u);
            const rapidjson::Document list = Parse(recent[0].substr(15));
            ASSERT_TRUE(list.IsArray() && !list.Empty());
            EXPECT_EQ(list[0]["path"].GetString(), written.string());
            EXPECT_EQ(list[0]["filename"].GetString(), name.utf8 + ".pxs");
            EXPECT_TRUE(list[0].HasMember("lastAccessed"));
        });
}

TEST_F(SaveSequenceTest, SaveAndExitClosesTheWindowWithoutTheFinishingStep)
{
    window->SetModified(true);
    // Not even the "File saved!" snackbar of a plain save is recorded. The checks below show why:
    // the main window and its browser are gone, leaving no page to answer.
    EXPECT_EQ(Send(L"saveAndExit"), Calls{});
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_TRUE(engine.Browsers().empty());
}

TEST_F(SaveSequenceTest, ExitWithoutSavingClosesAModifiedWindow)
{
    // Marked modified so that a close which stopped to ask about unsaved changes would leave the
    // window open and fail the check below.
    window->SetModified(true);
    EXPECT_EQ(Send(L"_exitWithoutSaving"), Calls{});
    EXPECT_EQ(app->m_pMainWnd, nullptr);
}

TEST_F(SaveSequenceTest, FeatureUseIsRecordedAsBreadcrumbs)
{
    // A cancelled save still leaves its breadcrumb: this records that the feature was used, not
    // that it succeeded.
    dialogs->answers.push_back(std::nullopt);
    Send(L"saveAsFile");
    Send(L"_logResultsExportEvent", LR"({"type":"csv"})");
    const std::vector<Kavro::VmSentry::Breadcrumb> expected = {{"feature_used", "Model.saveAsFile"},
                                                               {"feature_used", "Results.Export"}};
    EXPECT_EQ(Kavro::VmSentry::Breadcrumbs(), expected);
}

TEST_F(SaveSequenceTest, TheSavingEventIsRecordedOnlyAfterASaveThatSucceeded)
{
    // A run whose usage events reach a loopback analytics service.
    TakeDown();
    kavro::posthog::test::RecordingServer server;
    // These values are written before the new program object is built, so that the run starts with
    // them. The server is declared first because its address goes into the settings.
    SetInstallationText(L"AnalyticsHost", Kavro::to_wstring(server.Url()));
    SetInstallationText(L"AnalyticsProjectKey", L"phc_T3stK3y0nlyF0rL00pbackXyZ0123456789abcdefg");
    SetInstallationText(L"UserIdNamespace", L"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    app = std::make_unique<CPellixUI>();
    Identify(Identification::Release);
    StartWindow();
    // The fresh run has not opened a file. Giving the model this path lets the plain saves write
    // there without a dialog, for which no second answer is queued.
    Facade().pData()->setFilePath(existing);

    dialogs->answers.push_back(std::nullopt);
    Send(L"saveAsFile");                      // cancelled
    Send(L"saveFile");                        // saved
    EXPECT_EQ(Send(L"saveAndExit"), Calls{}); // saved, then closed
    TakeDown();

    const std::string kSavingEvent = R"("event":"Model.Save")";
    std::size_t savingEvents = 0;
    // One request body may carry several events, so occurrences are counted and not requests. Each
    // search resumes one character past the last match, which keeps the loop moving forward.
    for (const auto& record : server.Records())
        for (std::size_t at = record.body.find(kSavingEvent); at != std::string::npos;
             at = record.body.find(kSavingEvent, at + 1))
            ++savingEvents;
    // The three messages together must give exactly one such event, although two of them save; the
    // count does not tell which message it came from.
    EXPECT_EQ(savingEvents, 1u);
}

// The modified test and the title -----------------------------------------------------------

TEST_F(SaveSequenceTest, TitlesMarkTheProjectModifiedUntilTheyAreAsSavedAgain)
{
    EXPECT_EQ(Send(L"_setTitles", LR"({"jobTitle":"Bridge deck"})"), Calls{kFinished});
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(Title(), "beam.pxs* - " + window->GetProgramTitle());

    // With no jobTitle in the payload the titles are again those that were saved. The mark goes
    // away although nothing was saved in between, so it follows from a comparison with the saved
    // project and not from a flag that a save alone clears.
    Send(L"_setTitles", L"{}");
    EXPECT_FALSE(window->IsModified());
    EXPECT_EQ(Title(), "beam.pxs - " + window->GetProgramTitle());
}

TEST_F(PageMessageTest, AnUnnamedProjectIsTitledWithTheProgramAlone)
{
    // Modified, yet the title shows no asterisk: the mark belongs to the file name, and there is
    // none here.
    window->SetModified(true);
    window->UpdateWindowTitle();
    wchar_t text[512] = {};
    window->GetWindowTextW(text, 512);
    EXPECT_EQ(Kavro::to_string(text), window->GetProgramTitle());
}

// Clipboard ---------------------------------------------------------------------------------

TEST_F(PageMessageTest, CopyTextPutsThePagesTextOrTheWholeProjectOnTheClipboard)
{
    EXPECT_EQ(Send(L"copyText", LR"({"data":"N\tM\r\n1\t2"})"), Calls{kFinished});
    EXPECT_EQ(clipboard->content, L"N\tM\r\n1\t2");
    // "what" takes precedence over "data": an unknown value copies nothing, even though a text is
    // present, and the message still finishes. The clipboard keeps the text of the step before.
    EXPECT_EQ(Send(L"copyText", LR"({"what":"other","data":"ignored"})"), Calls{kFinished});
    EXPECT_EQ(clipboard->content, L"N\tM\r\n1\t2");
    EXPECT_EQ(Send(L"copyText", LR"({"what":"all"})"), Calls{kFinished});
    // The content is optional and is dereferenced next, so the test has to stop here if nothing
    // was copied.
    ASSERT_TRUE(clipboard->content);
    EXPECT_TRUE(Parse(Kavro::to_string(*clipboard->content)) ==
                Parse(Kavro::to_string(Facade().fileString(true))));
}

// Failures ----------------------------------------------------------------------------------

/// A clipboard that fails the way the test asks.
class ThrowingClipboard : public RecordingClipboard
{
public:
    bool SetText(const std::wstring&) override
    {
        if (throwStandard)
            throw std::runtime_error("clipboard gone");
        // An int does not derive from std::exception, so a handler for that type misses it; a
        // catch-all is needed to turn it into the "unknown kind" message.
        throw 42;
    }
    bool throwStandard = true;
};

TEST_F(PageMessageTest, FailuresEndTheMessageWithAnErrorAndLeaveTheDispatcherWorking)
{
    auto throwing = std::make_shared<ThrowingClipboard>();
    ScopedService<Kavro::Win32::IClipboard> throwingService{throwing};
    std::vector<std::string> logged;
    // The sink holds a reference to the local vector, so the previous sink must be put back before
    // the test returns. The loop uses EXPECT and not ASSERT, so a failed comparison cannot return
    // early and skip that.
    const auto previousSink = Kavro::Win32::SetLogSink(
        [&logged](Kavro::Win32::LogLevel, const std::string& line) { logged.push_back(line); });

    struct Case
    {
        const char* name;
        std::wstring message;
        std::wstring payload;
        bool standard;
        Calls expected;
    };
    // Far past the limit of 512, and deep enough that a parser which recurses once per level could
    // exhaust the stack.
    const std::wstring deep = Kavro::to_wstring(Nested(100000));
    // The last row marks the limit: 512 levels are parsed and then refused for being an array,
    // whereas the deep payload is refused for its nesting. An unknown name with the same deep
    // payload simply finishes, with no error shown.
    const Case cases[] = {
        {"a row that throws",
         L"copyText",
         LR"({"data":"x"})",
         true,
         {"snackbar error: The message \"copyText\" could not be carried out: clipboard gone",
          kFinished}},
        {"a row that throws something else",
         L"copyText",
         LR"({"data":"x"})",
         false,
         {"snackbar error: The message \"copyText\" could not be carried out: an error of "
          "unknown kind",
          kFinished}},
        {"a string where a number is read",
         L"_logResultsExportEvent",
         LR"({"type":"csv","isCaseDetails":true,"caseCount":"3","isNM":true,"isMM":false,)"
         LR"("isMomentCurvature":false,"isMomentStiffness":false})",
         true,
         {"snackbar error: The message \"_logResultsExportEvent\" could not be carried out: The "
          "page's message has a string as \"caseCount\" where an integer is expected.",
          kFinished}},
        {"a payload nested 100 000 deep",
         L"_setTitles",
         deep,
         true,
         {"snackbar error: The message \"_setTitles\" could not be carried out: The page's "
          "message is nested more than 512 levels deep.",
          kFinished}},
        {"the same for a name no row has", L"_unknown", deep, true, {kFinished}},
        {"nested as deep as allowed",
         L"_setTitles",
         Kavro::to_wstring(Nested(512)),
         true,
         {"snackbar error: The message \"_setTitles\" could not be carried out: The page's "
          "message carries an array where an object is expected.",
          kFinished}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Chooses which kind of exception the clipboard throws; it has no effect on rows that do
        // not reach the clipboard.
        throwing->throwStandard = c.standard;
        EXPECT_EQ(Send(c.message, c.payload), c.expected);
        // The next message is answered as ever.
        EXPECT_EQ(Send(L"getRecentFiles"), Calls{"setRecentFiles []"});
    }
    Kavro::Win32::SetLogSink(previousSink);
    EXPECT_FALSE(logged.empty());
}

TEST(PagePayload, NestingIsCountedOutsideStringsOnly)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t depth;
    };
    // Brackets and braces both count: {"a":[{"b":[]}]} opens four before it closes one. In the
    // escaped backslash row the quote after the two backslashes ends the string, so the brackets
    // behind it count and give 3. Closing brackets at depth zero are ignored, which is why "]]][["
    // gives 2 and not a negative number.
    const Case cases[] = {
        {"flat", R"({"a":1})", 1},
        {"nested", R"({"a":[{"b":[]}]})", 4},
        {"brackets inside a string", R"({"a":"[[[{{{"})", 1},
        {"an escaped quote inside a string", R"({"a":"\"[[[","b":[]})", 2},
        {"an escaped backslash ends before the quote", R"(["\\",[[]]])", 3},
        {"not JSON", "]]][[", 2},
        {"no brackets", "12", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The limit of 100 is above every depth in the table, so it does not affect these results.
        EXPECT_EQ(JsonNestingDepth(c.text, 100), c.depth);
    }
    // Counting stops one past the limit: 513 is enough to say that 512 was exceeded, without
    // measuring the remaining levels.
    EXPECT_EQ(JsonNestingDepth(Nested(100000), 512), 513u);
}

TEST(PagePayload, EveryNumberSpellingReadsAsTheNearestDoubleOrIsRefusedByName)
{
    for (const PellixTest::NumberSpelling& spelling : PellixTest::kNumberSpellings)
    {
        SCOPED_TRACE(spelling.text);
        // The number sits inside "load" so that a refusal has to name the full path, "load.mzz",
        // and not just the member.
        const std::wstring text =
            Kavro::to_wstring(std::string(R"({"iSec": 0, "load": {"mzz": )") + spelling.text + "}}");
        rapidjson::Document document;
        // A spelling without a value is one too large for a double. It has to be refused with an
        // exception, not read as infinity.
        if (!spelling.value)
        {
            try
            {
                ParsePagePayload(text, document);
                // Reached when nothing was thrown; without this line an accepted number would pass
                // unnoticed.
                ADD_FAILURE() << "taken";
            }
            catch (const BadPageMember& error)
            {
                EXPECT_STREQ(error.what(), "The page's message holds a number as \"load.mzz\" "
                                           "beyond the largest a double can hold (about 1.8e308).");
            }
            continue;
        }
        ASSERT_TRUE(ParsePagePayload(text, document));
        ASSERT_TRUE(document.IsObject());
        EXPECT_TRUE(PellixTest::SameDouble(NumberMember(document["load"], "mzz"), *spelling.value));
    }
}

TEST(PagePayload, TextThatIsNotJsonLeavesANullDocument)
{
    for (const std::wstring text : {L"", L"{", L"{} trailing", L"{\"a\":}", L"nul"})
    {
        SCOPED_TRACE(Kavro::to_string(text));
        rapidjson::Document document;
        // True does not mean that the text was JSON: malformed text also returns true and is
        // recognised by the null document. A caller therefore has to look at the document's type
        // before reading members. "{} trailing" shows that a valid beginning is not enough.
        EXPECT_TRUE(ParsePagePayload(text, document));
        EXPECT_TRUE(document.IsNull());
    }
    rapidjson::Document document;
    // The counterpart to the rows above: well-formed text with letters outside ASCII, converted
    // from the wide payload and read back unchanged through StringMember.
    EXPECT_TRUE(ParsePagePayload(L"{\"name\":\"Gr\u00FC\u00DFe\"}", document));
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(StringMember(document, "name"), "Gr\u00FC\u00DFe");
}

} // namespace
} // namespace Pellix::Testing
