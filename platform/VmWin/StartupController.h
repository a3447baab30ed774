#pragma once

// The maker's start-up controller of its windowing library. It keeps what it was made with and
// counts the controllers alive in the process; it does nothing else (the maker's licensing and
// product checks have no counterpart here).

#include "win32/Module.h"

#include <string>

namespace Kavro::VmWin
{

class CStartupController
{
public:
    /// `productGuid`: the product's GUID text ("8-4-4-4-12" hexadecimal digits and a version
    /// suffix such as "-10-1"); `product`: the product name; `instance`: the module handle;
    /// `flags`: kept as given.
    CStartupController(const std::wstring& productGuid, const std::wstring& product,
                       HINSTANCE instance, int flags);
    CStartupController(const CStartupController& other);
    CStartupController& operator=(const CStartupController&) = default;
    virtual ~CStartupController();

    const std::wstring& ProductGuid() const { return m_productGuid; }
    const std::wstring& Product() const { return m_product; }
    HINSTANCE Instance() const { return m_instance; }
    int Flags() const { return m_flags; }

    /// Number of controllers alive in the process.
    static unsigned UseCount();

private:
    std::wstring m_productGuid;
    std::wstring m_product;
    HINSTANCE m_instance = nullptr;
    int m_flags = 0;
};

} // namespace Kavro::VmWin
