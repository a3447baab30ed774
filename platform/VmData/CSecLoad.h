#pragma once

// Loads, constraints and applied strains of a section in the older project model: the load
// case they belong to and the section they act on. The load modules complete them.

#include "VmUtil/Entity.h"

namespace Kavro::Data
{

/// A load on a section, in a numbered load case.
class CSecLoad : public NamedEntity
{
public:
    CSecLoad() = default;
    CSecLoad(int section, int loadCase) : m_section(section), m_loadCase(loadCase) {}
    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }
    int LoadCase() const { return m_loadCase; }
    void SetLoadCase(int loadCase) { m_loadCase = loadCase; }

private:
    int m_section = 0;
    int m_loadCase = 0;
};

/// A constraint on the strain plane of a section.
class CSecConstraint : public NamedEntity
{
public:
    CSecConstraint() = default;
    explicit CSecConstraint(int section) : m_section(section) {}
    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }

private:
    int m_section = 0;
};

/// A strain applied to a section, in a numbered load case.
class CAppliedStrain : public NamedEntity
{
public:
    CAppliedStrain() = default;
    CAppliedStrain(int section, int loadCase) : m_section(section), m_loadCase(loadCase) {}
    int Section() const { return m_section; }
    void SetSection(int section) { m_section = section; }
    int LoadCase() const { return m_loadCase; }
    void SetLoadCase(int loadCase) { m_loadCase = loadCase; }

private:
    int m_section = 0;
    int m_loadCase = 0;
};

} // namespace Kavro::Data
