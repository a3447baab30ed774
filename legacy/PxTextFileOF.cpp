/*
 * Carries a CPellixData model to a text of keyword lines and back. Each record method hands Record
 * two lambdas, one that reads the line's fields into the model and one that writes them, and the
 * two must keep the same field order. On reading, Dispatch picks the method by keyword; on
 * writing, WriteModules asks for numbered modules and WriteModule calls the same methods. A
 * section is spread over SECTION, SECT_COVER, SECT_LINK and SECT_BAR: the first sets a new
 * section, the others change a copy of what the model holds and store it again. m_sectionOffset,
 * set while a SECTION line is read, shifts the file's section numbers for those that follow.
 */
#include "legacy/PxTextFileOF.h"

#include "VmData/CBarInput.h"
#include "VmData/CMatModel.h"
#include "VmData/CRebar.h"
#include "VmData/Enums.h"
#include "VmUtil/ListSeparator.h"
#include "VmUtil/StringConv.h"
#include "legacy/PellixData.h"
#include "legacy/Spec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Kavro
{

using String = KavroString<wchar_t>;
using Data::CTableD;
using Data::CUnit;
using Data::Design::CMatConc;
using Data::Design::CMatModel;
using Data::Design::CMatRebar;
using LegacyData::CPellixData;

namespace
{

// Ends the reading or writing of a record whose data cannot be taken. Being noreturn, it can close
// an else branch or a switch default without a return after it.
[[noreturn]] void Refuse()
{
    throw std::runtime_error("");
}

/// The unit kinds of the UNIT record, in the order of its fields; temperature follows them, so
/// that a line of the older form, which ends before it, still reads.
constexpr int kUnitRecordKinds[] = {1, 2, 6, 7, 3, 9, 13, 5};

// The model names CheckMaterialModel lets through to a CONCRETE line. Only the writer consults
// them; the reader goes by Data::MatModelID, so a name added here must also be one that MatModelID
// knows.
constexpr const wchar_t* kModelKeywords[] = {
    L"VOID",       L"EXPLICIT",        L"EXPLICIT_ENV",  L"LINEAR",        L"ELAS_PLAS",
    L"ELAS_HARD",  L"NO_COMPRESSION",  L"PRESTRESS",     L"PROG_YIELD",    L"BS5400_BAR",
    L"PARK",       L"ASTM_STRAND",     L"ELAS_PLAS_TEN", L"RECT_PARABOLA", L"RECTANGLE",
    L"BILINEAR",   L"POPOVICS",        L"FIB_SCHEMATIC", L"RECT_AISC",     L"BS8110_PT2",
    L"NO_TENSION", L"INTERPOLATED",    L"TR59",          L"PD6687",        L"EC2_CONFINED",
    L"MANDER",     L"MANDER_CONFINED", L"RIGID_PLAS",
};

// Written in place of a name missing from kModelKeywords, and itself one of them.
constexpr const wchar_t* kFallbackModel = L"RECT_PARABOLA";

/// Models whose curve is a table of points and goes with the model's field.
bool HasTable(int model)
{
    // ModelText asks this before adding a curve, so a table held beside any other model is not
    // written to a CONCRETE line.
    return model == Data::MATMODEL_EXPLICIT || model == Data::MATMODEL_EXPLICIT_ENV;
}

/// "%.5g" of the C locale.
String Number5(double value)
{
    // std::to_chars takes no notice of the locale, so the decimal mark is a point on any machine:
    // 0.0035 gives "0.0035" and 123456 gives "1.2346e+05". Five digits with sign and exponent stay
    // far below 64 characters.
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 5);
    // std::to_chars writes no terminating null, so the length has to come from result.ptr.
    return to_wstring(std::string_view(text, static_cast<size_t>(result.ptr - text)));
}

/// A model field read: the model before the first ":", the curve after it.
struct ModelField
{
    // Stays 0 when the field names no known model, since ParseModelField passes 0 as the answer
    // for an unknown name.
    int model = 0;
    // Made with the same pair of unit kinds, 13 and 7, that ParseModelField gives TableFromString;
    // the writers take the kinds from the table itself.
    CTableD table{13, 7};
};

// Splits at the first colon only. "EXPLICIT:(0,0) (0.002,30)" gives the model of EXPLICIT and a
// curve of two points; a plain "LINEAR" has no colon, so its curve text is empty and the table
// stays without points.
ModelField ParseModelField(const String& text)
{
    ModelField field;
    const auto colon = text.find(L':');
    const String name = colon == String::npos ? text : text.Left(static_cast<int>(colon));
    field.model = Data::MatModelID(TrimView(name), 0);
    const String curve = colon == String::npos ? String() : text.Mid(static_cast<int>(colon) + 1);
    // A curve that cannot be read keeps the points before the fault; the grade is still read.
    TableFromString(curve, CUnit(), 13, 7, field.table);
    return field;
}

String ModelText(const String& name, int model, const CTableD& table)
{
    if (!HasTable(model))
        return name;
    // Writer and ParseModelField both use a default CUnit, so the curve's numbers do not depend on
    // the units chosen in the UNIT record. Changing one side alone would rescale curves on each
    // round trip.
    return name + L":" + TableString(table, CUnit(), table.XDimension(), table.YDimension());
}

} // namespace

// ---------------------------------------------------------------- curve text

String TableString(const CTableD& points, const CUnit& units, int xKind, int yKind)
{
    const String separator = ListSeparator();
    // Only the first character of the list separator is used, with a semicolon when there is none.
    // The reading overload makes the same choice.
    return TableString(points, units, xKind, yKind, separator.empty() ? L';' : separator[0]);
}

// Multiplies each value by its axis factor, where TableFromString divides, so both need the same
// units and kinds. With factors of 1 and a comma, the points 0, 0 and 0.002, 30 become "(0,0)
// (0.002,30)"; the blank after the last bracket is trimmed off.
String TableString(const CTableD& points, const CUnit& units, int xKind, int yKind,
                   wchar_t listSeparator)
{
    const double fx = units.Conversion(xKind);
    const double fy = units.Conversion(yKind);
    String text;
    for (const auto& point : points)
    {
        text += L'(';
        text += Number5(point.x * fx);
        text += listSeparator;
        text += Number5(point.y * fy);
        text += L") ";
    }
    return text.Trim();
}

