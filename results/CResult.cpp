/*
 * Saves and restores one analysis result as a module of a data file, with its enumerated states
 * stored as text. One table maps governing states to texts and serves both directions, so a state
 * added there can be both written and read. Read must take the values in the order Write emits
 * them. Loading leaves the force plane as it was.
 */
#include "results/CResult.h"

#include "results/detail/RecordIO.h"

#include <stdexcept>

namespace Kavro::Data::Pellix
{
namespace
{

struct GovText
{
    GovState state;
    const wchar_t* text;
};

constexpr GovText kGovTexts[] = {
    {GOV_NONE, L"GOV_NONE"}, {GOV_CONC, L"GOV_CONC"}, {GOV_REBAR, L"GOV_REBAR"},
    {GOV_COMP, L"GOV_COMP"}, {GOV_FRP, L"GOV_FRP"},   {GOV_STEEL, L"GOV_STEEL"},
};

} // namespace

const wchar_t* CResult::GovStateString(GovState state)
{
    for (const GovText& entry : kGovTexts)
    {
        if (entry.state == state)
            return entry.text;
    }
    return L"GOV_NONE";
}

void CResult::Write(FileIO::CDataFile& file) const
{
    detail::WriteRecordHeader(file, KeyID(), Version());
    detail::WriteBool(file, solve);
    file.WriteString(GovStateString(governState));
    file.WriteString(LoadStateString(loadingState));
    file.WriteDouble(phi, 0);
    strain.Write(file);
    limit.Write(file);
    matStress.Write(file);
    barStress.Write(file);
    file.WriteEnd(false);
}

CResult& CResult::Read(const FileIO::CDataFile& file)
{
    const int version = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), version);
    solve = detail::ReadBool(file);

    KavroString<wchar_t> text = file.ReadString();
    text.Trim();
    text.MakeUpper();
    bool known = text.empty();
    GovState state = GOV_NONE;
    // For example, " gov_conc " has become "GOV_CONC" by now and matches the second entry.
    for (const GovText& entry : kGovTexts)
    {
        if (text == entry.text)
        {
            state = entry.state;
            known = true;
        }
    }
    if (!known)
        throw std::runtime_error("Invalid governing state");
    // Assigned only after the check, so a bad text leaves the old governing state, though solve is
    // already replaced.
    governState = state;

    loadingState = LoadStateID(std::wstring_view(file.ReadString()), LOADSTATE_ULS);
    phi = file.ReadDouble(0);
    strain.Read(file);
    limit.Read(file);
    matStress.Read(file);
    barStress.Read(file);
    file.ReadEnd(false, false);
    return *this;
}

} // namespace Kavro::Data::Pellix
