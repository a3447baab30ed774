// Crack widths of flanged and hollow sections, solved from project files as the user solves
// them: a bar's cover and effective area are those of the face below it, whatever face behind
// it (a flange's underside, a hole's or a void's side) looks into the tension; a bar partly in
// its own effective area counts the part in it; a bar of an inner layer gives no width of its
// own. Each width beside the hand (EN 1992-1-1 7.3.2 and 7.3.4, on the case's own cracked plane)
// or beside the case it must equal.

#include "BuildTree.h"
#include "LogicTestSupport.h"
#include "TestFolder.h"

#include "VmUtil/Json.h"
#include "logic/PellixApp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

// Named apart: the test sources of a folder are compiled together.
namespace Kavro::Tests::FlangedAndHollow
{
namespace
{

using namespace Kavro;
using namespace Kavro::Data;
using Kavro::Data::Pellix9::Deformation;

/// One section of a project file as solved: each case's crack width and cracked plane, and the
/// section as the solver sees it (outline centred, bars placed).
struct Solved
{
    std::vector<double> widths;
    std::vector<Deformation> planes;
    std::vector<Vec2<double>> outline;
    std::vector<CBar> bars;
    double fct = 0.0;
    double ec = 0.0;
    double es = 0.0;
};

std::vector<Solved> SolveFile(const std::filesystem::path& file)
{
    std::vector<Solved> solved;
    PellixApp app;
    std::string refusal;
    EXPECT_TRUE(app.Open(file, refusal).opened) << refusal;
    if (!refusal.empty())
        return solved;
    CPellixData& data = *app.pData();
    for (int s = 0; s < data.NumSections(); ++s)
    {
        Solved one;
        std::vector<std::string> errs;
        EXPECT_TRUE(app.preSolutionChecksPassed(errs, s, 0)) << ::testing::PrintToString(errs);
        app.SolveTask(data.getSection(s), 0);
        rapidjson::Document doc;
        doc.SetObject();
        std::string err;
        EXPECT_TRUE(
            app.GetCaseResults(s, 0, data.Task(s, 0).GetTaskCasesIndices(), doc, err, false))
            << err;
        if (doc.HasMember("results"))
            for (const rapidjson::Value& result : doc["results"].GetArray())
            {
                one.widths.push_back(result.HasMember("crackWidth")
                                         ? result["crackWidth"].GetDouble()
                                         : std::nan(""));
                const rapidjson::Value& d = result["deformationsCracked"];
                one.planes.emplace_back(d["ex"].GetDouble(), d["kyy"].GetDouble(),
                                        d["kzz"].GetDouble());
            }
        const Pellix9::PellixSection section = data.SolverSection(s, 0);
        const CSecComp& component = section.m_section.Component(0);
        const CPolygon outline = component.Polygon(0);
        one.outline = outline.Points();
        one.bars = component.Concrete().Bars();
        const auto& concrete = data.ConcreteMaterial(component.MaterialGrade());
        one.fct = concrete.Fct();
        one.ec = concrete.E();
        one.es = data.ReinforcementMaterial(one.bars.at(0).Grade()).E();
        solved.push_back(one);
    }
    return solved;
}

std::filesystem::path Fixture(const std::string& name)
{
    return InSourceTree("tests/data/crack-widths-flanged-and-hollow/" + name);
}

double Area(double diameter)
{
    return std::numbers::pi * diameter * diameter / 4.0;
}

/// A void (hole) of the section, a rectangle y0..y1, z0..z1 (m), where it cuts the bands.
struct Box
{
    double y0, y1, z0, z1;
};

/// A row of bars at one level above a flat tension face (z = `soffit`) that runs from `left` to
/// `right`, the tension growing straight down: the widths by hand, per bar (the largest) and
/// for the section.
struct Row
{
    double soffit;
    double top;
    double left;
    double right;
    double level;                                        // z of the row's centres
    std::vector<Box> voids = {};                         // cutting the bands
    double ceiling = std::numeric_limits<double>::max(); // half way to a row above, per bar
    double kt = 0.6;                                     // "CODE": short-term load
};

/// The row's bars among `solved`'s (those centred at its level).
std::vector<CBar> RowBars(const Solved& solved, const Row& row)
{
    std::vector<CBar> bars;
    for (const CBar& bar : solved.bars)
        if (std::fabs(bar.Position().y - row.level) < 1e-6)
            bars.push_back(bar);
    return bars;
}

/// The concrete of the band lo..hi, z0..z1, less the voids in it.
double BandConcrete(const Row& row, double lo, double hi, double z0, double z1)
{
    double area = (hi - lo) * (z1 - z0);
    for (const Box& v : row.voids)
        area -= std::fmax(0.0, std::fmin(hi, v.y1) - std::fmax(lo, v.y0)) *
                std::fmax(0.0, std::fmin(z1, v.z1) - std::fmax(z0, v.z0));
    return area;
}

struct Plane
{
    double tension; // h - x
    double h;
};

Plane Depths(const Row& row, const Deformation& plane)
{
    // Uniaxial: the strain ex + kyy z is zero at z = -ex / kyy.
    EXPECT_LT(std::fabs(plane.kzz), 1e-9 * std::fabs(plane.kyy));
    return {-plane.ex / plane.kyy - row.soffit, row.top - row.soffit};
}

/// EN 1992-1-1 (7.9), kt given, αe = Es / E.
double StrainDifference(double es, double kt, double fct, double alphaE, double modulus, double rho)
{
    return std::fmax(0.6 * es, es - kt * fct * (1.0 / rho + alphaE) / modulus);
}

/// Per bar: each bar's band 7.3.2(3) deep (min(2.5 cd, (h - x) / 3, h / 2)) below the row's
/// ceiling, along the face 2.5 cd to either side at most, half way to each neighbour and within
/// the face; c = cd - φ/2 to the face below; (7.11) with k1 0.8, k2 0.5, k3 3.4, k4 0.425 where
/// the neighbours lie within 5 (c + φ/2), bounded by (7.14), else (7.14); (7.9) with kt 0.4 and
/// αe = Es / E. The largest width over the row.
double PerBarByHand(const Solved& solved, const Row& row, const Deformation& plane)
{
    const std::vector<CBar> bars = RowBars(solved, row);
    EXPECT_FALSE(bars.empty());
    const auto [tension, h] = Depths(row, plane);
    double largest = 0.0;
    for (std::size_t j = 0; j < bars.size(); ++j)
    {
        const double y = bars[j].Position().x;
        const double phi = bars[j].Diameter();
        const double cd = row.level - row.soffit;
        const double c = cd - phi / 2.0;
        const double depth = std::fmin(std::fmin(h / 2.0, std::fmin(2.5 * cd, tension / 3.0)),
                                       row.ceiling - row.soffit);
        EXPECT_GE(depth, cd + phi / 2.0) << "the bar lies wholly in its band";
        double lo = std::fmax(row.left, y - 2.5 * cd);
        double hi = std::fmin(row.right, y + 2.5 * cd);
        double spacing = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < bars.size(); ++i)
        {
            if (i == j)
                continue;
            const double other = bars[i].Position().x;
            if (other < y)
                lo = std::fmax(lo, (other + y) / 2.0);
            else
                hi = std::fmin(hi, (other + y) / 2.0);
            if (std::fabs(other - y) > 2.0 * phi)
                spacing = std::fmin(spacing, std::fabs(other - y));
        }
        const double as = Area(phi);
        const double rho = as / (BandConcrete(row, lo, hi, row.soffit, row.soffit + depth) - as);
        const double bound = 1.3 * tension;
        const double sr = spacing <= 5.0 * (c + phi / 2.0)
                              ? std::fmin(3.4 * c + 0.8 * 0.5 * 0.425 * phi / rho, bound)
                              : bound;
        const double es = plane.StrainAt(bars[j].Position());
        largest = std::fmax(largest, sr * StrainDifference(es, 0.4, solved.fct,
                                                           solved.es / solved.ec, solved.es, rho));
    }
    return largest;
}

/// For the section: the band min(2.5 (h - d), (h - x) / 3, h / 2) deep over the face, h - d = cd
/// (one row), holding the row; c of the row; (7.11) where the bars lie within 5 (c + φ/2) of each
/// other, else (7.14); (7.9) with the task's kt and αe = Es / Ecm (EN 1992-1-1 Table 3.1).
double SectionByHand(const Solved& solved, const Row& row, const Deformation& plane, double fck)
{
    const std::vector<CBar> bars = RowBars(solved, row);
    const auto [tension, h] = Depths(row, plane);
    const double phi = bars.front().Diameter();
    const double cd = row.level - row.soffit;
    const double c = cd - phi / 2.0;
    const double depth = std::fmin(h / 2.0, std::fmin(2.5 * cd, tension / 3.0));
    double spacing = 0.0;
    for (std::size_t j = 0; j < bars.size(); ++j)
    {
        double nearest = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < bars.size(); ++i)
            if (i != j && std::fabs(bars[i].Position().x - bars[j].Position().x) > 2.0 * phi)
                nearest =
                    std::fmin(nearest, std::fabs(bars[i].Position().x - bars[j].Position().x));
        spacing = std::fmax(spacing, nearest);
    }
    const double as = Area(phi) * static_cast<double>(bars.size());
    const double rho =
        as / (BandConcrete(row, row.left, row.right, row.soffit, row.soffit + depth) - as);
    const double sr =
        spacing <= 5.0 * (c + phi / 2.0) ? 3.4 * c + 0.8 * 0.5 * 0.425 * phi / rho : 1.3 * tension;
    const double ecm = 22e9 * std::pow((fck / 1e6 + 8.0) / 10.0, 0.3);
    const double es = plane.StrainAt(bars.front().Position());
    return sr * StrainDifference(es, row.kt, solved.fct, solved.es / ecm, solved.es, rho);
}

