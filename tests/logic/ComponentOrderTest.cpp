// Nothing in a section's solve depends on the order of its components or of a component's bar
// groups: the multi-component sections of the test projects, solved under every order of their
// components (each task's component switches renumbered with them) and of their bar groups,
// give the same case results.

#include "LogicTestSupport.h"

#include "VmUtil/Json.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using namespace Kavro::Data::Pellix9;
using namespace Kavro::Tests;

/// One component of a section under test, made for the project's grades.
using ComponentMaker = std::function<CSecComp(const CPellixData&)>;

struct OrderCase
{
    const char* name;
    LoadState state;
    std::vector<ComponentMaker> components;
    /// Components that the task leaves out, by their place in `components`.
    std::vector<std::size_t> disabled;
    /// N, Myy, Mzz (N, N·m; tension positive).
    std::vector<Vec3<double>> cases;
};

int GradeOf(const CPellixData& data, const wchar_t* name, MatType type)
{
    return data.FindMaterial(name, type).second;
}

CSecComp WithBarGroups(CSecComp component, const CPellixData& data,
                       const std::vector<std::string>& groups)
{
    const std::string grade = BarGrade(data, GradeOf(data, L"B500B", MAT_REINFORCEMENT));
    for (const std::string& group : groups)
        AddBarInput(component, group + " " + grade + (group.starts_with("LINE -400") ? "12" : "16"));
    return component;
}

const std::vector<OrderCase>& OrderCases()
{
    static const std::vector<OrderCase> cases = {
        // The two sections of the report of the fault.
        {"slab on a steel I",
         LOADSTATE_ULS_SLS,
         {[](const CPellixData& d)
          {
              return WithBarGroups(Component(MAT_CONCRETE, "STD R 150 1000 [T(0|325)]",
                                             GradeOf(d, L"C30/37", MAT_CONCRETE)),
                                   d, {"LINE -400,25 400,25 5", "LINE -400,-40 400,-40 5"});
          },
          [](const CPellixData& d)
          { return Component(MAT_STEEL, "STD I 500 300 20 10", GradeOf(d, L"S355", MAT_STEEL)); }},
         {},
         {{0.0, -400e3, 0.0}, {0.0, 150e3, 0.0}}},
        {"beam with an FRP plate",
         LOADSTATE_ULS_SLS,
         {[](const CPellixData& d)
          {
              return WithBarGroups(Component(MAT_CONCRETE, "STD R 400 250",
                                             GradeOf(d, L"C30/37", MAT_CONCRETE)),
                                   d, {"LINE -80,-150 80,-150 3", "LINE -80,150 80,150 2"});
          },
          [](const CPellixData& d)
          {
              return Component(MAT_FRP, "STD R 1.4 200 [T(0|-200.7)]",
                               GradeOf(d, L"CFRP E165", MAT_FRP));
          }},
         {},
         {{-50e3, -90e3, 0.0}, {0.0, -60e3, 5e3}}},
        // The steel I cast into concrete of the composite solver tests, with a plate far away
        // that the task leaves out.
        {"steel I cast into concrete, a far plate left out",
         LOADSTATE_ULS,
         {[](const CPellixData& d)
          {
              return Component(MAT_CONCRETE, "STD R 500 400", GradeOf(d, L"C30/37", MAT_CONCRETE));
          },
          [](const CPellixData& d)
          { return Component(MAT_STEEL, "STD I 300 200 15 10", GradeOf(d, L"S355", MAT_STEEL)); },
          [](const CPellixData& d)
          {
              return Component(MAT_STEEL, "STD R 100 100 [T(3000|0)]",
                               GradeOf(d, L"S355", MAT_STEEL));
          }},
         {2},
         {{-2000e3, 300e3, 0.0}, {-3000e3, 0.0, -200e3}}},
        // The plated beam of the saved-bars and grade-migration projects.
        {"beam with bar groups and a plate below",
         LOADSTATE_ULS_SLS,
         {[](const CPellixData& d)
          {
              return WithBarGroups(Component(MAT_CONCRETE, "STD R 500 300",
                                             GradeOf(d, L"C30/37", MAT_CONCRETE)),
                                   d, {"LINE -100,-200 100,-200 3", "LINE -100,200 100,200 2"});
          },
          [](const CPellixData& d)
          {
              return Component(MAT_FRP, "STD R 2 300 [T(0|-251)]",
                               GradeOf(d, L"CFRP E165", MAT_FRP));
          }},
         {},
         {{0.0, -150e3, 0.0}, {-100e3, 80e3, 0.0}}},
    };
    return cases;
}

/// The results of each case compared, as the page shows them.
struct CaseValues
{
    bool status;
    double utilisation;
    double ex, kyy, kzz;
    double crackWidth;
};

