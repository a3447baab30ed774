/*
 * Supplies the material data of one design code: standard grades, design strengths, limit strains
 * and stress-strain curves. The constructor picks the code's parameters and family tables, turns
 * the table rows into grades and completes them, which stores one curve for ULS (state 1) and one
 * for SLS (state 2). SetCurve leads to the builder for the material; the builder chooses a model,
 * forms a tension and a compression Side, and Assemble joins them. ConcLawParams is the common
 * source of the concrete strains and stresses, so the curves and the single-value queries agree.
 * Stresses are in Pa, compression is positive and tension negative.
 */
#include "VmData/CConcCodeData.h"

#include "VmData/ConcCodeTables.h"
#include "VmData/CurveFit.h"
#include "VmUtil/Json.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>

namespace Kavro::Data::Design
{
using detail::CodeParams;
using detail::FamilyTables;
using detail::kKsi;
using detail::kMPa;
using detail::kPsi;

namespace
{
// Material model numbers.
constexpr int kVoid = 1;
// A law with this model is drawn from the grade's own point table by TableSide. The points are
// taken as they stand: neither the partial factor nor a resistance factor is applied to them.
constexpr int kExplicit = 2;
// A variant for concrete tension: at SLS it reads the tension table as kExplicit does, at ULS it
// gives no tension.
constexpr int kExplicitEnv = 3;
constexpr int kLinear = 4;
constexpr int kElasPlas = 5;
constexpr int kElasHard = 6;
constexpr int kNoCompression = 7;
constexpr int kPrestress = 8;
constexpr int kProgYield = 9;
constexpr int kBs5400Bar = 10;
constexpr int kAstmStrand = 12;
constexpr int kElasPlasTen = 13;
constexpr int kRectParabola = 14;
constexpr int kRectangle = 15;
constexpr int kBilinear = 16;
constexpr int kPopovics = 17;
constexpr int kFibSchematic = 18;
constexpr int kRectAisc = 19;
constexpr int kBs8110Pt2 = 20;
constexpr int kNoTension = 21;
constexpr int kInterpolated = 22;
constexpr int kTr59 = 23;
constexpr int kPd6687 = 24;
constexpr int kEc2Confined = 25;
constexpr int kManderConfined = 27;
constexpr int kRigidPlas = 28;

/// Strain magnitude of a side that never fails.
constexpr double kUnlimited = 1.0;
/// Tendon failure strain where the code gives no design limit.
constexpr double kTendonLimit = 0.035;
/// Structural steel strain limit (the codes set none; it bounds the mesh) (decision).
constexpr double kSteelLimit = 0.05;

// Values that could not be confirmed against the code texts (one named constant each).
constexpr double kTr59LongTermShare = 0.5;       // TR59 long-term stiffening share (verify)
constexpr double kBs8110Amd3EpsuSlope = 50000.0; // epsilon_cu reduction above C60 (verify)
constexpr double kHkEcA = 3.46;                  // HK CoP 2004 Ec = 3.46 sqrt(fcu) + 3.21 (verify)
constexpr double kHkEcB = 3.21;
constexpr double kBsFctFactor = 0.36;      // BS cracking stress 0.36 sqrt(fcu) (verify)
constexpr double kBs5400BlockFactor = 0.4; // BS 5400-4 5.3.2.1 block 0.4 fcu (verify)
constexpr double kBsEcA = 20.0;            // BS 8110-2 7.2: Ec = 20 + 0.2 fcu GPa (verify)
constexpr double kBsEcB = 0.2;
constexpr double kBs8110Amd3EpsuFrom = 60.0; // fcu [MPa] above which Amd 3 lowers eps_cu (verify)
// HK CoP 2004 6.1.2.4: eps_cu = 0.0035 - 0.00006 sqrt(fcu - 60) above C60 (verify).
constexpr double kHkEpsuFactor = 0.00006;
constexpr double kHkEpsuFrom = 60.0;
// BS 8110-1 (Amd 3) 3.4.4.4 and HK CoP 2004 6.1.2.4: depth of the rectangular block 0.9 x up to
// C45, 0.8 x up to C70, 0.72 x above (verify).
constexpr double kBsBlockDepthNormal = 0.9;
constexpr double kBsBlockDepthHigh = 0.8;
constexpr double kBsBlockDepthVeryHigh = 0.72;
constexpr double kBsBlockHighFrom = 45.0;     // fcu [MPa]
constexpr double kBsBlockVeryHighFrom = 70.0; // fcu [MPa]
constexpr double kBs5400BlockDepth = 1.0;     // BS 5400-4 5.3.2.1: block over the whole x (verify)
/// BS 5400-4 Table 3: Ec [GPa] against fcu [MPa], linear between, end slopes beyond (verify).
const std::vector<std::pair<double, double>> kBs5400EcTable = {{20, 25}, {25, 26}, {30, 28},
                                                               {40, 31}, {50, 34}, {60, 36}};
// IRC:112-2011 Section 6 (all verify).
constexpr double kIrcFcmShift = 10.0;       // fcm = fck + 10 MPa
constexpr double kIrcFctmFactor = 0.259;    // fctm = 0.259 fck^(2/3) up to M60
constexpr double kIrcFctmHighFactor = 2.27; // fctm = 2.27 ln(1 + fcm/12.5) above M60
constexpr double kIrcFcmRef = 12.5;         // MPa, in fctm and Ecm = 22 (fcm/12.5)^0.3
constexpr double kIrcHighStrength = 60.0;   // MPa: the high-strength column starts above M60
// AASHTO LRFD 8th ed. 5.6.2.2 and 5.4.2.4 (verify).
constexpr double kAashtoAlpha1 = 0.85;      // up to 10 ksi
constexpr double kAashtoAlpha1From = 10.0;  // ksi
constexpr double kAashtoAlpha1Slope = 0.02; // per ksi above
constexpr double kAashtoAlpha1Min = 0.75;
constexpr double kAashtoEcFactor = 120000.0; // Ec = 120000 K1 wc^2 f'c^0.33 ksi, K1 = 1
constexpr double kAashtoEcExponent = 0.33;
constexpr double kAashtoWc = 0.145;     // kcf up to 5 ksi
constexpr double kAashtoWcFrom = 5.0;   // ksi
// At 5 ksi this line gives 0.140 + 0.005 = 0.145 kcf, the constant density used below that
// strength, so the modulus has no jump there.
constexpr double kAashtoWcBase = 0.140; // kcf, + 0.001 f'c above 5 ksi
constexpr double kAashtoWcSlope = 0.001;
// CSA S6-14 8.4.1.7: Ec = (3000 sqrt(f'c) + 6900) (rho/2300)^1.5 MPa (verify).
constexpr double kS6EcA = 3000.0;
constexpr double kS6EcB = 6900.0;
constexpr double kS6EcRho = 2300.0;
// Thorenfeldt-Collins form of Popovics' law: n = 0.8 + f'c/17, k = 0.67 + f'c/62 (verify).
constexpr double kPopovicsN0 = 0.8;
constexpr double kPopovicsNDiv = 17.0;
constexpr double kPopovicsK0 = 0.67;
constexpr double kPopovicsKDiv = 62.0;
// BS 8110-1 Fig. 2.3 / BS 5400-4 Fig. 3: the tendon law reaches its design strength at
// 0.005 + fpu/(gamma E) (verify).
constexpr double kTendonPlasticOffset = 0.005;
constexpr double kAsEpsCax = 0.0025;         // AS 3600 10.6.2.2 (verify)
constexpr double kStrandKinkStrain = 0.0086; // PCI strand law (verify)
constexpr double kStrandRefFu = 270.0;       // ksi
constexpr double kStrandA = 0.04;            // ksi
constexpr double kStrandB = 0.007;

double Sq(double x)
{
    return x * x;
}

// Families whose Fc() is taken as a cube strength. ConcFcfib relies on this to convert to a
// cylinder strength before it adds the 8 MPa to the mean.
bool IsCubeFamily(CodeFamily f)
{
    return f == CodeFamily::IRC || f == CodeFamily::IS456 || f == CodeFamily::BS8110 ||
           f == CodeFamily::BS5400;
}

/// Piecewise-linear interpolation in a table of (x, y), end slopes beyond.
double Interpolate(const std::vector<std::pair<double, double>>& table, double x)
{
    // The index stops at the last segment, which is what extends the end slopes. With the BS 5400
    // table, 35 MPa falls between (30, 28) and (40, 31) and gives 29.5, 15 MPa gives 24 from the
    // first segment and 70 MPa gives 38 from the last. The table needs at least two points,
    // ascending and with distinct x.
    size_t i = 1;
    while (i + 1 < table.size() && x > table[i].first)
        ++i;
    const auto& a = table[i - 1];
    const auto& b = table[i];
    return a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first);
}

/// Point mirror of a compression-side segment: stress(-e) = -stress(e).
CSegment Mirror(const CSegment& s)
{
    // Putting -e into A e^2 + B e + C and negating the result flips the signs of A and C and
    // leaves B. The bounds change places as well as sign, so that the lower one stays below the
    // upper.
    return CSegment(-s.Upper(), -s.Lower(), -s.A(), s.B(), -s.C());
}

// One half of a stress-strain curve on its way to Assemble. On a tension side the segments run
// over negative strains.
struct Side
{
    std::vector<CSegment> segments; ///< ascending in strain
    // The three limit strains are magnitudes on both sides, so they stay positive for tension too;
    // kUnlimited marks a side that does not fail.
    double elastic = 0.0;
    double plastic = 0.0;
    double failure = 0.0;
};

/// The compression side joined with the tension side (given in its own ascending order).
CMatCurveParam Assemble(const Side& tension, const Side& compression, const CMatModel& model)
{
    CMatCurveParam curve;
    std::vector<CSegment> segments = tension.segments;
    segments.insert(segments.end(), compression.segments.begin(), compression.segments.end());
    // Drop zero-length pieces; fill gaps with zero stress so the curve stays contiguous.
    std::vector<CSegment> clean;
    for (const CSegment& s : segments)
    {
        // Written as a negated comparison so that a segment with a NaN bound is dropped along with
        // empty ones.
        if (!(s.Upper() > s.Lower()))
            continue;
        // The filler starts where the last kept segment ended, which is why the sides must arrive
        // in ascending order.
        if (!clean.empty() && s.Lower() > clean.back().Upper())
            clean.emplace_back(clean.back().Upper(), s.Lower(), 0.0, 0.0, 0.0);
        clean.push_back(s);
    }
    curve.SetSegments(std::move(clean));
    curve.SetMatModel(model);
    // Sign 1 is the tension side and sign 2 the compression side, here and wherever the curves are
    // read back.
    curve.SetEpsilon(1, tension.elastic, tension.plastic, tension.failure);
    curve.SetEpsilon(2, compression.elastic, compression.plastic, compression.failure);
    return curve;
}

/// Mirrors a compression-side law to the tension side.
Side MirrorSide(const Side& compression)
{
    Side t;
    // The reverse walk restores ascending order after the sign change: [0, a], [a, b] become [-b,
    // -a], [-a, 0].
    for (auto it = compression.segments.rbegin(); it != compression.segments.rend(); ++it)
        t.segments.push_back(Mirror(*it));
    t.elastic = compression.elastic;
    t.plastic = compression.plastic;
    t.failure = compression.failure;
    return t;
}

// A zero segment over the whole tension range, rather than no segment, keeps the curve defined for
// cracked concrete and other sides that carry nothing. The failure strain is the unlimited marker,
// so such a side does not limit the section.
Side ZeroTension(double elastic = kUnlimited, double plastic = kUnlimited)
{
    Side t;
    t.segments.emplace_back(-kUnlimited, 0.0, 0.0, 0.0, 0.0);
    t.elastic = elastic;
    t.plastic = plastic;
    t.failure = kUnlimited;
    return t;
}

Side ZeroCompression()
{
    Side c;
    c.segments.emplace_back(0.0, kUnlimited, 0.0, 0.0, 0.0);
    c.elastic = c.plastic = c.failure = kUnlimited;
    return c;
}

/// Relative distance from the initial line within which a drawn point still lies on it. The
/// points of a drawn law carry values rounded to three figures (0.00217 for f_yd / E_s =
/// 0.0021739, 1820 MPa at 0.0093 for a strand), each up to 0.5 % off its exact value, so that a
/// point of the elastic part may sit about 1 % off the line through the first point, which is
/// itself rounded as much: 2 % takes in that rounding and no more. A law that has left its
/// initial modulus at a knee, its slope dropping by 5 %, is 2.5 % below the line at twice the
/// knee's strain.
constexpr double kDrawnLineTolerance = 0.02;

/// The yield of a bar, tendon, steel or FRP law drawn point by point (f_y / E), whatever follows
/// it, read as an engineer reads the drawing: the initial modulus is the slope of the first
/// segment, and the law yields at the last point of the unbroken run from the origin whose
/// points lie on that initial line (their secant modulus within kDrawnLineTolerance of it). A
/// point that rounding has moved off the line does not end the elastic part; a point that lies
/// clearly below (or above) it does. `pts` are the law's points away from the origin, ascending
/// in strain, with distinct strains.
double FirstStraightEnd(const std::vector<std::pair<double, double>>& pts)
{
    // For the points (0.001, 200), (0.002, 400), (0.004, 500) in MPa the initial modulus is 200
    // GPa. The second point lies on the line, the third would need 800 and ends the run, so the
    // yield strain is 0.002. The first point itself counts as elastic, hence its strain is the
    // least result.
    const double initial = pts.front().second / pts.front().first;
    double end = pts.front().first;
    for (std::size_t i = 1; i < pts.size(); ++i)
    {
        const double onLine = initial * pts[i].first;
        if (!(std::fabs(pts[i].second - onLine) <= kDrawnLineTolerance * std::fabs(onLine)))
            break;
        end = pts[i].first;
    }
    return end;
}

/// Straight segments through the points of an explicit table on one side (compression: x > 0,
/// tension: x < 0), from the origin outwards. `continueToUnlimited` adds a zero segment beyond
/// the last tension point (cracked concrete does not fail). False without points on that side.
/// The elastic strain is that of the peak stress for concrete (the strain at the peak of its
/// law); for a bar, tendon, steel or FRP law (`yieldAtKink`) it is where the law leaves its
/// initial modulus, its yield (FirstStraightEnd).
bool TableSide(const CTableD& table, bool compression, bool continueToUnlimited, Side& side,
               bool yieldAtKink = false)
{
    std::vector<std::pair<double, double>> pts;
    // Points on the other side and points at zero strain are left out; the origin is the implied
    // start of the law. Tension points are turned into positive pairs, so both directions share
    // the code below and tension is mirrored back at the end.
    for (const auto& p : table)
        if (compression ? p.x > 0.0 : p.x < 0.0)
            pts.emplace_back(std::fabs(p.x), compression ? p.y : -p.y);
    if (pts.empty())
        return false;
    // Sorting by strain and then stress means that of several points at one strain the one with
    // the lowest stress remains. Distinct strains are needed because the slope below divides by
    // their difference.
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              pts.end());
    Side c;
    double x0 = 0.0;
    double y0 = 0.0;
    double peak = 0.0;
    double peakStrain = pts.front().first;
    for (const auto& [x, y] : pts)
    {
        const double slope = (y - y0) / (x - x0);
        c.segments.emplace_back(x0, x, 0.0, slope, y0 - slope * x0);
        // The strict comparison keeps the first point of a plateau as the peak: with 30 MPa at
        // 0.002 and again at 0.0035 the peak strain is 0.002.
        if (std::fabs(y) > peak)
        {
            peak = std::fabs(y);
            peakStrain = x;
        }
        x0 = x;
        y0 = y;
    }
    c.elastic = c.plastic = peakStrain;
    // The plastic strain stays at the peak; just the elastic one moves to the yield. For a law
    // that hardens after yielding the two therefore differ.
    if (yieldAtKink)
        c.elastic = FirstStraightEnd(pts);
    c.failure = x0;
    if (compression)
    {
        side = c;
        return true;
    }
    side = MirrorSide(c);
    if (continueToUnlimited && x0 < kUnlimited)
    {
        // After mirroring, the front of the list is the most negative strain, so the zero-stress
        // piece from -kUnlimited goes there. Its end at -x0 meets the last drawn point, and the
        // side then counts as unlimited.
        side.segments.insert(side.segments.begin(), CSegment(-kUnlimited, -x0, 0.0, 0.0, 0.0));
        side.failure = kUnlimited;
    }
    return true;
}

