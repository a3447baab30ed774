#pragma once

// A project file opened as the solver program opens it, every task of every section solved:
// the answers the user reads, to set files beside each other.

#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace Pellix::Testing
{

/// What a project file gives: for each section its bars and, per task, the checks' refusal or
/// each case's utilisation and crack width (NaN where the case has none).
struct SolvedFile
{
    bool opened = false;
    std::string refusal;
    std::string warnings;
    struct Task
    {
        std::vector<std::string> refused;
        std::vector<double> utilisations;
        std::vector<double> crackWidths;
    };
    struct Section
    {
        int bars = 0;
        std::vector<Task> tasks;
    };
    std::vector<Section> sections;
};

/// Opens `file` and solves every task; `refinement` points make the result volume (the
/// program's default when 0): files set beside each other are solved alike.
inline SolvedFile SolveProjectFile(const std::filesystem::path& file, int refinement = 0)
{
    SolvedFile solved;
    Kavro::PellixApp app;
    const Kavro::Data::Pellix9::FileIOAttributes opened = app.Open(file, solved.refusal);
    solved.opened = opened.opened;
    solved.warnings = opened.warnings;
    if (!solved.opened)
        return solved;
    Kavro::Data::CPellixData& data = *app.pData();
    if (refinement > 0)
        data.setSurfaceRefinementPoints(refinement);
    for (int s = 0; s < data.NumSections(); ++s)
    {
        SolvedFile::Section section;
        for (const Kavro::Data::CSecComp& component : data.getSection(s).m_section.Components())
            if (component.ConcreteExist())
                section.bars += static_cast<int>(component.Concrete().Bars().size());
        const int tasks = static_cast<int>(data.getSection(s).Tasks().size());
        for (int t = 0; t < tasks; ++t)
        {
            SolvedFile::Task task;
            if (app.solveChecksPassed(task.refused, s, t))
            {
                app.SolveTask(data.getSection(s), t);
                std::vector<int> indices(
                    data.getSection(s).Tasks()[static_cast<std::size_t>(t)].m_cases.size());
                std::iota(indices.begin(), indices.end(), 0);
                rapidjson::Document doc(rapidjson::kObjectType);
                std::string err;
                EXPECT_TRUE(app.GetCaseResults(s, t, indices, doc, err, false)) << err;
                if (doc.HasMember("results"))
                    for (const rapidjson::Value& r : doc["results"].GetArray())
                    {
                        const auto number = [&](const char* key) {
                            return r.HasMember(key) && r[key].IsNumber() ? r[key].GetDouble()
                                                                         : std::nan("");
                        };
                        task.utilisations.push_back(number("utilisation"));
                        task.crackWidths.push_back(number("crackWidth"));
                    }
            }
            section.tasks.push_back(std::move(task));
        }
        solved.sections.push_back(std::move(section));
    }
    return solved;
}

/// The two numbers alike, NaN alike to NaN.
inline bool SameAnswer(double a, double b, double tolerance)
{
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= tolerance;
}

/// Whether two solved files give the same bars, refusals and answers (within `tolerance`).
inline ::testing::AssertionResult SameAnswers(const SolvedFile& a, const SolvedFile& b,
                                              double tolerance = 1e-9)
{
    if (a.opened != b.opened)
        return ::testing::AssertionFailure()
               << "one opens, the other not: " << a.refusal << " / " << b.refusal;
    if (a.sections.size() != b.sections.size())
        return ::testing::AssertionFailure() << "section counts differ";
    for (std::size_t s = 0; s < a.sections.size(); ++s)
    {
        const SolvedFile::Section& x = a.sections[s];
        const SolvedFile::Section& y = b.sections[s];
        if (x.bars != y.bars)
            return ::testing::AssertionFailure()
                   << "section " << s + 1 << ": " << x.bars << " bars against " << y.bars;
        if (x.tasks.size() != y.tasks.size())
            return ::testing::AssertionFailure() << "section " << s + 1 << ": task counts differ";
        for (std::size_t t = 0; t < x.tasks.size(); ++t)
        {
            const SolvedFile::Task& p = x.tasks[t];
            const SolvedFile::Task& q = y.tasks[t];
            if (p.refused.empty() != q.refused.empty() ||
                p.utilisations.size() != q.utilisations.size())
                return ::testing::AssertionFailure()
                       << "section " << s + 1 << " task " << t + 1 << ": "
                       << ::testing::PrintToString(p.refused) << " against "
                       << ::testing::PrintToString(q.refused);
            for (std::size_t c = 0; c < p.utilisations.size(); ++c)
                if (!SameAnswer(p.utilisations[c], q.utilisations[c], tolerance) ||
                    !SameAnswer(p.crackWidths[c], q.crackWidths[c], tolerance))
                    return ::testing::AssertionFailure()
                           << "section " << s + 1 << " task " << t + 1 << " case " << c + 1
                           << ": u " << p.utilisations[c] << " / " << q.utilisations[c]
                           << ", crack " << p.crackWidths[c] << " / " << q.crackWidths[c];
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace Pellix::Testing
