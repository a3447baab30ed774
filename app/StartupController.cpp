#include "app/StartupController.h"

#include "support/Maintenance.h"

namespace Pellix
{

namespace
{
// Start-up and exit run on the UI thread only, so a plain count serves.
std::int32_t g_supportLibraryUsers = 0;
} // namespace

CStartupController::CStartupController(const std::wstring& productGuid, HINSTANCE instance)
    : m_controller(std::make_shared<Kavro::VmWin::CStartupController>(
          productGuid + kProductVersionSuffix, L"Pellix", instance, 1))
{
    if (g_supportLibraryUsers++ == 0)
    {
        try
        {
            Dunmere::InitialiseLibrary(L"Pellix", instance, false, true);
        }
        catch (...)
        {
            // No destructor runs for a controller that was never made.
            --g_supportLibraryUsers;
            throw;
        }
    }
}

CStartupController::~CStartupController()
{
    m_controller.reset();
    if (--g_supportLibraryUsers == 0)
        Dunmere::UninitialiseLibrary();
}

std::int32_t CStartupController::UseCount()
{
    return g_supportLibraryUsers;
}

} // namespace Pellix
