#pragma once

// Files a user names to be read whole (a project, a drawing, a list of points). Any path may be
// given: a folder, a device that never ends (/dev/zero), a pipe that blocks until written, a
// file of gigabytes. Each is refused before a byte is read, in words that name the path and
// say what it is instead of the file asked for.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Kavro
{

/// Why the file at `path` cannot be read whole as `what` (an article and a noun: "a project
/// file"): it does not exist, cannot be read, is a folder, is no regular file (a device, a
/// pipe, a socket) or holds more than `maxBytes`. The text begins with the path, as in
/// "The file /x is a device, not a project file."; empty when the file may be read.
/// Symbolic links are followed. Never throws.
std::string UserFileProblem(const std::filesystem::path& path, std::string_view what,
                            std::uintmax_t maxBytes);

/// The bytes of the regular file at `path`, at most `maxBytes` of them. Throws
/// `std::runtime_error` with the text of `UserFileProblem`, or naming the path and the system's
/// reason when the read fails. Opens without blocking, so that a pipe put in the file's place
/// meanwhile is refused, not waited on.
std::string ReadUserFile(const std::filesystem::path& path, std::string_view what,
                         std::uintmax_t maxBytes);

} // namespace Kavro
