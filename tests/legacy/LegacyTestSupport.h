#pragma once

// Helpers shared by the tests of the older text files.

#include "win32/ServiceDoubles.h"

#include <memory>

namespace Kavro::LegacyTest
{

/// Answers every message box the code under test shows, for as long as it lives.
struct Quiet
{
    std::shared_ptr<Win32::Testing::ScriptedMessageBox> boxes =
        std::make_shared<Win32::Testing::ScriptedMessageBox>();
    Win32::Testing::ScopedService<Win32::IMessageBox> scoped{boxes};
};

} // namespace Kavro::LegacyTest
