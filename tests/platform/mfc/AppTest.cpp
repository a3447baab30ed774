// The application object: command line, profile, recent files, the run, message boxes, file
// dialogs and the jump list.

#include "mfc/App.h"
#include "mfc/FrameWnd.h"
#include "mfc/HeadlessBackend.h"

#include "platform/win32/TestSupport.h"
#include "win32/ServiceDoubles.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>

namespace
{

using Kavro::Win32::Testing::ScopedService;
using Kavro::Win32::Testing::ScriptedFileDialog;
using Kavro::Win32::Testing::ScriptedMessageBox;
using Kavro::Win32::Testing::TempHives;

// Drives real application objects through the framework's entry points and checks what comes out.
// Tests that touch the profile create TempHives first, then the app, then set the registry key,
// since a write before that is refused. HiveValues afterwards reads the hive file itself, so the
// stored form is checked apart from the getters. The run tests put an app on the stack, which
// AfxGetApp then finds, and let AfxWinMain call the overridden InitInstance and ExitInstance.
// Message boxes and file dialogs are answered by scripted doubles registered through
// ScopedService, whose recorded calls are inspected afterwards.
class TestApp : public CWinAppEx
{
public:
    // This name comes back as the last fixed part of the profile key path and as the message box
    // caption, so changing it breaks the expected values below.
    TestApp() : CWinAppEx(FALSE, L"PellixTest") {}
};

/// The values of the key at `path` (names) in the user hive, as name -> JSON text of the data.
std::map<std::string, std::string> HiveValues(const std::filesystem::path& hive,
                                              const std::vector<std::string>& path)
{
    std::ifstream in(hive);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document document;
    document.Parse(text.str().c_str());
    std::map<std::string, std::string> values;
    // A missing or empty hive file also ends here, because empty text is a parse error. Callers
    // then get an empty map, and their `at()` throws, which fails the test.
    if (document.HasParseError() || !document.IsObject())
        return values;
    const rapidjson::Value* key = &document;
    for (const std::string& name : path)
    {
        // Reset at each level, so a name that isn't found ends the walk instead of continuing from
        // the parent. Names are compared with case, and among duplicates the last one wins.
        const rapidjson::Value* next = nullptr;
        if (key->HasMember("keys"))
            for (const auto& child : (*key)["keys"].GetArray())
                if (child["name"].GetString() == name)
                    next = &child;
        if (next == nullptr)
            return values;
        key = next;
    }
    if (key->HasMember("values"))
        for (const auto& value : (*key)["values"].GetArray())
        {
            const auto& data = value["data"];
            // Numbers are read as unsigned and turned to text, so the number 5 and the string "5"
            // look the same to the caller.
            values[value["name"].GetString()] =
                data.IsString() ? std::string(data.GetString()) : std::to_string(data.GetUint());
        }
    return values;
}

TEST(CommandLine, ParsesLikeTheFramework)
{
    struct Case
    {
        std::vector<std::wstring> arguments;
        std::wstring fileName;
        int shellCommand;
        std::vector<std::wstring> flags;
    };
    // One leading dash or slash is taken off a flag, so `--type=renderer` arrives as
    // `-type=renderer`. A slash alone doesn't make a flag: the absolute path in the third case is
    // a file to open. With two file names the first is kept.
    const std::vector<Case> cases = {
        {{L"pellix", L"--type=renderer"}, L"", CCommandLineInfo::FileNew, {L"-type=renderer"}},
        {{L"pellix", L"/x"}, L"", CCommandLineInfo::FileNew, {L"x"}},
        {{L"pellix", L"/home/a user/My model.pxs"},
         L"/home/a user/My model.pxs",
         CCommandLineInfo::FileOpen,
         {}},
        {{L"pellix", L"My model.pxs", L"second.pxs"},
         L"My model.pxs",
         CCommandLineInfo::FileOpen,
         {}},
        {{L"pellix"}, L"", CCommandLineInfo::FileNew, {}},
    };
    struct Recorder : CCommandLineInfo
    {
        void ParseParam(const wchar_t* param, BOOL flag, BOOL last) override
        {
            if (flag)
                flags.push_back(param);
            lasts.push_back(last != FALSE);
            // The base call fills in m_strFileName and m_nShellCommand; without it the recorder
            // would see the parameters but the checks on those two would fail.
            CCommandLineInfo::ParseParam(param, flag, last);
        }
        std::vector<std::wstring> flags;
        std::vector<bool> lasts;
    };
    for (const Case& c : cases)
    {
        // The case with just the program name has no `arguments[1]` to print.
        SCOPED_TRACE(testing::PrintToString(c.arguments.size() > 1 ? c.arguments[1] : L"(none)"));
        TestApp app;
        app.SetCommandLine(c.arguments);
        Recorder info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_strFileName, c.fileName);
        EXPECT_EQ(info.m_nShellCommand, c.shellCommand);
        EXPECT_EQ(info.flags, c.flags);
        // The program name isn't handed to ParseParam: two arguments give one call, and the
        // program name alone gives none, which is why `back()` is guarded below.
        ASSERT_EQ(info.lasts.size(), c.arguments.size() - 1);
        if (!info.lasts.empty())
        {
            EXPECT_TRUE(info.lasts.back());
        }
    }
}

