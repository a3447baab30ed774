#include "BuildTree.h"
#include "ProcessFiles.h"
#include "SanitizerShare.h"
#include "Sanitizers.h"
#include "SmallSectionsProject.h"
#include "TestFolder.h"
#include "VmData/CBar.h"
#include "VmData/CConcCode.h"
#include "VmUtil/StringConv.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Kavro::Tests
{
namespace
{

namespace fs = std::filesystem;

struct SolveRun
{
    int status = -1;
    std::string output;     // stdout and stderr
    long peakKilobytes = 0; // the child's largest resident set
};

// Starts pellix-solve with its two arguments, no shell involved, its output going to `log`, in
// folder `start` when one is given; answers its process id, or -1. A `fileSizeLimit` (bytes) caps
// every file the program writes, as a full disk would stop it.
pid_t StartSolve(const fs::path& project, const fs::path& out, const fs::path& log,
                 const fs::path& start = {}, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!start.empty())
        posix_spawn_file_actions_addchdir_np(&actions, start.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string program = Kavro::Tests::InBuildTree(PX_PELLIX_SOLVE).string();
    std::string a1 = project.string();
    std::string a2 = out.string();
    char* argv[] = {program.data(), a1.data(), a2.data(), nullptr};
    // The termination signals as a new process has them, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The child takes the limit and the ignored signal over from this process at its start;
    // both are put back at once.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    void (*const handler)(int) = fileSizeLimit != RLIM_INFINITY ? signal(SIGXFSZ, SIG_IGN) : nullptr;
    if (fileSizeLimit != RLIM_INFINITY)
    {
        const rlimit limited{fileSizeLimit, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0)
        pid = -1;
    if (fileSizeLimit != RLIM_INFINITY)
    {
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, handler);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the run `pid` started with `log` to end.
SolveRun FinishSolve(pid_t pid, const fs::path& log)
{
    SolveRun run;
    if (pid > 0)
    {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.peakKilobytes = usage.ru_maxrss;
    }
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    run.output = text.str();
    fs::remove(log);
    return run;
}

// Runs pellix-solve with its two arguments to its end.
SolveRun Solve(const fs::path& project, const fs::path& out, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    const fs::path log = out.string() + ".log";
    return FinishSolve(StartSolve(project, out, log, {}, fileSizeLimit), log);
}

class MainJob : public FolderTest
{
protected:
    MainJob() : FolderTest("e2e") {}

    /// Solves the example into "out" and reads the case results of its first task.
    void SolveExample(rapidjson::Document& cases)
    {
        const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), folder / "out");
        ASSERT_EQ(run.status, 0) << run.output;
        cases.Parse(FileText(folder / "out" / "s1-t1-cases.json").c_str());
        ASSERT_FALSE(cases.HasParseError());
    }

    /// Opens `project` through the facade as pellix-solve does, solves its first task and reads
    /// the results of the task's 20 cases into `doc`.
    void FacadeCaseResults(const fs::path& project, rapidjson::Document& doc)
    {
        PellixApp app;
        std::string err;
        ASSERT_TRUE(app.Open(project, err).opened) << err;
        app.SolveTask(app.pData()->getSection(0), 0);
        std::vector<int> cases(20);
        std::iota(cases.begin(), cases.end(), 0);
        doc.SetObject();
        ASSERT_TRUE(app.GetCaseResults(0, 0, cases, doc, err, false)) << err;
        ASSERT_EQ(doc["results"].Size(), 20U);
    }
};

// The moment capacity of the example's rectangle in pure bending, worked out here from
// EN 1992-1-1 3.1.7 (parabola-rectangle, n = 2, εc2 = 2‰, εcu2 = 3.5‰, fcd = αcc·fck/γc with
// the UK annex's αcc = 0.85) and 3.2.7 (elastic-plastic steel, fyd = fyk/γs): the neutral axis
// by bisection on the axial balance, the stress block integrated in closed form. With
// `bottomInTension` the three 20 mm bars are in tension.
double MomentCapacity(bool bottomInTension)
{
    const double b = 0.3, h = 0.5, fcd = 0.85 * 30e6 / 1.5, ec2 = 0.002, ecu = 0.0035;
    const double fyd = 500e6 / 1.15, es = 200e9;
    const double a20 = M_PI * 0.02 * 0.02 / 4, a12 = M_PI * 0.012 * 0.012 / 4;
    // Bars by depth from the compressed face.
    struct Bar
    {
        double depth;
        double area;
    };
    const std::vector<Bar> bars = bottomInTension
                                      ? std::vector<Bar>{{0.45, 3 * a20}, {0.05, 2 * a12}}
                                      : std::vector<Bar>{{0.45, 2 * a12}, {0.05, 3 * a20}};
    // ∫σ dε and ∫σ·ε dε over [0, εcu].
    const double i0 = fcd * (2.0 / 3.0 * ec2 + (ecu - ec2));
    const double i1 = fcd * (5.0 / 12.0 * ec2 * ec2 + (ecu * ecu - ec2 * ec2) / 2);
    const auto forces = [&](double x, double& moment)
    {
        const double c = b * x / ecu * i0;
        const double cFace = b * x * x / (ecu * ecu) * (ecu * i0 - i1); // moment about the face
        double n = c;
        moment = c * h / 2 - cFace; // about the centre
        for (const Bar& bar : bars)
        {
            const double strain = ecu * (1 - bar.depth / x);
            const double force = std::clamp(es * strain, -fyd, fyd) * bar.area;
            n += force;
            moment += force * (h / 2 - bar.depth);
        }
        return n;
    };
    double lo = 1e-4, hi = h, moment = 0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = (lo + hi) / 2;
        (forces(mid, moment) > 0 ? hi : lo) = mid;
    }
    forces((lo + hi) / 2, moment);
    return moment;
}

TEST_F(MainJob, ExampleSolvesToCaseResultsAndCsv)
{
    const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), folder / "out");
    ASSERT_EQ(run.status, 0) << run.output;

    const struct
    {
        const char* name;
        int cases;
    } tasks[] = {{"s1-t1", 20}, {"s1-t2", 5}};
    for (const auto& task : tasks)
    {
        SCOPED_TRACE(task.name);
        rapidjson::Document doc;
        doc.Parse(FileText(folder / "out" / (std::string(task.name) + "-cases.json")).c_str());
        ASSERT_FALSE(doc.HasParseError());
        ASSERT_TRUE(doc.HasMember("results") && doc["results"].IsArray());
        EXPECT_EQ(doc["results"].Size(), static_cast<rapidjson::SizeType>(task.cases));
        const std::string csv = FileText(folder / "out" / (std::string(task.name) + ".csv"));
        EXPECT_NE(csv.find("\nUnits\n"), std::string::npos);
        EXPECT_NE(csv.find("\nStrain,per mille\n"), std::string::npos);
        EXPECT_NE(csv.find("\nArea,mm²\n"), std::string::npos);
        EXPECT_NE(csv.find("ULS - Profile stress and strain at key points"), std::string::npos);
        EXPECT_NE(csv.find("ULS - Reinforcement stress and strain"), std::string::npos);
    }
    const std::string loads = FileText(folder / "out" / "s1-t1.csv");
    for (const char* title : {"ULS - Applied Loads", "ULS - Loads at failure",
                              "SLS - Applied Loads", "SLS - Stiffness", "SLS - Crack results"})
        EXPECT_NE(loads.find(std::string("\n") + title + "\n"), std::string::npos) << title;
    // The second task solves the strength state alone: it has no serviceability values, so no
    // serviceability table and no list of cases without them.
    const std::string deformations = FileText(folder / "out" / "s1-t2.csv");
    EXPECT_NE(deformations.find("\nULS - Applied Deformations\n"), std::string::npos);
    EXPECT_EQ(deformations.find("\nSLS"), std::string::npos) << deformations;
}

