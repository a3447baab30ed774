// Material grades and their curves: structure of every curve of every code, JSON round trips,
// the E identity, creep stretching, SLS tension branches and the piecewise-quadratic fit.

#include "VmData/CConcCode.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CurveFit.h"
#include "VmDataTestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace MaterialsTestLocal
{
using namespace Kavro;
using namespace Kavro::Data::Design;

namespace
{
using Kavro::VmDataTest::Code;
using Kavro::VmDataTest::Info;
using Kavro::VmDataTest::kMPa;

/// Stress jump allowed at a joint of a continuous curve, relative to the largest stress:
/// the joints are shared end points, so only rounding separates the two sides.
constexpr double kJointTolerance = 1e-9;

// CConcCode::OfferedCodes returns a pointer and sets the length through its argument. Copying both
// into a vector lets the tests use a range-for, and a newly offered code joins them without an
// edit here.
std::vector<int> OfferedCodes()
{
    int count = 0;
    const int* ids = CConcCode::OfferedCodes(count);
    return std::vector<int>(ids, ids + count);
}

// Narrows the characters one by one, which keeps ASCII names such as "C30/37" intact but would
// change a character beyond a char. It serves trace messages and comparisons of such names.
std::string Text(const KavroString<wchar_t>& text)
{
    return std::string(text.begin(), text.end());
}

/// The structural rules every curve keeps. `jumpAt` lists strains where the law itself jumps.
void CheckCurve(const CMatCurveParam& curve, const std::vector<double>& jumpAt, bool concrete)
{
    // A failed ASSERT leaves only this helper, not the test that called it. An empty curve has to
    // stop here, because the checks below read its strains and segments.
    ASSERT_GT(curve.NumSegment(), 0);
    // Compression is positive and tension negative throughout, so a usable curve reaches to both
    // sides of zero strain.
    EXPECT_LT(curve.MinStrain(), 0.0);
    EXPECT_GT(curve.MaxStrain(), 0.0);
    double largest = 0.0;
    for (const CSegment& s : curve.Segments())
    {
        EXPECT_LE(s.Lower(), s.Upper());
        // Only the segment ends are sampled. A quadratic may peak between them, but the value
        // merely scales the joint tolerance below, so an approximate size is enough.
        largest =
            std::max({largest, std::fabs(s.Stress(s.Lower())), std::fabs(s.Stress(s.Upper()))});
    }
    for (int i = 1; i < curve.NumSegment(); ++i)
    {
        const CSegment& a = curve.Segment(i - 1);
        const CSegment& b = curve.Segment(i);
        // Compared exactly, without a tolerance: both segments must hold the same double at the
        // joint. A difference of one rounding step would leave a strain in no segment, or in two.
        EXPECT_EQ(a.Upper(), b.Lower())
            << "segments " << i - 1 << " and " << i << " not contiguous";
        // The listed strain may come from a formula and the joint from the curve, so they are
        // matched within 1e-12. The max keeps this an absolute tolerance for strains below 1,
        // which also lets a jump listed at 0.0 be matched.
        const double joint = b.Lower();
        const bool allowed = std::any_of(
            jumpAt.begin(), jumpAt.end(),
            [&](double x) { return std::fabs(x - joint) <= 1e-12 * std::max(1.0, std::fabs(x)); });
        if (!allowed)
        {
            // With a largest stress of 20 MPa the allowed gap is 1e-9 · 20e6 = 0.02 Pa; the added
            // 1e-6 keeps the tolerance above zero for a curve that carries no stress. A listed
            // jump skips this check but not the one for contiguity.
            EXPECT_NEAR(a.Stress(joint), b.Stress(joint), kJointTolerance * largest + 1e-6)
                << "jump at strain " << joint;
        }
    }
    if (concrete)
    {
        EXPECT_EQ(curve.MinStrain(), -1.0) << "cracked concrete never fails in tension";
    }
}

/// Where a concrete curve jumps by its law (block start, brittle tension).
std::vector<double> ConcreteJumps(const CMatConc& g, const CMatCurveParam& curve)
{
    // The list permits jumps and does not demand them: a strain listed here that is no joint, or
    // where the curve happens to be continuous, does no harm. The model numbers are read from the
    // curve itself, so the list fits the curve just built and not the grade's earlier one.
    std::vector<double> jumps;
    const int c = curve.MatModel().CompressionId();
    const int t = curve.MatModel().TensionId();
    if (c == 15 || c == 19)
        jumps.push_back(curve.EpsilonPlas(2));
    // Model 2 takes its compression side from a table, whose stress at zero strain need not meet
    // that of the tension side.
    if (c == 2)
        jumps.push_back(0.0);
    // EpsilonElas holds a magnitude for tension as well, while the curve has tension at negative
    // strains. Without the minus sign the brittle drop would be looked for on the compression
    // side.
    if (t == 4 || t == 24 || t == 23)
        jumps.push_back(-curve.EpsilonElas(1));
    (void)g;
    return jumps;
}

// For these three compression models the two sides of the curve need not meet at zero strain. All
// other models must be continuous there, so a new model with a step at zero has to be added here
// or CheckCurve reports it.
std::vector<double> SteelJumps(const CMatCurveParam& curve)
{
    if (curve.MatModel().CompressionId() == 28 || curve.MatModel().CompressionId() == 7 ||
        curve.MatModel().CompressionId() == 13)
        return {0.0};
    return {};
}

// Writes the grade to JSON text and reads a new grade from that text. The code is handed to both
// directions, and the caller compares the result with the grade it passed in.
template <class T> T RoundTrip(const T& grade, const CConcCodeData* code)
{
    rapidjson::Document doc;
    // The value lives in the memory of doc's allocator, so doc must outlive it.
    rapidjson::Value json = grade.toJson(doc.GetAllocator(), code);
    // Through text, as a project file stores it.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    rapidjson::Document read;
    // By default RapidJSON trades the last digits of a double for speed. Full precision gives back
    // the same double that was written, which the exact comparison of curves after a round trip
    // depends on.
    read.Parse<rapidjson::kParseFullPrecisionFlag>(buffer.GetString());
    EXPECT_FALSE(read.HasParseError());
    return T(read, code);
}
} // namespace

// --- every code, every kind, every standard grade --------------------------------------------

TEST(StandardGrades, CurvesAreSortedContiguousAndBounded)
{
    for (int id : OfferedCodes())
    {
        SCOPED_TRACE("code " + std::to_string(id));
        auto code = Code(id);
        EXPECT_GT(code->NumConcGrades(), 0);
        EXPECT_GT(code->NumSteelRebarGrades(), 0);
        EXPECT_GT(code->NumSteelGrades(), 0);
        EXPECT_GT(code->NumFrpGrades(), 0);
        for (int i = 0; i < code->NumConcGrades(); ++i)
        {
            const CMatConc g = code->ConcGrade(i);
            SCOPED_TRACE(Text(g.Name()));
            for (int state = 1; state <= 2; ++state)
                CheckCurve(g.Curve(state), ConcreteJumps(g, g.Curve(state)), true);
            EXPECT_GT(g.E(), 0.0);
            EXPECT_GT(g.Fct(), 0.0);
            // The cracking strain is signed, negative for tension, whereas Fct just above is a
            // positive magnitude.
            EXPECT_LT(code->CrackingStrain(g), 0.0);
        }
        for (int i = 0; i < code->NumRebarGrades(); ++i)
        {
            const CMatRebar g = code->RebarGrade(i);
            SCOPED_TRACE(Text(g.Name()));
            for (int state = 1; state <= 2; ++state)
                CheckCurve(g.Curve(state), SteelJumps(g.Curve(state)), false);
        }
        // The empty list allows no jump at all, so the standard steel curves must be continuous
        // through zero strain too. Steel with the other models the code offers is checked with
        // SteelJumps in the next test.
        for (int i = 0; i < code->NumSteelGrades(); ++i)
            for (int state = 1; state <= 2; ++state)
                CheckCurve(code->SteelGrade(i).Curve(state), {}, false);
        // FRP curves may step at zero strain, where the tension and compression sides meet; any
        // other joint must be continuous.
        for (int i = 0; i < code->NumFrpGrades(); ++i)
            for (int state = 1; state <= 2; ++state)
                CheckCurve(code->FrpGrade(i).Curve(state), {0.0}, false);
    }
}

TEST(StandardGrades, EveryOfferedModelBuildsAValidCurve)
{
    for (int id : OfferedCodes())
    {
        SCOPED_TRACE("code " + std::to_string(id));
        auto code = Code(id);
        // Every grade: the laws change form with strength (high-strength columns, clamps).
        for (int i = 0; i < code->NumConcGrades(); ++i)
        {
            const CMatConc& base = code->ConcGrade(i);
            SCOPED_TRACE(Text(base.Name()));
            // Each compression model is paired with each tension model of the same state, since
            // one curve joins both sides and a pair may fail where its models work in other pairs.
            // In ConcModels the second argument is the sign, 2 for compression and 1 for tension.
            for (int state = 1; state <= 2; ++state)
                for (const auto& [cModel, cText] : code->ConcModels(state, 2))
                    for (const auto& [tModel, tText] : code->ConcModels(state, 1))
                    {
                        const int c = static_cast<int>(cModel);
                        const int t = static_cast<int>(tModel);
                        if (c == 2 || t == 2 || t == 3)
                            continue; // explicit tables are tested on their own
                        SCOPED_TRACE("models " + std::to_string(c) + "/" + std::to_string(t) +
                                     " state " + std::to_string(state));
                        // A fresh copy for each pair, so that the Fcc set below and the curves
                        // built here do not carry over into the next pair or into the code's own
                        // grade.
                        CMatConc g = base;
                        // Model 27 is MANDER_CONFINED, and it is given an Fcc above the plain
                        // strength: for Fc = 30 MPa this makes 36 MPa.
                        if (c == 27)
                            g.SetFcc(1.2 * g.Fc());
                        // Both values of the tension setting are tried on the same grade. The
                        // second call has to replace the curve of the first completely, or
                        // CheckCurve would meet leftover segments.
                        for (int tension = 0; tension <= 1; ++tension)
                        {
                            ASSERT_TRUE(code->SetConcCurve(g, Info(c, t, state, 1, 0.0, tension)));
                            CheckCurve(g.Curve(state), ConcreteJumps(g, g.Curve(state)), true);
                        }
                    }
        }
        for (int kind = 1; kind <= 3; ++kind)
            for (int i = 0; i < code->NumRebarGrades(); ++i)
            {
                CMatRebar g = code->RebarGrade(i);
                // The models on offer depend on the grade's type, so a grade is tried only with
                // those of its own. A type without grades or models simply adds no checks, as type
                // 3 does for code 43, which offers no models for it.
                if (g.Type() != kind)
                    continue;
                for (const auto& [model, text] : code->RebarModels(kind))
                {
                    const int m = static_cast<int>(model);
                    if (m == 2)
                        continue;
                    SCOPED_TRACE(Text(g.Name()) + " model " + std::to_string(m));
                    ASSERT_TRUE(code->SetRebarCurve(g, Info(m, m, 1)));
                    CheckCurve(g.Curve(1), SteelJumps(g.Curve(1)), false);
                }
            }
        // One steel grade takes all the models in turn without being reset, so each successful
        // call must overwrite the curve left by the model before.
        CMatSteel steel = code->SteelGrade(0);
        for (const auto& [model, text] : code->SteelModels())
            if (static_cast<int>(model) != 2)
            {
                ASSERT_TRUE(code->SetSteelCurve(steel, Info(model, model, 1)));
                CheckCurve(steel.Curve(1), SteelJumps(steel.Curve(1)), false);
            }
    }
}

TEST(StandardGrades, EIdentityOfBarsAndSteel)
{
    for (int id : OfferedCodes())
    {
        SCOPED_TRACE("code " + std::to_string(id));
        auto code = Code(id);
        for (int i = 0; i < code->NumRebarGrades(); ++i)
        {
            const CMatRebar g = code->RebarGrade(i);
            SCOPED_TRACE(Text(g.Name()));
            const int model = g.ModelInfo(1).CompressionId();
            // The elastic strain is the design stress over E. With Fy = 500 MPa, FrpCe = 1, gamma
            // = 1.15 and E = 200 GPa it is 434.8 / 200 000 = 0.002174.
            double elastic = g.Fy() * g.FrpCe() / g.Gamma().F(1) / g.E();
            // Models 8 and 9 leave the straight line at 0.8 of the design stress, so the strain
            // shrinks in proportion: 0.002174 becomes 0.001739.
            if (model == 8 || model == 9)
                elastic *= 0.8;
            // The signs are 1 for tension, 2 for compression and 3 for both. A standard bar must
            // give the same elastic strain for each of them.
            for (int sign = 1; sign <= 3; ++sign)
                EXPECT_NEAR(g.Curve(1).EpsilonElas(sign), elastic, 1e-12 * elastic + 1e-15);
            // The edit's recomputation E = Fy FrpCe / gamma / e (x 0.8) gives E back.
            double e = g.Fy() * g.FrpCe() / g.Gamma().F(1) / g.Curve(1).EpsilonElas(3);
            // The strain read from the curve already contains the 0.8. Without the factor here E
            // would come out 1 / 0.8 = 1.25 times too large for these two models.
            if (model == 8 || model == 9)
                e *= 0.8;
            EXPECT_NEAR(e, g.E(), 1e-9 * g.E());
            // Held exactly equal, because the no-change edit below writes this failure strain back
            // into EpsilonU; a difference would alter the grade by the edit alone.
            EXPECT_EQ(g.EpsilonU(), g.Curve(1).EpsilonFail(3));
        }
        for (int i = 0; i < code->NumSteelGrades(); ++i)
        {
            const CMatSteel g = code->SteelGrade(i);
            // The same identity without FrpCe and without the 0.8, neither of which enters for
            // steel. For Fy = 355 MPa, gamma = 1 and a strain of 355 / 210 000 it returns 210 GPa.
            const double e = g.Fy() / g.Gamma().F(1) / g.Curve(1).EpsilonElas(3);
            EXPECT_NEAR(e, g.E(), 1e-9 * g.E());
        }
    }
}

TEST(StandardGrades, JsonRoundTripKeepsThemStandard)
{
    for (int id : OfferedCodes())
    {
        SCOPED_TRACE("code " + std::to_string(id));
        auto code = Code(id);
        for (int i = 0; i < code->NumConcGrades(); ++i)
        {
            // The stored curves travel with the grade, so the exact comparison below tests the
            // numbers passing through text. Rebuilding from the models is tested separately, in
            // the test that drops the curves.
            const CMatConc read = RoundTrip(code->ConcGrade(i), code.get());
            EXPECT_TRUE(code->IsStandardGrade(read)) << Text(read.Name());
            EXPECT_TRUE(IsBasicPropertyEqual(read, code->ConcGrade(i)));
            EXPECT_EQ(read.Curve(1), code->ConcGrade(i).Curve(1)) << "exact after a round trip";
        }
        for (int i = 0; i < code->NumRebarGrades(); ++i)
        {
            const CMatRebar read = RoundTrip(code->RebarGrade(i), code.get());
            EXPECT_TRUE(code->IsStandardGrade(read)) << Text(read.Name());
            EXPECT_EQ(read.Label(), code->RebarGrade(i).Label());
            EXPECT_EQ(read.Type(), code->RebarGrade(i).Type());
        }
        for (int i = 0; i < code->NumSteelGrades(); ++i)
            EXPECT_TRUE(code->IsStandardGrade(RoundTrip(code->SteelGrade(i), code.get()), 0.0));
        for (int i = 0; i < code->NumFrpGrades(); ++i)
            EXPECT_TRUE(code->IsStandardGrade(RoundTrip(code->FrpGrade(i), code.get())));
    }
}

TEST(StandardGrades, GradeWithoutStoredCurvesIsRebuiltByTheCode)
{
    auto code = Code(43);
    const CMatConc c30 = code->ConcGrade(4);
    rapidjson::Document doc;
    rapidjson::Value json = c30.toJson(doc.GetAllocator(), code.get());
    // What remains are the grade's properties and models. The constructor has to build the curves
    // from them, which is why it needs the code as its second argument.
    json.RemoveMember("curves");
    const CMatConc read(json, code.get());
    EXPECT_TRUE(code->IsStandardGrade(read));
}

namespace
{
/// The completion an edit of a concrete grade runs when the models stay (moduli, design values,
/// characteristic strains, curves), on a grade whose definition is its own JSON.
void EditUnchanged(const CConcCodeData& code, CMatConc& g)
{
    // Only lends its allocator to toJson. It must live until SetBasicParameters has returned,
    // since the temporary value passed in points into its memory.
    rapidjson::Document doc;
    g.SetBasicParameters(g.toJson(doc.GetAllocator(), &code));
    const double fc = g.Fc();
    // A factor of 0.1 or less counts as not given and is handed on as -1.
    const double u = code.ConcFcdFactor() > 0.1 ? code.ConcFcdFactor() : -1.0;
    const MatModel mU = g.ModelInfo(1).Compression();
    g.SetE(code.ConcE(fc, g.Rho()));
    // Only model 27 keeps an Fcc, and a value of practically zero counts as not set and starts at
    // Fc. For the other models Fcc is cleared, so that no confined strength lingers in the grade.
    if (g.ModelInfo(1).CompressionId() == 27)
    {
        if (std::fabs(g.Fcc()) < 1e-10)
            g.SetFcc(fc);
    }
    else
        g.SetFcc(0.0);
    g.SetFcd(code.ConcFcd(fc, mU, u, 1.0));
    g.SetFcdc(code.ConcFcdc(fc, 1.0));
    g.SetFcdt(code.ConcFcdt(fc, 1.0));
    g.SetFct(code.ConcFct(fc));
    g.SetFcfib(code.ConcFcfib(fc));
    g.SetEmEsecant(code.ConcEmEsecant(fc));
    g.SetEpsilonCtran(code.ConcEpsilonCtran(fc));
    // The strains are read from the curves the grade still has, so these lines must come before
    // the curves are rebuilt below. The ULS curve gives the first two, the SLS curve the peak and
    // maximum strains.
    g.SetEpsilonCplas(g.Curve(1).EpsilonPlas(2), true);
    g.SetEpsilonCult(g.Curve(1).EpsilonFail(2), true);
    g.SetEpsilonCpeak(g.Curve(2).EpsilonPlas(2));
    g.SetEpsilonCmax(g.Curve(2).EpsilonFail(2));
    g.SetEpsilonCax(code.ConcEpsilonCax(fc, mU, 0.0), false);
    g.SetBeta(code.ConcBeta(fc));
    // The curves come last because they are built from the grade as it stands at the call. Each
    // state keeps its own pair of models, which the grade already holds, and the call is asserted
    // because a refusal leaves the old curve in place and would hide an error.
    ASSERT_TRUE(
        code.SetConcCurve(g, Info(g.ModelInfo(1).CompressionId(), g.ModelInfo(1).TensionId(), 1)));
    ASSERT_TRUE(
        code.SetConcCurve(g, Info(g.ModelInfo(2).CompressionId(), g.ModelInfo(2).TensionId(), 2)));
}
} // namespace

/// A no-change edit (the recomputation of E from the E identity, failure strains, curves) must
/// leave every standard grade of every code standard.
TEST(StandardGrades, NoChangeEditStaysStandard)
{
    for (int id : OfferedCodes())
    {
        SCOPED_TRACE("code " + std::to_string(id));
        auto code = Code(id);
        for (int i = 0; i < code->NumConcGrades(); ++i)
        {
            // A copy, so that the edit leaves the code's own grade untouched as the standard to
            // compare with.
            CMatConc g = code->ConcGrade(i);
            EditUnchanged(*code, g);
            int index = i;
            EXPECT_TRUE(code->IsStandardGrade(g, index)) << Text(g.Name());
        }
        for (int i = 0; i < code->NumRebarGrades(); ++i)
        {
            CMatRebar g = code->RebarGrade(i);
            rapidjson::Document doc;
            g.SetBasicParameters(g.toJson(doc.GetAllocator(), code.get()));
            const int model = g.ModelInfo(1).CompressionId();
            // E and the failure strains are taken from the old ULS curve, so this has to happen
            // before SetRebarCurve replaces it. The factor 0.8 is needed for the same reason as in
            // the identity test above.
            double e = g.Fy() * g.FrpCe() / g.Gamma().F(1) / g.Curve(1).EpsilonElas(3);
            if (model == 8 || model == 9)
                e *= 0.8;
            g.SetE(e);
            g.SetEpsilonU(g.Curve(1).EpsilonFail(3));
            g.SetEpsilonUd(g.Curve(1).EpsilonFail(3));
            // The ULS compression model serves both signs and both states here, unlike the
            // concrete edit, which keeps four separate models.
            ASSERT_TRUE(code->SetRebarCurve(g, Info(model, model, 1)));
            ASSERT_TRUE(code->SetRebarCurve(g, Info(model, model, 2)));
            int index = i;
            EXPECT_TRUE(code->IsStandardGrade(g, index)) << Text(g.Name());
        }
        for (int i = 0; i < code->NumSteelGrades(); ++i)
        {
            CMatSteel g = code->SteelGrade(i);
            rapidjson::Document doc;
            g.SetBasicParameters(g.toJson(doc.GetAllocator(), code.get()));
            // E is divided out of the old curve first; setting it after the curves were rebuilt
            // would leave them based on the earlier value.
            g.SetE(g.Fy() / g.Gamma().F(1) / g.Curve(1).EpsilonElas(3));
            g.SetEpsilonU(g.Curve(1).EpsilonFail(3));
            const int model = g.ModelInfo(1).CompressionId();
            ASSERT_TRUE(code->SetSteelCurve(g, Info(model, model, 1)));
            ASSERT_TRUE(code->SetSteelCurve(g, Info(model, model, 2)));
            int index = i;
            EXPECT_TRUE(code->IsStandardGrade(g, index, 0.0)) << Text(g.Name());
        }
        for (int i = 0; i < code->NumFrpGrades(); ++i)
        {
            CMatFrp g = code->FrpGrade(i);
            rapidjson::Document doc;
            g.SetBasicParameters(g.toJson(doc.GetAllocator(), code.get()));
            const int model = g.ModelInfo(1).CompressionId();
            // FRP has no recomputation of E or of strains in this edit: the basic parameters are
            // read back and both curves are built again.
            ASSERT_TRUE(code->SetFrpCurve(g, Info(model, model, 1)));
            ASSERT_TRUE(code->SetFrpCurve(g, Info(model, model, 2)));
            int index = i;
            EXPECT_TRUE(code->IsStandardGrade(g, index)) << Text(g.Name());
        }
    }
}

TEST(StandardGrades, EditedStrengthIsNoLongerStandard)
{
    auto code = Code(43);
    CMatConc g = code->ConcGrade(4);
    // The strength goes from 30 to 33 MPa, and E and the ULS curve follow it, so the grade is
    // consistent in itself and still has its standard name. It is refused for its values, the
    // renamed copy below for its name.
    g.SetFc(g.Fc() * 1.1);
    g.SetE(code->ConcE(g.Fc(), g.Rho()));
    ASSERT_TRUE(code->SetConcCurve(g, Info(14, 21, 1)));
    EXPECT_FALSE(code->IsStandardGrade(g));
    // A standard grade under a name that is not standard is never standard.
    CMatConc renamed = code->ConcGrade(4);
    renamed.SetName(L"C30/37 copy");
    EXPECT_FALSE(code->IsStandardGrade(renamed));
    // Beyond the list: a default grade, equal to no standard grade.
    const CMatConc beyond = code->ConcGrade(code->NumConcGrades());
    EXPECT_TRUE(beyond.Name().empty());
    EXPECT_EQ(beyond.Curve(1).NumSegment(), 0);
    EXPECT_FALSE(code->IsStandardGrade(beyond));
    // The overload that takes an index must refuse the renamed grade as well.
    int index = 0;
    EXPECT_FALSE(code->IsStandardGrade(renamed, index));
}

TEST(StandardGrades, LookUpByStrength)
{
    auto code = Code(43);
    // C28/35 and C32/40 are UK classes: 31 MPa falls to C28/35, 30 MPa hits C30/37 exactly.
    EXPECT_EQ(Text(code->ConcGrade(code->ConcGradeIndex(31 * kMPa)).Name()), "C30/37");
    // The look-up goes down to the next grade that the strength reaches: 31 MPa gives C30/37, and
    // 29.9 MPa gives C28/35 although 30 is nearer.
    EXPECT_EQ(Text(code->ConcGrade(code->ConcGradeIndex(29.9 * kMPa)).Name()), "C28/35");
    // Below the weakest grade there is nothing to go down to, and the first index is returned
    // instead of an error.
    EXPECT_EQ(code->ConcGradeIndex(1 * kMPa), 0);
    EXPECT_EQ(Text(code->SteelGrade(code->SteelGradeIndex(360 * kMPa, 0.05)).Name()), "S355");
    // Negative arguments count standard grades from -1, so n stands for index -n - 1: -2 gives
    // index 1, and -1 in the next line gives index 0.
    EXPECT_EQ(code->CreateSteelGrade(-2).Name(), code->SteelGrade(1).Name());
    EXPECT_EQ(code->CreateFrpGrade(-1).Name(), code->FrpGrade(0).Name());
    // Here -1 is not counted that way and gives zero.
    EXPECT_EQ(code->SteelGradeValue(-1), 0.0);
}

TEST(StandardGrades, LabelsAndBlocks)
{
    auto code = Code(43);
    const auto labels = code->StandardRebarGradeLabels();
    ASSERT_EQ(static_cast<int>(labels.size()), code->NumRebarGrades());
    EXPECT_EQ(labels.at(1), L"H");
    EXPECT_EQ(code->NumSteelRebarGrades(), 3);
    EXPECT_EQ(code->NumTendonGrades(), 1);
    // The bar list is laid out in blocks: type 1 first, then the tendons of type 2, then type 3.
    // With three steel bars in code 43 the tendon sits at index 3. Code that picks a grade by
    // adding block sizes, as the line for code 35 does, relies on this order.
    EXPECT_EQ(code->RebarGrade(code->NumSteelRebarGrades()).Type(), 2);
    auto aci = Code(35);
    EXPECT_EQ(aci->RebarGrade(aci->NumSteelRebarGrades() + aci->NumTendonGrades()).Type(), 3);
    EXPECT_EQ(code->CodeMatStrings(6), L"[\"BS 4449:2005\"]");
    EXPECT_EQ(Code(7)->CodeMatStrings(6), L"[\"EN 10080\"]");
}

// --- model lists ------------------------------------------------------------------------------

TEST(ModelLists, DefaultsComeFirst)
{
    // The first entry of a list is what a grade gets when no model is named, so the order of the
    // lists is part of the behaviour. The arguments are the state, 1 for ULS and 2 for SLS, and
    // then the sign.
    auto gb = Code(43);
    EXPECT_EQ(static_cast<int>(gb->ConcModels(1, 2).front().first), 14);
    EXPECT_EQ(gb->ConcModels(1, 2).front().second, L"3.1.7(1)");
    EXPECT_EQ(static_cast<int>(gb->ConcModels(1, 1).front().first), 21);
    EXPECT_EQ(static_cast<int>(gb->ConcModels(2, 2).front().first), 4);
    EXPECT_EQ(static_cast<int>(gb->ConcModels(2, 1).front().first), 22);
    // The default depends on the code: for SLS tension code 20 starts with 21 where code 43 starts
    // with 22.
    EXPECT_EQ(static_cast<int>(Code(20)->ConcModels(2, 1).front().first), 21);
    auto aci = Code(36);
    EXPECT_EQ(static_cast<int>(aci->ConcModels(1, 2).front().first), 15);
    EXPECT_EQ(static_cast<int>(aci->RebarModels(2).front().first), 12);
    EXPECT_EQ(static_cast<int>(aci->RebarModels(3).front().first), 7);
    EXPECT_TRUE(gb->RebarModels(3).empty());
    const CMatConc c = gb->ConcGrade(0);
    // The standard grades must have been built with the same defaults, here for ULS compression
    // and SLS tension.
    EXPECT_EQ(c.ModelInfo(1).CompressionId(), 14);
    EXPECT_EQ(c.ModelInfo(2).TensionId(), 22);
}

// --- SLS tension branches and creep -----------------------------------------------------------

namespace
{
/// SLS LINEAR with phi = 2: slope E/3 long term, E short term, E/2 for INTER with Mq/Mg = 1.
void CheckCreepStretch(const CConcCodeData& code, CMatConc& g, double ecu)
{
    const double e = g.E();
    struct Case
    {
        const char* name;
        int term;
        double ratio;
        double slope;
    };
    // phi = 2: short term E; long term E/(1 + 2); intermediate with Mq/Mg = 1 creeps the
    // permanent half: E/(1 + 2/2).
    const Case cases[] = {{"SHORT", 1, 1.0, e},
                          {"LONG", 2, 1.0, e / 3.0},
                          {"INTER", 3, 1.0, e / 2.0},
                          {"LONG_SHORT", 4, 1.0, e / 2.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds the SLS curve anew from the grade's unchanged E and Fct, so the stretch
        // of one case does not add to that of the one before.
        ASSERT_TRUE(code.SetConcCurve(g, Info(4, 4, 2, c.term, 2.0, 1, c.ratio)));
        const CMatCurveParam& sls = g.Curve(2);
        EXPECT_NEAR(sls.Stress(0.001), c.slope * 0.001, 1e-9 * e);
        // The tension strain must stay short of Fct / E, which is near 0.00009 for C30/37. Beyond
        // it the brittle law has dropped to zero, and the slope could not be read off there.
        EXPECT_NEAR(sls.Stress(-1e-5), -c.slope * 1e-5, 1e-9 * e);
        // Strains stretch by (1 + phi_eff); the unlimited marker stays.
        const double stretch = e / c.slope;
        // The breaking stress stays at Fct while the slope falls, so the strain at the break grows
        // by the same factor: for LONG a strain of 0.00009 becomes 0.00027.
        EXPECT_NEAR(sls.EpsilonElas(1), g.Fct() / e * stretch, 1e-15);
        EXPECT_EQ(sls.MinStrain(), -1.0);
        // The compression limit stretches too: an ultimate strain of 0.0035 becomes 0.0105 for
        // LONG.
        EXPECT_NEAR(sls.MaxStrain(), ecu * stretch, 1e-15);
        // The only jump allowed is the brittle break, looked for at its stretched strain.
        CheckCurve(sls, {-sls.EpsilonElas(1)}, true);
    }
}
} // namespace

TEST(SlsCurves, CreepStretchOfTheLinearLaw)
{
    for (int id : OfferedCodes())
    {
        SCOPED_TRACE("code " + std::to_string(id));
        auto code = Code(id);
        // One grade from the middle of each list stands for the code.
        CMatConc g = code->ConcGrade(code->NumConcGrades() / 2);
        ASSERT_TRUE(code->SetConcCurve(g, Info(4, 4, 2)));
        // Taken before CheckCreepStretch is called, because that overwrites the SLS curve in every
        // case and the unstretched limit would be lost.
        const double ecu = g.Curve(2).MaxStrain(); // the family's ultimate strain, short term
        CheckCreepStretch(*code, g, ecu);
    }
}

TEST(SlsCurves, TensionBranches)
{
    auto gb = Code(43);
    CMatConc g = gb->ConcGrade(4);
    const double e = g.E();
    const double ect = g.Fct() / e;
    // LINEAR: brittle at Fct, zero beyond.
    ASSERT_TRUE(gb->SetConcCurve(g, Info(4, 4, 2)));
    // The two strains stand just before and just after the break, so together they pin both its
    // position and the drop to zero.
    EXPECT_NEAR(g.Curve(2).Stress(-0.999 * ect), -0.999 * g.Fct(), 1e-6 * g.Fct());
    EXPECT_EQ(g.Curve(2).Stress(-1.01 * ect), 0.0);
    // INTERPOLATED: uncracked line without limit for t = 1, nothing for t = 0.
    ASSERT_TRUE(gb->SetConcCurve(g, Info(4, 22, 2, 1, 0.0, 1)));
    // A strain of -0.01 is about a hundred times the cracking strain, so only a line without a
    // limit still carries stress there.
    EXPECT_NEAR(g.Curve(2).Stress(-0.01), -0.01 * e, 1e-9 * e);
    ASSERT_TRUE(gb->SetConcCurve(g, Info(4, 22, 2, 1, 0.0, 0)));
    EXPECT_EQ(g.Curve(2).Stress(-0.01), 0.0);
    EXPECT_EQ(g.Curve(2).Segment(0).Lower(), -1.0) << "first segment is the tension one";
    // TR59: plateau at Fct short term, half of it otherwise.
    ASSERT_TRUE(gb->SetConcCurve(g, Info(4, 23, 2, 1)));
    // At the same strain the plateau gives the full Fct, with a minus sign because it is tension.
    EXPECT_NEAR(g.Curve(2).Stress(-0.01), -g.Fct(), 1e-6);
    ASSERT_TRUE(gb->SetConcCurve(g, Info(4, 23, 2, 2, 0.0)));
    EXPECT_NEAR(g.Curve(2).Stress(-0.01), -0.5 * g.Fct(), 1e-6);
    // ULS tension is a zero segment to -1 whatever the SLS model.
    ASSERT_TRUE(gb->SetConcCurve(g, Info(14, 21, 1)));
    EXPECT_EQ(g.Curve(1).Segment(0).Lower(), -1.0);
    EXPECT_EQ(g.Curve(1).Stress(-0.0001), 0.0);
    // The failure strain is a magnitude, so the end of the curve at -1 is reported as +1.
    EXPECT_EQ(g.Curve(1).EpsilonFail(1), 1.0);
    // Models without concrete meaning are refused and leave the grade unchanged.
    const CMatCurveParam before = g.Curve(1);
    EXPECT_FALSE(gb->SetConcCurve(g, Info(5, 21, 1)));
    EXPECT_FALSE(gb->SetConcCurve(g, Info(22, 21, 1)));
    // Comparing with the saved copy shows that neither refused call wrote part of a curve before
    // returning false.
    EXPECT_EQ(g.Curve(1), before);
    // The model pair was accepted for C30/37 above, so it is the empty grade that is refused here.
    CMatConc empty;
    EXPECT_FALSE(gb->SetConcCurve(empty, Info(14, 21, 1)));
}

TEST(SlsCurves, ExplicitTables)
{
    auto gb = Code(43);
    CMatConc g = gb->ConcGrade(4);
    // Points are added in rising strain in both tables. Compression therefore starts at the origin
    // and tension, with negative strains and stresses, ends there.
    Data::CTableD compression(13, 7);
    compression.Add(0.0, 0.0);
    compression.Add(0.001, 20e6);
    compression.Add(0.003, 25e6);
    Data::CTableD tension(13, 7);
    tension.Add(-0.0001, -2e6);
    tension.Add(0.0, 0.0);
    // The first number is the state and the second the sign: SLS compression here, SLS tension in
    // the next line.
    g.SetTable(2, 2, compression);
    g.SetTable(2, 1, tension);
    ASSERT_TRUE(gb->SetConcCurve(g, Info(2, 2, 2)));
    const CMatCurveParam& c = g.Curve(2);
    // Straight lines join the points: 0.002 is halfway from 0.001 to 0.003, so the stress is
    // halfway from 20 to 25 MPa. The tension check below does the same between the origin and -2
    // MPa.
    EXPECT_NEAR(c.Stress(0.002), 22.5e6, 1e-3);
    EXPECT_NEAR(c.Stress(-0.00005), -1e6, 1e-3);
    EXPECT_EQ(c.Stress(-0.01), 0.0);
    // The tension side is continued at zero stress down to -1, as for the other concrete laws,
    // while the compression side gets no such extension.
    EXPECT_EQ(c.MinStrain(), -1.0);
    EXPECT_EQ(c.MaxStrain(), 0.003) << "the curve ends at the last point";
    CheckCurve(c, {-0.0001}, true); // the stress drops to zero beyond the last tension point
    // No compression points: refused.
    g.SetTable(2, 2, Data::CTableD());
    EXPECT_FALSE(gb->SetConcCurve(g, Info(2, 2, 2)));
}

// --- the fit -----------------------------------------------------------------------------------

TEST(CurveFit, Ec2ParabolaOfC70)
{
    auto gb = Code(43);
    const ConcLaw law = gb->ConcLawParams(70 * kMPa, 1.5, -1.0);
    // n = 1.4 + 23.4 (0.2)^4 = 1.43744.
    EXPECT_NEAR(law.n, 1.43744, 1e-5);
    // The exact law to measure the fit against: a power curve of exponent n up to eps2, then
    // constant at fd. Since n is not 2, the quadratic segments of the curve can only approximate
    // the rising part.
    auto sigma = [&](double e)
    { return e < law.eps2 ? law.fd * (1.0 - std::pow(1.0 - e / law.eps2, law.n)) : law.fd; };
    const CMatConc c70 = gb->ConcGrade(gb->ConcGradeIndex(70 * kMPa));
    ASSERT_EQ(c70.Name(), L"C70/85");
    const CMatCurveParam& curve = c70.Curve(1);
    double worst = 0.0;
    double fitted = 0.0;
    double exact = 0.0;
    const int n = 1000;
    // The samples run from zero to the ultimate strain and so cover both the rising part and the
    // plateau.
    const double h = law.epsu2 / n;
    for (int i = 0; i <= n; ++i)
    {
        const double e = i * h;
        worst = std::max(worst, std::fabs(curve.Stress(e) - sigma(e)));
        // The two end samples count half. Both sums use the same points and weights, so their
        // ratio compares the areas under the two curves and not the integration rule.
        const double w = (i == 0 || i == n) ? 0.5 : 1.0; // trapezoid
        fitted += w * curve.Stress(e) * h;
        exact += w * sigma(e) * h;
    }
    // The local error is bounded against fd: for fd = 40 MPa it may reach 12 kPa. The area is held
    // more tightly, to 2 parts in 100 000, as local errors of opposite sign cancel in it.
    EXPECT_LE(worst, 3e-4 * law.fd);
    EXPECT_LE(std::fabs(fitted - exact) / exact, 2e-5);
    // The count includes the tension segment, not just those of the fit.
    EXPECT_LE(curve.NumSegment(), 12);
}

TEST(CurveFit, ExactOnAQuadraticAndBoundedOnAHardLaw)
{
    auto quadratic = [](double e) { return 3e12 * e * e - 2e9 * e + 5e6; };
    // The repeated 0.001 makes an interval of no length between two real ones, so exactly two
    // segments must come back.
    const auto one = FitLaw(quadratic, {0.0, 0.001, 0.001, 0.002}, 5e6);
    ASSERT_EQ(one.size(), 2u) << "zero-length intervals are dropped, quadratics accepted";
    // Doubles near 3e12 lie about 0.0005 apart, so this tolerance leaves room for only about two
    // rounding steps.
    EXPECT_NEAR(one[0].A(), 3e12, 1e-3);
    EXPECT_EQ(one[0].Upper(), one[1].Lower());
    // A law with a kink inside an interval needs many splits; never more than 64 segments.
    auto kinked = [](double e) { return std::fabs(e - 0.000123456) * 1e10; };
    const auto many = FitLaw(kinked, {0.0, 0.003}, 3e7);
    EXPECT_LE(static_cast<int>(many.size()), kFitMaxSegments);
    // However an interval is split, neighbours must share the very same joint strain, the rule
    // CheckCurve applies to the curves of grades.
    for (size_t i = 1; i < many.size(); ++i)
        EXPECT_EQ(many[i - 1].Upper(), many[i].Lower());
}

// --- curve basics ------------------------------------------------------------------------------

TEST(CurveParam, StressStrainAndTolerance)
{
    CMatCurveParam curve;
    // The arguments are the lower and upper strain and then the factors of the square, of the
    // strain and of the constant. The second segment rises at 1e10 and reaches 2e7 at 0.002, where
    // the third continues at that stress.
    curve.AddSegment(CSegment(-1.0, 0.0, 0.0, 0.0, 0.0));
    curve.AddSegment(CSegment(0.0, 0.002, 0.0, 1e10, 0.0));
    curve.AddSegment(CSegment(0.002, 0.01, 0.0, 0.0, 2e7));
    EXPECT_EQ(curve.Stress(0.02), 0.0) << "outside every segment";
    // The inverse look-up: 1e7 / 1e10 = 0.001 on the rising segment.
    EXPECT_NEAR(curve.Strain(1e7), 0.001, 1e-15);
    EXPECT_EQ(curve.Strain(-5.0), 0.0) << "never reached";
    EXPECT_TRUE(curve.Includes(-0.5));
    EXPECT_FALSE(curve.Includes(0.011));
    // 30.0 and 30.0015 are equal (tolerance 0.003), 30.004 is not.
    EXPECT_TRUE(IsApproxEqual(30.0, 30.0015));
    EXPECT_FALSE(IsApproxEqual(30.0, 30.004));
    CMatCurveParam other = curve;
    other.SetName(L"renamed");
    EXPECT_TRUE(curve.isApprox(other)) << "names are ignored";
    // The model counts in the comparison even though all segments are still the same.
    other.SetMatModel(CMatModel(4));
    EXPECT_FALSE(curve.isApprox(other));
    CSegment fresh;
    // Setting one end leaves the other at its default of zero.
    fresh.SetLower(-1.0);
    EXPECT_EQ(fresh.Upper(), 0.0);
}

TEST(CurveParam, MalformedStoredCurveIsRejected)
{
    rapidjson::Document doc;
    // The segment runs backwards, from 0.1 down to 0.0.
    doc.Parse(R"({"name": "X", "curves": {"ULS": {"segments": [[0.1, 0.0, 0, 0, 0]]}}})");
    EXPECT_THROW(CMatConc(doc, nullptr), std::runtime_error);
    // A segment needs five numbers, and this one has four.
    doc.Parse(R"({"name": "X", "curves": {"ULS": {"segments": [[0.0, 0.1, 0, 0]]}}})");
    EXPECT_THROW(CMatConc(doc, nullptr), std::runtime_error);
    // Each segment is valid by itself and the two touch at zero, but they stand in falling order.
    doc.Parse(R"({"curves": {"ULS": {"segments": [[0, 0.1, 0, 0, 0], [-1, 0, 0, 0, 0]]}}})");
    EXPECT_THROW(CMatConc(doc, nullptr), std::runtime_error);
    // Members of the wrong kind are refused, not skipped: the grade would be another.
    doc.Parse(R"({"name": 5, "fc": 30e6, "E": 3e10})");
    try
    {
        // This must throw. The failure after it is reached only if the constructor returns, and
        // the message is compared in the handler.
        const CMatConc g(doc, nullptr);
        ADD_FAILURE() << "a grade named by a number was read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid grade without a name: \"name\" is a number, not a string");
    }
    doc.Parse(R"({"name": "X", "fc": "thirty", "E": 3e10})");
    EXPECT_THROW(CMatConc(doc, nullptr), std::runtime_error);
}

TEST(CurveParam, AnUnknownCurveModelIsRefusedWithTheModelsItMayTake)
{
    // The texts go into the JSON as they stand, so the first is a quoted unknown name and the
    // other two are numbers outside the range of models.
    for (const char* model : {R"("NOPE")", "999", "-1"})
    {
        SCOPED_TRACE(model);
        rapidjson::Document doc;
        doc.Parse((std::string(R"({"name": "X", "ULS": {"compression": {"model": )") + model +
                   "}}}")
                      .c_str());
        try
        {
            const CMatConc g(doc, nullptr);
            ADD_FAILURE() << "read as the default model";
        }
        catch (const std::runtime_error& error)
        {
            const std::string what = error.what();
            // Only the beginning of the message is compared, so the list of models may grow after
            // its first two names.
            EXPECT_TRUE(what.starts_with("Invalid grade 'X': the \"model\" of the compression side "
                                         "of \"ULS\" is none of the models it may take: \"VOID\", "
                                         "\"EXPLICIT\""))
                << what;
        }
    }
}

TEST(CurveParam, AHardeningWrittenAsNotFiniteReadsBackSo)
{
    rapidjson::Document doc;
    doc.Parse(R"({"name": "B", "fy": 500e6, "E": 200e9, "fu": 540e6, "hardeningParameter": "-"})");
    const CMatRebar read(doc, nullptr);
    // "-" stands for a hardening parameter that is not finite. It must become NaN and not zero,
    // which would be an ordinary value, and must be written as "-" again because JSON has no
    // number for NaN.
    EXPECT_TRUE(std::isnan(read.Khard())) << read.Khard();
    rapidjson::Document again;
    const rapidjson::Value written = read.toJson(again.GetAllocator(), nullptr);
    ASSERT_TRUE(written["hardeningParameter"].IsString());
    EXPECT_STREQ(written["hardeningParameter"].GetString(), "-");
}

TEST(CurveParam, BothAppliesToTheTwoSigns)
{
    rapidjson::Document doc;
    // The empty "tension" beside it must not keep "both" from setting the tension side.
    doc.Parse(R"({"ULS": {"tension": {}, "both": {"model": "EXPLICIT",
                 "points": [[-0.01, -5e8], [-0.002, -4e8], [0, 0]]}}})");
    CMatRebar g(1);
    g.SetBasicParameters(doc);
    EXPECT_EQ(g.ModelInfo(1).CompressionId(), 2);
    EXPECT_EQ(g.ModelInfo(1).TensionId(), 2);
    ASSERT_EQ(g.Table(1, 2).NumPoints(), 3);
    // The tension points are mirrored for compression: both signs change and the order turns
    // round, so that strains rise again. The first point, (-0.01, -5e8), thus ends up last as
    // (0.01, 5e8).
    EXPECT_EQ(g.Table(1, 2)[2].x, 0.01);
    EXPECT_EQ(g.Table(1, 2)[2].y, 5e8);
}

