/*
 * Finds the sign of the orientation, in-circle and in-sphere determinants, including the exact
 * zero of collinear, coplanar, cocircular or cospherical points. Each public function evaluates
 * its determinant in double arithmetic and returns it if it exceeds an error bound; otherwise the
 * same formula is repeated on expansions, which lose no digits. InSphere tries long double between
 * these two stages. Callers may rely on the sign of a result but not on its size, since the stages
 * return different quantities.
 */
#include "Predicates.h"

#include <cmath>
#include <limits>
#include <vector>

namespace Kavro::Geom
{

namespace
{

// ---- error-free transformations (round-to-nearest-even doubles) ----

constexpr double kEpsilon = 1.1102230246251565e-16; // 2^-53
// Multiplying by this lets Split cut a 53-bit significand into two halves short enough that the
// product of any two halves is exact in a double.
constexpr double kSplitter = 134217729.0;           // 2^27 + 1

// Each bound is multiplied by the sum of the absolute values of the determinant's terms. The first
// number covers the rounding of the determinant to first order, and the small second term covers
// higher orders and the rounding of the bound itself. The factors belong to the exact order of
// operations in the public functions, so regrouping a formula there calls for a new factor.
constexpr double kOrient2DBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;
constexpr double kOrient3DBound = (7.0 + 56.0 * kEpsilon) * kEpsilon;
constexpr double kInSphereBound = (16.0 + 224.0 * kEpsilon) * kEpsilon;

// Gives x + y = a + b exactly, with x the rounded sum and y its rounding error, whichever operand
// is larger. For a = 1 and b = 2^-60, x is 1 and y is 2^-60. Algebraically y is zero, so a
// compiler allowed to reassociate floating-point operations would destroy it.
inline void TwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bVirtual = x - a;
    const double aVirtual = x - bVirtual;
    y = (a - aVirtual) + (b - bVirtual);
}

// The counterpart of TwoSum for a - b: x is the rounded difference and y the part lost in
// rounding.
inline void TwoDiff(double a, double b, double& x, double& y)
{
    x = a - b;
    const double bVirtual = a - x;
    const double aVirtual = x + bVirtual;
    y = (a - aVirtual) + (bVirtual - b);
}

// Splits a into high + low without error. The scaled value c must not overflow, which limits the
// magnitude of a.
inline void Split(double a, double& high, double& low)
{
    const double c = kSplitter * a;
    const double big = c - a;
    high = c - big;
    low = a - high;
}

// Gives x + y = a * b exactly, provided nothing overflows or underflows. The four partial products
// of the halves are exact, and taking them from x in this order leaves the rounding error. For a =
// b = 2^27 + 1 the halves are 2^27 and 1, x is 2^54 + 2^28 and y is 1.
inline void TwoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
    double aHigh;
    double aLow;
    double bHigh;
    double bLow;
    Split(a, aHigh, aLow);
    Split(b, bHigh, bLow);
    const double e1 = x - aHigh * bHigh;
    const double e2 = e1 - aLow * bHigh;
    const double e3 = e2 - aHigh * bLow;
    y = aLow * bLow - e3;
}

// ---- expansions: sums of non-overlapping doubles, smallest magnitude first ----

using Expansion = std::vector<double>;

/// a - b exactly.
Expansion Difference(double a, double b)
{
    double x;
    double y;
    TwoDiff(a, b, x, y);
    // A zero tail is left out to keep later products short. The result still has at least one
    // component, {0} when a equals b, as Sum, Scaled and Sign need.
    if (y == 0.0)
        return {x};
    return {y, x};
}

// Cheaper than TwoSum, but y is the exact error only if a is zero or at least as large as b in
// magnitude.
inline void FastTwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    y = b - (x - a);
}

