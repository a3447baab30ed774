// Point location and ray crossings go through spatial indices, and insertions key their cavity
// faces by integers. None of that may change an answer: every query is checked here against a
// scan of all tetrahedra or faces, and the whole load search against the search as it ran before
// the indices (both kept below as oracles), bit for bit. The oracle search corrects a stalled
// search as the search does, with the same steps.

#include "ResultsTestSupport.h"
#include "Sanitizers.h"

#include "results/VolumeIndex.h"
#include "VmGeom/Geometry3D.h"
#include "VmNumeric/Numeric.h"
#include "results/ResultMesh.h"
#include "results/detail/PlaneCorrection.h"
#include "support/TestIntegrator.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using Kavro::ResultsTests::AllThreads;
using Kavro::ResultsTests::kInfinity;
using Kavro::ResultsTests::kNaN;

using namespace Kavro::Data::Pellix9;
using Kavro::Tarnex::Pellix9::Integrator;
using Kavro::Tests::IntegratorOptions;
using Kavro::Tests::TestIntegrator;
namespace volume_detail = Kavro::Data::Pellix9::detail;

// The sanitizer builds, many times slower, check fewer loads: they are there for the races and
// the memory errors. The thread sanitizer's, slowest, checks fewer still of what the test thread
// does alone (the tetrahedra of its insertions against those of a scan).
#if defined(PX_THREAD_SANITIZER)
constexpr int kSearchLoads = 60;
constexpr int kLocatedPoints = 100;
constexpr int kCheckedInsertions = 100;
#elif defined(PX_ADDRESS_SANITIZER)
constexpr int kSearchLoads = 60;
constexpr int kLocatedPoints = 300;
constexpr int kCheckedInsertions = 300;
#else
constexpr int kSearchLoads = 1000;
// LocatedPoints goes through six kinds of points in turn, so 1200 points give 200 of each kind.
constexpr int kLocatedPoints = 1200;
constexpr int kCheckedInsertions = 300;
#endif

// Compares doubles by representation: a NaN equals a NaN of the same bits, which == would deny,
// and 0.0 differs from -0.0, which == would not notice.
std::uint64_t Bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// Leaves out the load, which the interpolation queries do not all fill in. The bits let the NaN
// plane of a load outside the volume be compared like any other.
std::array<std::uint64_t, 4> PlaneBits(const IntegrationResult& r)
{
    return {Bits(r.deformation.ex), Bits(r.deformation.kyy), Bits(r.deformation.kzz),
            Bits(r.deformationUtilisation)};
}

// ---- the oracles: scans of all tetrahedra and faces, and the search as it was ----

/// A volume as insertions left it before the index: points, tetrahedra with circumspheres, and
/// insertion by Bowyer-Watson with the cavity's faces in a map keyed by text.
struct OracleVolume
{
    // The vertex numbers in tetrahedra index this list, so points may be appended but not removed
    // or reordered.
    std::vector<IntegrationResult> points;
    std::vector<TetraFace> tetrahedra;
    Vec3<double> limits;

    // Takes copies, circumspheres included, so that later insertions leave the volume it came from
    // unchanged.
    OracleVolume(const ResultVolume& volume, Vec3<double> deformationLimits)
        : points(volume.Results()), tetrahedra(volume.Faces()), limits(deformationLimits)
    {
    }

    // The mesh is built in this space, where a component equal to its limit becomes 1. Without the
    // division the component with the largest numbers would dominate every distance.
    Vec3<double> Normalised(int i) const
    {
        const Vec3<double> d = points[i].deformation.Vector();
        return {d.x / limits.x, d.y / limits.y, d.z / limits.z};
    }

    // The radius is measured from vertex 0. The insertion test compares it bit for bit, and
    // measuring from another vertex could round differently. Flat tetrahedra may give a radius
    // that is not finite, which Add deals with.
    void Circumsphere(TetraFace& t) const
    {
        const Vec3<double> p0 = Normalised(t.m_vertices[0]);
        Kavro::SphereCentre(p0, Normalised(t.m_vertices[1]), Normalised(t.m_vertices[2]),
                            Normalised(t.m_vertices[3]), t.m_centre);
        t.m_radius = (t.m_centre - p0).norm();
    }

    // Sorting gives the two tetrahedra on either side of a face the same key although they hold it
    // in opposite turns: (12, 11, 13) and (11, 12, 13) both become "11+12+13".
    static std::string Key(const TriFace& face)
    {
        auto v = face.m_vertices;
        std::sort(v.begin(), v.end());
        return std::to_string(v[0]) + "+" + std::to_string(v[1]) + "+" + std::to_string(v[2]);
    }

    // Removes each tetrahedron whose circumsphere holds the new point, then joins the point to the
    // faces that bound the hole. Survivors keep their order and the new tetrahedra follow in key
    // order. That order matters, because the first containing tetrahedron decides an
    // interpolation.
    void Add(IntegrationResult result)
    {
        const Vec3<double> d = result.deformation.Vector();
        const Vec3<double> q(d.x / limits.x, d.y / limits.y, d.z / limits.z);
        // A plane may report a utilisation below 1 and still lie outside the unit sphere of
        // normalised deformations: q = (0.9, 0.9, 0) has a squared norm of 1.62. Such a point is
        // stored with 10.0, so that interpolation near it does not look admissible.
        if (result.deformationUtilisation < 1.0 && q.squaredNorm() > 1.0)
            result.deformationUtilisation = 10.0;
        // The point is stored even when no tetrahedron turns out bad and the function returns
        // early, so the numbering of later points counts it too.
        points.push_back(result);
        const int p = static_cast<int>(points.size()) - 1;
        std::vector<TetraFace> kept;
        std::map<std::string, std::pair<TriFace, int>> cavity;
        bool anyBad = false;
        for (const TetraFace& t : tetrahedra)
        {
            // A point exactly on the sphere does not make a tetrahedron bad, as the comparison is
            // strict. With a NaN centre that comparison is false, so the finiteness check is what
            // removes such a tetrahedron. Very large spheres, with a radius above 10 in normalised
            // units, go as well.
            const bool bad = t.m_radius * t.m_radius > (t.m_centre - q).squaredNorm() ||
                             !std::isfinite(t.m_radius) || t.m_radius > 10.0;
            if (!bad)
            {
                kept.push_back(t);
                continue;
            }
            anyBad = true;
            for (int i = 0; i < 4; ++i)
            {
                // A new key starts with a count of 0. The stored turn is that of the last
                // tetrahedron seen, which for a face counted once is its one owner.
                auto& entry = cavity[Key(t.Face(i))];
                entry.first = t.Face(i);
                ++entry.second;
            }
        }
        if (!anyBad)
            return;
        // The map yields its keys in text order, so "0+1+10" comes before "0+1+9". The new
        // tetrahedra are stored in this order, and integer keys have to sort the same way to build
        // the same list.
        for (const auto& [key, entry] : cavity)
        {
            // A face seen twice lies between two removed tetrahedra and vanishes with them. One
            // seen once borders a survivor or the outside and gets a new tetrahedron.
            if (entry.second % 2 == 0)
                continue;
            TetraFace t(entry.first, p);
            Circumsphere(t);
            kept.push_back(t);
        }
        tetrahedra = std::move(kept);
    }
};

