#pragma once

// The system thread pool as the interaction geometry uses it: a parallel for-each whose
// exceptions never leave a worker. The first exception is kept and rethrown on the calling
// thread once every element has been visited or skipped.
//
// Whatever a loop feeds into a choice (the first candidate that fits, the first tetrahedron
// found) is gathered by index, never in the order the threads finish, so that the same input
// gives the same answer with one thread or with all of them.

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Sanitizers.h"

#if defined(PX_THREAD_SANITIZER)
#define PX_PARALLEL_PLAIN_THREADS 1
#endif

namespace Kavro::Data::Pellix9::detail
{

/// Calls `body(i)` for every i in [0, count) on the system thread pool; the calling thread takes
/// part. Returns when all calls are done. When a call throws, the remaining calls are skipped and
/// the first exception is rethrown here, on the calling thread.
///
/// While it waits, the calling thread runs only calls of this loop, never other work of the
/// pool (another case, another solve part): the caller may hold per-thread buffers or a lock
/// across the loop, which that other work would reuse or take again on this same thread.
template <class Body> void ParallelForIndex(std::size_t count, const Body& body)
{
    std::mutex errorMutex;
    std::exception_ptr firstError;
    std::atomic<bool> failed{false};
    const auto visit = [&](std::size_t i)
    {
        if (failed.load(std::memory_order_relaxed))
            return;
        try
        {
            body(i);
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> lock(errorMutex);
            if (!firstError)
                firstError = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
#if PX_PARALLEL_PLAIN_THREADS
    // The system's oneTBB is not built for ThreadSanitizer, which then cannot see how the pool
    // hands tasks between threads and reports races inside it. Under the sanitizer the same
    // loop runs on plain threads, so that what is checked is the bodies and what they share.
    // The pool's thread limit (tbb::global_control) holds for them too.
    const std::size_t allowed =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    std::atomic<std::size_t> next{0};
    const auto work = [&]
    {
        for (std::size_t i = next++; i < count; i = next++)
            visit(i);
    };
    const std::size_t helpers =
        std::min<std::size_t>({3, allowed > 0 ? allowed - 1 : 0, count > 0 ? count - 1 : 0});
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
#else
    tbb::this_task_arena::isolate([&] { tbb::parallel_for(std::size_t{0}, count, visit); });
#endif
    if (firstError)
        std::rethrow_exception(firstError);
}

/// The indices i in [0, count) for which `test(i)` holds, in ascending order. The tests run on
/// the system thread pool as in ParallelForIndex; the answer is the same for any number of
/// threads.
template <class Test> std::vector<std::size_t> ParallelSelect(std::size_t count, const Test& test)
{
    // One byte per index: each task writes only its own, and the join orders them.
    std::vector<unsigned char> selected(count, 0);
    ParallelForIndex(count, [&](std::size_t i) { selected[i] = test(i) ? 1 : 0; });
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (selected[i] != 0)
            indices.push_back(i);
    }
    return indices;
}

} // namespace Kavro::Data::Pellix9::detail