TEST(Profile, ValuesGoUnderTheRegistryKeyAndApplicationName)
{
    TempHives hives;
    TestApp app;
    EXPECT_EQ(app.GetProfileStringW(L"Preferences", L"Name", L"none"), L"none");
    EXPECT_FALSE(app.WriteProfileInt(L"Preferences", L"Count", 3)) << "no registry key yet";

    app.SetRegistryKey(L"Kavro");
    EXPECT_EQ(app.GetSectionKeyPath(L"Preferences\\Unit"),
              L"Software\\Kavro\\PellixTest\\Preferences\\Unit");
    EXPECT_TRUE(app.WriteProfileStringW(L"Preferences", L"Name", L"a b \u00e9"));
    // The backslash in the section name makes a nested key, which is why the hive is later read at
    // Preferences, then Unit.
    EXPECT_TRUE(app.WriteProfileInt(L"Preferences\\Unit", L"Count", -7));
    EXPECT_TRUE(app.WriteProfileInt(L"Preferences\\Unit", L"Big", 123456));

    EXPECT_EQ(app.GetProfileStringW(L"Preferences", L"Name", L""), L"a b \u00e9");
    EXPECT_EQ(static_cast<int>(app.GetProfileIntW(L"Preferences\\Unit", L"Count", 0)), -7);
    EXPECT_EQ(app.GetProfileIntW(L"Preferences\\Unit", L"Big", 0), 123456u);
    EXPECT_EQ(app.GetProfileIntW(L"Preferences\\Unit", L"Missing", 42), 42u);
    // A text where a number is asked for is not a number.
    EXPECT_EQ(app.GetProfileIntW(L"Preferences", L"Name", 5), 5u);
    // The mismatch works the other way round too: a number read as text yields the default.
    EXPECT_EQ(app.GetProfileStringW(L"Preferences\\Unit", L"Count", L"d"), L"d");

    const auto preferences =
        HiveValues(hives.user, {"Software", "Kavro", "PellixTest", "Preferences"});
    EXPECT_EQ(preferences.at("Name"), "a b \xC3\xA9"); // UTF-8 of U+00E9
    const auto unit =
        HiveValues(hives.user, {"Software", "Kavro", "PellixTest", "Preferences", "Unit"});
    // Negative numbers are stored as their unsigned 32-bit pattern, so -7 is 4294967289 in the
    // file; the cast to int above brings it back.
    EXPECT_EQ(unit.at("Count"), std::to_string(static_cast<DWORD>(-7)));
    EXPECT_EQ(unit.at("Big"), "123456");
}