// Tests in the space of loads, whereas the mesh is built in normalised deformations. Tetrahedra
// that do not overlap there may overlap here, so a load can have several containing ones. The
// weights of the four vertices come back through the last argument.
bool Contains(const std::vector<IntegrationResult>& points, const TetraFace& t,
              const PellixLoad& load, std::array<double, 4>& weights)
{
    const auto& v = t.m_vertices;
    return Kavro::isInTetrahedron(points[v[0]].load.Vector(), points[v[1]].load.Vector(),
                                  points[v[2]].load.Vector(), points[v[3]].load.Vector(),
                                  load.Vector(), weights);
}

// Adds the vertices in their stored order from 0 to 3. Results are compared by their bits, and
// another order of summation could round differently.
IntegrationResult Interpolate(const std::vector<IntegrationResult>& points, const TetraFace& t,
                              const std::array<double, 4>& weights)
{
    IntegrationResult result;
    result.deformation = Deformation(0.0, 0.0, 0.0);
    for (int k = 0; k < 4; ++k)
    {
        const IntegrationResult& vertex = points[t.m_vertices[k]];
        result.deformation += vertex.deformation * weights[k];
        result.load += vertex.load * weights[k];
        result.deformationUtilisation += vertex.deformationUtilisation * weights[k];
    }
    return result;
}

/// Every containing tetrahedron, in stored order, as the stored index.
std::vector<std::size_t> ScanContaining(const std::vector<IntegrationResult>& points,
                                        const std::vector<TetraFace>& tetrahedra,
                                        const PellixLoad& load)
{
    std::vector<std::size_t> found;
    // The weights are discarded here. The callers compute them again for the tetrahedra they use,
    // so the scan returns plain indices.
    std::array<double, 4> w{};
    for (std::size_t i = 0; i < tetrahedra.size(); ++i)
    {
        if (Contains(points, tetrahedra[i], load, w))
            found.push_back(i);
    }
    return found;
}

// Gives one result for each containing tetrahedron, in stored order, or an empty list when there
// is none. Just the plane and its utilisation are filled in; the load keeps its default.
std::vector<IntegrationResult> ScanInterpolations(const std::vector<IntegrationResult>& points,
                                                  const std::vector<TetraFace>& tetrahedra,
                                                  const PellixLoad& load)
{
    std::vector<IntegrationResult> results;
    for (const std::size_t i : ScanContaining(points, tetrahedra, load))
    {
        std::array<double, 4> w{};
        Contains(points, tetrahedra[i], load, w);
        const IntegrationResult interpolated = Interpolate(points, tetrahedra[i], w);
        IntegrationResult r;
        r.deformation = interpolated.deformation;
        r.deformationUtilisation = interpolated.deformationUtilisation;
        results.push_back(r);
    }
    return results;
}

// The first containing tetrahedron in stored order wins when there are several. With none, a load
// of practically zero keeps the default plane, and any other load gets the markers of a miss.
IntegrationResult ScanInterpolation(const std::vector<IntegrationResult>& points,
                                    const std::vector<TetraFace>& tetrahedra, PellixLoad load)
{
    IntegrationResult result;
    result.load = load;
    const auto found = ScanContaining(points, tetrahedra, load);
    if (!found.empty())
    {
        std::array<double, 4> w{};
        Contains(points, tetrahedra[found.front()], load, w);
        const IntegrationResult interpolated = Interpolate(points, tetrahedra[found.front()], w);
        result.deformation = interpolated.deformation;
        result.deformationUtilisation = interpolated.deformationUtilisation;
    }
    else if (load.Vector().norm() >= 1e-10)
    {
        // The infinite utilisation is what the search tests to recognise a load outside the
        // volume; the NaN plane keeps a miss from passing for a usable answer.
        result.deformation = Deformation(kNaN, kNaN, kNaN);
        result.deformationUtilisation = kInfinity;
    }
    return result;
}

/// The containing tetrahedron first, then every one sharing two vertices with it, in order.
std::vector<TetraFace> ScanAdjacent(const std::vector<IntegrationResult>& points,
                                    const std::vector<TetraFace>& tetrahedra,
                                    const PellixLoad& load)
{
    const auto found = ScanContaining(points, tetrahedra, load);
    if (found.empty())
        return {};
    const TetraFace containing = tetrahedra[found.front()];
    std::vector<TetraFace> adjacent{containing};
    // The containing tetrahedron shares all four vertices with itself, so it appears a second time
    // here, at its stored place. For a containing (0, 1, 2, 3), (2, 3, 8, 9) is listed as well,
    // but (3, 7, 8, 9) is not.
    for (const TetraFace& t : tetrahedra)
    {
        int shared = 0;
        for (int a : t.m_vertices)
            shared += static_cast<int>(
                std::count(containing.m_vertices.begin(), containing.m_vertices.end(), a));
        if (shared >= 2)
            adjacent.push_back(t);
    }
    return adjacent;
}

