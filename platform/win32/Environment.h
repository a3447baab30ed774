#pragma once

// Every read of the process environment by the platform layer goes through one accessor, so
// tests can give the folder table, the hive paths and the user name any environment without
// touching the real one.

#include <functional>
#include <optional>
#include <string>

namespace Kavro::Win32
{

/// The value of a variable, or nothing when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;

/// Replaces the accessor and returns the one before; an empty one restores the process
/// environment.
EnvironmentReader SetEnvironmentReader(EnvironmentReader reader);
std::optional<std::string> ReadEnvironment(const std::string& name);

/// The user's name: USERNAME, else USER, else the account name of the real user id; empty
/// when none is known.
std::string GetUserName();

/// The user's home folder: HOME when absolute, else the account's home folder; empty when
/// none is known.
std::string GetHomeFolder();

} // namespace Kavro::Win32
