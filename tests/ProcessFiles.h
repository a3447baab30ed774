#pragma once

// The tests' view of the machine's processes through /proc, where a process may end at any
// moment: its files then fail to open, or a read of one already open fails (ESRCH), which a file
// stream throws from. Here either is a process that has ended.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Kavro::Tests
{

/// The whole text of a file of /proc; nothing when it cannot be read whole.
inline std::optional<std::string> ReadProcessFile(const std::string& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const ssize_t size = ::read(file, buffer, sizeof buffer);
        if (size > 0)
        {
            text.append(buffer, static_cast<std::size_t>(size));
            continue;
        }
        if (size < 0 && errno == EINTR)
            continue;
        ::close(file);
        if (size < 0)
            return std::nullopt;
        return text;
    }
}

/// One process as its /proc/<pid>/stat gives it.
struct ProcessStat
{
    long pid = 0;
    std::string name;
    char state = '?';
    long parent = 0;
    /// Field 22: when it started, in clock ticks after the machine started.
    unsigned long long startTime = 0;
};

/// Process `pid`'s stat; nothing once it has ended and been reaped.
inline std::optional<ProcessStat> ReadProcessStat(long pid)
{
    const std::optional<std::string> text = ReadProcessFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text)
        return std::nullopt;
    // "pid (name) state parent ...": the name may hold blanks and parentheses.
    const std::size_t open = text->find('(');
    const std::size_t close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        close + 4 > text->size())
        return std::nullopt;
    ProcessStat stat;
    stat.pid = pid;
    stat.name = text->substr(open + 1, close - open - 1);
    stat.state = (*text)[close + 2];
    char* end = nullptr;
    stat.parent = std::strtol(text->c_str() + close + 4, &end, 10);
    // Fields 5 to 22 follow the parent (field 4).
    for (int field = 5; field <= 22 && end != nullptr && *end != '\0'; ++field)
    {
        const char* start = end;
        const unsigned long long value = std::strtoull(start, &end, 10);
        if (end == start)
            return std::nullopt;
        if (field == 22)
            stat.startTime = value;
    }
    return stat;
}

/// Every process that /proc lists and that could be read before it ended.
inline std::vector<ProcessStat> MachineProcesses()
{
    std::vector<ProcessStat> processes;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.size() > 18 ||
            name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (std::optional<ProcessStat> stat = ReadProcessStat(std::stol(name)))
            processes.push_back(std::move(*stat));
    }
    return processes;
}

} // namespace Kavro::Tests