/// |load| over the farthest boundary crossing of the ray from the origin through it, by a scan
/// of all boundary faces; +infinity when none is crossed.
double ScanUtilisation(const ResultVolume& volume, const PellixLoad& load,
                       TriFace* crossed = nullptr)
{
    const double length = load.Vector().norm();
    // A zero load has no direction, so no ray can be cast for it. A NaN length fails this
    // comparison and goes on to the scan.
    if (length < 1e-10)
        return 0.0;
    const auto& points = volume.Results();
    double best = kInfinity;
    bool found = false;
    double farthest = 0.0;
    for (const TriFace& face : volume.BoundaryFaces())
    {
        std::array<Vec3<double>, 3> triangle;
        for (int k = 0; k < 3; ++k)
            triangle[k] = points[face.m_vertices[k]].load.Vector();
        Vec3<double> at(0.0, 0.0, 0.0);
        Vec3<double> w(0.0, 0.0, 0.0);
        if (!Kavro::intersect3D_RayTriangle({Vec3<double>(0.0, 0.0, 0.0), load.Vector()}, triangle,
                                            at, w, true))
            continue;
        PellixLoad interpolated;
        const double weights[3] = {w.x, w.y, w.z};
        for (int k = 0; k < 3; ++k)
            interpolated += points[face.m_vertices[k]].load * weights[k];
        const double ratio = length / interpolated.Vector().norm();
        found = true;
        // The smallest ratio belongs to the farthest crossing: a load of length 50 with crossings
        // at 100 and 200 has the ratios 0.5 and 0.25, and 0.25 is kept. With <=, the later of two
        // equal faces is the one reported.
        if (ratio <= best)
        {
            best = ratio;
            farthest = interpolated.Vector().norm();
            if (crossed != nullptr)
                *crossed = face;
        }
    }
    return found ? length / farthest : kInfinity;
}

/// The load search as it ran before the indices, on the oracle volumes.
class OracleSearch
{
public:
    // Holds references to the mesh and its integrator, so the mesh must outlive the search.
    explicit OracleSearch(const ResultMesh& mesh) : m_mesh(mesh), m_integrator(*mesh.m_integrator)
    {
    }

    // Interpolates a plane for the load, integrates it, and while the integrated load misses the
    // target inserts that result into a working volume and interpolates again. The first pass
    // works on a small volume around the load, the second on a copy of the whole one. The local
    // flag settled just decides whether another pass runs; found is cleared here and then left to
    // SettleAnswer.
    IntegrationResult GetResponseTo(PellixLoad load, bool& found) const
    {
        const ResultVolume& volume = m_mesh.m_volume;
        found = false;
        // The looser tolerance, for a search that gets no closer: 2.5 percent of the load but at
        // least 500. A norm of 10000 gives 500, one of 100000 gives 2500; the two rules meet at
        // 20000.
        const double accept = std::max(0.025 * load.Vector().norm(), 500.0);
        IntegrationResult interp = ScanInterpolation(volume.Results(), volume.Faces(), load);
        interp.utilisation = ScanUtilisation(volume, load);
        // A load that no tetrahedron contains, or one beyond the boundary, is not searched for.
        // The caller gets the interpolation with found still false.
        if (interp.deformationUtilisation == kInfinity || interp.utilisation > 1.0)
            return interp;
        // The load test stands first because it also has to report the distance. With the
        // utilisation first, short-circuiting would skip that for a plane beyond its limit.
        const auto within = [&load](const IntegrationResult& r, double* distance)
        {
            return ResultMesh::IsLoadWithinTolerance(r.load, load, distance) &&
                   r.deformationUtilisation <= 1.0;
        };
        DetailedIntegrationResult current = Integrate(interp.deformation);
        bool settled = within(current, nullptr);
        // source is the interpolated result whose plane was integrated to give current. The two
        // must change together, because best is taken from source but judged by the load of
        // current.
        IntegrationResult source = interp;
        IntegrationResult best = interp;
        PellixLoad bestLoad = current.load;
        double bestDistance = kInfinity;
        // The distance from which the last correction started. It outlives a pass, so the second
        // pass repeats the correction when it has come closer than that, and skips it otherwise.
        double closedFrom = kInfinity;
        const auto integrate = [this](const Deformation& d) { return Integrate(d); };
        for (int pass = 0; pass < 2 && !settled; ++pass)
        {
            OracleVolume working = pass == 0 ? Refinement(load) : Whole();
            // A hit counts once step exceeds this number, so the local pass inserts at least five
            // points before it can accept at step 6. The pass over the whole volume can accept
            // from step 2.
            const int minSteps = pass == 0 ? 5 : 1;
            // A working volume of 1000 tetrahedra may grow to 16000, one of 5000 to 20000; the
            // factor of four takes over above 4000.
            const std::uint64_t maxTetrahedra =
                std::max<std::uint64_t>(16000, 4 * working.tetrahedra.size());
            PellixLoad inserted;
            volume_detail::Progress progress;
            for (int step = 1;; ++step)
            {
                double distance = kInfinity;
                const bool near = within(current, &distance);
                if (near && step > minSteps)
                {
                    best = source;
                    bestDistance = distance;
                    settled = true;
                    break;
                }
                // Reached also by a hit that comes too early to be accepted, so that a good early
                // plane is remembered even if later steps drift away from it.
                if (distance < bestDistance)
                {
                    best = source;
                    bestLoad = current.load;
                    bestDistance = distance;
                }
                // Called outside the condition below, so that progress is told of each step that
                // gets here. Inside it, short-circuiting would hide some of them.
                const bool creeping = progress.Creeping(step, bestDistance);
                // A stall is judged against the load inserted in the previous step, which does not
                // exist at step 1.
                if (!near && step > 1 &&
                    (volume_detail::Stalled(current.load, inserted, load) || creeping))
                {
                    if (bestDistance < closedFrom)
                    {
                        closedFrom = bestDistance;
                        // Starts from the best plane of the search so far, not from the current
                        // one, which may be farther away.
                        const volume_detail::Sample closest = volume_detail::CloseOnLoad(
                            integrate, load, m_integrator.GetDeformationLimits(),
                            {best.deformation, bestLoad, best.deformationUtilisation,
                             bestDistance});
                        const bool closed =
                            ResultMesh::IsLoadWithinTolerance(closest.load, load, nullptr) &&
                            closest.utilisation <= 1.0;
                        // A correction that neither meets the tolerance nor comes closer is
                        // dropped, and the best plane of the search stands.
                        if (closed || closest.distance < bestDistance)
                        {
                            best = IntegrationResult();
                            best.deformation = closest.deformation;
                            best.load = load;
                            best.deformationUtilisation = closest.utilisation;
                            bestLoad = closest.load;
                            bestDistance = closest.distance;
                        }
                        if (closed)
                        {
                            settled = true;
                            break;
                        }
                    }
                    // Without a closed correction the looser tolerance decides. If that fails in
                    // the first pass, the second starts on the whole volume.
                    settled = accept > bestDistance;
                    break;
                }
                working.Add(static_cast<const IntegrationResult&>(current));
                // Kept for the stall test of the next step, which compares the load integrated
                // then with this one.
                inserted = current.load;
                // The insertion has just changed the tetrahedra around the load, so they are
                // looked up afresh. Each one containing the load offers its own plane, and each is
                // integrated, not just the first.
                const auto candidates =
                    ScanInterpolations(working.points, working.tetrahedra, load);
                if (candidates.empty())
                {
                    settled = accept > bestDistance;
                    break;
                }
                bool accepted = false;
                for (const IntegrationResult& candidate : candidates)
                {
                    if (candidate.deformationUtilisation == kInfinity)
                        continue;
                    current = Integrate(candidate.deformation);
                    source = candidate;
                    double candidateDistance = kInfinity;
                    // Obeys the same minimum of steps as the check at the top of the loop, but
                    // accepts at once and leaves the remaining candidates untried.
                    if (within(current, &candidateDistance) && step > minSteps)
                    {
                        best = candidate;
                        bestDistance = candidateDistance;
                        accepted = true;
                        break;
                    }
                    if (candidateDistance < bestDistance)
                    {
                        best = candidate;
                        bestLoad = current.load;
                        bestDistance = candidateDistance;
                    }
                }
                if (accepted)
                {
                    settled = true;
                    break;
                }
                // The next step continues from the first containing tetrahedron, whichever
                // candidate was tried last.
                interp = ScanInterpolation(working.points, working.tetrahedra, load);
                if (interp.deformationUtilisation == kInfinity)
                    break;
                const bool tooLarge = working.tetrahedra.size() > maxTetrahedra;
                // After 100 steps, or once the volume has outgrown its cap, the looser tolerance
                // is enough. Up to then the search keeps trying for the strict one.
                if ((step > 100 || tooLarge) && accept > bestDistance)
                {
                    settled = true;
                    break;
                }
                current = Integrate(interp.deformation);
                source = interp;
                // An oversized volume ends the pass even without an acceptable plane. The other
                // bound makes 399 the last step, since 399 + 1 reaches 400.
                if (tooLarge || step + 1 >= 400)
                    break;
            }
        }
        const volume_detail::Sample answer = volume_detail::SettleAnswer(
            integrate, load, volume_detail::ScaleOf(volume), m_integrator.GetDeformationLimits(),
            best.deformation, found);
        // The result is rebuilt when settling has moved the plane. If the plane is the same in all
        // three components, best keeps the fields it already has.
        if (found && (answer.deformation.ex != best.deformation.ex ||
                      answer.deformation.kyy != best.deformation.kyy ||
                      answer.deformation.kzz != best.deformation.kzz))
        {
            best = IntegrationResult();
            best.deformation = answer.deformation;
            best.load = load;
            best.deformationUtilisation = answer.utilisation;
        }
        // Measured on the volume of the mesh, not on the working volume, whose boundary belongs to
        // a refinement made for this one load.
        best.utilisation = ScanUtilisation(volume, load);
        return best;
    }

private:
    // Applies the reduction to the result in place, using the unreduced volume of the mesh.
    // Refinement calls the integrator directly, so its probes do not pass through this step.
    DetailedIntegrationResult Integrate(const Deformation& d) const
    {
        DetailedIntegrationResult r = m_integrator.Integrate(d);
        m_integrator.ApplyReductionFactor(r, m_mesh.m_unreducedVolume);
        return r;
    }

