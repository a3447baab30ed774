// Start-up and shutdown of the browser context on the fake engine.

#include "BrowserTestSupport.h"
#include "browser/KavroCefApp.h"
#include "win32/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace
{

using Kavro::Browser::Testing::BrowserTest;
using Kavro::Browser::Testing::EndedProcess;
using ChromiumContextTest = BrowserTest;

// Turns each CefString into a std::string, keeping the order, so that a whole argument list can be
// compared with a vector literal in one check.
std::vector<std::string> Texts(const std::vector<CefString>& values)
{
    std::vector<std::string> out;
    for (const CefString& value : values)
        out.push_back(value.ToString());
    return out;
}

// These are the values of a settings object nobody has touched, not those of ProgramSettings.
// Other tests lean on them: ProgramSettings never sets a port, so the 8081 expected after a start
// comes from here.
TEST_F(ChromiumContextTest, DefaultSettings)
{
    const ChromiumContextSettings settings;
    EXPECT_TRUE(settings.printPreviewPdfPath.empty());
    EXPECT_EQ(settings.remoteDebuggingPort, 8081);
    EXPECT_EQ(settings.cacheFolderPrefix, L"kavro_chromium_cache_");
    EXPECT_FALSE(settings.customSchemeEnabled);
    EXPECT_TRUE(settings.customSchemeName.empty());
    EXPECT_TRUE(settings.customSchemeFolder.empty());
}

TEST_F(ChromiumContextTest, AStartUpHandsTheEngineWhatItNeeds)
{
    // Set before Init, because the start reads the locale through the fixture's environment
    // reader. The code set is cut off, so en_GB.UTF-8 reaches the engine as en_GB.
    environment["LANG"] = "en_GB.UTF-8";
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    EXPECT_TRUE(CChromiumCtrl::chromiumContext.initialized);

    // Comparing the whole vector fixes the order of the switches as well as the set. The first
    // entry is the program path the fixture put on the command line.
    EXPECT_EQ(
        Texts(engine.BrowserCommandLine()->GetArgv()),
        (std::vector<std::string>{"/opt/kavro/pellix", "--external-message-pump",
                                  "--disable-stack-profiler", "--uncaught-exception-stack-size=0",
                                  "--force-light-mode=1", "--disable-profiling"}));
    // A child process has a command line of its own: this switch is expected on the renderer's and
    // is absent from the browser's list above.
    EXPECT_TRUE(engine.LaunchChildProcess("renderer")->HasSwitch("winhttp-proxy-resolver"));
    ASSERT_EQ(engine.RegisteredSchemes().size(), 1u);
    EXPECT_EQ(engine.RegisteredSchemes()[0].first.ToString(), "pellix");
    EXPECT_EQ(engine.RegisteredSchemes()[0].second, 89);

    const CefSettings& settings = engine.Settings();
    EXPECT_EQ(settings.no_sandbox, 1);
    // With the external pump the host calls the engine's work steps itself, so the engine must not
    // also run a message loop on its own thread.
    EXPECT_EQ(settings.external_message_pump, 1);
    EXPECT_EQ(settings.multi_threaded_message_loop, 0);
    EXPECT_EQ(settings.log_severity, 99);
    // The expected port depends on the build the test runs in, so the check holds in both kinds:
    // 8081 in a development build, 0 in any other.
    EXPECT_EQ(settings.remote_debugging_port, Kavro::Browser::IsDevelopmentBuild() ? 8081 : 0);
    EXPECT_TRUE(settings.browser_subprocess_path.empty());
    EXPECT_TRUE(settings.user_agent.empty());
    EXPECT_EQ(settings.locale.ToString(), "en_GB");
    EXPECT_EQ(settings.accept_language_list.ToString(), "en_GB");

    // The folder's name is partly random, so it is checked piece by piece: where it lies, its
    // length, its prefix and the characters of the rest.
    const std::filesystem::path cache = settings.root_cache_path.ToWString();
    EXPECT_EQ(cache.parent_path(), std::filesystem::temp_directory_path());
    const std::string name = cache.filename().string();
    const std::string prefix = "kavro_chromium_cache_";
    // The prefix has 21 characters, so the name must have 37. This has to be an ASSERT: with a
    // name shorter than the prefix, the iterator arithmetic below would run past the end of the
    // string.
    ASSERT_EQ(name.size(), prefix.size() + 16) << name;
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                            [](char c)
                            { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
        << name;
    // The word struct is needed, because the function stat hides the type of the same name.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(cache.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits that st_mode also carries. What is left must give the
    // owner full access and everybody else none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ChromiumContextTest, TheSchemeIsRegisteredOnlyWhenEnabledAndNamed)
{
    struct Case
    {
        const char* name;
        bool enabled;
        const wchar_t* scheme;
        std::size_t registered;
    } cases[] = {
        {"enabled and named", true, L"Pellix", 1},
        {"disabled", false, L"pellix", 0},
        {"enabled without a name", true, L"", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto settings = ProgramSettings();
        settings.customSchemeEnabled = c.enabled;
        settings.customSchemeName = c.scheme;
        // The start succeeds in all three cases: a scheme that is off or unnamed is no error,
        // there is just nothing to register.
        ASSERT_TRUE(CChromiumCtrl::Init(settings));
        // The count is for this start alone. The second case expects 0 right after the first
        // registered one, so registrations must not pile up over the restarts.
        ASSERT_EQ(engine.RegisteredSchemes().size(), c.registered);
        EXPECT_EQ(engine.SchemeFactory(c.scheme) != nullptr, c.registered == 1)
            << "the file server comes with the scheme";
        if (c.registered)
        {
            // The first case is written with a capital P, which shows that registration passes the
            // name on as the settings spell it.
            EXPECT_EQ(engine.RegisteredSchemes()[0].first.ToWString(), c.scheme);
        }
        // Without this the next Init would find a running context and keep the old settings, and
        // the case would test its predecessor.
        CChromiumCtrl::Shutdown();
    }
}

TEST_F(ChromiumContextTest, TheLocaleComesFromTheEnvironment)
{
    // LC_ALL is asked first, then LC_MESSAGES, then LANG, and an empty variable counts as unset.
    // The first one with a value decides alone: POSIX in LC_ALL gives no locale even though LANG
    // names en_GB. What follows a dot or an at sign is dropped, so de_DE@euro becomes de_DE.
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> variables;
        const char* locale;
    } cases[] = {
        {"LANG with a code set", {{"LANG", "en_GB.UTF-8"}}, "en_GB"},
        {"LC_ALL first", {{"LC_ALL", "de_DE@euro"}, {"LANG", "en_GB.UTF-8"}}, "de_DE"},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "fr_CA"}, {"LANG", "en_GB"}}, "fr_CA"},
        {"empty LC_ALL is skipped", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "en_US"},
        {"C", {{"LANG", "C"}}, ""},
        {"POSIX", {{"LC_ALL", "POSIX"}, {"LANG", "en_GB"}}, ""},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, ""},
        {"nothing", {}, ""},
        {"garbage", {{"LANG", "../../x"}}, ""},
        {"language only", {{"LANG", "de"}}, "de"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Assigning the whole map, rather than adding to it, keeps an LC_ALL of an earlier case
        // from overruling the LANG of a later one.
        environment = c.variables;
        // The function is checked on its own first, then through a start, which must hand the same
        // text to both engine settings.
        EXPECT_EQ(Kavro::Browser::LocaleFromEnvironment(), c.locale);
        ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
        EXPECT_EQ(engine.Settings().locale.ToString(), c.locale);
        EXPECT_EQ(engine.Settings().accept_language_list.ToString(), c.locale);
        CChromiumCtrl::Shutdown();
    }
}

