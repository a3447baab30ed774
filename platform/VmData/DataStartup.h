#pragma once

// The data library's start-up controller: while one lives, the data library (and through it
// the utility library) is kept initialised. Reference-counted across the process; copies count
// as users of their own.

#include "VmUtil/StartupController.h"

namespace Kavro::VmData
{

class CStartupController
{
public:
    /// `name`: the application's name (null: empty); `module`: its module handle.
    CStartupController(const wchar_t* name, void* module);
    CStartupController(const CStartupController& other);
    CStartupController& operator=(const CStartupController&) = default;
    virtual ~CStartupController();

    const std::wstring& Name() const { return m_utility.Name(); }
    void* Module() const { return m_utility.Module(); }

    /// Number of data-library controllers alive in the process.
    static unsigned UseCount();

private:
    VmUtil::CStartupController m_utility;
};

} // namespace Kavro::VmData
