/*
 * Evaluates, inverts, compares and serialises a stress-strain curve held as a list of quadratic
 * pieces, compression positive. A curve is filled through the header's setters, which check
 * nothing, or through FromJson, which refuses rows that overlap or run backwards. Stress takes the
 * first piece that holds the strain, while Strain solves the pieces outwards from zero and so
 * needs them in ascending order. LargestStress gives the bound beyond which Strain falls back to
 * 0.
 */
#include "VmData/CMatCurveParam.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace Kavro::Data::Design
{

// The absolute floor rules small numbers and the relative part large ones; they meet where |x| +
// |y| is 0.02. Stresses near 30e6 Pa may differ by about 3000 Pa, strains below 0.01 by 1e-6. NaN
// equals nothing, itself included.
bool IsApproxEqual(double x, double y)
{
    // Equal infinities must be caught here: their difference is NaN, which the test below would
    // call unequal.
    if (x == y)
        return true;
    return std::fabs(x - y) < std::max(1e-6, (std::fabs(x) + std::fabs(y)) * 0.01 / 200.0);
}

bool CSegment::isApprox(const CSegment& other) const
{
    return IsApproxEqual(m_lower, other.m_lower) && IsApproxEqual(m_upper, other.m_upper) &&
           IsApproxEqual(m_a, other.m_a) && IsApproxEqual(m_b, other.m_b) &&
           IsApproxEqual(m_c, other.m_c);
}

double CMatCurveParam::Stress(double e) const
{
    // Ranges are closed at both ends, so at a shared bound the earlier segment answers. With [0,
    // 0.002] before [0.002, 0.0035], strain 0.002 follows the first law, which matters where the
    // stress jumps.
    for (const CSegment& segment : m_segments)
        if (segment.Includes(e))
            return segment.Stress(e);
    return 0.0;
}

namespace
{
/// Roots of A e^2 + B e + C - stress = 0 inside [lo, hi], ascending.
std::vector<double> RootsInRange(const CSegment& s, double stress)
{
    std::vector<double> roots;
    const double a = s.A();
    const double b = s.B();
    const double c = s.C() - stress;
    const double span = std::max(std::fabs(s.Lower()), std::fabs(s.Upper()));
    // Lets a root that rounding pushed just past a bound still count: about 3.5e-15 for a segment
    // ending at 0.0035. Clamping in keep then pulls it back onto the bound.
    const double slack = 1e-12 * std::max(span, 1e-12);
    auto keep = [&](double e)
    {
        if (e >= s.Lower() - slack && e <= s.Upper() + slack)
            roots.push_back(std::clamp(e, s.Lower(), s.Upper()));
    };
    if (a == 0.0)
    {
        // A flat piece matches its own stress at every strain, so one end stands for the plateau:
        // [0.002, 0.0035] gives 0.002 and [-0.01, -0.002] gives -0.002, the ends nearer zero.
        if (b != 0.0)
            keep(-c / b);
        else if (c == 0.0)
            keep(s.Lower() >= 0.0 ? s.Lower() : s.Upper());
    }
    else
    {
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0)
        {
            // Numerically stable pair of roots.
            const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
            // Giving the square root the sign of B avoids subtracting nearly equal numbers; the
            // other root follows from their product, c / a. For -e^2 + 2e = 0.75, disc is 1 and q
            // is -1.5, giving 1.5 and 0.5. With q at zero, c / q would divide by zero; B and disc
            // are then zero and the double root is 0.
            if (q != 0.0)
            {
                keep(q / a);
                keep(c / q);
            }
            else
                keep(0.0);
        }
    }
    // Strain takes the first acceptable root from one end of this list, and q / a can be either
    // the larger or the smaller.
    std::sort(roots.begin(), roots.end());
    return roots;
}
} // namespace

