#pragma once

#include "VmUtil/KavroString.h"
#include "VmUtil/Vec.h"

#include <cstdint>
#include <numbers>

namespace Kavro::Data
{

/// Kind of a bar preload.
enum PreloadKind : std::uint8_t
{
    PRELOAD_STRESS = 0, ///< value in Pa
    PRELOAD_FORCE = 1,  ///< value in N
    PRELOAD_STRAIN = 2, ///< value as a ratio
    PRELOAD_NONE = 3,
};

/// Preload of one bar: a kind and a value (tension-positive, as given by the prestress).
struct Preload
{
    std::uint8_t kind = PRELOAD_NONE;
    double value = 0.0;

    Preload() = default;
    Preload(std::uint8_t preloadKind, double preloadValue) : kind(preloadKind), value(preloadValue)
    {
    }
    bool operator==(const Preload&) const = default;
};

/// One reinforcement bar of a concrete component: grade index into the reinforcement grades,
/// diameter (m), position (y, z) in section coordinates (m; NaN until placed), preload, the id of
/// the bar input it came from, and an optional grade label that the document turns into a grade.
class CBar
{
public:
    CBar() = default;

    int Grade() const { return m_grade; }
    void SetGrade(int grade) { m_grade = grade; }
    double Diameter() const { return m_diameter; }
    void SetDiameter(double diameter) { m_diameter = diameter; }
    /// π d² / 4, m².
    double Area() const { return std::numbers::pi * m_diameter * m_diameter / 4.0; }
    const Vec2<double>& Position() const { return m_position; }
    void SetPosition(const Vec2<double>& position) { m_position = position; }
    const Preload& GetPreload() const { return m_preload; }
    void SetPreload(const Preload& preload) { m_preload = preload; }
    /// True when the preload kind is stress, force or strain and its value is not zero.
    bool IsPreloaded() const { return m_preload.kind <= PRELOAD_STRAIN && m_preload.value != 0.0; }
    int groupId() const { return m_groupId; }
    void setGroupId(int id) { m_groupId = id; }
    const KavroString<wchar_t>& Label() const { return m_label; }
    void SetLabel(const KavroString<wchar_t>& label) { m_label = label; }
    bool IsEpoxyCoated() const { return m_epoxyCoated; }
    void SetEpoxyCoated(bool coated) { m_epoxyCoated = coated; }
    /// Ribbed (deformed) bar: true unless set to a plain bar.
    bool IsHighBondSurface() const { return m_highBond; }
    void SetHighBondSurface(bool highBond) { m_highBond = highBond; }

    bool operator==(const CBar&) const = default;

private:
    int m_grade = 0;
    double m_diameter = 0.0;
    Vec2<double> m_position;
    Preload m_preload;
    int m_groupId = 0;
    KavroString<wchar_t> m_label;
    bool m_epoxyCoated = false;
    bool m_highBond = true;
};

} // namespace Kavro::Data
