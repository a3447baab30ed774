#pragma once

#include "VmData/CMatModel.h"
#include "VmUtil/KavroString.h"

#include <rapidjson/document.h>

#include <array>
#include <vector>

namespace Kavro::Data::Design
{

/// One piece of a stress-strain curve: stress = A e^2 + B e + C [Pa] over the strain range
/// [Lower, Upper] (dimensionless, compression positive). A new segment spans [0, 0] with
/// A = B = C = 0, so a segment given only the lower bound -1 spans [-1, 0].
class CSegment
{
public:
    CSegment() = default;
    CSegment(double lower, double upper, double a, double b, double c)
        : m_lower(lower), m_upper(upper), m_a(a), m_b(b), m_c(c)
    {
    }

    double Lower() const { return m_lower; }
    double Upper() const { return m_upper; }
    double A() const { return m_a; }
    double B() const { return m_b; }
    double C() const { return m_c; }
    void SetLower(double value) { m_lower = value; }
    void SetUpper(double value) { m_upper = value; }
    void SetRange(double lower, double upper)
    {
        m_lower = lower;
        m_upper = upper;
    }
    void SetA(double value) { m_a = value; }
    void SetB(double value) { m_b = value; }
    void SetC(double value) { m_c = value; }
    void SetCoefficients(double a, double b, double c)
    {
        m_a = a;
        m_b = b;
        m_c = c;
    }

    /// Stress [Pa] of the segment's law at strain e (whether or not e lies in the range).
    double Stress(double e) const { return (m_a * e + m_b) * e + m_c; }
    /// Slope d(stress)/d(strain) [Pa] at e.
    double Slope(double e) const { return 2.0 * m_a * e + m_b; }
    /// Lower <= e <= Upper.
    bool Includes(double e) const { return e >= m_lower && e <= m_upper; }
    double Length() const { return m_upper - m_lower; }

    /// Every number approximately equal (see IsApproxEqual).
    bool isApprox(const CSegment& other) const;
    bool operator==(const CSegment& other) const = default;

private:
    double m_lower = 0.0;
    double m_upper = 0.0;
    double m_a = 0.0;
    double m_b = 0.0;
    double m_c = 0.0;
};

/// x == y or |x - y| < max(1e-6, (|x| + |y|) * 0.01 / 200): the tolerance by which grades are
/// compared with the design code's standard grades.
bool IsApproxEqual(double x, double y);

/// A stress-strain curve: ordered, contiguous segments (compression positive, Pa), the material
/// models it was built from and its characteristic strains per load sign (1 tension,
/// 2 compression), each a positive magnitude: elastic, plastic and failure strain. The magnitude
/// 1.0 marks a side that never fails.
class CMatCurveParam
{
public:
    CMatCurveParam() = default;
    explicit CMatCurveParam(KavroString<wchar_t> name) : m_name(std::move(name)) {}

    const KavroString<wchar_t>& Name() const { return m_name; }
    void SetName(const KavroString<wchar_t>& name) { m_name = name; }

    int NumSegment() const { return static_cast<int>(m_segments.size()); }
    const CSegment& Segment(int i) const { return m_segments.at(static_cast<size_t>(i)); }
    const std::vector<CSegment>& Segments() const { return m_segments; }
    /// Appends a segment (the caller keeps the order).
    void AddSegment(const CSegment& segment) { m_segments.push_back(segment); }
    void SetSegments(std::vector<CSegment> segments) { m_segments = std::move(segments); }
    /// Removes the segments that add nothing: a segment of zero length (lower == upper) and a
    /// segment whose range is that of the segment before it (the first of them is kept).
    void RemoveCoincidentSegment();
    /// Removes every segment; models and characteristic strains stay.
    void Clear() { m_segments.clear(); }

    /// Stress [Pa] at strain e: the first segment that includes e; 0 outside every segment.
    double Stress(double e) const;
    /// A strain at which the curve reaches `stress` [Pa]: compression stresses are searched on
    /// the compression side from 0 outwards, tensile ones on the tension side; 0 when the
    /// curve never reaches it.
    double Strain(double stress) const;
    /// The largest stress magnitude [Pa] the curve reaches in a load sign (1 tension,
    /// 2 compression): the stresses beyond it have no strain (`Strain` gives 0 for them);
    /// 0 without segments of that sign.
    double LargestStress(LoadSign sign) const;
    /// Lowest strain of the curve (tensile limit, negative); 0 without segments.
    double MinStrain() const;
    /// Highest strain of the curve (compressive limit, positive); 0 without segments.
    double MaxStrain() const;
    /// Some segment includes e.
    bool Includes(double e) const;

    const CMatModel& MatModel() const { return m_model; }
    void SetMatModel(const CMatModel& model) { m_model = model; }

    /// Characteristic strains of a load sign (1 tension, 2 compression; 3 answers tension).
    double EpsilonElas(LoadSign sign) const { return m_epsilon[Index(sign)][0]; }
    double EpsilonPlas(LoadSign sign) const { return m_epsilon[Index(sign)][1]; }
    double EpsilonFail(LoadSign sign) const { return m_epsilon[Index(sign)][2]; }
    double EpsilonElas(int sign) const { return EpsilonElas(static_cast<LoadSign>(sign)); }
    double EpsilonPlas(int sign) const { return EpsilonPlas(static_cast<LoadSign>(sign)); }
    double EpsilonFail(int sign) const { return EpsilonFail(static_cast<LoadSign>(sign)); }
    /// Sign 3 sets both signs.
    void SetEpsilonElas(int sign, double value) { Set(sign, 0, value); }
    void SetEpsilonPlas(int sign, double value) { Set(sign, 1, value); }
    void SetEpsilonFail(int sign, double value) { Set(sign, 2, value); }
    void SetEpsilon(int sign, double elastic, double plastic, double failure)
    {
        Set(sign, 0, elastic);
        Set(sign, 1, plastic);
        Set(sign, 2, failure);
    }
    /// The tension (load sign 1) strains.
    void SetEpsilon(double elastic, double plastic, double failure)
    {
        SetEpsilon(1, elastic, plastic, failure);
    }

    /// Same number of segments, each approximately equal, same models and approximately equal
    /// characteristic strains; names are ignored.
    bool isApprox(const CMatCurveParam& other) const;
    bool operator==(const CMatCurveParam& other) const = default;

    /// The curve for the page: {"name", "compression", "tension" (model keywords), "segments":
    /// [[lower, upper, A, B, C], ...], "epsilon": {"tension": [el, pl, fail], "compression":
    /// [...]}, "points": [[strain, stress], ...]} (points sample each segment for plotting).
    rapidjson::Value curvesToJson(rapidjson::Document::AllocatorType& allocator) const;
    /// Reads what curvesToJson wrote (the points are ignored). Members of the wrong kind are
    /// skipped; segments with non-finite numbers, lower > upper or out of order throw
    /// std::runtime_error.
    static CMatCurveParam FromJson(const rapidjson::Value& value);

private:
    static size_t Index(LoadSign sign) { return static_cast<int>(sign) == 2 ? 1 : 0; }
    void Set(int sign, int which, double value)
    {
        if (sign == 1 || sign == 3)
            m_epsilon[0][static_cast<size_t>(which)] = value;
        if (sign == 2 || sign == 3)
            m_epsilon[1][static_cast<size_t>(which)] = value;
    }

    KavroString<wchar_t> m_name;
    std::vector<CSegment> m_segments;
    CMatModel m_model;
    std::array<std::array<double, 3>, 2> m_epsilon{};
};

} // namespace Kavro::Data::Design
