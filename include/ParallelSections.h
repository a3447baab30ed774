#pragma once

// Parallel sections for every library of the system: a fixed set of independent bodies run at
// once, one thread each, and the caller waits for all of them.
//
// The bodies run as the sections of one OpenMP parallel region. Nesting is allowed, so a
// region started from inside another one (the serviceability queries inside a parallel loop
// over cases) gets threads of its own instead of running on one thread.
//
// No exception leaves a section: each section's exception is caught there, and after the join
// the exception of the first section (in argument order) that threw is rethrown on the calling
// thread. The other sections still run to their end.
//
// The system's libgomp is not built for ThreadSanitizer, which then cannot see how the team
// hands work between threads and reports races between the sections and the code after their
// join. Under that sanitizer (and in a build without OpenMP) the same bodies run on plain
// threads, so that what is checked is the bodies and what they share.

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__) || !defined(_OPENMP)
#define PX_SECTIONS_PLAIN_THREADS 1
#else
#define PX_SECTIONS_PLAIN_THREADS 0
#include <omp.h>
#endif

namespace Kavro::Parallel
{

/// Makes sure that a parallel region opened inside another one is active (gets a team of its
/// own). Done once per process; a larger limit set from outside is kept.
inline void AllowNestedParallelism()
{
#if !PX_SECTIONS_PLAIN_THREADS
    static const bool allowed = []
    {
        if (omp_get_max_active_levels() < 2)
            omp_set_max_active_levels(2);
        return true;
    }();
    (void)allowed;
#endif
}

namespace detail
{
/// One section: a reference to a caller's callable, with the place for its exception.
struct Section
{
    void* body = nullptr;
    void (*call)(void*) = nullptr;
    std::exception_ptr error;

    void Run() noexcept
    {
        try
        {
            call(body);
        }
        catch (...)
        {
            error = std::current_exception();
        }
    }
};

template <class Body> Section MakeSection(Body& body)
{
    // A const body is called through a const pointer again; the cast only erases the type.
    void* erased = const_cast<void*>(static_cast<const void*>(std::addressof(body)));
    return {erased, [](void* b) { (*static_cast<Body*>(b))(); }, nullptr};
}
} // namespace detail

/// Runs every body at once, each on a thread of its own (the calling thread takes one), and
/// returns when all are done. Each body is called exactly once, with no arguments; bodies must
/// write only what is theirs. Rethrows the exception of the first throwing body, after the join.
template <class... Bodies> void RunSections(Bodies&&... bodies)
{
    constexpr std::size_t count = sizeof...(Bodies);
    if constexpr (count == 0)
        return;
    else
    {
        std::array<detail::Section, count> sections{detail::MakeSection(bodies)...};
#if PX_SECTIONS_PLAIN_THREADS
        // Section 0 runs on the calling thread, and so does every section whose thread could
        // not be started.
        std::vector<std::thread> threads;
        std::size_t started = 1;
        try
        {
            threads.reserve(count - 1);
            for (; started < count; ++started)
            {
                const std::size_t i = started;
                threads.emplace_back([&sections, i] { sections[i].Run(); });
            }
        }
        catch (...)
        {
        }
        sections[0].Run();
        for (std::size_t i = started; i < count; ++i)
            sections[i].Run();
        for (std::thread& thread : threads)
            thread.join();
#else
        AllowNestedParallelism();
        constexpr int teamSize = static_cast<int>(count);
#pragma omp parallel for num_threads(teamSize) schedule(static, 1)
        for (int i = 0; i < teamSize; ++i)
            sections[static_cast<std::size_t>(i)].Run();
#endif
        for (detail::Section& section : sections)
        {
            if (section.error)
                std::rethrow_exception(section.error);
        }
    }
}

} // namespace Kavro::Parallel
