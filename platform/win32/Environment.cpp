/*
 * Answers environment, user name and home folder queries through a replaceable reader, with the
 * system's account entry as the fallback for the last two.
 */
#include "win32/Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace Kavro::Win32
{

namespace
{
std::mutex g_environment_mutex;
// Empty means the real process environment is read.
EnvironmentReader g_reader;

std::optional<std::string> ProcessEnvironment(const std::string& name)
{
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

/// The account entry of the real user id; false when there is none.
bool Account(std::string& name, std::string& home)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing account is reported as success with a null result, so both are tested. The entry's
    // strings lie in the local buffer and are copied out.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    name = found->pw_name ? found->pw_name : "";
    home = found->pw_dir ? found->pw_dir : "";
    return true;
}
} // namespace

EnvironmentReader SetEnvironmentReader(EnvironmentReader reader)
{
    std::lock_guard lock(g_environment_mutex);
    std::swap(g_reader, reader);
    return reader;
}

std::optional<std::string> ReadEnvironment(const std::string& name)
{
    EnvironmentReader reader;
    {
        std::lock_guard lock(g_environment_mutex);
        // Copied so that the reader runs without the lock and may itself call SetEnvironmentReader
        // without a deadlock.
        reader = g_reader;
    }
    return reader ? reader(name) : ProcessEnvironment(name);
}

std::string GetUserName()
{
    // A variable that is set but empty is passed over like a missing one.
    for (const char* variable : {"USERNAME", "USER"})
        if (auto value = ReadEnvironment(variable); value && !value->empty())
            return *value;
    std::string name, home;
    return Account(name, home) ? name : std::string();
}

std::string GetHomeFolder()
{
    // A relative HOME such as "work" is ignored.
    if (auto home = ReadEnvironment("HOME"); home && !home->empty() && home->front() == '/')
        return *home;
    std::string name, home;
    return Account(name, home) ? home : std::string();
}

} // namespace Kavro::Win32
