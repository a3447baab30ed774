// The program's main job without a user interface: opens a project, solves each task that
// passes the checks before solving, and writes for each the case results as JSON and the CSV
// export with every table.
//
//   pellix-solve <project.pxs> <out-dir>
//
// Writes <out-dir>/s<i>-t<j>-cases.json and <out-dir>/s<i>-t<j>.csv for section i and task j
// (counted from 1). A task that fails the checks is skipped with the checks' messages; a case
// that holds no load (or no deformation) is listed by its number (counted from 1) and not
// solved. A task that passes the checks and still cannot be solved (its solve, its case results
// or its tables fail) is listed as not solved, naming its section and task and the reason, and
// writes nothing; every other task is solved and written all the same. The run is written into
// a temporary folder beside <out-dir>, which takes the place of <out-dir> when at least one task
// was solved and every file was written: <out-dir> then holds this run's results and no earlier
// ones, beside the other entries it held. The run then exits 0, or 3 when some task could not be
// solved (the tasks are named again on the error output). A run that fails otherwise, that
// solves nothing or that is ended by a signal exits non-zero (1, or the signal's status, with
// the reason) and leaves <out-dir> as it was. No file is ever left half-written.

#include "RunFolder.h"
#include "logic/CsvBuilder.h"
#include "logic/PellixApp.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{

/// The exit status of a run that wrote its results but could not solve some of its tasks.
constexpr int kSomeTasksNotSolved = 3;

