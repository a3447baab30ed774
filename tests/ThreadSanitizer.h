#pragma once

// Tests in the thread sanitizer's build, which runs every program that starts a thread many
// times slower than the others.

#include "Sanitizers.h"

#include <gtest/gtest.h>

// A test that starts no thread, neither itself nor through the code it tests, gives the thread
// sanitizer nothing to check: that build skips it, as it leaves out the programs that start no
// thread. Every other build runs it.
#if defined(PX_THREAD_SANITIZER)
#define PX_SKIP_WITHOUT_THREADS()                                                                  \
    GTEST_SKIP() << "starts no thread: nothing for the thread sanitizer to check"
#else
#define PX_SKIP_WITHOUT_THREADS() static_cast<void>(0)
#endif
