// The program Pellix on a user's road: the real program on WebKitGTK under a virtual display,
// started from a copy beside the road fixture page (tests/e2e/page) as its "dist" folder, in
// its unattended mode so that its file dialogs answer paths this test chose. The page sends
// the road's messages and writes its verdict into the project's titles; this test watches the
// program's output folder, takes screenshots, and checks the files the road left against
// values worked out here through the facade.

#include "BuildTree.h"
#include "ProcessFiles.h"
#include "TimeLimits.h"
#include "logic/CsvBuilder.h"
#include "logic/PellixApp.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// In RaiseWindow.cpp, away from the X headers' macros.
void RaiseMainWindow();

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The limits, sized for a machine busy with other builds and multiplied by the tests' time
// factor (TimeLimits.h), which the page's own limits get too: the whole road, a moment's
// screenshot, and the end of the program's web processes after its own.
constexpr std::chrono::milliseconds kProgramLimit = 240s;
constexpr std::chrono::milliseconds kScreenshotLimit = 30s;
constexpr std::chrono::milliseconds kProcessEndLimit = 30s;
constexpr auto kPoll = 50ms;
// The banner of the page: its colour and its size in pixels.
constexpr int kBannerRed = 0x1e, kBannerGreen = 0x8c, kBannerBlue = 0x5a;
constexpr int kBannerWidth = 480, kBannerHeight = 72;
// The options of the CSV the road exports; the page sends them as the test gives them.
constexpr const char* kCsvOptions =
    R"([{"varName":"appliedLoad","id":1},{"varName":"failureLoad","id":2},)"
    R"({"varName":"appliedLoad","id":51}])";

/// The road: the steps the page runs, in order. Each name is a step of the page's STEPS.
const std::vector<std::string> kRoad = {
    "getProgramInfo",      "_new",          "_setSection",       "_addTask",
    "sendCaseDefinitions", "getResultMesh", "_getCaseDetails",   "_createCsv",
    "saveAsFile",          "_open",         "_importDxfSection", "_print",
};

bool OnRoad(const std::string& step)
{
    return std::find(kRoad.begin(), kRoad.end(), step) != kRoad.end();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

/// A file that has been written to its end: present, not empty, of the same size at two looks
/// one poll apart, and (for a PDF) ending with its end-of-file mark.
class FileWatch
{
public:
    explicit FileWatch(fs::path path, bool pdf = false) : m_path(std::move(path)), m_pdf(pdf) {}

    bool Complete()
    {
        std::error_code error;
        const auto size = fs::file_size(m_path, error);
        if (error || size == 0)
        {
            m_lastSize = 0;
            return false;
        }
        const bool steady = size == m_lastSize;
        m_lastSize = size;
        if (!steady)
            return false;
        return !m_pdf || ReadText(m_path).rfind("%%EOF") != std::string::npos;
    }

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
    bool m_pdf;
    std::uintmax_t m_lastSize = 0;
};

/// What a screenshot shows of the banner.
struct BannerSight
{
    int colours = 0; // distinct colours seen, counted up to 2
    int left = 0, top = 0, width = 0, height = 0;
    double filled = 0; // share of the bounding box in the banner's colour
};

/// Takes a picture of the whole virtual screen, keeps it as `png` and says what it shows.
std::optional<BannerSight> Screenshot(const fs::path& png)
{
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                    gdk_window_get_height(root));
    if (picture == nullptr)
        return std::nullopt;
    gdk_pixbuf_save(picture, png.c_str(), "png", nullptr, nullptr);
    const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    BannerSight sight;
    int minX = width, minY = height, maxX = -1, maxY = -1;
    long banner = 0;
    const guchar* first = pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const guchar* p = pixels + y * stride + x * channels;
            if (sight.colours < 2 && (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]))
                sight.colours = 2;
            if (near(p[0], kBannerRed) && near(p[1], kBannerGreen) && near(p[2], kBannerBlue))
            {
                ++banner;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    if (sight.colours == 0)
        sight.colours = 1;
    if (banner > 0)
    {
        sight.left = minX;
        sight.top = minY;
        sight.width = maxX - minX + 1;
        sight.height = maxY - minY + 1;
        sight.filled = static_cast<double>(banner) / (sight.width * sight.height);
    }
    g_object_unref(picture);
    return sight;
}

