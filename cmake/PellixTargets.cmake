# Helpers shared by every folder's CMakeLists.txt.
#
# Deliverables (pxdata, Tarnex, PellixLogic, VmChromium, kavroposthogcpp) are shared libraries with
# hidden visibility; several folders contribute to one deliverable, so each folder adds its sources
# to the object library <deliverable>_obj. The shared library is made from those objects at the end
# of the top-level list. Unit tests link <deliverable>_obj directly, so they reach internal classes
# too; other deliverables link the shared library and see only what is exported.

set(PX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)

# A shared library resolves every symbol it uses when it is linked, so that a missing one fails
# the build rather than the program that loads it. Not in clang's sanitizer builds: clang links
# its sanitizer runtime into the programs only, and the libraries find it there when loaded.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(PX_NO_UNDEFINED "")
else()
    set(PX_NO_UNDEFINED -Wl,--no-undefined)
endif()

# Headers of the standard library and the third-party libraries that most sources include,
# parsed once (precompiled) instead of once per source. The project's own headers stay out: a
# header given to every source adds its declarations to sources that did not ask for them, which
# can change the overload a call resolves to. Written in angle brackets, so that the generated
# header names no path of the checkout and ccache finds the compilations of one clone in another.
# Set CMAKE_DISABLE_PRECOMPILE_HEADERS to build without them. g++ 12 may report, in a source that
# uses them, a false warning from inside the standard library that it keeps quiet otherwise (e.g.
# -Warray-bounds on `std::string("...") + text` at -O2): write such a line another way.
set(PX_PRECOMPILED_HEADERS
    <algorithm> <array> <cmath> <cstddef> <cstdint> <functional> <limits> <map> <memory>
    <optional> <set> <stdexcept> <string> <string_view> <utility> <vector>
    <rapidjson/document.h>)
# What the test programs add: GoogleTest and what its macros pull in anyway.
set(PX_TEST_PRECOMPILED_HEADERS <gtest/gtest.h> <filesystem> <sstream>)
# A precompiled header saves about a second a source and costs about ten to compile: targets that
# would share one with fewer sources than this in all parse the headers themselves.
set(PX_PRECOMPILE_MIN_SOURCES 12)

option(PELLIX_TESTS_THREADED_ONLY
    "Build and register only the test programs that start threads or use the thread pools" OFF)
# The presets compile the test programs' own sources at -O0: the code they test keeps the build's
# level, the sanitizers check as much (more, if anything) and such a source compiles in little
# more than half the time.
set(PELLIX_TEST_CXX_FLAGS "" CACHE STRING
    "Compile options for the test programs' own sources, after the build's (not the code they test)")
separate_arguments(PX_TEST_FLAGS UNIX_COMMAND "${PELLIX_TEST_CXX_FLAGS}")

# Every test program of the build and what it needs to run: `cmake --build <tree> --target
# all_tests` builds exactly what `ctest` runs.
add_custom_target(all_tests)

# px_precompile_headers(<target> [TESTS])
# The shared headers, precompiled and used by <target>: every source of the target is compiled as
# if it began with these includes; TESTS adds GoogleTest's. The header is given out by
# px_finalize_precompiled_headers, once every target's links are known.
function(px_precompile_headers target)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY PX_PCH_TARGETS ${target})
    px_unity_build(${target})
    # What the target links so far, from its own folder: a library imported there (pkg-config's)
    # is not seen from the top-level list.
    _px_usage_options(${target} options)
    set_property(TARGET ${target} PROPERTY PX_PCH_USAGE_OPTIONS "${options}")
    if(ARG_TESTS)
        set_property(TARGET ${target} PROPERTY PX_PCH_HEADERS
            ${PX_PRECOMPILED_HEADERS} ${PX_TEST_PRECOMPILED_HEADERS})
    else()
        set_property(TARGET ${target} PROPERTY PX_PCH_HEADERS ${PX_PRECOMPILED_HEADERS})
    endif()
endfunction()

