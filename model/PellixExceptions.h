#pragma once

#include "PxExport.h"
#include "VmUtil/MatType.h"

#include <exception>
#include <string>

namespace Kavro::Data::Pellix
{

/// A grade that cannot be deleted (or otherwise changed as asked). `what()` gives the message.
class PXDATA_API MaterialGradeException : public std::exception
{
public:
    /// The message is copied; `gradeName` names the grade and `materialType` its kind.
    MaterialGradeException(const std::string& message, const std::string& gradeName,
                           const MatType& materialType);
    MaterialGradeException(const MaterialGradeException&) = default;
    /// Leaves the source's message and grade name empty.
    MaterialGradeException(MaterialGradeException&& other) noexcept;
    MaterialGradeException& operator=(const MaterialGradeException&) = default;
    MaterialGradeException& operator=(MaterialGradeException&& other) noexcept;
    ~MaterialGradeException() override = default;

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
    std::string m_grade_name;
    MatType m_material_type;
};

/// A design-code name that this version does not offer. `what()` gives the whole message,
/// `DesignCode()` the bare name.
class PXDATA_API UnsupportedDesignCodeException : public std::exception
{
public:
    UnsupportedDesignCodeException(const std::string& message, const std::string& designCode);
    UnsupportedDesignCodeException(const UnsupportedDesignCodeException&) = default;
    /// Leaves the source's message and design-code name empty.
    UnsupportedDesignCodeException(UnsupportedDesignCodeException&& other) noexcept;
    UnsupportedDesignCodeException& operator=(const UnsupportedDesignCodeException&) = default;
    UnsupportedDesignCodeException& operator=(UnsupportedDesignCodeException&& other) noexcept;
    ~UnsupportedDesignCodeException() override = default;

    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& DesignCode() const { return m_design_code; }

private:
    std::string m_message;
    std::string m_design_code;
};

} // namespace Kavro::Data::Pellix