TEST_F(MainJob, PureBendingUtilisationIsTheMomentOverTheClosedFormCapacity)
{
    rapidjson::Document doc;
    ASSERT_NO_FATAL_FAILURE(SolveExample(doc));

    // Cases 1 to 3 bend the bottom bars into tension, case 4 the top bars (moments in kN·m).
    const struct
    {
        int iCase;
        double moment;
    } cases[] = {{0, -50e3}, {1, -100e3}, {2, -150e3}, {3, 30e3}};
    int checked = 0;
    for (const auto& entry : doc["results"].GetArray())
    {
        for (const auto& c : cases)
        {
            if (entry["iCase"].GetInt() != c.iCase)
                continue;
            SCOPED_TRACE(c.iCase);
            const double capacity = MomentCapacity(c.moment < 0);
            ASSERT_TRUE(entry.HasMember("utilisation"));
            // The capacity surface is a mesh of facets between solved points.
            EXPECT_NEAR(entry["utilisation"].GetDouble(), std::abs(c.moment) / capacity,
                        0.02 * std::abs(c.moment) / capacity);
            EXPECT_TRUE(entry["status"].GetBool());
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4);
}

TEST_F(MainJob, CasesOutsideTheVolumeFailAndHaveNoServiceabilityResults)
{
    rapidjson::Document doc;
    ASSERT_NO_FATAL_FAILURE(SolveExample(doc));
    for (const auto& entry : doc["results"].GetArray())
        if (entry["iCase"].GetInt() >= 17)
        {
            SCOPED_TRACE(entry["iCase"].GetInt());
            EXPECT_FALSE(entry["status"].GetBool());
        }
    const std::string csv = FileText(folder / "out" / "s1-t1.csv");
    const std::string title = "SLS results are not available for the following cases\n";
    const auto at = csv.find(title);
    ASSERT_NE(at, std::string::npos);
    const auto line = csv.substr(csv.find('\n', at + title.size()) + 1);
    EXPECT_EQ(line.substr(0, line.find('\n')), "18 to 20,");
}

/// The rows of the CSV table `title` (after its heading), each split into its cells, up to the
/// next table.
std::vector<std::vector<std::string>> CsvTable(const std::string& csv, const std::string& title)
{
    std::vector<std::vector<std::string>> rows;
    const auto at = csv.find("\n" + title + "\n");
    if (at == std::string::npos)
        return rows;
    std::istringstream text(csv.substr(at + 1));
    std::string line;
    for (int skip = 0; skip < 3 && std::getline(text, line); ++skip)
    {
    }
    while (std::getline(text, line) && line != " ")
    {
        std::vector<std::string> cells(1);
        for (const char c : line)
        {
            if (c == ',')
                cells.emplace_back();
            else
                cells.back() += c;
        }
        rows.push_back(cells);
    }
    return rows;
}

// The cases beyond the capacity (18 to 20) have a failure point but no strain plane: their
// deformation rows are dashes, as their case results give no deformation, and the envelope
// lines name the most and the least utilised of the cases that have a plane.
TEST_F(MainJob, CasesBeyondTheCapacityHaveNoDeformationInTheCsv)
{
    rapidjson::Document doc;
    ASSERT_NO_FATAL_FAILURE(SolveExample(doc));
    std::map<int, double> utilisations; // of the cases that hold, by their number in the file
    std::vector<int> failed;
    for (const auto& entry : doc["results"].GetArray())
    {
        const int number = entry["iCase"].GetInt() + 1;
        if (entry["status"].GetBool())
            utilisations[number] = entry["deformationUtilisation"].GetDouble();
        else
            failed.push_back(number);
    }
    ASSERT_EQ(failed, (std::vector<int>{18, 19, 20}));
    ASSERT_EQ(utilisations.size(), 17u);
    const auto [least, most] = std::minmax_element(
        utilisations.begin(), utilisations.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; });

    const std::string csv = FileText(folder / "out" / "s1-t1.csv");
    for (const char* title :
         {"ULS - Deformations under applied loads", "ULS - Applied Deformations"})
    {
        SCOPED_TRACE(title);
        const std::vector<std::vector<std::string>> rows = CsvTable(csv, title);
        // 20 cases, then a label and a row for the largest and for the smallest.
        ASSERT_EQ(rows.size(), 24u);
        std::map<int, std::vector<std::string>> byCase;
        for (std::size_t i = 0; i < 20; ++i)
        {
            const std::vector<std::string>& row = rows[i];
            ASSERT_EQ(row.size(), 9u);
            const int number = std::stoi(row[2]);
            byCase[number] = row;
            if (utilisations.count(number) != 0)
            {
                // In percent.
                EXPECT_NEAR(std::stod(row[8]), 100.0 * utilisations[number],
                            1e-9 * utilisations[number])
                    << "case " << number;
                continue;
            }
            for (std::size_t k = 3; k < row.size(); ++k)
                EXPECT_EQ(row[k], "-") << "case " << number << ", cell " << k + 1;
        }
        EXPECT_EQ(rows[20], std::vector<std::string>{"Maximum deformation utilisation"});
        EXPECT_EQ(rows[21], byCase[most->first]);
        EXPECT_EQ(rows[22], std::vector<std::string>{"Minimum deformation utilisation"});
        EXPECT_EQ(rows[23], byCase[least->first]);
    }
}

TEST_F(MainJob, BadInputExitsWithTheMessageAndWritesNothing)
{
    const std::string example = FileText(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT));
    const fs::path truncated = folder / "truncated.pxs";
    std::ofstream(truncated, std::ios::binary) << example.substr(0, example.size() / 2);
    std::string code = example;
    const std::string known = "\"concrete\": \"EC2_GB_04\"";
    ASSERT_NE(code.find(known), std::string::npos);
    code.replace(code.find(known), known.size(), "\"concrete\": \"EC9_XX_99\"");
    const fs::path unknown = folder / "unknown-code.pxs";
    std::ofstream(unknown, std::ios::binary) << code;

    for (const fs::path& project : {folder / "missing.pxs", truncated, unknown})
    {
        SCOPED_TRACE(project.filename().string());
        PellixApp app;
        std::string message;
        ASSERT_FALSE(app.Open(project, message).opened);
        ASSERT_FALSE(message.empty());

        const fs::path out = folder / ("out-" + project.stem().string());
        const SolveRun run = Solve(project, out);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(out));
    }
}

/// A project file of the bad-input fixtures (tests/data/bad-input-named).
fs::path BadInput(const char* name)
{
    return Kavro::Tests::InSourceTree(std::string("tests/data/bad-input-named/") + name);
}

