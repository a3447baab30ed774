#include "importers/LegacyFileReader.h"

#include "VmData/KavroHeader.h"
#include "VmUtil/StringConv.h"
#include "VmUtil/Version.h"
#include "mfc/File.h"

#include <array>
#include <exception>
#include <utility>

namespace Kavro::Data::Pellix9
{
namespace
{

// Oldest program version whose files this reader opens.
const Util::CVersion kOldestReadable(8, 4);

// Smallest size of a token the reader takes per counted item (an INT token).
constexpr size_t kMinItemBytes = 5;

bool IsPassedOver(Key key)
{
    return key == 10 || key == 400001 || (key >= 400004 && key <= 400009) || key == 400011 ||
           key == 400014 || key == 400601;
}

bool IsSkipped(Key key)
{
    return key == 400013 || key == 400101 || (key >= 400103 && key <= 400105) || key == 400107 ||
           key == 400220 || (key >= 400400 && key <= 400406) || (key >= 400412 && key <= 400414) ||
           (key >= 400421 && key <= 400423) || (key >= 400500 && key <= 400504);
}

// The generic Eurocode with a national annex, as the files of version 6 name it.
KavroString<wchar_t> EurocodeWithAnnex(const KavroString<wchar_t>& name,
                                       const KavroString<wchar_t>& annex)
{
    if (name == L"EC2_04 (GB)")
        return L"EC2_GB_04";
    if (name == L"EC2_04")
    {
        static constexpr std::array<const wchar_t*, 8> kAnnexes = {L"DE", L"DK", L"ES", L"FR",
                                                                   L"GB", L"IT", L"NL", L"SG"};
        for (const wchar_t* country : kAnnexes)
            if (annex == country)
                return L"EC2_" + annex + L"_04";
    }
    return name;
}

} // namespace

LegacyFileReader::LegacyFileReader() : FileIO::CDataFile(nullptr, FileIO::FILETYPE_BINARY, false) {}

LegacyFileReader::~LegacyFileReader() = default;

KavroString<wchar_t> LegacyFileReader::Warnings() const
{
    KavroString<wchar_t> text;
    if (!m_notRead.empty())
    {
        text = kModulesNotRead;
        for (const auto& name : m_notRead)
            text += name + L" ";
    }
    for (const auto& note : m_notes)
    {
        if (!text.empty())
            text += L"\n";
        text += note;
    }
    return text;
}

void LegacyFileReader::NoteModuleNotRead()
{
    m_notRead.push_back(m_moduleName);
}

bool LegacyFileReader::ReadFile(const std::wstring& path, CPellixData& document,
                                KavroString<wchar_t>& error)
{
    CFile file;
    CFileException reason;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &reason))
    {
        error = L"The specified file could not be opened";
        return false;
    }
    const bool read = ReadStream(file, document, error);
    file.Abort();
    return read;
}

bool LegacyFileReader::ReadStream(FileIO::CFileStream& file, CPellixData& document,
                                  KavroString<wchar_t>& error)
{
    SetUnicode(false);
    SetLegacyCodepage(0);
    SetFile(&file);
    SetType(FileIO::FILETYPE_BINARY);
    const bool read = ReadModules(error);
    SetFile(nullptr);
    if (!read)
        return false;

    // The conversion runs on a scratch document: the caller's document changes only once the
    // whole project has been converted.
    try
    {
        CPellixData converted;
        TransferToModel(converted);
        document = converted;
    }
    catch (const std::exception& failure)
    {
        error = to_wstring(failure.what());
        return false;
    }
    error = Warnings();
    return true;
}

bool LegacyFileReader::ReadModules(KavroString<wchar_t>& error)
{
    m_moduleName.clear();
    try
    {
        // DOS-era files carry "KAVRO" at their third to seventh character.
        ReadChar();
        ReadChar();
        bool dos = true;
        for (const wchar_t expected : {L'K', L'A', L'V', L'R', L'O'})
        {
            if (ReadChar() != expected)
            {
                dos = false;
                break;
            }
        }
        if (dos)
        {
            error = L"This is a DOS file and cannot be read by this version of Pellix";
            return false;
        }

        if (!ReadKavroHeader(*File(), m_model, FileIO::FILETYPE_BINARY))
        {
            error = L"The file header could not be read: this is not a Pellix project file or it "
                    L"is damaged";
            return false;
        }
        // Versions compare part by part: 8.10 is newer than 8.4.
        const Util::CVersion written{std::wstring_view(m_model.ProgTitle().FullVersion())};
        if (written < kOldestReadable)
        {
            error = L"Current version of Pellix cannot open Pellix " +
                    m_model.ProgTitle().ProgramVersion(false, false, true) + L" file";
            return false;
        }

        Key key = 0;
        int count = 0;
        while (ReadHeader(key, count, m_moduleVersion, m_moduleName))
        {
            SetVersion(m_moduleVersion, false);
            DispatchModule(key, count);
        }
        m_moduleName.clear();
        return true;
    }
    catch (const std::exception& failure)
    {
        // The modules that could not be read so far say most; without them, the reason.
        error = Warnings();
        if (error.empty())
        {
            error = L"The file could not be read";
            if (!m_moduleName.empty())
                error += L" (module " + m_moduleName + L")";
            error += L": " + to_wstring(failure.what());
        }
        return false;
    }
}

