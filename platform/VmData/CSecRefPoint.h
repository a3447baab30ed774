#pragma once

// The reference point of a section: the point the section's loads and strain planes refer to.
//
// Definition 0 puts it at the origin of the section's coordinates, moved by the offset (y, z) in
// metres; other definitions are the caller's (kept and stored as given).
//
// Record (our layout), a record of its own: header (key 300004, version 1), definition (int),
// offset y and z (doubles), end mark. Reading takes the stored version first (checked), passes
// over fields a later version adds, and leaves the object as it was when the record is
// malformed (std::runtime_error).

#include "VmData/DataFile.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"

namespace Kavro::Data
{

class CSecRefPoint
{
public:
    CSecRefPoint() = default;
    CSecRefPoint(int definition, const Vec2<double>& offset)
        : m_definition(definition), m_offset(offset)
    {
    }

    int Defn() const { return m_definition; }
    void SetDefn(int definition) { m_definition = definition; }
    const Vec2<double>& Offset() const { return m_offset; }
    void SetOffset(const Vec2<double>& offset) { m_offset = offset; }

    bool operator==(const CSecRefPoint& other) const
    {
        return m_definition == other.m_definition && m_offset.x == other.m_offset.x &&
               m_offset.y == other.m_offset.y;
    }

    void Write(FileIO::CDataFile& file) const;
    CSecRefPoint& Read(const FileIO::CDataFile& file);
    static Key KeyID() { return 300004; }
    static Util::CVersion Version() { return {1, 1}; }

private:
    int m_definition = 0;
    Vec2<double> m_offset{0.0, 0.0};
};

} // namespace Kavro::Data
