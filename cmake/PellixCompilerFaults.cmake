# Faults of the compilers Pellix is built with, looked for when the build is configured. Each
# fault found gets the compile option that avoids it on every target of the build.

include(CheckCXXSourceRuns)
include(CMakePushCheckState)

# g++ 12.2 at -O2 and above compiles the narrowing of a pair of doubles to float and back, when
# its SLP vectoriser takes the pair as one vector, as a plain copy: both values keep their
# double precision. Every place that rounds a pair to single precision (chart points, the
# single-precision records of older files, Vec2<float>) would be silently wrong. The check
# compiles such a pair at -O2, whatever the build's own level, and runs it.
function(px_check_pair_narrowing)
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_FLAGS "-O2")
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_runs([[
        struct Pair
        {
            double x;
            double y;
        };
        __attribute__((noinline)) Pair Narrow(const Pair& v)
        {
            Pair r{static_cast<float>(v.x), static_cast<float>(v.y)};
            return r;
        }
        int main()
        {
            volatile double x = 0.1;
            volatile double y = 1.0 / 3.0;
            const Pair r = Narrow(Pair{x, y});
            return r.x == static_cast<float>(0.1) && r.y == static_cast<float>(1.0 / 3.0) ? 0 : 1;
        }
    ]] PX_PAIR_NARROWING_KEPT)
    cmake_pop_check_state()
    if(PX_PAIR_NARROWING_KEPT)
        return()
    endif()
    add_compile_options(-fno-tree-slp-vectorize)
    message(STATUS "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} drops the narrowing "
        "of a pair of doubles to float when it vectorises the pair: every target is compiled "
        "with -fno-tree-slp-vectorize")
endfunction()
