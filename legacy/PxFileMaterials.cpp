/*
 * Moves the model's user grades to and from the file and checks references to the grades of the
 * design code. The four module methods hand a read and a write step to GradeModule, which runs the
 * loop; a read step fills a local grade through ReadCommon, adds the fields of its kind and stores
 * it last. A ModuleResult thrown at any depth ends the module and becomes its answer. Readers and
 * writers must keep the same field order, since fields are told apart only by position. Code
 * grades are named by negative references, and those that name none are gathered in
 * m_gradeMessages for ShowGradeMessages.
 */
#include "PxFile.h"

#include "VmData/CMatConc.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/Enums.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Version.h"
#include "legacy/PellixData.h"
#include "mfc/App.h"
#include "results/ModuleRecordHeader.h"

#include <cmath>
#include <exception>

// The material modules: concrete 400201, reinforcement 400202 (old key 2046), steel 400204 and
// FRP 400205, each a list of user grades. Every grade record opens with the same common part
// (number, record version, material version, name, elastic constants, four explicit tables, a
// closing strain and the two curve records) and goes on with the fields of its kind.

namespace Kavro
{
namespace
{

using Data::Design::CMat;
using Data::Design::CMatConc;
using Data::Design::CMatCurveParam;
using Data::Design::CMatFrp;
using Data::Design::CMatModel;
using Data::Design::CMatRebar;
using Data::Design::CMatSteel;
using Data::Design::CSegment;
using LegacyData::CPellixData;

// Newest record versions each reader knows; a later one holds fields in other places, so such a
// module is answered as written by a newer version rather than read into wrong numbers.
constexpr int kNewestConcrete = 9;
// The newest version of a kind is also the record version its writer stores, so raising one of
// these means changing the reader and the writer together.
constexpr int kNewestRebar = 10;
constexpr int kNewestSteel = 2;
constexpr int kNewestFrp = 2;
constexpr int kNewestMaterial = 3;

// What is written: the newest layout of each kind.
constexpr int kConcreteModuleVersion = 5;
// Must not fall below kFirstRebarLayout, or a module written here would be read back with the old
// layout.
constexpr int kRebarModuleVersion = 6;
constexpr int kSteelModuleVersion = 1;
constexpr int kFrpModuleVersion = 1;
constexpr int kCurveVersion = 2;

// The closing list of grade references that name no grade of the model's code.
constexpr const wchar_t* kUnresolvedTitle =
    L"The following grade(s) are not available in this design code; the parts that use them "
    L"have no grade";
constexpr size_t kListedGrades = 10;

// Reinforcement modules below this version hold the old layout.
constexpr int kFirstRebarLayout = 6;

// Smallest sizes of what a count announces (INT and FLOAT tokens are 5 bytes, END 1).
constexpr size_t kMinPointBytes = 2 * 5;
// An int kind, four floats (lower strain and three coefficients) and an end mark: 5 + 20 + 1 = 26
// bytes. Kind 1 has a fifth float, so 26 is the least.
constexpr size_t kMinCurveSegmentBytes = 5 + 4 * 5 + 1;

// Ends a module operation with its result (2 newer version, 3 unreadable).
struct ModuleResult : std::exception
{
    explicit ModuleResult(int value) : result(value) {}
    int result;
};

bool IsReading(const CPxFile& file)
{
    return file.Mode() == Data::FileIO::FILEMODE_READ;
}

const wchar_t* KindName(MatType type)
{
    switch (type)
    {
    case MAT_CONCRETE:
        return L"Concrete";
    case MAT_REINFORCEMENT:
        return L"Reinforcement";
    case MAT_STEEL:
        return L"Steel";
    case MAT_FRP:
        return L"FRP";
    default:
        return L"Material";
    }
}

KavroString<wchar_t> ConcTypeText(int type)
{
    return KavroString<wchar_t>(type == 0 ? L"CUBE" : L"CYLINDER");
}

// The model values of the old layout's model codes.
int OldModelCode(int stored)
{
    // Several old codes share one model: 3, 6, 106, 206 and 420 all give 5. A code that is not
    // listed gives 0 and does not stop the read.
    switch (stored)
    {
    case 1:
        return 4;
    case 2:
        return 28;
    case 3:
    case 6:
    case 106:
    case 206:
    case 420:
        return 5;
    case 4:
    case 5:
    case 421:
        return 6;
    case 7:
        return 7;
    case 8:
        return 1;
    case 10:
    case 411:
        return 21;
    case 100:
    case 200:
    case 208:
    case 300:
    case 400:
        return 14;
    case 101:
    case 204:
    case 403:
        return 18;
    case 102:
    case 202:
    case 301:
    case 402:
    case 500:
    case 600:
        return 15;
    case 103:
    case 203:
    case 305:
    case 404:
    case 412:
        return 4;
    case 104:
    case 201:
        return 20;
    case 105:
    case 205:
    case 302:
        return 23;
    case 107:
    case 207:
    case 304:
    case 422:
        return 8;
    case 303:
        return 10;
    case 401:
        return 16;
    case 405:
        return 25;
    case 410:
    case 510:
    case 610:
        return 22;
    case 413:
        return 24;
    case 501:
        return 19;
    case 520:
        return 11;
    case 1001:
        return 2;
    case 1002:
        return 3;
    default:
        return 0;
    }
}

// ---- reading ----

// A stored material model name, and the number that follows it when the name is a model's.
int ReadModelName(CPxFile& file)
{
    const KavroString<wchar_t> name = file.ReadString();
    // The id found from the name only decides whether a number follows; that number then replaces
    // it and must lie between 0 and kMatModelLast.
    int model = Data::MatModelID(Data::MapMatModel(name), 0);
    if (model > 0)
    {
        model = file.ReadInt();
        if (model < 0 || model > Data::kMatModelLast)
            throw ModuleResult(3);
    }
    return model;
}

Data::CTableD ReadTable(CPxFile& file)
{
    Data::CTableD table;
    const int points = file.ReadInt();
    // Without points the file holds no dimensions either, so nothing more may be read; WriteTable
    // stops at the same place.
    if (points <= 0)
        return table;
    file.File().CheckCount(points, kMinPointBytes, "explicit curve points");
    // Read into two named values because C++ does not fix the order in which function arguments
    // are evaluated, and x comes before y in the file.
    const Dimension x = Data::CUnit::DimensionID(file.ReadString());
    const Dimension y = Data::CUnit::DimensionID(file.ReadString());
    table.SetDimensions(x, y);
    for (int i = 0; i < points; ++i)
    {
        const double px = file.ReadFloat();
        const double py = file.ReadFloat();
        table.Add(px, py);
    }
    return table;
}

// Reads the curve of one load state, 1 or 2, and the partial factors stored with it. Text files
// hold only the name and, from version 2, the models; strains, factors and segments are read from
// binary files alone.
void ReadCurve(CPxFile& file, CMat& grade, int state)
{
    const int version = file.ReadInt();
    file.ReadString();
    CMatCurveParam curve{KavroString<wchar_t>()};
    const bool binary = file.File().IsBinary();
    if (version >= 2)
    {
        file.ReadInt();
        const int compression = ReadModelName(file);
        const int tension = ReadModelName(file);
        file.ReadEnd();
        curve.SetMatModel(CMatModel::FromInts(compression, tension));
        if (binary)
        {
            // Elastic, plastic and failure strain, each for compression then tension; then the
            // partial factors on strength and stiffness of the load state.
            double strains[6] = {};
            for (double& strain : strains)
                strain = file.ReadFloat();
            // Side 2 is compression and takes the even places, side 1 is tension and takes the odd
            // ones: strains[2] and strains[3] are the two plastic strains.
            curve.SetEpsilon(2, strains[0], strains[2], strains[4]);
            curve.SetEpsilon(1, strains[1], strains[3], strains[5]);
            const double gammaF = file.ReadFloat();
            const double gammaE = file.ReadFloat();
            // A factor that is zero, negative or not finite is passed over, and the grade keeps
            // the one it has.
            if (std::isfinite(gammaF) && gammaF > 0.0)
                grade.Gamma().SetF(state, gammaF);
            if (std::isfinite(gammaE) && gammaE > 0.0)
                grade.Gamma().SetE(state, gammaE);
        }
    }
    // Tested again outside the version branch, since binary curves of version 1 have segments too.
    if (binary)
    {
        const int count = file.ReadInt();
        if (count > 0)
            file.File().CheckCount(count, kMinCurveSegmentBytes, "curve segments");
        for (int i = 0; i < count; ++i)
        {
            // Kind 1 holds the segment's strain range; the others only its lower strain.
            const int kind = file.ReadInt();
            CSegment segment;
            segment.SetLower(file.ReadFloat());
            // The record length depends on the kind, so reading an upper strain for another kind
            // would shift the coefficients by one float.
            if (kind == 1)
                segment.SetUpper(file.ReadFloat());
            const double a = file.ReadFloat();
            const double b = file.ReadFloat();
            const double c = file.ReadFloat();
            segment.SetCoefficients(a, b, c);
            file.ReadEnd();
            curve.AddSegment(segment);
        }
    }
    file.ReadEnd();
    grade.SetCurve(state, curve);
}

// What ReadCommon hands to the reader of a kind: the number to store the grade under, the version
// that decides which later fields exist, and a strain that concrete takes as EpsilonCult and the
// others as EpsilonU.
struct GradeHead
{
    int number = 0;
    int recordVersion = 0;
    double closing = 0.0; ///< the strain that closes the common part
};

// The grade number, checked against the model's table limit before anything grows.
int ReadGradeNumber(CPxFile& file)
{
    const int number = file.ReadInt();
    if (number < 1 || number > CPellixData::kMaxPosition)
        throw ModuleResult(3);
    return number;
}

// Reads the part that all four kinds share and leaves the file at the first field of the kind. It
// must run first, because the later fields depend on the record version found here.
GradeHead ReadCommon(CPxFile& file, CMat& grade, int newest)
{
    GradeHead head;
    head.number = ReadGradeNumber(file);
    head.recordVersion = file.ReadInt();
    if (head.recordVersion > newest)
        throw ModuleResult(2);
    const int material = file.ReadInt();
    if (material > kNewestMaterial)
        throw ModuleResult(2);
    grade.SetName(file.ReadString());
    grade.SetE(file.ReadFloat());
    // Material version 2 added these three constants and version 3 the tables below; an older
    // grade keeps the values it was constructed with.
    if (material > 1)
    {
        grade.SetNu(file.ReadFloat());
        grade.SetRho(file.ReadFloat());
        grade.SetAlpha(file.ReadFloat());
    }
    if (material > 2)
    {
        // Compression then tension, each for strength then serviceability.
        static constexpr int kSlots[4][2] = {{1, 2}, {2, 2}, {1, 1}, {2, 1}};
        // The first number of a slot is the load state and the second the side, 2 for compression.
        // WriteCommon writes the tables in this same order.
        for (const auto& slot : kSlots)
            grade.SetTable(slot[0], slot[1], ReadTable(file));
    }
    head.closing = file.ReadFloat();
    ReadCurve(file, grade, 1);
    ReadCurve(file, grade, 2);
    // Ends the common part only; the record itself goes on with the fields of its kind.
    file.ReadEnd();
    return head;
}

// Reads one concrete record, whose fields depend on its version: version 6 repeats Rho and Alpha,
// replacing those of the common part, and has the confining stress but no Fcdt, while version 9
// has Fcdt and the confining stress and does not repeat the other two.
void ReadConcrete(CPxFile& file, CPellixData& model)
{
    CMatConc grade;
    const GradeHead head = ReadCommon(file, grade, kNewestConcrete);
    const int b = head.recordVersion;
    grade.SetEpsilonCult(head.closing, true);
    file.ReadInt();
    const int type = Data::Design::ConcTypeID(file.ReadString(), 0);
    const double fc = file.ReadFloat();
    file.ReadEnd();
    grade.SetType(type);
    grade.SetFc(fc);
    grade.SetFcd(file.ReadFloat());
    grade.SetFcdc(file.ReadFloat());
    grade.SetFct(file.ReadFloat());
    if (b > 8)
        grade.SetFcdt(file.ReadFloat());
    grade.SetEpsilonCax(file.ReadFloat(), false);
    grade.SetEpsilonCtran(file.ReadFloat());
    if (b < 7)
        grade.SetRho(file.ReadFloat());
    grade.SetLight(file.ReadBOOL());
    grade.SetAggregate(file.ReadFloat());
    // This value and the one after Beta are not used; they are read to stay in step, and
    // WriteConcrete fills both places with 0.
    file.ReadFloat();
    grade.SetXoverDMax(file.ReadFloat());
    grade.SetBeta(file.ReadFloat());
    file.ReadFloat();
    grade.SetShrink(file.ReadFloat());
    if (b < 7)
        grade.SetAlpha(file.ReadFloat());
    grade.SetConfiningStress(b >= 6 ? file.ReadFloat() : 0.0);
    file.ReadEnd();
    // Stored only after the last end mark, so a record that fails part way never reaches the
    // model.
    model.SetConcMat(head.number, grade);
}

// Fields that came with later record versions get 1.0 when absent: a version 8 record gives Khard
// and Xi from the file and FrpCe as 1.0, and keeps the bar type the grade was constructed with.
void ReadRebar(CPxFile& file, CPellixData& model)
{
    CMatRebar grade(1);
    const GradeHead head = ReadCommon(file, grade, kNewestRebar);
    const int b = head.recordVersion;
    grade.SetEpsilonU(head.closing);
    if (b > 8)
        grade.SetType(Data::Design::BarTypeID(file.ReadString(), 1));
    grade.SetFy(file.ReadFloat());
    grade.SetKhard(b >= 8 ? file.ReadFloat() : 1.0, true);
    grade.SetFyd(file.ReadFloat());
    grade.SetFydc(file.ReadFloat());
    grade.SetFlim(file.ReadFloat());
    grade.SetEpsilonPlas(file.ReadFloat());
    grade.SetBetaComp(file.ReadFloat());
    grade.SetBetaTens(file.ReadFloat());
    grade.SetEta1(file.ReadFloat());
    grade.SetEta2(file.ReadFloat());
    grade.SetK1(file.ReadFloat());
    grade.SetXi(b >= 8 ? file.ReadFloat() : 1.0);
    grade.SetFrpCe(b >= 9 ? file.ReadFloat() : 1.0);
    file.ReadEnd();
    model.SetRebarMat(head.number, grade);
}

// A model block of the old reinforcement layout: the compression and tension model codes, a
// point list that is not used, and the curve.
void ReadOldRebarModel(CPxFile& file, CMat& grade, int state)
{
    const int compression = OldModelCode(file.ReadInt());
    const int tension = OldModelCode(file.ReadInt());
    const int points = file.ReadInt();
    if (points > 0)
        file.File().CheckCount(points, kMinPointBytes, "material model points");
    for (int i = 0; i < points; ++i)
    {
        file.ReadFloat();
        file.ReadFloat();
    }
    CMatCurveParam curve = file.ReadStrsStrn();
    const CMatModel models = CMatModel::FromInts(compression, tension);
    // Set after ReadStrsStrn, so the codes stored in front of the curve decide its models.
    curve.SetMatModel(models);
    grade.SetCurve(state, curve);
    grade.SetModelInfo(state, models);
}

// Old records have no version of their own, so the module's version decides: version 2 adds
// EpsilonU, 3 the model block of state 1, 4 a partial factor and 5 the block of state 2.
void ReadOldRebar(CPxFile& file, CPellixData& model, int moduleVersion)
{
    CMatRebar grade(1);
    const int number = ReadGradeNumber(file);
    grade.SetName(file.ReadString());
    grade.SetFy(file.ReadFloat());
    grade.SetE(file.ReadFloat());
    if (moduleVersion >= 2)
        grade.SetEpsilonU(file.ReadFloat());
    grade.SetBetaComp(file.ReadFloat());
    grade.SetBetaTens(file.ReadFloat());
    file.ReadInt();
    if (moduleVersion >= 3)
        ReadOldRebarModel(file, grade, 1);
    if (moduleVersion >= 4)
    {
        const double gamma = file.ReadFloat();
        if (std::isfinite(gamma) && gamma > 0.0)
            grade.SetGammaF(gamma);
    }
    if (moduleVersion >= 5)
        ReadOldRebarModel(file, grade, 2);
    file.ReadEnd();
    model.SetRebarMat(number, grade);
}

void ReadSteel(CPxFile& file, CPellixData& model)
{
    CMatSteel grade;
    const GradeHead head = ReadCommon(file, grade, kNewestSteel);
    grade.SetEpsilonU(head.closing);
    grade.SetFy(file.ReadFloat());
    grade.SetFu(file.ReadFloat());
    // A version 1 record ends after Fu, and EpsilonP and Eh keep the values of a new grade.
    if (head.recordVersion >= 2)
    {
        grade.SetEpsilonP(file.ReadFloat());
        grade.SetEh(file.ReadFloat());
    }
    file.ReadEnd();
    model.SetSteelMat(head.number, grade);
}

void ReadFrp(CPxFile& file, CPellixData& model)
{
    CMatFrp grade;
    const GradeHead head = ReadCommon(file, grade, kNewestFrp);
    grade.SetEpsilonU(head.closing);
    grade.SetStrength(file.ReadFloat());
    grade.SetBond(file.ReadFloat());
    if (head.recordVersion >= 2)
        grade.SetCe(file.ReadFloat());
    file.ReadEnd();
    model.SetFrpMat(head.number, grade);
}

// ---- writing ----

void WriteModelName(CPxFile& file, int model)
{
    file.WriteString(Data::MatModelString(model));
    // The name is mapped back just as ReadModelName maps it, so the number is written exactly when
    // the reader will look for it; otherwise the fields after it would be read one place off.
    if (Data::MatModelID(Data::MapMatModel(Data::MatModelString(model)), 0) > 0)
        file.WriteInt(model);
}

// An empty table is a single 0. Points go out as floats, so a double keeps only about seven
// significant digits.
void WriteTable(CPxFile& file, const Data::CTableD& table)
{
    file.WriteInt(table.NumPoints());
    if (table.empty())
        return;
    file.WriteString(Data::CUnit::DimensionString(table.XDimension()));
    file.WriteString(Data::CUnit::DimensionString(table.YDimension()));
    for (const auto& point : table.Points())
    {
        file.WriteFloat(static_cast<float>(point.x));
        file.WriteFloat(static_cast<float>(point.y));
    }
}

void WriteCurve(CPxFile& file, const CMat& grade, int state)
{
    const CMatCurveParam& curve = grade.Curve(state);
    file.WriteInt(kCurveVersion);
    file.WriteString(curve.Name());
    file.WriteInt(1);
    WriteModelName(file, curve.MatModel().CompressionId());
    WriteModelName(file, curve.MatModel().TensionId());
    file.WriteEnd();
    if (file.File().IsBinary())
    {
        // Gives the order elastic 2, 1, plastic 2, 1, failure 2, 1, which are places 0 to 5 of the
        // array in ReadCurve.
        for (int which = 0; which < 3; ++which)
            for (int sign : {2, 1})
            {
                const double strain = which == 0   ? curve.EpsilonElas(sign)
                                      : which == 1 ? curve.EpsilonPlas(sign)
                                                   : curve.EpsilonFail(sign);
                file.WriteFloat(static_cast<float>(strain));
            }
        file.WriteFloat(static_cast<float>(grade.Gamma().F(state)));
        file.WriteFloat(static_cast<float>(grade.Gamma().E(state)));
        file.WriteInt(curve.NumSegment());
        for (const CSegment& segment : curve.Segments())
        {
            // Each segment goes out as kind 1, the one that stores both ends of the strain range.
            file.WriteInt(1);
            file.WriteFloat(static_cast<float>(segment.Lower()));
            file.WriteFloat(static_cast<float>(segment.Upper()));
            file.WriteFloat(static_cast<float>(segment.A()));
            file.WriteFloat(static_cast<float>(segment.B()));
            file.WriteFloat(static_cast<float>(segment.C()));
            file.WriteEnd();
        }
    }
    file.WriteEnd();
}

// Mirror of ReadCommon. The material version written is 3, so the three constants and all four
// tables must be present, an empty table as a lone 0.
void WriteCommon(CPxFile& file, const CMat& grade, int number, int recordVersion, double closing)
{
    file.WriteInt(number);
    file.WriteInt(recordVersion);
    file.WriteInt(kNewestMaterial);
    file.WriteString(grade.Name());
    file.WriteFloat(static_cast<float>(grade.E()));
    file.WriteFloat(static_cast<float>(grade.Nu()));
    file.WriteFloat(static_cast<float>(grade.Rho()));
    file.WriteFloat(static_cast<float>(grade.Alpha()));
    WriteTable(file, grade.Table(1, 2));
    WriteTable(file, grade.Table(2, 2));
    WriteTable(file, grade.Table(1, 1));
    WriteTable(file, grade.Table(2, 1));
    file.WriteFloat(static_cast<float>(closing));
    WriteCurve(file, grade, 1);
    WriteCurve(file, grade, 2);
    file.WriteEnd();
}

void WriteConcrete(CPxFile& file, const CMatConc& grade, int number)
{
    // Stored as version 9, so Fcdt and the confining stress must follow, and Rho and Alpha must
    // not be repeated after the common part.
    WriteCommon(file, grade, number, kNewestConcrete, grade.EpsilonCult(true));
    file.WriteInt(1);
    file.WriteString(ConcTypeText(grade.Type()));
    file.WriteFloat(static_cast<float>(grade.Fc()));
    file.WriteEnd();
    file.WriteFloat(static_cast<float>(grade.Fcd()));
    file.WriteFloat(static_cast<float>(grade.Fcdc()));
    file.WriteFloat(static_cast<float>(grade.Fct()));
    file.WriteFloat(static_cast<float>(grade.Fcdt()));
    file.WriteFloat(static_cast<float>(grade.EpsilonCax(false)));
    file.WriteFloat(static_cast<float>(grade.EpsilonCtran()));
    // Stored as an integer, the form both readers of this record take.
    file.WriteInt(grade.IsLight() ? 1 : 0);
    file.WriteFloat(static_cast<float>(grade.Aggregate()));
    file.WriteFloat(0.0f);
    file.WriteFloat(static_cast<float>(grade.XoverDMax()));
    file.WriteFloat(static_cast<float>(grade.Beta()));
    file.WriteFloat(0.0f);
    file.WriteFloat(static_cast<float>(grade.Shrink()));
    file.WriteFloat(static_cast<float>(grade.ConfiningStress()));
    file.WriteEnd();
}

void WriteRebar(CPxFile& file, const CMatRebar& grade, int number)
{
    // Record version 10 obliges this writer to put out the type name, Khard, Xi and FrpCe, which
    // ReadRebar expects from versions 9, 8, 8 and 9 on.
    WriteCommon(file, grade, number, kNewestRebar, grade.EpsilonU());
    file.WriteString(Data::BarTypeString(grade.Type()));
    file.WriteFloat(static_cast<float>(grade.Fy()));
    file.WriteFloat(static_cast<float>(grade.Khard()));
    file.WriteFloat(static_cast<float>(grade.Fyd()));
    file.WriteFloat(static_cast<float>(grade.Fydc()));
    file.WriteFloat(static_cast<float>(grade.Flim()));
    file.WriteFloat(static_cast<float>(grade.EpsilonPlas()));
    file.WriteFloat(static_cast<float>(grade.BetaComp()));
    file.WriteFloat(static_cast<float>(grade.BetaTens()));
    file.WriteFloat(static_cast<float>(grade.Eta1()));
    file.WriteFloat(static_cast<float>(grade.Eta2()));
    file.WriteFloat(static_cast<float>(grade.K1()));
    file.WriteFloat(static_cast<float>(grade.Xi()));
    file.WriteFloat(static_cast<float>(grade.FrpCe()));
    file.WriteEnd();
}

void WriteSteel(CPxFile& file, const CMatSteel& grade, int number)
{
    // Version 2 makes ReadSteel expect EpsilonP and Eh after Fu.
    WriteCommon(file, grade, number, kNewestSteel, grade.EpsilonU());
    file.WriteFloat(static_cast<float>(grade.Fy()));
    file.WriteFloat(static_cast<float>(grade.Fu()));
    file.WriteFloat(static_cast<float>(grade.EpsilonP()));
    file.WriteFloat(static_cast<float>(grade.Eh()));
    file.WriteEnd();
}

void WriteFrp(CPxFile& file, const CMatFrp& grade, int number)
{
    WriteCommon(file, grade, number, kNewestFrp, grade.EpsilonU());
    file.WriteFloat(static_cast<float>(grade.Strength()));
    file.WriteFloat(static_cast<float>(grade.Bond()));
    file.WriteFloat(static_cast<float>(grade.Ce()));
    file.WriteEnd();
}

// Reads `count` grades with `read`, or writes the model's first `count` user grades (as far as
// there are) under `key` with `write`. Answers the module result.
template <class Read, class Write>
int GradeModule(CPxFile& file, Data::Key key, int moduleVersion, int count, int available,
                Read&& read, Write&& write, bool closingMark)
{
    CPellixData* model = file.PellixData();
    if (IsReading(file))
    {
        if (model == nullptr)
            return 3;
        // Only a ModuleResult is turned into an answer here; other exceptions pass through to the
        // caller.
        try
        {
            for (int i = 0; i < count; ++i)
                read(*model);
        }
        catch (const ModuleResult& result)
        {
            return result.result;
        }
        // The reader takes what follows the last grade (one more end mark) with the module.
        file.ReadToEnd(Data::FileIO::SCOPE_MODULE);
        return 0;
    }
    // A count of 5 with 3 grades in the model writes 3, and the header gets that 3. With nothing
    // to write, not even a header goes out.
    const int written = count < available ? count : available;
    if (model == nullptr || written <= 0)
        return 0;
    file.File().WriteHeader(
        ModuleRecordHeaderWithCount(key, Util::CVersion(moduleVersion, moduleVersion), written,
                                    Storage<KavroString<wchar_t>>(JSON_NAME_PELLIX)),
        false);
    for (int i = 1; i <= written; ++i)
        write(i);
    // Concrete alone asks for this extra mark; on reading, ReadToEnd takes it.
    if (closingMark)
        file.WriteEnd();
    return 0;
}

} // namespace

int CPxFile::Concrete(int count)
{
    // Without a model this is 0, so GradeModule writes nothing and the write step, which uses
    // m_data directly, is not run.
    const int available = m_data != nullptr ? m_data->NumConcMat() : 0;
    return GradeModule(
        *this, 400201, kConcreteModuleVersion, count, available,
        [this](CPellixData& model) { ReadConcrete(*this, model); },
        [this](int i) { WriteConcrete(*this, m_data->ConcMat(i), i); }, true);
}

int CPxFile::Rebar(int count)
{
    const int available = m_data != nullptr ? m_data->NumRebarMat() : 0;
    const int version = FileVersion();
    return GradeModule(
        *this, 400202, kRebarModuleVersion, count, available,
        [this, version](CPellixData& model)
        {
            // The choice rests on the module's version, known before the first record; the version
            // inside a record is looked at only by the reader of the new layout.
            if (version >= kFirstRebarLayout)
                ReadRebar(*this, model);
            else
                ReadOldRebar(*this, model, version);
        },
        [this](int i) { WriteRebar(*this, m_data->RebarMat(i), i); }, false);
}

int CPxFile::Steel(int count)
{
    const int available = m_data != nullptr ? m_data->NumSteelMat() : 0;
    return GradeModule(
        *this, 400204, kSteelModuleVersion, count, available,
        [this](CPellixData& model) { ReadSteel(*this, model); },
        [this](int i) { WriteSteel(*this, m_data->SteelMat(i), i); }, false);
}

int CPxFile::FRPolymer(int count)
{
    const int available = m_data != nullptr ? m_data->NumFrpMat() : 0;
    return GradeModule(
        *this, 400205, kFrpModuleVersion, count, available,
        [this](CPellixData& model) { ReadFrp(*this, model); },
        [this](int i) { WriteFrp(*this, m_data->FrpMat(i), i); }, false);
}

// Reinforcement has no stored code here, and a code that is not listed gives MAT_NOTFOUND.
MatType CPxFile::MapMatType(int stored)
{
    switch (stored)
    {
    case 0:
        return MAT_CONCRETE;
    case 1:
        return MAT_STEEL;
    case 2:
        return MAT_FRP;
    case 100:
        return MAT_REFERENCE;
    default:
        return MAT_NOTFOUND;
    }
}

int CPxFile::MatConcrete(int)
{
    return 0;
}

int CPxFile::MatRebar(int)
{
    return 0;
}

int CPxFile::MatSteel(int)
{
    return 0;
}

int CPxFile::MatFrp(int)
{
    return 0;
}

int CPxFile::MaterialDesign(int)
{
    return 3;
}

// ---- grade references ----

int CPxFile::CodeGradeNumber(MatType type, const KavroString<wchar_t>& name) const
{
    if (m_data == nullptr)
        return 0;
    // A generic lambda, so that one search serves all four tables. It returns a position from 1
    // up, leaving 0 for a name that is not found; with equal names the first one wins.
    const auto find = [&name](const auto& table)
    {
        for (size_t k = 0; k < table.size(); ++k)
            if (table[k].Name() == name)
                return static_cast<int>(k) + 1;
        return 0;
    };
    switch (type)
    {
    case MAT_CONCRETE:
        return find(m_data->CodeConcMat());
    case MAT_REINFORCEMENT:
        return find(m_data->CodeRebarMat());
    case MAT_STEEL:
        return find(m_data->CodeSteelMat());
    case MAT_FRP:
        return find(m_data->CodeFrpMat());
    default:
        return 0;
    }
}

// Turns a negative reference into the name of a code grade: -1 is the first grade of the table, so
// -3 gives table[2]. A reference of 0 or above names no code grade and gives an empty name, as
// does one past the end of the table.
KavroString<wchar_t> CPxFile::CodeGradeName(MatType type, int reference) const
{
    if (m_data == nullptr || reference >= 0)
        return {};
    const auto name = [reference](const auto& table) -> KavroString<wchar_t>
    {
        const long long k = -static_cast<long long>(reference);
        if (k > static_cast<long long>(table.size()))
            return {};
        return table[static_cast<size_t>(k) - 1].Name();
    };
    switch (type)
    {
    case MAT_CONCRETE:
        return name(m_data->CodeConcMat());
    case MAT_REINFORCEMENT:
        return name(m_data->CodeRebarMat());
    case MAT_STEEL:
        return name(m_data->CodeSteelMat());
    case MAT_FRP:
        return name(m_data->CodeFrpMat());
    default:
        return {};
    }
}

// Notes the grade for ShowGradeMessages and returns the reference to use in its place, so reading
// can go on.
int CPxFile::UnresolvedGrade(MatType type, const KavroString<wchar_t>& what)
{
    m_gradeMessages.push_back(KavroString<wchar_t>(KindName(type)) + L" grade \"" + what + L"\"");
    return kUnresolvedGrade;
}

void CPxFile::ShowGradeMessages() const
{
    if (m_gradeMessages.empty())
        return;
    KavroString<wchar_t> text(kUnresolvedTitle);
    // The loop runs one step past the ten listed grades to add the dots: 12 messages give ten
    // names and one line of dots, exactly 10 give no dots.
    for (size_t i = 0; i < m_gradeMessages.size() && i <= kListedGrades; ++i)
        text += i < kListedGrades ? L"\n\t" + m_gradeMessages[i] : KavroString<wchar_t>(L"\n\t...");
    AfxMessageBox(text.c_str(), MB_OK);
}

// Passes on the references that can be kept: those of 0 and above, which name no code grade, and
// negative ones within the table. Without a model nothing can be checked, so the reference stays
// as it is.
int CPxFile::CheckedCodeGrade(MatType type, int reference, const KavroString<wchar_t>& what)
{
    if (m_data == nullptr || reference >= 0)
        return reference;
    int count = 0;
    switch (type)
    {
    case MAT_CONCRETE:
        count = m_data->NumCodeConcMat();
        break;
    case MAT_REINFORCEMENT:
        count = m_data->NumCodeRebarMat();
        break;
    case MAT_STEEL:
        count = m_data->NumCodeSteelMat();
        break;
    case MAT_FRP:
        count = m_data->NumCodeFrpMat();
        break;
    default:
        return reference;
    }
    // With 5 code grades, -5 is kept and -6 is unresolved; the long long lets the lowest int be
    // negated without overflow.
    return -static_cast<long long>(reference) <= count ? reference : UnresolvedGrade(type, what);
}

} // namespace Kavro