/// The least and greatest z of the outline.
std::pair<double, double> Heights(const Solved& solved)
{
    double least = std::numeric_limits<double>::max();
    double greatest = -least;
    for (const Vec2<double>& p : solved.outline)
    {
        least = std::fmin(least, p.y);
        greatest = std::fmax(greatest, p.y);
    }
    return {least, greatest};
}

/// The lowest row of bars of `solved`, the face below it from `left` to `right`.
Row RowOf(const Solved& solved, double left, double right)
{
    const auto [soffit, top] = Heights(solved);
    double level = std::numeric_limits<double>::max();
    for (const CBar& bar : solved.bars)
        level = std::fmin(level, bar.Position().y);
    return {soffit, top, left, right, level};
}

class FlangedAndHollowCrackWidth : public FolderTest
{
protected:
    FlangedAndHollowCrackWidth() : FolderTest("flanged-and-hollow") {}
};

} // namespace

// EC2_04. The I-beam (top flange 600 x 150, web 150, bottom flange 400 x 200; four Ø20 50 mm
// above the soffit, the outer two under the top flange), M -280 kN·m: per bar the cover is 40 mm
// to the soffit and the band 100 mm wide (half way to the next bar, or to the flange's side)
// 125 mm deep, as for the same beam whose top flange (240 wide) lies over none of them; for the
// section the band over the flange. The box 800 x 600 with walls 150, five Ø20 in the bottom
// wall, M -220 kN·m: the outer bars' bands 175 mm wide, those under the hole 150 mm, below it.
// The pretensioned I-girder at 1.2 times its decompression moment: the bottom strands' bands
// 100 mm wide and 75 mm deep (half way to the strands above), ε_sm - ε_cm = 0.6 ε_s; the strands
// of the row above and the Ø16 above them lie in the bottom strands' concrete and give no width
// of their own; the section's width is the tester's hand value, 0.0435 mm.
TEST_F(FlangedAndHollowCrackWidth, FlangedBeamsAndABoxGiveTheirBarsOwnWidths)
{
    const std::vector<Solved> sections = SolveFile(Fixture("flanged-and-hollow-beams-per-bar.pxs"));
    ASSERT_EQ(sections.size(), 7U);
    for (const Solved& s : sections)
        ASSERT_EQ(s.widths.size(), 1U);
    const auto near = [](double width, double hand)
    { return std::fabs(width - hand) <= 0.02 * hand; };

    const Row iBeam = RowOf(sections[0], -0.2, 0.2);
    const double s1 = PerBarByHand(sections[0], iBeam, sections[0].planes[0]);
    EXPECT_PRED2(near, sections[0].widths[0], s1) << "I-beam per bar";
    EXPECT_PRED2(near, sections[0].widths[0], 0.280e-3);
    EXPECT_PRED2(
        near, sections[1].widths[0],
        SectionByHand(sections[1], RowOf(sections[1], -0.2, 0.2), sections[1].planes[0], 30e6))
        << "I-beam for the section";
    EXPECT_PRED2(near, sections[2].widths[0],
                 PerBarByHand(sections[2], RowOf(sections[2], -0.2, 0.2), sections[2].planes[0]))
        << "I-beam with a narrow top flange per bar";

    Row box = RowOf(sections[3], -0.4, 0.4);
    box.voids = {{-0.25, 0.25, box.top - 0.45, box.top - 0.15}};
    const double s4 = PerBarByHand(sections[3], box, sections[3].planes[0]);
    EXPECT_PRED2(near, sections[3].widths[0], s4) << "box per bar";
    EXPECT_PRED2(near, sections[3].widths[0], 0.342e-3);
    Row boxSection = RowOf(sections[4], -0.4, 0.4);
    boxSection.voids = box.voids;
    EXPECT_PRED2(near, sections[4].widths[0],
                 SectionByHand(sections[4], boxSection, sections[4].planes[0], 30e6))
        << "box for the section";

    // The girder's bottom strands, 50 mm above the soffit, the next row 50 mm above them.
    Row girder = RowOf(sections[5], -0.2, 0.2);
    girder.ceiling = girder.level + 0.025;
    EXPECT_PRED2(near, sections[5].widths[0],
                 PerBarByHand(sections[5], girder, sections[5].planes[0]))
        << "girder per bar";
    EXPECT_PRED2(near, sections[5].widths[0], 0.044e-3);
    EXPECT_PRED2(near, sections[6].widths[0], 0.0435e-3) << "girder for the section";
}