    OracleVolume Whole() const
    {
        return OracleVolume(m_mesh.m_volume, m_integrator.GetDeformationLimits());
    }

    // Builds the small volume of the first pass from the origin, a probe near the limit along each
    // half axis, the vertices of the tetrahedra around the load, and one probe for each face of
    // the containing tetrahedron. The order of the additions fixes the point numbers and with them
    // the order of the tetrahedra.
    OracleVolume Refinement(PellixLoad load) const
    {
        const std::pair<bool, double> noCap{false, 1.0};
        const Vec3<double> limits = m_integrator.GetDeformationLimits();
        const IntegrationResult origin = m_integrator.Integrate(Deformation(0.0, 0.0, 0.0));
        ResultVolume seed(limits, m_integrator.GetUniaxialDeformationResults());
        std::vector<IntegrationResult> probes;
        const Vec3<double> axes[] = {{0.0, 0.0, 1.0},  {0.0, 0.0, -1.0}, {1.0, 0.0, 0.0},
                                     {-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0},  {0.0, -1.0, 0.0}};
        for (const Vec3<double>& axis : axes)
        {
            Deformation d(axis.x * limits.x, axis.y * limits.y, axis.z * limits.z);
            DetailedIntegrationResult r = m_integrator.Integrate(d);
            // Scales the probe to just inside its limit. At a utilisation of 2 the factor is
            // 0.4995, which would give 0.999 if utilisation grew in proportion to the plane. Where
            // it does not, the loop below repeats the scaling up to 20 times while the result is
            // above 1.
            d = d * (0.999 / r.deformationUtilisation);
            r = m_integrator.Integrate(d);
            for (int step = 0; step < 20 && r.deformationUtilisation > 1.0; ++step)
            {
                d = d * (0.999 / r.deformationUtilisation);
                r = m_integrator.Integrate(d);
            }
            probes.push_back(r);
        }
        const ResultVolume& volume = m_mesh.m_volume;
        const auto around = ScanAdjacent(volume.Results(), volume.Faces(), load);
        // Keyed by point number, so a vertex shared by several tetrahedra is added once, and the
        // additions run in ascending number whatever the order of the tetrahedra.
        std::map<int, IntegrationResult> firstVertices;
        std::map<int, IntegrationResult> allVertices;
        const auto& points = volume.Results();
        if (!around.empty())
        {
            const TetraFace& first = around[0];
            for (int i = 0; i < 4; ++i)
            {
                const TriFace face = first.Face(i);
                // The vertices are read as c, b, a. Swapping two of them would reverse the cross
                // product below and so the sign of the probed plane.
                const Deformation pc = points[face.m_vertices[0]].deformation;
                const Deformation pb = points[face.m_vertices[1]].deformation;
                const Deformation pa = points[face.m_vertices[2]].deformation;
                const Deformation centre = (pa + pb + pc) / 3.0;
                // A vector perpendicular to the face in the space of deformations, as long as a
                // third of the face's area, because the centroid cuts the triangle into three
                // equal parts. It is then integrated as a plane itself.
                const Vec3<double> across =
                    (pb - centre).Vector().cross((pa - centre).Vector()) * 0.5;
                probes.push_back(m_integrator.Integrate(Deformation(across)));
            }
            for (int index : first.m_vertices)
                firstVertices.emplace(index, points[index]);
            for (const TetraFace& t : around)
                for (int index : t.m_vertices)
                    allVertices.emplace(index, points[index]);
        }
        // Admission and the Delaunay mesh as the volume does them; the insertions thereafter by
        // the oracle.
        seed.Add(origin);
        for (const auto& [index, result] : allVertices)
            seed.AddResult(result, noCap);
        for (const IntegrationResult& probe : probes)
            seed.AddResult(probe, noCap);
        // Needs all points in place, as it builds the tetrahedra from those added so far. The copy
        // taken on the next line depends on it.
        seed.GenerateMesh();
        OracleVolume refined(seed, limits);
        // The origin and the vertices of the containing tetrahedron were offered to the seed
        // already. They go in again through the oracle's own insertion, which changes the
        // tetrahedra around them and so the course of the search.
        refined.Add(origin);
        for (const auto& [index, result] : firstVertices)
            refined.Add(result);
        return refined;
    }