TEST_F(MainJob, BadInputIsNamedInTheUsersWordsAndNothingIsWritten)
{
    const fs::path pipe = folder / "a-pipe.pxs";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(folder / "a-folder.pxs");
    const struct
    {
        const char* name;
        fs::path project;
        /// Texts the message holds: the path or the member, and the cause.
        std::vector<std::string> says;
    } cases[] = {
        {"an unknown prestress action",
         BadInput("prestress-action-99.pxs"),
         {"'girder'", "\"reinforcement.groups[0].prestress.action\" 99 is no kind of prestress",
          "0 (a strain), 1 (a force) or 2 (a stress)"}},
        {"an empty design code",
         BadInput("empty-design-code.pxs"),
         {"The design code (\"codes.concrete\") is empty"}},
        {"a folder given as the project",
         folder / "a-folder.pxs",
         {"The path " + (folder / "a-folder.pxs").string() + " is a folder, not a project file."}},
        {"a device given as the project",
         "/dev/zero",
         {"The file /dev/zero is a device, not a project file"}},
        {"a pipe given as the project",
         pipe,
         {"The file " + pipe.string() + " is a pipe, not a project file"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path out = folder / "out";
        const SolveRun run = Solve(c.project, out);
        EXPECT_EQ(run.status, 1) << run.output;
        for (const std::string& text : c.says)
            EXPECT_NE(run.output.find(text), std::string::npos)
                << run.output << "\n  lacks: " << text;
        // Not the library's words it used to give.
        for (const char* library : {"basic_filebuf", "bad_alloc", "The design code  is"})
            EXPECT_EQ(run.output.find(library), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(out));
    }

    // The same file with the prestress given as a strain (action 0) opens, its strands
    // prestrained by the 5.5 per mille written.
    {
        PellixApp app;
        std::string err;
        ASSERT_TRUE(app.Open(BadInput("prestress-action-0-reference.pxs"), err).opened) << err;
        const std::vector<Kavro::Data::CBar>& bars =
            app.pData()->getSection(0).m_section.Component(0).Concrete().Bars();
        const auto strained =
            std::count_if(bars.begin(), bars.end(),
                          [](const Kavro::Data::CBar& bar)
                          {
                              return bar.GetPreload().kind == Kavro::Data::PRELOAD_STRAIN &&
                                     bar.GetPreload().value == 0.0055;
                          });
        EXPECT_GT(strained, 0);
    }

    // A bar size below 0 is named as such where the tasks are skipped.
    const SolveRun negative = Solve(BadInput("bar-size-minus-20.pxs"), folder / "negative");
    EXPECT_NE(negative.output.find("negative bar size '-20'"), std::string::npos)
        << negative.output;
    EXPECT_EQ(negative.output.find("missing bar size"), std::string::npos) << negative.output;
}

TEST_F(MainJob, ADeformationCaseWithoutALoadHasDashesInTheCsvAndIsNeverRanked)
{
    // Task 2, case 3 strains the section 500 per mille, far beyond its limits: its plane
    // carries no load the section could give, and the case results give none.
    const SolveRun run =
        Solve(BadInput("deformation-beyond-the-limits-in-the-csv.pxs"), folder / "out");
    ASSERT_EQ(run.status, 0) << run.output;
    rapidjson::Document cases;
    cases.Parse(FileText(folder / "out" / "s1-t2-cases.json").c_str());
    ASSERT_FALSE(cases.HasParseError());
    const rapidjson::Value& failed = cases["results"][2];
    ASSERT_FALSE(failed["status"].GetBool());
    EXPECT_FALSE(failed.HasMember("load"));
    EXPECT_FALSE(failed.HasMember("utilisation"));

    const std::string csv = FileText(folder / "out" / "s1-t2.csv");
    const struct
    {
        const char* title;
        const char* maximum;
        const char* minimum;
        std::size_t valueCell; ///< the ranked value's cell, counted from 0
        std::size_t cells;     ///< the cells of a row
    } tables[] = {
        {"ULS - Applied Loads", "Maximum utilisation", "Minimum utilisation", 6, 7},
        {"ULS - Loads under applied deformations", "Maximum moment ratio", "Minimum moment ratio",
         7, 8},
        {"ULS - Loads at failure", "Maximum moment ratio", "Minimum moment ratio", 6, 7},
        {"ULS - Deformations at failure", nullptr, nullptr, 0, 8},
    };
    for (const auto& t : tables)
    {
        SCOPED_TRACE(t.title);
        const std::vector<std::vector<std::string>> rows = CsvTable(csv, t.title);
        // Five cases and, where the table ranks, two labels and two rows.
        ASSERT_EQ(rows.size(), t.maximum != nullptr ? 9U : 5U) << csv;
        for (std::size_t k = 1; k <= 5; ++k)
        {
            const std::vector<std::string>& row = rows[k - 1];
            ASSERT_EQ(row.size(), t.cells);
            EXPECT_EQ(row[2], std::to_string(k));
            for (std::size_t cell = 3; cell < t.cells; ++cell)
                EXPECT_EQ(row[cell] == "-", k == 3) << "case " << k << ", cell " << cell;
        }
        if (t.maximum == nullptr)
            continue;
        // The envelope, worked out here over the cases that have the value.
        std::size_t largest = 5;
        std::size_t smallest = 5;
        for (std::size_t i = 0; i < 5; ++i)
        {
            if (i == 2)
                continue;
            const double value = std::stod(rows[i][t.valueCell]);
            if (largest == 5 || value > std::stod(rows[largest][t.valueCell]))
                largest = i;
            if (smallest == 5 || value < std::stod(rows[smallest][t.valueCell]))
                smallest = i;
        }
        EXPECT_EQ(rows[5], std::vector<std::string>{t.maximum});
        EXPECT_EQ(rows[6], rows[largest]);
        EXPECT_EQ(rows[7], std::vector<std::string>{t.minimum});
        EXPECT_EQ(rows[8], rows[smallest]);
    }
    // The least utilised case that has a utilisation: case 1, 26.5 %.
    const std::vector<std::vector<std::string>> applied = CsvTable(csv, "ULS - Applied Loads");
    ASSERT_EQ(applied.size(), 9U);
    EXPECT_EQ(applied[8][2], "1");
}

/// The example project changed by `edit`, written as `name` in `folder`.
fs::path EditedExample(const fs::path& folder, const std::string& name,
                       const std::function<void(rapidjson::Document&)>& edit)
{
    rapidjson::Document json;
    json.Parse(FileText(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT)).c_str());
    edit(json);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    const fs::path file = folder / name;
    std::ofstream(file, std::ios::binary) << buffer.GetString();
    return file;
}

/// Adds to the example a second section whose extra bar lies 1e20 m out: the bar is a number a
/// double holds, but the load points of the two scales span no volume the hull can find.
void AddSectionWithAFarBar(rapidjson::Document& json)
{
    auto& allocator = json.GetAllocator();
    rapidjson::Value second(json["sections"][0], allocator);
    rapidjson::Value bar(rapidjson::kObjectType);
    bar.AddMember("type", "POINT", allocator);
    bar.AddMember("description", R"(POINT (m) 1e20,0 "H"16)", allocator);
    second["components"][0]["reinforcement"]["groups"].PushBack(bar, allocator);
    json["sections"].PushBack(second, allocator);
}

/// Every entry of `folder` (recursively) with the text of each file.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        contents[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? FileText(entry.path()) : std::string("(folder)");
    return contents;
}

/// Whether a run's temporary folder in `folder` holds the result `name`.
bool Staged(const fs::path& folder, const char* name)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".pellix-", 0) == 0 &&
            fs::exists(entry.path() / name))
            return true;
    return false;
}

/// Whether a run's temporary folder was left in `folder`.
bool StagingLeft(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".pellix-", 0) == 0)
            return true;
    return false;
}

