#pragma once

#include "VmData/CBarGroup.h"
#include "VmData/CBarLayout.h"

#include <optional>
#include <vector>

namespace Kavro::Data
{
class CSecComp;

/// The reinforcement of a concrete component as older files hold it: general reinforcement, a
/// list of bar groups, or template reinforcement, a bar layout (`CBarLayout`) placed from the
/// outline. A component holds one of each kind (`CSecCompConc::GeneralRebar`,
/// `TemplateRebar`).
///
/// Record (key 2065, layout 1, nested only): template ("YES"/"NO"); a count and that many bar
/// groups (nested records); whether a layout follows ("YES"/"NO") and the layout (a nested
/// record).
class CRebar
{
public:
    /// `isTemplate`: template reinforcement (a bar layout) rather than general (bar groups).
    explicit CRebar(bool isTemplate = false) : m_template(isTemplate) {}

    static CRebar ReadRecord(const FileIO::CDataFile& file);
    void Write(FileIO::CDataFile& file) const;

    bool IsTemplate() const { return m_template; }

    int NumGroup() const { return static_cast<int>(m_groups.size()); }
    const std::vector<CBarGroup>& Groups() const { return m_groups; }
    std::vector<CBarGroup>& Groups() { return m_groups; }
    /// Appends a group as it is; `component`, the component the group belongs to, is accepted
    /// for the callers' form (placing the bars is `CBarGroup::Generate`).
    void AddGroup(const CBarGroup& group, const CSecComp& component);
    /// Replaces group i (from 0); i equal to the count appends. Another index throws
    /// std::out_of_range "Bar group index out of range".
    void SetGroup(int i, const CBarGroup& group);

    bool LayoutExist() const { return m_layout.has_value(); }
    /// The layout; a default one when none is set.
    CBarLayout Layout() const { return m_layout.value_or(CBarLayout()); }
    void SetLayout(const CBarLayout& layout) { m_layout = layout; }

    /// Definition (`RebarDefn`) and arrangement of the reinforcement as a whole, as the keyword
    /// text files carry them (0 when not set).
    int Definition() const { return m_definition; }
    void SetDefinition(int definition) { m_definition = definition; }
    int Arrange() const { return m_arrange; }
    void SetArrange(int arrange) { m_arrange = arrange; }

private:
    bool m_template = false;
    std::vector<CBarGroup> m_groups;
    std::optional<CBarLayout> m_layout;
    int m_definition = 0;
    int m_arrange = 0;
};

} // namespace Kavro::Data