# _px_usage_options(<target> <out>)
# The compile options <target> gets from what it links, directly or through other targets
# (e.g. -fopenmp from OpenMP::OpenMP_CXX).
function(_px_usage_options target out)
    get_target_property(queue ${target} LINK_LIBRARIES)
    set(seen)
    set(options)
    while(queue)
        list(POP_FRONT queue item)
        if(NOT TARGET "${item}" OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
            continue()
        endif()
        get_target_property(item_options ${item} INTERFACE_COMPILE_OPTIONS)
        if(item_options)
            list(APPEND options ${item_options})
        endif()
        get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
        if(links)
            list(APPEND queue ${links})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES options)
    set(${out} ${options} PARENT_SCOPE)
endfunction()

# px_finalize_precompiled_headers()
# A precompiled header is only used by a compilation with the options it was made with
# (position-independent code or executable, visibility, sanitizers, OpenMP, ...): the targets
# that asked for one are grouped by their headers and their options, and each group shares one
# header, compiled once by a target of its own (px_pch_<group>). A source that still cannot use
# it parses the headers itself and says so (-Winvalid-pch).
function(px_finalize_precompiled_headers)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY PX_PCH_TARGETS)
    set(groups)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(headers ${target} PX_PCH_HEADERS)
        get_target_property(own_options ${target} COMPILE_OPTIONS)
        get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
        get_target_property(inlines_hidden ${target} VISIBILITY_INLINES_HIDDEN)
        get_target_property(sources ${target} SOURCES)
        _px_usage_options(${target} usage_options)
        get_target_property(local_options ${target} PX_PCH_USAGE_OPTIONS)
        set(options ${own_options} ${usage_options} ${local_options})
        list(REMOVE_DUPLICATES options)
        list(FILTER options EXCLUDE REGEX "-NOTFOUND$")
        set(executable OFF)
        if(type STREQUAL "EXECUTABLE")
            set(executable ON)
        endif()
        # The same options in another order make the same header. The group is named after what
        # it is compiled with, so that a target added elsewhere renames no header and ccache
        # still finds the compilations of the others.
        set(sorted_options ${options})
        list(SORT sorted_options)
        string(MD5 key "${executable}|${visibility}|${inlines_hidden}|${headers}|${sorted_options}")
        string(SUBSTRING ${key} 0 10 group)
        if(NOT group IN_LIST groups)
            list(APPEND groups ${group})
            set(group_${group}_executable ${executable})
            set(group_${group}_visibility ${visibility})
            set(group_${group}_inlines_hidden ${inlines_hidden})
            set(group_${group}_headers ${headers})
            set(group_${group}_options ${options})
            set(group_${group}_sources 0)
        endif()
        list(APPEND group_${group}_targets ${target})
        list(LENGTH sources count)
        math(EXPR group_${group}_sources "${group_${group}_sources} + ${count}")
    endforeach()

    foreach(group IN LISTS groups)
        if(group_${group}_sources LESS PX_PRECOMPILE_MIN_SOURCES)
            continue()
        endif()
        set(owner px_pch_${group})
        set(source ${PROJECT_BINARY_DIR}/${owner}.cpp)
        if(group_${group}_executable)
            # A program, as position-independent executables are compiled differently from
            # position-independent code.
            file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
            add_executable(${owner} EXCLUDE_FROM_ALL ${source})
        else()
            file(CONFIGURE OUTPUT ${source} CONTENT "// Only the precompiled header.\n")
            add_library(${owner} OBJECT EXCLUDE_FROM_ALL ${source})
        endif()
        if(group_${group}_visibility)
            set_target_properties(${owner} PROPERTIES
                CXX_VISIBILITY_PRESET ${group_${group}_visibility})
        endif()
        if(group_${group}_inlines_hidden)
            set_target_properties(${owner} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
        endif()
        set_target_properties(${owner} PROPERTIES COMPILE_OPTIONS "${group_${group}_options}")
        target_precompile_headers(${owner} PRIVATE ${group_${group}_headers})
        foreach(target IN LISTS group_${group}_targets)
            target_precompile_headers(${target} REUSE_FROM ${owner})
        endforeach()
    endforeach()
endfunction()

# px_deliverable_sources(<deliverable> <sources...>)
function(px_deliverable_sources deliverable)
    if(NOT ARGN)
        return()
    endif()
    set(obj ${deliverable}_obj)
    if(NOT TARGET ${obj})
        add_library(${obj} OBJECT)
        set_target_properties(${obj} PROPERTIES
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN ON)
        target_compile_options(${obj} PRIVATE ${PX_WARNINGS})
        target_include_directories(${obj} PUBLIC
            ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/platform)
        set_property(GLOBAL APPEND PROPERTY PX_DELIVERABLES ${deliverable})
    endif()
    target_sources(${obj} PRIVATE ${ARGN})
endfunction()

# px_deliverable_link(<deliverable> <targets...>): what the deliverable may use.
# Applied when the deliverables are finalised, so a folder may name them before any folder of
# the deliverable has sources.
function(px_deliverable_link deliverable)
    set_property(GLOBAL APPEND PROPERTY PX_LINKS_${deliverable} ${ARGN})
endfunction()

# px_deliverable_own_copy(<deliverable> <static libraries...>): the deliverable takes a whole copy
# of each library (so the library's load-time work runs there too) and exports none of it, so
# the copy and its state stay the deliverable's own. Whatever links <deliverable>_obj (the unit
# tests) links the library too, as a plain static library: only the objects that the
# deliverable's own code calls are taken from it, so users of the shared deliverable, which
# reach none of its hidden symbols, take nothing.
function(px_deliverable_own_copy deliverable)
    set_property(GLOBAL APPEND PROPERTY PX_OWN_COPIES_${deliverable} ${ARGN})
endfunction()

function(px_finalize_deliverables)
    get_property(deliverables GLOBAL PROPERTY PX_DELIVERABLES)
    foreach(deliverable IN LISTS deliverables)
        get_property(links GLOBAL PROPERTY PX_LINKS_${deliverable})
        if(links)
            list(REMOVE_DUPLICATES links)
            target_link_libraries(${deliverable}_obj PUBLIC ${links})
        endif()
        px_precompile_headers(${deliverable}_obj)
        add_library(${deliverable} SHARED)
        target_link_libraries(${deliverable} PUBLIC ${deliverable}_obj)
        target_link_options(${deliverable} PRIVATE ${PX_NO_UNDEFINED})
        get_property(copies GLOBAL PROPERTY PX_OWN_COPIES_${deliverable})
        foreach(library IN LISTS copies)
            target_link_libraries(${deliverable} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
            # Not for the deliverable itself, which takes the whole archive above.
            target_link_libraries(${deliverable}_obj INTERFACE
                "$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,${deliverable}>>:${library}>")
        endforeach()
        if(copies)
            target_link_options(${deliverable} PRIVATE -Wl,--exclude-libs,ALL)
        endif()
        set_target_properties(${deliverable} PROPERTIES
            VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    endforeach()
endfunction()

# px_platform_library(<name> <sources...>): a stand-in for one of the maker's or the system's
# libraries. These export everything, as the libraries they replace do.
function(px_platform_library name)
    if(NOT ARGN)
        return()
    endif()
    add_library(${name} SHARED ${ARGN})
    target_compile_options(${name} PRIVATE ${PX_WARNINGS})
    target_include_directories(${name} PUBLIC
        ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/platform)
    target_link_options(${name} PRIVATE ${PX_NO_UNDEFINED})
    px_precompile_headers(${name})
endfunction()

# px_test_helpers(<name> SOURCES <files...> LINKS <targets...>)
# Helpers of several test programs, compiled once for all of them (an object library, so that
# every object reaches the programs that link it).
function(px_test_helpers name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} OBJECT ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${PX_WARNINGS} ${PX_TEST_FLAGS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# px_test_timeout(<test> <seconds>): CTest's limit of each entry of a test program (the program's
# name, as px_add_test registers it: every shard of a sharded program gets the limit),
# multiplied by the factor that PELLIX_TEST_TIME_FACTOR gives when the build is configured (a
# number of 1 or more, rounded up to a whole one; tests/TimeLimits.h scales the waits inside the
# programs by the same variable). Raise it on a slow or busy machine: configure and test with it
# set.
function(px_test_timeout test seconds)
    set(factor 1)
    set(text "$ENV{PELLIX_TEST_TIME_FACTOR}")
    if(NOT text STREQUAL "")
        set(valid FALSE)
        if(text MATCHES "^0*([0-9]+)(\\.([0-9]*))?$")
            set(whole "${CMAKE_MATCH_1}")
            set(fraction "${CMAKE_MATCH_3}")
            string(LENGTH "${whole}" digits)
            if(digits LESS 5)
                set(factor ${whole})
                if("${fraction}" MATCHES "[1-9]")
                    math(EXPR factor "${factor} + 1")
                endif()
                if(factor GREATER_EQUAL 1 AND factor LESS_EQUAL 1000)
                    set(valid TRUE)
                endif()
            endif()
        endif()
        if(NOT valid)
            message(WARNING "PELLIX_TEST_TIME_FACTOR=\"${text}\" is not a number from 1 to "
                            "1000: the tests' limits stay as they are")
            set(factor 1)
        endif()
    endif()
    math(EXPR limit "${seconds} * ${factor}")
    get_property(entries GLOBAL PROPERTY PX_TEST_ENTRIES_${test})
    if(NOT entries)
        set(entries ${test})
    endif()
    set_tests_properties(${entries} PROPERTIES TIMEOUT ${limit})
endfunction()

# px_add_test(<folder> [SINGLE_THREADED] [SHARDS <n>] SOURCES <files...> LINKS <targets...>)
# One test executable per folder, registered with CTest under the folder's label. When the
# calling folder sets PX_TEST_LAUNCHER, CTest runs the program through that command (e.g.
# scripts/xvfb-test for the tests that need a display). SINGLE_THREADED marks a program that
# starts no thread and uses no thread pool, neither itself nor through the code it tests: the
# thread sanitizer's build (PELLIX_TESTS_THREADED_ONLY) leaves it out.
#
# SHARDS n registers the program as n CTest entries, <name>-<i>of<n>, each running every n-th of
# its tests (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), so that `ctest -j` spreads
# a long program over every core and no entry's time is the sum of all its sweeps. Every entry
# carries the folder's label (`ctest -L <folder>` runs the whole program) and the cost of one
# shard, so that CTest starts the long programs' shards first. A sharded program's tests must
# not share files or other state between processes: each shard is a process of its own, running
# beside the others.
function(px_add_test folder)
    cmake_parse_arguments(ARG "SINGLE_THREADED" "SHARDS" "SOURCES;LINKS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    if(ARG_SINGLE_THREADED AND PELLIX_TESTS_THREADED_ONLY)
        message(STATUS "${folder} tests left out: they start no thread")
        return()
    endif()
    string(REPLACE "/" "_" name ${folder})
    set(exe ${name}_tests)
    add_executable(${exe} ${ARG_SOURCES})
    add_dependencies(all_tests ${exe})
    target_compile_options(${exe} PRIVATE ${PX_WARNINGS} ${PX_TEST_FLAGS})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main Threads::Threads)
    # The trees as relative paths (see tests/BuildTree.h): absolute ones would differ from clone
    # to clone and keep a shared compiler cache from serving another clone.
    file(RELATIVE_PATH build_root ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_BINARY_DIR})
    file(RELATIVE_PATH source_root ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${exe} PRIVATE
        PX_BUILD_ROOT="${build_root}" PX_SOURCE_ROOT="${source_root}")
    px_precompile_headers(${exe} TESTS)
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS_EQUAL 1)
        add_test(NAME ${name} COMMAND ${PX_TEST_LAUNCHER} $<TARGET_FILE:${exe}>)
        set_tests_properties(${name} PROPERTIES LABELS ${folder})
        set_property(GLOBAL PROPERTY PX_TEST_ENTRIES_${name} ${name})
    else()
        set(entries "")
        math(EXPR last "${ARG_SHARDS} - 1")
        foreach(index RANGE ${last})
            math(EXPR shown "${index} + 1")
            set(entry ${name}-${shown}of${ARG_SHARDS})
            add_test(NAME ${entry} COMMAND ${PX_TEST_LAUNCHER} $<TARGET_FILE:${exe}>)
            set_tests_properties(${entry} PROPERTIES
                LABELS ${folder}
                COST ${ARG_SHARDS}
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
            list(APPEND entries ${entry})
        endforeach()
        set_property(GLOBAL PROPERTY PX_TEST_ENTRIES_${name} ${entries})
    endif()
    px_test_timeout(${name} 900)
endfunction()

# Sources compiled together, several to a compilation ("unity" batches): the headers they share,
# and the inline and template code those headers instantiate, are compiled once per batch instead
# of once per source, which more than halves the time of a full build (most of all the sanitizer
# builds, which instrument every copy). A batch names its sources by paths relative to itself, so
# that its text is the same in every clone and ccache finds one clone's compilations in another.
# Names a source declares for itself alone (in an unnamed namespace or `static`) must therefore
# differ from those of the other sources of its target. A source with options of its own, or one
# marked SKIP_UNITY_BUILD_INCLUSION, is compiled alone.
option(PELLIX_UNITY_BUILD "Compile each target's sources in batches" ON)
set(PELLIX_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a unity build")

# px_unity_build(<target>): <target> compiles its sources in batches once all are known.
function(px_unity_build target)
    set_property(GLOBAL APPEND PROPERTY PX_UNITY_TARGETS ${target})
endfunction()

function(px_finalize_unity_builds)
    if(NOT PELLIX_UNITY_BUILD)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY PX_UNITY_TARGETS)
    list(REMOVE_DUPLICATES targets)
    foreach(target IN LISTS targets)
        _px_unity_batches(${target})
    endforeach()
endfunction()

function(_px_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(batchable)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE
            OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inside)
        if(NOT inside)
            continue()
        endif()
        get_source_file_property(skip ${path} TARGET_DIRECTORY ${target}
            SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(definitions ${path} TARGET_DIRECTORY ${target}
            COMPILE_DEFINITIONS)
        get_source_file_property(options ${path} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(skip OR definitions OR options)
            continue()
        endif()
        list(APPEND batchable ${path})
    endforeach()
    list(LENGTH batchable count)
    if(count LESS 2)
        return()
    endif()
    set(dir ${binary_dir}/px_unity/${target})
    set(batch_sources)
    set(index 0)
    set(text)
    set(in_batch 0)
    foreach(path IN LISTS batchable)
        file(RELATIVE_PATH relative ${dir} ${path})
        string(APPEND text "#include \"${relative}\"\n")
        math(EXPR in_batch "${in_batch} + 1")
        if(in_batch EQUAL PELLIX_UNITY_BATCH_SIZE)
            _px_write_batch(${dir} ${index} "${text}" batch_sources)
            math(EXPR index "${index} + 1")
            set(text)
            set(in_batch 0)
        endif()
    endforeach()
    if(in_batch GREATER 0)
        _px_write_batch(${dir} ${index} "${text}" batch_sources)
    endif()
    # The sources stay in the target's list for editors, compiled only through their batch.
    set_source_files_properties(${batchable} TARGET_DIRECTORY ${target}
        PROPERTIES HEADER_FILE_ONLY ON)
    # g++ takes every source of a batch for a header, and a class of one that holds a type of its
    # unnamed namespace for one that every includer would define differently.
    set_source_files_properties(${batch_sources} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
    target_sources(${target} PRIVATE ${batch_sources})
endfunction()

function(_px_write_batch dir index text out)
    set(file ${dir}/batch_${index}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
    set(${out} ${${out}} ${file} PARENT_SCOPE)
endfunction()
