#pragma once

// The correction of a load search that has stopped moving: the interpolation in its working
// volume keeps naming a plane that is not the answer, typically where the section's response
// bends sharply (bars yielding, concrete cracking). The plane is then corrected on the section
// itself. And the test an answer must pass before it is given: its plane, integrated on the
// section, carries the load in each component and lies within the strain limits; a plane that
// does not is closed on the load on the section. The search and the tests' copy of the search
// share these steps.

#include "model/Deformation.h"
#include "model/PellixLoad.h"
#include "results/IntegrationResult.h"
#include "results/ResultMesh.h"
#include "results/ResultVolume.h"
#include "results/detail/Numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace Kavro::Data::Pellix9::detail
{

/// The scale of a section's loads on each axis: the largest axial force and the largest moment
/// about either axis that its volume reaches (N, N·m).
struct LoadScale
{
    double force = 0.0;
    double moment = 0.0;
};

inline LoadScale ScaleOf(const ResultVolume& volume)
{
    const auto [upper, lower] = volume.GetOutputRange();
    const auto size = [](double v) { return std::isfinite(v) ? std::abs(v) : 0.0; };
    return {std::max(size(upper.x), size(lower.x)),
            std::max({size(upper.y), size(lower.y), size(upper.z), size(lower.z)})};
}

/// How closely a plane must carry a load to answer it: the axial force and the moment each
/// within its own tolerance, never the two mixed in one length, where newtons and newton-metres
/// would be added and a large axial force would hide a large moment error. Each tolerance is a
/// hundredth of the load's own component (the precision the search is held to), but no less
/// than a hundred-thousandth of the section's reach on that axis: a component that is nothing
/// or nearly nothing cannot be held to a share of itself, and what the section carries is the
/// measure of what is small for it. A strength volume reaches the strength itself; a
/// serviceability volume, whose laws run on to the strain limits, reaches ten to a hundred
/// times beyond it, so that the floor stays within a thousandth of the strength on each axis,
/// where the strains it moves are a thousandth of the strains at failure; in place of a floor
/// of so many newtons, which is loose for a small section and tight for a large one. The
/// moments are held as one vector, so that a drawing turned in its plane is held alike.
class AnswerTolerance
{
public:
    static constexpr double kShareOfLoad = 0.01;
    static constexpr double kShareOfReach = 1e-5;

    AnswerTolerance(const PellixLoad& load, const LoadScale& scale)
        : m_load(load),
          m_force(std::max(kShareOfLoad * std::abs(load.fx), kShareOfReach * scale.force)),
          m_moment(
              std::max(kShareOfLoad * std::hypot(load.myy, load.mzz), kShareOfReach * scale.moment))
    {
    }

    /// The error of `carried`, each component over its tolerance (fx over the axial one, myy
    /// and mzz over the moment one).
    Vec3<double> Error(const PellixLoad& carried) const
    {
        return Vec3<double>(Share(carried.fx - m_load.fx, m_force),
                            Share(carried.myy - m_load.myy, m_moment),
                            Share(carried.mzz - m_load.mzz, m_moment));
    }
    /// The larger of the axial and the moment error of `carried`, each over its tolerance: at
    /// most 1 where `carried` is within tolerance of the load; NaN where it is not a load.
    double Miss(const PellixLoad& carried) const
    {
        const Vec3<double> error = Error(carried);
        const double axial = std::abs(error.x);
        const double moment = std::hypot(error.y, error.z);
        return std::isnan(axial) || std::isnan(moment) ? kNaN : std::max(axial, moment);
    }
    bool Carries(const PellixLoad& carried) const { return Miss(carried) <= 1.0; }
    /// Whether a plane that carries `carried` at the strain utilisation `utilisation` answers
    /// the load: it carries it and lies within the strain limits.
    bool Answers(const PellixLoad& carried, double utilisation) const
    {
        return utilisation <= 1.0 && Carries(carried);
    }

private:
    /// A tolerance of 0 (a section that reaches nothing on an axis) admits no error at all.
    static double Share(double error, double tolerance)
    {
        return error == 0.0 ? 0.0 : error / tolerance;
    }

    PellixLoad m_load;
    double m_force;
    double m_moment;
};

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

/// Newton steps of `NewtonOnLoad` and halvings of one step, and the distance, relative to the
/// load's length, at which its plane counts as closed.
inline constexpr int kNewtonSteps = 12;
inline constexpr int kNewtonHalvings = 6;
inline constexpr double kClosedLoad = 1e-9;

/// The Newton step from the plane of `at` towards the plane that carries `target`: the
/// Jacobian of the load by forward differences (each strain a `kDifferenceStep` share of its
/// limit), solved for the load's excess. False where the Jacobian is singular.
template <class Integrate>
bool NewtonChange(const Integrate& integrate, const Sample& at, const PellixLoad& target,
                  const Vec3<double>& limits, Vec3<double>& change)
{
    std::array<std::array<double, 3>, 3> jacobian{};
    for (int k = 0; k < 3; ++k)
    {
        Vec3<double> shifted = at.deformation.Vector();
        const double h = kDifferenceStep * limits[k];
        shifted[k] += h;
        const Vec3<double> column =
            (integrate(Deformation(shifted)).load.Vector() - at.load.Vector()) * (1.0 / h);
        for (int i = 0; i < 3; ++i)
            jacobian[i][k] = column[i];
    }
    const Vec3<double> excess = at.load.Vector() - target.Vector();
    return Solve3(jacobian, {-excess.x, -excess.y, -excess.z}, change);
}

/// The plane from `start` closed on `target` by Newton steps on the section, with a Jacobian by
/// forward differences, each step halved until it brings the load closer without passing the
/// strain limits; a step that does neither ends the closing where it stands. A start beyond the
/// strain limits is given back as it is. Fast where the response is smooth; the loads are
/// compared by their distance, which a plane may shorten by an axial gain that hides a moment
/// loss, so that its end is an answer only where the tolerance says so.
template <class Integrate>
Sample NewtonOnLoad(const Integrate& integrate, const PellixLoad& target,
                    const Vec3<double>& limits, const Deformation& start)
{
    const auto sample = [&](const Deformation& plane)
    {
        const IntegrationResult r = integrate(plane);
        return Sample{plane, r.load, r.deformationUtilisation, Distance(r.load, target)};
    };
    const double scale = std::max(target.Vector().norm(), 1.0);
    Sample at = sample(start);
    if (!(at.utilisation <= 1.0))
        return at;
    for (int step = 0; step < kNewtonSteps && at.distance > kClosedLoad * scale; ++step)
    {
        Vec3<double> change;
        if (!NewtonChange(integrate, at, target, limits, change))
            break;
        bool moved = false;
        for (int half = 0; half < kNewtonHalvings && !moved; ++half)
        {
            const Sample next = sample(Deformation(at.deformation.Vector() + change));
            if (next.utilisation <= 1.0 && next.distance < at.distance)
            {
                at = next;
                moved = true;
            }
            change = change * 0.5;
        }
        if (!moved)
            break;
    }
    return at;
}

/// Steps of `DampedOnError`, halvings of its Newton step and damped trials of one step, and the
/// miss (over the tolerance) at which its plane counts as closed: a ten-millionth of the
/// tolerance, about a billionth of the load.
inline constexpr int kDampedSteps = 24;
inline constexpr int kDampedHalvings = 6;
inline constexpr int kDampedTrials = 8;
inline constexpr double kClosedMiss = 1e-7;
/// Steps in a row that leave more than this share of the error's square: the closing creeps
/// along a step of the response (a fibre cracking) that it will not cross, and ends.
inline constexpr int kDampedSlowSteps = 3;
inline constexpr double kDampedSlowShare = 0.9;

/// The plane from `start` closed on `target` on the section, with the load's error measured in
/// `tolerance`'s units (each component over its own tolerance) and a Jacobian by forward
/// differences in deformation-limit units. Each step is a Newton step, halved until it brings
/// the error down without passing the strain limits; where no halving does, a damped step
/// (Levenberg-Marquardt) with the damping raised at each failed trial. Where the Jacobian is
/// nearly singular (the bars yielded and the concrete cracked, so that a whole line of planes
/// carries nearly one load) the Newton step runs off to planes far beyond the limits, and where
/// the response bends sharply (a law's kink) the Newton direction leads nowhere; the damping
/// shortens the step and turns it towards the error's steepest descent. The closing ends where
/// no trial brings the error down. A start beyond the strain limits is given back as it is.
template <class Integrate>
Sample DampedOnError(const Integrate& integrate, const PellixLoad& target,
                     const AnswerTolerance& tolerance, const Vec3<double>& limits,
                     const Deformation& start)
{
    const auto sample = [&](const Deformation& plane)
    {
        const IntegrationResult r = integrate(plane);
        return Sample{plane, r.load, r.deformationUtilisation, Distance(r.load, target)};
    };
    Sample at = sample(start);
    if (!(at.utilisation <= 1.0))
        return at;
    Vec3<double> residual = tolerance.Error(at.load);
    double size = residual.squaredNorm();
    // A trial change of the plane in deformation-limit units: taken where it brings the error
    // down within the strain limits.
    const auto tryChange = [&](const Vec3<double>& change)
    {
        const Sample next = sample(Deformation(
            at.deformation.Vector() +
            Vec3<double>(change.x * limits.x, change.y * limits.y, change.z * limits.z)));
        const Vec3<double> nextResidual = tolerance.Error(next.load);
        const double nextSize = nextResidual.squaredNorm();
        if (!(next.utilisation <= 1.0 && nextSize < size))
            return false;
        at = next;
        residual = nextResidual;
        size = nextSize;
        return true;
    };
    int slow = 0;
    for (int step = 0;
         step < kDampedSteps && tolerance.Miss(at.load) > kClosedMiss && slow < kDampedSlowSteps;
         ++step)
    {
        const double before = size;
        // J: column k is the change of the error for a change of the plane's component k by one
        // deformation limit.
        std::array<Vec3<double>, 3> columns;
        for (int k = 0; k < 3; ++k)
        {
            Vec3<double> shifted = at.deformation.Vector();
            shifted[k] += kDifferenceStep * limits[k];
            columns[k] = (tolerance.Error(integrate(Deformation(shifted)).load) - residual) *
                         (1.0 / kDifferenceStep);
        }
        std::array<std::array<double, 3>, 3> jacobian{};
        std::array<std::array<double, 3>, 3> normal{};
        std::array<double, 3> gradient{};
        for (int i = 0; i < 3; ++i)
        {
            gradient[i] = columns[i].dot(residual);
            for (int j = 0; j < 3; ++j)
            {
                jacobian[i][j] = columns[j][i];
                normal[i][j] = columns[i].dot(columns[j]);
            }
        }
        const double trace = normal[0][0] + normal[1][1] + normal[2][2];
        if (!std::isfinite(trace) || !std::isfinite(size))
            break;
        bool moved = false;
        Vec3<double> change;
        if (Solve3(jacobian, {-residual.x, -residual.y, -residual.z}, change))
        {
            for (int half = 0; half < kDampedHalvings && !moved; ++half)
            {
                moved = tryChange(change);
                change = change * 0.5;
            }
        }
        double damping = 1e-4;
        for (int trial = 0; trial < kDampedTrials && !moved; ++trial)
        {
            std::array<std::array<double, 3>, 3> damped = normal;
            for (int i = 0; i < 3; ++i)
                damped[i][i] += damping * (normal[i][i] + 1e-9 * trace);
            if (Solve3(damped, {-gradient[0], -gradient[1], -gradient[2]}, change))
                moved = tryChange(change);
            damping *= 10.0;
        }
        if (!moved)
            break;
        slow = size > kDampedSlowShare * before ? slow + 1 : 0;
    }
    return at;
}

/// The plane from `start` closed on `target` on the section: by Newton steps on the load
/// (`NewtonOnLoad`), and where they end on a plane that does not answer the load, by damped
/// steps on its error component by component (`DampedOnError`), from `start` and from where the
/// Newton steps ended, the nearer first: a Newton step that shortens the load's distance may
/// have crossed into a fold of the response that the damped steps do not leave. The plane given
/// answers the load where a closing reached one; else it is the nearest reached.
template <class Integrate>
Sample ClosePlane(const Integrate& integrate, const PellixLoad& target,
                  const AnswerTolerance& tolerance, const Vec3<double>& limits,
                  const Deformation& start)
{
    const Sample newton = NewtonOnLoad(integrate, target, limits, start);
    if (tolerance.Answers(newton.load, newton.utilisation))
        return newton;
    const IntegrationResult atStart = integrate(start);
    const auto miss = [&](const PellixLoad& load, double utilisation)
    { return utilisation <= 1.0 ? tolerance.Miss(load) : kInfinity; };
    const double startMiss = miss(atStart.load, atStart.deformationUtilisation);
    const double newtonMiss = miss(newton.load, newton.utilisation);
    std::array<Deformation, 2> starts{newton.deformation, start};
    if (startMiss < newtonMiss)
        std::swap(starts[0], starts[1]);
    Sample nearest = newton;
    double nearestMiss = newtonMiss;
    for (const Deformation& from : starts)
    {
        const Sample damped = DampedOnError(integrate, target, tolerance, limits, from);
        if (tolerance.Answers(damped.load, damped.utilisation))
            return damped;
        const double dampedMiss = miss(damped.load, damped.utilisation);
        if (dampedMiss < nearestMiss)
        {
            nearest = damped;
            nearestMiss = dampedMiss;
        }
    }
    return nearest;
}

/// Newton steps of `RefineOnLoad`, halvings of one step, and the miss (over the tolerance) at
/// which it stops: a hundred-billionth of the tolerance, about 1e-13 of the load, near the
/// rounding of the integration itself.
inline constexpr int kRefineSteps = 4;
inline constexpr int kRefineHalvings = 4;
inline constexpr double kRefinedMiss = 1e-11;

/// The plane `start`, which answers `target`, refined on the section until it carries the load
/// to near the rounding of the integration: Newton steps with a Jacobian by forward differences,
/// each halved until it brings the load's error (each component over its tolerance) down within
/// the strain limits; a step that does neither ends the refinement where it stands. What is read
/// off an answer's plane (the capacity reduction factor, from the tension strain or from the
/// direction and axial force of the load carried) would otherwise depend on where within the
/// tolerance the search stopped, and that depends on the points of the volume, which lie in the
/// axes the section is drawn in. A start that does not answer is given back as it is; so is each
/// plane the refinement reaches, only where it answers better. Where a whole line of planes
/// carries nearly one load (the bars yielded, the concrete cracked) the Jacobian is nearly
/// singular, its steps run off or are halved away, and the plane stays near where the search
/// left it.
template <class Integrate>
Sample RefineOnLoad(const Integrate& integrate, const PellixLoad& target,
                    const AnswerTolerance& tolerance, const Vec3<double>& limits,
                    const Deformation& start)
{
    const auto sample = [&](const Deformation& plane)
    {
        const IntegrationResult r = integrate(plane);
        return Sample{plane, r.load, r.deformationUtilisation, Distance(r.load, target)};
    };
    Sample at = sample(start);
    if (!tolerance.Answers(at.load, at.utilisation))
        return at;
    double miss = tolerance.Miss(at.load);
    for (int step = 0; step < kRefineSteps && miss > kRefinedMiss; ++step)
    {
        Vec3<double> change;
        if (!NewtonChange(integrate, at, target, limits, change))
            break;
        bool moved = false;
        for (int half = 0; half < kRefineHalvings && !moved; ++half)
        {
            const Sample next = sample(Deformation(at.deformation.Vector() + change));
            const double nextMiss = tolerance.Miss(next.load);
            if (next.utilisation <= 1.0 && nextMiss < miss)
            {
                at = next;
                miss = nextMiss;
                moved = true;
            }
            change = change * 0.5;
        }
        if (!moved)
            break;
    }
    return at;
}

/// Steps of `FollowRay`: the share of the load of its first step, the number of steps, and the
/// smallest share a step is halved to before the ray is given up.
inline constexpr double kRayFirstStep = 0.25;
inline constexpr int kRaySteps = 40;
inline constexpr double kRaySmallestStep = 1.0 / 256.0;

/// The plane of `target` reached as the section is loaded along the load's ray from nothing:
/// each share of the load closed on by Newton steps (`NewtonOnLoad`) from the plane of the share
/// before, the step halved where a share is not reached and lengthened where it is. Where the
/// response folds (a law that softens after cracking) several planes may carry nearly one load far
/// apart, and a closing from a far start may settle where the error stops falling short of the
/// load; the ray leads to the plane that the load, applied from nothing, reaches first. `found`
/// tells whether it reached the load.
template <class Integrate>
Sample FollowRay(const Integrate& integrate, const PellixLoad& target, const LoadScale& scale,
                 const Vec3<double>& limits, bool& found)
{
    found = false;
    Deformation plane;
    Sample reached{plane, PellixLoad(), kInfinity, kInfinity};
    double share = 0.0;
    double step = kRayFirstStep;
    for (int k = 0; k < kRaySteps && share < 1.0 && step >= kRaySmallestStep; ++k)
    {
        const double next = std::min(1.0, share + step);
        const PellixLoad partial(target.Vector() * next);
        const AnswerTolerance tolerance(partial, scale);
        const Sample at = NewtonOnLoad(integrate, partial, limits, plane);
        if (tolerance.Answers(at.load, at.utilisation))
        {
            plane = at.deformation;
            reached = at;
            share = next;
            step *= 2.0;
        }
        else
            step *= 0.5;
    }
    found = share >= 1.0;
    return reached;
}

/// The answer to `target` from the plane `best` that a search ended on: `best` itself where its
/// integration answers the target; otherwise the search goes on on the section's own
/// integration, and the answer is the first plane that answers of: `best` closed (`ClosePlane`);
/// `best` corrected by descent (`CloseOnLoad`, which leaves a plateau of yielded bars) and then
/// closed; the zero plane corrected and closed, a start that depends neither on the volume nor
/// on the drawing; the plane reached along the load's ray from nothing (`FollowRay`). `found`
/// tells whether one answers; where none does, the integration of `best` is given back.
template <class Integrate>
Sample SettleAnswer(const Integrate& integrate, const PellixLoad& target, const LoadScale& scale,
                    const Vec3<double>& limits, const Deformation& best, bool& found)
{
    const AnswerTolerance tolerance(target, scale);
    found = false;
    const auto answers = [&](const Sample& s)
    {
        found = tolerance.Answers(s.load, s.utilisation);
        return found;
    };
    const Vec3<double> plane = best.Vector();
    Sample at{best, PellixLoad(), kInfinity, kInfinity};
    if (std::isfinite(plane.x) && std::isfinite(plane.y) && std::isfinite(plane.z))
    {
        const IntegrationResult r = integrate(best);
        at = Sample{best, r.load, r.deformationUtilisation, Distance(r.load, target)};
        if (answers(at))
            return at;
        const Sample closed = ClosePlane(integrate, target, tolerance, limits, best);
        if (answers(closed))
            return closed;
        const Sample descended = CloseOnLoad(integrate, target, limits, at);
        const Sample descendedClosed =
            ClosePlane(integrate, target, tolerance, limits, descended.deformation);
        if (answers(descendedClosed))
            return descendedClosed;
    }
    const Sample zero = CloseFromZeroPlane(integrate, target, limits);
    const Sample zeroClosed = ClosePlane(integrate, target, tolerance, limits, zero.deformation);
    if (answers(zeroClosed))
        return zeroClosed;
    const Sample followed = FollowRay(integrate, target, scale, limits, found);
    if (found)
        return followed;
    return at;
}

} // namespace Kavro::Data::Pellix9::detail