/// SLS creep by strain stretching: every finite breakpoint b -> b(1 + phi), the law keeps its
/// stresses (A / (1+phi)^2, B / (1+phi)); the unlimited markers stay.
void Stretch(CMatCurveParam& curve, double phiEff)
{
    if (phiEff == 0.0)
        return;
    // With a creep of 1 the factor is 2: a peak at 0.002 moves to 0.004, the initial modulus
    // halves, and the stress at the moved point is unchanged.
    const double f = 1.0 + phiEff;
    auto scale = [f](double b) { return std::fabs(b) >= kUnlimited ? b : b * f; };
    std::vector<CSegment> segments = curve.Segments();
    for (CSegment& s : segments)
    {
        s.SetRange(scale(s.Lower()), scale(s.Upper()));
        s.SetCoefficients(s.A() / (f * f), s.B() / f, s.C());
    }
    curve.SetSegments(std::move(segments));
    // The limit strains need the same scaling as the segments, otherwise the recorded peak and
    // failure would no longer sit on the segment ends.
    for (int sign = 1; sign <= 2; ++sign)
        curve.SetEpsilon(sign, scale(curve.EpsilonElas(sign)), scale(curve.EpsilonPlas(sign)),
                         scale(curve.EpsilonFail(sign)));
}

double EffectiveCreep(const CMatInfo& info)
{
    // Terms 3 and 4 reduce the creep by the ratio: creep 2 with ratio 1 gives 1, with ratio 3
    // gives 0.5. A negative ratio counts as 0, so the result does not exceed the full creep of
    // term 2. Other terms, the short term 1 among them, have no creep.
    switch (info.TermId())
    {
    case 2:
        return info.Creep();
    case 3:
    case 4:
        return info.Creep() / (1.0 + std::max(info.Ratio(), 0.0));
    default:
        return 0.0;
    }
}

int FirstModel(const std::vector<detail::ModelEntry>& list)
{
    return list.empty() ? 0 : list.front().model;
}

/// The model a curve request asks for: its compression model, else its tension model, else the
/// default (first) model of the grade kind's list.
int RequestedModel(const CMatInfo& info, const std::vector<detail::ModelEntry>& defaults)
{
    if (const int model = info.Model().CompressionId(); model != 0)
        return model;
    if (const int model = info.Model().TensionId(); model != 0)
        return model;
    return FirstModel(defaults);
}

/// EN 1992-1-1 Table 3.1 epsilon_c1 [-] for fcm [MPa].
double Ec2EpsC1(double fcm)
{
    // The formula yields per mille, hence the factor 1e-3. A mean strength of 38 MPa gives about
    // 0.00216; the cap of 0.0028 is reached near 87.5 MPa.
    return std::min(0.7 * std::pow(fcm, 0.31), 2.8) * 1e-3;
}

/// EN 1992-1-1 Table 3.1 epsilon_cu1 [-] for fcm [MPa].
double Ec2EpsCu1(double fcm)
{
    // The limit of 50 applies to the characteristic strength, so 8 MPa come off the mean first.
    // For fcm = 68 the fourth power is 0.3^4 = 0.0081 and the strain about 0.00302.
    const double fck = fcm - 8.0;
    if (fck <= 50.0)
        return 3.5e-3;
    return (2.8 + 27.0 * std::pow((98.0 - fcm) / 100.0, 4)) * 1e-3;
}

/// The short-term, uncracked curve request of a grade's own model at limit state 1 (ULS) or 2
/// (SLS): what completing a grade builds its stored curves from.
CMatInfo ShortTermInfo(const CMat& grade, int state)
{
    // Term 1 and zero creep leave the SLS curve unstretched, and tension setting 1 keeps the
    // uncracked stiffness in the models that look at it.
    return CMatInfo(grade.ModelInfo(state), static_cast<LoadState>(state), static_cast<LoadTerm>(1),
                    0.0, static_cast<MatTension>(1), 1.0);
}
} // namespace

// ------------------------------------------------------------------------------------------
CConcCodeData::CConcCodeData(int code) : m_code(code, -1)
{
    // A code without parameters of its own works with those of code 43, while m_code keeps the
    // number that was asked for. Tests on m_code further down therefore still see the requested
    // code.
    m_params = detail::FindCodeParams(code);
    if (!m_params)
        m_params = detail::FindCodeParams(43);
    assert(m_params && "the default code must exist");
    // The tables are held by pointer and belong to the family, so codes of one family can share
    // them.
    m_tables = m_params->tables;

    const FamilyTables& t = *m_tables;
    const CodeParams& p = *m_params;
    for (const auto& row : t.conc)
    {
        CMatConc g;
        g.SetName(row.name);
        g.SetFc(row.fc);
        g.SetType(row.type);
        // Index 1 is the ULS factor and index 2 the SLS factor, which is 1 for the standard grades
        // of all materials here.
        g.Gamma().SetF(1, p.gammaC);
        g.Gamma().SetF(2, 1.0);
        g.SetModelInfo(1, CMatModel::FromInts(FirstModel(t.concUlsC), FirstModel(t.concUlsT)));
        g.SetModelInfo(2, CMatModel::FromInts(FirstModel(t.concSlsC), FirstModel(t.concSlsT)));
        // Completion reads the strength, the factors and the two models, so it has to follow the
        // setters above; it fills in the derived values and the curves.
        CompleteConcGrade(g);
        m_conc.push_back(std::move(g));
    }
    for (const auto& row : t.rebar)
    {
        CMatRebar g(row.barType);
        g.SetName(row.name);
        g.SetLabel(row.label);
        g.SetFy(row.fy);
        g.SetFu(row.fu);
        // The hardening ratio fu / fy; a row without a yield strength gets 1, which also avoids
        // the division by zero.
        g.SetKhard(row.fy > 0.0 ? row.fu / row.fy : 1.0);
        g.SetE(row.e);
        g.SetRho(row.rho);
        g.SetFrpCe(row.frpCe);
        // A positive phiS marks a code that scales the finished law by a resistance factor. The
        // strength then keeps gamma = 1, since SetRebarCurve multiplies the curve by phi at ULS
        // and the reduction would otherwise count twice.
        const bool scaled = p.phiS > 0.0;
        double gamma = scaled ? 1.0 : p.gammaS;
        if (!scaled && row.barType == 2 && p.gammaP > 0.0)
            gamma = p.gammaP;
        // FRP bars take 1 under either style; a reduction for them can come from the phi that
        // SetRebarCurve selects by modulus.
        if (row.barType == 3)
            gamma = 1.0;
        g.Gamma().SetF(1, gamma);
        g.Gamma().SetF(2, 1.0);
        double epsU = 0.0;
        double epsUk = row.epsUk;
        if (row.barType == 1)
        {
            if (epsUk <= 0.0)
                epsUk = p.barEpsU;
            // The design strain is a share of the characteristic one where the code states a
            // factor: with 0.05 and a factor of 0.9 it is 0.045. Without a factor the code's own
            // limit applies, except for the AS family just below.
            epsU = p.barEpsUdFactor > 0.0 ? p.barEpsUdFactor * epsUk : p.barEpsU;
            if (p.barEpsUdFactor <= 0.0 && p.family == CodeFamily::AS)
                epsU = epsUk; // AS/NZS 4671 classes: N and R 0.05, L 0.015
        }
        else if (row.barType == 2)
        {
            const bool ec2Style = p.family == CodeFamily::EC2 || p.family == CodeFamily::IRC;
            epsU = ec2Style ? 0.02 : kTendonLimit; // EN 1992-1-1 3.3.6(7) epsilon_ud
        }
        else
        {
            // An FRP bar has no yield and breaks at the end of its elastic line, so the strain is
            // the design strength over the modulus. The characteristic strain is given the same
            // value.
            epsU = row.frpCe * row.fy / (gamma * row.e);
            epsUk = epsU;
        }
        g.SetEpsilonUk(epsUk);
        g.SetEpsilonU(epsU);
        g.SetEpsilonUd(epsU);
        // The bar type selects the model list: 1 reinforcing bars, 2 tendons, 3 FRP bars. A model
        // named in the row takes precedence over the first entry of that list.
        const auto& models = row.barType == 1 ? t.bars : (row.barType == 2 ? t.tendons : t.frpBars);
        const int model = row.model > 0 ? row.model : FirstModel(models);
        g.SetModelInfo(1, CMatModel(model));
        g.SetModelInfo(2, CMatModel(model));
        CompleteRebarGrade(g);
        m_rebar.push_back(std::move(g));
    }
    for (const auto& row : t.steel)
    {
        CMatSteel g;
        g.SetName(row.name);
        g.SetFy(row.fy);
        g.SetFu(row.fu);
        g.SetE(row.e);
        // Shear modulus of an isotropic material from E and the Poisson's ratio the grade starts
        // with.
        g.SetG(row.e / (2.0 * (1.0 + g.Nu())));
        g.SetEpsilonU(kSteelLimit);
        // As for bars, a code with a resistance factor leaves gamma at 1 and SetSteelCurve applies
        // phiSteel to the curve.
        g.Gamma().SetF(1, p.phiSteel > 0.0 ? 1.0 : p.gammaSteel);
        g.Gamma().SetF(2, 1.0);
        const int model = FirstModel(t.steelModels);
        g.SetModelInfo(1, CMatModel(model));
        g.SetModelInfo(2, CMatModel(model));
        CompleteSteelGrade(g);
        m_steel.push_back(std::move(g));
    }
    for (const auto& row : t.frp)
    {
        CMatFrp g;
        g.SetName(row.name);
        g.SetStrength(row.strength);
        g.SetE(row.e);
        g.SetCe(p.frpCe);
        const double gamma = p.phiFrpComp > 0.0 ? 1.0 : p.gammaFrp;
        g.Gamma().SetF(1, gamma);
        g.Gamma().SetF(2, 1.0);
        // Rupture strain of a linear law: reduced strength over modulus. SetFrpCurve arrives at
        // the same strain from the grade's own Ce, strength, factor and modulus.
        g.SetEpsilonU(p.frpCe * row.strength / (gamma * row.e));
        const int model = FirstModel(t.frpModels);
        g.SetModelInfo(1, CMatModel(model));
        g.SetModelInfo(2, CMatModel(model));
        CompleteFrpGrade(g);
        m_frp.push_back(std::move(g));
    }
}

