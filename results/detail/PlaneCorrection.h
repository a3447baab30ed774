#pragma once

// The correction of a load search that has stopped moving: the interpolation in its working
// volume keeps naming a plane that is not the answer, typically where the section's response
// bends sharply (bars yielding, concrete cracking). The plane is then corrected on the section
// itself. The search and the tests' copy of the search share these steps.

#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "results/IntegrationResult.h"
#include "results/ResultMesh.h"
#include "results/detail/Numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace Kavro::Data::Pellix9::detail
{

/// Whether two loads of one search lie closer together than a tenth of the tolerance that the
/// search is held to at `target`: the search has stopped moving when two steps in a row land
/// there.
inline bool Stalled(const PellixLoad& a, const PellixLoad& b, const PellixLoad& target)
{
    const double axial = std::max(100.0, 0.01 * std::abs(target.fx));
    const double moment = std::max(100.0, 0.01 * std::hypot(target.myy, target.mzz));
    return std::abs(a.fx - b.fx) < 0.1 * axial &&
           std::hypot(a.myy - b.myy, a.mzz - b.mzz) < 0.1 * moment;
}

/// The best distance of a search, step by step: the search creeps when ten steps have not halved
/// it (it circles between two planes and gains a little on each round).
class Progress
{
public:
    /// Records the best distance after `step` (counted from 1); true when it is not below half
    /// of what it was ten steps before.
    bool Creeping(int step, double best)
    {
        double& slot = m_best[static_cast<std::size_t>(step % kSteps)];
        const bool creeping = step > kSteps && !(best < 0.5 * slot);
        slot = best;
        return creeping;
    }

private:
    static constexpr int kSteps = 10;
    std::array<double, kSteps> m_best{};
};

inline double Distance(const PellixLoad& a, const PellixLoad& b)
{
    return (a.Vector() - b.Vector()).norm();
}

/// x with m x = b, by Gaussian elimination with partial pivoting; false when m is singular to
/// rounding or something is not finite.
inline bool Solve3(std::array<std::array<double, 3>, 3> m, std::array<double, 3> b, Vec3<double>& x)
{
    for (int c = 0; c < 3; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
        {
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        }
        if (!(std::abs(m[pivot][c]) > 0.0))
            return false;
        std::swap(m[c], m[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < 3; ++r)
        {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 3; ++k)
                m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = 2; c >= 0; --c)
    {
        double v = b[c];
        for (int k = c + 1; k < 3; ++k)
            v -= m[c][k] * x[k];
        x[c] = v / m[c][c];
    }
    return std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z);
}

/// Integrations the correction of a stalled search may spend.
inline constexpr int kCorrectionIntegrations = 90;
/// Forward-difference step of the Jacobian, in deformation-limit units.
inline constexpr double kDifferenceStep = 1e-6;
/// The longest step of the correction, in deformation-limit units.
inline constexpr double kLongestStep = 1.0;
/// Trials of one line search.
inline constexpr int kLineTrials = 8;

/// A plane with the load its integration gave.
struct Sample
{
    Deformation deformation;
    PellixLoad load;
    double utilisation = 0.0;
    double distance = kInfinity;
};

/// Corrects `start` towards a plane whose integration gives `target`.
///
/// Where every stress-strain law of the section is non-decreasing, the load is the gradient of
/// a convex function of the plane (the strain energy), so the plane that gives `target`
/// minimises that energy less target · plane. The correction descends on it: a Newton direction
/// from the Jacobian by forward differences, damped so that it stays finite where the Jacobian
/// is nearly singular (yielded bars and cracked concrete: the load does not change along a
/// whole line of planes), the gradient where the Jacobian is singular outright or its direction
/// does not lead down, no longer than the deformation limits; then a search along that
/// direction for the root of the directional derivative (load − target) · direction, which
/// grows along the line. Unlike a fit of the load alone, this leaves a plateau of yielded bars.
/// Trial planes past the strain limits are not taken. Returns the last plane reached when it
/// lies within tolerance, else the closest one.
template <class Integrate>
Sample CloseOnLoad(const Integrate& integrate, const PellixLoad& target, const Vec3<double>& limits,
                   Sample start)
{
    Sample at = start;
    Sample closest = start;
    int budget = kCorrectionIntegrations;
    double damping = 1e-3;
    const auto take = [&](const Sample& s)
    {
        at = s;
        if (s.distance < closest.distance)
            closest = s;
    };
    while (budget >= 3 + 1 && !ResultMesh::IsLoadWithinTolerance(at.load, target, nullptr))
    {
        // In deformation-limit units q = plane / limits the energy's gradient is
        // limits * (load - target) and its Hessian limits * J * limits.
        const Vec3<double> base = at.deformation.Vector();
        const Vec3<double> excess = at.load.Vector() - target.Vector();
        std::array<Vec3<double>, 3> columns;
        for (int k = 0; k < 3; ++k)
        {
            Vec3<double> shifted = base;
            shifted[k] += kDifferenceStep * limits[k];
            columns[k] = (integrate(Deformation(shifted)).load.Vector() - at.load.Vector()) *
                         (1.0 / kDifferenceStep);
            --budget;
        }
        std::array<std::array<double, 3>, 3> hessian{};
        double trace = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                hessian[i][j] = 0.5 * (limits[i] * columns[j][i] + limits[j] * columns[i][j]);
            trace += hessian[i][i];
        }
        for (int i = 0; i < 3; ++i)
            hessian[i][i] += damping * (std::abs(hessian[i][i]) + 1e-6 * std::abs(trace));
        const Vec3<double> gradient(limits.x * excess.x, limits.y * excess.y, limits.z * excess.z);
        Vec3<double> q;
        // Where the Jacobian tells nothing of use, the step goes down the energy's gradient:
        // singular, where every law of the section lies on a plateau (the bars yielded, the
        // concrete cracked), or no way down, where the plane sits on a kink of a law (the
        // unstrained plane, between the tension and the compression moduli) and the forward
        // differences of its two sides disagree.
        if (!Solve3(hessian, {-gradient.x, -gradient.y, -gradient.z}, q) ||
            !(gradient.dot(q) < 0.0))
            q = -gradient;
        // A step is never longer than the deformation limits: beyond them no plane is taken, and
        // the line search halves only a few times.
        const double length = q.norm();
        if (length > kLongestStep)
            q = q * (kLongestStep / length);
        const Vec3<double> direction(q.x * limits.x, q.y * limits.y, q.z * limits.z);
        const double slope0 = excess.dot(direction);
        if (!(slope0 < 0.0))
            break;

        // The root of the slope along the line, bracketed and closed by false position, with a
        // bisection whenever false position did not halve the bracket (the slope can jump where
        // a bar yields); the slope never falls along the line.
        double low = 0.0;
        double lowSlope = slope0;
        double high = kInfinity;
        double highSlope = 0.0;
        double lambda = 1.0;
        double width = kInfinity;
        double taken = 0.0;
        for (int trial = 0; trial < kLineTrials && budget > 0; ++trial)
        {
            const Deformation plane(base + direction * lambda);
            const IntegrationResult r = integrate(plane);
            --budget;
            bool feasible = r.deformationUtilisation <= 1.0;
            double slope = kInfinity;
            if (feasible)
            {
                const Sample sample{plane, r.load, r.deformationUtilisation,
                                    Distance(r.load, target)};
                slope = (r.load.Vector() - target.Vector()).dot(direction);
                if (std::abs(slope) <= 0.2 * std::abs(slope0) ||
                    ResultMesh::IsLoadWithinTolerance(r.load, target, nullptr))
                {
                    take(sample);
                    taken = lambda;
                    break;
                }
                if (slope < 0.0)
                {
                    take(sample);
                    taken = lambda;
                }
            }
            if (feasible && slope < 0.0)
            {
                low = lambda;
                lowSlope = slope;
            }
            else
            {
                high = lambda;
                highSlope = slope;
            }
            if (high == kInfinity)
            {
                lambda *= 4.0;
                continue;
            }
            const double previous = width;
            width = high - low;
            const bool bisect = !std::isfinite(highSlope) || width > 0.5 * previous;
            lambda = bisect ? 0.5 * (low + high)
                            : low - lowSlope * (high - low) / (highSlope - lowSlope);
        }
        if (taken == 0.0)
        {
            // Nothing along this direction helped: lean further on the gradient.
            damping *= 100.0;
            if (damping > 1e8)
                break;
            continue;
        }
        // Keep the full step within reach of the line search.
        if (taken < 0.1)
            damping *= 10.0;
        else if (taken >= 0.5)
            damping = std::max(damping * 0.1, 1e-9);
    }
    return ResultMesh::IsLoadWithinTolerance(at.load, target, nullptr) ? at : closest;
}

/// The correction started from the zero plane, where the section is unstrained and every law
/// has its initial stiffness.
template <class Integrate>
Sample CloseFromZeroPlane(const Integrate& integrate, const PellixLoad& target,
                          const Vec3<double>& limits)
{
    const Deformation zero;
    const IntegrationResult atZero = integrate(zero);
    return CloseOnLoad(
        integrate, target, limits,
        {zero, atZero.load, atZero.deformationUtilisation, Distance(atZero.load, target)});
}

} // namespace Kavro::Data::Pellix9::detail
