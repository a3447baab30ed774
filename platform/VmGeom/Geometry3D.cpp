/*
 * Tests a point against a tetrahedron and a half-line against a triangle through barycentric
 * weights, and gives the smallest singular value of a 4 x 4 matrix. Both geometric tests refuse
 * degenerate shapes, then compare the weights with a lower limit. Their conditions are negated
 * comparisons, so a NaN is refused too.
 */
#include "Geometry3D.h"

#include <Eigen/Dense>

#include <cmath>

namespace Kavro
{

bool isInTetrahedron(const Vec3<double>& p0, const Vec3<double>& p1, const Vec3<double>& p2,
                     const Vec3<double>& p3, const Vec3<double>& point,
                     std::array<double, 4>& weights)
{
    weights = {0.0, 0.0, 0.0, 0.0};
    double det;
    double w1;
    double w2;
    double w3;
    detail::TetrahedronWeights(p0, p1, p2, p3, point, det, w1, w2, w3);
    // Flat to rounding (or not finite): no interior to lie in.
    if (!(std::abs(det) > 1e-14 * (p1 - p0).norm() * (p2 - p0).norm() * (p3 - p0).norm()))
        return false;
    // From here the weights stay filled in even when the result is false: a point outside leaves
    // with its computed weights, not with zeros.
    weights = {1.0 - w1 - w2 - w3, w1, w2, w3};
    for (double w : weights)
    {
        if (!(w >= -kTetrahedronTolerance))
            return false;
    }
    return true;
}

bool intersect3D_RayTriangle(const std::array<Vec3<double>, 2>& ray,
                             const std::array<Vec3<double>, 3>& triangle, Vec3<double>& point,
                             Vec3<double>& weights, bool inclusive)
{
    const Vec3<double> u = triangle[1] - triangle[0];
    const Vec3<double> v = triangle[2] - triangle[0];
    const Vec3<double> normal = u.cross(v);
    const double normalLength = normal.norm();
    if (!(normalLength > 0.0) || !std::isfinite(normalLength))
        return false;
    const Vec3<double> direction = ray[1] - ray[0];
    const double directionLength = direction.norm();
    if (!(directionLength > 0.0) || !std::isfinite(directionLength))
        return false;

    const double across = normal.dot(direction);
    // Parallel to the plane (to rounding): no single crossing.
    if (!(std::abs(across) > 1e-14 * normalLength * directionLength))
        return false;
    // A start at z = 1 aimed through z = 0.5 at a triangle in z = 0 gives r = -1 / -0.5 = 2, so r
    // may exceed 1.
    const double r = normal.dot(triangle[0] - ray[0]) / across;
    if (!(r >= 0.0))
        return false;
    const Vec3<double> crossing = ray[0] + direction * r;

    // Barycentric weights of the crossing in the triangle's plane.
    const Vec3<double> w = crossing - triangle[0];
    const double uu = u.dot(u);
    const double uv = u.dot(v);
    const double vv = v.dot(v);
    const double wu = w.dot(u);
    const double wv = w.dot(v);
    // Equals minus the squared length of `normal`. With u = (1, 0), v = (0, 1) and w = (0.25, 0.5)
    // it is -1, giving s = 0.25 and t = 0.5.
    const double denominator = uv * uv - uu * vv;
    const double s = (uv * wv - vv * wu) / denominator;
    const double t = (uv * wu - uu * wv) / denominator;
    // The limit on s + t is the same lower limit applied to the first weight, 1 - s - t.
    const double lower = inclusive ? -kRayTriangleTolerance : 0.0;
    const double upper = 1.0 - lower;
    if (!(s >= lower && t >= lower && s + t <= upper))
        return false;
    // Outputs are written only after the last test, which keeps them unchanged on false.
    point = crossing;
    weights = {1.0 - s - t, s, t};
    return true;
}

bool intersect3D_RayTriangle(const std::array<Vec3<double>, 2>& ray,
                             const std::array<Vec3<double>, 3>& triangle, Vec3<double>& point,
                             bool inclusive)
{
    Vec3<double> weights;
    return intersect3D_RayTriangle(ray, triangle, point, weights, inclusive);
}

namespace Util
{

double SmallestSingularValue(const std::array<std::array<double, 4>, 4>& matrix)
{
    Eigen::Matrix4d m;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
            m(i, j) = matrix[i][j];
    }
    const Eigen::JacobiSVD<Eigen::Matrix4d> svd(m);
    // Eigen sorts singular values in decreasing order, so index 3 is the smallest.
    return svd.singularValues()(3);
}

} // namespace Util

} // namespace Kavro