double CMatCurveParam::Strain(double stress) const
{
    if (stress == 0.0)
        return 0.0;
    if (stress > 0.0)
    {
        // Going outwards from zero, the first hit is the smallest strain, so a curve that climbs
        // and then softens answers on its climbing branch.
        for (const CSegment& segment : m_segments)
        {
            if (segment.Upper() <= 0.0)
                continue;
            // A segment across zero can also have a root on the tension side, which the sign test
            // leaves out.
            for (double e : RootsInRange(segment, stress))
                if (e >= 0.0)
                    return e;
        }
    }
    else
    {
        // Segments and roots both run backwards here, so the tensile strain nearest zero comes
        // first.
        for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it)
        {
            if (it->Lower() >= 0.0)
                continue;
            const std::vector<double> roots = RootsInRange(*it, stress);
            for (auto r = roots.rbegin(); r != roots.rend(); ++r)
                if (*r <= 0.0)
                    return *r;
        }
    }
    // An unreachable stress gives the same result as zero stress; comparing with LargestStress
    // beforehand tells them apart.
    return 0.0;
}

double CMatCurveParam::LargestStress(LoadSign sign) const
{
    const bool tension = static_cast<int>(sign) != 2;
    // Starting at 0 means that a stress of the opposite sign to its strain adds nothing.
    double largest = 0.0;
    for (const CSegment& segment : m_segments)
    {
        // The part of the segment on the side of the sign, strains as magnitudes.
        const double from =
            tension ? std::max(-segment.Upper(), 0.0) : std::max(segment.Lower(), 0.0);
        // Tension ranges are mirrored: [-0.003, -0.001] becomes 0.001 to 0.003. A segment across
        // zero is cut there, so [-0.001, 0.002] gives 0 to 0.002 in compression.
        const double to = tension ? -segment.Lower() : segment.Upper();
        // Skips segments on the other side and those of zero length; the negated form also skips a
        // NaN bound.
        if (!(to > from))
            continue;
        const auto magnitude = [&](double strain)
        {
            const double stress = segment.Stress(tension ? -strain : strain);
            return tension ? -stress : stress;
        };
        std::vector<double> strains{from, to};
        // The vertex of a parabola: A e^2 + B e + C peaks at e = -B / 2A.
        if (segment.A() != 0.0)
        {
            // With A = -5e12, B = 2e10 and C = 0 on [0, 0.0035], the vertex at 0.002 gives 20 MPa
            // against 8.75 MPa at the far end, so the ends alone would miss the peak. A vertex
            // that is a minimum does no harm, since the maximum is taken.
            const double vertex = -segment.B() / (2.0 * segment.A());
            const double at = tension ? -vertex : vertex;
            if (at > from && at < to)
                strains.push_back(at);
        }
        for (const double strain : strains)
        {
            const double value = magnitude(strain);
            if (std::isnan(value))
                continue;
            largest = std::max(largest, value);
        }
    }
    return largest;
}

double CMatCurveParam::MinStrain() const
{
    if (m_segments.empty())
        return 0.0;
    // Scans the whole list because AddSegment and SetSegments accept any order.
    double value = m_segments.front().Lower();
    for (const CSegment& segment : m_segments)
        value = std::min(value, segment.Lower());
    return value;
}

double CMatCurveParam::MaxStrain() const
{
    if (m_segments.empty())
        return 0.0;
    double value = m_segments.front().Upper();
    for (const CSegment& segment : m_segments)
        value = std::max(value, segment.Upper());
    return value;
}

bool CMatCurveParam::Includes(double e) const
{
    // Uses the same closed ranges as Stress, so it tells a 0 outside the curve from a law that
    // passes through 0.
    return std::any_of(m_segments.begin(), m_segments.end(),
                       [e](const CSegment& s) { return s.Includes(e); });
}

bool CMatCurveParam::isApprox(const CMatCurveParam& other) const
{
    // The size test also keeps the index in the loop below within the other list.
    if (m_segments.size() != other.m_segments.size() || !(m_model == other.m_model))
        return false;
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (!m_segments[i].isApprox(other.m_segments[i]))
            return false;
    for (size_t s = 0; s < 2; ++s)
        for (size_t k = 0; k < 3; ++k)
            if (!IsApproxEqual(m_epsilon[s][k], other.m_epsilon[s][k]))
                return false;
    return true;
}

