#pragma once

#include "VmData/CBarGroup.h"
#include "VmData/CBarInput.h"
#include "VmData/CSecComp.h"

#include <vector>

namespace Kavro::Data::Rebar
{

/// Places the bars and link loops of a concrete component from its bar inputs (see
/// `CBarInput` for the description grammar and the placement rules).
///
/// Coordinates of POINT, LINE, ARC and CIRCLE descriptions are measured from the root
/// component's geometric centroid (`setRelativeToCentroid(true)`, the default) or from its user
/// origin (false); PERIM, TOP, BOTTOM and LINK follow the outline of the component given to
/// `getBars`, moved inwards by the cover (the reinforcement's cover when set, otherwise the
/// component's: the greatest face cover for PERIM and LINK, the top or bottom face cover for TOP
/// and BOTTOM), plus the link diameter (the largest of the LINK inputs, else the component link's
/// bar size) and half the bar diameter for bars, half the link diameter for links.
/// Not synchronised; a generator serves one component at a time.
class CReinfGen
{
public:
    /// `code`, the design code, does not change the placement; `definition` is kept for the
    /// callers' form.
    template <class Code> CReinfGen(const Code& code, int definition) : m_definition(definition)
    {
        (void)code;
    }
    explicit CReinfGen(int definition = 0) : m_definition(definition) {}

    void setRelativeToCentroid(bool relative) { m_relativeToCentroid = relative; }
    bool isRelativeToCentroid() const { return m_relativeToCentroid; }
    /// The inputs to place; they should have had `GenerateLayers` (unresolved grades count as
    /// grade 0, sizes without a diameter place nothing).
    void setBarInput(std::vector<CBarInput> inputs) { m_inputs = std::move(inputs); }
    void SetRootComponent(const CSecComp& root) { m_root = root; }
    void SetComponentIndex(int index) { m_componentIndex = index; }
    int ComponentIndex() const { return m_componentIndex; }

    /// One bar group per bar input that places bars (group id = the input's position in the
    /// list given to `setBarInput`), in input order. The component's link is rebuilt: its zones
    /// are replaced by one zone per LINK input (one loop around each outline), and its grade,
    /// bar size and spiral flag come from the last LINK input; without LINK inputs the link is
    /// left as it was.
    ///
    /// An input that cannot be placed throws std::runtime_error "Cannot place bar input <n>
    /// '<description>' of component <c> ['<name>']: <reason>" (n counted from 1, c the
    /// component index given to `SetComponentIndex` counted from 1, at most 200 characters of
    /// the description and the name, the name only when the component has one) and leaves the
    /// component unchanged: a position, radius, angle, pitch, cover or bar line (the outline
    /// moved inwards) that is not finite, a centroid of the root component that is not finite
    /// for positions relative to it, a cover below 0, a cover that with the link and half the
    /// bar (half the link for a link) leaves no room inside the outline, a bar so far out that
    /// its area integrals overflow (the rule outlines obey), or more than `kMaxBarPositions`
    /// positions (every kind, POINT included).
    std::vector<CBarGroup> getBars(CSecComp& component) const;

private:
    void PlaceInput(const CBarInput& input, int g, const CSecComp& component,
                    const std::vector<CPolygon>& outlines, const Vec2<double>& reference,
                    bool hasReference, bool referenceFailed, double linkDiameter, bool anyLink,
                    CLink& link, std::vector<CBarGroup>& groups) const;

    int m_definition = 0;
    bool m_relativeToCentroid = true;
    std::vector<CBarInput> m_inputs;
    CSecComp m_root;
    int m_componentIndex = 0;
};

} // namespace Kavro::Data::Rebar