// Input the program cannot use is refused before anything is solved, in words that name what
// is wrong and where.
TEST_F(MainJob, UnusableInputIsRefusedBeforeSolvingInTheUsersWords)
{
    const auto profile = [](const char* text)
    {
        return [text](rapidjson::Document& json)
        {
            auto& component = json["sections"][0]["components"][0];
            component["profile"].SetString(rapidjson::StringRef(text));
            component["reinforcement"]["groups"].Clear();
            component["bars"].Clear();
        };
    };
    const auto creep = [](double coefficient, int component = 1)
    {
        return [coefficient, component](rapidjson::Document& json)
        {
            auto& allocator = json.GetAllocator();
            rapidjson::Value entry(rapidjson::kObjectType);
            entry.AddMember("componentID", component, allocator);
            entry.AddMember("creepCoefficient", coefficient, allocator);
            rapidjson::Value list(rapidjson::kArrayType);
            list.PushBack(entry, allocator);
            auto& task = json["sections"][0]["tasks"][1];
            task.RemoveMember("creepCoefficients");
            task.AddMember("creepCoefficients", list, allocator);
        };
    };
    const struct
    {
        const char* name;
        std::function<void(rapidjson::Document&)> edit;
        const char* expected;
    } cases[] = {
        {"sliver", profile("STD R 1e-12 300"),
         "Invalid geometry description 'STD R 1e-12 300': outline is less than 0.001 mm across"},
        {"speck", profile("STD R 0.000001 0.000001"),
         "Invalid geometry description 'STD R 0.000001 0.000001': outline is less than 0.001 mm "
         "across"},
        {"creep -1", creep(-1),
         "s1-t2: skipped\n  Error from task 2: the creep coefficient of component 1 is -1; a "
         "creep coefficient is a number from 0 to 100.\n"},
        {"creep -5", creep(-5), "the creep coefficient of component 1 is -5; a creep"},
        {"creep 1e300", creep(1e300), "the creep coefficient of component 1 is 1e+300; a creep"},
        {"creep of a component the section does not have", creep(2.0, 99),
         "s1-t2: skipped\n  Error from task 2: the creep coefficient of component 99 is given for "
         "a component the section does not have; it has 1 component.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path out = folder / "out";
        const SolveRun run = Solve(EditedExample(folder, "edited.pxs", c.edit), out);
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Convex hull"), std::string::npos) << run.output;
        fs::remove_all(out);
    }

    // Files that hold no project, and output folders that cannot be used.
    const fs::path example = Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT);
    const fs::path empty = folder / "empty.pxs";
    std::ofstream(empty, std::ios::binary).flush();
    const fs::path utf16 = folder / "utf16.pxs";
    std::ofstream(utf16, std::ios::binary) << std::string("\xFF\xFE{\0}\0", 6);
    const fs::path locked = folder / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const bool lockHolds = ::access(locked.c_str(), W_OK) != 0; // not for a superuser
    const struct
    {
        fs::path project;
        fs::path out;
        std::string expected;
    } files[] = {
        {empty, folder / "out", "The file " + empty.string() + " is empty: it holds no project.\n"},
        {utf16, folder / "out",
         "The file " + utf16.string() +
             " is UTF-16 text: a project file is UTF-8 text. Save it as UTF-8 and open it "
             "again.\n"},
        {example, "", "No output folder was given: its name is empty.\n"},
        {example, locked,
         lockHolds ? "The output folder " + locked.string() +
                         " cannot be used: its entries cannot be changed (" +
                         std::strerror(EACCES) + ")\n"
                   : std::string()},
    };
    for (const auto& f : files)
    {
        if (f.expected.empty())
            continue;
        SCOPED_TRACE(f.expected);
        const fs::path log = folder / "run.log";
        const SolveRun run = FinishSolve(StartSolve(f.project, f.out, log), log);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, f.expected);
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(folder / "out"));
    EXPECT_FALSE(StagingLeft(folder));
}

// The codes are shared out among this many tests, so that each is a short one.
constexpr int kCodeParts = 6;

class MainJobUnderEachCode : public MainJob, public ::testing::WithParamInterface<int>
{
};

TEST_P(MainJobUnderEachCode, TheExampleSolvesEveryCase)
{
    // The example with only its design code changed, through the facade as pellix-solve goes:
    // every case in capacity has its strength and serviceability answers (the compression
    // cases among them have a small tension zone, or none), the three beyond it fail.
    int count = 0;
    const int* const codes = Data::Design::CConcCode::OfferedCodes(count);
    ASSERT_GT(count, 40);
    for (int k = GetParam(); k < count; k += kCodeParts)
    {
        const std::string code = to_string(Data::Design::CConcCode::String(codes[k]));
        SCOPED_TRACE(code);
        const fs::path project =
            EditedExample(folder, code + ".pxs",
                          [&](rapidjson::Document& json)
                          {
                              json["codes"]["concrete"].SetString(code.c_str(),
                                                                  json.GetAllocator());
                          });
        {
            PellixApp app;
            std::string err;
            ASSERT_TRUE(app.Open(project, err).opened) << err;
            ASSERT_EQ(app.pData()->concreteCode().CodeId(), codes[k]);
        }
        rapidjson::Document doc;
        ASSERT_NO_FATAL_FAILURE(FacadeCaseResults(project, doc));
        for (const auto& entry : doc["results"].GetArray())
        {
            const int i = entry["iCase"].GetInt();
            SCOPED_TRACE(i + 1);
            // Strength: every case has its answer; the last three lie beyond the capacity
            // under every code (a code with capacity reduction factors fails a few more).
            EXPECT_TRUE(entry.HasMember("utilisation") && entry.HasMember("loadAtFailure"));
            EXPECT_TRUE(i < 17 || !entry["status"].GetBool());
            EXPECT_TRUE(!entry["status"].GetBool() || entry.HasMember("stressStrainSummary"));
            // Serviceability: every case in capacity has its stresses and a crack width.
            const std::string status = entry["crackedStatus"].GetString();
            ASSERT_TRUE(entry.HasMember("crackWidth") && entry["crackWidth"].IsNumber());
            if (i >= 17)
                continue;
            EXPECT_TRUE(status == "CRACKED" || status == "UNCRACKED") << status;
            EXPECT_TRUE(entry.HasMember("slsStressStrainSummary"));
            EXPECT_TRUE(entry.HasMember("stiffness"));
            EXPECT_GE(entry["crackWidth"].GetDouble(), 0.0);
            EXPECT_LT(entry["crackWidth"].GetDouble(), 1e-3);
        }
        fs::remove(project);
    }
}

INSTANTIATE_TEST_SUITE_P(MainJob, MainJobUnderEachCode, ::testing::Range(0, kCodeParts));

// EN 1992-1-1 7.3.4 worked over the effective tension area of 7.3.2(3) ("CODE"): a compression
// case whose small tension zone holds no bar has no steel in that area, so no width, and the
// case keeps its answers.
TEST_F(MainJob, TheExampleSolvesEveryCaseWithTheEffectiveAreaOfTheTensionZone)
{
    const fs::path project =
        EditedExample(folder, "code-crack.pxs",
                      [&](rapidjson::Document& json)
                      {
                          for (auto& task : json["sections"][0]["tasks"].GetArray())
                              task["codeOptions"].AddMember("crackCalc", "CODE",
                                                            json.GetAllocator());
                      });
    rapidjson::Document doc;
    ASSERT_NO_FATAL_FAILURE(FacadeCaseResults(project, doc));
    for (const auto& entry : doc["results"].GetArray())
    {
        const int i = entry["iCase"].GetInt();
        SCOPED_TRACE(i + 1);
        if (i >= 17)
            continue;
        EXPECT_TRUE(entry.HasMember("slsStressStrainSummary"));
        ASSERT_TRUE(entry["crackWidth"].IsNumber());
        // Cases 7 to 9 compress the whole section but for a small zone with no bar in it.
        if (i >= 6 && i <= 8)
        {
            EXPECT_EQ(entry["crackWidth"].GetDouble(), 0.0);
        }
    }
}

