# Helpers shared by every folder's CMakeLists.txt.
#
# Deliverables (pxdata, Tarnex, PellixLogic, VmChromium, kavroposthogcpp) are shared libraries with
# hidden visibility; several folders contribute to one deliverable, so each folder adds its sources
# to the object library <deliverable>_obj. The shared library is made from those objects at the end
# of the top-level list. Unit tests link <deliverable>_obj directly, so they reach internal classes
# too; other deliverables link the shared library and see only what is exported.

set(PX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)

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
        add_library(${deliverable} SHARED)
        target_link_libraries(${deliverable} PUBLIC ${deliverable}_obj)
        target_link_options(${deliverable} PRIVATE -Wl,--no-undefined)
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
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# px_add_test(<folder> SOURCES <files...> LINKS <targets...>)
# One test executable per folder, registered with CTest under the folder's label. When the
# calling folder sets PX_TEST_LAUNCHER, CTest runs the program through that command (e.g.
# scripts/xvfb-test for the tests that need a display).
function(px_add_test folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    string(REPLACE "/" "_" name ${folder})
    set(exe ${name}_tests)
    add_executable(${exe} ${ARG_SOURCES})
    target_compile_options(${exe} PRIVATE ${PX_WARNINGS})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${exe} PRIVATE
        PX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    add_test(NAME ${name} COMMAND ${PX_TEST_LAUNCHER} $<TARGET_FILE:${exe}>)
    set_tests_properties(${name} PROPERTIES LABELS ${folder} TIMEOUT 900)
endfunction()
