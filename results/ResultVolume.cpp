#include "results/ResultVolume.h"

#include "VmGeom/ConvexHull.h"
#include "VmGeom/Geometry3D.h"
#include "VmGeom/Tetrahedron3DMesh.h"
#include "VmNumeric/Numeric.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace Kavro::Data::Pellix9
{

namespace
{

constexpr double kEpsilon = 2.220446049250313e-16;

/// "a+b+c" of the indices sorted ascending: the same face in any turn gives the same key.
std::string FaceKey(const TriFace& face)
{
    auto v = face.m_vertices;
    std::sort(v.begin(), v.end());
    return std::to_string(v[0]) + "+" + std::to_string(v[1]) + "+" + std::to_string(v[2]);
}

Vec3<double> Divide(const Vec3<double>& a, const Vec3<double>& b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z};
}

Vec3<double> Multiply(const Vec3<double>& a, const Vec3<double>& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

} // namespace

ResultVolume::ResultVolume(Vec3<double> deformationLimits,
                           const UniaxialDeformationResults& uniaxialResults)
    : m_deformationLimits(deformationLimits), m_uniaxialResults(uniaxialResults)
{
}

void ResultVolume::AddResult(IntegrationResult result, const std::pair<bool, double>& axialCap)
{
    double& u = result.deformationUtilisation;
    if (u > 1.000001)
        return;
    const double fx = result.load.fx;
    if (axialCap.first && fx < 0.0)
    {
        const double cap = m_uniaxialResults[0].load.fx * axialCap.second;
        if (fx < cap)
            return;
        if (fx < 0.99875 * cap)
            u = 1.0;
        if (fx == cap || std::abs(fx - cap) < std::abs(0.002 * fx))
            u = 1.0;
    }
    if (u < 1.0 && Divide(result.deformation.Vector(), m_deformationLimits).squaredNorm() > 1.0)
        u = 10.0;
    if (result.load.fx == 0.0 && result.load.myy == 0.0 && result.load.mzz == 0.0 && u > 0.0)
        return;
    checkRange(result);
    m_results.push_back(result);
}

void ResultVolume::Add(IntegrationResult result)
{
    const Vec3<double> q = Divide(result.deformation.Vector(), m_deformationLimits);
    if (result.deformationUtilisation < 1.0 && q.squaredNorm() > 1.0)
        result.deformationUtilisation = 10.0;
    checkRange(result);
    m_results.push_back(result);
    const int p = static_cast<int>(m_results.size()) - 1;

    std::vector<TetraFace> kept;
    kept.reserve(m_tetrahedra.size() + 8);
    // Faces of the cavity by key; a face shared by two bad tetrahedra is counted twice and
    // lies inside the cavity.
    std::map<std::string, std::pair<TriFace, int>> cavityFaces;
    bool anyBad = false;
    for (const TetraFace& t : m_tetrahedra)
    {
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
            const TriFace face = t.Face(i);
            auto& entry = cavityFaces[FaceKey(face)];
            entry.first = face;
            ++entry.second;
        }
    }
    if (!anyBad)
        return;
    for (const auto& [key, entry] : cavityFaces)
    {
        if (entry.second % 2 == 0)
            continue;
        TetraFace t(entry.first, p);
        Circumsphere(t);
        kept.push_back(t);
    }
    m_tetrahedra = std::move(kept);
}

void ResultVolume::AddFace(const TetraFace& face)
{
    m_tetrahedra.push_back(face);
}

