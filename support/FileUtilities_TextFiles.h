#pragma once

// Opening a Unicode text file for the writers of FileUtilities.h.

#include <cstdio>
#include <string>

namespace Dunmere
{

/// Opens the file for writing at its end (`append`, created when missing) or replaced; a file
/// that is empty afterwards gets the UTF-16LE byte-order mark. The stream takes UTF-16LE bytes.
/// Throws CFileException when the file cannot be opened or the mark not written. With
/// `followLinks` false a symbolic link at `path` is not followed: the open fails (ELOOP).
std::FILE* OpenTextFile(const std::wstring& path, bool append, bool followLinks = true);

} // namespace Dunmere