TEST_F(MainJob, NothingSolvedExitsNonZeroWithEachChecksOwnReason)
{
    const fs::path project = EditedExample(
        folder, "unknown-grade.pxs",
        [](rapidjson::Document& json)
        {
            json["sections"][0]["components"][0]["reinforcement"]["groups"][0]["description"]
                .SetString(R"(LINE -100,-200 100,-200 3 "X"20)");
        });
    const fs::path out = folder / "out";
    const SolveRun run = Solve(project, out);
    EXPECT_NE(run.status, 0) << run.output;
    const std::string reason =
        "  Rebar definition is invalid. Please revise rebar grade and definition. Component 1, "
        "bar input 1: Invalid bar description 'LINE -100,-200 100,-200 3 \"X\"20': unknown "
        "reinforcement grade 'X'.\n";
    EXPECT_NE(run.output.find("s1-t1: skipped\n" + reason), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("s1-t2: skipped\n" + reason), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Nothing was solved: every task was skipped.\n"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(StagingLeft(folder));
}

TEST_F(MainJob, ACaseWithoutALoadIsListedByItsNumberAndIgnoredMembersAreWarned)
{
    const fs::path project =
        EditedExample(folder, "odd-members.pxs",
                      [](rapidjson::Document& json)
                      {
                          // A load of the wrong form is refused; a case without one is
                          // kept and listed.
                          json["sections"][0]["tasks"][0]["cases"][2].RemoveMember("load");
                          json["titles"].SetString("Job 7");
                      });
    const fs::path out = folder / "out";
    const SolveRun run = Solve(project, out);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("warning: The project file's \"titles\" is a string, not an "
                              "object: it was ignored and the default titles are used.\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("s1-t1: 19 cases solved\n  case 3 not solved: it holds no load\n"),
              std::string::npos)
        << run.output;
    rapidjson::Document doc;
    doc.Parse(FileText(out / "s1-t1-cases.json").c_str());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("results"));
    EXPECT_EQ(doc["results"].Size(), 19u);
    for (const auto& entry : doc["results"].GetArray())
        EXPECT_NE(entry["iCase"].GetInt(), 2);
}

// A section that cannot be solved, between two that can: a bar 1e20 m out is a number a double
// holds, but the load points of the two scales span no volume the hull can find. Its tasks are
// named, with their section and the reason, and write nothing; the run ended there and lost the
// other sections' results. Every other task is solved and written now, and the run ends with
// the status that tells some task was not solved.
TEST_F(MainJob, ATaskThatCannotBeSolvedIsNamedAndTheOtherTasksAreWritten)
{
    const fs::path project =
        EditedExample(folder, "three-sections.pxs",
                      [](rapidjson::Document& json)
                      {
                          rapidjson::Value third(json["sections"][0], json.GetAllocator());
                          AddSectionWithAFarBar(json);
                          json["sections"].PushBack(third, json.GetAllocator());
                      });
    const fs::path out = folder / "out";
    fs::create_directories(out / "notes");
    std::ofstream(out / "s1-t1.csv") << "from an earlier run";
    std::ofstream(out / "notes" / "keep.txt") << "the user's own";

    const SolveRun run = Solve(project, out);
    EXPECT_EQ(run.status, 3) << run.output;
    for (const char* solved : {"s1-t1: 20 cases solved\n", "s1-t2: 5 cases solved\n",
                               "s3-t1: 20 cases solved\n", "s3-t2: 5 cases solved\n"})
        EXPECT_NE(run.output.find(solved), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("s2-t1: not solved\n  Section 2, task 1 could not be solved: "),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Not solved: s2-t1 (section 2, task 1)"), std::string::npos)
        << run.output;
    for (const char* written : {"s1-t1-cases.json", "s1-t1.csv", "s1-t2-cases.json", "s1-t2.csv",
                                "s3-t1-cases.json", "s3-t1.csv", "s3-t2-cases.json", "s3-t2.csv"})
        EXPECT_TRUE(fs::exists(out / written)) << written;
    EXPECT_FALSE(fs::exists(out / "s2-t1-cases.json"));
    EXPECT_FALSE(fs::exists(out / "s2-t1.csv"));
    EXPECT_NE(FileText(out / "s1-t1.csv"), "from an earlier run");
    EXPECT_EQ(FileText(out / "notes" / "keep.txt"), "the user's own");
    // The third section's results are the first's: the same section, solved alike.
    rapidjson::Document first;
    first.Parse(FileText(out / "s1-t1-cases.json").c_str());
    rapidjson::Document third;
    third.Parse(FileText(out / "s3-t1-cases.json").c_str());
    ASSERT_TRUE(first.IsObject() && first.HasMember("results") && third.IsObject() &&
                third.HasMember("results"));
    EXPECT_TRUE(first["results"] == third["results"]);
    EXPECT_FALSE(StagingLeft(folder));
}

TEST_F(MainJob, ARunIntoAnExistingFolderReplacesItsOwnFilesAndKeepsTheRest)
{
    const fs::path out = folder / "out";
    fs::create_directories(out);
    std::ofstream(out / "s1-t1.csv") << "from an earlier run";
    std::ofstream(out / "keep.txt") << "the user's own";

    const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), out);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::map<std::string, std::string> after = Contents(out);
    std::vector<std::string> names;
    for (const auto& [name, text] : after)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"keep.txt", "s1-t1-cases.json", "s1-t1.csv",
                                               "s1-t2-cases.json", "s1-t2.csv"}));
    EXPECT_EQ(after.at("keep.txt"), "the user's own");
    EXPECT_NE(after.at("s1-t1.csv").find("ULS - Applied Loads"), std::string::npos);
    EXPECT_FALSE(StagingLeft(folder));
}

/// The names of `contents`.
std::vector<std::string> NamesOf(const std::map<std::string, std::string>& contents)
{
    std::vector<std::string> names;
    for (const auto& [name, text] : contents)
        names.push_back(name);
    return names;
}

TEST_F(MainJob, ASmallerRunRemovesTheEarlierRunsResultsAndKeepsTheUsersEntries)
{
    // The example without its second task.
    const fs::path project = EditedExample(folder, "one-task.pxs",
                                           [](rapidjson::Document& json)
                                           {
                                               auto& tasks = json["sections"][0]["tasks"];
                                               tasks.Erase(tasks.Begin() + 1);
                                           });
    const fs::path out = folder / "out";
    fs::create_directories(out / "notes");
    // An earlier run's results, one broken off while written, and entries of the user's, some
    // named like results but not results.
    for (const char* name : {"s1-t1.csv", "s1-t2.csv", "s1-t2-cases.json", "s3-t14.csv.part"})
        std::ofstream(out / name) << "from an earlier run";
    for (const char* name : {"keep.txt", "s1-t2.csv.bak", "S1-T2.csv", "notes/s1-t2.csv"})
        std::ofstream(out / name) << "the user's own";
    fs::permissions(out / "keep.txt", fs::perms::owner_read);

    const SolveRun run = Solve(project, out);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::map<std::string, std::string> after = Contents(out);
    EXPECT_EQ(NamesOf(after),
              (std::vector<std::string>{"S1-T2.csv", "keep.txt", "notes", "notes/s1-t2.csv",
                                        "s1-t1-cases.json", "s1-t1.csv", "s1-t2.csv.bak"}));
    for (const char* name : {"keep.txt", "s1-t2.csv.bak", "S1-T2.csv", "notes/s1-t2.csv"})
        EXPECT_EQ(after.at(name), "the user's own") << name;
    EXPECT_EQ(fs::status(out / "keep.txt").permissions() & fs::perms::all, fs::perms::owner_read);
    EXPECT_NE(after.at("s1-t1.csv").find("ULS - Applied Loads"), std::string::npos);
    EXPECT_FALSE(StagingLeft(folder));
}

TEST_F(MainJob, AnEntryInTheWayOfAResultLeavesTheFolderAsItWas)
{
    // An earlier run's results, and a folder of the user's where this run writes a result.
    const fs::path out = folder / "out";
    fs::create_directories(out / "s1-t1-cases.json");
    std::ofstream(out / "s1-t1-cases.json" / "keep.txt") << "the user's own";
    for (const char* name : {"s1-t1.csv", "s1-t2-cases.json", "s1-t2.csv", "s2-t1.csv"})
        std::ofstream(out / name) << "from an earlier run";
    const std::map<std::string, std::string> before = Contents(out);

    const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), out);
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find((out / "s1-t1-cases.json").string() + " is in the way"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Contents(out), before);
    EXPECT_FALSE(StagingLeft(folder));
}

