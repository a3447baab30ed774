// ThreadSanitizer reads these when a test program starts. The system's oneTBB is not built for
// the sanitizer: memory that its allocator hands to a concurrent vector again after a free is
// reported as a race with the earlier owner's writes, because the sanitizer never sees the free.
// Only frames inside the concurrent vector itself are excused.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:tbb::detail::d1::concurrent_vector\n";
}
#endif
