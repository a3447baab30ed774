#pragma once

#include "VmUtil/KavroString.h"

#include <vector>

namespace Kavro
{

/// Copyable base of the data library's entities.
class BaseEntity
{
public:
    BaseEntity() = default;
    BaseEntity(const BaseEntity&) = default;
    BaseEntity& operator=(const BaseEntity&) = default;
    virtual ~BaseEntity() = default;

    /// Record numbers: where a record file placed the entity (for example section, component
    /// and group numbers, from 1). Bookkeeping of the file, not part of the entity's value:
    /// entities compare equal whatever their record numbers.
    const std::vector<int>& Recs() const { return m_recs; }
    /// Record number i (from 0); 0 when there is none.
    int Rec(int i) const
    {
        return i >= 0 && static_cast<size_t>(i) < m_recs.size() ? m_recs[static_cast<size_t>(i)]
                                                                : 0;
    }
    int NumRec() const { return static_cast<int>(m_recs.size()); }
    void ClearRec() { m_recs.clear(); }
    void PushRec(int number) { m_recs.push_back(number); }
    void SetRecs(std::vector<int> recs) { m_recs = std::move(recs); }

    bool operator==(const BaseEntity&) const { return true; }

private:
    std::vector<int> m_recs;
};

/// An entity with a user-visible name (material grades, sections).
class NamedEntity : public BaseEntity
{
public:
    NamedEntity() = default;
    explicit NamedEntity(KavroString<wchar_t> name) : m_name(std::move(name)) {}

    const KavroString<wchar_t>& Name() const { return m_name; }
    void SetName(const KavroString<wchar_t>& name) { m_name = name; }

private:
    KavroString<wchar_t> m_name;
};

} // namespace Kavro