/// e + f for strongly non-overlapping expansions (what every operation here gives), with zeros
/// left out.
Expansion Sum(const Expansion& e, const Expansion& f)
{
    // Merges the components of both inputs by growing magnitude into the running sum q. Each
    // addition passes its rounding error to h, so h also grows in magnitude and no digit is lost.
    Expansion h;
    h.reserve(e.size() + f.size());
    std::size_t i = 0;
    std::size_t j = 0;
    // The smaller of the next components of e and f comes first.
    const auto takeE = [&]
    {
        if (i == e.size())
            return false;
        if (j == f.size())
            return true;
        // True when f[j] is larger in magnitude than e[i], found without calling abs. For e[i] =
        // 2, f[j] = -3 makes both comparisons false, hence equal, and e goes first; f[j] = 1 makes
        // them differ. Equal magnitudes may go either way.
        return (f[j] > e[i]) == (f[j] > -e[i]);
    };
    double q = takeE() ? e[i++] : f[j++];
    double sum;
    double low;
    if (i < e.size() && j < f.size())
    {
        // The component taken now is no smaller in magnitude than q, which was taken before it, so
        // the quick form is valid. Later q is an accumulated sum without that guarantee, and
        // TwoSum is used.
        if (takeE())
            FastTwoSum(e[i++], q, sum, low);
        else
            FastTwoSum(f[j++], q, sum, low);
        q = sum;
        if (low != 0.0)
            h.push_back(low);
        while (i < e.size() && j < f.size())
        {
            if (takeE())
                TwoSum(q, e[i++], sum, low);
            else
                TwoSum(q, f[j++], sum, low);
            q = sum;
            if (low != 0.0)
                h.push_back(low);
        }
    }
    // At most one of the two inputs still has components here, so only one of the following loops
    // does any work.
    while (i < e.size())
    {
        TwoSum(q, e[i++], sum, low);
        q = sum;
        if (low != 0.0)
            h.push_back(low);
    }
    while (j < f.size())
    {
        TwoSum(q, f[j++], sum, low);
        q = sum;
        if (low != 0.0)
            h.push_back(low);
    }
    // A zero is kept only when nothing else is left: {1} + {-1} gives {0}. Otherwise the last
    // component is nonzero and carries the sign.
    if (q != 0.0 || h.empty())
        h.push_back(q);
    return h;
}

// Flipping every sign changes neither the order nor the overlap of the components, so the result
// is again a valid expansion.
Expansion Negated(Expansion e)
{
    for (double& v : e)
        v = -v;
    return e;
}

// Multiplies an expansion by one double exactly, giving up to two components for each component of
// e. The low half of each product joins the carry q before the high half does, so that the errors
// come out smallest first.
Expansion Scaled(const Expansion& e, double b)
{
    Expansion h;
    h.reserve(2 * e.size());
    double q;
    double low;
    TwoProduct(e[0], b, q, low);
    if (low != 0.0)
        h.push_back(low);
    for (std::size_t i = 1; i < e.size(); ++i)
    {
        double product;
        double productLow;
        TwoProduct(e[i], b, product, productLow);
        double sum;
        TwoSum(q, productLow, sum, low);
        if (low != 0.0)
            h.push_back(low);
        TwoSum(product, sum, q, low);
        if (low != 0.0)
            h.push_back(low);
    }
    if (q != 0.0 || h.empty())
        h.push_back(q);
    return h;
}

// Multiplies e by each component of f and adds up the partial results, giving at most 2 * e.size()
// * f.size() components. Two differences of two components each can thus yield eight, and nested
// products grow quickly, which is why the exact stage comes last.
Expansion Product(const Expansion& e, const Expansion& f)
{
    Expansion total = Scaled(e, f[0]);
    for (std::size_t j = 1; j < f.size(); ++j)
        total = Sum(total, Scaled(e, f[j]));
    return total;
}

/// The sign of an expansion is that of its largest component, the last.
double Sign(const Expansion& e)
{
    // This is the component itself, not -1 or 1: its sign is exact, while its value only
    // approximates the determinant.
    return e.back();
}

// ---- exact determinants ----

/// a·b − c·d for expansions.
Expansion Cross(const Expansion& a, const Expansion& b, const Expansion& c, const Expansion& d)
{
    return Sum(Product(a, b), Negated(Product(c, d)));
}

// Repeats the formula of Orient2D with the differences kept as expansions. Rounding them to
// doubles first could already change the sign for nearly collinear points.
double Orient2DExact(const double* a, const double* b, const double* c)
{
    const Expansion acx = Difference(a[0], c[0]);
    const Expansion acy = Difference(a[1], c[1]);
    const Expansion bcx = Difference(b[0], c[0]);
    const Expansion bcy = Difference(b[1], c[1]);
    return Sign(Cross(acx, bcy, acy, bcx));
}

