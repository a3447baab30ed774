/*
 * Checks how concrete, reinforcement, steel and FRP grades come out of legacy files. `Tokens` sets
 * a reader on bare records for the segment, curve and common-part readers. `Read` runs a whole
 * file and keeps both the reader, whose grade lists show the grades as read, and the document,
 * which shows them after transfer. A grade module has a version and each object in it has its own,
 * so tests vary the object version while the module version often stays at 12. Older objects hold
 * fewer values, and many checks are about where the missing ones come from.
 */
#include "LegacyTestSupport.h"

#include "VmData/CConcCodeData.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

namespace Kavro::LegacyTest
{
namespace
{

using Data::CPellixData;
using Data::Pellix9::LegacyFileReader;
namespace Design = Data::Design;
using namespace Kavro::Data;
using Body = std::function<void(FixtureWriter&)>;

constexpr double kMPa = 1e6;

/// A reader that has read a whole fixture from memory, with the document it converted into.
struct Read
{
    // The whole read happens in this constructor, so the temporary that WithModule returns can be
    // passed straight in. The assignment to `ok` runs after the member's default of false has been
    // set. Check `ok` before using the grades or the document, since after a failure `message` is
    // what explains the result.
    explicit Read(const FixtureWriter& fixture) : stream(fixture.Bytes())
    {
        ok = reader.ReadStream(stream, document, message);
    }
    Data::FileIO::CMemoryStream stream;
    LegacyFileReader reader;
    CPellixData document;
    KavroString<wchar_t> message;
    bool ok = false;
};

/// A reader positioned at the start of bare tokens (no file header), for the record readers.
struct Tokens
{
    // The reader is given the address of the member `stream`, so a Tokens must not be copied or
    // moved: the new reader would still point at the old stream. `stream` is declared before
    // `reader` and is therefore destroyed after it.
    explicit Tokens(const FixtureWriter& fixture) : stream(fixture.Bytes())
    {
        reader.SetFile(&stream);
    }
    Data::FileIO::CMemoryStream stream;
    LegacyFileReader reader;
};

// `version` is the version of the module. Each body writes the version of its own object, so one
// module can hold objects of different versions, as SteelGrades does.
FixtureWriter WithModule(Data::Key key, int version, const std::vector<Body>& bodies)
{
    FixtureWriter fixture;
    fixture.Header().GradeModule(key, version, bodies);
    return fixture;
}

// The left column is negated for the call: the entry {100, 14} checks that -100 gives 14. Several
// stored codes share a model; 100, 200, 208, 300 and 400 all give 14. Codes without a model give
// 0: gaps such as 9, 109 and 406, and also a positive 1, which the entry {-1, 0} passes.
TEST(LegacyGrades, MaterialModelCodes)
{
    const std::pair<int, int> table[] = {
        {1, 4},    {2, 28},   {3, 5},    {6, 5},    {4, 6},    {5, 6},    {7, 7},    {8, 1},
        {10, 21},  {100, 14}, {200, 14}, {208, 14}, {300, 14}, {101, 18}, {204, 18}, {102, 15},
        {202, 15}, {301, 15}, {103, 4},  {203, 4},  {104, 20}, {201, 20}, {105, 23}, {205, 23},
        {302, 23}, {106, 5},  {206, 5},  {107, 8},  {207, 8},  {304, 8},  {303, 10}, {305, 4},
        {400, 14}, {401, 16}, {402, 15}, {500, 15}, {600, 15}, {403, 18}, {404, 4},  {412, 4},
        {405, 25}, {410, 22}, {510, 22}, {610, 22}, {411, 21}, {413, 24}, {420, 5},  {421, 6},
        {422, 8},  {501, 19}, {520, 11}, {1001, 2}, {1002, 3}, {0, 0},    {9, 0},    {109, 0},
        {406, 0},  {1003, 0}, {-1, 0},
    };
    for (const auto& [stored, model] : table)
        EXPECT_EQ(LegacyFileReader::LegacyMaterialModel(-stored), model) << stored;
}

// The kind decides which numbers follow and how they fill the segment. Kind 2 stores no second
// strain, so the reader supplies the lowest finite float: {0.002, 1, 2, 3} becomes a range from
// 0.002 to about -3.4e38 with coefficients 1, 2 and 3. The unknown kind 7 gives a default segment,
// but its record must still be consumed.
TEST(LegacyGrades, SegmentKinds)
{
    const float lowest = -std::numeric_limits<float>::max();
    struct Case
    {
        SegmentSpec spec;
        Design::CSegment expected;
    };
    const Case cases[] = {
        {{1, {0.0f, 0.002f, -1e12f, 4e9f, 0.5f}}, {0.0, 0.002f, -1e12f, 4e9f, 0.5f}},
        {{2, {0.002f, 1.0f, 2.0f, 3.0f}}, {0.002f, static_cast<double>(lowest), 1.0, 2.0, 3.0}},
        {{3, {-0.01f, 0.0f, 0.0f, 2e11f, 0.0f}}, {-0.01f, 0.0, 0.0, 2e11f, 0.0}},
        {{7, {1.0f, 2.0f}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spec.kind);
        FixtureWriter fixture;
        fixture.Segment(c.spec).Int(99);
        Tokens tokens(fixture);
        EXPECT_EQ(tokens.reader.ReadCurveSegment(), c.expected);
        EXPECT_EQ(tokens.reader.ReadInt(), 99); // the record was read to its end, flags too
    }
    // Compares with the written-out number, so a mix-up with numeric_limits min(), which for a
    // float is a tiny positive value, would show.
    EXPECT_EQ(lowest, -3.4028234663852886e38f);
}

// The six strains are elastic, plastic and failure pairs, each with sign index 2 first and 1
// second: strains[0] is EpsilonElas(2), strains[1] is EpsilonElas(1), strains[5] is
// EpsilonFail(1). All six numbers differ, so a swapped pair would show.
TEST(LegacyGrades, CurveRecordDropsCoincidentSegments)
{
    CurveSpec spec;
    spec.compression = L"BILINEAR";
    spec.tension = L"NO_TENSION";
    spec.strains = {0.001f, 0.0001f, 0.00175f, 0.0002f, 0.0035f, 0.0003f};
    spec.gammaF = 1.5f;
    spec.segments = {{1, {0.0f, 0.00175f, 0.0f, 1e10f, 0.0f}},
                     {1, {0.0f, 0.00175f, 0.0f, 2e10f, 0.0f}},    // same range: dropped
                     {1, {0.00175f, 0.00175f, 0.0f, 0.0f, 1e6f}}, // zero length: dropped
                     {1, {0.00175f, 0.0035f, 0.0f, 0.0f, 17e6f}}};
    FixtureWriter fixture;
    fixture.Curve(spec);
    Tokens tokens(fixture);
    const LegacyFileReader::CurveRecord record = tokens.reader.ReadCurveParam();
    EXPECT_EQ(record.curve.Name(), L"curve");
    EXPECT_EQ(record.curve.MatModel().Compression(), MATMODEL_BILINEAR);
    EXPECT_EQ(record.curve.MatModel().Tension(), MATMODEL_NO_TENSION);
    EXPECT_FLOAT_EQ(record.curve.EpsilonElas(2), 0.001f);
    EXPECT_FLOAT_EQ(record.curve.EpsilonElas(1), 0.0001f);
    EXPECT_FLOAT_EQ(record.curve.EpsilonPlas(2), 0.00175f);
    EXPECT_FLOAT_EQ(record.curve.EpsilonFail(1), 0.0003f);
    EXPECT_FLOAT_EQ(record.gammaF, 1.5f);
    ASSERT_EQ(record.curve.NumSegment(), 2);
    // 1e10 shows that the first of two segments over the same range is kept; 2e10 would mean that
    // the later one had replaced it.
    EXPECT_FLOAT_EQ(record.curve.Segment(0).B(), 1e10f);
    EXPECT_FLOAT_EQ(record.curve.Segment(1).C(), 17e6f);
}

// The common part grows with its version: name and E are there in all three, Nu and Rho come from
// version 2 on and the four tables from version 3 on. Reading the 99 behind the record shows that
// the reader took exactly what each version holds.
TEST(LegacyGrades, CommonPartByVersion)
{
    for (int version : {1, 2, 3})
    {
        SCOPED_TRACE(version);
        CommonSpec spec;
        spec.version = version;
        spec.name = L"C35";
        spec.e = 34e9f;
        spec.nu = 0.25f;
        spec.rho = 2500.0f;
        spec.alpha = 1.2e-5f;
        spec.closing = 0.004f;
        // Table t gets 0.001 (t + 1) as its second strain, that is 0.001, 0.002, 0.003 and 0.004,
        // so a table that lands in the wrong place is recognised by its number.
        for (int t = 0; t < 4; ++t)
            spec.tables[static_cast<size_t>(t)].points = {{0.0f, 0.0f}, {0.001f * (t + 1), 1e6f}};
        FixtureWriter fixture;
        fixture.CommonPart(spec).Int(99);
        Tokens tokens(fixture);
        Design::CMatConc grade;
        ASSERT_TRUE(tokens.reader.ReadMaterialBase(grade));
        EXPECT_EQ(tokens.reader.ReadInt(), 99);
        EXPECT_EQ(grade.Name(), L"C35");
        EXPECT_FLOAT_EQ(grade.E(), 34e9f);
        // Below version 2 the grade keeps its class defaults.
        const Design::CMatConc fresh;
        EXPECT_FLOAT_EQ(grade.Nu(), version >= 2 ? 0.25f : fresh.Nu());
        EXPECT_FLOAT_EQ(grade.Rho(), version >= 2 ? 2500.0f : fresh.Rho());
        EXPECT_FLOAT_EQ(grade.Gamma().F(1), 1.5f);
        // The four tables go to (state, sign) (1, 2), (2, 2), (1, 1), (2, 1).
        const std::pair<int, int> places[] = {{1, 2}, {2, 2}, {1, 1}, {2, 1}};
        for (int t = 0; t < 4; ++t)
        {
            const auto& table = grade.Table(places[t].first, places[t].second);
            if (version < 3)
            {
                EXPECT_TRUE(table.empty());
                continue;
            }
            // This has to be an ASSERT: with a shorter table, table[1] below would read past its
            // end.
            ASSERT_EQ(table.size(), 2u) << t;
            EXPECT_FLOAT_EQ(table[1].x, 0.001f * (t + 1)) << t;
            EXPECT_EQ(table.XDimension(), DIM_STRAIN);
            EXPECT_EQ(table.YDimension(), DIM_STRESS);
        }
    }
}

// The strength curve carries the confined strains, plastic 0.0025 in strains[2] and ultimate
// 0.0045 in strains[4]. The object's own epsCplas is zero, so an expected 0.0025 cannot have come
// from that field. `version` goes into the object; the caller chooses the module version.
ConcreteSpec Confined(int version, float sigma)
{
    ConcreteSpec spec;
    spec.version = version;
    spec.common.name = L"Confined";
    spec.common.uls.compression = L"EC2_CONFINED";
    spec.common.uls.strains = {0.0f, 0.0f, 0.0025f, 0.0f, 0.0045f, 0.0f};
    spec.fc = 40e6f;
    spec.confining = sigma;
    spec.epsCplas = 0.0f;
    return spec;
}

TEST(LegacyGrades, ConfinedConcreteOfVersion9)
{
    // EN 1992-1-1 3.1.9 (3.24), (3.25): fck,c = fck (1 + 5 sigma2/fck) below sigma2 = 0.05 fck,
    // else fck (1.125 + 2.5 sigma2/fck); eps_c2,c = eps_c2 (fck,c/fck)^2; eps_cu2,c = eps_cu2 +
    // 0.2 sigma2/fck. These files kept the confined strains, from which the unconfined follow.
    struct Case
    {
        float sigma;
        double k;
    };
    for (const Case c : {Case{1e6f, 1.125}, Case{4e6f, 1.375}, Case{1.9e6f, 1.2375}})
    {
        SCOPED_TRACE(c.sigma);
        const Read read(WithModule(
            400201, 12, {[&](FixtureWriter& f) { f.ConcreteBody(Confined(9, c.sigma)); }}));
        ASSERT_TRUE(read.ok) << to_string(read.message);
        ASSERT_EQ(read.reader.ConcreteGrades().size(), 1u);
        const Design::CMatConc& g = read.reader.ConcreteGrades()[0];
        const double fc = 40e6;
        const double sigma = c.sigma;
        const double fcc = c.k * fc;
        EXPECT_NEAR(g.Fcc(), fcc, 1e-6 * fcc);
        const double plasticConfined = 0.0025f; // the curve's plastic strain, read as a float
        const double ultimateConfined = 0.0045f;
        // Turns a confined plastic strain back into the unconfined one. At 45 MPa the ratio is (40
        // / 45)^2, about 0.790, so 0.0025 becomes about 0.00198. The getters ending in _c must
        // keep 0.0025 itself.
        const double r = (fc / fcc) * (fc / fcc);
        EXPECT_DOUBLE_EQ(g.EpsilonCplas_c(), plasticConfined);
        EXPECT_DOUBLE_EQ(g.EpsilonCax_c(), plasticConfined);
        EXPECT_NEAR(g.EpsilonCplas(true), plasticConfined * r, 1e-12);
        EXPECT_NEAR(g.EpsilonCax(false), plasticConfined * r, 1e-12);
        EXPECT_DOUBLE_EQ(g.EpsilonCu_c(), ultimateConfined);
        EXPECT_NEAR(g.EpsilonCult(true), ultimateConfined - 0.2 * sigma / fc, 1e-12);
        EXPECT_NEAR(g.EpsilonCmax(), ultimateConfined - 0.2 * sigma / fc, 1e-12);
    }
}

TEST(LegacyGrades, ConcreteObjectsByVersion)
{
    // A rectangular block: uniform-compression and plastic strains are the curve's plastic one.
    ConcreteSpec block;
    block.version = 12;
    block.common.uls.compression = L"RECTANGLE";
    block.common.uls.strains = {0.0f, 0.0f, 0.0007f, 0.0f, 0.0035f, 0.0f};
    // Both of these are 0.002 while the curve's plastic strain is 0.0007, so the result shows that
    // the curve wins for a rectangle. The ultimate strain goes the other way: the object's 0.0033
    // is kept over the curve's 0.0035.
    block.epsCax = 0.002f;
    block.epsCplas = 0.002f;
    block.epsCu = 0.0033f;
    block.fcc = 0.0f;
    block.xOverDMax = 0.45f;
    block.shrink = 0.00031f;
    {
        const Read read(WithModule(400201, 12, {[&](FixtureWriter& f) { f.ConcreteBody(block); }}));
        ASSERT_TRUE(read.ok) << to_string(read.message);
        const Design::CMatConc& g = read.reader.ConcreteGrades().at(0);
        EXPECT_FLOAT_EQ(g.EpsilonCax(false), 0.0007f);
        EXPECT_FLOAT_EQ(g.EpsilonCplas(true), 0.0007f);
        EXPECT_FLOAT_EQ(g.EpsilonCult(true), 0.0033f);
        EXPECT_FLOAT_EQ(g.XoverDMax(), 0.45f);
        EXPECT_FLOAT_EQ(g.Shrink(), 0.00031f);
        EXPECT_EQ(g.Type(), 1);
        EXPECT_FLOAT_EQ(g.Fc(), 40e6f);
    }
    // Version 6: no tensile design strength, density and expansion in the object, and zero
    // strains filled from the curves.
    ConcreteSpec six;
    six.version = 6;
    six.type = L"CUBE";
    six.rho = 2450.0f;
    six.alpha = 1.1e-5f;
    // These strains differ from those of the strength curve, so the checks below show which curve
    // fills which zero: the peak and maximum strains, 0.0021 and 0.0036, come from this one, the
    // ultimate strain of 0.0035 from the other.
    six.common.sls.strains = {0.0f, 0.0f, 0.0021f, 0.0f, 0.0036f, 0.0f};
    const Read read(WithModule(400201, 6, {[&](FixtureWriter& f) { f.ConcreteBody(six); }}));
    ASSERT_TRUE(read.ok) << to_string(read.message);
    const Design::CMatConc& g = read.reader.ConcreteGrades().at(0);
    // "CUBE" gives type 0; the block above, which keeps the helper's own type text, gave 1.
    EXPECT_EQ(g.Type(), 0);
    EXPECT_FLOAT_EQ(g.Rho(), 2450.0f);
    EXPECT_FLOAT_EQ(g.Alpha(), 1.1e-5f);
    EXPECT_EQ(g.Fcdt(), 0.0);
    EXPECT_FLOAT_EQ(g.EpsilonCpeak(), 0.0021f);
    EXPECT_FLOAT_EQ(g.EpsilonCmax(), 0.0036f);
    EXPECT_FLOAT_EQ(g.EpsilonCult(true), 0.0035f); // the strength curve's failure strain
}

// This layout stores material models as numbers where later ones store names. They go through the
// mapping tested in MaterialModelCodes, where 10 and 411 both lead to model 21, so both curves end
// up with the same tension model. The numbers behind the checks below are the stored codes.
TEST(LegacyGrades, OldConcreteLayoutOfVersion4)
{
    OldConcreteSpec spec;
    const Read read(WithModule(400201, 4, {[&](FixtureWriter& f) { f.OldConcreteBody(4, spec); }}));
    ASSERT_TRUE(read.ok) << to_string(read.message);
    const Design::CMatConc& g = read.reader.ConcreteGrades().at(0);
    EXPECT_EQ(g.Name(), L"Old concrete");
    EXPECT_FLOAT_EQ(g.Fc(), 30e6f);
    EXPECT_FLOAT_EQ(g.Fct(), 2.5e6f);
    // Expected to equal Fct, whereas the version 6 object in the test above leaves this strength
    // at zero.
    EXPECT_FLOAT_EQ(g.Fcdt(), 2.5e6f);
    EXPECT_FLOAT_EQ(g.E(), 28e9f);
    EXPECT_FLOAT_EQ(g.Rho(), 2350.0f);
    EXPECT_FLOAT_EQ(g.Gamma().F(1), 1.5f);
    EXPECT_FLOAT_EQ(g.EpsilonCult(true), 0.0035f);
    EXPECT_EQ(g.ModelInfo(1).Compression(), MATMODEL_RECT_PARABOLA); // 100
    EXPECT_EQ(g.ModelInfo(1).Tension(), MATMODEL_NO_TENSION);        // 10
    EXPECT_EQ(g.ModelInfo(2).Compression(), MATMODEL_FIB_SCHEMATIC); // 101
    EXPECT_EQ(g.ModelInfo(2).Tension(), MATMODEL_NO_TENSION);        // 411
    ASSERT_EQ(g.Curve(1).NumSegment(), 1);
    EXPECT_FLOAT_EQ(g.Curve(1).Segment(0).B(), 1e10f);
}

// A reinforcement grade that reads without error, for tests to change one thing at a time. The
// curves carry their own factors, 1.15 for strength and 1.0 for service. `closing` is the last
// float of the common part; for objects below version 11 it ends up as the ultimate strain.
RebarSpec Rebar(int version, const std::wstring& ductility = L"NORMAL")
{
    RebarSpec spec;
    spec.version = version;
    spec.common.name = L"B500";
    spec.common.e = 200e9f;
    spec.common.nu = 0.3f;
    spec.common.rho = 7850.0f;
    spec.common.uls.compression = L"ELAS_PLAS";
    spec.common.uls.tension = L"ELAS_PLAS";
    spec.common.uls.gammaF = 1.15f;
    spec.common.sls.compression = L"ELAS_PLAS";
    spec.common.sls.tension = L"ELAS_PLAS";
    spec.common.sls.gammaF = 1.0f;
    spec.common.closing = 0.045f;
    spec.ductility = ductility;
    return spec;
}

// The text is compared without its surrounding spaces and without regard to case, so " high "
// gives 2, and an empty text counts as normal, 1. A text outside the known ones, such as "medium",
// fails the whole open.
TEST(LegacyGrades, RebarDuctility)
{
    struct Case
    {
        const wchar_t* text;
        int ductility;
    };
    for (const Case c :
         {Case{L" high ", 2}, Case{L"LOW", 0}, Case{L"", 1}, Case{L"Normal", 1}, Case{L"HIGH", 2}})
    {
        SCOPED_TRACE(to_string(c.text));
        const Read read(
            WithModule(400202, 12, {[&](FixtureWriter& f) { f.RebarBody(Rebar(12, c.text)); }}));
        ASSERT_TRUE(read.ok) << to_string(read.message);
        EXPECT_EQ(read.reader.RebarGrades().at(0).Ductility(), c.ductility);
    }
    CPellixData document = DistinctDocument();
    const DocumentSnapshot before(document);
    const ReadOutcome outcome = ReadFixture(
        WithModule(400202, 12, {[&](FixtureWriter& f) { f.RebarBody(Rebar(12, L"medium")); }}),
        document);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find(L"Unrecognised ductility"), std::wstring::npos);
    EXPECT_EQ(DocumentSnapshot(document), before);
}

// Steel, rebar and FRP are accepted with and without the MT_ prefix. An unknown text falls back to
// 1 and is no error, in contrast to an unknown ductility.
TEST(LegacyGrades, RebarKindTexts)
{
    struct Case
    {
        const wchar_t* text;
        int kind;
    };
    for (const Case c :
         {Case{L"STEEL", 1}, Case{L"MT_STEEL", 1}, Case{L"REBAR", 1}, Case{L"MT_REBAR", 1},
          Case{L"FRP", 3}, Case{L"MT_FRP", 3}, Case{L"TENDON", 2}, Case{L"whatever", 1}})
    {
        SCOPED_TRACE(to_string(c.text));
        RebarSpec spec = Rebar(12);
        spec.kind = c.text;
        const Read read(WithModule(400202, 12, {[&](FixtureWriter& f) { f.RebarBody(spec); }}));
        ASSERT_TRUE(read.ok) << to_string(read.message);
        EXPECT_EQ(read.reader.RebarGrades().at(0).Type(), c.kind);
    }
}

// With fyk = 500 MPa this gives fyd of about 434.78 MPa and a plastic strain of 434.78e6 / 200e9,
// about 0.002174. The file has no design code module, so the factor comes from the code that a new
// document starts with.
TEST(LegacyGrades, RebarDesignValuesFromTheCode)
{
    // EC2 with the UK annex: gamma_s = 1.15 (EN 1992-1-1 2.4.2.4, UK NA Table NA.1), so
    // fyd = fyk / 1.15 in tension and compression and the plastic strain fyd / Es.
    for (int version : {10, 11, 12})
    {
        SCOPED_TRACE(version);
        const RebarSpec spec = Rebar(version);
        const Read read(WithModule(400202, 12, {[&](FixtureWriter& f) { f.RebarBody(spec); }}));
        ASSERT_TRUE(read.ok) << to_string(read.message);
        const Design::CMatRebar& g = read.reader.RebarGrades().at(0);
        const double fy = 500e6;
        const double es = 200e9;
        EXPECT_NEAR(g.Fyd(), fy / 1.15, 1.0);
        EXPECT_NEAR(g.Fydc(), fy / 1.15, 1.0);
        // Fyd is checked against the code's factor, a double, and Flim against the file's factor,
        // a float. 1.15f lies about 2.4e-8 below 1.15, which moves 434.78 MPa by about 9 Pa, so a
        // tolerance of 1 Pa is tight enough to tell the two factors apart.
        EXPECT_NEAR(g.Flim(), fy / static_cast<double>(1.15f), 1.0); // the grade's own factor
        EXPECT_NEAR(g.EpsilonPlas(), fy / 1.15 / es, 1e-9);          // E and fy stored as floats
        EXPECT_NEAR(g.EpsilonPlasComp(), fy / 1.15 / es, 1e-9);
        // Below version 11 the yield strain is worked out as fy / E = 500e6 / 200e9 = 0.0025. From
        // version 11 on it is expected from the record, where it happens to be the same number, so
        // it is the ultimate strain, 0.0675 against 0.045, that shows which source was used.
        if (version < 11)
        {
            EXPECT_NEAR(g.EpsilonYield(), fy / es, 1e-9);
            EXPECT_FLOAT_EQ(g.EpsilonU(), 0.045f); // the float that closes the common part
            EXPECT_EQ(g.EpsilonUd(), 0.0);
            EXPECT_EQ(g.Ductility(), 1);
        }
        else
        {
            EXPECT_FLOAT_EQ(g.EpsilonYield(), 0.0025f);
            EXPECT_FLOAT_EQ(g.EpsilonU(), 0.0675f);
        }
    }
}

TEST(LegacyGrades, RebarUltimateStrengthOfRecordsThatHoldNone)
{
    // Records before version 11 hold no ft: it is k fy with the record's own k (EN 1992-1-1
    // 3.2.2(2), Annex C: k = (ft/fy)k), read from version 8 on and 1 before; a k below 1 is no
    // hardening, ft = fy. From version 12 on the record's ft is kept.
    struct Case
    {
        const char* what;
        int version;
        float k;
        double fu;
    };
    // The yield strength is 500 MPa in each case. A k of 1.08 gives 540 MPa and a k of 1.15 gives
    // 575 MPa. The version 7 case sets k to 1.08 as well but still expects 500 MPa, because k is
    // not read there. A k of 0 must not bring the strength down to zero.
    const Case cases[] = {
        {"version 7, no k", 7, 1.08f, 500e6},
        {"version 10, k 1.08", 10, 1.08f, static_cast<double>(1.08f) * 500e6},
        {"version 11, k 1.15", 11, 1.15f, static_cast<double>(1.15f) * 500e6},
        {"version 10, k 0", 10, 0.0f, 500e6},
        {"version 12, ft given", 12, 1.08f, 540e6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RebarSpec spec = Rebar(c.version);
        spec.k = c.k;
        const Read read(WithModule(400202, 12, {[&](FixtureWriter& f) { f.RebarBody(spec); }}));
        ASSERT_TRUE(read.ok) << to_string(read.message);
        EXPECT_NEAR(read.reader.RebarGrades().at(0).Fu(), c.fu, 1.0);
    }
    // The old layout holds no k either: ft = fy.
    const Read old(
        WithModule(400202, 5, {[](FixtureWriter& f) { f.OldRebarBody(5, OldRebarSpec()); }}));
    ASSERT_TRUE(old.ok) << to_string(old.message);
    EXPECT_NEAR(old.reader.RebarGrades().at(0).Fu(), static_cast<double>(460e6f), 1.0);
}

// Two grades from one module are checked in the document, that is, after transfer. Neither spec
// sets K1; the FRP bar has to end up with 1.6, twice the value of the ordinary bar.
TEST(LegacyGrades, RebarK1AfterTransfer)
{
    RebarSpec bar = Rebar(12);
    bar.common.name = L"Bar grade";
    RebarSpec frp = Rebar(12);
    frp.common.name = L"GFRP bar";
    frp.kind = L"FRP";
    frp.common.uls.compression = L"NO_COMPRESSION";
    frp.common.uls.tension = L"LINEAR";
    frp.common.sls.compression = L"NO_COMPRESSION";
    frp.common.sls.tension = L"LINEAR";
    const Read read(WithModule(400202, 12,
                               {[&](FixtureWriter& f) { f.RebarBody(bar); },
                                [&](FixtureWriter& f) { f.RebarBody(frp); }}));
    ASSERT_TRUE(read.ok) << to_string(read.message);
    const auto& document = read.document;
    const int barIndex = document.FindMaterial(L"Bar grade", MAT_REINFORCEMENT).second;
    const int frpIndex = document.FindMaterial(L"GFRP bar", MAT_REINFORCEMENT).second;
    // The indices are checked with ASSERT because they are used below to fetch the grades; going
    // on after a failed search would look up the wrong grade or none.
    ASSERT_GT(barIndex, 0);
    ASSERT_GT(frpIndex, 0);
    EXPECT_DOUBLE_EQ(document.ReinforcementMaterial(barIndex).K1(), 0.8);
    EXPECT_DOUBLE_EQ(document.ReinforcementMaterial(frpIndex).K1(), 1.6);
}

CommonSpec SteelCommon(const std::wstring& name)
{
    CommonSpec common;
    common.name = name;
    common.e = 210e9f;
    common.nu = 0.3f;
    common.rho = 7850.0f;
    common.uls.compression = L"ELAS_PLAS";
    common.uls.tension = L"ELAS_PLAS";
    common.uls.gammaF = 1.0f;
    // Copied once the strength curve is complete. A change made to `uls` after this line would not
    // reach `sls`.
    common.sls = common.uls;
    return common;
}

// One module holds a version 2 object followed by a version 1 object. The second is written
// without the last two values, so its EpsilonP has to stay 0 and must not take over the 0.02 of
// the grade before it.
TEST(LegacyGrades, SteelGrades)
{
    const Read read(WithModule(
        400204, 2,
        {[&](FixtureWriter& f)
         { f.SteelBody(2, SteelCommon(L"S355 plate"), 355e6f, 510e6f, 0.02f, 2e9f); },
         [&](FixtureWriter& f) { f.SteelBody(1, SteelCommon(L"S275 plate"), 275e6f, 430e6f); }}));
    ASSERT_TRUE(read.ok) << to_string(read.message);
    ASSERT_EQ(read.reader.SteelGrades().size(), 2u);
    const Design::CMatSteel& first = read.reader.SteelGrades()[0];
    // G = E / (2 (1 + nu)), with E and nu as the file stores them (floats).
    EXPECT_DOUBLE_EQ(first.G(),
                     static_cast<double>(210e9f) / (2.0 * (1.0 + static_cast<double>(0.3f))));
    EXPECT_FLOAT_EQ(first.EpsilonP(), 0.02f);
    EXPECT_FLOAT_EQ(first.Eh(), 2e9f);
    EXPECT_EQ(read.reader.SteelGrades()[1].EpsilonP(), 0.0);
    // Looks in the document as well, since a grade in the reader's list has not necessarily been
    // transferred.
    EXPECT_GT(read.document.FindMaterial(L"S275 plate", MAT_STEEL).second, 0);
}

// SteelGrades reads this module at version 2; at version 3 it is passed over with a warning and
// the open still succeeds. The strain unit % shows that the units module behind it was reached.
// The expected text ends with a space because one follows each listed name.
TEST(LegacyGrades, SteelModuleOfVersion3IsPassedAndReadingGoesOn)
{
    FixtureWriter fixture;
    fixture.Header()
        .GradeModule(400204, 3, {[&](FixtureWriter& f) {
                         f.SteelBody(3, SteelCommon(L"S460"), 460e6f, 550e6f);
                     }})
        .UnitsModule(4, {1, 0, 2, 2, 1, 2, 1});
    const Read read(fixture);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.reader.SteelGrades().empty());
    EXPECT_EQ(read.document.Units().UnitString(DIM_STRAIN, false), L"%");
    EXPECT_EQ(read.message, L"The following module(s) could not be read: Steel grades ");
}

CommonSpec FrpCommon(const std::wstring& name)
{
    CommonSpec common;
    common.name = name;
    common.e = 165e9f;
    common.nu = 0.3f;
    common.rho = 1500.0f;
    common.uls.compression = L"LINEAR";
    common.uls.tension = L"LINEAR";
    common.uls.gammaF = 1.25f;
    // Copied before its factor is changed, so the two curves have the same models and differ in
    // the factor alone, 1.25 against 1.0. The rupture strain checked in FrpGrades uses the 1.25.
    common.sls = common.uls;
    common.sls.gammaF = 1.0f;
    return common;
}

// For the first grade the strain is 3000 MPa x 0.9 / 1.25 / 165 GPa, about 0.01309. The third is a
// version 1 object without Ce, which then counts as 1: 2800 / 1.25 / 165000, about 0.01358.
TEST(LegacyGrades, FrpGrades)
{
    const Read read(WithModule(
        400205, 2,
        {[&](FixtureWriter& f)
         { f.FrpBody(2, FrpCommon(L"Sika CarboDur M"), 3000e6f, 1.0f, 0.9f); },
         [&](FixtureWriter& f)
         { f.FrpBody(2, FrpCommon(L"Sika CarboDur M2"), 2800e6f, 1.0f, 1.0f); },
         [&](FixtureWriter& f) { f.FrpBody(1, FrpCommon(L"Sika CarboDur S"), 2800e6f, 1.0f); }}));
    ASSERT_TRUE(read.ok) << to_string(read.message);
    const auto& grades = read.reader.FrpGrades();
    ASSERT_EQ(grades.size(), 3u);
    // Design rupture strain = strength x Ce / gamma / E.
    EXPECT_NEAR(grades[0].EpsilonU(), 3000e6 * static_cast<double>(0.9f) / 1.25 / 165e9, 1e-9);
    EXPECT_NEAR(grades[2].EpsilonU(), 2800e6 / 1.25 / 165e9, 1e-9); // no Ce below version 2
    const auto& document = read.document;
    // Fetches a density from the document by grade name. All three grades were written with 1500,
    // and the first and third get 1600 on transfer. The second name differs from the first by one
    // added character and keeps 1500, so names have to match as a whole and not by how they begin.
    const auto rho = [&](const wchar_t* name)
    {
        const int index = document.FindMaterial(name, MAT_FRP).second;
        return document.FrpMaterial(index).Rho();
    };
    EXPECT_DOUBLE_EQ(rho(L"Sika CarboDur M"), 1600.0);
    EXPECT_DOUBLE_EQ(rho(L"Sika CarboDur S"), 1600.0);
    EXPECT_FLOAT_EQ(rho(L"Sika CarboDur M2"), 1500.0f);
    const int index = document.FindMaterial(L"Sika CarboDur M2", MAT_FRP).second;
    for (int state : {1, 2})
    {
        EXPECT_EQ(document.FrpMaterial(index).ModelInfo(state).Compression(),
                  MATMODEL_NO_COMPRESSION);
        EXPECT_EQ(document.FrpMaterial(index).ModelInfo(state).Tension(), MATMODEL_NO_COMPRESSION);
    }
}

// Writes one of the code's own grades to a file and expects it to be recognised: the number of
// grades does not grow, it is found at position 3 where it was taken from, and no name is marked
// as modified. The file stores floats, so the match cannot depend on equal doubles.
TEST(LegacyGrades, StandardConcreteGradeStaysStandard)
{
    // The unique_ptr takes over the object that ConcCodePtr returns and deletes it at the end of
    // the test. It has to live that long because the number of grades is compared with it further
    // down.
    const std::unique_ptr<Design::CConcCodeData> code(Design::ConcCodePtr(43));
    const Design::CMatConc& standard = code->ConcGrade(3);
    ConcreteSpec spec;
    spec.version = 12;
    spec.common.name = standard.Name();
    spec.common.e = static_cast<float>(standard.E());
    spec.common.nu = static_cast<float>(standard.Nu());
    spec.common.rho = static_cast<float>(standard.Rho());
    spec.common.alpha = static_cast<float>(standard.Alpha());
    spec.common.uls.compression = MatModelString(standard.ModelInfo(1).Compression());
    spec.common.uls.tension = MatModelString(standard.ModelInfo(1).Tension());
    spec.common.sls.compression = MatModelString(standard.ModelInfo(2).Compression());
    spec.common.sls.tension = MatModelString(standard.ModelInfo(2).Tension());
    spec.fc = static_cast<float>(standard.Fc());
    const Read read(WithModule(400201, 12, {[&](FixtureWriter& f) { f.ConcreteBody(spec); }}));
    ASSERT_TRUE(read.ok) << to_string(read.message);
    const auto& document = read.document;
    EXPECT_EQ(document.NumGrade(MAT_CONCRETE), code->NumConcGrades());
    EXPECT_EQ(document.FindMaterial(standard.Name(), MAT_CONCRETE).second, 3);
    EXPECT_TRUE(document.IsGradeStandard(document.ConcreteMaterial(3)));
    for (int i = 0; i < document.NumGrade(MAT_CONCRETE); ++i)
        EXPECT_EQ(document.ConcreteMaterial(i).Name().find(L"modified"), std::wstring::npos);
}

TEST(LegacyGrades, ModifiedStandardConcreteGradeBecomesAUserGrade)
{
    const std::unique_ptr<Design::CConcCodeData> code(Design::ConcCodePtr(43));
    const Design::CMatConc& standard = code->ConcGrade(3);
    ConcreteSpec spec;
    spec.common.name = standard.Name();
    // A fifth less than the standard value is far more than the rounding to float could cause, so
    // the grade cannot pass as the standard one although its name and strength agree.
    spec.common.e = static_cast<float>(standard.E() * 0.8);
    spec.fc = static_cast<float>(standard.Fc());
    const Read read(WithModule(400201, 12, {[&](FixtureWriter& f) { f.ConcreteBody(spec); }}));
    ASSERT_TRUE(read.ok) << to_string(read.message);
    const auto& document = read.document;
    // The standard position keeps the code's grade; the file's grade is a user grade.
    EXPECT_TRUE(document.IsGradeStandard(document.ConcreteMaterial(3)));
    EXPECT_EQ(document.NumGrade(MAT_CONCRETE), code->NumConcGrades() + 1);
}

// First cuts a file at many lengths, then writes counts that are far too large. A cut file may
// still open, so the first part makes its demands only on reads that fail: there must be a message
// and the document must be unchanged.
TEST(LegacyGrades, TruncatedAndOversizedGradeModulesFailCleanly)
{
    const FixtureWriter full =
        WithModule(400201, 12,
                   {[&](FixtureWriter& f) { f.ConcreteBody(Confined(12, 2e6f)); },
                    [&](FixtureWriter& f) { f.RebarBody(Rebar(12)); }});
    // (The second object is a rebar body in a concrete module: only its number is checked
    // here, so it must fail as a concrete object.)
    const auto& bytes = full.Bytes();
    // A step of 7 shares no factor with 2, 4 or 8, so successive cuts fall at different offsets
    // within values of those sizes. With a fixture of 120 bytes or fewer the loop would not run at
    // all.
    for (size_t size = 120; size < bytes.size(); size += 7)
    {
        FixtureWriter cut;
        // Raw takes the bytes as they are. No Header() call is needed because the prefix begins
        // with the header of the full file.
        cut.Raw(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size));
        CPellixData document = DistinctDocument();
        const DocumentSnapshot before(document);
        const ReadOutcome outcome = ReadFixture(cut, document);
        if (!outcome.ok)
        {
            EXPECT_FALSE(outcome.message.empty());
            EXPECT_EQ(DocumentSnapshot(document), before);
        }
    }
    struct Case
    {
        const char* what;
        Body body;
    };
    const Case cases[] = {
        {"segment count",
         [](FixtureWriter& f)
         {
             // Written by hand up to the bad count and broken off there: object version, common
             // part with four empty tables (the four zeros in a row), then a curve with its eight
             // floats and its segment count. The order has to follow the record's layout, or the
             // read would fail earlier and for another reason.
             f.Int(12).Record(3).String(L"X").Float(3e10f).Float(0.2f).Float(2400.0f).Float(0.0f);
             f.Int(0).Int(0).Int(0).Int(0).Float(0.0f);
             f.Record(2).String(L"c").Record(1).String(L"LINEAR").String(L"LINEAR").End();
             for (int i = 0; i < 8; ++i)
                 f.Float(0.0f);
             f.Int(INT_MAX);
         }},
        {"table points",
         [](FixtureWriter& f)
         {
             // The count takes the place of the first of the four zeros above, the point count of
             // the first table. What follows it is far too little for that many points.
             f.Int(12).Record(3).String(L"X").Float(3e10f).Float(0.2f).Float(2400.0f).Float(0.0f);
             f.Int(INT_MAX - 3).String(L"STRAIN").String(L"STRESS").Float(0.0f).Float(0.0f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPellixData document = DistinctDocument();
        const DocumentSnapshot before(document);
        const ReadOutcome outcome = ReadFixture(WithModule(400201, 12, {c.body}), document);
        EXPECT_FALSE(outcome.ok);
        // Asking for the word "count" keeps a failure of another kind, such as a slip in the
        // layout of the bodies above, from passing as the expected one.
        EXPECT_NE(outcome.message.find(L"count"), std::wstring::npos) << to_string(outcome.message);
        EXPECT_EQ(DocumentSnapshot(document), before);
    }
}

// A grade that cannot be carried over fails the whole open and is not dropped with a warning. The
// message names the grade, and the document stays as it was.
TEST(LegacyGrades, ARefusedRebarGradeFailsTheOpen)
{
    // An explicit tension curve whose compression table is no mirror of it.
    RebarSpec spec = Rebar(12);
    spec.common.name = L"Odd explicit";
    spec.common.uls.compression = L"EXPLICIT";
    spec.common.uls.tension = L"EXPLICIT";
    // Tables 0 and 2 belong to state 1, with signs 2 and 1, as CommonPartByVersion shows. The
    // mirror of (0.002, 400 MPa) would be (-0.002, -400 MPa), but table 2 has -280 MPa there, and
    // -300 instead of -420 MPa at -0.01.
    spec.common.tables[0].points = {{0.0f, 0.0f}, {0.002f, 400e6f}, {0.01f, 420e6f}};
    spec.common.tables[2].points = {{-0.01f, -300e6f}, {-0.002f, -280e6f}, {0.0f, 0.0f}};
    CPellixData document = DistinctDocument();
    const DocumentSnapshot before(document);
    const ReadOutcome outcome = ReadFixture(
        WithModule(400202, 12, {[&](FixtureWriter& f) { f.RebarBody(spec); }}), document);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message,
              L"Reinforcement grade Odd explicit is not compatible with the current version "
              L"because its explicit curve exhibits different behaviour in tension and "
              L"compression");
    EXPECT_EQ(DocumentSnapshot(document), before);
}

} // namespace
} // namespace Kavro::LegacyTest
