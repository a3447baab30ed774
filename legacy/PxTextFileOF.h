#pragma once

// The second keyword text form of the older project model: titles, analysis settings, design code,
// units, concrete and reinforcement grades with their stress-strain models and curves, sections
// with cover, links and bars, and the loads as section forces.

#include "PxExport.h"
#include "VmData/CSection.h"
#include "VmData/CTableT.h"
#include "VmUtil/MatType.h"
#include "VmUtil/Unit.h"
#include "legacy/PxTextFile.h"

#include <vector>

namespace Kavro
{

class PXDATA_API CPxTextFileOF : public CPxTextFileBase
{
public:
    /// Largest number of components a composite section line may announce.
    static constexpr int kMaxComponents = 1000;
    /// Largest number of bar groups a bar line may announce.
    static constexpr int kMaxGroups = 1000;

    CPxTextFileOF();
    ~CPxTextFileOF() override;

    int WriteModule(int module, int index) override;

    // ---- records: 0 done, 3 failed ----
    int Title();
    int Spec();
    int DesCode();
    int Units();
    int Concrete(int index);
    int Rebar(int index);
    /// SEC_FORCE: a load as a section force.
    int Loads(int index);
    /// Section records, one set per span position `position` of section `index` when writing;
    /// when reading, `index` 0 takes the section number from the file and -1 appends (SECTION)
    /// or addresses the last section (the others).
    int Sections(int index, int position);
    int SecCover(int index, int position);
    int SecLink(int index, int position);
    int SecGroup(int index, int position);

    /// Numbers of this form are the model's doubles: written in full and read back as such.
    virtual double ReadFloat();
    virtual Vec2<double> ReadVdouble2();
    virtual void WriteFloat(double value);
    virtual void WriteVsingle2(Vec2<float> value);
    /// A grade reference of `type` (1 steel, 2 concrete, 5 FRP, 6 reinforcement): a code grade
    /// by its name (-k for code grade k), a user grade by its name, else the number in the field
    /// (0 when it is none).
    virtual int ReadMaterial(MatType type);
    /// A user grade (`ref` > 0) by its number, a code grade (-k) by its name; a reference that
    /// names no grade by its number.
    virtual void WriteMaterial(int ref, MatType type);

protected:
    KeyAction Dispatch(const KavroString<wchar_t>& key, int index) override;
    void WriteModules() override;

    /// `name` when it is one of the model keywords exactly, else "RECT_PARABOLA".
    KavroString<wchar_t> CheckMaterialModel(const KavroString<wchar_t>& name) const;
    const std::vector<KavroString<wchar_t>>& ModelKeywords() const { return m_modelKeywords; }

private:
    /// The model's section number of a number in the file: shifted by the section offset and
    /// checked against the list's limit.
    int SectionNumber(int fileNumber) const;
    /// The section a cover, link or bar record changes: a copy of the model's, or a new one;
    /// with a component 0 in any case.
    Data::CSection WorkingSection(int number) const;
    /// The section number field of a cover, link or bar line: with `index` -1 (appending) the
    /// model's last section whatever the field holds.
    int ReadLineSection(const LegacyData::CPellixData& model, int index);
    /// A coordinate of a bar group's reference point: a number, or "NaN" for a point not set.
    double ReadCoordinate();

    std::vector<KavroString<wchar_t>> m_modelKeywords;
};

/// A curve as text: "(x;y) (x;y) ...", x and y in the units' units of the given kinds, five
/// significant digits, the list separator between x and y.
PXDATA_API KavroString<wchar_t> TableString(const Data::CTableD& points, const Data::CUnit& units,
                                            int xKind, int yKind);
PXDATA_API KavroString<wchar_t> TableString(const Data::CTableD& points, const Data::CUnit& units,
                                            int xKind, int yKind, wchar_t listSeparator);
/// Reads such a text (quotes ignored) into `points`; false at the first point that is not
/// "(x<separator>y)" with two finite numbers, the points before it kept. The separator is ";"
/// when the text holds one, else "," when it holds a "." or a ",", else the list separator.
PXDATA_API bool TableFromString(const KavroString<wchar_t>& text, const Data::CUnit& units,
                                int xKind, int yKind, Data::CTableD& points);
PXDATA_API bool TableFromString(const KavroString<wchar_t>& text, const Data::CUnit& units,
                                int xKind, int yKind, Data::CTableD& points, wchar_t listSeparator);

} // namespace Kavro