// EC2_04. The hollow circle 600 / 300 of 32 sides, its bottom Ø20 at y = 0, 10 and 40 mm, M -60
// kN·m: the bar alone in the tension zone has no neighbour, so (7.14) s_r,max = 1.3 (h - x), and
// (7.9) gives 0.6 ε_s; the side of the hole above the bar at 10 mm looks into the tension but
// lies behind it. The three widths lie within 2 % of each other and of the hand.
TEST_F(FlangedAndHollowCrackWidth, AHollowPilesBarUnderASideOfTheHoleKeepsItsFace)
{
    const std::vector<Solved> sections =
        SolveFile(Fixture("hollow-pile-bar-under-a-hole-facet.pxs"));
    ASSERT_EQ(sections.size(), 3U);
    for (const Solved& s : sections)
    {
        ASSERT_EQ(s.widths.size(), 1U);
        const Deformation& plane = s.planes[0];
        double extreme = 0.0;
        for (const Vec2<double>& p : s.outline)
            extreme = std::fmax(extreme, plane.StrainAt(p));
        const double tension = extreme / std::hypot(plane.kyy, plane.kzz);
        double es = 0.0;
        for (const CBar& bar : s.bars)
            es = std::fmax(es, plane.StrainAt(bar.Position()));
        const double hand = 1.3 * tension * 0.6 * es;
        EXPECT_NEAR(s.widths[0], hand, 0.02 * hand);
    }
    for (const std::size_t other : {0U, 2U})
        EXPECT_NEAR(sections[1].widths[0], sections[other].widths[0],
                    0.02 * sections[other].widths[0]);
}

