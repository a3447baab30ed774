#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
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
    std::string output;        // stdout and stderr
    long peakKilobytes = 0;    // the child's largest resident set
};

// Runs pellix-solve with its two arguments, no shell involved.
SolveRun Solve(const fs::path& project, const fs::path& out)
{
    const fs::path log = out.string() + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string program = PX_PELLIX_SOLVE;
    std::string a1 = project.string();
    std::string a2 = out.string();
    char* argv[] = {program.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = -1;
    SolveRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0)
    {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.peakKilobytes = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    run.output = text.str();
    fs::remove(log);
    return run;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class MainJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("pellix-e2e-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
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
    const SolveRun run = Solve(PX_EXAMPLE_PROJECT, folder / "out");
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
        doc.Parse(ReadText(folder / "out" / (std::string(task.name) + "-cases.json")).c_str());
        ASSERT_FALSE(doc.HasParseError());
        ASSERT_TRUE(doc.HasMember("results") && doc["results"].IsArray());
        EXPECT_EQ(doc["results"].Size(), static_cast<rapidjson::SizeType>(task.cases));
        const std::string csv = ReadText(folder / "out" / (std::string(task.name) + ".csv"));
        EXPECT_NE(csv.find("\nUnits\n"), std::string::npos);
        EXPECT_NE(csv.find("\nStrain,per mille\n"), std::string::npos);
        EXPECT_NE(csv.find("\nArea,mm²\n"), std::string::npos);
        EXPECT_NE(csv.find("ULS - Profile stress and strain at key points"), std::string::npos);
        EXPECT_NE(csv.find("ULS - Reinforcement stress and strain"), std::string::npos);
    }
    const std::string loads = ReadText(folder / "out" / "s1-t1.csv");
    for (const char* title : {"ULS - Applied Loads", "ULS - Loads at failure",
                              "SLS - Applied Loads", "SLS - Stiffness", "SLS - Crack results"})
        EXPECT_NE(loads.find(std::string("\n") + title + "\n"), std::string::npos) << title;
}

TEST_F(MainJob, PureBendingUtilisationIsTheMomentOverTheClosedFormCapacity)
{
    const SolveRun run = Solve(PX_EXAMPLE_PROJECT, folder / "out");
    ASSERT_EQ(run.status, 0) << run.output;
    rapidjson::Document doc;
    doc.Parse(ReadText(folder / "out" / "s1-t1-cases.json").c_str());
    ASSERT_FALSE(doc.HasParseError());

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
    const SolveRun run = Solve(PX_EXAMPLE_PROJECT, folder / "out");
    ASSERT_EQ(run.status, 0) << run.output;
    rapidjson::Document doc;
    doc.Parse(ReadText(folder / "out" / "s1-t1-cases.json").c_str());
    ASSERT_FALSE(doc.HasParseError());
    for (const auto& entry : doc["results"].GetArray())
        if (entry["iCase"].GetInt() >= 17)
        {
            SCOPED_TRACE(entry["iCase"].GetInt());
            EXPECT_FALSE(entry["status"].GetBool());
        }
    const std::string csv = ReadText(folder / "out" / "s1-t1.csv");
    const std::string title = "SLS results are not available for the following cases\n";
    const auto at = csv.find(title);
    ASSERT_NE(at, std::string::npos);
    const auto line = csv.substr(csv.find('\n', at + title.size()) + 1);
    EXPECT_EQ(line.substr(0, line.find('\n')), "18 to 20,");
}

TEST_F(MainJob, BadInputExitsWithTheMessageAndWritesNothing)
{
    const std::string example = ReadText(PX_EXAMPLE_PROJECT);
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

// A project of `count` small sections (a 200 x 300 rectangle with two 16 mm bars), each with a
// strength load task of one case, written through the facade.
fs::path SmallSectionsProject(const fs::path& folder, int count)
{
    Data::CUnit units;
    units.SetUnitkNm();
    PellixApp app;
    app.New(L"EC2_GB_04", units);
    rapidjson::Document section;
    section.Parse(R"({"name": "small", "components": [{"material": "concrete",
        "grade": "C30/37", "profile": "STD R 300 200", "reinforcement": {"groups": [
        {"type": "LINE", "description": "LINE -50,-100 50,-100 2 \"H\"16"}]}}], "tasks": []})");
    rapidjson::Document task;
    task.Parse(R"({"action": "LOAD", "state": "ULS"})");
    for (int i = 0; i < count; ++i)
    {
        app.setSection(i, section);
        app.addTask(i, Data::Pellix9::AnalysisTask(task));
        app.setCaseInput(i, 0, 0, {0.0, -20e3, 0.0});
    }
    const fs::path project = folder / ("sections-" + std::to_string(count) + ".pxs");
    if (!app.Save(project, false))
        throw std::runtime_error("the test project could not be saved");
    return project;
}

TEST_F(MainJob, PeakMemoryDoesNotGrowWithTheNumberOfSections)
{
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
        << runs[0].peakKilobytes << " kB for 1 section, " << runs[1].peakKilobytes
        << " kB for 50";
}

} // namespace
} // namespace Kavro::Tests
