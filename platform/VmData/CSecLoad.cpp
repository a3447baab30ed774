/*
 * Moves section loads, constraints and applied strains to and from the project data file, and
 * compares them by value. Each reading constructor hands over to its class's `Read`, which checks
 * the stored version, takes the fields one after another and closes the object. Fields carry no
 * tags that these methods test, so the sequence of calls in a `Read` must mirror its `Write`
 * exactly. The plane and version helpers are shared by the three classes, so changing one of them
 * changes all three layouts.
 */
#include "VmData/CSecLoad.h"

#include <stdexcept>
#include <string_view>

namespace Kavro::Data
{
namespace
{

// `CSecConstraint::Write` emits YES and NO, so both words must stay in these lists or saved flags
// stop reading back.
constexpr std::wstring_view kYesRead = L"YES|Y";
constexpr std::wstring_view kNoRead = L"NO|N";

// Must be the first read of an object, because the version leads its fields. The callers ignore
// the returned number: one field layout serves whatever version passes the check.
int ReadVersion(const FileIO::CDataFile& file, const Util::CVersion& newest)
{
    const int stored = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(newest, file.Type(), stored);
    return stored;
}

CSecPlane ReadPlane(const FileIO::CDataFile& file)
{
    // Named locals fix the reading order; as nested constructor arguments, the axial value and the
    // curvature pair could be read in either order.
    const double axial = file.ReadDouble(0);
    const double kyy = file.ReadDouble(0);
    const double kzz = file.ReadDouble(0);
    return CSecPlane(axial, Vec2<double>{kyy, kzz});
}

void WritePlane(FileIO::CDataFile& file, const CSecPlane& plane)
{
    file.WriteDouble(plane.Axial(), 0);
    file.WriteDouble(plane.Kyy(), 0);
    file.WriteDouble(plane.Kzz(), 0);
}

// Binary files store the major number and text files the minor; with {1, 1} both give 1.
int WrittenVersion(const FileIO::CDataFile& file, const Util::CVersion& version)
{
    return file.IsBinary() ? version.Major() : version.Minor();
}

} // namespace

// ---- load ----

CSecLoad::CSecLoad(const FileIO::CDataFile& file)
{
    Read(file);
}

bool CSecLoad::operator==(const CSecLoad& other) const
{
    return Name() == other.Name() && m_section == other.m_section && m_plane == other.m_plane &&
           m_loadCase == other.m_loadCase;
}

CSecLoad& CSecLoad::Read(const FileIO::CDataFile& file)
{
    ReadVersion(file, Version());
    // Filled separately and assigned only after `ReadEnd`, so an exception part way leaves `*this`
    // untouched.
    CSecLoad read;
    read.SetName(file.ReadString());
    read.m_section = file.ReadInt();
    read.m_loadCase = file.ReadInt();
    read.m_plane = ReadPlane(file);
    file.ReadEnd(false, false);
    *this = read;
    return *this;
}

void CSecLoad::Write(FileIO::CDataFile& file) const
{
    file.WriteInt(WrittenVersion(file, Version()));
    file.WriteString(Name());
    file.WriteInt(m_section);
    file.WriteInt(m_loadCase);
    WritePlane(file, m_plane);
}

// ---- constraint ----

CSecConstraint::CSecConstraint(const FileIO::CDataFile& file)
{
    Read(file);
}

bool CSecConstraint::Fix(int component) const
{
    // The range test comes first so that a negative index never reaches the cast to `size_t`.
    return component >= 0 && component < kNumFixed && m_fixed[static_cast<size_t>(component)];
}

void CSecConstraint::SetFix(int component, bool fixed)
{
    if (component < 0 || component >= kNumFixed)
        throw std::out_of_range("Constraint component out of range");
    m_fixed[static_cast<size_t>(component)] = fixed;
}

bool CSecConstraint::operator==(const CSecConstraint& other) const
{
    return Name() == other.Name() && m_section == other.m_section && m_plane == other.m_plane &&
           m_fixed == other.m_fixed;
}

CSecConstraint& CSecConstraint::Read(const FileIO::CDataFile& file)
{
    ReadVersion(file, Version());
    CSecConstraint read;
    read.SetName(file.ReadString());
    read.m_section = file.ReadInt();
    read.m_plane = ReadPlane(file);
    for (bool& fixed : read.m_fixed)
        fixed = file.ReadBool(false, kYesRead, kNoRead);
    file.ReadEnd(false, false);
    *this = read;
    return *this;
}

void CSecConstraint::Write(FileIO::CDataFile& file) const
{
    file.WriteInt(WrittenVersion(file, Version()));
    file.WriteString(Name());
    file.WriteInt(m_section);
    WritePlane(file, m_plane);
    for (const bool fixed : m_fixed)
        file.WriteBool(fixed, L"YES", L"NO");
}

// ---- applied strain ----

CAppliedStrain::CAppliedStrain(const FileIO::CDataFile& file)
{
    Read(file);
}

bool CAppliedStrain::operator==(const CAppliedStrain& other) const
{
    return Name() == other.Name() && m_applyTo == other.m_applyTo &&
           m_loadCase == other.m_loadCase && m_section == other.m_section &&
           m_component == other.m_component && m_plane == other.m_plane;
}

CAppliedStrain& CAppliedStrain::Read(const FileIO::CDataFile& file)
{
    ReadVersion(file, Version());
    CAppliedStrain read;
    read.SetName(file.ReadString());
    read.m_applyTo = file.ReadInt();
    // Load case precedes section here, the reverse of `CSecLoad`.
    read.m_loadCase = file.ReadInt();
    read.m_section = file.ReadInt();
    read.m_component = file.ReadInt();
    read.m_plane = ReadPlane(file);
    file.ReadEnd(false, false);
    *this = read;
    return *this;
}

void CAppliedStrain::Write(FileIO::CDataFile& file) const
{
    file.WriteInt(WrittenVersion(file, Version()));
    file.WriteString(Name());
    file.WriteInt(m_applyTo);
    file.WriteInt(m_loadCase);
    file.WriteInt(m_section);
    // Written even when the strain applies to the whole section, which keeps the plane at the same
    // position in each record.
    file.WriteInt(m_component);
    WritePlane(file, m_plane);
}

} // namespace Kavro::Data
