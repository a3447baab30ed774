#pragma once

// Small system queries: the computer's name and the operating-system test.

#include <string>

namespace Dunmere
{

/// The computer's (host) name; "Unknown" when it cannot be read.
std::wstring GetMachineName();

/// Whether the system is of the given kind of the Windows version table. This system counts as
/// a current member of the Windows NT family (platform 2, version 10.0), so kind 0 is true and
/// the kinds of the old NT 3.51 to 5.1 and Windows 9x releases are false.
bool IsOperatingSystem(int kind);

} // namespace Dunmere