    const ResultMesh& m_mesh;
    const Integrator& m_integrator;
};

// ---- fixtures ----

std::unique_ptr<ResultMesh> Rectangle(int refinementPoints)
{
    IntegratorOptions options;
    options.refinementPoints = refinementPoints;
    // The mesh takes a raw pointer. After release() the smart pointer no longer deletes the
    // integrator, which the mesh goes on using.
    return std::make_unique<ResultMesh>(TestIntegrator::Rectangle(0.3, 0.5, {}, options).release());
}

// Built on the first call and then shared, as the tests need the same large mesh. It is const;
// tests that insert points work on a copy of its volume.
const ResultMesh& SharedRectangle()
{
    static const std::unique_ptr<ResultMesh> mesh = Rectangle(150);
    return *mesh;
}

/// Loads spread through the volume: fractions of the loads of random limit planes.
std::vector<PellixLoad> SearchLoads(const TestIntegrator& section, int count, unsigned seed)
{
    // A fixed seed makes a run repeatable, so a failing load can be met again by its number.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> fraction(0.05, 0.95);
    const Vec3<double> limits = section.GetDeformationLimits();
    std::vector<PellixLoad> loads;
    for (int i = 0; i < count; ++i)
    {
        const Deformation d(unit(random) * limits.x, unit(random) * limits.y,
                            unit(random) * limits.z);
        // Dividing by the utilisation brings the plane to its limit: one at 0.5 is doubled. The
        // load of that limit plane is then shrunk to between 5 and 95 percent, which keeps the
        // loads away from both the origin and the boundary.
        loads.push_back(section.LoadOf(d / section.UtilisationOf(d)) * fraction(random));
    }
    return loads;
}

/// Points inside and outside the volume, on its vertices, on edges and faces of its tetrahedra.
std::vector<PellixLoad> LocatedPoints(const ResultVolume& volume, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The range comes back with its upper corner first.
    const auto [high, low] = volume.GetOutputRange();
    const auto& points = volume.Results();
    const auto& tetrahedra = volume.Faces();
    std::vector<PellixLoad> loads;
    for (int i = 0; i < count; ++i)
    {
        const TetraFace& t = tetrahedra[random() % tetrahedra.size()];
        std::array<double, 4> w{unit(random), unit(random), unit(random), unit(random)};
        switch (i % 6)
        {
        case 0: // anywhere in the output range and somewhat beyond
        {
            Vec3<double> p;
            // The factor runs from -0.2 to 1.2, so a range from 0 to 10 is sampled from -2 to 12
            // and some of the points miss the volume.
            for (int k = 0; k < 3; ++k)
                p[k] = low[k] + (high[k] - low[k]) * (1.4 * unit(random) - 0.2);
            loads.emplace_back(p);
            continue;
        }
        case 1: // a vertex
            loads.push_back(points[t.m_vertices[random() % 4]].load);
            continue;
        case 2: // an edge
            // With two weights at zero the point lies between vertices 0 and 1. Edges and faces
            // belong to several tetrahedra at once, which is where an index could lose a candidate
            // or change the order.
            w[2] = w[3] = 0.0;
            break;
        case 3: // a face
            w[3] = 0.0;
            break;
        case 4: // inside a tetrahedron
            break;
        default: // far outside
        {
            const PellixLoad p = points[t.m_vertices[0]].load;
            loads.push_back(p * (2.0 + unit(random)));
            continue;
        }
        }
        // Makes the weights add up to 1, without which the point could leave the tetrahedron:
        // (0.2, 0.6, 0, 0) becomes (0.25, 0.75, 0, 0).
        const double sum = w[0] + w[1] + w[2] + w[3];
        PellixLoad p;
        for (int k = 0; k < 4; ++k)
            p += points[t.m_vertices[k]].load * (w[k] / sum);
        loads.push_back(p);
    }
    return loads;
}

// Compares all candidates, the first one and the neighbours with the scans. Points and tetrahedra
// are passed separately from the volume, so that a copy can be held against the lists of its
// original. A failed ASSERT leaves just this helper, and the calling test goes on with its next
// load.
void ExpectSameLocation(const ResultVolume& volume, const std::vector<IntegrationResult>& points,
                        const std::vector<TetraFace>& tetrahedra, const PellixLoad& load)
{
    const auto expected = ScanInterpolations(points, tetrahedra, load);
    const auto actual = volume.GetInterpolatedResults(load);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(PlaneBits(actual[i]), PlaneBits(expected[i])) << "candidate " << i;
    ASSERT_EQ(PlaneBits(volume.GetInterpolatedResult(load)),
              PlaneBits(ScanInterpolation(points, tetrahedra, load)));
    const auto adjacent = volume.AllAdjacentTetrahedron(load, true);
    const auto expectedAdjacent = ScanAdjacent(points, tetrahedra, load);
    ASSERT_EQ(adjacent.size(), expectedAdjacent.size());
    for (std::size_t i = 0; i < adjacent.size(); ++i)
        ASSERT_EQ(adjacent[i].m_vertices, expectedAdjacent[i].m_vertices) << "adjacent " << i;
}