TEST_F(ChromiumContextTest, DebuggingIsOffOutsideDevelopmentBuilds)
{
    // The kind of build is a parameter here, so both outcomes can be checked whichever way the
    // tests were built.
    EXPECT_EQ(Kavro::Browser::RemoteDebuggingPortFor(8081, true), 8081);
    EXPECT_EQ(Kavro::Browser::RemoteDebuggingPortFor(8081, false), 0);
    EXPECT_EQ(Kavro::Browser::RemoteDebuggingPortFor(9222, false), 0);
}

TEST_F(ChromiumContextTest, FailuresCarryTheirTexts)
{
    // A sub-process ends in Init with its exit code, whatever it is.
    for (int code : {0, 3, -1})
    {
        SCOPED_TRACE(code);
        Kavro::Win32::SetProcessCommandLine(L"/opt/kavro/pellix --type=renderer");
        // CefExecuteProcess also returns -1 when it is called in a browser process, so that code
        // alone does not tell a sub-process. Init must throw for it just as for 0 and 3.
        engine.SetSubProcessExitCode(code);
        try
        {
            // Init reports this by throwing, not by returning false, so reaching the next line is
            // itself the failure.
            CChromiumCtrl::Init(ProgramSettings());
            ADD_FAILURE() << "a sub-process must not start a browser context";
        }
        catch (const ChromiumContextInitFailed& failure)
        {
            EXPECT_EQ(std::string(failure.what()),
                      "CefExecuteProcess returned " + std::to_string(code));
            EXPECT_EQ(failure.ExitCode(), code);
        }
        EXPECT_FALSE(CChromiumCtrl::chromiumContext.initialized);
    }
    // Back to a browser process. With the renderer's command line still in place, Init would end
    // as a sub-process and never get to the failing CefInitialize.
    Kavro::Win32::SetProcessCommandLine(L"/opt/kavro/pellix");

    engine.FailInitialize(true);
    try
    {
        CChromiumCtrl::Init(ProgramSettings());
        ADD_FAILURE() << "expected a failure";
    }
    catch (const ChromiumContextInitFailed& failure)
    {
        EXPECT_STREQ(failure.what(), "CefInitialize failed");
        // The missing exit code is how a caller tells a failed engine start from a sub-process
        // that has done its work.
        EXPECT_FALSE(failure.ExitCode().has_value());
    }
    EXPECT_FALSE(CChromiumCtrl::chromiumContext.initialized);
    // The engine still holds the settings of the failed attempt, which is how the test learns the
    // folder's name.
    EXPECT_FALSE(std::filesystem::exists(engine.Settings().root_cache_path.ToWString()))
        << "a failed start leaves no cache folder behind";
    engine.FailInitialize(false);

    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    try
    {
        // Start is called directly because Init would not complain: on a running context it
        // returns true and changes nothing, while Start throws.
        CChromiumCtrl::chromiumContext.Start(ProgramSettings());
        ADD_FAILURE() << "expected a failure";
    }
    catch (const ChromiumContextInitFailed& failure)
    {
        EXPECT_STREQ(failure.what(), "CChromiumContext is already initialized");
    }
}