CConcCodeData::~CConcCodeData() = default;

CConcCodeData* ConcCodePtr(int code)
{
    // The object is created with new and no reference to it is kept here, so the caller owns it
    // and has to delete it.
    return new CConcCodeData(code);
}

CConcCodeData* ConcCodePtr(ConcCode code)
{
    return new CConcCodeData(static_cast<int>(code));
}

// --- completion (the same steps an edit of the grade runs) --------------------------------
void CConcCodeData::CompleteConcGrade(CMatConc& g) const
{
    const double fc = g.Fc();
    // Without a strength no value can be derived, and the grade is left untouched.
    if (fc <= 0.0)
        return;
    const double factor = ConcFcdFactor();
    // A factor of 0 from ConcFcdFactor means that the code works its stress factor out from the
    // strength. It is passed on as -1, which ConcLawParams reads as "use your own".
    const double u = factor > 0.1 ? factor : -1.0;
    const MatModel mU = g.ModelInfo(1).Compression();
    const MatModel mS = g.ModelInfo(2).Compression();
    g.SetE(ConcE(fc, g.Rho()));
    // Just the Mander law uses a confined strength. If none is given it starts at fc, which means
    // no confinement; for other models it is cleared so that an old value cannot linger after a
    // change of model.
    if (static_cast<int>(mU) == kManderConfined)
    {
        if (std::fabs(g.Fcc()) < 1e-10)
            g.SetFcc(fc);
    }
    else
        g.SetFcc(0.0);
    g.SetFcd(ConcFcd(fc, mU, u, 1.0));
    g.SetFcdc(ConcFcdc(fc, 1.0));
    g.SetFcdt(ConcFcdt(fc, 1.0));
    g.SetFct(ConcFct(fc));
    g.SetFcfib(ConcFcfib(fc));
    g.SetEmEsecant(ConcEmEsecant(fc));
    g.SetEpsilonCtran(ConcEpsilonCtran(fc));
    g.SetBeta(ConcBeta(fc));
    // The curves come after the modulus and the tensile strength because SetConcCurve reads both
    // from the grade. The limit strains below are read from the finished curves and so must come
    // after them.
    SetConcCurve(g, ShortTermInfo(g, 1));
    SetConcCurve(g, ShortTermInfo(g, 2));
    (void)mS;
    // Plastic and ultimate strain come from the compression side of the ULS curve, peak and
    // maximum strain from that of the SLS curve. Each pair therefore matches the model chosen for
    // its limit state.
    g.SetEpsilonCplas(g.Curve(1).EpsilonPlas(2), true);
    g.SetEpsilonCult(g.Curve(1).EpsilonFail(2), true);
    g.SetEpsilonCpeak(g.Curve(2).EpsilonPlas(2));
    g.SetEpsilonCmax(g.Curve(2).EpsilonFail(2));
    g.SetEpsilonCax(ConcEpsilonCax(fc, mU, 0.0), false);
    if (static_cast<int>(mU) == kManderConfined)
    {
        // The confined set repeats the values read from the ULS curve, since with this model that
        // curve is the confined law.
        g.SetEpsilonCplas_c(g.Curve(1).EpsilonPlas(2));
        g.SetEpsilonCu_c(g.Curve(1).EpsilonFail(2));
        g.SetEpsilonCax_c(ConcEpsilonCax(fc, mU, 0.0));
    }
}

void CConcCodeData::CompleteRebarGrade(CMatRebar& g) const
{
    // The first build serves to find the strain at which the law ends. That can differ from the
    // stored limit, for instance fd / E for an FRP bar or the last point of a drawn table.
    SetRebarCurve(g, ShortTermInfo(g, 1));
    const double f = g.Curve(1).EpsilonFail(3);
    if (std::fabs(f) >= 1e-10)
    {
        g.SetEpsilonUd(f);
        g.SetEpsilonU(f);
    }
    // Building again after the limit has been stored makes the curve, the design strain and the
    // ultimate strain agree. The SLS curve follows last, so it starts from the same stored limit.
    SetRebarCurve(g, ShortTermInfo(g, 1));
    SetRebarCurve(g, ShortTermInfo(g, 2));
}

void CConcCodeData::CompleteSteelGrade(CMatSteel& g) const
{
    // Same sequence as for bars: build, take over the failure strain, build again. A failure
    // strain near zero is not taken over, which keeps the stored limit when no curve exists yet.
    SetSteelCurve(g, ShortTermInfo(g, 1));
    const double f = g.Curve(1).EpsilonFail(3);
    if (std::fabs(f) >= 1e-10)
        g.SetEpsilonU(f);
    SetSteelCurve(g, ShortTermInfo(g, 1));
    SetSteelCurve(g, ShortTermInfo(g, 2));
}

void CConcCodeData::CompleteFrpGrade(CMatFrp& g) const
{
    // One pass is enough for laminates, because SetFrpCurve works out the rupture strain itself
    // and does not read the stored one.
    SetFrpCurve(g, ShortTermInfo(g, 1));
    SetFrpCurve(g, ShortTermInfo(g, 2));
}

// --- standard grades ------------------------------------------------------------------------
int CConcCodeData::NumConcGrades() const
{
    return static_cast<int>(m_conc.size());
}

int CConcCodeData::NumRebarGrades() const
{
    return static_cast<int>(m_rebar.size());
}

int CConcCodeData::NumSteelRebarGrades() const
{
    return static_cast<int>(std::count_if(m_rebar.begin(), m_rebar.end(),
                                          [](const CMatRebar& g) { return g.Type() == 1; }));
}

int CConcCodeData::NumTendonGrades() const
{
    return static_cast<int>(std::count_if(m_rebar.begin(), m_rebar.end(),
                                          [](const CMatRebar& g) { return g.Type() == 2; }));
}

int CConcCodeData::NumFrpRebarGrades() const
{
    return static_cast<int>(std::count_if(m_rebar.begin(), m_rebar.end(),
                                          [](const CMatRebar& g) { return g.Type() == 3; }));
}

int CConcCodeData::NumSteelGrades() const
{
    return static_cast<int>(m_steel.size());
}

int CConcCodeData::NumFrpGrades() const
{
    return static_cast<int>(m_frp.size());
}

void CConcCodeData::ConcGrades(std::vector<CMatConc>& list) const
{
    list = m_conc;
}

void CConcCodeData::RebarGrades(std::vector<CMatRebar>& list) const
{
    list = m_rebar;
}

void CConcCodeData::SteelGrades(std::vector<CMatSteel>& list, double) const
{
    list = m_steel;
}

void CConcCodeData::FrpGrades(std::vector<CMatFrp>& list) const
{
    list = m_frp;
}

namespace
{
template <class T> const T& At(const std::vector<T>& list, int i)
{
    // One default-constructed grade per type stands in for an index out of range, so the accessors
    // can return a reference without a failure path. Callers that must tell the two apart have to
    // check the index themselves.
    static const T empty;
    if (i < 0 || static_cast<size_t>(i) >= list.size())
        return empty;
    return list[static_cast<size_t>(i)];
}

template <class T> bool HasName(const std::vector<T>& list, const KavroString<wchar_t>& name)
{
    return std::any_of(list.begin(), list.end(), [&](const T& g) { return g.Name() == name; });
}

template <class T> bool IsStandardIn(const std::vector<T>& list, const T& grade)
{
    // Both the name and the basic properties have to match: a standard grade that was edited but
    // kept its name no longer counts as standard.
    return std::any_of(list.begin(), list.end(),
                       [&](const T& s)
                       { return s.Name() == grade.Name() && IsBasicPropertyEqual(grade, s); });
}

template <class T> bool IsStandardAt(int i, const T& grade, const std::vector<T>& list)
{
    if (i < 0 || static_cast<size_t>(i) >= list.size())
        return false;
    // Compares with the one grade at the index, so a standard grade under a wrong index gives
    // false even if the list holds it elsewhere.
    const T& s = list[static_cast<size_t>(i)];
    return s.Name() == grade.Name() && IsBasicPropertyEqual(grade, s);
}

/// Index of the largest strength not above `value`; 0 when none.
template <class T, class Strength>
int IndexByStrength(const std::vector<T>& list, double value, Strength strength)
{
    // With strengths 30, 35 and 40 a value of 37 selects 35, and 20 selects index 0 because
    // nothing is low enough. Index 0 is thus also the answer for "none", even when that grade is
    // stronger than the value.
    int best = -1;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const double s = strength(list[i]);
        // The relative margin of 1e-6 lets a strength through that unit conversion has rounded
        // slightly above the value. Among equal strengths the first one stays.
        if (s <= value * (1.0 + 1e-6) &&
            (best < 0 || s > strength(list[static_cast<size_t>(best)])))
            best = static_cast<int>(i);
    }
    return best < 0 ? 0 : best;
}
} // namespace

const CMatConc& CConcCodeData::ConcGrade(int i) const
{
    return At(m_conc, i);
}

const CMatRebar& CConcCodeData::RebarGrade(int i) const
{
    return At(m_rebar, i);
}

const CMatSteel& CConcCodeData::SteelGrade(int i, double) const
{
    return At(m_steel, i);
}

const CMatFrp& CConcCodeData::FrpGrade(int i) const
{
    return At(m_frp, i);
}

CMatSteel CConcCodeData::CreateSteelGrade(int n, double thickness) const
{
    // A negative n counts from -1, so -1 is index 0 and -3 is index 2. The result is a copy that
    // the caller may change without touching the standard list.
    return SteelGrade(n < 0 ? -n - 1 : n, thickness);
}

CMatFrp CConcCodeData::CreateFrpGrade(int n) const
{
    return FrpGrade(n < 0 ? -n - 1 : n);
}

double CConcCodeData::SteelGradeValue(int) const
{
    return 0.0;
}

bool CConcCodeData::IsConcGradeName(const KavroString<wchar_t>& name) const
{
    return HasName(m_conc, name);
}

bool CConcCodeData::IsRebarGradeName(const KavroString<wchar_t>& name) const
{
    return HasName(m_rebar, name);
}

bool CConcCodeData::IsSteelGradeName(const KavroString<wchar_t>& name) const
{
    return HasName(m_steel, name);
}

bool CConcCodeData::IsFrpGradeName(const KavroString<wchar_t>& name) const
{
    return HasName(m_frp, name);
}

bool CConcCodeData::IsStandardGrade(const CMatConc& grade) const
{
    return IsStandardIn(m_conc, grade);
}

bool CConcCodeData::IsStandardGrade(const CMatRebar& grade) const
{
    return IsStandardIn(m_rebar, grade);
}

bool CConcCodeData::IsStandardGrade(const CMatSteel& grade, double) const
{
    return IsStandardIn(m_steel, grade);
}

bool CConcCodeData::IsStandardGrade(const CMatFrp& grade) const
{
    return IsStandardIn(m_frp, grade);
}

bool CConcCodeData::IsStandardGrade(const CMatConc& grade, int& index) const
{
    return IsStandardAt(index, grade, m_conc);
}

bool CConcCodeData::IsStandardGrade(const CMatRebar& grade, int& index) const
{
    return IsStandardAt(index, grade, m_rebar);
}

bool CConcCodeData::IsStandardGrade(const CMatSteel& grade, int& index, double) const
{
    return IsStandardAt(index, grade, m_steel);
}

bool CConcCodeData::IsStandardGrade(const CMatFrp& grade, int& index) const
{
    return IsStandardAt(index, grade, m_frp);
}

bool CConcCodeData::IsStandardGrade(int i, const CMatRebar& grade,
                                    const std::vector<CMatRebar>& list) const
{
    return IsStandardAt(i, grade, list);
}

