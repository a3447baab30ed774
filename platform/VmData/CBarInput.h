#pragma once

#include "VmData/CBarHelper.h"
#include "VmData/CPreStress.h"
#include "VmData/CRebarHelper.h"
#include "VmData/Enums.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Vec.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Kavro::Data
{

/// Most bar positions one description may give (count, or length over pitch) and most bars in a
/// bundle: descriptions come from files and the page, and a bar list is allocated from them.
inline constexpr int kMaxBarPositions = 10000;
inline constexpr int kMaxBundle = 10;
/// Longest bar description read (bytes): room for the most bar positions of a POINT list, each
/// point written with a dozen digits or more.
inline constexpr std::size_t kMaxBarDescription = 1024 * 1024;

/// Rebar definitions of the bar descriptions that `Enums.h` has no enumerator for.
inline constexpr int kRebarTop = 7;    ///< "TOP": a row of bars along the top face
inline constexpr int kRebarBottom = 8; ///< "BOTTOM": a row of bars along the bottom face

/// One layer of bars as a description gives it, lengths in metres, angles in radians.
struct BarLayer
{
    int definition = REBAR_UNDEF;     ///< a keyword of the grammar below
    std::vector<Vec2<double>> points; ///< POINT: the points; LINE: start, end; ARC, CIRCLE: centre;
                                      ///< CORNER, BEAM, RECT_COL, SLAB, CIRC_COL: as written
    double radius = 0.0;              ///< ARC, CIRCLE
    double startAngle = 0.0;          ///< ARC, CIRCLE: from +y towards +z
    double sweep = 0.0;               ///< ARC: counter-clockwise extent
    int count = 0;                    ///< bar positions given; 0 when the description gave none
    int bundle = 1;                   ///< bars per position
    KavroString<wchar_t> gradeText;   ///< as written, without quotes
    int grade = -1;                   ///< grade index from the rebar helper; -1 unresolved
    KavroString<wchar_t> sizeText;    ///< as written
    double diameter = 0.0;            ///< m
    double pitch = 0.0;               ///< spacing of positions, m; 0 when not given
    bool spiral = false;              ///< LINK only
};

/// A bar input: one bar description of a concrete component with its prestress.
///
/// Bar descriptions. Keywords and units are case-insensitive; tokens are separated by blanks
/// (several blanks count as one); numbers are decimal:
///
///     description := keyword [unit] positions bars
///     keyword     := "POINT" | "LINE" | "ARC" | "CIRCLE" | "PERIM" | "TOP" | "BOTTOM" | "LINK"
///                  | "CORNER" | "BEAM" | "RECT_COL" | "CIRC_COL" | "SLAB"
///     unit        := "(mm)" | "(cm)" | "(m)" | "(in)" | "(ft)"   lengths below; default mm
///     point       := y "," z
///     positions   := POINT:  point+                       one bar position per point
///                    LINE:   point point                  start and end
///                    ARC:    point radius start sweep     centre; angles in degrees from +y
///                                                         towards +z
///                    CIRCLE: point radius [start]         centre; first bar at `start` degrees
///                    CORNER, BEAM, RECT_COL, SLAB: point    kept, places nothing
///                    CIRC_COL: point point point          kept, places nothing
///                    PERIM, TOP, BOTTOM, LINK: nothing
///     bars        := [count] ["(" bundle ")"] grade size ["-" pitch] ["S"]
///                    written together or split by blanks ("4(2)H16-200", "4 H16"); after a
///                    CIRCLE without its start angle the count must be joined to the grade
///                    ("CIRCLE 0,0 300 24H20"), as a lone number there is the start angle
///     count       := number of bar positions (an integer from 1 to kMaxBarPositions); POINT:
///                    when given, the number of points
///     bundle      := bars at each position (an integer from 1 to kMaxBundle)
///     grade       := letters ("H") or a text in double quotes ("\"B500B\""): a reinforcement
///                    grade's label or name, in its own case (`CRebarHelper::FindGrade`)
///     size        := the diameter in the unit ("16") or a bar-size name of the bar helper
///                    ("#5")
///     pitch       := spacing of the positions in the unit
///     "S"         := LINK only: the link is a spiral
///
/// Placement (`Rebar::CReinfGen`): LINE puts count positions evenly from start to end (one
/// position: at the start); with a pitch, positions run from the start at that spacing, count of
/// them, or as many as fit when no count is given. ARC spreads count positions evenly over the
/// sweep, both ends included. CIRCLE puts count positions at equal angles. PERIM spreads count
/// positions over the bar line (the outline moved inwards by the cover, the link diameter and
/// half the bar diameter): a position at every corner first, the others over the sides in
/// proportion to their lengths. TOP and BOTTOM put count positions evenly along the highest or
/// lowest stretch of the bar line. The arrangements of older files place from the outline too:
/// CORNER puts a position at every corner of the bar line (a count is not used); RECT_COL is
/// placed as PERIM; BEAM and SLAB as BOTTOM (at the bottom cover); CIRC_COL puts count positions
/// at equal angles, the first towards +y, on the bar circle: centred on the middle of the
/// outline's extent, its radius half the outline's width in y less the cover, the link diameter
/// and half the bar diameter. A pitch that would give more than kMaxBarPositions positions
/// cannot be placed (the generator refuses it). Bars of a bundle lie side by side, touching,
/// centred on the position, along the layer's direction (the line, the tangent of an arc or of the
/// bar line; y for POINT).
///
/// A description that does not follow the grammar is not valid (`IsDescriptionValid` false, the
/// reason naming the token in `ErrorMessage`); after `GenerateLayers` a grade or size that the
/// helpers do not know also makes it not valid.
class CBarInput
{
public:
    CBarInput() = default;
    /// Parses the description (UTF-8 or wide); `reserved` is accepted for the callers' form and
    /// not used. Never throws: a bad description leaves the input not valid.
    explicit CBarInput(const std::wstring& description);
    CBarInput(const std::wstring& description, const Util::CRebarHelper& rebarHelper,
              const Util::CBarHelper& barHelper, double reserved);

    const KavroString<wchar_t>& Description() const { return m_description; }
    /// The rebar definition of the keyword (`RebarDefn`, `kRebarTop`, `kRebarBottom`); 0 when
    /// the keyword is not known.
    int RebarDefinition() const { return m_definition; }
    bool IsDescriptionValid() const { return m_valid; }
    /// Why the description is not valid; empty when it is.
    const std::string& ErrorMessage() const { return m_error; }
    /// The description is not valid because it asks for more bar positions, bars in a bundle
    /// or points than one description may give (kMaxBarPositions, kMaxBundle): it cannot be
    /// made at all, where any other fault can be mended in place.
    bool IsBeyondLimits() const { return m_beyondLimits; }

    /// Parses again and resolves grade and size with the helpers; the layers are kept.
    void GenerateLayers(const Util::CRebarHelper& rebarHelper, const Util::CBarHelper& barHelper,
                        double reserved);
    const std::vector<BarLayer>& Layers() const { return m_layers; }
    /// Replaces the layers (the document points them at other grades when grades are deleted
    /// or replaced); the description is not reparsed.
    void SetLayers(std::vector<BarLayer> layers) { m_layers = std::move(layers); }

    const CPreStress& PreStress() const { return m_preStress; }
    void SetPreStress(const CPreStress& preStress) { m_preStress = preStress; }
    bool UpdateGrade() const { return m_updateGrade; }
    void SetUpdateGrade(bool update) { m_updateGrade = update; }

    /// The description rebuilt from the parsed information in three parts: keyword with the
    /// unit of `units`' section dimension ("LINE (mm)"), the positions in that unit, and the bar
    /// text with the grade written by `rebarHelper` for the resolved grade index (the text as
    /// written when unresolved). Empty when the description is not valid.
    std::vector<std::wstring> DescriptionFromInfo(const CUnit& units,
                                                  const Util::CRebarHelper& rebarHelper) const;

    /// {"type": keyword, "description": text, "prestress": {"action", "value", "xi",
    /// "exclude"}} (prestress only when set); `units` and `rebarHelper` are not needed by this
    /// form and accepted for the callers'.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                            const Util::CRebarHelper& rebarHelper) const;
    /// From that object: "description" (a description without a keyword takes "type" as its
    /// keyword) and "prestress"; members of the wrong type count as absent.
    static CBarInput FromJson(const rapidjson::Value& value);

private:
    void Parse(const Util::CRebarHelper* rebarHelper, const Util::CBarHelper* barHelper);

    KavroString<wchar_t> m_description;
    int m_definition = REBAR_UNDEF;
    bool m_valid = false;
    bool m_beyondLimits = false;
    std::string m_error = "empty description";
    std::vector<BarLayer> m_layers;
    std::string m_unit = "mm";
    CPreStress m_preStress;
    bool m_updateGrade = false;
};

} // namespace Kavro::Data
