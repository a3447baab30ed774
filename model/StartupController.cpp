#include "model/StartupController.h"

#include "VmUtil/StartupController.h"

namespace Kavro::PxData
{

unsigned int CStartupController::m_iRef = 0;
VmUtil::CStartupController* CStartupController::m_pVmUtilStartup = nullptr;

CStartupController::CStartupController(const wchar_t* name, void* module)
{
    if (m_iRef == 0)
        m_pVmUtilStartup = new VmUtil::CStartupController(name, module);
    ++m_iRef;
}

CStartupController::CStartupController(const CStartupController&)
{
    ++m_iRef;
}

CStartupController::~CStartupController()
{
    if (--m_iRef == 0)
    {
        delete m_pVmUtilStartup;
        // Reset, so nothing can reach the deleted controller between the last release and the
        // next first use.
        m_pVmUtilStartup = nullptr;
    }
}

} // namespace Kavro::PxData