// ---- keys ----

TEST(FaceKeys, RoundTripAndOrderAsTheirText)
{
    // Text order differs from numeric order: 10 sorts before 9, and since '+' sorts before the
    // digits, "1+10+100" comes before "10+11+12". The list holds such pairs, repeated numbers, and
    // 99999999, the largest number of eight digits.
    const std::vector<std::array<int, 3>> faces = {{0, 1, 2},
                                                   {0, 1, 10},
                                                   {0, 1, 9},
                                                   {1, 2, 3},
                                                   {1, 10, 100},
                                                   {2, 3, 4},
                                                   {10, 11, 12},
                                                   {9, 99, 999},
                                                   {12, 123, 1234},
                                                   {123, 1230, 12300},
                                                   {0, 0, 0},
                                                   {7, 70, 700},
                                                   {99999, 100000, 100001},
                                                   {5, 5, 50},
                                                   {0, 99999999, 99999999},
                                                   {1, 12, 120},
                                                   {12, 120, 1200},
                                                   {3, 30, 31},
                                                   {3, 29, 300},
                                                   {8, 80, 81}};
    std::vector<volume_detail::FaceKey> keys;
    for (const auto& face : faces)
    {
        SCOPED_TRACE(testing::Message() << face[0] << "+" << face[1] << "+" << face[2]);
        ASSERT_TRUE(volume_detail::FaceKey::Fits(face));
        const volume_detail::FaceKey key = volume_detail::FaceKey::Pack(face);
        EXPECT_EQ(key.Unpack(), face);
        keys.push_back(key);
    }
    // Nine digits and negative numbers must be turned down before packing.
    EXPECT_FALSE(volume_detail::FaceKey::Fits({0, 1, 100000000}));
    EXPECT_FALSE(volume_detail::FaceKey::Fits({-1, 0, 1}));
    // The order of the keys, of the comparison without keys and of the text must agree for every
    // pair.
    const auto text = [](const std::array<int, 3>& f)
    { return std::to_string(f[0]) + "+" + std::to_string(f[1]) + "+" + std::to_string(f[2]); };
    for (std::size_t a = 0; a < faces.size(); ++a)
    {
        for (std::size_t b = 0; b < faces.size(); ++b)
        {
            SCOPED_TRACE(text(faces[a]) + " vs " + text(faces[b]));
            const bool textLess = text(faces[a]) < text(faces[b]);
            EXPECT_EQ(keys[a] < keys[b], textLess);
            EXPECT_EQ(volume_detail::FaceTextLess(faces[a], faces[b]), textLess);
            EXPECT_EQ(keys[a] == keys[b], faces[a] == faces[b]);
        }
    }
    // Negative numbers (never point indices) still compare as their text.
    EXPECT_EQ(volume_detail::DecimalTextLess(-1, 5), std::string("-1") < std::string("5"));
    // Here the expected answer is false: "-1" is the beginning of "-12" and so sorts before it.
    EXPECT_EQ(volume_detail::DecimalTextLess(-12, -1), std::string("-12") < std::string("-1"));
}

TEST(FaceKeys, RandomIndicesOrderAsTheirText)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> digits(1, 8);
    // Draws the number of digits first and then a number below that power of ten less one, so two
    // digits give 0 to 98. Drawn evenly over the whole range, nearly all numbers would have eight
    // digits and short ones would hardly be compared.
    const auto index = [&]
    {
        int n = 1;
        for (int d = digits(random); d > 1; --d)
            n *= 10;
        return static_cast<int>(random() % static_cast<unsigned>(n * 10 - 1));
    };
    for (int i = 0; i < 20000; ++i)
    {
        std::array<int, 3> a{index(), index(), index()};
        std::array<int, 3> b{index(), index(), index()};
        // Every third pair shares a number, so that more of the comparisons have to look past the
        // first one.
        if (i % 3 == 0)
            b[0] = a[0];
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        const std::string ta =
            std::to_string(a[0]) + "+" + std::to_string(a[1]) + "+" + std::to_string(a[2]);
        const std::string tb =
            std::to_string(b[0]) + "+" + std::to_string(b[1]) + "+" + std::to_string(b[2]);
        ASSERT_EQ(volume_detail::FaceKey::Pack(a) < volume_detail::FaceKey::Pack(b), ta < tb)
            << ta << " " << tb;
        ASSERT_EQ(volume_detail::FaceKey::Pack(a).Unpack(), a);
    }
}

// ---- point location ----

TEST(VolumeIndex, PointLocationAsAScanAfterInsertions)
{
    const ResultMesh& mesh = SharedRectangle();
    const auto& section = *static_cast<const TestIntegrator*>(mesh.m_integrator);
    ASSERT_GE(mesh.m_volume.TetraCount(), 2048u) << "the fixture must be large enough to index";
    // A copy, because the fixture is shared with other tests and the insertions below must not
    // reach it.
    ResultVolume volume = mesh.m_volume;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const Vec3<double> limits = section.GetDeformationLimits();
    int inserted = 0;
    // These are totals, not increments: the second round adds 50 points and the third another 450
    // to the same volume.
    for (const int insertions : {0, 50, 500})
    {
        SCOPED_TRACE(testing::Message() << insertions << " insertions");
        for (; inserted < insertions; ++inserted)
        {
            const Deformation d(unit(random) * limits.x, unit(random) * limits.y,
                                unit(random) * limits.z);
            // Brings the plane to 98 percent of its limit and then shrinks it at random, so the
            // new points are aimed inside the volume, where they split existing tetrahedra.
            volume.Add(
                section.Integrate(d * (0.98 / section.UtilisationOf(d)) * std::abs(unit(random))));
        }
        // A copy answers as the volume does.
        const ResultVolume copy = volume;
        int contained = 0;
        int located = 0;
        for (const PellixLoad& load : LocatedPoints(volume, kLocatedPoints, 100 + insertions))
        {
            SCOPED_TRACE(testing::Message()
                         << "load (" << load.fx << ", " << load.myy << ", " << load.mzz << ")");
            ExpectSameLocation(volume, volume.Results(), volume.Faces(), load);
            // The copy is asked for every fourth point, which keeps the cost down, and is held
            // against the lists of the original.
            if (++located % 4 == 0)
                ExpectSameLocation(copy, volume.Results(), volume.Faces(), load);
            contained += volume.GetInterpolatedResults(load).empty() ? 0 : 1;
        }
        // The sample must hold both kinds of points.
        EXPECT_GT(contained, kLocatedPoints / 3);
        EXPECT_LT(contained, kLocatedPoints);
    }
}