bool BannerShown(const BannerSight& sight)
{
    return sight.colours == 2 && std::abs(sight.width - kBannerWidth) <= 2 &&
           std::abs(sight.height - kBannerHeight) <= 2 && sight.filled >= 0.98;
}

void ExpectBannerShown(const BannerSight& sight, const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(sight.colours, 2) << "the screen is of one colour";
    EXPECT_NEAR(sight.width, kBannerWidth, 2);
    EXPECT_NEAR(sight.height, kBannerHeight, 2);
    EXPECT_GE(sight.filled, 0.98) << "the banner is covered at " << sight.left << "," << sight.top;
}

/// The text pdftotext finds in a PDF; nothing when it cannot run.
std::optional<std::string> PdfText(const fs::path& pdf, const fs::path& out)
{
    const std::string program = "/usr/bin/pdftotext";
    std::string in = pdf.string(), to = out.string();
    char* argv[] = {const_cast<char*>(program.c_str()), in.data(), to.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return ReadText(out);
}

/// This process's children that are still running (not zombies), with their names; orphans of
/// the program come here, since the test is their subreaper.
std::vector<std::string> LivingChildren()
{
    std::vector<std::string> children;
    for (const Kavro::Tests::ProcessStat& process : Kavro::Tests::MachineProcesses())
        if (process.parent == ::getpid() && process.state != 'Z')
            children.push_back(std::to_string(process.pid) + " (" + process.name + ")");
    return children;
}

void ReapZombies()
{
    int status = 0;
    while (waitpid(-1, &status, WNOHANG) > 0)
    {
    }
}

std::vector<fs::path> CacheFolders(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("kavro_chromium_cache_", 0) == 0)
            found.push_back(entry.path());
    return found;
}

std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

/// Every entry below `folder`, as paths relative to it: what a folder that should be gone
/// still holds.
std::vector<std::string> TreeListing(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
        names.push_back(fs::relative(entry->path(), folder, error).string());
    return names;
}

/// The print preview the program wrote into `folder`. Each preview has a file of its own,
/// numbered after the settings' name ("Print preview 1.pdf"), so any PDF there counts.
std::optional<fs::path> FirstPdf(const fs::path& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".pdf")
            return entry.path();
    return std::nullopt;
}

std::string JsonText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