TEST_F(ChromiumContextTest, ASecondInitKeepsTheFirstSettings)
{
    auto first = ProgramSettings();
    first.customSchemeFolder = L"/first";
    ASSERT_TRUE(CChromiumCtrl::Init(first));
    auto second = ProgramSettings();
    second.customSchemeFolder = L"/second";
    second.remoteDebuggingPort = 1;
    // True means that a context is running, not that these settings were taken. The checks below
    // find the folder and the port of the first call.
    EXPECT_TRUE(CChromiumCtrl::Init(second));
    EXPECT_EQ(CChromiumCtrl::chromiumContext.settings.customSchemeFolder, L"/first");
    EXPECT_EQ(CChromiumCtrl::chromiumContext.settings.remoteDebuggingPort, 8081);
    const auto events = engine.Events();
    // Counts how often the engine was really started, which the unchanged settings alone would not
    // prove.
    EXPECT_EQ(std::count(events.begin(), events.end(), "Initialize"), 1);
}

TEST_F(ChromiumContextTest, ShutdownRunsTenStepsThenStopsAndRemovesTheFolder)
{
    CChromiumCtrl::Shutdown();
    EXPECT_TRUE(engine.Events().empty()) << "Shutdown before Init does nothing";

    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    const std::filesystem::path firstFolder = engine.Settings().root_cache_path.ToWString();
    // Starting leaves events of its own, so the shutdown's events are counted from here on.
    const std::size_t before = engine.Events().size();
    CChromiumCtrl::Shutdown();
    auto events = engine.Events();
    // Ten work steps and the final Shutdown make eleven new events. The loop checks the ten from
    // index before, and the last event must be the stop, so no work step may follow it.
    ASSERT_EQ(events.size(), before + 11);
    for (std::size_t i = before; i < before + 10; ++i)
        EXPECT_EQ(events[i], "DoMessageLoopWork");
    EXPECT_EQ(events.back(), "Shutdown");
    EXPECT_FALSE(CChromiumCtrl::chromiumContext.initialized);
    EXPECT_FALSE(std::filesystem::exists(firstFolder));

    CChromiumCtrl::Shutdown();
    EXPECT_EQ(engine.Events().size(), before + 11) << "a second Shutdown does nothing";

    // A context can be started again after a shutdown, and it gets a new folder instead of the old
    // name.
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    const std::filesystem::path secondFolder = engine.Settings().root_cache_path.ToWString();
    EXPECT_NE(firstFolder, secondFolder);
    EXPECT_TRUE(std::filesystem::is_directory(secondFolder));
    CChromiumCtrl::Shutdown();
    EXPECT_FALSE(std::filesystem::exists(secondFolder));
}