// The shell that started a run in its output folder stays in a folder that holds the results.
TEST_F(MainJob, ARunIntoTheFolderItWasStartedInKeepsThatFolder)
{
    const fs::path out = folder / "out";
    fs::create_directories(out);
    std::ofstream(out / "s1-t3.csv") << "from an earlier run";
    std::ofstream(out / "keep.txt") << "the user's own";
    struct stat before = {};
    ASSERT_EQ(stat(out.c_str(), &before), 0);

    const fs::path log = folder / "run.log";
    const SolveRun run = FinishSolve(
        StartSolve(fs::absolute(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT)), ".", log, out),
        log);
    ASSERT_EQ(run.status, 0) << run.output;
    struct stat after = {};
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(NamesOf(Contents(out)),
              (std::vector<std::string>{"keep.txt", "s1-t1-cases.json", "s1-t1.csv",
                                        "s1-t2-cases.json", "s1-t2.csv"}));
    EXPECT_FALSE(StagingLeft(folder));
    EXPECT_FALSE(StagingLeft(out));
}

TEST_F(MainJob, AnOutputLinkToAFolderStaysALink)
{
    fs::create_directories(folder / "real");
    std::ofstream(folder / "real" / "keep.txt") << "the user's own";
    std::ofstream(folder / "real" / "s1-t3.csv") << "from an earlier run";
    fs::create_directory_symlink("real", folder / "out");

    const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), folder / "out");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_symlink(folder / "out"));
    EXPECT_EQ(NamesOf(Contents(folder / "real")),
              (std::vector<std::string>{"keep.txt", "s1-t1-cases.json", "s1-t1.csv",
                                        "s1-t2-cases.json", "s1-t2.csv"}));
    EXPECT_FALSE(StagingLeft(folder));
}

TEST_F(MainJob, AnOutputPathThroughABrokenLinkIsRefusedBeforeSolving)
{
    fs::create_symlink("nowhere", folder / "dangling");
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    const struct
    {
        fs::path out;
        std::string why;
    } cases[] = {
        {folder / "dangling", (folder / "dangling").string() + " is a link to nowhere, which does not exist"},
        {folder / "dangling" / "sub", (folder / "dangling").string() + " is a link to nowhere, which does not exist"},
        {folder / "loop-a", (folder / "loop-a").string() + " is a link that leads round in a loop"},
        {folder / "loop-a" / "sub", (folder / "loop-a").string() + " is a link that leads round in a loop"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.out.string());
        const fs::path log = folder / "run.log";
        const SolveRun run =
            FinishSolve(StartSolve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), c.out, log), log);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("The output folder " + c.out.string() + " cannot be used: " + c.why),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("solved"), std::string::npos) << run.output;
        EXPECT_FALSE(StagingLeft(folder));
    }
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

/// While it lives, the programs the tests start use two allocator arenas. glibc gives threads
/// arenas of their own, each holding memory freed in it: how many a run opens depends on how its
/// threads happen to meet, which a busy machine changes (up to 30 MB more for the same job). With
/// two for every run, peaks compare what the job keeps.
class TwoAllocatorArenas
{
public:
    TwoAllocatorArenas()
    {
        const char* held = std::getenv(kVariable);
        m_held = held != nullptr;
        if (m_held)
            m_value = held;
        ::setenv(kVariable, "2", 1);
    }
    ~TwoAllocatorArenas()
    {
        if (m_held)
            ::setenv(kVariable, m_value.c_str(), 1);
        else
            ::unsetenv(kVariable);
    }
    TwoAllocatorArenas(const TwoAllocatorArenas&) = delete;
    TwoAllocatorArenas& operator=(const TwoAllocatorArenas&) = delete;

private:
    static constexpr const char* kVariable = "MALLOC_ARENA_MAX";
    bool m_held = false;
    std::string m_value;
};

TEST_F(MainJob, PeakMemoryDoesNotGrowWithTheNumberOfSections)
{
#if defined(PX_ADDRESS_SANITIZER) || defined(PX_THREAD_SANITIZER)
    // The sanitizers' allocators hold freed memory back (a quarantine, delayed reuse), so there
    // the peak grows with the work done, not with what the job keeps.
    GTEST_SKIP() << "peak memory is measured in the release build";
#endif
    const TwoAllocatorArenas arenas;
    SolveRun runs[2];
    const int counts[2] = {1, 50};
    for (int k = 0; k < 2; ++k)
    {
        const fs::path out = folder / ("out-" + std::to_string(counts[k]));
        runs[k] = Solve(SmallSectionsProject(folder, counts[k]), out);
        ASSERT_EQ(runs[k].status, 0) << runs[k].output;
        EXPECT_TRUE(fs::exists(out / ("s" + std::to_string(counts[k]) + "-t1-cases.json")));
    }
    // The results of one of these sections take a few megabytes; kept to the end, the 49 more
    // sections would add well over 100 MB to the peak.
    EXPECT_LT(runs[1].peakKilobytes - runs[0].peakKilobytes, 25 * 1024)
        << runs[0].peakKilobytes << " kB for 1 section, " << runs[1].peakKilobytes << " kB for 50";
}


TEST_F(MainJob, PeakMemoryOfManyTasksInOneSectionIsThatOfTheSameTasksSpreadOut)
{
#if defined(PX_ADDRESS_SANITIZER) || defined(PX_THREAD_SANITIZER)
    GTEST_SKIP() << "peak memory is measured in the release build";
#endif
    const TwoAllocatorArenas arenas;
    // 40 tasks in one section, and the same 40 tasks one to a section.
    const SolveRun together = Solve(SmallSectionsProject(folder, 1, 40), folder / "together");
    ASSERT_EQ(together.status, 0) << together.output;
    EXPECT_TRUE(fs::exists(folder / "together" / "s1-t40-cases.json"));
    const SolveRun spread = Solve(SmallSectionsProject(folder, 40, 1), folder / "spread");
    ASSERT_EQ(spread.status, 0) << spread.output;
    // Kept to the section's end, the results of the 39 more tasks would add well over 100 MB.
    EXPECT_LT(together.peakKilobytes, 2 * spread.peakKilobytes)
        << together.peakKilobytes << " kB in one section, " << spread.peakKilobytes
        << " kB spread out";
}

// A task whose results a later task takes its preload from keeps them until that task is solved.
TEST_F(MainJob, ATaskKeepsItsResultsForTheLaterTaskThatTakesItsPreload)
{
    const fs::path project = EditedExample(
        folder, "preload.pxs",
        [](rapidjson::Document& json)
        {
            auto& allocator = json.GetAllocator();
            auto& tasks = json["sections"][0]["tasks"];
            // A third task, two after the one it takes its preload from.
            rapidjson::Value third(tasks[0], allocator);
            rapidjson::Value preload(rapidjson::kObjectType);
            preload.AddMember("taskRef", 1, allocator);
            preload.AddMember("caseRef", 1, allocator);
            third.RemoveMember("preload");
            third.AddMember("preload", preload, allocator);
            tasks.PushBack(third, allocator);
        });
    const SolveRun run = Solve(project, folder / "out");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("s1-t3: 20 cases solved"), std::string::npos) << run.output;
}

