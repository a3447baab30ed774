/*
 * Keeps the model's sections, load titles, loads, constraints and applied strains in vectors
 * addressed by positions from 1, and answers questions on names, materials and load cases from
 * them. The list methods share a few templates: reading past the end gives an empty element,
 * asking for a changeable one there throws, storing grows the list, and inserting or deleting
 * shifts the later elements. Sections and load titles also pass a uniqueness step when stored
 * singly. The list methods renumber no references, so a caller that inserts or deletes must mind
 * positions kept elsewhere.
 */
#include "legacy/PellixData.h"

#include "VmUtil/UniqueName.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace Kavro::LegacyData
{
namespace
{

// One constant instance per element type lives until the program ends, so the const getters can
// return a reference to it for a position that does not exist.
template <class T> const T& EmptyElement()
{
    static const T empty;
    return empty;
}

// Turns a position from 1 into a vector index. In a list of 3, position 3 reads index 2, while 0
// and 4 give the empty element. The result may refer to that argument, so it must outlive the
// call; a temporary would leave the reference dangling.
template <class T> const T& ConstAt(const std::vector<T>& list, int i, const T& empty)
{
    if (i < 1 || i > static_cast<int>(list.size()))
        return empty;
    return list[static_cast<size_t>(i) - 1];
}

// Throws where ConstAt falls back, because a caller that writes to the result needs a real element
// of the list.
template <class T> T& MutableAt(std::vector<T>& list, int i, const char* what)
{
    if (i < 1 || i > static_cast<int>(list.size()))
        throw std::out_of_range(fmt::format("{} {} does not exist", what, i));
    return list[static_cast<size_t>(i) - 1];
}

// Makes position i exist and never shrinks the list. With 2 elements and i = 5, positions 3 to 5
// become copies of the fill. The range is checked before the resize, so a wild position throws and
// leaves the list as it was. Growing may move the elements, so references into the list must be
// taken afterwards.
template <class T> void GrowTo(std::vector<T>& list, int i, const T& fill, const char* what)
{
    if (i < 1 || i > CPellixData::kMaxPosition)
        throw std::out_of_range(
            fmt::format("{} position {} is outside 1 to {}", what, i, CPellixData::kMaxPosition));
    if (static_cast<size_t>(i) > list.size())
        list.resize(static_cast<size_t>(i), fill);
}

// Puts n copies of the fill in front of position at; the size plus one is allowed and appends. In
// a list of 3, position 4 appends and position 5 throws. A count of 0 or less does nothing, even
// with a bad position.
template <class T>
void InsertAt(std::vector<T>& list, int at, int n, const T& fill, const char* what)
{
    if (n <= 0)
        return;
    // The room left is found by subtraction, because adding n to the size could overflow for a
    // large n.
    if (at < 1 || at > static_cast<int>(list.size()) + 1 ||
        n > CPellixData::kMaxPosition - static_cast<int>(list.size()))
        throw std::out_of_range(fmt::format("cannot insert {} {}s at {}", n, what, at));
    list.insert(list.begin() + (at - 1), static_cast<size_t>(n), fill);
}

// Position 0 means the whole list, whatever n is. Other positions outside the list, and counts
// below 1, are ignored without an error.
template <class T> void DeleteAt(std::vector<T>& list, int i, int n)
{
    if (i == 0)
    {
        list.clear();
        return;
    }
    const int count = static_cast<int>(list.size());
    if (i < 1 || i > count || n <= 0)
        return;
    // Cuts the range at the end of the list, comparing by subtraction so that a huge n cannot
    // overflow i + n. With 5 elements, i = 4 and n = 9, last is 5 and positions 4 and 5 go; with i
    // = 2 and n = 2, last is 3 and positions 2 and 3 go.
    const int last = n > count - i ? count : i + n - 1;
    list.erase(list.begin() + (i - 1), list.begin() + last);
}

Data::CAppliedStrain DefaultStrain()
{
    return Data::CAppliedStrain();
}

} // namespace

// ---- sections ----

const Data::CSection& CPellixData::Section(int i) const
{
    return ConstAt(m_sections, i, EmptyElement<Data::CSection>());
}

Data::CSection& CPellixData::Section(int i)
{
    return MutableAt(m_sections, i, "Section");
}

// Stores the section first and settles its name afterwards, with the list already holding it at
// position i. The name is worked on as a copy and then written back to the stored section; the
// caller's section is not changed.
void CPellixData::SetSection(int i, const Data::CSection& section)
{
    GrowTo(m_sections, i, Data::CSection(), "section");
    auto& stored = m_sections[static_cast<size_t>(i) - 1];
    stored = section;
    KavroString<wchar_t> name = section.Name();
    MakeUnique(name, m_sections, i);
    stored.SetName(name);
}

// Takes the list as it stands, without the name step of SetSection, so unique names are up to the
// caller here. Passing the model's own list changes nothing.
void CPellixData::SetSections(const std::vector<Data::CSection>& sections)
{
    if (&sections != &m_sections)
        m_sections = sections;
}

void CPellixData::InsertSection(int at, int n)
{
    InsertAt(m_sections, at, n, Data::CSection(), "section");
}

void CPellixData::DeleteSection(int i, int n)
{
    DeleteAt(m_sections, i, n);
}

// ---- load titles ----

const KavroString<wchar_t>& CPellixData::LoadTitle(int i) const
{
    return ConstAt(m_loadTitles, i, EmptyElement<KavroString<wchar_t>>());
}

// The title is also an output: it is handed to SetUniqueString by reference, and the text left in
// it is what gets stored. Positions skipped by the growth hold empty titles.
void CPellixData::SetLoadTitle(int i, KavroString<wchar_t>& title)
{
    GrowTo(m_loadTitles, i, KavroString<wchar_t>(), "load title");
    SetUniqueString(m_loadTitles, title, i);
    m_loadTitles[static_cast<size_t>(i) - 1] = title;
}

void CPellixData::InsertLoadTitle(int at, int n)
{
    InsertAt(m_loadTitles, at, n, KavroString<wchar_t>(), "load title");
}

void CPellixData::DeleteLoadTitle(int i, int n)
{
    DeleteAt(m_loadTitles, i, n);
}

// ---- loads ----

const Data::CSecLoad& CPellixData::Load(int i) const
{
    return ConstAt(m_loads, i, EmptyElement<Data::CSecLoad>());
}

Data::CSecLoad& CPellixData::Load(int i)
{
    return MutableAt(m_loads, i, "Load");
}

void CPellixData::SetLoad(int i, const Data::CSecLoad& load)
{
    GrowTo(m_loads, i, Data::CSecLoad(), "load");
    m_loads[static_cast<size_t>(i) - 1] = load;
}

void CPellixData::SetLoads(const std::vector<Data::CSecLoad>& loads)
{
    if (&loads != &m_loads)
        m_loads = loads;
}

void CPellixData::InsertLoad(int at, int n)
{
    InsertAt(m_loads, at, n, Data::CSecLoad(), "load");
}

void CPellixData::DeleteLoad(int i, int n)
{
    DeleteAt(m_loads, i, n);
}

// ---- constraints ----

const Data::CSecConstraint& CPellixData::Constraint(int i) const
{
    return ConstAt(m_constraints, i, EmptyElement<Data::CSecConstraint>());
}

Data::CSecConstraint& CPellixData::Constraint(int i)
{
    return MutableAt(m_constraints, i, "Constraint");
}

void CPellixData::SetConstraint(int i, const Data::CSecConstraint& constraint)
{
    GrowTo(m_constraints, i, Data::CSecConstraint(), "constraint");
    m_constraints[static_cast<size_t>(i) - 1] = constraint;
}

void CPellixData::SetConstraints(const std::vector<Data::CSecConstraint>& constraints)
{
    if (&constraints != &m_constraints)
        m_constraints = constraints;
}

void CPellixData::InsertConstraint(int at, int n)
{
    InsertAt(m_constraints, at, n, Data::CSecConstraint(), "constraint");
}

void CPellixData::DeleteConstraint(int i, int n)
{
    DeleteAt(m_constraints, i, n);
}

// ---- applied strains ----

const Data::CAppliedStrain& CPellixData::AppliedStrain(int i) const
{
    // Reads beyond the list come from DefaultStrain, the same source that fills gaps and inserted
    // positions, so a missing strain and an unset one look alike.
    static const Data::CAppliedStrain empty = DefaultStrain();
    return ConstAt(m_strains, i, empty);
}

Data::CAppliedStrain& CPellixData::AppliedStrain(int i)
{
    return MutableAt(m_strains, i, "Applied strain");
}

void CPellixData::SetAppliedStrain(int i, const Data::CAppliedStrain& strain)
{
    GrowTo(m_strains, i, DefaultStrain(), "applied strain");
    m_strains[static_cast<size_t>(i) - 1] = strain;
}

void CPellixData::SetAppliedStrains(const std::vector<Data::CAppliedStrain>& strains)
{
    if (&strains != &m_strains)
        m_strains = strains;
}

void CPellixData::InsertAppliedStrain(int at, int n)
{
    InsertAt(m_strains, at, n, DefaultStrain(), "applied strain");
}

void CPellixData::DeleteAppliedStrain(int i, int n)
{
    DeleteAt(m_strains, i, n);
}

// ---- names ----

KavroString<wchar_t> CPellixData::SectionName(int i, bool withNumber) const
{
    if (!SectionExist(i))
        return {};
    KavroString<wchar_t> text;
    if (withNumber)
        text = fmt::format(L"{} : ", i);
    // The existence check above must come first, as this indexes the vector directly. An unnamed
    // section 3 with its number reads "3 : Section 3".
    const auto& name = m_sections[static_cast<size_t>(i) - 1].Name();
    text += name.empty() ? KavroString<wchar_t>(fmt::format(L"Section {}", i)) : name;
    return text;
}

// Builds the name from optional prefixes. If CompString gives A, an unnamed component of section 2
// with both flags set reads "2A : Component A". A missing section or component gives an empty
// text.
KavroString<wchar_t> CPellixData::ComponentName(int i, int c, bool withLetter,
                                                bool withSection) const
{
    if (!SectionExist(i) || !Section(i).ComponentExist(c))
        return {};
    KavroString<wchar_t> text;
    if (withSection)
        text = std::to_wstring(i);
    if (withLetter)
        text += CompString(c) + L" : ";
    const auto& name = Section(i).Component(c).Name();
    text += name.empty() ? KavroString<wchar_t>(L"Component " + CompString(c)) : name;
    return text;
}

KavroString<wchar_t> CPellixData::LoadCaseName(int n, bool withNumber) const
{
    KavroString<wchar_t> text;
    // The L prefix marks a number that AnalCaseIsSimple rejects: title Wind at number 3 reads "3 :
    // Wind" or "L3 : Wind".
    if (withNumber)
        text = AnalCaseIsSimple(n) ? fmt::format(L"{} : ", n) : fmt::format(L"L{} : ", n);
    if (n < 1 || n > NumLoadTitle())
        text += fmt::format(L"Load Case {}", n);
    else
        text += m_loadTitles[static_cast<size_t>(n) - 1];
    return text;
}

// ---- section questions ----

bool CPellixData::IsMatInSection(int s, int i, int type) const
{
    if (!SectionExist(s))
        return false;
    const Data::CSection& section = Section(s);
    if (type == MAT_REINFORCEMENT)
    {
        // The sections keep one set of bars, so every span position asks the same question.
        if (section.NumSpanPos() < 1)
            return false;
        for (const auto& component : section.Components())
        {
            if (!component.ConcreteExist())
                continue;
            const Data::CSecCompConc& concrete = component.Concrete();
            // Generated bars keep 0-based grade indices (see `CreateRebarHelper`); the bar
            // groups and layouts of older files keep the model's one-based positions.
            for (const auto& bar : concrete.Bars())
                if (RebarPosition(bar.Grade()) == i)
                    return true;
            for (const Data::CRebar* rebar : {&concrete.GeneralRebar(), &concrete.TemplateRebar()})
            {
                for (const auto& group : rebar->Groups())
                    if (group.Material() == i)
                        return true;
                if (rebar->LayoutExist() && rebar->Layout().Grade() == i)
                    return true;
            }
        }
        return false;
    }
    for (const auto& component : section.Components())
        if (component.MaterialAnalysis() == i && component.MaterialType() == type)
            return true;
    return false;
}

// False as soon as one concrete component has a link that is not spiral. A missing section, or one
// without concrete, therefore gives true.
bool CPellixData::SecSpiral(int s) const
{
    if (!SectionExist(s))
        return true;
    for (const auto& component : Section(s).Components())
        if (component.MaterialType() == MAT_CONCRETE && !component.GetLink().Spiral())
            return false;
    return true;
}

void CPellixData::SetBoundaryEdge()
{
    for (auto& section : m_sections)
        section.SetInternalFaces();
}

int CPellixData::NumSpanPos() const
{
    // Starts at 1, so a model without sections still has one span position.
    int most = 1;
    for (const auto& section : m_sections)
        most = std::max(most, Data::NumSpanPos(section.MemberType()));
    return most;
}

Vec2<double> CPellixData::GeometricCentroid(int section) const
{
    // A missing section or one without components gives the origin, so the section is not asked
    // for a centroid it has no shape for.
    if (!SectionExist(section) || Section(section).NumComponent() == 0)
        return {0.0, 0.0};
    return Section(section).GeometricCentroid(0.0, -1);
}

Vec2<double> CPellixData::GeometricCentroid(const Pellix::CAnalTask& task) const
{
    return GeometricCentroid(task.Section());
}

// ---- load-case numbers ----

bool CPellixData::LoadCaseExist(int n) const
{
    return std::any_of(m_loads.begin(), m_loads.end(),
                       [n](const Data::CSecLoad& load) { return load.LoadCase() == n; }) ||
           std::any_of(m_strains.begin(), m_strains.end(),
                       [n](const Data::CAppliedStrain& strain) { return strain.LoadCase() == n; });
}

// This is the highest number in use, not a count: loads in cases 2 and 7 give 7. Without loads and
// strains it is 0.
int CPellixData::NumLoadCase() const
{
    int most = 0;
    for (const auto& load : m_loads)
        most = std::max(most, load.LoadCase());
    for (const auto& strain : m_strains)
        most = std::max(most, strain.LoadCase());
    return most;
}

int CPellixData::HighestLoadCase(bool includeCases) const
{
    int most = NumLoadCase();
    if (!includeCases)
        return most;
    for (const auto& [number, analCase] : m_cases)
    {
        if (number < 1)
            continue;
        const auto factors = analCase.LoadDesc().CaseFactors();
        if (factors.empty())
            continue;
        // The last entry has the highest case number, which relies on the factors being ordered by
        // case. It raises the result only with a nonzero factor: with loads up to case 4 and a
        // factor on case 6, the result is 6.
        const int highest = factors.rbegin()->first;
        if (analCase.LoadDesc().CaseFactor(0, highest) != 0.0)
            most = std::max(most, highest);
    }
    return most;
}

} // namespace Kavro::LegacyData
