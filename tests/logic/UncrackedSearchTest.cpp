// The serviceability plane of a load must not depend on where its search starts. Under
// ACI 318M-19 the uncracked analysis keeps the concrete's tension up to the modulus of rupture
// and drops it beyond, so that far from the answer the section's response is flat (the bars
// yielded, the concrete cracked) or kinked (the unstrained plane, between the tension and the
// compression moduli). The volume's interpolation at a load can start the search on such a
// plane; the answer must still be the one every other start gives.

#include "LogicTestSupport.h"

#include "VmData/CConcCode.h"
#include "VmData/CMatConc.h"
#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"
#include "model/PellixLoad.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "results/detail/PlaneCorrection.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// A named namespace: the unity build puts several test files into one translation unit.
namespace Kavro::Tests::UncrackedSearch
{
using namespace Kavro::Data;
using Pellix9::Deformation;
using Pellix9::PellixLoad;
using Pellix9::ResultMesh;

struct Point
{
    double y;
    double z;
};

PellixLoad Load(double fx, double myy, double mzz)
{
    return PellixLoad(Vec3<double>(fx, myy, mzz));
}

/// A way of drawing the section: its points as placed and the load turned alike.
struct Drawing
{
    const char* name;
    Point (*place)(Point);
    PellixLoad (*turn)(const PellixLoad&);
};

Point Same(Point p)
{
    return p;
}
PellixLoad SameLoad(const PellixLoad& l)
{
    return l;
}
// Mirrored in y: myy = ∫σ z dA is kept, mzz = -∫σ y dA turns.
Point Mirror(Point p)
{
    return {-p.y, p.z};
}
PellixLoad MirrorLoad(const PellixLoad& l)
{
    return Load(l.fx, l.myy, -l.mzz);
}
// A quarter turn anticlockwise, (y, z) -> (-z, y): the moment vector turns alike.
Point Quarter(Point p)
{
    return {-p.z, p.y};
}
PellixLoad QuarterLoad(const PellixLoad& l)
{
    return Load(l.fx, -l.mzz, l.myy);
}
Point Half(Point p)
{
    return {-p.y, -p.z};
}
PellixLoad HalfLoad(const PellixLoad& l)
{
    return Load(l.fx, -l.myy, -l.mzz);
}

const Drawing kDrawings[] = {
    {"as drawn", Same, SameLoad},
    {"mirrored", Mirror, MirrorLoad},
    {"turned a quarter turn", Quarter, QuarterLoad},
    {"turned a half turn", Half, HalfLoad},
};

/// The L-shape (mm): a 400 x 200 foot from z = -300 to -100 and a 200 x 400 leg on its left
/// half up to z = 300; four 20 mm bars along the foot's bottom, two 16 mm bars in the leg's top.
const std::vector<Point> kOutline = {{-200, -300}, {200, -300}, {200, -100},
                                     {0, -100},    {0, 300},    {-200, 300}};
/// N -200 kN (compression), Myy -80 kN·m, Mzz 40 kN·m about the origin.
const PellixLoad kLoad = Load(-200e3, -80e3, 40e3);

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Coordinates(const Drawing& drawing, Point p, const char* separator)
{
    const Point q = drawing.place(p);
    return Number(q.y) + separator + Number(q.z);
}

/// A project under ACI 318M-19 with the L-shape drawn as `drawing`, its middle concrete grade
/// and first bar grade, and one case of `kLoad` in the ultimate and serviceability states.
struct Project
{
    PellixApp app;

