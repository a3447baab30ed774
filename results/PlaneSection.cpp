/*
 * Cuts a triangle mesh with a plane and returns the cut as ordered point lists. Signed vertex
 * distances decide which triangles are cut; each cut triangle gives one piece running from one
 * mesh edge to another. Pieces are linked through shared edges into chains, and chains meeting at
 * an end edge are then joined. Up to that point the work is purely on vertex indices, so matching
 * is exact; coordinates are interpolated only at the end.
 */
#include "results/PlaneSection.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <utility>

namespace Kavro::Data::Pellix9
{

namespace
{

using Edge = std::pair<int, int>;
using Chain = std::vector<Edge>;

/// The pieces of the cut, one per cut triangle: the key (A, L) is the edge where the piece
/// starts, the value B closes the edge (L, B) where it ends; L is the triangle's lone vertex on
/// its side of the plane.
std::map<Edge, int> CrossingMap(const std::vector<std::array<int, 3>>& triangles,
                                const std::vector<double>& distances)
{
    // Keys follow the winding of the triangle, so in a consistently wound mesh the edge where one
    // piece ends is where its neighbour's piece starts.
    std::map<Edge, int> crossings;
    for (const auto& t : triangles)
    {
        const bool positive0 = distances[t[0]] > 0.0;
        const bool positive1 = distances[t[1]] > 0.0;
        const bool positive2 = distances[t[2]] > 0.0;
        const bool crossed01 = positive0 != positive1;
        const bool crossed12 = positive1 != positive2;
        int lone = 0;
        if (crossed01 && crossed12)
            lone = 1;
        else if (crossed01)
            lone = 0;
        else if (crossed12)
            lone = 2;
        else
            continue;
        const int l = t[lone];
        const int before = t[(lone + 2) % 3];
        const int after = t[(lone + 1) % 3];
        // Triangle (0, 1, 2) with only vertex 0 positive gives key (2, 0) and value 1, a piece
        // from edge 2-0 to edge 0-1. With only vertex 0 negative it runs the other way, from 1-0
        // to 0-2.
        if (distances[l] > 0.0)
            crossings[{before, l}] = after;
        else
            crossings[{after, l}] = before;
    }
    return crossings;
}

// Takes the map by value because linking consumes it. A chain may begin in the middle of an open
// curve, as the smallest key starts it and it grows forwards only; Merge joins such parts.
std::vector<Chain> Chains(std::map<Edge, int> crossings)
{
    std::vector<Chain> chains;
    while (!crossings.empty())
    {
        auto entry = crossings.begin();
        Chain chain{entry->first};
        int l = entry->first.second;
        int b = entry->second;
        while (true)
        {
            // Erasing before the lookup uses each piece once, which ends the walk when a loop
            // comes back to its start.
            crossings.erase(entry);
            // The next triangle's lone vertex can be either end of the shared edge, so both orders
            // are tried.
            entry = crossings.find({l, b});
            if (entry == crossings.end())
                entry = crossings.find({b, l});
            if (entry == crossings.end())
            {
                // A chain of n pieces holds n + 1 edges; on a loop this closing edge is the
                // starting edge again.
                chain.emplace_back(l, b);
                break;
            }
            chain.push_back(entry->first);
            l = entry->first.second;
            b = entry->second;
        }
        // With the smaller index first, one mesh edge compares equal whichever way it was walked:
        // (2, 0) and (0, 2) both become (0, 2).
        for (auto& edge : chain)
        {
            if (edge.first > edge.second)
                std::swap(edge.first, edge.second);
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

/// Joins chains that share an end edge into longer chains.
std::vector<Chain> Merge(const std::vector<Chain>& chains)
{
    std::vector<bool> taken(chains.size(), false);
    std::vector<Chain> merged;
    for (size_t i = 0; i < chains.size(); ++i)
    {
        if (taken[i])
            continue;
        Chain current = chains[i];
        taken[i] = true;
        bool attached = true;
        // Each attachment changes an end of the chain, so the search restarts over all chains not
        // yet taken.
        while (attached)
        {
            attached = false;
            for (size_t j = 0; j < chains.size() && !attached; ++j)
            {
                if (taken[j])
                    continue;
                const Chain& r = chains[j];
                // The shared edge is dropped from the attached chain so that it gives one point,
                // and a chain running the opposite way is inserted reversed.
                if (current.back() == r.front())
                    current.insert(current.end(), r.begin() + 1, r.end());
                else if (current.back() == r.back())
                    current.insert(current.end(), r.rbegin() + 1, r.rend());
                else if (current.front() == r.back())
                    current.insert(current.begin(), r.begin(), r.end() - 1);
                else if (current.front() == r.front())
                    current.insert(current.begin(), r.rbegin(), r.rend() - 1);
                else
                    continue;
                taken[j] = true;
                attached = true;
            }
        }
        merged.push_back(std::move(current));
    }
    return merged;
}

} // namespace

std::vector<PlaneSectionCurve> PlaneSection(const std::vector<std::array<double, 3>>& vertices,
                                            const std::vector<std::array<int, 3>>& triangles,
                                            const Vec3<double>& point, const Vec3<double>& normal)
{
    // The normal need not have unit length, because only signs and ratios of these values are
    // used.
    std::vector<double> distances(vertices.size());
    for (size_t k = 0; k < vertices.size(); ++k)
    {
        const auto& v = vertices[k];
        distances[k] = (v[0] - point.x) * normal.x + (v[1] - point.y) * normal.y +
                       (v[2] - point.z) * normal.z;
    }
    for ([[maybe_unused]] const auto& t : triangles)
    {
        assert(t[0] >= 0 && t[1] >= 0 && t[2] >= 0 &&
               static_cast<size_t>(std::max({t[0], t[1], t[2]})) < vertices.size() &&
               "triangle index beyond the vertex list");
    }

    std::vector<PlaneSectionCurve> curves;
    for (const Chain& chain : Merge(Chains(CrossingMap(triangles, distances))))
    {
        PlaneSectionCurve curve;
        curve.closed = chain.back() == chain.front();
        // A closed chain holds its first edge again at the back, so the front one is skipped:
        // three pieces around a corner give four edges and three points.
        for (size_t e = curve.closed ? 1 : 0; e < chain.size(); ++e)
        {
            const auto [i, j] = chain[e];
            const auto& vi = vertices[i];
            if (i == j)
            {
                curve.points.push_back(vi);
                continue;
            }
            const auto& vj = vertices[j];
            // The ends lie on different sides, one strictly positive, so the divisor is not zero.
            // Distances 3 and -1 give t = 0.75; a start vertex on the plane gives t = 0, the
            // vertex itself.
            const double t = distances[i] / (distances[i] - distances[j]);
            curve.points.push_back({vi[0] + t * (vj[0] - vi[0]), vi[1] + t * (vj[1] - vi[1]),
                                    vi[2] + t * (vj[2] - vi[2])});
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

} // namespace Kavro::Data::Pellix9
