#pragma once

#include "PxExport.h"
#include "VmData/CBarHelper.h"
#include "VmData/CConcCode.h"
#include "VmData/CLink.h"
#include "VmData/CRebarHelper.h"
#include "VmData/CSection.h"
#include "VmUtil/Unit.h"

#include <cstdint>
#include <string>

namespace Kavro::Pellix
{

/// Turns the reinforcement templates of a section's concrete components (bar inputs and link
/// zones) into explicit bars and link path texts. Holds copies of the document's rebar and bar
/// helpers, so the document refreshes them before one is made; made for one call and dropped.
///
/// Grades: a bar description names a reinforcement grade by its label or name, and the rebar
/// helper's record for it carries the grade's 0-based position in the document's list; that
/// position becomes the bars' grade index.
class PXDATA_API CPositionRebar
{
public:
    CPositionRebar(const Util::CRebarHelper& rebarHelper, const Util::CBarHelper& barHelper,
                   const Data::Design::CConcCode& code, Data::CUnit units);
    CPositionRebar(const CPositionRebar&) = default;
    CPositionRebar& operator=(const CPositionRebar&) = default;
    virtual ~CPositionRebar() = default;

    /// For every component with polygons and a concrete part: regenerates the layers of each bar
    /// input (all of them kept on the component, valid or not), replaces the bars by those the
    /// valid inputs place (a component without a bar input other than links keeps the bars it
    /// was given), and, when the link has zones, replaces the generated links by one per loop.
    /// Other components are left as they are. Throws std::runtime_error, naming the bar
    /// input and the component, for an input that asks for more bars than one input may give
    /// and for one the generator cannot place.
    void GenerateRebar(Data::CSection& section) const;

    /// Whether the generation makes the bars of `component` (it has polygons, a concrete part
    /// and a bar input other than links); otherwise its bars are those it was given, placed by
    /// hand, and stay.
    static bool MakesBarsOf(const Data::CSecComp& component);

    /// Preload kind of a bar group's prestress action: strain for 0, force for 1, stress for 2,
    /// none for any other value.
    static std::uint8_t PreloadKind(int action);
    /// SVG path of a link loop ("M", " L", " A r r 0 0 1" commands, "%f" numbers), back to the
    /// first point; empty for a closed loop of one segment and for a loop without segments.
    static std::string LinkPath(const Data::CLinkLoop& loop);

private:
    Util::CRebarHelper m_rebar_helper;
    Util::CBarHelper m_bar_helper;
    Data::Design::CConcCode m_code;
    Data::CUnit m_units;
};

} // namespace Kavro::Pellix
