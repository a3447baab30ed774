#pragma once

// The program's command line: the framework's parsing, and whether the process was started as
// a renderer of the embedded browser.

#include "mfc/App.h"

#include <optional>
#include <string>

class CNewCommandLineInfo : public CCommandLineInfo
{
public:
    /// The parameter text as the framework hands it over (one leading "-" or "/" removed):
    /// "-type=renderer" marks a renderer process. Every parameter then goes on to the
    /// framework's own parsing.
    void ParseParam(const wchar_t* param, BOOL flag, BOOL last) override;

    /// Whether "--type=renderer" was on the command line.
    bool IsRendererProcess() const { return m_isRendererProcess; }

private:
    bool m_isRendererProcess = false;
};

namespace Pellix
{
/// The project file the command line names, with surrounding white space removed; nothing
/// when that leaves no name.
std::optional<std::wstring> CommandLineProjectFile(const CCommandLineInfo& info);
} // namespace Pellix
