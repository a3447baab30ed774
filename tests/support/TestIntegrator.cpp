/*
 * Computes the axial force and both moments of a strain plane over a union of rectangles, using
 * closed-form polygon moments instead of sampling points. LoadOf cuts each rectangle at the yield
 * strains and sums the stress of the pieces, while UtilisationOf and the strain limits look at
 * corners alone. Integrate joins load and utilisation and counts its calls in the probe, which is
 * shared with the test and outlives the integrator if the test keeps it. The loads computed here
 * are unreduced; the reduction factor is applied in separate calls on finished results.
 */
#include "support/TestIntegrator.h"

#include "results/ResultSurface.h"
#include "results/ResultVolume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace Kavro::Tests
{

namespace
{

using Point = std::array<double, 2>; // (y, z)
using Polygon = std::vector<Point>;

// Strain is linear in y (p[0]) and z (p[1]), and a positive kzz compresses the side of positive y.
// With ex = 0.001, kzz = 0.01 and kyy = 0.02, the point (0.1, 0.2) gets 0.001 - 0.001 + 0.004 =
// 0.004.
double StrainAt(const Deformation& d, const Point& p)
{
    return d.ex - d.kzz * p[0] + d.kyy * p[1];
}

/// The part of a convex polygon where sign * (strain - level) >= 0 (Sutherland-Hodgman).
Polygon Clip(const Polygon& polygon, const Deformation& d, double level, double sign)
{
    // Vertices keep their order, so a counter-clockwise input gives a counter-clockwise output. An
    // empty polygon passes through as empty, which lets calls be nested.
    Polygon out;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % n];
        const double fa = sign * (StrainAt(d, a) - level);
        const double fb = sign * (StrainAt(d, b) - level);
        if (fa >= 0.0)
            out.push_back(a);
        // One end is kept and the other is not, so fa and fb differ and the division below is
        // defined. For fa = 0.003 and fb = -0.001, t is 0.75. A vertex exactly on the level may be
        // added twice, which does no harm because an edge of zero length adds nothing to the
        // moments.
        if ((fa >= 0.0) != (fb >= 0.0))
        {
            const double t = fa / (fa - fb);
            out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
        }
    }
    return out;
}

/// Area moments of a counter-clockwise polygon: A, integral y, integral z, integral y^2,
/// integral z^2, integral y z.
struct Moments
{
    double area = 0.0;
    double y = 0.0;
    double z = 0.0;
    double yy = 0.0;
    double zz = 0.0;
    double yz = 0.0;
};

// Sums signed triangles between the origin and each edge, so the origin may lie outside the
// polygon. Clockwise input would flip every sign. The unit square with a corner at the origin has
// c = 0, 1, 1, 0, which gives area 1, y = 0.5, yy = 1/3 and yz = 0.25.
Moments MomentsOf(const Polygon& polygon)
{
    Moments m;
    const std::size_t n = polygon.size();
    // Clipping can leave nothing, and fewer than three points enclose no area.
    if (n < 3)
        return m;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double y0 = polygon[i][0];
        const double z0 = polygon[i][1];
        const double y1 = polygon[(i + 1) % n][0];
        const double z1 = polygon[(i + 1) % n][1];
        const double c = y0 * z1 - y1 * z0;
        m.area += c / 2.0;
        m.y += (y0 + y1) * c / 6.0;
        m.z += (z0 + z1) * c / 6.0;
        m.yy += (y0 * y0 + y0 * y1 + y1 * y1) * c / 12.0;
        m.zz += (z0 * z0 + z0 * z1 + z1 * z1) * c / 12.0;
        m.yz += (y0 * z1 + 2.0 * y0 * z0 + 2.0 * y1 * z1 + y1 * z0) * c / 24.0;
    }
    return m;
}

/// Adds integral sigma, integral sigma z and integral sigma y over a region where
/// sigma = constant + slope * strain.
void AddRegion(const Polygon& region, const Deformation& d, double constant, double slope,
               std::array<double, 3>& sums)
{
    const Moments m = MomentsOf(region);
    if (m.area == 0.0)
        return;
    // Putting the strain plane into the stress law leaves only moments of the region: the force
    // needs the first moments, and the two bending sums need the second moments as well. The order
    // in sums is force, moment with z, moment with y.
    sums[0] += constant * m.area + slope * (d.ex * m.area - d.kzz * m.y + d.kyy * m.z);
    sums[1] += constant * m.z + slope * (d.ex * m.z - d.kzz * m.yz + d.kyy * m.zz);
    sums[2] += constant * m.y + slope * (d.ex * m.y - d.kzz * m.yy + d.kyy * m.yz);
}

// Counter-clockwise with y to the right and z up, as MomentsOf needs. This relies on yMin < yMax
// and zMin < zMax.
Polygon Corners(const RectanglePart& part)
{
    return {{part.yMin, part.zMin},
            {part.yMax, part.zMin},
            {part.yMax, part.zMax},
            {part.yMin, part.zMax}};
}

} // namespace

