#pragma once

// Spatial indices of a result volume: which tetrahedra can contain a load, which boundary faces
// a ray from the origin can cross. Both only narrow the candidates; the exact tests stay with
// the volume, which runs them over the candidates in stored order, so that every answer is the
// one a scan of all tetrahedra or faces would give.

#include "PxExport.h"
#include "VmUtil/Vec.h"
#include "results/IntegrationResult.h"
#include "results/TetraFace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kavro::Data::Pellix9::detail
{

/// A face of a tetrahedron keyed by its three point indices, sorted ascending, packed into two
/// words so that the keys order as the text keys "a+b+c" of the same indices compared as
/// strings ('+' sorts below every digit, so those compare index by index as decimal text).
/// Each index becomes its text rank: the number padded with zeros to eight digits, times nine,
/// plus its digit count ("12" -> 12000000 * 9 + 2), which orders as the text and is unique.
/// Indices from 10^8 on, or negative, have no rank: `Fits` tells.
struct FaceKey
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    static constexpr int kDigits = 8;

    static bool Fits(const std::array<int, 3>& sorted)
    {
        return sorted[0] >= 0 && sorted[2] < 100000000;
    }
    /// `sorted` ascending and fitting.
    static FaceKey Pack(const std::array<int, 3>& sorted)
    {
        return FromRanks(Rank(sorted[0]), Rank(sorted[1]), Rank(sorted[2]));
    }
    /// The key of the indices with these ranks, ascending.
    static FaceKey FromRanks(std::uint64_t first, std::uint64_t second, std::uint64_t third)
    {
        return {(first << 30) | second, third};
    }
    std::array<int, 3> Unpack() const
    {
        return {Index(high >> 30), Index(high & ((std::uint64_t{1} << 30) - 1)), Index(low)};
    }
    friend bool operator<(const FaceKey& a, const FaceKey& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
    friend bool operator==(const FaceKey& a, const FaceKey& b)
    {
        return a.high == b.high && a.low == b.low;
    }

    static std::uint64_t Rank(int index)
    {
        std::uint64_t padded = static_cast<std::uint64_t>(index);
        int digits = 1;
        for (int n = index; n >= 10; n /= 10)
            ++digits;
        for (int i = digits; i < kDigits; ++i)
            padded *= 10;
        return padded * 9 + static_cast<std::uint64_t>(digits);
    }
    static int Index(std::uint64_t rank)
    {
        const auto digits = static_cast<int>(rank % 9);
        std::uint64_t padded = rank / 9;
        for (int i = digits; i < kDigits; ++i)
            padded /= 10;
        return static_cast<int>(padded);
    }
};

/// Whether the decimal text of `a` sorts before that of `b` ("10" before "9"); a number whose
/// text begins the other's sorts first. Works on the numbers, without building text.
PXDATA_API bool DecimalTextLess(int a, int b);

/// The order of the text keys "a+b+c" (indices sorted ascending, joined by '+') compared as
/// strings: the order in which the cavity of an insertion hands out its new tetrahedra. '+'
/// sorts below every digit, so the keys compare index by index as decimal text.
PXDATA_API bool FaceTextLess(const std::array<int, 3>& a, const std::array<int, 3>& b);

/// The tetrahedra that may contain a load, by a uniform grid over the loads holding, per cell,
/// the stamps of the tetrahedra whose box of corner loads (widened by the containment tolerance)
/// meets the cell; tetrahedra too flat for their box to bound the containment test, those with
/// non-finite corners and those whose box spans many cells are kept in a list that every query
/// visits (each still tested against its box). A stamp is handed out
/// when a tetrahedron is stored and grows with every one stored, so that stamp order is stored
/// order. A tetrahedron that goes is only marked gone: its stamps stay in the cells (no vector is
/// moved) until the gone ones outnumber the rest, when the grid is laid anew from what is left.
class PXDATA_API TetraIndex
{
public:
    /// Forgets everything and indexes `tetrahedra` in order, stamps 0, 1, ...
    void Build(const std::vector<TetraFace>& tetrahedra,
               const std::vector<IntegrationResult>& points);
    /// Forgets everything: not built.
    void Clear();
    bool Built() const { return !m_cells.empty(); }
    /// Number of tetrahedra indexed.
    std::size_t Size() const { return m_stamps.size(); }

    /// Replaces the stored tetrahedra after an insertion: `keep[i]` tells whether old tetrahedron
    /// i stays; the `added` ones follow the kept ones.
    void Replace(const std::vector<unsigned char>& keep, const std::vector<TetraFace>& added,
                 const std::vector<IntegrationResult>& points);
    /// Appends one tetrahedron.
    void Append(const TetraFace& tetrahedron, const std::vector<IntegrationResult>& points);

    /// Stored indices, ascending, of the tetrahedra that may contain `load`. Empty for a
    /// non-finite load (which no tetrahedron contains).
    void Candidates(const Vec3<double>& load, std::vector<std::uint32_t>& indices) const;
    /// Stored indices, ascending, of the tetrahedra that may have one of `corners` as a vertex.
    void CandidatesAround(const std::array<Vec3<double>, 4>& corners,
                          std::vector<std::uint32_t>& indices) const;

private:
    /// A tetrahedron's widened box of corner loads, or everywhere.
    struct Box
    {
        std::array<double, 3> lo{};
        std::array<double, 3> hi{};
        bool everywhere = false;

        bool Holds(const Vec3<double>& p) const
        {
            return everywhere || (p.x >= lo[0] && p.x <= hi[0] && p.y >= lo[1] && p.y <= hi[1] &&
                                  p.z >= lo[2] && p.z <= hi[2]);
        }
    };
    struct Cells
    {
        std::array<std::uint16_t, 3> lo{};
        std::array<std::uint16_t, 3> hi{};
        bool everywhere = false;
    };

    static Box BoxOf(const TetraFace& tetrahedron, const std::vector<IntegrationResult>& points);
    Cells CellsOf(const Box& box) const;
    std::array<int, 3> CellOf(const Vec3<double>& p) const;
    std::size_t CellIndex(int i, int j, int k) const
    {
        return (static_cast<std::size_t>(i) * m_count[1] + j) * m_count[2] + k;
    }
    void LayGrid(const std::vector<Box>& boxes, const std::vector<IntegrationResult>& points);
    void Insert(std::uint32_t stamp, const Cells& cells);
    void AppendToGrid(const Box& box);

    Vec3<double> m_origin;
    Vec3<double> m_inverseSize;
    std::array<int, 3> m_count{0, 0, 0};
    std::vector<std::vector<std::uint32_t>> m_cells;
    /// Stamps every query visits, ascending (gone ones among them until the grid is laid anew).
    std::vector<std::uint32_t> m_everywhere;
    /// Per stamp: its box and its stored index (kNone once gone).
    std::vector<Box> m_stampBoxes;
    std::vector<std::uint32_t> m_stampIndex;
    /// Per stored tetrahedron, its stamp.
    std::vector<std::uint32_t> m_stamps;
    /// Stamps gone since the grid was laid.
    std::size_t m_gone = 0;
};

/// The boundary faces that a ray from the origin may cross, by the direction of the ray: a cube
/// map of direction cells, each holding the faces whose cone from the origin (widened by the
/// crossing tolerance) comes near it. Faces whose cone is wide, whose plane passes near the
/// origin or that are too thin to bound the crossing test are kept in a list every query visits.
class PXDATA_API RayFaceIndex
{
public:
    void Build(const std::vector<TriFace>& faces, const std::vector<IntegrationResult>& points);
    /// Forgets everything: not built.
    void Clear();
    bool Built() const { return !m_cells.empty(); }

    /// Stored indices, ascending, of the faces that the ray from the origin through `through`
    /// may cross. Empty for a zero or non-finite direction.
    void Candidates(const Vec3<double>& through, std::vector<std::uint32_t>& indices) const;

private:
    static constexpr int kGrid = 8;
    static std::size_t CellOf(const Vec3<double>& direction);

    std::vector<std::vector<std::uint32_t>> m_cells;
    std::vector<std::uint32_t> m_everywhere;
};

} // namespace Kavro::Data::Pellix9::detail
