// What the process has used so far, as the benchmarks report it beside their wall times.
#pragma once

#include <sys/resource.h>

namespace Kavro::Bench
{

/// Processor time of every thread of the process so far, in seconds: steadier than the wall
/// time on a machine shared with other work.
inline double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace Kavro::Bench
