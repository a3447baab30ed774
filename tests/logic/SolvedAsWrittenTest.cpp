// What a project gives is what is solved, or it is refused by name: a prestress or a prestrain
// beyond what its tendon's law reaches, a curve point that is not a point, two laws for one bar
// or steel grade, a crack equation BS 5400 has no width for, and a tensile strength below the
// yield strength.

#include "CapacitySweep.h"
#include "LogicTestSupport.h"
#include "SanitizerShare.h"
#include "TestNames.h"

#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmUtil/Json.h"
#include "model/CPellixData.h"

#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Kavro::PellixApp;
using Kavro::Tests::FileText;
using namespace Kavro;
using Data::CPellixData;

std::string Compact(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
}

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

rapidjson::Document Parsed(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text.substr(0, 200);
    return document;
}

/// Sets the member at the JSON pointer `at` to the JSON text `json`.
void SetAt(rapidjson::Document& document, const std::string& at, const std::string& json)
{
    rapidjson::Document value = Parsed(json);
    rapidjson::Pointer(at.c_str()).Set(document, rapidjson::Value(value, document.GetAllocator()));
}

/// Writes to `file` the project `saved` with the grade at the JSON pointer `at` given the models
/// `tension` and `compression` in both states and its stored curves removed, so that the models
/// make its laws.
void WriteWithModels(const rapidjson::Document& saved, const std::string& at, const char* tension,
                     const char* compression, const fs::path& file)
{
    rapidjson::Document copy;
    copy.CopyFrom(saved, copy.GetAllocator());
    rapidjson::Pointer((at + "/curves").c_str()).Erase(copy);
    for (const char* state : {"ULS", "SLS"})
    {
        SetAt(copy, at + "/" + state + "/tension/model", "\"" + std::string(tension) + "\"");
        SetAt(copy, at + "/" + state + "/compression/model",
              "\"" + std::string(compression) + "\"");
    }
    Write(file, Compact(copy));
}