TEST(StandardGrades, NamesAndLabelsAreUnique)
{
    for (int id : OfferedCodes())
    {
        SCOPED_TRACE("code " + std::to_string(id));
        auto code = Code(id);
        std::set<std::wstring> names;
        size_t count = 0;
        // The count advances with the index in all four loops and ends as the total number of
        // grades. The set drops repeats, so its size falls behind as soon as two grades share a
        // name, even across materials.
        for (int i = 0; i < code->NumConcGrades(); ++i, ++count)
            names.insert(code->ConcGrade(i).Name());
        for (int i = 0; i < code->NumRebarGrades(); ++i, ++count)
            names.insert(code->RebarGrade(i).Name());
        for (int i = 0; i < code->NumSteelGrades(); ++i, ++count)
            names.insert(code->SteelGrade(i).Name());
        for (int i = 0; i < code->NumFrpGrades(); ++i, ++count)
            names.insert(code->FrpGrade(i).Name());
        EXPECT_EQ(names.size(), count) << "a grade name repeats across the four lists";
        std::set<std::wstring> labels;
        for (const auto& [index, label] : code->StandardRebarGradeLabels())
        {
            EXPECT_FALSE(label.empty());
            // Inserting reports false for a label that is already there, which points to the index
            // of the repeat.
            EXPECT_TRUE(labels.insert(label).second) << "label repeats at " << index;
        }
        EXPECT_FALSE(code->BarSizes().empty());
    }
    const auto us = Code(35)->BarSizes();
    ASSERT_EQ(us.size(), 11u);
    // Bar #8 is eight eighths of an inch, and the diameter is in metres: 0.0254.
    EXPECT_EQ(us[5].first, L"#8");
    EXPECT_DOUBLE_EQ(us[5].second, 0.0254);
    EXPECT_EQ(Code(43)->BarSizes().size(), 10u);
}