bool TableFromString(const String& text, const CUnit& units, int xKind, int yKind, CTableD& points)
{
    const String separator = ListSeparator();
    return TableFromString(text, units, xKind, yKind, points,
                           separator.empty() ? L';' : separator[0]);
}

// Reads points until the text is used up. False means a malformed point was met, and the points
// before it remain in the table; blank text is a valid empty table and gives true.
bool TableFromString(const String& text, const CUnit& units, int xKind, int yKind, CTableD& points,
                     wchar_t listSeparator)
{
    // Cleared before anything can fail, so the caller's old points never mix with new ones.
    points.clear();
    String rest = text;
    rest.Trim();
    rest.Replace(L"\"", L"");
    if (rest.empty())
        return true;
    // The text itself decides before the caller's separator does, so a file written under another
    // list setting can still be read. A semicolon anywhere wins; failing that, a point or comma
    // means the comma separates, as in "(0.002,30)"; only a text with none of these, such as
    // "(1|2)", relies on listSeparator.
    wchar_t separator = listSeparator;
    if (rest.find(L';') != String::npos)
        separator = L';';
    else if (rest.find_first_of(L".,") != String::npos)
        separator = L',';
    const double fx = units.Conversion(xKind);
    const double fy = units.Conversion(yKind);
    // Reads one coordinate into the model's units. Infinities and NaN are turned down as text, and
    // the quotient is tested again because a tiny or zero factor can make a finite number
    // overflow.
    const auto number = [](std::wstring_view field, double factor, double& value)
    {
        double read = 0.0;
        if (!StringTo(TrimView(field), read) || !std::isfinite(read))
            return false;
        value = read / factor;
        return std::isfinite(value);
    };
    // Each turn cuts one point off the front of the text, up to and including its closing bracket,
    // so the loop ends either on blanks or on a fault.
    for (;;)
    {
        const auto first = rest.find_first_not_of(L" \t\r\n");
        if (first == String::npos)
            break;
        rest.erase(0, first);
        const auto open = rest.find(L'(');
        const auto split = rest.find(separator);
        const auto close = rest.find(L')');
        // The three marks must all be present and in the order bracket, separator, bracket. This
        // also keeps the two lengths computed below from wrapping, as they are unsigned.
        if (open == String::npos || split == String::npos || close == String::npos ||
            open > split || split > close)
            return false;
        double x = 0.0;
        double y = 0.0;
        // A view into rest, so it must not be used after the erase further down. In "(0.002,30)"
        // the marks stand at 0, 6 and 9, which gives five characters from 1, "0.002", and two from
        // 7, "30".
        const std::wstring_view view(rest);
        if (!number(view.substr(open + 1, split - open - 1), fx, x) ||
            !number(view.substr(split + 1, close - split - 1), fy, y))
            return false;
        points.Add(x, y);
        rest.erase(0, close + 1);
    }
    return true;
}

// ---------------------------------------------------------------- the object

CPxTextFileOF::CPxTextFileOF()
{
    m_modelKeywords.assign(std::begin(kModelKeywords), std::end(kModelKeywords));
}

CPxTextFileOF::~CPxTextFileOF() = default;

// Compares exactly, case included, and never fails: a name outside the list, an empty one too,
// comes back as the fallback.
String CPxTextFileOF::CheckMaterialModel(const String& name) const
{
    for (const auto& keyword : m_modelKeywords)
        if (keyword == name)
            return name;
    return kFallbackModel;
}

// Chooses the record method for a key; the key must match in upper case as spelled here. An
// unlisted key answers Unknown and no field of its line is taken here.
CPxTextFileBase::KeyAction CPxTextFileOF::Dispatch(const String& key, int index)
{
    if (key == L"END")
        return KeyAction::End;
    // Sections gets the caller's index, where -1 means to append. The other section records get
    // index 0, so they go by the number in their own line. The reading lambdas do not use the
    // position, hence the 0 for it.
    if (key == L"SECTION")
        Sections(index, 0);
    else if (key == L"SECT_COVER")
        SecCover(0, 0);
    else if (key == L"SECT_LINK")
        SecLink(0, 0);
    else if (key == L"SECT_BAR")
        SecGroup(0, 0);
    else if (key == L"REBAR")
        Rebar(0);
    else if (key == L"TITLE")
        Title();
    else if (key == L"PELLIX_SPEC")
        Spec();
    else if (key == L"DES_CODE")
        DesCode();
    else if (key == L"UNIT")
        Units();
    else if (key == L"CONCRETE")
        Concrete(0);
    else if (key == L"SEC_FORCE")
        Loads(index);
    else
        return KeyAction::Unknown;
    return KeyAction::Handled;
}

// Asks for the general records first, then sections, concrete grades, reinforcement grades and
// loads. Positions count from 1 up to and including each total. A section number in that range
// need not exist, which WriteModule checks.
void CPxTextFileOF::WriteModules()
{
    RequireModule(400000, 0);
    RequireModule(400015, 0);
    RequireModule(400012, 0);
    RequireModule(400002, 0);
    auto& model = Model();
    for (int i = 1; i <= model.NumSection(); ++i)
        RequireModule(400106, i);
    for (int i = 1; i <= model.NumConcMat(); ++i)
        RequireModule(400201, i);
    for (int i = 1; i <= model.NumRebarMat(); ++i)
        RequireModule(400202, i);
    for (int i = 1; i <= model.NumLoad(); ++i)
        RequireModule(400411, i);
}

