#pragma once

// The source and build trees as the running test program finds them. The test programs are
// compiled with paths relative to their own folder (PX_BUILD_ROOT, the build tree) and to the
// build tree (PX_SOURCE_ROOT, the source tree) instead of absolute ones, so that a compilation is
// the same in every clone of the repository and a compiler cache that several clones share
// serves them all.

#include <filesystem>
#include <string_view>

namespace Kavro::Tests
{

inline const std::filesystem::path& BuildTree()
{
    static const std::filesystem::path root =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / PX_BUILD_ROOT)
            .lexically_normal();
    return root;
}

// A file the build made, e.g. a program or library, named relative to the build tree.
inline std::filesystem::path InBuildTree(std::string_view relative)
{
    return (BuildTree() / relative).lexically_normal();
}

// A file of the repository, e.g. "tests/data/dxf/x.dxf".
inline std::filesystem::path InSourceTree(std::string_view relative)
{
    return (BuildTree() / PX_SOURCE_ROOT / relative).lexically_normal();
}

} // namespace Kavro::Tests
