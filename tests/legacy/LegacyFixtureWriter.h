#pragma once

// Writes older project files for the tests of the legacy reader, with the record file's own
// write primitives: a file header with any program version, module headers with any key,
// count, version and name, nested records and the values of each module in the order the
// reader consumes them. Also raw byte files, for the checks that come before any record.

#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"
#include "VmData/ModelData.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Kavro::LegacyTest
{

// ---- what the grade objects hold, in the reader's consumption order ----

/// A curve segment record: its kind (1 five values, 2 four values, 3 five values and two
/// flags, other kinds nothing) and the values.
struct SegmentSpec
{
    int kind = 1;
    std::vector<float> values;
};

/// A stress-strain curve record.
struct CurveSpec
{
    int version = 2;
    std::wstring name = L"curve";
    std::wstring compression = L"RECT_PARABOLA"; ///< model keywords (from version 2)
    std::wstring tension = L"NO_TENSION";
    /// Elastic (compression, tension), plastic (compression, tension), failure (compression,
    /// tension).
    std::array<float, 6> strains{0.0f, 0.0f, 0.002f, 0.0f, 0.0035f, 0.0f};
    float gammaF = 1.5f;
    float gammaE = 1.0f;
    std::vector<SegmentSpec> segments;
};

/// An explicit point table of the common part.
struct TableSpec
{
    std::vector<std::pair<float, float>> points;
    std::wstring x = L"STRAIN";
    std::wstring y = L"STRESS";
};

/// The part common to the four grade kinds.
struct CommonSpec
{
    int version = 3;
    std::wstring name = L"Grade";
    float e = 30e9f;
    float nu = 0.2f;
    float rho = 2400.0f;
    float alpha = 1e-5f;
    /// In file order: ULS compression, SLS compression, ULS tension, SLS tension.
    std::array<TableSpec, 4> tables;
    float closing = 0.0f;
    CurveSpec uls;
    CurveSpec sls;
};

/// A concrete object of the current layout; which fields are written follows its version.
struct ConcreteSpec
{
    int version = 12;
    CommonSpec common;
    std::wstring type = L"CYLINDER";
    float fc = 40e6f;
    float fcd = 0, fcdc = 0, fct = 3e6f, fcdt = 0;
    float fcfib = 0, emEsecant = 0, n = 0, epsCpeak = 0, epsCmax = 0, epsCplas = 0, epsCu = 0;
    float epsCax = 0, epsCtran = 0, rho = 2400.0f;
    int light = 0;
    float aggregate = 0.02f, xOverDMax = 0.45f, beta = 0.8f, shrink = 0.0003f, alpha = 1e-5f;
    float confining = 0, fcc = 0, epsCplasC = 0, epsCuC = 0;
};

/// A concrete object of the old layout (module versions below 5).
struct OldConcreteSpec
{
    std::wstring name = L"Old concrete";
    float fc = 30e6f, aggregate = 0.02f, tensile = 2.5e6f, e = 28e9f, epsCu = 0.0035f;
    float shrink = 0.0002f, alpha = 1e-5f;
    bool light = false;
    float rho = 2350.0f, gamma = 1.5f;
    int ulsCompression = 100, ulsTension = 10, slsCompression = 101, slsTension = 411;
    std::vector<std::array<float, 4>> segments{{0.0f, 0.0f, 1e10f, 0.0f}};
};

/// A reinforcement object of the current layout.
struct RebarSpec
{
    int version = 12;
    CommonSpec common;
    std::wstring kind = L"REBAR";
    float fy = 500e6f, fu = 540e6f, eh = 0, k = 1.08f;
    float fyd = 0, fydc = 0, flim = 0, epsYield = 0.0025f, epsPlas = 0, epsPlasComp = 0;
    float epsU = 0.0675f, epsUd = 0.0675f;
    float betaComp = 0, betaTens = 0, eta1 = 1, eta2 = 1, k1 = 0.8f, xi = 1, ce = 1;
    std::wstring ductility = L"NORMAL";
};

/// A reinforcement object of the old layout (module versions up to 5).
struct OldRebarSpec
{
    std::wstring name = L"Old rebar";
    float fy = 460e6f, e = 200e9f, epsU = 0.05f, betaComp = 0.83f, betaTens = 0.87f;
    float gamma = 1.15f;
    int ulsCompression = 3, ulsTension = 3, slsCompression = 1, slsTension = 1;
};

/// An object of the old strain-plane module (loads are kind 1).
struct LoadSpec
{
    int identifier = 1;
    int kind = 1;
    double x = 0, y = 0, z = 0;
    int component = 0; ///< as the reader keeps it (stored plus 1)
};

/// An old case object; which fields are written follows the object version.
struct CaseSpec
{
    int objectVersion = 12;
    std::wstring name = L"Case";
    std::wstring state = L"ULS";
    int section = 0; ///< as the reader keeps it (stored plus 1)
    float taskValue = 0.0f;
    float ratio = 0.0f; ///< serviceability, from object version 12
    std::vector<float> componentValues;
    std::wstring term = L"SHORT";
    std::wstring description = L"L1";
    std::wstring secondDescription;
};

/// A bar line of a bar group (lengths in metres).
struct BarSpec
{
    std::wstring name = L"bar";
    float diameter = 0.016f;
    bool pitchFlag = false;
    int count = 1;
    int bundle = 1;
    float pitch = 0.0f;
    int material = 1; ///< stored grade number; 0 names the grade
    std::wstring materialName;
    std::wstring type = L"GRP_POINT"; ///< from version 8
    int typeNumber = 0;               ///< below version 8
    float cover = 0.0f;
    std::array<float, 6> points{0, 0, 0, 0, 0, 0}; ///< p1, p2, p3 as (y, z) pairs
    int prestressAction = -1;
    float prestress = 0.0f;
};

/// A bar group with its link.
struct GroupSpec
{
    std::wstring name = L"group";
    std::wstring type = L"GRP_LINE";
    int typeNumber = 1;
    float linkDiameter = 0.0f;
    int linkMaterial = 1;
    std::wstring linkMaterialName;
    std::vector<BarSpec> bars;
};

/// One object of the old sections module.
struct ComponentSpec
{
    std::wstring name = L"Component";
    std::wstring description = L"STD R 500 300";
    std::wstring type = L"CONCRETE"; ///< from version 13 (a material-type text)
    int typeNumber = 0;              ///< below version 13
    int material = 1;
    std::wstring materialName;
    std::array<float, 4> cover{0.04f, 0.04f, 0.04f, 0.04f}; ///< top, bottom, left, right
    float aggregate = 0.02f;
    std::vector<GroupSpec> groups;
    std::vector<std::array<float, 3>> referencePoints; ///< index as stored, y, z
};

/// A bar group of an object of the old sections module as the record file's own reader takes it
/// (module 400106 below version 15).
struct OldGroupSpec
{
    std::wstring name = L"group";
    float bar = 0.016f;
    int bundles = 2;
    int perBundle = 1;
    float pitch = 0.0f;
    int material = 1; ///< grade reference; below 0 a name follows
    std::wstring materialName;
    std::wstring definition = L"GRP_LINE"; ///< from version 8
    int definitionNumber = 1;              ///< below version 8
    char code = 'H';
    float cover = 0.03f;
    std::array<float, 6> points{0, 0, 0, 0, 0, 0}; ///< three (y, z) pairs
    int action = -1;
    bool exclude = false; ///< from version 14
    float value = 0.0f;
    float xi = 1.0f; ///< from version 5
};

/// A link entry with its bar groups.
struct OldLinkSpec
{
    float bar = 0.01f;
    int material = 1;
    std::wstring materialName;
    std::vector<OldGroupSpec> groups;
};

/// An object of the old sections module for the record file's own reader (below version 15):
/// the database part (shape, name, description), the material type and its part.
struct OldSectionSpec
{
    int shape = 1;
    std::wstring name = L"Component";
    std::wstring description = L"STD%R%500%300";
    std::wstring type = L"Concrete"; ///< from version 13
    int typeNumber = 0;              ///< below version 13
    int material = 1;                ///< concrete, steel or FRP grade reference
    std::wstring materialName;
    std::array<float, 4> cover{0.04f, 0.04f, 0.04f, 0.04f}; ///< top, bottom, left, right
    float aggregate = 0.02f;                                ///< from version 12
    float linkBar = 0.008f;
    bool spiral = false; ///< from version 7
    std::vector<OldLinkSpec> links;
    /// Composite entries: section number, x, y.
    std::vector<std::array<float, 3>> entries;
};

class FixtureWriter
{
public:
    FixtureWriter();
    // The record file writes into the writer's own stream, so a copy points at its own.
    FixtureWriter(const FixtureWriter& other);
    FixtureWriter& operator=(const FixtureWriter& other);

    /// The file header: signature, the program that wrote the file ("8.4.0.0") and the titles.
    FixtureWriter& Header(const std::wstring& version = L"8.4.0.0",
                          const CTitles& titles = DefaultTitles(),
                          const std::wstring& description = L"Pellix 8");
    /// A module header. An empty name takes the name the library registers for the key.
    FixtureWriter& Module(Data::Key key, int count, int version, std::wstring name = {});
    /// A nested record header; the reader's `ReadInt` answers its version.
    FixtureWriter& Record(int version, Data::Key key = 0);
    /// An end mark, closing a record, an object or a module's record.
    FixtureWriter& End();

    FixtureWriter& Int(int value);
    FixtureWriter& Float(float value);
    FixtureWriter& Double(double value);
    FixtureWriter& String(const std::wstring& text);
    /// "YES" or "NO".
    FixtureWriter& Bool(bool value);
    FixtureWriter& Raw(const std::vector<std::uint8_t>& bytes);

    // ---- whole modules, in the reader's consumption order ----

    /// Units module 400002: force, length, section, stress, then mass (from version 2), bar
    /// dimensions (from 3) and strain (from 4) as selection indices. Missing selections are 0.
    FixtureWriter& UnitsModule(int version, const std::vector<int>& selections);
    /// Old analysis settings 400010 (version up to 3 and beyond): section, (from 3) an integer,
    /// (from 2) solution kind and the case numbers.
    FixtureWriter& AnalysisModule(int version, const std::vector<int>& cases = {1, 2});
    /// Design-code module 400012 below version 6: lead value, code number, country; then (from
    /// version 2) the analysis settings record of version `specVersion` that closes the module, or
    /// (versions 0 and 1) the analysis settings' fields and the end mark.
    FixtureWriter& CodesModuleByNumber(int version, int code, int lead = 5, int specVersion = 5);
    /// Design-code module 400012 of version 6: lead value, name, annex, analysis settings record.
    FixtureWriter& CodesModuleByName(const std::wstring& name, const std::wstring& annex,
                                     int lead = 5, int specVersion = 6, int version = 6);
    /// A module of any key with a few values and its end mark (what an unknown module looks like).
    FixtureWriter& OpaqueModule(Data::Key key, const std::wstring& name, int version = 1);

    // ---- loads and cases ----

    /// Module 400411: per object identifier, a second integer, kind, component, three doubles,
    /// (below version 2) a flag and a double, (from version 3) a name.
    FixtureWriter& LoadsModule(int version, const std::vector<LoadSpec>& loads);
    /// Module 400416 (strength) or 400415 (serviceability) with the layout of the reader.
    FixtureWriter& CasesModule(Data::Key key, int version, const std::vector<CaseSpec>& cases);

    /// Module 400106 of `version` with one object per component.
    FixtureWriter& ComponentsModule(int version, const std::vector<ComponentSpec>& components);

    // ---- grades ----

    FixtureWriter& Segment(const SegmentSpec& segment);
    FixtureWriter& Curve(const CurveSpec& curve);
    FixtureWriter& CommonPart(const CommonSpec& common);
    /// One object's body (what follows its number), for the module versions of the layout.
    FixtureWriter& ConcreteBody(const ConcreteSpec& spec);
    FixtureWriter& OldConcreteBody(int moduleVersion, const OldConcreteSpec& spec);
    FixtureWriter& RebarBody(const RebarSpec& spec);
    FixtureWriter& OldRebarBody(int moduleVersion, const OldRebarSpec& spec);
    /// Steel: object version, common part, fy, fu, (from version 2) plateau end and hardening
    /// modulus, end of the object's record.
    FixtureWriter& SteelBody(int version, const CommonSpec& common, float fy, float fu,
                             float epsP = 0, float eh = 0);
    /// FRP: object version, common part, strength, bond, (from version 2) Ce, end of the record.
    FixtureWriter& FrpBody(int version, const CommonSpec& common, float strength, float bond,
                           float ce = 1);
    /// A grade module: the header, then per object its number, its body and its end mark.
    FixtureWriter& GradeModule(Data::Key key, int version,
                               const std::vector<std::function<void(FixtureWriter&)>>& bodies);

    // ---- sections of the record file's own reader ----

    /// Module 400106 of `version` (0 to 14) with one object per entry, in the order the record
    /// file's own reader takes them.
    FixtureWriter& OldSectionsModule(int version, const std::vector<OldSectionSpec>& objects);
    /// Appends what `write` writes to a record file of its own: at the top level (`nested`
    /// false: a record's `Write` gives a module of its own) or inside an open record (true).
    FixtureWriter& Records(const std::function<void(Data::FileIO::CDataFile&)>& write, bool nested);

    const std::vector<std::uint8_t>& Bytes() const { return m_stream.Bytes(); }
    /// Writes the bytes to `path` and returns it.
    std::filesystem::path Save(const std::filesystem::path& path) const;

    static CTitles DefaultTitles();

private:
    void RawInt(std::int32_t value);

    Data::FileIO::CMemoryStream m_stream;
    Data::FileIO::CDataFile m_file;
};

/// Writes `bytes` to `path` as they are.
std::filesystem::path SaveBytes(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes);

/// A fresh empty folder for a test's files, removed with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// ---- load and analysis modules of the module file ----

/// An object of the old strain-plane module 400411: reference number, e, kind, component number
/// (1-based, as stored) and the three values.
struct StrainPlaneSpec
{
    int reference = 1;
    int e = 0;
    int kind = 1;
    int component = 0;
    double x = 0, y = 0, z = 0;
};

/// Module 400411 of `version`: per object its number, the four integers, the three doubles,
/// (below version 2) a flag and a double, and the end mark.
void StrainPlanesModule(FixtureWriter& w, int version, const std::vector<StrainPlaneSpec>& planes);

/// Module 400412: kind, then the offset as two floats, end mark.
void RefPointModule(FixtureWriter& w, int kind, float x, float y, int version = 1);

/// An old case object of the serviceability (400415) or strength (400416) module.
struct OldCaseSpec
{
    std::wstring name = L"Case";
    float prestress = 1.0f;
    float mqmg = 1.0f;
    int crackEqn = 0;
    std::vector<float> creep;
    float cnom = 0.0f;
    int term = 2;
    std::wstring description = L"L1";
};

/// A binary case record of record version 13 (as the case class writes it): name, limit state,
/// section 0, the fields and the end mark.
void CaseRecord(FixtureWriter& w, const OldCaseSpec& spec, const std::wstring& state);

/// Module 400415 of `version`: per object its number, then from version 7 a case record, at
/// version 6 and below the old field lists of that version, and the end mark.
void OldServiceCasesModule(FixtureWriter& w, int version, const std::vector<OldCaseSpec>& cases);

/// Module 400416 of `version`: per object its number, then from version 2 a case record, below
/// it the name, the prestress factor and the description, and the end mark.
void OldStrengthCasesModule(FixtureWriter& w, int version, const std::vector<OldCaseSpec>& cases);

/// Module 400510 with one stored result per number: the number, then result data (values and a
/// nested record) that the reader passes over to the object's end mark.
void ResultsModule(FixtureWriter& w, const std::vector<int>& numbers);

} // namespace Kavro::LegacyTest