rapidjson::Value CMatCurveParam::curvesToJson(rapidjson::Document::AllocatorType& allocator) const
{
    using Util::JSONUtility::JsonNumber;
    rapidjson::Value out(rapidjson::kObjectType);
    out.AddMember("name", CStrToRJ(m_name, allocator), allocator);
    out.AddMember("compression", CStrToRJ(Data::MatModelString(m_model.Compression()), allocator),
                  allocator);
    out.AddMember("tension", CStrToRJ(Data::MatModelString(m_model.Tension()), allocator),
                  allocator);
    rapidjson::Value segments(rapidjson::kArrayType);
    rapidjson::Value points(rapidjson::kArrayType);
    constexpr int kPointsPerSegment = 8;
    for (const CSegment& s : m_segments)
    {
        // PushBack moves its argument and leaves it null, so row and point are built afresh in
        // their loops.
        rapidjson::Value row(rapidjson::kArrayType);
        for (double v : {s.Lower(), s.Upper(), s.A(), s.B(), s.C()})
            row.PushBack(JsonNumber(v), allocator);
        segments.PushBack(row, allocator);
        // Two ends draw a straight piece; a parabola gets nine points. Touching segments both
        // write their shared bound, so a stress jump plots as a vertical step.
        const int n = (s.A() == 0.0) ? 1 : kPointsPerSegment;
        for (int k = 0; k <= n; ++k)
        {
            // The product is a double before the division, so nothing is cut to an integer: on [0,
            // 0.002], k = 3 of 8 gives 0.00075.
            const double e = s.Lower() + (s.Upper() - s.Lower()) * k / n;
            rapidjson::Value point(rapidjson::kArrayType);
            point.PushBack(JsonNumber(e), allocator);
            point.PushBack(JsonNumber(s.Stress(e)), allocator);
            points.PushBack(point, allocator);
        }
    }
    out.AddMember("segments", segments, allocator);
    rapidjson::Value epsilon(rapidjson::kObjectType);
    const char* keys[2] = {"tension", "compression"};
    for (size_t sign = 0; sign < 2; ++sign)
    {
        rapidjson::Value row(rapidjson::kArrayType);
        for (double v : m_epsilon[sign])
            row.PushBack(JsonNumber(v), allocator);
        // StringRef keeps the pointer without copying, which works because the keys are string
        // literals that outlive the document.
        epsilon.AddMember(rapidjson::StringRef(keys[sign]), row, allocator);
    }
    out.AddMember("epsilon", epsilon, allocator);
    out.AddMember("points", points, allocator);
    return out;
}