void LegacyFileReader::DispatchModule(Key key, int count)
{
    if (IsPassedOver(key))
        return;
    if (IsSkipped(key))
    {
        ReadToModuleEnd();
        return;
    }
    switch (key)
    {
    case 400002:
        ReadUnitsModule();
        return;
    case 400010:
        ReadAnalysisModule();
        return;
    case 400012:
        ReadCodesModule();
        return;
    case 400201:
        ReadConcreteModule(count);
        return;
    case 400202:
        ReadRebarModule(count);
        return;
    case 400204:
        ReadSteelModule(count);
        return;
    case 400205:
        ReadFrpModule(count);
        return;
    case 400106:
        ReadComponentsModule(count);
        return;
    case 400411:
        ReadLoadsModule(count);
        return;
    case 400415:
        ReadSlsCasesModule(count);
        return;
    case 400416:
        ReadUlsCasesModule(count);
        return;
    default:
        ReadToModuleEnd();
        NoteModuleNotRead();
        return;
    }
}

bool LegacyFileReader::ReadUnitsModule()
{
    if (m_moduleVersion >= 5)
    {
        NoteModuleNotRead();
        return false;
    }
    CUnit units;
    bool allKnown = true;
    const auto select = [&](int dimension, int index)
    { allKnown = units.SetCurSel(dimension, index) && allKnown; };
    select(DIM_FORCE, ReadInt());
    select(DIM_LENGTH, ReadInt());
    select(DIM_SECTION, ReadInt());
    select(DIM_STRESS, ReadInt());
    if (m_moduleVersion >= 2)
        select(DIM_MASS, ReadInt());
    if (m_moduleVersion >= 3)
        select(DIM_BAR, ReadInt());
    else
        select(DIM_BAR, units.GetCurSel(DIM_SECTION));
    if (m_moduleVersion >= 4)
        select(DIM_STRAIN, ReadInt());
    m_model.SetUnits(units);
    // A selection this program does not offer keeps the default unit; the user is told.
    if (!allKnown)
        NoteModuleNotRead();
    ReadToObjectEnd();
    ReadToModuleEnd();
    return true;
}

bool LegacyFileReader::ReadAnalysisModule()
{
    if (m_moduleVersion > 6)
    {
        NoteModuleNotRead();
        return false;
    }
    // The old analysis settings have no place in the current model: consumed and dropped.
    ReadInt(); // section number
    if (m_moduleVersion >= 3)
        ReadInt();
    if (m_moduleVersion >= 2)
    {
        ReadInt(); // solution kind
        const int cases = ReadInt();
        CheckCount(cases, kMinItemBytes, "analysis settings: case numbers");
        for (int i = 0; i < cases; ++i)
            ReadInt();
    }
    ReadToObjectEnd();
    ReadToModuleEnd();
    return true;
}

bool LegacyFileReader::ReadCodesModule()
{
    if (m_moduleVersion > 6)
    {
        NoteModuleNotRead();
        return false;
    }
    const int lead = ReadInt();
    if (lead != 4 && lead != 5)
    {
        // Not a design-code record this reader knows: the code stays that of a new document.
        ReadToModuleEnd();
        NoteModuleNotRead();
        return true;
    }
    KavroString<wchar_t> name;
    if (m_moduleVersion < 6)
    {
        Design::CConcCode code(0, -1);
        code.SetCode(ReadInt());
        name = code.String();
        ReadInt(); // country
    }
    else
    {
        const KavroString<wchar_t> stored = ReadString();
        const KavroString<wchar_t> annex = ReadString();
        name = EurocodeWithAnnex(stored, annex);
    }
    // A code this program does not offer would leave the document without a code: it keeps
    // that of a new document, and the user is told.
    if (Design::CConcCode::IsOffered(Design::CConcCode::CodeID(name, 0)))
        m_model.SetCodes(name);
    else
        NoteModuleNotRead();

    // The analysis settings record that follows is consumed and dropped.
    if (m_moduleVersion >= 2 && ReadInt() > 6)
        return false;
    ReadToObjectEnd();
    ReadToModuleEnd();
    return true;
}

void LegacyFileReader::TransferToModel(CPellixData& document)
{
    document = m_model;
    TransferGrades(document);
    for (PellixSection& section : BuildSections(document))
        document.AddSection(std::move(section));
}

} // namespace Kavro::Data::Pellix9