// ---- grade records of the module file's own material modules ----

namespace Kavro::LegacyTest
{

/// A curve record of a grade in the module file: the model names, each followed by the model
/// number when it is not negative; then (binary files) the six strains, the two partial factors
/// and the segments (kind 1: lower, upper, A, B, C; other kinds: lower, A, B, C).
struct GradeCurveSpec
{
    int version = 2;
    std::wstring name = L"curve";
    std::wstring compression = L"RECT_PARABOLA";
    int compressionNumber = 14;
    std::wstring tension = L"NO_TENSION";
    int tensionNumber = 21;
    /// Elastic (compression, tension), plastic (compression, tension), failure (compression,
    /// tension).
    std::array<float, 6> strains{0.001f, 0.0f, 0.002f, 0.0f, 0.0035f, 0.0f};
    float gammaF = 1.5f;
    float gammaE = 1.25f;
    std::vector<SegmentSpec> segments;
};

/// The common part of a grade record, its number and record version included.
struct GradeCommonSpec
{
    int number = 1;
    int recordVersion = 9;
    int materialVersion = 3;
    std::wstring name = L"Grade";
    float e = 32e9f;
    float nu = 0.2f;
    float rho = 2400.0f;
    float alpha = 1e-5f;
    /// In file order: ULS compression, SLS compression, ULS tension, SLS tension.
    std::array<TableSpec, 4> tables;
    float closing = 0.0035f;
    GradeCurveSpec uls;
    GradeCurveSpec sls;
};

struct GradeConcreteSpec
{
    GradeCommonSpec common;
    std::wstring type = L"CYLINDER";
    float fc = 40e6f, fcd = 22.5e6f, fcdc = 20e6f, fct = 3e6f, fcdt = 1.5e6f;
    float epsCax = 0.00175f, epsCtran = 0.0007f, rho = 2350.0f;
    bool light = true;
    bool lightAsText = false; ///< the flag as "YES"/"NO" instead of an integer
    float aggregate = 0.02f, xOverDMax = 0.45f, beta = 0.8f, shrink = 0.0003f, alpha = 1.2e-5f;
    float confining = 2e6f;
};

struct GradeRebarSpec
{
    GradeCommonSpec common;
    std::wstring kind = L"FRP";
    float fy = 500e6f, khard = 1.08f, fyd = 434e6f, fydc = 400e6f, flim = 450e6f;
    float epsPlas = 0.02f, betaComp = 0.83f, betaTens = 0.87f, eta1 = 0.7f, eta2 = 0.9f;
    float k1 = 1.6f, xi = 0.5f, ce = 0.75f;
};

/// A reinforcement grade of the old layout (module versions up to 5).
struct GradeOldRebarSpec
{
    int number = 1;
    std::wstring name = L"Old rebar";
    float fy = 460e6f, e = 200e9f, epsU = 0.05f, betaComp = 0.83f, betaTens = 0.87f;
    int ulsCompression = 3, ulsTension = 4;
    std::vector<std::array<float, 2>> ulsPoints{{0.0f, 0.0f}};
    std::vector<std::array<float, 4>> ulsSegments{{-0.01f, 0.0f, 2e11f, 0.0f}};
    float gamma = 1.15f;
    int slsCompression = 1, slsTension = 8;
    std::vector<std::array<float, 4>> slsSegments{{-0.002f, 0.0f, 2e11f, 0.0f}};
};

struct GradeSteelSpec
{
    GradeCommonSpec common;
    float fy = 355e6f, fu = 510e6f, epsP = 0.015f, eh = 2e9f;
};

struct GradeFrpSpec
{
    GradeCommonSpec common;
    float strength = 2800e6f, bond = 0.9f, ce = 0.85f;
};

FixtureWriter& GradeCurve(FixtureWriter& out, const GradeCurveSpec& curve);
FixtureWriter& GradeCommon(FixtureWriter& out, const GradeCommonSpec& common);
FixtureWriter& GradeConcrete(FixtureWriter& out, const GradeConcreteSpec& spec);
FixtureWriter& GradeRebar(FixtureWriter& out, const GradeRebarSpec& spec);
/// The old layout of module version `moduleVersion` (1 to 5).
FixtureWriter& GradeOldRebar(FixtureWriter& out, int moduleVersion, const GradeOldRebarSpec& spec);
FixtureWriter& GradeSteel(FixtureWriter& out, const GradeSteelSpec& spec);
FixtureWriter& GradeFrp(FixtureWriter& out, const GradeFrpSpec& spec);
/// A material module: its header and each grade; `closingMark` adds the end mark that follows
/// the last concrete grade.
FixtureWriter& GradeModuleFile(FixtureWriter& out, Data::Key key, int version,
                               const std::vector<std::function<void(FixtureWriter&)>>& grades,
                               bool closingMark = false);

} // namespace Kavro::LegacyTest
