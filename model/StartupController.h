#pragma once

#include "PxExport.h"

namespace Kavro::VmUtil
{
class CStartupController;
}

namespace Kavro::PxData
{

/// Keeps the utility library's start-up controller alive while any controller of this library
/// lives: the first one creates it, the last one to go deletes it. Copies count as users.
///
/// Not synchronised: controllers are created and destroyed on one thread.
class PXDATA_API CStartupController
{
public:
    /// `name`: the program's name; `module`: the module handle, handed on unchanged.
    CStartupController(const wchar_t* name, void* module);
    CStartupController(const CStartupController& other);
    CStartupController& operator=(const CStartupController&) = delete;
    virtual ~CStartupController();

    /// Number of live controllers.
    static unsigned int UseCount() { return m_iRef; }
    /// The utility library's controller while one of these lives, else null.
    static const VmUtil::CStartupController* UtilityController() { return m_pVmUtilStartup; }

private:
    static unsigned int m_iRef;
    static VmUtil::CStartupController* m_pVmUtilStartup;
};

} // namespace Kavro::PxData
