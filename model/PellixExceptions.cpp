/*
 * Builds and moves two exception types that carry a message beside the grade or design-code name
 * it concerns. The moves go through std::exchange so that the source's strings end up empty, where
 * a plain move would leave them in an unspecified state.
 */
#include "model/PellixExceptions.h"

#include <utility>

namespace Kavro::Data::Pellix
{

// The grade name and material type are stored beside the message and not worked into it. what()
// gives the message alone, so a name that the reader should see must already be in that text.
MaterialGradeException::MaterialGradeException(const std::string& message,
                                               const std::string& gradeName,
                                               const MatType& materialType)
    : m_message(message), m_grade_name(gradeName), m_material_type(materialType)
{
}

MaterialGradeException::MaterialGradeException(MaterialGradeException&& other) noexcept
    : std::exception(other), m_message(std::exchange(other.m_message, {})),
      m_grade_name(std::exchange(other.m_grade_name, {})), m_material_type(other.m_material_type)
{
}

MaterialGradeException& MaterialGradeException::operator=(MaterialGradeException&& other) noexcept
{
    if (this != &other)
    {
        m_message = std::exchange(other.m_message, {});
        m_grade_name = std::exchange(other.m_grade_name, {});
        // The type is copied, so the source keeps its own; just the strings are emptied.
        m_material_type = other.m_material_type;
    }
    return *this;
}

UnsupportedDesignCodeException::UnsupportedDesignCodeException(const std::string& message,
                                                               const std::string& designCode)
    : m_message(message), m_design_code(designCode)
{
}

UnsupportedDesignCodeException::UnsupportedDesignCodeException(
    UnsupportedDesignCodeException&& other) noexcept
    : std::exception(other), m_message(std::exchange(other.m_message, {})),
      m_design_code(std::exchange(other.m_design_code, {}))
{
}

UnsupportedDesignCodeException&
UnsupportedDesignCodeException::operator=(UnsupportedDesignCodeException&& other) noexcept
{
    if (this != &other)
    {
        m_message = std::exchange(other.m_message, {});
        m_design_code = std::exchange(other.m_design_code, {});
    }
    return *this;
}

} // namespace Kavro::Data::Pellix
