#pragma once

// The maker's application base: an MFC CWinAppEx with floating-point profile values.
//
// A double is stored as REG_SZ text in the application's profile (section and value name as
// for GetProfileStringW): the shortest decimal text that reads back to the same double, so
// every value (0.1, 1e-300, -0.0, infinities) round-trips exactly; NaN is written "nan".

#include "mfc/App.h"

namespace Kavro::VmWin
{

class CApp : public CWinAppEx
{
public:
    explicit CApp(LPCWSTR appName = nullptr) : CWinAppEx(FALSE, appName) {}

    /// CWinAppEx::ExitInstance; harmless when called again.
    int ExitInstance() override;

    /// Writes `value` to the profile of the current application; FALSE when there is no
    /// application or profile, or the write failed.
    static BOOL WriteProfileDouble(LPCWSTR section, LPCWSTR entry, double value);
    /// The value written by WriteProfileDouble; `defaultValue` when there is none, or its text
    /// is not a whole number.
    static double GetProfileDouble(LPCWSTR section, LPCWSTR entry, double defaultValue);
};

} // namespace Kavro::VmWin
