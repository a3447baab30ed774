#pragma once

#include "VmUtil/Entity.h"

namespace Kavro::Data
{
namespace FileIO
{
class CDataFile;
}

/// The bar layout of a template component: one arrangement (`RebarDefn`: BEAM, RECT_COL,
/// CIRC_COL, SLAB, ...) of bars of one grade and size placed from the outline.
///
/// Record (key 2061, layout 1): record numbers; grade (int, below 0 a code grade); definition
/// (int); bar diameter (double, m); number of bars (int); pitch (double, m).
class CBarLayout : public BaseEntity
{
public:
    CBarLayout() = default;
    /// Reads a bar-layout record whose header has been read (see `CCover`).
    explicit CBarLayout(const FileIO::CDataFile& file);
    static CBarLayout ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    /// Reinforcement grade index; below 0 the code grade -index.
    int Grade() const { return m_grade; }
    void SetGrade(int grade) { m_grade = grade; }
    int Definition() const { return m_definition; }
    void SetDefinition(int definition) { m_definition = definition; }
    double Bar() const { return m_bar; }
    void SetBar(double diameter) { m_bar = diameter; }
    int NumBar() const { return m_numBar; }
    void SetNumBar(int count) { m_numBar = count; }
    double Pitch() const { return m_pitch; }
    void SetPitch(double pitch) { m_pitch = pitch; }

    bool operator==(const CBarLayout&) const = default;

private:
    int m_grade = 0;
    int m_definition = 0;
    double m_bar = 0.0;
    int m_numBar = 0;
    double m_pitch = 0.0;
};

} // namespace Kavro::Data
