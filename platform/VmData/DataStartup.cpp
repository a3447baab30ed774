/*
 * Counts the live start-up controllers in one process-wide atomic counter, raised by both
 * constructors and lowered by the destructor.
 */
#include "VmData/DataStartup.h"

#include <atomic>

namespace Kavro::VmData
{

namespace
{
std::atomic<unsigned> g_useCount{0};
}

CStartupController::CStartupController(const wchar_t* name, void* module) : m_utility(name, module)
{
    ++g_useCount;
}

// Must count as well, because the copy's own destructor will lower the counter.
CStartupController::CStartupController(const CStartupController& other) : m_utility(other.m_utility)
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

} // namespace Kavro::VmData
