#pragma once

#include "VmData/CBarInput.h"

#include <rapidjson/document.h>

#include <vector>

namespace Kavro::Data
{

/// The reinforcement templates of a concrete component: its bar inputs (bar and link
/// descriptions), cover settings and how description coordinates are placed.
class Reinforcement
{
public:
    Reinforcement() = default;

    /// Kind of the reinforcement (1 for the general form; kept for the callers).
    int Kind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }

    const std::vector<CBarInput>& BarInputs() const { return m_inputs; }
    std::vector<CBarInput>& BarInputs() { return m_inputs; }
    void SetBarInputs(std::vector<CBarInput> inputs) { m_inputs = std::move(inputs); }
    void AddBarInput(const CBarInput& input) { m_inputs.push_back(input); }

    /// 0: description coordinates are relative to the root component's centroid; any other
    /// value: relative to its user origin.
    int Positioning() const { return m_positioning; }
    void SetPositioning(int positioning) { m_positioning = positioning; }

    /// Cover (m) of the bars of PERIM descriptions, and of TOP and BOTTOM ones unless their own
    /// face cover is set. Each value counts only when set.
    bool IsCoverSet() const { return m_coverSet; }
    double Cover() const { return m_cover; }
    void SetCover(double cover)
    {
        m_cover = cover;
        m_coverSet = true;
    }
    bool IsTopCoverSet() const { return m_topCoverSet; }
    double TopCover() const { return m_topCover; }
    void SetTopCover(double cover)
    {
        m_topCover = cover;
        m_topCoverSet = true;
    }
    bool IsBottomCoverSet() const { return m_bottomCoverSet; }
    double BottomCover() const { return m_bottomCover; }
    void SetBottomCover(double cover)
    {
        m_bottomCover = cover;
        m_bottomCoverSet = true;
    }

    /// {"kind", "positioning", "cover"?, "topCover"?, "bottomCover"?, "groups": [...]}; covers in
    /// the unit set's section-dimension unit, written only when set.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator, const CUnit& units,
                            const Util::CRebarHelper& rebarHelper) const;
    /// From that object; other members of the wrong type count as absent. A value that is not
    /// an object, "groups" that is not an array, a group that is not an object and a cover that
    /// is not a finite length of at least 0 throw std::runtime_error naming them.
    static Reinforcement FromJson(const rapidjson::Value& value, const CUnit& units);

private:
    int m_kind = 1;
    std::vector<CBarInput> m_inputs;
    int m_positioning = 0;
    bool m_coverSet = false;
    double m_cover = 0.0;
    bool m_topCoverSet = false;
    double m_topCover = 0.0;
    bool m_bottomCoverSet = false;
    double m_bottomCover = 0.0;
};

} // namespace Kavro::Data
