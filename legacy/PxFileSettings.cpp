/*
 * Moves the settings between the record file and the model, one method per module, all working on
 * the same m_file, m_data and m_moduleVersion. A method answers 3 without a model, 2 for a layout
 * newer than it reads, and otherwise takes the tokens in file order, filling in what older layouts
 * lack. Results are mostly built in a local object and handed to the model at the end, so a failed
 * read seldom leaves a half-changed setting. Design code and analysis settings are tied:
 * SpecPellix writes the code module first, while its older layouts carry the code themselves.
 * Analysis and State both set the model's state, so the one read later wins.
 */
#include "PxFile.h"

#include "VmData/CCountry.h"
#include "VmData/CUnitSet.h"
#include "legacy/PellixData.h"
#include "legacy/Spec.h"
#include "legacy/ViewSpec.h"
#include "results/ModuleRecordHeader.h"

#include <stdexcept>
#include <vector>

// The modules that carry the model's settings: design code, analysis settings (`CSpec`), units,
// cover, the old analysis settings, program state, view settings (`CViewSpec`) and old natural
// parameters. Each reads in read mode and writes in write mode; a record-file failure answers 3.

namespace Kavro
{
namespace
{

using Data::FileIO::FILEMODE_READ;
using Data::FileIO::FILEMODE_WRITE;
using Data::FileIO::SCOPE_MODULE;

// Keys and versions of the two modules whose headers are written here. In a version pair the first
// number counts for binary files and the second for text files.
constexpr Data::Key kConcCodeKey = 400001;
constexpr Data::Key kCoverKey = 400004;
const Util::CVersion kConcCodeVersion(7, 1);
const Util::CVersion kCoverVersion(2, 1);

// The one code id that is refined by country when codes are read by name.
constexpr int kGenericEurocode = 7;
constexpr int kNewestSpec = 7;
constexpr int kNewestCover = 2;
constexpr int kNewestAnalysis = 3;
constexpr int kNewestState = 1;
constexpr int kNewestNatParam = 2;
// Old files number countries from a list that lacked one entry after 68.
constexpr int kOldListGap = 68;
// Stored country numbers below this are not looked up for an annex.
constexpr int kFirstCountry = 8;

// Smallest size of an INT or FLOAT token.
constexpr size_t kMinTokenBytes = 5;

// Pairs a country number, as CCountry numbers them today, with the design code id of its annex.
struct AnnexRow
{
    int country;
    int code;
};

// The national annex of the generic Eurocode for a country.
constexpr AnnexRow kAnnexes[] = {
    {65, 39}, {81, 42}, {88, 38}, {113, 45}, {159, 46}, {201, 49}, {208, 40}, {233, 43},
};

// The annex code of `country`, else `code`. The integer-coded files predate the annexes of
// Singapore and Spain, so they are not looked up for them.
int AnnexCode(int country, int code, bool withLaterAnnexes)
{
    // Country 88 gives 38, and a country without a row keeps the code it came with. With
    // `withLaterAnnexes` false, 201 and 208 keep it too, although they have rows.
    for (const AnnexRow& row : kAnnexes)
    {
        if (row.country != country)
            continue;
        if (!withLaterAnnexes && (row.country == 201 || row.country == 208))
            return code;
        return row.code;
    }
    return code;
}

Data::CKeyParam SettingsHeader(Data::Key key, const Util::CVersion& version)
{
    return ModuleRecordHeader(key, version, Storage<KavroString<wchar_t>>(JSON_NAME_PELLIX));
}

// Anything but the uniaxial value counts as biaxial, so an unknown number from a file still gives
// a valid option.
Data::BendOp BendingFromInt(int value)
{
    return value == Data::BENDOP_UNIAXIAL ? Data::BENDOP_UNIAXIAL : Data::BENDOP_BIAXIAL;
}

} // namespace

int CPxFile::OldCountryNumber(int stored)
{
    // 68 stays 68, and 69 becomes 70, which makes room for the entry the old list lacked.
    return stored > kOldListGap ? stored + 1 : stored;
}

// Stores the design code as two texts, its name and the country abbreviation, so the file does not
// depend on the numeric ids. Modes other than read and write do nothing and answer 0.
int CPxFile::ConcCode()
{
    if (m_data == nullptr)
        return 3;
    try
    {
        if (Mode() == FILEMODE_READ)
        {
            const KavroString<wchar_t> name = ReadString();
            const KavroString<wchar_t> country = ReadString();
            int id = Data::Design::CConcCode::CodeID(name, 0);
            // Only the generic Eurocode needs the country; for other codes the text is read and
            // has no effect.
            if (id == kGenericEurocode)
                id = AnnexCode(Data::CCountry::GetCode(country), id, true);
            // The end mark is read before the model is changed, so a record that breaks off leaves
            // the old design code in place.
            ReadEnd();
            Data::Design::CConcCode code(0, -1);
            code.SetCode(id);
            m_data->SetDesignCode(code);
        }
        else if (Mode() == FILEMODE_WRITE)
        {
            const Data::Design::CConcCode code = m_data->DesignCode();
            m_file.WriteHeader(SettingsHeader(kConcCodeKey, kConcCodeVersion), false);
            WriteString(code.String());
            WriteString(code.CountryAbbrev());
            WriteEnd();
        }
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

// Reads three families of layouts: version 7 holds the settings alone, version 6 puts the design
// code before them as texts, and versions up to 5 put it there as integers.
int CPxFile::SpecPellix()
{
    if (m_data == nullptr)
        return 3;
    if (Mode() == FILEMODE_WRITE)
    {
        // The layout written next has no design code in it, so the code goes out as its own module
        // first; if that fails, the settings are not written.
        const int code = ConcCode();
        if (code != 0)
            return code;
        try
        {
            m_data->SpecPellix().Write(m_file);
            return 0;
        }
        catch (const std::runtime_error&)
        {
            return 3;
        }
    }
    if (Mode() != FILEMODE_READ)
        return 0;
    if (!m_file.IsBinary())
    {
        // Text files number their layouts apart: the pair's text number is the newest layout.
        if (!VersionOK(Data::Pellix::CSpec::Version()))
            return 2;
        // Makes the version test below take the newest branch, since a text file's own number
        // counts layouts differently.
        m_file.SetVersion(kNewestSpec, false);
    }
    else if (m_moduleVersion > kNewestSpec)
        return 2;
    try
    {
        if (m_file.Version() == kNewestSpec)
        {
            Data::Pellix::CSpec spec;
            spec.Read(m_file);
            m_data->SetSpecPellix(spec);
            return 0;
        }

        // Older files hold the design code first, after a lead value of 5.
        if (ReadInt() != 5)
        {
            // Another lead value means there is nothing here to use: the rest of the module is
            // passed over, the model is unchanged and the answer is still 0.
            ReadToEnd(SCOPE_MODULE);
            return 0;
        }
        Data::Design::CConcCode code(0, -1);
        // Up to version 5 the code and country are integers, and in version 6 they are texts.
        // Reading the wrong kind would fail or lose the place in the file.
        if (m_moduleVersion <= 5)
        {
            code.SetCode(ReadInt());
            const int country = ReadInt();
            if (code.IsEurocode() && country >= kFirstCountry &&
                country < Data::CCountry::NumCountry())
            {
                // A stored 87 becomes country 88 and gives annex code 38. The range test is on the
                // stored number; the shifted one is only compared with the table, so it need not
                // be a valid country index.
                code.SetCode(AnnexCode(OldCountryNumber(country), code.CodeId(), false));
            }
        }
        else
        {
            const KavroString<wchar_t> name = ReadString();
            const KavroString<wchar_t> country = ReadString();
            int id = Data::Design::CConcCode::CodeID(name, 0);
            if (id == kGenericEurocode)
                id = AnnexCode(Data::CCountry::GetCode(country), id, true);
            code.SetCode(id);
        }
        // Set before the settings are read, so a failure further on leaves the new design code in
        // the model with the old settings.
        m_data->SetDesignCode(code);

        if (m_moduleVersion >= 2)
        {
            m_data->SetSpecPellix(Data::Pellix::CSpec(m_file));
            return 0;
        }
        // The first layout holds only five values, read here in file order.
        Data::Pellix::CSpec spec;
        spec.SetBendingAxes(BendingFromInt(ReadInt()));
        spec.SetCover(ReadFloat());
        spec.SetCoverCnom(ReadBool());
        spec.SetSurfTol(ReadFloat());
        spec.SetBeta(ReadFloat());
        // The first layout has no fields for these four, so they get fixed values instead of
        // whatever the model held before.
        spec.SetAggregate(0.02);
        spec.SetStrip(false);
        spec.SetK(1.08);
        spec.SetPhiOption(Data::PHI_ACI318);
        ReadEnd();
        m_data->SetSpecPellix(spec);
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

// Versions above 6 are read by CUnitSet itself; older ones are a row of unit selections that grew
// with the version. Version 1 has four integers, version 3 has six, and version 4 and later have
// seven.
int CPxFile::Units()
{
    if (m_data == nullptr)
        return 3;
    try
    {
        if (Mode() == FILEMODE_WRITE)
        {
            Data::CUnitSet(m_data->Units()).Write(m_file);
            return 0;
        }
        if (Mode() != FILEMODE_READ)
            return 0;
        if (!VersionOK(Data::CUnitSet::Version()))
            return 2;

        // Starts from the model's units, so kinds of unit that an old file does not mention keep
        // their present choice.
        Data::CUnit units = m_data->Units();
        if (m_moduleVersion > 6)
        {
            units = Data::CUnitSet(units).Read(m_file).Units();
        }
        else
        {
            units.SetCurSel(DIM_FORCE, ReadInt());
            units.SetCurSel(DIM_LENGTH, ReadInt());
            units.SetCurSel(DIM_SECTION, ReadInt());
            units.SetCurSel(DIM_STRESS, ReadInt());
            // Before version 2 there is no mass unit in the file, so it follows the design code.
            // That makes the result depend on the code already being in the model.
            if (m_moduleVersion >= 2)
                units.SetCurSel(DIM_MASS, ReadInt());
            else
                units.SetUnitString(DIM_MASS, m_data->DesignCode().IsMetric() ? L"tonne" : L"ton");
            // Without a stored bar unit the section unit is used, which is why this must come
            // after DIM_SECTION has been read.
            if (m_moduleVersion >= 3)
                units.SetCurSel(DIM_BAR, ReadInt());
            else
                units.SetCurSel(DIM_BAR, units.GetCurSel(DIM_SECTION));
            if (m_moduleVersion >= 4)
                units.SetCurSel(DIM_STRAIN, ReadInt());
            else
                units.SetUnitString(DIM_STRAIN, L"%");
            ReadEnd();
        }
        m_data->SetUnits(units);
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

int CPxFile::Cover()
{
    if (m_data == nullptr)
        return 3;
    try
    {
        if (Mode() == FILEMODE_WRITE)
        {
            const Data::CCover& cover = m_data->Cover();
            m_file.WriteHeader(SettingsHeader(kCoverKey, kCoverVersion), false);
            WriteFloat(static_cast<float>(cover.Top()));
            WriteFloat(static_cast<float>(cover.Bottom()));
            WriteFloat(static_cast<float>(cover.Side()));
            // Two places that the reader passes over; they must be written, or the right cover
            // would be read from the wrong position.
            WriteFloat(0.0f);
            WriteFloat(0.0f);
            WriteFloat(static_cast<float>(cover.Right()));
            WriteBool(cover.IsUniform());
            WriteEnd();
            return 0;
        }
        if (Mode() != FILEMODE_READ)
            return 0;
        int version = m_moduleVersion;
        if (!m_file.IsBinary())
        {
            // As for the analysis settings: a text file's version names the newest layout.
            if (!VersionOK(kCoverVersion))
                return 2;
            version = kNewestCover;
        }
        else if (version > kNewestCover)
            return 2;
        // Starts from the model's cover: a version 1 record ends after five numbers and gives no
        // right cover of its own.
        Data::CCover cover = m_data->Cover();
        cover.SetTop(ReadFloat());
        cover.SetBottom(ReadFloat());
        cover.SetSide(ReadFloat());
        ReadFloat();
        ReadFloat();
        if (version >= 2)
        {
            cover.SetRight(ReadFloat());
            // The uniform flag is read only to reach the end mark and is not applied to the cover.
            ReadBOOL();
        }
        ReadEnd();
        m_data->SetCover(cover);
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

// Keeps one value of the old settings, the section number, and passes over the rest. There is no
// writing half: other modes answer 0.
int CPxFile::Analysis()
{
    if (m_data == nullptr)
        return 3;
    if (Mode() != FILEMODE_READ)
        return 0;
    if (m_moduleVersion > kNewestAnalysis)
        return 2;
    try
    {
        // Set before the first read, so it stays true even if the module then fails.
        m_hasOldAnalysis = true;
        const int section = ReadInt();
        if (m_moduleVersion >= 3)
            ReadInt();
        if (m_moduleVersion >= 2)
        {
            // The task these settings described: its solution kind and case numbers. The task
            // itself is not kept; the case numbers are read to reach the end mark.
            ReadInt();
            const int count = ReadInt();
            // Checked before the loop, so a damaged count cannot keep it reading past what the
            // file can hold.
            m_file.CheckCount(count, kMinTokenBytes, "old analysis settings: case numbers");
            for (int i = 0; i < count; ++i)
                ReadInt();
        }
        ReadEnd();
        // Replaces the whole state, with 0 for the four values after the section, and only once
        // the end mark has been read.
        m_data->SetState(LegacyData::CPellixData::CState(section, 0, 0, 0, 0));
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

int CPxFile::State()
{
    if (m_data == nullptr)
        return 3;
    try
    {
        if (Mode() == FILEMODE_WRITE)
        {
            m_data->State().Write(m_file);
            return 0;
        }
        if (Mode() != FILEMODE_READ)
            return 0;
        if (m_moduleVersion > kNewestState)
            return 2;
        // Read into a fresh object, so a failed read leaves the model's state as it was.
        LegacyData::CPellixData::CState state;
        state.Read(m_file);
        m_data->SetState(state);
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

int CPxFile::View()
{
    if (m_data == nullptr)
        return 3;
    try
    {
        if (Mode() == FILEMODE_WRITE)
        {
            const LegacyData::Pellix::CViewSpec view = m_data->ViewSpec();
            view.Write(m_file);
            return 0;
        }
        if (Mode() != FILEMODE_READ)
            return 0;
        // The view reads itself while being constructed; if that throws, SetViewSpec is not called
        // and the model keeps its old view.
        m_data->SetViewSpec(LegacyData::Pellix::CViewSpec(m_file));
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

// Nothing read here reaches the model. The tokens are still taken one by one, so a damaged module
// answers 3.
int CPxFile::NatParam()
{
    if (m_data == nullptr)
        return 3;
    if (Mode() != FILEMODE_READ)
        return 0;
    if (m_moduleVersion > kNewestNatParam)
        return 2;
    try
    {
        // Parameters of an analysis this program no longer offers: read and dropped.
        ReadInt();
        ReadString();
        ReadInt();
        ReadInt();
        const int count = ReadInt();
        m_file.CheckCount(count, kMinTokenBytes, "old natural parameters");
        for (int i = 0; i < count; ++i)
            ReadFloat();
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 3;
    }
}

} // namespace Kavro
