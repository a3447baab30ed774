#pragma once

// The program's per-user folders and files. Every path is inside the user's own folders
// (Win32::GetSpecialFolder), never a shared one.
//
//   key type  path
//   0         the program's data folder:      $XDG_DATA_HOME/Kavro/Pellix/
//   1         the user's documents folder:     $XDG_DOCUMENTS_DIR/
//   2         the program's settings folder:   $XDG_CONFIG_HOME/Kavro/Pellix/
//   3         the program's output folder for generated files such as the print preview:
//                                              $XDG_DATA_HOME/Kavro/Pellix/Output/
//   4         the section database file:      $XDG_DATA_HOME/Kavro/Pellix/Sections.db
//
// A folder ends with "/" so a file name can be appended. Folders of key types 0, 2 and 3 are
// created (mode 0700) when missing. An unknown key type, or a folder that cannot be had, gives
// an empty text.

#include "VmUtil/KavroString.h"

namespace Kavro
{

class CRegPaths
{
public:
    static KavroString<wchar_t> GetPath(int keyType);
};

} // namespace Kavro