TEST(RecentFiles, KeepsSixMostRecentFirstAndReadsThemBack)
{
    TempHives hives;
    {
        TestApp app;
        app.SetRegistryKey(L"Kavro");
        app.LoadStdProfileSettings(6);
        ASSERT_NE(app.m_pRecentFileList, nullptr);
        CRecentFileList& list = *app.m_pRecentFileList;
        EXPECT_EQ(list.GetSize(), 6);
        for (int i = 1; i <= 7; ++i)
            app.AddToRecentFileList((L"/p/f" + std::to_wstring(i) + L".pxs").c_str());
        // The 7th pushed out the oldest.
        const std::vector<std::wstring> expected = {L"/p/f7.pxs", L"/p/f6.pxs", L"/p/f5.pxs",
                                                    L"/p/f4.pxs", L"/p/f3.pxs", L"/p/f2.pxs"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(list[i], expected[static_cast<std::size_t>(i)]);
        // Re-adding moves to the top without duplicating.
        list.Add(L"/p/f4.pxs");
        // Just the entries ahead of f4 shift down: f7, f6, f5, f4, f3, f2 becomes f4, f7, f6, f5,
        // f3, f2.
        const std::vector<std::wstring> moved = {L"/p/f4.pxs", L"/p/f7.pxs", L"/p/f6.pxs",
                                                 L"/p/f5.pxs", L"/p/f3.pxs", L"/p/f2.pxs"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(list[i], moved[static_cast<std::size_t>(i)]);
        // Valid indexes run from 0 to 5 for a list of size 6; both neighbours of that range throw.
        EXPECT_THROW((void)list[6], CInvalidArgException);
        EXPECT_THROW((void)list[-1], CInvalidArgException);
        app.SaveStdProfileSettings();
        const auto stored =
            HiveValues(hives.user, {"Software", "Kavro", "PellixTest", "Recent File List"});
        // Stored names count from 1, so File1 is `list[0]` and File6 is `list[5]`.
        EXPECT_EQ(stored.at("File1"), "/p/f4.pxs");
        EXPECT_EQ(stored.at("File6"), "/p/f2.pxs");
    }
    // The first app is gone by now, so these entries can come from nowhere but the hive.
    TestApp again;
    again.SetRegistryKey(L"Kavro");
    again.LoadStdProfileSettings(6);
    const CRecentFileList& list = *again.m_pRecentFileList;
    EXPECT_EQ(list[0], L"/p/f4.pxs");
    EXPECT_EQ(list[5], L"/p/f2.pxs");
}

TEST(RecentFiles, ShortListLeavesEmptyEntries)
{
    TempHives hives;
    TestApp app;
    app.SetRegistryKey(L"Kavro");
    app.LoadStdProfileSettings(6);
    app.AddToRecentFileList(L"/p/a.pxs");
    // An empty path is not inserted: the earlier file stays at the top, and unused slots within
    // the size read as empty text instead of throwing.
    app.AddToRecentFileList(L"");
    EXPECT_EQ((*app.m_pRecentFileList)[0], L"/p/a.pxs");
    EXPECT_TRUE((*app.m_pRecentFileList)[1].empty());
}

class FailingStart : public TestApp
{
public:
    BOOL InitInstance() override
    {
        ++inits;
        ExitInstance(); // what a start-up that reports its failure does
        return FALSE;
    }
    int ExitInstance() override
    {
        ++exits;
        return CWinAppEx::ExitInstance();
    }
    int inits = 0;
    int exits = 0;
};

TEST(Run, ExitInstanceRunsAfterAFailedStartAndTwiceIsHarmless)
{
    TempHives hives;
    FailingStart app;
    ASSERT_EQ(AfxGetApp(), &app);
    app.SetRegistryKey(L"Kavro");
    app.LoadStdProfileSettings(6);
    app.AddToRecentFileList(L"/p/kept.pxs");
    // argv takes `char*`, so the name needs a writable array; a string literal would not convert.
    char program[] = "pellix";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), 0);
    EXPECT_EQ(app.inits, 1);
    // One exit comes from InitInstance itself, the other from AfxWinMain after the start returned
    // FALSE.
    EXPECT_EQ(app.exits, 2);
    const auto stored =
        HiveValues(hives.user, {"Software", "Kavro", "PellixTest", "Recent File List"});
    // The test makes no SaveStdProfileSettings call of its own, yet the entry must be in the hive
    // once the run is over.
    EXPECT_EQ(stored.at("File1"), "/p/kept.pxs");
}

TEST(Run, QuitEndsTheLoopAndExitInstanceGivesItsCode)
{
    class QuitAtOnce : public TestApp
    {
    public:
        BOOL InitInstance() override
        {
            // Posted before the loop starts, so the quit is already waiting when the loop first
            // looks for a message, and its code 3 becomes the result of the run.
            PostQuitMessage(3);
            return TRUE;
        }
    };
    QuitAtOnce app;
    EXPECT_EQ(AfxWinMain(0, nullptr), 3);
}

