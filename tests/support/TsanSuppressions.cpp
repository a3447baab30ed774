// ThreadSanitizer reads these when a test program starts. The system's oneTBB is not built for
// the sanitizer, so it cannot follow the atomics and fences of the library's own code. A report
// is excused only when the racing access itself lies in a function of oneTBB (its top frame):
// an access to an element we store has our code or the element's own constructor at the top
// and is still reported, also when it happens inside a call into a concurrent vector.

#include "Sanitizers.h"

#if defined(PX_THREAD_SANITIZER)
extern "C" const char* __tsan_default_suppressions()
{
    return "race_top:^tbb::detail::\n";
}
#endif