double InCircleExact(const double* a, const double* b, const double* c, const double* d)
{
    const Expansion adx = Difference(a[0], d[0]);
    const Expansion ady = Difference(a[1], d[1]);
    const Expansion bdx = Difference(b[0], d[0]);
    const Expansion bdy = Difference(b[1], d[1]);
    const Expansion cdx = Difference(c[0], d[0]);
    const Expansion cdy = Difference(c[1], d[1]);
    // The lift is the squared distance to d. Each lift multiplies the 2 x 2 minor of the other two
    // points, in the same cyclic order as in InCircle.
    const Expansion alift = Sum(Product(adx, adx), Product(ady, ady));
    const Expansion blift = Sum(Product(bdx, bdx), Product(bdy, bdy));
    const Expansion clift = Sum(Product(cdx, cdx), Product(cdy, cdy));
    const Expansion det = Sum(Sum(Product(alift, Cross(bdx, cdy, cdx, bdy)),
                                  Product(blift, Cross(cdx, ady, adx, cdy))),
                              Product(clift, Cross(adx, bdy, bdx, ady)));
    return Sign(det);
}

double Orient3DExact(const double* a, const double* b, const double* c, const double* d)
{
    const Expansion adx = Difference(a[0], d[0]);
    const Expansion ady = Difference(a[1], d[1]);
    const Expansion adz = Difference(a[2], d[2]);
    const Expansion bdx = Difference(b[0], d[0]);
    const Expansion bdy = Difference(b[1], d[1]);
    const Expansion bdz = Difference(b[2], d[2]);
    const Expansion cdx = Difference(c[0], d[0]);
    const Expansion cdy = Difference(c[1], d[1]);
    const Expansion cdz = Difference(c[2], d[2]);
    // Expands along the z column, with the same minors as the lifts use in InCircleExact.
    const Expansion det = Sum(Sum(Product(adz, Cross(bdx, cdy, cdx, bdy)),
                                  Product(bdz, Cross(cdx, ady, adx, cdy))),
                              Product(cdz, Cross(adx, bdy, bdx, ady)));
    return Sign(det);
}

