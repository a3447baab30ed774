#pragma once

// Loads, constraints and applied strains of a section in the older project model: the load
// case they belong to, the section they act on and their plane of three values (axial value and
// the curvature pair, `CSecPlane` components 0, 1 and 2).
//
// Records (our layout). Each class is an object of a module of several objects (loads 400111,
// constraints 400110, applied strains 400113): the module writes the object number, then the
// object's `Write`, then the end mark that closes the object. `Write` therefore writes no header
// and no end mark of its own, and the reading constructor and `Read` consume the object up to
// and including that end mark (`ReadEnd`, which also passes over fields a later version adds).
// The plane is stored as its three values, not as a nested record, so an object never opens a
// record of its own inside the module.
//
//   load        version (int, 1), name (text), section (int), load case (int),
//               axial, Kyy, Kzz (doubles)
//   constraint  version (int, 1), name (text), section (int), axial, Kyy, Kzz (doubles),
//               fixed flags of components 0, 1, 2 ("YES"/"NO")
//   strain      version (int, 1), name (text), apply-to kind (int), load case (int),
//               section (int), component index (int), axial, Kyy, Kzz (doubles)
//
// A stored version above the class's, a malformed record or a short file throws
// std::runtime_error; the object being read is then left as it was.

#include "VmData/DataFile.h"
#include "VmData/KeyInfo.h"
#include "VmData/SecPlane.h"
#include "VmUtil/Entity.h"
#include "VmUtil/Version.h"

#include <array>

namespace Kavro::Data
{

/// A load on a section, in a numbered load case: the plane holds the axial force and the two
/// moments.
class CSecLoad : public NamedEntity
{
public:
    CSecLoad() = default;
    CSecLoad(int section, int loadCase) : m_section(section), m_loadCase(loadCase) {}
    /// Reads an object written by `Write` and its end mark.
    explicit CSecLoad(const FileIO::CDataFile& file);

    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }
    const CSecPlane& Plane() const { return m_plane; }
    CSecPlane& Plane() { return m_plane; }
    void SetPlane(const CSecPlane& plane) { m_plane = plane; }
    int LoadCase() const { return m_loadCase; }
    void SetLoadCase(int loadCase) { m_loadCase = loadCase; }

    bool operator==(const CSecLoad& other) const;

    CSecLoad& Read(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;
    static Key KeyID() { return 400111; }
    static Util::CVersion Version() { return {1, 1}; }

private:
    int m_section = 0;
    CSecPlane m_plane;
    int m_loadCase = 0;
};

/// A constraint on the strain plane of a section: each of the plane components 0 (axial
/// strain), 1 (Kyy) and 2 (Kzz) is either fixed at the plane's value or free.
class CSecConstraint : public NamedEntity
{
public:
    static constexpr int kNumFixed = 3;

    CSecConstraint() = default;
    explicit CSecConstraint(int section) : m_section(section) {}
    /// Reads an object written by `Write` and its end mark.
    explicit CSecConstraint(const FileIO::CDataFile& file);

    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }
    const CSecPlane& Plane() const { return m_plane; }
    CSecPlane& Plane() { return m_plane; }
    void SetPlane(const CSecPlane& plane) { m_plane = plane; }
    /// Whether component 0, 1 or 2 is fixed; false for any other index.
    bool Fix(int component) const;
    /// Fixes or frees component 0, 1 or 2; throws std::out_of_range for any other index.
    void SetFix(int component, bool fixed);

    bool operator==(const CSecConstraint& other) const;

    CSecConstraint& Read(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;
    static Key KeyID() { return 400110; }
    static Util::CVersion Version() { return {1, 1}; }

private:
    int m_section = 0;
    CSecPlane m_plane;
    std::array<bool, kNumFixed> m_fixed{};
};

/// A strain applied to a section, in a numbered load case. The apply-to kind says what takes
/// the strain: 1 the whole section, 2 one component (the component index).
class CAppliedStrain : public NamedEntity
{
public:
    CAppliedStrain() = default;
    CAppliedStrain(int section, int loadCase) : m_loadCase(loadCase), m_section(section) {}
    CAppliedStrain(int applyTo, int loadCase, int section, int component)
        : m_applyTo(applyTo), m_loadCase(loadCase), m_section(section), m_component(component)
    {
    }
    /// Reads an object written by `Write` and its end mark.
    explicit CAppliedStrain(const FileIO::CDataFile& file);

    int ApplyTo() const { return m_applyTo; }
    void SetApplyTo(int applyTo) { m_applyTo = applyTo; }
    int LoadCase() const { return m_loadCase; }
    void SetLoadCase(int loadCase) { m_loadCase = loadCase; }
    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }
    int Component() const { return m_component; }
    void SetComponent(int component) { m_component = component; }
    const CSecPlane& Plane() const { return m_plane; }
    CSecPlane& Plane() { return m_plane; }
    void SetPlane(const CSecPlane& plane) { m_plane = plane; }

    bool operator==(const CAppliedStrain& other) const;

    CAppliedStrain& Read(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;
    static Key KeyID() { return 400113; }
    static Util::CVersion Version() { return {1, 1}; }

private:
    int m_applyTo = 1;
    int m_loadCase = 0;
    int m_section = 0;
    int m_component = 0;
    CSecPlane m_plane;
};

} // namespace Kavro::Data