bool CConcCodeData::IsStandardGrade(int i, const CMatSteel& grade,
                                    const std::vector<CMatSteel>& list) const
{
    return IsStandardAt(i, grade, list);
}

bool CConcCodeData::IsStandardGrade(int i, const CMatFrp& grade,
                                    const std::vector<CMatFrp>& list) const
{
    return IsStandardAt(i, grade, list);
}

int CConcCodeData::ConcGradeIndex(double fc, bool) const
{
    return IndexByStrength(m_conc, fc, [](const CMatConc& g) { return g.Fc(); });
}

int CConcCodeData::SteelGradeIndex(double fy, double epsilonU, bool) const
{
    const int first = IndexByStrength(m_steel, fy, [](const CMatSteel& g) { return g.Fy(); });
    if (m_steel.empty())
        return 0;
    // The strength search falls back to index 0 when every grade is stronger than fy; in that case
    // the strain is not used to choose among grades.
    const double target = m_steel[static_cast<size_t>(first)].Fy();
    if (target > fy * (1.0 + 1e-6))
        return first;
    int best = first;
    // Several grades may share a yield strength, and the one whose ultimate strain lies closest is
    // taken; on a tie the earlier candidate stays. The exact comparison is sound because both
    // numbers come from the same stored grades.
    for (size_t i = 0; i < m_steel.size(); ++i)
        if (m_steel[i].Fy() == target &&
            std::fabs(m_steel[i].EpsilonU() - epsilonU) <
                std::fabs(m_steel[static_cast<size_t>(best)].EpsilonU() - epsilonU))
            best = static_cast<int>(i);
    return best;
}

int CConcCodeData::FrpGradeIndex(double strength, bool) const
{
    return IndexByStrength(m_frp, strength, [](const CMatFrp& g) { return g.Strength(); });
}

std::map<int, KavroString<wchar_t>> CConcCodeData::StandardRebarGradeLabels() const
{
    std::map<int, KavroString<wchar_t>> labels;
    for (size_t i = 0; i < m_rebar.size(); ++i)
        labels[static_cast<int>(i)] = m_rebar[i].Label();
    return labels;
}

KavroString<wchar_t> CConcCodeData::CodeMatStrings(int type) const
{
    // Maps a material type to its place in the family's string table. Types 2, 1, 6 and 5 are the
    // concrete, steel, bar and FRP materials of SetCurve; 0x1000, 0x1100 and 0x1200 tell bars,
    // tendons and FRP bars apart. An unknown type keeps -1.
    int slot = -1;
    switch (type)
    {
    case 2:
        slot = 0;
        break;
    case 1:
        slot = 1;
        break;
    case 6:
    case 0x1000:
        slot = 2;
        break;
    case 0x1100:
        slot = 3;
        break;
    case 0x1200:
        slot = 4;
        break;
    case 5:
        slot = 5;
        break;
    default:
        break;
    }
    // The document starts as an array, so an unknown type yields an empty JSON array and not an
    // empty text.
    rapidjson::Document doc(rapidjson::kArrayType);
    if (slot >= 0)
        for (const wchar_t* text : m_tables->matStrings[slot])
            doc.PushBack(CStrToRJ(text, doc.GetAllocator()), doc.GetAllocator());
    return KavroString<wchar_t>(Util::JSONUtility::GetJsonString(doc));
}

std::vector<std::pair<KavroString<wchar_t>, double>> CConcCodeData::BarSizes() const
{
    std::vector<std::pair<KavroString<wchar_t>, double>> sizes;
    for (const auto& s : m_tables->barSizes)
        sizes.emplace_back(s.name, s.diameter);
    return sizes;
}

double CConcCodeData::RebarGamma() const
{
    // For codes that scale the whole law the factor is 1, so RebarFyd with the default factor
    // returns the unreduced yield strength there.
    return m_params->phiS > 0.0 ? 1.0 : m_params->gammaS;
}

// --- concrete laws --------------------------------------------------------------------------
ConcLaw CConcCodeData::ConcLawParams(double fc, double gamma, double u) const
{
    const CodeParams& p = *m_params;
    ConcLaw law;
    const double f = fc / kMPa; // MPa
    // A u of 0.1 or less, in practice -1, asks for the code's own stress factor; a larger one
    // replaces it.
    const double alpha = u > 0.1 ? u : p.alphaCC;
    switch (p.family)
    {
    case CodeFamily::EC2:
    case CodeFamily::IRC:
    case CodeFamily::None:
    {
        // EN 1992-1-1 Table 3.1 and 3.1.7; IRC:112 shifts the high-strength column to M60.
        const double limit = p.family == CodeFamily::IRC ? kIrcHighStrength : 50.0;
        law.fd = alpha * fc / gamma;
        if (f > limit)
        {
            // For EN 1992-1-1 and fck = 70 the excess d is 20: eps2 is about 0.00242, epsu2
            // 0.00266, n 1.44, eps3 0.00203, beta 0.75 and the block stress 0.9 fd. Under the IRC
            // limit of 60 the same strength gives d = 10, which moves eps2, eps3, beta and the
            // block factor but not epsu2 and n.
            const double d = f - limit;
            law.eps2 = (2.0 + 0.085 * std::pow(d, 0.53)) * 1e-3;
            law.epsu2 = (2.6 + 35.0 * std::pow((90.0 - f) / 100.0, 4)) * 1e-3;
            law.n = 1.4 + 23.4 * std::pow((90.0 - f) / 100.0, 4);
            law.eps3 = (1.75 + 0.55 * d / 40.0) * 1e-3;
            law.beta = 0.8 - d / 400.0;
            law.block = (1.0 - d / 200.0) * law.fd;
        }
        else
        {
            law.eps2 = 2.0e-3;
            law.epsu2 = 3.5e-3;
            law.n = 2.0;
            law.eps3 = 1.75e-3;
            law.beta = 0.8;
            law.block = law.fd;
        }
        // At high strengths the formulas cross: at 90 MPa they give 2.6005 per mille for eps2
        // against 2.6 for epsu2. The cap keeps the parabola from ending beyond the failure strain.
        law.eps2 = std::min(law.eps2, law.epsu2);
        law.eps3 = std::min(law.eps3, law.epsu2);
        law.epsu3 = law.epsu2;
        law.epsCaxParabola = law.eps2;
        law.epsCaxBlock = law.eps3;
        break;
    }
    case CodeFamily::IS456:
    {
        // IS 456 38.1: 0.36 fck over 0.84 xu is the 0.42857 fck block (decision, derived).
        law.fd = alpha * fc / gamma;
        law.beta = 0.84;
        // The last two factors are 1 for gamma = 1.5 and alpha = 0.67, which leaves 0.4286 fck;
        // other values scale the block in proportion.
        law.block = (0.36 / 0.84) * fc * (1.5 / gamma) * (alpha / 0.67);
        // The strains and the exponent not set in this branch keep the initial values of ConcLaw.
        law.epsCaxParabola = law.epsCaxBlock = 0.002;
        break;
    }
    case CodeFamily::BS8110:
    case CodeFamily::BS5400:
    {
        // BS 8110-1 Fig. 2.1: epsilon_0 = 2.4e-4 sqrt(fcu / gamma_m).
        law.fd = alpha * fc / gamma;
        // For fcu = 40 and gamma = 1.5 the strain is about 0.00124. It depends on the factor, so
        // the SLS parabola, built with a factor of 1, peaks at a larger strain of about 0.00152.
        law.eps2 = 2.4e-4 * std::sqrt(f / gamma);
        law.epsu2 = 0.0035;
        // Amendment 3 of BS 8110 (code 11) and HK CoP 2004 (codes 12 and 16) carry the
        // high-strength rules; BS 8110:1985 (5, 10) and HK 1987 (8) keep the normal ones.
        const bool highStrengthRules = m_code.Code(11) || m_code.Code(12) || m_code.Code(16);
        // For fcu = 80 code 11 gives 0.0035 - 20 / 50000 = 0.0031 and the HK codes 0.0035 -
        // 0.00006 sqrt(20), about 0.00323. Both start from 0.0035 at 60 MPa, so there is no jump.
        if (m_code.Code(11) && f > kBs8110Amd3EpsuFrom)
            law.epsu2 = 0.0035 - (f - kBs8110Amd3EpsuFrom) / kBs8110Amd3EpsuSlope;
        else if ((m_code.Code(12) || m_code.Code(16)) && f > kHkEpsuFrom)
            law.epsu2 = 0.0035 - kHkEpsuFactor * std::sqrt(f - kHkEpsuFrom);
        law.epsu3 = law.epsu2;
        law.eps3 = 0.5 * law.epsu2;
        if (p.family == CodeFamily::BS5400)
        {
            law.beta = kBs5400BlockDepth;
            // With gamma = 1.5 the block stress is 0.4 fcu. It does not follow alpha, unlike fd,
            // so an explicit u has no effect on this block.
            law.block = kBs5400BlockFactor * fc * (1.5 / gamma);
        }
        else
        {
            law.beta = kBsBlockDepthNormal;
            // The higher limit has to be tested first, because a strength above 70 also passes the
            // test for 45.
            if (highStrengthRules && f > kBsBlockVeryHighFrom)
                law.beta = kBsBlockDepthVeryHigh;
            else if (highStrengthRules && f > kBsBlockHighFrom)
                law.beta = kBsBlockDepthHigh;
            law.block = law.fd;
        }
        law.epsCaxParabola = law.epsCaxBlock = law.epsu2;
        break;
    }
    case CodeFamily::ACI:
    {
        // ACI 318-19 22.2.2.4.3; US editions in psi, metric in MPa.
        double beta1 = 0.0;
        if (p.usUnits)
            beta1 = 0.85 - 0.05 * (fc / kPsi - 4000.0) / 1000.0;
        else
            beta1 = 0.85 - 0.05 * (f - 28.0) / 7.0;
        // 5000 psi gives 0.85 - 0.05 = 0.80, and so does 35 MPa in the metric edition. The lower
        // bound of 0.65 is reached at 8000 psi or 56 MPa.
        law.beta = std::clamp(beta1, 0.65, 0.85);
        law.fd = law.block = alpha * fc / gamma;
        law.epsu2 = law.epsu3 = 0.003;
        law.eps3 = 0.0015;
        law.epsCaxParabola = law.epsCaxBlock = 0.003;
        break;
    }
    case CodeFamily::AASHTO:
    {
        // AASHTO LRFD 5.6.2.2: alpha1 falls above 10 ksi, beta1 above 4 ksi.
        const double k = fc / kKsi;
        // At 12 ksi the factor is 0.85 - 0.02 x 2 = 0.81; it stops falling at 15 ksi. The depth
        // factor below has by then reached its minimum of 0.65, which it meets at 8 ksi.
        const double alpha1 =
            k <= kAashtoAlpha1From
                ? kAashtoAlpha1
                : std::max(kAashtoAlpha1 - kAashtoAlpha1Slope * (k - kAashtoAlpha1From),
                           kAashtoAlpha1Min);
        law.beta = std::clamp(0.85 - 0.05 * (k - 4.0), 0.65, 0.85);
        law.fd = law.block = (u > 0.1 ? u : alpha1) * fc / gamma;
        law.epsu2 = law.epsu3 = 0.003;
        law.eps3 = 0.0015;
        law.epsCaxParabola = law.epsCaxBlock = 0.003;
        break;
    }
    case CodeFamily::AS:
    {
        double alpha2 = 0.85;
        double g = 0.85;
        // The three editions differ in both factors. For 40 MPa code 37 gives 0.79 and 0.87, code
        // 23 gives 0.85 (capped from 0.88) and 0.77, and the remaining one 0.85 and 0.766.
        if (m_code.Code(37))
        {
            alpha2 = std::max(0.85 - 0.0015 * f, 0.67);
            g = std::max(0.97 - 0.0025 * f, 0.67);
        }
        else if (m_code.Code(23))
        {
            alpha2 = std::clamp(1.0 - 0.003 * f, 0.67, 0.85);
            g = std::clamp(1.05 - 0.007 * f, 0.67, 0.85);
        }
        else
            g = std::clamp(0.85 - 0.007 * (f - 28.0), 0.65, 0.85);
        law.beta = g;
        law.fd = law.block = (u > 0.1 ? u : alpha2) * fc / gamma;
        law.epsu2 = law.epsu3 = 0.003;
        law.eps3 = 0.0015;
        law.epsCaxParabola = law.epsCaxBlock = kAsEpsCax;
        break;
    }
    case CodeFamily::CSA_A23:
    case CodeFamily::CSA_S6:
    {
        // CSA A23.3 10.1.7; CSA S6-14 8.8.3 takes the same alpha1 and beta1 (verify). The
        // concrete resistance factor scales the law (gamma < 1 marks the design law of the
        // scaled style: gamma is then phi_c).
        const double alpha1 = std::max(0.85 - 0.0015 * f, 0.67);
        // For 30 MPa alpha1 is 0.805 and beta 0.895. The next line multiplies by gamma where the
        // other families divide, so a partial factor above 1 passed here would raise the stress.
        law.beta = std::max(0.97 - 0.0025 * f, 0.67);
        law.fd = law.block = (u > 0.1 ? u : alpha1) * fc * gamma;
        law.epsu2 = law.epsu3 = 0.0035;
        law.eps3 = 0.00175;
        law.epsCaxParabola = law.epsCaxBlock = 0.0035;
        break;
    }
    }
    return law;
}