// A null probe is replaced by a private one, so the methods use m_probe without checking it.
TestIntegrator::TestIntegrator(std::vector<RectanglePart> parts, PlasticMaterial material,
                               IntegratorOptions options, std::shared_ptr<IntegratorProbe> probe)
    : m_parts(std::move(parts)), m_material(material), m_options(options),
      m_probe(probe ? std::move(probe) : std::make_shared<IntegratorProbe>())
{
}

TestIntegrator::~TestIntegrator()
{
    ++m_probe->destructions;
}

std::unique_ptr<TestIntegrator> TestIntegrator::Rectangle(double width, double depth,
                                                          const PlasticMaterial& material,
                                                          const IntegratorOptions& options,
                                                          std::shared_ptr<IntegratorProbe> probe)
{
    return std::make_unique<TestIntegrator>(
        std::vector<RectanglePart>{{-width / 2, width / 2, -depth / 2, depth / 2}}, material,
        options, std::move(probe));
}

std::unique_ptr<TestIntegrator> TestIntegrator::LShape(double width, double depth, double webWidth,
                                                       double flangeDepth,
                                                       const PlasticMaterial& material,
                                                       const IntegratorOptions& options,
                                                       std::shared_ptr<IntegratorProbe> probe)
{
    // The web ends where the flange begins, because LoadOf adds the parts up and an overlap would
    // count twice. Width 0.6, depth 0.5, web 0.2 and flange 0.1 give a web from z = 0 to 0.4 and a
    // flange from 0.4 to 0.5, 0.14 in total area.
    return std::make_unique<TestIntegrator>(
        std::vector<RectanglePart>{{0.0, webWidth, 0.0, depth - flangeDepth},
                                   {0.0, width, depth - flangeDepth, depth}},
        material, options, std::move(probe));
}

std::unique_ptr<TestIntegrator> TestIntegrator::TShape(double width, double depth, double webWidth,
                                                       double flangeDepth,
                                                       const PlasticMaterial& material,
                                                       const IntegratorOptions& options,
                                                       std::shared_ptr<IntegratorProbe> probe)
{
    return std::make_unique<TestIntegrator>(
        std::vector<RectanglePart>{{-webWidth / 2, webWidth / 2, 0.0, depth - flangeDepth},
                                   {-width / 2, width / 2, depth - flangeDepth, depth}},
        material, options, std::move(probe));
}

PellixLoad TestIntegrator::LoadOf(const Deformation& d) const
{
    // The default material yields at 20e6 / 20e9 = 0.001 in compression and at 0.0005 in tension.
    const double yieldCompression = m_material.compressionStrength / m_material.modulus;
    const double yieldTension = m_material.tensionStrength / m_material.modulus;
    std::array<double, 3> sums{0.0, 0.0, 0.0};
    for (const RectanglePart& part : m_parts)
    {
        const Polygon corners = Corners(part);
        // Beyond compressive yield the stress is constant, hence slope 0.
        AddRegion(Clip(corners, d, -yieldCompression, -1.0), d, -m_material.compressionStrength,
                  0.0, sums);
        // Two cuts leave the elastic band, where stress is modulus times strain. A uniform strain
        // of 0.0002 on a 0.3 x 0.5 rectangle gives 4 MPa over 0.15, a force of 600 kN.
        AddRegion(Clip(Clip(corners, d, -yieldCompression, 1.0), d, yieldTension, -1.0), d, 0.0,
                  m_material.modulus, sums);
        AddRegion(Clip(corners, d, yieldTension, 1.0), d, m_material.tensionStrength, 0.0, sums);
    }
    // The minus matches the sign of kzz in StrainAt, so in the elastic range a positive kzz alone
    // gives a positive moment.
    return PellixLoad(Vec3<double>(sums[0], sums[1], -sums[2]));
}

double TestIntegrator::UtilisationOf(const Deformation& d) const
{
    // Corners are enough because a linear strain has its extremes there. Each corner offers one
    // ratio per sign, and the negative one loses: a strain of -0.0007 gives 0.2 against the
    // default 0.0035. The result is 0 only when every corner is unstrained.
    double utilisation = 0.0;
    for (const RectanglePart& part : m_parts)
    {
        for (const Point& corner : Corners(part))
        {
            const double strain = StrainAt(d, corner);
            utilisation = std::max({utilisation, strain / m_material.ultimateTension,
                                    -strain / m_material.ultimateCompression});
        }
    }
    return utilisation;
}

Data::Pellix9::DetailedIntegrationResult TestIntegrator::Integrate(const Deformation& d) const
{
    // The increment is atomic and returns this call's own number, so parallel calls never share
    // one. Numbering starts at 1, which leaves 0 free to mean no failure, and a call that throws
    // has still been counted.
    const std::uint64_t call = ++m_probe->integrations;
    if (m_probe->throwAtCall != 0 && call == m_probe->throwAtCall)
        throw std::runtime_error("test integrator failure");
    Data::Pellix9::DetailedIntegrationResult result;
    result.deformation = d;
    result.load = LoadOf(d);
    result.deformationUtilisation = UtilisationOf(d);
    return result;
}