double InSphereExact(const double* a, const double* b, const double* c, const double* d,
                     const double* e)
{
    Expansion x[4];
    Expansion y[4];
    Expansion z[4];
    const double* p[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
    {
        x[i] = Difference(p[i][0], e[0]);
        y[i] = Difference(p[i][1], e[1]);
        z[i] = Difference(p[i][2], e[2]);
    }
    // The 2 x 2 minors of the x and y columns, each shared by two of the 3 x 3 minors below. Note
    // the order in `da`, which is d before a.
    const Expansion ab = Cross(x[0], y[1], x[1], y[0]);
    const Expansion bc = Cross(x[1], y[2], x[2], y[1]);
    const Expansion cd = Cross(x[2], y[3], x[3], y[2]);
    const Expansion da = Cross(x[3], y[0], x[0], y[3]);
    const Expansion ac = Cross(x[0], y[2], x[2], y[0]);
    const Expansion bd = Cross(x[1], y[3], x[3], y[1]);
    // The 3 x 3 minors take rows in the order of their names. Here the cyclic order calls for c
    // before a, hence the minus on `ac`; `bcd` negates `bd` for the same reason, while `cda` and
    // `dab` need no minus.
    const Expansion abc =
        Sum(Sum(Product(z[0], bc), Negated(Product(z[1], ac))), Product(z[2], ab));
    const Expansion bcd =
        Sum(Sum(Product(z[1], cd), Negated(Product(z[2], bd))), Product(z[3], bc));
    const Expansion cda = Sum(Sum(Product(z[2], da), Product(z[3], ac)), Product(z[0], cd));
    const Expansion dab = Sum(Sum(Product(z[3], ab), Product(z[0], bd)), Product(z[1], da));
    Expansion lift[4];
    for (int i = 0; i < 4; ++i)
        lift[i] = Sum(Sum(Product(x[i], x[i]), Product(y[i], y[i])), Product(z[i], z[i]));
    // The signs alternate along the lift column, as in the double evaluation; both stages must
    // keep the same convention or the result would flip between them.
    const Expansion det = Sum(Sum(Product(lift[3], abc), Negated(Product(lift[2], dab))),
                              Sum(Product(lift[1], cda), Negated(Product(lift[0], bcd))));
    return Sign(det);
}

/// The in-sphere determinant evaluated in extended precision with its error bound; returns 0
/// when the bound does not settle the sign.
template <class Real>
Real InSphereIn(const double* a, const double* b, const double* c, const double* d,
                const double* e)
{
    // Half the library's epsilon is the unit roundoff, the same measure as kEpsilon: for double,
    // 2^-52 / 2 = 2^-53.
    const Real epsilon = std::numeric_limits<Real>::epsilon() / 2;
    // Converting the first operand makes the subtraction itself run in Real; subtracting two
    // doubles first could lose digits that the wider type can hold.
    const Real aex = Real(a[0]) - e[0], bex = Real(b[0]) - e[0], cex = Real(c[0]) - e[0],
               dex = Real(d[0]) - e[0];
    const Real aey = Real(a[1]) - e[1], bey = Real(b[1]) - e[1], cey = Real(c[1]) - e[1],
               dey = Real(d[1]) - e[1];
    const Real aez = Real(a[2]) - e[2], bez = Real(b[2]) - e[2], cez = Real(c[2]) - e[2],
               dez = Real(d[2]) - e[2];
    const Real ab = aex * bey - bex * aey;
    const Real bc = bex * cey - cex * bey;
    const Real cd = cex * dey - dex * cey;
    const Real da = dex * aey - aex * dey;
    const Real ac = aex * cey - cex * aey;
    const Real bd = bex * dey - dex * bey;
    const Real abc = aez * bc - bez * ac + cez * ab;
    const Real bcd = bez * cd - cez * bd + dez * bc;
    const Real cda = cez * da + dez * ac + aez * cd;
    const Real dab = dez * ab + aez * bd + bez * da;
    const Real alift = aex * aex + aey * aey + aez * aez;
    const Real blift = bex * bex + bey * bey + bez * bez;
    const Real clift = cex * cex + cey * cey + cez * cez;
    const Real dlift = dex * dex + dey * dey + dez * dez;
    const Real det = (dlift * abc - clift * dab) + (blift * cda - alift * bcd);
    using std::abs;
    const Real abP = abs(aex * bey) + abs(bex * aey);
    const Real bcP = abs(bex * cey) + abs(cex * bey);
    const Real cdP = abs(cex * dey) + abs(dex * cey);
    const Real daP = abs(dex * aey) + abs(aex * dey);
    const Real acP = abs(aex * cey) + abs(cex * aey);
    const Real bdP = abs(bex * dey) + abs(dex * bey);
    const Real permanent =
        (cdP * abs(bez) + bdP * abs(cez) + bcP * abs(dez)) * alift +
        (daP * abs(cez) + acP * abs(dez) + cdP * abs(aez)) * blift +
        (abP * abs(dez) + bdP * abs(aez) + daP * abs(bez)) * clift +
        (bcP * abs(aez) + acP * abs(bez) + abP * abs(cez)) * dlift;
    // The bound of the double evaluation, in the extended precision's unit, with a margin for
    // the rounding of the differences, which double evaluation does not have.
    const Real bound = (Real(32) + 448 * epsilon) * epsilon * permanent;
    // The bound is never negative, so a determinant that passes is nonzero and 0 is free to mean
    // undecided.
    if (det > bound || -det > bound)
        return det;
    return Real(0);
}

/// Whether long double arithmetic really carries more digits than double: it need not (some
/// compilers make it a double, some emulators compute it as one), and the extended-precision
/// stage is sound only when it does.
bool ExtendedPrecision()
{
    // Evaluated once, on the first call, and then reused by every InSphere call that gets this
    // far.
    static const bool extended = []
    {
        if constexpr (std::numeric_limits<long double>::digits <=
                      std::numeric_limits<double>::digits)
            return false;
        // `volatile` keeps the compiler from working out the sum in advance, so the test sees the
        // arithmetic of the running machine. With a 64-bit significand `tiny` is 2^-63, and
        // arithmetic done in 53 bits rounds 1 + 2^-63 back to 1.
        volatile long double one = 1.0L;
        volatile long double tiny = std::numeric_limits<long double>::epsilon();
        return one + tiny != one;
    }();
    return extended;
}

} // namespace