namespace
{
/// The partial factor a law is built with: the grade's gamma (capped style) or, for the scaled
/// style, the resistance factor phi_c at ULS and 1 at SLS.
double LawGamma(const CodeParams& p, double gradeGamma, bool uls)
{
    // The grade's own factor is ignored for the two CSA families, so editing it does not change
    // their concrete curves.
    if (p.family == CodeFamily::CSA_A23 || p.family == CodeFamily::CSA_S6)
        return uls ? p.phiC : 1.0;
    return gradeGamma;
}
} // namespace

double CConcCodeData::ConcE(double fc, double rho) const
{
    const CodeParams& p = *m_params;
    const double f = fc / kMPa;
    if (f <= 0.0)
        return 0.0;
    switch (p.family)
    {
    case CodeFamily::EC2:
    case CodeFamily::None:
    {
        // For fck = 30 this is 22 x 3.8^0.3, about 32.8 GPa. Below 2200 kg/m3 the modulus falls
        // with the square of the density: 1800 leaves about 67 % of it. An unset density of 0 is
        // taken as normal weight.
        double e = 22.0e9 * std::pow((f + 8.0) / 10.0, 0.3); // EN 1992-1-1 Table 3.1
        if (rho > 0.0 && rho < 2200.0)
            e *= Sq(rho / 2200.0); // EN 1992-1-1 11.3.2
        return e;
    }
    case CodeFamily::IRC:
        return 22.0e9 * std::pow((f + kIrcFcmShift) / kIrcFcmRef, 0.3);
    case CodeFamily::IS456:
        return 5000.0 * std::sqrt(f) * kMPa;
    case CodeFamily::BS8110:
        // Code 8, the oldest HK edition in the code table, stays with the BS formula. For fcu = 40
        // the later HK codes give about 25.1 GPa and the BS formula 28 GPa.
        if (m_code.IsHKCP() && !m_code.Code(8))
            return (kHkEcA * std::sqrt(f) + kHkEcB) * 1e9;
        return (kBsEcA + kBsEcB * f) * 1e9;
    case CodeFamily::BS5400:
        return Interpolate(kBs5400EcTable, f) * 1e9;
    case CodeFamily::ACI:
        // Formulas with a square root hold just for the unit they were written in, so the strength
        // goes to psi before the root and the result back to Pa.
        if (p.usUnits)
            return 57000.0 * std::sqrt(fc / kPsi) * kPsi;
        return 4700.0 * std::sqrt(f) * kMPa;
    case CodeFamily::AASHTO:
    {
        const double k = fc / kKsi;
        const double wc = k <= kAashtoWcFrom ? kAashtoWc : kAashtoWcBase + kAashtoWcSlope * k;
        return kAashtoEcFactor * wc * wc * std::pow(k, kAashtoEcExponent) * kKsi;
    }
    case CodeFamily::AS:
    {
        // The table is in GPa at a density of 2400; 35 MPa lies between (32, 30.1) and (40, 32.8)
        // and gives about 31.1. Another density scales the value by the power 1.5, and a density
        // of 0 leaves it as it is.
        const double e = Interpolate({{20, 24.0},
                                      {25, 26.7},
                                      {32, 30.1},
                                      {40, 32.8},
                                      {50, 34.8},
                                      {65, 37.4},
                                      {80, 39.6},
                                      {100, 42.2}},
                                     f);
        return e * 1e9 * (rho > 0.0 ? std::pow(rho / 2400.0, 1.5) : 1.0);
    }
    case CodeFamily::CSA_A23:
        return 4500.0 * std::sqrt(f) * kMPa;
    case CodeFamily::CSA_S6:
        return (kS6EcA * std::sqrt(f) + kS6EcB) * kMPa *
               (rho > 0.0 ? std::pow(rho / kS6EcRho, 1.5) : 1.0);
    }
    return 0.0;
}

double CConcCodeData::ConcFct(double fc) const
{
    const CodeParams& p = *m_params;
    const double f = fc / kMPa;
    if (f <= 0.0)
        return 0.0;
    switch (p.family)
    {
    case CodeFamily::EC2:
    case CodeFamily::None:
        // EN 1992-1-1 Table 3.1 fctm
        return (f <= 50.0 ? 0.30 * std::pow(f, 2.0 / 3.0)
                          : 2.12 * std::log(1.0 + (f + 8.0) / 10.0)) *
               kMPa;
    case CodeFamily::IRC:
        return (f <= kIrcHighStrength
                    ? kIrcFctmFactor * std::pow(f, 2.0 / 3.0)
                    : kIrcFctmHighFactor * std::log(1.0 + (f + kIrcFcmShift) / kIrcFcmRef)) *
               kMPa;
    case CodeFamily::IS456:
        return 0.7 * std::sqrt(f) * kMPa; // IS 456 6.2.2
    case CodeFamily::BS8110:
    case CodeFamily::BS5400:
        return kBsFctFactor * std::sqrt(f) * kMPa;
    case CodeFamily::ACI:
        if (p.usUnits)
            return 7.5 * std::sqrt(fc / kPsi) * kPsi; // ACI 318-19 19.2.3.1
        return 0.62 * std::sqrt(f) * kMPa;
    case CodeFamily::AASHTO:
        return 0.24 * std::sqrt(fc / kKsi) * kKsi;
    case CodeFamily::AS:
    case CodeFamily::CSA_A23:
        return 0.6 * std::sqrt(f) * kMPa;
    case CodeFamily::CSA_S6:
        return 0.4 * std::sqrt(f) * kMPa;
    }
    return 0.0;
}

double CConcCodeData::ConcFcdFactor() const
{
    switch (m_params->family)
    {
    case CodeFamily::EC2:
    case CodeFamily::None:
    case CodeFamily::IRC:
    case CodeFamily::IS456:
    case CodeFamily::BS8110:
    case CodeFamily::BS5400:
    case CodeFamily::ACI:
        // These families have a fixed stress factor. The others derive it from the strength in
        // ConcLawParams and return 0 here as a mark.
        return m_params->alphaCC;
    default:
        return 0.0;
    }
}

double CConcCodeData::ConcFcd(double fc, MatModel model, double u, double m) const
{
    // A negative m means that no multiplier is given.
    if (m < 0.0)
        m = 1.0;
    const ConcLaw law = ConcLawParams(fc, LawGamma(*m_params, m_params->gammaC, true), u);
    switch (static_cast<int>(model))
    {
    // The stress has to match the curve of the same model: the rectangle carries the block stress,
    // which for fck = 70 under EN 1992-1-1 is 0.9 of the fd that the other shapes use.
    case kRectangle:
        return law.block * m;
    case kRectAisc:
    {
        // The same full-depth stress the curve carries (scaled style: times phi_c).
        const CodeParams& p = *m_params;
        const double gamma = LawGamma(p, p.gammaC, true);
        const bool scaled = p.family == CodeFamily::CSA_A23 || p.family == CodeFamily::CSA_S6;
        return (scaled ? 0.85 * fc * gamma : 0.85 * fc / gamma) * m;
    }
    default:
        return law.fd * m;
    }
}

double CConcCodeData::ConcFcdc(double fc, double m) const
{
    if (m < 0.0)
        m = 1.0;
    // Independent of the grade's model: the block stress with the code's own stress factor, even
    // where ConcFcd returns fd.
    return ConcLawParams(fc, LawGamma(*m_params, m_params->gammaC, true), -1.0).block * m;
}

double CConcCodeData::ConcFcdt(double fc, double m) const
{
    if (m < 0.0)
        m = 1.0;
    const CodeParams& p = *m_params;
    // The factor 0.7 takes the mean tensile strength to its lower characteristic value. For fck =
    // 30 with alphaCT = 1 and gamma = 1.5 the result is 0.7 x 2.90 / 1.5, about 1.35 MPa.
    if (p.family == CodeFamily::EC2 || p.family == CodeFamily::IRC)
        return p.alphaCT * 0.7 * ConcFct(fc) / p.gammaC * m; // EN 1992-1-1 3.1.6(2)
    return ConcFct(fc) / p.gammaC * m;
}

double CConcCodeData::ConcFcfib(double fc) const
{
    // A cube strength of 40 MPa becomes 32 MPa for the cylinder and 40 MPa for the mean; a
    // cylinder strength of 40 MPa gives 48 MPa.
    const double cylinder = IsCubeFamily(m_params->family) ? 0.8 * fc : fc;
    return cylinder + 8.0 * kMPa;
}

double CConcCodeData::ConcEmEsecant(double fc) const
{
    const double fcm = ConcFcfib(fc);
    // The secant runs from the origin to the peak of the mean-strength law. For fcm = 38 it is 38
    // MPa / 0.00216, about 17.6 GPa, well below the initial modulus.
    return fcm / Ec2EpsC1(fcm / kMPa);
}

double CConcCodeData::ConcEpsilonCtran(double fc) const
{
    const ConcLaw law = ConcLawParams(fc, LawGamma(*m_params, m_params->gammaC, true), -1.0);
    // The strain at which the rectangular block begins: with beta = 0.8 and an ultimate strain of
    // 0.0035 it is 0.0007. SetConcCurve starts the block at the same strain.
    return (1.0 - law.beta) * law.epsu3;
}

double CConcCodeData::ConcBeta(double fc) const
{
    return ConcLawParams(fc, LawGamma(*m_params, m_params->gammaC, true), -1.0).beta;
}

// --- concrete compression shapes ------------------------------------------------------------
namespace
{
struct ConcInputs
{
    double fc = 0.0;     ///< Pa
    double e = 0.0;      ///< Pa
    double fcc = 0.0;    ///< confined strength (Mander)
    double sigma2 = 0.0; ///< confining stress (EC2)
    bool uls = true;
    double slsScale = 1.0; ///< block factor s of the Mander law (1 at SLS)
};

/// Parabola-rectangle fd [1 - (1 - e/eps2)^n] on [0, eps2], plateau to epsu.
void ParabolaRectangle(double fd, double eps2, double epsu, double n, Side& c)
{
    // For n = 2 the law is a true quadratic, fd (2x - x^2) with x = e / eps2, and fits one segment
    // exactly. Other exponents do not fit the A, B, C form of a segment and go through FitLaw.
    if (n == 2.0)
        c.segments.emplace_back(0.0, eps2, -fd / (eps2 * eps2), 2.0 * fd / eps2, 0.0);
    else
    {
        auto law = [=](double e) { return fd * (1.0 - std::pow(1.0 - e / eps2, n)); };
        c.segments = FitLaw(law, {0.0, eps2}, fd);
    }
    if (epsu > eps2)
        c.segments.emplace_back(eps2, epsu, 0.0, 0.0, fd);
    c.elastic = c.plastic = eps2;
    // If the parabola reaches past epsu there is no plateau and the side ends at eps2, so the
    // failure strain is not less than the end of the segments.
    c.failure = std::max(epsu, eps2);
}

/// Mander's law s f'cc x r / (r - 1 + x^r), x = e/epscc, on [0, epsu].
bool Mander(double fc, double fcc, double e, double s, double epscu, Side& c)
{
    if (fc <= 0.0 || e <= 0.0)
        return false;
    if (fcc <= 0.0)
        fcc = fc;
    const double ratio = fcc / fc;
    // A strength ratio of 1.2 doubles the peak strain to 0.004; without confinement it is 0.002.
    const double epscc = 0.002 * (1.0 + 5.0 * (ratio - 1.0));
    const double esec = fcc / epscc;
    // The exponent r = e / (e - esec) is meaningful just while the modulus exceeds the secant to
    // the peak. At equality it would divide by zero and below it r would turn negative.
    if (e <= esec)
        return false;
    const double r = e / (e - esec);
    // EN 1992-1-1 3.1.9 inverted for the confining stress (decision, verify).
    const double sigma2 = ratio <= 1.25 ? (ratio - 1.0) * fc / 5.0 : (ratio - 1.125) * fc / 2.5;
    const double epsu = std::max(epscu + 0.2 * sigma2 / fc, epscc);
    auto law = [=](double strain)
    {
        const double x = strain / epscc;
        return s * fcc * x * r / (r - 1.0 + std::pow(x, r));
    };
    // The peak is passed as a break strain of its own, so that rising and falling branch are not
    // fitted across it. The factor s scales the stress alone; the strains stay those of the
    // confined law.
    c.segments = FitLaw(law, {0.0, epscc, epsu}, s * fcc);
    c.elastic = c.plastic = epscc;
    c.failure = epsu;
    return true;
}
} // namespace