TEST(Run, ClosingTheMainWindowEndsTheLoopAndTheApplicationForgetsIt)
{
    class OneFrame : public TestApp
    {
    public:
        BOOL InitInstance() override
        {
            // Must be on the heap, since the frame deletes itself when its window ends.
            auto* frame = new CFrameWnd();
            if (!frame->Create(nullptr, L"main"))
                return FALSE;
            m_pMainWnd = frame;
            // Posted, not sent: the close waits in the queue until the loop runs, so InitInstance
            // still returns with a live main window.
            frame->PostMessage(WM_CLOSE);
            return TRUE;
        }
        int ExitInstance() override
        {
            mainWindowAtExit = m_pMainWnd;
            return TestApp::ExitInstance();
        }
        // A non-null marker that is not dereferenced. Finding null afterwards proves that
        // ExitInstance ran and saw the pointer already cleared.
        CWnd* mainWindowAtExit = reinterpret_cast<CWnd*>(1);
    };
    Kavro::Mfc::UseHeadlessBackend();
    OneFrame app;
    EXPECT_EQ(AfxWinMain(0, nullptr), 0);
    // The frame deleted itself when its window ended; the application must not keep it.
    EXPECT_EQ(app.mainWindowAtExit, nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST(Run, NoApplicationObject)
{
    // Relies on the apps of earlier tests having withdrawn themselves when destroyed.
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(AfxWinMain(0, nullptr), -1);
}

TEST(MessageBoxes, AnsweredByTheScriptAndRecordedWithTheIcon)
{
    auto boxes = std::make_shared<ScriptedMessageBox>();
    boxes->answers = {IDYES, IDNO};
    ScopedService<Kavro::Win32::IMessageBox> scoped(boxes);
    TestApp app;
    EXPECT_EQ(AfxMessageBox(L"Save?", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(AfxMessageBox(L"Again?", MB_YESNO | MB_ICONWARNING), IDNO);
    ASSERT_EQ(boxes->calls.size(), 2u);
    EXPECT_EQ(boxes->calls[0].text, L"Save?");
    EXPECT_EQ(boxes->calls[0].caption, L"PellixTest");
    EXPECT_EQ(boxes->calls[0].type, MB_YESNO | MB_ICONQUESTION);
    // The mask keeps the icon bits and drops the buttons: 0x34 & 0xF0 is 0x30, which is
    // MB_ICONWARNING.
    EXPECT_EQ(boxes->calls[1].type & 0xF0u, MB_ICONWARNING);
}

TEST(FileDialogs, PassesTheRequestAndAddsTheDefaultExtension)
{
    auto dialogs = std::make_shared<ScriptedFileDialog>();
    // Answers are used in order: a path means the user accepted, `nullopt` means the dialog was
    // cancelled.
    dialogs->answers = {std::wstring(L"/home/u/new model"), std::nullopt};
    ScopedService<Kavro::Win32::IFileDialog> scoped(dialogs);

    CFileDialog save(FALSE, L"pxs", L"*.pxs", 0x1806, L"Pellix files(*.pxs)|*.pxs||");
    EXPECT_EQ(save.m_ofn.Flags, 0x1806u);
    ASSERT_EQ(save.DoModal(), IDOK);
    // The scripted answer has no extension, so the default one is appended, and the file name and
    // extension getters reflect the completed path.
    EXPECT_EQ(save.GetPathName(), L"/home/u/new model.pxs");
    EXPECT_EQ(save.GetFileName(), L"new model.pxs");
    EXPECT_EQ(save.GetFileExt(), L"pxs");
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_FALSE(dialogs->requests[0].open);
    EXPECT_EQ(dialogs->requests[0].defaultExtension, L"pxs");
    EXPECT_EQ(dialogs->requests[0].filter, L"Pellix files(*.pxs)|*.pxs||");
    EXPECT_EQ(dialogs->requests[0].path, L"*.pxs");

    CFileDialog open(TRUE, L"pxs", L"*.pxs", 0x1806, L"Pellix files(*.pxs)|*.pxs||");
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_TRUE(open.GetPathName().empty());
    EXPECT_TRUE(dialogs->requests[1].open);
}

TEST(JumpList, RecordsAndDoesNothingElse)
{
    // The record is shared by the whole class, so calls left by another list would otherwise show
    // up in the comparison.
    CJumpList::ClearRecordedCalls();
    {
        CJumpList list(TRUE);
        EXPECT_TRUE(list.InitializeList());
        EXPECT_TRUE(list.AddKnownCategory(KDC_FREQUENT));
        EXPECT_TRUE(list.AddKnownCategory(KDC_RECENT));
        EXPECT_TRUE(list.AddTask(L"https://example.com/", L"", L"Visit", nullptr, 0));
        EXPECT_TRUE(list.CommitList());
    }
    // Arguments are joined with bars, and both the empty string and the null pointer leave an
    // empty field. The comparison comes after the list is destroyed, so it also shows that
    // destruction records nothing.
    const std::vector<std::wstring> expected = {
        L"InitializeList", L"AddKnownCategory|1", L"AddKnownCategory|2",
        L"AddTask|https://example.com/||Visit||0", L"CommitList"};
    EXPECT_EQ(CJumpList::RecordedCalls(), expected);
}

} // namespace