void ResultVolume::GenerateBoundarySurface()
{
    m_boundaryFaces.clear();
    const Vec3<double> centre = (m_uniaxialResults[0].load.Vector() +
                                 m_uniaxialResults[1].load.Vector()) *
                                0.5;
    std::vector<int> candidates;
    std::vector<Vec3<double>> directions;
    for (std::size_t i = 0; i < m_results.size(); ++i)
    {
        const double u = m_results[i].deformationUtilisation;
        if (!(u > 0.985 && u <= 1.0))
            continue;
        const Vec3<double> d =
            Multiply(m_results[i].load.Vector() - centre, m_normalisationFactors);
        const double length = d.norm();
        candidates.push_back(static_cast<int>(i));
        directions.push_back(length < kEpsilon ? Vec3<double>(0.0, 0.0, 0.0) : d / length);
    }
    const Kavro::Util::CConvexHull hull(directions);
    m_boundaryFaces.reserve(hull.getHullTriangles().size());
    for (const auto& t : hull.getHullTriangles())
        m_boundaryFaces.emplace_back(std::array<int, 3>{candidates[t[0]], candidates[t[1]],
                                                        candidates[t[2]]});
}

void ResultVolume::GenerateMesh()
{
    m_tetrahedra.clear();
    std::vector<Vec3<double>> loads;
    loads.reserve(m_results.size());
    for (const auto& r : m_results)
        loads.push_back(r.load.Vector());
    const auto tetrahedra = Kavro::Util::Mesh::CTetrahedron3DMesh(std::move(loads))
                                .getTetrahedronMesh();
    m_tetrahedra.reserve(tetrahedra.size());
    for (const auto& t : tetrahedra)
    {
        TetraFace face(t[0], t[1], t[2], t[3]);
        Circumsphere(face);
        m_tetrahedra.push_back(face);
    }
}

void ResultVolume::Complete()
{
    RecalculateOutputRange();
    RecalculateForceNormalisationFactors();
}

void ResultVolume::RecalculateOutputRange() const
{
    m_outputMax = {0.0, 0.0, 0.0};
    m_outputMin = {0.0, 0.0, 0.0};
    for (const auto& r : m_results)
    {
        const Vec3<double> v = r.load.Vector();
        for (int k = 0; k < 3; ++k)
        {
            m_outputMax[k] = std::max(m_outputMax[k], v[k]);
            m_outputMin[k] = std::min(m_outputMin[k], v[k]);
        }
    }
}

void ResultVolume::RecalculateForceNormalisationFactors()
{
    for (int k = 0; k < 3; ++k)
        m_normalisationFactors[k] =
            1.0 / std::max(std::abs(m_outputMin[k]), std::abs(m_outputMax[k]));
}

void ResultVolume::MoveReferencePointBy(const Vec2<double>& offset)
{
    for (auto& r : m_results)
        r.MoveReferencePointBy(offset);
    Complete();
}

void ResultVolume::checkRange(IntegrationResult& result)
{
    const Vec3<double> v = result.load.Vector();
    bool changed = false;
    for (int k = 0; k < 3; ++k)
    {
        if (v[k] > 0.0 && v[k] > m_outputMax[k])
        {
            m_outputMax[k] = v[k];
            changed = true;
        }
        else if (v[k] < 0.0 && v[k] < m_outputMin[k])
        {
            m_outputMin[k] = v[k];
            changed = true;
        }
    }
    if (!changed)
        return;
    for (int k = 0; k < 3; ++k)
    {
        const double factor = 1.0 / std::max(std::abs(m_outputMin[k]), std::abs(m_outputMax[k]));
        if (m_normalisationFactors[k] > factor)
            m_normalisationFactors[k] = factor;
    }
}

void ResultVolume::Circumsphere(TetraFace& face)
{
    const auto& v = face.m_vertices;
    const Vec3<double> p0 = NormalisedDeformation(v[0]);
    // Four coplanar points have no sphere: the centre is then infinite, and so is the radius,
    // which the next insertion removes.
    Kavro::SphereCentre(p0, NormalisedDeformation(v[1]), NormalisedDeformation(v[2]),
                        NormalisedDeformation(v[3]), face.m_centre);
    face.m_radius = (face.m_centre - p0).norm();
}