// The end of the program must not end it: whatever one of its steps throws (here each work step
// throws what a read of a vanished process's file throws) is logged, and the engine is still
// stopped and the cache folder removed.
TEST_F(ChromiumContextTest, AShutdownStepThatThrowsIsLoggedAndTheRestStillRuns)
{
    ASSERT_TRUE(CChromiumCtrl::Init(ProgramSettings()));
    const std::filesystem::path folder = engine.Settings().root_cache_path.ToWString();
    // Makes sure the folder was there, so that its absence at the end proves a removal.
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // Installed after Init, so that only the work steps of the shutdown throw.
    engine.SetWorkStepHook(
        []
        {
            throw std::ios_base::failure("basic_filebuf::underflow error reading the file",
                                         std::error_code(ESRCH, std::generic_category()));
        });
    std::vector<std::string> logged;
    auto previousSink = Kavro::Win32::SetLogSink(
        [&](Kavro::Win32::LogLevel, const std::string& line) { logged.push_back(line); });

    EXPECT_NO_THROW(CChromiumCtrl::Shutdown());
    // The sink writes to a local vector, so it has to be taken out before the test returns. The
    // hook is cleared too, because the fixture's destructor calls Shutdown again.
    Kavro::Win32::SetLogSink(previousSink);
    engine.SetWorkStepHook(nullptr);

    const auto events = engine.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Shutdown"), 1);
    EXPECT_FALSE(CChromiumCtrl::chromiumContext.initialized);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the cache folder was left";
    ASSERT_FALSE(logged.empty());
    // Only the first line is examined, for the text of the exception. How many lines the ten
    // failing steps produce is left open.
    EXPECT_NE(logged.front().find("basic_filebuf::underflow error reading the file"),
              std::string::npos)
        << logged.front();
}

TEST_F(ChromiumContextTest, CacheFoldersAreNewAndPrivate)
{
    const auto a = Kavro::Browser::CreateCacheFolder(L"px_test_cache_");
    const auto b = Kavro::Browser::CreateCacheFolder(L"px_test_cache_");
    EXPECT_NE(a, b);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(a.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Each carries the id of the process that made it.
    std::ifstream owner(a / Kavro::Browser::kCacheOwnerFile);
    // The empty braces make the end-of-stream iterator, so the file is read whole: the process id
    // and one line end, nothing more.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(owner), {}),
              std::to_string(::getpid()) + "\n");
    // These folders were made without a context, so no Shutdown removes them.
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
    // The prefix becomes part of a folder name. A slash in it would place the folder somewhere
    // else than directly in the temporary folder, so it is refused.
    EXPECT_THROW(Kavro::Browser::CreateCacheFolder(L"../escape_"), std::invalid_argument);
    EXPECT_THROW(Kavro::Browser::CreateCacheFolder(L"a/b"), std::invalid_argument);
}

