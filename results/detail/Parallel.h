#pragma once

// The system thread pool as the interaction geometry uses it: a parallel for-each whose
// exceptions never leave a worker. The first exception is kept and rethrown on the calling
// thread once every element has been visited or skipped.

#include <tbb/parallel_for.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>

namespace Kavro::Data::Pellix9::detail
{

/// Calls `body(i)` for every i in [0, count) on the system thread pool; the calling thread takes
/// part. Returns when all calls are done. When a call throws, the remaining calls are skipped and
/// the first exception is rethrown here, on the calling thread.
template <class Body> void ParallelForIndex(std::size_t count, const Body& body)
{
    std::mutex errorMutex;
    std::exception_ptr firstError;
    std::atomic<bool> failed{false};
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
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
    });
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace Kavro::Data::Pellix9::detail
