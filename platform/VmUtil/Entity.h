#pragma once

#include "VmUtil/KavroString.h"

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