CMatCurveParam CMatCurveParam::FromJson(const rapidjson::Value& value)
{
    CMatCurveParam curve;
    // Anything but an object gives an empty curve. Inside an object, a missing member keeps its
    // default, while one of the wrong kind throws.
    if (!value.IsObject())
        return curve;
    if (value.HasMember("name"))
    {
        if (!value["name"].IsString())
            throw std::runtime_error(std::string("Material curve: \"name\" is ") +
                                     Util::JSONUtility::JsonKindName(value["name"]) +
                                     ", not a string");
        curve.m_name = cstr(value["name"].GetString());
    }
    // A model name that names no model would leave the curve without its law.
    const auto model = [&value](const char* key) -> std::optional<::Kavro::MatModel>
    {
        const auto it = value.FindMember(key);
        if (it == value.MemberEnd())
            return std::nullopt;
        if (!it->value.IsString())
            throw std::runtime_error(std::string("Material curve: \"") + key + "\" is " +
                                     Util::JSONUtility::JsonKindName(it->value) +
                                     ", not the name of a material model");
        // The fallback -1 marks an unknown keyword; the test below refuses it together with 0, the
        // number for no model.
        const ::Kavro::MatModel found = Data::MatModelID(
            std::string_view(it->value.GetString(), it->value.GetStringLength()),
            static_cast<::Kavro::MatModel>(-1));
        if (static_cast<int>(found) <= 0)
            throw std::runtime_error(std::string("Material curve: \"") + key +
                                     "\" names no material model");
        return found;
    };
    if (const auto compression = model("compression"))
        curve.m_model.SetCompression(*compression);
    if (const auto tension = model("tension"))
        curve.m_model.SetTension(*tension);
    if (value.HasMember("segments") && !value["segments"].IsArray())
        throw std::runtime_error(std::string("Material curve: \"segments\" is ") +
                                 Util::JSONUtility::JsonKindName(value["segments"]) +
                                 ", not an array");
    if (value.HasMember("segments") && value["segments"].IsArray())
    {
        for (const auto& row : value["segments"].GetArray())
        {
            if (!row.IsArray() || row.Size() != 5)
                throw std::runtime_error("Material curve: a row of \"segments\" must hold 5 numbers");
            double v[5];
            for (rapidjson::SizeType k = 0; k < 5; ++k)
            {
                // Accepted rows are appended at once, so size() + 1 is the number of the current
                // row, counted from 1.
                if (!row[k].IsNumber() || !std::isfinite(row[k].GetDouble()))
                    throw std::runtime_error("Material curve: \"segments\" row " +
                                             std::to_string(curve.m_segments.size() + 1) +
                                             " holds a value that is not a finite number");
                v[k] = row[k].GetDouble();
            }
            if (v[0] > v[1])
                throw std::runtime_error("Material curve: \"segments\" row " +
                                         std::to_string(curve.m_segments.size() + 1) +
                                         " has its lower strain above its upper strain");
            // Keeps the ascending order that Strain relies on. Gaps and touching rows pass: after
            // [0, 0.002] a row may start at 0.002 or 0.003, but not at 0.0015.
            if (!curve.m_segments.empty() && v[0] < curve.m_segments.back().Upper())
                throw std::runtime_error("Material curve: \"segments\" row " +
                                         std::to_string(curve.m_segments.size() + 1) +
                                         " starts before the end of the previous one");
            curve.m_segments.emplace_back(v[0], v[1], v[2], v[3], v[4]);
        }
    }
    if (value.HasMember("epsilon"))
    {
        // The curve's strain limits: a value passed over would leave the limit of another curve.
        const auto& e = value["epsilon"];
        if (!e.IsObject())
            throw std::runtime_error(std::string("Material curve: \"epsilon\" is ") +
                                     Util::JSONUtility::JsonKindName(e) + ", not an object");
        // The order must match Index in the header: 0 tension, 1 compression. A side left out
        // keeps its three zeros.
        const char* keys[2] = {"tension", "compression"};
        for (size_t sign = 0; sign < 2; ++sign)
        {
            if (!e.HasMember(keys[sign]))
                continue;
            const auto& limits = e[keys[sign]];
            if (!limits.IsArray() || limits.Size() != 3)
                throw std::runtime_error(std::string("Material curve: \"epsilon.") + keys[sign] +
                                         "\" is not an array of three strains");
            for (rapidjson::SizeType k = 0; k < 3; ++k)
            {
                if (!limits[k].IsNumber() || !std::isfinite(limits[k].GetDouble()))
                    throw std::runtime_error(std::string("Material curve: \"epsilon.") +
                                             keys[sign] + "\" holds a value that is not a "
                                                          "finite number");
                curve.m_epsilon[sign][k] = limits[k].GetDouble();
            }
        }
    }
    return curve;
}

void CMatCurveParam::RemoveCoincidentSegment()
{
    std::vector<CSegment> kept;
    kept.reserve(m_segments.size());
    for (const CSegment& segment : m_segments)
    {
        if (segment.Lower() == segment.Upper())
            continue;
        // Compares with the last kept segment, so a zero-length one in between does not hide a
        // twin. Stress already answers from the first of two twins, so dropping the second leaves
        // its results alone.
        if (!kept.empty() && kept.back().Lower() == segment.Lower() &&
            kept.back().Upper() == segment.Upper())
            continue;
        kept.push_back(segment);
    }
    m_segments = std::move(kept);
}

} // namespace Kavro::Data::Design