// EC2_04. The circle 600 of 32 sides with ten Ø20 on a radius of 240 mm, M 120 kN·m turned from
// 19.20° to 19.23° in steps of 0.01°: one bar's circle crosses the edge of its own effective
// area, and counts the part of it inside; no step moves the width by 2 %.
TEST_F(FlangedAndHollowCrackWidth, ABarCrossingItsEffectiveDepthMovesTheWidthLittle)
{
    const std::vector<Solved> sections =
        SolveFile(Fixture("circle-bar-crossing-its-effective-depth.pxs"));
    ASSERT_EQ(sections.size(), 1U);
    const std::vector<double>& widths = sections[0].widths;
    ASSERT_EQ(widths.size(), 4U);
    for (std::size_t c = 1; c < widths.size(); ++c)
        EXPECT_NEAR(widths[c], widths[c - 1], 0.02 * widths[c - 1]) << "case " << c + 1;
}

// IRC:112-2020, per bar (the same as EN 1992-1-1's recommended values). The box 600 x 800 with a
// void 300 x 500, five Ø20 in the bottom flange (64.5 mm cover, 75 mm below the void), M -250
// kN·m: the outer bar's band, 112.5 mm wide (50 mm to the side face, half way to the next) and
// 2.5 cd = 186 mm deep, ρ 0.0152, s_r,max 0.443 m, governs; the bands of the bars under the void
// stop at it. The same beam with a small void 350 mm above the bars and without a void: the
// same bands on their own planes.
TEST_F(FlangedAndHollowCrackWidth, BarsBelowAVoidKeepTheirCover)
{
    const struct
    {
        const char* file;
        std::vector<Box> voids;
        double asked;
    } files[] = {
        {"box-bars-below-void-irc112.pxs", {Box{-0.15, 0.15, -0.65, -0.15}}, 0.359e-3},
        {"small-void-in-compression-zone-irc112.pxs", {Box{-0.1, 0.1, -0.3, -0.15}}, 0.316e-3},
        {"solid-beam-without-void-irc112.pxs", {}, 0.3616e-3},
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.file);
        const std::vector<Solved> sections = SolveFile(Fixture(f.file));
        ASSERT_EQ(sections.size(), 1U);
        ASSERT_EQ(sections[0].widths.size(), 1U);
        Row row = RowOf(sections[0], -0.3, 0.3);
        // The voids as written below the top face.
        for (Box v : f.voids)
            row.voids.push_back({v.y0, v.y1, row.top + v.z0, row.top + v.z1});
        const double hand = PerBarByHand(sections[0], row, sections[0].planes[0]);
        EXPECT_NEAR(sections[0].widths[0], hand, 0.02 * hand);
        EXPECT_NEAR(sections[0].widths[0], f.asked, 0.02 * f.asked);
    }
}