// Translates between two conventions: the record methods answer 0 for success, while this returns
// 1 when the module was done and 0 when it failed or its number is unknown.
int CPxTextFileOF::WriteModule(int module, int index)
{
    int answer = 0;
    switch (module)
    {
    case 400000:
        answer = Title();
        break;
    case 400002:
        answer = DesCode();
        break;
    case 400012:
        answer = Spec();
        break;
    case 400015:
        answer = Units();
        break;
    case 400106:
    {
        // A section that does not exist has no positions, so the loop is skipped, answer stays 0
        // and the module counts as done with nothing written.
        const int positions = m_data != nullptr && m_data->SectionExist(index)
                                  ? m_data->Section(index).NumSpanPos()
                                  : 0;
        // Stops at the first position whose SECTION record fails.
        for (int p = 0; p < positions && answer == 0; ++p)
        {
            answer = Sections(index, p);
            if (answer == 0)
            {
                // These come after the SECTION line because reading that line stores a fresh
                // section; cover, links or bars read earlier would be replaced by it. Their
                // answers are not looked at, so only the SECTION record decides the module's
                // result.
                SecCover(index, p);
                SecLink(index, p);
                SecGroup(index, p);
            }
        }
        break;
    }
    case 400201:
        answer = Concrete(index);
        break;
    case 400202:
        answer = Rebar(index);
        break;
    case 400411:
        answer = Loads(index);
        break;
    default:
        return 0;
    }
    return answer == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- fields

double CPxTextFileOF::ReadFloat()
{
    return ReadDouble();
}

Vec2<double> CPxTextFileOF::ReadVdouble2()
{
    // Two statements, not two arguments of the constructor call: C++ leaves the order in which
    // arguments are evaluated open, so x and y could otherwise be read the wrong way round.
    const double x = ReadFloat();
    const double y = ReadFloat();
    return Vec2<double>(x, y);
}

void CPxTextFileOF::WriteFloat(double value)
{
    WriteDouble(value);
}

void CPxTextFileOF::WriteVsingle2(Vec2<float> value)
{
    WriteFloat(value.x);
    WriteFloat(value.y);
}

namespace
{

/// Names of the code grades of a type, in order.
std::vector<String> CodeGradeNames(CPellixData& model, MatType type)
{
    // The order matters more than the names: the entry at place k stands for the code grade with
    // reference -(k + 1), in ReadMaterial and WriteMaterial alike. Types other than these four
    // give an empty list.
    std::vector<String> names;
    // A generic lambda, so that one body serves the tables of all four grade types.
    const auto add = [&names](const auto& table)
    {
        for (const auto& grade : table)
            names.push_back(grade.Name());
    };
    switch (type)
    {
    case MAT_STEEL:
        add(model.CodeSteelMat());
        break;
    case MAT_CONCRETE:
        add(model.CodeConcMat());
        break;
    case MAT_FRP:
        add(model.CodeFrpMat());
        break;
    case MAT_REINFORCEMENT:
        add(model.CodeRebarMat());
        break;
    default:
        break;
    }
    return names;
}

} // namespace

// Turns a field into a grade reference: negative for a code grade, positive for a user grade, 0
// for none. Names are tried first, then the text is read as a number.
int CPxTextFileOF::ReadMaterial(MatType type)
{
    const String text = ReadString(true);
    if (IsGradeType(type) && !text.empty() && m_data != nullptr)
    {
        // A name in the file is what the writer gives a code grade, so code grades come first;
        // user grades by name are for texts written by hand.
        const auto codes = CodeGradeNames(*m_data, type);
        // The first code grade becomes -1 and the third -3, so that no code grade meets 0, which
        // means no grade.
        for (size_t k = 0; k < codes.size(); ++k)
            if (EqualNoCase(codes[k], text))
                return -static_cast<int>(k) - 1;
        const int count = m_data->NumMat(type);
        for (int i = 1; i <= count; ++i)
            if (EqualNoCase(m_data->MatName(type, i), text))
                return i;
    }
    // Reached when no name matched, or when the type has no grades. Text that is not a number
    // either gives 0 and is not refused.
    int number = 0;
    if (!StringTo(text, number))
        return 0;
    return number;
}

void CPxTextFileOF::WriteMaterial(int ref, MatType type)
{
    // User grades go out by number, not by name, whatever the type.
    if (ref > 0)
    {
        WriteInt(ref);
        return;
    }
    if (!IsGradeType(type))
        return;
    const auto codes = CodeGradeNames(Model(), type);
    // Widened before the sign is changed, since negating the smallest int would overflow. A
    // reference of -3 gives k = 3 and so codes[2]; 0 gives k = 0, which fails the range test and
    // is written as the number 0.
    const auto k = static_cast<size_t>(-static_cast<long long>(ref));
    if (k >= 1 && k <= codes.size() && !codes[k - 1].empty())
        WriteString(codes[k - 1], false);
    else
        WriteInt(ref); // names no grade: its number reads back as it is
}

// ---------------------------------------------------------------- file records

int CPxTextFileOF::Title()
{
    return Record(
        [this](CPellixData& model)
        {
            // Filled apart and set in one step, so the model keeps its old titles if a field
            // throws on the way.
            CTitles titles;
            titles.SetJobTitle(ReadString(false));
            titles.SetSubTitle(ReadString(false));
            titles.SetCalcHeading(ReadString(false));
            titles.SetJobNumber(ReadString(false));
            titles.SetInitials(ReadString(false));
            model.SetTitle(titles);
        },
        [this](CPellixData& model)
        {
            const CTitles& titles = model.Title();
            WriteKey(L"TITLE");
            WriteString(titles.JobTitle(), false);
            WriteString(titles.SubTitle(), false);
            WriteString(titles.CalcHeading(), false);
            WriteString(titles.JobNumber(), false);
            WriteString(titles.Initials(), false);
            WriteStr(L"\n");
        });
}

int CPxTextFileOF::Spec()
{
    return Record(
        [this](CPellixData& model)
        {
            // Starts from a default specification and replaces the model's own, so settings the
            // line has no field for do not survive a read.
            Data::Pellix::CSpec spec;
            spec.SetBendingAxes(Data::BendOpID(ReadString(true), 0));
            spec.SetCover(ReadFloat());
            spec.SetCoverCnom(ReadBool());
            spec.SetSurfTol(ReadFloat());
            spec.SetAggregate(ReadFloat());
            spec.SetStrip(ReadBool());
            spec.SetBeta(ReadFloat());
            spec.SetK(ReadFloat());
            // The line has no field for this option, so each read sets the same one.
            spec.SetPhiOption(Data::PHI_ACI318);
            model.SetSpecPellix(spec);
        },
        [this](CPellixData& model)
        {
            const auto spec = model.SpecPellix();
            WriteKey(L"PELLIX_SPEC");
            WriteString(Data::BendOpString(spec.BendingAxes()), false);
            WriteFloat(spec.Cover());
            WriteBool(spec.CoverCnom());
            WriteFloat(spec.SurfTol());
            WriteFloat(spec.Aggregate());
            WriteBool(spec.Strip());
            WriteFloat(spec.Beta());
            WriteFloat(spec.K());
            WriteStr(L"\n");
        });
}

int CPxTextFileOF::DesCode()
{
    return Record(
        [this](CPellixData& model)
        {
            Data::Design::CConcCode code(0, -1);
            // A code name that is not recognised refuses the record before the model's design code
            // is touched.
            if (!code.SetCode(ReadString(false)))
                Refuse();
            // The country abbreviation is taken off the line and dropped; the name alone selects
            // the code.
            ReadString(false);
            model.SetDesignCode(code);
        },
        [this](CPellixData& model)
        {
            const auto code = model.DesignCode();
            WriteKey(L"DES_CODE");
            WriteString(code.String(), false);
            WriteString(code.CountryAbbrev(), false);
            WriteStr(L"\n");
        });
}

int CPxTextFileOF::Units()
{
    return Record(
        [this](CPellixData& model)
        {
            CUnit units;
            // Reader and writer run over the same array, so the order of the fields cannot drift
            // apart. A change to the array changes the file format.
            for (const int kind : kUnitRecordKinds)
                units.SetCurSel(kind, units.FindUnit(kind, ReadString(false)));
            model.SetUnits(units);
        },
        [this](CPellixData& model)
        {
            WriteKey(L"UNIT");
            for (const int kind : kUnitRecordKinds)
                WriteString(model.Units().UnitString(kind, false), false);
            WriteStr(L"\n");
        });
}

// ---------------------------------------------------------------- grades

int CPxTextFileOF::Concrete(int index)
{
    // The fields of a grade are read in one pass into a new CMatConc, which replaces the stored
    // one at the end. A grade refused halfway leaves the model's grade as it was.
    return Record(
        [this, index](CPellixData& model)
        {
            const int number =
                RecordNumber(ReadInt(), index, model.NumConcMat(), CPellixData::kMaxPosition);
            CMatConc grade;
            // Names keep their case: they are written quoted and come back as written.
            grade.SetName(ReadString(false));
            const String type = ReadString(true);
            // Two spellings are read for a cylinder, but CYL is the one written, for any type
            // other than 0.
            if (type == L"CUBE")
                grade.SetType(0);
            else if (type == L"CYL" || type == L"CYLINDER")
                grade.SetType(1);
            else
                throw std::runtime_error("Undefined grade type");
            grade.SetFc(ReadFloat());
            grade.SetFct(ReadFloat());
            grade.SetFcdt(ReadFloat());
            grade.SetE(ReadFloat());
            grade.SetEpsilonCult(ReadFloat(), true);
            grade.SetGammaF(ReadFloat());
            // Four model fields follow, compression before tension for state 1 and then the same
            // for state 2. In the table calls 2 stands for compression and 1 for tension.
            for (const int state : {1, 2})
            {
                const ModelField compression = ParseModelField(ReadString(false));
                const ModelField tension = ParseModelField(ReadString(false));
                grade.SetModelInfo(state, CMatModel::FromInts(compression.model, tension.model));
                grade.SetTable(state, 2, compression.table);
                grade.SetTable(state, 1, tension.table);
            }
            // A line with nothing in this field is taken as normal weight; an unknown word is
            // refused, not guessed at.
            const String weight = ReadString(true);
            if (weight.empty() || weight == L"NORM" || weight == L"NORMAL")
                grade.SetLight(false);
            else if (weight == L"LIGHT" || weight == L"LIGHTWEIGHT")
                grade.SetLight(true);
            else
                Refuse();
            grade.SetRho(ReadFloat());
            grade.SetNu(ReadFloat());
            grade.SetAlpha(ReadFloat());
            grade.SetAggregate(ReadFloat());
            grade.SetBeta(ReadFloat());
            model.SetConcMat(number, grade);
        },
        [this, index](CPellixData& model)
        {
            const CMatConc& grade = model.ConcMat(index);
            WriteKey(L"CONCRETE");
            WriteInt(index);
            WriteString(grade.Name(), true);
            WriteString(grade.Type() != 0 ? L"CYL" : L"CUBE", false);
            WriteFloat(grade.Fc());
            WriteFloat(grade.Fct());
            WriteFloat(grade.Fcdt(true));
            WriteFloat(grade.E());
            WriteFloat(grade.EpsilonCult(true));
            WriteFloat(grade.Gamma().F(1));
            for (const int state : {1, 2})
            {
                // Compression, 2, goes before tension, 1, because the reader takes them in that
                // order; sorting the pair would swap the two models on reading.
                for (const int sign : {2, 1})
                {
                    const int id = sign == 2 ? grade.ModelInfo(state).CompressionId()
                                             : grade.ModelInfo(state).TensionId();
                    // The name passes through CheckMaterialModel, but whether a curve is added
                    // depends on id, not on the name that came back.
                    WriteString(ModelText(CheckMaterialModel(Data::MatModelString(id)), id,
                                          grade.Table(state, sign)),
                                false);
                }
            }
            WriteString(grade.IsLight() ? L"LIGHT" : L"NORM", false);
            WriteFloat(grade.Rho());
            WriteFloat(grade.Nu());
            WriteFloat(grade.Alpha());
            WriteFloat(grade.Aggregate());
            WriteFloat(grade.Beta());
            WriteStr(L"\n");
        });
}

namespace
{

/// A compression model field of REBAR: the keyword, or the number for a model without one.
String CompressionText(int model)
{
    // The number form keeps a model without a keyword from being lost; CompressionFromText accepts
    // it again.
    const String keyword = Data::MatModelString(model);
    return keyword.empty() ? StringFrom(model) : keyword;
}

int CompressionFromText(const String& text, int tension)
{
    if (text.empty())
        return tension; // a line of the older form: one model for both signs
    // Here -1 marks an unknown keyword, where ParseModelField uses 0, because 0 is a valid model
    // number and the text may still be a number. That number must lie between 0 and kMatModelLast,
    // both included, or the record is refused.
    const int model = Data::MatModelID(text, -1);
    if (model != -1)
        return model;
    int number = 0;
    if (!StringTo(text, number) || number < 0 || number > Data::kMatModelLast)
        Refuse();
    return number;
}

} // namespace

int CPxTextFileOF::Rebar(int index)
{
    return Record(
        [this, index](CPellixData& model)
        {
            const int number =
                RecordNumber(ReadInt(), index, model.NumRebarMat(), CPellixData::kMaxPosition);
            CMatRebar grade(1);
            grade.SetName(ReadString(false));
            grade.SetFy(ReadFloat());
            grade.SetE(ReadFloat());
            grade.SetEpsilonU(ReadFloat());
            grade.SetGammaF(ReadFloat());
            grade.SetGammaE(ReadFloat());
            // Keeps the tension models of both states until the end of the line, where the
            // compression fields stand after xi.
            int tension[2] = {0, 0};
            for (const int state : {1, 2})
            {
                // One field serves both signs: its keyword is the tension model, while the curve
                // behind the colon belongs to compression and goes to table 2.
                const ModelField field = ParseModelField(ReadString(false));
                CMatModel info(0);
                info.SetCompression(static_cast<Data::MatModel>(field.model));
                info.SetTension(static_cast<Data::MatModel>(field.model));
                grade.SetTable(state, 2, field.table);
                // Sets the same model for both signs for the moment; the loop after xi sets the
                // pair again with the compression model of its own.
                grade.SetModelInfo(state, info);
                tension[state - 1] = field.model;
            }
            const double xi = ReadFloat();
            // A zero factor is read as 1.0, so a line that holds 0 here does not cancel what it
            // multiplies.
            grade.SetXi(xi == 0.0 ? 1.0 : xi);
            // The compression models follow when they differ from the tension models.
            for (const int state : {1, 2})
            {
                const int compression = CompressionFromText(ReadString(false), tension[state - 1]);
                grade.SetModelInfo(state, CMatModel::FromInts(compression, tension[state - 1]));
            }
            model.SetRebarMat(number, grade);
        },
        [this, index](CPellixData& model)
        {
            const CMatRebar& grade = model.RebarMat(index);
            WriteKey(L"REBAR");
            WriteInt(index);
            WriteString(grade.Name(), true);
            WriteFloat(grade.Fy());
            WriteFloat(grade.E());
            WriteFloat(grade.EpsilonU());
            WriteFloat(grade.Gamma().F(1));
            WriteFloat(grade.Gamma().E(1));
            for (const int state : {1, 2})
            {
                const auto& info = grade.ModelInfo(state);
                String text = Data::MatModelString(info.TensionId());
                // The curve is added when the compression model is explicit, even though the name
                // before it is the tension model's. With a comma as separator this can give
                // "ELAS_PLAS:(0,0) (0.002,400)", and the reader keeps the points whatever the name
                // is.
                if (info.CompressionId() == Data::MATMODEL_EXPLICIT)
                {
                    const CTableD& table = grade.Table(state, 2);
                    text +=
                        L":" + TableString(table, CUnit(), table.XDimension(), table.YDimension());
                }
                WriteString(text, false);
            }
            WriteFloat(grade.Xi());
            // Written even when they equal the tension models, so a line from this writer does not
            // depend on the rule for empty fields.
            for (const int state : {1, 2})
                WriteString(CompressionText(grade.ModelInfo(state).CompressionId()), false);
            WriteStr(L"\n");
        });
}

int CPxTextFileOF::Loads(int index)
{
    return Record(
        [this, index](CPellixData& model)
        {
            const int number =
                RecordNumber(ReadInt(), index, model.NumLoad(), CPellixData::kMaxPosition);
            Data::CSecLoad load;
            load.SetLoadCase(ReadInt());
            // The two words SECTION and FORCE that the writer puts here are read and dropped, only
            // to reach the fields behind them.
            ReadString(false);
            ReadString(false);
            // The section and the name take the places older lines hold 0 and nothing in.
            load.SetSection(ReadInt());
            // Values 0, 1 and 2 are written below as the axial part and the x and y curvature
            // parts, so this order is fixed by the file.
            for (int k = 0; k < 3; ++k)
                load.Plane().SetValue(k, ReadDouble());
            load.SetName(ReadString(false));
            model.SetLoad(number, load);
        },
        [this, index](CPellixData& model)
        {
            // Tested before WriteKey, so a load that does not exist leaves no half-written line
            // behind.
            if (!model.LoadExist(index))
                Refuse();
            const Data::CSecLoad& load = model.Load(index);
            WriteKey(L"SEC_FORCE");
            WriteInt(index);
            WriteInt(load.LoadCase());
            WriteString(L"SECTION", false);
            WriteString(L"FORCE", false);
            WriteInt(load.Section());
            WriteDouble(load.Plane().Axial());
            WriteDouble(load.Plane().Curv().x);
            WriteDouble(load.Plane().Curv().y);
            WriteString(load.Name(), false);
            WriteStr(L"\n");
        });
}

// ---------------------------------------------------------------- sections

namespace
{

using Data::CCover;
using Data::CLink;
using Data::CSecComp;
using Data::CSection;

/// The text of a span position, put after a section's name in brackets.
String SpanText(int position)
{
    switch (position)
    {
    case 0:
        return L"midspan";
    case 1:
        return L"support";
    default:
        // Counts from 1 for the reader of the file: position 2 gives "span 3".
        return L"span " + StringFrom(position + 1);
    }
}

/// The name read back: without the suffix of the first span position, which the writer adds
/// to every name, so that a name does not grow with every save.
String NameWithoutSpan(const String& name)
{
    // Only the suffix of position 0 is taken off, and only once: "B1[midspan]" has 11 characters,
    // the suffix 9, so the first 2 remain. "B1[support]" keeps its suffix and stays apart from the
    // first span's name.
    const String suffix = L"[" + SpanText(0) + L"]";
    // The length test has to come first, because the sizes are unsigned and the subtraction would
    // wrap for a name shorter than the suffix.
    if (name.size() >= suffix.size() &&
        EqualNoCase(std::wstring_view(name).substr(name.size() - suffix.size()), suffix))
        return name.Left(static_cast<int>(name.size() - suffix.size()));
    return name;
}

// Gives a reference into the section passed in, so the section must outlive its use. A section
// without component 0 is refused.
const CSecComp& FirstComponent(const CSection& section)
{
    if (!section.ComponentExist(0))
        Refuse();
    return section.Component(0);
}

} // namespace

// Turns a number from the file into one of the model: with an offset of 4, file section 2 is model
// section 6. The sum is made in long long so that it cannot overflow before the range test, which
// admits 1 to kMaxPosition.
int CPxTextFileOF::SectionNumber(int fileNumber) const
{
    const long long number = static_cast<long long>(fileNumber) + m_sectionOffset;
    if (number < 1 || number > CPellixData::kMaxPosition)
        Refuse();
    return static_cast<int>(number);
}

// Hands out a copy, so a change counts only once the caller puts it back with SetSection.
// Component 0 is sure to exist in it: a cover, link or bar line for a section not yet in the model
// gets a new section with a blank first component.
CSection CPxTextFileOF::WorkingSection(int number) const
{
    CSection section;
    if (m_data != nullptr && m_data->SectionExist(number))
        section = m_data->Section(number);
    if (!section.ComponentExist(0))
        section.SetComponent(0, CSecComp(0, 0));
    return section;
}

int CPxTextFileOF::Sections(int index, int position)
{
    return Record(
        [this, index](CPellixData& model)
        {
            int number = ReadInt();
            // The line's own number is read all the same, to keep the later fields in step, and
            // then replaced by the next free place.
            if (index == -1)
                number = model.NumSection() + 1;
            CSection section{String()};
            const String name = ReadString(false);
            // In this mode each section goes behind the last one. With 4 sections in the model and
            // file number 1 the offset is 4 - 1 + 1 = 4, which makes it section 5; the next line,
            // number 2, again gives 5 - 2 + 1 = 4 and so section 6. The offset stays in force for
            // the cover, link and bar lines that follow. Clamping comes before the cast, so an
            // extreme number in the file cannot overflow the int.
            if (m_sectionMode == -1)
                m_sectionOffset = static_cast<int>(
                    std::clamp<long long>(static_cast<long long>(model.NumSection()) - number + 1,
                                          -CPellixData::kMaxPosition, CPellixData::kMaxPosition));
            section.SetName(NameWithoutSpan(name));
            const String kind = ReadString(true);
            // Reads the fields CONC, STEEL and FRP have in common: description, grade, one number
            // that is dropped, and the member flag. The component is returned for the caller to
            // finish and store, but the member type is set directly on the captured section.
            const auto solid = [this, &section](int type)
            {
                CSecComp component(0, 0);
                const String description = ReadString(false);
                // A component without a profile has none to set.
                if (!description.empty())
                    component.SetFromDesc(std::wstring(description), true, 0.0);
                component.SetMaterialType(type);
                component.SetMaterialGrade(ReadMaterial(static_cast<MatType>(type)));
                ReadFloat();
                // True is member type 2 and false type 3. The writer puts true for type 2 only, so
                // any other type comes back as 3.
                section.SetMemberType(ReadBool() ? 2 : 3);
                return component;
            };
            if (kind == L"COMP")
            {
                const int count = ReadInt();
                // Each component takes three fields; a count the line cannot hold is damage.
                if (count < 0 || count > kMaxComponents || count > FieldsLeft() / 3)
                    Refuse();
                for (int j = 0; j < count; ++j)
                {
                    // A composite is made of references to other sections' components.
                    CSecComp component(MAT_REFERENCE, 0);
                    // The index in the line is dropped; a component's place follows from its order
                    // in the line.
                    ReadInt();
                    const Vec2<double> offset = ReadVdouble2();
                    component.SetOffset(offset);
                    section.SetComponent(j, component);
                }
            }
            else if (kind == L"CONC")
            {
                // Concrete adds three fields after the common ones. The link made here holds only
                // a bar size, and a later SECT_LINK line replaces it whole.
                CSecComp component = solid(MAT_CONCRETE);
                component.SetZeta(ReadFloat());
                CLink link;
                link.SetBar(0, ReadFloat());
                component.SetLink(link);
                component.SetAggregate(ReadFloat());
                section.SetComponent(0, component);
            }
            else if (kind == L"STEEL")
                section.SetComponent(0, solid(MAT_STEEL));
            else if (kind == L"FRP")
                section.SetComponent(0, solid(MAT_FRP));
            else
                Refuse();
            // SectionNumber must be called after the offset has been settled above, or the section
            // would land by the offset of an earlier one.
            model.SetSection(SectionNumber(number), section);
        },
        [this, index, position](CPellixData& model)
        {
            if (!model.SectionExist(index))
                Refuse();
            const CSection& section = model.Section(index);
            WriteKey(L"SECTION");
            WriteInt(index + position);
            WriteString(section.Name() + L"[" + SpanText(position) + L"]", false);
            const int type = section.MaterialType(0);
            // Mirror of the reading lambda: the same fields in the same order, so a change to one
            // needs the same change to the other.
            const auto solid = [this, &section](const wchar_t* kind, MatType grade)
            {
                const CSecComp& component = section.Component(0);
                WriteString(kind, false);
                WriteString(to_wstring(component.UserDesc()), false);
                WriteMaterial(component.MaterialGrade(), grade);
                // Fills the number the reader passes over; its value does not reach the model.
                WriteFloat(0.001);
                WriteBool(section.MemberType() == 2);
            };
            if (type == MAT_STEEL)
                solid(L"STEEL", MAT_STEEL);
            else if (type == MAT_CONCRETE)
            {
                solid(L"CONC", MAT_CONCRETE);
                const CSecComp& component = section.Component(0);
                WriteFloat(component.Zeta());
                WriteFloat(component.GetLink().Bar(0));
                WriteFloat(component.Aggregate());
            }
            else if (type == MAT_FRP)
                solid(L"FRP", MAT_FRP);
            // Any other section is written as a composite of its components' places: without
            // components, or with a first component of no material of its own (one that a
            // cover or link line made), a line with no kind at all would be refused on
            // reading and the section's name lost.
            else
            {
                WriteString(L"COMP", false);
                WriteInt(section.NumComponent());
                for (int j = 0; j < section.NumComponent(); ++j)
                {
                    // The index goes first, as older files carry it.
                    const Vec2<double> offset = section.Component(j).Offset();
                    WriteInt(j);
                    WriteFloat(offset.x);
                    WriteFloat(offset.y);
                }
            }
            WriteStr(L"\n");
        });
}

// The number is taken off the line even when it is not used, because the fields behind it are read
// by position. With index -1 the answer is the model's last section.
int CPxTextFileOF::ReadLineSection(const CPellixData& model, int index)
{
    const int file = ReadInt();
    return index == -1 ? model.NumSection() : file;
}

int CPxTextFileOF::SecCover(int index, int position)
{
    return Record(
        [this, index](CPellixData& model)
        {
            const int file = ReadLineSection(model, index);
            const int number = SectionNumber(file);
            // Working on a copy of the stored section keeps its name, outline, links and bars
            // while the cover alone is changed.
            CSection section = WorkingSection(number);
            CCover cover(0.0);
            const String kind = ReadString(true);
            if (kind == L"UNI" || kind == L"UNIFORM")
                cover = CCover(ReadFloat());
            else if (kind == L"VAR" || kind == L"VARIABLE")
            {
                // The sides stand in the order top, bottom, left, right, and the writer follows
                // it.
                cover.SetTop(ReadFloat());
                cover.SetBottom(ReadFloat());
                cover.SetLeft(ReadFloat());
                cover.SetRight(ReadFloat());
            }
            else
                Refuse();
            // Two more numbers stand on the line and are dropped; the writer puts 0 in both.
            ReadFloat();
            ReadFloat();
            section.Component(0).SetCover(cover);
            model.SetSection(number, section);
        },
        [this, index, position](CPellixData& model)
        {
            if (!model.SectionExist(index))
                Refuse();
            const CCover& cover = FirstComponent(model.Section(index)).Cover();
            WriteKey(L"SECT_COVER");
            WriteInt(index + position);
            // With a uniform cover one side speaks for all four, so the top value is enough.
            if (cover.IsUniform())
            {
                WriteString(L"UNIFORM", false);
                WriteFloat(cover.Top());
            }
            else
            {
                WriteString(L"VARIABLE", false);
                WriteFloat(cover.Top());
                WriteFloat(cover.Bottom());
                WriteFloat(cover.Left());
                WriteFloat(cover.Right());
            }
            WriteFloat(0.0);
            WriteFloat(0.0);
            WriteStr(L"\n");
        });
}

int CPxTextFileOF::SecLink(int index, int position)
{
    return Record(
        [this, index](CPellixData& model)
        {
            const int file = ReadLineSection(model, index);
            const int number = SectionNumber(file);
            CSection section = WorkingSection(number);
            CLink link;
            // The bar size stands before the kind of link on this line.
            link.SetBar(0, ReadFloat());
            const String kind = ReadString(true);
            // An empty field counts as a spiral, so links of the separate sort must be named.
            if (kind.empty() || kind == L"SPIRAL")
                link.SetSpiral(true);
            else if (kind == L"LINKS" || kind == L"DISCRETE")
                link.SetSpiral(false);
            else
                Refuse();
            // The links' grade follows when the line carries it.
            if (FieldsLeft() > 0)
                link.SetMat(ReadMaterial(MAT_REINFORCEMENT));
            // Replaces the whole link, including the bar size read from the SECTION line. When the
            // line carries no grade, the link keeps the one a new CLink starts with.
            section.Component(0).SetLink(link);
            model.SetSection(number, section);
        },
        [this, index, position](CPellixData& model)
        {
            if (!model.SectionExist(index))
                Refuse();
            const CLink& link = FirstComponent(model.Section(index)).GetLink();
            WriteKey(L"SECT_LINK");
            WriteInt(index + position);
            WriteFloat(link.Bar(0));
            WriteString(link.Spiral() ? L"SPIRAL" : L"DISCRETE", false);
            WriteMaterial(link.Mat(), MAT_REINFORCEMENT);
            WriteStr(L"\n");
        });
}

namespace
{

/// Prestress as its bar-line text: "PRE_NONE", or "PRE_", the action (S strain, F force, T
/// stress) and X (excluded) or I (included).
String PreStressText(const Data::CPreStress& prestress)
{
    // A value of zero counts as no prestress even if an action is chosen, and the group then
    // writes no value or xi.
    if (prestress.Value() == 0.0 || !prestress.IsSet())
        return L"PRE_NONE";
    static constexpr wchar_t kActions[] = {L'S', L'F', L'T'};
    String text = L"PRE_";
    // Action() must be 0, 1 or 2 here, as it indexes the three letters; the reader maps the
    // letters back to the same numbers. Action 1 with exclusion gives "PRE_FX".
    text += kActions[prestress.Action()];
    text += prestress.Exclude() ? L'X' : L'I';
    return text;
}

/// Bundles and bars in a bundle of a text "b" or "b(m)".
std::pair<int, int> BundleFromText(String text)
{
    // "5" gives 5 bundles of 1 bar. In "4(2)" the bracket stands at 1; once the closing bracket is
    // removed, "4" is what precedes it and "2" what follows, so the result is 4 bundles of 2.
    int bundles = 0;
    int inBundle = 1;
    const auto open = text.find(L'(');
    if (open != String::npos)
    {
        while (!text.empty() && text.back() == L')')
            text.pop_back();
        if (!StringTo(std::wstring_view(text).substr(0, open), bundles) ||
            !StringTo(std::wstring_view(text).substr(open + 1), inBundle))
            Refuse();
    }
    else if (!StringTo(text, bundles))
        Refuse();
    // No bundles at all is allowed, but a bundle has at least one bar.
    if (bundles < 0 || bundles > Data::kMaxBarPositions || inBundle < 1 ||
        inBundle > Data::kMaxBundle)
        Refuse();
    return {bundles, inBundle};
}

/// Fields a bar group takes on its line, at the least (its prestress unset).
constexpr int kGroupFields = 13;

} // namespace

double CPxTextFileOF::ReadCoordinate()
{
    // A reference point a group does not use is not set: "NaN" says so.
    const String text = ReadString(false);
    // An empty field gives this 0.0. NaN has to be recognised by its name before the number test,
    // which refuses whatever is not finite.
    double value = 0.0;
    if (EqualNoCase(text, L"nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (!text.empty() && (!StringTo(text, value) || !std::isfinite(value)))
        Refuse();
    return value;
}

int CPxTextFileOF::SecGroup(int index, int position)
{
    return Record(
        [this, index](CPellixData& model)
        {
            const int file = ReadLineSection(model, index);
            // The span position, written as position + 1, is read and dropped.
            ReadInt();
            const int number = SectionNumber(file);
            CSection section = WorkingSection(number);
            // Refers into the working copy, so the changes below reach the model only through
            // SetSection at the end.
            CSecComp& component = section.Component(0);
            // A bar line makes the component concrete, whatever material an earlier line gave it
            // or if it is still blank.
            component.SetMaterialType(MAT_CONCRETE);
            // The name on this line overrides the one from the SECTION line.
            section.SetName(NameWithoutSpan(ReadString(false)));
            Data::CRebar rebar;
            String definition = ReadString(false);
            if (definition == L"COL")
            {
                // A column arrangement follows the outline: round or rectangular.
                const int shape = component.SecShape();
                // The outline comes from the section already stored, which is why the SECTION line
                // has to be read first. With any other outline the definition stays COL.
                if (shape == Data::SHAPE_CIRCLE)
                    definition = L"CIRC_COL";
                else if (shape == Data::SHAPE_RECT || shape == Data::SHAPE_RC)
                    definition = L"RECT_COL";
            }
            rebar.SetDefinition(Data::RebarDefnID(definition, 0));
            // The links are those of the section and link lines.
            ReadFloat();
            ReadMaterial(MAT_REINFORCEMENT);
            ReadString(true);
            rebar.SetArrange(ReadInt());
            const int count = ReadInt();
            // The least a group takes is its definition, bar size, grade, pitch flag, bundle text
            // and code, which makes 6, then 6 coordinates and the prestress word: 13 in all. A
            // count of 3 needs 39 fields left on the line.
            if (count < 0 || count > kMaxGroups || count > FieldsLeft() / kGroupFields)
                Refuse();
            for (int i = 0; i < count; ++i)
            {
                Data::CBarGroup group;
                group.SetDefinition(Data::RebarDefnID(ReadString(false), 0));
                group.SetBar(ReadFloat());
                group.SetMaterial(ReadMaterial(MAT_REINFORCEMENT));
                // Tells only whether the group has a pitch; it is read to keep the fields in step
                // and then dropped.
                ReadBool();
                const auto [bundles, inBundle] = BundleFromText(ReadString(false));
                group.SetNumBundle(bundles);
                group.SetNumInBundle(inBundle);
                const String code = ReadString(false);
                // The code is a single character, so the rest of the text is ignored; an empty
                // field leaves the group's own default.
                if (!code.empty())
                    group.SetCode(code.front());
                for (int k = 0; k < 3; ++k)
                {
                    const double x = ReadCoordinate();
                    const double y = ReadCoordinate();
                    group.SetRefPt(k, {x, y});
                }
                const String prestress = ReadString(true);
                if (prestress != L"PRE_NONE")
                {
                    // Six characters are the least that holds "PRE_" and both letters, so places 4
                    // and 5 can be read below. Searching backwards from 0 finds the prefix at the
                    // very start or not at all.
                    if (prestress.size() < 6 || prestress.rfind(L"PRE_", 0) != 0)
                        Refuse();
                    Data::CPreStress value(-1, 0.0, 1.0, true);
                    switch (prestress[4])
                    {
                    case L'S':
                        value.SetAction(0);
                        break;
                    case L'F':
                        value.SetAction(1);
                        break;
                    case L'T':
                        value.SetAction(2);
                        break;
                    default:
                        Refuse();
                    }
                    if (prestress[5] == L'X')
                        value.SetExclude(true);
                    else if (prestress[5] == L'I')
                        value.SetExclude(false);
                    else
                        Refuse();
                    // Value and xi stand on the line only for a group with prestress. Reading them
                    // after PRE_NONE would take the first fields of the next group.
                    value.SetValue(ReadFloat());
                    value.SetXi(ReadFloat());
                    group.SetPreStress(value);
                }
                // Called once all fields of the group are set, and before the group is copied into
                // the rebar; it is given the component the bars belong to.
                group.Generate(component, 0, 0, true, false);
                rebar.SetGroup(i, group);
            }
            // Assigns the whole arrangement, so a second bar line for the same section replaces
            // the first instead of adding to it.
            component.GeneralRebar(true) = rebar;
            model.SetSection(number, section);
        },
        [this, index, position](CPellixData& model)
        {
            if (!model.SectionExist(index))
                Refuse();
            const CSection& section = model.Section(index);
            const CSecComp& component = FirstComponent(section);
            // A section without concrete or bar groups is no error: the lambda returns before
            // WriteKey, and no SECT_BAR line appears.
            if (!component.ConcreteExist())
                return;
            const Data::CRebar& rebar = component.Concrete().GeneralRebar();
            if (rebar.NumGroup() == 0)
                return;
            const CLink& link = component.GetLink();
            WriteKey(L"SECT_BAR");
            WriteInt(index + position);
            WriteInt(position + 1);
            WriteString(section.Name() + L"[" + SpanText(position) + L"]", false);
            WriteString(Data::RebarDefnString(rebar.Definition()), false);
            WriteFloat(link.Bar(0));
            WriteMaterial(link.Mat(), MAT_REINFORCEMENT);
            WriteString(L"RECT", false);
            WriteInt(rebar.Arrange());
            WriteInt(rebar.NumGroup());
            for (const Data::CBarGroup& group : rebar.Groups())
            {
                WriteString(Data::RebarDefnString(group.Definition()), false);
                WriteFloat(group.Bar());
                WriteMaterial(group.Material(), MAT_REINFORCEMENT);
                WriteBool(group.Pitch() > 0.0);
                String bundle = StringFrom(group.NumBundle());
                // A single bar per bundle is left out of the text, since BundleFromText takes 1
                // when there is no bracket.
                if (group.NumInBundle() > 1)
                    bundle += L"(" + StringFrom(group.NumInBundle()) + L")";
                WriteString(bundle, false);
                WriteString(String(1, group.Code()), false);
                for (int k = 0; k < 3; ++k)
                {
                    WriteFloat(group.RefPt(k).x);
                    WriteFloat(group.RefPt(k).y);
                }
                const String prestress = PreStressText(group.PreStress());
                WriteString(prestress, false);
                // The same condition as in the reader decides whether the two numbers follow, so
                // the next group starts where it is expected.
                if (prestress != L"PRE_NONE")
                {
                    WriteFloat(group.PreStress().Value());
                    WriteFloat(group.PreStress().Xi());
                }
            }
            WriteStr(L"\n");
        });
}

} // namespace Kavro
