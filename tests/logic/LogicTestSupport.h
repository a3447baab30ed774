#pragma once

// Small builders shared by the logic tests: sections made of standard rectangles, bars placed
// one by one, bar inputs that name a reinforcement grade by its label, and a runner that watches
// whether an operation waits for the background analysis.

#include "Sanitizers.h"
#include "TestFolder.h"
#include "VmData/CBar.h"
#include "VmData/CBarInput.h"
#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "VmUtil/StringConv.h"
#include "logic/PellixApp.h"
#include "model/CPellixData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <numbers>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Tests
{

/// The share of a sweep's variants that are solved (or tried): one in `stride` under a sanitizer,
/// where a solve costs tens of times more, every one elsewhere.
constexpr std::size_t SanitizerStride(std::size_t stride)
{
#if defined(PX_THREAD_SANITIZER) || defined(PX_ADDRESS_SANITIZER)
    return stride;
#else
    (void)stride;
    return 1;
#endif
}

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kInf = std::numeric_limits<double>::infinity();
/// Elastic modulus of reinforcing steel.
inline constexpr double kEs = 200e9;
/// Design strength of C30/37 under EC2 (UK annex): fcd = 0.85 · 30 / 1.5 = 17 MPa.
inline constexpr double kFcd = 0.85 * 30e6 / 1.5;
/// Width and depth of the 300 x 500 beam of the tests.
inline constexpr double kB = 0.3;
inline constexpr double kH = 0.5;

/// A component of `type` with the standard profile `profile` (millimetres) and grade `grade`.
inline Data::CSecComp Component(int type, const std::string& profile, int grade = 0)
{
    Data::CSecComp component(type, 0);
    if (!profile.empty())
        component.SetFromDesc(profile, true);
    component.SetMaterialGrade(grade);
    return component;
}

/// A bar placed by hand: its centre (y, z) and its diameter, in metres.
struct PlacedBar
{
    double y;
    double z;
    double diameter;
};

/// A line of `count` bars of `diameter` at height `z`, from y0 to y1 (m).
inline std::vector<PlacedBar> BarLine(double y0, double y1, double z, int count, double diameter)
{
    std::vector<PlacedBar> bars;
    for (int i = 0; i < count; ++i)
        bars.push_back({y0 + (y1 - y0) * i / (count - 1), z, diameter});
    return bars;
}

/// The bars of `groups`, one group after the other.
inline std::vector<PlacedBar> JoinedBars(const std::vector<std::vector<PlacedBar>>& groups)
{
    std::vector<PlacedBar> all;
    for (const auto& g : groups)
        all.insert(all.end(), g.begin(), g.end());
    return all;
}

/// The code's ordinary grades: the first concrete grade of at least 28 MPa, and the first
/// steel reinforcement grade of at least 400 MPa and below 600 MPa (0 where there is none).
inline int OrdinaryConcreteGrade(const Data::CPellixData& data)
{
    for (int i = 0; i < data.NumGrade(MAT_CONCRETE); ++i)
        if (data.ConcreteMaterial(i).Fc() >= 28e6)
            return i;
    return 0;
}

inline int OrdinaryRebarGrade(const Data::CPellixData& data)
{
    for (int i = 0; i < data.NumGrade(MAT_REINFORCEMENT); ++i)
    {
        const auto& grade = data.ReinforcementMaterial(i);
        if (grade.Fy() >= 400e6 && grade.Fy() < 600e6 && grade.Type() == 1)
            return i;
    }
    return 0;
}

/// A concrete component of the standard profile `profile` (millimetres) in concrete grade
/// `concreteGrade`, holding `bars` of reinforcement grade `rebarGrade`.
inline Data::CSecComp BarredComponent(const std::string& profile, int concreteGrade,
                                      std::span<const PlacedBar> bars, int rebarGrade)
{
    Data::CSecComp component = Component(MAT_CONCRETE, profile, concreteGrade);
    std::vector<Data::CBar> placed;
    for (const PlacedBar& b : bars)
    {
        Data::CBar bar;
        bar.SetPosition({b.y, b.z});
        bar.SetDiameter(b.diameter);
        bar.SetGrade(rebarGrade);
        placed.push_back(bar);
    }
    component.SetBars(std::move(placed));
    return component;
}

/// Adds to `app` a section named `name` of that one component (`BarredComponent`).
inline void AddBarredSection(PellixApp& app, const wchar_t* name, const std::string& profile,
                             int concreteGrade, std::span<const PlacedBar> bars, int rebarGrade)
{
    Data::CSection geometry(name);
    geometry.AddComponent(BarredComponent(profile, concreteGrade, bars, rebarGrade));
    app.AddSection(geometry);
}

/// A component of a test section: its material, its profile text (mm) and, for concrete, its
/// bars (m).
struct SectionPart
{
    int type;
    const char* profile;
    std::vector<PlacedBar> bars;
};

/// Starts a new project of `code` in SI units in `app`, with one section of `parts` (concrete in
/// the code's ordinary grades, other materials in their first grade) and one task in `loadState`,
/// solved.
inline void SolvePartsSection(PellixApp& app, const wchar_t* code,
                              const std::vector<SectionPart>& parts, Data::LoadState loadState)
{
    Data::CUnit units;
    units.SetUnitSi();
    app.New(code, units);
    Data::CPellixData& data = *app.pData();
    Data::CSection geometry(L"section");
    for (const SectionPart& part : parts)
    {
        if (part.type == MAT_CONCRETE)
            geometry.AddComponent(BarredComponent(part.profile, OrdinaryConcreteGrade(data),
                                                  part.bars, OrdinaryRebarGrade(data)));
        else
            geometry.AddComponent(Component(part.type, part.profile, 0));
    }
    app.AddSection(geometry);
    app.addTask(0);
    data.getSection(0).Task(0).m_state = loadState;
    app.SolveTask(data.getSection(0), 0);
}

/// A bar description whose grade is reinforcement grade `grade` by its label, in quotes.
inline std::string BarGrade(const Data::CPellixData& data, int grade)
{
    return "\"" + to_string(data.ReinforcementMaterial(grade).Label()) + "\"";
}

inline void AddBarInput(Data::CSecComp& component, const std::string& description,
                        const Data::CPreStress& preStress = Data::CPreStress())
{
    Data::CBarInput input(to_wstring(description));
    input.SetPreStress(preStress);
    component.Concrete().GetReinforcement().AddBarInput(input);
}

/// Saves `project` to `first`, opens that file, runs `whenOpened` (the checks of the opened
/// project, if any) and saves it to `second`: the two texts, each without the path it records
/// (the one thing that may differ); empty when a step fails.
inline std::pair<std::string, std::string>
SaveOpenSave(PellixApp& project, const std::filesystem::path& first,
             const std::filesystem::path& second, const std::function<void()>& whenOpened = {})
{
    std::string err;
    if (!project.Save(first, false) || !project.Open(first, err).opened)
    {
        ADD_FAILURE() << "save and open failed: " << err;
        return {};
    }
    if (whenOpened)
        whenOpened();
    if (!project.Save(second, false))
    {
        ADD_FAILURE() << "saving the opened project failed";
        return {};
    }
    const auto without = [](std::string text, const std::string& path)
    {
        for (auto at = text.find(path); at != std::string::npos; at = text.find(path))
            text.erase(at, path.size());
        return text;
    };
    return {without(FileText(first), first.string()), without(FileText(second), second.string())};
}

/// How long an operation that should wait is watched before it counts as waiting, and how long
/// one that should run may take at most.
inline constexpr std::chrono::milliseconds kWaitingWatch{150};
inline constexpr std::chrono::seconds kRunLimit{60};

/// Runs `operation` on its own thread while this thread holds the section-and-task lock
/// shared, as a running background batch does. With `pauses` the operation must still be
/// waiting after `kWaitingWatch` and finish once the lock is released; otherwise it must finish
/// while the lock is held.
inline void ExpectPause(const std::function<void()>& operation, bool pauses)
{
    std::shared_lock hold(Data::CPellixData::m_section_task_mutex);
    std::future<void> done = std::async(std::launch::async, operation);
    if (pauses)
    {
        EXPECT_EQ(done.wait_for(kWaitingWatch), std::future_status::timeout)
            << "ran although a batch was running";
        hold.unlock();
        EXPECT_EQ(done.wait_for(kRunLimit), std::future_status::ready)
            << "still waiting after the batch ended";
    }
    else
    {
        EXPECT_EQ(done.wait_for(kRunLimit), std::future_status::ready)
            << "waited for the running batch";
        hold.unlock();
    }
    done.get();
}

/// The strength details of `loads`, set as cases `next`, `next + 1`, ... of task 0 of section 0
/// of `app` and worked out together as the page's cases are; `next` moves past them.
inline std::vector<Data::Pellix9::CaseULSDetails>
StrengthDetailsOfCases(PellixApp& app, int& next, const std::vector<Vec3<double>>& loads)
{
    const int first = next;
    std::vector<int> asked;
    for (const Vec3<double>& load : loads)
    {
        asked.push_back(next);
        app.setCaseInput(0, 0, next++, load);
    }
    std::string err;
    std::vector<PellixApp::CaseSlot> slots;
    app.CompileCaseResults(0, 0, asked, err, slots, Data::Pellix9::OutputOptions(true, false));
    EXPECT_EQ(slots.size(), loads.size()) << err;
    std::vector<Data::Pellix9::CaseULSDetails> details(loads.size());
    for (const auto& slot : slots)
        details[static_cast<std::size_t>(slot.first - first)] = slot.second.first;
    return details;
}

} // namespace Kavro::Tests
