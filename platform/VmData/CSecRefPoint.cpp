/*
 * Writes a section's reference point as one record and reads it back, with the fields in the same
 * order both ways.
 */
#include "VmData/CSecRefPoint.h"

namespace Kavro::Data
{

void CSecRefPoint::Write(FileIO::CDataFile& file) const
{
    CKeyParam param = KeyInfo(KeyID());
    param.version = Version();
    param.count = 1;
    file.WriteHeader(param, false);
    file.WriteInt(m_definition);
    file.WriteDouble(m_offset.x, 0);
    file.WriteDouble(m_offset.y, 0);
    file.WriteEnd(false);
}

CSecRefPoint& CSecRefPoint::Read(const FileIO::CDataFile& file)
{
    const int stored = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), stored);
    const int definition = file.ReadInt();
    const double y = file.ReadDouble(0);
    const double z = file.ReadDouble(0);
    file.ReadEnd(false, false);
    // The members are assigned only after the end mark has been read, so a throwing read changes
    // neither.
    m_definition = definition;
    m_offset = Vec2<double>{y, z};
    return *this;
}

} // namespace Kavro::Data