class Road : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!gdk_init_check(nullptr, nullptr))
        {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && *ci != '\0')
                FAIL() << "no display could be started, and in CI the road must run: install "
                          "xvfb and xauth and run through scripts/xvfb-test";
            GTEST_SKIP() << "no display could be started: run through scripts/xvfb-test";
        }
        // Orphans of the program (its web processes) come to this process, so that none can
        // outlive the run unseen.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            (fs::path(base != nullptr && *base != '\0' ? base : "/tmp") / "pellix-road-XXXXXX")
                .string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Every folder the program is given, and every file it writes, may have any name.
        const std::string any = unicodeNames ? " \xC3\xA9\xCE\xA9\xCE\xBC \xE6\x96\xAD" : "";
        bin = root / ("bin" + any);
        program = bin / "Pellix";
        dist = bin / "dist";
        files = root / ("files" + any);
        dataHome = root / ("data" + any);
        configHome = root / ("config" + any);
        output = dataHome / "Kavro" / "Pellix" / "Output";
        kept = Kavro::Tests::InBuildTree(PX_ROAD_OUTPUT) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const fs::path& folder :
             {dist / "harness", files, root / "tmp", configHome, dataHome, root / "cache", kept})
            fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(kept))
            fs::remove_all(entry.path());
        fs::copy_file(Kavro::Tests::InBuildTree(PX_PELLIX_PROGRAM), program);
        const fs::path versionBlock =
            Kavro::Tests::InBuildTree(PX_PELLIX_PROGRAM).parent_path() / "application.avf";
        if (fs::exists(versionBlock))
            fs::copy_file(versionBlock, bin / "application.avf");
        for (const auto& entry : fs::directory_iterator(Kavro::Tests::InBuildTree(PX_ROAD_PAGE)))
            fs::copy_file(entry.path(), dist / entry.path().filename());
    }

    void TearDown() override
    {
        if (!root.empty())
        {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }

    /// Writes the page's road and the dialog script, runs the program to its end and checks
    /// the outcome. With a locale, the program runs under it alone ("" for none at all).
    void RunRoad(bool noise, const char* locale = nullptr)
    {
        rapidjson::Document plan(rapidjson::kObjectType);
        auto& allocator = plan.GetAllocator();
        rapidjson::Value steps(rapidjson::kArrayType);
        for (const std::string& step : kRoad)
            steps.PushBack(rapidjson::Value(step.c_str(), allocator), allocator);
        plan.AddMember("steps", steps, allocator);
        plan.AddMember("noise", noise, allocator);
        plan.AddMember("timeFactor", Kavro::Tests::TimeFactor(), allocator);
        rapidjson::Document csvOptions(&allocator);
        csvOptions.Parse(kCsvOptions);
        plan.AddMember("csvOptions", rapidjson::Value(csvOptions, allocator), allocator);
        WriteText(dist / "road.json", JsonText(plan));

        // The dialogs of the road, in order: the first save, the CSV, the last save.
        const fs::path first =
            files / (unicodeNames ? "road \"csv\" \xCE\xA9\xCE\xBC.pxs" : "road.pxs");
        const fs::path csv =
            output /
            (unicodeNames ? "road \xE6\x96\xAD\xE9\x9D\xA2 \xF0\x9F\x8F\x97.csv" : "road.csv");
        const fs::path second =
            files / (unicodeNames ? "road-verdict caf\xC3\xA9 a\\b.pxs" : "road-verdict.pxs");
        std::string script = "# the file dialogs of the road, in order\n";
        for (const std::string& step : kRoad)
        {
            if (step == "saveAsFile")
                script += first.string() + "\n";
            else if (step == "_createCsv")
                script += csv.string() + "\n";
        }
        script += second.string() + "\n";
        WriteText(root / "script.txt", script);

        const int status = RunProgram(csv, locale);
        const std::string log = ReadText(root / "pellix.log");
        WriteText(kept / "pellix.log", log);
        ASSERT_EQ(status, 0) << "the program's output:\n" << log;

        // The page's verdict, from the second file's titles.
        ASSERT_TRUE(fs::exists(second)) << log;
        rapidjson::Document verdictFile;
        verdictFile.Parse(ReadText(second).c_str());
        ASSERT_FALSE(verdictFile.HasParseError());
        ASSERT_TRUE(verdictFile.HasMember("titles") && verdictFile["titles"].IsObject());
        const auto& titles = verdictFile["titles"];
        ASSERT_TRUE(titles.HasMember("subTitle") && titles["subTitle"].IsString());
        rapidjson::Document verdict;
        verdict.Parse(titles["subTitle"].GetString());
        WriteText(kept / "verdict.json", titles["subTitle"].GetString());
        ASSERT_FALSE(verdict.HasParseError()) << titles["subTitle"].GetString();
        EXPECT_STREQ(titles["jobTitle"].GetString(), "road: pass")
            << (verdict.HasMember("failure") ? JsonText(verdict["failure"]) : std::string());
        ASSERT_TRUE(verdict["steps"].IsArray());
        std::vector<std::string> done;
        for (const auto& step : verdict["steps"].GetArray())
            done.emplace_back(step.GetString());
        EXPECT_EQ(done, kRoad);
        const rapidjson::Value& record = verdict["record"];

        // The first file reopens through the facade.
        Kavro::PellixApp app;
        std::string error;
        ASSERT_TRUE(fs::exists(first));
        const auto opened = app.Open(first, error);
        ASSERT_TRUE(opened.opened) << error;
        const auto& sections = app.pData()->Sections();
        if (OnRoad("sendCaseDefinitions"))
        {
            ASSERT_EQ(sections.size(), 1u);
            ASSERT_EQ(sections[0].Tasks().size(), 1u);
            EXPECT_EQ(sections[0].Tasks()[0].m_cases.size(), 3u);
        }
        if (OnRoad("getResultMesh"))
            CheckUtilisations(app, record);
        if (OnRoad("_createCsv"))
            CheckCsv(app, csv);
        if (OnRoad("_importDxfSection"))
        {
            ASSERT_TRUE(record.HasMember("dxfPerimeterPoints"));
            EXPECT_EQ(record["dxfPerimeterPoints"].GetInt(), 4);
        }
        if (OnRoad("_print"))
        {
            ASSERT_TRUE(fs::exists(kept / "preview.pdf"));
            EXPECT_EQ(ReadText(kept / "preview.pdf").substr(0, 5), "%PDF-");
            const auto text = PdfText(kept / "preview.pdf", root / "preview.txt");
            ASSERT_TRUE(text.has_value()) << "pdftotext did not run";
            // The page's own text ("_print" is its step line while it prints).
            EXPECT_NE(text->find("_importDxfSection: done"), std::string::npos) << *text;
            EXPECT_NE(text->find("_print"), std::string::npos) << *text;
        }
    }

    /// Runs the copied program under the time limit, answering the page's waits for the CSV
    /// and the print preview; the program's exit status (-1 when it had to be killed).
    int RunProgram(const fs::path& csv, const char* locale)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text = *entry;
            for (const char* replaced : {"TMPDIR=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                         "XDG_CACHE_HOME=", "PELLIX_UNATTENDED_SCRIPT="})
                if (text.rfind(replaced, 0) == 0)
                    goto skip;
            if (locale != nullptr && (text.rfind("LANG", 0) == 0 || text.rfind("LC_", 0) == 0))
                goto skip;
            environment.push_back(text);
        skip:;
        }
        if (locale != nullptr && *locale != '\0')
            environment.push_back(std::string("LANG=") + locale);
        environment.push_back("TMPDIR=" + (root / "tmp").string());
        environment.push_back("XDG_DATA_HOME=" + dataHome.string());
        environment.push_back("XDG_CONFIG_HOME=" + configHome.string());
        environment.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
        environment.push_back("PELLIX_UNATTENDED_SCRIPT=" + (root / "script.txt").string());
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (root / "pellix.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            ADD_FAILURE() << "Pellix could not be started: " << std::strerror(spawned);
            return -1;
        }

        FileWatch csvWatch(csv);
        std::optional<FileWatch> pdfWatch;
        bool csvSeen = !OnRoad("_createCsv"), pdfSeen = !OnRoad("_print");
        bool cacheSeen = false;
        const auto programLimit = Kavro::Tests::Scaled(kProgramLimit);
        const auto deadline = Clock::now() + programLimit;
        int status = 0;
        for (;;)
        {
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid)
                break;
            if (Clock::now() > deadline)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "Pellix did not end within " << programLimit.count() / 1000
                              << " s";
                return -1;
            }
            cacheSeen = cacheSeen || !CacheFolders(root / "tmp").empty();
            if (!csvSeen && csvWatch.Complete())
            {
                csvSeen = true;
                Acknowledge("csv", kept / "at-csv.png");
            }
            if (!pdfSeen && !pdfWatch)
                if (const auto pdf = FirstPdf(output))
                    pdfWatch.emplace(*pdf, true);
            if (!pdfSeen && pdfWatch && pdfWatch->Complete())
            {
                pdfSeen = true;
                fs::copy_file(pdfWatch->Path(), kept / "preview.pdf",
                              fs::copy_options::overwrite_existing);
                Acknowledge("pdf", kept / "at-pdf.png");
            }
            std::this_thread::sleep_for(kPoll);
        }
        EXPECT_TRUE(csvSeen) << "no CSV was written";
        EXPECT_TRUE(pdfSeen) << "no print preview was written; the output folder holds "
                             << ::testing::PrintToString(Listing(output));
        EXPECT_TRUE(cacheSeen) << "the program made no cache folder";

        // After the exit: no web process left for long, and the cache folder gone.
        const auto processDeadline = Clock::now() + Kavro::Tests::Scaled(kProcessEndLimit);
        std::vector<std::string> left;
        do
        {
            ReapZombies();
            left = LivingChildren();
            if (left.empty())
                break;
            std::this_thread::sleep_for(kPoll);
        } while (Clock::now() < processDeadline);
        EXPECT_TRUE(left.empty()) << "left running: " << ::testing::PrintToString(left);
        for (const std::string& process : left)
            kill(std::stoi(process), SIGKILL);
        ReapZombies();
        for (const fs::path& folder : CacheFolders(root / "tmp"))
            ADD_FAILURE() << "the cache folder is still there, holding "
                          << ::testing::PrintToString(TreeListing(folder));

        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    /// Takes the screenshot of a moment and tells the page it may go on. The main window is
    /// raised above the print preview, and given a few moments to draw itself again.
    void Acknowledge(const char* what, const fs::path& png)
    {
        std::optional<BannerSight> sight;
        const auto deadline = Clock::now() + Kavro::Tests::Scaled(kScreenshotLimit);
        do
        {
            // The preview's window may open after the PDF file appears, over the main window:
            // raised again on every try.
            RaiseMainWindow();
            sight = Screenshot(png);
            if (sight && BannerShown(*sight))
                break;
            std::this_thread::sleep_for(kPoll);
        } while (Clock::now() < deadline);
        if (!sight)
            ADD_FAILURE() << "no screenshot at the " << what;
        else
            ExpectBannerShown(*sight, what);
        WriteText(dist / "harness" / what, "taken");
    }

    void CheckUtilisations(Kavro::PellixApp& app, const rapidjson::Value& record)
    {
        ASSERT_TRUE(record.HasMember("utilisations") && record["utilisations"].IsObject());
        rapidjson::Document results(rapidjson::kObjectType);
        std::string error;
        ASSERT_TRUE(app.GetCaseResults(0, 0, {0, 1, 2}, results, error, false)) << error;
        ASSERT_TRUE(results.HasMember("results") && results["results"].IsArray());
        std::map<int, double> expected;
        for (const auto& entry : results["results"].GetArray())
            expected[entry["iCase"].GetInt()] = entry["utilisation"].GetDouble();
        ASSERT_EQ(expected.size(), 3u);
        for (const auto& [iCase, utilisation] : expected)
        {
            SCOPED_TRACE(iCase);
            const std::string key = std::to_string(iCase);
            ASSERT_TRUE(record["utilisations"].HasMember(key.c_str()));
            const double received = record["utilisations"][key.c_str()].GetDouble();
            EXPECT_NEAR(received, utilisation, 1e-9 * std::abs(utilisation));
        }
        EXPECT_LT(expected[0], 1.0);
        // The page's "near" case lies close to the capacity, on its inside.
        EXPECT_GT(expected[1], 0.8);
        EXPECT_LT(expected[1], 1.0);
        EXPECT_GT(expected[2], 1.0);
    }

    void CheckCsv(Kavro::PellixApp& app, const fs::path& csv)
    {
        rapidjson::Document options;
        options.Parse(kCsvOptions);
        // The program exported from the task it had solved; a reopened file holds no results.
        app.SolveTask(app.pData()->getSection(0), 0);
        Kavro::Pellix::CsvBuilder builder(app);
        builder.BuildCaseDetails(0, 0, {0, 1, 2},
                                 Kavro::Pellix::CsvBuilder::GetCsvOptions(options));
        builder.SaveFile(root / "expected.csv");
        EXPECT_EQ(ReadText(csv), ReadText(root / "expected.csv"));
    }

    fs::path root, bin, program, dist, files, dataHome, configHome, output, kept;
    bool unicodeNames = false;
};

/// The road where every folder and file has letters beyond ASCII, quotes and a backslash.
class UnicodeRoad : public Road
{
protected:
    UnicodeRoad() { unicodeNames = true; }
};

TEST_F(Road, TheProgramRunsTheRoadAndLeavesNothingBehind)
{
    RunRoad(false);
}

TEST_F(Road, MalformedUnknownAndWrongTypedMessagesBetweenStepsChangeNothing)
{
    RunRoad(true);
}

TEST_F(UnicodeRoad, FilesOfAnyNameAreSavedReopenedAndExportedUnderAUtf8Locale)
{
    RunRoad(false, "C.UTF-8");
}

TEST_F(UnicodeRoad, FilesOfAnyNameAreSavedReopenedAndExportedWithNoLocaleAtAll)
{
    RunRoad(false, "");
}

} // namespace
