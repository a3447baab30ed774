#pragma once

// Helpers shared by the tests of the older text files.

#include "VmUtil/KavroString.h"
#include "win32/ServiceDoubles.h"

#include <memory>
#include <string>

namespace Kavro::LegacyTest
{

/// Answers every message box the code under test shows, for as long as it lives.
struct Quiet
{
    std::shared_ptr<Win32::Testing::ScriptedMessageBox> boxes =
        std::make_shared<Win32::Testing::ScriptedMessageBox>();
    Win32::Testing::ScopedService<Win32::IMessageBox> scoped{boxes};
};

/// A grade (or any record with a name) of type `T` named `name`, otherwise default.
template <class T> T Named(const std::wstring& name)
{
    T grade;
    grade.SetName(KavroString<wchar_t>(name));
    return grade;
}

} // namespace Kavro::LegacyTest
