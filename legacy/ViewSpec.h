#pragma once

// The view settings of the older project model: the view record (colours, label
// switches, shrink, print scale, font; module 400433) and the view settings (legend, title,
// background, negative display; key 400434, which no module reads or writes).

#include "PxExport.h"
#include "VmData/DataFile.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Version.h"

#include <array>
#include <string_view>

namespace Kavro::LegacyData::Pellix
{

class PXDATA_API CViewSpec
{
public:
    static constexpr int kNumLabel = 23;

    CViewSpec();
    /// The defaults, then `Read`.
    explicit CViewSpec(const Data::FileIO::CDataFile& file);
    CViewSpec(const CViewSpec&) = default;
    CViewSpec(CViewSpec&&) = default;
    CViewSpec& operator=(const CViewSpec&) = default;
    CViewSpec& operator=(CViewSpec&&) = default;

    /// Every label switch off, shrink and print scale 0; colours, link display and font stay.
    void ClearAll();

    int ColourSec() const { return m_colourSec; }
    void SetColourSec(int value) { m_colourSec = value; }
    int ColourBar() const { return m_colourBar; }
    void SetColourBar(int value) { m_colourBar = value; }
    float Shrink() const { return m_shrink; }
    void SetShrink(float value) { m_shrink = value; }
    int LinkDisplay() const { return m_linkDisplay; }
    void SetLinkDisplay(int value) { m_linkDisplay = value; }
    /// Label switch i (0 to 22); false for any other i.
    bool Label(int i) const;
    /// Sets switch i (0 to 22); nothing for any other i.
    void SetLabel(int i, bool value);
    float PrintScale() const { return m_printScale; }
    void SetPrintScale(float value) { m_printScale = value; }
    const KavroString<wchar_t>& FontFace() const { return m_fontFace; }
    void SetFontFace(const KavroString<wchar_t>& value) { m_fontFace = value; }

    /// Reads the record (module header read). Throws std::runtime_error for a module newer than
    /// this class reads. `LinkDisplay` is not in the record.
    CViewSpec& Read(const Data::FileIO::CDataFile& file);
    void Write(Data::FileIO::CDataFile& file) const;

    static Data::Key KeyID() { return 400433; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }
    static int NumLabel() { return kNumLabel; }

private:
    int m_colourSec = 0;
    int m_colourBar = 0;
    float m_shrink = 0.0f;
    int m_linkDisplay = 1;
    std::array<bool, kNumLabel> m_labels{};
    float m_printScale = 0.0f;
    KavroString<wchar_t> m_fontFace = L"Arial";
};

class PXDATA_API CViewSettings
{
public:
    /// Display modes of the legend and the title.
    enum Display : int
    {
        DSP_HIDE = 0,
        DSP_SHOW_OPAQUE = 1,
        DSP_SHOW_TRANSP = 2,
    };

    CViewSettings() = default;
    /// The defaults, then `Read`.
    explicit CViewSettings(const Data::FileIO::CDataFile& file);
    CViewSettings(const CViewSettings&) = default;
    CViewSettings& operator=(const CViewSettings&) = default;
    virtual ~CViewSettings();

    int ShowLegend() const { return m_showLegend; }
    void SetShowLegend(int value) { m_showLegend = value; }
    float Legend() const { return m_legend; }
    void SetLegend(float value) { m_legend = value; }
    int ShowTitle() const { return m_showTitle; }
    void SetShowTitle(int value) { m_showTitle = value; }
    float Title() const { return m_title; }
    void SetTitle(float value) { m_title = value; }
    int BgColour() const { return m_bgColour; }
    void SetBgColour(int value) { m_bgColour = value; }
    bool Negative() const { return m_negative; }
    void SetNegative(bool value) { m_negative = value; }

    /// "DSP_HIDE", "DSP_SHOW_OPAQUE", "DSP_SHOW_TRANSP"; empty for any other mode.
    static KavroString<wchar_t> DisplayString(int mode);
    /// The mode of a text, trimmed and upper-cased, with or without "DSP_"; `fallback` for an
    /// empty or unknown text. Never throws.
    static int DisplayID(std::wstring_view text, int fallback);

    /// Reads the record: its stored version (checked), then the fields.
    CViewSettings& Read(const Data::FileIO::CDataFile& file);
    void Write(Data::FileIO::CDataFile& file) const;

    static Data::Key KeyID() { return 400434; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }

private:
    int m_showLegend = DSP_SHOW_OPAQUE;
    float m_legend = 0.05f;
    int m_showTitle = DSP_SHOW_OPAQUE;
    float m_title = 0.012f;
    int m_bgColour = 0;
    bool m_negative = false;
};

} // namespace Kavro::LegacyData::Pellix
