#pragma once

// The concurrent vector the interaction geometry returns: oneTBB's, with its cache-aligned
// allocator. Under ThreadSanitizer the elements come from the standard allocator instead: the
// system's oneTBB allocator recycles memory without the sanitizer seeing the free, which it would
// then report as a race between the block's old and new owner. With memory it can follow, the
// sanitizer checks the elements we store like any other.

#include <tbb/cache_aligned_allocator.h>
#include <tbb/concurrent_vector.h>

#include <memory>

#include "Sanitizers.h"

namespace Kavro::Data::Pellix9
{

#if defined(PX_THREAD_SANITIZER)
template <class T> using ConcurrentVectorAllocator = std::allocator<T>;
#else
template <class T> using ConcurrentVectorAllocator = tbb::cache_aligned_allocator<T>;
#endif

template <class T> using ConcurrentVector = tbb::concurrent_vector<T, ConcurrentVectorAllocator<T>>;

} // namespace Kavro::Data::Pellix9