TEST(VolumeIndex, InsertionsBuildTheTetrahedraOfTheTextKeyedInsertion)
{
    const ResultMesh& mesh = SharedRectangle();
    const auto& section = *static_cast<const TestIntegrator*>(mesh.m_integrator);
    ResultVolume volume = mesh.m_volume;
    // Must be made before the first insertion, so that both start from the same points and
    // tetrahedra.
    OracleVolume oracle(volume, section.GetDeformationLimits());
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const Vec3<double> limits = section.GetDeformationLimits();
    for (int i = 0; i < kCheckedInsertions; ++i)
    {
        const Deformation d(unit(random) * limits.x, unit(random) * limits.y,
                            unit(random) * limits.z);
        // The factor reaches 1.05, so a few planes are aimed slightly beyond their limit and the
        // handling of such points is compared too.
        const IntegrationResult r =
            section.Integrate(d * (1.05 * std::abs(unit(random)) / section.UtilisationOf(d)));
        volume.Add(r);
        oracle.Add(r);
        // Stops at a difference in size, without which the loop below could read past the end of
        // the shorter list.
        ASSERT_EQ(volume.Faces().size(), oracle.tetrahedra.size()) << "insertion " << i;
        for (std::size_t t = 0; t < oracle.tetrahedra.size(); ++t)
        {
            ASSERT_EQ(volume.Faces()[t].m_vertices, oracle.tetrahedra[t].m_vertices)
                << "insertion " << i << ", tetrahedron " << t;
            // Equal vertices are not enough: the radius decides which tetrahedra the next
            // insertion removes, so a difference in the last bit could surface much later.
            ASSERT_EQ(Bits(volume.Faces()[t].m_radius), Bits(oracle.tetrahedra[t].m_radius));
        }
    }
}

TEST(VolumeIndex, SmallVolumesAreScannedAndAnswerAlike)
{
    // Below the indexing size the volume scans; one tetrahedron, a point on its vertex.
    const auto& section = *static_cast<const TestIntegrator*>(SharedRectangle().m_integrator);
    ResultVolume volume(section.GetDeformationLimits(), section.GetUniaxialDeformationResults());
    const std::pair<bool, double> noCap{false, 1.0};
    const Vec3<double> limits = section.GetDeformationLimits();
    for (const Vec3<double>& d : {Vec3<double>(0.0, 0.0, 0.0), Vec3<double>(0.05, 0.0, 0.0),
                                  Vec3<double>(0.0, 0.05, 0.0), Vec3<double>(0.0, 0.0, 0.05)})
        volume.AddResult(
            section.Integrate(Deformation(d.x * limits.x, d.y * limits.y, d.z * limits.z)), noCap);
    // The tetrahedron added next names the points 0 to 3, so all four must have been admitted.
    ASSERT_EQ(volume.PointCount(), 4u);
    volume.AddFace(TetraFace(0, 1, 2, 3));
    for (std::uint64_t i = 0; i < 4; ++i)
        ExpectSameLocation(volume, volume.Results(), volume.Faces(), volume.PointLoad(i));
    EXPECT_EQ(volume.GetInterpolatedResults(volume.PointLoad(1)).size(), 1u);
}

TEST(VolumeIndex, TetrahedraOverManyCellsAreStillCandidatesInStoredOrder)
{
    // A lattice of small tetrahedra over a 10 x 10 x 10 box (a grid of many cells), with large
    // ones among them, first, in the middle and last: each large one spans most cells, so it
    // is kept among those every query visits, and must come in its stored place all the same.
    std::vector<IntegrationResult> points;
    const auto point = [&](double x, double y, double z)
    {
        IntegrationResult r;
        r.load = PellixLoad(Vec3<double>{x, y, z});
        points.push_back(r);
        return static_cast<int>(points.size()) - 1;
    };
    // A corner tetrahedron with legs of 32. The shifts tell the large ones apart and still leave
    // each of them around the loads queried below.
    const auto large = [&](double shift)
    {
        return TetraFace(point(-1.0 + shift, -1.0, -1.0), point(31.0 + shift, -1.0, -1.0),
                         point(-1.0 + shift, 31.0, -1.0), point(-1.0 + shift, -1.0, 31.0));
    };
    std::vector<TetraFace> tetrahedra{large(0.0)};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 10; ++k)
            {
                // Comes before the small tetrahedron at (5, 0, 0) is added, which therefore
                // follows directly at middle + 1.
                if (i == 5 && j == 0 && k == 0)
                    tetrahedra.push_back(large(0.5));
                tetrahedra.push_back(TetraFace(point(i, j, k), point(i + 1.0, j, k),
                                               point(i, j + 1.0, k), point(i, j, k + 1.0)));
            }
    tetrahedra.push_back(large(0.25));

    volume_detail::TetraIndex index;
    index.Build(tetrahedra, points);
    // Candidates may include tetrahedra that do not contain the load, as the exact test comes
    // afterwards. So the expected ones must be present and the list sorted, but extra entries are
    // allowed.
    const auto expectAll = [&](const Vec3<double>& load, std::vector<std::uint32_t> expected)
    {
        SCOPED_TRACE(testing::Message() << "load (" << load.x << ", " << load.y << ", " << load.z
                                        << ")");
        std::vector<std::uint32_t> candidates;
        index.Candidates(load, candidates);
        EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
        for (const std::uint32_t i : expected)
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), i), candidates.end())
                << "tetrahedron " << i;
    };
    const auto last = static_cast<std::uint32_t>(tetrahedra.size() - 1);
    // The middle large one is stored after the small ones of the first five layers.
    const std::uint32_t middle = 1 + 5 * 100;
    expectAll({0.1, 0.1, 0.1}, {0, 1, middle, last});
    expectAll({9.1, 9.1, 0.1}, {0, middle, last});
    expectAll({5.2, 0.1, 0.1}, {0, middle, middle + 1, last});

    // After an insertion that drops the first large one and a small one, the rest keep their
    // order and the new one follows.
    std::vector<unsigned char> keep(tetrahedra.size(), 1);
    // Dropping the entries 0 and 1 moves all later ones down by two: middle goes from 501 to 499
    // and last from 1002 to 1000. The new tetrahedron is appended at 1001, which is last - 1.
    keep[0] = 0;
    keep[1] = 0;
    index.Replace(keep, {large(0.75)}, points);
    expectAll({0.1, 0.1, 0.1}, {middle - 2, last - 2, last - 1});
    std::vector<std::uint32_t> around;
    // Asks with four points instead of one. They lie in the small tetrahedron at (5, 0, 0), now
    // stored at middle - 1, and inside the three remaining large ones.
    index.CandidatesAround({Vec3<double>{5.2, 0.1, 0.1}, Vec3<double>{5.3, 0.1, 0.1},
                            Vec3<double>{5.2, 0.2, 0.1}, Vec3<double>{5.2, 0.1, 0.2}},
                           around);
    for (const std::uint32_t i : {middle - 2, middle - 1, last - 2, last - 1})
        EXPECT_NE(std::find(around.begin(), around.end(), i), around.end()) << "tetrahedron " << i;
    EXPECT_TRUE(std::is_sorted(around.begin(), around.end()));
}

