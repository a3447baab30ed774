/*
 * Guards the indexed parts of an analysis result: centroids, creep planes and cracks grouped by
 * position. Setters for planes and cracks grow their lists on demand, while the getters check
 * first and throw instead of inserting. Cracks sit in a map, so the modifying calls may create a
 * position and the const queries look it up without doing so.
 */
#include "results/CAnalResult.h"

#include <stdexcept>

namespace Kavro::Data::Pellix
{

CAnalResult::CAnalResult(const FileIO::CDataFile& file)
{
    Read(file);
}

Vec2<double> CAnalResult::Centroid(int index) const
{
    if (index != 0 && index != 1)
        throw std::runtime_error("Invalid centroid requested");
    return centroids[index];
}

void CAnalResult::SetCentroid(int index, const Vec2<double>& value)
{
    if (index != 0 && index != 1)
        throw std::runtime_error("Invalid centroid requested");
    centroids[index] = value;
}

bool CAnalResult::CreepExist(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < creep.size();
}

const CSecPlane& CAnalResult::Creep(int index) const
{
    if (!CreepExist(index))
        throw std::out_of_range("Invalid creep plane requested");
    return creep[static_cast<size_t>(index)];
}

void CAnalResult::SetCreep(int index, const CSecPlane& plane)
{
    if (index < 0)
        throw std::out_of_range("Invalid creep plane requested");
    const auto slot = static_cast<size_t>(index);
    // Setting plane 3 in an empty list leaves four planes, and `CreepExist` then answers true for
    // 0 to 2 as well. Growth can invalidate references obtained from `Creep`.
    if (slot >= creep.size())
        creep.resize(slot + 1);
    creep[slot] = plane;
}

int CAnalResult::AddCrackRes(int position, const CCrack& crack)
{
    std::vector<CCrack>& cracks = crackResults[position];
    cracks.push_back(crack);
    // The count is one more than the new crack's index: the first crack returns 1 and is read back
    // with index 0.
    return static_cast<int>(cracks.size());
}

void CAnalResult::SetCrackRes(int position, int index, const CCrack& crack)
{
    // Tested before the map is touched, so a rejected call does not leave an empty position
    // behind.
    if (index < 0)
        throw std::out_of_range("Invalid crack index requested");
    std::vector<CCrack>& cracks = crackResults[position];
    const auto slot = static_cast<size_t>(index);
    if (slot >= cracks.size())
        cracks.resize(slot + 1);
    cracks[slot] = crack;
}

void CAnalResult::DeleteCrackRes(int position)
{
    if (position < 0)
        crackResults.clear();
    else
        crackResults[position].clear();
}

int CAnalResult::NumCrackRes(int position) const
{
    // Positions are keys, not indices: a sparse map (cracks only at components 2 and 5) must
    // answer for the positions it holds and 0 for the others.
    const auto found = crackResults.find(position);
    return found == crackResults.end() ? 0 : static_cast<int>(found->second.size());
}

bool CAnalResult::CrackResExist(int position, int index) const
{
    const auto found = crackResults.find(position);
    // The order matters: the end iterator is never dereferenced, and a negative index is rejected
    // before the cast would turn it into a huge value.
    return found != crackResults.end() && index >= 0 &&
           static_cast<size_t>(index) < found->second.size();
}

const CCrack& CAnalResult::CrackRes(int position, int index) const
{
    if (!CrackResExist(position, index))
        throw std::runtime_error("Invalid crack position requested");
    return crackResults.at(position)[static_cast<size_t>(index)];
}

void CAnalResult::Write(FileIO::CDataFile& /*file*/) const {}

// Has to mirror `Write`: since neither touches the file, whatever is stored around this record
// stays in step.
CAnalResult& CAnalResult::Read(const FileIO::CDataFile& /*file*/)
{
    return *this;
}

} // namespace Kavro::Data::Pellix
