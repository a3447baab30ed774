#pragma once

// Folder links that lead nowhere, for the tests of writing through them: in `links`, a link
// "dangling" to `gone` (which does not exist) and two links "loop a" and "loop b" to each other.

#include <filesystem>

namespace Kavro::Tests
{
inline void MakeBrokenFolderLinks(const std::filesystem::path& links,
                                  const std::filesystem::path& gone)
{
    std::filesystem::create_directories(links);
    std::filesystem::create_directory_symlink(gone, links / "dangling");
    std::filesystem::create_directory_symlink(links / "loop b", links / "loop a");
    std::filesystem::create_directory_symlink(links / "loop a", links / "loop b");
}
} // namespace Kavro::Tests