// A chain of preloads whose middle task fails its checks: the task preloaded from it has no
// prestrains to take and is skipped in its turn, with the checks' own words; what solved is
// written and the run succeeds. The chain's start may itself be skipped, or its middle skipped
// for having no case to solve.
TEST_F(MainJob, ATaskPreloadedFromASkippedTaskIsSkippedAndTheRestWritten)
{
    const std::string differentTerm =
        "s1-t2: skipped\n  Error from task 2: Different load term or creep coefficients are not "
        "allowed between the current (Task 2) and the referenced task (Task 1)\n";
    const std::string noResult =
        "s1-t3: skipped\n  Error from task 3: Case 1 of task 2 is not valid for component "
        "preload, as it doesn't have result\n";
    const struct
    {
        const char* name;
        /// Edits the second task, which takes its preload from case 1 of the first.
        std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)> middle;
        std::string says;
    } cases[] = {
        {"a different load term",
         [](rapidjson::Value& task, auto&) { task["loadTerm"].SetString("LONG"); },
         differentTerm},
        {"no case with a load",
         [](rapidjson::Value& task, auto& allocator)
         {
             rapidjson::Value empty(rapidjson::kArrayType);
             empty.PushBack(rapidjson::Value(rapidjson::kObjectType), allocator);
             task["cases"] = empty;
         },
         "s1-t2: skipped\n  No case of the task holds a load.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path project = EditedExample(
            folder, "chain.pxs",
            [&](rapidjson::Document& json)
            {
                auto& allocator = json.GetAllocator();
                auto& tasks = json["sections"][0]["tasks"];
                const auto preloaded = [&](int taskRef)
                {
                    rapidjson::Value task(tasks[0], allocator);
                    rapidjson::Value preload(rapidjson::kObjectType);
                    preload.AddMember("taskRef", taskRef, allocator);
                    preload.AddMember("caseRef", 1, allocator);
                    task.RemoveMember("preload");
                    task.AddMember("preload", preload, allocator);
                    return task;
                };
                rapidjson::Value second = preloaded(1);
                c.middle(second, allocator);
                rapidjson::Value third = preloaded(2);
                third["loadTerm"] = rapidjson::Value(second["loadTerm"], allocator);
                tasks.Erase(tasks.Begin() + 1, tasks.End());
                tasks.PushBack(second, allocator);
                tasks.PushBack(third, allocator);
            });
        const fs::path out = folder / "out";
        const SolveRun run = Solve(project, out);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("s1-t1: 20 cases solved\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.says + noResult), std::string::npos) << run.output;
        EXPECT_TRUE(fs::exists(out / "s1-t1-cases.json"));
        EXPECT_TRUE(fs::exists(out / "s1-t1.csv"));
        EXPECT_FALSE(fs::exists(out / "s1-t2-cases.json"));
        EXPECT_FALSE(fs::exists(out / "s1-t3-cases.json"));
        EXPECT_FALSE(StagingLeft(folder));
        fs::remove_all(out);
    }
}

// A task preloaded from a case that its own task solves but the section does not carry (case 18
// of the example lies beyond the capacity): the task is skipped for that reason, not for a
// result the case has, and what solved is written.
TEST_F(MainJob, ATaskPreloadedFromACaseBeyondTheCapacityIsSkippedForThatReason)
{
    const fs::path project = EditedExample(
        folder, "overloaded.pxs",
        [](rapidjson::Document& json)
        {
            auto& allocator = json.GetAllocator();
            auto& tasks = json["sections"][0]["tasks"];
            rapidjson::Value second(tasks[0], allocator);
            rapidjson::Value preload(rapidjson::kObjectType);
            preload.AddMember("taskRef", 1, allocator);
            preload.AddMember("caseRef", 18, allocator);
            second.RemoveMember("preload");
            second.AddMember("preload", preload, allocator);
            tasks.Erase(tasks.Begin() + 1, tasks.End());
            tasks.PushBack(second, allocator);
        });
    const fs::path out = folder / "out";
    const SolveRun run = Solve(project, out);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("s1-t1: 20 cases solved\ns1-t2: skipped\n  Error from task 2: Case "
                              "18 of task 1 is not valid for component preload, as it fails at "
                              "ULS\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(fs::exists(out / "s1-t1-cases.json"));
    EXPECT_FALSE(fs::exists(out / "s1-t2-cases.json"));
    EXPECT_FALSE(StagingLeft(folder));
}

// A process id that no process has: a child's that has ended and been waited for.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST_F(MainJob, TemporaryFoldersOfEndedRunsAreRemovedAndTheOthersKept)
{
    const auto made = [&](const std::string& name, std::vector<std::string> files)
    {
        fs::create_directories(folder / name);
        for (const std::string& file : files)
            std::ofstream(folder / name / file) << "left";
        return folder / name;
    };
    const std::string ended = std::to_string(EndedProcess());
    const std::string alive = std::to_string(::getpid());
    const fs::path gone = made(".pellix-" + ended + "-0123456789abcdef.tmp",
                               {"s1-t1.csv", "s1-t1-cases.json", "s1-t2.csv.part"});
    const fs::path running = made(".pellix-" + alive + "-0123456789abcdef.tmp", {"s1-t1.csv"});
    const fs::path holding = made(".pellix-" + ended + "-fedcba9876543210.tmp",
                                  {"s1-t1.csv", "notes.txt"});
    const fs::path other = made(".pellix-0123456789abcdef.tmp", {"s1-t1.csv"});

    const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), folder / "out");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(NamesOf(Contents(running)), std::vector<std::string>{"s1-t1.csv"});
    EXPECT_EQ(NamesOf(Contents(holding)), std::vector<std::string>{"notes.txt"});
    EXPECT_NE(run.output.find("warning: " + holding.string() + " was left by a run"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(NamesOf(Contents(other)), std::vector<std::string>{"s1-t1.csv"});
}

// The states a kill, which no handler sees, can leave while the results are put in place: the
// user's entries of the output folder in the run's folder, beside a note that names the output
// folder; or, between the two renames that replace the output folder, the run's folder holding
// everything and no output folder.
TEST_F(MainJob, EntriesAKilledRunHeldArePutBackByTheNextRun)
{
    const std::string ended = std::to_string(EndedProcess());
    const std::string runFolder = ".pellix-" + ended + "-0123456789abcdef.tmp";
    const std::string note = ".pellix-" + ended + "-0123456789abcdef.out";
    const std::vector<std::string> expected = {
        "keep.txt",         "notes",     "notes/a.txt",      "s1-t1-cases.json",
        "s1-t1.csv",        "s1-t2-cases.json", "s1-t2.csv", "zz.txt"};
    for (const bool outputThere : {true, false})
    {
        SCOPED_TRACE(outputThere ? "killed while the entries moved" : "killed between the renames");
        const fs::path out = folder / "out";
        fs::remove_all(out);
        fs::create_directories(folder / runFolder / "notes");
        std::ofstream(folder / runFolder / "notes" / "a.txt") << "the user's own";
        std::ofstream(folder / runFolder / "keep.txt") << "the user's own";
        std::ofstream(folder / runFolder / "s1-t1.csv") << "from the killed run";
        std::ofstream(folder / note) << "out";
        if (outputThere)
        {
            fs::create_directories(out);
            std::ofstream(out / "s1-t1.csv") << "from an earlier run";
            std::ofstream(out / "zz.txt") << "the user's own";
        }
        else
            std::ofstream(folder / runFolder / "zz.txt") << "the user's own";

        const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), out);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::map<std::string, std::string> after = Contents(out);
        EXPECT_EQ(NamesOf(after), expected);
        for (const char* name : {"keep.txt", "notes/a.txt", "zz.txt"})
            EXPECT_EQ(after.at(name), "the user's own") << name;
        EXPECT_NE(after.at("s1-t1.csv").find("ULS - Applied Loads"), std::string::npos);
        EXPECT_FALSE(StagingLeft(folder)) << run.output;
    }
    // A note whose run folder is gone is swept with it; one of a running process stays.
    const std::string alive = ".pellix-" + std::to_string(::getpid()) + "-0123456789abcdef.out";
    std::ofstream(folder / note) << "out";
    std::ofstream(folder / alive) << "out";
    ASSERT_EQ(Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), folder / "out").status, 0);
    EXPECT_FALSE(fs::exists(folder / note));
    EXPECT_TRUE(fs::exists(folder / alive));
}

/// When process `pid` started: field 22 of /proc/<pid>/stat, counted after the ')' that ends
/// the name; 0 when it cannot be read.
unsigned long long StartTimeOf(pid_t pid)
{
    const std::optional<Kavro::Tests::ProcessStat> stat = Kavro::Tests::ReadProcessStat(pid);
    return stat ? stat->startTime : 0;
}

