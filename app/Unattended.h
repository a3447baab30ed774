#pragma once

// The unattended mode of a test build: the program runs a user's road with nobody at the
// screen. It is compiled only into builds configured with PELLIX_UNATTENDED (never into a
// release), and even there it is active only when PELLIX_UNATTENDED_SCRIPT names a script.
//
// The script is a text file with one absolute path per line; empty lines and lines that start
// with '#' are skipped. Each file dialog the program shows answers the next path of the script
// (whether it opens or saves), and a dialog shown after the last path is cancelled. Links and
// written files are only logged instead of being opened, and message boxes are logged and
// answered with the button that changes nothing.

#include <filesystem>
#include <string>
#include <vector>

namespace Pellix
{

/// The environment variable that names the script.
inline constexpr const char* kUnattendedScriptVariable = "PELLIX_UNATTENDED_SCRIPT";

/// The paths of a script's text, in order. Throws std::invalid_argument, naming the line, for
/// a path that is not absolute or holds a control character.
std::vector<std::wstring> ParseUnattendedScript(const std::string& text);

/// When the environment names a script: reads it and installs the unattended services, and
/// answers true. Without the variable: changes nothing and answers false. Throws
/// std::runtime_error when the script cannot be read or is not valid.
bool StartUnattendedModeIfAsked();

} // namespace Pellix