double CConcCodeData::ConcEpsilonPlasUls(double fc, MatModel model, double sigma2,
                                         double nOverride) const
{
    (void)nOverride;
    const ConcLaw law = ConcLawParams(fc, LawGamma(*m_params, m_params->gammaC, true), -1.0);
    // Gives in closed form, from fc alone, the strain that SetConcCurve stores as plastic strain
    // for the model. A change to a shape there has to be repeated here and in the matching failure
    // and SLS methods. Models not listed return 0.
    switch (static_cast<int>(model))
    {
    case kRectParabola:
        return law.eps2;
    case kRectangle:
        return (1.0 - law.beta) * law.epsu3;
    case kBilinear:
        return law.eps3;
    case kRectAisc:
        return 0.0;
    case kEc2Confined:
    {
        const double fck = fc;
        // Confinement raises the strength first and the peak strain with its square. For sigma2 =
        // 0.1 fck the ratio is 1.125 + 0.25 = 1.375 and the strain grows by about 1.89. Both
        // branches give 1.25 at 0.05 fck.
        const double fckc = sigma2 <= 0.05 * fck ? fck * (1.0 + 5.0 * sigma2 / fck)
                                                 : fck * (1.125 + 2.5 * sigma2 / fck);
        return law.eps2 * Sq(fckc / fck);
    }
    case kManderConfined:
        return 0.002; // epscc with f'cc = fc
    case kLinear:
        return law.epsu2;
    default:
        return 0.0;
    }
}

double CConcCodeData::ConcEpsilonFailUls(double fc, MatModel model, double sigma2) const
{
    const ConcLaw law = ConcLawParams(fc, LawGamma(*m_params, m_params->gammaC, true), -1.0);
    // Block-like shapes end at epsu3, curved and linear ones at epsu2. For the Mander law this is
    // the value without confinement, since the method is given no confined strength.
    switch (static_cast<int>(model))
    {
    case kRectParabola:
    case kLinear:
    case kManderConfined:
        return law.epsu2;
    case kRectangle:
    case kBilinear:
    case kRectAisc:
        return law.epsu3;
    case kEc2Confined:
        return law.epsu2 + 0.2 * sigma2 / fc;
    default:
        return 0.0;
    }
}

double CConcCodeData::ConcEpsilonPlasSls(double fc, MatModel model) const
{
    const ConcLaw law = ConcLawParams(fc, LawGamma(*m_params, 1.0, false), -1.0);
    // Service values use the law with a factor of 1. The schematic law follows the mean strength
    // instead of fc, so its strains come from the EN 1992-1-1 table functions.
    switch (static_cast<int>(model))
    {
    case kLinear:
        return law.epsu2;
    case kRectParabola:
        return law.eps2;
    case kFibSchematic:
        return Ec2EpsC1(ConcFcfib(fc) / kMPa);
    case kPopovics:
    {
        const double f = fc / kMPa;
        const double n = kPopovicsN0 + f / kPopovicsNDiv;
        // The modulus is taken at a density of 2400, while the curve uses the grade's own modulus.
        // The two peak strains agree as long as that modulus has not been changed.
        return (fc / ConcE(fc, 2400.0)) * n / (n - 1.0);
    }
    default:
        return 0.0;
    }
}

double CConcCodeData::ConcEpsilonFailSls(double fc, MatModel model) const
{
    const ConcLaw law = ConcLawParams(fc, LawGamma(*m_params, 1.0, false), -1.0);
    switch (static_cast<int>(model))
    {
    case kLinear:
    case kRectParabola:
        return law.epsu2;
    case kPopovics:
        return law.epsu3;
    case kFibSchematic:
        return Ec2EpsCu1(ConcFcfib(fc) / kMPa);
    default:
        return 0.0;
    }
}

double CConcCodeData::ConcEpsilonCax(double fc, MatModel model, double sigma2) const
{
    const ConcLaw law = ConcLawParams(fc, LawGamma(*m_params, m_params->gammaC, true), -1.0);
    // Limit strain under pure axial compression. Rectangular and bilinear shapes use the block
    // value, curved ones the parabola value; for a normal EN 1992-1-1 grade that is 0.00175
    // against 0.002.
    switch (static_cast<int>(model))
    {
    case kRectangle:
    case kBilinear:
    case kRectAisc:
        return law.epsCaxBlock;
    case kEc2Confined:
        if (m_params->family == CodeFamily::EC2)
            return ConcEpsilonPlasUls(fc, model, sigma2);
        return law.epsCaxParabola;
    default:
        return law.epsCaxParabola;
    }
}

// --- curves ---------------------------------------------------------------------------------
bool CConcCodeData::SetConcCurve(CMatConc& grade, const CMatInfo& info) const
{
    const double fc = grade.Fc();
    // The grade is written to just once, at the end. Each early return therefore leaves its
    // previous curve in place, and the false result is the sole sign of failure.
    if (fc <= 0.0)
        return false;
    const FamilyTables& t = *m_tables;
    // Any state other than 2 is handled as ULS.
    const bool uls = info.StateId() != 2;
    const int state = uls ? 1 : 2;
    int cModel = info.Model().CompressionId();
    int tModel = info.Model().TensionId();
    // A model number of 0 means that none was chosen; the first entry of the family's list for
    // that limit state and direction steps in.
    if (cModel == 0)
        cModel = FirstModel(uls ? t.concUlsC : t.concSlsC);
    if (tModel == 0)
        tModel = FirstModel(uls ? t.concUlsT : t.concSlsT);

    const double gamma = LawGamma(*m_params, grade.Gamma().F(state), uls);
    // The law starts from fc, the factor and the code's own stress factor. The stored design
    // strength of the grade is not read, so changing that alone does not move the curve.
    const ConcLaw law = ConcLawParams(fc, gamma, -1.0);
    const double e = grade.E();

    Side c;
    switch (cModel)
    {
    case kRectParabola:
        ParabolaRectangle(law.fd, law.eps2, law.epsu2, law.n, c);
        break;
    case kRectangle:
    {
        // The block covers the outer part of the strain range: with beta = 0.8 the stress is zero
        // up to 0.0007 and constant from there to 0.0035.
        const double et = (1.0 - law.beta) * law.epsu3;
        if (et > 0.0)
            c.segments.emplace_back(0.0, et, 0.0, 0.0, 0.0);
        c.segments.emplace_back(et, law.epsu3, 0.0, 0.0, law.block);
        c.elastic = c.plastic = et;
        c.failure = law.epsu3;
        break;
    }
    case kBilinear:
        c.segments.emplace_back(0.0, law.eps3, 0.0, law.fd / law.eps3, 0.0);
        if (law.epsu3 > law.eps3)
            c.segments.emplace_back(law.eps3, law.epsu3, 0.0, 0.0, law.fd);
        c.elastic = c.plastic = law.eps3;
        c.failure = law.epsu3;
        break;
    case kRectAisc:
    {
        // AISC 360 I1.2a: 0.85 f'c over the full compressed depth.
        const double stress =
            m_params->family == CodeFamily::CSA_A23 || m_params->family == CodeFamily::CSA_S6
                ? 0.85 * fc * gamma
                : 0.85 * fc / gamma;
        c.segments.emplace_back(0.0, law.epsu3, 0.0, 0.0, stress);
        c.elastic = c.plastic = 0.0;
        c.failure = law.epsu3;
        break;
    }
    case kEc2Confined:
    {
        // EN 1992-1-1 3.1.9
        const double s2 = std::max(grade.ConfiningStress(), 0.0);
        const double fckc =
            s2 <= 0.05 * fc ? fc * (1.0 + 5.0 * s2 / fc) : fc * (1.125 + 2.5 * s2 / fc);
        const double ratio = fckc / fc;
        const double eps2c = law.eps2 * ratio * ratio;
        const double epsu2c = law.epsu2 + 0.2 * s2 / fc;
        // The design strength grows with the confined ratio and the peak strain with its square.
        // The larger of the two end strains is passed, so strong confinement cannot put the peak
        // behind the failure.
        ParabolaRectangle(law.fd * ratio, eps2c, std::max(epsu2c, eps2c), law.n, c);
        break;
    }
    case kManderConfined:
    {
        // At ULS the factor brings the law down to the level of the code's design block, so its
        // peak is the block stress times fcc / fc. At SLS the law stays unreduced.
        const double s = uls ? law.block / fc : 1.0;
        if (!Mander(fc, grade.Fcc(), e, s, law.epsu2, c))
            return false;
        break;
    }
    case kLinear:
        if (e <= 0.0)
            return false;
        // The stress is not capped at the strength: the line runs with the grade's modulus up to
        // the ultimate strain.
        c.segments.emplace_back(0.0, law.epsu2, 0.0, e, 0.0);
        c.elastic = c.plastic = c.failure = law.epsu2;
        break;
    case kPopovics:
    {
        // Thorenfeldt-Collins form of Popovics' law (verify).
        if (e <= 0.0)
            return false;
        const double f = fc / kMPa;
        const double n = kPopovicsN0 + f / kPopovicsNDiv;
        const double epsPeak = (fc / e) * n / (n - 1.0);
        // n exceeds 1 for strengths above 3.4 MPa. At or below that the peak strain has no
        // meaning, and a peak at or beyond the ultimate strain would leave no falling branch; both
        // cases are refused.
        if (!(n > 1.0) || epsPeak >= law.epsu3)
            return false;
        const double kPost = kPopovicsK0 + f / kPopovicsKDiv;
        auto popovics = [=](double strain)
        {
            const double x = strain / epsPeak;
            // The extra exponent makes the falling branch steeper for stronger concrete, for
            // example 1.15 at 30 MPa. At the peak x is 1 and the power is 1 for any k, so the
            // branches join at fc.
            const double k = strain <= epsPeak ? 1.0 : kPost;
            return fc * n * x / (n - 1.0 + std::pow(x, n * k));
        };
        c.segments = FitLaw(popovics, {0.0, epsPeak, law.epsu3}, fc);
        c.elastic = c.plastic = epsPeak;
        c.failure = law.epsu3;
        break;
    }
    case kFibSchematic:
    {
        // EN 1992-1-1 3.1.5 (3.14)
        if (e <= 0.0)
            return false;
        const double fcm = ConcFcfib(fc);
        const double epsC1 = Ec2EpsC1(fcm / kMPa);
        const double epsCu1 = Ec2EpsCu1(fcm / kMPa);
        // This law describes the mean strength fcm, not fc. With fcm = 38 and a modulus of 32.8
        // GPa k is about 1.96; at eta = 1 the expression below reduces to fcm for any k other than
        // 1.
        const double k = 1.05 * e * epsC1 / fcm;
        auto schematic = [=](double strain)
        {
            const double eta = strain / epsC1;
            return fcm * (k * eta - eta * eta) / (1.0 + (k - 2.0) * eta);
        };
        c.segments = FitLaw(schematic, {0.0, std::min(epsC1, epsCu1), epsCu1}, fcm);
        c.elastic = c.plastic = std::min(epsC1, epsCu1);
        c.failure = epsCu1;
        break;
    }
    case kExplicit:
        if (!TableSide(grade.Table(state, 2), true, false, c))
            return false;
        break;
    default:
        return false;
    }

    // Tension side.
    Side ts;
    // Strain at first cracking, as a magnitude: 2.90 MPa over 32.8 GPa is about 0.000088. Without
    // a modulus it is 0, which the models below treat as no tension.
    const double epsCt = e > 0.0 ? grade.Fct() / e : 0.0;
    switch (tModel)
    {
    case kNoTension:
        ts = ZeroTension();
        break;
    case kLinear:
    case kPd6687:
    case kTr59:
        if (uls || epsCt <= 0.0)
        {
            ts = ZeroTension();
            break;
        }
        // Two pieces: the elastic line up to cracking and the state beyond it out to -kUnlimited.
        // Under kTr59 the cracked part keeps a constant share of the tensile strength, all of it
        // for term 1 and half for other terms; the other two models drop to zero. C is negative
        // because tension stresses are.
        ts.segments.emplace_back(
            -kUnlimited, -epsCt, 0.0, 0.0,
            tModel == kTr59 ? -(info.TermId() == 1 ? 1.0 : kTr59LongTermShare) * grade.Fct() : 0.0);
        ts.segments.emplace_back(-epsCt, 0.0, 0.0, e, 0.0);
        ts.elastic = ts.plastic = epsCt;
        ts.failure = kUnlimited;
        break;
    case kInterpolated:
    case kBs8110Pt2:
        if (uls)
        {
            ts = ZeroTension();
            break;
        }
        // These two models do not crack by themselves. Tension setting 1 gives an elastic line
        // without limit, any other setting gives no stress, and the failure strain is unlimited
        // either way.
        ts.segments.emplace_back(-kUnlimited, 0.0, 0.0, info.TensionId() == 1 ? e : 0.0, 0.0);
        ts.elastic = ts.plastic = ts.failure = kUnlimited;
        break;
    case kExplicit:
    case kExplicitEnv:
        if (uls && tModel == kExplicitEnv)
        {
            ts = ZeroTension();
            break;
        }
        // A table without tension points is not an error: the concrete then simply carries no
        // tension.
        if (!TableSide(grade.Table(state, 1), false, true, ts))
            ts = ZeroTension();
        break;
    default:
        return false;
    }

    CMatCurveParam curve = Assemble(ts, c, CMatModel::FromInts(cModel, tModel));
    curve.SetName(grade.Name());
    // Creep acts after assembly, so it stretches both sides alike, and at SLS alone; ULS laws keep
    // the strains of the code.
    if (!uls)
        Stretch(curve, EffectiveCreep(info));
    grade.SetCurve(state, curve);
    return true;
}

