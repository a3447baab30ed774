#pragma once

#include "VmData/CBar.h"
#include "VmData/Reinforcement.h"

#include <vector>

namespace Kavro::Data
{

/// The concrete part of a component: its reinforcement templates and the bars generated from
/// them (positions in section coordinates).
class CSecCompConc
{
public:
    /// `general` is accepted for the callers' form.
    explicit CSecCompConc(bool general = false) { (void)general; }

    const std::vector<CBar>& Bars() const { return m_bars; }
    std::vector<CBar>& Bars() { return m_bars; }
    void SetBars(std::vector<CBar> bars) { m_bars = std::move(bars); }

    const Reinforcement& GetReinforcement() const { return m_reinforcement; }
    Reinforcement& GetReinforcement() { return m_reinforcement; }
    void SetReinforcement(const Reinforcement& reinforcement) { m_reinforcement = reinforcement; }

    /// Total bar area, m².
    double BarArea() const
    {
        double area = 0.0;
        for (const auto& bar : m_bars)
            area += bar.Area();
        return area;
    }

private:
    std::vector<CBar> m_bars;
    Reinforcement m_reinforcement;
};

} // namespace Kavro::Data
