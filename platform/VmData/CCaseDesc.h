#pragma once

#include "VmUtil/KavroString.h"

namespace Kavro::Data
{

/// The load description of an analysis case: a text naming the load cases it combines
/// ("1.35 L1 + 1.5 L2").
class CCaseDesc
{
public:
    CCaseDesc() = default;
    explicit CCaseDesc(KavroString<wchar_t> description) : m_description(std::move(description)) {}

    const KavroString<wchar_t>& Description() const { return m_description; }
    void SetDescription(const KavroString<wchar_t>& description) { m_description = description; }
    bool Empty() const { return m_description.empty(); }

    bool operator==(const CCaseDesc&) const = default;

private:
    KavroString<wchar_t> m_description;
};

} // namespace Kavro::Data