namespace
{
/// Compression side of a bar or steel law (the tension side is its mirror unless the model
/// says otherwise). fd design strength, e modulus, epsU failure strain.
bool SteelLawSide(int model, double fd, double e, double epsU, double eh, double fu, Side& c)
{
    // The yield strain follows from the design strength, so it shrinks with the partial factor:
    // 500 / 1.15 MPa over 200 GPa is about 0.00217.
    const double ey = fd / e;
    switch (model)
    {
    case kElasPlas:
    case kElasPlasTen:
    case kRigidPlas:
        c.segments.emplace_back(0.0, ey, 0.0, e, 0.0);
        if (epsU > ey)
            c.segments.emplace_back(ey, epsU, 0.0, 0.0, fd);
        c.plastic = ey;
        break;
    case kElasHard:
        c.segments.emplace_back(0.0, ey, 0.0, e, 0.0);
        // The constant makes the hardening line pass through (ey, fd). With fd = 400 MPa, ey =
        // 0.002 and eh = 1 GPa the stress at 0.052 is 450 MPa.
        if (epsU > ey)
            c.segments.emplace_back(ey, epsU, 0.0, eh, fd - eh * ey);
        c.plastic = ey;
        break;
    case kBs5400Bar:
    {
        // IS 456 Fig. 23A (SP 16 Table A): straight lines through the tabulated points.
        static const double s[] = {0.80, 0.85, 0.90, 0.95, 0.975, 1.0};
        static const double inelastic[] = {0.0, 0.0001, 0.0003, 0.0007, 0.0010, 0.0020};
        double x0 = 0.0;
        double y0 = 0.0;
        for (size_t i = 0; i < 6; ++i)
        {
            // A table point is the elastic strain at a share of fd plus a fixed inelastic part.
            // For fd = 361 MPa and E = 200 GPa the first point lies at 0.00144 and the last at
            // 0.0018 + 0.002 = 0.0038, where the plateau begins.
            const double x = s[i] * fd / e + inelastic[i];
            const double y = s[i] * fd;
            const double slope = (y - y0) / (x - x0);
            c.segments.emplace_back(x0, x, 0.0, slope, y0 - slope * x0);
            x0 = x;
            y0 = y;
        }
        if (epsU > x0)
            c.segments.emplace_back(x0, epsU, 0.0, 0.0, fd);
        c.plastic = x0;
        break;
    }
    case kPrestress:
    case kProgYield:
    {
        // BS 8110-1 Fig. 2.3 / BS 5400-4 Fig. 3 (verify).
        const double e1 = 0.8 * fd / e;
        // For fd = 1600 MPa and E = 200 GPa the elastic part ends at 0.0064 with 80 % of the
        // strength, and full strength is reached at 0.013.
        const double e2 = kTendonPlasticOffset + fd / e;
        c.segments.emplace_back(0.0, e1, 0.0, e, 0.0);
        if (model == kPrestress)
        {
            const double slope = 0.2 * fd / (e2 - e1);
            c.segments.emplace_back(e1, e2, 0.0, slope, 0.8 * fd - slope * e1);
        }
        else
        {
            // This variant writes the curve as fd - k (e2 - x)^2: it equals 0.8 fd at e1 and
            // arrives at fd with a zero slope, where the other variant has a kink.
            const double k = 0.2 * fd / Sq(e2 - e1);
            c.segments.emplace_back(e1, e2, -k, 2.0 * k * e2, fd - k * e2 * e2);
        }
        if (epsU > e2)
            c.segments.emplace_back(e2, epsU, 0.0, 0.0, fd);
        c.plastic = e2;
        break;
    }
    case kAstmStrand:
    {
        // PCI power formula for low-relaxation strand, scaled by fu / 270 ksi (verify).
        // fu is the design tensile strength (Fu / gamma), so the scale carries the factor.
        const double scale = (fu > 0.0 ? fu : fd) / (kStrandRefFu * kKsi);
        const double ratio = 1.0;
        auto law = [=](double strain)
        { return ratio * scale * (kStrandRefFu - kStrandA / (strain - kStrandB)) * kKsi; };
        // The two branches meet close to the formula's 0.0086 (28500 x 0.0086 = 245.1 ksi
        // against 245.0 ksi): the elastic line hands over where it meets the power law, so
        // the curve stays continuous.
        double kink = kStrandKinkStrain;
        // Newton's method on the difference between the elastic line and the power law. A step to
        // or past the pole at kStrandB, or beyond twice the starting strain, gives up and returns
        // to the start value, so a bad step cannot leave the useful range.
        for (int i = 0; i < 50; ++i)
        {
            const double g = e * kink - law(kink);
            const double dg = e - ratio * scale * kStrandA / Sq(kink - kStrandB) * kKsi;
            if (dg == 0.0)
                break;
            const double next = kink - g / dg;
            if (!(next > kStrandB) || !(next < 2.0 * kStrandKinkStrain))
            {
                kink = kStrandKinkStrain;
                break;
            }
            if (std::fabs(next - kink) < 1e-15)
            {
                kink = next;
                break;
            }
            kink = next;
        }
        // If the failure strain lies before the meeting point, the law is the elastic line alone.
        kink = std::min(kink, epsU);
        c.segments.emplace_back(0.0, kink, 0.0, e, 0.0);
        if (epsU > kink)
        {
            const std::vector<CSegment> fit = FitLaw(law, {kink, epsU}, law(epsU));
            c.segments.insert(c.segments.end(), fit.begin(), fit.end());
        }
        c.plastic = 0.0; // set to the elastic strain by the caller
        break;
    }
    case kLinear:
    case kNoCompression:
        c.segments.emplace_back(0.0, epsU, 0.0, e, 0.0);
        c.plastic = 0.0;
        break;
    default:
        return false;
    }
    c.failure = epsU;
    return true;
}

/// Multiplies every coefficient of a side (scaled style).
void Scale(Side& side, double phi)
{
    for (CSegment& s : side.segments)
        s.SetCoefficients(s.A() * phi, s.B() * phi, s.C() * phi);
}

/// Builds a curve of a bar, steel or FRP law; `elastic` is the stored elastic strain.
bool SteelCurve(const CMat& grade, int state, int model, double fd, double e, double epsU,
                double eh, double fu, double elastic, double phi, CMatCurveParam& curve)
{
    if (e <= 0.0 || fd <= 0.0 || epsU <= 0.0)
        return false;
    Side c;
    // The rigid law has its full stress from zero strain on, so it has no elastic segment; the
    // plastic strain is still recorded as fd / E.
    if (model == kRigidPlas)
    {
        c.segments.emplace_back(0.0, epsU, 0.0, 0.0, fd);
        c.elastic = elastic;
        c.plastic = fd / e;
        c.failure = epsU;
    }
    else if (!SteelLawSide(model, fd, e, epsU, eh, fu, c))
        return false;
    // The caller's value replaces whatever the law set, because tendon laws leave the elastic line
    // at 80 % of the strength. Laws without a plastic point of their own then take the same strain
    // as plastic strain.
    c.elastic = elastic;
    if (model == kLinear || model == kNoCompression || model == kAstmStrand)
        c.plastic = elastic;
    // The mirror has to be taken before the compression side is cleared, since the tension law is
    // derived from it.
    Side t = MirrorSide(c);
    if (model == kNoCompression || model == kElasPlasTen)
    {
        // No stress and no failure in compression; the elastic and plastic strains keep the
        // law's values so that the E identity holds for every sign.
        c = ZeroCompression();
        c.elastic = t.elastic;
        c.plastic = t.plastic;
    }
    // The factor scales stresses and leaves strains alone, so the yield strain stays fd / E while
    // the slope drops to phi E. A phi of 0 means no scaling.
    if (phi > 0.0)
    {
        Scale(c, phi);
        Scale(t, phi);
    }
    curve = Assemble(t, c, CMatModel(model));
    curve.SetName(grade.Name());
    (void)state;
    return true;
}

bool ExplicitCurve(const CMat& grade, int state, int model, CMatCurveParam& curve)
{
    Side c;
    Side t;
    const bool hasC = TableSide(grade.Table(state, 2), true, false, c, true);
    const bool hasT = TableSide(grade.Table(state, 1), false, false, t, true);
    // One drawn side is enough; the other becomes a zero-stress side with unlimited strain.
    if (!hasC && !hasT)
        return false;
    if (!hasC)
        c = ZeroCompression();
    if (!hasT)
        t = ZeroTension();
    curve = Assemble(t, c, CMatModel(model));
    curve.SetName(grade.Name());
    return true;
}
} // namespace

bool CConcCodeData::SetRebarCurve(CMatRebar& grade, const CMatInfo& info) const
{
    const bool uls = info.StateId() != 2;
    const int state = uls ? 1 : 2;
    const FamilyTables& t = *m_tables;
    const auto& list = grade.Type() == 1 ? t.bars : (grade.Type() == 2 ? t.tendons : t.frpBars);
    // An empty list for the grade's type falls back to the models of ordinary bars as the source
    // of the default.
    const int model = RequestedModel(info, list.empty() ? t.bars : list);
    CMatCurveParam curve;
    if (model == kExplicit)
    {
        if (!ExplicitCurve(grade, state, model, curve))
            return false;
    }
    else
    {
        const CodeParams& p = *m_params;
        const double gamma = grade.Gamma().F(state);
        if (gamma <= 0.0 || grade.E() <= 0.0 || grade.Fy() <= 0.0)
            return false;
        // Stays 0 at SLS, which SteelCurve takes as unscaled. At ULS it is the resistance factor
        // for the type; for FRP bars the modulus decides which of two factors applies.
        double phi = 0.0;
        if (uls && grade.Type() == 1)
            phi = p.phiS;
        else if (uls && grade.Type() == 2)
            phi = p.phiP;
        else if (uls && grade.Type() == 3)
            phi = grade.E() < detail::kGfrpBarMaxE ? p.phiGfrpBar : p.phiCfrpBar;
        const double fd = grade.Fy() * grade.FrpCe() / gamma;
        double elastic = fd / grade.E();
        // Both tendon laws leave the elastic line at 0.8 fd, so the stored elastic strain has to
        // say the same.
        if (model == kPrestress || model == kProgYield)
            elastic *= 0.8;
        double epsU = grade.EpsilonU();
        // Laws that end in rupture fail where the elastic line reaches the strength, whatever
        // limit the grade stores.
        if (grade.Type() == 3 || model == kNoCompression)
            epsU = fd / grade.E(); // FRP rupture
        if (epsU <= 0.0)
            epsU = grade.Type() == 2 ? kTendonLimit : p.barEpsU;
        if (!SteelCurve(grade, state, model, fd, grade.E(), epsU, grade.HardeningModulus(gamma),
                        grade.Fu() / gamma, elastic, phi, curve))
            return false;
    }
    grade.SetCurve(state, curve);
    return true;
}

bool CConcCodeData::SetSteelCurve(CMatSteel& grade, const CMatInfo& info) const
{
    const bool uls = info.StateId() != 2;
    const int state = uls ? 1 : 2;
    const int model = RequestedModel(info, m_tables->steelModels);
    CMatCurveParam curve;
    if (model == kExplicit)
    {
        if (!ExplicitCurve(grade, state, model, curve))
            return false;
    }
    else
    {
        // Laws made for bars and tendons are refused for structural steel, and the previous curve
        // stays.
        if (model == kNoCompression || model == kBs5400Bar || model == kPrestress ||
            model == kProgYield || model == kAstmStrand)
            return false;
        const double gamma = grade.Gamma().F(state);
        if (gamma <= 0.0 || grade.E() <= 0.0 || grade.Fy() <= 0.0)
            return false;
        const double fd = grade.Fy() / gamma;
        const double ey = fd / grade.E();
        const double epsU = grade.EpsilonU() > 0.0 ? grade.EpsilonU() : kSteelLimit;
        // Linear hardening to Fu at the failure strain (decision).
        const double eh = epsU > ey ? std::max(grade.Fu() / gamma - fd, 0.0) / (epsU - ey) : 0.0;
        const double phi = uls ? m_params->phiSteel : 0.0;
        if (!SteelCurve(grade, state, model, fd, grade.E(), epsU, eh, grade.Fu() / gamma, ey, phi,
                        curve))
            return false;
    }
    grade.SetCurve(state, curve);
    return true;
}

