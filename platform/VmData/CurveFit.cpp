/*
 * Approximates a stress law by consecutive quadratics. FitLaw turns the sorted knots into
 * intervals, fits each with Quadratic, and halves those that Accepted rejects until the tolerance,
 * the shortest length or the segment cap ends the splitting.
 */
#include "VmData/CurveFit.h"

#include <algorithm>
#include <cmath>

namespace Kavro::Data::Design
{

namespace
{
CSegment Quadratic(const std::function<double(double)>& law, double a, double b)
{
    const double m = 0.5 * (a + b);
    const double sa = law(a);
    const double sm = law(m);
    const double sb = law(b);
    // Newton divided differences: d1 and d2 are the chord slopes of the two halves. For e^2 on [0,
    // 2] they are 1 and 3, so A = (3 - 1) / 2 = 1, B = 1 - 1 * (0 + 1) = 0 and C = 0.
    const double d1 = (sm - sa) / (m - a);
    const double d2 = (sb - sm) / (b - m);
    const double A = (d2 - d1) / (b - a);
    const double B = d1 - A * (a + m);
    const double C = sa - A * a * a - B * a;
    return CSegment(a, b, A, B, C);
}

bool Accepted(const std::function<double(double)>& law, const CSegment& q, double tol)
{
    const double a = q.Lower();
    const double b = q.Upper();
    for (double f : {0.125, 0.375, 0.625, 0.875})
    {
        const double e = a + (b - a) * f;
        if (std::fabs(q.Stress(e) - law(e)) > tol)
            return false;
    }
    return true;
}
} // namespace

std::vector<CSegment> FitLaw(const std::function<double(double)>& law, std::vector<double> knots,
                             double sigmaPeak)
{
    std::sort(knots.begin(), knots.end());
    knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
    const double tol = kFitTolerance * std::fabs(sigmaPeak);

    // Intervals still to fit, the next one at the back.
    std::vector<std::pair<double, double>> pending;
    // Pushed from right to left, so pop_back yields the leftmost interval and the segments come
    // out in ascending strain.
    for (size_t i = knots.size(); i-- > 1;)
        if (knots[i] > knots[i - 1])
            pending.emplace_back(knots[i - 1], knots[i]);

    std::vector<CSegment> segments;
    while (!pending.empty())
    {
        const auto [a, b] = pending.back();
        pending.pop_back();
        CSegment q = Quadratic(law, a, b);
        // Segments made, intervals waiting and this one. Splitting would add one more, so at 64
        // the interval is kept even if its error exceeds the tolerance.
        const int total = static_cast<int>(segments.size() + pending.size()) + 1;
        if (Accepted(law, q, tol) || b - a < kFitMinLength || total + 1 > kFitMaxSegments)
        {
            segments.push_back(q);
            continue;
        }
        const double m = 0.5 * (a + b);
        pending.emplace_back(m, b);
        pending.emplace_back(a, m);
    }
    return segments;
}

} // namespace Kavro::Data::Design
