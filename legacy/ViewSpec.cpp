/*
 * Loads and stores two view records, each in a sequence that its Read and Write must share. The
 * view record has places for values the class doesn't hold: Read discards them and Write fills
 * them with constants, so that the fields behind them keep their positions. The settings record
 * holds its display modes as names, which DisplayString supplies for writing and DisplayID turns
 * back into modes.
 */
#include "legacy/ViewSpec.h"

#include "VmUtil/StringConv.h"
#include "legacy/PxFileObjects.h"
#include "legacy/YesNoWords.h"
#include "results/ModuleRecordHeader.h"

#include <string>

namespace Kavro::LegacyData::Pellix
{
// ---- CViewSpec ----

CViewSpec::CViewSpec()
{
    ClearAll();
}

CViewSpec::CViewSpec(const Data::FileIO::CDataFile& file) : CViewSpec()
{
    Read(file);
}

void CViewSpec::ClearAll()
{
    m_labels.fill(false);
    m_shrink = 0.0f;
    m_printScale = 0.0f;
}

bool CViewSpec::Label(int i) const
{
    // The range test must come first, as it keeps a bad index away from the array.
    return i >= 0 && i < kNumLabel && m_labels[static_cast<size_t>(i)];
}

void CViewSpec::SetLabel(int i, bool value)
{
    if (i >= 0 && i < kNumLabel)
        m_labels[static_cast<size_t>(i)] = value;
}

CViewSpec& CViewSpec::Read(const Data::FileIO::CDataFile& file)
{
    file.ModuleVersionCheck(Version());
    file.ReadInt();
    file.ReadBool(false, kYesRead, kNoRead);
    file.ReadFloat(0);
    file.ReadBool(false, kYesRead, kNoRead);
    const int count = file.ReadInt();
    // Each switch is a STRING token of at least six bytes ("N" with its tag and length); a
    // negative count holds none.
    if (count > 0)
        file.CheckCount(count, 6, "view label switches");
    // Switches past the 23 held are still read, and SetLabel drops them, so a count of 25 still
    // ends at the section colour. A count of 20 leaves switches 20 to 22 as they were, because
    // nothing is cleared here first.
    for (int i = 0; i < count; ++i)
        SetLabel(i, file.ReadBool(false, kYesRead, kNoRead));
    m_colourSec = file.ReadInt();
    m_colourBar = file.ReadInt();
    m_shrink = file.ReadFloat(0);
    file.ReadBool(false, kYesRead, kNoRead);
    m_printScale = file.ReadFloat(0);
    m_fontFace = file.ReadString();
    file.ReadEnd(false, false);
    return *this;
}

void CViewSpec::Write(Data::FileIO::CDataFile& file) const
{
    file.WriteHeader(PxFileObjects::RecordHeader(KeyID(), Version()), false);
    // Constants for the four values that Read discards ahead of the switch count.
    file.WriteInt(0);
    file.WriteBool(true, L"YES", L"NO");
    file.WriteFloat(0.0f, 0);
    file.WriteBool(true, L"YES", L"NO");
    file.WriteInt(kNumLabel);
    for (const bool label : m_labels)
        file.WriteBool(label, L"YES", L"NO");
    file.WriteInt(m_colourSec);
    file.WriteInt(m_colourBar);
    file.WriteFloat(m_shrink, 0);
    file.WriteBool(false, L"YES", L"NO");
    file.WriteFloat(m_printScale, 0);
    file.WriteString(m_fontFace);
    file.WriteEnd(false);
}

// ---- CViewSettings ----

CViewSettings::CViewSettings(const Data::FileIO::CDataFile& file)
{
    Read(file);
}

CViewSettings::~CViewSettings() = default;

KavroString<wchar_t> CViewSettings::DisplayString(int mode)
{
    switch (mode)
    {
    case DSP_HIDE:
        return L"DSP_HIDE";
    case DSP_SHOW_OPAQUE:
        return L"DSP_SHOW_OPAQUE";
    case DSP_SHOW_TRANSP:
        return L"DSP_SHOW_TRANSP";
    // A mode outside the three has no name, so once written it comes back as the fallback Read
    // passes, DSP_SHOW_OPAQUE.
    default:
        return {};
    }
}

int CViewSettings::DisplayID(std::wstring_view text, int fallback)
{
    // Matching uses a trimmed, upper-cased copy, so " dsp_hide " gives DSP_HIDE.
    std::wstring key(TrimView(text));
    Util::UpperCaseString(key);
    if (key == L"HIDE" || key == L"DSP_HIDE")
        return DSP_HIDE;
    if (key == L"SHOW_OPAQUE" || key == L"DSP_SHOW_OPAQUE")
        return DSP_SHOW_OPAQUE;
    if (key == L"SHOW_TRANSP" || key == L"DSP_SHOW_TRANSP")
        return DSP_SHOW_TRANSP;
    return fallback;
}

CViewSettings& CViewSettings::Read(const Data::FileIO::CDataFile& file)
{
    // The version is the first field here and has to be consumed before the background colour.
    const int stored = file.ReadInt();
    Data::FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), stored);
    m_bgColour = file.ReadInt();
    m_showLegend = DisplayID(file.ReadString(), DSP_SHOW_OPAQUE);
    m_legend = file.ReadFloat(0);
    m_showTitle = DisplayID(file.ReadString(), DSP_SHOW_OPAQUE);
    m_title = file.ReadFloat(0);
    m_negative = file.ReadBool(false, kYesRead, kNoRead);
    file.ReadEnd(false, false);
    return *this;
}

void CViewSettings::Write(Data::FileIO::CDataFile& file) const
{
    file.WriteHeader(PxFileObjects::RecordHeader(KeyID(), Version()), false);
    file.WriteInt(m_bgColour);
    file.WriteString(DisplayString(m_showLegend));
    file.WriteFloat(m_legend, 0);
    file.WriteString(DisplayString(m_showTitle));
    file.WriteFloat(m_title, 0);
    file.WriteBool(m_negative, L"YES", L"NO");
    file.WriteEnd(false);
}

} // namespace Kavro::LegacyData::Pellix