TEST_F(ChromiumContextTest, StartingRemovesTheCacheFoldersOfRunsThatHaveEnded)
{
    namespace fs = std::filesystem;
    // A prefix of this test's own, so that no real folder of the temporary folder is touched.
    const std::string prefix = "px_sweep_" + std::to_string(::getpid()) + "_";
    // Two owners with a known state: a child that has already been reaped stands for an ended run,
    // and this test's own process for a running one.
    const std::string ended = std::to_string(EndedProcess());
    const std::string self = std::to_string(::getpid());
    const std::string random = "abcdefghij012345";
    struct Case
    {
        std::string name;
        const char* owner; // what the owner file holds; null for no file
        std::string ownerText;
        bool removed;
    };
    // A folder goes only if its name is the prefix plus exactly sixteen lower-case letters or
    // digits and its owner file holds the id of an ended process. Each case that stays breaks one
    // of these conditions: 99999999999999999999, for instance, does not fit in 64 bits, and
    // abcdefghij01234 is one character short. Whenever the owner is in doubt the folder is kept.
    const Case cases[] = {
        {prefix + random, "ended run", ended + "\n", true},
        {prefix + "0123456789abcdef", "ended run without a line end", ended, true},
        {prefix + "zzzzzzzzzzzzzzzz", "a running copy", self + "\n", false},
        {prefix + "yyyyyyyyyyyyyyyy", nullptr, "", false},
        {prefix + "xxxxxxxxxxxxxxxx", "not a number", "x" + ended + "\n", false},
        {prefix + "wwwwwwwwwwwwwwww", "process 0", "0\n", false},
        {prefix + "vvvvvvvvvvvvvvvv", "too long a number", "99999999999999999999\n", false},
        {prefix + "abcdefghij01234", "fifteen characters", ended + "\n", false},
        {prefix + "ABCDEFGHIJ012345", "upper case", ended + "\n", false},
        {"px_other_" + random, "another prefix", ended + "\n", false},
    };
    const fs::path temporary = fs::temp_directory_path();
    for (const Case& c : cases)
    {
        fs::create_directory(temporary / c.name);
        // With something inside, a folder can only be removed recursively.
        fs::create_directory(temporary / c.name / "Cache");
        // The pointer only decides whether an owner file is written. Its content is ownerText.
        if (c.owner != nullptr)
            std::ofstream(temporary / c.name / Kavro::Browser::kCacheOwnerFile) << c.ownerText;
    }
    // A link named like a left folder is never followed, nor removed.
    const fs::path target = temporary / (prefix + "target");
    // The target's own name has only six characters after the prefix, so the sweep has no reason
    // to take it directly. Its owner has ended and the link's name has the right form, so being a
    // link is all that protects it.
    fs::create_directory(target);
    std::ofstream(target / Kavro::Browser::kCacheOwnerFile) << ended << "\n";
    fs::create_directory_symlink(target, temporary / (prefix + "llllllllllllllll"));

    auto settings = ProgramSettings();
    settings.cacheFolderPrefix = std::wstring(prefix.begin(), prefix.end());
    ASSERT_TRUE(CChromiumCtrl::Init(settings));
    // Copied while the context runs, since the path is needed again after the shutdown.
    const fs::path own = CChromiumCtrl::chromiumContext.cacheFolder;
    EXPECT_TRUE(fs::is_directory(own)) << "this start's own folder stays";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(temporary / c.name), !c.removed);
    }
    EXPECT_TRUE(fs::is_symlink(temporary / (prefix + "llllllllllllllll")));
    EXPECT_TRUE(fs::exists(target / Kavro::Browser::kCacheOwnerFile));
    CChromiumCtrl::Shutdown();
    EXPECT_FALSE(fs::exists(own));
    for (const Case& c : cases)
        fs::remove_all(temporary / c.name);
    // Removes the link itself and leaves its target for the next line.
    fs::remove(temporary / (prefix + "llllllllllllllll"));
    fs::remove_all(target);
}

} // namespace