// ---- ray crossings ----

TEST(VolumeIndex, BoundaryCrossingsAsAScan)
{
    const ResultVolume& volume = SharedRectangle().m_volume;
    ASSERT_GT(volume.FaceCount(), 0u);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<PellixLoad> rays;
    // Random directions, the axes, and rays through corners, edges and centres of the faces.
    for (int i = 0; i < kLocatedPoints; ++i)
        rays.emplace_back(Vec3<double>(unit(random) * 4e6, unit(random) * 4e5, unit(random) * 4e5));
    for (int k = 0; k < 3; ++k)
    {
        for (const double sign : {1.0, -1.0})
        {
            Vec3<double> axis(0.0, 0.0, 0.0);
            axis[k] = sign * 1e5;
            rays.emplace_back(axis);
        }
    }
    const auto& points = volume.Results();
    for (std::uint64_t f = 0; f < volume.FaceCount(); f += 3)
    {
        const auto& v = volume.BoundaryFaces()[f].m_vertices;
        const PellixLoad a = points[v[0]].load;
        const PellixLoad b = points[v[1]].load;
        const PellixLoad c = points[v[2]].load;
        // Rays through a corner or the middle of an edge meet several faces at once, which tests
        // how ties are settled. The third ray ends on the centre of the face itself, so its
        // utilisation lies near 1 if no other face is crossed farther out.
        rays.push_back(a * 0.5);
        rays.push_back((a + b) * 0.25);
        rays.push_back((a + b + c) * (1.0 / 3.0));
    }
    // The zero load must give a utilisation of 0 and count as not crossing; the NaN load checks
    // that both ways treat it alike.
    rays.emplace_back(Vec3<double>(0.0, 0.0, 0.0));
    rays.emplace_back(Vec3<double>(kNaN, 1.0, 1.0));
    for (const PellixLoad& load : rays)
    {
        SCOPED_TRACE(testing::Message()
                     << "ray (" << load.fx << ", " << load.myy << ", " << load.mzz << ")");
        TriFace expectedFace;
        const double expected = ScanUtilisation(volume, load, &expectedFace);
        const double actual = volume.GetUtilisation(load);
        if (std::isnan(expected))
            ASSERT_TRUE(std::isnan(actual));
        else
            ASSERT_EQ(Bits(actual), Bits(expected));
        const bool crossed = volume.IsInBoundary(load, false);
        // True whenever the ray meets the boundary, also for a load beyond it: one at twice the
        // distance has the utilisation 2 and still counts. The zero load, with 0, and a ray
        // without a crossing, with infinity, do not.
        ASSERT_EQ(crossed, std::isfinite(expected) && expected > 0.0);
        if (crossed)
        {
            const IntegrationResult at = volume.GetBoundaryCondition(load, false);
            ASSERT_EQ(Bits(load.Vector().norm() / at.load.Vector().norm()), Bits(expected));
        }
    }
}

// ---- the whole search ----

TEST(VolumeIndex, LoadSearchAnswersAsTheScanningSearch)
{
    const ResultMesh& mesh = SharedRectangle();
    const auto& section = *static_cast<const TestIntegrator*>(mesh.m_integrator);
    const std::vector<PellixLoad> loads = SearchLoads(section, kSearchLoads, 1000);
    const OracleSearch oracle(mesh);
    std::vector<std::array<std::uint64_t, 5>> expected;
    int foundCount = 0;
    // The oracle answers each load once, and the same answers serve for every thread count below.
    for (const PellixLoad& load : loads)
    {
        bool found = false;
        const IntegrationResult r = oracle.GetResponseTo(load, found);
        const auto plane = PlaneBits(r);
        expected.push_back({found ? 1u : 0u, plane[0], plane[1], plane[2], Bits(r.utilisation)});
        foundCount += found ? 1 : 0;
    }
    // Guards against a hollow comparison in which both searches agree by finding nothing: of 1000
    // loads at least 900 must be found, of 60 at least 54.
    EXPECT_GE(foundCount, kSearchLoads * 9 / 10);
    for (const int threads : {1, AllThreads()})
    {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        // The limit holds while this object lives, that is for one round of the loop, so it has to
        // be a named variable.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                        static_cast<std::size_t>(threads));
        int differing = 0;
        for (std::size_t i = 0; i < loads.size(); ++i)
        {
            bool found = false;
            const IntegrationResult r = mesh.GetResponseTo(loads[i], found);
            const auto plane = PlaneBits(r);
            const std::array<std::uint64_t, 5> actual{found ? 1u : 0u, plane[0], plane[1], plane[2],
                                                      Bits(r.utilisation)};
            // All differences are counted, but just the first three are described, so that a broad
            // failure does not flood the log.
            if (actual != expected[i] && ++differing <= 3)
                ADD_FAILURE() << "load " << i << " (" << loads[i].fx << ", " << loads[i].myy << ", "
                              << loads[i].mzz << ") answered otherwise";
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