TEST(CurveParam, SetCurveByMaterialType)
{
    auto code = Code(43);
    CMatRebar bar = code->RebarGrade(1);
    Data::CTableD tension(13, 7);
    tension.Add(-0.02, -500e6);
    tension.Add(-0.002, -400e6);
    tension.Add(0.0, 0.0);
    bar.SetModel(static_cast<LoadState>(1), static_cast<LoadSign>(3), static_cast<MatModel>(2));
    bar.SetTable(1, 1, tension);
    const CMatInfo info(bar.Curve(1).MatModel(), static_cast<LoadState>(1),
                        static_cast<LoadTerm>(1), 0.0, static_cast<MatTension>(1), 1.0);
    // The number names the kind of grade and must fit the object passed in; a mismatch is refused.
    EXPECT_FALSE(code->SetCurve(bar, static_cast<MatType>(2), info)) << "not a concrete grade";
    // The strain checked next, -0.011, is midway between -0.002 and -0.02, so the stress is midway
    // between 400 and 500 MPa. Divided by a gamma of 1.15 it would be about 391 MPa instead.
    ASSERT_TRUE(code->SetCurve(bar, static_cast<MatType>(6), info));
    // No gamma on a table: the points are the design curve.
    EXPECT_NEAR(bar.Curve(1).Stress(-0.011), -450e6, 1e-3);
    EXPECT_EQ(bar.Curve(1).MinStrain(), -0.02);
    EXPECT_EQ(bar.Curve(1).EpsilonFail(1), 0.02);
}

