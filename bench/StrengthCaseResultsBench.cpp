// Strength case results under the codes whose capacity reduction factor depends on the plane,
// against a code without one, in one run: the T of two parts (a 300 x 700 web with 3 N25 and an
// N20, a 1000 x 200 flange with two rows of 8 N12) under 72 loads (24 directions of a moment of
// 150 kN·m, each under no axial force, a compression of 1 000 kN and a tension of 300 kN) under
// AS 3600-2018, ACI 318M-19 and EC2, solved and its case results asked; and a pretensioned beam
// under AS 3600-2001 whose strands are prestrained to 0.5 and to 0.99 of the strain their law
// reaches, solved and its four cases asked; and a pretensioned T under AS 3600-2018 whose
// strands are prestrained to 0.5 and to 0.9999999 of their law's end, under 24 loads. Reports the
// wall time per solve with its cases and per case, and the processor time of all threads per solve
// with its cases.

#include "VmData/CMatRebar.h"
#include "VmUtil/StringConv.h"
#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"
#include "model/CPellixData.h"

#include "bench/ProcessTimes.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;

using Kavro::Bench::ProcessCpuSeconds;

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// The label (or name) of the code's first grade of reinforcement of `type` (1 bar, 2 strand).
std::string BarLabel(const CPellixData& data, int type)
{
    for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT); ++g)
    {
        const auto& grade = data.ReinforcementMaterial(g);
        if (grade.Type() != type)
            continue;
        const std::string label = to_string(grade.Label());
        return label.empty() ? to_string(grade.Name()) : label;
    }
    return {};
}

std::string Concrete(const CPellixData& data, const char* wanted)
{
    if (data.FindMaterial(to_wstring(std::string(wanted)), MAT_CONCRETE).first)
        return wanted;
    return to_string(data.ConcreteMaterial(data.NumGrade(MAT_CONCRETE) / 2).Name());
}

/// A new project under `code` whose section 0 is `json`, solved; false when it is refused.
bool Project(PellixApp& app, const char* code, const std::string& json)
{
    CUnit si;
    si.SetUnitSi();
    app.New(to_wstring(std::string(code)), si);
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (document.HasParseError())
        return false;
    app.setSection(0, document);
    app.generateRebar(app.pData()->getSection(0));
    app.SolveTask(app.pData()->getSection(0), 0);
    return true;
}

