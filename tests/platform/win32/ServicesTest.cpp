/*
 * Checks the services through which the program reaches the desktop: links, files, child
 * processes, message boxes, the clipboard and file dialogs. Many tests put a recording or scripted
 * double in place with ScopedService, go through the public function or GetService, and then read
 * what the double recorded and what CapturedLog collected. The double has to be installed before
 * the call under test, and the test keeps its own shared pointer so it can read the record. Two
 * process tests run a real helper program instead and read back the file it writes.
 */
#include "win32/Services.h"
#include "BuildTree.h"
#include "TestSupport.h"
#include "win32/ServiceDoubles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace Kavro::Win32
{
namespace
{

using Testing::CapturedLog;
using ::testing::HasSubstr;
using Testing::RecordingFileOpener;
using Testing::RecordingProcessLauncher;
using Testing::RecordingUrlOpener;
using Testing::ScopedService;
using Testing::TempFolder;

TEST(UrlOpener, OnlyAbsoluteHttpHttpsAndMailtoAreOpened)
{
    // The accepted rows show that the scheme is matched without case and that user, port and
    // bracketed address are allowed. The refused rows cover other schemes, a missing scheme, an
    // authority whose host is empty even with a user or port around it, and a space, control
    // character or non-ASCII byte in the text.
    const struct
    {
        const char* url;
        bool opened;
    } table[] = {
        {"https://www.example.com", true},
        {"http://localhost:8080/page?x=1#top", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"https://user@example.com/", true},
        {"https://[::1]:9000/", true},
        {"mailto:someone@example.com", true},
        {"MailTo:someone@example.com?subject=Pellix", true},
        {"", false},
        {"www.example.com", false},
        {"//example.com/x", false},
        {"/etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://example.com/x", false},
        {"pellix://app/index.html", false},
        {"https:example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"https://user@/x", false},
        {"https://:80/", false},
        {"https://[]/", false},
        {"mailto:", false},
        {"https://exa mple.com/", false},
        {"https://example.com/\nSecond-Line: x", false},
        {"https://example.com/\x7f", false},
        {"https://example.com/\xc3\xbc", false},
        {"-https://example.com", false},
        {"1http://example.com", false},
    };
    auto opener = std::make_shared<RecordingUrlOpener>();
    ScopedService<IUrlOpener> scoped(opener);
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.url);
        // One opener serves all the rows, so its list is emptied each time; otherwise the second
        // accepted row would find two URLs. The log is new for each row for the same reason: an
        // earlier refusal must not satisfy a later check.
        opener->urls.clear();
        CapturedLog log;
        EXPECT_EQ(OpenUrl(std::string_view(row.url)), row.opened);
        // The check alone must agree with the function that opens. It runs before the log is read,
        // so for an accepted URL neither call may log.
        EXPECT_EQ(IsOpenableUrl(row.url), row.opened);
        if (row.opened)
        {
            EXPECT_EQ(opener->urls, std::vector<std::string>{row.url});
            EXPECT_EQ(log.Text(), "");
        }
        else
        {
            EXPECT_TRUE(opener->urls.empty());
            EXPECT_THAT(log.Text(), HasSubstr("refused to open a link"));
        }
    }
    // A long URL is refused as a whole.
    EXPECT_FALSE(OpenUrl("https://example.com/" + std::string(9000, 'a')));
    // Wide text (the page's) is checked the same way.
    EXPECT_TRUE(OpenUrl(std::wstring_view(L"https://example.com/")));
    // This is the same letter as in the \xc3\xbc row, now as one wide character.
    EXPECT_FALSE(OpenUrl(std::wstring_view(L"https://example.com/\u00fc")));
    // A plain web URL is what the settings accept for hosts; mailto is not one.
    EXPECT_TRUE(IsWebUrl("https://analytics.example.com"));
    EXPECT_FALSE(IsWebUrl("mailto:someone@example.com"));
}

TEST(UrlOpener, OpenerFailureIsReported)
{
    auto opener = std::make_shared<RecordingUrlOpener>();
    // The URL itself is acceptable, so the false result can only come from the opener. The single
    // recorded URL shows that it was asked, and asked once.
    opener->result = false;
    ScopedService<IUrlOpener> scoped(opener);
    EXPECT_FALSE(OpenUrl(std::string_view("https://example.com/")));
    EXPECT_EQ(opener->urls.size(), 1u);
}

// Splits the helper's output at its NUL bytes. Each argument, the last included, is expected to
// end with one. An empty file gives an empty list.
std::vector<std::string> ReadArguments(const std::filesystem::path& file)
{
    const std::string text = Testing::ReadFile(file);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size())
    {
        // Two NULs in a row make end equal to start, which yields an empty string, so an empty
        // argument keeps its place in the list.
        const std::size_t end = text.find('\0', start);
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

TEST(ProcessLaunch, ArgumentsArriveUnchanged)
{
    TempFolder folder;
    const auto out = folder.path() / "args";
    // A shell or a joined command line would alter these: "two words" would split, "*" would
    // expand, "$(id)" would run and "" would vanish.
    const std::vector<std::string> arguments = {"two words",
                                                "\"double quoted\"",
                                                "'single quoted'",
                                                "a;b",
                                                "; rm -rf /",
                                                "$(id)",
                                                "`id`",
                                                "back\\slash",
                                                "*",
                                                "",
                                                "-n",
                                                "\xc3\xbc tf-8"};
    // The helper takes the name of its output file first and dumps what follows. The program's own
    // name is not part of this list.
    std::vector<std::string> argv = {out.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    LaunchOptions options;
    // The exit status and the output file are read right after the call, so the child must have
    // finished by then.
    options.wait = true;
    const LaunchResult result =
        LaunchProcess(Kavro::Tests::InBuildTree(PX_ARGV_DUMP).string(), argv, options);
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_GT(result.process, 0);
    // The helper exits with the number of arguments after the output name, 12 here.
    EXPECT_EQ(result.exitStatus, static_cast<int>(arguments.size()));
    EXPECT_EQ(ReadArguments(out), arguments);
}

TEST(ProcessLaunch, WorkingFolderAndEnvironmentAreTheOnesGiven)
{
    TempFolder folder;
    LaunchOptions options;
    options.wait = true;
    options.workingFolder = folder.path();
    options.environment = std::vector<std::string>{"ONLY=this"};
    // A relative output name lands in the working folder.
    const LaunchResult result = LaunchProcess(Kavro::Tests::InBuildTree(PX_ARGV_DUMP).string(),
                                              {"relative-out", "x"}, options);
    ASSERT_TRUE(result.started);
    // Just "x" counts, since the output name is left out of the number.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(ReadArguments(folder.path() / "relative-out"), std::vector<std::string>{"x"});
}

TEST(ProcessLaunch, RelativeOrMissingProgramsDoNotStart)
{
    auto launcher = std::make_shared<RecordingProcessLauncher>();
    {
        // The double is in place for the first half only. Its empty call list proves that a
        // relative name is refused before any launcher is asked.
        ScopedService<IProcessLauncher> scoped(launcher);
        CapturedLog log;
        const LaunchResult refused = LaunchProcess("win32_argv_dump", {"x"});
        EXPECT_FALSE(refused.started);
        EXPECT_EQ(refused.error, EINVAL);
        EXPECT_TRUE(launcher->calls.empty());
        EXPECT_THAT(log.Text(), HasSubstr("absolute path"));
    }
    TempFolder folder;
    CapturedLog log;
    // The double is gone by now, so this goes to the default launcher. ENOENT tells a program that
    // is not there from a name refused with EINVAL.
    const LaunchResult missing = LaunchProcess(folder.path() / "no-such-program", {});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_THAT(log.Text(), HasSubstr("could not start"));
}

TEST(ProcessLaunch, DoubleRecordsTheCall)
{
    auto launcher = std::make_shared<RecordingProcessLauncher>();
    ScopedService<IProcessLauncher> scoped(launcher);
    EXPECT_TRUE(LaunchProcess("/usr/bin/true", {"a b"}).started);
    // Stops the test before calls[0] is read from an empty list.
    ASSERT_EQ(launcher->calls.size(), 1u);
    EXPECT_EQ(launcher->calls[0].program, "/usr/bin/true");
    // Arguments are recorded as separate items, so "a b" stays one entry.
    EXPECT_EQ(launcher->calls[0].arguments, std::vector<std::string>{"a b"});
}

TEST(FileOpener, OnlyExistingFilesByAbsolutePath)
{
    TempFolder folder;
    const auto file = folder.path() / "export.csv";
    // The file has to exist on disk even though the opener is a double, because OpenWrittenFile
    // refuses missing files itself.
    Testing::WriteFile(file, "a,b\n");
    auto opener = std::make_shared<RecordingFileOpener>();
    ScopedService<IFileOpener> scoped(opener);
    CapturedLog log;
    EXPECT_TRUE(OpenWrittenFile(file));
    EXPECT_FALSE(OpenWrittenFile("export.csv"));
    EXPECT_FALSE(OpenWrittenFile(folder.path() / "missing.csv"));
    EXPECT_FALSE(OpenWrittenFile(folder.path()));
    // Of the four calls only the first got through; the relative name, the missing file and the
    // folder never reached the opener.
    EXPECT_EQ(opener->files, std::vector<std::filesystem::path>{file});
    EXPECT_THAT(log.Text(), HasSubstr("refused to open"));
}

TEST(MessageBox, DefaultAnswersChangeNothing)
{
    CapturedLog log;
    auto box = GetService<IMessageBox>();
    // Each answer is the one that commits to nothing: Cancel where the box has it, No for a plain
    // yes/no, Abort for abort/retry/ignore. Rows with an icon flag show that the answer follows
    // the buttons, not the whole type value.
    const struct
    {
        UINT type;
        int answer;
    } table[] = {
        {MB_OK | MB_ICONERROR, IDOK}, {MB_OKCANCEL, IDCANCEL},
        {MB_YESNOCANCEL, IDCANCEL},   {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_RETRYCANCEL, IDCANCEL},   {MB_ABORTRETRYIGNORE, IDABORT},
    };
    for (const auto& row : table)
        EXPECT_EQ(box->Show(L"Unable to open file", L"Pellix 10", row.type), row.answer)
            << row.type;
    EXPECT_THAT(log.Text(), HasSubstr("Unable to open file"));
}

TEST(MessageBox, ScriptedDoubleAnswersInTurn)
{
    auto box = std::make_shared<Testing::ScriptedMessageBox>();
    // Two answers serve three calls. The third finds the list used up and gets IDCANCEL, even
    // though an MB_OK box has no such button.
    box->answers = {IDYES, IDNO};
    ScopedService<IMessageBox> scoped(box);
    auto current = GetService<IMessageBox>();
    EXPECT_EQ(current->Show(L"one", L"c", MB_YESNO), IDYES);
    EXPECT_EQ(current->Show(L"two", L"c", MB_YESNO), IDNO);
    EXPECT_EQ(current->Show(L"three", L"c", MB_OK | MB_ICONWARNING), IDCANCEL);
    ASSERT_EQ(box->calls.size(), 3u);
    EXPECT_EQ(box->calls[2].text, L"three");
    EXPECT_EQ(box->calls[2].type, MB_OK | MB_ICONWARNING);
}

TEST(Services, ScopedServiceRestoresTheDefault)
{
    // Kept so that the same object, not merely an equal one, can be recognised after the block
    // ends.
    auto before = GetService<IClipboard>();
    {
        auto clipboard = std::make_shared<Testing::RecordingClipboard>();
        ScopedService<IClipboard> scoped(clipboard);
        EXPECT_EQ(GetService<IClipboard>(), clipboard);
        // A refused SetText reports failure, yet the double still records the text.
        clipboard->accept = false;
        EXPECT_FALSE(GetService<IClipboard>()->SetText(L"x"));
        EXPECT_EQ(clipboard->set, std::vector<std::wstring>{L"x"});
    }
    EXPECT_EQ(GetService<IClipboard>(), before);
    // The default keeps the text inside the process.
    EXPECT_TRUE(before->SetText(L"Section 1\t0.3\n"));
    EXPECT_EQ(before->GetText(), L"Section 1\t0.3\n");
}

TEST(FileDialog, DefaultCancelsAndDoubleAnswers)
{
    // The first field is false, which asks for a save dialog rather than an open one.
    FileDialogRequest request{false, L"pxs", L"Pellix files(*.pxs) | *.pxs||", L"*.pxs"};
    {
        CapturedLog log;
        EXPECT_EQ(GetService<IFileDialog>()->Show(request), std::nullopt);
    }
    auto dialog = std::make_shared<Testing::ScriptedFileDialog>();
    // The scripted nullopt stands for a user who cancels; that call is recorded like the other,
    // hence two requests.
    dialog->answers = {std::wstring(L"/home/ann/model.pxs"), std::nullopt};
    ScopedService<IFileDialog> scoped(dialog);
    EXPECT_EQ(GetService<IFileDialog>()->Show(request), L"/home/ann/model.pxs");
    EXPECT_EQ(GetService<IFileDialog>()->Show(request), std::nullopt);
    ASSERT_EQ(dialog->requests.size(), 2u);
    EXPECT_FALSE(dialog->requests[0].open);
    EXPECT_EQ(dialog->requests[0].defaultExtension, L"pxs");
}

TEST(FileDialog, FilterTextAndDefaultExtension)
{
    // A filter is a run of label and pattern pairs split at '|' and closed by "||". Spaces around
    // the separator are dropped from both parts.
    const auto single = ParseFileFilter(L"Pellix files(*.pxs) | *.pxs||");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].label, L"Pellix files(*.pxs)");
    EXPECT_EQ(single[0].patterns, std::vector<std::wstring>{L"*.pxs"});

    // Patterns within one entry are split at ';' and trimmed, so "*.csv; *.txt" gives two.
    const auto two = ParseFileFilter(L"CSV (*.csv;*.txt)|*.csv; *.txt|All files|*.*||");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].patterns, (std::vector<std::wstring>{L"*.csv", L"*.txt"}));
    EXPECT_EQ(two[1].label, L"All files");
    EXPECT_TRUE(ParseFileFilter(L"").empty());
    // A label with no pattern after it makes no entry.
    EXPECT_TRUE(ParseFileFilter(L"Label only||").empty());

    // The extension is added only when the last path component has none. A dot in a folder name
    // does not count, nor does the leading dot of ".hidden", and a path ending in a slash has no
    // file name to extend.
    const struct
    {
        const wchar_t* path;
        const wchar_t* result;
    } table[] = {
        {L"/home/ann/model", L"/home/ann/model.pxs"},
        {L"/home/ann/model.pxs", L"/home/ann/model.pxs"},
        {L"/home/ann/model.v2", L"/home/ann/model.v2"},
        {L"/home/a.b/model", L"/home/a.b/model.pxs"},
        {L"/home/ann/.hidden", L"/home/ann/.hidden.pxs"},
        {L"/home/ann/", L"/home/ann/"},
    };
    for (const auto& row : table)
        EXPECT_EQ(ApplyDefaultExtension(row.path, L"pxs"), row.result);
}

} // namespace
} // namespace Kavro::Win32
