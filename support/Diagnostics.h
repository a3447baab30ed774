#pragma once

// The library's diagnostics channel. Lines are written only while console or file logging is
// on; in a normal run both are off and a trace costs one test of two flags.
//
// Until the console and the log files are built, the lines go to a sink set with
// SetDiagnosticSink, and console logging counts as on exactly while a sink is set.

#include <functional>
#include <string>

namespace Dunmere
{

bool IsLoggingToFile();
bool IsLoggingToConsole();

/// Writes one diagnostic line when logging is on.
void WriteDiagnostic(const wchar_t* text);

/// Formats printf-style (FormatStringV) and writes the line, only when logging is on; with
/// logging off the arguments are not even formatted.
void PrintDiagnostic(const wchar_t* format, ...);

using DiagnosticSink = std::function<void(const std::wstring& line)>;
/// Sets where diagnostic lines go and returns the sink before; an empty sink switches the
/// output off again.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

} // namespace Dunmere