bool CConcCodeData::SetFrpCurve(CMatFrp& grade, const CMatInfo& info) const
{
    const bool uls = info.StateId() != 2;
    const int state = uls ? 1 : 2;
    // Each sign follows its own law: a laminate given no tension law carries no tension, one
    // given a point table for tension follows it while its compression carries nothing.
    const int fallback = RequestedModel(info, m_tables->frpModels);
    const int tension = info.Model().TensionId() != 0 ? info.Model().TensionId() : fallback;
    const int compression =
        info.Model().CompressionId() != 0 ? info.Model().CompressionId() : fallback;
    const auto known = [](int model)
    { return model == kVoid || model == kExplicit || model == kLinear || model == kNoCompression; };
    // Unknown models are refused, and so is a pair of void models, because a laminate without any
    // stress has no curve.
    if (!known(tension) || !known(compression) || (tension == kVoid && compression == kVoid))
        return false;
    Side t = ZeroTension();
    Side c = ZeroCompression();
    // TableSide overwrites the side just when it finds points; otherwise the zero side set above
    // remains and the flag stays false.
    bool tensionCarries =
        tension == kExplicit && TableSide(grade.Table(state, 1), false, false, t, true);
    bool compressionCarries =
        compression == kExplicit && TableSide(grade.Table(state, 2), true, false, c, true);
    // kNoCompression still means a linear law when it stands for tension. As a compression model
    // it carries nothing, so it is missing from the next line.
    const bool lawInTension = tension == kLinear || tension == kNoCompression;
    const bool lawInCompression = compression == kLinear;
    if (lawInTension || lawInCompression)
    {
        const double gamma = grade.Gamma().F(state);
        if (gamma <= 0.0 || grade.E() <= 0.0 || grade.Strength() <= 0.0)
            return false;
        const double fd = grade.Ce() * grade.Strength() / gamma;
        const double epsU = fd / grade.E();
        const double phi = uls ? m_params->phiFrpComp : 0.0;
        CMatCurveParam law;
        if (!SteelCurve(grade, state, kLinear, fd, grade.E(), epsU, 0.0, fd, epsU, phi, law))
            return false;
        Side linear;
        // The linear law is built by SteelCurve to get its checks and the resistance factor. Its
        // compression half is then lifted out and serves as the pattern for either direction.
        for (const CSegment& segment : law.Segments())
            if (segment.Lower() >= 0.0)
                linear.segments.push_back(segment);
        linear.elastic = linear.plastic = linear.failure = epsU;
        if (lawInTension)
            t = MirrorSide(linear);
        if (lawInCompression)
            c = linear;
        tensionCarries = tensionCarries || lawInTension;
        compressionCarries = compressionCarries || lawInCompression;
    }
    // Reached for instance when a drawn table holds no points on the side that asked for it.
    if (!tensionCarries && !compressionCarries)
        return false;
    // A side without stress keeps the strains of the other side's law, so that the E identity
    // holds for every sign.
    if (!tensionCarries && lawInCompression)
    {
        t.elastic = c.elastic;
        t.plastic = c.plastic;
    }
    if (!compressionCarries && lawInTension)
    {
        c.elastic = t.elastic;
        c.plastic = t.plastic;
    }
    CMatCurveParam curve = Assemble(t, c, CMatModel::FromInts(compression, tension));
    curve.SetName(grade.Name());
    grade.SetCurve(state, curve);
    return true;
}

bool CConcCodeData::SetCurve(CMat& grade, const CMatInfo& info) const
{
    return SetCurve(grade, grade.Material(), info);
}

bool CConcCodeData::SetCurve(CMat& grade, MatType type, const CMatInfo& info) const
{
    // The type number and the actual class must agree. A mismatch makes the cast give null and the
    // call return false, with the grade unchanged.
    switch (static_cast<int>(type))
    {
    case 1:
        if (auto* g = dynamic_cast<CMatSteel*>(&grade))
            return SetSteelCurve(*g, info);
        return false;
    case 2:
        if (auto* g = dynamic_cast<CMatConc*>(&grade))
            return SetConcCurve(*g, info);
        return false;
    case 5:
        if (auto* g = dynamic_cast<CMatFrp*>(&grade))
            return SetFrpCurve(*g, info);
        return false;
    case 6:
        if (auto* g = dynamic_cast<CMatRebar*>(&grade))
            return SetRebarCurve(*g, info);
        return false;
    default:
        return false;
    }
}

// --- model lists ----------------------------------------------------------------------------
namespace
{
CConcCodeData::ModelList ToList(const std::vector<detail::ModelEntry>& entries)
{
    CConcCodeData::ModelList list;
    for (const auto& e : entries)
        list.emplace_back(static_cast<MatModel>(e.model), KavroString<wchar_t>(e.text));
    return list;
}
} // namespace

CConcCodeData::ModelList CConcCodeData::ConcModels(int state, int direction) const
{
    const FamilyTables& t = *m_tables;
    // Direction 2 is compression and any other value tension; any state other than 2 reads the ULS
    // lists.
    if (state == 2)
        return ToList(direction == 2 ? t.concSlsC : t.concSlsT);
    return ToList(direction == 2 ? t.concUlsC : t.concUlsT);
}

CConcCodeData::ModelList CConcCodeData::RebarModels(int kind) const
{
    const FamilyTables& t = *m_tables;
    // The small kinds are the bar types of the grades and the hexadecimal ones the material types
    // of CodeMatStrings. Anything else is answered with the list for ordinary bars.
    if (kind == 2 || kind == 0x1100)
        return ToList(t.tendons);
    if (kind == 3 || kind == 0x1200)
        return ToList(t.frpBars);
    return ToList(t.bars);
}

CConcCodeData::ModelList CConcCodeData::SteelModels() const
{
    return ToList(m_tables->steelModels);
}

CConcCodeData::ModelList CConcCodeData::FrpModels() const
{
    return ToList(m_tables->frpModels);
}

// --- values the solver asks for -------------------------------------------------------------
double CConcCodeData::ConcreteRatio(const CMatConc& grade) const
{
    if (!(m_code.IsEurocode() || m_code.IsIS456() || m_code.IsAS()))
        return 0.0;
    if (grade.EpsilonCult(true) <= 0.0)
        return 0.0;
    // The share of the depth, seen from the most compressed face, at which the axial limit strain
    // holds. With 0.002 and 0.0035 it is 3/7, about 0.43; for AS with 0.0025 and 0.003 it is about
    // 0.17. Codes outside the test above get 0.
    return std::max(0.0, 1.0 - grade.EpsilonCax(false) / grade.EpsilonCult(true));
}

double CConcCodeData::CrackingStrain(const CMatConc& grade) const
{
    // Negative because tension strains are; a grade without a modulus gives 0.
    return grade.E() > 0.0 ? -grade.Fct() / grade.E() : 0.0;
}

double CConcCodeData::AxialCapacityFactor(bool spiral) const
{
    // ACI 318-19 Table 22.4.2.1; AASHTO LRFD 5.6.4.4.
    if (m_code.IsACI() || m_code.IsAASHTO())
        return spiral ? 0.85 : 0.80;
    return 1.0;
}

double CConcCodeData::k1() const
{
    return m_params->k1;
}

double CConcCodeData::k2() const
{
    return m_params->k2;
}

double CConcCodeData::k3(double cover) const
{
    // UK NA to EN 1992-1-1 7.3.4(3): k3 = 3.4 (25/c)^(2/3) beyond 25 mm (verify).
    constexpr double kCoverLimit = 0.025;
    // At a cover of 50 mm the factor is 0.5^(2/3), about 0.63, which turns 3.4 into 2.14. At 25 mm
    // it is 1, so the rule sets in without a jump.
    if (m_params->k3CoverRule && cover > kCoverLimit)
        return m_params->k3 * std::pow(kCoverLimit / cover, 2.0 / 3.0);
    return m_params->k3;
}

double CConcCodeData::k4() const
{
    return m_params->k4;
}

double CConcCodeData::Ecm(double fc) const
{
    // The fixed density of 2400 stands for normal-weight concrete, so the result can differ from
    // the stored modulus of a lighter grade.
    return ConcE(fc, 2400.0);
}

double CConcCodeData::RebarEpsilonPlasC(double fy, double e, double gamma) const
{
    // A negative factor asks for the code's own. A factor or modulus of 0 gives 0 instead of a
    // division by zero.
    if (gamma < 0.0)
        gamma = RebarGamma();
    return (e > 0.0 && gamma > 0.0) ? fy / (gamma * e) : 0.0;
}

double CConcCodeData::RebarFyd(double fy, double gamma) const
{
    if (gamma < 0.0)
        gamma = RebarGamma();
    return gamma > 0.0 ? fy / gamma : 0.0;
}

double CConcCodeData::RebarFydc(double fy, double gamma) const
{
    return RebarFyd(fy, gamma);
}

double CConcCodeData::RebarEpsilonPlas(double fy, double e, double gamma) const
{
    return RebarEpsilonPlasC(fy, e, gamma);
}

void CConcCodeData::AdjustConcGrade(CMatConc& grade, const CMatInfo& info) const
{
    SetConcCurve(grade, info);
}

void CConcCodeData::FinishConcGrade(CMatConc& grade) const
{
    // Fills just the fields that are still zero, so values entered by hand survive, whereas
    // CompleteConcGrade overwrites them. The strains are read from both stored curves, so those
    // have to be built first, for instance through AdjustConcGrade.
    const auto missing = [](double value) { return std::fabs(value) < 1e-10; };
    if (missing(grade.EpsilonCplas(true)))
        grade.SetEpsilonCplas(grade.Curve(1).EpsilonPlas(2), true);
    if (missing(grade.EpsilonCult(true)))
        grade.SetEpsilonCult(grade.Curve(1).EpsilonFail(2), true);
    if (missing(grade.EpsilonCpeak()))
        grade.SetEpsilonCpeak(grade.Curve(2).EpsilonPlas(2));
    if (missing(grade.EpsilonCmax()))
        grade.SetEpsilonCmax(grade.Curve(2).EpsilonFail(2));
    if (missing(grade.Fct()))
        grade.SetFct(ConcFct(grade.Fc()));
    if (missing(grade.Fcfib()))
        grade.SetFcfib(ConcFcfib(grade.Fc()));
    if (missing(grade.EmEsecant()))
        grade.SetEmEsecant(ConcEmEsecant(grade.Fc()));
    // The strength is set here after the curve; the curve builder itself already treats a missing
    // confined strength as fc, so the two agree.
    if (static_cast<int>(grade.ModelInfo(1).Compression()) == kManderConfined &&
        missing(grade.Fcc()))
        grade.SetFcc(grade.Fc());
}

void CConcCodeData::AdjustRebarGrade(CMatRebar& grade, const CMatInfo& info) const
{
    // The result is not passed on: if the law cannot be built, the grade keeps the curve it had.
    SetRebarCurve(grade, info);
}

void CConcCodeData::FinishRebarGrade(CMatRebar& grade) const
{
    // Takes over the failure strain of the stored ULS curve without building a new one, so that
    // curve has to be up to date when this is called.
    const double failure = grade.Curve(1).EpsilonFail(3);
    if (std::fabs(failure) >= 1e-10)
    {
        grade.SetEpsilonUd(failure);
        grade.SetEpsilonU(failure);
    }
}

void CConcCodeData::AdjustSteelGrade(CMatSteel& grade, const CMatInfo& info) const
{
    SetSteelCurve(grade, info);
}

void CConcCodeData::FinishSteelGrade(CMatSteel& grade) const
{
    const double failure = grade.Curve(1).EpsilonFail(3);
    if (std::fabs(failure) >= 1e-10)
        grade.SetEpsilonU(failure);
}

void CConcCodeData::AdjustFrpGrade(CMatFrp& grade, const CMatInfo& info) const
{
    SetFrpCurve(grade, info);
}

void CConcCodeData::FinishFrpGrade(CMatFrp& grade) const
{
    // Reads the tension side, sign 1. The compression side of a laminate that carries no
    // compression holds the unlimited marker 1.0, which is not a rupture strain.
    const double failure = grade.Curve(1).EpsilonFail(1);
    if (std::fabs(failure) >= 1e-10)
        grade.SetEpsilonU(failure);
}

} // namespace Kavro::Data::Design