// Positive when a, b, c run counterclockwise, negative when clockwise, zero when collinear. For
// (0, 0), (1, 0), (0, 1), left is 0 and right is -1, so the result is 1.
double Orient2D(const double* a, const double* b, const double* c)
{
    const double left = (a[0] - c[0]) * (b[1] - c[1]);
    const double right = (a[1] - c[1]) * (b[0] - c[0]);
    const double det = left - right;
    const double bound = kOrient2DBound * (std::abs(left) + std::abs(right));
    // Beyond the bound, rounding cannot have changed the sign. A determinant that is truly zero
    // never passes, so collinear points take the exact path.
    if (det > bound || -det > bound)
        return det;
    return Orient2DExact(a, b, c);
}

// Positive when d lies inside the circle through a, b, c, given counterclockwise; a clockwise
// triangle reverses the sign, and zero means cocircular. For (1, 0), (0, 1), (-1, 0) and d at the
// origin, the lifts are 1 and the terms 1 + 0 + 1 give 2.
double InCircle(const double* a, const double* b, const double* c, const double* d)
{
    const double adx = a[0] - d[0];
    const double ady = a[1] - d[1];
    const double bdx = b[0] - d[0];
    const double bdy = b[1] - d[1];
    const double cdx = c[0] - d[0];
    const double cdy = c[1] - d[1];
    const double bdxcdy = bdx * cdy;
    const double cdxbdy = cdx * bdy;
    const double alift = adx * adx + ady * ady;
    const double cdxady = cdx * ady;
    const double adxcdy = adx * cdy;
    const double blift = bdx * bdx + bdy * bdy;
    const double adxbdy = adx * bdy;
    const double bdxady = bdx * ady;
    const double clift = cdx * cdx + cdy * cdy;
    const double det =
        alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    // The same terms as `det` with every product made positive, so cancellation that shrinks `det`
    // leaves the bound large.
    const double permanent = (std::abs(bdxcdy) + std::abs(cdxbdy)) * alift +
                             (std::abs(cdxady) + std::abs(adxcdy)) * blift +
                             (std::abs(adxbdy) + std::abs(bdxady)) * clift;
    const double bound = kInCircleBound * permanent;
    if (det > bound || -det > bound)
        return det;
    return InCircleExact(a, b, c, d);
}

// Positive when a - d, b - d, c - d form a right-handed triple, zero when the four points are
// coplanar. The unit points on x, y and z with d at the origin give 1; swapping any two points
// reverses the sign.
double Orient3D(const double* a, const double* b, const double* c, const double* d)
{
    const double adx = a[0] - d[0];
    const double bdx = b[0] - d[0];
    const double cdx = c[0] - d[0];
    const double ady = a[1] - d[1];
    const double bdy = b[1] - d[1];
    const double cdy = c[1] - d[1];
    const double adz = a[2] - d[2];
    const double bdz = b[2] - d[2];
    const double cdz = c[2] - d[2];
    const double bdxcdy = bdx * cdy;
    const double cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady;
    const double adxcdy = adx * cdy;
    const double adxbdy = adx * bdy;
    const double bdxady = bdx * ady;
    const double det =
        adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double permanent = (std::abs(bdxcdy) + std::abs(cdxbdy)) * std::abs(adz) +
                             (std::abs(cdxady) + std::abs(adxcdy)) * std::abs(bdz) +
                             (std::abs(adxbdy) + std::abs(bdxady)) * std::abs(cdz);
    const double bound = kOrient3DBound * permanent;
    if (det > bound || -det > bound)
        return det;
    return Orient3DExact(a, b, c, d);
}