std::string TJson(const CPellixData& data)
{
    const std::string bar = "\\\"" + BarLabel(data, 1) + "\\\"";
    std::string cases;
    for (const double axial : {0.0, -1000e3, 300e3})
    {
        for (int k = 0; k < 24; ++k)
        {
            const double angle = (4.5 + 15.0 * k) * std::numbers::pi / 180.0;
            cases += (cases.empty() ? "" : ", ") + std::string(R"J({"load": {"fx": )J") +
                     Number(axial) + R"J(, "myy": )J" + Number(150e3 * std::cos(angle)) +
                     R"J(, "mzz": )J" + Number(150e3 * std::sin(angle)) + "}}";
        }
    }
    return R"J({"name": "T of two parts", "components": [
  {"name": "web", "material": "concrete", "grade": ")J" +
           Concrete(data, "50 MPa") +
           R"J(", "profile": "GEO P M(-150|-550) L(150|-550) L(150|150) L(-150|150)",
   "reinforcement": {"groups": [
     {"type": "LINE", "description": "LINE -100,-500 100,-500 3 )J" +
           bar + R"J(25"},
     {"type": "POINT", "description": "POINT 60,-430 )J" +
           bar + R"J(20"}]}},
  {"name": "flange", "material": "concrete", "grade": ")J" +
           Concrete(data, "32 MPa") +
           R"J(", "profile": "GEO P M(-500|150) L(500|150) L(500|350) L(-500|350)",
   "reinforcement": {"groups": [
     {"type": "LINE", "description": "LINE -450,200 450,200 8 )J" +
           bar + R"J(12"},
     {"type": "LINE", "description": "LINE -450,300 450,300 8 )J" +
           bar + R"J(12"}]}}],
 "tasks": [{"action": "LOAD", "state": "ULS", "cases": [)J" +
           cases + "]}]}";
}

std::string BeamJson(const CPellixData& data, double prestrain)
{
    return R"J({"name": "beam", "components": [
  {"name": "web", "material": "concrete", "grade": ")J" +
           Concrete(data, "40 MPa") + R"J(", "profile": "STD R 300 600",
   "reinforcement": {"groups": [
     {"type": "LINE", "description": "LINE -100,-250 100,-250 3 \")J" +
           BarLabel(data, 1) + R"J(\"20"},
     {"type": "LINE", "description": "LINE -80,-200 80,-200 2 \")J" +
           BarLabel(data, 2) + R"J(\"15.2",
      "prestress": {"action": 0, "value": )J" +
           Number(prestrain) + R"J(, "xi": 0.0, "exclude": false}}]}}],
 "tasks": [{"action": "LOAD", "state": "ULS", "cases": [
   {"load": {"myy": -200000}}, {"load": {"myy": 80000}},
   {"load": {"fx": -500000, "myy": -120000}}, {"load": {"myy": -100000, "mzz": 25000}}]}]})J";
}

/// The pretensioned T (a 300 x 650 web under a 1200 x 150 flange, ten strands of 12.7 in two
/// rows, six N16) with its strands prestrained to `prestrain`, under 24 loads: five directions
/// of moment under no axial force, a compression of 3 284 kN and of 5 912 kN and a tension of
/// 292 kN and of 525 kN.
std::string PretensionedTJson(const CPellixData& data, double prestrain)
{
    const double loads[][3] = {{0, 227969.8, 0},
                               {0, 53583.9, 199978.0},
                               {0, -1147969.8, 662780.7},
                               {0, -639399.8, -639399.8},
                               {0, 93410.0, -161790.9},
                               {-3284268.1, 272076.1, 72902.6},
                               {-3284268.1, 0, 366742.4},
                               {-3284268.1, -1295486.6, 347124.6},
                               {-3284268.1, -337228.7, -584097.2},
                               {-3284268.1, 179802.5, -179802.5},
                               {-5911682.5, 59383.6, 34285.2},
                               {-5911682.5, -35939.3, 134127.4},
                               {-5911682.5, -608098.5, 0},
                               {-5911682.5, -35939.3, -134127.4},
                               {-5911682.5, 59383.6, -34285.2},
                               {291625.1, 74611.9, 74611.9},
                               {291625.1, -171534.0, 297105.7},
                               {291625.1, -1199569.6, -321423.7},
                               {291625.1, 0, -147577.1},
                               {291625.1, 109021.5, -29212.2},
                               {524925.2, 14881.1, 25774.8},
                               {524925.2, -219287.7, 219287.7},
                               {524925.2, -626680.8, -361814.3},
                               {524925.2, 9350.5, -34896.7}};
    std::string cases;
    for (const auto& load : loads)
        cases += (cases.empty() ? "" : ", ") + std::string(R"J({"load": {"fx": )J") +
                 Number(load[0]) + R"J(, "myy": )J" + Number(load[1]) + R"J(, "mzz": )J" +
                 Number(load[2]) + "}}";
    return R"J({"name": "pretensioned T", "components": [
  {"name": "T", "material": "concrete", "grade": ")J" +
           Concrete(data, "40 MPa") +
           R"J(", "profile": "GEO P M(-150|-800) L(150|-800) L(150|-150) L(600|-150) L(600|0) L(-600|0) L(-600|-150) L(-150|-150)",
   "reinforcement": {"groups": [
     {"type": "POINT", "description": "POINT -100,-467 -50,-467 0,-467 50,-467 100,-467 -100,-417 -50,-417 0,-417 50,-417 100,-417 10 \")J" +
           BarLabel(data, 2) + R"J(\"12.7",
      "prestress": {"action": 0, "value": )J" +
           Number(prestrain) + R"J(, "xi": 1.0, "exclude": false}},
     {"type": "POINT", "description": "POINT -500,233 -250,233 250,233 500,233 -120,-467 120,-467 6 \")J" +
           BarLabel(data, 1) + R"J(\"16"}]}}],
 "tasks": [{"action": "LOAD", "state": "ULS", "cases": [)J" +
           cases + "]}]}";
}

/// The strain at the end of the law of the code's first strand grade.
double StrandLawEnd(const CPellixData& data)
{
    for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT); ++g)
        if (data.ReinforcementMaterial(g).Type() == 2)
            return -data.ReinforcementMaterial(g).Curve(LOADSTATE_ULS).MinStrain();
    return 0.0;
}

/// Each iteration: a new project under `code`, the section `json(data)` solved and every one
/// of its `cases` case results compiled, timed from the section on; `what` names the section.
template <class Json>
void SolveAndCompile(benchmark::State& state, const char* code, const char* what, int cases,
                     const Json& json)
{
    double wall = 0.0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        PellixApp app;
        {
            CUnit si;
            si.SetUnitSi();
            app.New(to_wstring(std::string(code)), si);
        }
        const std::string text = json(*app.pData());
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (!Project(app, code, text))
        {
            state.SkipWithError((std::string(what) + " was refused").c_str());
            return;
        }
        std::vector<int> indices(static_cast<std::size_t>(cases));
        for (int c = 0; c < cases; ++c)
            indices[static_cast<std::size_t>(c)] = c;
        rapidjson::Document doc;
        doc.SetObject();
        std::string err;
        if (!app.GetCaseResults(0, 0, indices, doc, err, false))
            state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(doc);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuBefore;
    }
    state.counters["msPerCase"] = 1e3 * wall / static_cast<double>(state.iterations()) / cases;
    state.counters["cpuSeconds"] = cpu / static_cast<double>(state.iterations());
}

/// The T under `code` solved, and its 72 case results.
void TCaseResults(benchmark::State& state, const char* code)
{
    SolveAndCompile(state, code, "the T", 72, [](const CPellixData& data) { return TJson(data); });
    state.SetLabel(std::string(code) + ", solve and 72 cases");
}

/// The beam solved with its strands prestrained to `share` of their law's strain, and its four
/// case results.
void StrandBeam(benchmark::State& state, double share)
{
    const char* code = "AS3600_01";
    SolveAndCompile(state, code, "the beam", 4,
                    [share](const CPellixData& data)
                    {
                        double limit = 0.0;
                        for (int g = 0; g < data.NumGrade(MAT_REINFORCEMENT) && limit == 0.0; ++g)
                            if (data.ReinforcementMaterial(g).Type() == 2)
                                limit =
                                    -data.ReinforcementMaterial(g).Curve(LOADSTATE_ULS).MinStrain();
                        return BeamJson(data, share * limit);
                    });
    char text[16];
    std::snprintf(text, sizeof text, "%g", share);
    state.SetLabel(std::string(code) + ", strands at " + text +
                   " of their law's strain; solve and 4 cases");
}

/// The pretensioned T under AS 3600-2018 with its strands prestrained to `share` of their
/// law's end, and its 24 case results: near the end it is to take no more than three times as
/// long as at half of it.
void PretensionedT(benchmark::State& state, double share)
{
    const char* code = "AS3600_18";
    SolveAndCompile(state, code, "the pretensioned T", 24,
                    [share](const CPellixData& data)
                    { return PretensionedTJson(data, share * StrandLawEnd(data)); });
    char text[24];
    std::snprintf(text, sizeof text, "%.9g", share);
    state.SetLabel(std::string(code) + ", strands at " + text +
                   " of their law's end; solve and 24 cases");
}

BENCHMARK_CAPTURE(TCaseResults, EC2, "EC2_GB_04")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(TCaseResults, ACI318, "ACI318M_19")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(TCaseResults, AS3600, "AS3600_18")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(StrandBeam, half, 0.5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(StrandBeam, nearLimit, 0.99)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(PretensionedT, half, 0.5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PretensionedT, nearEnd, 0.9999999)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
