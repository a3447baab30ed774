// The main job on a project of many tasks in one section against the same tasks one to a
// section: wall time of a run and its peak resident memory ("peak_MB"), which must stay within
// twice the spread-out project's whatever the number of tasks. Each run is a pellix-solve
// process, so that the peak is the job's own.

#include "VmUtil/Unit.h"
#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

/// A project of `sections` small sections (300 x 200, 2 bars of 16 mm) of `tasks` load tasks
/// each, saved in `folder`.
fs::path Project(const fs::path& folder, int sections, int tasks)
{
    Kavro::Data::CUnit units;
    units.SetUnitkNm();
    Kavro::PellixApp app;
    app.New(L"EC2_GB_04", units);
    rapidjson::Document section;
    section.Parse(R"({"name": "small", "components": [{"material": "concrete",
        "grade": "C30/37", "profile": "STD R 300 200", "reinforcement": {"groups": [
        {"type": "LINE", "description": "LINE -50,-100 50,-100 2 \"H\"16"}]}}], "tasks": []})");
    rapidjson::Document task;
    task.Parse(R"({"action": "LOAD", "state": "ULS"})");
    for (int i = 0; i < sections; ++i)
    {
        app.setSection(i, section);
        for (int j = 0; j < tasks; ++j)
        {
            app.addTask(i, Kavro::Data::Pellix9::AnalysisTask(task));
            app.setCaseInput(i, j, 0, {0.0, -20e3, 0.0});
        }
    }
    const fs::path project =
        folder / ("project-" + std::to_string(sections) + "x" + std::to_string(tasks) + ".pxs");
    if (!app.Save(project, false))
        throw std::runtime_error("the benchmark project could not be saved");
    return project;
}

/// Runs pellix-solve on `project` into `out`; answers its peak resident set in kB.
long Solve(const fs::path& project, const fs::path& out)
{
    std::string program = PX_PELLIX_SOLVE;
    std::string a1 = project.string();
    std::string a2 = out.string();
    char* argv[] = {program.data(), a1.data(), a2.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("pellix-solve could not be started");
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("pellix-solve failed");
    return usage.ru_maxrss;
}

/// Argument 0: the number of tasks; argument 1: 1 for one section holding them all, 0 for one
/// section per task.
void BM_MainJobTasks(benchmark::State& state)
{
    const int tasks = static_cast<int>(state.range(0));
    const bool together = state.range(1) != 0;
    const fs::path folder =
        fs::temp_directory_path() / ("pellix-bench-tasks-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path project =
        together ? Project(folder, 1, tasks) : Project(folder, tasks, 1);
    long peak = 0;
    for (auto _ : state)
        peak = std::max(peak, Solve(project, folder / "out"));
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    fs::remove_all(folder);
}

BENCHMARK(BM_MainJobTasks)
    ->ArgNames({"tasks", "one_section"})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
