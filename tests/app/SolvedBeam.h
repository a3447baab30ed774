#pragma once

// A small solved project for the shell's result tests, and reading the page's recorded calls.

#include "ShellTestSupport.h"

#include "VmData/CSecComp.h"
#include "VmData/CSection.h"
#include "model/AnalysisTask.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Pellix::Testing
{

/// Loads within the beam's capacity (N, N·m, tension positive).
inline const std::vector<Vec3<double>> kLoads = {
    {-500e3, -50e3, 0.0}, {0.0, -60e3, 0.0},    {-200e3, 0.0, 20e3},   {-800e3, -30e3, 5e3},
    {-100e3, -80e3, 0.0}, {-300e3, 10e3, 10e3}, {-1000e3, -20e3, 0.0}, {-50e3, -40e3, 0.0},
    {-600e3, 0.0, -30e3}, {-400e3, -70e3, 0.0}, {-150e3, 20e3, 0.0},   {-900e3, -10e3, -10e3}};

inline Kavro::Data::CBar Bar(double y, double z, double diameter, int grade)
{
    Kavro::Data::CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(grade);
    return bar;
}

/// A 300 x 500 C30/37 beam with three 20 mm bars at the bottom and two 12 mm at the top, and
/// one "ULS + SLS" load task with `caseCount` of kLoads.
inline void BuildBeam(Kavro::PellixApp& app, std::size_t caseCount)
{
    Kavro::Data::CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(200);
    const int concrete = data.FindMaterial(L"C30/37", Kavro::MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"B500B", Kavro::MAT_REINFORCEMENT).second;
    Kavro::Data::CSecComp beam(Kavro::MAT_CONCRETE, 0);
    beam.SetFromDesc(std::string("STD R 500 300"));
    beam.SetMaterialGrade(concrete);
    beam.SetBars({Bar(-0.1, -0.2, 0.020, rebar), Bar(0.0, -0.2, 0.020, rebar),
                  Bar(0.1, -0.2, 0.020, rebar), Bar(-0.1, 0.2, 0.012, rebar),
                  Bar(0.1, 0.2, 0.012, rebar)});
    Kavro::Data::CSection geometry(L"beam");
    geometry.AddComponent(beam);
    app.AddSection(geometry);
    app.addTask(0);
    data.getSection(0).Task(0).m_state = Kavro::Data::LOADSTATE_ULS_SLS;
    for (std::size_t i = 0; i < caseCount; ++i)
        app.setCaseInput(0, 0, static_cast<int>(i), kLoads.at(i));
}

/// The beam with all of kLoads, solved once for the whole program.
inline const Kavro::PellixApp& SolvedBeam()
{
    static const Kavro::PellixApp solved = []
    {
        Kavro::PellixApp app;
        BuildBeam(app, kLoads.size());
        app.SolveTask(app.pData()->getSection(0), 0);
        return app;
    }();
    return solved;
}

/// The name of a recorded page call.
inline std::string NameOf(const std::string& call)
{
    return call.substr(0, call.find(' '));
}

/// The JSON argument of a recorded page call.
inline rapidjson::Document ArgumentOf(const std::string& call)
{
    return Parse(call.substr(call.find(' ') + 1));
}

/// Whether `a` and `b` have the same members in the same order and the same values, numbers
/// equal but for the last digits that the page's transport of numbers may round.
inline bool SameJson(const rapidjson::Value& a, const rapidjson::Value& b)
{
    if (a.IsNumber() && b.IsNumber())
        return std::fabs(a.GetDouble() - b.GetDouble()) <=
               1e-12 * std::max(std::fabs(a.GetDouble()), std::fabs(b.GetDouble()));
    if (a.GetType() != b.GetType())
        return false;
    if (a.IsObject())
    {
        if (a.MemberCount() != b.MemberCount())
            return false;
        for (auto x = a.MemberBegin(), y = b.MemberBegin(); x != a.MemberEnd(); ++x, ++y)
            if (x->name != y->name || !SameJson(x->value, y->value))
                return false;
        return true;
    }
    if (a.IsArray())
    {
        if (a.Size() != b.Size())
            return false;
        for (rapidjson::SizeType i = 0; i < a.Size(); ++i)
            if (!SameJson(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

} // namespace Pellix::Testing
