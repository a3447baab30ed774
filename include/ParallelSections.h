#pragma once

// Parallel work for every library of the system, all of it on the one system thread pool
// (oneTBB): a fixed set of independent bodies run as parallel sections, and a loop over
// independent items of uneven cost (the cases of a request).
//
// Both are tasks of the pool, so work started inside other work (the serviceability queries of
// a case inside the loop over cases, the volume build inside a solve part) adds tasks to the
// same pool instead of starting threads of its own, and a thread that waits for its tasks
// helps with the others meanwhile. The pool's thread limit (`tbb::global_control` with
// `max_allowed_parallelism`) is the one control of how many threads all of it uses.
//
// No exception leaves a section or an item: each one's exception is caught there, and after
// the join the exception of the first section (in argument order) or the lowest item that
// threw is rethrown on the calling thread. The other sections and items still run to their
// end.
//
// The system's oneTBB is not built for ThreadSanitizer, which then cannot see how the pool
// hands tasks between threads and reports races between the tasks and the code after their
// join. Under that sanitizer the same bodies run on plain threads, so that what is checked is
// the bodies and what they share.

#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Sanitizers.h"

#if defined(PX_THREAD_SANITIZER)
#define PX_SECTIONS_PLAIN_THREADS 1
#else
#define PX_SECTIONS_PLAIN_THREADS 0
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/partitioner.h>
#endif

namespace Kavro::Parallel
{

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

#if !PX_SECTIONS_PLAIN_THREADS
template <std::size_t... I>
void InvokeOnPool(std::array<Section, sizeof...(I)>& sections, std::index_sequence<I...>)
{
    tbb::parallel_invoke([&sections] { sections[I].Run(); }...);
}
#endif

/// How many threads a loop on plain threads may use: the pool's limit, the machine's threads.
inline std::size_t PlainThreadLimit()
{
    const std::size_t allowed =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    const std::size_t machine = std::max(1U, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(allowed, machine));
}
} // namespace detail

/// Runs every body as a task of the system pool and returns when all are done; the calling
/// thread takes part. Bodies run at once as far as the pool has threads free: none may wait
/// for another. Each body is called exactly once, with no arguments; bodies must write only
/// what is theirs. Rethrows the exception of the first throwing body, after the join.
template <class... Bodies> void RunSections(Bodies&&... bodies)
{
    constexpr std::size_t count = sizeof...(Bodies);
    if constexpr (count == 0)
        return;
    else
    {
        std::array<detail::Section, count> sections{detail::MakeSection(bodies)...};
        if constexpr (count == 1)
            sections[0].Run();
        else
        {
#if PX_SECTIONS_PLAIN_THREADS
            // Section 0 runs on the calling thread, and so does every section whose thread
            // could not be started.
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
            detail::InvokeOnPool(sections, std::make_index_sequence<count>{});
#endif
        }
        for (detail::Section& section : sections)
        {
            if (section.error)
                std::rethrow_exception(section.error);
        }
    }
}

/// Calls `body(i)` once for every i in [0, count), each call a task of the system pool that
/// an idle thread steals, so that one slow item holds up one thread and no more; the calling
/// thread takes part, and the call returns when all are done. Calls run in no fixed order:
/// each must write only what is its own. Rethrows the exception of the lowest throwing index,
/// after the join.
template <class Body> void ForEachIndex(std::size_t count, const Body& body)
{
    std::vector<std::exception_ptr> errors(count);
    const auto visit = [&](std::size_t i) noexcept
    {
        try
        {
            body(i);
        }
        catch (...)
        {
            errors[i] = std::current_exception();
        }
    };
#if PX_SECTIONS_PLAIN_THREADS
    std::atomic<std::size_t> next{0};
    const auto work = [&]
    {
        for (std::size_t i = next++; i < count; i = next++)
            visit(i);
    };
    const std::size_t helpers =
        std::min(detail::PlainThreadLimit(), std::max<std::size_t>(count, 1)) - 1;
    std::vector<std::thread> threads;
    try
    {
        for (std::size_t t = 0; t < helpers; ++t)
            threads.emplace_back(work);
    }
    catch (...)
    {
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
#else
    // One task per item: items cost from microseconds to seconds, and a task per item costs
    // well under a microsecond.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t>& range)
        {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                visit(i);
        },
        tbb::simple_partitioner());
#endif
    for (const std::exception_ptr& error : errors)
    {
        if (error)
            std::rethrow_exception(error);
    }
}

} // namespace Kavro::Parallel