    explicit Project(const Drawing& drawing)
    {
        CUnit si;
        si.SetUnitSi();
        app.New(L"ACI318M_19", si);
        CPellixData& data = Data();
        data.setSurfaceRefinementPoints(100);
        std::string profile = "GEO P";
        for (std::size_t i = 0; i < kOutline.size(); ++i)
            profile += (i == 0 ? " M(" : " L(") + Coordinates(drawing, kOutline[i], "|") + ")";
        std::string bar;
        for (int g = data.NumGrade(MAT_REINFORCEMENT) - 1; g >= 0; --g)
            if (data.ReinforcementMaterial(g).Type() == 1)
                bar = to_string(data.ReinforcementMaterial(g).Label());
        const std::string foot = "LINE " + Coordinates(drawing, {-150, -250}, ",") + " " +
                                 Coordinates(drawing, {150, -250}, ",") + " 4 \\\"" + bar +
                                 "\\\"20";
        const std::string leg = "LINE " + Coordinates(drawing, {-150, 250}, ",") + " " +
                                Coordinates(drawing, {-50, 250}, ",") + " 2 \\\"" + bar + "\\\"16";
        const PellixLoad load = drawing.turn(kLoad);
        const std::string text =
            R"({"name": "L-shape", "components": [{"name": "part0", "material": "concrete", )"
            R"("grade": ")" +
            to_string(Grade().Name()) + R"(", "profile": ")" + profile +
            R"(", "reinforcement": {"groups": [{"type": "LINE", "description": ")" + foot +
            R"("}, {"type": "LINE", "description": ")" + leg +
            R"("}]}}], "tasks": [{"action": "LOAD", "state": "ULS + SLS", "cases": [)"
            R"({"load": {"fx": )" +
            Number(load.fx) + R"(, "myy": )" + Number(load.myy) + R"(, "mzz": )" +
            Number(load.mzz) + "}}]}]}";
        rapidjson::Document json;
        json.Parse(text.c_str());
        EXPECT_FALSE(json.HasParseError()) << text;
        app.setSection(0, json);
        app.generateRebar(data.getSection(0));
        app.SolveTask(data.getSection(0), 0);
    }

    CPellixData& Data() { return *app.pData(); }
    const Design::CMatConc& Grade()
    {
        return Data().ConcreteMaterial(Data().NumGrade(MAT_CONCRETE) / 2);
    }
    const ResultMesh& Uncracked() { return *Data().getSection(0).Task(0).m_result->m_slsUncracked; }

    /// The case's result object.
    rapidjson::Document Result()
    {
        rapidjson::Document doc;
        doc.SetObject();
        std::string error;
        EXPECT_TRUE(app.GetCaseResults(0, 0, {0}, doc, error, false)) << error;
        rapidjson::Document result;
        result.CopyFrom(doc["results"][0], result.GetAllocator());
        return result;
    }
};

// ACI 318M-19 19.2.3.1: fr = 0.62 λ √f'c (normal-weight concrete, λ = 1). The gross concrete
// section under the load, by hand, with the moments moved from the origin to the centroid:
// A = 2 · 80 000 mm² = 0.16 m²; centroid (y, z) = (-50, -50) mm, the mean of the foot's (0,
// -200) and the leg's (-100, 100). About the centroid (b = y + 0.05, a = z + 0.05, m):
//   Iaa = ∫a² = 400·200³/12 + 80 000·150² + 200·400³/12 + 80 000·150² = 4.9333e-3 m⁴
//   Ibb = ∫b² = 200·400³/12 + 80 000·50² + 400·200³/12 + 80 000·50² = 1.7333e-3 m⁴
//   Iab = ∫ab = 80 000·(50)(-150) + 80 000·(-50)(150) = -1.2e-3 m⁴
//   Myc = myy - zc N = -80 - (-0.05)(-200) = -90 kN·m;  Mzc = mzz + yc N = 40 + (-0.05)(-200) = 50
// With stress = N / A + E (kyy a - kzz b) (tension positive), Myc = E (kyy Iaa - kzz Iab) and
// Mzc = E (kzz Ibb - kyy Iab) give E kyy = -3.0375e7 and E kzz = 4.9875e7 Pa/m; at the foot's
// outer corner (-200, -300): -1.25 + 7.59 + 7.48 = 13.8 MPa of tension, more than three times
// fr of any of the code's grades up to 80 MPa (5.5 MPa). The bars stiffen the section by a few
// per cent only: no plane with all of the concrete within its cracking strain carries this
// load, so the case cracks in every drawing, and it lies well within the section's capacity.
TEST(UncrackedSearch, TheLShapeUnderAci318CracksInEveryDrawing)
{
    struct Rectangle
    {
        double y0, z0, y1, z1;
    };
    const Rectangle parts[] = {{-0.2, -0.3, 0.2, -0.1}, {-0.2, -0.1, 0.0, 0.3}};
    double area = 0.0;
    double sy = 0.0;
    double sz = 0.0;
    for (const Rectangle& r : parts)
    {
        const double a = (r.y1 - r.y0) * (r.z1 - r.z0);
        area += a;
        sy += a * 0.5 * (r.y0 + r.y1);
        sz += a * 0.5 * (r.z0 + r.z1);
    }
    const double yc = sy / area;
    const double zc = sz / area;
    double iaa = 0.0;
    double ibb = 0.0;
    double iab = 0.0;
    for (const Rectangle& r : parts)
    {
        const double w = r.y1 - r.y0;
        const double h = r.z1 - r.z0;
        const double b = 0.5 * (r.y0 + r.y1) - yc;
        const double a = 0.5 * (r.z0 + r.z1) - zc;
        iaa += w * h * h * h / 12.0 + w * h * a * a;
        ibb += h * w * w * w / 12.0 + w * h * b * b;
        iab += w * h * a * b;
    }
    ASSERT_NEAR(area, 0.16, 1e-12);
    ASSERT_NEAR(iaa, 4.9333e-3, 1e-7);
    ASSERT_NEAR(ibb, 1.7333e-3, 1e-7);
    ASSERT_NEAR(iab, -1.2e-3, 1e-9);
    const double myc = kLoad.myy - zc * kLoad.fx;
    const double mzc = kLoad.mzz + yc * kLoad.fx;
    const double det = iaa * ibb - iab * iab;
    const double eKyy = (myc * ibb + iab * mzc) / det;
    const double eKzz = (iaa * mzc + iab * myc) / det;
    double tension = 0.0;
    for (const Point& p : kOutline)
    {
        const double a = p.z / 1000.0 - zc;
        const double b = p.y / 1000.0 - yc;
        tension = std::max(tension, kLoad.fx / area + eKyy * a - eKzz * b);
    }
    EXPECT_NEAR(tension, 13.8e6, 0.05e6);

    for (const Drawing& drawing : kDrawings)
    {
        SCOPED_TRACE(drawing.name);
        Project project(drawing);
        const double fr = 0.62 * std::sqrt(project.Grade().Fc() / 1e6) * 1e6;
        ASSERT_GT(tension, 2.0 * fr);
        const rapidjson::Document result = project.Result();
        ASSERT_TRUE(result.HasMember("crackedStatus"));
        EXPECT_STREQ(result["crackedStatus"].GetString(), "CRACKED");
        EXPECT_TRUE(result["status"].GetBool());
        ASSERT_TRUE(result.HasMember("deformationsUncracked"));
        EXPECT_TRUE(result["deformationsUncracked"]["ex"].IsNumber());
    }
}