// A law drawn point by point yields where it leaves its initial modulus (f_y / E), not at its
// peak stress: the elastic strain of both signs of bars, tendons, steel and FRP. Points rounded
// to three figures still lie on the initial line; a knee where the slope drops by 5 % or more
// ends it.
TEST(CurveParam, DrawnLawsYieldWhereTheyLeaveTheirInitialModulus)
{
    auto code = Code(37);
    const struct
    {
        const char* what;
        std::vector<std::pair<double, double>> points; // compression side, from the origin
        // The expected elastic strain, which is the strain of one of the listed points: the curve
        // must return that very number, as it is compared without a tolerance.
        double yield;
    } cases[] = {
        {"bar, elastic-plastic with hardening", {{0.0025, 500e6}, {0.05, 540e6}}, 0.0025},
        {"bar, elastic-perfectly plastic", {{0.0025, 500e6}, {0.05, 500e6}}, 0.0025},
        {"strand to f_pb at 3.5 %", {{0.009333, 1820e6}, {0.035, 1910e6}}, 0.009333},
        // A point on the elastic line, its stress rounded to the MPa: still one straight part.
        {"strand with a point on its elastic line",
         {{0.005, 975e6}, {0.009333, 1820e6}, {0.035, 1910e6}},
         0.009333},
        {"elastic to rupture", {{0.015, 2250e6}}, 0.015},
        // B500B at f_yd = 500 / 1.15 = 434.8 MPa, f_yd / E_s = 0.0021739 drawn as 0.00217: the
        // yield point is 200 GPa · 0.00217 = 434 MPa on the line, 435 MPa drawn (0.23 % off).
        {"bar, perfectly plastic, yield point rounded",
         {{0.001, 200e6}, {0.00217, 435e6}, {0.02, 435e6}},
         0.00217},
        {"bar with hardening, yield point rounded",
         {{0.001, 200e6}, {0.00217, 435e6}, {0.05, 470e6}},
         0.00217},
        // E_p 195 GPa from the first point; 195 GPa · 0.0093 = 1813.5 MPa, 1820 drawn (0.36 %).
        {"strand, yield point rounded", {{0.005, 975e6}, {0.0093, 1820e6}, {0.035, 1910e6}},
         0.0093},
        // S275, f_y / E = 275 / 210 000 = 0.0013095 drawn as 0.00131: 275.1 MPa on the line.
        {"steel, yield point rounded", {{0.001, 210e6}, {0.00131, 275e6}, {0.15, 430e6}},
         0.00131},
        // CFRP, E 165 GPa to 2760 MPa at 0.0167: 165 GPa · 0.0167 = 2755.5 MPa (0.16 % off).
        {"FRP elastic to rupture, rupture point rounded", {{0.005, 825e6}, {0.0167, 2760e6}},
         0.0167},
        // Genuine knees: the slope drops by 10 % (5 % below the line at 0.004), by 7.5 % (5 %
        // below at 0.003) and by 5 % (2.5 % below at 0.002).
        {"bilinear, slope down 10 %", {{0.002, 400e6}, {0.004, 760e6}, {0.02, 900e6}}, 0.002},
        {"trilinear, slope down 7.5 %", {{0.001, 200e6}, {0.003, 570e6}, {0.02, 650e6}}, 0.001},
        {"trilinear, slope down 5 %", {{0.001, 200e6}, {0.002, 390e6}, {0.01, 500e6}}, 0.001},
        // A law that stiffens by 5 % is off the line as well.
        {"stiffening, slope up 5 %", {{0.001, 200e6}, {0.002, 410e6}, {0.01, 500e6}}, 0.001},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Data::CTableD compression(13, 7);
        Data::CTableD tension(13, 7);
        // The tension side is the mirror image, added from the far end so that its strains rise:
        // 0.0025 and 0.05 become -0.05 and then -0.0025. The origin is not among the points, so it
        // closes the tension table and opens the compression table.
        for (auto it = c.points.rbegin(); it != c.points.rend(); ++it)
            tension.Add(-it->first, -it->second);
        tension.Add(0.0, 0.0);
        compression.Add(0.0, 0.0);
        for (const auto& [strain, stress] : c.points)
            compression.Add(strain, stress);
        const double failure = c.points.back().first;

        // Fresh copies for each case, so that no table or curve of the case before is left in
        // them.
        CMatRebar bar = code->RebarGrade(1);
        CMatSteel steel = code->SteelGrade(0);
        CMatFrp frp = code->FrpGrade(0);
        // The loop below works through base pointers, so each grade is listed with the type number
        // that SetCurve needs to recognise it.
        const struct
        {
            const char* kind;
            CMat* grade;
            int type;
        } kinds[] = {{"bar grade", &bar, 6}, {"steel grade", &steel, 1}, {"FRP grade", &frp, 5}};
        for (const auto& kind : kinds)
        {
            CMat* grade = kind.grade;
            for (const int state : {1, 2})
            {
                SCOPED_TRACE(kind.kind);
                SCOPED_TRACE(state);
                // Sign 3 sets the model for tension and compression in one call; the tables still
                // have to be given for each sign.
                grade->SetModel(static_cast<Data::LoadState>(state), static_cast<Data::LoadSign>(3),
                                static_cast<Data::MatModel>(2));
                grade->SetTable(state, 1, tension);
                grade->SetTable(state, 2, compression);
                const CMatInfo info(
                    grade->Curve(state).MatModel(), static_cast<Data::LoadState>(state),
                    static_cast<Data::LoadTerm>(1), 0.0, static_cast<Data::MatTension>(1), 1.0);
                ASSERT_TRUE(code->SetCurve(*grade, static_cast<Data::MatType>(kind.type), info));
                const CMatCurveParam& curve = grade->Curve(state);
                // Both signs must find the same yield and failure strain, since the tables mirror
                // each other and the strains are reported as magnitudes.
                EXPECT_EQ(curve.EpsilonElas(1), c.yield);
                EXPECT_EQ(curve.EpsilonElas(2), c.yield);
                EXPECT_EQ(curve.EpsilonFail(1), failure);
                EXPECT_EQ(curve.EpsilonFail(2), failure);
            }
        }
    }
}

TEST(StandardGrades, MinimalDefinitionGetsTheCodeValues)
{
    auto code = Code(43);
    rapidjson::Document doc;
    // Neither E nor a model is given, so both must come from the code: E = 22 · (38 / 10)^0.3 =
    // 32.837 GPa, with a mean strength of 30 + 8 = 38 MPa.
    doc.Parse(R"({"name": "Mine", "fc": 30e6, "gammaF": [1.5, 1.0]})");
    const CMatConc g(doc, code.get());
    // EN 1992-1-1 Table 3.1 for C30/37 and the UK NA design law.
    EXPECT_NEAR(g.E(), 32.837e9, 32.837e9 * 1e-4);
    // A strain of 0.003 lies on the plateau, where the stress is 0.85 · 30 / 1.5 = 17 MPa.
    EXPECT_NEAR(g.Curve(1).Stress(0.003), 17e6, 1.0);
    EXPECT_GT(g.Curve(2).NumSegment(), 0);
    EXPECT_FALSE(code->IsStandardGrade(g)) << "not a standard name";
}

} // namespace MaterialsTestLocal
