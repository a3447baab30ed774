// The program's main job without a user interface: opens a project, solves each task that
// passes the checks before solving, and writes for each the case results as JSON and the CSV
// export with every table.
//
//   pellix-solve <project.pxs> <out-dir>
//
// Writes <out-dir>/s<i>-t<j>-cases.json and <out-dir>/s<i>-t<j>.csv for section i and task j
// (counted from 1). A task that fails the checks is skipped with the checks' messages; a case
// that holds no load (or no deformation) is listed by its number (counted from 1) and not
// solved. The run is written into a temporary folder beside <out-dir>, and its files are moved
// into <out-dir> only when every task that was not skipped succeeded; a run that fails, or that
// solves nothing, exits non-zero with the reason and leaves <out-dir> as it was. No file is ever
// left half-written.

#include "logic/CsvBuilder.h"
#include "logic/PellixApp.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{

/// A name of bounded length that no entry of `folder` has yet: "<folder>/.pellix-<16 hex>.tmp".
fs::path FreeName(const fs::path& folder)
{
    std::random_device seed;
    std::mt19937_64 draw((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(draw()));
        const fs::path candidate = folder / (std::string(".pellix-") + digits + ".tmp");
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(candidate, ignored)))
            return candidate;
    }
    throw std::runtime_error("No free temporary name in " + folder.string());
}

/// Moves `from` to `to`, replacing a file there; across file systems by a copy beside `to`
/// that is then renamed into place.
void MoveFile(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (!error)
        return;
    if (error != std::errc::cross_device_link)
        throw fs::filesystem_error("Unable to move the result into place", from, to, error);
    const fs::path copy = FreeName(to.parent_path());
    try
    {
        fs::copy_file(from, copy);
        fs::rename(copy, to);
    }
    catch (...)
    {
        std::error_code ignored;
        fs::remove(copy, ignored);
        throw;
    }
}

/// The folder a run writes into: a new hidden folder beside the output folder (on the same
/// file system, in its nearest existing ancestor), removed unless `Commit` moved its files into
/// the output folder.
class Staging
{
public:
    explicit Staging(const fs::path& out) : m_out(out.has_filename() ? out : out.parent_path())
    {
        std::error_code ignored;
        const fs::file_status status = fs::status(m_out, ignored);
        if (fs::exists(status) && !fs::is_directory(status))
            throw std::runtime_error(m_out.string() + " exists and is not a folder");
        fs::path ancestor = fs::absolute(m_out).parent_path();
        while (!fs::is_directory(ancestor, ignored) && ancestor.has_relative_path())
            ancestor = ancestor.parent_path();
        m_folder = FreeName(ancestor);
        fs::create_directory(m_folder);
    }
    ~Staging()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const fs::path& Folder() const { return m_folder; }

    /// Moves the run's files into the output folder; a new output folder is the staging folder
    /// itself, renamed.
    void Commit()
    {
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(m_out, ignored)))
        {
            fs::create_directories(fs::absolute(m_out).parent_path());
            std::error_code error;
            fs::rename(m_folder, m_out, error);
            if (!error)
                return;
            fs::create_directory(m_out);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder))
            MoveFile(entry.path(), m_out / entry.path().filename());
    }

private:
    fs::path m_out;
    fs::path m_folder;
};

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
        throw std::runtime_error(err.empty() ? "Unable to open " + project.string() : err);
    for (std::size_t at = 0; at < opened.warnings.size();)
    {
        const std::size_t end = std::min(opened.warnings.find('\n', at), opened.warnings.size());
        std::fprintf(stderr, "warning: %s\n", opened.warnings.substr(at, end - at).c_str());
        at = end + 1;
    }

    Staging staging(out);
    int solved = 0;
    int skipped = 0;
    Kavro::Data::CPellixData& data = *app.pData();
    for (int i = 0; i < data.NumSections(); ++i)
    {
        const int tasks = static_cast<int>(data.getSection(i).Tasks().size());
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
            if (app.preSolutionChecksPassed(errs, i, j) && cases.empty())
                errs.push_back(task.m_cases.empty()
                                   ? std::string("The task has no cases.")
                                   : std::string("No case of the task holds a ") + input + ".");
            if (!errs.empty())
            {
                ++skipped;
                std::printf("%s: skipped\n", name.c_str());
                for (const std::string& message : errs)
                    std::printf("  %s\n", message.c_str());
                continue;
            }

            try
            {
                app.SolveTask(data.getSection(i), j);
            }
            catch (const std::exception& error)
            {
                throw std::runtime_error(name + " (section " + std::to_string(i + 1) + ", task " +
                                         std::to_string(j + 1) +
                                         ") could not be solved: " + error.what());
            }
            rapidjson::Document doc;
            doc.SetObject();
            if (!app.GetCaseResults(i, j, cases, doc, err, false))
                throw std::runtime_error(name + ": " + err);
            WriteJson(staging.Folder() / (name + "-cases.json"), doc);

            Kavro::Pellix::CsvBuilder builder(app);
            builder.BuildCaseDetails(i, j, cases, Kavro::Pellix::CsvBuilder::CsvOptions(true));
            WriteFile(staging.Folder() / (name + ".csv"),
                      [&](const fs::path& path) { builder.SaveFile(path); });
            std::printf("%s: %zu cases solved\n", name.c_str(), cases.size());
            for (const int index : empty)
                std::printf("  case %d not solved: it holds no %s\n", index + 1, input);
            ++solved;
        }
        // The section's results are written: let them go, or a project of many sections holds
        // every section's meshes to the end. Not before the section is done, as a later task
        // may take its component preload from an earlier task's results.
        for (int j = 0; j < tasks; ++j)
        {
            auto& task = data.getSection(i).Task(j);
            task.m_result.reset();
            task.ClearResultCache();
        }
    }
    if (solved == 0)
        throw std::runtime_error(skipped > 0 ? "Nothing was solved: every task was skipped."
                                             : "Nothing was solved: the project has no task.");
    staging.Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: pellix-solve <project.pxs> <out-dir>\n");
        return 2;
    }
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