// The correction of the uncracked plane, started from planes all over the section's range: the
// zero plane (a kink between the tension and compression moduli), planes of uniform tension
// (every bar yielded, the concrete cracked: no stiffness at all), and planes at half the strain
// limits in every direction. Each must reach the load, and all must reach the same plane.
TEST(UncrackedSearch, TheCorrectionSettlesOnOnePlaneFromEveryStart)
{
    for (const Drawing& drawing : {kDrawings[0], kDrawings[1]})
    {
        SCOPED_TRACE(drawing.name);
        Project project(drawing);
        const ResultMesh& mesh = project.Uncracked();
        const PellixLoad load = drawing.turn(kLoad);
        const Vec3<double> limits = mesh.m_integrator->GetDeformationLimits();
        const auto integrate = [&](const Deformation& plane) { return mesh.GetResponseTo(plane); };

        std::vector<Deformation> starts = {Deformation(0.0, 0.0, 0.0),
                                           Deformation(0.5 * limits.x, 0.0, 0.0)};
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k)
                {
                    if (i == 0 && j == 0 && k == 0)
                        continue;
                    const Deformation direction(i * limits.x, j * limits.y, k * limits.z);
                    const double u = integrate(direction).deformationUtilisation;
                    ASSERT_GT(u, 0.0);
                    starts.push_back(Deformation(direction.Vector() * (0.5 / u)));
                }

        // The search's own answer, from the start the volume's interpolation gives.
        const Pellix9::DetailedIntegrationResult response = mesh.GetResponseTo(load);
        ASSERT_TRUE(response.converged);
        const Vec3<double> answer = response.deformation.Vector();
        // Planes within the search's tolerance of the load agree to a few per cent of the
        // plane's own scale (the strains at a metre from the origin).
        const double scale = std::abs(answer.x) + std::hypot(answer.y, answer.z);

        for (const Deformation& start : starts)
        {
            SCOPED_TRACE("from (" + Number(start.ex) + ", " + Number(start.kyy) + ", " +
                         Number(start.kzz) + ")");
            const Pellix9::IntegrationResult at = integrate(start);
            const Pellix9::detail::Sample closed =
                Pellix9::detail::CloseOnLoad(integrate, load, limits,
                                             {start, at.load, at.deformationUtilisation,
                                              Pellix9::detail::Distance(at.load, load)});
            EXPECT_TRUE(ResultMesh::IsLoadWithinTolerance(closed.load, load, nullptr))
                << "reached (" << closed.load.fx << ", " << closed.load.myy << ", "
                << closed.load.mzz << ")";
            EXPECT_LE(closed.utilisation, 1.0);
            EXPECT_LE((closed.deformation.Vector() - answer).norm(), 0.03 * scale);
        }
    }
}

} // namespace Kavro::Tests::UncrackedSearch
