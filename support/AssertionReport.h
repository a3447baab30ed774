#pragma once

// The assertion report and its registry switches.
//
// A failed check, while assertion reports are on, shows a message box (the user service of
// win32/Services.h) with the module, the expression, the place and up to 50 lines of the call
// stack, and writes the same to the diagnostics. The switches are REG_DWORD values exactly 1
// under the current user's "Software\<company>\<product>" (company and product from the running
// module's version data):
//
//   "AssertStartup"   reports on from the library's start
//   "DebugStartup"    diagnostics (and with them reports) on from the library's start
//
// A report that fails while it is written (a diagnostics folder that cannot be made, say) does
// not report again from inside itself.

#include <string>
#include <vector>

namespace Dunmere
{

// ReportAssertion is declared in Maintenance.h with the assertion protocol; it records the report
// and then shows it here.
void ShowAssertionReport(const wchar_t* file, int line, const wchar_t* expression);

bool IsAssertStartup();
bool IsDebugStartup();
bool QueryAssertStartup(const wchar_t* company, const wchar_t* product);
bool QueryDebugStartup(const wchar_t* company, const wchar_t* product);

/// Each line followed by the separator, then every trailing separator removed.
std::wstring JoinLines(const std::vector<std::wstring>& lines, wchar_t separator);

} // namespace Dunmere
