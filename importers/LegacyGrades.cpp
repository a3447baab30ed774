// The grade modules of the older project files and their completion from the design code.

#include "importers/LegacyFileReader.h"

#include "VmData/CConcCodeData.h"
#include "VmData/CMatModel.h"
#include "VmUtil/StringConv.h"
#include "logic/MaterialCurveImporter.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Kavro::Data::Pellix9
{
namespace
{

using Design::CMat;
using Design::CMatConc;
using Design::CMatCurveParam;
using Design::CMatFrp;
using Design::CMatInfo;
using Design::CMatModel;
using Design::CMatRebar;
using Design::CMatSteel;
using Design::CSegment;

// Smallest sizes of the tokens behind a count: an INT or FLOAT token is 5 bytes.
constexpr size_t kMinTokenBytes = 5;

// Zero stands for "not stored" in these files. The tolerance works on both signs, so a strain of
// 0.0035 counts as set, and a NaN does too because the comparison is false for it.
bool IsUnset(double value)
{
    return std::fabs(value) < 1e-10;
}

// The single-precision 0.05 against which the older program compared the confining stress.
constexpr double kConfinementBound = 0.05000000074505806;

// Reads the model from the grade at the moment of the call, so changes to the model info of
// `state` must be made first. The load term is fixed at 1 for either state.
CMatInfo ShortTermInfo(const CMat& grade, int state)
{
    return CMatInfo(grade.ModelInfo(state), static_cast<LoadState>(state), static_cast<LoadTerm>(1),
                    0.0, static_cast<MatTension>(1), 1.0);
}

// {"material", "iGrade", "definition"}: the form in which the document takes an edited grade.
rapidjson::Document GradeJsonWithIndex(const CMat& grade, const char* material, int index,
                                       const Design::CConcCodeData& code)
{
    rapidjson::Document json(rapidjson::kObjectType);
    auto& allocator = json.GetAllocator();
    // StringRef keeps the pointer and copies nothing, so `material` must outlive the returned
    // document; the callers pass string literals.
    json.AddMember("material", rapidjson::StringRef(material), allocator);
    json.AddMember("iGrade", index, allocator);
    // The definition is built with this document's own allocator, which keeps its memory alive for
    // as long as the returned document.
    json.AddMember("definition", grade.toJson(allocator, &code), allocator);
    return json;
}

} // namespace

int LegacyFileReader::LegacyMaterialModel(int code)
{
    // Undoes the negation made by the caller: a stored 301 arrives as -301, is switched on as 301
    // and gives 15. Several stored codes share one model number, so the mapping cannot be
    // reversed.
    switch (-code)
    {
    case 1:
        return 4;
    case 2:
        return 28;
    case 3:
    case 6:
        return 5;
    case 4:
    case 5:
        return 6;
    case 7:
        return 7;
    case 8:
        return 1;
    case 10:
        return 21;
    case 100:
    case 200:
    case 208:
    case 300:
        return 14;
    case 101:
    case 204:
        return 18;
    case 102:
    case 202:
    case 301:
        return 15;
    case 103:
    case 203:
        return 4;
    case 104:
    case 201:
        return 20;
    case 105:
    case 205:
    case 302:
        return 23;
    case 106:
    case 206:
        return 5;
    case 107:
    case 207:
    case 304:
        return 8;
    case 303:
        return 10;
    case 305:
        return 4;
    case 400:
        return 14;
    case 401:
        return 16;
    case 402:
    case 500:
    case 600:
        return 15;
    case 403:
        return 18;
    case 404:
    case 412:
        return 4;
    case 405:
        return 25;
    case 410:
    case 510:
    case 610:
        return 22;
    case 411:
        return 21;
    case 413:
        return 24;
    case 420:
        return 5;
    case 421:
        return 6;
    case 422:
        return 8;
    case 501:
        return 19;
    case 520:
        return 11;
    case 1001:
        return 2;
    case 1002:
        return 3;
    // Codes outside the table, 9 for instance, end here; ReadOldModel then passes 0 on as the
    // model number and the grade is still kept.
    default:
        return 0;
    }
}

CTableD LegacyFileReader::ReadTable()
{
    const int points = ReadInt();
    CTableD table;
    // An empty table stores no dimension names either, so returning before the two ReadString
    // calls keeps the stream aligned for the next table.
    if (points <= 0)
        return table;
    // A point is two numbers of at least 5 bytes each, so a count of 1000 is accepted only against
    // 10000 bytes.
    CheckCount(points, 2 * kMinTokenBytes, "explicit curve points");
    // The x name is stored before the y name. Separate statements fix that order, which C++ would
    // not guarantee for two reads inside one argument list.
    const Dimension x = CUnit::DimensionID(ReadString());
    const Dimension y = CUnit::DimensionID(ReadString());
    table.SetDimensions(x, y);
    for (int i = 0; i < points; ++i)
    {
        const Vec2<float> point = ReadVsingle2();
        table.Add(static_cast<double>(point.x), static_cast<double>(point.y));
    }
    return table;
}

// Reads the nested record that opens a grade in the newer layouts. A false result travels through
// the object reader to ReadObjects, which notes the module and stops there; grades already
// appended from the same module stay in their list.
bool LegacyFileReader::ReadMaterialBase(CMat& grade)
{
    const int version = ReadInt();
    if (version > 3)
    {
        // The nested record is passed over to its end, so the stream is not left in the middle of
        // it when the grade is given up.
        ReadToObjectEnd();
        return false;
    }
    grade.SetName(ReadString());
    grade.SetE(ReadFloat());
    // Version 1 stops at the modulus; these three then keep the values the grade was constructed
    // with, unless the object reader sets them later.
    if (version >= 2)
    {
        grade.SetNu(ReadFloat());
        grade.SetRho(ReadFloat());
        grade.SetAlpha(ReadFloat());
    }
    if (version >= 3)
    {
        // File order of the four tables: sign 2 for both states, then sign 1 for both. Reordering
        // the pairs would attach tables to the wrong state or sign without any read error.
        static constexpr int kStateSign[4][2] = {{1, 2}, {2, 2}, {1, 1}, {2, 1}};
        for (const auto& [state, sign] : kStateSign)
            grade.SetTable(state, sign, ReadTable());
    }
    // Kept in a member because ReadRebarObject needs it as the ultimate strain for object versions
    // below 11. The next grade overwrites it, so it has to be used within the same object.
    m_commonClosingValue = ReadFloat();
    for (int state : {1, 2})
    {
        const CurveRecord record = ReadCurveParam();
        grade.SetCurve(state, record.curve);
        // A factor that is zero, negative, infinite or NaN is ignored and the grade keeps the one
        // it had, since later code divides by these factors.
        if (std::isfinite(record.gammaF) && record.gammaF > 0.0)
            grade.Gamma().SetF(state, record.gammaF);
        if (std::isfinite(record.gammaE) && record.gammaE > 0.0)
            grade.Gamma().SetE(state, record.gammaE);
    }
    ReadToObjectEnd();
    return true;
}

// The model names exist from version 2 on; for version 1 the curve keeps its default model.
// Everything after them is common to both layouts.
LegacyFileReader::CurveRecord LegacyFileReader::ReadCurveParam()
{
    CurveRecord record;
    const int version = ReadInt();
    record.curve.SetName(ReadString());
    if (version >= 2)
    {
        ReadInt(); // the model record's own version
        // The view refers to a temporary string that lives only until the end of this statement,
        // so it must not be stored for later use.
        const MatModel compression = MatModelID(std::wstring_view(ReadString()), 0);
        const MatModel tension = MatModelID(std::wstring_view(ReadString()), 0);
        ReadToObjectEnd();
        record.curve.SetMatModel(CMatModel(compression, tension));
    }
    // Each pair of strains is stored with index 2 before index 1, the same order as the signs in
    // the tables of ReadMaterialBase.
    record.curve.SetEpsilonElas(2, ReadFloat());
    record.curve.SetEpsilonElas(1, ReadFloat());
    record.curve.SetEpsilonPlas(2, ReadFloat());
    record.curve.SetEpsilonPlas(1, ReadFloat());
    record.curve.SetEpsilonFail(2, ReadFloat());
    record.curve.SetEpsilonFail(1, ReadFloat());
    record.gammaF = ReadFloat();
    record.gammaE = ReadFloat();
    const int segments = ReadInt();
    // The shortest segment is its kind (5 bytes) and an end mark (1 byte), so 50 segments need at
    // least 300 bytes.
    CheckCount(segments, kMinTokenBytes + 1, "curve segments");
    for (int i = 0; i < segments; ++i)
        record.curve.AddSegment(ReadCurveSegment());
    record.curve.RemoveCoincidentSegment();
    ReadToObjectEnd();
    return record;
}

// Three kinds are known. Any other kind gives a default segment, which the caller still adds, and
// its content is skipped up to the end mark so that the following segment starts in the right
// place.
CSegment LegacyFileReader::ReadCurveSegment()
{
    const int kind = ReadInt();
    CSegment segment;
    if (kind == 1 || kind == 3)
    {
        // One statement per value keeps the reads in file order; as constructor arguments they
        // could be evaluated in any order.
        const double a = ReadFloat();
        const double b = ReadFloat();
        const double c = ReadFloat();
        const double d = ReadFloat();
        const double e = ReadFloat();
        segment = CSegment(a, b, c, d, e);
        if (kind == 3)
        {
            // Kind 3 is laid out as kind 1 followed by two flags, which are read and dropped.
            ReadBool(false, L"YES|Y", L"NO|N");
            ReadBool(false, L"YES|Y", L"NO|N");
        }
    }
    else if (kind == 2)
    {
        // Kind 2 stores four values instead of five. The second constructor argument is filled
        // with the most negative float, about -3.4e38.
        const double a = ReadFloat();
        const double c = ReadFloat();
        const double d = ReadFloat();
        const double e = ReadFloat();
        segment = CSegment(a, -static_cast<double>(std::numeric_limits<float>::max()), c, d, e);
    }
    ReadToObjectEnd();
    return segment;
}

CMatCurveParam LegacyFileReader::ReadOldCurveParam()
{
    CMatCurveParam curve;
    const int segments = ReadInt();
    // No segments means an empty curve, and a negative count is treated the same way.
    if (segments <= 0)
        return curve;
    // Segments of the old layouts have no kind and no end mark, just four numbers of at least 5
    // bytes, so 10 segments need 200 bytes.
    CheckCount(segments, 4 * kMinTokenBytes, "curve segments");
    for (int i = 0; i < segments; ++i)
    {
        CSegment segment;
        segment.SetLower(ReadFloat());
        segment.SetA(ReadFloat());
        segment.SetB(ReadFloat());
        segment.SetC(ReadFloat());
        curve.AddSegment(segment);
    }
    return curve;
}

void LegacyFileReader::ReadOldModel(CMat& grade, int state, bool withTension)
{
    const int compression = LegacyMaterialModel(-ReadInt());
    // Without a stored tension code nothing may be read here, or the point count would be taken
    // for the code and every later value would shift by one.
    const int tension = withTension ? LegacyMaterialModel(-ReadInt()) : 0;
    ReadInt(); // number of points, not used
    CMatCurveParam curve = ReadOldCurveParam();
    curve.SetMatModel(CMatModel::FromInts(compression, tension));
    grade.SetCurve(state, curve);
    // The model is set twice on purpose: the curve carries it, and so does the model info, from
    // which ShortTermInfo and TransferGrades take it.
    grade.SetModelInfo(state, CMatModel::FromInts(compression, tension));
}

// ---- concrete ----

bool LegacyFileReader::ReadConcreteModule(int count)
{
    // Nothing of the objects is read for a newer module; its name goes into the warnings and the
    // open goes on without its grades.
    if (m_moduleVersion > 12)
    {
        NoteModuleNotRead();
        return false;
    }
    // The module version selects the layout for all objects of the module; objects of the newer
    // layout then carry a version of their own as well.
    return ReadObjects(
        count,
        [this] { return m_moduleVersion >= 5 ? ReadConcreteObject() : ReadOldConcreteObject(); });
}

bool LegacyFileReader::ReadConcreteObject()
{
    // The object's own version, separate from the module's, decides below which values are
    // present. Each test must match the stored layout exactly, because one value too many or too
    // few shifts the rest of the object.
    const int b = ReadInt();
    if (b > 12)
        return false;
    CMatConc grade;
    if (!ReadMaterialBase(grade))
        return false;

    ReadInt(); // the strength record's own version
    // Type comes before strength in this nested record, so it is read into a local first and set
    // after the strength.
    const int type = Design::ConcTypeID(ReadString(), 0);
    grade.SetF(ReadFloat());
    grade.SetType(type);
    ReadToObjectEnd();

    grade.SetFcd(ReadFloat());
    grade.SetFcdc(ReadFloat());
    grade.SetFct(ReadFloat());
    double ultimate = 0.0;
    if (b < 9)
        grade.SetFcdt(0.0);
    else
        grade.SetFcdt(ReadFloat());
    // Seven values exist from object version 10 on. Older objects get zeros, which the IsUnset
    // tests further down replace from the curves where a curve holds the strain.
    if (b > 9)
    {
        grade.SetFcfib(ReadFloat());
        grade.SetEmEsecant(ReadFloat());
        grade.Setn(ReadFloat());
        grade.SetEpsilonCpeak(ReadFloat());
        grade.SetEpsilonCmax(ReadFloat());
        grade.SetEpsilonCplas(ReadFloat(), true);
        ultimate = ReadFloat();
    }
    else
    {
        grade.SetFcfib(0.0);
        grade.SetEmEsecant(0.0);
        grade.Setn(0.0);
        grade.SetEpsilonCpeak(0.0);
        grade.SetEpsilonCmax(0.0);
        grade.SetEpsilonCplas(0.0, true);
        // These objects store no ultimate strain, so the failure strain of curve 1 serves: a curve
        // failing at 0.0035 gives 0.0035.
        ultimate = grade.Curve(1).EpsilonFail(2);
    }
    grade.SetEpsilonCult(ultimate, true);
    grade.SetEpsilonCax(ReadFloat(), false);
    grade.SetEpsilonCtran(ReadFloat());
    // Below version 7 the density is stored here, and the thermal coefficient further down; both
    // replace what the common part may have set.
    if (b < 7)
        grade.SetRho(ReadFloat());

    grade.SetLight(ReadInt() != 0);
    // Read only to move past it; the same holds for the two other unassigned reads below.
    if (b > 11)
        ReadFloat();
    grade.SetAggregate(ReadFloat());
    ReadFloat();
    grade.SetXoverDMax(ReadFloat());
    grade.SetBeta(ReadFloat());
    ReadFloat();
    grade.SetShrink(ReadFloat());
    if (b < 7)
        grade.SetAlpha(ReadFloat());

    if (b < 6)
        grade.SetConfiningStress(0.0);
    else
        grade.SetConfiningStress(ReadFloat());
    if (b > 10)
    {
        grade.SetFcc(ReadFloat());
        grade.SetEpsilonCplas_c(ReadFloat());
        grade.SetEpsilonCu_c(ReadFloat());
    }

    // Strains the file left at zero come from the curves.
    const CMatCurveParam& uls = grade.Curve(1);
    const CMatCurveParam& sls = grade.Curve(2);
    // From here to the confinement block the order matters: that block starts from the plastic and
    // ultimate strains completed here. State 1 supplies three of the limits and state 2 the last
    // two.
    if (IsUnset(grade.EpsilonCax(false)))
        grade.SetEpsilonCax(uls.EpsilonPlas(2), false);
    if (IsUnset(grade.EpsilonCplas(true)))
        grade.SetEpsilonCplas(uls.EpsilonPlas(2), true);
    if (IsUnset(grade.EpsilonCult(true)))
        grade.SetEpsilonCult(uls.EpsilonFail(2), true);
    if (IsUnset(grade.EpsilonCmax()))
        grade.SetEpsilonCmax(sls.EpsilonFail(2));
    if (IsUnset(grade.EpsilonCpeak()))
        grade.SetEpsilonCpeak(sls.EpsilonPlas(2));

    const int model = static_cast<int>(uls.MatModel().Compression());
    if (b <= 9 && model == MATMODEL_EC2_CONFINED)
    {
        // EN 1992-1-1 3.1.9: these files kept the confined strains; the unconfined ones follow.
        const double fc = grade.Fc();
        const double sigma = grade.ConfiningStress();
        // The ratio of confining stress to strength is used as a divisor's result below, so
        // without a positive strength the strains stay as read.
        if (fc > 0.0)
        {
            // With fc = 40 and sigma = 4 the ratio is 0.1, above the bound, so k = 2.5 * 0.1 +
            // 1.125 = 1.375 and fcc = 55. Both branches give 1.25 at a ratio of 0.05, so there is
            // no jump.
            const double k =
                sigma < fc * kConfinementBound ? 5.0 * sigma / fc + 1.0 : 2.5 * sigma / fc + 1.125;
            const double fcc = k * fc;
            grade.SetFcc(fcc);
            // Held in a local because the unconfined value overwrites the same field a few lines
            // down.
            const double plastic = grade.EpsilonCplas(true);
            grade.SetEpsilonCax_c(plastic);
            grade.SetEpsilonCplas_c(plastic);
            // The unconfined strains shrink with the square of the strength ratio: for k = 1.375,
            // r is about 0.529, and a confined 0.00378 becomes about 0.0020.
            const double r = (fc / fcc) * (fc / fcc);
            grade.SetEpsilonCax(plastic * r, false);
            grade.SetEpsilonCplas(plastic * r, true);
            // The confined ultimate strain has to be saved before the next line reduces it. With
            // 0.0235 and a ratio of 0.1 the unconfined one becomes 0.0235 - 0.02 = 0.0035.
            grade.SetEpsilonCu_c(grade.EpsilonCult(true));
            grade.SetEpsilonCult(grade.EpsilonCu_c() - 0.2 * sigma / fc, true);
            grade.SetEpsilonCmax(grade.EpsilonCult(true));
        }
    }
    else if (model == MATMODEL_RECTANGLE)
    {
        // For the rectangular model the curve wins even over strains the file did store, unlike
        // the IsUnset tests above.
        grade.SetEpsilonCax(uls.EpsilonPlas(2), false);
        grade.SetEpsilonCplas(uls.EpsilonPlas(2), true);
    }
    m_concreteGrades.push_back(grade);
    return true;
}

bool LegacyFileReader::ReadOldConcreteObject()
{
    CMatConc grade;
    grade.SetName(ReadString());
    grade.SetF(ReadFloat());
    grade.SetAggregate(ReadFloat());
    // One stored tensile value serves as both the design and the characteristic-side field.
    const double tensile = ReadFloat();
    grade.SetFcdt(tensile);
    grade.SetFct(tensile);
    ReadFloat();
    grade.SetE(ReadFloat());
    // Held back until the curve is in place, and applied from module version 2 on; version 1 reads
    // it just to pass it.
    const double ultimate = ReadFloat();
    if (m_moduleVersion < 4)
        ReadFloat();
    grade.SetShrink(ReadFloat());
    grade.SetAlpha(ReadFloat());
    double gamma = 1.0;
    if (m_moduleVersion >= 3)
    {
        grade.SetLight(ReadBool(false, L"YES|Y", L"NO|N"));
        grade.SetRho(ReadFloat());
        gamma = ReadFloat();
    }
    if (m_moduleVersion >= 2)
    {
        // Version 2 has one model, for state 1 and without a tension code. From version 3 on the
        // tension code and a second model for state 2 are stored.
        ReadOldModel(grade, 1, m_moduleVersion >= 3);
        grade.SetGammaF(gamma);
        grade.SetEpsilonCult(ultimate, true);
    }
    if (m_moduleVersion >= 3)
        ReadOldModel(grade, 2, true);
    m_concreteGrades.push_back(grade);
    return true;
}

// ---- reinforcement ----

bool LegacyFileReader::ReadRebarModule(int count)
{
    if (m_moduleVersion > 12)
    {
        NoteModuleNotRead();
        return false;
    }
    // The code of the reader's own model as known at this point of the file. The shared pointer
    // keeps it alive while the objects are read, since the readers receive a plain reference.
    const std::shared_ptr<Design::CConcCodeData> code = m_model.CodePointer();
    return ReadObjects(
        count, [this, &code]
        { return m_moduleVersion >= 6 ? ReadRebarObject(*code) : ReadOldRebarObject(*code); });
}

bool LegacyFileReader::ReadRebarObject(const Design::CConcCodeData& code)
{
    const int b = ReadInt();
    if (b > 12)
        return false;
    CMatRebar grade(1);
    if (!ReadMaterialBase(grade))
        return false;
    // Kind 1 is the default for objects up to version 8, which store no kind. Kind 3 matters
    // later: it gets no derived compression strength or stress limit, and a different K1 in
    // TransferGrades.
    int kind = 1;
    if (b > 8)
    {
        KavroString<wchar_t> text = ReadString();
        text.Trim();
        if (text == L"STEEL" || text == L"MT_STEEL" || text == L"REBAR" || text == L"MT_REBAR")
            kind = 1;
        else if (text == L"FRP" || text == L"MT_FRP")
            kind = 3;
        else
            kind = Design::BarTypeID(text, 1);
    }
    grade.SetType(kind);

    grade.SetFy(ReadFloat());
    double k = 1.0;
    // Tensile strength is stored only above version 11, so CompleteRebarDefaults can supply it for
    // version 11 too. Versions 8 to 10 store just the hardening ratio, and below 8 it is 1.
    if (b > 11)
    {
        grade.SetFu(ReadFloat());
        grade.SetEh(ReadFloat(), false);
        k = ReadFloat();
    }
    else if (b == 11)
    {
        grade.SetEh(ReadFloat(), false);
        k = ReadFloat();
    }
    else
    {
        grade.SetEh(0.0, false);
        k = b < 8 ? 1.0 : ReadFloat();
    }
    grade.SetKhard(k, false);

    grade.SetFyd(ReadFloat());
    grade.SetFydc(ReadFloat());
    grade.SetFlim(ReadFloat());
    // Older objects derive the yield strain: 500 / 200000 = 0.0025. A modulus that is not positive
    // gives 0 instead of a division.
    if (b < 11)
        grade.SetEpsilonYield(grade.E() > 0.0 ? grade.Fy() / grade.E() : 0.0);
    else
        grade.SetEpsilonYield(ReadFloat());
    grade.SetEpsilonPlas(ReadFloat());
    grade.SetEpsilonPlasComp(ReadFloat());

    if (b < 11)
    {
        // These objects hold no ultimate strain of their own; the older program's module-file
        // reader took the float that closes the common part as that strain, and so do we.
        grade.SetEpsilonU(m_commonClosingValue);
        grade.SetEpsilonUd(0.0);
    }
    else
    {
        grade.SetEpsilonU(ReadFloat());
        grade.SetEpsilonUd(ReadFloat());
    }

    grade.SetBetaComp(ReadFloat());
    grade.SetBetaTens(ReadFloat());
    grade.SetEta1(ReadFloat());
    grade.SetEta2(ReadFloat());
    grade.SetK1(ReadFloat());
    // Two values arrived one at a time: neither below version 8, the first alone in version 8,
    // both from version 9 on.
    if (b < 8)
    {
        grade.SetXi(1.0);
        grade.SetFrpCe(1.0);
    }
    else
    {
        grade.SetXi(ReadFloat());
        grade.SetFrpCe(b < 9 ? 1.0 : ReadFloat());
    }

    // Objects below version 11 count as normal ductility. The number is compared with the code's
    // bars in CodeFailureStrain, and an unknown word throws instead of choosing a class.
    int ductility = 1;
    if (b >= 11)
    {
        KavroString<wchar_t> text = ReadString();
        text.Trim();
        text.MakeUpper();
        if (text.empty() || text == L"NORMAL")
            ductility = 1;
        else if (text == L"LOW")
            ductility = 0;
        else if (text == L"HIGH")
            ductility = 2;
        else
            throw std::runtime_error("Unrecognised ductility");
    }
    grade.SetDuctility(ductility);

    CompleteRebarDefaults(grade, code);
    m_rebarGrades.push_back(grade);
    return true;
}

bool LegacyFileReader::ReadOldRebarObject(const Design::CConcCodeData& code)
{
    CMatRebar grade(1);
    grade.SetName(ReadString());
    grade.SetFy(ReadFloat());
    grade.SetE(ReadFloat());
    if (m_moduleVersion >= 2)
        grade.SetEpsilonU(ReadFloat());
    grade.SetBetaComp(ReadFloat());
    grade.SetBetaTens(ReadFloat());
    ReadInt();
    // Factor and models are interleaved by age: the state 1 model from version 3, the factor from
    // 4, the state 2 model from 5. Grouping the two model reads would break the file order.
    if (m_moduleVersion >= 3)
        ReadOldModel(grade, 1, true);
    if (m_moduleVersion >= 4)
        grade.SetGammaF(ReadFloat());
    if (m_moduleVersion >= 5)
        ReadOldModel(grade, 2, true);
    CompleteRebarDefaults(grade, code);
    m_rebarGrades.push_back(grade);
    return true;
}

void LegacyFileReader::CompleteRebarDefaults(CMatRebar& grade,
                                             const Design::CConcCodeData& code) const
{
    const double fy = grade.Fy();
    const double e = grade.E();
    // Records before version 11 hold no tensile strength: the code's ft = k fy with the grade's
    // own k (EN 1992-1-1 3.2.2(2), Annex C), where a k below 1 is no hardening at all.
    if (IsUnset(grade.Fu()))
        grade.SetFu(std::max(grade.Khard(), 1.0) * fy);
    if (IsUnset(grade.Fyd()))
        grade.SetFyd(code.RebarFyd(fy, -1.0));
    if (grade.Type() == 1 && IsUnset(grade.Fydc()))
        grade.SetFydc(code.RebarFydc(fy, -1.0));
    if (grade.Type() == 1 && IsUnset(grade.Flim()))
    {
        // With fy = 500 and a factor of 1.15 the limit is about 434.8; a factor of 0 or below
        // leaves it at fy.
        const double gamma = grade.Gamma().F(1);
        grade.SetFlim(gamma > 0.0 ? fy / gamma : fy);
    }
    if (IsUnset(grade.EpsilonPlasComp()))
        grade.SetEpsilonPlasComp(code.RebarEpsilonPlasC(fy, e, -1.0));
    if (IsUnset(grade.EpsilonPlas()))
        grade.SetEpsilonPlas(code.RebarEpsilonPlas(fy, e, -1.0));
    if (IsUnset(grade.Xi()))
        grade.SetXi(1.0);
    MaterialCurveImporter::FilterExplicitPoints(grade, static_cast<LoadState>(1));
    MaterialCurveImporter::FilterExplicitPoints(grade, static_cast<LoadState>(2));
}

// ---- structural steel and FRP ----

bool LegacyFileReader::ReadSteelModule(int count)
{
    if (m_moduleVersion > 2)
    {
        NoteModuleNotRead();
        return false;
    }
    return ReadObjects(count,
                       [this]
                       {
                           const int version = ReadInt();
                           if (version > 2)
                               return false;
                           CMatSteel grade;
                           if (!ReadMaterialBase(grade))
                               return false;
                           grade.SetFy(ReadFloat());
                           grade.SetFu(ReadFloat());
                           if (version >= 2)
                           {
                               grade.SetEpsilonP(ReadFloat());
                               grade.SetEh(ReadFloat());
                           }
                           // Shear modulus from isotropic elasticity, not from the file: E =
                           // 210000 and Nu = 0.3 give about 80769.
                           grade.SetG(grade.E() / (2.0 * (grade.Nu() + 1.0)));
                           ReadToObjectEnd();
                           m_steelGrades.push_back(grade);
                           return true;
                       });
}

bool LegacyFileReader::ReadFrpModule(int count)
{
    if (m_moduleVersion > 2)
    {
        NoteModuleNotRead();
        return false;
    }
    return ReadObjects(count,
                       [this]
                       {
                           const int version = ReadInt();
                           if (version > 2)
                               return false;
                           CMatFrp grade;
                           if (!ReadMaterialBase(grade))
                               return false;
                           grade.SetStrength(ReadFloat());
                           grade.SetBond(ReadFloat());
                           // The value is read only when the object has it; the conditional
                           // evaluates just the chosen branch.
                           grade.SetCe(version >= 2 ? ReadFloat() : 0.0);
                           ReadToObjectEnd();
                           // Depends on strength and modulus read before it: 2800 * 1.0 / 165000
                           // is about 0.017. Without a positive modulus it is 0.
                           grade.SetEpsilonU(
                               grade.E() > 0.0 ? grade.Strength() * grade.Psi(1) / grade.E() : 0.0);
                           m_frpGrades.push_back(grade);
                           return true;
                       });
}

// ---- completion ----

namespace
{
/// The failure strain of the code's bar grade of the kind and ductility of `grade` (of the kind
/// when none has its ductility); 0 when the code has no bar of the kind.
double CodeFailureStrain(const Design::CConcCodeData& code, const CMatRebar& grade)
{
    std::vector<CMatRebar> standard;
    code.RebarGrades(standard);
    double strain = 0.0;
    for (const CMatRebar& bar : standard)
        if (bar.Type() == grade.Type())
        {
            // The first bar of the same kind and ductility ends the search. Until one turns up,
            // the first non-zero strain of the kind is remembered as the fallback.
            if (bar.Ductility() == grade.Ductility())
                return bar.EpsilonU();
            if (strain == 0.0)
                strain = bar.EpsilonU();
        }
    return strain;
}
} // namespace

void LegacyFileReader::TransferGrades(CPellixData& document) const
{
    const std::shared_ptr<Design::CConcCodeData> code = document.CodePointer();

    // Works on copies, so the reader's lists keep the grades as read, while the document's code,
    // not the reader's, completes them.
    for (CMatConc grade : m_concreteGrades)
    {
        const double fc = grade.Fc();
        // Design strengths from the file are overwritten by those of the document's code before
        // the adjust and finish calls, which receive the grade in this state.
        grade.SetFcd(code->ConcFcd(fc, grade.ModelInfo(1).Compression(), -1.0, -1.0));
        grade.SetFcdc(code->ConcFcdc(fc, -1.0));
        grade.SetFcdt(code->ConcFcdt(fc, -1.0));
        grade.SetG(grade.E() / (2.0 * (grade.Nu() + 1.0)));
        grade.SetEpsilonCtran(code->ConcEpsilonCtran(fc));
        grade.SetEpsilonCax(code->ConcEpsilonCax(fc, MATMODEL_RECTANGLE, 0.0), true);
        grade.SetBeta(code->ConcBeta(fc));
        code->AdjustConcGrade(grade, ShortTermInfo(grade, 1));
        code->AdjustConcGrade(grade, ShortTermInfo(grade, 2));
        code->FinishConcGrade(grade);
        document.AddGrade(grade, true);
        // The index is looked up after the grade has been added, because the edit below addresses
        // the grade by it.
        const int index = document.FindMaterial(grade.Name(), MAT_CONCRETE).second;
        // A grade bearing a name of the code but with other values is set again as an edited
        // definition, so the file's values are handed over under that name.
        if (code->IsConcGradeName(grade.Name()) && !code->IsStandardGrade(grade))
            document.SetGrade(GradeJsonWithIndex(grade, "concrete", index, *code), false);
    }

    for (CMatRebar grade : m_rebarGrades)
    {
        // Replaces the K1 read from the file, whatever it was.
        grade.SetK1(grade.Type() == 3 ? 1.6 : 0.8);
        code->AdjustRebarGrade(grade, ShortTermInfo(grade, 1));
        code->AdjustRebarGrade(grade, ShortTermInfo(grade, 2));
        code->FinishRebarGrade(grade);
        // Records before version 11 hold no failure strain (they close with 0 there): the law
        // then fails at the code's strain for a bar of the kind and ductility, which the grade
        // takes as its own, as a new grade of the kind would.
        if (!(grade.EpsilonU() > 0.0))
        {
            grade.SetEpsilonU(CodeFailureStrain(*code, grade));
            // Repeats both adjustments and the finish, since the first pass ran without a usable
            // failure strain. If the code has no bar of this kind the strain is still 0 here.
            code->AdjustRebarGrade(grade, ShortTermInfo(grade, 1));
            code->AdjustRebarGrade(grade, ShortTermInfo(grade, 2));
            code->FinishRebarGrade(grade);
        }
        document.AddGrade(grade, true);
        const int index = document.FindMaterial(grade.Name(), MAT_REINFORCEMENT).second;
        if (index < code->NumRebarGrades() && code->IsRebarGradeName(grade.Name()) &&
            !code->IsStandardGrade(grade))
            document.SetGrade(GradeJsonWithIndex(grade, "reinforcement", index, *code), false);
    }

    for (CMatSteel grade : m_steelGrades)
    {
        code->AdjustSteelGrade(grade, ShortTermInfo(grade, 1));
        code->AdjustSteelGrade(grade, ShortTermInfo(grade, 2));
        code->FinishSteelGrade(grade);
        document.AddGrade(grade, true);
        const int index = document.FindMaterial(grade.Name(), MAT_STEEL).second;
        if (code->IsSteelGradeName(grade.Name()) && !code->IsStandardGrade(grade, 0.0))
            document.SetGrade(GradeJsonWithIndex(grade, "steel", index, *code), false);
    }

    for (CMatFrp grade : m_frpGrades)
    {
        if (grade.Name() == L"Sika CarboDur S" || grade.Name() == L"Sika CarboDur M")
            grade.SetRho(1600.0);
        for (int state : {1, 2})
        {
            // `model` is a copy that must be written back below, and before ShortTermInfo reads
            // the model info. Linear behaviour is replaced separately on each side, with the same
            // constant for both.
            CMatModel model = grade.ModelInfo(state);
            if (model.Compression() == MATMODEL_LINEAR)
                model.SetCompression(MATMODEL_NO_COMPRESSION);
            if (model.Tension() == MATMODEL_LINEAR)
                model.SetTension(MATMODEL_NO_COMPRESSION);
            grade.SetModelInfo(state, model);
        }
        code->AdjustFrpGrade(grade, ShortTermInfo(grade, 1));
        code->AdjustFrpGrade(grade, ShortTermInfo(grade, 2));
        code->FinishFrpGrade(grade);
        document.AddGrade(grade, true);
        const int index = document.FindMaterial(grade.Name(), MAT_FRP).second;
        if (code->IsFrpGradeName(grade.Name()) && !code->IsStandardGrade(grade))
            document.SetGrade(GradeJsonWithIndex(grade, "frp", index, *code), false);
    }
}

} // namespace Kavro::Data::Pellix9
