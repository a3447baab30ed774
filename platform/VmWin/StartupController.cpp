/*
 * Keeps the start-up values and a process-wide atomic count, which constructors raise and the
 * destructor lowers.
 */
#include "VmWin/StartupController.h"

#include <atomic>

namespace Kavro::VmWin
{

namespace
{
std::atomic<unsigned> g_useCount{0};
}

CStartupController::CStartupController(const std::wstring& productGuid, const std::wstring& product,
                                       HINSTANCE instance, int flags)
    : m_productGuid(productGuid), m_product(product), m_instance(instance), m_flags(flags)
{
    ++g_useCount;
}

// Written out because a defaulted copy would skip the count while its destructor still lowered it.
// Assignment creates no object, so it can stay defaulted.
CStartupController::CStartupController(const CStartupController& other)
    : m_productGuid(other.m_productGuid), m_product(other.m_product), m_instance(other.m_instance),
      m_flags(other.m_flags)
{
    ++g_useCount;
}

CStartupController::~CStartupController()
{
    --g_useCount;
}

unsigned CStartupController::UseCount()
{
    return g_useCount.load();
}

} // namespace Kavro::VmWin
