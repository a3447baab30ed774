#pragma once

#include <string>

namespace Kavro::VmUtil
{

/// Keeps the utility library initialised while at least one controller lives: the first
/// controller of the process runs the initialise hook, the destruction of the last one runs the
/// uninitialise hook. Copies count as users of their own. Safe to create and destroy on any
/// thread.
class CStartupController
{
public:
    /// Called when the first controller is made, with that controller's name and module
    /// handle. May throw: the controller is then not made and the count is unchanged.
    using InitialiseHook = void (*)(const std::wstring& name, void* module);
    /// Called when the last controller goes; must not throw (it runs in a destructor).
    using UninitialiseHook = void (*)() noexcept;

    /// `name`: the program's name (may be null: empty); `module`: the module handle, kept
    /// as given.
    CStartupController(const wchar_t* name, void* module);
    CStartupController(const CStartupController& other);
    CStartupController& operator=(const CStartupController&) = default;
    virtual ~CStartupController();

    const std::wstring& Name() const { return m_name; }
    void* Module() const { return m_module; }

    /// Number of live controllers in the process.
    static unsigned UseCount();
    /// Replaces the hooks (null: nothing is called). Meant for start-up code and tests; a hook
    /// set while controllers live applies from the next first use or last release.
    static void SetHooks(InitialiseHook initialise, UninitialiseHook uninitialise);

private:
    void Acquire();

    std::wstring m_name;
    void* m_module = nullptr;
};

} // namespace Kavro::VmUtil