std::vector<CaseValues> Solve(const OrderCase& c, const std::vector<std::size_t>& order,
                              bool groupsReversed)
{
    PellixApp app;
    CUnit units;
    units.SetUnitSi();
    app.New(L"EC2_GB_04", units);
    CPellixData& data = *app.pData();
    data.setSurfaceRefinementPoints(100);
    CSection geometry(L"ordered");
    for (const std::size_t k : order)
    {
        CSecComp component = c.components[k](data);
        if (groupsReversed && component.ConcreteExist())
        {
            Reinforcement reinforcement = component.Concrete().GetReinforcement();
            std::vector<CBarInput> inputs = reinforcement.BarInputs();
            std::reverse(inputs.begin(), inputs.end());
            reinforcement.SetBarInputs(inputs);
            component.Concrete().SetReinforcement(reinforcement);
        }
        geometry.AddComponent(component);
    }
    app.AddSection(geometry);
    app.generateRebar(data.getSection(0));
    app.addTask(0);
    AnalysisTask& task = data.getSection(0).Task(0);
    task.m_state = c.state;
    for (std::size_t place = 0; place < order.size(); ++place)
        if (std::find(c.disabled.begin(), c.disabled.end(), order[place]) != c.disabled.end())
            task.m_component_active_states[static_cast<int>(place)] = false;
    for (std::size_t i = 0; i < c.cases.size(); ++i)
        app.setCaseInput(0, 0, static_cast<int>(i), c.cases[i]);
    app.SolveTask(data.getSection(0), 0);

    std::vector<int> indices(c.cases.size());
    std::iota(indices.begin(), indices.end(), 0);
    rapidjson::Document doc;
    doc.SetObject();
    std::string err;
    EXPECT_TRUE(app.GetCaseResults(0, 0, indices, doc, err, false)) << err;
    std::vector<CaseValues> values;
    for (const rapidjson::Value& r : doc["results"].GetArray())
    {
        // A case without results (a failed solve) is reported, not read.
        if (!r.HasMember("status") || !r.HasMember("utilisation") || !r.HasMember("deformation"))
        {
            ADD_FAILURE() << "no results: " << Util::JSONUtility::GetJsonStringUtf8(r);
            values.push_back({false, 0.0, 0.0, 0.0, 0.0, 0.0});
            continue;
        }
        const bool sls = r.HasMember("crackWidth") && r["crackWidth"].IsNumber();
        values.push_back({r["status"].GetBool(), r["utilisation"].GetDouble(),
                          r["deformation"]["ex"].GetDouble(), r["deformation"]["kyy"].GetDouble(),
                          r["deformation"]["kzz"].GetDouble(),
                          sls ? r["crackWidth"].GetDouble() : 0.0});
    }
    return values;
}

/// Results of one section in two orders agree to the rounding of the load searches, relative
/// to the size of the value, or of the deformation for one of its components.
constexpr double kRounding = 1e-7;

void ExpectSame(double a, double b, double scale, const char* what)
{
    EXPECT_NEAR(a, b, kRounding * std::max({std::abs(a), std::abs(b), scale})) << what;
}

} // namespace

TEST(ComponentOrder, EveryOrderOfComponentsAndBarGroupsGivesTheSameResults)
{
    for (const OrderCase& c : OrderCases())
    {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> order(c.components.size());
        std::iota(order.begin(), order.end(), 0);
        const std::vector<CaseValues> reference = Solve(c, order, false);
        ASSERT_EQ(reference.size(), c.cases.size());
        for (const CaseValues& v : reference)
            ASSERT_TRUE(std::isfinite(v.utilisation) && v.utilisation > 0.0);
        std::size_t variant = 0;
        do
        {
            for (const bool reversed : {false, true})
            {
                if (variant++ % SanitizerStride(3) != 0)
                    continue;
                std::string orderText;
                for (const std::size_t k : order)
                    orderText += std::to_string(k + 1) + " ";
                SCOPED_TRACE("components " + orderText + (reversed ? ", bar groups reversed" : ""));
                const std::vector<CaseValues> values = Solve(c, order, reversed);
                ASSERT_EQ(values.size(), reference.size());
                for (std::size_t i = 0; i < values.size(); ++i)
                {
                    SCOPED_TRACE("case " + std::to_string(i + 1));
                    EXPECT_EQ(values[i].status, reference[i].status);
                    const CaseValues& r = reference[i];
                    // Curvatures times a tenth of a metre compare with the axial strain.
                    const double size =
                        std::max({std::abs(r.ex), 0.1 * std::abs(r.kyy), 0.1 * std::abs(r.kzz)});
                    ExpectSame(values[i].utilisation, r.utilisation, 0.0, "utilisation");
                    ExpectSame(values[i].ex, r.ex, size, "ex");
                    ExpectSame(values[i].kyy, r.kyy, 10.0 * size, "kyy");
                    ExpectSame(values[i].kzz, r.kzz, 10.0 * size, "kzz");
                    // The crack width comes from the cracked serviceability mesh, which answers
                    // to about 1e-3 of a value: summed in another order, a plane may refine
                    // the mesh elsewhere.
                    EXPECT_NEAR(values[i].crackWidth, r.crackWidth, 1e-3 * r.crackWidth)
                        << "crack width";
                }
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}