// Compression is passed as a negative strain. Where parts touch, the same corner can be added more
// than once.
Data::Pellix9::StrainLimitedDeformation TestIntegrator::CornerLimits(double tension,
                                                                     double compression) const
{
    Data::Pellix9::StrainLimitedDeformation limits;
    for (const RectanglePart& part : m_parts)
    {
        for (const Point& corner : Corners(part))
            limits.Add({tension, compression}, Vec2<double>(corner[0], corner[1]));
    }
    return limits;
}

Data::Pellix9::StrainLimitedDeformation TestIntegrator::UltimateStrainLimits() const
{
    return CornerLimits(m_material.ultimateTension, -m_material.ultimateCompression);
}

Data::Pellix9::StrainLimitedDeformation TestIntegrator::NoTensionLimits() const
{
    auto limits = UltimateStrainLimits();
    limits.SetNoTension();
    return limits;
}

Data::Pellix9::StrainLimitedDeformation TestIntegrator::NoCompressionLimits() const
{
    auto limits = UltimateStrainLimits();
    limits.SetNoCompression();
    return limits;
}

Data::Pellix9::StrainLimitedDeformation TestIntegrator::BalancedYieldStrainLimits() const
{
    // Both sides are at first yield: 0.0005 and -0.001 for the default material.
    return CornerLimits(m_material.tensionStrength / m_material.modulus,
                        -m_material.compressionStrength / m_material.modulus);
}

Data::Pellix9::StrainLimitedDeformation TestIntegrator::UltimateCrackingLimits() const
{
    // Pairs the tensile yield strain with the ultimate compressive strain, 0.0005 and -0.0035 by
    // default.
    return CornerLimits(m_material.tensionStrength / m_material.modulus,
                        -m_material.ultimateCompression);
}

Vec3<double> TestIntegrator::GetDeformationLimits() const
{
    // Wide enough that every plane within the strain limits lies inside the unit ellipsoid.
    double yMin = 0.0, yMax = 0.0, zMin = 0.0, zMax = 0.0;
    for (const RectanglePart& part : m_parts)
    {
        yMin = std::min(yMin, part.yMin);
        yMax = std::max(yMax, part.yMax);
        zMin = std::min(zMin, part.zMin);
        zMax = std::max(zMax, part.zMax);
    }
    // The factor 2 below keeps each component of an allowed plane within half its limit for the
    // sections the factories build, so the squares sum to at most 0.75. Default strains give a
    // range of 0.0135, and a 0.3 x 0.5 rectangle gets 0.027, 0.054 and 0.09. The section must have
    // some extent in both y and z, as both are divisors.
    const double range = m_material.ultimateTension + m_material.ultimateCompression;
    return {2.0 * range, 2.0 * range / (zMax - zMin), 2.0 * range / (yMax - yMin)};
}

Data::Pellix9::UniaxialDeformationResults TestIntegrator::GetUniaxialDeformationResults() const
{
    const Vec3<double> limits = GetDeformationLimits();
    const Vec3<double> directions[] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                       {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    Data::Pellix9::UniaxialDeformationResults results;
    for (int i = 0; i < 6; ++i)
    {
        Deformation d(directions[i].x * limits.x, directions[i].y * limits.y,
                      directions[i].z * limits.z);
        // Utilisation grows in proportion to the plane, so this division brings the worst corner
        // exactly to its limit, up to rounding. The first direction starts at ex = -0.027 with
        // utilisation 0.027 / 0.0035, and ends at -0.0035.
        d = d / UtilisationOf(d);
        Data::Pellix9::DetailedIntegrationResult r;
        r.deformation = d;
        // Calls LoadOf rather than Integrate, so these six planes neither count in the probe nor
        // trigger its failure.
        r.load = LoadOf(d);
        r.deformationUtilisation = UtilisationOf(d);
        results[i] = r;
    }
    return results;
}

void TestIntegrator::ApplyReductionFactors(
    const Data::Pellix9::ResultVolume& /*volume*/,
    const std::map<Data::Pellix9::ResultSurface::Type, Data::Pellix9::ResultSurface>& surfaces)
    const
{
    // This overload reaches only the points of the surfaces; results held by the volume are left
    // to the overload that takes the volume alone.
    for (const auto& [type, surface] : surfaces)
    {
        for (const auto& [key, result] : surface.Points())
            result.ApplyReductionFactor(m_options.reductionFactor);
    }
}

void TestIntegrator::ApplyReductionFactors(const Data::Pellix9::ResultVolume& volume) const
{
    for (const auto& result : volume.Results())
        result.ApplyReductionFactor(m_options.reductionFactor);
}

void TestIntegrator::ApplyReductionFactor(const Data::Pellix9::IntegrationResult& result,
                                          const Data::Pellix9::ResultVolume& /*volume*/) const
{
    result.ApplyReductionFactor(m_options.reductionFactor);
}

Data::Pellix9::DetailedIntegrationResult
TestIntegrator::GetBalancedYieldResponse(double angle) const
{
    // Goes through Integrate, so it counts in the probe, can throw at the chosen call and returns
    // an unreduced load.
    return Integrate(BalancedYieldStrainLimits().LimitingDeformation(angle));
}

} // namespace Kavro::Tests
