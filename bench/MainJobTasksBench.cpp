// The main job on a project of many tasks in one section against the same tasks one to a
// section: wall time of a run and its peak resident memory ("peak_MB"), which must stay within
// twice the spread-out project's whatever the number of tasks. Each run is a pellix-solve
// process, so that the peak is the job's own.

#include "tests/SmallSectionsProject.h"

#include <benchmark/benchmark.h>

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
        together ? Kavro::Tests::SmallSectionsProject(folder, 1, tasks)
                 : Kavro::Tests::SmallSectionsProject(folder, tasks, 1);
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
