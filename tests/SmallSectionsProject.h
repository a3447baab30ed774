// A project of small sections for the main job's memory tests and benchmarks: each section a
// 300 x 200 rectangle of C30/37 with two 16 mm bars, each task a strength load task of one case
// (N = 0, Myy = -20 kN·m), written through the facade.
#pragma once

#include "VmUtil/Unit.h"
#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace Kavro::Tests
{

/// A project of `sections` sections of `tasks` tasks each, saved in `folder`; its path.
inline std::filesystem::path SmallSectionsProject(const std::filesystem::path& folder,
                                                  int sections, int tasks = 1)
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
    for (int i = 0; i < sections; ++i)
    {
        app.setSection(i, section);
        for (int j = 0; j < tasks; ++j)
        {
            app.addTask(i, Data::Pellix9::AnalysisTask(task));
            app.setCaseInput(i, j, 0, {0.0, -20e3, 0.0});
        }
    }
    const std::filesystem::path project =
        folder / ("sections-" + std::to_string(sections) + "-tasks-" + std::to_string(tasks) +
                  ".pxs");
    if (!app.Save(project, false))
        throw std::runtime_error("the project of small sections could not be saved");
    return project;
}

} // namespace Kavro::Tests
