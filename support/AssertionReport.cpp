/*
 * Turns a failed check into a message box and diagnostics text, and reads the per-user switches
 * stored under a company and product name. The startup checks take both names from the version
 * block and pass them to the query functions, which differ only in the value name they hand to one
 * shared registry reader. A per-thread flag spans the whole report, so a check failing on the same
 * thread meanwhile returns at once instead of recursing.
 */
#include "support/AssertionReport.h"

#include "support/BaseUtil.h"
#include "support/Diagnostics.h"
#include "support/FileUtilities.h"
#include "support/Locator.h"
#include "support/Maintenance.h"
#include "support/Registry.h"
#include "support/StackWalker.h"
#include "support/VersionBlock.h"

#include "win32/Services.h"

namespace Dunmere
{

namespace
{

// Set while this thread shows a report: a check failing inside the report is not reported.
thread_local bool t_bReporting = false;

bool QuerySwitch(const wchar_t* company, const wchar_t* product, const wchar_t* name)
{
    const std::wstring key = std::wstring(L"Software\\") + (company != nullptr ? company : L"") +
                             L"\\" + (product != nullptr ? product : L"");
    HKEY hkRegistryKey = nullptr;
    if (!OpenRegistryKey(HKEY_CURRENT_USER, key.c_str(), hkRegistryKey, false))
        return false;
    bool flag = false;
    // A value that cannot be read counts as off, whatever the query left in the flag.
    if (!QueryRegistryBool(hkRegistryKey, name, flag))
        flag = false;
    DUNMERE_VERIFY(::RegCloseKey(hkRegistryKey) == ERROR_SUCCESS);
    return flag;
}

} // namespace

void ShowAssertionReport(const wchar_t* file, int line, const wchar_t* expression)
{
    if (t_bReporting)
        return;
    t_bReporting = true;

    // Null arguments become empty text here, because "%ls" below needs a valid pointer.
    const std::wstring sFile = file != nullptr ? file : L"";
    const std::wstring sExpression = expression != nullptr ? expression : L"";
    const std::wstring stack = JoinLines(CStackWalker().GetLines(50), L'\n');
    const std::wstring module = GetFileTitle(GetLocation(LOCATION_FILE_MODULE));
    const std::wstring logLine =
        FormatString(L"%ls(%d): Assertion in \"%ls\" (%ls).\n", sFile.c_str(), line, module.c_str(),
                     sExpression.c_str());
    const std::wstring text =
        FormatString(L"Module : <%ls>\nAssertion : <%ls>\nFile : <%ls>\nLine : %d\n\n%ls",
                     module.c_str(), sExpression.c_str(), sFile.c_str(), line, stack.c_str());
    const std::wstring caption = L"Assertion Failure: " + module;
    // With no message box service the box is skipped, but the log line and stack are still
    // written.
    if (const auto box = Kavro::Win32::GetService<Kavro::Win32::IMessageBox>())
        box->Show(text, caption, MB_ICONERROR | MB_OK);
    WriteDiagnostic(logLine.c_str());
    WriteDiagnostic(stack.c_str());

    t_bReporting = false;
}

bool IsAssertStartup()
{
    return QueryAssertStartup(CVersionBlock::GetString(L"CompanyName").c_str(),
                              CVersionBlock::GetString(L"ProductName").c_str());
}

bool IsDebugStartup()
{
    return QueryDebugStartup(CVersionBlock::GetString(L"CompanyName").c_str(),
                             CVersionBlock::GetString(L"ProductName").c_str());
}

bool QueryAssertStartup(const wchar_t* company, const wchar_t* product)
{
    return QuerySwitch(company, product, L"AssertStartup");
}

bool QueryDebugStartup(const wchar_t* company, const wchar_t* product)
{
    return QuerySwitch(company, product, L"DebugStartup");
}

std::wstring JoinLines(const std::vector<std::wstring>& lines, wchar_t separator)
{
    std::wstring joined;
    for (const auto& line : lines)
    {
        joined += line;
        joined += separator;
    }
    // Strips separators, not just the last one added: {"a", "", ""} builds "a" plus three
    // separators and returns "a", so empty lines at the end vanish while those in the middle stay.
    while (!joined.empty() && joined.back() == separator)
        joined.pop_back();
    return joined;
}

} // namespace Dunmere