// Writes beside the target and renames into place, so a failure leaves no partial file.
template <class Write> void WriteFile(const fs::path& target, Write write)
{
    const fs::path temporary = target.string() + ".part";
    try
    {
        write(temporary);
        fs::rename(temporary, target);
    }
    catch (...)
    {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void WriteJson(const fs::path& target, const rapidjson::Document& doc)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    if (!doc.Accept(writer))
        throw std::runtime_error("The case results could not be written as JSON");
    WriteFile(target,
              [&](const fs::path& path)
              {
                  errno = 0;
                  std::ofstream file(path, std::ios::binary | std::ios::trunc);
                  file.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
                  file.close();
                  // The stream keeps no reason; the system's is the error its last call left.
                  if (!file)
                      throw std::runtime_error(
                          "Unable to write " + path.string() +
                          (errno != 0 ? ": " + std::generic_category().message(errno) : ""));
              });
}

int Run(const fs::path& project, const fs::path& out)
{
    Kavro::PellixApp app;
    std::string err;
    const Kavro::Data::Pellix9::FileIOAttributes opened = app.Open(project, err);
    if (!opened.opened)
    {
        if (err.empty())
            throw std::runtime_error("Unable to open " + project.string());
        // Every refusal names the file it is about.
        throw std::runtime_error(err.find(project.string()) == std::string::npos
                                     ? project.string() + ": " + err
                                     : err);
    }
    for (std::size_t at = 0; at < opened.warnings.size();)
    {
        const std::size_t end = std::min(opened.warnings.find('\n', at), opened.warnings.size());
        std::fprintf(stderr, "warning: %s\n", opened.warnings.substr(at, end - at).c_str());
        at = end + 1;
    }

    PellixSolve::RunFolder staging(out);
    int solved = 0;
    int skipped = 0;
    // "s<i>-t<j> (section i, task j)" of each task that passed its checks but was not solved.
    std::vector<std::string> failed;
    Kavro::Data::CPellixData& data = *app.pData();
    for (int i = 0; i < data.NumSections(); ++i)
    {
        const int tasks = static_cast<int>(data.getSection(i).Tasks().size());
        // A task's results are kept until the last later task that takes its component preload
        // from them is solved, and let go then: kept to the section's end, a section of many
        // tasks would hold every task's meshes at once.
        std::vector<int> lastUse(static_cast<std::size_t>(tasks));
        std::iota(lastUse.begin(), lastUse.end(), 0);
        for (int k = 0; k < tasks; ++k)
        {
            const auto& task = data.getSection(i).Tasks()[static_cast<std::size_t>(k)];
            const int ref = task.m_preload.taskRef - 1;
            if (task.m_has_preload && ref >= 0 && ref < k)
                lastUse[static_cast<std::size_t>(ref)] = k;
        }
        const auto release = [&](int k)
        {
            for (int j = 0; j <= k; ++j)
                if (lastUse[static_cast<std::size_t>(j)] == k)
                {
                    auto& task = data.getSection(i).Task(j);
                    task.m_result.reset();
                    task.ClearResultCache();
                }
        };
        for (int j = 0; j < tasks; ++j)
        {
            const std::string name = "s" + std::to_string(i + 1) + "-t" + std::to_string(j + 1);
            std::vector<std::string> errs;
            const auto& task = data.getSection(i).Tasks()[static_cast<std::size_t>(j)];
            std::vector<int> all(task.m_cases.size());
            std::iota(all.begin(), all.end(), 0);
            const auto [cases, empty] = task.FilterValidCases(all);
            const char* const input =
                task.m_action == Kavro::Data::LOADACTION_DEFORMATION ? "deformation" : "load";
            // The checks of a solve about to start: every earlier task has been solved or
            // skipped by now, so a preload from one that was skipped is refused here, with the
            // other skipped tasks, instead of failing the solve and with it the whole run.
            if (app.solveChecksPassed(errs, i, j) && cases.empty())
                errs.push_back(task.m_cases.empty()
                                   ? std::string("The task has no cases.")
                                   : std::string("No case of the task holds a ") + input + ".");
            if (!errs.empty())
            {
                ++skipped;
                std::printf("%s: skipped\n", name.c_str());
                for (const std::string& message : errs)
                    std::printf("  %s\n", message.c_str());
                release(j);
                continue;
            }

            // Everything of the task is worked out before any of its files is written: a task
            // that cannot be solved leaves none of them, and takes no other task's with it.
            rapidjson::Document doc;
            doc.SetObject();
            Kavro::Pellix::CsvBuilder builder(app);
            try
            {
                app.SolveTask(data.getSection(i), j);
                if (!app.GetCaseResults(i, j, cases, doc, err, false))
                    throw std::runtime_error(err);
                builder.BuildCaseDetails(i, j, cases, Kavro::Pellix::CsvBuilder::CsvOptions(true));
            }
            catch (const std::exception& error)
            {
                failed.push_back(name + " (section " + std::to_string(i + 1) + ", task " +
                                 std::to_string(j + 1) + ")");
                std::printf("%s: not solved\n  Section %d, task %d could not be solved: %s\n",
                            name.c_str(), i + 1, j + 1, error.what());
                // Whatever the solve left is no result: a later task preloaded from it is
                // skipped by its checks.
                auto& unsolved = data.getSection(i).Task(j);
                unsolved.m_result.reset();
                unsolved.ClearResultCache();
                release(j);
                continue;
            }
            WriteJson(staging.Folder() / (name + "-cases.json"), doc);
            WriteFile(staging.Folder() / (name + ".csv"),
                      [&](const fs::path& path) { builder.SaveFile(path); });
            std::printf("%s: %zu cases solved\n", name.c_str(), cases.size());
            for (const int index : empty)
                std::printf("  case %d not solved: it holds no %s\n", index + 1, input);
            ++solved;
            release(j);
        }
    }
    if (solved == 0)
        throw std::runtime_error(!failed.empty() ? "Nothing was solved: every task was skipped "
                                                   "or could not be solved."
                                 : skipped > 0   ? "Nothing was solved: every task was skipped."
                                                 : "Nothing was solved: the project has no task.");
    staging.Commit();
    if (failed.empty())
        return 0;
    std::string names;
    for (std::size_t k = 0; k < failed.size(); ++k)
        names += (k == 0 ? "" : ", ") + failed[k];
    std::fprintf(stderr, "Not solved: %s. The other tasks' results are written.\n", names.c_str());
    return kSomeTasksNotSolved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: pellix-solve <project.pxs> <out-dir>\n");
        return 2;
    }
    PellixSolve::RemoveRunFolderOnTermination();
    try
    {
        return Run(argv[1], argv[2]);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
