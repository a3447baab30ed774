/*
 * Moves the project model to and from keyword text, in a file or in memory. The public open and
 * buffer calls set the mode first, because a record method such as Steel holds both directions and
 * Record picks one by that mode. Reading runs ReadKey, Dispatch and a record method, which takes
 * its fields off the front of the shared m_line; writing runs WriteModules, RequireModule and
 * WriteModule into those same methods. Fail throws and Record turns that into 3: the reading loop
 * goes on to the next record, while a save stops. SetData has to supply a model before either
 * direction.
 */
#include "legacy/PxTextFile.h"

#include "VmData/CMatModel.h"
#include "VmData/Enums.h"
#include "VmUtil/StringConv.h"
#include "legacy/PellixData.h"
#include "legacy/PhiMethod.h"
#include "legacy/Spec.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Kavro
{

using Data::FileIO::FILEMODE_READ;
using Data::FileIO::FILEMODE_WRITE;
using String = KavroString<wchar_t>;

namespace
{

// Marks a comment only as the first character of a trimmed line; further along a record it is
// ordinary text.
constexpr wchar_t kComment = L'!';
// Opens a quoted field only as the field's first non-blank character, so ReadString keeps a quote
// in the middle of an unquoted field as text.
constexpr wchar_t kQuote = L'"';

// Throws when SetCode refuses the text, so the Record around the call answers 3 before any code
// reaches the model.
Data::Design::CConcCode CodeFromText(const String& text)
{
    Data::Design::CConcCode code(0, -1);
    if (!code.SetCode(text))
        throw std::runtime_error("");
    return code;
}

/// The unit kinds of the UNIT record, in the order of its fields.
constexpr int kUnitKinds[] = {1, 2, 6, 7, 3, 9};

} // namespace

CPxTextFileBase::CPxTextFileBase() = default;
// The model given to SetData is a plain pointer that is not deleted here; it has to stay alive
// during every read or write.
CPxTextFileBase::~CPxTextFileBase() = default;
CPxTextFile::CPxTextFile() = default;
CPxTextFile::~CPxTextFile() = default;

// ---------------------------------------------------------------- opening

int CPxTextFileBase::OpenRead(const String& path, Data::FileIO::FileType type)
{
    CFileException error;
    const BOOL opened = m_file.Open(
        path.c_str(), CFile::typeText | CFile::shareExclusive | CFile::modeRead, &error);
    m_dataFile.SetFile(&m_file);
    m_dataFile.SetType(type);
    m_dataFile.SetMode(FILEMODE_READ);
    if (!opened)
        return 0;
    // The path is taken as soon as the file is open, so it changes even if ReadData then fails;
    // OpenWrite changes it only after a complete save.
    m_path = path;
    const int result = ReadData(false);
    // Runs after a good and a bad read alike. Abort closes without throwing, and a file opened for
    // reading has nothing to flush.
    m_file.Abort();
    return result != 0 ? 1 : 0;
}

int CPxTextFileBase::OpenWrite(const String& path, Data::FileIO::FileType type)
{
    // The records go to a file beside the target, which replaces it only when all went well, so
    // a failed save never leaves a half-written project behind.
    const String temporary = path + L".tmp~";
    CFileException error;
    const BOOL opened = m_file.Open(
        temporary.c_str(),
        CFile::typeText | CFile::modeCreate | CFile::shareExclusive | CFile::modeWrite, &error);
    m_dataFile.SetFile(&m_file);
    m_dataFile.SetType(type);
    m_dataFile.SetMode(FILEMODE_WRITE);
    // Needed before WriteData, since WriteString puts this character in front of every field.
    m_separator = m_dataFile.Separator();
    if (!opened)
        return 0;
    int result = WriteData();
    try
    {
        // Buffered output may reach the disk only now, so a failing close counts as a failed save
        // and keeps the rename below from running. The file must also be closed before it can be
        // moved, as it was opened for exclusive use.
        m_file.Close();
    }
    catch (...)
    {
        m_file.Abort();
        result = 0;
    }
    const std::filesystem::path target(to_string(path));
    const std::filesystem::path written(to_string(temporary));
    std::error_code ec;
    if (result != 0)
    {
        // Replaces an existing target. Both names lie in the same folder, for example "a.txt.tmp~"
        // and "a.txt", so this is a move within one directory. The error_code form reports a
        // failure through ec instead of throwing.
        std::filesystem::rename(written, target, ec);
        if (ec)
            result = 0;
    }
    if (result == 0)
    {
        // Clears away the temporary file after a failed write, close or rename. Its own outcome is
        // ignored, because the save has already failed.
        std::filesystem::remove(written, ec);
        return 0;
    }
    m_path = path;
    return 1;
}

bool CPxTextFileBase::BufferRead(const CString& text, bool append)
{
    // The buffer serves this call only: a later open works on its file again.
    m_bufferMode = true;
    m_buffer.SetBuffer(text);
    m_dataFile.SetMode(FILEMODE_READ);
    const bool result = ReadData(append) != 0;
    // Reached after a failed read as well, because ReadData turns a std::exception into 0 instead
    // of letting it out.
    m_bufferMode = false;
    return result;
}

bool CPxTextFileBase::BufferWrite(CString& text)
{
    m_bufferMode = true;
    m_buffer.SetBuffer(CString());
    m_dataFile.SetMode(FILEMODE_WRITE);
    const bool result = WriteData() != 0;
    // The caller's text is replaced only after complete success; on failure it keeps what it held.
    if (result)
        text = m_buffer.Buffer();
    m_bufferMode = false;
    return result;
}

// Gives the bare record, without the header and the END line that WriteData puts around a whole
// model. For the ids that WriteModule accepts without writing, the call succeeds with no record in
// the text.
bool CPxTextFileBase::BufferWrite(int module, int index, CString& text)
{
    m_bufferMode = true;
    m_buffer.SetBuffer(CString());
    m_dataFile.SetMode(FILEMODE_WRITE);
    const bool result = WriteModule(module, index) != 0;
    if (result)
        text = m_buffer.Buffer();
    m_bufferMode = false;
    return result;
}

// ---------------------------------------------------------------- dispatcher and writer

int CPxTextFileBase::ReadData(bool append)
{
    m_unrecognised = 0;
    m_sectionOffset = 0;
    const int index = append ? -1 : 0;
    try
    {
        String key;
        while (ReadKey(key))
        {
            // Dispatch compares with upper-case names only, so "steel" and "Steel" in a file both
            // reach the STEEL record through this step.
            key.MakeUpper();
            const KeyAction action = Dispatch(key, index);
            if (action == KeyAction::End)
                return 1;
            // Counts unknown keywords only. A known record with a damaged field comes back from
            // Dispatch as Handled and does not show up in this number.
            if (action == KeyAction::Unknown)
                ++m_unrecognised;
        }
        // Input that runs out without END still counts as read, but unlike the END path it sets
        // the model's status to 0.
        if (m_data != nullptr)
            m_data->SetStatus(0);
        return 1;
    }
    catch (const std::exception&)
    {
        // Failures inside a record stop at Record, so what arrives here comes mainly from reading
        // the lines themselves. Records stored before that point stay in the model.
        AfxMessageBox(L"Error reading the file", MB_OK);
        if (m_data != nullptr)
            m_data->SetStatus(0);
        return 0;
    }
}

// Turns the 0 of WriteModule back into an exception. Record has already swallowed the first one,
// and without this step WriteData would carry on past a broken record and report success.
void CPxTextFileBase::RequireModule(int module, int index)
{
    if (WriteModule(module, index) == 0)
        Fail();
}

int CPxTextFileBase::WriteData()
{
    try
    {
        // These lines start with the comment mark, so ReadKey skips them when the text is read
        // back.
        WriteStr(L"!\n! ZRV Data Output\n!\n");
        WriteModules();
        // ReadData stops at this keyword; lines after it are not read.
        WriteStr(L"END");
        WriteStr(L"\n");
        return 1;
    }
    catch (const std::runtime_error&)
    {
        AfxMessageBox(L"Error encountered when writing file", MB_ICONWARNING);
        return 0;
    }
}

LegacyData::CPellixData& CPxTextFileBase::Model()
{
    if (m_data == nullptr)
        Fail();
    return *m_data;
}

// The type matters: WriteData and Program catch std::runtime_error, while Record and ReadData
// catch any std::exception.
void CPxTextFileBase::Fail()
{
    throw std::runtime_error("");
}

int CPxTextFileBase::RecordNumber(int fileNumber, int index, int count, int limit)
{
    // With three items in the list and an index of -1, a record numbered 1 in the file is stored
    // as 4; with index 0 it is stored as 1. The range test covers both cases, so appending to a
    // full list fails the record too.
    const int number = index == -1 ? count + 1 : fileNumber;
    if (number < 1 || number > limit)
        Fail();
    return number;
}

// Maps a keyword to its record method and drops the method's answer, so a record that fails with 3
// is still Handled and reading goes on with the next line.
CPxTextFileBase::KeyAction CPxTextFile::Dispatch(const String& key, int index)
{
    // These keywords are accepted without reading their fields, so they do not raise the count of
    // unrecognised records. The unread rest of the line vanishes when ReadKey loads the next one.
    if (key == L"ANALYSIS" || key == L"CONCRETE" || key == L"REBAR" || key == L"SEC_FORCE" ||
        key == L"PELLIX")
        return KeyAction::Handled;
    if (key == L"END")
        return KeyAction::End;
    if (key == L"DES_CODE")
        ConcCode();
    else if (key == L"SECTION")
        Sections(index);
    else if (key == L"SPEC")
        Spec();
    else if (key == L"UNIT")
        Units();
    else if (key == L"STEEL")
        Steel(index);
    else if (key == L"FRP")
        FRPolymer(index);
    else if (key == L"LOAD_TITLE")
        LoadTitles(index);
    else if (key == L"APPL_LOAD")
        ApplLoad(index);
    else if (key == L"LOCK_STRN")
        LockStrn(index);
    else if (key == L"CONSTRAINT")
        Constraint(index);
    else
        return KeyAction::Unknown;
    return KeyAction::Handled;
}

// Fixes the order of the records in a file. List positions run from 1 to the count, and the first
// module that fails ends the save. Module 400002 is not requested here, because the SPEC record
// already carries the design code.
void CPxTextFile::WriteModules()
{
    RequireModule(400015, 0);
    RequireModule(400012, 0);
    RequireModule(400010, 0);
    auto& model = Model();
    const int sections = static_cast<int>(model.Sections().size());
    for (int i = 1; i <= sections; ++i)
        RequireModule(400106, i);
    for (int i = 1; i <= model.NumConcMat(); ++i)
        RequireModule(400201, i);
    for (int i = 1; i <= model.NumRebarMat(); ++i)
        RequireModule(400202, i);
    for (int i = 1; i <= model.NumSteelMat(); ++i)
        RequireModule(400204, i);
    for (int i = 1; i <= model.NumFrpMat(); ++i)
        RequireModule(400205, i);
    for (int i = 1; i <= model.NumLoadTitle(); ++i)
        RequireModule(400400, i);
    for (int i = 1; i <= model.NumLoad(); ++i)
        RequireModule(400417, i);
    for (int i = 1; i <= model.NumConstraint(); ++i)
        RequireModule(400419, i);
    for (int i = 1; i <= model.NumAppliedStrain(); ++i)
        RequireModule(400418, i);
}

// Needs write mode, which OpenWrite and both BufferWrite calls set beforehand; in read mode the
// record methods would take fields off m_line instead.
int CPxTextFile::WriteModule(int module, int index)
{
    int answer = 0;
    switch (module)
    {
    case 400002:
        answer = ConcCode();
        break;
    // These ids write nothing but must answer 1, as RequireModule would take a 0 for a failure and
    // end the save.
    case 400010:
    case 400201:
    case 400202:
    case 400411:
        return 1;
    case 400012:
        answer = Spec();
        break;
    case 400015:
        answer = Units();
        break;
    case 400106:
        answer = Sections(index);
        break;
    case 400204:
        answer = Steel(index);
        break;
    case 400205:
        answer = FRPolymer(index);
        break;
    case 400400:
        answer = LoadTitles(index);
        break;
    case 400417:
        answer = ApplLoad(index);
        break;
    case 400418:
        answer = LockStrn(index);
        break;
    case 400419:
        answer = Constraint(index);
        break;
    default:
        return 0;
    }
    // The two scales run opposite ways: a record method gives 0 for done and 3 for failed, while a
    // module gives 1 for written and 0 for failed.
    return answer == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- records

int CPxTextFile::Program()
{
    // Works without Record because the line holds no model data, so it can be written when no
    // model is set.
    if (Mode() != FILEMODE_WRITE)
        return 0;
    try
    {
        WriteStr(L"PELLIX");
        WriteStr(L"\n");
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

int CPxTextFile::Spec()
{
    // Field order is design code, bending axes, cover, surface tolerance, aggregate and strip,
    // then a tail that depends on the code. Reader and writer must change together, since fields
    // are known only by their place. The design code goes into the model at once, the spec only
    // after its last field has been read.
    return Record(
        [this](LegacyData::CPellixData& model)
        {
            const auto code = CodeFromText(ReadString(false));
            model.SetDesignCode(code);
            // Written with double precision, so read back the same way: the cover and sizes
            // come back as they were saved.
            Data::Pellix::CSpec spec;
            spec.SetBendingAxes(Data::BendOpID(ReadString(true), 0));
            spec.SetCover(ReadDouble());
            spec.SetSurfTol(ReadDouble());
            spec.SetAggregate(ReadDouble());
            spec.SetStrip(ReadBool());
            // The record has no field for this setting, so every spec read from text gets true.
            spec.SetCoverCnom(true);
            // The code read at the start of the line decides what follows: two numbers for
            // Eurocode, one phi method name for ACI, nothing for the others.
            if (code.IsEurocode())
            {
                spec.SetBeta(ReadDouble());
                spec.SetK(ReadDouble());
            }
            else if (code.IsACI())
            {
                spec.SetPhiOption(Data::PhiMethodID(ReadString(true), Data::PHI_ACI318));
            }
            model.SetSpecPellix(spec);
        },
        [this](LegacyData::CPellixData& model)
        {
            const auto code = model.DesignCode();
            const auto spec = model.SpecPellix();
            WriteKey(L"SPEC");
            WriteString(code.String(), false);
            WriteString(Data::BendOpString(spec.BendingAxes()), false);
            WriteDouble(spec.Cover());
            WriteDouble(spec.SurfTol());
            WriteDouble(spec.Aggregate());
            WriteBool(spec.Strip());
            // Has to test the codes in the same way as the reader, or the tail would be read as
            // different fields.
            if (code.IsEurocode())
            {
                WriteDouble(spec.Beta());
                WriteDouble(spec.K());
            }
            else if (code.IsACI())
            {
                WriteString(Data::PhiMethodString(spec.PhiOption()), false);
            }
            WriteStr(L"\n");
        });
}

int CPxTextFile::ConcCode()
{
    // The reader takes the code only. The country abbreviation that the writer adds stays unread
    // and is dropped with the line.
    return Record([this](LegacyData::CPellixData& model)
                  { model.SetDesignCode(CodeFromText(ReadString(false))); },
                  [this](LegacyData::CPellixData& model)
                  {
                      const auto code = model.DesignCode();
                      WriteKey(L"DES_CODE");
                      WriteString(code.String(), false);
                      WriteString(code.CountryAbbrev(), false);
                      WriteStr(L"\n");
                  });
}

int CPxTextFile::Units()
{
    return Record(
        [this](LegacyData::CPellixData& model)
        {
            Data::CUnit units;
            // The fields carry no label, so the order of kUnitKinds alone ties each text to its
            // kind: the third field goes to kind 6, the fifth to kind 3. Reordering the array
            // would mix up the units of existing files.
            for (const int kind : kUnitKinds)
                units.SetUnitString(kind, ReadString(false));
            model.SetUnits(units);
        },
        [this](LegacyData::CPellixData& model)
        {
            WriteKey(L"UNIT");
            for (const int kind : kUnitKinds)
                WriteString(model.Units().UnitString(kind, false), false);
            WriteStr(L"\n");
        });
}

int CPxTextFile::Steel(int index)
{
    const int answer = Record(
        [this, index](LegacyData::CPellixData& model)
        {
            // The number is taken off the line even when appending ignores it; otherwise the name
            // would be read from the number's field.
            const int number = RecordNumber(ReadInt(), index, model.NumSteelMat(),
                                            LegacyData::CPellixData::kMaxPosition);
            Data::Design::CMatSteel grade;
            // Names keep their case: they are written quoted and come back as written.
            grade.SetName(ReadString(false));
            grade.SetFy(ReadDouble());
            grade.SetE(ReadDouble());
            grade.SetEpsilonU(ReadDouble());
            // Two fields that the grade does not keep; the writer fills them with 0.0. They still
            // have to be finite numbers or empty, or the whole record fails.
            ReadDouble();
            ReadDouble();
            // The line holds no material model, so both slots get the same fixed one whatever was
            // in the model before saving.
            grade.SetModelInfo(1, Data::Design::CMatModel(5));
            grade.SetModelInfo(2, Data::Design::CMatModel(5));
            model.SetSteelMat(number, grade);
        },
        [this, index](LegacyData::CPellixData& model)
        {
            const auto& grade = model.SteelMat(index);
            WriteKey(L"STEEL");
            WriteInt(index);
            WriteString(grade.Name(), true);
            WriteDouble(grade.Fy());
            WriteDouble(grade.E());
            WriteDouble(grade.EpsilonU());
            WriteDouble(0.0);
            WriteDouble(0.0);
            WriteStr(L"\n");
        });
    // A grade line that fails takes the grade at its place out of the table.
    if (answer != 0 && Mode() == FILEMODE_READ && m_data != nullptr && index >= 1 &&
        index <= m_data->NumSteelMat())
        m_data->DeleteSteelMat(index, 1);
    return answer;
}

int CPxTextFile::FRPolymer(int index)
{
    const int answer = Record(
        [this, index](LegacyData::CPellixData& model)
        {
            const int number = RecordNumber(ReadInt(), index, model.NumFrpMat(),
                                            LegacyData::CPellixData::kMaxPosition);
            Data::Design::CMatFrp grade;
            grade.SetName(ReadString(false));
            grade.SetStrength(ReadDouble());
            grade.SetE(ReadDouble());
            grade.SetEpsilonU(ReadDouble());
            // Steps over four unused fields between the ultimate strain and the bond value.
            // Without it the bond would receive the first of them, which this writer sets to 0.0.
            for (int i = 0; i < 4; ++i)
                ReadDouble();
            grade.SetBond(ReadDouble());
            grade.SetModelInfo(1, Data::Design::CMatModel(4));
            grade.SetModelInfo(2, Data::Design::CMatModel(4));
            model.SetFrpMat(number, grade);
        },
        [this, index](LegacyData::CPellixData& model)
        {
            const auto& grade = model.FrpMat(index);
            WriteKey(L"FRP");
            WriteInt(index);
            WriteString(grade.Name(), true);
            WriteDouble(grade.Strength());
            WriteDouble(grade.E());
            WriteDouble(grade.EpsilonU());
            for (int i = 0; i < 4; ++i)
                WriteDouble(0.0);
            WriteDouble(grade.Bond());
            WriteStr(L"\n");
        });
    // ReadData passes an index of 0 or -1, which fails this test, so a bad line met in the reading
    // loop deletes no grade. Only a direct call with a position of 1 or more removes the grade
    // there.
    if (answer != 0 && Mode() == FILEMODE_READ && m_data != nullptr && index >= 1 &&
        index <= m_data->NumFrpMat())
        m_data->DeleteFrpMat(index, 1);
    return answer;
}

int CPxTextFile::LoadTitles(int index)
{
    const int answer = Record(
        [this, index](LegacyData::CPellixData& model)
        {
            const int number = RecordNumber(ReadInt(), index, model.NumLoadTitle(),
                                            LegacyData::CPellixData::kMaxPosition);
            String title = ReadString(false);
            model.SetLoadTitle(number, title);
        },
        [this, index](LegacyData::CPellixData& model)
        {
            // The number goes once: the reader takes the field after it as the title.
            const String title = model.LoadTitle(index);
            // A missing title fails the record and, through RequireModule, the whole save, so each
            // number from 1 to the count must exist. Loads, applied strains and constraints follow
            // the same rule.
            if (!model.LoadTitleExist(index))
                Fail();
            WriteKey(L"LOAD_TITLE");
            WriteInt(index);
            // Quoted only where NeedsQuotes asks for it: Wind goes out bare, while a title such as
            // Wind, east is quoted so that its comma does not split it.
            WriteString(title, false);
            WriteStr(L"\n");
        });
    if (answer != 0 && Mode() == FILEMODE_READ && m_data != nullptr &&
        m_data->LoadTitleExist(index))
        m_data->DeleteLoadTitle(index, 1);
    return answer;
}

namespace
{

/// What an applied strain acts on: 1 the whole section, 2 one component.
String ApplyToString(int applyTo)
{
    return applyTo == 2 ? L"COMPONENT" : L"SECTION";
}

// Expects upper-case text, which the caller gets from ReadString(true). LockStrn passes 1 as the
// fallback, so an unknown or empty word means the whole section.
int ApplyToID(const String& text, int fallback)
{
    if (text == L"SECTION")
        return 1;
    if (text == L"COMPONENT")
        return 2;
    return fallback;
}

/// Whether a plane component of a constraint is fixed.
String FixString(bool fixed)
{
    return fixed ? L"FIXED" : L"FREE";
}

bool FixID(const String& text, bool fallback)
{
    if (text == L"FIXED" || text == L"FIX")
        return true;
    if (text == L"FREE")
        return false;
    return fallback;
}

} // namespace

int CPxTextFile::ApplLoad(int index)
{
    // A damaged load line fails its record only, like every other record of the file.
    return Record(
        [this, index](LegacyData::CPellixData& model)
        {
            const int number = RecordNumber(ReadInt(), index, model.NumLoad(),
                                            LegacyData::CPellixData::kMaxPosition);
            Data::CSecLoad load;
            load.SetLoadCase(ReadInt());
            for (int k = 0; k < 3; ++k)
                load.Plane().SetValue(k, ReadDouble());
            // Section and name follow in the lines this writer makes.
            if (FieldsLeft() > 0)
                load.SetSection(ReadInt());
            // Asking first keeps the load's own default on a short line. A read from a used-up
            // line would not fail but give 0 or an empty text, and overwrite that default. After
            // APPL_LOAD,1,1,0,0,0 no fields remain, so section and name are both left alone.
            if (FieldsLeft() > 0)
                load.SetName(ReadString(false));
            model.SetLoad(number, load);
        },
        [this, index](LegacyData::CPellixData& model)
        {
            if (!model.LoadExist(index))
                Fail();
            const Data::CSecLoad& load = model.Load(index);
            WriteKey(L"APPL_LOAD");
            WriteInt(index);
            WriteInt(load.LoadCase());
            for (int k = 0; k < 3; ++k)
                WriteDouble(load.Plane().Value(k));
            WriteInt(load.Section());
            WriteString(load.Name(), true);
            WriteStr(L"\n");
        });
}

int CPxTextFile::LockStrn(int index)
{
    const int answer = Record(
        [this, index](LegacyData::CPellixData& model)
        {
            // Appending counts the strains themselves: they are a list of their own.
            const int number = RecordNumber(ReadInt(), index, model.NumAppliedStrain(),
                                            LegacyData::CPellixData::kMaxPosition);
            Data::CAppliedStrain strain(1, 0, 0, 0);
            strain.SetLoadCase(ReadInt());
            strain.SetSection(ReadInt());
            strain.SetComponent(ReadInt());
            // This word stands between the component number and the three plane values. It is read
            // in upper case because ApplyToID compares exactly.
            strain.SetApplyTo(ApplyToID(ReadString(true), 1));
            for (int k = 0; k < 3; ++k)
                strain.Plane().SetValue(k, ReadDouble());
            if (FieldsLeft() > 0)
                strain.SetName(ReadString(false));
            model.SetAppliedStrain(number, strain);
        },
        [this, index](LegacyData::CPellixData& model)
        {
            if (!model.AppliedStrainExist(index))
                Fail();
            const Data::CAppliedStrain& strain = model.AppliedStrain(index);
            WriteKey(L"LOCK_STRN");
            WriteInt(index);
            WriteInt(strain.LoadCase());
            WriteInt(strain.Section());
            WriteInt(strain.Component());
            WriteString(ApplyToString(strain.ApplyTo()), false);
            for (int k = 0; k < 3; ++k)
                WriteDouble(strain.Plane().Value(k));
            WriteString(strain.Name(), true);
            WriteStr(L"\n");
        });
    if (answer != 0 && Mode() == FILEMODE_READ && m_data != nullptr &&
        m_data->AppliedStrainExist(index))
        m_data->DeleteAppliedStrain(index, 1);
    return answer;
}

int CPxTextFile::Constraint(int index)
{
    const int answer = Record(
        [this, index](LegacyData::CPellixData& model)
        {
            const int number = RecordNumber(ReadInt(), index, model.NumConstraint(),
                                            LegacyData::CPellixData::kMaxPosition);
            Data::CSecConstraint constraint;
            // Names keep their case: they are written quoted and come back as written.
            constraint.SetName(ReadString(false));
            // Three pairs of a fix word and a value. The value is present for a free component
            // too, which keeps the pairs in step. A word other than FIXED or FIX counts as free.
            for (int k = 0; k < 3; ++k)
            {
                constraint.SetFix(k, FixID(ReadString(true), false));
                constraint.Plane().SetValue(k, ReadDouble());
            }
            if (FieldsLeft() > 0)
                constraint.SetSection(ReadInt());
            model.SetConstraint(number, constraint);
        },
        [this, index](LegacyData::CPellixData& model)
        {
            if (!model.ConstraintExist(index))
                Fail();
            const Data::CSecConstraint& constraint = model.Constraint(index);
            WriteKey(L"CONSTRAINT");
            WriteInt(index);
            WriteString(constraint.Name(), true);
            for (int k = 0; k < 3; ++k)
            {
                WriteString(FixString(constraint.Fix(k)), false);
                WriteDouble(constraint.Plane().Value(k));
            }
            WriteInt(constraint.Section());
            WriteStr(L"\n");
        });
    if (answer != 0 && Mode() == FILEMODE_READ && m_data != nullptr &&
        m_data->ConstraintExist(index))
        m_data->DeleteConstraint(index, 1);
    return answer;
}

// ---------------------------------------------------------------- line reader

bool CPxTextFileBase::ReadPhysicalLine(CString& line)
{
    line.clear();
    if (m_bufferMode)
        return m_buffer.ReadLine(line);
    try
    {
        return m_file.ReadString(line) != FALSE;
    }
    catch (...)
    {
        // Whatever the file throws becomes the runtime_error that ReadData catches, since ReadKey
        // runs outside any Record.
        Fail();
    }
}

bool CPxTextFileBase::ReadKey(String& key)
{
    for (;;)
    {
        key.clear();
        if (!ReadPhysicalLine(m_line))
            return false;
        m_line.Trim();
        // A comment ends with its line, whatever its last character.
        if (m_line.empty() || m_line.front() == kComment)
            continue;
        while (!m_line.empty() && m_line.back() == m_continuation)
        {
            CString next;
            if (!ReadPhysicalLine(next))
                return false;
            next.Trim();
            // Leading commas of the next line are dropped, so the comma between two fields has to
            // stand before the backslash. A line of nothing but commas adds no text, because
            // erasing up to npos removes it all.
            next.erase(0, next.find_first_not_of(L','));
            while (!m_line.empty() && m_line.back() == m_continuation)
                m_line.pop_back();
            m_line += next;
        }
        if (m_line.empty() || m_line.front() == kComment)
            continue;
        // The closing separator lets each field end in the same way and guarantees that find
        // succeeds. END becomes "END,", giving the key END and an empty rest; LOAD_TITLE,2,Wind
        // leaves "2,Wind," for the field readers.
        m_line += m_separator;
        const auto at = m_line.find(m_separator);
        key = m_line.Left(static_cast<int>(at));
        m_line = m_line.Mid(static_cast<int>(at) + 1);
        return true;
    }
}

// Takes one field off the front of m_line together with its separator, so the order of calls
// decides which field is read. On a used-up line it returns an empty text rather than failing,
// which the number readers turn into 0.
String CPxTextFileBase::ReadString(bool upper)
{
    String value;
    if (m_line.empty())
        return value;
    const auto first = m_line.find_first_not_of(L" \t");
    if (first != String::npos && m_line[first] == kQuote)
    {
        // A quoted field: everything up to the closing quote, escapes undone.
        size_t i = first + 1;
        for (; i < m_line.size(); ++i)
        {
            const wchar_t c = m_line[i];
            if (c == kQuote)
            {
                ++i;
                break;
            }
            if (c == L'\\' && i + 1 < m_line.size())
            {
                const wchar_t e = m_line[++i];
                value += e == L'n' ? L'\n' : e == L'r' ? L'\r' : e;
            }
            else
            {
                value += c;
            }
        }
        // Searches from behind the closing quote, so separators inside the quotes do not end the
        // field, and stray text after the quote is dropped. Without a closing quote the field
        // takes the rest of the line.
        const auto next = m_line.find(m_separator, i);
        if (next == String::npos)
            m_line.clear();
        else
            m_line.erase(0, next + 1);
    }
    else
    {
        const auto next = m_line.find(m_separator);
        if (next == String::npos)
        {
            value = m_line;
            m_line.clear();
        }
        else
        {
            value = m_line.Left(static_cast<int>(next));
            m_line.erase(0, next + 1);
        }
        // Only unquoted fields are trimmed. Blanks inside quotes belong to the value, which is why
        // NeedsQuotes asks for quotes around text with outer blanks.
        value.Trim();
    }
    if (upper)
        value.MakeUpper();
    return value;
}

// Counts without consuming, following the quoting rules of ReadString. For the rest "a,b",3, the
// answer is 2: the comma between the quotes is passed over and the other two each end a field.
int CPxTextFileBase::FieldsLeft() const
{
    // The reader ends the line with a separator, so every field left ends with one; separators
    // inside a quoted field do not count.
    int fields = 0;
    bool quoted = false;
    bool fieldStart = true;
    for (size_t i = 0; i < m_line.size(); ++i)
    {
        const wchar_t c = m_line[i];
        if (quoted)
        {
            // Skips the escaped character, so \" does not end the quoted part early.
            if (c == L'\\')
                ++i;
            else if (c == kQuote)
                quoted = false;
            continue;
        }
        if (c == kQuote && fieldStart)
            quoted = true;
        else if (c == m_separator)
            ++fields;
        // Blanks keep the field start open, because ReadString also accepts a quote after leading
        // blanks. Once other text has come, a quote is plain: 5" x,2, counts as two fields.
        fieldStart = c == m_separator || (fieldStart && (c == L' ' || c == L'\t'));
    }
    return fields;
}

bool CPxTextFileBase::ReadBool()
{
    const String value = ReadString(true);
    // An empty or missing field means true here, unlike the number readers, where it means 0. Any
    // word outside the two lists fails the record.
    if (value.empty() || value == L"Y" || value == L"YES" || value == L"TRUE")
        return true;
    if (value == L"N" || value == L"NO" || value == L"FALSE")
        return false;
    Fail();
}

int CPxTextFileBase::ReadInt()
{
    const String value = ReadString(false);
    int result = 0;
    // An empty field is a valid 0; text that does not convert fails the record.
    if (!value.empty() && !StringTo(value, result))
        Fail();
    return result;
}

float CPxTextFile::ReadFloat()
{
    const String value = ReadString(false);
    double result = 0.0;
    if (!value.empty() && !StringTo(value, result))
        Fail();
    // A dimension or factor that is not a finite number is a damaged field, not a value.
    const auto narrow = static_cast<float>(result);
    // Checked after narrowing, so a number that fits a double but not a float is refused too: 1e39
    // lies beyond the float limit of about 3.4e38 and becomes infinite.
    if (!std::isfinite(narrow))
        Fail();
    return narrow;
}

double CPxTextFileBase::ReadDouble()
{
    const String value = ReadString(false);
    double result = 0.0;
    if (!value.empty() && !StringTo(value, result))
        Fail();
    if (!std::isfinite(result))
        Fail();
    return result;
}

Vec2<float> CPxTextFile::ReadVsingle2()
{
    // Two separate statements fix the order. As arguments of one constructor call in parentheses,
    // the reads could run in either order and swap x and y.
    const float x = ReadFloat();
    const float y = ReadFloat();
    return Vec2<float>(x, y);
}

// ---------------------------------------------------------------- writers

void CPxTextFileBase::WriteStr(const String& text)
{
    try
    {
        if (m_bufferMode)
            m_buffer.WriteLine(text);
        else
            m_file.WriteString(text.c_str());
    }
    catch (...)
    {
        // Gives file and buffer failures the one exception type that Record and WriteData handle.
        Fail();
    }
}

void CPxTextFileBase::WriteKey(const String& key)
{
    WriteStr(key);
}

bool CPxTextFileBase::NeedsQuotes(const String& text) const
{
    // An empty text needs no quotes, since the separator alone marks its place and ReadString
    // returns it as empty.
    if (text.empty())
        return false;
    if (text.front() == kComment || text.back() == m_continuation)
        return true;
    if (text.front() == L' ' || text.front() == L'\t' || text.back() == L' ' ||
        text.back() == L'\t')
        return true;
    // A separator would split the field, a leading quote would be read as an opening one, and a
    // line end would break the record in two. A backslash in the middle needs no quotes, because
    // unquoted fields are read without undoing escapes.
    for (const wchar_t c : text)
        if (c == m_separator || c == kQuote || c == L'\n' || c == L'\r')
            return true;
    return false;
}

void CPxTextFileBase::WriteString(const String& text, bool quote)
{
    // An empty field still takes its place; a text that could read as more than one field, a
    // comment or a continuation goes in quotes.
    if (!quote && !NeedsQuotes(text))
    {
        // The separator goes in front of the field because WriteKey writes none after the keyword;
        // KEY and two fields thus give KEY,a,b without a trailing separator.
        WriteStr(String(1, m_separator) + text);
        return;
    }
    String field(1, m_separator);
    field += kQuote;
    for (const wchar_t c : text)
    {
        // The backslash is escaped along with the quote, otherwise the reader would take a
        // backslash in the text for the start of an escape. The name 5" bar goes out as "5\" bar".
        if (c == kQuote || c == L'\\')
        {
            field += L'\\';
            field += c;
        }
        else if (c == L'\n')
            field += L"\\n";
        else if (c == L'\r')
            field += L"\\r";
        else
            field += c;
    }
    field += kQuote;
    WriteStr(field);
}

void CPxTextFileBase::WriteBool(bool value)
{
    // Both words are among those ReadBool accepts. A false value has to be written out, because an
    // empty field would read back as true.
    WriteString(value ? L"YES" : L"NO", false);
}
void CPxTextFileBase::WriteInt(int value)
{
    WriteString(StringFrom(value), false);
}
void CPxTextFile::WriteFloat(float value)
{
    WriteString(StringFrom(value), false);
}
void CPxTextFileBase::WriteDouble(double value)
{
    WriteString(StringFrom(value), false);
}

// Writes x before y as two ordinary fields, the order in which ReadVsingle2 takes them back.
void CPxTextFile::WriteVsingle2(Vec2<float> value)
{
    WriteFloat(value.x);
    WriteFloat(value.y);
}

void CPxTextFileBase::WriteObjectEnd()
{
    WriteStr(L"\n");
}

} // namespace Kavro
