#pragma once

#include "VmData/CBar.h"
#include "VmData/CRebar.h"
#include "VmData/Reinforcement.h"
#include "VmUtil/Entity.h"

#include <vector>

namespace Kavro::Data
{

/// The concrete part of a component: its reinforcement templates and the bars generated from
/// them (positions in section coordinates), and the general and template reinforcement older
/// files hold (`CRebar`).
///
/// Record (key 2054, layout 1): record numbers; a count and that many bars, each grade (int),
/// diameter (double), position (double pair), preload kind (int) and value (double), group id
/// (int), label (text), epoxy coated and high bond ("YES"/"NO"); the reinforcement: kind and
/// positioning (ints), cover, top cover and bottom cover each as set ("YES"/"NO") and value
/// (double), a count and that many bar inputs, each its description (text), its prestress (a
/// nested record), update-grade ("YES"/"NO"), a count and that many layer grades (ints, put
/// back on the parsed layers when the counts agree); then the general and the template
/// reinforcement (nested `CRebar` records).
class CSecCompConc : public BaseEntity
{
public:
    /// `general` is accepted for the callers' form.
    explicit CSecCompConc(bool general = false) { (void)general; }
    /// Reads a concrete-part record whose header has been read (see `CCover`).
    explicit CSecCompConc(const FileIO::CDataFile& file);
    static CSecCompConc ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    const CRebar& GeneralRebar() const { return m_general; }
    CRebar& GeneralRebar() { return m_general; }
    const CRebar& TemplateRebar() const { return m_template; }
    CRebar& TemplateRebar() { return m_template; }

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
    CRebar m_general{false};
    CRebar m_template{true};
};

} // namespace Kavro::Data