Vec3<double> ResultVolume::NormalisedDeformation(int i) const
{
    return Divide(m_results[i].deformation.Vector(), m_deformationLimits);
}

Vec3<double> ResultVolume::NormalisedLoad(int i) const
{
    return Multiply(LoadOf(i), m_normalisationFactors);
}

double ResultVolume::facePerimeter(TetraFace& face)
{
    const auto& v = face.m_vertices;
    double perimeter = 0.0;
    for (int a = 0; a < 4; ++a)
    {
        for (int b = a + 1; b < 4; ++b)
            perimeter += (NormalisedLoad(v[b]) - NormalisedLoad(v[a])).norm();
    }
    return perimeter;
}

double ResultVolume::facePerimeter(TriFace& face)
{
    const auto& v = face.m_vertices;
    return (NormalisedLoad(v[1]) - NormalisedLoad(v[0])).norm() +
           (NormalisedLoad(v[2]) - NormalisedLoad(v[1])).norm() +
           (NormalisedLoad(v[0]) - NormalisedLoad(v[2])).norm();
}

double ResultVolume::faceArea(TriFace& face) const
{
    const auto& v = face.m_vertices;
    const Vec3<double> p0 = LoadOf(v[0]);
    return 0.5 * (LoadOf(v[1]) - p0).cross(LoadOf(v[2]) - p0).norm();
}

double ResultVolume::tetraVolume(TetraFace& face) const
{
    const auto& v = face.m_vertices;
    const Vec3<double> p0 = LoadOf(v[0]);
    return (LoadOf(v[1]) - p0).cross(LoadOf(v[2]) - p0).dot(LoadOf(v[3]) - p0) *
           0.16666666666666666;
}

double ResultVolume::faceVolume(TetraFace& face)
{
    const auto& v = face.m_vertices;
    const Vec3<double> p0 = LoadOf(v[0]);
    const Vec3<double> p1 = LoadOf(v[1]);
    const Vec3<double> p2 = LoadOf(v[2]);
    const Vec3<double> p3 = LoadOf(v[3]);
    return Kavro::TetrahedronVolume(p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x,
                                    p3.y, p3.z);
}

double ResultVolume::faceFlatness(TetraFace& face)
{
    std::array<std::array<double, 4>, 4> matrix{};
    for (int i = 0; i < 4; ++i)
    {
        const Vec3<double> p = NormalisedLoad(face.m_vertices[i]);
        matrix[i] = {p.x, p.y, p.z, 1.0};
    }
    return Kavro::Util::SmallestSingularValue(matrix);
}

namespace
{

template <std::size_t N>
bool HasApproxEqualPoints(const std::array<int, N>& vertices,
                          const std::vector<IntegrationResult>& results)
{
    for (std::size_t a = 0; a < N; ++a)
    {
        for (std::size_t b = a + 1; b < N; ++b)
        {
            const PellixLoad& p = results[vertices[a]].load;
            const PellixLoad& q = results[vertices[b]].load;
            if (std::abs(p.fx - q.fx) < 1e-10 && std::abs(p.myy - q.myy) < 1e-10 &&
                std::abs(p.mzz - q.mzz) < 1e-10)
                return true;
        }
    }
    return false;
}

} // namespace

bool ResultVolume::faceHasApproxEqualPoints(TriFace& face) const
{
    return HasApproxEqualPoints(face.m_vertices, m_results);
}

bool ResultVolume::faceHasApproxEqualPoints(TetraFace& face) const
{
    return HasApproxEqualPoints(face.m_vertices, m_results);
}

bool ResultVolume::faceHasApproxZeroArea(TriFace& face, double tolerance) const
{
    return tolerance > std::abs(faceArea(face));
}

bool ResultVolume::faceHasApproxZeroVolume(TetraFace& face, double tolerance) const
{
    return tolerance > std::abs(tetraVolume(face));
}

} // namespace Kavro::Data::Pellix9