/// "1455.65 MPa": a stress as the refusals give it.
std::string Mpa(double pascal)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g MPa", pascal / 1e6);
    return text;
}

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// A 300 x 600 beam of C30/37 with three 20 mm bars and two strands of grade "Site strand"
/// whose prestress is `prestress` (a stress [Pa] with action 2, a strain with action 0), and one
/// task of one load case.
std::string BeamSection(double prestress, const std::string& crackEqn = "",
                        const std::string& state = "ULS + SLS", int action = 2)
{
    return R"({"name": "beam", "components": [
  {"name": "web", "material": "concrete", "grade": "C30/37", "profile": "STD R 300 600",
   "reinforcement": {"groups": [
     {"type": "LINE", "description": "LINE -100,-250 100,-250 3 \"B500B\"20"},
     {"type": "LINE", "description": "LINE -80,-200 80,-200 2 \"Site strand\"15.2",
      "prestress": {"action": )" +
           std::to_string(action) + R"(, "value": )" + Number(prestress) +
           R"(, "xi": 0.0, "exclude": false}}]}}],
 "tasks": [{"action": "LOAD", "state": ")" +
           state + R"(", )" +
           (crackEqn.empty() ? std::string()
                             : R"("codeOptions": {"crackEqn": ")" + crackEqn + R"("}, )") +
           R"("cases": [{"load": {"myy": 250000}}]}]})";
}

/// The page's grade edit of reinforcement grade `index`: its own JSON with `edit` made to it.
int EditGrade(PellixApp& app, const char* material, int index,
              const std::function<void(rapidjson::Document&)>& edit)
{
    CPellixData& data = *app.pData();
    rapidjson::Document message(rapidjson::kObjectType);
    auto& allocator = message.GetAllocator();
    const auto code = data.CodePointer();
    const std::string kind(material);
    rapidjson::Value definition =
        kind == "reinforcement" ? data.ReinforcementMaterial(index).toJson(allocator, code.get())
        : kind == "steel"       ? data.SteelMaterial(index).toJson(allocator, code.get())
                                : data.FrpMaterial(index).toJson(allocator, code.get());
    rapidjson::Document copy;
    copy.CopyFrom(definition, copy.GetAllocator());
    edit(copy);
    message.AddMember("material", rapidjson::StringRef(material), allocator);
    message.AddMember("iGrade", index, allocator);
    message.AddMember("definition", rapidjson::Value(copy, allocator), allocator);
    return app.setGrade(message);
}

/// The code's own strand: Y1860S7 where the code has it, else its first tendon grade (a code
/// without Y1860S7 would otherwise give its first grade, a plain bar).
int CodeStrand(const CPellixData& data)
{
    const auto [type, index] = data.FindMaterial(L"Y1860S7", MAT_REINFORCEMENT);
    if (type != MAT_NOTFOUND)
        return index;
    for (int grade = 0; grade < data.NumGrade(MAT_REINFORCEMENT); ++grade)
        if (data.ReinforcementMaterial(grade).Type() == 2)
            return grade;
    ADD_FAILURE() << "the code has no tendon grade";
    return 0;
}

/// A project under `code` holding a user strand grade "Site strand" (a copy of the code's
/// strand with its `law` applied to both signs of both states) and the beam of `prestress`.
class StrandProject : public Kavro::Tests::FolderTest
{
protected:
    StrandProject() : FolderTest("as-written") {}

    void Build(PellixApp& app, const wchar_t* code, const std::string& law)
    {
        Data::CUnit units;
        units.SetUnitkNm();
        app.New(code, units);
        CPellixData& data = *app.pData();
        Data::Design::CMatRebar strand = data.ReinforcementMaterial(CodeStrand(data));
        ASSERT_EQ(strand.Type(), 2);
        strand.SetName(L"Site strand");
        strand.SetLabel(L"");
        data.AddGrade(strand, false);
        strandIndex = data.FindMaterial(L"Site strand", MAT_REINFORCEMENT).second;
        EXPECT_EQ(EditGrade(app, "reinforcement", strandIndex,
                            [&](rapidjson::Document& definition)
                            {
                                SetAt(definition, "/ULS/tension", law);
                                SetAt(definition, "/SLS/tension", law);
                            }),
                  strandIndex);
    }

    int strandIndex = -1;
};

/// The largest stress the strand's laws of both states reach in tension.
double LawTop(const CPellixData& data, int grade)
{
    const auto& strand = data.ReinforcementMaterial(grade);
    return std::min(strand.Curve(1).LargestStress(Data::LOADSIGN_TENSION),
                    strand.Curve(2).LargestStress(Data::LOADSIGN_TENSION));
}

// A stress beyond the top of the tendon's law has no strain: the solver found none and solved
// the group unprestressed. It is refused by the page's section edit and by the checks; a file
// that holds one opens, the prestress named, and the checks refuse its section's tasks.
TEST_F(StrandProject, APrestressBeyondTheLawIsRefusedWhereverItComesFrom)
{
    struct Law
    {
        const char* name;
        std::string json;
        /// The top of the law by hand [Pa], from the grade's own values.
        std::function<double(const Data::Design::CMatRebar&)> top;
        /// The strain at a stress below the top by hand.
        std::function<double(const Data::Design::CMatRebar&, double)> strain;
    };
    // Explicit: straight lines through the origin, (0.008, 1600 MPa) and (0.02, 1800 MPa).
    const std::vector<Law> laws = {
        {"bilinear (elastic, then horizontal at fpd = fp0.1k / gamma)", R"({"model": "ELAS_PLAS"})",
         // EN 1992-1-1 3.3.6 (7), Fig. 3.10 horizontal branch: the ULS law tops out at
         // fpd = fp0.1k / gamma_S; the SLS law (gamma 1) is higher.
         [](const Data::Design::CMatRebar& g) { return g.Fy() / g.Gamma().F(1); },
         [](const Data::Design::CMatRebar& g, double stress) { return stress / g.E(); }},
        {"explicit",
         R"({"model": "EXPLICIT", "points": [[-0.02, -1800e6], [-0.008, -1600e6], [0, 0]]})",
         [](const Data::Design::CMatRebar&) { return 1800e6; },
         [](const Data::Design::CMatRebar&, double stress) {
             return stress <= 1600e6 ? stress / 1600e6 * 0.008
                                     : 0.008 + (stress - 1600e6) / 200e6 * 0.012;
         }},
    };
    for (const Law& law : laws)
    {
        SCOPED_TRACE(law.name);
        PellixApp app;
        Build(app, L"EC2_GB_04", law.json);
        CPellixData& data = *app.pData();
        const auto& strand = data.ReinforcementMaterial(strandIndex);
        const double top = law.top(strand);
        ASSERT_NEAR(LawTop(data, strandIndex), top, 1e-9 * top);
        rapidjson::Document section = Parsed(BeamSection(0.5 * top));
        app.setSection(0, section);
        const fs::path base = folder / "base.pxs";
        ASSERT_TRUE(app.Save(base, false));
        const rapidjson::Document saved = Parsed(FileText(base));

        struct Stress
        {
            const char* name;
            double value;
            bool accepted;
        };
        const double exactTop = LawTop(data, strandIndex);
        const std::vector<Stress> stresses = {{"just below the top", 0.999 * top, true},
                                              {"at the top", exactTop, true},
                                              {"just above the top", 1.001 * top, false},
                                              {"far above", 1e300, false}};
        for (const Stress& s : stresses)
        {
            SCOPED_TRACE(s.name);
            const auto refusedByName = [&](const std::string& message)
            {
                EXPECT_NE(message.find("bar group 2"), std::string::npos) << message;
                EXPECT_NE(message.find("Site strand"), std::string::npos) << message;
                EXPECT_NE(message.find(Mpa(s.value)), std::string::npos) << message;
                EXPECT_NE(message.find(Mpa(top)), std::string::npos) << message;
            };
            // The file.
            rapidjson::Document edited;
            edited.CopyFrom(saved, edited.GetAllocator());
            SetAt(edited, "/sections/0/components/0/reinforcement/groups/1/prestress/value",
                  Number(s.value));
            const fs::path file = folder / "edited.pxs";
            Write(file, Compact(edited));
            PellixApp opened;
            std::string err;
            const auto read = opened.Open(file, err);
            ASSERT_TRUE(read.opened) << err;
            if (!s.accepted)
            {
                EXPECT_TRUE(read.warnings.starts_with("Section 1: ")) << read.warnings;
                refusedByName(read.warnings);
                std::vector<std::string> errs;
                EXPECT_FALSE(opened.preSolutionChecksPassed(errs, 0, 0));
                EXPECT_EQ(errs.size(), 1u);
                if (!errs.empty())
                    refusedByName(errs.front());
            }
            else
            {
                // Solved with the strain the law gives the prestress, never without it.
                const auto& bars =
                    opened.pData()->getSection(0).m_section.Component(0).Concrete().Bars();
                ASSERT_EQ(bars.size(), 5u);
                const Data::LoadState states[] = {Data::LOADSTATE_ULS, Data::LOADSTATE_SLS};
                for (const Data::LoadState state : states)
                    EXPECT_NEAR(-opened.BarPreStrain(bars[4], state), law.strain(strand, s.value),
                                1e-9)
                        << "state " << static_cast<int>(state);
                std::vector<std::string> errs;
                EXPECT_TRUE(opened.preSolutionChecksPassed(errs, 0, 0))
                    << (errs.empty() ? "" : errs.front());
            }
            // The page's section edit.
            PellixApp page;
            ASSERT_TRUE(page.Open(base, err).opened) << err;
            rapidjson::Document json = Parsed(BeamSection(s.value));
            if (s.accepted)
                EXPECT_NO_THROW(page.setSection(0, json));
            else
            {
                try
                {
                    page.setSection(0, json);
                    ADD_FAILURE() << "the section edit was taken";
                }
                catch (const std::exception& error)
                {
                    refusedByName(error.what());
                }
                // The section stays as it was.
                const auto& bars =
                    page.pData()->getSection(0).m_section.Component(0).Concrete().Bars();
                ASSERT_EQ(bars.size(), 5u);
                EXPECT_EQ(bars[4].GetPreload().value, 0.5 * top);
            }
        }
        // The checks: a grade edited after the section was made may no longer reach it.
        PellixApp later;
        std::string err;
        ASSERT_TRUE(later.Open(base, err).opened) << err;
        rapidjson::Document json = Parsed(BeamSection(0.99 * top));
        later.setSection(0, json);
        std::vector<std::string> errs;
        EXPECT_TRUE(later.preSolutionChecksPassed(errs, 0, 0)) << (errs.empty() ? "" : errs[0]);
        EditGrade(later, "reinforcement", strandIndex,
                  [&](rapidjson::Document& definition)
                  {
                      std::string lower = law.json;
                      // Every stress of the law 10 % lower.
                      if (lower.find("EXPLICIT") != std::string::npos)
                          lower = R"({"model": "EXPLICIT", "points": [[-0.02, -1620e6], )"
                                  R"([-0.008, -1440e6], [0, 0]]})";
                      SetAt(definition, "/ULS/tension", lower);
                      SetAt(definition, "/SLS/tension", lower);
                      if (lower.find("EXPLICIT") == std::string::npos)
                          SetAt(definition, "/fy", Number(0.9 * strand.Fy()));
                  });
        errs.clear();
        EXPECT_FALSE(later.preSolutionChecksPassed(errs, 0, 0));
        bool named = false;
        for (const std::string& message : errs)
            named = named || (message.find("bar group 2") != std::string::npos &&
                              message.find(Mpa(0.99 * top)) != std::string::npos);
        EXPECT_TRUE(named) << (errs.empty() ? "no message" : errs.front());
    }
}

// A prestrain beyond the strain the tendon's law reaches left its bars failed before any load:
// every case of the girder was beyond its capacity (utilisation 1.797e308), without a word, and
// one far beyond it lost the whole run. The checks refuse it before solving, naming the group,
// the grade and the law's limit, as they refuse a stress or a force beyond the law; and every
// prestrain they accept is solved, its case answered as the main job asks it, up to the law's
// end (0.0195 to 0.019999 lost the task's case: its serviceability details threw).
TEST_F(StrandProject, APrestrainBeyondTheLawIsRefusedByTheChecks)
{
    PellixApp app;
    Build(app, L"EC2_GB_04", R"({"model": "PRESTRESS"})");
    CPellixData& data = *app.pData();
    const auto& strand = data.ReinforcementMaterial(strandIndex);
    // EN 1992-1-1 3.3.6 (7): the inclined branch of both laws ends at eps_ud = 0.02.
    const double limit = 0.02;
    ASSERT_EQ(strand.Curve(1).MinStrain(), -limit);
    ASSERT_EQ(strand.Curve(2).MinStrain(), -limit);
    struct Prestrain
    {
        const char* name;
        double value;
        bool accepted;
    };
    std::vector<Prestrain> prestrains = {{"well within the law", 0.006, true},
                                         {"at the law's end", limit, true},
                                         {"just beyond the law's end", 1.02 * limit, false},
                                         {"0.05", 0.05, false},
                                         {"a stress of 1100 typed as a strain", 1100.0, false},
                                         {"far beyond in compression", -1.0, false}};
    // Up to the law's end: a share of the limit short of it, from a twentieth down to a
    // millionth; a turning few under a sanitizer.
    const std::size_t stride = Kavro::Tests::SanitizerStride(3);
    const double shortOfEnd[] = {5e-2, 2.5e-2, 1e-2, 5e-3, 2.5e-3, 1e-3, 5e-4, 1e-4, 1e-5, 1e-6};
    for (std::size_t k = 0; k < std::size(shortOfEnd); ++k)
    {
        if (k % stride == 0)
            prestrains.push_back(
                {"just inside the law's end", limit * (1.0 - shortOfEnd[k]), true});
    }
    for (const Prestrain& p : prestrains)
    {
        SCOPED_TRACE(std::string(p.name) + ", " + Number(p.value));
        // The section as a document may hold it, whichever way it came in.
        rapidjson::Document json = Parsed(BeamSection(p.value, "", "ULS + SLS", 0));
        data.setSection(0, json);
        app.generateRebar(data.getSection(0));
        std::vector<std::string> errs;
        EXPECT_EQ(app.preSolutionChecksPassed(errs, 0, 0), p.accepted)
            << (errs.empty() ? "" : errs.front());
        if (p.accepted)
        {
            // Solved, and its cases given as the main job asks for them: the beam's hogging,
            // sagging, skew and compressed cases.
            const Vec3<double> loads[] = {
                {0.0, 250e3, 0.0}, {0.0, -150e3, 0.0}, {-500e3, -120e3, 0.0}, {0.0, 0.0, 25e3}};
            for (std::size_t c = 0; c < std::size(loads); ++c)
                app.setCaseInput(0, 0, static_cast<int>(c), loads[c]);
            ASSERT_NO_THROW(app.SolveTask(data.getSection(0), 0));
            rapidjson::Document results(rapidjson::kObjectType);
            std::string error;
            EXPECT_TRUE(app.GetCaseResults(0, 0, {0, 1, 2, 3}, results, error, false)) << error;
            continue;
        }
        ASSERT_EQ(errs.size(), 1u);
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", p.value);
        EXPECT_EQ(errs[0], "Component 1, bar group 2 (\"LINE -80,-200 80,-200 2 \"Site "
                           "strand\"15.2\"): the prestrain of " +
                               std::string(text) +
                               ", beyond the largest strain that the ULS law of grade 'Site "
                               "strand' reaches in " +
                               (p.value > 0.0 ? "tension, 0.02" : "compression, 0.02") +
                               ": the bars would fail under the prestrain before any load");
        // The page's section edit is refused alike, the section staying as it was.
        EXPECT_THROW(app.setSection(0, json), std::runtime_error);
    }
}

/// The beam of `prestrain` (a strain) under the four loads below solved in `state` as the main
/// job asks it: each case's strength utilisation and status, and its serviceability answer (the
/// cracked status and the cracked and uncracked planes, as text).
struct StrandCase
{
    double utilisation;
    bool status;
    std::string crackedStatus;
    std::array<double, 6> planes;
    /// The strength-reduction factor (NaN where the code has none).
    double factor = NAN;
};

/// The beam of `prestrain` drawn with `profile` in the code's own grades, solved under its four
/// loads.
std::vector<StrandCase> SolvedBeam(PellixApp& app, double prestrain,
                                   const std::string& state = "ULS + SLS",
                                   const std::string& profile = "STD R 300 600")
{
    CPellixData& data = *app.pData();
    std::string text = BeamSection(prestrain, "", state, 0);
    text.replace(text.find("STD R 300 600"), 13, profile);
    // The code's own middle concrete grade and first bar grade.
    text.replace(text.find("C30/37"), 6,
                 to_string(data.ConcreteMaterial(data.NumGrade(MAT_CONCRETE) / 2).Name()));
    int bar = 0;
    while (data.ReinforcementMaterial(bar).Type() != 1)
        ++bar;
    const std::string label = to_string(data.ReinforcementMaterial(bar).Label());
    text.replace(text.find("B500B"), 5,
                 label.empty() ? to_string(data.ReinforcementMaterial(bar).Name()) : label);
    rapidjson::Document json = Parsed(text);
    data.setSection(0, json);
    app.generateRebar(data.getSection(0));
    // Sagging, sagging under a compression, skew sagging and hogging.
    const Vec3<double> loads[] = {
        {0.0, -150e3, 0.0}, {-500e3, -120e3, 0.0}, {0.0, -100e3, 25e3}, {0.0, 40e3, 0.0}};
    for (std::size_t c = 0; c < std::size(loads); ++c)
        app.setCaseInput(0, 0, static_cast<int>(c), loads[c]);
    app.SolveTask(data.getSection(0), 0);
    rapidjson::Document results(rapidjson::kObjectType);
    std::string error;
    EXPECT_TRUE(app.GetCaseResults(0, 0, {0, 1, 2, 3}, results, error, false)) << error;
    std::vector<StrandCase> cases;
    if (!results.HasMember("results"))
        return cases;
    const auto number = [](const rapidjson::Value& object, const char* key)
    {
        return object.IsObject() && object.HasMember(key) && object[key].IsNumber()
                   ? object[key].GetDouble()
                   : NAN;
    };
    for (const rapidjson::Value& r : results["results"].GetArray())
    {
        StrandCase c{number(r, "utilisation"),
                     r.HasMember("status") && r["status"].IsBool() && r["status"].GetBool(),
                     r.HasMember("crackedStatus") && r["crackedStatus"].IsString()
                         ? r["crackedStatus"].GetString()
                         : "",
                     {NAN, NAN, NAN, NAN, NAN, NAN},
                     number(r, "reductionFactor")};
        std::size_t k = 0;
        for (const char* key : {"deformationsCracked", "deformationsUncracked"})
        {
            for (const char* member : {"ex", "kyy", "kzz"})
            {
                if (r.HasMember(key))
                    c.planes[k] = number(r[key], member);
                ++k;
            }
        }
        cases.push_back(c);
    }
    return cases;
}

// A prestrain at the strand law's end lost 13 to 38 % of the beam's capacity, and its
// serviceability answers with it, against the same prestrain a hair inside the law: every plane
// that turns about the strand (the boundary of the capacity) strains it by a rounding more and
// was beyond its limit. The answers are continuous up to the law's end: from 0.9 of it in steps
// of 1e-3 near the end every prestrain is answered, and in steps of 1e-7 up to the end the
// utilisation, the status, the cracked status and the serviceability planes move by no more
// than such a step does elsewhere. Beyond the end the prestrain stays refused (above).
TEST_F(StrandProject, APrestrainUpToTheLawsEndIsAnsweredContinuously)
{
    const wchar_t* codes[] = {L"EC2_GB_04", L"ACI318M_19", L"BS8110_97", L"IS456_2000",
                              L"AASHTO_LRFD_17"};
    // Under a sanitizer one code in five.
    const std::size_t stride = Kavro::Tests::SanitizerStride(5);
    for (std::size_t k = 0; k < std::size(codes); ++k)
    {
        if (k % stride != 0)
            continue;
        SCOPED_TRACE(to_string(std::wstring(codes[k])));
        PellixApp app;
        Build(app, codes[k], R"({"model": "PRESTRESS"})");
        const double limit = -app.pData()->ReinforcementMaterial(strandIndex).Curve(1).MinStrain();
        ASSERT_GT(limit, 0.0);
        for (const double share : {0.9, 0.998, 0.999})
        {
            SCOPED_TRACE(Number(share) + " of the law's end");
            const std::vector<StrandCase> cases = SolvedBeam(app, share * limit);
            ASSERT_EQ(cases.size(), 4u);
            for (const StrandCase& c : cases)
                EXPECT_TRUE(std::isfinite(c.utilisation) && c.utilisation > 0.0);
        }
        std::vector<std::vector<StrandCase>> last;
        for (const double share : {1.0 - 2e-7, 1.0 - 1e-7, 1.0})
        {
            last.push_back(SolvedBeam(app, share * limit));
            ASSERT_EQ(last.back().size(), 4u);
        }
        for (std::size_t step = 1; step < last.size(); ++step)
        {
            SCOPED_TRACE("step " + std::to_string(step) + " of 1e-7 to the law's end");
            for (std::size_t c = 0; c < 4; ++c)
            {
                SCOPED_TRACE("case " + std::to_string(c + 1));
                const StrandCase& a = last[step - 1][c];
                const StrandCase& b = last[step][c];
                EXPECT_NEAR(b.utilisation, a.utilisation, 1e-4 * std::fabs(a.utilisation));
                EXPECT_EQ(b.status, a.status);
                EXPECT_EQ(b.crackedStatus, a.crackedStatus);
                for (std::size_t i = 0; i < 6; ++i)
                {
                    EXPECT_EQ(std::isfinite(b.planes[i]), std::isfinite(a.planes[i]));
                    if (std::isfinite(a.planes[i]) && std::isfinite(b.planes[i]))
                    {
                        EXPECT_NEAR(b.planes[i], a.planes[i], 1e-3 * std::fabs(a.planes[i]) + 1e-9);
                    }
                }
            }
        }
    }
}

// Along a prestrain rising to the strand law's end the capacity dropped by 9 to 30 %, or went
// back and forth between two answers from one step of 1e-7 to the next, within a millionth of the
// end, and dipped mid-sweep: where the search missed the outermost crossing of the load's ray with
// the failure surface, it reported an inner one, while planes within the strain limits carried
// the load. From 0.9 of the end in steps of 1e-3, and over the last millionth in steps of 1e-7,
// every case has a capacity (1 / utilisation) that moves as its neighbouring steps show, and over
// the last millionth its status and cracked status hold. One test per code, so that the shards
// spread them; under a sanitizer one code in seven, from 0.98 of the end, and every fifth step of
// 1e-7.
class StrandPrestrainSweep : public StrandProject,
                             public ::testing::WithParamInterface<const wchar_t*>
{
};

/// A change of the reduction factor between neighbouring prestrains beyond which it is a step of
/// the code's rule, not the factor of a plane that moved a little.
constexpr double kFactorStep = 0.05;

/// The beam stood upright: 600 deep and 300 wide, its bars and strands 50 and 100 mm above its
/// soffit. Laid flat (300 deep), its steel lies 50 to 100 mm below its concrete: at no axial
/// force the section carries a hogging moment only on planes of extreme curvature, or (under
/// IS 456) none at all, since it balances its strands' pull only with a sagging moment of its
/// own; the ray of a hogging load starts at the edge of its capacity or outside it.
constexpr const char* kUpright = "STD R 600 300";

const wchar_t* const kSweepCodes[] = {L"EC2_GB_04", L"ACI318M_19",   L"AASHTO_LRFD_17",
                                      L"AS3600_18", L"CSA_A23_3_14", L"IS456_2000",
                                      L"BS8110_97"};

TEST_P(StrandPrestrainSweep, KeepsTheCapacityContinuousUpToTheLawsEnd)
{
    const Kavro::Tests::SanitizerShare codes(std::size(kSweepCodes));
    const auto index = static_cast<std::size_t>(
        std::find(std::begin(kSweepCodes), std::end(kSweepCodes), GetParam()) -
        std::begin(kSweepCodes));
    if (!codes.Takes(index))
        GTEST_SKIP() << "another code's turn: " << codes.Trace();
    PellixApp app;
    Build(app, GetParam(), R"({"model": "PRESTRESS"})");
    if (HasFatalFailure())
        return;
    const double limit = -app.pData()->ReinforcementMaterial(strandIndex).Curve(1).MinStrain();
    ASSERT_GT(limit, 0.0);
    // Each share computed, not summed, so that both sweeps end at the law's end itself. Under a
    // sanitizer the last twenty steps of 1e-3: steps of one size, as the rule of neighbours needs
    // where the capacity turns from flat to falling within a step, and a step on either side of
    // the kink where the strands come to govern under AS 3600 (0.991 of the end).
    std::vector<double> shares;
    for (int k = 100 - static_cast<int>(100 / Kavro::Tests::SanitizerStride(5)); k <= 100; ++k)
        shares.push_back(0.9 + k * 1e-3);
    ASSERT_EQ(shares.back(), 1.0);
    shares.pop_back();
    const std::size_t firstFine = shares.size();
    for (int k = 0; k <= 10; k += static_cast<int>(Kavro::Tests::SanitizerStride(5)))
        shares.push_back(0.999999 + k * 1e-7);
    ASSERT_EQ(shares.back(), 1.0);
    // The capacity is the strength answer: the serviceability answers are asked only over the
    // last millionth, where the cracked status is checked.
    std::vector<std::vector<StrandCase>> solved;
    for (std::size_t s = 0; s < shares.size(); ++s)
    {
        SCOPED_TRACE(Number(shares[s]) + " of the law's end");
        solved.push_back(
            SolvedBeam(app, shares[s] * limit, s < firstFine ? "ULS" : "ULS + SLS", kUpright));
        ASSERT_EQ(solved.back().size(), 4u);
    }
    for (std::size_t c = 0; c < 4; ++c)
    {
        SCOPED_TRACE("case " + std::to_string(c + 1));
        std::vector<double> capacity;
        std::vector<double> factor;
        for (std::size_t s = 0; s < shares.size(); ++s)
        {
            // The largest utilisation says that no share of the load is carried, which a
            // section prestrained within its law's end carries at no load.
            const double u = solved[s][c].utilisation;
            EXPECT_TRUE(std::isfinite(u) && u > 0.0 && u < std::numeric_limits<double>::max())
                << "utilisation " << u << " at " << Number(shares[s]) << " of the law's end";
            capacity.push_back(1.0 / u);
            factor.push_back(solved[s][c].factor);
        }
        // An answer whose factor is not given (a code without one, a load not carried) takes its
        // neighbour's.
        for (std::size_t s = 1; s < factor.size(); ++s)
            if (!std::isfinite(factor[s]))
                factor[s] = factor[s - 1];
        for (std::size_t s = factor.size(); s-- > 1;)
            if (!std::isfinite(factor[s - 1]))
                factor[s - 1] = factor[s];
        for (double& phi : factor)
            if (!std::isfinite(phi))
                phi = 1.0;
        // The section's own capacity, before its factor, moves as its neighbours show. The factor
        // may step where the code's rule does: AS 3600 Table 2.2.2 gives 0.65 to a load without
        // axial force once the balanced load Nub, which counts the tendons' prestrain, is no
        // longer a compression.
        std::vector<double> own;
        for (std::size_t s = 0; s < shares.size(); ++s)
            own.push_back(capacity[s] / factor[s]);
        Kavro::Tests::CapacitySweep::ExpectContinuous(shares, own);
        // Where the factor does not step, the capacity with it moves as its neighbours show too.
        bool factorSteps = false;
        for (std::size_t s = 1; s < shares.size(); ++s)
            factorSteps = factorSteps || std::abs(factor[s] - factor[s - 1]) > kFactorStep;
        if (!factorSteps)
            Kavro::Tests::CapacitySweep::ExpectContinuous(shares, capacity);
        for (std::size_t s = firstFine + 1; s < shares.size(); ++s)
        {
            SCOPED_TRACE(Number(shares[s]) + " of the law's end");
            EXPECT_EQ(solved[s][c].status, solved[firstFine][c].status);
            EXPECT_EQ(solved[s][c].crackedStatus, solved[firstFine][c].crackedStatus);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SolvedAsWritten, StrandPrestrainSweep, ::testing::ValuesIn(kSweepCodes),
                         [](const ::testing::TestParamInfo<const wchar_t*>& param)
                         { return Kavro::Tests::TestName(to_string(std::wstring(param.param))); });

/// A project under `code` with one user grade of each kind (copies of standard grades named
/// "Site ...") and a section using each, saved as `path`; its JSON.
rapidjson::Document SavedWithUserGrades(const fs::path& path, const wchar_t* code = L"EC2_GB_04")
{
    PellixApp app;
    Data::CUnit units;
    units.SetUnitkNm();
    app.New(code, units);
    CPellixData& data = *app.pData();
    Data::Design::CMatConc concrete =
        data.ConcreteMaterial(data.FindMaterial(L"C30/37", MAT_CONCRETE).second);
    concrete.SetName(L"Site C30");
    data.AddGrade(concrete, false);
    Data::Design::CMatRebar bar =
        data.ReinforcementMaterial(data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second);
    bar.SetName(L"Site B500");
    bar.SetLabel(L"");
    data.AddGrade(bar, false);
    Data::Design::CMatSteel steel =
        data.SteelMaterial(data.FindMaterial(L"S355", MAT_STEEL).second);
    steel.SetName(L"Site S355");
    data.AddGrade(steel, false);
    Data::Design::CMatFrp frp = data.FrpMaterial(data.FindMaterial(L"CFRP E165", MAT_FRP).second);
    frp.SetName(L"Site CFRP");
    data.AddGrade(frp, false);
    rapidjson::Document section = Parsed(R"({"name": "s", "components": [
  {"name": "web", "material": "concrete", "grade": "Site C30", "profile": "STD R 300 600",
   "reinforcement": {"groups": [
     {"type": "LINE", "description": "LINE -100,-250 100,-250 3 \"Site B500\"20"}]}},
  {"name": "plate", "material": "steel", "grade": "Site S355",
   "profile": "STD R 20 300 [T(0|-310)]"},
  {"name": "strip", "material": "frp", "grade": "Site CFRP",
   "profile": "STD R 2 200 [T(0|-321)]"}],
 "tasks": [{"action": "LOAD", "state": "ULS + SLS", "cases": [{"load": {"myy": 100000}}]}]})");
    app.setSection(0, section);
    EXPECT_TRUE(app.Save(path, false));
    return Parsed(FileText(path));
}

/// The index of the grade named `name` in the materials list `kind` of a saved project.
int GradeAt(const rapidjson::Document& saved, const char* kind, const char* name)
{
    const rapidjson::Value& list = saved["materials"][kind];
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        if (std::string(list[i]["name"].GetString()) == name)
            return static_cast<int>(i);
    ADD_FAILURE() << name << " is not saved";
    return 0;
}

class SavedProject : public Kavro::Tests::FolderTest
{
protected:
    SavedProject() : FolderTest("as-written") {}

    /// Opens the saved project with `edit` made to its JSON: the refusal, or "" when it opens.
    std::string Opened(const rapidjson::Document& saved,
                       const std::function<void(rapidjson::Document&)>& edit)
    {
        rapidjson::Document copy;
        copy.CopyFrom(saved, copy.GetAllocator());
        edit(copy);
        const fs::path file = folder / "edited.pxs";
        Write(file, Compact(copy));
        PellixApp app;
        std::string err;
        if (app.Open(file, err).opened)
            return "";
        EXPECT_FALSE(err.empty());
        return err;
    }
};

// A point of a drawn law that is not two numbers was passed over: the grade was solved with a
// law it was not given. It is refused with the curve and the point named, in every kind of
// grade, in both states and on both sides.
TEST_F(SavedProject, ACurvePointThatIsNotAPointIsRefusedByName)
{
    const rapidjson::Document saved = SavedWithUserGrades(folder / "base.pxs");
    struct Wrong
    {
        const char* name;
        const char* point;
    };
    const std::vector<Wrong> points = {
        {"a number as text", R"([0.001, "18000000"])"},
        {"text", R"([0.001, "abc"])"},
        {"null", "null"},
        {"one number", "[0.001]"},
        {"three numbers", "[0.001, 18e6, 0]"},
        {"NaN as text", R"([0.001, "NaN"])"},
        {"an object", R"({"x": 0.001, "y": 18e6})"},
    };
    struct Kind
    {
        const char* list;
        const char* grade;
    };
    const std::vector<Kind> kinds = {{"concrete", "Site C30"},
                                     {"reinforcement", "Site B500"},
                                     {"steel", "Site S355"},
                                     {"frp", "Site CFRP"}};
    for (const Kind& kind : kinds)
        for (const char* state : {"ULS", "SLS"})
            for (const char* side : {"tension", "compression"})
                for (const Wrong& wrong : points)
                {
                    SCOPED_TRACE(std::string(kind.list) + " " + state + " " + side + ": " +
                                 wrong.name);
                    const std::string at = "/materials/" + std::string(kind.list) + "/" +
                                           std::to_string(GradeAt(saved, kind.list, kind.grade)) +
                                           "/" + state + "/" + side + "/points";
                    const std::string refusal = Opened(
                        saved,
                        [&](rapidjson::Document& d) {
                            SetAt(d, at,
                                  std::string("[[0, 0], ") + wrong.point + ", [0.002, 20e6]]");
                        });
                    EXPECT_NE(refusal.find(kind.grade), std::string::npos) << refusal;
                    EXPECT_NE(refusal.find("point 2 of the \"points\" of the " + std::string(side) +
                                           " side of \"" + state + "\""),
                              std::string::npos)
                        << refusal;
                }
    // Two numbers in each place are read.
    EXPECT_EQ(Opened(saved,
                     [&](rapidjson::Document& d)
                     {
                         SetAt(d,
                               "/materials/concrete/" +
                                   std::to_string(GradeAt(saved, "concrete", "Site C30")) +
                                   "/SLS/compression/points",
                               "[[0, 0], [0.001, 18e6], [0.002, 20e6]]");
                     }),
              "");
}

// fu / fy is the ratio k that "hardeningParameter" gives: refused below 1 in either member, for
// bars as for steel, in the file and in the page's grade edit.
TEST_F(SavedProject, ATensileStrengthBelowTheYieldStrengthIsRefused)
{
    const rapidjson::Document saved = SavedWithUserGrades(folder / "base.pxs");
    struct Kind
    {
        const char* list;
        const char* grade;
        double fy;
    };
    const std::vector<Kind> kinds = {{"reinforcement", "Site B500", 500e6},
                                     {"steel", "Site S355", 355e6}};
    struct Ratio
    {
        const char* name;
        double ratio;
        bool accepted;
    };
    const std::vector<Ratio> ratios = {
        {"fu below fy", 0.864, false}, {"fu at fy", 1.0, true}, {"fu above fy", 1.08, true}};
    for (const Kind& kind : kinds)
        for (const Ratio& ratio : ratios)
        {
            SCOPED_TRACE(std::string(kind.list) + ": " + ratio.name);
            const int index = GradeAt(saved, kind.list, kind.grade);
            const std::string at =
                "/materials/" + std::string(kind.list) + "/" + std::to_string(index);
            const std::string refusal =
                Opened(saved,
                       [&](rapidjson::Document& d)
                       {
                           SetAt(d, at + "/fy", Number(kind.fy));
                           SetAt(d, at + "/fu", Number(ratio.ratio * kind.fy));
                       });
            if (ratio.accepted)
                EXPECT_EQ(refusal, "");
            else
            {
                EXPECT_NE(refusal.find(kind.grade), std::string::npos) << refusal;
                EXPECT_NE(refusal.find("\"fy\" of " +
                                       std::string(kind.fy == 500e6 ? "5e+08" : "3.55e+08") +
                                       " is above \"fu\""),
                          std::string::npos)
                    << refusal;
            }
            // The page's grade edit.
            PellixApp app;
            std::string err;
            ASSERT_TRUE(app.Open(folder / "base.pxs", err).opened) << err;
            const int gradeIndex =
                app.pData()
                    ->FindMaterial(to_wstring(std::string(kind.grade)),
                                   std::string(kind.list) == "steel" ? MAT_STEEL
                                                                     : MAT_REINFORCEMENT)
                    .second;
            bool taken = true;
            try
            {
                EditGrade(app, kind.list, gradeIndex,
                          [&](rapidjson::Document& d)
                          {
                              SetAt(d, "/fy", Number(kind.fy));
                              SetAt(d, "/fu", Number(ratio.ratio * kind.fy));
                          });
            }
            catch (const std::exception& error)
            {
                taken = false;
                EXPECT_NE(std::string(error.what()).find("is above \"fu\""), std::string::npos)
                    << error.what();
            }
            EXPECT_EQ(taken, ratio.accepted);
            // A refused edit changes nothing.
            if (!taken)
            {
                EXPECT_EQ(
                    app.pData()
                        ->Grade(std::string(kind.list) == "steel" ? MAT_STEEL : MAT_REINFORCEMENT,
                                gradeIndex)
                        .F(),
                    saved["materials"][kind.list][GradeAt(saved, kind.list, kind.grade)]["fy"]
                        .GetDouble());
            }
        }
    // The same ratio given as the hardening parameter takes the same rule.
    const int bar = GradeAt(saved, "reinforcement", "Site B500");
    EXPECT_NE(Opened(saved,
                     [&](rapidjson::Document& d) {
                         SetAt(d,
                               "/materials/reinforcement/" + std::to_string(bar) +
                                   "/hardeningParameter",
                               "0.864");
                     }),
              "");
}

// A bar or steel grade follows one law in both signs. A file's grade whose tension law differs
// from its compression law was solved by the compression law alone; it is refused by name. An
// FRP grade follows each sign's own law: with no tension law it carries no tension.
TEST_F(SavedProject, EveryLawOfAGradeIsTheLawItIsSolvedBy)
{
    const rapidjson::Document saved = SavedWithUserGrades(folder / "base.pxs");
    const std::vector<const char*> models = {"LINEAR", "ELAS_PLAS", "ELAS_HARD"};
    struct Kind
    {
        const char* list;
        const char* grade;
        MatType type;
    };
    const std::vector<Kind> kinds = {{"reinforcement", "Site B500", MAT_REINFORCEMENT},
                                     {"steel", "Site S355", MAT_STEEL}};
    for (const Kind& kind : kinds)
        for (const char* tension : models)
            for (const char* compression : models)
            {
                SCOPED_TRACE(std::string(kind.list) + ": tension " + tension + ", compression " +
                             compression);
                const std::string at = "/materials/" + std::string(kind.list) + "/" +
                                       std::to_string(GradeAt(saved, kind.list, kind.grade));
                const fs::path file = folder / "laws.pxs";
                WriteWithModels(saved, at, tension, compression, file);
                PellixApp app;
                std::string err;
                const bool opened = app.Open(file, err).opened;
                if (std::string(tension) != compression)
                {
                    EXPECT_FALSE(opened);
                    EXPECT_NE(err.find(kind.grade), std::string::npos) << err;
                    EXPECT_NE(err.find(std::string("tension law ") + tension), std::string::npos)
                        << err;
                    EXPECT_NE(err.find(std::string("compression law ") + compression),
                              std::string::npos)
                        << err;
                    continue;
                }
                ASSERT_TRUE(opened) << err;
                const CPellixData& data = *app.pData();
                const Data::Design::CMat& grade = data.Grade(
                    kind.type,
                    data.FindMaterial(to_wstring(std::string(kind.grade)), kind.type).second);
                for (const int state : {1, 2})
                {
                    SCOPED_TRACE(state == 1 ? "ULS" : "SLS");
                    const Data::Design::CMatCurveParam& law = grade.Curve(state);
                    // By hand: the design strength and the yield strain of the state.
                    const double fd =
                        grade.F() / grade.Gamma().F(state) *
                        (kind.type == MAT_REINFORCEMENT
                             ? static_cast<const Data::Design::CMatRebar&>(grade).FrpCe()
                             : 1.0);
                    const double scale = law.Stress(0.5 * fd / grade.E()) / (0.5 * fd);
                    const double ey = fd / grade.E();
                    const double strain = 1.5 * ey;
                    const double stress = law.Stress(strain) / scale;
                    const std::string model = tension;
                    if (model == "LINEAR")
                        EXPECT_NEAR(stress, 1.5 * fd, 1e-6 * fd);
                    else if (model == "ELAS_PLAS")
                        EXPECT_NEAR(stress, fd, 1e-6 * fd);
                    else
                        EXPECT_GT(stress, fd * (1.0 + 1e-9));
                    // The same law in tension: the point mirror.
                    EXPECT_NEAR(law.Stress(-strain), -law.Stress(strain), 1e-6 * fd);
                }
            }

    // FRP: tension and compression each by their own law (SLS, whose factor is 1: by hand
    // stress = E strain up to the rupture strain eps_u = Ce f / gamma / E).
    const std::vector<const char*> frpModels = {"VOID", "LINEAR", "NO_COMPRESSION"};
    const int frpIndex = GradeAt(saved, "frp", "Site CFRP");
    for (const char* tension : frpModels)
        for (const char* compression : frpModels)
        {
            SCOPED_TRACE(std::string("frp: tension ") + tension + ", compression " + compression);
            const std::string at = "/materials/frp/" + std::to_string(frpIndex);
            const fs::path file = folder / "frp.pxs";
            WriteWithModels(saved, at, tension, compression, file);
            PellixApp app;
            std::string err;
            const bool carriesNothing =
                std::string(tension) == "VOID" && (std::string(compression) == "VOID" ||
                                                   std::string(compression) == "NO_COMPRESSION");
            if (!app.Open(file, err).opened)
            {
                // A grade that carries nothing has no law to solve with.
                EXPECT_TRUE(carriesNothing) << err;
                continue;
            }
            const CPellixData& data = *app.pData();
            const auto& grade = data.FrpMaterial(data.FindMaterial(L"Site CFRP", MAT_FRP).second);
            if (carriesNothing)
            {
                std::vector<std::string> errs;
                EXPECT_FALSE(app.preSolutionChecksPassed(errs, 0, 0));
                continue;
            }
            const double epsU = grade.Ce() * grade.Strength() / grade.Gamma().F(2) / grade.E();
            const Data::Design::CMatCurveParam& law = grade.Curve(2);
            const double strain = 0.5 * epsU;
            const bool tensionLaw = std::string(tension) != "VOID";
            const bool compressionLaw = std::string(compression) == "LINEAR";
            EXPECT_NEAR(law.Stress(-strain), tensionLaw ? -grade.E() * strain : 0.0,
                        1e-6 * grade.E() * strain);
            EXPECT_NEAR(law.Stress(strain), compressionLaw ? grade.E() * strain : 0.0,
                        1e-6 * grade.E() * strain);
        }
}

/// The largest member "crackWidth" anywhere in a JSON tree; -1 without one.
double LargestCrackWidth(const rapidjson::Value& value)
{
    double largest = -1.0;
    if (value.IsObject())
        for (const auto& member : value.GetObject())
        {
            if (std::string(member.name.GetString()) == "crackWidth" && member.value.IsNumber())
                largest = std::max(largest, member.value.GetDouble());
            largest = std::max(largest, LargestCrackWidth(member.value));
        }
    if (value.IsArray())
        for (const auto& element : value.GetArray())
            largest = std::max(largest, LargestCrackWidth(element));
    return largest;
}

// BS 5400-4 gives a crack width by equation 24 or 26 only: with EC2's equations, or none, every
// width was written as 0 for a cracked section. Such a task is refused before solving; the other
// codes work out their widths without the member. "UNSET", the writer's text of no equation,
// opens again.
TEST_F(SavedProject, ACrackEquationBs5400HasNoWidthForIsRefusedBeforeSolving)
{
    using Data::Design::CrackEqn;
    struct Value
    {
        const char* written; ///< "" for no member
        CrackEqn::Value read;
        bool bs5400; ///< a width under BS 5400
    };
    const std::vector<Value> values = {{"", CrackEqn::BS5400_24, true},
                                       {"UNSET", CrackEqn::UNSET, false},
                                       {"Equation 24", CrackEqn::BS5400_24, true},
                                       {"26", CrackEqn::BS5400_26, true},
                                       {"EC2_7_9", CrackEqn::EC2_7_9, false},
                                       {"Equation 7.18", CrackEqn::EC2_7_18, false}};
    // Under a sanitizer, where a solve costs tens of times more, a third of the values, turning
    // from run to run.
    const Kavro::Tests::SanitizerShare share(3);
    SCOPED_TRACE(share.Trace());
    std::size_t variant = 0;
    std::string otherCode;
    for (const wchar_t* code : {L"BS5400", L"EC2_GB_04"})
        for (const Value& v : values)
        {
            if (!share.Takes(variant++))
                continue;
            SCOPED_TRACE(to_string(std::wstring(code)) + ": \"" + v.written + "\"");
            PellixApp app;
            Data::CUnit units;
            units.SetUnitkNm();
            app.New(code, units);
            CPellixData& data = *app.pData();
            const std::string concrete =
                to_string(data.ConcreteMaterial(data.NumGrade(MAT_CONCRETE) / 2).Name());
            // 300 x 600, three 25 mm bars at each face, cracked by 150 kN m.
            std::string bars;
            for (const int z : {-250, 250})
                for (const int y : {-100, 0, 100})
                    bars += std::string(bars.empty() ? "" : ", ") + R"({"y": )" +
                            std::to_string(y) + R"(, "z": )" + std::to_string(z) +
                            R"(, "diameter": 25, "grade": 0})";
            rapidjson::Document section = Parsed(
                R"({"name": "beam", "components": [{"name": "web", "material": "concrete", "grade": ")" +
                concrete +
                R"(", "profile": "STD R 300 600", "cover": {"top": 40, "bottom": 40, "left": 40, "right": 40}, "aggregate": 20, "bars": [)" +
                bars + R"(]}],
 "tasks": [{"action": "LOAD", "state": "SLS", )" +
                (std::string(v.written).empty()
                     ? std::string()
                     : R"("codeOptions": {"crackEqn": ")" + std::string(v.written) + R"("}, )") +
                R"("cases": [{"load": {"myy": 150000}}]}]})");
            app.setSection(0, section);
            // Opened, saved and opened again: the same equation.
            const fs::path first = folder / "first.pxs";
            const fs::path second = folder / "second.pxs";
            ASSERT_TRUE(app.Save(first, false));
            PellixApp opened;
            std::string err;
            ASSERT_TRUE(opened.Open(first, err).opened) << err;
            ASSERT_TRUE(opened.Save(second, false));
            ASSERT_TRUE(opened.Open(second, err).opened) << err;
            const auto& task = opened.pData()->getSection(0).Tasks().at(0);
            EXPECT_EQ(task.m_code_options.CrackEqn(), v.read);

            std::vector<std::string> errs;
            const bool refused = std::wstring(code) == L"BS5400" && !v.bs5400;
            EXPECT_EQ(opened.preSolutionChecksPassed(errs, 0, 0), !refused)
                << (errs.empty() ? "" : errs.front());
            if (refused)
            {
                ASSERT_EQ(errs.size(), 1u);
                EXPECT_NE(errs[0].find("Error from task 1: "), std::string::npos) << errs[0];
                EXPECT_NE(errs[0].find("\"crackEqn\""), std::string::npos) << errs[0];
                EXPECT_NE(errs[0].find("Equation 24 or Equation 26"), std::string::npos) << errs[0];
                continue;
            }
            opened.SolveTask(opened.pData()->getSection(0), 0);
            rapidjson::Document results(rapidjson::kObjectType);
            ASSERT_TRUE(opened.GetCaseResults(0, 0, {0}, results, err, false)) << err;
            if (std::wstring(code) == L"BS5400")
            {
                // Cracked: a width above 0 (BS 5400-4 5.8.8.2 equation 24 or 26).
                const double width = LargestCrackWidth(results);
                EXPECT_GT(width, 0.0)
                    << Compact(results).substr(Compact(results).find("\"cracked\""), 200);
                continue;
            }
            // The other codes ignore the member: every value gives the same results.
            if (otherCode.empty())
                otherCode = Compact(results);
            EXPECT_EQ(Compact(results), otherCode);
        }
}

} // namespace