// Positive when e lies inside the sphere through a, b, c, d, provided Orient3D(a, b, c, d) is
// positive; with the opposite orientation the sign reverses. Zero means that the five points are
// cospherical or that a, b, c, d are coplanar with e on their common circle or plane
// configuration.
double InSphere(const double* a, const double* b, const double* c, const double* d,
                const double* e)
{
    const double aex = a[0] - e[0];
    const double bex = b[0] - e[0];
    const double cex = c[0] - e[0];
    const double dex = d[0] - e[0];
    const double aey = a[1] - e[1];
    const double bey = b[1] - e[1];
    const double cey = c[1] - e[1];
    const double dey = d[1] - e[1];
    const double aez = a[2] - e[2];
    const double bez = b[2] - e[2];
    const double cez = c[2] - e[2];
    const double dez = d[2] - e[2];

    const double aexbey = aex * bey;
    const double bexaey = bex * aey;
    const double ab = aexbey - bexaey;
    const double bexcey = bex * cey;
    const double cexbey = cex * bey;
    const double bc = bexcey - cexbey;
    const double cexdey = cex * dey;
    const double dexcey = dex * cey;
    const double cd = cexdey - dexcey;
    const double dexaey = dex * aey;
    const double aexdey = aex * dey;
    const double da = dexaey - aexdey;
    const double aexcey = aex * cey;
    const double cexaey = cex * aey;
    const double ac = aexcey - cexaey;
    const double bexdey = bex * dey;
    const double dexbey = dex * bey;
    const double bd = bexdey - dexbey;

    const double abc = aez * bc - bez * ac + cez * ab;
    const double bcd = bez * cd - cez * bd + dez * bc;
    const double cda = cez * da + dez * ac + aez * cd;
    const double dab = dez * ab + aez * bd + bez * da;

    const double alift = aex * aex + aey * aey + aez * aez;
    const double blift = bex * bex + bey * bey + bez * bez;
    const double clift = cex * cex + cey * cey + cez * cez;
    const double dlift = dex * dex + dey * dey + dez * dez;

    const double det = (dlift * abc - clift * dab) + (blift * cda - alift * bcd);

    const double aezplus = std::abs(aez);
    const double bezplus = std::abs(bez);
    const double cezplus = std::abs(cez);
    const double dezplus = std::abs(dez);
    const double aexbeyplus = std::abs(aexbey);
    const double bexaeyplus = std::abs(bexaey);
    const double bexceyplus = std::abs(bexcey);
    const double cexbeyplus = std::abs(cexbey);
    const double cexdeyplus = std::abs(cexdey);
    const double dexceyplus = std::abs(dexcey);
    const double dexaeyplus = std::abs(dexaey);
    const double aexdeyplus = std::abs(aexdey);
    const double aexceyplus = std::abs(aexcey);
    const double cexaeyplus = std::abs(cexaey);
    const double bexdeyplus = std::abs(bexdey);
    const double dexbeyplus = std::abs(dexbey);
    // Mirrors the expansion of `det` term by term with absolute values; a change to one must be
    // matched in the other.
    const double permanent =
        ((cexdeyplus + dexceyplus) * bezplus + (dexbeyplus + bexdeyplus) * cezplus +
         (bexceyplus + cexbeyplus) * dezplus) *
            alift +
        ((dexaeyplus + aexdeyplus) * cezplus + (aexceyplus + cexaeyplus) * dezplus +
         (cexdeyplus + dexceyplus) * aezplus) *
            blift +
        ((aexbeyplus + bexaeyplus) * dezplus + (bexdeyplus + dexbeyplus) * aezplus +
         (dexaeyplus + aexdeyplus) * bezplus) *
            clift +
        ((bexceyplus + cexbeyplus) * aezplus + (cexaeyplus + aexceyplus) * bezplus +
         (aexbeyplus + bexaeyplus) * cezplus) *
            dlift;
    const double bound = kInSphereBound * permanent;
    if (det > bound || -det > bound)
        return det;
    // The wider type settles many near-zero cases far more cheaply than expansions can. Where it
    // has no extra digits this stage is skipped.
    if (ExtendedPrecision())
    {
        const long double extended = InSphereIn<long double>(a, b, c, d, e);
        // Only the sign is passed on, because a tiny long double could become zero when narrowed
        // to double.
        if (extended != 0.0L)
            return extended > 0.0L ? 1.0 : -1.0;
    }
    // Reached by every truly cospherical set, since no error bound can confirm a zero.
    return InSphereExact(a, b, c, d, e);
}

} // namespace Kavro::Geom
