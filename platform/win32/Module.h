#pragma once

// Module instance handles. Windows identifies the program and each of its libraries by an
// instance handle; here every module of the process shares one handle, since window classes,
// resources and version data are process-wide.

#include "win32/Types.h"

struct HINSTANCE__;
/// Opaque: compared and passed along, never dereferenced.
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

/// The instance handle of the running program for a null name: the same non-null handle on
/// every call. A named module is not looked up: null with last error 126 (module not found).
HMODULE GetModuleHandleW(LPCWSTR moduleName);