// EC2_04. The box 600 x 800 with a hole 300 x 500 (walls 150), five Ø20 at 45 mm clear, M -250
// kN·m, is the same outline without the hole where it counts: the hole lies above the effective
// area, in the cracked zone. The third section's small hole (100 x 50, z 200 to 250) moves the
// outline's centroid 2.37 mm down, and its bars, placed from the centroid, lie 52.6 mm above the
// soffit, not 55: its width is the hand's for those bars; with the bars moved up to 55 mm it is
// the second section's.
TEST_F(FlangedAndHollowCrackWidth, AHoleAboveTheEffectiveAreaChangesNothing)
{
    const std::filesystem::path file = Fixture("box-with-hole-and-small-hole-ec2.pxs");
    const std::vector<Solved> sections = SolveFile(file);
    ASSERT_EQ(sections.size(), 3U);
    for (const Solved& s : sections)
        ASSERT_EQ(s.widths.size(), 1U);
    EXPECT_NEAR(sections[0].widths[0], sections[1].widths[0], 1e-6 * sections[1].widths[0]);
    const double s2 =
        PerBarByHand(sections[1], RowOf(sections[1], -0.3, 0.3), sections[1].planes[0]);
    EXPECT_NEAR(sections[1].widths[0], s2, 0.02 * s2);
    EXPECT_NEAR(sections[1].widths[0], 0.2654e-3, 0.02 * 0.2654e-3);

    Row small = RowOf(sections[2], -0.3, 0.3);
    const double height = small.level - small.soffit;
    // 55 mm less the centroid's shift, 100 · 50 · 225 / (600 · 800 - 100 · 50) mm.
    EXPECT_NEAR(height, 0.055 - 1e-3 * 100.0 * 50.0 * 225.0 / 475000.0, 1e-6);
    small.voids = {{-0.05, 0.05, small.top - 0.2, small.top - 0.15}};
    const double s3 = PerBarByHand(sections[2], small, sections[2].planes[0]);
    EXPECT_NEAR(sections[2].widths[0], s3, 0.02 * s3);

    // The third section with its bars written 2.37 mm higher: 55 mm above the soffit.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document project;
    project.Parse(text.str().c_str());
    ASSERT_TRUE(project.IsObject());
    rapidjson::Value& groups = project["sections"][2]["components"][0]["reinforcement"]["groups"];
    const double lifted = -345.0 + (0.055 - height) * 1000.0;
    for (rapidjson::Value& group : groups.GetArray())
    {
        std::string description = group["description"].GetString();
        const std::string low = ",-345 ";
        const std::size_t at = description.find(low);
        if (at == std::string::npos)
            continue;
        char number[40];
        std::snprintf(number, sizeof number, ",%.9f ", lifted);
        description.replace(at, low.size(), number);
        group["description"].SetString(description.c_str(), project.GetAllocator());
    }
    const std::filesystem::path moved = folder / "bars-at-55.pxs";
    {
        std::ofstream out(moved, std::ios::binary);
        out << Util::JSONUtility::GetJsonStringUtf8(project);
    }
    const std::vector<Solved> again = SolveFile(moved);
    ASSERT_EQ(again.size(), 3U);
    ASSERT_EQ(again[2].widths.size(), 1U);
    // The same beam: the planes are the serviceability search's, to its tolerance.
    EXPECT_NEAR(again[2].widths[0], sections[1].widths[0], 1e-3 * sections[1].widths[0]);
}

// EC2_04. The slab strip 1000 x 400 with two Ø250 voids, six Ø16 40 mm above the soffit and six
// Ø12 at the top, M -120 kN·m: the voids lie above the bars' bands and behind them; the width is
// within 2 % of the strip's without voids, which is the hand's (the inner bars' bands 180 mm
// wide, half way to their neighbours).
TEST_F(FlangedAndHollowCrackWidth, AVoidedSlabIsTheSlabWithoutItsVoids)
{
    const std::vector<Solved> sections = SolveFile(Fixture("voided-slab-strip-ec2.pxs"));
    ASSERT_EQ(sections.size(), 2U);
    for (const Solved& s : sections)
        ASSERT_EQ(s.widths.size(), 1U);
    const double hand =
        PerBarByHand(sections[1], RowOf(sections[1], -0.5, 0.5), sections[1].planes[0]);
    EXPECT_NEAR(sections[1].widths[0], hand, 0.02 * hand);
    EXPECT_NEAR(sections[0].widths[0], sections[1].widths[0], 0.02 * sections[1].widths[0]);
}

} // namespace Kavro::Tests::FlangedAndHollow
