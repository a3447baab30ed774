/*
 * Moves seven unit selections between memory and the project file as bare integers, so Write must
 * emit them in exactly the order in which Read consumes them.
 */
#include "VmData/CUnitSet.h"

namespace Kavro::Data
{

CUnitSet& CUnitSet::Read(const FileIO::CDataFile& file)
{
    file.ModuleVersionCheck(Version());
    const int version = file.Version();
    // The selections go into a copy that replaces m_units only after ReadEnd, so a throw midway
    // leaves the object unchanged; a version 1 record keeps the present mass, bar and strain
    // units.
    CUnit units = m_units;
    units.SetCurSel(DIM_FORCE, file.ReadInt());
    units.SetCurSel(DIM_LENGTH, file.ReadInt());
    units.SetCurSel(DIM_SECTION, file.ReadInt());
    units.SetCurSel(DIM_STRESS, file.ReadInt());
    if (version >= 2)
        units.SetCurSel(DIM_MASS, file.ReadInt());
    if (version >= 3)
        units.SetCurSel(DIM_BAR, file.ReadInt());
    if (version >= 4)
        units.SetCurSel(DIM_STRAIN, file.ReadInt());
    file.ReadEnd(false, false);
    m_units = units;
    return *this;
}

void CUnitSet::Write(FileIO::CDataFile& file) const
{
    CKeyParam header = KeyInfo(KeyID());
    header.key = KeyID();
    header.count = 1;
    header.version = Version();
    header.storage = JsonName(JSON_NAME_PELLIX);
    file.WriteHeader(header, false);
    for (const int dimension :
         {DIM_FORCE, DIM_LENGTH, DIM_SECTION, DIM_STRESS, DIM_MASS, DIM_BAR, DIM_STRAIN})
        file.WriteInt(m_units.GetCurSel(dimension));
    file.WriteEnd(false);
}

} // namespace Kavro::Data
