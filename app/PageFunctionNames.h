#pragma once

// Names of page functions shared by several of the shell's operations, made once at static
// initialisation.

#include "cef/CefBase.h"

#include <string>

namespace Pellix
{
extern const std::wstring kAddMaterialName;
extern const std::wstring kSetIsNewToMaterialName;
/// Ready to pass to CChromiumCtrl::ExecuteJavaScript.
extern const CefString kDeleteGradeFromListName;
} // namespace Pellix