// The note beside a run's folder records when the run's process started, beside its id: a killed
// run's id that another process holds since (here the test's own, with another start time) no
// longer hides the user's entries. Those of the very process that holds the id stay, and the next
// run says where they are.
TEST_F(MainJob, EntriesBehindAProcessIdTakenSinceArePutBack)
{
    const unsigned long long start = StartTimeOf(::getpid());
    ASSERT_GT(start, 0u);
    const std::string self = std::to_string(::getpid());
    const std::string runFolder = ".pellix-" + self + "-0123456789abcdef.tmp";
    const std::string note = ".pellix-" + self + "-0123456789abcdef.out";
    const fs::path out = folder / "out";
    struct Case
    {
        const char* name;
        unsigned long long recorded;
        bool putBack;
    };
    for (const Case& c : {Case{"another process holds the id", start + 1, true},
                          Case{"the run's process still runs", start, false}})
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::remove_all(folder / runFolder);
        fs::create_directories(folder / runFolder);
        std::ofstream(folder / runFolder / "keep.txt") << "the user's own";
        std::ofstream(folder / runFolder / "s1-t1.csv") << "from the killed run";
        std::ofstream(folder / note, std::ios::binary) << "out" << '\0' << c.recorded;
        fs::create_directories(out);
        std::ofstream(out / "zz.txt") << "the user's own";

        const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), out);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::map<std::string, std::string> after = Contents(out);
        EXPECT_EQ(after.at("zz.txt"), "the user's own");
        EXPECT_NE(after.at("s1-t1.csv").find("ULS - Applied Loads"), std::string::npos);
        if (c.putBack)
        {
            EXPECT_EQ(after.count("keep.txt") == 1 ? after.at("keep.txt") : "", "the user's own");
            EXPECT_FALSE(fs::exists(folder / runFolder));
            EXPECT_FALSE(fs::exists(folder / note));
            EXPECT_EQ(run.output.find(runFolder), std::string::npos) << run.output;
        }
        else
        {
            EXPECT_EQ(after.count("keep.txt"), 0u);
            EXPECT_TRUE(fs::exists(folder / runFolder / "keep.txt"));
            EXPECT_TRUE(fs::exists(folder / note));
            EXPECT_NE(run.output.find(runFolder + " holds entries of "), std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("still going on (process " + self + ")"), std::string::npos)
                << run.output;
        }
    }
    fs::remove_all(folder / runFolder);
    fs::remove(folder / note);
}

// Killed at moments around the commit, a run strands no entry of the user's: the next run puts
// every one back in the output folder.
TEST_F(MainJob, NoEntryOfTheUsersIsLostToAKillDuringTheCommit)
{
    const fs::path out = folder / "out";
    fs::create_directories(out);
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(out / ("user-" + std::to_string(i) + ".txt")) << i;
    const fs::path project = Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT);
    // Kill once the run has written its last result, at moments through its commit. Under a
    // sanitizer, where a run costs tens of times more, a share of the moments, turning from run
    // to run.
    const Kavro::Tests::SanitizerShare share(3);
    SCOPED_TRACE(share.Trace());
    const std::vector<int> delays = {0, 1000, 2000, 4000, 8000, 16000};
    for (std::size_t d = 0; d < delays.size(); ++d)
    {
        if (!share.Takes(d))
            continue;
        const int delayMicroseconds = delays[d];
        SCOPED_TRACE(delayMicroseconds);
        const fs::path log = folder / "run.log";
        const pid_t pid = StartSolve(project, out, log);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool running = true;
        while (running && !Staged(folder, "s1-t2.csv"))
            running = waitpid(pid, &status, WNOHANG) == 0;
        if (running)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
            kill(pid, SIGKILL);
        }
        FinishSolve(pid, log);
        const SolveRun next = Solve(project, out);
        ASSERT_EQ(next.status, 0) << next.output;
        int users = 0;
        for (const auto& entry : fs::directory_iterator(out))
            users += entry.path().filename().string().rfind("user-", 0) == 0;
        EXPECT_EQ(users, kFiles);
        EXPECT_FALSE(StagingLeft(folder)) << next.output;
    }
}

TEST_F(MainJob, ARunEndedByASignalLeavesNoTemporaryFolder)
{
    const fs::path project = SmallSectionsProject(folder, 40);
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
        const fs::path out = folder / "out";
        const fs::path log = folder / "run.log";
        const pid_t pid = StartSolve(project, out, log);
        ASSERT_GT(pid, 0);
        // Once the run has written its first results into its temporary folder.
        const auto written = [&] { return Staged(folder, "s1-t1.csv"); };
        for (int wait = 0; wait < 24000 && !written(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(written());
        kill(pid, signal);
        const SolveRun run = FinishSolve(pid, log);
        EXPECT_EQ(run.status, 128 + signal) << run.output;
        EXPECT_FALSE(StagingLeft(folder));
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(MainJob, GradesThatNoMaterialCanBeAreRefusedBeforeAnythingIsSolved)
{
    // Tiny partial factors make the design strength of the concrete some 1e100 times a real
    // one; members of the wrong JSON form would otherwise be passed over.
    const struct
    {
        const char* name;
        const char* list;
        const char* key;
        const char* value; // JSON
        const char* expected;
    } cases[] = {
        {"factor 1e-100", "concrete", "gammaF", "[1e-100, 1.0]",
         "Invalid grade 'C30/37': the design strength of the ULS state, \"fc\" / \"gammaF\" = "
         "3e+107 Pa, is above the largest strength a grade may have, 1e+10 Pa"},
        {"factor 1e-30", "concrete", "gammaF", "[1e-30, 1.0]",
         "Invalid grade 'C30/37': the design strength of the ULS state, \"fc\" / \"gammaF\" = "
         "3e+37 Pa, is above the largest strength a grade may have, 1e+10 Pa"},
        {"factor as a text", "concrete", "gammaF", R"(["1.0", 1.0])",
         "Invalid grade 'C30/37': the partial factor \"gammaF\" of the ULS state is a string, not "
         "a number"},
        {"no factors", "concrete", "gammaF", "[]",
         "Invalid grade 'C30/37': \"gammaF\" holds 0 values, not two partial factors (ULS, "
         "SLS)"},
        {"strength as a text", "concrete", "fc", R"("45")",
         "Invalid grade 'C30/37': \"fc\" is a string, not a number"},
        {"yield strength as a text", "reinforcement", "fy", R"("600")",
         "Invalid grade 'B500B': \"fy\" is a string, not a number"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path project =
            EditedExample(folder, "grade.pxs",
                          [&](rapidjson::Document& json)
                          {
                              rapidjson::Document value;
                              value.Parse(c.value);
                              json["materials"][c.list][0][c.key].CopyFrom(value,
                                                                          json.GetAllocator());
                          });
        const fs::path out = folder / "out";
        const SolveRun run = Solve(project, out);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, project.string() + ": " + c.expected + "\n");
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(StagingLeft(folder));
    }
}

TEST_F(MainJob, AFileThatCannotBeWrittenIsNamedWithTheSystemsReason)
{
    // Files may grow to 4 kB: the first task's case results are larger.
    const SolveRun run = Solve(Kavro::Tests::InSourceTree(PX_EXAMPLE_PROJECT), folder / "out", 4096);
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string reason = std::string(": ") + std::strerror(EFBIG) + "\n";
    const auto at = run.output.find("Unable to write ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string line = run.output.substr(at, run.output.find('\n', at) + 1 - at);
    EXPECT_NE(line.find("s1-t1-cases.json.part" + reason), std::string::npos) << line;
    EXPECT_FALSE(fs::exists(folder / "out"));
    EXPECT_FALSE(StagingLeft(folder));
}

} // namespace
} // namespace Kavro::Tests
