/*
 * Counts the live controllers of the process and runs the hooks as that count leaves zero and
 * returns to it. Both constructors go through Acquire, the destructor undoes it, and they share
 * one State behind one mutex. The mutex is not recursive, so a hook must not itself create or
 * destroy a controller or call UseCount.
 */
#include "VmUtil/StartupController.h"

#include <mutex>

namespace Kavro::VmUtil
{
namespace
{
struct State
{
    std::mutex mutex;
    unsigned count = 0;
    CStartupController::InitialiseHook initialise = nullptr;
    CStartupController::UninitialiseHook uninitialise = nullptr;
};

State& GetState()
{
    static State state;
    return state;
}
} // namespace

CStartupController::CStartupController(const wchar_t* name, void* module)
    : m_name(name != nullptr ? name : L""), m_module(module)
{
    Acquire();
}

CStartupController::CStartupController(const CStartupController& other)
    : m_name(other.m_name), m_module(other.m_module)
{
    Acquire();
}

void CStartupController::Acquire()
{
    State& state = GetState();
    // The lock is held across the hook so that a second first user waits until the library is
    // really initialised.
    std::lock_guard lock(state.mutex);
    if (state.count == 0 && state.initialise != nullptr)
        state.initialise(m_name, m_module);
    // Raised only after the hook has returned: if it throws, the count stays zero and the next
    // controller runs the hook again.
    ++state.count;
}

CStartupController::~CStartupController()
{
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (--state.count == 0 && state.uninitialise != nullptr)
        state.uninitialise();
}

unsigned CStartupController::UseCount()
{
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return state.count;
}

void CStartupController::SetHooks(InitialiseHook initialise, UninitialiseHook uninitialise)
{
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.initialise = initialise;
    state.uninitialise = uninitialise;
}

} // namespace Kavro::VmUtil
