#pragma once

// The process's command line as one text, as GetCommandLineW gives it on Windows: the program's
// arguments joined by blanks, each quoted when it holds a blank, a tab or a quote (a quote inside
// is written \"). Read from /proc/self/cmdline once; tests may set it.

#include "win32/Types.h"

#include <string>

LPCWSTR GetCommandLineW();

namespace Kavro::Win32
{
/// Replaces the text GetCommandLineW gives; an empty text restores the process's own.
void SetProcessCommandLine(std::wstring commandLine);
} // namespace Kavro::Win32
