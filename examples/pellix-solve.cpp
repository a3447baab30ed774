// The program's main job without a user interface: opens a project, solves each task that
// passes the checks before solving, and writes for each the case results as JSON and the CSV
// export with every table.
//
//   pellix-solve <project.pxs> <out-dir>
//
// Writes <out-dir>/s<i>-t<j>-cases.json and <out-dir>/s<i>-t<j>.csv for section i and task j
// (counted from 1). Exits non-zero with the message on any failure; a project that cannot be
// opened leaves <out-dir> untouched, and no file is ever left half-written.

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
#include <vector>

namespace fs = std::filesystem;

namespace
{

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
                  std::ofstream file(path, std::ios::binary | std::ios::trunc);
                  file.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
                  file.close();
                  if (!file)
                      throw std::runtime_error("Unable to write " + path.string());
              });
}

int Run(const fs::path& project, const fs::path& out)
{
    Kavro::PellixApp app;
    std::string err;
    if (!app.Open(project, err).opened)
        throw std::runtime_error(err.empty() ? "Unable to open " + project.string() : err);

    fs::create_directories(out);
    Kavro::Data::CPellixData& data = *app.pData();
    for (int i = 0; i < data.NumSections(); ++i)
    {
        const int tasks = static_cast<int>(data.getSection(i).Tasks().size());
        for (int j = 0; j < tasks; ++j)
        {
            const std::string name = "s" + std::to_string(i + 1) + "-t" + std::to_string(j + 1);
            std::vector<std::string> errs;
            if (!app.preSolutionChecksPassed(errs, i, j))
            {
                std::printf("%s: skipped\n", name.c_str());
                for (const std::string& message : errs)
                    std::printf("  %s\n", message.c_str());
                continue;
            }

            app.SolveTask(data.getSection(i), j);
            const auto& task = data.getSection(i).Tasks()[static_cast<std::size_t>(j)];
            std::vector<int> all(task.m_cases.size());
            std::iota(all.begin(), all.end(), 0);
            const std::vector<int> cases = task.FilterValidCases(all).first;

            rapidjson::Document doc;
            doc.SetObject();
            if (!app.GetCaseResults(i, j, cases, doc, err, false))
                throw std::runtime_error(err);
            WriteJson(out / (name + "-cases.json"), doc);

            Kavro::Pellix::CsvBuilder builder(app);
            builder.BuildCaseDetails(i, j, cases, Kavro::Pellix::CsvBuilder::CsvOptions(true));
            WriteFile(out / (name + ".csv"), [&](const fs::path& path) { builder.SaveFile(path); });
            std::printf("%s: %zu cases solved\n", name.c_str(), cases.size());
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
